// Devex and primal steepest-edge pricing: both divide the reduced costs by
// a weight of each variable's edge (devex: reference weights that start at
// 1 and grow along the pivot rows; steepest edge: gamma_j = 1 +
// ||B^-1 a_j||^2, or its value relative to a reference framework) and keep
// the quotients in a price array for the candidate selector.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/env_handles.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "problem/prob_predicates.h"
#include "simplex/spx_pprice_internal.h"
#include "simplex/spx_push.h"
#include "simplex/spx_rowcopy.h"

namespace {

// ---- the price array of both kinds ----

// Price of an eligible variable.
inline double price_of(const devexweights *r, int j, double d) { return d / r->w[j]; }
// The product d * |d| squares the reduced cost but keeps its sign, so improving entries stay
// negative: d = -3 with gamma 4.5 gives -2. Values from PP_BIG up pass through unscaled, which
// keeps the marker of basic variables intact.
inline double price_of(const psenorms *r, int j, double d) {
  return std::fabs(d) >= PP_BIG ? d : d * std::fabs(d) / r->gamma[j];
}
// Price after a change of j (whatever its status).
inline double changed_price(const devexweights *r, int j, double d) { return d / r->w[j]; }
// The bound 1e75 keeps the square finite in double precision. A basic variable's 1e37 is squared
// as well and becomes 1e74 / gamma, still a huge positive number that cannot look improving.
inline double changed_price(const psenorms *r, int j, double d) {
  return std::fabs(d) < 1e75 ? d * std::fabs(d) / r->gamma[j] : d;
}

// Rebuilds every price from the current reduced costs and resets the selector, whose state refers
// to the old prices. The recompute flag is left as it is; edge_price clears it after calling this.
template <class R> void recompute_prices(R *r, const vntlp *lp, detclock *clock) {
  const double *d = lp->soln->dj;
  const int32_t *st = lp->soln->varstat;
  const int32_t *marks = pp_marks(lp);
  const int N = r->c.nvars, nv = std::min(pp_nvars(lp), N);
  for (int j = 0; j < N; ++j)
    r->price[j] = (j >= nv || st[j] == VSTAT_BASIC || pp_mark(lp, marks, j) != 0) ? PP_BIG : price_of(r, j, d[j]);
  spx_candsel_reset(&r->c.sel);
  detclock_charge(clock, 3 * uint64_t(N) + 1);
}

// Keeps prices and selector in step with a list of changed reduced costs, which must already be
// stored in the solution record.
template <class R> void columns_changed(R *r, vntlp *lp, int c, const int *list, detclock *clock) {
  // A pending rebuild will read all reduced costs at the next pricing, so single updates now would
  // be wasted work.
  if (r->recompute) return;
  // Beyond two thirds of the variables a full rebuild replaces the list update: with nvars = 900,
  // c = 601 rebuilds (1803 > 1800) and c = 600 does not. The 64-bit products cannot overflow.
  if (3 * int64_t(c) > 2 * int64_t(r->c.nvars)) {
    recompute_prices(r, lp, clock);
    return;
  }
  const double *d = lp->soln->dj;
  for (int k = 0; k < c; ++k) r->price[list[k]] = changed_price(r, list[k], d[list[k]]);
  // The selector reads the price array, so the new prices have to be written before it is told
  // which entries moved.
  spx_candsel_update(&r->c.sel, r->price, c, list, clock);
  detclock_charge(clock, 4 * uint64_t(c) + 1);
}

// Prices are brought up to date first, then the free list is walked, and the selector is asked
// only if that walk did not settle the choice early. Returns 1 with an entering variable, or 0
// when the final choice is negative.
template <class R> int edge_price(R *r, vntlp *lp, const int32_t *marks, int *j, detclock *clock, double tol) {
  if (r->recompute) {
    recompute_prices(r, lp, clock);
    r->recompute = 0;
  }
  const double *d = lp->soln->dj;
  double bestabs = 0.0;
  bool early = false;
  // Free variables are judged by their raw reduced costs rather than by the price array; best and
  // bestabs carry the strongest one into the final comparison with the selector's pick.
  const int best = pp_walk_free(&r->c, lp, marks, d, &bestabs, &early, clock);
  if (early) {
    *j = best;
    return 1;
  }
  const int pick = spx_candsel_pick(&r->c.sel, r->price, clock);
  *j = pp_final_choice(pick, d, best, bestabs, tol);
  return *j >= 0;
}

// Recomputes duals and reduced costs into the solution record. The prices are only flagged,
// whatever the status, so the division by the weights waits until the next pricing call.
template <class R> int edge_reprice(vntenv *env, R *r, vntlp *lp, detclock *clock) {
  const int st = spx_compute_duals_and_djs(env, lp, lp->soln->pi, lp->soln->dj, r->c.cost, clock);
  r->recompute = 1;
  return st;
}

// Allocates the record of kind R when absent (or sized for other
// dimensions) with its own arrays after the common part.
template <class R>
R *edge_create(R *&slot, vntlp *lp, int N, int m, std::initializer_list<int64_t> own,
               void (*attach)(R *, char *, const int64_t *)) {
  // A record of another size is refused, not resized; both setups free such a record before they
  // call this.
  if (slot && slot->c.nvars != N) return nullptr;
  if (slot) return slot;
  int64_t sz[PP_COMMON_PARTS];
  pp_common_sizes(N, m, sz);
  int64_t off[PP_COMMON_PARTS + 8];
  const int64_t *o = own.begin();
  const size_t k = own.size();
  // The record and its arrays share one block, with the common parts first and the kind's own
  // parts after them. Only the first five sizes of own are used. One mem_free of the slot
  // therefore releases everything except arrays allocated separately, such as the framework marks.
  char *b = pp_block(sizeof(R),
                     {sz[0], sz[1], sz[2], sz[3], sz[4], sz[5], k > 0 ? o[0] : 0, k > 1 ? o[1] : 0, k > 2 ? o[2] : 0,
                      k > 3 ? o[3] : 0, k > 4 ? o[4] : 0},
                     off);
  if (!b) return nullptr;
  slot = reinterpret_cast<R *>(b);
  pp_common_attach(&slot->c, b, off, N, m);
  attach(slot, b, off + PP_COMMON_PARTS);
  (void)lp;
  return slot;
}

// Row r of B^-1 into the record's packed vector, measured when due: the
// counted pair BTRAN with an empty second right-hand side on a scratch of
// m doubles (the plain unit BTRAN, which leaves the row spike, otherwise
// or when the scratch cannot be had).
void unit_row(vntlp *lp, packedvec *rho, int r, detclock *clock) {
  const int m = lp->lpdata->nrows;
  if (lpopt_primal_norm_check_due(lp)) {
    double *scratch = static_cast<double *>(mem_calloc(size_t(std::max(m, 1)), sizeof(double)));
    if (scratch) {
      // The second right-hand side has count 0, so it contributes nothing; its values live in the
      // scratch, which must outlast the solve and is freed right after the counts are reported.
      workvec none{m, 0, nullptr, scratch};
      uint64_t c1 = 0, c2 = 0;
      lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_dense_counted(F, rho, r, scratch, &none, &c1, &c2, clock); });
      lpopt_primal_count_btran_pass(lp, int64_t(c1), int64_t(c2));
      mem_free(&scratch);
      return;
    }
  }
  lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_spike(F, rho, r, clock); });
}

