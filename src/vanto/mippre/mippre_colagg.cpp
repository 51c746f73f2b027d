// Column aggregation in presolve: the relation store of the presolve record
// and the column-grouping step that the load of the record runs.
//
// The relations come from three sources: the union-find of the MIP solver
// state (equivalent literals and probing of an earlier search), columns at
// the same position of identical independent blocks of the symmetry record,
// and non-binary columns whose two bounds follow the two values of one
// binary (the implication table of the solver state). The sources are read
// only for a plain linear MIP: SOS sets, indicators, general and lazy
// constraints, semi-continuous columns and quadratic terms refer to columns
// that a substitution at the load would leave behind.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "genc/ind_set.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_data.h"
#include "mip/mip_lazy.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_ind.h"
#include "mippre/mippre_struct.h"
#include "presolve/pre.h"
#include "presolve/pre_colgroup.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

int group_hook(vntenv *env, vntlp *lp, presolvestate *ps, int sources, int refresh, int64_t *count) {
  return mippre_aggregate_columns(env, lp, ps, sources, refresh, count);
}
int reserve_hook(void *agg, int32_t cap, detclock *clock) {
  return mippre_reserve_aggregation(static_cast<aggunionfind *>(agg), cap, clock);
}
void release_hook(void **agg) {
  aggunionfind *uf = static_cast<aggunionfind *>(*agg);
  mippre_free_aggregation(&uf);
  *agg = nullptr;
}

void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { pre_set_colgroup_hooks({group_hook, reserve_hook, release_hook}); });
}
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);

}  // namespace

int mippre_install_aggregation(presolvestate *ps, const aggunionfind *src, detclock *clock) {
  install_hooks();  // the record's free must reach the store's owner
  aggunionfind *uf = static_cast<aggunionfind *>(ps->agg_union);
  ps->agg_union = nullptr;
  int st = mippre_create_aggregation(&uf, ps->ncols, ps->col_cap, clock);
  if (st == 0 && src) st = mippre_copy_aggregation(uf, src, clock);
  if (st) mippre_free_aggregation(&uf);
  ps->agg_union = uf;
  return st;
}

namespace {

constexpr int32_t NO_SUBST_MASK = 0x38fff;  // flag bits that forbid a substitution
constexpr double NO_VALUE = 1e74;           // removed-column values at or above: unknown

bool restricted(const presolvestate *ps, int32_t j) { return ps->col_locks && (ps->col_locks[j] & NO_SUBST_MASK); }

// Values of the removed columns from their fixing records (the oldest record
// of a column wins); NO_VALUE where none.
void removed_values(const presolvestate *ps, std::vector<double> &v, detclock *clock) {
  v.assign(size_t(ps->ncols), 1e75);
  uint64_t work = 1;
  for (const reductionrec *r = ps->red_stack; r; r = r->next) {
    ++work;
    const int32_t j = r->kind == pre_kind::singleton_fix ? r->ind[0] : r->index;
    if (j < 0 || j >= ps->ncols) continue;
    if (r->kind == pre_kind::fixed || r->kind == pre_kind::at_lower) v[size_t(j)] = r->value_b;
    if (r->kind == pre_kind::at_upper) v[size_t(j)] = r->value_c;
    if (r->kind == pre_kind::singleton_fix) v[size_t(j)] = r->value_a / r->val[0];
  }
  detclock_charge(clock, work + uint64_t(ps->ncols));
}

// Status of a substituted column from its own and its root's.
int32_t substituted_status(int32_t own, int32_t root) {
  if (own == PRE_COL_DUAL || root == PRE_COL_DUAL) return PRE_COL_DUAL;
  if (own == PRE_COL_SUBST_INEQ || root == PRE_COL_SUBST_INEQ) return PRE_COL_SUBST_INEQ;
  return PRE_COL_SUBST_EQ;
}

// Every active row to the entries of active columns, counted per column,
// then both copies rebuilt in index order.
void recompact(presolvestate *ps, detclock *clock) {
  uint64_t work = 1;
  for (int32_t j = 0; j < ps->ncols; ++j)
    if (ps->col_len[j] >= 0) ps->col_len[j] = 0;
  work += uint64_t(ps->ncols);
  for (int32_t i = 0; i < ps->nrows; ++i) {
    work += 3;
    if (ps->row_len[i] < 0) {
      ps->row_end[i] = ps->row_beg[i];
      continue;
    }
    int64_t out = ps->row_beg[i];
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      const int32_t c = ps->col_ind[p];
      work += 4;
      if (ps->col_len[c] < 0) continue;
      ps->col_ind[out] = c;
      ps->row_val[out++] = ps->row_val[p];
      ++ps->col_len[c];
    }
    ps->row_end[i] = out;
    ps->row_len[i] = int32_t(out - ps->row_beg[i]);
  }
  detclock_charge(clock, work);
  pre_transpose_sparse(ps->ncols, ps->nrows, ps->col_len, ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, -1.0,
                       ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, clock);
  pre_transpose_sparse(ps->nrows, ps->ncols, ps->row_len, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, -1.0,
                       ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, clock);
}

