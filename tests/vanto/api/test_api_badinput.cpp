// Wrong calls across the API families: each returns its error code, prints
// it once on the error channel, never crashes, and leaves the problem as it
// was (the next solve finds the earlier optimum). Runs under ASan and UBSan
// with every other test.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "problem/prob_copy.h"
#include "prob_test_env.h"

namespace {

// Shared by the cases so that a NaN or an infinity can stand in a single argument while the other
// arguments of the call stay valid.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// min x + 2 y  s.t.  x + y >= 1,  0 <= x, y <= 10: optimum 1 at x = 1.
const double kObj[] = {1, 2}, kRhs[] = {1}, kVal[] = {1, 1}, kLb[] = {0, 0}, kUb[] = {10, 10};
// Column form of the one row: column 0 starts at entry 0, column 1 at entry 1, each has one entry,
// and both entries lie in row 0. With kVal this gives the coefficients 1 and 1. Many cases below
// swap exactly one of these arrays for a bad one.
const int kBeg[] = {0, 1}, kCnt[] = {1, 1}, kInd[] = {0, 0};

using Call = std::function<int(VNTENVptr, VNTLPptr)>;

// One wrong call. The name goes into the failure trace, code is the value the call has to return,
// and call receives the fixture's environment and problem, so the same entry can run again under
// other parameter settings.
struct Case {
  const char *name;
  int code;
  Call call;
};

// The start of a printed error line. The number is padded to five places, so 1003 gives two spaces
// after "Error": "VANTO Error  1003: ". Comparing with this padded text checks the printed form as
// well as the number.
std::string error_prefix(int code) {
  char b[64];
  std::snprintf(b, sizeof b, "VANTO Error %5d: ", code);
  return b;
}

// Gives each test a problem that is already solved, together with a text image of its data. The
// environment, the problem handle and the captured error lines are used from the base fixture; a
// test clears the captured lines itself before a call whose output it counts.
class BadInput : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "bad");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTcopylp(env, lp, 2, 1, 1, kObj, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb, nullptr), 0);
    ASSERT_EQ(VNTlpopt(env, lp), 0);
    // Taken last, once the copy and the solve have succeeded, so later comparisons are made
    // against a problem known to be good.
    before = data();
  }

  // What a user can read of the problem.
  std::string data() {
    // For the set-up problem the part after the bar reads "1,0,10;2,0,10;1G;0=1 0=1 ": objective,
    // lower and upper bound for each column, then right-hand side with sense for each row, then
    // row=value for each nonzero. The stream keeps its default six significant digits, which is
    // exact for the small whole numbers used here but would hide a tiny change in longer ones.
    std::ostringstream o;
    int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
    o << m << 'x' << n << ' ' << VNTgetobjsen(env, lp) << '|';
    // The nonzero buffers hold 64 entries, against two in the set-up problem. A test that compares
    // data() on a larger problem has to raise this together with the 64 passed to VNTgetcols.
    std::vector<double> c(n), l(n), u(n), b(m), v(64);
    std::vector<char> s(m);
    std::vector<int> beg(n + 1), ind(64);
    int nz = 0, surplus = 0;
    // With no columns the range would be 0 to -1, itself a bad query, so an empty problem is
    // described by its sizes and sense alone. The rows are guarded in the same way.
    if (n > 0) {
      EXPECT_EQ(VNTgetobj(env, lp, c.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetlb(env, lp, l.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetub(env, lp, u.data(), 0, n - 1), 0);
      EXPECT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), v.data(), 64, &surplus, 0, n - 1), 0);
    }
    if (m > 0) {
      EXPECT_EQ(VNTgetrhs(env, lp, b.data(), 0, m - 1), 0);
      EXPECT_EQ(VNTgetsense(env, lp, s.data(), 0, m - 1), 0);
    }
    for (int j = 0; j < n; ++j) o << c[j] << ',' << l[j] << ',' << u[j] << ';';
    for (int i = 0; i < m; ++i) o << b[i] << s[i] << ';';
    for (int k = 0; k < nz; ++k) o << ind[k] << '=' << v[k] << ' ';
    return o.str();
  }

  // The call gives `code`, printed once (a 1200 after the range lines that
  // name the index); the data are unchanged and solve to the earlier optimum.
  void expect_refused(const Case &c) {
    // The trace adds the case name to each failure below, which matters because all cases share
    // these same few checks.
    SCOPED_TRACE(c.name);
    // Drops whatever earlier calls printed, so the lines counted below come from this call alone.
    errors.clear();
    EXPECT_EQ(c.call(env, lp), c.code);
    // A fatal check, because errors.back() and errors[k] below need at least one line. It leaves
    // only this function; the caller's loop goes on with the next case.
    ASSERT_FALSE(errors.empty());
    // Looks at each line but the last. With one line the body does not run. Earlier lines are
    // accepted only for the index range code, only with prefix 1205 or 1206, and only up to three
    // lines in total, so at most two range lines may come before the 1200.
    for (size_t k = 0; k + 1 < errors.size(); ++k)
      EXPECT_TRUE(c.code == VNTERR_INDEX_RANGE && errors.size() <= 3 &&
                  (errors[k].rfind(error_prefix(1205), 0) == 0 || errors[k].rfind(error_prefix(1206), 0) == 0))
          << errors[k];
    // rfind with position 0 can match only at the very start, so a result of 0 means that the line
    // begins with the prefix.
    EXPECT_EQ(errors.back().rfind(error_prefix(c.code), 0), 0u) << errors.back();
    // Cleared a second time so that the last check proves that reading the data, solving again and
    // asking for the result print nothing.
    errors.clear();
    EXPECT_EQ(data(), before);
    // Solving again catches damage that data() cannot show, such as internal state left half
    // changed by the refused call.
    EXPECT_EQ(VNTlpopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
    // Exact comparison is meant: x = 1 and y = 0 give 1*1 + 2*0 = 1, with no rounding involved.
    EXPECT_EQ(obj, 1.0);
    EXPECT_TRUE(errors.empty());
  }

  // The text of data() right after SetUp. Nothing updates it later, so a test that changes the
  // problem on purpose cannot compare with it afterwards.
  std::string before;
};

// VNTcopylp with the objective sense fixed at 1 and the range values optional, which keeps each
// case on one line with its single bad argument in view.
int copy(VNTENVptr e, VNTLPptr p, int ncols, int nrows, const double *obj, const double *rhs, const char *sense,
         const int *beg, const int *cnt, const int *ind, const double *val, const double *lb, const double *ub,
         const double *rng = nullptr) {
  return VNTcopylp(e, p, ncols, nrows, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng);
}

