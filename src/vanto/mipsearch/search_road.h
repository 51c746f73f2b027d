// The presolve road of the MIP driver and the resumed search: MIP presolve
// (mippre/) before the root, the search on the reduced MIP, its restarts
// and the map back of its results into the user's problem.
#pragma once
#include <cstdint>

#include "mip/mip_road.h"

struct vntenv;
struct vntlp;
struct conflictstore;
struct mipstate;
struct miprunrecord;
struct mipsearchctx;

// The search on one problem: set-up (or resume), root, branch and bound,
// the MIP status of its end in *mipstat. 0 or an error status.
using mip_sequence_fn = int (*)(vntenv *env, vntlp *lp, double start, int *mipstat, int *poolstale);
// What the driver does after a search on q: the search pool handed to the
// problem's pool, the final status kept, search context and packing layout
// released. Returns the first error (st when it was one).
int mip_search_close(vntenv *env, vntlp *q, int st, int mipstat, int poolstale);

// The solve of the driver. With presolve wanted (PREIND on, no record yet,
// no advanced start with a basis) or a record kept from an earlier call it
// presolves, runs seq on the reduced problem, maps the result back and
// turns the reduced status into lp's; otherwise it runs seq on lp.
// env->stats.roadpresolved tells whether it presolved (left alone in the
// sub-MIPs of the heuristics). 0 with *mipstat set, or an error status.
int mip_road_solve(vntenv *env, vntlp *lp, double start, mip_sequence_fn seq, int *mipstat, int *poolstale);
// The node count of the first restart check of lp's search (the
// restart mark of its solver state): positive when lp is the reduced
// problem of a pass of the road that may restart from its search, else -1.
int64_t mip_road_search_budget(vntenv *env, const vntlp *lp);
// The best bound a restart carries into the search of lp (the larger of
// the earlier passes' carried bound and the tree's best bound when they
// stopped, in lp's minimisation form): a bound for the whole problem that
// the new pass starts from. -1e75 unless lp is the reduced problem of a
// pass after a restart.
double mip_road_carried_bound(const vntlp *lp);
// The number of solutions the passes before a restart found (the total of
// their search pools that the node log shows), which the search pool of
// lp's pass counts on from: 0 unless lp is the reduced problem of a pass
// after a restart.
int64_t mip_road_carried_solutions(const vntlp *lp);
// The nodes the earlier passes processed (0 unless lp is the reduced problem
// of a pass after a restart): the base of the pass's node numbers.
int64_t mip_road_carried_nodes(const vntlp *lp);
// The simplex iterations the earlier passes ran (0 as above): the base of
// the pass's iteration count.
int64_t mip_road_carried_iterations(const vntlp *lp);
// The incumbent files the earlier passes wrote (0 as above): the pass's
// files are numbered on from them.
int64_t mip_road_carried_files(const vntlp *lp);
// The timing record of the earlier passes (null as above): the pass's
// timing summary adds their root and branch-and-cut times to its own.
const miprunrecord *mip_road_carried_times(const vntlp *lp);
// The conflicts a restart carries into the search of lp, in lp's columns
// (null unless lp is the reduced problem of a pass after a restart and
// the earlier pass left conflicts that reach it).
const conflictstore *mip_road_carried_conflicts(const vntlp *lp);
// The MIP starts on the road. They are evaluated on lp before presolve.
// starts_prepared: lp is searched itself after presolve reduced nothing; its
// solver state, pool and start solutions are already set up, and the search
// set-up keeps them. hand_over: when lp is the reduced problem the road is
// searching, it takes the start solution (and repair list) of the problem
// presolved (mipstart_hand_over); 0 or an error.
bool mip_road_starts_prepared(const vntlp *lp);
int mip_road_hand_over(vntenv *env, vntlp *lp);
// True when the search of lp is the dynamic search on the reduced problem
// of a road's presolve that may be presolved again (primal reductions,
// neither a quadratic objective nor quadratic constraints, BIGM_INDICATORS at
// its default, RESTART_NODES not -1).
bool mip_road_dynamic_restarts(const vntenv *env, const vntlp *lp);
// Whether the resumed search of lp may ask for a restart from its search:
// lp is such a reduced problem and REPEATPRESOLVE does not switch restarts
// off.
bool mip_road_resume_restarts(const vntenv *env, const vntlp *lp);
// The settings of a first pass (no restart yet) of such a search, before
// its root cut loop: the search context's variable selection 2 (VARSEL 0)
// becomes 4, and HEUR_BUDGET_SCALE lowers the heuristics' work share to 0.25
// where it still has its default (put back by a restart from the search
// and at the end of the call). Nothing otherwise.
void mip_road_first_pass_settings(vntenv *env, const vntlp *lp, mipsearchctx *ctx);
// The settings a restart retuned, kept in the run record of a pass after a
// restart (state->runrec.run above 0) when its search starts; a resumed
// search of such a pass takes them up again, each only where the setting
// still has its default (the road puts them back at the end of the call).
void mip_road_keep_tuned(vntenv *env, mipstate *state);
void mip_road_resume_tuned(vntenv *env, const mipstate *state);

// ---- resume ----------------------------------------------------------------------
// True when lp's solver state holds a search stopped by a limit: root LP
// solved, no proven status, open nodes in its tree.
bool mip_search_can_resume(const vntlp *lp);
// Keeps the node the search handed back (null, or packed) in the state's
// tree so that a later call continues from it, and its number in the
// state (handednode) so that the later call processes it first. 0 or a
// status.
int mip_search_keep_node(vntenv *env, mipstate *state, void **node);
