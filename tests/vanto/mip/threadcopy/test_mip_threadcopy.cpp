// Thread copies of the MIP solver state: shared slots and their counts, the
// copy kinds, and the refresh / work / delta / merge cycle of workers on one
// thread and on several.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_conflict.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_kappa.h"
#include "mip/mip_pool.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "mip/mip_tree.h"
#include "../mip_testutil.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

constexpr int kCols = 6;
// Counts the objects freed through the release the tests store them with
// (all allocated with mem_alloc).
std::atomic<int> g_freed{0};
void counting_release(void *obj, detclock *) {
  mem_free(&obj);
  ++g_freed;
}

class MipThreadCopy : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    make(kCols);
    std::vector<char> ctype(kCols, 'B');
    ASSERT_EQ(VNTcopyctype(env, lp, ctype.data()), 0);
    make_main();
    g_freed = 0;
  }
  // The main state: search set-up, incumbent store, pseudo-costs, conflicts.
  void make_main() {
    int st = 0;
    main = mip_state_create(env, lp, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(mippre_setup_search(env, lp, main), 0);
    ASSERT_EQ(mip_incumbent_store_create(&main->incumbent, env, lp, main), 0);
    pseudocosts *pc = nullptr;
    ASSERT_EQ(mipbr_create_pseudocosts(env, &pc, lp), 0);
    main->pseudocosts = pc;
    conflictstore *cs = nullptr;
    ASSERT_EQ(mipbr_conflictstore_create(env, &cs, kCols), 0);
    main->conflicts = cs;
    // The problem's pool and the main state's search pool.
    solnpool *pp = nullptr, *sp = nullptr;
    if (!lp->pool) {
      ASSERT_EQ(pool_create(&pp, env, lp, POOL_PROBLEM), 0);
    }
    ASSERT_EQ(pool_create(&sp, env, lp, POOL_SEARCH), 0);
    ASSERT_NE(sp, nullptr);
    sp->env = env;
    sp->lp = lp;
    main->searchpool = sp;
  }
  solnpool *pool(mipstate *s) { return static_cast<solnpool *>(s->searchpool); }
  // Stores the point (a, b, 0, ...) with objective obj in the state's pool.
  void store(mipstate *s, double a, double b, double obj) {
    std::vector<double> x(kCols, 0.0);
    x[0] = a;
    x[1] = b;
    int outcome = 0;
    ASSERT_EQ(pool_insert(env, lp, pool(s), x.data(), 0, 0, obj, &outcome), 0);
  }
  void TearDown() override {
    mip_state_destroy(env, &main);
    MipEnv::TearDown();
  }
  static void *block(int32_t tag) {
    auto *p = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * 4));
    for (int i = 0; i < 4; ++i) p[i] = tag + i;
    return p;
  }
  mipstate *clone(int flags) {
    int st = 0;
    mipstate *c = mip_state_clone(env, env, lp, main, flags, &st);
    EXPECT_EQ(st, 0);
    EXPECT_NE(c, nullptr);
    return c;
  }
  pseudocosts *pc(mipstate *s) { return static_cast<pseudocosts *>(s->pseudocosts); }
  conflictstore *cs(mipstate *s) { return static_cast<conflictstore *>(s->conflicts); }
  kappastats *kappa(mipstate *s) { return static_cast<kappastats *>(s->kappa); }

  mipstate *main = nullptr;
};