// Makes the problem a MIP (column 0 integer) while a call that needs one
// runs, and an LP again afterwards.
struct MipFor {
  // Kept as members because the destructor needs the same handles to undo the change.
  VNTENVptr e;
  VNTLPptr p;
  // The status is not looked at here. If the change did not take effect, the call under test would
  // face an LP and its own return code would have to show it.
  MipFor(VNTENVptr env, VNTLPptr lp) : e(env), p(lp) {
    const int c[] = {0};
    VNTchgctype(e, p, 1, c, "I");
  }
  // Runs after the return expression of the enclosing call has been evaluated, so the code being
  // tested is already fixed when the type changes back. expect_refused then reads and solves an LP
  // again; left as a MIP, the problem would no longer be in the state that SetUp made.
  ~MipFor() { VNTchgprobtype(e, p, VNTPROB_LP); }
};

// Building and changing problems: indices, counts, begins, letters and NaN
// are refused whatever the data-check parameter says.
std::vector<Case> changing_cases() {
  // These arrays are static because the lambdas below capture nothing and run after this function
  // has returned. In the index arrays the first entry is valid and the second is wrong, so a check
  // that looked only at the first entry would let them pass.
  static const int ind7[] = {0, 7}, indneg[] = {0, -3}, indmax[] = {0, INT_MAX};
  // cntbig asks for two entries in column 1 while the problem has one row. overlap goes with
  // beg00: both columns begin at entry 0 and column 0 owns entries 0 and 1, so column 1 starts
  // inside it.
  static const int begneg[] = {0, -5}, cntneg[] = {1, -1}, cntbig[] = {1, 2}, overlap[] = {2, 1};
  static const int beg00[] = {0, 0};
  // In nan2 the first value is NaN, in valnan the second, so both ends of an array are covered.
  static const double nan2[] = {kNaN, 1}, nan1[] = {kNaN}, valnan[] = {1, kNaN};
  // The names count entries or describe the value, not the index: one is a list holding index 0,
  // which exists both as a row and as a column. two holds index 2, one past the last column and
  // beyond the only row.
  static const int one[] = {0}, two[] = {2}, neg[] = {-1};
  static const double three[] = {3}, nanv[] = {kNaN};
  // The cases run in this order on one and the same problem. Each has to leave it as found, or the
  // data comparison fails in that case or in the ones after it. A new case that needs extra
  // objects must remove them before it returns.
  return {
      {"copylp row index 7", 1203, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, kCnt, ind7, kVal, kLb, kUb); }},
      {"copylp row index -3", 1203, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, kCnt, indneg, kVal, kLb, kUb); }},
      {"copylp row index INT_MAX", 1203, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, kCnt, indmax, kVal, kLb, kUb); }},
      {"copylp begins descending", 1226, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", begneg, kCnt, kInd, kVal, kLb, kUb); }},
      {"copylp negative count", 1227, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, cntneg, kInd, kVal, kLb, kUb); }},
      {"copylp count above rows", 1227, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, cntbig, kInd, kVal, kLb, kUb); }},
      {"copylp overlapping columns", 1228, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 2, kObj, kLb, "GG", beg00, overlap, kInd, kVal, kLb, kUb); }},
      {"copylp negative columns", 1003, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, -2, 1, kObj, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb); }},
      {"copylp negative rows", 1003, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, -1, kObj, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb); }},
      // A repeated index within one row or column would lose a value.
      {"copylp row repeated in a column", 1222, [](VNTENVptr e, VNTLPptr p) {
         // Column 0 owns entries 0 and 1, both in row 1 with values 1 and 2; column 1 owns entry 2
         // in row 0. The begins and counts are in order, so the repeated row is the only fault.
         const int b[] = {0, 2}, c[] = {2, 1}, i[] = {1, 1, 0};
         const double v[] = {1, 2, 1}, rhs[] = {1, 1};
         return copy(e, p, 2, 2, kObj, rhs, "GG", b, c, i, v, kLb, kUb);
       }},
      {"addrows column repeated in a row", 1222, [](VNTENVptr e, VNTLPptr p) {
         // The new row would read 2x + y + 3x. The two entries of column 0 are not neighbours, so
         // comparing each index with the one before it would not find the repetition.
         const int b[] = {0}, i[] = {0, 1, 0};
         const double v[] = {2, 1, 3};
         return VNTaddrows(e, p, 0, 1, 3, kRhs, "L", b, i, v, nullptr, nullptr);
       }},
      {"addcols row repeated in a column", 1222, [](VNTENVptr e, VNTLPptr p) {
         // The new column names row 0 twice, with 2 and 3.
         const int b[] = {0}, i[] = {0, 0};
         const double v[] = {2, 3};
         return VNTaddcols(e, p, 1, 2, kObj, b, i, v, kLb, kUb, nullptr);
       }},
      {"copyquad row repeated in a column", 1222, [](VNTENVptr e, VNTLPptr p) {
         // Column 0 of the quadratic matrix names row 0 twice; column 1 has one proper entry in
         // row 1.
         const int b[] = {0, 2}, c[] = {2, 1}, i[] = {0, 0, 1};
         const double v[] = {1, 1, 1};
         return VNTcopyquad(e, p, b, c, i, v);
       }},
      {"addusercuts column repeated in a row", 1222, [](VNTENVptr e, VNTLPptr p) {
         // The cut names column 1 twice. The problem is a plain LP here, and the code expected is
         // still the one for the repeated index.
         const int b[] = {0}, i[] = {1, 1};
         const double v[] = {1, 2};
         return VNTaddusercuts(e, p, 1, 2, kRhs, "L", b, i, v, nullptr);
       }},
      {"addlazyconstraints column repeated in a row", 1222, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0}, i[] = {1, 1};
         const double v[] = {1, 2};
         return VNTaddlazyconstraints(e, p, 1, 2, kRhs, "L", b, i, v, nullptr);
       }},
      {"copylpwnames negative columns", 1003, [](VNTENVptr e, VNTLPptr p) {
         // The name array takes plain char pointers, hence the cast of the literal. The count of
         // -1 has to be refused before it is used to walk the names or the columns.
         char *names[] = {const_cast<char *>("x")};
         return VNTcopylpwnames(e, p, -1, 1, 1, kObj, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb, nullptr, names, nullptr);
       }},
      {"copylp null objective", 1004, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, nullptr, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb); }},
      {"copylp sense X", 1215, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "X", kBeg, kCnt, kInd, kVal, kLb, kUb); }},
      {"copylp NaN objective", 1225, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, nan2, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb); }},
      {"copylp NaN rhs", 1225, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, nan1, "G", kBeg, kCnt, kInd, kVal, kLb, kUb); }},
      {"copylp NaN coefficient", 1225, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, kCnt, kInd, valnan, kLb, kUb); }},
      {"copylp NaN lower bound", 1225, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, kCnt, kInd, kVal, nan2, kUb); }},
      {"copylp NaN upper bound", 1225, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, nan2); }},
      {"copylp NaN range", 1225, [](VNTENVptr e, VNTLPptr p) { return copy(e, p, 2, 1, kObj, kRhs, "R", kBeg, kCnt, kInd, kVal, kLb, kUb, nan1); }},
      {"copylp null problem", 1009, [](VNTENVptr e, VNTLPptr) { return copy(e, nullptr, 2, 1, kObj, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb); }},
      {"chgobj NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTchgobj(e, p, 1, one, nanv); }},
      {"chgobj column 2", 1201, [](VNTENVptr e, VNTLPptr p) { return VNTchgobj(e, p, 1, two, three); }},
      {"chgobj column -1", 1201, [](VNTENVptr e, VNTLPptr p) { return VNTchgobj(e, p, 1, neg, three); }},
      {"chgobj negative count", 1003, [](VNTENVptr e, VNTLPptr p) { return VNTchgobj(e, p, -1, one, three); }},
      {"chgobj null values", 1004, [](VNTENVptr e, VNTLPptr p) { return VNTchgobj(e, p, 1, one, nullptr); }},
      {"chgrhs NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTchgrhs(e, p, 1, one, nanv); }},
      {"chgrhs row 2", 1203, [](VNTENVptr e, VNTLPptr p) { return VNTchgrhs(e, p, 1, two, three); }},
      {"chgrngval NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTchgrngval(e, p, 1, one, nanv); }},
      {"chgsense letter X", 1215, [](VNTENVptr e, VNTLPptr p) { return VNTchgsense(e, p, 1, one, "X"); }},
      {"chgsense row -1", 1203, [](VNTENVptr e, VNTLPptr p) { return VNTchgsense(e, p, 1, neg, "L"); }},
      {"chgbds NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTchgbds(e, p, 1, one, "L", nanv); }},
      {"chgbds letter Z", 1229, [](VNTENVptr e, VNTLPptr p) { return VNTchgbds(e, p, 1, one, "Z", three); }},
      {"chgbds column 2", 1201, [](VNTENVptr e, VNTLPptr p) { return VNTchgbds(e, p, 1, two, "U", three); }},
      {"tightenbds letter Z", 1229, [](VNTENVptr e, VNTLPptr p) { return VNTtightenbds(e, p, 1, one, "Z", three); }},
      {"chgcoef NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTchgcoef(e, p, 0, 0, kNaN); }},
      {"chgcoef NaN objective", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTchgcoef(e, p, -1, 0, kNaN); }},
      {"chgcoef row -2", 1200, [](VNTENVptr e, VNTLPptr p) { return VNTchgcoef(e, p, -2, 0, 3); }},
      {"chgcoef column -3", 1200, [](VNTENVptr e, VNTLPptr p) { return VNTchgcoef(e, p, 0, -3, 3); }},
      {"chgcoef row 1", 1200, [](VNTENVptr e, VNTLPptr p) { return VNTchgcoef(e, p, 1, 0, 3); }},
      {"chgcoef objective of rhs", 1211, [](VNTENVptr e, VNTLPptr p) { return VNTchgcoef(e, p, -1, -1, 3); }},
      {"chgcoeflist NaN", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int r[] = {0}, c[] = {1};
         return VNTchgcoeflist(e, p, 1, r, c, nanv);
       }},
      {"chgcoeflist row 5 of three", 1203, [](VNTENVptr e, VNTLPptr p) {
         // The bad row stands between two valid entries, so a check of only the first or the last
         // entry would miss it.
         const int r[] = {0, 5, 0}, c[] = {0, 0, 1};
         const double v[] = {1, 1, 1};
         return VNTchgcoeflist(e, p, 3, r, c, v);
       }},
      {"chgcoeflist negative count", 1003, [](VNTENVptr e, VNTLPptr p) { return VNTchgcoeflist(e, p, -1, one, one, three); }},
      {"newrows NaN rhs", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTnewrows(e, p, 1, nanv, "L", nullptr, nullptr); }},
      {"newrows sense X", 1215, [](VNTENVptr e, VNTLPptr p) { return VNTnewrows(e, p, 1, three, "X", nullptr, nullptr); }},
      {"newrows negative count", 1003, [](VNTENVptr e, VNTLPptr p) { return VNTnewrows(e, p, -1, three, "L", nullptr, nullptr); }},
      {"newcols NaN objective", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTnewcols(e, p, 1, nanv, nullptr, nullptr, nullptr, nullptr); }},
      {"newcols NaN bound", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTnewcols(e, p, 1, three, three, nanv, nullptr, nullptr); }},
      {"addrows column 9", 1201, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0}, i[] = {9};
         return VNTaddrows(e, p, 0, 1, 1, three, "L", b, i, three, nullptr, nullptr);
       }},
      {"addrows NaN coefficient", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0}, i[] = {1};
         return VNTaddrows(e, p, 0, 1, 1, three, "L", b, i, nanv, nullptr, nullptr);
       }},
      {"addrows NaN rhs", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0}, i[] = {1};
         return VNTaddrows(e, p, 0, 1, 1, nanv, "L", b, i, three, nullptr, nullptr);
       }},
      {"addrows begins descending", 1226, [](VNTENVptr e, VNTLPptr p) {
         // The second row begins at entry 0, before the first one at entry 1, which would give the
         // first row a negative length.
         const int b[] = {1, 0}, i[] = {0, 1};
         const double v[] = {1, 1}, r[] = {1, 1};
         return VNTaddrows(e, p, 0, 2, 2, r, "LL", b, i, v, nullptr, nullptr);
       }},
      {"addrows negative nonzeros", 1003, [](VNTENVptr e, VNTLPptr p) { return VNTaddrows(e, p, 0, 1, -1, three, "L", one, one, three, nullptr, nullptr); }},
      {"addcols row 4", 1203, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0}, i[] = {4};
         return VNTaddcols(e, p, 1, 1, three, b, i, three, nullptr, nullptr, nullptr);
       }},
      {"addcols NaN objective", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0}, i[] = {0};
         return VNTaddcols(e, p, 1, 1, nanv, b, i, three, nullptr, nullptr, nullptr);
       }},
      {"addcols NaN upper bound", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0}, i[] = {0};
         return VNTaddcols(e, p, 1, 1, three, b, i, three, nullptr, nanv, nullptr);
       }},
      {"delrows past the end", 1200, [](VNTENVptr e, VNTLPptr p) { return VNTdelrows(e, p, 0, 3); }},
      {"delcols from -1", 1200, [](VNTENVptr e, VNTLPptr p) { return VNTdelcols(e, p, -1, 0); }},
      {"chgcolname column 2", 1201, [](VNTENVptr e, VNTLPptr p) {
         char *names[] = {const_cast<char *>("z")};
         return VNTchgcolname(e, p, 1, two, names);
       }},
      {"chgrowname row -1", 1203, [](VNTENVptr e, VNTLPptr p) {
         char *names[] = {const_cast<char *>("z")};
         return VNTchgrowname(e, p, 1, neg, names);
       }},
      {"copybase status 7", 1253, [](VNTENVptr e, VNTLPptr p) {
         // Only the first column status is wrong; the second column and the row have accepted
         // values.
         const int cs[] = {7, 0}, rs[] = {1};
         return VNTcopybase(e, p, cs, rs);
       }},
      {"copystart NaN value", 1225, [](VNTENVptr e, VNTLPptr p) {
         // The NaN is the second value, and the slack is an ordinary number, so the whole x array
         // has to be looked at.
         const double x[] = {1, kNaN}, slack[] = {0};
         return VNTcopystart(e, p, nullptr, nullptr, x, slack, nullptr, nullptr);
       }},
      {"chgbds on null problem", 1009, [](VNTENVptr e, VNTLPptr) { return VNTchgbds(e, nullptr, 1, one, "L", three); }},
      // Quadratic data: finite numbers only.
      {"chgqpcoef NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTchgqpcoef(e, p, 0, 0, kNaN); }},
      {"chgqpcoef infinite", 1233, [](VNTENVptr e, VNTLPptr p) { return VNTchgqpcoef(e, p, 0, 1, kInf); }},
      {"copyquad infinite", 1233, [](VNTENVptr e, VNTLPptr p) {
         // Column 0 has one entry, in row 0, and column 1 is empty: it begins at 1 with count 0.
         // The infinity is therefore the single quadratic term.
         const int b[] = {0, 1}, c[] = {1, 0}, i[] = {0};
         const double v[] = {kInf};
         return VNTcopyquad(e, p, b, c, i, v);
       }},
      {"copyqpsep NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTcopyqpsep(e, p, nan2); }},
      {"addqconstr NaN rhs", 1225, [](VNTENVptr e, VNTLPptr p) {
         // No linear terms and one quadratic term, 3 times column 0 squared. That term is valid,
         // which leaves the right-hand side as the only fault.
         return VNTaddqconstr(e, p, 0, 1, kNaN, 'L', nullptr, nullptr, one, one, three, nullptr);
       }},
      {"addqconstr infinite term", 1233, [](VNTENVptr e, VNTLPptr p) {
         const double v[] = {kInf};
         return VNTaddqconstr(e, p, 0, 1, 4, 'L', nullptr, nullptr, one, one, v, nullptr);
       }},
      {"addqconstr NaN linear term", 1225, [](VNTENVptr e, VNTLPptr p) {
         return VNTaddqconstr(e, p, 1, 1, 4, 'L', one, nanv, one, one, three, nullptr);
       }},
      // Codes outside their sets, which files would carry as they stand.
      {"chgctype Z", 3021, [](VNTENVptr e, VNTLPptr p) { return VNTchgctype(e, p, 1, one, "Z"); }},
      {"copyctype Z", 3021, [](VNTENVptr e, VNTLPptr p) { return VNTcopyctype(e, p, "CZ"); }},
      {"newcols ctype Z", 3021, [](VNTENVptr e, VNTLPptr p) { return VNTnewcols(e, p, 1, three, nullptr, nullptr, "Z", nullptr); }},
      {"addsos type 7", 3009, [](VNTENVptr e, VNTLPptr p) {
         // One set with columns 0 and 1 and rising weights; only the type letter is outside the
         // accepted set.
         const int b[] = {0}, i[] = {0, 1};
         const double w[] = {1, 2};
         return VNTaddsos(e, p, 1, 2, "7", b, i, w, nullptr);
       }},
      {"copyorder priority -5", 3006, [](VNTENVptr e, VNTLPptr p) {
         // A named object, so it lives until the call has returned. Written as an unnamed
         // temporary it would be destroyed at the end of this statement and VNTcopyorder would see
         // an LP.
         MipFor call(e, p);
         const int prio[] = {-5};
         return VNTcopyorder(e, p, 1, one, prio, nullptr);
       }},
      {"copyorder direction 7", 3007, [](VNTENVptr e, VNTLPptr p) {
         MipFor call(e, p);
         // The priority is valid this time, so the code returned must come from the direction.
         const int prio[] = {1}, dir[] = {7};
         return VNTcopyorder(e, p, 1, one, prio, dir);
       }},
      {"addmipstarts effort 99", 1003, [](VNTENVptr e, VNTLPptr p) {
         MipFor call(e, p);
         // The start itself is sound, column 0 at value 3, and only the effort level is out of
         // range.
         const int b[] = {0}, eff[] = {99};
         return VNTaddmipstarts(e, p, 1, 1, b, one, three, eff, nullptr);
       }},
      // General constraints.
      {"addminexpr NaN coefficient", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         return VNTEaddminexpr(e, p, 0, 1, 1, b, 0, one, nanv, nullptr);
       }},
      {"addminexpr NaN constant", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         return VNTEaddminexpr(e, p, 0, 1, 1, b, kNaN, one, three, nullptr);
       }},
      {"addmaxexpr begin past the entries", 1200, [](VNTENVptr e, VNTLPptr p) {
         // There are two entries in all, yet the second expression begins at entry 4. Reading from
         // there would run past both i and v.
         const int b[] = {0, 4};
         const int i[] = {0, 1};
         const double v[] = {1, 1};
         return VNTEaddmaxexpr(e, p, 0, 2, 2, b, 0, i, v, nullptr);
       }},
      {"addpwl NaN breakpoint", 1225, [](VNTENVptr e, VNTLPptr p) {
         const double bx[] = {0, kNaN}, vals[] = {0, 1};
         return VNTEaddpwl(e, p, 0, 2, bx, 2, 0, 0, vals, 1, nullptr);
       }},
      // FeasOpt preferences and counts.
      {"feasopt NaN preference", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTfeasopt(e, p, nan1, nullptr, nullptr, nullptr); }},
      {"feasoptext negative groups", 1003, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         return VNTfeasoptext(e, p, -1, 1, three, b, one, "u");
       }},
      {"feasoptext negative members", 1003, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         return VNTfeasoptext(e, p, 1, -1, three, b, one, "u");
       }},
      // More entries that take numbers.
      {"setdblparam NaN", 1003, [](VNTENVptr e, VNTLPptr) { return VNTsetdblparam(e, VNT_PARAM_EPOPT, kNaN); }},
      {"addsolnpoolrngfilter NaN bound", 1225, [](VNTENVptr e, VNTLPptr p) {
         // The lower bound is NaN and the upper bound 1. A plain test for lower above upper is
         // false for NaN, so it cannot catch this case.
         MipFor call(e, p);
         return VNTaddsolnpoolrngfilter(e, p, kNaN, 1, 1, one, three, nullptr);
       }},
      {"addsolnpoolrngfilter NaN coefficient", 1225, [](VNTENVptr e, VNTLPptr p) {
         MipFor call(e, p);
         return VNTaddsolnpoolrngfilter(e, p, 0, 1, 1, one, nanv, nullptr);
       }},
      {"addusercuts NaN rhs", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         return VNTaddusercuts(e, p, 1, 1, nanv, "L", b, one, three, nullptr);
       }},
      {"addlazyconstraints NaN coefficient", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         return VNTaddlazyconstraints(e, p, 1, 1, three, "L", b, one, nanv, nullptr);
       }},
      {"addsos NaN weight", 1225, [](VNTENVptr e, VNTLPptr p) {
         MipFor call(e, p);
         const int b[] = {0}, i[] = {0, 1};
         // The NaN is the second weight; comparing it with the first for order gives false either
         // way round.
         const double w[] = {1, kNaN};
         return VNTaddsos(e, p, 1, 2, "1", b, i, w, nullptr);
       }},
      {"addmipstarts NaN value", 1225, [](VNTENVptr e, VNTLPptr p) {
         MipFor call(e, p);
         const int b[] = {0};
         return VNTaddmipstarts(e, p, 1, 1, b, one, nanv, nullptr, nullptr);
       }},
      {"refineconflictext NaN preference", 1225, [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         const char kind[] = {char(VNT_CON_LOWER_BOUND)};
         return VNTrefineconflictext(e, p, 1, 1, nanv, b, one, kind);
       }},
      {"chgmipstarts NaN value", 1225, [](VNTENVptr e, VNTLPptr p) {
         MipFor call(e, p);
         const int b[] = {0}, first[] = {0};
         // A start has to exist before it can be changed. If adding it fails, -1 is returned,
         // which matches no expected code and so shows up as a failure of this case.
         if (VNTaddmipstarts(e, p, 1, 1, b, one, three, nullptr, nullptr)) return -1;
         // The status is kept in a variable so that the clean-up on the next line cannot replace
         // it.
         const int st = VNTchgmipstarts(e, p, 1, first, 1, b, one, nanv, nullptr);
         // Removes the start added above, so that the cases after this one do not inherit it.
         VNTdelmipstarts(e, p, 0, 0);
         return st;
       }},
      {"addsolnpooldivfilter NaN weight", 1225, [](VNTENVptr e, VNTLPptr p) {
         MipFor call(e, p);
         return VNTaddsolnpooldivfilter(e, p, 0, 1, 1, one, nanv, three, nullptr);
       }},
      {"addsetvar NaN value", 1225, [](VNTENVptr e, VNTLPptr p) {
         // The first value of the set is fine and the second is NaN.
         const double v[] = {1, kNaN};
         return VNTEaddsetvar(e, p, 2, v, 0, nullptr, nullptr);
       }},
      {"cacheNewCols NaN objective", 1225, [](VNTENVptr e, VNTLPptr p) {
         // The caching call itself has to return the code; the NaN must not wait in the cache for
         // a later call to trip over. The same holds for the cached rows and nonzeros below.
         return VNTEcacheNewCols(e, p, 1, nanv, nullptr, nullptr, nullptr, nullptr);
       }},
      {"cacheNewRows NaN rhs", 1225, [](VNTENVptr e, VNTLPptr p) {
         return VNTEcacheNewRows(e, p, 1, nanv, "L", nullptr, nullptr);
       }},
      {"cacheNewNZsByNZ NaN", 1225, [](VNTENVptr e, VNTLPptr p) { return VNTEcacheNewNZsByNZ(e, p, 1, one, one, nanv); }},
      {"tuneparamprobset negative file count", 1003, [](VNTENVptr e, VNTLPptr) {
         // Receives the tuning status. Its value is not examined, since only the return code
         // matters here.
         int stat = 0;
         return VNTtuneparamprobset(e, -1, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr, nullptr, 0, nullptr,
                                    nullptr, &stat);
       }},
  };
}

