// Factor records for the solve tests, hand-built in the layout the solves
// read or made by the factorization of a basis (random or the crash basis
// of a model file), with update etas appended by hand, and a dense long
// double reference of the operator they apply, derived from the record.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "factor/lu_solve.h"
#include "lu_testutil.h"
#include "param_testutil.h"

using ld = long double;

struct solve_shape {
  int m;
  int etas;       // update etas
  int high_fill;  // 1 = no L row copy
  double l_per_col, u_per_col;
  unsigned seed;
};

template <class V, class P> struct solve_factor {
  int m;
  std::unique_ptr<lu_sparselp> lp;
  lufactor<V, P> *F;
  std::mt19937 rng;
  std::vector<ld> Op;    // B^-1 as m x m (basis position x row), row-major
  std::vector<ld> Uinv;  // inverse of the U operator (basis position x step)

  double unif(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
  int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

  explicit solve_factor(const solve_shape &s)
      : m(s.m), lp(std::make_unique<lu_sparselp>(s.m, std::vector<lu_column>{})), rng(s.seed) {
    F = lu_test_prepare<V, P>(*lp);
    build(s);
    add_etas(s.etas);
    reference();
  }
  // The factorization of the basis d (repaired when singular), then `etas`
  // update etas.
  solve_factor(const lu_basis_data &d, int etas, unsigned seed)
      : m(d.m), lp(std::make_unique<lu_sparselp>(d)), rng(seed) {
    F = lu_test_prepare<V, P>(*lp);
    CapturedEnv ce;
    double u = 0.01;
    const int st = lu_factor_basis(ce.env, &lp->view, &lp->basis, &u, 0, nullptr, 1e-13);
    EXPECT_TRUE(st == 0 || st == LU_STATUS_REPAIRED) << d.name << ": status " << st;
    EXPECT_TRUE(lu_check_factor(*lp, lp->head_list(), F)) << d.name;
    add_etas(etas);
    reference();
  }

  void build(const solve_shape &s) {
    std::vector<int> pr(m), sp(m), cp(m);
    std::iota(pr.begin(), pr.end(), 0);
    sp = cp = pr;
    std::shuffle(pr.begin(), pr.end(), rng);
    std::shuffle(sp.begin(), sp.end(), rng);
    std::shuffle(cp.begin(), cp.end(), rng);
    const int lt = m ? pick(0, m / 3) : 0, ut = m ? pick(0, m / 3) : 0;
    F->col_singleton_steps = lt;
    F->u_free_steps = ut;
    F->high_fill = s.high_fill;
    for (int k = 0; k < m; ++k) {
      F->pivot_row[k] = pr[k];
      F->row_pivot_step[pr[k]] = k;
      F->step_row[k] = sp[k];
      F->row_step[sp[k]] = k;
      F->pivot_col[k] = cp[k];
      F->col_step[cp[k]] = k;
      F->inv_pivot[k] = V((pick(0, 1) ? 1 : -1) * unif(0.5, 2.0));
    }
    // L columns by step (rows of later steps), U columns by basis position.
    std::vector<std::vector<std::pair<int, double>>> L(m), Uc(m), Ur(m), Lr(m);
    auto count = [&](double per, int room) {
      int c = 0;
      while (c < room && unif(0, 1) < per / (1.0 + per) * (c < 1 ? 1.5 : 1.0)) ++c;
      return c;
    };
    for (int k = lt; k < m; ++k) {
      int c = count(s.l_per_col, m - 1 - k);
      std::vector<int> seen;
      for (int e = 0; e < c; ++e) {
        int q = pick(k + 1, m - 1);
        if (std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
        seen.push_back(q);
        L[k].push_back({pr[q], unif(-1, 1)});
        Lr[q].push_back({k, L[k].back().second});
      }
    }
    for (int p = ut; p < m; ++p) {
      int c = count(s.u_per_col, p);
      std::vector<int> seen;
      for (int e = 0; e < c; ++e) {
        int q = pick(0, p - 1);
        if (std::find(seen.begin(), seen.end(), q) != seen.end()) continue;
        seen.push_back(q);
        Uc[cp[p]].push_back({sp[q], unif(-0.5, 0.5)});
        Ur[sp[q]].push_back({cp[p], Uc[cp[p]].back().second});
      }
    }
    int64_t nL = 0, nU = 0;
    for (int k = 0; k < m; ++k) nL += int64_t(L[k].size()), nU += int64_t(Uc[k].size());
    // Shared file: U rows by step at the front, L columns behind them.
    F->rowfile_capacity = P(nU + nL);
    F->rowfile_index = lu_alloc<int>(nU + nL + 1);
    F->rowfile_value = lu_alloc<V>(nU + nL + 1);
    F->l_index = F->rowfile_index;
    F->l_value = F->rowfile_value;
    F->ucol_capacity = P(std::max<int64_t>(nU, 1));
    F->ucol_index = lu_alloc<int>(nU + 1);
    F->ucol_value = lu_alloc<V>(nU + 1);
    int64_t at = 0;
    for (int k = 0; k < m; ++k) {
      F->row_start[k] = P(at);
      for (auto &e : Ur[k]) F->rowfile_index[at] = e.first, F->rowfile_value[at++] = V(e.second);
      F->row_end[k] = P(at);
      F->row_count[k] = int(F->row_end[k] - F->row_start[k]);
    }
    for (int k = 0; k < m; ++k) {
      F->lcol_start[k] = P(at);
      for (auto &e : L[k]) F->rowfile_index[at] = e.first, F->rowfile_value[at++] = V(e.second);
      F->lcol_end[k] = P(at);
    }
    at = 0;
    for (int j = 0; j < m; ++j) {
      F->ucol_start[j] = P(at);
      for (auto &e : Uc[j]) F->ucol_index[at] = e.first, F->ucol_value[at++] = V(e.second);
      F->ucol_end[j] = P(at);
      F->ucol_count[j] = int(Uc[j].size());
    }
    F->ucol_len = P(at);
    if (!s.high_fill) {
      F->lrow_capacity = P(std::max<int64_t>(nL, 1));
      F->lrow_start = lu_alloc<P>(m);
      F->lrow_end = lu_alloc<P>(m);
      F->lrow_index = lu_alloc<int>(nL + 1);
      F->lrow_value = lu_alloc<V>(nL + 1);
      at = 0;
      for (int k = 0; k < m; ++k) {
        std::sort(Lr[k].begin(), Lr[k].end(), [](auto &a, auto &b) { return a.first > b.first; });
        F->lrow_start[k] = P(at);
        for (auto &e : Lr[k]) F->lrow_index[at] = e.first, F->lrow_value[at++] = V(e.second);
        F->lrow_end[k] = P(at);
      }
    }
    F->l_nnz = P(nL);
    F->basis_nnz = P(nL + nU + m);
    F->lu_nnz = P(nL + nU + m);
    F->net_fill = double(nL + nU);
    F->factored = 1;
  }

  // Update etas: each replaces one step by a combination that keeps it.
  void add_etas(int etas) {
    int64_t ne = 0;
    for (int e = 0; e < etas && m > 1; ++e) {
      const int p = pick(0, m - 1);
      std::vector<int> idx{p};
      const double alpha = unif(1.0, 2.0);
      std::vector<V> val{V(alpha)};
      int c = pick(1, 3);
      for (int i = 0; i < c; ++i) {
        int q = pick(0, m - 1);
        if (std::find(idx.begin(), idx.end(), q) != idx.end()) continue;
        idx.push_back(q);
        val.push_back(V(unif(-0.5, 0.5)));
      }
      lu_packed<V> spk{int(idx.size()), idx.data(), val.data()};
      EXPECT_EQ(lu_eta_reserve(&F->etas, spk.count), 0);
      lu_eta_append(&F->etas, p, &spk, nullptr, V(alpha));
      ne += spk.count;
    }
    F->net_fill += double(ne);
  }

  // Values of the intermediate vector (by step) after L, pivots and etas.
  std::vector<ld> lower_ref(const std::vector<ld> &b) const {
    std::vector<ld> r(b), w(size_t(m), 0.0L);
    for (int k = 0; k < m; ++k) {
      ld t = r[size_t(F->pivot_row[k])];
      for (P e = F->lcol_start[k]; e < F->lcol_end[k]; ++e) r[size_t(F->l_index[e])] += ld(F->l_value[e]) * t;
      w[size_t(k)] = ld(F->inv_pivot[k]) * t;
    }
    const auto &E = F->etas;
    for (int e = 0; e < E.etacount; ++e) {
      ld s = 0;
      for (P i = E.etastart[e]; i < E.etastart[e + 1]; ++i) s += ld(E.etaval[i]) * w[size_t(E.etaind[i])];
      w[size_t(E.etapivot[e])] = s;
    }
    return w;
  }

  // U operator as a dense matrix (step x basis position) from the record's
  // U column copy, inverted by Gauss-Jordan elimination with partial
  // pivoting.
  void reference() {
    const size_t M = size_t(m);
    std::vector<ld> A(M * M, 0.0L), I(M * M, 0.0L);
    for (int p = 0; p < m; ++p) A[size_t(F->step_row[p]) * M + size_t(F->pivot_col[p])] = 1.0L;
    for (int j = 0; j < m; ++j)
      for (P e = F->ucol_start[j]; e < F->ucol_end[j]; ++e)
        A[size_t(F->ucol_index[e]) * M + size_t(j)] = ld(F->ucol_value[e]);
    for (size_t i = 0; i < M; ++i) I[i * M + i] = 1.0L;
    for (size_t c = 0; c < M; ++c) {
      size_t piv = c;
      for (size_t r = c; r < M; ++r)
        if (std::fabs(A[r * M + c]) > std::fabs(A[piv * M + c])) piv = r;
      for (size_t k = 0; k < M; ++k) std::swap(A[c * M + k], A[piv * M + k]), std::swap(I[c * M + k], I[piv * M + k]);
      ld d = A[c * M + c];
      for (size_t k = 0; k < M; ++k) A[c * M + k] /= d, I[c * M + k] /= d;
      for (size_t r = 0; r < M; ++r)
        if (r != c && A[r * M + c] != 0.0L) {
          ld f = A[r * M + c];
          for (size_t k = 0; k < M; ++k) A[r * M + k] -= f * A[c * M + k], I[r * M + k] -= f * I[c * M + k];
        }
    }
    Uinv = I;  // A x = w  =>  x = I w, I is basis position x step
    Op.assign(M * M, 0.0L);
    for (int i = 0; i < m; ++i) {
      std::vector<ld> b(M, 0.0L);
      b[size_t(i)] = 1.0L;
      auto w = lower_ref(b);
      for (size_t j = 0; j < M; ++j) {
        ld s = 0;
        for (size_t k = 0; k < M; ++k) s += Uinv[j * M + k] * w[k];
        Op[j * M + size_t(i)] = s;
      }
    }
  }

  std::vector<ld> ftran_ref(const std::vector<double> &b) const {
    std::vector<ld> x(size_t(m), 0.0L);
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) x[size_t(j)] += Op[size_t(j) * size_t(m) + size_t(i)] * ld(b[size_t(i)]);
    return x;
  }
  std::vector<ld> btran_ref(const std::vector<double> &c) const {
    std::vector<ld> y(size_t(m), 0.0L);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) y[size_t(i)] += Op[size_t(j) * size_t(m) + size_t(i)] * ld(c[size_t(j)]);
    return y;
  }

  // Every scratch array the solves promise to leave zero.
  ::testing::AssertionResult scratch_clean() const {
    for (int i = 0; i < m; ++i)
      if (F->work_b[i] != V(0) || F->work_c[i] != V(0) || F->work_d[i] != V(0) || F->work_e[i] != V(0) ||
          F->mark_a[i] || F->mark_b[i])
        return ::testing::AssertionFailure() << "scratch not clean at " << i;
    return ::testing::AssertionSuccess();
  }
};

