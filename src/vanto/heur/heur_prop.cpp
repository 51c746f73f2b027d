// The bound-propagation engine of the fixing heuristics (heur_prop.h).
#include "heur/heur_prop.h"

#include <algorithm>
#include <cmath>

#include "base/util_detclock.h"
#include "genc/ind_set.h"
#include "mip/mip_probview.h"
#include "mip/mip_prop.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_store.h"

namespace {

// Narrows column bounds by what rows, the objective, SOS sets, indicators and cones imply, until
// nothing more follows, a conflict appears or the cutoff is reached. heur_prop_alloc comes first,
// then heur_prop_activities, whose sums later updates shift by differences. heur_prop_set_bound
// records the old value, writes the new one, adjusts the activities of the column's rows and
// queues what may now propagate. heur_prop_run pops those items, and their handlers write further
// bounds the same way. Afterwards heur_prop_undo_step rolls the recorded changes back, or
// heur_prop_restart keeps them and empties the record.
constexpr double kTiny = 1e-10;
constexpr double kInfAct = 1e20;

inline void charge(const heurpropwork *w, uint64_t u) { detclock_charge(w->clock, u); }

inline bool queued(const heurpropwork *w, int32_t idx) { return w->q.flags[idx] != 0; }
// The flag test keeps an item from being queued twice; heur_prop_alloc sizes the ring on that
// basis, with one slot per possible item.
inline void push(heurpropwork *w, int32_t idx) {
  if (!queued(w, idx)) mipbr_queue_push(&w->q, idx);
}

// The entries of row i (m: the objective).
struct rowentries {
  int64_t beg, end;
  const int32_t *ind;
  const double *val;
};
rowentries row_of(const heurpropwork *w, int32_t i) {
  const mipprobview *v = w->v;
  if (i == w->m) return {0, v->objcnt, v->objind, v->objval};
  return {v->rwbeg[i], v->rwend[i], v->rwind, v->rwval};
}

// Without a type array the problem counts as purely continuous.
char type_of(const heurpropwork *w, int32_t j) { return w->v->ctype ? w->v->ctype[j] : 'C'; }

// The helper called with 1 sums the minimum of the negated row, so the sign is turned to get the
// maximum. For 2x - y with x in [0, 3] and y in [1, 4] the two sums are -4 and -5, giving mn = -4
// and mx = 5. One infinite term makes the whole activity infinite.
void row_activity(const heurpropwork *w, int32_t i, double *mn, double *mx) {
  const rowentries r = row_of(w, i);
  const int32_t k = int32_t(r.end - r.beg);
  double s = 0;
  int32_t inf = 0;
  mipbr_row_min_activity(k, r.ind + r.beg, r.val + r.beg, w->lb, w->ub, 0, &s, &inf, w->clock);
  *mn = inf > 0 ? -kInfAct : s;
  mipbr_row_min_activity(k, r.ind + r.beg, r.val + r.beg, w->lb, w->ub, 1, &s, &inf, w->clock);
  *mx = inf > 0 ? kInfAct : -s;
}

// Pointers of row i: binptr at the first entry when it is binary, intptr
// at the first general integer entry after the binaries (-1 none).
void row_pointers(heurpropwork *w, int32_t i) {
  const rowentries r = row_of(w, i);
  const int64_t k = r.end - r.beg;
  int64_t nb = 0;
  while (nb < k && type_of(w, r.ind[r.beg + nb]) == 'B') ++nb;
  // Offsets count from the row's first entry and rely on binaries standing first, then general
  // integers. -1 means the class is absent or used up; -2, set by heur_prop_activities and
  // heur_prop_undo_bound, means the row has still to be scanned.
  w->binptr[i] = nb > 0 ? 0 : -1;
  w->intptr[i] = nb < k && type_of(w, r.ind[r.beg + nb]) == 'I' ? int(nb) : -1;
  charge(w, 2 * uint64_t(nb) + 1);
}

// Where the tightening loop of row i starts: intptr, else the first entry
// after the binaries and general integers.
int64_t tighten_start(const heurpropwork *w, int32_t i) {
  // Integer entries before an advanced intptr were fixed by heur_prop_row_side, so starting here
  // leaves out nothing that can still move.
  if (w->intptr[i] >= 0) return w->intptr[i];
  const rowentries r = row_of(w, i);
  const int64_t k = r.end - r.beg;
  int64_t p = 0;
  while (p < k && type_of(w, r.ind[r.beg + p]) == 'B') ++p;
  while (p < k && type_of(w, r.ind[r.beg + p]) == 'I') ++p;
  return p;
}

// The largest activity change a single entry from the start position on can cause: coefficient 2
// on a range of 3 gives 6. A slack of at least this much cannot tighten any of these entries.
// Since bounds shrink between resets, a cached value can be too large but still decides correctly.
double row_swing(heurpropwork *w, int32_t i) {
  const rowentries r = row_of(w, i);
  const int64_t s = tighten_start(w, i);
  double g = 0;
  for (int64_t p = r.beg + s; p < r.end; ++p) {
    const int32_t j = r.ind[p];
    g = std::max(g, std::fabs((w->ub[j] - w->lb[j]) * r.val[p]));
  }
  charge(w, 6 * uint64_t(r.end - r.beg - s) + 1);
  return g;
}

void record(heurpropwork *w, int32_t j, char kind) {
  if (w->pol.revarrays) return;  // the reversible array records on write
  int &mk = w->marks[kind == 'L' ? j : w->n + j];
  // The first old value of a run stays: a lower bound going 0, 2, 3 leaves 0 in the list, which is
  // what an undo must bring back.
  if (mk != -1) return;
  mk = 1;
  const int32_t k = w->nchg++;
  w->chgcol[k] = j;
  w->chgold[k] = kind == 'L' ? w->lb[j] : w->ub[j];
  w->chgkind[k] = kind;
}

void write_bound(heurpropwork *w, int32_t j, char kind, double value) {
  if (w->pol.revarrays) {
    mippre_revarray_set(kind == 'L' ? &w->rlb : &w->rub, j, value);
    return;
  }
  (kind == 'L' ? w->lb : w->ub)[j] = value;
}

// SOS set s: 1 when infeasible.
int sos_item(heurpropwork *w, int32_t s, double t) {
  const mipprobview *v = w->v;
  const int64_t b = v->sosbeg[s], e = v->sosbeg[s + 1];
  int64_t u = -1, uv = -1;
  int32_t cnt = 0;
  for (int64_t p = b; p < e; ++p) {
    // A lower bound above t forces the member to be nonzero. u and uv keep the positions of the
    // first two such members, and cnt goes on counting so that a third is noticed.
    if (w->lb[v->sosind[p]] > t) {
      if (cnt == 0)
        u = p;
      else if (cnt == 1)
        uv = p;
      ++cnt;
    }
  }
  charge(w, 3 * uint64_t(e - b) + 2);
  if (cnt == 0) return 0;
  int64_t lo = u, hi = u;
  if (v->sostype[s] == '1') {
    if (cnt >= 2) return 1;
  } else {
    if (cnt >= 3) return 1;
    if (cnt == 2) {
      // Two nonzero members of a type 2 set must be neighbours in set order, so a gap between them
      // is a conflict.
      if (uv != u + 1) return 1;
      hi = u + 1;
    } else {
      // With one forced member either neighbour may still be nonzero. lo or hi may fall outside
      // the set, which does not matter because p runs over the set's own positions.
      lo = u - 1;
      hi = u + 1;
    }
  }
  for (int64_t p = b; p < e; ++p) {
    if (p >= lo && p <= hi) continue;
    const int32_t j = v->sosind[p];
    if (w->ub[j] >= kTiny) heur_prop_set_bound(w, j, 'U', 0.0);
  }
  return 0;
}

// Indicator i: 1 when infeasible.
int indicator_item(heurpropwork *w, int32_t i) {
  const heurpropind &d = w->ind;
  const int32_t bin = d.bincol[i];
  // heur_prop_bound_changed queues an indicator by the new value without looking at which bound
  // moved, so the active state is decided here from the bounds themselves.
  const bool active = d.sign[i] >= 0 ? w->lb[bin] > 0.5 : w->ub[bin] < 0.5;
  if (!active) return 0;
  const int32_t o = d.col[i];
  const double b = d.value[i];
  // An 'E' indicator passes both tests. With b = 5 and a column in [0, 8] the upper bound becomes
  // 5 first, then the lower bound, and the column is fixed. Moves of at most 1e-6 are left out.
  if (d.sense[i] != 'G' && b < w->ub[o] - 1e-6) {
    if (b < w->lb[o] - 1e-6) return 1;
    heur_prop_set_bound(w, o, 'U', b);
  }
  if (d.sense[i] != 'L' && b > w->lb[o] + 1e-6) {
    if (b > w->ub[o] + 1e-6) return 1;
    heur_prop_set_bound(w, o, 'L', b);
  }
  return 0;
}

// Smallest square of x over [l, u].
double min_square(double l, double u) {
  // An interval that contains zero contributes nothing: [2, 5] gives 4, [-3, -1] gives 1, [-1, 4]
  // gives 0.
  if (l > kTiny) return l * l;
  if (u < -kTiny) return u * u;
  return 0.0;
}

// One pass over the cones sum a_i x_i^2 - t^2 <= 0 (a_i > 0, no linear
// part, right-hand side 0); other quadratic constraints are passed over.
// 1 when a cone is infeasible.
int cone_pass(heurpropwork *w) {
  const qconstrstore *qs = w->v->qc;
  w->cones_tested = 0;
  if (!qs) return 0;
  for (int32_t c = 0; c < qs->count; ++c) {
    const qconstr *q = qs->records[c];
    // The later square-root steps hold for this pure form alone, so a linear part, another sense
    // or a nonzero right-hand side skips the constraint.
    if (!q || q->sense != 'L' || q->linnzcnt != 0 || q->rhs != 0.0) continue;
    int64_t head = -1;
    bool ok = true;
    for (int64_t k = 0; k < q->quadnzcnt && ok; ++k) {
      if (q->quadrow[k] != q->quadcol[k])
        ok = false;
      else if (q->quadval[k] == -1.0)
        head = k;
    }
    if (!ok || head < 0) continue;
    // A second entry of -1 also fails this test, so exactly one head remains.
    for (int64_t k = 0; k < q->quadnzcnt && ok; ++k)
      if (k != head && !(q->quadval[k] > 0)) ok = false;
    if (!ok) continue;
    ++w->cones_tested;
    charge(w, 8 * uint64_t(q->quadnzcnt) + 8);
    const int32_t t = q->quadcol[head];
    // The largest t^2 the bounds allow, capped at 1e20. The cone is infeasible once the smallest
    // possible sum of the other terms exceeds it by more than eprhs.
    double room = std::min(1e20, std::max(w->ub[t] * w->ub[t], w->lb[t] * w->lb[t]));
    double total = 0;
    for (int64_t k = 0; k < q->quadnzcnt; ++k) {
      if (k == head) continue;
      const int32_t j = q->quadcol[k];
      total += q->quadval[k] * min_square(w->lb[j], w->ub[j]);
    }
    if (total > w->eprhs + room) return 1;
    const double r = std::sqrt(total);
    const bool integral = type_of(w, t) != 'C';
    // The cone needs |t| >= r. A lower bound strictly between -r and r rules out the negative
    // branch, so t must be at least r; the upper bound below is the mirror case, where t must be
    // at most -r. Integral heads round inward with 1e-5 of slack.
    if (w->lb[t] > -kTiny - r && w->lb[t] < r - kTiny) {
      const double nl = integral ? std::ceil(r - 1e-5) : r;
      if (nl > w->lb[t] + 1e-5) heur_prop_set_bound(w, t, 'L', nl);
    }
    if (w->ub[t] < r + kTiny && w->ub[t] > kTiny - r) {
      const double nu = integral ? std::floor(-r + 1e-5) : -r;
      if (nu < w->ub[t] - 1e-5) heur_prop_set_bound(w, t, 'U', nu);
    }
    room -= total;
    for (int64_t k = 0; k < q->quadnzcnt; ++k) {
      if (k == head) continue;
      const int32_t j = q->quadcol[k];
      const double a = q->quadval[k];
      // Adding the column's own minimum back to room gives what its term alone may use. For x^2 +
      // y^2 <= t^2 with t in [0, 5], x in [0, 10] and y in [3, 10], total is 9 and room is 16, so
      // x gets h = 4 and y gets sqrt(9 + 16) = 5.
      const double own = a * min_square(w->lb[j], w->ub[j]);
      const double h = std::sqrt(std::max(0.0, own + room) / a);
      const bool ij = type_of(w, j) != 'C';
      if (w->ub[j] - kTiny > h) {
        const double nu = ij ? std::floor(h + 1e-5) : h;
        if (nu < w->ub[j] - 1e-5) heur_prop_set_bound(w, j, 'U', nu);
      }
      if (w->lb[j] + kTiny < -h) {
        const double nl = ij ? std::ceil(-h - 1e-5) : -h;
        if (nl > w->lb[j] + 1e-5) heur_prop_set_bound(w, j, 'L', nl);
      }
    }
  }
  charge(w, 1);
  return 0;
}

}  // namespace

