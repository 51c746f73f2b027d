// One dual simplex iteration: the leaving row by dual steepest-edge
// pricing, the pivot row from the row copy, the engine's dual ratio test
// (Harris passes, grouped bound flipping, cost shifting), the update of
// duals, reduced costs and basic values, and the basis change by the engine
// (factor update, row copy, steepest-edge weights).
//
// The engine's routines read reduced costs and pivot-row entries signed so
// that a nonbasic variable at its upper bound looks like one at its lower
// bound; the step translates its unsigned values into that form.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_scatter.h"
#include "base/util_sort.h"
#include "base/util_timer.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "lp/lpopt_dual_run.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_bulk.h"
#include "simplex/spx_dprice.h"
#include "simplex/spx_heap.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_ratio.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_sbset.h"
#include "simplex/spx_workvec.h"

namespace {

bool is_finite(double v) { return std::fabs(v) < DUAL_INF; }

// Signed infeasibility of value x against bounds lo and up widened by the
// tolerance tol (0 within them). An infinite bound is never violated (a
// slack of a row whose side lies beyond 1e20 takes values beyond 1e20).
// The tests are masks: the infeasible positions are often a large share
// of those tested, in no pattern, which a branch on each would mispredict
// (and a compiler turns the plain form back into branches).
[[gnu::always_inline]] inline double bounded_infeasibility(double x, double lo, double up, double tol) {
  const uint64_t below = 0 - uint64_t((lo > -DUAL_INF) & (x < lo - tol));
  const uint64_t above = ~below & (0 - uint64_t((up < DUAL_INF) & (x > up + tol)));
  return std::bit_cast<double>((std::bit_cast<uint64_t>(x - lo) & below) | (std::bit_cast<uint64_t>(x - up) & above));
}

// The same for the basic value at position p and its working bounds.
double infeasibility(const dualrun &r, int p) {
  const int j = r.head[p];
  return bounded_infeasibility(r.xb[p], r.lbw[j], r.ubw[j], r.feastol);
}

// The same against the set's copy of the bounds, which holds a bound at or
// beyond DUAL_INF as an infinity (see load_position_bounds): no value lies
// beyond one, so the two tests of finiteness fall away.
[[gnu::always_inline]] inline double copied_infeasibility(double x, double lo, double up, double tol) {
  const uint64_t below = 0 - uint64_t(x < lo - tol);
  const uint64_t above = ~below & (0 - uint64_t(x > up + tol));
  return std::bit_cast<double>((std::bit_cast<uint64_t>(x - lo) & below) | (std::bit_cast<uint64_t>(x - up) & above));
}

// The same from the set's copy of the bounds of position p (those of its
// basic variable while the set is current). Inline, as the next one: both
// run once per position of the set and of the entering column.
[[gnu::always_inline]] inline double set_infeasibility(const dualrun &r, int p) {
  return copied_infeasibility(r.xb[p], r.infbnd[2 * size_t(p)], r.infbnd[2 * size_t(p) + 1], r.feastol);
}

// Position p joins or leaves the infeasibility set as its value says. The
// key of a joining position is formed by the caller (after the basis
// change, when its weights are those of the new basis); a leaving one's
// slot takes the last member with its key. The heap form only records the
// infeasibility: the caller settles the position with its key.
[[gnu::always_inline]] inline void update_infeasible(dualrun &r, int p) {
  const double delta = set_infeasibility(r, p);
  r.infdelta[p] = delta;
  if (r.inf_heap) return;
  // One test of whether membership changes, which it seldom does (tests
  // of the value and of the membership alone would each mispredict).
  const bool out = delta != 0;
  const int at = r.infpos[p];
  if (out == (at >= 0)) return;
  if (out) {
    r.infpos[p] = r.ninf;
    r.inflist[r.ninf++] = p;
  } else {
    const int last = r.inflist[--r.ninf];
    r.inflist[at] = last;
    r.infkey[at] = r.infkey[r.ninf];
    r.infpos[last] = at;
    r.infpos[p] = -1;
  }
}

// The form of the leaving row's key in force now.
struct key_form {
  bool full;
  const double *wt, *bias;
  int64_t wgen;
};
key_form current_key_form(const dualrun &r) {
  const bool full = spx_dual_kind_full(r.ds->kind);
  return {full, full ? nullptr : r.wt, spx_dual_bias_keys(r.ds, r.m), r.ds->dse ? r.ds->dse->wgen : -1};
}

// The key of member p as the choice forms it (see infkey) from its signed
// infeasibility delta: -|delta| (full) or -delta^2, over the weight wt[p]
// (weighted), times the bias weight bias[p] (biased). The loops over the
// entering column call it with the three as constants.
[[gnu::always_inline]] inline double form_key(bool full, bool weighted, bool biased, const double *wt,
                                              const double *bias, int p, double delta) {
  const double v = full ? -std::fabs(delta) : -delta * delta;
  if (!(v < 0.0)) return HUGE_VAL;
  double k = weighted ? v / wt[p] : v;
  if (biased) k *= bias[p];
  return k == HUGE_VAL ? std::nan("") : k;
}
[[gnu::always_inline]] inline double delta_key(const key_form &f, int p, double delta) {
  return form_key(f.full, f.wt != nullptr, f.bias != nullptr, f.wt, f.bias, p, delta);
}
[[gnu::always_inline]] inline double member_key(const dualrun &r, const key_form &f, int p) {
  return delta_key(f, p, set_infeasibility(r, p));
}

// The heap form over the set's arrays.
keyheap32 set_heap(const dualrun &r) { return {r.inflist, r.heapkey, r.infpos, r.ninf, -1}; }

// Heap form: position i (signed infeasibility delta) joins, stays with
// its key formed again, or leaves the heap. A key that is not a number is
// kept as +inf and the set goes back to the list form at the next choice.
void heap_settle(dualrun &r, const key_form &f, int i, double delta) {
  keyheap32 h = set_heap(r);
  if (delta == 0) {
    if (r.infpos[i] >= 0) spx_keyheap_remove_tb(&h, i, HUGE_VAL);
  } else {
    double k = delta_key(f, i, delta);
    if (k != k) {
      r.heap_lost = true;
      k = HUGE_VAL;
    }
    if (r.infpos[i] >= 0)
      spx_keyheap_update_tb(&h, i, k);
    else
      spx_keyheap_insert_tb(&h, i, k);
  }
  r.ninf = h.size;
}

// Every member's key in form f, which becomes the recorded one (the heap
// form: the heap built again on them). With formed set, heapkey already
// holds each member's key by position (the set's build forms them as it
// finds the members).
void form_keys(dualrun &r, const key_form &f, bool formed) {
  if (r.inf_heap) {
    for (int t = 0; t < r.ninf; ++t) {
      const int p = r.inflist[t];
      const double k = formed ? r.heapkey[p] : member_key(r, f, p);
      if (k != k) r.heap_lost = true;
      r.heapkey[p] = k != k ? HUGE_VAL : k;
    }
    keyheap32 h = set_heap(r);
    spx_keyheap_build_over_tb(&h, r.ninf, r.inflist, r.heapkey, r.infpos);
    detclock_charge(r.clock, 4 * uint64_t(r.ninf) + 1);
  } else if (formed) {
    for (int t = 0; t < r.ninf; ++t) r.infkey[t] = r.heapkey[r.inflist[t]];
  } else {
    for (int t = 0; t < r.ninf; ++t) r.infkey[t] = member_key(r, f, r.inflist[t]);
  }
  r.key_full = f.full;
  r.key_wt = f.wt;
  r.key_bias = f.bias;
  r.key_wgen = f.wgen;
}
void form_keys(dualrun &r) { form_keys(r, current_key_form(r), false); }

bool keys_in_form(const dualrun &r, const key_form &f) {
  return f.full == r.key_full && f.wt == r.key_wt && f.bias == r.key_bias && f.wgen == r.key_wgen;
}

// After a plain step, in one pass over the listed positions (the entering
// column's and the pivot position: those whose values, weights and bias
// weights the step changed, the basis change done): each one's
// infeasibility from its new value, its joining or leaving the set and,
// for a member, its key. A leaving position's slot takes the last member
// with its key, which is formed again when that member comes up in the
// list. The list form in one instance per form of the key, so that the
// pass reads only what that form needs.
template <bool Full, bool Weighted, bool Biased>
void settle_list(dualrun &r, const key_form &f, int count, const int *list) {
  const double *__restrict xb = r.xb;
  const double *__restrict bnd = r.infbnd;
  const double *__restrict wt = f.wt;
  const double *__restrict bias = f.bias;
  int *__restrict infpos = r.infpos;
  int *__restrict inflist = r.inflist;
  double *__restrict infkey = r.infkey;
  const double tol = r.feastol;
  int ninf = r.ninf;
  for (int k = 0; k < count; ++k) {
    const int i = list[k];
    const double delta = copied_infeasibility(xb[i], bnd[2 * size_t(i)], bnd[2 * size_t(i) + 1], tol);
    int at = infpos[i];
    // One test of whether membership changes, which it seldom does (tests
    // of the value and of the membership alone would each mispredict).
    if ((delta != 0) != (at >= 0)) {
      if (at < 0) {
        at = ninf;
        infpos[i] = ninf;
        inflist[ninf++] = i;
      } else {
        const int last = inflist[--ninf];
        inflist[at] = last;
        infkey[at] = infkey[ninf];
        infpos[last] = at;
        infpos[i] = -1;
        continue;
      }
    }
    if (at >= 0) infkey[at] = form_key(Full, Weighted, Biased, wt, bias, i, delta);
  }
  r.ninf = ninf;
}
void settle_positions(dualrun &r, int count, const int *list) {
  const key_form f = current_key_form(r);
  if (r.inf_heap) {
    for (int k = 0; k < count; ++k) heap_settle(r, f, list[k], set_infeasibility(r, list[k]));
    return;
  }
  const int form = (f.full ? 4 : 0) | (f.wt ? 2 : 0) | (f.bias ? 1 : 0);
  switch (form) {
    case 0: settle_list<false, false, false>(r, f, count, list); break;
    case 1: settle_list<false, false, true>(r, f, count, list); break;
    case 2: settle_list<false, true, false>(r, f, count, list); break;
    case 3: settle_list<false, true, true>(r, f, count, list); break;
    case 4: settle_list<true, false, false>(r, f, count, list); break;
    case 5: settle_list<true, false, true>(r, f, count, list); break;
    case 6: settle_list<true, true, false>(r, f, count, list); break;
    default: settle_list<true, true, true>(r, f, count, list); break;
  }
}

// The set's copy of the bounds of position p from its basic variable, a
// bound at or beyond DUAL_INF (never violated) as an infinity.
void load_position_bounds(dualrun &r, int p) {
  const int j = r.head[p];
  const double lo = r.lbw[j], up = r.ubw[j];
  r.infbnd[2 * size_t(p)] = lo > -DUAL_INF ? lo : -HUGE_VAL;
  r.infbnd[2 * size_t(p) + 1] = up < DUAL_INF ? up : HUGE_VAL;
}

// The infeasibility set from scratch, with its keys. Three passes, none of
// which branches on a position's value: the bounds (unless they are kept)
// and the infeasibility of every position, the members in increasing
// position order, then their keys.
void build_infeasible(dualrun &r) {
  const int m = r.m;
  bool marked = false;
  const int32_t *__restrict mark = r.ds->rowmark;
  double *__restrict infdelta = r.infdelta;
  int *__restrict infpos = r.infpos;
  if (r.infbnd_epoch != r.vepoch)
    for (int p = 0; p < m; ++p) load_position_bounds(r, p);
  r.infbnd_epoch = r.vepoch;
  for (int p = 0; p < m; ++p) {
    infpos[p] = -1;
    marked |= mark[p] == DUAL_ROW_FIXED;
  }
  {
    const double *__restrict xb = r.xb;
    const double *__restrict bnd = r.infbnd;
    const double tol = r.feastol;
    for (int p = 0; p < m; ++p) {
      infdelta[p] = copied_infeasibility(xb[p], bnd[2 * size_t(p)], bnd[2 * size_t(p) + 1], tol);
    }
  }
  int *__restrict inflist = r.inflist;
  int n = 0;
  for (int p = 0; p < m; ++p) {
    inflist[n] = p;
    n += infdelta[p] != 0 ? 1 : 0;
  }
  r.ninf = n;
  const key_form f = current_key_form(r);
  for (int t = 0; t < n; ++t) {
    const int p = inflist[t];
    infpos[p] = t;
    r.heapkey[p] = delta_key(f, p, infdelta[p]);
  }
  r.inf_epoch = r.vepoch;
  r.inf_tol = r.feastol;
  r.inf_marked = marked;
  // The heap form where the members outnumber, by a wide margin, the heap
  // work of the positions a step changes (measured over the steps since the
  // last build): each costs a sift of about log2 of the members, while the
  // list form passes over every member's key once per choice.
  const double changed = r.chg_steps > 0 ? r.chg_sum / double(r.chg_steps) : double(r.m);
  r.inf_heap = double(r.ninf) > DUAL_HEAP_MARGIN * changed * std::log2(double(r.ninf) + 2.0);
  r.heap_lost = false;
  r.chg_sum = 0;
  r.chg_steps = 0;
  form_keys(r, f, true);
}

// The choice over the kept keys: the smallest key, the lowest position
// among equal ones; -1 when no member is a candidate. *walk is set when a
// key is not a number, where the walk decides.
int pick_by_keys(const dualrun &r, bool *walk) {
  const double *__restrict key = r.infkey;
  const int *__restrict list = r.inflist;
  const int n = r.ninf;
  int t = 0;
  double low;
  bool nan;
#if defined(__SSE2__)
  // Two pairs of running minima and a not-a-number mask, with no branch:
  // min(k, m) keeps m where k is not a number, as the scalar form does.
  {
    __m128d m0 = _mm_set1_pd(HUGE_VAL), m1 = m0, un = _mm_setzero_pd();
    for (; t + 4 <= n; t += 4) {
      const __m128d a = _mm_loadu_pd(key + t), b = _mm_loadu_pd(key + t + 2);
      m0 = _mm_min_pd(a, m0);
      m1 = _mm_min_pd(b, m1);
      un = _mm_or_pd(un, _mm_or_pd(_mm_cmpunord_pd(a, a), _mm_cmpunord_pd(b, b)));
    }
    m0 = _mm_min_pd(m1, m0);
    m0 = _mm_min_sd(_mm_unpackhi_pd(m0, m0), m0);
    low = _mm_cvtsd_f64(m0);
    nan = _mm_movemask_pd(un) != 0;
  }
#else
  low = HUGE_VAL;
  nan = false;
#endif
  // The rest (all of it without the vector form), four running minima.
  {
    double m0 = low, m1 = HUGE_VAL, m2 = HUGE_VAL, m3 = HUGE_VAL;
    for (; t + 4 <= n; t += 4) {
      const double a = key[t], b = key[t + 1], c = key[t + 2], d = key[t + 3];
      m0 = a < m0 ? a : m0;
      m1 = b < m1 ? b : m1;
      m2 = c < m2 ? c : m2;
      m3 = d < m3 ? d : m3;
      nan |= (a != a) | (b != b) | (c != c) | (d != d);
    }
    for (; t < n; ++t) {
      const double a = key[t];
      m0 = a < m0 ? a : m0;
      nan |= a != a;
    }
    m0 = m1 < m0 ? m1 : m0;
    m2 = m3 < m2 ? m3 : m2;
    low = m2 < m0 ? m2 : m0;
  }
  *walk = nan;
  if (nan || low == HUGE_VAL) return -1;
  int best = INT_MAX;
  t = 0;
#if defined(__SSE2__)
  // Groups of four without the smallest key (nearly all) are passed over
  // by one test; a group with it is looked at by entry.
  const __m128d lw = _mm_set1_pd(low);
  for (; t + 4 <= n; t += 4) {
    const __m128d a = _mm_cmpeq_pd(_mm_loadu_pd(key + t), lw), b = _mm_cmpeq_pd(_mm_loadu_pd(key + t + 2), lw);
    if (_mm_movemask_pd(_mm_or_pd(a, b)) == 0) [[likely]]
      continue;
    for (int u = t; u < t + 4; ++u) best = key[u] == low && list[u] < best ? list[u] : best;
  }
#endif
  for (; t < n; ++t) {
    const int i = list[t];
    best = key[t] == low && i < best ? i : best;
  }
  return best;
}

// The walk over the set that forms each key as it goes and tests the row
// marks.
int walk_leaving(dualrun &r) {
  const bool full = spx_dual_kind_full(r.ds->kind);
  const double *weights = full ? nullptr : r.wt;
  const double *bias = spx_dual_bias_keys(r.ds, r.m);
  return full ? spx_dual_pick_row_keyed(
                    r.ninf, r.inflist, [&r](int i) { return -std::fabs(set_infeasibility(r, i)); }, weights,
                    r.ds->rowmark, 0.0, bias)
              : spx_dual_pick_row_keyed(
                    r.ninf, r.inflist,
                    [&r](int i) {
                      const double delta = set_infeasibility(r, i);
                      return -delta * delta;
                    },
                    weights, r.ds->rowmark, 0.0, bias);
}

// Leaving row: among rows whose basic value is outside its working bounds
// (rows marked as tried skipped), the smallest key: -delta^2 / weight for
// steepest edge, -|delta| for full pricing; on large problems times the
// position's fill-bias weight; the lowest position among equal keys.
// Returns -1 when every basic value is feasible. Only the positions of the
// infeasibility set are looked at, through the keys kept for them.
int choose_leaving(dualrun &r, double *delta_out) {
  if (r.inf_epoch != r.vepoch || r.inf_tol != r.feastol) {
    build_infeasible(r);
  } else if (!keys_in_form(r, current_key_form(r))) {
    form_keys(r);
  }
  if (r.heap_lost) {
    // A key that is not a number: the list form, whose walk decides.
    r.inf_heap = r.heap_lost = false;
    form_keys(r);
  }
  // Without marked rows the kept keys decide (the heap's top in the heap
  // form); otherwise (and where a key is not a number) the set is walked
  // with the keys formed as it goes.
  bool walk = r.inf_marked || r.ds->ntried > 0;
  int p = -1;
  if (!walk && r.inf_heap) {
    p = r.ninf > 0 && r.heapkey[r.inflist[0]] < HUGE_VAL ? r.inflist[0] : -1;
  } else if (!walk)
    p = pick_by_keys(r, &walk);
  if (walk) p = walk_leaving(r);
  detclock_charge(r.clock, uint64_t(2 * r.m) + 1);
  if (p >= 0) {
    const int j = r.head[p];
    *delta_out = r.xb[p] < r.lbw[j] ? r.xb[p] - r.lbw[j] : r.xb[p] - r.ubw[j];
  }
  return p;
}

// Signed reduced cost of nonbasic variable j (nonnegative = dual feasible
// at its bound).
double signed_dj(const dualrun &r, int j) { return r.status[j] == VSTAT_UPPER ? -r.dj[j] : r.dj[j]; }

// The ratio test's shifting hook on the run (dual_shift_for_ratio).
int shift_cost(void *ctx, int j, double *d) { return dual_shift_for_ratio(*static_cast<dualrun *>(ctx), j, d); }

// Clears the sparse pivot row of the last step.
void clear_row(dualrun &r) {
  r.nrow = 0;
  r.arowq = 0;
}

}  // namespace

