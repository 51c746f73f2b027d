// Conflict store, watch and analysis: literal states, add and growth,
// two-watch checks with forcing and violation, the disabling threshold,
// compaction, the three merge steps, the reduction of proof rows to
// global bounds, global infeasibility or stored conflicts, and the knapsack
// cover a proof row gives at a heuristic's point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "mipsearch/search_cutloop.h"
#include "cuts/cut_part.h"
#include "cuts/cut_pool.h"
#include "mip/mip_conflict.h"
#include "mip/mip_data.h"
#include "mippre/mippre_infeascut.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_state.h"
#include "mip_testmodels.h"
#include "mip_testutil.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"

namespace {

using namespace mip_test_models;

TEST(MipConflictLiteral, TruthTable) {
  struct Case {
    char sense;
    double v, l, u;
    int expect;
  } cases[] = {
      {'0', 0, 0, 1e-6, CONFLICT_TRUE},      {'0', 0, 0, 2e-6, CONFLICT_OPEN},     {'0', 0, 2e-6, 1, CONFLICT_FALSE},
      {'1', 1, 0.999999, 1, CONFLICT_TRUE},  {'1', 1, 0.99, 1, CONFLICT_OPEN},     {'1', 1, 0, 0.99999, CONFLICT_FALSE},
      {'L', 3, 0, 3 + 1e-6, CONFLICT_TRUE},  {'L', 3, 3 + 1e-6, 9, CONFLICT_OPEN}, {'L', 3, 3.00001, 9, CONFLICT_FALSE},
      {'G', 3, 3 - 1e-6, 9, CONFLICT_TRUE},  {'G', 3, 0, 3 - 1e-6, CONFLICT_OPEN}, {'G', 3, 0, 2.99999, CONFLICT_FALSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.sense) + " l " + std::to_string(c.l) + " u " + std::to_string(c.u));
    EXPECT_EQ(mipbr_literal_state(c.sense, c.v, c.l, c.u), c.expect);
  }
}

class MipConflict : public MipEnv {
 protected:
  void TearDown() override {
    for (conflictstore *&s : stores) mipbr_free_conflicts(&s);
    for (conflictwatch *&x : watches) mipbr_conflictwatch_free(&x);
    MipEnv::TearDown();
  }
  conflictstore *store(int32_t n) {
    conflictstore *s = nullptr;
    EXPECT_EQ(mipbr_conflictstore_create(env, &s, n), 0);
    stores.push_back(s);
    return s;
  }
  conflictwatch *watch(int32_t n) {
    conflictwatch *x = nullptr;
    EXPECT_EQ(mipbr_conflictwatch_create(&x, n, nullptr), 0);
    watches.push_back(x);
    return x;
  }
  static int add(conflictstore *s, const std::string &senses, std::vector<int32_t> cols, std::vector<double> vals) {
    return mipbr_conflictstore_add(s, int32_t(cols.size()), cols.data(), vals.data(), senses.data(), nullptr,
                                   nullptr);
  }
  // Conflict propagation over lb/ub with a column queue of 2n entries.
  void propagate(conflictstore *s, conflictwatch *x, std::vector<double> &lb, std::vector<double> &ub,
                 int *violated, int64_t *changes, std::vector<int32_t> *queued = nullptr) {
    const int32_t n = int32_t(lb.size());
    std::vector<int32_t> ring(size_t(2 * n)), flags(size_t(2 * n));
    indexqueue q{};
    mipbr_queue_init(&q, 2 * n, ring.data(), flags.data(), nullptr);
    mipbr_conflicts_propagate(env, s, x, &q, lb.data(), ub.data(), violated, changes);
    if (queued) {
      queued->clear();
      while (q.count > 0) queued->push_back(mipbr_queue_pop(&q));
    }
  }
  std::vector<conflictstore *> stores;
  std::vector<conflictwatch *> watches;
};

