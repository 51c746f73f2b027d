// Iterative refinement of the barrier's search direction with the factor of
// the iteration: the normal equations alone, or the whole Newton system of
// an LP whose dense columns are kept out of the factor.
#include <algorithm>
#include <cstring>

#include "barrier/bar_dirs.h"
#include "barrier/bar_engine.h"
#include "barrier/bar_kernels.h"
#include "barrier/bar_loop.h"
#include "barrier/bar_matvec.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"

namespace {

// The two ranges must not overlap.
void copy_n(double *dst, const double *src, int64_t len) {
  if (len > 0) std::memcpy(dst, src, size_t(len) * sizeof(double));
}

// dx = Θ∘([A S]' dy) - q, with the bordered dense columns taking their
// entries of dy.
int recover_dx(vntenv *env, barwork *work, double *dx, const double *dy) {
  bariterate *it = work->iterate;
  // This fills the whole of dx, so the entries of the dense columns have to be overwritten
  // afterwards; entry nrows + t of dy belongs to column list[t].
  if (int st = bar_primal_direction(env, work, it->colrhs, dx, dy)) return st;
  const densecols *d = work->dense;
  if (d && d->kind == 1)
    for (int32_t t = 0; t < d->count; ++t) dx[d->list[t]] = dy[work->view->nrows + t];
  return 0;
}

void print_line(vntenv *env, double orig, double refined, double target, int iters) {
  if (env->bar->BARDISPLAY >= 2)
    msg_print(env->resch, "Refinement - orig %.2e, refined %.2e, target %.2e, %d iter\n", orig, refined, target, iters);
}

}  // namespace

// Corrects dy by solving the normal equations again for the row residual, and rebuilds dx from dy
// each time. Returns 0 when refinement is not needed, the target is met or the rounds run out, 2
// when the residual stops falling, 3 when it is far too large for the direction, or else the
// status of a call that failed.
int bar_refine_ne(vntenv *env, barwork *work, int *iters, double P, double pivratio, double t) {
  *iters = 0;
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  detclock *clock = env_clock(env);
  const densecols *d = work->dense;
  // A large pivot ratio counts only against the size of P: for P = 1e-4 the second limit is 2e11,
  // so a ratio of 1e11 does not start the refinement by itself while 1e12 does.
  const bool needed = env->gen->NUMERICALEMPHASIS != 0 || (pivratio > 1e10 && pivratio > 1e16 * P / 5.0) ||
                      d != nullptr || v->nfree > 0;
  if (!needed) return 0;
  const int32_t m = v->nrows;
  const int64_t nm = int64_t(v->ncolsall) + m;
  const int32_t nd = d && d->kind == 1 ? d->count : 0;
  // With xnorm = 99 and P = 1e-6 the three terms are 1e-8, 1e-7 and 2e-7, so the target is 2e-7.
  const double T = std::max({1e-8, (pt->xnorm + 1.0) * 1e-9, P / 5.0});
  int st = 0;
  const bool hsd = it->hsdmode != 0;
  // Takes the dτ multiple of the second solution out again, because the residual below is that of
  // the first solution alone. The matching call after the loop puts it back.
  if (hsd && (st = bar_hsd_combine(env, work, v, pt, it, clock, -it->dtau))) return st;
  double R0 = BAR_NONE, Rmin = BAR_NONE, first = 0.0;
  bool accepted = false;
  int code = 0;
  // The right-hand side of the normal equations is overwritten by the residual from here on.
  double *r = it->nerhs;
  for (int i = 0;; ++i) {
    // Round 0 measures the direction as it came in; later rounds measure the candidate of the
    // round before.
    const double *src = i == 0 ? it->dx : it->refdx;
    if ((st = bar_matvec_ax(env, work, r, src))) return st;
    for (int32_t k = 0; k < m; ++k) r[k] -= it->presid[k];
    for (int32_t k = 0; k < nd; ++k) r[m + k] = 0.0;
    const double R = bar_norm1_counted(r, m, clock);
    const double rel = R / (bar_norm1_counted(src, nm, clock) + 1.0);
    Rmin = std::min(Rmin, R);
    if (i == 0) first = R;
    // Only dy is kept, since dx follows from it once the loop is done. A candidate that is no
    // better leaves dy at the last good one.
    if (i > 0 && R < R0) {
      copy_n(it->dy, it->refdy, int64_t(m) + nd);
      accepted = true;
    }
    *iters = i;
    if (R < T) break;
    if (R >= R0) {
      code = 2;
      break;
    }
    // Comes after the acceptance, so a candidate that lowered the residual is kept even when the
    // loop gives up here.
    if (!d && rel > 1000.0) {
      code = 3;
      break;
    }
    R0 = R;
    // The correction solves with the residual; hsdaux is free here.
    double *c = it->hsdaux;
    if ((st = bar_solve_normal(env, work, c, r))) return st;
    // The residual is product minus right-hand side, hence the minus sign. For 4·dy = 8 and dy =
    // 1.9 it is -0.4, c is -0.1 and the candidate is 2.0.
    for (int64_t k = 0; k < int64_t(m) + nd; ++k) it->refdy[k] = it->dy[k] - c[k];
    if ((st = recover_dx(env, work, it->refdx, it->refdy))) return st;
    detclock_charge(clock, uint64_t(m) + uint64_t(nd) + 1);
    if (i + 1 == 10) {
      *iters = 10;
      break;
    }
  }
  if (accepted) {
    // The order matters: dx from the accepted dy, then the dual directions, then dτ, and only then
    // the combination that uses dτ.
    if ((st = recover_dx(env, work, it->dx, it->dy))) return st;
    if ((st = bar_dual_directions(env, work, it->accepted, t))) return st;
  }
  if (hsd) {
    if (accepted && (st = bar_tau_step(env, work, v, pt, it, it->accepted != 0, clock, t))) return st;
    if ((st = bar_hsd_combine(env, work, v, pt, it, clock, it->dtau))) return st;
  }
  // The upper-slack direction depends on dx and dτ, so it has to wait until both are final.
  bar_upper_slack_direction(work, clock);
  print_line(env, first, Rmin, T, *iters);
  return code;
}

