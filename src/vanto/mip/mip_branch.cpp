// Branching-variable selection: priority filter, the maximum-infeasibility
// rule, the dispatch to the scoring rules, the branching direction and the
// two child records of a variable branch.
#include "mip/mip_branch.h"
#include "mip/mip_conflict.h"
#include "mip/mip_partition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_branchdisj.h"
#include "mip/mip_branchrules.h"
#include "mip/mip_data.h"
#include "mip/mip_incbounds.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_localrows.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_node.h"
#include "mip/mip_pseudocost.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "mip/mip_tmpcache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "qp/qp_kernel.h"
#include "qp/qp_store.h"
#include "simplex/spx_pivot.h"
#include "simplex/spx_workvec.h"
#include "vanto/vanto.h"

namespace {

constexpr double kIntLimit = 2.1e9;

bool has_basis_head(const vntlp *lp) { return prob_has_lp_simplex_soln(lp) && lp->soln->basishead; }

// An integer column whose integrality an all-integer equality row implies
// ('C' in the state's branching types) is integral once the row's other
// columns are: it stays a candidate only while no other fractional column
// is left, so that a node is never left without a candidate while one of
// those columns is fractional (the row holds only within its tolerance).
// The first-group candidates are compacted in order; the indicator group
// (ni entries) moves down behind them.
void drop_implied_integral(const vntlp *lp, const mipstate *state, mipsearchctx *ctx, int32_t *nf, int32_t ni,
                           detclock *clock) {
  const char *bt = mip_state_branch_types(state);
  if (!bt || *nf <= 0) return;
  const int32_t n = state->ncols, nf0 = *nf;
  auto relaxed = [&](int32_t k) {
    const int32_t j = mipbr_candidate_column(lp, ctx, k, nf0);
    return j >= 0 && j < n && bt[j] == 'C';
  };
  int32_t keep = 0;
  for (int32_t k = 0; k < nf0; ++k) keep += relaxed(k) ? 0 : 1;
  detclock_charge(clock, 2 * uint64_t(nf0) + 1);
  if (keep == 0 || keep == nf0) return;
  int32_t w = 0;
  for (int32_t k = 0; k < nf0; ++k) {
    if (relaxed(k)) continue;
    ctx->frac_cols[w] = ctx->frac_cols[k];
    ctx->frac_vals[w++] = ctx->frac_vals[k];
  }
  for (int32_t k = 0; k < ni; ++k) {
    ctx->frac_cols[w + k] = ctx->frac_cols[nf0 + k];
    ctx->frac_vals[w + k] = ctx->frac_vals[nf0 + k];
  }
  detclock_charge(clock, 2 * uint64_t(nf0 + ni));
  *nf = keep;
}

// Rule 1: the candidate farthest from an integer (first on ties).
void select_max_infeasibility(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, int32_t nf, int32_t ni,
                              mipbrchoice *out) {
  const double *frac = ctx->frac_vals;
  double best = out->score;
  int32_t bk = -1;
  for (int32_t k = 0; k < nf; ++k) {
    const double f = frac[k];
    const double inf = f <= 0.5 ? f : 1.0 - f;
    if (inf > best) {
      best = inf;
      bk = k;
    }
  }
  for (int32_t k = nf; k < nf + ni; ++k) {
    if (frac[k] > best) {
      best = frac[k];
      bk = k;
    }
  }
  env_charge(env, 2 * uint64_t(nf + ni) + 1);
  out->score = best;
  if (bk < 0) return;
  out->cand = bk;
  out->col = mipbr_candidate_column(lp, ctx, bk, nf);
  out->x = mipbr_candidate_value(lp, ctx, bk, nf);
  if (bk < nf) {
    mipbr_degradation_estimates(env, lp, ctx, bk, frac[bk], &out->down, &out->up);
  } else {
    out->down = out->up = 0.0;  // indicator estimates come with the indicator branching
  }
  out->dir = mipbr_choose_direction(state, ctx, out->col, bk >= nf ? 1 : 0, out->x);
}

// Score arrays for rule 4 when the context was built for another rule.
int ensure_score_arrays(mipsearchctx *ctx) {
  if (ctx->fracvec_1 && ctx->fracvec_2) return 0;
  const size_t n = size_t(std::max(ctx->frac_cap, 1));
  mem_free(&ctx->fracvec_1);
  mem_free(&ctx->fracvec_2);
  ctx->fracvec_1 = static_cast<double *>(mem_calloc(n, sizeof(double)));
  ctx->fracvec_2 = static_cast<double *>(mem_calloc(n, sizeof(double)));
  return ctx->fracvec_1 && ctx->fracvec_2 ? 0 : VNTERR_NO_MEMORY;
}

void report_too_big(vntenv *env, const vntlp *lp, int32_t col, double x) {
  const char *fmt = err_text(env, VNTERR_INT_TOO_BIG);
  if (!fmt) return;
  const lpdata *d = lp->lpdata;
  char line[VNTMESSAGEBUFSIZE];
  std::snprintf(line, sizeof line, fmt, util_colname(env, d->colname, d->ncols, col), x, 2100000000);
  msg_print(env->errch, "%s", line);
}

int64_t current_node_number(const mipsearchctx *ctx) {
  return ctx->has_current_node && ctx->current_node ? ctx->current_node->seqnum : 0;
}

}  // namespace

