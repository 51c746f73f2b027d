#include <algorithm>
#include <numeric>
#include <random>

#include "lu_testutil.h"

template <class T> class LuSingleton : public ::testing::Test {};
TYPED_TEST_SUITE(LuSingleton, lu_variants);

// A random lower triangle with rows and columns permuted, stored column-wise.
static std::vector<double> permuted_triangle(int m, double density, unsigned seed, std::vector<int> *rows = nullptr) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(0.5, 2.0), u(0.0, 1.0);
  std::vector<int> pr(static_cast<size_t>(m)), pc(static_cast<size_t>(m));
  std::iota(pr.begin(), pr.end(), 0);
  std::iota(pc.begin(), pc.end(), 0);
  std::shuffle(pr.begin(), pr.end(), rng);
  std::shuffle(pc.begin(), pc.end(), rng);
  std::vector<double> A(size_t(m) * m, 0.0);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j <= i; ++j)
      if (i == j || u(rng) < density) A[size_t(pr[size_t(i)]) * m + pc[size_t(j)]] = (rng() % 2 ? 1 : -1) * d(rng);
  if (rows) *rows = pr;
  return A;
}

TYPED_TEST(LuSingleton, PermutedTrianglesPivotFullyInBothOrders) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (int order = 0; order < 2; ++order)
    for (unsigned seed : {1u, 2u, 3u}) {
      const int m = 25;
      lu_testlp lp(m, m, permuted_triangle(m, 0.3, seed));
      auto *f = lu_test_prepare<V, P>(lp);
      f->singleton_order = order;
      std::vector<int> list(static_cast<size_t>(m));
      std::iota(list.begin(), list.end(), 0);
      lu_kernel<V, P> k;
      ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), m, 1e-11, nullptr), 0);
      EXPECT_EQ(k.npiv, m);
      EXPECT_EQ(k.active, 0);
      if (order == 1) {
        EXPECT_EQ(f->col_singleton_steps, m);
        EXPECT_EQ(int64_t(k.lowmark), int64_t(f->rowfile_capacity) - 1);  // no L entry
      } else {
        EXPECT_EQ(f->row_singleton_steps, m);
        for (int r = 0; r < m; ++r) EXPECT_EQ(f->row_count[r], 0);  // no U entry
      }
      EXPECT_TRUE(lu_check_kernel(k, false, false));
      EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
      lu_kernel_release(&k);
    }
}

TYPED_TEST(LuSingleton, SlacksToleranceAndZeroCountRows) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Columns: 0 = [1e-12 in row 0], 1 = [1 in row 1, 2 in row 2], 2 = [3 in row 2].
  // Slack of row 0 has coefficient -1; list {0, 1, 2, slack 0 (index 3)}: 4 > m? use m = 3 plus
  // only three positions: column 0 is below the tolerance, the slack pivots row 0.
  std::vector<double> A = {1e-12, 0, 0, 0, 1, 0, 0, 2, 3};
  lu_testlp lp(3, 3, A, {-1.0, 1.0, 1.0});
  auto *f = lu_test_prepare<V, P>(lp);
  std::vector<int> list = {3, 1, 2};  // slack of row 0, columns 1 and 2
  lu_kernel<V, P> k;
  ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), 3, 1e-11, nullptr), 0);
  EXPECT_EQ(k.npiv, 3);
  EXPECT_EQ(double(f->inv_pivot[0]), -1.0);
  EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
  lu_kernel_release(&k);
  // Column 0 alone in row 0 with magnitude below the tolerance stays active;
  // exactly at the tolerance it pivots.
  for (double t : {1e-12, 2e-12}) {
    list = {0, 1, 2};
    ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), 3, t, nullptr), 0);
    EXPECT_EQ(k.npiv, t == 1e-12 ? 3 : 2) << t;
    EXPECT_EQ(k.pdone[0], t == 1e-12 ? 1 : 0);
    EXPECT_TRUE(lu_check_kernel(k, false, false));
    lu_kernel_release(&k);
  }
  // Two row singletons in the same column: the second row stays unpivoted.
  std::vector<double> B = {1, 0, 2, 0, 0, 3};  // rows 0 and 1 only in column 0
  lu_testlp lp2(3, 2, B);
  auto *f2 = lu_test_prepare<V, P>(lp2);
  f2->singleton_order = 0;
  std::vector<int> l2 = {0, 1, 3};  // columns 0, 1 and the slack of row 1
  lu_kernel<V, P> k2;
  ASSERT_EQ(lu_kernel_setup(&k2, &lp2.view, l2.data(), 3, 1e-11, nullptr), 0);
  EXPECT_TRUE(lu_check_kernel(k2, false, false));
  EXPECT_TRUE(lu_check_steps(k2, lu_dense_basis(lp2, l2)));
  lu_kernel_release(&k2);
}

