// Fill and time of the basis factorization on generated bases of the shapes
// LP bases have, next to an exhaustive Markowitz elimination (every active
// entry examined at every step) as the yardstick for the fill.
//
//   bench_lu_fill [repeats [name-filter]]
//
// Prints per basis: m, basis nonzeros, fill (nonzeros of L+U, diagonal
// included, over nonzeros of B) of the factorization and of the yardstick,
// their quotient, the median time per factorization and the ticks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lu_driver.h"

namespace {

using column = std::vector<std::pair<int, double>>;

struct basis {
  std::string name;
  int m;
  std::vector<column> cols;  // one per basis position
};

// Slacks, a banded structural part with a dominant diagonal, rows and
// columns permuted.
basis lp_like(int m, double slack_share, int band, int extra, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> val(-1, 1), pick(0, 1);
  std::vector<int> perm(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) perm[size_t(i)] = i;
  std::shuffle(perm.begin(), perm.end(), rng);
  basis b{"lp-like m=" + std::to_string(m) + " band=" + std::to_string(band), m, {}};
  for (int i = 0; i < m; ++i) {
    column c{{perm[size_t(i)], pick(rng) < slack_share ? 1.0 : 4.0 + val(rng)}};
    if (c[0].second != 1.0)
      for (int e = 0; e < extra; ++e) {
        const int r = i + std::uniform_int_distribution<int>(-band, band)(rng);
        if (r < 0 || r >= m || r == i) continue;
        bool dup = false;
        for (auto &x : c) dup |= x.first == perm[size_t(r)];
        if (!dup) c.push_back({perm[size_t(r)], val(rng)});
      }
    b.cols.push_back(c);
  }
  std::shuffle(b.cols.begin(), b.cols.end(), rng);
  return b;
}

// Five-point grid operator on a k x k grid (known nested fill).
basis grid(int k) {
  basis b{"grid " + std::to_string(k) + "x" + std::to_string(k), k * k, {}};
  for (int y = 0; y < k; ++y)
    for (int x = 0; x < k; ++x) {
      column c{{y * k + x, 4.0}};
      if (x > 0) c.push_back({y * k + x - 1, -1.0});
      if (x + 1 < k) c.push_back({y * k + x + 1, -1.0});
      if (y > 0) c.push_back({(y - 1) * k + x, -1.0});
      if (y + 1 < k) c.push_back({(y + 1) * k + x, -1.0});
      b.cols.push_back(c);
    }
  return b;
}

// Random sparse columns (2 to 6 entries) plus slacks for a share of rows.
basis random_sparse(int m, double slack_share, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> val(-1, 1), pick(0, 1);
  basis b{"random m=" + std::to_string(m), m, {}};
  for (int i = 0; i < m; ++i) {
    column c{{i, pick(rng) < slack_share ? 1.0 : 3.0 + val(rng)}};
    if (c[0].second != 1.0) {
      const int e = std::uniform_int_distribution<int>(1, 5)(rng);
      for (int t = 0; t < e; ++t) {
        const int r = std::uniform_int_distribution<int>(0, m - 1)(rng);
        bool dup = false;
        for (auto &x : c) dup |= x.first == r;
        if (!dup) c.push_back({r, val(rng)});
      }
    }
    b.cols.push_back(c);
  }
  return b;
}

int64_t nnz(const basis &b) {
  int64_t n = 0;
  for (auto &c : b.cols) n += int64_t(c.size());
  return n;
}

// Exhaustive threshold Markowitz: at every step the active entry of least
// (r-1)(c-1) among those with |a| >= u max|row|, ties to the larger
// magnitude. Returns the nonzeros of L+U (diagonal included), or -1 when
// singular.
int64_t yardstick_fill(const basis &b, double u) {
  const int m = b.m;
  std::vector<std::map<int, double>> rows(static_cast<size_t>(m));
  std::vector<std::vector<int>> colrows(static_cast<size_t>(m));
  for (int p = 0; p < m; ++p)
    for (auto [r, v] : b.cols[size_t(p)]) rows[size_t(r)][p] = v;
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

template <class V, class P> result factor_median(const basis &b, int repeats) {
  // The basis as a problem whose matrix columns are the basis columns.
  std::vector<int64_t> beg;
  std::vector<int32_t> cnt, ind;
  std::vector<double> val;
  for (auto &c : b.cols) {
    beg.push_back(int64_t(ind.size()));
    for (auto [r, v] : c) {
      ind.push_back(r);
      val.push_back(v);
    }
    cnt.push_back(int32_t(c.size()));
  }
  std::vector<int32_t> srow(1, 0);
  std::vector<double> scoef(1, 1.0);
  lu_lpview view;
  view.m = b.m;
  view.ncols = b.m;
  view.beg = beg.data();
  view.cnt = cnt.data();
  view.ind = ind.data();
  view.val = val.data();
  view.slack_row = srow.data();
  view.slack_coef = scoef.data();
  std::vector<int> list(static_cast<size_t>(b.m));
  for (int p = 0; p < b.m; ++p) list[size_t(p)] = p;
  lu_prepare_settings s;
  result res;
  if (lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, nullptr, &view)) {
    res.st = 1001;
    return res;
  }
  std::vector<double> times;
  double u = 0.01;
  for (int k = 0; k < repeats; ++k) {
    detclock clk{};
    const auto t0 = std::chrono::steady_clock::now();
    int st;
    while ((st = lu_markowitz_factor_t<V, P>(nullptr, &view, list.data(), b.m, u, 1e-13, 0, nullptr, nullptr,
                                            nullptr, &clk)) == LU_PIVOTS_UNEQUAL &&
           u < 0.99999)
      u = lu_raise_markowitz(u);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    auto *f = static_cast<lufactor<V, P> *>(view.factor);
    res.st = st;
    res.lu_nnz = int64_t(f->lu_nnz);
    res.basis_nnz = int64_t(f->basis_nnz);
    res.ticks = clk.count;
  }
  std::sort(times.begin(), times.end());
  res.seconds = times[times.size() / 2];
  lu_free_factor(&view);
  return res;
}

}  // namespace

