// Bound propagation: the steps of one row side, SOS sets, the objective
// row, the work limits of the modes, and a property test against
// enumeration (no propagation removes a feasible integer point).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_probview.h"
#include "mip/mip_prop.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_rowwise.h"
#include "mip_testmodels.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

using namespace mip_test_models;

constexpr double kInf = 1e20;

// Gives the largest change one column can make to the row activity, max over |a (u - l)|. The
// first column with a bound at or beyond kInf settles the result as kInf, so no range is computed
// from infinite bounds. For coefficients 5, 3, 1 on ranges 1, 1, 10 the result is 10.
double impact_of(const std::vector<double> &a, const std::vector<double> &l, const std::vector<double> &u) {
  double imp = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    if (l[k] <= -kInf || u[k] >= kInf) return kInf;
    imp = std::max(imp, std::fabs(a[k] * (u[k] - l[k])));
  }
  return imp;
}

// One row side over columns 0..k-1 of the given types and bounds.
struct RowCase {
  const char *name;
  std::string types;
  std::vector<double> lb, ub, a;
  char sense;
  // In the table 0 goes with sense L or E and 1 with sense G; the last case pairs G with 0 on
  // purpose, to show that nothing moves.
  int side;
  double rhs;
  // Expected return value. When it is 1 the bounds and marks of the case are not compared, so the
  // values listed with it are only fillers.
  int infeasible;
  std::vector<double> lbout, ubout;
  // Expected change marks, one per column for the lower and upper bounds. A bound can move and
  // still have mark 0: 10 to 4 in the first case is unmarked, while 10 to 3 in the second is
  // marked.
  std::vector<int32_t> lmark, umark;
};

const double kThird = 1.0 / 3.0;

// The expected bounds follow from the slack, the right-hand side less the minimum activity. In the
// tight case x0 - x1 <= -5 over [0, 5] has minimum activity -5 and slack 0, so x0 is held at 0 and
// x1 at 5. In 5 x0 + 3 x1 + x2 <= 4 the slack is 4: 5 exceeds it and fixes x0 at 0, 3 does not,
// and x2 drops from 10 to 4.
const RowCase kRows[] = {
    {"integer bound just below 4 becomes 4 unmarked", "I", {0}, {10}, {1}, 'L', 0, 3.999995, 0, {0}, {4}, {0}, {0}},
    {"integer bound 3.7 becomes 3 marked", "I", {0}, {10}, {1}, 'L', 0, 3.7, 0, {0}, {3}, {0}, {1}},
    {">= side raises an integer lower bound", "I", {0}, {10}, {2}, 'G', 1, 5, 0, {3}, {10}, {1}, {0}},
    {"tight side fixes every column", "II", {0, 0}, {5, 5}, {1, -1}, 'L', 0, -5, 0, {0, 5}, {0, 5}, {0, 1}, {1, 0}},
    {"tiny range fixed at the bound on the 1/3 lattice", "CC", {kThird - 1e-12, 1}, {kThird, 3}, {1, 1}, 'L', 0,
     (kThird - 1e-12) + 1, 0, {kThird, 1}, {kThird, 1}, {1, 0}, {0, 1}},
    {"one infinite contribution bounds its continuous column", "CI", {-kInf, 0}, {kInf, 2}, {1, 1}, 'E', 0, 4, 0,
     {-kInf, 0}, {4, 2}, {0, 0}, {1, 0}},
    {"one infinite contribution of an integer column gives nothing", "II", {-kInf, 0}, {kInf, 2}, {1, 1}, 'L', 0, 4,
     0, {-kInf, 0}, {kInf, 2}, {0, 0}, {0, 0}},
    {"two infinite contributions: nothing, never infeasible", "CC", {-kInf, -kInf}, {kInf, kInf}, {1, 1}, 'L', 0,
     -100, 0, {-kInf, -kInf}, {kInf, kInf}, {0, 0}, {0, 0}},
    {"negative slack beyond 1000 t is infeasible", "II", {0, 0}, {5, 5}, {1, 1}, 'L', 0, -1, 1, {0, 0}, {5, 5},
     {0, 0}, {0, 0}},
    {"binary above 1.00001 slack fixed to 0, then the rest", "BBI", {0, 0, 0}, {1, 1, 10}, {5, 3, 1}, 'L', 0, 4, 0,
     {0, 0, 0}, {0, 1, 4}, {0, 0, 0}, {1, 0, 0}},
    {"binary with negative coefficient fixed to 1", "BI", {0, 0}, {1, 10}, {-5, 1}, 'L', 0, -1, 0, {1, 0}, {1, 4},
     {1, 0}, {0, 0}},
    {"binary between slack and 1.00001 slack stops the binary step", "BB", {0, 0}, {1, 1}, {4.00002, 4.00002}, 'L',
     0, 4, 0, {0, 0}, {1, 1}, {0, 0}, {0, 0}},
    {"binary just above 1.00001 slack is fixed", "BB", {0, 0}, {1, 1}, {4.0001, 4.0001}, 'L', 0, 4, 0, {0, 0},
     {0, 0}, {0, 0}, {1, 1}},
    {"continuous upper bound lowered to v + 1e-9 without a mark", "C", {0}, {10}, {1}, 'L', 0, 3, 0, {0},
     {3 + 1e-9}, {0}, {0}},
    {"continuous gain below (slack/c + 1) 1e-10 is not taken", "C", {0}, {3 + 2e-10}, {1}, 'L', 0, 3, 0, {0},
     {3 + 2e-10}, {0}, {0}},
    {"a side the sense does not have does nothing", "I", {0}, {10}, {1}, 'G', 0, 3, 0, {0}, {10}, {0}, {0}},
};

