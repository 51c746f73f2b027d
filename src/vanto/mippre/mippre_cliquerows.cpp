// Root extraction of cliques into the clique table of the solver state.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_cliquecuts.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_knapsack.h"
#include "mippre/mippre_rowpairs.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// One unit in the last place below 1e-5: two items conflict when their
// weights sum to more than the capacity plus this.
constexpr double KNAP_EPS = 9.999999999999999e-6;

int64_t literals_of(const cliquetable *t) { return clq_read(t)->nlits; }

// The knapsack item k alone exceeds the capacity: its literal is false.
void fix_heavy_items(const knapsackout &k, double *lb, double *ub) {
  for (int32_t q = 0; q < k.length; ++q) {
    if (!(k.coefs[q] > k.rhs + 0.001)) continue;
    const int32_t j = k.cols[q];
    // A set flag means the item stands for 1 - x, so a false literal puts x at its upper bound;
    // without the flag x goes to its lower bound. The bounds are changed in place, and the item
    // itself stays in the knapsack.
    if (k.compl_[q])
      lb[j] = ub[j];
    else
      ub[j] = lb[j];
  }
}

// Set partitioning: an equality over binaries whose coefficients have one
// magnitude and whose rhs makes exactly one literal true.
bool set_partitioning(const int32_t *ind, const double *val, int32_t cnt, double rhs, const char *ctype) {
  // Dividing by the common magnitude and replacing each negative term by its complement must leave
  // a right-hand side of 1, hence M = W * N + rhs. For 2x - 2y + 2z = 0, M = N = 2 and W = 1, so 2
  // = 1 * 2 + 0 holds and the row reads x + (1 - y) + z = 1. An empty row is refused, and so is
  // one with a zero coefficient, since M and N then differ or are both 0.
  if (cnt <= 0) return false;
  double M = 0, N = 1e300;
  int32_t W = 0;
  for (int32_t k = 0; k < cnt; ++k) {
    if (ctype[ind[k]] != 'B') return false;
    const double a = std::fabs(val[k]);
    M = std::max(M, a);
    N = std::min(N, a);
    if (!(val[k] > 0)) ++W;
  }
  return std::min(1.0, M) * 1e-6 > std::fabs(M - N) && std::fabs(M - (double(W) * N + rhs)) < 1e-6;
}

// Work arrays shared by the row, pair and SOS steps and overwritten for each row, pair or set.
// They are sized once to the column count, so nothing read into them may have more entries than
// that.
struct rowscratch {
  std::vector<int32_t> cols, flags, lits;
  std::vector<double> coefs, acc;
};

// The fixing has to come first: cut_knapsack_cliques sorts columns and weights in place but leaves
// the complement flags where they were, so afterwards a flag no longer belongs to its item.
int knapsack_step(cliquetable *t, const knapsackout &k, int64_t limit, double *lb, double *ub, detclock *clock) {
  if (k.length < 2) return 0;
  fix_heavy_items(k, lb, ub);
  return cut_knapsack_cliques(t, k.length, k.cols, k.coefs, k.compl_, limit, k.rhs, clock);
}