TEST_F(MipConflict, AddGrowsFromFiftyAndFiveHundredAndCounts) {
  conflictstore *s = store(12);
  ASSERT_EQ(s->capacity, 50);
  ASSERT_EQ(s->litcapacity, 500);
  for (int32_t c = 0; c < 60; ++c) {
    std::vector<int32_t> cols;
    std::vector<double> vals;
    std::string senses;
    for (int32_t k = 0; k < 10; ++k) {
      cols.push_back((c + k) % 12);
      vals.push_back(k % 4 == 2 ? 5.0 : k % 2);
      senses += "01GL"[k % 4];
    }
    int64_t total = 0;
    ASSERT_EQ(mipbr_conflictstore_add(s, 10, cols.data(), vals.data(), senses.data(), &total, nullptr), 0);
    EXPECT_EQ(total, 10 * (c + 1));
  }
  EXPECT_EQ(mipbr_conflictstore_count(s), 60);
  EXPECT_EQ(s->capacity, 100);
  EXPECT_EQ(s->litcapacity, 1000);
  EXPECT_EQ(s->begin[59], 590);
  EXPECT_EQ(s->end[59], 600);
  // Per column: the upper group ('0', 'L') and the lower group ('1', 'G').
  int64_t up = 0, low = 0;
  for (int32_t j = 0; j < 12; ++j) up += s->upcount[j], low += s->lowcount[j];
  EXPECT_EQ(up, 300);
  EXPECT_EQ(low, 300);
  EXPECT_EQ(s->upcount[0] + s->lowcount[0], 50);
}

// x0 = 1 or x1 = 1 or x2 >= 3 over binaries x0, x1 and x2 in [0, 5].
TEST_F(MipConflict, TwoWatchesForceTheLastLiteralThenDetectViolation) {
  conflictstore *s = store(3);
  conflictwatch *x = watch(3);
  ASSERT_EQ(add(s, "11G", {0, 1, 2}, {1, 1, 3}), 0);
  std::vector<double> lb = {0, 0, 0}, ub = {1, 1, 5};
  int violated = -1;
  int64_t changes = -1;
  std::vector<int32_t> queued;
  propagate(s, x, lb, ub, &violated, &changes, &queued);
  EXPECT_EQ(mipbr_conflictwatch_count(x), 1);
  EXPECT_EQ(violated, 0);
  EXPECT_EQ(changes, 0);
  ASSERT_GE(x->w1[0], 0);
  ASSERT_GE(x->w2[0], 0);
  // Placing the watches cost one unit (0.1 per literal + 1); with two open
  // watches a further check costs nothing and moves nothing.
  EXPECT_DOUBLE_EQ(x->work[0], 1.3);
  const int64_t w1 = x->w1[0], w2 = x->w2[0];
  mipbr_conflictwatch_touch(x, 0, 'U', nullptr);
  mipbr_conflictwatch_touch(x, 1, 'U', nullptr);
  propagate(s, x, lb, ub, &violated, &changes);
  EXPECT_EQ(x->w1[0], w1);
  EXPECT_EQ(x->w2[0], w2);
  EXPECT_DOUBLE_EQ(x->work[0], 1.3);
  // x0 and x1 fixed at 0: x2 >= 3 is forced, its lower bound rose.
  ub[0] = ub[1] = 0;
  mipbr_conflictwatch_touch(x, 0, 'U', nullptr);
  mipbr_conflictwatch_touch(x, 1, 'U', nullptr);
  propagate(s, x, lb, ub, &violated, &changes, &queued);
  EXPECT_EQ(violated, 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(lb[2], 3.0);
  EXPECT_EQ(queued, std::vector<int32_t>{3 + 2});
  EXPECT_EQ(x->queue.count, 0);  // the forcing conflict did not queue itself
  // x2 <= 2 as well: violated, the last failing conflict, watches cleared.
  lb[2] = 0;
  ub[2] = 2;
  mipbr_conflictwatch_sync(env, x, lb.data(), ub.data());
  mipbr_conflictwatch_touch(x, 2, 'U', nullptr);
  propagate(s, x, lb, ub, &violated, &changes);
  EXPECT_EQ(violated, 1);
  EXPECT_EQ(x->lastfail, 0);
  EXPECT_EQ(x->w1[0], -1);
  EXPECT_EQ(x->w2[0], -1);
  // The next sync queues the last failing conflict again.
  mipbr_conflictwatch_sync(env, x, lb.data(), ub.data());
  EXPECT_EQ(x->queue.count, 1);
}

// A conflict whose watches turn FALSE while a third literal is TRUE costs
// one unit (0.1 per literal + 1); above the threshold min(1000, max(100,
// 4 x mean work)) it is disabled.
TEST_F(MipConflict, DisablingThresholdFollowsTheMeanWork) {
  // With more than 1000 active conflicts the threshold shrinks by 1000 /
  // active: 1000 x 1000 / 2000 = 500.
  struct Case {
    double mean, work;
    int32_t others;
    bool disabled;
  } cases[] = {{500, 998, 0, false}, {500, 999, 0, true},     {10, 98, 0, false},   {10, 99, 0, true},
               {200, 799, 0, true},  {500, 498, 1999, false}, {500, 499, 1999, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mean) + " " + std::to_string(c.work) + " " + std::to_string(c.others));
    conflictstore *s = store(5);
    conflictwatch *x = watch(5);
    ASSERT_EQ(add(s, "000", {0, 1, 2}, {0, 0, 0}), 0);
    for (int32_t k = 0; k < c.others; ++k) ASSERT_EQ(add(s, "11", {3, 4}, {1, 1}), 0);
    std::vector<double> lb = {0, 0, 0, 0, 0}, ub = {1, 1, 1, 1, 1};
    int violated = 0;
    int64_t changes = 0;
    propagate(s, x, lb, ub, &violated, &changes);
    ASSERT_EQ(x->disabled, 0);
    ASSERT_GE(x->w1[0], 0);
    ASSERT_GE(x->w2[0], 0);
    // The two watched literals become FALSE, the third one TRUE.
    int32_t third = 0;
    while (third == s->col[x->w1[0]] || third == s->col[x->w2[0]]) ++third;
    lb[size_t(s->col[x->w1[0]])] = lb[size_t(s->col[x->w2[0]])] = 1;
    ub[size_t(third)] = 0;
    x->meanwork = c.mean;
    x->work[0] = c.work;
    mipbr_queue_push(&x->queue, 0);
    propagate(s, x, lb, ub, &violated, &changes);
    EXPECT_EQ(violated, 0);
    EXPECT_EQ(x->w1[0] == -2, c.disabled);
    EXPECT_EQ(x->disabled, c.disabled ? 1 : 0);
  }
}