int dual_shift_for_ratio(dualrun &r, int j, double *d) {
  const double dsig = signed_dj(r, j);
  const double s = spx_dual_shift_amount(dsig, r.ds->p1dualtol, r.status[j] == VSTAT_FREE);
  if (!spx_dual_shift_accepted(r.ps, s)) return 0;
  const double after = dsig - s;
  const double want = r.status[j] == VSTAT_UPPER ? -after : after;
  const double delta = want - r.dj[j];
  dual_shift_cost(r, j, delta);
  r.obj += delta * dual_nonbasic_value(r, j);
  r.dj[j] = want;
  r.ds->val2[j] = after;
  *d = after;
  return 1;
}

bool dual_mark_tried(dualrun &r, int p) {
  dualstate *ds = r.ds;
  if (ds->rowmark[p] == DUAL_ROW_TRIED) return true;
  if (!ds->tried || ds->ntried >= DPRICE_DROPPED) return false;
  ds->rowmark[p] = DUAL_ROW_TRIED;
  ds->tried[ds->ntried++] = p;
  return true;
}

void dual_clear_tried(dualrun &r) {
  dualstate *ds = r.ds;
  for (int k = 0; k < ds->ntried; ++k) ds->rowmark[ds->tried[k]] = 0;
  ds->ntried = 0;
}

