// The workspace's view of a node LP and the MIP solver state: dimensions,
// the row copy in model units (the LP's scale factors removed), bounds
// merged with the state's arrays, and the point, reduced costs and basis
// statuses of the LP.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "cuts/cut_select.h"
#include "cuts/cut_ws.h"
#include "mip/mip_localcuts.h"
#include "mip/mip_localrows.h"
#include "mip/mip_nodeprop.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "vanto/vanto.h"

// Fills a separation workspace from a node LP and, when one is given, the MIP state. Creation
// fixes the dimensions; cut_workspace_prepare then loads row copy, bounds, switch map, point,
// reduced costs and basis statuses in that order and stops at the first nonzero status. Everything
// is brought to model units before it reaches the workspace, so the separators never see the LP's
// scale factors. Node bounds are a separate later step that works only once the row copy exists.
int cut_workspace_create_for(sepworkspace **out, const vntlp *lp, const mipstate *ms, detclock *clock) {
  const lpdata *d = lp->lpdata;
  return cut_workspace_create(out, d->ncols, d->nrows, ms ? ms->nrows : d->nrows, clock);
}

// Works in two passes, because the numbering of pool cuts must skip the local ones. With nmodel
// 10, m 14 and row 11 local, row 11 keeps the local mark and rows 10, 12 and 13 ask the pool for
// merged cuts 0, 1 and 2.
void cut_workspace_row_generations(int32_t *gen, int32_t m, int32_t nmodel, const localcutlist *local, void *pool) {
  for (int32_t i = 0; i < m; ++i) gen[i] = 0;
  const int32_t nl = mip_localcuts_count(local);
  for (int32_t k = 0; k < nl; ++k) {
    int32_t r = local->rows[k];
    // An index outside nmodel .. m-1 is ignored, so the list can neither mark a model row nor
    // write past gen.
    if (r >= nmodel && r < m) gen[r] = CUT_WS_LOCAL_GENERATION;
  }
  int32_t seen = 0;
  for (int32_t i = nmodel; i < m; ++i) {
    if (gen[i] == CUT_WS_LOCAL_GENERATION) continue;
    gen[i] = pool ? cut_pool_merged_generation(static_cast<cutpool *>(pool), seen) : 0;
    ++seen;
  }
}

int cut_workspace_load_rows_lp(sepworkspace *ws, const vntlp *lp, const mipstate *ms, const localcutlist *local,
                               detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int32_t n = ws->n, m = ws->m;
  // Both factor arrays must be present, since every matrix entry is multiplied by one of each.
  const bool scaled = prob_is_scaled(lp) && d->rowscale && d->colscale;
  std::vector<int64_t> beg(static_cast<size_t>(n)), end(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    beg[size_t(j)] = d->matbeg[j];
    end[size_t(j)] = d->matbeg[j] + d->matcnt[j];
  }
  // The copy must reach the furthest column end, which need not be that of the last column when
  // columns are stored out of order or with gaps.
  int64_t nz = n > 0 ? end[size_t(n - 1)] : 0;
  for (int32_t j = 0; j < n; ++j) nz = std::max(nz, end[size_t(j)]);
  std::vector<double> val(d->matval, d->matval + nz), rhs(d->rhs, d->rhs + m);
  std::vector<double> rng(static_cast<size_t>(m), 0.0);
  if (d->rngval) std::memcpy(rng.data(), d->rngval, sizeof(double) * size_t(m));
  if (scaled) {
    // A stored 4 with row factor 2 and column factor 0.25 becomes 2; right-hand side and range
    // take the row factor alone.
    for (int32_t j = 0; j < n; ++j)
      for (int64_t p = beg[size_t(j)]; p < end[size_t(j)]; ++p)
        val[size_t(p)] *= d->rowscale[d->matind[p]] * d->colscale[j];
    for (int32_t i = 0; i < m; ++i) {
      rhs[size_t(i)] *= d->rowscale[i];
      rng[size_t(i)] *= d->rowscale[i];
    }
  }
  std::string types(static_cast<size_t>(n), 'C');
  // The state's types win over the LP's; with neither, every column stays 'C'.
  const char *ct = ms && ms->ctype ? ms->ctype : d->ctype;
  if (ct) types.assign(ct, size_t(n));
  std::vector<int32_t> gen(static_cast<size_t>(m), 0);
  // Rows that hold only in the current subtree count as local cuts, so that
  // no global cut is derived from them.
  std::vector<int32_t> subtree = local ? std::vector<int32_t>{} : mip_localrows_lp_rows(ms, lp);
  std::vector<int32_t> nopos(subtree.size(), -1);
  // This list borrows the storage of nopos and subtree, so it is valid only until this function
  // returns.
  localcutlist tmp{nullptr,      int32_t(subtree.size()), int32_t(subtree.size()),
                   nopos.data(), subtree.data(),          int32_t(subtree.size())};
  // Happens only when the caller passed no list, because subtree is left empty otherwise.
  if (!subtree.empty()) local = &tmp;
  cut_workspace_row_generations(gen.data(), m, ws->nmodel, local, ms ? ms->cutpool : nullptr);
  return cut_workspace_build_rows(ws, beg.data(), end.data(), d->matind, val.data(), rhs.data(), d->sense, rng.data(),
                                  types.data(), gen.data(), clock);
}