TEST_F(MipConflict, CompactionDropsDisabledConflictsAndKeepsCounters) {
  conflictstore *s = store(4);
  conflictwatch *x = watch(4);
  ASSERT_EQ(add(s, "01", {0, 1}, {0, 1}), 0);
  ASSERT_EQ(add(s, "GLG", {1, 2, 3}, {2, 4, 1}), 0);
  ASSERT_EQ(add(s, "10", {3, 0}, {1, 0}), 0);
  std::vector<double> lb(4, 0.0), ub(4, 9.0);
  int violated = 0;
  int64_t changes = 0;
  propagate(s, x, lb, ub, &violated, &changes);
  const std::vector<int64_t> up(s->upcount, s->upcount + 4), low(s->lowcount, s->lowcount + 4);
  // Disable the middle conflict as the check would.
  x->w1[1] = x->w2[1] = -2;
  x->disabled = 1;
  const int64_t version = s->version;
  mipbr_conflictstore_compact(s, x, nullptr);
  ASSERT_EQ(s->count, 2);
  EXPECT_EQ(s->version, version + 1);
  EXPECT_EQ(s->begin[1], 2);
  EXPECT_EQ(s->end[1], 4);
  EXPECT_EQ(s->col[2], 3);
  EXPECT_EQ(s->sense[3], '0');
  EXPECT_EQ(std::vector<int64_t>(s->upcount, s->upcount + 4), up);
  EXPECT_EQ(std::vector<int64_t>(s->lowcount, s->lowcount + 4), low);
  // The watch was reset for the new version and indexes anew.
  EXPECT_EQ(mipbr_conflictwatch_count(x), 0);
  EXPECT_EQ(x->disabled, 0);
  propagate(s, x, lb, ub, &violated, &changes);
  EXPECT_EQ(mipbr_conflictwatch_count(x), 2);
}

