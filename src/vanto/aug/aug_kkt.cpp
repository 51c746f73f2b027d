// The augmented matrix: diagonal, regularization and inertia correction,
// factorization dispatch, products, and the Newton solve.
#include "aug/aug_kkt.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "aug/aug_indef.h"
#include "aug/aug_ldl.h"
#include "aug/aug_refine.h"
#include "aug/aug_work.h"
#include "base/env.h"
#include "base/mem.h"
#include "indef/indef_solver.h"
#include "qp/qp_store.h"

namespace {

// v / d unless that overflows (d < 1 and v > DBL_MAX * d).
inline bool safe_div(double v, double d, double *out) {
  // For d >= 1 the quotient cannot exceed v, so only d < 1 is tested. With d = 1e-10 the limit is
  // about 1.8e298, so v = 1e300 is refused and *out stays untouched; a positive v over d = 0 is
  // refused too. v is taken as nonnegative.
  if (d < 1.0 && v > DBL_MAX * d) return false;
  *out = v / d;
  return true;
}

// out[j] += f * (Q v)_j over the structural columns, leaving out fixed
// columns on both sides when `skipfixed`.
void add_q_times(const augview &a, const double *v, double *out, double f, bool skipfixed) {
  const qmatrix *q = a.q;
  if (!q) return;
  const int32_t ns = a.ns < q->colcap ? a.ns : q->colcap;
  if (q->diagonly || !q->qbeg) {
    if (!q->qdiag) return;
    for (int32_t j = 0; j < ns; ++j)
      if (!(skipfixed && aug_fixed(a, j))) out[j] += f * q->qdiag[j] * v[j];
    return;
  }
  for (int32_t j = 0; j < ns; ++j) {
    if (skipfixed && aug_fixed(a, j)) continue;
    const double vj = v[j];
    if (vj == 0.0) continue;
    for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) {
      const int32_t r = q->qind[p];
      // Leaving out the row as well as the column of a fixed variable matches the entries that
      // aug_assemble_column skips.
      if (skipfixed && aug_fixed(a, r)) continue;
      out[r] += f * q->qval[p] * vj;  // Q is symmetric: column j times v_j
    }
  }
}

}  // namespace

int aug_build_diagonal(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  double *diag = work->diag;
  for (int32_t j = 0; j < n; ++j) {
    if (aug_fixed(a, j)) {
      diag[j] = -1.0;
      continue;
    }
    double d = 0.0, q = 0.0;
    if (aug_has_lower(a, j)) {
      if (!safe_div(it->z[j], it->x[j] - a.lb[j], &q)) return 6;
      d += q;
    }
    if (aug_has_upper(a, j)) {
      if (!safe_div(it->w[j], it->t[j], &q)) return 6;
      d += q;
    }
    // Example: x - l = 0.5 with z = 2 gives 4, t = 4 with w = 1 gives 0.25, so the entry is -4.25.
    diag[j] = -d;
  }
  for (int32_t i = 0; i < m; ++i) {
    double q = 0.0;
    if (aug_slack_sign(a, i) != 0.0 && !safe_div(it->x[n + i], it->z[n + i], &q)) return 6;
    diag[n + i] = q;
  }
  env_charge(env, uint64_t(2 * (n + m) + 1));
  return 0;
}

// Changes diag in place, so repeated calls add up; aug_build_diagonal has to refill diag before
// each new pair of values. Both shifts push an entry towards the sign its pivot should have,
// negative for columns and positive for rows.
void aug_apply_regularization(vntenv *env, const vntlp *lp, augwork *work, double preg, double dreg) {
  const augview a = aug_view(lp);
  for (int32_t j = 0; j < a.n; ++j)
    if (work->symb.colflags[j] & 1) work->diag[j] -= preg;
  for (int32_t i = 0; i < a.m; ++i)
    if (aug_slack_sign(a, i) == 0.0) work->diag[a.n + i] += dreg;
  env_charge(env, uint64_t(a.n + a.m + 1));
}

