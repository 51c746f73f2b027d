// The primal heuristics as the driver and node processing reach them. The
// heuristics (heur/, above this layer) install these functions once while
// the library loads; without them the search runs no heuristic.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipnode;
struct mipstate;
struct beforelptask;

struct mipheurhooks {
  // The periodic heuristics on the search problem lp (MIP data, solver
  // state, search context) with its node LP solved at node (the root node
  // when atroot is set). pumpgate 0 lets the feasibility pump run; runheavy
  // enables the heavier heuristics. *found is set to 1 and *objective
  // (minimisation form) to the last stored solution's value when a
  // heuristic stored a solution. The node LP is left as it was given.
  // Returns 0, a MIP stop status or an error.
  int (*periodic)(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int atroot, int64_t pumpgate, int runheavy,
                  int *found, double *objective);
  // The sub-MIP heuristics of the root (atroot 1) or of a processed tree
  // node (atroot 0), with the node LP solved; found and objective as above.
  // atroot -1: only the heuristics that build on the incumbent (the tree
  // schedule and local branching), for a node whose LP solution just
  // became the incumbent. The node LP is left as it was given. Returns 0, a
  // MIP stop status or an error.
  int (*submip)(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int atroot, int *found, double *objective);
  // The repair heuristic on the stored repair points of lp's solver state
  // at node (node LP solved); found and objective as above. Returns 0, a
  // MIP stop status or an error.
  int (*repair)(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int *found, double *objective);
  // The heuristics beside the root LP of lp (orig: the problem the MIP
  // solve was called for, may be null): started before the root LP is
  // solved, joined after it and on every way out; *handle is null when
  // there is nothing to join. start returns 104 when the solution found
  // already satisfies the solution limit, else 0 or an error; join returns
  // 0 or the failing status of its offers.
  int (*beforelp_start)(vntenv *env, vntlp *orig, vntlp *lp, beforelptask **handle, double starttime);
  int (*beforelp_join)(vntenv *env, vntlp *lp, beforelptask **handle);
  // Frees the heuristic records hung in the solver state.
  void (*free_state)(mipstate *s);
  // The fixed sub-MIP of a MIP start (effort levels 2 to 4) on a linear MIP:
  // the start-repair kind of the neighbourhood sub-MIP over a node LP of lp
  // (built for the call, lp's own node LP left as it was) with the bounds
  // lb/ub, clamped in place into the global bounds. Its solution reaches
  // the incumbent store of lp's solver state through the heuristics' offer
  // with the candidate check on lp. *found, *objective (minimisation form,
  // 1e75 without a solution) and *substat (the sub-MIP's last MIP status,
  // 101 when the fixings left no sub-MIP) describe the outcome. Returns 0,
  // a MIP stop status or an error.
  int (*start_submip)(vntenv *env, vntlp *lp, double *lb, double *ub, int *found, double *objective, int *substat);
};
void mip_install_heur_hooks(const mipheurhooks *h);
const mipheurhooks *mip_heur_hooks();
