// The solution pool's rules on its own records: duplicates, replacement at
// capacity, incumbent offers, pruning by the objective gap, room fitting,
// the out-of-date mark, and the moves between the problem's pool and a
// search pool.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mip/mip_pool.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

using Vec = std::vector<double>;

class MipPool : public MipEnv {
 protected:
  // A problem of n columns of the given kinds, then its filter set and pool.
  void build(const std::string &kinds) {
    const int n = int(kinds.size());
    make(n);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
    std::vector<int> idx(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    ASSERT_EQ(VNTchgctype(env, lp, n, idx.data(), kinds.c_str()), 0);
    solnpool *p = nullptr;
    ASSERT_EQ(pool_create_for_problem(&p, env, lp, POOL_PROBLEM), 0);
    ASSERT_NE(p, nullptr);
  }
  solnpool *pool() { return lp->pool; }
  // Offers n values and the objective (last element) in the user's sense.
  int offer(solnpool *p, const Vec &v, int incumbent = 0) {
    int outcome = 0;
    EXPECT_EQ(pool_insert(env, lp, p, v.data(), 0, incumbent, v.back(), &outcome), 0);
    return outcome;
  }
  static std::vector<Vec> contents(const solnpool *p) {
    std::vector<Vec> out;
    for (int i = 0; i < p->count; ++i) out.emplace_back(p->sols[i], p->sols[i] + p->ncols + 1);
    return out;
  }
  static std::vector<double> objectives(const solnpool *p) {
    std::vector<double> out;
    for (int i = 0; i < p->count; ++i) out.push_back(p->sols[i][p->ncols]);
    return out;
  }
  solnpool *search_pool() {
    solnpool *s = nullptr;
    EXPECT_EQ(pool_create(&s, env, lp, POOL_SEARCH), 0);
    return s;
  }
};

// Duplicate test: integer parts by value within the tolerance, 'Z' columns
// by their zero status, continuous columns never, objectives within the
// gap tolerances. Equal solutions always meet in the index, so an equal
// 'Z' pair is found even though the values differ.
TEST_F(MipPool, DuplicatesFollowTheColumnKinds) {
  struct Case {
    const char *what;
    Vec first, second;
    int outcome;  // of the second offer
  } cases[] = {
      {"same integers, same objective", {1, 2, 0.5, 0, 7}, {1, 2, 0.5, 0, 7}, POOL_DUPLICATE},
      {"objectives apart", {1, 2, 0.5, 0, 7}, {1, 2, 0.5, 0, 8}, POOL_STORED},
      {"integer within EPINT", {1, 2, 0.5, 0, 7}, {1, 2 + 1e-7, 0.5, 0, 7}, POOL_DUPLICATE},
      {"integer apart", {1, 2, 0.5, 0, 7}, {1, 3, 0.5, 0, 7}, POOL_STORED},
      {"continuous apart", {1, 2, 0.5, 0, 7}, {1, 2, 9.5, 0, 7}, POOL_DUPLICATE},
      {"Z both nonzero", {1, 2, 0.5, 0.5, 7}, {1, 2, 0.5, 3.7, 7}, POOL_DUPLICATE},
      {"Z zero and nonzero", {1, 2, 0.5, 0, 7}, {1, 2, 0.5, 3.7, 7}, POOL_STORED},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build("BICC");
    pool()->coltype[3] = 'Z';
    EXPECT_EQ(offer(pool(), c.first), POOL_STORED);
    EXPECT_EQ(offer(pool(), c.second), c.outcome);
    EXPECT_EQ(pool()->count, c.outcome == POOL_STORED ? 2 : 1);
  }
}

// Capacity 3: first in first out replaces slot 1; the worst-objective rule
// refuses an offer worse than every stored one; the diversity rule drops
// the stored solution closest to the mean.
TEST_F(MipPool, ReplacementRulesAtCapacity) {
  struct Case {
    int rule;
    std::vector<Vec> offers;
    int last_outcome;
    std::vector<double> objs_after;
    int replaced;
  } cases[] = {
      {0, {{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 3}, {0, 0, 1, 4}}, POOL_STORED, {1, 3, 4}, 1},
      {1, {{0, 0, 0, 1}, {1, 0, 0, 2}, {0, 1, 0, 3}, {0, 0, 1, 9}}, POOL_FULL, {1, 2, 3}, 1},
      {1, {{0, 0, 0, 1}, {1, 0, 0, 5}, {0, 1, 0, 3}, {0, 0, 1, 2}}, POOL_STORED, {1, 3, 2}, 1},
      // Mean of the three stored ones (1/3, 1/3, 2/3): (0,0,1) is the
      // closest to it and goes; the offer (1,1,1) is as far as (0,1,0).
      {2, {{0, 0, 1, 1}, {1, 0, 1, 2}, {0, 1, 0, 3}, {1, 1, 1, 4}}, POOL_STORED, {2, 3, 4}, 1},
      // The offer sits on the mean (2/3, 2/3, 0): closer than every stored
      // solution, so nothing is replaced.
      {2, {{1, 1, 0, 1}, {0, 1, 0, 2}, {1, 0, 0, 3}, {2.0 / 3, 2.0 / 3, 0, 4}}, POOL_FULL, {1, 2, 3}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLCAPACITY, 3), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLREPLACE, c.rule), 0);
    build("BBB");
    ASSERT_EQ(pool()->room, 3);
    for (size_t k = 0; k + 1 < c.offers.size(); ++k) EXPECT_EQ(offer(pool(), c.offers[k]), POOL_STORED);
    EXPECT_EQ(offer(pool(), c.offers.back()), c.last_outcome);
    EXPECT_EQ(objectives(pool()), c.objs_after);
    EXPECT_EQ(pool()->replaced.load(), c.replaced);
    EXPECT_LE(pool()->count, 3);
  }
}

