// Nested row pairs: the support of an inequality row P lies inside another
// row R whose coefficients there are a constant multiple h of P's, so that
// R = h P + (rest of R). Comparing the right-hand sides with the activity
// range of the rest decides whether one row implies the other, whether P is
// a bound on the one extra column of an equality R, or whether the one
// extra binary column of an inequality R can be tightened.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr int32_t LONG_COLUMN = 1000;

// Oriented activity range [lo, hi] of s times row i; +-1e20 on an infinite
// side.
void range_of(const presolvestate *ps, int32_t i, double s, double *lo, double *hi) {
  const double mn = ps->min_inf[i] ? -MIPPRE_INF : ps->min_act[i];
  const double mx = ps->max_inf[i] ? MIPPRE_INF : ps->max_act[i];
  if (s > 0) {
    *lo = mn <= -MIPPRE_INF ? -MIPPRE_INF : s * mn;
    *hi = mx >= MIPPRE_INF ? MIPPRE_INF : s * mx;
  } else {
    *lo = mx >= MIPPRE_INF ? -MIPPRE_INF : s * mx;
    *hi = mn <= -MIPPRE_INF ? MIPPRE_INF : s * mn;
  }
}

struct nester {
  vntenv *env;
  presolvestate *ps;
  detclock *clock;
  uint64_t ticks = 1;

  int remove(int32_t i) {
    return pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, i, 1);
  }
  int pair(int32_t P, int32_t R, double h);
  int bound_from_equality(int32_t P, int32_t z, double t, double a);
};

// R is an equality R = h P + t z: P holds exactly when t z >= a.
int nester::bound_from_equality(int32_t P, int32_t z, double t, double a) {
  const double tol = ps->feas_tol, inttol = ps->int_tol;
  const bool integral = !mippre_is_continuous(ps->ctype, z);
  double lo = ps->lb[z], hi = ps->ub[z];
  if (t > 0) {
    lo = integral ? std::ceil(a / t - inttol) : a / t;
    if (lo > ps->ub[z] + tol) return PRE_INFEASIBLE_OR_UNBOUNDED;
  } else {
    hi = integral ? std::floor(a / t + inttol) : a / t;
    if (hi < ps->lb[z] - tol) return PRE_INFEASIBLE_OR_UNBOUNDED;
  }
  if (hi < lo + 1e-10) {
    // Within the tolerance of the other bound: z is fixed there.
    const double v = std::min(std::max(lo, ps->lb[z]), ps->ub[z]);
    if (v != ps->lb[z]) pre_update_row_activity(ps, z, 'L', clock, v);
    if (ps->ub[z] != v) pre_update_row_activity(ps, z, 'U', clock, v);
    if (int st = pre_push_fixed_column(ps, z, v)) return st;
    if (int st = pre_fix_column(env, ps, z, PRE_AT_LOWER)) return st;
  } else if (lo > ps->lb[z] + 1e-10) {
    pre_update_row_activity(ps, z, 'L', clock, lo);
  } else if (hi < ps->ub[z] - 1e-10) {
    pre_update_row_activity(ps, z, 'U', clock, hi);
  }
  return remove(P);
}

int nester::pair(int32_t P, int32_t R, double h) {
  const char sp = ps->sense[P], sr = ps->sense[R];
  const char other = sp == 'L' ? 'G' : 'L';
  if (!(sr == 'E' || (h > 0 && sr == sp) || (h < 0 && sr == other))) return 0;
  // Orient so that h P and g R both read as at-most rows.
  double g = 1;
  if (!((h > 0 && sp == 'L') || (h < 0 && sp == 'G'))) {
    g = -1;
    h = -h;
  }
  double pl, pu, rl, ru;
  range_of(ps, P, h, &pl, &pu);
  range_of(ps, R, g, &rl, &ru);
  const double rest_lo = (rl <= -MIPPRE_INF || pl <= -MIPPRE_INF) ? -MIPPRE_INF : rl - pl;
  const double rest_hi = (ru >= MIPPRE_INF || pu >= MIPPRE_INF) ? MIPPRE_INF : ru - pu;
  const double a = g * ps->rhs[R] - h * ps->rhs[P];
  const double e = 0.1 * ps->feas_tol;
  if (a - rest_lo <= e) return remove(P);               // R implies P
  if (rest_hi - a <= e && sr != 'E') return remove(R);  // P implies R
  if (ps->row_len[R] != ps->row_len[P] + 1) return 0;
  // The one column of R outside P: both rows hold their columns in
  // increasing order.
  int32_t z = -1;
  double az = 0;
  int64_t q = ps->row_beg[P];
  for (int64_t p = ps->row_beg[R]; p < ps->row_end[R] && z < 0; ++p) {
    ticks += 3;
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0) continue;
    while (q < ps->row_end[P] && (ps->col_len[ps->col_ind[q]] < 0 || ps->col_ind[q] < j)) ++q;
    if (q < ps->row_end[P] && ps->col_ind[q] == j) continue;
    z = j;
    az = ps->row_val[p];
  }
  if (z < 0) return 0;
  const double t = g * az;
  const double tl = t > 0 ? t * ps->lb[z] : t * ps->ub[z];
  const double tu = t > 0 ? t * ps->ub[z] : t * ps->lb[z];
  if (sr == 'E') {
    return bound_from_equality(P, z, t, a);
  }
  const double o = a - tl;
  if (o <= e) return remove(P);
  if (tu - a <= e) return remove(R);
  if ((ps->ctype[z] == 'B' || ps->ctype[z] == 'b') && o > 10 * ps->feas_tol) {
    const double tn = t > 0 ? t - o : t + o;
    const double d = t > 0 ? -o : 0.0;
    for (int64_t p = ps->row_beg[R]; p < ps->row_end[R]; ++p)
      if (ps->col_ind[p] == z) {
        mippre_change_coefficient(ps, R, z, clock, ps->row_val[p], g * tn);
        ps->row_val[p] = g * tn;
        break;
      }
    ps->rhs[R] += g * d;
    if (tn == 0.0) mippre_refresh_row(ps, R, clock);
  }
  return 0;
}

}  // namespace