int aug_factor(vntenv *env, const vntlp *lp, augwork *work, int withq) {
  // Hidden 3033 = 1: the sparse indefinite solver; otherwise the built-in
  // supernodal factorization.
  if (work->useindef == 1) return aug_indef_factor(env, lp, work, withq);
  // aug_inertia and aug_solve_factor choose the solver by what aug_indef_solver returns, not by
  // useindef, so a sparse solver left from an earlier factorization has to go before the built-in
  // factor takes over.
  aug_indef_release(work, env);
  return aug_blk_factor(env, lp, work, withq);
}

void aug_inertia(vntenv *env, const augwork *work, int32_t *pos, int32_t *neg, int32_t *zero) {
  *pos = *neg = *zero = 0;
  if (const indefsolver *sv = aug_indef_solver(work)) {
    indef_inertia(env, sv, pos, neg, zero);
    return;
  }
  aug_blk_inertia(work, pos, neg, zero);
  env_charge(env, uint64_t(work->symb.ntotal) + 1);
}

int aug_solve_factor(vntenv *env, const augwork *work, double *v) {
  if (indefsolver *sv = aug_indef_solver(work)) {
    // A refinement that ended on its step limit or a stalled residual still
    // delivers its solution (and the next factorization escalates); only
    // out-of-memory is an error.
    const int st = indef_solve(env, sv, v);
    return st == INDEF_REFINE_STEPS || st == INDEF_REFINE_STALLED ? 0 : st;
  }
  aug_blk_forward(work, v);
  aug_blk_diagonal(work, v);
  aug_blk_backward(work, v);
  env_charge(env, uint64_t(work->symb.fillnz) * 4 + 1);
  return 0;
}

int aug_correct_inertia(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  int32_t pos = 0, neg = 0, zero = 0;
  work->preg = work->dreg = 0.0;
  work->inertiafactors = 0;
  aug_inertia(env, work, &pos, &neg, &zero);
  // Without Q the factor is kept whatever its inertia.
  if (!a.q || (pos == m && neg == n && zero == 0)) {
    work->rhop *= 0.25;
    work->rhod *= 0.25;
    return 0;
  }
  const double rp = work->rhop, rd = work->rhod;
  // The search starts at a third of the remembered value. With rd = 3e-6 the trials are about
  // 1e-6, 8e-6 and 6.4e-5; with rd = 0 they are 1e-12, 1e-10 and 1e-8.
  const double rp3 = 0.333333 * rp, rd3 = 0.333333 * rd;
  const double fp = std::fmax(rp3, 1e-20), fd = std::fmax(rd3, 1e-12);
  double dp = 0.0, dd = 0.0, dual = 0.0;
  int status = 0;
  for (int k = 0;; ++k) {
    // The two tests are independent and may both fire in one round. With n = 3 and m = 2, the
    // inertia (1+, 4-, 0) raises only dd, (3+, 2-, 0) only dp, and a zero pivot as in (2+, 2-, 1)
    // only dd.
    if (neg > n || pos + zero < m || zero > 0) {
      if (rd != 0.0)
        dd = dd != 0.0 ? 8.0 * dd : fd;
      else
        dd = dd != 0.0 ? 100.0 * dd : 1e-12;
      dd = std::fmax(rd3, std::fmax(1e-12, std::fmin(dd, 1e10)));
    }
    if (pos > m || neg + zero < n) {
      if (rp != 0.0)
        dp = dp != 0.0 ? 8.0 * dp : fp;
      else
        dp = dp != 0.0 ? 100.0 * dp : 1e-20;
      dp = std::fmax(rp3, std::fmax(1e-20, std::fmin(dp, 1e20)));
    }
    // The dual term fades as the iterate converges: it is scaled by the fourth root of the mean
    // complementarity product. A mean of 1e-8 gives the factor 0.01, so dd = 1e-6 is applied as
    // 1e-8.
    dual = it->npairs > 0 ? std::pow(it->complsum / it->npairs, 0.25) * dd : 0.0;
    // Refilled from the iterate in each round, because diag still holds the shifts of the round
    // before.
    status = aug_build_diagonal(env, lp, it, work);
    if (status != 0) break;
    aug_apply_regularization(env, lp, work, dp, dual);
    status = aug_factor(env, lp, work, 1);
    ++work->inertiafactors;
    if (status != 0) break;
    aug_inertia(env, work, &pos, &neg, &zero);
    // Besides the right inertia, the twentieth factorization or dp at its cap of 1e20 ends the
    // search; the last factor is then kept with status 0.
    if ((pos == m && neg == n && zero == 0) || k + 1 == 20 || !(dp < 1e20)) break;
  }
  // A side that was not raised stores 0, so its next search starts from the fixed minimum. rhod
  // remembers the unscaled dd, while dreg is what was really added to the diagonal.
  work->rhop = dp;
  work->rhod = dd;
  work->preg = dp;
  work->dreg = dual;
  return status;
}

