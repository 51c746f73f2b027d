// Implied bounds with set-packing covers: a cover row is one in which
// moving any single column away from the bound that gives its extreme
// activity uses up the whole slack, so at most one of its columns leaves
// that bound. Grouping a row's columns by the covers that hold them gives
// sharper activity bounds: within a group only one member deviates. Rows
// the sharper bounds show redundant are removed, rows they show violated
// prove the problem infeasible, and the sharper bounds tighten the bounds
// of the row's loose columns and hold binary members at their base; a row
// the covers let meet only its limit becomes an equality.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_presolve.h"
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
    if (is_finite(lo))
      *mn += a * lo;
    else
      ++*imn;
    if (is_finite(hi))
      *mx += a * hi;
    else
      ++*imx;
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

namespace {

// A member of a group of one row: the column, its coefficient in the row,
// its deviation from its base bound and whether the base is its lower one.
struct member {
  int32_t col;
  int32_t group;
  double dev;
  bool at_lower;
};

bool is_binary(const presolvestate *ps, int32_t c) {
  return ps->ctype[c] == 'B' && ps->lb[c] == 0.0 && ps->ub[c] == 1.0;
}

// Coefficient reduction of row r over its cover activity, on the row in
// <= form (a 'G' row negated) with the cover maximum mx (the minimum of a
// 'G' row): d = mx - rhs is the
// most the row can be exceeded. A loose binary whose coefficient a is more
// than d can never be the only cause of a violation: its coefficient becomes
// d and the right-hand side mx - a (a negative one becomes -d). A group of
// binaries whose largest deviation exceeds d by c: at most one member
// leaves its base, so every member's deviation and the right-hand side
// drop by c together (points where one member deviates keep their row,
// the point where none does was already implied by the covers). A member
// based at 0 deviates by its coefficient (which drops by c), one based at
// 1 by minus its coefficient (which rises by c and carries the right-hand
// side up by c). Every change keeps d, so they compose. Returns the number
// of coefficients changed.
int64_t reduce_coefficients(presolvestate *ps, int32_t r, double mx, const std::vector<member> &members,
                            const std::vector<double> &gmax, const std::vector<double> &gmin,
                            const std::vector<std::pair<int32_t, double>> &loose, double e100, detclock *clock,
                            uint64_t *work) {
  const double sg = ps->sense[r] == 'G' ? -1.0 : 1.0;
  double rhs = sg * ps->rhs[r];
  const double d = sg * mx - rhs;
  if (!(d > 1e-9)) return 0;
  // Each column once in the row: a repeated column's coefficient is split
  // over entries that the rules cannot rewrite one at a time.
  auto entry = [&](int32_t c) -> int64_t {
    int64_t at = -1;
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p)
      if (ps->col_ind[p] == c) {
        if (at >= 0) return -2;
        at = p;
      }
    *work += uint64_t(ps->row_end[r] - ps->row_beg[r]) + 1;
    return at;
  };
  int64_t changed = 0;
  auto set = [&](int32_t c, double oldv, double newv) {
    const int64_t p = entry(c);
    if (p < 0) return false;
    mippre_change_coefficient(ps, r, c, clock, sg * oldv, sg * newv);
    ps->row_val[p] = sg * newv;
    pre_mark_modified(ps, c, 1, 0, clock);
    ++changed;
    return true;
  };
  for (const auto &[c, a0] : loose) {
    const double a = sg * a0;
    *work += 2;
    if (!is_binary(ps, c)) continue;
    if (a > 1e-10 && a - d > e100) {
      if (set(c, a, d)) rhs -= a - d;
    } else if (a < -1e-10 && -a - d > e100) {
      set(c, a, -d);
    }
  }
  const size_t groups = gmax.size();
  for (size_t g = 0; g < groups; ++g) {
    const double top = sg > 0 ? gmax[g] : -gmin[g];
    const double c = top - d;
    if (!(c > e100)) continue;
    bool ok = true;
    for (const member &mb : members) {
      if (size_t(mb.group) != g) continue;
      const int64_t p = entry(mb.col);
      if (p < 0 || !is_binary(ps, mb.col)) {
        ok = false;
        break;
      }
      const double a = sg * ps->row_val[p];
      ok = std::fabs(mb.at_lower ? a - c : a + c) > 1e-9;
      if (!ok) break;
    }
    if (!ok) continue;
    for (const member &mb : members) {
      if (size_t(mb.group) != g) continue;
      const int64_t p = entry(mb.col);
      const double a = sg * ps->row_val[p];
      set(mb.col, a, mb.at_lower ? a - c : a + c);
      if (!mb.at_lower) rhs += c;
    }
    rhs -= c;
  }
  if (changed > 0) {
    ps->rhs[r] = sg * rhs;
    pre_mark_modified(ps, r, 0, 0, clock);
  }
  *work += 2;
  return changed;
}

}  // namespace