// The pivot row into the record's work vector, counted when due.
void record_row(vntlp *lp, pprice_common *c, const packedvec *rho, detclock *clock) {
  int64_t stats = 0;
  pp_pivot_row(lp, &c->row, rho, &stats, clock);
  if (lpopt_primal_norm_check_due(lp)) lpopt_primal_count_pricing_pass(lp, stats, c->row.count);
}

// Visits the listed entries of a row vector (every slot without a list).
template <class Fn> uint64_t for_row(const workvec *v, Fn &&fn) {
  // A count of 0 or more means that the index list is valid; a negative count means that only the
  // values are, so all dim slots are scanned and zeros skipped. The result is the number of slots
  // looked at, for use as a clock charge.
  if (v->count >= 0) {
    for (int k = 0; k < v->count; ++k) fn(v->ind[k]);
    return uint64_t(v->count);
  }
  for (int j = 0; j < v->dim; ++j)
    if (v->val[j] != 0.0) fn(j);
  return uint64_t(v->dim);
}

// The offsets follow the order of the size list in spx_devex_setup: weights, then prices. The two
// places have to change together.
void devex_attach(devexweights *r, char *b, const int64_t *off) {
  r->w = reinterpret_cast<double *>(b + off[0]);
  r->price = reinterpret_cast<double *>(b + off[1]);
}

