// The conflict refiner's API: VNTrefineconflict, VNTrefineconflictext,
// VNTgetconflict, VNTgetconflictext and their bodies. Every refinement runs
// in one frame that takes the lazy constraints and user cuts off the problem,
// clears the cut, lazy-constraint and user-cut callbacks, and saves every
// parameter; the frame's destructor puts all of it back on every path.
#include <type_traits>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util.h"
#include "conflict/conflict.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// What a refinement takes away from the problem and the environment.
class refine_scope {
 public:
  refine_scope(vntenv *env, vntlp *lp) : env_(env), lp_(lp) {}
  // Undoes the steps of open() in reverse order. Each step has its own marker, so after an open()
  // that failed halfway just the completed steps are undone.
  ~refine_scope() {
    if (detached_) {
      lp_->lpdata->lazycons = lazy_;
      lp_->lpdata->usercuts = cuts_;
    }
    if (snap_) {
      // This also brings back the three callback slots emptied by open() and the pool capacity,
      // which have no restore code of their own.
      env_restore_params(env_, snap_);
      env_free_params(&snap_);
    }
    if (pushed_) env_pop_limits(env_);
  }
  refine_scope(const refine_scope &) = delete;
  refine_scope &operator=(const refine_scope &) = delete;

  // Start and detach: 0 or a status.
  int open() {
    // A failed return needs no cleanup by the caller, because the destructor handles it. The
    // object must therefore stay alive for the whole refinement.
    if (int st = env_push_limits(env_)) return st;
    pushed_ = true;
    if (int st = prob_complete(env_, lp_)) return st;
    // The snapshot has to come before the callback slots are cleared below; taken later, it would
    // record them as empty and the caller's callbacks would be lost.
    if (int st = env_save_params(env_, &snap_)) return st;
    lazy_ = lp_->lpdata->lazycons;
    cuts_ = lp_->lpdata->usercuts;
    lp_->lpdata->lazycons = nullptr;
    lp_->lpdata->usercuts = nullptr;
    detached_ = true;
    for (int k : {PARAM_CB_CUT, PARAM_CB_LAZY, PARAM_CB_USERCUT}) {
      param_cbslot &slot = env_->mip->controlcb[k];
      // Remembered for the warning, since the slots no longer show it afterwards.
      if (slot.func) callbacks_ = true;
      slot = param_cbslot{nullptr, nullptr};
    }
    return 0;
  }

  // Called once the feasible shortcut has been ruled out, so a request answered by that shortcut
  // prints no warnings. The lists can be tested here because the scope holds the pointers taken
  // off the problem.
  void warn_and_clear_pool() const {
    if (lazy_) msg_print(env_->warnch, "Warning:  Lazy constraints ignored during conflict refinement.\n");
    if (cuts_) msg_print(env_->warnch, "Warning:  User cuts ignored during conflict refinement.\n");
    if (callbacks_) msg_print(env_->warnch, "Warning:  Cut callbacks ignored during conflict refinement.\n");
    if (env_->mip->SOLNPOOLCAPACITY > 0) env_->mip->SOLNPOOLCAPACITY = 0;
  }

 private:
  vntenv *env_;
  vntlp *lp_;
  // While detached_ is set, these two hold the caller's lists and the problem itself shows none.
  usercutset *lazy_ = nullptr;
  usercutset *cuts_ = nullptr;
  paramsnapshot *snap_ = nullptr;
  bool pushed_ = false;
  bool detached_ = false;
  bool callbacks_ = false;
};

// Statuses that carry a feasible point: the refinement answers at once.
bool feasible_status(int st) {
  // The refiner's own feasible verdict is in the list, so asking again about an unchanged problem
  // is answered without a new search.
  switch (st) {
    case VNT_STAT_OPTIMAL:
    case VNT_STAT_OPTIMAL_INFEAS:
    case VNT_STAT_NUM_BEST:
    case VNT_STAT_FEASIBLE:
    case VNT_STAT_CONFLICT_FEASIBLE:
    case VNTMIP_FEASIBLE: return true;
    default: return mip_status_has_solution(st);
  }
}

