// Kernel conventions of the QP simplex (limits of the basic variables, the
// basic right-hand side and objective) and its pricing.
#include "qp/qp_kernel.h"

#include <cmath>

#include "base/util_detclock.h"
#include "problem/prob_records.h"
#include "simplex/spx_heap.h"
#include "simplex/spx_sbset.h"

namespace {

// The records of one KKT problem the kernel reads.
struct kview {
  // The constructor initialises members in declaration order, and E, P and m read through k. So k
  // has to stay declared above them, and the problem must already carry its layout.
  const kktlayout *k;
  qpsimplexstate *s;
  lpsoln *sol;
  const int32_t *cls;
  const lpdata *d;
  int E, P, m;
  explicit kview(const vntlp *kkt)
      : k(qp_kkt_layout(kkt)),
        s(kkt->qpsimplex),
        sol(kkt->soln),
        cls(kkt->work ? kkt->work->colclass : nullptr),
        d(kkt->lpdata),
        E(k->firstrc),
        P(k->nprimal),
        m(k->m) {}
  int stat(int j) const { return sol->varstat[j]; }
  // Without a simplex work record there are no classes, and every column counts as ordinary.
  int cls_of(int j) const { return cls ? cls[j] : QP_CLASS_ORDINARY; }
  // Gives 0 for a nonbasic column, even one resting at a nonzero bound. It therefore serves for
  // basic values, not for the value of an arbitrary column.
  double xb_of(int j) const { return s->bpos[j] >= 0 ? sol->xbasic[s->bpos[j]] : 0.0; }
  void limits(int i, double lo, double up) const { sol->blb[i] = lo, sol->bub[i] = up; }
};

}  // namespace

// A missing solution or state record reads as method or phase 0, which selects the infeasibility
// mode.
int qp_is_reduced_cost_mode(const vntlp *kkt) {
  const int method = kkt->soln ? kkt->soln->method : 0;
  const int phase = kkt->qpsimplex ? kkt->qpsimplex->phase : 0;
  return (phase == 1 && method == 2) || (phase == 2 && method == 1);
}

// Treats each basic variable by its pair: a basic reduced cost gets a sign rule from its primal
// column's status, and a basic primal column is limited only if its reduced cost is basic too.
// Statuses and working bounds must be current before the call.
void qp_set_basic_limits(vntlp *kkt, int first, int last, detclock *clock) {
  const kview v(kkt);
  for (int i = first; i <= last; ++i) {
    const int c = v.sol->basishead[i];
    if (qp_is_reduced_cost(v.k, c)) {
      const int j = c - v.E;
      const int cl = v.cls_of(j);
      // The sign of this reduced cost does not matter, because its primal column may not enter, so
      // it must not block a step.
      if (cl == QP_CLASS_FIXED || cl == QP_CLASS_EXCLUDED) {
        v.limits(i, -QP_INF, QP_INF);
        continue;
      }
      switch (v.stat(j)) {
        case QP_AT_LOWER: v.limits(i, 0.0, QP_INF); break;
        case QP_AT_UPPER: v.limits(i, -QP_INF, 0.0); break;
        // Both members of the pair are basic, so no bound status fixes the sign and the nearer
        // bound decides. With bounds 0 and 10, x = 3 gives 10 > 6 and the reduced cost is held at
        // or above 0; x = 7 gives 10 < 14 and it is held at or below 0.
        case QP_BASIC:
          if (v.s->wlb[j] + v.s->wub[j] > 2 * v.xb_of(j))
            v.limits(i, 0.0, QP_INF);
          else
            v.limits(i, -QP_INF, 0.0);
          break;
        // A nonbasic free column has no bound to lean on, so its reduced cost must be zero.
        default: v.limits(i, 0.0, 0.0); break;
      }
    } else if (qp_is_primal(v.k, c) && v.stat(c + v.E) == QP_BASIC) {
      // An infeasible x is limited by the bound it violates, so it can travel back to that bound
      // and block there. With bounds 0 and 10, x = -2 gets the range up to 0, and x = 12 the range
      // from 10.
      if (v.s->wlb[c] + v.s->wub[c] > 2 * v.sol->xbasic[i])
        v.limits(i, -QP_INF, v.s->wlb[c]);
      else
        v.limits(i, v.s->wub[c], QP_INF);
    } else {
      v.limits(i, -QP_INF, QP_INF);
    }
  }
  // The test keeps an empty range, where last is below first, from becoming a huge unsigned count.
  detclock_charge(clock, 3 * uint64_t(last >= first ? last - first + 1 : 0) + 1);
}

