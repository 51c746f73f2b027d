// Probing propagation: one tentative bound, followed through cliques,
// implications, rows and SOS sets with activities kept incrementally, and
// its undo in time proportional to what it changed.
#include <algorithm>
#include <cmath>

#include "base/util_detclock.h"
#include "mip/mip_state.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_probing.h"
#include "problem/prob_lp.h"

namespace {

// Bounds at or beyond this magnitude count as infinite: their terms go into a counter, not into an
// activity sum.
constexpr double INF = 1e20;
// DOWN and UP lie a few units in the last place from 1. Scaling a coefficient by one of them
// before the multiplication pushes the product in a chosen direction, see add_min_term.
constexpr double DOWN = 0.9999999999999997;
constexpr double UP = 1.0000000000000002;

// The flag keeps an index in the waiting part of the queue at most once, however many bound
// changes ask for it.
void push(probeview *pv, int32_t q) {
  if (pv->queued[size_t(q)]) return;
  pv->queued[size_t(q)] = 1;
  pv->queue.push_back(q);
}

void clear_queue(probeview *pv) {
  // Starting at qhead is enough, since run_queue resets the flag of each entry it pops.
  for (size_t k = pv->qhead; k < pv->queue.size(); ++k) pv->queued[size_t(pv->queue[k])] = 0;
  pv->queue.clear();
  pv->qhead = 0;
}

bool is_binary(const probeview *pv, int32_t j) { return pv->v.ctype && pv->v.ctype[j] == 'B'; }

// Decides whether mippre_probe_propagate_row may round a derived bound to an integer. Without type
// arrays a column counts as continuous, so nothing is rounded.
bool continuous(const probeview *pv, int32_t j) {
  const char t = pv->xtype ? pv->xtype[j] : (pv->v.ctype ? pv->v.ctype[j] : 'C');
  return t == 'C' || t == 'S';
}

// A literal of a clique becomes false.
void make_false(probeview *pv, int32_t lit) {
  // The sign of a literal gives its value: positive stands for column = 1, negative for column =
  // 0. Making it false therefore moves the upper bound to 0 or the lower bound to 1.
  const int32_t j = clq_col(lit);
  if (j >= pv->n) return;
  if (pv->lb[j] == pv->ub[j]) {
    // Fixed already: at the literal's value the clique is violated.
    if ((lit > 0 && pv->lb[j] > 0.5) || (lit < 0 && pv->ub[j] < 0.5)) pv->crossed = true;
    return;
  }
  if (lit > 0)
    mippre_probe_set_bound(pv, j, 'U', 0.0);
  else
    mippre_probe_set_bound(pv, j, 'L', 1.0);
}

// Every clique of the table's own arrays that holds the literal (c = v)
// makes its other literals false.
void clique_step(probeview *pv, int32_t c, int v) {
  const cliquetable *t = pv->cliques;
  if (!t || c >= t->ncols || !t->lists[v] || !t->occurs[v]) return;
  const int32_t lit = clq_lit(c, v);
  const int32_t cnt = t->occurs[v][c];
  const int32_t *lst = t->lists[v][c];
  uint64_t w = 1;
  for (int32_t e = 0; e < cnt; ++e) {
    const int32_t k = lst[e];
    if (k < 0 || k >= t->nclq) continue;
    const int32_t sz = t->size[k];
    w += 2 + uint64_t(sz);
    // At most one literal of a clique can be true, so the true one is skipped and the others are
    // negated. The columns fixed here do not start clique steps of their own.
    for (int32_t q = 0; q < sz; ++q)
      if (t->members[k][q] != lit) make_false(pv, t->members[k][q]);
  }
  detclock_charge(pv->clock, w);
}

// Implications of the binaries the records hold when the scan starts.
void implication_step(probeview *pv) {
  const impltable *t = pv->impl;
  if (!t || t->count <= 0) return;
  uint64_t w = 1;
  for (int r = 0; r < 2; ++r) {
    revarray *rec = r == 0 ? pv->curhi : pv->curlo;
    // The count is read once because mippre_probe_set_bound below can append to the records. The
    // upper records go first, so lower bounds gained in that pass are still seen by the second
    // one, but not the other way round.
    const int32_t cnt = rec->count;
    for (int32_t i = 0; i < cnt; ++i) {
      const int32_t j = rec->idx[i];
      ++w;
      if (!is_binary(pv, j) || j >= t->ncols) continue;
      const int v = r == 0 ? 0 : 1;
      // A recorded bound need not fix the binary. The implication applies only if the upper bound
      // has reached 0 (v = 0) or the lower bound 1 (v = 1).
      if ((v == 0 && pv->ub[j] > 0.5) || (v == 1 && pv->lb[j] < 0.5)) continue;
      implentry e{};
      for (int64_t p = mippre_impl_first(t, j, v, &e); p >= 0; p = mippre_impl_next_by_trigger(t, p, &e)) {
        w += 2;
        if (e.trigcol != j || e.trigval != v) continue;
        // Indices from n on stand for row slacks, which have no entry in lb and ub.
        if (e.implied < 0 || e.implied >= pv->n) continue;
        mippre_probe_set_bound(pv, e.implied, e.sense, e.bound);
      }
    }
  }
  detclock_charge(pv->clock, w);
}

// Works first in, first out until nothing waits, a row or set proves infeasibility, or two bounds
// cross. Crossing is reported as infeasible even when the queue was empty from the start.
void run_queue(probeview *pv, int *infeasible) {
  const int32_t m = pv->m;
  pv->qhead = 0;
  uint64_t pops = 0;
  while (pv->qhead < pv->queue.size() && !*infeasible && !pv->crossed) {
    const int32_t q = pv->queue[pv->qhead++];
    // Reset before the row is handled, so that bounds it tightens can queue the same row again.
    pv->queued[size_t(q)] = 0;
    ++pops;
    if (q < 2 * m)
      mippre_probe_propagate_row(pv, q % m, q < m ? 0 : 1, infeasible);
    else
      mippre_probe_propagate_sos(pv, q - 2 * m, infeasible);
  }
  clear_queue(pv);
  if (pv->crossed) *infeasible = 1;
  detclock_charge(pv->clock, pops + 1);
}

// One entry's share of a row's minimum activity: coefficient b times the
// bound that minimises it, rounded outward (an infinite bound is counted
// instead).
inline void add_min_term(double b, double l, double u, double *s, int32_t *k) {
  if (b > 0) {
    if (l <= -INF)
      ++*k;
    else
      *s += (l > 0 ? b * DOWN : b * UP) * l;
  } else {
    if (u >= INF)
      ++*k;
    else
      *s += (u > 0 ? b * UP : b * DOWN) * u;
  }
}

}  // namespace

