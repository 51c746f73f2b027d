// Push-step support of crossover: candidate collection, picks, phase-1
// position data and singleton rows.
#include "simplex/spx_push.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "factor/lu_view.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_workvec.h"

namespace {

constexpr double TINY = 1e-13;
constexpr double NOBOUND = 1e20;

// Appends one candidate and lowers the Harris bound.
void add_candidate(push_cands *out, int32_t index, double ratio, double mag, double tol) {
  // Magnitudes must be positive, because the test below is tol/mag + ratio < bound multiplied
  // through by mag, which leaves the division to the cases where the bound drops. With tol 1e-6,
  // ratio 2 and mag 0.5 the bound becomes 2.000002. Nothing checks the arrays' capacity here.
  out->index[out->count] = index;
  out->ratio[out->count] = ratio;
  out->mag[out->count] = mag;
  ++out->count;
  if (tol < (out->bound - ratio) * mag) out->bound = tol / mag + ratio;
}

// The listed entries of a work vector (all slots when the list is not valid).
template <class F> void for_listed(const workvec *v, F &&f) {
  // A negative count marks the index list as not valid, so the walk covers the dim slots, zeros
  // included; callbacks have to cope with zero entries.
  if (v->count < 0) {
    for (int k = 0; k < v->dim; ++k) f(k);
  } else {
    for (int t = 0; t < v->count; ++t) f(v->ind[t]);
  }
}

// The pick shared by both kinds: the candidate of largest magnitude among
// those with ratio at most bound; -1 when none has a positive magnitude.
int pick(const push_cands *c, double bound, int32_t *list, int *listcount, detclock *clock) {
  int best = -1;
  double bestmag = 0;
  for (int t = 0; t < c->count; ++t) {
    if (c->ratio[t] > bound) continue;
    // The list receives candidate numbers t, not basis positions or variables; c->index[t]
    // translates them.
    list[(*listcount)++] = t;
    // Strict comparison keeps the earlier candidate on a tie, and starting from 0 means an empty
    // or all-zero set yields -1.
    if (c->mag[t] > bestmag) {
      bestmag = c->mag[t];
      best = t;
    }
  }
  detclock_charge(clock, 2 * uint64_t(c->count) + 1);
  return best;
}

}  // namespace

void spx_leave_candidates(const workvec *col, const double *x, const double *l, const double *u, char dir, double tol,
                          push_cands *out, detclock *clock) {
  out->count = 0;
  out->bound = 1e75;
  // An unknown direction leaves an empty collection with bound 1e75, the same result as a move
  // that nothing blocks.
  if (dir != 'I' && dir != 'D') return;
  uint64_t listed = 0;
  for_listed(col, [&](int k) {
    ++listed;
    const double a = col->val[k];
    // When the entering variable grows by t, the basic value moves by -t * a, so a positive entry
    // drives it down to l and a negative one up to u. With x = 3, l = 1 and a = 0.5 the ratio is
    // 4. Direction 'D' swaps the two bounds.
    if (dir == 'I') {
      if (a > TINY && l[k] > -NOBOUND)
        add_candidate(out, k, (x[k] - l[k]) / a, a, tol);
      else if (a < -TINY && u[k] < NOBOUND)
        add_candidate(out, k, (x[k] - u[k]) / a, -a, tol);
    } else {
      if (a > TINY && u[k] < NOBOUND)
        add_candidate(out, k, (u[k] - x[k]) / a, a, tol);
      else if (a < -TINY && l[k] > -NOBOUND)
        add_candidate(out, k, (l[k] - x[k]) / a, -a, tol);
    }
  });
  detclock_charge(clock, 4 * listed + 2 * uint64_t(out->count));
}

void spx_push_ratio_candidates(workvec *row, const double *d, const int32_t *P, const int32_t *N, char dir, double tol,
                               push_cands *out, detclock *clock) {
  out->count = 0;
  out->bound = 1e75;
  if (dir != 'I' && dir != 'D') return;
  uint64_t listed = 0;
  for_listed(row, [&](int j) {
    ++listed;
    const double a = row->val[j];
    if (std::fabs(a) <= TINY) {
      // This changes the caller's row, but the index stays in its list, so later readers meet a
      // listed zero.
      row->val[j] = 0;
      return;
    }
    const bool up = dir == 'I';
    // P goes with the sign combinations in which a nonnegative d gives a nonnegative ratio, N with
    // those for a nonpositive d. For d = 6, both 'I' with a = 2 and 'D' with a = -2 consult P and
    // give ratio 3.
    const int32_t *flag = (a > 0) == up ? P : N;
    if (!flag[j]) return;
    add_candidate(out, j, up ? d[j] / a : -d[j] / a, std::fabs(a), tol);
  });
  detclock_charge(clock, 4 * listed + 2 * uint64_t(out->count));
}

