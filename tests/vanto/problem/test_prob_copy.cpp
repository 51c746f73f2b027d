// Copying a whole problem, and the growth of the problem's storage.
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/err.h"
#include "base/mem.h"
#include "problem/prob_predicates.h"
#include "problem/prob.h"
#include "prob_test_env.h"
#include "problem/prob_copy.h"
#include "problem/prob_inval.h"
#include "problem/prob_records.h"

namespace {

// Loads small problems through the copy calls and then reads the stored arrays directly to see
// what was kept, dropped or resized. Refused copies are tested by taking a text snapshot of the
// problem before the call and comparing it afterwards, with faults that range from bad shapes to a
// failing allocation. The later tests cover the capacity rules, first as plain functions and then
// through grown storage and added columns, and end with compaction and lookup in a column. The
// fixture supplies one problem per test, and load puts a known named model in it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Everything a copy may change, as text.
std::string snapshot(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  std::ostringstream o;
  o << lp->probtype << ' ' << lp->status << ' ' << d->nrows << ' ' << d->ncols << ' ' << d->ncolsext << ' '
    << d->ncolsslack << ' ' << d->rowspace << ' ' << d->colspace << ' ' << d->nzspace << ' '
    << d->colnamestoresize << ' ' << d->rownamestoresize << ' ' << d->objsen << ' ' << (d->rngval != nullptr)
    << (d->colname != nullptr) << (d->rowname != nullptr) << (lp->basis != nullptr) << '|';
  // The loop runs over ncolsext, so the range columns behind the ordinary ones are included.
  // Entries are read by begin and count, which leaves stale values in gaps out of the text.
  for (int j = 0; j < d->ncolsext; ++j) {
    o << d->obj[j] << ',' << d->lb[j] << ',' << d->ub[j] << ',' << d->matbeg[j] << ',' << d->matcnt[j] << ':';
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) o << d->matind[k] << '=' << d->matval[k] << ' ';
    // Names exist for the first ncols columns; the range columns have none to read.
    if (d->colname && j < d->ncols) o << d->colname[j];
    o << ';';
  }
  for (int i = 0; i < d->nrows; ++i) {
    // A missing range array prints as 0 here; the flag written above tells it apart from a range
    // value of zero.
    o << d->rhs[i] << d->sense[i] << (d->rngval ? d->rngval[i] : 0.0);
    if (d->rowname) o << d->rowname[i];
    o << ';';
  }
  return o.str();
}

// Gives each test a fresh problem named "copy" in its own environment.
class Copy : public ProbEnv {
 protected:
  // The base set-up comes first because creating the problem needs env.
  void SetUp() override {
    ProbEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "copy");
    ASSERT_EQ(st, 0);
  }
  // The problem is freed while its environment still exists; the base class is torn down last.
  void TearDown() override {
    VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  // Two named columns, three named rows 'L', 'R', 'G'.
  int load(const double *val = nullptr) {
    // A caller's val must hold four values, two for each column, to match the counts below.
    static const double dval[] = {1, 2, 3, 4};
    char *cn[] = {const_cast<char *>("x"), const_cast<char *>("y")};
    char *rn[] = {const_cast<char *>("r1"), const_cast<char *>("r2"), const_cast<char *>("r3")};
    // The second row is the 'R' row, so 6 is the range value that counts; it gives one range
    // column with bounds 0 and 6.
    const double obj[] = {1, -1}, rhs[] = {1, 2, 3}, lb[] = {0, -2}, ub[] = {4, 5}, rng[] = {0, 6, 0};
    const int beg[] = {0, 2}, cnt[] = {2, 2}, ind[] = {0, 1, 1, 2};
    return VNTcopylpwnames(env, lp, 2, 3, -1, obj, rhs, "LRG", beg, cnt, ind, val ? val : dval, lb, ub, rng, cn, rn);
  }
  VNTLPptr lp = nullptr;
};

