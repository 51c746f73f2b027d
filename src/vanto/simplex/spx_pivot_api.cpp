// The pivoting API: single pivots chosen by the caller, the phase-2
// rebuild of the basic solution, and the ratio queries for lists of
// variables. Each entry prepares the pivoting state, works and finishes by
// saving the basis; 9003 (no pivot possible) reaches the caller as 1267,
// 9002 (singular basis) as 1256.
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "lp/lpopt_binv.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_check.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_pivot.h"

namespace {

// External index (column j, or -i-1 for the row variable of row i) to
// internal; SPX_NONE for none or out of range. A row without a slack or
// range column gets an artificial column; -1 when that cannot be added.
int32_t to_internal(vntenv *env, vntlp *lp, int32_t e) {
  const lpdata *d = lp->lpdata;
  if (e == SPX_NONE || e >= d->ncols || e < -int64_t(d->nrows)) return SPX_NONE;
  if (e >= 0) return e;
  return spx_row_column(lp, -e - 1, env_clock(env));
}

int setphase2_body(vntenv *env, vntlp *lp) {
  lp->status = 0;
  lpsoln *s = lp->soln;
  // A rebuild from the basis record: the kept basic solution is dropped.
  if (s) s->available = 0;
  int st = spx_prepare_pivot_api(env, lp);
  if (st) return st;
  lp->status = VNT_STAT_ABORT_USER;
  return spx_finish_pivoting(env, lp);
}

// The list checks of the ratio queries; 0 with *done set when there is
// nothing more to do.
int ratio_list_checks(vntenv *env, vntlp *lp, const int *ind, int cnt, bool *done) {
  *done = false;
  if (int st = spx_pivot_checks(env, lp)) return st;
  if (!prob_has_factor(lp)) return VNTERR_NO_LU_FACTOR;
  if (!ind) return VNTERR_NULL_POINTER;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  if (cnt == 0) {
    msg_print(env->warnch, "Variable list empty.\n");
    *done = true;
  }
  return 0;
}

// The opening of both ratio queries: the checks, then, when a step or a
// variable output is asked for (`wanted`), the preparation and the caller's
// list converted in place to internal indices (out of range becomes
// SPX_NONE). 0 with *done set when there is nothing more to do; 1001 when
// an artificial column cannot be added.
int ratio_query_open(vntenv *env, vntlp *lp, int *ind, int cnt, bool wanted, bool *done) {
  if (int st = ratio_list_checks(env, lp, ind, cnt, done)) return st;
  if (*done || !wanted) {
    *done = true;
    return 0;
  }
  if (int st = spx_prepare_pivot_api(env, lp)) return spx_api_status(st);
  for (int t = 0; t < cnt; ++t) {
    const int32_t k = to_internal(env, lp, ind[t]);
    if (k < 0) return VNTERR_NO_MEMORY;
    ind[t] = k;
  }
  return 0;
}

// The index errors of the row and column lists: the table's message with
// the offending index, printed at once; the status comes back negated (it
// is reported).
int index_fault(vntenv *env, int code, int64_t index) {
  const char *t = err_text(env, code);
  if (t) {
    char fmt[1024];
    std::snprintf(fmt, sizeof fmt, "%s", t);
    msg_print(env->errch, fmt, static_cast<long long>(index));
  }
  return -code;
}

// Checks both list entries make before they change the basis; 0 with
// *done set when there is nothing to do.
int inout_checks(vntenv *env, vntlp *lp, int cnt, int limit, const char *empty, bool *done) {
  *done = false;
  if (int st = spx_pivot_checks(env, lp)) return st;
  if (!prob_has_basis(lp)) return VNTERR_NO_BASIS;
  if (cnt < 0 || cnt > limit) return VNTERR_BAD_ARGUMENT;
  // With the display off an empty list goes on and finds nothing to move.
  if (cnt == 0 && env->gen->SIMDISPLAY != 0) {
    msg_print(env->warnch, "%s", empty);
    *done = true;
  }
  return 0;
}

// The count line of a finished call on the results channel.
void print_count(vntenv *env, int64_t count, const char *one, const char *many) {
  if (env->gen->SIMDISPLAY == 0) return;
  if (count == 1)
    msg_print(env->resch, "%s", one);
  else
    msg_print(env->resch, many, static_cast<long long>(count));
}

// The basic variables lie within their bounds by EPRHS, those flagged in
// skip (by variable) aside.
bool basics_feasible(const vntenv *env, const vntlp *lp, const std::vector<char> &skip) {
  const lpsoln *s = lp->soln;
  for (int p = 0; p < lp->lpdata->nrows; ++p) {
    const int32_t h = s->basishead[p];
    if (skip[size_t(h)]) continue;
    double lb, ub;
    spx_var_bounds(lp, h, &lb, &ub);
    if (s->xbasic[p] < lb - env->gen->EPRHS || s->xbasic[p] > ub + env->gen->EPRHS) return false;
  }
  return true;
}
// What distinguishes pivoting rows in from pivoting variables out.
struct inout_kind {
  int index_error;         // VNTERR_ROW_INDEX_RANGE or VNTERR_COL_INDEX_RANGE
  int method;              // solution method recorded on success
  const char *empty;       // warning for an empty list (display on)
  const char *nothing;     // warning when nothing is to move (display on)
  const char *one, *many;  // the count line
};

// The frame both list entries share: handles, the pivoting checks, the
// basis, the count, the empty list, each entry's index (and entry_check),
// the nothing-to-move message, then before (0 or a refusal) and the
// preparation, the walk (counting what moved), the finish, and on success
// the method, the count line, the feasibility flags (flags) and status 6.
template <class Check, class Move, class Before, class Walk, class Flags>
int pivot_inout(VNTCENVptr env, VNTLPptr lp, const int *list, int cnt, const inout_kind &k, Check entry_check,
                Move to_move, Before before, Walk walk, Flags flags) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, false)) return f.ret(st);
  return f.run([&] {
    bool done;
    const lpdata *d = lp->lpdata;
    const int limit = k.index_error == VNTERR_ROW_INDEX_RANGE ? d->nrows : d->ncols;
    if (int st = inout_checks(e, lp, cnt, limit, k.empty, &done); st || done) return st;
    if (cnt > 0 && !list) return VNTERR_NULL_POINTER;
    for (int t = 0; t < cnt; ++t) {
      if (list[t] < 0 || list[t] >= limit) return index_fault(e, k.index_error, list[t]);
      if (int st = entry_check(lp, list[t])) return st;
    }
    bool any = false;
    for (int t = 0; t < cnt; ++t) any |= to_move(lp, list[t]);
    if (!any && e->gen->SIMDISPLAY != 0) {
      msg_print(e->warnch, "%s", k.nothing);
      return 0;
    }
    if (int st = before(lp)) return st;
    if (int st = spx_prepare_pivot_api(e, lp)) return spx_api_status(st);
    int64_t count = 0;
    int st = walk(e, lp, &count);
    const int fin = spx_finish_pivoting(e, lp);
    if (!st) st = fin;
    if (st) return spx_api_status(st);
    lp->soln->method = k.method;
    print_count(e, count, k.one, k.many);
    flags(e, lp);
    lp->status = VNT_STAT_NUM_BEST;
    msg_flush_channel(e->resch);
    return 0;
  });
}

