// Strong-branching runs: the entries of VNTstrongbranch, of the branching
// rules and of the SOS scoring, and their parallel form.
//
// A run reads the node state (solution, bounds, basis and norms) of the
// problem once, on the calling thread, and runs the trials of its
// candidates. With more than one thread the candidates are split into
// fixed blocks, one per task: task k of n gets variable candidates
// [k q + min(k, r), (k + 1) q + min(k + 1, r)) for m candidates (q = m / n,
// r = m mod n) and the SOS block n - 1 - k. Each task runs in a child
// environment of the caller (mip_child_envs_create) on its own "solclone"
// of the problem. Every trial starts from a working copy cleared of what
// earlier trials left, so the values and iteration counts of a candidate
// depend only on the node and the candidate: any thread count and any
// timing give the same results.
#pragma once
#include <atomic>
#include <cstdint>

#include "mip/mip_sbtrials.h"

struct vntenv;
struct vntlp;

// The parameters of the caller for a child that runs trials: the child
// keeps its log file, runs one thread, prints nothing on the screen and
// draws the caller's random numbers (so that a trial gives the same result
// in every child). Without `callbacks` the user's callbacks are not called
// from the child. Its limits are the caller's of this moment. 0 or a
// parameter's failure.
int mipbr_sb_child_refresh(vntenv *child, vntenv *parent, bool callbacks);

// Block [*begin, *end) of m items for task k of n (0 <= k < n).
void mipbr_sb_block(int64_t m, int n, int k, int64_t *begin, int64_t *end);

// One task of a parallel run.
struct sbtask {
  vntenv *env = nullptr;         // the child environment it runs in
  vntlp *copy = nullptr;         // its solclone (made and freed by the caller)
  const sbnode *node = nullptr;  // the node state, read by every task
  sbargs cols;                   // its block of variable candidates
  sbargs sos;                    // its block of SOS candidates
  int ntasks = 0, index = 0;
  std::atomic<int64_t> status{0};
  std::atomic<int64_t> iterations{0};
};
// The body each thread runs (data: its sbtask).
int mipbr_strongbranch_task(vntenv *env, void *data);

// The parallel run of the candidates of a (columns and SOS sets, outputs
// as mipbr_strongbranch_trials) on up to `threads` tasks. Child
// environments are made when env has none; the number of tasks is the
// smaller of their number and threads (*ntasks, when given). Without a
// thread team to run them on, the tasks run one after the other on the
// calling thread. Returns 0 or the status of the highest-numbered failing
// task (1266 / 1270 when its solclone met the time limit or the
// deterministic time limit); a.ittotal receives the sum over the tasks.
int mipbr_strongbranch_parallel(vntenv *env, vntlp *lp, const sbargs &a, int threads, int *ntasks = nullptr);

// The runs of the branching rules and the cut separators: the trials of
// the columns of a with its counts, preferences and look-ahead (a parallel
// run does not apply the look-ahead); threads above 1 are capped at the
// idle members of the thread team plus 1.
int mipbr_strongbranch_columns(vntenv *env, vntlp *lp, const sbargs &a, int threads);
// The runs of the SOS scoring: the trials of the SOS sets of a (no
// columns), on `threads` tasks (not capped).
int mipbr_strongbranch_sos(vntenv *env, vntlp *lp, const sbargs &a, int threads);
