// The KKT rule of the quality measures: a QP solved by the primal or dual
// simplex was solved on the KKT child problem of its quadratic data; when
// that child is scaled, the scaled outputs of the measures of the current
// solution are those of the child (its columns 0..n-1 the column values,
// n..n+m-1 the row slacks, n+2m..2n+2m-1 the reduced costs, 2n+2m..2n+3m-1
// the row duals; its rows 0..m-1 the primal rows, m..n+2m-1 the dual rows),
// with the child's own scale factors. The unscaled outputs always come from
// the problem itself.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "quality/quality_util.h"

vntlp *qual_kkt_child(vntlp *lp) {
  if (!prob_has_qp_simplex_soln(lp)) return nullptr;
  const prob_hooks &h = prob_hooks_get();
  vntlp *child = h.qp_kkt_child ? h.qp_kkt_child(lp) : nullptr;
  if (!child || !qual_scaled(child->lpdata) || !child->soln) return nullptr;
  const lpdata *c = child->lpdata, *d = lp->lpdata;
  // The layout the rule reads: 2n + 3m columns, n + 2m rows at least.
  if (c->ncols < 2 * d->ncols + 3 * d->nrows || c->nrows < d->ncols + 2 * d->nrows) return nullptr;
  return child;
}

int quality_kkt_x_bound(vntenv *env, vntlp *child, int32_t first, int32_t last, qtriple *absv, qtriple *viol) {
  *absv = qtriple{};
  *viol = qtriple{};
  const lpdata *d = child->lpdata;
  const int32_t k = last - first + 1;
  if (k <= 0) return 0;
  std::vector<double> v(static_cast<size_t>(k));
  if (int st = prob_get_x(env, child, v.data(), first, last)) return st;
  for (int32_t c = first; c <= last; ++c) {
    const double vc = v[size_t(c - first)], cc = qry_colfac(d, c);
    absv->offer(std::fabs(cc * vc), c - first);
    if (d->ub[c] < PROB_INFBOUND) viol->offer(cc * (vc - qry_unscale_ub(d, c)), c - first);
    if (d->lb[c] > -PROB_INFBOUND) viol->offer(cc * (qry_unscale_lb(d, c) - vc), c - first);
  }
  env_charge(env, 4 * uint64_t(k) + 1);
  return 0;
}

int quality_kkt_primal_residual(vntenv *env, vntlp *child, int32_t f, int32_t l, int32_t e, qtriple *res) {
  *res = qtriple{};
  const lpdata *d = child->lpdata;
  const int32_t rows = l - f + 1, cols = e + 1;
  if (rows <= 0) return 0;
  std::vector<double> x(static_cast<size_t>(cols > 0 ? cols : 1)), s(static_cast<size_t>(rows));
  if (int st = prob_get_solution(env, child, nullptr, nullptr, cols > 0 ? x.data() : nullptr, nullptr, s.data(),
                                 nullptr, f, l, 0, cols - 1))
    return st;
  std::vector<long double> rho(static_cast<size_t>(rows));
  for (int32_t i = f; i <= l; ++i)
    rho[size_t(i - f)] = static_cast<long double>(d->rhs[i]) - s[size_t(i - f)] / qry_rowfac(d, i);
  uint64_t work = 5 * uint64_t(rows) + 2 * uint64_t(cols) + 3;
  for (int32_t j = 0; j < cols; ++j) {
    const double xj = x[size_t(j)];
    if (xj == 0.0) continue;
    const double sx = qry_colfac(d, j) * xj;
    const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
    for (int64_t p = beg; p < end; ++p) {
      const int32_t i = d->matind[p];
      if (i >= f && i <= l) rho[size_t(i - f)] -= static_cast<long double>(sx) * d->matval[p];
    }
    work += 2 * uint64_t(end - beg) + 1;
  }
  for (int32_t i = 0; i < rows; ++i) res->offer(static_cast<double>(std::fabs(rho[size_t(i)])), i);
  env_charge(env, work);
  return 0;
}

int quality_kkt_reduced_cost(vntenv *env, vntlp *child, int32_t first, int32_t last, int32_t base, qtriple *absv,
                             qtriple *viol) {
  *absv = qtriple{};
  *viol = qtriple{};
  const lpdata *d = child->lpdata;
  const int32_t k = last - first + 1;
  const lpsoln *so = child->soln;
  const simplexwork *w = child->work;
  if (k <= 0 || !so || !so->varstat || !w || !w->colclass) return 0;
  std::vector<double> v(static_cast<size_t>(k));
  if (int st = prob_get_x(env, child, v.data(), first, last)) return st;
  for (int32_t c = first; c <= last; ++c) {
    const double vc = v[size_t(c - first)], cc = qry_colfac(d, c);
    absv->offer(std::fabs(cc * vc), c - first);
    const int32_t partner = c - base;
    if (partner < 0 || partner >= d->ncols || partner >= w->dim || w->colclass[partner] != 0) continue;
    double u = 0.0;
    switch (so->varstat[partner]) {
      case VSTAT_LOWER: u = vc < 0 ? -cc * vc : 0.0; break;
      case VSTAT_UPPER: u = vc > 0 ? cc * vc : 0.0; break;
      case VSTAT_FREE: u = cc * std::fabs(vc); break;
      default: break;
    }
    if (u != 0.0) viol->offer(u, c - first);
  }
  env_charge(env, 3 * uint64_t(k) + 1);
  return 0;
}
