// The candidate list of a refinement: collecting the entries of a range of
// list positions, relaxing and enforcing those groups in the working
// problem, and recording decisions (member, excluded) by cutting positions
// out of the list. No operation allocates: the scratch arrays are sized
// when the state and the working problem are made.
#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "conflict/conflict.h"
#include "genc/genc_table.h"
#include "mip/mip_sos.h"
#include "mippre/mippre_propagate.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Turns a nonzero library status into its negative and passes 0 through, so a return of 1001
// becomes -1001 while success stays 0.
inline int api(int st) { return st ? -st : 0; }

// Only these four methods test on the working problem. For the others a drop or add goes no
// further than the collected entries and the count, apart from propagation, which is switched
// separately.
bool on_working_problem(const conflictstate *s) {
  return s->working && (s->method == CONFLICT_PRESOLVE || s->method == CONFLICT_OPT_BUDGET ||
                        s->method == CONFLICT_OPT || s->method == CONFLICT_MIPSTART);
}

// Comes first in both the drop and the add, before any bound or constraint changes. With the
// reduce parameter at 3, or with no presolved problem attached, there is nothing to do and 0 is
// returned.
int free_presolve_unless_kept(conflictstate *s) {
  if (param_get_intval(s->env, VNT_PARAM_REDUCE) == 3 || !s->lp->presolve) return 0;
  return api(VNTfreepresolve(s->env, s->lp));
}

// Relaxes the columns of list[0..n-1] by runs of consecutive indices.
int relax_runs(conflictundo *w, const int32_t *list, int32_t n, const char *lu, const double *value) {
  // value is indexed by column, not by list position. The list 4, 5, 6, 9 gives two calls: three
  // columns from value + 4, then one from value + 9. An unsorted or repeated index just starts a
  // new run, so order affects the number of calls and not the result.
  int32_t k = 0;
  while (k < n) {
    int32_t e = k + 1;
    while (e < n && list[e] == list[e - 1] + 1) ++e;
    const int32_t first = list[k];
    if (int st = VNTchgbds(w->env, w->lp, e - k, &w->col_index[size_t(first)], lu, value + first)) return api(st);
    k = e;
  }
  return 0;
}

// The slack columns of the linear constraints among the collected element
// ids (sorted in place) into w->slack_work; their number.
int32_t slack_columns(conflictstate *s, conflictundo *w) {
  // The sort serves more than this function: kind_range searches the same array by bisection, so
  // slack_columns must run before it in both the drop and the add.
  util_sort_long(s->nelem, s->elem_work.data(), env_clock(s->env));
  int32_t ns = 0;
  // Rows and then quadratic constraints: their slacks follow the columns in
  // the same order.
  const int64_t row0 = s->kind_offset[VNT_CON_LINEAR], rowend = s->kind_offset[VNT_CON_SOS];
  for (int64_t k = 0; k < s->nelem; ++k) {
    const int64_t id = s->elem_work[size_t(k)];
    // With 10 original columns, the element at row0 + 2 gets slack column 12. Ids from the SOS
    // offset on have no slack here and are handled by deleting and restoring.
    if (id >= row0 && id < rowend) w->slack_work[size_t(ns++)] = w->orig_cols + int32_t(id - row0);
  }
  return ns;
}

// The id range of kind k within the sorted element list.
std::pair<int64_t, int64_t> kind_range(const conflictstate *s, int k) {
  // Returns a half-open range of positions in elem_work. Equal ends mean that no collected element
  // is of this kind.
  const int64_t *b = s->elem_work.data(), *e = b + s->nelem;
  const int64_t *lo = std::lower_bound(b, e, s->kind_offset[k]);
  const int64_t *hi = std::lower_bound(lo, e, s->kind_offset[k + 1]);
  return {lo - b, hi - b};
}

// On success flags is read back by the caller as a map from old to new positions, so it is both
// input and output.
int delete_flagged(vntenv *env, vntlp *lp, int kind, int32_t *flags) {
  if (kind == VNT_CON_SOS) {
    mipdata_del_sos_flagged(env, lp, flags);
    return 0;
  }
  return genc_delete_flagged(env, lp, kind, flags);
}

