// Unpresolve of the LP roads: the reduced problem's solution fetched and
// mapped into the user's index space, the reduction stack replayed, the
// user's row conventions restored (ranged rows, 'G' rows), and the result
// stored as the user's solution (values only) or installed as the start of
// the user's problem (with a basis).
#include <cmath>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "lp/lpopt_starts.h"
#include "presolve/pre.h"
#include "presolve/pre_unpresolve.h"
#include "presolve/pre_values.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

// The reduced problem's solution in the user's index space (step 3), or
// zeros when there is none (taken as dual feasible); *dfeas the reduced
// solution's dual-feasibility flag. 0 or 1001.
int fetch_reduced(vntenv *env, const presolvestate *rec, double *x, double *pi, double *slack, double *dj, int *dfeas) {
  vntlp *red = rec->reduced;
  *dfeas = 1;
  if (!red || !prob_has_solution(red) || !prob_has_dual_values(red)) return 0;
  const lpdata *rd = red->lpdata;
  const int32_t rn = rd->ncols, rm = rd->nrows;
  double *rx = mem_calloc_n<double>(rn), *rdj = mem_calloc_n<double>(rn);
  double *rpi = mem_calloc_n<double>(rm), *rsl = mem_calloc_n<double>(rm);
  int st = (rx && rdj && rpi && rsl) ? 0 : VNTERR_NO_MEMORY;
  if (!st && prob_get_solution(env, red, nullptr, nullptr, rx, rpi, rsl, rdj, 0, rm - 1, 0, rn - 1) == 0) {
    if (rec->dual_mode == 1) {
      // The reduced problem is the dual: its primal feasibility is the
      // presolved problem's dual feasibility.
      pre_map_dual_vectors(rec, x, pi, slack, dj, rx, rpi, rsl, rdj);
      *dfeas = red->soln->pfeas;
    } else {
      pre_map_reduced_vectors(rec->col_status, rec->row_status, rec->ncols, rec->nrows, x, pi, rec->obj_sense, slack,
                              dj, rx, rpi, rsl, rdj);
      *dfeas = red->soln->dfeas;
    }
  }
  mem_free(&rx);
  mem_free(&rdj);
  mem_free(&rpi);
  mem_free(&rsl);
  return st;
}

// A basis status at a bound that bound strengthening moved is wrong for
// the user's problem: when some column sits at such a bound, every
// nonbasic column or tight row whose value is off its bound in the user's
// problem becomes superbasic. Returns the number made superbasic.
int32_t strengthening_repair(const presolvestate *rec, const lpdata *d, int32_t *cstat, int32_t *rstat, const double *x,
                             const double *slack) {
  const char *t = rec->tightened;
  auto at_moved_bound = [&](int32_t j, int32_t status) {
    return ((t[j] & 2) && status == VSTAT_LOWER) || ((t[j] & 1) && status == VSTAT_UPPER);
  };
  bool needed = false;
  for (int32_t j = 0; j < d->ncols && !needed; ++j) needed = at_moved_bound(j, cstat[j]);
  for (int32_t m = d->ncols; m < d->ncolsext && !needed; ++m)
    needed = at_moved_bound(m, rstat[d->matind[d->matbeg[m]]]);
  if (!needed) return 0;
  const double tol = rec->feas_tol;
  int32_t count = 0;
  auto off_bound = [&](int32_t j, int32_t status) {
    return (status == VSTAT_LOWER && std::fabs(x[j] - d->lb[j]) > tol) ||
           (status == VSTAT_UPPER && std::fabs(x[j] - d->ub[j]) > tol);
  };
  for (int32_t j = 0; j < d->ncols; ++j)
    if (off_bound(j, cstat[j])) {
      cstat[j] = VSTAT_FREE;
      ++count;
    }
  for (int32_t m = d->ncols; m < d->ncolsext; ++m) {
    const int32_t i = d->matind[d->matbeg[m]];
    if (off_bound(m, rstat[i])) {
      rstat[i] = VSTAT_FREE;
      ++count;
    }
  }
  for (int32_t i = 0; i < d->nrows; ++i)
    if (rstat[i] == VSTAT_LOWER && std::fabs(slack[i]) > tol) {
      rstat[i] = VSTAT_FREE;
      ++count;
    }
  return count;
}

}  // namespace

void pre_print_error_text(vntenv *env, int code) {
  if (const char *t = err_text(env, code)) msg_print(env->errch, "%s", t);
}

void pre_map_reduced_vectors(const int32_t *colmap, const int32_t *rowmap, int32_t ncols, int32_t nrows, double *x_out,
                             double *pi_out, double p, double *slack_out, double *dj_out, const double *x_in,
                             const double *pi_in, const double *slack_in, const double *dj_in) {
  if (pi_in)
    for (int32_t i = 0; i < nrows; ++i) {
      const int32_t r = rowmap[i];
      pi_out[i] = r >= 0 ? pi_in[r] * p : 0.0;
      slack_out[i] = r >= 0 ? slack_in[r] : 0.0;
    }
  for (int32_t j = 0; j < ncols; ++j) {
    const int32_t c = colmap[j];
    x_out[j] = c >= 0 ? x_in[c] : 0.0;
    if (dj_out) dj_out[j] = c >= 0 ? dj_in[c] * p : 0.0;
  }
}

