// Composition of two presolve records: the record of a problem whose
// reduced problem was presolved again takes over the second record, so that
// one record maps the newest reduced problem straight back to the user's
// problem. The second record's reduction records are renumbered into the
// first record's column and row spaces and put on top of its LP stack; the
// blocks that hold them move to the first record's pool; the codes of the
// columns and rows become those of the newest reduced problem.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

// The kinds whose entries this composition knows how to renumber. The
// quadratic and cone kinds and the dual-fixing kinds with_rows_up and
// with_rows_down (which the MIP presolve never records) are not among them.
bool composable(pre_kind kind) {
  switch (kind) {
    case pre_kind::fixed:
    case pre_kind::at_lower:
    case pre_kind::at_upper:
    case pre_kind::singleton_lower:
    case pre_kind::singleton_upper:
    case pre_kind::singleton_fix:
    case pre_kind::forcing_min:
    case pre_kind::forcing_max:
    case pre_kind::implied_free:
    case pre_kind::at_zero:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper:
    case pre_kind::subst_eq:
    case pre_kind::doubleton_lower:
    case pre_kind::doubleton_upper:
    case pre_kind::doubleton_both:
    case pre_kind::duplicate_free:
    case pre_kind::dual_bound:
    case pre_kind::duplicate_merged:
    case pre_kind::parallel_rows:
    case pre_kind::interior_fix:
    case pre_kind::slack_column:
    case pre_kind::cone_shift:
    case pre_kind::subst_ineq:
    case pre_kind::affine: return true;
    default: return false;
  }
}

// Maps indices of the second space to the first; in a dry run it only
// checks that every index has a place.
struct renumber {
  const std::vector<int32_t> &col, &row;
  bool write;
  bool ok = true;
  void c(int32_t &j) {
    if (j < 0 || size_t(j) >= col.size() || col[size_t(j)] < 0) {
      ok = false;
    } else if (write) {
      j = col[size_t(j)];
    }
  }
  void r(int32_t &i) {
    if (i < 0 || size_t(i) >= row.size() || row[size_t(i)] < 0) {
      ok = false;
    } else if (write) {
      i = row[size_t(i)];
    }
  }
};

// Renumbers one record of the second stack in place (layouts as the
// reductions push them).
void renumber_record(renumber &m, reductionrec *r) {
  const int32_t n = r->count;
  int32_t *ind = r->ind;
  switch (r->kind) {
    case pre_kind::fixed:
    case pre_kind::at_lower:
    case pre_kind::at_upper:
    case pre_kind::at_zero:  // column; its (row, coefficient) pairs
      m.c(r->index);
      for (int32_t k = 0; k < n; ++k) m.r(ind[k]);
      break;
    case pre_kind::singleton_lower:
    case pre_kind::singleton_upper:
    case pre_kind::singleton_fix:  // singleton row; its column
      m.r(r->index);
      m.c(ind[0]);
      break;
    case pre_kind::forcing_min:
    case pre_kind::forcing_max:  // forcing row; its columns
      m.r(r->index);
      for (int32_t k = 0; k < n; ++k) m.c(ind[k]);
      break;
    case pre_kind::implied_free:
    case pre_kind::free_singleton_lower:
    case pre_kind::free_singleton_upper:  // row; (column, a), two markers, the row's other columns
      m.r(r->index);
      m.c(ind[0]);
      for (int32_t k = 3; k < n; ++k) m.c(ind[k]);
      break;
    case pre_kind::subst_eq:
    case pre_kind::subst_ineq: {  // column; marker, pivot row, other rows, end, row's columns
      m.c(r->index);
      m.r(ind[1]);
      for (int32_t k = 2; k < n + 2; ++k) m.r(ind[k]);
      const int32_t end = ind[n + 2];
      for (int32_t k = n + 3; k < end; ++k) m.c(ind[k]);
      break;
    }
    case pre_kind::doubleton_lower:
    case pre_kind::doubleton_upper:
    case pre_kind::doubleton_both:  // doubleton row; kept and substituted column, bound code
      m.r(r->index);
      m.c(ind[0]);
      m.c(ind[1]);
      break;
    case pre_kind::duplicate_free:
    case pre_kind::duplicate_merged:  // merged columns; two statuses, the partner
      m.c(r->index);
      m.c(ind[2]);
      break;
    case pre_kind::dual_bound:  // column kept as a bound on its row's dual; its rows
      m.c(r->index);
      for (int32_t k = 0; k < n; ++k) m.r(ind[k]);
      break;
    case pre_kind::parallel_rows:  // parallel rows; two senses, the partner
      m.r(r->index);
      m.r(ind[2]);
      break;
    case pre_kind::interior_fix: m.c(r->index); break;
    case pre_kind::slack_column:  // column linked to a row (or none) and that row's columns
      m.c(r->index);
      if (n > 0 && ind[0] >= 0) m.r(ind[0]);
      for (int32_t k = 1; k < n; ++k) m.c(ind[k]);
      break;
    case pre_kind::cone_shift:
      if (r->index >= 0) {
        m.c(r->index);
      } else {
        int32_t j = -r->index - 1;
        m.c(j);
        r->index = -j - 1;
      }
      break;
    case pre_kind::affine:
      m.c(r->index);
      m.c(ind[0]);
      break;
    default: m.ok = false; break;
  }
}

