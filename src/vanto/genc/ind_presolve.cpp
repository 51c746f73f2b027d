// Indicator constraints in MIP presolve. The presolve keeps a working
// `indicatorset` in its record: each constraint bounds one linked column x
// when its indicator column z is at its activating value. The reductions
// here fix z when x's bounds decide the constraint, turn constraints whose z
// is fixed at the activating value into bounds, drop decided ones, and at
// the end move the survivors into the reduced problem, as big-M rows where
// the big-M value is small and as indicator constraints of the reduced
// problem's own set otherwise.
#include "genc/ind_presolve.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_nameset.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "presolve/pre.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

namespace {

constexpr double kZero = 1e-10;
constexpr int32_t kLockMask = IND_LOCK_MEMBER | IND_LOCK_UP | IND_LOCK_DOWN;

indicatorset *set_of(presolvestate *ps) { return static_cast<indicatorset *>(ps->indicators); }

bool removed(const presolvestate *ps, int32_t j) { return ps->col_len[j] < 0; }

// The infeasibility message, only with presolve messages on.
int infeasible(vntenv *env) {
  if (env && env->gen->PRESOLVE_MESSAGES) msg_print(env->resch, "Infeasible indicator constraint\n");
  return PRE_INFEASIBLE_OR_UNBOUNDED;
}

// Removes constraint i and puts column j (when still present) with its rows
// on the pending lists.
void drop(presolvestate *ps, indicatorset *s, int32_t i, int32_t j, detclock *clock) {
  s->state[i] = 5;
  ++ps->other_reductions;
  if (j >= 0 && !removed(ps, j)) pre_mark_modified(ps, j, 1, 0, clock);
}

// Fixes column j at 0 or 1: recorded on the primal stack, then removed from
// the matrix at the matching bound. 1101 when the value lies outside j's
// bounds.
int fix_at(vntenv *env, presolvestate *ps, int32_t j, int value) {
  if (removed(ps, j)) return 0;
  if ((value == 1 && ps->ub[j] < 1 - ps->int_tol) || (value == 0 && ps->lb[j] > ps->int_tol)) return infeasible(env);
  if (int st = pre_push_fixed_column(ps, j, double(value))) return st;
  ps->lb[j] = ps->ub[j] = double(value);
  return pre_fix_column(env, ps, j, value ? PRE_AT_UPPER : PRE_AT_LOWER);
}

// The state rule: decides a constraint of state 1 or -1 by z's bounds.
// Returns 1 when it was removed (never active), 0 otherwise (state 4 when
// z is fixed at its activating value).
int decide_by_indicator(presolvestate *ps, indicatorset *s, int32_t i, detclock *clock) {
  const int32_t z = s->indcol[i];
  if (z < 0 || (s->state[i] != 1 && s->state[i] != -1)) return 0;
  int fixed = -1;
  if (ps->ub[z] <= 0)
    fixed = 0;
  else if (ps->lb[z] >= 1)
    fixed = 1;
  if (fixed < 0) return 0;
  if ((fixed == 1) == (s->state[i] == 1)) {
    s->state[i] = 4;
    return 0;
  }
  drop(ps, s, i, s->lincol[i], clock);
  return 1;
}

bool satisfied_when_fixed(const presolvestate *ps, const indicatorset *s, int32_t i, double v) {
  const double r = s->rhs[i], t = ps->feas_tol;
  const char c = s->sense[i];
  if ((c == 'L' || c == 'E') && r + t < v) return false;
  if ((c == 'G' || c == 'E') && r - t > v) return false;
  return true;
}

// Fix pass (steps B): repeated until a sweep fixes nothing.
int fix_pass(vntenv *env, presolvestate *ps, indicatorset *s) {
  detclock *clock = env_clock(env);
  const double t = ps->feas_tol, it = ps->int_tol;
  for (;;) {
    int changes = 0;
    for (int32_t i = 0; i < s->count; ++i) {
      if (s->state[i] == 5) continue;
      if (s->state[i] != 4 && decide_by_indicator(ps, s, i, clock)) continue;
      const int32_t x = s->lincol[i], z = s->indcol[i];
      if (removed(ps, x) || ps->ub[x] - ps->lb[x] < kZero) {
        const double v = ps->lb[x];
        if (satisfied_when_fixed(ps, s, i, v)) {
          drop(ps, s, i, z, clock);
        } else if (s->state[i] == 4 || z < 0) {
          return infeasible(env);
        } else if (s->state[i] == 1) {
          if (ps->lb[z] > it) return infeasible(env);
          if (int st = fix_at(env, ps, z, 0)) return st;
          ++changes;
          drop(ps, s, i, z, clock);
        } else {
          if (ps->ub[z] < 1 - it) return infeasible(env);
          if (int st = fix_at(env, ps, z, 1)) return st;
          ++changes;
          drop(ps, s, i, z, clock);
        }
      } else if (x == z && s->state[i] != 4) {
        // The constraint bounds its own indicator column.
        double lo = ps->lb[z], up = ps->ub[z];
        const char c = s->sense[i];
        const double r = s->rhs[i];
        if ((c == 'L' || c == 'E') && r < 1 - t) up = 0;
        if ((c == 'G' || c == 'E') && r > t) lo = 1;
        const bool excluded = s->state[i] == 1 ? up < 1 - t : lo > t;
        if (up < lo || (up - lo < 1 - 2 * t && excluded)) {
          if (int st = fix_at(env, ps, z, s->state[i] == 1 ? 0 : 1)) return st;
          ++changes;
        } else {
          drop(ps, s, i, z, clock);
        }
      }
    }
    detclock_charge(clock, 12 * uint64_t(s->count) + 1);
    if (changes == 0) return 0;
  }
}

// Lock bits of the set's columns in the record's flag words (allocated
// when the record has none yet). 0 or 1001.
int set_locks(presolvestate *ps, indicatorset *s, detclock *clock) {
  if (!ps->col_locks) {
    ps->col_locks = static_cast<int32_t *>(mem_calloc(size_t(ps->col_cap > 0 ? ps->col_cap : 1), sizeof(int32_t)));
    if (!ps->col_locks) return VNTERR_NO_MEMORY;
  }
  ind_mark_locks(s, ps->col_locks, clock);
  return 0;
}

// Name of row i of the problem being presolved (its own name or a default).
void row_name(const presolvestate *ps, int32_t i, char *buf, size_t n) {
  if (ps->row_names && ps->row_names[i]) {
    std::snprintf(buf, n, "%s", ps->row_names[i]);
  } else {
    std::snprintf(buf, n, "c%d", int(i) + 1);
  }
}

}  // namespace