void qp_set_basic_limits_rc(vntlp *kkt, int first, int last, detclock *clock) {
  const kview v(kkt);
  const int open = v.s->openpair;
  for (int i = first; i <= last; ++i) {
    const int c = v.sol->basishead[i];
    // Exclusion is looked up on the reduced-cost column, the one that would enter. The open pair's
    // reduced cost keeps its present sign and blocks at zero. The remaining basics take their
    // working bounds by KKT column, so wlb and wub need entries for row duals and reduced costs as
    // well.
    if (qp_is_primal(v.k, c) && v.cls_of(c + v.E) == QP_CLASS_EXCLUDED)
      v.limits(i, -QP_INF, QP_INF);
    else if (open >= 0 && c == v.E + open)
      v.sol->xbasic[i] >= 0 ? v.limits(i, 0.0, QP_INF) : v.limits(i, -QP_INF, 0.0);
    else
      v.limits(i, v.s->wlb[c], v.s->wub[c]);
  }
  detclock_charge(clock, 2 * uint64_t(last >= first ? last - first + 1 : 0) + 1);
}

void qp_set_limits_by_mode(vntlp *kkt, int first, int last, detclock *clock) {
  if (qp_is_reduced_cost_mode(kkt))
    qp_set_basic_limits_rc(kkt, first, last, clock);
  else
    qp_set_basic_limits(kkt, first, last, clock);
}

// Moves the nonbasic columns to the right: b minus the sum of column times resting value. A column
// with entries 2 and -1 resting at 3 changes its two rows by -6 and +3.
void qp_basic_rhs(const vntlp *kkt, double *rhs, detclock *clock) {
  const kview v(kkt);
  const lpdata *d = v.d;
  for (int i = 0; i < d->nrows; ++i) rhs[i] = v.s->wrhs[i];
  auto sub = [&](int j, double t) {
    if (t == 0.0) return;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) rhs[d->matind[p]] -= t * d->matval[p];
  };
  uint64_t work = uint64_t(d->nrows) + uint64_t(d->ncols);
  for (int j = 0; j < d->ncols; ++j) {
    const int st = v.stat(j);
    if (st == QP_AT_LOWER)
      sub(j, v.s->wlb[j]), work += uint64_t(d->matcnt[j]);
    else if (st == QP_AT_UPPER)
      sub(j, v.s->wub[j]), work += uint64_t(d->matcnt[j]);
  }
  // Free nonbasic columns have no bound to read, so their values come from this list. The status
  // test ignores entries whose column is no longer free nonbasic.
  if (const sbset *sb = v.sol->sbcols)
    for (int k = 0; k < sb->count; ++k) {
      const int j = sb->elem[k];
      if (j >= 0 && j < d->ncols && v.stat(j) == QP_FREE) sub(j, sb->val[k]), work += uint64_t(d->matcnt[j]);
    }
  detclock_charge(clock, work);
}

