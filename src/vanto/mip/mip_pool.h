// The solution pool: the integer solutions a MIP search found, kept in the
// column space of the user's problem (`solnpool`), and the problem's pool
// filters (`poolfilterset` of `poolfilter` records).
//
// A problem owns one filter set and one pool of kind 1; every solver state
// that searches owns a search pool of kind 0, which receives the solutions
// of the search and hands them to the problem's pool at the end. Kind 2 is
// the search pool of a worker thread's cloned state.
//
// Outcomes of an offer (pool_insert):
//   -4 stored, -1 duplicate, -6 rejected by a filter, -5 full and no victim,
//   -2 no room (capacity 0), -3 failure, 0 no problem.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/env_apiframe.h"
#include "base/mt/thr.h"
#include "mip/mip_incumbent.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct hashtable;
struct nameset;
struct detclock;

enum pool_outcome {
  POOL_NO_PROBLEM = 0,
  POOL_DUPLICATE = -1,
  POOL_NO_ROOM = -2,
  POOL_FAILED = -3,
  POOL_STORED = -4,
  POOL_FULL = -5,
  POOL_FILTERED = -6,
};

enum pool_kind { POOL_SEARCH = 0, POOL_PROBLEM = 1, POOL_WORKER = 2 };

enum pool_filter_type { POOLF_DIVERSITY = 1, POOLF_RANGE = 2, POOLF_OBJ_MIN = 3, POOLF_OBJ_MAX = -1 };

// One filter. Range and objective filters use count/ind/val as their linear
// expression (empty: the solution's objective). A diversity filter uses
// count/ind with weights (null: all 1) and refvals (null: rejects nothing).
struct poolfilter {
  int32_t type;
  int32_t count;
  int32_t *ind;
  double *val;      // expression coefficients (range, objective)
  double *weights;  // diversity weights
  double *refvals;  // diversity reference values
  double lower;
  double upper;
  double absgap;
  double relgap;
  double best;  // objective filters: best value seen, minimisation form; 1e20 none
};

struct poolfilterset {
  lockrec lock;
  int32_t ncols;
  char *coltype;
  int32_t objsen;
  double epint;
  int32_t popphase;      // 0 none, 1 phase I, 2 phase II of populate
  int32_t popintensity;  // -1 none
  int32_t popstate;      // -1 none
  int32_t popstep;       // 0, 1 after phase I, 2 in phase II
  int32_t count;         // filters, the objective filter in slot 0 included
  int32_t capacity;
  poolfilter **filters;
  nameset *names;
  int32_t deleted;
};

struct solnpool {
  int32_t kind;
  int32_t ncols;
  int32_t nint;
  char *coltype;  // 'B','I','N','C' as the problem; 'Z' semi-continuous and continuous SOS members
  int32_t objsen;
  double epint;
  double epagap;
  double epgap;
  int32_t replace;
  uint64_t seed;
  uint64_t randstate;
  int32_t stale;
  int32_t frozen;
  int32_t optimal;
  int32_t room;
  int32_t count;
  double **sols;  // n column values, then the objective in the user's sense
  int32_t incumbent_first;
  double *mean;
  double *work_d;
  int32_t *work_i;
  std::atomic<int32_t> handoff;
  std::atomic<int32_t> filtered;
  std::atomic<int32_t> replaced;
  std::atomic<int32_t> inherited;
  nameset *names;
  hashtable *index;
  lockrec lock;
  // Where the search reaches the pool through the incumbent code: the sink
  // and the problem and environment of the running search.
  mipsolnsink sink;
  vntenv *env;
  vntlp *lp;
};

// Column kinds of the duplicate test into ct[0..n): 'S' and continuous SOS
// members become 'Z'. Returns the number of non-continuous columns.
int32_t pool_build_coltype(const vntlp *lp, char *ct, int32_t n);
// Capacity parameter (0 keeps no pool); -1 on an environment that keeps no
// pool at all (the sub-MIP flag `no_pool`).
int32_t pool_capacity(const vntenv *env);

