// Superbases from start values: weights from the start point, a basis of
// the strongest claims built and factored by the advanced-basis builder,
// then a threshold search over the nonbasic (primal) or basic (dual)
// variables that keeps the resulting solution as near the start as the
// measures allow.
#include "lp/lpopt_superbasis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_sort.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "lp/lpopt_dual.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_advbasis.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_workvec.h"

namespace {

constexpr double NOBOUND = 1e20;
constexpr double HUGE_VAL75 = 1e75;

// Sizes of the simplex numbering of a problem.
struct sbdims {
  const lpdata *d;
  int m, n, ns, nv;  // rows, structural, matrix columns, variables up to the last slack
  explicit sbdims(const vntlp *lp) : d(lp->lpdata), m(d->nrows), n(d->ncols), ns(d->ncolsext), nv(d->ncolsslack) {}
  bool range(int k) const { return k >= n && k < ns; }
  bool slack(int k) const { return k >= ns && k < nv; }
  int row_of(int k) const { return slack(k) ? d->slackrow[k - ns] : d->matind[d->matbeg[k]]; }
  double coef_of(int k) const { return slack(k) ? d->slackcoef[k - ns] : d->matval[d->matbeg[k]]; }
  bool fixed(int k) const { return k < ns && d->lb[k] == d->ub[k]; }
  // Factor turning an internal distance of k into the user's units.
  double dist_unscale(int k) const { return k < n ? 1.0 / qry_colfac(d, k) : qry_rowfac(d, row_of(k)); }
};

// Signed distance of v from the nearer bound of [lb, ub]; |v| measured from
// the finite bound (or 0 for a free column).
double bound_distance(double v, double lb, double ub) {
  const bool nolb = lb <= -NOBOUND, noub = ub >= NOBOUND;
  if (nolb && noub) return std::fabs(v);
  if (noub) return std::fabs(v - lb);
  if (nolb) return std::fabs(ub - v);
  return ub - v > v - lb ? std::fabs(lb - v) : std::fabs(v - ub);
}

void bounds_of(const sbdims &z, int k, double *lb, double *ub) {
  if (k < z.ns) {
    *lb = z.d->lb[k];
    *ub = z.d->ub[k];
  } else {
    *lb = 0;
    *ub = NOBOUND;
  }
}

// Order of the variables by decreasing weight.
void order_by_weight(const sbdims &z, const double *w, int32_t *order, detclock *clock) {
  for (int k = 0; k < z.nv; ++k) order[k] = k;
  util_sort_index_by_double_desc(z.nv, w, order, clock);
}

// Basic wishes for the first variables of the order (at most m), stopping
// at the first weight below t0; everything else wishes its lower bound.
void wishes_from_order(const sbdims &z, const double *w, const int32_t *order, double t0, std::vector<int32_t> &cw,
                       std::vector<int32_t> &rw) {
  cw.assign(size_t(std::max(z.n, 1)), VSTAT_LOWER);
  rw.assign(size_t(std::max(z.m, 1)), VSTAT_LOWER);
  int taken = 0;
  for (int t = 0; t < z.nv && taken < z.m; ++t) {
    const int k = order[t];
    if (w[k] < t0) break;
    if (k < z.n)
      cw[size_t(k)] = VSTAT_BASIC;
    else
      rw[size_t(z.row_of(k))] = VSTAT_BASIC;
    ++taken;
  }
}

// Builds and factors the basis of the wishes; the artificial columns of the
// result are numbered after the slacks.
int build_from_wishes(vntenv *env, vntlp *lp, const std::vector<int32_t> &cw, const std::vector<int32_t> &rw,
                      int *status, int *head, int32_t *artrow, int32_t *nart) {
  spx_advbasis_args args;
  if (lp->work) args.markowitz = std::max(args.markowitz, lp->work->tol);
  return lpopt_build_basis_from_wishes(env, lp, cw.data(), rw.data(), status, head, artrow, nart, &args);
}

// Sum of the bound violations of the basic values (artificials at 0).
double basic_violation(const vntlp *lp, const sbdims &z, double tol, bool *feasible) {
  const lpsoln *s = lp->soln;
  double sum = 0;
  *feasible = true;
  for (int p = 0; p < z.m; ++p) {
    const int k = s->basishead[p];
    double lb = 0, ub = 0;
    if (k < z.nv) bounds_of(z, k, &lb, &ub);
    const double x = s->xbasic[p];
    double v = 0;
    if (lb > -NOBOUND && x < lb) v = lb - x;
    if (ub < NOBOUND && x > ub) v = x - ub;
    if (v > tol) *feasible = false;
    sum += v;
  }
  return sum;
}

// Residual 1-norm of the start point against the rows and its bound
// violation (non-fixed columns and slacks below 0).
void primal_start_measures(const vntlp *lp, const sbdims &z, const double *X, double *rho, double *sigma) {
  std::vector<double> r(size_t(std::max(z.m, 1)), 0.0);
  for (int i = 0; i < z.m; ++i) r[size_t(i)] = z.d->rhs[i];
  *sigma = 0;
  for (int k = 0; k < z.nv; ++k) {
    if (z.fixed(k)) continue;
    const double v = X[k];
    packedvec a;
    spx_get_column(lp, k, &a);
    for (int e = 0; e < a.len; ++e) r[size_t(a.ind[e])] -= a.val[e] * v;
    double lb, ub;
    bounds_of(z, k, &lb, &ub);
    if (lb > -NOBOUND && v < lb) *sigma += lb - v;
    if (ub < NOBOUND && v > ub) *sigma += v - ub;
  }
  *rho = 0;
  for (int i = 0; i < z.m; ++i) *rho += std::fabs(r[size_t(i)]);
}

// Nonbasic statuses for threshold v (weights per variable), the superbasic
// set, the basic values and their bound violation.
int primal_eval(vntenv *env, vntlp *lp, const sbdims &z, const double *X, int *status, const double *w, double v,
                double t, bool *feasible, double *measure) {
  for (int k = 0; k < z.nv; ++k) {
    if (status[k] == VSTAT_BASIC) continue;
    if (z.fixed(k)) {
      status[k] = VSTAT_LOWER;
      continue;
    }
    const double x = X[k];
    double lb, ub;
    bounds_of(z, k, &lb, &ub);
    if (z.slack(k)) {
      status[k] = w[k] > v && x > t ? VSTAT_FREE : VSTAT_LOWER;
      continue;
    }
    const bool nolb = lb <= -NOBOUND, noub = ub >= NOBOUND;
    double delta = ub - x > x - lb ? x - lb : ub - x;
    if ((ub - x > x - lb && nolb) || (!(ub - x > x - lb) && noub)) delta = std::fabs(x);
    if ((nolb && noub) || (w[k] > v && delta > t))
      status[k] = VSTAT_FREE;
    else if (!noub && (nolb || !(ub - x > x - lb)))
      status[k] = VSTAT_UPPER;
    else
      status[k] = VSTAT_LOWER;
  }
  env_charge(env, 3 * uint64_t(z.nv) + 1);
  if (int st = lpopt_register_primal_superbasics(env, lp, status)) return st;
  spx_solve_basic_values(lp, lp->soln->xbasic, env_clock(env));
  *measure = basic_violation(lp, z, t, feasible);
  return 0;
}

// The threshold search of the primal superbasis: thresholds fall tenfold
// while the basic solution is infeasible and worse than the start itself.
int primal_threshold_search(vntenv *env, vntlp *lp, const sbdims &z, const double *X, int *status, const double *w,
                            bool duals) {
  const double t = env->gen->EPRHS;
  double rho, sigma;
  primal_start_measures(lp, z, X, &rho, &sigma);
  double v = duals ? 100.0 : 1e-4, best = HUGE_VAL75, vbest = HUGE_VAL75;
  bool improved = false, feasible = false;
  double M = 0;
  for (;;) {
    if (int st = primal_eval(env, lp, z, X, status, w, v, t, &feasible, &M)) return st;
    improved = M < best;
    if (improved) {
      best = M;
      vbest = v;
    }
    v /= 10;
    if (!(!feasible && (M > rho || M > sigma) && M > 0.001 && v > 1e-6)) break;
  }
  if (!improved) return primal_eval(env, lp, z, X, status, w, vbest, t, &feasible, &M) ? ERR_NOT_BUILT : 0;
  return 0;
}

// Start reduced cost of k, unclipped.
double raw_start_dj(const vntlp *lp, const sbdims &z, int k) {
  const lpbasis *b = lp->basis;
  if (k < z.n) return b->djstart[k];
  return -z.coef_of(k) * b->pistart[z.row_of(k)];
}

// |start reduced cost| of k in the user's units: d_j s_j for a column, the
// dual over the row factor for the logicals.
double user_dj(const vntlp *lp, const sbdims &z, int k) {
  return std::fabs(raw_start_dj(lp, z, k)) * (k < z.n ? qry_colfac(z.d, k) : 1.0 / qry_rowfac(z.d, z.row_of(k)));
}

// Weights of every variable up to the last slack by weight(k) (fixed
// columns 0 unless weight says otherwise) and the order by them.
template <class F> void weigh(vntenv *env, const sbdims &z, double *w, int32_t *order, F &&weight) {
  for (int k = 0; k < z.nv; ++k) w[k] = weight(k);
  env_charge(env, 2 * uint64_t(z.nv) + 1);
  order_by_weight(z, w, order, env_clock(env));
}

// Cost of variable k in minimisation form (0 for logicals).
double min_cost(const sbdims &z, int k) { return k < z.n ? z.d->objsen * z.d->obj[k] : 0.0; }

// Mode of the dual evaluation: keys per variable (first selection) or per
// basis position (refinement).
enum { DUAL_EVAL_VARIABLE = 110, DUAL_EVAL_POSITION = 98 };

// Dual superbasic set for threshold x, duals, reduced costs, nonbasic
// statuses and the dual infeasibility.
// The basis's artificial columns, numbered after the slacks, stand in the
// rows artrow lists with coefficient 1; the start reduced cost of one is
// minus its row's start dual (taken as 0, it would replace that dual with 0
// in the duals of the superbasis).
int dual_eval(vntenv *env, vntlp *lp, const sbdims &z, const double *X, int *status, const double *w, const double *v,
              const int32_t *artrow, double x, bool primal_start, bool *feasible, double *measure) {
  lpsoln *s = lp->soln;
  detclock *clock = env_clock(env);
  spx_sbset_clear(s->sbrows, clock);
  for (int p = 0; p < z.m; ++p) {
    const int k = s->basishead[p];
    const double val = k < z.nv ? v[k] : -lp->basis->pistart[artrow[k - z.nv]];
    double key;
    if (!primal_start)
      key = val == 0.0 ? HUGE_VAL75 : 1.0 / std::fabs(val);
    else if (k < z.nv)
      key = w[k];
    else
      key = val == 0.0 ? 1.0 : 1e-13 / std::fabs(val);
    if (x > key && std::fabs(val) > 1e-8 && std::fabs(val) <= 1e17)
      if (int st = spx_sbset_put(s->sbrows, p, clock, val)) {
        spx_sbset_clear(s->sbrows, clock);
        return st;
      }
  }
  lpopt_superbasis_duals(env, lp);
  const double tol = env->gen->EPOPT;
  *feasible = true;
  *measure = 0;
  for (int k = 0; k < z.nv; ++k) {
    if (status[k] == VSTAT_BASIC) continue;
    double d = s->dj[k];
    if (z.slack(k)) {
      status[k] = VSTAT_LOWER;
      if (d < -tol) *feasible = false;
      *measure += std::max(-d, 0.0);
      continue;
    }
    double lb, ub;
    bounds_of(z, k, &lb, &ub);
    const bool nolb = lb <= -NOBOUND, noub = ub >= NOBOUND;
    int st;
    if (primal_start && !nolb && !noub) {
      const double xv = X[k];
      st = (d > 1e-10 || (d >= -1e-10 && ub - xv > xv - lb)) ? VSTAT_LOWER : VSTAT_UPPER;
    } else if (nolb && noub) {
      st = VSTAT_FREE;
    } else if (nolb) {
      st = VSTAT_UPPER;
    } else {
      st = (!noub && d < 0) ? VSTAT_UPPER : VSTAT_LOWER;
    }
    status[k] = st;
    if (st == VSTAT_UPPER) d = -d;
    s->dj[k] = d;
    if (z.fixed(k)) continue;
    const double infeas = st == VSTAT_FREE ? std::fabs(d) : std::max(-d, 0.0);
    if (infeas > tol) *feasible = false;
    *measure += infeas;
  }
  env_charge(env, 4 * uint64_t(z.nv) + uint64_t(z.m) + 1);
  return 0;
}

// Failure of a superbasis build: the sets are emptied and the warning
// printed. The user's start stays in the problem: a later start (or the
// next solve) can still use it. A factorization that a limit, an abort
// request or the task's signal stopped is no failure of the start: its
// stop goes back without the warning, for the run to end with it.
int superbasis_failed(vntenv *env, vntlp *lp, int st, const char *what) {
  if (lp->soln) {
    spx_sbset_clear(lp->soln->sbcols, env_clock(env));
    spx_sbset_clear(lp->soln->sbrows, env_clock(env));
  }
  if (abort_is_stop_or_signal(st)) return st;
  msg_print(env->warnch, "%s superbasis not built.\n", what);
  return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : ERR_NOT_BUILT;
}

// Start values of every variable up to the last slack (empty without a
// primal start).
std::vector<double> start_point(const vntlp *lp, const sbdims &z) {
  std::vector<double> X(size_t(std::max(z.nv, 1)), 0.0);
  if (lp->basis && lp->basis->xstart && lp->basis->slackstart) lpopt_start_values(lp, X.data());
  return X;
}

}  // namespace

