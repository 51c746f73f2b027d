// The Markowitz kernel end to end: nucleus, dense block and layout give a
// factorization that reproduces the basis; the pivot-ratio test; ticks.
#include "lu_testutil.h"
#include "param_testutil.h"

template <class T> class LuFactor : public ::testing::Test {};
TYPED_TEST_SUITE(LuFactor, lu_variants);

namespace {

template <class T>
int factor_list(lu_sparselp &lp, const std::vector<int> &list, double u = 0.01, detclock *clock = nullptr,
                double *ratio = nullptr) {
  return lu_markowitz_factor_t<typename T::V, typename T::P>(nullptr, &lp.view, list.data(), int(list.size()), u, 1e-13, 0, ratio, nullptr,
                                     nullptr, clock);
}

// Dense m x m matrix with a dominant diagonal (and zeros where `keep` says no).
std::vector<std::vector<std::pair<int, double>>> dense_cols(int m, unsigned seed, double density = 1.0) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> d(-1, 1), pick(0, 1);
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i)
      if (i == j || pick(rng) < density) cols[size_t(j)].push_back({i, i == j ? 3.0 + d(rng) : d(rng)});
  return cols;
}

std::vector<int> identity_list(int m) {
  std::vector<int> l(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) l[size_t(i)] = i;
  return l;
}

}  // namespace

// Random bases of several shapes: LP-like (slacks, banded nucleus), a
// sparse random nucleus, and dense blocks that go to the dense final block.
TYPED_TEST(LuFactor, ReconstructsRandomBases) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  struct shape {
    int m;
    double slacks;
    int band, extra;
    unsigned seed;
  };
  const shape shapes[] = {{1, 0.0, 0, 0, 1},       {2, 0.0, 1, 2, 2},       {50, 0.2, 5, 3, 3},
                          {400, 0.3, 40, 4, 4},    {2000, 0.5, 2000, 2, 5}, {5000, 0.4, 30, 5, 6},
                          {100000, 0.6, 20, 3, 7}};
  for (const shape &s : shapes) {
    lu_basis_data rb = lu_make_random_basis(s.m, s.slacks, s.band, s.extra, s.seed);
    lu_sparselp lp(s.m, rb.cols);
    auto *f = lu_test_prepare<V, P>(lp);
    // As the driver does: unequal pivots raise the threshold.
    double u = 0.01;
    int st;
    while ((st = factor_list<TypeParam>(lp, rb.list, u)) == LU_PIVOTS_UNEQUAL) u = lu_raise_markowitz(u);
    ASSERT_EQ(st, 0) << s.m;
    EXPECT_TRUE(lu_check_factor(lp, rb.list, f)) << "m = " << s.m;
  }
}

TYPED_TEST(LuFactor, DenseBlockAndRefactorization) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // A full matrix switches to the dense block at once; a half-full one
  // after some nucleus pivots. A second factorization may take the room
  // the first one grew to (at 0.1 the nucleus fills and the files grow at
  // their compactions); from then on the record is re-used as it is.
  for (double density : {1.0, 0.5, 0.1}) {
    const int m = 60;
    lu_sparselp lp(m, dense_cols(m, 11, density));
    auto *f = lu_test_prepare<V, P>(lp);
    const std::vector<int> list = identity_list(m);
    ASSERT_EQ(factor_list<TypeParam>(lp, list), 0) << density;
    EXPECT_TRUE(lu_check_factor(lp, list, f)) << density;
    ASSERT_EQ(factor_list<TypeParam>(lp, list), 0);
    EXPECT_TRUE(lu_check_factor(lp, list, f));
    const P cap = f->rowfile_capacity;
    ASSERT_EQ(factor_list<TypeParam>(lp, list), 0);
    EXPECT_TRUE(lu_check_factor(lp, list, f));
    EXPECT_EQ(f->rowfile_capacity, cap);
  }
  // A shared file too small for the dense block grows by the shortfall.
  const int m = 40;
  lu_sparselp lp(m, dense_cols(m, 12, 1.0));
  lp.view.rowfile_growth = 1.1;
  auto *f = lu_test_prepare<V, P>(lp);
  const std::vector<int> list = identity_list(m);
  ASSERT_EQ(factor_list<TypeParam>(lp, list), 0);
  EXPECT_TRUE(lu_check_factor(lp, list, f));
  EXPECT_GT(int64_t(f->rowfile_capacity), int64_t(m + 1.1 * m * m));
}

