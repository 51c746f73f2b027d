// The light machinery every presolve pass works with: row activity sums,
// pending lists of changed rows and columns, fixing a column at a value
// and relaxing a bound, removing a row with the settling of the columns it
// empties, and the fixed/empty column and empty row reductions.
//
// Conventions: bounds of magnitude 1e20 or more are infinite; a row or
// column is active while its length (`row_len`, `col_len`) is not negative;
// every routine returns 0 to go on, 1101 when the problem is proven
// infeasible or unbounded, or the status of a failed push (1001).
//
// The entries the driver calls (pre_compute_row_activities, pre_fix_column,
// pre_mark_modified, pre_fixed_and_empty_columns, pre_empty_rows, the
// pending list set-up) are declared with the record in pre.h.
#pragma once
#include <cstdint>

#include "presolve/pre.h"

// Position codes of a column leaving the problem at a value.
enum { PRE_AT_LOWER = 0, PRE_AT_UPPER = 1, PRE_AT_ZERO = 2 };

// ---- messages ------------------------------------------------------------------

// Messages that name a row or column are printed only while PRESOLVE_MESSAGES is
// on, for the user's own problem (internal_copy 0) and items of the user's
// (index below count).
bool pre_may_name(const vntenv *env, const presolvestate *rec, int64_t index, int64_t count);
// Prints fmt with the name of column j (and word as a second argument when
// given) on the results channel when pre_may_name allows it.
void pre_col_message(vntenv *env, const presolvestate *rec, int32_t j, const char *fmt, const char *word = nullptr);

// The same for row i of the user's rows (rows presolve added are never
// named).
void pre_row_message(vntenv *env, const presolvestate *rec, int32_t i, const char *fmt);

// ---- row activity sums ----------------------------------------------------

// The same over a problem's own matrix (all rows, all columns including
// range columns) with the given bounds into the given arrays.
void pre_problem_row_activities(const vntlp *lp, const double *lb, const double *ub, double *max_act, double *min_act,
                                int32_t *max_inf, int32_t *min_inf, detclock *clock);
// Stores in the reduced problem red the relaxed bound pair (implb, impub):
// its bounds with every bound a row already implies made infinite. 0 or
// 1001 (nothing stored).
int pre_relax_implied_bounds(vntlp *red, detclock *clock);
// Replaces the upper ('U') or lower (any other letter) bound of column j by
// the finite value newbound and updates the sums of its active rows; marks
// the column and its rows pending and counts a bound change.
void pre_update_row_activity(presolvestate *rec, int32_t j, char which, detclock *clock, double newbound);

// Moves the share of one bound of column j in the sums of its active rows
// from oldv to newv (either may be infinite); returns the entries visited.
uint64_t pre_move_bound_share(presolvestate *rec, int32_t j, int upper, double oldv, double newv);

// ---- pending lists ----------------------------------------------------------

// Largest |a| of column j over rows with a positive length; 0 when none.
double pre_column_max_abs(const presolvestate *rec, int32_t j, detclock *clock);

// The columns a step of the current pass or cycle needs to look at, from
// the lists of the current generation: the listed active columns (with
// with_columns) and the active columns of the listed active rows, without
// repeats, into the pending scratch array. *list_mode is false (count 0)
// while the lists are off or when they hold too much to pay off.
int32_t pre_gather_list_columns(presolvestate *rec, bool with_columns, bool *list_mode, detclock *clock);

// ---- fixing and relaxing a column -----------------------------------------------

// Moves the upper (upper != 0) or lower bound of column j to infinity and
// keeps the activity sums right.
void pre_relax_column_bound(presolvestate *rec, int32_t j, int upper, detclock *clock);

// ---- rows and columns ---------------------------------------------------------

// Settles column j: crossed bounds give 1101; a fixed column is recorded
// (fixed) and fixed; an empty column under dual reductions is fixed at the
// bound its cost points to (at_lower, at_upper), at zero (at_zero), or
// proven dual infeasible (1101). The rule of columns emptied by a row removal and of the
// fixed and empty column pass.
int pre_settle_column(vntenv *env, presolvestate *rec, int32_t j);
// Records column j leaving at a position (LP stack kind, or the primal
// stack in MIP mode) and takes it out of the problem with pre_fix_column.
int pre_record_and_fix(vntenv *env, presolvestate *rec, int32_t j, pre_kind kind, int pos);
// Removes row r from the matrix given (normally the record's row-wise copy);
// with settle set, every column it empties goes through pre_settle_column.
int pre_remove_row(vntenv *env, presolvestate *rec, const int64_t *row_beg, const int64_t *row_end,
                   const int32_t *col_ind, int32_t *row_len, int32_t *col_len, int32_t r, int settle);

// ---- row reductions, implied bounds, singleton columns, dual bounds ----------

