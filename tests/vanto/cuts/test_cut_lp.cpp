// Cut rows in the LP: transfer of merged cuts as named rows (also into a
// node-QCP problem), failures part way, rows from a separation part, and
// the purge of slack cut rows with the pool check after every pass.
#include <string>
#include <vector>

#include "cut_testutil.h"
#include "cuts/cut_lp.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_state.h"
#include "mippre/mippre_root.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

std::vector<int32_t> positions_of(const cutset *s) { return std::vector<int32_t>(s->positions, s->positions + s->count); }

class CutLp : public CutEnv {
 protected:
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    CutEnv::TearDown();
  }
  // max sum x over n columns with upper bounds ub and one model row
  // sum x <= 100 named "m" when named is set.
  void build(const std::vector<double> &ub, bool named = true) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "cuts");
    ASSERT_EQ(st, 0);
    const int n = int(ub.size());
    std::vector<double> obj(size_t(n), 1.0), lb(size_t(n), 0.0);
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
    std::vector<int> ind(static_cast<size_t>(n));
    std::vector<double> val(size_t(n), 1.0);
    for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
    const double rhs = 100;
    const char sense = 'L';
    int beg = 0;
    char name[] = "m";
    char *names[1] = {name};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, n, &rhs, &sense, &beg, ind.data(), val.data(), nullptr,
                         named ? names : nullptr),
              0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // Hands the cuts to thread 0 of p, merges and transfers them.
  int pass(cutpool *p, const std::vector<CutSpec> &cuts, int32_t *catchup) {
    for (const CutSpec &c : cuts)
      if (int st = add(p, 0, c)) return st;
    if (int st = cut_pool_merge_part(p, 0, catchup, nullptr, env_clock(env))) return st;
    return cut_pool_add_to_lp(env, lp, p, 0);
  }
  std::string rowname(int i) {
    char *name = nullptr;
    char store[64];
    int surplus = 0;
    if (VNTgetrowname(env, lp, &name, store, sizeof(store), &surplus, i, i)) return "?";
    return name;
  }
  VNTLPptr lp = nullptr;
};

TEST_F(CutLp, TransferNamesRowsByLetterAndSharedPosition) {
  build({1, 1, 1});
  cutpool *p = pool(1);
  int32_t c = 0;
  ASSERT_EQ(pass(p, {{5, {0, 1}, {1, 1}, 'L', 1}, {3, {1, 2}, {1, 1}, 'L', 1}}, &c), 0);
  ASSERT_EQ(VNTgetnumrows(env, lp), 3);
  EXPECT_EQ(rowname(1), "m0");
  EXPECT_EQ(rowname(2), "q1");
  EXPECT_EQ(p->transfer[0]->count, 0);
  EXPECT_EQ(p->tsets[0]->count, 0);
  expect_consistent(p, lp, 1);
  // The duplicate of cut 0 adds nothing; a new cut gets the next position.
  ASSERT_EQ(pass(p, {{5, {0, 1}, {2, 2}, 'L', 2}, {23, {0, 2}, {1, -1}, 'L', 0}}, &c), 0);
  ASSERT_EQ(VNTgetnumrows(env, lp), 4);
  EXPECT_EQ(rowname(3), "c2");
  expect_consistent(p, lp, 1);
  EXPECT_EQ(VNTlpopt(env, lp), 0);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, 2.0, 1e-9);  // x = (1, 0, 1)
}

