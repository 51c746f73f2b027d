// The refinement loops: bisection over prefixes of the preference order
// (the main loop), the deletion filter that relaxes one group at a time, and
// the verification of a found conflict with an exact method followed by a
// final deletion pass. Both loops print a three-column progress log.
#include <cstring>

#include "base/env.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "conflict/conflict.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Conflicts found by these methods are accepted as they stand; with an automatic choice, the
// others are verified first.
bool exact(int method) { return method == CONFLICT_OPT || method == CONFLICT_MIPSTART; }

void log_line(conflictstate *s, int64_t third) {
  if (param_get_intval(s->env, VNT_PARAM_CONFLICTDISPLAY) <= 0) return;
  // The heading is printed with the first iteration only, so iterations must be raised before the
  // first line is logged.
  if (s->iterations == 1) {
    msg_print(s->env->resch, "\nRefine conflict on %lld members...\n\n", static_cast<long long>(s->member_count));
    msg_print(s->env->resch, " Iteration  Max Members  Min Members\n");
  }
  msg_print(s->env->resch, " %9lld %12lld %12lld\n", static_cast<long long>(s->iterations),
            static_cast<long long>(s->max_members), static_cast<long long>(third));
}

// While an automatic run uses an inexact method, its members are still provisional and the minimum
// is shown as 0.
void log_step(conflictstate *s, int requested) {
  log_line(s, (requested != 0 || exact(s->method)) ? s->min_members : 0);
}

// Bisection pays while a test removes at least one group on average. With a threshold of 30 and 31
// groups removed, 31 tests keep bisecting and 32 hand over to the deletion filter.
bool hand_over(int64_t threshold, int64_t tests, int64_t removed) {
  return removed > threshold && double(tests) > double(removed);
}

}  // namespace

// For example 99 gives 10, 250 gives 30, 5000 gives 50 and 25000 gives 25.
int64_t conflict_threshold(int64_t n) {
  if (n < 100) return 10;
  if (n < 1000) return 30;
  if (n < 10000) return 50;
  return n / 1000;
}

// Requires every group on the list to be enforced on entry. Each is relaxed alone: if the rest
// stays infeasible it is excluded, otherwise it is needed and becomes a member.
int conflict_deletion_filter(conflictstate *s, int requested, detclock *clock) {
  // Going from the end, each decision cuts the last position, so the positions still to be visited
  // do not move.
  for (int64_t i = s->active_count - 1; i >= 0; --i) {
    ++s->iterations;
    conflict_drop_groups(s, i, i, clock);
    if (s->error) return s->error;
    const bool infeasible = conflict_test(s, clock);
    if (s->error) return s->error;
    // A status set by the test stops the filter with group i relaxed and undecided; its code is
    // left as it was.
    if (s->status) return 0;
    if (infeasible) {
      conflict_mark_excluded(s, i, i, clock);
    } else {
      ++s->min_members;
      // Marking does not touch the problem, so the member has to be enforced again here for the
      // tests that follow.
      conflict_add_groups(s, i, i, clock);
      conflict_mark_members(s, i, i, clock);
    }
    log_step(s, requested);
  }
  detclock_charge(clock, uint64_t(s->active_count) + 1);
  // A failed re-enforcement of the last position is still a failure.
  return s->error;
}

// Rebuilds the enforced set from group_code and filters the candidates again. With codes 1, -1, 0,
// 1, groups 0, 2 and 3 are enforced but only 0 and 3 go on the list; group 2 stays enforced
// throughout and its code stays 0.
int conflict_verify_and_refine(conflictstate *s, int64_t known, detclock *clock) {
  const int64_t G = s->group_count;
  // The full count is set first because the drop below clamps its range to max_members.
  s->max_members = G;
  for (int64_t i = 0; i < G; ++i) s->group_order[size_t(i)] = i;
  s->active_count = G;
  conflict_drop_groups(s, 0, G - 1, clock);
  int64_t j = 0;
  for (int64_t g = 0; g < G; ++g)
    if (s->group_code[size_t(g)] >= 0) s->group_order[size_t(j++)] = g;
  if (j > 0) conflict_add_groups(s, 0, j - 1, clock);
  int64_t l = 0;
  for (int64_t g = 0; g < G; ++g)
    if (s->group_code[size_t(g)] > 0) {
      s->group_order[size_t(l++)] = g;
      s->group_code[size_t(g)] = 0;
    }
  s->max_members = known + l;
  s->active_count = l;
  s->min_members = known;
  if (s->error) return s->error;
  if (l == 0) return 0;
  const bool infeasible = conflict_test(s, clock);
  if (s->error) return s->error;
  if (s->status) return 0;
  // The candidates turned out feasible together, which contradicts the conflict being verified, so
  // no filtering is tried.
  if (!infeasible) {
    s->status = VNT_STAT_CONFLICT_ABORT_CONTRADICTION;
    return VNTERR_CONFLICT_UNSTABLE;
  }
  if (int st = conflict_deletion_filter(s, s->method, clock)) return st;
  if (!s->status) s->status = VNT_STAT_CONFLICT_MINIMAL;
  return 0;
}