// The offsets match the size list in spx_pse_setup: gamma, price, col, w. The last two are max(N,
// m) long, and col starts empty, as each solve into it expects.
void pse_attach(psenorms *r, char *b, const int64_t *off) {
  const int N = r->c.nvars, W = std::max(N, r->c.nrows);
  r->gamma = reinterpret_cast<double *>(b + off[0]);
  r->price = reinterpret_cast<double *>(b + off[1]);
  util_workvec_attach(&r->col, b + off[2], W);
  r->col.count = 0;
  r->w = reinterpret_cast<double *>(b + off[3]);
}

void devex_undo(vntlp *lp) { spx_devex_free(lp); }
void pse_undo(vntlp *lp) { spx_pse_free(lp); }

// Position marks of the framework (after the N variable marks).
inline int32_t *position_marks(psenorms *pn) { return pn->frame + pn->c.nvars; }

}  // namespace

// ---- devex ----

int spx_devex_setup(vntenv *env, vntlp *lp) {
  // A devex record of matching size survives a repeated setup together with its weights; only a
  // new one starts at 1. The common part is reset and the prices are flagged for rebuilding in
  // both cases.
  primalstate *ps = lp->primal;
  if (!ps) return VNTERR_NO_MEMORY;
  pp_free_others(lp, PPRICE_DEVEX);
  const int m = lp->lpdata->nrows, N = spx_num_structural(lp) + m;
  if (ps->devex && ps->devex->c.nvars != N) spx_devex_free(lp);
  // This has to be read before edge_create fills the slot, or new weights would never be set to 1.
  const bool fresh = !ps->devex;
  if (!edge_create(ps->devex, lp, N, m, {8 * int64_t(N), 8 * int64_t(N)}, devex_attach)) return VNTERR_NO_MEMORY;
  devexweights *dw = ps->devex;
  if (fresh) std::fill(dw->w, dw->w + N, 1.0);
  pp_common_reset(env, lp, &dw->c);
  dw->recompute = 1;
  return pp_build_rowcopy(env, lp, devex_undo);
}

void spx_devex_free(vntlp *lp) {
  primalstate *ps = lp ? lp->primal : nullptr;
  if (!ps || !ps->devex) return;
  // The candidate list is reached through the record, so it is released before the record's memory
  // goes.
  pp_release_candidates(lp, ps->devex->c.cand);
  mem_free(&ps->devex);
}

// Sets all reference weights to 1 but leaves the price array alone, which then still holds
// quotients by the old weights. That is why spx_devex_update_weights sets recompute right after
// calling it.
void spx_devex_reset(vntlp *lp, detclock *clock) {
  primalstate *ps = lp ? lp->primal : nullptr;
  if (!ps || !ps->devex) return;
  std::fill(ps->devex->w, ps->devex->w + ps->devex->c.nvars, 1.0);
  detclock_charge(clock, uint64_t(ps->devex->c.nvars) + 1);
}

void spx_devex_restart(devexweights *dw) { dw->recompute = 1; }

void spx_devex_columns_changed(devexweights *dw, vntlp *lp, int c, const int *list, detclock *clock) {
  columns_changed(dw, lp, c, list, clock);
}

int spx_devex_reprice(vntenv *env, devexweights *dw, vntlp *lp, detclock *clock) {
  return edge_reprice(env, dw, lp, clock);
}

int spx_devex_price(devexweights *dw, vntlp *lp, const int32_t *marks, int *j, detclock *clock, double tol) {
  return edge_price(dw, lp, marks, j, clock, tol);
}

