// Split row duals of the node LP and the column split of integral nodes.
#include "mip/mip_splitduals.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "mip/mip_branchchild.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

// Splits the row duals of a node LP into two nonnegative arrays held in the search context, and
// makes two children for an integral node by cutting the domain of one unfixed column. The dual
// split sizes both arrays through one pair routine with a shared capacity, and a flag in the
// context makes later calls return at once after an optimal LP has been split. The column split
// picks a column, then a branching value, and only then reserves and fills the two child slots.
int mip_grow_double_pair(double **a, double **b, int32_t *capacity, int32_t cap) {
  if (cap <= *capacity && *a && *b) return 0;
  const size_t n = size_t(std::max(cap, 1));
  auto *na = static_cast<double *>(mem_realloc(*a, sizeof(double) * n));
  if (!na) return VNTERR_NO_MEMORY;
  *a = na;
  // The first array is already stored, since its old pointer may be dead after the realloc. If
  // this second step fails, the capacity keeps its old value.
  auto *nb = static_cast<double *>(mem_realloc(*b, sizeof(double) * n));
  if (!nb) return VNTERR_NO_MEMORY;
  *b = nb;
  *capacity = cap;
  return 0;
}

int mipbr_cache_split_duals(vntenv *env, vntlp *lp, mipsearchctx *ctx) {
  if (ctx->duals_cached) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  if (ctx->nrowcap < m || !ctx->rowvec_1 || !ctx->rowvec_2) {
    if (int st = mip_grow_double_pair(&ctx->rowvec_1, &ctx->rowvec_2, &ctx->nrowcap, std::max(d->rowspace, m)))
      return st;
  }
  double *neg = ctx->rowvec_1, *pos = ctx->rowvec_2;
  const lpsoln *s = lp->soln;
  if (prob_soln_is_optimal(lp) && s && s->pi) {
    // The stored duals are those of the minimisation form; with hidden
    // parameter 1017 above 1 they are first recomputed from the costs of
    // the basic variables through the factor.
    const double *pi = s->pi;
    if (env->gen->FASTMIP > 1 && prob_has_factor(lp) && s->bcost && qry_factor_dim(lp->factor) == m) {
      lu_visit(lp->factor, [&](auto *F) { lu_btran_dense(F, pos, s->bcost, env_clock(env)); });
      pi = pos;
    }
    // Here pi may be the same array as pos, so y is read before pos[i] is overwritten. A dual of
    // -3 gives neg 3 and pos 0.
    for (int32_t i = 0; i < m; ++i) {
      const double y = pi[i];
      neg[i] = std::max(0.0, -y);
      pos[i] = std::max(0.0, y);
    }
    // Only real duals set the flag; the zero fill below leaves it alone, so the next call tries
    // again.
    ctx->duals_cached = 1;
    env_charge(env, 2 * uint64_t(m) + 1);
  } else {
    std::fill(neg, neg + m, 0.0);
    std::fill(pos, pos + m, 0.0);
    env_charge(env, 2 * uint64_t(m) + 2);
  }
  return 0;
}

int mipbr_split_integral_column(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, int solnflag,
                                mipchild **children, int32_t *capacity, int32_t *count) {
  *count = 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  const double tol = ctx->lp.epint;
  const double *x = ctx->node_x;
  auto lo = [&](int32_t j) { return qry_unscale_lb(d, j); };
  auto hi = [&](int32_t j) { return qry_unscale_ub(d, j); };
  auto open = [&](int32_t j) { return ctype[j] != 'C' && hi(j) - lo(j) > 1e-10; };
  int32_t col = -1;
  double g = 0.0;
  uint64_t work = 0;
  if (solnflag && x && prob_has_basis(lp)) {
    const int32_t *cstat = lp->basis->cstat;
    double best = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      if (!open(j) || cstat[j] != VSTAT_BASIC) continue;
      if (!(x[j] > lo(j) + tol && x[j] < hi(j) - tol)) continue;
      double o = x[j] - std::floor(x[j] + tol);
      if (o > 0.5) o -= 0.5;
      // The strict test starting from 0 means a value at an integer, or within tol below one,
      // never wins, because its o is zero or negative.
      if (o > best) {
        best = o;
        col = j;
      }
    }
    work += 3 * uint64_t(n) + 1;
    if (col >= 0) g = x[col];
  }
  if (col < 0) {
    double best = 0.0;
    for (int32_t j = 0; j < n; ++j) {
      if (!open(j)) continue;
      const double w = hi(j) - lo(j);
      // On equal widths the lowest column index stays chosen.
      if (col < 0 || w < best) {
        best = w;
        col = j;
      }
    }
    work += 3 * uint64_t(n) + 1;
    if (col < 0) {
      env_charge(env, work);
      return 0;
    }
    const double l = lo(col), u = hi(col);
    if (solnflag && x && env->mip->CONTINUE_AT_SOLUTIONS == 1) {
      const double m = std::floor(x[col] + 0.5);
      // With bounds 0 and 5, x = 3 gives 3.3, x = 0 gives 0.3 and x = 5 gives 4.7, so the value
      // stays between the bounds.
      g = l + 0.5 > m ? l + 0.3 : m > u - 0.5 ? u - 0.3 : m + 0.3;
    } else {
      // Bounds 0 and 5 give 2.5, and a binary column gives 0.5.
      g = std::floor(l + (u - l) * 0.5 + tol) + 0.5;
    }
  }
  env_charge(env, work);
  if (*capacity < 2 || !*children) {
    if (int st = mip_children_reserve(children, capacity, 2, env_clock(env))) return st;
  }
  *count = 2;
  const int64_t downnum = mip_next_node_number(ctx);
  const int64_t upnum = mip_next_node_number(ctx);
  const double l = lo(col), u = hi(col);
  // Huge values are replaced by one next to a finite bound: bounds 0 and 1e20 give 0.5, and a
  // column without usable bounds gives 0.
  if (std::fabs(g) >= 2.1e9) g = l > -2.1e9 ? l + 0.5 : u < 2.1e9 ? u - 0.5 : 0.0;
  const bool upfirst = u < 1e20;
  mip_child_set(&(*children)[upfirst ? 0 : 1], 'U', col, -1, upnum, g, ctx->node_objval, 0.0);
  mip_child_set(&(*children)[upfirst ? 1 : 0], 'D', col, -1, downnum, g, ctx->node_objval, 0.0);
  return 0;
}