TEST_F(MipThreadCopy, SlotsAndCopyKinds) {
  void *classes = block(10), *mcf = block(20), *dom = block(30);
  ASSERT_TRUE(mip_shared_set(main, MIP_SLOT_ROWCLASSES, classes, counting_release, nullptr));
  ASSERT_TRUE(mip_shared_set(main, MIP_SLOT_MCF, mcf, counting_release, nullptr));
  ASSERT_TRUE(mip_shared_set(main, MIP_SLOT_DOMINANCE, dom, counting_release, env_clock(env)));
  miptree *tree = nullptr;
  ASSERT_EQ(mip_tree_create(env, &tree, 0, 2, 0, 64.0, 1e75), 0);
  main->tree = tree;
  mipstate *full = clone(MIP_COPY_SHAREIMPL);
  mipstate *light = clone(MIP_COPY_LIGHT | MIP_COPY_NOCUTS);
  mipstate *nocuts = clone(MIP_COPY_NOCUTS);
  ASSERT_TRUE(full && light && nocuts);
  // Every copy reads the source's row classes; only the full copy has the
  // networks, the light one no dominance lists.
  for (mipstate *c : {full, light, nocuts}) {
    EXPECT_EQ(mip_shared_object(c, MIP_SLOT_ROWCLASSES), classes);
    EXPECT_TRUE(mip_shared_borrowed(c, MIP_SLOT_ROWCLASSES));
  }
  EXPECT_EQ(mip_shared_object(full, MIP_SLOT_MCF), mcf);
  EXPECT_EQ(mip_shared_object(light, MIP_SLOT_MCF), nullptr);
  EXPECT_EQ(mip_shared_object(nocuts, MIP_SLOT_MCF), nullptr);
  EXPECT_EQ(mip_shared_object(light, MIP_SLOT_DOMINANCE), nullptr);
  EXPECT_EQ(mip_shared_object(nocuts, MIP_SLOT_DOMINANCE), dom);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_ROWCLASSES), 4);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_MCF), 2);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_DOMINANCE), 3);
  // The no-cuts copy separates nothing; the others keep the switches.
  for (int k = 0; k < MIP_NUM_CUTSWITCHES; ++k) {
    EXPECT_EQ(nocuts->cutsw[k], -1) << k;
    EXPECT_EQ(light->cutsw[k], -1) << k;
    EXPECT_EQ(full->cutsw[k], main->cutsw[k]) << k;
  }
  // Cut pools (when the cut subsystem made them for the source): none in
  // the no-cuts copies.
  if (main->cutpool) {
    EXPECT_NE(full->cutpool, nullptr);
    EXPECT_NE(full->localcutpool, nullptr);
  }
  EXPECT_EQ(nocuts->cutpool, nullptr);
  EXPECT_EQ(light->cutpool, nullptr);
  // Own node trees with the source's settings; the light copy's keeps no
  // link to the source's.
  for (mipstate *c : {full, light}) {
    const auto *t = static_cast<const miptree *>(c->tree);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, tree);
    EXPECT_EQ(t->nodesel, 2);
    EXPECT_EQ(t->nodememlimit, tree->nodememlimit);
  }
  EXPECT_EQ(static_cast<const miptree *>(full->tree)->parent, tree);
  EXPECT_EQ(static_cast<const miptree *>(light->tree)->parent, nullptr);
  EXPECT_EQ(mip_state_copy_flags(light), MIP_COPY_LIGHT | MIP_COPY_NOCUTS);
  EXPECT_EQ(mip_state_copy_flags(main), 0);

  // A setter on a borrowing copy: the copy owns its new object, the source
  // keeps its own, untouched, with one holder less.
  void *mine = block(40);
  ASSERT_TRUE(mip_shared_set(full, MIP_SLOT_ROWCLASSES, mine, counting_release, nullptr));
  EXPECT_EQ(mip_shared_object(full, MIP_SLOT_ROWCLASSES), mine);
  EXPECT_FALSE(mip_shared_borrowed(full, MIP_SLOT_ROWCLASSES));
  EXPECT_EQ(mip_shared_object(main, MIP_SLOT_ROWCLASSES), classes);
  EXPECT_EQ(static_cast<int32_t *>(classes)[3], 13);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_ROWCLASSES), 3);
  EXPECT_EQ(g_freed, 0);
  // The source cannot replace an object that copies still read.
  void *other = block(50);
  EXPECT_FALSE(mip_shared_set(main, MIP_SLOT_ROWCLASSES, other, counting_release, nullptr));
  EXPECT_EQ(mip_shared_object(main, MIP_SLOT_ROWCLASSES), classes);

  // Destroying the copies gives every count back; only the copy's own
  // object is freed.
  for (mipstate **c : {&full, &light, &nocuts}) mip_state_destroy(env, c);
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_ROWCLASSES), 1);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_MCF), 1);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_DOMINANCE), 1);
  EXPECT_TRUE(mip_shared_set(main, MIP_SLOT_ROWCLASSES, other, counting_release, nullptr));
  EXPECT_EQ(g_freed, 2);
}