int32_t mipbr_candidate_column(const vntlp *lp, const mipsearchctx *ctx, int32_t k, int32_t nf) {
  const int32_t c = ctx->frac_cols[k];
  if (k < nf && has_basis_head(lp)) return lp->soln->basishead[c];
  return c;
}

double mipbr_candidate_value(const vntlp *lp, const mipsearchctx *ctx, int32_t k, int32_t nf) {
  const lpdata *d = lp->lpdata;
  const int32_t c = ctx->frac_cols[k];
  if (k < nf && has_basis_head(lp)) {
    const int32_t j = lp->soln->basishead[c];
    return lp->soln->xbasic[c] / qry_colfac(d, j);
  }
  if (ctx->node_x) return ctx->node_x[c];
  return lp->soln && lp->soln->x ? lp->soln->x[c] / qry_colfac(d, c) : 0.0;
}

namespace {

// One dual pivot on the node LP's optimal basis as it stands: the factor,
// basic values and reduced costs the solve left behind.
bool penalties_ready(const vntlp *lp) {
  const lpsoln *s = lp->soln;
  return !prob_is_qp(lp) && prob_soln_is_optimal(lp) && has_basis_head(lp) && s->varstat && s->xbasic && s->dj &&
         prob_has_factor(lp) && qry_factor_dim(lp->factor) == lp->lpdata->nrows;
}

// Down and up degradations of basis position pos with fraction f: the
// per-unit dual steps of one ratio test times the distance to the bound.
void position_penalties(vntenv *env, vntlp *lp, int32_t pos, double f, double tol, double *down, double *up) {
  *down = *up = 0.0;
  if (!(f > tol && f < 1.0 - tol)) return;
  // The ratio rows name a side by the bound the basic variable leaves at:
  // leaving at the upper bound is the move up, at the lower bound the
  // move down, which is what the down child asks of the column.
  double d = 0.0, u = 0.0;
  int ds = 0, us = 0;
  spx_dual_ratio_rows(env, lp, &pos, 1, &u, &d, nullptr, nullptr, &us, &ds);
  *down = d * f;
  *up = u * (1.0 - f);
}

// The KKT problem of a node QP when it holds what the one-step estimates
// read: an optimal QP simplex solution with its state and limits.
vntlp *qp_estimate_kkt(const vntlp *lp) {
  if (!prob_is_qp(lp) || !lp->qp) return nullptr;
  vntlp *kkt = lp->qp->kktlp;
  if (!kkt || !kkt->qpsimplex || !kkt->soln || !kkt->soln->xbasic || !prob_soln_is_optimal_strict(kkt)) return nullptr;
  return kkt;
}

// Down and up degradations of structural column j of a node QP with
// fraction f: one QP ratio test each along j's reduced-cost column of the
// KKT basis, with j's limit on that side at floor or ceil of its value.
// An unblocked move tells nothing (0): unlike the dual ratio test of an LP
// it proves no child infeasible.
void qp_column_estimates(vntenv *env, vntlp *kkt, int32_t j, double f, double tol, double *down, double *up) {
  *down = *up = 0.0;
  if (!(f >= tol && f <= 1.0 - tol)) return;
  const kktlayout *k = qp_kkt_layout(kkt);
  if (j < 0 || j >= k->n) return;
  const int32_t p = kkt->qpsimplex->bpos[j];
  if (p < 0) return;
  const double *cs = prob_is_scaled(kkt) ? kkt->lpdata->colscale : nullptr;
  const double sc = cs ? cs[j] : 1.0;
  const double x = kkt->soln->xbasic[p] / sc;
  if (x - std::floor(x) <= tol || std::ceil(x) - x <= tol) return;
  detclock *clock = env_clock(env);
  if (kkt->soln->method != 2) qp_set_basic_limits(kkt, 0, kkt->lpdata->nrows - 1, clock);
  qpratiotest *r = kkt->qpsimplex->ratio;
  if (!r) return;
  workvec alpha{};
  if (util_workvec_create(&alpha, kkt->lpdata->nrows) != 0) return;
  const double savedtol = r->tol;
  r->tol = env->gen->EPRHS;
  const int rc = k->firstrc + j;
  if (qp_ftran_column(env, kkt, rc, &alpha) == 0) {
    double u = 0.0, d = 0.0;
    qp_branch_estimate(env, r, kkt, 1, &alpha, rc, std::ceil(x) * sc, &u);
    qp_branch_estimate(env, r, kkt, -1, &alpha, rc, std::floor(x) * sc, &d);
    *up = u < 1e75 ? std::max(u, 0.0) : 0.0;
    *down = d < 1e75 ? std::max(d, 0.0) : 0.0;
  }
  r->tol = savedtol;
  util_workvec_free(&alpha);
}

}  // namespace