namespace {

// A leaving row tried by the ratio test.
struct row_trial {
  int p = -1;          // basis position
  double delta = 0;    // signed infeasibility of its basic value
  int q = -1;          // entering variable the ratio test proposed
  double mag = 0;      // |alpha_q|
  double scaled = 0;   // |alpha_q| over the row's largest candidate magnitude
  double step = 0;     // dual step length
  double s = 0;        // direction of the dual step (+1, -1; 0: from delta)
  int leavestat = -1;  // status the leaving variable takes (-1: from s)
  bool good() const { return mag >= 1e-8 && scaled >= 1e-8; }
};

// Pivot row of position p and the dual ratio test on it (judging by size
// alone when relaxed). Returns the ratio test's result (an error code of
// the row copy is returned as is); t gets the proposed entering variable
// and its quality.
int row_ratio(dualrun &r, int p, double s, double limit, double slope, bool relaxed, row_trial *t) {
  vntlp *lp = r.lp;
  dualstate *ds = r.ds;
  const int nv = r.nv;
  t->p = p;
  t->q = -1;

  // Row p of the basis inverse (kept as the factor update's row spike) and
  // the pivot row over the row copy; the ratio test sees the signed row and
  // reduced costs of the nonbasic variables that can move.
  // On measured iterations the row solve, the pivot row and the ratio test
  // report their work to the steepest-edge record, whose mode rule weighs
  // it against the work of the update vector.
  dsenorms *measured = spx_dse_check_due(lp) ? ds->dse : nullptr;
  packedvec *rho = &ds->rowsolve;
  if (measured) {
    uint64_t work = 0;
    lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_dual(F, rho, p, &work, r.clock); });
    measured->t_row += int64_t(work);
    ++measured->n_row;
  } else {
    lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_spike(F, rho, p, r.clock); });
  }
  workvec *pivrow = &ds->pivrow;
  // A copy that ran out of room for an update is built again, as is the
  // first one of a lazy run.
  if (!lp->rowcopy || !lp->rowcopy->valid)
    if (int st = spx_rowcopy_build(lp, r.clock)) return st;
  r.lazy_rowcopy = false;
  int64_t rowwork = 0;
  spx_compute_pivot_row(pivrow, rho, lp->rowcopy, r.status, measured ? &rowwork : nullptr, r.clock);
  clear_row(r);
  // The ratio test reads the entries from arow, listed, and signs them and
  // the reduced costs by the statuses as it reads them, so that the entries
  // are not stored by variable; its list is the packed row's own (the same
  // variables in the same order).
  workvec alpha{nv, 0, r.rlist, nullptr};
  // rho'a_j from the engine's entry: the row copy gives -(rho'a_j),
  // negated again for a variable it stores at its upper bound (structural
  // columns of a plain copy, every variable of a blocked one).
  const int signed_below = lp->rowcopy->nblocks > 0 ? nv : r.ns;
  auto row_entry = [signed_below](int j, double e, bool up) { return up && j < signed_below ? e : -e; };
  // Harris tolerance of the ratio test: EPOPT, but while the costs are
  // perturbed ten times the run's lowered dual tolerance. The perturbation
  // (EPPER, 1e-6 by default) is as large as EPOPT, so a Harris pass that
  // wide would treat the perturbed reduced costs as ties again and undo
  // what the perturbation is for; one at the lowered tolerance itself
  // leaves too little room for the pivot size and ends in rows no pivot
  // can be found on.
  ratiotest *rt = ds->ratio;
  const double epopt = r.env->gen->EPOPT;
  rt->harristol = spx_is_perturbed(lp) ? std::min(epopt, 10 * ds->p1dualtol) : epopt;
  rt->flip = ds->fliplimit != 0;
  rt->relaxed = relaxed ? 1 : 0;
  const int dir = s > 0 ? 'D' : 'I';
  // The ratio test's candidates are collected in the signing pass.
  dual_collected collected;
  int has_free = 0;
  {
    // The same pass with the arrays and both counts in locals: the stores
    // into the lists would otherwise make the compiler reload the counts
    // and the run's arrays at every entry.
    const int *__restrict status = r.status;
    const uint8_t *__restrict fixw = r.fixw;
    const double *__restrict dj = r.dj;
    const int *__restrict pind = pivrow->ind;
    const double *__restrict pval = pivrow->val;
    double *__restrict arow = r.arow;
    int *__restrict rlist = r.rlist;
    const int count = pivrow->count;
    dual_collector col(rt, dir, spx_dual_ratio_sorted_due(rt, r.itcnt));
    int na = 0;
    for (int k = 0; k < count; ++k) {
      const int j = pind[k];
      if (j >= nv) continue;
      const double e = pval[j];
      if (e == 0) continue;
      const int st = status[j];
      if (fixw[j]) continue;
      // The row entry a (row_entry) and its signed form sa with the signed
      // reduced cost sd. The common case, a variable at its lower bound,
      // takes a path of its own: it needs neither the upper bound's signs
      // nor the free variables' flag.
      const double ne = -e;
      if (st == VSTAT_LOWER) [[likely]] {
        arow[na] = ne;
        rlist[na++] = j;
        col.add(j, ne, dj[j], true, false);
        continue;
      }
      if (st == VSTAT_BASIC) continue;
      double a = ne, sa = ne, sd;
      if (st == VSTAT_UPPER) {
        a = j < signed_below ? e : ne;
        sa = -a;
        sd = -dj[j];
      } else {
        sd = dj[j];
      }
      const bool free = st == VSTAT_FREE;
      if (free) has_free = 1;
      arow[na] = a;
      rlist[na++] = j;
      col.add(j, sa, sd, true, free);
    }
    r.nrow = na;
    alpha.count = na;
    collected = col.finish();
  }
  env_charge(r.env, uint64_t(pivrow->count) + 1);
  dual_ratio_in in;
  in.status = r.status;
  in.lb = r.lbw;
  in.ub = r.ubw;
  in.ns = nv;
  in.has_free = has_free;
  in.itcnt = r.itcnt;
  in.feastol = r.feastol;
  in.shift.shift = shift_cost;
  in.shift.ctx = &r;
  in.lengths_off = r.repairs > 0 || r.markowitz >= 0.1;
  in.listed_a = r.arow;
  in.unsigned_dj = r.dj;
  in.collected = &collected;
  const uint64_t ticks = r.clock ? r.clock->count : 0;
  const int rst = spx_dual_ratio_core(rt, in, dir, &alpha, limit, slope, r.clock);
  rt->relaxed = 0;
  if (measured) {
    // The ratio test's work is the work its tick charges stand for.
    if (r.clock) measured->t_ratio += int64_t((r.clock->count - ticks) >> (unsigned(r.clock->shift) & 63u));
    measured->t_piv += rowwork;
    ++measured->n_piv;
  }
  if (rt->result >= 0) {
    t->q = rt->result;
    // The chosen variable's row entry, as the signing pass stored it.
    const double e = pivrow->val[t->q];
    r.arowq = row_entry(t->q, e, r.status[t->q] == VSTAT_UPPER);
    t->mag = std::fabs(e);
    t->scaled = rt->maxmag > 0 ? t->mag / rt->maxmag : 0.0;
    t->step = rt->step;
  }
  // The flips of the chosen step (a relaxed trial pivots on its proposal).
  const bool takes = rt->result >= 0 && (rst == RATIO_OK || (relaxed && rst == RATIO_REFUSED));
  r.nflips = takes ? spx_ratio_flip_list(rt, r.flips, r.clock) : 0;
  return rst;
}

