// One dual simplex iteration: the leaving row by dual steepest-edge
// pricing, the pivot row, the engine's dual ratio test (Harris passes,
// grouped bound flipping, cost shifting), the update of duals, reduced
// costs, basic values and weights, and the basis change.
//
// The engine's routines read reduced costs and pivot-row entries signed so
// that a nonbasic variable at its upper bound looks like one at its lower
// bound; the step translates its unsigned values into that form.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "env.h"
#include "lp.h"
#include "lpopt_dual_run.h"
#include "probrecords.h"
#include "spx_dprice.h"
#include "spx_ratio.h"

namespace {

bool is_finite(double v) { return std::fabs(v) < DUAL_INF; }

// Leaving row: the steepest-edge choice among rows whose basic value is
// outside its working bounds, rows marked as tried skipped. Returns -1 when
// every basic value is feasible.
int choose_leaving(dualrun &r, double *delta_out) {
  double *values = r.wk;
  for (int p = 0; p < r.m; ++p) {
    const int j = r.head[p];
    const double x = r.xb[p];
    double delta = 0;
    if (x < r.lbw[j] - r.feastol)
      delta = x - r.lbw[j];
    else if (x > r.ubw[j] + r.feastol)
      delta = x - r.ubw[j];
    values[p] = -delta * delta;
  }
  const double *weights = spx_dual_kind_full(r.ds->kind) ? nullptr : r.wt;
  const int p = spx_dual_pick_row(r.m, values, weights, r.ds->rowmark, 0.0, r.clock);
  if (p >= 0) {
    const int j = r.head[p];
    *delta_out = r.xb[p] < r.lbw[j] ? r.xb[p] - r.lbw[j] : r.xb[p] - r.ubw[j];
  }
  return p;
}

// Signed reduced cost of nonbasic variable j (nonnegative = dual feasible
// at its bound).
double signed_dj(const dualrun &r, int j) { return r.status[j] == VSTAT_UPPER ? -r.dj[j] : r.dj[j]; }

// Cost shifting asked for by the ratio test: the cost of j moves so that
// its signed reduced cost becomes *d.
int shift_cost(void *ctx, int j, double *d) {
  dualrun &r = *static_cast<dualrun *>(ctx);
  const double want = r.status[j] == VSTAT_UPPER ? -*d : *d;
  r.c[j] += want - r.dj[j];
  r.dj[j] = want;
  r.ds->val2[j] = *d;
  r.shifted = 1;
  return 1;
}

// Exact steepest-edge update of the weights for a pivot at position p with
// the entering column in r.col and the leaving row of B^-1 in r.rho.
// The update mode (exact or approximate) is the pricing record's.
void update_weights(dualrun &r, int p) {
  dsenorms w{};
  w.m = r.m;
  w.weights = r.wt;
  w.tau = r.tau;
  w.mode = r.ds->dse ? r.ds->dse->mode : 0;
  double beta = 0;
  for (int i = 0; i < r.m; ++i) beta += r.rho[i] * r.rho[i];
  if (w.mode == 0) {
    std::memcpy(r.tau, r.rho, sizeof(double) * size_t(r.m));
    dual_ftran(r, r.tau);
  }
  workvec colv{r.m, 0, r.list, r.col};
  for (int i = 0; i < r.m; ++i)
    if (r.col[i] != 0) colv.ind[colv.count++] = i;
  spx_dse_update_weights(&w, &colv, p, beta, r.clock);
}

}  // namespace

bool dual_mark_tried(dualrun &r, int p) {
  dualstate *ds = r.ds;
  if (ds->rowmark[p] == DUAL_ROW_TRIED) return true;
  if (!ds->tried || ds->ntried >= DPRICE_DROPPED) return false;
  ds->rowmark[p] = DUAL_ROW_TRIED;
  ds->tried[ds->ntried++] = p;
  return true;
}

void dual_clear_tried(dualrun &r) {
  dualstate *ds = r.ds;
  for (int k = 0; k < ds->ntried; ++k) ds->rowmark[ds->tried[k]] = 0;
  ds->ntried = 0;
}