TEST(MipPropRow, Steps) {
  for (const RowCase &c : kRows) {
    SCOPED_TRACE(c.name);
    // The row is handed over entry by entry, so the view needs just the column types; its other
    // fields stay zero.
    mipprobview v{};
    v.statectype = c.types.c_str();
    // Propagation writes into these arrays, so each case works on copies and the table stays
    // constant.
    std::vector<double> lb = c.lb, ub = c.ub;
    const int32_t k = int32_t(c.a.size());
    std::vector<int32_t> lm(size_t(k), 0), um(size_t(k), 0), ind(static_cast<size_t>(k), 0);
    for (int32_t j = 0; j < k; ++j) ind[size_t(j)] = j;
    mippropcall call{};
    call.v = &v;
    call.lb = lb.data();
    call.ub = ub.data();
    call.lchg = lm.data();
    call.uchg = um.data();
    call.t = 1e-6;
    // The impact is computed from the bounds of the table, which are still the bounds of the call
    // at this point.
    const int inf = mipbr_propagate_row(&call, -1, c.side, k, ind.data(), c.a.data(), c.sense,
                                        impact_of(c.a, c.lb, c.ub), c.rhs);
    EXPECT_EQ(inf, c.infeasible);
    if (inf) continue;
    for (int32_t j = 0; j < k; ++j) {
      // The comparison tolerates only a few units in the last place, so 3 and 3 + 1e-9, or 1/3 and
      // 1/3 - 1e-12, still count as different.
      EXPECT_DOUBLE_EQ(lb[size_t(j)], c.lbout[size_t(j)]) << "lb " << j;
      EXPECT_DOUBLE_EQ(ub[size_t(j)], c.ubout[size_t(j)]) << "ub " << j;
    }
    EXPECT_EQ(lm, c.lmark);
    EXPECT_EQ(um, c.umark);
  }
}

