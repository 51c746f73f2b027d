// Conflict refiner: records shared by the entries, the driver, the loops,
// the subproblem tests and the candidate-list operations.
//
// A refinement works on groups (sets of entries: column bounds, rows,
// quadratic constraints, SOS and general constraints, kept or dropped as a
// whole). It rewrites the caller's problem in place into a working problem
// in which every group is switched on and off by a bound change or by a
// deletion, asks again and again whether the enforced groups are infeasible,
// and shrinks the set of groups until every remaining one is needed. The
// working problem is undone before the call returns; the result stays on the
// problem as a `conflictresult`.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct vntenv;
struct vntlp;
struct detclock;
struct propstate;
struct iisresult;
struct mipstartset;

// Kinds of entries 1 .. 26; kind_offset has one more slot for the total.
constexpr int CONFLICT_KIND_LAST = 27;

// Refinement methods (CONFLICT_METHOD; 7 is the MIP-start refiner's).
enum conflict_method {
  CONFLICT_AUTO = 0,
  CONFLICT_AUTO1 = 1,
  CONFLICT_PROPAGATE = 2,
  CONFLICT_PRESOLVE = 3,
  CONFLICT_IIS = 4,
  CONFLICT_OPT_BUDGET = 5,
  CONFLICT_OPT = 6,
  CONFLICT_MIPSTART = 7,
};

// The result of the last refinement, kept on the problem.
struct conflictresult {
  int32_t status = 0;  // conflict status 31 .. 39
  int32_t method = 0;
  int64_t iterations = 0;
  int64_t tests = 0;  // subproblem tests run (for the benchmark)
  int64_t group_count = 0;
  int64_t member_count = 0;
  std::vector<int64_t> group_begin;
  std::vector<int32_t> member_index;
  std::vector<char> member_kind;
  std::vector<int32_t> group_status;
};

// Frees the result and nulls the pointer; nothing for null.
void conflict_free_result(conflictresult **res);
// Installs the problem hook that frees a result (library load).
void conflict_install_hooks();

// One kind of constraints (5 .. 26) held aside by the working problem.
struct kindsave {
  int32_t saved_count = 0;         // constraints of the kind at the build
  int32_t current_count = 0;       // constraints of the kind now in the problem
  std::vector<int32_t> position;   // per original constraint: its position now, -1 deleted
  std::vector<void *> saved;       // copies of the original constraints
  std::vector<std::string> names;  // names at the build (empty: none kept)
  bool has_names = false;
  bool active = false;
};

// The MIP start of method 7: start 0 of the problem when the refinement
// began (entries sorted by column, its effort level).
struct conflictstart {
  std::vector<int32_t> idx;
  std::vector<double> val;
  int32_t effort = 0;
};

// The working problem: the caller's problem rewritten in place, and what
// puts it back.
struct conflictundo {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  const double *saved_lb = nullptr;  // the state's (not owned)
  const double *saved_ub = nullptr;
  int32_t orig_cols = 0;  // c
  int32_t orig_rows = 0;  // r
  int32_t orig_qcs = 0;   // q
  int64_t elem_count = 0;
  int64_t node_budget = -1;
  std::vector<double> relaxed_lb, relaxed_ub, fixed_zero;  // n = c + r + q each
  std::vector<char> lu_lower, lu_upper, lu_both;
  std::vector<int32_t> col_index;  // 0 .. n-1
  std::vector<int64_t> elem_scratch;
  std::vector<int32_t> elem_mark;
  std::vector<int32_t> slack_work;  // slack columns of one switch (r entries)
  std::vector<void *> queue;        // copies re-added by one switch
  kindsave kinds[CONFLICT_KIND_LAST];
  const int64_t *kind_offset = nullptr;
  int32_t orig_type = 0;
  std::vector<double> saved_obj;
  bool has_q = false;
  std::vector<int32_t> q_beg, q_cnt, q_ind;
  std::vector<double> q_val;
  const conflictstart *mipstart = nullptr;  // method 7: the start loaded before each solve (the state's)
};

