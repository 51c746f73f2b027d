// Parameter sets: growth, order, merging, building from arrays, applying
// and printing.
#include <gtest/gtest.h>

#include <string>

#include "base/mem.h"
#include "base/param.h"
#include "param_testutil.h"
#include "base/param_set.h"

namespace {

// Owns one set and frees it when the test ends, also when an ASSERT returns early. It must not be
// copied, because both copies would free the same set.
struct SetPtr {
  paramset *s = nullptr;
  ~SetPtr() { param_set_free(&s); }
};

TEST(ParamSet, GrowthOfListsAndStore) {
  int st = -1;
  SetPtr p;
  p.s = param_set_create(0, 0, &st);
  ASSERT_EQ(st, 0);
  paramset *s = p.s;
  // A request for zero entries still gets room for one.
  EXPECT_EQ(s->ints.capacity, 1);
  EXPECT_EQ(s->store_cap, 1);
  ASSERT_EQ(param_set_add_string(s, VNT_PARAM_WORKDIR, "abcd"), 0);
  // The store grows to twice its old size plus the string and its terminator: 2 * 1 + 4 + 1 = 7.
  EXPECT_EQ(s->store_cap, 2 * 1 + 4 + 1);
  // The store moves when it grows; earlier references move with it.
  ASSERT_EQ(param_set_add_string(s, PRM_FEASOPT_FILE, std::string(100, 'x').c_str()), 0);
  ASSERT_EQ(param_set_add_string(s, PRM_CONFLICT_FILE, ""), 0);
  EXPECT_STREQ(s->strs.vals[0], "abcd");
  EXPECT_EQ(std::string(s->strs.vals[1]), std::string(100, 'x'));
  EXPECT_STREQ(s->strs.vals[2], "");
  // Each string counts with its terminator, so the empty one still takes a byte: 5 + 101 + 1 =
  // 107.
  EXPECT_EQ(s->store_used, 5 + 101 + 1);
  // A full list grows to twice its capacity plus 20: from 1 to 22 at the second entry, and from 22
  // to 64 at the twenty-third.
  const int caps[] = {1, 22, 22, 64};  // after entries 1, 2, 22, 23
  int at = 0;
  for (int i = 1; i <= 23; ++i) {
    ASSERT_EQ(param_set_add_int(s, 1000 + i, i), 0);
    if (i == 1 || i == 2 || i == 22 || i == 23) {
      EXPECT_EQ(s->ints.capacity, caps[at++]) << i;
    }
  }
  EXPECT_EQ(param_set_size(s), 26);
  param_set_clear(s);
  EXPECT_EQ(param_set_size(s), 0);
  // Clearing drops the entries but keeps the memory for reuse.
  EXPECT_EQ(s->ints.capacity, 64);
  param_set_free(&p.s);
  EXPECT_EQ(p.s, nullptr);
  // Freeing an already freed set and passing a null handle must both do nothing. SetPtr relies on
  // the first when its destructor runs after the explicit free.
  param_set_free(&p.s);
  param_set_free(nullptr);
}

TEST(ParamSet, FindRemoveContains) {
  int st;
  SetPtr p;
  p.s = param_set_create(4, 4, &st);
  paramset *s = p.s;
  param_set_add_int(s, VNT_PARAM_ADVIND, 1);
  param_set_add_int(s, VNT_PARAM_AGGFILL, 2);
  param_set_add_int(s, VNT_PARAM_AGGIND, 3);
  param_set_add_long(s, VNT_PARAM_ITLIM, 5000000000LL);
  param_set_remove_int(s, VNT_PARAM_AGGFILL);
  // Removing a number that isn't in the set changes nothing.
  param_set_remove_int(s, 9999);
  ASSERT_EQ(s->ints.count, 2);
  EXPECT_EQ(s->ints.nums[0], VNT_PARAM_ADVIND);
  EXPECT_EQ(s->ints.vals[0], 1);
  // The gap closes without reordering: AGGIND moves from index 2 to index 1, and its value 3 moves
  // with it.
  EXPECT_EQ(s->ints.nums[1], VNT_PARAM_AGGIND);
  EXPECT_EQ(s->ints.vals[1], 3);
  int32_t v;
  int64_t lv;
  EXPECT_EQ(param_set_find_int(s, VNT_PARAM_AGGIND, &v), 1);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(param_set_find_int(s, VNT_PARAM_AGGFILL, &v), 0);
  EXPECT_EQ(param_set_find_long(s, VNT_PARAM_ITLIM, &lv), 1);
  EXPECT_EQ(lv, 5000000000LL);
  // The lookup isn't tied to one type, since ITLIM sits in the 64-bit list and ADVIND in the int
  // list.
  EXPECT_EQ(param_set_contains(s, VNT_PARAM_ITLIM), 1);
  EXPECT_EQ(param_set_contains(s, VNT_PARAM_AGGFILL), 0);
  EXPECT_EQ(param_set_contains(nullptr, VNT_PARAM_ADVIND), 0);
  param_set_remove_long(s, VNT_PARAM_ITLIM);
  EXPECT_EQ(param_set_find_long(s, VNT_PARAM_ITLIM, &lv), 0);
}

TEST(ParamSet, MergeAndCopy) {
  int st;
  SetPtr a, b;
  a.s = param_set_create(1, 1, &st);
  param_set_add_int(a.s, VNT_PARAM_ADVIND, 2);
  param_set_add_double(a.s, VNT_PARAM_EPOPT, 1e-7);
  param_set_add_string(a.s, VNT_PARAM_WORKDIR, "dir");
  // Merging a set into itself doubles it; the strings survive the store move.
  ASSERT_EQ(param_set_merge(a.s, a.s), 0);
  EXPECT_EQ(param_set_size(a.s), 6);
  EXPECT_STREQ(a.s->strs.vals[0], "dir");
  EXPECT_STREQ(a.s->strs.vals[1], "dir");
  b.s = param_set_copy(a.s, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(param_set_size(b.s), 6);
  // A copy is sized to its contents and doesn't inherit spare room: two ints, and two strings of 3
  // + 1 bytes make a store of 8.
  EXPECT_EQ(b.s->ints.capacity, 2);
  EXPECT_EQ(b.s->store_cap, 8);
  // The pointers must differ because each set frees its own store.
  EXPECT_NE(b.s->strs.vals[1], a.s->strs.vals[1]);
  EXPECT_STREQ(b.s->strs.vals[1], "dir");
  EXPECT_EQ(param_set_merge(nullptr, a.s), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(param_set_merge(a.s, nullptr), 0);
  // Copying no set gives no set with status 0, so a null result alone doesn't mean failure.
  EXPECT_EQ(param_set_copy(nullptr, &st), nullptr);
  EXPECT_EQ(st, 0);
}

TEST(ParamSet, FromArraysRoutesByType) {
  CapturedEnv c;
  int st;
  const int inums[] = {VNT_PARAM_ITLIM, VNT_PARAM_ADVIND};
  const int32_t ivals[] = {5, 2};
  const int lnums[] = {VNT_PARAM_CLOCKTYPE};
  const int64_t lvals[] = {1};
  const int snums[] = {VNT_PARAM_WORKDIR};
  const char *svals[] = {"/tmp"};
  SetPtr p;
  // The caller's grouping is only a hint: the parameter's type in the table decides the list.
  // ITLIM arrives as an int and is widened, while CLOCKTYPE arrives as 64-bit and is narrowed. The
  // int group goes first, so CLOCKTYPE lands behind ADVIND.
  p.s = param_set_from_arrays(c.env, 2, inums, ivals, 1, lnums, lvals, 0, nullptr, nullptr, 1, snums, svals, &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(p.s->longs.count, 1);  // ITLIM is 64-bit
  EXPECT_EQ(p.s->longs.nums[0], VNT_PARAM_ITLIM);
  EXPECT_EQ(p.s->ints.count, 2);  // ADVIND, and CLOCKTYPE from the 64-bit group
  EXPECT_EQ(p.s->ints.nums[1], VNT_PARAM_CLOCKTYPE);
  // 3000000000 is above the 32-bit maximum of 2147483647, and CLOCKTYPE is an int parameter, so it
  // can't be narrowed.
  const int64_t big[] = {3000000000LL};
  SetPtr q;
  q.s = param_set_from_arrays(c.env, 0, nullptr, nullptr, 1, lnums, big, 0, nullptr, nullptr, 0, nullptr, nullptr,
                              &st);
  EXPECT_EQ(st, VNTERR_OVERFLOW);
  // The set is returned despite the error, so the caller still has to free it.
  EXPECT_NE(q.s, nullptr);
}

TEST(ParamSet, ApplyOrderSkipAndStop) {
  CapturedEnv c;
  vntenv *env = c.env;
  int st;
  SetPtr p;
  p.s = param_set_create(2, 2, &st);
  param_set_add_int(p.s, VNT_PARAM_SCRIND, 1);
  param_set_add_int(p.s, PRM_PRMFILE_NAMES_ONLY, 1);  // never applied from a set
  param_set_add_int(p.s, VNT_PARAM_ADVIND, 2);
  param_set_add_int(p.s, VNT_PARAM_ADVIND, 0);  // the last entry wins
  param_set_add_string(p.s, VNT_PARAM_WORKDIR, "/w");
  EXPECT_EQ(param_set_apply(env, p.s), 0);
  EXPECT_EQ(env->gen->SCRIND, 1);
  EXPECT_EQ(env->gen->PRMFILE_NAMES_ONLY, 0);
  EXPECT_EQ(env->gen->ADVIND, 0);
  EXPECT_STREQ(env->gen->WORKDIR, "/w");
  // Screen output was switched on by the set and is turned off again before the next steps.
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  SetPtr bad;
  bad.s = param_set_create(2, 2, &st);
  param_set_add_int(bad.s, VNT_PARAM_SIMDISPLAY, 2);
  param_set_add_int(bad.s, VNT_PARAM_SIMDISPLAY /* SIMDISPLAY */, 3);
  param_set_add_int(bad.s, VNT_PARAM_ADVIND, 1);
  EXPECT_EQ(param_set_apply(env, bad.s), VNTERR_PARAM_TOO_BIG);
  // Applying stops at the first refused entry and undoes nothing. The 2 stored just before stays,
  // and ADVIND keeps its 0 because its entry comes after the refused one. Reading a file, by
  // contrast, is all or nothing.
  EXPECT_EQ(env->gen->SIMDISPLAY, 2);
  EXPECT_EQ(env->gen->ADVIND, 0);
  EXPECT_EQ(param_set_apply(env, nullptr), 0);
}

TEST(ParamSet, Print) {
  CapturedEnv c;
  int st;
  SetPtr p;
  p.s = param_set_create(2, 2, &st);
  param_set_add_string(p.s, VNT_PARAM_WORKDIR, "/w");
  param_set_add_double(p.s, VNT_PARAM_EPOPT, 1e-7);
  param_set_add_long(p.s, VNT_PARAM_ITLIM, 5000000000LL);
  param_set_add_int(p.s, PRM_RANDOM_SEED, 3);
  c.clear();
  param_set_print(c.env, p.s);
  // Output is grouped as int, long, double and string, the reverse of how the entries were added.
  // The hidden seed has no name, so its line starts with the separator, and six decimals turn 1e-7
  // into 0.000000.
  EXPECT_EQ(c.res, "  3\nVNT_PARAM_ITLIM  5000000000\nVNT_PARAM_EPOPT  0.000000\nVNT_PARAM_WORKDIR  /w\n");
}

TEST(ParamSet, OutOfMemory) {
  // Every allocation of the constructor can fail: no set, nothing leaked.
  for (int k = 1;; ++k) {
    int st = -1;
    mem_test_fail_at(k);
    paramset *s = param_set_create(3, 3, &st);
    mem_test_fail_at(0);
    if (s) {
      EXPECT_EQ(st, 0);
      // The first success at k means that k - 1 allocations were made, so this demands at least
      // nine.
      EXPECT_GT(k, 9);
      param_set_free(&s);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
  }
  int st;
  SetPtr p;
  // One entry fills a list of capacity 1, so the next int needs an allocation that can be made to
  // fail. The string needs one as well, with 10 bytes against a store of 1.
  p.s = param_set_create(1, 1, &st);
  param_set_add_int(p.s, VNT_PARAM_ADVIND, 1);
  mem_test_fail_at(1);
  EXPECT_EQ(param_set_add_int(p.s, VNT_PARAM_AGGFILL, 2), VNTERR_NO_MEMORY);
  mem_test_fail_at(1);
  EXPECT_EQ(param_set_add_string(p.s, VNT_PARAM_WORKDIR, "long text"), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(param_set_size(p.s), 1);
  // The failed adds must leave both the entries and the recorded capacity as they were.
  EXPECT_EQ(p.s->ints.capacity, 1);
}

}  // namespace
