// MIP presolve: the driver that runs the LP and MIP reductions on the
// presolve record of a mixed-integer problem, the small reductions it runs
// inline, bound strengthening, the integer-row reductions, the SOS presolve
// and the MIP data of the reduced problem.
//
// The driver works on the LP presolve record (`presolvestate`) with its MIP
// fields filled: column types ('C' continuous, 'c' continuous member of an
// SOS, every other letter integer), the integrality tolerance, the per-row
// count of integer entries (`row_int_len`), the column flag words
// (`col_locks`, SOS bits 0x200/0x400/0x800) and the SOS record below.
//
// Its pending lists are those of the LP presolve: the inner rounds run in
// the pass generation of the lists (state 1), the rest of a pass in the
// cycle generation (state 2); an inner round ends with `pre_end_pass`, a
// pass with `pre_end_cycle`, an aggregator step with `pre_end_aggregation`.
#pragma once
#include <cstdint>
#include <string>

struct vntenv;
struct vntlp;
struct detclock;
struct presolvestate;

// ---- limits and tolerances ----

constexpr double MIPPRE_INF = 1e20;
constexpr double MIPPRE_ZERO = 1e-13;
constexpr double MIPPRE_DATA_TOL = 1e-10;
// Outward factors that keep activity sums over bounds safe.
constexpr double MIPPRE_WIDEN_UP = 1.0000000000000002;
constexpr double MIPPRE_WIDEN_DOWN = 0.9999999999999997;
// A bound change counts as progress for the outer rounds only when it
// shrinks the domain by this fraction or makes a bound finite; and the outer
// rounds are capped (bound-only progress in small steps on wide domains
// would otherwise rerun them practically for ever).
constexpr double MIPPRE_PROGRESS_SHRINK = 1e-3;
constexpr int32_t MIPPRE_MAX_OUTER_ROUNDS = 100;

// Column flag bits of SOS members.
constexpr int32_t MIPPRE_SOS_MEMBER = 0x200;
constexpr int32_t MIPPRE_SOS_POSITIVE = 0x400;
constexpr int32_t MIPPRE_SOS_NEGATIVE = 0x800;
constexpr int32_t MIPPRE_SOS_BITS = 0xe00;

// The SOS sets while presolve works on them: one allocation (freed with the
// presolve record). A redundant set carries its type negated.
struct mippresos {
  int32_t count;
  char *types;    // '1' or '2'; -'1' / -'2' once redundant
  int64_t *beg;   // count + 1
  int32_t *ind;   // member columns
  double *wt;     // member weights
  int32_t *orig;  // index of the set in the user's problem
};

// ---- driver ----

// Presolves the MIP held in lp. Mode 0 full presolve (1 when the problem
// has range columns, indicators or special columns), 1 full presolve that
// always builds a reduced problem, 2 the record and the reduced problem
// without reductions. 0 with the record on lp; otherwise 1117, 1118, 1101,
// -5002 or an error status with the record freed.
int mippre_presolve(vntenv *env, vntlp *lp, int mode);
struct mippre_efforts;
// The same with the budgeted reductions' efforts starting from `start`
// instead of zero; *spent receives the efforts at the end of the run
// (tests and benchmarks).
int mippre_presolve(vntenv *env, vntlp *lp, int mode, const mippre_efforts &start, mippre_efforts *spent);
// Presolves lp's reduced problem red (null: the one lp's record holds) once
// more in mode 1 and folds the second record into lp's, so that lp's record
// leads from the newest reduced problem back to lp. Without a record lp is
// presolved in mode 0; a record without a reduced problem is left alone.
// 0, 1002, 1009, 1023, 3003 (lp or red not a MIP), 9013 (red not lp's
// reduced problem, or already presolved itself), or a status of MIP
// presolve (lp's record is then unchanged).
int pre_represolve_mip(vntenv *env, vntlp *lp, vntlp *red);
// Fills the MIP fields of a freshly loaded record from lp. 0 or 1001.
int mippre_load_mip_data(vntenv *env, vntlp *lp, presolvestate *ps);

