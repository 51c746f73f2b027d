// Readers of the row copy: pivot rows, duals and reduced costs, column
// combinations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/util_detclock.h"
#include "base/util_scatter.h"
#include "factor/lu_solve.h"
#include "problem/prob_records.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_rowcopy_internal.h"

namespace {

constexpr double RC_CANCELLED = 1e-75;  // an exact cancellation kept listed

enum class row_path { single, sparse, dense };

// Pivot row with sums of type T in s: s is the long double accumulator, or
// the result's own values when T is double. lengths_all: sum every row's
// length (for the statistics) instead of stopping at the threshold.
template <class T>
row_path pivot_row_t(workvec *alpha, const packedvec *rho, const rowcopy *rc, const int32_t *st, T *s, int64_t *counter,
                     int64_t *stats, detclock *clock) {
  util_workvec_clear(alpha, clock);
  alpha->count = 0;
  const int k = rho->len;
  const int n = alpha->dim;
  const bool blocked = rc->nblocks > 0;
  const bool converting = static_cast<void *>(s) != static_cast<void *>(alpha->val);
  int64_t visited = 0;
  row_path path = row_path::single;
  auto status = [&](int j) { return st ? st[j] : 0; };
  if (k == 1) {
    const int i = rho->ind[0];
    const double r = rho->val[0];
    for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i]; ++p) {
      int j = rc->colind[p];
      double a = rc->val[p];
      if (blocked && status(j) == 1) continue;
      double v = (blocked && status(j) == 2) ? r * a : -r * a;
      util_workvec_append(alpha, j, v);
    }
    visited = rc->rowend[i] - rc->rowbeg[i];
  } else if (k >= 2) {
    int64_t sum = 0;
    bool dense = false;
    for (int t = 0; t < k; ++t) {
      int i = rho->ind[t];
      sum += rc->rowend[i] - rc->rowbeg[i];
      if (!stats && sum > n / 8) {
        dense = true;
        break;
      }
    }
    if (stats) {
      *stats += sum;
      dense = sum > n / 8;
    }
    if (!dense) {
      path = row_path::sparse;
      // A variable is listed when its sum is first touched; whether it is
      // new is data, so the index is written in any case and the count
      // moves on only for a new one (no branch on it). This path visits at
      // most n / 8 entries, so the slot written lies within the list.
      int *__restrict list = alpha->ind;
      const int32_t *__restrict colind = rc->colind;
      const double *__restrict rval = rc->val;
      int cnt = alpha->count;
      for (int t = 0; t < k; ++t) {
        const int i = rho->ind[t];
        const T r = rho->val[t];
        const int64_t p1 = rc->rowend[i];
        for (int64_t p = rc->rowbeg[i]; p < p1; ++p) {
          const int j = colind[p];
          const T old = s[j];
          list[cnt] = j;
          cnt += old == 0;
          const T v = old - r * T(rval[p]);
          s[j] = v == 0 ? T(RC_CANCELLED) : v;
        }
        visited += p1 - rc->rowbeg[i];
      }
      alpha->count = cnt;
      // A plain copy summed in the result itself leaves every listed
      // variable and its value in place: nothing to keep or convert.
      const bool in_place = !blocked && !converting;
      int kept = in_place ? alpha->count : 0;
      for (int q = kept; q < alpha->count; ++q) {
        int j = alpha->ind[q];
        T v = s[j];
        if (converting) s[j] = 0;
        if (blocked) {
          if (v == T(RC_CANCELLED) || status(j) == 1) {
            alpha->val[j] = 0;
            continue;
          }
          if (status(j) == 2) v = -v;
        }
        alpha->val[j] = double(v);
        alpha->ind[kept++] = j;
      }
      alpha->count = kept;
      detclock_charge(clock, uint64_t(2 * alpha->count) + 1);
    } else {
      path = row_path::dense;
      if (blocked) {
        const int m = rc->m;
        for (int b = 0; b < rc->nblocks; ++b)
          for (int t = 0; t < k; ++t) {
            const int i = rho->ind[t];
            const T r = rho->val[t];
            int64_t p0 = rc->blockstart[int64_t(b) * m + i], p1 = rc->blockstart[int64_t(b + 1) * m + i];
            if (rc->unitrow && rc->unitrow[i])
              for (int64_t p = p0; p < p1; ++p) s[rc->colind[p]] -= r;
            else
              scatter_sub_scaled(s, rc->colind, rc->val, p0, p1, r);
            visited += p1 - p0;
          }
      } else {
        for (int t = 0; t < k; ++t) {
          const int i = rho->ind[t];
          if (rc->onesrow[i])
            scatter_sub(s, rc->colind, rc->rowbeg[i], rc->rowend[i], T(rho->val[t]));
          else
            scatter_sub_scaled(s, rc->colind, rc->val, rc->rowbeg[i], rc->rowend[i], T(rho->val[t]));
          visited += rc->rowend[i] - rc->rowbeg[i];
        }
      }
      // One scan over every variable lists the nonzeros in increasing
      // order (structural variables first). The accumulator covers the
      // variables the row copy holds; those beyond it have no entries.
      const int held = converting ? std::min(n, rc->nacc) : n;
      if (!blocked && !converting) {
        // The sums already sit in the vector: only the list is built.
        alpha->count = list_nonzeros(alpha->val, n, alpha->ind);
      } else {
        for (int j = 0; j < n; ++j) {
          T v = j < held ? s[j] : T(0);
          if (converting && j < held) s[j] = 0;
          if (blocked && status(j) == 1) {
            alpha->val[j] = 0;
            continue;
          }
          if (blocked && status(j) == 2) v = -v;
          double dv = double(v);
          alpha->val[j] = dv;
          if (dv != 0 || std::isnan(dv)) alpha->ind[alpha->count++] = j;
        }
      }
      detclock_charge(clock, uint64_t(2 * n) + 1);
    }
  }
  if (counter) *counter += visited;
  detclock_charge(clock, uint64_t(2 * visited + k) + 1);
  return path;
}

}  // namespace

