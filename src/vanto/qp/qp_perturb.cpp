// Perturbations and shifts of the QP simplex's working bounds and costs,
// and their removal. The cost of primal column j is the working right-hand
// side of its stationarity row; raising it raises d_j by the same amount
// (the reduced-cost column is a unit column of that row). Every cost change
// keeps the reported objective through the work record's offset.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "qp/qp_simplex.h"
#include "simplex/spx_tol.h"

namespace {

constexpr double QUIET_SIZE = 1e-6;

// A working bound or cost at most this far from the stored one when the
// perturbations come off holds rounding residue, not a shift: it is set
// back at once instead of waiting for a restoration step.
constexpr double kResidue = 1e-13;

struct pview {
  const kktlayout *k;
  qpsimplexstate *s;
  lpsoln *sol;
  const lpdata *d;
  int E, P, m, R;
  explicit pview(vntlp *kkt)
      : k(qp_kkt_layout(kkt)),
        s(kkt->qpsimplex),
        sol(kkt->soln),
        d(kkt->lpdata),
        E(k->firstrc),
        P(k->nprimal),
        m(k->m),
        R(kkt->lpdata->nrows) {}
};

// The size of a perturbation start; mode 2 counts the start, lowers the
// base from the second start on and announces it.
double start_magnitude(perturbstate *ps, vntenv *env, qpsimplexstate *s, int mode) {
  if (mode == 1) return QUIET_SIZE;
  ++ps->count;
  if (ps->count > 1) ps->magnitude = std::min(1e-6, ps->magnitude / 10);
  if (ps->magnitude < 100 * s->shifttol) s->shiftfloor = s->shifttol = ps->magnitude / 100;
  ps->active = 1;
  ps->shiftlimit = SPX_NO_SHIFT_LIMIT;
  if (env->gen->SIMDISPLAY != 0)
    msg_print(env->resch, ps->count == 1 ? "Perturbation started.\n" : "Reperturbation started.\n");
  return ps->magnitude;
}

// Moves the cost of primal column j by delta (d_j at position pos follows)
// and keeps the objective through the offset: a column at bound value u
// changes the offset by -u delta / 2.
void move_cost(vntlp *kkt, int j, int pos, double delta, double u) {
  pview v(kkt);
  v.s->wrhs[v.m + j] += delta;
  if (pos >= 0) v.sol->xbasic[pos] += delta;
  if (kkt->work) kkt->work->objoffset -= 0.5 * u * delta;
}

bool shifts_allowed(const perturbstate *ps, int mode) {
  return mode == 1 || (ps->shifting && ps->nshift < ps->shiftlimit);
}

// The common head of both removals: the message and, on an unperturbed
// problem, the smaller shift floor.
void removal_head(perturbstate *ps, vntenv *env, vntlp *kkt, int mode) {
  if (mode != 2) return;
  qpsimplexstate *s = kkt->qpsimplex;
  if (env->gen->SIMDISPLAY != 0) {
    if (ps->active)
      msg_print(env->resch, "Removing perturbation.\n");
    else
      msg_print(env->resch, "Removing shift (%lld).\n", static_cast<long long>(ps->nshift));
  }
  if (!ps->active) {
    spx_shrink_shift(&s->shiftfloor);
    s->shifttol = s->shiftfloor;
    if (kkt->soln && kkt->status == VNT_STAT_UNBOUNDED) ps->shifting = 0;
  }
}

void removal_tail(perturbstate *ps, vntlp *kkt, int mode) {
  if (mode == 2) ps->active = 0, ps->nshift = 0;
  ps->shiftlimit = SPX_NO_SHIFT_LIMIT;
  kkt->qpsimplex->phasedecisions = 0;
}

}  // namespace

void qp_perturb_bounds(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock) {
  pview v(kkt);
  const double base = start_magnitude(ps, env, v.s, mode);
  for (int i = 0; i < v.R; ++i) {
    const int j = v.sol->basishead[i];
    if (!qp_is_primal(v.k, j)) continue;
    if (v.s->wlb[j] > -QP_INF) v.s->wlb[j] -= util_random_double(env) * base;
    if (v.s->wub[j] < QP_INF) v.s->wub[j] += util_random_double(env) * base;
  }
  detclock_charge(clock, 2 * uint64_t(v.R) + 1);
}

