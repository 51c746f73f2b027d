// Solution queries: the solution of the last optimization in the user's
// terms (unscaled, range columns hidden behind the slack of their row, the
// user's sign conventions), row activities and infeasibilities.
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "problem/prob_util.h"

namespace {

// The incumbent store of the MIP subsystem answers through its hook.
bool mip_has_incumbent(const vntlp *lp) {
  const prob_hooks &h = prob_hooks_get();
  return h.mip_has_incumbent && h.mip_has_incumbent(lp);
}

// The incumbent's objective and values of a MIP; 1217 without one.
int mip_values(vntenv *env, vntlp *lp, double *obj, double *x, int b, int e) {
  const prob_hooks &h = prob_hooks_get();
  return h.mip_incumbent_values ? h.mip_incumbent_values(env, lp, obj, x, b, e) : VNTERR_NO_SOLN;
}

// The row of range column j (its single matrix entry).
int32_t range_row(const lpdata *d, int32_t j) { return d->matind[d->matbeg[j]]; }

// The row whose slack is variable h >= ncolsext, or -1 (artificial columns
// beyond the slack columns belong to no slack).
int32_t slack_row(const lpdata *d, int32_t h) {
  return (h >= d->ncolsext && h < d->ncolsslack) ? d->slackrow[h - d->ncolsext] : -1;
}

// Multiplier of duals and reduced costs: the objective sense, or 1 for a
// simplex solution its own method has not confirmed.
double dual_sign(const vntlp *lp) { return prob_simplex_soln_unconfirmed(lp) ? 1.0 : double(lp->lpdata->objsen); }

bool rebuildable(const lpsoln *s) { return s->varstat && s->basishead && s->xbasic; }

// Calls put(variable, stored value) for each basic variable and each primal
// superbasic of the record.
template <class F> void for_each_basic_and_super(const lpdata *d, const lpsoln *s, F put) {
  for (int32_t p = 0; p < d->nrows; ++p) put(s->basishead[p], s->xbasic[p], false);
  if (s->sbcols)
    for (int32_t k = 0; k < s->sbcols->count; ++k) put(s->sbcols->elem[k], s->sbcols->val[k], true);
}

int get_x(const vntlp *lp, double *x, int b, int e) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  if (s->x) {
    for (int j = b; j <= e; ++j) x[j - b] = s->x[j] / qry_colfac(d, j);
    return 0;
  }
  if (!rebuildable(s)) return VNTERR_NULL_POINTER;
  for (int j = b; j <= e; ++j) {
    int st = s->varstat[j];
    x[j - b] = st == VSTAT_LOWER ? d->lb[j] : st == VSTAT_UPPER ? d->ub[j] : 0.0;
  }
  for_each_basic_and_super(d, s, [&](int32_t h, double v, bool) {
    if (h >= b && h <= e) x[h - b] = v;
  });
  for (int j = b; j <= e; ++j) x[j - b] /= qry_colfac(d, j);
  return 0;
}

// Under the hidden FASTMIP setting 3 (or 2 unless the objective limit
// stopped the run) the stored duals are recomputed from the factor first:
// y' B = c' with the simplex's basic costs (bcost) as c'. The recomputed
// values stay in the record.
void refresh_pi(vntenv *env, vntlp *lp) {
  int64_t fast = param_get_intval(env, VNT_PARAM_FASTMIP);
  if (!(fast == 3 || (fast == 2 && lp->status != VNT_STAT_ABORT_OBJ_LIM))) return;
  lpsoln *s = lp->soln;
  if (!s->basishead || !s->bcost || qry_factor_dim(lp->factor) <= 0) return;
  if (qry_factor_dim(lp->factor) != lp->lpdata->nrows) return;
  qry_factor_btran(lp->factor, s->pi, s->bcost, env_clock(env));
}

int get_pi(vntenv *env, vntlp *lp, double *pi, int b, int e) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  if (!s->pi) return VNTERR_NULL_POINTER;
  refresh_pi(env, lp);
  double sg = dual_sign(lp);
  for (int i = b; i <= e; ++i) pi[i - b] = sg * s->pi[i] / qry_rowfac(d, i);
  return 0;
}