void mippre_probe_row_activity(int64_t cnt, const int32_t *ind, const double *val, const double *lb, const double *ub,
                               int negate, double *sum, int32_t *ninf, detclock *clock) {
  double s = 0.0;
  int32_t k = 0;
  for (int64_t p = 0; p < cnt; ++p) {
    const int32_t j = ind[p];
    add_min_term(negate ? -val[p] : val[p], lb[j], ub[j], &s, &k);
  }
  *sum = s;
  *ninf = k;
  detclock_charge(clock, 3 * uint64_t(cnt) + 1);
}

namespace {

// Both sides of row r in one pass over its entries: the minimum activity
// (mippre_probe_row_activity without negation) and that of the negated row
// (with it), each summed in the entries' order as the single-sided form
// does, so the sums are the same; with thresh, the largest |a_rj| (u_j -
// l_j) of the row as well (INF for an infinite bound).
void row_both_sides(probeview *pv, int32_t r, double *thresh) {
  const int64_t b = pv->v.rwbeg[r], cnt = pv->v.rwend[r] - b;
  const int32_t *ind = pv->v.rwind + b;
  const double *val = pv->v.rwval + b;
  const double *lb = pv->lb, *ub = pv->ub;
  double s0 = 0.0, s1 = 0.0, t = 0.0;
  int32_t k0 = 0, k1 = 0;
  for (int64_t p = 0; p < cnt; ++p) {
    const int32_t j = ind[p];
    const double l = lb[j], u = ub[j];
    add_min_term(val[p], l, u, &s0, &k0);
    add_min_term(-val[p], l, u, &s1, &k1);
    if (thresh) t = std::max(t, l <= -INF || u >= INF ? INF : std::fabs(val[p] * (u - l)));
  }
  pv->minact[size_t(r)] = s0;
  pv->mininf[size_t(r)] = k0;
  // The minimum of the negated row, negated, is the maximum. For 2x - 3y with x in [0,4] and y in
  // [0,5], s0 is -15 and s1 is -8, which gives a maximum of 8 (up to the outward rounding).
  pv->maxact[size_t(r)] = -s1;
  pv->maxinf[size_t(r)] = k1;
  if (thresh) *thresh = std::min(t, INF);
  // The charge of the two single-sided passes.
  detclock_charge(pv->clock, 2 * (3 * uint64_t(cnt) + 1));
}

}  // namespace

