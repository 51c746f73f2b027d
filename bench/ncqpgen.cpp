// Generated non-convex QPs through VNTbaropt (default parameters: the
// augmented-system barrier gives a first-order point, status 24): box-
// constrained QPs min c'x + x'Qx/2 over [-1, 2]^n whose dense symmetric Q =
// V diag(e) V' (V a random orthogonal matrix) has `neg` negative
// eigenvalues, optionally with equality rows through a known interior
// point (the generator of the augmented-system tests). Per instance: status, iterations, seconds and the KKT residuals of
// the returned point (primal feasibility, stationarity c + Qx - A'pi - dj,
// complementarity of dj with the bounds; each relative to the data scale).
//
// Usage: bench_ncqpgen [--rows M] [--seeds K] [N:NEG ...]
// The default set is 20:5 50:10 50:25 100:20 100:50 150:75 200:100 with
// seeds 1 to 3 and no rows.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "aug/aug_ncqp.h"
#include "vanto/vanto.h"

namespace {

struct kkt {
  double primal = 0.0, stat = 0.0, comp = 0.0;
};

kkt residuals(const ncqp &p, const std::vector<double> &x, const std::vector<double> &pi,
              const std::vector<double> &dj) {
  kkt r;
  const int n = p.n, m = p.meq;
  double xs = 1.0, cs = 1.0, ys = 1.0;
  std::vector<double> qx(size_t(n), 0.0), aty(size_t(n), 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) qx[size_t(i)] += p.q[size_t(j) * size_t(n) + size_t(i)] * x[size_t(j)];
  for (int i = 0; i < m; ++i) {
    double ax = 0.0;
    for (int j = 0; j < n; ++j) {
      ax += p.rows[size_t(i)][size_t(j)] * x[size_t(j)];
      aty[size_t(j)] += p.rows[size_t(i)][size_t(j)] * pi[size_t(i)];
    }
    r.primal = std::max(r.primal, std::fabs(ax - p.rhs[size_t(i)]) / std::max(1.0, std::fabs(p.rhs[size_t(i)])));
    ys = std::max(ys, std::fabs(pi[size_t(i)]));
  }
  for (int j = 0; j < n; ++j) {
    xs = std::max(xs, std::fabs(x[size_t(j)]));
    cs = std::max({cs, std::fabs(p.c[size_t(j)]), std::fabs(qx[size_t(j)])});
  }
  const double ds = std::max(cs, ys);
  for (int j = 0; j < n; ++j) {
    const size_t k = size_t(j);
    r.primal = std::max({r.primal, (p.lb[k] - x[k]) / xs, (x[k] - p.ub[k]) / xs});
    r.stat = std::max(r.stat, std::fabs(p.c[k] + qx[k] - aty[k] - dj[k]) / ds);
    const double d = dj[k];
    const double c = d > 0.0 ? d * (x[k] - p.lb[k]) : d < 0.0 ? -d * (p.ub[k] - x[k]) : 0.0;
    r.comp = std::max(r.comp, c / (ds * xs));
  }
  return r;
}

}  // namespace

int main(int argc, char **argv) {
  int m = 0, seeds = 3;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rows" && i + 1 < argc) {
      m = std::atoi(argv[++i]);
    } else if (a == "--seeds" && i + 1 < argc) {
      seeds = std::atoi(argv[++i]);
    } else {
      const size_t c = a.find(':');
      if (c != std::string::npos) sizes.push_back({std::atoi(a.c_str()), std::atoi(a.c_str() + c + 1)});
    }
  }
  if (sizes.empty()) sizes = {{20, 5}, {50, 10}, {50, 25}, {100, 20}, {100, 50}, {150, 75}, {200, 100}};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return 1;
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0);
  std::printf("%5s %5s %5s %5s | %4s %5s %8s | %9s %9s %9s %14s\n", "n", "neg", "rows", "seed", "stat", "itn",
              "time", "primal", "station", "compl", "objective");
  int bad = 0;
  for (auto [n, neg] : sizes)
    for (int s = 1; s <= seeds; ++s) {
      const ncqp p = make_ncqp(n, neg, m, unsigned(s));
      VNTLPptr lp = VNTcreateprob(env, &st, "ncqp");
      ncqp_load(env, lp, p);
      const auto t0 = std::chrono::steady_clock::now();
      st = VNTbaropt(env, lp);
      const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const int stat = st ? -st : VNTgetstat(env, lp);
      std::vector<double> x(static_cast<size_t>(n)), dj(static_cast<size_t>(n)), pi(static_cast<size_t>(m) + 1);
      double obj = NAN;
      int ls = 0;
      VNTsolution(env, lp, &ls, &obj, x.data(), m ? pi.data() : nullptr, nullptr, dj.data());
      const kkt k = residuals(p, x, pi, dj);
      if (stat != 24 || k.primal > 1e-6 || k.stat > 1e-6 || k.comp > 1e-6) ++bad;
      std::printf("%5d %5d %5d %5d | %4d %5d %8.3f | %9.1e %9.1e %9.1e %14.7e\n", n, neg, m, s, stat,
                  VNTgetbaritcnt(env, lp), secs, k.primal, k.stat, k.comp, obj);
      std::fflush(stdout);
      VNTfreeprob(env, &lp);
    }
  std::printf("\n%d instances not at a first-order point within 1e-6\n", bad);
  VNTcloseVANTO(&env);
  return bad ? 2 : 0;
}
