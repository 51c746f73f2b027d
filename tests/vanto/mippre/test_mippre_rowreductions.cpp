// The MIP presolve row reductions one at a time on a presolve record
// (coefficient tightening, equality-row sparsification, nested row pairs,
// dominant and dominated binaries), then through VNTpresolve with their
// switches, and the effort budget that stops the driver calling the two
// budgeted ones.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "mippre_harness.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

using mippre_harness::Model;
using mippre_harness::Row;
using Terms = std::vector<std::pair<int, double>>;

constexpr double INF = 1e20;
const double RAISED = 0.9999999999999997;

Model make(std::vector<double> lb, std::vector<double> ub, std::string ctype, std::vector<Row> rows,
           std::vector<double> obj = {}, int objsen = 1) {
  Model m;
  m.lb = std::move(lb);
  m.ub = std::move(ub);
  m.ctype = std::move(ctype);
  m.obj = obj.empty() ? std::vector<double>(m.lb.size(), 0.0) : std::move(obj);
  m.objsen = objsen;
  m.rows = std::move(rows);
  return m;
}

// A row of the record as it stands: its active entries, sense, rhs, or
// "removed".
struct RowState {
  bool removed = false;
  Terms terms;
  char sense = 0;
  double rhs = 0;
};

class RowReductions : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
    mippre_set_debug_checks(env, true);
  }
  void TearDown() override {
    mippre_set_debug_checks(env, false);
    drop();
    VNTcloseVANTO(&env);
  }
  void drop() {
    if (lp) {
      pre_free_presolve(env, lp);
      VNTfreeprob(env, &lp);
    }
  }
  // The presolve record of the model, with activity sums and counts, and
  // no reduction applied.
  presolvestate *load(const Model &m) {
    drop();
    lp = mippre_harness::build(env, m);
    EXPECT_EQ(prob_complete(env, lp), 0);
    EXPECT_EQ(pre_create_presolve(env, lp, -1, 1), 0);
    presolvestate *ps = lp->presolve;
    EXPECT_EQ(mippre_load_mip_data(env, lp, ps), 0);
    pre_compute_row_activities(ps, env_clock(env));
    mippre_count_integer_entries(ps, env_clock(env));
    return ps;
  }
  static RowState row(const presolvestate *ps, int i) {
    RowState r;
    if (ps->row_len[i] < 0) {
      r.removed = true;
      return r;
    }
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p)
      if (ps->col_len[ps->col_ind[p]] >= 0 && ps->row_val[p] != 0.0) r.terms.push_back({ps->col_ind[p], ps->row_val[p]});
    r.sense = ps->sense[i];
    r.rhs = ps->rhs[i];
    return r;
  }
  static void expect_row(const presolvestate *ps, int i, const Terms &terms, char sense, double rhs) {
    const RowState r = row(ps, i);
    ASSERT_FALSE(r.removed) << "row " << i;
    ASSERT_EQ(r.terms.size(), terms.size()) << "row " << i;
    for (size_t k = 0; k < terms.size(); ++k) {
      EXPECT_EQ(r.terms[k].first, terms[k].first) << "row " << i;
      EXPECT_DOUBLE_EQ(r.terms[k].second, terms[k].second) << "row " << i << " column " << terms[k].first;
    }
    EXPECT_EQ(r.sense, sense) << "row " << i;
    EXPECT_NEAR(r.rhs, rhs, 1e-12) << "row " << i;
  }
  void expect_consistent(const presolvestate *ps) {
    std::string why;
    EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

// Each case: the model, the row it watches and the row expected after one
// call (empty terms with `removed` for a row that went).
struct RowCase {
  const char *name;
  Model model;
  int row;
  Terms terms;
  char sense;
  double rhs;
  bool removed = false;
};

TEST_F(RowReductions, CoefficientTighteningRules) {
  const RowCase cases[] = {
      {"raise to the room", make({0, 0}, {1, 1}, "BB", {{{{0, 1}, {1, 1}}, 'L', 1.5}}), 0,
       {{0, 1.5 * RAISED}, {1, 1.5 * RAISED}}, 'L', 1.5},
      // The excess 1.5 gives x1 the coefficient 0.75 and the rhs 5.25; x1
      // is then small against the same excess and goes (x2, x3 can never
      // both be 1, whatever x1 does), and 3 x2 + 3 x3 <= 4.5 scaled by 1/4
      // rounds to x2 + x3 <= 1.
      {"reduce by the excess, drop, round", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 3}, {2, 3}}, 'L', 5.5}}),
       0, {{1, 1}, {2, 1}}, 'L', 1},
      {"drop a small entry", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 0.2}, {1, 1}, {2, 1}}, 'L', 1.5}}), 0,
       {{1, 1}, {2, 1}}, 'L', 1.3},
      {"snap to the room", make({0, 0}, {1, 1}, "BB", {{{{0, 1.0000001}, {1, 1}}, 'L', 1}}), 0, {{0, 1}, {1, 1}}, 'L',
       1},
      {"a 'G' row mirrored", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, -1}, {1, -3}, {2, -3}}, 'G', -5.5}}), 0,
       {{1, -1}, {2, -1}}, 'G', -1},
      {"an 'E' row untouched", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 3}, {2, 3}}, 'E', 3}}), 0,
       {{0, 1}, {1, 3}, {2, 3}}, 'E', 3},
      {"one active entry untouched", make({0}, {1}, "B", {{{{0, 3}}, 'L', 2.5}}), 0, {{0, 3}}, 'L', 2.5},
      {"an infinite continuous column stops the sums",
       make({0, 0, 0, 0}, {1, 1, 1, INF}, "BBBC", {{{{0, 0.2}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1.5}}), 0,
       {{0, 0.2}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1.5},
      // x0 (integer, no upper bound) leaves the excess unusable; the
      // continuous part spans 3 of the room 4: x0's 5 drops by 1 and the
      // rhs with it.
      {"reduce a big coefficient", make({0, 0}, {INF, 3}, "IC", {{{{0, 5}, {1, 1}}, 'L', 4}}), 0, {{0, 4}, {1, 1}},
       'L', 3},
  };
  for (const RowCase &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    mippre_tighten_coefficients(ps, env_clock(env));
    expect_row(ps, c.row, c.terms, c.sense, c.rhs);
    expect_consistent(ps);
  }
}

