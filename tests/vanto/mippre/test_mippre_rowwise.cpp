// The row-wise copy of the solver state and the root slack classes.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_rowwise.h"
#include "struct_testutil.h"

namespace {

using structtest::Model;
using structtest::StructEnv;
using Entries = std::vector<std::pair<int, double>>;

class MippreRowwise : public StructEnv {};

TEST_F(MippreRowwise, RowsOrderBinariesThenIntegersByMagnitudeThenTheRest) {
  // Columns B (1), I (-7), C (5), B (-3), I (2) in one row.
  Model m;
  // The third letter makes column 2 continuous, so its larger coefficients test that the column
  // type outranks magnitude.
  m.ctype = "BICBI";
  m.rows = {{{{0, 1}, {1, -7}, {2, 5}, {3, -3}, {4, 2}}, 'L', 10}, {{{2, 4}, {4, 1}}, 'G', 1}};
  build(m);
  // Within a type the absolute value decides and the sign is kept: -3 goes ahead of 1 among the
  // binaries, and -7 ahead of 2 among the integers.
  EXPECT_EQ(row(0), (Entries{{3, -3}, {0, 1}, {1, -7}, {4, 2}, {2, 5}}));
  // A 'G' row keeps its coefficients as given, without negation.
  EXPECT_EQ(row(1), (Entries{{4, 1}, {2, 4}}));
  EXPECT_EQ(s->rwnrows, 2);
  EXPECT_EQ(s->rwncols, 5);
  EXPECT_EQ(s->rwnnz, 7);
  // The start array has one entry more than there are rows, and the last equals the nonzero count,
  // here 5 + 2.
  EXPECT_EQ(s->rwbeg[2], 7);
  EXPECT_EQ(s->sosbeg, nullptr);
  EXPECT_EQ(s->sosind, nullptr);
}

TEST_F(MippreRowwise, ObjectiveRowHoldsSenseTimesCoefficientsInRowOrder) {
  struct Case {
    int objsen;
    double sign;
  };
  for (Case c : {Case{1, 1.0}, Case{-1, -1.0}}) {
    SCOPED_TRACE(c.objsen);
    Model m;
    m.ctype = "CBIB";
    m.obj = {2, 0, 4, -5};
    m.objsen = c.objsen;
    m.offset = 3;
    m.rows = {{{{0, 1}, {1, 1}}, 'L', 1}};
    build(m);
    // Column 1 has cost 0 and gets no entry, which leaves columns 3 (binary), 2 (integer) and 0
    // (continuous) in that order.
    ASSERT_EQ(s->objcnt, 3);
    EXPECT_EQ(s->objind[0], 3);
    EXPECT_EQ(s->objval[0], -5 * c.sign);
    EXPECT_EQ(s->objind[1], 2);
    EXPECT_EQ(s->objval[1], 4 * c.sign);
    EXPECT_EQ(s->objind[2], 0);
    EXPECT_EQ(s->objval[2], 2 * c.sign);
    // The constant term takes the sense too: with objsen -1 the offset 3 is stored as -3.
    EXPECT_EQ(s->objoffset, 3 * c.sign);
  }
}

TEST_F(MippreRowwise, EmptyProblemBuilds) {
  build(Model{});
  EXPECT_EQ(s->rwnrows, 0);
  EXPECT_EQ(s->rwnnz, 0);
  EXPECT_EQ(s->objcnt, 0);
  // Even with no rows the start array must exist, because its closing entry is still read.
  ASSERT_NE(s->rwbeg, nullptr);
  EXPECT_EQ(s->rwbeg[0], 0);
  EXPECT_EQ(mippre_root_structure(env, lp, s), 0);
}

TEST_F(MippreRowwise, SharedSosColumnListsBothSetsInOrder) {
  Model m;
  m.ctype = "BBBB";
  m.rows = {{{{0, 1}, {3, 1}}, 'L', 1}};
  m.sos1 = {{0, 1}, {1, 2, 3}};
  build(m);
  ASSERT_NE(s->sosbeg, nullptr);
  const std::vector<int64_t> beg(s->sosbeg, s->sosbeg + 5);
  // Column 1 belongs to both sets and takes positions 1 and 2; the other columns take one each, so
  // the starts run 0, 1, 3, 4, 5.
  EXPECT_EQ(beg, (std::vector<int64_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(std::vector<int>(s->sosind, s->sosind + 5), (std::vector<int>{0, 0, 1, 1, 1}));
}

TEST_F(MippreRowwise, UndefinedObjectiveCoefficientStays) {
  Model m;
  m.ctype = "CC";
  m.rows = {{{{0, 1}, {1, 1}}, 'L', 1}};
  build(m);
  // The NaN is put straight into the problem data after the first build, so the matrix has to be
  // built again on the same state.
  lp->lpdata->obj[1] = std::nan("");
  ASSERT_EQ(mippre_build_rowwise_matrix(lp, s, env_clock(env)), 0);
  ASSERT_EQ(s->objcnt, 1);
  EXPECT_EQ(s->objind[0], 1);
  // NaN compares unequal even to itself, so an equality check could not confirm it.
  EXPECT_TRUE(std::isnan(s->objval[0]));
}

TEST_F(MippreRowwise, CloneCopiesEveryPartAndFreeResetsCounts) {
  Model m;
  m.ctype = "BIC";
  m.obj = {1, 2, 3};
  m.rows = {{{{0, 1}, {1, 2}, {2, 3}}, 'L', 4}, {{{1, 1}}, 'G', 1}};
  m.sos1 = {{0, 2}};
  build(m);
  mipstate copy{};
  // Starting at -1 shows that the clone itself writes the counts.
  copy.rwnrows = -1;
  copy.rwnnz = -1;
  ASSERT_EQ(mippre_clone_rowwise_matrix(&copy, s, env_clock(env)), 0);
  EXPECT_EQ(copy.rwnrows, 2);
  EXPECT_EQ(copy.rwnnz, 4);
  EXPECT_NE(copy.rwind, s->rwind);
  EXPECT_EQ(std::memcmp(copy.rwind, s->rwind, 4 * sizeof(int32_t)), 0);
  EXPECT_EQ(std::memcmp(copy.rwval, s->rwval, 4 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(copy.rwend, s->rwend, 2 * sizeof(int64_t)), 0);
  EXPECT_EQ(copy.objcnt, 3);
  EXPECT_EQ(std::memcmp(copy.objind, s->objind, 3 * sizeof(int32_t)), 0);
  // Three columns need four starts, and the single set has two members.
  EXPECT_EQ(std::memcmp(copy.sosbeg, s->sosbeg, 4 * sizeof(int64_t)), 0);
  EXPECT_EQ(std::memcmp(copy.sosind, s->sosind, 2 * sizeof(int32_t)), 0);
  mippre_free_rowwise_matrix(&copy);
  // Freeing puts the row and nonzero counts back to -1 but the objective count to 0, and leaves
  // the column count alone.
  EXPECT_EQ(copy.rwnrows, -1);
  EXPECT_EQ(copy.rwnnz, -1);
  EXPECT_EQ(copy.objcnt, 0);
  EXPECT_EQ(copy.rwncols, 3);
  EXPECT_EQ(copy.rwbeg, nullptr);
  EXPECT_EQ(copy.sosind, nullptr);
}

// Slack classes: (ctype, row, expected type, expected bound).
TEST_F(MippreRowwise, SlackClasses) {
  struct Case {
    const char *what;
    const char *ctype;
    structtest::Row row;
    char type;
    double bound;
  };
  // The bound is the largest slack the column bounds allow. For a 'L' row it is the right-hand
  // side minus the least activity: 3 - (-2) = 5 with coefficient -2 on a binary. For the 'G' row
  // it is the greatest activity minus the right-hand side: 10 + 2 * 10 - 4 = 26.
  const Case cases[] = {
      {"binary packing", "BB", {{{0, 1}, {1, 1}}, 'L', 1}, 'B', 1},
      // The slack 1.5 - x1 - x2 takes the values 1.5, 0.5 and -0.5: not
      // integral, though the columns and coefficients are.
      {"rhs 1.5", "BB", {{{0, 1}, {1, 1}}, 'L', 1.5}, 'C', 1.5},
      {"general integers", "BI", {{{0, 1}, {1, 1}}, 'L', 1}, 'I', 1},
      {"binaries with bound 2", "BB", {{{0, 1}, {1, 1}}, 'L', 2}, 'I', 2},
      {"rhs 2.5", "II", {{{0, 1}, {1, 1}}, 'L', 2.5}, 'C', 2.5},
      {"continuous column", "BC", {{{0, 1}, {1, 1}}, 'L', 3}, 'C', 3},
      {"coefficient 0.5", "BI", {{{0, 0.5}, {1, 1}}, 'L', 3}, 'C', 3},
      {"negative integral coefficient", "BI", {{{0, -2}, {1, 1}}, 'L', 3}, 'I', 5},
      {"negative fractional coefficient", "BI", {{{0, -0.5}, {1, 1}}, 'L', 3}, 'C', 3.5},
      {"greater-equal row", "II", {{{0, 1}, {1, 2}}, 'G', 4}, 'I', 26},
      {"equality", "BB", {{{0, 1}, {1, 1}}, 'E', 1}, 'C', 0},
      {"semi-continuous column", "BS", {{{0, 1}, {1, 1}}, 'L', 12}, 'C', 12},
  };
  // Implied integers would retype the continuous columns of these rows.
  ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, 0), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Model m;
    m.ctype = c.ctype;
    m.rows = {c.row};
    build(m, true);
    // Each model has two columns and one row, so index 2 is the slack of that row.
    EXPECT_EQ(s->ctypeslack[2], c.type);
    EXPECT_DOUBLE_EQ(s->globalub[2], c.bound);
  }
}

TEST_F(MippreRowwise, UnboundedActivityGivesInfiniteSlackBound) {
  Model m;
  m.ctype = "II";
  // A lower bound of -1e20 counts as infinite, so the least activity has no finite value and the
  // right-hand side 4 must not shift the slack bound.
  m.lb = {0, -1e20};
  m.ub = {10, 10};
  m.rows = {{{{0, 1}, {1, 1}}, 'L', 4}};
  build(m, true);
  EXPECT_EQ(s->globalub[2], 1e20);
  // An infinite bound does not cost the slack its integrality, which rests on the integer columns,
  // coefficients and right-hand side.
  EXPECT_EQ(s->ctypeslack[2], 'I');
}

}  // namespace
