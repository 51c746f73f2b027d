// The dual formulation of a presolved LP: the choice whether to hand the
// optimizer the dual of the reduced problem, the bounds on the row duals
// (with the column singletons they absorb), and the rewrite of the compacted
// working arrays into that dual just before the reduced problem is built.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_densefill.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "presolve/pre_unpresolve.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"

namespace {

constexpr double INF = 1e20;
constexpr int32_t MAX_COLS = 2100000000;
// Room for one generated name ("z" or "w", the index, the terminator).
constexpr int64_t NAME_ROOM = 17;

template <class T> void replace(T **slot, T *fresh) {
  mem_free(slot);
  *slot = fresh;
}

// Bound columns a primal column adds to the dual.
bool has_lower_column(double l) { return l > -INF && l != 0.0; }
bool has_upper_column(double l, double u) { return u < INF && (u != 0.0 || l == 0.0); }

// Sense of the dual row of a primal column with bounds [l, u] (a NaN bound
// counts as nonzero).
char dual_row_sense(double l, double u, int s) {
  const bool lzero = l == 0.0, uzero = u == 0.0;
  if (lzero) return s > 0 ? 'L' : 'G';
  if (uzero) return s > 0 ? 'G' : 'L';
  return 'E';
}

// Swaps the name sets of rows and columns and names the bound columns:
// `bound_of[k]` is the primal column of bound column k and `upper[k]` tells
// whether it is an upper-bound column. 0, 1001 or 1012.
int swap_names(presolvestate *ps, int32_t m, int32_t t, const int32_t *bound_of, const unsigned char *upper,
               detclock *clock) {
  char **cn = ps->col_names, *cs = ps->col_name_store;
  const int64_t css = ps->col_name_store_size;
  char **rn = ps->row_names, *rs = ps->row_name_store;
  int64_t rss = ps->row_name_store_size;
  ps->row_names = cn;
  ps->row_name_store = cs;
  ps->row_name_store_size = css;
  ps->col_names = rn;
  ps->col_name_store = rs;
  ps->col_name_store_size = rss;
  if (!rn || t == 0) return 0;
  if (rss > INT64_MAX - NAME_ROOM * int64_t(t)) return VNTERR_LIMITS_TOO_BIG;
  // The end of the last existing name.
  int64_t end = 0;
  for (int32_t i = 0; i < m; ++i) {
    const int64_t e = int64_t(rn[i] - rs) + int64_t(std::strlen(rn[i])) + 1;
    if (e > end) end = e;
  }
  char **names = static_cast<char **>(mem_realloc(rn, size_t(m + t) * sizeof(char *)));
  if (!names) return VNTERR_NO_MEMORY;
  ps->col_names = names;
  const int64_t size = rss + NAME_ROOM * int64_t(t);
  char *store = static_cast<char *>(mem_realloc(rs, size_t(size)));
  if (!store) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < m; ++i) names[i] = store + (names[i] - rs);
  ps->col_name_store = store;
  ps->col_name_store_size = size;
  uint64_t written = 0;
  for (int32_t k = 0; k < t; ++k) {
    char *p = store + end;
    const int len = std::snprintf(p, size_t(NAME_ROOM), "%c%lld", upper[k] ? 'w' : 'z',
                                  static_cast<long long>(bound_of[k]));
    names[m + k] = p;
    end += len + 1;
    written += uint64_t(len) + 1;
  }
  detclock_charge(clock, uint64_t(m) + written + 1);
  return 0;
}

}  // namespace

namespace {

// The barrier's estimate of the nonzeros of the normal matrix of `a` (at most
// 500 dense vectors set aside), from the histogram of its active column
// lengths. 0 or 1001.
int normal_fill_estimate(vntenv *env, const bar_pattern &a, double *estimate) {
  const int32_t m = a.nrows;
  int64_t *hist = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
  double *fill = mem_alloc_n<double>(int64_t(m) + 1);
  int st = 0;
  if (!hist || !fill) {
    st = VNTERR_NO_MEMORY;
  } else {
    for (int32_t j = 0; j < a.ncols; ++j)
      if (a.colcnt[j] > 0) ++hist[std::min(a.colcnt[j], m)];
    env_charge(env, uint64_t(a.ncols) + 1);
    st = bar_dense_fill_levels(env, hist, fill, &a);
    if (st == 0) {
      int64_t level;
      bar_dense_choose_level(m, hist, fill, &level, estimate, 0, env_clock(env));
    }
  }
  mem_free(&hist);
  mem_free(&fill);
  return st;
}

}  // namespace

