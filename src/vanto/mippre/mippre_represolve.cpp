// The repeated presolve of a presolved MIP: the reduced problem presolved
// once more and the second record folded into the first, so that the
// user's problem keeps one record from the newest reduced problem back to
// itself (uncrush, crush and unpresolve go all the way).
#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

// PRELINEAR and the PARALLEL_ROWS and PARALLEL_COL_AGG, put back on every
// exit.
class saved_settings {
 public:
  explicit saved_settings(vntenv *env)
      : env_(env),
        prelinear_(env->gen->PRELINEAR),
        parallel_rows_(env->gen->PARALLEL_ROWS),
        parallel_col_agg_(env->mip->PARALLEL_COL_AGG) {}
  saved_settings(const saved_settings &) = delete;
  saved_settings &operator=(const saved_settings &) = delete;
  ~saved_settings() {
    env_->gen->PRELINEAR = prelinear_;
    env_->gen->PARALLEL_ROWS = parallel_rows_;
    env_->mip->PARALLEL_COL_AGG = parallel_col_agg_;
  }

 private:
  vntenv *env_;
  decltype(genparams::PRELINEAR) prelinear_;
  decltype(genparams::PARALLEL_ROWS) parallel_rows_;
  decltype(mipparams::PARALLEL_COL_AGG) parallel_col_agg_;
};

}  // namespace

int pre_represolve_mip(vntenv *env, vntlp *lp, vntlp *red) {
  if (!env || !prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!lp || !prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  if (!prob_is_mip(lp)) return VNTERR_NOT_MIP;
  presolvestate *ps = lp->presolve;
  if (red) {
    if (!ps || !ps->reduced || red != ps->reduced || red->presolve || red->lpdata->ncols != ps->reduced->lpdata->ncols)
      return ERR_NOT_REDUCED_PROBLEM;
  } else {
    if (!ps) return mippre_presolve(env, lp, 0);
    if (!ps->reduced) return 0;
    red = ps->reduced;
    if (red->presolve) return ERR_NOT_REDUCED_PROBLEM;
  }
  if (!prob_is_mip(red)) return VNTERR_NOT_MIP;
  saved_settings saved(env);
  env->gen->PARALLEL_ROWS = 0;
  env->mip->PARALLEL_COL_AGG = 0;
  // The reduced problem's cuts are not carried into the newest one: a new
  // search starts on it (the cuts are valid inequalities only, nothing of
  // the model is lost without them).
  int st = mippre_presolve(env, red, 1);
  if (st) return st;
  int composed = 0;
  st = pre_compose_records(env, lp, &composed);
  // A second record that cannot be folded in is dropped: lp's record and
  // reduced problem stay as they were.
  if (!composed && red->presolve) pre_free_presolve(env, red);
  return st;
}