TEST_F(Copy, ZerosAreDroppedAndColumnsKeepTheirBegins) {
  const double obj[] = {0, 0, 0}, rhs[] = {0, 0, 0}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1};
  const int beg[] = {0, 3, 5}, cnt[] = {3, 2, 1}, ind[] = {0, 1, 2, 0, 2, 1};
  // Column 0 keeps one of its three entries, as both 0.0 and -0.0 are dropped. Its end moves to 0
  // + 1 = 1, while column 1 still begins at slot 3 and column 2 ends at 5 + 1 = 6.
  const double val[] = {1, 0.0, -0.0, 4, 2, 3};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 3, 1, obj, rhs, "EEE", beg, cnt, ind, val, lb, ub, nullptr), 0);
  const lpdata *d = lp->lpdata;
  EXPECT_EQ(d->matcnt[0], 1);
  EXPECT_EQ(d->matbeg[1], 3);  // a gap of two slots stays behind column 0
  EXPECT_EQ(d->matcnt[1], 2);
  EXPECT_EQ(d->matval[3], 4.0);
  EXPECT_EQ(d->matend[0], 1);
  EXPECT_EQ(d->matend[2], 6);
}

// A row given twice in one column would lose one of its values: the copy is
// refused with 1222 whatever the data check says, and the problem stays as
// it was.
TEST_F(Copy, RepeatedRowsInAColumnAreRefused) {
  // No list is longer than the three rows, so the counts are valid and the repeat is the only
  // fault. The repeats cover one that is not adjacent, a triple and a plain pair.
  const std::vector<std::vector<int>> repeats = {{0, 1, 0}, {2, 2, 2}, {1, 1}};
  const double obj[] = {0, 0}, rhs[] = {0, 0, 0}, lb[] = {0, 0}, ub[] = {1, 1};
  ASSERT_EQ(load(), 0);
  const std::string before = snapshot(lp);
  for (int check : {0, 1}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, check), 0);
    for (const std::vector<int> &r : repeats) {
      SCOPED_TRACE(std::to_string(check) + " " + ::testing::PrintToString(r));
      // The repeated column is followed by a plain one.
      std::vector<int> ind = r;
      // The second column uses rows 0 and 1 again, which is allowed; its begin is the length of
      // the first column.
      ind.insert(ind.end(), {0, 1});
      const std::vector<double> val(ind.size(), 1.0);
      const int beg[] = {0, int(r.size())}, cnt[] = {int(r.size()), 2};
      EXPECT_EQ(VNTcopylp(env, lp, 2, 3, 1, obj, rhs, "LGE", beg, cnt, ind.data(), val.data(), lb, ub, nullptr),
                VNTERR_DUP_ENTRY);
      EXPECT_EQ(snapshot(lp), before);
    }
  }
}

TEST_F(Copy, BoundsRangesSlacksAndNames) {
  ASSERT_EQ(load(), 0);
  // d is read again after further copies, so a copy has to refill this lpdata and not put another
  // in its place.
  const lpdata *d = lp->lpdata;
  EXPECT_EQ(d->objsen, -1);
  // Two columns and one range column make 3; ncolsslack counts two columns and three rows, 5.
  EXPECT_EQ(d->ncolsext, 3);
  EXPECT_EQ(d->lb[2], 0.0);
  EXPECT_EQ(d->ub[2], 6.0);
  EXPECT_EQ(d->ncolsslack, 5);
  EXPECT_STREQ(d->colname[1], "y");
  EXPECT_STREQ(d->rowname[2], "r3");
  EXPECT_EQ(lp->status, 0);
  // Infinite bounds are capped; a zero range value gives [0, 0].
  const double obj[] = {0}, rhs[] = {0}, lb[] = {-1e30}, ub[] = {1e25}, rng[] = {0}, val[] = {1};
  const int beg[] = {0}, cnt[] = {1}, ind[] = {0};
  ASSERT_EQ(VNTcopylp(env, lp, 1, 1, 1, obj, rhs, "R", beg, cnt, ind, val, lb, ub, rng), 0);
  EXPECT_EQ(d->lb[0], -1e20);
  EXPECT_EQ(d->ub[0], 1e20);
  // One column plus one range column, although the range value is zero: the 'R' row with a range
  // array is what creates it.
  EXPECT_EQ(d->ncolsext, 2);
  EXPECT_EQ(d->lb[1], 0.0);
  EXPECT_EQ(d->ub[1], 0.0);
  // The copy without names dropped them; problem name stays.
  EXPECT_EQ(d->colname, nullptr);
  EXPECT_EQ(d->rowname, nullptr);
  // The size must go to zero along with the names, or later growth would count bytes that are no
  // longer held.
  EXPECT_EQ(d->colnamestoresize, 0);
  EXPECT_STREQ(d->name, "copy");
  // Without data checks an 'R' row without range values gets no range column.
  ASSERT_EQ(VNTcopylp(env, lp, 1, 1, 1, obj, rhs, "R", beg, cnt, ind, val, lb, ub, nullptr), 0);
  EXPECT_EQ(d->ncolsext, 1);
  EXPECT_EQ(d->rngval, nullptr);
}

