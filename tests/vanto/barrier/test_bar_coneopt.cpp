// VNTbaropt on problems with quadratic constraints: second-order cone
// problems with closed-form optima, the exported point checked against the
// problem's own rows and constraints, the crossover refusal and the
// iteration limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/env.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double INF = 1e20;

class ConeOpt : public ::testing::Test {
 protected:
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results, errors;

  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    ASSERT_EQ(VNTaddfuncdest(env, r, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, e, &errors, collect), 0);
    lp = VNTcreateprob(env, &st, "cone");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  void cols(const std::vector<double> &obj, const std::vector<double> &lb, const std::vector<double> &ub) {
    ASSERT_EQ(VNTnewcols(env, lp, int(obj.size()), obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
  }
  void row(const std::vector<int> &ind, const std::vector<double> &val, double rhs, char sense) {
    const int beg = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr),
              0);
  }
  void qc(const std::vector<int> &li, const std::vector<double> &lv, const std::vector<int> &qi,
          const std::vector<int> &qj, const std::vector<double> &qv, double rhs, char sense) {
    ASSERT_EQ(VNTaddqconstr(env, lp, int(li.size()), int(qi.size()), rhs, sense, li.empty() ? nullptr : li.data(),
                            lv.empty() ? nullptr : lv.data(), qi.data(), qj.data(), qv.data(), nullptr),
              0);
  }
};

// The point against the problem: bounds, rows (with the exported slacks)
// and quadratic constraints (with VNTgetqconstrslack), all within 1e-6.
void check_point(VNTENVptr env, VNTLPptr lp, const std::vector<std::function<double(const double *)>> &qlhs,
                 const std::vector<double> &qrhs, const std::vector<char> &qsense) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t N = static_cast<size_t>(n), M = static_cast<size_t>(m);
  std::vector<double> x(N), slack(M + 1), lb(N), ub(N), rhs(M + 1);
  int stat = 0;
  double obj = 0;
  ASSERT_EQ(VNTsolution(env, lp, &stat, &obj, x.data(), nullptr, m ? slack.data() : nullptr, nullptr), 0);
  ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  for (int j = 0; j < n; ++j) {
    EXPECT_GE(x[size_t(j)], lb[size_t(j)] - 1e-6) << "column " << j;
    EXPECT_LE(x[size_t(j)], ub[size_t(j)] + 1e-6) << "column " << j;
  }
  if (m > 0) {
    std::vector<char> sense(M);
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    for (int i = 0; i < m; ++i) {
      if (sense[size_t(i)] == 'L') {
        EXPECT_GE(slack[size_t(i)], -1e-6);
      }
      if (sense[size_t(i)] == 'G') {
        EXPECT_LE(slack[size_t(i)], 1e-6);
      }
      if (sense[size_t(i)] == 'E') {
        EXPECT_NEAR(slack[size_t(i)], 0.0, 1e-6);
      }
    }
  }
  const int q = VNTgetnumqconstrs(env, lp);
  ASSERT_EQ(size_t(q), qlhs.size());
  std::vector<double> qs(static_cast<size_t>(q));
  ASSERT_EQ(VNTgetqconstrslack(env, lp, qs.data(), 0, q - 1), 0);
  for (int i = 0; i < q; ++i) {
    const double act = qlhs[size_t(i)](x.data());
    const double s = qrhs[size_t(i)] - act;
    EXPECT_NEAR(qs[size_t(i)], s, 1e-6 * (1 + std::fabs(act)));
    if (qsense[size_t(i)] == 'L') {
      EXPECT_GE(s, -1e-6 * (1 + std::fabs(act)));
    }
    if (qsense[size_t(i)] == 'G') {
      EXPECT_LE(s, 1e-6 * (1 + std::fabs(act)));
    }
  }
}

double sq(double v) { return v * v; }

TEST_F(ConeOpt, LinearObjectiveOverABall) {
  // min x0 + 2 x1 + 2 x2  s.t. ||x|| <= 2: -2 ||c|| = -6.
  cols({1, 2, 2}, {-INF, -INF, -INF}, {INF, INF, INF});
  qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 4, 'L');
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, -6.0, 6e-6);
  check_point(env, lp, {[](const double *x) { return sq(x[0]) + sq(x[1]) + sq(x[2]); }}, {4}, {'L'});
}

