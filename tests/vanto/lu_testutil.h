// Shared fixtures of the factorization tests: the four variants as a typed
// test list, a small column-wise problem view, and the invariant checker of
// the factor record.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lu_kernel.h"

template <class V_, class P_> struct lu_variant {
  using V = V_;
  using P = P_;
};
using lu_variants = ::testing::Types<lu_variant<double, int64_t>, lu_variant<double, int32_t>,
                                     lu_variant<long double, int64_t>, lu_variant<long double, int32_t>>;

// A problem given as a dense m x ncols matrix (zeros not stored), plus one
// slack per row with the given coefficients.
struct lu_testlp {
  std::vector<int64_t> beg;
  std::vector<int32_t> cnt, ind, srow;
  std::vector<double> val, scoef;
  lu_lpview view;
  lu_testlp(int m, int ncols, const std::vector<double> &dense, std::vector<double> slack = {}) {
    for (int j = 0; j < ncols; ++j) {
      beg.push_back(int64_t(ind.size()));
      for (int i = 0; i < m; ++i)
        if (dense[size_t(i) * ncols + j] != 0.0) {
          ind.push_back(i);
          val.push_back(dense[size_t(i) * ncols + j]);
        }
      cnt.push_back(int32_t(ind.size() - size_t(beg.back())));
    }
    if (slack.empty()) slack.assign(size_t(m), 1.0);
    for (int i = 0; i < m; ++i) srow.push_back(i);
    scoef = slack;
    ind.push_back(0);
    val.push_back(0);  // keeps data() non-null for empty matrices
    view.m = m;
    view.ncols = ncols;
    view.beg = beg.data();
    view.cnt = cnt.data();
    view.ind = ind.data();
    view.val = val.data();
    view.slack_row = srow.data();
    view.slack_coef = scoef.data();
  }
  lu_testlp(const lu_testlp &) = delete;
  ~lu_testlp() { lu_free_factor(&view); }
};

template <class V, class P> lufactor<V, P> *lu_test_prepare(lu_testlp &lp, detclock *clock = nullptr) {
  lu_prepare_settings s;
  int st = lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, clock, &lp.view);
  EXPECT_EQ(st, 0);
  return static_cast<lufactor<V, P> *>(lp.view.factor);
}