void mipbr_degradation_estimates(vntenv *env, vntlp *lp, const mipsearchctx *ctx, int32_t k, double f, double *down,
                                 double *up) {
  *down = *up = 0.0;
  if (prob_is_qp(lp)) {
    // A node QP's candidates are columns (no LP basis head).
    vntlp *kkt = qp_estimate_kkt(lp);
    if (kkt) qp_column_estimates(env, kkt, ctx->frac_cols[k], f, ctx->lp.epint, down, up);
    env_charge(env, kkt ? 5 : 3);
    return;
  }
  if (!penalties_ready(lp)) {
    env_charge(env, 3);
    return;
  }
  position_penalties(env, lp, ctx->frac_cols[k], f, ctx->lp.epint, down, up);
  env_charge(env, 4);
}

void mipbr_estimate_rounding_penalties(vntenv *env, vntlp *lp, int32_t count, const int32_t *pos, const double *frac,
                                       double *down, double tol, double *up) {
  if (!penalties_ready(lp)) {
    for (int32_t k = 0; k < count; ++k) down[k] = up[k] = 0.0;
    env_charge(env, 2 * uint64_t(count > 0 ? count : 0) + 1);
    return;
  }
  for (int32_t k = 0; k < count; ++k) position_penalties(env, lp, pos[k], frac[k], tol, &down[k], &up[k]);
  env_charge(env, 3 * uint64_t(count > 0 ? count : 0) + 1);
}

void mipbr_filter_by_priority(const vntlp *lp, const indicatorset *ind, int32_t *ni, const int32_t *priority,
                              int32_t *cand, double *frac, double *down, double *up, int32_t *nf, int32_t *prifloor,
                              detclock *clock) {
  if (!priority) return;
  const bool head = has_basis_head(lp);
  auto column = [&](int32_t k) { return k < *nf && head ? lp->soln->basishead[cand[k]] : cand[k]; };
  int32_t mx = *prifloor;
  for (int32_t k = 0; k < *nf; ++k) mx = std::max(mx, priority[column(k)]);
  bool second = false;
  if (ind && *ni > 0) {
    const int32_t t = *nf > 0 ? mx : mx - 1;
    for (int32_t k = *nf; k < *nf + *ni; ++k) mx = std::max(mx, priority[cand[k]]);
    second = mx > t;
  }
  const int32_t from = second ? *nf : 0, to = second ? *nf + *ni : *nf;
  int32_t kept = 0;
  for (int32_t k = from; k < to; ++k) {
    if (priority[column(k)] != mx) continue;
    if (k != kept) {
      std::swap(cand[k], cand[kept]);
      std::swap(frac[k], frac[kept]);
      if (down) std::swap(down[k], down[kept]);
      if (up) std::swap(up[k], up[kept]);
    }
    ++kept;
  }
  detclock_charge(clock, 2 * uint64_t(*nf + *ni) + 6 * uint64_t(kept) + 1);
  if (second) {
    *nf = 0;
    *ni = kept;
  } else {
    *nf = kept;
    *ni = 0;
  }
  *prifloor = mx;
}