// Column lock masks of col_locks: bits forbidding a move up, a move down,
// either, and any lock at all.
constexpr int32_t PRE_LOCK_UP = 0x12492;
constexpr int32_t PRE_LOCK_DOWN = 0x24924;
constexpr int32_t PRE_LOCK_MOVE = PRE_LOCK_UP | PRE_LOCK_DOWN;
constexpr int32_t PRE_LOCK_ANY = 0x3ffff;
// Flags of col_locks outside the locks: a column taken into an aggregate of
// proportional integer columns, and the aggregate column itself.
constexpr int32_t PRE_LOCK_GROUPED = 0x80000;
constexpr int32_t PRE_LOCK_AGGREGATE = 0x40000;

// Redundant, infeasible and forcing rows of the pass (forcing_min,
// forcing_max and the column kinds at_lower, at_upper). 0, 1101 or a failed push.
int pre_forcing_rows(vntenv *env, presolvestate *rec);
// True when every entry of [beg, end) whose column is active has a
// magnitude of at least max(tol, 1e-6) (in MIP mode also times the column's
// range).
bool pre_forcing_coefficients_ok(int64_t beg, int64_t end, const int32_t *col_ind, const double *val,
                                 const int32_t *col_len, const double *lb, double tol, const double *ub, int mip,
                                 detclock *clock);
// Rows with one active entry become bounds of their column (singleton_lower,
// singleton_upper, singleton_fix) or go as redundant. 0, 1101 or a failed push.
int pre_singleton_rows(vntenv *env, presolvestate *rec);

// Moves the lower (upper == 0) or upper bound of column j to newv and keeps
// the activity sums of its active rows right (changes rounded so that the
// sums stay outer bounds). Nothing when the change is not above 1e-10 and
// the bound stays as finite as it was. Returns true when the bound moved.
bool pre_shift_bound(presolvestate *rec, int32_t j, int upper, double newv, detclock *clock);

// Bounds that active row i implies for a column with entry a and bounds l,
// u (from the row's activity sums); -1e20 / 1e20 when the row implies none.
void pre_row_implied_bounds(const presolvestate *rec, int32_t i, double a, double l, double u, double *imp_lo,
                            double *imp_hi);
// Implied bounds of column j from its active rows with the bounds given;
// type 'C' or 'c' is continuous, any other rounds; with dual_flag the
// bounds the column's cost allows are added. Result 0.
int pre_implied_column_bounds(const presolvestate *rec, int32_t j, char type, const double *lb, const double *ub,
                              double *imp_lo, double *imp_hi, int dual_flag, detclock *clock);
// Rows that the implied bounds of their columns show redundant are removed;
// 1101 when they show a row infeasible.
int pre_row_bound_tightening(vntenv *env, presolvestate *rec);
// Finite working bounds for columns with infinite bounds, propagated
// through rows with at most one infinite share, then tightened by the
// implied bounds. Changes the record's activity sums (they count the
// propagated bounds): the caller recomputes them. 0 or 1001.
int pre_propagate_infinite_bounds(presolvestate *rec, double *ub_out, double *lb_out, detclock *clock);
// New bounds b (lower) and c (upper) for column j, applied when
// significant (relative 1e-6, or 1e-10 with tight), rounded for integer
// columns; counts changes into *changed when given. 0 or 1101.
int pre_tighten_column_bounds(vntenv *env, presolvestate *rec, int32_t j, int32_t row, int tight, int *changed,
                              double b, double c);

// Column singletons: free ones in equality rows substituted
// (free_singleton_lower, free_singleton_upper), implied-free ones removed
// with their row (implied_free).
int pre_free_column_singletons(vntenv *env, presolvestate *rec);
int pre_implied_free_singletons(vntenv *env, presolvestate *rec, int mode, const double *lb, const double *ub);
int pre_singleton_columns(vntenv *env, presolvestate *rec);

// Dual bounds of the rows from their senses and column singletons; columns
// fixed by the sign of their reduced cost (at_lower, at_upper), inequality rows
// whose dual cannot vanish made equalities. 0 or 1101.
int pre_dual_bound_reductions(vntenv *env, presolvestate *rec);
// Linearly dependent equality rows: removed when consistent within
// feas_tol, 1101 when off by more than 100 feas_tol. start 1 at the start of
// presolve, 0 at its end. 0, 1101 or 1001.
int pre_dependent_rows(vntenv *env, presolvestate *rec, int start);
// Pass count and list rebuild after a successful aggregator step: 0, or
// PRE_BUDGET_SPENT with the lists freed.
int pre_end_aggregation(vntenv *env, presolvestate *rec);
// Bound strengthening at the end of presolve: finite implied bounds moved
// into the column bounds with a margin (the `tightened` flags record
// which). 0, 1101 or 1001.
int pre_strengthen_bounds(vntenv *env, presolvestate *rec, double margin);