// Step 1: the rows in index order.
int row_cliques(vntenv *env, const vntlp *lp, mipstate *s, cliquetable *t, int64_t limit, rowscratch &w) {
  const lpdata *d = lp->lpdata;
  const int32_t n = s->ncols;
  const int32_t m = std::min<int32_t>(d->nrows, s->rwnrows >= 0 ? s->rwnrows : d->nrows);
  const mipstructure *ms = mippre_structure(s);
  const int32_t *switchoff = ms ? mippre_impl_switch_off_map(ms->impl) : nullptr;
  detclock *clock = env_clock(env);
  for (int32_t i = 0; i < m; ++i) {
    // The limit is tested between rows only, so one row may carry the table past it. Reaching it
    // is a normal end, not an error.
    if (literals_of(t) >= limit) break;
    const char sense = d->sense[i];
    const int64_t b = s->rwbeg[i];
    const int32_t cnt = int32_t(s->rwend[i] - b);
    const int32_t *ind = s->rwind + b;
    const double *val = s->rwval + b;
    if (sense == 'E' && set_partitioning(ind, val, cnt, d->rhs[i], s->ctypeslack)) {
      for (int32_t k = 0; k < cnt; ++k) w.lits[size_t(k)] = clq_lit(ind[k], val[k] > 0 ? 1 : 0);
      int32_t pos = 0;
      if (int st = mippre_add_clique(t, cnt, w.lits.data(), CLQ_TAG_EQUALITY, &pos, clock)) return st;
      continue;
    }
    // An 'L' row gives one knapsack as it stands, a 'G' row one from its negation, and an 'E' row
    // that is not set partitioning gives both.
    for (int negate = 0; negate < 2; ++negate) {
      if (negate ? !(sense == 'G' || sense == 'E') : !(sense == 'L' || sense == 'E')) continue;
      // The length starts at 0, so if the conversion leaves it there, knapsack_step returns
      // without touching table or bounds.
      knapsackout k{0, w.cols.data(), w.coefs.data(), w.flags.data(), 0.0};
      int level = 0;
      mippre_row_to_knapsack(env, switchoff, s->ctypeslack, s->globallb, s->globalub, n, d->rhs[i], cnt, ind, val,
                             negate, 0, &level, w.acc.data(), &k);
      if (int st = knapsack_step(t, k, limit, s->globallb, s->globalub, clock)) return st;
    }
  }
  return 0;
}

// Step 2: the row pairs; pairs whose knapsack is one clique leave the list.
int pair_cliques(vntenv *env, const vntlp *lp, mipstate *s, cliquetable *t, int64_t limit, rowscratch &w) {
  mipstructure *ms = mippre_structure(s);
  columnpairs *pl = ms ? ms->pairs : nullptr;
  if (!pl || pl->count <= 0) return 0;
  detclock *clock = env_clock(env);
  for (int32_t e = 0; e < pl->count; ++e) {
    if (literals_of(t) >= limit) break;
    int32_t len = 0;
    double rhs = 0;
    if (int st = mippre_combine_row_pair(env, lp, s, pl->first[e], pl->second[e], &len, pl->mult[e], &rhs,
                                         w.cols.data(), w.coefs.data()))
      return st;
    if (len <= 0) continue;
    mippre_complement_negative_coefs(env, len, &rhs, w.coefs.data(), w.flags.data());
    double smallest = 1e300;
    for (int32_t q = 0; q < len; ++q) smallest = std::min(smallest, w.coefs[size_t(q)]);
    knapsackout k{len, w.cols.data(), w.coefs.data(), w.flags.data(), rhs};
    if (int st = knapsack_step(t, k, limit, s->globallb, s->globalub, clock)) return st;
    // When even the lightest item weighs more than half the capacity, every two items conflict and
    // the heavy tail takes in the whole knapsack. With weights 3, 4, 5 and capacity 5, 3 > 2.5 and
    // the lightest two already sum to 7. The pair is only marked here, as the loop still walks the
    // list.
    if (len >= 2 && smallest > 0.5 * rhs + 1e-6) pl->first[e] = -1;
  }
  // Compacts the three arrays in place and keeps their order; kept never passes e, so no unread
  // entry is overwritten. Pairs not reached because of the limit stay in the list.
  int32_t kept = 0;
  for (int32_t e = 0; e < pl->count; ++e) {
    if (pl->first[e] < 0) continue;
    pl->first[kept] = pl->first[e];
    pl->second[kept] = pl->second[e];
    pl->mult[kept++] = pl->mult[e];
  }
  detclock_charge(clock, 3 * uint64_t(pl->count) + 1);
  pl->count = kept;
  ms->npairs = kept;
  // pl points at the structure freed here and must not be used after this call.
  if (kept == 0) mippre_free_column_pairs(&ms->pairs);
  return 0;
}

