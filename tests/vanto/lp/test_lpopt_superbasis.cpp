// Superbases from start values: the primal superbasis keeps an interior
// start as its first basic solution, the dual superbasis reproduces given
// duals, the superbasic clean-up leaves a basic solution, the advanced
// basis takes superbasic statuses from start values, and a failed build
// keeps the user's start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/err.h"
#include "dualopt_testutil.h"
#include "base/env.h"
#include "lp/lpopt_cross.h"
#include "lp/lpopt_superbasis.h"
#include "base/mem.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "simplex/spx_advbasis.h"
#include "simplex/spx_push.h"
#include "simplex/spx_sbset.h"

namespace {

// min -x0 - x1 - x2 over three rows ('L', 'G', 'E'), bounded columns and
// one free column: x = (1, 1, 1) lies strictly inside every bound and row.
dense_lp interior_lp() {
  dense_lp p;
  p.name = "interior";
  p.obj = {-1, -1, -1, 0};
  p.lb = {0, 0, -INF, -INF};
  p.ub = {4, INF, 5, INF};
  p.a = {{1, 1, 1, 0}, {1, -1, 0, 1}, {0, 1, 1, 1}};
  p.rhs = {6, -2, 3};
  p.sense = "LGE";
  p.objval = 0;  // not used
  return p;
}

class Superbasis : public LpOptTest {
 protected:
  // The records a simplex run sets up before its start basis.
  void prepare(int method) {
    lpdata *d = lp->lpdata;
    const int m = d->nrows;
    ASSERT_EQ(prob_work_create(lp, d->ncolsslack + m, 0.01), 0);
    ASSERT_EQ(prob_soln_create(lp, method, env_clock(env)), 0);
    status.assign(size_t(d->ncolsslack + m), -1);
    head.assign(size_t(m), -1);
    artrow.assign(size_t(m), -1);
    nart = -1;
  }
  // p loaded afresh (unscaled) with a start (null arrays: not given) and
  // the records of a run of the method.
  void load_start(const dense_lp &p, const double *x, const double *dj, const double *pi, int method) {
    reload(p, -1);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x, nullptr, dj, pi), 0);
    prepare(method);
  }
  std::vector<double> start_values() const {
    std::vector<double> v(size_t(lp->lpdata->ncolsslack));
    lpopt_start_values(lp, v.data());
    return v;
  }
  int basic_count() const {
    int c = 0;
    for (size_t k = 0; k < status.size(); ++k) c += status[k] == VSTAT_BASIC;
    return c;
  }
  std::vector<int> status, head;
  std::vector<int32_t> artrow;
  int32_t nart = -1;
};

// A start strictly inside its bounds: the variables off the basis stay at
// their start values as superbasics, so the basic values reproduce it.
TEST_F(Superbasis, PrimalSuperbasisReproducesAnInteriorStart) {
  const dense_lp p = interior_lp();
  const std::vector<double> x = {1, 1, 1, 1};
  load_start(p, x.data(), nullptr, nullptr, 1);
  ASSERT_EQ(lpopt_build_primal_superbasis(env, lp, status.data(), head.data(), artrow.data(), &nart), 0);
  EXPECT_EQ(basic_count(), lp->lpdata->nrows);
  const std::vector<double> v = start_values();
  const lpsoln *s = lp->soln;
  EXPECT_GT(s->sbcols->count, 0);
  for (int t = 0; t < s->sbcols->count; ++t) {
    const int k = s->sbcols->elem[t];
    EXPECT_EQ(status[size_t(k)], VSTAT_FREE);
    EXPECT_DOUBLE_EQ(s->sbcols->val[t], v[size_t(k)]);
  }
  for (int r = 0; r < lp->lpdata->nrows; ++r) {
    const int k = head[size_t(r)];
    const double want = k < lp->lpdata->ncolsslack ? v[size_t(k)] : 0.0;  // an artificial stays at 0
    EXPECT_NEAR(s->xbasic[r], want, 1e-9) << "position " << r;
  }
}

