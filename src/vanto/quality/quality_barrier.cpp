// Quality measures of a barrier solution: complementary slackness, the
// primal and dual objective with their gap, and the largest primal and dual
// residuals relative to the size of the terms that form them. Every value
// is taken in the user's units: the solution getters unscale the solution
// and the data are unscaled on the fly with the stored factors (the stored
// data are not touched). Duals are judged in minimization form with sigma.
#include <algorithm>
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

constexpr int k_no_barrier = VNTERR_NO_BARRIER_SOLN;
constexpr int k_no_dual = VNTERR_NO_DUAL_SOLN;

// The solution type is tested before the duals, so a solution that did not come from barrier gets
// the barrier status even when it has no duals either. Callers pass duals as true only when they
// go on to read pi or dj.
int need_barrier(const vntlp *lp, bool duals) {
  if (!prob_has_barrier_status(lp)) return k_no_barrier;
  if (duals && !prob_has_dual_values(lp)) return k_no_dual;
  return 0;
}

// The solution vectors in the user's units (only those asked for).
struct bar_values {
  std::vector<double> x, pi, slack, dj;
};

// The getters take an inclusive index range, so an empty dimension is skipped instead of asking
// for 0 to -1. The first failing getter ends the fetch, and the vectors not yet reached then hold
// zeros or stay empty.
int fetch(vntenv *env, vntlp *lp, bool primal, bool duals, bar_values *v) {
  const int32_t n = lp->lpdata->ncols, m = lp->lpdata->nrows;
  if (primal) {
    v->x.assign(size_t(n), 0.0);
    v->slack.assign(size_t(m), 0.0);
    if (n > 0)
      if (int st = prob_get_x(env, lp, v->x.data(), 0, n - 1)) return st;
    if (m > 0)
      if (int st = prob_get_slack(env, lp, v->slack.data(), 0, m - 1)) return st;
  }
  if (duals) {
    v->pi.assign(size_t(m), 0.0);
    v->dj.assign(size_t(n), 0.0);
    if (m > 0)
      if (int st = prob_get_pi(env, lp, v->pi.data(), 0, m - 1)) return st;
    if (n > 0)
      if (int st = prob_get_dj(env, lp, v->dj.data(), 0, n - 1)) return st;
  }
  return 0;
}

double unscaled_obj(const lpdata *d, int32_t j) { return d->obj[j] * qry_colfac(d, j); }
double unscaled_rhs(const lpdata *d, int32_t i) { return d->rhs[i] * qry_rowfac(d, i); }
double unscaled_rng(const lpdata *d, int32_t i) { return d->rngval ? d->rngval[i] : 0.0; }
// The row comes from matind at position p, but the column is not stored there: p must lie in
// column j's own range, or the wrong column factor is applied.
double unscaled_a(const lpdata *d, int64_t p, int32_t j) {
  return d->matval[p] * qry_rowfac(d, d->matind[p]) * qry_colfac(d, j);
}

// The quadratic objective's entries in the user's units, by column: for
// column j the pairs (row k, q_kj).
struct qcolumns {
  std::vector<std::vector<std::pair<int32_t, double>>> col;
  bool any = false;
};
// The columns are sized before the walk because the callback indexes col[j] directly. The flag any
// lets callers skip the quadratic terms, and their work charge, for a linear objective.
void load_q(const vntlp *lp, qcolumns *q) {
  q->col.assign(size_t(lp->lpdata->ncols), {});
  pre_for_each_q_entry(
      lp,
      [](void *ctx, int32_t i, int32_t j, double v) {
        auto *c = static_cast<qcolumns *>(ctx);
        c->col[size_t(j)].emplace_back(i, v);
        c->any = true;
      },
      q);
}

}  // namespace