void lpopt_start_values(const vntlp *lp, double *val) {
  const sbdims z(lp);
  const lpbasis *b = lp->basis;
  std::vector<double> act(size_t(std::max(z.m, 1)), 0.0);
  for (int j = 0; j < z.n; ++j) {
    val[j] = b->xstart[j];
    for (int64_t e = z.d->matbeg[j]; e < z.d->matbeg[j] + z.d->matcnt[j]; ++e)
      act[size_t(z.d->matind[e])] += z.d->matval[e] * b->xstart[j];
  }
  for (int k = z.n; k < z.ns; ++k) {
    const int i = z.row_of(k);
    val[k] = (z.d->rhs[i] - act[size_t(i)]) / z.coef_of(k);
  }
  for (int k = z.ns; k < z.nv; ++k) val[k] = b->slackstart[z.row_of(k)];
}

void lpopt_start_reduced_costs(const vntlp *lp, double *values, detclock *clock) {
  const sbdims z(lp);
  for (int k = 0; k < z.nv; ++k) {
    double v = raw_start_dj(lp, z, k);
    if (z.slack(k)) {
      v = std::max(0.0, v);
    } else if ((v < 0 && z.d->ub[k] >= NOBOUND) || (v > 0 && z.d->lb[k] <= -NOBOUND)) {
      v = 0.0;
    }
    values[k] = v;
  }
  detclock_charge(clock, 2 * uint64_t(z.nv) + 1);
}

