// The one LP solve of MIP code (`mip_solve_node_lp`): the MIP's iteration
// budget and objective cutoff applied to the LP optimizer, the method with
// its parameter adjustments, the fall-back re-solves, LP stops mapped to MIP
// statuses and LP failures recorded instead of failing the search. Around
// it the adaptive solve learns which of nine simplex settings is cheapest
// per node LP (statistics in the solver state, measured in ticks).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsubstat;

// What the node-LP solve reads of the search context of its thread.
struct mipnodelpctx {
  int32_t method;        // VNT_ALG_* code 0-6 of node LPs
  int32_t canchgmethod;  // SUBALG was 0
  int32_t canchgppri;    // PPRIIND was 0
  int32_t canchgdpri;    // DPRIIND was 0
  // MIP iteration limit (9223372036800000000 and above: none) on the
  // iterations of the optimization: the state's with those of the earlier
  // calls and of the passes before a restart (mip_state_iteration_count).
  int64_t itlim;
  double epint;
  int32_t kappastats;  // condition-statistics setting (mip_kappa_setting)
  int32_t *bascstat;   // basis buffers of the adaptive solve
  int32_t *basrstat;
  int32_t bascap;  // entries of both buffers
  // The worker of a parallel search this context serves and the number of
  // workers (0 and 0 outside one): an untried setting of the other method
  // is tried first by the worker it falls to (its index modulo the count),
  // so that workers that start a pass from the same statistics do not all
  // try the same one.
  int32_t worker;
  int32_t workers;
};

// The node-LP settings of a search of lp (st its solver state, may be null)
// on env, read from the parameters.
void mip_nodelp_ctx_init(vntenv *env, const vntlp *lp, const mipstate *st, mipnodelpctx *ctx);
void mip_nodelp_ctx_free(mipnodelpctx *ctx);

// Node-LP settings: method (1 primal, 2 dual), pricing parameter and value.
struct miplpsetting {
  int32_t method;
  int32_t param;
  int32_t value;
};
constexpr int MIP_LPSETTING_COUNT = 9;
extern const miplpsetting k_mip_lpsettings[MIP_LPSETTING_COUNT];

// Returns 0, 134, 108, 132, 114, 1018 (quadratic objective), 1031
// (quadratic constraints) or an already reported optimizer failure negated
// (-1001, -1018, -1027, -5002, -9034). Objective out in minimisation form.
// With column types and a context, a strictly optimal LP this call solved
// is slack-rounded (mip_slackround.h), whose failing re-solve is the
// result; an LP that holds an optimal solution on entry is not touched.
int mip_solve_node_lp(vntenv *env, mipstate *state, vntlp *lp, mipnodelpctx *ctx, const char *ctype, int method,
                      mipsubstat *trouble, int64_t *itacc, int64_t *ticks, double *obj, double *x);
int mip_solve_node_lp_adaptive(vntenv *env, mipstate *state, vntlp *lp, mipnodelpctx *ctx, const char *ctype,
                               mipsubstat *trouble, int64_t *itacc, int64_t *ticks, double *obj, double *x);
// The MIP stop (108, 132 or 114) of an LP that a step left unsolved: the
// time, tick or abort status of the LP itself, else the environment's time
// or tick limit or abort request when it has been reached (a step that
// gave up on the LP at the limit). 0 when neither holds: the LP failed.
int mip_unsolved_stop(vntenv *env, const vntlp *lp);

int mip_lpsetting_choose(vntenv *env, const mipstate *state, const mipnodelpctx *ctx, int first, int last,
                         double *avgits, double prior, double *avgticks);
void mip_lpsetting_record(mipstate *state, int setting, int64_t ticks, int64_t its);
double mip_lpsetting_ticks_per_solve(const mipstate *state, int setting, double prior);
double mip_lpsetting_iters_per_solve(const mipstate *state, int setting);