void aug_assemble_column(const vntlp *lp, const augwork *work, int32_t index, const int32_t *pos, double *col,
                         int withq, int withdiag) {
  const augview a = aug_view(lp);
  const int32_t n = a.n;
  // Everything here is added, not assigned: during the built-in factorization col already holds
  // the updates from the descendants.
  if (withdiag && pos[index] >= 0) col[pos[index]] += work->diag[index];
  if (index < n) {
    const int32_t j = index;
    if (aug_fixed(a, j)) return;
    const qmatrix *q = a.q;
    if (withq && q && j < a.ns && j < q->colcap) {
      if (q->diagonly || !q->qbeg) {
        if (q->qdiag && pos[j] >= 0) col[pos[j]] += -a.sigma * q->qdiag[j];
      } else {
        for (int64_t p = q->qbeg[j]; p < q->qbeg[j] + q->qcnt[j]; ++p) {
          const int32_t r = q->qind[p];
          if (pos[r] >= 0 && !aug_fixed(a, r)) col[pos[r]] += -a.sigma * q->qval[p];
        }
      }
    }
    for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p)
      if (pos[n + a.matind[p]] >= 0) col[pos[n + a.matind[p]]] += a.matval[p];
  } else {
    const int32_t i = index - n;
    for (int64_t p = work->rowbeg[i]; p < work->rowbeg[i + 1]; ++p) {
      const int32_t j = work->rowcol[p];
      if (pos[j] >= 0 && !aug_fixed(a, j)) col[pos[j]] += work->rowval[p];
    }
  }
}

void aug_mult_at(const vntlp *lp, const double *y, double *out) {
  const augview a = aug_view(lp);
  for (int32_t j = 0; j < a.n; ++j) {
    double s = 0.0;
    for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p) s += a.matval[p] * y[a.matind[p]];
    out[j] = s;
  }
  for (int32_t i = 0; i < a.m; ++i) out[a.n + i] = aug_slack_sign(a, i) * y[i];
}

void aug_mult_a(const vntlp *lp, const double *v, double *out, int withslack) {
  const augview a = aug_view(lp);
  for (int32_t i = 0; i < a.m; ++i) out[i] = withslack ? aug_slack_sign(a, i) * v[a.n + i] : 0.0;
  for (int32_t j = 0; j < a.n; ++j) {
    const double vj = v[j];
    if (vj == 0.0) continue;
    for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p) out[a.matind[p]] += a.matval[p] * vj;
  }
}

void aug_mult_kkt(const vntlp *lp, const augwork *work, const double *v, double *out) {
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m;
  for (int32_t i = 0; i < m; ++i) out[n + i] = work->diag[n + i] * v[n + i];
  for (int32_t j = 0; j < n; ++j) {
    out[j] = work->diag[j] * v[j];
    // A fixed column is only its diagonal here, as in the factor. aug_mult_a and aug_mult_at keep
    // such columns, because they multiply by A itself.
    if (aug_fixed(a, j)) continue;
    double s = 0.0;
    for (int64_t p = a.matbeg[j]; p < a.matend[j]; ++p) {
      s += a.matval[p] * v[n + a.matind[p]];
      out[n + a.matind[p]] += a.matval[p] * v[j];
    }
    out[j] += s;
  }
  add_q_times(a, v, out, -a.sigma, true);
}

void aug_sub_q_times(const vntlp *lp, const double *v, double *out) {
  const augview a = aug_view(lp);
  add_q_times(a, v, out, -a.sigma, false);
}

