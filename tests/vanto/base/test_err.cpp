/*
 * Checks the error table from three sides: the public header must hold the same constants, the
 * lookup must return the table's text, and reporting must print the right line or none. The table
 * file is expanded twice through the ERR macros, first into compile-time assertions and then into
 * the rows that table_rows() returns. The fixture opens an environment for each test and attaches
 * collect() to its error channel, so printed lines land in `lines`, where the report tests count
 * and compare them. Lookup tests mostly ask both with the environment and with null, because the
 * two paths must agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "regex_testutil.h"
#include "vanto/vanto.h"

namespace {

// Every named row of the table has its constant in the public header, with
// the same value.
#define ERR(c, n, t) static_assert(n == c, #n " in vanto_errors.h differs from the error table");
// A row without a constant has nothing to compare, so it expands to nothing here.
#define ERRX(c, t)
#define ERRN(c, n) static_assert(n == c, #n " in vanto_errors.h differs from the error table");
#include "base/err_table.def"
#undef ERR
#undef ERRX
#undef ERRN

// ERR fills both pointers, ERRX leaves name null and ERRN leaves text null, so a loop over the
// rows must test the pointer it is about to use.
struct row {
  int code;
  const char *name;  // null for a code without a constant
  const char *text;  // null for a constant without a row
};

const std::vector<row> &table_rows() {
  static const std::vector<row> rows = {
#define ERR(c, n, t) {c, #n, t},
#define ERRX(c, t) {c, nullptr, t},
#define ERRN(c, n) {c, #n, nullptr},
#include "base/err_table.def"
#undef ERR
#undef ERRX
#undef ERRN
  };
  return rows;
}

std::string expected_line(int code, const char *text) {
  char buf[VNTMESSAGEBUFSIZE];
  // The text is an argument and not the format, so a %lld inside it stays as written. The width of
  // 5 pads 1002 with one extra blank, while 99999 fills the field.
  std::snprintf(buf, sizeof buf, "VANTO Error %5d: %s.\n", code, text);
  return buf;
}

// The other direction: every VNTERR_ constant the header defines is a name of
// the table with the same code, so the header cannot gain a constant that the
// table does not know.
TEST(ErrorTable, HeaderConstantsAllComeFromTheTable) {
  std::filesystem::path header =
      std::filesystem::path(VANTO_SOURCE_DIR) / "include" / "vanto" / "vanto_errors.h";
  std::ifstream in(header);
  ASSERT_TRUE(in) << "cannot read " << header;
  std::map<std::string, int> table_names;
  for (const row &r : table_rows())
    if (r.name) table_names[r.name] = r.code;

  // The whole line must be one #define with a single value token; a trailing comment or an
  // expression with blanks does not match.
  const test_regex define_re(R"(^\s*#\s*define\s+(VNTERR_\w+)\s+(\S+)\s*$)");
  std::map<std::string, int> seen;
  std::string line;
  while (std::getline(in, line)) {
    // Lines such as include guards are passed over, but once a line mentions the prefix it has to
    // parse, so even a comment naming a constant fails the test.
    if (line.find("VNTERR_") == std::string::npos) continue;
    std::vector<std::string> m;
    ASSERT_TRUE(define_re.match(line, &m)) << "unexpected line: " << line;
    std::string name = m[1];
    EXPECT_EQ(seen.count(name), 0u) << name << " defined twice";
    auto it = table_names.find(name);
    ASSERT_NE(it, table_names.end()) << name << " is not in the error table";
    // The values are compared as text: a header value in hex or in parentheses fails even if its
    // number is right.
    EXPECT_EQ(std::to_string(it->second), m[2]) << name;
    seen[name] = it->second;
  }
  // Each name seen was found in the map, so equal sizes mean that no table name is absent from the
  // header.
  EXPECT_EQ(seen.size(), table_names.size());
}

struct Env : ::testing::Test {
  VNTENVptr env = nullptr;
  std::vector<std::string> lines;

  // A static function because the channel takes a plain function and a handle; SetUp passes `this`
  // as that handle. The text is copied into a string, so it need not outlive the call.
  static void collect(void *handle, const char *text) {
    static_cast<Env *>(handle)->lines.emplace_back(text);
  }
  void SetUp() override {
    // Starts nonzero so that the later check for 0 proves the call wrote it.
    int status = -1;
    env = VNTopenVANTO(&status);
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(status, 0);
    VNTCHANNELptr errch = nullptr;
    ASSERT_EQ(VNTgetchannels(env, nullptr, nullptr, &errch, nullptr), 0);
    ASSERT_EQ(VNTaddfuncdest(env, errch, this, collect), 0);
  }
  void TearDown() override {
    // TearDown also runs after a fatal failure in SetUp, when env may still be null.
    if (env) {
      EXPECT_EQ(VNTcloseVANTO(&env), 0);
    }
  }
  // Reports a status and returns what err_report left in it.
  int report(int status) {
    err_report(env, &status);
    return status;
  }
};

using ErrorString = Env;

TEST_F(ErrorString, EveryCodeFoundWithItsExactLine) {
  int rows = 0;
  for (const row &r : table_rows()) {
    // A constant without a row text has no line to expect.
    if (!r.text) continue;
    ++rows;
    // The casts give both elements one type, which the braced list needs for its deduction.
    for (VNTCENVptr e : {static_cast<VNTCENVptr>(env), static_cast<VNTCENVptr>(nullptr)}) {
      char buf[VNTMESSAGEBUFSIZE];
      EXPECT_EQ(VNTgeterrorstring(e, r.code, buf), buf) << r.code << (e ? " with env" : " without env");
      EXPECT_EQ(std::string(buf), expected_line(r.code, r.text)) << r.code;
    }
  }
  // The loop would pass just as well on a shortened table; the fixed count catches a lost row. It
  // has to change together with the table, as does the count in the scan over all codes.
  EXPECT_EQ(rows, 253);
}

TEST_F(ErrorString, FixedLines) {
  struct {
    int code;
    const char *line;
  } cases[] = {
      {1002, "VANTO Error  1002: No environment.\n"},
      {1462, "VANTO Error  1462: Line %lld: Unrecognized section indicator.\nExpecting ENDATA.\n"},
      {9034, "VANTO Error  9034: MT: task was signalled.\n"},
      {1233, "VANTO Error  1233: Numeric entry %lld is larger than allowed maximum of %g.\n"},
  };
  for (auto &c : cases) {
    char buf[VNTMESSAGEBUFSIZE];
    ASSERT_EQ(VNTgeterrorstring(nullptr, c.code, buf), buf);
    EXPECT_STREQ(buf, c.line);
    ASSERT_EQ(VNTgeterrorstring(env, c.code, buf), buf);
    EXPECT_STREQ(buf, c.line);
  }
}

// Codes that share a first slot of the index (their difference is a multiple
// of 479) are both found, whichever was placed first.
TEST_F(ErrorString, CollidingCodesBothFound) {
  struct {
    int a, b;
  } pairs[] = {{1001, 1480}, {1610, 4005}, {1206, 3601}, {1234, 1713}};
  for (auto &p : pairs) {
    // Guards the test data itself: 1480 - 1001 is 479 and 4005 - 1610 is 5 * 479, so each pair
    // does share a slot.
    ASSERT_EQ((p.b - p.a) % 479, 0);
    char ba[VNTMESSAGEBUFSIZE], bb[VNTMESSAGEBUFSIZE];
    ASSERT_EQ(VNTgeterrorstring(env, p.a, ba), ba);
    ASSERT_EQ(VNTgeterrorstring(env, p.b, bb), bb);
    EXPECT_STRNE(ba, bb);
  }
  char buf[VNTMESSAGEBUFSIZE];
  ASSERT_NE(VNTgeterrorstring(env, VNTERR_EXTRA_INTORG, buf), nullptr);
  EXPECT_STREQ(buf, "VANTO Error  1480: Line %lld: 'INTORG' found while reading integers.\n");
}

// The index and the plain table scan give the same answer for every code in
// range, known or unknown.
TEST_F(ErrorString, IndexAgreesWithTableScanOverAllCodes) {
  int known = 0;
  for (int code = 1; code <= 99999; ++code) {
    char a[VNTMESSAGEBUFSIZE], b[VNTMESSAGEBUFSIZE];
    const char *ra = VNTgeterrorstring(env, code, a);
    const char *rb = VNTgeterrorstring(nullptr, code, b);
    ASSERT_EQ(ra != nullptr, rb != nullptr) << code;
    // Comparing is valid for unknown codes too, since within 1 to 99999 a failed lookup still
    // writes a line into the buffer.
    ASSERT_STREQ(a, b) << code;
    known += ra != nullptr;
  }
  EXPECT_EQ(known, 253);
}

TEST_F(ErrorString, OutOfRangeCodesLeaveBufferUntouched) {
  // 0 and 100000 lie just outside the accepted range, and INT_MIN is the value whose negation
  // overflows an int.
  for (int code : {0, -5, -1001, INT_MIN, 100000, INT_MAX}) {
    for (VNTCENVptr e : {static_cast<VNTCENVptr>(env), static_cast<VNTCENVptr>(nullptr)}) {
      char buf[VNTMESSAGEBUFSIZE];
      std::memset(buf, 'x', sizeof buf);
      EXPECT_EQ(VNTgeterrorstring(e, code, buf), nullptr) << code;
      // Looks at the full buffer, so even a lone terminating zero at the front would be noticed.
      EXPECT_TRUE(std::all_of(buf, buf + sizeof buf, [](char ch) { return ch == 'x'; })) << code;
    }
  }
}

// In-range codes without a text return null yet fill the buffer. This line has one blank after the
// colon, whereas err_report prints two for the same codes.
TEST_F(ErrorString, UnknownCodesGiveNullAndTheOneBlankLine) {
  struct {
    int code;
    const char *line;
  } cases[] = {
      {99999, "VANTO Error 99999: Unknown error code.\n"},
      {1714, "VANTO Error  1714: Unknown error code.\n"},
      {1, "VANTO Error     1: Unknown error code.\n"},
      {1005, "VANTO Error  1005: Unknown error code.\n"},
  };
  for (auto &c : cases) {
    char buf[VNTMESSAGEBUFSIZE];
    EXPECT_EQ(VNTgeterrorstring(env, c.code, buf), nullptr);
    EXPECT_STREQ(buf, c.line);
    EXPECT_EQ(VNTgeterrorstring(nullptr, c.code, buf), nullptr);
    EXPECT_STREQ(buf, c.line);
  }
  EXPECT_EQ(VNTERR_IIS_SUB_ABORT, 1714);  // the number itself: not a status
}

TEST_F(ErrorString, BadHandleOrBufferIsRefusedSafely) {
  EXPECT_EQ(VNTgeterrorstring(env, VNTERR_NO_MEMORY, nullptr), nullptr);
  // A closed environment's index is never read; the line comes from the table.
  int status;
  VNTENVptr stale = VNTopenVANTO(&status);
  ASSERT_NE(stale, nullptr);
  // Closing gets the address of a second variable, so `stale` keeps the old handle value whatever
  // happens to `doomed`.
  VNTENVptr doomed = stale;
  ASSERT_EQ(VNTcloseVANTO(&doomed), 0);
  char buf[VNTMESSAGEBUFSIZE];
  ASSERT_EQ(VNTgeterrorstring(stale, VNTERR_BAD_ARGUMENT, buf), buf);
  EXPECT_STREQ(buf, "VANTO Error  1003: Bad argument to Callable Library function.\n");
}

using ErrorReport = Env;

TEST_F(ErrorReport, PrintsOnceAndKeepsStatus) {
  EXPECT_EQ(report(VNTERR_NO_MEMORY), VNTERR_NO_MEMORY);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "VANTO Error  1001: Out of memory.\n");

  // The protocol: an inner entry reports and hands the status on negated;
  // the outer entry's report prints nothing and restores the sign.
  int st = VNTERR_NO_SOLN;
  err_report(env, &st);
  st = -st;
  err_report(env, &st);
  EXPECT_EQ(st, VNTERR_NO_SOLN);
  // One line from 1001 above and one from 1217; the second report of 1217 added none.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "VANTO Error  1217: No solution exists.\n");
}

TEST_F(ErrorReport, StatusesThatPrintNothing) {
  struct {
    // A negative status comes back with its sign flipped, -25 as 25. ERR_MT_SIGNALLED is positive
    // and unchanged, yet silent.
    int in, out;
  } cases[] = {{-VNTERR_NO_MEMORY, VNTERR_NO_MEMORY}, {0, 0}, {-25, 25}, {ERR_MT_SIGNALLED, ERR_MT_SIGNALLED}};
  for (auto &c : cases) EXPECT_EQ(report(c.in), c.out) << c.in;
  EXPECT_TRUE(lines.empty());
}

// For 1205 the leading "%s: " goes entirely, and so do both numbers with their blanks, leaving
// "'begin' value is less than." The width of 5 is a minimum, so 123456 is printed in full.
TEST_F(ErrorReport, TextsAndUnknownCodes) {
  struct {
    int code;
    const char *line;
  } cases[] = {
      // A text that takes values arrives here without them: its
      // conversions are left out, never printed as they stand.
      {1201, "VANTO Error  1201: Column index out of range.\n"},
      {1205, "VANTO Error  1205: 'begin' value is less than.\n"},
      {1714, "VANTO Error  1714:  Unknown error code.\n"},
      {11, "VANTO Error    11:  Unknown error code.\n"},
      {123456, "VANTO Error 123456:  Unknown error code.\n"},
  };
  for (auto &c : cases) {
    lines.clear();
    EXPECT_EQ(report(c.code), c.code);
    ASSERT_EQ(lines.size(), 1u) << c.code;
    EXPECT_EQ(lines[0], c.line);
  }
}

TEST_F(ErrorReport, NoPrintWithoutValidEnvironment) {
  int st = VNTERR_NO_MEMORY;
  err_report(nullptr, &st);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  // The sign is restored even when there is no environment to print through.
  st = -VNTERR_NO_ENVIRONMENT;
  err_report(nullptr, &st);
  EXPECT_EQ(st, VNTERR_NO_ENVIRONMENT);

  int status;
  VNTENVptr other = VNTopenVANTO(&status);
  VNTENVptr stale = other;
  ASSERT_EQ(VNTcloseVANTO(&other), 0);
  st = VNTERR_BAD_ARGUMENT;
  err_report(stale, &st);
  EXPECT_EQ(st, VNTERR_BAD_ARGUMENT);
  EXPECT_TRUE(lines.empty());
}

// Printing an error charges nothing to the environment's clock: the dummy
// clock is current while the line is delivered, and the own clock is back
// afterwards.
TEST_F(ErrorReport, PrintsOnTheDummyClock) {
  struct probe {
    VNTENVptr env;
    detclock *during;
  } p{env, nullptr};
  VNTCHANNELptr errch = nullptr;
  ASSERT_EQ(VNTgetchannels(env, nullptr, nullptr, &errch, nullptr), 0);
  // A lambda without captures converts to the plain function pointer the channel wants, so its
  // state has to travel through the handle.
  auto seen = [](void *h, const char *) {
    auto *pp = static_cast<probe *>(h);
    pp->during = env_clock(pp->env);
  };
  ASSERT_EQ(VNTaddfuncdest(env, errch, &p, seen), 0);
  detclock *own = env_clock(env);
  // If the two clocks were the same object, the comparisons below would prove nothing.
  ASSERT_NE(own, util_detclock_default());
  uint64_t before = own->count;
  report(VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(p.during, util_detclock_default());
  EXPECT_EQ(env_clock(env), own);
  EXPECT_EQ(own->count, before);
  // The fixture's own destination is still attached, so the line reached both it and the probe.
  EXPECT_EQ(lines.size(), 1u);
}

TEST(ErrorSilence, PresolveOutcomesFollowTheSetting) {
  for (int code : {VNTERR_PRESLV_INForUNBD, VNTERR_PRESLV_ABORT, VNTERR_PRESLV_INF, VNTERR_PRESLV_UNBD,
                   VNTERR_PRESLV_TIME_LIM, VNTERR_PRESLV_DETTIME_LIM}) {
    EXPECT_TRUE(err_is_silent(code, 0)) << code;
    EXPECT_FALSE(err_is_silent(code, 1)) << code;
  }
  for (int code : {VNTERR_NO_MEMORY, 1100, VNTERR_PRESLV_NO_PROB, VNTERR_PRESLV_DUAL, VNTERR_PRESLV_BAD_PARAM,
                   int(ERR_MT_THREAD_COUNT), 9035})
    EXPECT_FALSE(err_is_silent(code, 0)) << code;
  // This code stays silent even with the messages switched on.
  EXPECT_TRUE(err_is_silent(ERR_MT_SIGNALLED, 1));
}

TEST_F(ErrorReport, PresolveOutcomeSuppressedWhenMessagesOff) {
  // Printed first under the initial setting, so the silence below can be put down to the
  // parameter.
  EXPECT_EQ(report(VNTERR_PRESLV_INF), VNTERR_PRESLV_INF);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "VANTO Error  1117: Presolve determines problem is infeasible.\n");
  if (param_set_intval(env, PRM_PRESOLVE_MESSAGES, 0) != 0) GTEST_SKIP() << "parameter 1043 cannot be set yet";
  lines.clear();
  for (int code : {VNTERR_PRESLV_INForUNBD, VNTERR_PRESLV_ABORT, VNTERR_PRESLV_INF, VNTERR_PRESLV_UNBD,
                   VNTERR_PRESLV_TIME_LIM, VNTERR_PRESLV_DETTIME_LIM})
    EXPECT_EQ(report(code), code);
  EXPECT_TRUE(lines.empty());
  // A presolve error outside the silent group is still printed with the messages off.
  EXPECT_EQ(report(VNTERR_PRESLV_NO_PROB), VNTERR_PRESLV_NO_PROB);
  EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ErrorReport, ErrTextIsAFormatForTheCaller) {
  const char *fmt = err_text(env, VNTERR_INDEX_RANGE_LOW);
  // The result points into the environment's own buffer, so the next err_text call overwrites it;
  // the format is used up before that happens.
  ASSERT_EQ(fmt, env->msgbuf);
  EXPECT_STREQ(fmt, "VANTO Error  1205: %s: 'begin' value %lld is less than %lld.\n");
  char out[256];
  // The arguments must match the conversions in order and type: one string, then two long long
  // values.
  std::snprintf(out, sizeof out, fmt, "VNTgetx", -1LL, 0LL);
  EXPECT_STREQ(out, "VANTO Error  1205: VNTgetx: 'begin' value -1 is less than 0.\n");

  // An unknown code returns null but still leaves a message in msgbuf, worded differently from the
  // lookup's line.
  EXPECT_EQ(err_text(env, VNTERR_IIS_SUB_ABORT), nullptr);
  EXPECT_STREQ(env->msgbuf, "Unknown error code 1714.\n");
  EXPECT_EQ(err_text(env, -3), nullptr);
  EXPECT_STREQ(env->msgbuf, "Unknown error code -3.\n");
  EXPECT_EQ(err_text(nullptr, VNTERR_NO_MEMORY), nullptr);
  EXPECT_TRUE(lines.empty());
}

// Values at the 32-bit limits pass silently; one step beyond, 2147483648 becomes 2147483647 and
// error 1810 is printed. The cases widen to 64 bits before adding, since the sum would overflow an
// int.
TEST_F(ErrorReport, NarrowCountClampsAndReportsOverflow) {
  struct {
    int64_t in;
    int32_t out;
    bool printed;
  } cases[] = {
      {0, 0, false},
      {INT32_MAX, INT32_MAX, false},
      {INT32_MIN, INT32_MIN, false},
      {int64_t(INT32_MAX) + 1, INT32_MAX, true},
      {int64_t(INT32_MIN) - 1, INT32_MIN, true},
      {INT64_MAX, INT32_MAX, true},
  };
  for (auto &c : cases) {
    lines.clear();
    EXPECT_EQ(err_narrow_count(env, c.in), c.out) << c.in;
    if (c.printed) {
      ASSERT_EQ(lines.size(), 1u) << c.in;
      EXPECT_EQ(lines[0], "VANTO Error  1810: Overflow of 32-bit integer value.\n");
    } else {
      EXPECT_TRUE(lines.empty()) << c.in;
    }
  }
  // Clamping does not depend on an environment.
  EXPECT_EQ(err_narrow_count(nullptr, INT64_MIN), INT32_MIN);
}

}  // namespace
