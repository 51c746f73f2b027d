// The cone barrier's solution of a presolved QCP mapped back to the user's
// problem (VNTbaropt with presolve on): x feasible for the original
// constraints, the objective of the problem without presolve, duals where
// the reductions allow them and none after a reformulation that changes the
// model, without cone presolve (hidden 1136) or under the old rule of
// VANTO_OLDSTYLE_UNCRUSH.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "prob_rows.h"
#include "base/param.h"
#include "prob_test_env.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "qcp/qcp_cone.h"
#include "vanto/vanto.h"

namespace {

constexpr double kFree = 1e20;

struct Quad {
  std::vector<int> li;
  std::vector<double> lv;
  std::vector<int> qr, qc;
  std::vector<double> qv;
  double rhs;
  char sense;
};

double quad_value(const Quad &q, const std::vector<double> &x) {
  double v = 0;
  for (size_t k = 0; k < q.li.size(); ++k) v += q.lv[k] * x[size_t(q.li[k])];
  for (size_t k = 0; k < q.qr.size(); ++k) v += q.qv[k] * x[size_t(q.qr[k])] * x[size_t(q.qc[k])];
  return v;
}

// Restores an environment variable on scope exit.
struct EnvVar {
  std::string name;
  explicit EnvVar(const char *n, const char *v) : name(n) { setenv(n, v, 1); }
  ~EnvVar() { unsetenv(name.c_str()); }
};

class QcpUncrush : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  void make(const std::vector<double> &obj, const std::vector<double> &lb, const std::vector<double> &ub,
            int objsen = VNT_MIN) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "qcp");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTnewcols(env, lp, int(obj.size()), obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, objsen), 0);
    quads.clear();
  }
  void row(const std::vector<int> &ind, const std::vector<double> &val, char sense, double rhs) {
    ASSERT_EQ(sparse_row_add(env, lp, {ind, val, sense, rhs}), 0);
  }
  void quad(const Quad &q) {
    ASSERT_EQ(VNTaddqconstr(env, lp, int(q.li.size()), int(q.qr.size()), q.rhs, q.sense,
                            q.li.empty() ? nullptr : q.li.data(), q.lv.empty() ? nullptr : q.lv.data(), q.qr.data(),
                            q.qc.data(), q.qv.data(), nullptr),
              0);
    quads.push_back(q);
  }
  std::vector<double> getx() {
    std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    return x;
  }
  double objval() {
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  // x within the bounds, the linear rows and the quadratic constraints of
  // the user's problem.
  void expect_feasible(const std::vector<double> &x, double tol) {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    for (int j = 0; j < n; ++j) {
      EXPECT_GE(x[size_t(j)], lb[size_t(j)] - tol) << "column " << j;
      EXPECT_LE(x[size_t(j)], ub[size_t(j)] + tol) << "column " << j;
    }
    for (int i = 0; i < m; ++i) {
      int nz = 0, beg = 0, surplus = 0;
      std::vector<int> ind(static_cast<size_t>(n));
      std::vector<double> val(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetrows(env, lp, &nz, &beg, ind.data(), val.data(), n, &surplus, i, i), 0);
      double a = 0;
      for (int k = 0; k < nz; ++k) a += val[size_t(k)] * x[size_t(ind[size_t(k)])];
      char s = 0;
      double b = 0;
      ASSERT_EQ(VNTgetsense(env, lp, &s, i, i), 0);
      ASSERT_EQ(VNTgetrhs(env, lp, &b, i, i), 0);
      double r = 0;
      if (s == 'R') {
        ASSERT_EQ(VNTgetrngval(env, lp, &r, i, i), 0);
      }
      if (s != 'G') {
        EXPECT_LE(a, b + std::max(r, 0.0) + tol) << "row " << i;
      }
      if (s != 'L') {
        EXPECT_GE(a, b + std::min(r, 0.0) - tol) << "row " << i;
      }
    }
    for (size_t k = 0; k < quads.size(); ++k) {
      const double v = quad_value(quads[k], x);
      if (quads[k].sense == 'L') {
        EXPECT_LE(v, quads[k].rhs + tol) << "quadratic constraint " << k;
      } else {
        EXPECT_GE(v, quads[k].rhs - tol) << "quadratic constraint " << k;
      }
    }
  }
  std::vector<Quad> quads;
};