// Relaxes the collected entries in two ways: bounds and slack columns get their relaxed values,
// which keeps rows and columns in place, while SOS and later kinds are deleted from the problem.
// The caller must have filled bound_work and elem_work first.
int drop_on_problem(conflictstate *s, conflictundo *w) {
  if (int st = free_presolve_unless_kept(s)) return st;
  if (int st = relax_runs(w, s->bound_work.data(), s->nlb, w->lu_lower.data(), w->relaxed_lb.data())) return st;
  if (int st = relax_runs(w, s->bound_work.data() + s->nlb, s->nub, w->lu_upper.data(), w->relaxed_ub.data()))
    return st;
  const int32_t ns = slack_columns(s, w);
  if (ns > 0) {
    if (int st = VNTchgbds(w->env, w->lp, ns, w->slack_work.data(), w->lu_lower.data(),
                           w->relaxed_lb.data() + w->orig_cols))
      return api(st);
    if (int st = VNTchgbds(w->env, w->lp, ns, w->slack_work.data(), w->lu_upper.data(),
                           w->relaxed_ub.data() + w->orig_cols))
      return api(st);
  }
  for (int k = VNT_CON_SOS; k < CONFLICT_KIND_LAST; ++k) {
    kindsave &ks = w->kinds[k];
    if (!ks.active) continue;
    auto [lo, hi] = kind_range(s, k);
    if (lo == hi) continue;
    int32_t *mark = w->elem_mark.data() + s->kind_offset[k];
    int32_t flagged = 0;
    for (int64_t q = lo; q < hi; ++q) {
      const int64_t i = s->elem_work[size_t(q)] - s->kind_offset[k];
      const int32_t p = ks.position[size_t(i)];
      // A negative position means the constraint is already out of the problem. This also covers
      // an element collected twice, which is then flagged and counted once.
      if (p < 0) continue;
      mark[p] = 1;
      ks.position[size_t(i)] = -1;
      --ks.current_count;
      ++flagged;
    }
    if (!flagged) continue;
    const int st = delete_flagged(s->env, s->lp, k, mark);
    // Deletion moves the survivors down. With positions 0, 1, 2 and 1 deleted, the constraint at 2
    // must be recorded at 1, or the next drop would flag the wrong one.
    if (!st)
      for (int32_t &p : ks.position)
        if (p >= 0) p = mark[p];
    // The marks are cleared before the status is looked at, because the next drop relies on
    // finding them zero. saved_count bounds every position, so the whole used stretch is covered.
    std::memset(mark, 0, sizeof(int32_t) * size_t(ks.saved_count));
    if (st) return st;
  }
  return 0;
}

// Undoes drop_on_problem: bounds return to their saved values, slacks are fixed again through
// fixed_zero, and deleted constraints are added back from their saved copies.
int add_on_problem(conflictstate *s, conflictundo *w) {
  if (int st = free_presolve_unless_kept(s)) return st;
  for (int32_t k = 0; k < s->nlb; ++k) {
    const int32_t j = s->bound_work[size_t(k)];
    if (int st = VNTchgbds(s->env, s->lp, 1, &j, w->lu_lower.data(), &w->saved_lb[j])) return api(st);
  }
  for (int32_t k = 0; k < s->nub; ++k) {
    const int32_t j = s->bound_work[size_t(s->nlb + k)];
    if (int st = VNTchgbds(s->env, s->lp, 1, &j, w->lu_upper.data(), &w->saved_ub[j])) return api(st);
  }
  const int32_t ns = slack_columns(s, w);
  if (ns > 0)
    if (int st = VNTchgbds(s->env, s->lp, ns, w->slack_work.data(), w->lu_both.data(), w->fixed_zero.data()))
      return api(st);
  for (int k = VNT_CON_SOS; k < CONFLICT_KIND_LAST; ++k) {
    kindsave &ks = w->kinds[k];
    if (!ks.active) continue;
    auto [lo, hi] = kind_range(s, k);
    int32_t queued = 0;
    for (int64_t q = lo; q < hi; ++q) {
      const int64_t i = s->elem_work[size_t(q)] - s->kind_offset[k];
      // A constraint still in the problem must not be queued, or it would be added a second time.
      if (ks.position[size_t(i)] >= 0) continue;
      // Restored constraints are numbered after those present, in queue order, so they need not
      // regain their old place. With 4 present, two queued ones get positions 4 and 5.
      ks.position[size_t(i)] = ks.current_count++;
      w->queue[size_t(queued++)] = ks.saved[size_t(i)];
    }
    if (queued)
      if (int st = conflict_restore_constraints(s->env, s->lp, k, queued, w->queue.data(), true)) return st;
  }
  return 0;
}

}  // namespace

