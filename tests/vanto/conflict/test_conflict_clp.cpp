// VNTclpwrite: the conflict LP file holds the kept rows and bounds under
// default names by the caller's index, the sum of the equality rows as a
// comment (absent when it cancels), reads back as an infeasible problem,
// is the same when written twice, and leaves the caller's problem alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/param.h"
#include "conflict/conflict.h"
#include "conflict_test_util.h"
#include "problem/prob_lp.h"

namespace {

using namespace conflict_check;

// Checks the LP file written from a stored conflict, first as text and then by reading it back.
// load() turns dense rows into lp; a test then refines it, or stores a hand-made conflict, and
// calls VNTclpwrite on `path`. That order is needed: with no conflict stored the writer returns
// VNTERR_NO_CONFLICT, and a change of a right-hand side drops the stored one. TearDown frees the
// problem before the environment and removes the file.
struct row {
  std::vector<double> a;
  char sense;
  double rhs;
};

std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ConflictClp : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
    path = "clp_" + std::to_string(::getpid()) + ".lp";
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    std::remove(path.c_str());
    if (env) VNTcloseVANTO(&env);
  }

  // Replaces the problem of an earlier call, so one test can load several. The objective is all
  // ones, minimised, and there are no ranges. Every row must list a coefficient for each column,
  // zeros included.
  void load(const char *name, const std::vector<double> &lb, const std::vector<double> &ub,
            const std::vector<row> &rows) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name);
    ASSERT_NE(lp, nullptr);
    const int n = int(lb.size()), m = int(rows.size());
    std::vector<int> beg(sz(n)), cnt(sz(n)), ind;
    std::vector<double> val, obj(sz(n), 1.0), rhs;
    std::vector<char> sense;
    for (int j = 0; j < n; ++j) {
      // The matrix is passed by columns without its zeros. In the case "small" below, x1 is in
      // rows 2 and 5, x2 in 3, 4 and 5, x3 in 0, 1, 2 and 4, so beg = {0, 2, 5} and cnt = {2, 3,
      // 4}.
      beg[sz(j)] = int(ind.size());
      for (int i = 0; i < m; ++i)
        if (rows[sz(i)].a[sz(j)] != 0.0) {
          ind.push_back(i);
          val.push_back(rows[sz(i)].a[sz(j)]);
        }
      cnt[sz(j)] = int(ind.size()) - beg[sz(j)];
    }
    for (const row &r : rows) {
      sense.push_back(r.sense);
      rhs.push_back(r.rhs);
    }
    // The extra entry lies beyond the range of every column; it keeps the two vectors from being
    // empty, where data() may be null, when the matrix has no nonzeros.
    ind.push_back(0);
    val.push_back(0.0);
    ASSERT_EQ(VNTcopylp(env, lp, n, m, VNT_MIN, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), lb.data(), ub.data(), nullptr),
              0);
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string path;
};

TEST_F(ConflictClp, FileHoldsTheConflictAndReadsBackInfeasible) {
  const double INF = VNT_INFBOUND;
  struct clp_case {
    const char *what;
    const char *name;
    std::vector<double> lb, ub;
    std::vector<row> rows;
    int method;
    std::vector<const char *> present, absent;
  };
  // Each problem has a single conflict, so the expected names are fixed. In the first, x1 <= 2 and
  // x2 <= 3 (row 3) allow at most 5 where row 5 asks for 10; these rows become c4 and c6, and x3
  // is in neither. In the second, the coefficients of the two rows add up to zero, which leaves no
  // sum to print.
  const std::vector<clp_case> cases = {
      {"row 5 is named c6; the sum row follows its comment",
       "small",
       {0, 0, 0},
       {2, INF, INF},
       {{{0, 0, 1}, 'G', 1},
        {{0, 0, 1}, 'L', 9},
        {{1, 0, 1}, 'L', 50},
        {{0, 1, 0}, 'L', 3},
        {{0, 1, 1}, 'L', 40},
        {{1, 1, 0}, 'E', 10}},
       6,
       {"\\Problem name: small_conflict\n", " c6: ", " c4: ", "\\Sum of equality rows in the conflict:\n",
        "\\ sum_eq: "},
       {" c1: ", " c2: ", " c3: ", " c5: ", "x3"}},
      {"equality rows that cancel: no sum row",
       "cancel",
       {-INF, -INF},
       {INF, INF},
       {{{1, -1}, 'E', 0}, {{-1, 1}, 'E', 1}},
       0,
       {"\\Problem name: cancel_conflict\n", " c1: ", " c2: "},
       {"sum_eq", "Sum of equality rows"}},
      {"a conflict of one equality row: the row, then its sum repeating it as a comment",
       "one",
       {0, 0},
       {1, 1},
       {{{1, 1}, 'E', 5}, {{1, 0}, 'L', 9}},
       0,
       {" c1: ", "\\Sum of equality rows in the conflict:\n", "\\ sum_eq: "},
       {" c2: "}},
      {"a problem without a name",
       "",
       {4},
       {INF},
       {{{1}, 'L', 3}},
       0,
       {"\\Problem name: _conflict\n", " c1: ", "x1 >= 4"},
       {"sum_eq"}},
  };
  for (const clp_case &c : cases) {
    SCOPED_TRACE(c.what);
    load(c.name, c.lb, c.ub, c.rows);
    ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, c.method), 0);
    int nr = 0, nc = 0;
    ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
    const std::string before = dump_problem(env, lp);
    ASSERT_EQ(VNTclpwrite(env, lp, path.c_str()), 0);
    const std::string text = slurp(path);
    for (const char *s : c.present) EXPECT_NE(text.find(s), std::string::npos) << s << " in\n" << text;
    for (const char *s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << s << " in\n" << text;
    ASSERT_EQ(VNTclpwrite(env, lp, path.c_str()), 0);
    EXPECT_EQ(slurp(path), text) << "written twice";
    EXPECT_EQ(dump_problem(env, lp), before);
    conflict cf = get_conflict(env, lp);
    EXPECT_EQ(cf.status, VNT_STAT_CONFLICT_MINIMAL) << "the result stays";

    int st = 0;
    VNTLPptr back = VNTcreateprob(env, &st, "back");
    ASSERT_EQ(VNTreadcopyprob(env, back, path.c_str(), nullptr), 0);
    // In the first case nr is 2, for c4 and c6. The sum line begins with a backslash, which starts
    // a comment in the LP format, so it adds no row.
    EXPECT_EQ(VNTgetnumrows(env, back), nr) << "the sum row is a comment";
    ASSERT_EQ(VNTlpopt(env, back), 0);
    EXPECT_TRUE(infeasible(VNTgetstat(env, back)));
    VNTfreeprob(env, &back);
  }
}