bool ind_native_eligible(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const gconstrtable *t = d->gconstrs;
  if (!t) return false;
  for (int k = GENC_FIRST_TABLE_KIND + 1; k < t->nkinds; ++k)
    if (t->entries[k].count > 0) return false;
  if (d->ctype)
    for (int32_t j = 0; j < d->ncols; ++j)
      if (d->ctype[j] == 'S' || d->ctype[j] == 'N') return false;
  const int32_t n = t->entries[VNT_CON_INDICATOR].count;
  if (n == 0) return false;
  for (int32_t i = 0; i < n; ++i) {
    const indconstr *r = ind_record(lp, i);
    if (!r || ind_type(r) != VNT_INDICATOR_IF || ind_column(r) < 0) return false;
    int32_t col = -1;
    double a = 0;
    for (int32_t k = 0; k < r->lin.count; ++k) {
      if (col >= 0 && r->lin.ind[k] != col) return false;
      col = r->lin.ind[k];
      a += r->lin.val[k];
    }
    if (col < 0 || std::fabs(a) < 1e-13) return false;
  }
  return true;
}

int ind_prepare_set(vntenv *env, vntlp *lp) {
  ind_free_set(&lp->lpdata->indicators);
  if (!ind_native_eligible(lp)) return 0;
  const gconstrtable *t = lp->lpdata->gconstrs;
  const int32_t n = t->entries[VNT_CON_INDICATOR].count;
  const nameset *names = genc_kind_names(t, VNT_CON_INDICATOR);
  indicatorset *s = nullptr;
  if (int st = ind_create_set(n, &s)) return st;
  detclock *clock = env_clock(env);
  for (int32_t i = 0; i < n; ++i) {
    const indconstr *r = ind_record(lp, i);
    double a = 0;
    for (int32_t k = 0; k < r->lin.count; ++k) a += r->lin.val[k];
    char sense = r->lin.sense;
    if (a < 0 && sense != 'E') sense = sense == 'L' ? 'G' : 'L';
    const char *nm = names && i < util_names_count(names) ? util_names_get(names, i) : nullptr;
    // The search applies an entry as a bound: on an integer column it is
    // rounded to the integers it allows.
    double b = r->lin.rhs / a;
    if (const char *ct = lp->lpdata->ctype; ct && (ct[r->lin.ind[0]] == 'B' || ct[r->lin.ind[0]] == 'I')) {
      if (sense == 'L')
        b = std::floor(b + 1e-5);
      else if (sense == 'G')
        b = std::ceil(b - 1e-5);
    }
    if (int st = ind_append(s, ind_column(r), r->lin.ind[0], ind_complemented(r) ? 1 : 0, sense, -1, b, nm, clock)) {
      ind_free_set(&s);
      return st;
    }
  }
  // Indexes over every column (range columns included) for the search.
  const lpdata *d = lp->lpdata;
  const int32_t nn = d->ncolsext > d->ncols ? d->ncolsext : d->ncols;
  int st = ind_index_by_indicator(s, nn, 1, clock);
  if (!st) st = ind_index_by_linked(s, nn, 1, clock);
  if (st) {
    ind_free_set(&s);
    return st;
  }
  lp->lpdata->indicators = s;
  return 0;
}

