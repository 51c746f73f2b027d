// The shared argument checks: messages, positions, negated statuses.
#include <cfloat>
#include <cmath>
#include <limits>

#include "problem/prob.h"
#include "prob_test_env.h"
#include "problem/prob_check.h"

namespace {

// Calls the argument checks on small hand-made arrays and compares both the returned status and
// the text gathered in errors. A negative status means the check has already printed its message;
// a positive one leaves the reporting to the caller. Messages pile up over the calls of a test, so
// a test either clears errors between steps or reads the entries in the order of its calls. Tests
// that need a stored problem create it in env, fill it through the copy calls and free it
// themselves.
class ProbCheck : public ProbEnv {
 protected:
  // The error line of a code with its position filled in.
  static std::string line(const char *text) { return text; }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The arrays are valid up to the entry at fault, so the printed position shows that counting
// starts at 0 and that the earlier entries were accepted. Ten failing calls must leave exactly ten
// messages, in call order.
TEST_F(ProbCheck, LetterAndValueChecksNameThePositionOnce) {
  const char *names[] = {"a", "b", nullptr, "d"};
  EXPECT_EQ(prob_check_names(env, 4, names), -VNTERR_NULL_NAME);
  const char senses[] = {'L', 'E', 'G', 'R', 'X'};
  EXPECT_EQ(prob_check_senses(env, 5, senses), -VNTERR_BAD_SENSE);
  // The lower-case 'c' at position 5 is the fault: the letters are case-sensitive, as the 'l'
  // among the bound letters shows too.
  const char ctypes[] = {'B', 'C', 'I', 'N', 'S', 'c'};
  EXPECT_EQ(prob_check_ctypes(env, 6, ctypes), -VNTERR_BAD_CTYPE);
  const char lu[] = {'L', 'U', 'B', 'l'};
  EXPECT_EQ(prob_check_bound_letters(env, 4, lu), -VNTERR_BAD_LUB);
  const char sos[] = {'1', '2', '3'};
  EXPECT_EQ(prob_check_sostypes(env, 3, sos), -VNTERR_ARRAY_BAD_SOS_TYPE);
  // Priority 0 is allowed. The message names entry 2, the first one below zero.
  const int prio[] = {0, 5, -1};
  EXPECT_EQ(prob_check_priorities(env, 3, prio), -VNTERR_BAD_PRIORITY);
  const int dir[] = {-1, 0, 1, 2};
  EXPECT_EQ(prob_check_directions(env, 4, dir), -VNTERR_ORDER_BAD_DIRECTION);
  // Statuses 0 to 3 pass and 4 is the first value refused, so its position and its value happen to
  // be the same here.
  const int stat[] = {0, 1, 2, 3, 4};
  EXPECT_EQ(prob_check_basis_status(env, 5, stat), -VNTERR_BAD_STATUS);
  const double nan_at_1[] = {1.0, kNaN};
  EXPECT_EQ(prob_check_doubles(env, 2, nan_at_1), -VNTERR_NAN);
  // Infinity has its own code, apart from NaN. The limit in its message is DBL_MAX, which itself
  // still passes.
  const double inf_at_0[] = {kInf, 1.0};
  EXPECT_EQ(prob_check_doubles(env, 2, inf_at_0), -VNTERR_DBL_MAX);
  // An ASSERT, not an EXPECT: the lines below index errors and must not run if entries are absent.
  ASSERT_EQ(errors.size(), 10u);
  EXPECT_EQ(errors[0], "VANTO Error  1224: Null pointer 2 in name array.\n");
  EXPECT_EQ(errors[1], "VANTO Error  1215: Illegal sense entry 4.\n");
  EXPECT_EQ(errors[2], "VANTO Error  3021: Illegal ctype entry 5.\n");
  EXPECT_EQ(errors[3], "VANTO Error  1229: Illegal bound change indicator entry 3.\n");
  EXPECT_EQ(errors[4], "VANTO Error  3009: Illegal sostype entry 2.\n");
  EXPECT_EQ(errors[5], "VANTO Error  3006: Negative priority entry 2.\n");
  EXPECT_EQ(errors[6], "VANTO Error  3007: Illegal direction entry 3.\n");
  EXPECT_EQ(errors[7], "VANTO Error  1253: Invalid status entry 4 for basis specification.\n");
  EXPECT_EQ(errors[8], "VANTO Error  1225: Numeric entry 1 is not a double precison number (NAN).\n");
  EXPECT_EQ(errors[9], "VANTO Error  1233: Numeric entry 0 is larger than allowed maximum of 1.79769e+308.\n");
}

TEST_F(ProbCheck, GoodArraysNullArraysAndEmptyCountsPass) {
  // The largest finite values of both signs are on the allowed side of the limit, and negative
  // zero is an ordinary number.
  const double fine[] = {DBL_MAX, -DBL_MAX, 0.0, -0.0};
  EXPECT_EQ(prob_check_doubles(env, 4, fine), 0);
  // A null array counts as not given, even with a count of 4, so the check must test the pointer
  // before it reads.
  EXPECT_EQ(prob_check_doubles(env, 4, nullptr), 0);
  // 'X' would fail as soon as one entry was looked at, so a result of 0 shows that a zero or
  // negative count stops the check before the array.
  const char bad[] = {'X'};
  EXPECT_EQ(prob_check_senses(env, 0, bad), 0);
  EXPECT_EQ(prob_check_senses(env, -3, bad), 0);
  EXPECT_EQ(prob_check_objsense(1), 0);
  EXPECT_EQ(prob_check_objsense(-1), 0);
  // This check gets no environment and so cannot print; its fault comes back as the positive code.
  EXPECT_EQ(prob_check_objsense(0), VNTERR_BAD_ARGUMENT);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ProbCheck, RangeGivenPrintsTheBareArgumentText) {
  const char senses[] = {'L', 'R'};
  // The same senses are used twice: the 'R' at position 1 makes range values necessary, and the
  // second call fails because the array is null.
  const double rng[] = {0, 1};
  EXPECT_EQ(prob_check_range_given(env, 2, senses, rng), 0);
  EXPECT_EQ(prob_check_range_given(env, 2, senses, nullptr), -VNTERR_BAD_ARGUMENT);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  1003: Bad argument to Callable Library function.\n");
}

TEST_F(ProbCheck, IndexKindsChooseTheMessage) {
  // With a limit of 5 the valid indices are 0 to 4, so 7 is the entry at fault in every case
  // below. The kind letter alone changes the code and the wording.
  const int ind[] = {0, 1, 7};
  struct {
    int kind;
    int want;
    const char *msg;
  } cases[] = {
      {'c', -1201, "VANTO Error  1201: Column index 7 out of range.\n"},
      {'r', -1203, "VANTO Error  1203: Row index 7 out of range.\n"},
      {'n', -1230, "VANTO Error  1230: Node index 7 out of range.\n"},
      {'a', -1231, "VANTO Error  1231: Arc index 7 out of range.\n"},
      {'m', 1200, nullptr},
  };
  for (auto &c : cases) {
    errors.clear();
    EXPECT_EQ(prob_check_index_range(env, c.kind, 5, 3, ind), c.want) << char(c.kind);
    // The unknown kind 'm' has no message: it returns the general range code as a positive number
    // and prints nothing.
    if (c.msg) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0], c.msg);
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST_F(ProbCheck, IndexListFindsRepeatsSilently) {
  // With limit 5 every entry is in range and the second 3 is a repeat. With limit 3 the same list
  // is both out of range and repeated, and the range fault wins.
  const int list[] = {3, 1, 3};
  EXPECT_EQ(prob_check_index_list(env, 'c', 5, 3, list), VNTERR_DUP_ENTRY);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(prob_check_index_list(env, 'c', 3, 3, list), -VNTERR_COL_INDEX_RANGE);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  1201: Column index 3 out of range.\n");
  const int distinct[] = {4, 0, 2};
  EXPECT_EQ(prob_check_index_list(env, 'c', 5, 3, distinct), 0);
}

TEST_F(ProbCheck, HeadIndicesSplitRowsAndColumns) {
  // Rows 3, columns 4: entries -3..3 pass.
  const int low[] = {-1, 3, -3, -4};
  // The two limits are exclusive: -4 and 4 both fail. The sign of the entry picks the row or
  // column message, although the kind passed is 'c' in both calls, and the message prints the
  // entry as given, sign included.
  EXPECT_EQ(prob_check_head_indices(env, 'c', -4, 4, 4, low), -VNTERR_ROW_INDEX_RANGE);
  const int high[] = {0, 4};
  EXPECT_EQ(prob_check_head_indices(env, 'c', -4, 4, 2, high), -VNTERR_COL_INDEX_RANGE);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "VANTO Error  1203: Row index -4 out of range.\n");
  EXPECT_EQ(errors[1], "VANTO Error  1201: Column index 4 out of range.\n");
}

TEST_F(ProbCheck, BeginForm) {
  const int ind[] = {0, 1, 2, 0, 1};
  const double val[] = {1, 2, 3, 4, 5};
  // Without counts a vector ends where the next one begins, and the last ends at the total. Entry
  // 2 is the fault, because 1 lies below the begin 2 before it.
  const int64_t descending[] = {0, 2, 1};
  EXPECT_EQ(prob_check_sparse(env, 'c', 5, 3, 5, descending, ind, val), -VNTERR_ARRAY_NOT_ASCENDING);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  1226: Array entry 2 not ascending.\n");
  // A begin of 5 lies past the total of 4 entries. A begin equal to the total, as in the next
  // case, is valid and means an empty last vector.
  const int64_t beyond[] = {0, 5};
  EXPECT_EQ(prob_check_sparse(env, 'c', 5, 2, 4, beyond, ind, val), VNTERR_INDEX_RANGE);
  const int64_t empty_last[] = {0, 4};
  const int distinct[] = {0, 1, 2, 3};
  EXPECT_EQ(prob_check_sparse(env, 'c', 5, 2, 4, empty_last, distinct, val), 0);
  // Same column in two rows passes; twice in one row is a repeat.
  const int64_t two[] = {0, 3};
  EXPECT_EQ(prob_check_sparse(env, 'c', 5, 2, 5, two, ind, val), 0);
  const int rep[] = {0, 2, 0};
  EXPECT_EQ(prob_check_sparse(env, 'c', 5, 1, 3, two, rep, val), VNTERR_DUP_ENTRY);
  // The same repeated input passes here: this variant leaves out the repeat test.
  EXPECT_EQ(prob_check_sparse_nodup(env, 'c', 5, 1, 3, two, rep, val), 0);
  // Positions of values count from the first begin; indices are absolute.
  const double nanval[] = {0, 0, 1, kNaN};
  // The one vector covers slots 2 and 3. The NaN in slot 3 is therefore reported as entry 3 - 2 =
  // 1, while a bad index is reported by its value, 9.
  const int64_t from2[] = {2};
  errors.clear();
  EXPECT_EQ(prob_check_sparse(env, 'c', 5, 1, 4, from2, ind, nanval), -VNTERR_NAN);
  const int badind[] = {0, 0, 1, 9};
  EXPECT_EQ(prob_check_sparse(env, 'c', 5, 1, 4, from2, badind, val), -VNTERR_COL_INDEX_RANGE);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "VANTO Error  1225: Numeric entry 1 is not a double precison number (NAN).\n");
  EXPECT_EQ(errors[1], "VANTO Error  1201: Column index 9 out of range.\n");
}