heurpropwork::~heurpropwork() {
  if (revmade) {
    mippre_revarray_free(&rlb);
    mippre_revarray_free(&rub);
  }
}

int heur_prop_indicators(const vntlp *lp, int32_t n, heurpropindset *h, detclock *clock) {
  h->ind = heurpropind{};
  const indicatorset *s = lp->lpdata->indicators;
  if (!s || s->count == 0 || n <= 0) return 0;
  // Used for both counting and filling, so the arrays allocated for k entries are filled exactly.
  auto kept = [&](int32_t i) {
    const int32_t z = s->indcol[i], x = s->lincol[i];
    return !(s->done && s->done[i]) && (s->state[i] == 1 || s->state[i] == -1) && z >= 0 && z < n && x >= 0 && x < n;
  };
  int32_t k = 0;
  for (int32_t i = 0; i < s->count; ++i) k += kept(i) ? 1 : 0;
  if (k == 0) return 0;
  if (!h->bincol.alloc(k) || !h->col.alloc(k) || !h->sign.alloc(k) || !h->colind.alloc(k) || !h->sense.alloc(k) ||
      !h->value.alloc(k) || !h->colbeg.alloc(int64_t(n) + 1))
    return VNTERR_NO_MEMORY;
  heurbuf<int64_t> next(n);
  if (!next) return VNTERR_NO_MEMORY;
  std::fill(h->colbeg.get(), h->colbeg.get() + n + 1, int64_t(0));
  int32_t q = 0;
  for (int32_t i = 0; i < s->count; ++i) {
    if (!kept(i)) continue;
    h->bincol[q] = s->indcol[i];
    h->col[q] = s->lincol[i];
    h->sense[q] = s->sense[i];
    h->value[q] = s->rhs[i];
    h->sign[q] = s->state[i] == 1 ? 1 : -1;
    // Counts are stored one place up so that the running sum below turns them into start offsets.
    // Binary columns 2, 0, 2 with n = 3 give 0 1 0 2, then 0 1 1 3, and colind becomes 1 0 2.
    ++h->colbeg[s->indcol[i] + 1];
    ++q;
  }
  // Grouped by binary column, in constraint order within a column.
  for (int32_t j = 0; j < n; ++j) h->colbeg[j + 1] += h->colbeg[j];
  // The fill advances a copy of the offsets, because colbeg itself must keep the group starts.
  std::copy(h->colbeg.get(), h->colbeg.get() + n, next.get());
  for (int32_t i = 0; i < k; ++i) h->colind[next[h->bincol[i]]++] = i;
  h->ind = heurpropind{k,
                       h->bincol.get(),
                       h->col.get(),
                       h->sense.get(),
                       h->value.get(),
                       h->sign.get(),
                       h->colbeg.get(),
                       h->colind.get()};
  detclock_charge(clock, 3 * uint64_t(s->count) + uint64_t(n) + 1);
  return 0;
}

