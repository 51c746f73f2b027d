// The general-constraint table inside: entry growth and names, reference
// counts and their renumbering, the tiny-coefficient clean-up, activity
// bounds, flagged deletion, copies (including a failed one) and the rows an
// indicator implies at a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

class GencTable : public ProbLpEnv {
 protected:
  void make(int n) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "g");
    ASSERT_EQ(st, 0);
    std::vector<double> obj(size_t(n), 0.0), lb(size_t(n), 0.0), ub(size_t(n), 10.0);
    // Binary columns: any of them may serve as an indicator's column.
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), std::string(size_t(n), 'B').c_str(), nullptr),
              0);
  }
  void add(int col, std::vector<int> ind, std::vector<double> val, const char *name = nullptr, double rhs = 1.0,
           char sense = 'L') {
    ASSERT_EQ(VNTaddindconstr(env, lp, col, 0, int(ind.size()), rhs, sense, ind.data(), val.data(), name), 0);
  }
  gconstrtable *table() { return lp->lpdata->gconstrs; }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    nameset *s = genc_kind_names(table(), VNT_CON_INDICATOR);
    for (int i = 0; s && i < util_names_count(s); ++i) out.push_back(util_names_get(s, i));
    return out;
  }
};

// Entries start with room for 32 and double; names appear with the first
// named constraint, defaults before and after it.
TEST_F(GencTable, GrowthAndNames) {
  make(3);
  add(0, {1}, {1});
  EXPECT_EQ(genc_kind_names(table(), VNT_CON_INDICATOR), nullptr);
  EXPECT_EQ(table()->nkinds, GENC_NKINDS);
  EXPECT_EQ(table()->entries[VNT_CON_INDICATOR].capacity, 32);
  add(0, {1}, {1}, "named");
  add(0, {1}, {1});
  EXPECT_EQ(names(), (std::vector<std::string>{"i1", "named", "i3"}));
  for (int k = 3; k < 33; ++k) add(0, {1}, {1});
  EXPECT_EQ(table()->entries[VNT_CON_INDICATOR].capacity, 64);
  EXPECT_EQ(table()->total, 33);
  EXPECT_EQ(genc_total_count(lp), 33);
  EXPECT_EQ(genc_set_name(env, lp, VNT_CON_INDICATOR, 2, "third"), 0);
  int32_t idx = -1;
  EXPECT_EQ(genc_find_by_name(env, lp, VNT_CON_INDICATOR, "third", &idx), 0);
  EXPECT_EQ(idx, 2);
  EXPECT_EQ(genc_find_by_name(env, lp, VNT_CON_INDICATOR, "none", &idx), VNTERR_NAME_NOT_FOUND);
  EXPECT_EQ(genc_set_name(env, lp, VNT_CON_INDICATOR, 33, "x"), VNTERR_INDEX_RANGE);
  EXPECT_NE(errors.back().find("VNTgcSetName"), std::string::npos);
}