void spx_devex_update_weights(devexweights *dw, vntlp *lp, int r, int p, int q, const workvec *alpha,
                              const packedvec **rho, const workvec **pivrow, detclock *clock) {
  // Vectors the caller lacks are computed here and handed back through the pointers, so a later
  // step can reuse them. This comes before the reset test, so they are delivered even when the
  // weights are reset.
  if (!*pivrow) {
    if (!*rho) {
      unit_row(lp, &dw->c.rho, r, clock);
      *rho = &dw->c.rho;
    }
    record_row(lp, &dw->c, *rho, clock);
    *pivrow = &dw->c.row;
  }
  const int N = dw->c.nvars;
  const double c = std::sqrt(util_workvec_norm2sq(alpha, clock));
  if (q >= 0 && q < N) {
    const double wq = dw->w[q];
    // The weight of q is compared with the true length c of its transformed column. If it exceeds
    // three times max(c, 1), the weights have drifted too far and all restart at 1: c = 2 with
    // weight 7 resets (7 > 6), weight 5 does not.
    if ((c < 1.0 && wq > 3.0) || (c >= 1.0 && wq > 3.0 * c)) {
      spx_devex_reset(lp, clock);
      dw->recompute = 1;
      return;
    }
  }
  // The floor of 1e-10 on the pivot keeps the ratio finite. With c = 5 and a pivot of 2, cr is
  // 2.5, and a pivot row entry of 0.8 proposes the weight 2.
  const double a = std::max(std::fabs(alpha->val[r]), 1e-10), cr = c / a;
  const double *d = lp->soln->dj;
  const workvec *u = *pivrow;
  const uint64_t len = for_row(u, [&](int j) {
    const double e = std::fabs(u->val[j]) * cr;
    // Weights only grow between resets. The price is redone at once with the larger weight, since
    // it would otherwise be a quotient by the old one.
    if (e > dw->w[j]) {
      dw->w[j] = e;
      dw->price[j] = d[j] / e;
    }
  });
  detclock_charge(clock, 3 * len + 1);
  // The leaving variable becomes nonbasic, and its column in the new basis has the pivot row entry
  // 1 / pivot, which gives cr. The lower limit 1 is the reset value.
  if (p >= 0 && p < N) dw->w[p] = std::max(1.0, cr);
}

// ---- steepest edge ----

int spx_pse_setup(vntenv *env, vntlp *lp) {
  // Unlike devex, a kept record loses its norms here: gamma goes back to 1 and w to zeros. The
  // actual norms come from spx_pse_compute_norms, which this setup does not call.
  primalstate *ps = lp->primal;
  if (!ps) return VNTERR_NO_MEMORY;
  pp_free_others(lp, PPRICE_PSE);
  const int m = lp->lpdata->nrows, N = spx_num_structural(lp) + m, W = std::max(N, m);
  if (ps->pse && ps->pse->c.nvars != N) spx_pse_free(lp);
  if (!edge_create(ps->pse, lp, N, m, {8 * int64_t(N), 8 * int64_t(N), util_workvec_size(W), 8 * int64_t(W)},
                   pse_attach))
    return VNTERR_NO_MEMORY;
  psenorms *pn = ps->pse;
  pp_common_reset(env, lp, &pn->c);
  pn->recompute = 1;
  std::fill(pn->gamma, pn->gamma + N, 1.0);
  std::fill(pn->w, pn->w + W, 0.0);
  // Old marks are dropped in either case, since a non-null frame is what switches the other
  // functions to framework norms.
  mem_free(&pn->frame);
  if (ps->kind == PPRICE_PSE_FRAMEWORK) {
    const int st = spx_pse_framework_alloc(env, lp);
    if (st != 0) {
      spx_pse_free(lp);
      return st;
    }
  }
  return pp_build_rowcopy(env, lp, pse_undo);
}

void spx_pse_free(vntlp *lp) {
  primalstate *ps = lp ? lp->primal : nullptr;
  if (!ps || !ps->pse) return;
  pp_release_candidates(lp, ps->pse->c.cand);
  mem_free(&ps->pse->frame);
  mem_free(&ps->pse);
}

int spx_pse_framework_alloc(vntenv *, vntlp *lp) {
  psenorms *pn = lp->primal ? lp->primal->pse : nullptr;
  if (!pn) return 0;
  const int N = pn->c.nvars, m = pn->c.nrows;
  // The new array is obtained before the old one is freed, so a failed allocation leaves the
  // record unchanged. The zero fill also serves the position marks: the framework consists of the
  // nonbasic variables, so no basic position is marked at first.
  int32_t *f = static_cast<int32_t *>(mem_calloc(size_t(N) + size_t(m) + 1, sizeof(int32_t)));
  if (!f) return VNTERR_NO_MEMORY;
  mem_free(&pn->frame);
  pn->frame = f;
  const int32_t *st = lp->soln->varstat;
  const int nv = std::min(pp_nvars(lp), N);
  for (int j = 0; j < nv; ++j) f[j] = st[j] != VSTAT_BASIC;
  return 0;
}

void spx_pse_restart(psenorms *pn) { pn->recompute = 1; }

void spx_pse_positions_refresh(psenorms *pn, const vntlp *lp, detclock *clock) {
  if (!pn || !pn->frame) return;
  int32_t *pm = position_marks(pn);
  const int m = pn->c.nrows, N = pn->c.nvars;
  const int *head = lp->soln->basishead;
  // Each position takes the mark of the variable it holds: if head[4] is 17 and variable 17 is in
  // the framework, pm[4] becomes 1. Head entries outside 0..N-1 count as unmarked.
  for (int i = 0; i < m; ++i) pm[i] = head[i] >= 0 && head[i] < N ? pn->frame[head[i]] : 0;
  detclock_charge(clock, uint64_t(m) + 1);
}

