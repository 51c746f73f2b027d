// Row-wise copy of [A I] for pivot rows and reduced costs, and the price
// refreshes that go with it.
//
// Variables of the copy: structural and range columns 0..ns-1, then one
// logical per row ns..n-1 (n = ns + m). Only the logicals the problem data
// hold (slacks and artificials, entries ns..ncolsused-1 of the slack list)
// ever appear in the copy. "Fixed" means class 2 in the simplex work record.
//
// Plain copy: every variable that is neither basic nor fixed; a structural
// column at its upper bound is stored negated. Blocked copy: every non-fixed
// variable with its own coefficients, entries of a row in increasing column
// order, cut into blocks of columns; status signs are applied when it is read.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"
#include "simplex/spx_workvec.h"

struct detclock;
struct vntenv;

struct rowcopy {
  int32_t valid;
  int64_t capacity;
  int32_t m;
  int32_t nblocks;         // 0 plain, B > 0 blocked
  int64_t *blockstart;     // (B + 1) * m, block-major; own allocation
  unsigned char *unitrow;  // m flags or null; own allocation
  int64_t *rowbeg;
  int64_t *rowend;
  int32_t *colind;
  double *val;
  long double *acc;  // n entries, zero between uses; own allocation
  int32_t nacc;
  // Plain copy: 1 when every value stored in row i is exactly 1.0, so that
  // the dense pivot row subtracts the multiplier without loading values
  // (r * 1.0 == r, the sums stay the same). Set by the fill, cleared by any
  // update that stores another value; m bytes carved with the arrays.
  unsigned char *onesrow;
  // Where the entries of the columns sit in a plain copy, so that an update
  // of a column finds its entries without a search of their rows: the slot
  // of the column file's entry p is slotof[p] (a logical k's entry:
  // slotof[keybase + k]), and keyof[q] is the entry held at slot q. Own
  // allocations of nkeys and capacity entries; set by the refill, made
  // from the copy at the first update after a fill (slots_ok 2 until
  // then), kept by the updates. An update checks the slot it reads
  // against the copy and searches the row when it does not hold the entry
  // (slots_ok 0: never read).
  int64_t *slotof;
  int64_t *keyof;
  int64_t nkeys;
  int64_t keybase;
  int32_t slots_ok;
};

// Fill modes.
enum { RC_PLAIN = 0, RC_BLOCKED = 1, RC_MATRIX = 2 };

// Thresholds of the layout choice.
constexpr int RC_BLOCKED_MIN_COLS = 24576;

int spx_rowcopy_build(vntlp *lp, detclock *clock);
int spx_rowcopy_fill(rowcopy *rc, vntlp *lp, const double *slb, const double *sub, int mode, detclock *clock);
rowcopy *spx_rowcopy_create(int m, int64_t capacity, int *status);
void spx_rowcopy_destroy(rowcopy **rcp);
int spx_rowcopy_alloc(vntlp *lp, int64_t capacity, detclock *clock);
int spx_rowcopy_alloc_accumulator(vntlp *lp);
void spx_rowcopy_free(vntlp *lp, detclock *clock);
void spx_rowcopy_invalidate(vntlp *lp);
void spx_rowcopy_clear_valid(vntlp *lp);

// Rows of the non-fixed structural columns of A, unsigned, each row in
// increasing column order: what every plain fill places before the
// statuses pick the nonbasic entries. Made once by a loop that refills
// its copy after every factorization on an unchanged matrix.
struct rowtemplate {
  int32_t m;
  int32_t ns;
  const int64_t *cbeg;  // the column file it was made from
  const int32_t *cind;
  const double *cval;
  int64_t nent;       // entries (those of the non-fixed columns)
  int64_t ncols;      // non-fixed structural columns
  int64_t *rowstart;  // m + 1
  int32_t *colind;
  double *val;
  int64_t *pos;         // the column file's position of each entry
  unsigned char *skip;  // ns flags: the column was fixed (left out)
};

