// Dense kernels of the indefinite factorization against naive loops, with
// their tick counts; zero multipliers are skipped.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "base/util_detclock.h"
#include "indef/indef_blas.h"
#include "indef/indef_snode.h"

namespace {

// Fills a column-major buffer in which each entry is exactly 0.0 with probability zeros, so the
// kernels meet zero multipliers as well as ordinary ones. At least one entry is allocated, which
// keeps data() usable when a dimension is 0.
std::vector<double> random_matrix(std::mt19937 &rng, int rows, int cols, double zeros) {
  std::uniform_real_distribution<double> u(-1, 1), z(0, 1);
  std::vector<double> m(static_cast<size_t>(std::max(rows * cols, 1)));
  for (double &v : m) v = z(rng) < zeros ? 0.0 : u(rng);
  return m;
}

TEST(IndefBlas, LowerAbtAgainstNaiveWithTicks) {
  std::mt19937 rng(5);
  for (int n : {1, 2, 7, 12})
    for (int k : {1, 3, 6})
      for (double beta : {0.0, 1.0}) {
        // Three different leading dimensions, all above n, make a mixed-up stride or a write into
        // the padding rows show.
        const int lda = n + 2, ldb = n + 1, ldc = n + 3;
        auto A = random_matrix(rng, lda, k, 0.3), B = random_matrix(rng, ldb, k, 0.4);
        // want starts as a copy of C, so entries the naive loop skips must keep their old values.
        auto C = random_matrix(rng, ldc, n, 0.0), want = C;
        const double alpha = -1.5;
        for (int c = 0; c < n; ++c)
          for (int r = c; r < n; ++r) {
            double s = 0;
            for (int j = 0; j < k; ++j) s += A[size_t(r + j * lda)] * B[size_t(c + j * ldb)];
            want[size_t(r + c * ldc)] = alpha * s + beta * want[size_t(r + c * ldc)];
          }
        detclock clk{};
        indef_blas_lower_abt(n, k, A.data(), lda, B.data(), ldb, alpha, beta, C.data(), ldc, &clk);
        for (int c = 0; c < n; ++c)
          for (int r = 0; r < ldc; ++r) {
            // the strict upper triangle and the rows beyond n stay untouched
            EXPECT_NEAR(C[size_t(r + c * ldc)], want[size_t(r + c * ldc)], 1e-14) << n << " " << k << " " << r << " " << c;
          }
        const uint64_t un = uint64_t(n), uk = uint64_t(k);
        // The count depends on the dimensions alone: zeros in B and the value of beta do not
        // change it. For n = 2, k = 3 it is 18 + 3 + 6 + 2 = 29.
        EXPECT_EQ(clk.count, uk * un * (un + 1) + un * (un + 1) / 2 + un * uk + 2);
      }
}

TEST(IndefBlas, LowerAbtWithoutInnerDimension) {
  std::vector<double> C = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  detclock clk{};
  indef_blas_lower_abt(3, 0, nullptr, 3, nullptr, 3, 1.0, 1.0, C.data(), 3, &clk);  // untouched, no charge
  EXPECT_EQ(C, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(clk.count, 0u);
  // Storage is by columns, so indices 3, 6 and 7 (values 4, 7, 8) are the strict upper triangle
  // and survive.
  indef_blas_lower_abt(3, 0, nullptr, 3, nullptr, 3, 1.0, 0.0, C.data(), 3, &clk);  // lower triangle cleared
  EXPECT_EQ(C, (std::vector<double>{0, 0, 0, 4, 0, 0, 7, 8, 0}));
  EXPECT_EQ(clk.count, 3u * 4 / 2 + 2);
}

TEST(IndefBlas, LowerAbtSkipsZeroMultipliers) {
  // A column of A holding NaN whose multiplier in B is zero adds nothing.
  const double nan = std::nan("");
  // NaN times 0 is NaN, so one multiplication with the first column would spoil the exact
  // comparisons. The second column alone gives 1*3, 2*3 and 2*4.
  std::vector<double> A = {nan, nan, 1, 2}, B = {0, 0, 3, 4}, C(4, 0.0);
  indef_blas_lower_abt(2, 2, A.data(), 2, B.data(), 2, 1.0, 0.0, C.data(), 2, nullptr);
  EXPECT_EQ(C[0], 3.0);
  EXPECT_EQ(C[1], 6.0);
  EXPECT_EQ(C[3], 8.0);
}

TEST(IndefBlas, AbtAgainstNaiveWithTicks) {
  std::mt19937 rng(9);
  for (int m : {1, 5, 9})
    for (int n : {1, 4})
      for (int k : {0, 1, 5}) {
        const int lda = m + 1, ldb = n + 2, ldc = m + 2;
        auto A = random_matrix(rng, lda, std::max(k, 1), 0.3), B = random_matrix(rng, ldb, std::max(k, 1), 0.5);
        // The 99s prove that the product overwrites C instead of adding to it, and that the two
        // padding rows per column stay. With k = 0 the m by n block must become zero.
        std::vector<double> C(size_t(ldc * n), 99.0), want = C;
        for (int c = 0; c < n; ++c)
          for (int r = 0; r < m; ++r) {
            double s = 0;
            for (int j = 0; j < k; ++j) s += A[size_t(r + j * lda)] * B[size_t(c + j * ldb)];
            want[size_t(r + c * ldc)] = s;
          }
        detclock clk{};
        indef_blas_abt(m, n, k, A.data(), lda, B.data(), ldb, C.data(), ldc, &clk);
        for (size_t i = 0; i < C.size(); ++i) EXPECT_NEAR(C[i], want[i], 1e-14) << m << " " << n << " " << k << " " << i;
        const uint64_t um = uint64_t(m), un = uint64_t(n), uk = uint64_t(k);
        // For m = 5, n = 4, k = 1 this is 20 + 44 + 2 = 66; k = 0 still pays for clearing.
        EXPECT_EQ(clk.count, um * un + uk * (2 * um * un + un) + 2);
      }
  detclock clk{};
  // An empty result returns before any charge, so null matrices are allowed here.
  indef_blas_abt(0, 3, 2, nullptr, 1, nullptr, 3, nullptr, 1, &clk);
  EXPECT_EQ(clk.count, 0u);
}

TEST(IndefBlas, AxpyAndItsNoOps) {
  std::vector<double> a = {1, 2, 3}, y = {1, 1, 1};
  detclock clk{};
  indef_blas_axpy(3, a.data(), y.data(), &clk, 2.0);
  EXPECT_EQ(y, (std::vector<double>{3, 5, 7}));
  EXPECT_EQ(clk.count, 7u);
  indef_blas_axpy(3, a.data(), y.data(), &clk, 0.0);  // x = 0: nothing, no charge
  indef_blas_axpy(0, a.data(), y.data(), &clk, 1.0);
  EXPECT_EQ(y, (std::vector<double>{3, 5, 7}));
  EXPECT_EQ(clk.count, 7u);
}

TEST(IndefBlas, TimesDScalesAndMixesTwoByTwoColumns) {
  indefpivots *D = nullptr;
  ASSERT_EQ(indef_pivots_create(&D, 3), 0);
  D->pdiag[0] = 2;
  D->pdiag[1] = -1;
  D->pdiag[2] = 3;
  const int m = 2, ldv = 4;
  // The 9s are padding below the m = 2 used rows of V; P is packed with leading dimension m.
  std::vector<double> V = {1, 2, 9, 9, 3, 4, 9, 9, 5, 6, 9, 9}, P(size_t(m * 3));
  detclock clk{};
  indef_blas_times_d(D, m, V.data(), ldv, P.data(), &clk);
  EXPECT_EQ(P, (std::vector<double>{2, 4, -3, -4, 15, 18}));  // a column scaling
  EXPECT_EQ(clk.count, 3u * (3 * 2 + 2) + 2);
  // A 2x2 block on columns 1 and 2 with off-diagonal 0.5 mixes both.
  D->n2x2 = 1;
  // poff is indexed by block, while pdiag is indexed by column; pfirst and psecond link the two.
  D->poff[0] = 0.5;
  D->pfirst[0] = 1;
  D->psecond[0] = 2;
  clk = detclock{};
  indef_blas_times_d(D, m, V.data(), ldv, P.data(), &clk);
  // Column 1 becomes -1*{3, 4} + 0.5*{5, 6} = {-0.5, -1} and column 2 becomes 3*{5, 6} + 0.5*{3,
  // 4} = {16.5, 20}. Both need the original V, and all values are exact in binary, so equality is
  // tested.
  EXPECT_EQ(P, (std::vector<double>{2, 4, -3 + 2.5, -4 + 3, 15 + 1.5, 18 + 2}));
  // The block adds 4*2 + 3 = 11 ticks to the 26 of the plain scaling.
  EXPECT_EQ(clk.count, 3u * (3 * 2 + 2) + 1 * (4 * 2 + 3) + 2);
  indef_pivots_free(&D);
}

}  // namespace
