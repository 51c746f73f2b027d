// Helpers of the FeasOpt tests, through the public API only: an independent
// elastic LP of a problem, the violation of a point, the LP text of a
// problem.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace feasopt_test {

inline size_t sz(int n) { return static_cast<size_t>(n); }

// Tolerance of a sum of row violations: the feasibility tolerance 1e-6
// relative to each row's right-hand side.
inline double violation_tolerance(VNTENVptr env, VNTLPptr lp) {
  const int m = VNTgetnumrows(env, lp);
  std::vector<double> rhs(sz(m));
  EXPECT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
  double t = 0.0;
  for (double b : rhs) t += 1e-6 * std::fmax(1.0, std::fabs(b));
  return t;
}

// Weighted sum of the row violations of x (caller's columns) on lp, each
// row weighted by 1/rowpref (rowpref null: 1).
inline double row_violation(VNTENVptr env, VNTLPptr lp, const std::vector<double> &x,
                            const double *rowpref = nullptr) {
  const int m = VNTgetnumrows(env, lp);
  std::vector<double> slack(sz(m));
  std::vector<char> sense(sz(m));
  EXPECT_EQ(VNTslackfromx(env, lp, x.data(), slack.data()), 0);
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  double v = 0.0;
  for (int i = 0; i < m; ++i) {
    const double s = slack[sz(i)];
    const double w = rowpref ? 1.0 / rowpref[i] : 1.0;
    if (sense[sz(i)] == 'L') v += w * std::fmax(0.0, -s);
    else if (sense[sz(i)] == 'G') v += w * std::fmax(0.0, s);
    else if (sense[sz(i)] == 'E') v += w * std::fabs(s);
  }
  return v;
}

// Optima of the elastic LP of a copy of lp (every 'L', 'G', 'E' row gets
// elastic columns of cost 1) and, with `second`, of the two-stage LP: the
// elastic sum held at its optimum (row sum <= v + tol), the own objective.
struct elastic_result {
  double phase1 = NAN;
  double phase2 = NAN;
  int phase2stat = 0;
};
inline elastic_result elastic_optimum(VNTENVptr env, VNTLPptr orig, bool second) {
  int st = 0;
  VNTLPptr lp = VNTcloneprob(env, orig, &st);
  EXPECT_EQ(st, 0);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<char> sense(sz(m));
  EXPECT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  std::vector<double> own(sz(n));
  EXPECT_EQ(VNTgetobj(env, lp, own.data(), 0, n - 1), 0);
  const int objsen = VNTgetobjsen(env, lp);
  std::vector<int> beg, ind;
  std::vector<double> val;
  for (int i = 0; i < m; ++i) {
    if (sense[sz(i)] == 'L' || sense[sz(i)] == 'E') beg.push_back(int(ind.size())), ind.push_back(i), val.push_back(-1);
    if (sense[sz(i)] == 'G' || sense[sz(i)] == 'E') beg.push_back(int(ind.size())), ind.push_back(i), val.push_back(1);
  }
  const int k = int(beg.size());
  std::vector<double> ones(sz(k), 1.0), lb(sz(k), 0.0), ub(sz(k), 1e20);
  EXPECT_EQ(VNTaddcols(env, lp, k, int(ind.size()), ones.data(), beg.data(), ind.data(), val.data(), lb.data(),
                       ub.data(), nullptr), 0);
  std::vector<int> all(sz(n));
  std::vector<double> zero(sz(n), 0.0);
  for (int j = 0; j < n; ++j) all[sz(j)] = j;
  EXPECT_EQ(VNTchgobj(env, lp, n, all.data(), zero.data()), 0);
  EXPECT_EQ(VNTchgobjsen(env, lp, VNT_MIN), 0);
  elastic_result r;
  EXPECT_EQ(VNTlpopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetobjval(env, lp, &r.phase1), 0);
  if (second) {
    std::vector<int> cols(sz(k));
    for (int c = 0; c < k; ++c) cols[sz(c)] = n + c;
    const double bound = r.phase1 * (1 + 1e-9) + 1e-9;
    const char le = 'L';
    const int zbeg = 0;
    EXPECT_EQ(VNTaddrows(env, lp, 0, 1, k, &bound, &le, &zbeg, cols.data(), ones.data(), nullptr, nullptr), 0);
    std::vector<double> zk(sz(k), 0.0);
    EXPECT_EQ(VNTchgobj(env, lp, k, cols.data(), zk.data()), 0);
    EXPECT_EQ(VNTchgobj(env, lp, n, all.data(), own.data()), 0);
    EXPECT_EQ(VNTchgobjsen(env, lp, objsen), 0);
    EXPECT_EQ(VNTlpopt(env, lp), 0);
    r.phase2stat = VNTgetstat(env, lp);
    if (r.phase2stat == VNT_STAT_OPTIMAL) {
      EXPECT_EQ(VNTgetobjval(env, lp, &r.phase2), 0);
    }
  }
  VNTfreeprob(env, &lp);
  return r;
}

// The problem as LP file text. The file name carries the process id:
// parameterised cases of one test run as separate processes at once and
// would otherwise write the same file.
inline std::string lp_text(VNTENVptr env, VNTLPptr lp, const std::string &file) {
  const std::string path = file + "." + std::to_string(getpid());
  EXPECT_EQ(VNTwriteprob(env, lp, path.c_str(), "LP"), 0);
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::remove(path.c_str());
  return ss.str();
}

inline std::vector<double> get_x(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> x(sz(n));
  EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  return x;
}

inline bool close_rel(double a, double b, double tol = 1e-6) {
  return std::fabs(a - b) <= tol * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

}  // namespace feasopt_test
