// Tolerance ladders, residual-based tolerance raises, the end-of-run
// infeasibility measure and solve diagnostics of the simplex.
#include "simplex/spx_tol.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_workvec.h"

namespace {

constexpr double SPX_INF = 1e20;
constexpr int SPX_STAT_OPTIMAL_INFEAS = 5;  // optimal with unscaled infeasibilities

// One rung of a shrinking ladder: above `above`, divide by `divisor` and
// stay at least `floor`.
struct rung {
  double above;
  double divisor;
  double floor;
};
// Below the rungs: above `above`, v * mul + add; otherwise v / 1.01.
struct ladder_tail {
  double above;
  double mul;
  double add;
};

// Each threshold lies just above its floor, so a value resting on a floor falls through to the
// next rung instead of sticking. From 5e-6 the steps are 1e-6, about 3.15e-7, then 1e-7 by the
// floor, and from there the 1.33 rung applies.
constexpr rung PERTURB_RUNGS[] = {{1.0000001e-6, 10.0, 1e-6},
                                  {1.000001e-7, 3.17, 1e-7},
                                  {1.00001e-8, 1.33, 1e-8},
                                  {1.0001e-9, 1.16, 1e-9}};
// The step 0.9 * v + 1e-11 approaches 1e-10, as 1e-9 becomes 9.1e-10. The threshold slightly above
// that limit ends the slow approach and hands over to division by 1.01.
constexpr ladder_tail PERTURB_TAIL = {1.001e-10, 0.9, 1e-11};
constexpr rung SHIFT_RUNGS[] = {{1.000001e-7, 10.0, 1e-7}, {1.0001e-9, 4.64, 1e-9}};
// Halving plus 5e-12 settles towards 1e-11, which is again just under the threshold.
constexpr ladder_tail SHIFT_TAIL = {1.01e-11, 0.5, 5e-12};

template <size_t N> void shrink(double *v, const rung (&rungs)[N], const ladder_tail &tail) {
  const double x = *v;
  // The first matching rung wins, so the rungs must be ordered from the largest threshold down.
  for (const rung &r : rungs) {
    if (x > r.above) {
      *v = std::fmax(x / r.divisor, r.floor);
      return;
    }
  }
  *v = x > tail.above ? tail.mul * x + tail.add : x / 1.01;
}

// The row of a column at or beyond the first slack, and its coefficient.
inline int unit_row(const lpdata *d, int k) { return d->slackrow[k - d->ncolsext]; }

// Calls f(row, coefficient) over the entries of column k of [A I].
template <class F> uint64_t for_column(const lpdata *d, int k, F &&f) {
  // Columns from ncolsext on are not stored in the matrix; each has a single entry described by
  // slackrow and slackcoef. The return value is the number of entries visited, which callers use
  // for their work charge.
  if (k >= d->ncolsext) {
    f(unit_row(d, k), d->slackcoef[k - d->ncolsext]);
    return 1;
  }
  for (int64_t e = d->matbeg[k]; e < d->matend[k]; ++e) f(d->matind[e], d->matval[e]);
  return uint64_t(d->matend[k] - d->matbeg[k]);
}

// Besides a simplex method it demands each of the arrays that spx_max_primal_infeas reads without
// a check of its own.
bool soln_has_simplex_status(const vntlp *lp) {
  const lpsoln *s = lp->soln;
  if (!s || !s->available || lp->status == 0 || lp->status == -1) return false;
  const int m = s->method;
  return (m == 1 || m == 2 || m == 8 || m == 9 || m == 10) && s->basishead && s->xbasic && s->dj && s->pi && s->varstat;
}

}  // namespace

// Examples: 0.05 becomes 0.1, 0.1 becomes 0.2, and 0.95 stops at 0.99999, so the threshold stays
// below 1.
double spx_raise_markowitz(double *v) {
  const double old = *v;
  *v = std::fmin(old < 0.1 ? 0.1 : old + 0.1, 0.99999);
  return old;
}

void spx_shrink_perturbation(double *v) { shrink(v, PERTURB_RUNGS, PERTURB_TAIL); }

// Doubles up to 1e-4 and then grows by a tenth: 4e-5, 8e-5, 1e-4, 1.1e-4. Comparing with a number
// just under 1e-4 keeps a value at the cap from being held there.
void spx_grow_perturbation_base(double *v) { *v = *v < 9.99999999e-5 ? std::fmin(2.0 * *v, 1e-4) : 1.1 * *v; }

