// The presolve record: loading a problem (ranged rows, dropped entries,
// names, both matrix copies), the sparse transpose, the reduction pool and
// the pushes with the column statuses they set, and release on every
// memory-failure path of the set-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "problem/prob_lp.h"
#include "base/mem.h"
#include "pre_testutil.h"
#include "vanto/vanto.h"

namespace {

class PreRecord : public PreFixture {
 protected:
  // 3 rows ('L', 'R' with range 4, 'G'), 3 columns; one tiny entry (1e-13)
  // in row 0 of column 2, which is not loaded.
  void load_small(bool names) {
    double obj[] = {1, -2, 3};
    double rhs[] = {4, 1, -2};
    char sense[] = {'L', 'R', 'G'};
    int beg[] = {0, 2, 4};
    int cnt[] = {2, 2, 2};
    int ind[] = {0, 2, 1, 2, 0, 1};
    double val[] = {1, -1, 2, 5, 1e-13, 3};
    double lb[] = {0, -1, 0};
    double ub[] = {10, 1, 1e20};
    double rng[] = {0, 4, 0};
    ASSERT_EQ(VNTcopylp(env, lp, 3, 3, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng), 0);
    if (names) {
      const char *cn[] = {"x", "y", "z"};
      const char *rn[] = {"r0", "r1", "r2"};
      const int idx[] = {0, 1, 2};
      ASSERT_EQ(VNTchgcolname(env, lp, 3, idx, const_cast<char **>(cn)), 0);
      ASSERT_EQ(VNTchgrowname(env, lp, 3, idx, const_cast<char **>(rn)), 0);
    }
  }
};

TEST_F(PreRecord, LoadsRangedRowAsEqualityWithNamedRangeColumn) {
  load_small(true);
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  presolvestate *ps = lp->presolve;
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->nrows, 3);
  EXPECT_EQ(ps->ncols, 4);  // the range column of row 1 is an ordinary column
  EXPECT_EQ(ps->orig_struct_cols, 3);
  EXPECT_EQ(std::string(ps->sense, 3), "LEG");
  EXPECT_STREQ(ps->col_names[2], "z");
  EXPECT_STREQ(ps->col_names[3], "Rg1");
  EXPECT_STREQ(ps->row_names[1], "r1");
  EXPECT_EQ(ps->lb[3], 0.0);
  EXPECT_EQ(ps->ub[3], 4.0);
  // The entry of magnitude 1e-13 is not loaded: row 0 has one entry.
  EXPECT_EQ(ps->row_len[0], 1);
  EXPECT_EQ(ps->row_len[1], 3);  // y, z and the range column
  EXPECT_EQ(ps->col_len[2], 1);
  // Both copies hold the same entries; columns list their rows in order.
  for (int j = 0; j < ps->ncols; ++j) {
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      if (p > ps->col_beg[j]) { EXPECT_LT(ps->row_ind[p - 1], ps->row_ind[p]); }
      const int i = ps->row_ind[p];
      bool found = false;
      for (int64_t q = ps->row_beg[i]; q < ps->row_end[i]; ++q)
        if (ps->col_ind[q] == j) found = ps->row_val[q] == ps->col_val[p];
      EXPECT_TRUE(found) << "entry (" << i << ", " << j << ")";
    }
  }
  EXPECT_EQ(ps->obj_sense, 1.0);
  EXPECT_EQ(ps->dual_mode, 0);  // PREDUAL 0 for the dual simplex: undecided
  EXPECT_EQ(ps->keep_mode, 0);  // REDUCE 3
  // Set-up frees an earlier record first.
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  EXPECT_NE(lp->presolve, nullptr);
}

// A column of the problem whose rows are out of order (as internal callers
// may leave it) comes out of the load with its rows in order, the same
// entries in both copies; columns in order keep the copy they were loaded
// with.
TEST_F(PreRecord, ColumnOutOfRowOrderIsRebuiltInOrder) {
  load_small(false);
  lpdata *d = lp->lpdata;
  ASSERT_EQ(d->matcnt[0], 2);
  const int64_t b = d->matbeg[0];
  std::swap(d->matind[b], d->matind[b + 1]);  // column 0: rows 2, 0
  std::swap(d->matval[b], d->matval[b + 1]);
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  const presolvestate *ps = lp->presolve;
  ASSERT_NE(ps, nullptr);
  ASSERT_EQ(ps->col_end[0] - ps->col_beg[0], 2);
  EXPECT_EQ(ps->row_ind[ps->col_beg[0]], 0);
  EXPECT_EQ(ps->col_val[ps->col_beg[0]], 1.0);
  EXPECT_EQ(ps->row_ind[ps->col_beg[0] + 1], 2);
  EXPECT_EQ(ps->col_val[ps->col_beg[0] + 1], -1.0);
  for (int j = 0; j < ps->ncols; ++j)
    for (int64_t p = ps->col_beg[j] + 1; p < ps->col_end[j]; ++p) EXPECT_LT(ps->row_ind[p - 1], ps->row_ind[p]);
}