int get_slack(const vntlp *lp, double *slack, int b, int e) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  auto in = [b, e](int32_t i) { return i >= b && i <= e; };
  if (s->rowval) {
    for (int i = b; i <= e; ++i) slack[i - b] = d->sense[i] == 'G' ? -s->rowval[i] : s->rowval[i];
    if (d->ncolsext > d->ncols && !s->x) return VNTERR_NULL_POINTER;
    for (int32_t j = d->ncols; j < d->ncolsext; ++j) {
      int32_t i = range_row(d, j);
      if (in(i)) slack[i - b] = s->x[j];
    }
    for (int i = b; i <= e; ++i) slack[i - b] *= qry_rowfac(d, i);
    return 0;
  }
  if (!rebuildable(s)) return VNTERR_NULL_POINTER;
  for (int i = b; i <= e; ++i) slack[i - b] = 0.0;
  for (int32_t j = d->ncols; j < d->ncolsext; ++j) {
    int32_t i = range_row(d, j);
    int st = s->varstat[j];
    if (in(i) && (st == VSTAT_LOWER || st == VSTAT_UPPER))
      slack[i - b] = (st == VSTAT_LOWER ? d->lb[j] : d->ub[j]) / qry_colfac(d, j);
  }
  for_each_basic_and_super(d, s, [&](int32_t h, double v, bool) {
    if (h >= d->ncols && h < d->ncolsext) {
      int32_t i = range_row(d, h);
      if (in(i)) slack[i - b] = v / qry_colfac(d, h);
    } else {
      int32_t i = slack_row(d, h);
      if (i >= 0 && in(i)) slack[i - b] = d->sense[i] == 'G' ? -v : v;
    }
  });
  for (int i = b; i <= e; ++i)
    if (d->sense[i] != 'R') slack[i - b] *= qry_rowfac(d, i);
  return 0;
}

int get_dj(const vntlp *lp, double *dj, int b, int e) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  if (!s->dj) return VNTERR_NULL_POINTER;
  double sg = dual_sign(lp);
  for (int j = b; j <= e; ++j) {
    dj[j - b] = sg * s->dj[j] * qry_colfac(d, j);
    if (s->varstat && s->varstat[j] == VSTAT_UPPER) dj[j - b] = -dj[j - b];
  }
  return 0;
}

uint64_t span(int b, int e) { return e >= b ? uint64_t(e - b + 1) : 0; }

}  // namespace

int prob_get_solution(vntenv *env, vntlp *lp, int *lpstat, double *objval, double *x, double *pi, double *slack,
                      double *dj, int rowbegin, int rowend, int colbegin, int colend) {
  if (lpstat) *lpstat = lp->status;
  // Internal callers reach here without the API's checks: a problem whose
  // solve stopped before it had a solution has none to give.
  if (!lp->soln) return VNTERR_NO_SOLN;
  if (objval) *objval = lp->soln->objval;
  int st = 0;
  if (x && (st = get_x(lp, x, colbegin, colend))) return st;
  if (pi && (st = get_pi(env, lp, pi, rowbegin, rowend))) return st;
  if (slack && (st = get_slack(lp, slack, rowbegin, rowend))) return st;
  if (dj && (st = get_dj(lp, dj, colbegin, colend))) return st;
  uint64_t nr = span(rowbegin, rowend), nc = span(colbegin, colend);
  env_charge(env, 3 * ((x ? nc : 0) + (pi ? nr : 0) + (slack ? nr : 0) + (dj ? nc : 0)) + 4);
  return 0;
}

int prob_get_x(vntenv *env, vntlp *lp, double *x, int begin, int end) {
  return prob_get_solution(env, lp, nullptr, nullptr, x, nullptr, nullptr, nullptr, 0, -1, begin, end);
}
int prob_get_pi(vntenv *env, vntlp *lp, double *pi, int begin, int end) {
  return prob_get_solution(env, lp, nullptr, nullptr, nullptr, pi, nullptr, nullptr, begin, end, 0, -1);
}
int prob_get_slack(vntenv *env, vntlp *lp, double *slack, int begin, int end) {
  return prob_get_solution(env, lp, nullptr, nullptr, nullptr, nullptr, slack, nullptr, begin, end, 0, -1);
}
int prob_get_dj(vntenv *env, vntlp *lp, double *dj, int begin, int end) {
  return prob_get_solution(env, lp, nullptr, nullptr, nullptr, nullptr, nullptr, dj, 0, -1, begin, end);
}

