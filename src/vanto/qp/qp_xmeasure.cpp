// Measures of a basic solution of the KKT problem: the largest primal and
// dual infeasibility, the residual of the KKT system, and a Euclidean norm
// that cannot overflow.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "qp/qp_cross.h"
#include "qp/qp_kkt.h"
#include "qp/qp_state.h"
#include "simplex/spx_sbset.h"

// Keeps s as the largest magnitude so far and q so that s * sqrt(q) is the norm of the items read;
// only ratios of at most 1 are squared. For {3, 4}: s = 3, q = 1, then r = 0.75, q = 1.5625, s =
// 4, and the result is 4 * 1.25 = 5.
double qp_norm2(int64_t n, const double *x, detclock *clock) {
  if (n <= 0) return 0.0;
  if (n == 1) return std::fabs(x[0]);
  double s = 0.0, q = 1.0;
  for (int64_t i = 0; i < n; ++i) {
    const double a = std::fabs(x[i]);
    // Leading zeros must be passed over: with s still 0 the else branch would divide 0 by 0.
    if (a == 0.0) continue;
    if (a > s) {
      const double r = s / a;
      q = 1.0 + q * r * r;
      s = a;
    } else {
      const double r = a / s;
      q += r * r;
    }
  }
  detclock_charge(clock, uint64_t(n) + 1);
  return s * std::sqrt(q);
}

// Only basic variables are examined: primal columns against the working bounds, reduced costs
// against the sign that the status of their column asks for. A violation of t or less counts as
// zero.
void qp_kkt_max_infeasibilities(vntenv *env, const vntlp *kkt, double *primal, double *dual, double t) {
  *primal = *dual = 0.0;
  const kktlayout *k = qp_kkt_layout(kkt);
  const qpsimplexstate *s = kkt->qpsimplex;
  const lpsoln *sol = kkt->soln;
  const int R = kkt->lpdata->nrows;
  for (int i = 0; i < R; ++i) {
    const int c = sol->basishead[i];
    const double x = sol->xbasic[i];
    if (qp_is_primal(k, c)) {
      const double lb = s->wlb[c], ub = s->wub[c];
      if (lb > -QP_INF && lb - x > t)
        *primal = std::fmax(*primal, lb - x);
      else if (ub < QP_INF && x - ub > t)
        *primal = std::fmax(*primal, x - ub);
    } else if (qp_is_reduced_cost(k, c)) {
      const int p = c - k->firstrc;
      // The reduced cost of a fixed column may have either sign.
      if (s->wlb[p] == s->wub[p]) continue;
      const int st = sol->varstat[p];
      if (st == QP_AT_LOWER && x < -t)
        *dual = std::fmax(*dual, -x);
      else if (st == QP_AT_UPPER && x > t)
        *dual = std::fmax(*dual, x);
    }
  }
  detclock_charge(env_clock(env), 2 * uint64_t(R) + 1);
}

// Starts from the working right-hand side and subtracts each column times its value.
int qp_kkt_residual_norm(vntenv *env, const vntlp *kkt, double *residual) {
  const lpdata *d = kkt->lpdata;
  const qpsimplexstate *s = kkt->qpsimplex;
  const lpsoln *sol = kkt->soln;
  const int R = d->nrows, N = d->ncols;
  detclock *clock = env_clock(env);
  std::vector<double> r;
  try {
    r.assign(s->wrhs, s->wrhs + R);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  auto sub = [&](int j, double v) {
    if (v == 0.0) return;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) r[size_t(d->matind[p])] -= v * d->matval[p];
  };
  uint64_t work = uint64_t(R) + 1;
  if (const sbset *sb = sol->sbcols)
    for (int e = sb->count - 1; e >= 0; --e) {
      // Superbasic columns take their value from the list here; the loop below gives status 3 the
      // value 0, so nothing is subtracted twice.
      const int j = sb->elem[e];
      if (j >= 0 && j < N && sol->varstat[j] == QP_FREE) sub(j, sb->val[e]), work += uint64_t(d->matcnt[j]);
    }
  for (int j = 0; j < N; ++j) {
    const int st = sol->varstat[j];
    if (st < 0 || st > 3) break;
    double v = 0.0;
    if (st == QP_BASIC)
      v = s->bpos[j] >= 0 ? sol->xbasic[s->bpos[j]] : 0.0;
    else if (st == QP_AT_UPPER)
      v = s->wub[j];
    else if (st == QP_AT_LOWER)
      v = s->wlb[j];
    sub(j, v);
    work += uint64_t(d->matcnt[j]) + 1;
  }
  detclock_charge(clock, work);
  // The residual is relative only when the right-hand side has a norm above 1, so a tiny or zero
  // one cannot inflate it.
  const double nr = qp_norm2(R, r.data(), clock), nb = qp_norm2(R, s->wrhs, clock);
  *residual = nb > 1.0 ? nr / nb : nr;
  return 0;
}