TEST_F(PreRecord, EmptyProblemGetsArraysOfCapacityOne) {
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  presolvestate *ps = lp->presolve;
  EXPECT_EQ(ps->nrows, 0);
  EXPECT_EQ(ps->ncols, 0);
  EXPECT_EQ(ps->row_cap, 1);
  EXPECT_EQ(ps->col_cap, 1);
  EXPECT_EQ(ps->nz_cap, 1);
  EXPECT_EQ(ps->col_names, nullptr);
}

TEST(PreTranspose, DropsAtToleranceAndLeavesSpareRoom) {
  // 2 x 3 column-wise: col0 (r0 1, r1 2), col1 (r1 0.5), col2 (r0 3, r1 -4).
  const int64_t beg[] = {0, 2, 3}, end[] = {2, 3, 5};
  const int32_t ind[] = {0, 1, 1, 0, 1};
  const double val[] = {1, 2, 0.5, 3, -4};
  const int32_t counts[] = {2, 3};
  int64_t rbeg[3], rend[2];
  int32_t rind[5];
  double rval[5];
  pre_transpose_sparse(2, 3, counts, beg, end, ind, val, -1.0, rbeg, rend, rind, rval, nullptr);
  EXPECT_EQ(rbeg[0], 0);
  EXPECT_EQ(rend[0], rbeg[1]);  // full rows: each ends where the next begins
  EXPECT_EQ(rend[1], 5);
  EXPECT_EQ(std::vector<int32_t>(rind, rind + 5), (std::vector<int32_t>{0, 2, 0, 1, 2}));
  // A tolerance equal to 0.5 drops that entry; row 1 keeps a spare slot.
  pre_transpose_sparse(2, 3, counts, beg, end, ind, val, 0.5, rbeg, rend, rind, rval, nullptr);
  EXPECT_EQ(rbeg[0], 0);
  EXPECT_EQ(rend[0], 2);
  EXPECT_EQ(rbeg[1], 2);
  EXPECT_EQ(rend[1], 4);
  EXPECT_EQ(rbeg[2], 5);
  EXPECT_EQ(rind[2], 0);
  EXPECT_EQ(rind[3], 2);
  EXPECT_EQ(rval[3], -4.0);
}

TEST_F(PreRecord, PoolTakesNoArraysForEmptyRecordsAndOversizeBlocksBecomeCurrent) {
  load_small(false);
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  presolvestate *ps = lp->presolve;
  reductionpool *pool = ps->pool;
  ASSERT_NE(pool, nullptr);
  // f = 0.1: (3 + 4) * 0.1 -> 0 + 1 records, 5 * 0.1 -> 0 + 8 entries.
  EXPECT_EQ(pool->recs_per_block, 1);
  EXPECT_EQ(pool->vals_per_block, 8);
  const int64_t vals_used = pool->vals_used;
  reductionrec *r = pre_alloc_reduction(ps, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->ind, nullptr);
  EXPECT_EQ(pool->vals_used, vals_used);
  // A request beyond the block size gets a block of its own size.
  reductionrec *big = pre_alloc_reduction(ps, 20);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(pool->val_block, big->val);
  EXPECT_EQ(pool->vals_used, 20);
  big->val[19] = 1.0;  // the whole array is usable (checked under ASan)
  big->ind[19] = 1;
  // Records keep coming once the first record block is full.
  reductionrec *r2 = pre_alloc_reduction(ps, 3);
  ASSERT_NE(r2, nullptr);
  EXPECT_NE(r2, r);
}