// Purge keeps at most 5000000 literals active: from the longest conflict
// down, conflicts are disabled until the rest fits, then compacted away.
TEST_F(MipConflict, PurgeDisablesTheLongestConflictsDownToFiveMillionLiterals) {
  conflictstore *s = store(4);
  conflictwatch *x = watch(4);
  for (int32_t len : {1000000, 3000000, 2000000}) {
    std::vector<int32_t> cols(static_cast<size_t>(len), 0);
    std::vector<double> vals(static_cast<size_t>(len), 0.0);
    std::string senses(static_cast<size_t>(len), '0');
    cols[0] = len / 1000000;
    int64_t total = 0;
    ASSERT_EQ(mipbr_conflictstore_add(s, len, cols.data(), vals.data(), senses.data(), &total, nullptr), 0);
  }
  ASSERT_EQ(mipbr_conflictstore_literals(s), 6000000);
  const int64_t up0 = s->upcount[0];
  ASSERT_EQ(mipbr_conflictstore_purge(s, x, nullptr), 0);
  ASSERT_EQ(s->count, 2);
  EXPECT_EQ(mipbr_conflictstore_literals(s), 3000000);
  EXPECT_EQ(s->col[s->begin[0]], 1);
  EXPECT_EQ(s->col[s->begin[1]], 2);
  EXPECT_EQ(s->upcount[0], up0);
}

// A worker store W cloned from the main store M and merged back in the
// order drop own, merge up, merge down.
TEST_F(MipConflict, MergeStepsAppendTruncateAndCopy) {
  conflictstore *m = store(3);
  ASSERT_EQ(add(m, "01", {0, 1}, {0, 1}), 0);
  conflictstore *w = nullptr;
  ASSERT_EQ(mipbr_conflictstore_clone(env, &w, m), 0);
  stores.push_back(w);
  EXPECT_EQ(w->shared, w->count);
  EXPECT_EQ(w->mainseen, m->count);
  EXPECT_EQ(w->mainversion, m->version);
  conflictwatch *x = watch(3);
  std::vector<double> lb(3, 0.0), ub(3, 1.0);
  int violated = 0;
  int64_t changes = 0;

  // 1. W learns one conflict, M none: appended up, nothing dropped.
  ASSERT_EQ(add(w, "11", {1, 2}, {1, 1}), 0);
  propagate(w, x, lb, ub, &violated, &changes);
  ASSERT_EQ(mipbr_conflictwatch_count(x), 2);
  mipbr_conflictwatch_drop_own(w, x, nullptr);
  EXPECT_EQ(mipbr_conflictwatch_count(x), 1);
  ASSERT_EQ(mipbr_conflictstore_merge_up(m, w, nullptr), 0);
  EXPECT_EQ(m->count, 2);
  EXPECT_EQ(w->count, 2);
  ASSERT_EQ(mipbr_conflictstore_merge_down(m, w, x, nullptr), 0);
  EXPECT_EQ(w->shared, 2);
  EXPECT_EQ(w->mainseen, 2);

  // 2. M changed meanwhile (another worker's conflict): W's own conflict
  // goes up but is truncated in W, with its counters, and comes back down
  // after M's.
  ASSERT_EQ(add(m, "00", {0, 2}, {0, 0}), 0);
  ASSERT_EQ(add(w, "G0", {2, 1}, {1, 0}), 0);
  const int64_t low2 = w->lowcount[2];
  mipbr_conflictwatch_drop_own(w, x, nullptr);
  ASSERT_EQ(mipbr_conflictstore_merge_up(m, w, nullptr), 0);
  EXPECT_EQ(m->count, 4);
  EXPECT_EQ(w->count, 2);
  EXPECT_EQ(w->lowcount[2], low2 - 1);
  ASSERT_EQ(mipbr_conflictstore_merge_down(m, w, x, nullptr), 0);
  ASSERT_EQ(w->count, 4);
  EXPECT_EQ(w->sense[w->begin[2]], '0');
  EXPECT_EQ(w->sense[w->begin[3]], 'G');
  EXPECT_EQ(w->shared, 4);

  // 3. W compacts (drops its first conflict) while M stays unchanged: M
  // takes W's contents and a new version.
  propagate(w, x, lb, ub, &violated, &changes);
  x->w1[0] = x->w2[0] = -2;
  x->disabled = 1;
  mipbr_conflictstore_compact(w, x, nullptr);
  ASSERT_EQ(w->count, 3);
  const int64_t mversion = m->version;
  mipbr_conflictwatch_drop_own(w, x, nullptr);
  ASSERT_EQ(mipbr_conflictstore_merge_up(m, w, nullptr), 0);
  EXPECT_EQ(m->count, 3);
  EXPECT_EQ(m->version, mversion + 1);
  EXPECT_EQ(m->col[m->begin[0]], 1);
  ASSERT_EQ(mipbr_conflictstore_merge_down(m, w, x, nullptr), 0);
  EXPECT_EQ(w->count, 3);
  EXPECT_EQ(w->mainseen, 3);
}

