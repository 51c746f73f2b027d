#include <numeric>
#include <random>

#include "lu_testutil.h"
#include "base/util_scatter.h"

template <class T> class LuElim : public ::testing::Test {};
TYPED_TEST_SUITE(LuElim, lu_variants);

namespace {

// The nucleus' share of one pivot (record the step, make room for the L
// column, turn the pivot row into a U row), then the elimination step, then
// the pivot-row clean-up. Buckets are not kept here.
template <class V, class P> int pivot_on(lu_kernel<V, P> &k, lu_lpview &lp, int r, int c, int64_t *net_fill) {
  lufactor<V, P> *f = k.f;
  const int F = k.npiv;
  f->pivot_col[F] = c;
  f->pivot_row[F] = r;
  k.pdone[c] = 1;
  k.rdone[r] = 1;
  f->lcol_start[F] = k.lowmark - k.pcount[c] + 2;
  if (f->lcol_start[F] < k.rowend) {
    lu_compress_row_file(f->row_start, f->row_count, f->rowfile_index, &k.rowend, f->rowfile_value, nullptr);
    if (f->lcol_start[F] < k.rowend)
      lu_grow_rowfile(&f->rowfile_capacity, &k.lowmark, F, &f->rowfile_index, &f->rowfile_value, &f->l_index,
                      &f->l_value, f->lcol_start, P(k.rowend - f->lcol_start[F]), &lp.rowfile_growth, nullptr);
    if (f->lcol_start[F] < k.rowend) return VNTERR_NO_MEMORY;
  }
  P s = f->row_start[r];
  P p = s;
  while (f->rowfile_index[p] != c) ++p;
  const V a = f->rowfile_value[p];
  const V inv = V(1) / a;
  f->inv_pivot[F] = inv;
  const int O = --f->row_count[r];
  f->rowfile_index[p] = f->rowfile_index[s + O];
  f->rowfile_value[p] = f->rowfile_value[s + O];
  f->rowfile_index[s + O] = -1;
  if (O == 0) f->rowfile_index[s - 1] = -1;
  k.active -= k.pcount[c] + O;
  V *dense = f->work_a;
  for (P i = s; i < s + O; ++i) {
    int q = f->rowfile_index[i];
    dense[q] = f->rowfile_value[i];
    f->rowfile_value[i] *= inv;
    k.colmark[q] = 1;
    P cs = k.colstart[q];
    P at = cs;
    while (k.colfile[at] != r) ++at;
    k.colfile[at] = k.colfile[cs + k.pcount[q] - 1];
    k.colfile[cs + k.pcount[q] - 1] = -1;
    --k.pcount[q];
  }
  lu_pivot_row<V, P> prow{O, s, s + O};
  int st = lu_eliminate_pivot(&k, r, c, inv, F, dense, &prow, net_fill, &lp.colfile_growth, &lp.rowfile_growth);
  for (P i = f->row_start[r]; i < f->row_start[r] + f->row_count[r]; ++i) {
    int q = f->rowfile_index[i];
    k.colmark[q] = 0;
    if (k.pcount[q] == 0) k.colfile[k.colstart[q] - 1] = -1;
  }
  ++k.npiv;
  return st;
}

// Active entry of largest magnitude.
template <class V, class P> void largest_active(const lu_kernel<V, P> &k, int *r, int *c) {
  double best = -1;
  for (int i = 0; i < k.f->m; ++i) {
    if (k.rdone[i]) continue;
    for (P e = k.f->row_start[i]; e < k.f->row_start[i] + k.f->row_count[i]; ++e)
      if (lu_mag(k.f->rowfile_value[e]) > best) {
        best = lu_mag(k.f->rowfile_value[e]);
        *r = i;
        *c = k.f->rowfile_index[e];
      }
  }
}

// Arrowhead: full first row and column plus the diagonal; pivoting on
// (0, 0) fills the whole matrix.
std::vector<double> arrowhead(int m) {
  std::vector<double> A(size_t(m) * m, 0.0);
  for (int i = 0; i < m; ++i) {
    A[size_t(i) * m + i] = 4.0 + i;
    A[size_t(i) * m] = 1.0 + 0.1 * i;
    A[size_t(i)] = 2.0 - 0.1 * i;
  }
  return A;
}

template <class V, class P>
void start(lu_kernel<V, P> &k, lu_testlp &lp, std::vector<int> &list, int m) {
  lu_test_prepare<V, P>(lp);
  list.resize(size_t(m));
  std::iota(list.begin(), list.end(), 0);
  ASSERT_EQ(lu_kernel_setup(&k, &lp.view, list.data(), m, 1e-11, nullptr), 0);
  ASSERT_EQ(lu_kernel_nucleus_setup(&k), 0);
  ASSERT_TRUE(lu_check_kernel(k, true, true));
}

}  // namespace

