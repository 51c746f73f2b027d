// LP presolve: the presolve record a problem holds while it is presolved
// and afterwards (for unpresolve and the crush services), its two reduction
// stacks with the pooled allocator that owns every reduction record, and the
// operations of the presolve road: set-up and release of the record, loading
// the problem into it, the driver with its pass and cycle ends, the finish
// with its summary lines and the build of the reduced problem.
//
// Conventions:
// - a bound of magnitude 1e20 or more is infinite; reduction records hold
//   infinite bounds as -1e75 and 1e75;
// - 1e-10 is the zero tolerance of coefficients, bound ranges and activity
//   comparisons; entries of magnitude 1e-13 or less are not loaded;
// - row senses in the record are 'L', 'G' and 'E' (a ranged row is held as
//   'E' with its range column, an ordinary column of the record);
// - every presolve step returns an int status: 0 to go on, 1101 when
//   infeasibility or unboundedness is proven, 1001 on missing memory; the
//   first nonzero status ends the reductions.
#pragma once
#include <cstdint>

#include "vanto/vanto_errors.h"

struct vntenv;
struct vntlp;
struct detclock;

// ---- codes and constants ----

// Presolve outcome codes.
enum {
  PRE_INFEASIBLE_OR_UNBOUNDED = VNTERR_PRESLV_INForUNBD,
  PRE_ABORTED = VNTERR_PRESLV_ABORT,
  PRE_INFEASIBLE = VNTERR_PRESLV_INF,
  PRE_UNBOUNDED = VNTERR_PRESLV_UNBD,
  PRE_TIME_LIMIT = VNTERR_PRESLV_TIME_LIM,
  PRE_DETTIME_LIMIT = VNTERR_PRESLV_DETTIME_LIM,
};
// pre_end_pass / pre_end_cycle: the pass budget is spent.
constexpr int PRE_BUDGET_SPENT = -1;

constexpr double PRE_INF = 1e20;         // infinite bound
constexpr double PRE_ZERO = 1e-10;       // zero tolerance of coefficients and ranges
constexpr double PRE_LOAD_DROP = 1e-13;  // entries at or below this magnitude are not loaded
constexpr double PRE_REC_INF = 1e75;     // infinite bound inside a reduction record
constexpr int32_t PRE_NO_LIMIT = 2100000000;

// One term a*v of a bound on a row's activity: added to *sum, or the side
// marked infinite when the column bound v is infinite.
inline void pre_activity_term(double a, double v, double *sum, bool *finite) {
  if (v >= PRE_INF || v <= -PRE_INF)
    *finite = false;
  else
    *sum += a * v;
}

// Column status codes (0 or more: kept; after the reduced problem is built,
// its new index).
enum {
  PRE_COL_FIXED_LB = -1,  // fixed at its original lower bound (MIP mode)
  PRE_COL_FIXED_UB = -2,  // fixed at its original upper bound (MIP mode)
  PRE_COL_REMOVED = -3,
  PRE_COL_SUBST_EQ = -4,  // substituted out through an equality row (MIP mode)
  PRE_COL_DUAL = -5,      // removed by dual arguments; never overwritten
  PRE_COL_AT_LB = -6,     // removed at its original lower bound (LP mode)
  PRE_COL_AT_UB = -7,     // removed at its original upper bound (LP mode)
  PRE_COL_SUBST_INEQ = -8,
};
// Row status codes (0 kept; after the reduced problem is built, the new index
// or -1 for a removed row).
enum { PRE_ROW_SUBST = -2, PRE_ROW_REMOVED = -3 };

// State of the pending lists.
enum { PRE_LISTS_OFF = 0, PRE_LISTS_PASS = 1, PRE_LISTS_CYCLE = 2 };

// ---- reduction records ----