int ind_presolve_setup(vntenv *env, vntlp *lp, presolvestate *ps) {
  ind_presolve_release(ps);
  const indicatorset *src = lp->lpdata->indicators;
  if (!src) return 0;
  detclock *clock = env_clock(env);
  indicatorset *s = nullptr;
  int st = ind_copy_set(&s, src, 0, 0, clock);
  if (st) {
    ind_free_set(&s);
    return st;
  }
  ps->indicators = s;
  for (int32_t i = 0; i < s->count; ++i) {
    if (src->done && src->done[i]) s->state[i] = 5;
    const int32_t z = s->indcol[i];
    if (s->state[i] == 5 || z < 0 || z >= ps->ncols) continue;
    if (ps->ctype) ps->ctype[z] = 'B';
    ps->lb[z] = std::max(ps->lb[z], 0.0);
    ps->ub[z] = std::min(ps->ub[z], 1.0);
  }
  if ((st = ind_index_by_indicator(s, ps->col_cap, 1, clock)) || (st = ind_index_by_linked(s, ps->col_cap, 1, clock)))
    return st;
  return set_locks(ps, s, clock);
}

void ind_presolve_release(presolvestate *ps) {
  indicatorset *s = set_of(ps);
  ind_free_set(&s);
  ps->indicators = nullptr;
}

