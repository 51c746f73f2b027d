// Sifting: an LP with many more columns than rows is solved through a
// working problem that holds every row, one artificial column per row and a
// changing subset of the structural columns. Columns outside the working
// problem sit at a bound (or at zero when free) and their contribution is
// folded into the working right-hand sides and an objective offset.
//
// The record `siftstate` ties the sifted problem (the user's problem) to its
// working problem. It stays on the problem between optimizations (lp->sift)
// and is freed by the invalidation hub when the problem data change.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;
struct vntlp;
struct detclock;
struct siftstate;

// A sifting step: called once per pass with the state, the value 0 and its
// data; it changes the working problem only through VNTsiftaddcols,
// VNTsiftdelcols and VNTsiftsetmethod. A nonzero result ends the run.
typedef int (*sift_step_fn)(vntenv *env, siftstate *s, int64_t zero, void *data);

// Bound perturbation control, started when the sifting objective stalls.
struct siftperturb {
  siftstate *state;
  double epopt;      // optimality tolerance at initialisation
  int64_t window;    // passes without progress before a perturbation starts
  double magnitude;  // size of the random bound shifts and progress threshold
  int64_t stallcount;
  int32_t lastphase;
  double lastobj;
};

// Outcome of the last solve or decision.
enum { SIFT_SOLVED = 0, SIFT_INFEASIBLE = 1, SIFT_UNBOUNDED = 2, SIFT_STOP = 3, SIFT_DIRECT = 4 };

// The method of the working LPs under the automatic sifting algorithm (0 or
// 5): the barrier (4) once the barrier optimizer is built; until then the
// dual simplex, since the method dispatch refuses a method that is missing.
constexpr int kSiftAutoWorkAlg = 2;

struct siftstate {
  vntenv *env;
  vntlp *sifted;        // not owned
  vntlp *work;          // owned; null until built
  int32_t savedscale;   // SCAIND at the start of the run (-1 unscaled)
  int32_t removalmark;  // list positions below it are never removed
  int32_t listlen;      // working columns
  int32_t capacity;     // entries of each of the three arrays
  int32_t *list;        // by working position: sifted column j, or -1-i for row i's artificial
  int32_t *posmap;      // by sifted column: working position, -1 outside
  int32_t *colstat;     // by sifted column: 0 at lower, 1 working, 2 at upper, 3 free at zero
  siftperturb pert;
  double *pertlb;  // perturbed bounds by sifted column (one block, null when inactive)
  double *pertub;
  sift_step_fn step;
  void *stepdata;
  double updmag;     // magnitude folded since the last recomputation (-1 while recomputing)
  double objoffset;  // added to the working objective outside phase 1
  int32_t crossalg;  // method the default step switches to when few columns price out; -1 never
  int32_t workalg;   // LPMETHOD of the working solves; -1 do not solve
  int32_t phase;     // 0 set-up, 1 phase 1, 2 phase 2
  int64_t phase1cnt;
  int64_t itcnt;
  double starttime;
  int32_t changed;  // pass changed flag, added and removed counts
  int32_t added;
  int32_t removed;
  int32_t startkind;  // 0 none, 1 start values, 2 basis
  int32_t outcome;
};

// ---- record and working problem ----
siftstate *sift_create_state(vntenv *env, vntlp *sifted, int startkind, int *status);
void sift_free_state(siftstate **sp);
void sift_free_work(vntenv *env, vntlp *lp);
// Grows the three index arrays to rows + columns of the sifted problem.
int sift_grow(siftstate *s);
int sift_build_work(siftstate *s, detclock *clock);
int sift_add_columns(siftstate *s, const int32_t *list, int n, detclock *clock);
int sift_remove_columns(siftstate *s, const int32_t *list, int n, detclock *clock);
int sift_reset_rhs(siftstate *s, detclock *clock);
int sift_reset_bounds(siftstate *s, detclock *clock);
int sift_reset_objective(siftstate *s, detclock *clock);
// The value a column outside the working problem is held at (status 0 or 2;
// perturbed bound while a perturbation is active); 0 otherwise.
double sift_outside_value(const siftstate *s, int32_t j);
// Cost of working entry e (sifted column, or -1-i for an artificial: 0).
double sift_entry_cost(const siftstate *s, int32_t e);
// Status of sifted column j when it is held outside: the working (or basis)
// status ws when it names a finite bound (free: no finite bound), else by
// the value x against the bounds.
int32_t sift_held_status(const siftstate *s, int32_t j, double x, int ws);

void sift_pert_init(siftperturb *p, siftstate *s);
void sift_pert_clear(siftperturb *p);
bool sift_pert_active(const siftperturb *p);

// 64-bit counts stored by the last sifting optimization; errors reported, 0.
int64_t sift_iteration_count(vntenv *env, vntlp *lp);
int64_t sift_phase1_count(vntenv *env, vntlp *lp);

// ---- step slot, working-LP interface and perturbation ----
int sift_set_step(siftstate *s, sift_step_fn fn, void *data);
void sift_get_step(const siftstate *s, sift_step_fn *fn, void **data);
int sift_default_step(vntenv *env, siftstate *s, int64_t zero, void *data);
// Reduced costs and values of sifted columns begin..end (no report).
int sift_full_dj(vntenv *env, siftstate *s, double *dj, int begin, int end);
int sift_full_x(vntenv *env, siftstate *s, double *x, int begin, int end);
int sift_full_slack(vntenv *env, siftstate *s, double *slack, int begin, int end);
// Working objective, plus the offset outside phase 1.
int sift_objval(vntenv *env, siftstate *s, double *obj);
// The changers behind VNTsiftaddcols, VNTsiftdelcols, VNTsiftsetmethod.
int sift_api_addcols(siftstate *s, const int *list, int cnt);
int sift_api_delcols(siftstate *s, const int *list, int cnt);
void sift_api_setmethod(siftstate *s, int method);

int sift_perturb_track(siftperturb *p, detclock *clock);
int sift_perturb_start(siftperturb *p, detclock *clock);
int sift_perturb_remove(siftperturb *p, detclock *clock);
void sift_perturb_bounds_for(siftperturb *p, const int32_t *list, int n, double *lb, double *ub, detclock *clock);
// Hoare selection: the k entries of idx with the smallest keys go first.
void sift_select_smallest(int32_t *idx, int n, int k, const double *key, detclock *clock);

// ---- the loop ----
int sift_run(siftstate *s, detclock *clock);

// Keeps a parameter field and puts its value back when the scope ends, so
// that every override of a run is undone on every exit.
template <class T> struct sift_keep {
  T &ref;
  T old;
  explicit sift_keep(T &r) : ref(r), old(r) {}
  sift_keep(T &r, T v) : ref(r), old(r) { r = v; }
  ~sift_keep() { ref = old; }
  sift_keep(const sift_keep &) = delete;
  sift_keep &operator=(const sift_keep &) = delete;
};