// Kinds of the records of the LP reduction stack, one per reduction the
// map back (unpresolve), the crush and the composition of two presolves
// replay. Scoped, so that a bare number is not a kind; the values are the
// ones the stack has always used (no file stores them).
enum class pre_kind : int32_t {
  // A column of zero cost removed with every row it is in, its value
  // rising toward its upper bound (unbounded below) until a row stops it.
  with_rows_up = 1,
  // The same toward its lower bound (unbounded above).
  with_rows_down = 2,
  // A column removed at a value: fixed, or empty without dual reductions.
  fixed = 3,
  // A column removed at its lower bound, where its cost points.
  at_lower = 4,
  // A column removed at its upper bound, where its cost points.
  at_upper = 5,
  // A singleton row turned into a lower bound of its column.
  singleton_lower = 6,
  // A singleton row turned into an upper bound of its column.
  singleton_upper = 7,
  // An equality singleton row fixing its column.
  singleton_fix = 8,
  // A forcing row at its minimum activity.
  forcing_min = 9,
  // A forcing row at its maximum activity.
  forcing_max = 10,
  // An implied-free column singleton removed with its row.
  implied_free = 11,
  // An empty column removed at zero (free, no cost).
  at_zero = 12,
  // A free column singleton substituted out of an equality row that stays
  // as an inequality keeping its lower bound.
  free_singleton_lower = 13,
  // The same, the row keeping its upper bound.
  free_singleton_upper = 14,
  // A column substituted out through an equality row by the aggregator.
  subst_eq = 15,
  // A doubleton row: the kept column's lower bound came from the
  // substituted one.
  doubleton_lower = 16,
  // The same for the upper bound.
  doubleton_upper = 17,
  // The same for both bounds.
  doubleton_both = 18,
  // Two duplicate columns made into one free column.
  duplicate_free = 19,
  // A column singleton kept as a bound on its row's dual.
  dual_bound = 20,
  // Two duplicate columns merged into the first, their ranges joined.
  duplicate_merged = 21,
  // Two parallel rows merged into one.
  parallel_rows = 22,
  // A column of a quadratic objective fixed at its minimiser strictly
  // inside its bounds.
  interior_fix = 23,
  // The quadratic partners of a fixed column; nothing to undo.
  q_partners = 24,
  // A column standing for the slack of a row.
  slack_column = 25,
  // A cone column shifted by a constant (index >= 0) or mirrored around
  // it (~index).
  cone_shift = 26,
  // A column substituted out through an inequality row, staying as the
  // row's slack.
  subst_ineq = 27,
  // The scaled squares of a cone without linear part.
  cone_squares = 28,
  // The part of a cone column's reduced cost taken from the cone
  // unpresolve's extra array.
  cone_extra = 29,
  // The rows of a factored cone with their problem-column entries (index
  // -1: the problem columns used).
  cone_factor_rows = 30,
  // A cone column's reduced cost carried over to another column.
  cone_carry = 31,
  // Marker on top of a cone column removed at a value (its index,
  // complemented when its flag is clear, and its working bounds).
  cone_marker = 32,
  // Companion of a forcing row read in the split reduced-cost mode.
  forcing_split = 33,
  // A cone column's lower bound tightened.
  cone_lower = 34,
  // A cone column's upper bound tightened.
  cone_upper = 35,
  // A cone bound on the lower side, spread over the other members.
  cone_bound_lower = 36,
  // A cone bound on the upper side, spread over the other members.
  cone_bound_upper = 37,
  // A two-sided cone bound, spread by the sign of the reduced cost.
  cone_bound_both = 38,
  // A column substituted by an affine relation to one other column (no
  // row involved): x[index] = val[0] * x[ind[0]] + value_b, count 1,
  // value_a the column's cost.
  affine = 39,
};

