// The clique table of a solver state at the root of the search: made over
// the columns, strengthened by growth, dominance and merging, then read for
// equivalent literals, fixings and clique probing. Rows fill it through the
// row clique extraction (mippre_cliquerows.cpp) before the steps below.
#include <algorithm>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_state.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_cliquecuts.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Crossed column bounds after a clique step mean the root is infeasible.
bool crossed(const mipstate *s, int32_t n) {
  for (int32_t j = 0; j < n; ++j)
    if (s->globallb[j] > s->globalub[j]) return true;
  return false;
}

// The cliques of the rows, row pairs, SOS sets and indicator constraints.
int fill_from_model(vntenv *env, vntlp *lp, mipstate *s) {
  if (!s->globallb || !s->ctypeslack) return 0;
  cliqueindicator *ind = nullptr;
  int32_t nind = 0;
  if (int st = cut_clique_indicators(env, lp, s->ctypeslack, s->ncols, &ind, &nind)) return st;
  const int st = cut_find_row_cliques(env, lp, s, nullptr, lp->lpdata->sos, ind, nind);
  delete[] ind;
  if (st == 0 && crossed(s, s->ncols)) s->globalinfeasible = 1;
  return st;
}

}  // namespace

int mippre_root_cliques(vntenv *env, vntlp *lp, mipstate *s, double start, double tlim) {
  detclock *clock = env_clock(env);
  const int32_t n = s->ncols;
  auto **slot = reinterpret_cast<cliquetable **>(&s->cliques);
  if (int st = mippre_create_clique_table(slot, n, clock)) return st;
  cliquetable *t = *slot;
  if (int st = fill_from_model(env, lp, s)) return st;
  if (int st = mippre_purge_clique_table(t, s->globallb, s->globalub, clock)) return st;
  if (!s->globallb || n <= 0) return 0;
  const int32_t level = s->probe;
  const bool preind = param_get_intval(env, VNT_PARAM_PREIND) != 0;
  const int32_t ncolsext = lp->lpdata ? lp->lpdata->ncols : n;
  // Growth and merging run at probing level 0 only on a small problem: fewer
  // than 100 columns and fewer than 100 cliques in the table.
  int64_t ncliques = 0;
  for (int32_t c : t->tagcount) ncliques += c;
  const bool small = ncolsext < 100 && ncliques < 100;
  const cliquerun run = mippre_clique_run(env, s);
  auto check = [&](int st) {
    if (st == 0 && crossed(s, n)) s->globalinfeasible = 1;
    return st;
  };
  // Growth, or the removal of dominated cliques on its own.
  bool grow = false;
  if (preind || level > 0) grow = level > 0 || (level == 0 && small);
  if (grow) {
    static const double factor[4] = {1e3, 1e4, 1e5, 1e6};
    const double limit = double(ncolsext) * factor[std::min(std::max(level, 0), 3)];
    if (int st = check(mippre_grow_cliques(&run, start, tlim, limit))) return st;
  }
  if (int st = check(mippre_remove_dominated_cliques(&run, start, tlim, (double(ncolsext) + 100.0) * 100.0))) return st;
  if (s->globalinfeasible) return 0;
  if (level >= 3 || (level >= 0 && small))
    if (int st = check(mippre_merge_cliques(&run, start, tlim))) return st;
  if (s->globalinfeasible) return 0;
  auto *uf = static_cast<aggunionfind *>(s->aggregation);
  const char *ctype = s->ctype ? s->ctype : lp->lpdata->ctype;
  if (!preind && level <= 0) return check(mippre_fix_by_cliques(env, s, t));
  if (int st = check(mippre_find_equivalent_literals(env, t, uf, ctype, s->globallb, s->globalub))) return st;
  if (s->globalinfeasible) return 0;
  if (int st = check(mippre_fix_by_cliques(env, s, t))) return st;
  if (s->globalinfeasible) return 0;
  return check(mippre_clique_probing(env, t, uf, ctype, s->globallb, s->globalub, 1000.0 * double(n), nullptr));
}
