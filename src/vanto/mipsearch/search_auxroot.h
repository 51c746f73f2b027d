// Auxiliary root threads: spare threads of the thread team that work beside
// the main thread's root (heuristics beside the root LP, the auxiliary
// branch and cut beside the root cut loop).
//
// The auxiliary root task: while the main thread runs the root cut loop,
// the idle members of its team run a plain branch and cut (no cuts, no
// pool, no node log, no user callbacks) on a child environment, on a copy
// of the working problem, its node LP and the solver state. The task pauses
// at every new incumbent (solution limit one above the incumbents found) and
// exchanges with the hub of the root synchronisation (mip_rootsync.h); the
// main side exchanges after each cut round (at most every
// MIP_SYNC_MAIN_INTERVAL ticks) and once more when it stops the task.
//
//   mipauxrootrec *aux = mip_auxroot_start(env, lp, state, ctx, wanted, &st);
//   ... root cut loop (exchanges through ctx->auxroot) ...
//   st = mip_auxroot_stop(env, lp, &aux);   // signal, join, final exchange, free
//
// Threads: the task shares with the main thread only the hub (under the
// ordered lock of the main thread's team) and the atomic fields of its
// records; everything else it touches is its own copy. The stop signals the
// task (it sees 9034 "MT: task was signalled") and joins it before any record
// is freed, so no thread is left behind on any path.
#pragma once
#include <atomic>
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipstats;
struct mipsyncrec;
struct mipsyncdata;
struct mtteam;

#include "base/env.h"
#include "mip/mip_rootsync.h"

// What the task works on; the main thread builds it before the task starts
// and frees it after the join.
struct mipauxtask {
  vntlp *clone;                    // copy of the working problem; its MIP data and node LP are the task's
  mipstats *stats;                 // the copied state's run statistics, owned
  mipsyncrec *sync;                // the hub (owned by the record)
  mipsyncdata *own;                // the task's exchange settings (interval 0), owned
  std::atomic<int> status;         // result of the task's last exchange
  std::atomic<int64_t> exchanges;  // exchanges of the task that got through
  std::atomic<int64_t> pauses;     // branch-and-cut runs of the task
  // The task's incumbent objective at its last exchange that got through
  // (the hub then holds one at least as good); 1e75 without one.
  std::atomic<double> given;
  // The objective of the solution the repair heuristic found at the task's
  // root (1e75 none), and the branching initialisations run there.
  std::atomic<double> repaired;
  std::atomic<int64_t> rootinits;
  // The local rows the task's store held after the branching
  // initialisation (its children are not made, so none stay).
  std::atomic<int64_t> rootrows;
};

// The record of one root phase (main thread's). side is what the root cut
// loop sees through the search context's auxroot.
struct mipauxrootrec {
  mipauxroot side;                  // hub and the main side's settings
  mtteam *task;                     // the running task, null when none
  int32_t threads;                  // threads the task holds
  int32_t savedthreads, savedmode;  // the search context's MIP thread count and parallel mode
  mipsearchctx *ctx;
  vntenv *child;  // the task's environment (a child of the main one)
  bool inturn;    // inside the team's deterministic section
  mipauxtask data;
};

// Starts the auxiliary root task for the search on the working problem lp
// (MIP data with state and search context ctx, node LP solved at the root)
// when every condition holds: cuts wanted, no quadratic constraints, the
// calling task running alone in its team, hidden 2138 0 or with bit 1, a
// thread count above 0 (count rule with SUBALG), dual reductions allowed,
// HEURFREQ and CUTPASS not -1, some cut family not -1, no lazy constraints.
// Returns the record (ctx->auxroot points into it) or null: null with
// *status 0 when nothing was started for a condition, null with the error
// when the set-up failed (everything made is freed again; the root goes on
// without the task).
mipauxrootrec *mip_auxroot_start(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, int cutswanted,
                                 int *status);

// The body of the task, on the child environment: root LP of the copy, the
// repair heuristic on the stored repair points (root LP again when it found
// a solution), the branching initialisation of the pseudo-cost and strong
// branching rules, an exchange when either of them ran, then branch and
// cut pausing at every new incumbent to exchange with the hub, until the
// search ends, an error, or the signal of the stop. Returns the status of
// its last exchange.
int mip_auxroot_task(vntenv *childenv, void *data);

// Stops the task of *slot (nothing without one): the search context gets
// its thread count and parallel mode back, the task is signalled and
// joined, the main side exchanges once more with interval 0 (the global
// bounds then go into lp's node LP), everything is freed, the child's
// ctx->auxroot and *slot nulled. 0 or the status of
// the final exchange.
int mip_auxroot_stop(vntenv *env, vntlp *lp, mipauxrootrec **slot);

// Tasks started on env so far, and what the last one stopped on env left
// (the environment's figures, for tests and diagnostics).
int64_t mip_auxroot_started(const vntenv *env);
mipauxrootlast mip_auxroot_last(const vntenv *env);
