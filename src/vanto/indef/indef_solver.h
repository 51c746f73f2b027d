// The solver record of the sparse indefinite LDL' solver: the fields that
// the matrix sources, the update lists and the supernode factorization read
// and write, and the creation of the record from a supernode partition.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

#include "indef/indef_binsearch.h"
#include "indef/indef_snode.h"

struct vntenv;
struct detclock;
struct indefdata;
struct indefvalmem;
struct indefthread;
struct mtjob;

// Supernode states of a parallel factorization.
constexpr uint8_t INDEF_PENDING = 0, INDEF_FACTORED = 1, INDEF_FAILED = 255;
// Refinement ends that leave a usable solution (internal, outside the error table).
constexpr int INDEF_REFINE_STEPS = 9028;    // the step limit was reached
constexpr int INDEF_REFINE_STALLED = 9029;  // the residual stopped decreasing

struct indefsolver {
  vntenv *env;           // borrowed
  int32_t N;             // order of K
  int32_t nsuper;        // supernodes
  int32_t nstale;        // update-list entries that contributed nothing
  int32_t nperturbed;    // perturbed pivots of the last factorization
  int32_t ndelayed;      // columns handed to parents in the last factorization
  double norm;           // max_p |k_pp| + off-diagonal row sum of p
  double rowsummax;      // largest off-diagonal row sum
  double *rowsum;        // [N] off-diagonal row sums by solver position
  int32_t *col2snode;    // [N] solver position -> supernode
  int32_t *perm;         // [N] solver position -> problem index
  int32_t *fact2solver;  // [N] factor position -> solver position
  int32_t *solver2fact;  // [N] solver position -> factor position
  double *constdiag;     // [N] caller's constant diagonal part, solver order
  double *kdiag;         // [N] k_pp by solver position
  int32_t kdiagcurrent;  // 1 when kdiag is current
  double *pospart;       // [N] sum of the positive terms of the current diagonal entry
  double *negpart;       // [N] sum of the non-positive terms
  indefsnode **snodes;   // [nsuper]
  double tau;            // pivot threshold
  double mu;             // perturbation factor
  int32_t normstate;     // 0 nothing cached, 1 row sums current, 2 norm current
  int32_t qflag;         // 1 when the quadratic objective is part of K
  indefset **sets1;      // [nthreads] first bit set of each thread (universe 0..N-1)
  indefset **sets2;      // [nthreads] second bit set, only with more than one thread
  indefdata *data;       // matrix source
  int32_t nthreads;
  void *base;            // the one allocation of the per-position and per-thread arrays
  int32_t nescalate;     // pending escalation steps of the pivot tunables
  indefvalmem **valmem;  // [nthreads] value memory of each thread
  indefthread *threads;  // [nthreads]
  mtjob *jobs;           // [nthreads] handlers of the thread team
  // Guards the next-task counter, the task done flags and ticks, the
  // accounting index and the charges to the main clock.
  std::mutex *lock;
  // Task table: task k covers supernodes [taskfirst[k], taskend[k]).
  int32_t ntasks;
  int32_t *taskfirst;
  int32_t *taskend;
  int32_t nexttask;
  std::atomic<uint8_t> *state;  // [nsuper] pending, factored or failed
  void *taskbase;
  // Solve arrays gathered after each factorization.
  int32_t *svrows;     // off-diagonal rows of all supernodes, concatenated
  uint8_t *svkinds;    // [N] pivot kind by factor position
  double *svdinv;      // [N] inverse pivot diagonal by factor position
  double *svpoff;      // inverse 2x2 off-diagonal values, in order
  int32_t *svnrows;    // [nsuper]
  int32_t *svwidth;    // [nsuper]
  double **svblock;    // [nsuper]
  int32_t *svfirst;    // [nsuper]
  int32_t *svkindoff;  // [nsuper]
  int64_t *svrowoff;   // [nsuper]
  void *svbase;
  int32_t factored;    // 1 while the factor is usable
  int32_t tauchanges;  // 1 when the pivot threshold took part in the last factorization
};

// The solver record for a partition of nsuper supernodes of the given widths
// and row counts (N = sum of widths): the per-position arrays (col2snode and
// the factor maps filled, the rest zero), one supernode record per
// supernode with `first`, `cols` and `parent` -1 set, the per-thread bit
// sets and an empty matrix source. pivot threshold 1e-6, perturbation
// factor 1, norm state 0. 0 or 1001 (the handle is then empty).
int indef_solver_create(indefsolver **handle, vntenv *env, int32_t N, int32_t nsuper, const int32_t *widths,
                        const int32_t *rowcounts, int32_t qflag, int32_t nthreads);
void indef_solver_free(indefsolver **handle, detclock *clock);

// The solver for the partition of the symbolic analysis, with the thread
// count of the environment's barrier (thr_count_barrier). The handle must be
// empty. 0 or 1001. (The lock is a std::mutex, whose creation cannot fail.)
int indef_create(vntenv *env, indefsolver **handle, int32_t N, int32_t nsuper, const int32_t *widths,
                 const int32_t *rowcounts, int32_t qflag);
void indef_free(indefsolver **handle, detclock *clock);
void indef_set_pivot_threshold(indefsolver *solver, double t);
void indef_set_perturbation_factor(indefsolver *solver, double u);
int indef_get_norm_state(const indefsolver *solver);
void indef_set_norm_state(indefsolver *solver, int state);
void indef_mark_diagonal_stale(indefsolver *solver);
// Numeric factorization of K for the barrier diagonal diag (N doubles,
// problem order) with the accuracy check and the escalation of the pivot
// tunables. 0 or the status of the factorization or of the check.
int indef_factor(vntenv *env, indefsolver *solver, const double *diag);
// x (problem order) := the refined solution of K x = x. 0; 9028 or 9029
// when the refinement ended on its step limit or a stalled residual (the
// solution is still delivered, and the next factorization escalates);
// 1001 (x unspecified); 1003 when the last factorization failed.
int indef_solve(vntenv *env, indefsolver *solver, double *x);
// Positive, negative and zero pivots of the current factor.
void indef_inertia(vntenv *env, const indefsolver *solver, int32_t *pos, int32_t *neg, int32_t *zero);

// Loads the order and the rows below each supernode from the symbolic
// structure (the partition must be the one the solver was created with).
// 0, or 1003 when the structure does not fit the partition.
int indef_solver_load_structure(indefsolver *solver, const indefsymbolic *sym);
