// The incumbent store of a MIP search and the admission of new incumbents.
//
// The store keeps the best integer-feasible solution found so far (the main
// record), the pruning cutoff derived from it, its basis statuses, a list of
// the incumbents it replaced (the former incumbents, best first), and, in an
// opportunistic parallel search, one slot per thread. Objectives inside the
// store are in minimisation form (objective times sense); 1e75 means none.
//
// Every change happens under the store's timed lock, except clear_extra
// (a private list). The scalars that the plain queries read
// (objective, cutoff, node count) are relaxed atomics, so that workers read
// them at every node without the lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct detclock;
struct mipstate;
struct nodenorms;

// One former incumbent: owned x buffer, objective, copied flag (1 = copied
// from another store, 0 = pushed or added here).
struct incumbentextra {
  double *x;
  double obj;
  int32_t copied;
};

// The scalars the plain queries read are atomics: workers of an
// opportunistic search read the shared store's main record while another
// worker's find replaces it under the lock.
struct incumbentsoln {
  std::atomic<int32_t> run;
  std::atomic<int64_t> nodecount;  // >= 0: an incumbent exists
  std::atomic<int64_t> nodenum;
  std::atomic<int64_t> progress;
  std::atomic<int32_t> hasx;
  std::atomic<int32_t> xstale;
  std::atomic<int32_t> source;
  std::atomic<double> obj;
  std::atomic<double> cutoff;
  double *x;
  int32_t ncstat;
  int32_t *cstat;
  int32_t nrstat;
  int32_t *rstat;
  nodenorms *norms;  // pricing norms of the producing LP (owned; may be null)
  std::atomic<int32_t> nextra;
  int32_t extracap;
  incumbentextra *extra;
  int32_t listchanges;
  int32_t liststamp;
};

struct incumbentstore {
  lockrec *lock;
  incumbentsoln *main;
  incumbentsoln *slots;
  int32_t checksw;  // CONTINUE_AT_SOLUTIONS
  int32_t prunesw;  // OPTIMALITY_REDUCTIONS: 0 reports no cutoff
  int32_t keep_cutoff_nodes;
  int32_t poolgapsw;  // POOL_GAP_CUTOFF
  double poolgap;     // SOLNPOOLGAP
  double poolagap;    // SOLNPOOLAGAP
  std::atomic<int64_t> changes;
  int32_t nslots;   // 1 = no slots
  double intslack;  // max(1e-10, EPINT)
  double objstep;
  double objoffset;
  double objdif;
  double relobjdif;
  double bartol;
  int32_t ncols;
  vntlp *linkedlp;
  mipstate *linkedstate;
  // Serialises the check of points mapped back into the user's problem (the
  // repair copies that problem) among the threads of one search: a store's
  // copies share it with the store they were made from; another search has
  // a lock of its own.
  std::shared_ptr<std::mutex> userpoint = std::make_shared<std::mutex>();
};

// Where a candidate goes besides the store: the search's solution pool.
// insert returns a status and sets *result (the pool's flag).
struct mipsolnsink {
  void *pool;
  int (*insert)(void *pool, const double *x, int32_t n, double obj, int improves, int *result);
};

// What the check-switch rule reads of the node a candidate comes from.
struct mipnodeinfo {
  int32_t nfrac;   // fractional integer columns of the LP the node came from
  double infsum;   // their integer infeasibility sum
  int32_t brcol;   // branching column, -1 none
  int32_t brcol2;  // second branching index (SOS set), -1 none
  double brval;    // branching value
};

// ---- construction ------------------------------------------------------------
int mip_incumbent_store_create(incumbentstore **out, vntenv *env, vntlp *lp, const mipstate *state);
int mip_incumbent_store_copy(vntenv *env, incumbentstore **out, incumbentstore *src);
int mip_incumbent_set_slots(incumbentstore *s, int32_t n, detclock *clock);
void mip_incumbent_store_free(incumbentstore **s, detclock *clock);
void mip_incumbent_link_problem(incumbentstore *s, vntlp *lp);
void mip_incumbent_link_state(incumbentstore *s, mipstate *state);
// Sets the objective step and lowers the cutoffs already stored to it.
void mip_incumbent_set_objstep(incumbentstore *s, double step);
// The objective step of the problem searched (every integer solution's
// objective is the constant plus a multiple of it) set in the store; none
// when a continuous column has a cost. 0 or 1001.
int mip_incumbent_link_step(vntenv *env, incumbentstore *s, vntlp *lp);
void mip_incumbent_read_params(incumbentstore *s, vntenv *env);
void mip_incumbent_apply_user_cutoff(vntenv *env, incumbentstore *s, double u);