TYPED_TEST(LuSingleton, GuardedRowPassCompacts) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const int m = 30;
  // A full triangle with growth 1.1: the L columns only fit after the
  // active rows are compacted and the row file is collected.
  lu_testlp lp(m, m, permuted_triangle(m, 1.0, 11));
  lp.view.rowfile_growth = 1.1;
  auto *f = lu_test_prepare<V, P>(lp);
  f->singleton_order = 0;
  std::vector<int> list(static_cast<size_t>(m));
  std::iota(list.begin(), list.end(), 0);
  lu_kernel<V, P> k;
  ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), m, 1e-11, nullptr), 0);
  EXPECT_EQ(k.npiv, m);
  EXPECT_EQ(f->row_singleton_steps, m);
  EXPECT_TRUE(lu_check_kernel(k, false, false));
  EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
  lu_kernel_release(&k);
}

TYPED_TEST(LuSingleton, GrowingTheSharedFileMovesTheLFile) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const P C = 20;
  int *idx = lu_alloc<int>(C + 1);
  V *val = lu_alloc<V>(C);
  for (P i = 0; i < C; ++i) {
    idx[i] = int(i);
    val[i] = V(i);
  }
  int *li = idx;
  V *lv = val;
  P cap = C, low = 14;  // L file at 15..19
  P lstart[3] = {17, 15, 0};
  double growth = 1.5;
  detclock clk{};
  // A failed allocation changes nothing.
  mem_test_fail_at(2);
  lu_grow_rowfile(&cap, &low, 2, &idx, &val, &li, &lv, lstart, P(5), &growth, &clk);
  mem_test_fail_at(0);
  EXPECT_EQ(int64_t(cap), 20);
  EXPECT_EQ(int64_t(low), 14);
  EXPECT_EQ(clk.count, 0u);
  lu_grow_rowfile(&cap, &low, 2, &idx, &val, &li, &lv, lstart, P(5), &growth, &clk);
  EXPECT_EQ(int64_t(cap), 31);  // trunc(1.3 x 20) + 5
  EXPECT_EQ(int64_t(low), 25);
  EXPECT_EQ(li, idx);
  EXPECT_EQ(lv, val);
  EXPECT_EQ(int64_t(lstart[0]), 28);
  EXPECT_EQ(int64_t(lstart[1]), 26);
  EXPECT_EQ(int64_t(lstart[2]), 0);  // unset starts stay
  for (P i = 26; i < 31; ++i) EXPECT_EQ(idx[i], int(i - 11));
  for (P i = 0; i <= 14; ++i) EXPECT_EQ(double(val[i]), double(i));
  EXPECT_DOUBLE_EQ(growth, 1.5 * 31.0 / 21.0);
  mem_free(&idx);
  mem_free(&val);
}

TEST(LuSingletonGrowth, NoGrowthPastThePositionLimit) {
  // Near the 32-bit limit the 30 percent step is skipped and a shortfall
  // that would overflow is refused without touching the file.
  int *idx = nullptr;
  double *val = nullptr;
  int *li = nullptr;
  double *lv = nullptr;
  int32_t cap = 2147483000, low = 10, ls[1] = {0};
  double g = 2;
  lu_grow_rowfile<double, int32_t>(&cap, &low, 0, &idx, &val, &li, &lv, ls, 1000, &g, nullptr);
  EXPECT_EQ(cap, 2147483000);
  EXPECT_EQ(g, 2);
  int64_t cap64 = int64_t(9.2e18), low64 = 10, ls64[1] = {0};
  lu_grow_rowfile<double, int64_t>(&cap64, &low64, 0, &idx, &val, &li, &lv, ls64, 1000000000000000000LL, &g, nullptr);
  EXPECT_EQ(cap64, int64_t(9.2e18));
}