// Avoids multiplying by Q. Multiplying the stationarity rows by x turns x'Qx into b'y + d'x - c'x,
// so the objective is half of S = c'x + b'y + d'x. With one column, no rows, c = -4 and Q = 2, the
// solution is x = 2, d = 0; S is -8 and the objective -4.
double qp_basic_objective(const vntlp *kkt, detclock *clock) {
  const kview v(kkt);
  const double *w = v.s->wrhs, *lw = v.s->wlb, *uw = v.s->wub;
  const int R = v.d->nrows;
  double S = 0.0;
  for (int i = 0; i < R; ++i) {
    const int c = v.sol->basishead[i];
    const double x = v.sol->xbasic[i];
    if (qp_is_primal(v.k, c)) {
      S += x * w[v.m + c];
    } else if (qp_is_dual(v.k, c)) {
      // Row duals start at column P, so c - P is the row whose right-hand side multiplies y.
      S += x * w[c - v.P];
    } else if (qp_is_reduced_cost(v.k, c)) {
      // The primal partner is nonbasic here, so its value is the bound it rests at.
      const int j = c - v.E;
      if (v.stat(j) == QP_AT_LOWER)
        S += x * lw[j];
      else if (v.stat(j) == QP_AT_UPPER)
        S += x * uw[j];
    }
  }
  for (int j = 0; j < v.P; ++j) {
    if (v.stat(j) == QP_AT_LOWER)
      S += lw[j] * w[v.m + j];
    else if (v.stat(j) == QP_AT_UPPER)
      S += uw[j] * w[v.m + j];
  }
  // The open pair has both members basic, and the loops above multiply by bounds or costs only, so
  // its product x times d is added here.
  if (const int p = v.s->openpair; p >= 0) S += v.xb_of(p) * v.xb_of(v.E + p);
  // Replaces the perturbed cost by the true one for the columns still pending. The factor 2
  // cancels the later halving: true cost 5, working cost 5.1 and x = 2 add -0.4 to S and -0.2 to
  // the objective.
  if (v.s->pendcost > 0)
    for (int k = 0; k < v.s->pendcost; ++k) {
      const int pos = v.s->restpos[k];
      const int c = v.sol->basishead[pos];
      if (qp_is_primal(v.k, c) && v.s->costmark[c]) S += 2 * v.sol->xbasic[pos] * (v.d->rhs[v.m + c] - w[v.m + c]);
    }
  detclock_charge(clock, 2 * uint64_t(R) + uint64_t(v.P) + 1);
  // The stationarity rows hold the cost times the sense, so S belongs to a minimisation; the sign
  // turns it back. The offset is added before the scale and is scaled with the rest.
  const double sense = v.d->objsen < 0 ? -1.0 : 1.0;
  const double offset = kkt->work ? kkt->work->objoffset : 0.0;
  return (sense * 0.5 * S + offset) * v.k->firstscale;
}

// ---- pricing ----

double qp_price_value(const vntlp *kkt, int j) {
  // Values are signed so that a more negative one is more attractive, and anything not below
  // -tolerance is no candidate. In reduced-cost mode column j itself would enter; in infeasibility
  // mode its reduced cost would, so the class is read from that column.
  const kview v(kkt);
  if (qp_is_reduced_cost_mode(kkt)) {
    if (v.cls_of(j) != QP_CLASS_ORDINARY || v.stat(v.E + j) != QP_BASIC) return QP_NOT_CANDIDATE;
    const double d = v.xb_of(v.E + j);
    switch (v.stat(j)) {
      case QP_AT_LOWER: return d;
      case QP_AT_UPPER: return -d;
      // A free column can move either way, so either sign of d is an improvement. Beyond ten
      // tolerances it outranks every ordinary value.
      case QP_FREE: return std::fabs(d) > 10 * v.s->pricetol ? QP_TAKE_FIRST : -std::fabs(d);
      default: return QP_NOT_CANDIDATE;
    }
  }
  if (v.stat(j) != QP_BASIC || v.cls_of(v.E + j) != QP_CLASS_ORDINARY || j == v.s->openpair) return QP_NOT_CANDIDATE;
  const double x = v.xb_of(j), lw = v.s->wlb[j], uw = v.s->wub[j];
  // The negated violation: with lower bound 3 and x = 1 the value is -2. A feasible x falls
  // through to no candidate.
  if (lw > -QP_INF && lw > x) return x - lw;
  if (uw < QP_INF && x > uw) return uw - x;
  return QP_NOT_CANDIDATE;
}

void qp_price_all(vntlp *kkt, detclock *clock) {
  qpsimplexstate *s = kkt->qpsimplex;
  for (int j = 0; j < s->nprimal; ++j) s->pval[j] = qp_price_value(kkt, j);
  if (!qp_is_reduced_cost_mode(kkt) && s->openpair >= 0) s->pval[s->openpair] = QP_NOT_CANDIDATE;
  spx_candsel_reset(s->sel);
  detclock_charge(clock, 4 * uint64_t(s->nprimal) + 1);
}