// The clean-up leaves a basic solution: no superbasic stays, every
// nonbasic variable sits at a bound and the basic values stay feasible.
TEST_F(Superbasis, CleanUpLeavesABasicFeasibleSolution) {
  const dense_lp p = interior_lp();
  const std::vector<double> x = {1, 1, 1, 1};
  load_start(p, x.data(), nullptr, nullptr, 1);
  // The clean-up runs inside the start of a primal run.
  ASSERT_EQ(cross_crossover(env, lp, 1, lp->soln->varstat, lp->soln->basishead, artrow.data(), &nart), 0);
  const lpsoln *s = lp->soln;
  EXPECT_EQ(s->sbcols->count, 0);
  const lpdata *d = lp->lpdata;
  int basic = 0;
  for (int k = 0; k < d->ncolsslack + nart; ++k) {
    const int st = s->varstat[k];
    basic += st == VSTAT_BASIC;
    if (k < d->ncolsext && st != VSTAT_BASIC) {
      const bool free = d->lb[k] <= -INF && d->ub[k] >= INF;
      EXPECT_TRUE(st == VSTAT_LOWER || st == VSTAT_UPPER || (free && st == VSTAT_FREE)) << k << " " << st;
    }
  }
  EXPECT_EQ(basic, d->nrows);
  // Solved by the primal simplex from there: the optimum, few iterations.
  VNTfreeprob(env, &lp);
  reload(p, -1);
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x.data(), nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  expect_kkt(p, read_solution(env, lp, p));
}

// Table LPs: the primal simplex from the optimum moved into the interior
// (x only) ends at the optimum within a few iterations.
TEST_F(Superbasis, PrimalStartNearTheOptimumEndsThere) {
  for (const dense_lp &p : lp_table()) {
    if (p.status != VNT_STAT_OPTIMAL || p.obj.empty() || p.rhs.empty()) continue;
    SCOPED_TRACE(p.name);
    reload(p, 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    const user_soln u = read_solution(env, lp, p);
    std::vector<double> x = u.x;
    for (size_t j = 0; j < x.size(); ++j)
      if (p.lb[j] > -INF && p.ub[j] < INF) x[j] += 1e-4 * (0.5 * (p.lb[j] + p.ub[j]) - x[j]);
    reload(p, 0);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x.data(), nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const user_soln v = read_solution(env, lp, p);
    EXPECT_NEAR(v.obj, p.objval, 1e-6 * (1 + std::fabs(p.objval)));
    expect_kkt(p, v);
    EXPECT_LE(VNTgetitcnt(env, lp), int(p.rhs.size()));
  }
}

// The duals of an optimal basis given as the start: the dual superbasis
// takes the variables of zero reduced cost as its basis and its duals are
// the given ones.
TEST_F(Superbasis, DualSuperbasisReproducesGivenDuals) {
  int compared = 0;
  for (const dense_lp &p : lp_table()) {
    if (p.status != VNT_STAT_OPTIMAL || p.obj.empty() || p.rhs.empty()) continue;
    SCOPED_TRACE(p.name);
    reload(p, -1);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    const user_soln u = read_solution(env, lp, p);
    load_start(p, nullptr, u.dj.data(), u.pi.data(), 2);
    ASSERT_EQ(lpopt_build_dual_superbasis(env, lp, status.data(), head.data(), artrow.data(), &nart), 0);
    EXPECT_EQ(basic_count(), lp->lpdata->nrows);
    // An artificial column (rank-deficient equality rows, as in the
    // assignment LP) fixes its row's dual at 0: such duals are one of many.
    if (nart > 0) continue;
    ++compared;
    for (int i = 0; i < lp->lpdata->nrows; ++i) EXPECT_NEAR(lp->soln->pi[i], lp->basis->pistart[i], 1e-9) << i;
  }
  EXPECT_GE(compared, 8);
}

// Duals that no basis gives exactly: the basic variables with a clearly
// nonzero start reduced cost hold it as dual superbasics, and the duals of
// the basis with those values are the given ones.
TEST_F(Superbasis, DualSuperbasicsHoldNonzeroReducedCosts) {
  const dense_lp p = interior_lp();
  reload(p, -1);
  // Duals of the three rows, reduced costs from them (c - A'y).
  const std::vector<double> pi = {-0.5, 0.25, -0.25};
  std::vector<double> dj(p.obj);
  for (size_t j = 0; j < dj.size(); ++j)
    for (size_t i = 0; i < pi.size(); ++i) dj[j] -= p.a[i][j] * pi[i];
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, nullptr, nullptr, dj.data(), pi.data()), 0);
  prepare(2);
  ASSERT_EQ(lpopt_build_dual_superbasis(env, lp, status.data(), head.data(), artrow.data(), &nart), 0);
  const lpsoln *s = lp->soln;
  for (int t = 0; t < s->sbrows->count; ++t) EXPECT_GT(std::fabs(s->sbrows->val[t]), 1e-8);
  for (int i = 0; i < lp->lpdata->nrows; ++i) EXPECT_NEAR(s->pi[i], lp->basis->pistart[i], 1e-9) << i;
}