int cut_workspace_prepare(vntenv *env, sepworkspace *ws, vntlp *lp, mipstate *ms, const double *xs,
                          const int32_t *switchmap, const localcutlist *local) {
  detclock *clock = env_clock(env);
  int st = cut_workspace_load_rows_lp(ws, lp, ms, local, clock);
  if (st) return st;
  const lpdata *d = lp->lpdata;
  // Each side falls back to the LP on its own, so lower and upper bounds may come from different
  // sources. The pointer comparisons below find out which side did.
  const double *lb = ms && ms->globallb ? ms->globallb : d->lb;
  const double *ub = ms && ms->globalub ? ms->globalub : d->ub;
  // Without the state's arrays the LP's bounds, in model units like the rows.
  std::vector<double> ulb, uub;
  if (lb == d->lb || ub == d->ub) {
    ulb.resize(size_t(ws->n > 0 ? ws->n : 1));
    uub.resize(ulb.size());
    for (int32_t j = 0; j < ws->n; ++j) {
      ulb[size_t(j)] = qry_unscale_lb(d, j);
      uub[size_t(j)] = qry_unscale_ub(d, j);
    }
    if (lb == d->lb) lb = ulb.data();
    if (ub == d->ub) ub = uub.data();
  }
  // The bound loader takes both slack arrays or neither. They start at entry n of the state's
  // arrays, and the merged upper bounds are written back there, so this call changes the state's
  // globalub.
  bool merge = ms && ms->globallb && ms->globalub;
  st = cut_workspace_load_bounds(ws, lb, ub, merge ? ms->globallb + ws->n : nullptr,
                                 merge ? ms->globalub + ws->n : nullptr, clock);
  // Without a map of the caller's, the state's implication table gives it.
  if (!switchmap && ms && ms->ncols == ws->n) switchmap = mip_state_switch_map(ms);
  // Must follow the bounds, because an entry is kept only for a column whose lower bound is zero.
  if (!st) st = cut_workspace_switch_map(ws, switchmap, clock);
  if (!st) st = cut_workspace_point(ws, xs, clock);
  if (st) return st;
  std::vector<double> dj, pi;
  if (prob_has_dual_values(lp)) {
    dj.resize(size_t(ws->n));
    pi.resize(size_t(ws->m));
    // A failed query is no error here: both vectors are emptied and the workspace goes on without
    // reduced costs.
    if (prob_get_solution(env, lp, nullptr, nullptr, nullptr, pi.data(), nullptr, dj.data(), 0, ws->m - 1, 0,
                          ws->n - 1) != 0) {
      dj.clear();
      pi.clear();
    }
  }
  // Null is passed on purpose when there are no duals: it frees the array, so values of an earlier
  // point do not linger.
  st = cut_workspace_reduced_costs(ws, dj.empty() ? nullptr : dj.data(), pi.empty() ? nullptr : pi.data(), clock);
  if (st) return st;
  if (prob_has_basis(lp)) {
    if (!ws->cstat) {
      ws->cstat = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(ws->next > 0 ? ws->next : 1)));
      if (!ws->cstat) return VNTERR_NO_MEMORY;
    }
    // Structural statuses fill the first n entries and row statuses the m behind them, matching
    // the extended column numbering. If the query fails the array is dropped, and the run
    // continues as without a basis.
    if (VNTgetbase(env, lp, ws->cstat, ws->cstat + ws->n) != 0) mem_free(&ws->cstat);
  } else {
    mem_free(&ws->cstat);
  }
  return 0;
}

int cut_workspace_node_bounds(vntenv *env, sepworkspace *ws, mipsearchctx *ctx, vntlp *lp, mipstate *ms,
                              int64_t nodenum) {
  // The slack bounds are derived from the rows, so the row copy has to be there first.
  if (!ws || !ws->rbeg) return VNTERR_NULL_POINTER;
  const size_t n = size_t(ws->n);
  // At least one element, so that data() is a usable pointer even without columns.
  std::vector<double> lb(n > 0 ? n : 1), ub(n > 0 ? n : 1);
  int fromcache = 0;
  if (ws->n > 0) {
    int st = mipbr_get_node_bounds(env, ms, lp, ctx, ws->ctype, nodenum, lb.data(), ub.data(), 0, ws->n - 1,
                                   &fromcache);
    if (st) return st;
  }
  return cut_workspace_set_node_bounds(ws, lb.data(), ub.data(), env_clock(env));
}