// Work spent by the reductions that keep a budget across the passes of a
// run: each call adds the fraction of its budget it used, and the driver
// stops calling a reduction once its sum reaches the limit.
constexpr double MIPPRE_EFFORT_LIMIT = 10.0;
struct mippre_efforts {
  double sparsify = 0, nested = 0, probe = 0;
  int32_t sparsify_calls = 0, nested_calls = 0, probe_calls = 0;
  // Calls of the singleton-column dual step.
  int32_t singleton_calls = 0;
  // What probing found: binaries fixed, bounds tightened, columns tied,
  // and the ticks it charged.
  int64_t probe_fixed = 0, probe_bounds = 0, probe_ties = 0;
  // Coefficients of probed binaries strengthened by probing.
  int64_t probe_coefs = 0;
  uint64_t probe_ticks = 0;
};

// ---- pending lists ----

// The rows or columns a step visits: in incremental mode the list of the
// current stage (the entries listed when it began and those marked since)
// when it is shorter than the whole range, else the range.
struct mippre_scan {
  const int32_t *list;
  int32_t count;
  int32_t at(int32_t k) const { return list ? list[k] : k; }
};
// Rows / columns of the inner stage (the pass generation of the lists).
mippre_scan mippre_inner_rows(const presolvestate *ps);
mippre_scan mippre_inner_cols(const presolvestate *ps, int32_t total);
// Rows / columns of the pass stage (the cycle generation).
mippre_scan mippre_pass_rows(const presolvestate *ps);
mippre_scan mippre_pass_cols(const presolvestate *ps, int32_t total);

// ---- inline reductions ----

void mippre_mark_row_and_column(presolvestate *ps, int32_t row, int32_t col);
// Coefficient tightening of inequality rows on integer columns.
void mippre_tighten_row_coefficients(presolvestate *ps, detclock *clock);
// Integer columns with bounds exactly [0, 1] become binaries.
void mippre_retype_binaries(presolvestate *ps, detclock *clock);
// Bounds of non-binary columns moved to those their rows imply.
void mippre_final_implied_bounds(presolvestate *ps, detclock *clock);
// Values within 1e-10 of a multiple of 1/300 snapped to it (both matrix
// copies, bounds, right-hand sides); the activity sums are recomputed.
// (The overload with a row snaps a row's coefficients to its room or
// excess; see coefficient tightening below.)
void mippre_snap_coefficients(presolvestate *ps, detclock *clock);
double mippre_snap_value(double v);

// ---- row editing shared by the row reductions ----

// Column j is continuous ('C', or 'c' for a continuous SOS member).
inline bool mippre_is_continuous(const char *ctype, int32_t j) { return !ctype || ctype[j] == 'C' || ctype[j] == 'c'; }
// Column j is a general integer ('I', or 'i').
inline bool mippre_is_general_integer(const char *ctype, int32_t j) {
  return ctype && (ctype[j] == 'I' || ctype[j] == 'i');
}
// The one way a row reduction changes a single coefficient: the coefficient
// of column j in row i goes from oldv to newv. Keeps the row's activity sums
// and infinite counts, the column-wise copy (a zero removes the entry and
// lowers the column's active count), the changed-coefficient count and the
// pending lists consistent. The caller stores newv in the row-wise copy and,
// when entries went to zero, refreshes the row.
void mippre_change_coefficient(presolvestate *ps, int32_t i, int32_t j, detclock *clock, double oldv, double newv);
// The one way a row is brought up to date after its coefficients changed:
// drops zero entries and entries of removed columns from the row-wise copy,
// recounts the active and integer entries, recomputes the activity sums
// from the current bounds; an empty row whose right-hand side the empty
// activity satisfies is dropped, an empty violated row stays (length 0) for
// the empty-row step to report.
void mippre_refresh_row(presolvestate *ps, int32_t r, detclock *clock);

// ---- coefficient tightening of inequality rows ----

