// The primal simplex state record (`primalstate`): the per-problem memory of
// the primal simplex, read and written by the primal pricing kinds, the
// basis change and every other routine of the engine that runs primal
// iterations; the primal optimizer (lp/lpopt_primal.h) creates, resets and
// frees it.
#pragma once
#include <cstdint>

#include "simplex/spx_bias.h"
#include "simplex/spx_workvec.h"

// Records the state holds by pointer; their owners define them.
struct perturbstate;
struct progressmon;
struct ratiotest;
struct partialprice;
struct primalfull;
struct devexweights;
struct psenorms;

// Primal pricing kinds (VNT_PARAM_PPRIIND).
enum {
  PPRICE_PARTIAL = -1,
  PPRICE_AUTO = 0,  // partial until the loop switches to devex (kind stays 0) or steepest edge (kind 3)
  PPRICE_DEVEX = 1,
  PPRICE_PSE = 2,
  PPRICE_PSE_FRAMEWORK = 3,
  PPRICE_FULL = 4
};
// Primal phases.
enum { PRIMAL_PHASE_NONE = 0, PRIMAL_PHASE_1 = 1, PRIMAL_PHASE_2 = 2 };
// Pricing-mark class of a candidate dropped after a rejected pivot.
constexpr int32_t PRIMAL_MARK_EXCLUDED = 33;
// Column class of a column a singularity repair took out of the basis and
// out of pricing; the end of the run checks its reduced cost.
constexpr int32_t PRIMAL_MARK_DROPPED = 32;
// Reprice mark value: the reduced costs must be recomputed in full.
constexpr int32_t PRIMAL_REPRICE = 2100000000;
// Entries of the candidate list in the full, devex and steepest-edge
// records (the partial record holds one less).
constexpr int PRICE_CANDIDATES = 36;

struct primalstate {
  int32_t phase;          // PRIMAL_PHASE_*
  int32_t phase2only;     // set by the dual loop: stop once phase 1 is seen
  int32_t kind;           // PPRICE_*
  int32_t nexcluded;      // columns currently marked PRIMAL_MARK_EXCLUDED
  int32_t reprice;        // PRIMAL_REPRICE or 0 after the full reprice
  perturbstate *perturb;  // perturbation and shifts (owned by its module)
  double feastol;         // bound-violation tolerance in use (EPRHS at start)
  double feasfloor;       // min(EPRHS, the problem's recorded feasibility tolerance)
  double p1feastol;       // phase-1 feasibility and Harris tolerance
  double opttol;          // phase-2 reduced-cost tolerance (EPOPT at start)
  double p1opttol;        // phase-1 reduced-cost tolerance (1e-7 at start)
  double p1weight;        // weight of the objective in the phase-1 costs (0: the violations alone)
  int32_t p1resid;        // a phase-1 dual residual check was made
  progressmon *progress;  // progress monitor (owned by its module)
  int32_t nvars;          // N = ns + m the arrays below were sized for
  int32_t nrows;          // m
  double *lb;             // working bounds of every variable (N)
  double *ub;
  double *rowval;         // working right-hand sides (m)
  packedvec rowvec;       // flip list of the pricing update when none is given (m)
  partialprice *partial;  // kinds -1 and 0 (until a switch)
  primalfull *full;       // kind 4
  devexweights *devex;    // kind 1, and kind 0 after a switch to devex
  psenorms *pse;          // kinds 2 and 3
  int32_t ncand;          // candidates one iteration step tries (0 before a pricing setup)
  int32_t *candlist;      // rejected candidates: inside the active pricing record, not owned
  ratiotest *ratio;       // sized by the row count
  biasweights bias;       // fill bias; its arrays follow the record in the same block
  int32_t fixedpricing;   // VNT_PARAM_PPRIIND at the last init: no automatic switch when nonzero
  // Set by the crash when it refused its basis on a network for the slack
  // basis (cleared by the state's init): automatic pricing then starts
  // with steepest edge.
  int32_t network_slack_start;
  // Pricing statistics of the measured iterations.
  int64_t npricing;  // pricing passes
  double pricework1, pricework2;
  int64_t nftran;  // entering-column solves
  double ftranwork;
  int64_t nbtran;  // norm-update passes
  double btranwork1, btranwork2;
};

// Weight of the objective in the costs of the current phase: 1 in phase 2,
// the composite weight in phase 1.
inline double primal_objective_weight(const primalstate *ps) {
  return ps->phase == PRIMAL_PHASE_1 ? ps->p1weight : 1.0;
}