TEST_F(CutLp, RowsWithoutNamesAndEmptyTransfer) {
  build({1, 1}, false);
  // Without presolve the solve leaves the problem scaled.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  const double big = 1000;
  ASSERT_EQ(VNTchgcoef(env, lp, 0, 0, big), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  cutpool *p = pool(1);
  const bool scaled = prob_is_scaled(lp) != 0;
  EXPECT_TRUE(scaled);
  ASSERT_EQ(cut_set_append(p->tsets[0], 3), 0);
  ASSERT_EQ(cut_pool_add_to_lp(env, lp, p, 0), 0);
  EXPECT_EQ(p->tsets[0]->count, 0);
  EXPECT_EQ(prob_is_scaled(lp) != 0, scaled);  // not unscaled
  int stat = 0;
  EXPECT_EQ(VNTsolninfo(env, lp, nullptr, &stat, nullptr, nullptr), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);  // the solution was kept: nothing completed
  int32_t c = 0;
  ASSERT_EQ(pass(p, {{4, {0, 1}, {1, 1}, 'L', 1}}, &c), 0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 2);
  EXPECT_EQ(prob_is_scaled(lp), 0);
  EXPECT_FALSE(prob_has_rownames(lp));
}

TEST_F(CutLp, FailureOnTheThirdCutAddsNoRowAndKeepsAllCuts) {
  build({1, 1});
  cutpool *p = pool(1);
  // Column 9 does not exist: the third row cannot be added, and the rows
  // of a transfer enter together or not at all.
  const std::vector<CutSpec> cuts = {{0, {0}, {1}, 'L', 1},
                                     {0, {1}, {1}, 'L', 1},
                                     {0, {9}, {1}, 'L', 1},
                                     {0, {0, 1}, {1, 1}, 'L', 1},
                                     {0, {0, 1}, {1, -1}, 'L', 1}};
  int32_t c = 0;
  EXPECT_NE(pass(p, cuts, &c), 0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 1);
  EXPECT_EQ(p->transfer[0]->count, 5);
  EXPECT_EQ(p->tsets[0]->count, 5);
}

TEST_F(CutLp, NodeQcpProblemReceivesAllButConeCuts) {
  build({1, 1});
  int st = 0;
  VNTLPptr q = VNTcreateprob(env, &st, "nodeqcp");
  ASSERT_EQ(st, 0);
  const double obj[2] = {0, 0}, lb[2] = {0, 0}, ub[2] = {1, 1};
  ASSERT_EQ(VNTnewcols(env, q, 2, obj, lb, ub, nullptr, nullptr), 0);
  char name[] = "r";
  char *names[1] = {name};
  const double rhs = 1;
  const char sense = 'L';
  ASSERT_EQ(VNTnewrows(env, q, 1, &rhs, &sense, nullptr, names), 0);
  nodeqcprec rec{};
  rec.problem = q;
  lp->nodeqcp = &rec;
  cutpool *p = pool(1);
  int32_t c = 0;
  const int pst = pass(p, {{23, {0}, {1}, 'L', 1}, {2, {1}, {1}, 'L', 1}}, &c);
  lp->nodeqcp = nullptr;
  ASSERT_EQ(pst, 0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 3);
  EXPECT_EQ(VNTgetnumrows(env, q), 2);
  char *rn = nullptr;
  char store[16];
  int surplus = 0;
  ASSERT_EQ(VNTgetrowname(env, q, &rn, store, sizeof(store), &surplus, 1, 1), 0);
  EXPECT_STREQ(rn, "f1");
  VNTfreeprob(env, &q);
}

TEST_F(CutLp, NewCutsFromTheSeparationPartAreNamedByRowIndex) {
  build({1, 1, 1});
  cutpool *p = pool(-2);
  ASSERT_EQ(add(p, 0, {3, {0, 1}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(add(p, 0, {3, {1, 2}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(cut_pool_add_new_to_lp(env, lp, p, 0, 2), 0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 1);
  ASSERT_EQ(cut_pool_add_new_to_lp(env, lp, p, 0, 1), 0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 2);
  EXPECT_EQ(rowname(1), "q1");
  EXPECT_EQ(p->sep[0]->count, 2);
  EXPECT_EQ(cut_pool_add_new_to_lp(env, lp, p, 0, 3), VNTERR_INDEX_RANGE);
}

// One purge over cut rows x_k <= r_k: the rows whose slack exceeds 1e-5
// leave unless user cuts; kept-after-purge types enter the purged part.
TEST_F(CutLp, PurgeRules) {
  struct Case {
    const char *what;
    int type;
    double ub;  // of the cut's column
    double rhs;
    bool leaves;
    bool purged_part;
  };
  const Case cases[] = {
      {"slack exactly 1e-5 stays", 5, 0, 1e-5, false, false},
      {"slack above 1e-5 leaves", 5, 0, 2e-5, true, true},
      {"user cut stays", 14, 1, 5, false, false},
      {"purgeable user cut leaves", 21, 1, 5, true, true},
      {"implied-bound cut leaves without entering the part", 8, 0, 1e-4, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (lp) VNTfreeprob(env, &lp);
    build({1, c.ub});
    cutpool *p = pool(1);
    cutpoolpart *d = part(CUTKIND_SCALED);
    int32_t catchup = 0;
    ASSERT_EQ(pass(p, {{c.type, {1}, {1}, 'L', c.rhs}}, &catchup), 0);
    ASSERT_EQ(VNTlpopt(env, lp), 0);
    catchup = -1;
    int32_t deleted = -1;
    ASSERT_EQ(cut_purge_rows(env, lp, 1, p, d, &catchup, &deleted), 0);
    EXPECT_EQ(deleted, c.leaves ? 1 : 0);
    EXPECT_EQ(VNTgetnumrows(env, lp), c.leaves ? 1 : 2);
    EXPECT_EQ(p->merged->count, c.leaves ? 0 : 1);
    EXPECT_EQ(p->mergedtypes[c.type], c.leaves ? 0 : 1);
    EXPECT_EQ(catchup, p->merged->count);
    EXPECT_EQ(d->count, c.purged_part ? 1 : 0);
    EXPECT_EQ(p->shared->count, 1);  // the cut stays pooled
    expect_consistent(p, lp, 1);
  }
}

TEST_F(CutLp, PurgeWithoutCutRowsAndWithABrokenLayout) {
  build({1, 1});
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  cutpool *p = pool(1);
  int32_t catchup = 5, deleted = 5;
  ASSERT_EQ(cut_purge_rows(env, lp, 1, p, nullptr, &catchup, &deleted), 0);
  EXPECT_EQ(catchup, 0);
  EXPECT_EQ(deleted, 0);
  // A cut row that the merged cut set does not name: nothing is purged and
  // the inconsistency is reported.
  const double rhs = 5;
  const char sense = 'L';
  const int beg = 0, ind = 0;
  const double val = 1;
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 1, &rhs, &sense, &beg, &ind, &val, nullptr, nullptr), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  EXPECT_EQ(cut_purge_rows(env, lp, 1, p, nullptr, &catchup, &deleted), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetnumrows(env, lp), 2);
  EXPECT_EQ(deleted, 0);
}

// Eight cut rows, slack at rows h + 2 and h + 5: both go, the other six keep
// their order, the LP is solved again once. The pools come from the solver
// state's set-up.
TEST_F(CutLp, PurgeOfTheRootLoopKeepsOrderAndResolves) {
  build({1, 1, 1, 1, 1, 1, 1, 1});
  int st = 0;
  mipstate *s = mip_state_create(env, lp, &st);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(mippre_setup_search(env, lp, s), 0);
  auto *p = static_cast<cutpool *>(s->cutpool);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(s->localcutpool, nullptr);
  auto *d = static_cast<cutpoolpart *>(s->cutparts[MIP_CUTPART_PURGED]);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(cut_pool_part_of_thread(p, 0)->kind, CUTKIND_LHS);
  std::vector<CutSpec> cuts;
  for (int k = 0; k < 8; ++k) cuts.push_back({5, {k}, {1}, 'L', k == 2 || k == 5 ? 2.0 : 1.0});
  int32_t catchup = 0;
  ASSERT_EQ(pass(p, cuts, &catchup), 0);
  expect_consistent(p, lp, s->nrows);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  mipnodelpctx ctx{};
  mip_nodelp_ctx_init(env, lp, s, &ctx);
  ASSERT_EQ(cut_purge_slack(env, s, lp, &ctx, &catchup), 0);
  EXPECT_EQ(positions_of(p->merged), (std::vector<int32_t>{0, 1, 3, 4, 6, 7}));
  EXPECT_EQ(catchup, 6);
  EXPECT_EQ(VNTgetnumrows(env, lp), 7);
  EXPECT_EQ(rowname(3), "m3");
  EXPECT_EQ(p->mergedtypes[5], 6);
  EXPECT_EQ(d->count, 2);
  expect_consistent(p, lp, s->nrows);
  int stat = 0;
  ASSERT_EQ(VNTsolninfo(env, lp, nullptr, &stat, nullptr, nullptr), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);  // solved again after the rows went
  // Found again, a purged cut re-enters the merged cut set and the LP.
  ASSERT_EQ(pass(p, {{5, {2}, {1}, 'L', 2}}, &catchup), 0);
  EXPECT_EQ(rowname(7), "m2");
  expect_consistent(p, lp, s->nrows);
  // Purged a second time, it is kept once in the purged part.
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(cut_purge_slack(env, s, lp, &ctx, &catchup), 0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 7);
  EXPECT_EQ(d->count, 2);
  EXPECT_EQ(d->duplicates, 1);
  expect_consistent(p, lp, s->nrows);
  mip_nodelp_ctx_free(&ctx);
  mip_state_destroy(env, &s);
}

}  // namespace
