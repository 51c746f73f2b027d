// Strong-branching runs and their parallel form (see the header).
#include "mip/mip_sbrun.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_clone.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

// Runs strong-branching trials either in the calling thread or split over child environments. For
// the split, each child is first refreshed from the parent's parameters and given its own copy of
// the LP; its task then solves that copy and runs the trials of one block of columns and one block
// of SOS sets. The tasks share the node record read beforehand and write results straight into
// their own slices of the caller's arrays, so nothing is merged afterwards except statuses and
// iteration counts. The copies are freed once all tasks have ended.
int mipbr_sb_child_refresh(vntenv *child, vntenv *parent, bool callbacks) {
  FILE *log = child->gen->logfile;
  param_copy_blocks(child, parent);
  // The child keeps the log file it had before the parameter blocks were copied over.
  child->gen->logfile = log;
  if (!callbacks) {
    child->gen->lpcb.func = nullptr;
    child->gen->profcb.func = nullptr;
    child->gen->tuningcb.func = nullptr;
  }
  int st = param_set_int(child, VNT_PARAM_THREADS, 1);
  // Looks at the parent's THREADS, since the child's own has just been set to 1.
  if (!st && parent->gen->CLOCKTYPE == 0 && parent->gen->THREADS > 1) st = param_set_int(child, VNT_PARAM_CLOCKTYPE, 2);
  if (!st) st = param_set_int(child, VNT_PARAM_SCRIND, 0);
  param_sync_screen(child);
  env_inherit_limits(child, parent);
  return st;
}

namespace {

// Reports the first listed column outside the problem (1201, negated as
// the trials return it).
int check_columns(vntenv *env, const sbargs &a, int32_t n) {
  for (int32_t k = 0; k < a.count; ++k) {
    const int32_t j = a.cols[k];
    if (j >= 0 && j < n) continue;
    if (const char *fmt = err_text(env, VNTERR_COL_INDEX_RANGE)) {
      char line[VNTMESSAGEBUFSIZE];
      std::snprintf(line, sizeof line, fmt, static_cast<long long>(j));
      msg_print(env->errch, "%s", line);
    }
    return -VNTERR_COL_INDEX_RANGE;
  }
  return 0;
}

// The outputs before any task ran: the node objective everywhere, counts
// "not tried" (or -1e75 both ways with counts when the node could not be
// read).
void prefill(const sbargs &a, double z0, bool failed) {
  // Counts are written only when both arrays are given. Without them a failed node read leaves
  // down and up untouched.
  const bool counts = a.downcnt && a.upcnt;
  if (counts) {
    std::fill(a.downcnt, a.downcnt + a.count, -1);
    std::fill(a.upcnt, a.upcnt + a.count, -1);
  }
  if (failed) {
    if (counts) {
      std::fill(a.down, a.down + a.count, -1e75);
      std::fill(a.up, a.up + a.count, -1e75);
    }
    return;
  }
  std::fill(a.down, a.down + a.count, z0);
  std::fill(a.up, a.up + a.count, z0);
  if (a.soscount > 0 && a.left && a.right) {
    std::fill(a.left, a.left + a.soscount, z0);
    std::fill(a.right, a.right + a.soscount, z0);
  }
}

// The block of a task: the variable candidates [b, e) and the SOS sets
// [sb, se) of a.
sbargs block_args(const sbargs &a, int64_t b, int64_t e, bool sos) {
  sbargs t = a;
  // Tasks must not write to one common counter; each gets its own and the caller adds them up.
  t.ittotal = nullptr;
  t.lookahead = SB_NO_LOOKAHEAD;
  t.fresh = true;
  if (!sos) {
    t.cols = a.cols + b;
    t.count = int32_t(e - b);
    t.down = a.down + b;
    t.up = a.up + b;
    if (a.downcnt) t.downcnt = a.downcnt + b;
    if (a.upcnt) t.upcnt = a.upcnt + b;
    if (a.pref) t.pref = a.pref + b;
    // A block holds one kind only, so the fields of the other kind are cleared rather than left
    // pointing at the full lists.
    t.soscount = 0;
    t.sosset = t.sossplit = nullptr;
    t.left = t.right = nullptr;
  } else {
    t.cols = nullptr;
    t.count = 0;
    t.down = t.up = nullptr;
    t.downcnt = t.upcnt = nullptr;
    t.pref = nullptr;
    t.sosset = a.sosset + b;
    t.sossplit = a.sossplit + b;
    t.soscount = int32_t(e - b);
    t.left = a.left + b;
    t.right = a.right + b;
  }
  return t;
}

// The common frame of the entries: trials from clean copies, on several
// threads or in this one.
int run(vntenv *env, vntlp *lp, const sbargs &args, int threads) {
  sbargs a = args;
  a.fresh = true;
  // A QP stays in this thread however many threads are asked for.
  if (threads > 1 && !prob_is_qp(lp)) return mipbr_strongbranch_parallel(env, lp, a, threads);
  return mipbr_strongbranch_trials(env, lp, a);
}

}  // namespace

