// Indicator constraints in the MIP presolve driver (see mippre_ind.h).
#include "mippre/mippre_ind.h"

#include "genc/ind_presolve.h"
#include "genc/ind_set.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"

int mippre_prepare_indicators(vntenv *env, vntlp *lp, const int32_t * /*row_marks*/) {
  return ind_prepare_set(env, lp);
}

// With gconstrs present the eligibility test alone decides, whatever indicators holds.
bool mippre_ind_native(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  if (d->gconstrs) return ind_native_eligible(lp);
  return d->indicators != nullptr;
}

int mippre_ind_setup(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  if (!ps || !mippre_ind_native(lp)) return 0;
  // A set made only for this run leaves the problem again at once: the
  // problem's queries keep answering from its table.
  const bool own = lp->lpdata->indicators == nullptr;
  if (own)
    if (int st = mippre_prepare_indicators(env, lp, nullptr)) return st;
  const int st = ind_presolve_setup(env, lp, ps);
  // Runs whether or not the setup succeeded; st carries its status past this step.
  if (own) ind_free_set(&lp->lpdata->indicators);
  return st;
}

bool mippre_ind_held(const vntlp *lp) { return lp->presolve && lp->presolve->indicators; }

int mippre_ind_finish(vntenv *env, vntlp *lp) {
  presolvestate *ps = lp->presolve;
  if (!ps) return 0;
  // This step precedes the test of ps->indicators, so a set present only after it is reduced too.
  // It runs for odd values of reduce such as 1 or 3.
  if (ps->mip && ps->reduce % 2 == 1)
    if (int st = ind_presolve_from_bigm_rows(env, lp, ps)) return st;
  if (!ps->indicators) return 0;
  if (int st = ind_presolve_reduce(env, lp)) return st;
  return ind_presolve_fix_pass(env, ps);
}

// Ownership passes to the caller, who has to hand the set to mippre_ind_transfer or
// mippre_ind_free.
void *mippre_ind_detach(vntlp *lp) {
  if (!lp->presolve) return nullptr;
  void *s = lp->presolve->indicators;
  lp->presolve->indicators = nullptr;
  return s;
}

// Takes over set on every path: it is attached, carried to the reduced problem if there is one and
// released, or else freed. The release also runs when the transfer fails.
int mippre_ind_transfer(vntenv *env, vntlp *lp, void *set) {
  presolvestate *ps = lp->presolve;
  int st = 0;
  if (ps && set) {
    ps->indicators = set;
    if (ps->reduced) st = ind_transfer_to_reduced(env, lp, ps->reduced, ps->col_status, ps->row_status);
    ind_presolve_release(ps);
  } else {
    mippre_ind_free(set);
  }
  return st;
}

// Only a local copy of the pointer is passed on, so the caller's own pointer must not be used
// again.
void mippre_ind_free(void *set) {
  indicatorset *s = static_cast<indicatorset *>(set);
  ind_free_set(&s);
}

void mippre_ind_release(vntlp *lp) {
  if (lp->presolve) ind_presolve_release(lp->presolve);
}
