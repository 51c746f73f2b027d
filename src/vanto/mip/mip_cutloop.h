// Records of the cut exchange that the search's lower parts hold: the
// positions of a branch-and-cut worker's cut exchange with the main state
// (cut_bc_* of cuts/cut_pool.h) and the destination of a proof's cut.
#pragma once
#include <cstdint>

struct vntlp;

// Positions of the cut exchange between a branch-and-cut worker's state
// and the main state: how far the main pool's merged cuts have reached the
// worker, how far the worker's own have reached the main pool, and the
// common prefixes of the three cut parts (purged cuts, user cuts, lazy
// constraints).
struct mipcutsync {
  int32_t mainpos;
  int32_t workerpos;
  int32_t parts[3];
  // A worker merging straight into the main pool: its pool's counts of cuts
  // sent and received at the last exchange.
  int64_t sentmark;
  int64_t recvmark;
};

// Where the cut of an infeasibility proof goes instead of the state's
// infeasibility-cut part: the thread's part of the state's cut pool, merged
// into the pool and added to lp as a row at once.
struct mipproofdest {
  vntlp *lp;
  int32_t thread;
};
