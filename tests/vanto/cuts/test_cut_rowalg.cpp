// Cut-row algebra over workspace rows: tags and generations of row
// additions, slack elimination (exact and relaxed), rounded aggregation,
// small terms into the rhs, rhs snapping, the infeasibility row, and the
// validity of eliminated combinations at every integer point of a box.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cut_ws_testutil.h"

namespace {

struct AlgFixture : ::testing::Test {
  WsHolder h;
  cutrow *r = nullptr;
  void use(const WsModel &md) {
    h.load(md);
    cut_row_free(&r);
    ASSERT_EQ(cut_row_create(&r, md.n(), md.m(), &h.clock), 0);
  }
  void TearDown() override { cut_row_free(&r); }
};

// Rows: 0: x + y <= 1 ('L'), 1: x + 2y >= 1 ('G'), 2: x - y = 0 ('E').
const WsModel k_three_rows{"BB", {0, 0}, {1, 1}, {{{1, 1}, 'L', 1}, {{1, 2}, 'G', 1}, {{1, -1}, 'E', 0}}};

TEST_F(AlgFixture, RowAdditionTagsAndGenerations) {
  use(k_three_rows);
  h.ws->rgen[1] = 4;
  struct Case {
    std::vector<std::pair<int32_t, double>> adds;
    int32_t tag;
    int32_t gen;
  };
  const Case cases[] = {
      {{{0, 1.0}}, 1, 0},
      {{{1, -1.0}}, ~1, 4},
      {{{0, 2.0}}, CUT_ROW_TAG_MIXED, 0},
      {{{0, 1.0}, {2, 1.0}}, CUT_ROW_TAG_MIXED, 0},
      {{{0, 1e-11}}, 0, 0},
  };
  for (const Case &c : cases) {
    cut_row_clear(r, &h.clock);
    for (auto [i, mu] : c.adds) cut_row_add_ws_row(r, h.ws, i, &h.clock, mu);
    EXPECT_EQ(r->tag, c.tag);
    EXPECT_EQ(cut_row_generation(r), c.gen);
  }
  // Row 1 taken with -1: -x - 2y + s1 <= -1.
  cut_row_clear(r, &h.clock);
  cut_row_add_ws_row(r, h.ws, 1, &h.clock, -1.0);
  EXPECT_EQ(dense(r, 5), (std::vector<double>{-1, -2, 0, 1, 0}));
  EXPECT_EQ(cut_row_rhs(r), -1.0);
}

TEST_F(AlgFixture, SlackElimination) {
  use(k_three_rows);
  // The 'L' row is an equation in its slack: eliminating leaves 0 <= 0.
  cut_row_add_ws_row(r, h.ws, 0, &h.clock, 1.0);
  cut_row_eliminate_slacks(r, h.ws, &h.clock);
  EXPECT_EQ(cut_row_length(r), 0);
  EXPECT_EQ(cut_row_rhs(r), 0.0);
  // The slack of an 'E' row has bounds [0, 0]: dropped, rhs unchanged.
  cut_row_clear(r, &h.clock);
  cut_row_add_coef(r, 0, &h.clock, 1.0);
  cut_row_add_coef(r, 4, &h.clock, 3.0);
  cut_row_set_rhs(r, 2.0);
  cut_row_eliminate_slacks(r, h.ws, &h.clock);
  EXPECT_EQ(dense(r, 5), (std::vector<double>{1, 0, 0, 0, 0}));
  EXPECT_EQ(cut_row_rhs(r), 2.0);
  // A 'G' slack with a stale map: -s1 replaced by its row.
  cut_row_clear(r, &h.clock);
  r->index[0] = 3;
  r->value[0] = 2.0;
  r->len = 1;
  cut_row_eliminate_slacks(r, h.ws, &h.clock);  // 2 s1 = 2 (x + 2y - 1)
  EXPECT_EQ(dense(r, 5), (std::vector<double>{2, 4, 0, 0, 0}));
  EXPECT_EQ(cut_row_rhs(r), 2.0);
  EXPECT_EQ(r->tag, CUT_ROW_TAG_MIXED);
}

TEST_F(AlgFixture, RoundedAggregation) {
  const double inf = 1e20;
  // 2x + 2y + z <= 3 and 2x + 2y - w <= 3 with w continuous and unbounded.
  use({"IICC", {0, 0, 0, 0}, {5, 5, 4, inf}, {{{2, 2, 1, 0}, 'L', 3}, {{2, 2, 0, -1}, 'L', 3}}});
  cut_row_add_ws_row_rounded(r, h.ws, 0, &h.clock, 0.5);
  // The slack is integral only when the row is; here it is continuous.
  EXPECT_EQ(dense(r, 6), (std::vector<double>{1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(cut_row_rhs(r), 1.0);
  EXPECT_EQ(r->tag, CUT_ROW_TAG_MIXED);
  cut_row_clear(r, &h.clock);
  cut_row_add_ws_row_rounded(r, h.ws, 1, &h.clock, 0.5);
  EXPECT_EQ(cut_row_rhs(r), 1e75);
  cut_row_clear(r, &h.clock);
  cut_row_add_ws_row_rounded(r, h.ws, 0, &h.clock, 1.0);
  EXPECT_EQ(r->tag, 1);
}

TEST_F(AlgFixture, SmallCoefficientsAndRangesIntoTheRhs) {
  const double inf = 1e20;
  use({"CCC", {0, -1, 0}, {2, 3, inf}, {{{1, 1, 1}, 'L', 1}}});
  auto fill = [&](std::vector<double> v, double rhs) {
    cut_row_clear(r, &h.clock);
    for (int32_t j = 0; j < 3; ++j) cut_row_add_coef(r, j, &h.clock, v[size_t(j)]);
    cut_row_set_rhs(r, rhs);
  };
  int all = -1;
  fill({1e-3, -2e-3, 5}, 1);
  cut_row_drop_small_coefs(r, h.ws, &all, &h.clock, 10.0);
  EXPECT_EQ(all, 1);  // every needed bound is finite: the row empties
  EXPECT_EQ(cut_row_length(r), 0);
  EXPECT_DOUBLE_EQ(cut_row_rhs(r), 1.006);
  fill({1e-3, -2e-3, -5}, 1);
  cut_row_drop_small_coefs(r, h.ws, &all, &h.clock, 10.0);
  EXPECT_EQ(all, 0);  // -5 x2 needs the infinite upper bound: stays
  EXPECT_EQ(dense(r, 4), (std::vector<double>{0, 0, -5, 0}));
  EXPECT_DOUBLE_EQ(cut_row_rhs(r), 1 - 0 - (-2e-3 * 3));
  fill({1e-3, -2e-3, 5}, 1);
  cut_row_drop_small_coefs(r, h.ws, &all, &h.clock, 1e-2);
  EXPECT_EQ(all, 1);
  EXPECT_EQ(cut_row_length(r), 1);

  struct Snap {
    double rhs;
    double want;
    int changed;
  };
  const Snap snaps[] = {{2.99999999999, 3, 0}, {2.9999995, 3, 1}, {2.5, 2.5, 0}, {3.0000005, 3.0000005, 0}};
  for (const Snap &s : snaps) {
    fill({0, 0, 1}, s.rhs);
    int changed = 0;
    cut_row_drop_small_ranges(r, h.ws, &changed, &h.clock, 1e-6);
    EXPECT_EQ(cut_row_rhs(r), s.want) << s.rhs;
    EXPECT_EQ(changed, s.changed) << s.rhs;
  }
  // x0 with range 2 and coefficient 1e-7 is relaxed at its lower bound;
  // x2 has an infinite range and stays whatever its coefficient.
  fill({1e-7, 0, 1e-9}, 0.5);
  int changed = 0;
  cut_row_drop_small_ranges(r, h.ws, &changed, &h.clock, 1e-6);
  EXPECT_EQ(dense(r, 4), (std::vector<double>{0, 0, 1e-9, 0}));
  EXPECT_EQ(changed, 1);
}

TEST_F(AlgFixture, InfeasibilityRowPrefersFiniteBounds) {
  struct Case {
    std::vector<double> lb, ub;
    std::vector<double> coefs;
    double rhs;
  };
  const double inf = 1e20;
  const Case cases[] = {
      {{0, 0}, {1, 1}, {1, 0}, -1},
      {{-inf, 0}, {5, 1}, {-1, 0}, -6},
      {{-3e6, 2e6}, {4e6, 2.5e6}, {0, 1}, 2e6 - 1},
      {{-inf, -inf}, {inf, inf}, {0, 0}, -1},  // nothing finite: 0 <= -1
  };
  for (const Case &c : cases) {
    WsModel md{"CC", c.lb, c.ub, {{{1, 1}, 'L', 1}}};
    use(md);
    cut_row_add_coef(r, 0, &h.clock, 3.0);
    r->generation = 7;
    cut_row_make_infeasible(r, h.ws, &h.clock);
    EXPECT_EQ(dense(r, 3), (std::vector<double>{c.coefs[0], c.coefs[1], 0}));
    EXPECT_EQ(cut_row_rhs(r), c.rhs);
    EXPECT_EQ(cut_row_generation(r), 0);
    EXPECT_EQ(r->tag, CUT_ROW_TAG_MIXED);
    cut_row_free(&r);
  }
}

// Random combinations of rows of random small models with slacks
// eliminated hold at every integer point of the box that satisfies the rows.
TEST(CutRowAlgebraProperty, EliminatedCombinationsHoldAtFeasiblePoints) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> coef(-3, 3), pick(0, 2);
  const char senses[] = "LGE";
  for (int trial = 0; trial < 200; ++trial) {
    WsModel md{"III", {0, 0, 0}, {2, 2, 2}, {}};
    for (int i = 0; i < 3; ++i) {
      WsRow row{{double(coef(rng)), double(coef(rng)), double(coef(rng))}, senses[pick(rng)], double(coef(rng) + 2)};
      md.rows.push_back(row);
    }
    WsHolder h;
    h.load(md);
    cutrow *r = nullptr;
    ASSERT_EQ(cut_row_create(&r, 3, 3, &h.clock), 0);
    for (int i = 0; i < 3; ++i) {
      double mu = coef(rng) * 0.5;
      // Inequalities keep their direction only with a multiplier of the
      // right sign; the slack makes any sign valid for the equation form.
      cut_row_add_ws_row(r, h.ws, i, &h.clock, mu);
    }
    // The combination is an equation; subtracting a slack (>= 0) makes it
    // an inequality that elimination must keep valid.
    cut_row_add_coef(r, 3 + pick(rng), &h.clock, -1.0);
    cut_row_eliminate_slacks(r, h.ws, &h.clock);
    for (int32_t k = 0; k < cut_row_length(r); ++k) EXPECT_LT(cut_row_indices(r)[k], 3);
    for (int a = 0; a <= 2; ++a)
      for (int b = 0; b <= 2; ++b)
        for (int c = 0; c <= 2; ++c) {
          double x[3] = {double(a), double(b), double(c)};
          bool feasible = true;
          for (const WsRow &row : md.rows) {
            double act = row.a[0] * a + row.a[1] * b + row.a[2] * c;
            if ((row.sense == 'L' && act > row.rhs) || (row.sense == 'G' && act < row.rhs) ||
                (row.sense == 'E' && act != row.rhs))
              feasible = false;
          }
          if (!feasible) continue;
          EXPECT_LE(cut_row_activity(r, x, &h.clock), cut_row_rhs(r) + 1e-9)
              << "trial " << trial << " point " << a << b << c;
        }
    cut_row_free(&r);
  }
}

}  // namespace
