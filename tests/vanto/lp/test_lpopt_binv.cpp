// Basis queries through the C API after a simplex solve: rows and columns of
// the basis inverse and of the tableau against dense references built from
// the user's data, the solves, the basis position of a variable, the
// objective offset and the partial basis, on scaled and unscaled problems.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "lp/lpopt_binv.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto_params.h"

namespace {

using matrix = std::vector<std::vector<double>>;

// A badly scaled LP (coefficients over six orders of magnitude) with 'L',
// 'G', 'E' and 'R' rows and a boxed column, so that scaling is active and
// every kind of basic variable can occur.
dense_lp badly_scaled() {
  dense_lp p;
  p.name = "wide_range";
  // Row 3 caps column 1 before its own upper bound does: 3e3 * x1 <= 10 - 1e-2 * x2 - x4 with x2
  // >= -1 gives x1 <= 10.01 / 3000, about 3.3e-3, below the bound of 5e-3.
  p.obj = {-1, -2e3, 3e-3, -1, 0.5};
  p.lb = {0, 0, -1, 0, 0};
  p.ub = {INF, 5e-3, 4, 8, INF};
  p.a = {{1, 1e3, 0, 2, 0},
         {1e-3, 0, 1e-3, 0, 2e-3},
         {4, 0, -2, 1, 1},
         {0, 3e3, 1e-2, 0, 1},
         {1, 0, 0, -1, 1}};
  p.rhs = {20, 1e-3, 3, 10, 1};
  // Runs parallel to rhs; row 4 is the one 'R' row, so the other entries stay 0.
  p.rng = {0, 0, 0, 0, 5};
  p.sense = "LGELR";
  return p;
}

// The problems the queries run on, each solved with the scaling given.
struct query_case {
  dense_lp lp;
  int scaind;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of query_case. Without it a failing case would be printed as raw bytes.
void PrintTo(const query_case &c, std::ostream *os) { *os << c.lp.name << " SCAIND " << c.scaind; }

// Each problem enters twice, once per scaling value. Problems from lp_table() that do not end
// optimal are left out because SetUp asserts an optimal status before any query runs.
std::vector<query_case> query_cases() {
  std::vector<query_case> t;
  for (int scaind : {-1, 1}) {
    t.push_back({badly_scaled(), scaind});
    for (const dense_lp &p : lp_table())
      if (p.status == VNT_STAT_OPTIMAL) t.push_back({p, scaind});
  }
  return t;
}

class BinvQuery : public LpOptTest, public ::testing::WithParamInterface<query_case> {
 protected:
  // A fatal failure in here keeps the test body from running, so the bodies may rely on an optimal
  // basis and on m and n being set.
  void SetUp() override {
    LpOptTest::SetUp();
    const query_case &c = GetParam();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    // Has to precede the solve, since the queries work on the factor that VNTdualopt leaves
    // behind.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, c.scaind), 0);
    ASSERT_EQ(load_dense(env, lp, c.lp), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    m = int(c.lp.rhs.size());
    n = int(c.lp.obj.size());
  }

  // The user's basis matrix: the column of each basic variable, a unit
  // column with the sign of the slack or range coefficient for a row's own
  // variable.
  matrix basis_matrix() {
    // The ranges of a header index h are tested in ascending order: below n a user column, below
    // ncolsext a range column, below ncolsslack a slack, and from there on an artificial column.
    // The order of the branches matters, as each one relies on the earlier ones having failed.
    const lpdata *d = lp->lpdata;
    matrix b(static_cast<size_t>(m), std::vector<double>(size_t(m), 0.0));
    for (int p = 0; p < m; ++p) {
      const int h = lp->soln->basishead[p];
      if (h < n) {
        // Taken from the test's own dense data and not from lpdata, so the reference does not
        // depend on how the solver stores or scales the matrix.
        for (int i = 0; i < m; ++i) b[size_t(i)][size_t(p)] = GetParam().lp.a[size_t(i)][size_t(h)];
      } else if (h < d->ncolsext) {
        // The first stored entry gives the row and the sign. The magnitude is dropped and replaced
        // by 1, the coefficient in the user's terms.
        const int64_t e = d->matbeg[h];
        b[size_t(d->matind[e])][size_t(p)] = d->matval[e] > 0 ? 1.0 : -1.0;
      } else {
        // Slacks carry their coefficient's sign, artificial columns +1.
        const double sign = h < d->ncolsslack && d->slackcoef[h - d->ncolsext] < 0 ? -1.0 : 1.0;
        b[size_t(lpopt_logical_row(lp, h))][size_t(p)] = sign;
      }
    }
    return b;
  }

  // Columns of B^-1 (by position) and rows of B^-1 (by row).
  matrix inverse_columns() {
    // x[i] holds column i of the inverse, so x[i][p] is the entry at position p and row i: the
    // matrix is stored transposed compared with inverse_rows(), where the same entry is y[p][i].
    matrix x(static_cast<size_t>(m), std::vector<double>(size_t(m)));
    // EXPECT and not ASSERT, because the fatal macros return without a value and need a void
    // function.
    for (int i = 0; i < m; ++i) EXPECT_EQ(VNTbinvcol(env, lp, i, x[size_t(i)].data()), 0);
    return x;
  }
  matrix inverse_rows() {
    matrix y(static_cast<size_t>(m), std::vector<double>(size_t(m)));
    for (int p = 0; p < m; ++p) EXPECT_EQ(VNTbinvrow(env, lp, p, y[size_t(p)].data()), 0);
    return y;
  }

  int m = 0, n = 0;
};

// Absolute tolerance for entries of the inverse, the tableau and the solves; basic values are
// compared with a relative one instead.
constexpr double TOL = 1e-9;

TEST_P(BinvQuery, ScalingIsActiveWhereAsked) {
  if (GetParam().scaind == -1) { EXPECT_FALSE(prob_is_scaled(lp)); }
  // Only the badly scaled problem is required to end up scaled; for the others SCAIND 1 promises
  // nothing here.
  if (GetParam().scaind == 1 && GetParam().lp.name == "wide_range") { EXPECT_TRUE(prob_is_scaled(lp)); }
}

TEST_P(BinvQuery, InverseColumnsAndRowsInvertTheBasis) {
  const matrix b = basis_matrix(), x = inverse_columns(), y = inverse_rows();
  for (int i = 0; i < m; ++i)
    for (int k = 0; k < m; ++k) {
      // bx is entry (k, i) of B * B^-1 and yb is entry (i, k) of B^-1 * B. Both products must give
      // the identity, which checks the column query and the row query independently of each other.
      double bx = 0, yb = 0;
      for (int p = 0; p < m; ++p) bx += b[size_t(k)][size_t(p)] * x[size_t(i)][size_t(p)];
      for (int r = 0; r < m; ++r) yb += y[size_t(i)][size_t(r)] * b[size_t(r)][size_t(k)];
      EXPECT_NEAR(bx, i == k ? 1.0 : 0.0, TOL) << "B times column " << i << " of the inverse, row " << k;
      EXPECT_NEAR(yb, i == k ? 1.0 : 0.0, TOL) << "row " << i << " of the inverse times B, column " << k;
      // Same entry of the inverse through both queries, hence the swapped indices.
      EXPECT_NEAR(x[size_t(i)][size_t(k)], y[size_t(k)][size_t(i)], TOL) << "column and row disagree";
    }
}

TEST_P(BinvQuery, TableauColumnsAndRowsMatchDenseReference) {
  const dense_lp &p = GetParam().lp;
  const matrix x = inverse_columns();
  // Columns: B^-1 a_j from the columns of the inverse; j < 0 the slack's
  // unit column with +1.
  for (int j = -m; j < n; ++j) {
    std::vector<double> got(static_cast<size_t>(m));
    ASSERT_EQ(VNTbinvacol(env, lp, j, got.data()), 0);
    for (int q = 0; q < m; ++q) {
      double want = 0;
      if (j >= 0) {
        for (int i = 0; i < m; ++i) want += x[size_t(i)][size_t(q)] * p.a[size_t(i)][size_t(j)];
      } else {
        // Maps j = -1 to row 0 and j = -m to row m - 1; for example j = -3 reads x[2]. B^-1 times
        // a unit column is just that column of the inverse, so no sum is needed.
        want = x[size_t(-j - 1)][size_t(q)];
      }
      EXPECT_NEAR(got[size_t(q)], want, TOL) << "column " << j << " position " << q;
    }
  }
  // Rows: row q of B^-1 A; exactly 1 at the basic column of the row, 0 at
  // the other basic columns.
  std::vector<int> head(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  for (int q = 0; q < m; ++q) {
    std::vector<double> z(static_cast<size_t>(n));
    ASSERT_EQ(VNTbinvarow(env, lp, q, z.data()), 0);
    for (int j = 0; j < n; ++j) {
      // Position at which column j is basic, or -1. Header entries of a row's own variable are
      // negative and so can never equal j.
      int at = -1;
      for (int r = 0; r < m; ++r)
        if (head[size_t(r)] == j) at = r;
      double want = 0;
      if (at >= 0) {
        want = at == q ? 1.0 : 0.0;
        // Compared without tolerance: the unit entries at basic columns have to be exact, not
        // merely close.
        EXPECT_EQ(z[size_t(j)], want) << "basic column " << j << " in row " << q;
      }
      // The dense sum is formed for nonbasic columns only; for a basic one the loop condition
      // fails at once and want keeps its 0 or 1.
      for (int i = 0; i < m && at < 0; ++i) want += x[size_t(i)][size_t(q)] * p.a[size_t(i)][size_t(j)];
      EXPECT_NEAR(z[size_t(j)], want, TOL) << "row " << q << " column " << j;
    }
  }
}

TEST_P(BinvQuery, SolvesAgreeWithTheInverse) {
  const matrix x = inverse_columns(), y = inverse_rows();
  std::vector<double> v(static_cast<size_t>(m)), w(static_cast<size_t>(m));
  // Gives 1.5, 0.75, 0, -0.75 and so on, so that from four rows on both signs and a zero occur.
  for (int i = 0; i < m; ++i) v[size_t(i)] = 1.5 - 0.75 * i;
  // The solves overwrite their argument, so v is kept for the reference and copied again before
  // the second solve.
  w = v;
  ASSERT_EQ(VNTftran(env, lp, w.data()), 0);
  for (int q = 0; q < m; ++q) {
    double want = 0;
    for (int i = 0; i < m; ++i) want += x[size_t(i)][size_t(q)] * v[size_t(i)];
    EXPECT_NEAR(w[size_t(q)], want, TOL) << "FTRAN position " << q;
  }
  w = v;
  ASSERT_EQ(VNTbtran(env, lp, w.data()), 0);
  for (int i = 0; i < m; ++i) {
    double want = 0;
    // The input is indexed by basis position and the result by row, the reverse of the FTRAN check
    // above.
    for (int q = 0; q < m; ++q) want += v[size_t(q)] * y[size_t(q)][size_t(i)];
    EXPECT_NEAR(w[size_t(i)], want, TOL) << "BTRAN row " << i;
  }
}

TEST_P(BinvQuery, HeaderAndPositionsAgree) {
  std::vector<int> head(static_cast<size_t>(m));
  std::vector<double> xb(static_cast<size_t>(m)), x(static_cast<size_t>(n)), slack(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbhead(env, lp, head.data(), xb.data()), 0);
  // Both outputs are optional.
  ASSERT_EQ(VNTgetbhead(env, lp, nullptr, nullptr), 0);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  for (int p = 0; p < m; ++p) {
    const int h = head[size_t(p)];
    // A value no position can have, so a call that leaves pos unwritten fails the comparison
    // below.
    int pos = -7;
    if (h >= 0) {
      EXPECT_NEAR(xb[size_t(p)], x[size_t(h)], 1e-9 * (1 + std::fabs(x[size_t(h)]))) << "basic value " << p;
      EXPECT_EQ(VNTgetijrow(env, lp, -1, h, &pos), 0);
    } else {
      // A negative header entry h stands for row -h - 1: -1 is row 0, -3 is row 2.
      EXPECT_EQ(VNTgetijrow(env, lp, -h - 1, -1, &pos), 0);
    }
    EXPECT_EQ(pos, p);
  }
  // A nonbasic column is not found.
  for (int j = 0; j < n; ++j) {
    bool basic = false;
    for (int h : head) basic |= h == j;
    if (basic) continue;
    // Starts at a value other than -1 to show that the failing call itself stores -1.
    int pos = 5;
    EXPECT_EQ(VNTgetijrow(env, lp, -1, j, &pos), VNTERR_INDEX_NOT_BASIC);
    EXPECT_EQ(pos, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Lps, BinvQuery, ::testing::ValuesIn(query_cases()),
                         [](const ::testing::TestParamInfo<query_case> &info) {
                           // Test names must be unique, and the suffix keeps the two runs of one
                           // problem apart, as in wide_range_scaled and wide_range_unscaled.
                           return info.param.lp.name + (info.param.scaind == 1 ? "_scaled" : "_unscaled");
                         });

using BinvErrors = LpOptTest;

// Argument and state errors of the queries, each with its code and the
// function name in the range messages.
TEST_F(BinvErrors, CodesAndMessages) {
  dense_lp p = two_by_two();
  ASSERT_EQ(load_dense(env, lp, p), 0);
  // Longer than either dimension of the 2 by 2 problem, so one buffer serves every query.
  std::vector<double> v(8);
  int pos = 0;
  // No factor and no solution yet.
  EXPECT_EQ(VNTbinvcol(env, lp, 0, v.data()), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTbinvrow(env, lp, 0, v.data()), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTbinvacol(env, lp, 0, v.data()), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTbinvarow(env, lp, 0, v.data()), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTftran(env, lp, v.data()), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTbtran(env, lp, v.data()), VNTERR_NO_LU_FACTOR);
  EXPECT_EQ(VNTgetbhead(env, lp, nullptr, v.data()), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetijrow(env, lp, 0, -1, &pos), VNTERR_NO_SOLN);
  EXPECT_NE(errors.find("VANTO Error  1258: No LU factorization exists.\n"), std::string::npos);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  // From here on a factor and a solution exist, so the errors that follow come from the arguments
  // alone.
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  errors.clear();
  struct range_case {
    const char *fname;
    // The four queries share this signature, which lets one table drive them all.
    int (*call)(VNTCENVptr, VNTCLPptr, int, double *);
    int arg;
    const char *line;
  };
  // Valid indices are 0 to 1, except that VNTbinvacol also takes -1 and -2 for the slacks of the
  // two rows; its lower limit is therefore -2 and -3 is the first value refused.
  const range_case ranges[] = {
      {"VNTbinvcol", VNTbinvcol, 2, "VNTbinvcol: 'end' value 2 is greater than 1"},
      {"VNTbinvcol", VNTbinvcol, -1, "VNTbinvcol: 'begin' value -1 is less than 0"},
      {"VNTbinvrow", VNTbinvrow, 2, "VNTbinvrow: 'end' value 2 is greater than 1"},
      {"VNTbinvarow", VNTbinvarow, -3, "VNTbinvarow: 'begin' value -3 is less than 0"},
      {"VNTbinvacol", VNTbinvacol, 2, "VNTbinvacol: 'end' value 2 is greater than 1"},
      {"VNTbinvacol", VNTbinvacol, -3, "VNTbinvacol: 'begin' value -3 is less than -2"},
  };
  for (const range_case &c : ranges) {
    errors.clear();
    EXPECT_EQ(c.call(env, lp, c.arg, v.data()), VNTERR_INDEX_RANGE) << c.fname << " " << c.arg;
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
    EXPECT_EQ(c.call(env, lp, 0, nullptr), VNTERR_NULL_POINTER) << c.fname;
  }
  // One report for a failure of the column body.
  errors.clear();
  EXPECT_EQ(VNTbinvacol(env, lp, 7, v.data()), VNTERR_INDEX_RANGE);
  size_t count = 0;
  // Counts the occurrences of the message by resuming the search one character past each hit.
  for (size_t at = errors.find("VANTO Error  1200"); at != std::string::npos; at = errors.find("VANTO Error  1200", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << errors;
  // Exactly one of row and column may be given, the other being -1. Both given is a range error,
  // while neither given is reported as not basic.
  EXPECT_EQ(VNTgetijrow(env, lp, 0, 0, &pos), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetijrow(env, lp, -1, 2, &pos), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetijrow(env, lp, 2, -1, &pos), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetijrow(env, lp, -1, -1, &pos), VNTERR_INDEX_NOT_BASIC);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(VNTgetijrow(env, lp, 0, -1, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTftran(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetobjoffset(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTbinvcol(nullptr, lp, 0, v.data()), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTbinvcol(env, nullptr, 0, v.data()), VNTERR_NO_PROBLEM);
}

TEST_F(BinvErrors, ObjectiveOffsetAsStored) {
  ASSERT_EQ(load_dense(env, lp, two_by_two()), 0);
  // Nonzero at first, so that the 0 expected next must have been written by the call.
  double off = 1;
  EXPECT_EQ(VNTgetobjoffset(env, lp, &off), 0);
  EXPECT_EQ(off, 0.0);
  // Set directly in the problem data without a solve; the query has to return it with its sign
  // unchanged.
  lp->lpdata->objoffset = -3.5;
  EXPECT_EQ(VNTgetobjoffset(env, lp, &off), 0);
  EXPECT_EQ(off, -3.5);
}

// The partial basis: listed statuses kept, unlisted columns at a finite
// bound or free, unlisted rows basic; checks and codes.
TEST_F(BinvErrors, PartialBasis) {
  dense_lp p;
  p.obj = {1, 1, 1, 1};
  // Column 2's bound of -1e17 counts as infinite: the default status expected for it below is 3,
  // the same as for column 3 with -INF.
  p.lb = {0, -INF, -1e17, -INF};
  p.ub = {INF, 3, INF, INF};
  p.a = {{1, 1, 1, 1}, {1, -1, 1, -1}, {1, 0, 0, 1}};
  p.rhs = {4, 0, 2};
  p.sense = "LGE";
  ASSERT_EQ(load_dense(env, lp, p), 0);
  std::vector<int> cs(4), rs(3);
  // Null arrays are accepted as long as their count is 0.
  ASSERT_EQ(VNTcopypartialbase(env, lp, 0, nullptr, nullptr, 0, nullptr, nullptr), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  // Column 0 sits at its lower bound (0), column 1 has only an upper bound and sits there (2),
  // columns 2 and 3 are free (3).
  EXPECT_EQ(cs, (std::vector<int>{0, 2, 3, 3}));
  EXPECT_EQ(rs, (std::vector<int>{1, 1, 1}));
  // Column 3 is listed twice on purpose. With row 2 made nonbasic and column 3 basic, the basis
  // still has three members for three rows.
  const int rind[] = {2}, rstat[] = {0}, cind[] = {3, 3}, cstat[] = {2, 1};
  ASSERT_EQ(VNTcopypartialbase(env, lp, 1, rind, rstat, 2, cind, cstat), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  EXPECT_EQ(cs, (std::vector<int>{0, 2, 3, 1}));  // the later entry wins
  EXPECT_EQ(rs, (std::vector<int>{1, 1, 0}));
  // Index 4 is one past the last column and also beyond the three rows, so it serves both index
  // checks.
  const int bad[] = {4}, neg[] = {-1}, badstat[] = {7};
  struct partial_case {
    int rcnt;
    const int *rind, *rstat;
    int ccnt;
    const int *cind, *cstat;
    int datacheck, code;
  };
  // Counts, null arrays and the indices 4 and -1 are refused even with datacheck 0. The duplicate
  // column, which the call above accepted, gives 1222 with datacheck 1, and status 7 gives 1253.
  const partial_case cases[] = {
      {-1, rind, rstat, 0, nullptr, nullptr, 0, 1003},
      {0, nullptr, nullptr, -1, nullptr, nullptr, 0, 1003},
      {1, nullptr, rstat, 0, nullptr, nullptr, 0, 1004},
      {0, nullptr, nullptr, 1, cind, nullptr, 0, 1004},
      {0, nullptr, nullptr, 1, bad, cstat, 0, 1201},
      {1, neg, rstat, 0, nullptr, nullptr, 0, 1203},
      {1, bad, rstat, 0, nullptr, nullptr, 1, 1203},
      {0, nullptr, nullptr, 2, cind, cstat, 1, 1222},
      {0, nullptr, nullptr, 1, cind, badstat, 1, 1253},
      {1, rind, badstat, 0, nullptr, nullptr, 1, 1253},
  };
  for (const partial_case &c : cases) {
    // The parameter stays in the environment between iterations, so each case sets its own value.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, c.datacheck), 0);
    EXPECT_EQ(VNTcopypartialbase(env, lp, c.rcnt, c.rind, c.rstat, c.ccnt, c.cind, c.cstat), c.code)
        << c.rcnt << " " << c.ccnt << " datacheck " << c.datacheck;
  }
}

}  // namespace