int spx_push_pick_leaving(vntlp *lp, const push_cands *c, const int32_t *head, double bound, int32_t *list,
                          int *listcount, double *ratio, detclock *clock) {
  *listcount = 0;
  // The list count has just been reset, so the list holds this pick's candidates alone;
  // spx_push_pick_max leaves the count to its caller.
  const int best = pick(c, bound, list, listcount, clock);
  *ratio = best >= 0 ? c->ratio[best] : 0.0;
  simplexwork *w = lp->work;
  // The work record is optional: without it the pick is still returned, only not recorded.
  if (w) {
    w->leavepos = best >= 0 ? c->index[best] : -1;
    w->leaving = best >= 0 ? head[c->index[best]] : -1;
  }
  return best >= 0 ? c->index[best] : -1;
}

int spx_push_pick_max(vntlp *lp, const push_cands *c, double bound, int32_t *list, int *listcount, double *ratio,
                      double *mag, detclock *clock) {
  // Appending starts at the incoming *listcount, so the caller must have set it, to 0 for a fresh
  // list.
  const int best = pick(c, bound, list, listcount, clock);
  *ratio = best >= 0 ? c->ratio[best] : 0.0;
  *mag = best >= 0 ? c->mag[best] : 0.0;
  if (lp->work) lp->work->entering = best >= 0 ? c->index[best] : -1;
  return best >= 0 ? c->index[best] : -1;
}

void spx_set_phase1_position(vntlp *lp, int p, const double *l, const double *u) {
  const lpdata *d = lp->lpdata;
  lpsoln *s = lp->soln;
  const int32_t k = s->basishead[p];
  const double x = s->xbasic[p];
  double cost = 0, lo = -NOBOUND, hi = NOBOUND;
  if (k < d->ncolsext) {
    // A violated bound becomes the far end of the range, and the cost pulls the value towards it.
    // With l = 2 and x = 1.5 the cost is -1 and the range runs from -1e20 to 2, so the variable
    // can block on reaching 2. No tolerance applies: the slightest violation counts.
    if (l[k] > -NOBOUND && x < l[k]) {
      cost = -1;
      hi = l[k];
    } else if (u[k] < NOBOUND && x > u[k]) {
      cost = 1;
      lo = u[k];
    } else {
      lo = l[k];
      hi = u[k];
    }
  } else if (x < 0) {
    cost = -1;
    hi = 0;
  } else if (k < d->ncolsslack) {
    // A nonnegative slack is feasible: cost 0, range from 0 upwards.
    lo = 0;
  } else {
    // An artificial is feasible only at 0, where it is fixed to [0, 0]; a positive one costs 1 and
    // may fall back to 0.
    cost = x > 0 ? 1 : 0;
    lo = 0;
    hi = x > 0 ? NOBOUND : 0;
  }
  s->bcost[p] = cost;
  s->blb[p] = lo;
  s->bub[p] = hi;
}

void spx_basis_singleton_rows(const vntlp *lp, int32_t *rowpos, double *coef, int32_t *count, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  const int32_t *head = lp->soln->basishead;
  for (int i = 0; i < m; ++i) {
    rowpos[i] = -1;
    coef[i] = 0;
    count[i] = 0;
  }
  uint64_t work = 3 * uint64_t(m);
  for (int p = 0; p < m; ++p) {
    packedvec col;
    spx_get_column(lp, head[p], &col);
    for (int e = 0; e < col.len; ++e) count[col.ind[e]] += col.val[e] != 0.0;
    work += uint64_t(col.len);
  }
  // The second pass needs the finished counts of the first, since a later column could still touch
  // a row that looked single.
  for (int p = 0; p < m; ++p) {
    packedvec col;
    spx_get_column(lp, head[p], &col);
    for (int e = 0; e < col.len; ++e) {
      if (count[col.ind[e]] != 1 || col.val[e] == 0.0) continue;
      rowpos[p] = col.ind[e];
      // The two results are indexed differently: rowpos by basis position, coef by row. A count of
      // 1 means no other position claims the same row, so no coefficient is overwritten. The first
      // such row in the column's entry order wins.
      coef[col.ind[e]] = col.val[e];
      break;
    }
    work += uint64_t(col.len);
  }
  detclock_charge(clock, work + 1);
}