// Fills the shared scratch arrays for the positions a to b, both included, and overwrites the
// previous collection. bound_work holds the nlb lower-bound columns followed by the nub
// upper-bound columns; elem_work holds ids made of the kind's offset plus the member's index.
void conflict_collect_entries(conflictstate *s, int64_t a, int64_t b, detclock *clock) {
  int32_t nl = 0, nu = 0;
  int64_t ne = 0, groups = 0;
  const bool bounds = s->has_bounds();
  if (bounds) {
    for (int64_t p = a; p <= b; ++p) {
      const int64_t g = s->group_order[size_t(p)];
      for (int64_t k = s->group_begin[g]; k < s->group_end(g); ++k)
        if (s->member_kind[size_t(k)] == VNT_CON_LOWER_BOUND) s->bound_work[size_t(nl++)] = s->member_index[size_t(k)];
    }
    // Upper bounds need a pass of their own, since they are stored from nl on and nl is final only
    // after the lower bounds are done.
    for (int64_t p = a; p <= b; ++p) {
      const int64_t g = s->group_order[size_t(p)];
      for (int64_t k = s->group_begin[g]; k < s->group_end(g); ++k)
        if (s->member_kind[size_t(k)] == VNT_CON_UPPER_BOUND)
          s->bound_work[size_t(nl + nu++)] = s->member_index[size_t(k)];
    }
  }
  for (int64_t p = a; p <= b; ++p, ++groups) {
    const int64_t g = s->group_order[size_t(p)];
    for (int64_t k = s->group_begin[g]; k < s->group_end(g); ++k) {
      const int kind = s->member_kind[size_t(k)];
      if (kind == VNT_CON_LOWER_BOUND || kind == VNT_CON_UPPER_BOUND) continue;
      s->elem_work[size_t(ne++)] = s->kind_offset[kind] + s->member_index[size_t(k)];
    }
  }
  s->nlb = nl;
  s->nub = nu;
  s->nelem = ne;
  // Two groups with one lower bound and one row cost 3 * (2 + 1) + 1 = 10, plus 6 * 2 + 2 * 1 + 2
  // = 16 when the state has bounds, 26 in all.
  uint64_t t = 3 * uint64_t(groups + ne) + 1;
  if (bounds) t += 6 * uint64_t(groups) + 2 * uint64_t(nl + nu) + 2;
  detclock_charge(clock, t);
}