TEST_F(ProbCheck, CountedFormReportsEveryOverlap) {
  const int ind[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  const double val[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Vector 0 ends at 0 + 2 = 2, past begin 1; vector 1 ends at 3, just where vector 2 begins;
  // vector 2 ends at 5, past begin 4. The check goes on after the first overlap, so one call
  // prints two messages.
  const int64_t beg[] = {0, 1, 3, 4};
  const int cnt[] = {2, 2, 2, 1};  // vectors 0 and 2 overlap their successors
  EXPECT_EQ(prob_check_sparse_counted(env, 'r', 2, 4, beg, cnt, ind, val), -VNTERR_COUNT_OVERLAP);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "VANTO Error  1228: Count entry 0 indicates overlapping entries.\n");
  EXPECT_EQ(errors[1], "VANTO Error  1228: Count entry 2 indicates overlapping entries.\n");
  errors.clear();
  const int negative[] = {1, -1, 1, 1};
  EXPECT_EQ(prob_check_sparse_counted(env, 'r', 2, 4, beg, negative, ind, val), -VNTERR_COUNT_RANGE);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  1227: Count entry 1 negative or larger than allowed.\n");
  errors.clear();
  // A count of 3 exceeds the limit of 2 and would also run over begin 1. The count's own range is
  // the fault reported.
  const int toolong[] = {3, 0, 0, 0};
  EXPECT_EQ(prob_check_sparse_counted(env, 'r', 2, 4, beg, toolong, ind, val), -VNTERR_COUNT_RANGE);
  // The begin limit guards the sums.
  const int64_t huge[] = {0, 9223372036800000000LL};
  const int one[] = {1, 1};
  EXPECT_EQ(prob_check_sparse_counted(env, 'r', 2, 2, huge, one, ind, val), -VNTERR_COUNT_OVERLAP);
  const int64_t past[] = {0, 9223372036800000001LL};
  EXPECT_EQ(prob_check_sparse_counted(env, 'r', 2, 2, past, one, ind, val), VNTERR_INDEX_RANGE);
  // Value positions count within the vector.
  errors.clear();
  // The infinity sits in slot 3 and vector 1 begins at slot 2, so it is reported as entry 1.
  const double infval[] = {1, 1, 1, kInf};
  const int64_t b2[] = {0, 2};
  const int c2[] = {2, 2};
  EXPECT_EQ(prob_check_sparse_counted(env, 'r', 2, 2, b2, c2, ind, infval), -VNTERR_DBL_MAX);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  1233: Numeric entry 1 is larger than allowed maximum of 1.79769e+308.\n");
}

// The check before a solve finds a bad value in every array it guards, at
// the first and at the last position, and lets infinite bounds and ranges
// through.
TEST_F(ProbCheck, SolvableCheckFindsEveryBadValue) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "s");
  ASSERT_EQ(st, 0);
  const double obj[3] = {1, 2, 3}, rhs[2] = {4, 5}, lb[3] = {0, 0, 0}, ub[3] = {1, 1, 1};
  // The 'R' row and the range array make the copy keep range values; without them the range cases
  // below would have no array to write to.
  const int beg[3] = {0, 2, 3}, cnt[3] = {2, 1, 2}, ind[5] = {0, 1, 0, 0, 1};
  const double val[5] = {1, 2, 3, 4, 5}, rng[2] = {1, 2};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 2, 1, obj, rhs, "RL", beg, cnt, ind, val, lb, ub, rng), 0);
  lpdata *d = lp->lpdata;
  ASSERT_NE(d->rngval, nullptr);
  EXPECT_EQ(prob_check_solvable(env, lp), 0);
  // Taken from the stored begins and counts, not from the input, so both slots are sure to belong
  // to a column and not to a gap.
  const int vfirst = int(d->matbeg[0]), vlast = int(d->matbeg[2] + d->matcnt[2] - 1);
  // A case points into the live arrays of the problem, so nothing between here and the end of the
  // loop may reallocate them.
  struct Case {
    const char *name;
    double *array;
    int first, last;
    double value;
    int want;
  } cases[] = {
      {"objective NaN", d->obj, 0, 2, kNaN, -1225},       {"objective infinite", d->obj, 0, 2, -kInf, -1233},
      {"lower bound NaN", d->lb, 0, 2, kNaN, -1225},      {"upper bound NaN", d->ub, 0, 2, kNaN, -1225},
      {"lower bound infinite", d->lb, 0, 2, -kInf, 0},    {"upper bound infinite", d->ub, 0, 2, kInf, 0},
      {"rhs NaN", d->rhs, 0, 1, kNaN, -1225},             {"rhs infinite", d->rhs, 0, 1, kInf, -1233},
      {"range NaN", d->rngval, 0, 1, kNaN, -1225},        {"range infinite", d->rngval, 0, 1, kInf, 0},
      {"coefficient NaN", d->matval, vfirst, vlast, kNaN, -1225},
      {"coefficient infinite", d->matval, vfirst, vlast, kInf, -1233},
  };
  for (const Case &c : cases)
    for (int k : {c.first, c.last}) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(k));
      // The old value goes back after the check, so that each round has a single bad value and
      // errors can hold at most one message for it.
      const double keep = c.array[k];
      c.array[k] = c.value;
      errors.clear();
      EXPECT_EQ(prob_check_solvable(env, lp), c.want);
      EXPECT_EQ(errors.size(), c.want ? 1u : 0u);
      c.array[k] = keep;
    }
  // A clean result after the loop confirms that the restored problem is the one that passed at the
  // start.
  EXPECT_EQ(prob_check_solvable(env, lp), 0);
  VNTfreeprob(env, &lp);
}

