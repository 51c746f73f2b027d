// Strong branching: for a list of integer columns of an LP solved to
// optimality, the objective reached by a limited dual simplex run after the
// column's upper bound is lowered to floor(x) (down) and after its lower
// bound is raised to floor(x) + 1 (up).
//
// The trials run on a working copy of the problem, made once per call: each
// trial starts from the problem's optimal basis (with its dual norms when it
// holds some), changes one bound, runs the dual simplex with the iteration
// limit and gives the bound back. The problem itself is only read, so its
// solution, basis, factor and norms are exactly as they were; the
// parameters the trials change are restored on every exit.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct sosdata;
struct sbhelpboard;

constexpr int32_t SB_NOT_EVALUATED = 2147483647;  // count of a trial without LP solution
constexpr int32_t SB_NO_LOOKAHEAD = 2100000000;

// Arguments of one strong-branching run. Arrays are the caller's; the
// optional ones may be null.
struct sbargs {
  const int32_t *cols = nullptr;  // candidate columns
  int32_t count = 0;
  const char *ctype = nullptr;  // column types: counts fractional 'I'/'B' columns
  double inttol = 0.0;          // integrality tolerance of the counts
  double *down = nullptr;       // out: objective of the down trial
  double *up = nullptr;         // out: objective of the up trial
  int32_t *downcnt = nullptr;   // out or null: fractional columns of the trial solution,
  int32_t *upcnt = nullptr;     //   SB_NOT_EVALUATED without one, -1 when not tried
  const char *pref = nullptr;   // per candidate 'D', 'U', 'B' or other (larger value first)
  int64_t itlim = 0;            // dual simplex iterations per trial
  int32_t lookahead = SB_NO_LOOKAHEAD;
  int nolimit = 0;                // trials run without objective limits
  bool stop_beyond_limit = true;  // stop after a candidate with both values beyond the limit
  // Each trial starts from a working copy cleared of everything earlier
  // trials left (factor, simplex state, solution): a candidate's values and
  // iterations then depend on nothing but the node and the candidate, so a
  // run split into blocks gives what the whole run gives.
  bool fresh = false;
  int64_t *ittotal = nullptr;  // out or null: iterations of all trials
  // The help board of a parallel search (or null) and the number of
  // workers beside this one that may serve it. With a board, a run with
  // counts, at least two candidates and no SOS sets is shared: every trial
  // runs on a new copy of the problem on a clock of its own, the results
  // are taken in the order of the run above (which alone decides what is
  // skipped, reused and charged), and idle workers run the trials ahead of
  // that order. Values, counts, iterations and ticks are those of the same
  // run without helpers, whoever ran which trial.
  sbhelpboard *help = nullptr;
  int helpers = 0;
  // SOS candidates, tried after the columns: set sosset[k] split at
  // sossplit[k] (as mipbr_sos_split gives it). left[k] receives the
  // objective with the members after the split forced to zero (the 'L'
  // child), right[k] with the members the 'R' child forces to zero.
  const sosdata *sos = nullptr;
  const int32_t *sosset = nullptr;
  const int32_t *sossplit = nullptr;
  int32_t soscount = 0;
  double *left = nullptr;
  double *right = nullptr;
};

// The trials of the branching rules and of VNTstrongbranch. Returns 0, 1252
// (the problem holds no optimal basic solution), 1261 (superbasic
// variables), 1001, -1201 (a column index out of range, reported here),
// 1263 / 1266 / 1270 (stopped by the user, the time limit or the
// deterministic time limit), or the status of a failed dual simplex run.
// Directions never tried keep the node objective (-1e75 when the run
// failed before it was read).
int mipbr_strongbranch_trials(vntenv *env, vntlp *lp, const sbargs &a);

// The node state the trials start from, read once from the problem: its
// optimal solution, bounds and basis (with dual norms when it has some).
struct sbnode {
  int32_t n = 0, m = 0;
  int sense = 1;
  double z0 = 0.0;
  std::vector<double> x, lb, ub, dnorm;
  std::vector<int> cstat, rstat;
  bool norms = false;
};
// 0, 1252, 1261, 1001 or a query's failure.
int mipbr_sb_node_read(vntenv *env, vntlp *lp, sbnode *nd);
// The trials of an LP run (no quadratic objective) on the caller's working
// copy w of the node (same data as the problem nd was read from; its bounds
// are given back after each trial), from the node state nd, which is only
// read. Codes and outputs as mipbr_strongbranch_trials; the column indices
// are checked against nd.
int mipbr_strongbranch_trials_on(vntenv *env, vntlp *w, const sbnode &nd, const sbargs &a);

// The objective limit L of the trials for the node objective z0: sense
// times 1e5 times the smallest power of ten at least |z0| (1 when |z0| <= 1),
// kept just beyond the user's OBJULIM (minimisation) or OBJLLIM
// (maximisation) when it would pass it. A trial stopped at the limit
// reports L; a candidate with both values beyond L ends a search run.
double mipbr_sb_objective_limit(double z0, int sense, double objllim, double objulim);

// The MIP status of a strong-branching stop: 1263 -> 114 (aborted by the
// user), 1266 -> 108 (time limit), 1270 -> 132 (deterministic time limit),
// by the absolute value of st; 0 for any other status.
int mipbr_sb_stop_status(int st);