// The advanced basis with primal start values: a column whose wish names
// an infinite bound, and a basic wish dropped as surplus, become
// superbasic at their start values.
TEST_F(Superbasis, AdvancedBasisTakesSuperbasicStatusesFromStartValues) {
  const dense_lp p = interior_lp();
  reload(p, -1);
  // Column 1 asks for its (infinite) upper bound; all four columns and a
  // slack ask to be basic: one basic request too many.
  const std::vector<int> cstat = {1, 2, 1, 1}, rstat = {1, 1, 0};
  const std::vector<double> x = {1, 1, 1, 1};
  ASSERT_EQ(VNTcopystart(env, lp, cstat.data(), rstat.data(), x.data(), nullptr, nullptr, nullptr), 0);
  prepare(1);
  spx_advbasis_args args;
  args.primal = 1;
  ASSERT_EQ(lpopt_build_advanced_basis(env, lp, status.data(), head.data(), artrow.data(), &nart, &args), 0);
  EXPECT_EQ(status[1], VSTAT_FREE);
  const sbset *sb = lp->soln->sbcols;
  const int at = spx_sbset_find(sb, 1);
  ASSERT_GE(at, 0);
  EXPECT_DOUBLE_EQ(sb->val[at], 1.0);
  for (int t = 0; t < sb->count; ++t) EXPECT_EQ(status[size_t(sb->elem[t])], VSTAT_FREE);
  // Without the primal refinement the column keeps its default status.
  args = spx_advbasis_args();
  ASSERT_EQ(lpopt_build_advanced_basis(env, lp, status.data(), head.data(), artrow.data(), &nart, &args), 0);
  EXPECT_EQ(status[1], VSTAT_LOWER);
}

// A build that fails (every allocation in turn) prints its warning,
// empties its superbasic set and keeps the user's start in the problem.
TEST_F(Superbasis, FailedBuildKeepsTheStart) {
  const dense_lp p = interior_lp();
  const std::vector<double> x = {1, 1, 1, 1}, pi = {-0.5, 0.25, -0.25}, dj = {0, -1.25, -0.25, -0.25};
  struct builder {
    int method;
    int (*build)(vntenv *, vntlp *, int *, int *, int32_t *, int32_t *);
    const char *message;
  };
  const builder kBuilders[] = {{1, lpopt_build_primal_superbasis, "Primal superbasis not built.\n"},
                               {2, lpopt_build_dual_superbasis, "Dual superbasis not built.\n"}};
  for (const builder &b : kBuilders) {
    int failures = 0;
    for (int64_t k = 1;; ++k) {
      load_start(p, x.data(), dj.data(), pi.data(), b.method);
      warnings.clear();
      mem_test_fail_at(k);
      const int st = b.build(env, lp, status.data(), head.data(), artrow.data(), &nart);
      const bool hit = mem_test_alloc_count() >= k;
      mem_test_fail_at(0);
      if (!hit) {
        EXPECT_EQ(st, 0);
        break;
      }
      if (st == 0) continue;
      ++failures;
      EXPECT_TRUE(st == VNTERR_NO_MEMORY || st == ERR_NOT_BUILT) << k << " " << st;
      EXPECT_NE(warnings.find(b.message), std::string::npos) << k;
      EXPECT_EQ(lp->soln->sbcols->count, 0);
      EXPECT_EQ(lp->soln->sbrows->count, 0);
      EXPECT_TRUE(prob_has_start_x(lp) && prob_has_start_dual(lp)) << k;
    }
    EXPECT_GT(failures, 0) << b.message;
  }
}

}  // namespace