TYPED_TEST(LuElim, FillInAndFullEliminationMatchDenseElimination) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (double growth : {3.0, 1.1}) {
    const int m = 8;
    lu_testlp lp(m, m, arrowhead(m));
    lp.view.rowfile_growth = growth;
    lp.view.colfile_growth = growth;
    lu_kernel<V, P> k;
    std::vector<int> list;
    start(k, lp, list, m);
    EXPECT_EQ(k.npiv, 0);
    const P cap0 = k.colcap;
    int64_t net = 0;
    ASSERT_EQ(pivot_on(k, lp.view, 0, 0, &net), 0);
    EXPECT_EQ(net, (m - 1) * (m - 2));  // every off-diagonal entry of the rest is fill
    EXPECT_TRUE(lu_check_kernel(k, false, true));
    EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
    if (growth < 2) {
      EXPECT_GT(int64_t(k.colcap), int64_t(cap0));
    }
    while (k.npiv < m) {
      int r = -1, c = -1;
      largest_active(k, &r, &c);
      ASSERT_GE(r, 0);
      ASSERT_EQ(pivot_on(k, lp.view, r, c, &net), 0);
      ASSERT_TRUE(lu_check_kernel(k, false, true)) << "after step " << k.npiv;
    }
    EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
    lu_kernel_release(&k);
  }
}

TYPED_TEST(LuElim, RandomSparseMatrices) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> d(-1.0, 1.0);
  for (int trial = 0; trial < 6; ++trial) {
    const int m = 15;
    std::vector<double> A(size_t(m) * m, 0.0);
    for (int i = 0; i < m; ++i) {
      A[size_t(i) * m + i] = 3.0 + d(rng);
      for (int e = 0; e < 2; ++e) A[size_t(i) * m + rng() % m] += d(rng);
    }
    lu_testlp lp(m, m, A);
    lp.view.rowfile_growth = trial % 2 ? 1.1 : 3.0;
    lp.view.colfile_growth = trial % 2 ? 1.1 : 3.0;
    lu_kernel<V, P> k;
    std::vector<int> list;
    start(k, lp, list, m);
    int64_t net = 0;
    while (k.npiv < m) {
      int r = -1, c = -1;
      largest_active(k, &r, &c);
      ASSERT_GE(r, 0);
      ASSERT_EQ(pivot_on(k, lp.view, r, c, &net), 0);
      ASSERT_TRUE(lu_check_kernel(k, false, true));
    }
    EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
    lu_kernel_release(&k);
  }
}

TYPED_TEST(LuElim, CancellationDropsByVariantTolerance) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // [[1, 1], [1, 1 + 1e-14]]: the update of entry (1, 1) is about 1e-14,
  // below 1e-13 but above 1e-18.
  lu_testlp lp(2, 2, {1.0, 1.0, 1.0, 1.0 + 1e-14});
  lu_kernel<V, P> k;
  std::vector<int> list;
  start(k, lp, list, 2);
  int64_t net = 0;
  ASSERT_EQ(pivot_on(k, lp.view, 0, 0, &net), 0);
  const bool ext = lu_traits<V, P>::extended;
  EXPECT_EQ(k.f->row_count[1], ext ? 1 : 0);
  EXPECT_EQ(k.pcount[1], ext ? 1 : 0);
  EXPECT_EQ(net, ext ? 0 : -1);
  EXPECT_TRUE(lu_check_kernel(k, false, true));
  lu_kernel_release(&k);
}

TYPED_TEST(LuElim, HugeUpdateGives9009) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_testlp lp(2, 2, {1e-35, 1e30, 1e30, 1.0});
  lu_kernel<V, P> k;
  std::vector<int> list;
  start(k, lp, list, 2);
  int64_t net = 0;
  EXPECT_EQ(pivot_on(k, lp.view, 0, 0, &net), 9009);
  lu_kernel_release(&k);
}