int mippre_implied_bounds_cover(vntenv *env, presolvestate *ps, bool first) {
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
  // Working bounds of the bound step, the columns they moved and the rows
  // of the next round.
  std::vector<double> lbw(ps->lb, ps->lb + n), ubw(ps->ub, ps->ub + n);
  std::vector<char> moved(size_t(n), 0), listed(size_t(m), 0);
  // The round (from 1) in which a cover row was last tested again.
  std::vector<int32_t> retested(size_t(m), 0);
  std::vector<int32_t> changed_cols, rows_now, rows_next;
  std::vector<member> members;
  std::vector<double> gmin, gmax;
  std::vector<int32_t> gcover;  // the cover row of each group
  std::vector<char> in_row(size_t(n), 0);
  std::vector<std::pair<int32_t, double>> loose;  // ungrouped columns with their coefficients
  const double e100 = 100 * ps->feas_tol, t = std::max(ps->int_tol, 1e-5);
  for (int32_t r = 0; r < m; ++r) rows_now.push_back(r);
  int64_t improved = 0, holds = 0;
  auto hold = [&](int32_t c, bool upper, double v) {
    if (upper ? v >= ubw[size_t(c)] : v <= lbw[size_t(c)]) return;
    ++holds;
    (upper ? ubw : lbw)[size_t(c)] = v;
    if (!moved[size_t(c)]) {
      moved[size_t(c)] = 1;
      changed_cols.push_back(c);
    }
  };
  for (int round = 0; round < 10 && !rows_now.empty(); ++round) {
    for (const int32_t r : rows_now) {
      listed[size_t(r)] = 0;
      if (ps->row_len[r] < 2 || mark[size_t(r)]) continue;
      // Cover rows holding columns of r, and how many.
      touched.clear();
      members.clear();
      gmin.clear();
      gmax.clear();
      gcover.clear();
      loose.clear();
      for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
        const int32_t c = ps->col_ind[p];
        if (ps->col_len[c] < 0) continue;
        coef[size_t(c)] += ps->row_val[p];
        for (const int32_t q : covers[size_t(c)]) {
          if (!mark[size_t(q)]) continue;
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
        int count = 0;
        for (int64_t p = ps->row_beg[best]; p < ps->row_end[best]; ++p) {
          const int32_t c = ps->col_ind[p];
          if (ps->col_len[c] < 0 || coef[size_t(c)] == 0.0 || group_of[size_t(c)] >= 0) continue;
          group_of[size_t(c)] = groups;
          ++count;
          const double a = coef[size_t(c)];
          const bool up = (ps->row_val[p] > 0) == (mark[size_t(best)] > 0);  // based at its lower bound
          const double bas = up ? ps->lb[c] : ps->ub[c];
          base += a * bas;
          const double dev = a * (up ? ps->ub[c] - ps->lb[c] : ps->lb[c] - ps->ub[c]);
          dlo = std::min(dlo, dev);
          dhi = std::max(dhi, dev);
          members.push_back({c, groups, dev, up});
          for (const int32_t q : covers[size_t(c)])
            if (mark[size_t(q)]) --held[size_t(q)];
          work += 7;
        }
        held[size_t(best)] = 0;
        if (count == 0) break;
        mn += base + dlo;
        mx += base + dhi;
        gmin.push_back(dlo);
        gcover.push_back(best);
        gmax.push_back(dhi);
        ++groups;
      }
      if (groups > 0) {
        for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
          const int32_t c = ps->col_ind[p];
          if (ps->col_len[c] < 0 || group_of[size_t(c)] >= 0 || coef[size_t(c)] == 0.0) continue;
          const double a = coef[size_t(c)], lo = a > 0 ? ps->lb[c] : ps->ub[c], hi = a > 0 ? ps->ub[c] : ps->lb[c];
          if (is_finite(lo))
            mn += a * lo;
          else
            ++imn;
          if (is_finite(hi))
            mx += a * hi;
          else
            ++imx;
          loose.push_back({c, a});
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
      const char sn = ps->sense[r];
      const double b = ps->rhs[r];
      if (((sn == 'L' || sn == 'E') && imn == 0 && mn > b + e100) ||
          ((sn == 'G' || sn == 'E') && imx == 0 && mx < b - e100)) {
        pre_row_message(env, ps, r, "Implied bounds make row '%.255s' infeasible.\n");
        detclock_charge(clock, work);
        return VNTERR_PRESLV_INForUNBD;
      }
      if ((sn == 'L' && imx == 0 && mx < b + EDGE) || (sn == 'G' && imn == 0 && mn > b - EDGE)) {
        if (int st = pre_remove_row(env, ps, ps->row_beg, ps->row_end, ps->col_ind, ps->row_len, ps->col_len, r, 1)) {
          detclock_charge(clock, work);
          return st;
        }
        continue;
      }
      // A row met only at its limit: every group takes its extreme
      // deviation, so members that deviate otherwise stay at their base, and
      // when the extreme is not zero one member of the row uses up its
      // cover, whose columns outside the row stay at their base.
      const bool at_min = (sn == 'L' || sn == 'E') && imn == 0 && mn > b - EDGE;
      const bool at_max = !at_min && (sn == 'G' || sn == 'E') && imx == 0 && mx < b + EDGE;
      if (at_min || at_max) {
        for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) in_row[size_t(ps->col_ind[p])] = 1;
        for (const member &mb : members) {
          const double ext = at_min ? gmin[size_t(mb.group)] : gmax[size_t(mb.group)];
          work += 2;
          if (std::fabs(mb.dev - ext) > 1e-4) hold(mb.col, mb.at_lower, mb.at_lower ? ps->lb[mb.col] : ps->ub[mb.col]);
        }
        for (int32_t g = 0; g < groups; ++g) {
          const double ext = at_min ? gmin[size_t(g)] : gmax[size_t(g)];
          if (std::fabs(ext) <= 1e-4) continue;
          const int32_t q = gcover[size_t(g)];
          for (int64_t p = ps->row_beg[q]; p < ps->row_end[q]; ++p) {
            const int32_t c = ps->col_ind[p];
            work += 3;
            if (ps->col_len[c] < 0 || in_row[size_t(c)] || std::fabs(ps->row_val[p]) < 1e-4) continue;
            const bool at_lower = (ps->row_val[p] > 0) == (mark[size_t(q)] > 0);
            hold(c, at_lower, at_lower ? ps->lb[c] : ps->ub[c]);
          }
        }
        for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) in_row[size_t(ps->col_ind[p])] = 0;
        // Every point the covers allow has an activity on the limit's side
        // of the bound just met, and the row keeps it on the other side:
        // the row holds as an equality at its limit.
        if (sn != 'E') {
          ps->sense[r] = 'E';
          ++improved;
          pre_mark_modified(ps, r, 0, 0, clock);
        }
        continue;
      }
      const int64_t holds0 = holds;
      // Bounds from the sharper activity, side by side (the >= side as the
      // negated row): a loose column takes at most the slack, a binary
      // member whose deviation exceeds its group's by more than the slack
      // stays at its base.
      for (int side = 0; side < 2 && ps->bndstrenind != 0; ++side) {
        const bool le = side == 0;
        if (le ? !((sn == 'L' || sn == 'E') && imn == 0) : !((sn == 'G' || sn == 'E') && imx == 0)) continue;
        const double sg = le ? 1.0 : -1.0;
        const double slack = e100 + (le ? b - mn : mx - b);
        for (const auto &[c, a0] : loose) {
          const double a = sg * a0;
          work += 3;
          if (a > 1e-10 && is_finite(ps->lb[c]) && slack < (ubw[size_t(c)] - ps->lb[c]) * a)
            hold(c, true, ps->lb[c] + slack / a);
          else if (a < -1e-10 && is_finite(ps->ub[c]) && slack < (lbw[size_t(c)] - ps->ub[c]) * a)
            hold(c, false, ps->ub[c] + slack / a);
        }
        for (const member &mb : members) {
          const int32_t c = mb.col;
          work += 3;
          if (ps->ctype[c] != 'B' || ps->lb[c] != 0.0 || ps->ub[c] != 1.0) continue;
          const double dev = sg * mb.dev, gdev = le ? gmin[size_t(mb.group)] : -gmax[size_t(mb.group)];
          if (dev - gdev > slack) hold(c, mb.at_lower, mb.at_lower ? 0.0 : 1.0);
        }
      }
      if (holds == holds0 && ps->coeredind != 0 && (sn == 'L' ? imx == 0 : sn == 'G' && imn == 0)) {
        const int64_t done = reduce_coefficients(ps, r, sn == 'L' ? mx : mn, members, gmax, gmin, loose, e100, clock,
                                                 &work);
        if (done > 0 && !listed[size_t(r)]) {
          listed[size_t(r)] = 1;
          rows_next.push_back(r);
        }
      }
    }
    rows_now.clear();
    if (changed_cols.empty()) break;
    // Column step: rounded working bounds, infeasibility, fixings, then the
    // record's bounds; the rows of the changed columns go to the next round.
    for (const int32_t c : changed_cols) {
      moved[size_t(c)] = 0;
      if (ps->col_len[c] < 0) continue;
      double lo = lbw[size_t(c)], hi = ubw[size_t(c)];
      if (ps->ctype[c] != 'C' && ps->ctype[c] != 'c') {
        lo = std::ceil(lo - t);
        hi = std::floor(hi + t);
      }
      work += 6;
      if (lo - hi > ps->feas_tol) {
        pre_col_message(env, ps, c, "Bound infeasibility column '%.255s'.\n");
        detclock_charge(clock, work);
        return VNTERR_PRESLV_INForUNBD;
      }
      double big = 0;
      for (int64_t p = ps->col_beg[c]; p < ps->col_end[c]; ++p) big = std::max(big, std::fabs(ps->col_val[p]));
      for (int64_t p = ps->col_beg[c]; p < ps->col_end[c]; ++p) {
        const int32_t i = ps->row_ind[p];
        if (ps->row_len[i] > 0 && !listed[size_t(i)]) {
          listed[size_t(i)] = 1;
          rows_next.push_back(i);
        }
      }
      work += 3 * uint64_t(ps->col_end[c] - ps->col_beg[c]);
      const double range = hi - lo;
      if (range < 1e-10 && (range < 1e-13 || range * big < 1e-10)) {
        const double v = std::max(lo, ps->lb[c]);
        if (v > ps->lb[c]) pre_shift_bound(ps, c, 0, v, clock);
        if (int st = pre_push_fixed_column(ps, c, ps->lb[c])) return st;
        if (int st = pre_fix_column(env, ps, c, 0)) return st;
        ++improved;
        continue;
      }
      if (first && ps->col_len[c] < 4) {
        bool in_eq = false;
        for (int64_t p = ps->col_beg[c]; p < ps->col_end[c] && !in_eq; ++p)
          in_eq = ps->row_len[ps->row_ind[p]] >= 0 && ps->sense[ps->row_ind[p]] == 'E';
        if (in_eq) {
          lbw[size_t(c)] = ps->lb[c];
          ubw[size_t(c)] = ps->ub[c];
          continue;  // left for the aggregator
        }
      }
      if (lo > ps->lb[c] + t && pre_shift_bound(ps, c, 0, lo, clock)) {
        pre_mark_modified(ps, c, 1, 0, clock);
        ++improved;
      }
      if (hi < ps->ub[c] - t && pre_shift_bound(ps, c, 1, hi, clock)) {
        pre_mark_modified(ps, c, 1, 0, clock);
        ++improved;
      }
      lbw[size_t(c)] = ps->lb[c];
      ubw[size_t(c)] = ps->ub[c];
    }
    // Narrower ranges can end a row's cover property: the covers of the
    // changed columns are tested again, each once a round (a long cover
    // holds many of the changed columns: nw04's set-partitioning rows hold
    // thousands).
    for (const int32_t c : changed_cols)
      for (const int32_t q : covers[size_t(c)]) {
        work += 2;
        if (!mark[size_t(q)] || retested[size_t(q)] == round + 1) continue;
        retested[size_t(q)] = round + 1;
        work += 2 * uint64_t(ps->row_end[q] - ps->row_beg[q]);
        mark[size_t(q)] = ps->row_len[q] < 0 ? 0 : cover_kind(ps, q);
      }
    changed_cols.clear();
    rows_now.swap(rows_next);
    rows_next.clear();
  }
  ps->bound_changes += improved;
  detclock_charge(clock, work);
  return 0;
}
