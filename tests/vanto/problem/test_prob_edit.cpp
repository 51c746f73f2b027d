// Changing problems: the pending cache and its failures, start-value
// conventions, bad input, names, deletion alignment, basis-head lists, and
// the random permutation and perturbation.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/param.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "prob_test_env.h"
#include "problem/prob_records.h"
#include "base/util.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Flattens the stored problem into one string so tests can compare whole states with a single ==.
// It walks ncolsext columns, so range columns are included, but the basis record is not: start
// values need their own checks. Numbers are streamed at the default six significant digits, so a
// smaller difference does not show.
std::string snap(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  std::ostringstream o;
  o << d->nrows << ' ' << d->ncols << ' ' << d->ncolsext << '|';
  for (int j = 0; j < d->ncolsext; ++j) {
    o << d->obj[j] << ',' << d->lb[j] << ',' << d->ub[j] << ':';
    // Reads matcnt entries from matbeg, so unused room between columns has no effect on the
    // string. The order of the entries within a column does.
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) o << d->matind[k] << '=' << d->matval[k] << ' ';
    // Names and types are read for structural columns only; the columns from ncols up to ncolsext
    // are the range columns.
    if (d->colname && j < d->ncols) o << d->colname[j];
    if (d->ctype && j < d->ncols) o << d->ctype[j];
    o << ';';
  }
  for (int i = 0; i < d->nrows; ++i)
    o << d->rhs[i] << d->sense[i] << (d->rngval ? d->rngval[i] : 0.0) << (d->rowname ? d->rowname[i] : "") << ';';
  const addcache *c = d->cache;
  // Only the counts of pending items are printed, not their values. A test that cares about a
  // pending value has to look at it after the merge.
  if (c && !c->clean) o << "|pending " << c->ncols << ' ' << c->nrows << ' ' << c->nnz;
  return o.str();
}

// Gives each test a fresh empty problem in lp. Tests call small() for a merged 4 by 2 problem and
// then, where start values matter, starts(), which sizes and fills its arrays from what is stored
// at that moment.
class Edit : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "edit");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    // Switches off any armed allocation failure before the cleanup calls run. The problem goes
    // next, because freeing it still needs the environment that the base class takes down last.
    mem_test_fail_at(0);
    VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  // Three rows L, G, R (range 4) and two columns: x0 in rows 0 and 1, x1 in rows 1 and 2.
  void small() {
    double obj[2] = {1, 2}, lb[2] = {0, 0}, ub[2] = {10, 10};
    char *cn[2] = {const_cast<char *>("a"), const_cast<char *>("b")};
    ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, nullptr, cn), 0);
    double rhs[4] = {1, 2, 3, 4}, rng[4] = {0, 0, 4, 0};
    char sense[4] = {'L', 'G', 'R', 'E'};
    // The row starts split the five entries into row 0: 1 x0; row 1: 2 x0 + 3 x1; row 2: 4 x1; and
    // row 3, an equality: 5 x0. The slack and deletion tests derive their expected numbers from
    // these.
    int beg[4] = {0, 1, 3, 4}, ind[5] = {0, 0, 1, 1, 0};
    double val[5] = {1, 2, 3, 4, 5};
    char *rn[4] = {const_cast<char *>("r0"), const_cast<char *>("r1"), const_cast<char *>("r2"),
                   const_cast<char *>("r3")};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 4, 5, rhs, sense, beg, ind, val, nullptr, rn), 0);
    // Ranges are set after the rows exist. Only row 2, the 'R' row, gets a nonzero one.
    ASSERT_EQ(VNTchgrngval(env, lp, 4, std::vector<int>{0, 1, 2, 3}.data(), rng), 0);
    // Merges everything, so tests can read lpdata directly and start with nothing pending.
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  // A basis record with start values for every row and column.
  void starts() {
    lpdata *d = lp->lpdata;
    ASSERT_EQ(prob_basis_create(lp), 0);
    lpbasis *b = lp->basis;
    // The arrays are as long as the problem's allocated space, colspace or rowspace, and not just
    // its current counts.
    b->cstat = static_cast<int32_t *>(mem_calloc(size_t(d->colspace), sizeof(int32_t)));
    b->xstart = static_cast<double *>(mem_calloc(size_t(d->colspace), sizeof(double)));
    b->djstart = static_cast<double *>(mem_calloc(size_t(d->colspace), sizeof(double)));
    b->rstat = static_cast<int32_t *>(mem_calloc(size_t(d->rowspace), sizeof(int32_t)));
    b->slackstart = static_cast<double *>(mem_calloc(size_t(d->rowspace), sizeof(double)));
    b->pistart = static_cast<double *>(mem_calloc(size_t(d->rowspace), sizeof(double)));
    // Gives x = 1, 2, ..., slacks 10, 11, 12, 13 and duals 1, 2, 3, 4. The slacks do not match the
    // real row activities; the tests check only how a change moves them.
    for (int j = 0; j < d->ncols; ++j) b->xstart[j] = 1.0 + j, b->djstart[j] = 0.5 * j;
    for (int i = 0; i < d->nrows; ++i) b->slackstart[i] = 10.0 + i, b->pistart[i] = 1.0 + i;
  }
  VNTLPptr lp = nullptr;
};

