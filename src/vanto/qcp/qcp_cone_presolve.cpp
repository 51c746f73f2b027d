// Presolve on the cones of the presolve record: the room each cone's
// bounds leave, infeasible cones, cones with a single active column and
// tight cones settled through bounds and fixings, and the compaction of the
// surviving cones with the cone bits of their columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "qcp/qcp_cone.h"

namespace {

// Union of the two masks below, which share the bit 0x40, so clearing it removes a head's marking
// as well as a member's.
constexpr int32_t CONE_BITS = 0x1c0;
constexpr int32_t HEAD_BITS = 0x140;
constexpr int32_t MEMBER_BITS = 0x0c0;

// Cone states while the passes run.
enum : int32_t { CONE_DROPPED = -1, CONE_ACTIVE = 0, CONE_SINGLE = 1, CONE_TIGHT = 2 };

// A negative length marks a column that has left the record; from then on it counts through its
// cone's constant, not through its bounds.
bool column_active(const presolvestate *ps, int32_t j) { return ps->col_len[j] >= 0; }

// Members of the source copy's cone (the cone has more than one when the
// list holds at least two entries).
int64_t source_size(const conestruct *cs, int32_t source) {
  // Zero when there is no member list, so a caller that finds more than one entry also knows that
  // the list can be read.
  return cs->qcmemberbeg ? cs->qcmemberbeg[source + 1] - cs->qcmemberbeg[source] : 0;
}

// Keeps the caller's arrays and the record's own bounds equal; qcp_setup_cones passes the record's
// arrays themselves, and both writes then hit the same place.
void set_bounds(presolvestate *ps, double *lb, double *ub, int32_t j, double lo, double hi) {
  lb[j] = lo, ub[j] = hi;
  ps->lb[j] = lo, ps->ub[j] = hi;
}

}  // namespace

// Values by record column, with NaN for a column that has none, which callers must test. The
// reduction stack is read from its top, and the first record that gives a column a value wins.
std::vector<double> qcp_fixed_values(const vntlp *lp, const presolvestate *ps) {
  std::vector<double> v(size_t(ps->ncols), std::nan(""));
  for (const reductionrec *r = ps->red_stack; r; r = r->next) {
    const int32_t j = r->index;
    if (j < 0 || j >= ps->ncols || !std::isnan(v[size_t(j)])) continue;
    switch (r->kind) {
      case pre_kind::fixed:
      case pre_kind::at_lower: v[size_t(j)] = r->value_b; break;
      case pre_kind::at_upper: v[size_t(j)] = r->value_c; break;
      case pre_kind::at_zero: v[size_t(j)] = 0.0; break;
      default: break;
    }
  }
  const lpdata *d = lp->lpdata;
  // The status is only a fallback for columns the stack gave no value: -1 takes the problem's
  // lower bound, -2 its upper bound.
  for (int32_t j = 0; j < std::min(ps->ncols, d->ncolsext); ++j) {
    const int32_t c = ps->col_status[j];
    if (std::isnan(v[size_t(j)]) && (c == -1 || c == -2)) v[size_t(j)] = c == -1 ? d->lb[j] : d->ub[j];
  }
  return v;
}

// Pushes a bound reduction for one column of a source cone, along with the cone's other columns
// and their colbound values. index is the column, or its complement for a head. The source must
// have a member list.
int qcp_push_cone_bound(presolvestate *ps, pre_kind kind, int32_t source, int32_t index, double lo, double mid,
                        double hi) {
  const conestruct *cs = qcp_cones_of(ps);
  const int32_t self = index < 0 ? ~index : index;
  int32_t n = 0;
  const int64_t b = cs->qcmemberbeg[source], e = cs->qcmemberbeg[source + 1];
  for (int64_t p = b; p < e; ++p) {
    const int32_t m = cs->qcmembers[p];
    // This walk only counts, because the record's size is needed when it is pushed; the second
    // walk must skip the same entries or it would not fill the record exactly.
    if ((m < 0 ? ~m : m) != self) ++n;
  }
  reductionrec *r = nullptr;
  if (int st = pre_push_reduction_values(ps, n, &r, kind, index, n, lo, mid, hi)) return st;
  int32_t w = 0;
  for (int64_t p = b; p < e; ++p) {
    const int32_t m = cs->qcmembers[p];
    const int32_t c = m < 0 ? ~m : m;
    if (c == self) continue;
    // m is stored still complemented where the list has it so, while the value is looked up under
    // the plain column.
    r->ind[w] = m, r->val[w] = cs->colbound[c], ++w;
  }
  return 0;
}

