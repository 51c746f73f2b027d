// Node records, bound-change lists (merge rules, growth, failures), the
// delete-node callback and the node slot set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "mip/mip_node.h"
#include "mip_testutil.h"

namespace {

// One list entry as a plain value, so whole lists compare with ==. The values compare exactly,
// which suits the whole numbers used here.
struct Entry {
  int32_t col;
  char kind;
  double val;
  bool operator==(const Entry &o) const { return col == o.col && kind == o.kind && val == o.val; }
};

// Reads only the first length slots, so two lists with the same content but different capacities
// give equal vectors.
std::vector<Entry> entries(const bdchglist *l) {
  std::vector<Entry> v;
  for (int32_t i = 0; i < l->length; ++i) v.push_back({l->cols[i], l->kinds[i], l->vals[i]});
  return v;
}

// Each case adds its entries in order to a fresh list and compares what remains, including the
// order.
TEST(MipBdchg, MergeRulesByColumnType) {
  struct Case {
    char type;
    std::vector<Entry> adds;
    std::vector<Entry> expect;
  };
  const std::vector<Case> cases = {
      {'I', {{0, 'L', 3}, {0, 'L', 5}, {0, 'U', 7}, {0, 'U', 6}}, {{0, 'L', 5}, {0, 'U', 6}}},
      {'C', {{2, 'U', 1}, {2, 'U', 4}, {3, 'U', 0}}, {{2, 'U', 1}, {3, 'U', 0}}},
      {'B', {{0, 'L', 3}, {0, 'L', 5}, {0, 'U', 7}, {0, 'U', 6}},
       {{0, 'L', 3}, {0, 'L', 5}, {0, 'U', 7}, {0, 'U', 6}}},
      {'S', {{1, 'U', 2}, {1, 'U', 3}}, {{1, 'U', 2}, {1, 'U', 3}}},
      {'B', {{0, 'B', 2}, {0, 'B', 4}}, {{0, 'B', 4}}},
      {'I', {{0, 'B', 2}, {1, 'B', 3}, {0, 'B', 4}}, {{0, 'B', 4}, {1, 'B', 3}}},
  };
  for (const Case &c : cases) {
    int st = -1;
    bdchglist *l = mip_bdchg_new(&st);
    ASSERT_EQ(st, 0);
    for (const Entry &e : c.adds) ASSERT_EQ(mip_bdchg_add(l, e.col, e.kind, c.type, nullptr, e.val), 0);
    EXPECT_EQ(entries(l), c.expect) << "type " << c.type;
    mip_bdchg_free(&l);
    EXPECT_EQ(l, nullptr);
  }
}

// One list is carried through growth, a failed add, reserve and copy, so each step relies on the
// length and capacity the previous one left.
TEST(MipBdchg, GrowsByHundredAndKeepsEntriesOnFailure) {
  int st = 0;
  bdchglist *l = mip_bdchg_new(&st);
  std::vector<int32_t> caps;
  // Distinct columns rule out merging: every add needs a new slot, and the 201st forces the third
  // capacity.
  for (int i = 0; i < 201; ++i) {
    ASSERT_EQ(mip_bdchg_add(l, i, 'U', 'B', nullptr, i), 0);
    if (caps.empty() || caps.back() != l->capacity) caps.push_back(l->capacity);
  }
  EXPECT_EQ(caps, (std::vector<int32_t>{100, 200, 300}));
  // Fills the list to exactly 300 of 300, so that the next add has to allocate and can be made to
  // fail.
  for (int i = 201; i < 300; ++i) ASSERT_EQ(mip_bdchg_add(l, i, 'U', 'B', nullptr, i), 0);
  mem_test_fail_at(1);
  EXPECT_EQ(mip_bdchg_add(l, 300, 'U', 'B', nullptr, 300.0), ERR_SEARCH_NO_MEMORY);
  mem_test_fail_at(0);
  // The failed add must leave length, capacity and the last value as they were, since the list is
  // used further below.
  EXPECT_EQ(l->length, 300);
  EXPECT_EQ(l->capacity, 300);
  EXPECT_EQ(l->vals[299], 299.0);
  // Reserve rounds to a multiple of 4; a copy holds max(length, 1).
  ASSERT_EQ(mip_bdchg_reserve(l, 301), 0);
  EXPECT_EQ(l->capacity, 304);
  bdchglist *c = mip_bdchg_copy(l, &st, nullptr);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(entries(c), entries(l));
  // The copy is sized by the 300 entries in use, not by the source's capacity of 304.
  EXPECT_EQ(c->capacity, 300);
  bdchglist *e = mip_bdchg_new(&st);
  bdchglist *ce = mip_bdchg_copy(e, &st, nullptr);
  EXPECT_EQ(ce->capacity, 1);
  // Here the copy has to fail with its work partly done; it returns null and sets the status,
  // whereas the add above returned its error code directly.
  mem_test_fail_at(2);
  bdchglist *failed = mip_bdchg_copy(l, &st, nullptr);
  mem_test_fail_at(0);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  int32_t lp, up;
  mip_bdchg_free(&e);
  e = mip_bdchg_new(&st);
  // Type B keeps both L entries, so the positions are 0 for U, 1 for the first L and 2 for the
  // second; only then can the result tell where the scan stopped.
  mip_bdchg_add(e, 4, 'U', 'B', nullptr, 1);
  mip_bdchg_add(e, 4, 'L', 'B', nullptr, 0);
  mip_bdchg_add(e, 4, 'L', 'B', nullptr, 1);
  mip_bdchg_find_lu(e, 4, &lp, &up, nullptr);
  EXPECT_EQ(lp, 1);  // the scan stops once both are set
  EXPECT_EQ(up, 0);
  mip_bdchg_find_lu(e, 5, &lp, &up, nullptr);
  EXPECT_EQ(lp, -1);
  EXPECT_EQ(up, -1);
  mip_bdchg_free(&e);
  mip_bdchg_free(&ce);
  mip_bdchg_free(&c);
  mip_bdchg_free(&l);
  EXPECT_EQ(mip_bdchg_length(nullptr), 0);
  EXPECT_EQ(mip_bdchg_capacity(nullptr), 0);
}

// Delete-node callback of the test's environment.
struct DeleteLog {
  std::vector<int64_t> seqnums;
  std::vector<void *> handles;
  std::vector<int> wherefrom;
  bool lock_held = false;
};
// Global because the callback has no pointer to the test; it is cleared before each part that
// counts calls.
DeleteLog g_log;

void VNTAPI record_delete(VNTCENVptr env, int wherefrom, void *, VNTCNT seqnum, void *userhandle) {
  g_log.seqnums.push_back(seqnum);
  g_log.handles.push_back(userhandle);
  g_log.wherefrom.push_back(wherefrom);
  // The environment lock is held during the call.
  if (env && env->cblock) g_log.lock_held = pthread_mutex_trylock(env->cblock) != 0;
}

class MipNode : public MipEnv {};

TEST_F(MipNode, RecordsCopiesAndDeleteCallback) {
  mipnode *n = mip_node_new();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->bound, -1e37);
  EXPECT_EQ(n->objval, -1e37);
  EXPECT_EQ(n->shift, -2.0);
  EXPECT_EQ(n->seqnum, -1);
  EXPECT_EQ(n->branchcol, -1);
  EXPECT_EQ(n->state, 'F');
  EXPECT_EQ(n->kind, 'N');
  EXPECT_EQ(mip_node_memsize(n), int64_t(sizeof(mipnode)));
  EXPECT_EQ(mip_node_memsize(nullptr), 0);

