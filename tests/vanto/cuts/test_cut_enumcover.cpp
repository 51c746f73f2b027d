// Enumerated covers: which row sides the root set-up stores (2 .. p items,
// both sides of an equality, marks), and the separator's cuts, budget and
// duplicates, with every parameter of the environment restored.
#include <gtest/gtest.h>

#include <vector>

#include "base/env.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_enumcover.h"
#include "cuts/cut_gubcover.h"
#include "cuts/cut_pool.h"
#include "vanto/vanto.h"

namespace {

struct EnvHolder {
  VNTENVptr env = nullptr;
  EnvHolder() {
    int st = 0;
    env = VNTopenVANTO(&st);
  }
  ~EnvHolder() { VNTcloseVANTO(&env); }
};

// Row 0 (L): 3x0 + 3x1 + 3x2 <= 5 (three items); row 1 (L): four items
// 2x3 + 2x4 + 2x5 + 3x6 <= 5; row 2 (E): 2x0 + 2x7 = 2 (two items on each
// side).
WsModel rows_model() {
  WsModel md;
  md.ctype = "BBBBBBBB";
  md.lb.assign(8, 0.0);
  md.ub.assign(8, 1.0);
  md.rows = {{{3, 3, 3, 0, 0, 0, 0, 0}, 'L', 5}, {{0, 0, 0, 2, 2, 2, 3, 0}, 'L', 5},
             {{2, 0, 0, 0, 0, 0, 0, 2}, 'E', 2}};
  return md;
}

TEST(EnumCover, RootSetupStoresShortRows) {
  EnvHolder e;
  ASSERT_NE(e.env, nullptr);
  struct Case {
    int p;
    int32_t rows;
    std::vector<uint32_t> marks;
  };
  const uint32_t own = CUT_COVER_MARK_ENUM, neg = CUT_COVER_MARK_ENUMNEG;
  const std::vector<Case> cases = {
      {0, 0, {0, 0, 0}},               // off
      {2, 2, {0, 0, own | neg}},       // only the equality's two sides
      {3, 3, {own, 0, own | neg}},     // a row of exactly p items is stored
      {4, 4, {own, own, own | neg}},   // ... p + 1 is not (above: p = 3)
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.p);
    WsHolder h;
    ASSERT_NO_FATAL_FAILURE(h.load(rows_model()));
    std::vector<uint32_t> marks(3, 0);
    enumcoverdata *d = nullptr;
    ASSERT_EQ(cut_enumcover_root_setup(e.env, h.ws, c.p, marks.data(), 1000, &d), 0);
    EXPECT_EQ(cut_enumcover_rows(d), c.rows);
    EXPECT_EQ(d != nullptr, c.rows > 0);
    EXPECT_EQ(marks, c.marks);
    cut_free_enumcover_data(&d);
    EXPECT_EQ(d, nullptr);
  }
  // No room for the masks: nothing stored.
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(rows_model()));
  std::vector<uint32_t> marks(3, 0);
  enumcoverdata *d = nullptr;
  ASSERT_EQ(cut_enumcover_root_setup(e.env, h.ws, 4, marks.data(), 1, &d), 0);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(marks, std::vector<uint32_t>(3, 0));
}