// A clone merged into its source before its first refresh hands on only
// what it learnt itself, also when the source is a worker store with own
// conflicts past its shared prefix and a compaction behind it.
TEST_F(MipConflict, CloneMergedBeforeRefreshAddsOnlyItsOwn) {
  for (const bool worker_source : {false, true}) {
    SCOPED_TRACE(worker_source);
    conflictstore *src = store(3);
    ASSERT_EQ(add(src, "01", {0, 1}, {0, 1}), 0);
    ASSERT_EQ(add(src, "1L", {1, 2}, {1, 0}), 0);
    if (worker_source) {
      // Markers of a worker: one shared conflict, one of its own, and a
      // version above the one of its last full exchange.
      src->shared = 1;
      src->mainseen = 1;
      src->version = 3;
      src->ownversion = 2;
      src->mainversion = 5;
    }
    const int32_t count0 = src->count;
    const int64_t up0 = src->upcount[1], low0 = src->lowcount[1];
    const int64_t version0 = src->version;
    conflictstore *c = nullptr;
    ASSERT_EQ(mipbr_conflictstore_clone(env, &c, src), 0);
    stores.push_back(c);
    conflictwatch *x = watch(3);
    // Nothing learnt: the merge adds nothing and drops nothing.
    mipbr_conflictwatch_drop_own(c, x, nullptr);
    ASSERT_EQ(mipbr_conflictstore_merge_up(src, c, nullptr), 0);
    EXPECT_EQ(src->count, count0);
    EXPECT_EQ(src->version, version0);
    EXPECT_EQ(src->upcount[1], up0);
    EXPECT_EQ(src->lowcount[1], low0);
    EXPECT_EQ(c->count, count0);
    // One conflict learnt: exactly that one goes up.
    ASSERT_EQ(add(c, "G0", {2, 0}, {1, 0}), 0);
    mipbr_conflictwatch_drop_own(c, x, nullptr);
    ASSERT_EQ(mipbr_conflictstore_merge_up(src, c, nullptr), 0);
    ASSERT_EQ(src->count, count0 + 1);
    EXPECT_EQ(src->sense[src->begin[count0]], 'G');
    EXPECT_EQ(src->version, version0);
    ASSERT_EQ(mipbr_conflictstore_merge_down(src, c, x, nullptr), 0);
    EXPECT_EQ(c->count, count0 + 1);
    EXPECT_EQ(c->shared, count0 + 1);
  }
}

