// Factoring chosen columns and finding dependent equality rows.
#include "base/err.h"
#include "lu_update_testutil.h"

template <class T> class LuColumns : public ::testing::Test {};
TYPED_TEST_SUITE(LuColumns, lu_variants);

namespace {
using colvec = std::vector<std::vector<std::pair<int, double>>>;
int sum(const std::vector<int> &v) {
  int s = 0;
  for (int x : v) s += x;
  return s;
}
}  // namespace

// Candidate lists: complete, partial (9002) with the flags of the pivots,
// more candidates than rows, a row mask, and null flag arrays.
TYPED_TEST(LuColumns, FactorColumns) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Columns 0 and 1 are equal; 2 and 3 are unit columns of rows 2 and 1.
  const colvec cols{{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{2, 2.0}}, {{1, 1.0}}};
  struct row {
    const char *name;
    std::vector<int> cand;  // slacks from 4 on
    std::vector<int> mask;  // empty: none
    int want;
    int chosen;             // candidates pivoted
    std::vector<int> covered;
  };
  const row rows[] = {
      {"independent", {0, 2, 3}, {}, 0, 3, {1, 1, 1}},
      {"two equal columns", {0, 1, 2}, {}, ERR_BASIS_REPAIRED, 2, {-1, -1, 1}},
      {"more candidates than rows", {0, 1, 2, 3, 4}, {}, ERR_BASIS_REPAIRED, 3, {1, 1, 1}},
      {"row 1 left out", {0, 1, 2}, {1, 0, 1}, ERR_BASIS_REPAIRED, 2, {1, 1, 1}},
      {"slacks only", {4, 5, 6}, {}, 0, 3, {1, 1, 1}},
  };
  for (const row &t : rows) {
    SCOPED_TRACE(t.name);
    CapturedEnv ce;
    lu_sparselp lp(3, cols);
    const int k = int(t.cand.size());
    std::vector<int> chosen(size_t(k), -5), covered(3, -5);
    const int *mask = t.mask.empty() ? nullptr : t.mask.data();
    const int st = lu_factor_columns_t<V, P>(ce.env, &lp.view, k, t.cand.data(), chosen.data(), covered.data(), 0.1,
                                             1e-8, mask);
    EXPECT_EQ(st, t.want);
    EXPECT_EQ(sum(chosen), t.chosen);
    for (int r = 0; r < 3; ++r)
      if (t.covered[size_t(r)] >= 0) {
        EXPECT_EQ(covered[size_t(r)], t.covered[size_t(r)]) << "row " << r;
      }
    if (t.want == ERR_BASIS_REPAIRED && t.cand.size() == 3 && t.cand[1] == 1) {
      EXPECT_EQ(chosen[0] + chosen[1], 1) << "one of the equal columns";
    }
    // Without flag arrays only the status comes back.
    EXPECT_EQ((lu_factor_columns_t<V, P>(ce.env, &lp.view, k, t.cand.data(), nullptr, nullptr, 0.1, 1e-8, mask)),
              t.want);
  }
}

// The caller's factor record stays as it was: same record, same
// factorization, same solves.
TYPED_TEST(LuColumns, CallersRecordUntouched) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  std::vector<int> list;
  const upd_colvec cols = upd_columns(30, 10, 71, &list);
  upd_run<V, P> run(30, cols, list, 0, 71);
  ASSERT_EQ(run.random_change(), 0);
  lufactor<V, P> *before = run.F();
  std::vector<double> b(30, 0.0);
  for (int i = 0; i < 30; ++i) b[size_t(i)] = 1.0 + i;
  const std::vector<double> x0 = run.ftran(b);
  // Every matrix column twice: far more candidates than rows, many dependent.
  std::vector<int> cand;
  for (int j = 0; j < run.lp.view.ncols; ++j) cand.push_back(j), cand.push_back(j);
  std::vector<int> chosen(cand.size()), covered(30);
  const int st = lu_factor_columns_t<V, P>(run.ce.env, &run.lp.view, int(cand.size()), cand.data(), chosen.data(),
                                           covered.data(), 0.1, 1e-8, nullptr);
  EXPECT_EQ(st, ERR_BASIS_REPAIRED);
  for (size_t j = 0; j + 1 < cand.size(); j += 2) EXPECT_LE(chosen[j] + chosen[j + 1], 1);
  ASSERT_EQ(run.F(), before);
  EXPECT_EQ(before->factored, 1);
  EXPECT_EQ(before->updates, 1);
  EXPECT_EQ(run.ftran(b), x0);
}

