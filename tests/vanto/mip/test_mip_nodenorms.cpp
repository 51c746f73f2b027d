// Pricing norms kept with stored nodes: what is captured under which pricing
// settings, restoring after rows were added or removed, deleting rows and
// columns, and the node-file form.
#include <gtest/gtest.h>

#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "lp/lpopt_starts.h"
#include "mip/mip_nodenorms.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"

namespace {

// Heads hold a column index as it stands and the slack of row r as ~r. The record's dual count
// comes from heads, so dual needs at least as many entries. With empty cols the primal part is
// left out, and rows is then ignored. Failures use EXPECT, since ASSERT cannot be used in a
// function that returns a value. The caller frees the record with mip_norms_free.
nodenorms *make_norms(std::vector<int32_t> heads, std::vector<double> dual, std::vector<double> cols,
                      std::vector<double> rows) {
  nodenorms *n = mip_norms_new();
  EXPECT_EQ(mip_norms_set_dual(n, int32_t(heads.size()), dual.data(), heads.data(), nullptr), 0);
  if (!cols.empty()) {
    EXPECT_EQ(mip_norms_set_primal(n, int32_t(cols.size()), cols.data(), int32_t(rows.size()), rows.data(), nullptr),
              0);
  }
  return n;
}

// Copies the counted entries into a vector, so a test compares length and contents in one check; a
// count of 0 gives an empty vector.
std::vector<int32_t> heads_of(const nodenorms *n) { return {n->dualhead, n->dualhead + n->ndual}; }
std::vector<double> dual_of(const nodenorms *n) { return {n->dualnorm, n->dualnorm + n->ndual}; }
std::vector<double> cols_of(const nodenorms *n) { return {n->colnorm, n->colnorm + n->ncol}; }
std::vector<double> rows_of(const nodenorms *n) { return {n->rownorm, n->rownorm + n->nrow}; }

TEST(MipNodeNorms, DeleteRowsAndColumns) {
  struct Case {
    const char *name;
    int32_t r0, r1, c0, c1;
    std::vector<int32_t> heads;
    std::vector<double> dual;
    std::vector<double> cols, rows;
  };
  // Ranges include both ends, and 0, -1 deletes nothing. Rows 3..4: ~2 lies before the range and
  // stays, ~5 moves down by two to ~3, and row norms 13 and 14 go. Columns 0..1: head 7 becomes 5,
  // while head 1 is itself deleted and takes its dual norm 4 along. Both: ~2 and ~5 become ~1 and
  // ~4, and head 7 goes with its norm 3.
  const std::vector<Case> cases = {
      {"rows 3..4", 3, 4, 0, -1, {~2, ~3, 7, 1}, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, {10, 11, 12, 15, 16, 17}},
      {"columns 0..1", 0, -1, 0, 1, {~2, ~5, 5}, {1, 2, 3}, {3, 4, 5, 6, 7, 8}, {10, 11, 12, 13, 14, 15, 16, 17}},
      {"both", 0, 0, 7, 7, {~1, ~4, 1}, {1, 2, 4}, {1, 2, 3, 4, 5, 6, 7}, {11, 12, 13, 14, 15, 16, 17}},
  };
  for (const Case &c : cases) {
    // Heads {~2, ~5, 7, 1}, 8 columns, 8 rows.
    nodenorms *n = make_norms({~2, ~5, 7, 1}, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8},
                              {10, 11, 12, 13, 14, 15, 16, 17});
    mip_norms_delete(n, c.r0, c.r1, c.c0, c.c1, nullptr);
    EXPECT_EQ(heads_of(n), c.heads) << c.name;
    EXPECT_EQ(dual_of(n), c.dual) << c.name;
    EXPECT_EQ(cols_of(n), c.cols) << c.name;
    EXPECT_EQ(rows_of(n), c.rows) << c.name;
    mip_norms_free(&n);
  }
}