TEST_F(Copy, NamesAreReplacedAndConvertedFromTheApiEncoding) {
  ASSERT_EQ(load(), 0);
  // The byte E9 becomes the two bytes C3 A9, so a name of 3 bytes grows to 5. Name storage has to
  // be measured after the conversion, not from the caller's strings.
  char *cn[] = {const_cast<char *>("\xe9t\xe9")};  // latin-1 "été"
  const double obj[] = {0}, rhs[] = {0}, lb[] = {0}, ub[] = {1}, val[] = {1};
  const int beg[] = {0}, cnt[] = {1}, ind[] = {0};
  ASSERT_EQ(VNTcopylpwnames(env, lp, 1, 1, 1, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr, cn, nullptr), 0);
  EXPECT_STREQ(lp->lpdata->colname[0], "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(lp->lpdata->rowname, nullptr);
}

TEST_F(Copy, EmptyProblemAndArgumentErrors) {
  const double d0[1] = {0};
  const int i0[1] = {0};
  ASSERT_EQ(load(), 0);
  // Zero columns and rows are a valid problem and replace the loaded one.
  EXPECT_EQ(VNTcopylp(env, lp, 0, 0, 1, d0, d0, "", i0, i0, i0, d0, d0, d0, nullptr), 0);
  EXPECT_EQ(lp->lpdata->nrows, 0);
  EXPECT_EQ(lp->lpdata->ncolsext, 0);
  // A negative count is a bad argument, whether or not there are begins to widen.
  EXPECT_EQ(VNTcopylp(env, lp, -1, 0, 1, d0, d0, "", i0, i0, i0, d0, d0, d0, nullptr), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTcopylp(env, lp, -1, 0, 1, d0, d0, "", nullptr, i0, i0, d0, d0, d0, nullptr), VNTERR_BAD_ARGUMENT);
  // With one column the objective is needed, so a null pointer is refused.
  EXPECT_EQ(VNTcopylp(env, lp, 1, 0, 1, nullptr, d0, "", i0, i0, i0, d0, d0, d0, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTcopylp(env, nullptr, 0, 0, 1, d0, d0, "", i0, i0, i0, d0, d0, d0, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTcopylp(nullptr, lp, 0, 0, 1, d0, d0, "", i0, i0, i0, d0, d0, d0, nullptr), VNTERR_NO_ENVIRONMENT);
  // Five calls fail, but the one without an environment has nowhere to report, which leaves four.
  EXPECT_EQ(errors.size(), 4u);  // each reported once (not without an environment)
}

TEST_F(Copy, FixedTypesAreRefusedAndNodeTypesKeepColumnTypes) {
  ASSERT_EQ(load(), 0);
  std::string before = snapshot(lp);
  // The type is set by hand to reach the refusal. It is put back before the comparison, because
  // the snapshot includes the type.
  lp->probtype = PROBTYPE_FIXEDMILP;
  const double d0[1] = {0};
  const int i0[1] = {0};
  EXPECT_EQ(VNTcopylp(env, lp, 0, 0, 1, d0, d0, "", i0, i0, i0, d0, d0, d0, nullptr), VNTERR_NOT_ONE_PROBLEM);
  lp->probtype = PROBTYPE_LP;
  EXPECT_EQ(snapshot(lp), before);
  // A node LP with column types becomes a MILP; any other problem an LP.
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  // Writing the type directly leaves nintcols as it was, so the 1 expected below shows that the
  // copy counts the integer columns anew.
  lp->lpdata->ctype[0] = 'I';
  lp->probtype = PROBTYPE_NODELP;
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  EXPECT_EQ(lp->lpdata->ctype[0], 'I');
  EXPECT_EQ(lp->lpdata->nintcols, 1);
  // The problem is now a MILP and no longer a node LP, so the same load drops the column types.
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
  EXPECT_EQ(lp->lpdata->ctype, nullptr);
}

TEST_F(Copy, DerivedRecordsGo) {
  ASSERT_EQ(load(), 0);
  ASSERT_EQ(prob_basis_create(lp), 0);
  ASSERT_EQ(prob_soln_create(lp, 2, nullptr), 0);
  // Set by hand, without a solve, so that the copy has a basis, a solution and a status to
  // discard.
  lp->status = VNT_STAT_OPTIMAL;
  ASSERT_EQ(load(), 0);
  EXPECT_EQ(lp->basis, nullptr);
  EXPECT_EQ(lp->soln, nullptr);
  EXPECT_EQ(lp->status, 0);
}

// Out of memory at any allocation of a copy changes nothing.
TEST_F(Copy, OutOfMemoryLeavesTheProblemAsItWas) {
  ASSERT_EQ(load(), 0);
  // A successful copy drops the basis. A failed one must still have it, so it may go only after
  // the last allocation has succeeded; the snapshot records whether it is there.
  ASSERT_EQ(prob_basis_create(lp), 0);
  std::string before = snapshot(lp);
  // Ranges and both sets of names are given so that their allocations are among those made to
  // fail.
  const double obj[] = {1, 2, 3}, rhs[] = {1, 2}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1}, rng[] = {1, 1};
  const int beg[] = {0, 1, 2}, cnt[] = {1, 1, 1}, ind[] = {0, 1, 0};
  const double val[] = {1, 1, 1};
  char *cn[] = {const_cast<char *>("a"), const_cast<char *>("b"), const_cast<char *>("c")};
  char *rn[] = {const_cast<char *>("p"), const_cast<char *>("q")};
  bool done = false;
  // Fails the first allocation, then the second, and so on, until k lies beyond the number the
  // copy makes and the call succeeds. The bound of 60 stops an endless run; if a copy ever needs
  // more, done stays false and the test fails.
  for (int k = 1; k < 60 && !done; ++k) {
    mem_test_fail_at(k);
    int st = VNTcopylpwnames(env, lp, 3, 2, 1, obj, rhs, "RE", beg, cnt, ind, val, lb, ub, rng, cn, rn);
    // Failing is switched off again before the result is examined.
    mem_test_fail_at(0);
    if (st == 0) {
      done = true;
    } else {
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
      EXPECT_EQ(snapshot(lp), before) << k;
    }
  }
  EXPECT_TRUE(done);
  // Three columns and one range column for the single 'R' row.
  EXPECT_EQ(lp->lpdata->ncolsext, 4);
}

// Whatever the data-check parameter says, the matrix shape is checked: the
// copy never reads or writes out of range.
TEST_F(Copy, BadMatricesAreRefusedWithoutDataChecks) {
  ASSERT_EQ(load(), 0);
  std::string before = snapshot(lp);
  const double obj[] = {0, 0}, rhs[] = {0, 0}, lb[] = {0, 0}, ub[] = {1, 1}, val[] = {1, 1, 1, 1};
  const int ind[] = {0, 1, 0, 1}, badind[] = {0, 2, 0, 1};
  // Some cases break two rules, and the expected code fixes which is reported: the unsorted begins
  // also overlap (2 + 2 is past 0), and the count of 3 also runs past begin 2.
  struct {
    const char *what;
    int beg[2];
    int cnt[2];
    const int *ind;
    int want;
  } cases[] = {
      {"unsorted begins", {2, 0}, {2, 2}, ind, 1226},
      {"overlap", {0, 1}, {2, 2}, ind, 1228},
      {"negative count", {0, 2}, {-1, 2}, ind, 1227},
      {"count above the rows", {0, 2}, {3, 1}, ind, 1227},
      {"huge count", {0, 2}, {2, 2000000000}, ind, 1227},
      {"negative begin", {-1, 2}, {1, 1}, ind, 1200},
      {"row index", {0, 2}, {2, 2}, badind, 1203},
  };
  for (auto &c : cases) {
    errors.clear();
    EXPECT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhs, "LL", c.beg, c.cnt, c.ind, val, lb, ub, nullptr), c.want)
        << c.what;
    // At most one message, even where a row of the table has two faults.
    EXPECT_LE(errors.size(), 1u) << c.what;
    EXPECT_EQ(snapshot(lp), before) << c.what;
  }
}