// Indicator constraints of the record's copy that name column j as their
// indicator or linked column, by column: the columns that may go (1), or
// must stay (0) because the rewrite of x_j = s x_q + t cannot express them.
// An indicator column may follow a binary root as itself or as its
// complement only; a linked column defined by a row of its own stays; and
// no constraint may end with its indicator as its own linked column.
bool indicator_allows(const presolvestate *ps, const indicatorset *set, int32_t j, int32_t q, double s, double t,
                      uint64_t *work) {
  if (!set) return true;
  const bool binary_pair = ps->ctype && ps->ctype[j] == 'B' && ps->ctype[q] == 'B' &&
                           ((s == 1.0 && t == 0.0) || (s == -1.0 && t == 1.0));
  for (int32_t i = 0; i < set->count; ++i) {
    ++*work;
    if (set->state[i] == 5) continue;
    const int32_t z = set->indcol[i], x = set->lincol[i];
    if (z != j && x != j) continue;
    if (z == j && !binary_pair) return false;
    if (x == j && set->linrow[i] >= 0) return false;
    const int32_t nz = z == j ? q : z, nx = x == j ? q : x;
    if (nz >= 0 && nz == nx) return false;
  }
  return true;
}

// Rewrites the record's indicator constraints for the substitutions x_j =
// scale[j] x_parent[j] + offset[j] of the listed columns: a linked column
// moves to its root with the bound (rhs - t) / s (the sense mirrored for
// s < 0), an indicator column to its binary root (the constraint's
// direction turned for a complement). The indexes and lock bits follow.
// 0 or 1001.
int pre_substitute_in_indicators(presolvestate *ps, const std::vector<int32_t> &cols, const int32_t *parent,
                                 const double *scale, const double *offset, detclock *clock) {
  indicatorset *set = static_cast<indicatorset *>(ps->indicators);
  if (!set || cols.empty()) return 0;
  std::vector<char> gone(size_t(ps->ncols), 0);
  for (const int32_t j : cols) gone[size_t(j)] = 1;
  uint64_t work = uint64_t(cols.size()) + 1;
  for (int32_t i = 0; i < set->count; ++i) {
    work += 2;
    if (set->state[i] == 5) continue;
    const int32_t x = set->lincol[i], z = set->indcol[i];
    if (x >= 0 && x < ps->ncols && gone[size_t(x)]) {
      const double sc = scale[x], of = offset[x];
      set->rhs[i] = (set->rhs[i] - of) / sc;
      if (sc < 0 && set->sense[i] != 'E') set->sense[i] = set->sense[i] == 'L' ? 'G' : 'L';
      set->lincol[i] = parent[x];
      work += 4;
    }
    if (z >= 0 && z < ps->ncols && gone[size_t(z)]) {
      if (scale[z] < 0 && (set->state[i] == 1 || set->state[i] == -1)) set->state[i] = -set->state[i];
      set->indcol[i] = parent[z];
      work += 3;
    }
  }
  detclock_charge(clock, work);
  if (set->byind_beg)
    if (int st = ind_index_by_indicator(set, ps->col_cap, 0, clock)) return st;
  if (set->bylin_beg)
    if (int st = ind_index_by_linked(set, ps->col_cap, 0, clock)) return st;
  if (ps->col_locks) ind_mark_locks(set, ps->col_locks, clock);
  return 0;
}

}  // namespace