// The listed columns that are basic leave the basis one by one at their
// bound (dual ratio tests); one no basis change can take out stays basic.
// *count receives the number that left.
int pivot_out_walk(vntenv *env, vntlp *lp, const int32_t *cols, int32_t cnt, int64_t *count) {
  const int m = lp->lpdata->nrows;
  for (int32_t t = 0; t < cnt; ++t) {
    const int32_t j = cols[t];
    int p = -1;
    for (int r = 0; r < m && p < 0; ++r)
      if (lp->soln->basishead[r] == j) p = r;
    if (p < 0) continue;
    int st = spx_pivot_col_out(env, lp, p);
    if (st == ERR_PIVOT_REFUSED) st = 0;
    if (st) return st;
    if (lp->soln->varstat[j] != VSTAT_BASIC) ++*count;
  }
  return 0;
}

}  // namespace

int spx_pivot_out(vntenv *env, vntlp *lp, const int32_t *cols, int32_t cnt, int64_t *moved) {
  *moved = 0;
  if (int st = spx_prepare_pivot_api(env, lp)) return spx_api_status(st);
  int st = pivot_out_walk(env, lp, cols, cnt, moved);
  const int fin = spx_finish_pivoting(env, lp);
  return spx_api_status(st ? st : fin);
}

// The body of VNTmdleave: for each listed basic structural column, the
// dual steps of its leaving at its upper (down) and lower (up) bound. The
// entries are processed in order; the first column out of range (1201,
// reported here with its index) or not basic (1251) ends the call. The
// pivoting state is left prepared and not marked as produced by pivoting.
int spx_mdleave_core(vntenv *env, vntlp *lp, const int *ind, int cnt, double *down, double *up) {
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  if (cnt == 0) {
    msg_print(env->warnch, "Variable list empty.\n");
    return 0;
  }
  if (!ind) return VNTERR_NULL_POINTER;
  if (int st = prob_complete(env, lp)) return st;
  if (int st = spx_prepare_pivot_api(env, lp)) return spx_api_status(st);
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  std::vector<int32_t> at(size_t(d->ncolsused), -1);
  for (int p = 0; p < m; ++p) at[size_t(lp->soln->basishead[p])] = p;
  const uint64_t base = uint64_t(d->ncolsslack) + 2 * uint64_t(m);
  for (int t = 0; t < cnt; ++t) {
    const int j = ind[t];
    if (j < 0 || j >= d->ncols || at[size_t(j)] < 0) {
      env_charge(env, base + 2);
      return j < 0 || j >= d->ncols ? index_fault(env, VNTERR_COL_INDEX_RANGE, j) : VNTERR_INDEX_NOT_BASIC;
    }
    const int32_t p = at[size_t(j)];
    spx_dual_ratio_rows(env, lp, &p, 1, down ? down + t : nullptr, up ? up + t : nullptr, nullptr, nullptr, nullptr,
                        nullptr);
  }
  env_charge(env, base + 3 + 2 * uint64_t(cnt));
  return 0;
}

