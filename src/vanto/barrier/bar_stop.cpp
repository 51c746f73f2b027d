// Stopping tests of the barrier iteration.
#include "barrier/bar_stop.h"

#include <algorithm>
#include <cmath>

#include "barrier/bar_kernels.h"
#include "barrier/bar_measure.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "vanto/vanto.h"

namespace {

// cur / old, 1 when the old value is 0.
inline double ratio(double cur, double old) { return old == 0.0 ? 1.0 : cur / old; }

}  // namespace

int bar_stop_test(vntenv *env, barwork *work, double *complout, int64_t npairs, int64_t k, double *infout,
                  double *objout, int64_t startit, int64_t *pending, double *tolmem, int *offtarget) {
  const barview *v = work->view;
  const barpoint *p = work->point;
  bariterate *it = work->iterate;
  const barparams *bp = env->bar;
  const int32_t n = v->ncolsall, m = v->nrows;
  const bool hsd = it->hsdmode != 0;
  const bool display = bp->BARDISPLAY != 0;
  const double E = bp->BAREPCOMP;
  const double EPS = std::max(1e-12, (bp->BAR_TOL_FACTOR == 0.0 ? 1.0 : bp->BAR_TOL_FACTOR) * E);
  const bool tight = EPS < E;
  const double tau = p->tau, kappa = p->kappa, o = v->objoffset;
  const double w = hsd ? p->complsum / (tau * tau) : p->complsum;
  const double W = w / (std::fabs(p->dobj) + 1.0);
  const double Gd = std::fabs(p->gap) / (std::fabs(p->dobj) + 1.0);
  const double Gp = std::fabs(p->gap) / (std::fabs(p->pobj) + 1.0);
  const int slot = int(((k % 20) + 20) % 20);
  const double H = ratio(p->complsum, it->hist[0][slot]);
  const double J = std::fabs(ratio(p->gap, it->hist[1][slot]));
  const double L = ratio(p->pinf + p->uinf, it->hist[2][slot]);
  const double N = ratio(p->dinf, it->hist[3][slot]);
  const bool pendingmode = tight && *pending >= 0;
  const bool rel = p->relpinf < 1e-8 && p->reldinf < 1e-8;
  const bool maxok = p->pinfmax < 1e-6 && p->uinfmax < 1e-6 && p->dinfmax < 1e-6;
  uint64_t scanned = 20;
  int status = 0;
  *offtarget = 0;

  // Acceptance: in the tight mode the first acceptable iteration only
  // becomes the pending candidate. Otherwise the point is final (no
  // crossover runs after a barrier that is not tight) and must also meet the
  // residual targets; the run goes on while it does not.
  auto accept = [&]() {
    if (!tight) {
      double pr = 0.0, dr = 0.0;
      bar_residual_targets(env, work, &pr, &dr);
      if (pr > 1.0 || dr > 1.0) {
        *offtarget = 1;
        return 0;
      }
    }
    if (tight && *pending < 0) {
      *pending = k;
      return 0;
    }
    return 1;
  };
  // Tightening keeps the run going while a measure halves the memory.
  auto tighten = [&](double val) {
    if (val < 0.5 * *tolmem && val > EPS) {
      *tolmem = val;
      return true;
    }
    return false;
  };

  // A NaN in a measure fails every comparison below and could pass for
  // success (the tight mode accepts when nothing tightens): numerical
  // difficulties instead.
  if (bar_measures_nan(p)) {
    status = VNT_STAT_NUM_BEST;
    goto callback;
  }

  // 1. Iteration limit.
  if (k - startit >= bp->BARITLIM) {
    status = VNT_STAT_ABORT_IT_LIM;
    if (display) msg_print(env->resch, " Barrier iteration limit exceeded.\n");
    goto callback;
  }

  // 2. Only free columns and no complementary pair (standard form).
  if (npairs == 0 && v->nfree == n && !hsd) {
    if (pendingmode) {
      if (tighten(std::max({p->relpinf, p->reldinf, W, 0.0})))
        status = 0;
      else if (rel && tighten(std::max(Gp, 0.0)))
        status = 0;
      else
        status = VNT_STAT_OPTIMAL;
    } else if (E > W && E > p->relpinf && E > p->reldinf) {
      status = accept();
    } else if (rel && Gp < E) {
      status = accept();
    } else if (k >= bp->BAR_STALL_START && L > 0.99 && N > 0.99) {
      status = VNT_STAT_NUM_BEST;
    }
    if (status == 0) goto limits;
    goto callback;
  }

  // 3. Stalling over the last 20 iterations. A homogeneous run whose
  // tau/kappa fell by more than a factor 1000 over the last ten iterations
  // is not stalled: it is on its way to a certificate.
  if (k >= bp->BAR_STALL_START && !(hsd && k >= 10 && tau / kappa < 1e-3 * it->ratiohist[int(((k % 10) + 10) % 10)])) {
    bool stall;
    if (it->pfeasseen && it->dfeasseen)
      stall = H > 0.9 && J > 0.9;
    else if (it->pfeasseen)
      stall = N > 0.99;
    else if (it->dfeasseen)
      stall = L > 0.99;
    else
      stall = L > 0.99 && N > 0.99;
    if (stall) {
      status = VNT_STAT_NUM_BEST;
      goto callback;
    }
  }

  if (!hsd) {
    // 4. Standard form.
    const bool pfeas = it->pfeasseen || (p->pinf / (p->xnorm + 1.0) < 1e-8 && p->uinf / (p->xnormcols + 1.0) < 1e-8);
    const bool dfeas = it->dfeasseen || p->dinf / (p->ynorm + 1.0 + p->znorm) < 1e-8;
    if (pendingmode) {
      if (rel && tighten(std::max({Gd / 50.0, W, 0.0})))
        status = 0;
      else if (maxok && tighten(std::max(Gd / 50.0, W)))
        status = 0;
      else if (pfeas && dfeas && tighten(std::max(Gp, Gd)))
        status = 0;
      else
        status = VNT_STAT_OPTIMAL;
    } else {
      enum { GO_ON, CERTIFICATE, GROWTH } next = GO_ON;
      if (W < E) {
        if (Gd < 50.0 * E) {
          if (rel || maxok)
            status = accept();
          else if (!p->progress)
            next = CERTIFICATE;
        } else {
          next = CERTIFICATE;
        }
      } else if (Gd < E && Gp < E) {
        if (!it->pfeasseen && (p->pinf / (p->xnorm + 1.0) >= 1e-8 || p->uinf / (p->xnormcols + 1.0) >= 1e-8)) {
          // primal feasibility not reached yet: go on
        } else if (it->dfeasseen || p->dinf / (p->ynorm + 1.0 + p->znorm) < 1e-8) {
          status = accept();
        } else {
          next = GROWTH;
        }
      } else {
        next = GROWTH;
      }
      if (next == CERTIFICATE && k >= 5) {
        // Infeasibility (A) or unboundedness (B) certificates against the
        // complementarity.
        double sa = 0.0, sb = 0.0;
        for (int32_t i = 0; i < m; ++i) sa += p->y[i] * it->presid[i];
        double A = std::fabs(sa);
        if (v->boundflags & 1) {
          double su = 0.0;
          for (int32_t j = 0; j < n; ++j)
            if (v->ub[j] < BAR_INF) su += (v->ub[j] - p->s[j] - p->x[j]) * p->w[j];
          A += std::fabs(su);
          scanned += uint64_t(n);
        }
        for (int64_t q = 0; q < int64_t(n) + m; ++q) sb += p->x[q] * it->dresid[q];
        const double B = std::fabs(sb), T = 100.0 * p->complsum;
        scanned += 2 * uint64_t(m) + uint64_t(n);
        bool undecided = false;
        if (npairs > 0) {
          if (A >= T)
            status = VNT_STAT_INFEASIBLE;
          else if (B >= T)
            status = VNT_STAT_UNBOUNDED;
          else
            undecided = true;
        } else if (!(A >= T || B >= T)) {
          undecided = true;
        }
        if (undecided) {
          status = VNT_STAT_NUM_BEST;
          if (display) msg_print(env->resch, " Barrier cannot determine infeasibility.\n");
        }
      } else if (next == GROWTH) {
        if (it->pfeasseen && W < 1.0 && w / (std::fabs(p->pobj) + 1.0) < 1.0 && Gd < 1.0 && Gp < 1.0) {
          const double vmax = bar_max_abs(int64_t(n) + m, n, v->boundflags, p->x, p->s, env_clock(env));
          if ((vmax + 1.0) / it->growthbase >= bp->BARGROWTH) status = VNT_STAT_OPTIMAL_FACE_UNBOUNDED;
        }
      }
    }
  } else {
    // 5. Homogeneous form.
    if (pendingmode) {
      if (tighten(std::max({Gd / 50.0, W, 0.0})))
        status = 0;
      else if (tighten(std::max({Gd / 3.0, W / 10.0, 0.0})))
        status = 0;
      else
        status = VNT_STAT_OPTIMAL;
    } else if ((W < E && Gd < 50.0 * E) || (E <= W && W < 10.0 * E && Gd < 3.0 * E)) {
      status = accept();
    }
    // tau test: a collapsed tau/kappa with vanishing infeasibilities and tau
    // means there is no bounded optimum. The infeasibilities of the
    // homogeneous point are tau times the measures; the dual one is taken
    // relative to the norms of y and z: a certificate's y and z may be large,
    // and then their residual cannot fall below an absolute 1e-8. The primal
    // ones are taken relative to the norms of x likewise: the homogeneous
    // point is not normalised, and on a problem without an optimum its x
    // grows with y and z while tau collapses (80bau3b with the sense
    // reversed: |x| 1e13, primal residual 1e-4, the run went on to
    // numerical difficulties). A problem that is infeasible and has a ray
    // reaches such a point as well as an unbounded one, so a primal ray
    // beside a dual objective that counts, or one whose residual is small
    // only beside |x|, proves unboundedness only with a primal feasible
    // point seen in the run; without one the answer is "infeasible or
    // unbounded".
    const double r = (tau / kappa) / it->ratio0;
    const double dn = 1.0 + p->ynorm + p->znorm;
    const double P = v->objsen * tau * p->pobj, D = v->objsen * tau * p->dobj;
    const bool ray = std::fabs(D) < 1e-10 && std::fabs(P) >= 1e-10;
    const bool pabs = tau * p->pinf < 1e-8 && tau * p->uinf < 1e-8;
    const double pn = 1.0 + p->xnorm, un = 1.0 + p->xnormcols;
    if (r < E && tau * p->pinf < 1e-8 * pn && tau * p->uinf < 1e-8 * un && tau * p->dinf < 1e-8 * dn && tau < 1e-8) {
      if (std::fabs(P) < 1e-10) {
        status = VNT_STAT_INFEASIBLE;
      } else if (std::fabs(D) < 1e-10) {
        status = P < 0.0 ? VNT_STAT_UNBOUNDED : VNT_STAT_INFEASIBLE;
      } else {
        const double rho = std::fabs(P) / std::fabs(D);
        if (std::fabs(D) < 1.0 && rho > 10000.0)
          status = P < 0.0 ? VNT_STAT_UNBOUNDED : VNT_STAT_INFEASIBLE;
        else if (std::fabs(P) < 1.0 && rho < 0.0001)
          status = VNT_STAT_INFEASIBLE;
        else if (P < 0.0 && D <= 0.0)
          // Both objectives away from 0 (b'y < 0 beside c'x < 0).
          status = it->pfeasseen ? VNT_STAT_UNBOUNDED : VNT_STAT_INForUNBD;
        else
          status = VNT_STAT_INFEASIBLE;
      }
      if (status == VNT_STAT_UNBOUNDED && !ray && !pabs && !it->pfeasseen) status = VNT_STAT_INForUNBD;
      // The answer must rest on a ray of the direction scaled to unit norm:
      // the whole point may shrink with tau, and then residuals below an
      // absolute 1e-8 are no ray (fffff800 with the sense reversed is
      // bounded; from other starts both objectives were negative at
      // |x| 1e-3 with a primal residual of 4e-6 beside |x|, and the run said
      // "infeasible or unbounded"). A primal ray keeps the rows and bounds
      // to 1e-8 of |x| and lowers c'x; a dual ray keeps A'y + z = 0 to 1e-8
      // of |y| + |z| and raises b'y, each by more than its residual. A status
      // whose ray fails falls to the other ray when that one holds;
      // without either the run goes on (an optimality test the point
      // passed does not count: tau/kappa has collapsed).
      if (status >= 2 && status <= 4) {
        const double xn = p->xnorm, yz = p->ynorm + p->znorm;
        const double pres = std::max(tau * p->pinf, tau * p->uinf), dres = tau * p->dinf;
        const bool pray = xn > 0.0 && pres <= 1e-8 * xn && -P > pres;
        const bool dray = yz > 0.0 && dres <= 1e-8 * yz && D > dres;
        if (status == VNT_STAT_INFEASIBLE && !dray)
          status = pray ? (it->pfeasseen ? 2 : 4) : 0;
        else if (status != VNT_STAT_INFEASIBLE && !pray)
          status = dray ? VNT_STAT_INFEASIBLE : 0;
      }
      if (status != 0) goto callback;
    }
    // No progress: tau/kappa frozen over ten iterations, or overflowing.
    const double tk = tau / kappa;
    const int s10 = int(((k % 10) + 10) % 10);
    if (k >= 10 && tk == it->ratiohist[s10]) {
      status = BAR_NUMERICAL_TROUBLE;
      if (display) msg_print(env->resch, " Barrier - no progress.\n");
    } else if (tk > 9.999999999999998e149) {
      status = BAR_NUMERICAL_TROUBLE;
    }
    it->ratiohist[s10] = tk;
    if (status != 0) goto callback;
  }

limits:
  // 6. Objective limits and overflow.
  // A range of 1e20 or more is infinite, as every bound of the library: at
  // its default the limit does not stop a run whose objectives diverge
  // because the problem has no optimum (the certificates decide those).
  if (status == 0 && bp->BAROBJRNG < BAR_INF) {
    const double R = bp->BAROBJRNG;
    if (v->objsen > 0) {
      if (p->pobj + o < -R)
        status = VNT_STAT_ABORT_PRIM_OBJ_LIM;
      else if (p->dobj + o > R)
        status = VNT_STAT_ABORT_DUAL_OBJ_LIM;
    } else {
      if (p->dobj + o < -R)
        status = VNT_STAT_ABORT_DUAL_OBJ_LIM;
      else if (p->pobj + o > R)
        status = VNT_STAT_ABORT_PRIM_OBJ_LIM;
    }
  }
  if (status == 0) {
    if (std::fabs(p->dobj + o) > 9.999999999999999e75 || std::fabs(p->pobj + o) > 9.999999999999999e75)
      status = BAR_NUMERICAL_TROUBLE;
    if (p->complsum > 1e75 || p->xnormcols > 1e75 || p->xnorm > 1e75 || p->ynorm > 1e75 || p->znorm > 1e75)
      status = BAR_NUMERICAL_TROUBLE;
  }

callback:
  // 7. Progress callback, then the abort test.
  {
    bool stopped = false;
    const param_cbslot &cb = env->gen->lpcb;
    if (cb.func) {
      env_lockguard g;
      env_lock(&g, env);
      const int r = reinterpret_cast<VNTCALLBACKFUNC>(
          cb.func)(env, work->lp, v->qdiag ? VNT_CALLBACK_QPBARRIER : VNT_CALLBACK_BARRIER, cb.handle);
      env_unlock(&g);
      if (r) {
        status = VNT_STAT_ABORT_USER;
        stopped = true;
      }
    }
    if (!stopped) {
      if (const int a = env_check_abort(env)) {
        status = a;
        if (display) msg_print(env->resch, a == 11 ? " Barrier time limit exceeded.\n" : " Barrier aborted.\n");
      }
    }
  }

  // 8. Objective shift warning; a column at or below a finite lower bound.
  if (status == VNT_STAT_OPTIMAL && std::fabs(p->pobj + o) + 0.0001 < 0.0001 * std::fabs(o))
    msg_print(env->warnch, "\nWarning:  Barrier optimality criterion affected by large objective shift.\n");
  if (status == 0 && (v->boundflags & 2)) {
    for (int32_t j = 0; j < n; ++j) {
      ++scanned;
      const double l = v->lb[j];
      if (l > -BAR_INF && (hsd ? l * tau >= p->x[j] : l >= p->x[j])) {
        status = BAR_NUMERICAL_TROUBLE;
        break;
      }
    }
  }

  // 9. Outputs.
  VNTflushchannel(env, env->resch);
  *complout = p->complsum;
  *infout = hsd ? tau * p->pinf : p->pinf;
  *objout = p->pobj + o;
  env_charge(env, scanned);
  return status;
}
