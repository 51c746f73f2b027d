// Cut pools and cut sets: merges with catch-up, duplicates across merges
// and after a purge, violated-cut re-offer with budgets, clone and share,
// worker merges, emptying, and the cut-set operations with pack and unpack.
#include <cstring>
#include <string>
#include <vector>

#include "cut_testutil.h"
#include "cuts/cut_select.h"

namespace {

using PoolTest = CutEnv;

std::vector<int32_t> positions(const cutset *s) {
  return s ? std::vector<int32_t>(s->positions, s->positions + s->count) : std::vector<int32_t>{};
}

TEST_F(PoolTest, CreateGivesKindsAndOneThread) {
  struct Case {
    int32_t kind, shared, thread;
  };
  for (const Case c : {Case{1, 0, 1}, Case{-2, 0, -2}, Case{-1, -1, -2}}) {
    cutpool *p = pool(c.kind);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nthreads, 1);
    EXPECT_EQ(p->shared->kind, c.shared);
    EXPECT_EQ(p->threadkind, c.thread);
    EXPECT_EQ(cut_pool_part_of_thread(p, 0)->kind, c.thread);
    EXPECT_EQ(p->transfer[0]->kind, CUTKIND_NOINDEX);
    EXPECT_EQ(cut_pool_part_of_thread(p, 1), nullptr);
  }
  cutpool *p = pool(1);
  EXPECT_EQ(cut_pool_set_threads(env, p, -1), VNTERR_NO_MEMORY);
  EXPECT_EQ(p->nthreads, 0);
  EXPECT_EQ(cut_pool_set_threads(env, p, 3), 0);
  EXPECT_EQ(p->nthreads, 3);
}