char mipbr_choose_direction(mipstate *state, mipsearchctx *ctx, int32_t col, int forced, double x) {
  const double t = std::max(1e-4, (std::fabs(ctx->node_objval) + 1.0) * 1e-6);
  const double g = x - std::floor(x + ctx->lp.epint);
  auto *pc = static_cast<pseudocosts *>(state ? state->pseudocosts : nullptr);
  double d = 1e-4, u = 1e-4;
  if (pc && col < pc->ncols) mipbr_pseudocost_pair(pc, col, &d, &u);
  if (ctx->col_mark && ctx->col_mark[col] == ctx->node_count) {
    // A strong-branching observation of this node replaces the learnt values.
    if (ctx->colvec_2[col] >= 1e-4) d = ctx->colvec_2[col];
    if (ctx->colvec_3[col] >= 1e-4) u = ctx->colvec_3[col];
  }
  const double dd = g > 0 ? d * g : -u * g;
  const double uu = 1.0 - g >= 0 ? u * (1.0 - g) : -(1.0 - g) * d;
  if (std::fabs(dd - uu) >= t || forced) return uu < dd ? 'U' : 'D';
  int64_t pos = 0, neg = 0;
  mipbr_clique_counts(state, col, &pos, &neg);
  if (pos != neg) return pos > neg ? 'U' : 'D';
  int64_t a = 0, b = 0;
  mipbr_conflictstore_col_counts(state, col, &a, &b);
  if (a == b) return g > 0.5 ? 'U' : 'D';
  return a > b ? 'U' : 'D';
}

void mipbr_clique_counts(mipstate *state, int32_t col, int64_t *pos, int64_t *neg) {
  // The cliques of the state's table (a worker's reads go to the table it
  // was copied from) that hold the column at 1 and at 0.
  *pos = *neg = 0;
  mipcliqueview v;
  if (col < 0 || !mip_state_clique_view(state, &v) || col >= v.ncols) return;
  *pos = v.occurs[1][col];
  *neg = v.occurs[0][col];
}