// The cutoff c(z) of an incumbent objective z (1e75 for z >= 1e75).
double mip_incumbent_cutoff_rule(const incumbentstore *s, double z);

// ---- queries (no lock) ----------------------------------------------------------
double mip_incumbent_objective(const incumbentstore *s);
double mip_incumbent_slot_objective(const incumbentstore *s, int32_t i);
double mip_incumbent_prune_objective(const incumbentstore *s);
double mip_incumbent_cutoff(const incumbentstore *s);
double mip_cutoff(const incumbentstore *s);
double mip_incumbent_pool_gap_bound(const incumbentstore *s);
double mip_incumbent_pool_cutoff(const incumbentstore *s);
int mip_incumbent_gap_open(vntenv *env, const incumbentstore *s, double bound);
int32_t mip_incumbent_tag(const incumbentstore *s);
int32_t mip_incumbent_run(const incumbentstore *s);
int64_t mip_incumbent_node_count(const incumbentstore *s);
int64_t mip_incumbent_node_number(const incumbentstore *s);
int64_t mip_incumbent_progress_mark(const incumbentstore *s);
bool mip_incumbent_exists(const incumbentstore *s);
bool mip_problem_has_incumbent(const vntlp *lp);
bool mip_incumbent_has_x(const incumbentstore *s);
bool mip_incumbent_x_stale(const incumbentstore *s);
bool mip_incumbent_any(const incumbentstore *s);
int64_t mip_incumbent_change_count(const incumbentstore *s);
void mip_incumbent_reset_changes(incumbentstore *s);
int32_t mip_incumbent_num_extra(const incumbentstore *s);
inline int32_t mip_incumbent_extra_count(const incumbentstore *s) { return mip_incumbent_num_extra(s); }
int32_t mip_incumbent_extra_capacity(const incumbentstore *s);

// ---- copy-out (under the lock) ------------------------------------------------------
int mip_incumbent_copy(incumbentstore *s, double *obj, double *x, int32_t *ncstat, int32_t *cstat, int32_t *nrstat,
                       int32_t *rstat, detclock *clock);
int mip_incumbent_copy_x(incumbentstore *s, double *x, detclock *clock);
int mip_incumbent_copy_x_range(incumbentstore *s, double *out, int32_t first, int32_t last, detclock *clock);
int mip_incumbent_copy_best_x(incumbentstore *s, double *x, detclock *clock);
double mip_incumbent_x_value(incumbentstore *s, int32_t j);
int mip_incumbent_get_extra(incumbentstore *s, int32_t i, double *x, double *obj, detclock *clock);
void mip_incumbent_copy_identity(incumbentstore *dst, const incumbentstore *src);
double mip_incumbent_max_fractionality(incumbentstore *s, const char *ctype, detclock *clock, double tol);

// ---- former incumbents ------------------------------------------------------------
int mip_incumbent_reserve_extra(incumbentstore *s, int32_t n, detclock *clock);
void mip_incumbent_clear_extra(incumbentstore *s);
// A copy of x (objective obj, minimisation form) into the list of slot
// `slot` (of the main record without slots) at its objective's place,
// after equal objectives; the worst entry drops off a full list, and an
// objective worse than every entry of a full list stores nothing. Takes no
// lock: the list is the caller's (its thread's slot, or a store not yet
// searched). Nothing for a null x or a list without room. Returns obj.
double mip_incumbent_add_extra(incumbentstore *s, const double *x, int32_t slot, detclock *clock, double obj);
void mip_incumbent_delete_basis_range(incumbentstore *s, int32_t r0, int32_t r1, int32_t c0, int32_t c1,
                                      detclock *clock);
// Installs the pricing norms kept with the incumbent into lp's basis record
// (mip_norms_restore). 0 without norms; 1001 or the status of the store.
int mip_incumbent_restore_norms(vntenv *env, incumbentstore *s, vntlp *lp);

