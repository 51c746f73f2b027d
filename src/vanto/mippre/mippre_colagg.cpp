// Column aggregation in presolve: the relation store of the presolve record
// and the column-grouping step that the load of the record runs.
//
// The relations come from three sources: the union-find of the MIP solver
// state, identical independent blocks of the symmetry structures, and
// non-binary columns whose two bounds follow the two values of one binary
// (the implication table). None of the three exists on a problem yet, so
// each contributes no relation and the step reports no substitution; the
// record's store is sized with the record's columns (the growth of the
// record enlarges it) and freed with the record.
#include <mutex>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_aggregation.h"
#include "presolve/pre.h"
#include "presolve/pre_colgroup.h"

namespace {

int group_hook(vntenv *env, vntlp *lp, presolvestate *ps, int sources, int refresh, int64_t *count) {
  return mippre_aggregate_columns(env, lp, ps, sources, refresh, count);
}
int reserve_hook(void *agg, int32_t cap, detclock *clock) {
  return mippre_reserve_aggregation(static_cast<aggunionfind *>(agg), cap, clock);
}
void release_hook(void **agg) {
  aggunionfind *uf = static_cast<aggunionfind *>(*agg);
  mippre_free_aggregation(&uf);
  *agg = nullptr;
}

void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { pre_set_colgroup_hooks({group_hook, reserve_hook, release_hook}); });
}
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);

}  // namespace

int mippre_install_aggregation(presolvestate *ps, const aggunionfind *src, detclock *clock) {
  install_hooks();  // the record's free must reach the store's owner
  aggunionfind *uf = static_cast<aggunionfind *>(ps->agg_union);
  ps->agg_union = nullptr;
  int st = mippre_create_aggregation(&uf, ps->ncols, ps->col_cap, clock);
  if (st == 0 && src) st = mippre_copy_aggregation(uf, src, clock);
  if (st) mippre_free_aggregation(&uf);
  ps->agg_union = uf;
  return st;
}

int mippre_aggregate_columns(vntenv *, vntlp *, presolvestate *, int, int, int64_t *count) {
  *count = 0;
  // Source A (the solver state's union-find), B (symmetry structures) and C
  // (implication table): no relation until the problem carries them.
  return 0;
}