TEST_F(ConeOpt, DistanceToAHalfPlane) {
  // min t  s.t. ||x - (3, 4)|| <= t, x0 + x1 <= 1, written with u = x - a:
  // the distance (3 + 4 - 1) / sqrt 2.
  cols({0, 0, 0, 0, 1}, {-INF, -INF, -INF, -INF, 0}, {INF, INF, INF, INF, INF});
  row({0, 1}, {1, 1}, 1, 'L');
  row({2, 0}, {1, -1}, -3, 'E');
  row({3, 1}, {1, -1}, -4, 'E');
  qc({}, {}, {2, 3, 4}, {2, 3, 4}, {1, 1, -1}, 0, 'L');
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, 6.0 / std::sqrt(2.0), 5e-6);
  check_point(env, lp, {[](const double *x) { return sq(x[2]) + sq(x[3]) - sq(x[4]); }}, {0}, {'L'});
}

TEST_F(ConeOpt, RotatedCone) {
  // min x + 4 y  s.t. w^2 <= x y, w >= 1, x, y >= 0: 2 sqrt 4 = 4 at (2, 0.5).
  cols({1, 4, 0}, {0, 0, 1}, {INF, INF, INF});
  qc({}, {}, {2, 0}, {2, 1}, {1, -1}, 0, 'L');
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, 4.0, 4e-6);
  check_point(env, lp, {[](const double *x) { return sq(x[2]) - x[0] * x[1]; }}, {0}, {'L'});
}

TEST_F(ConeOpt, ConcaveMaximisation) {
  // max 2x + 2y - x^2 - y^2  s.t. x^2 + y^2 <= 1: at x = y = 1/sqrt 2 the
  // value 2 sqrt 2 - 1.
  cols({2, 2}, {-INF, -INF}, {INF, INF});
  ASSERT_EQ(VNTchgobjsen(env, lp, -1), 0);
  const double q[] = {-2, -2};
  ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
  qc({}, {}, {0, 1}, {0, 1}, {1, 1}, 1, 'L');
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, 2.0 * std::sqrt(2.0) - 1.0, 2e-6);
  check_point(env, lp, {[](const double *x) { return sq(x[0]) + sq(x[1]); }}, {1}, {'L'});
}

TEST_F(ConeOpt, CrossoverRefusedWithoutCrossoverRuns) {
  cols({1, 2, 2}, {-INF, -INF, -INF}, {INF, INF, INF});
  qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 4, 'L');
  EXPECT_EQ(VNThybbaropt(env, lp, 'p'), VNTERR_NOT_FOR_QCP);
  ASSERT_EQ(VNThybbaropt(env, lp, 'n'), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
}

TEST_F(ConeOpt, IterationLimit) {
  cols({1, 2, 2}, {-INF, -INF, -INF}, {INF, INF, INF});
  qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 4, 'L');
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 3), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(VNTgetbaritcnt(env, lp), 3);
  EXPECT_NE(results.find(" Barrier iteration limit exceeded.\n"), std::string::npos);
}

// After a limit stop the point is kept: the next call continues from it and
// its count goes on from 2; ADVIND 0 drops it and starts afresh.
TEST_F(ConeOpt, SecondCallContinuesAfterTheLimit) {
  cols({1, 2, 2}, {-INF, -INF, -INF}, {INF, INF, INF});
  qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 4, 'L');
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const int fresh = VNTgetbaritcnt(env, lp);
  ASSERT_GT(fresh, 3);
  double obj = 0;
  for (int advind : {1, 0}) {
    SCOPED_TRACE(advind);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 2), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_BARITLIM, 2100000000), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, advind), 0);
    results.clear();
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    // The first iteration line of this call: 2 when continued, 0 afresh.
    const size_t at = results.find("\n   ");
    ASSERT_NE(at, std::string::npos) << results;
    EXPECT_EQ(std::atoi(results.c_str() + at + 1), advind ? 2 : 0) << results;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, -6.0, 1e-6);
    if (advind) {
      EXPECT_GT(VNTgetbaritcnt(env, lp), 2);
      EXPECT_LE(VNTgetbaritcnt(env, lp), fresh + 1);
    } else {
      EXPECT_EQ(VNTgetbaritcnt(env, lp), fresh);
    }
  }
}

}  // namespace

