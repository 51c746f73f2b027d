// Small shared pieces of the MIP search: node-log header and status column,
// relative gap, the common step of a set of values, node numbering, the
// subproblem status record and the polishing request.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;
struct mipsearchctx;
struct mipnode;

void mip_nodelog_header(vntenv *env);
// Exactly `width` characters (blank padded) plus a terminator; buffer must
// hold width + 1 bytes and at least 56.
void mip_nodelog_status_text(vntenv *env, int status, char *buffer, int width);

double mip_relative_gap(int objsense, double bestinteger, double bestbound);
// The common step of a set of values (mip_integral_scale, mip_real_gcd) is
// in base/util_intscale.h.

int64_t mip_next_node_number(mipsearchctx *ctx);
void mip_set_current_node(mipsearchctx *ctx, mipnode *node);
// The polishing request (mip_polish_requested) is in base/param.h.
// Reallocates two arrays of 8-byte items to n entries; 0, or 1001 (capacity
// unchanged) when n < 0 or an allocation fails.
int mip_grow_pair(void **a1, void **a2, int64_t *capacity, int64_t n);
// The node subproblem status record (mipsubstat) is in mip/mip_state.h.

// Callback data of the MIP search: filled once per thread and handed to
// every callback and separator of that thread.
struct sosdata;
struct mipstate;
struct mipdata;
struct vntlp;
// The nodes a callback's node queries index first: from a node callback
// the worker's held candidates (the one the search takes next first), from
// any other callback the current node (filled by the callback code).
struct mipcbnodelist {
  mipnode *nodes[6];
  int32_t count;
  int32_t slot[6];  // held slot of each listed node
};

struct mipcbdata {
  vntlp *caller;
  vntlp *solved;
  mipstate *state;
  vntenv *env;
  vntlp *nodelp;
  mipdata *mip;
  const char *ctype;
  const sosdata *sos;
  int32_t thread;
  // Filled by the callback code before each call.
  int64_t callvalue;
  double calldouble;
  void *scratch;  // owned; null until a callback needs it
  // While the callback judges a heuristic's point (mip_lazy_judge_point):
  // the lazy-constraint part of the solver state, which takes the global
  // rows it gives, and the count of the local rows it gave (not kept).
  void *judgerows;
  int32_t judgelocal;
  // While a branch callback runs on this data: the frame of that call (the
  // children the search proposed and those the callback made).
  void *branchframe;
  // The nodes its node queries index first.
  mipcbnodelist nodelist;
};
void mip_cbdata_init(mipcbdata *r, vntlp *caller, vntlp *solved, mipstate *state, vntenv *env, vntlp *nodelp,
                     mipdata *mip, const char *ctype, const sosdata *sos, int32_t thread);
void mip_cbdata_release(mipcbdata *r);

// Integral expressions: *flag 1 when every term with |coefficient| > 1e-10
// involves only 'B', 'I' and 'N' columns and the step of the coefficients
// (diagonal quadratic ones halved) is integral within 1e-10; *step the step.
// 0 or 1001.
int mip_expr_integral_scale(int32_t nlin, const int32_t *lincols, const double *linvals, int64_t nquad,
                            const int32_t *qcol1, const int32_t *qcol2, const double *qvals, const char *ctype,
                            int *flag, double *step, detclock *clock);
// Step of the objective values of integer solutions (0 when unknown): the
// step of the objective coefficients when all belong to integer columns.
// A continuous objective column whose optimal values have a step of their
// own (held by rows over integer columns, on a purely linear problem)
// counts with its coefficient times that step: every optimum then lies on
// the step, though other solutions need not. Problems with quadratic
// constraints get 0. 0 or 1001.
int mip_objective_step(vntenv *env, vntlp *lp, const char *ctype, double *step);

// Status predicates of the solution queries (the handle resolved as the
// queries resolve it).
bool mip_has_solve_data(const vntlp *lp);
bool mip_has_incumbent(const vntlp *lp);
bool mip_status_is_feasopt(const vntlp *lp);
bool mip_status_is_relaxed(const vntlp *lp);
