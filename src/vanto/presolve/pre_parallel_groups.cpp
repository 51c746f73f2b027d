// Aggregation of proportional integer columns found by the duplicate-column
// search of a MIP presolve. Each group gets a new integer column y = sum of
// k_j x_j (small integers k_j) and a linking equality row
// sum k_j x_j - y = 0; at aggregation level 2 and above y also replaces the
// group's columns in the rows where they appear with a common ratio. The
// new row only restates y, so the model keeps its feasible points and
// optimum at every level.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_intscale.h"
#include "base/util_sort.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double GROUP_INF = 1e20;
constexpr double GROUP_SAME_RATIO = 1e-13;  // values of one run of ratios
constexpr double GROUP_END_MARK = 1e75;
constexpr int32_t GROUP_MAX_MULTIPLE = 10;

struct group_work {
  double *mult = nullptr;   // k_j of the current group's members, else 0
  double *q = nullptr;      // ratios of one row
  int32_t *keep = nullptr;  // members of the current group
  double *k = nullptr;      // their multiples
  double *f = nullptr;      // their factor magnitudes
  ~group_work() {
    mem_free(&mult);
    mem_free(&q);
    mem_free(&keep);
    mem_free(&k);
    mem_free(&f);
  }
};

// Bounds of sum k_j x_j; an infinite contribution leaves the side infinite.
void combination_bounds(const presolvestate *ps, const int32_t *col, const double *k, int32_t c, double *lo,
                        double *hi) {
  double l = 0.0, u = 0.0;
  bool l_fin = true, u_fin = true;
  for (int32_t t = 0; t < c; ++t) {
    const int32_t j = col[t];
    const double a = k[t];
    pre_activity_term(a, a > 0 ? ps->lb[j] : ps->ub[j], &l, &l_fin);
    pre_activity_term(a, a > 0 ? ps->ub[j] : ps->lb[j], &u, &u_fin);
  }
  *lo = l_fin ? l : -GROUP_INF;
  *hi = u_fin ? u : GROUP_INF;
}

// Level 2..4: y (coefficient v) replaces the group's entries in row i where
// they share the ratio v = a_ij / k_j; the others keep a_ij - k_j v.
void substitute_row(presolvestate *ps, int32_t i, int32_t y, int level, const double *mult, double *q,
                    detclock *clock) {
  int32_t nq = 0;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const double k = mult[ps->col_ind[p]];
    if (k != 0.0) q[nq++] = ps->row_val[p] / k;
  }
  detclock_charge(clock, uint64_t(ps->row_end[i] - ps->row_beg[i]) + 1);
  if (nq == 0) return;
  const bool up = q[0] > 0;
  if (up)
    util_sort_double(nq, q, clock);
  else
    util_sort_double_desc(nq, q, clock);
  q[nq] = up ? GROUP_END_MARK : -GROUP_END_MARK;
  double v = q[0];
  int32_t best = 0;
  for (int32_t t = 0; t < nq;) {
    int32_t e = t + 1;
    while (e < nq && std::fabs(q[e] - q[t]) <= GROUP_SAME_RATIO) ++e;
    if (e - t > best) {
      best = e - t;
      v = q[t];
    }
    t = e;
  }
  const bool go = level >= 4 || (level == 3 && best > 1) || (level == 2 && best == nq && best > 1);
  if (!go) return;
  bool placed = false;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    const int32_t j = ps->col_ind[p];
    const double k = mult[j];
    if (k == 0.0) continue;
    const double a = ps->row_val[p];
    if (!placed && std::fabs(a / k - v) <= GROUP_SAME_RATIO) {
      placed = true;
      ps->col_ind[p] = y;
      ps->row_val[p] = v;
      ++ps->col_len[y];
      --ps->col_len[j];
    } else {
      ps->row_val[p] = a - k * v;
    }
  }
  ps->coefs_modified += nq - 1;
}

}  // namespace