void spx_compute_pivot_row(workvec *alpha, const packedvec *rho, rowcopy *rc, const int32_t *status, int64_t *counter,
                           detclock *clock) {
  // One nonzero in rho never touches the accumulator.
  if (rc->acc && rho->len >= 2)
    pivot_row_t<long double>(alpha, rho, rc, status, rc->acc, counter, nullptr, clock);
  else
    pivot_row_t<double>(alpha, rho, rc, status, alpha->val, counter, nullptr, clock);
}

void spx_compute_pivot_row_split(int ns, workvec *alpha, const packedvec *rho, rowcopy *rc, const int32_t *status,
                                 int *nstruct, int64_t *stats, detclock *clock) {
  row_path path = pivot_row_t<double>(alpha, rho, rc, status, alpha->val, nullptr, stats, clock);
  if (!nstruct) return;
  if (path != row_path::dense) {
    *nstruct = -1;
    return;
  }
  int c = 0;
  while (c < alpha->count && alpha->ind[c] < ns) ++c;
  *nstruct = c;
}

namespace {

// s accumulates -t_j = -(sum over rows of y_i times j's entry); d gets the
// reduced costs. s is the accumulator or d itself (double).
template <class T>
void reduced_costs_t(const rowcopy *rc, const int32_t *st, int n, const double *y, double *d, const double *g, T *s,
                     detclock *clock) {
  const int m = rc->m;
  const bool blocked = rc->nblocks > 0;
  const bool in_place = static_cast<void *>(s) == static_cast<void *>(d);
  int64_t visited = 0;
  if (in_place) {
    // Plain double: start from g and subtract row by row.
    if (g && !blocked)
      std::memcpy(d, g, size_t(n) * sizeof(double));
    else
      std::fill(d, d + n, 0.0);
  }
  if (blocked) {
    for (int b = 0; b < rc->nblocks; ++b)
      for (int i = 0; i < m; ++i) {
        if (y[i] == 0) continue;
        const T yi = y[i];
        int64_t p0 = rc->blockstart[int64_t(b) * m + i], p1 = rc->blockstart[int64_t(b + 1) * m + i];
        if (rc->unitrow && rc->unitrow[i])
          for (int64_t p = p0; p < p1; ++p) s[rc->colind[p]] -= yi;
        else
          for (int64_t p = p0; p < p1; ++p) s[rc->colind[p]] -= yi * T(rc->val[p]);
        visited += p1 - p0;
      }
  } else {
    for (int i = 0; i < m; ++i) {
      if (y[i] == 0) continue;
      const T yi = y[i];
      for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i]; ++p) s[rc->colind[p]] -= yi * T(rc->val[p]);
      visited += rc->rowend[i] - rc->rowbeg[i];
    }
  }
  if (!in_place || blocked) {
    for (int j = 0; j < n; ++j) {
      T v = s[j];
      if (!in_place) s[j] = 0;
      double gj = g ? g[j] : 0.0;
      int sj = st ? st[j] : 0;
      if (!blocked)
        d[j] = double(T(gj) + v);
      else if (sj == 1)
        d[j] = gj;
      else if (sj == 2)
        d[j] = double(T(gj) - v);
      else
        d[j] = double(T(gj) + v);
    }
  }
  detclock_charge(clock, uint64_t(2 * visited + m + 2 * int64_t(n)) + 1);
}

}  // namespace

