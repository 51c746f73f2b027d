// Fill and time of the basis factorization on the crash bases of the
// larger models of the data sets (generated bases when they are absent),
// next to an exhaustive threshold Markowitz elimination (every active entry
// examined at every step) as the yardstick for the fill.
//
//   bench_lu_fill [repeats [name-filter [yardstick-max-m [iterations]]]]
//
// With iterations > 0 the bases are those the dual simplex (presolve off)
// holds after that many iterations, in place of the crash bases: denser
// nuclei, as the simplex refactorizes them (slacks all with coefficient 1).
//
// Prints per basis and variant: m, basis nonzeros, fill (nonzeros of L+U,
// diagonal included, over nonzeros of B) of the factorization and of the
// yardstick, their quotient, the median time per factorization, the ticks
// and the driver's status (9002: the crash basis was singular and has been
// repaired; the repaired basis is the one measured).
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "benchutil.h"
#include "vanto/vanto_params.h"

namespace {

// Exhaustive threshold Markowitz: at every step the active entry of least
// (r-1)(c-1) among those with |a| >= u max|row|, ties to the larger
// magnitude. Returns the nonzeros of L+U (diagonal included), or -1 when
// singular.
int64_t yardstick_fill(const lu_sparselp &lp, double u) {
  const int m = lp.m;
  std::vector<std::map<int, double>> rows(static_cast<size_t>(m));
  std::vector<std::vector<int>> colrows(static_cast<size_t>(m));
  for (int p = 0; p < m; ++p)
    for (auto [r, v] : lp.column(lp.head[size_t(p)])) rows[size_t(r)][p] = v;
  std::vector<int> ccount(static_cast<size_t>(m), 0);
  for (int r = 0; r < m; ++r)
    for (auto &e : rows[size_t(r)]) ++ccount[size_t(e.first)];
  std::vector<char> rdone(static_cast<size_t>(m), 0), cdone(static_cast<size_t>(m), 0);
  int64_t fill = 0;
  // Singletons first (count product 0), by queues, as any Markowitz order would.
  for (int step = 0; step < m; ++step) {
    double best = 1e300, bmag = 0;
    int br = -1, bc = -1;
    for (int r = 0; r < m && best > 0; ++r) {
      if (rdone[size_t(r)] || rows[size_t(r)].empty()) continue;
      double rmax = 0;
      for (auto &e : rows[size_t(r)]) rmax = std::max(rmax, std::fabs(e.second));
      const double rc = double(rows[size_t(r)].size()) - 1;
      for (auto &e : rows[size_t(r)]) {
        const double a = std::fabs(e.second);
        if (a < u * rmax || a < 1e-13) continue;
        const double M = rc * double(ccount[size_t(e.first)] - 1);
        if (M < best || (M == best && a > bmag)) {
          best = M;
          bmag = a;
          br = r;
          bc = e.first;
        }
      }
    }
    if (br < 0) return -1;
    const double piv = rows[size_t(br)][bc];
    fill += int64_t(rows[size_t(br)].size());  // U row with the diagonal
    rdone[size_t(br)] = 1;
    cdone[size_t(bc)] = 1;
    for (auto &e : rows[size_t(br)]) --ccount[size_t(e.first)];
    for (int r = 0; r < m; ++r) {
      if (rdone[size_t(r)]) continue;
      auto it = rows[size_t(r)].find(bc);
      if (it == rows[size_t(r)].end()) continue;
      const double l = it->second / piv;
      rows[size_t(r)].erase(it);
      ++fill;  // L entry
      for (auto &e : rows[size_t(br)]) {
        if (e.first == bc) continue;
        auto [jt, fresh] = rows[size_t(r)].insert({e.first, 0.0});
        if (fresh) ++ccount[size_t(e.first)];
        jt->second -= l * e.second;
      }
    }
    rows[size_t(br)].clear();
  }
  return fill;
}

struct result {
  int st = 0;
  int64_t lu_nnz = 0, basis_nnz = 0;
  double seconds = 0;
  uint64_t ticks = 0;
};

// Factorizes the basis `repeats` times from its crash head; the median time.
template <class V, class P> result factor_median(const lu_basis_data &d, int repeats, int64_t *yard, int ymax) {
  result res;
  std::vector<double> times;
  for (int k = 0; k < repeats; ++k) {
    bench_factor b = bench_factor::make<V, P>(d);
    times.push_back(b.seconds);
    auto *f = b.record<V, P>();
    res.st = b.status;
    res.lu_nnz = int64_t(f->lu_nnz);
    res.basis_nnz = int64_t(f->basis_nnz);
    res.ticks = b.ticks;
    if (yard && *yard == 0) *yard = d.m <= ymax ? yardstick_fill(*b.lp, 0.01) : -1;
  }
  std::sort(times.begin(), times.end());
  res.seconds = times[times.size() / 2];
  return res;
}

// The basis the dual simplex holds after `iters` iterations on a model.
int simplex_basis(const std::string &path, int iters, lu_basis_data *d) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return st ? st : 1001;
  VNTLPptr lp = VNTcreateprob(env, &st, "simplex");
  if (lp) st = VNTreadcopyprob(env, lp, path.c_str(), nullptr);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_ITLIM, iters);
  if (!st) st = VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  if (!st) st = VNTdualopt(env, lp);
  if (!st) {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<int> head(static_cast<size_t>(m), 0);
    st = VNTgetbhead(env, lp, head.data(), nullptr);
    if (!st) {
      lu_lpview v;
      lu_view_set_matrix(lp, &v);
      d->name = std::filesystem::path(path).stem().string();
      d->m = m;
      d->cols.assign(size_t(n), {});
      for (int j = 0; j < n; ++j)
        for (int64_t e = v.beg[j]; e < v.beg[j] + v.cnt[j]; ++e) d->cols[size_t(j)].push_back({v.ind[e], v.val[e]});
      d->list.clear();
      for (int h : head) d->list.push_back(h >= 0 ? h : n + (-h - 1));
    }
  }
  if (lp) VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return st;
}

}  // namespace