// A record of the LP reduction stack. The meaning of the three values and
// of the entries depends on the kind; for a removed column (fixed,
// at_lower, at_upper, at_zero): value_a its cost, value_b its lower bound
// or the value it left with, value_c its upper bound, the entries its
// (row, coefficient) pairs.
struct reductionrec {
  pre_kind kind;
  int32_t index;  // column or row (some kinds store the bitwise complement)
  int32_t count;  // entries in ind/val
  double value_a;
  double value_b;
  double value_c;
  reductionrec *next;  // next older record
  int32_t *ind;
  double *val;
};

// A record of the primal stack: a column fixed at a value (MIP mode).
struct fixrec {
  int32_t index;
  int32_t kind;  // -1: fixed at `value`
  double value;
  fixrec *next;
  int32_t *ind;
  double *val;
};

// One block the pool allocated; the list is the blocks' only owner.
struct poolblock {
  void *block;
  poolblock *next;
};

// Hands out record slots and entry arrays from large blocks.
struct reductionpool {
  int32_t recs_per_block;
  int64_t vals_per_block;
  int64_t inds_per_block;
  int64_t recs_used;
  int64_t vals_used;
  int64_t inds_used;
  char *rec_block;
  double *val_block;
  int32_t *ind_block;
};

// ---- the presolve record ----

// Columns a presolve added whose values follow from the columns before
// them (the cone columns of quadratic constraints), in creation order.
// Column col[k] takes, from the values w of the columns before it, with p
// over [beg[k], beg[k + 1]):
//   kind 0: (rhs[k] - sum val[p] w[ind[p]]) / coef[k]   (its defining row),
//   kind 1: sum val[p] w[ind[p]]^2                       (an epigraph).
struct preaddedcols {
  int32_t count;
  int32_t *col;
  char *kind;
  double *rhs, *coef;
  int64_t *beg;  // count + 1
  int32_t *ind;
  double *val;
};
void pre_free_added_cols(preaddedcols **defs);
struct presolvestate;
struct pre_cone_stages;
// Fills the added columns of ps's definitions in w (the record's column
// space), the user's columns already in place.
void pre_added_column_values(const presolvestate *ps, double *w);