// Reference counts: the indicator column counts in markcount too; a high
// column grows the arrays; a range deletion moves the counts down.
TEST_F(GencTable, ReferenceCounts) {
  make(250);
  add(5, {2, 7}, {1, 1});
  EXPECT_EQ(table()->refcap, 128);
  for (int j : {2, 5, 7}) EXPECT_EQ(table()->refcount[j], 1) << j;
  EXPECT_EQ(table()->markcount[5], 1);
  EXPECT_EQ(table()->markcount[2], 0);
  add(6, {200}, {1});
  EXPECT_EQ(table()->refcap, 256);
  EXPECT_EQ(table()->refcount[5], 1);
  EXPECT_EQ(table()->refcount[200], 1);
  EXPECT_EQ(table()->markcount[6], 1);
  // Columns 3..4 go: references 2, 5, 7 become 2, 3, 5.
  ASSERT_EQ(VNTdelcols(env, lp, 3, 4), 0);
  EXPECT_EQ(table()->refcount[2], 1);
  EXPECT_EQ(table()->refcount[3], 1);
  EXPECT_EQ(table()->markcount[3], 1);
  EXPECT_EQ(table()->refcount[5], 1);
  EXPECT_EQ(table()->refcount[7], 0);
  EXPECT_EQ(table()->markcount[4], 1);
  EXPECT_EQ(table()->refcount[198], 1);
  const indconstr *r = ind_record(lp, 0);
  EXPECT_EQ(ind_column(r), 3);
  EXPECT_EQ(std::vector<int>(r->lin.ind, r->lin.ind + r->lin.count), (std::vector<int>{2, 5}));
  // Continuous columns with references are marked in a working copy.
  std::string types(248, 'C');
  types[2] = 'I';
  genc_mark_referenced_continuous(table(), lp, types.data());
  EXPECT_EQ(types.substr(0, 6), "CCIccc");
  EXPECT_EQ(types[198], 'c');
  EXPECT_EQ(types[199], 'C');
}

// VNTcleanup drops tiny terms and right-hand sides of the linear parts and
// the counts follow (a dropped reference no longer counts).
TEST_F(GencTable, CleanupKeepsCountsInStep) {
  make(4);
  add(0, {1, 2, 3}, {1e-12, 1e-9, 2.0}, nullptr, 1e-12);
  ASSERT_EQ(VNTcleanup(env, lp, 1e-9), 0);
  const indconstr *r = ind_record(lp, 0);
  EXPECT_EQ(std::vector<int>(r->lin.ind, r->lin.ind + r->lin.count), (std::vector<int>{2, 3}));
  EXPECT_EQ(r->lin.rhs, 0.0);
  EXPECT_EQ(table()->refcount[1], 0);
  EXPECT_EQ(table()->refcount[2], 1);
  EXPECT_EQ(table()->refcount[0], 1);  // the indicator column stays
}

