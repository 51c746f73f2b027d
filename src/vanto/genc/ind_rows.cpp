// Big-M rows and statistics from indicator constraints (see ind_rows.h).
#include "genc/ind_rows.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "genc/genc_linearize.h"
#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

// Turns indicator constraints into ordinary big-M rows and gathers their counts and magnitudes for
// the problem statistics. For building rows, ind_add_bigm_rows walks the set, ind_bigm_rows_of
// derives the sides of one constraint from the bounds of its linked column, and
// ind_bigm_row_entries lays out the entries before the row is appended. The pending additions are
// completed once, after the walk. The statistics path counts senses through views and takes the
// magnitudes from ind_stat_extremes, whose index of -1 tells it to leave the matching field alone.
void ind_fill_stats(const vntlp *lp, prob_stats *s, detclock *) {
  const int32_t n = ind_count(lp);
  if (n == 0) return;
  s->nind = n;
  for (int32_t i = 0; i < n; ++i) {
    ind_view v;
    if (!ind_view_of(lp, i, &v)) continue;
    s->nindnz += v.cnt;
    if (v.rhs != 0) ++s->nindrhs;
    if (v.comp) ++s->nindcompl;
    if (v.sense == 'L')
      ++s->nindleq;
    else if (v.sense == 'E')
      ++s->nindeq;
    else
      ++s->nindother;
  }
  double mn, mx, rmn, rmx;
  int a, b, c, d;
  ind_stat_extremes(nullptr, lp, &mn, &a, &mx, &b, &rmn, &c, &rmx, &d);
  if (a >= 0) s->indmin = mn;
  if (b >= 0) s->indmax = mx;
  if (c >= 0) s->indrhsmin = rmn;
  if (d >= 0) s->indrhsmax = rmx;
}

int ind_bigm_rows_of(const indicatorset *s, int32_t i, double lb, double ub, double cap, bool exact,
                     indbigmrow rows[2]) {
  if (s->linrow[i] >= 0 || (s->state[i] != 1 && s->state[i] != -1) || s->indcol[i] < 0) return 0;
  const double r = s->rhs[i];
  // An equality passes both sense tests below, so it can give two rows.
  const bool on1 = s->state[i] == 1;
  int n = 0;
  // A side whose bound is infinite, or (exact) whose M the cap would cut
  // short, gives no row: a smaller M would cut off points that satisfy the
  // constraint.
  auto usable = [&](double bound, double M) { return !exact || (std::fabs(bound) < 1e20 && M <= cap); };
  if (s->sense[i] != 'G') {
    const double M = std::fabs(ub - r);
    if (usable(ub, M)) {
      // Traced for state 1, r = 3 and ub = 10: m = 7 gives 7 z + x <= 10, so z = 1 forces x <= 3
      // and z = 0 leaves x <= 10. In state -1 the row is -7 z + x <= 3, binding at z = 0.
      const double m = std::min(M, cap);
      rows[n++] = {on1 ? m : -m, on1 ? r + m : r, 'L'};
    }
  }
  if (s->sense[i] != 'L') {
    const double M = std::fabs(r - lb);
    if (usable(lb, M)) {
      // Mirror of the <= side: state 1 with r = 3 and lb = -2 gives -5 z + x >= -2, which is x >=
      // 3 at z = 1.
      const double m = std::min(M, cap);
      rows[n++] = {on1 ? -m : m, on1 ? r - m : r, 'G'};
    }
  }
  return n;
}

int32_t ind_bigm_row_entries(const indicatorset *s, int32_t i, const indbigmrow &row, int32_t ind[2], double val[2]) {
  const int32_t z = s->indcol[i], x = s->lincol[i];
  if (z != x) {
    ind[0] = z;
    ind[1] = x;
    val[0] = row.zcoef;
    val[1] = 1.0;
    return 2;
  }
  // A constraint on its own indicator column: one entry, the two
  // coefficients summed (none when they cancel).
  ind[0] = z;
  val[0] = row.zcoef + 1.0;
  return val[0] != 0 ? 1 : 0;
}

int ind_add_bigm_rows(vntenv *env, const indicatorset *s, vntlp *lp, double cap) {
  int st = 0;
  if (s) {
    const lpdata *d = lp->lpdata;
    for (int32_t i = 0; i < s->count && !st; ++i) {
      const int32_t x = s->lincol[i];
      indbigmrow rows[2];
      const int n = ind_bigm_rows_of(s, i, qry_unscale_lb(d, x), qry_unscale_ub(d, x), cap, false, rows);
      const int64_t beg = 0;
      for (int k = 0; k < n && !st; ++k) {
        int32_t ind[2];
        double val[2];
        const int32_t len = ind_bigm_row_entries(s, i, rows[k], ind, val);
        if (len > 0) st = genc_add_rows(env, lp, 1, len, &rows[k].rhs, &rows[k].sense, &beg, ind, val, nullptr);
      }
    }
  }
  // Completion runs after a failed addition and for a null set too; the addition's status takes
  // precedence in the result.
  const int mst = prob_complete(env, lp);
  return st ? st : mst;
}

int ind_stat_extremes(vntenv *env, const vntlp *lp, double *mincoef, int *minidx, double *maxcoef, int *maxidx,
                      double *minrhs, int *minrhsidx, double *maxrhs, int *maxrhsidx) {
  double mn = 1e75, mx = 0, rmn = 1e75, rmx = 0;
  int a = -1, b = -1, c = -1, d = -1;
  const int32_t n = ind_count(lp);
  for (int32_t i = 0; i < n; ++i) {
    ind_view v;
    if (!ind_view_of(lp, i, &v)) continue;
    for (int32_t k = 0; k < v.cnt; ++k) {
      const double q = std::fabs(v.val[k]);
      if (q == 0) continue;
      // Strict comparisons keep the first constraint on ties, and one value may become both
      // minimum and maximum.
      if (q < mn) mn = q, a = i;
      if (q > mx) mx = q, b = i;
    }
    const double r = std::fabs(v.rhs);
    if (r == 0) continue;
    if (r < rmn) rmn = r, c = i;
    if (r > rmx) rmx = r, d = i;
  }
  env_charge(env, 2 * uint64_t(n) + 1);
  if (mincoef) *mincoef = mn;
  if (minidx) *minidx = a;
  if (maxcoef) *maxcoef = mx;
  if (maxidx) *maxidx = b;
  if (minrhs) *minrhs = rmn;
  if (minrhsidx) *minrhsidx = c;
  if (maxrhs) *maxrhs = rmx;
  if (maxrhsidx) *maxrhsidx = d;
  return 0;
}