void lpopt_start_ratio_weights(const vntlp *lp, double *weights, int32_t *order, detclock *clock) {
  const sbdims z(lp);
  const std::vector<double> X = start_point(lp, z);
  for (int k = 0; k < z.nv; ++k) {
    if (z.fixed(k)) {
      weights[k] = 0;
      continue;
    }
    const double x = X[k];
    double lb, ub;
    bounds_of(z, k, &lb, &ub);
    double dist = z.slack(k) ? std::fabs(x) : bound_distance(x, lb, ub);
    if (k < z.ns && lb <= -NOBOUND && ub >= NOBOUND) dist = 1e20;
    dist *= z.dist_unscale(k);
    const double dj = user_dj(lp, z, k);
    weights[k] = dist == 0.0 ? 0.0 : dj == 0.0 ? HUGE_VAL75 : dist / dj;
  }
  detclock_charge(clock, 4 * uint64_t(z.nv) + 1);
  order_by_weight(z, weights, order, clock);
}

int lpopt_register_primal_superbasics(vntenv *env, vntlp *lp, const int *status) {
  const sbdims z(lp);
  const std::vector<double> X = start_point(lp, z);
  sbset *set = lp->soln->sbcols;
  detclock *clock = env_clock(env);
  spx_sbset_clear(set, clock);
  const double eprhs = env->gen->EPRHS;
  for (int k = 0; k < z.nv; ++k) {
    if (status[k] != VSTAT_FREE) continue;
    const double v = X[k];
    if (std::fabs(v) > 1e17) continue;
    if (k < z.n && z.d->lb[k] <= -NOBOUND && z.d->ub[k] >= NOBOUND && std::fabs(v) <= eprhs) continue;
    if (int st = spx_sbset_put(set, k, clock, v)) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : st;
  }
  env_charge(env, uint64_t(z.nv) + 1);
  return 0;
}

