// The settings a MIP optimization runs with for the solution pool: the pool
// intensity and the populate phase mapped to the search's pruning
// switches, and the populate statuses of the search stop test.
#include "base/env.h"
#include "base/env_limits.h"
#include "base/param.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_pool.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"

int mip_populate_phase(const vntenv *env) { return env ? env->popphase : 0; }

mip_populate_phase_scope::mip_populate_phase_scope(vntenv *env, int phase) : env_(env), prevphase_(env->popphase) {
  env->popphase = phase;
}

mip_populate_phase_scope::~mip_populate_phase_scope() { env_->popphase = prevphase_; }

mip_pool_settings::mip_pool_settings(vntenv *env, const vntlp *lp)
    : env_(env),
      intensity_(env->mip->SOLNPOOLINTENSITY),
      reduce_(env->gen->REDUCE),
      optimality_reductions_(env->mip->OPTIMALITY_REDUCTIONS),
      continue_at_solutions_(env->mip->CONTINUE_AT_SOLUTIONS),
      pool_gap_cutoff_(env->mip->POOL_GAP_CUTOFF),
      prevphase_(env->popphase) {
  int phase = mip_populate_phase(env);
  // A reduced problem's own filter set never runs a populate phase.
  if (lp && lp->poolfilters && lp->poolfilters->popphase != 0) phase = lp->poolfilters->popphase;
  env->popphase = phase;
  mipparams *m = env->mip;
  if (m->SOLNPOOLINTENSITY == 0 && phase == 0) m->SOLNPOOLINTENSITY = 1;
  const int32_t I = m->SOLNPOOLINTENSITY;
  if (I == 4) env->gen->REDUCE = 1;
  if (phase == 2) {
    m->OPTIMALITY_REDUCTIONS = 0;
    m->CONTINUE_AT_SOLUTIONS = 1;
    if (I != 4) m->POOL_GAP_CUTOFF = 1;
  }
  if (m->POOL_GAP_CUTOFF != 0) {
    m->OPTIMALITY_REDUCTIONS = 0;
    m->CONTINUE_AT_SOLUTIONS = 1;
  }
}

mip_pool_settings::~mip_pool_settings() {
  mipparams *m = env_->mip;
  m->SOLNPOOLINTENSITY = intensity_;
  env_->gen->REDUCE = reduce_;
  m->POOL_GAP_CUTOFF = pool_gap_cutoff_;
  m->OPTIMALITY_REDUCTIONS = optimality_reductions_;
  m->CONTINUE_AT_SOLUTIONS = continue_at_solutions_;
  env_->popphase = prevphase_;
}

int mip_populate_limit_status(const vntenv *env, const mipstate *state) {
  const int phase = mip_populate_phase(env);
  if (phase != 1 && phase != 2) return 0;
  const int64_t total = mip_pool_log_count(state);
  return total >= 0 && total >= env->mip->POPULATELIM ? VNTMIP_POPULATESOL_LIM : 0;
}

int mip_populate_end_status(const vntenv *env, int s) {
  if (mip_populate_phase(env) != 2 || (s != VNTMIP_OPTIMAL && s != VNTMIP_OPTIMAL_TOL)) return s;
  return env->mip->SOLNPOOLGAP < 1e75 || env->mip->SOLNPOOLAGAP < 1e75 ? VNTMIP_OPTIMAL_POPULATED_TOL
                                                                       : VNTMIP_OPTIMAL_POPULATED;
}

int mip_solution_stop_status(vntenv *env, mipstate *state, const mipsearchctx *ctx) {
  if (!state || !state->incumbent) return 0;
  incumbentstore *inc = state->incumbent;
  const double b = state->bestbd ? mip_bestbound_min(state->bestbd) : -1e75;
  // A populate run stops on its own limit and goes on past the usual
  // solution limits; a closed gap ends its phase II with 129 or 130.
  if (int p = mip_populate_limit_status(env, state)) return p;
  const bool populating = mip_populate_phase(env) != 0;
  if (mip_incumbent_gap_open(env, inc, b)) {
    if (int st = env_check_abort(env)) return env_abort_to_mip_status(st);
    if (populating) return 0;
    if (!mip_incumbent_exists(inc)) return 0;
    const int64_t solutions = mip_incumbent_change_count(inc);
    if (ctx && solutions >= ctx->intsollim) return VNTMIP_SOL_LIM;
    if (solutions >= env->mip->POLISHAFTERINTSOL) return VNTMIP_SOL_LIM;
    return 0;
  }
  return mip_populate_end_status(env, b >= mip_incumbent_cutoff(inc) ? VNTMIP_OPTIMAL : VNTMIP_OPTIMAL_TOL);
}