// SOS sets of four members; members whose lower bound exceeds 1e-5 are
// forced non-zero.
TEST(MipPropSos, ForcedMembersKeepTheirWindow) {
  // A set of type 2 allows two non-zeros at most, and they must be neighbours. Members 1 and 3 are
  // therefore infeasible together, while member 2 alone leaves 1 to 3 open and fixes 0. Type 1
  // allows a single non-zero, so forcing member 2 fixes the other three.
  struct Case {
    char type;
    std::vector<int> forced;
    int infeasible;
    std::vector<double> ub;
  } cases[] = {
      {'2', {1, 3}, 1, {}},         {'2', {2, 3}, 0, {0, 0, 1, 1}}, {'2', {0}, 0, {1, 1, 0, 0}},
      {'2', {2}, 0, {0, 1, 1, 1}},  {'1', {2}, 0, {0, 0, 1, 0}},    {'1', {0, 2}, 1, {}},
      {'2', {}, 0, {1, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.type) + " forced " + std::to_string(c.forced.size()));
    // Start offsets with one extra entry for the end: the single set occupies positions 0 to 3.
    const int64_t beg[2] = {0, 4};
    const int32_t ind[4] = {0, 1, 2, 3};
    mipprobview v{};
    v.nsos = 1;
    v.sosbeg = beg;
    v.sosind = ind;
    v.sostype = &c.type;
    std::vector<double> lb(4, 0.0), ub(4, 1.0);
    // A lower bound of 0.5 is well above 1e-5, which makes the member forced.
    for (int f : c.forced) lb[size_t(f)] = 0.5;
    mippropcall call{};
    call.v = &v;
    call.lb = lb.data();
    call.ub = ub.data();
    call.t = 1e-6;
    ASSERT_EQ(mipbr_propagate_sos(&call, 0), c.infeasible);
    if (!c.infeasible) {
      EXPECT_EQ(ub, c.ub);
    }
  }
}

TEST(MipPropRow, MinActivityStopsAtTheSecondInfiniteContribution) {
  const int32_t idx[4] = {0, 1, 2, 3};
  const double val[4] = {2, -1, 3, 1};
  const double lb[4] = {1, 0, -kInf, -kInf}, ub[4] = {5, 4, 0, 7};
  double s = 0;
  int32_t ninf = 0;
  // Columns 0 and 1 contribute 2 x 1 and -1 x 4. Columns 2 and 3 have positive coefficients and
  // infinite lower bounds, so they are counted in ninf and left out of the sum.
  mipbr_row_min_activity(4, idx, val, lb, ub, 0, &s, &ninf, nullptr);
  EXPECT_EQ(ninf, 2);
  EXPECT_DOUBLE_EQ(s, 2 - 4);
  // Negated: minus the maximum activity, 2 x 5 - 0 + 3 x 0 + 7.
  mipbr_row_min_activity(4, idx, val, lb, ub, 1, &s, &ninf, nullptr);
  EXPECT_EQ(ninf, 0);
  EXPECT_DOUBLE_EQ(s, -17);
}

// Propagation on a problem with its solver state and search context.
class MipProp : public MipEnv {
 protected:
  // Replaces the problem of the fixture by m and prepares it for propagation. The order matters:
  // the MIP data must exist before its state is reset, and the state is needed by the search
  // setup, the row-wise matrix and the propagation setup. A failed assertion only leaves this
  // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void load(const Milp &m) {
    int st = 0;
    // Pointers in state and ctx taken from the previous problem must not be used from here on;
    // both are set again below.
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "prop");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    // The search setup may already have built the row-wise matrix; it is built here only when it
    // has not.
    if (!state->rwbeg) {
      ASSERT_EQ(mippre_build_rowwise_matrix(lp, state, env_clock(env)), 0);
    }
    ASSERT_EQ(mipbr_prop_setup(env, lp, state), 0);
  }
  // Tightens lb and ub in place and returns non-zero for a box proven infeasible. cols and dirs
  // run in parallel and name the bounds changed beforehand: U for a raised lower bound, D for a
  // lowered upper bound.
  int propagate(int mode, int allrows, std::vector<double> &lb, std::vector<double> &ub,
                const std::vector<int32_t> &cols = {}, const std::string &dirs = "", int64_t *work = nullptr,
                int64_t *tight = nullptr) {
    mipprobview v;
    mip_problem_view_fill(&v, lp, state, lb.data(), ub.data(), lp->lpdata->sense);
    int64_t w = 0, t = 0;
    int changed = 0;
    const int r = mipbr_propagate_bounds(env, state, ctx, &v, mode, allrows, cols.data(),
                                         dirs.empty() ? nullptr : dirs.c_str(), int32_t(cols.size()), nullptr,
                                         nullptr, &w, &t, &changed, nullptr);
    if (work) *work = w;
    if (tight) *tight = t;
    return r;
  }
  mipstate *state = nullptr;
  mipsearchctx *ctx = nullptr;
};