void lpopt_superbasic_statuses(vntenv *env, vntlp *lp, const int32_t *cwish, const int32_t *rwish, int *status) {
  const sbdims z(lp);
  const std::vector<double> X = start_point(lp, z);
  constexpr double T = 1e-13;
  std::vector<int> before(status, status + z.nv);
  for (int k = 0; k < z.nv; ++k) {
    if (status[k] == VSTAT_BASIC || z.fixed(k)) continue;
    const int g = k < z.n ? cwish[k] : rwish[z.row_of(k)];
    if (g == status[k]) continue;
    const double x = X[k];
    if (z.slack(k)) {
      if (g == VSTAT_FREE || x > T) status[k] = VSTAT_FREE;
      continue;
    }
    const double lb = z.d->lb[k], ub = z.d->ub[k];
    switch (g) {
      case VSTAT_BASIC:
        if (lb + T < x && x < ub - T)
          status[k] = VSTAT_FREE;
        else
          status[k] = ub - x > x - lb ? VSTAT_LOWER : VSTAT_UPPER;
        break;
      case VSTAT_LOWER:
        if (lb > -NOBOUND)
          status[k] = VSTAT_LOWER;
        else if (x < ub - T)
          status[k] = VSTAT_FREE;
        break;
      case VSTAT_UPPER:
        if (ub < NOBOUND)
          status[k] = VSTAT_UPPER;
        else if (x > lb + T)
          status[k] = VSTAT_FREE;
        break;
      case VSTAT_FREE: status[k] = VSTAT_FREE; break;
      default: break;
    }
  }
  env_charge(env, 2 * uint64_t(z.nv) + 1);
  if (lpopt_register_primal_superbasics(env, lp, status) == 0) return;
  // Out of memory: every new superbasic status is undone, and no member
  // whose status is not 3 stays in the set.
  for (int k = 0; k < z.nv; ++k)
    if (status[k] == VSTAT_FREE && before[size_t(k)] != VSTAT_FREE) status[k] = before[size_t(k)];
  spx_sbset_clear(lp->soln->sbcols, env_clock(env));
}