// A matrix whose shape is valid but whose size cannot be had.
TEST_F(Copy, HugeSizesFailCleanly) {
  ASSERT_EQ(load(), 0);
  std::string before = snapshot(lp);
  // The begins are in order and the counts are zero, so the shape passes. Slots up to 4e18 with
  // 8-byte values would take 3.2e19 bytes, more than 64 bits can express, so the size must end as
  // out of memory and not wrap round to a small allocation. The wide entry is used because int
  // begins cannot hold the number.
  int64_t beg[] = {0, 4000000000000000000LL};
  const int cnt[] = {0, 0};
  const double obj[] = {0, 0}, rhs[] = {0}, lb[] = {0, 0}, ub[] = {1, 1}, val[] = {0};
  const int ind[] = {0};
  EXPECT_EQ(prob_copylp_wide(env, lp, 2, 1, 1, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr), VNTERR_NO_MEMORY);
  EXPECT_EQ(snapshot(lp), before);
}

TEST_F(Copy, DataChecksWhenTheParameterIsOn) {
  ASSERT_EQ(load(), 0);
  if (!datacheck_on()) GTEST_SKIP() << "data-check parameter not available";
  std::string before = snapshot(lp);
  const double nan_obj[] = {kNaN}, inf_ub[] = {kInf}, one[] = {1}, zero[] = {0}, two[] = {1, 1};
  const int beg[] = {0}, cnt[] = {1}, ind[] = {0};
  const int dupbeg[] = {0}, dupcnt[] = {2}, dupind[] = {0, 0};
  const double dupval[] = {1, 1};
  // The calls run in the order written, as a braced list guarantees. The codes in want follow the
  // same order, so a new case needs an entry at the same place in both.
  struct {
    const char *what;
    int status;
  } got[] = {
      {"objsense", VNTcopylp(env, lp, 1, 1, 0, one, one, "L", beg, cnt, ind, one, zero, one, nullptr)},
      {"NaN", VNTcopylp(env, lp, 1, 1, 1, nan_obj, one, "L", beg, cnt, ind, one, zero, one, nullptr)},
      {"sense", VNTcopylp(env, lp, 1, 1, 1, one, one, "X", beg, cnt, ind, one, zero, one, nullptr)},
      {"range", VNTcopylp(env, lp, 1, 1, 1, one, one, "R", beg, cnt, ind, one, zero, one, nullptr)},
      {"duplicate", VNTcopylp(env, lp, 1, 2, 1, one, two, "LL", dupbeg, dupcnt, dupind, dupval, zero, one, nullptr)},
      {"infinity", VNTcopylp(env, lp, 1, 1, 1, one, one, "L", beg, cnt, ind, one, zero, inf_ub, nullptr)},
  };
  const int want[] = {1003, 1225, 1215, 1003, 1222, 1233};
  for (size_t i = 0; i < sizeof want / sizeof want[0]; ++i) EXPECT_EQ(got[i].status, want[i]) << got[i].what;
  // The repeat is found without printing and the other faults are not all alike in this, yet each
  // call must end with one message.
  EXPECT_EQ(errors.size(), 6u);  // once each
  EXPECT_EQ(snapshot(lp), before);
}