TYPED_TEST(LuFactor, SlackBasisLayout) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const int m = 7;
  lu_sparselp lp(m, {{{0, 1.0}}});
  auto *f = lu_test_prepare<V, P>(lp);
  std::vector<int> list;
  for (int r = 0; r < m; ++r) list.push_back(1 + r);
  double ratio = 0;
  ASSERT_EQ(factor_list<TypeParam>(lp, list, 0.01, nullptr, &ratio), 0);
  EXPECT_TRUE(lu_check_factor(lp, list, f));
  EXPECT_EQ(ratio, 1.0);
  EXPECT_EQ(int64_t(f->lu_nnz), m);
  EXPECT_EQ(f->u_free_steps, m);
  EXPECT_EQ(int64_t(f->ucol_len), 0);
  EXPECT_EQ(int64_t(f->l_nnz), 0);
  EXPECT_EQ(f->high_fill, 0);
}

// Pivot ratio R = max(1, max|1/piv|) / min(1, min|1/piv|) against the limits
// of the threshold in use.
TYPED_TEST(LuFactor, PivotRatioTest) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  struct row {
    double piv;
    double u;
    int want;
  };
  const row rows[] = {
      {std::ldexp(1.0, -29), 0.05, 0},        // R = 5.4e8
      {std::ldexp(1.0, -30), 0.05, 9009},     // R = 1.07e9 > 1e9
      {std::ldexp(1.0, -30), 0.1, 0},         // the limit is 1e10 from u = 0.1 on
      {std::ldexp(1.0, -34), 0.1, 9009},      // 1.7e10
      {std::ldexp(1.0, -34), 0.2, 0},         //
      {std::ldexp(1.0, 30), 0.05, 9009},      // a huge pivot: 1/piv small
      {std::ldexp(1.0, -42), 0.99999, 0},     // the top threshold never fails
  };
  for (const row &t : rows) {
    lu_sparselp lp(3, {{{0, 1.0}}, {{1, t.piv}}, {{2, -1.0}}});
    auto *f = lu_test_prepare<V, P>(lp);
    const std::vector<int> list{0, 1, 2};
    EXPECT_EQ(factor_list<TypeParam>(lp, list, t.u), t.want) << t.piv << " " << t.u;
    EXPECT_EQ(f->factored, t.want == 0 ? 1 : 0);
    double ratio = 0;
    EXPECT_EQ(factor_list<TypeParam>(lp, list, t.u, nullptr, &ratio), 0);
    EXPECT_EQ(ratio, t.piv < 1 ? 1 / t.piv : t.piv);
  }
}

