// Node probing (PRESLVND 2): after the node LP is solved, each fractional
// binary is probed at 0 and 1 under the node's bounds; a value whose probe
// is infeasible is excluded in the node's bound-change list (so children
// inherit it) and in the node LP.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_probing.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

int mippre_node_probe(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *s, mipsearchctx *ctx, int32_t *nfixed) {
  *nfixed = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  if (n == 0 || !s->rwbeg || !s->globallb || s->ncols != n || !ctx || ctx->nfrac <= 0 || !d->matend) return 0;
  if (!nodelp || !nodelp->lpdata || nodelp->lpdata->ncols < n) return 0;
  detclock *clock = env_clock(env);
  // The node's bounds: the node LP's, within the global ones, integers
  // rounded inward.
  std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  if (VNTgetlb(env, nodelp, lb.data(), 0, n - 1) || VNTgetub(env, nodelp, ub.data(), 0, n - 1)) return 0;
  for (int32_t j = 0; j < n; ++j) {
    lb[size_t(j)] = std::max(lb[size_t(j)], s->globallb[j]);
    ub[size_t(j)] = std::min(ub[size_t(j)], s->globalub[j]);
    if (d->ctype[j] != 'C' && d->ctype[j] != 'S') {
      if (lb[size_t(j)] > -1e20) lb[size_t(j)] = std::ceil(lb[size_t(j)] - 1e-6);
      if (ub[size_t(j)] < 1e20) ub[size_t(j)] = std::floor(ub[size_t(j)] + 1e-6);
    }
  }
  probeview pv;
  if (mippre_probe_view_init(&pv, lp, s, lb.data(), ub.data(), clock)) return VNTERR_NO_MEMORY;
  // The tables are only read: the cliques of the state's own table (a
  // worker's child table holds just its own) and the implication table.
  const mipstructure *ms = mippre_structure(s);
  pv.cliques = static_cast<const cliquetable *>(s->cliques);
  pv.impl = ms ? ms->impl : nullptr;
  std::vector<int32_t> cand;
  for (int32_t k = 0; k < ctx->nfrac; ++k) {
    const int32_t j = ctx->frac_cols[k];
    if (j >= 0 && j < n && d->ctype[j] == 'B' && lb[size_t(j)] == 0.0 && ub[size_t(j)] == 1.0) cand.push_back(j);
  }
  int st = 0;
  probecounts cnt;
  for (int32_t c : cand) {
    int infval = -1;
    if ((st = mippre_probe_binary(env, lp, s, &pv, nullptr, c, -1, false, &infval, &cnt, nullptr, 0, false))) break;
    if (infval < 0) continue;
    // Value 1 infeasible: c <= 0; value 0 infeasible: c >= 1.
    const char kind = infval == 1 ? 'U' : 'L';
    const double v = infval == 1 ? 0.0 : 1.0;
    if ((st = mip_bdchg_add(ctx->bdchg_a, c, kind, 'B', clock, v))) break;
    mip_lp_apply_bound_changes(env, nodelp, 1, &c, &kind, &v);
    ++*nfixed;
  }
  mippre_probe_view_free(&pv);
  if (mipstructure *own = mippre_structure(s)) own->nodeprobefixed += *nfixed;
  detclock_charge(clock, 9 * uint64_t(d->nrows) + 3 + 2 * uint64_t(ctx->nfrac) + uint64_t(cand.size()));
  return st;
}