bool same_groups(const conflictresult *r, int64_t ngroups, int64_t nentries, const int64_t *begin, const int32_t *index,
                 const char *kind) {
  // Compares the groups entry by entry, order included: the same members listed differently do not
  // match. Preferences are not stored in a result and play no part here.
  if (!r || r->group_count != ngroups || r->member_count != nentries) return false;
  for (int64_t g = 0; g < ngroups; ++g)
    if (r->group_begin[size_t(g)] != begin[g]) return false;
  for (int64_t k = 0; k < nentries; ++k)
    if (r->member_index[size_t(k)] != index[k] || r->member_kind[size_t(k)] != kind[k]) return false;
  return true;
}

// Rows and columns of the kept result with a status of at least 0.
void result_counts(vntlp *lp, int *rows_p, int *cols_p) {
  // Counts the way get_core() fills its lists: a row once per mention, a column once even if both
  // bounds take part. Row 2, both bounds of column 0 and the upper bound of column 3 give 1 row
  // and 2 columns. Without a result both counts are 0.
  const conflictresult *r = lp->conflict;
  int rows = 0, cols = 0;
  if (r) {
    std::vector<char> seen(size_t(lp->lpdata->ncols), 0);
    for (int64_t g = 0; g < r->group_count; ++g) {
      // The excluded groups have status -1 and are left out; possible members count like proven
      // ones.
      if (r->group_status[size_t(g)] < 0) continue;
      const int64_t end = g + 1 < r->group_count ? r->group_begin[size_t(g) + 1] : r->member_count;
      for (int64_t k = r->group_begin[size_t(g)]; k < end; ++k) {
        const int kind = r->member_kind[size_t(k)], j = r->member_index[size_t(k)];
        if (kind == VNT_CON_LINEAR) ++rows;
        if ((kind == VNT_CON_LOWER_BOUND || kind == VNT_CON_UPPER_BOUND) && j < lp->lpdata->ncols && !seen[size_t(j)]) {
          seen[size_t(j)] = 1;
          ++cols;
        }
      }
    }
  }
  if (rows_p) *rows_p = rows;
  if (cols_p) *cols_p = cols;
}

// The structure of the group arrays, checked whatever the data check says:
// the refinement indexes its own arrays with the entries.
int check_structure(vntenv *env, vntlp *lp, int64_t ngroups, int64_t nentries, const int64_t *begin,
                    const int32_t *index, const char *kind) {
  // Gives the check the number of elements of each kind, so that an index is measured against its
  // own kind. Kinds start at 1, and slot 0 stays 0.
  int64_t counts[CONFLICT_KIND_LAST] = {};
  for (int k = 1; k < CONFLICT_KIND_LAST; ++k) counts[k] = conflict_kind_count(lp, k);
  return prob_check_groups_counted(env, int32_t(ngroups), nentries, begin, index, kind, CONFLICT_KIND_LAST - 1, counts);
}

// Runs a refinement body on a thread team (conflict_run_team); the
// optimizers it calls then run inside that team.
template <class F> int run_refinement(vntenv *env, F &&body) {
  using B = std::remove_reference_t<F>;
  // The lambda captures nothing and so converts to a plain function pointer; the body itself
  // travels as the data pointer and is cast back to its own type inside.
  return conflict_run_team(
      env, [](vntenv *e, void *data) { return (*static_cast<B *>(data))(e); }, &body);
}

}  // namespace

