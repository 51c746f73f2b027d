// Dual-side quality measures: reduced costs and row duals with their sign
// infeasibilities, and the dual residual c - A'pi - d. Duals are judged in
// minimization form with the sign sigma (the objective sense, or +1 for a
// simplex solution its own method has not confirmed, whose getters deliver
// the duals without the sense factor). Scaled values: d_j / c_j, pi_i r_i.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality_util.h"

namespace {

int need_duals(const vntlp *lp) {
  if (prob_is_mip(lp)) return VNTERR_NOT_FOR_MIP;
  if (!prob_has_dual_values(lp)) return VNTERR_NO_DUAL_SOLN;
  return 0;
}

}  // namespace

double qual_sigma(const vntlp *lp) {
  if (prob_simplex_soln_unconfirmed(lp)) return 1.0;
  return lp->lpdata->objsen < 0 ? -1.0 : 1.0;
}

int quality_reduced_cost(vntenv *env, vntlp *lp, qpair *absd, qpair *viol) {
  *absd = qpair{};
  *viol = qpair{};
  if (int st = need_duals(lp)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  std::vector<double> dj(static_cast<size_t>(n));
  if (n > 0)
    if (int st = prob_get_dj(env, lp, dj.data(), 0, n - 1)) return st;
  const bool simplex = prob_has_lp_simplex_soln(lp) != 0;
  const int32_t *stat = simplex ? lp->soln->varstat : nullptr;
  const double sg = qual_sigma(lp);
  const bool sc = qual_scaled(d);
  for (int32_t j = 0; j < n; ++j) {
    const double dv = dj[size_t(j)], cj = qry_colfac(d, j);
    absd->unscaled.offer(std::fabs(dv), j);
    if (sc) absd->scaled.offer(std::fabs(dv / cj), j);
    const double lb = d->lb[j], ub = d->ub[j];
    double v = 0.0;
    if (lb <= -PROB_INFBOUND) {
      v = ub >= PROB_INFBOUND ? std::fabs(sg * dv) : sg * dv;
    } else if (ub >= PROB_INFBOUND) {
      v = -sg * dv;
    } else if (ub - lb < 1e-10 || !stat) {
      v = 0.0;
    } else {
      switch (stat[j]) {
        case VSTAT_BASIC: v = 0.0; break;
        case VSTAT_LOWER: v = -sg * dv; break;
        case VSTAT_UPPER: v = sg * dv; break;
        default: v = std::fabs(sg * dv); break;
      }
    }
    viol->unscaled.offer(v, j);
    if (sc) viol->scaled.offer(v / cj, j);
  }
  if (!sc) {
    absd->scaled = absd->unscaled;
    viol->scaled = viol->unscaled;
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  if (vntlp *c = qual_kkt_child(lp)) {
    const int32_t m = d->nrows, base = n + 2 * m;
    return n > 0 ? quality_kkt_reduced_cost(env, c, base, base + n - 1, base, &absd->scaled, &viol->scaled) : 0;
  }
  return 0;
}

int quality_pi(vntenv *env, vntlp *lp, qpair *abspi, qpair *viol) {
  *abspi = qpair{};
  *viol = qpair{};
  if (int st = need_duals(lp)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  std::vector<double> pi(static_cast<size_t>(m));
  if (m > 0)
    if (int st = prob_get_pi(env, lp, pi.data(), 0, m - 1)) return st;
  uint64_t work = 3 * uint64_t(m) + 1;
  // Ranged rows of a simplex solution are judged by their range column: at
  // its upper bound like an 'L' row, otherwise like a 'G' row. Without that
  // information a ranged row gives no violation.
  std::vector<char> sense(d->sense, d->sense + m);
  const bool simplex = prob_has_lp_simplex_soln(lp) != 0;
  if (simplex && d->ncolsext > d->ncols && lp->soln->varstat) {
    for (int32_t j = d->ncols; j < d->ncolsext; ++j) {
      const int32_t i = d->matind[d->matbeg[j]];
      sense[size_t(i)] = lp->soln->varstat[j] == VSTAT_UPPER ? 'l' : 'g';
    }
    work += 2 * uint64_t(m) + 2 * uint64_t(d->ncolsext - d->ncols) + 2;
  }
  const double sg = qual_sigma(lp);
  const bool sc = qual_scaled(d);
  for (int32_t i = 0; i < m; ++i) {
    const double p = pi[size_t(i)], ri = qry_rowfac(d, i);
    abspi->unscaled.offer(std::fabs(p), i);
    if (sc) abspi->scaled.offer(std::fabs(p * ri), i);
    double h = 0.0;
    switch (sense[size_t(i)]) {
      case 'L':
      case 'l': h = sg * p; break;
      case 'G':
      case 'g': h = -sg * p; break;
      default: break;
    }
    viol->unscaled.offer(h, i);
    if (sc) viol->scaled.offer(h * ri, i);
  }
  if (!sc) {
    abspi->scaled = abspi->unscaled;
    viol->scaled = viol->unscaled;
  }
  env_charge(env, work);
  if (vntlp *c = qual_kkt_child(lp)) {
    // The slack of row i is child column n + i: its status decides.
    const int32_t n = d->ncols, base = n + 2 * m;
    return m > 0 ? quality_kkt_reduced_cost(env, c, base + n, base + n + m - 1, base, &abspi->scaled, &viol->scaled)
                 : 0;
  }
  return 0;
}

int quality_dual_residual(vntenv *env, vntlp *lp, qpair *res) {
  *res = qpair{};
  if (int st = need_duals(lp)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const bool sc = qual_scaled(d);
  const lpsoln *s = lp->soln;
  if (prob_has_lp_simplex_soln(lp) && s->basishead && s->pi) {
    // Basic variables only: o = (cost kept for the basic variable) - pi'a_h
    // with the record's own (stored, scaled) duals.
    uint64_t work = 4 * uint64_t(m) + 1;
    for (int32_t k = 0; k < m; ++k) {
      const int32_t h = s->basishead[k];
      long double o = 0.0L;
      int64_t index = 0;
      double unsc = 1.0;  // unscaled value = o * unsc
      if (h >= 0 && h < d->ncolsext) {
        o = static_cast<long double>(s->bcost ? s->bcost[k] : (h < n ? d->obj[h] : 0.0));
        const int64_t beg = d->matbeg[h], end = beg + d->matcnt[h];
        for (int64_t p = beg; p < end; ++p) o -= static_cast<long double>(s->pi[d->matind[p]] * d->matval[p]);
        work += 3 * uint64_t(end - beg) + 1;
        unsc = qry_colfac(d, h);
        index = h < n ? h : -int64_t(d->matind[beg]) - 1;
      } else if (h >= d->ncolsext && h < d->ncolsslack) {
        const int32_t i = d->slackrow[h - d->ncolsext];
        o = static_cast<long double>(s->bcost ? s->bcost[k] : 0.0);
        o -= static_cast<long double>(s->pi[i] * d->slackcoef[h - d->ncolsext]);
        unsc = 1.0 / qry_rowfac(d, i);
        index = -int64_t(i) - 1;
      } else {
        continue;  // an artificial column carries no dual residual
      }
      const double ov = static_cast<double>(o);
      if (sc) {
        res->scaled.offer(std::fabs(ov), index);
        res->unscaled.offer(std::fabs(ov * unsc), index);
      } else {
        res->unscaled.offer(std::fabs(ov), index);
      }
    }
    if (!sc) res->scaled = res->unscaled;
    env_charge(env, work);
    return 0;
  }
  // Any other solution: every column, in the user's units formed on the fly.
  std::vector<double> pi(static_cast<size_t>(m)), dj(static_cast<size_t>(n));
  if (m > 0)
    if (int st = prob_get_pi(env, lp, pi.data(), 0, m - 1)) return st;
  if (n > 0)
    if (int st = prob_get_dj(env, lp, dj.data(), 0, n - 1)) return st;
  const double sg = qual_sigma(lp);
  uint64_t work = 7 * uint64_t(n) + 2;
  // With a quadratic objective: + sigma (Qx)_j.
  struct qx_sum {
    const std::vector<double> *x;
    std::vector<long double> qx;
    uint64_t terms = 0;
  } q;
  std::vector<double> x;
  if (prob_is_qp(lp)) {
    x.assign(size_t(n), 0.0);
    if (n > 0)
      if (int st = prob_get_x(env, lp, x.data(), 0, n - 1)) return st;
    q.x = &x;
    q.qx.assign(size_t(n), 0.0L);
    pre_for_each_q_entry(
        lp,
        [](void *ctx, int32_t i, int32_t j, double v) {
          auto *c = static_cast<qx_sum *>(ctx);
          c->qx[size_t(j)] += static_cast<long double>(v) * (*c->x)[size_t(i)];
          ++c->terms;
        },
        &q);
    work += q.terms;
  }
  for (int32_t j = 0; j < n; ++j) {
    const double cj = qry_colfac(d, j);
    long double rho = static_cast<long double>(sg * (d->obj[j] * cj - dj[size_t(j)]));
    if (!q.qx.empty()) rho += static_cast<long double>(sg) * q.qx[size_t(j)];
    const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
    for (int64_t p = beg; p < end; ++p) {
      const int32_t i = d->matind[p];
      const double a = d->matval[p] * qry_rowfac(d, i) * cj;
      rho -= static_cast<long double>(sg * pi[size_t(i)]) * static_cast<long double>(a);
    }
    work += 3 * uint64_t(end - beg);
    res->unscaled.offer(static_cast<double>(std::fabs(rho)), j);
  }
  res->scaled = res->unscaled;
  env_charge(env, work);
  if (vntlp *c = qual_kkt_child(lp))
    return quality_kkt_primal_residual(env, c, m, n + 2 * m - 1, 2 * n + 3 * m - 1, &res->scaled);
  return 0;
}
