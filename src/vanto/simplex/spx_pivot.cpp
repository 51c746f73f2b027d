// The pivoting state and the ratio queries of the pivoting API. The state
// lives in the problem's own records (solution record, factor, basis
// record); every call prepares it (cheaply when it is current), works on it
// and saves the basis at the end.
#include "simplex/spx_pivot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "lp/lpopt_binv.h"
#include "lp/lpopt_starts.h"
#include "lp/lpopt_superbasis.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_workvec.h"

namespace {

constexpr double PIV_TOL = 1e-8;  // smallest pivot the ratio tests accept
constexpr double NO_LIMIT = 1e75;

bool simplex_method(int method) { return method == 1 || method == 2 || method == 8 || method == 9 || method == 10; }

// Cost of variable k in the minimisation form.
double phase2_cost(const lpdata *d, int32_t k) { return k < d->ncols ? d->objsen * d->obj[k] : 0.0; }

// Moves the artificial columns a dual run keeps in its own state into the
// slack list, statuses kept, so that every basic variable is a column of
// the problem; the dual state goes (its records follow the old basis).
int adopt_dual_artificials(vntlp *lp) {
  lpdata *d = lp->lpdata;
  dualstate *ds = lp->dual;
  if (!ds || !ds->artrow || ds->nart == 0) return 0;
  std::vector<int32_t> rows(ds->artrow, ds->artrow + ds->nart);
  std::vector<int32_t> stat(rows.size(), VSTAT_LOWER);
  for (size_t k = 0; k < rows.size(); ++k)
    if (d->ncolsslack + int64_t(k) < d->ncolsused) stat[k] = lp->soln->varstat[d->ncolsslack + k];
  spx_dual_state_free(lp);
  spx_drop_artificials(lp);
  for (size_t k = 0; k < rows.size(); ++k) {
    const int j = spx_add_artificial(lp, rows[k]);
    if (j < 0) return VNTERR_NO_MEMORY;
    lp->soln->varstat[j] = stat[k];
  }
  return 0;
}

// Duals of the phase-2 costs and the reduced costs of every nonbasic
// variable (sign turned at the upper bound, 0 for basic ones); the per
// position records of the basic variables; the objective value.
void recompute_duals(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  lpsoln *s = lp->soln;
  const int m = d->nrows, nv = d->ncolsused;
  std::vector<double> cb(size_t(std::max(m, 1)), 0.0);
  for (int p = 0; p < m; ++p) {
    const int32_t h = s->basishead[p];
    cb[size_t(p)] = phase2_cost(d, h);
    if (s->bcost) s->bcost[p] = cb[size_t(p)];
    if (s->blb && s->bub) spx_var_bounds(lp, h, &s->blb[p], &s->bub[p]);
  }
  qry_factor_btran(lp->factor, s->pi, cb.data(), env_clock(env));
  lpopt_nonbasic_reduced_costs(env, lp, nv, true);
  double z = 0;
  for (int j = 0; j < d->ncols; ++j)
    if (s->varstat[j] != VSTAT_BASIC) z += d->obj[j] * spx_nonbasic_value(lp, j);
  for (int p = 0; p < m; ++p)
    if (s->basishead[p] < d->ncols) z += d->obj[s->basishead[p]] * s->xbasic[p];
  s->objval = z + d->objoffset;
  env_charge(env, uint64_t(d->ncols) + uint64_t(m) + 1);
}

// B^-1 times the column of variable k of [A I] by the sparse FTRAN into
// the work record's vector, keeping the column spike a following factor
// update needs; w receives it by basis position (stored units).
workvec *solve_column(vntenv *env, vntlp *lp, int32_t k, std::vector<double> &w) {
  const int m = lp->lpdata->nrows;
  workvec *col = lp->work->vec;
  detclock *clock = env_clock(env);
  util_workvec_clear(col, clock);
  packedvec a;
  spx_get_column(lp, k, &a);
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_spike(F, col, &a, clock); });
  if (col->count < 0) util_workvec_rebuild_index(col, clock);
  w.assign(size_t(m), 0.0);
  for (int e = 0; e < col->count; ++e) w[size_t(col->ind[e])] = col->val[col->ind[e]];
  return col;
}

bool positive_slack(const vntlp *lp, int32_t k) {
  const lpdata *d = lp->lpdata;
  return k >= d->ncolsext && k < d->ncolsslack && d->slackcoef[k - d->ncolsext] >= 0;
}
bool is_logical(const vntlp *lp, int32_t k) { return k >= lp->lpdata->ncolsext; }