int mippre_apply_aggregation(vntenv *env, vntlp *, presolvestate *ps, int refresh, int64_t *count) {
  *count = 0;
  aggunionfind *uf = static_cast<aggunionfind *>(ps->agg_union);
  if (!uf || uf->joins == 0) return 0;
  detclock *clock = env_clock(env);
  const int32_t n = std::min(ps->ncols, uf->count);
  int32_t *par = uf->parent;
  double *sc = uf->scale, *off = uf->offset;
  std::vector<double> fixed;
  removed_values(ps, fixed, clock);
  // Removed columns: fixed at their known value or cut from their tree.
  for (int32_t j = 0; j < n; ++j) {
    if (ps->col_len[j] >= 0) continue;
    if (fixed[size_t(j)] < NO_VALUE) {
      off[j] = fixed[size_t(j)];
      par[j] = AGG_FIXED;
    } else {
      par[j] = AGG_REMOVED;
    }
  }
  detclock_charge(clock, 2 * uint64_t(n) + 1);
  // Flatten: every column a root, fixed, removed or a direct child of a root.
  for (bool changed = true; changed;) {
    changed = false;
    uint64_t work = 2 * uint64_t(n);
    for (int32_t j = 0; j < n; ++j) {
      const int32_t p = par[j];
      if (p < 0) continue;
      if (par[p] == AGG_REMOVED) {
        par[j] = AGG_ROOT;
      } else if (par[p] == AGG_FIXED) {
        par[j] = AGG_FIXED;
        off[j] = sc[j] * off[p] + off[j];
      } else if (par[p] >= 0) {
        par[j] = par[p];
        off[j] = sc[j] * off[p] + off[j];
        sc[j] = sc[j] * sc[p];
      } else {
        continue;
      }
      changed = true;
      work += 6;
    }
    detclock_charge(clock, work);
  }
  // Children that may not go (or whose root may not take them, or whose
  // indicator constraints could not follow) turn roots again; the rows of
  // the others are listed once.
  const indicatorset *ind = static_cast<const indicatorset *>(ps->indicators);
  std::vector<char> row_mark(size_t(ps->nrows), 0);
  std::vector<int32_t> rows;
  uint64_t work = 2 * uint64_t(n) + 1;
  for (int32_t j = 0; j < n; ++j) {
    if (par[j] < 0) continue;
    if (ps->col_len[j] < 0 || restricted(ps, j) || restricted(ps, par[j]) ||
        !indicator_allows(ps, ind, j, par[j], sc[j], off[j], &work)) {
      par[j] = AGG_ROOT;
      continue;
    }
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      const int32_t i = ps->row_ind[p];
      work += 3;
      if (ps->row_len[i] < 0 || row_mark[size_t(i)]) continue;
      row_mark[size_t(i)] = 1;
      rows.push_back(i);
    }
  }
  detclock_charge(clock, work);
  // Rewrite each listed row onto the roots.
  std::vector<double> acc(size_t(ps->ncols), 0.0), own(size_t(ps->ncols), 0.0);
  const double tol = 100 * ps->feas_tol;
  work = 1;
  for (const int32_t r : rows) {
    double L = 1;
    int64_t w = ps->row_beg[r];
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
      const int32_t c = ps->col_ind[p];
      const double a = ps->row_val[p];
      work += 4;
      if (ps->col_len[c] < 0) continue;
      if (c < n && par[c] >= 0) {
        const int32_t q = par[c];
        if (acc[size_t(q)] == 0.0) ps->col_ind[w++] = q;
        acc[size_t(q)] += sc[c] * a;
        ps->rhs[r] -= off[c] * a;
      } else {
        if (acc[size_t(c)] == 0.0) ps->col_ind[w++] = c;
        acc[size_t(c)] += a;
        own[size_t(c)] = std::max(own[size_t(c)], std::fabs(a));
      }
      L = std::max(L, std::fabs(a));
    }
    // Keep the entries that did not cancel; a column listed twice is kept
    // once (its accumulator is cleared after the first).
    int64_t out = ps->row_beg[r];
    double M = 0;
    for (int64_t p = ps->row_beg[r]; p < w; ++p) {
      const int32_t c = ps->col_ind[p];
      const double v = acc[size_t(c)];
      if (v == 0.0 && own[size_t(c)] == 0.0) continue;
      if (std::fabs(v) > 1e-12 * std::max(1.0, own[size_t(c)])) {
        ps->col_ind[out] = c;
        ps->row_val[out++] = v;
        M = std::max(M, std::fabs(v));
        work += 5;
      }
      acc[size_t(c)] = 0.0;
      own[size_t(c)] = 0.0;
    }
    if (M < 1e-9 * L) out = ps->row_beg[r];
    if (out == ps->row_beg[r]) {
      const double b = ps->rhs[r];
      const char s = ps->sense[r];
      if (((s == 'G' || s == 'E') && b > tol) || ((s == 'L' || s == 'E') && b < -tol)) {
        detclock_charge(clock, work);
        return VNTERR_PRESLV_INForUNBD;
      }
      ps->row_end[r] = out;
      ps->row_len[r] = -1;
      ++ps->rows_removed;
    } else {
      ps->row_end[r] = out;
      ps->row_len[r] = int32_t(out - ps->row_beg[r]);
      if (refresh && ps->row_int_len && ps->ctype) {
        int32_t k = 0;
        for (int64_t p = ps->row_beg[r]; p < out; ++p) {
          const char t = ps->ctype[ps->col_ind[p]];
          k += t != 'C' && t != 'c';
        }
        ps->row_int_len[r] = k;
        work += 2 * uint64_t(out - ps->row_beg[r]);
      }
    }
  }
  detclock_charge(clock, work);
  // Costs onto the roots, one record per substituted column.
  int64_t done = 0;
  std::vector<int32_t> substituted;
  for (int32_t j = 0; j < n; ++j) {
    if (ps->col_len[j] < 0) continue;
    const int32_t p = par[j];
    if (p == AGG_FIXED) {
      ps->lb[j] = ps->ub[j] = off[j];
    } else if (p >= 0) {
      const double s = sc[j], t = off[j];
      ps->obj[p] += s * ps->obj[j];
      ps->obj_offset += t * ps->obj[j];
      reductionrec *rec = nullptr;
      if (pre_push_reduction_values(ps, 1, &rec, pre_kind::affine, j, 1, ps->obj[j], t, 0.0)) return VNTERR_NO_MEMORY;
      rec->ind[0] = p;
      rec->val[0] = s;
      ps->col_status[j] = substituted_status(ps->col_status[j], ps->col_status[p]);
      ps->col_len[j] = -1;
      ++ps->cols_removed;
      ++ps->substitutions;
      ++done;
      if (ind) substituted.push_back(j);
    }
    if (p >= 0 && ind) continue;  // the indicator rewrite below reads the edge
    par[j] = AGG_ROOT;
    pre_mark_modified(ps, j, 1, p == AGG_FIXED ? 0 : 1, clock);
  }
  detclock_charge(clock, 5 * uint64_t(n) + 8 * uint64_t(rows.size()));
  if (!substituted.empty()) {
    const int st = pre_substitute_in_indicators(ps, substituted, par, sc, off, clock);
    for (const int32_t j : substituted) {
      par[j] = AGG_ROOT;
      pre_mark_modified(ps, j, 1, 1, clock);
    }
    if (st) return st;
  }
  if (done > 0) recompact(ps, clock);
  if (refresh && ps->max_act) pre_compute_row_activities(ps, clock);
  uf->joins = 0;
  *count = done;
  return 0;
}