// Returns the body's status. Wrapping the body here means that refinement code may let an
// allocation failure propagate instead of catching it at every vector.
int conflict_run_team(vntenv *env, int (*body)(vntenv *, void *), void *data) {
  struct job {
    int (*fn)(vntenv *, void *);
    void *data;
  } j{body, data};
  auto guarded = [](vntenv *e, void *d) -> int {
    const job *jb = static_cast<const job *>(d);
    // Exceptions are turned into status codes inside the function that the team runs, so that none
    // leaves it: bad_alloc becomes VNTERR_NO_MEMORY, the others VNTERR_BAD_ARGUMENT.
    try {
      return jb->fn(e, jb->data);
    } catch (const std::bad_alloc &) {
      return VNTERR_NO_MEMORY;
    } catch (...) {
      return VNTERR_BAD_ARGUMENT;
    }
  };
  // A call from within another API call runs the body directly on the current thread and starts no
  // team of its own.
  if (!env_is_outermost(env)) return guarded(env, &j);
  return thr_run_team(env, &j, guarded, VNTEgetmaxthreads(env), thr_deterministic(env), 0);
}

// Builds one group per row, then per lower bound, then per upper bound, each with a single member.
// The fixed order lets same_groups() recognise the problem on a later call. Quadratic constraints,
// SOS and indicators get no group. The vectors are appended to and should arrive empty.
int conflict_default_groups(vntenv *env, vntlp *lp, std::vector<double> *pref, std::vector<int64_t> *begin,
                            std::vector<int32_t> *index, std::vector<char> *kind) {
  const int32_t m = lp->lpdata->nrows, n = lp->lpdata->ncols;
  std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  if (n > 0) {
    if (int st = VNTgetlb(env, lp, lb.data(), 0, n - 1)) return -st;
    if (int st = VNTgetub(env, lp, ub.data(), 0, n - 1)) return -st;
  }
  const char *ctype = lp->lpdata->ctype;
  auto add = [&](char k, int32_t i, double p) {
    // Taken before the index is pushed, so it is the position of the new group's one member.
    begin->push_back(int64_t(index->size()));
    index->push_back(i);
    kind->push_back(k);
    pref->push_back(p);
  };
  // Rows weigh 1 and bounds 2, and higher preferences come earlier in the search order. Two rows
  // and one column with bounds 0 and infinity give preferences 1, 1, 2 and begins 0, 1, 2.
  for (int32_t i = 0; i < m; ++i) add(VNT_CON_LINEAR, i, 1.0);
  for (int32_t j = 0; j < n; ++j) {
    const bool binary = ctype && ctype[j] == 'B';
    // For a binary column the bounds 0 and 1 belong to the type and are no groups; a lower bound
    // near 1 or an upper bound near 0 is a real restriction. An integer column with lower bound 0
    // does get a group.
    if (binary ? lb[size_t(j)] >= 0.5 : lb[size_t(j)] > -VNT_INFBOUND) add(VNT_CON_LOWER_BOUND, j, 2.0);
  }
  for (int32_t j = 0; j < n; ++j) {
    const bool binary = ctype && ctype[j] == 'B';
    if (binary ? ub[size_t(j)] <= 0.5 : ub[size_t(j)] < VNT_INFBOUND) add(VNT_CON_UPPER_BOUND, j, 2.0);
  }
  return 0;
}

