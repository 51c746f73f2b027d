// SOS scoring by pseudo reduced costs.
#include "mip/mip_sosscore.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "mip/mip_branch.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_sosbranch.h"
#include "mip/mip_splitduals.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

constexpr double kRowZero = 1e-13;

// Adds T * (column j, unscaled) to v.
void add_column(const lpdata *d, int32_t j, double f, double *v, uint64_t *work) {
  const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
  const double cf = qry_colfac(d, j);
  for (int64_t k = b; k < e; ++k) {
    const int32_t i = d->matind[k];
    v[i] += f * d->matval[k] * qry_rowfac(d, i) * cf;
  }
  *work += 3 * uint64_t(e - b);
}

double row_price(const double *v, const double *pneg, const double *ppos, int32_t m) {
  double t = 0.0;
  for (int32_t i = 0; i < m; ++i) {
    if (v[i] < -kRowZero) t += -v[i] * pneg[i];
    else if (v[i] > kRowZero) t += v[i] * ppos[i];
  }
  return t;
}

}  // namespace

void mipbr_sos_reduced_estimates(const vntlp *lp, const sosdata *sos, int32_t s, const double *x, const double *pneg,
                                 const double *ppos, double eps, int32_t r, double *work1, double *work2, double *t,
                                 double *w, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  const double sigma = d->objsen < 0 ? -1.0 : 1.0;
  const int64_t b = sos->beg[s], e = sos->beg[s + 1];
  uint64_t work = 4 * uint64_t(e - b) + 6 * uint64_t(m);
  auto cost = [&](int32_t j) { return d->obj[j] * qry_colfac(d, j); };
  // T, S and a = -sum |x_i| A_i over the members with |x_i| >= eps.
  double T = 0.0, S = 0.0;
  std::fill(work1, work1 + m, 0.0);
  for (int64_t k = b; k < e; ++k) {
    const int32_t j = sos->ind[k];
    const double v = std::fabs(x[j]);
    if (v < eps) continue;
    T += v;
    S -= v * cost(j);
    add_column(d, j, -v, work1, &work);
  }
  const int32_t k1 = sos->ind[b + r];
  const int32_t k2 = b + r + 1 < e ? sos->ind[b + r + 1] : k1;
  std::copy(work1, work1 + m, work2);
  add_column(d, k1, T, work1, &work);
  add_column(d, k2, T, work2, &work);
  *t = std::max(0.0, sigma * (T * cost(k1) + S)) + row_price(work1, pneg, ppos, m);
  *w = std::max(0.0, sigma * (T * cost(k2) + S)) + row_price(work2, pneg, ppos, m);
  detclock_charge(clock, work);
}

int mipbr_sos_pick_reduced(vntenv *env, vntlp *lp, mipsearchctx *ctx, const sosdata *sos, double tol, int32_t *set) {
  *set = -1;
  if (int st = mipbr_cache_split_duals(env, lp, ctx)) return st;
  const int32_t m = lp->lpdata->nrows;
  auto *work = static_cast<double *>(mem_alloc(sizeof(double) * size_t(2 * std::max(m, 1))));
  if (!work) return 1001;
  double best = 0.0, bestviol = 0.0;
  detclock *clock = env_clock(env);
  for (int32_t s = 0; s < sos->count; ++s) {
    const int32_t r = mipbr_sos_split(sos, s, ctx->node_x, tol);
    if (r < 0) continue;
    double t = 0.0, w = 0.0;
    mipbr_sos_reduced_estimates(lp, sos, s, ctx->node_x, ctx->rowvec_1, ctx->rowvec_2, tol, r, work, work + m, &t, &w,
                                clock);
    const double score = mipbr_branch_score(t, w);
    // Violation: 1 - largest / sum of the member values.
    double big = 0.0, sum = 0.0;
    for (int64_t k = sos->beg[s]; k < sos->beg[s + 1]; ++k) {
      const double v = std::fabs(ctx->node_x[sos->ind[k]]);
      big = std::max(big, v);
      sum += v;
    }
    const double viol = sum > 0.0 ? 1.0 - big / sum : 0.0;
    if (*set < 0 || score > best || (score == best && viol > bestviol)) {
      *set = s;
      best = score;
      bestviol = viol;
    }
  }
  mem_free(&work);
  return 0;
}
