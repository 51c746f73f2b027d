// Bound propagation engine.
//
// A `propstate` holds a private copy of the column bounds and a set of
// constraints of mixed kinds (linear rows, quadratic rows, SOS sets and any
// kind registered through a `propmethods` table). Each constraint record
// starts with a pointer to its kind's table and a status word; each entry of
// a record (one per column occurrence) starts with the link of its column's
// watch list and the constraint number. A run alternates between propagating
// queued constraints and pushing changed bounds into the constraints that
// watch the changed columns, until nothing is queued or the pass limit is
// reached. Infeasibility is status 1117.
//
// Bounds at or beyond 1e20 in magnitude are infinite. A state is used by one
// thread at a time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "vanto/vanto_errors.h"

struct vntenv;
struct vntlp;
struct detclock;
struct propstate;

constexpr int PROP_INFEASIBLE = VNTERR_PRESLV_INF;
constexpr double PROP_INF = 1e20;
// Outward factors that make activity sums over bounds safe.
constexpr double PROP_DOWN = 0.99999999999997;
constexpr double PROP_UP = 1.00000000000003;
// Passes of a run never exceed this, whatever the pass-limit parameter says
// (a chain like x >= y + 1, y >= x + 1 moves the bounds by 1 per pass).
constexpr int32_t PROP_MAX_PASSES = 128;
// Pass limit of the whole-problem propagation.
constexpr int32_t PROP_PROBLEM_PASSES = 32;

// Constraint-kind numbers of the status word; a negated number marks an
// inactive (removed or marked) constraint.
constexpr int32_t PROP_KIND_LINEAR = 3;
constexpr int32_t PROP_KIND_QUAD = 4;
constexpr int32_t PROP_KIND_SOS = 5;

// Entry prefix: watch-list link and constraint number.
struct propentry {
  propentry *next;
  int64_t cons;
};

// Common header of every constraint record.
struct propcons {
  const struct propmethods *methods;
  int32_t status;
};

// The five operations of a constraint kind; any slot may be null.
struct propmethods {
  // Links the record's entries into the watch lists.
  int (*attach)(propcons *rec, propstate *st, detclock *clk);
  // Computes the record's data from the working bounds; nonzero: the
  // constraint is infeasible on its own.
  int (*init)(propcons *rec, propstate *st, detclock *clk);
  // A watched column's lower bound rose from oldv to newv.
  int (*lb_raised)(propcons *rec, propstate *st, propentry *e, int32_t col, double newv, double oldv);
  // A watched column's upper bound fell from oldv to newv.
  int (*ub_lowered)(propcons *rec, propstate *st, propentry *e, int32_t col, double newv, double oldv);
  // Tightens the constraint's columns; nonzero ends the run with that value.
  int (*propagate)(propcons *rec, propstate *st, int64_t cons, detclock *clk);
};

// Intrusive LIFO list of indices 0 .. size-1 (next: -2 not listed, -1 last).
struct proplist {
  int64_t count;
  int64_t head;
  int64_t *next;
};

// First change of each column, for callers that undo.
struct propchangelog {
  int32_t count;
  int32_t *cols;
  double *savedlb;  // 1e20: nothing saved for this column
  double *savedub;
};

// Linear row: header, limits, activities, then `count` entries.
struct proplinentry {
  propentry h;
  double a;
  int32_t col;
};
struct proplinrow {
  propcons h;
  double lo;      // lower limit L (-1e20 none)
  double up;      // upper limit U (1e20 none)
  double minact;  // finite part of the minimum activity
  double maxact;  // finite part of the maximum activity
  double range;   // largest |a| (u - l)
  int32_t infmin;
  int32_t infmax;
  int32_t count;
  proplinentry *entries() { return reinterpret_cast<proplinentry *>(this + 1); }
};

// Entry of the quadratic layout (also used by registered kinds).
struct propquadentry {
  propentry h;
  int32_t col;
};

// A quadratic row as the engine reads it: sum c x + sum q x_r x_c (sense) rhs.
struct propqrow {
  char sense;
  double rhs;
  int32_t nlin;
  const int32_t *linind;
  const double *linval;
  int32_t nquad;
  const int32_t *qrow;
  const int32_t *qcol;
  const double *qval;
};

// Shared scratch of the quadratic rule: six values per column, 0 between uses.
struct propqscratch {
  double *lc, *lmin, *qmin, *sq, *blo, *bhi;
};

struct propblock;

struct propstate {
  vntenv *env;
  vntlp *problem;
  int32_t resetpending;
  int32_t impliedrules;
  int32_t passlimit;
  int32_t finitecount;
  double changetol;  // 1e-6
  double feastol;
  double inttol;
  int32_t ncols;
  int64_t ncons;
  int64_t nmarked;
  int32_t colcap;
  int64_t conscap;
  proplist changed;  // over columns
  proplist queued;   // over constraints
  propchangelog *log;
  char *ctype;              // null: no rounding
  double *lb, *ub;          // working bounds
  double *synclb, *syncub;  // bounds the activities reflect
  double *baselb, *baseub;
  int64_t *marked;
  char *markflag;  // per constraint: 1 while on the marked list
  int32_t *colscratch;
  propentry **watch;
  propcons **cons;
  propblock *blocks;
  propqscratch *qscratch;
  // Quadratic rows the set-up loaded (views; the records index them).
  propqrow *qrows;
  int32_t nqrows;
};

