// Primal partial pricing: a short list of candidates re-evaluated from the
// duals after each iteration and refilled by scanning interleaved sections
// of the variables until it holds more than a target number. Reduced costs
// are computed on demand, so no row copy is needed, and the update after a
// basis change moves the duals instead of the reduced costs.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_sort.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "simplex/spx_pprice_internal.h"
#include "simplex/spx_rowcopy.h"

namespace {

// Section targets by column count: (columns below, target).
struct target_row {
  int below, target;
};
constexpr target_row kFewColumns[] = {{100, 5}, {500, 10}, {1000, 15}, {2000, 20}, {5000, 30}};
constexpr target_row kManyColumns[] = {{1000, 5},   {10000, 10}, {20000, 20},  {30000, 25},  {40000, 30},
                                       {60000, 35}, {80000, 40}, {120000, 45}, {160000, 50}, {200000, 55}};

template <size_t K> int lookup(const target_row (&t)[K], int n) {
  for (const auto &r : t)
    if (n < r.below) return r.target;
  return 60;
}

// Reduced cost of j from the duals: for a structural column its cost minus
// y times the column, for a logical -(coefficient) times y of its row.
double partial_rc(const partialprice *pp, const vntlp *lp, int j, const double *y, uint64_t *work) {
  const lpdata *dt = lp->lpdata;
  if (j >= dt->ncolsext) {
    const int k = j - dt->ncolsext;
    return -dt->slackcoef[k] * y[dt->slackrow[k]];
  }
  const int64_t b = dt->matbeg[j];
  const int n = int(dt->matend[j] - b);
  const int32_t *ind = dt->matind + b;
  const double *val = dt->matval + b;
  double d = pp->cost[j];
  for (int e = 0; e < n; ++e) d -= y[ind[e]] * val[e];
  if (n > 5) *work += 3 * uint64_t(n) + 1;
  return d;
}

// The candidate test: key and direction of j with reduced cost d, or false.
bool candidate(int status, double d, double w, double tol, double *key, char *dir) {
  switch (status) {
    case VSTAT_LOWER:
      if (!(d < -tol)) return false;
      *key = d * w;
      *dir = 'I';
      return true;
    case VSTAT_UPPER:
      if (!(d > tol)) return false;
      *key = -d * w;
      *dir = 'D';
      return true;
    case VSTAT_FREE:
      if (!(std::fabs(d) > tol)) return false;
      *key = -std::fabs(d * w) - (std::fabs(d) > 1e-5 ? 1e10 : 0.0);
      *dir = d > 0 ? 'D' : 'I';
      return true;
    default: return false;
  }
}

inline double weight(const partialprice *pp, int j) {
  return pp->bias && pp->bias->weights && j < pp->bias->dim ? pp->bias->weights[j] : 1.0;
}

inline void set_mark(const vntlp *lp, int32_t *marks, int j, int32_t v) {
  if (marks && j < lp->lpdata->ncolsslack) marks[j] = v;
}

}  // namespace

int spx_partial_target(int n, int m, int p) {
  const int64_t N = int64_t(n) + m;
  if (p > 0) return int(std::max<int64_t>(1, std::min<int64_t>(p, N)));
  return 20 * int64_t(m) > int64_t(n) ? lookup(kFewColumns, n) : lookup(kManyColumns, n);
}

int spx_partial_setup(vntenv *env, vntlp *lp) {
  primalstate *ps = lp->primal;
  if (!ps) return VNTERR_NO_MEMORY;
  detclock *clock = env_clock(env);
  if (!lp->dual) spx_rowcopy_free(lp, clock);
  pp_free_others(lp, PPRICE_PARTIAL);
  const int n = spx_num_structural(lp), m = lp->lpdata->nrows, N = n + m;
  const int s = spx_partial_target(n, m, env->gen->PRICELIM);
  const int stride = std::max(1, n / s);
  const int g = s + N / stride + 2;
  if (ps->partial && (ps->partial->nvars != N || ps->partial->cap != g)) spx_partial_free(lp);
  if (!ps->partial) {
    int64_t off[6];
    char *b = pp_block(sizeof(partialprice),
                       {4 * int64_t(PARTIAL_CANDIDATES), 8 * int64_t(n), 4 * int64_t(g), int64_t(g), 4 * int64_t(g),
                        8 * int64_t(g)},
                       off);
    if (!b) return VNTERR_NO_MEMORY;
    partialprice *pp = reinterpret_cast<partialprice *>(b);
    pp->cand = reinterpret_cast<int32_t *>(b + off[0]);
    pp->cost = reinterpret_cast<double *>(b + off[1]);
    pp->order = reinterpret_cast<int32_t *>(b + off[2]);
    pp->dir = b + off[3];
    pp->list = reinterpret_cast<int32_t *>(b + off[4]);
    pp->key = reinterpret_cast<double *>(b + off[5]);
    pp->nvars = N;
    pp->cap = g;
    ps->partial = pp;
  }
  partialprice *pp = ps->partial;
  ps->ncand = spx_primal_candidates(m);
  ps->candlist = pp->cand;
  pp->reeval = 1;
  pp->bias = &ps->bias;
  pp->keep = pp->target = s;
  pp->stride = stride;
  pp->next = 0;
  pp->count = 0;
  return 0;
}

void spx_partial_free(vntlp *lp) {
  primalstate *ps = lp ? lp->primal : nullptr;
  if (!ps || !ps->partial) return;
  pp_release_candidates(lp, ps->partial->cand);
  mem_free(&ps->partial);
}