TEST_F(Copy, CapacitiesGrowByTheRules) {
  // Automatic: n + 100 (copies), max(1.2 n, n + 100) (geometric).
  EXPECT_EQ(rw_grow_count(3, 0, -1), 103);  // not a status: a capacity
  // 1.2 * 1001 gives 1201, more than 1001 + 100. For 11 the fixed step wins: 111 against 13.
  EXPECT_EQ(rw_grow_count(1001, 1, -1), 1201);  // not a status: a capacity
  EXPECT_EQ(rw_grow_count(11, 1, -1), 111);  // not a status: a capacity
  // A growth of 0 asks for exactly the needed count.
  EXPECT_EQ(rw_grow_count(11, 1, 0), 11);
  // Adding to this count would pass the largest 32-bit integer, so the result stops there.
  EXPECT_EQ(rw_grow_count(2147483600, 1, -1), 2147483647);
  EXPECT_EQ(rw_grow_nonzeros(10, 0, -1), 510);
  EXPECT_EQ(rw_grow_nonzeros(10000, 1, -1), 12000);
  EXPECT_EQ(rw_grow_namebytes(5, 0, -1), VNTERR_IIS_SUB_TIME_LIM);
  EXPECT_EQ(rw_grow_namebytes(5, 0, 2), 40);
  ASSERT_EQ(load(), 0);
  const lpdata *d = lp->lpdata;
  EXPECT_EQ(d->colspace, 3 + 100);  // two columns and one range column
  EXPECT_EQ(d->rowspace, 103);
  // Four matrix entries and one for the range column make 5.
  EXPECT_EQ(d->nzspace, 5 + 500);
  // "x" and "y" take 4 bytes with their terminators; 101 is the column capacity of 103 less the
  // two named columns.
  EXPECT_EQ(d->colnamestoresize, 4 + 17 * 101);
}

