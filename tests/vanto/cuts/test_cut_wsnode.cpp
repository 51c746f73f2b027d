// Workspace services around the row copy: generations of local cut rows,
// the entry ordering on its own, node bounds with derived slack bounds, the
// dispatch's negated pass on an equality-only base row, and storing a cut
// row into a pool.
#include <utility>
#include <vector>

#include "cut_testutil.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_gen.h"
#include "cuts/cut_select.h"
#include "mip/mip_localcuts.h"

namespace {

using CutWsNode = CutEnv;

TEST_F(CutWsNode, LocalCutRowsSkipThePoolPosition) {
  // Two model rows, four cut rows; row 3 is a local cut of the node. The
  // merged cuts have generations 3, 5, 7: rows 2, 4, 5 take them in order.
  cutpool *pl = pool(1);
  for (int k = 0; k < 3; ++k) {
    std::vector<int32_t> ind = {k};
    std::vector<double> val = {1.0};
    ASSERT_EQ(cut_pool_add(pl, 0, 4, 3 + 2 * k, 1, 'L', 1.0 + k, ind.data(), val.data(), nullptr, nullptr,
                           env_clock(env)),
              0);
  }
  int32_t catchup = 0;
  ASSERT_EQ(cut_pool_merge_part(pl, 0, &catchup, nullptr, env_clock(env)), 0);
  localcutlist *local = nullptr;
  ASSERT_EQ(mip_localcuts_create(1, nullptr, &local), 0);
  ASSERT_EQ(mip_localcuts_add(local, 0, 3), 0);
  std::vector<int32_t> gen(6, -1);
  cut_workspace_row_generations(gen.data(), 6, 2, local, pl);
  EXPECT_EQ(gen, (std::vector<int32_t>{0, 0, 3, CUT_WS_LOCAL_GENERATION, 5, 7}));
  // Without a list every cut row takes the pool's generation in order.
  cut_workspace_row_generations(gen.data(), 6, 2, nullptr, pl);
  EXPECT_EQ(gen, (std::vector<int32_t>{0, 0, 3, 5, 7, 0}));
  cut_workspace_row_generations(gen.data(), 6, 2, local, nullptr);
  EXPECT_EQ(gen, (std::vector<int32_t>{0, 0, 0, CUT_WS_LOCAL_GENERATION, 0, 0}));
  mip_localcuts_free(&local);
}

TEST_F(CutWsNode, SortRowsOrdersEntriesAndKeepsTheSlackLast) {
  WsHolder h;
  h.load({"CIBI", {0, 0, 0, 0}, {9, 9, 1, 9}, {{{1, 2, 3, 5}, 'L', 8}}});
  // Scramble the row, then order it again.
  int64_t b = h.ws->rbeg[0], e = h.ws->rend[0];
  ASSERT_EQ(e - b, 5);
  const int32_t scrambled[] = {3, 0, 2, 1};
  const double vals[] = {5, 1, 3, 2};
  for (int k = 0; k < 4; ++k) {
    h.ws->rind[b + k] = scrambled[k];
    h.ws->rval[b + k] = vals[k];
  }
  ASSERT_EQ(cut_workspace_sort_rows(h.ws, &h.clock), 0);
  const int32_t want[] = {2, 3, 1, 0, 4};
  const double wval[] = {3, 5, 2, 1, 1};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(h.ws->rind[b + k], want[k]) << k;
    EXPECT_EQ(h.ws->rval[b + k], wval[k]) << k;
  }
  sepworkspace *none = nullptr;
  EXPECT_EQ(cut_workspace_sort_rows(none, &h.clock), VNTERR_NULL_POINTER);
}