TEST_F(MipThreadCopy, ReleaseFreesOnLastHolder) {
  // An offer through a copy reaches the owner's slot, which keeps the object
  // it has; the object outlives the release of whichever holder lets go
  // first.
  void *obj = block(1);
  EXPECT_EQ(mip_shared_offer(main, MIP_SLOT_ROOTREDCOSTS, obj, counting_release, nullptr), obj);
  mipstate *w = clone(0);
  ASSERT_NE(w, nullptr);
  void *late = block(2);
  EXPECT_EQ(mip_shared_offer(w, MIP_SLOT_ROOTREDCOSTS, late, counting_release, nullptr), obj);  // the late one is freed
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(mip_shared_holders(main, MIP_SLOT_ROOTREDCOSTS), 2);
  // The owner lets go (twice: its own reference only once); the copy still
  // reads the object, and the owner cannot replace it under the copy.
  mip_shared_release(main, MIP_SLOT_ROOTREDCOSTS, nullptr);
  mip_shared_release(main, MIP_SLOT_ROOTREDCOSTS, nullptr);
  EXPECT_EQ(mip_shared_object(w, MIP_SLOT_ROOTREDCOSTS), obj);
  EXPECT_EQ(mip_shared_holders(w, MIP_SLOT_ROOTREDCOSTS), 1);
  void *other = block(3);
  EXPECT_FALSE(mip_shared_set(main, MIP_SLOT_ROOTREDCOSTS, other, counting_release, nullptr));
  mem_free(&other);
  EXPECT_EQ(g_freed, 1);
  mip_state_destroy(env, &w);
  EXPECT_EQ(g_freed, 2);
  EXPECT_EQ(mip_shared_object(main, MIP_SLOT_ROOTREDCOSTS), nullptr);
}

// The figures the cycle moves, read from one state.
struct Figures {
  int64_t nodes, itcnt, sbitcnt, lpsolves3, sepsucc2, sepfail2, sepfail5, changes, pcdown1, pctotal, kmeasured;
  double accumulated, incumbent;
  int32_t conflicts, pooled;
  bool operator==(const Figures &) const = default;
};

class MipThreadCopyFlow : public MipThreadCopy {
 protected:
  Figures figures(mipstate *s) {
    return Figures{s->nodes,          s->itcnt,       s->sbitcnt,     s->lpsolves[3],
                   s->sepsucc[2],     s->sepfail[2],  s->sepfail[5],  mip_incumbent_change_count(s->incumbent),
                   mipbr_pseudocost_down_count(pc(s), 1), pc(s)->downtotal + pc(s)->uptotal, kappa(s)->measured,
                   s->accumulated,    mip_incumbent_objective(s->incumbent), mipbr_conflictstore_count(cs(s)),
                   pool_num_solutions(pool(s))};
  }
  void seed_main() {
    store(main, 9.0, 9.0, 80.0);
    main->nodes = 100;
    main->itcnt = 1000;
    main->accumulated = 2.5;
    main->lpsolves[3] = 7;
    main->sepsucc[2] = 1;
    main->sepfail[2] = 4;
    main->sepfail[5] = 9;
    for (int i = 0; i < 3; ++i) mipbr_pseudocost_update(pc(main), nullptr, 1, 0, 0, 0, 2.0, -0.5, 0);
    mip_kappa_add(kappa(main), 10.0);
    kappa(main)->calls = 1;
  }
  // What worker number `id` does in one pass.
  void work(mipstate *w, int id) {
    w->nodes += 10 + id;
    w->itcnt += 100 * (id + 1);
    w->sbitcnt += 3;
    w->accumulated += 0.25;
    w->lpsolves[3] += 2;
    for (int i = 0; i <= id; ++i) mipbr_pseudocost_update(pc(w), nullptr, 1, 0, 0, 0, 1.0, -0.5, 0);
    mip_kappa_add(kappa(w), 1e12);
    kappa(w)->calls += 1;
    // Worker 0 has a success of type 2 after a streak of 6 failures; both
    // fail type 5 once more.
    if (id == 0) {
      w->sepsucc[2] += 1;
      w->sepfail[2] = 6;
    }
    w->sepfail[5] += 1;
    const int32_t cols[2] = {id, id + 2};
    const double vals[2] = {0.0, 1.0};
    const char senses[2] = {'0', '1'};
    ASSERT_EQ(mipbr_conflictstore_add(cs(w), 2, cols, vals, senses, nullptr, env_clock(env)), 0);
    int acc = 0;
    ASSERT_EQ(mip_incumbent_record_value(w->incumbent, env, 0, 0, 1, 1, 50.0 - id, 0, 0, &acc), 0);
    EXPECT_EQ(acc, 1);
    store(w, 1.0, double(id), 50.0 - id);
  }
  // Both workers refresh, work, then delta and merge in the given order.
  Figures run(bool reverse) {
    mipstate *w[2] = {clone(MIP_COPY_SHAREIMPL), clone(MIP_COPY_SHAREIMPL)};
    for (mipstate *x : w) EXPECT_EQ(mip_state_refresh(env, lp, main, x, nullptr, 1), 0);
    for (int i = 0; i < 2; ++i) work(w[i], i);
    for (int k = 0; k < 2; ++k) {
      mipstate *x = w[reverse ? 1 - k : k];
      mip_state_delta(env, main, x, nullptr);
      EXPECT_EQ(mip_state_merge(env, lp, main, x, nullptr, 1), 0);
    }
    // A second delta and merge without a refresh add nothing.
    const Figures once = figures(main);
    mip_state_delta(env, main, w[0], nullptr);
    EXPECT_EQ(mip_state_merge(env, lp, main, w[0], nullptr, 1), 0);
    EXPECT_EQ(figures(main), once);
    for (mipstate *&x : w) mip_state_destroy(env, &x);
    return once;
  }
};