// The single-coefficient editor keeps the sums right when a coefficient
// changes sign or leaves a row with an infinite share.
TEST_F(RowReductions, ChangeCoefficientKeepsSumsAndCounts) {
  presolvestate *ps = load(make({0, -INF}, {1, 2}, "BC", {{{{0, 2}, {1, 1}}, 'L', 4}}));
  const int64_t mods = ps->coefs_modified;
  auto set = [&](int j, double v) {
    for (int64_t p = ps->row_beg[0]; p < ps->row_end[0]; ++p)
      if (ps->col_ind[p] == j) {
        mippre_change_coefficient(ps, 0, j, env_clock(env), ps->row_val[p], v);
        ps->row_val[p] = v;
      }
  };
  set(0, -3);
  EXPECT_EQ(ps->coefs_modified, mods + 1);
  expect_consistent(ps);
  EXPECT_EQ(ps->min_inf[0], 1);
  set(1, 0);
  mippre_refresh_row(ps, 0, env_clock(env));
  expect_consistent(ps);
  EXPECT_EQ(ps->min_inf[0], 0);
  EXPECT_EQ(ps->col_len[1], 0);
  EXPECT_EQ(ps->row_len[0], 1);
  EXPECT_DOUBLE_EQ(ps->min_act[0], -3);
}

