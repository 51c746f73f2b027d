// The periodic heuristic driver: the fixed sequence of heuristics the MIP
// search runs at the root and at selected nodes, each through heur_run.
#pragma once
#include <cstdint>

#include "heur/heur_mgr.h"
#include "heur/heur_steps.h"

// Runs the sequence on r (node LP solved at r.node). found/objective: the
// last solution stored by the call. atroot: a root call; pumpgate 0 lets
// the feasibility pump run; runheavy enables the part after id 10. now
// reads the clock of the progress line (null: util_time). 0, a MIP stop
// status or an error.
int heur_periodic(heurrun &r, int *found, double *objective, int atroot, int64_t pumpgate, int runheavy,
                  heurprogress::clockfn now = nullptr);

// Installs the heuristics' hooks of the search (mip/mip_heurhooks.h);
// idempotent. Test programs on the static archive call it.
void heur_install_hooks();