TEST_F(MipThreadCopyFlow, SelfMergeChangesNothing) {
  seed_main();
  const Figures before = figures(main);
  mip_state_delta(env, main, main, nullptr);
  EXPECT_EQ(mip_state_merge(env, lp, main, main, nullptr, 1), 0);
  EXPECT_EQ(mip_state_refresh(env, lp, main, main, nullptr, 1), 0);
  EXPECT_EQ(figures(main), before);
}

TEST_F(MipThreadCopyFlow, MergeRightAfterTheClone) {
  // A copy that merges without a refresh (a heuristic beside the root)
  // hands on what it did since the clone, not what it copied.
  seed_main();
  const int32_t cols[2] = {4, 5};
  const double vals[2] = {1.0, 1.0};
  const char senses[2] = {'1', '1'};
  ASSERT_EQ(mipbr_conflictstore_add(cs(main), 2, cols, vals, senses, nullptr, env_clock(env)), 0);
  const Figures base = figures(main);
  mipstate *w = clone(MIP_COPY_LIGHT | MIP_COPY_NOCUTS);
  ASSERT_NE(w, nullptr);
  work(w, 1);
  mip_state_delta(env, main, w, nullptr);
  EXPECT_EQ(mip_state_merge(env, lp, main, w, nullptr, 0), 0);
  const Figures end = figures(main);
  EXPECT_EQ(end.nodes, base.nodes + 11);
  EXPECT_EQ(end.pcdown1, base.pcdown1 + 2);
  EXPECT_EQ(end.kmeasured, base.kmeasured + 1);
  EXPECT_EQ(end.conflicts, base.conflicts + 1);
  EXPECT_EQ(end.pooled, base.pooled + 1);
  // The copy's count: what it inherited at the clone and its own.
  EXPECT_EQ(pool_total(pool(w)), pool_total(pool(main)));
  EXPECT_EQ(end.incumbent, 49.0);
  mip_state_destroy(env, &w);
}