TEST(MipNodeNorms, DeleteThreeHeadsExample) {
  // This record has no primal part, so the delete has to shift the dual heads without any column
  // or row norms to work on.
  nodenorms *n = make_norms({~2, ~5, 7}, {1, 2, 3}, {}, {});
  mip_norms_delete(n, 3, 4, 0, -1, nullptr);
  EXPECT_EQ(heads_of(n), (std::vector<int32_t>{~2, ~3, 7}));
  mip_norms_free(&n);
}

TEST(MipNodeNorms, NodeFileFormAndClone) {
  std::vector<char> buf(200);
  // No record: 12 zero bytes, read back as none.
  EXPECT_EQ(mip_norms_size(nullptr), 12);
  EXPECT_EQ(mip_norms_write(nullptr, buf.data(), nullptr), buf.data() + 12);
  const char *pos = buf.data();
  // A null result means either no record or a failed read, and st tells them apart. It starts at
  // -1 so that the 0 below must come from the read.
  int st = -1;
  EXPECT_EQ(mip_norms_read(&pos, buf.data() + 12, &st, nullptr), nullptr);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(pos, buf.data() + 12);

  nodenorms *n = make_norms({~0, 2}, {0.5, 2.5}, {1, 2, 3}, {7, 8});
  nodenorms *c = mip_norms_clone(n, nullptr);
  ASSERT_NE(c, nullptr);
  const int64_t size = mip_norms_size(c);
  // 12 fixed bytes, 12 for each of the two dual norms (a 4-byte head and an 8-byte value), and 8
  // for each of the three column and two row norms: 76 bytes.
  EXPECT_EQ(size, 12 + 12 * 2 + 8 * 5);
  // The clone is written but the result is compared with n, so the checks below cover the copy and
  // the file form together.
  EXPECT_EQ(mip_norms_write(c, buf.data(), nullptr), buf.data() + size);
  pos = buf.data();
  nodenorms *back = mip_norms_read(&pos, buf.data() + size, &st, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(pos, buf.data() + size);
  EXPECT_EQ(heads_of(back), heads_of(n));
  EXPECT_EQ(dual_of(back), dual_of(n));
  EXPECT_EQ(cols_of(back), cols_of(n));
  EXPECT_EQ(rows_of(back), rows_of(n));
  pos = buf.data();
  // With the end moved 8 bytes forward the data is one double short of the size its counts call
  // for. The read must report that instead of running past the end.
  EXPECT_EQ(mip_norms_read(&pos, buf.data() + size - 8, &st, nullptr), nullptr);
  EXPECT_EQ(st, VNTERR_WORK_FILE_READ);
  mip_norms_free(&back);
  mip_norms_free(&c);
  mip_norms_free(&n);
}

class MipNormsLp : public MipEnv {
 protected:
  // Three columns, one row, a slack basis and norms in its basis record.
  void SetUp() override {
    MipEnv::SetUp();
    make(3);
    int cstat[] = {0, 0, 0}, rstat[] = {1};
    // The basis goes in first because the norms are stored in its record.
    ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
    const double dn[] = {4.0};
    // Head -1 is ~0, the slack of row 0, which is the one basic variable here.
    const int dh[] = {-1};
    ASSERT_EQ(lpopt_store_dnorms(env, lp, dn, dh, 1), 0);
    const double cn[] = {1.5, 2.5, 3.5}, rn[] = {9.0};
    ASSERT_EQ(lpopt_store_pnorms(env, lp, cn, rn, 3), 0);
  }
};

TEST_F(MipNormsLp, CaptureTakesOnlyWantedParts) {
  struct Case {
    int all, ppri, dpri;
    bool dual, primal;
  };
  // A nonzero all takes both parts whatever the pricing settings. Otherwise ppri 2 asks for the
  // primal part and dpri 2 or 3 for the dual part, while 0 or 1 asks for neither.
  const std::vector<Case> cases = {
      {0, 0, 0, false, false}, {1, 0, 0, true, true}, {0, 2, 0, false, true},
      {0, 0, 2, true, false},  {0, 0, 3, true, false}, {0, 1, 1, false, false},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PPRIIND, c.ppri), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DPRIIND, c.dpri), 0);
    nodenorms *n = mip_norms_new();  // an old record is replaced
    mip_norms_capture(env, lp, c.all, &n);
    const std::string name = "all " + std::to_string(c.all) + " ppri " + std::to_string(c.ppri) + " dpri " +
                             std::to_string(c.dpri);
    // When nothing is wanted, the record passed in is still dropped and the pointer comes back
    // null.
    EXPECT_EQ(n != nullptr, c.dual || c.primal) << name;
    if (n) {
      EXPECT_EQ(n->ndual, c.dual ? 1 : 0) << name;
      EXPECT_EQ(n->ncol, c.primal ? 3 : 0) << name;
      if (c.primal) {
        EXPECT_EQ(cols_of(n), (std::vector<double>{1.5, 2.5, 3.5}));
        EXPECT_EQ(rows_of(n), (std::vector<double>{9.0}));
      }
    }
    mip_norms_free(&n);
  }
}