rowtemplate *spx_rowtemplate_create(const vntlp *lp, detclock *clock);
void spx_rowtemplate_destroy(rowtemplate **tp);
// Makes the problem's row copy afresh for the current statuses, as
// spx_rowcopy_clear_valid and spx_rowcopy_build do (the same entries in the
// same order, the same charges to the clock), reading the rows from the
// template instead of transposing the column file. Falls back to that
// build whenever the template does not describe the problem's matrix and
// fixed columns or the build would make another kind of copy. 0 or the
// build's status.
int spx_rowcopy_refill(vntlp *lp, const rowtemplate *t, detclock *clock);
// Whether the problem's plain row copy, kept in step by the updates below,
// still holds the nonbasic entries the template and the statuses give (same
// matrix, same fixed columns, no other kind of copy due): then it serves as
// it is, in the order the updates left.
bool spx_rowcopy_current(const vntlp *lp, const rowtemplate *t, detclock *clock);

// Incremental updates of a valid plain copy (nothing otherwise).
void spx_rowcopy_add_column(vntlp *lp, int j, detclock *clock);
void spx_rowcopy_remove_column(vntlp *lp, int j, detclock *clock);
void spx_rowcopy_negate_column(vntlp *lp, int j, detclock *clock);
void spx_rowcopy_update_columns(vntlp *lp, int k, const int *list, int *marker, detclock *clock);

// alpha_j = -(rho . column j) over the copy's non-basic variables, into the
// work vector (dimension n: values and index list). counter, when given,
// grows by the copy entries visited.
void spx_compute_pivot_row(workvec *alpha, const packedvec *rho, rowcopy *rc, const int32_t *status, int64_t *counter,
                           detclock *clock);
// The same in double only; when the dense path runs the list holds the
// structural variables (below ns) first in increasing order and *nstruct
// their number, else -1. stats, when given, grows by the rows' lengths.
void spx_compute_pivot_row_split(int ns, workvec *alpha, const packedvec *rho, rowcopy *rc, const int32_t *status,
                                 int *nstruct, int64_t *stats, detclock *clock);

// y = B^-T c_B and every reduced cost d_j = g_j - sigma_j (y . column j)
// (g = signed costs or zero; basic and fixed variables keep g_j). c_B is the
// basic-cost vector of the solution record. 0, or 1258 without a factor,
// or the build's status.
int spx_compute_duals_and_djs(vntenv *env, vntlp *lp, double *y, double *d, const double *g, detclock *clock);
// The row-copy half of the above for a given y.
void spx_rowcopy_reduced_costs(const rowcopy *rc, const int32_t *status, int n, const double *y, double *d,
                               const double *g, detclock *clock);

// out = in (or 0) - sum over (j, t) of t * column j of the given column file.
void spx_subtract_columns(int m, double *out, const double *in, const packedvec *list, const int64_t *beg,
                          const int64_t *end, const int32_t *ind, const double *val, detclock *clock);
// The simplex work record's row vector minus t times column j of [A I].
void spx_rhs_subtract_column(vntlp *lp, int j, detclock *clock, double t);

// ---- price refresh ----
// The dual state's signed-cost array (one entry per variable: objective
// sense x working cost, negated at the upper bound; 1e37 for basic or
// classed variables); null without a dual state. It is the signed cost g of
// spx_compute_duals_and_djs.
double *spx_dual_signed_costs(const vntlp *lp);
// Refreshes variable j's entries in the active primal price array and in
// the dual signed-cost array (each only when its record exists).
void spx_refresh_column_prices(vntlp *lp, int j);
// Refreshes every entry of the active primal price array (the cost array of
// the devex, full or steepest-edge record).
void spx_refresh_all_prices(vntlp *lp, detclock *clock);
// Refreshes every entry of the dual signed-cost array and marks it loaded.
void spx_dual_load_ratio_values(vntlp *lp, detclock *clock);
// Before a factorization: columns the primal loop rejected (class 33) and
// rows the dual loop dropped (mark 33) are priced again and the counts
// return to 0.
void spx_refresh_marked_columns(vntlp *lp, detclock *clock);

// Problem helpers shared by the engine.
int spx_num_structural(const vntlp *lp);  // ns: structural and range columns
int spx_num_logical(const vntlp *lp);     // logicals present (slacks, artificials)
bool spx_is_fixed(const vntlp *lp, int j);
const int32_t *spx_status(const vntlp *lp);
// c_B: the basic costs by basis position that the solution record holds.
const double *spx_basic_costs(const vntlp *lp);
// Bounds of the basic variables by basis position.
const double *spx_basic_lower(const vntlp *lp);
const double *spx_basic_upper(const vntlp *lp);