namespace {

// Preconditions of a query for primal values (x, slacks, activities) or
// dual values (pi, dj).
int need_solution(const vntlp *lp, bool dual) {
  if (prob_is_mip(lp)) {
    if (dual) return VNTERR_NOT_FOR_MIP;
    return mip_has_incumbent(lp) ? VNTERR_NO_INT_X : VNTERR_NO_SOLN;
  }
  if (!prob_has_solution(lp)) return VNTERR_NO_SOLN;
  if (dual && !prob_has_dual_values(lp)) return VNTERR_NO_DUAL_SOLN;
  return 0;
}

enum class vec { x, pi, slack, dj };

int slacks_of_x(const lpdata *d, const double *x, double *slack);

// Slacks rows b..e of a MIP's incumbent, formed from its whole x.
int mip_slacks(vntenv *env, vntlp *lp, double *out, int b, int e) {
  const lpdata *d = lp->lpdata;
  double *x = mem_alloc_n<double>(d->ncols > 0 ? d->ncols : 1);
  double *all = mem_alloc_n<double>(d->nrows > 0 ? d->nrows : 1);
  int st = x && all ? 0 : VNTERR_NO_MEMORY;
  if (!st) st = mip_values(env, lp, nullptr, x, 0, d->ncols - 1);
  if (!st) st = slacks_of_x(d, x, all);
  if (!st)
    for (int i = b; i <= e; ++i) out[i - b] = all[i];
  mem_free(&x);
  mem_free(&all);
  return st;
}

// VNTgetx, VNTgetpi, VNTgetdj: checks, merge, range, preconditions.
// VNTgetslack: the range is checked against the count with pending rows
// before the merge.
int vector_query(VNTCENVptr env, VNTCLPptr lp, const char *fname, vec which, double *out, int begin, int end) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  bool rows = which == vec::pi || which == vec::slack;
  bool early = which == vec::slack;
  if (int st = qry_open(e, &q, false, false)) return f.ret(st);
  if (!out) return f.ret(VNTERR_NULL_POINTER);
  if (early)
    if (int st = qry_range(e, fname, begin, end, prob_num_rows(q))) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    if (!early)
      if (int st = qry_range(e, fname, begin, end, rows ? q->lpdata->nrows : q->lpdata->ncols)) return st;
    if (which == vec::x && prob_is_mip(q)) return mip_values(e, q, nullptr, end < begin ? nullptr : out, begin, end);
    if (which == vec::slack && prob_is_mip(q) && mip_has_incumbent(q))
      return end < begin ? 0 : mip_slacks(e, q, out, begin, end);
    if (int st = need_solution(q, which == vec::pi || which == vec::dj)) return st;
    if (end < begin) return 0;
    switch (which) {
      case vec::x: return prob_get_x(e, q, out, begin, end);
      case vec::pi: return prob_get_pi(e, q, out, begin, end);
      case vec::slack: return prob_get_slack(e, q, out, begin, end);
      default: return prob_get_dj(e, q, out, begin, end);
    }
  });
}

// User slacks of every row for a given user x: rhs - Ax ('L', 'E', 'G') or
// Ax - rhs ('R'), formed in internal units and scaled back.
int slacks_of_x(const lpdata *d, const double *x, double *slack) {
  double *act = mem_alloc_n<double>(d->nrows);
  if (!act) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < d->nrows; ++i) act[i] = 0.0;
  for (int32_t j = 0; j < d->ncols; ++j) {
    double xj = x[j] * qry_colfac(d, j);
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) act[d->matind[p]] += d->matval[p] * xj;
  }
  for (int32_t i = 0; i < d->nrows; ++i) {
    double s = d->sense[i] == 'R' ? act[i] - d->rhs[i] : d->rhs[i] - act[i];
    slack[i] = s * qry_rowfac(d, i);
  }
  mem_free(&act);
  return 0;
}

// Infeasibility of a row from its user slack: positive above the upper
// limit, negative below the lower one.
double row_infeas(char sense, double s, double rng) {
  switch (sense) {
    case 'E': return -s;
    case 'L': return s > 0 ? 0.0 : -s;
    case 'G': return s < 0 ? 0.0 : -s;
    default:
      if (rng > 0) return s < 0 ? s : s > rng ? s - rng : 0.0;
      return s > 0 ? s : s < rng ? s - rng : 0.0;
  }
}

