// User control callbacks in the MIP search: the points where the search
// hands control to the user (incumbent, solve, node, heuristic callbacks)
// and the frame of one MIP solve that they need.
//
// The invocations themselves (the callback protocol, the answer space, the
// solution offers) sit above the search in `genc/` and reach it through
// `mipusercbhooks`, installed once while the library loads. Without them
// (a static test program that references no object of `genc/`) no control
// callback runs.
//
// Lock order: the callback mutex of the environment is always taken before
// any mutex of the search, and no user callback runs while the search holds
// one of its mutexes (the incumbent callback runs before the incumbent
// store is locked; deleted nodes are reported outside the tree's lock).
#pragma once
#include <pthread.h>

#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipnodeslots;
struct mipchild;

struct mipusercbhooks {
  // Incumbent callback for a candidate of the search problem lp with node
  // LP nodelp: wherefrom 111 or 117; x the candidate in lp's columns (null:
  // the node LP's solution) with objective obj as the search records it.
  // *feasible is left 1 when no callback is registered or it accepts the
  // point. 0, 113, 114, 1006, 1001 or the callback's error code.
  int (*incumbent)(vntenv *env, vntlp *lp, vntlp *nodelp, int wherefrom, const double *x, double obj, int *feasible);
  // Solve callback before the search solves the node LP. *solved 1 when the
  // user took the solve over. 0, 114, 1006 or the callback's error code.
  int (*solve)(vntenv *env, vntlp *lp, vntlp *nodelp, int64_t *itcnt, int *solved);
  // Node callback when the search is about to take its next node from the
  // held slots or the tree. *selected 1 when the user chose a node, which
  // is then the slots' current node. 0, 113, 114, 1006, 1200 or the
  // callback's error code.
  int (*node)(vntenv *env, vntlp *lp, vntlp *nodelp, mipnodeslots *held, int *selected);
  // Heuristic callback at a node whose LP is optimal; the node LP is as
  // before the call when it returns. *found 1 and *obj the objective
  // (minimisation form) when the user's solution became an incumbent.
  int (*heuristic)(vntenv *env, vntlp *lp, vntlp *nodelp, int *found, double *obj);
  // The MIP callback and, when callinfo is set, the informational callback
  // with wherefrom 101 (VNT_CALLBACK_MIP) at a stop test of the search; the
  // progress of the search answers VNTgetcallbackinfo meanwhile. Nonzero
  // when a callback asks to stop.
  int (*progress)(vntenv *env, vntlp *lp, vntlp *nodelp, int callinfo);
  // A candidate x (lp's columns, objective *obj in minimisation form) of a
  // search on a problem that presolve made of the user's problem, mapped
  // back and judged there as the map back after the search judges the
  // search's incumbent (repaired where the repair applies; *obj then
  // follows the repair). *ok 1 when it passes, and whenever the search runs
  // on the user's problem itself. 0 or a status.
  int (*original)(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, double *obj, int *ok);
};
void mip_install_usercb_hooks(const mipusercbhooks *h);
const mipusercbhooks *mip_usercb_hooks();

// The frame of one MIP solve (VNTmipopt on the user's problem): records the
// user's problem, which the callbacks see as the original problem whatever
// problem presolve gave the search, and provides the callback mutex that
// keeps user callbacks of all workers apart while the solve runs: the
// environment's own lock when it has one, else one recursive mutex of the
// process, which lives as long as the process.
//
// Its count on the environment tells whether the search is the user's own,
// whose progress the MIP and informational callbacks see
// (env_progress_reaches_user): a solve on an environment the caller owns
// (VNTopenVANTO, VNTparenv) that no other MIP solve frame on the same
// environment encloses. A solve on an environment the library made for its
// own work, or nested in a search on the same environment, is a
// sub-search. A worker's frame on its child environment carries the
// decision of the search it works for (reaches >= 0).
class mip_usercb_scope {
 public:
  mip_usercb_scope(vntenv *env, vntlp *user, int reaches = -1);
  mip_usercb_scope(const mip_usercb_scope &) = delete;
  mip_usercb_scope &operator=(const mip_usercb_scope &) = delete;
  ~mip_usercb_scope();

 private:
  vntenv *env_;
  vntlp *saved_;
  bool owns_lock_;
  int savedreach_;
};
// The user's problem of the solve running on env (null outside a solve).
vntlp *mip_usercb_user_problem(const vntenv *env);
// The process's callback mutex (recursive), for callbacks that run outside
// a solve on an environment without a lock of its own (nodes freed with
// their problem).
pthread_mutex_t *mip_usercb_process_mutex();