TEST_F(ProbCheck, GroupsShareTheirMarks) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "g");
  ASSERT_EQ(st, 0);
  const double obj[2] = {0, 0}, rhs[3] = {0, 0, 0}, lb[2] = {0, 0}, ub[2] = {1, 1};
  const int beg[2] = {0, 0}, cnt[2] = {0, 0}, ind[1] = {0};
  const double val[1] = {0};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 3, 1, obj, rhs, "LLL", beg, cnt, ind, val, lb, ub, nullptr), 0);
  // Group 0 holds members 0 and 1, group 1 holds member 2. Row 1 appears in both groups and is
  // still a repeat: the marks last across groups.
  const int64_t gb[] = {0, 2};
  const int rows_twice[] = {0, 1, 1};
  EXPECT_EQ(prob_check_groups(env, lp, 2, 3, gb, rows_twice, nullptr), VNTERR_DUP_ENTRY);
  const int rows_ok[] = {0, 1, 2};
  EXPECT_EQ(prob_check_groups(env, lp, 2, 3, gb, rows_ok, nullptr), 0);
  // Column 1 as a lower bound and as an upper bound are different members.
  const char kinds[] = {1, 2, 3};
  const int mixed[] = {1, 1, 2};
  EXPECT_EQ(prob_check_groups(env, lp, 2, 3, gb, mixed, kinds), 0);
  // Index 2 with kind 1 is checked against the two columns and is out of range, though it would do
  // as a row.
  const int outside[] = {2, 0, 0};
  EXPECT_EQ(prob_check_groups(env, lp, 2, 3, gb, outside, kinds), VNTERR_INDEX_RANGE);
  const char badkind[] = {1, 10, 3};
  EXPECT_EQ(prob_check_groups(env, lp, 2, 3, gb, rows_ok, badkind), -VNTERR_UNSUPPORTED_CONSTRAINT_TYPE);
  // The repeat and the range fault above returned positive codes and printed nothing; the one
  // message belongs to the unsupported kind.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  1212: Constraint type unsupported by VNTfeasopt.\n");
  EXPECT_EQ(VNTfreeprob(env, &lp), 0);
}