// Outcome of one ratio test.
struct ratio_result {
  int status = VNT_STAT_UNBOUNDED;  // 0 found, VNT_STAT_UNBOUNDED, or 1267 refused
  double step = NO_LIMIT;           // step length (stored units)
  int32_t index = SPX_NONE;         // primal: leaving position (-1 own bound); dual: entering variable
  int leavestat = 0;                // primal: status the leaving variable takes
};

// Primal ratio test of nonbasic k moving in direction dir (+1 increase,
// -1 decrease) with own bound range `range`, column w = B^-1 a_k. The basic
// variable that first reaches a bound leaves (ties: the larger pivot).
ratio_result primal_ratio(const vntlp *lp, const std::vector<double> &w, int dir, double range) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  ratio_result r;
  double best = range, bestpiv = 0;
  if (range < NO_LIMIT) {
    r.status = 0;
    r.index = -1;
    r.step = range;
  }
  for (int p = 0; p < d->nrows; ++p) {
    const double alpha = -dir * w[size_t(p)];  // change of x_B[p] per unit step
    if (std::fabs(alpha) <= PIV_TOL) continue;
    double lb, ub;
    spx_var_bounds(lp, s->basishead[p], &lb, &ub);
    const double x = s->xbasic[p];
    double t;
    int ls;
    if (alpha < 0) {
      if (lb <= -1e20) continue;
      t = (x - lb) / -alpha;
      ls = VSTAT_LOWER;
    } else {
      if (ub >= 1e20) continue;
      t = (ub - x) / alpha;
      ls = VSTAT_UPPER;
    }
    t = std::max(t, 0.0);
    if (t < best || (t == best && r.index >= 0 && std::fabs(alpha) > bestpiv)) {
      best = t;
      bestpiv = std::fabs(alpha);
      r.status = 0;
      r.index = p;
      r.step = t;
      r.leavestat = ls;
    }
  }
  return r;
}

// Dual ratio test of basis position p leaving at its lower (tolower) or
// upper bound: the nonbasic variable whose reduced cost first reaches zero
// as the dual step grows (ties: the larger pivot). The basic variable moves
// towards that bound from where it is. alpha: row p of B^-1 A over all
// variables; dj as the solution record keeps them.
ratio_result dual_ratio(const vntlp *lp, const std::vector<double> &alpha, int p, bool tolower) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  double pl, pu;
  spx_var_bounds(lp, s->basishead[p], &pl, &pu);
  const double xp = s->xbasic[p];
  const bool decrease = tolower ? xp >= pl : xp > pu;
  // x_p = beta - sum a_j x_j: it decreases when a_j dx_j > 0.
  const double want = decrease ? 1.0 : -1.0;
  ratio_result r;
  double bestpiv = 0;
  for (int32_t j = 0; j < d->ncolsused; ++j) {
    const int st = s->varstat[j];
    if (st == VSTAT_BASIC) continue;
    double lb, ub;
    spx_var_bounds(lp, j, &lb, &ub);
    if (ub - lb < 1e-10 && j < d->ncolsext) continue;
    if (j >= d->ncolsslack) continue;  // artificials never enter
    const double a = alpha[size_t(j)];
    if (std::fabs(a) <= PIV_TOL) continue;
    bool ok;
    if (st == VSTAT_LOWER)
      ok = a * want > 0;
    else if (st == VSTAT_UPPER)
      ok = a * want < 0;
    else
      ok = true;
    if (!ok) continue;
    const double t = std::max(std::fabs(s->dj[j]) / std::fabs(a), 0.0);
    if (r.status != 0 || t < r.step || (t == r.step && std::fabs(a) > bestpiv)) {
      r.status = 0;
      r.step = t;
      r.index = j;
      bestpiv = std::fabs(a);
    }
  }
  return r;
}

// Row p of B^-1 A over all nonbasic variables of [A I] (stored units):
// the unit BTRAN of position p, then the row priced column by column
// against its nonzeros.
void tableau_row(vntenv *env, vntlp *lp, int p, std::vector<double> &alpha) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  std::vector<int> ind(size_t(std::max(m, 1)));
  std::vector<double> val(size_t(std::max(m, 1))), y(size_t(std::max(m, 1)), 0.0);
  packedvec row{0, ind.data(), val.data()};
  lu_visit(lp->factor, [&](auto *F) { lu_btran_unit(F, &row, p, env_clock(env)); });
  for (int k = 0; k < row.len; ++k) y[size_t(row.ind[k])] = row.val[k];
  alpha.assign(size_t(d->ncolsused), 0.0);
  for (int32_t j = 0; j < d->ncolsused; ++j) {
    if (lp->soln->varstat[j] == VSTAT_BASIC) continue;
    packedvec col;
    spx_get_column(lp, j, &col);
    double v = 0;
    for (int e = 0; e < col.len; ++e) v += y[size_t(col.ind[e])] * col.val[e];
    alpha[size_t(j)] = v;
  }
  env_charge(env, 2 * uint64_t(d->ncolsused) + uint64_t(row.len) + 1);
}