extern "C" {

int VNTmdleave(VNTCENVptr env, VNTLPptr lp, const int *indices, int cnt, double *downratio, double *upratio) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, false)) return f.ret(st);
  return f.run([&] { return spx_mdleave_core(e, lp, indices, cnt, downratio, upratio); });
}

int VNTsetphase2(VNTCENVptr env, VNTLPptr lp) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, false)) return f.ret(st);
  return f.run([&] {
    if (int st = spx_pivot_checks(e, lp)) return st;
    return spx_api_status(setphase2_body(e, lp));
  });
}

int VNTpivot(VNTCENVptr env, VNTLPptr lp, int enter, int leave, int leavestat) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, false)) return f.ret(st);
  return f.run([&] {
    if (int st = spx_pivot_checks(e, lp)) return st;
    if (!prob_has_lp_simplex_soln(lp))
      if (int st = setphase2_body(e, lp)) return spx_api_status(st);
    const lpdata *d = lp->lpdata;
    const int64_t lo = -int64_t(d->nrows) - 1;
    auto valid = [&](int v) { return v == SPX_NONE || (v >= lo && v < d->ncols); };
    if ((enter == SPX_NONE && leave == SPX_NONE) || !valid(enter) || !valid(leave)) return VNTERR_BAD_PIVOT;
    int32_t q = to_internal(e, lp, enter), k = to_internal(e, lp, leave);
    if (q < 0 || k < 0) return VNTERR_NO_MEMORY;
    if (q != SPX_NONE && lp->soln->varstat[q] == VSTAT_BASIC && q != k) return VNTERR_BAD_PIVOT;
    if (int st = spx_prepare_pivot_api(e, lp)) return spx_api_status(st);
    lp->status = VNT_STAT_ABORT_USER;
    lpsoln *s = lp->soln;
    s->pfeas = s->dfeas = 0;
    int st = 0;
    if (q != SPX_NONE && q == k) {
      // A bound change of a nonbasic variable.
      double lb, ub;
      spx_var_bounds(lp, q, &lb, &ub);
      if (s->varstat[q] == VSTAT_BASIC)
        st = ERR_PIVOT_REFUSED;
      else if (q >= d->ncolsext ? leavestat != 0 : (leavestat == 0 && lb <= -1e20) || (leavestat == 2 && ub >= 1e20))
        st = ERR_PIVOT_REFUSED;
      else if (leavestat != s->varstat[q])
        st = spx_pivot_step(e, lp, q, -1, leavestat);
    } else {
      int32_t p = SPX_NONE;
      if (k != SPX_NONE) {
        p = -1;
        for (int r = 0; r < d->nrows && p < 0; ++r)
          if (s->basishead[r] == k) p = r;
        env_charge(e, uint64_t(p < 0 ? d->nrows : p + 1));
        if (p < 0) st = ERR_PIVOT_REFUSED;
      }
      if (!st) st = spx_pivot_step(e, lp, q, p, leavestat);
    }
    env_charge(e, 1);
    const int fin = spx_finish_pivoting(e, lp);
    if (!st) st = fin;
    if (st && lp->work) lp->work->classified = 0;
    return spx_api_status(st);
  });
}