namespace {

// Stops at the first barrier call (the presolve's own calls go on).
int stop_at_once(VNTCENVptr, void *, int wherefrom, void *handle) {
  *static_cast<int *>(handle) = wherefrom;
  return wherefrom == VNT_CALLBACK_BARRIER ? 1 : 0;
}

TEST_F(ConeOpt, CallbackStopsTheIterations) {
  cols({1, 2, 2}, {-INF, -INF, -INF}, {INF, INF, INF});
  qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 4, 'L');
  int wherefrom = 0;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_at_once, &wherefrom), 0);
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(wherefrom, VNT_CALLBACK_BARRIER);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
}

// Stops at the first barrier callback (6 or 8) and records its wherefrom;
// the presolve's own callbacks pass.
int record_and_stop(VNTCENVptr, void *, int wherefrom, void *handle) {
  if (wherefrom != VNT_CALLBACK_BARRIER && wherefrom != VNT_CALLBACK_QPBARRIER) return 0;
  *static_cast<int *>(handle) = wherefrom;
  return 1;
}

// A QCP whose quadratic objective is diagonal reports the QP barrier to the
// callback (wherefrom 8); one with an off-diagonal entry in Q reports the
// barrier (6). Both reach the iterations through the presolve's epigraph.
TEST_F(ConeOpt, CallbackNamesTheQpBarrierForADiagonalObjective) {
  for (bool diagonal : {true, false}) {
    SCOPED_TRACE(diagonal ? "diagonal Q" : "general Q");
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "cone");
    ASSERT_EQ(st, 0);
    cols({-0.2, -0.4}, {-INF, -INF}, {INF, INF});
    if (diagonal) {
      const double q[2] = {2.0, 2.0};
      ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
    } else {
      const int beg[2] = {0, 2}, cnt[2] = {2, 2}, ind[4] = {0, 1, 0, 1};
      const double val[4] = {2.0, 1.0, 1.0, 2.0};
      ASSERT_EQ(VNTcopyquad(env, lp, beg, cnt, ind, val), 0);
    }
    qc({}, {}, {0, 1}, {0, 1}, {1, 1}, 1, 'L');
    int wherefrom = 0;
    ASSERT_EQ(VNTsetlpcallbackfunc(env, record_and_stop, &wherefrom), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(wherefrom, diagonal ? VNT_CALLBACK_QPBARRIER : VNT_CALLBACK_BARRIER);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
    ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
  }
}

TEST_F(ConeOpt, TighterComplementarityToleranceTightensTheAnswer) {
  cols({1, 2, 2}, {-INF, -INF, -INF}, {INF, INF, INF});
  qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 4, 'L');
  double err[2];
  const double eps[2] = {1e-3, 1e-10};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BARQCPEPCOMP, eps[k]), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    err[k] = std::fabs(obj + 6.0);
  }
  EXPECT_LT(err[1], err[0]);
  EXPECT_LT(err[1], 1e-8);
}

TEST_F(ConeOpt, ObjectiveConstantDoesNotLoosenTheGap) {
  // min 1e4 (x0 + 2 x1 + 2 x2) + K w, w fixed at 1, s.t. ||x|| <= 2: the
  // optimum is K - 6e4. With K = 6e4 the constant cancels the rest to 0;
  // the gap must then be judged against that optimum, not against 6e4
  // (which would allow an error of eps x 6e4 = 6). With K = 0 the relative
  // answer stands as before. The presolve folds w into the offset, and
  // without presolve w stays a fixed column: both are the constant.
  std::string warnings;
  VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
  ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
  ASSERT_EQ(VNTaddfuncdest(env, w, &warnings, collect), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BARQCPEPCOMP, 1e-4), 0);
  struct row_t {
    double constant;
    int preind;
    double tol;
    bool warned;
  };
  const row_t rows[] = {{6e4, 1, 1e-3, true}, {6e4, 0, 1e-3, true}, {0.0, 1, 6.0, false}};
  for (const row_t &c : rows) {
    SCOPED_TRACE("constant " + std::to_string(c.constant) + " presolve " + std::to_string(c.preind));
    warnings.clear();
    int st = 0;
    VNTLPptr q = VNTcreateprob(env, &st, "shift");
    ASSERT_EQ(st, 0);
    const double obj[4] = {1e4, 2e4, 2e4, c.constant}, lb[4] = {-INF, -INF, -INF, 1}, ub[4] = {INF, INF, INF, 1};
    ASSERT_EQ(VNTnewcols(env, q, 4, obj, lb, ub, nullptr, nullptr), 0);
    const int qi[3] = {0, 1, 2};
    const double qv[3] = {1, 1, 1};
    ASSERT_EQ(VNTaddqconstr(env, q, 0, 3, 4.0, 'L', nullptr, nullptr, qi, qi, qv, nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTbaropt(env, q), 0);
    EXPECT_EQ(VNTgetstat(env, q), VNT_STAT_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, q, &z), 0);
    EXPECT_NEAR(z, c.constant - 6e4, c.tol);
    EXPECT_EQ(warnings.find("Barrier optimality criterion affected by large objective shift.") != std::string::npos,
              c.warned);
    VNTfreeprob(env, &q);
  }
}

}  // namespace

