// The MIP data holder and the column-type array.
#include <gtest/gtest.h>

#include <cstring>

#include "base/mem.h"
#include "mip/mip_data.h"
#include "mip/mip_order.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

using MipData = MipEnv;

// A fresh holder is empty; creating it again frees what the old one held;
// a reset needs a holder; freeing the problem frees the holder.
TEST_F(MipData, HolderLife) {
  make(2);
  EXPECT_EQ(mipdata_state_reset(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(mipdata_create(env, nullptr), VNTERR_NULL_POINTER);
  ASSERT_EQ(mipdata_create(env, lp), 0);
  ASSERT_NE(lp->mip, nullptr);
  EXPECT_EQ(lp->mip->order, nullptr);
  EXPECT_EQ(lp->mip->state, nullptr);
  EXPECT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  int ind[1] = {1}, prio[1] = {4};
  ASSERT_EQ(VNTcopyorder(env, lp, 1, ind, prio, nullptr), 0);
  ASSERT_NE(lp->mip->order, nullptr);
  ASSERT_EQ(mipdata_create(env, lp), 0);
  EXPECT_EQ(lp->mip->order, nullptr);
  ASSERT_EQ(VNTcopyorder(env, lp, 1, ind, prio, nullptr), 0);
  mipdata_free(env, lp);
  EXPECT_EQ(lp->mip, nullptr);
  ASSERT_EQ(VNTcopyorder(env, lp, 1, ind, prio, nullptr), 0);  // made again on demand
  EXPECT_NE(lp->mip, nullptr);
}

// Installing a type array counts its non-'C' entries, writes 'C' into the
// range-column slots and makes the problem a MIP; creating one writes 'C'.
TEST_F(MipData, TypeArrays) {
  make(3);
  double rng = 2;
  int row = 0;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &row, &rng), 0);
  char s = 'R';
  ASSERT_EQ(VNTchgsense(env, lp, 1, &row, &s), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  lpdata *d = lp->lpdata;
  ASSERT_GT(d->ncolsext, d->ncols);  // one range column
  char *t = static_cast<char *>(mem_alloc(size_t(d->colspace)));
  std::memset(t, 'X', size_t(d->colspace));
  std::memcpy(t, "CBI", 3);
  ASSERT_EQ(mipdata_ctype_install(env, lp, t), 0);
  EXPECT_EQ(d->nintcols, 2);
  EXPECT_EQ(d->ctype[d->ncols], 'C');
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  mipdata_free_model_parts(env, lp);
  EXPECT_EQ(d->ctype, nullptr);
  EXPECT_EQ(d->nintcols, 0);
  ASSERT_EQ(mipdata_ctype_create(env, lp), 0);
  for (int j = 0; j < d->ncolsext; ++j) EXPECT_EQ(d->ctype[j], 'C');
  EXPECT_EQ(d->nintcols, 0);
}

}  // namespace
