// The relaxed bound pair of a reduced problem: its column bounds with every
// bound that one of its rows already implies dropped (made infinite). A
// dropped bound counts as an infinite part of the rows' activities from
// then on, so no row vouches for a bound through another bound it made
// redundant.
#include <algorithm>
#include <numeric>
#include <vector>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"

namespace {

constexpr double INF = 1e20;
constexpr double ENTRY_TOL = 1e-10;
constexpr double SLACK = 1e-8;

struct row_sums {
  double *max_act, *min_act;
  int32_t *max_inf, *min_inf;
};

// Whether a row of column j (entry a) implies its upper bound u (l its lower
// bound): the row bounds a * x_j from above through its minimum activity
// ('L' or 'E', a > 0) or its maximum activity ('G' or 'E', a < 0).
bool implies_upper(char sense, double a, double rhs, const row_sums &s, int32_t i, double l, double u) {
  double part;
  int32_t inf;
  if (a > ENTRY_TOL && (sense == 'L' || sense == 'E')) {
    part = s.min_act[i];
    inf = s.min_inf[i];
  } else if (a < -ENTRY_TOL && (sense == 'G' || sense == 'E')) {
    part = s.max_act[i];
    inf = s.max_inf[i];
  } else {
    return false;
  }
  const double t = (rhs - part) / a - SLACK;
  return (inf == 0 && u > t + l) || (inf == 1 && l <= -INF && u > t);
}

// The same for the lower bound l: the row bounds a * x_j from below through
// its minimum activity ('L' or 'E', a < 0) or its maximum ('G' or 'E', a > 0).
bool implies_lower(char sense, double a, double rhs, const row_sums &s, int32_t i, double l, double u) {
  double part;
  int32_t inf;
  if (a < -ENTRY_TOL && (sense == 'L' || sense == 'E')) {
    part = s.min_act[i];
    inf = s.min_inf[i];
  } else if (a > ENTRY_TOL && (sense == 'G' || sense == 'E')) {
    part = s.max_act[i];
    inf = s.max_inf[i];
  } else {
    return false;
  }
  const double t = (rhs - part) / a;
  return (inf == 0 && l < t + u + SLACK) || (inf == 1 && u >= INF && l < t + SLACK);
}

}  // namespace

int pre_relax_implied_bounds(vntlp *red, detclock *clock) {
  lpdata *d = red->lpdata;
  const int32_t n = d->ncolsext, m = d->nrows;
  const int64_t cap = std::max<int64_t>(d->colspace, n);
  double *lo = mem_alloc_n<double>(cap), *hi = mem_alloc_n<double>(cap);
  row_sums s{mem_alloc_n<double>(m), mem_alloc_n<double>(m), mem_alloc_n<int32_t>(m), mem_alloc_n<int32_t>(m)};
  int32_t *order = mem_alloc_n<int32_t>(n);
  const bool ok = lo && hi && s.max_act && s.min_act && s.max_inf && s.min_inf && order;
  if (ok) {
    std::copy(d->lb, d->lb + n, lo);
    std::copy(d->ub, d->ub + n, hi);
    pre_problem_row_activities(red, d->lb, d->ub, s.max_act, s.min_act, s.max_inf, s.min_inf, clock);
    // Columns by their number of entries, index order within equal counts.
    std::iota(order, order + n, 0);
    std::stable_sort(order, order + n, [d](int32_t a, int32_t b) { return d->matcnt[a] < d->matcnt[b]; });
    uint64_t work = 2 * uint64_t(n) + 1;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = order[k];
      const double l = d->lb[j], u = d->ub[j];
      const int64_t b = d->matbeg[j], e = b + d->matcnt[j];
      work += 2 * uint64_t(e - b);
      // Each drop counts as an infinite part in the rows' activities: an
      // upper bound in the maximum for a > 0 and in the minimum for a < 0,
      // a lower bound the other way round.
      auto drop = [&](bool upper) {
        for (int64_t p = b; p < e; ++p) {
          const bool in_max = upper ? d->matval[p] > 0 : d->matval[p] < 0;
          ++(in_max ? s.max_inf : s.min_inf)[d->matind[p]];
        }
      };
      if (u < INF) {
        for (int64_t p = b; p < e; ++p) {
          const int32_t i = d->matind[p];
          if (implies_upper(d->sense[i], d->matval[p], d->rhs[i], s, i, l, u)) {
            hi[j] = INF;
            drop(true);
            break;
          }
        }
      }
      if (l > -INF) {
        for (int64_t p = b; p < e; ++p) {
          const int32_t i = d->matind[p];
          if (implies_lower(d->sense[i], d->matval[p], d->rhs[i], s, i, l, u)) {
            lo[j] = -INF;
            drop(false);
            break;
          }
        }
      }
    }
    detclock_charge(clock, work);
    mem_free(&d->implb);
    mem_free(&d->impub);
    d->implb = lo;
    d->impub = hi;
  } else {
    mem_free(&lo);
    mem_free(&hi);
  }
  mem_free(&s.max_act);
  mem_free(&s.min_act);
  mem_free(&s.max_inf);
  mem_free(&s.min_inf);
  mem_free(&order);
  return ok ? 0 : VNTERR_NO_MEMORY;
}