namespace {

TEST_F(ConeOpt, EpigraphColumnOnlyInTheConstraint) {
  // min x + t  s.t. x^2 - t <= 0: t appears in no linear row; -0.25 at x = -0.5.
  cols({1, 1}, {-INF, 0}, {INF, INF});
  qc({1}, {-1}, {0}, {0}, {1}, 0, 'L');
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, -0.25, 1e-6) << results;
}

}  // namespace

namespace {

// A quadratic objective over a disk whose unconstrained minimum lies inside:
// min x0^2 + x1^2 - 0.2 x0 - 0.4 x1 s.t. x0^2 + x1^2 <= 1 has its optimum
// -0.05 at (0.1, 0.2); the linear part alone would end on the boundary at
// -0.447. The objective becomes an epigraph cone, with presolve on and
// off, never dropped.
TEST_F(ConeOpt, QuadraticObjectiveIsSolvedNeverDropped) {
  cols({-0.2, -0.4}, {-INF, -INF}, {INF, INF});
  const double q[2] = {2.0, 2.0};
  ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
  qc({}, {}, {0, 1}, {0, 1}, {1, 1}, 1, 'L');
  for (int preind : {1, 0}) {
    SCOPED_TRACE(preind ? "presolve on" : "presolve off");
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0, x[2] = {0, 0};
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
    EXPECT_NEAR(obj, -0.05, 1e-6);
    EXPECT_NEAR(x[0], 0.1, 1e-5);
    EXPECT_NEAR(x[1], 0.2, 1e-5);
  }
}

}  // namespace

namespace {

// Polishing (hidden 3032 below 1): after the first iteration that meets
// BARQCPEPCOMP the run goes on while the largest relative measure halves,
// so it ends later and closer to the optimum than the run without it, and
// still with status 1.
TEST_F(ConeOpt, PolishingGoesOnWhileTheMeasuresHalve) {
  cols({1, 2, 2}, {-INF, -INF, -INF}, {INF, INF, INF});
  qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 4, 'L');
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_BARQCPEPCOMP, 1e-3), 0);
  double err[2];
  int its[2];
  const double factor[2] = {0.0, 1e-6};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(VNTsetdblparam(env, PRM_CONE_TOL_FACTOR, factor[k]), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    err[k] = std::fabs(obj + 6.0);
    its[k] = VNTgetbaritcnt(env, lp);
  }
  EXPECT_GT(its[1], its[0]);
  EXPECT_LT(err[1], err[0]);
}

}  // namespace

