// Changes made through a kept presolved problem: rows added to the user's
// problem after being crushed (columns presolve removed substituted, fixed
// ones folded into the right-hand side) and mirrored into the reduced
// problem; objective changes folded the same way.
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

bool kept(const vntlp *lp) { return lp->presolve && lp->presolve->keep_mode != 0; }

// The cost of column j as the user reads it.
double user_cost(const lpdata *d, int32_t j) { return d->colscale ? d->obj[j] * d->colscale[j] : d->obj[j]; }

// One crushed row (original column numbers) added to the user's problem
// and to the reduced problem; the record's row map grows by the new row.
int add_one_row(vntenv *env, vntlp *lp, int32_t n, const int32_t *ind, const double *val, double rhs, char sense,
                const char *name) {
  presolvestate *ps = lp->presolve;
  vntlp *red = ps->reduced;
  int32_t *map = static_cast<int32_t *>(mem_realloc(ps->row_status, sizeof(int32_t) * size_t(ps->nrows + 1)));
  if (!map) return VNTERR_NO_MEMORY;
  ps->row_status = map;
  int32_t *rind = mem_calloc_n<int32_t>(n);
  if (!rind) return VNTERR_NO_MEMORY;
  for (int32_t k = 0; k < n; ++k) rind[k] = ps->col_status[ind[k]];
  const int64_t beg = 0;
  const char *names[1] = {name};
  // The record is detached while the user's problem changes, so that the
  // change does not discard it.
  lp->presolve = nullptr;
  int st = prob_addrows(env, lp, 0, 1, n, &rhs, &sense, &beg, ind, val, nullptr, name ? names : nullptr);
  // A row that went to the pending cache is merged now, while the record is
  // detached: a later merge would discard the record.
  if (!st) st = prob_complete(env, lp);
  lp->presolve = ps;
  if (!st && red) {
    st = prob_addrows(env, red, 0, 1, n, &rhs, &sense, &beg, rind, val, nullptr, name ? names : nullptr);
    if (!st) st = prob_complete(env, red);
    if (!st) map[ps->nrows] = red->lpdata->nrows - 1;
  } else if (!st) {
    map[ps->nrows] = -1;
  }
  if (!st) {
    ++ps->nrows;
    if (ps->row_cap < ps->nrows) ps->row_cap = ps->nrows;
  }
  mem_free(&rind);
  return st;
}

// Crushed form of the given cost changes over the kept columns (the
// user's numbering) folded into the records, so that unpresolve recovers
// the duals with the new costs.
void fold_costs_into_records(presolvestate *ps, int32_t j, double delta) {
  for (reductionrec *r = ps->red_stack; r; r = r->next) {
    switch (r->kind) {
      case pre_kind::fixed:
      case pre_kind::at_lower:
      case pre_kind::at_upper:
      case pre_kind::at_zero:
      case pre_kind::interior_fix:
        if (r->index == j) r->value_a += delta;
        break;
      case pre_kind::implied_free:
      case pre_kind::free_singleton_lower:
      case pre_kind::free_singleton_upper:
        if (r->ind[0] == j) r->val[1] += delta * ps->obj_sense;
        break;
      case pre_kind::subst_eq:
      case pre_kind::subst_ineq:
        if (r->index == j) r->val[0] += delta;
        break;
      default: break;
    }
  }
}

int prechgobj(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *values) {
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t c = d->ncols;
  if (kept(lp))
    for (int k = 0; k < cnt; ++k)
      if (ind && (ind[k] < 0 || ind[k] >= c)) lp->presolve->keep_mode = 0;
  if (!kept(lp)) {
    msg_print(env->warnch, "Warning: Changing the objective of the presolved model fails.\n");
    pre_free_presolve(env, lp);
    return prob_chgobj(env, lp, cnt, ind, values);
  }
  if (cnt == 0) return 0;
  if (!ind || !values) return VNTERR_NULL_POINTER;
  presolvestate *ps = lp->presolve;
  double *delta = mem_calloc_n<double>(cnt > c ? cnt : c);
  int32_t *mind = mem_calloc_n<int32_t>(c);
  double *mval = mem_calloc_n<double>(c);
  int st = (delta && mind && mval) ? 0 : VNTERR_NO_MEMORY;
  int32_t mcnt = 0;
  double offset = 0;
  if (!st) {
    for (int k = 0; k < cnt; ++k) delta[k] = values[k] - user_cost(d, ind[k]);
    st = pre_crush_form(env, lp, cnt, ind, delta, &mcnt, &offset, mind, mval, 0);
  }
  if (!st) {
    for (int k = 0; k < cnt; ++k)
      if (ps->col_status[ind[k]] < 0) fold_costs_into_records(ps, ind[k], delta[k]);
    // The reduced problem's costs move by the crushed changes; the user's
    // kept columns take them on top of their own costs.
    std::memcpy(delta, mval, sizeof(double) * size_t(mcnt));
    for (int32_t k = 0; k < mcnt; ++k) mval[k] += user_cost(d, mind[k]);
    // Detached while the user's problem changes (see add_one_row).
    lp->presolve = nullptr;
    st = prob_chgobj(env, lp, mcnt, mind, mval);
    lp->presolve = ps;
    if (!st && ps->reduced) {
      const lpdata *rd = ps->reduced->lpdata;
      for (int32_t k = 0; k < mcnt; ++k) {
        mind[k] = ps->col_status[mind[k]];
        mval[k] = user_cost(rd, mind[k]) + delta[k];
      }
      st = prob_chgobj(env, ps->reduced, mcnt, mind, mval);
    }
  }
  if (!st) {
    lp->lpdata->objoffset += offset;
    ps->obj_offset += offset;
    if (ps->reduced) ps->reduced->lpdata->objoffset += offset;
  }
  mem_free(&delta);
  mem_free(&mind);
  mem_free(&mval);
  return st;
}