// Refines dx and dy together on two residuals, one over the rows and one over the columns and
// slacks. Returns 0 when both targets are met or the rounds run out, 2 when progress stalls, or
// else the status of a call that failed.
int bar_refine_dense(vntenv *env, barwork *work, int *iters, double t) {
  *iters = 0;
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  detclock *clock = env_clock(env);
  const densecols *d = work->dense;
  const int32_t m = v->nrows;
  const int64_t nm = int64_t(v->ncolsall) + m;
  const bool kind1 = d && d->kind == 1 && d->count > 0;
  const int32_t nd = kind1 ? d->count : 0;
  const bool hsd = it->hsdmode != 0;
  int st = 0;
  if (hsd && (st = bar_hsd_combine(env, work, v, pt, it, clock, -it->dtau))) return st;
  const double Td = std::max((pt->ynorm + 1.0) * 1e-9, pt->dinf / 5.0);
  const double Tp = std::max((pt->xnorm + 1.0) * 1e-9, pt->pinf / 5.0);
  double R0 = BAR_NONE, R = 0.0, first = 0.0;
  bool accepted = false;
  int code = 0;
  double *rp = it->nerhs, *rc = it->hsdaux;
  // Scratch of the correction: the second right-hand side (used only by the
  // predictor's solve) and the backup of dy (the retained direction has been
  // restored before the refinement); both cover the rows and the bordered
  // columns. The second solution (hsdx, hsdy) is still needed for dτ.
  double *vsol = it->bdy, *q = it->hsdrhs;
  int i = 0;
  for (;;) {
    const double *sx = i == 0 ? it->dx : it->refdx;
    const double *sy = i == 0 ? it->dy : it->refdy;
    if ((st = bar_matvec_both(env, work, rp, rc, sx, sy))) return st;
    for (int32_t k = 0; k < m; ++k) rp[k] -= it->presid[k];
    // The column equation is Θ∘([A S]'dy) - dx = colrhs, the relation that recover_dx solves for
    // dx.
    for (int64_t k = 0; k < nm; ++k) rc[k] = it->theta[k] * rc[k] - sx[k] - it->colrhs[k];
    detclock_charge(clock, uint64_t(nm) + uint64_t(m) + 1);
    const double Rp = bar_norm1_counted(rp, m, clock), Rd = bar_norm1_counted(rc, nm, clock);
    R = Rp + Rd;
    if (i == 0) first = R;
    if (i > 0 && R < R0) {
      // Unlike in bar_refine_ne, dx is kept as well: it carries a correction of its own and is not
      // just a function of dy.
      copy_n(it->dx, it->refdx, nm);
      copy_n(it->dy, it->refdy, int64_t(m) + nd);
      accepted = true;
    }
    // A drop below 1e-10 counts as a stall, yet the candidate that made it has already been
    // accepted above.
    if (R > R0 - 1e-10) {
      code = 2;
      break;
    }
    if (Rp < Tp && Rd < Td) break;
    // Eliminating the dx correction g = Θ∘([A S]'v) - rc from [A S]g = rp leaves normal equations
    // for v with right-hand side rp + [A S]rc. Bordered columns are left out of the product
    // because their g stays an unknown of the solve; their own equation, divided by Θ, gives the
    // entries after the rows.
    st = kind1 ? bar_matvec_ax_sparse(env, work, q, rc, d->mark) : bar_matvec_ax(env, work, q, rc);
    if (st) return st;
    for (int32_t k = 0; k < m; ++k) q[k] += rp[k];
    for (int32_t k = 0; k < nd; ++k) q[m + k] = rc[d->list[k]] / it->theta[d->list[k]];
    if ((st = bar_solve_normal(env, work, vsol, q))) return st;
    double *g = it->refdx;  // g is formed in place of the candidate, then turned into it
    if ((st = bar_matvec_aty(env, work, g, vsol))) return st;
    for (int64_t k = 0; k < nm; ++k) g[k] = g[k] * it->theta[k] - rc[k];
    // For the bordered columns the solve returned g itself, which replaces the value just computed
    // from Θ.
    for (int32_t k = 0; k < nd; ++k) g[d->list[k]] = vsol[m + k];
    for (int64_t k = 0; k < nm; ++k) it->refdx[k] = it->dx[k] - g[k];
    for (int64_t k = 0; k < int64_t(m) + nd; ++k) it->refdy[k] = it->dy[k] - vsol[k];
    detclock_charge(clock, 3 * uint64_t(nm) + uint64_t(m) + 1);
    ++i;
    R0 = R;
    if (i == 10) break;
  }
  *iters = i;
  if (accepted && (st = bar_dual_directions(env, work, it->accepted, t))) return st;
  // If nothing was accepted, dτ is unchanged and the combination restores the direction that came
  // in, up to rounding.
  if (hsd) {
    if (accepted && (st = bar_tau_step(env, work, v, pt, it, it->accepted != 0, clock, t))) return st;
    if ((st = bar_hsd_combine(env, work, v, pt, it, clock, it->dtau))) return st;
  }
  bar_upper_slack_direction(work, clock);
  print_line(env, first, R, Tp + Td, *iters);
  return code;
}