TEST_F(CutWsNode, NodeBoundsDeriveSlackBoundsWithoutTouchingGlobalOnes) {
  // x + y + z <= 2 over integers in [0, 1]: global slack 'I' [0, 2]; at a
  // node with x fixed to 1 the slack bound is 1 and its type 'B'.
  WsHolder h;
  h.load({"III", {0, 0, 0}, {1, 1, 1}, {{{1, 1, 1}, 'L', 2}}});
  EXPECT_EQ(h.ws->ub[3], 2.0);
  EXPECT_EQ(h.ws->ctype[3], 'I');
  const double nl[] = {1, 0, 0}, nu[] = {1, 1, 1};
  ASSERT_EQ(cut_workspace_set_node_bounds(h.ws, nl, nu, &h.clock), 0);
  ASSERT_NE(h.ws->nodeub, nullptr);
  EXPECT_EQ(h.ws->nodelb[0], 1.0);
  EXPECT_EQ(h.ws->nodelb[3], 0.0);
  EXPECT_EQ(h.ws->nodeub[3], 1.0);
  EXPECT_EQ(h.ws->ctype[3], 'B');
  EXPECT_EQ(h.ws->ub[3], 2.0);  // global bounds untouched
  EXPECT_EQ(h.ws->lb[0], 0.0);
}

TEST_F(CutWsNode, NegatedPassOnAnEqualityRowAndStoringIntoAPool) {
  // x - z = 0.5 with x integer in [0, 3], z continuous in [0, 10], at
  // (0.5, 0). The row as given rounds to x - 2z <= 0; only its negation
  // -x + z <= -0.5 gives -x <= -1, which rates higher. With p = 1 that cut
  // wins, and the caller's base row (values, rhs, tag) comes back as it was.
  WsHolder h;
  h.load({"IC", {0, 0}, {3, 10}, {{{1, -1}, 'E', 0.5}}}, {0.5, 0});
  cutrow *base = nullptr;
  ASSERT_EQ(cut_row_create(&base, 2, 1, &h.clock), 0);
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  auto before = dense(base, 3);
  const int32_t tag = base->tag;
  auto best_of = [&](int passes) {
    cutrow *best = nullptr;
    int g = -1;
    double v = 0;
    EXPECT_EQ(cut_kit_run_generators(env, nullptr, h.ws, base, passes, h.ws->x, 0.5, 1e101, h.ws->lb, h.ws->ub,
                                     nullptr, nullptr, 1u << 3, &best, &g, nullptr, &v),
              0);
    EXPECT_GT(v, 0.0);
    return best ? std::make_pair(dense(best, 3), cut_row_rhs(best)) : std::make_pair(std::vector<double>{}, 0.0);
  };
  auto [plain, prhs] = best_of(0);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_LT(plain[1], 0.0);  // the row as given needs z
  auto [neg, nrhs] = best_of(1);
  ASSERT_EQ(neg.size(), 3u);
  EXPECT_LT(neg[0], 0.0);
  EXPECT_EQ(neg[1], 0.0);
  EXPECT_DOUBLE_EQ(nrhs / -neg[0], -1.0);  // -x <= -1
  EXPECT_EQ(dense(base, 3), before);
  EXPECT_EQ(base->tag, tag);
  EXPECT_EQ(cut_row_rhs(base), 0.5);

  // A cut row into a pool: stored once in the thread's part with its
  // generation, a second copy is a duplicate, the row is emptied.
  cutpool *pl = pool(1);
  cut_row_clear(base, &h.clock);
  cut_row_add_coef(base, 0, &h.clock, 2.0);
  cut_row_add_coef(base, 1, &h.clock, 4.0);
  cut_row_set_rhs(base, 6.0);
  cut_row_raise_generation(base, 2);
  int added = 0;
  int32_t pos = -1;
  ASSERT_EQ(cut_row_add_to_pool(base, pl, 0, 5, &added, &pos, &h.clock), 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(cut_row_length(base), 0);
  StoredCut s = at(cut_pool_part_of_thread(pl, 0), 0);
  EXPECT_EQ(s.type, 5);
  EXPECT_EQ(s.sense, 'L');
  EXPECT_EQ(s.val, (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(s.rhs, 1.5);
  cut_row_add_coef(base, 0, &h.clock, 1.0);
  cut_row_add_coef(base, 1, &h.clock, 2.0);
  cut_row_set_rhs(base, 3.0);
  ASSERT_EQ(cut_row_add_to_pool(base, pl, 0, 5, &added, &pos, &h.clock), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(cut_pool_type_count(pl, 0, 5), 1);
  cut_row_free(&base);
}

}  // namespace