// Directions and own bound ranges of a nonbasic variable for the primal
// ratio rows: down first, then up (+1 increases the variable).
struct primal_dirs {
  int dir[2];
  double range[2];
};

primal_dirs primal_directions(const vntlp *lp, int32_t k) {
  const lpsoln *s = lp->soln;
  double lb, ub;
  spx_var_bounds(lp, k, &lb, &ub);
  const int st = s->varstat[k];
  primal_dirs r{{-1, +1}, {NO_LIMIT, NO_LIMIT}};
  if (is_logical(lp, k) && k < lp->lpdata->ncolsslack) {
    // Slacks: bounds [0, inf); a positive slack's directions are exchanged
    // and none has an own limit except at its bound.
    const bool pos = positive_slack(lp, k);
    if (pos) std::swap(r.dir[0], r.dir[1]);
    if (st == VSTAT_LOWER && !pos) r.range[0] = 0;
    if (st == VSTAT_UPPER && pos) r.range[1] = 0;
    return r;
  }
  const bool sb = st == VSTAT_FREE && s->sbcols && spx_sbset_find(s->sbcols, k) >= 0;
  const double x = spx_nonbasic_value(lp, k);
  if (st == VSTAT_LOWER) {
    r.range[0] = 0;
    if (ub < 1e20) r.range[1] = ub - lb;
  } else if (st == VSTAT_UPPER) {
    if (lb > -1e20) r.range[0] = ub - lb;
  } else if (sb) {
    if (lb > -1e20) r.range[0] = x - lb;
    if (ub < 1e20) r.range[1] = ub - x;
  }
  return r;
}

template <class T> void put(T *out, int t, T v) {
  if (out) out[t] = v;
}

// The outputs of an entry no ratio test runs for: both statuses 1267, no
// entering or leaving variable.
void put_refused(int t, int *downstat, int *upstat, int *downvar, int *upvar) {
  put(downstat, t, VNTERR_BAD_PIVOT);
  put(upstat, t, VNTERR_BAD_PIVOT);
  put(downvar, t, int(SPX_NONE));
  put(upvar, t, int(SPX_NONE));
}

}  // namespace

void spx_pivot_recompute_duals(vntenv *env, vntlp *lp) { recompute_duals(env, lp); }

int spx_pivot_checks(vntenv *env, vntlp *lp) {
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (prob_is_qp(lp)) return VNTERR_NOT_FOR_QP;
  if (prob_is_qcp(lp)) return VNTERR_NOT_FOR_QCP;
  return 0;
}

int32_t spx_external_index(const vntlp *lp, int32_t k) {
  if (k == SPX_NONE || k < 0) return SPX_NONE;
  if (k < lp->lpdata->ncols) return k;
  return -lpopt_logical_row(lp, k) - 1;
}

int spx_prepare_pivot_api(vntenv *env, vntlp *lp) {
  lpdata *d = lp->lpdata;
  const int m = d->nrows;
  detclock *clock = env_clock(env);
  if (int st = prob_apply_scaling(env, lp, env->gen->SCAIND)) return st;
  if (int st = prob_work_create(lp, d->ncolsslack + m, env->gen->EPMRK)) return st;
  lpsoln *s = lp->soln;
  bool keep = s && simplex_method(s->method) && s->basishead && s->varstat && s->available;
  if (keep) {
    if (int st = adopt_dual_artificials(lp)) return st;
    for (int p = 0; p < m && keep; ++p) keep = s->basishead[p] >= 0 && s->basishead[p] < d->ncolsused;
  }
  if (!keep) {
    spx_dual_state_free(lp);
    spx_drop_artificials(lp);
    if (int st = prob_soln_create(lp, 10, clock)) return st;
    s = lp->soln;
    std::vector<int32_t> artrow(size_t(std::max(m, 1)), 0);
    int32_t nart = 0;
    lpopt_build_start_basis(env, lp, s->varstat, s->basishead, env->gen->ADVIND, artrow.data(), &nart);
    for (int k = 0; k < nart; ++k) {
      const int j = spx_add_artificial(lp, artrow[size_t(k)]);
      if (j < 0) return VNTERR_NO_MEMORY;
      s->varstat[j] = VSTAT_BASIC;
    }
    lp->status = VNT_STAT_ABORT_USER;
  } else {
    // The dual state's records follow a basis the pivots are about to
    // change; the next dual run builds them afresh.
    spx_dual_state_free(lp);
  }
  if (!keep || !prob_has_factor(lp) || qry_factor_dim(lp->factor) != m) {
    if (int st = spx_refactor(env, lp)) return st;
  }
  spx_solve_basic_values(lp, s->xbasic, clock);
  recompute_duals(env, lp);
  s->basicvalid = 1;
  env_charge(env, 1);
  return 0;
}