TEST_F(RowReductions, EqualitySparsification) {
  // E (row 0): x0 + x1 + x2 = 2 over integers in [0, 3]; the targets are row 1.
  auto with = [](Row target, std::vector<double> lb = {0, 0, 0, 0, 0}, std::string types = "IIIII") {
    return make(std::move(lb), {3, 3, 3, 3, 3}, std::move(types),
                {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}, std::move(target)});
  };
  const RowCase cases[] = {
      {"proportional columns all cancel", with({{{0, 2}, {1, 2}, {2, 2}, {3, 1}}, 'L', 5}), 1, {{3, 1}}, 'L', 1},
      {"a multiplier of 20 is refused", with({{{0, 20}, {1, 20}, {2, 20}, {3, 1}}, 'L', 50}), 1,
       {{0, 20}, {1, 20}, {2, 20}, {3, 1}}, 'L', 50},
      {"the longest run of multipliers", with({{{0, 2}, {1, 2}, {2, -0.5}, {3, 1}}, 'L', 3}), 1,
       {{2, -2.5}, {3, 1}}, 'L', -1},
      {"a row holding only part of E", with({{{0, 2}, {1, 2}, {3, 1}}, 'L', 5}), 1, {{0, 2}, {1, 2}, {3, 1}}, 'L', 5},
      {"an emptied satisfied row is dropped", with({{{0, 1}, {1, 1}, {2, 1}}, 'L', 2}), 1, {}, 'L', 0, true},
      {"an emptied violated row stays empty", with({{{0, 1}, {1, 1}, {2, 1}}, 'G', 3}), 1, {}, 'G', 1},
  };
  for (const RowCase &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    double effort = 0;
    ASSERT_EQ(mippre_sparsify_equalities(env, ps, &effort), 0);
    EXPECT_GT(effort, 0);
    EXPECT_LE(effort, 1);
    if (c.removed) {
      EXPECT_LT(ps->row_len[c.row], 0);
    } else {
      expect_row(ps, c.row, c.terms, c.sense, c.rhs);
    }
    expect_row(ps, 0, {{0, 1}, {1, 1}, {2, 1}}, 'E', 2);  // E itself is never changed
    expect_consistent(ps);
  }
  // -2, -2, 0.5, 0.5: the run at 0.5 wins on magnitude.
  presolvestate *ps = load(make({0, 0, 0, 0, 0}, {3, 3, 3, 3, 3}, "IIIII",
                                {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'E', 2},
                                 {{{0, 2}, {1, 2}, {2, -0.5}, {3, -0.5}, {4, 1}}, 'L', 3}}));
  double effort = 0;
  ASSERT_EQ(mippre_sparsify_equalities(env, ps, &effort), 0);
  expect_row(ps, 1, {{0, 2.5}, {1, 2.5}, {4, 1}}, 'L', 4);
  // A larger limit of the multiplier (hidden 1055 = 0.04: below 25) lets 20 in.
  env->gen->AGG_PIVOT_RATIO = 0.04;
  ps = load(make({0, 0, 0, 0}, {3, 3, 3, 3}, "IIII",
                 {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}, {{{0, 20}, {1, 20}, {2, 20}, {3, 1}}, 'L', 50}}));
  ASSERT_EQ(mippre_sparsify_equalities(env, ps, &effort), 0);
  expect_row(ps, 1, {{3, 1}}, 'L', 10);
  env->gen->AGG_PIVOT_RATIO = 0.05;
  // Two-entry equality rows are left to the doubleton reductions.
  ps = load(make({0, 0, 0}, {3, 3, 3}, "III", {{{{0, 1}, {1, 1}}, 'E', 2}, {{{0, 1}, {1, 1}, {2, 1}}, 'L', 4}}));
  ASSERT_EQ(mippre_sparsify_equalities(env, ps, &effort), 0);
  expect_row(ps, 1, {{0, 1}, {1, 1}, {2, 1}}, 'L', 4);
}