void mipbr_sb_block(int64_t m, int n, int k, int64_t *begin, int64_t *end) {
  if (n < 1 || m < 0) {
    *begin = *end = 0;
    return;
  }
  // The first r blocks take one item more, and each block ends where the next begins. For m = 10
  // and n = 3, q = 3 and r = 1 give [0,4), [4,7) and [7,10); with m below n the last blocks are
  // empty.
  const int64_t q = m / n, r = m % n;
  *begin = k * q + std::min<int64_t>(k, r);
  *end = (k + 1) * q + std::min<int64_t>(k + 1, r);
}

int mipbr_strongbranch_task(vntenv *env, void *data) {
  auto *t = static_cast<sbtask *>(data);
  // A failed preparation is already in status, so the task leaves it for the caller to collect.
  // The return value is 0 in any case; results travel through the record.
  if (t->status.load(std::memory_order_relaxed) != 0 || !t->copy) return 0;
  int st = mip_solclone_solve(env, t->copy);
  if (st == 0) {
    // A solve stopped by a limit can still return 0, so the solution status is checked before
    // trials start from an unfinished solve.
    const int stat = VNTgetstat(env, t->copy);
    if (stat == VNT_STAT_ABORT_TIME_LIM)
      st = VNTERR_TILIM_STRONGBRANCH;
    else if (stat == VNT_STAT_ABORT_DETTIME_LIM)
      st = VNTERR_DETTILIM_STRONGBRANCH;
  }

  int64_t its = 0;
  for (const sbargs *b : {&t->cols, &t->sos}) {
    if (st != 0) break;
    if (b->count == 0 && b->soscount == 0) continue;
    int64_t n = 0;
    sbargs run = *b;
    run.ittotal = &n;
    st = mipbr_strongbranch_trials_on(env, t->copy, *t->node, run);
    its += n;
  }
  t->iterations.store(its, std::memory_order_relaxed);
  // Stored last with release order, so a reader that acquires the status also sees the iteration
  // count.
  t->status.store(st, std::memory_order_release);
  return 0;
}

