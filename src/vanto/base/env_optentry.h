// The frame of the optimizer entry points (VNTprimopt, VNTdualopt,
// VNTbaropt, VNThybbaropt, VNThybnetopt, VNTmipopt, VNTNETprimopt,
// VNTstrongbranch, VNTsiftopt) and the method dispatch of VNTlpopt and VNTqpopt.
//
// An entry point is one call of opt_entry_run with its row of opt_entries
// and the work that reaches its driver:
//
//   static int primopt_work(vntenv *env, void *lp, void *) {
//     return prob_is_qp(lp) ? qp_simplex_optimize(env, lp, 1, 0)
//                           : lpopt_primal_optimize(env, lp);
//   }
//   int VNTprimopt(VNTENVptr env, VNTLPptr lp) {
//     return opt_entry_run(env, lp, OPT_PRIMOPT, primopt_work, nullptr);
//   }
//
// The frame: from outside any parallel run (env_is_outermost) the call is
// re-entered on a thread team (thr_run_team, which raises the parallel depth
// so that the re-entered call takes the inner path); the inner path checks
// the handles, pushes a limit frame, sends the profiling events, runs the
// work, reports the status once as the entry's row says, pops the frame and
// releases the thread's allocator cache.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

enum opt_entry_id {
  OPT_PRIMOPT,
  OPT_DUALOPT,
  OPT_BAROPT,
  OPT_HYBBAROPT,
  OPT_HYBNETOPT,
  OPT_MIPOPT,
  OPT_NETPRIMOPT,
  OPT_STRONGBRANCH,
  OPT_SIFTOPT,
  OPT_NENTRIES
};

// Handle check of the outer path, before the team is built.
enum opt_outer_check { OPT_OUTER_NONE, OPT_OUTER_QUIET, OPT_OUTER_REPORTED };
// Size of the thread team of the outer path.
enum opt_team_size { OPT_TEAM_ONE, OPT_TEAM_MAX, OPT_TEAM_MAX_IF_QP, OPT_TEAM_COUNT };
// What the inner path does with the status of the work.
enum opt_status_rule {
  OPT_STATUS_PASS,    // the driver has reported: returned unchanged, frame failures unprinted
  OPT_STATUS_REPORT,  // negated and passed to err_report: frame failures printed once
};
// Profiling events sent around the work.
enum opt_events { OPT_EVENTS_NONE, OPT_EVENTS_MIP /* 0, 1 */, OPT_EVENTS_OPT /* 2, 3 */ };

struct opt_entry_desc {
  const char *name;
  opt_outer_check outer_check;
  opt_team_size team;
  opt_status_rule status;
  opt_events events;
  bool env_only;     // the inner check covers the environment alone (network problem)
  bool push_limits;  // a limit frame around the work
  bool direct_team;  // the team runs the work itself, not the inner path
};

extern const opt_entry_desc opt_entries[OPT_NENTRIES];

// The work of an entry: reaches the driver; returns its status (a reported
// failure negated, as drivers do).
typedef int (*opt_work_fn)(vntenv *env, void *problem, void *data);

// Runs an entry. `count` sizes the team of OPT_TEAM_COUNT (strong branching:
// max(1, min(count, VNTEgetmaxthreads))); other entries ignore it.
int opt_entry_run(vntenv *env, void *problem, opt_entry_id id, opt_work_fn work, void *data, int count = 0);

// Strong branching: the frame of VNTstrongbranch and of its fixed-width
// members, which differ only in the width of the iteration limit (handed
// whole to the core).
typedef int (*opt_sb_core_fn)(vntenv *env, vntlp *lp, const int *list, int count, double *down, double *up,
                              int64_t itlim);
int opt_strongbranch(vntenv *env, vntlp *lp, const int *list, int count, double *down, double *up, int64_t itlim,
                     opt_sb_core_fn core);

// Team size of an entry's outer path.
int opt_team_size_of(const vntenv *env, const void *problem, opt_entry_id id, int count);

// ---- method dispatch of VNTlpopt and VNTqpopt ----
// What a method code (LPMETHOD or QPMETHOD) runs.
enum opt_method_target {
  OPT_RUN_NOTHING,
  OPT_RUN_PRIMOPT,
  OPT_RUN_DUALOPT,
  OPT_RUN_HYBNETOPT,
  OPT_RUN_HYBBAROPT,
  OPT_RUN_SIFTOPT,
  OPT_RUN_CONCURRENT,
};
struct opt_method_choice {
  opt_method_target target;
  int method;  // the int method argument of VNThybnetopt / VNThybbaropt
};
// The table of method codes: for an LP (qp = 0, code 0 is resolved by the
// automatic choice before and runs nothing here) or a QP (code 0: barrier).
opt_method_choice opt_method_of(int code, int qp);

// The entries a dispatcher reaches, and how the LP method is chosen.
struct opt_method_entries {
  // Merges pending additions and chooses the LP method (flag 1 allows the
  // concurrent optimizer); null for the QP dispatcher, which reads QPMETHOD.
  int (*choose)(vntenv *env, vntlp *lp, int flag, int *method);
  int (*primopt)(vntenv *env, vntlp *lp);
  int (*dualopt)(vntenv *env, vntlp *lp);
  int (*hybnetopt)(vntenv *env, vntlp *lp, int method);
  int (*hybbaropt)(vntenv *env, vntlp *lp, int method);
  int (*siftopt)(vntenv *env, vntlp *lp);
  // The concurrent optimizer reports its own status.
  int (*concurrent)(vntenv *env, vntlp *lp, int flag);
};
// The frame of VNTlpopt (qp = 0) and VNTqpopt (qp = 1): handle check, method
// choice, the chosen entry (whose failure it has reported already), one
// report, cache release.
int opt_dispatch(vntenv *env, vntlp *lp, int qp, const opt_method_entries &entries);

// VNThybnetopt on a QP problem: warns unless the method is primal simplex
// (1, 'P' or 'p').
void opt_hybnet_qp_method_warning(vntenv *env, int method);