// Step 3: SOS sets of type 1 over binaries with bounds [0, 1].
int sos_cliques(const mipstate *s, const sosdata *sos, cliquetable *t, int64_t limit, rowscratch &w, detclock *clock) {
  if (!sos) return 0;
  for (int32_t k = 0; k < sos->count; ++k) {
    if (literals_of(t) >= limit) break;
    if (sos->types[k] != '1') continue;
    int32_t c = 0;
    for (int64_t p = sos->beg[k]; p < sos->beg[k + 1]; ++p) {
      const int32_t j = sos->ind[p];
      if (j < 0 || j >= s->ncols || s->ctypeslack[j] != 'B') continue;
      // At most one member of a type 1 set is nonzero, so the positive literals form a clique.
      // Columns already fixed are left out, and fewer than two remaining literals give nothing.
      if (s->globallb[j] == 0.0 && s->globalub[j] == 1.0) w.lits[size_t(c++)] = clq_lit(j, 1);
    }
    int32_t pos = 0;
    if (c >= 2)
      if (int st = mippre_add_clique(t, c, w.lits.data(), CLQ_TAG_ROW, &pos, clock)) return st;
  }
  return 0;
}

// Step 4: indicator constraints that bound one column.
int indicator_cliques(vntenv *env, const mipstate *s, const cliqueindicator *ind, int32_t nind, cliquetable *t,
                      int64_t limit, detclock *clock) {
  if (!ind || nind < 2) return 0;
  // Raised to at least 100000000 literals, so this step can still add cliques after the earlier
  // ones have stopped at their own limit.
  limit = std::max<int64_t>(limit, 100000000);
  const double tol = env->gen->EPRHS;
  std::vector<int32_t> order(static_cast<size_t>(nind));
  for (int32_t k = 0; k < nind; ++k) order[size_t(k)] = k;
  // Constraints grouped by column (stable: index order within a column).
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return ind[a].col < ind[b].col; });
  // U holds the constraints that bound the column from above, D those from below and Q the
  // equalities; an equality is in all three. place is indexed by constraint and stays -1 for
  // anything but an equality.
  std::vector<int32_t> U, D, Q, place(static_cast<size_t>(nind), -1), lits;
  auto by_rhs = [&](std::vector<int32_t> &v) {
    std::stable_sort(v.begin(), v.end(), [&](int32_t a, int32_t b) { return ind[a].rhs < ind[b].rhs; });
  };
  int32_t pos = 0;
  for (int32_t a = 0; a < nind;) {
    int32_t b = a;
    while (b < nind && ind[order[size_t(b)]].col == ind[order[size_t(a)]].col) ++b;
    const int32_t col = ind[order[size_t(a)]].col;
    if (b - a < 2 || col < 0 || col >= s->ncols) {
      a = b;
      continue;
    }
    if (literals_of(t) >= limit) break;
    U.clear(), D.clear(), Q.clear();
    for (int32_t k = a; k < b; ++k) {
      const int32_t c = order[size_t(k)];
      const char sn = ind[c].sense;
      if (sn == 'L' || sn == 'E') U.push_back(c);
      if (sn == 'G' || sn == 'E') D.push_back(c);
      if (sn == 'E') Q.push_back(c);
    }
    a = b;
    if (U.empty() || D.empty()) continue;
    by_rhs(U), by_rhs(D), by_rhs(Q);
    // Places among equal values: constraints at one place have pairwise
    // different values, so at most one of them is active.
    double h = -1e75;
    // h is the first value of the current run, so a chain of close values can't drift beyond tol.
    // Right-hand sides 1, 1, 2, 3, 3 get places 0, 1, 0, 0, 1: place 0 gives a clique of three
    // literals and place 1 one of two.
    int32_t prev = -1, maxplace = -1;
    for (int32_t c : Q) {
      if (ind[c].rhs <= h + tol) {
        place[size_t(c)] = ++prev;
      } else {
        h = ind[c].rhs;
        place[size_t(c)] = prev = 0;
      }
      maxplace = std::max(maxplace, place[size_t(c)]);
    }
    for (int32_t p = 0; p <= maxplace; ++p) {
      if (literals_of(t) >= limit) break;
      lits.clear();
      for (int32_t c : Q)
        if (place[size_t(c)] == p && std::find(lits.begin(), lits.end(), ind[c].lit) == lits.end())
          lits.push_back(ind[c].lit);
      // A run that reaches place p also fills every place below it, so later places hold no more
      // constraints than this one.
      if (lits.size() < 2) break;
      if (int st = mippre_add_clique(t, int32_t(lits.size()), lits.data(), CLQ_TAG_ROW, &pos, clock)) return st;
    }
    // Conflicting bounds: an upper bound below a lower bound.
    for (int32_t u : U) {
      bool any = false;
      // D is sorted by rising value and walked from its largest bound down, so the first bound
      // without conflict ends the walk. With an upper bound of 2 and lower bounds 1 and 5, only 5
      // conflicts.
      for (size_t q = D.size(); q-- > 0;) {
        const int32_t dd = D[q];
        if (!(ind[u].rhs < ind[dd].rhs - tol)) break;
        // Set before the two skips below, so a conflict that adds no pair still counts as one and
        // does not end the loop over U.
        any = true;
        // Equalities at the same place already share one of the cliques added above.
        if (ind[u].sense == 'E' && ind[dd].sense == 'E' && place[size_t(u)] == place[size_t(dd)]) continue;
        if (ind[u].lit == ind[dd].lit) continue;
        const int32_t pair[2] = {ind[u].lit, ind[dd].lit};
        if (int st = mippre_add_clique(t, 2, pair, CLQ_TAG_ROW, &pos, clock)) return st;
      }
      // U rises too: if this upper bound lies below no lower bound, the later ones don't either.
      if (!any) break;
    }
    for (int32_t c : Q) place[size_t(c)] = -1;
  }
  detclock_charge(clock, 4 * uint64_t(nind) + 1);
  return 0;
}

}  // namespace