// The state of one refinement.
struct conflictstate {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  std::vector<double> saved_lb, saved_ub;  // empty when no group names a bound
  int64_t group_count = 0;
  int64_t member_count = 0;
  const double *group_pref = nullptr;
  const int64_t *group_begin = nullptr;
  std::vector<int32_t> member_index;  // re-sorted within each group by (kind, index)
  std::vector<char> member_kind;
  int32_t *group_status = nullptr;
  int64_t kind_offset[CONFLICT_KIND_LAST + 1] = {};
  int32_t status = 0;
  int32_t method = 0;
  int64_t iterations = 0;
  int64_t tests = 0;
  int32_t known_infeasible = 0;
  int32_t error = 0;
  int64_t active_count = 0;
  int64_t max_members = 0;
  int64_t min_members = 0;
  int64_t candidate_count = 0;
  std::vector<int64_t> group_order;
  std::vector<int32_t> bound_work;
  std::vector<int64_t> elem_work;
  std::vector<int32_t> group_code;
  std::vector<double> elem_value;   // bound values staged for the propagation state
  conflictundo *working = nullptr;  // methods 3, 5, 6, 7
  propstate *prop = nullptr;        // method 2
  // Method 7: the start every test evaluates, and the problem's own start
  // store, set aside while the tests load their one-start stores.
  conflictstart mipstart;
  mipstartset *caller_starts = nullptr;
  bool starts_aside = false;
  // Counts of the last collection (conflict_collect_entries).
  int32_t nlb = 0, nub = 0;
  int64_t nelem = 0;

  bool has_bounds() const { return !saved_lb.empty(); }
  int64_t group_end(int64_t g) const { return g + 1 < group_count ? group_begin[g + 1] : member_count; }
};

// ---- records (conflict_records.cpp) ----
// The conflict status of a solution status that means a limit stopped the
// solve; 0 for any other.
int conflict_limit_status(int solnstat);
// Puts saved constraints of one kind back (copies when `copy`); frees them.
int conflict_restore_constraints(vntenv *env, vntlp *lp, int kind, int32_t count, void *const *saved, bool copy);
void conflict_free_constraints(vntenv *env, vntlp *lp, int kind, int32_t count, void **saved);
// Number of constraints of kind 1 .. 26 in the problem.
int64_t conflict_kind_count(const vntlp *lp, int kind);

// ---- candidate list (conflict_list.cpp) ----
void conflict_collect_entries(conflictstate *s, int64_t a, int64_t b, detclock *clock);
void conflict_drop_groups(conflictstate *s, int64_t a, int64_t b, detclock *clock);
void conflict_add_groups(conflictstate *s, int64_t a, int64_t b, detclock *clock);
void conflict_mark_members(conflictstate *s, int64_t a, int64_t b, detclock *clock);
void conflict_mark_excluded(conflictstate *s, int64_t a, int64_t b, detclock *clock);

// ---- subproblem tests (conflict_test.cpp) ----
conflictundo *conflict_undo_create(vntenv *env, vntlp *lp, const double *saved_lb, const double *saved_ub,
                                   const int64_t *kind_offset, int *status);
int conflict_undo_apply(conflictundo **undo, detclock *clock);
int conflict_set_method(conflictstate *s, int method, detclock *clock);
// true when infeasibility of the enforced groups is proven.
bool conflict_test(conflictstate *s, detclock *clock);
bool conflict_solve_working(conflictundo *w, int method, int *error);
int conflict_check_infeasible(conflictstate *s, detclock *clock);
// Whether the propagation state can hold every constraint of the problem.
bool conflict_propagation_fits(const vntlp *lp);
// The subproblem file name of a pattern for one iteration count; false when
// no file is to be written (empty or unusable pattern, truncated name).
bool conflict_subproblem_name(const char *pattern, int64_t iterations, char *out, size_t space);

// ---- loops (conflict_loops.cpp) ----
// The switch threshold of the main loop for n candidates.
int64_t conflict_threshold(int64_t n);
int conflict_refine_bisect(conflictstate *s, detclock *clock);
int conflict_deletion_filter(conflictstate *s, int requested, detclock *clock);
int conflict_verify_and_refine(conflictstate *s, int64_t known, detclock *clock);

// ---- driver (conflict_driver.cpp) ----
conflictstate *conflict_state_create(vntenv *env, vntlp *lp, int method, int64_t ngroups, int64_t nentries,
                                     const double *pref, const int64_t *begin, const int32_t *index, const char *kind,
                                     int32_t *group_status, int *status);
int conflict_state_free(conflictstate **s, detclock *clock);
int conflict_refine_driver(vntenv *env, vntlp *lp, int64_t ngroups, int64_t nentries, const double *pref,
                           const int64_t *begin, const int32_t *index, const char *kind, int32_t *group_status,
                           int method, int64_t known);
