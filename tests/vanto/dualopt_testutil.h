// Helpers of the dual simplex tests: small LPs given densely, the solution
// read back in the user's terms from the problem's records, and a KKT check
// that does not trust the optimizer (primal and dual feasibility,
// complementary slackness, the objective).
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vanto/vanto.h"

constexpr double INF = 1e20;

struct dense_lp {
  std::string name;
  int objsen = 1;
  std::vector<double> obj, lb, ub;
  std::vector<std::vector<double>> a;  // rows
  std::vector<double> rhs, rng;
  std::string sense;
  int status = 1;       // expected solution status
  double objval = 0;    // expected optimum (status 1)
};

inline int load_dense(VNTENVptr env, VNTLPptr lp, const dense_lp &p) {
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  std::vector<int> beg, cnt, ind;
  std::vector<double> val;
  for (int j = 0; j < n; ++j) {
    beg.push_back(int(ind.size()));
    for (int i = 0; i < m; ++i)
      if (p.a[size_t(i)][size_t(j)] != 0) {
        ind.push_back(i);
        val.push_back(p.a[size_t(i)][size_t(j)]);
      }
    cnt.push_back(int(ind.size()) - beg.back());
  }
  std::vector<double> rng = p.rng.empty() ? std::vector<double>(size_t(m), 0.0) : p.rng;
  return VNTcopylp(env, lp, n, m, p.objsen, p.obj.data(), p.rhs.data(), p.sense.data(), beg.data(), cnt.data(),
                   ind.empty() ? nullptr : ind.data(), val.empty() ? nullptr : val.data(), p.lb.data(), p.ub.data(),
                   rng.data());
}

// The solution in the user's terms, through the solution query.
struct user_soln {
  std::vector<double> x, slack, pi, dj;
  double obj = 0;
};

inline user_soln read_solution(VNTENVptr env, VNTLPptr lp, const dense_lp &p) {
  const size_t m = p.rhs.size(), n = p.obj.size();
  user_soln u;
  u.x.resize(n);
  u.dj.resize(n);
  u.pi.resize(m);
  u.slack.resize(m);
  int stat = 0;
  EXPECT_EQ(VNTsolution(env, lp, &stat, &u.obj, u.x.data(), u.pi.data(), u.slack.data(), u.dj.data()), 0);
  EXPECT_EQ(stat, 1);
  return u;
}

// KKT conditions of the user's problem at u within tol.
inline void expect_kkt(const dense_lp &p, const user_soln &u, double tol = 1e-6) {
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  const double sg = p.objsen;
  double z = 0;
  for (int j = 0; j < n; ++j) {
    const double x = u.x[size_t(j)], l = p.lb[size_t(j)], h = p.ub[size_t(j)];
    EXPECT_GE(x, l - tol) << p.name << " column " << j;
    EXPECT_LE(x, h + tol) << p.name << " column " << j;
    z += p.obj[size_t(j)] * x;
    // Reduced cost recomputed from the duals.
    double d = p.obj[size_t(j)];
    for (int i = 0; i < m; ++i) d -= p.a[size_t(i)][size_t(j)] * u.pi[size_t(i)];
    EXPECT_NEAR(d, u.dj[size_t(j)], tol) << p.name << " reduced cost " << j;
    const double ds = sg * d;  // minimisation sign
    if (x > l + tol) {
      EXPECT_LE(ds, tol) << p.name << " column " << j << " above its lower bound";
    }
    if (x < h - tol) {
      EXPECT_GE(ds, -tol) << p.name << " column " << j << " below its upper bound";
    }
  }
  EXPECT_NEAR(z, u.obj, tol * (1 + std::fabs(z))) << p.name;
  for (int i = 0; i < m; ++i) {
    double ax = 0;
    for (int j = 0; j < n; ++j) ax += p.a[size_t(i)][size_t(j)] * u.x[size_t(j)];
    double lo = -INF, hi = INF;
    const double r = p.rhs[size_t(i)];
    switch (p.sense[size_t(i)]) {
      case 'L': hi = r; break;
      case 'G': lo = r; break;
      case 'E': lo = hi = r; break;
      default: {
        const double g = p.rng[size_t(i)];
        lo = g >= 0 ? r : r + g;
        hi = g >= 0 ? r + g : r;
      }
    }
    EXPECT_NEAR(u.slack[size_t(i)], p.sense[size_t(i)] == 'R' ? ax - r : r - ax, tol) << p.name << " slack " << i;
    EXPECT_GE(ax, lo - tol) << p.name << " row " << i;
    EXPECT_LE(ax, hi + tol) << p.name << " row " << i;
    const double ys = sg * u.pi[size_t(i)];  // minimisation sign
    if (ax > lo + tol) {
      EXPECT_LE(ys, tol) << p.name << " row " << i << " above its lower limit";
    }
    if (ax < hi - tol) {
      EXPECT_GE(ys, -tol) << p.name << " row " << i << " below its upper limit";
    }
  }
}
