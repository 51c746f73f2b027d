// Building the reduced problem from the final state of the presolve record:
// the record's arrays are compacted in place (removed rows and columns
// dropped, the rest renumbered), shrunk, and handed to the problem
// constructor, which takes them over. Row and column statuses become the
// maps from the user's indices to the reduced ones.
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_util.h"

namespace {

// Reallocates an array (when present) to n elements, at least one.
template <class T> bool shrink(T **p, int64_t n) {
  if (!*p) return true;
  T *q = static_cast<T *>(mem_realloc(*p, size_t(n > 0 ? n : 1) * sizeof(T)));
  if (!q) return false;
  *p = q;
  return true;
}

// The new indices of the kept columns that the user protected.
int copy_protected(vntlp *red, const presolvestate *ps, int ncols_old, int kept) {
  int count = 0;
  for (int j = 0; j < ncols_old; ++j)
    if (ps->col_status[j] >= 0 && (ps->col_locks[j] & 0x40007)) ++count;
  if (count == 0) return 0;
  protlist *pl = static_cast<protlist *>(mem_calloc(1, sizeof(protlist)));
  int32_t *cols = mem_alloc_n<int32_t>(count);
  if (!pl || !cols) {
    mem_free(&pl);
    mem_free(&cols);
    return VNTERR_NO_MEMORY;
  }
  int k = 0;
  for (int j = 0; j < ncols_old; ++j)
    if (ps->col_status[j] >= 0 && (ps->col_locks[j] & 0x40007) && ps->col_status[j] < kept)
      cols[k++] = ps->col_status[j];
  pl->count = k;
  pl->cols = cols;
  prob_free_protected(red);
  red->protectedcols = pl;
  return 0;
}

}  // namespace

int pre_shrink_presolve_arrays(presolvestate *ps, int n, int m, int64_t nnz) {
  bool ok = shrink(&ps->col_beg, int64_t(n) + 1) && shrink(&ps->col_scratch, n) && shrink(&ps->obj, n) &&
            shrink(&ps->q_diag, n) && shrink(&ps->lb, n) && shrink(&ps->ub, n) && shrink(&ps->ctype, n) &&
            shrink(&ps->col_names, n) && shrink(&ps->rhs, m) && shrink(&ps->sense, m) && shrink(&ps->row_names, m) &&
            shrink(&ps->row_ind, nnz) && shrink(&ps->col_val, nnz);
  return ok ? 0 : VNTERR_NO_MEMORY;
}

int pre_build_reduced_problem(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  const int M = ps->nrows, N = ps->ncols;
  const int objsen = ps->obj_sense < 0 ? -1 : 1;
  // Rows.
  int m = 0;
  for (int i = 0; i < M; ++i) {
    if (ps->row_len[i] >= 0) {
      ps->row_status[i] = m;
      ps->rhs[m] = ps->rhs[i];
      ps->sense[m] = ps->sense[i];
      if (ps->row_names) ps->row_names[m] = ps->row_names[i];
      if (ps->dual_mode != -1 && ps->dual_lo) {
        ps->dual_lo[m] = ps->dual_lo[i];
        ps->dual_hi[m] = ps->dual_hi[i];
      }
      ++m;
    } else if (ps->row_status[i] >= 0) {
      ps->row_status[i] = -1;
    }
  }
  // Columns with their entries in kept rows that still hold entries.
  int n = 0;
  int64_t w = 0, scanned = 0, nonempty = 0;
  for (int j = 0; j < N; ++j) {
    if (ps->col_len[j] < 0) continue;
    const int64_t b = ps->col_beg[j], e = ps->col_end[j];
    const int c = n++;
    ps->col_status[j] = c;
    ps->lb[c] = ps->lb[j];
    ps->ub[c] = ps->ub[j];
    ps->obj[c] = ps->obj[j];
    if (ps->q_diag) ps->q_diag[c] = ps->q_diag[j];
    if (ps->ctype) ps->ctype[c] = ps->ctype[j];
    if (ps->col_names) ps->col_names[c] = ps->col_names[j];
    ps->col_beg[c] = w;
    if (ps->col_len[j] > 0) {
      ++nonempty;
      scanned += e - b;
      for (int64_t p = b; p < e; ++p) {
        const int32_t r = ps->row_ind[p];
        if (ps->row_len[r] <= 0) continue;
        ps->row_ind[w] = ps->row_status[r];
        ps->col_val[w] = ps->col_val[p];
        ++w;
      }
    }
    ps->col_scratch[c] = int32_t(w - ps->col_beg[c]);
  }
  int64_t nnz = w;
  ps->col_beg[n] = nnz;
  detclock *clock = env_clock(env);
  detclock_charge(clock, 4 * uint64_t(M) + 1 + 2 * uint64_t(N) + 10 * uint64_t(n) + 1 + 4 * uint64_t(scanned) +
                             uint64_t(nonempty) + 1);
  const char *uname = lp->lpdata->name ? lp->lpdata->name : "";
  const size_t len = std::strlen(uname);
  char *name = mem_alloc_n<char>(int64_t(len) + 1);
  if (!name) return VNTERR_NO_MEMORY;
  std::memcpy(name, uname, len + 1);
  int objsense = objsen;
  const bool dual = ps->dual_mode == 1;
  if (int st = dual ? pre_form_dual_reduced(lp, &n, &m, &objsense, clock) : pre_shrink_presolve_arrays(ps, n, m, nnz)) {
    mem_free(&name);
    return st;
  }
  if (dual) nnz = ps->col_beg[n];
  int st = 0;
  vntlp *red = prob_construct(env, &st, &name, n, m, objsense, &ps->obj, &ps->rhs, &ps->sense, &ps->col_beg,
                              &ps->col_scratch, &ps->row_ind, &ps->col_val, &ps->lb, &ps->ub, nullptr,
                              ps->col_names ? &ps->col_names : nullptr, ps->col_names ? &ps->col_name_store : nullptr,
                              ps->row_names ? &ps->row_names : nullptr, ps->row_names ? &ps->row_name_store : nullptr,
                              n > 0 ? n : 1, m > 0 ? m : 1, nnz > 0 ? nnz : 1, ps->col_name_store_size,
                              ps->row_name_store_size, nullptr);
  mem_free(&name);
  if (!red) return st ? st : VNTERR_NO_MEMORY;
  ps->reduced = red;
  // The reduced problem refers to the user's problem.
  red->self2 = lp->self2;
  red->self3 = lp->self3;
  red->lpdata->objoffset = ps->obj_offset;
  red->lpdata->uniteq = ps->dual_mode == 1 ? 0 : lp->lpdata->uniteq;
  if (lp->probtype == 4 && red->probtype == 0) red->probtype = 4;
  if (pre_record_has_q(ps)) {
    const pre_qp_services *q = pre_get_qp_services();
    if (q && q->install_reduced)
      if (int qst = q->install_reduced(env, lp, ps, red)) return qst;
  }
  // Protected columns have no counterpart among the dual's columns.
  if (ps->col_locks && !dual) return copy_protected(red, ps, N, n);
  return 0;
}