int64_t cut_clique_literal_limit(int32_t ncols, int64_t nnz, double factor) {
  const double L = 2.0 * double(ncols) + 100.0 + double(nnz > 0 ? nnz : 1) * factor;
  // Written as a negated comparison so that a NaN is capped along with values too large for
  // int64_t.
  if (!(L < 9.2233720368e18)) return 9223372036800000000LL;
  return int64_t(L);
}

// Reorders cols and w and turns cols into signed literals, so the caller can't use them as column
// indices afterwards. Weights 2, 3, 4, 6 with capacity 7 give the tail {4, 6}, then {3, 6} and {2,
// 6}; 3 and 4 just fit together.
int cut_knapsack_cliques(cliquetable *t, int32_t n, int32_t *cols, double *w, const int32_t *compl_, int64_t limit,
                         double cap, detclock *clock) {
  if (n < 2) return 0;
  const double e = cap + KNAP_EPS;
  double w1 = -1e300, w2 = -1e300;
  for (int32_t k = 0; k < n; ++k) {
    if (w[k] > w1) {
      w2 = w1;
      w1 = w[k];
    } else if (w[k] > w2) {
      w2 = w[k];
    }
  }
  detclock_charge(clock, uint64_t(n) + 1);
  // If the two heaviest items fit together, no pair conflicts and the sort is saved.
  if (w1 + w2 < e) return 0;
  // The complement goes into the sign before the sort, because compl_ is not sorted along. Adding
  // 1 lets column 0 carry a sign.
  for (int32_t k = 0; k < n; ++k) cols[k] = compl_[k] ? -(cols[k] + 1) : cols[k] + 1;
  util_sort_double_with_int(n, w, cols, clock);
  // Heavy tail: every two of its items conflict.
  int32_t tt = n - 1;
  while (tt > 0 && w[tt - 1] + w[tt] > e) --tt;
  int32_t pos = 0;
  if (n - tt >= 2)
    if (int st = mippre_add_clique(t, n - tt, cols + tt, w[tt] > cap - KNAP_EPS ? CLQ_TAG_ROW : CLQ_TAG_KNAPSACK, &pos,
                                   clock))
      return st;
  // Each lighter item with the tail items it conflicts with.
  std::vector<int32_t> lits;
  // f only moves up, since a lighter item needs a heavier partner. Items from f on lie in the tail
  // and conflict with each other, so adding item l keeps the set a clique.
  int32_t f = tt;
  for (int32_t l = tt - 1; l >= 0; --l) {
    if (literals_of(t) >= limit) break;
    while (f < n && w[l] + w[f] < e) ++f;
    if (f >= n) break;
    lits.assign(1, cols[l]);
    lits.insert(lits.end(), cols + f, cols + n);
    if (int st = mippre_add_clique(t, int32_t(lits.size()), lits.data(), CLQ_TAG_KNAPSACK, &pos, clock)) return st;
  }
  return 0;
}

