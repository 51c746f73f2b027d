// The part of a simplex run's working context that the dual and the primal
// loop share: the problem's records, the row count and objective sense, the
// phase, and the counters a run carries on from its caller and leaves in the
// solution record. Each loop's own record derives from it.
#pragma once
#include <cstdint>

struct detclock;
struct lpdata;
struct lpsoln;
struct spx_loop_args;
struct vntenv;
struct vntlp;

struct lpopt_run {
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
  lpdata *d = nullptr;
  lpsoln *s = nullptr;
  detclock *clock = nullptr;
  int m = 0;          // rows
  double objsen = 1;  // 1 minimise, -1 maximise
  int phase = 0;      // 1 or 2 (both loops number their phases alike), 0 before the first decision
  int64_t itcnt = 0, phase1cnt = 0, itcnt2 = 0;  // iteration counters
  int64_t factor_count = 0;                      // factorizations of this run
  int factored = 0;                              // the factor describes the current basis
};

// Binds the run to env and to lp's problem data and solution record (which
// must exist), with the tick clock, the row count and the objective sense.
void lpopt_run_bind(lpopt_run &r, vntenv *env, vntlp *lp);
// The counters the run starts from.
void lpopt_run_take_counts(lpopt_run &r, const spx_loop_args &args);
// The method (1 primal, 2 dual) and the run's counters into the solution
// record.
void lpopt_run_store_counts(const lpopt_run &r, int method);