void spx_pse_columns_changed(psenorms *pn, vntlp *lp, int c, const int *list, detclock *clock) {
  columns_changed(pn, lp, c, list, clock);
}

int spx_pse_reprice(vntenv *env, psenorms *pn, vntlp *lp, detclock *clock) { return edge_reprice(env, pn, lp, clock); }

int spx_pse_price(psenorms *pn, vntlp *lp, const int32_t *marks, int *j, detclock *clock, double tol) {
  return edge_price(pn, lp, marks, j, clock, tol);
}

namespace {

// gamma of j from its transformed column in pn->col (framework: its mark
// plus the squares at marked positions).
double column_norm(psenorms *pn, int j, detclock *clock) {
  // For a column with entries 3 and 4 the plain norm is 1 + 25 = 26. Under a framework with j
  // marked and only the position of the 3 marked, it is 1 + 9 = 10. The framework loop needs a
  // valid index list in col.
  if (!pn->frame) return 1.0 + util_workvec_norm2sq(&pn->col, clock);
  const int32_t *pm = position_marks(pn);
  double s = double(pn->frame[j]);
  const workvec &x = pn->col;
  for (int k = 0; k < x.count; ++k)
    if (pm[x.ind[k]]) s += x.val[x.ind[k]] * x.val[x.ind[k]];
  return s;
}

// gamma_j from its column, solved by the sparse FTRAN.
double solved_norm(vntlp *lp, psenorms *pn, int j, detclock *clock) {
  packedvec a;
  spx_get_column(lp, j, &a);
  const int dim = pn->col.dim;
  // The work vector is max(N, m) long, but the solve lives in row space, so its dimension is
  // lowered to m for the call. It is cleared and its dimension restored before returning, ready
  // for the next column.
  pn->col.dim = pn->c.nrows;
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_sparse(F, &pn->col, &a, clock); });
  const double g = column_norm(pn, j, clock);
  util_workvec_clear(&pn->col, clock);
  pn->col.dim = dim;
  return g;
}

void display(vntenv *env, const char *text) {
  if (env->gen->SIMDISPLAY == 0) return;
  msg_print(env->resch, "%s", text);
  msg_flush_channel(env->resch);
}

// Column by column; *stop set when the abort test fires.
void norms_by_columns(vntenv *env, vntlp *lp, psenorms *pn, int *stop) {
  display(env, "Initializing primal norms . . .\n");
  const int32_t *st = lp->soln->varstat, *marks = pp_marks(lp);
  const int nv = std::min(pp_nvars(lp), pn->c.nvars);
  detclock *clock = env_clock(env);
  for (int j = 0; j < nv; ++j) {
    // Basic and fixed variables get the neutral norm 1 without a solve, as they are not candidates
    // to enter.
    if (st[j] == VSTAT_BASIC || pp_mark(lp, marks, j) == 2) {
      pn->gamma[j] = 1.0;
      continue;
    }
    pn->gamma[j] = solved_norm(lp, pn, j, clock);
    // The test runs after each solve. On an abort the remaining variables keep the gamma they had;
    // with a null stop no abort is tested.
    if (stop && env_check_abort(env)) {
      *stop = 1;
      return;
    }
  }
}

}  // namespace