// x1 <= x0 - 100, x2 <= x1 - 100, x0 <= x2 - 100 over [0, 8000], each row
// padded with 30 columns fixed at 0: each row moves two bounds by 100 until
// the bounds cross, far beyond the work limits of modes 1 and 2
// (min(5 rows, columns) x 20 or 80 = 300 or 1200 entries).
TEST_F(MipProp, WorkLimitsOfTheModes) {
  const int pad = 30;
  Milp m;
  m.obj.assign(3 + pad, 0.0);
  m.lb.assign(3 + pad, 0.0);
  m.ub.assign(3 + pad, 0.0);
  m.ub[0] = m.ub[1] = m.ub[2] = 8000;
  m.types.assign(3 + pad, 'I');
  m.rows = {{-1, 1, 0}, {0, -1, 1}, {1, 0, -1}};
  // The padding has coefficient 1 on columns fixed at 0: it adds nothing to the activity but makes
  // every row scan longer.
  for (auto &r : m.rows) r.resize(3 + pad, 1.0);
  m.sense = "LLL";
  m.rhs = {-100, -100, -100};
  ASSERT_NO_FATAL_FAILURE(load(m));
  // Entries of one row: two of the first three coefficients are non-zero, plus the 30 padding
  // columns, 32 in all.
  const int64_t row = 3 + pad - 1;
  struct Case {
    int mode;
    int fixed_node_lps;
    int64_t limit;  // work stays below limit + one row
    int infeasible;
  } cases[] = {{0, 0, 0, 0}, {1, 0, 300, 0}, {2, 0, 1200, 0}, {1, 1, 300000, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.fixed_node_lps);
    ASSERT_EQ(VNTsetintparam(env, PRM_FIXED_NODE_LPS, c.fixed_node_lps), 0);
    std::vector<double> lb = m.lb, ub = m.ub;
    // This change starts the chain: x1 <= 7900 - 100 = 7800, then x2 <= 7700, then x0 <= 7600, and
    // so on round the three rows.
    ub[0] = 7900;
    int64_t work = -1, tight = -1;
    const int inf = propagate(c.mode, 0, lb, ub, {0}, "D", &work, &tight);
    EXPECT_EQ(inf, c.infeasible);
    if (c.mode == 0) {
      EXPECT_EQ(work, 0);
      EXPECT_EQ(tight, 0);
      EXPECT_EQ(ub[1], 8000);
    } else if (!c.infeasible) {
      EXPECT_GE(work, c.limit);
      // A row that has been started is finished, so the work may pass the limit by less than one
      // row. With 32 entries per row the limit 300 is passed after ten rows, at 320.
      EXPECT_LT(work, c.limit + row);
      EXPECT_LT(ub[1], 8000);
    }
  }
}

// min x0 + 2 x1 with x0 + x1 >= 1 over binaries: the objective row only
// acts with a cutoff.
TEST_F(MipProp, ObjectiveRowOnlyWithACutoff) {
  Milp m;
  m.obj = {1, 2};
  m.lb = {0, 0};
  m.ub = {1, 1};
  m.types = "BB";
  m.rows = {{1, 1}};
  m.sense = "G";
  m.rhs = {1};
  for (double cutup : {1e75, 1.5}) {
    SCOPED_TRACE(cutup);
    // Set before load, because the cutoff is read from the search state that load creates.
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_CUTUP, cutup), 0);
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_GE(mip_cutoff(state->incumbent), cutup >= 1e75 ? 1e75 : 1.5);
    std::vector<double> lb = m.lb, ub = m.ub;
    // No column is reported as changed; allrows makes propagation look at the rows all the same.
    EXPECT_EQ(propagate(2, 1, lb, ub), 0);
    // With the cutoff, 2 x1 <= 1.5 fixes x1 at 0 and the row then x0 at 1.
    EXPECT_EQ(ub[1], cutup >= 1e75 ? 1.0 : 0.0);
    EXPECT_EQ(lb[0], cutup >= 1e75 ? 0.0 : 1.0);
  }
}

