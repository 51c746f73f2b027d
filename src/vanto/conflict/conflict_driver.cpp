// The refinement driver: prepares the environment for many short subproblem
// solves, builds the refinement state, runs the loops, undoes the working
// problem, attaches the result and puts the environment back. Also the
// continuation from an earlier result over the same groups.
#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "conflict/conflict.h"
#include "mip/mip_start.h"
#include "mippre/mippre_propagate.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

inline int api(int st) { return st ? -st : 0; }

}  // namespace

// Returns null with a status in *status on failure. The state keeps the pointers pref, begin and
// group_status, so the caller's arrays must outlive it; index and kind are copied in sorted form.
conflictstate *conflict_state_create(vntenv *env, vntlp *lp, int method, int64_t ngroups, int64_t nentries,
                                     const double *pref, const int64_t *begin, const int32_t *index, const char *kind,
                                     int32_t *group_status, int *status) {
  conflictstate *s = new (std::nothrow) conflictstate;
  if (!s) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  detclock *clock = env_clock(env);
  int st = 0;
  try {
    s->env = env;
    s->lp = lp;
    s->kind_offset[0] = 0;
    s->kind_offset[1] = 0;
    // Lays the elements of all kinds end to end, so that one number names kind and index. If kinds
    // 1, 2 and 3 have 3, 3 and 2 elements, the offsets are 0, 3, 6 and 8, and id 7 is kind 3,
    // index 1.
    for (int k = 1; k < CONFLICT_KIND_LAST; ++k) s->kind_offset[k + 1] = s->kind_offset[k] + conflict_kind_count(lp, k);
    const int64_t total = s->kind_offset[CONFLICT_KIND_LAST];
    const int32_t ncols = lp->lpdata->ncols;
    bool bounds = false;
    // Stops at the first bound entry it meets. Without one, ncb is 0 and neither the bound work
    // arrays nor the saved bounds take up space.
    for (int64_t k = nentries - 1; k >= 0 && !bounds; --k)
      bounds = kind[k] == VNT_CON_LOWER_BOUND || kind[k] == VNT_CON_UPPER_BOUND;
    const int32_t ncb = bounds ? ncols : 0;
    s->group_count = ngroups;
    s->member_count = nentries;
    s->group_pref = pref;
    s->group_begin = begin;
    s->group_status = group_status;
    s->member_index.resize(size_t(nentries));
    s->member_kind.resize(size_t(nentries));
    s->group_order.resize(size_t(ngroups));
    s->group_code.resize(size_t(ngroups));
    s->bound_work.resize(size_t(2) * size_t(ncb));
    s->elem_work.resize(size_t(std::max<int64_t>(total - 2 * int64_t(ncols), 0)));
    s->elem_value.resize(size_t(ncb));
    s->max_members = s->active_count = ngroups;
    // Entries re-sorted within each group by element id, that is by kind and
    // then index.
    std::vector<int64_t> ids(static_cast<size_t>(nentries));
    // Sorting the ids alone is enough, because kind and index can both be recovered from an id
    // afterwards.
    for (int64_t k = 0; k < nentries; ++k) ids[size_t(k)] = s->kind_offset[int(kind[k])] + index[k];
    for (int64_t g = ngroups - 1; g >= 0; --g) {
      const int64_t b = begin[g], e = s->group_end(g);
      if (e - b > 1) util_sort_long(e - b, ids.data() + b, clock);
      for (int64_t k = b; k < e; ++k) {
        const int64_t id = ids[size_t(k)];
        // Finds the kind whose offset range holds the id, stepping over kinds without elements,
        // whose two offsets are equal. It relies on the id being below the total; a larger one
        // would run past the offsets.
        int kk = 1;
        while (s->kind_offset[kk + 1] <= id) ++kk;
        s->member_kind[size_t(k)] = char(kk);
        s->member_index[size_t(k)] = int32_t(id - s->kind_offset[kk]);
      }
    }
    if (ncb > 0) {
      s->saved_lb.resize(size_t(ncb));
      s->saved_ub.resize(size_t(ncb));
      if ((st = VNTgetlb(env, lp, s->saved_lb.data(), 0, ncb - 1)) ||
          (st = VNTgetub(env, lp, s->saved_ub.data(), 0, ncb - 1))) {
        st = api(st);
        // Failures inside the try block leave as an int and meet in the one exit below, which
        // frees whatever has been set up so far.
        throw st;
      }
    }
    s->known_infeasible = lp->status == VNT_STAT_INFEASIBLE || lp->status == VNTMIP_INFEASIBLE;
    // Keys: highest preference first, then the preference-0 groups, the
    // excluded ones last; equal keys keep their index order.
    std::vector<double> key(static_cast<size_t>(ngroups));
    for (int64_t g = 0; g < ngroups; ++g) {
      const double p = pref[g];
      // Sorting ascending puts large preferences first: 5 gives key -6, 1 gives -2, 0 gives 0 and
      // a negative one gives 1. The key keeps fractions, while group_code is cut to an integer and
      // limited to INT_MIN, so 1.5 gives key -2.5 and code -2.
      if (p > 0) {
        key[size_t(g)] = -1.0 - p;
        s->group_code[size_t(g)] = -1.0 - p > -2147483648.0 ? int32_t(-1.0 - p) : INT_MIN;
      } else if (p < 0) {
        key[size_t(g)] = 1.0;
        s->group_code[size_t(g)] = 1;
      } else {
        key[size_t(g)] = 0.0;
        s->group_code[size_t(g)] = 0;
      }
      s->group_order[size_t(g)] = g;
    }
    std::stable_sort(s->group_order.begin(), s->group_order.end(),
                     [&key](int64_t a, int64_t b) { return key[size_t(a)] < key[size_t(b)]; });
    detclock_charge(clock, 2 * uint64_t(ngroups) + uint64_t(nentries) + 1);
    int64_t cc = ngroups;
    // Cuts the excluded groups off the end of the order and gives them code -1. Preferences 2, -1,
    // 0, 5 give the order 3, 0, 2, 1 and cc = 3.
    while (cc > 0 && s->group_code[size_t(s->group_order[size_t(cc - 1)])] > 0) {
      s->group_code[size_t(s->group_order[size_t(cc - 1)])] = -1;
      --cc;
    }
    s->candidate_count = cc;
    if (method == CONFLICT_MIPSTART) {
      // Start 0 is what every test evaluates; the problem's own store is set
      // aside meanwhile (the tests load one-start stores of their own).
      const mipstartset *ms = mipstart_store(lp);
      if (mipstart_set_count(ms) < 1) throw int(VNTERR_INDEX_RANGE);
      const int32_t nz = ms->nz[0];
      // The indices and values are copied while the store is still attached. starts_aside tells
      // conflict_state_free that caller_starts has to go back.
      s->mipstart.idx.assign(ms->idx[0], ms->idx[0] + nz);
      s->mipstart.val.assign(ms->val[0], ms->val[0] + nz);
      s->mipstart.effort = ms->effort[0];
      detclock_charge(clock, 3 * uint64_t(nz) + 2);
      s->caller_starts = mipstart_detach(lp);
      s->starts_aside = true;
    }
    s->method = 0;
    s->working = nullptr;
    if ((st = conflict_set_method(s, method, clock))) throw st;
    // The positions from cc to the end are the excluded groups; with none excluded the range is
    // empty. Problems in these two calls show up in s->error, hence the test after them.
    conflict_drop_groups(s, cc, ngroups - 1, clock);
    conflict_mark_excluded(s, cc, ngroups - 1, clock);
    if (s->error) throw int(s->error);
    // Steps back over the preference-0 groups, whose code is 0, so that q counts the groups with a
    // positive preference. For preferences 2, -1, 0, 5 this takes cc = 3 down to q = 2. It has to
    // run before the codes are reset to 0 below.
    int64_t q = cc;
    while (q > 0 && s->group_code[size_t(s->group_order[size_t(q - 1)])] >= 0) --q;
    conflict_mark_members(s, q, cc - 1, clock);
    s->active_count = s->max_members = q;
    // Candidates and the preference-0 groups (enforced in every test, never
    // tested themselves) start at code 0.
    for (int64_t p = 0; p < cc; ++p) s->group_code[size_t(s->group_order[size_t(p)])] = 0;
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  } catch (int code) {
    st = code;
  }
  if (st) {
    // Also undoes a half-finished setup: changes already applied to the problem are taken back and
    // a detached start store is attached again.
    conflict_state_free(&s, clock);
    *status = st;
    return nullptr;
  }
  *status = 0;
  return s;
}

