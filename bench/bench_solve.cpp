// Time per call of FTRAN and BTRAN on random sparse factors of growing
// size, for hypersparse (a few entries) and dense right-hand sides, with
// the L row copy (hypersparse sweeps allowed) and without it (plain sweeps
// only), so that the choice of sweep can be judged.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <numeric>
#include <random>
#include <vector>

#include "lu_solve.h"

namespace {

using F64 = lufactor<double, int64_t>;

// A factor with about `per` entries in each L and U column, at random
// later steps (L) or earlier U positions (U), and random permutations.
F64 *build(lu_lpview *view, int m, double per, unsigned seed) {
  lu_prepare_settings s;
  // The two zeros choose the variant of the factor record (extended, narrow), and the cast below
  // relies on it being the double, int64_t one.
  if (lu_prepare_factor_with(s, 0, 0, nullptr, view) != 0) return nullptr;
  F64 *F = static_cast<F64 *>(view->factor);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<int> pr(m), sp(m), cp(m);
  std::iota(pr.begin(), pr.end(), 0);
  // Copied before any shuffle, so all three start as the identity and become independent
  // permutations.
  sp = cp = pr;
  std::shuffle(pr.begin(), pr.end(), rng);
  std::shuffle(sp.begin(), sp.end(), rng);
  std::shuffle(cp.begin(), cp.end(), rng);
  std::vector<std::vector<std::pair<int, double>>> L(m), Lr(m), Uc(m), Ur(m);
  std::poisson_distribution<int> cnt(per);
  for (int k = 0; k < m; ++k) {
    // Each permutation is stored with its inverse, and the pairs must agree: pivot_row[k] = r
    // exactly when row_pivot_step[r] = k.
    F->pivot_row[k] = pr[k];
    F->row_pivot_step[pr[k]] = k;
    F->step_row[k] = sp[k];
    F->row_step[sp[k]] = k;
    F->pivot_col[k] = cp[k];
    F->col_step[cp[k]] = k;
    // Lies between 0.5 and 1.5, so no pivot is zero or extreme.
    F->inv_pivot[k] = 1.0 + 0.5 * u(rng);
    // Entries near the diagonal keep the factors as sparse as real bases.
    for (int c = cnt(rng); c > 0 && k + 1 < m; --c) {
      // q is always a later step than k, which keeps L triangular. With k = 100 and a draw of
      // -0.5, q = 100 + 1 + 100 = 201; near the end it is clamped to m - 1.
      int q = std::min(m - 1, k + 1 + int(std::abs(u(rng)) * 200));
      L[k].push_back({pr[q], 0.3 * u(rng)});
      // The row copy takes the value just drawn, so both forms describe the same L.
      Lr[q].push_back({k, L[k].back().second});
    }
    for (int c = cnt(rng); c > 0 && k > 0; --c) {
      // The mirror case for U: q lies before k and is clamped to 0.
      int q = std::max(0, k - 1 - int(std::abs(u(rng)) * 200));
      // U is addressed by column and row numbers, not steps, hence cp[k] and sp[q].
      Uc[cp[k]].push_back({sp[q], 0.3 * u(rng)});
      Ur[sp[q]].push_back({cp[k], Uc[cp[k]].back().second});
    }
  }
  int64_t nL = 0, nU = 0;
  for (int k = 0; k < m; ++k) nL += int64_t(L[k].size()), nU += int64_t(Uc[k].size());
  F->rowfile_capacity = nU + nL;
  // One array pair holds the rows of U followed by the columns of L. The extra element keeps the
  // size above zero when there are no entries.
  F->rowfile_index = lu_alloc<int>(nU + nL + 1);
  F->rowfile_value = lu_alloc<double>(nU + nL + 1);
  // Aliases of the row file, not separate allocations.
  F->l_index = F->rowfile_index;
  F->l_value = F->rowfile_value;
  F->ucol_capacity = nU + 1;
  F->ucol_index = lu_alloc<int>(nU + 1);
  F->ucol_value = lu_alloc<double>(nU + 1);
  F->lrow_capacity = nL + 1;
  F->lrow_start = lu_alloc<int64_t>(m);
  F->lrow_end = lu_alloc<int64_t>(m);
  F->lrow_index = lu_alloc<int>(nL + 1);
  F->lrow_value = lu_alloc<double>(nL + 1);
  int64_t at = 0, lat = 0, uat = 0;
  for (int k = 0; k < m; ++k) {
    // Here k is a row number; in the next loop it is a step.
    F->row_start[k] = at;
    for (auto &e : Ur[k]) F->rowfile_index[at] = e.first, F->rowfile_value[at++] = e.second;
    F->row_end[k] = at;
  }
  for (int k = 0; k < m; ++k) {
    // The position runs on from the U rows: with nU = 5 the first L column starts at 5.
    F->lcol_start[k] = at;
    for (auto &e : L[k]) F->rowfile_index[at] = e.first, F->rowfile_value[at++] = e.second;
    F->lcol_end[k] = at;
    F->lrow_start[k] = lat;
    // Puts the later steps first: 4, 9 becomes 9, 4.
    std::sort(Lr[k].begin(), Lr[k].end(), [](auto &a, auto &b) { return a.first > b.first; });
    for (auto &e : Lr[k]) F->lrow_index[lat] = e.first, F->lrow_value[lat++] = e.second;
    F->lrow_end[k] = lat;
    F->ucol_start[cp[k]] = uat;
    for (auto &e : Uc[cp[k]]) F->ucol_index[uat] = e.first, F->ucol_value[uat++] = e.second;
    F->ucol_end[cp[k]] = uat;
  }
  // No factorization runs, so the totals and the factored mark are set by hand.
  F->l_nnz = nL;
  F->net_fill = double(nL + nU);
  F->factored = 1;
  return F;
}

// A mean over all repetitions, not the best one.
template <class Fn> double per_call_us(int reps, Fn fn) {
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < reps; ++r) fn(r);
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(t1 - t0).count() / reps;
}

}  // namespace