struct presolvestate {
  // Method the reduced problem is built for (1 primal, 2 dual, 4 barrier,
  // -1 unspecified, 2100000000 sifting).
  int32_t method;
  // Parameter copies.
  int32_t preind;
  int32_t prepass;
  int32_t reduce;  // odd: primal reductions allowed; 2, 3: dual reductions allowed
  int32_t prelinear;
  int32_t keep_mode;      // 0 one-shot, 1 kept, 2 pinned during a change
  int32_t internal_copy;  // 0 the user's own problem (messages may name rows and columns)
  int32_t hydraulic_lifting, knapsack_coefs, mip_singleton_step, basic_presolve_estimate, agg_counting_sort, row_pairs;
  int32_t probe_binaries, clique_presolve, sparsify_rows, dominant_binaries, cone_sum_form;
  int32_t parallel_rows;
  double agg_pivot_ratio;
  double bigm_indicators;
  double bigm_row_limit;
  double agg_growth_limit;
  int32_t aggind;
  int32_t depind;
  int32_t dual_mode;  // -1 primal reduced problem, 0 undecided, 1 dual formed
  int32_t predual;
  int32_t coeredind;
  int32_t costed_singletons;
  int32_t bndstrenind;
  int32_t symmetry;
  int64_t aggfill;
  int32_t mip_mode;
  int32_t qpmakepsdind;
  double chol_pivot_shift;
  // Reduction counters.
  int32_t rows_removed, rows_added, cols_removed, cols_added;
  int64_t coefs_modified;
  int32_t mip_counter_a, mip_counter_b, mip_counter_c;
  int64_t substitutions;
  int64_t slack_substitutions;  // of them through inequality rows (subst_ineq)
  int64_t bound_changes;
  int64_t other_reductions;
  int32_t pass_limit;   // budget of pass and cycle ends (pre_end_pass / pre_end_cycle)
  int32_t passes_done;  // pass and cycle ends counted so far
  vntlp *reduced;       // the reduced problem, null until the finish builds it
  int32_t problem_marker;
  double obj_offset;
  double obj_sense;  // +1 minimise, -1 maximise
  // Column-wise matrix (entry positions 64-bit).
  int64_t *col_beg;                 // [C+1]
  int32_t *col_scratch;             // [C]
  int32_t *row_ind;                 // [NZ]
  double *col_val;                  // [NZ]
  double *lb, *ub;                  // [C] working bounds
  const double *orig_lb, *orig_ub;  // the user's bounds (read only)
  double *rhs;                      // [R]
  double *obj;                      // [C]
  // Quadratic objective (QP presolve only; null on the LP road).
  int64_t qnz;
  int64_t *q_beg;
  int32_t *q_cnt;
  int32_t *q_ind;
  double *q_val;
  double *q_diag;
  int32_t solutiontarget;
  int32_t q_separated;
  int32_t qp_make_separable;
  int32_t qp_require_psd;
  int32_t strict_convexity;
  char *sense;  // [R]
  char *ctype;  // [C] MIP only
  // Names: pointers into the record's own stores (or the problem's when the
  // record has no store); null when the problem has no names.
  char **col_names;
  char *col_name_store;
  int64_t col_name_store_size;
  char **row_names;
  char *row_name_store;
  int64_t row_name_store_size;
  int32_t *row_status;  // [R]
  int32_t *col_status;  // [C]
  int32_t sos_count;
  int32_t *sos_map;
  fixrec *fix_stack;        // primal stack, newest first
  reductionrec *red_stack;  // LP reduction stack, newest first
  double *agg_work;
  int32_t *col_map;
  int32_t *col_map_rev;
  int32_t *col_map_same;  // record column -> reduced column it passes to unchanged, or -1
  double *removed_values;
  int32_t thread_count;
  void **thread_work_a;
  void **thread_work_b;
  int32_t nrows;
  int32_t orig_struct_cols;
  int32_t ncols;
  int32_t orig_cols;  // columns of the user's problem including range columns
  int32_t nqconstr;
  int32_t start_cols;
  int64_t nnz;
  int32_t row_cap, col_cap;
  int64_t nz_cap;
  int32_t mip;
  int32_t int_cols;
  double feas_tol;
  double int_tol;
  double opt_tol;
  double final_bound_margin;
  int32_t sep_added;
  int32_t pair_count;
  int32_t *pair_first;
  int32_t *pair_second;
  double *pair_ratio;
  void *agg_union;
  void *coefred_cache;
  // Frees coefred_cache, set with it by the MIP presolve that builds it;
  // without one the cache is freed as one block.
  void (*coefred_release)(void **cache);
  int64_t *col_end;  // [C]
  // Row-wise matrix.
  int64_t *row_beg;  // [R+1]
  int64_t *row_end;  // [R]
  int32_t *col_ind;  // [NZ]
  double *row_val;   // [NZ]
  int32_t *row_len;  // [R] active entries; negative for a removed row
  int32_t *col_len;  // [C] active entries; negative for a removed column
  // Row activity sums.
  double *max_act;
  int32_t *max_inf;
  double *min_act;
  int32_t *min_inf;
  int32_t *row_int_len;
  double *dual_lo, *dual_hi;  // bounds on the row duals
  char *tightened;            // bit 2 lower, bit 1 upper moved by bound strengthening
  int32_t *col_locks;
  double *ref_x;
  reductionpool *pool;
  poolblock *pool_blocks;
  void *cone_data;
  int32_t *cone_index;
  // Definitions of the cone columns, for the crush of user points.
  preaddedcols *added_cols;
  void *sos;
  void *indicators;
  // Pending lists.
  int32_t pending_state;
  int32_t pass_col_snapshot, pass_col_live, pass_row_snapshot, pass_row_live;
  int32_t cycle_col_snapshot, cycle_col_live, cycle_row_snapshot, cycle_row_live;
  unsigned char *pass_col_flags, *pass_row_flags, *cycle_col_flags, *cycle_row_flags;
  int32_t *pass_col_list, *pass_row_list, *cycle_col_list, *cycle_row_list;
  int32_t *pending_scratch;
  int32_t cone_inexact;
  int32_t cone_mode;
  // Cone mode: the cone layer's view of its cone record during a run (null
  // otherwise), for the marker records of removed cone columns and forcing
  // rows.
  const pre_cone_stages *cone_stages;
  // Set when the presolve rewrote the model in a way its duals cannot be
  // mapped back through (the binary reformulation of quadratic
  // constraints): the map back then reports no duals.
  int32_t model_changed;
  // Per column of the record, set for a column of a cone the reduced
  // problem keeps (null otherwise): its reduced cost there carries the
  // cone's dual, which the bound kinds must not hand to a row.
  unsigned char *cone_cols;
  vntlp *problem;  // the problem that holds the record
  // A record built on a linearised private copy of a problem with general
  // constraints or semi-continuous columns: the copy (it holds the record
  // too, and the record owns it) and the user's problem that holds the
  // record. Only the user's problem frees the record; null otherwise.
  vntlp *lin_work;
  vntlp *lin_owner;
  // Number of later presolves of the reduced problem composed into this
  // record (pre_compose_records).
  int32_t composed;
};

