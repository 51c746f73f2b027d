// The row pass of a point in the user's terms (see prob_rowcheck.h).
#include "problem/prob_rowcheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

// *ok is already true when memory runs out, so callers must look at the return value first, as
// prob_point_within does.
int prob_rows_within(vntenv *env, const vntlp *lp, const double *x, const prob_rowtol &tol, bool *ok) {
  *ok = true;
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const bool terms = tol.rel > 0.0;
  // Activities (and terms sums) from the column-wise matrix: an entry of
  // the stored matrix times its row and column factors.
  const size_t len = size_t(m > 0 ? m : 1);
  // One block serves both arrays, with the terms sums in its second half, so a single free
  // releases them.
  double *act = static_cast<double *>(mem_calloc(terms ? 2 * len : len, sizeof(double)));
  if (!act) return VNTERR_NO_MEMORY;
  double *sum = terms ? act + len : nullptr;
  uint64_t work = 0;
  for (int32_t c = 0; c < n; ++c) {
    const double v = x[c];
    const int64_t b = d->matbeg[c], e = b + d->matcnt[c];
    work += uint64_t(e - b) + 1;
    if (v == 0.0) continue;
    const double cf = qry_colfac(d, c);
    for (int64_t p = b; p < e; ++p) {
      const int32_t i = d->matind[p];
      const double t = d->matval[p] * qry_rowfac(d, i) * cf * v;
      act[i] += t;
      if (sum) sum[i] += std::fabs(t);
    }
  }
  env_charge(env, work);
  bool pass = true;
  int32_t i = 0;
  // The loop stops after the first failing row; i is declared outside so that the charge below
  // covers only the rows looked at.
  for (; i < m && pass; ++i) {
    const double f = qry_rowfac(d, i), rhs = d->rhs[i] * f, a = act[i];
    double lo = rhs, hi = rhs;
    switch (d->sense[i]) {
      case 'G': hi = INFINITY; break;
      case 'L': lo = -INFINITY; break;
      // The sign of the range picks the side that moves: rhs 10 with range -4 allows 6 to 10, with
      // range 4 it allows 10 to 14.
      case 'R': {
        // The range is stored in the user's terms, unlike the side.
        const double r = d->rngval ? d->rngval[i] : 0.0;
        (r > 0 ? hi : lo) = rhs + r;
        break;
      }
      default: break;
    }
    double t = tol.abs;
    if (tol.side_scaled) {
      // An infinite side counts as 0, since it would otherwise make the tolerance infinite and let
      // one-sided rows pass. With abs 1e-6 and a side of 500 the tolerance becomes 5e-4.
      const double side = std::max(std::isfinite(lo) ? std::fabs(lo) : 0.0, std::isfinite(hi) ? std::fabs(hi) : 0.0);
      t *= std::max(1.0, side);
    }
    if (sum) t += tol.rel * sum[i];
    pass = a >= lo - t && a <= hi + t;
  }
  env_charge(env, 2 * uint64_t(i) + 1);
  mem_free(&act);
  *ok = pass;
  return 0;
}

bool prob_point_within(vntenv *env, vntlp *lp, double abs, double rel) {
  const lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // The spare element keeps the vector non-empty without columns; the read is then skipped, as its
  // last index would be -1.
  std::vector<double> x(size_t(n) + 1);
  if (n > 0 && prob_get_x(env, lp, x.data(), 0, n - 1)) return false;
  constexpr double inf = 1e20;  // a bound at or beyond this is absent
  for (int32_t j = 0; j < n; ++j) {
    const double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j), v = x[size_t(j)];
    // The test is negated so that a value that is not a number fails against a present bound.
    if (!(l <= -inf || l - v <= abs * std::max(1.0, std::fabs(l)) + rel * std::fabs(v))) return false;
    if (!(u >= inf || v - u <= abs * std::max(1.0, std::fabs(u)) + rel * std::fabs(v))) return false;
  }
  env_charge(env, 3 * uint64_t(n) + 1);
  prob_rowtol tol;
  tol.abs = abs;
  tol.side_scaled = true;
  tol.rel = rel;
  bool ok = false;
  return prob_rows_within(env, lp, x.data(), tol, &ok) == 0 && ok;
}