// A removed code of the second record read in the first record's terms:
// "at a bound" of the first reduced problem is a bound of the user's
// problem only when the two agree.
int32_t compose_removed_code(int32_t code2, const vntlp *lp, int32_t j, double value) {
  if (code2 != PRE_COL_AT_LB && code2 != PRE_COL_AT_UB && code2 != PRE_COL_FIXED_LB && code2 != PRE_COL_FIXED_UB)
    return code2;
  const lpdata *d = lp->lpdata;
  if (j < d->ncolsext) {
    const bool lower = code2 == PRE_COL_AT_LB || code2 == PRE_COL_FIXED_LB;
    const double b = lower ? qry_unscale_lb(d, j) : qry_unscale_ub(d, j);
    if (std::fabs(b - value) <= PRE_ZERO) return code2;
  }
  return PRE_COL_REMOVED;
}

void drop_caches(presolvestate *ps) {
  mem_free(&ps->col_map);
  mem_free(&ps->col_map_rev);
  mem_free(&ps->col_map_same);
  mem_free(&ps->removed_values);
  if (ps->thread_work_a)
    for (int k = 0; k < ps->thread_count; ++k) mem_free(&ps->thread_work_a[k]);
  if (ps->thread_work_b)
    for (int k = 0; k < ps->thread_count; ++k) mem_free(&ps->thread_work_b[k]);
}

}  // namespace