namespace {

// The children of a tableau-row disjunction: the row sum a x <= h down, the
// row >= h + 1 up, each as a branching row of its child ('C'). With
// fixdown the down side is the column's own down branch with every other
// column of the row at the bound that keeps the row at h (that is all the
// down side holds when the column's lower bound is floor(x)), unless the
// strengthened row's down side is infeasible. 0 or 1001.
int disjunction_children(vntenv *env, mipstate *state, vntlp *lp, const char *ctype, const mipdisjunction &d,
                         bool fixdown, int32_t col, double x, double z, mipchild *downc, int64_t downnum, mipchild *upc,
                         int64_t upnum) {
  detclock *clock = env_clock(env);
  miplocalrow up;
  up.ind = d.cols;
  for (double v : d.coef) up.val.push_back(-v);
  up.sense = 'L';
  up.rhs = -d.h - 1.0;
  if (fixdown) {
    mip_child_set(downc, 'D', col, -1, downnum, x, z + d.p, 0.0);
    if (!d.flag) {
      int st = 0;
      if (!downc->bdchg && !(downc->bdchg = mip_bdchg_new(&st))) return st ? st : VNTERR_NO_MEMORY;
      for (int32_t k = 0; k < d.m; ++k) {
        const int32_t c = d.cols[size_t(k)];
        if (c == col) continue;
        double l = 0, u = 0;
        if (VNTgetlb(env, lp, &l, c, c) || VNTgetub(env, lp, &u, c, c)) return VNTERR_NO_MEMORY;
        const char t = ctype ? ctype[c] : 'C';
        const int bad = d.coef[size_t(k)] > 0 ? mip_bdchg_add(downc->bdchg, c, 'U', t, clock, std::floor(l + 1e-10))
                                              : mip_bdchg_add(downc->bdchg, c, 'L', t, clock, std::ceil(u - 1e-10));
        if (bad) return VNTERR_NO_MEMORY;
      }
    }
  } else {
    miplocalrow down;
    down.ind = d.cols;
    down.val = d.coef;
    down.sense = 'L';
    down.rhs = d.h;
    mip_child_set(downc, 'C', -1, -1, downnum, 0.0, z + d.p, 0.0);
    if (int st = mip_localrows_add_child(state, downnum, down)) return st;
  }
  mip_child_set(upc, 'C', -1, -1, upnum, 0.0, z + d.q, 0.0);
  return mip_localrows_add_child(state, upnum, up);
}

// Symmetric images in the down child: any point of the node with col at
// most floor(x) and an image of col above it has an image point (the
// blocks swapped) with col above floor(x), inside the up child; so the
// down child may hold every image at most floor(x) too (0 for a binary
// column). Valid only while the node's region is the same for the swapped
// blocks: equal bounds (checked per block) and no local rows in the node
// LP. 0, 1001 without work arrays or 9012 when the child's list cannot grow.
int fix_images(vntenv *env, vntlp *nodelp, mipstate *state, mipdata *mip, mipsearchctx *ctx, const char *ctype,
               int32_t col, double x, mipchild *downc) {
  if (!ctx->symmetry_images || !mip || !mip->symmetry || !mip->symmops || !mip->symmops->images || !ctx->tmp_cache)
    return 0;
  // Binary and general integer columns only: the down bound of a semi-
  // continuous or semi-integer column leaves zero open.
  if (!ctype || (ctype[col] != 'B' && ctype[col] != 'I')) return 0;
  if (mip_localrows_in_lp(state, nodelp) > 0) return 0;
  const int32_t n = nodelp->lpdata->ncols;
  detclock *clock = env_clock(env);
  tmparraycache *tc = ctx->tmp_cache;
  double *lb = mip_tmp_get_coldbl(tc, n);
  double *ub = mip_tmp_get_coldbl(tc, n);
  int32_t *img = mip_tmp_get_colint(tc, n);
  int st = 0;
  if (!lb || !ub || !img) st = VNTERR_NO_MEMORY;
  if (!st) st = prob_get_lb(env, nodelp, lb, 0, n - 1);
  if (!st) st = prob_get_ub(env, nodelp, ub, 0, n - 1);
  const int32_t m = st ? 0 : mip->symmops->images(mip->symmetry, col, lb, ub, env->mip->SYMMETRY != 2, img, clock);
  if (m > 0 && !downc->bdchg && !(downc->bdchg = mip_bdchg_new(&st))) st = st ? st : VNTERR_NO_MEMORY;
  if (m > 0 && !st) {
    const double v = ctype[col] == 'B' ? 0.0 : std::floor(x);
    for (int32_t k = 0; k < m && !st; ++k) st = mip_bdchg_add(downc->bdchg, img[k], 'U', ctype[img[k]], clock, v);
  }
  mip_tmp_put_coldbl(tc, &lb, n);
  mip_tmp_put_coldbl(tc, &ub, n);
  mip_tmp_put_colint(tc, &img, n);
  return st;
}

}  // namespace