int pre_choose_dual_formulation(vntenv *env, presolvestate *ps) {
  int64_t r = 0, c = 0;
  for (int32_t i = 0; i < ps->nrows; ++i)
    if (ps->row_len[i] > 0) ++r;
  for (int32_t j = 0; j < ps->ncols; ++j)
    if (ps->col_len[j] > 0) ++c;
  env_charge(env, uint64_t(ps->nrows) + uint64_t(ps->ncols) + 1);
  ps->dual_mode = -1;
  if (ps->method == 1 || ps->method == 2) {
    if (r >= 5000 && c <= r / 4) {
      if (env->gen->PRESOLVE_MESSAGES) msg_print(env->resch, "DUAL formed by presolve\n");
      ps->dual_mode = 1;
    }
    return 0;
  }
  // The other methods compare the fill of the barrier's normal matrices of
  // the primal (A A') and of the dual (A' A).
  if (c > 5 * r) return 0;
  const bar_pattern primal{ps->ncols, ps->col_len, ps->col_beg, ps->col_end, ps->row_ind,
                           ps->nrows, ps->row_len, ps->row_beg, ps->row_end, ps->col_ind};
  const bar_pattern dual{ps->nrows, ps->row_len, ps->row_beg, ps->row_end, ps->col_ind,
                         ps->ncols, ps->col_len, ps->col_beg, ps->col_end, ps->row_ind};
  double P = 0.0, D = 0.0;
  if (normal_fill_estimate(env, primal, &P) != 0) return VNTERR_NO_MEMORY;
  if (P < 5000.0) return 0;
  if (normal_fill_estimate(env, dual, &D) != 0) return VNTERR_NO_MEMORY;
  if (D > 2.0 * P) return 0;
  bool form = false;
  if (r < c)
    form = P > 5000.0 + 2.0 * D;
  else if (r > c)
    form = P > 1.2 * D + 5000.0;
  if (!form) return 0;
  if (env->bar->BARDISPLAY > 0 && env->gen->PRESOLVE_MESSAGES) msg_print(env->resch, "DUAL formed by presolve\n");
  ps->dual_mode = 1;
  return 0;
}

int pre_dual_formulation_bounds(vntenv *env, presolvestate *ps) {
  if (!ps->dual_lo) ps->dual_lo = mem_alloc_n<double>(ps->row_cap);
  if (!ps->dual_hi) ps->dual_hi = mem_alloc_n<double>(ps->row_cap);
  if (!ps->dual_lo || !ps->dual_hi) return VNTERR_NO_MEMORY;
  const bool maximise = ps->obj_sense < 0;
  for (int32_t i = 0; i < ps->nrows; ++i) {
    double lo = -INF, hi = INF;
    if (ps->sense[i] == 'G') {
      if (maximise)
        hi = 0.0;
      else
        lo = 0.0;
    } else if (ps->sense[i] == 'L') {
      if (maximise)
        lo = 0.0;
      else
        hi = 0.0;
    }
    ps->dual_lo[i] = lo;
    ps->dual_hi[i] = hi;
  }
  uint64_t work = uint64_t(ps->nrows) + 1;
  if (ps->reduce == 2 || ps->reduce == 3) {
    for (int32_t j = 0; j < ps->ncols; ++j) {
      if (ps->col_len[j] != 1 || ps->obj[j] == 0.0) continue;
      const double l = ps->lb[j], u = ps->ub[j];
      if (!((l == 0.0 && u >= INF) || (u == 0.0 && l <= -INF))) continue;
      int32_t row = -1;
      double a = 0.0;
      for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
        const int32_t i = ps->row_ind[p];
        if (ps->row_len[i] > 0) {
          row = i;
          a = ps->col_val[p];
          break;
        }
      }
      work += uint64_t(ps->col_end[j] - ps->col_beg[j]) + 1;
      if (row < 0 || a == 0.0 || ps->row_len[row] == 1) continue;
      const double ratio = ps->obj[j] / a;
      const int count = (l == 0.0) + (ps->obj_sense > 0) + (a > 0);
      bool changed = false;
      if (count % 2 == 1) {
        if (ps->dual_hi[row] > ratio) {
          ps->dual_hi[row] = ratio;
          changed = true;
        }
      } else if (ratio > ps->dual_lo[row]) {
        ps->dual_lo[row] = ratio;
        changed = true;
      }
      const pre_kind kind = changed ? pre_kind::dual_bound : (u == 0.0 ? pre_kind::at_upper : pre_kind::at_lower);
      const int pos = u == 0.0 ? PRE_AT_UPPER : PRE_AT_LOWER;
      if (int st = pre_push_reduction(ps, j, kind, ps->col_len[j], ps->obj[j], l, u, pos, env_clock(env))) return st;
      if (int st = pre_fix_column(env, ps, j, pos)) return st;
    }
    work += uint64_t(ps->ncols);
  }
  env_charge(env, work);
  return 0;
}