// Picks the cheapest source of norms that applies: a fresh framework, the norms stored with the
// basis, the matrix itself for a slack basis, or solves by rows or columns. All paths end with the
// cap on gamma and a request to rebuild the prices.
int spx_pse_compute_norms(vntenv *env, vntlp *lp, int *stop, int use_stored) {
  primalstate *ps = lp->primal;
  psenorms *pn = ps ? ps->pse : nullptr;
  if (!pn) return 0;
  const lpdata *dt = lp->lpdata;
  const int m = dt->nrows, ns = dt->ncolsext, N = pn->c.nvars, nv = std::min(pp_nvars(lp), N);
  const int32_t *st = lp->soln->varstat, *marks = pp_marks(lp);
  const int *head = lp->soln->basishead;
  detclock *clock = env_clock(env);
  const lpbasis *bas = lp->basis;
  int status = 0;
  if (pn->frame) {
    int32_t *pm = position_marks(pn);
    // The framework restarts at the current basis. As it holds exactly the nonbasic variables and
    // no marked position is basic, each norm is just the variable's own mark and no solve is
    // needed.
    for (int j = 0; j < N; ++j) {
      const bool basic = j >= nv || st[j] == VSTAT_BASIC;
      pn->gamma[j] = basic ? 0.0 : 1.0;
      pn->frame[j] = basic ? 0 : 1;
    }
    std::fill(pm, pm + m, 0);
  } else if (use_stored && bas && bas->pnormcol && bas->pnormrow) {
    display(env, "Reinitializing primal norms . . .\n");
    // The clamp keeps the copy within the present columns. With 100 stored norms and 120 columns,
    // the last 20 are solved below, except the basic and fixed ones.
    const int K = std::clamp(bas->npnorm, 0, dt->ncols);
    std::copy(bas->pnormcol, bas->pnormcol + K, pn->gamma);
    for (int j = dt->ncols; j < ns; ++j) {
      const int64_t b = dt->matbeg[j];
      // Columns from ncols to ns have no stored entry of their own; they take the norm of the row
      // their first coefficient lies in, or 1 when they are empty.
      pn->gamma[j] = dt->matend[j] > b ? bas->pnormrow[dt->matind[b]] : 1.0;
    }
    for (int j = ns; j < nv; ++j) pn->gamma[j] = bas->pnormrow[dt->slackrow[j - ns]];
    int64_t computed = 0;
    for (int j = K; j < dt->ncols; ++j) {
      if (st[j] == VSTAT_BASIC || pp_mark(lp, marks, j) == 2) {
        pn->gamma[j] = 1.0;
        continue;
      }
      pn->gamma[j] = solved_norm(lp, pn, j, clock);
      ++computed;
    }
    if (computed > 0 && env->gen->SIMDISPLAY != 0) {
      msg_print(env->resch, "Computed %lld new norms.\n", static_cast<long long>(computed));
      msg_flush_channel(env->resch);
    }
  } else if (std::all_of(head, head + m, [ns](int j) { return j >= ns; })) {
    for (int j = 0; j < nv; ++j) {
      if (st[j] == VSTAT_BASIC || (j < ns && pp_mark(lp, marks, j) == 2)) {
        pn->gamma[j] = 1.0;
      } else if (j < ns) {
        double s = 1.0;
        // With only slacks in the basis, the solve changes no entry's size, so the squares come
        // straight from the matrix column: coefficients 3 and 4 give 26.
        for (int64_t e = dt->matbeg[j]; e < dt->matend[j]; ++e) s += dt->matval[e] * dt->matval[e];
        pn->gamma[j] = s;
      } else {
        pn->gamma[j] = 2.0;
      }
    }
  } else {
    // Rowwise takes at most one solve per row, columnwise up to one per nonbasic variable. With m
    // = 100 and N = 500 that is 100 against up to 400. If the rowwise way lacks memory, the
    // columnwise one takes over and the status is cleared.
    if (2 * int64_t(m) < int64_t(N)) status = spx_pse_compute_norms_rowwise(env, lp, pn->gamma, stop);
    if (2 * int64_t(m) >= int64_t(N) || status == VNTERR_NO_MEMORY) {
      status = 0;
      norms_by_columns(env, lp, pn, stop);
    }
  }
  // The cap holds for every path above, so one enormous norm cannot push a variable's price down
  // to almost nothing.
  for (int j = 0; j < N; ++j) pn->gamma[j] = std::min(pn->gamma[j], 1e8);
  pn->recompute = 1;
  return status;
}

