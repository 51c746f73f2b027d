// Chained set-partitioning rows: found on a row whose columns form a path
// through pairwise rows (kept in path order),
// refused when another row holds three members or the row is short; the
// two children split the free columns in the middle of the path; models
// with chains solve to their enumerated optima.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "base/param.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_data.h"
#include "mip/mip_node.h"
#include "mip/mip_partition.h"
#include "mip/mip_state.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_threadcopy.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

using namespace mip_test_models;

// Row 0: the chain row over columns 0..len-1 (= 1); rows 1..len-1 link the
// columns perm[k] and perm[k+1] with a binary y_k (<= 1). extra3 adds a row
// over three chain columns.
Milp chain_model(std::mt19937 &g, int len, std::vector<int> *perm, bool extra3) {
  std::uniform_int_distribution<int> cx(1, 6), cy(-3, -1);
  const int n = 2 * len - 1;
  perm->resize(size_t(len));
  for (int k = 0; k < len; ++k) (*perm)[size_t(k)] = k;
  std::shuffle(perm->begin(), perm->end(), g);
  Milp m;
  for (int j = 0; j < n; ++j) m.obj.push_back(j < len ? cx(g) : cy(g));
  m.lb.assign(size_t(n), 0);
  m.ub.assign(size_t(n), 1);
  m.types.assign(size_t(n), 'B');
  std::vector<double> row(size_t(n), 0.0);
  for (int j = 0; j < len; ++j) row[size_t(j)] = 1;
  m.rows.push_back(row);
  m.sense = "E";
  m.rhs.push_back(1);
  for (int k = 0; k + 1 < len; ++k) {
    std::vector<double> r(size_t(n), 0.0);
    r[size_t((*perm)[size_t(k)])] = 1;
    r[size_t((*perm)[size_t(k + 1)])] = 1;
    r[size_t(len + k)] = 1;
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(1);
  }
  if (extra3) {
    std::vector<double> r(size_t(n), 0.0);
    r[0] = r[1] = r[2] = 1;
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(2);
  }
  return m;
}

class MipPartition : public MipEnv {
 protected:
  void solve(const Milp &m, bool presolve) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "chain");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, presolve ? 1 : 0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
  }
  const mipstate *state() const { return lp->mip ? lp->mip->state : nullptr; }
};

TEST_F(MipPartition, ChainsFoundAndRefused) {
  struct Case {
    int len;
    bool extra3;
    bool chained;
  } cases[] = {{10, false, true}, {12, false, true}, {9, false, false}, {10, true, false}};
  std::mt19937 g(11);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "len " << c.len << " extra3 " << c.extra3);
    std::vector<int> perm;
    solve(chain_model(g, c.len, &perm, c.extra3), false);
    const mipstate *s = state();
    ASSERT_NE(s, nullptr);
    for (int j = 0; j < c.len; ++j) EXPECT_EQ(mipbr_partition_row_of(s, j), c.chained ? 0 : -1) << j;
    EXPECT_EQ(mipbr_partition_row_of(s, c.len), -1);
    if (!c.chained) continue;
    // The row's entries follow the path, from one end or the other.
    const int32_t *path = nullptr;
    int32_t len = 0;
    ASSERT_EQ(mipbr_partition_path(s, 0, &path, &len), c.len);
    std::vector<int> order(path, path + len);
    std::vector<int> rev(perm.rbegin(), perm.rend());
    EXPECT_TRUE(order == perm || order == rev);
  }
}

TEST_F(MipPartition, ThreadCopiesReadTheRootChains) {
  std::mt19937 g(12);
  std::vector<int> perm;
  solve(chain_model(g, 10, &perm, false), false);
  mipstate *s = lp->mip->state;
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(mipbr_partition_row_of(s, 0), 0);
  int st = 0;
  mipstate *c = mip_state_clone(env, env, lp, s, MIP_COPY_SHAREIMPL, &st);
  ASSERT_EQ(st, 0);
  // The copy reads the one record of the source; a new search of the
  // source cannot replace it while the copy lives.
  for (int j = 0; j < 10; ++j) EXPECT_EQ(mipbr_partition_row_of(c, j), 0) << j;
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_PARTITIONROWS), 2);
  const void *rec = mip_shared_object(s, MIP_SLOT_PARTITIONROWS);
  ASSERT_EQ(mipbr_find_partition_chains(env, lp, s), 0);
  EXPECT_EQ(mip_shared_object(c, MIP_SLOT_PARTITIONROWS), rec);
  EXPECT_EQ(mipbr_partition_row_of(c, 0), 0);
  mip_state_destroy(env, &c);
  EXPECT_EQ(mip_shared_object(s, MIP_SLOT_PARTITIONROWS), nullptr);  // the last holder freed it
  ASSERT_EQ(mipbr_find_partition_chains(env, lp, s), 0);
  EXPECT_EQ(mipbr_partition_row_of(s, 0), 0);
  EXPECT_EQ(mip_shared_holders(s, MIP_SLOT_PARTITIONROWS), 1);
}

