// Columns tied to a binary by a balanced equality row: the row's activity
// range is exactly twice the binary's coefficient around the right-hand
// side, so each other column is at one end of its range for z = 0 and at
// the other for z = 1. The ties go into the presolve record's relation
// store and are substituted out by the column aggregation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_aggregation.h"
#include "presolve/pre.h"

namespace {

constexpr int32_t NO_TIE_MASK = 0x8249;  // flag bits that keep a column out of any tie
constexpr double BALANCE_TOL = 1e-10;

}  // namespace

int mippre_tie_to_binary(vntenv *env, presolvestate *ps) {
  if (!ps->ctype || !ps->max_act || !ps->min_act || !ps->max_inf || !ps->min_inf) return 0;
  detclock *clock = env_clock(env);
  const double tol = std::min(1e-6, ps->feas_tol);
  std::vector<char> used(size_t(ps->ncols), 0);
  if (ps->col_locks)
    for (int32_t j = 0; j < ps->ncols; ++j) used[size_t(j)] = (ps->col_locks[j] & NO_TIE_MASK) != 0;
  aggunionfind *uf = static_cast<aggunionfind *>(ps->agg_union);
  uint64_t work = 1;
  int64_t ties = 0;
  for (int32_t r = 0; r < ps->nrows; ++r) {
    work += 6;
    if (ps->row_len[r] <= 2 || ps->sense[r] != 'E' || ps->max_inf[r] != 0 || ps->min_inf[r] != 0) continue;
    work += 12;
    const double b = ps->rhs[r];
    // The binary whose coefficient spans the activity range.
    int32_t z = -1;
    double F = 0, C = 0;
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
      const int32_t c = ps->col_ind[p];
      work += 8;
      if (ps->col_len[c] < 0 || ps->ctype[c] != 'B' || ps->ub[c] - ps->lb[c] < tol) continue;
      const double a = std::fabs(ps->row_val[p]);
      const double gap = std::max(std::fabs(b - ps->max_act[r] + a), std::fabs(ps->min_act[r] - b + a));
      if (gap <= BALANCE_TOL) {
        z = c;
        F = ps->row_val[p];
        C = gap;
        break;
      }
    }
    if (z < 0) continue;
    const double s = F > 0 ? 1.0 : -1.0;
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
      const int32_t j = ps->col_ind[p];
      const double a = ps->row_val[p];
      const double l = ps->lb[j], u = ps->ub[j];
      if (j == z || ps->col_len[j] < 0 || used[size_t(j)] || u - l < tol || !(C < std::fabs(a) * tol)) continue;
      // s a > 0: x sits at its upper end when z is 0 and at its lower end
      // when z is 1; otherwise the other way round.
      const bool down = s * a > 0;
      if (!uf) {
        if (int st = mippre_install_aggregation(ps, nullptr, clock)) return st;
        uf = static_cast<aggunionfind *>(ps->agg_union);
      }
      const int st = down ? mippre_aggregation_join(env, uf, ps->ctype, j, z, ps->lb, ps->ub, l - u, u)
                          : mippre_aggregation_join(env, uf, ps->ctype, j, z, ps->lb, ps->ub, u - l, l);
      if (st) return st;
      used[size_t(j)] = 1;
      work += 3;
      ++ties;
    }
    used[size_t(z)] = 1;
  }
  detclock_charge(clock, work);
  if (ties == 0) return 0;
  int64_t count = 0;
  return mippre_apply_aggregation(env, nullptr, ps, 1, &count);
}
