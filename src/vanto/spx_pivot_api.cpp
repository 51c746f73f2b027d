// The pivoting API: single pivots chosen by the caller, the phase-2
// rebuild of the basic solution, and the ratio queries for lists of
// variables. Each entry prepares the pivoting state, works and finishes by
// saving the basis; 9003 (no pivot possible) reaches the caller as 1267,
// 9002 (singular basis) as 1256.
#include <vector>

#include "apiframe.h"
#include "env.h"
#include "lpopt_binv.h"
#include "msg.h"
#include "predicates.h"
#include "prob_cache.h"
#include "prob_query.h"
#include "probrecords.h"
#include "spx_basis_change.h"
#include "spx_fixed.h"
#include "spx_pivot.h"

namespace {

int api_status(int st) { return st == 9003 ? 1267 : st == 9002 ? 1256 : st; }

// Checks every pivoting entry makes after the handles: merge, then
// mixed-integer 1017, quadratic 1018, quadratically constrained 1031.
int pivot_checks(vntenv *env, vntlp *lp) {
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return 1017;
  if (prob_is_qp(lp)) return 1018;
  if (prob_is_qcp(lp)) return 1031;
  return 0;
}

// External index (column j, or -i-1 for the row variable of row i) to
// internal; SPX_NONE for none or out of range. A row without a slack or
// range column gets an artificial column; -1 when that cannot be added.
int32_t to_internal(vntenv *env, vntlp *lp, int32_t e) {
  const lpdata *d = lp->lpdata;
  if (e == SPX_NONE || e >= d->ncols || e < -int64_t(d->nrows)) return SPX_NONE;
  if (e >= 0) return e;
  return spx_row_column(lp, -e - 1, env_clock(env));
}

int32_t to_external(const vntlp *lp, int32_t k) {
  if (k == SPX_NONE || k < 0) return SPX_NONE;
  if (k < lp->lpdata->ncols) return k;
  return -lpopt_logical_row(lp, k) - 1;
}

int setphase2_body(vntenv *env, vntlp *lp) {
  lp->status = 0;
  lpsoln *s = lp->soln;
  // A rebuild from the basis record: the kept basic solution is dropped.
  if (s) s->available = 0;
  int st = spx_prepare_pivot_api(env, lp);
  if (st) return st;
  lp->status = 13;
  return spx_finish_pivoting(env, lp);
}

// The list checks of the ratio queries; 0 with *done set when there is
// nothing more to do.
int ratio_list_checks(vntenv *env, vntlp *lp, const int *ind, int cnt, bool *done) {
  *done = false;
  if (int st = pivot_checks(env, lp)) return st;
  if (!prob_has_factor(lp)) return 1258;
  if (!ind) return 1004;
  if (cnt < 0) return 1003;
  if (cnt == 0) {
    msg_print(env->warnch, "Variable list empty.\n");
    *done = true;
  }
  return 0;
}

// Converts the caller's list in place to internal indices (out of range
// becomes SPX_NONE); 1001 when an artificial column cannot be added.
int list_to_internal(vntenv *env, vntlp *lp, int *ind, int cnt) {
  for (int t = 0; t < cnt; ++t) {
    const int32_t k = to_internal(env, lp, ind[t]);
    if (k < 0) return 1001;
    ind[t] = k;
  }
  return 0;
}

}  // namespace

extern "C" {

int VNTsetphase2(VNTCENVptr env, VNTLPptr lp) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open(e, &lp, false, false)) return f.ret(st);
  return f.run([&] {
    if (int st = pivot_checks(e, lp)) return st;
    return api_status(setphase2_body(e, lp));
  });
}