TEST_F(MipNormsLp, RestoreAfterRowsAddedAndRemoved) {
  nodenorms *n = nullptr;
  mip_norms_capture(env, lp, 1, &n);
  ASSERT_NE(n, nullptr);
  // Two rows added: row norms padded with 1.0, both parts installed.
  double rhs[] = {1, 2};
  ASSERT_EQ(VNTnewrows(env, lp, 2, rhs, nullptr, nullptr, nullptr), 0);
  int cstat[] = {0, 0, 0}, rstat[] = {1, 1, 1};
  // The basis must match the new row count before the norms are restored into it.
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
  ASSERT_EQ(mip_norms_restore(env, lp, &n), 0);
  const lpbasis *b = lp->basis;
  ASSERT_EQ(b->ndnorm, 1);
  EXPECT_EQ(b->dnorm[0], 4.0);
  ASSERT_EQ(b->npnorm, 3);
  EXPECT_EQ(std::vector<double>(b->pnormrow, b->pnormrow + 3), (std::vector<double>{9.0, 1.0, 1.0}));
  // The padding goes into the LP's basis record; the stored node record keeps its one row norm.
  EXPECT_EQ(n->nrow, 1);
  mip_norms_free(&n);

  // Captured with three rows, restored after two were removed: the primal
  // norms stay out, the one dual norm fits.
  mip_norms_capture(env, lp, 1, &n);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(VNTdelrows(env, lp, 1, 2), 0);
  int rstat1[] = {1};
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat1), 0);
  ASSERT_EQ(mip_norms_restore(env, lp, &n), 0);
  // Three stored row norms cannot be matched to the single row left, so the primal part is skipped
  // without an error.
  EXPECT_EQ(lp->basis->npnorm, 0);
  EXPECT_EQ(lp->basis->ndnorm, 1);
  mip_norms_free(&n);

  // Padding that cannot be allocated frees the record.
  const double cn[] = {1, 2, 3}, rn[] = {5};
  // The last restore left no primal norms, so they are stored again. The record captured next has
  // one row norm, and the row added below makes padding necessary.
  ASSERT_EQ(lpopt_store_pnorms(env, lp, cn, rn, 3), 0);
  mip_norms_capture(env, lp, 1, &n);
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->nrow, 1);
  ASSERT_EQ(VNTnewrows(env, lp, 1, rhs, nullptr, nullptr, nullptr), 0);
  // Set right before the restore, so that the failing allocation is the one for the padding; 0
  // switches the failure off again.
  mem_test_fail_at(1);
  EXPECT_EQ(mip_norms_restore(env, lp, &n), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  // The caller's pointer is cleared along with the record, so nothing is left to free here.
  EXPECT_EQ(n, nullptr);
}

}  // namespace