// The ratio test of a leaving row whose basic value is delta beyond its
// bound (negative: below its lower bound, which it leaves at).
int try_row(dualrun &r, int p, double delta, bool relaxed, row_trial *t) {
  t->delta = delta;
  return row_ratio(r, p, delta < 0 ? 1.0 : -1.0, RATIO_INF, std::fabs(delta), relaxed, t);
}

// Value of the dual superbasic set at position p (the reduced cost its
// basic variable keeps), 0 when p is no member.
double superbasic_value(const dualrun &r, int p) {
  const sbset *sb = r.s->sbrows;
  const int at = sb && sb->count > 0 ? spx_sbset_find(sb, p) : -1;
  return at >= 0 ? sb->val[at] : 0.0;
}

// The bound flips of the last ratio test: their right-hand side, the sum
// over the flipped j of a_j dx_j, dx_j (kept in flipdx) the change of j's
// value when it moves to its other bound (statuses not yet changed),
// gathered into rhs for the solve into out.
double flip_change(dualrun &r, int j) {
  const double from = dual_nonbasic_value(r, j);
  const int st = r.status[j];
  r.status[j] = st == VSTAT_LOWER ? VSTAT_UPPER : VSTAT_LOWER;
  const double dx = dual_nonbasic_value(r, j) - from;
  r.status[j] = st;
  return dx;
}
void gather_flips(dualrun &r, workvec *out, packedvec *rhs) {
  for (int k = 0; k < r.nflips; ++k) r.flipdx[k] = flip_change(r, r.flips[k]);
  spx_gather_flip_change(r.lp, r.nflips, r.flips, r.flipdx, out, r.flipmark, rhs, r.clock);
}