// A cone reads: sum of member squares + coneconst <= head squared, with head >= 0. Memberships k
// >= 0 are members and -(k + 1) heads. Returns 0, or a code when the problem is infeasible, memory
// runs out or a reduction fails.
int qcp_presolve_cones(vntenv *env, presolvestate *ps, double *lb, double *ub) {
  conestruct *cs = qcp_cones_of(ps);
  if (!cs || cs->ncones == 0) return 0;
  detclock *clock = env_clock(env);
  const double tol = ps->feas_tol;
  const int32_t K = cs->ncones, N = std::min(ps->ncols, cs->ncols);
  const bool record = cs->nqc >= 0;
  std::vector<int32_t> state, count;
  std::vector<double> room;
  try {
    state.assign(size_t(K), CONE_ACTIVE);
    count.assign(size_t(K), 0);
    room.assign(size_t(K), 0.0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  // Slack for rounding the bounds of integer columns, never below 1e-5.
  const double e = std::max(env->mip->EPINT, 1e-5);
  uint64_t work = 0;
  std::vector<double> fixed;
  // A pass that gets beyond step 2 drops at least one cone, so K passes are enough. If cones
  // survive, the loop ended at the break, after step 0 had taken in the last fixings.
  for (int32_t pass = 0; pass < K; ++pass) {
    // 0. A column that left the record while in a cone (the reductions, or
    // an earlier pass, fixed it) moves into the cone's constant, so that
    // the room below is that of the active columns and the cone keeps its
    // meaning when its memberships are compacted.
    for (int32_t j = 0; j < N; ++j) {
      if (column_active(ps, j) || cs->colmembercnt[j] == 0) continue;
      if (fixed.empty()) fixed = qcp_fixed_values(ps->problem, ps);
      const double v = fixed[size_t(j)];
      // A cone column leaves only by a fixing: the cone bits of its
      // locks keep the other reductions off it.
      if (std::isnan(v)) return VNTERR_NO_MEMORY;
      // With a head fixed at 5 and a member fixed at 3 the constant changes by -25 + 9 = -16,
      // which leaves the remaining members a square sum of 16.
      for (int64_t p = cs->colmemberbeg[j]; p < cs->colmemberbeg[j] + cs->colmembercnt[j]; ++p) {
        const int32_t m = cs->membercone[p];
        const int32_t k = m < 0 ? -(m + 1) : m;
        if (m < 0 && v < -tol) return VNTERR_PRESLV_INForUNBD;
        cs->coneconst[k] += m < 0 ? -v * v : v * v;
      }
      work += uint64_t(cs->colmembercnt[j]) + 1;
      // With no memberships left the column is skipped by later passes, so its square enters the
      // constant once.
      cs->colmembercnt[j] = 0;
      // The map back in qcp_uncrush gives no duals once this is set.
      ps->model_changed = 1;
    }
    // Step 3 can fix more columns, so the next pass must build the values afresh.
    fixed.clear();
    // 1. Room and active columns per cone.
    for (int32_t k = 0; k < K; ++k) room[size_t(k)] = -cs->coneconst[k], count[size_t(k)] = 0;
    for (int32_t j = 0; j < N; ++j) {
      if (record) cs->colinmember[j] = 0;
      if (!column_active(ps, j)) continue;
      for (int64_t p = cs->colmemberbeg[j]; p < cs->colmemberbeg[j] + cs->colmembercnt[j]; ++p) {
        const int32_t m = cs->membercone[p];
        const int32_t k = m < 0 ? -(m + 1) : m;
        if (state[size_t(k)] < CONE_ACTIVE) continue;
        count[size_t(k)]++;
        // Room is the largest head square less the smallest member squares and the constant. With
        // constant 0, a head up to 5 and a member in [3, 10] it is 25 - 9 = 16; a member in [-2,
        // 4] can be zero and takes nothing.
        if (m < 0) {
          if (ub[j] < -tol) return VNTERR_PRESLV_INForUNBD;
          // An upper bound just below zero is within tolerance; it becomes 0 so that squaring it
          // does not create room.
          if (ub[j] < 0) set_bounds(ps, lb, ub, j, lb[j], 0.0);
          room[size_t(k)] += ub[j] * ub[j];
        } else {
          if (record) cs->colinmember[j] = 1;
          if (lb[j] >= 0)
            room[size_t(k)] -= lb[j] * lb[j];
          else if (ub[j] <= 0)
            room[size_t(k)] -= ub[j] * ub[j];
        }
      }
      work += uint64_t(cs->colmembercnt[j]) + 1;
    }
    // 2. Classify.
    bool any = false;
    for (int32_t k = 0; k < K; ++k) {
      if (state[size_t(k)] < CONE_ACTIVE) continue;
      // Even the most favourable bounds break the cone.
      if (room[size_t(k)] < -tol) return VNTERR_PRESLV_INForUNBD;
      // Only the constant is left, and the test above has just shown that it holds within
      // tolerance.
      if (count[size_t(k)] == 0) {
        state[size_t(k)] = CONE_DROPPED;
      } else if (count[size_t(k)] == 1) {
        state[size_t(k)] = CONE_SINGLE, any = true;
      } else if (room[size_t(k)] < 1e4 * tol * tol) {
        // Room is in squared units: with tol = 1e-6 the limit is 1e-8, a distance of 100 * tol =
        // 1e-4.
        state[size_t(k)] = CONE_TIGHT, any = true;
      }
    }
    if (!any) break;
    // 3. Bounds from single and tight cones.
    for (int32_t j = 0; j < N; ++j) {
      if (!column_active(ps, j) || cs->colmembercnt[j] == 0) continue;
      // lo and hi gather the bounds from all cones of the column, while lb and ub stay as they
      // were when the room was computed; the tight cases below rely on that.
      double lo = lb[j], hi = ub[j];
      for (int64_t p = cs->colmemberbeg[j]; p < cs->colmemberbeg[j] + cs->colmembercnt[j]; ++p) {
        const int32_t m = cs->membercone[p];
        const bool head = m < 0;
        const int32_t k = head ? -(m + 1) : m;
        const int32_t source = ps->cone_index ? ps->cone_index[k] : 0;
        const bool push = record && source_size(cs, source) > 1;
        const double c = cs->coneconst[k];
        if (state[size_t(k)] == CONE_SINGLE) {
          if (head) {
            // Alone, the head must satisfy h^2 >= c: c = 9 gives h >= 3. A negative constant asks
            // no more than h >= 0.
            const double nlo = std::max(lo, std::sqrt(std::max(0.0, c)));
            if (nlo > lo && push)
              if (int st = qcp_push_cone_bound(ps, pre_kind::cone_bound_lower, source, ~j, lo, nlo, 0.0)) return st;
            lo = nlo;
          } else {
            // Alone, a member must satisfy x^2 <= -c: c = -16 gives [-4, 4]. A constant slightly
            // above zero, within tolerance, gives R = 0 and so fixes the column at 0.
            const double R = std::sqrt(std::max(0.0, -c));
            if (hi > R) {
              // The record's kind tells which sides moved, and the old bound is stored only when a
              // single side did.
              if (lo < -R) {
                if (push)
                  if (int st = qcp_push_cone_bound(ps, pre_kind::cone_bound_both, source, j, 0.0, -R, R)) return st;
                lo = -R;
              } else if (push) {
                if (int st = qcp_push_cone_bound(ps, pre_kind::cone_bound_upper, source, j, hi, 0.0, R)) return st;
              }
              hi = R;
            } else if (lo < -R) {
              if (push)
                if (int st = qcp_push_cone_bound(ps, pre_kind::cone_bound_lower, source, j, lo, -R, 0.0)) return st;
              lo = -R;
            }
          }
        } else if (state[size_t(k)] == CONE_TIGHT) {
          // Without room each column must sit where the room was measured: the head at its upper
          // bound, a member at its point nearest zero. A head in [0, 5] with members in [3, 9] and
          // [4, 8] has room 25 - 9 - 16 = 0, which fixes them at 5, 3 and 4.
          if (head) {
            lo = std::max(lo, ub[j]);
          } else if (lb[j] >= 0) {
            hi = std::min(hi, lb[j]);
          } else if (ub[j] <= 0) {
            lo = std::max(lo, ub[j]);
          } else {
            hi = std::min(hi, 0.0), lo = std::max(lo, 0.0);
          }
        } else if (!head && record) {
          cs->colinmember[j] = 1;
        }
      }
      // Rounds inwards: [0.3, 2.7] becomes [1, 2], while e keeps a bound such as 2.999999 at 3
      // instead of cutting it to 2.
      if (ps->ctype && (ps->ctype[j] == 'B' || ps->ctype[j] == 'I' || ps->ctype[j] == 'N'))
        hi = std::floor(hi + e), lo = std::ceil(lo - e);
      if (lo > hi + tol) return VNTERR_PRESLV_INForUNBD;
      // Also taken when lo exceeds hi by no more than tol, so a slight crossing ends as a fixing
      // at lo.
      if (hi - lo < 1e-10) {
        set_bounds(ps, lb, ub, j, lo, lo);
        if (int st = pre_record_and_fix(env, ps, j, pre_kind::fixed, PRE_AT_LOWER)) return st;
      } else if (lo > lb[j] + 1e-10 || hi < ub[j] - 1e-10) {
        const int32_t idx = record && cs->colinmember[j] ? j : ~j;
        reductionrec *r = nullptr;
        // Both records store the old bound next to the new one, so they must be pushed before
        // set_bounds overwrites lb and ub.
        if (record && lo > lb[j] + 1e-10)
          if (int st = pre_push_reduction_values(ps, 0, &r, pre_kind::cone_lower, idx, 0, lb[j], lo, 0.0)) return st;
        if (record && hi < ub[j] - 1e-10)
          if (int st = pre_push_reduction_values(ps, 0, &r, pre_kind::cone_upper, idx, 0, ub[j], hi, 0.0)) return st;
        set_bounds(ps, lb, ub, j, lo, hi);
        pre_mark_modified(ps, j, 1, 0, clock);
      }
      work += uint64_t(cs->colmembercnt[j]) + 1;
    }
    // The bounds and fixings now say all that these cones said.
    for (int32_t k = 0; k < K; ++k)
      if (state[size_t(k)] > CONE_ACTIVE) state[size_t(k)] = CONE_DROPPED;
  }
  // 4. Compaction: survivors renumbered, memberships and cone bits.
  std::vector<int32_t> renum(size_t(K), -1);
  int32_t live = 0;
  for (int32_t k = 0; k < K; ++k)
    if (state[size_t(k)] >= CONE_ACTIVE) {
      // live never exceeds k, so the constants and source indices can move down in place without
      // overwriting one still to be read.
      renum[size_t(k)] = live;
      cs->coneconst[live] = cs->coneconst[k];
      if (ps->cone_index) ps->cone_index[live] = ps->cone_index[k];
      ++live;
    }
  for (int32_t j = 0; j < N; ++j) {
    const int64_t b = cs->colmemberbeg[j];
    int32_t w = 0;
    if (ps->col_locks) ps->col_locks[j] &= ~CONE_BITS;
    if (column_active(ps, j)) {
      for (int64_t p = b; p < b + cs->colmembercnt[j]; ++p) {
        const int32_t m = cs->membercone[p];
        const bool head = m < 0;
        const int32_t k = renum[size_t(head ? -(m + 1) : m)];
        if (k < 0) continue;
        // w trails the read position, so the list is also packed in place; columns that are not
        // active end with a count of zero.
        cs->membercone[b + w++] = head ? -(k + 1) : k;
        // A head or member gets its narrower mask only without recording and with a nonnegative
        // lower bound, otherwise all cone bits. Masks from several cones add up.
        if (ps->col_locks) ps->col_locks[j] |= (!record && lb[j] >= 0) ? (head ? HEAD_BITS : MEMBER_BITS) : CONE_BITS;
      }
    }
    cs->colmembercnt[j] = w;
  }
  cs->ndropped += K - live;
  cs->ncones = live;
  detclock_charge(clock, work + uint64_t(N) + uint64_t(K));
  return 0;
}
