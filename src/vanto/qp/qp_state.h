// The working state of the QP simplex on a KKT problem (`qpsimplexstate`,
// held in the KKT problem's qpsimplex slot), its ratio-test record, and
// the transfer of basis and solution from the KKT problem back to the QP.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_heap.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_progress.h"
#include "simplex/spx_workvec.h"

struct vntenv;
struct detclock;

struct qpratiotest {
  const int32_t *colcount;  // nonzeros per KKT column (the problem's matcnt)
  double pivtol;            // 1e-8
  double tol;               // feasibility tolerance of the test
  int32_t size;             // room of the candidate arrays
  int32_t ncand;
  int32_t *pos;  // candidate basis positions
  double *ratio;
  double *mag;  // |alpha|
  // Results.
  int32_t leavepos;  // -1: the entering column moves to its other bound
  double step;
  double harris;
  double objchange;
  double maxmag;
  int32_t leavestat;
};

struct qpsimplexstate {
  int32_t phase;
  int64_t tightenings;
  int32_t nrejected;
  perturbstate perturb;
  int32_t openpair;
  int32_t lastleaving;
  int64_t recoveries;
  int32_t firstentered;
  int64_t ckinterval;
  int64_t ckiter;
  int32_t *ckstat;  // P
  double pricetol;
  double shiftfloor;
  double shifttol;
  progressmon progress;
  double *wlb;    // N
  double *wub;    // N
  double *wrhs;   // R
  int32_t *bpos;  // N: basis position, -1 nonbasic
  int64_t ftrannz;
  double pricestate;
  double *pval;        // P
  int32_t *clist;      // P
  candselect *sel;     // selector (in the fixed block)
  packedvec vec;       // capacity R
  int32_t ncandpivot;  // T
  int32_t *rejcand;    // T + 1
  int32_t *rejpart;    // T + 1
  int32_t partnerpos;
  qpratiotest *ratio;
  biasweights *bias;  // in the fixed block
  int32_t restoring;
  int32_t pendbound;
  int32_t pendcost;
  uint8_t *boundmark;  // P
  uint8_t *costmark;   // P
  int32_t *restpos;    // P
  // The loop's own counters: phase decisions made by the entering choice,
  // the iteration of the last shift pass of a failed pivot, the columns
  // excluded (class 32) by singular-basis recoveries.
  int64_t phasedecisions;
  int64_t lastshiftiter;
  // Phase changes in a row that left the objective where it was, the
  // objective at the last one, and whether the loop has tightened the
  // tolerances below those the run started with.
  int64_t flips;
  double flipobj;
  int32_t tightened;
  int32_t nexcluded;
  // Candidates of the current pivot attempt whose ray the stored data
  // refused as a proof of unboundedness.
  int32_t nrayrefused;
  int64_t nfactor;  // factorizations of the KKT basis (for the log)
  workvec alpha;    // FTRAN of the entering column (R)
  // Sizes at creation.
  int32_t ncols, nrows, nprimal;
  void *fixedblock;
};

inline qpsimplexstate *qp_state_of(const vntlp *kkt) { return kkt ? kkt->qpsimplex : nullptr; }

// Candidates tried per pivot for a KKT problem of r rows.
int qp_candidates_per_pivot(int64_t r);

// Creates (first call) or resets the state of the KKT problem. 0 or 1001
// (no record left then).
int qp_state_create(vntenv *env, vntlp *kkt);
void qp_state_free(vntlp *kkt);

qpratiotest *qp_ratio_create(int size, int *status);
void qp_ratio_free(qpratiotest **r);

// True when the KKT problem has a work and a state record, the Markowitz
// threshold in use is not above EPMRK + 1e-10 and the pricing tolerance not
// above EPRHS.
int qp_tolerances_unchanged_strict(vntenv *env, const vntlp *kkt);
// Primal method: pfeas = a, dfeas = b; any other method the other way round.
void qp_set_feasibility_flags(lpsoln *soln, int a, int b);

// Basis of the KKT problem to the QP: mode 0 statuses only, 1 and 2 also
// close an open pair in the KKT basis. 0 or 1001 (or the basis creation's
// status).
int qp_copy_basis_to_problem(vntlp *lp, int mode, detclock *clock);
// Solution of the KKT problem to the QP (x, slack, pi, dj unscaled). 0 or
// 1001; on failure the QP keeps no solution marked available.
int qp_copy_solution_to_problem(vntenv *env, vntlp *lp);
// Solution of the QP from its primal and dual start values (an interrupted
// crossover): x, slack, pi, dj and the objective c'x + x'Qx/2 plus the
// offset; the KKT factor is discarded. Nothing without start values.
// 0 or 1001.
int qp_solution_from_start(vntenv *env, vntlp *lp, vntlp *kkt);