int spx_finish_pivoting(vntenv *env, vntlp *lp) {
  lpsoln *s = lp->soln;
  if (!s) return 0;
  s->available = 1;
  s->method = 10;
  if (lp->work) lp->work->classified = 0;
  return spx_save_basis(env, lp, nullptr);
}

int spx_dual_ratio_rows(vntenv *env, vntlp *lp, const int32_t *pos, int cnt, double *downstep, double *upstep,
                        int *downenter, int *upenter, int *downstat, int *upstat) {
  const lpdata *d = lp->lpdata;
  std::vector<double> alpha;
  for (int t = 0; t < cnt; ++t) {
    const int32_t p = pos[t];
    if (p < 0 || p >= d->nrows) {
      put_refused(t, downstat, upstat, downenter, upenter);
      continue;
    }
    tableau_row(env, lp, p, alpha);
    const int32_t h = lp->soln->basishead[p];
    // down: leaves at its upper bound, up: at its lower bound; exchanged
    // for a slack with a positive coefficient.
    const bool swap = positive_slack(lp, h);
    // Dual steps in user units: the dual of the basic variable's bound
    // scales with the inverse of its factor.
    const double f = 1.0 / lpopt_pos_to_user(lp, h);
    for (int side = 0; side < 2; ++side) {
      const bool down = side == 0;
      const ratio_result r = dual_ratio(lp, alpha, p, down == swap);
      const int stat = r.status;
      put(down ? downstat : upstat, t, stat);
      put(down ? downenter : upenter, t, r.index);
      put(down ? downstep : upstep, t, r.status == 0 ? r.step * f : NO_LIMIT);
    }
  }
  env_charge(env, 5 * uint64_t(cnt) + 1);
  return 0;
}

int spx_primal_ratio_rows(vntenv *env, vntlp *lp, const int32_t *var, int cnt, double *downstep, double *upstep,
                          int *downleave, int *upleave, int *downlstat, int *uplstat, int *downstat, int *upstat) {
  const lpdata *d = lp->lpdata;
  std::vector<double> w;
  for (int t = 0; t < cnt; ++t) {
    const int32_t k = var[t];
    if (k < 0 || k >= d->ncolsused || lp->soln->varstat[k] == VSTAT_BASIC) {
      put_refused(t, downstat, upstat, downleave, upleave);
      continue;
    }
    solve_column(env, lp, k, w);
    const primal_dirs dirs = primal_directions(lp, k);
    // Steps in user units of the moving variable.
    const double f = lpopt_pos_to_user(lp, k);
    for (int side = 0; side < 2; ++side) {
      const ratio_result r = primal_ratio(lp, w, dirs.dir[side], dirs.range[side]);
      const bool down = side == 0;
      put(down ? downstat : upstat, t, r.status);
      put(down ? downleave : upleave, t, r.status == 0 ? r.index : SPX_NONE);
      put(down ? downlstat : uplstat, t, r.leavestat);
      put(down ? downstep : upstep, t, r.status == 0 ? r.step * f : NO_LIMIT);
    }
  }
  env_charge(env, 5 * uint64_t(cnt) + 1);
  return 0;
}