int aug_solve_newton(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work, int mode, int regterm) {
  if (!(mode & 1)) return 0;
  const augview a = aug_view(lp);
  const int32_t n = a.n, m = a.m, N = n + m;
  double *v = static_cast<double *>(mem_alloc(size_t(N > 0 ? N : 1) * sizeof(double)));
  if (!v) return VNTERR_NO_MEMORY;
  const double *x = it->x, *z = it->z, *t = it->t, *w = it->w;
  for (int32_t j = 0; j < n; ++j) {
    if (aug_fixed(a, j)) {
      v[j] = 0.0;
      continue;
    }
    double r = work->rd[j];
    // work->dx still holds the previous direction here and is overwritten only by the copy below.
    // The term offsets the -preg in the factored diagonal: if the new dx equals the old one, the
    // shift cancels out.
    if (regterm && (work->symb.colflags[j] & 1)) r -= work->preg * work->dx[j];
    // dz, dt and dw are eliminated by the same formulas that recover them after the solve;
    // changing one place without the other breaks the direction.
    if (aug_has_lower(a, j)) r -= work->rcl[j] / (x[j] - a.lb[j]);
    if (aug_has_upper(a, j)) r += (work->rcu[j] - (a.ub[j] - x[j]) * w[j]) / t[j] + w[j];
    v[j] = r;
  }
  for (int32_t i = 0; i < m; ++i) {
    double r = work->rp[i];
    const double g = aug_slack_sign(a, i);
    // Eliminates the slack step, whose coefficient s / z is the diag_s entry; since g is 1 or -1,
    // g * g drops out.
    if (g != 0.0) r += g * x[n + i] / z[n + i] * work->rd[n + i] - g * work->rcl[n + i] / z[n + i];
    v[n + i] = r;
  }
  double *sol = work->dx;
  // The solve works in place, and aug_refine still needs the right-hand side, so v is kept until
  // the refinement is over.
  std::memcpy(sol, v, size_t(N) * sizeof(double));
  int status = aug_solve_factor(env, work, sol);
  // Only out-of-memory counts; accuracy reports of a solve still deliver
  // their solution.
  if (status == VNTERR_NO_MEMORY) {
    mem_free(&v);
    return status;
  }
  status = aug_refine(env, lp, work, sol, v);
  mem_free(&v);
  if (status == VNTERR_NO_MEMORY) return status;
  // The row half of sol holds dy after the solve. It is saved to work->dy first, then the same
  // entry is replaced by the slack step computed from it.
  for (int32_t i = 0; i < m; ++i) {
    const double dyi = sol[n + i];
    work->dy[i] = dyi;
    const double g = aug_slack_sign(a, i);
    sol[n + i] = g != 0.0 ? (g * x[n + i] * dyi - x[n + i] * work->rd[n + i] + work->rcl[n + i]) / z[n + i] : 0.0;
  }
  for (int32_t j = 0; j < n; ++j) {
    if (aug_fixed(a, j)) sol[j] = 0.0;
    work->dz[j] = aug_has_lower(a, j) ? (work->rcl[j] - z[j] * sol[j]) / (x[j] - a.lb[j]) : 0.0;
    if (aug_has_upper(a, j)) {
      // Closes the upper bound exactly at a full step. With u = 10, x = 4, t = 5 and dx = 1, dt is
      // 0 and t + dt = 5 = u - (x + dx). With w = 2 and rcu = 3, dw is 0.6, so w dt + t dw gives
      // rcu back.
      work->dt[j] = a.ub[j] - x[j] - t[j] - sol[j];
      work->dw[j] = (work->rcu[j] - (a.ub[j] - x[j] - sol[j]) * w[j]) / t[j] + w[j];
    } else {
      work->dt[j] = work->dw[j] = 0.0;
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    work->dz[n + i] = aug_slack_sign(a, i) != 0.0 ? (work->rcl[n + i] - z[n + i] * sol[n + i]) / x[n + i] : 0.0;
    work->dt[n + i] = work->dw[n + i] = 0.0;
  }
  env_charge(env, uint64_t(6 * N + 1));
  return 0;
}
