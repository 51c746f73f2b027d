// Constraint kinds of the propagation engine: linear rows, quadratic rows
// and SOS sets, with their registration from a problem.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_sos.h"
#include "mippre/mippre_propagate.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"

namespace {

void charge(detclock *clk, uint64_t w) { detclock_charge(clk, w); }

// ---------------------------------------------------------------- linear rows

int linear_attach(propcons *c, propstate *st, detclock *clk) {
  proplinrow *r = reinterpret_cast<proplinrow *>(c);
  proplinentry *e = r->entries();
  // The list nodes are part of the row's own block, so attaching allocates nothing. The block must
  // stay where it is as long as a column's watch list links to it.
  for (int32_t k = 0; k < r->count; ++k) mippre_prop_watch_entry(st, e[k].col, &e[k].h);
  charge(clk, uint64_t(r->count) + 1);
  return 0;
}

// Rebuilds the row's activity range from the current bounds. Each infinite contribution is counted
// in infmin or infmax instead of being summed, so minact and maxact hold just the finite part and
// linear_propagate can still use a side with one infinite term.
int linear_init(propcons *c, propstate *st, detclock *clk) {
  proplinrow *r = reinterpret_cast<proplinrow *>(c);
  const proplinentry *e = r->entries();
  double mn = 0, mx = 0, range = 0;
  int32_t cmin = 0, cmax = 0;
  for (int32_t k = 0; k < r->count; ++k) {
    const double a = e[k].a, l = st->lb[e[k].col], u = st->ub[e[k].col];
    if (l <= -PROP_INF) {
      if (a > 0) {
        ++cmin;
      } else {
        ++cmax;
      }
    } else {
      // Each bound is pushed outward before it is summed, a lower bound down and an upper bound
      // up, so that roundoff can widen the activity range but not cut off a feasible point.
      double p = a * l * (l >= 0 ? PROP_DOWN : PROP_UP);
      if (a > 0) {
        mn += p;
      } else {
        mx += p;
      }
    }
    if (u >= PROP_INF) {
      if (a > 0) {
        ++cmax;
      } else {
        ++cmin;
      }
    } else {
      double p = a * u * (u >= 0 ? PROP_UP : PROP_DOWN);
      if (a > 0) {
        mx += p;
      } else {
        mn += p;
      }
    }
    // The largest amount by which a single column can move the activity. linear_propagate compares
    // it with the remaining slack to skip rows that cannot tighten anything.
    range = std::max(range, std::fabs(a) * (u - l));
  }
  r->minact = mn;
  r->maxact = mx;
  r->range = range;
  r->infmin = cmin;
  r->infmax = cmax;
  charge(clk, 4 * uint64_t(r->count) + 1);
  if (r->up - r->lo < -st->feastol) return PROP_INFEASIBLE;
  // With no infinite term, a maximum below the minimum by more than the tolerance can come only
  // from a column whose bounds have crossed.
  if (cmin == 0 && cmax == 0 && mx - mn < -st->feastol) return 1;
  return 0;
}

// Derives column bounds from the row side by side: the upper side works with the minimum activity,
// the lower side with the maximum. A side gives a bound for every column if its activity is
// finite, for one column if exactly one term is infinite, and nothing otherwise.
int linear_propagate(propcons *c, propstate *st, int64_t cn, detclock *clk) {
  proplinrow *r = reinterpret_cast<proplinrow *>(c);
  const int32_t cmin = r->infmin, cmax = r->infmax;
  if (cmin >= 2 && cmax >= 2) return 0;
  // Copied before any tightening. Tighter bounds can only shrink the true activity range, so these
  // values stay valid outer estimates for the second half even after the first half has changed
  // bounds; the results are at worst weaker.
  const double m = r->minact, mx = r->maxact, lo = r->lo, up = r->up;
  const proplinentry *e = r->entries();
  const int32_t n = r->count;
  double *lb = st->lb, *ub = st->ub;
  constexpr double tiny = 1e-10;
  uint64_t work = 0;
  if (up < PROP_INF) {
    const double d = up - m;
    // The single infinite term is absent from m, so d is exactly what is left for that column.
    // Example: x + y <= 10 with x free below and y in [2, 5] gives m = 2, d = 8 and x <= 8.
    if (cmin == 1) {
      for (int32_t k = 0; k < n; ++k) {
        ++work;
        const double a = e[k].a;
        const int32_t j = e[k].col;
        if (a > tiny && lb[j] <= -PROP_INF) {
          if (d / a < ub[j]) mippre_prop_tighten_ub(st, j, d / a);
          break;
        }
        if (a < -tiny && ub[j] >= PROP_INF) {
          if (d / a > lb[j]) mippre_prop_tighten_lb(st, j, d / a);
          break;
        }
      }
      // A column j improves only if |a| * (ub - lb) exceeds d, so a largest range below d rules
      // out the whole loop. Example: 2x + y <= 5 with x in [0, 3], y in [0, 4] has range 6 and d =
      // 5, hence x <= 2.5, while y with range 4 stays.
      ++work;
    } else if (cmin == 0 && r->range > 0.01 * 1e-6 + d) {
      double range = 0;
      for (int32_t k = 0; k < n; ++k) {
        const double a = e[k].a;
        const int32_t j = e[k].col;
        if (a > tiny) {
          double v = lb[j] + d / a;
          if (v < ub[j]) mippre_prop_tighten_ub(st, j, v);
        } else if (a < -tiny) {
          double v = ub[j] + d / a;
          if (v > lb[j]) mippre_prop_tighten_lb(st, j, v);
        }
        // Read after the tightening above so that the stored range follows the new bounds and the
        // next skip test is sharper.
        range = std::max(range, std::fabs(a) * (ub[j] - lb[j]));
      }
      r->range = range;
      work += uint64_t(n) + 1;
    }
  }
  if (lo > -PROP_INF) {
    const double d = lo - mx;
    // Mirror image of the upper side: d is now lo minus the maximum activity, normally negative,
    // and the one column with an infinite contribution to the maximum takes the whole remainder.
    if (cmax == 1) {
      for (int32_t k = 0; k < n; ++k) {
        ++work;
        const double a = e[k].a;
        const int32_t j = e[k].col;
        if (a > tiny && ub[j] >= PROP_INF) {
          if (d / a > lb[j]) mippre_prop_tighten_lb(st, j, d / a);
          break;
        }
        if (a < -tiny && lb[j] <= -PROP_INF) {
          if (d / a < ub[j]) mippre_prop_tighten_ub(st, j, d / a);
          break;
        }
      }
      ++work;
    } else if (cmax == 0 && r->range > 0.01 * 1e-6 - d) {
      double range = 0;
      for (int32_t k = 0; k < n; ++k) {
        const double a = e[k].a;
        const int32_t j = e[k].col;
        if (a > tiny) {
          // With d <= 0 this steps back from the upper bound. Example: x + y >= 7 with both in [0,
          // 5] has mx = 10, d = -3 and gives x >= 2.
          double v = ub[j] + d / a;
          if (v > lb[j]) mippre_prop_tighten_lb(st, j, v);
        } else if (a < -tiny) {
          double v = lb[j] + d / a;
          if (v < ub[j]) mippre_prop_tighten_ub(st, j, v);
        }
        range = std::max(range, std::fabs(a) * (ub[j] - lb[j]));
      }
      r->range = range;
      work += uint64_t(n) + 1;
    }
  }
  charge(clk, 3 * work);
  // A side is slack when it is infinite or when the activity range lies strictly inside it. The
  // range counts only if its infinite-term counter is zero, since otherwise m or mx is just a
  // partial sum.
  const bool lo_slack = lo <= -PROP_INF || (cmin == 0 && lo < m);
  const bool up_slack = up >= PROP_INF || (cmax == 0 && up > mx);
  // The constraint is marked when both sides are slack, or, with impliedrules set, when the
  // activity can vary by no more than the tolerance.
  if ((lo_slack && up_slack) || (st->impliedrules && cmin == 0 && cmax == 0 && mx - m <= st->feastol)) {
    mippre_prop_mark(st, cn);
  }
  return 0;
}

// ------------------------------------------------------------ quadratic rows

struct propquadrec {
  propcons h;
  int32_t count;   // distinct columns
  int32_t qindex;  // index into the state's quadratic rows
  propquadentry *entries() { return reinterpret_cast<propquadentry *>(this + 1); }
};

int quad_attach(propcons *c, propstate *st, detclock *clk) {
  propquadrec *r = reinterpret_cast<propquadrec *>(c);
  return mippre_prop_watch_entries(st, r->count, r->entries(), clk);
}

// Quadratic rows store no activity: the core recomputes everything from the bounds on each call,
// so there is nothing to set up here and nothing to update when a bound moves.
int quad_nothing(propcons *, propstate *, detclock *) { return 0; }
int quad_bound_nothing(propcons *, propstate *, propentry *, int32_t, double, double) { return 0; }

int quad_propagate(propcons *c, propstate *st, int64_t, detclock *clk) {
  propquadrec *r = reinterpret_cast<propquadrec *>(c);
  // The row is looked up by index on every call because adding rows reallocates st->qrows, which
  // would leave a stored pointer dangling.
  const propqrow &q = st->qrows[r->qindex];
  return mippre_prop_quadratic_core(st, r->count, r->entries(), q.sense, q.nlin, q.linind, q.linval, q.rhs, q.nquad,
                                    q.qrow, q.qcol, q.qval, st->lb, st->ub, clk);
}

// Adds g q times a bound to one end of a coefficient range; an infinite
// bound makes the end infinite for good.
void add_end(double &end, double gq, double bound) {
  if (std::fabs(end) >= PROP_INF) return;
  // The sign of the infinity is taken from the bound alone, which is correct only for gq > 0. The
  // core returns on negative coefficients and skips zero ones before it gets here.
  if (bound >= PROP_INF) {
    end = PROP_INF;
  } else if (bound <= -PROP_INF) {
    end = -PROP_INF;
  } else {
    end += gq * bound;
  }
}

// These two widen a bound outward whatever its sign: a positive upper bound grows, a negative one
// moves towards zero, and the lower bound is treated the opposite way.
double out_up(double u) { return u * (u > 0 ? PROP_UP : PROP_DOWN); }
double out_lo(double l) { return l * (l < 0 ? PROP_UP : PROP_DOWN); }

// ------------------------------------------------------------------ SOS sets

struct propsosrec {
  propcons h;
  int32_t nonzero;  // a member column known to be nonzero, -1 none
  int32_t set;
  propentry *entries() { return reinterpret_cast<propentry *>(this + 1); }
};

// The set data is read through st->problem, so that pointer must be set before an SOS record is
// attached, initialised or propagated.
const sosdata *sos_of(const propstate *st) { return st->problem->lpdata->sos; }

int sos_attach(propcons *c, propstate *st, detclock *clk) {
  propsosrec *r = reinterpret_cast<propsosrec *>(c);
  const sosdata *s = sos_of(st);
  const int64_t b = s->beg[r->set], cnt = s->beg[r->set + 1] - b;
  // Watch entry k belongs to the k-th member of the set. The entry does not hold the column
  // itself; the pairing rests on both arrays having the same order.
  for (int64_t k = 0; k < cnt; ++k) mippre_prop_watch_entry(st, s->ind[b + k], &r->entries()[k]);
  charge(clk, uint64_t(cnt) + 1);
  return 0;
}

// True when the bounds exclude zero by more than the tolerance: [0.5, 1] qualifies, [0, 1] does
// not.
bool sos_nonzero(const propstate *st, int32_t j) { return st->ub[j] < -st->feastol || st->lb[j] > st->feastol; }

int sos_init(propcons *c, propstate *st, detclock *clk) {
  propsosrec *r = reinterpret_cast<propsosrec *>(c);
  const sosdata *s = sos_of(st);
  const int64_t b = s->beg[r->set], cnt = s->beg[r->set + 1] - b;
  // Reset first, because the record may still hold a column from earlier bounds that is no longer
  // forced away from zero.
  r->nonzero = -1;
  int64_t k = 0;
  for (; k < cnt; ++k) {
    if (sos_nonzero(st, s->ind[b + k])) {
      r->nonzero = s->ind[b + k];
      break;
    }
  }
  charge(clk, 2 * uint64_t(k) + 1);
  return 0;
}

int sos_lb_raised(propcons *c, propstate *st, propentry *, int32_t col, double newv, double oldv) {
  // Reacts only to the step across the tolerance, so further raises of the same bound leave the
  // record alone. If several members become nonzero, the latest one is kept.
  if (newv > st->feastol && oldv <= st->feastol) reinterpret_cast<propsosrec *>(c)->nonzero = col;
  return 0;
}

int sos_ub_lowered(propcons *c, propstate *st, propentry *, int32_t col, double newv, double oldv) {
  if (newv < -st->feastol && oldv >= -st->feastol) reinterpret_cast<propsosrec *>(c)->nonzero = col;
  return 0;
}

// Touches only a side that still reaches past zero, so [-1, 3] becomes [0, 0] with two calls and a
// column already fixed at zero causes none.
void pull_to_zero(propstate *st, int32_t j) {
  if (st->ub[j] > 0) mippre_prop_tighten_ub(st, j, 0.0);
  if (st->lb[j] < 0) mippre_prop_tighten_lb(st, j, 0.0);
}

int sos1_propagate(propcons *c, propstate *st, int64_t, detclock *clk) {
  propsosrec *r = reinterpret_cast<propsosrec *>(c);
  // While no member is known to be nonzero, any one of them may still be, and the set implies
  // nothing.
  if (r->nonzero < 0) return 0;
  const sosdata *s = sos_of(st);
  const int64_t b = s->beg[r->set], cnt = s->beg[r->set + 1] - b;
  for (int64_t k = 0; k < cnt; ++k) {
    if (s->ind[b + k] != r->nonzero) pull_to_zero(st, s->ind[b + k]);
  }
  charge(clk, 2 * uint64_t(cnt) + 1);
  return 0;
}

// Unlike the SOS1 rule this needs a position in the set order, so the recorded column serves just
// as a signal that a scan is worthwhile; the scan finds the first nonzero member p itself.
int sos2_propagate(propcons *c, propstate *st, int64_t, detclock *clk) {
  propsosrec *r = reinterpret_cast<propsosrec *>(c);
  if (r->nonzero < 0) return 0;
  const sosdata *s = sos_of(st);
  const int64_t b = s->beg[r->set], cnt = s->beg[r->set + 1] - b;
  int64_t p = 0;
  while (p < cnt && !sos_nonzero(st, s->ind[b + p])) ++p;
  uint64_t work = 2 * uint64_t(p);
  // Member p + 1 may be nonzero together with its neighbour p, so zeroing starts at p + 2.
  // Example: with five members and p = 1, members 3 and 4 are pulled to zero.
  for (int64_t k = p + 2; k < cnt; ++k) {
    pull_to_zero(st, s->ind[b + k]);
    work += 3;
  }
  charge(clk, work + 1);
  return 0;
}

}  // namespace