namespace {

// Infeasible and unbounded cone problems end with the homogeneous model's
// certificate: kappa grows while tau vanishes, and the sign of the
// objectives tells an infeasible problem (3) from an unbounded one (2).
// Never optimal, never non-optimal; the same with presolve on and off (the
// models are written in cone form so that both roads reach the barrier).
TEST_F(ConeOpt, InfeasibleAndUnboundedAreProved) {
  struct Case {
    const char *name;
    std::function<void()> build;
    int expect;
  };
  const std::vector<Case> cases = {
      {"ball misses a half-space",
       [this] {
         // x0^2 + x1^2 <= 1, x0 + x1 >= 3.
         cols({1, 1}, {-INF, -INF}, {INF, INF});
         row({0, 1}, {1, 1}, 3, 'G');
         qc({}, {}, {0, 1}, {0, 1}, {1, 1}, 1, 'L');
       },
       3},
      {"ball misses a half-space, data of size 1e6",
       [this] {
         // x0^2 + x1^2 <= 1e12, x0 + x1 >= 3e6.
         cols({1, 1}, {-INF, -INF}, {INF, INF});
         row({0, 1}, {1, 1}, 3e6, 'G');
         qc({}, {}, {0, 1}, {0, 1}, {1, 1}, 1e12, 'L');
       },
       3},
      {"two disjoint balls",
       [this] {
         // ||p|| <= 1 and ||p - (3, 0)|| <= 1 with u = p, v = p - (3, 0).
         cols({1, 0, 0, 0, 0, 0}, {-INF, -INF, -INF, -INF, -INF, -INF}, {INF, INF, INF, INF, INF, INF});
         row({2, 0}, {1, -1}, 0, 'E');
         row({3, 1}, {1, -1}, 0, 'E');
         row({4, 0}, {1, -1}, -3, 'E');
         row({5, 1}, {1, -1}, 0, 'E');
         qc({}, {}, {2, 3}, {2, 3}, {1, 1}, 1, 'L');
         qc({}, {}, {4, 5}, {4, 5}, {1, 1}, 1, 'L');
       },
       3},
      {"rotated cone with a contradicting bound",
       [this] {
         // w^2 <= x y with x, y <= 1 and w >= 2, as w^2 + g^2 <= h^2 with
         // h = (x + y) / 2, g = (x - y) / 2.
         cols({1, 1, 0, 0, 0}, {0, 0, 2, 0, -INF}, {1, 1, INF, INF, INF});
         row({3, 0, 1}, {1, -0.5, -0.5}, 0, 'E');
         row({4, 0, 1}, {1, -0.5, 0.5}, 0, 'E');
         qc({}, {}, {2, 4, 3}, {2, 4, 3}, {1, 1, -1}, 0, 'L');
       },
       3},
      {"one fixed cone column",
       [this] {
         // x0^2 + x1^2 + x2^2 <= 3 with x0 = 1 and x1 >= 2.
         cols({0, 0, 1}, {1, 2, -3}, {1, 4, 3});
         qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 3, 'L');
       },
       3},
      {"unbounded: the cone's axis",
       [this] {
         // min -t - x0 s.t. ||(x0, x1)|| <= t: c'x falls along (1, 0, 2).
         cols({-1, 0, -1}, {-INF, -INF, 0}, {INF, INF, INF});
         row({0, 1}, {1, 1}, 5, 'L');
         qc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 'L');
       },
       2},
  };
  for (const Case &c : cases) {
    for (int preind : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + (preind ? ", presolve on" : ", presolve off"));
      if (lp) VNTfreeprob(env, &lp);
      int st = 0;
      lp = VNTcreateprob(env, &st, "cone");
      ASSERT_EQ(st, 0);
      c.build();
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      results.clear();
      ASSERT_EQ(VNTbaropt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), c.expect) << results;
      // The side without a solution is not called feasible.
      int method = 0, type = 0, pfeas = -1, dfeas = -1;
      ASSERT_EQ(VNTsolninfo(env, lp, &method, &type, &pfeas, &dfeas), 0);
      EXPECT_EQ(c.expect == 3 ? pfeas : dfeas, 0);
    }
  }
}

}  // namespace

namespace {

// An epigraph far from 1: min t s.t. x0^2 + x1^2 <= t, x0 + x1 >= 4e5 has
// its optimum 8e10 at x0 = x1 = 2e5. Its rotated cone is split into a head
// h = (t + 1)/2 and a member m = (t - 1)/2 tied by h - m = 1, both near 4e10
// at the optimum; the iterations on that form stall with the row violated,
// and the run on the pair rotated into balance reaches the optimum. The
// split is made by the presolve, or written by the user in cone form.
TEST_F(ConeOpt, EpigraphFarFromOneIsSolved) {
  for (int preind : {1, 0}) {
    SCOPED_TRACE(preind ? "presolve on" : "cone form, presolve off");
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "cone");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    if (preind) {
      cols({0, 0, 1}, {-INF, -INF, 0}, {INF, INF, INF});
      row({0, 1}, {1, 1}, 4e5, 'G');
      qc({2}, {-1}, {0, 1}, {0, 1}, {1, 1}, 0, 'L');
    } else {
      // Columns x0, x1, t, h, m.
      cols({0, 0, 1, 0, 0}, {-INF, -INF, 0, 0, -INF}, {INF, INF, INF, INF, INF});
      row({0, 1}, {1, 1}, 4e5, 'G');
      row({3, 2}, {1, -0.5}, 0.5, 'E');
      row({3, 4}, {1, -1}, 1, 'E');
      qc({}, {}, {0, 1, 4, 3}, {0, 1, 4, 3}, {1, 1, 1, -1}, 0, 'L');
    }
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0, x[2] = {0, 0};
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 8e10, 8e10 * 1e-6);
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
    EXPECT_NEAR(x[0] + x[1], 4e5, 4e5 * 1e-6);
    EXPECT_LE(x[0] * x[0] + x[1] * x[1], obj * (1 + 1e-6));
  }
}

}  // namespace