// Bound infeasibility of a column value; a semi-continuous or semi-integer
// column may also be 0.
double col_infeas(char type, double v, double l, double u) {
  if (v >= l && v <= u) return 0.0;
  if (v > u) return v - u;
  if (type == 'S' || type == 'N') {
    if (v == 0.0) return 0.0;
    // Below zero the column is short of its off state 0.
    return v > 0 ? v - l : v;
  }
  return v - l;
}

// The frame of VNTgetax, VNTgetrowinfeas and VNTgetcolinfeas: handles, the
// output, the range against the count with pending items, then body().
template <class Body>
int derived_query(VNTCENVptr env, VNTCLPptr lp, const char *fname, bool rows, double *out, int begin, int end,
                  Body body) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, false)) return f.ret(st);
  if (!out) return f.ret(VNTERR_NULL_POINTER);
  if (int st = qry_range(e, fname, begin, end, rows ? prob_num_rows(q) : prob_num_cols(q))) return f.ret(st);
  return f.run([&] { return body(e, q); });
}

}  // namespace

extern "C" {

int VNTgetx(VNTCENVptr env, VNTCLPptr lp, double *x, int begin, int end) {
  return vector_query(env, lp, "VNTgetx", vec::x, x, begin, end);
}
int VNTgetpi(VNTCENVptr env, VNTCLPptr lp, double *pi, int begin, int end) {
  return vector_query(env, lp, "VNTgetpi", vec::pi, pi, begin, end);
}
int VNTgetslack(VNTCENVptr env, VNTCLPptr lp, double *slack, int begin, int end) {
  return vector_query(env, lp, "VNTgetslack", vec::slack, slack, begin, end);
}
int VNTgetdj(VNTCENVptr env, VNTCLPptr lp, double *dj, int begin, int end) {
  return vector_query(env, lp, "VNTgetdj", vec::dj, dj, begin, end);
}

int VNTsolution(VNTCENVptr env, VNTCLPptr lp, int *lpstat_p, double *objval_p, double *x, double *pi, double *slack,
                double *dj) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, true)) return f.ret(st);
  return f.run([&] {
    bool dual = pi || dj;
    const lpdata *d = q->lpdata;
    if (prob_is_mip(q) && !dual) {
      // A MIP answers with its incumbent; slacks follow from its values.
      double *all = slack ? mem_alloc_n<double>(d->ncols) : nullptr;
      if (slack && !all) return VNTERR_NO_MEMORY;
      int st = mip_values(e, q, objval_p, slack ? all : x, 0, d->ncols - 1);
      if (!st && slack) {
        if (x && d->ncols > 0) std::memcpy(x, all, sizeof(double) * size_t(d->ncols));
        st = slacks_of_x(d, all, slack);
      }
      mem_free(&all);
      if (!st && lpstat_p) *lpstat_p = q->status;
      return st;
    }
    if (int st = need_solution(q, dual)) return st;
    return prob_get_solution(e, q, lpstat_p, objval_p, x, pi, slack, dj, 0, d->nrows - 1, 0, d->ncols - 1);
  });
}

int VNTsolninfo(VNTCENVptr env, VNTCLPptr lp, int *solnmethod_p, int *solntype_p, int *pfeasind_p, int *dfeasind_p) {
  api_frame f(env);
  int method = VNT_ALG_NONE, type = VNT_NO_SOLN, pfeas = 0, dfeas = 0;
  vntlp *q = const_cast<vntlp *>(lp);
  int st = qry_open(const_cast<vntenv *>(env), &q, false, true);
  if (!st && prob_is_mip(q)) {
    // A MIP's solution is its incumbent; the statuses of a feasibility
    // optimization are no feasible solution.
    const int stat = q->status;
    const bool relaxed = is_mip_feasopt_status(stat);
    const prob_hooks &h = prob_hooks_get();
    if (h.mip_has_state && h.mip_has_state(q)) method = relaxed ? VNT_ALG_FEASOPT : VNT_ALG_MIP;
    if (mip_has_incumbent(q)) {
      type = VNT_PRIMAL_SOLN;
      if (!relaxed) {
        pfeas = 1;
        // Beyond the two optimal statuses the solution is dual feasible
        // where populate proved the pool's best solution optimal (a gap
        // closed within its tolerances).
        if (stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_INFEAS)
          dfeas = 1;
        else
          dfeas = h.pool_dual_mark && h.pool_dual_mark(q) ? 1 : 0;
      }
    }
  } else if (!st && prob_has_solution(q)) {
    method = q->soln->method;
    pfeas = q->soln->pfeas;
    dfeas = q->soln->dfeas;
    bool duals = prob_has_dual_values(q);
    type = duals ? (prob_has_basis(q) ? VNT_BASIC_SOLN : VNT_NONBASIC_SOLN) : VNT_PRIMAL_SOLN;
  }
  if (solnmethod_p) *solnmethod_p = method;
  if (solntype_p) *solntype_p = type;
  if (pfeasind_p) *pfeasind_p = pfeas;
  if (dfeasind_p) *dfeasind_p = dfeas;
  return f.ret(st);
}