void lpopt_superbasis_duals(vntenv *env, vntlp *lp) {
  const sbdims z(lp);
  lpsoln *s = lp->soln;
  detclock *clock = env_clock(env);
  std::vector<double> cb(size_t(std::max(z.m, 1)), 0.0);
  for (int p = 0; p < z.m; ++p) {
    const int k = s->basishead[p];
    cb[size_t(p)] = k < z.nv ? min_cost(z, k) : 0.0;
  }
  spx_sbset_subtract_from(s->sbrows, cb.data(), clock);
  lu_visit(lp->factor, [&](auto *F) { lu_btran_dense(F, s->pi, cb.data(), clock); });
  lpopt_nonbasic_reduced_costs(env, lp, z.nv, false);
  env_charge(env, uint64_t(z.m) + 1);
}

void lpopt_nonbasic_reduced_costs(vntenv *env, vntlp *lp, int nv, bool turn_upper) {
  const lpdata *d = lp->lpdata;
  lpsoln *s = lp->soln;
  for (int k = 0; k < nv; ++k) {
    const int st = s->varstat[k];
    if (st == VSTAT_BASIC) {
      s->dj[k] = 0.0;
      continue;
    }
    packedvec a;
    spx_get_column(lp, k, &a);
    double dk = k < d->ncols ? d->objsen * d->obj[k] : 0.0;
    for (int e = 0; e < a.len; ++e) dk -= s->pi[a.ind[e]] * a.val[e];
    s->dj[k] = turn_upper && st == VSTAT_UPPER ? -dk : dk;
  }
  env_charge(env, 2 * uint64_t(nv) + 1);
}