const propmethods linearData = {linear_attach, linear_init, nullptr, nullptr, linear_propagate};
const propmethods quadData = {quad_attach, quad_nothing, quad_bound_nothing, quad_bound_nothing, quad_propagate};
// The two set types share the record, the watches and the nonzero tracking, and differ just in the
// propagation rule.
const propmethods sos1Data = {sos_attach, sos_init, sos_lb_raised, sos_ub_lowered, sos1_propagate};
const propmethods sos2Data = {sos_attach, sos_init, sos_lb_raised, sos_ub_lowered, sos2_propagate};

// Creates the work arrays of the quadratic core on first use and returns the same ones afterwards,
// sized by colcap at that first call. The arrays are indexed by column and must be all zero
// between uses: the calloc provides this at the start, and the core's reset keeps it up.
propqscratch *mippre_prop_quad_scratch(propstate *st, vntlp *, int *status, detclock *clk) {
  *status = 0;
  if (st->qscratch) return st->qscratch;
  const size_t n = size_t(std::max(st->colcap, 1));
  propqscratch *q = static_cast<propqscratch *>(mem_calloc(1, sizeof(propqscratch)));
  double *block = static_cast<double *>(mem_calloc(6 * n, sizeof(double)));
  if (!q || !block) {
    mem_free(&q);
    mem_free(&block);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // All six arrays are slices of one allocation that starts at lc, so lc is the only one of these
  // pointers that can be freed.
  q->lc = block;
  q->lmin = block + n;
  q->qmin = block + 2 * n;
  q->sq = block + 3 * n;
  q->blo = block + 4 * n;
  q->bhi = block + 5 * n;
  st->qscratch = q;
  charge(clk, 6 * uint64_t(n));
  return q;
}

// Brings the constraint to <= form, sums the least value of each term into total, and then bounds
// each column by what the others leave over. The linear part must name a column at most once,
// since its coefficient is assigned and not summed, and entries must cover every column used,
// since reset clears only those.
int mippre_prop_quadratic_core(propstate *st, int32_t ncols, const propquadentry *entries, char sense, int32_t nlin,
                               const int32_t *linind, const double *linval, double rhs, int32_t nquad,
                               const int32_t *qrow, const int32_t *qcol, const double *qval, double *lb, double *ub,
                               detclock *clk) {
  int status = 0;
  propqscratch *sc = mippre_prop_quad_scratch(st, st->problem, &status, clk);
  if (!sc) return status;
  // A >= constraint is negated: x - y >= 2 becomes -x + y <= -2. Every sense but 'L' takes this
  // path, so ind_propagate handles an equality with one call per direction.
  const double g = sense == 'L' ? 1.0 : -1.0;
  double *lc = sc->lc, *lmin = sc->lmin, *qmin = sc->qmin, *sq = sc->sq, *blo = sc->blo, *bhi = sc->bhi;
  auto reset = [&]() {
    for (int32_t k = 0; k < ncols; ++k) {
      const int32_t j = entries[k].col;
      lc[j] = lmin[j] = qmin[j] = sq[j] = blo[j] = bhi[j] = 0;
    }
  };

  // 1. Linear terms.
  double total = 0;
  int32_t ninf = 0, infcol = -1;
  for (int32_t k = 0; k < nlin; ++k) {
    const int32_t j = linind[k];
    const double c = g * linval[k];
    lc[j] = c;
    lmin[j] = 0;
    if (c > 0) {
      if (lb[j] <= -PROP_INF) {
        // Here PROP_INF is a marker for a least value of minus infinity. The term is left out of
        // total, and step 4 reads the marker as a zero contribution.
        lmin[j] = PROP_INF;
        ++ninf;
        infcol = j;
      } else {
        lmin[j] = c * lb[j];
        // The bound is rounded outward so that total does not exceed the true minimum; too large a
        // total would cut off feasible values.
        total += lb[j] * (lb[j] < 0 ? PROP_UP : PROP_DOWN) * c;
      }
    } else if (c < 0) {
      if (ub[j] >= PROP_INF) {
        lmin[j] = PROP_INF;
        ++ninf;
        infcol = j;
      } else {
        lmin[j] = c * ub[j];
        total += ub[j] * (ub[j] > 0 ? PROP_UP : PROP_DOWN) * c;
      }
    }
  }

  // 2. Quadratic terms; only constraints whose normalised coefficients are
  // all non-negative are propagated.
  bool stopped = false;
  for (int32_t k = 0; k < nquad; ++k) {
    const double gq = g * qval[k];
    if (gq < 0) {
      // The linear pass has already written to the shared arrays, so they must be cleared before
      // this early return too.
      reset();
      charge(clk, 6 * uint64_t(nlin) + 1);
      return 0;
    }
    if (gq == 0) continue;
    const int32_t i = qrow[k], j = qcol[k];
    if (i == j) {
      sq[j] += gq;
      // The least value of the square over the box: 2x² gives 18 on [3, 5], but 0 on [-1, 4]
      // because zero is inside.
      const double r = lb[j] > 0 ? gq * lb[j] * lb[j] : ub[j] < 0 ? gq * ub[j] * ub[j] : 0.0;
      qmin[j] += r;
      // r >= 0: rounded down so that the minimum stays a lower bound.
      total += r * PROP_DOWN;
      continue;
    }
    const double li = out_lo(lb[i]), ui = out_up(ub[i]), lj = out_lo(lb[j]), uj = out_up(ub[j]);
    // For a product, each column sees the other one as part of its coefficient. Example: 2xy with
    // y in [1, 3] adds the range [2, 6] to the coefficient of x.
    add_end(bhi[j], gq, ub[i] >= PROP_INF ? PROP_INF : ui);
    add_end(bhi[i], gq, ub[j] >= PROP_INF ? PROP_INF : uj);
    add_end(blo[j], gq, lb[i] <= -PROP_INF ? -PROP_INF : li);
    add_end(blo[i], gq, lb[j] <= -PROP_INF ? -PROP_INF : lj);
    // The coefficient range this term gives column j: [g q lb_i, g q ub_i].
    const double tlo = lb[i] <= -PROP_INF ? -PROP_INF : gq * li;
    const double thi = ub[i] >= PROP_INF ? PROP_INF : gq * ui;
    const double lbj = lb[j], ubj = ub[j];
    if ((lbj <= -PROP_INF && (bhi[j] > 0 || thi > 0)) || (lbj < 0 && (bhi[j] >= PROP_INF || thi >= PROP_INF)) ||
        (ubj >= PROP_INF && (blo[i] < 0 || blo[j] < 0 || tlo < 0)) ||
        (ubj > 0 && (blo[j] <= -PROP_INF || tlo <= -PROP_INF))) {
      // The products may have no finite minimum here, so total would no longer be a lower bound.
      // Step 3 then treats no column, and the code still runs on to the final reset.
      stopped = true;
      qmin[i] = qmin[j] = -PROP_INF;
      break;
    }
    // The least value of this term alone over the box. Taking it from the
    // column's accumulated range would count earlier terms of j again.
    double h = std::min(std::min(thi * lbj, tlo * lbj), std::min(thi * ubj, tlo * ubj));
    // If either range contains zero the product can be zero, so a positive minimum must not stand.
    if (h > 0 && ((lb[i] <= 0 && ub[i] >= 0) || (lbj <= 0 && ubj >= 0))) h = 0;
    // Both columns record the full value although total gets it once: whichever of them is bounded
    // later has to take the whole term back out of total.
    qmin[i] += h;
    qmin[j] += h;
    total += h * (h < 0 ? PROP_UP : PROP_DOWN);
  }

  // 3. Which columns are treated.
  int32_t only = -2;  // -2 all, -1 none, else that column
  // Two infinite linear terms leave every column with an unbounded remainder. With a single one,
  // only that column has a finite remainder, because for the others the infinite term is still
  // among the rest.
  if (stopped || ninf >= 2) {
    only = -1;
  } else if (ninf == 1) {
    only = infcol;
  }

  // 4. Bounds per column.
  int result = 0;
  const double gb = g * rhs;
  for (int32_t k = 0; k < ncols && only != -1 && result == 0; ++k) {
    const int32_t j = entries[k].col;
    if (only >= 0 && j != only) continue;
    // What remains for column j once its own terms are taken out of total. Example: x + 2y <= 10
    // with x >= 1, y >= 0 has total = 1; y gets t = 9 and so y <= 4.5, while x gets t = 10.
    double t = gb - total + qmin[j] + (lmin[j] < PROP_INF ? lmin[j] : 0.0);
    // Roundoff below the tolerance is no proof of infeasibility.
    if (t < 0 && t >= -st->feastol) t = 0;
    const double c = lc[j], s2 = sq[j], lo = blo[j], hi = bhi[j];
    double nub = PROP_INF, nlb = -PROP_INF;
    bool have = false;
    // The column has a square and a coefficient that varies in [c + lo, c + hi]. For x >= 0 the
    // lower end is the weakest case, for x <= 0 the upper end; if x can take both signs, the
    // larger magnitude goes into the root and each bound uses its own end.
    if (s2 > 0 && (lo != 0 || hi != 0)) {
      const double dd = 4 * s2 * t;
      double w = 0;
      bool ok = true, wide = false;
      if (lb[j] >= 0 && lo > -PROP_INF) {
        w = c + lo;
      } else if (ub[j] <= 0) {
        ok = hi < PROP_INF;
        w = c + hi;
      } else {
        ok = lo > -PROP_INF && hi < PROP_INF;
        w = std::max(std::fabs(c + lo), std::fabs(c + hi));
        wide = true;
      }
      if (ok) {
        // A negative discriminant means that the quadratic stays above t for every x, so no value
        // of this column can satisfy the constraint.
        if (dd + w * w < 0) {
          result = PROP_INFEASIBLE;
        } else {
          const double s = std::sqrt(dd + w * w);
          nub = wide ? (s - (c + lo)) / (2 * s2) : (s - w) / (2 * s2);
          nlb = wide ? -((c + hi) + s) / (2 * s2) : -(w + s) / (2 * s2);
          have = true;
        }
      }
    } else if (s2 > 0 && c != 0) {
      // Roots of s2 x² + c x = t. Example: s2 = 1, c = -2, t = 3 gives dd = 16 and the interval
      // [-1, 3].
      const double dd = c * c + 4 * s2 * t;
      if (dd < 0) {
        result = PROP_INFEASIBLE;
      } else {
        nub = (std::sqrt(dd) - c) / (2 * s2);
        nlb = -(c + std::sqrt(dd)) / (2 * s2);
        have = true;
      }
    } else if (s2 > 0) {
      if (t < 0) {
        result = PROP_INFEASIBLE;
      } else {
        nub = std::sqrt(t / s2);
        nlb = -nub;
        have = true;
      }
    } else {
      const double clo = c + lo, chi = c + hi;
      if (clo > 1e-10) {
        // The divisor is the end of the coefficient range that gives the weakest bound, which
        // depends on the sign of t. For the range [2, 4], t = 8 gives x <= 4 and t = -8 gives x <=
        // -2. A range that contains zero yields no bound.
        nub = t > 0 ? t / clo : t / chi;
        have = true;
      } else if (chi < -1e-10) {
        nlb = t > 0 ? t / chi : t / clo;
        have = true;
      }
    }
    if (have) {
      if (nub < ub[j]) mippre_prop_tighten_ub(st, j, nub);
      if (nlb > lb[j]) mippre_prop_tighten_lb(st, j, nlb);
    }
  }
  // Infeasibility is carried in result instead of being returned from the loop, so that this
  // clearing is always reached.
  reset();
  charge(clk, 6 * uint64_t(nlin) + 6 * uint64_t(nquad) + 4 * uint64_t(ncols) + 3);
  // 5. Infeasibility is reported as such, never encoded as crossed bounds
  // (lb - 1 is lb itself once |lb| >= 2^53 or lb = -1e20).
  return result;
}

// ---------------------------------------------------------------- registration

int mippre_prop_add_rows(propstate *st, vntlp *lp, detclock *clk) {
  const lpdata *d = lp->lpdata;
  // Columns beyond the state's own are ignored, since the state has no bounds for them.
  const int32_t m = d->nrows, n = std::min(d->ncols, st->ncols);
  if (m == 0) return 0;
  if (st->ncons + m > st->conscap) return VNTERR_BAD_ARGUMENT;
  int64_t *cnt = static_cast<int64_t *>(mem_calloc(size_t(m) + 1, sizeof(int64_t)));
  if (!cnt) return VNTERR_NO_MEMORY;
  int64_t nz = 0;
  for (int32_t j = 0; j < n; ++j) {
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) ++cnt[d->matind[k]];
    nz += d->matcnt[j];
  }
  // Byte offsets of the records inside one block.
  size_t bytes = 0;
  int64_t *off = cnt;  // reused: cnt[i] becomes the offset of row i
  for (int32_t i = 0; i < m; ++i) {
    // cnt and off are the same array, so the count must be read before the offset replaces it.
    int64_t c = cnt[i];
    off[i] = int64_t(bytes);
    bytes += sizeof(proplinrow) + size_t(c) * sizeof(proplinentry);
  }
  int status = 0;
  char *block = static_cast<char *>(mippre_prop_alloc_block(st, bytes, &status));
  if (!block) {
    mem_free(&cnt);
    return status;
  }
  // The entries are numbered first + i before their rows are registered. This holds only if the
  // rows are then registered in index order with no other constraint in between.
  const int64_t first = st->ncons;
  for (int32_t i = 0; i < m; ++i) {
    proplinrow *r = reinterpret_cast<proplinrow *>(block + off[i]);
    r->h.methods = &linearData;
    r->h.status = PROP_KIND_LINEAR;
    const double rhs = d->rhs[i];
    const double rng = d->rngval ? d->rngval[i] : 0.0;
    switch (d->sense[i]) {
      case 'E':
        r->lo = rhs;
        r->up = rhs;
        break;
      case 'L':
        r->lo = -PROP_INF;
        r->up = rhs;
        break;
      case 'G':
        r->lo = rhs;
        r->up = PROP_INF;
        break;
      default:
        // A ranged row extends from rhs in the direction of the sign: rhs 10 with rng -4 gives [6,
        // 10], with rng 4 it gives [10, 14].
        r->lo = rng < 0 ? rhs + rng : rhs;
        r->up = rng < 0 ? rhs : rhs + rng;
        break;
    }
    // An empty activity range as a placeholder; linear_init computes the real one from the bounds.
    r->minact = PROP_INF;
    r->maxact = -PROP_INF;
    r->range = 0;
    r->infmin = r->infmax = 0;
    r->count = 0;
  }
  for (int32_t j = 0; j < n; ++j) {
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k) {
      const int32_t i = d->matind[k];
      proplinrow *r = reinterpret_cast<proplinrow *>(block + off[i]);
      // count doubles as the fill position and ends at the row's number of entries. The sweep by
      // column leaves each row's entries in ascending column order.
      proplinentry &e = r->entries()[r->count++];
      e.h.next = nullptr;
      e.h.cons = first + i;
      e.a = d->matval[k];
      e.col = j;
    }
  }
  // Attaching walks the entries of a row, so it has to wait until the column sweep has filled
  // them.
  for (int32_t i = 0; i < m; ++i) {
    propcons *rec = reinterpret_cast<propcons *>(block + off[i]);
    mippre_prop_register_constraint(st, rec);
    linear_attach(rec, st, clk);
  }
  mem_free(&cnt);
  charge(clk, 3 * uint64_t(m) + 4 * uint64_t(nz) + 4 * uint64_t(n));
  return 0;
}