// Tightens the coefficients and right-hand sides of the inequality rows of
// the pass (every row when the pending lists are off) so that the integer
// points stay and the relaxation gets tighter. Returns the work charged.
uint64_t mippre_tighten_coefficients(presolvestate *ps, detclock *clock);
// The single rules, on one row; *changed is set to 1 when the row changed.
void mippre_snap_coefficients(presolvestate *ps, int32_t row, int *changed, detclock *clock);
void mippre_reduce_big_coefficients(presolvestate *ps, int32_t row, int *changed, detclock *clock);
// Replaces the row by its multiple x rounded to integers when the rounded
// row is valid and implies the old one.
void mippre_round_scaled_row(presolvestate *ps, int32_t row, int *changed, detclock *clock, double x);

// ---- rows combined with other rows ----

// Equality rows of more than two entries added in multiples to the rows
// that hold all their columns, cancelling the most entries. Adds the
// fraction of its work budget used, min(1, work / budget), to *effort.
// 0 or 1001.
int mippre_sparsify_equalities(vntenv *env, presolvestate *ps, double *effort);
// Adds the best multiple of equality row e to row r (which holds all of
// e's columns). dense: 2 x columns doubles, zero on entry and on return.
// *work grows by the work done.
void mippre_sparsify_row_pair(vntenv *env, presolvestate *ps, int32_t e, int32_t r, double *dense, double *work);
// Inequality rows whose support lies in another row with proportional
// coefficients: the implied row goes, an equality partner with one more
// column turns the row into a bound, a binary partner column is tightened.
// Adds the fraction of its work budget used to *effort. 0, 1001, 1101 or the
// status of a failing row removal or column fixing.
int mippre_nested_row_pairs(vntenv *env, presolvestate *ps, double *effort);

// ---- binaries ----

// Binaries whose coefficient exceeds a row's slack form a clique; rows
// holding some of them are tightened, and a row made only of them becomes
// an equality when another row needs one of them at its bad value. 0 or
// 1001.
int mippre_dominant_binaries(vntenv *env, presolvestate *ps);
// A binary dominated by another binary (no cheaper, asks at least as much
// of every row) that cannot be 1 together with it is fixed at 0. Dual
// reduction. 0, 1001 or the status of a failing fixing.
int mippre_dominated_binaries(vntenv *env, presolvestate *ps);

// ---- optional reductions (off by default) ----

// Inequality rows of binaries only: the right-hand side lowered to the
// largest sum the coefficients reach, each coefficient raised as far as no
// 0/1 point of the row is lost (exact enumeration of the reachable sums; a
// row with 10000 or more of them is left alone). 0 or 1001.
int mippre_binary_knapsack_coefficients(vntenv *env, presolvestate *ps);

// Dual reductions from the column singletons of each row (linear MIPs,
// primal and dual reductions allowed, MIP_SINGLETON_STEP): continuous singletons of
// integral rows with unit coefficients and integral bounds become integers
// (binaries on [0, 1]); columns of several rows get the bounds past which
// their reduced cost, read from the rows' dual step functions, no longer
// favours the move. *count is -1 when the problem has at most 4 column
// singletons (the driver then stops calling the step), else the number of
// bounds changed. 0 or 1001.
int mippre_singleton_column_duals(vntenv *env, presolvestate *ps, int64_t *count);

// Hydraulic lifting (HYDRAULIC_LIFTING): each inequality row whose integer
// columns span fewer than 1e10 points gets its right-hand side and binary
// coefficients from one-row sub-MIPs solved exactly on a child environment;
// "Hydraulic lifting modified %lld coefficients" on the results channel
// when anything changed. 0, 1001 or the status of a failing call.
int mippre_hydraulic_lifting(vntenv *env, presolvestate *ps);

// Sparsification with fill (SPARSIFY_ROWS at 2): equality rows added in
// multiples of at most 20 to rows that share part of their columns, when
// the row loses at least two entries net; set-packing-like rows only when
// fewer than 3 entries remain. Nothing is printed. 0, 1001 or 1012.
int mippre_sparsify_with_fill(vntenv *env, presolvestate *ps);
// Packs the column-wise copy (entries of active rows only, columns in index
// order); with grow set and fewer than nonzeros + rows entry slots, the
// entry arrays of both copies grow to that many first. 0, 1001 or 1012.
int mippre_compact_columns(vntenv *env, presolvestate *ps, int grow);

