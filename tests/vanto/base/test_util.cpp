/*
 * Checks the base utilities in two groups: those that work on an environment (range checks, item
 * names, pattern selection, random numbers) and pure text helpers that need none. The fixture
 * opens a fresh environment for each of its tests and registers a capture callback on the error
 * channel, so message text can be compared as well as return codes. Most text and range checks run
 * through tables of cases. Flag arrays handed back by the selection belong to the test, which
 * frees each one before the next call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util.h"
#include "vanto/vanto.h"

namespace {

struct Captured {
  std::vector<std::string> lines;
  // The handle given at registration comes back as the first argument, here the Captured object
  // itself. Each message is copied into a string, so nothing depends on the library's buffer after
  // the call.
  static void take(void *h, const char *s) { static_cast<Captured *>(h)->lines.emplace_back(s); }
};

class Util : public ::testing::Test {
 protected:
  void SetUp() override {
    int st;
    env = VNTopenVANTO(&st);
    ASSERT_NE(env, nullptr);
    VNTCHANNELptr err = nullptr;
    // Null is passed for the channels that are not wanted; only the error channel is fetched.
    ASSERT_EQ(VNTgetchannels(env, nullptr, nullptr, &err, nullptr), 0);
    // The environment keeps the address of errors. TearDown closes the environment while that
    // member still exists, so a message sent during closing still has a valid target.
    ASSERT_EQ(VNTaddfuncdest(env, err, &errors, Captured::take), 0);
  }
  void TearDown() override { VNTcloseVANTO(&env); }
  VNTENVptr env = nullptr;
  Captured errors;
};

TEST_F(Util, CheckRange) {
  // The upper limit is count - 1 whatever lowest is: with lowest -2 and count 5, end 9 is compared
  // with 4, not with 2. Both ends are tested independently, so one call can report two messages
  // but still returns 1.
  struct {
    long long begin, end, lowest, count;
    int bad;
    std::vector<std::string> lines;
  } cases[] = {
      {0, 4, 0, 5, 0, {}},
      {2, 1, 0, 5, 0, {}},  // begin > end is the caller's test
      {-1, 4, 0, 5, 1, {"VANTO Error  1205: VNTgetobj: 'begin' value -1 is less than 0.\n"}},
      {0, 5, 0, 5, 1, {"VANTO Error  1206: VNTgetobj: 'end' value 5 is greater than 4.\n"}},
      {-3, 9, -2, 5, 1,
       {"VANTO Error  1205: VNTgetobj: 'begin' value -3 is less than -2.\n",
        "VANTO Error  1206: VNTgetobj: 'end' value 9 is greater than 4.\n"}},
      {0, 0, 0, 0, 1, {"VANTO Error  1206: VNTgetobj: 'end' value 0 is greater than -1.\n"}},
      {-2, -2, -2, 0, 0, {}},  // slack column indices may start below 0
  };
  for (const auto &c : cases) {
    // Messages accumulate over the whole test, so each case has to start from an empty list.
    errors.lines.clear();
    EXPECT_EQ(util_check_range(env, "VNTgetobj", c.begin, c.end, c.lowest, c.count), c.bad) << c.begin;
    EXPECT_EQ(errors.lines, c.lines) << c.begin << " " << c.end;
  }
  // Without an environment the check still answers; nothing is printed.
  EXPECT_EQ(util_check_range(nullptr, "f", -1, 0, 0, 1), 1);
}

TEST_F(Util, ItemNames) {
  // Indices count from 0 but default names count from 1, so column 0 is x1 and row 2 is c3.
  EXPECT_STREQ(util_colname(env, nullptr, 3, 0), "x1");
  EXPECT_STREQ(util_rowname(env, nullptr, 3, 2), "c3");
  EXPECT_STREQ(util_item_name(env, NAME_QCONSTR, nullptr, 3, 1), "q2");
  EXPECT_STREQ(util_item_name(env, NAME_INDCONSTR, nullptr, 3, 1), "i2");
  EXPECT_STREQ(util_item_name(env, NAME_SOS, nullptr, 3, 1), "s2");
  // An index outside 0..count-1 gives an empty string rather than null, so the result can be
  // printed without a test.
  EXPECT_STREQ(util_colname(env, nullptr, 3, -1), "");
  EXPECT_STREQ(util_colname(env, nullptr, 3, 3), "");
  const char *names[] = {"alpha", "beta"};
  EXPECT_STREQ(util_colname(env, names, 2, 1), "beta");
  EXPECT_STREQ(util_colname(env, names, 2, 2), "");
  // The default name is cut to the 17-byte buffer, never written past it.
  const char *big = util_colname(env, nullptr, INT64_MAX, INT64_MAX - 1);
  // The full name would be 'x' and 19 digits, 20 characters; 16 of them fit beside the terminator.
  EXPECT_EQ(std::strlen(big), 16u);
  EXPECT_EQ(std::string(big), std::string("x9223372036854775807").substr(0, 16));
}

// Name callback that counts its calls through the data pointer, which lets a test see when the
// library asked for a name and when it did not.
const char *col_namer(void *data, VNTLONG index, char *buffer) {
  ++*static_cast<int *>(data);
  if (index == 1) return nullptr;  // falls back to the default name
  std::snprintf(buffer, 17, "col_%lld", static_cast<long long>(index));
  return buffer;
}

TEST_F(Util, NameFunctions) {
  int calls = 0;
  ASSERT_EQ(VNTEsetnamefunctions(env, &calls, col_namer, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(util_colname(env, nullptr, 5, 0), "col_0");
  EXPECT_STREQ(util_colname(env, nullptr, 5, 1), "x2");
  EXPECT_STREQ(util_rowname(env, nullptr, 5, 0), "c1");
  // Both column lookups reached the callback, including the one that returned null. The row lookup
  // did not, as no row function was installed.
  EXPECT_EQ(calls, 2);
  const char *names[] = {"given"};
  EXPECT_STREQ(util_colname(env, names, 1, 0), "given");  // given names win
  EXPECT_EQ(calls, 2);

  EXPECT_EQ(VNTEsetnamefunctions(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
  // The flag is set by hand to imitate a call made from inside an info callback. It must be
  // cleared again before the successful call below.
  env->in_info_callback = 1;
  EXPECT_EQ(VNTEsetnamefunctions(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VNTERR_IN_INFOCALLBACK);
  env->in_info_callback = 0;
  EXPECT_TRUE(errors.lines.empty());  // not printed
  // Installing null functions removes the column callback, and default names return.
  ASSERT_EQ(VNTEsetnamefunctions(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(util_colname(env, nullptr, 5, 0), "x1");
}

TEST(UtilText, Keywords) {
  // A keyword matches when it is a prefix of the text: MAX matches MAXIMIZE, but MAXIMIZE fails on
  // "max" because the text ends first. Only ASCII letters fold; the bytes C9 and E9 stay
  // different.
  struct {
    const char *kw, *text;
    int match;
  } cases[] = {
      {"MAXIMIZE", "maximize", 1}, {"MAXIMIZE", "MAXimize", 1}, {"MAXIMIZE", "Maximize the sum", 1},
      {"MAX", "MAXIMIZE", 1},      {"MAXIMIZE", "max", 0},       {"MAXIMIZE", "minimize", 0},
      {"max", "MAX", 0},  // keywords are upper case; the text's case folds to them, not the reverse
      {"", "anything", 1},         {"A\xC9", "a\xC9", 1},      {"A\xC9", "a\xE9", 0},
      {"ST", "s.t.", 0},           {"S.T.", "s.t.", 1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(util_match_keyword(c.kw, c.text), c.match) << c.kw << " / " << c.text;
    // Both matchers must agree on the whole table.
    EXPECT_EQ(util_match_keyword2(c.kw, c.text), c.match) << c.kw << " / " << c.text;
  }
}

TEST(UtilText, Wildcards) {
  // The pattern must cover the entire text, and a newline in it acts as its end, so "ab\nxyz"
  // matches "ab". A star has to be retried: for "abcbc" and "*bc", the "bc" at offset 1 leaves
  // text over, and only the one at offset 3 reaches the end.
  struct {
    const char *text, *pattern;
    int match;
  } cases[] = {
      {"abc", "a*", 1},      {"abc", "?b?", 1},      {"abc", "ab", 0},     {"", "*", 1},
      {"", "", 1},           {"", "?", 0},           {"abc", "abc", 1},    {"abc", "ABC", 0},
      {"abc", "*c", 1},      {"abc", "*b", 0},       {"abc", "a*b*c", 1}, {"aXbYc", "a*b*c", 1},
      {"abcbc", "*bc", 1},   {"abc", "abc*", 1},     {"abc", "abcd", 0},  {"abc", "????", 0},
      {"abc", "ab\n", 0},    {"ab", "ab\nxyz", 1},   {"abc", "a*\n", 1},  {"x12", "x1*", 1},
      {"mississippi", "*sip*", 1}, {"mississippi", "m*iss*ppi", 1}, {"mississippi", "m*x*", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(util_wildcard_match(c.text, c.pattern), c.match) << c.text << " / " << c.pattern;
  // A null text matches nothing, not even a lone star, unlike the empty text.
  EXPECT_EQ(util_wildcard_match(nullptr, "*"), 0);

  EXPECT_EQ(util_has_wildcard("a*"), 1);
  EXPECT_EQ(util_has_wildcard("a?b"), 1);
  EXPECT_EQ(util_has_wildcard("abc"), 0);
  EXPECT_EQ(util_has_wildcard(""), 0);
  EXPECT_EQ(util_has_wildcard(nullptr), 0);
}

TEST(UtilText, BlanksAndRuns) {
  char buf[8];
  // The buffer starts without a terminator, so the string comparison holds only if the call writes
  // one after the blanks. Three blanks therefore take four bytes.
  std::memset(buf, 'z', sizeof buf);
  util_fill_blanks(buf, 3);
  EXPECT_STREQ(buf, "   ");
  util_fill_blanks(buf, 0);
  EXPECT_STREQ(buf, "");
  util_fill_blanks(buf, -4);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(util_space_run(" \t\n word"), 4);
  EXPECT_EQ(util_space_run(""), 0);
  EXPECT_EQ(util_space_run("word"), 0);
  EXPECT_EQ(util_word_run("word rest"), 4);
  // Vertical tab counts as white space too, so the word has length 0.
  EXPECT_EQ(util_word_run("\vx"), 0);
  EXPECT_EQ(util_word_run("all"), 3);
}

TEST_F(Util, SelectByPattern) {
  // Values that no result below equals, to show that both outputs are really written.
  int64_t first = 7, last = 7;
  int *flags = nullptr;
  // Default column names x1..x12: x1, x10, x11, x12 match "x1*".
  ASSERT_EQ(util_select_by_pattern(env, nullptr, nullptr, 12, 'c', "x1*", &first, &last, &flags), 0);
  ASSERT_NE(flags, nullptr);
  std::vector<int> got(flags, flags + 12);
  EXPECT_EQ(got, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 11);
  mem_free(&flags);

  const char *names[] = {"cap_a", "dem_b", "cap_c", "dem_d"};
  ASSERT_EQ(util_select_by_pattern(env, nullptr, names, 4, 'x', "dem_?", &first, &last, &flags), 0);
  EXPECT_EQ((std::vector<int>(flags, flags + 4)), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  mem_free(&flags);

  ASSERT_EQ(util_select_by_pattern(env, nullptr, nullptr, 3, 'r', "none", &first, &last, &flags), 0);
  EXPECT_EQ((std::vector<int>(flags, flags + 3)), (std::vector<int>{0, 0, 0}));
  // With no match the flags are still allocated, all zero, and both bounds are -1.
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
  mem_free(&flags);

  // A null pattern selects every item.
  ASSERT_EQ(util_select_by_pattern(env, nullptr, nullptr, 3, 'r', nullptr, &first, &last, &flags), 0);
  EXPECT_EQ((std::vector<int>(flags, flags + 3)), (std::vector<int>{1, 1, 1}));
  mem_free(&flags);

  // An unknown kind letter flags nothing.
  ASSERT_EQ(util_select_by_pattern(env, nullptr, nullptr, 3, 'z', nullptr, &first, &last, &flags), 0);
  EXPECT_EQ(first, -1);
  mem_free(&flags);

  // Work is charged to the environment's clock.
  uint64_t before = env_clock(env)->count;
  ASSERT_EQ(util_select_by_pattern(env, nullptr, nullptr, 10, 'c', "x?", &first, &last, &flags), 0);
  // Only a lower bound is checked, so the charge may grow without breaking the test.
  EXPECT_GE(env_clock(env)->count, before + 21);
  mem_free(&flags);

  // A negative count is reported as a memory failure and leaves no array to free.
  EXPECT_EQ(util_select_by_pattern(env, nullptr, nullptr, -1, 'c', nullptr, &first, &last, &flags), VNTERR_NO_MEMORY);
  EXPECT_EQ(flags, nullptr);
  // Makes the next allocation fail; the call with 0 switches this off again before anything else
  // allocates.
  mem_test_fail_at(1);
  EXPECT_EQ(util_select_by_pattern(env, nullptr, nullptr, 4, 'c', nullptr, &first, &last, &flags), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(flags, nullptr);
  EXPECT_EQ(first, -1);
  EXPECT_EQ(last, -1);
}

TEST_F(Util, RandomGenerators) {
  // From state 1: 1 * 6364136223846793005 + 1442695040888963407 = 7806831264735756412,
  // whose bits 32..62 are 1817669548; the next states give 40404659, 637198745.
  util_set_seed(env, 1);
  EXPECT_EQ(util_random_int(env), 1817669548);
  // The seed is the full 64-bit state, so reading it after a draw gives the advanced state, not
  // the value that was set.
  EXPECT_EQ(util_get_seed(env), 7806831264735756412ULL);
  EXPECT_EQ(util_random_int(env), 40404659);
  // A double uses up one integer draw and divides it by 2^31. The largest integer is 2^31 - 1,
  // which keeps the result below 1.
  EXPECT_EQ(util_random_double(env), 637198745.0 / 2147483648.0);

  // Reset goes back to the seed parameter (default 201109222).
  EXPECT_EQ(util_reset_seed(env), 201109222u);
  EXPECT_EQ(util_get_seed(env), 201109222u);
  EXPECT_EQ(util_random_int(env), 1887401439);
  // Resetting before each series must replay the same five numbers.
  util_reset_seed(env);
  std::vector<int32_t> a, b;
  for (int i = 0; i < 5; ++i) a.push_back(util_random_int(env));
  util_reset_seed(env);
  for (int i = 0; i < 5; ++i) b.push_back(util_random_int(env));
  EXPECT_EQ(a, b);
  for (int i = 0; i < 1000; ++i) {
    double d = util_random_double(env);
    ASSERT_GE(d, 0.0);
    ASSERT_LT(d, 1.0);
  }

  // The caller's 15-bit generator: x = x * 1103515245 + 12345, bits 16..30.
  uint64_t s = 1;
  // The state lives in the caller's variable. From 1 it becomes 1103527590, and shifting that
  // right by 16 gives 16838.
  EXPECT_EQ(util_rand15(&s), 16838);
  EXPECT_EQ(util_rand15(&s), 5758);
  EXPECT_EQ(util_rand15(&s), 10113);
}

}  // namespace