int dual_iterate_once(dualrun &r) {
  double delta = 0;
  const int p = choose_leaving(r, &delta);
  if (p < 0) return r.ds->ntried > 0 ? DUAL_STEP_ALLTRIED : DUAL_STEP_OPTIMAL;
  const int leave = r.head[p];
  const double s = delta < 0 ? 1.0 : -1.0;  // +1: leaves at its lower bound
  const int nv = r.n + r.basis.nart;

  // Row p of the basis inverse and the pivot row; the ratio test sees the
  // signed row and reduced costs of the nonbasic variables that can move.
  std::fill(r.rho, r.rho + r.m, 0.0);
  r.rho[p] = 1.0;
  dual_btran(r, r.rho);
  workvec alpha{nv, 0, r.list, r.asig};
  double *dsig = r.ds->val2;
  int has_free = 0;
  uint64_t work = 0;
  for (int j = 0; j < nv; ++j) {
    r.arow[j] = 0;
    if (r.status[j] == VSTAT_BASIC || r.lbw[j] == r.ubw[j]) continue;
    const double a = dual_column_dot(r, j, r.rho);
    ++work;
    r.arow[j] = a;
    if (a == 0) continue;
    const bool up = r.status[j] == VSTAT_UPPER;
    has_free |= r.status[j] == VSTAT_FREE;
    alpha.val[j] = up ? -a : a;
    alpha.ind[alpha.count++] = j;
    dsig[j] = signed_dj(r, j);
  }
  env_charge(r.env, work + uint64_t(nv));

  dual_ratio_in in;
  in.d = dsig;
  in.status = r.status;
  in.lb = r.lbw;
  in.ub = r.ubw;
  in.ns = nv;
  in.has_free = has_free;
  in.itcnt = r.itcnt;
  in.feastol = r.feastol;
  in.shift.shift = shift_cost;
  in.shift.ctx = &r;
  in.lengths_off = r.repairs > 0 || r.markowitz >= 0.1;
  ratiotest *rt = r.ds->ratio;
  rt->flip = r.ds->fliplimit != 0;
  const int rst = spx_dual_ratio_core(rt, in, s > 0 ? 'D' : 'I', &alpha, RATIO_INF, std::fabs(delta), r.clock);
  for (int k = 0; k < alpha.count; ++k) alpha.val[alpha.ind[k]] = 0;
  if (rst == RATIO_UNBOUNDED || (rst == RATIO_OK && rt->result < 0)) {
    // No entering variable: the dual ray is unbounded and the problem is
    // primal infeasible (the caller verifies on a fresh factor).
    r.nflips = 0;
    r.lp->soln->divvar = leave;  // the basic variable that proves it
    return DUAL_STEP_INFEASIBLE;
  }
  if (rst == RATIO_REFUSED) {
    // Only unacceptable pivots in this row: try another one.
    return dual_mark_tried(r, p) ? DUAL_STEP_REFUSED : DUAL_STEP_ALLTRIED;
  }
  const int q = rt->result;
  r.nflips = spx_ratio_flip_list(rt, r.flips, r.clock);

  // Entering column.
  std::fill(r.col, r.col + r.m, 0.0);
  dual_for_column(r, q, [&](int i, double a) { r.col[i] = a; });
  dual_ftran(r, r.col);
  const double ap = r.col[p];
  if (std::fabs(ap - r.arow[q]) > 1e-7 * (1.0 + std::fabs(ap)) || ap == 0) {
    // The row and the column disagree: the factor has lost accuracy.
    return DUAL_REJECTED;
  }
  // Dual step; a slightly infeasible entering reduced cost is shifted to 0.
  double t = -r.dj[q] / (s * r.arow[q]);
  if (t < 0) {
    r.c[q] -= r.dj[q];
    r.dj[q] = 0;
    r.shifted = 1;
    t = 0;
  }
  if (t != 0) {
    const double st = s * t;
    for (int j = 0; j < nv; ++j)
      if (r.status[j] != VSTAT_BASIC && r.arow[j] != 0) r.dj[j] += st * r.arow[j];
    for (int i = 0; i < r.m; ++i) r.y[i] -= st * r.rho[i];
    r.degenerate_run = 0;
  } else {
    ++r.degenerate_run;
  }
  r.dj[leave] = s * t;
  r.dj[q] = 0;
  // Bound flips and their effect on the basic values.
  if (r.nflips > 0) {
    std::fill(r.wk, r.wk + r.m, 0.0);
    for (int k = 0; k < r.nflips; ++k) {
      const int j = r.flips[k];
      const double from = dual_nonbasic_value(r, j);
      r.status[j] = r.status[j] == VSTAT_LOWER ? VSTAT_UPPER : VSTAT_LOWER;
      const double dx = dual_nonbasic_value(r, j) - from;
      dual_for_column(r, j, [&](int i, double a) { r.wk[i] += a * dx; });
    }
    dual_ftran(r, r.wk);
    for (int i = 0; i < r.m; ++i) r.xb[i] -= r.wk[i];
  }
  // Steepest-edge weights by the engine's exact update: tau = B^-1 rho
  // before the change (full pricing keeps no weights).
  if (!spx_dual_kind_full(r.ds->kind)) update_weights(r, p);
  // Primal step.
  const double bound = s > 0 ? r.lbw[leave] : r.ubw[leave];
  const double theta = (r.xb[p] - bound) / ap;
  const double xq = dual_nonbasic_value(r, q);
  for (int i = 0; i < r.m; ++i)
    if (r.col[i] != 0) r.xb[i] -= theta * r.col[i];
  r.xb[p] = xq + theta;
  // Basis change.
  r.status[leave] = (s > 0 || r.lbw[leave] == r.ubw[leave]) ? VSTAT_LOWER : VSTAT_UPPER;
  if (!is_finite(r.lbw[leave]) && !is_finite(r.ubw[leave])) r.status[leave] = VSTAT_FREE;
  r.status[q] = VSTAT_BASIC;
  r.head[p] = q;
  r.last_enter = q;
  r.last_leave = leave;
  r.last_flip_status = -1;
  env_charge(r.env, 4 * uint64_t(r.m));
  if (int st = dual_eta_push(r, p, r.col)) return st;
  return DUAL_STEP_OK;
}