namespace {

// min ||D x - d||^2 written the way a QP becomes a QCP: t + c'x + K w with
// w fixed at 1, x free, and x'(D'D)x - t <= 0, where c = -2 D'd and
// K = d'd; the optimum is 0 at x = x* (d = D x*), reached only as the
// large terms t, c'x and K cancel. D and x* are small integers from a
// fixed generator. The free columns are split, and their common part
// drifted with tau falling until the gap stalled some 1e-5 from 0 (1e-9
// against K): the run must end within 1e-6 of 0. With D ten times larger
// the iterations stall before that measure falls far, and the answer must
// then be a point that met eps against the objective without its
// constant, never an early iterate that only looked better against an
// objective size near 1 (status 1 at 1.2e5 from the optimum).
TEST_F(ConeOpt, LargeTermsCancellingToAnOptimumNearZero) {
  struct case_t {
    int n;
    unsigned seed;
    double scale, tol;  // tol: absolute, or times K when scale > 1
  };
  const case_t cases[] = {{3, 7, 1, 1e-6}, {4, 8, 1, 1e-6}, {5, 3, 1, 1e-6}, {5, 8, 1, 1e-6}, {5, 5, 10, 1e-6}};
  // The factor's dense blocks by the library's own kernels (see the
  // Maros-Meszaros data test): the outcome must not hang on the processor.
  ASSERT_EQ(VNTsetintparam(env, PRM_CHOL_KERNELS, 1), 0);
  for (const case_t &c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " seed " + std::to_string(c.seed) + " scale " + std::to_string(c.scale));
    const size_t n = size_t(c.n);
    unsigned s = c.seed;
    auto draw = [&s]() {
      s = s * 1103515245u + 12345u;
      return double(int((s >> 16) % 19) - 9);
    };
    std::vector<double> D(n * n), xs(n), d(n, 0.0);
    for (double &v : D) v = draw() * c.scale;
    for (double &v : xs) v = draw();
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) d[i] += D[i * n + j] * xs[j];
    double K = 0.0;
    for (double v : d) K += v * v;
    std::vector<double> obj(n + 2, 0.0), lb(n + 2, -INF), ub(n + 2, INF);
    for (size_t j = 0; j < n; ++j)
      for (size_t i = 0; i < n; ++i) obj[j] -= 2.0 * D[i * n + j] * d[i];
    obj[n] = 1.0;
    lb[n] = 0.0;
    obj[n + 1] = K;
    lb[n + 1] = ub[n + 1] = 1.0;
    std::vector<int> qi, qj;
    std::vector<double> qv;
    for (size_t a = 0; a < n; ++a)
      for (size_t b = 0; b < n; ++b) {
        double v = 0.0;
        for (size_t i = 0; i < n; ++i) v += D[i * n + a] * D[i * n + b];
        if (v != 0.0) {
          qi.push_back(int(a));
          qj.push_back(int(b));
          qv.push_back(v);
        }
      }
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "cancel");
    ASSERT_EQ(st, 0);
    cols(obj, lb, ub);
    qc({c.n}, {-1.0}, qi, qj, qv, 0.0, 'L');
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
    double z = 0.0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, 0.0, c.scale > 1 ? c.tol * K : c.tol) << "K " << K;
  }
}

// The figure after `key` in the log (NaN when absent).
double log_figure(const std::string &log, const std::string &key) {
  const size_t at = log.find(key);
  return at == std::string::npos ? NAN : std::strtod(log.c_str() + at + key.size(), nullptr);
}