TEST_F(Copy, GrowingCapacityRebasesNamesAndFailsAtomically) {
  ASSERT_EQ(load(), 0);
  lpdata *d = lp->lpdata;
  std::string before = snapshot(lp);
  // Each failed round must leave sizes, arrays and names untouched. The sizes checked after the
  // loop show that a round did succeed.
  for (int k = 1; k < 40; ++k) {
    mem_test_fail_at(k);
    int st = prob_grow_capacity(env, lp, 200, 300, 1000, 5000, 6000);
    mem_test_fail_at(0);
    if (st == 0) break;
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(snapshot(lp), before) << k;
  }
  EXPECT_EQ(d->colspace, 300);
  EXPECT_EQ(d->rowspace, 200);
  EXPECT_EQ(d->nzspace, 1000);
  EXPECT_EQ(d->colnamestoresize, 5000);
  // The names live in a block that has just grown, so the pointers to them must follow it if it
  // moved.
  EXPECT_STREQ(d->colname[1], "y");
  EXPECT_STREQ(d->rowname[0], "r1");
  // A row capacity of 0 is refused, although the problem already has more.
  EXPECT_EQ(prob_grow_capacity(env, lp, 0, 1, 1, 0, 0), ERR_CAPACITY_BELOW_ONE);
}

// n columns with capacity exactly n.
void load_exact(VNTENVptr env, vntlp *lp, int n) {
  // The zeros serve as objective, matrix values and lower bounds. All columns are empty and share
  // begin 0, which is no overlap. A failed ASSERT in here leaves this helper but not the test, so
  // callers check the capacity themselves.
  std::vector<double> z(size_t(n), 0.0), one(size_t(n), 1.0);
  std::vector<int64_t> beg(size_t(n), 0);
  std::vector<int32_t> cnt(size_t(n), 0);
  const double rhs[1] = {0};
  const int32_t ind[1] = {0};
  ASSERT_EQ(prob_copy_core(env, lp, n, 1, 1, z.data(), rhs, "L", beg.data(), cnt.data(), ind, z.data(), z.data(),
                           one.data(), nullptr, nullptr, nullptr, PROB_COPY_EXACT),
            0);
}

