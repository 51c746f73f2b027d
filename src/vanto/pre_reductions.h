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

#include "pre.h"

// Position codes of a column leaving the problem at a value.
enum { PRE_AT_LOWER = 0, PRE_AT_UPPER = 1, PRE_AT_ZERO = 2 };

// ---- messages ------------------------------------------------------------------

// Messages that name a row or column are printed only while hidden 1043 is
// on, for the user's own problem (internal_copy 0) and items of the user's
// (index below count).
bool pre_may_name(const vntenv *env, const presolvestate *rec, int64_t index, int64_t count);
// Prints fmt with the name of column j (and word as a second argument when
// given) on the results channel when pre_may_name allows it.
void pre_col_message(vntenv *env, const presolvestate *rec, int32_t j, const char *fmt, const char *word = nullptr);

// ---- row activity sums ----------------------------------------------------

// The same over a problem's own matrix (all rows, all columns including
// range columns) with the given bounds into the given arrays.
void pre_problem_row_activities(const vntlp *lp, const double *lb, const double *ub, double *max_act,
                                double *min_act, int32_t *max_inf, int32_t *min_inf, detclock *clock);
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

// ---- fixing and relaxing a column -----------------------------------------------

// Moves the upper (upper != 0) or lower bound of column j to infinity and
// keeps the activity sums right.
void pre_relax_column_bound(presolvestate *rec, int32_t j, int upper, detclock *clock);

// ---- rows and columns ---------------------------------------------------------

// Settles column j: crossed bounds give 1101; a fixed column is recorded
// (kind 3) and fixed; an empty column under dual reductions is fixed at the
// bound its cost points to (kinds 4, 5), at zero (kind 12), or proven dual
// infeasible (1101). The rule of columns emptied by a row removal and of the
// fixed and empty column pass.
int pre_settle_column(vntenv *env, presolvestate *rec, int32_t j);
// Records column j leaving at a position (LP stack kind, or the primal
// stack in MIP mode) and takes it out of the problem with pre_fix_column.
int pre_record_and_fix(vntenv *env, presolvestate *rec, int32_t j, int kind, int pos);
// Removes row r from the matrix given (normally the record's row-wise copy);
// with settle set, every column it empties goes through pre_settle_column.
int pre_remove_row(vntenv *env, presolvestate *rec, const int64_t *row_beg, const int64_t *row_end,
                   const int32_t *col_ind, int32_t *row_len, int32_t *col_len, int32_t r, int settle);
