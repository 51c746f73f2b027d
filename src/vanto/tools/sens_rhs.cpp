// Ranges of right-hand sides (VNTrhssa's core) and of the lower and upper
// limits of rows (VNTErangesa's core): one FTRAN of a unit vector per
// nonbasic row, the ratio test over the limit table, the result in user
// units.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "lp/lpopt_binv.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "tools/sens_core.h"
#include "tools/sens_ranges.h"

int sens_rhs_ranges(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper) {
  sens_basis B(env, lp);
  B.build_limits();
  const lpdata *d = B.d;
  for (int i = begin; i <= end; ++i) {
    if (select && select[i] == 0) continue;
    double tmin, tmax;
    B.rhs_step(i, &tmin, &tmax);
    const double b = d->rhs[i];
    double lo = b + std::min(tmin, 0.0), hi = b + std::max(tmax, 0.0);
    if (std::fabs(lo) < 1e-10) lo = 0.0;
    if (std::fabs(hi) < 1e-10) hi = 0.0;
    lower[i - begin] = lo < -1e19 ? -SENS_INF : lo * qry_rowfac(d, i);
    upper[i - begin] = hi > 1e19 ? SENS_INF : hi * qry_rowfac(d, i);
  }
  env_charge(env, 4 * uint64_t(end - begin + 1) + 2);
  return 0;
}

namespace {

// Coefficient of logical variable h (range column, slack or artificial
// column) in its row.
double logical_coef(const lpdata *d, int h) {
  if (h < d->ncolsext) return d->matval[d->matbeg[h]];
  if (h < d->ncolsslack) return d->slackcoef[h - d->ncolsext];
  return 1.0;
}

// The limit a nonbasic row sits at: 0 the lower one, 2 the upper one. A
// ranged row sits where its range column does in the final basis. Both
// limits of an equality row are its right-hand side; the side is the one
// its dual asks for (as a ranged row it would sit at its lower limit with a
// nonnegative dual of the internal minimisation, else at its upper one), so
// that moving the other limit keeps the basis optimal as well; a zero dual
// leaves the row status of the basis record.
int row_status(const vntlp *lp, const std::vector<int> &rangecol, int i) {
  if (rangecol[size_t(i)] >= 0) return lp->soln->varstat[rangecol[size_t(i)]];
  if (const double *pi = lp->soln->pi) {
    if (pi[i] > 0) return VSTAT_LOWER;
    if (pi[i] < 0) return VSTAT_UPPER;
  }
  if (lp->basis && lp->basis->rstat) return lp->basis->rstat[i];
  return VSTAT_LOWER;
}

}  // namespace

int sens_row_limit_ranges(vntenv *env, vntlp *lp, int begin, int end, double *lblower, double *lbupper, double *ublower,
                          double *ubupper) {
  sens_basis B(env, lp);
  B.build_limits();
  const lpdata *d = B.d;
  const lpsoln *s = B.s;
  const int m = B.m;
  const double eps = env->gen->EPRHS;
  // Basis position of each row's logical (-1: nonbasic) and the range
  // column of each ranged row.
  std::vector<int> pos(size_t(std::max(m, 1)), -1), rangecol(size_t(std::max(m, 1)), -1);
  for (int p = 0; p < m; ++p) {
    const int h = s->basishead[p];
    if (h < d->ncols) continue;
    const int r = lpopt_logical_row(lp, h);
    if (r >= 0) pos[size_t(r)] = p;
  }
  for (int j = d->ncols; j < d->ncolsext; ++j) rangecol[size_t(d->matind[d->matbeg[j]])] = j;
  env_charge(env, 3 * uint64_t(m) + uint64_t(d->ncolsext - d->ncols) + 2);
  for (int i = begin; i <= end; ++i) {
    const double R = qry_rowfac(d, i);
    const double b = d->rhs[i] * R;
    const char sense = d->sense[i];
    const double r = sense == 'R' && d->rngval ? d->rngval[i] : 0.0;
    // The row's limits in user units.
    const double L = sense == 'L' ? -SENS_INF : b + std::min(r, 0.0);
    const double U = sense == 'G' ? SENS_INF : b + std::max(r, 0.0);
    double out[4];
    const int p = pos[size_t(i)];
    if (p >= 0) {
      const int h = s->basishead[p];
      const double x = s->xbasic[p] * lpopt_pos_to_user(lp, h);
      const double a = b - (logical_coef(d, h) > 0 ? x : -x);
      if (a < L - eps) {
        out[0] = a, out[1] = SENS_INF, out[2] = a, out[3] = SENS_INF;
      } else {
        out[0] = -SENS_INF, out[1] = a;
        if (a > U + eps)
          out[2] = -SENS_INF, out[3] = a;
        else
          out[2] = a, out[3] = SENS_INF;
      }
    } else {
      double tmin, tmax;
      B.rhs_step(i, &tmin, &tmax);
      const int st = row_status(lp, rangecol, i);
      // The limit the row sits at: b, or for a ranged row b plus the value
      // its range column sits at.
      double base = b;
      if (rangecol[size_t(i)] >= 0) {
        const int j = rangecol[size_t(i)];
        base = b + (st == VSTAT_UPPER ? qry_unscale_ub(d, j) : qry_unscale_lb(d, j));
      }
      const double Lp = tmin <= -1e19 ? -SENS_INF : base + tmin * R;
      const double Up = tmax >= 1e19 ? SENS_INF : base + tmax * R;
      switch (sense) {
        case 'L': out[0] = -SENS_INF, out[1] = b, out[2] = Lp, out[3] = Up; break;
        case 'G': out[0] = Lp, out[1] = Up, out[2] = b, out[3] = SENS_INF; break;
        case 'E':
          if (st == VSTAT_LOWER)
            out[0] = Lp, out[1] = b, out[2] = b, out[3] = SENS_INF;
          else
            out[0] = -SENS_INF, out[1] = b, out[2] = b, out[3] = Up;
          break;
        default:
          if (st == VSTAT_LOWER)
            out[0] = Lp, out[1] = Up, out[2] = Lp, out[3] = SENS_INF;
          else
            out[0] = -SENS_INF, out[1] = Up, out[2] = Lp, out[3] = Up;
          out[1] = std::min(out[1], U);
          out[2] = std::max(out[2], L);
          break;
      }
    }
    lblower[i - begin] = out[0];
    lbupper[i - begin] = out[1];
    ublower[i - begin] = out[2];
    ubupper[i - begin] = out[3];
  }
  env_charge(env, 8 * uint64_t(end - begin + 1) + 2);
  return 0;
}
