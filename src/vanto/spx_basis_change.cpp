// Basis change: steps, bound flips, header, row copy, factor, values.
#include "spx_basis_change.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "detclock.h"
#include "env.h"
#include "lpopt_dual.h"
#include "lu_driver.h"
#include "lu_solve.h"
#include "probrecords.h"
#include "spx_dprice.h"
#include "spx_rowcopy.h"

// Carries one pivot or bound flip through everything that describes the basis. spx_change_basis
// first solves for the vectors the caller did not pass, then takes both step lengths from the old
// values. Next it applies the flips and updates reduced costs, duals, header, row copy and basic
// values, in that order. Only then does spx_refactor build the factor of the new header, and the
// flip correction is solved with it. Statuses and header are overwritten on the way, so whatever
// depends on the old basis has to be read before.
void spx_var_bounds(const vntlp *lp, int k, double *lb, double *ub) {
  const lpdata *d = lp->lpdata;
  if (k < d->ncolsext) {
    *lb = d->lb[k];
    *ub = d->ub[k];
  } else if (k < d->ncolsslack) {
    *lb = 0;
    *ub = 1e20;
  } else {
    *lb = *ub = 0;
  }
}

int spx_refactor(vntenv *env, vntlp *lp) {
  lpdata *d = lp->lpdata;
  const int m = d->nrows, ns = d->ncolsext, nslack = d->ncolsslack - ns;
  lu_lpview view;
  view.m = m;
  view.ncols = ns;
  view.beg = d->matbeg;
  view.cnt = d->matcnt;
  view.ind = d->matind;
  view.val = d->matval;
  view.slack_row = d->slackrow;
  view.slack_coef = d->slackcoef;
  view.factor = lp->factor;
  // The factor is prepared only when the problem has none; otherwise the existing one is handed
  // over in the view.
  int st = lp->factor ? 0 : lu_prepare_factor(env, &view);
  if (st) return st;
  // The factorization gets a scratch vector of zeros as basic values, so the caller's own values
  // are not touched here. At least one element keeps the pointer usable with no rows.
  std::vector<double> xb(size_t(std::max(m, 1)), 0.0);
  lu_basis b;
  b.m = m;
  b.ncols = d->ncols;
  b.n = ns;
  b.nslack = nslack;
  b.head = lp->soln->basishead;
  b.status = lp->soln->varstat;
  b.x = xb.data();
  b.lb = d->lb;
  b.ub = d->ub;
  b.xrow = d->slackrow;
  b.xcoef = d->slackcoef;
  b.iterations = lp->soln->itcnt;
  double markowitz = 0.01;
  st = lu_factor_basis(env, &view, &b, &markowitz, 1, nullptr, 1e-13);
  lp->factor = view.factor;
  return st == LU_STATUS_REPAIRED ? 0 : st;
}

namespace {

double value_at_status(const vntlp *lp, int k, int status) {
  double lb, ub;
  spx_var_bounds(lp, k, &lb, &ub);
  // An infinite bound counts as value 0, and so does any status other than 0 and 2.
  if (status == 0) return lb > -1e20 ? lb : 0.0;
  if (status == 2) return ub < 1e20 ? ub : 0.0;
  return 0.0;
}

}  // namespace

