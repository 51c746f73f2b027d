// The solver record of the sparse indefinite LDL' solver: the fields that
// the matrix sources, the update lists and the supernode factorization read
// and write, and the creation of the record from a supernode partition.
#pragma once
#include <cstdint>

#include "indef/indef_binsearch.h"
#include "indef/indef_snode.h"

struct vntenv;
struct detclock;
struct indefdata;

struct indefsolver {
  vntenv *env;            // borrowed
  int32_t N;              // order of K
  int32_t nsuper;         // supernodes
  int32_t nstale;         // update-list entries that contributed nothing
  int32_t nperturbed;     // perturbed pivots of the last factorization
  int32_t ndelayed;       // columns handed to parents in the last factorization
  double norm;            // max_p |k_pp| + off-diagonal row sum of p
  double rowsummax;       // largest off-diagonal row sum
  double *rowsum;         // [N] off-diagonal row sums by solver position
  int32_t *col2snode;     // [N] solver position -> supernode
  int32_t *perm;          // [N] solver position -> problem index
  int32_t *fact2solver;   // [N] factor position -> solver position
  int32_t *solver2fact;   // [N] solver position -> factor position
  double *constdiag;      // [N] caller's constant diagonal part, solver order
  double *kdiag;          // [N] k_pp by solver position
  int32_t kdiagcurrent;   // 1 when kdiag is current
  double *pospart;        // [N] sum of the positive terms of the current diagonal entry
  double *negpart;        // [N] sum of the non-positive terms
  indefsnode **snodes;    // [nsuper]
  double tau;             // pivot threshold
  double mu;              // perturbation factor
  int32_t normstate;      // 0 nothing cached, 1 row sums current, 2 norm current
  int32_t qflag;          // 1 when the quadratic objective is part of K
  indefset **sets1;       // [nthreads] first bit set of each thread (universe 0..N-1)
  indefset **sets2;       // [nthreads] second bit set, only with more than one thread
  indefdata *data;        // matrix source
  int32_t nthreads;
  void *base;             // the one allocation of the per-position and per-thread arrays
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

// Loads the order and the rows below each supernode from the symbolic
// structure (the partition must be the one the solver was created with).
// 0, or 1003 when the structure does not fit the partition.
int indef_solver_load_structure(indefsolver *solver, const indefsymbolic *sym);