// The view keeps the lb and ub pointers, so both arrays must outlive it. Activities are computed
// from their contents now; a bound changed later other than through mippre_probe_set_bound or the
// undo leaves them stale until mippre_probe_recompute_row is called for the rows concerned.
int mippre_probe_view_init(probeview *pv, vntlp *lp, const mipstate *s, double *lb, double *ub, detclock *clock) {
  const lpdata *d = lp->lpdata;
  pv->m = d->nrows;
  pv->n = d->ncols;
  pv->lb = lb;
  pv->ub = ub;
  pv->clock = clock;
  mip_problem_view_fill(&pv->v, lp, s, lb, ub, d->sense);
  pv->xtype = s->ctypeslack ? s->ctypeslack : d->ctype;
  const int32_t m = pv->m, n = pv->n;
  pv->minact.assign(size_t(m), 0.0);
  pv->maxact.assign(size_t(m), 0.0);
  pv->mininf.assign(size_t(m), 0);
  pv->maxinf.assign(size_t(m), 0);
  pv->thresh.assign(size_t(m), 0.0);
  pv->queued.assign(size_t(2 * m + pv->v.nsos) + 1, 0);
  pv->queue.clear();
  pv->qhead = 0;
  for (int32_t r = 0; r < m; ++r) row_both_sides(pv, r, &pv->thresh[size_t(r)]);
  detclock_charge(clock, 9 * uint64_t(m) + 1);
  for (int k = 0; k < 4; ++k) {
    mippre_revarray_reset(&pv->rec[k]);
    // Records 0 and 1 watch lower bounds, 2 and 3 upper bounds; mippre_probe_use_records relies on
    // this layout.
    if (mippre_revarray_init(&pv->rec[k], n, k < 2 ? lb : ub)) {
      mippre_probe_view_free(pv);
      return VNTERR_NO_MEMORY;
    }
  }
  mippre_probe_use_records(pv, 0);
  return 0;
}

void mippre_probe_view_free(probeview *pv) {
  for (auto &r : pv->rec) mippre_revarray_free(&r);
}

// The threshold is left as it was. It stays a valid upper limit on the row's largest span as long
// as bounds only get tighter.
void mippre_probe_recompute_row(probeview *pv, int32_t r) { row_both_sides(pv, r, nullptr); }

// The undo works on the current records only, so a probe must be undone before switching. Having
// two pairs lets the results for one value stay recorded while the other value is probed.
void mippre_probe_use_records(probeview *pv, int d) {
  pv->curlo = &pv->rec[d];
  pv->curhi = &pv->rec[2 + d];
  mippre_revarray_clear(pv->curlo);
  mippre_revarray_clear(pv->curhi);
}

