// The bound-propagation engine of the fixing heuristics: private lower and
// upper bounds of all columns, the minimum and maximum activity of every
// row and of the objective (row m) kept up to date after each bound change,
// and a queue of row sides, SOS sets and indicator constraints that may
// propagate, followed by a pass over the second-order cones. Every bound it
// changes is recorded with its old value so that a failed step is undone
// exactly.
//
// One engine serves the propagation dives (ids 3-6, with the fixing steps
// of heur_fixsteps.h) and fix-and-propagate (ids 14-17); they differ in
// policy only (heurproppolicy): how a step's changes are recorded (change
// list with marks, or two reversible arrays), how much of a column's range
// a tightening must take away (10 % with magnitude tests, or 1 %), and
// whether changes of at most 1e-10 are ignored outright. Both work on
// bounds clamped to [-2.1e9, 2.1e9], so every activity is a finite sum.
//
// Queue items: 0..m-1 the <= side of row i, m..2m-1 the >= side of row
// i - m, 2m..2m+s-1 SOS set i - 2m, 2m+s..2m+s+k-1 indicator i - 2m - s.
#pragma once
#include <cstdint>

#include "heur/heur_steps.h"
#include "mip/mip_idxqueue.h"
#include "mippre/mippre_aggregation.h"

struct vntenv;
struct vntlp;
struct mipprobview;
struct detclock;

// Indicator constraints the engine propagates: when the binary bincol[i]
// sits at its active value (1 when sign[i] >= 0, else 0), column col[i]
// must satisfy col sense value ('L' <=, 'G' >=, 'E' =). Per column j the
// indicators whose binary it is: colind[colbeg[j] .. colbeg[j + 1]).
struct heurpropind {
  int32_t count;
  const int32_t *bincol;
  const int32_t *col;
  const char *sense;
  const double *value;
  const int32_t *sign;
  const int64_t *colbeg;
  const int32_t *colind;
};

// The indicator constraints of a search problem in the engine's form, with
// the arrays they point to: every entry of the problem's indicator set
// that the search still checks (not done, active at 1 or at 0, with an
// indicator and a linked column among the problem's columns).
struct heurpropindset {
  heurpropind ind{};
  heurbuf<int> bincol, col, sign, colind;
  heurbuf<char> sense;
  heurbuf<double> value;
  heurbuf<int64_t> colbeg;
  // What heur_prop_alloc takes: null without indicators.
  const heurpropind *get() const { return ind.count > 0 ? &ind : nullptr; }
};
// Fills h from lp's indicator set over its n columns. 0 or 1001.
int heur_prop_indicators(const vntlp *lp, int32_t n, heurpropindset *h, detclock *clock);

struct heurproppolicy {
  bool revarrays;  // record into two reversible arrays instead of the change list and marks
  double keep;     // a move must leave less than keep x range (0.9: takes 10 %, 0.99: 1 %)
  bool magtest;    // the magnitude tests of the 10 % rule
  bool tinyexit;   // a change of at most 1e-10 updates nothing
};
// The propagation dives and the fixing steps.
constexpr heurproppolicy HEURPROP_DIVE = {false, 0.9, true, true};
// Fix-and-propagate.
constexpr heurproppolicy HEURPROP_FIXPROP = {true, 0.99, false, false};

constexpr double HEURPROP_CLAMP = 2.1e9;

// The arrays of one heuristic run.
struct heurpropwork {
  heurproppolicy pol{};
  const mipprobview *v = nullptr;
  double *lb = nullptr, *ub = nullptr;  // the view's bound arrays, written in place
  heurpropind ind{};
  int32_t m = 0, n = 0, nsos = 0;
  double eprhs = 1e-6;
  detclock *clock = nullptr;
  heurbuf<double> minact, maxact, swing;  // m + 1 entries, entry m the objective
  heurbuf<int> binptr, intptr;
  // Change list of the current step (change-list policy).
  heurbuf<int> chgcol;
  heurbuf<double> chgold;
  heurbuf<char> chgkind;
  int32_t nchg = 0;
  heurbuf<int> marks;  // 2n: lower bound j, upper bound n + j; -1 none, 1 recorded
  // Reversible arrays over lb and ub (reversible-array policy).
  revarray rlb{}, rub{};
  bool revmade = false;
  heurbuf<int> ring, flags;
  indexqueue q{};
  int32_t cones_tested = 0;  // cone constraints examined by the last cone pass

  heurpropwork() = default;
  ~heurpropwork();
  heurpropwork(const heurpropwork &) = delete;
  heurpropwork &operator=(const heurpropwork &) = delete;
};

// Allocates the arrays for the view (rows: the row-wise copy of the view,
// m = rows given), takes the policy and the indicators (null: none) and
// empties the queue. 0 or 1001.
int heur_prop_alloc(heurpropwork *w, const mipprobview *v, int32_t m, double *lb, double *ub, heurproppolicy pol,
                    const heurpropind *ind, double eprhs, detclock *clock);

// Bounds at or beyond +-2.1e9 clamped to +-2.1e9 (when the other bound
// leaves room), for n columns.
void heur_prop_clamp(int32_t n, double *lb, double *ub);
// Two-value domains for general integer columns ('I' in types) of range
// at least 1 around x: [v, v + 1], or [v - 1, v] when v is the upper bound.
void heur_prop_narrow(int32_t n, const char *types, const double *x, double tol, double *lb, double *ub);
// The two-value domain's lower value for x in [lb, ub] (the rule above).
double heur_prop_narrow_value(double x, double lb, double ub, double tol);

// minact and maxact of all rows and the objective from the bounds; caches
// reset. The queue is emptied.
void heur_prop_activities(heurpropwork *w);
// Queues every row side that exists.
void heur_prop_push_all_rows(heurpropwork *w);

// After bound kind 'L'/'U' of column j changed to value by change
// (new - old): activities, queue.
void heur_prop_bound_changed(heurpropwork *w, int32_t j, char kind, double value, double change);
// Records and sets one bound, then updates (the engine's only way to
// change a bound).
void heur_prop_set_bound(heurpropwork *w, int32_t j, char kind, double value);
// Sets one bound without recording it (fixings that no undo takes back),
// then updates.
void heur_prop_force_bound(heurpropwork *w, int32_t j, char kind, double value);
// Tightens from side (0 <=, 1 >=) of row i (m: the objective) with slack.
void heur_prop_row_side(heurpropwork *w, int32_t i, int side, double slack);
// Runs the queue (then the cone pass) with cutoff z and zero tolerance t.
// 0 fine, 1 infeasible, 2 the objective bound reaches the cutoff.
int heur_prop_run(heurpropwork *w, double z, double t);
// Puts bound kind of column j back to old: activities and caches of its
// rows (nothing is queued).
void heur_prop_undo_bound(heurpropwork *w, int32_t j, char kind, double old);
// Undoes every recorded change of the step, newest first, and restarts
// the record.
void heur_prop_undo_step(heurpropwork *w);
// Restarts the record of the step (the changes stay).
void heur_prop_restart(heurpropwork *w);
// Number of recorded changes of the step and entry k of them.
int32_t heur_prop_step_count(const heurpropwork *w);
int32_t heur_prop_step_col(const heurpropwork *w, int32_t k);
// Propagates the objective row's <= side against cutoff z (after a flip
// that a cutoff forced): 2 when the objective bound passed it, else the
// outcome of the run.
int heur_prop_objective(heurpropwork *w, double z, double t);