int mipbr_strongbranch_parallel(vntenv *env, vntlp *lp, const sbargs &a, int threads, int *ntasks) {
  if (a.ittotal) *a.ittotal = 0;
  if (ntasks) *ntasks = 0;
  if (env->nworkers == 0)
    if (int st = mip_child_envs_create(env, std::max(threads, 1))) return st;
  // An existing pool of children is not enlarged: with 4 children and 8 threads asked for, 4 tasks
  // run.
  const int n = std::max(1, std::min(env->nworkers, threads));
  sbnode nd;
  if (int st = mipbr_sb_node_read(env, lp, &nd)) {
    prefill(a, 0.0, true);
    return st;
  }
  prefill(a, nd.z0, false);
  // Comes after the prefill, so a bad index leaves the node objective in the outputs, and before
  // any copy is made that would need freeing.
  if (int st = check_columns(env, a, nd.n)) return st;
  std::vector<sbtask> tasks;
  std::vector<vntenv *> envs;
  std::vector<void *> data;
  try {
    // Built at full size because a record with atomic fields cannot be moved by a growing vector;
    // the task pointers taken below also need fixed addresses.
    tasks = std::vector<sbtask>(size_t(n));
    envs.resize(size_t(n));
    data.resize(size_t(n));
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  if (ntasks) *ntasks = n;
  // The copies are made here, so that the problem is read by this thread
  // alone; the tasks solve them.
  for (int i = 0; i < n; ++i) {
    sbtask &t = tasks[size_t(i)];
    t.env = env->workers[i];
    t.node = &nd;
    t.ntasks = n;
    t.index = i;
    int64_t b = 0, e = 0;
    mipbr_sb_block(a.count, n, i, &b, &e);
    t.cols = block_args(a, b, e, false);
    if (a.soscount > 0 && a.sos && a.sosset && a.sossplit && a.left && a.right) {
      // SOS blocks are dealt in reverse, so the larger blocks of both kinds do not meet in the
      // same task. With 4 columns, 4 sets and 3 tasks, the loads are 2+1, 1+1 and 1+2.
      mipbr_sb_block(a.soscount, n, n - 1 - i, &b, &e);
      t.sos = block_args(a, b, e, true);
    } else {
      t.sos = block_args(a, 0, 0, true);
    }
    // A failure here stops only this task; the others still run and the status is picked up at the
    // end. Only the first child keeps the callbacks.
    int st = env_handle_ok(t.env) ? mipbr_sb_child_refresh(t.env, env, i == 0) : VNTERR_NO_ENVIRONMENT;
    if (!st) st = mip_solclone_copy(t.env, lp, &t.copy);
    t.status.store(st, std::memory_order_relaxed);
    envs[size_t(i)] = t.env;
    data[size_t(i)] = &t;
  }
  // The caller counts nothing while the tasks run: each child counts its
  // own ticks, and freeing the children brings the caller to the slowest.
  detclock *own = env->ticks->current;
  env->ticks->current = util_detclock_default();
  int st = 0;
  // Needs n - 1 idle team members besides the caller. Otherwise the same blocks run one after
  // another here, so the split itself does not change.
  if (n > 1 && env->member && thr_team_spare(env) >= n - 1) {
    mtteam *handle = nullptr;
    st = thr_spawn_tasks(env, mipbr_strongbranch_task, envs.data(), data.data(), n, 0, 1, &handle);
    if (st == 0 && handle) thr_wait_task(env, handle);
  } else {
    for (int i = 0; i < n; ++i) mipbr_strongbranch_task(envs[size_t(i)], data[size_t(i)]);
  }
  for (int i = 0; i < n; ++i)
    if (tasks[size_t(i)].copy) prob_free(envs[size_t(i)], &tasks[size_t(i)].copy);
  // Restored before the error return below, so the caller's clock comes back on failure too.
  env->ticks->current = own;
  if (st != 0) return st;
  int64_t its = 0;
  for (int i = 0; i < n; ++i) {
    const int64_t s = tasks[size_t(i)].status.load(std::memory_order_acquire);
    // When several tasks fail, the one with the highest index decides the returned status.
    if (s != 0) st = int(s);
    its += tasks[size_t(i)].iterations.load(std::memory_order_relaxed);
  }
  if (a.ittotal) *a.ittotal = its;
  env_charge(env, 55 * uint64_t(n - 1) + uint64_t(n) + uint64_t(a.count > 0 ? a.count : 0) +
                      uint64_t(a.soscount > 0 ? a.soscount : 0) + 1);
  return st;
}

int mipbr_strongbranch_columns(vntenv *env, vntlp *lp, const sbargs &a, int threads) {
  // Limited to the idle team members plus the calling thread.
  if (threads > 1) threads = int(std::min<int64_t>(threads, thr_team_spare(env) + 1));
  sbargs b = a;
  b.soscount = 0;
  if (b.ittotal) *b.ittotal = 0;
  return run(env, lp, b, threads);
}

int mipbr_strongbranch_sos(vntenv *env, vntlp *lp, const sbargs &a, int threads) {
  sbargs b = a;
  // An empty column list makes the column blocks empty, leaving the tasks with SOS sets alone. The
  // iteration total is dropped below, so this entry reports none.
  b.cols = nullptr;
  b.count = 0;
  b.down = b.up = nullptr;
  b.downcnt = b.upcnt = nullptr;
  b.pref = nullptr;
  b.ittotal = nullptr;
  return run(env, lp, b, threads);
}