void qp_perturb_costs(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock) {
  pview v(kkt);
  const double base = start_magnitude(ps, env, v.s, mode);
  for (int i = 0; i < v.R; ++i) {
    const int c = v.sol->basishead[i];
    if (!qp_is_reduced_cost(v.k, c)) continue;
    const int j = c - v.E;
    const int st = v.sol->varstat[j];
    if (st == QP_AT_UPPER)
      move_cost(kkt, j, i, -util_random_double(env) * base, v.s->wub[j]);
    else if (st == QP_AT_LOWER)
      move_cost(kkt, j, i, util_random_double(env) * base, v.s->wlb[j]);
  }
  detclock_charge(clock, 2 * uint64_t(v.R) + 1);
}

int qp_shift_bound_one(perturbstate *ps, vntenv *env, vntlp *kkt, int pos, int mode) {
  pview v(kkt);
  const int j = v.sol->basishead[pos];
  if (!qp_is_primal(v.k, j)) return 0;
  const double c = v.s->shifttol, x = v.sol->xbasic[pos];
  const bool below = x<v.sol->blb[pos] - c, above = x> v.sol->bub[pos] + c;
  if (!below && !above) return 0;
  double amount = std::max(10 * c, below ? v.sol->blb[pos] - x : x - v.sol->bub[pos]);
  if (mode == 1)
    amount *= 1 + 0.2 * util_random_double(env);
  else if (amount > 1000)
    return 0;
  if (below)
    v.sol->blb[pos] -= amount, v.s->wlb[j] -= amount;
  else
    v.sol->bub[pos] += amount, v.s->wub[j] += amount;
  if (kkt->work) kkt->work->colclass[j] = QP_CLASS_ORDINARY;
  if (mode == 2) ++ps->nshift;
  return 1;
}

int qp_shift_cost_one(perturbstate *ps, vntenv *env, vntlp *kkt, int pos, int mode, double *value) {
  pview v(kkt);
  const int c = v.sol->basishead[pos];
  if (!qp_is_reduced_cost(v.k, c)) return 0;
  const int j = c - v.E;
  const double tol = v.s->shifttol, d = v.sol->xbasic[pos];
  const int st = v.sol->varstat[j];
  const bool lower = st == QP_AT_LOWER && d < -tol, upper = st == QP_AT_UPPER && d > tol;
  const bool free = st == QP_FREE && std::fabs(d) > tol;
  if (!lower && !upper && !free) return 0;
  if (free) {
    if (d == 0.0) return 0;
    move_cost(kkt, j, pos, -d, 0.0);
  } else {
    double amount = std::max(10 * tol, std::fabs(d));
    if (mode == 1)
      amount *= 1 + 0.2 * util_random_double(env);
    else if (amount > 1000)
      return 0;
    if (lower)
      move_cost(kkt, j, pos, amount, v.s->wlb[j]);
    else
      move_cost(kkt, j, pos, -amount, v.s->wub[j]);
  }
  if (mode == 2) ++ps->nshift;
  if (value) *value = v.sol->xbasic[pos];
  return 1;
}

void qp_shift_bounds(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock) {
  if (!shifts_allowed(ps, mode)) return;
  const int R = kkt->lpdata->nrows;
  for (int i = 0; i < R; ++i) qp_shift_bound_one(ps, env, kkt, i, mode);
  detclock_charge(clock, 2 * uint64_t(R) + 1);
}

void qp_shift_costs(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock) {
  if (!shifts_allowed(ps, mode)) return;
  const int R = kkt->lpdata->nrows;
  for (int i = 0; i < R; ++i) qp_shift_cost_one(ps, env, kkt, i, mode, nullptr);
  detclock_charge(clock, 2 * uint64_t(R) + 1);
}

