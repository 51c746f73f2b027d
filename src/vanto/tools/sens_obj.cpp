// Ranges of objective coefficients (VNTobjsa's core): a nonbasic column
// from its reduced cost, a basic column by a dual ratio test over the row of
// B^-1 A at its basis position. That row is found either by one BTRAN per
// basic target column, or, when the targets are many, column by column with
// one FTRAN per nonbasic variable serving every target at once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "tools/sens_core.h"
#include "tools/sens_ranges.h"

namespace {

// What both methods share: duals, reduced costs and costs in user units,
// the basis position of each structural column, and the ratio-test state
// of each target.
struct obj_ranging {
  vntenv *env;
  vntlp *lp;
  const lpdata *d;
  const lpsoln *s;
  int m, n, begin, end;
  const int *select;
  double sigma;
  bool unbounded;
  std::vector<double> pi, dj, c;
  std::vector<int> pos;  // basis position of column j, -1 when nonbasic

  obj_ranging(vntenv *e, vntlp *p, int b, int en, const int *sel)
      : env(e),
        lp(p),
        d(p->lpdata),
        s(p->soln),
        m(p->lpdata->nrows),
        n(p->lpdata->ncols),
        begin(b),
        end(en),
        select(sel),
        sigma(p->lpdata->objsen),
        unbounded(p->status == VNT_STAT_UNBOUNDED) {}

  bool selected(int j) const { return !select || select[j] != 0; }

  int open() {
    if (begin > end || begin < 0 || end >= n) return VNTERR_INDEX_RANGE;
    if (!prob_has_dual_values(lp)) return VNTERR_NO_DUAL_SOLN;
    pi.assign(size_t(std::max(m, 1)), 0.0);
    dj.assign(size_t(n), 0.0);
    c.assign(size_t(end - begin + 1), 0.0);
    if (int st = prob_get_solution(env, lp, nullptr, nullptr, nullptr, pi.data(), nullptr, dj.data(), 0, m - 1, 0,
                                   n - 1))
      return st;
    if (int st = prob_get_obj(env, lp, c.data(), begin, end)) return st;
    pos.assign(size_t(n), -1);
    for (int p = 0; p < m; ++p)
      if (s->basishead[p] < n) pos[size_t(s->basishead[p])] = p;
    env_charge(env, uint64_t(m) + uint64_t(n) + 2);
    return 0;
  }

  // The nonbasic variables of the ratio test: structural and range columns
  // with bounds 1e-10 or more apart, and the slacks.
  bool in_ratio_test(int k) const {
    if (s->varstat[k] == VSTAT_BASIC) return false;
    if (k < d->ncolsext) return std::fabs(d->ub[k] - d->lb[k]) >= 1e-10;
    return k < d->ncolsslack;
  }
  // Row of the range column or slack k, and its coefficient there.
  int logical_row(int k, double *a) const {
    if (k < d->ncolsext) {
      *a = d->matval[d->matbeg[k]];
      return d->matind[d->matbeg[k]];
    }
    *a = d->slackcoef[k - d->ncolsext];
    return d->slackrow[k - d->ncolsext];
  }
  // The step of nonbasic variable k with entry alpha of the target's row
  // of B^-1 A: the change of the target's stored cost that makes the
  // reduced cost of k zero.
  double step(int k, double alpha) const {
    if (k < n) return sigma * dj[size_t(k)] / (alpha * qry_colfac(d, k));
    double a;
    const int i = logical_row(k, &a);
    if (k < d->ncolsext) return -sigma * a * pi[size_t(i)] / (alpha * qry_colfac(d, k));
    return -sigma * a * pi[size_t(i)] * qry_rowfac(d, i) / alpha;
  }
  // Narrows (dmin, dmax) by nonbasic variable k.
  void narrow(int k, double alpha, double *dmin, double *dmax) const {
    if (std::fabs(alpha) < 1e-10) return;
    const double t = step(k, alpha);
    const bool up = s->varstat[k] != VSTAT_UPPER;
    if ((alpha > 0) == up)
      *dmax = std::min(*dmax, t);
    else
      *dmin = std::max(*dmin, t);
  }

  // Range of nonbasic column j.
  void nonbasic(int j, double *lower, double *upper) const {
    const double l = d->lb[j], u = d->ub[j], cj = c[size_t(j - begin)];
    const double red = dj[size_t(j)];
    if (l > -SENS_INF && u < SENS_INF && std::fabs(l - u) < 1e-10) {
      *lower = -SENS_INF, *upper = SENS_INF;
    } else if (l <= -SENS_INF && u >= SENS_INF) {
      *lower = *upper = cj;
    } else {
      const double sgn = s->varstat[j] == VSTAT_UPPER ? -1.0 : 1.0;
      if (sgn * sigma == 1.0)
        *lower = cj - red, *upper = SENS_INF;
      else
        *lower = -SENS_INF, *upper = cj - red;
    }
  }
  // Range of basic column j from the stored-unit interval of its cost change.
  void basic(int j, double dmin, double dmax, double *lower, double *upper) const {
    if (!unbounded) {
      dmax = std::max(dmax, 0.0);
      dmin = std::min(dmin, 0.0);
    }
    const double cf = qry_colfac(d, j);
    if (dmin > -1e19) dmin *= cf;
    if (dmax < 1e19) dmax *= cf;
    if (unbounded && dmin > dmax + 1e-10) {
      *lower = SENS_INF, *upper = -SENS_INF;
      return;
    }
    const double cj = c[size_t(j - begin)];
    if (sigma > 0) {
      *lower = dmin < -1e19 ? -SENS_INF : cj + dmin;
      *upper = dmax > 1e19 ? SENS_INF : cj + dmax;
    } else {
      *lower = dmax > 1e19 ? -SENS_INF : cj - dmax;
      *upper = dmin < -1e19 ? SENS_INF : cj - dmin;
    }
  }
};

}  // namespace