namespace {

constexpr int32_t BLOCK_MASK = 0x3ffff;  // flag bits that keep a block column out

// A linear MIP without records that a substitution at the load would miss.
bool plain_linear_mip(const vntenv *env, const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  if (!d || !d->ctype || !lp->mip) return false;
  if (d->sos && d->sos->count > 0) return false;
  if (d->indicators || d->gconstrs || mippre_ind_native(lp)) return false;
  if (mip_search_has_lazy(env, lp)) return false;
  if (prob_is_qp(lp) || prob_is_qcp(lp)) return false;
  for (int32_t j = 0; j < d->ncols; ++j)
    if (d->ctype[j] == 'S' || d->ctype[j] == 'N') return false;
  return true;
}

bool flagged(const presolvestate *ps, int32_t j, int32_t mask) { return ps->col_locks && (ps->col_locks[j] & mask); }

// Source B: columns at one position of the blocks of a structure whose
// blocks touch disjoint rows follow the first block's column. Swapping two
// such blocks maps solutions onto solutions of equal cost, so copying the
// best block into all keeps an optimum: a dual reduction. A record made for
// another column count (a presolve of an earlier reduced problem) is not
// read.
int join_symmetric_blocks(vntenv *env, const vntlp *lp, presolvestate *ps, aggunionfind *uf, const char *ctype,
                          std::vector<int32_t> &mark, detclock *clock) {
  const mipsymmops *h = lp->mip->symmops;
  mipsymmblocks v{};
  if (!lp->mip->symmetry || !h || !h->blocks || !h->blocks(lp->mip->symmetry, &v)) return 0;
  if (v.ncols != ps->ncols) return 0;
  const lpdata *d = lp->lpdata;
  uint64_t work = 1;
  for (int32_t t = 0; t < v.nstruct; ++t) {
    const int32_t k = v.nblocks[t], n = v.blocklen[t];
    const int32_t *e = v.entries + v.start[t];
    work += 3;
    if (k <= 1 || n <= 0) continue;
    bool skip = false;
    for (int32_t b = 0; b < k && !skip; ++b)
      for (int32_t p = 0; p < n && !skip; ++p) {
        const int32_t c = e[int64_t(b) * n + p];
        if (c < 0 || c >= d->ncols || c >= uf->count || flagged(ps, c, BLOCK_MASK)) {
          skip = true;
          break;
        }
        for (int64_t q = d->matbeg[c]; q < d->matbeg[c] + d->matcnt[c]; ++q) {
          int32_t &m = mark[size_t(d->matind[q])];
          work += 3;
          if (m != 0 && m != b + 1) {
            skip = true;
            break;
          }
          m = b + 1;
        }
      }
    for (int32_t b = 0; b < k; ++b)
      for (int32_t p = 0; p < n; ++p) {
        const int32_t c = e[int64_t(b) * n + p];
        if (c < 0 || c >= d->ncols) continue;
        for (int64_t q = d->matbeg[c]; q < d->matbeg[c] + d->matcnt[c]; ++q) {
          mark[size_t(d->matind[q])] = 0;
          work += 2;
        }
      }
    if (skip) continue;
    for (int32_t p = 0; p < n; ++p) {
      const int32_t c0 = e[p];
      work += 1;
      if (ps->col_len[c0] <= 0) continue;
      for (int32_t b = 1; b < k; ++b) {
        const int32_t c = e[int64_t(b) * n + p];
        work += 2;
        if (ps->col_len[c] <= 0) continue;
        if (int st = mippre_aggregation_join(env, uf, ctype, c, c0, ps->lb, ps->ub, 1.0, 0.0)) {
          detclock_charge(clock, work);
          return st;
        }
      }
    }
  }
  detclock_charge(clock, work + uint64_t(ps->ncols));
  return 0;
}

// Source C: a non-binary column j that one binary sends to ub_j at one value
// and to lb_j at the other is an affine function of that binary.
int join_implied_ties(vntenv *env, const mipstate *s, const impltable *t, presolvestate *ps, aggunionfind *uf,
                      const char *ctype, std::vector<int32_t> &mark, detclock *clock) {
  const int32_t n = std::min({s->ncolsext, t->ncols, ps->ncols, uf->count});
  std::vector<int32_t> marked;
  uint64_t work = 1;
  auto usable = [&](int32_t c) { return c >= 0 && c < n && ps->col_len[c] > 0 && !flagged(ps, c, NO_SUBST_MASK); };
  for (int32_t j = 0; j < n; ++j) {
    work += 3;
    if (ctype[j] == 'B' || !usable(j) || ps->ub[j] - ps->lb[j] < 1e-10) continue;
    const double lo = ps->lb[j], hi = ps->ub[j];
    implentry e{};
    for (int64_t i = mippre_impl_first(t, j, 1, &e); i >= 0; i = mippre_impl_next_by_implied(t, i, &e)) {
      work += 2;
      const int32_t b = e.trigcol;
      if (std::fabs(e.bound - hi) > 1e-10 || !usable(b) || mark[size_t(b)] != 0) continue;
      mark[size_t(b)] = e.trigval == 1 ? -1 : 1;
      marked.push_back(b);
    }
    int32_t found = -1, sign = 0;
    for (int64_t i = mippre_impl_first(t, j, 0, &e); i >= 0; i = mippre_impl_next_by_implied(t, i, &e)) {
      work += 2;
      const int32_t b = e.trigcol;
      if (std::fabs(e.bound - lo) > 1e-10 || b < 0 || b >= n) continue;
      const int32_t m = mark[size_t(b)];
      if ((e.trigval == 1 && m > 0) || (e.trigval == 0 && m < 0)) {
        found = b;
        sign = m;
        break;
      }
    }
    int st = 0;
    if (found >= 0 && sign < 0) st = mippre_aggregation_join(env, uf, ctype, j, found, ps->lb, ps->ub, hi - lo, lo);
    if (found >= 0 && sign > 0) st = mippre_aggregation_join(env, uf, ctype, j, found, ps->lb, ps->ub, lo - hi, hi);
    for (const int32_t b : marked) mark[size_t(b)] = 0;
    marked.clear();
    if (st) {
      detclock_charge(clock, work);
      return st;
    }
  }
  detclock_charge(clock, work);
  return 0;
}

}  // namespace

