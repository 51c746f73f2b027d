// VNTqpindefcertificate: a unit vector x with s·x'Qx < 0 that proves the
// quadratic objective is not convex, from the cheapest source that gives
// one: a diagonal entry of the wrong sign, a negative 2x2 principal minor,
// or a negative pivot of the factor of s·Q.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "qp/qp_factor.h"
#include "qp/qp_store.h"
#include "vanto/vanto.h"

namespace {

// Fills x (already cleared) with a certificate. 0 or a failure status.
int find_certificate(vntenv *env, vntlp *lp, double *x) {
  detclock *clock = env_clock(env);
  const int32_t n = lp->lpdata->ncols;
  const double s = lp->lpdata->objsen;
  qpdata *qp = lp->qp;
  const qmatrix *q = qp->qmat;
  const double *dg = q->qdiag;

  // A diagonal entry of the wrong sign.
  detclock_charge(clock, uint64_t(n));
  for (int32_t j = 0; j < n; ++j)
    if (s * dg[j] < -1e-10) {
      x[j] = 1.0;
      return 0;
    }
  if (q->diagonly) return VNTERR_Q_NOT_INDEF;

  // A negative 2x2 principal minor (absolute test).
  for (int32_t i = 0; i < n; ++i) {
    const int64_t b = q->qbeg[i], e = b + q->qcnt[i];
    detclock_charge(clock, uint64_t(e - b) + 1);
    for (int64_t p = b; p < e; ++p) {
      const int32_t j = q->qind[p];
      const double v = q->qval[p];
      if (dg[i] * dg[j] - v * v >= -1e-10) continue;
      const double w = s * v;
      if (s * dg[i] > 0) {
        x[i] = w, x[j] = -s * dg[i];
      } else if (s * dg[j] > 0) {
        x[i] = -s * dg[j], x[j] = w;
      } else {
        x[i] = w > 0 ? -1.0 : 1.0, x[j] = 1.0;
      }
      return 0;
    }
  }

  // A negative pivot of the factor of s·Q.
  if (!qp->qfac || !qp->qfac->factor)
    if (int st = qp_factor_q(env, qp, int(s))) return st;
  const qfactor *qf = qp->qfac;
  cholfactor *F = qf->factor;
  const int32_t k = qf->dim;
  int32_t best = -1;
  double bestratio = 0.0;
  detclock_charge(clock, uint64_t(k));
  for (int32_t p = 0; p < k; ++p) {
    const double d = F->diag[p];
    if (!(d < 1e-10)) continue;
    const double a = s * dg[q->qcols[qf->order[p]]];
    const double r = d / a;
    if (r < bestratio) bestratio = r, best = p;
  }
  if (best < 0) return VNTERR_Q_NOT_INDEF;
  std::vector<double> y(size_t(k), 0.0);
  y[size_t(best)] = 1.0;
  if (int st = chol_backward_solve(F, y.data(), clock)) return st;
  for (int32_t p = 0; p < k; ++p) x[q->qcols[qf->order[p]]] = y[size_t(p)];
  detclock_charge(clock, uint64_t(k));
  return 0;
}

int certificate(vntenv *env, vntlp *lp, double *x) {
  if (int st = prob_complete(env, lp)) return st;
  if (!lp->qp) return VNTERR_NOT_QP;
  const lpdata *d = lp->lpdata;
  if (int st = qp_grow_q_capacity(lp, std::max({d->colspace, d->ncolsext, d->ncols, 1}), 0)) return st;
  const int32_t n = lp->lpdata->ncols;
  std::memset(x, 0, sizeof(double) * size_t(n));
  int st = find_certificate(env, lp, x);
  if (st != 0) {
    std::memset(x, 0, sizeof(double) * size_t(n));
    return st;
  }
  double norm = 0.0;
  for (int32_t j = 0; j < n; ++j) norm += x[j] * x[j];
  norm = std::sqrt(norm);
  for (int32_t j = 0; j < n; ++j) x[j] /= norm;
  detclock_charge(env_clock(env), 2 * uint64_t(n));
  return 0;
}

struct certjob {
  VNTCLPptr lp;
  double *x;
};

int certificate_team_body(vntenv *env, void *data) {
  const auto *job = static_cast<const certjob *>(data);
  return VNTqpindefcertificate(env, job->lp, job->x);
}

}  // namespace

int VNTqpindefcertificate(VNTCENVptr env, VNTCLPptr lp, double *x) {
  vntenv *e = const_cast<vntenv *>(env);
  if (env_handle_ok(e) && env_is_outermost(e)) {
    // Run on a team of its own so that the factorization can use it; the
    // inner call reports its failures.
    certjob job{lp, x};
    const int st = thr_run_team(e, &job, certificate_team_body, VNTEgetmaxthreads(env), thr_deterministic(e), 0);
    mem_thread_cache_release();
    return st < 0 ? -st : st;
  }
  api_frame f(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = f.check_prob_redirect(&q)) return f.ret(st);
  if (!q->qp) return f.ret(VNTERR_NOT_QP);
  if (!x) return f.ret(VNTERR_BAD_ARGUMENT);
  return f.run([&] { return certificate(e, q, x); });
}
