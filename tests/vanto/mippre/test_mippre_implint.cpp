// Implied integers, implied-integral columns, the pure-integer flag and the
// rounding locks.
#include <string>

#include "base/param.h"
#include "genc/mipext_cuts.h"
#include "mippre/mippre_implint.h"
#include "mippre/mippre_locks.h"
#include "mippre/mippre_struct.h"
#include "struct_testutil.h"

namespace {

using structtest::Model;
using structtest::Row;
using structtest::StructEnv;

class MippreImplInt : public StructEnv {
 protected:
  // Search types after the root structure ran.
  std::string search_types() const { return std::string(s->ctypeslack, size_t(s->ncols)); }
  std::string branch_types() const { return std::string(mippre_structure(s)->branchtypes, size_t(s->ncols)); }
};

TEST_F(MippreImplInt, ContinuousColumnsForcedIntegralByRows) {
  struct Case {
    const char *what;
    Model m;
    int reduce;
    std::string types;  // search types of the columns afterwards
  };
  const Case cases[] = {
      {"x + 2y + 3z = 7", {"CII", {}, {}, {10, 10, 10}, {{{{0, 1}, {1, 2}, {2, 3}}, 'E', 7}}}, 3, "III"},
      {"rhs 7.5", {"CII", {}, {}, {10, 10, 10}, {{{{0, 1}, {1, 2}, {2, 3}}, 'E', 7.5}}}, 3, "CII"},
      {"2x + 2y + 3z = 8", {"CII", {}, {}, {10, 10, 10}, {{{{0, 2}, {1, 2}, {2, 3}}, 'E', 8}}}, 3, "CII"},
      {"forced column in [0, 1]", {"CII", {}, {}, {1, 10, 10}, {{{{0, 1}, {1, 2}, {2, 3}}, 'E', 7}}}, 3, "BII"},
      {"forced column in [0, 3e9]", {"CII", {}, {}, {3e9, 10, 10}, {{{{0, 1}, {1, 2}, {2, 3}}, 'E', 7}}}, 3, "CII"},
      // The dual rule: x is the only continuous column of its only row.
      {"x + y <= 5, REDUCE 3", {"CI", {}, {}, {10, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}}, 3, "II"},
      {"x + y <= 5, REDUCE 2", {"CI", {}, {}, {10, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}}, 2, "II"},
      {"x + y <= 5, REDUCE 1", {"CI", {}, {}, {10, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}}, 1, "CI"},
      {"x + y <= 5, REDUCE 0", {"CI", {}, {}, {10, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}}, 0, "CI"},
      {"x + y <= 5.5", {"CI", {}, {}, {10, 10}, {{{{0, 1}, {1, 1}}, 'L', 5.5}}}, 3, "CI"},
      {"fractional bound of x", {"CI", {}, {}, {9.5, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}}, 3, "CI"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    build(c.m, true);
    EXPECT_EQ(search_types(), c.types);
  }
}

TEST_F(MippreImplInt, QuadraticObjectiveSwitchesTheDualRuleOff) {
  build({"CI", {1, 1}, {}, {10, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}});
  const double q[] = {1, 0};
  ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
  setup(true);
  EXPECT_EQ(search_types(), "CI");
}

TEST_F(MippreImplInt, ForcedColumnBoundsAreRoundedInward) {
  build({"CII", {}, {0.5}, {7.5, 10, 10}, {{{{0, 1}, {1, 2}, {2, 3}}, 'E', 7}}}, true);
  EXPECT_EQ(search_types(), "III");
  EXPECT_EQ(s->globallb[0], 1.0);
  EXPECT_EQ(s->globalub[0], 7.0);
  EXPECT_EQ(mippre_structure(s)->nimplied, 1);
}

TEST_F(MippreImplInt, SwitchedOffByHiddenParameter) {
  ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, 0), 0);
  build({"CII", {}, {}, {10, 10, 10}, {{{{0, 1}, {1, 2}, {2, 3}}, 'E', 7}}}, true);
  EXPECT_EQ(search_types(), "CII");
}

TEST_F(MippreImplInt, Sos1PartitionRowGivesBinaries) {
  Model m{"CCC", {}, {}, {1, 1, 1}, {{{{0, 1}, {1, 1}, {2, 1}}, 'E', 1}}};
  m.sos1 = {{0, 1, 2}};
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);  // rows alone cannot force them
  build(m, true);
  EXPECT_EQ(search_types(), "BBB");
  // A fourth column in the row: the set no longer partitions the row.
  Model m4{"CCCC", {}, {}, {1, 1, 1, 1}, {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'E', 1}}};
  m4.sos1 = {{0, 1, 2}};
  build(m4, true);
  EXPECT_EQ(search_types(), "CCCC");
}