namespace {

// Switches the collected entries in the propagation state: constraints
// (numbered from the first row) off or on, bounds to their relaxed or saved
// values.
void switch_propagation(conflictstate *s, bool enforce, detclock *clock) {
  propstate *p = s->prop;
  // The ids are shifted in place, so afterwards elem_work no longer matches kind_offset and must
  // be collected anew before any other use.
  for (int64_t k = 0; k < s->nelem; ++k) s->elem_work[size_t(k)] -= s->kind_offset[VNT_CON_LINEAR];
  if (s->nelem > 0) {
    if (enforce)
      mippre_prop_reactivate_constraints(p, s->nelem, s->elem_work.data(), clock);
    else
      mippre_prop_remove_constraints(p, s->nelem, s->elem_work.data(), clock);
  }
  for (int side = 0; side < 2; ++side) {
    const int32_t count = side == 0 ? s->nlb : s->nub;
    if (count == 0) continue;
    const int32_t *cols = s->bound_work.data() + (side == 0 ? 0 : s->nlb);
    const std::vector<double> &saved = side == 0 ? s->saved_lb : s->saved_ub;
    for (int32_t k = 0; k < count; ++k)
      s->elem_value[size_t(k)] = enforce ? saved[size_t(cols[k])] : (side == 0 ? -VNT_INFBOUND : VNT_INFBOUND);
    if (side == 0)
      mippre_prop_set_base_lb(p, count, cols, s->elem_value.data(), clock);
    else
      mippre_prop_set_base_ub(p, count, cols, s->elem_value.data(), clock);
    detclock_charge(clock, uint64_t(count) + 1);
  }
}

}  // namespace

// Relaxes the groups at positions a to b without taking them off the list; only marking does that.
// The function returns nothing, so callers must look at s->error afterwards, and once an error is
// set further drops and adds do nothing.
void conflict_drop_groups(conflictstate *s, int64_t a, int64_t b, detclock *clock) {
  if (a >= s->max_members || s->error) return;
  // With max_members at 6, a request for 3 to 9 is cut to 3 to 5 and leaves max_members at 3.
  b = std::min(b, s->max_members - 1);
  if (b < a) return;
  conflict_collect_entries(s, a, b, clock);
  s->max_members -= b - a + 1;
  if (s->method == CONFLICT_PROPAGATE && s->prop) {
    switch_propagation(s, false, clock);
    return;
  }
  if (!on_working_problem(s)) return;
  if (int st = drop_on_problem(s, s->working)) s->error = st;
  detclock_charge(clock, uint64_t(s->nlb + s->nub) + uint64_t(s->nelem) + 1);
}

// Enforces the groups at positions a to b again. Unlike the drop it does not clamp b, so the
// caller must name positions that are on the list and now relaxed, or max_members would count them
// twice.
void conflict_add_groups(conflictstate *s, int64_t a, int64_t b, detclock *clock) {
  if (s->error || b < a) return;
  conflict_collect_entries(s, a, b, clock);
  s->max_members += b - a + 1;
  if (s->method == CONFLICT_PROPAGATE && s->prop) {
    switch_propagation(s, true, clock);
    return;
  }
  if (!on_working_problem(s)) return;
  if (int st = add_on_problem(s, s->working)) s->error = st;
  detclock_charge(clock, uint64_t(s->nlb + s->nub) + uint64_t(s->nelem) + 1);
}

namespace {

// Records the code and closes the gap in the list. With the order 7, 2, 9, 4, marking positions 1
// to 2 leaves 7, 4 and an active count of 2. Later positions move down, so indices held by a
// caller may go stale. The problem itself is untouched: a marked group stays enforced or relaxed
// as it was.
void mark_range(conflictstate *s, int64_t a, int64_t b, int32_t code, detclock *clock) {
  if (b < a) return;
  const int64_t before = s->active_count;
  for (int64_t p = a; p <= b; ++p) s->group_code[size_t(s->group_order[size_t(p)])] = code;
  const int64_t tail = before - (b + 1);
  if (tail > 0) std::memmove(s->group_order.data() + a, s->group_order.data() + b + 1, sizeof(int64_t) * size_t(tail));
  s->active_count = before - (b - a + 1);
  detclock_charge(clock, 2 * uint64_t(std::max(before, b + 1) - a + 1));
}

}  // namespace

void conflict_mark_members(conflictstate *s, int64_t a, int64_t b, detclock *clock) { mark_range(s, a, b, 1, clock); }

// Codes are 1 for a member, -1 for excluded and 0 for undecided; the loops turn them into group
// statuses at the end.
void conflict_mark_excluded(conflictstate *s, int64_t a, int64_t b, detclock *clock) { mark_range(s, a, b, -1, clock); }