workvec *spx_push_column(vntenv *env, vntlp *lp, int q) {
  // The result lives in the work record, so the next call overwrites it; finish a trial and its
  // apply before asking for another column.
  workvec *col = lp->work->vec;
  packedvec a;
  spx_get_column(lp, q, &a);
  detclock *clock = env_clock(env);
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_spike(F, col, &a, clock); });
  // The solve may leave the list invalid; it is rebuilt from the nonzero values so that callers
  // can rely on a valid one.
  if (col->count < 0) {
    col->count = 0;
    for (int i = 0; i < lp->lpdata->nrows; ++i)
      if (col->val[i] != 0.0) col->ind[col->count++] = i;
  }
  return col;
}

int spx_primal_push_trial(vntenv *env, vntlp *lp, int q, char dir, const workvec *col, double pivtol, push_step *out) {
  const lpsoln *s = lp->soln;
  const int m = lp->lpdata->nrows;
  detclock *clock = env_clock(env);
  // Bounds by position, where the column has an entry (the candidates
  // read no others): a basic value beyond a bound may return to it. The
  // scratch is written before it is read.
  const size_t dim = size_t(std::max(m, 1));
  // Four runs of dim doubles hold lower bounds, upper bounds, ratios and magnitudes; the two
  // integer runs hold candidate positions and the pick's list.
  std::unique_ptr<double[]> reals(new double[4 * dim]);
  std::unique_ptr<int32_t[]> ints(new int32_t[2 * dim]);
  double *lo = reals.get(), *hi = lo + dim;
  auto position_bounds = [&](int p) {
    double l, u;
    spx_var_bounds(lp, s->basishead[p], &l, &u);
    const double x = s->xbasic[p];
    // A violated bound becomes the target and the side beyond it is opened. With x = 5 and u = 3
    // the range is [3, 1e20], so rising further does not block while falling stops at 3.
    if (l > -NOBOUND && x < l) {
      hi[p] = l;
      lo[p] = -NOBOUND;
    } else if (u < NOBOUND && x > u) {
      lo[p] = u;
      hi[p] = NOBOUND;
    } else {
      lo[p] = l;
      hi[p] = u;
    }
  };
  for_listed(col, position_bounds);
  int32_t *list = ints.get() + dim;
  push_cands c;
  c.index = ints.get();
  c.ratio = hi + dim;
  c.mag = hi + 2 * dim;
  spx_leave_candidates(col, s->xbasic, lo, hi, dir, 1e-6, &c, clock);
  double l, u;
  spx_var_bounds(lp, q, &l, &u);
  const double v = spx_nonbasic_value(lp, q);
  // An infinite own distance is 1e75, the same value as the Harris bound of an empty collection,
  // so the comparison below handles both.
  const double own = dir == 'I' ? (u < NOBOUND ? u - v : 1e75) : (l > -NOBOUND ? v - l : 1e75);
  *out = push_step();
  // If q reaches its own bound before the Harris bound, no basis change is needed and leavepos
  // stays -1.
  if (c.bound > own) {
    if (own >= 1e75) return ERR_PIVOT_REFUSED;
    out->step = std::max(own, 0.0);
    out->leavestat = dir == 'I' ? 2 : 0;
    return 0;
  }
  // With no candidates the Harris bound is still 1e75, so q has no finite bound in this direction
  // either and the push would be endless.
  if (c.count == 0) return ERR_PIVOT_REFUSED;
  int nlist = 0;
  double step = 0;
  // Passing the Harris bound trades a slight overshoot, at most the 1e-6 tolerance, for a larger
  // pivot among nearly tied candidates.
  const int r = spx_push_pick_leaving(lp, &c, s->basishead, c.bound, list, &nlist, &step, clock);
  if (r < 0) return ERR_PIVOT_REFUSED;
  const double p = std::fabs(col->val[r]);
  double P = p;
  // A pivot of 0.1 or more skips the relative test, because P stays equal to p. Below that, p =
  // 1e-5 against a largest candidate of 1e4 gives 1e-9 and is refused.
  if (p < 0.1)
    for (int t = 0; t < c.count; ++t) P = std::max(P, c.mag[t]);
  if (p < pivtol || p / P < 1e-8) return ERR_PIVOT_REFUSED;
  out->leavepos = r;
  out->step = std::max(step, 0.0);
  // The leaving variable goes to the bound its new value is nearer.
  const int j = s->basishead[r];
  const double a = col->val[r];
  const double xnew = dir == 'I' ? s->xbasic[r] - out->step * a : s->xbasic[r] + out->step * a;
  // The variable's real bounds are read again, since lo and hi may have been replaced for a value
  // that started outside them.
  spx_var_bounds(lp, j, &l, &u);
  if (j >= lp->lpdata->ncolsext || u >= NOBOUND || (l > -NOBOUND && xnew - l < u - xnew))
    out->leavestat = 0;
  else
    out->leavestat = 2;
  return 0;
}

