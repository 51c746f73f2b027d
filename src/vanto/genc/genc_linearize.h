// Linearisation of general constraints and semi-continuous columns on a
// private copy of a problem, and the crush list that carries points between
// the user's problem and the linearised one.
//
// Each kind with a linearise operation replaces its constraints by rows,
// columns, SOS sets and indicator constraints, and leaves a crush record on
// the problem's crush list. The crush operation of a record computes the
// values of the columns its linearisation added from a point over the
// columns that existed before; the uncrush operation moves a point of the
// linearised problem back onto the user's constraint (for formulations that
// leave the resultant free on one side).
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;

// The operations of one kind of crush record.
struct crushops {
  // Writes the added columns' values from the earlier columns' values; the
  // markers (null or one int per column, 0: value unknown) gain nonzero
  // entries for the columns written.
  int (*crush)(vntenv *env, const void *rec, double *x, int32_t *markers);
  // Moves a point of the linearised problem onto the user's constraint.
  int (*uncrush)(vntenv *env, const void *rec, double *x);
  void (*free)(void **rec);
};

struct crushnode {
  crushnode *next;
  crushnode *prev;
  const crushops *ops;
  void *data;
};

// The crush list of a problem and its linearisation marks (bit 1: a private
// copy made for linearisation; bit 4: linearised).
struct gccrushlist {
  crushnode *head;
  crushnode *tail;
  int32_t marks;
};

constexpr int32_t GENC_MARK_COPY = 1;
constexpr int32_t GENC_MARK_LINEARIZED = 4;

int32_t genc_lin_marks(const vntlp *lp);
// Appends a record (the list owns it from then on, also on failure).
int genc_crush_register(vntlp *lp, const crushops *ops, void *data);
void genc_free_crush_list(vntlp *lp);
// Removes the records appended after `tail` (null: every record).
void genc_crush_truncate(vntlp *lp, crushnode *tail);
// Sets a mark on the problem's crush list (made when missing). 0 or 1001.
int genc_add_lin_mark(vntlp *lp, int32_t mark);
// Crush records in list order over x (ncols of the linearised problem).
int genc_crush_extend_point(vntenv *env, vntlp *lp, double *x);
// A sparse partial point over the columns that existed before the
// linearisation (no column twice) as one over the linearised problem: the
// entries given, then the added columns that the records compute from known
// values, in column order. 0 or a record's status.
int genc_crush_sparse_x(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *ind, const double *val,
                        std::vector<int32_t> &oind, std::vector<double> &oval);
// Uncrush records from the last to the first over x.
int genc_crush_uncrush_point(vntenv *env, vntlp *lp, double *x);

// Additions made by the linearisations (no names unless given).
int genc_add_rows(vntenv *env, vntlp *lp, int32_t rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                  const int64_t *beg, const int32_t *ind, const double *val, const char *const *rownames);
int genc_add_cols(vntenv *env, vntlp *lp, int32_t ccnt, const double *obj, const double *lb, const double *ub,
                  const char *ctype, const char *const *colnames);
// One indicator constraint as the indicator entry adds it, without
// invalidating the problem first. Status unreported.
int genc_add_indicator(vntenv *env, vntlp *lp, int32_t indcol, int complemented, int32_t nzcnt, double rhs, int sense,
                       const int32_t *ind, const double *val, int type, const char *name);

// Direction test of a resultant column: 1 when nothing in the problem gains
// from a smaller value, -1 when nothing gains from a larger one, else 0.
int genc_resultant_direction(vntenv *env, vntlp *lp, int32_t col);

// Semi-continuous and semi-integer columns: a binary and two rows each (an
// indicator when the upper bound is infinite).
int genc_linearize_semicont(vntenv *env, vntlp *lp);

// The problem to linearise: lp itself when it carries marks, else a copy
// marked as such. Null with *status on failure.
vntlp *genc_clone_for_linearize(vntenv *env, vntlp *lp, int *status);
// Linearises every general constraint with a linearise operation. Writer
// mode keeps indicators and semi-continuous columns and tightens no bound.
// With a point (address of an array of the old column count), the array is
// reallocated to the new column count and extended. rowmarks (when given)
// receive the marks of the rows the bound tightening of full mode found
// redundant (1; one per row the problem had then), empty when no
// tightening ran.
int genc_linearize_all(vntenv *env, vntlp *lp, double **point, int writer, std::vector<int32_t> *rowmarks = nullptr);

// The copy the optimizers and presolve work on: a private copy of lp
// linearised in full mode, its indicator constraints turned into rows over
// the bounds that whole-problem propagation proves, its general-constraint
// table freed (the crush records stay with it). *infeasible when the
// propagation proves the copy infeasible. On failure *copy may still hold
// the copy, for the caller to free. An indicator constraint that no big-M
// row can carry fails the call with 1017, unless `indicator_set` (the
// search, which works on indicator constraints too): then the copy's
// indicator constraints go to its indicator set. ind_step is the indicator
// step of the linearisation, which MIP presolve provides (it turns the
// indicator constraints of the copy into its indicator set:
// mippre_linearize_indicators; null: none, and they become rows).
using genc_ind_linearizer = int (*)(vntenv *env, vntlp *lp, const int32_t *row_marks);
int genc_prepare_linearized_copy(vntenv *env, vntlp *lp, vntlp **copy, bool *infeasible, bool indicator_set,
                                 genc_ind_linearizer ind_step);

// True when the problem's indicator constraints go through the indicator
// step: the table holds indicator constraints that the internal set cannot
// take as they stand.
bool genc_needs_indicator_linearization(const vntlp *lp);

// True when the problem holds constraints of a kind with a linearise
// operation, or (with `semicont`) semi-continuous / semi-integer columns.
bool genc_needs_linearization(const vntlp *lp, bool semicont = true);
// The problem a file writer writes: lp itself when nothing needs
// linearising, else a copy linearised in writer mode (*owned set, the caller
// frees it). Null with *status on failure.
vntlp *genc_for_writing(vntenv *env, vntlp *lp, vntlp **owned, int *status);

// The general constraints of a MIP in its fixed problem fx (same columns
// as lp): copied into fx, linearised there in writer mode with the point x
// (lp's columns, grown to fx's) extended to the added columns, and the
// linear constraints of the indicator constraints active at x added as
// rows. 0 with nothing done when lp has no general constraints.
int genc_linearize_fixed(vntenv *env, const vntlp *lp, vntlp *fx, double **x);

// Sums the terms of repeated columns into the first one (expressions may
// name a column twice; a row may not) and drops terms that become 0.
void genc_merge_terms(std::vector<int32_t> &ind, std::vector<double> &val);