int pre_form_dual_reduced(vntlp *lp, int *ncols, int *nrows, int *objsen, detclock *clock) {
  presolvestate *ps = lp->presolve;
  const int32_t n = *ncols, m = *nrows;
  const int s = *objsen < 0 ? -1 : 1;
  // Entry counts per row and the row-wise copy.
  for (int32_t i = 0; i < m; ++i) ps->row_len[i] = 0;
  int64_t entries = 0;
  for (int32_t j = 0; j < n; ++j) {
    ps->col_end[j] = ps->col_beg[j] + ps->col_scratch[j];
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) ++ps->row_len[ps->row_ind[p]];
    entries += ps->col_scratch[j];
  }
  pre_transpose_sparse(m, n, ps->row_len, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, 1e-13, ps->row_beg,
                       ps->row_end, ps->col_ind, ps->row_val, clock);
  const int64_t z = m > 0 ? ps->row_beg[m] : 0;
  int64_t t = 0;
  for (int32_t j = 0; j < n; ++j) t += has_lower_column(ps->lb[j]) + has_upper_column(ps->lb[j], ps->ub[j]);
  if (int64_t(m) + t > MAX_COLS) return VNTERR_LIMITS_TOO_BIG;
  const int32_t nd = int32_t(int64_t(m) + t);
  // The dual's column-wise matrix: one column per primal row, then the
  // bound columns with one entry each.
  int64_t *beg = mem_alloc_n<int64_t>(int64_t(nd) + 1);
  int32_t *cnt = mem_alloc_n<int32_t>(nd);
  int32_t *ind = mem_alloc_n<int32_t>(z + t);
  double *val = mem_alloc_n<double>(z + t);
  double *obj = mem_alloc_n<double>(nd);
  double *rhs = mem_alloc_n<double>(n);
  char *sense = mem_alloc_n<char>(n);
  double *lb = mem_alloc_n<double>(nd), *ub = mem_alloc_n<double>(nd);
  int32_t *bound_of = mem_alloc_n<int32_t>(t);
  unsigned char *upper = mem_alloc_n<unsigned char>(t);
  if (!beg || !cnt || !ind || !val || !obj || !rhs || !sense || !lb || !ub || !bound_of || !upper) {
    mem_free(&beg), mem_free(&cnt), mem_free(&ind), mem_free(&val), mem_free(&obj), mem_free(&rhs);
    mem_free(&sense), mem_free(&lb), mem_free(&ub), mem_free(&bound_of), mem_free(&upper);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < m; ++i) {
    beg[i] = ps->row_beg[i];
    cnt[i] = int32_t(ps->row_end[i] - ps->row_beg[i]);
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      ind[p] = ps->col_ind[p];
      val[p] = ps->row_val[p];
    }
  }
  // The primal right-hand sides become the first costs; max_act keeps the
  // bound each row's sense puts on its dual.
  for (int32_t i = 0; i < m; ++i) {
    obj[i] = ps->rhs[i];
    const char sn = ps->sense[i];
    ps->max_act[i] = sn == 'E' ? 0.0 : sn == 'G' ? INF * s : sn == 'L' ? -INF * s : ps->rhs[i];
  }
  for (int32_t j = 0; j < n; ++j) rhs[j] = ps->obj[j];
  int64_t pos = z;
  int32_t k = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double l = ps->lb[j], u = ps->ub[j];
    if (has_lower_column(l)) {
      beg[m + k] = pos;
      cnt[m + k] = 1;
      ind[pos] = j;
      val[pos] = s;
      obj[m + k] = s * l;
      bound_of[k] = j;
      upper[k] = 0;
      ++pos, ++k;
    }
    if (has_upper_column(l, u)) {
      beg[m + k] = pos;
      cnt[m + k] = 1;
      ind[pos] = j;
      val[pos] = -s;
      obj[m + k] = -s * u;
      bound_of[k] = j;
      upper[k] = 1;
      ++pos, ++k;
    }
    sense[j] = dual_row_sense(l, u, s);
  }
  beg[nd] = pos;
  for (int32_t i = 0; i < m; ++i) {
    lb[i] = ps->dual_lo[i];
    ub[i] = ps->dual_hi[i];
  }
  for (int32_t c = m; c < nd; ++c) {
    lb[c] = 0.0;
    ub[c] = INF;
  }
  replace(&ps->col_beg, beg);
  replace(&ps->col_scratch, cnt);
  replace(&ps->row_ind, ind);
  replace(&ps->col_val, val);
  replace(&ps->obj, obj);
  replace(&ps->rhs, rhs);
  replace(&ps->sense, sense);
  replace(&ps->lb, lb);
  replace(&ps->ub, ub);
  // The column end array keeps its old length: the dual's columns are not
  // read through it.
  mem_free(&ps->col_end);
  detclock_charge(clock,
                  uint64_t(entries) + 3 * uint64_t(n) + 4 * uint64_t(m) + 2 * uint64_t(z + t) + 4 * uint64_t(t) + 1);
  int st = swap_names(ps, m, int32_t(t), bound_of, upper, clock);
  mem_free(&bound_of);
  mem_free(&upper);
  if (st) return st;
  *ncols = nd;
  *nrows = n;
  *objsen = -s;
  return 0;
}

