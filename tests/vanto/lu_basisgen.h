// Bases for the factorization tests and benchmarks (no test framework
// needed): a sparse problem view with slacks and room for artificials,
// random bases of the shape LP bases have, and crash bases of model files.
#pragma once
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "factor/lu_driver.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

using lu_column = std::vector<std::pair<int, double>>;

// A problem's columns and slacks with a basis list: matrix columns
// 0..n-1, slacks n..n+ns-1, artificials (rows in art_rows) after them.
struct lu_basis_data {
  std::string name;
  int m = 0;
  std::vector<lu_column> cols;
  std::vector<int> slack_rows;       // empty and not given: one slack per row
  std::vector<double> slack_coef;    // empty: all +1
  bool slacks_given = false;         // slack_rows is the list even when empty
  std::vector<int> art_rows;         // rows of the artificials in the list
  std::vector<int> list;             // basis head
  int64_t nnz() const {
    int64_t s = 0;
    for (int j : list)
      s += j < int(cols.size()) ? int64_t(cols[size_t(j)].size()) : 1;
    return s;
  }
};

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

  lu_sparselp(int rows, const std::vector<lu_column> &cols, std::vector<int> slack_rows = {},
              const std::vector<double> &slack_coef = {}, bool slacks_given = false) {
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
    if (slack_rows.empty() && !slacks_given)
      for (int r = 0; r < m; ++r) slack_rows.push_back(r);
    const int ns = int(slack_rows.size()), n = int(cols.size());
    xrow.assign(size_t(ns + m + 1), 0);
    xcoef.assign(size_t(ns + m + 1), 1.0);
    for (int s = 0; s < ns; ++s) {
      xrow[size_t(s)] = slack_rows[size_t(s)];
      if (!slack_coef.empty()) xcoef[size_t(s)] = slack_coef[size_t(s)];
    }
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
  // The problem of a basis, with its artificials present and the list in
  // the head.
  explicit lu_sparselp(const lu_basis_data &d) : lu_sparselp(d.m, d.cols, d.slack_rows, d.slack_coef, d.slacks_given) {
    for (int r : d.art_rows) lu_add_artificial(&basis, r);
    set_basis(d.list);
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
  std::vector<int> head_list() const { return std::vector<int>(head.begin(), head.begin() + m); }
  // Entries (row, value) of column j of the index space.
  lu_column column(int j) const {
    lu_column c;
    if (j < view.ncols) {
      for (int64_t e = beg[size_t(j)]; e < beg[size_t(j)] + cnt[size_t(j)]; ++e)
        c.push_back({ind[size_t(e)], val[size_t(e)]});
    } else {
      c.push_back({xrow[size_t(j - view.ncols)], xcoef[size_t(j - view.ncols)]});
    }
    return c;
  }
};

// A random basis of the shape LP bases have: a share of slacks, structural
// columns with a nonzero diagonal and a few entries within a band around it
// (so that the fill stays bounded), rows and columns randomly permuted.
// The list holds the structurals, then slacks n + r for the rows the
// slacks cover, shuffled.
inline lu_basis_data lu_make_random_basis(int m, double slack_share, int band, int extra, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<int> rowperm(static_cast<size_t>(m));
  for (int i = 0; i < m; ++i) rowperm[size_t(i)] = i;
  std::shuffle(rowperm.begin(), rowperm.end(), rng);
  lu_basis_data b;
  b.name = "random m=" + std::to_string(m) + " band=" + std::to_string(band);
  b.m = m;
  std::vector<int> slack_of;
  for (int i = 0; i < m; ++i) {
    if (std::uniform_real_distribution<double>(0, 1)(rng) < slack_share) {
      slack_of.push_back(rowperm[size_t(i)]);
      continue;
    }
    lu_column c;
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

// Crash basis of a problem: first (when `triangular`) a triangular part
// (columns with a single entry among the rows not yet covered, pivoting on
// an entry of at least a tenth of the column's largest), then for each row
// still uncovered the column whose entry there is largest relative to its
// own largest (at least half of it; this part need not be triangular and
// may be singular), and slacks, else artificials, for the rest.
// Deterministic.
inline void lu_crash_basis(lu_basis_data *d, bool triangular = true) {
  const int m = d->m, n = int(d->cols.size());
  std::vector<std::vector<int>> rowcols(static_cast<size_t>(m));
  std::vector<double> colmax(size_t(n), 0.0);
  std::vector<int> open(size_t(n), 0);
  for (int j = 0; j < n; ++j)
    for (auto [r, v] : d->cols[size_t(j)]) {
      rowcols[size_t(r)].push_back(j);
      colmax[size_t(j)] = std::max(colmax[size_t(j)], std::fabs(v));
      ++open[size_t(j)];
    }
  std::vector<char> covered(size_t(m), 0), basic(size_t(n), 0);
  std::vector<int> chosen_row(size_t(n), -1);
  auto cover = [&](int j, int r) {
    basic[size_t(j)] = 1;
    covered[size_t(r)] = 1;
    d->list.push_back(j);
    std::vector<int> fresh;
    for (int c : rowcols[size_t(r)])
      if (--open[size_t(c)] == 1) fresh.push_back(c);
    return fresh;
  };
  std::vector<int> queue;
  for (int j = 0; j < n && triangular; ++j)
    if (open[size_t(j)] == 1) queue.push_back(j);
  for (size_t q = 0; q < queue.size(); ++q) {
    const int j = queue[q];
    if (basic[size_t(j)] || open[size_t(j)] != 1) continue;
    for (auto [r, v] : d->cols[size_t(j)]) {
      if (covered[size_t(r)]) continue;
      if (std::fabs(v) >= 0.1 * colmax[size_t(j)]) {
        auto fresh = cover(j, r);
        queue.insert(queue.end(), fresh.begin(), fresh.end());
      }
      break;
    }
  }
  std::vector<int> slack_of(size_t(m), -1);
  const bool per_row = d->slack_rows.empty() && !d->slacks_given;
  const int ns = per_row ? m : int(d->slack_rows.size());
  for (int s = 0; s < ns; ++s) slack_of[size_t(per_row ? s : d->slack_rows[size_t(s)])] = s;
  for (int r = 0; r < m; ++r) {
    if (covered[size_t(r)]) continue;
    int best = -1;
    double bq = 0.5;
    for (int j : rowcols[size_t(r)]) {
      if (basic[size_t(j)]) continue;
      double a = 0;
      for (auto [i, v] : d->cols[size_t(j)])
        if (i == r) a = std::fabs(v);
      const double q = a / colmax[size_t(j)];
      if (q > bq || (q == bq && best >= 0 && d->cols[size_t(j)].size() < d->cols[size_t(best)].size())) {
        bq = q;
        best = j;
      }
    }
    if (best >= 0) {
      cover(best, r);
    } else if (slack_of[size_t(r)] >= 0) {
      covered[size_t(r)] = 1;
      d->list.push_back(n + slack_of[size_t(r)]);
    } else {
      covered[size_t(r)] = 1;
      d->list.push_back(n + ns + int(d->art_rows.size()));
      d->art_rows.push_back(r);
    }
  }
}


// Reads a model file and gives its stored columns (structural and range),
// its slacks and a crash basis (lu_crash_basis). Returns 0 or the reader's
// status.
inline int lu_read_crash_basis(const std::string &path, lu_basis_data *d, bool triangular = true) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  if (!env) return st ? st : VNTERR_NO_MEMORY;
  VNTLPptr lp = VNTcreateprob(env, &st, "crash");
  if (lp) st = VNTreadcopyprob(env, lp, path.c_str(), nullptr);
  if (lp && !st) {
    lu_lpview v;
    const int ns = lu_view_set_matrix(lp, &v);
    d->name = std::filesystem::path(path).stem().string();
    d->m = v.m;
    d->cols.assign(size_t(v.ncols), {});
    for (int j = 0; j < v.ncols; ++j)
      for (int64_t e = v.beg[j]; e < v.beg[j] + v.cnt[j]; ++e) d->cols[size_t(j)].push_back({v.ind[e], v.val[e]});
    d->slack_rows.assign(v.slack_row, v.slack_row + ns);
    d->slack_coef.assign(v.slack_coef, v.slack_coef + ns);
    d->slacks_given = true;
    d->art_rows.clear();
    d->list.clear();
    lu_crash_basis(d, triangular);
  }
  if (lp) VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return st;
}