// 120 small cones: min sum c_i'y_i + mu t_i with y_i = x_i, ||x_i|| <=
// t_i <= r_i, and K rows over three y entries each whose right-hand side
// 10 no point of the cones reaches; optimum sum r_i (mu - ||c_i||). With
// 100 rows or more the cone detection runs and finds no cone dense, so the
// cones' blocks go into the sparse factor and the ordering sees them: the
// log shows the cone matrix ("... lower triangle of Q") where the earlier
// road (every cone head dense) orders A*A'. The answers of the roads meet
// the optimum, and the cone ordering leaves no
// more nonzeros in the factor than the plain A*A' ordering of the same
// matrix.
TEST_F(ConeOpt, ConeOrderingMergesTheSmallCones) {
  constexpr int K = 120;
  constexpr double MU = 0.5;
  std::vector<double> c(2 * K), r(K);
  double z = 0.0;
  for (int i = 0; i < K; ++i) {
    c[size_t(2 * i)] = 1.0 + 0.01 * i;
    c[size_t(2 * i + 1)] = -0.5 + 0.02 * (i % 7);
    r[size_t(i)] = 1.0 + 0.1 * (i % 5);
    z += r[size_t(i)] * (MU - std::hypot(c[size_t(2 * i)], c[size_t(2 * i + 1)]));
  }
  struct run_t {
    double obj = NAN, lower = NAN, factor = NAN;
    std::string log;
    std::vector<double> x;
  };
  auto solve = [&](int road) {
    run_t out;
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "cones");
    EXPECT_EQ(st, 0);
    // Columns: x_i (2 K), y_i (2 K), t_i (K).
    std::vector<double> obj(5 * K, 0.0), lb(5 * K, -INF), ub(5 * K, INF);
    for (int i = 0; i < 2 * K; ++i) obj[size_t(2 * K + i)] = c[size_t(i)];
    for (int i = 0; i < K; ++i) {
      obj[size_t(4 * K + i)] = MU;
      lb[size_t(4 * K + i)] = 0.0;
      ub[size_t(4 * K + i)] = r[size_t(i)];
    }
    cols(obj, lb, ub);
    for (int i = 0; i < 2 * K; ++i) row({2 * K + i, i}, {1.0, -1.0}, 0.0, 'E');
    for (int k = 0; k < K; ++k)
      row({2 * K + k, 2 * K + (k + 37) % (2 * K), 2 * K + (k + 91) % (2 * K)}, {1.0, 1.0, 1.0}, 10.0, 'L');
    for (int i = 0; i < K; ++i) qc({}, {}, {2 * i, 2 * i + 1, 4 * K + i}, {2 * i, 2 * i + 1, 4 * K + i}, {1, 1, -1}, 0, 'L');
    env->barconeroad = road;
    results.clear();
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
    EXPECT_EQ(VNTbaropt(env, lp), 0);
    env->barconeroad = 0;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL) << results;
    EXPECT_EQ(VNTgetobjval(env, lp, &out.obj), 0);
    out.log = results;
    out.lower = log_figure(results, road == 0 ? "lower triangle of Q = " : "lower triangle of A*A' = ");
    out.factor = log_figure(results, "Total non-zeros in factor = ");
    out.x.resize(size_t(5 * K));
    EXPECT_EQ(VNTgetx(env, lp, out.x.data(), 0, 5 * K - 1), 0);
    return out;
  };
  const run_t cone = solve(0), plain = solve(1), heads = solve(2);
  EXPECT_EQ(cone.log.find("lower triangle of A*A'"), std::string::npos) << cone.log;
  EXPECT_EQ(cone.log.find("dense columns"), std::string::npos) << "no cone is dense: " << cone.log;
  ASSERT_FALSE(std::isnan(cone.lower)) << cone.log;
  ASSERT_FALSE(std::isnan(heads.lower)) << heads.log;
  // Each merged block holds the pairs of its rows that the sparse part
  // alone (every head dense) does not.
  EXPECT_GT(cone.lower, heads.lower);
  EXPECT_LE(cone.factor, plain.factor);
  for (const run_t *o : {&cone, &plain, &heads}) EXPECT_NEAR(o->obj, z, 1e-6 * (1 + std::fabs(z)));
  // x_i = -r_i c_i / ||c_i|| (to the tangential accuracy of an interior
  // point on a curved boundary).
  for (const run_t *o : {&cone, &heads})
    for (int i = 0; i < K; ++i) {
      const double cn = std::hypot(c[size_t(2 * i)], c[size_t(2 * i + 1)]);
      for (int k = 0; k < 2; ++k)
        EXPECT_NEAR(o->x[size_t(2 * i + k)], -r[size_t(i)] * c[size_t(2 * i + k)] / cn, 1e-3) << "cone " << i;
    }
}

}  // namespace
