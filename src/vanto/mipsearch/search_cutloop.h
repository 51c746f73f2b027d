// The root cut loop and the cut passes at tree nodes of a MIP search,
// called by the driver and node processing.
#pragma once
#include <cstdint>

#include "cuts/cut_select.h"

struct vntenv;
struct vntlp;
struct mipnode;
struct mipstate;

// Selection thresholds of the root by hidden MIP parameter 2124: false for
// -1 (no selection step). m0 and z0 are the rows and nonzeros of the model
// at the root, m, n and z those of the working problem's data.
bool cut_root_select_limits(int setting, int64_t m0, int64_t z0, int64_t m, int64_t n, int64_t z, cutselectlimits *lim);

// Progress threshold of a root round: t = (|b'| + 1 + |b|) x 5e-6 x m +
// 1e-10, with m = k for the first root and max(0, k - 10) after restarts,
// raised to 0.1 x (restartbound - b') when restartbound exceeds b'.
double cut_root_progress_threshold(double prev, double bound, int64_t k, int32_t restarts, double restartbound);
// The progress threshold t of a round that raised the root bound from b0
// (before the rounds) to b, when the tree after the root runs on
// treethreads workers: the rounds' time is the main thread's alone while
// the tree shares its work among the workers, so on several workers the
// round must also have raised the bound by 0.1 % of what the rounds raised
// it so far per worker beside the first (at most seven of them). t itself
// on one worker.
double cut_root_thread_threshold(double t, double b0, double b, int32_t treethreads);

// Rounds of the root loop: CUTPASS when not 0, else 3 under emphasis 1,
// else unlimited.
int64_t cut_root_round_limit(int64_t cutpass, int emphasis);
// Fractional rounds: by the fractional-cut switch (see the root loop).
int64_t cut_root_frac_budget(int32_t fracsw, int64_t fracpass, int64_t rows, int64_t cols, bool contorint);
// Disjunctive rounds, run apart from the main round, by the disjunctive-cut
// switch: 1 (moderate) one, 2 (aggressive) two, 3 (very aggressive) five;
// none when off or automatic. Each round separates up to 100 candidates with
// the improvement step; entering the final stage (objective disjunctions
// on) grants the rounds once more.
int64_t cut_root_disj_budget(int32_t disjsw);

// Stage of the root loop that the stall rule moves.
struct cutloopstage {
  int64_t stalls;      // rounds without progress (9223372036800000000: stall now)
  bool finalstage;     // the last stage has begun
  uint32_t flags;      // flag word of the main round
  int64_t frac, disj;  // fractional and disjunctive rounds left
};
// The stall rule after a round's progress test: a round without progress,
// or without LP iterations since the last separation, is a stall; at the
// stall limit the final stage begins (budgets back to frac0 and disj0, and
// with objective disjunctions on, their bit and a fresh stall count), or,
// when it has begun, separation ends (flag word and budgets 0).
void cut_root_stall_step(cutloopstage *g, bool progress, bool noiterations, int64_t stalllimit, bool objdisj,
                         int64_t frac0, int64_t disj0);

// Whether the root cut loop of lp has cuts to look for: the state has a
// cut pool and a family is on, the user-cut pool holds a cut, or a cut
// callback is set.
bool cut_root_wanted(vntlp *lp);
// The active lazy constraints of the state's lazy pool part.
int32_t cut_lazy_rows(const mipstate *s);
int cut_root_loop(vntenv *env, vntlp *lp, mipnode **root);
int cut_node_passes(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int newfamilies, double *bound, int *outcome,
                    int *found);