int main(int argc, char **argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::vector<basis> bases;
  for (int m : {1000, 10000, 100000, 1000000}) bases.push_back(lp_like(m, 0.5, 20, 3, unsigned(m)));
  bases.push_back(lp_like(5000, 0.3, 200, 5, 7));
  for (int k : {30, 70, 150}) bases.push_back(grid(k));
  for (int m : {2000, 20000}) bases.push_back(random_sparse(m, 0.5, unsigned(m)));
  std::printf("%-28s %9s %10s %8s %8s %7s %8s %12s %12s\n", "basis", "m", "nnz(B)", "fill", "ystick", "ratio",
              "variant", "sec/factor", "ticks");
  const std::string filter = argc > 2 ? argv[2] : "";
  for (const basis &b : bases) {
    if (!filter.empty() && b.name.find(filter) == std::string::npos) continue;
    const bool small = b.m <= 5000;
    const int64_t y = small ? yardstick_fill(b, 0.01) : -1;
    auto row = [&](const char *variant, const result &r) {
      const double fill = r.basis_nnz ? double(r.lu_nnz) / double(r.basis_nnz) : 0;
      char ys[32] = "-", q[32] = "-";
      if (y > 0) {
        std::snprintf(ys, sizeof ys, "%.3f", double(y) / double(nnz(b)));
        std::snprintf(q, sizeof q, "%.3f", double(r.lu_nnz) / double(y));
      }
      std::printf("%-28s %9d %10lld %8.3f %8s %7s %8s %12.6f %12llu%s\n", b.name.c_str(), b.m,
                  (long long)nnz(b), fill, ys, q, variant, r.seconds, (unsigned long long)r.ticks,
                  r.st ? " (status)" : "");
      if (r.st) std::printf("  status %d\n", r.st);
    };
    row("d32", factor_median<double, int32_t>(b, repeats));
    row("d64", factor_median<double, int64_t>(b, repeats));
    row("q32", factor_median<long double, int32_t>(b, std::max(1, repeats / 2)));
  }
  return 0;
}