// The reduction of proof rows over a node LP: x0 binary, x1 integer in
// [0, 10], x2 continuous in [0, 10], one row x0 + x1 + x2 <= 30.
class MipConflictProof : public MipConflict {
 protected:
  void SetUp() override {
    MipConflict::SetUp();
    Milp m;
    m.obj = {1, 1, 1};
    m.lb = {0, 0, 0};
    m.ub = {1, 10, 10};
    m.types = "BIC";
    m.rows = {{1, 1, 1}};
    m.sense = "L";
    m.rhs = {30};
    int st = 0;
    lp = VNTcreateprob(env, &st, "proof");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    nodelp = lp->companion;
    s = store(3);
  }
  void bound(int32_t j, char kind, double v) { mip_lp_set_bound_list(env, nodelp, 1, &j, &kind, &v); }
  int reduce(double rhs, std::vector<int32_t> cols, std::vector<double> a) {
    return mipbr_conflict_from_proof(env, lp, nodelp, state, s, nullptr, rhs, int32_t(cols.size()), cols.data(),
                                     a.data(), nullptr);
  }
  mipstate *state = nullptr;
  vntlp *nodelp = nullptr;
  conflictstore *s = nullptr;
};

TEST_F(MipConflictProof, NodeChangesBecomeLiteralsByColumnType) {
  // Node: x0 = 0 (upper lowered), x1 <= 4, x2 <= 3. Proof x0 + x1 + x2 >=
  // 7.5: margin 0.5, below each change's key (1, 6, 7), so all are needed.
  bound(0, 'U', 0);
  bound(1, 'U', 4);
  bound(2, 'U', 3);
  ASSERT_EQ(reduce(7.5, {0, 1, 2}, {1, 1, 1}), 0);
  ASSERT_EQ(s->count, 1);
  EXPECT_EQ(std::string(s->sense, 3), "1GG");
  EXPECT_EQ(s->val[0], 1.0);
  EXPECT_EQ(s->val[1], 5.0);  // integer: u + 1
  EXPECT_EQ(s->val[2], 3.0);  // continuous: the bound itself
  EXPECT_EQ(state->globalinfeasible, 0);
}

TEST_F(MipConflictProof, ChangesTheMarginAffordsAreDropped) {
  // The same node with x0 + x1 + x2 >= 9: margin 2 pays for undoing x0.
  bound(0, 'U', 0);
  bound(1, 'U', 4);
  bound(2, 'U', 3);
  ASSERT_EQ(reduce(9, {0, 1, 2}, {1, 1, 1}), 0);
  ASSERT_EQ(s->count, 1);
  EXPECT_EQ(s->end[0], 2);
  EXPECT_EQ(s->col[0], 1);
  EXPECT_EQ(s->col[1], 2);
}

TEST_F(MipConflictProof, RaisedLowerBoundsGiveUpperGroupLiterals) {
  // Node: x0 = 1, x1 >= 6. Proof -x0 - x1 >= -6: both needed.
  bound(0, 'L', 1);
  bound(1, 'L', 6);
  ASSERT_EQ(reduce(-6, {0, 1}, {-1, -1}), 0);
  ASSERT_EQ(s->count, 1);
  EXPECT_EQ(std::string(s->sense, 2), "0L");
  EXPECT_EQ(s->val[1], 5.0);  // integer: l - 1
}

TEST_F(MipConflictProof, OneLiteralTightensAGlobalBound) {
  // Only x1 <= 4 matters for x1 + x2 >= 15 (x2 keeps its global bound 10).
  bound(1, 'U', 4);
  ASSERT_EQ(reduce(15, {1, 2}, {1, 1}), 0);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(state->globallb[1], 5.0);
}

TEST_F(MipConflictProof, NoNodeChangeNeededMarksTheProblemInfeasible) {
  bound(1, 'U', 4);
  // x1 + x2 >= 25 fails even over the global bounds.
  ASSERT_EQ(reduce(25, {1, 2}, {1, 1}), 0);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(state->globalinfeasible, 1);
  // Column 0's global bounds are left alone.
  EXPECT_EQ(state->globallb[0], 0.0);
  EXPECT_EQ(state->globalub[0], 1.0);
}