void spx_rowcopy_reduced_costs(const rowcopy *rc, const int32_t *status, int n, const double *y, double *d,
                               const double *g, detclock *clock) {
  if (rc->acc && rc->nacc >= n)
    reduced_costs_t<long double>(rc, status, n, y, d, g, rc->acc, clock);
  else
    reduced_costs_t<double>(rc, status, n, y, d, g, d, clock);
}

int spx_compute_duals_and_djs(vntenv *, vntlp *lp, double *y, double *d, const double *g, detclock *clock) {
  if (!lp->factor || !lp->factor->factored || !lp->soln) return VNTERR_NO_LU_FACTOR;
  const double *cB = spx_basic_costs(lp);
  lu_visit(lp->factor, [&](auto *F) { lu_btran_dense(F, y, cB, clock); });
  int st = spx_rowcopy_build(lp, clock);
  if (st) return st;
  int n = spx_num_structural(lp) + lp->lpdata->nrows;
  spx_rowcopy_reduced_costs(lp->rowcopy, spx_status(lp), n, y, d, g, clock);
  return 0;
}

void spx_subtract_columns(int m, double *out, const double *in, const packedvec *list, const int64_t *beg,
                          const int64_t *end, const int32_t *ind, const double *val, detclock *clock) {
  if (in) {
    if (in != out) std::memcpy(out, in, size_t(m) * sizeof(double));
  } else {
    std::fill(out, out + m, 0.0);
  }
  int64_t work = m;
  for (int t = 0; t < list->len; ++t) {
    int j = list->ind[t];
    double x = list->val[t];
    for (int64_t p = beg[j]; p < end[j]; ++p) out[ind[p]] -= x * val[p];
    work += 2 * (end[j] - beg[j]) + 1;
  }
  detclock_charge(clock, uint64_t(work) + 1);
}

void spx_rhs_subtract_column(vntlp *lp, int j, detclock *clock, double t) {
  double *r = lp->work ? lp->work->rowvals : nullptr;
  if (!r) return;
  rc_columns c = rc_columns_of(lp);
  if (j < c.ns) {
    for (int64_t p = c.beg[j]; p < c.end[j]; ++p) r[c.ind[p]] -= t * c.val[p];
    detclock_charge(clock, uint64_t(2 * (c.end[j] - c.beg[j])) + 1);
  } else if (j - c.ns < c.nlog) {
    r[c.slackrow[j - c.ns]] -= t * c.slackcoef[j - c.ns];
    detclock_charge(clock, 2);
  }
}

// Basic data by basis position: costs, lower and upper bounds.
const double *spx_basic_costs(const vntlp *lp) { return lp->soln ? lp->soln->bcost : nullptr; }
const double *spx_basic_lower(const vntlp *lp) { return lp->soln ? lp->soln->blb : nullptr; }
const double *spx_basic_upper(const vntlp *lp) { return lp->soln ? lp->soln->bub : nullptr; }