int main() {
  std::printf("%9s %6s %6s %12s %12s %12s %12s\n", "m", "rhs", "sweeps", "ftran_us", "btran_us", "ftran_dense",
              "btran_dense");
  for (int m : {10000, 100000, 1000000}) {
    lu_lpview view{};
    view.m = m;
    F64 *F = build(&view, m, 1.0, 7);
    if (!F) return 1;
    workvec x;
    packedvec res, a;
    spx_workvec_create(&x, m);
    spx_pvec_create(&res, m);
    spx_pvec_create(&a, m);
    std::vector<double> dense(static_cast<size_t>(m), 1.0), out(static_cast<size_t>(m));
    std::mt19937 rng(3);
    // Three entries for the hypersparse case, a fifth of the rows for the dense one (2000 of
    // 10000).
    for (int n : {3, m / 5}) {
      a.len = 0;
      std::vector<char> used(size_t(m), 0);
      while (a.len < n) {
        int i = int(rng() % unsigned(m));
        // Repeated draws are skipped, so the n indices are distinct; as n is well below m, the
        // loop ends quickly.
        if (!used[size_t(i)]) used[size_t(i)] = 1, spx_pvec_append(&a, i, 1.0);
      }
      for (int nolrow : {0, 1}) {
        // Switches the sweeps without rebuilding the factor; the row copy stays allocated.
        F->high_fill = nolrow;
        const int reps = n < 10 ? 2000 : 10;
        double tf = per_call_us(reps, [&](int) { lu_ftran_sparse(F, &x, &a, nullptr); });
        double tb = per_call_us(reps, [&](int) { lu_btran_sparse(F, &res, &a, nullptr); });
        // These solve the all-ones vector, so their times do not depend on n.
        double df = per_call_us(5, [&](int) { lu_ftran_dense(F, out.data(), dense.data(), nullptr); });
        double db = per_call_us(5, [&](int) { lu_btran_dense(F, out.data(), dense.data(), nullptr); });
        std::printf("%9d %6d %6s %12.2f %12.2f %12.2f %12.2f\n", m, n, nolrow ? "plain" : "hyper", tf, tb, df, db);
      }
    }
    // All sized by m, so they are rebuilt for the next size.
    spx_workvec_free(&x);
    spx_pvec_free(&res);
    spx_pvec_free(&a);
    lu_free_factor(&view);
  }
  return 0;
}