int main(int argc, char **argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string filter = argc > 2 ? argv[2] : "";
  const int ymax = argc > 3 ? std::atoi(argv[3]) : 4000;
  const int iters = argc > 4 ? std::atoi(argv[4]) : 0;
  std::vector<lu_basis_data> bases;
  if (iters > 0 && !vanto_data_dir().empty()) {
    std::vector<std::string> models = bench_models();
    models.insert(models.end(), {"netlib/qap8", "netlib/qap12"});
    for (const std::string &name : models) {
      if (name.find(filter) == std::string::npos) continue;
      lu_basis_data d;
      const int st = simplex_basis(vanto_data_dir() + "/" + name + ".mps", iters, &d);
      if (st)
        std::printf("%s: status %d\n", name.c_str(), st);
      else
        bases.push_back(std::move(d));
    }
  } else {
    bases = bench_bases(filter);
  }
  std::printf("%-10s %7s %9s %8s %8s %7s %7s %11s %11s %6s\n", "basis", "m", "nnz(B)", "fill", "ystick", "ratio",
              "variant", "sec/factor", "ticks", "status");
  for (const lu_basis_data &d : bases) {
    int64_t y = 0;
    auto row = [&](const char *variant, const result &r) {
      const double fill = r.basis_nnz ? double(r.lu_nnz) / double(r.basis_nnz) : 0;
      char ys[32] = "-", q[32] = "-";
      if (y > 0 && r.basis_nnz) {
        std::snprintf(ys, sizeof ys, "%.3f", double(y) / double(r.basis_nnz));
        std::snprintf(q, sizeof q, "%.3f", double(r.lu_nnz) / double(y));
      }
      std::printf("%-10s %7d %9lld %8.3f %8s %7s %7s %11.6f %11llu %6d\n", d.name.c_str(), d.m,
                  (long long)r.basis_nnz, fill, ys, q, variant, r.seconds, (unsigned long long)r.ticks, r.st);
      std::fflush(stdout);
    };
    row("d64", factor_median<double, int64_t>(d, repeats, &y, ymax));
    row("d32", factor_median<double, int32_t>(d, repeats, nullptr, ymax));
    row("q64", factor_median<long double, int64_t>(d, std::max(1, repeats / 2), nullptr, ymax));
  }
  return 0;
}