// ---- record (set-up, release) ----

// Builds the record of `lp` for `method` and attaches it (an earlier record
// is freed first). 0, 1001, 1012. A failure leaves the partly built record
// attached; the caller frees it with pre_free_presolve.
int pre_create_presolve(vntenv *env, vntlp *lp, int method, int mip_mode);
// The linearised copy whose record lp holds (see lin_work), or null.
vntlp *pre_linearized_work(const vntlp *lp);
// Hands the record of the linearised copy `work` to lp (any record of lp
// freed first); lp owns the copy from then on. The record is one-shot.
void pre_attach_linearized(vntenv *env, vntlp *lp, vntlp *work);
// Whether lp holds a presolve record made for `method` under the presolve
// settings env holds now (PREIND, PREPASS, PREDUAL, REDUCE, PRELINEAR,
// AGGIND, DEPIND, AGGFILL); 1 or 0.
int pre_record_matches(const vntenv *env, const vntlp *lp, int method);
// Frees the record of lp with everything it owns (the reduced problem too)
// and nulls lp->presolve; nothing when there is no record or keep_mode is 2.
void pre_free_presolve(vntenv *env, vntlp *lp);
// Installs the hooks through which changes of a problem reach its kept
// presolved model (once; the record's own hook installation calls it while
// the library loads).
void pre_keep_install_hooks();
// Carries objective changes of the user's problem (columns kept in the
// reduced problem) into the kept reduced problem: each reduced cost moves by
// the change of the user's cost. 0, 1001 or the status of the change.
int prob_chgobj_presolved(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals);
// Frees the arrays only needed while reducing (the row-wise copy and
// max_act too unless keep_rowwise is set).
void pre_free_work_arrays(presolvestate *ps, int keep_rowwise);
// Frees the remaining working records after the finish.
void pre_free_extras(presolvestate *ps);
// 1 when REDUCE allows dual reductions (2 or 3).
int pre_dual_reductions_allowed(const vntenv *env);
// Loads the working problem into a freshly allocated record. 0, 1001, 1012.
int pre_load_problem(vntenv *env, vntlp *lp, presolvestate *ps, int nrows, int ncols);

// ---- dual formulation ----

