// Sifting against the dual simplex on generated wide LPs (many more columns
// than rows): for each size, the wall time, objective, status and sifting
// iterations of VNTsiftopt and the time and objective of VNTdualopt.
//
//   bench_sift_bench [rows columns]...   (default: 100 x 20000, 200 x 100000)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// A feasible, bounded wide LP in column form: covering rows (>=) around a
// random nonnegative point, columns with three to six nonzeros, bounds
// [0, 1..4], positive costs with some structure so that few columns are
// attractive.
struct wide_model {
  int m = 0, n = 0;
  std::vector<int> beg, cnt, ind;
  std::vector<double> val, obj, lb, ub, rhs;
  std::vector<char> sense;
};

wide_model make_model(int m, int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  wide_model w;
  w.m = m;
  w.n = n;
  std::vector<double> ax(size_t(m), 0.0);
  for (int j = 0; j < n; ++j) {
    w.beg.push_back(int(w.ind.size()));
    const int nz = 3 + int(rng() % 4);
    const double x0 = 0.1 * u01(rng);
    double cost = 0.0;
    std::vector<int> rows;
    while (int(rows.size()) < nz && int(rows.size()) < m) {
      const int i = int(rng() % unsigned(m));
      if (std::find(rows.begin(), rows.end(), i) == rows.end()) rows.push_back(i);
    }
    for (int i : rows) {
      const double a = 0.5 + std::round(u01(rng) * 8.0) / 4.0;
      w.ind.push_back(i);
      w.val.push_back(a);
      ax[size_t(i)] += a * x0;
      cost += a;
    }
    w.cnt.push_back(int(rows.size()));
    w.obj.push_back(cost * (0.5 + u01(rng)));
    w.lb.push_back(0.0);
    w.ub.push_back(1.0 + double(rng() % 4));
  }
  for (int i = 0; i < m; ++i) {
    w.rhs.push_back(ax[size_t(i)]);
    w.sense.push_back('G');
  }
  return w;
}

struct result {
  int rc = 0, stat = 0;
  long long sifts = 0;
  double obj = 0.0, secs = 0.0;
};

result solve(VNTENVptr env, const wide_model &w, bool sift) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "wide");
  result r;
  r.rc = VNTcopylp(env, lp, w.n, w.m, 1, w.obj.data(), w.rhs.data(), w.sense.data(), w.beg.data(), w.cnt.data(),
                   w.ind.data(), w.val.data(), w.lb.data(), w.ub.data(), nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  if (r.rc == 0) r.rc = sift ? VNTsiftopt(env, lp) : std::getenv("PRIMAL") ? VNTprimopt(env, lp) : VNTdualopt(env, lp);
  r.secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.stat = VNTgetstat(env, lp);
  VNTgetobjval(env, lp, &r.obj);
  if (sift) r.sifts = VNTgetsiftitcnt(env, lp);
  VNTfreeprob(env, &lp);
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::pair<int, int>> sizes;
  for (int a = 1; a + 1 < argc; a += 2) sizes.emplace_back(std::atoi(argv[a]), std::atoi(argv[a + 1]));
  if (sizes.empty()) sizes = {{100, 20000}, {200, 100000}};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_SIFTDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0);
  if (const char *a = std::getenv("SIFTALG")) VNTsetintparam(env, VNT_PARAM_SIFTALG, std::atoi(a));
  std::printf("%8s %9s | %6s %4s %18s %9s | %4s %18s %9s\n", "rows", "cols", "sifts", "stat", "sift objective",
              "sift s", "stat", "dual objective", "dual s");
  for (const auto &[m, n] : sizes) {
    const wide_model w = make_model(m, n, 1u + unsigned(m));
    const result d = solve(env, w, false), s = solve(env, w, true);
    if (s.rc || d.rc) std::printf("rc sift %d dual %d\n", s.rc, d.rc);
    std::printf("%8d %9d | %6lld %4d %18.8g %9.3f | %4d %18.8g %9.3f%s\n", m, n, s.sifts, s.stat, s.obj, s.secs,
                d.stat, d.obj, d.secs,
                std::fabs(s.obj - d.obj) > 1e-6 * (1 + std::fabs(d.obj)) ? "  MISMATCH" : "");
  }
  VNTcloseVANTO(&env);
  return 0;
}