int pre_aggregate_column_groups(vntenv *env, presolvestate *ps, const pre_column_groups *groups) {
  detclock *clock = env_clock(env);
  const int32_t G = groups->count;
  const int32_t n = ps->ncols, m = ps->nrows;
  const int level = env->mip->PARALLEL_COL_AGG < 0 ? 1 : env->mip->PARALLEL_COL_AGG;
  if (int st = pre_add_columns(ps, G, 'I', clock, 0.0, -GROUP_INF, GROUP_INF)) return st;
  if (int st = pre_add_rows(ps, G, 'E', clock, 0.0)) return st;
  // The new rows go after the last used entry of the row-wise copy.
  int64_t tail = 0;
  for (int32_t i = 0; i < m; ++i)
    if (ps->row_end[i] > tail) tail = ps->row_end[i];
  // (The reservation counts from the later end of the two copies' last
  // vectors.)
  int64_t last = ps->ncols > 0 ? ps->col_end[ps->ncols - 1] : 0;
  if (last < 0) last = 0;
  if (ps->nrows > 0 && ps->row_end[ps->nrows - 1] > last) last = ps->row_end[ps->nrows - 1];
  const int64_t need = (tail > last ? tail - last : 0) + groups->used + G;
  if (pre_reserve_entries(ps, need) || ps->nz_cap < tail + groups->used + G) return VNTERR_NO_MEMORY;
  if (!ps->col_locks) {
    if (!mem_alloc_into(&ps->col_locks, ps->col_cap)) return VNTERR_NO_MEMORY;
    std::memset(ps->col_locks, 0, sizeof(int32_t) * size_t(ps->col_cap));
  }
  group_work w;
  const int32_t most = groups->used;
  if (!mem_alloc_into(&w.mult, ps->ncols) || !mem_alloc_into(&w.keep, most) || !mem_alloc_into(&w.k, most) ||
      !mem_alloc_into(&w.f, most))
    return VNTERR_NO_MEMORY;
  std::memset(w.mult, 0, sizeof(double) * size_t(ps->ncols));
  uint64_t work = 1;
  for (int32_t g = 0; g < G; ++g) {
    const int32_t y = n + g, r = m + g;
    int32_t c = 0;
    for (int32_t t = groups->start[g]; t < groups->start[g + 1]; ++t) {
      const int32_t j = groups->member[t];
      if (ps->col_len[j] < 1) continue;
      w.keep[c] = j;
      w.f[c] = groups->factor[t];
      ++c;
    }
    work += uint64_t(groups->start[g + 1] - groups->start[g]) + 1;
    double d = 0.0;
    if (c >= 2) {
      for (int32_t t = 0; t < c; ++t) w.k[t] = std::fabs(w.f[t]);
      if (!mip_integral_scale(c, w.k, clock, 0.02, &d)) d = 0.0;
    }
    int32_t kept = 0;
    if (d > 0) {
      for (int32_t t = 0; t < c; ++t) {
        const double k = std::floor(w.f[t] / d + 0.5);
        if (std::fabs(k) > GROUP_MAX_MULTIPLE || k == 0.0) continue;
        w.keep[kept] = w.keep[t];
        w.k[kept++] = k;
      }
      c = kept;
    }
    ps->row_beg[r] = ps->row_end[r] = tail;
    if (d <= 0 || kept < 2) {
      // Nothing to aggregate: y stays an empty column fixed at zero.
      ps->lb[y] = ps->ub[y] = 0.0;
      for (int32_t t = 0; t < c; ++t) ps->col_locks[w.keep[t]] |= PRE_LOCK_GROUPED;
      continue;
    }
    for (int32_t t = 0; t < c; ++t) {
      ps->col_ind[tail] = w.keep[t];
      ps->row_val[tail++] = w.k[t];
      ++ps->col_len[w.keep[t]];
    }
    ps->col_ind[tail] = y;
    ps->row_val[tail++] = -1.0;
    ps->row_end[r] = tail;
    ps->col_len[y] = 1;
    ps->row_len[r] = c + 1;
    if (ps->row_int_len) ps->row_int_len[r] = c + 1;
    combination_bounds(ps, w.keep, w.k, c, &ps->lb[y], &ps->ub[y]);
    ps->col_locks[y] |= PRE_LOCK_AGGREGATE;
    for (int32_t t = 0; t < c; ++t) {
      ps->col_locks[w.keep[t]] |= PRE_LOCK_GROUPED;
      w.mult[w.keep[t]] = w.k[t];
    }
    if (level >= 2) {
      if (!w.q && !mem_alloc_into(&w.q, int64_t(ps->ncols) + 1)) return VNTERR_NO_MEMORY;
      const int32_t first = w.keep[0];
      for (int64_t p = ps->col_beg[first]; p < ps->col_end[first]; ++p) {
        const int32_t i = ps->row_ind[p];
        if (i < m && ps->row_len[i] >= 1) substitute_row(ps, i, y, level, w.mult, w.q, clock);
      }
      work += uint64_t(ps->col_end[first] - ps->col_beg[first]);
    }
    for (int32_t t = 0; t < c; ++t) w.mult[w.keep[t]] = 0.0;
    work += 4 * uint64_t(c) + 1;
  }
  // Empty new rows sit at the end of the copy.
  for (int32_t g = 0; g < G; ++g)
    if (ps->row_len[m + g] < 1) ps->row_beg[m + g] = ps->row_end[m + g] = tail;
  ps->row_beg[ps->nrows] = tail;
  detclock_charge(clock, work);
  if (int st = pre_compact_matrix(ps, clock)) return st;
  pre_compute_row_activities(ps, clock);
  for (int32_t g = 0; g < G; ++g) {
    if (int st = pre_push_row_column_link(ps, m + g, n + g, clock, 1.0)) return st;
    pre_mark_modified(ps, n + g, 1, 0, clock);
    pre_mark_modified(ps, m + g, 0, 0, clock);
  }
  return 0;
}