namespace {
// Rows: the given equality rows plus a 'L' row x0 + x1 + x2 <= 10.
struct indep_case {
  const char *name;
  colvec cols;
  std::vector<char> sense;
  std::vector<double> rhs;
  double ub;  // upper bound of every column (lower 0)
  int depcount;
  std::vector<int> flags;
  double residual;  // of the flagged row (magnitude), NaN: not checked
};
}  // namespace

// Dependent equality rows with their residuals, the unflag rule, no
// equality rows, and the caller's factor slot put back.
TYPED_TEST(LuColumns, FindIndependent) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const double nan = std::nan("");
  const colvec same{{{0, 1.0}, {1, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 1.0}, {2, 1.0}}, {{2, 1.0}}};
  // Row 1 is row 0 up to 1e-9 in column 1: unpivotable, its entry remains.
  const colvec near{{{0, 1.0}, {1, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 1.0 + 1e-9}, {2, 1.0}}, {{2, 1.0}}};
  const indep_case cases[] = {
      {"equal rows, equal right-hand sides", same, {'E', 'E', 'L'}, {3, 3, 10}, 1.0, 1, {-1, -1, 0}, 0.0},
      {"equal rows, different right-hand sides", same, {'E', 'E', 'L'}, {3, 5, 10}, 1.0, 1, {-1, -1, 0}, 2.0},
      {"residual absorbed by a wide column", near, {'E', 'E', 'L'}, {1, 2, 10}, 1e20, 1, {0, 0, 0}, nan},
      {"residual not absorbed by a narrow column", near, {'E', 'E', 'L'}, {1, 2, 10}, 1.0, 1, {-1, -1, 0}, 1.0},
      {"independent rows", same, {'E', 'L', 'E'}, {3, 3, 10}, 1.0, 0, {0, 0, 0}, nan},
  };
  for (const indep_case &t : cases) {
    SCOPED_TRACE(t.name);
    CapturedEnv ce;
    lu_sparselp lp(3, t.cols);
    std::vector<double> lb(3, 0.0), ub(3, t.ub);
    lu_rowdata rd;
    rd.sense = t.sense.data();
    rd.rhs = t.rhs.data();
    rd.lb = lb.data();
    rd.ub = ub.data();
    int dep = -1;
    std::vector<int> flags(3, -1);
    std::vector<double> res(3, 77.0);
    ASSERT_EQ((lu_find_independent_t<V, P>(ce.env, &lp.view, &rd, &dep, flags.data(), res.data(), 1e-8)), 0);
    EXPECT_EQ(dep, t.depcount);
    int flagged = -1;
    for (int r = 0; r < 3; ++r) {
      if (t.flags[size_t(r)] >= 0) {
        EXPECT_EQ(flags[size_t(r)], t.flags[size_t(r)]) << "row " << r;
      }
      if (flags[size_t(r)]) flagged = r;
    }
    if (t.flags[0] < 0) {
      EXPECT_EQ(flags[0] + flags[1], 1) << "exactly one of the equal rows";
    }
    if (!std::isnan(t.residual) && flagged >= 0) {
      EXPECT_NEAR(std::fabs(res[size_t(flagged)]), t.residual, 1e-6);
    }
    EXPECT_EQ(lp.view.factor, nullptr);
  }
  // No equality row: nothing factorized, residuals untouched, and a factor
  // record the problem holds is put back.
  CapturedEnv ce;
  lu_sparselp lp(3, same);
  lp.set_basis({3, 4, 5});
  lufactor<V, P> *mine = lu_test_prepare<V, P>(lp);
  const std::vector<char> sense{'L', 'G', 'R'};
  const std::vector<double> rhs{1, 2, 3};
  lu_rowdata rd;
  rd.sense = sense.data();
  rd.rhs = rhs.data();
  int dep = -1;
  std::vector<int> flags(3, -1);
  std::vector<double> res(3, 77.0);
  EXPECT_EQ(lu_find_independent(ce.env, &lp.view, &rd, &dep, flags.data(), res.data(), 1e-8), 0);
  EXPECT_EQ(dep, 0);
  EXPECT_EQ(flags, std::vector<int>(3, 0));
  EXPECT_EQ(res, std::vector<double>(3, 77.0));
  EXPECT_EQ(lp.view.factor, mine);
  EXPECT_EQ(lu_find_independent(ce.env, &lp.view, nullptr, &dep, flags.data(), res.data(), 1e-8), VNTERR_NO_PROBLEM);
}