// Terms appended to a constraint count as its references; the accessors
// answer -1 outside the table.
TEST_F(GencTable, AppendTermsAndAccessors) {
  make(5);
  add(0, {1}, {1.0}, nullptr, 2.0, 'G');
  const int32_t ind[2] = {3, 4};
  const double val[2] = {2.0, -1.0};
  EXPECT_EQ(ind_append_terms(env, lp, 1, 2, ind, val), VNTERR_INDEX_RANGE);
  const int32_t bad[1] = {5};
  // The index check prints its message and hands the code back negated.
  EXPECT_EQ(ind_append_terms(env, lp, 0, 1, bad, val), -VNTERR_COL_INDEX_RANGE);
  ASSERT_EQ(ind_append_terms(env, lp, 0, 2, ind, val), 0);
  const indconstr *r = ind_record(lp, 0);
  EXPECT_EQ(std::vector<int>(r->lin.ind, r->lin.ind + r->lin.count), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(table()->refcount[3], 1);
  EXPECT_EQ(table()->refcount[4], 1);
  const double x[5] = {1, 1, 0, 2, 1};
  EXPECT_EQ(ind_slack_at(env, lp, 0, x), 2.0 - (1 + 4 - 1));
  EXPECT_EQ(ind_slack_at(env, lp, 1, x), 0.0);
  EXPECT_EQ(ind_get_column(table(), 0), 0);
  EXPECT_EQ(ind_get_sense(table(), 0), 'G');
  EXPECT_EQ(ind_get_column(table(), 1), -1);
  EXPECT_EQ(ind_get_sense(nullptr, 0), -1);
  add(2, {}, {});
  EXPECT_EQ(ind_get_column(table(), 1), 2);
  EXPECT_EQ(ind_get_sense(table(), 1), 'L');
}

// Activity bounds round outward; a semi-continuous column counts from 0.
TEST_F(GencTable, ActivityBounds) {
  gclinexpr e;
  ASSERT_EQ(genc_linexpr_init(&e, 2), 0);
  const int32_t ind[2] = {0, 1};
  const double val[2] = {2.0, -1.0};
  ASSERT_EQ(genc_linexpr_set(&e, 1, ind, val, nullptr), 0);
  double lb[2] = {1, -1e20}, ub[2] = {3, 4}, lo = 0, hi = 0;
  genc_linexpr_activity_bounds(&e, lb, ub, nullptr, &lo, &hi, nullptr);
  EXPECT_LT(lo, 2.0);
  EXPECT_GT(lo, 2.0 - 1e-14);
  EXPECT_GT(hi, 6.0);
  EXPECT_LT(hi, 6.0 + 1e-14);
  EXPECT_EQ(lo, 2.0 * 0.9999999999999997 * 1.0);
  EXPECT_EQ(hi, 2.0 * 1.0000000000000002 * 3.0);
  genc_linexpr_activity_bounds(&e, lb, ub, "S", &lo, &hi, nullptr);
  EXPECT_EQ(lo, 0.0);
  // -x1 with x1 unbounded below: the largest value is unbounded.
  ASSERT_EQ(genc_linexpr_set(&e, 2, ind, val, nullptr), 0);
  genc_linexpr_activity_bounds(&e, lb, ub, nullptr, &lo, &hi, nullptr);
  EXPECT_EQ(hi, 1e20);
  EXPECT_LT(lo, 2.0 - 4.0);
  genc_linexpr_free(&e);
}

// Flagged deletion rewrites the flags and keeps each constraint's name.
TEST_F(GencTable, FlaggedDeletion) {
  make(3);
  for (int k = 0; k < 5; ++k) {
    const std::string nm = "n" + std::to_string(k);
    add(0, {1}, {double(k + 1)}, nm.c_str());
  }
  int32_t flags[5] = {0, 1, 0, 1, 0};
  ASSERT_EQ(genc_delete_flagged(env, lp, VNT_CON_INDICATOR, flags), 0);
  EXPECT_EQ(std::vector<int>(flags, flags + 5), (std::vector<int>{0, -1, 1, -1, 2}));
  EXPECT_EQ(names(), (std::vector<std::string>{"n0", "n2", "n4"}));
  EXPECT_EQ(ind_record(lp, 1)->lin.val[0], 3.0);
  EXPECT_EQ(table()->refcount[1], 3);
  EXPECT_EQ(genc_delete_flagged(env, lp, VNT_CON_INDICATOR, nullptr), VNTERR_NULL_POINTER);
  int32_t all[3] = {1, 1, 1};
  ASSERT_EQ(genc_delete_flagged(env, lp, VNT_CON_INDICATOR, all), 0);
  EXPECT_EQ(table(), nullptr);
}

// Copies: a null source leaves no table; every failing allocation of a
// copy leaves the destination without a table and nothing leaks into it.
TEST_F(GencTable, CopyTable) {
  make(4);
  add(0, {1, 2}, {1, 2}, "a");
  add(3, {2}, {5}, "b");
  int st = 0;
  VNTLPptr dst = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(dst->lpdata->gconstrs, nullptr);
  EXPECT_EQ(genc_copy_table(env, dst, nullptr), 0);
  EXPECT_EQ(dst->lpdata->gconstrs, nullptr);
  bool succeeded = false;
  for (int64_t k = 1; k < 100 && !succeeded; ++k) {
    mem_test_fail_at(k);
    st = genc_copy_table(env, dst, table());
    mem_test_fail_at(0);
    if (st == 0) {
      succeeded = true;
    } else {
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
      EXPECT_EQ(dst->lpdata->gconstrs, nullptr) << k;
    }
  }
  ASSERT_TRUE(succeeded);
  EXPECT_EQ(VNTgetnumindconstrs(env, dst), 2);
  EXPECT_EQ(genc_kind_names(dst->lpdata->gconstrs, VNT_CON_INDICATOR)->count, 2);
  EXPECT_EQ(dst->lpdata->gconstrs->refcount[2], 2);
  // The copies are independent.
  ASSERT_EQ(VNTdelindconstrs(env, lp, 0, 1), 0);
  EXPECT_EQ(ind_record(dst, 1)->lin.val[0], 5.0);
  VNTfreeprob(env, &dst);
}

// Copies out of a problem: indicator records, one block per SOS, nothing
// for rows; ranges are checked.
TEST_F(GencTable, GetCopies) {
  make(4);
  add(0, {1, 2}, {1, 2}, "a", 3.0);
  int beg[2] = {0, 2}, ind[5] = {0, 1, 1, 2, 3};
  double wt[5] = {1, 2, 1, 2, 3};
  char *sn[2] = {const_cast<char *>("s1"), const_cast<char *>("second")};
  ASSERT_EQ(VNTaddsos(env, lp, 2, 5, "12", beg, ind, wt, sn), 0);
  void *out[2] = {nullptr, nullptr};
  ASSERT_EQ(genc_get_copies(env, lp, VNT_CON_SOS, 0, 1, out), 0);
  const genc_sosdesc *b = static_cast<const genc_sosdesc *>(out[1]);
  EXPECT_EQ(b->type, '2');
  EXPECT_EQ(std::vector<int>(b->ind, b->ind + b->count), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::vector<double>(b->wt, b->wt + b->count), (std::vector<double>{1, 2, 3}));
  EXPECT_STREQ(b->name, "second");
  for (void *&p : out) mem_free(&p);
  ASSERT_EQ(genc_get_copies(env, lp, VNT_CON_INDICATOR, 0, 0, out), 0);
  indconstr *r = static_cast<indconstr *>(out[0]);
  EXPECT_EQ(r->lin.rhs, 3.0);
  EXPECT_EQ(r->lin.count, 2);
  ind_ops()->free(&out[0], nullptr);
  EXPECT_EQ(out[0], nullptr);
  EXPECT_EQ(genc_get_copies(env, lp, VNT_CON_LINEAR, 0, 0, out), 0);
  EXPECT_EQ(genc_get_copies(env, lp, VNT_CON_INDICATOR, 0, 1, out), VNTERR_INDEX_RANGE);
  EXPECT_EQ(genc_get_copies(env, lp, VNT_CON_SOS, 2, 2, out), VNTERR_INDEX_RANGE);
  EXPECT_EQ(genc_get_copies(env, lp, 0, 0, 0, out), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(genc_get_copies(env, lp, VNT_CON_INDICATOR, 0, 0, nullptr), VNTERR_NULL_POINTER);
}

// The rows an indicator implies at a point: the linear part when on (if
// part), its strict negation by EPRHS when off (only-if part).
TEST_F(GencTable, RowsAtPoint) {
  make(3);
  int ind[2] = {1, 2};
  double val[2] = {1, 1};
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 4, 'L', ind, val, 1, nullptr), 0);  // on: row x1 + x2 <= 4
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 2, 5, 'E', ind, val, 2, nullptr), 0);  // off, a = 3 < 5: <= 5 - tol
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 0, 2, 1, 'G', ind, val, 2, nullptr), 0);  // on: nothing
  const double x[3] = {1, 1, 2};
  ASSERT_EQ(ind_rows_at_point(env, table(), lp, x), 0);
  ASSERT_EQ(VNTgetnumrows(env, lp), 2);
  char sense[2];
  double rhs[2];
  ASSERT_EQ(VNTgetsense(env, lp, sense, 0, 1), 0);
  ASSERT_EQ(VNTgetrhs(env, lp, rhs, 0, 1), 0);
  EXPECT_EQ(std::string(sense, 2), "LL");
  EXPECT_EQ(rhs[0], 4.0);
  EXPECT_EQ(rhs[1], 5.0 - 1e-6);
}

}  // namespace