int spx_change_basis(vntenv *env, vntlp *lp, int r, int leavestat, int q, const packedvec *flips, workvec *col,
                     packedvec *rho, workvec *pivrow, const spx_change_data &data) {
  detclock *clock = env_clock(env);
  lpsoln *s = lp->soln;
  int32_t *st = s->varstat;
  dualstate *ds = lp->dual;
  const int m = lp->lpdata->nrows;
  const int p = r >= 0 ? s->basishead[r] : -1;
  // Taken now because st[q] is overwritten further down, while qnew still needs the value q starts
  // from.
  const double qval = q >= 0 ? value_at_status(lp, q, st[q]) : 0.0;

  // Entering column.
  if (q >= 0 && !col) {
    col = lp->work->vec;
    if (ds)
      spx_dual_ftran_column(ds, col, lp, q, rho, pivrow, clock);
    else {
      packedvec a;
      spx_get_column(lp, q, &a);
      lu_visit(lp->factor, [&](auto *F) { lu_ftran_spike(F, col, &a, clock); });
    }
  }
  // Leaving row and pivot row.
  if (r >= 0 && ds) {
    if (!rho) {
      rho = &ds->rowsolve;
      lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_spike(F, rho, r, clock); });
    }
    if (!pivrow) {
      pivrow = &ds->pivrow;
      if (rho->len > 0)
        spx_compute_pivot_row(pivrow, rho, lp->rowcopy, st, nullptr, clock);
      else
        spx_workvec_clear(pivrow, clock);
    }
  }
  // An exact zero pivot cannot be divided by: refused before anything
  // changes.
  const double pivot = (r >= 0 && q >= 0) ? col->val[r] : 1.0;
  if (r >= 0 && q >= 0 && pivot == 0.0) return 9003;

  // Steps.
  double *d = data.d;
  // Without reduced costs the dual step becomes 0, which leaves the duals as they are.
  double dq = (q >= 0 && d) ? d[q] : 0.0;
  double dualstep = 0;
  if (r >= 0 && q >= 0) {
    // The step is chosen to bring d[q] to zero: d[q] = 3 and a row entry of -1.5 give 2, and 3 + 2
    // * -1.5 = 0. If the row entry is missing or tiny, the column's pivot is used, with the sign
    // of a variable at its upper bound undone first.
    if (pivrow && pivrow->val && std::fabs(pivrow->val[q]) > 1e-10)
      dualstep = -dq / pivrow->val[q];
    else
      dualstep = (st[q] == 2 ? -dq : dq) / pivot;
  }
  double target = 0, pstep = 0, qnew = qval;
  if (r >= 0 && q >= 0) {
    target = value_at_status(lp, p, leavestat);
    // The step is minus the change of q. With xb[r] = 5, target 2 and pivot 1.5 it is -2, so q
    // rises by 2 and position r moves by -3 to its target.
    pstep = (target - data.xb[r]) / pivot;
    qnew = qval - pstep;
  }

  // Bound flips of the ratio test: statuses and the row copy; each
  // variable's change of value is kept for the basic values.
  std::vector<double> fchange;
  if (flips && flips->len > 0) {
    fchange.resize(size_t(flips->len));
    for (int k = 0; k < flips->len; ++k) {
      int j = flips->ind[k];
      double lb, ub;
      spx_var_bounds(lp, j, &lb, &ub);
      // 2 - st exchanges 0 and 2. The change of value below is read from the new status, and d[j]
      // is negated because its sign depends on the bound the variable sits at.
      st[j] = 2 - st[j];
      fchange[size_t(k)] = st[j] == 2 ? ub - lb : lb - ub;
      if (d) d[j] = -d[j];
    }
    std::vector<int> marker(size_t(lp->lpdata->ncolsext + m), 0);
    spx_rowcopy_update_columns(lp, flips->len, flips->ind, marker.data(), clock);
  }

  if (r < 0) {
    // Bound flip of the entering variable: no position changes.
    if (q >= 0) {
      // A variable of status 3 keeps its reduced cost with the sign used at the lower bound, so a
      // negation is due only when it goes to the upper bound.
      bool free_stays = st[q] == 3 && leavestat != 2;
      double from = qval;
      if (!free_stays) spx_rowcopy_negate_column(lp, q, clock);
      st[q] = leavestat;
      if (d && !free_stays) d[q] = -d[q];
      // Basic values move by -(B^-1 a_q) times the change of q.
      double delta = value_at_status(lp, q, leavestat) - from;
      for (int k = 0; k < col->count; ++k) data.xb[col->ind[k]] -= delta * col->val[col->ind[k]];
    }
  } else if (q >= 0) {
    // Reduced costs and duals along the pivot row and rho.
    if (d) {
      for (int k = 0; k < pivrow->count; ++k) {
        int j = pivrow->ind[k];
        if (st[j] == 1) continue;
        bool flipped = false;
        // A flipped variable's d[j] already has its new sign, but its pivot row entry was formed
        // under the old status; the entry is negated to match.
        for (int f = 0; flips && f < flips->len && !flipped; ++f) flipped = flips->ind[f] == j;
        d[j] += (flipped ? -1.0 : 1.0) * dualstep * pivrow->val[j];
      }
      // Set after the loop, which may have written d[q] as well. The leaving variable's reduced
      // cost is minus the dual step, stored with the opposite sign at its upper bound.
      d[q] = 1e37;
      d[p] = leavestat == 2 ? dualstep : -dualstep;
    }
    if (data.y)
      for (int k = 0; k < rho->len; ++k) data.y[rho->ind[k]] += dualstep * rho->val[k];
    // Header.
    st[p] = leavestat;
    st[q] = 1;
    s->basishead[r] = q;
    double lb, ub;
    spx_var_bounds(lp, q, &lb, &ub);
    if (s->blb) s->blb[r] = lb;
    if (s->bub) s->bub[r] = ub;
    // Row copy.
    spx_rowcopy_remove_column(lp, q, clock);
    spx_rowcopy_add_column(lp, p, clock);
    // Basic values of the pivot.
    for (int k = 0; k < col->count; ++k) {
      int i = col->ind[k];
      data.xb[i] += pstep * col->val[i];
    }
    // The loop above also moved position r, towards the leaving variable's target; the position
    // now belongs to q and takes its value.
    data.xb[r] = qnew;
  }

  // Factor: refactorized after every pivot until the update is in place.
  if (r >= 0 && q >= 0) {
    int fst = spx_refactor(env, lp);
    if (fst) return fst;
  }

  // Flip correction: x_B += B^-1 (-A delta).
  if (!fchange.empty()) {
    // This has to follow the refactorization, since the result is added by position of the new
    // header. A variable flipped from 0 to 3 with coefficient 2 subtracts 6 from its row.
    std::vector<double> rhs(size_t(m), 0.0);
    for (int k = 0; k < flips->len; ++k) {
      packedvec a;
      spx_get_column(lp, flips->ind[k], &a);
      for (int e = 0; e < a.len; ++e) rhs[size_t(a.ind[e])] -= a.val[e] * fchange[size_t(k)];
    }
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, rhs.data(), rhs.data(), clock); });
    for (int i = 0; i < m; ++i) data.xb[i] += rhs[size_t(i)];
  }
  if (ds) spx_dual_pricing_reset(ds);
  detclock_charge(clock, uint64_t(m) + 1);
  return 0;
}