// ---- creation, access, freeing ---------------------------------------------------
int pool_filters_create(poolfilterset **out, vntenv *env, vntlp *lp);
int pool_create(solnpool **out, vntenv *env, vntlp *lp, int kind);
int pool_create_for_problem(solnpool **out, vntenv *env, vntlp *lp, int kind);
void pool_free(vntenv *env, solnpool **p);
void pool_filters_free(vntenv *env, poolfilterset **s);
// The search pool of the problem's solver state (null when none).
solnpool *pool_search_of(vntlp *lp);
// Frees the search pool hung on a solver state.
void mip_pool_free_search(vntenv *env, mipstate *s);
// The sink the incumbent code offers to (null without a search pool).
const mipsolnsink *mip_pool_sink(mipstate *s);
// The node log's solution count of a solver state: inherited + stored +
// replaced solutions of its search pool, read under the pool's lock; -1
// without a search pool.
int64_t mip_pool_log_count(const mipstate *s);
// What the problem reaches of its pool (mip_install_hooks): frees the
// problem's pool, frees its filters, 1 when its pool is flagged optimal.
void pool_free_problem_pool(vntenv *env, vntlp *lp);
void pool_free_problem_filters(vntenv *env, vntlp *lp);
int pool_marked_optimal(const vntlp *lp);

// ---- counters -------------------------------------------------------------------
int32_t pool_num_solutions(const solnpool *p);
int32_t pool_num_replaced(const solnpool *p);
int32_t pool_num_filtered(const solnpool *p);
bool pool_is_current(const vntlp *lp);
// A pool exists and is flagged optimal.
bool pool_is_optimal(const vntlp *lp);
void pool_reset_counters(solnpool *p);
void pool_reset_totals(solnpool *p);
void pool_filters_reset(poolfilterset *s);
// Solutions found in total: inherited + count + replaced.
int64_t pool_total(const solnpool *p);

// ---- out-of-date mark -------------------------------------------------------------
void pool_mark_stale(vntenv *env, vntlp *lp, int level);
int pool_stale_level(const vntlp *lp);

// ---- insertion and replacement ----------------------------------------------------
int pool_insert(vntenv *env, vntlp *lp, solnpool *pool, const double *x, int from_solver, int incumbent,
                double objective, int *outcome);
int32_t pool_hash_solution(void *pool, const void *vec, int32_t buckets);
int pool_same_solution(void *pool, const void *a, const void *b);
void pool_delete_range(solnpool *p, poolfilterset *set, int32_t first, int32_t last, int count_filters,
                       detclock *clock);
void pool_delete_range_locked(solnpool *p, poolfilterset *set, int32_t first, int32_t last, int count_filters,
                              detclock *clock);
int pool_set_room(vntenv *env, solnpool *p, poolfilterset *set, int32_t room, int exact);
int pool_set_room_locked(vntenv *env, solnpool *p, poolfilterset *set, int32_t room, int exact);
int pool_refresh(solnpool *p, poolfilterset *set, vntenv *env);
int pool_compute_mean(solnpool *p, detclock *clock);
int32_t pool_diversity_victim(vntenv *env, solnpool *p, const double *x, int incumbent);
int pool_prune_by_objective(poolfilter *f, solnpool *p, poolfilterset *set, detclock *clock);
// The first filter of the set that rejects vector v (n values and the
// objective): 1 rejected, 0 passed.
int pool_filters_reject(const poolfilterset *set, const double *v, int32_t n);
// *reject = 1 when lp is searched as the reduced problem of another
// problem's presolve (lp->poolorigin) and a filter of the first problem of
// that chain, other than its objective filter, rejects the point x of lp
// mapped back to it; a failed map back returns its status.
int pool_origin_rejects(vntenv *env, vntlp *lp, const double *x, int *reject);

// ---- moves between pools -----------------------------------------------------------
void pool_clear(solnpool *p, poolfilterset *set, int count_filters, detclock *clock);
int pool_load_into_search(vntenv *env, vntlp *lp, solnpool *search);
int pool_collect_search(vntenv *env, vntlp *lp, solnpool *search);
void pool_restart_count(vntlp *lp);
// Adds n solutions found before the search pool began (the passes before
// a restart) to its inherited count, so that its total goes on from them.
void pool_count_on(solnpool *search, int64_t n);
int pool_rebuild_columns(vntenv *env, vntlp *lp, int *rebuilt);
// Column deletion on the problem: map[j] is the new index of column j or -1.
void pool_renumber_columns(vntlp *lp, const int32_t *map, int32_t n);

// ---- the MIP driver's steps ----------------------------------------------------------
// Before the search: problem pool and filter set made, an out-of-date pool
// emptied and rebuilt, both refreshed and frozen, the search pool made and
// loaded. *restore_stale receives the mark to put back when the rebuild
// failed (0 otherwise).
int mip_pool_begin(vntenv *env, vntlp *lp, mipstate *state, int *restore_stale);
// After the search: the search pool's solutions into the problem's pool,
// the pool unfrozen.
int mip_pool_end(vntenv *env, vntlp *lp, mipstate *state, int restore_stale);