int quality_comp_slack(vntenv *env, vntlp *lp, qtriple *all, qtriple *col, qtriple *row) {
  *all = qtriple{};
  *col = qtriple{};
  *row = qtriple{};
  all->index = 0;  // row -1 in the mixed encoding: no positive term
  if (int st = need_barrier(lp, true)) return st;
  bar_values v;
  if (int st = fetch(env, lp, true, true, &v)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const double sg = qual_sigma(lp);
  for (int32_t j = 0; j < n; ++j) {
    const double x = v.x[size_t(j)], w = sg * v.dj[size_t(j)];
    const double lb = qry_unscale_lb(d, j), ub = qry_unscale_ub(d, j);
    const bool haslb = d->lb[j] > -PROB_INFBOUND, hasub = d->ub[j] < PROB_INFBOUND;
    double t = 0.0;
    // Each finite bound is paired with the reduced-cost sign that prices it, so every term is
    // positive: at the upper bound both factors are negative. With lb = 0, x = 0.5 and w = 0.02
    // the term is 0.01. A value on or beyond the bound adds nothing here.
    if (haslb && w > 0 && x > lb) t += (x - lb) * w;
    if (hasub && w < 0 && x < ub) t += (x - ub) * w;
    // A free column has no bound to be complementary to, so its whole value is weighed against the
    // reduced cost of either sign.
    if (!haslb && !hasub) t += std::fabs(x) * std::fabs(w);
    col->offer(t, j);
  }
  for (int32_t i = 0; i < m; ++i) {
    const double s = v.slack[size_t(i)], p = sg * v.pi[size_t(i)];
    const char se = d->sense[i];
    // An 'L' row has a nonnegative slack and a nonpositive price in minimization form, a 'G' row
    // the reverse, so -s * p is positive for both: s = 2 with p = -0.5 gives 1. Rows of other
    // senses add no term.
    if ((se == 'L' && s > 0 && p < 0) || (se == 'G' && s < 0 && p > 0)) row->offer(-s * p, i);
  }
  all->total = col->total + row->total;
  // A tie goes to the row part. Row 3 is encoded as -4, and when neither part has a positive term
  // the row index -1 becomes 0, the same value as set at the start.
  if (col->max > row->max) {
    all->max = col->max;
    all->index = col->index;
  } else {
    all->max = row->max;
    all->index = -row->index - 1;
  }
  env_charge(env, 4 * uint64_t(n) + 3 * uint64_t(m) + 2);
  return 0;
}

// P and D are summed in minimization form and turned back by sigma only on output. With dual false
// the bound and row terms of D are left out, so only *primal is then a complete objective.
int quality_objective_gap(vntenv *env, vntlp *lp, bool dual, double *gap, double *primal, double *dualobj) {
  *gap = *primal = *dualobj = 0.0;
  if (int st = need_barrier(lp, dual)) return st;
  bar_values v;
  if (int st = fetch(env, lp, true, dual, &v)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const double sg = qual_sigma(lp);
  long double P = 0.0L, D = 0.0L;
  uint64_t work = 2 * uint64_t(n) + 1;
  for (int32_t j = 0; j < n; ++j) P += static_cast<long double>(unscaled_obj(d, j)) * sg * v.x[size_t(j)];
  if (dual) {
    for (int32_t j = 0; j < n; ++j) {
      const double w = sg * v.dj[size_t(j)];
      // A positive reduced cost is priced at the lower bound and a negative one at the upper.
      // Testing for infinity first keeps an infinite bound from entering the sum.
      if (d->lb[j] > -PROB_INFBOUND && w > 0) D += static_cast<long double>(qry_unscale_lb(d, j)) * w;
      if (d->ub[j] < PROB_INFBOUND && w < 0) D += static_cast<long double>(qry_unscale_ub(d, j)) * w;
    }
    for (int32_t i = 0; i < m; ++i) {
      const double p = sg * v.pi[size_t(i)];
      D += static_cast<long double>(unscaled_rhs(d, i)) * p;
      if (d->sense[i] == 'R') {
        const double r = unscaled_rng(d, i);
        // The other end of a ranged row is b + r, and the sign of the price picks the end that
        // counts. With b = 10, r = 4 and p = -2 the rhs term gives -20 and this one -8, together
        // 14 * -2.
        if ((r > 0 && p < 0) || (r < 0 && p > 0)) D += static_cast<long double>(r) * p;
      }
    }
    work += 3 * uint64_t(n) + 3 * uint64_t(m) + 2;
  }
  qcolumns q;
  load_q(lp, &q);
  if (q.any) {
    long double quad = 0.0L;
    for (int32_t j = 0; j < n; ++j)
      for (const auto &e : q.col[size_t(j)])
        quad += static_cast<long double>(v.x[size_t(j)]) * e.second * v.x[size_t(e.first)];
    // Half of x'Qx is added to the primal and taken from the dual, because the reduced costs in D
    // already contain the gradient Qx.
    P += 0.5L * sg * quad;
    D -= 0.5L * sg * quad;
    work += uint64_t(n);
  }
  *gap = static_cast<double>(sg * (P - D));
  *primal = static_cast<double>(sg * P);
  *dualobj = static_cast<double>(sg * D);
  env_charge(env, work);
  return 0;
}

// The two parts are independent: passing null for dual also lifts the need for dual values. The
// primal vectors are fetched in either case, since the dual part needs x for the quadratic
// gradient.
int quality_normalized_residuals(vntenv *env, vntlp *lp, double *primal, double *dual) {
  if (primal) *primal = 0.0;
  if (dual) *dual = 0.0;
  if (int st = need_barrier(lp, dual != nullptr)) return st;
  bar_values v;
  if (int st = fetch(env, lp, true, dual != nullptr, &v)) return st;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  uint64_t work = 0;
  // The largest of three size estimates is the divisor. Both uses start two of their sizes at 1 or
  // more, so a small residual is not magnified by tiny data.
  auto ratio = [](double r, double a, double b, double c) {
    const double den = std::max(a, std::max(b, c));
    return std::fabs(r) / (den == 0.0 ? 1.0 : den);
  };
  if (primal) {
    const size_t mm = static_cast<size_t>(m);
    std::vector<double> rho(mm), A(mm), B(mm), C(mm);
    for (int32_t i = 0; i < m; ++i) {
      const double b = unscaled_rhs(d, i), s = v.slack[size_t(i)];
      // The slack of a ranged row is counted from b upwards, opposite to the other senses. With b
      // = 10 and activity 12 a ranged row has s = 2 and 10 + 2 - 12 = 0; an 'L' row with activity
      // 7 has s = 3 and 10 - 3 - 7 = 0.
      rho[size_t(i)] = d->sense[i] == 'R' ? b + s : b - s;
      A[size_t(i)] = std::fabs(b) + 1.0;
      B[size_t(i)] = std::fabs(b) + std::fabs(s);
      C[size_t(i)] = std::fabs(s) + 1.0;
    }
    for (int32_t j = 0; j < n; ++j) {
      const double x = v.x[size_t(j)];
      const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
      for (int64_t p = beg; p < end; ++p) {
        const size_t i = size_t(d->matind[p]);
        const double a = unscaled_a(d, p, j);
        // A gathers coefficient sizes, C the sizes of the column values and B those of their
        // products, while rho loses the activity.
        A[i] += std::fabs(a);
        B[i] += std::fabs(a * x);
        C[i] += std::fabs(x);
        rho[i] -= a * x;
      }
      work += 5 * uint64_t(end - beg);
    }
    for (int32_t i = 0; i < m; ++i)
      *primal = std::max(*primal, ratio(rho[size_t(i)], A[size_t(i)], B[size_t(i)], C[size_t(i)]));
    work += 11 * uint64_t(m) + 4 * uint64_t(n) + 3;
  }
  if (dual) {
    const double sg = qual_sigma(lp);
    qcolumns q;
    load_q(lp, &q);
    for (int32_t j = 0; j < n; ++j) {
      const double c = unscaled_obj(d, j), dj = v.dj[size_t(j)];
      // Every term of rho carries sigma, including those added below, so they stay consistent for
      // either sense. E, F and G mirror the primal sizes, with the duals in the place of x.
      double rho = sg * (c - dj), E = std::fabs(c) + 1.0, F = std::fabs(dj) + 1.0, G = std::fabs(c) + std::fabs(dj);
      const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
      for (int64_t p = beg; p < end; ++p) {
        const double pi = v.pi[size_t(d->matind[p])], a = unscaled_a(d, p, j);
        rho -= sg * pi * a;
        E += std::fabs(a);
        F += std::fabs(pi);
        G += std::fabs(pi * a);
      }
      if (q.any) {
        for (const auto &e : q.col[size_t(j)]) {
          const double xk = v.x[size_t(e.first)];
          // The quadratic part adds entry j of Qx, the gradient of x'Qx/2 when both q_jk and q_kj
          // are delivered.
          rho += sg * e.second * xk;
          E += std::fabs(e.second);
          F += std::fabs(xk);
          G += std::fabs(e.second * xk);
        }
        work += 4 * uint64_t(q.col[size_t(j)].size());
      }
      *dual = std::max(*dual, ratio(rho, E, F, G));
      work += 3 * uint64_t(end - beg);
    }
    work += 13 * uint64_t(n) + 2;
  }
  env_charge(env, work);
  return 0;
}