namespace {

// The start transfers of crossover: a superbasis that reproduces its start
// writes the same start back (primal: values; dual: duals, and the reduced
// costs the dual superbasics hold), and the start reduced costs read it.
TEST_F(Superbasis, StartTransfersRoundTrip) {
  const dense_lp p = interior_lp();
  reload(p, -1);
  const std::vector<double> x = {1, 1, 1, 1}, pi = {-0.5, 0.25, -0.25};
  std::vector<double> dj(p.obj);
  for (size_t j = 0; j < dj.size(); ++j)
    for (size_t i = 0; i < pi.size(); ++i) dj[j] -= p.a[i][j] * pi[i];
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x.data(), nullptr, dj.data(), pi.data()), 0);
  prepare(1);
  const lpdata *d = lp->lpdata;
  const std::vector<double> before = start_values();
  const std::vector<double> djs(lp->basis->djstart, lp->basis->djstart + d->ncols);
  const std::vector<double> pis(lp->basis->pistart, lp->basis->pistart + d->nrows);
  std::vector<double> sdj(size_t(d->ncolsslack + d->nrows));
  ASSERT_EQ(lpopt_build_primal_superbasis(env, lp, status.data(), head.data(), artrow.data(), &nart), 0);
  spx_start_reduced_costs(lp, sdj.data(), env_clock(env));
  for (int j = 0; j < d->ncols; ++j) EXPECT_DOUBLE_EQ(sdj[size_t(j)], djs[size_t(j)]);
  for (int k = d->ncolsext; k < d->ncolsslack; ++k)
    EXPECT_DOUBLE_EQ(sdj[size_t(k)], -d->slackcoef[k - d->ncolsext] * pis[size_t(d->slackrow[k - d->ncolsext])]);
  ASSERT_EQ(spx_save_primal_start(lp, env_clock(env)), 0);
  const std::vector<double> after = start_values();
  for (size_t k = 0; k < after.size(); ++k) EXPECT_NEAR(after[k], before[k], 1e-9) << k;

  // The dual superbasis reproduces the duals when no primal start weighs in.
  load_start(p, nullptr, dj.data(), pi.data(), 2);
  d = lp->lpdata;
  ASSERT_EQ(lpopt_build_dual_superbasis(env, lp, status.data(), head.data(), artrow.data(), &nart), 0);
  ASSERT_EQ(spx_save_dual_start(lp, env_clock(env)), 0);
  for (int i = 0; i < d->nrows; ++i) EXPECT_NEAR(lp->basis->pistart[i], pis[size_t(i)], 1e-9) << i;
  for (int j = 0; j < d->ncols; ++j) EXPECT_NEAR(lp->basis->djstart[j], djs[size_t(j)], 1e-9) << j;
}

}  // namespace

namespace {

// Start values loaded as the problem's solution: an interior solution of
// the stored values (a range column at its row's value, a fixed column at
// its lower bound), read back in the user's terms; the factor is
// discarded. Without dual values (or without primal values) nothing
// changes.
TEST_F(Superbasis, StartValuesLoadedAsInteriorSolution) {
  dense_lp p;
  p.name = "load";
  p.obj = {2, -1, 3};
  p.lb = {0, -INF, 2};
  p.ub = {5, INF, 2};
  p.a = {{1, 1, 0}, {1, 0, 1}};
  p.rhs = {4, 1};
  p.rng = {0, 3};
  p.sense = "LR";
  const std::vector<double> x = {1.5, 0.5, 2.5}, slack = {2, 1.25}, dj = {0.5, -0.25, 0.75}, pi = {-1, 0.5};
  struct start_case {
    const char *name;
    bool primal, dual;
  };
  for (const start_case &c : {start_case{"both", true, true}, start_case{"x only", true, false},
                              start_case{"duals only", false, true}}) {
    SCOPED_TRACE(c.name);
    reload(p, -1);
    ASSERT_EQ(VNTdualopt(env, lp), 0);  // a simplex solution and its factor
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, c.primal ? x.data() : nullptr,
                           c.primal ? slack.data() : nullptr, c.dual ? dj.data() : nullptr,
                           c.dual ? pi.data() : nullptr),
              0);
    lpsoln *before = lp->soln;
    const int method = before->method;
    ASSERT_EQ(spx_load_start_values(lp, env_clock(env)), 0);
    if (!(c.primal && c.dual)) {
      EXPECT_EQ(lp->soln, before);
      EXPECT_EQ(lp->soln->method, method);
      EXPECT_TRUE(prob_has_factor(lp));
      continue;
    }
    const lpdata *d = lp->lpdata;
    ASSERT_NE(lp->soln, nullptr);
    EXPECT_EQ(lp->soln->method, 4);
    EXPECT_EQ(lp->soln->available, 1);
    EXPECT_FALSE(prob_has_factor(lp));
    // The range row's column takes the row's stored value.
    ASSERT_EQ(d->ncolsext, 4);
    EXPECT_DOUBLE_EQ(lp->soln->x[3], slack[1]);
    lp->status = VNT_STAT_ABORT_USER;  // the status a stopped crossover leaves
    std::vector<double> ux(3), upi(2), uslack(2), udj(3);
    double obj = 0;
    ASSERT_EQ(VNTsolution(env, lp, nullptr, &obj, ux.data(), upi.data(), uslack.data(), udj.data()), 0);
    EXPECT_DOUBLE_EQ(ux[0], 1.5);
    EXPECT_DOUBLE_EQ(ux[1], 0.5);
    EXPECT_DOUBLE_EQ(ux[2], 2.0);  // fixed: the lower bound, not the stored 2.5
    EXPECT_DOUBLE_EQ(obj, 2 * 1.5 - 0.5 + 3 * 2.0);
    for (size_t i = 0; i < pi.size(); ++i) EXPECT_DOUBLE_EQ(upi[i], pi[i]);
    for (size_t j = 0; j < 2; ++j) EXPECT_DOUBLE_EQ(udj[j], dj[j]);
  }
}

}  // namespace