int VNTdratio(VNTCENVptr env, VNTLPptr lp, int *indices, int cnt, double *downratio, double *upratio, int *downenter,
              int *upenter, int *downstatus, int *upstatus) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, false)) return f.ret(st);
  return f.run([&] {
    bool done;
    const bool wanted = downratio || upratio || downenter || upenter;
    if (int st = ratio_query_open(e, lp, indices, cnt, wanted, &done); st || done) return st;
    const int m = lp->lpdata->nrows;
    std::vector<int32_t> at(size_t(lp->lpdata->ncolsused), -1), pos(size_t(cnt), -1);
    for (int p = 0; p < m; ++p) at[size_t(lp->soln->basishead[p])] = p;
    for (int t = 0; t < cnt; ++t)
      if (indices[t] != SPX_NONE) pos[size_t(t)] = at[size_t(indices[t])];
    spx_dual_ratio_rows(e, lp, pos.data(), cnt, downratio, upratio, downenter, upenter, downstatus, upstatus);
    for (int t = 0; t < cnt; ++t) {
      indices[t] = spx_external_index(lp, indices[t]);
      if (downenter) downenter[t] = spx_external_index(lp, downenter[t]);
      if (upenter) upenter[t] = spx_external_index(lp, upenter[t]);
    }
    env_charge(e, 2 * uint64_t(m) + 8 * uint64_t(cnt) + 4);
    return spx_api_status(spx_finish_pivoting(e, lp));
  });
}

int VNTpratio(VNTCENVptr env, VNTLPptr lp, int *indices, int cnt, double *downratio, double *upratio, int *downleave,
              int *upleave, int *downleavestatus, int *upleavestatus, int *upstatus, int *downstatus) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, false)) return f.ret(st);
  return f.run([&] {
    bool done;
    const bool wanted = downratio || upratio || downleave || upleave;
    if (int st = ratio_query_open(e, lp, indices, cnt, wanted, &done); st || done) return st;
    std::vector<int32_t> var(indices, indices + cnt);
    for (int32_t &k : var)
      if (k == SPX_NONE) k = -1;
    spx_primal_ratio_rows(e, lp, var.data(), cnt, downratio, upratio, downleave, upleave, downleavestatus,
                          upleavestatus, downstatus, upstatus);
    const int32_t *head = lp->soln->basishead;
    auto leaving = [&](int32_t p, int32_t self) {
      if (p == SPX_NONE) return SPX_NONE;
      return p >= 0 ? spx_external_index(lp, head[p]) : spx_external_index(lp, self);
    };
    for (int t = 0; t < cnt; ++t) {
      if (downleave) downleave[t] = leaving(downleave[t], indices[t]);
      if (upleave) upleave[t] = leaving(upleave[t], indices[t]);
      indices[t] = spx_external_index(lp, indices[t]);
    }
    env_charge(e, 7 * uint64_t(cnt) + 2);
    return spx_api_status(spx_finish_pivoting(e, lp));
  });
}