namespace {

// Replaces basis position p by q (p = -1: q changes bound to leavestat)
// through the engine's basis change with the factor update; the factor is
// rebuilt when the update declines or its timing rule asks for it. A pivot
// element that is zero within the pivot tolerance is refused before
// anything changes. Duals and reduced costs are recomputed afterwards.
int change_basis(vntenv *env, vntlp *lp, int32_t q, int32_t p, int leavestat) {
  lpsoln *s = lp->soln;
  std::vector<double> w;
  workvec *col = solve_column(env, lp, q, w);
  if (p >= 0 && std::fabs(w[size_t(p)]) <= 1e-11) return ERR_PIVOT_REFUSED;
  spx_change_data data;
  data.xb = s->xbasic;
  int st = spx_change_basis(env, lp, p, leavestat, q, nullptr, col, nullptr, nullptr, data);
  if (st == ERR_PIVOT_REFUSED) return st;
  if (st) {
    // The header holds the new basis; the update declined it.
    if ((st = spx_refactor(env, lp))) return st;
    spx_solve_basic_values(lp, s->xbasic, env_clock(env));
  }
  recompute_duals(env, lp);
  return 0;
}

// Picks between the down and up results: both failed none, one failed the
// other, both found the smaller step (ties: down).
int choose(const ratio_result &down, bool rundown, const ratio_result &up, bool runup) {
  const bool dok = rundown && down.status == 0, uok = runup && up.status == 0;
  if (!dok && !uok) return -1;
  if (!dok) return 1;
  if (!uok) return 0;
  return down.step > up.step ? 1 : 0;
}

}  // namespace

int spx_pivot_step(vntenv *env, vntlp *lp, int32_t q, int32_t p, int leavestat) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  if (q == SPX_NONE && p == SPX_NONE) return ERR_PIVOT_REFUSED;
  if (q == SPX_NONE) {
    // Dual choice of the entering variable for position p.
    double lb, ub;
    const int32_t h = s->basishead[p];
    spx_var_bounds(lp, h, &lb, &ub);
    const double x = s->xbasic[p];
    bool rundown = false, runup = false;
    int status;
    if (ub < 1e20 && lb > -1e20 && ub - lb < 1e-10) {
      status = VSTAT_LOWER;
      (lb > x ? runup : rundown) = true;
    } else if (ub < 1e20 && lb > -1e20) {
      status = leavestat != 0 ? leavestat : VSTAT_LOWER;
      (leavestat != 0 ? rundown : runup) = true;
    } else if (ub < 1e20) {
      status = VSTAT_UPPER;
      rundown = true;
    } else if (lb > -1e20) {
      status = VSTAT_LOWER;
      runup = true;
    } else {
      status = VSTAT_FREE;
      rundown = runup = true;
    }
    std::vector<double> alpha;
    tableau_row(env, lp, p, alpha);
    const ratio_result down = dual_ratio(lp, alpha, p, false), up = dual_ratio(lp, alpha, p, true);
    const int pick = choose(down, rundown, up, runup);
    if (pick < 0) return ERR_PIVOT_REFUSED;
    q = (pick ? up : down).index;
    leavestat = status;
  } else if (p == SPX_NONE) {
    // Primal choice of the leaving position for entering q.
    const int st = s->varstat[q];
    if (st == VSTAT_BASIC) return ERR_PIVOT_REFUSED;
    std::vector<double> w;
    solve_column(env, lp, q, w);
    double lb, ub;
    spx_var_bounds(lp, q, &lb, &ub);
    const double range = ub < 1e20 && lb > -1e20 ? ub - lb : NO_LIMIT;
    const ratio_result down = primal_ratio(lp, w, -1, st == VSTAT_UPPER ? range : NO_LIMIT);
    const ratio_result up = primal_ratio(lp, w, +1, st == VSTAT_LOWER ? range : NO_LIMIT);
    const int pick = choose(down, st != VSTAT_LOWER, up, st != VSTAT_UPPER);
    if (pick < 0) return ERR_PIVOT_REFUSED;
    const ratio_result &r = pick ? up : down;
    p = r.index;
    leavestat = r.index < 0 ? (pick ? VSTAT_UPPER : VSTAT_LOWER) : r.leavestat;
  }
  if (p == SPX_NONE) return ERR_PIVOT_REFUSED;
  if (p >= 0 && s->basishead[p] >= d->ncolsext) leavestat = VSTAT_LOWER;
  return change_basis(env, lp, q, p, leavestat);
}