// ---- bound strengthening ----

int mippre_bound_strengthening(vntenv *env, vntlp *lp, double *last_time, uint64_t *last_ticks);

// ---- integer rows ----

void mippre_count_integer_entries(presolvestate *ps, detclock *clock);
int mippre_integer_rows(vntenv *env, vntlp *lp);
int mippre_singleton_knapsack_fill(vntenv *env, vntlp *lp);
// The square of a binary is the binary itself: a binary whose only
// quadratic objective term is its own diagonal q gets q/2 added to its
// cost and loses the term (the objective is unchanged on every 0/1 value,
// and a Q that was not convex only through such terms becomes convex).
void mippre_binary_diagonal_to_linear(presolvestate *ps, detclock *clock);

// ---- quadratic constraints ----

// Adds lp's quadratic constraints to the reduced problem of its record over
// the kept columns, the terms of fixed columns folded into the linear part
// and the right-hand side (a constraint left linear becomes a row). Without
// a reduced problem every constraint must hold at the fixed point: 1117
// otherwise. 0, 1117 or an error status.
int mippre_copy_qconstrs_to_reduced(vntenv *env, vntlp *lp);

// ---- SOS presolve ----

int mippre_sos_presolve(vntenv *env, vntlp *lp, presolvestate *ps);
void mippre_mark_sos_members(presolvestate *ps, int32_t *flags, detclock *clock);

// ---- MIP data of the reduced problem ----

// Gives the reduced problem red its column types, the SOS sets that
// survived (renumbered) and the user's priority order restricted to the
// kept columns. map: reduced index per original column or negative; sos:
// the detached SOS record (may be null). 0 or a status.
int mippre_copy_mip_data_to_reduced(vntenv *env, vntlp *lp, vntlp *red, const int32_t *map, const char *ctype,
                                    const mippresos *sos);

// Maps the reduced problem's incumbent back to lp and offers it to lp's
// incumbent store; when presolve removed every row and column, the one
// point it left, checked against the lazy constraints and the cutoff first
// (1117 when it fails them and lp has no incumbent). lp's solver state
// then takes the reduced search's results (mippre_copy_search_results), or,
// without a reduced problem, becomes a search solved before any node: no
// nodes or iterations, root value and best bound the point's objective.
// 0, 1117, 1103 (no presolve record), 1001.
int mippre_unpresolve_incumbent(vntenv *env, vntlp *lp);
// The results of red's search (node and iteration counts, open nodes, cut
// counts, root values, best bound) in lp's solver state, objective values
// turned into lp's sense. Nothing when either state is missing.
void mippre_copy_search_results(const vntlp *red, vntlp *lp);

// ---- consistency check ----

// Checks the record's invariants: both matrix copies agree on the active
// entries, the active counts, the integer counts and the activity sums
// (within a relative 1e-9). True when they hold; otherwise *why says what
// broke. Used by tests after every reduction.
bool mippre_check_record(const presolvestate *ps, std::string *why);
// When set on env (env->presolvechecks; children inherit it), the driver
// runs the check after every step and fails with VNTERR_NO_MEMORY on a
// broken record; mippre_check_failure tells why (empty while it held).
void mippre_set_debug_checks(vntenv *env, bool on);
const char *mippre_check_failure(const vntenv *env);

// VNTpresolve of a problem with general constraints that have a
// linearisation or with semi-continuous columns (not a QP or QCP): presolve
// (MIP or LP, by the copy's type) runs on a linearised private copy whose
// record the problem then holds. *handled 0: the problem is not such a
// problem, or its indicator constraints (its own or those of the
// linearisation) have no finite big-M rows; nothing was done, and the
// caller presolves the problem itself.
int mippre_presolve_linearized(vntenv *env, vntlp *lp, int method, int *handled);
