// The node queue: slot growth, the two heaps under the node-selection rules,
// rule switches, pruning, heap failures, memory accounting and the
// release of a whole tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_node.h"
#include "mip/mip_nodequeue.h"
#include "mip/mip_stats.h"
#include "mip_testutil.h"

namespace {

// Keys: rule 1 the bound, other rules the estimate.
struct Keys {
  int rule = 2;
};
double key_of(vntenv *, void *ctx, const mipnode *n) {
  return static_cast<Keys *>(ctx)->rule == 1 ? n->bound : n->estimate;
}

class MipNodeQueue : public MipEnv {
 protected:
  void TearDown() override {
    mip_nodequeue_free(env, &q, nullptr);
    mip_nodequeue_set_wall_clock(nullptr);
    MipEnv::TearDown();
  }
  mipnode *node(int64_t number, double bound, double estimate) {
    mipnode *n = mip_node_new();
    n->seqnum = number;
    n->bound = bound;
    n->estimate = estimate;
    return n;
  }
  void add(int64_t number, double bound, double estimate) {
    mipnode *n = node(number, bound, estimate);
    ASSERT_EQ(mip_nodequeue_insert(q, n, &mem, nullptr, key_of(env, &keys, n)), 0);
  }
  mipnodekeyer keyer() { return {key_of, &keys}; }