// An incumbent offer takes slot 0, the former slot-0 solution goes to the
// end; a duplicate incumbent replaces its stored twin; in a search pool a
// filter that rejects the displaced solution drops it.
TEST_F(MipPool, IncumbentOffersTakeSlotZero) {
  build("II");
  EXPECT_EQ(offer(pool(), {1, 1, 10}), POOL_STORED);
  EXPECT_EQ(offer(pool(), {2, 2, 20}), POOL_STORED);
  EXPECT_EQ(offer(pool(), {3, 3, 5}, 1), POOL_STORED);
  EXPECT_EQ(objectives(pool()), (std::vector<double>{5, 20, 10}));
  EXPECT_EQ(pool()->incumbent_first, 1);
  // The incumbent twin of slot 1 is removed and stored in slot 0.
  EXPECT_EQ(offer(pool(), {2, 2, 20}, 1), POOL_STORED);
  EXPECT_EQ(objectives(pool()), (std::vector<double>{20, 10, 5}));
  EXPECT_EQ(pool()->count, 3);

  solnpool *s = search_pool();
  ASSERT_NE(s, nullptr);
  // Keep objective values in [0, 15].
  poolfilter *f = pool_filter_alloc(POOLF_RANGE, 0, true, false, false);
  ASSERT_NE(f, nullptr);
  f->lower = 0;
  f->upper = 15;
  ASSERT_EQ(pool_filters_append(lp->poolfilters, f, nullptr, env_clock(env)), 0);
  EXPECT_EQ(offer(s, {1, 1, 30}), POOL_FILTERED);
  EXPECT_EQ(offer(s, {1, 1, 30}, 1), POOL_STORED);  // an incumbent passes
  EXPECT_EQ(offer(s, {0, 0, 4}, 1), POOL_STORED);   // displaces 30, which the filter drops
  EXPECT_EQ(objectives(s), (std::vector<double>{4}));
  EXPECT_EQ(s->filtered.load(), 2);
  // The problem's own pool applies no filters to offers.
  EXPECT_EQ(offer(pool(), {7, 7, 99}), POOL_STORED);
  pool_free(env, &s);
}

// After a new incumbent in a search pool, solutions beyond the objective
// gap are pruned (slot 0 never); the default gaps prune nothing.
TEST_F(MipPool, IncumbentPrunesBeyondTheObjectiveGap) {
  for (double agap : {1e75, 5.0}) {
    SCOPED_TRACE(agap);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_SOLNPOOLAGAP, agap), 0);
    build("II");
    solnpool *s = search_pool();
    ASSERT_EQ(pool_refresh(s, lp->poolfilters, env), 0);
    // Within 5 of the best (12) so far: all kept.
    EXPECT_EQ(offer(s, {1, 0, 12}), POOL_STORED);
    EXPECT_EQ(offer(s, {2, 0, 13}), POOL_STORED);
    EXPECT_EQ(offer(s, {3, 0, 14.5}), POOL_STORED);
    EXPECT_EQ(offer(s, {4, 0, 9}, 1), POOL_STORED);
    if (agap < 1e75) {
      EXPECT_EQ(objectives(s), (std::vector<double>{9, 13, 12}));
      EXPECT_EQ(s->replaced.load(), 1);
      // Offers beyond the new gap are now filtered.
      EXPECT_EQ(offer(s, {5, 0, 14.2}), POOL_FILTERED);
    } else {
      EXPECT_EQ(objectives(s), (std::vector<double>{9, 13, 14.5, 12}));
      EXPECT_EQ(s->replaced.load(), 0);
    }
    pool_free(env, &s);
  }
}

