// Cut pool parts: normalisation, duplicate rules of the three indexed kinds,
// trivial and empty cuts, growth, removal and compaction, clone, catch-up,
// the satisfied test and the rating.
#include <cmath>
#include <vector>

#include "base/mem.h"
#include "cut_testutil.h"

namespace {

using PartTest = CutEnv;

// Each cut is divided by its largest absolute coefficient and its entries are ordered by column.
// In the unsorted case the divisor is 4, so coefficients 1, -4, 2 on columns 7, 2, 4 become -1,
// 0.5, 0.25 on 2, 4, 7, and the right-hand side 8 becomes 2. A 'G' cut is also negated, so readers
// of a part find it as 'L'.
TEST_F(PartTest, NormalisationScalesSortsAndDropsTinyEntries) {
  struct Case {
    const char *what;
    CutSpec in;
    std::vector<int32_t> ind;
    std::vector<double> val;
    char sense;
    double rhs;
  };
  const Case cases[] = {
      {"2x + 4y <= 6", {5, {0, 1}, {2, 4}, 'L', 6}, {0, 1}, {0.5, 1}, 'L', 1.5},
      {"unsorted", {5, {7, 2, 4}, {1, -4, 2}, 'L', 8}, {2, 4, 7}, {-1, 0.5, 0.25}, 'L', 2},
      {"tiny entry dropped", {5, {0, 3}, {1e-14, 2}, 'E', 4}, {3}, {1}, 'E', 2},
      {"2x >= 1 stored as -x <= -0.5", {5, {0}, {2}, 'G', 1}, {0}, {-1}, 'L', -0.5},
  };
  for (const Case &c : cases) {
    cutpoolpart *p = part(CUTKIND_SCALED);
    int flag = -1;
    int32_t pos = -1;
    ASSERT_EQ(add(p, c.in, &flag, &pos), 0) << c.what;
    EXPECT_EQ(flag, 0) << c.what;
    EXPECT_EQ(pos, 0) << c.what;
    const StoredCut s = at(p, 0);
    EXPECT_EQ(s.ind, c.ind) << c.what;
    // Exact comparison of doubles holds here because the divisors are 2 and 4; a case with divisor
    // 3 would need a tolerance.
    EXPECT_EQ(s.val, c.val) << c.what;
    EXPECT_EQ(s.sense, c.sense) << c.what;
    EXPECT_DOUBLE_EQ(s.rhs, c.rhs) << c.what;
    EXPECT_EQ(p->typecounts[5], 1) << c.what;
    expect_consistent(p);
  }
}

// Each row: the kind, then a second cut offered after x + 2y <= 3, whether
// it is a duplicate, and the stored rhs of the first cut afterwards (the
// first cut is stored as 0.5x + y <= 1.5).
TEST_F(PartTest, DuplicateRulesByKind) {
  struct Case {
    int32_t kind;
    CutSpec second;
    bool duplicate;
    double rhs_after;
  };
  // Division by 2 stores this as 0.5x + y <= 1.5. CUTKIND_SCALED needs a matching right-hand side
  // as well, while CUTKIND_LHS matches on coefficients and sense and keeps the tighter side: an
  // offered 2 scales to 1.0 and replaces 1.5, an offered 4 scales to 2 and changes nothing.
  // CUTKIND_EXACT tells 1.5 from 1.5000001, and CUTKIND_NOINDEX stores even an identical cut.
  const CutSpec first{5, {0, 1}, {1, 2}, 'L', 3};
  const Case cases[] = {
      {CUTKIND_SCALED, {0, {0, 1}, {2, 4}, 'L', 6}, true, 1.5},
      {CUTKIND_LHS, {0, {0, 1}, {2, 4}, 'L', 6}, true, 1.5},
      {CUTKIND_LHS, {0, {0, 1}, {1, 2}, 'L', 2}, true, 1.0},
      {CUTKIND_LHS, {0, {0, 1}, {1, 2}, 'L', 4}, true, 1.5},
      {CUTKIND_SCALED, {0, {0, 1}, {1, 2}, 'L', 2}, false, 1.5},
      {CUTKIND_SCALED, {0, {0, 1}, {1, 2}, 'L', 4}, false, 1.5},
      {CUTKIND_LHS, {0, {0, 1}, {1, 2}, 'E', 3}, false, 1.5},
      {CUTKIND_EXACT, {0, {0, 1}, {0.5, 1}, 'L', 1.5}, true, 1.5},
      {CUTKIND_EXACT, {0, {0, 1}, {0.5, 1}, 'L', 1.5000001}, false, 1.5},
      {CUTKIND_NOINDEX, {0, {0, 1}, {1, 2}, 'L', 3}, false, 1.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " rhs " << c.second.rhs << " " << c.second.sense);
    cutpoolpart *p = part(c.kind);
    ASSERT_EQ(add(p, first), 0);
    int flag = -1;
    int32_t pos = -1;
    ASSERT_EQ(add(p, c.second, &flag, &pos), 0);
    EXPECT_EQ(flag, c.duplicate ? 1 : 0);
    // For a duplicate, pos names the cut already in the part, so the caller can refer to that one
    // instead.
    EXPECT_EQ(pos, c.duplicate ? 0 : 1);
    EXPECT_EQ(cut_pool_part_duplicate_count(p), c.duplicate ? 1 : 0);
    EXPECT_EQ(p->count, c.duplicate ? 1 : 2);
    EXPECT_DOUBLE_EQ(at(p, 0).rhs, c.rhs_after);
    // The stored cut keeps its type when a duplicate of another type comes.
    EXPECT_EQ(at(p, 0).type, 5);
    expect_consistent(p);
  }
}

// With no entries left the left side is 0, so the right-hand side alone decides. 0 <= 0 says
// nothing and is dropped, as is a miss as small as 0 <= -1e-6. 0 <= -1 cannot hold, and it is
// stored so that the infeasibility is not lost.
TEST_F(PartTest, TrivialAndEmptyCuts) {
  struct Case {
    CutSpec cut;
    bool stored;
  };
  const Case cases[] = {
      {{0, {0, 1}, {1e-14, -1e-14}, 'L', 0}, false},
      {{0, {0, 1}, {1e-14, -1e-14}, 'L', -1}, true},
      {{0, {}, {}, 'L', -1e-6}, false},
      {{0, {}, {}, 'G', 1e-6}, false},
      {{0, {}, {}, 'G', 0.5}, true},
      {{0, {}, {}, 'E', 1e-7}, false},
      {{0, {}, {}, 'E', 0.1}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cut.sense << " " << c.cut.rhs);
    cutpoolpart *p = part(CUTKIND_LHS);
    int flag = -1;
    int32_t pos = 7;
    ASSERT_EQ(add(p, c.cut, &flag, &pos), 0);
    EXPECT_EQ(flag, c.stored ? 0 : 1);
    // A dropped trivial cut shares flag 1 with a duplicate; only pos tells them apart, being -1
    // here and a valid position for a duplicate.
    EXPECT_EQ(pos, c.stored ? 0 : -1);
    EXPECT_EQ(p->count, c.stored ? 1 : 0);
    if (c.stored) {
      EXPECT_TRUE(at(p, 0).ind.empty());
    }
  }
}

TEST_F(PartTest, RecordOfLengthMinusOneAndForeignTypesAreNotStored) {
  cutpoolpart *p = part(CUTKIND_SCALED);
  cutrecord r{};
  r.type = 3;
  r.length = -1;
  int flag = 9;
  int32_t pos = 9;
  // Such a record is skipped with status 0 and flag 0, so neither value proves that a cut was
  // stored. Callers have to look at pos, which is -1.
  EXPECT_EQ(cut_pool_part_add_record(p, &r, &flag, &pos, env_clock(env)), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(pos, -1);
  // A type beyond the known codes never enters a part or a type count.
  int32_t ind[1] = {0};
  double val[1] = {1};
  EXPECT_NE(cut_pool_part_add(p, CUT_NUM_TYPES, 0, 1, 'L', 1, ind, val, &flag, &pos, env_clock(env)), 0);
  EXPECT_EQ(p->count, 0);
  expect_consistent(p);
}

// Growth of records past capacity (and of the index past its first room of
// 5000 positions) and of the shared arrays keeps every cut findable.
TEST_F(PartTest, GrowthKeepsDuplicatesFound) {
  for (int32_t kind : {CUTKIND_SCALED, CUTKIND_LHS, CUTKIND_EXACT}) {
    SCOPED_TRACE(kind);
    cutpoolpart *p = part(kind, 1, 1);
    const int n = 6000;
    // The smallest column i differs from cut to cut, so none of these is a duplicate and cut i
    // lands at position i. The checks below rely on that.
    for (int i = 0; i < n; ++i) ASSERT_EQ(add(p, {i % 24, {i, i + 1, i + 7}, {1, -2, 0.5}, 'L', double(i % 5)}), 0);
    ASSERT_EQ(p->count, n);
    for (int i = 0; i < n; i += 97) {
      int flag = 0;
      int32_t pos = -1;
      // The same cut as number i, with its entries reordered and multiplied by 2. Both forms
      // normalise to 0.5, -1, 0.25 on columns i, i+1, i+7 with right-hand side (i % 5) / 2. The
      // largest i tried is 5917, beyond the index's first room.
      ASSERT_EQ(add(p, {0, {i + 7, i, i + 1}, {1, 2, -4}, 'L', 2.0 * (i % 5)}, &flag, &pos), 0);
      EXPECT_EQ(flag, 1) << i;
      EXPECT_EQ(pos, i);
    }
    EXPECT_EQ(p->count, n);
    expect_consistent(p);
  }
}

TEST_F(PartTest, RemovalCompactionAndTruncation) {
  cutpoolpart *p = part(CUTKIND_SCALED);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(add(p, {i % 2, {i}, {1}, 'L', 1}), 0);
  // Marking keeps the slot, so the positions of other cuts stay valid until compaction. Meanwhile
  // count and typecounts still include the marked cuts; only the active counts leave them out.
  cut_pool_part_mark_removed(p, 1);
  cut_pool_part_mark_removed(p, 1);  // already removed: no effect
  cut_pool_part_mark_removed(p, 4);
  EXPECT_EQ(p->count, 6);
  EXPECT_EQ(cut_pool_part_active_count(p), 4);
  EXPECT_EQ(cut_pool_part_active_nonzeros(p), 4);
  EXPECT_EQ(p->typecounts[1], 3);
  expect_consistent(p);
  ASSERT_EQ(cut_pool_part_compact_locked(p, env_clock(env)), 0);
  EXPECT_EQ(p->count, 4);
  EXPECT_EQ(p->removed, 0);
  EXPECT_EQ(p->typecounts[0], 2);
  EXPECT_EQ(p->typecounts[1], 2);
  EXPECT_EQ(cut_pool_part_active_nonzeros(p), 4);
  std::vector<int32_t> cols;
  for (int32_t i = 0; i < p->count; ++i) cols.push_back(at(p, i).ind[0]);
  // Survivors keep their relative order and close the gaps: the cut on column 5 moves from
  // position 5 to 3. Positions saved before a compaction are stale after it.
  EXPECT_EQ(cols, (std::vector<int32_t>{0, 2, 3, 5}));
  // The index names the new positions after compaction.
  int flag = 0;
  int32_t pos = -1;
  ASSERT_EQ(add(p, {0, {5}, {3}, 'L', 3}, &flag, &pos), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(pos, 3);
  // These are positions in the current numbering, not columns: 0 and 2 hold columns 0 and 3. The
  // removal compacts at once, leaving columns 2 and 5, so column 5 is then found at position 1.
  const int32_t list[2] = {0, 2};
  ASSERT_EQ(cut_pool_part_remove_list(p, 2, list, env_clock(env)), 0);
  ASSERT_EQ(p->count, 2);
  ASSERT_EQ(add(p, {0, {5}, {1}, 'L', 1}, &flag, &pos), 0);
  EXPECT_EQ(pos, 1);
  expect_consistent(p);
  // Truncation: beyond the count and on an empty part nothing happens.
  ASSERT_EQ(cut_pool_part_truncate(p, 2, env_clock(env)), 0);
  EXPECT_EQ(p->count, 2);
  ASSERT_EQ(cut_pool_part_truncate(p, 1, env_clock(env)), 0);
  EXPECT_EQ(p->count, 1);
  ASSERT_EQ(cut_pool_part_truncate(p, 0, env_clock(env)), 0);
  EXPECT_EQ(p->count, 0);
  ASSERT_EQ(cut_pool_part_truncate(p, 0, env_clock(env)), 0);
  EXPECT_EQ(p->count, 0);
  expect_consistent(p);
}

TEST_F(PartTest, PositionsAreRangeChecked) {
  cutpoolpart *p = part(CUTKIND_SCALED);
  ASSERT_EQ(add(p, {0, {1}, {1}, 'L', 1}), 0);
  // A non-null junk value shows that a failed lookup resets the output pointer. Position 1 equals
  // the count here, the first one out of range.
  cutrecord *r = reinterpret_cast<cutrecord *>(1);
  EXPECT_EQ(cut_pool_part_cut_at(p, 1, &r), VNTERR_INDEX_RANGE);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(cut_pool_part_cut_at(p, -1, &r), VNTERR_INDEX_RANGE);
  int32_t len = 0;
  EXPECT_EQ(cut_pool_part_get_cut(p, 1, nullptr, nullptr, &len, nullptr, nullptr, nullptr, nullptr), VNTERR_INDEX_RANGE);
  int type = -1;
  double rhs = 0;
  char sense = 0;
  int32_t ind[1];
  double val[1];
  EXPECT_EQ(cut_pool_part_get_cut(p, 0, &type, nullptr, &len, &rhs, &sense, ind, val), 0);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(ind[0], 1);
}

TEST_F(PartTest, CloneAndCatchUp) {
  cutpoolpart *a = part(CUTKIND_NOINDEX);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add(a, {2, {i}, {2}, 'L', 4}), 0);
  cut_pool_part_mark_removed(a, 1);
  cutpoolpart *c = nullptr;
  // The clone takes only active cuts and renumbers them, so column 2 sits at position 1 although
  // it is at position 2 in the source.
  ASSERT_EQ(cut_pool_part_clone(env, a, &c), 0);
  parts.push_back(c);
  EXPECT_EQ(c->count, 2);
  EXPECT_EQ(c->kind, CUTKIND_NOINDEX);
  EXPECT_EQ(at(c, 1).ind[0], 2);
  // Two-way catch-up from prefix 2: each part receives what the other added.
  ASSERT_EQ(add(c, {2, {7}, {1}, 'L', 1}), 0);
  cutpoolpart *b = part(CUTKIND_NOINDEX);
  for (int i : {0, 2, 9}) ASSERT_EQ(add(b, {2, {i}, {1}, 'L', 2}), 0);
  // k is the length of the prefix both parts already share. These parts have no duplicate index,
  // so k alone keeps columns 0 and 2 from being sent again. Afterwards c holds 0, 2, 7, 9 and b
  // holds 0, 2, 9, 7: same cuts, different tail order, with k moved on to 4 for the next call.
  int32_t k = 2;
  ASSERT_EQ(cut_pool_part_sync(c, b, &k, env_clock(env)), 0);
  EXPECT_EQ(c->count, 4);
  EXPECT_EQ(b->count, 4);
  EXPECT_EQ(k, 4);
  EXPECT_EQ(at(b, 3).ind[0], 7);
  EXPECT_EQ(at(c, 3).ind[0], 9);
  // Same part: nothing.
  ASSERT_EQ(cut_pool_part_sync(b, b, &k, env_clock(env)), 0);
  EXPECT_EQ(b->count, 4);
}

TEST_F(PartTest, SatisfiedTest) {
  cutpoolpart *p = part(CUTKIND_NOINDEX);
  ASSERT_EQ(add(p, {0, {0, 1}, {1, 1}, 'L', 1}), 0);
  ASSERT_EQ(add(p, {0, {0}, {1}, 'E', 0.5}), 0);
  // At over, x + y is 1.1, an excess of 0.1 that fails at 1e-6 and passes at 0.2. At off_eq the
  // first cut holds, but x = 0.3 falls 0.2 short of the equality's 0.5, so an equality is tested
  // on both sides.
  const double inside[2] = {0.5, 0.5}, over[2] = {0.5, 0.6}, off_eq[2] = {0.3, 0.1};
  EXPECT_TRUE(cut_pool_part_all_satisfied(env, p, inside, 1e-6));
  EXPECT_FALSE(cut_pool_part_all_satisfied(env, p, over, 1e-6));
  EXPECT_TRUE(cut_pool_part_all_satisfied(env, p, over, 0.2));
  EXPECT_FALSE(cut_pool_part_all_satisfied(env, p, off_eq, 0.1));
}

// The rating is the violation divided by the norm over columns that can still move in the
// direction that repairs the cut. At (2, 0) the violation is 1 and y is already at its lower
// bound, so only x counts and the rating is 1/1. With no movable column the divisor is 0.1, giving
// -10 for a violation of -1. The norm returned separately still covers both columns.
TEST_F(PartTest, Rating) {
  struct Case {
    const char *what;
    char sense;
    std::vector<double> x;
    double rating;
    double violation;
    double norm;
  };
  // x + y <= 1 (or >= 1) over [0, 1] x [0, 1].
  const Case cases[] = {
      {"both columns movable", 'L', {1, 0.5}, 0.5 / std::sqrt(2.0), 0.5, std::sqrt(2.0)},
      {"columns at the blocking bound use the floor 0.1", 'L', {0, 0}, -1 / 0.1, -1, std::sqrt(2.0)},
      {"one column at its lower bound", 'L', {2, 0}, 1.0 / 1.0, 1, std::sqrt(2.0)},
      {"'G' moves toward the upper bounds", 'G', {1, 1}, -1 / 0.1, -1, std::sqrt(2.0)},
  };
  const int32_t ind[2] = {0, 1};
  const double val[2] = {1, 1};
  const double lb[2] = {0, 0}, ub[2] = {1, 1};
  for (const Case &c : cases) {
    double v = 0, big = 0, norm = 0;
    const double r = cut_rate(2, c.sense, ind, val, c.x.data(), lb, ub, 1.0, &v, &big, &norm, env_clock(env));
    EXPECT_DOUBLE_EQ(r, c.rating) << c.what;
    EXPECT_DOUBLE_EQ(v, c.violation) << c.what;
    EXPECT_DOUBLE_EQ(norm, c.norm) << c.what;
    EXPECT_DOUBLE_EQ(big, 1.0) << c.what;
  }
}

TEST_F(PartTest, OutOfMemoryLeavesThePartIntact) {
  cutpoolpart *p = part(CUTKIND_SCALED, 1, 1);
  ASSERT_EQ(add(p, {0, {0}, {1}, 'L', 1}), 0);
  // Every later allocation fails: the store needs to grow and reports 1001.
  bool failed = false;
  // Which allocation the add depends on is not fixed here, so the failure point advances until one
  // add reports it.
  for (int k = 1; k <= 3 && !failed; ++k) {
    mem_test_fail_at(k);
    int flag = 5;
    int32_t pos = 5;
    const int st = add(p, {0, {1, 2}, {1, 1}, 'L', 1}, &flag, &pos);
    // Turned off before the checks, so that they and the next add can allocate again.
    mem_test_fail_at(0);
    if (st) {
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
      EXPECT_EQ(pos, -1);
      failed = true;
    }
  }
  EXPECT_TRUE(failed);
  expect_consistent(p);
  int flag = 0;
  // 2x <= 2 normalises to the first stored cut, so finding it shows that the index survived the
  // failed add.
  ASSERT_EQ(add(p, {0, {0}, {2}, 'L', 2}, &flag), 0);
  EXPECT_EQ(flag, 1);
}

// A duplicate index that cannot be rebuilt is reported, and no later add
// stores a duplicate because of it.
TEST_F(PartTest, FailedIndexRebuildIsReported) {
  cutpoolpart *p = part(CUTKIND_SCALED, 1, 1);
  // Fills the index's first room exactly, so the next add has to rebuild it before it can look
  // anything up.
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(add(p, {0, {i}, {1}, 'L', 1}), 0);
  mem_test_fail_at(1);
  int flag = 0;
  int32_t pos = 0;
  // The offered cut is a duplicate and needs no storage, yet the add must fail: without an index
  // it cannot know that, and appending would store the cut twice.
  EXPECT_EQ(add(p, {0, {0}, {2}, 'L', 2}, &flag, &pos), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(p->count, 5000);
  ASSERT_EQ(add(p, {0, {0}, {2}, 'L', 2}, &flag, &pos), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(pos, 0);
  // Finding the last position too shows that the retry rebuilt the index over the whole part.
  ASSERT_EQ(add(p, {0, {4999}, {3}, 'L', 3}, &flag, &pos), 0);
  EXPECT_EQ(pos, 4999);
  expect_consistent(p);
}

}  // namespace