TEST(LuSingletonOrder, RuleMovesAtTheLimits) {
  struct {
    int order_in, updates;
    double net_fill, lu_nnz;
    int order_out;
  } cases[] = {{0, 500, 1000, 1000, 1},       // r = 2e-4
               {1, 0, 1000, 1000, 1},         // no updates: never moves
               {1, 1, 1000 - 100 + 0.075, 1000, 1},  // r = 7.5e-5 exactly: stays
               {1, 1, 1000 - 100 + 0.07, 1000, 0}};
  for (auto c : cases) {
    lu_testlp lp(100, 0, {});
    auto *f = lu_test_prepare<double, int32_t>(lp);
    f->singleton_order = c.order_in;
    f->updates_at_factor = c.updates;
    f->net_fill = c.net_fill;
    f->lu_nnz = int32_t(c.lu_nnz);
    std::vector<int> list(100);
    std::iota(list.begin(), list.end(), 0);  // all slacks
    lu_kernel<double, int32_t> k;
    ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), 100, 1e-11, nullptr), 0);
    EXPECT_EQ(f->singleton_order, c.order_out);
    EXPECT_EQ(k.npiv, 100);
    lu_kernel_release(&k);
  }
}

TYPED_TEST(LuSingleton, SameInputSameTicksAndPivots) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const int m = 40;
  std::vector<double> A = permuted_triangle(m, 0.2, 21);
  std::vector<int> list(static_cast<size_t>(m));
  std::iota(list.begin(), list.end(), 0);
  std::vector<int> pivots[2];
  uint64_t ticks[2];
  for (int run = 0; run < 2; ++run) {
    lu_testlp lp(m, m, A);
    lu_test_prepare<V, P>(lp);
    detclock clk{};
    lu_kernel<V, P> k;
    ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), m, 1e-11, &clk), 0);
    ticks[run] = clk.count;
    pivots[run].assign(k.f->pivot_row, k.f->pivot_row + k.npiv);
    lu_kernel_release(&k);
  }
  EXPECT_GT(ticks[0], 0u);
  EXPECT_EQ(ticks[0], ticks[1]);
  EXPECT_EQ(pivots[0], pivots[1]);
}

TYPED_TEST(LuSingleton, ListLongerThanTheRows) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Three rows, five candidate columns (identity plus two duplicates): the
  // passes pivot one column per row and leave the others.
  std::vector<double> A = {1, 0, 0, 2, 0,  //
                           0, 1, 0, 0, 3,  //
                           0, 0, 1, 0, 0};
  lu_testlp lp(3, 5, A);
  lu_test_prepare<V, P>(lp);
  std::vector<int> list = {3, 4, 0, 1, 2};
  lu_kernel<V, P> k;
  ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), 5, 1e-11, nullptr), 0);
  EXPECT_EQ(k.npiv, 3);
  EXPECT_TRUE(lu_check_kernel(k, false, false));
  EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
  lu_kernel_release(&k);
}

TYPED_TEST(LuSingleton, SetUpAllocationsAndReuse) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const int m = 12;
  lu_testlp lp(m, m, permuted_triangle(m, 0.3, 4));
  auto *f = lu_test_prepare<V, P>(lp);
  std::vector<int> list(static_cast<size_t>(m));
  std::iota(list.begin(), list.end(), 0);
  // Work block, then the two arrays of the shared file: each failure is 1001
  // and leaves a record that can be set up again and freed.
  for (int kth = 1; kth <= 3; ++kth) {
    lu_kernel<V, P> k;
    mem_test_fail_at(kth);
    EXPECT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), m, 1e-11, nullptr), VNTERR_NO_MEMORY) << kth;
    mem_test_fail_at(0);
    EXPECT_EQ(f->factored, 0);
    lu_kernel_release(&k);
  }
  lu_kernel<V, P> k;
  ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), m, 1e-11, nullptr), 0);
  const P cap = f->rowfile_capacity;
  lu_kernel_release(&k);
  // A second run at the same size re-uses the shared file: only the work block is allocated.
  mem_test_fail_at(1000000);
  ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), m, 1e-11, nullptr), 0);
  EXPECT_EQ(mem_test_alloc_count(), 1);
  mem_test_fail_at(0);
  EXPECT_EQ(f->rowfile_capacity, cap);
  EXPECT_EQ(k.npiv, m);
  lu_kernel_release(&k);
}

TYPED_TEST(LuSingleton, SlackBasisTicks) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Four slacks: counting 29, row file 61, column pass 47, empty row pass 9.
  lu_testlp lp(4, 0, {}, {1.0, -1.0, 1.0, -1.0});
  lu_test_prepare<V, P>(lp);
  std::vector<int> list = {0, 1, 2, 3};
  lu_kernel<V, P> k;
  detclock clk{};
  ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), 4, 1e-11, &clk), 0);
  EXPECT_EQ(k.npiv, 4);
  EXPECT_EQ(clk.count, 29u + 61u + 47u + 9u);
  EXPECT_EQ(double(k.f->inv_pivot[1]), -1.0);
  EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
  lu_kernel_release(&k);
}