// ---- mapping a solution of the dual back ----

namespace {

// The bound columns of the dual rows, walked in row order: they follow the
// columns of the kept rows, in the order of the rows they have their entry
// in, at most two (lower first) per row.
struct bound_cursor {
  const lpdata *d;
  int32_t next;
  double s;  // objective sense of the presolved primal
  // The lower- and upper-bound columns of dual row r (-1 when absent).
  void take(int32_t r, int32_t *low, int32_t *up) {
    *low = *up = -1;
    for (int taken = 0; taken < 2 && next < d->ncols && d->matind[d->matbeg[next]] == r; ++taken, ++next) {
      if (d->matval[d->matbeg[next]] * s < 0)
        *up = next;
      else
        *low = next;
    }
  }
};

int32_t kept_rows(const presolvestate *rec) {
  int32_t k = 0;
  for (int32_t i = 0; i < rec->nrows; ++i) k += rec->row_status[i] >= 0;
  return k;
}

}  // namespace

void pre_dual_statuses(const presolvestate *rec, const int32_t *rc, const int32_t *rr, int32_t *rstat, int32_t *cstat) {
  const lpdata *d = rec->reduced->lpdata;
  const double s = -double(d->objsen);
  for (int32_t i = 0; i < rec->nrows; ++i) {
    const int32_t c = rec->row_status[i];
    if (c < 0) {
      rstat[i] = VSTAT_BASIC;
      continue;
    }
    const int32_t t = rc[c];
    rstat[i] = (t == VSTAT_LOWER || t == VSTAT_BASIC) ? VSTAT_BASIC - t : VSTAT_BASIC;
  }
  bound_cursor cur{d, kept_rows(rec), s};
  for (int32_t j = 0; j < rec->ncols; ++j) {
    const int32_t r = rec->col_status[j];
    if (r < 0) {
      cstat[j] = r == -1 ? VSTAT_LOWER : r == -2 ? VSTAT_UPPER : -1;
      continue;
    }
    int32_t low, up;
    cur.take(r, &low, &up);
    if (low >= 0 && rc[low] > 0) {
      cstat[j] = VSTAT_LOWER;
    } else if (up >= 0 && rc[up] > 0) {
      cstat[j] = VSTAT_UPPER;
    } else {
      char sense = d->sense[r];
      if (d->objsen > 0 && sense != 'E') sense = sense == 'L' ? 'G' : 'L';
      const int32_t st = rr[r];
      cstat[j] = sense == 'E' ? (st != 0 ? VSTAT_FREE : VSTAT_BASIC) : sense == 'L' ? 1 - st : st + 1;
    }
  }
}

void pre_map_dual_vectors(const presolvestate *rec, double *x, double *pi, double *slack, double *dj, const double *rx,
                          const double *rpi, const double *rslack, const double *rdj) {
  const lpdata *d = rec->reduced->lpdata;
  const double p = rec->obj_sense;
  for (int32_t i = 0; i < rec->nrows; ++i) {
    const int32_t c = rec->row_status[i];
    pi[i] = c >= 0 ? rx[c] * p : 0.0;
    slack[i] = c >= 0 ? rdj[c] : 0.0;
  }
  bound_cursor cur{d, kept_rows(rec), -double(d->objsen)};
  for (int32_t j = 0; j < rec->ncols; ++j) {
    const int32_t r = rec->col_status[j];
    if (r < 0) {
      x[j] = dj[j] = 0.0;
      continue;
    }
    x[j] = rpi[r];
    double v = rslack[r];
    int32_t low, up;
    cur.take(r, &low, &up);
    for (int32_t k : {low, up})
      if (k >= 0) v += d->matval[d->matbeg[k]] < 0 ? -rx[k] : rx[k];
    dj[j] = p * v;
  }
}