int VNTgetobjval(VNTCENVptr env, VNTCLPptr lp, double *objval_p) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, false)) return f.ret(st);
  if (!objval_p) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (int st = prob_complete(e, q)) return st;
    if (prob_is_mip(q)) return mip_values(e, q, objval_p, nullptr, 0, -1);
    if (int st = need_solution(q, false)) return st;
    return prob_get_solution(e, q, nullptr, objval_p, nullptr, nullptr, nullptr, nullptr, 0, -1, 0, -1);
  });
}

int VNTgetax(VNTCENVptr env, VNTCLPptr lp, double *x, int begin, int end) {
  return derived_query(env, lp, "VNTgetax", true, x, begin, end, [&](vntenv *e, vntlp *q) {
    if (int st = need_solution(q, false)) return st;
    if (int st = prob_complete(e, q)) return st;
    if (end < begin) return 0;
    if (int st = prob_get_slack(e, q, x, begin, end)) return st;
    const lpdata *d = q->lpdata;
    for (int i = begin; i <= end; ++i) {
      double rhs = d->rhs[i] * qry_rowfac(d, i);
      x[i - begin] = d->sense[i] == 'R' ? rhs + x[i - begin] : rhs - x[i - begin];
    }
    env_charge(e, 3 * span(begin, end) + 1);
    return 0;
  });
}

int VNTgetrowinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin, int end) {
  return derived_query(env, lp, "VNTgetrowinfeas", true, infeasout, begin, end, [&](vntenv *e, vntlp *q) {
    if (int st = prob_complete(e, q)) return st;
    const lpdata *d = q->lpdata;
    if (x) {
      if (int st = prob_check_nan(e, d->ncols, x)) return st;
      double *all = mem_alloc_n<double>(d->nrows);
      if (!all) return VNTERR_NO_MEMORY;
      int st = slacks_of_x(d, x, all);
      for (int i = begin; !st && i <= end; ++i) infeasout[i - begin] = all[i];
      mem_free(&all);
      if (st) return st;
    } else {
      if (int st = need_solution(q, false)) return st;
      if (end >= begin)
        if (int st = prob_get_slack(e, q, infeasout, begin, end)) return st;
    }
    for (int i = begin; i <= end; ++i)
      infeasout[i - begin] = row_infeas(d->sense[i], infeasout[i - begin], d->rngval ? d->rngval[i] : 0.0);
    env_charge(e, 3 * span(begin, end) + 1);
    return 0;
  });
}

int VNTgetcolinfeas(VNTCENVptr env, VNTCLPptr lp, const double *x, double *infeasout, int begin, int end) {
  return derived_query(env, lp, "VNTgetcolinfeas", false, infeasout, begin, end, [&](vntenv *e, vntlp *q) {
    if (int st = prob_complete(e, q)) return st;
    const lpdata *d = q->lpdata;
    if (x) {
      if (int st = prob_check_nan(e, d->ncols, x)) return st;
      for (int j = begin; j <= end; ++j) infeasout[j - begin] = x[j];
    } else {
      if (int st = qry_range(e, "VNTgetx", begin, end, d->ncols)) return st;
      if (int st = need_solution(q, false)) return st;
      if (end >= begin)
        if (int st = prob_get_x(e, q, infeasout, begin, end)) return st;
    }
    for (int j = begin; j <= end; ++j) {
      char t = d->ctype ? d->ctype[j] : 'C';
      infeasout[j - begin] = col_infeas(t, infeasout[j - begin], qry_unscale_lb(d, j), qry_unscale_ub(d, j));
    }
    env_charge(e, 3 * span(begin, end) + 1);
    return 0;
  });
}

}  // extern "C"