// ---- admission ----------------------------------------------------------------------
// Everything the acceptance of a node LP solution reads besides the store.
struct mipaccept {
  vntlp *lp;                // problem: objective sense and user cutoff (may be null)
  mipstate *state;          // the admitting search (its run statistics; null: the linked state)
  const mipsolnsink *pool;  // search pool (may be null)
  int32_t slot;
  int32_t run;
  double obj;  // candidate objective (minimisation form)
  int64_t nodecount;
  int64_t nodenum;
  int64_t progress;
  int32_t source;
  int32_t heuristic;
  // A heuristic's point that the lazy-constraint or cut callback judged at
  // the node LP and let pass (mip_lazy_judge_point): it is measured
  // against the lazy rows like a node LP's point.
  int32_t judged;
  vntlp *nodelp;            // the LP whose solution is the candidate
  const mipnodeinfo *node;  // for the check-switch rule (may be null)
  double *polishdeadline;   // the search context's polishing deadline (may be null)
};
// *outcome: MIP_ADMIT_FURTHER when the node is to be processed further,
// MIP_ADMIT_REJECTED when the point is rejected; the node processing takes
// them as the node's status (MIP_NODE_UNSOLVED, MIP_NODE_REFUSED), whose
// values they have.
enum mip_admit_outcome { MIP_ADMIT_FURTHER = 3, MIP_ADMIT_REJECTED = 5 };
int mip_incumbent_accept(incumbentstore *s, vntenv *env, const mipaccept &a, double *objout, int *accepted,
                         int *poolresult, int *outcome);

struct mipoffer {
  vntlp *lp;                // may be null
  const mipsolnsink *pool;  // may be null
  double *polishdeadline;   // may be null
  int32_t slot;
  double obj;
  int32_t run;
  int64_t nodecount;
  int64_t nodenum;
  int64_t progress;
  int32_t source;
  const double *x;  // may be null
  int32_t stale;
  int32_t ncstat;
  const int32_t *cstat;
  int32_t nrstat;
  const int32_t *rstat;
  const nodenorms *norms;  // pricing norms that go with the statuses (copied; may be null)
  int32_t skipcheck;
  // The point passed the search's enforcement of lazy and quadratic
  // constraints already (the solution of a reduced search mapped back, the
  // fixed solve of a MIP start, which is a search with the environment's
  // lazy-constraint callback, or a point the store of such a search took):
  // only the lazy rows of lp's own pool are checked again.
  int32_t enforced;
};
int mip_incumbent_offer(incumbentstore *s, vntenv *env, const mipoffer &o, int *accepted);

int mip_incumbent_record_value(incumbentstore *s, vntenv *env, int32_t slot, int32_t run, int64_t nodecount,
                               int64_t nodenum, double obj, int64_t progress, int32_t source, int *accepted);
void mip_incumbent_set_objective(incumbentstore *s, int32_t source, double obj);

// Moves slot `slot` into the main record when it holds the better
// incumbent (the replaced one joins the former incumbents), with the
// new-incumbent effects for the linked state; true when it did. Nothing
// without slots.
bool mip_incumbent_take_slot(incumbentstore *s, vntenv *env, int32_t slot, double *polishdeadline);
// Every slot into the main record (mip_incumbent_take_slot each). For the
// end of an opportunistic search, before the slots go. True when the main
// record changed.
bool mip_incumbent_take_slots(incumbentstore *s, vntenv *env);
// A state searching with a store it is not linked to (a worker of the
// opportunistic search, or the main state while the workers run) takes up
// the main record when it changed since the state last looked: its
// recorded objective and estimate weights, the keys of its tree, the
// incumbent bound fixings on lp and the pruning of its tree. The caller
// owns the state's tree. True when there was a new incumbent.
bool mip_incumbent_follow(incumbentstore *s, vntenv *env, mipstate *state, vntlp *lp);
// Thread copies: the worker's change count becomes its increase over the
// count at the snapshot (never below 0), so that a merge adds only what the
// worker changed.
void mip_incumbent_delta(incumbentstore *worker, int64_t snapshot);
bool mip_incumbent_merge(incumbentstore *worker, incumbentstore *main, vntenv *env, double *polishdeadline);
bool mip_incumbent_refresh(incumbentstore *worker, incumbentstore *main, vntenv *env, double *polishdeadline);

// The user cutoff bound of the problem (CUTUP, or -CUTLO for a maximisation),
// widened and stepped as the cutoff rule does.
double mip_incumbent_user_bound(const incumbentstore *s, vntenv *env, const vntlp *lp);