// Runs the whole list twice on one problem, with the data check off and then on, and expects
// identical codes. A check that existed only behind the parameter would fail in the first pass.
TEST_F(BadInput, ChangesAreRefusedWithTheDataCheckOffAndOn) {
  for (int check : {0, 1}) {
    SCOPED_TRACE(check ? "data check on" : "data check off");
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, check), 0);
    // The list is built anew for each pass, and the temporary vector lives as long as the loop
    // does.
    for (const Case &c : changing_cases()) expect_refused(c);
  }
}

// What the error channel says about a wrong call names the offending value
// (the index itself, the file name as it was given) and never shows a text
// with its conversions unfilled. A 1200 without a value in its text comes
// after the range line that names the index; a count's text names its entry.
TEST_F(BadInput, MessagesNameTheOffendingValue) {
  // In five the wrong index stands at position 1. A message that printed the position instead of
  // the value would say 1 and not match the text with 5. The arrays are static so that lambdas
  // without captures can use them.
  static const int five[] = {0, 5}, seven[] = {7}, beg0[] = {0};
  static const double two[] = {1, 2};
  const struct {
    const char *name;
    Call call;
    // A piece of text that at least one printed line must contain; it need not be the line that
    // carries the returned code.
    const char *says;
  } cases[] = {
      {"chgobj column 5 at position 1", [](VNTENVptr e, VNTLPptr p) { return VNTchgobj(e, p, 2, five, two); },
       "Column index 5 out of range"},
      {"chgrhs row 7", [](VNTENVptr e, VNTLPptr p) { return VNTchgrhs(e, p, 1, seven, two); },
       "Row index 7 out of range"},
      {"addrows column 5 at position 1", [](VNTENVptr e, VNTLPptr p) {
         const int b[] = {0};
         return VNTaddrows(e, p, 0, 1, 2, two, "L", b, five, two, nullptr, nullptr);
       }, "Column index 5 out of range"},
      {"addmaxexpr begin past the entries", [](VNTENVptr e, VNTLPptr p) {
         // The second begin is 4 with only two entries, as in the longer list above; here the
         // wording is checked as well as the refusal.
         const int b[] = {0, 4}, i[] = {0, 1};
         return VNTEaddmaxexpr(e, p, 0, 2, 2, b, 0, i, two, nullptr);
       }, "Index is outside range of valid values"},
      {"readcopyprob of a missing .qps file", [](VNTENVptr e, VNTLPptr p) {
         return VNTreadcopyprob(e, p, "/nonexistent/dir/x.qps", nullptr);
       }, "'/nonexistent/dir/x.qps'"},
      {"getcoef row 7", [](VNTENVptr e, VNTLPptr p) {
         double v = 0;
         return VNTgetcoef(e, p, 7, 0, &v);
       }, "VNTgetcoef: 'end' value 7 is greater than 0"},
      {"chgqpcoef column -7", [](VNTENVptr e, VNTLPptr p) { return VNTchgqpcoef(e, p, 0, -7, 1); },
       "VNTchgqpcoef: 'begin' value -7 is less than 0"},
      {"delcols to 9", [](VNTENVptr e, VNTLPptr p) { return VNTdelcols(e, p, 0, 9); },
       "VNTdelcols: 'end' value 9 is greater than 1"},
      {"delqconstrs without any", [](VNTENVptr e, VNTLPptr p) { return VNTdelqconstrs(e, p, 0, 2); },
       "VNTdelqconstrs: 'end' value 2 is greater than -1"},
      {"subset of set variable 3 of one", [](VNTENVptr e, VNTLPptr p) {
         // Creates set variable 0, so the valid range is 0 to 0 and index 3 yields the expected "3
         // is greater than 0". A failed set-up returns -1, which the check for a positive code
         // rejects.
         if (VNTEaddsetvar(e, p, 2, two, 0, nullptr, nullptr)) return -1;
         const int st = VNTEaddsetvarsubset(e, p, 0, 3, 0, nullptr);
         // Takes the set variable out again, after the status has been saved, so that the later
         // cases start without it.
         VNTEdelgconstrs(e, p, VNT_CON_SETVAR, 0, 0);
         return st;
       }, "VNTEaddsetvarsubset: 'end' value 3 is greater than 0"},
      {"lazy row column 5 at position 1", [](VNTENVptr e, VNTLPptr p) {
         const double rhs[] = {1};
         return VNTaddlazyconstraints(e, p, 1, 2, rhs, "L", beg0, five, two, nullptr);
       }, "Column index 5 out of range"},
      {"protected column 5 at position 1", [](VNTENVptr e, VNTLPptr p) { return VNTcopyprotected(e, p, 2, five); },
       "Column index 5 out of range"},
      {"objsa after a MIP", [](VNTENVptr e, VNTLPptr p) {
         double lo[2], up[2];
         const int c[] = {0, 1};
         // Makes both columns integer and solves, so that the last solution belongs to a MIP when
         // sensitivity is asked for. A failure in either step returns -1 and not a code that could
         // pass.
         if (VNTchgctype(e, p, 2, c, "II") || VNTmipopt(e, p)) return -1;
         const int st = VNTobjsa(e, p, 0, 1, lo, up);
         // Back to an LP for the case that follows; st already holds the result.
         VNTchgprobtype(e, p, VNTPROB_LP);
         return st;
       }, "Not available for mixed-integer programs"},
      // Last: a refused copy may leave the problem empty.
      {"copylp count entry 1 negative", [](VNTENVptr e, VNTLPptr p) {
         // Here the message names the position in the count array, entry 1, and not the value -1.
         const int cnt[] = {1, -1};
         return VNTcopylp(e, p, 2, 1, 1, kObj, kRhs, "G", kBeg, cnt, kInd, kVal, kLb, kUb, nullptr);
       }, "Count entry 1 negative or larger than allowed"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    // Any positive code will do, since this test is about the wording. The -1 of a failed
    // preparation does not pass.
    EXPECT_GT(c.call(env, lp), 0);
    ASSERT_FALSE(errors.empty());
    bool found = false;
    for (const std::string &line : errors) {
      // A percent sign left in a line would mean that a conversion in the message text was never
      // filled in. This is checked on each line, not just on the one that matches.
      EXPECT_EQ(line.find('%'), std::string::npos) << line;
      found = found || line.find(c.says) != std::string::npos;
    }
    EXPECT_TRUE(found) << errors[0];
  }
}

// The negative indices that do address something: row -1 is the objective,
// column -1 the right-hand side.
TEST_F(BadInput, ChgcoefObjectiveRowAndRhsColumnAreData) {
  // Both calls overwrite values: the cost of x goes from 1 to 3 and the right-hand side from 1 to
  // 3.
  ASSERT_EQ(VNTchgcoef(env, lp, -1, 0, 3), 0);
  ASSERT_EQ(VNTchgcoef(env, lp, 0, -1, 3), 0);
  double obj[2], rhs[1];
  ASSERT_EQ(VNTgetobj(env, lp, obj, 0, 1), 0);
  ASSERT_EQ(VNTgetrhs(env, lp, rhs, 0, 0), 0);
  EXPECT_EQ(obj[0], 3.0);
  EXPECT_EQ(rhs[0], 3.0);
  // min 3x + 2y, x + y >= 3: y = 3.
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  // y now costs 2 per unit and x costs 3, so the row is met by y alone: 2 * 3 = 6. The result
  // depends on both changes, so losing either one would give another value.
  double v = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &v), 0);
  EXPECT_EQ(v, 6.0);
  // Column -2 is the range value: the row is not ranged.
  EXPECT_EQ(VNTchgcoef(env, lp, 0, -2, 1), VNTERR_NO_RNGVAL);
  // The captured lines are not cleared in this test, so a count of one also shows that the valid
  // calls above printed nothing.
  EXPECT_TRUE(errors.size() == 1 && errors[0].rfind(error_prefix(1216), 0) == 0);
}