// The quadratic constraints of the problem's store, read in place: the rows
// keep pointing into the store's records, which the problem owns and which
// do not change while the problem is propagated.
int mippre_prop_add_quadratic_constraints(propstate *st, vntlp *lp, detclock *clk) {
  const qconstrstore *store = lp->qc;
  if (!store || store->count == 0) return 0;
  propqrow *rows = static_cast<propqrow *>(mem_alloc(sizeof(propqrow) * size_t(store->count)));
  if (!rows) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < store->count; ++i) {
    const qconstr *c = store->records[i];
    // The store's count is wider than the int32_t field of propqrow, and the cast below would
    // truncate a larger value.
    if (c->quadnzcnt > INT32_MAX) {
      mem_free(&rows);
      return VNTERR_NO_MEMORY;
    }
    rows[i] = propqrow{c->sense,   c->rhs,     c->linnzcnt, c->linind, c->linval, int32_t(c->quadnzcnt),
                       c->quadrow, c->quadcol, c->quadval};
  }
  const int rc = mippre_prop_add_quadratic_rows(st, store->count, rows, clk);
  // The row headers were copied by value into the state, so this temporary array can go; the
  // coefficient arrays they point to still belong to the store.
  mem_free(&rows);
  return rc;
}

int mippre_prop_add_quadratic_rows(propstate *st, int32_t count, const propqrow *rows, detclock *clk) {
  if (count <= 0) return 0;
  if (st->ncons + count > st->conscap) return VNTERR_BAD_ARGUMENT;
  propqrow *all = static_cast<propqrow *>(mem_realloc(st->qrows, sizeof(propqrow) * size_t(st->nqrows + count)));
  if (!all) return VNTERR_NO_MEMORY;
  // Stored at once, since realloc may have released the old array and a later error return must
  // not leave the state pointing to it. nqrows grows only as each row is really added.
  st->qrows = all;
  int status = 0;
  if (!mippre_prop_quad_scratch(st, st->problem, &status, clk)) return status;
  for (int32_t q = 0; q < count; ++q) {
    const propqrow &row = rows[q];
    // Distinct columns: the linear part in order, then the quadratic
    // columns not yet listed, row index before column index.
    int32_t *seen = st->colscratch;
    int32_t ncol = 0;
    // First pass: marks and counts the distinct columns to size the record. A row with linear
    // columns 0 and 2 and the terms x2·x1 and x1² gives three. The marks rely on colscratch being
    // all zero on entry.
    auto note = [&](int32_t j) {
      if (!seen[j]) {
        seen[j] = 1;
        ++ncol;
      }
    };
    for (int32_t k = 0; k < row.nlin; ++k) note(row.linind[k]);
    for (int32_t k = 0; k < row.nquad; ++k) {
      note(row.qrow[k]);
      note(row.qcol[k]);
    }
    propquadrec *rec = static_cast<propquadrec *>(
        mippre_prop_alloc_block(st, sizeof(propquadrec) + size_t(ncol) * sizeof(propquadentry), &status));
    if (!rec) {
      // The second pass that normally clears the marks is not reached here, so they are cleared by
      // hand to leave colscratch zero for its next user.
      for (int32_t k = 0; k < row.nlin; ++k) seen[row.linind[k]] = 0;
      for (int32_t k = 0; k < row.nquad; ++k) seen[row.qrow[k]] = seen[row.qcol[k]] = 0;
      return status;
    }
    rec->h.methods = &quadData;
    rec->h.status = PROP_KIND_QUAD;
    rec->count = ncol;
    rec->qindex = st->nqrows;
    st->qrows[st->nqrows++] = row;
    // The number that registration is about to assign. The entries need it first, so nothing may
    // be registered between this line and the call below.
    const int64_t cn = st->ncons;
    propquadentry *e = rec->entries();
    // Second pass in the same order: the first visit to a column writes its entry and clears the
    // mark, so repeats are skipped and the scratch array ends up zero again.
    auto put = [&](int32_t j) {
      if (seen[j]) {
        seen[j] = 0;
        e = mippre_prop_set_entry(e, cn, j);
      }
    };
    for (int32_t k = 0; k < row.nlin; ++k) put(row.linind[k]);
    for (int32_t k = 0; k < row.nquad; ++k) {
      put(row.qrow[k]);
      put(row.qcol[k]);
    }
    mippre_prop_register_constraint(st, &rec->h);
    quad_attach(&rec->h, st, clk);
    charge(clk, 5 * uint64_t(ncol) + 1);
  }
  return 0;
}