// Accepts a null state and clears the caller's pointer, so a second call does nothing. The driver
// relies on this when it frees the state itself ahead of its guard. The return value is the status
// of the undo.
int conflict_state_free(conflictstate **sp, detclock *clock) {
  if (!sp || !*sp) return 0;
  conflictstate *s = *sp;
  int st = 0;
  if (s->prop) mippre_prop_free(&s->prop, clock);
  if (s->working) st = conflict_undo_apply(&s->working, clock);
  s->working = nullptr;
  if (s->starts_aside) mipstart_attach(s->env, s->lp, s->caller_starts);
  delete s;
  *sp = nullptr;
  return st;
}

// A null return with *st at 0 means that the problem was found feasible and there is no conflict
// to record; a null return with *st set is a failed allocation. The arrays are copied, so the
// result does not depend on the caller's.
conflictresult *conflict_result_create(vntlp *lp, int status, int method, int64_t iterations, int64_t ngroups,
                                       int64_t nentries, const int64_t *begin, const int32_t *index, const char *kind,
                                       const int32_t *group_status, int *st) {
  *st = 0;
  if (status == VNT_STAT_CONFLICT_FEASIBLE) return nullptr;
  conflictresult *r = new (std::nothrow) conflictresult;
  if (!r) {
    *st = VNTERR_NO_MEMORY;
    return nullptr;
  }
  try {
    r->status = status;
    r->method = method;
    r->iterations = iterations;
    r->group_count = ngroups;
    r->member_count = nentries;
    // Holds the starts without a closing entry; readers take member_count as the end of the last
    // group.
    r->group_begin.assign(begin, begin + ngroups);
    r->member_index.assign(index, index + nentries);
    r->member_kind.assign(kind, kind + nentries);
    r->group_status.assign(group_status, group_status + ngroups);
  } catch (const std::bad_alloc &) {
    delete r;
    *st = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // For other combinations a membership verdict is weakened: statuses 3, -1, 0 are stored as 0,
  // -1, 0. Exclusions stay as they are.
  const bool keep = method == CONFLICT_OPT || method == CONFLICT_MIPSTART ||
                    (method == CONFLICT_IIS && (lp->probtype == VNTPROB_LP || lp->probtype == VNTPROB_QP));
  if (!keep)
    for (int32_t &g : r->group_status)
      if (g >= 0) g = VNT_CONFLICT_POSSIBLE_MEMBER;
  return r;
}

namespace {

// Parameters the driver changes for the subproblem solves; put back raw.
struct driver_params {
  vntenv *env;
  char prefix0;
  int32_t sim, presolve_messages, sift, bar, mipdisp;
  double cutup, cutlo, objulim, objllim;
  int64_t intsollim;

  explicit driver_params(vntenv *e) : env(e) {
    prefix0 = e->mip->INTSOLFILEPREFIX[0];
    // Emptying the string by its first character leaves the rest in place, so putting that one
    // character back restores the whole prefix.
    e->mip->INTSOLFILEPREFIX[0] = '\0';
    sim = e->gen->SIMDISPLAY;
    presolve_messages = e->gen->PRESOLVE_MESSAGES;
    sift = e->gen->SIFTDISPLAY;
    bar = e->bar->BARDISPLAY;
    mipdisp = e->mip->MIPDISPLAY;
    cutup = e->mip->CUTUP;
    cutlo = e->mip->CUTLO;
    objulim = e->gen->OBJULIM;
    objllim = e->gen->OBJLLIM;
    intsollim = e->mip->INTSOLLIM;
    // A cutoff or objective limit left from the caller could end a subproblem that has a solution
    // and make it look infeasible. One integer solution is enough to show feasibility, hence the
    // solution limit of 1.
    VNTsetdblparam(e, VNT_PARAM_CUTUP, 1e75);
    VNTsetdblparam(e, VNT_PARAM_CUTLO, -1e75);
    VNTsetdblparam(e, VNT_PARAM_OBJULIM, 1e75);
    VNTsetdblparam(e, VNT_PARAM_OBJLLIM, -1e75);
    VNTsetlongparam(e, VNT_PARAM_INTSOLLIM, 1);
    if (e->gen->CONFLICTDISPLAY <= 1) {
      e->gen->SIMDISPLAY = 0;
      e->gen->PRESOLVE_MESSAGES = 0;
      e->gen->SIFTDISPLAY = 0;
      e->bar->BARDISPLAY = 0;
      e->mip->MIPDISPLAY = 0;
    }
  }
  ~driver_params() {
    env->mip->INTSOLFILEPREFIX[0] = prefix0;
    env->gen->SIMDISPLAY = sim;
    env->gen->PRESOLVE_MESSAGES = presolve_messages;
    env->gen->SIFTDISPLAY = sift;
    env->bar->BARDISPLAY = bar;
    env->mip->MIPDISPLAY = mipdisp;
    env->mip->CUTUP = cutup;
    env->mip->CUTLO = cutlo;
    env->gen->OBJULIM = objulim;
    env->gen->OBJLLIM = objllim;
    env->mip->INTSOLLIM = intsollim;
  }
  driver_params(const driver_params &) = delete;
  driver_params &operator=(const driver_params &) = delete;
};

}  // namespace

// known is the number of groups an earlier result already settled as members, 0 for a fresh run.
// The verdicts go into group_status, and the result is attached to lp->conflict.
int conflict_refine_driver(vntenv *env, vntlp *lp, int64_t ngroups, int64_t nentries, const double *pref,
                           const int64_t *begin, const int32_t *index, const char *kind, int32_t *group_status,
                           int method, int64_t known) {
  // Declared before the state guard and therefore destroyed after it, so the working problem is
  // undone while the changed parameters are still in force.
  driver_params saved(env);
  detclock *clock = env_clock(env);
  if (env->gen->REDUCE != 3 && lp->presolve) VNTfreepresolve(env, lp);
  // Frees the earlier result, which is why conflict_refine_continue takes its own out of the
  // problem before calling here.
  conflict_free_result(&lp->conflict);
  // An automatic refinement of a problem that is neither a MIP nor of the
  // quadratic-constraint family goes through the IIS finder in one search.
  const int32_t ptype = lp->probtype;
  const bool mip = ptype == VNTPROB_MILP || ptype == VNTPROB_MIQP || ptype == VNTPROB_MIQCP;
  const bool qcp = ptype >= VNTPROB_QCP && ptype <= VNTPROB_FIXEDMIQCP;
  // A method the caller asked for by name is left alone; just the automatic choice is redirected.
  if (method == CONFLICT_AUTO && !mip && !qcp) method = CONFLICT_IIS;
  int st = 0;
  if (method == CONFLICT_IIS) {
    int32_t cstatus = 0;
    st = conflict_refine_by_iis(env, lp, 1, ngroups, nentries, pref, begin, index, kind, group_status, &cstatus);
    if (st == 0) {
      conflictresult *res = conflict_result_create(lp, cstatus, CONFLICT_IIS, 1, ngroups, nentries, begin, index, kind,
                                                   group_status, &st);
      if (res) res->tests = 1;
      // A feasible verdict gives no result but st = 0, so the status is still recorded and
      // lp->conflict becomes null.
      if (st == 0) {
        lp->status = cstatus;
        lp->conflict = res;
      }
    }
    return st;
  }
  lp->status = 0;
  conflictstate *s = conflict_state_create(env, lp, method, ngroups, nentries, pref, begin, index, kind, group_status,
                                           &st);
  // The working data is undone on every way out, an exception included.
  struct state_guard {
    conflictstate **s;
    detclock *clock;
    ~state_guard() { conflict_state_free(s, clock); }
  } guard{&s, clock};
  conflictresult *res = nullptr;
  if (s) {
    // Settled members enter with preference 0 and are not part of max_members yet. With 2 of them
    // and 5 groups left to test, the conflict has between 2 and 7 groups.
    s->min_members = known;
    s->max_members += known;
    st = conflict_refine_bisect(s, clock);
    // An unstable refinement still leaves a usable record, so its result is built and attached
    // while the error code is returned. The result reads the state's arrays and has to be made
    // before the state is freed.
    if (st == 0 || st == VNTERR_CONFLICT_UNSTABLE) {
      int rst = 0;
      res = conflict_result_create(lp, s->status, s->method, s->iterations, ngroups, nentries, begin,
                                   s->member_index.data(), s->member_kind.data(), group_status, &rst);
      if (rst) st = rst;
      if (res) res->tests = s->tests;
    }
    // Saved here because the next call deletes the state.
    const int32_t cstatus = s->status;
    const int ust = conflict_state_free(&s, clock);
    if (ust) st = VNTERR_NO_MEMORY;
    if (st == 0 || st == VNTERR_CONFLICT_UNSTABLE) lp->status = cstatus;
  }
  // Attached only now: the undo goes through the invalidation hub, which
  // would free a result attached earlier.
  if (res) {
    if (st == 0 || st == VNTERR_CONFLICT_UNSTABLE)
      lp->conflict = res;
    else
      conflict_free_result(&res);
  }
  return st;
}

// Needs a result in lp->conflict that describes the same groups. It is taken over here, and at the
// end it is either put back or freed.
int conflict_refine_continue(vntenv *env, vntlp *lp, int64_t ngroups, int64_t nentries, const double *pref,
                             const int64_t *begin, const int32_t *index, const char *kind, int32_t *group_status) {
  conflictresult *old = lp->conflict;
  lp->conflict = nullptr;
  std::vector<double> p2;
  try {
    p2.resize(size_t(ngroups));
  } catch (const std::bad_alloc &) {
    lp->conflict = old;
    return VNTERR_NO_MEMORY;
  }
  int64_t known = 0;
  for (int64_t g = 0; g < ngroups; ++g) {
    const int32_t os = old->group_status[size_t(g)];
    // Turns old verdicts into preferences: excluded groups stay out, settled members are enforced
    // without being tested again, and the rest keep the caller's weight. Old statuses 3, -1, 0
    // with preferences 1, 1, 2 give 0, -1, 2 and known = 1.
    if (os == VNT_CONFLICT_EXCLUDED) {
      p2[size_t(g)] = -1.0;
    } else if (os == VNT_CONFLICT_MEMBER || os == VNT_CONFLICT_LB || os == VNT_CONFLICT_UB) {
      p2[size_t(g)] = 0.0;
      ++known;
    } else {
      p2[size_t(g)] = pref[g];
    }
  }
  int method = int(env->gen->CONFLICT_METHOD);
  // An automatic choice stays with the method that produced the old result if that was
  // CONFLICT_OPT.
  if (method == 0 && old->method == CONFLICT_OPT) method = CONFLICT_OPT;
  const int st = conflict_refine_driver(env, lp, ngroups, nentries, p2.data(), begin, index, kind, group_status, method,
                                        known);
  if (st == 0) {
    if (lp->conflict) {
      for (int64_t g = 0; g < ngroups; ++g) {
        const int32_t os = old->group_status[size_t(g)];
        // Carries the settled verdicts over, since the new run did not test these groups and may
        // have recorded them differently. A status of 0 is left to the new result.
        if (os == -1 || os == 3 || os == 4 || os == 5) lp->conflict->group_status[size_t(g)] = os;
      }
    } else {
      // The run succeeded without producing a result, so the old one is put back and must not
      // reach the free below.
      lp->conflict = old;
      return 0;
    }
  }
  // Reached on failure too: after an error the old result is gone.
  conflict_free_result(&old);
  return st;
}