// Tightens one bound, records the old value and brings the activities of the column's rows up to
// date, queueing row sides that may now yield something. It propagates nothing itself and reports
// crossing bounds only through pv->crossed.
void mippre_probe_set_bound(probeview *pv, int32_t j, char sense, double x) {
  const int32_t m = pv->m;
  const int64_t b = pv->v.matbeg[j], e = pv->v.matend[j];
  const bool lower = sense == 'L';
  const double g = lower ? pv->lb[j] : pv->ub[j];
  const double o = lower ? pv->ub[j] : pv->lb[j];
  // Moves that loosen the bound or gain less than 1e-10 are dropped, so callers need not compare
  // first.
  if (lower ? x < g + 1e-10 : x > g - 1e-10) return;
  // Small moves still update the activities but do not queue rows, which cuts off long chains of
  // tiny tightenings. With bounds [0,1000], raising the lower one to 0.5 is below 0.001 * 1000 = 1
  // and queues no row; raising it to 5 can.
  bool sig;
  double f;
  if (lower) {
    if (g <= -INF)
      sig = true;
    else if (o < INF)
      sig = !(x - g < 0.001 * (o - g));
    else
      sig = !(x - g < 0.001 * std::fabs(g));
    // An infinite bound was only counted, so its whole new term x * a is added; a finite one
    // contributes the difference.
    f = g <= -INF ? x : x - g;
    mippre_revarray_set(pv->curlo, j, x);
  } else {
    if (g >= INF)
      sig = true;
    else if (o > -INF)
      sig = !(g - x < 0.001 * (g - o));
    else
      sig = !(g - x < 0.001 * std::fabs(g));
    f = g >= INF ? x : x - g;
    mippre_revarray_set(pv->curhi, j, x);
  }
  const bool wasinf = lower ? g <= -INF : g >= INF;
  if (pv->lb[j] > pv->ub[j] + 1e-6) pv->crossed = true;
  uint64_t w = 4 * uint64_t(e - b) + 1;
  // A set is queued only when the lower bound passes 1e-5 from below, the same limit by which
  // mippre_probe_propagate_sos takes a member as nonzero.
  if (lower && x > 1e-5 && g < 1e-5 && pv->v.colsosbeg && pv->v.nsos > 0) {
    for (int64_t p = pv->v.colsosbeg[j]; p < pv->v.colsosbeg[j + 1]; ++p) push(pv, 2 * m + pv->v.colsosind[p]);
    w += 1 + uint64_t(pv->v.colsosbeg[j + 1] - pv->v.colsosbeg[j]);
  }
  pv->work += uint64_t(e - b);
  for (int64_t p = b; p < e; ++p) {
    const int32_t r = pv->v.matind[p];
    const double a = pv->v.matval[p];
    // The minimum activity uses lower bounds at positive and upper bounds at negative
    // coefficients. The remaining combinations belong to the maximum.
    const bool minside = lower ? a > 0 : a < 0;
    if (minside) {
      pv->minact[size_t(r)] += f * a;
      if (wasinf) --pv->mininf[size_t(r)];
      // A side is worth a visit only if its activity is finite, the row's sense limits that side,
      // and the largest span exceeds the remaining room. Otherwise no entry could be tightened.
      if (pv->mininf[size_t(r)] == 0 && (pv->v.sense[r] == 'L' || pv->v.sense[r] == 'E') &&
          pv->thresh[size_t(r)] - 1e-10 > pv->v.rhs[r] - pv->minact[size_t(r)] && sig)
        push(pv, r);
    } else {
      pv->maxact[size_t(r)] += f * a;
      if (wasinf) --pv->maxinf[size_t(r)];
      if (pv->maxinf[size_t(r)] == 0 && (pv->v.sense[r] == 'G' || pv->v.sense[r] == 'E') &&
          pv->thresh[size_t(r)] - 1e-10 > pv->maxact[size_t(r)] - pv->v.rhs[r] && sig)
        push(pv, m + r);
    }
  }
  detclock_charge(pv->clock, w);
}

