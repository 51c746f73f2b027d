// Column aggregation in presolve: the relation store of the presolve record
// and the column-grouping step that the load of the record runs.
//
// The relations come from three sources: the union-find of the MIP solver
// state, identical independent blocks of the symmetry structures, and
// non-binary columns whose two bounds follow the two values of one binary
// (the implication table). None of the three exists on a problem yet, so
// each contributes no relation and the step reports no substitution; the
// record's store is sized with the record's columns (the growth of the
// record enlarges it) and freed with the record.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_aggregation.h"
#include "presolve/pre.h"
#include "presolve/pre_colgroup.h"
#include "presolve/pre_reductions.h"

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
    const int32_t j = r->kind == 8 ? r->ind[0] : r->index;
    if (j < 0 || j >= ps->ncols) continue;
    if (r->kind == 3 || r->kind == 4) v[size_t(j)] = r->value_b;
    if (r->kind == 5) v[size_t(j)] = r->value_c;
    if (r->kind == 8) v[size_t(j)] = r->value_a / r->val[0];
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
  // Children that may not go (or whose root may not take them) turn roots
  // again; the rows of the others are listed once.
  std::vector<char> row_mark(size_t(ps->nrows), 0);
  std::vector<int32_t> rows;
  uint64_t work = 2 * uint64_t(n) + 1;
  for (int32_t j = 0; j < n; ++j) {
    if (par[j] < 0) continue;
    // With an indicator copy the substituted column would stay in it: keep
    // every column until the copy can be rewritten.
    if (ps->col_len[j] < 0 || ps->indicators || restricted(ps, j) || restricted(ps, par[j])) {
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
        return 1101;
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
      if (pre_push_reduction_values(ps, 1, &rec, PRE_KIND_AFFINE, j, 1, ps->obj[j], t, 0.0)) return 1001;
      rec->ind[0] = p;
      rec->val[0] = s;
      ps->col_status[j] = substituted_status(ps->col_status[j], ps->col_status[p]);
      ps->col_len[j] = -1;
      ++ps->cols_removed;
      ++ps->substitutions;
      ++done;
    }
    par[j] = AGG_ROOT;
    pre_mark_modified(ps, j, 1, p == AGG_FIXED ? 0 : 1, clock);
  }
  detclock_charge(clock, 5 * uint64_t(n) + 8 * uint64_t(rows.size()));
  if (done > 0) recompact(ps, clock);
  if (refresh && ps->max_act) pre_compute_row_activities(ps, clock);
  uf->joins = 0;
  *count = done;
  return 0;
}

int mippre_aggregate_columns(vntenv *env, vntlp *lp, presolvestate *ps, int, int refresh, int64_t *count) {
  *count = 0;
  // Relations already in the record's store (planted by probing) go first.
  if (ps->agg_union) {
    if (int st = mippre_apply_aggregation(env, lp, ps, refresh, count)) return st;
  }
  // Source A (the solver state's union-find), B (symmetry structures) and C
  // (implication table): no relation until the problem carries them.
  return 0;
}