// In the begin form the entries before the first begin belong to no vector:
// they are neither read as coefficients nor added.
TEST_F(BadInput, AdditionsWhoseFirstBeginIsNotZero) {
  // Entry 0 pairs index 999 with a NaN, both of which would be refused if they were looked at. The
  // only vector begins at entry 1, so it consists of index 0 with value 3.
  const int beg[] = {1}, ind[] = {999, 0};
  const double val[] = {kNaN, 3}, obj[] = {0}, rhs[] = {5};
  // The nonzero count is 2, the length of the arrays, and includes the skipped entry. The call
  // adds column 2 with a 3 in row 0.
  ASSERT_EQ(VNTaddcols(env, lp, 1, 2, obj, beg, ind, val, nullptr, nullptr, nullptr), 0);
  // The same layout for a row: 999 is skipped and the new row 1 gets a 3 in column 2, the column
  // just added.
  const int colind[] = {999, 2};
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, rhs, "L", beg, colind, val, nullptr, nullptr), 0);
  double a = 0;
  ASSERT_EQ(VNTgetcoef(env, lp, 0, 2, &a), 0);
  EXPECT_EQ(a, 3.0);
  ASSERT_EQ(VNTgetcoef(env, lp, 1, 2, &a), 0);
  EXPECT_EQ(a, 3.0);
  // Two nonzeros from the set-up, one from the new column and one from the new row. A count of 5
  // or 6 would mean that skipped entries had been stored.
  EXPECT_EQ(VNTgetnumnz(env, lp), 4);
  EXPECT_TRUE(errors.empty());
}