// Builds all norms at once: gamma starts at 1, and each basis position i adds the squares of row i
// of B^-1 A over the nonbasic variables. The values are complete only after the last position; an
// abort leaves partial sums, sets *stop and still returns 0.
int spx_pse_compute_norms_rowwise(vntenv *env, vntlp *lp, double *gamma, int *stop) {
  psenorms *pn = lp->primal ? lp->primal->pse : nullptr;
  if (!pn) return 0;
  display(env, "Initializing primal norms rowwise . . .\n");
  const lpdata *dt = lp->lpdata;
  const int m = dt->nrows, ns = dt->ncolsext, N = pn->c.nvars;
  const int *head = lp->soln->basishead;
  detclock *clock = env_clock(env);
  int32_t *count = static_cast<int32_t *>(mem_calloc(size_t(std::max(m, 1)), sizeof(int32_t)));
  int32_t *single = static_cast<int32_t *>(mem_calloc(size_t(std::max(m, 1)), sizeof(int32_t)));
  double *coef = static_cast<double *>(mem_calloc(size_t(std::max(m, 1)), sizeof(double)));
  if (!count || !single || !coef) {
    mem_free(&count);
    mem_free(&single);
    mem_free(&coef);
    return VNTERR_NO_MEMORY;
  }
  // A position whose basic column alone touches a row r has row r / a_rv
  // as its row of B^-1 (a slack's coefficient counts as 1).
  spx_basis_singleton_rows(lp, single, coef, count, clock);
  std::fill(gamma, gamma + N, 1.0);
  packedvec &rho = pn->c.rho;
  workvec &row = pn->c.row;
  for (int i = 0; i < m; ++i) {
    double s = 1.0;
    const int r = single[i];
    const bool unit = r >= 0;
    if (unit) {
      // Row i of B^-1 is e_r / a_rv: the scale carries the square.
      util_pvec_set_unit(&rho, r);
      // The pivot row is formed from plain e_r, so each square lacks the factor 1 / a^2. With a =
      // 0.5 and a row entry of 3 the term is 4 * 9 = 36, the square of 3 / 0.5. Slacks keep the
      // factor 1.
      if (head[i] < ns) s = 1.0 / (coef[r] * coef[r]);
    } else {
      lu_visit(lp->factor, [&](auto *F) { lu_btran_unit(F, &rho, i, clock); });
    }
    spx_compute_pivot_row(&row, &rho, lp->rowcopy, spx_status(lp), nullptr, clock);
    // Only positions that needed a real solve test for an abort; unit rows are cheap enough to go
    // on.
    if (!unit && stop && env_check_abort(env)) {
      *stop = 1;
      break;
    }
    for_row(&row, [&](int j) { gamma[j] += s * row.val[j] * row.val[j]; });
  }
  // A count of -1 declares the index list invalid, so the clearing does not rely on it. The shared
  // row and rho are left empty for the next user, also after an abort.
  row.count = -1;
  util_workvec_clear(&row, clock);
  rho.len = 0;
  mem_free(&count);
  mem_free(&single);
  mem_free(&coef);
  return 0;
}