// The basis change of a row whose ratio test found entering variable q.
int pivot(dualrun &r, const row_trial &trial) {
  vntlp *lp = r.lp;
  dualstate *ds = r.ds;
  const int p = trial.p, q = trial.q;
  const double delta = trial.delta;
  const int leave = r.head[p];
  const double s = trial.s != 0 ? trial.s : delta < 0 ? 1.0 : -1.0;
  const double v0 = superbasic_value(r, p);
  packedvec *rho = &ds->rowsolve;
  workvec *pivrow = &ds->pivrow;
  // Entering column B^-1 a_q (kept as the factor update's column spike;
  // the steepest-edge record solves its tau with it) and the bound flips'
  // change of the basic values, B^-1 (sum of a_j dx_j), solved with them.
  workvec flipcol{r.m, 0, r.flipind, r.wk};
  packedvec fliprhs{0, r.fliprow, r.flipval};
  const lu_rider flipsolve{&flipcol, &fliprhs};
  if (r.nflips > 0) gather_flips(r, &flipcol, &fliprhs);
  workvec *col = lp->work->vec;
  spx_dual_ftran_column(ds, col, lp, q, rho, pivrow, r.clock, r.nflips > 0 ? &flipsolve : nullptr);
  if (flipcol.count < 0) util_workvec_rebuild_index(&flipcol, r.clock);
  const int flipmoved = flipcol.count;
  if (col->count < 0) util_workvec_rebuild_index(col, r.clock);
  const double ap = col->val[p];
  const double aq = r.arowq;
  if (std::fabs(ap - aq) > 1e-7 * (1.0 + std::fabs(ap)) || ap == 0) {
    // The row and the column disagree: the factor has lost accuracy.
    util_workvec_clear(&flipcol, r.clock);
    return DUAL_REJECTED;
  }
  // Dual step; a slightly infeasible entering reduced cost is shifted to 0.
  const double xq = dual_nonbasic_value(r, q);
  double t = -r.dj[q] / (s * aq);
  if (t < 0) {
    dual_shift_cost(r, q, -r.dj[q]);
    r.obj -= r.dj[q] * xq;
    r.dj[q] = 0;
    t = 0;
  }
  // Bound flips: statuses, the row copy's signs and the basic values at
  // the positions of their solve (with the infeasibility set, and the
  // engine's copy of the values, which the basis change moves only along
  // the entering column); the objective moves by d_j times each change
  // (duals of this basis). Where the solve moved more than a quarter of
  // the positions, the set and the copy are made afresh instead (a pass
  // over all positions costs less than the upkeep of that many).
  bool keep_set = r.inf_epoch == r.vepoch;
  if (r.nflips > 0) {
    for (int k = 0; k < r.nflips; ++k) {
      const int j = r.flips[k];
      r.obj += r.dj[j] * r.flipdx[k];
      r.status[j] = r.status[j] == VSTAT_LOWER ? VSTAT_UPPER : VSTAT_LOWER;
    }
    spx_rowcopy_update_columns(lp, r.nflips, r.flips, ds->iwork, r.clock);
    if (4 * int64_t(flipcol.count) > int64_t(r.m)) {
      // Values alone change: the set's copy of the bounds stays good.
      const bool bounds_kept = r.infbnd_epoch == r.vepoch;
      ++r.vepoch;
      if (bounds_kept) r.infbnd_epoch = r.vepoch;
      keep_set = false;
    }
    const bool keep_copy = r.xbs_epoch == r.vepoch;
    const key_form f = current_key_form(r);
    for (int k = 0; k < flipcol.count; ++k) {
      const int i = flipcol.ind[k];
      r.xb[i] -= flipcol.val[i];
      if (keep_copy) r.xbs[i] = r.xb[i];
      if (keep_set) {
        update_infeasible(r, i);
        if (r.inf_heap) {
          heap_settle(r, f, i, r.infdelta[i]);
        } else {
          const int at = r.infpos[i];
          if (at >= 0) r.infkey[at] = delta_key(f, i, r.infdelta[i]);
        }
      }
    }
    env_charge(r.env, 3 * uint64_t(flipcol.count) + 1);
    util_workvec_clear(&flipcol, r.clock);
  }
  // Primal step of the entering variable.
  const bool to_lower = trial.leavestat >= 0 ? trial.leavestat != VSTAT_UPPER : s > 0;
  const double bound = to_lower ? r.lbw[leave] : r.ubw[leave];
  const double theta = (r.xb[p] - bound) / ap;
  r.obj += r.dj[q] * theta;
  if (t != 0) {
    // d_j += st * a_j over the row (as d_j - (-st) * a_j, the same sums)
    // and y_i -= st * rho_i; the variables of each list are distinct.
    const double st = s * t;
    scatter_sub_scaled(r.dj, r.rlist, r.arow, 0, r.nrow, -st);
    scatter_sub_scaled(r.y, rho->ind, rho->val, 0, rho->len, st);
  }
  // The leaving variable's reduced cost: that of a dual superbasic position
  // moves on from the value the position kept.
  r.dj[leave] = v0 + s * t;
  r.dj[q] = 0;
  // The basic values move along the entering column, and the engine's copy
  // with them where it is kept (the basis change moves that copy along the
  // same column; the set's upkeep follows the basis change, which touches
  // neither the run's values nor its bounds).
  const bool keep_copy = r.xbs_epoch == r.vepoch;
  {
    double *__restrict xb = r.xb;
    double *__restrict xbs = r.xbs;
    const int *__restrict ind = col->ind;
    const double *__restrict cval = col->val;
    const int n = col->count;
    if (keep_copy) {
      for (int k = 0; k < n; ++k) {
        const int i = ind[k];
        const double x = xb[i] - theta * cval[i];
        xb[i] = x;
        xbs[i] = x;
      }
    } else {
      for (int k = 0; k < n; ++k) {
        const int i = ind[k];
        xb[i] -= theta * cval[i];
      }
    }
  }
  r.xb[p] = xq + theta;
  int leavestat = (to_lower || r.lbw[leave] == r.ubw[leave]) ? VSTAT_LOWER : VSTAT_UPPER;
  if (!is_finite(r.lbw[leave]) && !is_finite(r.ubw[leave])) leavestat = VSTAT_FREE;
  r.last_enter = q;
  r.last_leave = leave;
  r.last_flip_status = -1;
  // The basis change: header, row copy, pricing and fill-bias weights and
  // the factor update. The basic values above are the run's own (phase 1
  // has its own bounds); the engine's copy goes to scratch.
  dual_clear_tried(r);
  if (keep_copy) {
    // Only the positions the last basis change moved in the copy and those
    // this step moved differ (the entering column's copied above).
    for (int k = 0; k < r.nxbsdirty; ++k) r.xbs[r.xbsdirty[k]] = r.xb[r.xbsdirty[k]];
    r.xbs[p] = r.xb[p];
  } else {
    std::memcpy(r.xbs, r.xb, sizeof(double) * size_t(r.m));
  }
  // The entering column's positions are listed as the ones the basis
  // change below moves.
  std::memcpy(r.xbsdirty, col->ind, sizeof(int) * size_t(col->count));
  // The basis change moves the copy along the entering column and at p.
  r.nxbsdirty = col->count;
  r.xbsdirty[r.nxbsdirty++] = p;
  r.xbs_epoch = r.vepoch;
  const double nochange = 0;
  spx_change_data data;
  data.xb = r.xbs;
  data.objchange = &nochange;
  // After a rebuilt factor the run computes its own values afresh.
  data.solve_on_rebuild = false;
  spx_change_info info;
  const int cst = spx_change_basis(r.env, lp, p, leavestat, q, nullptr, col, rho, pivrow, data, &info);
  // p's bounds follow its new basic variable, for the set and for the
  // bounds kept beyond it.
  load_position_bounds(r, p);
  ++r.updates;
  env_charge(r.env, 4 * uint64_t(col->count) + 1);
  if (cst == VNTERR_NO_MEMORY) return cst;
  if (r.ps->active) {
    // While perturbed the leaving variable's cost is perturbed too (once);
    // its reduced cost moves the dual feasible way. The routine also moves
    // the solution record's reduced cost, which the run rewrites at its end.
    const double before = r.c[leave];
    spx_dual_perturb_cost(r.ps, r.env, lp, leave);
    const double change = r.objsen * (r.c[leave] - before);
    r.dj[leave] += change;
    r.obj += change * dual_nonbasic_value(r, leave);
  }
  if (cst) {
    // The update failed after the header changed: factor afresh.
    r.factored = 0;
    return DUAL_STEP_REFACTORED;
  }
  if (info.refactored) {
    r.updates = 0;
    ++r.factor_count;
    return DUAL_STEP_REFACTORED;
  }
  // The positions whose basic value moved (the entering column's), and p
  // with its new basic variable.
  if (keep_set) {
    settle_positions(r, r.nxbsdirty, r.xbsdirty);
    r.chg_sum += double(r.nxbsdirty + flipmoved);
    ++r.chg_steps;
  }
  return DUAL_STEP_OK;
}