// A singular basis gives 1256 with the flags of what got no pivot; a bad
// pivot ratio does not hide a memory failure.
TYPED_TEST(LuFactor, SingularAndFailureStatuses) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Columns 0 and 1 are equal; column 2 is zero... replaced by a slack-free
  // dependent column 2 = col0 + col3.
  std::vector<std::vector<std::pair<int, double>>> cols{
      {{0, 1.0}, {1, 2.0}, {2, 1.0}}, {{0, 1.0}, {1, 2.0}, {2, 1.0}}, {{0, 2.0}, {1, 2.0}, {2, 1.0}, {3, 1.0}},
      {{0, 1.0}, {3, 1.0}}};
  lu_sparselp lp(4, cols);
  auto *f = lu_test_prepare<V, P>(lp);
  const std::vector<int> list{0, 1, 2, 3};
  std::vector<int> rd(4), pd(4);
  const int sst = lu_markowitz_factor_t<V, P>(nullptr, &lp.view, list.data(), 4, 0.01, 1e-13, 0, nullptr, rd.data(),
                                              pd.data(), nullptr);
  EXPECT_EQ(sst, LU_SINGULAR);
  EXPECT_EQ(f->factored, 0);
  EXPECT_EQ(std::count(rd.begin(), rd.end(), 0), 2);
  EXPECT_EQ(std::count(pd.begin(), pd.end(), 0), 2);
  // Memory failures at every allocation of a run on a basis whose pivots
  // are too unequal: each run ends in 1001 or (all allocations had) 9009.
  lu_basis_data rb = lu_make_random_basis(300, 0.3, 20, 4, 9);
  rb.cols.push_back({{0, 1e-12}});
  for (int p = 0; p < 300; ++p)
    if (rb.list[size_t(p)] == 0) rb.list[size_t(p)] = int(rb.cols.size()) - 1;
  lu_sparselp bad(300, rb.cols);
  lu_test_prepare<V, P>(bad);
  int failures = 0;
  for (int kth = 1; kth < 40; ++kth) {
    mem_test_fail_at(kth);
    const int st = factor_list<TypeParam>(bad, rb.list);
    mem_test_fail_at(0);
    ASSERT_TRUE(st == VNTERR_NO_MEMORY || st == LU_PIVOTS_UNEQUAL || st == VNTERR_SINGULAR) << kth << " " << st;
    failures += st == VNTERR_NO_MEMORY;
  }
  EXPECT_GT(failures, 0);
  EXPECT_EQ(factor_list<TypeParam>(bad, rb.list, 0.01), 9009);
}

TYPED_TEST(LuFactor, TicksAndPivotsRepeat) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_basis_data rb = lu_make_random_basis(3000, 0.3, 60, 5, 21);
  std::vector<uint64_t> ticks;
  std::vector<std::vector<int>> pivots;
  for (int run = 0; run < 2; ++run) {
    lu_sparselp lp(3000, rb.cols);
    auto *f = lu_test_prepare<V, P>(lp);
    detclock clk{};
    ASSERT_EQ(factor_list<TypeParam>(lp, rb.list, 0.01, &clk), 0);
    ticks.push_back(clk.count);
    pivots.push_back(std::vector<int>(f->pivot_col, f->pivot_col + 3000));
  }
  EXPECT_GT(ticks[0], 0u);
  EXPECT_EQ(ticks[0], ticks[1]);
  EXPECT_EQ(pivots[0], pivots[1]);
}

// Crash bases of model files (slacks, a triangular part and a part that
// need not be triangular nor regular): the driver factorizes each, repaired
// where singular, and the factors reproduce the final basis in every
// variant; a second run from the same start takes the same pivots and the
// same ticks.
TYPED_TEST(LuFactor, ReconstructsModelBases) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  if (vanto_data_dir().empty()) GTEST_SKIP() << "test data not found: set VANTO_DATA_DIR to the data sets folder";
  for (const char *name : {"afiro", "sc205", "bandm", "scfxm1", "ship04s", "israel", "degen2", "pilot4", "25fv47"}) {
    const lu_basis_data *d = lu_model_basis(name);
    ASSERT_NE(d, nullptr) << name;
    std::vector<int> first;
    uint64_t first_ticks = 0;
    for (int run = 0; run < 2; ++run) {
      lu_sparselp lp(*d);
      auto *f = lu_test_prepare<V, P>(lp);
      CapturedEnv ce;
      const uint64_t t0 = env_clock(ce.env)->count;
      double u = 0.01;
      const int st = lu_factor_basis(ce.env, &lp.view, &lp.basis, &u, 0, nullptr, 1e-13);
      ASSERT_TRUE(st == 0 || st == LU_STATUS_REPAIRED) << name << ": status " << st;
      const uint64_t ticks = env_clock(ce.env)->count - t0;
      std::vector<int> seq = lp.head_list();
      seq.insert(seq.end(), f->pivot_row, f->pivot_row + d->m);
      seq.insert(seq.end(), f->pivot_col, f->pivot_col + d->m);
      if (run == 0) {
        EXPECT_TRUE(lu_check_factor(lp, lp.head_list(), f)) << name;
        EXPECT_GT(ticks, 0u);
        first = seq;
        first_ticks = ticks;
      } else {
        EXPECT_EQ(seq, first) << name;
        EXPECT_EQ(ticks, first_ticks) << name;
      }
    }
  }
}