int conflict_refine_continue(vntenv *env, vntlp *lp, int64_t ngroups, int64_t nentries, const double *pref,
                             const int64_t *begin, const int32_t *index, const char *kind, int32_t *group_status);
conflictresult *conflict_result_create(vntlp *lp, int status, int method, int64_t iterations, int64_t ngroups,
                                       int64_t nentries, const int64_t *begin, const int32_t *index, const char *kind,
                                       const int32_t *group_status, int *st);

// ---- IIS finder (conflict_iis.cpp) ----
// An irreducible infeasible subsystem of the problem's rows and bounds.
// filter allows the sensitivity filter and a partial result (kind 2) when a
// limit stops the model solve; warmstart starts the model from the
// problem's basis; precheck runs the activity test; rowpriority (null or one
// int per row) weighs the rows under CONFLICT_PRIORITIES. Status 0 or a
// limit code 1710 .. 1715 with a result: the counts and *result are set (the
// result is the caller's to keep on the problem); 1703 .. 1706 and failures
// (negated when already reported) leave them alone.
int iis_find(vntenv *env, vntlp *lp, int *rowcount, int *colcount, int filter, int warmstart, int precheck,
             const int32_t *rowpriority, iisresult **result);

// ---- the IIS road (conflict_iis_refine.cpp) ----
// The finder's row weight of a group preference: (int)(100000 / (p + 1)).
int32_t conflict_iis_weight(double pref);
// Refines the groups in one IIS search. On 0, *cstatus holds 30 .. 39 and,
// for 31 .. 39, group_status is filled. The problem is put back.
int conflict_refine_by_iis(vntenv *env, vntlp *lp, int caller, int64_t ngroups, int64_t nentries, const double *pref,
                           const int64_t *begin, const int32_t *index, const char *kind, int32_t *group_status,
                           int32_t *cstatus);

// ---- the conflict as a problem (conflict_clp.cpp) ----
// Builds the conflict kept on lp as a new problem named "<name>_conflict";
// *sumrow is 1 when its last row is the sum of the kept equality rows. The
// new problem is handed out even after a failure (the caller frees it).
int conflict_build_problem(vntenv *env, vntlp *lp, vntlp **out, int *sumrow);

// ---- entries (conflict_entries.cpp) ----
// The body of VNTrefineconflict (no handle checks); also the MIP-start
// refiner's. `requested` is the method asked for: CONFLICT_METHOD for
// the user's refinements, CONFLICT_MIPSTART for the MIP-start refiner's
// (the parameter's range holds no value for that mode).
int conflict_refine(vntenv *env, vntlp *lp, int requested, int *confnumrows_p, int *confnumcols_p);
// Runs body(env, data) as the job of a thread team of VNTEgetmaxthreads
// threads when called outside any parallel run, else directly on env. A C++
// exception never leaves the job (1001 for memory, 1003 otherwise).
int conflict_run_team(vntenv *env, int (*body)(vntenv *, void *), void *data);
// The group body without handle checks (`requested` as for conflict_refine).
int conflict_refine_groups(vntenv *env, vntlp *lp, int requested, int64_t ngroups, int64_t nentries, const double *pref,
                           const int64_t *begin, const int32_t *index, const char *kind);
// The 64-bit bodies of VNTrefineconflictext and VNTgetconflictext (own frame).
int conflict_refine_ext(vntenv *env, vntlp *lp, int64_t ngroups, int64_t nentries, const double *pref,
                        const int64_t *begin, const int32_t *index, const char *kind);
int conflict_get_groups(vntenv *env, vntlp *lp, int32_t *grpstat, int64_t begin, int64_t end);
// The body of VNTrefinemipstartconflictext with 64-bit beginnings (own
// frame and thread team); the 64-bit family calls it directly.
int mipstart_refine_ext_core(vntenv *env, vntlp *lp, int mipstartindex, int64_t grpcnt, int64_t concnt,
                             const double *grppref, const int64_t *grpbeg, const int32_t *concind, const char *contype);
// Builds the default groups of VNTrefineconflict.
int conflict_default_groups(vntenv *env, vntlp *lp, std::vector<double> *pref, std::vector<int64_t> *begin,
                            std::vector<int32_t> *index, std::vector<char> *kind);