int mippre_prop_add_sos(propstate *st, vntlp *lp, detclock *clk) {
  const sosdata *s = lp->lpdata->sos;
  if (!s || s->count == 0) return 0;
  if (st->ncons + s->count > st->conscap) return VNTERR_BAD_ARGUMENT;
  // Must come before the attach below, which finds the set members through st->problem.
  st->problem = lp;
  for (int32_t k = 0; k < s->count; ++k) {
    const int64_t cnt = s->beg[k + 1] - s->beg[k];
    int status = 0;
    propsosrec *rec = static_cast<propsosrec *>(
        mippre_prop_alloc_block(st, sizeof(propsosrec) + size_t(cnt) * sizeof(propentry), &status));
    if (!rec) return status;
    // Type '1' selects the SOS1 rule; any other type is handled as SOS2.
    rec->h.methods = s->types[k] == '1' ? &sos1Data : &sos2Data;
    rec->h.status = PROP_KIND_SOS;
    rec->nonzero = -1;
    rec->set = k;
    const int64_t cn = mippre_prop_register_constraint(st, &rec->h);
    for (int64_t p = 0; p < cnt; ++p) {
      rec->entries()[p].next = nullptr;
      rec->entries()[p].cons = cn;
    }
    sos_attach(&rec->h, st, clk);
    charge(clk, uint64_t(cnt) + 3);
  }
  return 0;
}