// After the pivot of a measured iteration the steepest-edge record may
// change its update mode from what it measured.
void after_pivot(dualrun &r) {
  if (spx_dse_check_due(r.lp)) lpopt_dual_dse_mode_rule(r.env, r.lp);
}

// The better of two refused rows: the first good candidate (pivot and
// scaled pivot both at least 1e-8), a later good one with a longer step;
// while none is good, the larger scaled pivot.
bool better(const row_trial &c, const row_trial &best) {
  if (best.p < 0) return true;
  if (c.good()) return !best.good() || c.step > best.step;
  return !best.good() && c.scaled > best.scaled;
}

}  // namespace

int dual_iterate_once(dualrun &r) {
  // Candidate rows: priced one after the other (tried rows are skipped)
  // until one pivots; a refused row is marked and its proposed pivot kept
  // when it is the best so far.
  const int ncand = std::max<int>(5, r.ds->ncand);
  row_trial best;
  for (int k = 0; k < ncand; ++k) {
    row_trial t;
    double delta = 0;
    const int p = choose_leaving(r, &delta);
    if (p < 0) {
      if (k == 0 && best.p < 0) return r.ds->ntried > 0 ? DUAL_STEP_ALLTRIED : DUAL_STEP_OPTIMAL;
      break;
    }
    const int rst = try_row(r, p, delta, false, &t);
    if (rst == RATIO_UNBOUNDED || (rst == RATIO_OK && t.q < 0)) {
      // No entering variable: the dual ray is unbounded and the problem is
      // primal infeasible (the caller verifies on a fresh factor).
      r.nflips = 0;
      r.lp->soln->divvar = r.head[p];  // the basic variable that proves it
      return DUAL_STEP_INFEASIBLE;
    }
    if (rst == RATIO_OK) {
      const int pst = pivot(r, t);
      after_pivot(r);
      // Row and column disagree on a fresh factor: a new factor would not
      // change that, so the row is passed over and another one chosen.
      if (pst == DUAL_REJECTED && r.updates == 0 && dual_mark_tried(r, p)) continue;
      return pst;
    }
    if (rst != RATIO_REFUSED) return rst;
    if (t.q >= 0 && better(t, best)) best = t;
    if (!dual_mark_tried(r, p)) break;
  }
  if (best.p < 0) return DUAL_STEP_ALLTRIED;
  // No candidate pivots: first a stricter Markowitz threshold on a fresh
  // factor, then the best row with its pivot judged by size alone.
  if (r.markowitz < 0.1) {
    const double old = r.markowitz;
    r.markowitz = 0.1;
    if (r.markowitz - old > 0.01) {
      if (r.env->gen->SIMDISPLAY) msg_print(r.env->warnch, "Markowitz threshold set to %g\n", r.markowitz);
      if (r.ds->bias) spx_bias_mark_refactored(r.ds->bias);
    }
  }
  if (r.updates > 0) return DUAL_REJECTED;
  // Final trial: the proposed pivot is taken even when the test would
  // refuse it (the column check of the pivot still guards the factor).
  row_trial t;
  const int rst = try_row(r, best.p, best.delta, true, &t);
  if ((rst == RATIO_OK || rst == RATIO_REFUSED) && t.q >= 0) {
    const int pst = pivot(r, t);
    after_pivot(r);
    return pst;
  }
  return rst == RATIO_REFUSED || rst == RATIO_OK ? DUAL_STEP_ALLTRIED : rst;
}