TEST_F(ConflictClp, NoConflictNoFile) {
  load("none", {0}, {2}, {{{1}, 'G', 3}});
  EXPECT_EQ(VNTclpwrite(env, lp, path.c_str()), VNTERR_NO_CONFLICT);
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  ASSERT_EQ(VNTclpwrite(env, lp, path.c_str()), 0);
  // A change of a right-hand side frees the result.
  const int i = 0;
  // The row becomes x >= 1, which agrees with x <= 2. One change thus both drops the stored
  // conflict and makes the problem feasible for the refinement that follows.
  const double rhs = 1;
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &i, &rhs), 0);
  EXPECT_EQ(VNTclpwrite(env, lp, path.c_str()), VNTERR_NO_CONFLICT);
  // A feasible problem leaves no conflict either.
  nr = nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_FEASIBLE);
  EXPECT_EQ(VNTclpwrite(env, lp, path.c_str()), VNTERR_NO_CONFLICT);
}

}  // namespace

namespace {

// SOS and indicators that no group names stay in the file, with their
// columns, and come back when the file is read.
TEST_F(ConflictClp, SosAndIndicatorsAreKept) {
  // x in [0, 2] with x >= 3 is the conflict; z, w form an SOS and b -> w <= 1
  // an indicator, all outside it.
  load("special", {0, 0, 0, 0}, {2, 5, 5, 1}, {{{1, 0, 0, 0}, 'G', 3}, {{0, 1, 1, 0}, 'L', 8}});
  ASSERT_EQ(VNTcopyctype(env, lp, "CCCB"), 0);
  const int sbeg = 0, sind[] = {1, 2};
  const double swt[] = {1, 2};
  const char stype = '1';
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, &stype, &sbeg, sind, swt, nullptr), 0);
  const int lind = 2;
  const double lval = 1;
  ASSERT_EQ(VNTaddindconstr(env, lp, 3, 0, 1, 1.0, 'L', &lind, &lval, "ind1"), 0);
  // The conflict as a refinement would leave it: row 0 and x's upper bound
  // members, the other row and bounds excluded; the SOS and the indicator
  // are in no group.
  const int64_t gbeg[] = {0, 1, 2, 3, 4};
  const int32_t gind[] = {0, 1, 0, 1, 2};
  const char gkind[] = {VNT_CON_LINEAR, VNT_CON_LINEAR, VNT_CON_UPPER_BOUND, VNT_CON_UPPER_BOUND,
                        VNT_CON_UPPER_BOUND};
  const int32_t gstat[] = {VNT_CONFLICT_MEMBER, VNT_CONFLICT_EXCLUDED, VNT_CONFLICT_MEMBER, VNT_CONFLICT_EXCLUDED,
                           VNT_CONFLICT_EXCLUDED};
  int st = 0;
  // The conflict is stored after the SOS and the indicator are added, because a change of the
  // problem can drop it, as the right-hand side does in the test above.
  lp->conflict = conflict_result_create(lp, VNT_STAT_CONFLICT_MINIMAL, CONFLICT_OPT, 1, 5, 5, gbeg, gind, gkind,
                                        gstat, &st);
  ASSERT_EQ(st, 0);
  const std::string before = dump_problem(env, lp);
  ASSERT_EQ(VNTclpwrite(env, lp, path.c_str()), 0);
  EXPECT_EQ(dump_problem(env, lp), before);
  const std::string text = slurp(path);
  // The one kept row holds only x1. The SOS needs x2 and x3, and the indicator needs its binary x4
  // and the bounded x3.
  for (const char *s : {"SOS", "ind1", "x4", "x2", "x3"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  VNTLPptr back = VNTcreateprob(env, &st, "back");
  ASSERT_EQ(VNTreadcopyprob(env, back, path.c_str(), nullptr), 0);
  EXPECT_EQ(VNTgetnumsos(env, back), 1);
  EXPECT_EQ(VNTgetnumindconstrs(env, back), 1);
  EXPECT_EQ(VNTgetnumrows(env, back), 1) << "only the conflict's row";
  VNTfreeprob(env, &back);
}

}  // namespace