// Decides from the active rows and columns whether the reduced problem is
// handed over as its dual (sets dual_mode to 1 or -1). 0 or 1001.
int pre_choose_dual_formulation(vntenv *env, presolvestate *ps);
// Bounds on the row duals from the row senses, tightened by the column
// singletons they absorb (those columns leave the problem). 0 or a status.
int pre_dual_formulation_bounds(vntenv *env, presolvestate *ps);
// Rewrites the compacted working arrays of lp's record (n columns, m rows,
// objective sense s) into the dual LP: *ncols, *nrows, *objsen become
// m + t, n and -s. 0, 1001 or 1012.
int pre_form_dual_reduced(vntlp *lp, int *ncols, int *nrows, int *objsen, detclock *clock);

// Row-wise copy of a column-wise matrix: row i gets a slot of counts[i]
// entries (negative counts as 0) in row order of the columns; entries of
// magnitude at most `tol` are dropped (rows then keep spare room at the end
// of their slot). Column indices ascend within each row.
void pre_transpose_sparse(int m, int n, const int32_t *counts, const int64_t *beg, const int64_t *end,
                          const int32_t *ind, const double *val, double tol, int64_t *rbeg, int64_t *rend,
                          int32_t *rind, double *rval, detclock *clock);

// ---- reduction stacks ----

// Sizes the pool from (rows + columns) and the entry count with the block
// fraction f, and takes the first blocks; blocks that cannot be had leave
// the pool empty (no error). 0 or 1001 (no pool record).
int pre_pool_init(presolvestate *ps, int64_t rows_cols, int64_t nnz, double f);
// Frees every block the pool took, then the pool record.
void pre_pool_free(presolvestate *ps);

// Takes a record slot with room for n entries (no arrays when n <= 0)
// without pushing it; null when a block cannot be had.
reductionrec *pre_alloc_reduction(presolvestate *ps, int n);
// Pushes a column reduction on the LP stack. n is the number of the
// column's active entries (copied from the presolve matrix), or 0. A bound
// choice 0/1/2 says the column leaves at `lower_or_value` / `upper` / 0 and
// sets its status (-3, -6 or -7; -5 kept); a negative choice leaves it.
// 0 or 1001.
int pre_push_reduction(presolvestate *ps, int index, pre_kind kind, int n, double cost, double lower_or_value,
                       double upper, int bound_choice, detclock *clock);
// Pushes a record with room for n entries and the given fields; *out is the
// record (null on failure) for the caller to fill the entries. 0 or 1001.
int pre_push_reduction_values(presolvestate *ps, int n, reductionrec **out, pre_kind kind, int index, int count,
                              double value_a, double value_b, double value_c);
// Records a column fixed at a value on the primal stack. 0 or 1001.
int pre_push_fixed_column(presolvestate *ps, int col, double value);

// ---- progress, driver ----

// Progress lines, LP callback (where-from 7) and the abort test: 0 to go
// on, 1106, 1123, 1124 or another status of the abort test.
int pre_check_progress(vntenv *env, vntlp *lp, double *last_time, uint64_t *last_ticks);
// Presolves the LP held in lp for `method`. 0 when the record stays on lp
// (with a reduced problem, or none when every row and column went; the
// record is freed when nothing was reduced); otherwise an outcome code or
// error with the record freed.
int pre_presolve_lp(vntenv *env, vntlp *lp, int method);
// The end of a presolve run with status st: the record freed on failure, the
// status mapped to its outcome code, "infeasible or unbounded" narrowed to
// infeasible when no dual reduction ran (`dual` false).
int pre_close_run(vntenv *env, vntlp *lp, int st, bool dual);
// End of a pass / a cycle: 0, PRE_BUDGET_SPENT, or 1101 (reference point
// violated). Nothing while the pending lists are off.
int pre_end_pass(vntenv *env, presolvestate *ps);
int pre_end_cycle(vntenv *env, presolvestate *ps);
// Allocates the pending lists when PRESOLVE_PENDING_LISTS is on and the
// presolve matrix has at least 10 rows and 10 columns, and lists every row
// and column in both generations (state 1). 0 or 1001 (list state 0; the
// arrays obtained stay for pre_free_pending_lists).
int pre_alloc_pending_lists(vntenv *env, presolvestate *ps);
// Frees the pending lists and sets the list state to 0.
void pre_free_pending_lists(presolvestate *ps);