// Updates gamma for the variables of the pivot row without solving for their columns: it needs
// alpha_q, w = B^-T alpha_q and the pivot row, all from the basis before the change. Others have a
// zero pivot row entry, so their norms stay.
void spx_pse_update_norms(psenorms *pn, vntlp *lp, int r, int p, int q, workvec *alpha, const packedvec **rho,
                          const workvec **pivrow, detclock *clock) {
  const int m = pn->c.nrows, N = pn->c.nvars;
  // The loops below run over alpha's index list, so a vector without one gets it rebuilt first.
  if (alpha->count < 0) util_workvec_rebuild_index(alpha, clock);
  const int full_count = alpha->count;
  // Under a framework only the marked positions of alpha_q count.
  int32_t *pm = pn->frame ? position_marks(pn) : nullptr;
  // The partition puts the marked positions at the front of the index list, and the shortened
  // count hides the rest from the solve and from gq. The full count is put back before returning,
  // since the caller still needs the whole column.
  if (pm) alpha->count = util_workvec_partition_marked(alpha, pm, clock);
  // w = B^-T alpha_q from the counted positions. On a sparse factor w is
  // sparse too: the hypersparse BTRAN of the packed alpha_q, scattered into
  // pn->w (zero outside its nonzeros between updates) and cleared again
  // after the norms are updated, so the update follows the nonzeros of
  // alpha_q, w and the pivot row instead of sweeping every row.
  packedvec wp{0, pn->col.ind, pn->col.val};
  bool dense = false;
  if (!*pivrow && !*rho && lpopt_primal_norm_check_due(lp)) {
    // A measured iteration runs the counted pair solve (row r of B^-1 and
    // w together), whose counts feed the automatic pricing.
    uint64_t c1 = 0, c2 = 0;
    lu_visit(lp->factor,
             [&](auto *F) { lu_btran_unit_dense_counted(F, &pn->c.rho, r, pn->w, alpha, &c1, &c2, clock); });
    lpopt_primal_count_btran_pass(lp, int64_t(c1), int64_t(c2));
    *rho = &pn->c.rho;
    dense = true;
  } else {
    if (!*pivrow && !*rho) {
      lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_spike(F, &pn->c.rho, r, clock); });
      *rho = &pn->c.rho;
    }
    for (int k = 0; k < alpha->count; ++k) {
      const int i = alpha->ind[k];
      // Exact zeros still on the index list are left out, so the sparse solve starts only from
      // true nonzeros.
      if (alpha->val[i] == 0.0) continue;
      wp.ind[wp.len] = i;
      wp.val[wp.len++] = alpha->val[i];
    }
    // Input and result share wp, which borrows the arrays of pn->col; the packed alpha_q is gone
    // after this call.
    lu_visit(lp->factor, [&](auto *F) { lu_btran_sparse(F, &wp, &wp, clock); });
    for (int k = 0; k < wp.len; ++k) pn->w[wp.ind[k]] = wp.val[k];
    detclock_charge(clock, 2 * uint64_t(alpha->count) + uint64_t(wp.len) + 1);
  }
  if (!*pivrow) {
    record_row(lp, &pn->c, *rho, clock);
    *pivrow = &pn->c.row;
  }
  // gq is the exact norm of q, taken from its column instead of the stored gamma[q]. It must be
  // summed while alpha's count is still limited to the marked positions.
  double gq = pm ? double(pn->frame[q]) : 1.0;
  for (int k = 0; k < alpha->count; ++k) gq += alpha->val[alpha->ind[k]] * alpha->val[alpha->ind[k]];
  alpha->count = full_count;
  double a = alpha->val[r];
  // A tiny pivot is moved to 1e-10 in size with its sign kept, because the term with tau depends
  // on the sign.
  if (std::fabs(a) < 1e-10) a = a < 0 ? -1e-10 : 1e-10;
  const double g = gq / (a * a);
  const workvec *u = *pivrow;
  uint64_t work = 0;
  for_row(u, [&](int j) {
    const double uj = u->val[j];
    const double tau = pp_column_dot(lp, j, pn->w, &work);
    // Take alpha_q = (2, 1) with pivot 2, so gq = 6 and g = 1.5. A column with transformed entries
    // (1, 3) has gamma 11, uj = 1 and tau = 5, and gets 11 + (1.5 - 5) * 1 = 7.5. Its new entries
    // 0.5 and 2.5 confirm this: 1 + 0.25 + 6.25.
    double gj = pn->gamma[j] + (g * uj - tau * 2.0 / a) * uj;
    if (pm) {
      const double mj = double(pn->frame[j]);
      // Cancellation can push the result below the variable's own mark, which no true norm can be.
      // It is then replaced by a value built from uj, and the floor 1e-4 keeps the later division
      // by gamma sound for unmarked variables.
      if (gj < 1e-4 || gj < mj) gj = std::max(1e-4, uj * uj + mj);
    } else if (gj < 1.0) {
      // A plain norm is at least 1, so a smaller result is rounding error: with uj = 0.5 a
      // computed 0.7 is replaced by 1.25.
      gj = uj * uj + 1.0;
    }
    pn->gamma[j] = gj;
  });
  detclock_charge(clock, work);
  // The leaving variable's new column is alpha_q divided by the pivot, with 1 / pivot at position
  // r, so its norm is g: 1.5 in the example above.
  if (p >= 0 && p < N) pn->gamma[p] = std::max(1e-4, g);
  // pn->w and the scratch return to zeros.
  if (dense) {
    std::fill(pn->w, pn->w + m, 0.0);
    detclock_charge(clock, uint64_t(m) + 1);
  } else {
    // Only the touched slots are zeroed. The borrowed values of pn->col must go back to zero too,
    // because solved_norm and the next update start from an empty vector.
    for (int k = 0; k < wp.len; ++k) {
      pn->w[wp.ind[k]] = 0.0;
      wp.val[k] = 0.0;
    }
    detclock_charge(clock, 2 * uint64_t(wp.len) + 1);
  }
  // Position r now holds q.
  if (pm && q >= 0 && q < N) pm[r] = pn->frame[q];
}

// Drops the norms stored with the basis, so spx_pse_compute_norms can no longer start from them
// and has to compute. An invalid handle or unsuitable problem returns silently. The count is
// zeroed along with the arrays it describes.
void VNTkillpnorms(VNTLPptr lp) {
  if (!handle_live(lp, HANDLE_PROB) || !prob_is_not_fixed(lp)) return;
  lpbasis *b = lp->basis;
  if (b && (b->pnormcol || b->pnormrow)) {
    mem_free(&b->pnormcol);
    mem_free(&b->pnormrow);
    b->npnorm = 0;
  }
  mem_thread_cache_release();
}
