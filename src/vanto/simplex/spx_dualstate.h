// The dual simplex state record (`dualstate`), kept in the problem between
// iterations and runs: the engine's routines read and write it, the dual
// optimizer (lp/lpopt_dual.h) creates, resets and frees it.
#pragma once
#include <cstdint>
#include <vector>

#include "simplex/spx_perturb.h"
#include "simplex/spx_progress.h"
#include "simplex/spx_workvec.h"

struct vntlp;

// Records of the simplex engine the dual state holds; their owners define
// them, the state keeps them by pointer.
struct ratiotest;
struct biasweights;
struct candselect;
struct dualfullnorms;
struct dsenorms;

// Row marks of the dual state.
enum { DUAL_ROW_FIXED = 32, DUAL_ROW_TRIED = 33 };
// Dual phases.
enum { DUAL_PHASE_NONE = 0, DUAL_PHASE_1 = 1, DUAL_PHASE_2 = 2 };
// Internal codes of the loop and the step.
enum {
  DUAL_SINGULAR = 9002,   // singular basis repaired: choose again with fresh values
  DUAL_REJECTED = 9003,   // pivot rejected: choose again
  DUAL_BADBOUNDS = 9022,  // contradictory bounds: the loop reports infeasible
};
constexpr int32_t DUAL_RECOMPUTE = 2100000000;
constexpr int64_t DUAL_NO_LIMIT = 9223372036800000000LL;

// The basis a dual run last factored afresh, by the factor's number: its
// head, the threshold and tolerance of the factorization, and the basic
// columns as they were (lengths, indices, values). A later run that starts
// from the same head on the same columns finds that factor still in the
// problem and need not factor again.
struct dual_factor_snap {
  uint64_t serial = 0;
  double markowitz = 0, tol = 0;
  std::vector<int32_t> head;
  std::vector<int64_t> beg;
  std::vector<int32_t> ind;
  std::vector<double> val;
};

constexpr double DUAL_SPARSE_LP_PER_COLUMN = 3.5;

struct dualstate {
  int32_t phase;         // 0 after creation, 1 dual phase 1, 2 dual phase 2
  int32_t cleanup_stop;  // set in phase 1: the primal loop's dual clean-up stops
  int32_t kind;          // dual pricing kind 0..6
  int32_t ntried;        // rows on the tried list
  int32_t suppress;      // while set the pending recompute of basic values waits
  int32_t recompute;     // nonzero: recompute the basic values before the next pricing
  int32_t *rowmark;      // per row: 0, DUAL_ROW_FIXED or DUAL_ROW_TRIED
  int64_t counter1;
  int64_t counter2;
  double feastol;     // working primal feasibility tolerance of phase 2
  double p1tol;       // working tolerance of phase-1 pricing
  double opttol;      // working optimality tolerance
  double opttol2;     // secondary optimality tolerance
  double p1dualtol;   // phase-1 dual-feasibility tolerance
  int32_t loaded;     // the cost vector and ratio values are loaded
  int64_t normreset;  // factorization count at the last norm reset (-1 none)
  int32_t ncand;      // leaving candidates tried per pivot
  int32_t *tried;     // rows marked DUAL_ROW_TRIED, in order (owned by the pricing record)
  ratiotest *ratio;
  workvec pivrow;        // alpha of the leaving row, one slot per variable
  double *cost;          // per variable: objective of structural and range columns, 0 for slacks
  double *val1, *val2;   // per-variable work values of pricing and the ratio test
  int32_t *idx1, *idx2;  // per-variable work indices of the same
  int32_t *iwork;        // max(rows, variables), zero between uses
  packedvec rowsolve;    // BTRAN of the leaving row's unit vector
  int32_t flipmode;      // copy of BOUND_FLIP_MODE
  packedvec flips;       // variables flipped by the last phase-2 ratio test
  perturbstate *perturb;
  progressmon *progress;
  workvec rowvec;            // by row, zero between uses: the flip correction's sum and solve
  packedvec rowsum;          // one slot per row: the flip correction's sum, packed for the solve
  int32_t advstart;          // the problem has a basis record and ADVIND is nonzero
  dualfullnorms *fullnorms;  // pricing kinds 1 and 6
  dsenorms *dse;             // steepest-edge pricing
  biasweights *bias;
  candselect *candsel;
  // Sizes the record was built for.
  int32_t nrows;
  int32_t nvars;
  // Bound-flip limit of the ratio test (DUAL_NO_LIMIT, 0 or the row count).
  int64_t fliplimit;
  // Set by each run: the structural columns hold at most
  // DUAL_SPARSE_LP_PER_COLUMN entries on average (the large sparse LPs
  // whose bases factor with little fill), where the row copy is kept
  // through factorizations and the refactorization comes later.
  int32_t sparse_lp;
  // Artificial columns of the basis left by the last run: their rows.
  int32_t nart;
  int32_t *artrow;
  // Set once a residual measure has reset a tolerance in phase 1.
  int32_t p1tolreset;
  // The records perturb and progress point at.
  perturbstate perturbrec;
  progressmon progressrec;
  // Made by the first fresh factorization of a run, freed with the record.
  dual_factor_snap *snap;
  // The work arrays of a run, carved from one block that the record keeps
  // between runs (zeroed when a run takes it); a run that starts while
  // another holds the block allocates its own.
  void *runblock;
  uint64_t runbytes;
  int32_t runbusy;
  // A run that ended unbounded: the direction of unboundedness over the
  // structural columns (nray of them), in the user's units; null otherwise.
  double *ray;
  int32_t nray;
};

// Frees the problem's dual state with its pricing records and nulls the
// pointer (lp/ creates the record).
void spx_dual_state_free(vntlp *lp);