TEST_F(RowReductions, NestedRowPairs) {
  // P (row 0): x + y <= 1 over binaries; R is row 1; z (column 2) binary
  // unless a case says otherwise.
  auto pair = [](Row r, std::string types = "BBB", double zub = 1) {
    return make({0, 0, 0}, {1, 1, zub}, std::move(types), {{{{0, 1}, {1, 1}}, 'L', 1}, std::move(r)});
  };
  struct Case {
    const char *name;
    Model model;
    int status;
    bool p_removed, r_removed;
    Terms r_terms;
    double r_rhs;
    double z_lb, z_ub;
  } cases[] = {
      {"R implies P", pair({{{0, 2}, {1, 2}, {2, 1}}, 'L', 2}), 0, true, false, {{0, 2}, {1, 2}, {2, 1}}, 2, 0, 1},
      {"P implies R", pair({{{0, 2}, {1, 2}, {2, 1}}, 'L', 3}), 0, false, true, {}, 0, 0, 1},
      {"R's binary tightened", pair({{{0, 2}, {1, 2}, {2, 3}}, 'L', 4}), 0, false, false, {{0, 2}, {1, 2}, {2, 1}},
       2, 0, 1},
      {"a 'G' R mirrored", pair({{{0, -2}, {1, -2}, {2, -3}}, 'G', -4}), 0, false, false,
       {{0, -2}, {1, -2}, {2, -1}}, -2, 0, 1},
      {"an equality R bounds z", pair({{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}, "BBI", 3), 0, true, false,
       {{0, 1}, {1, 1}, {2, 1}}, 2, 1, 3},
      {"an equality R fixes z", pair({{{0, 1}, {1, 1}, {2, 1}}, 'E', 4}, "BBI", 3), 0, true, false, {{0, 1}, {1, 1}},
       1, 3, 3},
      {"an equality R beyond z's bound", pair({{{0, 1}, {1, 1}, {2, 1}}, 'E', 5}, "BBI", 3), 1101, false, false, {},
       0, 0, 3},
      {"a ratio of 20 never pairs", pair({{{0, 20}, {1, 20}, {2, 3}}, 'L', 21}), 0, false, false,
       {{0, 20}, {1, 20}, {2, 3}}, 21, 0, 1},
      {"a ratio below 20 pairs", pair({{{0, 19}, {1, 19}, {2, 3}}, 'L', 20}), 0, false, false,
       {{0, 19}, {1, 19}, {2, 2}}, 19, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    double effort = 0;
    ASSERT_EQ(mippre_nested_row_pairs(env, ps, &effort), c.status);
    if (c.status) continue;
    EXPECT_GT(effort, 0);
    EXPECT_EQ(ps->row_len[0] < 0, c.p_removed);
    EXPECT_EQ(ps->row_len[1] < 0, c.r_removed);
    if (!c.r_removed) expect_row(ps, 1, c.r_terms, ps->sense[1], c.r_rhs);
    EXPECT_EQ(ps->lb[2], c.z_lb);
    EXPECT_EQ(ps->ub[2], c.z_ub);
    expect_consistent(ps);
  }
  // An equality row is never the inner row: x + y = 1 inside 2x + 2y + z <= 2.
  presolvestate *ps =
      load(make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 1}}, 'E', 1}, {{{0, 2}, {1, 2}, {2, 1}}, 'L', 2}}));
  double effort = 0;
  ASSERT_EQ(mippre_nested_row_pairs(env, ps, &effort), 0);
  EXPECT_GE(ps->row_len[0], 0);
  EXPECT_GE(ps->row_len[1], 0);
}