// One application of the aggregator on the problem's presolve record
// (substitutions through equality rows). 0, 1001 or an abort status.
int pre_aggregate(vntenv *env, vntlp *lp, double start_time, uint64_t start_ticks, int barrier);

// ---- composition ----

// Folds the record of lp's reduced problem (that problem presolved again)
// into lp's record: the second record's reductions renumbered into lp's
// column and row spaces on top of lp's LP stack, the codes mapping straight
// to the newest reduced problem, which becomes lp's reduced problem; the
// first reduced problem is freed with its record and every cache of lp's
// record is dropped. *composed is 0 (and nothing changed) when the second
// record holds reductions that cannot be carried over or does not fit lp's
// record. 0 or 1001.
int pre_compose_records(vntenv *env, vntlp *lp, int *composed);

// ---- finish and reduced problem ----

// Ends a presolve run: summary lines, recount, and either the reduced
// problem, a record without one (all rows and columns eliminated) or the
// record freed (nothing reduced). 0 or a status (record left for the caller).
int pre_finish_reduced_problem(vntenv *env, vntlp *lp, presolvestate *ps);
// The symmetric-pattern step that ends a MIP presolve (after the reduced
// problem received its MIP data): under SYMMETRY 1, reduction mode 3, no
// indicators and a primal reduced problem without quadratic parts, the
// step `patterns` (the presolve mode of symmetric patterns, given by the
// MIP presolve) orders interchangeable blocks of the reduced problem
// (bounds, ordering rows); with rows added and presolve messages on, the
// reduced sizes are printed again. 0 or the step's status.
using pre_pattern_fn = int (*)(vntenv *env, vntlp *reduced, int *out);
int pre_finish_patterns(vntenv *env, vntlp *lp, presolvestate *ps, pre_pattern_fn patterns);
// Compacts the record into the reduced problem (ps->reduced). Row and
// column statuses become the maps to the reduced indices.
int pre_build_reduced_problem(vntenv *env, vntlp *lp);
// Reallocates the record's per-column, per-row and entry arrays of the
// reduced problem to n columns, m rows and nnz entries. 0 or 1001.
int pre_shrink_presolve_arrays(presolvestate *ps, int n, int m, int64_t nnz);

// ---- reductions, activity sums, pending marks and unpresolve ----