// A matrix whose end lies beyond any allocation: 1001, nothing changed.
TEST_F(BadInput, CopyTooLargeToAllocate) {
  // 4 shifted by 60 is 2 to the power 62, which still fits a signed 64-bit number. Eight bytes for
  // each value would make 2 to the power 65, more than 64 bits can count, so a size computed
  // without an overflow check could wrap to something small.
  const int64_t beg[] = {0, int64_t(4) << 60};
  // Column 1 is empty, so no entry is ever to be read at its huge begin; only the size asked for
  // is the problem.
  const int cnt[] = {1, 0};
  errors.clear();
  // Called directly because the begins are 64-bit here, while the int arrays given to VNTcopylp
  // could not hold such a value.
  EXPECT_EQ(prob_copylp_wide(env, lp, 2, 1, 1, kObj, kRhs, "G", beg, cnt, kInd, kVal, kLb, kUb, nullptr), VNTERR_NO_MEMORY);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(error_prefix(1001), 0), 0u);
  EXPECT_EQ(data(), before);
}

// Infinite coefficients, right-hand sides and objective entries pass the
// entry points with the data check off (with it on they are refused with
// 1233); the optimizers refuse them instead of reporting an optimum.
TEST_F(BadInput, OptimizersRefuseInfiniteData) {
  // Each array spoils one part of the model; the remaining parts come from the set-up data. Both
  // signs of infinity occur.
  const double objinf[] = {kInf, 1}, rhsinf[] = {kInf}, valinf[] = {-kInf, 1};
  struct Data {
    const char *name;
    const double *obj, *rhs, *val;
    const char *sense;
  } cases[] = {{"objective", objinf, kRhs, kVal, "G"},
               {"rhs of an L row", kObj, rhsinf, kVal, "L"},
               {"coefficient", kObj, kRhs, valinf, "G"}};
  using Opt = int (*)(VNTENVptr, VNTLPptr);
  // The casts give the list a single element type, from which the loop can be built.
  for (Opt opt : {Opt(VNTlpopt), Opt(VNTdualopt), Opt(VNTprimopt), Opt(VNTsiftopt)}) {
    for (const Data &d : cases) {
      SCOPED_TRACE(d.name);
      // The model is copied afresh for each pair of optimizer and fault, so no result of an
      // earlier round remains. The copy has to succeed: the infinity must get past this entry for
      // the optimizer to meet it.
      ASSERT_EQ(VNTcopylp(env, lp, 2, 1, 1, d.obj, d.rhs, d.sense, kBeg, kCnt, kInd, d.val, kLb, kUb, nullptr), 0);
      errors.clear();
      EXPECT_EQ(opt(env, lp), VNTERR_DBL_MAX);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(error_prefix(1233), 0), 0u) << errors[0];
      EXPECT_NE(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      double v = 0;
      // Asking for the objective value must fail too. Otherwise a caller who ignored the
      // optimizer's code could take an old value for the result.
      EXPECT_NE(VNTgetobjval(env, lp, &v), 0);
    }
  }
  // With the data check on, the same objective is stopped at the copy itself, with the same code
  // and a single line.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, 1), 0);
  errors.clear();
  EXPECT_EQ(VNTcopylp(env, lp, 2, 1, 1, objinf, kRhs, "G", kBeg, kCnt, kInd, kVal, kLb, kUb, nullptr), VNTERR_DBL_MAX);
  EXPECT_EQ(errors.size(), 1u);
}