namespace {

// Duals near the optimum whose reduced costs of some basic columns are off
// zero: the dual superbasis marks those positions, the dual run ends at the
// optimum, and no marked position is left in the solution (the end-of-run
// clean-up), so the primal infeasibility measure sees the basic solution.
TEST_F(Superbasis, DualRunLeavesNoDualSuperbasicPositions) {
  dense_lp p = interior_lp();
  p.lb[2] = 0;
  reload(p, -1);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const int n = int(p.obj.size()), m = int(p.rhs.size());
  const size_t mm = static_cast<size_t>(m), nn = static_cast<size_t>(n);
  std::vector<double> pi(mm), dj(nn);
  std::vector<int> cstat(nn), rstat(mm);
  ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
  ASSERT_EQ(VNTgetdj(env, lp, dj.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  double cold = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &cold), 0);
  for (int j = 0; j < n; ++j)
    if (cstat[size_t(j)] == VNT_BASIC) dj[size_t(j)] += 0.5;
  reload(p, -1);
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, nullptr, nullptr, dj.data(), pi.data()), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, cold, 1e-9);
  ASSERT_NE(lp->soln->sbrows, nullptr);
  EXPECT_EQ(lp->soln->sbrows->count, 0);
  double pinf = -1;
  ASSERT_EQ(VNTgetdblquality(env, lp, &pinf, VNT_MAX_PRIMAL_INFEAS), 0);
  EXPECT_LE(pinf, 1e-9);
}

}  // namespace

namespace {

// The dual simplex from start duals alone (half the optimal duals, and
// duals that no basis gives): the dual superbasis leaves superbasic
// positions, which a run stopped at once still holds; the run from them
// ends optimal with none left and the optimum of the cold solve.
class DualSuperbasicCleanup : public LpOptTest {};

TEST_F(DualSuperbasicCleanup, RunFromStartDualsEndsOptimalWithoutSuperbasics) {
  int with_superbasics = 0, compared = 0;
  for (const dense_lp &p : lp_table()) {
    if (p.status != VNT_STAT_OPTIMAL || p.obj.empty() || p.rhs.empty()) continue;
    SCOPED_TRACE(p.name);
    reload(p, 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    const user_soln cold = read_solution(env, lp, p);
    for (const double factor : {0.5, -0.3}) {
      SCOPED_TRACE(factor);
      std::vector<double> pi(cold.pi), dj(p.obj.size());
      for (size_t i = 0; i < pi.size(); ++i) pi[i] = factor * pi[i] + 0.01 * double(i % 3);
      for (int stop : {1, 0}) {
        reload(p, 0);
        ASSERT_EQ(VNTdjfrompi(env, lp, pi.data(), dj.data()), 0);
        ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, nullptr, nullptr, dj.data(), pi.data()), 0);
        if (stop) {
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 0), 0);
          ASSERT_EQ(VNTdualopt(env, lp), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 2100000000), 0);
          if (VNTgetdsbcnt(env, lp) > 0) ++with_superbasics;
        }
        // Stopped or not, the run goes on from what the start left.
        ASSERT_EQ(VNTdualopt(env, lp), 0);
        ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        EXPECT_LE(VNTgetdsbcnt(env, lp), 0);
        const user_soln u = read_solution(env, lp, p);
        EXPECT_NEAR(u.obj, cold.obj, 1e-7 * (1 + std::fabs(cold.obj)));
        expect_kkt(p, u);
        ++compared;
      }
    }
  }
  EXPECT_GE(compared, 16);
  EXPECT_GE(with_superbasics, 3);
}

}  // namespace