  mipnodequeue *q = nullptr;
  double mem = 0;
  Keys keys;
};

TEST_F(MipNodeQueue, SlotGrowth) {
  int st = -1;
  q = mip_nodequeue_create(0, 2, &mem, &st, nullptr);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(q->capacity, 1);
  EXPECT_EQ(mem, 96 + 16 + 2 * 24);
  std::vector<int64_t> caps;
  for (int k = 0; k < 5; ++k) {
    add(k, k, k);
    caps.push_back(q->capacity);
  }
  EXPECT_EQ(caps, (std::vector<int64_t>{1, 2, 4, 4, 8}));
  EXPECT_EQ(q->slots[1].link, 1);  // the second node took slot 1
  // Memory counts 96 + 16 per slot + 24 per id of each heap.
  EXPECT_EQ(mem, 96 + 16 * 8 + 2 * 24 * 8);
  // A failing reallocation falls back to ten more slots.
  for (int k = 5; k < 8; ++k) add(k, k, k);
  mipnode *n = node(8, 8, 8);
  mem_test_fail_at(1);
  EXPECT_EQ(mip_nodequeue_insert(q, n, &mem, nullptr, 8), 0);
  mem_test_fail_at(0);
  EXPECT_EQ(q->capacity, 18);
  EXPECT_EQ(mip_nodequeue_count(q), 9);
}

TEST_F(MipNodeQueue, GrowthSlowsDownPastOneHundredThousand) {
  // Doubling up to a capacity of 99999, then a factor of 1.2.
  for (const auto &[start, grown] : std::vector<std::pair<int64_t, int64_t>>{{99999, 199998}, {100000, 120000}}) {
    int st = 0;
    q = mip_nodequeue_create(start, 1, &mem, &st, nullptr);
    for (int64_t k = 0; k <= start; ++k) add(k, double(k % 97), 0);
    EXPECT_EQ(q->capacity, grown) << "from " << start;
    EXPECT_EQ(q->firstfree, start + 1);
    mip_nodequeue_free(env, &q, nullptr);
  }
}

TEST_F(MipNodeQueue, RulesAndHeaps) {
  int st = 0;
  int rule = 1;
  keys.rule = 1;
  q = mip_nodequeue_create(4, rule, &mem, &st, nullptr);
  EXPECT_EQ(q->boundheap, nullptr);
  EXPECT_EQ(mip_nodequeue_top(q), -1);
  EXPECT_EQ(mip_nodequeue_best_bound_node(q), -1);
  EXPECT_EQ(mip_nodequeue_best_key(q), 1e75);
  EXPECT_EQ(mip_nodequeue_best_bound(q), 1e75);
  add(1, 5.0, 30.0);  // slot 0
  add(2, 3.0, 40.0);  // slot 1
  add(3, 4.0, 10.0);  // slot 2
  // Rule 1: the best bound is the top of the selection heap.
  EXPECT_EQ(mip_nodequeue_top(q), 1);
  EXPECT_EQ(mip_nodequeue_best_bound_node(q), 1);
  EXPECT_EQ(mip_nodequeue_best_bound(q), 3.0);
  EXPECT_EQ(mip_nodequeue_node_bound(q, 2), 4.0);
  // Rule 2: the old selection heap becomes the bound heap, estimates select.
  heap64 *old = q->selheap;
  keys.rule = 2;
  const mipnodekeyer k = keyer();
  ASSERT_EQ(mip_nodequeue_set_rule(env, q, &rule, 2, &k, &mem), 0);
  EXPECT_EQ(rule, 2);
  EXPECT_EQ(q->boundheap, old);
  EXPECT_EQ(mip_nodequeue_top(q), 2);
  EXPECT_EQ(mip_nodequeue_best_key(q), 10.0);
  EXPECT_EQ(mip_nodequeue_best_bound_node(q), 1);
  EXPECT_EQ(mip_nodequeue_best_bound(q), 3.0);
  // New estimates after an incumbent: re-keying reorders the selection.
  q->slots[0].node->estimate = 1.0;
  mip_nodequeue_rekey(env, q, &k, nullptr);
  EXPECT_EQ(mip_nodequeue_top(q), 0);
  // The list holds the selection heap in heap order.
  heap64_pair *pairs = nullptr;
  ASSERT_EQ(mip_nodequeue_list(q, &pairs, nullptr), 0);
  EXPECT_EQ(pairs[0].id, 0);
  EXPECT_EQ(pairs[0].key, 1.0);
  mem_free(&pairs);
  // Back to rule 1: the bound heap goes.
  keys.rule = 1;
  ASSERT_EQ(mip_nodequeue_set_rule(env, q, &rule, 1, &k, &mem), 0);
  EXPECT_EQ(q->boundheap, nullptr);
  EXPECT_EQ(mip_nodequeue_top(q), 1);
  EXPECT_EQ(mem, 96 + 16 * 4 + 24 * 4);
  // Removing the top moves the next best up and frees its slot first.
  mipnode *n = nullptr;
  mip_nodequeue_remove(q, 1, &n);
  EXPECT_EQ(n->seqnum, 2);
  EXPECT_EQ(mip_nodequeue_top(q), 2);
  EXPECT_EQ(q->firstfree, 1);
  mip_node_free(env, &n);
}

TEST_F(MipNodeQueue, PruneCountsPrunedOrDiscarded) {
  struct Case {
    const char *name;
    int rule;
    double cutoff;
    int64_t removed;
    double growth;  // 0 when counted as pruned, -0.5 once per discarded node
  };
  const std::vector<Case> cases = {
      {"finite cutoff removes bound >= cutoff", 2, 4.0, 2, 0.0},
      {"rule 1 compares the selection keys", 1, 5.0, 1, 0.0},
      {"no cutoff discards everything", 2, -1e75, 3, -0.875},
  };
  for (const Case &c : cases) {
    mipstats parent{};
    parent.smoothing = 0.5;
    mipstats *stats = nullptr;
    ASSERT_EQ(mip_stats_create_child(env, &parent, &stats), 0);
    int st = 0;
    keys.rule = c.rule;
    q = mip_nodequeue_create(8, c.rule, &mem, &st, nullptr);
    const double before = mem;
    add(1, 5.0, 1.0);
    add(2, 3.0, 2.0);
    add(3, 4.0, 3.0);
    EXPECT_EQ(mip_nodequeue_prune(env, q, &mem, stats, c.cutoff), c.removed) << c.name;
    EXPECT_EQ(mip_nodequeue_count(q), 3 - c.removed) << c.name;
    EXPECT_EQ(stats->open, -c.removed) << c.name;
    EXPECT_EQ(stats->growth, c.growth) << c.name;
    EXPECT_EQ(before - mem, 120.0 * double(c.removed)) << c.name;
    mip_nodequeue_free(env, &q, nullptr);
    mip_stats_free(&stats);
  }
}

TEST_F(MipNodeQueue, HeapFailures) {
  int st = 0;
  q = mip_nodequeue_create(2, 2, &mem, &st, nullptr);
  // A heap that cannot grow leaves the node out of both heaps.
  add(1, 1, 1);
  add(2, 2, 2);
  mipnode *n = node(3, 3, 3);
  mem_test_fail_at(4);  // slots grow; the second heap's reservation fails
  EXPECT_EQ(mip_nodequeue_insert(q, n, &mem, nullptr, 3), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(q->selheap->size, 2);
  EXPECT_EQ(q->boundheap->size, 2);
  ASSERT_EQ(mip_nodequeue_insert(q, n, &mem, nullptr, 3), 0);
  EXPECT_EQ(q->selheap->size, 3);
  EXPECT_EQ(q->boundheap->size, 3);
  int fails = 0;
  for (int k = 1; k < 12; ++k) {
    mipnodequeue *other = nullptr;
    double m2 = 0;
    mem_test_fail_at(k);
    other = mip_nodequeue_create(4, 2, &m2, &st, nullptr);
    mem_test_fail_at(0);
    if (!other) {
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
      ++fails;
    }
    mip_nodequeue_free(env, &other, nullptr);
  }
  EXPECT_GE(fails, 4);
}

// Freeing order and messages: the delete-node callback records the numbers.
std::vector<int64_t> g_deleted;
void VNTAPI record_deleted(VNTCENVptr, int, void *, VNTCNT seq, void *) { g_deleted.push_back(seq); }

double g_fake_time = 0;
double fake_clock() { return g_fake_time += 3.0; }

TEST_F(MipNodeQueue, FreeByDecreasingNodeNumber) {
  int st = 0;
  q = mip_nodequeue_create(4, 2, &mem, &st, nullptr);
  add(5, 0, 0);
  add(9, 0, 0);
  add(7, 0, 0);
  g_deleted.clear();
  mip_test_set_deletenode(env, record_deleted);
  mip_nodequeue_free(env, &q, nullptr);
  mip_test_set_deletenode(env, nullptr);
  EXPECT_EQ(q, nullptr);
  EXPECT_EQ(g_deleted, (std::vector<int64_t>{9, 7, 5}));
  EXPECT_TRUE(results.empty());
}

TEST_F(MipNodeQueue, FreeReportsProgressAfterFiveSeconds) {
  struct Case {
    int display;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {1, {"Freeing branch-and-bound tree with 3500 nodes\n", "2000 nodes freed\n"}},
      {0, {}},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, c.display), 0);
    int st = 0;
    q = mip_nodequeue_create(16, 2, &mem, &st, nullptr);
    for (int k = 0; k < 3500; ++k) add(k, 0, 0);
    // The clock advances 3 s per reading: 3 s after 1000 nodes, 6 s after 2000, 9 s after 3000.
    g_fake_time = 0;
    mip_nodequeue_set_wall_clock(fake_clock);
    results.clear();
    mip_nodequeue_free(env, &q, nullptr);
    EXPECT_EQ(results, c.lines) << "display " << c.display;
  }
}

}  // namespace