  ASSERT_EQ(mip_nodeext_new(&n->ext), 0);
  EXPECT_TRUE(mip_nodeext_is_empty(n->ext));
  int v = 7;
  n->ext->userhandle = &v;
  EXPECT_FALSE(mip_nodeext_is_empty(n->ext));
  int st = 0;
  n->ext->bdchg = mip_bdchg_new(&st);
  ASSERT_EQ(mip_bdchg_add(n->ext->bdchg, 1, 'L', 'I', nullptr, 2), 0);
  // packedlen counts int32_t entries, so 10 of them account for the 40 bytes in the size below.
  n->packed = static_cast<int32_t *>(mem_alloc(40));
  n->packedlen = 10;
  EXPECT_EQ(mip_node_memsize(n), 40 + int64_t(sizeof(mipnode) + sizeof(mipnodeext)) + mip_bdchg_memsize(n->ext->bdchg));
  n->seqnum = 42;
  n->depth = 3;
  mipnode *sib = mip_node_alloc();
  // The copy takes plain fields such as depth but not the number, the extension or the packed
  // array; the two nodes share no storage and can be freed separately.
  mip_node_copy(sib, n);
  EXPECT_EQ(sib->seqnum, -1);
  EXPECT_EQ(sib->ext, nullptr);
  EXPECT_EQ(sib->packed, nullptr);
  EXPECT_EQ(sib->depth, 3);