void qp_unperturb_bounds(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock) {
  removal_head(ps, env, kkt, mode);
  pview v(kkt);
  qpsimplexstate *s = v.s;
  int32_t *cls = kkt->work ? kkt->work->colclass : nullptr;
  const double *lb = v.d->lb, *ub = v.d->ub;
  auto fixed_test = [&](int j) {
    if (cls && s->wub[j] - s->wlb[j] < 1e-10) cls[j] = QP_CLASS_FIXED;
  };
  if (s->openpair < 0) {
    s->pendbound = 0;
    for (int j = 0; j < v.P; ++j) {
      const int st = v.sol->varstat[j];
      s->boundmark[j] = 0;
      if (st == QP_BASIC || st == QP_AT_UPPER) s->wlb[j] = lb[j];
      if (st == QP_BASIC || st == QP_AT_LOWER) s->wub[j] = ub[j];
      // The bound a nonbasic column sits at goes back at once (the caller
      // recomputes the basic values) unless it lies outside the stored one
      // by more than rounding residue: the restoration step moves a column
      // only inwards, from a shifted bound to the stored one, so a working
      // bound inside the stored one would stay and keep the removals from
      // ending. The data then equal the stored ones or wait for that step.
      if (st == QP_AT_LOWER && s->wlb[j] >= lb[j] - kResidue) s->wlb[j] = lb[j];
      if (st == QP_AT_UPPER && s->wub[j] <= ub[j] + kResidue) s->wub[j] = ub[j];
      fixed_test(j);
      if ((st == QP_AT_LOWER && s->wlb[j] < lb[j] - kResidue) || (st == QP_AT_UPPER && s->wub[j] > ub[j] + kResidue)) {
        s->boundmark[j] = 1;
        ++s->pendbound;
      }
    }
    if (s->pendbound > 0) {
      int k = 0;
      for (int i = 0; i < v.R; ++i) {
        const int c = v.sol->basishead[i];
        if (qp_is_reduced_cost(v.k, c) && s->boundmark[c - v.E]) s->restpos[k++] = i;
      }
    }
  } else {
    // With a pair open no restoration step can follow: every bound goes
    // back at once (the caller recomputes the basic values).
    for (int j = 0; j < v.P; ++j) {
      s->wlb[j] = lb[j], s->wub[j] = ub[j], s->boundmark[j] = 0;
      fixed_test(j);
    }
    s->pendbound = 0;
  }
  removal_tail(ps, kkt, mode);
  detclock_charge(clock, 4 * uint64_t(v.P) + uint64_t(v.R) + 1);
}

void qp_unperturb_costs(perturbstate *ps, vntenv *env, vntlp *kkt, int mode, detclock *clock) {
  removal_head(ps, env, kkt, mode);
  pview v(kkt);
  qpsimplexstate *s = v.s;
  const double *rhs = v.d->rhs;
  // Basic reduced costs: the stored cost and the value follow at once.
  for (int i = 0; i < v.R; ++i) {
    const int c = v.sol->basishead[i];
    if (!qp_is_reduced_cost(v.k, c)) continue;
    const int row = v.m + (c - v.E);
    const double diff = rhs[row] - s->wrhs[row];
    if (diff != 0.0) s->wrhs[row] = rhs[row], v.sol->xbasic[i] += diff;
  }
  s->pendcost = 0;
  for (int j = 0; j < v.P; ++j) {
    s->costmark[j] = 0;
    if (s->bpos[v.E + j] >= 0) continue;
    const int row = v.m + j;
    if (rhs[row] == s->wrhs[row]) continue;
    if (s->openpair >= 0 || std::fabs(rhs[row] - s->wrhs[row]) <= kResidue) {
      s->wrhs[row] = rhs[row];
    } else {
      s->costmark[j] = 1;
      ++s->pendcost;
    }
  }
  if (s->pendcost > 0) {
    int k = 0;
    for (int i = 0; i < v.R; ++i) {
      const int c = v.sol->basishead[i];
      if (qp_is_primal(v.k, c) && s->costmark[c]) s->restpos[k++] = i;
    }
  }
  if (kkt->work) kkt->work->objoffset = ps->savedconst;
  removal_tail(ps, kkt, mode);
  detclock_charge(clock, 3 * uint64_t(v.P) + 2 * uint64_t(v.R) + 1);
}

void qp_remove_perturbations(vntenv *env, vntlp *kkt) {
  qpsimplexstate *s = kkt->qpsimplex;
  detclock *clock = env_clock(env);
  const genparams *g = env->gen;
  const bool minimize = kkt->lpdata->objsen >= 0;
  if (kkt->soln->method == 2) {
    qp_unperturb_bounds(&s->perturb, env, kkt, 1, clock);
    qp_unperturb_costs(&s->perturb, env, kkt, 2, clock);
    if (kkt->work) kkt->work->objlimit = minimize ? g->OBJULIM : -g->OBJLLIM;
  } else {
    qp_unperturb_costs(&s->perturb, env, kkt, 1, clock);
    qp_unperturb_bounds(&s->perturb, env, kkt, 2, clock);
    if (kkt->work) kkt->work->objlimit = minimize ? g->OBJLLIM : -g->OBJULIM;
  }
  if (s->shiftfloor < 1e-9) spx_grow_perturbation_base(&s->pricetol);
}

int qp_tolerances_unchanged(vntenv *env, const vntlp *kkt) {
  const qpsimplexstate *s = qp_state_of(kkt);
  if (!kkt || !kkt->work || !s) return 0;
  return !(kkt->work->tol > env->gen->EPMRK + 1e-10 || s->pricetol > env->gen->EPRHS + 1e-10);
}