void spx_shrink_shift(double *v) { shrink(v, SHIFT_RUNGS, SHIFT_TAIL); }

void spx_residual_rule(double *tol, double r, int32_t *phase1_done) {
  const double t0 = *tol;
  // Without the flag the tolerance cannot fall. For t0 = 1e-6, r = 2e-7 leaves it at 1e-6, while r
  // = 1e-5 asks for 2e-5 and is capped at 1e-5.
  double c = std::fmax(2.0 * r, t0);
  if (phase1_done) {
    const double c1 = std::fmax(1e-10, 2.0 * r);
    // While the flag is clear the tolerance may also drop: t0 = 1e-6 with r = 2e-7 gives 4e-7.
    // Once it is set, only a larger value is taken.
    if (!*phase1_done || c1 > t0) *tol = c1;
    *phase1_done = 1;
    c = *tol;
  }
  // Based on the tolerance at entry, not on the one phase 1 may just have lowered.
  const double cap = t0 < 9.999999e-7 ? 1e-6 : 10.0 * t0;
  *tol = std::fmin(cap, c);
}

// No primal simplex state exists yet in this library; the dual residual
// therefore never sees a primal phase 1.
int32_t *spx_primal_phase1_flag(vntlp *) { return nullptr; }

// Points into the dual state itself, so the flag set by spx_residual_rule is remembered there for
// the next measurement.
int32_t *spx_dual_phase1_flag(vntlp *lp) {
  return lp->dual && lp->dual->phase == DUAL_PHASE_1 ? &lp->dual->p1tolreset : nullptr;
}

void spx_dual_residual_tolerance(vntlp *lp, double *tol, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  double r = 0.0;
  uint64_t entries = 0;
  for (int i = 0; i < d->nrows; ++i) {
    // What remains of the basic cost after subtracting pi times the column is zero for exact
    // duals; the largest absolute remainder is the residual.
    double di = s->bcost[i];
    entries += for_column(d, s->basishead[i], [&](int row, double a) { di -= s->pi[row] * a; });
    r = std::fmax(r, std::fabs(di));
  }
  detclock_charge(clock, 3 * entries + 4 * uint64_t(d->nrows) + 1);
  spx_residual_rule(tol, r, spx_primal_phase1_flag(lp));
}

void spx_primal_residual_tolerance(vntlp *lp, double *tol, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  const int m = d->nrows;
  auto *v = static_cast<double *>(mem_alloc(size_t(m > 0 ? m : 1) * sizeof(double)));
  if (!v) return;  // no room to measure: the tolerance stays
  // Works on a copy because the basic columns times their values are subtracted in place, and the
  // row values in the work record must survive.
  std::memcpy(v, lp->work->rowvals, size_t(m) * sizeof(double));
  uint64_t entries = 0;
  for (int i = 0; i < m; ++i) {
    const double x = s->xbasic[i];
    entries += for_column(d, s->basishead[i], [&](int row, double a) { v[row] -= x * a; });
  }
  double r = 0.0;
  for (int i = 0; i < m; ++i) r = std::fmax(r, std::fabs(v[i]));
  mem_free(&v);
  detclock_charge(clock, 3 * entries + 4 * uint64_t(m) + 1);
  spx_residual_rule(tol, r, spx_dual_phase1_flag(lp));
}

