// Problem listings in LP syntax on a channel: ranges, patterns, label widths,
// messages for empty kinds and unmatched patterns, and the statuses.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "files/rw_stores.h"
#include "rw_write_test_env.h"
#include "vanto/vanto.h"

namespace {

// Tests of the rw_lp_write_* functions, which list parts of a problem object as LP text. A test
// makes `lp` with load (from LP text) or build (from arrays), calls a writer on the environment's
// `resch` channel, and compares the captured text byte for byte along with the status. Listing
// text collects in `out` and error messages in `errors`, so a failing call can be checked for
// both. Both strings grow from call to call, so tests clear them before a comparison that must see
// one call alone, and free `lp` before building another problem.
constexpr double kInf = 1e20;

class RwListTest : public RwWriteTest {
 protected:
  std::string out;
  void SetUp() override {
    RwWriteTest::SetUp();
    // Hooked up after the base SetUp, which has to provide `env` first. The address of `out` is
    // the handle given to capture, so whatever the channel receives is appended there.
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &out, capture), 0);
  }
  // A problem object read from LP text.
  void load(const std::string &text) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "p");
    ASSERT_EQ(st, 0);
    // VNTreadcopyprob takes a path, so the text goes through a file.
    std::string p = write("p.lp", text);
    ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), 0) << errors;
  }
  vntchannel *ch() { return env->resch; }
};

const char *kMip =
    "Minimize\n"
    " obj: x + 2 y + 3 z + b1\n"
    "Subject To\n"
    " c1: x + y >= 1\n"
    " constraint12: x - z <= 4\n"
    " c3: y + z  = 2\n"
    " q1: [ x ^2 + 2 x * y ] <= 9\n"
    " qq: 3 y + [ z ^2 ] >= 1\n"
    " i1: b1 = 1 -> x <= 5\n"
    "User Cuts\n"
    " x + z <= 8\n"
    "Bounds\n"
    " -5 <= x <= 5\n"
    "      z Free\n"
    "Binaries\n"
    " b1\n"
    "Generals\n"
    " y\n"
    "SOS\n"
    " s1: S1 :: x : 1 y : 2\n"
    " t2: S2 :: y : 1 z : 3\n"
    "End\n";