TEST_F(MipThreadCopyFlow, WorkersAddExactlyWhatTheyDid) {
  seed_main();
  const Figures base = figures(main);
  // Main before: 100 nodes, 3 down observations of column 1, one measured
  // basis, streak 4 of type 2 and 9 of type 5, no incumbent.
  const Figures a = run(false);
  EXPECT_EQ(a.nodes, base.nodes + 10 + 11);
  EXPECT_EQ(a.itcnt, base.itcnt + 100 + 200);
  EXPECT_EQ(a.sbitcnt, base.sbitcnt + 6);
  EXPECT_DOUBLE_EQ(a.accumulated, base.accumulated + 0.5);
  EXPECT_EQ(a.lpsolves3, base.lpsolves3 + 4);
  EXPECT_EQ(a.pcdown1, base.pcdown1 + 1 + 2);
  EXPECT_EQ(a.pctotal, base.pctotal + 3);
  EXPECT_EQ(a.kmeasured, base.kmeasured + 2);
  EXPECT_EQ(a.sepsucc2, base.sepsucc2 + 1);
  EXPECT_EQ(a.sepfail2, 6);  // the successful worker's streak
  EXPECT_EQ(a.sepfail5, base.sepfail5 + 2);
  EXPECT_EQ(a.conflicts, 2);
  EXPECT_EQ(a.pooled, base.pooled + 2);
  EXPECT_EQ(a.incumbent, 49.0);
  EXPECT_GT(a.changes, base.changes);
  EXPECT_EQ(kappa(main)->maximum, 1e12);

  // The same from the same start with the merges the other way round.
  // (The incumbent change counts may differ: the main store changes its
  // incumbent once or twice.)
  mip_state_destroy(env, &main);
  make_main();
  seed_main();
  Figures b = run(true);
  b.changes = a.changes;
  EXPECT_EQ(a, b);
}

// The worker's watch index after a merge and the refresh behind it: every
// conflict it indexes exists in the worker's store, every watch sits on a
// literal of its own conflict and in the list of that literal, and
// propagation through it fixes what a fresh watch built from the store
// fixes. With the main store changed meanwhile the merge truncates the
// worker's own conflicts and the refresh puts the main store's at their
// places.
class MipThreadCopyWatch : public MipThreadCopy {
 protected:
  static int add(conflictstore *s, const char *senses, std::vector<int32_t> cols) {
    std::vector<double> vals(cols.size());
    for (size_t k = 0; k < cols.size(); ++k) vals[k] = senses[k] == '1' ? 1.0 : 0.0;
    return mipbr_conflictstore_add(s, int32_t(cols.size()), cols.data(), vals.data(), senses, nullptr, nullptr);
  }
  void propagate(conflictstore *s, conflictwatch *x, std::vector<double> &lb, std::vector<double> &ub, int *violated) {
    std::vector<int32_t> ring(2 * kCols), flags(2 * kCols);
    indexqueue q{};
    mipbr_queue_init(&q, 2 * kCols, ring.data(), flags.data(), nullptr);
    int64_t changes = 0;
    mipbr_conflicts_propagate(env, s, x, &q, lb.data(), ub.data(), violated, &changes);
  }
  // The invariants of the index over the store.
  static void expect_consistent(const conflictstore *s, const conflictwatch *x) {
    ASSERT_LE(x->indexed, s->count);
    ASSERT_LT(x->lastfail, x->indexed);
    const int64_t *w[2] = {x->w1, x->w2};
    int32_t *const *heads[2] = {x->head1, x->head2};
    const int32_t *next[2] = {x->next1, x->next2};
    std::vector<int> listed(size_t(x->indexed) * 2, 0);
    for (int k = 0; k < 2; ++k)
      for (int g = 0; g < 2; ++g)
        for (int32_t j = 0; j < kCols; ++j)
          for (int32_t i = heads[k][g][j]; i >= 0; i = next[k][i]) {
            ASSERT_LT(i, x->indexed) << "slot " << k << " column " << j;
            const int64_t p = w[k][i];
            ASSERT_GE(p, 0);
            EXPECT_EQ(s->col[p], j) << "conflict " << i;
            EXPECT_EQ(mipbr_literal_group(s->sense[p]), g) << "conflict " << i;
            ++listed[size_t(i) * 2 + size_t(k)];
          }
    for (int32_t i = 0; i < x->indexed; ++i)
      for (int k = 0; k < 2; ++k) {
        const int64_t p = w[k][i];
        if (p < 0) continue;
        EXPECT_GE(p, s->begin[i]) << "conflict " << i;
        EXPECT_LT(p, s->end[i]) << "conflict " << i;
        EXPECT_EQ(listed[size_t(i) * 2 + size_t(k)], 1) << "conflict " << i << " slot " << k;
      }
  }
};