int cut_clique_indicators(vntenv *env, vntlp *lp, const char *ctype, int32_t ncols, cliqueindicator **out,
                          int32_t *count) {
  *out = nullptr;
  *count = 0;
  // The caller frees the array with delete[]. It can be non-null with a count of 0 when every
  // constraint was skipped.
  const int nind = VNTgetnumindconstrs(env, lp);
  if (nind <= 0) return 0;
  auto *v = new (std::nothrow) cliqueindicator[size_t(nind)];
  if (!v) return VNTERR_NO_MEMORY;
  int32_t c = 0;
  for (int k = 0; k < nind; ++k) {
    int indvar = -1, comp = 0, nzc = 0, surplus = 0, j = -1;
    double rhs = 0, val = 0;
    char sense = 0;
    // There is room for one coefficient only. A constraint that can't be read, or has another
    // number of entries, is skipped and not reported as an error.
    if (VNTgetindconstr(env, lp, &indvar, &comp, &nzc, &rhs, &sense, &j, &val, 1, &surplus, k) != 0 || nzc != 1 ||
        j < 0 || j >= ncols || indvar < 0 || indvar >= ncols || ctype[indvar] != 'B' || std::fabs(val) <= 1e-10)
      continue;
    // Dividing by a negative coefficient turns the sense: -2x <= 6 becomes x >= -3. An equality
    // keeps its sense.
    if (val < 0) sense = sense == 'L' ? 'G' : sense == 'G' ? 'L' : sense;
    v[c++] = {clq_lit(indvar, comp ? 0 : 1), j, sense, rhs / val};
  }
  *out = v;
  *count = c;
  return 0;
}

int cut_find_row_cliques(vntenv *env, vntlp *lp, mipstate *s, mipsearchctx *, const sosdata *sos,
                         const cliqueindicator *ind, int32_t nind) {
  auto *t = static_cast<cliquetable *>(s->cliques);
  if (!t || !s->globallb || !s->ctypeslack) return 0;
  detclock *clock = env_clock(env);
  const int32_t n = s->ncols;
  rowscratch w;
  try {
    const size_t len = size_t(n > 0 ? n : 1);
    w.cols.assign(len, 0);
    w.flags.assign(len, 0);
    w.lits.assign(len, 0);
    w.coefs.assign(len, 0.0);
    w.acc.assign(len, 0.0);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  const int64_t nnz = s->rwbeg && s->rwnnz > 0 ? s->rwnnz : 1;
  const int64_t limit = cut_clique_literal_limit(n, nnz, env->mip->CLIQUE_CAP_FACTOR);
  int st = 0;
  if (s->rwbeg) st = row_cliques(env, lp, s, t, limit, w);
  if (!st && s->rwbeg) st = pair_cliques(env, lp, s, t, limit, w);
  if (!st && literals_of(t) < limit) st = sos_cliques(s, sos, t, limit, w, clock);
  if (!st) st = indicator_cliques(env, s, ind, nind, t, limit, clock);
  if (st) return st;
  // The steps above may have fixed columns whose literals already stand in cliques, so the purge
  // runs last, on the final bounds. Crossed bounds are not tested here; fill_from_model does that
  // after the call.
  return mippre_purge_clique_table(t, s->globallb, s->globalub, clock);
}