int ind_presolve_reduce(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  indicatorset *s = ps ? set_of(ps) : nullptr;
  if (!s || s->count == 0) return 0;
  detclock *clock = env_clock(env);
  const double t = ps->feas_tol;
  for (int32_t i = 0; i < s->count; ++i) {
    if (s->state[i] == 5) continue;
    const int32_t x = s->lincol[i], z = s->indcol[i];
    if (ps->col_locks) {
      ps->col_locks[x] &= ~kLockMask;
      if (z >= 0) ps->col_locks[z] &= ~kLockMask;
    }
    if (decide_by_indicator(ps, s, i, clock)) continue;
    const char c = s->sense[i];
    const double r = s->rhs[i], lb = ps->lb[x], ub = ps->ub[x];
    // Redundant by x's bounds.
    if ((c == 'L' && ub < r + kZero) || (c == 'G' && lb > r - kZero)) {
      drop(ps, s, i, x, clock);
      if (z >= 0 && !removed(ps, z)) pre_mark_modified(ps, z, 1, 0, clock);
      continue;
    }
    // Violated by x's bounds.
    bool violated = false;
    if (c == 'L')
      violated = lb > r + t;
    else if (c == 'G')
      violated = ub < r - t;
    else if (c == 'E')
      violated = r - t > ub || lb > r + t;
    if (violated) {
      if (s->state[i] == 4 || z < 0) return infeasible(env);
      if (int st = fix_at(env, ps, z, s->state[i] == 1 ? 0 : 1)) return st;
      drop(ps, s, i, x, clock);
      continue;
    }
    if (removed(ps, x) || ub - lb < kZero) {
      drop(ps, s, i, z, clock);
      continue;
    }
    if (s->state[i] == 4) {
      // Always active: a bound of x.
      double nlb = lb, nub = ub;
      if ((c == 'L' || c == 'E') && r < PRE_INF) nub = std::min(ub, r);
      if ((c == 'G' || c == 'E') && r > -PRE_INF) nlb = std::max(lb, r);
      if (nlb != lb || nub != ub) {
        int changed = 0;
        if (int st = pre_tighten_column_bounds(env, ps, x, -1, 1, &changed, nlb, nub)) return st;
      }
      const bool up_ok = ps->ub[x] <= r + kZero, lo_ok = ps->lb[x] >= r - kZero;
      if ((c == 'L' && up_ok) || (c == 'G' && lo_ok) || (c == 'E' && up_ok && lo_ok)) drop(ps, s, i, z, clock);
    }
  }
  detclock_charge(clock, 12 * uint64_t(s->count) + 1);
  if (int st = fix_pass(env, ps, s)) return st;
  return set_locks(ps, s, clock);
}

int ind_presolve_fix_pass(vntenv *env, presolvestate *ps) {
  indicatorset *s = set_of(ps);
  if (!s || s->count == 0) return 0;
  return fix_pass(env, ps, s);
}