TEST_F(Edit, CacheKeepsAdditionsPendingUntilMergedAndCountsThem) {
  small();
  // Nothing added: the cache stays clean.
  ASSERT_EQ(VNTnewcols(env, lp, 0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTEcacheNewRows(env, lp, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(!lp->lpdata->cache || lp->lpdata->cache->clean);
  ASSERT_EQ(VNTEcacheNewCols(env, lp, 2, nullptr, nullptr, nullptr, "CB", nullptr), 0);
  ASSERT_EQ(VNTEcacheNewRows(env, lp, 1, nullptr, nullptr, nullptr, nullptr), 0);
  // Indices run on from the stored items: columns 2 and 3 and row 4 are pending, while row 1 is
  // already stored. The two triplets therefore cover a pending row and a stored one, both in
  // pending columns.
  int r[2] = {4, 1}, c[2] = {2, 3};
  double v[2] = {7, 8};
  ASSERT_EQ(VNTEcacheNewNZsByNZ(env, lp, 2, r, c, v), 0);
  EXPECT_EQ(VNTEgetCache(lp), lp->lpdata->cache);
  // The counting functions include pending items, 2 + 2 columns and 4 + 1 rows, while
  // lpdata->ncols stays at 2 until the merge.
  EXPECT_EQ(prob_num_cols(lp), 4);
  EXPECT_EQ(prob_num_rows(lp), 5);
  EXPECT_EQ(lp->lpdata->ncols, 2);
  // A bound change of a pending column goes to the cache.
  int j = 3;
  char lu = 'U';
  double bd = 0.5;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &lu, &bd), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  const lpdata *d = lp->lpdata;
  EXPECT_TRUE(d->cache->clean);
  ASSERT_EQ(d->ncols, 4);
  ASSERT_EQ(d->nrows, 5);
  // Column 2 was added without bounds, so its upper bound is the default infinity, 1e20.
  EXPECT_EQ(d->ub[2], 1e20);
  EXPECT_EQ(d->ub[3], 0.5);  // type 'B' gave 1, the change 0.5
  EXPECT_EQ(d->ctype[3], 'B');
  EXPECT_EQ(lp->probtype, VNTPROB_MILP);
  EXPECT_EQ(d->sense[4], 'E');
  // Names: the problem is named, so the new items get default names.
  EXPECT_STREQ(d->colname[2], "x3");
  EXPECT_STREQ(d->rowname[4], "c5");
  // Triplets with bad indices are refused.
  int badr = 9;
  EXPECT_EQ(VNTEcacheNewNZsByNZ(env, lp, 1, &badr, c, v), VNTERR_INDEX_RANGE);
  // A NaN in any value array is refused before it reaches the cache.
  const double nan = std::nan(""), one = 1.0;
  const int r0 = 0, c0 = 0;
  EXPECT_EQ(VNTEcacheNewCols(env, lp, 1, &nan, nullptr, nullptr, nullptr, nullptr), VNTERR_NAN);
  EXPECT_EQ(VNTEcacheNewCols(env, lp, 1, &one, nullptr, &nan, nullptr, nullptr), VNTERR_NAN);
  EXPECT_EQ(VNTEcacheNewRows(env, lp, 1, &nan, "E", nullptr, nullptr), VNTERR_NAN);
  EXPECT_EQ(VNTEcacheNewRows(env, lp, 1, &one, "R", &nan, nullptr), VNTERR_NAN);
  EXPECT_EQ(VNTEcacheNewNZsByNZ(env, lp, 1, &r0, &c0, &nan), VNTERR_NAN);
  // Merging after the refusals brings out anything they might have left pending; unchanged counts
  // show that there was nothing.
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  EXPECT_EQ(lp->lpdata->ncols, 4);
  EXPECT_EQ(lp->lpdata->nrows, 5);
}

TEST_F(Edit, FailedAdditionsAndMergesChangeNothingAndLoseNothing) {
  small();
  const std::string before = snap(lp);
  double obj[2] = {3, 4};
  int beg[2] = {0, 2}, ind[3] = {0, 2, 1};
  double val[3] = {1, 2, 3};
  // Every allocation of a column addition may fail: nothing is half added.
  bool done = false;
  // Fails allocation 1, then 2, and so on, until the call gets through without reaching the
  // failing one. That puts each allocation to the test without knowing how many there are; 60 is
  // only a guard against an endless loop.
  for (int k = 1; k < 60 && !done; ++k) {
    mem_test_fail_at(k);
    int st = VNTaddcols(env, lp, 2, 3, obj, beg, ind, val, nullptr, nullptr, nullptr);
    mem_test_fail_at(0);
    if (st == 0) {
      done = true;
    } else {
      ASSERT_EQ(st, VNTERR_NO_MEMORY);
      // The string includes the pending counts, so a column left half added in the cache would
      // show up here as well.
      ASSERT_EQ(snap(lp), before) << k;
    }
  }
  ASSERT_TRUE(done);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  const std::string added = snap(lp);
  // A merge that fails keeps every pending row, and a later merge applies them.
  double rhs[1] = {9};
  ASSERT_EQ(VNTEcacheNewRows(env, lp, 1, rhs, "G", nullptr, nullptr), 0);
  // Taken with one row waiting. Each failed merge must return to exactly this state, including the
  // pending count.
  const std::string pending = snap(lp);
  bool failed = false;
  for (int k = 1; k < 40; ++k) {
    mem_test_fail_at(k);
    int st = VNTcompletelp(env, lp);
    mem_test_fail_at(0);
    if (st == 0) break;
    failed = true;
    ASSERT_EQ(snap(lp), pending) << k;
  }
  // Without at least one failed merge, the loop above would have proved nothing.
  EXPECT_TRUE(failed);
  EXPECT_NE(snap(lp), added);
  EXPECT_EQ(lp->lpdata->nrows, 5);
  // The snapshot shows only that a row was pending, so this is the check that its right-hand side
  // survived the failed merges.
  EXPECT_EQ(lp->lpdata->rhs[4], 9);
}

TEST_F(Edit, StartSlackConventionHoldsForEveryRowSense) {
  small();
  starts();
  lpbasis *b = lp->basis;
  // rhs + 2 on each row: slack = rhs - activity for L, E and R; activity - rhs for G.
  int rows[4] = {0, 1, 2, 3};
  double rhs[4] = {3, 4, 5, 6};
  ASSERT_EQ(VNTchgrhs(env, lp, 4, rows, rhs), 0);
  EXPECT_EQ(b->slackstart[0], 12);
  EXPECT_EQ(b->slackstart[1], 9);
  EXPECT_EQ(b->slackstart[2], 14);
  EXPECT_EQ(b->slackstart[3], 15);
  // Sense changes flip slack and dual only across the 'G' boundary.
  struct {
    int row;
    char to;
    double slack;
    double pi;
  } cases[] = {{0, 'G', -12, -1}, {1, 'R', -9, -2}, {2, 'E', 14, 3}, {3, 'L', 15, 4}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_EQ(VNTchgsense(env, lp, 1, &c.row, &c.to), 0);
    EXPECT_EQ(b->slackstart[c.row], c.slack);
    EXPECT_EQ(b->pistart[c.row], c.pi);
  }
  // Row 1 is now ranged: its range column exists and the slack list follows.
  EXPECT_EQ(lp->lpdata->ncolsext, lp->lpdata->ncols + 1);
  EXPECT_EQ(lp->lpdata->ncolsslack, lp->lpdata->ncolsext + 2);
}

TEST_F(Edit, CoefficientListsCorrectStartsLikeSingleChanges) {
  small();
  int st = 0;
  // Cloned before any start values exist, so both problems get the same ones from starts().
  VNTLPptr twin = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  starts();
  // starts() works on the member lp, so the twin is swapped in for one call and swapped back.
  // After this both names point to their own problem again.
  std::swap(lp, twin);
  starts();
  std::swap(lp, twin);
  int r[3] = {0, 1, 3}, c[3] = {0, 1, 0};
  double v[3] = {4, 0, -2};  // change, remove, change
  // One problem takes the three changes one by one and the twin takes them as a single list.
  // Matrix and start values must come out identical.
  for (int k = 0; k < 3; ++k) ASSERT_EQ(VNTchgcoef(env, lp, r[k], c[k], v[k]), 0);
  ASSERT_EQ(VNTchgcoeflist(env, twin, 3, r, c, v), 0);
  EXPECT_EQ(snap(lp), snap(twin));
  // Start values are not part of the snapshot, so they are compared element by element.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lp->basis->slackstart[i], twin->basis->slackstart[i]) << i;
  for (int j = 0; j < 2; ++j) EXPECT_EQ(lp->basis->djstart[j], twin->basis->djstart[j]) << j;
  // Row 0 ('L'): entry 1 -> 4 with x0 = 1 lowers rhs - activity by 3; row 1
  // ('G'): the entry 3 of x1 = 2 removed lowers activity - rhs by 6.
  EXPECT_EQ(lp->basis->slackstart[0], 10 - 3);
  EXPECT_EQ(lp->basis->slackstart[1], 11 - 6);
  // TearDown frees only lp, so the test has to free its clone.
  VNTfreeprob(env, &twin);
}

TEST_F(Edit, BadInputIsRefusedAndChangesNothing) {
  small();
  ASSERT_TRUE(datacheck_on());
  const std::string before = snap(lp);
  // Index 7 is past both the 4 rows and the 2 columns. dup repeats index 0, and r3 with c3 names
  // the entry (1, 1) twice.
  int one = 1, bad = 7, neg = -1, dup[3] = {0, 0, 1}, r3[3] = {0, 1, 1}, c3[3] = {0, 1, 1};
  double x = 1, nan = kNaN, three[3] = {1, 2, 3};
  char L = 'L', X = 'X';
  char *nm[1] = {const_cast<char *>("n")};
  // Each case pairs a call with the exact status it must return. The lambdas capture the locals by
  // reference, so they may only run while this test's variables are alive.
  struct {
    const char *what;
    int want;
    std::function<int()> call;
  } cases[] = {
      {"rhs index", 1203, [&] { return VNTchgrhs(env, lp, 1, &bad, &x); }},
      {"obj index", 1201, [&] { return VNTchgobj(env, lp, 1, &bad, &x); }},
      {"bound index", 1201, [&] { return VNTchgbds(env, lp, 1, &neg, &L, &x); }},
      {"coef index", 1200, [&] { return VNTchgcoef(env, lp, 4, 0, x); }},
      {"list index", 1203, [&] { return VNTchgcoeflist(env, lp, 3, std::vector<int>{0, 9, 1}.data(), c3, three); }},
      {"list repeat", 1222, [&] { return VNTchgcoeflist(env, lp, 3, r3, c3, three); }},
      {"repeat", 1222, [&] { return VNTchgobj(env, lp, 3, dup, three); }},
      {"nan rhs", 1225, [&] { return VNTchgrhs(env, lp, 1, &one, &nan); }},
      {"nan coef", 1225, [&] { return VNTchgcoef(env, lp, 0, 0, nan); }},
      {"sense", 1215, [&] { return VNTchgsense(env, lp, 1, &one, &X); }},
      {"new sense", 1215, [&] { return VNTnewrows(env, lp, 1, &x, &X, nullptr, nullptr); }},
      {"range of unranged row", 1216, [&] { return VNTchgcoef(env, lp, 0, -2, x); }},
      {"objective of rhs", 1211, [&] { return VNTchgcoef(env, lp, -1, -1, x); }},
      {"rows past the end", 1200, [&] { return VNTdelrows(env, lp, 2, 4); }},
      {"empty range", 1200, [&] { return VNTdelcols(env, lp, 1, 0); }},
      {"no flags", 1004, [&] { return VNTdelsetrows(env, lp, nullptr); }},
      {"rename index", 1203, [&] { return VNTchgrowname(env, lp, 1, &bad, nm); }},
      {"negative count", 1003, [&] { return VNTnewcols(env, lp, -1, nullptr, nullptr, nullptr, nullptr, nullptr); }},
      {"no name", 1004, [&] { return VNTchgname(env, lp, 'r', 0, nullptr); }},
      {"added row index", 1201,
       [&] { return VNTaddrows(env, lp, 0, 1, 1, &x, &L, std::vector<int>{0}.data(), &bad, &x, nullptr, nullptr); }},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.want);
    // Compared after every case and not just at the end, so a call that changes something before
    // it refuses is reported under its own name.
    EXPECT_EQ(snap(lp), before);
  }
}

TEST_F(Edit, RenamesMakeDefaultNamesAndReachPendingItems) {
  double obj[4] = {0, 0, 0, 0};
  ASSERT_EQ(VNTnewcols(env, lp, 4, obj, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTnewrows(env, lp, 2, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  // With no names given and none present, the additions create no name array at all.
  EXPECT_EQ(lp->lpdata->colname, nullptr);
  int one = 1;
  char *nm[1] = {const_cast<char *>("given")};
  // Naming one column creates the array for all of them, and the others are filled with defaults:
  // x1, given, x3, x4.
  ASSERT_EQ(VNTchgcolname(env, lp, 1, &one, nm), 0);
  const lpdata *d = lp->lpdata;
  EXPECT_STREQ(d->colname[0], "x1");
  EXPECT_STREQ(d->colname[1], "given");
  EXPECT_STREQ(d->colname[3], "x4");
  // An unknown kind letter is accepted with status 0 and is not an error.
  EXPECT_EQ(VNTchgname(env, lp, 'q', 0, "z"), 0);
  // A pending column renamed in the cache carries its name after the merge.
  ASSERT_EQ(VNTEcacheNewCols(env, lp, 1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Index 4 is the pending column, one past the four stored ones.
  ASSERT_EQ(VNTchgname(env, lp, 'c', 4, "late"), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  EXPECT_STREQ(lp->lpdata->colname[4], "late");
  ASSERT_EQ(VNTchgprobname(env, lp, "renamed"), 0);
  EXPECT_STREQ(lp->lpdata->name, "renamed");
  EXPECT_EQ(VNTchgprobname(env, lp, nullptr), VNTERR_NULL_POINTER);
  ASSERT_EQ(VNTcopyobjname(env, lp, "cost"), 0);
  EXPECT_STREQ(lp->lpdata->objname, "cost");
  // A null objective name clears the name, whereas a null problem name is refused.
  ASSERT_EQ(VNTcopyobjname(env, lp, nullptr), 0);
  EXPECT_EQ(lp->lpdata->objname, nullptr);
  ASSERT_EQ(VNTdelnames(env, lp), 0);
  EXPECT_EQ(lp->lpdata->colname, nullptr);
  EXPECT_EQ(lp->lpdata->rowname, nullptr);
  EXPECT_EQ(lp->lpdata->colnametag, -1);
  EXPECT_EQ(lp->lpdata->rownametag, -1);
}

TEST_F(Edit, DeletionsKeepNamesTypesAndStartsAligned) {
  small();
  char types[2] = {'I', 'C'};
  double obj[2] = {5, 6};
  char *cn[2] = {const_cast<char *>("c"), const_cast<char *>("d")};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj, nullptr, nullptr, types, cn), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  // Called after the merge so that c and d get start values too: x is 1, 2, 3, 4 for a, b, c, d.
  starts();
  const lpdata *d = lp->lpdata;
  ASSERT_EQ(d->nintcols, 1);
  int flags[4] = {1, 0, 1, 0};  // delete a and c
  ASSERT_EQ(VNTdelsetcols(env, lp, flags), 0);
  // The flag array is also output: deleted columns get -1 and kept ones their new index, here b at
  // 0 and d at 1.
  EXPECT_EQ(std::vector<int>(flags, flags + 4), (std::vector<int>{-1, 0, -1, 1}));
  ASSERT_EQ(d->ncols, 2);
  EXPECT_STREQ(d->colname[0], "b");
  EXPECT_STREQ(d->colname[1], "d");
  // b was added without a type and reads as continuous; the only integer column, c, is gone, so
  // the count falls to 0.
  EXPECT_EQ(d->ctype[0], 'C');
  EXPECT_EQ(d->nintcols, 0);
  EXPECT_EQ(d->obj[1], 6);
  EXPECT_EQ(lp->basis->xstart[0], 2);
  EXPECT_EQ(lp->basis->xstart[1], 4);
  // Deleting the ranged row takes its range column along.
  ASSERT_EQ(VNTdelrows(env, lp, 1, 2), 0);
  EXPECT_EQ(d->nrows, 2);
  EXPECT_STREQ(d->rowname[1], "r3");
  // r3 moves from row 3 to row 1 and brings its slack of 13 along.
  EXPECT_EQ(lp->basis->slackstart[1], 13);
  EXPECT_EQ(d->ncolsext, d->ncols);
  // Column b had entries only in the deleted rows.
  EXPECT_EQ(d->matcnt[0], 0);
}

TEST(HeadLists, DeletedRangesLeaveAndLaterEntriesMoveDown) {
  detclock *clock = nullptr;
  // Codes from 0 up are columns and negative ones are rows, with row i stored as -1 - i. The list
  // reads column 0, rows 0, 2, 3 and 5, column 5.
  std::vector<int32_t> code = {0, -1, -3, -4, -6, 5};
  std::vector<double> val = {0, 1, 2, 3, 4, 5};
  int32_t n = 6;
  // Dropping rows 2 to 3 removes -3 and -4. Row 5 becomes row 3, so -6 turns into -4; column codes
  // stay as they are, and the values move with their codes.
  prob_head_drop_rows(code.data(), val.data(), &n, 2, 3, clock);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::vector<int32_t>(code.begin(), code.begin() + 4), (std::vector<int32_t>{0, -1, -4, 5}));
  EXPECT_EQ(std::vector<double>(val.begin(), val.begin() + 4), (std::vector<double>{0, 1, 4, 5}));
  code = {0, -1, 2, 5, 7};
  n = 5;
  // Dropping columns 1 to 4 removes 2 and lowers 5 and 7 by four, to 1 and 3. The row code -1 is
  // untouched.
  prob_head_drop_cols(code.data(), val.data(), &n, 1, 4, clock);
  EXPECT_EQ(std::vector<int32_t>(code.begin(), code.begin() + n), (std::vector<int32_t>{0, -1, 1, 3}));
  std::vector<double> seq = {0, 1, 2, 3, 4};
  n = 5;
  // The range 3 to 7 reaches past the five elements and is cut to 3 to 4, leaving three. The range
  // 6 to 7 in the next call lies wholly outside and removes nothing.
  prob_seq_drop_range_clipped(seq.data(), &n, 3, 7, clock);
  EXPECT_EQ(n, 3);
  n = 5;
  prob_seq_drop_range_clipped(seq.data(), &n, 6, 7, clock);
  EXPECT_EQ(n, 5);
  n = 5;
  prob_seq_drop_range(seq.data(), &n, 1, 2, clock);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(seq[1], 3);
}

TEST_F(Edit, BoundChangesFollowTheInfinityRules) {
  small();
  int j = 0;
  // The cases build on each other, starting from bounds 0 and 10. A lower bound of +infinity and
  // an upper bound of -infinity are left unset with a warning, 1e30 is cut to 1e20, and 1e-12
  // becomes 0. The upper bound of 0 in the last case comes from the one before it.
  struct {
    char lu;
    double v;
    double lb, ub;
    size_t warnings;
  } cases[] = {{'L', 1e21, 0, 10, 1}, {'U', 1e30, 0, 1e20, 0}, {'B', 1e-12, 0, 0, 0}, {'B', -1e30, -1e20, 0, 1}};
  for (auto &c : cases) {
    // Cleared each time so that the count belongs to this call alone.
    warnings.clear();
    ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &c.lu, &c.v), 0);
    EXPECT_EQ(lp->lpdata->lb[0], c.lb);
    EXPECT_EQ(lp->lpdata->ub[0], c.ub);
    EXPECT_EQ(warnings.size(), c.warnings);
  }
}

TEST_F(Edit, PermutationIsSeededAndPerturbationIsTiny) {
  small();
  ASSERT_EQ(param_set_intval(env, PRM_PERMUTE_SEED, 7), 0);
  util_set_seed(env, 12345);
  int st = 0;
  VNTLPptr twin = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  const std::string before = snap(lp);
  ASSERT_EQ(prob_random_permute(env, lp), 0);
  ASSERT_EQ(prob_random_permute(env, twin), 0);
  // The permutation works from its own seed parameter and leaves the environment's seed as it was.
  // That is also why the twin gets the same order.
  EXPECT_EQ(util_get_seed(env), 12345u);
  EXPECT_EQ(snap(lp), snap(twin));
  // The same rows and columns, carried with their names and entries.
  const lpdata *d = lp->lpdata;
  ASSERT_EQ(d->ncols, 2);
  ASSERT_EQ(d->nrows, 4);
  for (int i = 0; i < 4; ++i) {
    std::string nm = d->rowname[i];
    // The digit in names r0 to r3 tells which row this was before the permutation, and small()
    // gave row i the right-hand side 1 + i.
    int orig = nm[1] - '0';
    EXPECT_EQ(d->rhs[i], 1 + orig);
    EXPECT_EQ(d->sense[i], "LGRE"[orig]);
  }
  EXPECT_EQ(d->ncolsext, 3);
  VNTfreeprob(env, &twin);
  (void)before;

  ASSERT_EQ(param_set_intval(env, PRM_PERTURB_SEED, 3), 0);
  // Sets whichever row is now first to zero, to check that the perturbation leaves a zero
  // right-hand side exactly zero.
  int row = 0;
  double zero = 0;
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &row, &zero), 0);
  std::vector<double> rhs(d->rhs, d->rhs + 4);
  prob_random_perturb(env, lp);
  EXPECT_EQ(util_get_seed(env), 12345u);
  EXPECT_EQ(d->rhs[0], 0.0);
  for (int i = 1; i < 4; ++i) {
    // Other right-hand sides may only grow, and by no more than 1e-15 times (|rhs| + 1).
    EXPECT_GE(d->rhs[i], rhs[i]);
    EXPECT_LE(d->rhs[i] - rhs[i], (std::fabs(rhs[i]) + 1) * 1e-15);
  }
}

}  // namespace