int spx_primal_push_apply(vntenv *env, vntlp *lp, int q, const push_step &mv, workvec *col) {
  // A push reports no objective change to the basis change; the static constant gives the data
  // record an address to point at.
  static const double kNoChange = 0.0;
  spx_change_data data;
  data.xb = lp->soln->xbasic;
  data.objchange = &kNoChange;
  return spx_change_basis(env, lp, mv.leavepos, mv.leavestat, q, nullptr, col, nullptr, nullptr, data);
}

namespace {

// Row and coefficient of a range, slack or artificial column.
void logical_entry(const lpdata *d, int k, int *row, double *coef) {
  // Range columns sit in the matrix with their row entry first; slacks and artificials share one
  // pair of arrays, counted from ncolsext.
  if (k < d->ncolsext) {
    *row = d->matind[d->matbeg[k]];
    *coef = d->matval[d->matbeg[k]];
  } else {
    *row = d->slackrow[k - d->ncolsext];
    *coef = d->slackcoef[k - d->ncolsext];
  }
}

// The basis record with the two arrays of one kind of start (allocated
// when missing); false when memory ran out (nothing changed then).
bool start_arrays(vntlp *lp, double *lpbasis::*cols, double *lpbasis::*rows) {
  if (!lp->basis && prob_basis_create(lp)) return false;
  lpbasis *b = lp->basis;
  const lpdata *d = lp->lpdata;
  double *c = b->*cols ? nullptr : mem_calloc_n<double>(std::max<int64_t>(d->colspace, 1));
  double *r = b->*rows ? nullptr : mem_calloc_n<double>(std::max<int64_t>(d->rowspace, 1));
  // Both arrays must be in hand before either is attached, so a failure never leaves a record with
  // one new array of the pair.
  if ((!(b->*cols) && !c) || (!(b->*rows) && !r)) {
    mem_free(&c);
    mem_free(&r);
    return false;
  }
  if (c) b->*cols = c;
  if (r) b->*rows = r;
  return true;
}

}  // namespace

void spx_start_reduced_costs(const vntlp *lp, double *d, detclock *clock) {
  const lpdata *dd = lp->lpdata;
  const lpbasis *b = lp->basis;
  const int n = dd->ncols, used = dd->ncolsused;
  for (int k = 0; k < used; ++k) {
    if (k < n) {
      d[k] = b->djstart[k];
      continue;
    }
    // Nonbasic artificials get 0 here, and their row's dual is not consulted.
    if (k >= dd->ncolsslack && lp->soln->varstat[k] != VSTAT_BASIC) {
      d[k] = 0;
      continue;
    }
    int row;
    double coef;
    logical_entry(dd, k, &row, &coef);
    // A logical has no cost of its own, so its reduced cost is 0 minus coefficient times dual:
    // coefficient -1 and dual 3 give 3.
    d[k] = -coef * b->pistart[row];
  }
  detclock_charge(clock, 2 * uint64_t(used) + 1);
}

int spx_save_dual_start(vntlp *lp, detclock *clock) {
  if (!start_arrays(lp, &lpbasis::djstart, &lpbasis::pistart)) return VNTERR_NO_MEMORY;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  lpbasis *b = lp->basis;
  for (int j = 0; j < d->ncols; ++j) {
    const int st = s->varstat[j];
    // The sign turn makes a dual feasible value nonnegative at either bound: dj = -2 at the upper
    // bound is stored as 2.
    b->djstart[j] = st == VSTAT_BASIC ? 0.0 : st == VSTAT_UPPER ? -s->dj[j] : s->dj[j];
  }
  for (int i = 0; i < d->nrows; ++i) b->pistart[i] = s->pi[i];
  const sbset *sb = s->sbrows;
  // This has to follow the two loops above, as it replaces the 0 stored for a basic column and the
  // dual of a basic slack's row.
  for (int t = 0; sb && t < sb->count; ++t) {
    const int k = s->basishead[sb->elem[t]];
    if (k < d->ncols) {
      b->djstart[k] = sb->val[t];
    } else if (k < d->ncolsslack) {
      int row;
      double coef;
      logical_entry(d, k, &row, &coef);
      // Inverts the relation used by spx_start_reduced_costs for coefficients of 1 or -1:
      // coefficient -1 and value 3 store the dual 3, which reads back as 3.
      b->pistart[row] = -coef * sb->val[t];
    }
  }
  detclock_charge(clock, uint64_t(d->ncols) + uint64_t(d->nrows) + 1);
  return 0;
}

