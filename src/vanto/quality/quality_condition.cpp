// Condition of the factored final basis: the cheap estimate of the factor
// (one estimator call) and the exact infinity-norm condition number (one
// solve per basis position, with the stop test after each).
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_limits.h"
#include "factor/lu_solve.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality.h"

namespace {

constexpr int k_no_factor = VNTERR_NO_LU_FACTOR;
constexpr int k_condition_stopped = VNTERR_TILIM_CONDITION_NO;

// The problem whose factor is measured into *out, or the status why there
// is none. A problem with a quadratic objective is measured through the KKT
// child of its QP simplex, which holds the factor (none without a child).
int factored_problem(vntenv *env, vntlp *lp, vntlp **out) {
  if (int st = prob_complete(env, lp)) return st;
  if (prob_is_qp(lp)) {
    const prob_hooks &h = prob_hooks_get();
    lp = h.qp_kkt_child ? h.qp_kkt_child(lp) : nullptr;
    if (!lp) return k_no_factor;
  }
  if (!prob_has_factor(lp) || !lp->soln || !lp->soln->basishead) return k_no_factor;
  const lpdata *d = lp->lpdata;
  if (qry_factor_dim(lp->factor) != d->nrows) return k_no_factor;
  // Only a basis of structural, range and slack columns is read through the
  // problem's matrix and slack table.
  for (int32_t k = 0; k < d->nrows; ++k)
    if (lp->soln->basishead[k] < 0 || lp->soln->basishead[k] >= d->ncolsslack) return k_no_factor;
  *out = lp;
  return 0;
}

}  // namespace

int quality_estimate_condition(vntenv *env, vntlp *lp, double *kappa) {
  *kappa = -1.0;
  if (int st = factored_problem(env, lp, &lp)) return st;
  return lu_estimate_condition(env, lp, kappa, env_clock(env));
}

int quality_exact_condition(vntenv *env, vntlp *lp, double *kappa) {
  *kappa = -1.0;
  if (int st = factored_problem(env, lp, &lp)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  const int32_t *head = lp->soln->basishead;
  detclock *clock = env_clock(env);
  std::vector<double> sums(size_t(m), 0.0), e(size_t(m), 0.0), y(size_t(m), 0.0);
  // ||B||_inf of the basis as stored: row sums of |entries| of the basic
  // columns, a slack adding 1 to its row.
  uint64_t work = 2 * uint64_t(m) + 1;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t h = head[k];
    if (h >= 0 && h < d->ncolsext) {
      for (int64_t p = d->matbeg[h]; p < d->matbeg[h] + d->matcnt[h]; ++p)
        sums[size_t(d->matind[p])] += std::fabs(d->matval[p]);
      work += 2 * uint64_t(d->matcnt[h]);
    } else {
      sums[size_t(d->slackrow[h - d->ncolsext])] += 1.0;
    }
  }
  const double bnorm = m ? *std::max_element(sums.begin(), sums.end()) : 0.0;
  // ||B^-1||_inf: row k of B^-1 collects |(B^-1 e_j)_k| over the positions j.
  std::fill(sums.begin(), sums.end(), 0.0);
  for (int32_t j = 0; j < m; ++j) {
    e[size_t(j)] = 1.0;
    qry_factor_ftran(lp->factor, y.data(), e.data(), clock);
    e[size_t(j)] = 0.0;
    for (int32_t k = 0; k < m; ++k) sums[size_t(k)] += std::fabs(y[size_t(k)]);
    work += 2 * uint64_t(m);
    if (int st = env_check_abort(env)) {
      detclock_charge(clock, work);
      return prob_is_error_code(st) ? st : k_condition_stopped;
    }
  }
  detclock_charge(clock, work);
  const double inorm = m ? *std::max_element(sums.begin(), sums.end()) : 0.0;
  *kappa = bnorm * inorm;
  return 0;
}