// Invariants of the record after the kernel's set-up: headers and free
// slots of the row file, counts equal the active entries, U rows of the
// pivoted rows, pivot flags agree with the pivot arrays, the column file
// equals the active part of the row file, bucket membership equals counts,
// and each active row starts with its largest entry (when `largest_first`).
template <class V, class P>
::testing::AssertionResult lu_check_kernel(const lu_kernel<V, P> &k, bool buckets, bool largest_first) {
  const lufactor<V, P> *f = k.f;
  const int m = f->m;
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  std::vector<int> rowpiv(size_t(m), 0), pospiv(size_t(k.count), 0);
  for (int s = 0; s < k.npiv; ++s) {
    if (rowpiv[size_t(f->pivot_row[s])]++) return fail("row pivoted twice");
    if (pospiv[size_t(f->pivot_col[s])]++) return fail("position pivoted twice");
  }
  for (int r = 0; r < m; ++r)
    if (rowpiv[size_t(r)] != k.rdone[r]) return fail("row done flag disagrees, row " + std::to_string(r));
  for (int p = 0; p < k.count; ++p)
    if (pospiv[size_t(p)] != k.pdone[p]) return fail("position done flag disagrees");
  // Triangularity: a U row holds only positions pivoted after its step.
  std::vector<int> pos_step(size_t(k.count), k.npiv);
  for (int s = 0; s < k.npiv; ++s) pos_step[size_t(f->pivot_col[s])] = s;
  for (int s = 0; s < k.npiv; ++s) {
    const int r = f->pivot_row[s];
    for (P i = f->row_start[r]; i < f->row_start[r] + f->row_count[r]; ++i)
      if (pos_step[size_t(f->rowfile_index[i])] <= s) return fail("U row not triangular at step " + std::to_string(s));
  }
  // Row file: every slot before the end is a header, an entry of a row, or free.
  std::vector<char> owned(size_t(k.rowend), 0);
  int64_t active = 0;
  for (int r = 0; r < m; ++r) {
    if (f->row_count[r] == 0) continue;
    P s = f->row_start[r];
    if (s < 1 || s + f->row_count[r] > k.rowend) return fail("row outside the file");
    if (f->rowfile_index[s - 1] != r) return fail("bad header of row " + std::to_string(r));
    owned[size_t(s - 1)] = 1;
    double first = lu_mag(f->rowfile_value[s]);
    for (P i = s; i < s + f->row_count[r]; ++i) {
      if (owned[size_t(i)]) return fail("slot owned twice");
      owned[size_t(i)] = 1;
      int q = f->rowfile_index[i];
      if (q < 0 || q >= k.count) return fail("bad entry");
      if (!k.rdone[r] && k.pdone[q]) return fail("active row holds a pivoted position");
      if (k.rdone[r] && !k.pdone[q] && k.npiv == k.count) return fail("U row holds an active position");
      if (!k.rdone[r] && largest_first && lu_mag(f->rowfile_value[i]) > first)
        return fail("row does not start with its largest entry");
    }
    if (!k.rdone[r]) active += f->row_count[r];
  }
  for (P i = 0; i < k.rowend; ++i)
    if (!owned[size_t(i)] && f->rowfile_index[i] >= 0) return fail("stray slot " + std::to_string(int64_t(i)));
  // Position counts equal the active entries of each active column.
  std::vector<int> pc(size_t(k.count), 0);
  for (int r = 0; r < m; ++r)
    if (!k.rdone[r])
      for (P i = f->row_start[r]; i < f->row_start[r] + f->row_count[r]; ++i) ++pc[size_t(f->rowfile_index[i])];
  for (int p = 0; p < k.count; ++p)
    if (!k.pdone[p] && pc[size_t(p)] != k.pcount[p]) return fail("position count " + std::to_string(p));
  if (k.colfile) {
    for (int p = 0; p < k.count; ++p) {
      if (k.pdone[p] || k.pcount[p] == 0) continue;
      P s = k.colstart[p];
      if (k.colfile[s - 1] != p) return fail("bad column header " + std::to_string(p));
      for (P i = s; i < s + k.pcount[p]; ++i) {
        int r = k.colfile[i];
        bool found = false;
        for (P e = f->row_start[r]; e < f->row_start[r] + f->row_count[r]; ++e) found |= f->rowfile_index[e] == p;
        if (!found || k.rdone[r]) return fail("column file disagrees with the row file");
      }
    }
  }
  if (buckets) {
    for (int kind = 0; kind < 2; ++kind) {
      const int *head = kind ? k.chead : k.rhead;
      const bucketnode *node = kind ? k.cnode : k.rnode;
      const int *cnt = kind ? k.pcount : f->row_count;
      const int *done = kind ? k.pdone : k.rdone;
      int lines = kind ? k.count : m;
      std::vector<int> seen(size_t(lines), 0);
      for (int b = 0; b <= k.n + 1; ++b)
        for (int x = head[b], prev = -1; x >= 0; prev = x, x = node[x].next) {
          if (node[x].prev != prev) return fail("bad prev link");
          if (cnt[x] != b) return fail("line in the wrong bucket");
          ++seen[size_t(x)];
        }
      for (int x = 0; x < lines; ++x)
        if (seen[size_t(x)] != (done[x] ? 0 : 1)) return fail("bucket membership");
    }
  }
  return ::testing::AssertionSuccess();
}