// Queries with ranges or indices outside the problem.
TEST_F(BadInput, QueriesWithBadRanges) {
  // Output buffers for the lambdas, which hold them by reference; that works because the cases
  // live and run inside this test. They are small on purpose: a query that obeyed a range such as
  // 0 to INT_MAX would write far past them.
  double d[8];
  char s[8];
  int beg[4], ind[8], nz = 0, surplus = 0;
  char *names[4];
  char store[64];
  // The problem has columns 0 and 1 and row 0, so 2 is the first bad column and 1 the first bad
  // row. INT_MIN and INT_MAX are there because computing end - begin + 1 with them can overflow an
  // int.
  const Case cases[] = {
      {"getobj from -1", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetobj(e, p, d, -1, 0); }},
      {"getobj to 2", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetobj(e, p, d, 0, 2); }},
      {"getrhs to 1", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetrhs(e, p, d, 0, 1); }},
      {"getsense from 5", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetsense(e, p, s, 5, 5); }},
      {"getlb to INT_MAX", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetlb(e, p, d, 0, INT_MAX); }},
      {"getub from INT_MIN", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetub(e, p, d, INT_MIN, 0); }},
      {"getcols to 3", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetcols(e, p, &nz, beg, ind, d, 8, &surplus, 0, 3); }},
      {"getrows from -2", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetrows(e, p, &nz, beg, ind, d, 8, &surplus, -2, 0); }},
      {"getcolname to 2", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetcolname(e, p, names, store, 64, &surplus, 0, 2); }},
      {"getx to 2", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetx(e, p, d, 0, 2); }},
      {"getpi from -1", 1200, [&](VNTENVptr e, VNTLPptr p) { return VNTgetpi(e, p, d, -1, 0); }},
      {"getobj null problem", 1009, [&](VNTENVptr e, VNTLPptr) { return VNTgetobj(e, nullptr, d, 0, 0); }},
      {"getobj null output", 1004, [&](VNTENVptr e, VNTLPptr p) { return VNTgetobj(e, p, nullptr, 0, 1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    EXPECT_EQ(c.call(env, lp), c.code);
    // A range fault names the function on one line and the API exit adds
    // the code's own line; every fault is printed, none twice.
    ASSERT_FALSE(errors.empty());
    // One line for a simple fault, two for a range fault; a third would mean that something was
    // printed twice.
    EXPECT_LE(errors.size(), 2u);
    EXPECT_EQ(errors.back().rfind(error_prefix(c.code), 0), 0u) << errors.back();
    // Queries must not alter the problem, even when they fail.
    EXPECT_EQ(data(), before);
  }
}

// File entries with paths that are missing, empty, truncated or a
// directory: an error, no crash, and the problem keeps its data.
TEST_F(BadInput, FilesThatCannotBeRead) {
  // A writable array and not a pointer to a literal, because mkdtemp replaces the X characters in
  // place.
  char dir[] = "/tmp/vanto_badinput_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir, missing = d + "/none.lp", empty = d + "/empty.lp";
  // Opening for writing and closing at once leaves a file of zero bytes.
  std::fclose(std::fopen(empty.c_str(), "w"));
  // Truncated files: the first half of a compressed model and of a SAV file,
  // and a solution file cut inside an element.
  auto cut_half = [](const std::string &from, const std::string &to) {
    std::string bytes;
    FILE *in = std::fopen(from.c_str(), "rb");
    // c is an int so that EOF stays distinct from a byte of value 255, which compressed and binary
    // files may well contain.
    for (int c; (c = std::fgetc(in)) != EOF;) bytes += char(c);
    std::fclose(in);
    FILE *out = std::fopen(to.c_str(), "wb");
    // Half the length, rounded down: of 101 bytes, 50 are written. The beginning stays intact, so
    // a reader gets past the file's opening bytes before the data run out.
    std::fwrite(bytes.data(), 1, bytes.size() / 2, out);
    std::fclose(out);
  };
  // The whole files must be written before the cuts are made from them. The solution file relies
  // on the solve done in SetUp.
  ASSERT_EQ(VNTwriteprob(env, lp, (d + "/whole.mps.gz").c_str(), nullptr), 0);
  ASSERT_EQ(VNTsavwrite(env, lp, (d + "/whole.sav").c_str()), 0);
  ASSERT_EQ(VNTsolwrite(env, lp, (d + "/whole.sol").c_str()), 0);
  cut_half(d + "/whole.mps.gz", d + "/cut.mps.gz");
  cut_half(d + "/whole.sav", d + "/cut.sav");
  cut_half(d + "/whole.sol", d + "/cut.sol");
  using Read = int (*)(VNTENVptr, VNTLPptr, const char *);
  const struct {
    const char *name;
    Read read;
    // Each reader has its own list. The directory itself is in all of them; the empty and cut
    // files are given only to the model and solution readers.
    std::vector<std::string> paths;
  } readers[] = {
      {"readcopyprob", [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTreadcopyprob(e, p, n, nullptr); },
       {missing, empty, d + "/cut.mps.gz", d + "/cut.sav", d}},
      {"readcopybase", [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTreadcopybase(e, p, n); },
       {missing, d}},
      {"readcopysol", [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTreadcopysol(e, p, n); },
       {missing, empty, d + "/cut.sol", d}},
      {"readcopyvec", [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTreadcopyvec(e, p, n); }, {missing, d}},
      {"readcopyparam", [](VNTENVptr e, VNTLPptr, const char *n) { return VNTreadcopyparam(e, n); }, {missing, d}},
  };
  for (const auto &r : readers) {
    for (const std::string &path : r.paths) {
      SCOPED_TRACE(std::string(r.name) + " " + path);
      errors.clear();
      // Any nonzero code is accepted, since the reason differs from path to path; what counts is
      // that an error is returned, something is printed and the data stay.
      EXPECT_NE(r.read(env, lp, path.c_str()), 0);
      EXPECT_FALSE(errors.empty());
      EXPECT_EQ(data(), before);
    }
    SCOPED_TRACE(std::string(r.name) + " null name");
    // A null name is tried once for each reader, and here only the return code is checked.
    EXPECT_NE(r.read(env, lp, nullptr), 0);
  }
  // Writers into a directory or a folder that does not exist.
  using Write = int (*)(VNTENVptr, VNTLPptr, const char *);
  const Write writers[] = {
      [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTwriteprob(e, p, n, nullptr); },
      [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTwriteprob(e, p, n, "LP"); },
      [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTsolwrite(e, p, n); },
      [](VNTENVptr e, VNTLPptr p, const char *n) { return VNTmbasewrite(e, p, n); },
      [](VNTENVptr e, VNTLPptr, const char *n) { return VNTwriteparam(e, n); },
  };
  // Each writer gets the directory itself as the file name, and then a path whose folders do not
  // exist, so that opening the output fails in two different ways.
  for (Write w : writers)
    for (const std::string &path : {d, d + "/no/such/dir/out.lp"}) {
      SCOPED_TRACE(path);
      EXPECT_NE(w(env, lp, path.c_str()), 0);
    }
  EXPECT_EQ(data(), before);
  // These are the files created above. They have to go first, because rmdir removes only an empty
  // directory.
  for (const char *f : {"/empty.lp", "/whole.mps.gz", "/whole.sav", "/whole.sol", "/cut.mps.gz", "/cut.sav", "/cut.sol"})
    std::remove((d + f).c_str());
  rmdir(dir);
}

// Optimizers with null, freed or foreign problems and without an
// environment.
TEST_F(BadInput, OptimizersWithBadHandles) {
  int st = 0;
  VNTLPptr gone = VNTcreateprob(env, &st, "gone");
  ASSERT_EQ(st, 0);
  // A second copy of the address, so that the old value remains available whatever VNTfreeprob
  // does to the pointer passed to it.
  VNTLPptr stale = gone;
  VNTENVptr other = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  // A live problem, but one that belongs to the second environment. It shows that a valid handle
  // is not enough and that the owner is checked as well.
  VNTLPptr foreign = VNTcreateprob(other, &st, "foreign");
  ASSERT_EQ(st, 0);
  // Freed only now, so that the foreign problem cannot take its address.
  ASSERT_EQ(VNTfreeprob(env, &gone), 0);
  using Opt = int (*)(VNTENVptr, VNTLPptr);
  const struct {
    const char *name;
    Opt opt;
  } opts[] = {{"lpopt", VNTlpopt}, {"dualopt", VNTdualopt}, {"primopt", VNTprimopt}, {"siftopt", VNTsiftopt}};
  for (const auto &o : opts) {
    SCOPED_TRACE(o.name);
    // A null problem and a freed one give the same code. The freed handle therefore has to be
    // recognised without reading the memory it points to, which the address sanitizer would
    // report.
    EXPECT_EQ(o.opt(env, nullptr), VNTERR_NO_PROBLEM);
    EXPECT_EQ(o.opt(env, stale), VNTERR_NO_PROBLEM);
    EXPECT_EQ(o.opt(env, foreign), VNTERR_LP_NOT_IN_ENVIRONMENT);
    EXPECT_EQ(o.opt(nullptr, lp), VNTERR_NO_ENVIRONMENT);
    // With both handles null the environment's code is expected, so the environment has to be
    // checked before the problem.
    EXPECT_EQ(o.opt(nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
    // The refused calls must not disturb the fixture's own problem, which keeps its optimal status
    // from SetUp.
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  // The problem is freed through its own environment, and before that environment is closed.
  VNTfreeprob(other, &foreign);
  VNTcloseVANTO(&other);
  EXPECT_EQ(data(), before);
}

}  // namespace