namespace {

// Recomputes the listed primal columns and hands them to the selector.
void reprice_list(vntlp *kkt, int c, detclock *clock) {
  qpsimplexstate *s = kkt->qpsimplex;
  // The values must be refreshed before the selector reads them.
  for (int k = 0; k < c; ++k) s->pval[s->clist[k]] = qp_price_value(kkt, s->clist[k]);
  if (c > 0) spx_candsel_pick_listed(s->sel, s->pval, c, s->clist, clock);
  detclock_charge(clock, 4 * uint64_t(c) + 1);
}

// The primal column whose pricing value a change of KKT column col moves,
// or -1: col itself in reduced-cost mode, the partner of a reduced cost in
// infeasibility mode.
int entering_column_of(const kktlayout *k, int col, bool rcmode) {
  if (rcmode) return qp_is_primal(k, col) ? col : -1;
  return qp_is_reduced_cost(k, col) ? col - k->firstrc : -1;
}

}  // namespace

void qp_price_update_columns(vntlp *kkt, int count, const int32_t *cols, detclock *clock) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const bool rc = qp_is_reduced_cost_mode(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  int c = 0;
  // The count test keeps the writes within nprimal entries of clist. Columns that move no pricing
  // value are dropped.
  for (int t = 0; t < count; ++t)
    if (const int j = entering_column_of(k, cols[t], rc); j >= 0 && c < s->nprimal) s->clist[c++] = j;
  reprice_list(kkt, c, clock);
}

void qp_price_update_positions(vntlp *kkt, int count, const int32_t *positions, detclock *clock) {
  const kktlayout *k = qp_kkt_layout(kkt);
  const bool rc = qp_is_reduced_cost_mode(kkt);
  qpsimplexstate *s = kkt->qpsimplex;
  int c = 0;
  for (int t = 0; t < count; ++t) {
    // The head is read now, so the positions refer to the basis as it stands at the call.
    const int col = kkt->soln->basishead[positions[t]];
    // A basic reduced cost moves its primal column in reduced-cost mode, a
    // basic primal column itself in infeasibility mode.
    const int j = rc ? (qp_is_reduced_cost(k, col) ? col - k->firstrc : -1) : (qp_is_primal(k, col) ? col : -1);
    if (j >= 0 && c < s->nprimal) s->clist[c++] = j;
  }
  reprice_list(kkt, c, clock);
}

// Works in strict order: close an open pair, restore perturbed data, then price. Later steps run
// only when the earlier ones have nothing to offer.
int qp_select_candidate(qpsimplexstate *s, vntlp *kkt, int *entering, detclock *clock) {
  const kview v(kkt);
  const bool rc = qp_is_reduced_cost_mode(kkt);
  const int32_t *head = v.sol->basishead;
  *entering = -1;
  s->restoring = 0;
  // Pair open: the complement of the column that left enters.
  if (s->openpair >= 0) {
    s->partnerpos = -1;
    if (s->lastleaving >= 0) {
      *entering = qp_partner(v.k, s->lastleaving);
    } else {
      // With no leaving column on record, the first pair with both members nonbasic supplies the
      // entering column: its reduced cost in reduced-cost mode, otherwise its primal column.
      for (int j = 0; j < v.P; ++j)
        if (v.stat(j) != QP_BASIC && v.stat(v.E + j) != QP_BASIC) {
          *entering = rc ? v.E + j : j;
          break;
        }
      detclock_charge(clock, uint64_t(v.P) + 1);
    }
    return *entering >= 0;
  }
  // Pending restorations of perturbed costs (reduced-cost mode) or bounds
  // (infeasibility mode), the latest first.
  int32_t &pending = rc ? s->pendcost : s->pendbound;
  if (pending > 0) {
    // An accepted entry stays on the list; it is dropped by a later call, once its mark is cleared
    // or another column holds the position.
    while (pending > 0) {
      const int pos = s->restpos[pending - 1];
      const int c = head[pos];
      if (rc && qp_is_primal(v.k, c) && s->costmark[c]) {
        s->restoring = 1, s->partnerpos = pos, *entering = v.E + c;
        return 1;
      }
      if (!rc && qp_is_reduced_cost(v.k, c) && s->boundmark[c - v.E]) {
        s->restoring = 1, s->partnerpos = pos, *entering = c - v.E;
        return 1;
      }
      --pending;
    }
    // The list is empty by now, so the objective is computed without a cost correction.
    if (rc) v.sol->objval = qp_basic_objective(kkt, clock);
  }
  const double tol = s->pricetol;
  if (s->pricestate < 1) {
    const int j = spx_candsel_pick(s->sel, s->pval, clock);
    // Written as a negated comparison so that a NaN is refused as well.
    if (j < 0 || !(s->pval[j] < -tol)) return 0;
    *entering = rc ? j : v.E + j;
    s->partnerpos = s->bpos[rc ? v.E + j : j];
    return 1;
  }
  // Without the array: a scan of the basis.
  const int R = v.d->nrows;
  int best = -1;
  // Values here have the opposite sign to pval, larger being better. Starting from the tolerance
  // filters out weak candidates, and ties keep the earlier position.
  double bestval = tol;
  for (int i = 0; i < R; ++i) {
    const int c = head[i];
    const double x = v.sol->xbasic[i];
    if (rc && qp_is_reduced_cost(v.k, c)) {
      const int j = c - v.E;
      if (v.cls_of(j) != QP_CLASS_ORDINARY) continue;
      double val;
      switch (v.stat(j)) {
        case QP_AT_LOWER: val = -x; break;
        case QP_AT_UPPER: val = x; break;
        case QP_FREE:
          val = std::fabs(x);
          if (val > 10 * tol) {
            best = i;
            i = R;  // taken at once
            continue;
          }
          break;
        default: continue;
      }
      if (val > bestval) bestval = val, best = i;
    } else if (!rc && qp_is_primal(v.k, c)) {
      if (v.cls_of(v.E + c) != QP_CLASS_ORDINARY) continue;
      double viol = 0.0;
      if (s->wlb[c] - x > viol) viol = s->wlb[c] - x;
      if (x - s->wub[c] > viol) viol = x - s->wub[c];
      if (viol > bestval) bestval = viol, best = i;
    }
  }
  detclock_charge(clock, 2 * uint64_t(R) + 1);
  if (best < 0) return 0;
  const int c = head[best];
  *entering = rc ? c - v.E : v.E + c;
  s->partnerpos = best;
  return 1;
}