TEST_F(RowReductions, DominantBinaries) {
  // Columns y1, y2, y3 binary; w (column 3) continuous in [0, 1].
  auto model = [](std::vector<Row> rows, double w_lb = 0, double w_ub = 1) {
    return make({0, 0, 0, w_lb}, {1, 1, 1, w_ub}, "BBBC", std::move(rows));
  };
  const RowCase cases[] = {
      {"good value 0", model({{{{0, 5}, {1, 5}, {3, 1}}, 'L', 5}, {{{0, 3}, {3, 1}}, 'L', 3}}), 1, {{0, 1}, {3, 1}},
       'L', 1},
      {"good value 1", model({{{{0, -5}, {1, -5}, {3, 1}}, 'L', -5}, {{{0, -3}, {1, -3}, {3, 1}}, 'L', -3}}), 1,
       {{0, -1}, {1, -1}, {3, 1}}, 'L', -1},
      {"a clique row becomes an equation",
       model({{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}, {{{0, 1}, {1, 1}, {2, 1}}, 'G', 1}}), 0, {{0, 1}, {1, 1}, {2, 1}},
       'E', 1},
      {"a slack below 3 tol is not used", model({{{{0, 5}, {1, 5}, {3, 1}}, 'L', 1e-6}, {{{0, 3}, {3, 1}}, 'L', 3}}),
       1, {{0, 3}, {3, 1}}, 'L', 3},
      {"an infinite share is not used",
       model({{{{0, 5}, {1, 5}, {3, 1}}, 'L', 5}, {{{0, 3}, {3, 1}}, 'L', 3}}, 0, INF), 1, {{0, 3}, {3, 1}}, 'L', 3},
      {"a set of one binary changes nothing", model({{{{0, 5}, {1, 3}, {3, 1}}, 'L', 5}, {{{0, 3}, {3, 1}}, 'L', 3}}),
       1, {{0, 3}, {3, 1}}, 'L', 3},
  };
  for (const RowCase &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    ASSERT_EQ(mippre_dominant_binaries(env, ps), 0);
    expect_row(ps, c.row, c.terms, c.sense, c.rhs);
    expect_consistent(ps);
  }
  // A binary whose bounds are not exactly 0 and 1 never joins the set.
  Model m = model({{{{0, 5}, {1, 5}, {3, 1}}, 'L', 5}, {{{0, 3}, {3, 1}}, 'L', 3}});
  m.ub[1] = 0.5;
  presolvestate *ps = load(m);
  ASSERT_EQ(mippre_dominant_binaries(env, ps), 0);
  expect_row(ps, 1, {{0, 3}, {3, 1}}, 'L', 3);
}

TEST_F(RowReductions, DominatedBinaries) {
  // x (column 0) and y (column 1) binary in x + y <= 1 and 2x + 3y <= 4.
  const std::vector<Row> rows = {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 2}, {1, 3}}, 'L', 4}};
  struct Case {
    const char *name;
    Model model;
    bool y_fixed;
  } cases[] = {
      {"equal costs", make({0, 0}, {1, 1}, "BB", rows, {1, 1}), true},
      {"x dearer when minimising", make({0, 0}, {1, 1}, "BB", rows, {2, 1}), false},
      {"x dearer when maximising", make({0, 0}, {1, 1}, "BB", rows, {2, 1}, -1), true},
      {"y with a lower bound of 1", make({0, 1}, {1, 1}, "BB", rows, {1, 1}), false},
      {"no row forbids both at 1", make({0, 0}, {1, 1}, "BB", {{{{0, 1}, {1, 1}}, 'L', 2}}, {1, 1}), false},
      // x + y - 5w <= 1 lets each go up to 6 and x + y <= 1.5 to 1.5: both
      // are implied above 1 and neither is used to fix the other.
      {"implied above 1 by their rows",
       make({0, 0, 0}, {1, 1, 1}, "BBC", {{{{0, 1}, {1, 1}, {2, -5}}, 'L', 1}, {{{0, 1}, {1, 1}}, 'L', 1.5}}, {1, 1, 0}),
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    ASSERT_EQ(mippre_dominated_binaries(env, ps), 0);
    EXPECT_EQ(ps->col_len[1] < 0, c.y_fixed);
    EXPECT_GE(ps->col_len[0], 0);
    expect_consistent(ps);
  }
}