// min -x - 2y  s.t.  x + y <= 1.2,  x^2 + y^2 <= 1: the optimum lies where
// both are tight, x = (1.2 - r)/2, y = (1.2 + r)/2 with r = sqrt(0.56);
// from c - A'pi + mu grad q = 0: mu = 1 / (2 (y - x)), pi = -1 + 2 mu x,
// dj = c - A'pi.
TEST_F(QcpUncrush, DualsOfAnUnchangedModel) {
  const double r = std::sqrt(0.56), x0 = (1.2 - r) / 2, y0 = (1.2 + r) / 2;
  const double mu = 1.0 / (2.0 * (y0 - x0)), pi0 = -1.0 + 2.0 * mu * x0;
  for (int sen : {VNT_MIN, VNT_MAX}) {
    SCOPED_TRACE(sen);
    const double f = sen == VNT_MIN ? 1.0 : -1.0;
    make({-f, -2 * f}, {-kFree, -kFree}, {kFree, kFree}, sen);
    row({0, 1}, {1.0, 1.0}, 'L', 1.2);
    quad({{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'});
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const std::vector<double> x = getx();
    EXPECT_NEAR(x[0], x0, 1e-5);
    EXPECT_NEAR(x[1], y0, 1e-5);
    EXPECT_NEAR(objval(), -f * (x0 + 2 * y0), 1e-6);
    double pi = 0, dj[2] = {0, 0};
    ASSERT_EQ(VNTgetpi(env, lp, &pi, 0, 0), 0);
    ASSERT_EQ(VNTgetdj(env, lp, dj, 0, 1), 0);
    // (The cone barrier's duals are less exact than its point.)
    EXPECT_NEAR(pi, f * pi0, 2e-3);
    EXPECT_NEAR(dj[0], -f - pi, 1e-6);
    EXPECT_NEAR(dj[1], -2 * f - pi, 1e-6);
    expect_feasible(x, 1e-7);
  }
  // A bound row on a cone column (y <= 0.5) leaves the cone's share of its
  // reduced cost mixed with the bound's: no duals rather than wrong ones.
  make({-1, -2}, {-kFree, -kFree}, {kFree, kFree});
  row({1}, {1.0}, 'L', 0.5);
  quad({{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'});
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_NEAR(getx()[1], 0.5, 1e-6);
  double pi = 0;
  EXPECT_NE(VNTgetpi(env, lp, &pi, 0, 0), 0);
}

TEST_F(QcpUncrush, OldStyleRuleGivesValuesOnly) {
  // Only "yes", exactly, selects the old rule.
  for (const char *value : {"yes", "Yes", "no"}) {
    SCOPED_TRACE(value);
    EnvVar var("VANTO_OLDSTYLE_UNCRUSH", value);
    make({-1, -2}, {-kFree, -kFree}, {kFree, kFree});
    row({0, 1}, {1.0, 1.0}, 'L', 1.2);
    quad({{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'});
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    const std::vector<double> x = getx();
    EXPECT_NEAR(x[0], (1.2 - std::sqrt(0.56)) / 2, 1e-5);
    double slack = 0, pi = 0;
    ASSERT_EQ(VNTgetslack(env, lp, &slack, 0, 0), 0);
    EXPECT_NEAR(slack, 1.2 - x[0] - x[1], 1e-9);
    const bool old = std::string(value) == "yes";
    EXPECT_EQ(VNTgetpi(env, lp, &pi, 0, 0) != 0, old);
  }
}

// Hidden QP parameter 1136 (on by default) keeps the duals through cone
// presolve; off, the point maps back alone, the same point.
TEST_F(QcpUncrush, ConePresolveSwitchKeepsDuals) {
  std::vector<double> first;
  for (int cone : {1, 0}) {
    SCOPED_TRACE(cone);
    ASSERT_EQ(VNTsetintparam(env, PRM_CONE_PRESOLVE, cone), 0);
    make({-1, -2}, {-kFree, -kFree}, {kFree, kFree});
    row({0, 1}, {1.0, 1.0}, 'L', 1.2);
    quad({{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'});
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const std::vector<double> x = getx();
    if (first.empty()) first = x;
    EXPECT_EQ(x, first);
    expect_feasible(x, 1e-7);
    double pi = 0;
    EXPECT_EQ(VNTgetpi(env, lp, &pi, 0, 0) == 0, cone == 1);
  }
}

// A model the binary reformulation changes: x^2 + y^2 <= 1 over binaries
// becomes x + y <= 1; the reduced problem's solution maps back without
// duals.
TEST_F(QcpUncrush, ChangedModelHasNoDuals) {
  make({-1, -2, -0.5}, {0, 0, 0}, {1, 1, 1});
  ASSERT_EQ(VNTchgctype(env, lp, 3, std::vector<int>{0, 1, 2}.data(), "BBC"), 0);
  row({0, 1, 2}, {1, 1, 1}, 'L', 1.5);
  row({0, 2}, {1, -1}, 'G', -0.5);
  quad({{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'});
  // (VNTpresolve refuses a MIP for the barrier: the presolve itself.)
  ASSERT_EQ(qcp_presolve_problem(env, lp, 4), 0);
  ASSERT_NE(lp->presolve, nullptr);
  EXPECT_EQ(lp->presolve->model_changed, 1);
  vntlp *red = lp->presolve->reduced;
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(VNTgetnumqconstrs(env, red), 0);
  // The relaxation of the linear reduced problem stands in for its solve.
  ASSERT_EQ(VNTchgprobtype(env, red, VNTPROB_LP), 0);
  ASSERT_EQ(VNTlpopt(env, red), 0);
  ASSERT_EQ(prob_soln_create(lp, 4, nullptr), 0);
  ASSERT_NE(lp->soln->pi, nullptr);
  ASSERT_EQ(pre_unpresolve(env, lp, 3), 0);
  EXPECT_EQ(lp->soln->pi, nullptr);
  EXPECT_EQ(lp->soln->dj, nullptr);
  // The relaxation's optimum: y = 1, x = 0, z = 0.5.
  EXPECT_NEAR(lp->soln->x[0], 0.0, 1e-9);
  EXPECT_NEAR(lp->soln->x[1], 1.0, 1e-9);
  EXPECT_NEAR(lp->soln->x[2], 0.5, 1e-9);
}

// A ranged row keeps its range column: the column takes the row's slack and
// the row reports it; presolve removed everything gives both flags.
TEST_F(QcpUncrush, RangedRowAndEmptyReducedProblem) {
  make({-1, -1, 0}, {-kFree, -kFree, 0}, {kFree, kFree, kFree});
  row({0, 1}, {1, 1}, 'R', 0.5);
  const int zero = 0;
  const double rng = 2.0;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &zero, &rng), 0);
  // ||(x, y)|| <= z with z <= 2.
  ASSERT_EQ(VNTchgbds(env, lp, 1, std::vector<int>{2}.data(), "U", std::vector<double>{2.0}.data()), 0);
  quad({{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0.0, 'L'});
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const std::vector<double> x = getx();
  // 0.5 <= x + y <= 2.5 and x^2 + y^2 <= 4: the row is tight at 2.5.
  EXPECT_NEAR(x[0] + x[1], 2.5, 1e-6);
  EXPECT_NEAR(objval(), -2.5, 1e-6);
  // The row's slack is its range column's value, activity - rhs.
  double slack = 0;
  ASSERT_EQ(VNTgetslack(env, lp, &slack, 0, 0), 0);
  EXPECT_NEAR(slack, x[0] + x[1] - 0.5, 1e-9);
  expect_feasible(x, 1e-7);
  // Every column fixed: x^2 <= 0 leaves nothing to solve.
  make({1, 1}, {-kFree, 1}, {kFree, 1});
  quad({{}, {}, {0}, {0}, {1}, 0.0, 'L'});
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const std::vector<double> y = getx();
  EXPECT_NEAR(y[0], 0.0, 1e-12);
  EXPECT_NEAR(y[1], 1.0, 1e-12);
  EXPECT_NEAR(objval(), 1.0, 1e-12);
  int pfeas = 0, dfeas = 0;
  ASSERT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, &dfeas), 0);
  EXPECT_EQ(pfeas, 1);
  EXPECT_EQ(dfeas, 1);
  // The records alone give the reduced cost of the column fixed at its
  // bounds: its cost.
  double dj = 0;
  ASSERT_EQ(VNTgetdj(env, lp, &dj, 1, 1), 0);
  EXPECT_DOUBLE_EQ(dj, 1.0);
}

// A column aggregated away before the solve (z = x + y through an equality
// row) comes back from the general-constraint crush records: min z over
// x^2 + y^2 <= 1 is -sqrt(2) at x = y = -1/sqrt(2), under both rules.
TEST_F(QcpUncrush, AggregatedColumnComesBackThroughItsHook) {
  for (const char *rule : {"no", "yes"}) {
    SCOPED_TRACE(rule);
    EnvVar var("VANTO_OLDSTYLE_UNCRUSH", rule);
    make({0, 0, 1}, {-kFree, -kFree, -kFree}, {kFree, kFree, kFree});
    row({0, 1, 2}, {-1, -1, 1}, 'E', 0.0);
    quad({{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'});
    ASSERT_EQ(VNTEaggregatevars(env, lp, 2, 3, nullptr), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const std::vector<double> x = getx();
    EXPECT_NEAR(x[0], -std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(x[1], -std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(x[2], x[0] + x[1], 1e-9);
  }
}

// The linear reductions run on a QCP and keep its cones whole: a forcing
// row fixes a cone member (x = 1), which moves into the cone's constant
// (y^2 - t^2 <= -1); the aggregator substitutes the linear column of a
// paraboloid through its cone row. Both optima are known in closed form.
TEST_F(QcpUncrush, LinearReductionsKeepTheCones) {
  // min t - y/2 over ||(x, y)|| <= t, x + z <= 1, x >= 1, z >= 0:
  // t = sqrt(1 + y^2), y = 1/sqrt(3).
  make({0, -0.5, 1, 0}, {1, -kFree, 0, 0}, {kFree, kFree, kFree, kFree});
  row({0, 3}, {1, 1}, 'L', 1.0);
  quad({{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0.0, 'L'});
  ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
  VNTCLPptr cred = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &cred), 0);
  ASSERT_NE(cred, nullptr);
  // y, t and a member fixed at 1 that carries the constant: ||(y, 1)|| <= t.
  EXPECT_EQ(VNTgetnumrows(env, cred), 0);
  EXPECT_EQ(VNTgetnumcols(env, cred), 3);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  std::vector<double> x = getx();
  EXPECT_NEAR(x[0], 1.0, 1e-12);
  EXPECT_NEAR(x[3], 0.0, 1e-12);
  // (Near a flat optimum the point is less exact than the objective.)
  EXPECT_NEAR(x[1], 1.0 / std::sqrt(3.0), 1e-3);
  EXPECT_NEAR(objval(), std::sqrt(3.0) / 2, 1e-6);
  expect_feasible(x, 1e-7);
  // The fixed member's share of the duals is not kept.
  double pi = 0;
  EXPECT_NE(VNTgetpi(env, lp, &pi, 0, 0), 0);

  // min x2 - x0 - x1 over x0^2 + x1^2 <= x2, x0 + x1 >= 1: x0 = x1 = 1/2
  // (the aggregator runs on a QCP when asked for).
  for (int agg : {0, 1}) {
    SCOPED_TRACE(agg);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, agg), 0);
    make({-1, -1, 1}, {-kFree, -kFree, 0}, {kFree, kFree, kFree});
    row({0, 1}, {1, 1}, 'G', 1.0);
    quad({{2}, {-1}, {0, 1}, {0, 1}, {1, 1}, 0.0, 'L'});
    ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
    ASSERT_EQ(VNTgetredlp(env, lp, &cred), 0);
    ASSERT_NE(cred, nullptr);
    // Three columns and two rows of the cone are added; the aggregator
    // takes x2 and one row out again.
    EXPECT_EQ(VNTgetnumcols(env, cred), agg ? 4 : 5);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    x = getx();
    EXPECT_NEAR(x[0], 0.5, 1e-3);
    EXPECT_NEAR(x[1], 0.5, 1e-3);
    EXPECT_NEAR(objval(), -0.5, 1e-6);
    expect_feasible(x, 1e-7);
  }
}

// Seeded random convex QCPs over five columns in [-5, 5]: an ellipsoid
// with linear terms, a factored constraint x'B'Bx + a'x <= 3, a cone
// ||(x0, x1)|| <= x4 (x4 >= 0) and a linear row; besides, rows the linear
// reductions take (a singleton row on x2, a doubleton equality defining x5,
// a column x6 fixed by its bounds in the linear row). Presolve on gives a
// point feasible in the original whose objective is the one of the
// cone-form problem solved without presolve, and the same without the
// linear reductions (REDUCE 0) and with the aggregator (AGGIND 1).
TEST_F(QcpUncrush, RandomConvexProblemsPresolveOnAndOff) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 12; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 7;
    std::vector<double> c(static_cast<size_t>(n));
    for (double &v : c) v = 3 * u(rng);
    std::vector<double> lb(n, -5.0), ub(n, 5.0);
    lb[4] = 0;
    lb[6] = ub[6] = 0.3;
    make(c, lb, ub);
    Quad e{{}, {}, {}, {}, {}, 4.0, 'L'};
    for (int j = 0; j < 4; ++j) {
      const double w = 1.0 + std::fabs(u(rng)), m = u(rng);
      e.qr.push_back(j), e.qc.push_back(j), e.qv.push_back(w);
      e.li.push_back(j), e.lv.push_back(-2 * w * m);
    }
    quad(e);
    Quad g{{}, {}, {}, {}, {}, 3.0, 'L'};
    double B[3][3];
    for (auto &r : B)
      for (double &v : r) v = u(rng);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b <= a; ++b) {
        double m = 0;
        for (int r = 0; r < 3; ++r) m += B[r][a] * B[r][b];
        g.qr.push_back(a + 1), g.qc.push_back(b + 1), g.qv.push_back(a == b ? m : 2 * m);
      }
    g.li = {0}, g.lv = {u(rng)};
    quad(g);
    quad({{}, {}, {0, 1, 4}, {0, 1, 4}, {1, 1, -1}, 0.0, 'L'});
    row({0, 1, 2, 3, 4, 6}, {u(rng), u(rng), u(rng), u(rng), 1.0, u(rng)}, 'L', 3.0);
    row({2}, {1.0}, 'L', 0.5 + std::fabs(u(rng)));
    row({5, 3}, {1.0, -0.5}, 'E', 0.25);
    struct setting {
      int reduce, aggind;
    };
    double zon = 0;
    for (const setting &t : {setting{3, -1}, setting{0, -1}, setting{3, 1}}) {
      SCOPED_TRACE("REDUCE " + std::to_string(t.reduce) + " AGGIND " + std::to_string(t.aggind));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, t.reduce), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, t.aggind), 0);
      ASSERT_EQ(VNTbaropt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      const std::vector<double> x = getx();
      // (Within the cone barrier's own feasibility tolerance.)
      expect_feasible(x, 1e-5);
      double z = 0;
      for (int j = 0; j < n; ++j) z += c[size_t(j)] * x[size_t(j)];
      EXPECT_NEAR(objval(), z, 1e-9);
      if (t.reduce == 3 && t.aggind == -1)
        zon = z;
      else
        EXPECT_NEAR(z, zon, 1e-5 * (1 + std::fabs(zon)));
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 0), 0);
    // The linear reductions take rows and columns out.
    VNTCLPptr cred = nullptr;
    ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
    ASSERT_EQ(VNTgetredlp(env, lp, &cred), 0);
    ASSERT_NE(cred, nullptr);
    const int rows0 = VNTgetnumrows(env, cred), cols0 = VNTgetnumcols(env, cred);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 3), 0);
    // The same problem in cone form, solved without presolve: its reduced
    // problem, cloned.
    ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
    ASSERT_EQ(VNTgetredlp(env, lp, &cred), 0);
    ASSERT_NE(cred, nullptr);
    EXPECT_LT(VNTgetnumrows(env, cred), rows0);
    EXPECT_LT(VNTgetnumcols(env, cred), cols0);
    int st = 0;
    VNTLPptr off = VNTcloneprob(env, cred, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    EXPECT_EQ(VNTbaropt(env, off), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    EXPECT_EQ(VNTgetstat(env, off), VNT_STAT_OPTIMAL);
    double zoff = 0;
    EXPECT_EQ(VNTgetobjval(env, off, &zoff), 0);
    VNTfreeprob(env, &off);
    EXPECT_NEAR(zon, zoff, 1e-5 * (1 + std::fabs(zon)));
  }
}

// Fixed cone columns: the cone's fixed part may alone exceed the right-hand
// side. (x0 - 1)^2 + (x1 + 1)^2 + (x2 + 1)^2 <= r with x0 = 1, x1 = 2 has
// least left side 9; a rotated cone x2^2 <= x0 x1 over fixed x0, x1 leaves
// x2^2 <= 2; in cone form x0^2 + x1^2 + x2^2 <= r leaves x2^2 <= r - 5.
// Infeasible cases must never come back optimal; feasible ones return
// their known optimum, with and without a quadratic objective. Without
// presolve a model not in cone form is rewritten into cones with no
// reduction: the same answers.
TEST_F(QcpUncrush, FixedConeColumns) {
  struct Case {
    const char *name;
    std::vector<double> lb, ub;
    Quad q;
    bool feasible;
    double x2;     // optimum of min x2 where feasible
  };
  // The shifted sphere expanded: x0^2 + x1^2 + x2^2 - 2 x0 + 2 x1 + 2 x2 <= r - 3.
  auto sphere = [](double r) { return Quad{{0, 1, 2}, {-2, 2, 2}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, r - 3, 'L'}; };
  auto cone = [](double r) { return Quad{{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, r, 'L'}; };
  const Quad rotated{{}, {}, {2, 0}, {2, 1}, {1, -1}, 0.0, 'L'};
  const std::vector<Case> cases = {
      {"two fixed, infeasible", {1, 2, -3}, {1, 2, 3}, sphere(3), false, 0},
      {"one fixed, infeasible", {1, 2, -3}, {1, 4, 3}, sphere(3), false, 0},
      {"two fixed, constant leaves room", {1, 2, -3}, {1, 2, 3}, sphere(14), true, -3},
      {"one fixed, constant leaves room", {1, 2, -3}, {1, 4, 3}, sphere(10), true, -2},
      {"rotated, infeasible", {1, 2, 2}, {1, 2, 3}, rotated, false, 0},
      {"rotated, feasible", {1, 2, -3}, {1, 2, 3}, rotated, true, -std::sqrt(2.0)},
      {"cone form, infeasible", {1, 2, -3}, {1, 2, 3}, cone(3), false, 0},
      {"cone form, feasible", {1, 2, -3}, {1, 2, 3}, cone(9), true, -2},
  };
  for (const Case &c : cases) {
    for (int preind : {1, 0}) {
      for (bool qobj : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (preind ? ", presolve on" : ", presolve off") +
                     (qobj ? ", Q objective" : ""));
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        make({0, 0, 1}, c.lb, c.ub);
        quad(c.q);
        if (qobj) {
          // 1/2 x0^2 on a fixed column: a constant that leaves the optimum alone.
          const int beg[3] = {0, 1, 1}, cnt[3] = {1, 0, 0}, ind[1] = {0};
          const double val[1] = {1.0};
          ASSERT_EQ(VNTcopyquad(env, lp, beg, cnt, ind, val), 0);
        }
        const int rc = VNTbaropt(env, lp);
        const int stat = VNTgetstat(env, lp);
        ASSERT_EQ(rc, 0);
        if (!c.feasible) {
          // Proved by the presolve or, where only the cone barrier sees it,
          // by the barrier's infeasibility certificate.
          EXPECT_EQ(stat, VNT_STAT_INFEASIBLE);
          continue;
        }
        ASSERT_EQ(stat, VNT_STAT_OPTIMAL);
        const std::vector<double> x = getx();
        EXPECT_NEAR(x[2], c.x2, 1e-5);
        EXPECT_NEAR(objval(), c.x2 + (qobj ? 0.5 : 0.0), 1e-5);
        expect_feasible(x, 1e-6);
      }
    }
  }
}


// The optimality conditions of a QCP on the user's model, checked from x,
// pi and dj alone (min-normalised by the objective sense P): pi of an 'L'
// row at most 0 and of a 'G' row at least 0, zero where the row is slack;
// multipliers mu_k >= 0 of the quadratic constraints, fitted by least
// squares on the columns strictly inside their bounds, with which
// c + Qx - A'pi + sum mu_k grad q_k vanishes on those columns and has the
// sign of the active bound elsewhere, mu_k zero where q_k is slack; and dj
// is c + Qx - A'pi.
struct KktModel {
  int sense;
  std::vector<double> c, lb, ub;
  using Row = sparse_row;
  std::vector<Row> rows;
  std::vector<Quad> quads;
  bool unique_duals = true;  // forcing rows are degenerate: their duals are not
  // Duals handed on through presolve in cone mode (a cone member that
  // presolve fixes moves into its cone's constant, which changes the model).
  bool presolved_duals = true;
  std::vector<double> qdiag = {};  // objective 1/2 sum qdiag_j x_j^2 (empty: none)
};

void expect_kkt(const KktModel &m, const std::vector<double> &x, const std::vector<double> &pi,
                const std::vector<double> &dj, double tol) {
  const size_t n = m.c.size(), K = m.quads.size();
  const double P = m.sense == VNT_MIN ? 1.0 : -1.0;
  std::vector<double> r(n), at(m.rows.size());
  for (size_t j = 0; j < n; ++j) r[j] = P * (m.c[j] + (m.qdiag.empty() ? 0.0 : m.qdiag[j] * x[j]));
  for (size_t i = 0; i < m.rows.size(); ++i) {
    const KktModel::Row &row = m.rows[i];
    const double p = P * pi[i];
    for (size_t k = 0; k < row.ind.size(); ++k) {
      r[size_t(row.ind[k])] -= p * row.val[k];
      at[i] += row.val[k] * x[size_t(row.ind[k])];
    }
    const double slack = row.rhs - at[i];
    if (row.sense == 'L') {
      EXPECT_LE(p, tol) << "row " << i;
    }
    if (row.sense == 'G') {
      EXPECT_GE(p, -tol) << "row " << i;
    }
    EXPECT_NEAR(p * slack, 0.0, tol) << "row " << i;
  }
  // Gradients of the quadratic constraints at x, as 'L' constraints.
  std::vector<std::vector<double>> g(K, std::vector<double>(n, 0.0));
  std::vector<double> qslack(K);
  for (size_t k = 0; k < K; ++k) {
    const Quad &q = m.quads[k];
    const double s = q.sense == 'L' ? 1.0 : -1.0;
    for (size_t e = 0; e < q.li.size(); ++e) g[k][size_t(q.li[e])] += s * q.lv[e];
    for (size_t e = 0; e < q.qr.size(); ++e) {
      g[k][size_t(q.qr[e])] += s * q.qv[e] * x[size_t(q.qc[e])];
      g[k][size_t(q.qc[e])] += s * q.qv[e] * x[size_t(q.qr[e])];
    }
    qslack[k] = s * (q.rhs - quad_value(q, x));
  }
  auto inside = [&](size_t j) {
    const double w = 1e-5 * (1 + std::fabs(x[j]));
    return x[j] > m.lb[j] + w && x[j] < m.ub[j] - w;
  };
  // Least squares for mu over the inner columns: (G G') mu = -G dj.
  std::vector<double> M(K * K, 0.0), b(K, 0.0), mu(K, 0.0);
  for (size_t j = 0; j < n; ++j) {
    if (!inside(j)) continue;
    for (size_t a = 0; a < K; ++a) {
      b[a] -= g[a][j] * r[j];
      for (size_t c = 0; c < K; ++c) M[a * K + c] += g[a][j] * g[c][j];
    }
  }
  // Gaussian elimination; a constraint with no inner column keeps mu 0.
  std::vector<size_t> piv;
  for (size_t a = 0; a < K; ++a) {
    size_t best = a;
    for (size_t e = a; e < K; ++e)
      if (std::fabs(M[e * K + a]) > std::fabs(M[best * K + a])) best = e;
    if (std::fabs(M[best * K + a]) < 1e-12) continue;
    for (size_t c = 0; c < K; ++c) std::swap(M[a * K + c], M[best * K + c]);
    std::swap(b[a], b[best]);
    for (size_t e = 0; e < K; ++e) {
      if (e == a) continue;
      const double f = M[e * K + a] / M[a * K + a];
      for (size_t c = 0; c < K; ++c) M[e * K + c] -= f * M[a * K + c];
      b[e] -= f * b[a];
    }
    piv.push_back(a);
  }
  for (size_t a : piv) mu[a] = b[a] / M[a * K + a];
  for (size_t k = 0; k < K; ++k) {
    EXPECT_GE(mu[k], -tol) << "multiplier of quadratic constraint " << k;
    EXPECT_NEAR(mu[k] * qslack[k], 0.0, tol) << "quadratic constraint " << k;
  }
  for (size_t j = 0; j < n; ++j) {
    double v = r[j];
    for (size_t k = 0; k < K; ++k) v += mu[k] * g[k][j];
    // The reported reduced cost is c + Qx - A'pi on the user's model
    // whatever form the quadratic parts took in the barrier: the
    // objective's share Qx in, the quadratic constraints' multipliers out.
    EXPECT_NEAR(P * dj[j], r[j], tol) << "reduced cost of column " << j << ", bound share " << v;
    if (inside(j)) {
      EXPECT_NEAR(v, 0.0, tol) << "column " << j;
    } else if (x[j] <= m.lb[j] + 1e-5 * (1 + std::fabs(x[j])) && !(m.ub[j] - m.lb[j] < 1e-9)) {
      EXPECT_GE(v, -tol) << "column " << j << " at its lower bound";
    } else if (!(m.ub[j] - m.lb[j] < 1e-9)) {
      EXPECT_LE(v, tol) << "column " << j << " at its upper bound";
    }
  }
}

// Duals of presolved QCPs against the optimality conditions of the user's
// model: presolve off, on and on with the aggregator, cone presolve (hidden
// 1136) on and off. Every dual handed on satisfies them, and the row duals
// agree with those of the solve without presolve where both are handed on
// (each optimum here has unique duals, but for the degenerate forcing
// rows). The models carry the reductions whose duals the map back
// rebuilds: a cone member found nowhere else, cone members fixed at a bound
// (by their bounds and by a forcing row), a forcing row over linear
// columns, a rotated cone, a quadratic objective, the singleton and
// doubleton rows of random convex models, and small portfolios.
TEST_F(QcpUncrush, DualsSatisfyTheOptimalityConditions) {
  constexpr double F = kFree;
  // ||(x, y, z)|| <= t: x0 x, x1 y, x2 z, x3 t.
  const Quad cone4{{}, {}, {0, 1, 2, 3}, {0, 1, 2, 3}, {1, 1, 1, -1}, 0.0, 'L'};
  std::vector<std::pair<std::string, KktModel>> cases = {
      {"ball and a row", {VNT_MIN, {-1, -2}, {-F, -F}, {F, F}, {{{0, 1}, {1, 1}, 'L', 1.2}},
                          {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'}}}},
      {"ball and a row, maximised", {VNT_MAX, {1, 2}, {-F, -F}, {F, F}, {{{0, 1}, {1, 1}, 'L', 1.2}},
                                     {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'}}}},
      // z is only in the cone: it leaves at 0.
      {"member only in the cone", {VNT_MIN, {-1, -1.2, 0, 1}, {-F, -F, -F, 0}, {F, F, F, F},
                                   {{{0, 1}, {1, 1}, 'L', 1.0}}, {cone4}}},
      // z in [1, 3] and only in the cone: it leaves at its lower bound.
      {"member only in the cone, bounded", {VNT_MIN, {-1, -1.2, 0, 1}, {-F, -F, 1, 0}, {F, F, 3, F},
                                            {{{0, 1}, {1, 1}, 'L', 1.0}}, {cone4}}},
      // x + y <= 0 over x, y >= 0 forces both cone members to 0.
      {"forcing row on cone members", {VNT_MIN, {0.2, 0.1, -2, 1}, {0, 0, -F, 0}, {F, F, F, F},
                                       {{{0, 1}, {1, 1}, 'L', 0.0}, {{2, 0}, {1, 1}, 'L', 1.5}}, {cone4}, false, false}},
      // u + v >= 4 over u, v <= 2 forces two linear columns to their upper
      // bounds; the row dual takes the larger of their costs.
      {"forcing row on linear columns", {VNT_MIN, {-1, -2, 1, 3}, {-F, -F, -F, -F}, {F, F, 2, 2},
                                         {{{2, 3}, {1, 1}, 'G', 4.0}, {{0, 1, 2}, {1, 1, 1}, 'L', 3.2}},
                                         {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'}}, false}},
      // x^2 <= y z over y, z >= 0 (a rotated cone).
      {"rotated cone", {VNT_MIN, {-3, 0.5, 2}, {-F, 0, 0}, {F, F, F}, {{{0, 1}, {1, 0.1}, 'L', 1.0}},
                        {{{}, {}, {0, 1}, {0, 2}, {1, -1}, 0.0, 'L'}}}},
      // 1/2 (x^2 + y^2) - 2x - 3y over x^2 + y^2 <= 1 and x + y <= 1.2.
      {"quadratic objective", {VNT_MIN, {-2, -3}, {-F, -F}, {F, F}, {{{0, 1}, {1, 1}, 'L', 1.2}},
                               {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 1.0, 'L'}}, true, true, {1, 1}}},
      // x^2 + y^2 - 2x - 4y over x + y <= 2, x, y >= 0 with a loose ball
      // x^2 + y^2 <= 100: the optimum (0.5, 1.5) is inside both bounds.
      {"quadratic objective, loose ball", {VNT_MIN, {-2, -4}, {0, 0}, {F, F}, {{{0, 1}, {1, 1}, 'L', 2.0}},
                                           {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 100.0, 'L'}}, true, true, {2, 2}}},
      // A cone member fixed by its bounds (x = 0.5) beside a row.
      {"fixed cone member", {VNT_MIN, {0, -0.5, 0.3, 1}, {0.5, -F, -F, 0}, {0.5, F, F, F},
                             {{{1, 2}, {1, -1}, 'L', 1.0}}, {cone4}}},
  };
  // Seeded random convex models as in RandomConvexProblemsPresolveOnAndOff:
  // ellipsoid, cone, a linear row, a singleton row and a doubleton equality.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int t = 0; t < 6; ++t) {
    KktModel m{VNT_MIN, {}, std::vector<double>(6, -5.0), std::vector<double>(6, 5.0), {}, {}};
    for (int j = 0; j < 6; ++j) m.c.push_back(3 * u(rng));
    m.lb[4] = 0;
    Quad e{{}, {}, {}, {}, {}, 4.0, 'L'};
    for (int j = 0; j < 4; ++j) {
      const double w = 1.0 + std::fabs(u(rng)), c = u(rng);
      e.qr.push_back(j), e.qc.push_back(j), e.qv.push_back(w);
      e.li.push_back(j), e.lv.push_back(-2 * w * c);
    }
    m.quads = {e, {{}, {}, {0, 1, 4}, {0, 1, 4}, {1, 1, -1}, 0.0, 'L'}};
    m.rows = {{{0, 1, 2, 3, 4}, {u(rng), u(rng), u(rng), u(rng), 1.0}, 'L', 3.0},
              {{2}, {1.0}, 'L', 0.5 + std::fabs(u(rng))},
              {{5, 3}, {1.0, -0.5}, 'E', 0.25}};
    cases.push_back({"random " + std::to_string(t), m});
  }
  // Small portfolios as bench/qcpgen makes them: maximise the expected
  // return over sum x = 1, 0 <= x <= 0.3, the factor exposures y = F'x
  // (two factors) and the risk bound y'y + x'Dx <= sigma^2; several assets
  // end at a bound.
  for (int t = 0; t < 3; ++t) {
    const int N = 8;
    KktModel m{VNT_MAX, {}, std::vector<double>(N, 0.0), std::vector<double>(N, 0.3), {}, {}};
    for (int j = 0; j < N; ++j) m.c.push_back(0.05 + 0.05 * std::fabs(u(rng)));
    m.c.insert(m.c.end(), {0, 0});
    m.lb.insert(m.lb.end(), {-F, -F});
    m.ub.insert(m.ub.end(), {F, F});
    KktModel::Row budget{{}, {}, 'E', 1.0};
    Quad risk{{}, {}, {N, N + 1}, {N, N + 1}, {1, 1}, 0.0055 + 0.0005 * t, 'L'};
    for (int j = 0; j < N; ++j) {
      budget.ind.push_back(j), budget.val.push_back(1.0);
      risk.qr.push_back(j), risk.qc.push_back(j), risk.qv.push_back(0.01 + 0.02 * std::fabs(u(rng)));
    }
    m.rows.push_back(budget);
    for (int f = 0; f < 2; ++f) {
      KktModel::Row y{{N + f}, {-1.0}, 'E', 0.0};
      for (int j = 0; j < N; ++j) y.ind.push_back(j), y.val.push_back(0.2 * u(rng));
      m.rows.push_back(y);
    }
    m.quads = {risk};
    cases.push_back({"portfolio " + std::to_string(t), m});
  }
  for (const auto &[name, m] : cases) {
    std::vector<double> pioff;
    for (int cone : {1, 0}) {
      // Presolve off, on, and on with the aggregator.
      for (int preind : {0, 1, 2}) {
        SCOPED_TRACE(name + (preind ? ", presolve on" : ", presolve off") + (preind == 2 ? ", AGGIND 1" : "") +
                     (cone ? "" : ", CONE_PRESOLVE off"));
        ASSERT_EQ(VNTsetintparam(env, PRM_CONE_PRESOLVE, cone), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind ? 1 : 0), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, preind == 2 ? 1 : -1), 0);
        make(m.c, m.lb, m.ub, m.sense);
        for (const KktModel::Row &r : m.rows) row(r.ind, r.val, r.sense, r.rhs);
        for (const Quad &q : m.quads) quad(q);
        if (!m.qdiag.empty()) {
          const int nq = int(m.qdiag.size());
          std::vector<int> beg(static_cast<size_t>(nq)), cnt(static_cast<size_t>(nq), 1), ind(static_cast<size_t>(nq));
          for (int j = 0; j < nq; ++j) beg[size_t(j)] = j, ind[size_t(j)] = j;
          ASSERT_EQ(VNTcopyquad(env, lp, beg.data(), cnt.data(), ind.data(), m.qdiag.data()), 0);
        }
        ASSERT_EQ(VNTbaropt(env, lp), 0);
        ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        const std::vector<double> x = getx();
        expect_feasible(x, 1e-5);
        const int n = int(m.c.size()), rows = int(m.rows.size());
        std::vector<double> pi(size_t(rows) + 1), dj(static_cast<size_t>(n));
        const bool haspi = rows == 0 || VNTgetpi(env, lp, pi.data(), 0, rows - 1) == 0;
        const bool hasdj = VNTgetdj(env, lp, dj.data(), 0, n - 1) == 0;
        EXPECT_EQ(haspi, hasdj);
        if (preind == 1) {
          EXPECT_EQ(haspi, cone == 1 && m.presolved_duals);
        }
        if (!haspi || !hasdj) continue;
        double scale = 1;
        for (double v : m.c) scale = std::max(scale, std::fabs(v));
        // (The cone barrier's duals are less exact than its point.)
        expect_kkt(m, x, pi, dj, 2e-3 * scale);
        pi.resize(size_t(rows));
        if (preind == 0) {
          pioff = pi;
        } else if (!pioff.empty() && m.unique_duals) {
          for (int i = 0; i < rows; ++i) EXPECT_NEAR(pi[size_t(i)], pioff[size_t(i)], 2e-3 * scale) << "row " << i;
        }
      }
    }
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_CONE_PRESOLVE, 1), 0);
}

}  // namespace