// The step direction follows from why q was chosen, so the cases mirror the order in
// qp_select_candidate. The state must be unchanged since that call.
double qp_candidate_value(const vntlp *kkt, int q, int partnerpos, int *direction) {
  const kview v(kkt);
  const bool rc = qp_is_reduced_cost_mode(kkt);
  int dir = 0;
  double val = 0.0;
  // Closing the pair depends on direction alone, and the returned value stays 0.
  if (v.s->openpair >= 0) {
    if (qp_is_reduced_cost(v.k, q))
      dir = v.stat(q - v.E) != QP_AT_LOWER ? -1 : 1;
    else
      dir = v.stat(q) == QP_AT_LOWER ? 1 : v.stat(q) == QP_AT_UPPER ? -1 : 0;
  } else {
    const double x = partnerpos >= 0 ? v.sol->xbasic[partnerpos] : 0.0;
    if (v.s->restoring && rc) {
      const int row = v.m + (q - v.E);
      // A reduced cost is a unit column in its stationarity row, so moving it to -delta has the
      // effect of raising the working cost by delta. True cost 5 against working cost 4.9 gives
      // delta 0.1 and a move down by 0.1.
      const double delta = v.d->rhs[row] - v.s->wrhs[row];
      if (delta > 0)
        dir = -1, val = delta;
      else
        dir = 1, val = -delta;
    } else if (v.s->restoring) {
      if (v.stat(q) != QP_AT_LOWER)
        dir = -1, val = x;
      else
        dir = 1, val = -x;
    } else if (!rc) {
      // The entering reduced cost rises to lift a primal value below its lower bound and falls for
      // one above its upper bound. With lower bound 3 and x = 1 the result is 2, direction +1.
      const int j = partnerpos >= 0 ? v.sol->basishead[partnerpos] : -1;
      if (j >= 0 && x < v.s->wlb[j])
        dir = 1, val = v.s->wlb[j] - x;
      else if (j >= 0 && x > v.s->wub[j])
        dir = -1, val = x - v.s->wub[j];
    } else if (v.stat(q) == QP_AT_LOWER) {
      dir = 1, val = -x;
    } else if (v.stat(q) == QP_AT_UPPER || x > 0) {
      // A free column moves against the sign of its reduced cost: 0.4 sends it down, -0.4 up.
      dir = -1, val = x;
    } else {
      dir = 1, val = -x;
    }
  }
  if (direction) *direction = dir;
  return std::fabs(val);
}