// Added columns reach the storage when the problem is completed.
int add_cols(VNTENVptr env, vntlp *lp, int n, char **names = nullptr, const char *ctype = nullptr) {
  std::vector<double> z(size_t(n), 0.0), one(size_t(n), 1.0);
  if (int st = VNTnewcols(env, lp, n, z.data(), z.data(), one.data(), ctype, names)) return st;
  return VNTcompletelp(env, lp);
}

TEST_F(Copy, AddingColumnsGrowsGeometrically) {
  load_exact(env, lp, 1000);
  ASSERT_EQ(lp->lpdata->colspace, 1000);
  // 1001 columns are needed and 1000 fit, so the geometric rule applies and gives 1201.
  ASSERT_EQ(add_cols(env, lp, 1), 0);
  EXPECT_EQ(lp->lpdata->colspace, 1201);
  load_exact(env, lp, 10);
  ASSERT_EQ(lp->lpdata->colspace, 1201);  // capacities never shrink
  int st = 0;
  // The fixture's problem keeps its large capacity, so the small case needs a new one. This test
  // owns it and frees it at the end.
  vntlp *small = prob_create_named(env, &st, "s");
  load_exact(env, small, 10);
  ASSERT_EQ(small->lpdata->colspace, 10);
  ASSERT_EQ(add_cols(env, small, 1), 0);
  EXPECT_EQ(small->lpdata->colspace, 111);
  // Fits: nothing changes.
  ASSERT_EQ(add_cols(env, small, 100), 0);
  EXPECT_EQ(small->lpdata->colspace, 111);
  prob_free(env, &small);
}

TEST_F(Copy, NamedAdditionsNameTheExistingColumnsFirst) {
  load_exact(env, lp, 3);
  ASSERT_EQ(lp->lpdata->colspace, 3);
  // Arrays and not literals, since the names are passed as plain char pointers.
  char n1[] = "new1", n2[] = "new2";
  char *names[] = {n1, n2};
  ASSERT_EQ(add_cols(env, lp, 2, names, "IC"), 0);
  const lpdata *d = lp->lpdata;
  // The three columns loaded without names get x1 to x3, numbered from 1, so that the name array
  // has no holes. Likewise they get type 'C' once the new columns bring types.
  ASSERT_NE(d->colname, nullptr);
  EXPECT_STREQ(d->colname[0], "x1");
  EXPECT_STREQ(d->colname[2], "x3");
  EXPECT_STREQ(d->colname[3], "new1");
  EXPECT_STREQ(d->colname[4], "new2");
  ASSERT_NE(d->ctype, nullptr);
  EXPECT_EQ(d->ctype[2], 'C');
  EXPECT_EQ(d->ctype[3], 'I');
  EXPECT_GE(d->colspace, 5);
}

TEST_F(Copy, CompactAndFind) {
  const double obj[] = {0, 0}, rhs[] = {0, 0}, lb[] = {0, 0}, ub[] = {1, 1}, val[] = {1, 2, 0, 0, 3};
  // Column 0 uses slots 0 and 1, slots 2 and 3 are a gap, and column 1 has its one entry, row 1,
  // in slot 4.
  const int beg[] = {0, 4}, cnt[] = {2, 1}, ind[] = {0, 1, 0, 0, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhs, "LL", beg, cnt, ind, val, lb, ub, nullptr), 0);
  lpdata *d = lp->lpdata;
  int found = 0;
  int64_t pos = 0;
  rw_find_row_in_column(d, 1, 1, &found, &pos, nullptr);
  EXPECT_TRUE(found);
  EXPECT_EQ(pos, 4);
  // Closing the gap moves that entry from slot 4 to slot 2, so the position found before is stale.
  rw_compact_columns(d, nullptr);
  EXPECT_EQ(d->matbeg[1], 2);
  EXPECT_EQ(d->matend[1], 3);
  EXPECT_EQ(d->matval[2], 3.0);
  // Column 1 has no entry in row 0. The position returned is then the column's end, slot 3.
  rw_find_row_in_column(d, 0, 1, &found, &pos, nullptr);
  EXPECT_FALSE(found);
  EXPECT_EQ(pos, 3);
}

}  // namespace
