// The heuristics beside the root LP: while the main thread solves the root
// LP of a MIP, up to four tasks on spare members of its thread team look for
// a first integer solution on copies of the problem (feasibility sub-MIPs,
// rounding from the bounds, the implication sub-MIP, the LP improvement of a
// new incumbent), taking kinds of work from a shared ordered queue and
// exchanging solutions through a shared light copy of the solver state. All
// coordination goes through the ordered lock of the main thread's team, so a
// deterministic run takes work and exchanges solutions in the same order
// every time.
//
// The feasibility sub-MIP that they run (and that heur_beforelp_start runs
// once in the calling thread) fixes as many integer columns as activity and
// lock arguments allow, drops the objective, presolves the problem and
// solves the reduced problem under a node limit with feasibility emphasis.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct beforelptask;

// The work kinds of the queue.
enum : int {
  HEUR_BLP_IMPROVE = 0,    // incumbent LP improvement
  HEUR_BLP_FEAS = 1,       // feasibility sub-MIP, node limit 1
  HEUR_BLP_ROUND_LOW = 2,  // rounding from the lower bounds
  HEUR_BLP_ROUND_UP = 3,   // rounding from the upper bounds
  HEUR_BLP_NOTHING = 4,
  HEUR_BLP_FEAS_FULL = 5,  // feasibility sub-MIP without node limit
  HEUR_BLP_IMPLSUB = 6,    // implication sub-MIP
  HEUR_BLP_END = 7,        // empty queue: the task ends
  HEUR_BLP_KINDS = 8,
};

// ---- feasibility sub-MIP ----------------------------------------------------------------

// Looks for any integer solution of the MILP lp (a copy the caller owns,
// in env) and offers it with its true objective to the incumbent store of
// state (whose column types decide the integer columns). The sub-MIP runs on
// env itself: env must be an environment of its own (a task's or a child),
// never one whose optimization is running. The bounds, the objective, the
// parameters and the callbacks of env and lp are restored; lp stays
// unscaled. *nodelimflag: the sub-MIP stopped at its node limit. Returns 0
// (also when nothing was found), 114, 108 or 132 when presolve was stopped
// by an abort or a limit, the offer's status, or an error.
int heur_feas_submip(vntenv *env, vntlp *lp, mipstate *state, int64_t nodelim, int *nodelimflag);

// The column decisions of the fixing step, for tests: per column 0 none,
// 'L' at the lower bound, 'U' at the upper bound, 'Z' at 0. Returns false
// when no fixing is made (a column without a possible move, a row that the
// fixings would violate, or a fixed value of magnitude 2.1e9 or more); marks
// holds n entries. ctype: the column types (null: all continuous).
bool heur_feas_fixings(vntenv *env, vntlp *lp, const char *ctype, char *marks);

// ---- the tasks --------------------------------------------------------------------------

// Runs the feasibility sub-MIP once in the calling thread and starts the
// tasks for the problem lp being solved (orig: the problem the MIP solve was
// called for). *handle is null when nothing needs joining. 104 when the
// solution found already satisfies the solution limit; 0 or an error.
int heur_beforelp_start(vntenv *env, vntlp *orig, vntlp *lp, beforelptask **handle, double starttime);
// Signals and joins the tasks, then offers what they found to lp's
// incumbent store (the additional solutions from the most recent on, then
// the best) with node-log lines. Frees and nulls *handle; 0 or the first
// failing offer's status.
int heur_beforelp_join(vntenv *env, vntlp *lp, beforelptask **handle);

// One kind of work of a task on its copy problem (in env, which is the
// task's own) with its solver state: the feasibility sub-MIPs run on
// problem itself; the node-LP kinds (incumbent LP improvement, rounding from
// the bounds, the implication sub-MIP on a zero-objective all-binary
// problem) on *work, a second copy with MIP data, a node LP at the state's
// global bounds (after the implications of fixed indicator constraints, with
// their big-M rows at M <= 10000) and a search context, made on first need
// and kept for the next kinds (heur_beforelp_work_free). start: the MIP's
// start time. *nodelimflag: a feasibility sub-MIP stopped at its node limit.
// Solutions go to the state's store; 0 or a status.
int heur_beforelp_work(double start, vntenv *env, vntlp *problem, mipstate *state, int kind, int *nodelimflag,
                       vntlp **work);
// Frees *work (not the state hung in it) and nulls it.
void heur_beforelp_work_free(vntenv *env, vntlp **work);

// The ordered ring of work kinds, for tests: capacity cap (at least the
// number of kinds, so that none is ever dropped), kinds taken smallest first,
// each kind at most once in the ring.
struct beforelpring {
  int32_t cap;
  int32_t head;
  int32_t tail;
  int32_t ring[2 * HEUR_BLP_KINDS];
  int32_t queued[HEUR_BLP_KINDS];
};
void heur_blp_ring_init(beforelpring *q, int ntasks);
void heur_blp_ring_push(beforelpring *q, int kind);
// The smallest queued kind, or HEUR_BLP_END when the ring is empty.
int heur_blp_ring_take(beforelpring *q);

// The runs, tasks and task solutions go to env->stats.beforelp of the
// environment the search runs on.
// Observes every point that the heuristics beside the root LP of the
// searches on env (and on the environments made from it afterwards) bring
// into the search's store (x in the columns of the problem searched), in
// the calling thread; null switches it off (tests).
using heur_blp_observer = void (*)(vntenv *env, vntlp *lp, const double *x, void *data);
void heur_beforelp_set_observer(vntenv *env, heur_blp_observer fn, void *data);
// Switches the heuristics beside the root LP off (or on again) for the
// MIP solves on env and on the environments made from it afterwards. Tests
// of other parts of the search that follow its path from a root without a
// solution switch them off.
void heur_beforelp_set_off(vntenv *env, bool off);