  g_log = {};
  mip_test_set_deletenode(env, record_delete);
  mip_node_free(env, &sib);  // no number: no call
  mip_node_free(env, &n);
  EXPECT_EQ(n, nullptr);
  EXPECT_EQ(g_log.seqnums, std::vector<int64_t>{42});
  EXPECT_EQ(g_log.handles, std::vector<void *>{&v});
  EXPECT_EQ(g_log.wherefrom, std::vector<int>{112});
  if (env->cblock) {
    EXPECT_TRUE(g_log.lock_held);
  }
  mip_node_free(env, &n);  // null accepted
  // Without a callback for the environment nothing is reported.
  g_log = {};
  mip_test_set_deletenode(env, nullptr);
  mipnode *m = mip_node_new();
  m->seqnum = 5;
  mip_node_free(env, &m);
  EXPECT_EQ(g_log.seqnums.size(), 0u);
}

TEST(MipNodeSlots, PutTakeAndPairs) {
  mipnode nodes[MIP_HELD_SLOTS] = {};
  mipnodeslots s;
  mip_nodeslots_reset(&s, nullptr);
  EXPECT_EQ(s.filled, 0);
  EXPECT_EQ(mip_nodeslots_current(&s), nullptr);
  // Resetting with a node stores it in slot MIP_HELD_A and makes that slot current.
  mip_nodeslots_reset(&s, &nodes[MIP_HELD_A]);
  EXPECT_EQ(s.filled, 1);
  EXPECT_EQ(mip_nodeslots_current(&s), &nodes[MIP_HELD_A]);
  for (int i = MIP_HELD_A_CHILD1; i < MIP_HELD_SLOTS; ++i) mip_nodeslots_put(&s, i, &nodes[i]);
  EXPECT_EQ(s.filled, MIP_HELD_SLOTS);
  // Each triplet's node pairs with the other's; a child with its sibling.
  const int pair[MIP_HELD_SLOTS] = {MIP_HELD_B, MIP_HELD_A_CHILD2, MIP_HELD_A_CHILD1,
                                    MIP_HELD_A, MIP_HELD_B_CHILD2, MIP_HELD_B_CHILD1};
  for (int c = 0; c < MIP_HELD_SLOTS; ++c) {
    s.current = c;
    EXPECT_EQ(mip_nodeslots_paired(&s), &nodes[pair[c]]) << c;
  }
  s.current = MIP_HELD_SLOTS;
  EXPECT_EQ(mip_nodeslots_paired(&s), nullptr);
  s.current = MIP_HELD_A;
  // Putting null empties the slot, so the count drops from 6 to 5; taking from the empty slot then
  // leaves it at 5, and taking a held node lowers it to 4.
  mip_nodeslots_put(&s, MIP_HELD_A_CHILD2, nullptr);
  EXPECT_EQ(s.filled, 5);
  EXPECT_EQ(mip_nodeslots_take(&s, MIP_HELD_A_CHILD2), nullptr);
  EXPECT_EQ(s.filled, 5);
  EXPECT_EQ(mip_nodeslots_take(&s, MIP_HELD_B_CHILD1), &nodes[MIP_HELD_B_CHILD1]);
  EXPECT_EQ(s.filled, 4);
  EXPECT_EQ(mip_nodeslots_get(&s, MIP_HELD_B_CHILD1), nullptr);
  EXPECT_EQ(mip_nodeslots_get(&s, MIP_HELD_B_CHILD2), &nodes[MIP_HELD_B_CHILD2]);
}

}  // namespace