int spx_partial_price(partialprice *pp, vntlp *lp, int32_t *marks, int *j, detclock *clock, double tol) {
  const double *y = lp->soln->pi;
  const int32_t *st = lp->soln->varstat;
  const int nv = std::min(pp_nvars(lp), pp->nvars);
  uint64_t work = 0;
  // 1. Candidates beyond the kept best ones of the last call leave the list
  // (a candidate the loop rejected since keeps its rejection mark).
  for (int k = pp->keep; k < pp->count; ++k)
    if (pp_mark(lp, marks, pp->list[pp->order[k]]) == 1) set_mark(lp, marks, pp->list[pp->order[k]], 0);
  // 2. Re-evaluate or just compact the list, in order.
  int c = 0;
  const bool reeval = pp->reeval || pp->count == 0;
  for (int k = 0; k < pp->count; ++k) {
    const int v = pp->list[k];
    if (pp_mark(lp, marks, v) != 1) continue;
    double key = pp->key[k];
    char dir = pp->dir[k];
    if (reeval) {
      work += 10;
      if (!candidate(st[v], partial_rc(pp, lp, v, y, &work), weight(pp, v), tol, &key, &dir)) {
        set_mark(lp, marks, v, 0);
        continue;
      }
    }
    pp->list[c] = v;
    pp->key[c] = key;
    pp->dir[c++] = dir;
  }
  pp->count = c;
  // 3. Scan sections until the list holds more than the target.
  pp->reeval = 1;
  int g = pp->next, scanned = 0;
  bool exceeded = false;
  while (scanned < pp->stride) {
    for (int v = g; v < nv; v += pp->stride) {
      work += 10;
      if (pp_mark(lp, marks, v) != 0 || st[v] == VSTAT_BASIC) continue;
      double key;
      char dir;
      if (!candidate(st[v], partial_rc(pp, lp, v, y, &work), weight(pp, v), tol, &key, &dir)) continue;
      if (pp->count >= pp->cap) continue;
      pp->list[pp->count] = v;
      pp->key[pp->count] = key;
      pp->dir[pp->count++] = dir;
      set_mark(lp, marks, v, 1);
    }
    ++scanned;
    g = (g + 1) % pp->stride;
    if (pp->count > pp->target) {
      exceeded = true;
      break;
    }
  }
  pp->next = g;
  if (!exceeded && pp->target > 2) --pp->target;
  detclock_charge(clock, work);
  // 4. Choose the smallest key; a free variable (or any while the fill bias
  // is in a mode that changes the keys) is checked by its reduced cost.
  while (pp->count > 0) {
    for (int k = 0; k < pp->count; ++k) pp->order[k] = k;
    util_sort_index_by_double(pp->count, pp->key, pp->order, clock);
    const int at = pp->order[0], v = pp->list[at];
    const int mode = pp->bias ? pp->bias->mode : BIAS_OFF;
    if (st[v] != VSTAT_FREE && mode != BIAS_PRIMAL && mode != BIAS_PRIMAL_TROUBLE) {
      pp->chosen = pp->key[at];
      *j = v;
      return 1;
    }
    uint64_t w = 0;
    const double d = partial_rc(pp, lp, v, y, &w);
    if (v >= lp->lpdata->ncolsext) {
      pp->chosen = d;
      *j = v;
      return 1;
    }
    if (std::fabs(d) > tol) {
      pp->chosen = st[v] == VSTAT_UPPER ? -d : d;
      *j = v;
      return 1;
    }
    set_mark(lp, marks, v, 0);
    --pp->count;
    pp->list[at] = pp->list[pp->count];
    pp->key[at] = pp->key[pp->count];
    pp->dir[at] = pp->dir[pp->count];
  }
  *j = -1;
  return 0;
}

void spx_partial_update(partialprice *pp, int q, int r, int p, packedvec *flips, vntlp *lp, double t, double dq,
                        double *y, const packedvec *rho, detclock *clock) {
  if (q >= 0 && p >= 0) {
    if (rho)
      util_pvec_axpy_dense(y, rho, clock, t);
    else if (flips->len > 0)
      util_pvec_append(flips, r, dq);
    else
      lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_partial(F, y, r, clock, dq); });
    pp->reeval = 1;
  } else if (q >= 0 && flips->len == 0) {
    // A bound flip moves no dual.
    set_mark(lp, pp_marks(lp), q, 0);
    pp->reeval = 0;
  }
  if (flips->len > 0) {
    lu_visit(lp->factor, [&](auto *F) { lu_btran_sparse(F, flips, flips, clock); });
    util_pvec_add_to_dense(y, flips, clock);
    pp->reeval = 1;
  }
}

int spx_partial_reprice(vntenv *, partialprice *pp, vntlp *lp, double *y, detclock *clock) {
  if (!lp->factor || !lp->factor->factored) return VNTERR_NO_LU_FACTOR;
  const int m = lp->lpdata->nrows, ns = lp->lpdata->ncolsext;
  // The costs of the basic positions: the solution record's basic costs
  // when it keeps them (phase 1 prices bound violations there), else the
  // record's structural costs.
  const int *head = lp->soln->basishead;
  const double *cb = lp->soln->bcost;
  for (int i = 0; i < m; ++i) y[i] = cb ? cb[i] : head[i] < ns ? pp->cost[head[i]] : 0.0;
  lu_visit(lp->factor, [&](auto *F) { lu_btran_dense(F, y, y, clock); });
  pp->reeval = 1;
  return 0;
}