int heur_prop_alloc(heurpropwork *w, const mipprobview *v, int32_t m, double *lb, double *ub, heurproppolicy pol,
                    const heurpropind *ind, double eprhs, detclock *clock) {
  w->pol = pol;
  w->v = v;
  w->m = m;
  w->n = v->ncols;
  w->nsos = v->nsos;
  w->lb = lb;
  w->ub = ub;
  w->ind = ind ? *ind : heurpropind{};
  w->eprhs = eprhs;
  w->clock = clock;
  const int64_t m1 = int64_t(m) + 1, n2 = 2 * int64_t(w->n);
  // One slot for each side of a row, each SOS set and each indicator, matching the item numbering
  // that push and heur_prop_run use.
  const int64_t cap = 2 * int64_t(m) + w->nsos + w->ind.count;
  if (!w->minact.alloc(m1) || !w->maxact.alloc(m1) || !w->swing.alloc(m1) || !w->binptr.alloc(m1) ||
      !w->intptr.alloc(m1) || !w->ring.alloc(std::max<int64_t>(cap, 1)) || !w->flags.alloc(std::max<int64_t>(cap, 1)))
    return VNTERR_NO_MEMORY;
  if (pol.revarrays) {
    mippre_revarray_reset(&w->rlb);
    mippre_revarray_reset(&w->rub);
    // Set before the two inits, so the destructor also frees what a failed init leaves behind; the
    // resets above give both arrays a defined state by then.
    w->revmade = true;
    if (mippre_revarray_init(&w->rlb, w->n, lb) || mippre_revarray_init(&w->rub, w->n, ub)) return VNTERR_NO_MEMORY;
  } else {
    if (!w->chgcol.alloc(n2) || !w->chgold.alloc(n2) || !w->chgkind.alloc(n2) || !w->marks.alloc(n2))
      return VNTERR_NO_MEMORY;
    std::fill(w->marks.get(), w->marks.get() + n2, -1);
  }
  w->nchg = 0;
  mipbr_queue_init(&w->q, int32_t(std::max<int64_t>(cap, 1)), w->ring.get(), w->flags.get(), clock);
  return 0;
}