// Lowering the room below the count: rules 1 and 2 keep the incumbent in
// slot 0 (and the best others), rule 0 keeps the oldest.
TEST_F(MipPool, LoweringTheRoomKeepsSlotZero) {
  struct Case {
    int rule;
    std::vector<double> kept;
  } cases[] = {{0, {50, 10}}, {1, {50, 5}}, {2, {50}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLREPLACE, c.rule), 0);
    build("BBB");
    EXPECT_EQ(offer(pool(), {1, 1, 1, 50}, 1), POOL_STORED);
    EXPECT_EQ(offer(pool(), {0, 0, 1, 10}), POOL_STORED);
    EXPECT_EQ(offer(pool(), {0, 1, 0, 30}), POOL_STORED);
    EXPECT_EQ(offer(pool(), {1, 0, 0, 5}), POOL_STORED);
    const int keep = int(c.kept.size()) == 1 ? 1 : 2;
    ASSERT_EQ(pool_set_room(env, pool(), lp->poolfilters, keep, 1), 0);
    EXPECT_EQ(pool()->room, keep);
    EXPECT_EQ(pool()->replaced.load(), 4 - keep);
    if (c.rule == 2) {
      EXPECT_EQ(objectives(pool()).front(), 50);
      EXPECT_EQ(pool()->count, 1);
    } else {
      EXPECT_EQ(objectives(pool()), c.kept);
    }
    // The index follows the refit: a stored solution is still found.
    EXPECT_EQ(offer(pool(), {1, 1, 1, 50}), POOL_DUPLICATE);
  }
}

// A capacity lowered after the last refit: an offer never stores beyond it.
TEST_F(MipPool, OffersNeverExceedALoweredCapacity) {
  build("I");
  for (int k = 0; k < 5; ++k) EXPECT_EQ(offer(pool(), {double(k), double(k)}), POOL_STORED);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLCAPACITY, 2), 0);
  EXPECT_EQ(offer(pool(), {9, 9}), POOL_STORED);
  EXPECT_EQ(pool()->room, 2);
  EXPECT_EQ(pool()->count, 2);
}

// Out-of-date levels: a higher level wins, a lower one changes nothing, 0
// clears; while frozen only 0 acts. A model change through the API marks.
TEST_F(MipPool, StaleLevelsAndFrozen) {
  build("II");
  struct Step {
    int frozen, level, expect;
  } steps[] = {{0, 2, 2}, {0, 1, 2}, {0, 3, 3}, {0, 0, 0}, {1, 3, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 0}};
  for (const Step &s : steps) {
    pool()->frozen = s.frozen;
    pool_mark_stale(env, lp, s.level);
    EXPECT_EQ(pool()->stale, s.expect) << s.frozen << " " << s.level;
  }
  pool()->frozen = 0;
  pool()->optimal = 1;
  double lb = 1;
  int j = 0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, "L", &lb), 0);
  EXPECT_GT(pool()->stale, 0);
  EXPECT_EQ(pool()->optimal, 0);
}

// Load into a search pool and collect back: the solutions, the counters
// and slot 0 travel; the problem's pool is empty while the search runs.
TEST_F(MipPool, LoadAndCollectCarryTheCounters) {
  build("II");
  EXPECT_EQ(offer(pool(), {1, 0, 3}, 1), POOL_STORED);
  EXPECT_EQ(offer(pool(), {0, 1, 4}), POOL_STORED);
  pool()->replaced = 2;
  pool()->filtered = 1;
  solnpool *s = search_pool();
  ASSERT_EQ(pool_load_into_search(env, lp, s), 0);
  EXPECT_EQ(pool()->count, 0);
  EXPECT_EQ(pool()->replaced.load(), 0);
  EXPECT_EQ(s->count, 2);
  EXPECT_EQ(s->incumbent_first, 1);
  EXPECT_EQ(s->replaced.load(), 2);
  EXPECT_EQ(s->filtered.load(), 1);
  EXPECT_EQ(pool_total(s), 4);
  EXPECT_EQ(offer(s, {2, 2, 2}, 1), POOL_STORED);
  ASSERT_EQ(pool_collect_search(env, lp, s), 0);
  EXPECT_EQ(objectives(pool()), (std::vector<double>{2, 4, 3}));
  EXPECT_EQ(pool()->incumbent_first, 1);
  EXPECT_EQ(pool()->replaced.load(), 2);
  EXPECT_EQ(pool()->filtered.load(), 1);
  EXPECT_EQ(pool_total(pool()), 5);
  pool_free(env, &s);
}

// Capacity 0 keeps no pool at all.
TEST_F(MipPool, CapacityZeroKeepsNoPool) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLCAPACITY, 0), 0);
  make(2);
  solnpool *p = nullptr;
  EXPECT_EQ(pool_create_for_problem(&p, env, lp, POOL_PROBLEM), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(lp->poolfilters, nullptr);
}

// Deleting columns of a current pool compacts the vectors and the column
// kinds; the duplicate test then compares the kept columns.
TEST_F(MipPool, ColumnDeletionCompactsTheVectors) {
  build("IICCII");
  EXPECT_EQ(offer(pool(), {1, 2, 3, 4, 5, 6, 70}), POOL_STORED);
  ASSERT_EQ(VNTdelcols(env, lp, 2, 3), 0);
  ASSERT_EQ(pool()->ncols, 4);
  EXPECT_EQ(contents(pool())[0], (Vec{1, 2, 5, 6, 70}));
  EXPECT_EQ(std::string(pool()->coltype, 4), "IIII");
  EXPECT_EQ(pool()->nint, 4);
}

}  // namespace