// The search settings the pool intensity and the populate phase ask for,
// held for one MIP optimization and put back at its end: intensity 0
// outside populate runs as 1; intensity 4 keeps presolve to primal
// reductions (dual reductions would drop alternative optima); populate's
// phase II turns the incumbent-based pruning off and the pool-gap pruning
// on (OPTIMALITY_REDUCTIONS 0, 2113 1, and 2115 1 unless the intensity is 4), so
// that integral nodes are split further instead of closed. The populate
// phase read here is that of lp's filter set, or the one in force for the
// same environment when lp (a reduced problem) has none.
class mip_pool_settings {
 public:
  mip_pool_settings(vntenv *env, const vntlp *lp);
  ~mip_pool_settings();
  mip_pool_settings(const mip_pool_settings &) = delete;
  mip_pool_settings &operator=(const mip_pool_settings &) = delete;

 private:
  vntenv *env_;
  int32_t intensity_, reduce_, optimality_reductions_, continue_at_solutions_, pool_gap_cutoff_;
  int prevphase_;
};
// The populate phase (0 none, 1 or 2) of the optimization running on env.
int mip_populate_phase(const vntenv *env);
// Puts the populate phase `phase` in force on env for the scope's life (a
// branch-and-cut worker runs its caller's phase on its child environment);
// the previous phase comes back.
class mip_populate_phase_scope {
 public:
  mip_populate_phase_scope(vntenv *env, int phase);
  ~mip_populate_phase_scope();
  mip_populate_phase_scope(const mip_populate_phase_scope &) = delete;
  mip_populate_phase_scope &operator=(const mip_populate_phase_scope &) = delete;

 private:
  vntenv *env_;
  int prevphase_;
};
// The nodes that phase I of the populate call running on the populated
// problem processed (restarts included), when lp is that problem or one
// presolved from it, else 0: the search phase II sets up afresh counts on
// from them (the informational callback's node count, the node log, the
// node of an incumbent), as a pass after a restart counts on from the
// passes before, and populate adds them to the final count.
int64_t mip_populate_take_carried_nodes(const vntlp *lp);
// Populate limit of the search stop test: 128 when a populate phase runs
// and the search pool's solutions, replaced and inherited ones together
// reach POPULATELIM; else 0.
int mip_populate_limit_status(const vntenv *env, const mipstate *state);
// The end of a search whose tree is exhausted or whose bound closed the
// gap: in populate phase II 130 when a pool gap is set, else 129;
// otherwise s (101 or 102) unchanged.
int mip_populate_end_status(const vntenv *env, int s);
// The stop test after a new solution (heuristics, the component
// decomposition): the populate limit, then with the gap still open an
// abort (as a MIP status) or the solution limits (104), else with the gap
// closed the end status of mip_populate_end_status (101 or 102, 129, 130).
// 0 to go on. ctx may be null (no solution limit of the search).
int mip_solution_stop_status(vntenv *env, mipstate *state, const mipsearchctx *ctx);

// ---- filters -------------------------------------------------------------------------
int pool_filters_append(poolfilterset *set, poolfilter *f, const char *name, detclock *clock);
poolfilter *pool_filter_alloc(int32_t type, int32_t count, bool values, bool weights, bool refvals);
void pool_filter_free(poolfilter **f);
int pool_filters_delete_range(vntenv *env, poolfilterset *set, int32_t first, int32_t last);
int pool_filters_set_gaps(poolfilterset *set, detclock *clock, double absgap, double relgap);

// The int and 64-bit forms of a pool name query share one body:
// body(int64_t *surplus or null, bool *quiet) gives the status; a quiet
// status (a size query) is returned without being reported.
template <class Size, class Body> int pool_name_query(const vntenv *env, Size *surplus_p, Body &&body) {
  api_frame f(env);
  bool quiet = false;
  int64_t sur = 0;
  const int st = body(surplus_p ? &sur : nullptr, &quiet);
  if (surplus_p) *surplus_p = Size(sur);
  return quiet ? st : f.ret(st);
}

// The size query of a pool name query (no space given): the conversion into
// the API encoding estimates the room a name of len UTF-8 bytes needs,
// (len + 10) x the encoding's largest character + 1, returned as a negative
// surplus with the quiet status 1207.
int pool_name_size_query(const vntenv *env, int64_t len, int64_t *surplus, bool *quiet);
