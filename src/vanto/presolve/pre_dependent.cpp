// Linearly dependent equality rows: the active part of the presolve matrix
// goes through the factorization's dependent-row search; a dependent row
// whose right-hand side agrees with the others is removed (its dual can be
// carried by the rows it depends on), one that contradicts them proves the
// problem infeasible.
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "factor/lu_update.h"
#include "factor/lu_view.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double FACTOR_TOL = 1e-8;

// The kept rows and columns of the record as a compact column-wise matrix.
struct active_part {
  int32_t m = 0, n = 0;
  int32_t *row_of = nullptr;   // compact row -> record row
  int32_t *compact = nullptr;  // record row -> compact row (or -1)
  int32_t *col_of = nullptr;
  int64_t *beg = nullptr;
  int32_t *cnt = nullptr, *ind = nullptr, *slack_row = nullptr;
  double *val = nullptr, *rhs = nullptr, *lb = nullptr, *ub = nullptr, *slack_coef = nullptr;
  char *sense = nullptr;
  int64_t nnz = 0;

  ~active_part() {
    mem_free(&row_of);
    mem_free(&compact);
    mem_free(&col_of);
    mem_free(&beg);
    mem_free(&cnt);
    mem_free(&ind);
    mem_free(&slack_row);
    mem_free(&val);
    mem_free(&rhs);
    mem_free(&lb);
    mem_free(&ub);
    mem_free(&slack_coef);
    mem_free(&sense);
  }

  // 0 or 1001. With own_bounds the record's bounds go with the columns,
  // otherwise 0 and infinity.
  int build(const presolvestate *rec, bool own_bounds) {
    const int32_t R = rec->nrows, C = rec->ncols;
    compact = mem_alloc_n<int32_t>(R);
    row_of = mem_alloc_n<int32_t>(R);
    col_of = mem_alloc_n<int32_t>(C);
    if (!compact || !row_of || !col_of) return VNTERR_NO_MEMORY;
    for (int32_t i = 0; i < R; ++i) {
      compact[i] = rec->row_len[i] >= 0 ? m : -1;
      if (compact[i] >= 0) row_of[m++] = i;
    }
    for (int32_t j = 0; j < C; ++j) {
      if (rec->col_len[j] < 0) continue;
      col_of[n++] = j;
      for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) nnz += rec->row_len[rec->row_ind[p]] > 0;
    }
    beg = mem_alloc_n<int64_t>(n + 1);
    cnt = mem_alloc_n<int32_t>(n);
    ind = mem_alloc_n<int32_t>(nnz + 1);
    val = mem_alloc_n<double>(nnz + 1);
    lb = mem_alloc_n<double>(n);
    ub = mem_alloc_n<double>(n);
    rhs = mem_alloc_n<double>(m);
    sense = mem_alloc_n<char>(m);
    slack_row = mem_alloc_n<int32_t>(m);
    slack_coef = mem_alloc_n<double>(m);
    if (!beg || !cnt || !ind || !val || !lb || !ub || !rhs || !sense || !slack_row || !slack_coef)
      return VNTERR_NO_MEMORY;
    int64_t e = 0;
    for (int32_t c = 0; c < n; ++c) {
      const int32_t j = col_of[c];
      beg[c] = e;
      for (int64_t p = rec->col_beg[j]; p < rec->col_end[j]; ++p) {
        const int32_t i = rec->row_ind[p];
        if (rec->row_len[i] <= 0) continue;
        ind[e] = compact[i];
        val[e] = rec->col_val[p];
        ++e;
      }
      cnt[c] = int32_t(e - beg[c]);
      lb[c] = own_bounds ? rec->lb[j] : 0.0;
      ub[c] = own_bounds ? rec->ub[j] : PRE_INF;
    }
    beg[n] = e;
    for (int32_t r = 0; r < m; ++r) {
      rhs[r] = rec->rhs[row_of[r]];
      sense[r] = rec->sense[row_of[r]];
      slack_row[r] = r;
      slack_coef[r] = 1.0;
    }
    return 0;
  }
};

}  // namespace

int pre_dependent_rows(vntenv *env, presolvestate *rec, int start) {
  active_part a;
  int st = a.build(rec, start != 0);
  if (st) return st;
  if (a.m == 0 || a.nnz == 0) return 0;
  int32_t *flags = mem_alloc_n<int32_t>(a.m);
  double *residual = mem_alloc_n<double>(a.m);
  if (!flags || !residual) st = VNTERR_NO_MEMORY;
  if (!st) {
    lu_lpview view;
    lu_view_set_arrays(&view, a.m, a.n, a.beg, a.cnt, a.ind, a.val, a.slack_row, a.slack_coef);
    view.eta_entry_hint = a.nnz + 1;
    lu_rowdata rows;
    rows.sense = a.sense;
    rows.rhs = a.rhs;
    rows.lb = a.lb;
    rows.ub = a.ub;
    int dep = 0;
    st = lu_find_independent(env, &view, &rows, &dep, flags, residual, FACTOR_TOL);
    // Without a verdict of the factorization every row stays.
    if (st && st != VNTERR_NO_MEMORY) st = 0, dep = 0;
    for (int32_t r = 0; r < a.m && !st && dep > 0; ++r) {
      if (!flags[r]) continue;
      const int32_t i = a.row_of[r];
      const double res = std::fabs(residual[r]);
      if (res > 100 * rec->feas_tol) {
        pre_row_message(env, rec, i, "Row '%.255s' is dependent and infeasible.\n");
        st = PRE_INFEASIBLE_OR_UNBOUNDED;
      } else if (res < rec->feas_tol) {
        st = pre_remove_row(env, rec, rec->row_beg, rec->row_end, rec->col_ind, rec->row_len, rec->col_len, i, 1);
      }
    }
  }
  mem_free(&flags);
  mem_free(&residual);
  return st;
}