int spx_set_superbasics(vntlp *lp, int count, const int *ind, const double *val, detclock *clock) {
  const lpdata *d = lp->lpdata;
  lpsoln *s = lp->soln;
  if (!s || !s->varstat || !s->sbcols) return VNTERR_NO_MEMORY;
  for (int t = 0; t < count; ++t) {
    int32_t k;
    if (ind[t] >= 0) {
      // A column index beyond the structural columns names no variable.
      if (ind[t] >= d->ncols) continue;
      k = ind[t];
    } else {
      if (-int64_t(ind[t]) - 1 >= d->nrows) continue;
      k = spx_row_column(lp, -ind[t] - 1, clock);
      if (k < 0) return VNTERR_NO_MEMORY;
    }
    if (spx_sbset_put(s->sbcols, k, clock, val[t])) return VNTERR_NO_MEMORY;
    if (s->varstat[k] == VSTAT_UPPER && lp->rowcopy && lp->rowcopy->valid) spx_rowcopy_negate_column(lp, k, clock);
    s->varstat[k] = VSTAT_FREE;
  }
  lp->status = 0;
  if (prob_has_lp_simplex_soln(lp) && s->basishead && prob_has_factor(lp)) spx_solve_basic_values(lp, s->xbasic, clock);
  if (lp->dual) lp->dual->phase = 0;
  detclock_charge(clock, 2 * uint64_t(count) + 1);
  return 0;
}

ratiotest *spx_pivot_ratio_record(vntenv *env, vntlp *lp, int *status) {
  *status = 0;
  ratiotest *rt = spx_ratio_create(env, std::max(lp->lpdata->nrows, 1), status);
  if (!rt) {
    if (!*status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  spx_ratio_init_primal(rt, env, lp);
  rt->flip = 0;
  rt->pivtol = PIV_TOL;
  rt->harristol = env->gen->EPRHS;
  return rt;
}

primal_ratio_in spx_pivot_ratio_input(const vntlp *lp, int32_t q, const double *lb, const double *ub, const double *qlb,
                                      const double *qub) {
  primal_ratio_in in;
  in.x = lp->soln->xbasic;
  in.lb = lb;
  in.ub = ub;
  in.head = lp->soln->basishead;
  in.entering = q;
  in.elb = qlb;
  in.eub = qub;
  in.entering_structural = q < lp->lpdata->ncolsext;
  return in;
}

int spx_pivot_row_in(vntenv *env, vntlp *lp, int32_t g, const std::vector<char> &held) {
  const lpdata *d = lp->lpdata;
  lpsoln *s = lp->soln;
  const int m = d->nrows;
  if (s->varstat[g] == VSTAT_BASIC) return 0;
  s->varstat[g] = VSTAT_FREE;
  std::vector<double> w;
  workvec *col = solve_column(env, lp, g, w);
  // Bounds by position; a held (free basic) row variable never blocks.
  std::vector<double> blb(static_cast<size_t>(std::max(m, 1))), bub(static_cast<size_t>(std::max(m, 1)));
  for (int p = 0; p < m; ++p) {
    const int32_t h = s->basishead[p];
    if (held[size_t(h)]) {
      blb[size_t(p)] = -1e20;
      bub[size_t(p)] = 1e20;
    } else {
      spx_var_bounds(lp, h, &blb[size_t(p)], &bub[size_t(p)]);
    }
  }
  double glb, gub;
  spx_var_bounds(lp, g, &glb, &gub);
  int st = 0;
  ratiotest *rt = spx_pivot_ratio_record(env, lp, &st);
  if (!rt) return st;
  // Judged by the pivot size alone.
  rt->relaxed = 1;
  const primal_ratio_in in = spx_pivot_ratio_input(lp, g, blb.data(), bub.data(), &glb, &gub);
  const double slope = s->dj[g];
  detclock *clock = env_clock(env);
  int res = spx_primal_ratio_for_core(rt, in, 'I', col, slope, NO_LIMIT, clock);
  if (res == RATIO_REFUSED || res == RATIO_UNBOUNDED)
    res = spx_primal_ratio_for_core(rt, in, 'D', col, slope, NO_LIMIT, clock);
  const int p = rt->result, leavestat = rt->leavestat;
  spx_ratio_free(&rt);
  if (res == RATIO_REFUSED || res == RATIO_UNBOUNDED || p < 0) return ERR_PIVOT_REFUSED;
  const int32_t h = s->basishead[p];
  return change_basis(env, lp, g, p, h >= d->ncolsext ? VSTAT_LOWER : leavestat);
}

int spx_pivot_col_out(vntenv *env, vntlp *lp, int p) {
  std::vector<double> alpha;
  tableau_row(env, lp, p, alpha);
  ratio_result r = dual_ratio(lp, alpha, p, true);
  if (r.status != 0) r = dual_ratio(lp, alpha, p, false);
  if (r.status != 0) return ERR_PIVOT_REFUSED;
  return change_basis(env, lp, r.index, p, VSTAT_LOWER);
}