TEST_F(PoolTest, MergeAppendsOnceAndCatchesUp) {
  cutpool *p = pool(1, 2);
  int32_t c0 = 0, c1 = 0;
  ASSERT_EQ(add(p, 0, {5, {0, 1}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(add(p, 0, {3, {1, 2}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(cut_pool_merge_part(p, 0, &c0, nullptr, env_clock(env)), 0);
  EXPECT_EQ(positions(p->merged), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(c0, 2);
  EXPECT_EQ(p->sep[0]->count, 0);
  EXPECT_EQ(p->transfer[0]->count, 2);
  EXPECT_EQ(positions(p->tsets[0]), (std::vector<int32_t>{0, 1}));
  // Thread 1 finds one of them again and a new one; an empty merge of thread
  // 0 still catches it up with thread 1's new cut.
  ASSERT_EQ(add(p, 1, {5, {0, 1}, {2, 2}, 'L', 2}), 0);
  ASSERT_EQ(add(p, 1, {4, {2}, {1}, 'L', 0}), 0);
  cutset *extra = nullptr;
  ASSERT_EQ(cut_set_create(4, p->shared, &extra), 0);
  ASSERT_EQ(cut_pool_merge_part(p, 1, &c1, extra, env_clock(env)), 0);
  EXPECT_EQ(positions(extra), (std::vector<int32_t>{0, 2}));
  cut_set_free(&extra);
  EXPECT_EQ(positions(p->merged), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(positions(p->tsets[1]), (std::vector<int32_t>{0, 1, 2}));
  ASSERT_EQ(cut_pool_merge_part(p, 0, &c0, nullptr, env_clock(env)), 0);
  EXPECT_EQ(positions(p->tsets[0]), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(c0, 3);
  EXPECT_EQ(p->mergedtypes[5], 1);
  EXPECT_EQ(p->mergedtypes[3], 1);
  EXPECT_EQ(p->mergedtypes[4], 1);
  EXPECT_EQ(cut_pool_total_type_count(p, 5) + cut_pool_total_type_count(p, 4), 2);
  expect_consistent(p);
  // A merge without catch-up position leaves the transfer part alone.
  ASSERT_EQ(add(p, 0, {6, {3}, {1}, 'L', 0}), 0);
  ASSERT_EQ(cut_pool_merge_part(p, 0, nullptr, nullptr, env_clock(env)), 0);
  EXPECT_EQ(p->transfer[0]->count, 3);
  EXPECT_EQ(p->merged->count, 4);
}

TEST_F(PoolTest, CutTakenOutOfTheMergedSetReentersWhenFoundAgain) {
  cutpool *p = pool(1);
  int32_t c = 0;
  ASSERT_EQ(add(p, 0, {9, {0}, {1}, 'L', 1}), 0);
  ASSERT_EQ(cut_pool_merge_part(p, 0, &c, nullptr, env_clock(env)), 0);
  ASSERT_EQ(cut_set_remove_at(p->merged, 0, env_clock(env)), 0);
  --p->mergedtypes[9];
  c = 0;
  ASSERT_EQ(add(p, 0, {9, {0}, {3}, 'L', 3}), 0);
  ASSERT_EQ(cut_pool_merge_part(p, 0, &c, nullptr, env_clock(env)), 0);
  EXPECT_EQ(positions(p->merged), (std::vector<int32_t>{0}));
  EXPECT_EQ(p->mergedtypes[9], 1);
  EXPECT_EQ(p->shared->count, 1);
  expect_consistent(p);
}

TEST_F(PoolTest, MergedSetEntryOutsideTheSharedPartFails) {
  cutpool *p = pool(1);
  ASSERT_EQ(cut_set_append(p->merged, 4), 0);
  int32_t c = 0;
  EXPECT_EQ(cut_pool_merge_part(p, 0, &c, nullptr, env_clock(env)), VNTERR_INDEX_RANGE);
  EXPECT_EQ(c, 0);
}

TEST_F(PoolTest, AddViolatedHonoursToleranceBudgetsAndDuplicates) {
  cutpoolpart *src = part(CUTKIND_NOINDEX);
  // At x = (1, 1, 1): excesses 1, 0.05, 2, 1 (the last a copy of the first).
  ASSERT_EQ(add(src, {0, {0, 1}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(add(src, {0, {1}, {1}, 'L', 0.95}), 0);
  ASSERT_EQ(add(src, {0, {0, 1, 2}, {1, 1, 1}, 'L', 1}), 0);
  ASSERT_EQ(add(src, {0, {0, 1}, {2, 2}, 'L', 2}), 0);
  const double x[3] = {1, 1, 1};
  struct Case {
    int32_t maxcuts;
    int64_t maxnz;
    int32_t added;
    int64_t nz;
  };
  for (const Case c : {Case{10, 100, 2, 5}, Case{0, 100, 0, 0}, Case{1, 100, 1, 2}, Case{10, 1, 1, 2}}) {
    SCOPED_TRACE(testing::Message() << c.maxcuts << " " << c.maxnz);
    cutpool *p = pool(1);
    int32_t added = -1;
    int64_t nz = -1;
    ASSERT_EQ(cut_pool_add_violated(src, x, c.maxcuts, c.maxnz, p, 0, 0.1, &added, &nz, env_clock(env)), 0);
    EXPECT_EQ(added, c.added);
    EXPECT_EQ(nz, c.nz);
    EXPECT_EQ(p->sep[0]->count, c.added);
  }
  // A violated cut equal to one already in the target is a duplicate there.
  cutpool *p = pool(1);
  ASSERT_EQ(add(p, 0, {0, {0, 1, 2}, {3, 3, 3}, 'L', 3}), 0);
  int32_t added = 0;
  ASSERT_EQ(cut_pool_add_violated(src, x, 10, 100, p, 0, 0.1, &added, nullptr, env_clock(env)), 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(p->sep[0]->duplicates, 2);
}

TEST_F(PoolTest, CloneShareAndWorkerMerge) {
  cutpool *m = pool(1);
  int32_t cm = 0;
  ASSERT_EQ(add(m, 0, {2, {0, 4}, {1, -1}, 'L', 0}), 0);
  ASSERT_EQ(cut_pool_merge_part(m, 0, &cm, nullptr, env_clock(env)), 0);
  cutpool *w = nullptr;
  ASSERT_EQ(cut_pool_clone(env, m, &w), 0);
  pools.push_back(w);
  EXPECT_EQ(w->shared->count, 1);
  EXPECT_EQ(positions(w->merged), (std::vector<int32_t>{0}));
  EXPECT_EQ(w->mergedtypes[2], 1);
  // A worker that owns its shared part does not merge into the main pool.
  int32_t cw = 0;
  EXPECT_EQ(cut_pool_merge_worker(m, w, &cw, env_clock(env)), 0);
  EXPECT_EQ(cw, 0);
  cut_pool_share(w, m, 0);
  EXPECT_EQ(w->shared, nullptr);
  EXPECT_EQ(cut_pool_shared_part(w), m->shared);
  ASSERT_EQ(add(w, 0, {5, {1}, {1}, 'L', 0}), 0);
  ASSERT_EQ(add(w, 0, {2, {0, 4}, {2, -2}, 'L', 0}), 0);
  ASSERT_EQ(cut_pool_merge_worker(m, w, &cw, env_clock(env)), 0);
  EXPECT_EQ(positions(m->merged), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(positions(w->tsets[0]), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(cut_pool_total_type_count(w, 5), 1);
  EXPECT_EQ(cut_pool_total_type_count(m, 2), 1);
  expect_consistent(m);
  // The cut loop's merge of two workers on the main pool: each merged cut
  // reaches each worker's transfer part once, in merged order, and the
  // counts tell the worker's own cuts from the others'.
  cutpool *v = nullptr;
  ASSERT_EQ(cut_pool_create(env, 0, 1, &v), 0);
  pools.push_back(v);
  cut_pool_share(v, m, 0);
  v->catchpos = 1;  // its LP has the first cut
  cut_pool_part_clear(w->transfer[0]);
  cut_set_clear(w->tsets[0]);
  w->catchpos = cw;
  ASSERT_EQ(add(w, 0, {4, {2, 3}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(cut_pool_merge_new(w, 0, env_clock(env)), 0);
  EXPECT_EQ(positions(w->tsets[0]), (std::vector<int32_t>{2}));
  ASSERT_EQ(add(v, 0, {4, {2, 3}, {2, 2}, 'L', 2}), 0);  // the same cut, scaled
  ASSERT_EQ(cut_pool_merge_new(v, 0, env_clock(env)), 0);
  EXPECT_EQ(positions(v->tsets[0]), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(positions(m->merged), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(std::vector<int64_t>({w->sent, w->received, v->sent, v->received}),
            (std::vector<int64_t>{2, 1, 0, 2}));
  ASSERT_EQ(cut_pool_merge_new(v, 0, env_clock(env)), 0);
  EXPECT_EQ(v->tsets[0]->count, 2);
  // Freeing the worker leaves the main pool's shared part alone.
  cut_pool_free(&pools.back(), nullptr);
  EXPECT_EQ(m->shared->count, 3);
}

// Two workers on copies of the main pool: what one finds reaches the main
// pool and then the other (into its transfer part, for its LP), once; a
// cut both found travels once; calls without news carry nothing.
TEST_F(PoolTest, SyncWorkerCarriesCutsBetweenWorkers) {
  cutpool *m = pool(1);
  int32_t cm = 0;
  ASSERT_EQ(add(m, 0, {2, {0, 4}, {1, -1}, 'L', 0}), 0);
  ASSERT_EQ(cut_pool_merge_part(m, 0, &cm, nullptr, env_clock(env)), 0);
  cutpool *w[2] = {};
  cutsyncpos pos[2] = {};
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(cut_pool_clone(env, m, &w[k]), 0);
    pools.push_back(w[k]);
    // (the outlet through which its cuts merge into the main pool)
    ASSERT_EQ(cut_pool_create(env, 0, CUTKIND_LHS, &w[k]->outlet), 0);
    cut_pool_share(w[k]->outlet, m, 0);
    cut_pool_sync_start(m, w[k], &pos[k]);
    EXPECT_EQ(pos[k].main, 1);
    EXPECT_EQ(pos[k].worker, 1);
  }
  auto sync = [&](int k, int32_t sent, int32_t received) {
    SCOPED_TRACE("worker " + std::to_string(k));
    int32_t s = -1, r = -1;
    ASSERT_EQ(cut_pool_sync_worker(m, w[k], &pos[k], &s, &r, env_clock(env)), 0);
    EXPECT_EQ(s, sent);
    EXPECT_EQ(r, received);
    EXPECT_EQ(pos[k].main, m->merged->count);
    EXPECT_EQ(pos[k].worker, w[k]->merged->count);
    expect_consistent(m);
    expect_consistent(w[k]);
  };
  // Worker 0 finds a cut (merged into its own pool, as node processing does).
  int32_t c0 = w[0]->merged->count;
  ASSERT_EQ(add(w[0], 0, {5, {1}, {1}, 'L', 0}), 0);
  ASSERT_EQ(cut_pool_merge_part(w[0], 0, &c0, nullptr, env_clock(env)), 0);
  cut_pool_part_clear(w[0]->transfer[0]);  // its LP took the row
  cut_set_clear(w[0]->tsets[0]);
  sync(0, 1, 0);
  EXPECT_EQ(m->merged->count, 2);
  EXPECT_EQ(m->mergedtypes[5], 1);
  EXPECT_EQ(w[0]->transfer[0]->count, 0);
  // Worker 1 found the same cut scaled and one of its own: only the new one
  // goes to the main pool, and nothing comes back that it has.
  int32_t c1 = w[1]->merged->count;
  ASSERT_EQ(add(w[1], 0, {5, {1}, {3}, 'L', 0}), 0);
  ASSERT_EQ(add(w[1], 0, {4, {2, 3}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(cut_pool_merge_part(w[1], 0, &c1, nullptr, env_clock(env)), 0);
  cut_pool_part_clear(w[1]->transfer[0]);
  cut_set_clear(w[1]->tsets[0]);
  sync(1, 1, 0);
  EXPECT_EQ(m->merged->count, 3);
  EXPECT_EQ(m->mergedtypes[5], 1);
  EXPECT_EQ(m->mergedtypes[4], 1);
  // Worker 0 receives worker 1's cut, ready for its LP.
  sync(0, 0, 1);
  ASSERT_EQ(w[0]->transfer[0]->count, 1);
  EXPECT_EQ(w[0]->transfer[0]->records[0].type, 4);
  EXPECT_EQ(positions(w[0]->tsets[0]), (std::vector<int32_t>{2}));
  EXPECT_EQ(w[0]->merged->count, 3);
  // Nothing new anywhere: nothing moves.
  sync(0, 0, 0);
  sync(1, 0, 0);
  EXPECT_EQ(m->merged->count, 3);
  // The main pool itself, or a pool without a shared part of its own, is
  // no worker: no exchange.
  int32_t s = -1, r = -1;
  EXPECT_EQ(cut_pool_sync_worker(m, m, &pos[0], &s, &r, env_clock(env)), 0);
  EXPECT_EQ(s + r, 0);
  cut_pool_share(w[1], m, 0);
  EXPECT_EQ(cut_pool_sync_worker(m, w[1], &pos[1], &s, &r, env_clock(env)), 0);
  EXPECT_EQ(s + r, 0);
}

TEST_F(PoolTest, EmptyClearsEverything) {
  cutpool *p = pool(1, 2);
  int32_t c = 0;
  ASSERT_EQ(add(p, 0, {1, {0}, {1}, 'L', 0}), 0);
  ASSERT_EQ(cut_pool_merge_part(p, 0, &c, nullptr, env_clock(env)), 0);
  ASSERT_EQ(add(p, 1, {1, {1}, {1}, 'L', 0}), 0);
  int32_t count = 7;
  cut_pool_empty(p, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(p->shared->count, 0);
  EXPECT_EQ(p->merged->count, 0);
  EXPECT_EQ(p->sep[1]->count, 0);
  EXPECT_EQ(p->transfer[0]->count, 0);
  EXPECT_EQ(p->tsets[0]->count, 0);
  EXPECT_EQ(p->mergedtypes[1], 0);
  expect_consistent(p);
}

TEST_F(PoolTest, LocalCutListsAndLockMoves) {
  cutpool *p = pool(1);
  cutset *list = nullptr;
  ASSERT_EQ(cut_set_create(2, nullptr, &list), 0);
  cut_localcuts_set_part(list, p);
  EXPECT_EQ(list->part, p->shared);
  cut_set_free(&list);
  // A part handed to a worker's environment moves its lock to that ring and
  // back; the part stays usable on both sides.
  int st = 0;
  VNTENVptr other = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  cutpoolpart *q = cut_pool_part_of_thread(p, 0);
  mip_cutpart_move_lock(q, other);
  EXPECT_EQ(q->lock.env, other);
  ASSERT_EQ(add(p, 0, {0, {1}, {1}, 'L', 0}), 0);
  mip_cutpart_move_lock(q, env);
  EXPECT_EQ(q->lock.env, env);
  mip_cutpart_move_lock(nullptr, env);
  VNTcloseVANTO(&other);
  EXPECT_EQ(q->count, 1);
}

TEST_F(PoolTest, CutSetOperations) {
  cutpool *p = pool(1);
  cutset *s = nullptr;
  ASSERT_EQ(cut_set_create(0, nullptr, &s), 0);
  EXPECT_EQ(s->capacity, 1);
  for (int32_t v : {4, 8, 15, 16}) ASSERT_EQ(cut_set_append(s, v), 0);
  EXPECT_TRUE(cut_set_contains(s, 15, nullptr));
  EXPECT_FALSE(cut_set_contains(s, 5, nullptr));
  EXPECT_EQ(cut_set_remove_at(s, 4, nullptr), VNTERR_INDEX_RANGE);
  ASSERT_EQ(cut_set_remove_at(s, 3, nullptr), 0);
  ASSERT_EQ(cut_set_remove_at(s, 0, nullptr), 0);
  EXPECT_EQ(positions(s), (std::vector<int32_t>{8, 15}));
  int32_t pos = -1;
  EXPECT_EQ(cut_set_position_at(s, 2, &pos), VNTERR_INDEX_RANGE);
  ASSERT_EQ(cut_set_position_at(s, 1, &pos), 0);
  EXPECT_EQ(pos, 15);
  // Entries naming positions outside the part are refused.
  cut_set_attach_pool(s, p);
  EXPECT_EQ(s->part, p->shared);
  cutrecord *r = nullptr;
  EXPECT_EQ(cut_set_get(s, 0, &r), VNTERR_INDEX_RANGE);
  EXPECT_EQ(cut_set_memory_size(s), int64_t(4 * s->capacity + sizeof(cutset)));
  cutset *d = nullptr;
  ASSERT_EQ(cut_set_create(1, nullptr, &d), 0);
  ASSERT_EQ(cut_set_copy(d, s, nullptr), 0);
  EXPECT_EQ(positions(d), positions(s));
  EXPECT_EQ(d->part, p->shared);
  cut_set_free(&d);
  cut_set_free(&s);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(cut_set_count(nullptr), 0);
}

TEST_F(PoolTest, PackWritesPoolIdentityAndUnpacksEqual) {
  cutpool *p = pool(1), *q = pool(-2);
  cutset *s = nullptr;
  ASSERT_EQ(cut_set_create(3, q->shared, &s), 0);
  for (int32_t v : {3, 1, 2}) ASSERT_EQ(cut_set_append(s, v), 0);
  char buf[64];
  std::memset(buf, 0x5a, sizeof(buf));
  char *end = cut_set_pack(s, buf, nullptr);
  EXPECT_EQ(end - buf, 24);
  EXPECT_EQ(buf[24], 0x5a);
  int64_t id = 0;
  std::memcpy(&id, buf + 16, 8);
  EXPECT_EQ(id, q->id);  // an identity, not an address
  cutpool *cands[2] = {p, q};
  const char *rp = buf;
  int st = -1;
  cutset *u = cut_set_unpack(&rp, buf + sizeof(buf), &st, nullptr, cands, 2);
  ASSERT_EQ(st, 0);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(rp - buf, 24);
  EXPECT_EQ(positions(u), positions(s));
  EXPECT_EQ(u->part, q->shared);
  cut_set_free(&u);
  // Short data is refused, never read past its end.
  rp = buf;
  EXPECT_EQ(cut_set_unpack(&rp, buf + 20, &st, nullptr, cands, 2), nullptr);
  EXPECT_EQ(st, VNTERR_INDEX_RANGE);
  EXPECT_EQ(rp, buf);
  EXPECT_EQ(cut_set_pack(nullptr, buf, nullptr), buf);
  cut_set_free(&s);
}

}  // namespace
