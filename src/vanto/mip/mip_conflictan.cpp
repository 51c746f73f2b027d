// Conflict analysis of node LPs that ended infeasible or at the objective
// limit: the proof row from the Farkas multipliers or from the duals and
// reduced costs, its reduction to the node's bound changes that make it
// unsatisfiable, and the outcome (a global bound, global infeasibility, or
// a stored conflict). Also the store and watch set-up of a search.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "lp/lpopt_farkas.h"
#include "mip/mip_conflict.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

// Bounds at or beyond this magnitude count as infinite. The proof reduction gives up on a row
// whose maximum activity would need one.
constexpr double kInf = 1e20;

// Both factor arrays must be present before any factor is read; a problem with only one of them is
// treated as unscaled.
bool scaled(const lpdata *d) { return d->colscale && d->rowscale; }

}  // namespace

// Keeps an existing store, with the conflicts it has learnt, as long as its column count still
// matches; otherwise store and watch are rebuilt, because both hold arrays indexed by column. A
// failure while making the watch leaves the new store attached to the state, so a later call finds
// it there.
int mipbr_conflicts_setup(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx) {
  const int32_t n = lp->lpdata->ncols;
  auto *s = static_cast<conflictstore *>(state->conflicts);
  if (s && s->ncols != n) {
    mipbr_free_conflicts(&s);
    state->conflicts = nullptr;
  }
  if (!s) {
    if (int st = mipbr_conflictstore_create(env, &s, n)) return st;
    state->conflicts = s;
  }
  auto *x = static_cast<conflictwatch *>(ctx->conflict_work);
  if (x && x->ncols != n) mipbr_conflictwatch_free(&x), ctx->conflict_work = nullptr;
  if (!x) {
    if (int st = mipbr_conflictwatch_create(&x, n, env_clock(env))) return st;
    ctx->conflict_work = x;
  }
  // Runs for reused objects as well, so that the watch describes exactly the store chosen above.
  mipbr_conflictwatch_reset(x, s, env_clock(env));
  return 0;
}

// Builds y'A one matrix column at a time, undoing the scaling of the stored entries where there is
// any. The caller provides cols, coefs and errs with room for every column, since each column may
// leave an entry.
void mipbr_farkas_proof_row(vntlp *nodelp, const double *y, int32_t *count, int32_t *cols, double *coefs, double *errs,
                            double *rhs, detclock *clock) {
  const lpdata *d = nodelp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const bool sc = scaled(d);
  int32_t k = 0;
  uint64_t nz = 0;
  double g = 1.0;
  for (int32_t j = 0; j < n; ++j) {
    double a = 0, mag = 0;
    const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
    for (int64_t p = b; p < e; ++p) {
      const int32_t i = d->matind[p];
      if (i >= m) continue;
      const double t = y[i] * (sc ? d->rowscale[i] : 1.0) * d->matval[p];
      a += t;
      mag += std::fabs(t);
    }
    nz += uint64_t(e - b);
    if (sc) a *= d->colscale[j], mag *= d->colscale[j];
    // The error bound grows with the sum of absolute terms rather than with the result, because
    // cancellation hides round-off. Terms 1e6 and -999999 give a = 1 but mag of about 2e6, hence
    // an error of 2e-7.
    const double err = 1e-13 * mag;
    if (std::fabs(a) + err <= 1e-10) continue;
    cols[k] = j;
    coefs[k] = a;
    errs[k++] = err;
    g = std::max(g, std::fabs(a));
  }
  double r = 0, rmag = 0;
  for (int32_t i = 0; i < m; ++i) {
    const double t = y[i] * d->rhs[i] * (sc ? d->rowscale[i] : 1.0);
    r += t;
    rmag += std::fabs(t);
  }
  // Lowering the right-hand side of a >= row only weakens it, so the row stays valid despite
  // round-off in the sum.
  r -= 1e-13 * rmag;
  detclock_charge(clock,
                  sc ? 5 * uint64_t(n) + 4 * nz + 3 * uint64_t(m) + 2 : 4 * uint64_t(n) + 3 * nz + 2 * uint64_t(m) + 2);
  // As g starts at 1, rows are scaled down and never up. Coefficients 4 and -2 with right-hand
  // side 8 become 1, -0.5 and 2; the errors shrink by the same factor.
  if (g > 1.0) {
    for (int32_t q = 0; q < k; ++q) coefs[q] /= g, errs[q] /= g;
    r /= g;
    detclock_charge(clock, 2 * uint64_t(k) + 1);
  }
  *count = k;
  *rhs = r;
}