// Generated pure-integer models and random node boxes: every integer point
// of the box that satisfies the rows (and the cutoff, when one is set)
// stays within the propagated bounds, and a box proven infeasible holds no
// such point.
TEST_F(MipProp, NeverRemovesAFeasibleIntegerPoint) {
  // The fixed seed makes the generator deliver the same sequence in every run.
  std::mt19937 g(20261218);
  const std::function<Milp(std::mt19937 &)> gens[] = {knapsack, set_cover, assignment, general, parity};
  int infeasible = 0, tightened = 0;
  for (int rep = 0; rep < 40; ++rep) {
    for (const auto &gen : gens) {
      Milp m = gen(g);
      const bool cut = rep % 2 == 1;
      const double opt = brute_force(m);
      double cutval = 1e75;
      // brute_force yields 1e75 or more when there is no integer point, and such a model gets no
      // cutoff.
      if (cut && opt < 1e75) {
        // A cutoff at the optimum in the minimisation form.
        ASSERT_EQ(VNTsetdblparam(env, m.objsen > 0 ? VNT_PARAM_CUTUP : VNT_PARAM_CUTLO, opt), 0);
      }
      ASSERT_NO_FATAL_FAILURE(load(m));
      // Clears the cutoff parameter so that it does not carry over to the next model. The
      // enumeration below uses the value held by the search state, the one propagation works with.
      ASSERT_EQ(VNTsetdefaults(env), 0);
      cutval = mip_cutoff(state->incumbent);
      const size_t n = m.obj.size();
      std::vector<double> lb = m.lb, ub = m.ub;
      std::vector<int32_t> cols;
      std::string dirs;
      for (size_t j = 0; j < n; ++j) {
        if (g() % 3 != 0) continue;
        // Raise the lower or lower the upper bound by one step inside the box.
        if (g() % 2 && lb[j] < ub[j]) {
          lb[j] += 1;
          cols.push_back(int32_t(j));
          dirs += 'U';
        } else if (lb[j] < ub[j]) {
          ub[j] -= 1;
          cols.push_back(int32_t(j));
          dirs += 'D';
        }
      }
      // Propagation overwrites lb and ub, while the enumeration must cover the box as it was
      // before the call.
      const std::vector<double> lb0 = lb, ub0 = ub;
      // The mode and allrows follow rep modulo 3 and the cutoff follows rep modulo 2, so six
      // consecutive repetitions pair each of the three settings with and without a cutoff.
      const int mode = rep % 3 == 0 ? 1 : 2;
      const int allrows = rep % 3 == 2;
      int64_t tight = 0;
      const int inf = propagate(mode, allrows, lb, ub, cols, dirs, nullptr, &tight);
      if (inf) ++infeasible;
      if (tight) ++tightened;
      // Enumerate the box.
      std::vector<double> x(n);
      // Assigns the columns one after the other and tests the point once all n are set. A point
      // that breaks a row or exceeds the cutoff returns early, since propagation is free to remove
      // it.
      std::function<void(size_t)> rec = [&](size_t j) {
        if (j == n) {
          for (size_t i = 0; i < m.rows.size(); ++i) {
            double a = 0;
            for (size_t k = 0; k < n; ++k) a += m.rows[i][k] * x[k];
            if ((m.sense[i] == 'L' && a > m.rhs[i] + 1e-9) || (m.sense[i] == 'G' && a < m.rhs[i] - 1e-9) ||
                (m.sense[i] == 'E' && std::fabs(a - m.rhs[i]) > 1e-9))
              return;
          }
          double z = 0;
          // objsen turns the objective into its minimisation form, in which the cutoff is an upper
          // limit.
          for (size_t k = 0; k < n; ++k) z += m.objsen * m.obj[k] * x[k];
          if (z > cutval + 1e-9) return;
          ASSERT_FALSE(inf) << "a feasible point in a box proven infeasible";
          for (size_t k = 0; k < n; ++k) {
            ASSERT_GE(x[k], lb[k] - 1e-9) << "column " << k;
            ASSERT_LE(x[k], ub[k] + 1e-9) << "column " << k;
          }
          return;
        }
        for (double v = lb0[j]; v <= ub0[j]; v += 1) {
          x[j] = v;
          rec(j + 1);
          // A fatal assertion leaves just the innermost call, so each level checks for it and
          // stops the enumeration.
          if (HasFatalFailure()) return;
        }
      };
      rec(0);
      ASSERT_FALSE(HasFatalFailure()) << "model " << rep << " mode " << mode << " allrows " << allrows;
    }
  }
  // The generated boxes exercise both outcomes.
  EXPECT_GT(infeasible, 0);
  EXPECT_GT(tightened, 20);
}

}  // namespace
