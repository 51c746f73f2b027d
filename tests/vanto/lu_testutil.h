// Shared fixtures of the factorization and solve tests: the four variants
// as a typed test list, problem views (dense-given and sparse), the
// invariant checker of the kernel's record, the step-by-step replay of the
// elimination, and the check of a laid-out factor against its basis.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "lu_basisgen.h"
#include "factor/lu_kernel.h"

template <class V_, class P_> struct lu_variant {
  using V = V_;
  using P = P_;
};
using lu_variants = ::testing::Types<lu_variant<double, int64_t>, lu_variant<double, int32_t>,
                                     lu_variant<long double, int64_t>, lu_variant<long double, int32_t>>;

// A problem given as a dense m x ncols matrix (zeros not stored), plus one
// slack per row with the given coefficients (default +1).
inline std::vector<lu_column> lu_dense_columns(int m, int ncols, const std::vector<double> &dense) {
  std::vector<lu_column> cols(static_cast<size_t>(ncols));
  for (int j = 0; j < ncols; ++j)
    for (int i = 0; i < m; ++i)
      if (dense[size_t(i) * ncols + j] != 0.0) cols[size_t(j)].push_back({i, dense[size_t(i) * ncols + j]});
  return cols;
}
struct lu_testlp : lu_sparselp {
  lu_testlp(int m, int ncols, const std::vector<double> &dense, const std::vector<double> &slack = {})
      : lu_sparselp(m, lu_dense_columns(m, ncols, dense), {}, slack) {}
};