int ind_presolve_from_bigm_rows(vntenv *env, vntlp * /*lp*/, presolvestate *ps) {
  const double threshold = env->mip->BIGM_INDICATORS;
  if (threshold >= 5e74 || ps->ncols == 0) return 0;
  detclock *clock = env_clock(env);
  const double f = std::max(1e-6, ps->feas_tol);
  // 1. Selection: per row the binary entry whose coefficient alone makes
  // the row redundant at one of its values.
  struct pick {
    int32_t row, col;
    int64_t pos;
    double w;
  };
  std::vector<pick> picks;
  for (int32_t i = 0; i < ps->nrows; ++i) {
    if (ps->row_len[i] < 2 || ps->row_int_len[i] <= 0) continue;
    const char c = ps->sense[i];
    double G;
    if (c == 'L') {
      if (ps->max_inf[i] != 0) continue;
      G = ps->max_act[i] - ps->rhs[i];
    } else if (c == 'G') {
      if (ps->min_inf[i] != 0) continue;
      G = ps->rhs[i] - ps->min_act[i];
    } else {
      continue;
    }
    if (!(G > f)) continue;
    const double floor_w = std::max(threshold, G - kZero);
    pick best{i, -1, -1, 0.0};
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      const int32_t j = ps->col_ind[p];
      if (removed(ps, j) || !ps->ctype || ps->ctype[j] != 'B') continue;
      const double a = ps->row_val[p];
      if (std::fabs(a) > floor_w && std::fabs(a) > std::fabs(best.w)) best = {i, j, p, a};
    }
    if (best.col >= 0) picks.push_back(best);
  }
  detclock_charge(clock, uint64_t(ps->nrows) + 1);
  if (picks.empty()) return 0;
  // 2. A larger set and room for the new columns.
  const int32_t k = int32_t(picks.size());
  indicatorset *old = set_of(ps);
  indicatorset *s = nullptr;
  int st = 0;
  if (old) {
    st = ind_copy_set(&s, old, old->count + k, 0, clock);
  } else {
    st = ind_create_set(k, &s);
  }
  if (st) {
    ind_free_set(&s);
    return st;
  }
  if (ps->col_locks)
    for (int32_t j = 0; j < ps->ncols; ++j) ps->col_locks[j] &= ~kLockMask;
  if ((st = pre_grow_columns(ps, k, clock))) {
    ind_free_set(&s);
    return st;
  }
  // 3. Each chosen row trades its binary entry for a new column s: the
  // row-wise entry of z becomes (s, 1.0), the row's value of s is restored
  // from the row on the way back.
  const int32_t n0 = ps->ncols;
  for (int32_t q = 0; q < k && !st; ++q) {
    const pick &p = picks[size_t(q)];
    const int32_t sc = n0 + q, i = p.row;
    ps->col_ind[p.pos] = sc;
    ps->row_val[p.pos] = 1.0;
    ps->row_int_len[i] -= 1;
    st = pre_push_row_column_link(ps, i, sc, clock, -1.0);
  }
  // 4. The column-wise copy without the binaries' entries in those rows,
  // then one entry per new column.
  int64_t w = 0;
  for (int32_t j = 0; j < n0 && !st; ++j) {
    const int64_t b = ps->col_beg[j], e = ps->col_end[j];
    ps->col_beg[j] = w;
    for (int64_t q = b; q < e; ++q) {
      bool skip = false;
      for (const pick &p : picks)
        if (p.col == j && p.row == ps->row_ind[q]) skip = true;
      if (skip) {
        --ps->col_len[j];
        continue;
      }
      ps->row_ind[w] = ps->row_ind[q];
      ps->col_val[w++] = ps->col_val[q];
    }
    ps->col_end[j] = w;
    if (ps->col_scratch) ps->col_scratch[j] = ps->col_len[j] > 0 ? ps->col_len[j] : 0;
  }
  if (!st && w + k > ps->nz_cap && pre_reserve_entries(ps, w + k - ps->nz_cap)) st = VNTERR_NO_MEMORY;
  int64_t name_at = ps->col_name_store ? pre_name_end(ps->col_names, n0, ps->col_name_store) : 0;
  for (int32_t q = 0; q < k && !st; ++q) {
    const pick &p = picks[size_t(q)];
    const int32_t u = n0 + q, i = p.row;
    const double W = p.w;
    ps->col_beg[u] = w;
    ps->row_ind[w] = i;
    ps->col_val[w++] = 1.0;
    ps->col_end[u] = w;
    ps->col_len[u] = 1;
    if (ps->col_scratch) ps->col_scratch[u] = 1;
    ps->lb[u] = W > 0 ? 0.0 : W;
    ps->ub[u] = W > 0 ? W : 0.0;
    ps->obj[u] = 0.0;
    ps->col_status[u] = 0;
    if (ps->ctype) ps->ctype[u] = 'C';
    if (ps->col_locks) ps->col_locks[u] = 0;
    if (ps->q_diag) ps->q_diag[u] = 0.0;
    if (ps->q_beg) {
      ps->q_beg[u] = u > 0 ? ps->q_beg[u - 1] : 0;
      ps->q_cnt[u] = 0;
    }
    if (ps->col_name_store)
      pre_write_name(ps->col_names, ps->col_name_store, ps->col_name_store_size, u, &name_at, "NI%lld", q);
    if (ps->pending_state != PRE_LISTS_OFF) {
      ps->pass_col_flags[u] = 0;
      ps->cycle_col_flags[u] = 3;
      ps->cycle_col_list[ps->cycle_col_live++] = u;
    }
    int comp;
    char sense;
    double rhs;
    if (ps->sense[i] == 'L') {
      comp = W > 0 ? 0 : 1;
      sense = 'G';
      rhs = W > 0 ? W : 0.0;
    } else {
      comp = W > 0 ? 1 : 0;
      sense = 'L';
      rhs = W > 0 ? 0.0 : W;
    }
    char nm[300];
    row_name(ps, i, nm, sizeof nm);
    st = ind_append(s, p.col, u, comp, sense, -1, rhs, nm, clock);
  }
  if (!st) {
    ps->col_beg[n0 + k] = w;
    ps->ncols = n0 + k;
  }
  if (st) {
    ind_free_set(&s);
    return st;
  }
  ps->cols_added += k;
  ind_free_set(&old);
  ps->indicators = s;
  if ((st = ind_index_by_indicator(s, ps->col_cap, 1, clock)) || (st = ind_index_by_linked(s, ps->col_cap, 1, clock)))
    return st;
  pre_compute_row_activities(ps, clock);
  return set_locks(ps, s, clock);
}