// A check's printed fault comes back through an API entry as the positive
// code, printed once.
TEST_F(ProbCheck, PrintedOnceThroughTheApi) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "p");
  ASSERT_EQ(st, 0);
  const double obj[1] = {1}, rhs[1] = {1}, lb[1] = {0}, ub[1] = {1}, val[1] = {1};
  const int beg[1] = {0}, cnt[1] = {1}, ind[1] = {0};
  // The array itself is given and its entry is null, which is the fault. The row names are null as
  // a whole, which means no names.
  char *cn[1] = {nullptr};
  EXPECT_EQ(VNTcopylpwnames(env, lp, 1, 1, 1, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr, cn, nullptr),
            VNTERR_NULL_NAME);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "VANTO Error  1224: Null pointer 0 in name array.\n");
  EXPECT_EQ(VNTfreeprob(env, &lp), 0);
}

}  // namespace

namespace {

// The checks that hold with the data check off: NaN alone, and NaN values
// of a begin-and-count matrix counted within their vector.
TEST_F(ProbCheck, UncheckedModeStillRefusesNaN) {
  // The NaN check passes over both infinities and stops at entry 2. The calls with a count of 2
  // never reach the NaN, so there the flag alone decides whether infinity is refused.
  const double inf_then_nan[] = {kInf, -kInf, kNaN};
  EXPECT_EQ(prob_check_nan(env, 3, inf_then_nan), -VNTERR_NAN);
  EXPECT_EQ(prob_check_values(env, false, 2, inf_then_nan), 0);
  EXPECT_EQ(prob_check_values(env, true, 2, inf_then_nan), -VNTERR_DBL_MAX);
  const int64_t beg[] = {0, 2};
  const int32_t cnt[] = {2, 2}, ind[] = {0, 1, 0, 1};
  // Vector 0 holds an infinity, which the shape check lets through; vector 1 holds the NaN in slot
  // 3, its own entry 1. With a null value array the shape alone is checked.
  const double val[] = {1, kInf, 2, kNaN};
  EXPECT_EQ(prob_check_sparse_counted_shape(env, 'r', 2, 2, beg, cnt, ind, val), -VNTERR_NAN);
  EXPECT_EQ(prob_check_sparse_counted_shape(env, 'r', 2, 2, beg, cnt, ind, nullptr), 0);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0], "VANTO Error  1225: Numeric entry 2 is not a double precison number (NAN).\n");
  EXPECT_EQ(errors[1], "VANTO Error  1233: Numeric entry 0 is larger than allowed maximum of 1.79769e+308.\n");
  EXPECT_EQ(errors[2], "VANTO Error  1225: Numeric entry 1 is not a double precison number (NAN).\n");
}