// Rows merged into a problem without structural columns (only range
// columns stored), directly and through the cache, then a column with
// coefficients in them: nothing divides by the structural column count,
// the range columns and slacks follow the rows, and the entries land.
TEST_F(Edit, RowsWithoutStructuralColumnsMergeAndTakeLaterCoefficients) {
  double rhs[3] = {1, 2, 3}, rng[3] = {0, 5, 0};
  char sense[3] = {'L', 'R', 'G'};
  ASSERT_EQ(VNTnewrows(env, lp, 3, rhs, sense, rng, nullptr), 0);
  // Row 3 is ranged by its sense even though its range value is 0, so it still gets a range
  // column.
  ASSERT_EQ(VNTEcacheNewRows(env, lp, 2, rhs, "RE", rng, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  const lpdata *d = lp->lpdata;
  ASSERT_EQ(d->ncols, 0);
  EXPECT_EQ(d->nrows, 5);
  EXPECT_EQ(d->ncolsext, 2);                  // rows 1 and 3 are ranged
  EXPECT_EQ(d->ncolsslack - d->ncolsext, 2);  // slacks of rows 0 and 2
  double obj = 1;
  // The entries fall in row 0, in ranged row 1 and in row 4, which came through the cache.
  int beg = 0, ind[3] = {0, 1, 4};
  double val[3] = {2, 3, 4};
  ASSERT_EQ(VNTaddcols(env, lp, 1, 3, &obj, &beg, ind, val, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  d = lp->lpdata;
  ASSERT_EQ(d->ncols, 1);
  EXPECT_EQ(d->ncolsext, 3);
  // Up to the first ';' the string holds the counts and column 0: objective 1, bounds 0 and 1e20,
  // and the three entries. The new column thus sits ahead of the two range columns, with no name
  // or type.
  EXPECT_EQ(snap(lp).substr(0, snap(lp).find(';')), "5 1 3|1,0,1e+20:0=2 1=3 4=4 ");
}
