// Fixtures of the factorization tests: a sparse problem view with slacks
// (and room for artificials), random basis generators, and the check of a
// laid-out factor record against the basis it factors.
#pragma once
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lu_driver.h"
#include "lu_testutil.h"

// Matrix columns given sparse; one slack per row (coefficient 1), unless
// the slack rows are given; room for m artificials after the slacks.
struct lu_sparselp {
  int m = 0;
  std::vector<int64_t> beg;
  std::vector<int32_t> cnt, ind, xrow;
  std::vector<double> val, xcoef, lb, ub, x;
  std::vector<int> head, status;
  lu_lpview view;
  lu_basis basis;

  lu_sparselp(int rows, const std::vector<std::vector<std::pair<int, double>>> &cols,
              std::vector<int> slack_rows = {}) {
    m = rows;
    for (const auto &c : cols) {
      beg.push_back(int64_t(ind.size()));
      for (auto [r, v] : c) {
        ind.push_back(r);
        val.push_back(v);
      }
      cnt.push_back(int32_t(c.size()));
    }
    ind.push_back(0);
    val.push_back(0);
    if (slack_rows.empty())
      for (int r = 0; r < m; ++r) slack_rows.push_back(r);
    const int ns = int(slack_rows.size()), n = int(cols.size());
    xrow.assign(size_t(ns + m + 1), 0);
    xcoef.assign(size_t(ns + m + 1), 1.0);
    for (int s = 0; s < ns; ++s) xrow[size_t(s)] = slack_rows[size_t(s)];
    lb.assign(size_t(n + 1), 0.0);
    ub.assign(size_t(n + 1), 1e20);
    x.assign(size_t(m + 1), 0.0);
    head.assign(size_t(m + 1), 0);
    status.assign(size_t(n + ns + m + 1), 0);
    view.m = m;
    view.ncols = n;
    view.beg = beg.data();
    view.cnt = cnt.data();
    view.ind = ind.data();
    view.val = val.data();
    view.slack_row = xrow.data();
    view.slack_coef = xcoef.data();
    basis.m = m;
    basis.ncols = n;
    basis.n = n;
    basis.nslack = ns;
    basis.head = head.data();
    basis.status = status.data();
    basis.x = x.data();
    basis.lb = lb.data();
    basis.ub = ub.data();
    basis.xrow = xrow.data();
    basis.xcoef = xcoef.data();
  }
  lu_sparselp(const lu_sparselp &) = delete;
  ~lu_sparselp() { lu_free_factor(&view); }

  // Puts the list into the head and marks those columns basic.
  void set_basis(const std::vector<int> &list) {
    std::fill(status.begin(), status.end(), 0);
    for (int p = 0; p < m; ++p) {
      head[size_t(p)] = list[size_t(p)];
      status[size_t(list[size_t(p)])] = 1;
    }
  }
  // Entries (row, value) of column j of the index space.
  std::vector<std::pair<int, double>> column(int j) const {
    std::vector<std::pair<int, double>> c;
    if (j < view.ncols) {
      for (int64_t e = beg[size_t(j)]; e < beg[size_t(j)] + cnt[size_t(j)]; ++e)
        c.push_back({ind[size_t(e)], val[size_t(e)]});
    } else {
      c.push_back({xrow[size_t(j - view.ncols)], xcoef[size_t(j - view.ncols)]});
    }
    return c;
  }
};

template <class V, class P> lufactor<V, P> *lu_prepare_sparse(lu_sparselp &lp) {
  lu_prepare_settings s;
  EXPECT_EQ(lu_prepare_factor_with(s, lu_traits<V, P>::extended, lu_traits<V, P>::narrow, nullptr, &lp.view), 0);
  return static_cast<lufactor<V, P> *>(lp.view.factor);
}

// A random basis of the shape LP bases have: a share of slacks, structural
// columns with a nonzero diagonal and a few entries within a band around it
// (so that the fill stays bounded), rows and columns randomly permuted.
// Returns the problem's columns and the basis list (structurals, then slacks
// n + r for the rows the slacks cover).
struct lu_random_basis {
  std::vector<std::vector<std::pair<int, double>>> cols;
  std::vector<int> list;
};
inline lu_random_basis lu_make_random_basis(int m, double slack_share, int band, int extra, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<int> rowperm(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) rowperm[size_t(i)] = i;
  std::shuffle(rowperm.begin(), rowperm.end(), rng);
  lu_random_basis b;
  std::vector<int> slack_of;
  for (int i = 0; i < m; ++i) {
    if (std::uniform_real_distribution<double>(0, 1)(rng) < slack_share) {
      slack_of.push_back(rowperm[size_t(i)]);
      continue;
    }
    std::vector<std::pair<int, double>> c;
    std::vector<int> rows{i};
    for (int e = 0; e < extra; ++e) {
      int r = i + int(std::uniform_int_distribution<int>(-band, band)(rng));
      if (r >= 0 && r < m && std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
    }
    for (int r : rows) c.push_back({rowperm[size_t(r)], r == i ? 4.0 + val(rng) : val(rng)});
    std::sort(c.begin(), c.end());
    b.cols.push_back(c);
  }
  const int n = int(b.cols.size());
  for (int j = 0; j < n; ++j) b.list.push_back(j);
  for (int r : slack_of) b.list.push_back(n + r);
  std::shuffle(b.list.begin(), b.list.end(), rng);
  return b;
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