int preaddrows(vntenv *env, vntlp *lp, int rcnt, int nzcnt, const double *rhs, const char *sense,
               const int32_t *rmatbeg, const int32_t *rmatind, const double *rmatval, const char *const *rownames) {
  if (rcnt < 0 || nzcnt < 0) return VNTERR_BAD_ARGUMENT;
  if (rcnt == 0) return 0;
  if (nzcnt > 0 && (!rmatbeg || !rmatind || !rmatval)) return VNTERR_NULL_POINTER;
  if (int st = prob_complete(env, lp)) return st;
  if (kept(lp) && sense)
    for (int k = 0; k < rcnt; ++k)
      if (sense[k] == 'R') lp->presolve->keep_mode = 0;
  if (!kept(lp)) {
    msg_print(env->warnch, "Warning: Adding rows to the presolved model fails.\n");
    pre_free_presolve(env, lp);
    int64_t *beg = mem_calloc_n<int64_t>(rcnt);
    if (!beg) return VNTERR_NO_MEMORY;
    for (int k = 0; k < rcnt; ++k) beg[k] = rmatbeg ? rmatbeg[k] : 0;
    const int st = prob_addrows(env, lp, 0, rcnt, nzcnt, rhs, sense, beg, rmatind, rmatval, nullptr, rownames);
    mem_free(&beg);
    return st;
  }
  for (int k = 0; k < nzcnt; ++k)
    if (rmatind[k] < 0 || rmatind[k] >= lp->lpdata->ncols) return VNTERR_COL_INDEX_RANGE;
  const int32_t c = lp->lpdata->ncols;
  int32_t *ind = mem_calloc_n<int32_t>(c);
  double *val = mem_calloc_n<double>(c);
  int st = (ind && val) ? 0 : VNTERR_NO_MEMORY;
  for (int i = 0; i < rcnt && !st; ++i) {
    const int64_t b = nzcnt > 0 ? rmatbeg[i] : 0, e = i + 1 < rcnt ? rmatbeg[i + 1] : nzcnt;
    double r = rhs ? rhs[i] : 0.0;
    int32_t n = 0;
    if (e > b) {
      double offset = 0;
      st = pre_crush_form(env, lp, int32_t(e - b), rmatind + b, rmatval + b, &n, &offset, ind, val, 0);
      r -= offset;
    }
    if (!st) st = add_one_row(env, lp, n, ind, val, r, sense ? sense[i] : 'E', rownames ? rownames[i] : nullptr);
  }
  mem_free(&ind);
  mem_free(&val);
  return st;
}

}  // namespace

extern "C" {

int VNTprechgobj(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices, const double *values) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] { return prechgobj(env, lp, cnt, indices, values); });
}

int VNTpreaddrows(VNTENVptr env, VNTLPptr lp, int rcnt, int nzcnt, const double *rhs, const char *sense,
                  const int *rmatbeg, const int *rmatind, const double *rmatval, char **rowname) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  namevector rn{};
  const int st = f.run([&] {
    int s = rcnt > 0 && rowname ? util_names_to_utf8(env, rowname, rcnt, &rn) : 0;
    if (!s) s = preaddrows(env, lp, rcnt, nzcnt, rhs, sense, rmatbeg, rmatind, rmatval, rowname ? rn.names : nullptr);
    return s;
  });
  util_free_name_vector(&rn);
  return st;
}

}  // extern "C"
