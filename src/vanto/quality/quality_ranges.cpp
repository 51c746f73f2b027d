// Ranges of the problem data in the user's values: smallest and largest
// absolute matrix coefficient, right-hand side, range value and objective
// coefficient, smallest finite lower and largest finite upper bound, each
// with its row or column; and VNTEgetprobstats, which reports them with the
// counts of the problem layer.
#include <climits>
#include <cmath>

#include "base/util_detclock.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "quality/quality.h"

namespace {

constexpr double k_start_min = 1e75;

// Smallest and largest value with their first positions (strict
// comparisons: the first occurrence wins ties).
struct extent {
  double min = k_start_min, max;
  int minpos = -1, maxpos = -1, minpos2 = -1, maxpos2 = -1;
  explicit extent(double max_start) : max(max_start) {}
  void add(double v, int pos, int pos2 = -1) {
    if (v < min) min = v, minpos = pos, minpos2 = pos2;
    if (v > max) max = v, maxpos = pos, maxpos2 = pos2;
  }
};

template <class T> void put(T *out, T v) {
  if (out) *out = v;
}

}  // namespace

void quality_matrix_coef_range(const vntlp *lp, double *min, int *minrow, int *mincol, double *max, int *maxrow,
                               int *maxcol, detclock *clock) {
  const lpdata *d = lp->lpdata;
  extent e(0.0);
  uint64_t work = 1;
  for (int32_t j = 0; j < d->ncols; ++j) {
    const int64_t beg = d->matbeg[j], end = beg + d->matcnt[j];
    for (int64_t p = beg; p < end; ++p) {
      const double a = std::fabs(d->matval[p]);
      if (a == 0.0) continue;
      e.add(a * qry_colfac(d, j) * qry_rowfac(d, d->matind[p]), d->matind[p], j);
    }
    work += 2 * uint64_t(end - beg) + 1;
  }
  put(min, e.min), put(minrow, e.minpos), put(mincol, e.minpos2);
  put(max, e.max), put(maxrow, e.maxpos), put(maxcol, e.maxpos2);
  detclock_charge(clock, work);
}

void quality_rhs_range(const vntlp *lp, double *min, int *minrow, double *max, int *maxrow, detclock *clock) {
  const lpdata *d = lp->lpdata;
  extent e(0.0);
  for (int32_t i = 0; i < d->nrows; ++i) {
    const double b = std::fabs(d->rhs[i]);
    if (b != 0.0) e.add(b * qry_rowfac(d, i), i);
  }
  put(min, e.min), put(minrow, e.minpos), put(max, e.max), put(maxrow, e.maxpos);
  detclock_charge(clock, 2 * uint64_t(d->nrows) + 1);
}

void quality_rngval_range(const vntlp *lp, double *min, int *minrow, double *max, int *maxrow, detclock *clock) {
  const lpdata *d = lp->lpdata;
  // Range values are stored in the user's units also on a scaled problem.
  extent e(-k_start_min);
  if (d->rngval)
    for (int32_t i = 0; i < d->nrows; ++i)
      if (d->sense[i] == 'R') e.add(std::fabs(d->rngval[i]), i);
  put(min, e.min), put(minrow, e.minpos), put(max, e.max), put(maxrow, e.maxpos);
  detclock_charge(clock, 2 * uint64_t(d->nrows) + 1);
}

void quality_obj_coef_range(const vntlp *lp, double *min, int *mincol, double *max, int *maxcol, detclock *clock) {
  const lpdata *d = lp->lpdata;
  extent e(0.0);
  for (int32_t j = 0; j < d->ncols; ++j) {
    const double c = std::fabs(d->obj[j]);
    if (c != 0.0) e.add(c * qry_colfac(d, j), j);
  }
  put(min, e.min), put(mincol, e.minpos), put(max, e.max), put(maxcol, e.maxpos);
  detclock_charge(clock, 2 * uint64_t(d->ncols) + 1);
}

void quality_bound_range(const vntlp *lp, double *minlb, int *minlbcol, double *maxub, int *maxubcol, detclock *clock) {
  const lpdata *d = lp->lpdata;
  uint64_t work = 1;
  if (minlb || minlbcol) {
    extent e(0.0);
    for (int32_t j = 0; j < d->ncols; ++j) {
      const char t = d->ctype ? d->ctype[j] : 'C';
      const double l = (t == 'N' || t == 'S') ? 0.0 : d->lb[j];
      if (l > -PROB_INFBOUND) e.add(l / qry_colfac(d, j), j);
    }
    put(minlb, e.min), put(minlbcol, e.minpos);
    work += 2 * uint64_t(d->ncols);
  }
  if (maxub || maxubcol) {
    extent e(-k_start_min);
    for (int32_t j = 0; j < d->ncols; ++j) {
      if (!(d->ub[j] < PROB_INFBOUND)) continue;
      const double u = d->ub[j] / qry_colfac(d, j);
      if (u < PROB_INFBOUND) e.add(u, j);
    }
    put(maxub, e.max), put(maxubcol, e.maxpos);
    work += 2 * uint64_t(d->ncols);
  }
  detclock_charge(clock, work);
}
