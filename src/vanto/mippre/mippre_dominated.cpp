// Dominated binaries: binary k dominates binary q when k costs no more and,
// in every row, asks no more of the row than q (no larger coefficient in an
// 'L' row, no smaller in a 'G' row, the same in an 'E' row; a missing entry
// counts as 0). Swapping the values of a solution with q = 1, k = 0 then
// keeps it feasible and no worse; when some row also forbids k = q = 1, no
// optimal solution needs q = 1 and q is fixed at 0. A dual reduction.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr int32_t PIVOT_ROW_LIMIT = 500;
constexpr size_t FILTER_ABOVE = 20;

bool binary(const presolvestate *ps, int32_t j) { return ps->ctype[j] == 'B' || ps->ctype[j] == 'b'; }

// Row r is one where column j with entry a uses up room: an 'L' row with a
// positive entry or a 'G' row with a negative one.
bool uses_room(const presolvestate *ps, int32_t r, double a) {
  return (ps->sense[r] == 'L' && a > 0) || (ps->sense[r] == 'G' && a < 0);
}

struct dominated {
  vntenv *env;
  presolvestate *ps;
  detclock *clock;
  uint64_t ticks = 1;
  std::vector<int32_t> level{}, up{}, down{};
  std::vector<double> signature{};

  // The active entries of column j, in row order.
  void entries(int32_t j, std::vector<std::pair<int32_t, double>> *out) const {
    out->clear();
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p)
      if (ps->row_len[ps->row_ind[p]] > 0) out->push_back({ps->row_ind[p], ps->col_val[p]});
    std::sort(out->begin(), out->end());
  }
  // Full comparison of k with candidate q: true when k dominates q and a
  // row forbids both at 1.
  bool dominates_with_conflict(int32_t k, int32_t q);
};

bool dominated::dominates_with_conflict(int32_t k, int32_t q) {
  std::vector<std::pair<int32_t, double>> ek, eq;
  entries(k, &ek);
  entries(q, &eq);
  const double tol = ps->feas_tol, t = tol / 100;
  bool conflict = false;
  size_t a = 0, b = 0;
  while (a < ek.size() || b < eq.size()) {
    ticks += 3 + 6;
    int32_t r;
    double ak = 0, aq = 0;
    if (b >= eq.size() || (a < ek.size() && ek[a].first < eq[b].first)) {
      r = ek[a].first;
      ak = ek[a++].second;
    } else if (a >= ek.size() || eq[b].first < ek[a].first) {
      r = eq[b].first;
      aq = eq[b++].second;
    } else {
      r = ek[a].first;
      ak = ek[a++].second;
      aq = eq[b++].second;
    }
    const double d = ak - aq;
    const char s = ps->sense[r];
    if ((s == 'L' && d > t) || (s == 'G' && d < -t) || (s == 'E' && std::fabs(d) > t)) return false;
    if (ak == 0.0 || aq == 0.0) continue;
    const double g = ak + aq;
    if (s != 'G' && ps->min_inf[r] == 0 && g > ps->rhs[r] + tol - ps->min_act[r]) conflict = true;
    if (s != 'L' && ps->max_inf[r] == 0 && -g > ps->max_act[r] + tol - ps->rhs[r]) conflict = true;
  }
  return conflict;
}

}  // namespace