// Replays the recorded pivot steps on the dense basis matrix (rows x list
// positions) in long double and checks each step's 1/pivot, L column and U
// row, then that the active rows of the row file hold the remaining
// Schur complement.
template <class V, class P>
::testing::AssertionResult lu_check_steps(const lu_kernel<V, P> &k, std::vector<long double> A) {
  const lufactor<V, P> *f = k.f;
  const int m = f->m, n = k.count;
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  auto close = [](long double a, long double b) {
    return std::fabs(double(a - b)) <= 1e-9 * (1.0 + std::fabs(double(b)));
  };
  std::vector<char> rd(size_t(m), 0), pd(size_t(n), 0);
  const P C = f->rowfile_capacity;
  for (int s = 0; s < k.npiv; ++s) {
    const int r = f->pivot_row[s], p = f->pivot_col[s];
    const long double piv = A[size_t(r) * n + p];
    if (!close((long double)f->inv_pivot[s] * piv, 1.0L)) return fail("1/pivot of step " + std::to_string(s));
    // L column: [lcol_start[s], lcol_start[s-1]) or up to C - 1 for step 0.
    std::vector<long double> lcol(size_t(m), 0.0L);
    P hi = s == 0 ? C : f->lcol_start[s - 1];
    for (P i = f->lcol_start[s]; i < hi; ++i) lcol[size_t(f->l_index[i])] += (long double)f->l_value[i];
    for (int i = 0; i < m; ++i) {
      long double want = (rd[size_t(i)] || i == r) ? 0.0L : -A[size_t(i) * n + p] / piv;
      if (std::fabs(double(want)) < 1e-12) want = 0;
      if (!close(lcol[size_t(i)], want)) return fail("L entry row " + std::to_string(i) + " step " + std::to_string(s));
    }
    std::vector<long double> urow(size_t(n), 0.0L);
    for (P i = f->row_start[r]; i < f->row_start[r] + f->row_count[r]; ++i)
      urow[size_t(f->rowfile_index[i])] += (long double)f->rowfile_value[i];
    for (int q = 0; q < n; ++q) {
      long double want = (pd[size_t(q)] || q == p) ? 0.0L : A[size_t(r) * n + q] / piv;
      if (std::fabs(double(want)) < 1e-12) want = 0;
      if (!close(urow[size_t(q)], want)) return fail("U entry pos " + std::to_string(q) + " step " + std::to_string(s));
    }
    for (int i = 0; i < m; ++i) {
      if (rd[size_t(i)] || i == r) continue;
      long double l = -A[size_t(i) * n + p] / piv;
      for (int q = 0; q < n; ++q)
        if (!pd[size_t(q)] && q != p) A[size_t(i) * n + q] += l * A[size_t(r) * n + q];
      A[size_t(i) * n + p] = 0;
    }
    rd[size_t(r)] = 1;
    pd[size_t(p)] = 1;
  }
  for (int i = 0; i < m; ++i) {
    if (rd[size_t(i)]) continue;
    std::vector<long double> row(size_t(n), 0.0L);
    for (P e = f->row_start[i]; e < f->row_start[i] + f->row_count[i]; ++e)
      row[size_t(f->rowfile_index[e])] += (long double)f->rowfile_value[e];
    for (int q = 0; q < n; ++q) {
      long double want = pd[size_t(q)] ? 0.0L : A[size_t(i) * n + q];
      if (std::fabs(double(want)) < 1e-12) want = 0;
      if (!close(row[size_t(q)], want)) return fail("active entry row " + std::to_string(i) + " pos " + std::to_string(q));
    }
  }
  return ::testing::AssertionSuccess();
}

// Dense matrix of the basis list (rows x list positions).
inline std::vector<long double> lu_dense_basis(const lu_testlp &lp, const std::vector<int> &list) {
  const int m = lp.view.m, n = int(list.size());
  std::vector<long double> A(size_t(m) * n, 0.0L);
  for (int p = 0; p < n; ++p) {
    int j = list[size_t(p)];
    if (j < lp.view.ncols) {
      for (int64_t e = lp.beg[size_t(j)]; e < lp.beg[size_t(j)] + lp.cnt[size_t(j)]; ++e)
        A[size_t(lp.ind[size_t(e)]) * n + p] = lp.val[size_t(e)];
    } else {
      int s = j - lp.view.ncols;
      A[size_t(lp.srow[size_t(s)]) * n + p] = lp.scoef[size_t(s)];
    }
  }
  return A;
}