// Through VNTpresolve: the switches turn the steps off and on.
class RowReductionSwitches : public RowReductions {
 protected:
  // With `spent`, the efforts of the run go there (its budgeted reductions
  // start at `start`).
  int presolve(const Model &m, mippre_efforts *spent = nullptr, const mippre_efforts &start = {}) {
    drop();
    lp = mippre_harness::build(env, m);
    return spent ? mippre_harness::presolve_counted(env, lp, spent, start) : VNTpresolve(env, lp, 0);
  }
  Model reduced() {
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    return red ? mippre_harness::read_model(env, red) : Model{};
  }
};

// The edge cases through the whole presolve (maximising the sum of the
// columns, primal reductions only): each reduction's result, then what the
// other reductions make of it, read back from the reduced problem.
TEST_F(RowReductionSwitches, EdgeCasesThroughPresolve) {
  struct Case {
    const char *name;
    Model model;
    std::vector<Row> rows;      // of the reduced problem, columns kept in place
    std::vector<double> lb, ub;  // its bounds
  } cases[] = {
      {"excess, then rounding", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 3}, {2, 3}}, 'L', 5.5}}),
       {{{{1, 1}, {2, 1}}, 'L', 1}}, {0, 0, 0}, {1, 1, 1}},
      // x2 + x3 <= 1.3 after the drop; integer rows round the rhs down.
      {"small entry dropped", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 0.2}, {1, 1}, {2, 1}}, 'L', 1.5}}),
       {{{{1, 1}, {2, 1}}, 'L', 1}}, {0, 0, 0}, {1, 1, 1}},
      {"snapped to the room", make({0, 0}, {1, 1}, "BB", {{{{0, 1.0000001}, {1, 1}}, 'L', 1}}),
       {{{{0, 1}, {1, 1}}, 'L', 1}}, {0, 0}, {1, 1}},
      // The target keeps x3 <= 1, which becomes its bound.
      {"sparsified target", make({0, 0, 0, 0}, {3, 3, 3, 3}, "IIII",
                                 {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}, {{{0, 2}, {1, 2}, {2, 2}, {3, 1}}, 'L', 5}}),
       {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}}, {0, 0, 0, 0}, {2, 2, 2, 1}},
      {"nested: R implies P",
       make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 2}, {1, 2}, {2, 1}}, 'L', 2}}),
       {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}}, {0, 0, 0}, {1, 1, 1}},
      {"nested: P implies R",
       make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 2}, {1, 2}, {2, 1}}, 'L', 3}}),
       {{{{0, 1}, {1, 1}}, 'L', 1}}, {0, 0, 0}, {1, 1, 1}},
      {"nested: R's binary tightened",
       make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 2}, {1, 2}, {2, 3}}, 'L', 4}}),
       {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}}, {0, 0, 0}, {1, 1, 1}},
      {"nested: an equality R bounds z",
       make({0, 0, 0}, {1, 1, 3}, "BBI", {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}}),
       {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}}, {0, 0, 1}, {1, 1, 2}},
      {"dominant binaries", make({0, 0, 0}, {1, 1, 1}, "BBC", {{{{0, 5}, {1, 5}, {2, 1}}, 'L', 5}, {{{0, 3}, {2, 1}}, 'L', 3}}),
       {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}}, {0, 0, 0}, {1, 1, 1}},
      {"a clique row becomes an equation",
       make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}, {{{0, 1}, {1, 1}, {2, 1}}, 'G', 1}}),
       {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 1}}, {0, 0, 0}, {1, 1, 1}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.model.obj.assign(c.model.lb.size(), 1.0);
    c.model.objsen = -1;
    ASSERT_EQ(presolve(c.model), 0);
    const Model r = reduced();
    SCOPED_TRACE(mippre_harness::describe(r));
    ASSERT_EQ(r.rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(r.rows[i].terms, c.rows[i].terms);
      EXPECT_EQ(r.rows[i].sense, c.rows[i].sense);
      EXPECT_EQ(r.rows[i].rhs, c.rows[i].rhs);
    }
    EXPECT_EQ(r.lb, c.lb);
    EXPECT_EQ(r.ub, c.ub);
  }
}