int pre_compose_records(vntenv *env, vntlp *lp, int *composed) {
  *composed = 0;
  presolvestate *p1 = lp->presolve;
  vntlp *red = p1 ? p1->reduced : nullptr;
  presolvestate *p2 = red ? red->presolve : nullptr;
  if (!p2) return 0;
  // (A kept record stays kept: its codes lead to the newest reduced problem,
  // which later changes of the user's problem then reach.)
  if (p1->keep_mode == 2 || p2->keep_mode == 2 || p1->dual_mode == 1 || p2->dual_mode == 1 || p1->lin_work ||
      p2->lin_work || p2->sep_added != 0 || p1->sep_added != 0)
    return 0;
  for (const reductionrec *r = p2->red_stack; r; r = r->next)
    if (!composable(r->kind)) return 0;
  const lpdata *rd = red->lpdata;
  const int32_t n1 = p1->ncols, m1 = p1->nrows;
  const int32_t n2 = p2->ncols, m2 = p2->nrows;
  uint64_t work = uint64_t(n1) + uint64_t(m1) + uint64_t(n2) + uint64_t(m2) + 1;
  // Second-record column c -> first-record column; columns of the second
  // space without a preimage (columns the second presolve added) get new
  // places behind the first space. Rows likewise.
  std::vector<int32_t> cm(size_t(n2 > 0 ? n2 : 1), -1), rm(size_t(m2 > 0 ? m2 : 1), -1);
  for (int32_t j = 0; j < n1; ++j) {
    const int32_t c = p1->col_status[j];
    if (c < 0) continue;
    if (c >= n2 || cm[size_t(c)] >= 0) return 0;  // not the record of this reduced problem
    cm[size_t(c)] = j;
  }
  for (int32_t i = 0; i < m1; ++i) {
    const int32_t r = p1->row_status[i];
    if (r < 0) continue;
    if (r >= m2 || rm[size_t(r)] >= 0) return 0;
    rm[size_t(r)] = i;
  }
  if (rd->nrows > m2) return 0;
  int32_t new_cols = 0, new_rows = 0;
  for (int32_t c = 0; c < n2; ++c)
    if (cm[size_t(c)] < 0) cm[size_t(c)] = n1 + new_cols++;
  for (int32_t r = 0; r < m2; ++r)
    if (rm[size_t(r)] < 0) {
      // A row of the reduced problem must have a preimage; only rows the
      // second presolve added may be new.
      if (r < rd->nrows) return 0;
      rm[size_t(r)] = m1 + new_rows++;
    }
  // Columns the second record fixed at a bound of the first reduced problem
  // without a record of their own get one, so that the first record's
  // replay (which reads its own problem's bounds for those codes) finds
  // their values.
  for (int32_t c = 0; c < n2; ++c) {
    const int32_t code = p2->col_status[c];
    if (code != PRE_COL_FIXED_LB && code != PRE_COL_FIXED_UB) continue;
    if (c >= rd->ncolsext) continue;
    const double v = code == PRE_COL_FIXED_LB ? qry_unscale_lb(rd, c) : qry_unscale_ub(rd, c);
    reductionrec *rec = nullptr;
    if (pre_push_reduction_values(p2, 0, &rec, pre_kind::fixed, c, 0, 0.0, v, v)) return VNTERR_NO_MEMORY;
  }
  // The new codes and the grown code arrays.
  const int32_t N = n1 + new_cols, M = m1 + new_rows;
  int32_t *cs = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(N > 0 ? N : 1)));
  int32_t *rs = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(M > 0 ? M : 1)));
  if (!cs || !rs) {
    mem_free(&cs);
    mem_free(&rs);
    return VNTERR_NO_MEMORY;
  }
  // Values of the second space's columns for the codes "at a bound".
  auto bound_value = [&](int32_t c, int32_t code) {
    if (c >= rd->ncolsext) return 0.0;
    return (code == PRE_COL_AT_LB || code == PRE_COL_FIXED_LB) ? qry_unscale_lb(rd, c) : qry_unscale_ub(rd, c);
  };
  for (int32_t j = 0; j < n1; ++j) cs[j] = p1->col_status[j];
  for (int32_t c = 0; c < n2; ++c) {
    const int32_t j = cm[size_t(c)];
    const int32_t code = p2->col_status[c];
    cs[j] = code >= 0 ? code : compose_removed_code(code, lp, j, bound_value(c, code));
  }
  for (int32_t i = 0; i < m1; ++i) rs[i] = p1->row_status[i];
  for (int32_t r = 0; r < m2; ++r) {
    const int32_t code = p2->row_status[r];
    rs[rm[size_t(r)]] = code >= 0 ? code : -1;
  }
  // Renumber the second stack: a dry run first, so that an entry without a
  // place gives the composition up before anything changed.
  renumber check{cm, rm, false};
  for (reductionrec *r = p2->red_stack; r && check.ok; r = r->next) renumber_record(check, r);
  if (!check.ok) {
    mem_free(&cs);
    mem_free(&rs);
    env_charge(env, work);
    return 0;
  }
  renumber m{cm, rm, true};
  reductionrec *bottom = nullptr;
  for (reductionrec *r = p2->red_stack; r; r = r->next) {
    renumber_record(m, r);
    work += 2 + uint64_t(r->count > 0 ? r->count : 0);
    bottom = r;
  }
  // The stacks: the second on top of the first.
  if (bottom) {
    bottom->next = p1->red_stack;
    p1->red_stack = p2->red_stack;
  }
  p2->red_stack = nullptr;
  p2->fix_stack = nullptr;
  // The blocks that hold the records move to the first record.
  if (p2->pool_blocks) {
    poolblock *last = p2->pool_blocks;
    while (last->next) last = last->next;
    last->next = p1->pool_blocks;
    p1->pool_blocks = p2->pool_blocks;
    p2->pool_blocks = nullptr;
  }
  if (p2->pool) {
    p2->pool->rec_block = nullptr;
    p2->pool->val_block = nullptr;
    p2->pool->ind_block = nullptr;
  }
  mem_free(&p1->col_status);
  mem_free(&p1->row_status);
  p1->col_status = cs;
  p1->row_status = rs;
  p1->ncols = N;
  p1->nrows = M;
  if (p1->col_cap < N) p1->col_cap = N;
  if (p1->row_cap < M) p1->row_cap = M;
  // SOS sets: original -> first reduced -> newest reduced.
  if (p1->sos_map)
    for (int32_t s = 0; s < p1->sos_count; ++s) {
      const int32_t k = p1->sos_map[s];
      p1->sos_map[s] = (k >= 0 && p2->sos_map && k < p2->sos_count) ? p2->sos_map[k] : -1;
    }
  // Counters add up; the offset is the newest one.
  p1->rows_removed += p2->rows_removed;
  p1->rows_added += p2->rows_added;
  p1->cols_removed += p2->cols_removed;
  p1->cols_added += p2->cols_added;
  p1->substitutions += p2->substitutions;
  p1->slack_substitutions += p2->slack_substitutions;
  p1->bound_changes += p2->bound_changes;
  p1->coefs_modified += p2->coefs_modified;
  p1->obj_offset = p2->obj_offset;
  p1->composed += 1 + p2->composed;
  // The newest reduced problem belongs to the first record now; the first
  // reduced problem goes with the second record.
  vntlp *red2 = p2->reduced;
  p2->reduced = nullptr;
  p1->reduced = nullptr;
  pre_free_presolve(env, red);
  prob_free(env, &red);
  p1->reduced = red2;
  if (red2) {
    red2->self2 = lp->self2;
    red2->self3 = lp->self3;
  }
  drop_caches(p1);
  env_charge(env, work);
  *composed = 1;
  return 0;
}
