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

// The heuristics as the driver and node processing call them.
//
// The periodic heuristics on the search problem lp (MIP data, solver
// state, search context) with its node LP solved at node (the root node
// when atroot is set). pumpgate 0 lets the feasibility pump run; runheavy
// enables the heavier heuristics. *found is set to 1 and *objective
// (minimisation form) to the last stored solution's value when a heuristic
// stored a solution. The node LP is left as it was given. Returns 0, a MIP
// stop status or an error.
int heur_search_periodic(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int atroot, int64_t pumpgate,
                         int runheavy, int *found, double *objective);
// The sub-MIP heuristics of the root (atroot 1) or of a processed tree
// node (atroot 0), with the node LP solved; found and objective as above.
// atroot -1: only the heuristics that build on the incumbent (the tree
// schedule and local branching), for a node whose LP solution just became
// the incumbent. The node LP is left as it was given. Returns 0, a MIP
// stop status or an error.
int heur_search_submip(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int atroot, int *found, double *objective);
// The heuristic of a worker that a deterministic pass left without a node:
// random neighbourhood sub-MIPs around the incumbent (the fixing rule of
// HEUR_RANDOM_SUBMIP, outside the manager's budget), fixing 0.9, 0.8, ...
// of the integer columns while less than `ticks` were spent since the
// call, the columns drawn by the context's generator mixed with `salt`.
// The context's generator and fixing share are left as they were, so that
// the node heuristics draw what they drew. Nothing runs without an
// incumbent vector. found and objective as above; the node LP is left as
// it was given. Returns 0, a MIP stop status or an error.
int heur_search_idle(vntenv *env, vntlp *lp, vntlp *nodelp, uint64_t salt, uint64_t ticks, int *found,
                     double *objective);
// The repair heuristic on the stored repair points of lp's solver state at
// node (node LP solved); found and objective as above. Returns 0, a MIP
// stop status or an error.
int heur_search_repair(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int *found, double *objective);