void spx_max_primal_infeas(vntenv *env, vntlp *lp) {
  if (!soln_has_simplex_status(lp)) return;
  const lpdata *d = lp->lpdata;
  lpsoln *s = lp->soln;
  // Unscaled measures differ from the scaled ones only when both scale arrays exist; otherwise
  // both maxima take the same number.
  const bool scaled = d->rowscale && d->colscale;
  const int n = d->ncolsext;
  double pu = 0, ps = 0, du = 0, ds = 0;
  // Folds a scaled measure and its unscaled form into the maxima.
  auto primal = [&](double v, double unscaled) {
    ps = std::fmax(ps, v);
    pu = std::fmax(pu, scaled ? unscaled : v);
  };
  auto dual = [&](double v, double unscaled) {
    ds = std::fmax(ds, v);
    du = std::fmax(du, scaled ? unscaled : v);
  };
  // Scaling acts in opposite directions. Structural primal values are divided by the column scale
  // and their reduced costs multiplied by it; for unit columns it is times the row scale for
  // primal values and divided by it for duals. With a column scale of 4, a violation of 8e-6
  // unscales to 2e-6.
  auto rs = [&](int k) { return scaled ? d->rowscale[unit_row(d, k)] : 1.0; };
  auto cs = [&](int k) { return scaled ? d->colscale[k] : 1.0; };
  uint64_t work = 0;
  for (int i = 0; i < d->nrows; ++i) {
    const int k = s->basishead[i];
    const double x = s->xbasic[i];
    // Columns from ncolsslack on must be zero, so either sign is a violation. This test comes
    // first because they would otherwise be treated as slacks, which only violate when negative.
    if (k >= d->ncolsslack) {
      primal(std::fabs(x), std::fabs(x) * rs(k));
    } else if (k < n) {
      double v = 0.0;
      if (d->lb[k] > -SPX_INF) v = std::fmax(v, d->lb[k] - x);
      if (d->ub[k] < SPX_INF) v = std::fmax(v, x - d->ub[k]);
      primal(v, v / cs(k));
    } else if (x < 0) {
      primal(-x, -x * rs(k));
    }
  }
  work += uint64_t(d->nrows);
  if (const sbset *sb = s->sbrows) {
    // Members here are basis positions, not columns. A positive value measures the distance from
    // the lower bound, a negative one that from the upper bound. Negative distances have no
    // effect, since the maxima start at 0.
    for (int p = 0; p < sb->count; ++p) {
      const int i = sb->elem[p];
      const double v = sb->val[p];
      const int k = s->basishead[i];
      const double x = s->xbasic[i];
      if (v > 0) {
        if (k < n && d->lb[k] > -SPX_INF)
          primal(x - d->lb[k], (x - d->lb[k]) / cs(k));
        else if (k >= n)
          primal(x, x * rs(k));
      } else if (v < 0) {
        if (k < n && d->ub[k] < SPX_INF)
          primal(d->ub[k] - x, (d->ub[k] - x) / cs(k));
        else if (k >= d->ncolsslack)
          primal(-x, -x * rs(k));
      }
    }
    work += uint64_t(sb->count);
  }
  for (int k = 0; k < n; ++k)
    if (s->dj[k] < 0) dual(-s->dj[k], -s->dj[k] * cs(k));
  for (int k = n; k < d->ncolsslack; ++k) {
    if (s->varstat[k] == VSTAT_BASIC) continue;
    // A slack's reduced cost is taken from the dual of its row as minus this product, so a
    // positive product is the violated sign.
    const double v = s->pi[unit_row(d, k)] * d->slackcoef[k - n];
    if (v > 0) dual(v, v / rs(k));
  }
  work += uint64_t(d->ncolsslack);
  // Free and superbasic nonbasic columns count with either sign.
  const bool anyfree = (lp->work && lp->work->nfree > 0) || (s->sbcols && s->sbcols->count > 0);
  if (anyfree) {
    for (int k = 0; k < d->ncolsused; ++k) {
      if (s->varstat[k] != VSTAT_FREE) continue;
      if (k < n) {
        dual(std::fabs(s->dj[k]), std::fabs(s->dj[k]) * cs(k));
      } else {
        const double v = std::fabs(s->pi[unit_row(d, k)]);
        dual(v, v / rs(k));
      }
    }
    work += uint64_t(d->ncolsused);
  }
  // The measures are stored for each simplex solution that passed the check at the top; only an
  // optimal status goes on to be judged against the tolerances.
  s->infeas[INFEAS_PRIMAL] = pu;
  s->infeas[INFEAS_PRIMAL_SCALED] = ps;
  s->infeas[INFEAS_DUAL] = du;
  s->infeas[INFEAS_DUAL_SCALED] = ds;
  detclock_charge(env_clock(env), work + 1);
  if (lp->status != VNT_STAT_OPTIMAL) return;
  const double eprhs = param_get_dblval(env, PRM_EPRHS), epopt = param_get_dblval(env, PRM_EPOPT);
  // A side fails when either its scaled or its unscaled measure exceeds the tolerance, so a
  // solution that is fine only in scaled space is still marked.
  const bool pbad = pu > eprhs || ps > eprhs, dbad = du > epopt || ds > epopt;
  if (!pbad && !dbad) return;
  lp->status = SPX_STAT_OPTIMAL_INFEAS;
  // Only the side whose measures hold is reported feasible.
  s->pfeas = pbad ? 0 : 1;
  s->dfeas = dbad ? 0 : 1;
}