void heur_prop_clamp(int32_t n, double *lb, double *ub) {
  for (int32_t j = 0; j < n; ++j) {
    // The test on the other bound keeps the interval from being inverted: a column with ub = -3e9
    // keeps its lower bound, since raising that to -2.1e9 would put it above ub.
    if (lb[j] <= -HEURPROP_CLAMP && ub[j] > -HEURPROP_CLAMP) lb[j] = -HEURPROP_CLAMP;
    if (ub[j] >= HEURPROP_CLAMP && lb[j] < HEURPROP_CLAMP) ub[j] = HEURPROP_CLAMP;
  }
}

double heur_prop_narrow_value(double x, double lb, double ub, double tol) {
  if (x > HEURPROP_CLAMP) return 2100000000.0;
  if (x > ub) return ub;
  if (x < -HEURPROP_CLAMP) return -2100000000.0;
  if (x < lb) return lb;
  // tol lifts values just under an integer: with tol 1e-5, 2.999999 gives 3 while 2.7 gives 2.
  return std::floor(x + tol);
}

void heur_prop_narrow(int32_t n, const char *types, const double *x, double tol, double *lb, double *ub) {
  for (int32_t j = 0; j < n; ++j) {
    // A range of at least 1 leaves room for the two-value domain. Binaries are left as they are,
    // and the negated comparison also passes over NaN bounds.
    if (types[j] != 'I' || !(ub[j] - lb[j] >= 1)) continue;
    const double v = heur_prop_narrow_value(x[j], lb[j], ub[j], tol);
    // x = 2.7 in [0, 5] becomes [2, 3]. At x = 5 the value equals the upper bound, and going up
    // would leave the range, so the domain is [4, 5].
    if (v != ub[j]) {
      lb[j] = v;
      ub[j] = v + 1;
    } else {
      lb[j] = v - 1;
      ub[j] = v;
    }
  }
}