// Measures by how much the right-hand side exceeds the largest activity the node's bounds allow,
// then gives back bound changes while a positive excess remains. The negations of the changes that
// could not be given back form the learnt clause.
int mipbr_conflict_from_proof(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, conflictstore *store,
                              conflictwatch *watch, double rhs, int32_t count, const int32_t *cols, const double *coefs,
                              const double *errs) {
  detclock *clock = env_clock(env);
  const char *ctype = lp->lpdata->ctype;
  struct cand {
    double key;
    int32_t col;
    double a;
  };
  std::vector<cand> cands;
  double S = 0.0;
  for (int32_t q = 0; q < count; ++q) {
    const int32_t j = cols[q];
    const double a = coefs[q], m = errs ? errs[q] : 1e-10;
    if (std::fabs(a) <= 1e-13) continue;
    double l = 0, u = 0;
    prob_get_lb(env, nodelp, &l, j, j);
    prob_get_ub(env, nodelp, &u, j, j);
    double g = 0, h = 0;
    if (a < -1e-13) {
      // An infinite bound on the maximising side lets the row's activity grow without limit, so
      // the row proves nothing and no conflict is learnt.
      if (l <= -kInf) return 0;
      g = l, h = state->globallb[j];
    } else {
      if (u >= kInf) return 0;
      g = u, h = state->globalub[j];
    }
    double w = 0.0;
    // The true coefficient lies within m of a, so each bound it could multiply counts towards the
    // error term. For a = 0.5 and m = 1e-10 that is the upper bound alone.
    if (a - m < -1e-13) w = std::max(w, std::fabs(l));
    if (a + m > 1e-13) w = std::max(w, std::fabs(u));
    S += -a * g - m * w;
    // Undoing the node's change of this bound raises the row's maximum
    // activity by a (h - g).
    const double key = a * (h - g);
    if (key > 1e-10) cands.push_back({key, j, a});
  }
  detclock_charge(clock, 6 * uint64_t(count) + 1);
  double x = rhs + S;
  if (x <= 0.001) return 0;
  // Giving back the cheapest changes first removes as many as possible and keeps the clause short.
  // With excess 5 and keys 1, 2 and 4, the excess falls to 4, then 2, and only the change with key
  // 4 stays. The stable sort keeps ties in row order, so results are reproducible.
  std::stable_sort(cands.begin(), cands.end(), [](const cand &p, const cand &q) { return p.key < q.key; });
  std::vector<int32_t> lc;
  std::vector<double> lv;
  std::vector<char> ls;
  for (const cand &c : cands) {
    // Once one key no longer fits, the later ones do not either, as they are at least as large and
    // x stays unchanged.
    if (x - c.key > 0.001) {
      x -= c.key;
      continue;
    }
    const int32_t j = c.col;
    const char t = ctype ? ctype[j] : 'C';
    double l = 0, u = 0;
    prob_get_lb(env, nodelp, &l, j, j);
    prob_get_ub(env, nodelp, &u, j, j);
    lc.push_back(j);
    if (c.a < 0) {
      // The node raised the lower bound: the conflict asks for less.
      ls.push_back(t == 'B' ? '0' : 'L');
      // For an integer column the negation moves one unit: a node bound x >= 3 becomes x <= 2. A
      // continuous column keeps l itself, since a strict inequality cannot be stored.
      lv.push_back(t == 'B' ? 0.0 : t == 'C' ? l : l - 1.0);
    } else {
      ls.push_back(t == 'B' ? '1' : 'G');
      lv.push_back(t == 'B' ? 1.0 : t == 'C' ? u : u + 1.0);
    }
  }
  detclock_charge(clock, 7 * uint64_t(lc.size()) + 1);
  const size_t k = lc.size();
  // Every node change could be given back, so the row already contradicts the global bounds.
  if (k == 0) {
    state->globalinfeasible = 1;
    return 0;
  }
  // A clause with one literal must hold everywhere, so it becomes a global bound. Taking min or
  // max under the lock means that a tighter bound set by another thread is not loosened. The
  // binary senses need no case of their own, as their values are 0 and 1.
  if (k == 1) {
    const int32_t j = lc[0];
    thr_lock_acquire(&state->lock);
    if (ls[0] == '0' || ls[0] == 'L')
      state->globalub[j] = std::min(state->globalub[j], lv[0]);
    else
      state->globallb[j] = std::max(state->globallb[j], lv[0]);
    thr_lock_release(&state->lock);
    return 0;
  }
  if (!store) return 0;
  int64_t total = 0;
  if (int st = mipbr_conflictstore_add(store, int32_t(k), lc.data(), lv.data(), ls.data(), &total, clock)) return st;
  // The total was read under the store's lock as part of the add. Without a watch there is no
  // purge, because purging disables conflicts through it.
  if (total > 10000000 && watch) return mipbr_conflictstore_purge(store, watch, clock);
  return 0;
}