// The refresh after the merge takes the conflict store with the rest, or
// leaves it for the pull a deterministic worker takes out of turn; either
// way the worker's store and its watch end the same.
TEST_F(MipThreadCopyWatch, WatchFollowsTheStoreThroughMergeAndRefresh) {
  for (const bool main_changed : {false, true}) {
    for (const mipconflictrefresh when : {mipconflictrefresh::with_rest, mipconflictrefresh::later}) {
      SCOPED_TRACE(main_changed ? "main store changed" : "main store unchanged");
      SCOPED_TRACE(when == mipconflictrefresh::later ? "conflicts pulled later" : "conflicts with the refresh");
      mip_state_destroy(env, &main);
      make_main();
      ASSERT_EQ(add(cs(main), "11", {0, 1}), 0);  // x0 = 1 or x1 = 1
      mipstate *w = clone(MIP_COPY_SHAREIMPL);
      ASSERT_NE(w, nullptr);
      conflictwatch *x = nullptr;
      ASSERT_EQ(mipbr_conflictwatch_create(&x, kCols, nullptr), 0);
      auto ctx = std::make_unique<mipsearchctx>();
      ctx->conflict_work = x;
      ASSERT_EQ(mip_state_refresh(env, lp, main, w, ctx.get(), 1), 0);
      // The worker learns two conflicts and indexes them at a node with all
      // columns free.
      ASSERT_EQ(add(cs(w), "00", {2, 3}), 0);  // x2 = 0 or x3 = 0
      ASSERT_EQ(add(cs(w), "10", {4, 5}), 0);  // x4 = 1 or x5 = 0
      std::vector<double> lb(kCols, 0.0), ub(kCols, 1.0);
      int violated = 0;
      propagate(cs(w), x, lb, ub, &violated);
      mipbr_conflictwatch_store_bounds(x, lb.data(), ub.data(), nullptr);
      ASSERT_EQ(violated, 0);
      ASSERT_EQ(x->indexed, 3);
      // Another worker's conflicts reach the main store first.
      if (main_changed) {
        ASSERT_EQ(add(cs(main), "01", {0, 5}), 0);  // x0 = 0 or x5 = 1
        ASSERT_EQ(add(cs(main), "11", {1, 3}), 0);  // x1 = 1 or x3 = 1
      }
      mip_state_delta(env, main, w, ctx.get());
      ASSERT_EQ(mip_state_merge(env, lp, main, w, ctx.get(), 1), 0);
      ASSERT_EQ(mip_state_refresh(env, lp, main, w, ctx.get(), 1, when), 0);
      if (when == mipconflictrefresh::later) {
        ASSERT_EQ(mip_state_refresh_conflicts(env, main, w, ctx.get()), 0);
      }
      ASSERT_EQ(cs(w)->count, main_changed ? 5 : 3);
      ASSERT_EQ(cs(main)->count, cs(w)->count);
      expect_consistent(cs(w), x);

      // The next node fixes x0 = 1: through the kept watch (synced to the
      // node's bounds) and through a fresh one the same columns get fixed.
      std::vector<double> lb1(kCols, 0.0), ub1(kCols, 1.0);
      lb1[0] = 1.0;
      std::vector<double> lb2 = lb1, ub2 = ub1;
      mipbr_conflictwatch_sync(env, x, lb1.data(), ub1.data());
      int v1 = 0, v2 = 0;
      propagate(cs(w), x, lb1, ub1, &v1);
      expect_consistent(cs(w), x);
      conflictwatch *fresh = nullptr;
      ASSERT_EQ(mipbr_conflictwatch_create(&fresh, kCols, nullptr), 0);
      propagate(cs(w), fresh, lb2, ub2, &v2);
      EXPECT_EQ(v1, v2);
      EXPECT_EQ(lb1, lb2);
      EXPECT_EQ(ub1, ub2);
      if (main_changed) {
        // x0 = 1 forces x5 = 1 (the main store's conflict), which forces x4 = 1.
        EXPECT_EQ(lb1[5], 1.0);
        EXPECT_EQ(lb1[4], 1.0);
      }
      mipbr_conflictwatch_free(&fresh);
      mipbr_conflictwatch_free(&x);
      mip_state_destroy(env, &w);
    }
  }
}