void heur_prop_activities(heurpropwork *w) {
  for (int32_t i = 0; i <= w->m; ++i) {
    row_activity(w, i, &w->minact[i], &w->maxact[i]);
    // Row contents are scanned on first use in heur_prop_row_side; -2 and -1 mark pointers and
    // swing as not yet computed.
    w->binptr[i] = w->intptr[i] = -2;
    w->swing[i] = -1;
  }
  // The objective constant is left out of an infinite activity so that its marker value stays
  // unchanged.
  if (w->minact[w->m] > -kInfAct) w->minact[w->m] += w->v->objpartval;
  if (w->maxact[w->m] < kInfAct) w->maxact[w->m] += w->v->objpartval;
  mipbr_queue_clear(&w->q, w->clock);
}

void heur_prop_push_all_rows(heurpropwork *w) {
  for (int32_t i = 0; i < w->m; ++i) {
    const char s = w->v->sense[i];
    if (s != 'G') push(w, i);
    if (s != 'L') push(w, w->m + i);
  }
  charge(w, uint64_t(w->m) + 1);
}

void heur_prop_bound_changed(heurpropwork *w, int32_t j, char kind, double value, double change) {
  // Under this policy the bound has already been written when such a change returns here, so the
  // activities do not follow it.
  if (w->pol.tinyexit && std::fabs(change) <= kTiny) return;
  const mipprobview *v = w->v;
  const int32_t m = w->m;
  const int64_t b = v->matbeg[j], e = v->matend[j];
  for (int64_t p = b; p < e; ++p) {
    const int32_t i = v->matind[p];
    if (i >= m) continue;
    const double d = v->matval[p] * change;
    // A tightening moves one end of each row's activity: a positive product raises the minimum,
    // which can matter to the <= side, and a negative one lowers the maximum, which can matter to
    // the >= side. A side the row's sense does not have is not queued.
    if (d > kTiny) {
      w->minact[i] += d;
      if (v->sense[i] != 'G') push(w, i);
    } else if (d < -kTiny) {
      w->maxact[i] += d;
      if (v->sense[i] != 'L') push(w, m + i);
    }
  }
  uint64_t work = 2 * uint64_t(e - b) + 1;
  // An SOS set is queued when a lower bound crosses 1e-5 from below, that is when the member
  // becomes nonzero; raising it further from there queues nothing.
  if (kind == 'L' && v->colsosbeg && value > 1e-5 && value - change < 1e-5) {
    const int64_t sb = v->colsosbeg[j], se = v->colsosbeg[j + 1];
    for (int64_t p = sb; p < se; ++p) push(w, 2 * m + v->colsosind[p]);
    work += uint64_t(se - sb) + 1;
  }
  if (w->ind.count > 0) {
    const int64_t ib = w->ind.colbeg[j], ie = w->ind.colbeg[j + 1];
    for (int64_t p = ib; p < ie; ++p) {
      const int32_t k = w->ind.colind[p];
      if ((value > 0.5 && w->ind.sign[k] >= 0) || (value < 0.5 && w->ind.sign[k] < 0)) push(w, 2 * m + w->nsos + k);
    }
    if (ie > ib) work += 2 * uint64_t(ie - ib) + 1;
  }
  // The objective activity is updated without queueing an item. heur_prop_run compares it with the
  // cutoff, and heur_prop_objective tightens from it.
  if (v->obj[j] != 0) {
    const double c = change * v->objsen * v->obj[j];
    if (c > 0)
      w->minact[m] += c;
    else
      w->maxact[m] += c;
  }
  charge(w, work);
}