TEST_F(RwListTest, RowsRangesPatternsAndWidth) {
  load(kMip);
  // Ranges are zero-based and include both ends. Only rows that pass the pattern count for the
  // label width: with "c?" over 0..2, constraint12 is left out and c1 and c3 get no padding. A
  // nonzero `comment` puts a backslash before the line, which makes it an LP comment.
  struct Case {
    int64_t first, last;
    const char *pattern;
    int comment;
    const char *text;
  } cases[] = {
      // Width over the listed rows: constraint12 gives 14, so " c1:" gets ten blanks.
      {0, 1, nullptr, 0, " c1:           x + y >= 1\n constraint12: x - z <= 4\n"},
      {0, 0, nullptr, 0, " c1: x + y >= 1\n"},
      {0, 2, "c?", 0, " c1: x + y >= 1\n c3: y + z  = 2\n"},
      {1, 2, "c*", 0, " constraint12: x - z <= 4\n c3:           y + z  = 2\n"},
      {1, 1, "c?", 0, "No constraints match 'c?'.\n"},
      {0, 2, "zz*", 0, "No constraints match 'zz*'.\n"},
      {2, 2, nullptr, 1, "\\ c3: y + z  = 2\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last) + " " + (c.pattern ? c.pattern : "-"));
    out.clear();
    EXPECT_EQ(rw_lp_write_rows(env, lp, ch(), c.first, c.last, c.pattern, c.comment), 0) << errors;
    EXPECT_EQ(out, c.text);
  }
  errors.clear();
  // A negative start, a start after the end, and an end past the last row (2). Each one gives the
  // status and one message.
  for (auto r : {std::pair<int64_t, int64_t>{-1, 0}, {2, 1}, {0, 3}})
    EXPECT_EQ(rw_lp_write_rows(env, lp, ch(), r.first, r.second, nullptr, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(count(errors, "1200"), 3) << errors;
}

TEST_F(RwListTest, RowsOfSpecialProblems) {
  // A ranged row carries its range column; an empty row prints label, sense
  // and right-hand side; no names give c1.. and x1..
  const double rng[] = {3, 0};
  // The R row is listed as an equality with an extra column named "Rg" plus the row name. In the
  // second row, " e:" is one byte shorter than " rr:", so it gets one blank of padding before the
  // usual separator.
  build("r", 1, {1, 1}, {{1, 1}, {0, 0}}, "RG", {2, 4}, {0, 0}, {kInf, kInf}, {"a", "b"}, {"rr", "e"}, rng);
  out.clear();
  ASSERT_EQ(rw_lp_write_rows(env, lp, ch(), 0, 1, nullptr, 0), 0) << errors;
  EXPECT_EQ(out, " rr: a + b - Rgrr  = 2\n e:  >= 4\n");
  VNTfreeprob(env, &lp);
  // Without names the pattern is matched against the generated ones, so "c*" finds c1.
  build("u", 1, {1, 1}, {{1, -1}}, "L", {1}, {0, 0}, {kInf, kInf});
  out.clear();
  ASSERT_EQ(rw_lp_write_rows(env, lp, ch(), 0, 0, "c*", 0), 0) << errors;
  EXPECT_EQ(out, " c1: x1 - x2 <= 1\n");
  VNTfreeprob(env, &lp);
  // No rows: a message, whatever the range.
  build("n", 1, {1}, {}, "", {}, {0}, {kInf}, {"x"});
  out.clear();
  // The range 5..2 would be an error in a problem with rows; the check for no rows comes first.
  EXPECT_EQ(rw_lp_write_rows(env, lp, ch(), 5, 2, nullptr, 0), 0);
  EXPECT_EQ(out, "There are no constraints.\n");
  // An invalid problem.
  errors.clear();
  EXPECT_EQ(rw_lp_write_rows(env, nullptr, ch(), 0, 0, nullptr, 0), VNTERR_NO_PROBLEM);
  EXPECT_EQ(count(errors, "1009"), 1) << errors;
}

TEST_F(RwListTest, RowWithNonFiniteCoefficientStopsAfterItsTerm) {
  const double inf = std::numeric_limits<double>::infinity();
  // The infinite coefficient belongs to column c of r1. Its term is printed with "?" for the
  // number, then the listing stops: neither d, the sense nor r2 appears, and the text already sent
  // stays on the channel.
  build("f", 1, {1, 1, 1, 1}, {{1, 2, inf, 4}, {1, 1, 1, 1}}, "LL", {1, 2}, {0, 0, 0, 0}, {kInf, kInf, kInf, kInf},
        {"a", "b", "c", "d"}, {"r1", "r2"});
  errors.clear();
  EXPECT_EQ(rw_lp_write_rows(env, lp, ch(), 0, 1, nullptr, 0), VNTERR_INVALID_NUMBER);
  EXPECT_EQ(out, " r1: a + 2 b + ? c\n");
  EXPECT_EQ(count(errors, "1650"), 1) << errors;
}

TEST_F(RwListTest, LongLabelsCapTheWidthAt32) {
  std::vector<std::string> names;
  std::vector<const char *> ptrs;
  std::vector<double> obj(30, 1.0), lb(30, 0.0), ub(30, kInf), rhs(30, 1.0);
  std::vector<std::vector<double>> a(30, std::vector<double>(30, 0.0));
  for (int i = 0; i < 30; ++i) {
    // Names are 40 bytes long. Letters repeat after 26 rows, but the last digit keeps the names
    // distinct: rows 0 and 26 both use 'a' and end in 0 and 6.
    names.push_back(std::string(39, char('a' + i % 26)) + char('0' + i % 10));
    for (int j = 0; j < 30; ++j) a[i][j] = 1;
  }
  // Pointers are taken only once `names` is complete, since growing the vector may move its
  // strings.
  for (auto &s : names) ptrs.push_back(s.c_str());
  build("w", 1, obj, a, std::string(30, 'L'), rhs, lb, ub, {}, ptrs);
  ASSERT_EQ(rw_lp_write_rows(env, lp, ch(), 0, 0, nullptr, 0), 0) << errors;
  std::string first = out.substr(0, out.find('\n'));
  // The label (" " + 40 bytes + ":") is not cut; continuation lines start
  // after 32 blanks.
  EXPECT_EQ(first.substr(0, 43), " " + names[0] + ": ");
  size_t nl = out.find('\n');
  ASSERT_NE(nl, std::string::npos);
  std::string second = out.substr(nl + 1, out.find('\n', nl + 1) - nl - 1);
  EXPECT_EQ(second.substr(0, 32), std::string(32, ' '));
  EXPECT_EQ(second.substr(32, 2), " +");
  // Every line, without its newline, stays below 80 characters.
  for (size_t p = 0, q; (q = out.find('\n', p)) != std::string::npos; p = q + 1) EXPECT_LT(q - p, 80u);
}

TEST_F(RwListTest, QuadraticConstraintsIndicatorsAndCuts) {
  load(kMip);
  out.clear();
  ASSERT_EQ(rw_lp_write_qconstrs(env, lp, ch(), 0, 1, nullptr), 0) << errors;
  EXPECT_EQ(out, " q1: [ x ^2 + 2 x * y ] <= 9\n qq: 3 y + [ z ^2 ] >= 1\n");
  out.clear();
  // A pattern without wildcards selects the row of exactly that name.
  ASSERT_EQ(rw_lp_write_qconstrs(env, lp, ch(), 0, 1, "qq"), 0);
  EXPECT_EQ(out, " qq: 3 y + [ z ^2 ] >= 1\n");
  out.clear();
  ASSERT_EQ(rw_lp_write_qconstrs(env, lp, ch(), 0, 1, "r*"), 0);
  EXPECT_EQ(out, "No quadratic constraints match 'r*'.\n");
  EXPECT_EQ(rw_lp_write_qconstrs(env, lp, ch(), 1, 2, nullptr), VNTERR_INDEX_RANGE);

  out.clear();
  ASSERT_EQ(rw_lp_write_indicators(env, lp, ch(), 0), 0);
  EXPECT_EQ(out, " i1: b1 = 1 -> x <= 5\n");
  errors.clear();
  EXPECT_EQ(rw_lp_write_indicators(env, lp, ch(), 1), VNTERR_INDEX_RANGE);
  EXPECT_EQ(errors, "");  // the caller reports

  out.clear();
  // Cuts are passed as a store with a letter, not as a range; the letter begins the generated
  // name, here u1. A null store prints nothing, not even a message, and still returns 0.
  ASSERT_EQ(rw_lp_write_cuts(env, lp, ch(), lp->lpdata->usercuts, 'u'), 0);
  EXPECT_EQ(out, " u1: x + z <= 8\n");
  out.clear();
  ASSERT_EQ(rw_lp_write_cuts(env, lp, ch(), nullptr, 'l'), 0);
  EXPECT_EQ(out, "");

  out.clear();
  ASSERT_EQ(rw_lp_write_objective(env, lp, ch()), 0);
  EXPECT_EQ(out, "Minimize\n obj: x + 2 y + 3 z + b1\n");
}

TEST_F(RwListTest, EmptyKindsPrintTheirMessages) {
  build("e", -1, {1, 2}, {{1, 1}}, "L", {4}, {0, 0}, {kInf, kInf}, {"x", "y"}, {"r"});
  out.clear();
  // Index 0 is not valid in an empty kind, yet the result is a message and status 0. `out` is not
  // cleared between the two calls, so it holds both messages.
  EXPECT_EQ(rw_lp_write_qconstrs(env, lp, ch(), 0, 0, nullptr), 0);
  EXPECT_EQ(rw_lp_write_indicators(env, lp, ch(), 0), 0);
  EXPECT_EQ(out, "There are no quadratic constraints.\nThere are no indicator constraints.\n");
  out.clear();
  ASSERT_EQ(rw_lp_write_objective(env, lp, ch()), 0);
  EXPECT_EQ(out, "Maximize\n obj: x + 2 y\n");
  // Types and SOS need a MIP.
  errors.clear();
  // The range 0..1 fits the two columns, so the error comes from the problem type alone.
  EXPECT_EQ(rw_lp_write_types(env, lp, ch(), 0, 1, nullptr, "B", nullptr, "binary"), VNTERR_NOT_MIP);
  EXPECT_EQ(rw_lp_write_sos(env, lp, ch(), 0, 0, nullptr, nullptr, nullptr), VNTERR_NOT_MIP);
  EXPECT_EQ(count(errors, "3003"), 2) << errors;
}

TEST_F(RwListTest, TypesListingsAndMessages) {
  load(kMip);
  // Columns in the order read: x y z b1.
  struct Case {
    // `letters` is the set of column types to list. A null `heading` leaves the heading line out,
    // and a null `kind` leaves out the message for an empty result. That message depends on
    // whether a pattern was given. In the third case b1 is column 3, just outside 0..2; "?"
    // matches y but not the two-character b1.
    int64_t first, last;
    const char *pattern, *letters, *heading, *kind, *text;
  } cases[] = {
      {0, 3, nullptr, "B", "Binaries", "binary", "Binaries\n b1 \n"},
      {0, 3, nullptr, "IB", nullptr, nullptr, " y  b1 \n"},
      {0, 2, nullptr, "B", "Binaries", "binary", "There are no binary variables in the specified range.\n"},
      {0, 3, "q*", "IB", "Generals", "integer", "There are no matching integer variables.\n"},
      {0, 3, "?", "IB", nullptr, "integer", " y \n"},
      {0, 3, nullptr, "S", nullptr, nullptr, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.letters) + " " + (c.pattern ? c.pattern : "-"));
    out.clear();
    EXPECT_EQ(rw_lp_write_types(env, lp, ch(), c.first, c.last, c.pattern, c.letters, c.heading, c.kind), 0);
    EXPECT_EQ(out, c.text);
  }
  EXPECT_EQ(rw_lp_write_types(env, lp, ch(), 0, 4, nullptr, "B", nullptr, nullptr), VNTERR_INDEX_RANGE);
}

TEST_F(RwListTest, SosListings) {
  load(kMip);
  // With "t*", the range 0..1 yields only t2, while 0..0 covers just s1 and gives the no-match
  // message.
  struct Case {
    int64_t first, last;
    const char *pattern, *heading, *trailer, *text;
  } cases[] = {
      {0, 0, nullptr, "SOS", nullptr, "SOS\n s1: S1 ::  x : 1  y : 2\n"},
      {0, 1, "t*", nullptr, nullptr, " t2: S2 ::  y : 1  z : 3\n"},
      {0, 0, "t*", nullptr, "none", "No SOSs match 't*'.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern ? c.pattern : "-");
    out.clear();
    EXPECT_EQ(rw_lp_write_sos(env, lp, ch(), c.first, c.last, c.pattern, c.heading, c.trailer), 0);
    EXPECT_EQ(out, c.text);
  }
  EXPECT_EQ(rw_lp_write_sos(env, lp, ch(), 1, 2, nullptr, nullptr, nullptr), VNTERR_INDEX_RANGE);
}

TEST_F(RwListTest, OutOfMemoryIsReported) {
  load(kMip);
  // The failure point moves one step further each round, until the call succeeds and the loop
  // ends. Every earlier round must return the memory status with exactly one message.
  for (int k = 1; k < 40; ++k) {
    out.clear();
    errors.clear();
    mem_test_fail_at(k);
    int st = rw_lp_write_rows(env, lp, ch(), 0, 2, "c*", 0);
    // Switched off before the checks, so that the failure is confined to the call under test.
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(count(errors, "1001"), 1) << errors;
  }
}

}  // namespace

namespace {

TEST_F(RwListTest, ObjectiveContinuationLinesAlignAfterTheLabel) {
  // Forty terms such as " + 3.5 x10" cannot fit on one line, which forces a continuation.
  std::vector<double> obj(40, 3.5), lb(40, 0.0), ub(40, kInf);
  build("o", 1, obj, {}, "", {}, lb, ub);
  set_objname("profit");
  ASSERT_EQ(rw_lp_write_objective(env, lp, ch()), 0) << errors;
  // Skips the "Minimize" line and the first objective line. If the objective had fitted on one
  // line, this would equal out.size() and the next check would stop the test.
  size_t second = out.find('\n', out.find('\n') + 1) + 1;
  ASSERT_LT(second, out.size());
  // " profit:" is 8 characters; the next token starts with its blank.
  EXPECT_EQ(out.substr(second, 10), "         +") << out;
}

}  // namespace