TEST_F(RowReductionSwitches, CoefficientTighteningFollowsCoeredind) {
  // 1.0000001 x0 + x1 <= 1: snapped to 1 while coefficient reduction is on.
  Model m = make({0, 0}, {1, 1}, "BB", {{{{0, 1.0000001}, {1, 1}}, 'L', 1}}, {1, 1}, -1);
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE("COEREDIND " + std::to_string(level));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, level), 0);
    ASSERT_EQ(presolve(m), 0);
    const Model r = reduced();
    if (level == 0) {
      EXPECT_TRUE(r.rows.empty() || r.rows[0].terms[0].second == 1.0000001) << mippre_harness::describe(r);
    } else {
      ASSERT_EQ(r.rows.size(), 1u);
      EXPECT_EQ(r.rows[0].terms[0].second, 1);
    }
  }
}

TEST_F(RowReductionSwitches, DominatedBinariesFollow2038AndReduce) {
  // x + y <= 1, 2x + 3y <= 4 and 2x + y + w >= 1: x dominates y (no
  // dearer, asks no more of any row) and both at 1 break the first row.
  // Without coefficient reduction nothing else applies.
  const Model m = make({0, 0, 0}, {1, 1, 1}, "BBC",
                       {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 2}, {1, 3}}, 'L', 4}, {{{0, 2}, {1, 1}, {2, 1}}, 'G', 1}},
                       {1, 1, 5});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  struct Case {
    int dominance, reduce, columns;
  } cases[] = {{1, 3, 2}, {0, 3, 3}, {-1, 3, 2}, {1, 1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE("DOMINANCE = " + std::to_string(c.dominance) + ", REDUCE " + std::to_string(c.reduce));
    env->mip->DOMINANCE = c.dominance;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    ASSERT_EQ(presolve(m), 0);
    EXPECT_EQ(reduced().n(), c.columns) << mippre_harness::describe(reduced());
  }
  env->mip->DOMINANCE = 1;
}

TEST_F(RowReductionSwitches, NestedPairsAndSparsificationFollow1071) {
  // P: x + y <= 1 inside R: 2x + 2y + 3z <= 4 (max z so nothing is fixed):
  // R's z coefficient becomes 1 with rhs 2 while 1071 is on.
  const Model nested =
      make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 1}, {1, 1}}, 'L', 1}, {{{0, 2}, {1, 2}, {2, 3}}, 'L', 4}}, {1, 1, 1}, -1);
  // Probing would strengthen R's z coefficient by itself, and so would the
  // coefficient rules of the cover activities (coefficient reduction).
  ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  for (int sparsify_rows : {0, 1, 2}) {
    SCOPED_TRACE("SPARSIFY_ROWS = " + std::to_string(sparsify_rows));
    env->gen->SPARSIFY_ROWS = sparsify_rows;
    mippre_efforts e;
    ASSERT_EQ(presolve(nested, &e), 0);
    EXPECT_EQ(e.nested_calls > 0, sparsify_rows != 0);
    EXPECT_EQ(e.sparsify_calls > 0, sparsify_rows != 0);
    const Model r = reduced();
    double zcoef = 0;
    for (const Row &row : r.rows)
      for (auto [j, v] : row.terms)
        if (j == 2 && row.terms.size() == 3) zcoef = v;
    if (sparsify_rows) {
      EXPECT_EQ(zcoef, 1);
    } else {
      EXPECT_NE(zcoef, 1);
    }
  }
  env->gen->SPARSIFY_ROWS = 1;
}