void heur_prop_set_bound(heurpropwork *w, int32_t j, char kind, double value) {
  const double old = kind == 'L' ? w->lb[j] : w->ub[j];
  // record reads the bound still in place, so it must come before the write.
  record(w, j, kind);
  write_bound(w, j, kind, value);
  heur_prop_bound_changed(w, j, kind, value, value - old);
}

void heur_prop_force_bound(heurpropwork *w, int32_t j, char kind, double value) {
  double &b = kind == 'L' ? w->lb[j] : w->ub[j];
  const double old = b;
  b = value;
  heur_prop_bound_changed(w, j, kind, value, value - old);
}

void heur_prop_row_side(heurpropwork *w, int32_t i, int side, double x) {
  // h turns the >= side into a <= side by sign, so one set of formulas serves both. Each
  // tightening moves the bound that does not enter this side's activity, so slack x stays valid
  // for the whole call.
  const double h = side == 0 ? 1.0 : -1.0;
  if (w->binptr[i] == -2 || w->intptr[i] == -2) row_pointers(w, i);
  const rowentries r = row_of(w, i);
  const int64_t k = r.end - r.beg;
  uint64_t work = 0;
  // Binaries, then general integers: a column whose coefficient exceeds
  // the slack cannot move off the bound that keeps the side's activity.
  for (int cls = 0; cls < 2; ++cls) {
    int &ptr = cls == 0 ? w->binptr[i] : w->intptr[i];
    const char want = cls == 0 ? 'B' : 'I';
    while (ptr >= 0) {
      const int64_t p = r.beg + ptr;
      // Entries of a class are taken by falling magnitude, so the first that fits into the slack
      // ends the scan. The pointer stays there, and a later call with less slack goes on from it.
      if (std::fabs(r.val[p]) <= x) break;
      work += 5;
      ++ptr;
      if (ptr >= k || type_of(w, r.ind[r.beg + ptr]) != want) ptr = -1;
      const int32_t j = r.ind[p];
      // Already fixed columns are passed over, but the pointer has moved on regardless.
      if (w->lb[j] == w->ub[j]) continue;
      if (h * r.val[p] > 0)
        heur_prop_set_bound(w, j, 'U', w->lb[j]);
      else
        heur_prop_set_bound(w, j, 'L', w->ub[j]);
    }
  }
  if (w->swing[i] < 0) w->swing[i] = row_swing(w, i);
  // No remaining entry can use up the slack even over its full range, so the loop below would
  // change nothing.
  if (x >= w->swing[i]) {
    charge(w, work + 6);
    return;
  }
  const int64_t s = tighten_start(w, i);
  const double keep = w->pol.keep;
  for (int64_t p = r.beg + s; p < r.end; ++p) {
    const int32_t j = r.ind[p];
    // R is minus the range, so -R below is the distance between the bounds.
    const double L = w->lb[j], U = w->ub[j], a = r.val[p], R = L - U;
    work += 7;
    if (w->pol.magtest) {
      if (!(std::fabs(a * R) > x + kTiny)) continue;
    } else if (U - L <= kTiny) {
      continue;
    }
    const double A = x / (a * h);
    const bool integral = type_of(w, j) != 'C';
    // A is the distance the column may move from its bound. With slack 12, coefficient 1.25 and x
    // in [0, 10], A is 9.6: keep 0.9 rejects it since 9.6 >= 9, keep 0.99 accepts it since 9.6 <
    // 9.9. With magtest the move must also be noticeable against the size of the bound it
    // replaces.
    if (-R * kTiny < A && A < -R * keep && (!w->pol.magtest || std::fabs(A + R) > std::fabs(U) * kTiny)) {
      double nu = L + A;
      // An integral column rounds down after adding 1e-5, so 2.4 becomes 2. Beyond the clamp range
      // the old bound is kept instead.
      if (integral) nu = L + A > HEURPROP_CLAMP ? U : std::floor(L + A + 1e-5);
      if (nu < U) heur_prop_set_bound(w, j, 'U', nu);
    } else if (-R * kTiny < -A && -A < -R * keep && (!w->pol.magtest || std::fabs(A - R) > std::fabs(L) * kTiny)) {
      double nl = U + A;
      if (integral) nl = U + A < -HEURPROP_CLAMP ? L : std::ceil(U + A - 1e-5);
      if (nl > L) heur_prop_set_bound(w, j, 'L', nl);
    }
  }
  // Refreshed after the tightenings, so the next call can leave early at a smaller slack.
  w->swing[i] = row_swing(w, i);
  charge(w, work + 7);
}

