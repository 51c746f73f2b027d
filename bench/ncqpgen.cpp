// Generated non-convex QPs through VNTbaropt (default parameters: the
// augmented-system barrier gives a first-order point, status 24): box-
// constrained QPs min c'x + x'Qx/2 over [-1, 2]^n whose dense symmetric Q =
// V diag(e) V' (V a random orthogonal matrix) has `neg` negative
// eigenvalues, optionally with equality rows through a known interior
// point. Per instance: status, iterations, seconds and the KKT residuals of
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

#include "vanto/vanto.h"

namespace {

struct instance {
  int n = 0, m = 0;
  std::vector<double> c, lb, ub, rhs, q;  // q dense column-major
  std::vector<std::vector<double>> rows;
};

instance generate(int n, int neg, int m, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> U(-1.0, 1.0);
  instance p;
  p.n = n;
  p.m = m;
  std::vector<std::vector<double>> V;
  while (int(V.size()) < n) {
    std::vector<double> v(static_cast<size_t>(n));
    for (double &e : v) e = U(rng);
    for (const auto &u : V) {
      double d = 0.0;
      for (int k = 0; k < n; ++k) d += u[size_t(k)] * v[size_t(k)];
      for (int k = 0; k < n; ++k) v[size_t(k)] -= d * u[size_t(k)];
    }
    double nr = 0.0;
    for (double e : v) nr += e * e;
    nr = std::sqrt(nr);
    if (nr < 1e-3) continue;
    for (double &e : v) e /= nr;
    V.push_back(v);
  }
  std::vector<double> eig(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) eig[size_t(k)] = k < neg ? -1.0 - 2.0 * (U(rng) + 1.0) : 0.5 + 2.0 * (U(rng) + 1.0);
  p.q.assign(size_t(n) * size_t(n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += V[size_t(k)][size_t(i)] * eig[size_t(k)] * V[size_t(k)][size_t(j)];
      s = std::round(s * 1e6) / 1e6;
      p.q[size_t(j) * size_t(n) + size_t(i)] = p.q[size_t(i) * size_t(n) + size_t(j)] = s;
    }
  for (int j = 0; j < n; ++j) {
    p.c.push_back(U(rng));
    p.lb.push_back(-1.0);
    p.ub.push_back(2.0);
  }
  std::vector<double> x0(static_cast<size_t>(n));
  for (double &e : x0) e = 0.5 * U(rng);
  for (int i = 0; i < m; ++i) {
    std::vector<double> a(static_cast<size_t>(n));
    double b = 0.0;
    for (int j = 0; j < n; ++j) {
      a[size_t(j)] = (rng() % 3 == 0) ? 0.0 : std::round(U(rng) * 4.0) / 2.0;
      b += a[size_t(j)] * x0[size_t(j)];
    }
    p.rows.push_back(a);
    p.rhs.push_back(b);
  }
  return p;
}

struct kkt {
  double primal = 0.0, stat = 0.0, comp = 0.0;
};

kkt residuals(const instance &p, const std::vector<double> &x, const std::vector<double> &pi,
              const std::vector<double> &dj) {
  kkt r;
  const int n = p.n, m = p.m;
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
      const instance p = generate(n, neg, m, unsigned(s));
      VNTLPptr lp = VNTcreateprob(env, &st, "ncqp");
      std::vector<int> beg, cnt, ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j) {
        beg.push_back(int(ind.size()));
        for (int i = 0; i < m; ++i)
          if (p.rows[size_t(i)][size_t(j)] != 0.0) {
            ind.push_back(i);
            val.push_back(p.rows[size_t(i)][size_t(j)]);
          }
        cnt.push_back(int(ind.size()) - beg.back());
      }
      const std::string sense(size_t(m), 'E');
      static const double zero[1] = {0.0};
      static const int izero[1] = {0};
      VNTcopylp(env, lp, n, m, 1, p.c.data(), m ? p.rhs.data() : zero, sense.c_str(), beg.data(), cnt.data(),
                ind.empty() ? izero : ind.data(), val.empty() ? zero : val.data(), p.lb.data(), p.ub.data(), nullptr);
      std::vector<int> qb, qc, qi;
      std::vector<double> qv;
      for (int j = 0; j < n; ++j) {
        qb.push_back(int(qi.size()));
        for (int i = 0; i < n; ++i)
          if (p.q[size_t(j) * size_t(n) + size_t(i)] != 0.0) {
            qi.push_back(i);
            qv.push_back(p.q[size_t(j) * size_t(n) + size_t(i)]);
          }
        qc.push_back(int(qi.size()) - qb.back());
      }
      VNTcopyquad(env, lp, qb.data(), qc.data(), qi.data(), qv.data());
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
