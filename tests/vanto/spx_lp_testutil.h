// Fixture of the simplex engine tests: small random problems built through
// the API, statuses and classes set by hand, a dense view of [A I], and a
// factorization of the problem's basis head.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "base/env.h"
#include "factor/lu_driver.h"
#include "factor/lu_record.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_rowcopy.h"
#include "vanto/vanto.h"

struct spx_testlp {
  VNTENVptr env = nullptr;
  vntlp *lp = nullptr;
  lu_lpview view;

  spx_testlp() {
    int st = 0;
    env = VNTopenVANTO(&st);
  }
  ~spx_testlp() {
    if (lp) {
      if (lp->factor) {
        view.factor = lp->factor;
        lp->factor = nullptr;
        lu_free_factor(&view);
      }
      VNTfreeprob(env, &lp);
    }
    if (env) VNTcloseVANTO(&env);
  }
  detclock *clock() { return env_clock(env); }

  // Columns given as (row, value) lists; the sense pattern repeats over the
  // rows; range values for 'R' rows. Creates the solution and work records.
  void load(int m, const std::vector<std::vector<std::pair<int, double>>> &cols, const std::string &pattern,
            const std::vector<double> &obj = {}, const std::vector<double> &lb = {},
            const std::vector<double> &ub = {}) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "t");
    ASSERT_EQ(st, 0);
    const int n = int(cols.size());
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
    for (const auto &c : cols) {
      beg.push_back(int(ind.size()));
      cnt.push_back(int(c.size()));
      for (auto [r, v] : c) {
        ind.push_back(r);
        val.push_back(v);
      }
    }
    std::string sense;
    for (int i = 0; i < m; ++i) sense += pattern[size_t(i) % pattern.size()];
    std::vector<double> o = obj, l = lb, u = ub, rhs(size_t(m), 1.0), rng(size_t(m), 0.0);
    o.resize(size_t(n), 0.0);
    l.resize(size_t(n), 0.0);
    u.resize(size_t(n), 10.0);
    for (int i = 0; i < m; ++i)
      if (sense[size_t(i)] == 'R') rng[size_t(i)] = 3.0;
    ind.push_back(0);
    val.push_back(0);
    ASSERT_EQ(VNTcopylp(env, lp, n, m, 1, o.data(), rhs.data(), sense.data(), beg.data(), cnt.data(), ind.data(),
                        val.data(), l.data(), u.data(), rng.data()),
              0);
    ASSERT_EQ(prob_soln_create(lp, 2, clock()), 0);
    const int nv = ns() + m;
    ASSERT_EQ(prob_work_create(lp, nv, 1e-6), 0);
    for (int j = 0; j < lp->lpdata->ncolsslack; ++j) lp->work->colclass[j] = 0;
    for (int j = 0; j < nv; ++j) lp->soln->varstat[j] = 0;
  }
  int m() const { return lp->lpdata->nrows; }
  int ns() const { return lp->lpdata->ncolsext; }
  int nvars() const { return ns() + m(); }
  bool present(int j) const { return j < ns() || j - ns() < spx_num_logical(lp); }
  int32_t *status() { return lp->soln->varstat; }

  // Column j of [A I] densely (zero for an absent logical).
  std::vector<double> column(int j) const {
    std::vector<double> c(size_t(m()), 0.0);
    const lpdata *d = lp->lpdata;
    if (j < ns()) {
      for (int64_t p = d->matbeg[j]; p < d->matend[j]; ++p) c[size_t(d->matind[p])] += d->matval[p];
    } else if (present(j)) {
      c[size_t(d->slackrow[j - ns()])] = d->slackcoef[j - ns()];
    }
    return c;
  }
  // Puts the variables of the list into the basis head (status 1).
  void set_head(const std::vector<int> &head) {
    for (int p = 0; p < m(); ++p) {
      lp->soln->basishead[p] = head[size_t(p)];
      lp->soln->varstat[head[size_t(p)]] = 1;
    }
  }
  // Factorizes the basis head (a factor record of the requested precision
  // is prepared first); 0 or the factorization's status.
  int factor(int extended = 0) {
    if (!lp->factor) {
      lpdata *d = lp->lpdata;
      view = lu_lpview();
      view.m = m();
      view.ncols = ns();
      view.beg = d->matbeg;
      view.cnt = d->matcnt;
      view.ind = d->matind;
      view.val = d->matval;
      lu_prepare_settings s;
      if (int st = lu_prepare_factor_with(s, extended, 0, nullptr, &view)) return st;
      lp->factor = view.factor;
    }
    return spx_refactor(env, lp);
  }
};

// A random problem: m rows with the given senses, n structural columns with
// up to k entries each; the first `diag` columns have 4 on their own row and
// entries only below it, so that they and the slacks of the other rows form
// a nonsingular basis.
inline std::vector<std::vector<std::pair<int, double>>> spx_random_columns(int m, int n, int k, int diag,
                                                                        unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    std::vector<char> used(size_t(m), 0);
    if (j < diag) {
      cols[size_t(j)].push_back({j, 4.0});
      used[size_t(j)] = 1;
    }
    int cnt = 1 + int(rng() % unsigned(k));
    for (int t = 0; t < cnt; ++t) {
      int r = int(rng() % unsigned(m));
      if (used[size_t(r)] || (j < diag && r < j)) continue;
      used[size_t(r)] = 1;
      double v = std::round(u(rng) * 8.0) / 8.0;
      if (v == 0) v = 0.5;
      cols[size_t(j)].push_back({r, v});
    }
  }
  return cols;
}