// ---- bulk pass ----

namespace {

// Length of the column of variable j of [A I].
int column_length(const dualrun &r, int j) { return j < r.ns ? r.d->matcnt[j] : 1; }

}  // namespace

int lpopt_dual_bulk_pass(dualrun &r, bulk_log *log, int *repeat) {
  *repeat = 0;
  vntenv *env = r.env;
  vntlp *lp = r.lp;
  dualstate *ds = r.ds;
  const int m = r.m;
  // Candidates: the positions whose basic value lies outside its working
  // bounds, the largest violation per unit of column length first.
  std::vector<int32_t> cand;
  std::vector<double> key;
  for (int p = 0; p < m; ++p) {
    const double delta = infeasibility(r, p);
    if (delta == 0) continue;
    cand.push_back(p);
    key.push_back(-std::fabs(delta) / (column_length(r, r.head[p]) + 1e-4));
  }
  env_charge(env, uint64_t(m) + 1);
  if (cand.size() < size_t(DUAL_BULK_MIN_CANDIDATES)) return 0;
  std::vector<int32_t> order(cand.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = int32_t(k);
  util_sort_index_by_double(int64_t(order.size()), key.data(), order.data(), r.clock);

  // The walk. Rows of the basis inverse are read from the factor of the
  // pass's start: row p is still exact while no earlier pivot's column had
  // an entry at p (those positions are marked), and a column is exact while
  // it has no entry at a position pivoted in this pass. Candidates that
  // break either are skipped, so each pivot is an exact dual step.
  std::vector<char> marked(size_t(m), 0), pivoted(size_t(m), 0);
  std::vector<double> dx;
  const sbset *sb = r.s->sbrows;
  const int64_t itlim = env->gen->ITLIM;
  workvec *col = lp->work->vec;
  packedvec *rho = &ds->rowsolve;
  const int64_t fliplimit = ds->fliplimit;
  if (r.phase == 1) ds->fliplimit = 0;  // no bound flips on the auxiliary boxes
  size_t visited = 0;
  int64_t pivots = 0;
  int st = 0;
  for (; visited < order.size(); ++visited) {
    if (r.itcnt >= itlim || env_check_abort(env)) break;
    const int p = cand[size_t(order[visited])];
    if (marked[size_t(p)] || (sb && sb->count > 0 && spx_sbset_find(sb, p) >= 0)) continue;
    const double delta = infeasibility(r, p);
    if (delta == 0) continue;
    row_trial t;
    const int rst = try_row(r, p, delta, false, &t);
    if (rst != RATIO_OK || t.q < 0) {
      // A row without entering variable proves infeasibility only on a
      // fresh factor: the iterations after the pass decide.
      if (rst != RATIO_OK && rst != RATIO_REFUSED && rst != RATIO_UNBOUNDED) {
        st = rst;
        break;
      }
      r.nflips = 0;
      continue;
    }
    if (t.mag < 1e-8) continue;
    const int q = t.q;
    util_workvec_clear(col, r.clock);
    packedvec a;
    spx_get_column(lp, q, &a);
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_sparse(F, col, &a, r.clock); });
    if (col->count < 0) util_workvec_rebuild_index(col, r.clock);
    bool meets = false;
    for (int k = 0; k < col->count && !meets; ++k) meets = pivoted[size_t(col->ind[k])] && col->val[col->ind[k]] != 0.0;
    const double ap = col->val[p];
    const double aq = r.arowq;
    if (meets || std::fabs(ap) < 1e-8 || std::fabs(ap - aq) > 1e-7 * (1.0 + std::fabs(ap))) {
      r.nflips = 0;
      continue;
    }
    const int leave = r.head[p];
    const double s = delta < 0 ? 1.0 : -1.0;
    // Dual step: reduced costs and duals along the row; a slightly
    // infeasible entering reduced cost is shifted to 0.
    const double xq = dual_nonbasic_value(r, q);
    double step = -r.dj[q] / (s * aq);
    if (step < 0) {
      dual_shift_cost(r, q, -r.dj[q]);
      r.dj[q] = 0;
      step = 0;
    }
    if (step != 0) {
      const double sd = s * step;
      for (int k = 0; k < r.nrow; ++k) r.dj[r.rlist[k]] += sd * r.arow[k];
      for (int k = 0; k < rho->len; ++k) r.y[rho->ind[k]] -= sd * rho->val[k];
    }
    // Bound flips of the ratio test (phase 2): statuses and the row copy's
    // signs; the basic values follow when they are recomputed after the
    // pass.
    if (r.nflips > 0) {
      for (int k = 0; k < r.nflips; ++k) {
        const int j = r.flips[k];
        r.status[j] = r.status[j] == VSTAT_LOWER ? VSTAT_UPPER : VSTAT_LOWER;
      }
      dx.resize(size_t(r.nflips));
      spx_flip_value_changes(r.nflips, r.flips, r.status, r.lbw, r.ubw, dx.data(), r.clock);
      for (int k = 0; k < r.nflips; ++k) r.obj += r.dj[r.flips[k]] * dx[size_t(k)];
      spx_rowcopy_update_columns(lp, r.nflips, r.flips, ds->iwork, r.clock);
      r.nflips = 0;
    }
    // Primal step of the entering variable; the positions of its column are
    // marked.
    const double bound = s > 0 ? r.lbw[leave] : r.ubw[leave];
    const double theta = (r.xb[p] - bound) / ap;
    for (int k = 0; k < col->count; ++k) {
      const int i = col->ind[k];
      r.xb[i] -= theta * col->val[i];
      marked[size_t(i)] = 1;
    }
    r.xb[p] = xq + theta;
    r.dj[leave] = s * step;
    r.dj[q] = 0;
    int leavestat = (s > 0 || r.lbw[leave] == r.ubw[leave]) ? VSTAT_LOWER : VSTAT_UPPER;
    if (!is_finite(r.lbw[leave]) && !is_finite(r.ubw[leave])) leavestat = VSTAT_FREE;
    // The basis change without factor update: header, statuses, row copy.
    r.status[leave] = leavestat;
    r.status[q] = VSTAT_BASIC;
    r.head[p] = q;
    spx_rowcopy_remove_column(lp, q, r.clock);
    spx_rowcopy_add_column(lp, leave, r.clock);
    if (r.ps->active) {
      const double before = r.c[leave];
      spx_dual_perturb_cost(r.ps, env, lp, leave);
      r.dj[leave] += r.objsen * (r.c[leave] - before);
    }
    r.wt[p] = 1.0;
    pivoted[size_t(p)] = 1;
    marked[size_t(p)] = 1;
    r.last_enter = q;
    r.last_leave = leave;
    if (pivots % 8 == 0) {
      ++r.itcnt;
      if (r.phase == 1) ++r.phase1cnt;
      lp->work->entering = q;
      lp->work->leaving = leave;
      if (env->gen->SIMDISPLAY >= 2) lpopt_dual_log_pivot(r);
      if (env->gen->SIMDISPLAY == 1 && r.itcnt == 1) lpopt_dual_log_iteration(r);
    }
    ++pivots;
  }
  ds->fliplimit = fliplimit;
  clear_row(r);
  r.nflips = 0;
  ++r.vepoch;
  if (st) return st;
  // As in the primal pass: a tick limit or a team stop ends the repetition
  // after this pass's factor and values, and the iterations' abort test
  // then stops the run at a consistent point.
  const bool stopping = env_check_ticks(env) != 0;
  *repeat = !stopping && pivots >= DUAL_BULK_REPEAT_PIVOTS && visited == order.size() ? 1 : 0;
  if (r.s->sbcols) spx_sbset_keep_free(r.s->sbcols, r.status, r.clock);
  if (pivots > 0) {
    // A fresh factor of the new basis, then values, duals and the phase.
    if (int fs = dual_factor(r)) return fs;
    dual_compute_values(r);
    dual_decide_phase(r);
  }
  if (env->gen->SIMDISPLAY == 1) lpopt_dual_log_iteration(r);
  lpopt_bulk_progress(env, r.itcnt, log);
  return 0;
}