TEST(EnumCover, SeparatorCutsAndBudget) {
  EnvHolder e;
  ASSERT_NE(e.env, nullptr);
  ASSERT_EQ(VNTsetintparam(e.env, VNT_PARAM_SIMDISPLAY, 2), 0);
  ASSERT_EQ(VNTsetdblparam(e.env, VNT_PARAM_EPRHS, 1e-7), 0);
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(rows_model()));
  std::vector<uint32_t> marks(3, 0);
  enumcoverdata *d = nullptr;
  ASSERT_EQ(cut_enumcover_root_setup(e.env, h.ws, 4, marks.data(), 1000, &d), 0);
  ASSERT_EQ(cut_enumcover_rows(d), 4);
  // Rows 0 and 1 violated: x0 + x1 + x2 <= 1 (0.6 each) and
  // x3 + x4 + x5 + x6 <= 2 (no three of them fit; the LP point has 0.8
  // each). Row 2 holds at the point.
  const std::vector<double> x = {0.6, 0.6, 0.6, 0.8, 0.8, 0.8, 0.8, 0.4};
  const std::vector<char> ctype(8, 'B');
  const std::vector<double> lb(8, 0.0), ub(8, 1.0);
  struct Case {
    int32_t cap;
    int32_t added;
  };
  for (const Case c : {Case{10, 2}, Case{1, 1}}) {
    SCOPED_TRACE(c.cap);
    cutpool *pool = nullptr;
    ASSERT_EQ(cut_pool_create(e.env, 3, CUTKIND_LHS, &pool), 0);
    int32_t added = 0;
    int64_t nz = 0;
    ASSERT_EQ(cut_enumcover_separate(e.env, d, x.data(), ctype.data(), lb.data(), ub.data(), pool, 0, c.cap, 1000,
                                     &added, &nz),
              0);
    EXPECT_EQ(added, c.added);
    cutpoolpart *part = cut_pool_part_of_thread(pool, 0);
    ASSERT_EQ(part->count, c.added);
    for (int32_t k = 0; k < part->count; ++k) EXPECT_EQ(part->records[k].type, 20);
    if (c.cap > 1) {
      // The first cut reads x0 + x1 + x2 <= 1.
      const cutrecord &r = part->records[0];
      ASSERT_EQ(r.length, 3);
      for (int32_t t = 0; t < 3; ++t) EXPECT_NEAR(r.values[t], 1.0, 1e-9);
      EXPECT_NEAR(r.rhs, 1.0, 1e-9);
      // A second call finds the same cuts: duplicates are not counted.
      ASSERT_EQ(cut_enumcover_separate(e.env, d, x.data(), ctype.data(), lb.data(), ub.data(), pool, 0, c.cap, 1000,
                                       &added, &nz),
                0);
      EXPECT_EQ(added, 0);
    }
    cut_pool_free(&pool, env_clock(e.env));
  }
  int disp = 0;
  double eprhs = 0;
  ASSERT_EQ(VNTgetintparam(e.env, VNT_PARAM_SIMDISPLAY, &disp), 0);
  ASSERT_EQ(VNTgetdblparam(e.env, VNT_PARAM_EPRHS, &eprhs), 0);
  EXPECT_EQ(disp, 2);
  EXPECT_EQ(eprhs, 1e-7);
  cut_free_enumcover_data(&d);
}

// 3x0 + 3x1 + 10x2 <= 4: x2 fits in no packing, so the stored row keeps
// x0 and x1 alone (two items, within p = 2) and the covering LP, which a row
// for x2 would make infeasible, gives x0 + x1 <= 1 at (0.8, 0.8, 0).
TEST(EnumCover, ItemHeavierThanTheCapacityLeavesTheRow) {
  EnvHolder e;
  ASSERT_NE(e.env, nullptr);
  WsModel md;
  md.ctype = "BBB";
  md.lb.assign(3, 0.0);
  md.ub.assign(3, 1.0);
  md.rows = {{{3, 3, 10}, 'L', 4}};
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(md));
  std::vector<uint32_t> marks(1, 0);
  enumcoverdata *d = nullptr;
  ASSERT_EQ(cut_enumcover_root_setup(e.env, h.ws, 2, marks.data(), 1000, &d), 0);
  ASSERT_EQ(cut_enumcover_rows(d), 1);
  EXPECT_EQ(marks[0], CUT_COVER_MARK_ENUM);
  const std::vector<double> x = {0.8, 0.8, 0.0}, lb(3, 0.0), ub(3, 1.0);
  const std::vector<char> ctype(3, 'B');
  cutpool *pool = nullptr;
  ASSERT_EQ(cut_pool_create(e.env, 3, CUTKIND_LHS, &pool), 0);
  int32_t added = 0;
  int64_t nz = 0;
  ASSERT_EQ(cut_enumcover_separate(e.env, d, x.data(), ctype.data(), lb.data(), ub.data(), pool, 0, 10, 1000, &added,
                                   &nz),
            0);
  ASSERT_EQ(added, 1);
  const cutrecord &r = cut_pool_part_of_thread(pool, 0)->records[0];
  ASSERT_EQ(r.length, 2);
  for (int32_t t = 0; t < 2; ++t) {
    EXPECT_LT(r.indices[t], 2);
    EXPECT_NEAR(r.values[t], r.rhs, 1e-9);
  }
  EXPECT_GT(r.rhs, 0.0);
  cut_pool_free(&pool, env_clock(e.env));
  cut_free_enumcover_data(&d);
}

}  // namespace