// Finds members one at a time. With the known members enforced, it looks for the shortest
// infeasible prefix of the list; the last group of that prefix is a member, and everything behind
// it is excluded. A requested method of 0 lets the run change method and verify at the end.
int conflict_refine_bisect(conflictstate *s, detclock *clock) {
  const int requested = s->method;
  const int64_t min0 = s->min_members;
  int result = conflict_check_infeasible(s, clock);
  int64_t threshold = 0, tests = 0, removed = 0, lo = 0, mid = 0;
  bool last = false, infeasible = false;
  if (result) goto finish;
  if (s->method == CONFLICT_IIS) {
    // The first test refined the problem through the IIS finder.
    if (requested != 0 || s->lp->probtype == VNTPROB_LP || s->lp->probtype == VNTPROB_QP) {
      // Returns past the finish step, so that group_status, already written by the IIS finder, is
      // not overwritten from group_code.
      detclock_charge(clock, 3);
      return 0;
    }
    if ((result = conflict_set_method(s, CONFLICT_OPT, clock))) goto finish;
    int64_t live = 0;
    for (int64_t g = 0; g < s->group_count; ++g) {
      s->group_code[size_t(g)] = s->group_status[g];
      live += s->group_status[g] >= 0;
    }
    s->active_count = s->max_members = live;
    s->status = 0;
    s->min_members = min0;
    ++s->iterations;
    log_line(s, s->min_members);
    result = conflict_verify_and_refine(s, min0, clock);
    goto finish;
  }
  if (s->status || s->active_count <= 0) goto finish;
  threshold = conflict_threshold(s->active_count);
  conflict_drop_groups(s, 0, s->active_count - 1, clock);

members_only:
  ++tests;
  if (s->error) {
    result = s->error;
    goto finish;
  }
  // Only the known members are enforced here. If they are infeasible alone, all the rest can be
  // excluded.
  infeasible = conflict_test(s, clock);
  if (s->error && !infeasible) {
    result = s->error;
    goto finish;
  }
  if (s->status && !infeasible) goto finish;
  if (infeasible) {
    ++s->iterations;
    conflict_mark_excluded(s, 0, s->active_count - 1, clock);
    log_step(s, requested);
    goto end;
  }
  // From here on, the members with positions 0 to lo - 1 have tested feasible. With 5 active
  // groups mid starts at 2.
  lo = 0;
  mid = (s->active_count - 1) / 2;
  conflict_add_groups(s, 0, mid, clock);
  last = mid == lo;

bisect:
  ++tests;
  if (s->error) {
    result = s->error;
    goto finish;
  }
  infeasible = conflict_test(s, clock);
  if (s->error) {
    result = s->error;
    goto finish;
  }
  if (s->status) goto finish;
  if (!infeasible) {
    // The whole list is enforced and still tests feasible. An exact method reports a
    // contradiction; an inexact one carries on as if the prefix were infeasible.
    if (mid >= s->active_count - 1) {
      if (exact(s->method)) {
        s->status = VNT_STAT_CONFLICT_ABORT_CONTRADICTION;
        result = VNTERR_CONFLICT_UNSTABLE;
        goto finish;
      }
    } else {
      // Grows the prefix by about half of what remains: with 8 active groups and mid at 3, lo
      // becomes 4 and mid 5, then both 6, then both 7.
      lo = mid + 1;
      mid = (s->active_count + mid) / 2;
      conflict_add_groups(s, lo, mid, clock);
      last = lo == mid;
      goto bisect;
    }
  }
  // The prefix 0 .. mid with the members is infeasible.
  ++s->iterations;
  removed += s->active_count - 1 - mid;
  conflict_mark_excluded(s, mid + 1, s->active_count - 1, clock);
  if (!last) {
    log_step(s, requested);
    if (hand_over(threshold, tests, removed)) goto filter;
    // Halves only the part beyond the feasible prefix: lo 4 and mid 7 give half 5, so positions 6
    // and 7 are relaxed.
    const int64_t half = (lo + mid) / 2;
    conflict_drop_groups(s, half + 1, mid, clock);
    mid = half;
    last = lo == mid;
    goto bisect;
  }
  // Position mid holds a member.
  ++s->min_members;
  ++removed;
  if (requested != 0 || exact(s->method))
    log_step(s, requested);
  else
    --s->iterations;
  conflict_mark_members(s, mid, mid, clock);
  // Checked before the drop below, since the filter needs the remaining positions 0 to mid - 1
  // enforced.
  if (hand_over(threshold, tests, removed)) goto filter;
  conflict_drop_groups(s, 0, mid - 1, clock);
  if (s->active_count > 0) goto members_only;
  goto end;

filter:
  if ((result = conflict_deletion_filter(s, requested, clock))) goto finish;

end:
  // Members found by an inexact method are candidates only, so they are verified with no known
  // members before the result counts as minimal.
  if (requested == 0 && !exact(s->method)) {
    if (s->status) goto finish;
    if ((result = conflict_set_method(s, CONFLICT_OPT, clock))) goto finish;
    if ((result = conflict_verify_and_refine(s, 0, clock))) goto finish;
  }
  if (!s->status) s->status = VNT_STAT_CONFLICT_MINIMAL;
  detclock_charge(clock, 2 * uint64_t(tests) + 1);

finish:
  // A failure left pending in the state ends the refinement with it: the
  // working problem may be in an unknown state, so no result is built.
  if (result == 0 && s->error) result = s->error;
  // An unstable result still gets statuses from the codes reached so far; other failures and a
  // feasible outcome leave group_status alone.
  if ((result == 0 || result == VNTERR_CONFLICT_UNSTABLE) && s->method != CONFLICT_IIS &&
      s->status != VNT_STAT_CONFLICT_FEASIBLE) {
    for (int64_t g = 0; g < s->group_count; ++g) {
      const int32_t c = s->group_code[size_t(g)];
      s->group_status[g] = c > 0 ? VNT_CONFLICT_MEMBER : c == 0 ? VNT_CONFLICT_POSSIBLE_MEMBER : VNT_CONFLICT_EXCLUDED;
    }
    detclock_charge(clock, 2 * uint64_t(s->group_count) + 1);
  }
  return result;
}