int heur_prop_run(heurpropwork *w, double z, double t) {
  const mipprobview *v = w->v;
  const int32_t m = w->m;
  const double e = w->eprhs;
  int result = 0;
  uint64_t popped = 0;
  for (;;) {
    while (result == 0 && w->q.count > 0) {
      const int32_t idx = mipbr_queue_pop(&w->q);
      ++popped;
      if (idx < 2 * m) {
        const int side = idx < m ? 0 : 1;
        const int32_t i = side == 0 ? idx : idx - m;
        const double slack = side == 0 ? v->rhs[i] - w->minact[i] : w->maxact[i] - v->rhs[i];
        // The tolerance is added to the slack before it is used: with rhs 10, minimum activity
        // 10.0000005 and e = 1e-6 the side still holds, with 5e-7 left to tighten from.
        if (slack + e < 0)
          result = 1;
        else if (z <= w->minact[m])
          result = 2;
        else
          heur_prop_row_side(w, i, side, slack + e);
      } else if (idx < 2 * m + w->nsos) {
        result = sos_item(w, idx - 2 * m, t);
      } else {
        result = indicator_item(w, idx - 2 * m - w->nsos);
      }
    }
    // Cones have no queue items, so they are examined once the queue has run dry. Their bound
    // changes may queue rows again, and the loop ends when a pass queues nothing.
    if (result != 0 || !v->qc) break;
    if (cone_pass(w)) {
      result = 1;
      break;
    }
    if (w->q.count == 0) break;
  }
  // A failed run can leave items behind, and they must not reach the next run.
  mipbr_queue_clear(&w->q, w->clock);
  // Marks are cleared but nchg stays, so a later run of the same step records a bound again with
  // its value at that time.
  if (!w->pol.revarrays)
    for (int32_t k = 0; k < w->nchg; ++k) w->marks[w->chgkind[k] == 'L' ? w->chgcol[k] : w->n + w->chgcol[k]] = -1;
  charge(w, 3 * uint64_t(w->nchg) + popped + 2);
  // The cutoff test has the last word: it returns 2 even where the loop found a conflict.
  if (z + e < w->minact[m]) return 2;
  return result;
}