// The dual rule sees the rows of the problem only: a lazy constraint that
// cuts the integral points the rule relies on switches it off.
TEST_F(MippreImplInt, LazyConstraintsSwitchTheDualRuleOff) {
  // max x + y s.t. x + y <= 5, y <= 3, lazy 2x <= 3: the optimum 4.5 needs
  // x = 1.5; a retyped x would end at 4.
  Model m{"CI", {1, 1}, {}, {10, 3}, {{{{0, 1}, {1, 1}}, 'L', 5}}};
  m.objsen = -1;
  build(m);
  const int beg = 0, ind = 0;
  const double val = 2, rhs = 3;
  const char sense = 'L';
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 1, &rhs, &sense, &beg, &ind, &val, nullptr), 0);
  setup(true);
  EXPECT_EQ(search_types(), "CI");
}

TEST_F(MippreImplInt, ImpliedIntegralColumnsLeaveBranching) {
  // 2x + 4y + 2z = 8 over integers: B = 2; x (fewest entries, then lowest
  // index) is relaxed, and the row can then relax nothing else.
  build({"III", {}, {}, {10, 10, 10}, {{{{0, 2}, {1, 4}, {2, 2}}, 'E', 8}}}, true);
  EXPECT_EQ(branch_types(), "CII");
  EXPECT_EQ(mippre_structure(s)->nrelaxed, 1);
  // A column of y in a second row: x is still the first by entry count.
  build({"III", {}, {}, {10, 10, 10}, {{{{0, 2}, {1, 4}, {2, 2}}, 'E', 8}, {{{1, 1}}, 'L', 3}}}, true);
  EXPECT_EQ(branch_types(), "CII");
  // An odd rhs makes the row unusable.
  build({"III", {}, {}, {10, 10, 10}, {{{{0, 2}, {1, 4}, {2, 2}}, 'E', 7}}}, true);
  EXPECT_EQ(branch_types(), "III");
}

TEST_F(MippreImplInt, PureIntegerFlag) {
  struct Case {
    const char *ctype;
    int flag;
  } cases[] = {{"BI", 1}, {"BS", 1}, {"BC", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ctype);
    ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, 0), 0);
    build({c.ctype, {}, {}, {1, 10}, {{{{0, 1}, {1, 1}}, 'L', 5}}}, true);
    EXPECT_EQ(mippre_structure(s)->pureint, c.flag);
  }
}

TEST_F(MippreImplInt, ApplyCopiesTypesIntoTheProblemAndReordersRows) {
  build({"CII", {}, {}, {1, 10, 10}, {{{{0, 1}, {1, 2}, {2, 3}}, 'E', 7}}}, true);
  ASSERT_EQ(search_types(), "BII");
  ASSERT_EQ(mippre_apply_implied_integers(env, lp, s), 0);
  EXPECT_EQ(lp->lpdata->ctype[0], 'B');
  EXPECT_EQ(row(0), (std::vector<std::pair<int, double>>{{0, 1}, {2, 3}, {1, 2}}));
}

TEST_F(MippreImplInt, Locks) {
  // Column 0: two 'L' rows, positive; column 1: one equality; column 2: no
  // entries; column 3: a negative coefficient in a 'G' row.
  build({"IIII", {}, {}, {}, {{{{0, 1}}, 'L', 5}, {{{0, 2}, {1, 1}}, 'L', 5}, {{{1, 1}}, 'E', 1},
                              {{{3, -1}}, 'G', -4}}});
  varlocks *l = nullptr;
  ASSERT_EQ(mippre_create_varlocks(&l, lp, nullptr), 0);
  EXPECT_EQ(l->up[0], 2);
  EXPECT_EQ(l->down[0], 0);
  EXPECT_TRUE(mippre_varlocks_no_down_lock(l, 0));
  EXPECT_FALSE(mippre_varlocks_no_up_lock(l, 0));
  EXPECT_EQ(l->up[1], 2);  // 'L' row and equality
  EXPECT_EQ(l->down[1], 1);
  EXPECT_FALSE(mippre_varlocks_one_sided(l, 1));
  EXPECT_TRUE(mippre_varlocks_one_sided(l, 2));
  EXPECT_EQ(l->down[3], 0);
  EXPECT_EQ(l->up[3], 1);
  EXPECT_EQ(l->onesided, 3);
  mippre_free_varlocks(&l);
  EXPECT_EQ(l, nullptr);
  mippre_free_varlocks(&l);

  build(Model{});
  ASSERT_EQ(mippre_create_varlocks(&l, lp, nullptr), 0);
  EXPECT_EQ(l->onesided, 0);
  mippre_free_varlocks(&l);
}

}  // namespace