int VNTpivot(VNTCENVptr env, VNTLPptr lp, int enter, int leave, int leavestat) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open(e, &lp, false, false)) return f.ret(st);
  return f.run([&] {
    if (int st = pivot_checks(e, lp)) return st;
    if (!prob_has_lp_simplex_soln(lp))
      if (int st = setphase2_body(e, lp)) return api_status(st);
    const lpdata *d = lp->lpdata;
    const int64_t lo = -int64_t(d->nrows) - 1;
    auto valid = [&](int v) { return v == SPX_NONE || (v >= lo && v < d->ncols); };
    if ((enter == SPX_NONE && leave == SPX_NONE) || !valid(enter) || !valid(leave)) return 1267;
    int32_t q = to_internal(e, lp, enter), k = to_internal(e, lp, leave);
    if (q < 0 || k < 0) return 1001;
    if (q != SPX_NONE && lp->soln->varstat[q] == VSTAT_BASIC && q != k) return 1267;
    if (int st = spx_prepare_pivot_api(e, lp)) return api_status(st);
    lp->status = 13;
    lpsoln *s = lp->soln;
    s->pfeas = s->dfeas = 0;
    int st = 0;
    if (q != SPX_NONE && q == k) {
      // A bound change of a nonbasic variable.
      double lb, ub;
      spx_var_bounds(lp, q, &lb, &ub);
      if (s->varstat[q] == VSTAT_BASIC)
        st = 9003;
      else if (q >= d->ncolsext ? leavestat != 0
                                : (leavestat == 0 && lb <= -1e20) || (leavestat == 2 && ub >= 1e20))
        st = 9003;
      else if (leavestat != s->varstat[q])
        st = spx_pivot_step(e, lp, q, -1, leavestat);
    } else {
      int32_t p = SPX_NONE;
      if (k != SPX_NONE) {
        p = -1;
        for (int r = 0; r < d->nrows && p < 0; ++r)
          if (s->basishead[r] == k) p = r;
        env_charge(e, uint64_t(p < 0 ? d->nrows : p + 1));
        if (p < 0) st = 9003;
      }
      if (!st) st = spx_pivot_step(e, lp, q, p, leavestat);
    }
    env_charge(e, 1);
    const int fin = spx_finish_pivoting(e, lp);
    if (!st) st = fin;
    if (st && lp->work) lp->work->classified = 0;
    return api_status(st);
  });
}

int VNTdratio(VNTCENVptr env, VNTLPptr lp, int *indices, int cnt, double *downratio, double *upratio,
              int *downenter, int *upenter, int *downstatus, int *upstatus) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open(e, &lp, false, false)) return f.ret(st);
  return f.run([&] {
    bool done;
    if (int st = ratio_list_checks(e, lp, indices, cnt, &done)) return st;
    if (done || (!downratio && !upratio && !downenter && !upenter)) return 0;
    if (int st = spx_prepare_pivot_api(e, lp)) return api_status(st);
    if (int st = list_to_internal(e, lp, indices, cnt)) return st;
    const int m = lp->lpdata->nrows;
    std::vector<int32_t> at(size_t(lp->lpdata->ncolsused), -1), pos(size_t(cnt), -1);
    for (int p = 0; p < m; ++p) at[size_t(lp->soln->basishead[p])] = p;
    for (int t = 0; t < cnt; ++t)
      if (indices[t] != SPX_NONE) pos[size_t(t)] = at[size_t(indices[t])];
    spx_dual_ratio_rows(e, lp, pos.data(), cnt, downratio, upratio, downenter, upenter, downstatus, upstatus);
    for (int t = 0; t < cnt; ++t) {
      indices[t] = to_external(lp, indices[t]);
      if (downenter) downenter[t] = to_external(lp, downenter[t]);
      if (upenter) upenter[t] = to_external(lp, upenter[t]);
    }
    env_charge(e, 2 * uint64_t(m) + 8 * uint64_t(cnt) + 4);
    return api_status(spx_finish_pivoting(e, lp));
  });
}

int VNTpratio(VNTCENVptr env, VNTLPptr lp, int *indices, int cnt, double *downratio, double *upratio,
              int *downleave, int *upleave, int *downleavestatus, int *upleavestatus, int *upstatus,
              int *downstatus) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open(e, &lp, false, false)) return f.ret(st);
  return f.run([&] {
    bool done;
    if (int st = ratio_list_checks(e, lp, indices, cnt, &done)) return st;
    if (done || (!downratio && !upratio && !downleave && !upleave)) return 0;
    if (int st = spx_prepare_pivot_api(e, lp)) return api_status(st);
    if (int st = list_to_internal(e, lp, indices, cnt)) return st;
    std::vector<int32_t> var(indices, indices + cnt);
    for (int32_t &k : var)
      if (k == SPX_NONE) k = -1;
    spx_primal_ratio_rows(e, lp, var.data(), cnt, downratio, upratio, downleave, upleave, downleavestatus,
                          upleavestatus, downstatus, upstatus);
    const int32_t *head = lp->soln->basishead;
    auto leaving = [&](int32_t p, int32_t self) {
      if (p == SPX_NONE) return SPX_NONE;
      return p >= 0 ? to_external(lp, head[p]) : to_external(lp, self);
    };
    for (int t = 0; t < cnt; ++t) {
      if (downleave) downleave[t] = leaving(downleave[t], indices[t]);
      if (upleave) upleave[t] = leaving(upleave[t], indices[t]);
      indices[t] = to_external(lp, indices[t]);
    }
    env_charge(e, 7 * uint64_t(cnt) + 2);
    return api_status(spx_finish_pivoting(e, lp));
  });
}

}  // extern "C"