// Side 0 reads the row as '<=' and side 1 reads its negation so, which lets one piece of code
// serve both. The side must be one that the sense limits; this is not checked here, but
// mippre_probe_set_bound queues only such sides.
void mippre_probe_propagate_row(probeview *pv, int32_t r, int side, int *infeasible) {
  const size_t R = size_t(r);
  const char sense = pv->v.sense[r];
  const double rhs = pv->v.rhs[r];
  // Ranged rows are left to the LP.
  if (sense != 'L' && sense != 'G' && sense != 'E') return;
  // With both activities finite and equal, nothing is left to tighten and only the right-hand side
  // is tested.
  if (pv->mininf[R] == 0 && pv->maxinf[R] == 0 && std::fabs(pv->maxact[R] - pv->minact[R]) < 1e-6) {
    if ((sense == 'L' && pv->minact[R] > rhs + 0.001) || (sense == 'G' && pv->maxact[R] < rhs - 0.001) ||
        (sense == 'E' && std::fabs(pv->minact[R] - rhs) > 0.001))
      *infeasible = 1;
    return;
  }
  const int64_t b = pv->v.rwbeg[r], len = pv->v.rwend[r] - b;
  const int32_t *ind = pv->v.rwind + b;
  const double *val = pv->v.rwval + b;
  double act = 0;
  int32_t ninf = 0;
  // The side is summed afresh because the incremental updates are not rounded outward and gather
  // error. The fresh values also replace the stored ones.
  mippre_probe_row_activity(len, ind, val, pv->lb, pv->ub, side, &act, &ninf, pv->clock);
  pv->work += uint64_t(len);
  if (side == 0) {
    pv->minact[R] = act;
    pv->mininf[R] = ninf;
  } else {
    pv->maxact[R] = -act;
    pv->maxinf[R] = ninf;
  }
  if (ninf > 0) return;
  const double sg = side == 0 ? 1.0 : -1.0;
  // The room left above the minimum activity. It holds for the whole scan, as the bounds tightened
  // below are the opposite ones to those in the minimum.
  const double c = sg * rhs - act;
  if (c < -0.001) {
    *infeasible = 1;
    return;
  }
  if (!(pv->thresh[R] - 1e-10 > c)) return;
  int64_t p = 0;
  int64_t lead = 0;
  // Short cut for binaries at the front of the row: a free one whose coefficient exceeds the room
  // cannot take its costly value. With room 2 and coefficient 5 it goes to 0, with -5 to 1. The
  // first smaller coefficient ends the short cut, and the general loop takes over from that entry.
  for (; p < len && is_binary(pv, ind[p]); ++p) {
    const double a = val[p];
    if (std::fabs(a) < 1.00001 * c) break;
    ++lead;
    const int32_t j = ind[p];
    if (pv->lb[j] != 0.0 || pv->ub[j] != 1.0) continue;
    if (sg * a > 0)
      mippre_probe_set_bound(pv, j, 'U', 0.0);
    else
      mippre_probe_set_bound(pv, j, 'L', 1.0);
  }
  for (; p < len; ++p) {
    const int32_t k = ind[p];
    const double o = sg * val[p];
    const double l = pv->lb[k], u = pv->ub[k];
    if (o > 0 && (u - l) * o - 1e-10 > c) {
      // Example: o = 3, bounds [0,10] and room 7 give t = 7/3, so an integer column gets upper
      // bound 2. With o = -3, t = 10 - 7/3 and the lower bound becomes 8. The 1e-5 keeps a value
      // just short of an integer from losing a whole unit.
      double t = c / o + l;
      if (!continuous(pv, k)) {
        // Bounds this large are not applied.
        if (t > 2.1e9) continue;
        t = std::floor(t + 1e-5);
      } else if (t > 1e10) {
        continue;
      }
      if (t < u - 1e-10) mippre_probe_set_bound(pv, k, 'U', t);
    } else if (o < 0 && -(u - l) * o - 1e-10 > c) {
      double t = c / o + u;
      if (!continuous(pv, k)) {
        if (t < -2.1e9) continue;
        t = std::ceil(t - 1e-5);
      } else if (t < -1e10) {
        continue;
      }
      if (t > l + 1e-10) mippre_probe_set_bound(pv, k, 'L', t);
    }
  }
  detclock_charge(pv->clock, 5 * uint64_t(len) - uint64_t(lead) + 1);
}

// Members with a lower bound above 1e-5 are surely nonzero. They decide which positions may stay
// nonzero, and the upper bounds of the others go to 0. Positions follow the order of sosind.
void mippre_probe_propagate_sos(probeview *pv, int32_t set, int *infeasible) {
  const int64_t b = pv->v.sosbeg[set], e = pv->v.sosbeg[set + 1];
  const bool sos1 = pv->v.sostype[set] == '1';
  int32_t cnt = 0;
  int64_t first = -1, second = -1;
  for (int64_t p = b; p < e; ++p)
    if (pv->lb[pv->v.sosind[p]] > 1e-5) {
      if (cnt == 0)
        first = p;
      else if (cnt == 1)
        second = p;
      ++cnt;
    }
  detclock_charge(pv->clock, 2 * uint64_t(e - b) + 1);
  if (cnt == 0) return;
  // Type 1 allows one nonzero member, the other type two, which must be neighbours.
  if ((sos1 && cnt > 1) || (!sos1 && (cnt > 2 || (cnt == 2 && second != first + 1)))) {
    *infeasible = 1;
    return;
  }
  int64_t lo = first, hi = first;
  if (!sos1) {
    if (cnt == 2)
      hi = second;
    else
      lo = std::max(b, first - 1), hi = std::min(e - 1, first + 1);
  }
  for (int64_t p = b; p < e; ++p) {
    if (p >= lo && p <= hi) continue;
    const int32_t j = pv->v.sosind[p];
    if (pv->ub[j] < 1e-10) continue;
    mippre_probe_set_bound(pv, j, 'U', 0.0);
  }
}