TEST_F(MipConflictProof, NoConflictWithoutAMarginOrWithAnInfiniteBound) {
  bound(1, 'U', 4);
  ASSERT_EQ(reduce(14.0005, {1, 2}, {1, 1}), 0);  // margin 0.0005
  ASSERT_EQ(VNTchgbds(env, nodelp, 1, std::vector<int>{2}.data(), "U", std::vector<double>{1e20}.data()), 0);
  ASSERT_EQ(reduce(25, {1, 2}, {1, 1}), 0);
  EXPECT_EQ(s->count, 0);
  EXPECT_EQ(state->globallb[1], 0.0);
  EXPECT_EQ(state->globalinfeasible, 0);
}

}  // namespace

namespace {

// The node LP of a small model solved once and again after the bound
// changes of a node that makes it infeasible (a warm dual solve, so the
// LP carries its Farkas proof).
class MipInfeasibleNodeLp : public MipEnv {
 protected:
  void open(const Milp &m, const char *name, int32_t n, const int32_t *j, const char *k, const double *v) {
    int st = 0;
    lp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    ASSERT_NE(mipdata_ensure(env, lp, &st), nullptr);
    ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    state = lp->mip->state;
    ASSERT_EQ(mippre_setup_search(env, lp, state), 0);
    ASSERT_EQ(mipdata_searchctx_create(env, lp), 0);
    ctx = lp->mip->searchctx;
    ASSERT_EQ(mipdata_build_node_lp(env, lp), 0);
    nodelp = lp->companion;
    ASSERT_EQ(mipbr_conflicts_setup(env, lp, state, ctx), 0);
    int64_t its = 0, ticks = 0;
    double z = 0;
    mipsubstat trouble{0, -1};
    ASSERT_EQ(mip_solve_node_lp(env, state, nodelp, &ctx->lp, lp->lpdata->ctype, 2, &trouble, &its, &ticks, &z,
                                ctx->node_x), 0);
    mip_lp_set_bound_list(env, nodelp, n, j, k, v);
    ASSERT_EQ(mip_solve_node_lp(env, state, nodelp, &ctx->lp, lp->lpdata->ctype, 2, &trouble, &its, &ticks, &z,
                                ctx->node_x), 0);
    ASSERT_EQ(nodelp->status, VNT_STAT_INFEASIBLE);
  }
  mipstate *state = nullptr;
  mipsearchctx *ctx = nullptr;
  vntlp *nodelp = nullptr;
};

// 2 x0 + 2 x1 >= 12 with x0 in [0, 10], x1 in [0, 3], both integer: the node
// x0 <= 2 is infeasible, and its proof only needs that change, so both the
// conflict analysis and the infeasibility cut raise x0's global lower bound
// to 3.
class MipInfeasibleNode : public MipInfeasibleNodeLp {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    Milp m;
    m.obj = {1, 1};
    m.lb = {0, 0};
    m.ub = {10, 3};
    m.types = "II";
    m.rows = {{2, 2}};
    m.sense = "G";
    m.rhs = {12};
    const int32_t j = 0;
    const char k = 'U';
    const double v = 2;
    open(m, "infnode", 1, &j, &k, &v);
  }
};

TEST_F(MipInfeasibleNode, FarkasConflictTightensTheGlobalBound) {
  ASSERT_EQ(mipbr_analyze_node_conflict(env, lp, nodelp, state, ctx, nullptr,
                                        static_cast<conflictstore *>(state->conflicts),
                                        static_cast<conflictwatch *>(ctx->conflict_work)),
            0);
  EXPECT_EQ(state->globallb[0], 3.0);
  EXPECT_EQ(state->globalinfeasible, 0);
  // Analysis off: nothing learnt.
  state->globallb[0] = 0;
  ASSERT_EQ(VNTsetintparam(env, PRM_NODE_CONFLICTS, -1), 0);
  ASSERT_EQ(mipbr_analyze_node_conflict(env, lp, nodelp, state, ctx, nullptr,
                                        static_cast<conflictstore *>(state->conflicts),
                                        static_cast<conflictwatch *>(ctx->conflict_work)),
            0);
  EXPECT_EQ(state->globallb[0], 0.0);
}