void pre_restore_row_form(int values_only, const lpdata *d, int32_t *rstat, const int32_t *cstat, double *x,
                          double *slack, const int32_t *colmap, int32_t nrows) {
  if (!values_only)
    for (int32_t m = d->ncols; m < d->ncolsext; ++m) {
      const int32_t i = d->matind[d->matbeg[m]];
      if (rstat[i] != VSTAT_BASIC) rstat[i] = cstat[m];
    }
  for (int32_t i = 0; i < nrows; ++i)
    if (d->sense[i] == 'G') slack[i] = -slack[i];
  for (int32_t m = d->ncols; m < d->ncolsext; ++m) {
    if (colmap[m] >= 0) continue;
    const int32_t i = d->matind[d->matbeg[m]];
    x[m] += slack[i] / d->matval[d->matbeg[m]];
    slack[i] = 0;
  }
}

int pre_unpresolve_values(vntenv *env, vntlp *lp, int kind, int32_t *rstat, int32_t *cstat, double *x, double *slack,
                          double *pi, double *dj) {
  presolvestate *rec = lp->presolve;
  if (!rec) return VNTERR_PRESLV_NO_PROB;
  const lpdata *d = lp->lpdata;
  for (int32_t j = 0; j < rec->ncols; ++j) x[j] = dj[j] = 0.0;
  for (int32_t i = 0; i < rec->nrows; ++i) pi[i] = slack[i] = 0.0;
  int dfeas = 1;
  if (fetch_reduced(env, rec, x, pi, slack, dj, &dfeas)) {
    pre_print_error_text(env, VNTERR_PRESLV_START_LP);
    return VNTERR_NO_MEMORY;
  }
  const bool basis = kind == PRE_UNPRESOLVE_BASIS && rstat && cstat;
  if (int st = pre_unpresolve_lp(env, lp, rstat, cstat, x, slack, pi, dj, !basis, dfeas, 0, nullptr)) return st;
  pre_restore_row_form(!basis, d, rstat, cstat, x, slack, rec->col_status, d->nrows);
  return 0;
}

int pre_unpresolve_solution(vntenv *env, vntlp *lp, int kind, int32_t *rstat, int32_t *cstat) {
  presolvestate *rec = lp->presolve;
  if (!rec) return VNTERR_PRESLV_NO_PROB;
  const lpdata *d = lp->lpdata;
  double *x = mem_calloc_n<double>(rec->ncols), *dj = mem_calloc_n<double>(rec->ncols);
  double *pi = mem_calloc_n<double>(rec->nrows), *slack = mem_calloc_n<double>(rec->nrows);
  int st = 0;
  if (!x || !dj || !pi || !slack) {
    pre_print_error_text(env, VNTERR_PRESLV_START_LP);
    st = VNTERR_NO_MEMORY;
  }
  if (!st) st = pre_unpresolve_values(env, lp, kind, rstat, cstat, x, slack, pi, dj);
  // The reduced costs of Q columns follow from the rebuilt point, whatever
  // the replay left in them.
  if (!st && kind != PRE_UNPRESOLVE_BASIS && prob_is_qp(lp))
    st = pre_qp_column_duals(lp, rec->obj_sense, x, pi, dj, env_clock(env));
  if (!st) {
    const double z = pre_objective_from_x(lp, x, env_clock(env));
    lpsoln *s = lp->soln;
    if (s) s->objval = z;
    if (kind != PRE_UNPRESOLVE_BASIS) {
      if (s && s->x && s->rowval && s->pi && s->dj) {
        for (int32_t j = 0; j < d->ncolsext; ++j) {
          s->x[j] = x[j];
          s->dj[j] = dj[j];
        }
        for (int32_t i = 0; i < d->nrows; ++i) {
          s->rowval[i] = slack[i];
          s->pi[i] = pi[i];
        }
        const vntlp *red = rec->reduced;
        const bool swap = rec->dual_mode == 1;
        s->pfeas = !red ? 1 : red->soln ? (swap ? red->soln->dfeas : red->soln->pfeas) : 0;
        s->dfeas = !red ? 1 : red->soln ? (swap ? red->soln->pfeas : red->soln->dfeas) : 0;
      }
    } else {
      // Back to the user's signs for the start: 'G' slacks as the user
      // reads them, duals with the sign of the user's objective.
      for (int32_t i = 0; i < d->nrows; ++i) {
        if (d->sense[i] == 'G') slack[i] = -slack[i];
        pi[i] *= rec->obj_sense;
      }
      for (int32_t j = 0; j < d->ncols; ++j) dj[j] *= rec->obj_sense;
      const vntlp *red = rec->reduced;
      int32_t superbasic = env->mip->BNDSTRENIND == 1 && rec->tightened
                               ? strengthening_repair(rec, d, cstat, rstat, x, slack)
                               : 0;
      const bool all = env->gen->MEMORYEMPHASIS && red && red->status == VNT_STAT_OPTIMAL;
      // Under the dual formulation (and no repair) a column between its
      // bounds whose dual row is tight comes back superbasic: its value goes
      // with the start.
      if (superbasic == 0 && rec->dual_mode == 1)
        for (int32_t j = 0; j < d->ncols; ++j) superbasic += cstat[j] == VSTAT_FREE;
      const bool values = all || superbasic > 0;
      st = lpopt_install_start(env, lp, cstat, rstat, values ? x : nullptr, values ? slack : nullptr,
                               all ? dj : nullptr, all ? pi : nullptr, LPSTART_PRESOLVE);
      if (st) pre_print_error_text(env, VNTERR_PRESLV_FAIL_BASIS);
    }
  }
  mem_free(&x);
  mem_free(&dj);
  mem_free(&pi);
  mem_free(&slack);
  return st;
}