TEST_F(MipPartition, ChildrenSplitTheFreeColumnsInPathOrder) {
  std::mt19937 g(12);
  std::vector<int> perm;
  const Milp m = chain_model(g, 10, &perm, false);
  solve(m, false);
  const mipstate *s = state();
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(mipbr_partition_row_of(s, 0), 0);
  const int32_t *path = nullptr;
  int32_t len = 0;
  ASSERT_EQ(mipbr_partition_path(s, 0, &path, &len), 10);
  std::vector<int> order(path, path + len);
  // A node LP with one column of the path fixed: nine free, five to the
  // up child.
  int st = 0;
  VNTLPptr node = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  const int fixed = order[2];
  double zero = 0;
  ASSERT_EQ(VNTchgbds(env, node, 1, &fixed, "U", &zero), 0);
  mipchild kids[2];
  mip_child_init(&kids[0]);
  mip_child_init(&kids[1]);
  ASSERT_EQ(mipbr_partition_row_children(env, node, s, &kids[0], 7, &kids[1], 3.5, 0.5, 8, 0, order[0]), 0);
  VNTfreeprob(env, &node);
  EXPECT_EQ(kids[0].kind, 'L');
  EXPECT_EQ(kids[1].kind, 'R');
  EXPECT_EQ(kids[0].seqnum, 7);
  EXPECT_EQ(kids[1].seqnum, 8);
  std::vector<int> free;
  for (int c : order)
    if (c != fixed) free.push_back(c);
  auto cols = [](const mipchild &k) {
    std::vector<int> v;
    for (int32_t i = 0; i < k.bdchg->length; ++i) {
      EXPECT_EQ(k.bdchg->kinds[i], 'U');
      EXPECT_EQ(k.bdchg->vals[i], 0.0);
      v.push_back(k.bdchg->cols[i]);
    }
    return v;
  };
  EXPECT_EQ(cols(kids[1]), std::vector<int>(free.begin(), free.begin() + 5));
  EXPECT_EQ(cols(kids[0]), std::vector<int>(free.begin() + 5, free.end()));
  for (mipchild &k : kids) mip_bdchg_free(&k.bdchg);
}

// A chain whose relaxation spreads the chain row: y_k (worth 10) needs one
// of its two path columns chosen (y_k <= x_k + x_k+1), and no two
// consecutive y_k may be 1; halves on columns two apart earn more in the
// relaxation than any integer point.
Milp spread_model(std::mt19937 &g, std::vector<int> *perm) {
  Milp m = chain_model(g, 10, perm, false);
  const int len = 10, n = 2 * len - 1;
  for (int k = 0; k + 1 < len; ++k) {
    std::vector<double> &r = m.rows[size_t(k) + 1];
    r[size_t((*perm)[size_t(k)])] = -1;
    r[size_t((*perm)[size_t(k + 1)])] = -1;
    m.rhs[size_t(k) + 1] = 0;
    m.obj[size_t(len + k)] = -10;
  }
  for (int k = 0; k + 2 < len; ++k) {
    std::vector<double> r(size_t(n), 0.0);
    r[size_t(len + k)] = r[size_t(len + k + 1)] = 1;
    m.rows.push_back(r);
    m.sense += 'L';
    m.rhs.push_back(1);
  }
  return m;
}

// Chained models, searched with and without presolve and under each
// variable-selection rule, reach the enumerated optimum.
TEST_F(MipPartition, ChainedModelsSolveToTheirOptima) {
  std::mt19937 g(13);
  for (int k = 0; k < 6; ++k) {
    std::vector<int> perm;
    const Milp m = k % 2 ? spread_model(g, &perm) : chain_model(g, 10, &perm, false);
    const double best = brute_force(m);
    for (int varsel : {1, 2, 3, 4}) {
      SCOPED_TRACE(testing::Message() << "model " << k << " varsel " << varsel);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, varsel), 0);
      solve(m, varsel % 2 == 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-9);
      if (varsel % 2) {
        EXPECT_EQ(mipbr_partition_row_of(state(), perm[0]), 0);
      }
    }
  }
}

}  // namespace