int mipbr_select_branch(vntenv *env, mipstate *state, vntlp *lp, mipdata *mip, const char *ctype, const sosdata *sos,
                        double estfactor, const mipbrindicators *ind, double *nodeest, int32_t *prifloor, double *score,
                        int *forced, int rootflag, int64_t depth, int64_t itmark, mipchild **children,
                        int32_t *capacity, int32_t *nchildren) {
  (void)sos;  // SOS sets and partition rows are branched by their own rule
  mipsearchctx *ctx = mip->searchctx;
  detclock *clock = env_clock(env);
  *score = -1e75;
  *forced = 0;
  ctx->duals_cached = 0;
  const int32_t saved = ctx->varsel;
  int32_t rule = saved;
  if (itmark == ctx->sb_lastmark && rule == 3) rule = 2;
  const int32_t run = (rule == 1 || rule == 2 || rule == 3 || rule == 4 || rule == -1) ? rule : 0;
  const bool scored = run == 2 || run == 4;  // rules that race down and up scores
  ctx->varsel = rule;
  auto finish = [&](int st) {
    ctx->varsel = saved;
    return st;
  };

  int32_t nf = std::max(ctx->nfrac, 0);
  int32_t ni = ind ? std::max(ctx->nind_infeas, 0) : 0;
  mipbrchoice ch;
  if (nf + ni >= 1) {
    if (scored)
      if (int st = ensure_score_arrays(ctx)) return finish(st);
    if (ctx->fracvec_1 && ctx->fracvec_2) {
      std::fill(ctx->fracvec_1, ctx->fracvec_1 + nf + ni, 0.0);
      std::fill(ctx->fracvec_2, ctx->fracvec_2 + nf + ni, 0.0);
    }
    if (state) drop_implied_integral(lp, state, ctx, &nf, ni, clock);
    mipbr_filter_by_priority(lp, ind ? ind->set : nullptr, &ni, ctx->col_priority, ctx->frac_cols, ctx->frac_vals,
                             ctx->fracvec_1, ctx->fracvec_2, &nf, prifloor, clock);
    ctx->nfrac = nf;
    if (ind) ctx->nind_infeas = ni;
    if (run == 1) {
      select_max_infeasibility(env, lp, state, ctx, nf, ni, &ch);
    } else if (run == 4) {
      if (int st = mipbr_select_pseudo_reduced(env, state, lp, ind, ctx, &ch)) return finish(st);
    } else if (run == 2) {
      if (int st = mipbr_select_pseudocost(env, state, lp, ctx, ctype, ind, rootflag, itmark, &ch)) return finish(st);
    } else if (run == 3) {
      if (int st = mipbr_select_strong(env, state, lp, ctx, ctype, ind, itmark, &ch)) return finish(st);
    } else if (run == -1) {
      mipbr_select_mininfeas(env, state, lp, ind, ctx, &ch);
    }
  }
  *score = ch.score;
  *forced = ch.forced;

  if (ch.col >= 0 && std::fabs(ch.x) > kIntLimit) {
    report_too_big(env, lp, ch.col, ch.x);
    return finish(-VNTERR_INT_TOO_BIG);
  }

  // Node estimate.
  double est = estfactor * ctx->est_multiplier;
  if (scored && ctx->fracvec_1 && ctx->fracvec_2) {
    est = 0.0;
    for (int32_t k = 0; k < nf; ++k) est += std::min(ctx->fracvec_1[k], ctx->fracvec_2[k]);
    est += double(nf) * 1e-6 * (std::fabs(ctx->node_objval) + 1.0);
    detclock_charge(clock, 2 * uint64_t(nf) + 1);
  }
  *nodeest = est;

  if (ch.col >= 0) {
    const int32_t col = ch.col;
    const int32_t odir = ctx->col_direction ? ctx->col_direction[col] : 0;
    char dir = ch.dir;
    if (ctype && ctype[col] == 'I' && ctx->brdir == 0 && odir == 0 && ctx->bdchg_a) {
      // A general integer column that was only ever bounded from one side
      // on the path to this node is branched towards that side first.
      int32_t lpos = -1, upos = -1;
      mip_bdchg_find_lu(ctx->bdchg_a, col, &lpos, &upos, clock);
      if (dir == 'U' && lpos >= 0 && upos < 0)
        dir = 'D';
      else if (dir == 'D' && upos >= 0 && lpos < 0)
        dir = 'U';
    }
    *nchildren = 2;
    if (*capacity < 2 || !*children)
      if (int st = mip_children_reserve(children, capacity, 2, clock)) return finish(st);
    const incumbentstore *inc = state ? state->incumbent : nullptr;
    const bool incumbent = inc && mip_incumbent_exists(inc) && mip_incumbent_any(inc);
    auto guided = [&] { return ch.x + ctx->lp.epint > mip_incumbent_x_value(state->incumbent, col) ? 'D' : 'U'; };
    if (ch.forced) {
    } else if (odir != 0) {
      dir = odir == 1 ? 'U' : 'D';
    } else if (ctx->brdir == 1 || ctx->brdir == -1) {
      dir = ctx->brdir == 1 ? 'U' : 'D';
    } else if (ctx->divetype == 3 && incumbent) {
      dir = guided();
    } else if (ctx->divetype == 0 && ctx->node_count % 19 == 18 && incumbent) {
      dir = guided();
    }
    mipchild *upc = &(*children)[dir == 'U' ? 0 : 1];
    mipchild *downc = &(*children)[dir == 'U' ? 1 : 0];
    const int64_t downnum = mip_next_node_number(ctx);
    const int64_t upnum = mip_next_node_number(ctx);
    const double z = ctx->node_objval;
    // Node propagation that keeps interchangeable blocks alike (symmetry
    // mode 5 with a symmetry record) needs each down branch of a column to
    // have its up branch beside it: neither side of a row split or of a
    // tableau-row disjunction raises a lower bound.
    const bool symmnodes = ctx->symmetry_mode == 5 && mip && mip->symmetry;
    // A column of a chained set-partitioning row splits the row.
    if (const int32_t row = mipbr_partition_row_of(state, col); row >= 0 && !symmnodes)
      return finish(mipbr_partition_row_children(env, lp, state, downc, downnum, upc, z, ch.x, upnum, row, col));
    // A general disjunction from the column's tableau row: at every node
    // with TABLEAU_DISJ_FREQ < 0, above depth 2086 where the up side looks much
    // worse than the down side otherwise.
    const int64_t P = env->mip->TABLEAU_DISJ_FREQ;
    // (Not on a node QP: its basis is not one of the LP's rows.) Not with
    // the symmetry step either (with both, p0201 lost its optimum: 7675 for
    // 7615).
    if ((P < 0 || (P > depth && ch.up > 1e-6 && ch.up < 1e75 && ch.up > 3.0 * ch.down)) && !ind && state &&
        !symmnodes && prob_soln_is_optimal(lp) && !prob_is_qp(lp)) {
      mipdisjunction d;
      mipbr_tableau_disjunction(env, lp, ctx, nf, col, ctype, ch.x, &d);
      if (d.m >= 1)
        return finish(disjunction_children(env, state, lp, ctype, d, P < 0, col, ch.x, z, downc, downnum, upc, upnum));
    }
    // An indicator candidate may sit at an integral value: its children
    // split at 0.5 (z >= 1 and z <= 0).
    bool indcand = ch.cand >= nf && ch.cand < nf + ni;
    for (int32_t k = nf; k < nf + ni && !indcand && ch.cand < 0; ++k) indcand = ctx->frac_cols[k] == col;
    const double bv = indcand ? 0.5 : ch.x;
    double upbound = z + ch.up, downbound = z + ch.down;
    // The incumbent bound table holds, for a binary column, a bound on the
    // objective of every solution with the column at 1 or at 0, made from
    // LPs over the global bounds (the root's reduced costs and probes, a
    // shallow node's reduced costs carried to the global box): it holds in
    // every node, so each child starts from the larger of it and the LP's
    // estimate.
    if (state && env->mip->OPTIMALITY_REDUCTIONS != 0 && ctype && ctype[col] == 'B') {
      const auto *ib = static_cast<const incumbentbounds *>(state->incbounds);
      upbound = std::max(upbound, mipbr_incumbent_bound_threshold(ib, col, 1));
      downbound = std::max(downbound, mipbr_incumbent_bound_threshold(ib, col, 0));
    }
    mip_child_set(upc, 'U', col, -1, upnum, bv, upbound, 0.0);
    mip_child_set(downc, 'D', col, -1, downnum, bv, downbound, 0.0);
    if (!indcand)
      if (int st = fix_images(env, lp, state, mip, ctx, ctype, col, ch.x, downc)) return finish(st);
  }

  if (current_node_number(ctx) == 0 && state && ctx->bdchg_a && ctx->bdchg_a->length > 0) {
    // At the root the node's bound changes are global.
    const bdchglist *l = ctx->bdchg_a;
    mip_state_tighten_bounds(env, state, l->length, l->cols, l->kinds, l->vals);
  }
  return finish(0);
}