template <class V, class P> lufactor<V, P> *lu_test_prepare(lu_sparselp &lp, detclock *clock = nullptr) {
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
inline std::vector<long double> lu_dense_basis(const lu_sparselp &lp, const std::vector<int> &list) {
  const int m = lp.view.m, n = int(list.size());
  std::vector<long double> A(size_t(m) * n, 0.0L);
  for (int p = 0; p < n; ++p)
    for (auto [r, v] : lp.column(list[size_t(p)])) A[size_t(r) * n + p] = v;
  return A;
}

// Checks a laid-out factorization of the list against the basis matrix:
// applying the L columns in step order to the rows of B must leave in the row
// pivoted at step k the pivot times (unit at pivot_col[k] plus the U row of
// step k), with the entries of earlier pivot columns eliminated (relative
// 1e-9). Also checks the permutations, the U column copy against the U row
// copy, and the L row copy when there is one.
template <class V, class P>
::testing::AssertionResult lu_check_factor(const lu_sparselp &lp, const std::vector<int> &list,
                                           const lufactor<V, P> *f) {
  const int m = lp.m;
  auto fail = [](const std::string &s) { return ::testing::AssertionFailure() << s; };
  if (!f->factored) return fail("not factored");
  std::vector<int> stepof(size_t(m), -1), rowstep(size_t(m), -1);
  for (int k = 0; k < m; ++k) {
    const int r = f->pivot_row[k], p = f->pivot_col[k];
    if (r < 0 || r >= m || p < 0 || p >= m || stepof[size_t(p)] >= 0 || rowstep[size_t(r)] >= 0)
      return fail("pivot arrays are not permutations");
    stepof[size_t(p)] = k;
    rowstep[size_t(r)] = k;
    if (f->col_step[p] != k || f->row_pivot_step[r] != k || f->step_row[k] != k || f->row_step[k] != k)
      return fail("permutation arrays disagree at step " + std::to_string(k));
  }
  // Rows of B, sparse, with long double values.
  std::vector<std::vector<std::pair<int, long double>>> rows(static_cast<size_t>(m));
  std::vector<long double> rowmax(size_t(m), 0.0L);
  for (int p = 0; p < m; ++p)
    for (auto [r, v] : lp.column(list[size_t(p)])) {
      rows[size_t(r)].push_back({p, (long double)v});
      rowmax[size_t(r)] = std::max(rowmax[size_t(r)], (long double)std::fabs(v));
    }
  std::vector<long double> w(size_t(m), 0.0L);
  std::vector<char> in(size_t(m), 0);
  for (int k = 0; k < m; ++k) {
    const auto &src = rows[size_t(f->pivot_row[k])];
    for (P e = f->lcol_start[k]; e < f->lcol_end[k]; ++e) {
      const int i = f->l_index[e];
      if (rowstep[size_t(i)] <= k) return fail("L entry in an earlier pivot row, step " + std::to_string(k));
      const long double l = (long double)f->l_value[e];
      auto &dst = rows[size_t(i)];
      for (auto &[q, v] : dst) {
        w[size_t(q)] = v;
        in[size_t(q)] = 1;
      }
      for (auto [q, v] : src) {
        if (!in[size_t(q)]) {
          in[size_t(q)] = 1;
          w[size_t(q)] = 0;
          dst.push_back({q, 0});
        }
        w[size_t(q)] += l * v;
      }
      for (auto &[q, v] : dst) {
        v = w[size_t(q)];
        w[size_t(q)] = 0;
        in[size_t(q)] = 0;
      }
    }
  }
  // U rows from the U row copy (per step: entries (position, value)).
  int64_t ucount = 0;
  for (int k = 0; k < m; ++k) {
    const int r = f->pivot_row[k], p = f->pivot_col[k];
    const long double piv = 1.0L / (long double)f->inv_pivot[k];
    // Relative to the largest term of the row (element growth included).
    long double big = std::max<long double>({1.0L, rowmax[size_t(r)], std::fabs(piv)});
    for (auto [q, v] : rows[size_t(r)]) big = std::max(big, std::fabs(v));
    for (P e = f->row_start[k]; e < f->row_end[k]; ++e) {
      const int q = f->rowfile_index[e];
      if (stepof[size_t(q)] <= k) return fail("U not triangular at step " + std::to_string(k));
      big = std::max(big, std::fabs(piv * (long double)f->rowfile_value[e]));
      w[size_t(q)] += piv * (long double)f->rowfile_value[e];
      in[size_t(q)] = 1;
      ++ucount;
    }
    const long double tol = 1e-9L * big;
    w[size_t(p)] += piv;
    in[size_t(p)] = 1;
    for (auto [q, v] : rows[size_t(r)]) {
      w[size_t(q)] -= v;
      in[size_t(q)] = 1;
    }
    auto check = [&](int q) -> bool {
      const bool bad = std::fabs(w[size_t(q)]) > tol;
      w[size_t(q)] = 0;
      in[size_t(q)] = 0;
      return bad;
    };
    bool bad = check(p);
    for (P e = f->row_start[k]; e < f->row_end[k]; ++e) bad |= check(f->rowfile_index[e]);
    for (auto [q, v] : rows[size_t(r)]) bad |= check(q);
    if (bad) return fail("P B Q differs from L U in the row of step " + std::to_string(k));
  }
  // U column copy holds the same entries.
  if (int64_t(f->ucol_len) != ucount) return fail("U column copy length");
  for (int p = 0; p < m; ++p) {
    if (f->ucol_end[p] - f->ucol_start[p] != f->ucol_count[p]) return fail("U column count");
    for (P e = f->ucol_start[p]; e < f->ucol_end[p]; ++e) {
      const int k = f->ucol_index[e];
      bool found = false;
      for (P g = f->row_start[k]; g < f->row_end[k]; ++g)
        found |= f->rowfile_index[g] == p && f->rowfile_value[g] == f->ucol_value[e];
      if (!found) return fail("U column copy entry not in the U row copy");
      if (e > f->ucol_start[p] && f->ucol_index[e - 1] >= k) return fail("U column copy not in step order");
    }
  }
  if (f->rowfile_last > f->rowfile_limit) return fail("U row copy beyond its limit");
  for (int k = 0; k < m; ++k)
    if (f->row_end[k] > f->rowfile_last || f->row_start[k] > f->row_end[k]) return fail("U row copy ranges");
  // L row copy.
  if (!f->high_fill) {
    int64_t lc = 0;
    for (int k = 0; k < m; ++k) {
      const int r = f->pivot_row[k];
      for (P e = f->lrow_start[k]; e < f->lrow_end[k]; ++e) {
        const int s = f->lrow_index[e];
        if (e > f->lrow_start[k] && f->lrow_index[e - 1] <= s) return fail("L row copy order");
        bool found = false;
        for (P g = f->lcol_start[s]; g < f->lcol_end[s]; ++g)
          found |= f->l_index[g] == r && f->l_value[g] == f->lrow_value[e];
        if (!found) return fail("L row copy entry not in L");
        ++lc;
      }
    }
    if (lc != int64_t(f->l_nnz)) return fail("L row copy count");
  }
  return ::testing::AssertionSuccess();
}

// The crash basis of netlib model `name` from the data sets, read once per
// program; null when the data sets are absent (a read failure is a test
// failure).
inline const lu_basis_data *lu_model_basis(const std::string &name) {
  static std::map<std::string, lu_basis_data> cache;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return nullptr;
  auto it = cache.find(name);
  if (it == cache.end()) {
    lu_basis_data d;
    const int st = lu_read_crash_basis(dir + "/netlib/" + name + ".mps", &d);
    EXPECT_EQ(st, 0) << "reading " << name;
    if (st) return nullptr;
    it = cache.emplace(name, std::move(d)).first;
  }
  return &it->second;
}