namespace {
// Expands one operand into a dense array of m; false when not exactly one
// form is given or a work vector has another dimension.
bool expand_operand(const spx_solve_operand &o, int m, double *out) {
  const int forms = (o.packed != nullptr) + (o.work != nullptr) + (o.dense != nullptr);
  if (forms != 1) return false;
  if (o.packed) {
    std::memset(out, 0, size_t(m) * sizeof(double));
    // Positions absent from the packed form stay zero from the memset.
    for (int k = 0; k < o.packed->len; ++k) out[o.packed->ind[k]] = o.packed->val[k];
  } else if (o.work) {
    if (o.work->dim != m) return false;
    std::memcpy(out, o.work->val, size_t(m) * sizeof(double));
  } else {
    std::memcpy(out, o.dense, size_t(m) * sizeof(double));
  }
  return true;
}
}  // namespace

// For a right solve the residual is r minus the basis matrix times s. For a left solve each entry
// is r[j] minus the product of s with the basis column at position j.
int spx_check_solve(vntlp *lp, const spx_solve_operand &r, const spx_solve_operand &s, int p, int col, char side,
                    detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  if (side != 'L' && side != 'R') return ERR_BAD_SOLVE_OPERAND;
  // One block holds the residual and both expanded operands, so a single free covers all outcomes;
  // with no rows it still asks for one element.
  auto *buf = static_cast<double *>(mem_alloc(size_t(m > 0 ? 3 * m : 1) * sizeof(double)));
  if (!buf) return VNTERR_NO_MEMORY;
  double *v = buf, *rv = buf + m, *sv = buf + 2 * m;
  int st = 0;
  if (!expand_operand(r, m, rv) || !expand_operand(s, m, sv)) st = ERR_BAD_SOLVE_OPERAND;
  if (st == 0) {
    std::memcpy(v, rv, size_t(m) * sizeof(double));
    uint64_t entries = 0;
    for (int j = 0; j < m; ++j) {
      // Substituting col at position p checks a solve against the basis after a replacement, while
      // the basis head still lists the old column.
      const int k = j == p ? col : lp->soln->basishead[j];
      if (side == 'R') {
        const double sj = sv[j];
        entries += for_column(d, k, [&](int row, double a) { v[row] -= sj * a; });
      } else {
        double dot = 0.0;
        entries += for_column(d, k, [&](int row, double a) { dot += a * sv[row]; });
        v[j] -= dot;
      }
    }
    double worst = 0.0;
    for (int i = 0; i < m; ++i) {
      // Large right-hand sides are judged relatively, small ones absolutely. A residual of 5e-4
      // passes at rv = 99, where it becomes 5e-6, but fails at rv = 0.5.
      if (std::fabs(rv[i]) >= 1.0) v[i] /= std::fabs(rv[i]) + 1.0;
      worst = std::fmax(worst, std::fabs(v[i]));
    }
    detclock_charge(clock, 2 * entries + 4 * uint64_t(m) + 1);
    if (worst > 1e-5) {
      std::fprintf(stderr, "max relative error %g\n", worst);
      st = ERR_BAD_SOLVE_OPERAND;
    }
  }
  mem_free(&buf);
  return st;
}

namespace {
// Share of the n entries for which counted(i) holds.
template <class F> double share_of(vntenv *env, int n, F &&counted) {
  // No entries give a share of 0 and avoid dividing by zero.
  if (n <= 0) return 0.0;
  int k = 0;
  for (int i = 0; i < n; ++i) k += counted(i) ? 1 : 0;
  env_charge(env, uint64_t(n) + 1);
  return double(k) / double(n);
}
}  // namespace

// A basic variable counts when it lies strictly within the feasibility tolerance of either bound,
// on whichever side of it.
double spx_primal_degeneracy(vntenv *env, vntlp *lp) {
  const lpsoln *s = lp->soln;
  const double tol = param_get_dblval(env, PRM_EPRHS);
  return share_of(env, lp->lpdata->nrows, [&](int i) {
    const double x = s->xbasic[i];
    return std::fabs(x - s->blb[i]) < tol || std::fabs(s->bub[i] - x) < tol;
  });
}

double spx_dual_degeneracy(vntenv *env, vntlp *lp) {
  const lpsoln *s = lp->soln;
  const double tol = param_get_dblval(env, PRM_EPOPT);
  // Basic columns are counted too, since only the size of dj is tested and not the status.
  return share_of(env, lp->lpdata->ncolsslack, [&](int j) { return std::fabs(s->dj[j]) < tol; });
}