// Kind tables of the engine.
extern const propmethods linearData;
extern const propmethods quadData;
extern const propmethods sos1Data;
extern const propmethods sos2Data;

// State lifecycle. Tolerances and the pass limit come from the environment's
// parameters (EPRHS, max(EPINT, 1e-9), PREPASS capped at 128, 128 when
// negative). Null and 1001 on memory.
propstate *mippre_prop_create(vntenv *env, int32_t colcap, int64_t conscap, int *status);
void mippre_prop_free(propstate **slot, detclock *clk);

// Registers the problem: unscales it, then columns with types and bounds,
// rows, quadratic rows and SOS sets. First nonzero status.
int mippre_prop_load_problem(vntenv *env, propstate *st, vntlp *lp);
int mippre_prop_add_columns(propstate *st, int32_t count, const double *lb, const double *ub, const char *ctype,
                            detclock *clk);
int mippre_prop_add_rows(propstate *st, vntlp *lp, detclock *clk);
// No quadratic-constraint store is read yet: registers nothing.
int mippre_prop_add_quadratic_constraints(propstate *st, vntlp *lp, detclock *clk);
// Registers quadratic rows given as views: the records copied into the state
// point at the caller's arrays, which must outlive the state.
int mippre_prop_add_quadratic_rows(propstate *st, int32_t count, const propqrow *rows, detclock *clk);
int mippre_prop_add_sos(propstate *st, vntlp *lp, detclock *clk);
// The general constraints of the problem's table through their kinds'
// propagation operations (genc_build_propagation): indicator constraints
// (kind 6, mippre_propind.cpp) and piecewise-linear constraints with one
// resultant and one argument column (kind 9, mippre_proppwl.cpp); their
// number, for the state's constraint capacity.
int mippre_prop_add_general_constraints(propstate *st, vntlp *lp, detclock *clk);
int64_t mippre_prop_general_count(const vntlp *lp);
// The propagation operation of kind 6 (data: the constraint's indconstr).
int mippre_ind_build_propagation(vntenv *env, vntlp *lp, void *state, void *data);

// Registration services for other kinds.
void *mippre_prop_alloc_block(propstate *st, size_t bytes, int *status);
propquadentry *mippre_prop_set_entry(propquadentry *e, int64_t cons, int32_t col);
void mippre_prop_watch_entry(propstate *st, int32_t col, propentry *e);
// Links count entries of the quadratic layout into their columns' watch
// lists (the attach operation of kinds that use that layout); 0.
int mippre_prop_watch_entries(propstate *st, int32_t count, propquadentry *entries, detclock *clk);
// Stores the record as the next constraint and returns its number (-1 when
// the state has no room left); the kind links its entries itself.
int64_t mippre_prop_register_constraint(propstate *st, propcons *rec);
propqscratch *mippre_prop_quad_scratch(propstate *st, vntlp *lp, int *status, detclock *clk);

// The only way kinds change bounds.
void mippre_prop_tighten_ub(propstate *st, int32_t col, double x);
void mippre_prop_tighten_lb(propstate *st, int32_t col, double x);
// Marks a constraint redundant (inactive until the next reset or removal).
void mippre_prop_mark(propstate *st, int64_t cons);

int mippre_prop_run(propstate *st, detclock *clk);
void mippre_prop_remove_constraints(propstate *st, int64_t count, const int64_t *list, detclock *clk);
void mippre_prop_reactivate_constraints(propstate *st, int64_t count, const int64_t *list, detclock *clk);
void mippre_prop_set_base_lb(propstate *st, int32_t count, const int32_t *cols, const double *vals, detclock *clk);
void mippre_prop_set_base_ub(propstate *st, int32_t count, const int32_t *cols, const double *vals, detclock *clk);
int mippre_prop_start_change_log(propstate *st, detclock *clk);

// The quadratic rule on data given by the caller (sense 'L' reads as <=,
// any other as >=); lb and ub are the working bounds. 0 or 1117.
int mippre_prop_quadratic_core(propstate *st, int32_t ncols, const propquadentry *entries, char sense, int32_t nlin,
                               const int32_t *linind, const double *linval, double rhs, int32_t nquad,
                               const int32_t *qrow, const int32_t *qcol, const double *qval, double *lb, double *ub,
                               detclock *clk);

// Propagates a whole problem once (pass limit 32, implied-redundancy rules
// off). Writes bounds (crossed bounds clipped to +-2.1e9) and row flags
// (1 for a row found redundant) when the run ends with 0 or 1117; any
// output may be null. Returns 0, 1117, or 1001.
int mippre_propagate_problem_bounds(vntenv *env, vntlp *lp, double *lb, double *ub, int32_t *rowflags);
