// Progress monitor of the simplex loops: watches the objective measure
// (phase-1 infeasibility or phase-2 objective, in the solution record) and,
// when it stalls, starts a perturbation; when it stalls again while
// perturbed it moves tolerances and shifts every infeasibility.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct vntenv;
struct detclock;
struct perturbstate;
struct spx_primal_work;

// What the monitor needs of the loop that owns it (null entries: absent).
struct progress_hooks {
  void *owner = nullptr;
  // Recomputes the objective measure into the solution record's objval.
  void (*objective)(vntenv *env, vntlp *lp, void *owner) = nullptr;
  // Restart after a perturbation start (dual: refactor and refresh;
  // primal: choose the pricing again); a nonzero status is returned by the
  // check.
  int (*restart)(vntenv *env, vntlp *lp, void *owner) = nullptr;
  // Primal loop: its phase, perturbation record and working data (the dual
  // loop's come from the dual state).
  const int32_t *primal_phase = nullptr;
  perturbstate *primal_perturb = nullptr;
  const spx_primal_work *primal = nullptr;
  // A primal loop that keeps its bounds and values to itself (no working
  // data above): its own adjustment of the tolerances when the measure
  // stalls while perturbed, in the phase given; a nonzero status (of its
  // reprice) is returned by the check.
  int (*primal_stalled)(vntenv *env, vntlp *lp, void *owner, int phase) = nullptr;
};

struct progressmon {
  double refobj;        // measure at the reference, with a 1e-10 margin towards improvement
  int64_t lastmeasure;  // iteration count of the last measurement
  int64_t refiter;      // iteration count of the reference
  int32_t refphase;     // phase at the reference
  int32_t allowance;    // iterations without progress before the first perturbation
  int32_t allowance1;   // the same in the dual simplex's phase 1
  int64_t interval;     // iterations between measurements
  double rate;          // average change of the measure per iteration
  progress_hooks hooks;
};

// Allowance and check interval by the method and the problem size, and
// the longer allowance of the dual simplex's phase 1 (VNT_PARAM_PERLIM
// above 0 overrides both); hooks kept.
void spx_progress_init(progressmon *pm, vntenv *env, vntlp *lp);
// New reference at the current phase, iteration and measure.
void spx_progress_start(progressmon *pm, vntlp *lp);
// Takes the measure (at most once per iteration); 1 when it improved on
// the reference (a new reference is set), else 0.
int spx_progress_measure(progressmon *pm, vntenv *env, vntlp *lp);
// The per-iteration check; 0 or the status of the restart.
int spx_progress_check(progressmon *pm, vntenv *env, vntlp *lp);
// Removes the running method's perturbation and resets the work record's
// objective limit (the primal record and data come from pm's hooks).
void spx_unperturb(vntenv *env, vntlp *lp, const progressmon *pm = nullptr);