// Parameter value 0 acts as 2. Other positive values learn from infeasible nodes only, and
// negative ones switch the analysis off. Most early returns of 0 mean that nothing could be
// learnt, which the search does not treat as an error.
int mipbr_analyze_node_conflict(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, mipsearchctx *ctx,
                                mipnode *node, conflictstore *store, conflictwatch *watch) {
  (void)node;
  (void)ctx;
  const int mode = env->mip->NODE_CONFLICTS == 0 ? 2 : env->mip->NODE_CONFLICTS;
  if (mode < 0 || prob_is_qp(nodelp) || prob_is_qcp(nodelp)) return 0;
  const lpdata *d = nodelp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  std::vector<int32_t> cols(size_t(n > 0 ? n : 1));
  std::vector<double> coefs(size_t(n > 0 ? n : 1)), errs(size_t(n > 0 ? n : 1));
  int32_t count = 0;
  double rhs = 0;
  if (mip_lp_is_infeasible(nodelp)) {
    // Farkas case: the dual simplex's proof for its blocking basic variable.
    const lpsoln *s = nodelp->soln;
    if (!prob_has_lp_simplex_soln(nodelp) || !s || s->method != 2) return 0;
    const int32_t k = s->divvar;
    // The proof is read from the row of a basic variable, so the recorded index must be in range
    // and still basic.
    if (k < 0 || k >= d->ncolsused || !s->varstat || s->varstat[k] != VSTAT_BASIC) return 0;
    std::vector<double> y(size_t(m > 0 ? m : 1));
    if (lpopt_dual_farkas_row(env, nodelp, y.data(), nullptr, k)) return 0;
    // Node cuts are not added to the node LP yet, so every row is global.
    mipbr_farkas_proof_row(nodelp, y.data(), &count, cols.data(), coefs.data(), errs.data(), &rhs, env_clock(env));
    return mipbr_conflict_from_proof(env, lp, nodelp, state, store, watch, rhs, count, cols.data(), coefs.data(),
                                     errs.data());
  }
  if (mode != 2 || nodelp->status != VNT_STAT_ABORT_OBJ_LIM || !state->incumbent) return 0;
  // Objective case: duals and reduced costs with the cutoff.
  std::vector<double> pi(size_t(m > 0 ? m : 1)), dj(size_t(n > 0 ? n : 1));
  if (m > 0 && prob_get_pi(env, nodelp, pi.data(), 0, m - 1)) return 0;
  if (n > 0 && prob_get_dj(env, nodelp, dj.data(), 0, n - 1)) return 0;
  const double sigma = d->objsen < 0 ? -1.0 : 1.0;
  double g = 1.0;
  for (int32_t j = 0; j < n; ++j) {
    if (std::fabs(dj[size_t(j)]) <= 1e-10) continue;
    cols[size_t(count)] = j;
    // Combining the rows by their duals with the demand that the objective not exceed the cutoff
    // leaves a row in the reduced costs alone. When minimising with pi'b = 12, cutoff 10, offset 0
    // and one reduced cost of 3, it reads -3x >= 2, which no x >= 0 satisfies.
    coefs[size_t(count++)] = -sigma * dj[size_t(j)];
    g = std::max(g, std::fabs(dj[size_t(j)]));
  }
  double r = 0, mag = 0;
  const bool sc = scaled(d);
  for (int32_t i = 0; i < m; ++i) {
    const double t = sigma * pi[size_t(i)] * d->rhs[i] * (sc ? d->rowscale[i] : 1.0);
    r += t;
    mag += std::fabs(t);
  }
  r += -mip_cutoff(state->incumbent) + state->objoffset - 1e-13 * mag;
  env_charge(env, uint64_t(n) + 2 * uint64_t(count) + (sc ? 3 : 2) * uint64_t(m) + 2);
  if (g > 1.0) {
    for (int32_t q = 0; q < count; ++q) coefs[size_t(q)] /= g;
    r /= g;
    env_charge(env, uint64_t(count) + 1);
  }
  // No error array exists for this row, so the reduction assumes 1e-10 for each coefficient.
  return mipbr_conflict_from_proof(env, lp, nodelp, state, store, watch, r, count, cols.data(), coefs.data(), nullptr);
}