int lpopt_dual_bulk_pivot(dualrun &r, bulk_log *log) {
  const int kind = r.ds->kind;
  if (!(kind == 0 || kind == 1 || kind == 4 || kind == 5) || r.env->gen->BULK_PIVOT_LEVEL == 0) return 0;
  if (!lpopt_bulk_applies(r.env, r.lp)) return 0;
  log->start = log->lasttime = util_time(r.env);
  int repeat = 1;
  while (repeat)
    if (int st = lpopt_dual_bulk_pass(r, log, &repeat)) return st;
  return 0;
}

// ---- dual superbasic clean-up ----

int spx_clean_dual_step(dualrun &r, int pos, double v, double pivtol, double threshold, double *step) {
  *step = 0;
  sbset *sb = r.s->sbrows;
  const int j = r.head[pos];
  // The reduced cost of the basic variable goes towards 0 along the row of
  // its position: y -= s t rho with s = -sign(v), so that d_j = v + s t.
  // Before it gets there a nonbasic reduced cost may block; then that
  // variable enters and j leaves at the bound its reduced cost is dual
  // feasible for (lower for v >= 0, upper for v < 0).
  const double s = v >= 0 ? -1.0 : 1.0;
  const int target = v >= 0 ? VSTAT_LOWER : VSTAT_UPPER;
  const double distance = target == VSTAT_LOWER ? r.xb[pos] - r.lbw[j] : r.ubw[j] - r.xb[pos];
  dualstate *ds = r.ds;
  const int64_t fliplimit = ds->fliplimit;
  ds->fliplimit = 0;  // a bound flip would move the primal point
  row_trial t;
  t.delta = 0;
  const int rst = row_ratio(r, pos, s, std::fabs(v), std::max(distance, 0.0), false, &t);
  ds->fliplimit = fliplimit;
  r.nflips = 0;
  if (rst != RATIO_OK && rst != RATIO_UNBOUNDED && rst != RATIO_REFUSED) {
    clear_row(r);
    return rst;
  }
  if (t.q < 0 && rst != RATIO_REFUSED) {
    // Nothing blocks before d_j reaches 0: the duals move that far and the
    // position is no longer superbasic, without a basis change.
    const double sd = s * std::fabs(v);
    for (int k = 0; k < r.nrow; ++k) r.dj[r.rlist[k]] += sd * r.arow[k];
    const packedvec *rho = &ds->rowsolve;
    for (int k = 0; k < rho->len; ++k) r.y[rho->ind[k]] -= sd * rho->val[k];
    clear_row(r);
    spx_sbset_remove(sb, pos);
    *step = std::fabs(v);
    return 0;
  }
  *step = t.step;
  const bool finite_target = target == VSTAT_LOWER ? is_finite(r.lbw[j]) : is_finite(r.ubw[j]);
  if (rst == RATIO_REFUSED || t.q < 0 || t.step < threshold || t.mag < pivtol || !finite_target) {
    clear_row(r);
    return DUAL_REJECTED;
  }
  t.s = s;
  t.leavestat = r.lbw[j] == r.ubw[j] ? VSTAT_LOWER : target;
  const int pst = pivot(r, t);
  after_pivot(r);
  if (pst == DUAL_STEP_REFACTORED) {
    if (int fs = r.factored ? dual_after_factor(r) : dual_factor(r)) return fs;
    dual_compute_values(r);
    return 0;
  }
  // The basis change took the position out of the set.
  return pst == DUAL_STEP_OK ? 0 : pst;
}

int spx_clean_superbasics_dual(dualrun &r, double threshold) {
  sbset *sb = r.s->sbrows;
  if (!sb || sb->count == 0) return 0;
  vntenv *env = r.env;
  const int start = sb->count;
  int bestpos = -1;
  double bestv = 0, beststep = -HUGE_VAL;
  const int64_t its = r.itcnt;
  for (const double pivtol : {1e-3, 1e-8}) {
    int k = 0;
    while (k < sb->count) {
      if (int ab = env_check_abort(env)) return ab;
      const int pos = sb->elem[k];
      const double v = sb->val[k];
      double step = 0;
      const int st = spx_clean_dual_step(r, pos, v, pivtol, threshold, &step);
      if (st == 0) {
        // The last member has moved to k.
        ++r.itcnt;
        if (env->gen->SIMDISPLAY >= 2) lpopt_dual_log_pivot(r);
        continue;
      }
      if (st != DUAL_REJECTED) return st;
      if (pivtol < 1e-3 && threshold <= -1e75) {
        // Settled without a pivot: the duals follow the basic costs again.
        spx_sbset_remove_at(sb, k);
        continue;
      }
      if (step > beststep) {
        beststep = step;
        bestpos = pos;
        bestv = v;
      }
      ++k;
    }
  }
  if (sb->count == start && bestpos >= 0 && spx_sbset_find(sb, bestpos) >= 0) {
    double step = 0;
    const int st = spx_clean_dual_step(r, bestpos, bestv, 1e-8, -1e75, &step);
    if (st == 0)
      ++r.itcnt;
    else if (st == DUAL_REJECTED)
      spx_sbset_remove(sb, bestpos);
    else
      return st;
  }
  env_charge(env, 5 * uint64_t(r.itcnt - its) + 1);
  return 0;
}
