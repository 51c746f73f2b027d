// Statistics of a model in one call: counts of rows, columns, nonzeros and
// constraint kinds and the classes of the columns; histograms of the entry
// counts of rows and columns. The ranges of the coefficients are measured by
// the quality layer, which serves VNTEgetprobstats.
#include <climits>
#include <cmath>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_util.h"

namespace {

constexpr double k_none_lo = -1e20;  // smallest value of a class without values
constexpr double k_none_hi = 1e20;   // largest value of a class without values

bool fixed_col(const lpdata *d, int32_t j) { return qry_unscale_ub(d, j) - qry_unscale_lb(d, j) < 1e-10; }

}  // namespace

int prob_get_stats(vntenv *env, vntlp *lp, prob_stats *s) {
  if (VNTcompletelp(env, lp)) return 1;
  const lpdata *d = lp->lpdata;
  detclock *clock = util_detclock_default();
  *s = prob_stats{};
  s->nrows = d->nrows;
  s->ncols = d->ncols;
  s->nrng = d->ncolsext - d->ncols;
  for (int32_t i = 0; i < d->nrows; ++i) {
    s->rhsnz += d->rhs[i] != 0.0;
    switch (d->sense[i]) {
      case 'E': ++s->neq; break;
      case 'G': ++s->ngeq; break;
      case 'L': ++s->nleq; break;
      default: break;
    }
  }
  for (int32_t j = 0; j < d->ncols; ++j) {
    s->objnz += d->obj[j] != 0.0;
    s->nnz += d->matcnt[j];
    char t = d->ctype ? d->ctype[j] : 'C';
    double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
    switch (t) {
      case 'B': ++s->nbin; break;
      case 'I': ++s->nint; break;
      case 'S': ++s->nsemic; break;
      case 'N': ++s->nsemii; break;
      default:
        if (l == 0.0 && u >= PROB_INFBOUND)
          ++s->cpos;
        else if (u >= PROB_INFBOUND && l <= -PROB_INFBOUND)
          ++s->cfree;
        else if (l > -PROB_INFBOUND && u < PROB_INFBOUND)
          ++(u - l < 1e-10 ? s->cfixed : s->cboxed);
        else
          ++s->cother;
    }
  }
  // Classes the problem does not hold keep the marks of a class without
  // values; the owners of the records fill the others through their hooks.
  for (double *p : {&s->qmin, &s->qcqmin, &s->qclmin, &s->qcrhsmin, &s->indmin, &s->indrhsmin, &s->lazymin,
                    &s->lazyrhsmin, &s->cutmin, &s->cutrhsmin})
    *p = k_none_lo;
  for (double *p : {&s->qmax, &s->qcqmax, &s->qclmax, &s->qcrhsmax, &s->indmax, &s->indrhsmax, &s->lazymax,
                    &s->lazyrhsmax, &s->cutmax, &s->cutrhsmax})
    *p = k_none_hi;
  const prob_hooks &h = prob_hooks_get();
  if (h.qc_stats && lp->qc) h.qc_stats(lp, s, clock);
  if (h.ind_stats && (d->gconstrs || d->indicators)) h.ind_stats(lp, s, clock);
  if (h.qp_stats && lp->qp) h.qp_stats(lp, s, clock);
  if (h.sos_stats && d->sos) h.sos_stats(lp, s, clock);
  if (h.cut_stats && (d->usercuts || d->lazycons)) h.cut_stats(lp, s, clock);
  detclock_charge(clock, uint64_t(s->nnz) + 2 * uint64_t(d->ncols) + 2 * uint64_t(d->nrows) + 1);
  return 0;
}

int prob_get_hist(vntenv *env, vntlp *lp, int key, int *hist) {
  if (key != 'c' && key != 'r') return 1;
  if (!prob_resolve_query(&lp)) return 1;
  if (VNTcompletelp(env, lp)) return 1;
  if (!hist) return 1;
  const lpdata *d = lp->lpdata;
  detclock *clock = util_detclock_default();
  int32_t size = key == 'c' ? d->nrows + 1 : d->ncols + 1;
  for (int32_t k = 0; k < size; ++k) hist[k] = 0;
  if (key == 'c') {
    for (int32_t j = 0; j < d->ncols; ++j)
      if (!fixed_col(d, j)) ++hist[d->matcnt[j]];
  } else {
    int32_t *cnt = mem_alloc_n<int32_t>(d->nrows);
    if (!cnt) return 1;
    for (int32_t i = 0; i < d->nrows; ++i) cnt[i] = 0;
    for (int32_t j = 0; j < d->ncols; ++j)
      if (!fixed_col(d, j))
        for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) ++cnt[d->matind[p]];
    for (int32_t i = 0; i < d->nrows; ++i) ++hist[cnt[i]];
    mem_free(&cnt);
  }
  detclock_charge(clock, uint64_t(d->ncols) + uint64_t(d->nrows) + 1);
  return 0;
}

extern "C" {

int VNTEgethist(VNTCENVptr env, VNTCLPptr lp, int key, int *hist) {
  return prob_get_hist(const_cast<vntenv *>(env), const_cast<vntlp *>(lp), key, hist);
}

}  // extern "C"
