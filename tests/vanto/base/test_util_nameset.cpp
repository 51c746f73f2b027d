#include <gtest/gtest.h>

#include <unicode/ucnv.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "base/util_names.h"
#include "vanto/vanto.h"

namespace {

using std::string;
using std::vector;

vector<string> names_of(const nameset *s) {
  vector<string> v;
  for (int32_t i = 0; i < util_names_count(s); i++) v.emplace_back(util_names_get(s, i));
  return v;
}

nameset *make_set(const vector<const char *> &names, int letter = 'x', int with_index = 1) {
  int st = -1;
  nameset *s = util_names_create(0, 0, letter, with_index, &st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(util_names_add(s, int64_t(names.size()), names.data(), nullptr), 0);
  return s;
}

// Every name is found at a position that holds it and lies inside the used
// part of the store.
void check_set(const nameset *s) {
  for (int32_t i = 0; i < s->count; i++) {
    const char *n = s->names[i];
    ASSERT_GE(n, s->store);
    ASSERT_LE(n + std::strlen(n) + 1, s->store + s->store_used);
    int32_t f = util_names_find(s, n);
    ASSERT_GE(f, 0);
    ASSERT_STREQ(s->names[f], n);
  }
}

// Captures the text printed on a channel.
struct Capture {
  string text;
  static void fn(void *h, const char *t) { static_cast<Capture *>(h)->text += t; }
};

TEST(NameSet, DefaultNamesAndCounter) {
  // x and an empty name: the existing x has no digits, so numbering starts
  // at 1.
  nameset *s = make_set({"x", ""});
  EXPECT_EQ(names_of(s), (vector<string>{"x", "x1"}));
  EXPECT_EQ(util_names_tag(s), 1);
  util_names_free(&s);
  EXPECT_EQ(s, nullptr);

  // Unknown counter: the largest number, more digits first.
  s = make_set({"c1", "c7", "c12"}, 'c');
  ASSERT_EQ(util_names_add(s, 2, nullptr, nullptr), 0);
  EXPECT_EQ(names_of(s), (vector<string>{"c1", "c7", "c12", "c13", "c14"}));
  EXPECT_EQ(util_names_tag(s), 14);
  // A known counter continues, also past names given meanwhile.
  const char *given[] = {"zz"};
  ASSERT_EQ(util_names_add(s, 1, given, nullptr), 0);
  EXPECT_EQ(util_names_tag(s), 15);
  ASSERT_EQ(util_names_add(s, 1, nullptr, nullptr), 0);
  EXPECT_EQ(util_names_get(s, 6), string("c16"));
  check_set(s);
  util_names_free(&s);

  // An empty set builds its arrays from the defaults directly.
  s = make_set({}, 'r');
  ASSERT_EQ(util_names_add(s, 12, nullptr, nullptr), 0);
  EXPECT_EQ(util_names_get(s, 0), string("r1"));
  EXPECT_EQ(util_names_get(s, 11), string("r12"));
  EXPECT_EQ(util_names_find(s, "r10"), 9);
  check_set(s);
  util_names_free(&s);

  // The positional default name.
  s = make_set({}, 'c');
  EXPECT_STREQ(util_names_default(s, 0), "c1");
  EXPECT_STREQ(util_names_default(s, 2147483646), "c2147483647");
  EXPECT_EQ(util_names_default(s, -1), nullptr);
  util_names_free(&s);
}

TEST(NameSet, DefaultNameStartRules) {
  struct Case {
    vector<const char *> names;
    int64_t counter, end_minus_n;
    int status;
    int64_t start, width;
  } cases[] = {
      {{"x", "x0009", "xa1", "y12"}, -1, 1, 0, 9, 4},
      {{"x000000001234"}, -1, 1, 0, 1234, 6},
      {{"x1234567890"}, -1, 1, 1209, 0, 0},       // 10 significant digits
      {{"x99"}, 5, 3, 0, 5, 3},                     // counter kept
      {{"x99"}, 1000000000, 3, 0, 99, 5},           // out of range: scanned
      {{"x99"}, 999999999, 2000000000, 0, 99, 12},  // too many names: scanned
  };
  for (const Case &c : cases) {
    int64_t counter = c.counter, width = 0;
    int64_t n = int64_t(c.names.size());
    int st = rw_default_name_start(n, n + c.end_minus_n, 'x', c.names.data(), &counter, &width, nullptr);
    EXPECT_EQ(st, c.status) << c.names[0];
    if (st) continue;
    EXPECT_EQ(counter, c.start) << c.names[0];
    EXPECT_EQ(width, c.width) << c.names[0];
  }
}

TEST(NameSet, FindAfterDeleteWithAndWithoutIndex) {
  for (int with_index : {0, 1}) {
    nameset *s = make_set({"a", "b", "c"}, 'x', with_index);
    util_names_delete(s, 0);
    EXPECT_EQ(util_names_find(s, "c"), 1);
    EXPECT_EQ(util_names_find(s, "a"), -1);
    EXPECT_EQ(s->compact, 0);
    util_names_delete(s, 5);  // outside: nothing
    util_names_delete_range(s, 1, 0);
    util_names_delete_range(s, 0, 2);
    EXPECT_EQ(util_names_count(s), 2);
    // Truncating and appending must not overwrite the kept name, which lies
    // behind the deleted one in the store.
    util_names_truncate(s, 1);
    const char *more[] = {"dd", "eee"};
    ASSERT_EQ(util_names_add(s, 2, more, nullptr), 0);
    EXPECT_EQ(names_of(s), (vector<string>{"b", "dd", "eee"}));
    check_set(s);
    ASSERT_EQ(util_names_pack(s), 0);
    EXPECT_EQ(s->store_used, 9);
    EXPECT_EQ(names_of(s), (vector<string>{"b", "dd", "eee"}));
    check_set(s);
    util_names_free(&s);
  }
}

TEST(NameSet, DeleteFlagged) {
  nameset *s = make_set({"a", "b", "c", "d", "e"});
  int32_t flags[5] = {0, -1, 0, -5, 0};
  util_names_delete_flagged(s, flags);
  EXPECT_EQ(vector<int32_t>(flags, flags + 5), (vector<int32_t>{0, -1, 1, -1, 2}));
  EXPECT_EQ(names_of(s), (vector<string>{"a", "c", "e"}));
  EXPECT_EQ(util_names_find(s, "e"), 2);
  EXPECT_EQ(util_names_find(s, "d"), -1);
  check_set(s);
  util_names_free(&s);
}

TEST(NameSet, CopyOut) {
  nameset *s = make_set({"ab", "c"});
  char buf[8];
  char *ptrs[2];
  int64_t surplus = 0;
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(util_names_copy_out(s, ptrs, buf, 4, &surplus, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -1);
  EXPECT_EQ(ptrs[0], buf);
  EXPECT_EQ(ptrs[1], nullptr);
  EXPECT_EQ(buf[3], 'c');   // bytes that fit are written
  EXPECT_EQ(buf[4], '#');   // nothing beyond the given size
  // Without a surplus output the shortage is still reported.
  EXPECT_EQ(util_names_copy_out(s, ptrs, buf, 4, nullptr, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(util_names_copy_out(s, ptrs, buf, 5, &surplus, 0, 1), 0);
  EXPECT_EQ(surplus, 0);
  EXPECT_STREQ(ptrs[1], "c");
  EXPECT_EQ(util_names_copy_out(s, ptrs, buf, 0, &surplus, 0, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -5);
  EXPECT_EQ(util_names_copy_out(s, ptrs, buf, 8, &surplus, 1, 0), 0);
  EXPECT_EQ(util_names_copy_out(s, ptrs, buf, 8, &surplus, -1, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(util_names_copy_out(s, ptrs, buf, 8, &surplus, 0, 2), VNTERR_INDEX_RANGE);
  EXPECT_EQ(util_names_copy_out(s, nullptr, buf, 8, &surplus, 0, 1), VNTERR_NULL_POINTER);
  EXPECT_EQ(util_names_copy_out(nullptr, ptrs, buf, 8, &surplus, 0, 1), VNTERR_NULL_POINTER);
  EXPECT_EQ(util_names_max_length(s, -3, 10), 2);
  EXPECT_EQ(util_names_max_length(nullptr, 0, 1), 0);
  util_names_free(&s);
}

TEST(NameSet, ChangeMovesLaterNames) {
  nameset *s = make_set({"aa", "b", "cc", "dd"});
  ASSERT_EQ(s->compact, 1);
  ptrdiff_t c_off = s->names[2] - s->store, d_off = s->names[3] - s->store;
  int32_t pos[] = {1};
  const char *nn[] = {"bbbbb"};
  ASSERT_EQ(util_names_change(s, 1, pos, nn), 0);
  EXPECT_EQ(s->names[2] - s->store, c_off + 5);
  EXPECT_EQ(s->names[3] - s->store, d_off + 5);
  EXPECT_EQ(names_of(s), (vector<string>{"aa", "bbbbb", "cc", "dd"}));
  EXPECT_EQ(util_names_find(s, "b"), -1);
  EXPECT_EQ(util_names_find(s, "bbbbb"), 1);
  // Several changes at once, longer and shorter, in any position order.
  int32_t pos2[] = {3, 0, 2};
  const char *nn2[] = {"dddddddd", "a", "cccccc"};
  ASSERT_EQ(util_names_change(s, 3, pos2, nn2), 0);
  EXPECT_EQ(names_of(s), (vector<string>{"a", "bbbbb", "cccccc", "dddddddd"}));
  check_set(s);
  // A new name taken from the set itself, while the store is rearranged.
  int32_t pos3[] = {0};
  const char *own[] = {s->names[3]};
  ASSERT_EQ(util_names_change(s, 1, pos3, own), 0);
  EXPECT_EQ(names_of(s), (vector<string>{"dddddddd", "bbbbb", "cccccc", "dddddddd"}));
  // The rekeyed entry is the newest of its chain, so the index finds it.
  EXPECT_EQ(util_names_find(s, "dddddddd"), 0);
  check_set(s);
  int32_t bad[] = {4};
  EXPECT_EQ(util_names_change(s, 1, bad, nn), VNTERR_INDEX_RANGE);
  util_names_free(&s);
}

TEST(NameSet, RenameMarked) {
  nameset *s = make_set({"*a", "c5", "*bbbbbbbbbb", "c2"}, 'c');
  const char *first[] = {"c9"};
  const char *second[] = {"c3", "c7", "c100"};
  // Only the first entry of the second list is scanned here: M = 9.
  ASSERT_EQ(util_names_rename_marked(s, '*', first, second, 1, nullptr), 0);
  EXPECT_EQ(names_of(s), (vector<string>{"c10", "c5", "c12", "c2"}));
  check_set(s);
  util_names_free(&s);
}

TEST(NameSet, RepeatWarnings) {
  int st;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  Capture cap;
  ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &cap, Capture::fn), 0);

  nameset *s = make_set({"r", "r", "r", "r", "r"});
  ASSERT_EQ(util_names_warn_repeats(s, "Row", nullptr, nullptr, 0, env), 0);
  // The last r is the one the index finds: four repeats, no count line.
  EXPECT_EQ(cap.text, "Row 'r' repeats.\nRow 'r' repeats.\nRow 'r' repeats.\nRow 'r' repeats.\n");
  util_names_free(&s);

  cap.text.clear();
  s = make_set({"r", "r", "r", "r", "r", "r", "r"});
  ASSERT_EQ(util_names_warn_repeats(s, "Row", nullptr, nullptr, 0, env), 0);
  string five;
  for (int i = 0; i < 5; i++) five += "Row 'r' repeats.\n";
  EXPECT_EQ(cap.text, five + "1 repeated row warnings not printed.\n");
  util_names_free(&s);

  // Without an index, through the sorted order; the extra name and names
  // found among the others count too.
  cap.text.clear();
  s = make_set({"b", "a", "b", "c"}, 'x', 0);
  const char *others[] = {"q", "c", "z"};
  ASSERT_EQ(util_names_warn_repeats(s, "Column", "a", others, 3, env), 0);
  EXPECT_EQ(cap.text, "Column 'b' repeats.\nColumn 'a' repeats.\nColumn 'c' repeats.\n");

  cap.text.clear();
  nameset *empty = make_set({});
  EXPECT_EQ(util_names_warn_repeats(empty, "Row", "a", others, 3, env), 0);
  EXPECT_EQ(util_names_warn_repeats(nullptr, "Row", "a", others, 3, env), 0);
  EXPECT_EQ(cap.text, "");
  util_names_free(&empty);

  // Out of memory for the permutations gives 1001 and leaves the set as is.
  for (int k = 1; k <= 2; k++) {
    mem_test_fail_at(k);
    st = util_names_warn_repeats(s, "Column", nullptr, others, 3, env);
    mem_test_fail_at(0);
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
  }
  EXPECT_EQ(names_of(s), (vector<string>{"b", "a", "b", "c"}));
  util_names_free(&s);
  VNTcloseVANTO(&env);
}

TEST(NameSet, GrowthModesAndLimits) {
  int st;
  nameset *s = util_names_create(2, 10, 'x', 0, &st);
  ASSERT_EQ(st, 0);
  util_names_set_byte_step(s, 100);
  util_names_set_count_step(s, -5);
  EXPECT_EQ(util_names_slot_step(s), 0);
  const char *n3[] = {"abcd", "efgh", "ijkl"};
  ASSERT_EQ(util_names_add(s, 3, n3, nullptr), 0);
  EXPECT_EQ(util_names_store_size(s), 15 + 100);  // fixed: needed + step
  EXPECT_EQ(s->slots, 3);
  EXPECT_EQ(util_names_store_free(s), 100);
  util_names_set_growth(s, 0);
  ASSERT_EQ(util_names_compact(s, 10, 200), 0);
  EXPECT_EQ(util_names_store_size(s), 340);  // 200 * 1.2 + 100
  EXPECT_EQ(s->slots, 112);                  // 10 * 1.2 + 100
  EXPECT_EQ(names_of(s), (vector<string>{"abcd", "efgh", "ijkl"}));

  // Limits give 1012 without allocating.
  EXPECT_EQ(util_names_compact(s, 0, NAMES_STORE_LIMIT), VNTERR_LIMITS_TOO_BIG);
  EXPECT_EQ(util_names_add(s, int64_t(INT32_MAX), nullptr, nullptr), VNTERR_LIMITS_TOO_BIG);
  EXPECT_EQ(util_names_add(s, -1, nullptr, nullptr), VNTERR_INDEX_RANGE);
  EXPECT_EQ(util_names_add(nullptr, 1, nullptr, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(util_names_create(-1, 0, 'x', 0, &st), nullptr);
  EXPECT_EQ(st, VNTERR_LIMITS_TOO_BIG);
  EXPECT_EQ(util_names_create(0, NAMES_STORE_LIMIT, 'x', 0, &st), nullptr);
  EXPECT_EQ(st, VNTERR_LIMITS_TOO_BIG);
  EXPECT_EQ(util_names_count(nullptr), -1);
  EXPECT_EQ(util_names_get(s, 3), nullptr);
  EXPECT_EQ(util_names_get(nullptr, 0), nullptr);
  EXPECT_EQ(util_names_find(nullptr, "a"), -1);
  EXPECT_EQ(util_names_slot_step(nullptr), -1);
  EXPECT_EQ(util_names_store_free(nullptr), 0);
  util_names_free(&s);
}

TEST(NameSet, FindOrAddBuildIndexAndRelease) {
  nameset *s = make_set({"a", "b"}, 'x', 0);
  int st = -7;
  EXPECT_EQ(util_names_find_or_add(s, "c", &st, nullptr), -1);  // no index
  EXPECT_EQ(st, -7);
  ASSERT_EQ(util_names_build_index(s), 0);
  EXPECT_EQ(util_names_find_or_add(s, "b", &st, nullptr), 1);
  EXPECT_EQ(util_names_find_or_add(s, "c", &st, nullptr), 2);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(util_names_count(s), 3);

  char **arr = nullptr;
  char *store = nullptr;
  ASSERT_EQ(util_names_release_copy(&s, &arr, &store), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_STREQ(arr[2], "c");
  // The released arrays can be adopted by a new set.
  nameset *t = util_names_adopt(&arr, &store, 3, 3, 6, 6, 'x', &st);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(arr, nullptr);
  EXPECT_EQ(names_of(t), (vector<string>{"a", "b", "c"}));
  const char *more[] = {"dd"};
  ASSERT_EQ(util_names_add(t, 1, more, nullptr), 0);
  EXPECT_EQ(names_of(t), (vector<string>{"a", "b", "c", "dd"}));
  int32_t compact = -1, slots = 0, count = 0;
  int64_t cap = 0, used = 0;
  ASSERT_EQ(util_names_release(&t, &arr, &store, &compact, &slots, &count, &cap, &used), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(used, 9);
  mem_free(&arr);
  mem_free(&store);
  t = make_set({"a"});
  EXPECT_EQ(util_names_release(&t, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(t, nullptr);
}

// Every allocation of an operation failing in turn: 1001 and the set as it
// was (or, for a partial addition, the names before the failure), still
// usable afterwards.
TEST(NameSet, OutOfMemoryLeavesSetUsable) {
  const char *add_names[] = {"long_name_one", "", "long_name_two"};
  for (int with_index : {0, 1}) {
    for (int op = 0; op < 4; op++) {
      int failures = 0;
      for (int k = 1; k <= 12; k++) {
        int st;
        nameset *s = util_names_create(1, 8, 'x', with_index, &st);
        ASSERT_EQ(st, 0);
        const char *base[] = {"a", "b"};
        ASSERT_EQ(util_names_add(s, 2, base, nullptr), 0);
        vector<string> before = names_of(s);
        int32_t pos[] = {0};
        const char *longer[] = {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"};
        mem_test_fail_at(k);
        switch (op) {
          case 0: st = util_names_add(s, 3, add_names, nullptr); break;
          case 1: st = util_names_add(s, 40, nullptr, nullptr); break;
          case 2: st = util_names_change(s, 1, pos, longer); break;
          default: st = util_names_build_index(s); break;
        }
        int64_t used = mem_test_alloc_count();
        mem_test_fail_at(0);
        ASSERT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << st;
        failures += st == VNTERR_NO_MEMORY;
        vector<string> after = names_of(s);
        // Only names added one at a time (op 0) may stop part way.
        if (st && op != 0) {
          ASSERT_EQ(after, before) << op << " k=" << k;
        }
        if (st) {
          ASSERT_GE(after.size(), before.size());
          for (size_t i = 0; i < before.size(); i++) ASSERT_EQ(after[i], before[i]) << op << " k=" << k;
        }
        check_set(s);
        const char *again[] = {"zz"};
        ASSERT_EQ(util_names_add(s, 1, again, nullptr), 0);
        ASSERT_EQ(util_names_find(s, "zz"), util_names_count(s) - 1);
        check_set(s);
        util_names_free(&s);
        if (st == 0 && used < k) break;  // no allocation left to fail
      }
      if (!(with_index && op == 3)) {  // an existing index is kept
        EXPECT_GT(failures, 0) << "op " << op;
      }
    }
  }
  // Creation.
  for (int k = 1; k <= 5; k++) {
    int st = -1;
    mem_test_fail_at(k);
    nameset *s = util_names_create(4, 16, 'x', 1, &st);
    mem_test_fail_at(0);
    if (s) {
      EXPECT_EQ(st, 0);
      util_names_free(&s);
    } else {
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
    }
  }
}

TEST(NameSet, AddNamesThroughApi) {
  int st;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  nameset *s = make_set({});
  // Latin-1 is the default API encoding: e-acute becomes two UTF-8 bytes.
  const char *latin[] = {"caf\xE9", "plain"};
  ASSERT_EQ(VNTEnsAddNames(env, s, 2, latin), 0);
  EXPECT_EQ(names_of(s), (vector<string>{"caf\xC3\xA9", "plain"}));
  // Default names continue from the largest number found: none, so x1.
  ASSERT_EQ(VNTEnsAddNames(env, s, 1, nullptr), 0);
  EXPECT_EQ(util_names_get(s, 2), string("x1"));
  // Out of memory in the conversion or the addition: 1001, set unchanged.
  for (int k = 1; k <= 6; k++) {
    int32_t before = util_names_count(s);
    mem_test_fail_at(k);
    st = VNTEnsAddNames(env, s, 2, latin);
    mem_test_fail_at(0);
    ASSERT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << st;
    EXPECT_EQ(util_names_count(s), st ? before : before + 2);
    check_set(s);
  }
  EXPECT_EQ(VNTEnsAddNames(nullptr, s, 1, latin), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTEnsAddNames(env, nullptr, 1, latin), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTEnsAddNames(env, s, -1, latin), VNTERR_INDEX_RANGE);

  // Under a UTF-8 API encoding, an invalid byte sequence never reaches the
  // set as it is: it is refused (set unchanged) or replaced by valid text.
  // Decomposed text is stored composed.
  UErrorCode ue = U_ZERO_ERROR;
  UConverter *utf8 = ucnv_open("UTF-8", &ue);
  ASSERT_TRUE(U_SUCCESS(ue));
  UConverter *saved = env->apiconv;
  env->apiconv = utf8;
  const char *bad[] = {"ok", "a\xFF\xFE"};
  int32_t before0 = util_names_count(s);
  st = VNTEnsAddNames(env, s, 2, bad);
  ASSERT_TRUE(st == 0 || st == VNTERR_ENCODING_CONVERSION) << st;
  EXPECT_EQ(util_names_count(s), st ? before0 : before0 + 2);
  for (int32_t i = 0; i < util_names_count(s); i++)
    EXPECT_EQ(std::strpbrk(util_names_get(s, i), "\xFF\xFE"), nullptr);
  int32_t before = util_names_count(s);
  const char *decomposed[] = {"e\xCC\x81"};
  ASSERT_EQ(VNTEnsAddNames(env, s, 1, decomposed), 0);
  EXPECT_EQ(util_names_get(s, before), string("\xC3\xA9"));
  env->apiconv = saved;
  ucnv_close(utf8);
  util_names_free(&s);
  VNTcloseVANTO(&env);
}

}  // namespace
