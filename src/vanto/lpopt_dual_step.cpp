// One dual simplex iteration: choice of the leaving row by dual
// steepest-edge pricing, the pivot row, the ratio test with bound flipping
// and Harris tolerances, the update of duals, reduced costs, basic values
// and weights, and the basis change.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "env.h"
#include "lp.h"
#include "lpopt_dual_run.h"
#include "probrecords.h"

namespace {

bool is_finite(double v) { return std::fabs(v) < DUAL_INF; }

// Leaving row: the largest squared infeasibility over its weight, rows
// marked as tried skipped. Returns -1 when every basic value is feasible.
int choose_leaving(dualrun &r, double *delta_out) {
  int best = -1;
  double bestscore = 0, bestdelta = 0;
  const int32_t *mark = r.ds->rowmark;
  for (int p = 0; p < r.m; ++p) {
    if (mark[p] == DUAL_ROW_TRIED) continue;
    const int j = r.head[p];
    const double x = r.xb[p];
    double delta = 0;
    if (x < r.lbw[j] - r.feastol)
      delta = x - r.lbw[j];
    else if (x > r.ubw[j] + r.feastol)
      delta = x - r.ubw[j];
    else
      continue;
    const double score = delta * delta / r.wt[p];
    if (score > bestscore) {
      bestscore = score;
      best = p;
      bestdelta = delta;
    }
  }
  env_charge(r.env, uint64_t(r.m));
  *delta_out = bestdelta;
  return best;
}

// Dual slack of candidate j: how far its reduced cost may move toward the
// wrong sign before it becomes infeasible.
double dual_slack(const dualrun &r, int j) {
  switch (r.status[j]) {
    case VSTAT_LOWER: return r.dj[j];
    case VSTAT_UPPER: return -r.dj[j];
    default: return std::fabs(r.dj[j]);
  }
}

}  // namespace

int dual_iterate_once(dualrun &r) {
  double delta = 0;
  const int p = choose_leaving(r, &delta);
  if (p < 0) return DUAL_STEP_OPTIMAL;
  const int leave = r.head[p];
  const double s = delta < 0 ? 1.0 : -1.0;  // +1: leaves at its lower bound
  const int nv = r.n + r.basis.nart;

  // Row p of the basis inverse and the pivot row.
  std::fill(r.rho, r.rho + r.m, 0.0);
  r.rho[p] = 1.0;
  dual_btran(r, r.rho);
  int ncand = 0;
  uint64_t work = 0;
  for (int j = 0; j < nv; ++j) {
    r.arow[j] = 0;
    if (r.status[j] == VSTAT_BASIC || r.lbw[j] == r.ubw[j]) continue;
    const double a = dual_column_dot(r, j, r.rho);
    ++work;
    r.arow[j] = a;
    const double at = s * a;
    if (std::fabs(a) <= r.pivtol) continue;
    const int st = r.status[j];
    if ((st == VSTAT_LOWER && at < 0) || (st == VSTAT_UPPER && at > 0) || st == VSTAT_FREE) r.list[ncand++] = j;
  }
  env_charge(r.env, work + uint64_t(nv));

  // Ratio test: Harris groups; a group of boxed variables whose flips keep
  // the slope positive flips and the walk goes on.
  double slope = std::fabs(delta);
  r.nflips = 0;
  int q = -1;
  int nrem = ncand;
  while (nrem > 0) {
    double hb = 1e300;
    for (int k = 0; k < nrem; ++k) {
      const int j = r.list[k];
      hb = std::min(hb, (std::max(dual_slack(r, j), 0.0) + r.opttol) / std::fabs(r.arow[j]));
    }
    double drop = 0;
    bool all_boxed = true;
    int grp = 0;
    double bestalpha = 0;
    int bestj = -1;
    for (int k = 0; k < nrem; ++k) {
      const int j = r.list[k];
      const double ratio = std::max(dual_slack(r, j), 0.0) / std::fabs(r.arow[j]);
      if (ratio > hb) continue;
      std::swap(r.list[k], r.list[grp++]);
      if (is_finite(r.lbw[j]) && is_finite(r.ubw[j]))
        drop += std::fabs(r.arow[j]) * (r.ubw[j] - r.lbw[j]);
      else
        all_boxed = false;
      if (std::fabs(r.arow[j]) > bestalpha) {
        bestalpha = std::fabs(r.arow[j]);
        bestj = j;
      }
    }
    if (all_boxed && r.ds->fliplimit != 0 && slope - drop > 0 && r.nflips + grp <= r.cap) {
      slope -= drop;
      for (int k = 0; k < grp; ++k) r.flips[r.nflips++] = r.list[k];
      std::memmove(r.list, r.list + grp, sizeof(int) * size_t(nrem - grp));
      nrem -= grp;
      continue;
    }
    q = bestj;
    break;
  }
  if (q < 0) {
    // No entering variable: the dual ray is unbounded and the problem is
    // primal infeasible (the caller verifies on a fresh factor).
    r.nflips = 0;
    return DUAL_STEP_INFEASIBLE;
  }

  // Entering column.
  std::fill(r.col, r.col + r.m, 0.0);
  dual_for_column(r, q, [&](int i, double a) { r.col[i] = a; });
  dual_ftran(r, r.col);
  const double ap = r.col[p];
  if (std::fabs(ap - r.arow[q]) > 1e-7 * (1.0 + std::fabs(ap)) || std::fabs(ap) <= r.pivtol) {
    // The row and the column disagree: the factor has lost accuracy.
    return DUAL_REJECTED;
  }
  // Dual step; a slightly infeasible entering reduced cost is shifted to 0.
  double t = dual_slack(r, q) / std::fabs(r.arow[q]);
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
  // Steepest-edge weights: tau = B^-1 rho before the change.
  double beta = 0;
  for (int i = 0; i < r.m; ++i) beta += r.rho[i] * r.rho[i];
  std::memcpy(r.tau, r.rho, sizeof(double) * size_t(r.m));
  dual_ftran(r, r.tau);
  for (int i = 0; i < r.m; ++i) {
    if (i == p || r.col[i] == 0) continue;
    const double ratio = r.col[i] / ap;
    r.wt[i] = std::max(r.wt[i] + ratio * (ratio * beta - 2.0 * r.tau[i]), 1e-6);
  }
  r.wt[p] = std::max(beta / (ap * ap), 1e-6);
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