TYPED_TEST(LuElim, LargestEntryComesFirst) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // Row 1's largest entry is in the pivot column; after the step the new
  // first entry is the largest of the updated and unchanged entries.
  // Row 2: an update that beats the old largest by less than 1e-10 does not
  // move it.
  std::vector<double> A = {1, 0.5, 0, 0,  //
                           9, 1, 2, 0,    //
                           -1e-11, 3, 0, 3 + 1e-12, //
                           0, 1, 1, 1};
  lu_testlp lp(4, 4, A);
  lu_kernel<V, P> k;
  std::vector<int> list;
  start(k, lp, list, 4);
  auto *f = k.f;
  int64_t net = 0;
  ASSERT_EQ(pivot_on(k, lp.view, 0, 0, &net), 0);
  // Row 1: 1 - 9 x 0.5 = -3.5 beats 2.
  EXPECT_EQ(f->rowfile_index[f->row_start[1]], 1);
  // Row 2: 3 + 0.5e-11 beats 3 + 1e-12 by less than 1e-10: position 3 stays first.
  EXPECT_EQ(f->rowfile_index[f->row_start[2]], 3);
  EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
  lu_kernel_release(&k);
}

TYPED_TEST(LuElim, OutOfMemoryInTheStepGives1001) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  // A shared file with no spare room (growth 1.0, below what the parameter
  // allows, only to make the file tight) and a tiny column file: the first
  // pivot grows the files several times. Each run fails one allocation; a
  // growth that fails when the file is full ends with 1001, one that was
  // not needed yet lets the step go on, which must then still be right.
  const int m = 8;
  int failures = 0;
  for (int kth = 1; kth <= 8; ++kth) {
    lu_testlp lp(m, m, arrowhead(m));
    lp.view.rowfile_growth = 1.0;
    lp.view.colfile_growth = 1.1;
    lu_kernel<V, P> k;
    std::vector<int> list;
    start(k, lp, list, m);
    int64_t net = 0;
    mem_test_fail_at(kth);
    int st = pivot_on(k, lp.view, 0, 0, &net);
    mem_test_fail_at(0);
    if (st == VNTERR_NO_MEMORY) {
      ++failures;
    } else {
      EXPECT_EQ(st, 0);
      EXPECT_TRUE(lu_check_kernel(k, false, true));
      EXPECT_TRUE(lu_check_steps(k, lu_dense_basis(lp, list)));
    }
    lu_kernel_release(&k);
  }
  EXPECT_GT(failures, 0);
}

TEST(LuElimCompaction, RowAndColumnFilesKeepOrder) {
  // Row file: header 0 at 0 with two entries, a free slot, header 1 with one.
  int idx[] = {0, 5, 6, -1, -1, 1, 7, 99};
  double val[] = {0, 1, 2, 0, 0, 0, 3, 0};
  int64_t start[] = {1, 6};
  int cnt[] = {2, 1};
  int64_t end = 7;
  lu_compress_row_file<double, int64_t>(start, cnt, idx, &end, val, nullptr);
  EXPECT_EQ(end, 5);
  EXPECT_EQ(start[1], 4);
  EXPECT_EQ(idx[3], 1);
  EXPECT_EQ(idx[4], 7);
  EXPECT_EQ(val[4], 3);
  EXPECT_EQ(idx[7], 99);  // the slot after the old end is untouched
  int cf[] = {-1, 1, 4, -1, 0, 2, -1, 42};
  int32_t cs[] = {5, 2};
  int cc[] = {1, 1};
  int32_t cend = 7;
  lu_compress_col_file<int32_t>(cs, cc, cf, &cend, nullptr);
  EXPECT_EQ(cend, 4);
  EXPECT_EQ(cs[1], 1);
  EXPECT_EQ(cs[0], 3);
  EXPECT_EQ(cf[3], 2);
  EXPECT_EQ(cf[7], 42);
}

// The blocked search of the row and column files gives the position of the
// first occurrence, as the plain forward search does: every position and
// range length (the eight-wide part and the tail), a repeated value, a
// range that starts unaligned, 64-bit positions, and a value that lies
// just past the given end (found by the tail as before).
TEST(LuElimSearch, FindPresentIntEqualsForwardSearch) {
  std::vector<int> a(64);
  for (int i = 0; i < 64; ++i) a[size_t(i)] = 1000 + i;
  for (int from : {0, 3})
    for (int len = 1; len <= 40; ++len)
      for (int at = 0; at < len; ++at) {
        std::vector<int> b = a;
        b[size_t(from + at)] = -7;
        if (at + 5 < len) b[size_t(from + at + 5)] = -7;  // a later repeat
        EXPECT_EQ(find_present_int(b.data(), from, from + len, -7), from + at) << from << " " << len << " " << at;
        EXPECT_EQ(find_present_int(b.data(), int64_t(from), int64_t(from + len), -7), int64_t(from + at));
      }
  std::vector<int> c = a;
  c[20] = 5;
  EXPECT_EQ(find_present_int(c.data(), 0, 16, 5), 20);
}