TEST_F(MipInfeasibleNode, InfeasibilityCutTightensTheGlobalBound) {
  int32_t level = 0, count = 0;
  double rho = 0;
  std::vector<int32_t> cols(2);
  std::vector<double> coefs(2);
  ASSERT_EQ(mipbr_infeas_proof_row(env, lp, nodelp, state, &level, &count, &rho, cols.data(), coefs.data()), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(level, 1);
  // -x0 - x1 <= -6 after normalisation.
  EXPECT_NEAR(coefs[0] / rho, 1.0 / 6.0, 1e-12);
  int32_t tightened = 0;
  ASSERT_EQ(mipbr_add_infeasibility_cuts(env, lp, nodelp, nullptr, ctx, state, &tightened), 0);
  EXPECT_EQ(tightened, 1);
  EXPECT_EQ(state->globallb[0], 3.0);
  EXPECT_EQ(state->globalub[1], 3.0);
}

}  // namespace

namespace {

// 3 x0 + 4 x1 + 5 x2 + 6 x3 + y <= 10 over binaries x and y in [0, 2]:
// fixing x1, x2, x3 at 1 makes the node LP infeasible. A heuristic's point
// that the strengthened proof row does not cut by 0.1 (here with the
// rounding family off, MIRCUTS 1) gets a knapsack cover from the row; the
// cover must hold at every 0-1 point of the knapsack and cut the point.
class MipProofCover : public MipInfeasibleNodeLp {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    Milp m;
    m.obj = {-1, -1, -1, -1, 0};
    m.lb = {0, 0, 0, 0, 0};
    m.ub = {1, 1, 1, 1, 2};
    m.types = "BBBBC";
    m.rows = {{3, 4, 5, 6, 1}};
    m.sense = "L";
    m.rhs = {10};
    const int32_t j[3] = {1, 2, 3};
    const char k[3] = {'L', 'L', 'L'};
    const double v[3] = {1, 1, 1};
    open(m, "proofcover", 3, j, k, v);
  }
  // The type-0 cuts of the state's infeasibility-cut part.
  std::vector<cutrecord> covers() const {
    std::vector<cutrecord> out;
    const auto *part = static_cast<const cutpoolpart *>(state->cutparts[MIP_CUTPART_PURGED]);
    for (int32_t q = 0; part && q < part->count; ++q)
      if (part->records[q].length >= 0 && part->records[q].type == 0) out.push_back(part->records[q]);
    return out;
  }
};

TEST_F(MipProofCover, CoverFromTheProofIsValidAndCutsThePoint) {
  const double x[5] = {0, 1, 1, 0.2, 0};
  struct Case {
    const char *name;
    int mircuts, covers;
    bool point;
    bool expect_cover;
  } cases[] = {
      {"point, rounding family off", 1, 0, true, true},
      {"point, covers off", 1, 1, true, false},
      {"no point", 1, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    state->globallb[0] = 0;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIRCUTS, c.mircuts), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COVERS, c.covers), 0);
    const size_t before = covers().size();
    int32_t tightened = 0;
    ASSERT_EQ(mipbr_add_infeasibility_cuts(env, lp, nodelp, c.point ? x : nullptr, ctx, state, &tightened), 0);
    const std::vector<cutrecord> cuts = covers();
    if (!c.expect_cover) {
      EXPECT_EQ(cuts.size(), before);
      continue;
    }
    ASSERT_EQ(cuts.size(), before + 1);
    const cutrecord &r = cuts.back();
    EXPECT_EQ(r.sense, 'L');
    EXPECT_EQ(r.generation, 1);  // the proof level
    auto activity = [&](const double *p) {
      double a = 0;
      for (int32_t e = 0; e < r.length; ++e) a += r.values[e] * p[r.indices[e]];
      return a;
    };
    EXPECT_GT(activity(x), r.rhs + 0.1);
    for (int s = 0; s < 16; ++s) {
      const double p[5] = {double(s & 1), double(s >> 1 & 1), double(s >> 2 & 1), double(s >> 3 & 1), 0};
      if (3 * p[0] + 4 * p[1] + 5 * p[2] + 6 * p[3] > 10) continue;
      EXPECT_LE(activity(p), r.rhs + 1e-9) << "0-1 point " << s;
    }
  }
}

}  // namespace
