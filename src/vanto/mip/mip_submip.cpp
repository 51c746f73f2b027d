// Sub-MIP settings of an environment.
#include "mip/mip_submip.h"

#include "base/env.h"
#include "base/param.h"
#include "vanto/vanto.h"

void heur_set_submip_params(vntenv *env) {
  mipparams *m = env->mip;
  // Tested against the node limit at the time of the call, so set NODELIM first; a later change
  // leaves RESTART_NODES as decided here.
  if (m->NODELIM <= 2000) m->RESTART_NODES = -1;
  m->MCFCUTS = -1;
  m->DUAL_SUBMIP = 0;
  m->HEUR_BUDGET_SCALE = 0.25;
  m->PARALLEL_COL_AGG = 0;
  if (m->FINAL_RESOLVE != 1) m->FINAL_RESOLVE = -1;
  param_set_string(env, VNT_PARAM_INTSOLFILEPREFIX, "");
}

submipchild::~submipchild() {
  // The problem goes first, while the child environment needed to free it still exists.
  if (child_ && prob) VNTfreeprob(child_, &prob);
  if (child_) VNTfreeparenv(parent_, &child_);
}

int submipchild::open() {
  int st = 0;
  child_ = env_create_child(parent_, &st);
  if (!child_) return st ? st : VNTERR_NO_MEMORY;
  child_->submipdepth = parent_->submipdepth + 1;
  child_->gen->SCRIND = 0;
  // SCRIND was written straight into the field, so the screen state is synchronised by hand.
  param_sync_screen(child_);
  VNTsetlogfile(child_, nullptr);
  child_->gen->THREADS = 1;
  env_clear_callbacks(child_);
  child_->no_pool = 1;
  return 0;
}