// Several threads, each on its own copy and child environment, run the
// cycle on one main state and merge under its lock in whatever order they
// come: the main state ends with the sum of their work.
TEST_F(MipThreadCopyFlow, ThreadsMergeUnderTheLock) {
  seed_main();
  const Figures base = figures(main);
  const int threads = std::max(2, 4);
  constexpr int kPasses = 100;
  std::vector<vntenv *> envs(size_t(threads), nullptr);
  std::vector<mipstate *> w(size_t(threads), nullptr);
  for (int t = 0; t < threads; ++t) {
    int st = 0;
    envs[size_t(t)] = env_clone_child(env, &st);
    ASSERT_EQ(st, 0);
    w[size_t(t)] = mip_state_clone(env, envs[size_t(t)], lp, main, MIP_COPY_SHAREIMPL, &st);
    ASSERT_EQ(st, 0);
  }
  std::vector<int> status(size_t(threads), 0);
  std::vector<std::thread> team;
  for (int t = 0; t < threads; ++t) {
    team.emplace_back([&, t] {
      vntenv *e = envs[size_t(t)];
      mipstate *x = w[size_t(t)];
      for (int pass = 0; pass < kPasses && !status[size_t(t)]; ++pass) {
        if ((status[size_t(t)] = mip_state_refresh(e, lp, main, x, nullptr, 1))) break;
        x->nodes += 1;
        x->itcnt += 10;
        mipbr_pseudocost_update(pc(x), nullptr, 1, 0, 0, 0, 1.0, -0.5, 0);
        mip_kappa_add(kappa(x), 1.0);
        kappa(x)->calls += 1;
        x->sepfail[5] += 1;
        const int32_t cols[2] = {t % kCols, (t + 1) % kCols};
        const double vals[2] = {0.0, 0.0};
        const char senses[2] = {'0', '0'};
        if ((status[size_t(t)] = mipbr_conflictstore_add(cs(x), 2, cols, vals, senses, nullptr, env_clock(e))))
          break;
        int acc = 0;
        status[size_t(t)] =
            mip_incumbent_record_value(x->incumbent, e, 0, 0, 1, 1, 1000.0 - 10 * pass - t, 0, 0, &acc);
        if (status[size_t(t)]) break;
        std::vector<double> point(kCols, 0.0);
        point[0] = double(t);
        point[1] = double(pass);
        int outcome = 0;
        if ((status[size_t(t)] = pool_insert(e, lp, pool(x), point.data(), 0, 0, 1000.0 - pass, &outcome))) break;
        mip_state_delta(e, main, x, nullptr);
        status[size_t(t)] = mip_state_merge(e, lp, main, x, nullptr, 1);
      }
    });
  }
  for (std::thread &th : team) th.join();
  for (int t = 0; t < threads; ++t) EXPECT_EQ(status[size_t(t)], 0) << t;
  const Figures end = figures(main);
  const int64_t total = int64_t(threads) * kPasses;
  EXPECT_EQ(end.nodes, base.nodes + total);
  EXPECT_EQ(end.itcnt, base.itcnt + 10 * total);
  EXPECT_EQ(end.pcdown1, base.pcdown1 + total);
  EXPECT_EQ(end.kmeasured, base.kmeasured + total);
  EXPECT_EQ(end.sepfail5, base.sepfail5 + total);
  EXPECT_EQ(end.conflicts, total);
  EXPECT_EQ(end.pooled, base.pooled + total);
  EXPECT_EQ(end.incumbent, 1000.0 - 10 * (kPasses - 1) - (threads - 1));
  for (int t = 0; t < threads; ++t) {
    mip_state_destroy(envs[size_t(t)], &w[size_t(t)]);
    VNTfreeparenv(env, &envs[size_t(t)]);
  }
}

}  // namespace