TEST_F(PreRecord, PushSetsColumnStatusByTheValueItLeavesWith) {
  load_small(false);
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  presolvestate *ps = lp->presolve;
  struct row {
    int col, choice;
    double lo, up;
    int32_t status;
  } cases[] = {
      {0, 0, 0.0, 10.0, PRE_COL_AT_LB},     // at the original lower bound
      {1, 1, -1.0, 1.0, PRE_COL_AT_UB},     // at the original upper bound
      {2, 2, 0.0, 1e20, PRE_COL_AT_LB},     // at zero, which is its lower bound
      {3, 0, 2.0, 4.0, PRE_COL_REMOVED},    // strictly inside the bounds
  };
  for (const row &c : cases) {
    ps->col_status[c.col] = 0;
    ASSERT_EQ(pre_push_reduction(ps, c.col, fixed, ps->col_len[c.col], ps->obj[c.col], c.lo, c.up, c.choice, nullptr),
              0);
    EXPECT_EQ(ps->col_status[c.col], c.status) << "column " << c.col;
    EXPECT_EQ(ps->red_stack->index, c.col);
    EXPECT_EQ(ps->red_stack->count, ps->col_len[c.col]);
  }
  // The record of column 1 copied its entries (rows 1 and 2).
  const reductionrec *r1 = ps->red_stack->next->next;
  ASSERT_EQ(r1->count, 2);
  EXPECT_EQ(r1->ind[0], 1);
  EXPECT_EQ(r1->val[1], 5.0);
  // A column removed by dual arguments keeps its status; a negative choice
  // leaves any status alone.
  ps->col_status[0] = PRE_COL_DUAL;
  ASSERT_EQ(pre_push_reduction(ps, 0, at_lower, 0, 1.0, 0.0, 10.0, 0, nullptr), 0);
  EXPECT_EQ(ps->col_status[0], PRE_COL_DUAL);
  ps->col_status[1] = 0;
  ASSERT_EQ(pre_push_reduction(ps, 1, dual_bound, 0, 1.0, -1.0, 1.0, -1, nullptr), 0);
  EXPECT_EQ(ps->col_status[1], 0);
  // Stack order: newest first.
  EXPECT_EQ(ps->red_stack->kind, dual_bound);
  EXPECT_EQ(ps->red_stack->next->kind, at_lower);
}

// A fixed column takes its user bound bit for bit when it is fixed within
// 1e-10 of it, and every fixed column leaves a record with its value on the
// reduction stack (the replay of older records reads it in its place).
TEST_F(PreRecord, FixedColumnRecordsItsValueAndSnapsToTheUsersBound) {
  load_small(false);
  ASSERT_EQ(pre_create_presolve(env, lp, 2, 0), 0);
  presolvestate *ps = lp->presolve;
  ps->lb[1] = -0.99999999999;  // within 1e-10 of the original -1
  ASSERT_EQ(pre_push_fixed_column(ps, 1, -1.0 + 1e-11), 0);
  EXPECT_EQ(ps->col_status[1], PRE_COL_FIXED_LB);
  EXPECT_EQ(ps->lb[1], -1.0);  // the original bound, bit for bit
  ASSERT_NE(ps->red_stack, nullptr);
  EXPECT_EQ(ps->red_stack->kind, fixed);
  EXPECT_EQ(ps->red_stack->index, 1);
  EXPECT_EQ(ps->red_stack->value_b, -1.0);
  ASSERT_EQ(pre_push_fixed_column(ps, 0, 5.0), 0);
  EXPECT_EQ(ps->col_status[0], PRE_COL_REMOVED);
  EXPECT_EQ(ps->red_stack->index, 0);
  EXPECT_EQ(ps->red_stack->value_b, 5.0);
  ps->col_status[2] = PRE_COL_DUAL;
  ASSERT_EQ(pre_push_fixed_column(ps, 2, 0.0), 0);
  EXPECT_EQ(ps->col_status[2], PRE_COL_DUAL);
}

// Every allocation of the set-up may fail: the status is 1001, the
// half-built record stays attached, and freeing it releases everything
// (leaks show under ASan).
TEST_F(PreRecord, FailedSetUpLeavesARecordThatFreesCleanly) {
  load_small(true);
  int failures = 0;
  for (int64_t k = 1; k < 200; ++k) {
    mem_test_fail_at(k);
    const int st = pre_create_presolve(env, lp, 2, 0);
    mem_test_fail_at(0);
    pre_free_presolve(env, lp);
    EXPECT_EQ(lp->presolve, nullptr);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
    ++failures;
  }
  EXPECT_GT(failures, 10);
}

}  // namespace