TEST_F(RowReductionSwitches, DominantBinariesFollow1091) {
  // y1 + y2 + y3 <= 1 and y1 + y2 + 2 y3 >= 1: with 1091 on the first
  // becomes an equation.
  const Model m = make({0, 0, 0}, {1, 1, 1}, "BBB",
                       {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}, {{{0, 1}, {1, 1}, {2, 2}}, 'G', 1}}, {1, 2, 3});
  // Coefficient reduction or probing would make the second row parallel to
  // the first.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, 0), 0);
  for (int dominant_binaries : {0, 1}) {
    SCOPED_TRACE("DOMINANT_BINARIES = " + std::to_string(dominant_binaries));
    env->gen->DOMINANT_BINARIES = dominant_binaries;
    ASSERT_EQ(presolve(m), 0);
    const Model r = reduced();
    SCOPED_TRACE(mippre_harness::describe(r));
    bool equation = false;
    for (const Row &row : r.rows) equation = equation || row.sense == 'E';
    EXPECT_EQ(equation, dominant_binaries == 1);
  }
  env->gen->DOMINANT_BINARIES = 1;
}

TEST_F(RowReductionSwitches, EmptiedViolatedRowIsReportedInfeasible) {
  // x0 + x1 + x2 = 2 and x0 + x1 + x2 >= 3: sparsification leaves 0 >= 1.
  const Model m = make({0, 0, 0, 0}, {3, 3, 3, 3}, "IIII",
                       {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 2}, {{{0, 1}, {1, 1}, {2, 1}, {3, 0.5}}, 'G', 4.5}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 3), 0);
  EXPECT_EQ(presolve(m), VNTERR_PRESLV_INForUNBD);
}

// The effort rule: each call adds min(1, work / budget), and the driver
// calls a budgeted reduction only while its sum is below 10. The model
// makes one sparsification call spend more than its budget: 500 rows hold
// the equality's columns in proportion, and each of them cancels against it.
TEST_F(RowReductionSwitches, BudgetedReductionsStopAtTenBudgets) {
  Model m;
  const int rows = 500, n = 3 + rows;
  m.lb.assign(n, 0);
  m.ub.assign(n, 3);
  m.ctype.assign(n, 'I');
  m.obj.assign(n, 1);
  m.rows.push_back({{{0, 1}, {1, 1}, {2, 1}}, 'E', 2});
  for (int i = 0; i < rows; ++i) {
    const double f = 1 + i % 5;
    m.rows.push_back({{{0, f}, {1, f}, {2, f}, {3 + i, 1}}, 'L', 2 * f + 1});
  }
  mippre_set_debug_checks(env, false);
  struct Case {
    double start_sparsify, start_nested;
    int sparsify_calls, nested_calls;  // -1: more than one
  } cases[] = {{0, 0, -1, -1}, {9.5, 10, 1, 0}, {10, 9.5, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE("starting at " + std::to_string(c.start_sparsify) + ", " + std::to_string(c.start_nested));
    mippre_efforts start;
    start.sparsify = c.start_sparsify;
    start.nested = c.start_nested;
    mippre_efforts e;
    ASSERT_EQ(presolve(m, &e, start), 0);
    // -1: called in every pass (more than one).
    for (auto [calls, expected] : {std::pair{e.sparsify_calls, c.sparsify_calls}, {e.nested_calls, c.nested_calls}})
      if (expected < 0) {
        EXPECT_GT(calls, 1);
      } else {
        EXPECT_EQ(calls, expected);
      }
    // The first call spent its whole budget: it counts exactly 1.
    if (c.start_sparsify < 10) {
      EXPECT_GE(e.sparsify, c.start_sparsify + 1);
    }
    if (c.sparsify_calls == 1) {
      EXPECT_DOUBLE_EQ(e.sparsify, c.start_sparsify + 1);
    }
    // The rows lost the equality's columns: x_(3+i) <= 1 each.
    EXPECT_EQ(reduced().rows.size(), c.start_sparsify < 10 ? 1u : size_t(rows) + 1);
  }
}

}  // namespace