// max |got - want| against the largest reference magnitude.
inline ::testing::AssertionResult near_ref(const std::vector<double> &got, const std::vector<ld> &want,
                                           double rel) {
  ld scale = 1.0L, err = 0.0L;
  for (size_t i = 0; i < want.size(); ++i) scale = std::max(scale, std::fabs(want[i]));
  size_t worst = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    ld d = std::fabs(ld(got[i]) - want[i]);
    if (!(d <= err)) err = d, worst = i;
  }
  if (err <= ld(rel) * scale) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error " << double(err) << " at " << worst << " (scale " << double(scale)
                                       << ")";
}

template <class V> constexpr double solve_rel() { return std::is_same_v<V, double> ? 1e-10 : 1e-13; }

// Hand-built factors of these shapes.
inline const std::vector<solve_shape> &solve_shapes() {
  static const std::vector<solve_shape> shapes = {
      {1, 0, 0, 1.0, 1.0, 1},    {12, 3, 0, 1.5, 1.5, 2},   {12, 3, 1, 1.5, 1.5, 3},
      {60, 0, 0, 2.0, 2.0, 4},   {60, 8, 1, 2.0, 2.0, 5},   {300, 0, 0, 0.4, 0.4, 6},
      {300, 10, 0, 0.4, 0.6, 7}, {300, 10, 1, 0.4, 0.6, 8}, {300, 5, 0, 1.2, 1.5, 9},
  };
  return shapes;
}