int mippre_aggregate_columns(vntenv *env, vntlp *lp, presolvestate *ps, int sources, int refresh, int64_t *count) {
  *count = 0;
  // Relations already in the record's store (planted by probing) go first.
  if (ps->agg_union) {
    if (int st = mippre_apply_aggregation(env, lp, ps, refresh, count)) return st;
  }
  if (!sources || !lp || !plain_linear_mip(env, lp)) return 0;
  const mipstate *s = lp->mip->state;
  const aggunionfind *held = s ? static_cast<const aggunionfind *>(s->aggregation) : nullptr;
  // The state's relations are in the problem's column space only while its
  // column count is the record's.
  const bool a = held && held->joins > 0 && held->count <= ps->ncols;
  const mipstructure *ms = s ? mippre_structure(s) : nullptr;
  const impltable *t = ms ? ms->impl : nullptr;
  const bool b = ps->reduce >= 2 && lp->mip->symmetry;
  const bool c = t && mippre_impl_entry_count(t) > 0;
  if (!a && !b && !c) return 0;
  detclock *clock = env_clock(env);
  if (int st = mippre_install_aggregation(ps, nullptr, clock)) return st;
  aggunionfind *uf = static_cast<aggunionfind *>(ps->agg_union);
  if (a) {
    if (int st = mippre_copy_aggregation(uf, held, clock)) return st;
    for (int32_t j = held->count; j < ps->ncols; ++j) uf->parent[j] = AGG_ROOT;
    uf->count = ps->ncols;
    detclock_charge(clock, uint64_t(ps->ncols - held->count) + 1);
  }
  // Column types of the whole record (range columns are continuous).
  const lpdata *d = lp->lpdata;
  std::vector<char> ctype(size_t(ps->ncols), 'C');
  for (int32_t j = 0; j < std::min(ps->ncols, d->ncols); ++j) ctype[size_t(j)] = d->ctype[j];
  std::vector<int32_t> mark;
  if (b || c) mark.assign(size_t(std::max(ps->nrows, ps->ncols)), 0);
  if (b)
    if (int st = join_symmetric_blocks(env, lp, ps, uf, ctype.data(), mark, clock)) return st;
  if (c)
    if (int st = join_implied_ties(env, s, t, ps, uf, ctype.data(), mark, clock)) return st;
  if (uf->joins == 0) return 0;
  int64_t more = 0;
  if (int st = mippre_apply_aggregation(env, lp, ps, refresh, &more)) return st;
  *count += more;
  return 0;
}