// Refines over the default groups. Three cases avoid a full search: a status that already carries
// a feasible point, a minimal result for the same groups, and a non-minimal one, which is
// continued.
int conflict_refine(vntenv *env, vntlp *lp, int requested, int *confnumrows_p, int *confnumcols_p) {
  refine_scope scope(env, lp);
  if (int st = scope.open()) return st;
  const bool advanced = env->gen->ADVIND != 0;
  // A feasible problem says nothing about a MIP start: in the MIP-start
  // mode (where advanced starts are always on) the shortcut is not taken.
  if (advanced && requested != CONFLICT_MIPSTART && feasible_status(lp->status)) {
    // An earlier result is left attached on this way out, and the counts are taken from it;
    // without one they are 0.
    lp->status = VNT_STAT_CONFLICT_FEASIBLE;
    result_counts(lp, confnumrows_p, confnumcols_p);
    return 0;
  }
  scope.warn_and_clear_pool();
  std::vector<double> pref;
  std::vector<int64_t> begin;
  std::vector<int32_t> index;
  std::vector<char> kind;
  try {
    if (int st = conflict_default_groups(env, lp, &pref, &begin, &index, &kind)) return st;
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  const int64_t G = int64_t(pref.size()), E = int64_t(index.size());
  int st;
  if (advanced && requested != CONFLICT_MIPSTART && lp->conflict && lp->conflict->method != CONFLICT_MIPSTART &&
      same_groups(lp->conflict, G, E, begin.data(), index.data(), kind.data())) {
    // A minimal conflict cannot shrink further, so it is returned as it stands.
    if (lp->conflict->status == VNT_STAT_CONFLICT_MINIMAL) {
      result_counts(lp, confnumrows_p, confnumcols_p);
      return 0;
    }
    // An allocation failure here is not caught locally. It unwinds through the scope, which
    // restores the problem and the parameters, and conflict_run_team turns it into a status.
    std::vector<int32_t> gstat(static_cast<size_t>(G));
    st = conflict_refine_continue(env, lp, G, E, pref.data(), begin.data(), index.data(), kind.data(), gstat.data());
  } else if (G == 0) {
    // Nothing to refine over (no rows and no finite bounds).
    lp->status = VNT_STAT_CONFLICT_FEASIBLE;
    st = 0;
  } else {
    std::vector<int32_t> gstat(static_cast<size_t>(G));
    st = conflict_refine_driver(env, lp, G, E, pref.data(), begin.data(), index.data(), kind.data(), gstat.data(),
                                requested, 0);
  }
  // The counts always describe the kept result, so that arrays sized by
  // them hold what VNTgetconflict writes.
  if (st == 0 || st == VNTERR_CONFLICT_UNSTABLE) result_counts(lp, confnumrows_p, confnumcols_p);
  return st;
}

// The same refinement over the caller's own groups. Arguments are checked after the scope is open,
// so the early returns also pass through its destructor.
int conflict_refine_groups(vntenv *env, vntlp *lp, int requested, int64_t ngroups, int64_t nentries, const double *pref,
                           const int64_t *begin, const int32_t *index, const char *kind) {
  refine_scope scope(env, lp);
  if (int st = scope.open()) return st;
  if (!pref || !begin || !index || !kind) return VNTERR_NULL_POINTER;
  // Tested ahead of the structure check, which then has at least one group and one entry to look
  // at.
  if (ngroups < 1 || nentries < 1) return VNTERR_BAD_ARGUMENT;
  // A preference weighs its group in the search: NaN and infinite ones are
  // refused whatever the data check says.
  if (int st = prob_check_doubles(env, ngroups, pref)) return st;
  if (int st = check_structure(env, lp, ngroups, nentries, begin, index, kind)) return st;
  std::vector<int32_t> gstat;
  try {
    gstat.resize(size_t(ngroups));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  const bool advanced = env->gen->ADVIND != 0;
  // Unlike conflict_refine, this looks for a matching result before it looks at the solution
  // status, so a kept result for the same groups wins over the feasible shortcut.
  if (advanced && requested != CONFLICT_MIPSTART && lp->conflict && lp->conflict->method != CONFLICT_MIPSTART &&
      same_groups(lp->conflict, ngroups, nentries, begin, index, kind)) {
    if (lp->conflict->status == VNT_STAT_CONFLICT_MINIMAL) return 0;
    scope.warn_and_clear_pool();
    return conflict_refine_continue(env, lp, ngroups, nentries, pref, begin, index, kind, gstat.data());
  }
  if (advanced && requested != CONFLICT_MIPSTART && feasible_status(lp->status)) {
    lp->status = VNT_STAT_CONFLICT_FEASIBLE;
    return 0;
  }
  scope.warn_and_clear_pool();
  return conflict_refine_driver(env, lp, ngroups, nentries, pref, begin, index, kind, gstat.data(), requested, 0);
}

// Shared by the int and the 64-bit form of the group arrays. The frame turns the status into the
// public one, so a caller that adds a frame of its own has to turn the sign back.
int conflict_refine_ext(vntenv *env, vntlp *lp, int64_t ngroups, int64_t nentries, const double *pref,
                        const int64_t *begin, const int32_t *index, const char *kind) {
  api_frame f(env);
  // May replace lp by another problem, so it comes before the lambdas below use lp.
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  return f.run([&] {
    return run_refinement(env, [&](vntenv *e) {
      // Uses the environment passed to the body, not the outer one, for both the parameter read
      // and the refinement.
      return conflict_refine_groups(e, lp, int(e->gen->CONFLICT_METHOD), ngroups, nentries, pref, begin, index, kind);
    });
  });
}

namespace {

// The IIS finder reports a bound as 4 or 5 where the other methods report 3; all of them are
// proven members.
bool member(int32_t s) { return s == VNT_CONFLICT_MEMBER || s == VNT_CONFLICT_LB || s == VNT_CONFLICT_UB; }

int get_core(vntlp *lp, int *confstat_p, int *rowind, int *rowbdstat, int *confnumrows_p, int *colind, int *colbdstat,
             int *confnumcols_p) {
  // Written before the test for a result, so the caller learns the status even when
  // VNTERR_NO_CONFLICT is returned.
  if (confstat_p) *confstat_p = lp->status;
  const conflictresult *r = lp->conflict;
  if (!r) return VNTERR_NO_CONFLICT;
  const int32_t n = lp->lpdata->ncols;
  // Per column: its list position, and the statuses of its two bounds.
  std::vector<int32_t> pos(size_t(n), -1), lbst(size_t(n), -2), ubst(size_t(n), -2);
  int32_t rows = 0, cols = 0;
  for (int64_t g = 0; g < r->group_count; ++g) {
    const int32_t s = r->group_status[size_t(g)];
    if (s == VNT_CONFLICT_EXCLUDED) continue;
    const int64_t end = g + 1 < r->group_count ? r->group_begin[size_t(g) + 1] : r->member_count;
    for (int64_t k = r->group_begin[size_t(g)]; k < end; ++k) {
      const int kind = r->member_kind[size_t(k)];
      const int32_t i = r->member_index[size_t(k)];
      if (kind == VNT_CON_LINEAR) {
        // Null output arrays are skipped but the counters still run, so a caller can ask for the
        // counts first and size the arrays from them.
        if (rowind) rowind[rows] = i;
        if (rowbdstat) rowbdstat[rows] = member(s) ? VNT_CONFLICT_MEMBER : VNT_CONFLICT_POSSIBLE_MEMBER;
        ++rows;
        continue;
      }
      // Quadratic constraints, SOS and indicators have no place in these lists. A column index
      // beyond the current problem is passed over too, as it would miss the three arrays.
      if ((kind != VNT_CON_LOWER_BOUND && kind != VNT_CON_UPPER_BOUND) || i >= n) continue;
      // A column takes its list position at its first bound. The upper bound of 4, the lower bound
      // of 2 and then the lower bound of 4 give the list 4, 2.
      if (pos[size_t(i)] < 0) {
        pos[size_t(i)] = cols;
        if (colind) colind[cols] = i;
        ++cols;
      }
      (kind == VNT_CON_LOWER_BOUND ? lbst : ubst)[size_t(i)] = s;
    }
  }
  // Group statuses say member (3, or 4 and 5 from the IIS road), possible
  // member (0) or excluded (-1); the column status says which bound is
  // meant: a member beats a possible member, and both bounds alike give 3
  // or 0.
  if (colbdstat)
    for (int32_t j = 0; j < n; ++j) {
      if (pos[size_t(j)] < 0) continue;
      // -2 stands for a bound that is not in the conflict. A lower status of 3 with an upper one
      // of 0 gives VNT_CONFLICT_LB; 0 with -2 gives VNT_CONFLICT_POSSIBLE_LB. A listed column has
      // at least one status of 0 or more, so the last case is the possible upper bound.
      const int32_t l = lbst[size_t(j)], u = ubst[size_t(j)];
      const bool lm = l >= 0 && member(l), um = u >= 0 && member(u);
      int32_t v;
      if (lm && um)
        v = VNT_CONFLICT_MEMBER;
      else if (lm)
        v = VNT_CONFLICT_LB;
      else if (um)
        v = VNT_CONFLICT_UB;
      else if (l >= 0 && u >= 0)
        v = VNT_CONFLICT_POSSIBLE_MEMBER;
      else
        v = l >= 0 ? VNT_CONFLICT_POSSIBLE_LB : VNT_CONFLICT_POSSIBLE_UB;
      // Stored by list position and not by column index, which keeps colbdstat in step with
      // colind.
      colbdstat[pos[size_t(j)]] = v;
    }
  if (confnumrows_p) *confnumrows_p = rows;
  if (confnumcols_p) *confnumcols_p = cols;
  return 0;
}

}  // namespace

// Copies the statuses of groups begin to end, both included: 2 to 4 fills grpstat[0] to
// grpstat[2]. With a null grpstat the range is still checked.
int conflict_get_groups(vntenv *env, vntlp *lp, int32_t *grpstat, int64_t begin, int64_t end) {
  api_frame f(env);
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  return f.run([&] {
    if (int st = prob_complete(env, lp)) return st;
    const conflictresult *r = lp->conflict;
    if (!r) return int(VNTERR_NO_CONFLICT);
    if (util_check_range(env, "VNTgetconflictext", begin, end, 0, r->group_count)) return VNTERR_INDEX_RANGE;
    if (grpstat)
      for (int64_t g = begin; g <= end; ++g) grpstat[g - begin] = r->group_status[size_t(g)];
    return 0;
  });
}

extern "C" {

int VNTrefineconflict(VNTENVptr env, VNTLPptr lp, int *confnumrows_p, int *confnumcols_p) {
  api_frame f(env);
  if (int st = f.check_prob_redirect(&lp)) return f.ret(st);
  if (int st = cb_refuse_busy(env, lp)) return f.ret(st);
  return f.run([&] {
    // The count pointers are captured from this call and written by the body on the way out.
    return run_refinement(env, [&](vntenv *e) {
      return conflict_refine(e, lp, int(e->gen->CONFLICT_METHOD), confnumrows_p, confnumcols_p);
    });
  });
}

int VNTrefineconflictext(VNTENVptr env, VNTLPptr lp, int grpcnt, int concnt, const double *grppref, const int *grpbeg,
                         const int *concind, const char *contype) {
  api_frame f(env);
  std::vector<int64_t> wide;
  try {
    // The starts are widened to 64 bits. For a count below 1 a single element is made, so that
    // data() is not null and the error is about the count and not about a missing pointer. A null
    // grpbeg is passed on as null and reported as such.
    if (grpbeg) {
      if (grpcnt > 0)
        wide.assign(grpbeg, grpbeg + grpcnt);
      else
        wide.resize(1);
    }
  } catch (const std::bad_alloc &) {
    return f.ret(VNTERR_NO_MEMORY);
  }
  const int st = conflict_refine_ext(env, lp, grpcnt, concnt, grppref, grpbeg ? wide.data() : nullptr, concind,
                                     contype);
  // The inner call has already made its status public, so the sign is turned back before this
  // frame does the same again.
  return f.ret(-st);
}

int VNTgetconflict(VNTCENVptr env, VNTCLPptr lp, int *confstat_p, int *rowind, int *rowbdstat, int *confnumrows_p,
                   int *colind, int *colbdstat, int *confnumcols_p) {
  api_frame f(env);
  // A non-const copy, because the redirect check may replace the pointer and prob_complete takes a
  // problem it can change.
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  return f.run([&] {
    vntenv *e = const_cast<vntenv *>(env);
    if (int st = prob_complete(e, q)) return st;
    return get_core(q, confstat_p, rowind, rowbdstat, confnumrows_p, colind, colbdstat, confnumcols_p);
  });
}

int VNTgetconflictext(VNTCENVptr env, VNTCLPptr lp, int *grpstat, int beg, int end) {
  // No frame here: conflict_get_groups opens its own and returns the public status.
  return conflict_get_groups(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), grpstat, beg, end);
}

}  // extern "C"
