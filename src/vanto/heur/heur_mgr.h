// The heuristic manager: every primal heuristic of the MIP search runs by
// its identifier (2 to 32) through heur_run, under a deterministic work
// budget that learns from the heuristic's past success, with its runs
// counted in the solver state's `heurcounters`.
#pragma once
#include <cstdint>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipnode;

constexpr int HEUR_NUM_IDS = 33;  // slot 0 totals, slots 2..32 the identifiers

// The identifiers of the heuristics (heur_table.def).
enum heur_id : int {
#define HEUR_ID(id, name, fn) name = id,
#include "heur/heur_table.def"
#undef HEUR_ID
};

// Counters of one solve: per identifier (slot 0 the totals) successful
// runs, fruitless runs and ticks spent.
struct heurcounters {
  lockrec lock;
  int32_t lockmade;
  int64_t success[HEUR_NUM_IDS];
  int64_t fruitless[HEUR_NUM_IDS];
  int64_t ticks[HEUR_NUM_IDS];
};

// The heuristics' record of the solver state and of a search context:
// generator, dive factor, fruitless streak and the success counters of
// the random node heuristics (ids 3, 4, 5, 6, 7).
struct heurstats {
  uint64_t rng;
  uint64_t rngstart;
  double divefactor;
  int64_t streak;
  int64_t success[5];
  // Set after the root from SKIP_TREE_SUBMIPS: the skip-flag
  // heuristics then run at the root only (search contexts only).
  int32_t skip;
  // The fixing fraction of the random neighbourhood (id 23) and its
  // adjustment step, and the count of accepted solutions at the last run
  // of the agreement sub-MIP (id 31, -1 never).
  double fixfrac;
  double fixstep;
  int64_t triplemark;
  // The thread's node counter and processed-node counter at the last run
  // of the population sub-MIPs (id 30).
  int64_t popnode;
  int64_t popprocessed;
  // RINS at a fixed frequency (id 19): the incumbent's change count at the
  // last fruitless run, the current wait in nodes and the node number from
  // which it may run again with that incumbent.
  int64_t rinsmark;
  int64_t rinswait;
  int64_t rinsnext;
};

int heur_counters_create(vntenv *env, heurcounters **out);
void heur_counters_free(heurcounters **c);
void heur_counters_subtract(const heurcounters *a, heurcounters *b);  // b -= a
void heur_counters_add(heurcounters *a, const heurcounters *b);       // a += b
void heur_counters_copy(const heurcounters *a, heurcounters *b);      // b = a

void heur_stats_init(vntenv *env, heurstats *s);
void heur_stats_add(heurstats *a, const heurstats *b);   // streak and successes
void heur_stats_copy(const heurstats *a, heurstats *b);  // streak and successes
// The next uniform number in [0, 1) of the record's generator.
double heur_stats_random(heurstats *s);
// The next integer in [0, 2^31 - 1].
int32_t heur_stats_random_int(heurstats *s);

// The solver state's counters and record, made on first use; the search
// context's record (copied from the state's when made). Null on memory.
heurcounters *heur_state_counters(vntenv *env, mipstate *state);
heurstats *heur_state_stats(vntenv *env, mipstate *state);
heurstats *heur_ctx_stats(vntenv *env, mipstate *state, mipsearchctx *ctx);
// The solver state's rounding locks, built on first use; null with
// *status 1001 on memory.
struct varlocks;
const varlocks *heur_state_locks(vntenv *env, vntlp *lp, mipstate *state, int *status);
// The agreement sub-MIP (id 31) runs once per incumbent of a search; the
// workers of a parallel search share the incumbent change count it last
// ran at (the counts of a worker's incumbent store go on from the main
// store's at every refresh). A worker takes the main context's mark at its
// refresh, into its context's record or, before that is made, into its
// state's, which the record is copied from; at the worker's merge the main
// context keeps the larger mark (a worker's mark never passes the main
// count its merge leaves). Without these, every worker ran the sub-MIP of
// the same incumbent and pool points at its first node.
void heur_ctx_marks_refresh(mipstate *wstate, mipsearchctx *wctx, const mipsearchctx *mainctx);
void heur_ctx_marks_merge(mipsearchctx *mainctx, const mipsearchctx *wctx);
void heur_stats_to_search(mipstate *state, mipsearchctx *ctx);
void heur_stats_from_search(mipstate *state, mipsearchctx *ctx);
// Frees what the solver state holds of the heuristics.
void heur_state_free(mipstate *state);

// Local branching runs at most this many rounds.
constexpr int HEUR_LB_MAX_ROUNDS = 20;

// What one heuristic run works on: the search problem lp (MIP data with
// solver state and search context), its node LP, the node, the caller's
// log values, the start point of id 8 and the point index of ids 11, 26.
struct heurrun {
  vntenv *env;
  vntlp *lp;
  vntlp *nodelp;
  mipstate *state;
  mipsearchctx *ctx;
  mipnode *node;
  int64_t logvals[4];
  const double *point;
  int32_t pointidx;
  // What the last run of local branching (id 29) and of the population
  // sub-MIPs (id 30) on this record hands back beside found and objective
  // (tests and benchmarks read it): the rounds of local branching with the
  // k of each, and the solutions id 30 took (-1 when it ended before) and
  // whether it took them from the solution pool.
  int32_t lbrounds = 0;
  int32_t lbk[HEUR_LB_MAX_ROUNDS] = {};
  int32_t popcount = -1;
  bool popfrompool = false;
  // The most passes a sub-MIP solved on this record took, and the sub-MIPs
  // solved on it (heur_solve_submip).
  int32_t submippasses = 0;
  int64_t submipsolves = 0;
};

// The work budget of id in deterministic time units (1e75: no limit;
// <= 0: skip the run).
double heur_budget(vntenv *env, heurcounters *c, int id, const mipstate *state);

// A heuristic: found and objective (minimisation form) out; 0, a
// deterministic-time stop, a MIP stop status or an error.
using heurfn = int (*)(heurrun &r, int *found, double *objective);
// The heuristic an identifier starts (null: nothing runs).
heurfn heur_function(int id);
// Replaces the heuristic of an identifier (tests); returns the old one.
heurfn heur_set_function(int id, heurfn fn);

// Runs heuristic id under its budget and counts the run. 0, an error or a
// MIP stop status.
int heur_run(heurcounters *c, int id, heurrun &r, int *found, double *objective);
// After a run of r found a solution of objective z (minimisation form): its
// line in the node log, then 0 to go on or the MIP status the solution
// reaches (a limit); a failing log line's status first.
int heur_found_status(heurrun &r, double z);