// Recomputes the row activity sums of the presolve matrix.
void pre_compute_row_activities(presolvestate *ps, detclock *clock);
// Fixed columns and empty columns of the record; 0, 1101 or 1001.
int pre_fixed_and_empty_columns(vntenv *env, presolvestate *ps);
// Empty rows of the problem's record: removes feasible ones, 1101 for an
// infeasible one.
int pre_empty_rows(vntenv *env, vntlp *lp);
// Fixes column j at its lower bound (pos 0), upper bound (1) or 0 (2) and
// takes it out of the presolve matrix (the caller pushes its record first).
int pre_fix_column(vntenv *env, presolvestate *ps, int j, int pos);
// Marks row or column `index` (a column when `col` is nonzero) and its
// neighbours modified for the pending lists; nothing while they are off.
void pre_mark_modified(presolvestate *ps, int index, int col, int skip_self, detclock *clock);
// The presolve of a problem with quadratic constraints, installed once at
// load by the subsystem that owns them (null: such problems are refused).
using pre_qcp_presolve_fn = int (*)(vntenv *env, vntlp *lp, int method);
void pre_set_qcp_presolve(pre_qcp_presolve_fn fn);
pre_qcp_presolve_fn pre_get_qcp_presolve();
// Stages the presolve of a problem with quadratic constraints adds to an
// LP presolve run: setup runs on the freshly loaded record (before any
// reduction), finish builds the reduced problem in place of the LP
// finish. Each returns 0 or a status that ends the run.
struct pre_cone_stages {
  int (*setup)(vntenv *env, vntlp *lp, presolvestate *ps);
  int (*finish)(vntenv *env, vntlp *lp, presolvestate *ps);
  // Whether the aggregator runs under VNT_PARAM_AGGIND -1 (automatic),
  // and whether free column singletons are removed.
  int aggregate_by_default;
  int free_column_singletons;
  // No reductions: the set-up and the finish alone (the model rewritten in
  // the form a solver needs while presolve itself is off).
  int rewrite_only;
  // Column j in the cone record: -1 when it belongs to no cone, otherwise
  // its per-column flag (0 or 1); a non-null left_at is recorded as the
  // value at which the column left. Null: no cone record.
  int (*cone_member)(presolvestate *ps, int32_t j, const double *left_at);
};
// pre_presolve_lp with the stages of stages (null: pre_presolve_lp).
int pre_presolve_lp_staged(vntenv *env, vntlp *lp, int method, const pre_cone_stages *stages);
// The map back of such a problem's solution (pre_unpresolve kind 3),
// installed by the same subsystem (null: kind 3 gives 1103).
using pre_qcp_unpresolve_fn = int (*)(vntenv *env, vntlp *lp);
void pre_set_qcp_unpresolve(pre_qcp_unpresolve_fn fn);
pre_qcp_unpresolve_fn pre_get_qcp_unpresolve();

// Maps the solution of the reduced problem back to lp (kind 0: LP with
// basis, installed as a start; kind 1: values only; kind 3: the solution
// of a problem whose quadratic constraints became cones, stored in lp's
// solution record). Needs a presolve record.
// A QP presolved for the barrier (record method 4) is mapped back by values
// only whatever the kind: its reduced problem has no simplex basis.
int pre_unpresolve(vntenv *env, vntlp *lp, int kind);

// ---- the quadratic objective ----

// Services of the subsystem that owns Q, installed once while the library
// loads; null members (or no table) leave a record without Q.
struct pre_qp_services {
  // Before the record's arrays are allocated: the convexity test and the
  // choice of the separable form; *rows, *cols, *nz receive the room the
  // form adds. 0, 1122, a limit code (1123, 1106, 1124) or -5002 (printed).
  int (*prepare)(vntenv *env, vntlp *lp, presolvestate *ps, int32_t *rows, int32_t *cols, int64_t *nz);
  // After the matrix is loaded: Q into the record (diagonal, full copy or
  // separable form) with the quadratic lock group set. 0 or 1001.
  int (*load)(vntenv *env, vntlp *lp, presolvestate *ps);
  // The reduced problem red gets the record's Q (renumbered). 0 or a status.
  int (*install_reduced)(vntenv *env, vntlp *lp, presolvestate *ps, vntlp *red);
  // Fixing of columns whose only objective term besides the cost is their
  // own diagonal, followed by pre_fixed_and_empty_columns.
  int (*fix_objective_columns)(vntenv *env, presolvestate *ps);
};
void pre_set_qp_services(const pre_qp_services *services);
const pre_qp_services *pre_get_qp_services();
// The record carries a quadratic objective.
inline bool pre_record_has_q(const presolvestate *ps) { return ps->q_beg || ps->q_diag; }
// pre_fixed_and_empty_columns, or the QP column fixing when the record
// carries Q.
int pre_fixed_columns_pass(vntenv *env, presolvestate *ps);
// Column j fixed at a value strictly inside its bounds (interior_fix): value_a
// its reduced cost, value_b the value. 0 or 1001.
int pre_push_interior_fix(presolvestate *ps, int j, double value, double reduced_cost);
// Quadratic lock group of col_locks: both moves of a column with Q entries
// are forbidden to the LP passes.
constexpr int32_t PRE_LOCK_QUADRATIC = 0x38;
