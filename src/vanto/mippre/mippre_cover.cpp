// Implied bounds with set-packing covers: a cover row is one in which
// moving any single column away from the bound that gives its extreme
// activity uses up the whole slack, so at most one of its columns leaves
// that bound. Grouping a row's columns by the covers that hold them gives
// sharper activity bounds: within a group only one member deviates. Rows
// the sharper bounds show redundant are removed, rows they show violated
// prove the problem infeasible.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_aggregation.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double INF = 1e20;
constexpr double EDGE = 1e-10;

bool is_finite(double v) { return std::fabs(v) < INF; }

// Plain activity bounds of row r with their infinite-contribution counts.
void plain_activity(const presolvestate *ps, int32_t r, double *mn, double *mx, int *imn, int *imx) {
  *mn = *mx = 0;
  *imn = *imx = 0;
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
    const int32_t c = ps->col_ind[p];
    if (ps->col_len[c] < 0) continue;
    const double a = ps->row_val[p], lo = a > 0 ? ps->lb[c] : ps->ub[c], hi = a > 0 ? ps->ub[c] : ps->lb[c];
    if (is_finite(lo)) *mn += a * lo; else ++*imn;
    if (is_finite(hi)) *mx += a * hi; else ++*imx;
  }
}

// +1: at most one column leaves the bound giving the minimum ('L', 'E');
// -1: the same for the maximum ('G', 'E'); 0: no cover.
int cover_kind(const presolvestate *ps, int32_t r) {
  const char s = ps->sense[r];
  if (ps->row_len[r] <= (s == 'E' ? 2 : 1)) return 0;
  double mn, mx;
  int imn, imx;
  plain_activity(ps, r, &mn, &mx, &imn, &imx);
  if (imn || imx) return 0;
  const double b = ps->rhs[r];
  auto all = [&](bool first) {
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
      const int32_t c = ps->col_ind[p];
      if (ps->col_len[c] < 0) continue;
      const double move = std::fabs(ps->row_val[p]) * (ps->ub[c] - ps->lb[c]);
      if (first ? !(b - EDGE < mn + move) : !(b + EDGE > mx - move)) return false;
    }
    return true;
  };
  if ((s == 'L' || s == 'E') && b - mn >= 1e-6 && all(true)) return 1;
  if ((s == 'G' || s == 'E') && mx - b >= 1e-6 && all(false)) return -1;
  return 0;
}

}  // namespace

int mippre_implied_bounds_cover(vntenv *env, presolvestate *ps, bool) {
  if (!ps->row_beg || ps->nrows == 0) return 0;
  detclock *clock = env_clock(env);
  const int32_t m = ps->nrows, n = ps->ncols;
  uint64_t work = 1;
  std::vector<int> mark(size_t(m), 0);
  bool any = false;
  for (int32_t i = 0; i < m; ++i) {
    if (ps->row_len[i] < 0) continue;
    mark[size_t(i)] = cover_kind(ps, i);
    any = any || mark[size_t(i)] != 0;
    work += 4 + 2 * uint64_t(ps->row_end[i] - ps->row_beg[i]);
  }
  if (!any) {
    detclock_charge(clock, work);
    return 0;
  }
  // Cover rows of each column.
  std::vector<std::vector<int32_t>> covers(static_cast<size_t>(n));
  for (int32_t i = 0; i < m; ++i)
    if (mark[size_t(i)])
      for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p)
        if (ps->col_len[ps->col_ind[p]] >= 0) covers[size_t(ps->col_ind[p])].push_back(i);
  std::vector<int32_t> held(size_t(m), 0), group_of(size_t(n), -1);
  std::vector<double> coef(size_t(n), 0.0);
  std::vector<int32_t> touched;
  for (int32_t r = 0; r < m; ++r) {
    if (ps->row_len[r] < 2 || mark[size_t(r)]) continue;
    // Cover rows holding columns of r, and how many.
    touched.clear();
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
      const int32_t c = ps->col_ind[p];
      if (ps->col_len[c] < 0) continue;
      coef[size_t(c)] += ps->row_val[p];
      for (const int32_t q : covers[size_t(c)]) {
        if (held[size_t(q)]++ == 0) touched.push_back(q);
        work += 3;
      }
    }
    // Groups, largest cover first: at most one member leaves its base.
    double mn = 0, mx = 0;
    int imn = 0, imx = 0, groups = 0;
    for (;;) {
      int32_t best = -1;
      for (const int32_t q : touched)
        if (held[size_t(q)] >= 2 && (best < 0 || held[size_t(q)] > held[size_t(best)])) best = q;
      work += touched.size();
      if (best < 0) break;
      double base = 0, dlo = 0, dhi = 0;
      int members = 0;
      for (int64_t p = ps->row_beg[best]; p < ps->row_end[best]; ++p) {
        const int32_t c = ps->col_ind[p];
        if (ps->col_len[c] < 0 || coef[size_t(c)] == 0.0 || group_of[size_t(c)] >= 0) continue;
        group_of[size_t(c)] = groups;
        ++members;
        const double a = coef[size_t(c)];
        const bool up = (ps->row_val[p] > 0) == (mark[size_t(best)] > 0);  // based at its lower bound
        const double bas = up ? ps->lb[c] : ps->ub[c];
        base += a * bas;
        const double dev = a * (up ? ps->ub[c] - ps->lb[c] : ps->lb[c] - ps->ub[c]);
        dlo = std::min(dlo, dev);
        dhi = std::max(dhi, dev);
        for (const int32_t q : covers[size_t(c)]) --held[size_t(q)];
        work += 7;
      }
      held[size_t(best)] = 0;
      if (members == 0) break;
      mn += base + dlo;
      mx += base + dhi;
      ++groups;
    }
    if (groups > 0) {
      for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
        const int32_t c = ps->col_ind[p];
        if (ps->col_len[c] < 0 || group_of[size_t(c)] >= 0 || coef[size_t(c)] == 0.0) continue;
        const double a = coef[size_t(c)], lo = a > 0 ? ps->lb[c] : ps->ub[c], hi = a > 0 ? ps->ub[c] : ps->lb[c];
        if (is_finite(lo)) mn += a * lo; else ++imn;
        if (is_finite(hi)) mx += a * hi; else ++imx;
        coef[size_t(c)] = 0.0;  // a column listed twice counts once
        work += 4;
      }
    }
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
      coef[size_t(ps->col_ind[p])] = 0.0;
      group_of[size_t(ps->col_ind[p])] = -1;
    }
    for (const int32_t q : touched) held[size_t(q)] = 0;
    if (groups == 0) continue;
    const char s = ps->sense[r];
    const double b = ps->rhs[r], tol = 100 * ps->feas_tol;
    if (((s == 'L' || s == 'E') && imn == 0 && mn > b + tol) || ((s == 'G' || s == 'E') && imx == 0 && mx < b - tol)) {
      pre_row_message(env, ps, r, "Implied bounds make row '%.255s' infeasible.\n");
      detclock_charge(clock, work);
      return 1101;
    }
    if ((s == 'L' && imx == 0 && mx < b + EDGE) || (s == 'G' && imn == 0 && mn > b - EDGE)) {
      if (int st = pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, r, 1)) {
        detclock_charge(clock, work);
        return st;
      }
    }
  }
  detclock_charge(clock, work);
  return 0;
}