namespace {

// The builders work on the solution record's statuses and head (the basic
// values and duals they compute read them); a caller's own arrays receive
// copies.
void copy_out(const vntlp *lp, int *status, int *head) {
  const lpsoln *s = lp->soln;
  const int m = lp->lpdata->nrows, nst = lp->lpdata->ncolsslack + m;
  if (status != s->varstat) std::copy(s->varstat, s->varstat + nst, status);
  if (head != s->basishead) std::copy(s->basishead, s->basishead + m, head);
}

int build_primal(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  const sbdims z(lp);
  const lpbasis *b = lp->basis;
  if (!b || !b->xstart || !b->slackstart || !lp->soln) return superbasis_failed(env, lp, 9001, "Primal");
  const bool duals = prob_has_start_dual(lp) != 0;
  detclock *clock = env_clock(env);
  const std::vector<double> X = start_point(lp, z);
  std::vector<double> w(size_t(std::max(z.nv, 1)), 0.0);
  std::vector<int32_t> order(size_t(std::max(z.nv, 1)), 0);
  if (duals) {
    lpopt_start_ratio_weights(lp, w.data(), order.data(), clock);
  } else {
    weigh(env, z, w.data(), order.data(), [&](int k) {
      if (z.fixed(k)) return 0.0;
      double lb, ub;
      bounds_of(z, k, &lb, &ub);
      return (z.slack(k) ? std::fabs(X[k]) : bound_distance(X[k], lb, ub)) * z.dist_unscale(k);
    });
  }
  std::vector<int32_t> cw, rw;
  wishes_from_order(z, w.data(), order.data(), duals ? 1.0 : 1e-4, cw, rw);
  int st = build_from_wishes(env, lp, cw, rw, status, head, artrow, nart);
  if (!st) st = primal_threshold_search(env, lp, z, X.data(), status, w.data(), duals);
  return st ? superbasis_failed(env, lp, st, "Primal") : 0;
}

int build_dual(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  const sbdims z(lp);
  const lpbasis *b = lp->basis;
  if (!b || !b->djstart || !b->pistart || !lp->soln) return superbasis_failed(env, lp, 9001, "Dual");
  const bool primal = prob_has_start_x(lp) != 0;
  detclock *clock = env_clock(env);
  const std::vector<double> X = start_point(lp, z);
  std::vector<double> w(size_t(std::max(z.nv, 1)), 0.0), v(size_t(std::max(z.nv, 1)), 0.0);
  std::vector<int32_t> order(size_t(std::max(z.nv, 1)), 0);
  if (primal) {
    lpopt_start_ratio_weights(lp, w.data(), order.data(), clock);
  } else {
    weigh(env, z, w.data(), order.data(), [&](int k) {
      if (k < z.n && z.fixed(k)) return 0.0;
      const double d = user_dj(lp, z, k);
      return (z.range(k) && z.fixed(k)) || d == 0.0 ? HUGE_VAL75 : 1.0 / d;
    });
  }
  std::vector<int32_t> cw, rw;
  wishes_from_order(z, w.data(), order.data(), primal ? 1.0 : 1e6, cw, rw);
  int st = build_from_wishes(env, lp, cw, rw, status, head, artrow, nart);
  if (st) return superbasis_failed(env, lp, st, "Dual");
  lpopt_start_reduced_costs(lp, v.data(), clock);
  // Threshold search: thresholds rise tenfold while the duals stay
  // infeasible.
  double x = primal ? 0.01 : 1000.0;
  const double xlimit = primal ? 1e7 : 1e9;
  double best = HUGE_VAL75, xbest = -HUGE_VAL75, M = 0;
  bool feasible = false, improved = false;
  for (;;) {
    if ((st = dual_eval(env, lp, z, X.data(), status, w.data(), v.data(), artrow, x, primal, &feasible, &M)))
      return superbasis_failed(env, lp, st, "Dual");
    improved = M < best;
    if (improved) {
      best = M;
      xbest = x;
    }
    x *= 10;
    if (!(!feasible && M > 1e-5 && x < xlimit)) break;
  }
  if (!improved &&
      (st = dual_eval(env, lp, z, X.data(), status, w.data(), v.data(), artrow, xbest, primal, &feasible, &M)))
    return superbasis_failed(env, lp, st, "Dual");
  spx_solve_basic_values(lp, lp->soln->xbasic, clock);
  return 0;
}

}  // namespace

namespace {

using builder_fn = int (*)(vntenv *, vntlp *, int *, int *, int32_t *, int32_t *);

// Runs a builder on the solution record's arrays and copies the result to
// the caller's.
int run_builder(builder_fn build, const char *what, vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow,
                int32_t *nart) {
  if (!lp->soln) return superbasis_failed(env, lp, 9001, what);
  // Superbasics of an earlier build do not belong to this one.
  spx_sbset_clear(lp->soln->sbcols, env_clock(env));
  spx_sbset_clear(lp->soln->sbrows, env_clock(env));
  const int st = build(env, lp, lp->soln->varstat, lp->soln->basishead, artrow, nart);
  if (st == 0) copy_out(lp, status, head);
  return st;
}

}  // namespace

int lpopt_build_primal_superbasis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  return run_builder(build_primal, "Primal", env, lp, status, head, artrow, nart);
}

int lpopt_build_dual_superbasis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart) {
  return run_builder(build_dual, "Dual", env, lp, status, head, artrow, nart);
}