int mippre_dominated_binaries(vntenv *env, presolvestate *ps) {
  const int32_t n = ps->ncols;
  dominated s{env, ps, env_clock(env)};
  s.level.assign(size_t(n) + 1, -1);
  s.up.assign(size_t(n) + 1, 0);
  s.down.assign(size_t(n) + 1, 0);
  s.signature.assign(size_t(n) + 1, 0.0);
  int64_t Z = 0;
  for (int32_t j = 0; j < n; ++j) {
    if (ps->col_len[j] <= 0) continue;
    Z += ps->col_len[j];
    if (!binary(ps, j)) continue;
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      const int32_t r = ps->row_ind[p];
      if (ps->row_len[r] <= 0) continue;
      const double a = ps->col_val[p];
      if (ps->sense[r] == 'E')
        s.signature[size_t(j)] += a * (r + 1 + 1.0 / (r + 1));
      else if (uses_room(ps, r, a))
        ++s.up[size_t(j)];
      else
        ++s.down[size_t(j)];
      s.ticks += 4;
    }
  }
  s.ticks += uint64_t(n);
  const double tol = ps->feas_tol, sense = ps->obj_sense;
  const double cap = 10.0 * n + 100000.0 + double(Z);
  double F = 0;
  std::vector<int32_t> cands, next;
  int st = 0;
  for (int32_t k = 0; k < n && !st; ++k) {
    s.ticks += 5;
    if (ps->col_len[k] <= 0 || !binary(ps, k) || ps->ub[k] != 1.0) continue;
    if (F >= cap) break;
    double lo = -MIPPRE_INF, hi = MIPPRE_INF;
    pre_implied_column_bounds(ps, k, 'C', ps->lb, ps->ub, &lo, &hi, 0, s.clock);
    F += ps->col_len[k];
    if (hi > 1 + tol) continue;
    // The pivot row: the shortest restricting row of k (first on ties; a
    // row may hold every column).
    int32_t pivot = -1, best = n + 1;
    for (int64_t p = ps->col_beg[k]; p < ps->col_end[k]; ++p) {
      const int32_t r = ps->row_ind[p];
      s.ticks += 4;
      if (ps->row_len[r] <= 0) continue;
      if (ps->sense[r] != 'E' && !uses_room(ps, r, ps->col_val[p])) continue;
      if (ps->row_len[r] < best) {
        best = ps->row_len[r];
        pivot = r;
      }
    }
    if (pivot < 0 || ps->row_len[pivot] > PIVOT_ROW_LIMIT) continue;
    cands.clear();
    for (int64_t p = ps->row_beg[pivot]; p < ps->row_end[pivot]; ++p) {
      const int32_t q = ps->col_ind[p];
      if (q == k || ps->col_len[q] <= 0 || !binary(ps, q) || ps->lb[q] != 0.0) continue;
      if (std::fabs(s.signature[size_t(q)] - s.signature[size_t(k)]) > tol) continue;
      if (!((ps->obj[k] - ps->obj[q]) * sense < 1e-10)) continue;
      if (!(s.up[size_t(q)] >= s.up[size_t(k)] && s.down[size_t(k)] >= s.down[size_t(q)])) continue;
      s.level[size_t(q)] = 0;
      cands.push_back(q);
    }
    F += ps->row_len[pivot];
    // Many candidates: keep those that pass k's further restricting rows.
    int32_t lev = 0;
    for (int64_t p = ps->col_beg[k]; p < ps->col_end[k] && cands.size() > FILTER_ABOVE; ++p) {
      const int32_t r = ps->row_ind[p];
      if (r == pivot || ps->row_len[r] <= 0 || ps->sense[r] == 'E') continue;
      const double ark = ps->col_val[p];
      if (!uses_room(ps, r, ark)) continue;
      const double sg = ps->sense[r] == 'L' ? 1.0 : -1.0;
      next.clear();
      for (int64_t x = ps->row_beg[r]; x < ps->row_end[r]; ++x) {
        const int32_t q = ps->col_ind[x];
        s.ticks += 3;
        if (ps->col_len[q] <= 0 || s.level[size_t(q)] != lev) continue;
        if ((ark - ps->row_val[x]) * sg < tol) next.push_back(q);
      }
      ++lev;
      for (int32_t q : next) s.level[size_t(q)] = lev;
      F += ps->row_len[r];
      cands = next;
    }
    for (int32_t q : cands) {
      if (s.level[size_t(q)] != lev || ps->col_len[q] < 0) continue;
      if ((ps->obj[k] - ps->obj[q]) * sense > 1e-10) continue;
      if (ps->col_locks && ((ps->col_locks[k] | ps->col_locks[q]) & PRE_LOCK_ANY)) continue;
      F += ps->col_len[k] + ps->col_len[q];
      if (!s.dominates_with_conflict(k, q)) continue;
      if ((st = pre_push_fixed_column(ps, q, 0.0)) != 0) break;
      if ((st = pre_fix_column(env, ps, q, PRE_AT_LOWER)) != 0) break;
      ++ps->other_reductions;
    }
    for (int64_t p = ps->row_beg[pivot]; p < ps->row_end[pivot]; ++p) s.level[size_t(ps->col_ind[p])] = -1;
    if (ps->col_len[k] < 0) continue;
  }
  detclock_charge(s.clock, s.ticks);
  return st;
}