bool sens_obj_uses_ftran(const vntlp *lp, int begin, int end, const int *select) {
  const lpsoln *s = lp->soln;
  int basic = 0;
  for (int j = begin; j <= end; ++j)
    if ((!select || select[j] != 0) && s->varstat[j] == VSTAT_BASIC) ++basic;
  return basic > lp->lpdata->nrows / 4;
}

int sens_obj_ranges_btran(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper) {
  obj_ranging O(env, lp, begin, end, select);
  if (int st = O.open()) return st;
  const lpdata *d = O.d;
  const int m = O.m;
  std::vector<int> rind(size_t(std::max(m, 1)));
  std::vector<double> rval(size_t(std::max(m, 1))), row(size_t(std::max(m, 1)), 0.0);
  packedvec rho{0, rind.data(), rval.data()};
  detclock *clock = env_clock(env);
  for (int j = begin; j <= end; ++j) {
    if (!O.selected(j)) continue;
    const int p = O.pos[size_t(j)];
    if (p < 0) {
      O.nonbasic(j, &lower[j - begin], &upper[j - begin]);
      continue;
    }
    util_pvec_set_unit(&rho, p);
    lu_visit(lp->factor, [&](auto *F) { lu_btran_sparse(F, &rho, &rho, clock); });
    for (int e = 0; e < rho.len; ++e) row[size_t(rho.ind[e])] = rho.val[e];
    double dmin = -SENS_INF, dmax = SENS_INF;
    uint64_t work = 0;
    for (int k = 0; k < d->ncolsslack; ++k) {
      if (!O.in_ratio_test(k)) continue;
      double alpha = 0;
      if (k < d->ncolsext) {
        for (int64_t e = d->matbeg[k]; e < d->matend[k]; ++e) alpha += row[size_t(d->matind[e])] * d->matval[e];
        work += uint64_t(d->matend[k] - d->matbeg[k]);
      } else {
        double a;
        const int i = O.logical_row(k, &a);
        alpha = row[size_t(i)] * a;
      }
      O.narrow(k, alpha, &dmin, &dmax);
    }
    for (int e = 0; e < rho.len; ++e) row[size_t(rho.ind[e])] = 0.0;
    env_charge(env, 2 * work + uint64_t(d->ncolsslack) + 3 * uint64_t(rho.len) + 2);
    O.basic(j, dmin, dmax, &lower[j - begin], &upper[j - begin]);
  }
  return 0;
}

int sens_obj_ranges_ftran(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper) {
  obj_ranging O(env, lp, begin, end, select);
  if (int st = O.open()) return st;
  const lpdata *d = O.d;
  // Targets: the basic selected columns, by basis position.
  std::vector<int> target_at(size_t(std::max(O.m, 1)), -1), targets;
  for (int j = begin; j <= end; ++j) {
    if (!O.selected(j)) continue;
    const int p = O.pos[size_t(j)];
    if (p < 0) {
      O.nonbasic(j, &lower[j - begin], &upper[j - begin]);
      continue;
    }
    target_at[size_t(p)] = int(targets.size());
    targets.push_back(j);
  }
  std::vector<double> dmin(targets.size(), -SENS_INF), dmax(targets.size(), SENS_INF);
  if (!targets.empty()) {
    sens_basis B(env, lp);
    for (int k = 0; k < d->ncolsslack; ++k) {
      if (!O.in_ratio_test(k)) continue;
      packedvec col;
      spx_get_column(lp, k, &col);
      B.ftran(col);
      uint64_t work = 0;
      B.for_each_entry([&](int p, double alpha) {
        ++work;
        const int t = target_at[size_t(p)];
        if (t >= 0) O.narrow(k, alpha, &dmin[size_t(t)], &dmax[size_t(t)]);
      });
      env_charge(env, 3 * work + 2);
    }
  }
  for (size_t t = 0; t < targets.size(); ++t) {
    const int j = targets[t];
    O.basic(j, dmin[t], dmax[t], &lower[j - begin], &upper[j - begin]);
  }
  return 0;
}

int sens_obj_ranges(vntenv *env, vntlp *lp, int begin, int end, const int *select, double *lower, double *upper) {
  if (begin > end || begin < 0 || end >= lp->lpdata->ncols) return VNTERR_INDEX_RANGE;
  return sens_obj_uses_ftran(lp, begin, end, select) ? sens_obj_ranges_ftran(env, lp, begin, end, select, lower, upper)
                                                     : sens_obj_ranges_btran(env, lp, begin, end, select, lower, upper);
}