int ind_transfer_to_reduced(vntenv *env, vntlp *lp, vntlp *red, const int32_t *colmap, const int32_t *rowmap) {
  presolvestate *ps = lp->presolve;
  indicatorset *s = ps ? set_of(ps) : nullptr;
  if (!s || s->count == 0 || !red) return 0;
  detclock *clock = env_clock(env);
  prob_unscale(env, red);
  lpdata *d = red->lpdata;
  const int32_t n = d->ncols;
  const double t = ps->feas_tol;
  // 1. Big-M limit M and keep threshold T.
  double M, T;
  if (env->mip->BIGM_ROW_LIMIT < 0) {
    T = 10;
    M = env->gen->NUMERICALEMPHASIS == 0 && s->bigm_flag ? 1e4 : 10;
  } else {
    M = T = env->mip->BIGM_ROW_LIMIT;
  }
  // A big-M row holds its constraint only up to k times the integrality
  // tolerance of the indicator column: z within that tolerance of its
  // activating value lets x pass its bound by k * int_tol. A row whose
  // slack of that kind exceeds the feasibility tolerance does not replace
  // the constraint; the reduced search keeps it as well, so that its
  // incumbents pass the user problem's check of the constraint.
  auto exact = [&](double k) { return std::fabs(k) * ps->int_tol <= t; };
  const int32_t cnt = s->count;
  std::vector<int32_t> xs(size_t(cnt), -1), zs(size_t(cnt), -1), linrow(size_t(cnt), -1);
  std::vector<char> sense(s->sense, s->sense + cnt);
  std::vector<double> rhs(s->rhs, s->rhs + cnt), K(size_t(cnt), 0.0);
  std::vector<int32_t> state(s->state, s->state + cnt);
  // 0 kept as indicator only, 1 linearised only, 2 linearised and kept.
  std::vector<int> how(size_t(cnt), 0);
  for (int32_t i = 0; i < cnt; ++i) {
    if (state[size_t(i)] == 5) continue;
    const int32_t x = s->lincol[i], z = s->indcol[i];
    xs[size_t(i)] = x >= 0 && colmap[x] >= 0 ? colmap[x] : -1;
    zs[size_t(i)] = z >= 0 && colmap[z] >= 0 ? colmap[z] : -1;
    // A constraint whose columns presolve removed was decided by the fix
    // pass; nothing remains of it.
    if (xs[size_t(i)] < 0 || (state[size_t(i)] != 4 && zs[size_t(i)] < 0)) state[size_t(i)] = 5;
  }
  auto effective = [&](int32_t i) {
    const int32_t x = xs[size_t(i)];
    const char c = sense[size_t(i)];
    const double r = rhs[size_t(i)];
    if (c == 'L' && r - kZero < d->lb[x]) return 'E';
    if (c == 'G' && d->ub[x] < r + kZero) return 'E';
    return c;
  };
  // Rows to add: one entry list per row.
  std::vector<double> rrhs;
  std::vector<char> rsense;
  std::vector<int64_t> rbeg;
  std::vector<int32_t> rind;
  std::vector<double> rval;
  auto add_row = [&](int32_t x, double a, int32_t z, double b, char sn, double r) {
    rbeg.push_back(int64_t(rind.size()));
    if (z < 0 || x == z) {
      rind.push_back(x);
      rval.push_back(z < 0 ? a : a + b);
    } else {
      rind.push_back(x);
      rval.push_back(a);
      rind.push_back(z);
      rval.push_back(b);
    }
    rsense.push_back(sn);
    rrhs.push_back(r);
  };
  // 2. Pairs of an active-at-1 and an active-at-0 constraint on one column
  // with one indicator column become one row.
  if (M > 0) {
    std::vector<int32_t> last1(size_t(n), -1), last0(size_t(n), -1);
    for (int32_t i = 0; i < cnt; ++i) {
      if (state[size_t(i)] == 1)
        last1[size_t(xs[size_t(i)])] = i;
      else if (state[size_t(i)] == -1)
        last0[size_t(xs[size_t(i)])] = i;
    }
    for (int32_t x = 0; x < n; ++x) {
      const int32_t c1 = last1[size_t(x)], c0 = last0[size_t(x)];
      if (c1 < 0 || c0 < 0 || zs[size_t(c1)] != zs[size_t(c0)]) continue;
      const char e1 = effective(c1), e0 = effective(c0);
      char sn;
      if (e1 == e0)
        sn = e1;
      else if (e1 == 'E')
        sn = e0;
      else if (e0 == 'E')
        sn = e1;
      else
        continue;
      const double r0 = rhs[size_t(c0)], r1 = rhs[size_t(c1)], N = r0 - r1;
      if (std::fabs(r0) > M || std::fabs(N) > M || !exact(N)) continue;
      add_row(x, 1.0, zs[size_t(c1)], N, sn, r0);
      for (int32_t c : {c1, c0}) {
        if (sn == 'E' || sense[size_t(c)] == sn)
          state[size_t(c)] = 5;
        else
          sense[size_t(c)] = sn == 'G' ? 'L' : 'G';
      }
    }
  }
  // 3. Integer right-hand sides; linked rows through the row map.
  for (int32_t i = 0; i < cnt; ++i) {
    if (state[size_t(i)] != 1 && state[size_t(i)] != -1) continue;
    const int32_t x = xs[size_t(i)];
    if (d->ctype && d->ctype[x] != 'C' && sense[size_t(i)] != 'E') {
      if (sense[size_t(i)] == 'L')
        rhs[size_t(i)] = std::floor(rhs[size_t(i)] + ps->int_tol);
      else
        rhs[size_t(i)] = std::ceil(rhs[size_t(i)] - ps->int_tol);
    }
    const int32_t lr = s->linrow[i];
    linrow[size_t(i)] = lr >= 0 && rowmap && rowmap[lr] >= 0 ? rowmap[lr] : -1;
  }
  // 4. Which constraints become big-M rows.
  if (M > 0)
    for (int32_t i = 0; i < cnt; ++i) {
      if ((state[size_t(i)] != 1 && state[size_t(i)] != -1) || linrow[size_t(i)] >= 0) continue;
      const int32_t x = xs[size_t(i)];
      const double r = rhs[size_t(i)], lb = d->lb[x], ub = d->ub[x];
      char c = sense[size_t(i)];
      if (c == 'E') {
        if (lb > r - kZero)
          c = 'L';
        else if (r + kZero > ub)
          c = 'G';
        else
          continue;
      }
      double k;
      if (c == 'L') {
        if (r + t >= ub) {
          state[size_t(i)] = 5;
          continue;
        }
        if (ub >= PRE_INF) continue;
        k = ub - r;
      } else {
        if (lb >= r - t) {
          state[size_t(i)] = 5;
          continue;
        }
        if (lb <= -PRE_INF) continue;
        k = r - lb;
      }
      if (!(k < M)) continue;
      sense[size_t(i)] = c;
      K[size_t(i)] = k;
      how[size_t(i)] = k >= T || !exact(k) ? 2 : 1;
    }
  // 5. The rows.
  int32_t kept = 0;
  for (int32_t i = 0; i < cnt; ++i) {
    const int32_t x = xs[size_t(i)], z = zs[size_t(i)];
    if (state[size_t(i)] == 4) {
      add_row(x, 1.0, -1, 0.0, sense[size_t(i)], rhs[size_t(i)]);
      continue;
    }
    if (state[size_t(i)] != 1 && state[size_t(i)] != -1) continue;
    if (how[size_t(i)] > 0) {
      const double k = K[size_t(i)], r = rhs[size_t(i)];
      const bool on1 = state[size_t(i)] == 1;
      if (sense[size_t(i)] == 'L') {
        if (on1)
          add_row(x, 1.0, z, k, 'L', r + k);
        else
          add_row(x, 1.0, z, -k, 'L', r);
      } else {
        if (on1)
          add_row(x, 1.0, z, -k, 'G', r - k);
        else
          add_row(x, 1.0, z, k, 'G', r);
      }
      if (how[size_t(i)] == 2) linrow[size_t(i)] = d->nrows + int32_t(rsense.size()) - 1;
    }
    if (how[size_t(i)] != 1) ++kept;
  }
  int st = 0;
  if (!rsense.empty())
    st = genc_add_rows(env, red, int32_t(rsense.size()), int64_t(rind.size()), rrhs.data(), rsense.data(), rbeg.data(),
                       rind.data(), rval.data(), nullptr);
  if (!st) st = prob_complete(env, red);
  if (st || kept == 0) return st;
  // 6. The reduced problem's own set.
  indicatorset *rs = nullptr;
  if ((st = ind_create_set(kept, &rs))) return st;
  rs->bigm_flag = 0;
  for (int32_t i = 0; i < cnt && !st; ++i) {
    if ((state[size_t(i)] != 1 && state[size_t(i)] != -1) || how[size_t(i)] == 1) continue;
    const char *nm = s->names ? util_names_get(s->names, i) : nullptr;
    st = ind_append(rs, zs[size_t(i)], xs[size_t(i)], state[size_t(i)] == -1 ? 1 : 0, sense[size_t(i)],
                    linrow[size_t(i)], rhs[size_t(i)], nm, clock);
  }
  // 7. Done marks, scales, indexes.
  const int32_t nn = red->lpdata->ncolsext > red->lpdata->ncols ? red->lpdata->ncolsext : red->lpdata->ncols;
  if (!st) {
    rs->done = static_cast<int32_t *>(mem_calloc(size_t(kept), sizeof(int32_t)));
    rs->scale = static_cast<double *>(mem_alloc(sizeof(double) * size_t(kept)));
    if (!rs->done || !rs->scale) st = VNTERR_NO_MEMORY;
  }
  if (!st) st = ind_index_by_indicator(rs, nn, 1, clock);
  if (!st) st = ind_index_by_linked(rs, nn, 1, clock);
  if (st) {
    ind_free_set(&rs);
    return st;
  }
  const lpdata *rd = red->lpdata;
  for (int32_t i = 0; i < rs->count; ++i) {
    const int32_t x = rs->lincol[i];
    const double up = rd->ub[x] - rs->rhs[i], lo = rs->rhs[i] - rd->lb[x];
    double v = rs->sense[i] == 'L' ? up : rs->sense[i] == 'G' ? lo : std::max(up, lo);
    rs->scale[i] = std::clamp(v, 1e-10, 1e6);
  }
  ind_free_set(&red->lpdata->indicators);
  red->lpdata->indicators = rs;
  detclock_charge(clock, 8 * uint64_t(cnt) + uint64_t(n) + 1);
  return prob_complete(env, red);
}