// Runs one probe: the bound itself, then cliques of c, then one round of implications, and last
// rows and SOS sets until the queue is empty. Bounds found in the last stage do not go back to
// cliques or implications. The changes stay in place, also when infeasible, until
// mippre_probe_undo; infeasible may be null.
void mippre_probe_fix_and_propagate(probeview *pv, int32_t c, char sense, double value, int *infeasible) {
  int inf = 0;
  clear_queue(pv);
  pv->crossed = false;
  mippre_probe_set_bound(pv, c, sense, value);
  if (is_binary(pv, c)) {
    if (sense == 'U' && value == 0.0)
      clique_step(pv, c, 0);
    else if (sense == 'L' && value == 1.0)
      clique_step(pv, c, 1);
  }
  implication_step(pv);
  // At this point the records hold the probe's bound and what cliques and implications gave,
  // before rows and SOS sets add theirs.
  mippre_revarray_mark(pv->curlo);
  mippre_revarray_mark(pv->curhi);
  run_queue(pv, &inf);
  if (infeasible) *infeasible = inf;
}

// Drives the row to its minimum activity, where its slack is largest, by moving each column not
// yet fixed to 0 or 1 according to its sign. For x + y - z <= 0 this sets x and y to 0 and z to 1,
// leaving slack 1. The values presume 0/1 columns, and infeasible must not be null here.
void mippre_probe_row_slack(probeview *pv, int32_t r, int *infeasible) {
  int inf = 0;
  clear_queue(pv);
  pv->crossed = false;
  const double w = pv->v.sense[r] == 'G' ? -1.0 : 1.0;
  const int64_t b = pv->v.rwbeg[r], e = pv->v.rwend[r];
  for (int64_t p = b; p < e; ++p) {
    const int32_t j = pv->v.rwind[p];
    if (pv->ub[j] - pv->lb[j] < 0.5) continue;
    if (w * pv->v.rwval[p] > 0) {
      mippre_probe_set_bound(pv, j, 'U', 0.0);
      if (is_binary(pv, j)) clique_step(pv, j, 0);
    } else {
      mippre_probe_set_bound(pv, j, 'L', 1.0);
      if (is_binary(pv, j)) clique_step(pv, j, 1);
    }
  }
  implication_step(pv);
  mippre_revarray_mark(pv->curlo);
  mippre_revarray_mark(pv->curhi);
  run_queue(pv, &inf);
  detclock_charge(pv->clock, 3 * uint64_t(e - b) + 2);
  *infeasible = inf;
}

// Takes back the current records' changes, activities first, since these need the probe's bounds
// that the record undo then overwrites. The sums return only up to rounding.
void mippre_probe_undo(probeview *pv) {
  uint64_t w = 2;
  for (int r = 0; r < 2; ++r) {
    revarray *rec = r == 0 ? pv->curlo : pv->curhi;
    for (int32_t i = 0; i < rec->count; ++i) {
      const int32_t j = rec->idx[i];
      // One step per record entry reverses the sum of all moves of that bound, which relies on the
      // entry keeping the value from before the probe. A lower bound going from minus infinity to
      // 2 and then 3 with a = 4 added 8 and 4; here 12 is subtracted and the infinite term counted
      // again.
      const double o = rec->saved[i], p = rec->values[j];
      const bool inf = r == 0 ? o <= -INF : o >= INF;
      w += 8;
      for (int64_t q = pv->v.matbeg[j]; q < pv->v.matend[j]; ++q) {
        const int32_t row = pv->v.matind[q];
        const double a = pv->v.matval[q];
        const bool minside = r == 0 ? a > 0 : a < 0;
        double &act = minside ? pv->minact[size_t(row)] : pv->maxact[size_t(row)];
        int32_t &cnt = minside ? pv->mininf[size_t(row)] : pv->maxinf[size_t(row)];
        if (inf) {
          act -= p * a;
          ++cnt;
        } else {
          act += (o - p) * a;
        }
        w += 3;
      }
    }
  }
  mippre_revarray_undo(pv->curlo, pv->clock);
  mippre_revarray_undo(pv->curhi, pv->clock);
  pv->crossed = false;
  detclock_charge(pv->clock, w);
}