// Models whose crash bases the solves also run on, when the data sets are
// present.
inline std::vector<const lu_basis_data *> solve_model_bases() {
  std::vector<const lu_basis_data *> v;
  for (const char *name : {"sc205", "israel"})
    if (const lu_basis_data *d = lu_model_basis(name)) v.push_back(d);
  return v;
}

// Calls fn on every factor the solve tests cover: the hand-built shapes;
// factorizations of random bases (one of them singular and repaired) and
// of the models' crash bases, each without and with update etas.
template <class V, class P> void solve_for_each_factor(const std::function<void(solve_factor<V, P> &)> &fn) {
  for (const solve_shape &s : solve_shapes()) {
    SCOPED_TRACE("hand-built, seed " + std::to_string(s.seed));
    solve_factor<V, P> f(s);
    fn(f);
  }
  std::vector<lu_basis_data> bases{lu_make_random_basis(150, 0.3, 15, 4, 71), lu_make_random_basis(40, 0.0, 40, 8, 72)};
  // Two equal columns: the repair puts a slack in.
  lu_basis_data &dup = bases.back();
  dup.cols[1] = dup.cols[0];
  for (const lu_basis_data *d : solve_model_bases()) bases.push_back(*d);
  for (const lu_basis_data &d : bases)
    for (int etas : {0, 9}) {
      SCOPED_TRACE(d.name + ", etas " + std::to_string(etas));
      solve_factor<V, P> f(d, etas, unsigned(etas + d.m));
      fn(f);
    }
}