int mippre_nested_row_pairs(vntenv *env, presolvestate *ps, double *effort) {
  nester s{env, ps, env_clock(env)};
  const int32_t m = ps->nrows, n = ps->ncols;
  int64_t nz = 0;
  for (int32_t j = 0; j < n; ++j)
    if (ps->col_len[j] > 0) nz += ps->col_len[j];
  const double budget = 50.0 * double(nz) + 100000.0;
  double work = 0, factor = 1.0;
  int64_t processed = 0;
  const int32_t rows0 = ps->rows_removed, cols0 = ps->cols_removed;
  const int64_t bounds0 = ps->bound_changes, mods0 = ps->coefs_modified;
  std::vector<int32_t> counter(size_t(m), 0), touched, full;
  std::vector<double> ratio(size_t(m), 0.0);
  const double limit = 1.0 / ps->agg_pivot_ratio;
  const mippre_scan scan = mippre_pass_rows(ps);
  std::vector<int32_t> rows(size_t(scan.count));
  for (int32_t k = 0; k < scan.count; ++k) rows[size_t(k)] = scan.at(k);
  int st = 0;
  for (int32_t P : rows) {
    if (!(work < budget * factor)) break;
    s.ticks += 5;
    const int32_t len = ps->row_len[P];
    if (len < 2 || (ps->sense[P] != 'L' && ps->sense[P] != 'G')) continue;
    bool short_cols = true;
    for (int64_t p = ps->row_beg[P]; p < ps->row_end[P] && short_cols; ++p)
      short_cols = ps->col_len[ps->col_ind[p]] <= LONG_COLUMN;
    if (!short_cols) continue;
    ++processed;
    counter[size_t(P)] = -1;
    touched.push_back(P);
    int32_t n_seen = 0;
    for (int64_t p = ps->row_beg[P]; p < ps->row_end[P] && !st; ++p) {
      const int32_t j = ps->col_ind[p];
      if (ps->col_len[j] < 0) continue;
      if (ps->col_len[j] == 0) break;
      const double apj = ps->row_val[p];
      bool any = false;
      full.clear();
      for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q) {
        const int32_t R = ps->row_ind[q];
        s.ticks += 2;
        if (ps->row_len[R] <= 0 || counter[size_t(R)] != n_seen || ps->row_len[R] < len) continue;
        const double arj = ps->col_val[q];
        if (n_seen == 0) {
          const double h = arj / apj;
          if (!(std::fabs(h) < limit)) continue;
          ratio[size_t(R)] = h;
          counter[size_t(R)] = 1;
          touched.push_back(R);
        } else if (std::fabs(arj - apj * ratio[size_t(R)]) <= std::fabs(apj) * 1e-10) {
          ++counter[size_t(R)];
        } else {
          continue;
        }
        any = true;
        if (counter[size_t(R)] == len) full.push_back(R);
      }
      work += ps->col_len[j];
      // Pairs are processed after the walk, which their changes would
      // otherwise disturb; a removed P ends its scan.
      for (int32_t R : full) {
        counter[size_t(R)] = -1;
        if (ps->row_len[P] <= 0 || ps->row_len[R] <= 0) continue;
        if ((st = s.pair(P, R, ratio[size_t(R)])) != 0) break;
      }
      if (!any || ps->row_len[P] <= 0) break;
      ++n_seen;
    }
    for (int32_t r : touched) counter[size_t(r)] = 0;
    touched.clear();
    if (st) break;
    work += len;
    factor = std::min(10.0, (20.0 * (ps->rows_removed - rows0) + 40.0 * (ps->cols_removed - cols0) +
                             10.0 * double(ps->bound_changes - bounds0) + double(ps->coefs_modified - mods0)) /
                                    double(processed) +
                                0.1);
  }
  *effort += std::min(1.0, work / budget);
  detclock_charge(s.clock, s.ticks + 8 * uint64_t(work));
  return st;
}
