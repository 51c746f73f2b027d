// Numeric factorization of the sparse indefinite LDL' solver: the update of
// a supernode by a factored descendant, the per-thread value memory that
// holds every dense block of one factorization, the assembly of a
// supernode's block, and the driver that visits the supernodes in order,
// sequentially or on the environment's thread team with deterministic
// results (updates in list order, ticks charged in task order).
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;
struct indefsolver;
struct indefsnode;

// Subtracts L_s D_s L_s' of the factored descendant s from t's block B_t
// (N, width wt, rows Lt, cols of t sorted, h = min(first own column, first
// row below), last = the largest own column). rowtgt and coltgt are scratch
// of N ints; colmap/rowmap map solver positions to t's local columns and
// rows below (-1 elsewhere). Diagonal contributions update pospart/negpart
// (an exact 0 counts as negative). A descendant that shares nothing with t
// raises *nstale. 0 or 1001 (B_t then unchanged).
int indef_apply_update(const indefsnode *s, int32_t N, int32_t wt, int32_t Lt, const int32_t *tcols, int32_t h,
                       int32_t last, double *Bt, int32_t *rowtgt, int32_t *coltgt, const int32_t *colmap,
                       const int32_t *rowmap, double *pospart, double *negpart, int32_t *nstale, detclock *clock);
// The compaction strategy of a case-B update (1 none, 2 the column part,
// 3 the row part, 4 both) for M column-part rows of which mc lack a column
// target, and R rows of which mr lack a row target: the smallest estimate,
// ties to the lower number.
int indef_update_strategy(int32_t M, int32_t R, int32_t mc, int32_t mr);

// One block of a thread's value memory (a chain, newest first).
struct indefvalmem {
  indefvalmem *next;
  int64_t capacity;  // doubles
  int64_t used;      // doubles
  double *storage;
};

int indefvalmem_create(indefvalmem **handle, int64_t capacity);
void indefvalmem_free_chain(indefvalmem **handle);
// Reserves count doubles (rounded up to even) in the thread's memory. 0 or 1001.
int indefvalmem_alloc(indefsolver *solver, double **result, int64_t count, int32_t thread, detclock *clock);
// Gives back the last count doubles reserved (rounded up to even).
void indefvalmem_release(indefsolver *solver, int64_t count, int32_t thread);
// Empties a thread's memory: a chain of several blocks becomes one block of
// their total capacity. 0 or 1001.
int indefvalmem_empty(indefsolver *solver, int32_t thread);

// Per-thread record of the numeric factorization.
struct indefthread {
  indefsolver *solver;
  detclock *clock;      // own clock (more than one thread only)
  detclock *mainclock;  // the environment's clock of the run
  int32_t status;
  int32_t index;
  int32_t *iwork;  // [4N]: row targets, column targets, column map, row map
  int32_t nstale, ndelayed, nperturbed;
  int32_t *taskdone;   // shared [ntasks]
  int64_t *taskticks;  // shared [ntasks]
  int32_t *acctidx;    // shared accounting index
};

// Reserves and fills the dense block of supernode s (nothing for width 0):
// one copy from the scattered K while the structure is the set-up's, else
// the columns of K scattered through map (N ints of -1, left so); then the
// positive and negative parts of its diagonal. 0 or 1001.
int indef_assemble_snode(indefsolver *solver, int32_t s, const int32_t *perm, int32_t *map, int32_t thread,
                         detclock *clock);
// One numeric factorization: pending escalation, the supernodes in order
// (on the thread team when the solver has more than one thread), rebuilt
// update lists when stale entries outnumber the supernodes, factor
// positions and the solve arrays. 0, 1001, 1810, an abort status or the
// status of a supernode.
int indef_factor_numeric(vntenv *env, indefsolver *solver);
int indef_factor_parallel(vntenv *env, indefsolver *solver);
int indef_factor_worker(indefthread *rec);
// One escalation step of the pivot tunables (perturbation factor u first,
// then the threshold tau up to 0.1).
void indef_escalate(indefsolver *solver, int32_t steps);