void heur_prop_undo_bound(heurpropwork *w, int32_t j, char kind, double old) {
  const mipprobview *v = w->v;
  const int32_t m = w->m;
  double &cur = kind == 'L' ? w->lb[j] : w->ub[j];
  // The move goes opposite to the recorded tightening, so the sign tests below are swapped against
  // heur_prop_bound_changed: a positive product now gives back maximum activity, any other minimum
  // activity.
  const double delta = old - cur;
  cur = old;
  if (!w->pol.revarrays) w->marks[kind == 'L' ? j : w->n + j] = -1;
  const int64_t b = v->matbeg[j], e = v->matend[j];
  for (int64_t p = b; p < e; ++p) {
    const int32_t i = v->matind[p];
    if (i >= m) continue;
    const double d = delta * v->matval[p];
    if (d > 0)
      w->maxact[i] += d;
    else
      w->minact[i] += d;
    // The pointers may have passed entries that are free again, and the swing may have become too
    // small, so both are computed anew.
    w->binptr[i] = w->intptr[i] = -2;
    w->swing[i] = -1;
  }
  if (v->obj[j] != 0) {
    const double d = delta * v->objsen * v->obj[j];
    if (d > 0)
      w->maxact[m] += d;
    else
      w->minact[m] += d;
    w->binptr[m] = w->intptr[m] = -2;
    w->swing[m] = -1;
  }
  charge(w, 7 * uint64_t(e - b) + 2);
}

void heur_prop_undo_step(heurpropwork *w) {
  if (w->pol.revarrays) {
    // Lower bounds first, then upper bounds; each bound stands once per
    // array with the value it had before the step.
    for (revarray *r : {&w->rlb, &w->rub}) {
      const char kind = r == &w->rlb ? 'L' : 'U';
      for (int32_t k = r->count - 1; k >= 0; --k) heur_prop_undo_bound(w, r->idx[k], kind, r->saved[k]);
      // heur_prop_undo_bound wrote the bounds directly, so the array's record is emptied
      // separately.
      mippre_revarray_clear(r);
    }
    return;
  }
  // Newest first: exact even when a bound was recorded by two runs.
  for (int32_t k = w->nchg - 1; k >= 0; --k) heur_prop_undo_bound(w, w->chgcol[k], w->chgkind[k], w->chgold[k]);
  w->nchg = 0;
}

void heur_prop_restart(heurpropwork *w) {
  if (w->pol.revarrays) {
    mippre_revarray_clear(&w->rlb);
    mippre_revarray_clear(&w->rub);
    return;
  }
  for (int32_t k = 0; k < w->nchg; ++k) w->marks[w->chgkind[k] == 'L' ? w->chgcol[k] : w->n + w->chgcol[k]] = -1;
  w->nchg = 0;
}

int32_t heur_prop_step_count(const heurpropwork *w) { return w->pol.revarrays ? w->rlb.count + w->rub.count : w->nchg; }

int32_t heur_prop_step_col(const heurpropwork *w, int32_t k) {
  if (!w->pol.revarrays) return w->chgcol[k];
  // Lower-bound entries come first, then upper-bound entries. A column whose two bounds both
  // changed appears twice.
  return k < w->rlb.count ? w->rlb.idx[k] : w->rub.idx[k - w->rlb.count];
}

int heur_prop_objective(heurpropwork *w, double z, double t) {
  // With cutoff 100 and a minimum objective of 97 the slack is 3 plus the tolerance, so a binary
  // whose objective coefficient exceeds it in magnitude is fixed at its cheaper bound.
  const double s = z - w->minact[w->m] + w->eprhs;
  if (s < 0) return 2;
  heur_prop_row_side(w, w->m, 0, s);
  return heur_prop_run(w, z, t);
}