int spx_save_primal_start(vntlp *lp, detclock *clock) {
  if (!start_arrays(lp, &lpbasis::xstart, &lpbasis::slackstart)) return VNTERR_NO_MEMORY;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  lpbasis *b = lp->basis;
  auto bound_value = [&](int k) {
    const int st = s->varstat[k];
    if (st == VSTAT_FREE) return 0.0;
    const double v = st == VSTAT_UPPER ? d->ub[k] : d->lb[k];
    // An infinite bound cannot serve as a value, so 0 takes its place.
    return std::fabs(v) < NOBOUND ? v : 0.0;
  };
  for (int j = 0; j < d->ncols; ++j) b->xstart[j] = s->varstat[j] == VSTAT_BASIC ? 0.0 : bound_value(j);
  // Rows whose slack is nonbasic keep this 0; range columns and basic logicals then overwrite
  // their own rows.
  for (int i = 0; i < d->nrows; ++i) b->slackstart[i] = 0;
  for (int k = d->ncols; k < d->ncolsext; ++k)
    if (s->varstat[k] != VSTAT_BASIC) b->slackstart[d->matind[d->matbeg[k]]] = bound_value(k);
  for (int p = 0; p < d->nrows; ++p) {
    const int k = s->basishead[p];
    if (k < d->ncols) {
      b->xstart[k] = s->xbasic[p];
    } else {
      int row;
      double coef;
      logical_entry(d, k, &row, &coef);
      b->slackstart[row] = s->xbasic[p];
    }
  }
  // Runs last so that superbasic values replace the bound values entered above.
  spx_sbset_scatter_split(s->sbcols, lp, b->xstart, b->slackstart, clock);
  detclock_charge(clock, uint64_t(d->ncolsext) + 2 * uint64_t(d->nrows) + 1);
  return 0;
}

int spx_load_start_values(vntlp *lp, detclock *clock) {
  const lpbasis *b = lp->basis;
  if (!b || !b->xstart || !b->slackstart || !b->pistart || !b->djstart) return 0;
  const lpdata *d = lp->lpdata;
  prob_free_soln(lp);
  if (lp->factor) {
    lu_lpview view;
    view.factor = lp->factor;
    lu_discard_factor(&view);
    // The discard works on the view, so its factor pointer is copied back to keep lp from holding
    // a stale one.
    lp->factor = view.factor;
  }
  // The old solution is already gone, so on failure the caller must not touch lp->soln.
  if (int st = prob_soln_create(lp, 4, clock)) return st;
  lpsoln *s = lp->soln;
  const int n = d->ncols, m = d->nrows;
  std::copy(b->xstart, b->xstart + n, s->x);
  std::copy(b->djstart, b->djstart + n, s->dj);
  std::copy(b->slackstart, b->slackstart + m, s->rowval);
  std::copy(b->pistart, b->pistart + m, s->pi);
  for (int k = n; k < d->ncolsext; ++k) s->x[k] = b->slackstart[d->matind[d->matbeg[k]]];
  // Fixed columns sit at their lower bound.
  for (int k = 0; k < d->ncolsext; ++k) {
    if (!(std::fabs(d->ub[k] - d->lb[k]) < 1e-10)) continue;
    s->x[k] = d->lb[k];
    // A fixed range column also resets its row's value, keeping x and rowval in agreement.
    if (k >= n) s->rowval[d->matind[d->matbeg[k]]] = d->lb[k];
  }
  // Computed after the fixed columns were moved, so the objective matches the stored x; range
  // columns do not enter the sum.
  double z = d->objoffset;
  for (int j = 0; j < n; ++j) z += s->x[j] * d->obj[j];
  s->objval = z;
  s->available = 1;
  detclock_charge(clock, 3 * uint64_t(d->ncolsext) + 2 * uint64_t(m) + 1);
  return 0;
}
