// The normal equations A·Θ·A' of a barrier view in a factor's order, as
// the column source of the numeric factorization (tests and benchmarks).
#pragma once
#include <algorithm>
#include <utility>
#include <vector>

#include "barrier/bar_work.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_order.h"

// A·Θ·A' in factor order, built from the view and the factor's permutation.
struct normal_copy {
  // src holds raw pointers into these vectors, so they must not grow after construction, and a
  // copied object's src would still point into the original. It also borrows densemark and
  // denselist from cv, which must outlive it.
  std::vector<int64_t> beg, end, rowbeg, rowpos, blockbeg;
  std::vector<int32_t> ind, rowcol, blockind;
  std::vector<double> val, blockval, theta;
  cholnormal src{};

  normal_copy(const barview *v, const cholview &cv, const cholfactor *f, const std::vector<double> &th) {
    const int m = v->nrows, n = v->ncolsall;
    // Any densekind other than 1 gives k = 0, so no border is built and every blockbeg range is
    // empty.
    const int k = cv.densekind == 1 ? cv.densecount : 0;
    theta.assign(size_t(n + m), 0.0);
    for (int c = 0; c < n; ++c) theta[size_t(c)] = th[size_t(c)];
    // The last m entries belong to rows and move to factor order: with n = 3 and perm[0] = 2,
    // theta[3] takes th[5].
    for (int r = 0; r < m; ++r) theta[size_t(n + r)] = th[size_t(n + f->perm[r])];
    std::vector<std::vector<std::pair<int32_t, int64_t>>> rows(static_cast<size_t>(m));
    for (int c = 0; c < n; ++c) {
      std::vector<std::pair<int32_t, double>> e;
      for (int64_t p = v->matbeg[c]; p < v->matend[c]; ++p) e.push_back({f->iperm[v->matind[p]], v->matval[p]});
      // Renumbering by iperm can break the row order: rows 0 and 1 sent to 4 and 2 must be swapped
      // to ascend again.
      std::sort(e.begin(), e.end());
      beg.push_back(int64_t(ind.size()));
      for (auto [r, x] : e) {
        // ind.size() is read before the push below, so it is the index this entry is about to get.
        rows[size_t(r)].push_back({c, int64_t(ind.size())});
        ind.push_back(r);
        val.push_back(x);
      }
      end.push_back(int64_t(ind.size()));
    }
    rowbeg.push_back(0);
    for (int r = 0; r < m; ++r) {
      for (auto [c, p] : rows[size_t(r)]) {
        rowcol.push_back(c);
        rowpos.push_back(p);
      }
      rowbeg.push_back(int64_t(rowcol.size()));
    }
    // The bordered block: constraint row r, dense ordinal t, coefficient.
    std::vector<std::vector<std::pair<int32_t, double>>> blk(static_cast<size_t>(m));
    for (int t = 0; t < k; ++t) {
      const int c = cv.denselist[t];
      for (int64_t p = v->matbeg[c]; p < v->matend[c]; ++p)
        blk[size_t(f->iperm[v->matind[p]])].push_back({t, v->matval[p]});
    }
    blockbeg.push_back(0);
    // Running to m + k gives the border rows empty ranges too: m = 3, k = 2 yields six offsets.
    for (int r = 0; r < m + k; ++r) {
      if (r < m)
        for (auto [t, x] : blk[size_t(r)]) {
          blockind.push_back(t);
          blockval.push_back(x);
        }
      blockbeg.push_back(int64_t(blockind.size()));
    }
    // Keeps data() non-null for empty arrays; the offsets are already complete, so no range
    // reaches the filler entry.
    if (ind.empty()) ind.push_back(0), val.push_back(0);
    if (rowcol.empty()) rowcol.push_back(0), rowpos.push_back(0);
    if (blockind.empty()) blockind.push_back(0), blockval.push_back(0);
    src = cholnormal{m,        k,           n,          beg.data(),      end.data(),      ind.data(),
                     val.data(), nullptr,   rowbeg.data(), rowcol.data(), rowpos.data(),  theta.data(),
                     cv.densemark, blockbeg.data(), blockind.data(), blockval.data(), cv.denselist};
  }
};