int VNTpivotin(VNTCENVptr env, VNTLPptr lp, const int *rlist, int rlen) {
  static const inout_kind kind = {VNTERR_ROW_INDEX_RANGE,   8,
                                  "No rows to pivot in.\n", "All indicated row variables are basic.\n",
                                  "1 row pivoted in.\n",    "%lld rows pivoted in.\n"};
  std::vector<char> held;
  auto entry_check = [](vntlp *, int) { return 0; };
  auto to_move = [](vntlp *q, int i) { return q->basis->rstat[i] == VSTAT_LOWER; };
  auto before = [](vntlp *q) {
    q->status = 0;
    return 0;
  };
  auto body = [&](vntenv *e, vntlp *q, int64_t *count) {
    // The row variables of the listed rows (artificial columns added for
    // rows without one); once basic they are free and never leave.
    std::vector<int32_t> rowvar(static_cast<size_t>(rlen));
    for (int t = 0; t < rlen; ++t) {
      rowvar[size_t(t)] = spx_row_column(q, rlist[t], env_clock(e));
      if (rowvar[size_t(t)] < 0) return VNTERR_NO_MEMORY;
    }
    held.assign(size_t(q->lpdata->ncolsused), 0);
    for (int32_t g : rowvar) held[size_t(g)] = 1;
    for (int32_t g : rowvar) {
      if (q->soln->varstat[g] == VSTAT_BASIC) continue;
      const int st = spx_pivot_row_in(e, q, g, held);
      if (st == ERR_PIVOT_REFUSED) continue;
      if (st) return st;
      ++*count;
    }
    return 0;
  };
  auto flags = [&](vntenv *e, vntlp *q) {
    q->soln->pfeas = basics_feasible(e, q, held) ? 1 : 0;
    q->soln->dfeas = 0;
  };
  return pivot_inout(env, lp, rlist, rlen, kind, entry_check, to_move, before, body, flags);
}

int VNTpivotout(VNTCENVptr env, VNTLPptr lp, const int *clist, int clen) {
  static const inout_kind kind = {VNTERR_COL_INDEX_RANGE,         9,
                                  "No variables to pivot out.\n", "All indicated variables are nonbasic.\n",
                                  "One variable pivoted out.\n",  "%lld variables pivoted out.\n"};
  auto entry_check = [](vntlp *q, int j) {
    return q->lpdata->ub[j] - q->lpdata->lb[j] >= 1e-10 ? VNTERR_NOT_FIXED : 0;
  };
  auto to_move = [](vntlp *q, int j) { return q->basis->cstat[j] == VSTAT_BASIC; };
  auto before = [](vntlp *q) {
    const bool superbasis = prob_soln_has_psb(q) || prob_soln_has_dsb(q) || prob_has_start_x(q) ||
                            prob_has_start_dual(q);
    return superbasis ? VNTERR_SBASE_INCOMPAT : 0;
  };
  auto walk = [&](vntenv *e, vntlp *q, int64_t *count) { return pivot_out_walk(e, q, clist, clen, count); };
  auto flags = [](vntenv *e, vntlp *q) {
    q->soln->dfeas = spx_max_dual_violation(e, q).index == SPX_NONE ? 1 : 0;
    q->soln->pfeas = 0;
  };
  return pivot_inout(env, lp, clist, clen, kind, entry_check, to_move, before, walk, flags);
}

}  // extern "C"