// Before a solve: the entry names the column of an objective, bound or
// matrix value and the row of a right-hand side.
TEST_F(ProbCheck, SolvableDataNamesColumnOrRow) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "s");
  ASSERT_EQ(st, 0);
  const double obj[] = {1, 1}, rhs[] = {1, 2}, lb[] = {-kInf, 0}, ub[] = {kInf, 1};
  const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 1};
  // The copies below accept these infinities, so it is left to the check before the solve to find
  // them: one in column 1 of the matrix, one in row 1 of the right-hand side.
  const double val[] = {1, kInf}, fine[] = {1, 1}, rhsinf[] = {1, -kInf};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhs, "LL", beg, cnt, ind, fine, lb, ub, nullptr), 0);
  EXPECT_EQ(prob_check_solvable(env, lp), 0);  // infinite bounds are bounds
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhs, "LL", beg, cnt, ind, val, lb, ub, nullptr), 0);
  EXPECT_EQ(prob_check_solvable(env, lp), -VNTERR_DBL_MAX);
  // Copying the finite matrix back first leaves the right-hand side as the sole fault.
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, obj, rhsinf, "LL", beg, cnt, ind, fine, lb, ub, nullptr), 0);
  EXPECT_EQ(prob_check_solvable(env, lp), -VNTERR_DBL_MAX);
  ASSERT_EQ(errors.size(), 2u);
  // The prefix "VANTO Error  1233: " is 19 characters long, so the text must start right after it.
  // The blank after the 1 keeps an entry such as 10 from matching.
  EXPECT_EQ(errors[0].find("Numeric entry 1 "), 19u) << errors[0];
  EXPECT_EQ(errors[1].find("Numeric entry 1 "), 19u) << errors[1];
  VNTfreeprob(env, &lp);
}

}  // namespace
