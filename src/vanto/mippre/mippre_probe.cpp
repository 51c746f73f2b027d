// Presolve probing: each free binary is set to 0 and to 1 in turn and the
// rows are propagated over working copies of the bounds (a reversible value
// array over each bound array undoes a probe). A probe that breaks a row
// fixes the binary the other way; a bound both probes move the same way is
// kept at the weaker of the two; a column that sits at opposite ends of its
// range in the two probes is tied to the binary through the record's
// relation store and substituted out by the column aggregation. The
// indicator constraints of the probed binary add their bounds to a probe,
// and a row that a probe leaves with slack lets the binary's coefficient
// be strengthened. For the probes the rows are sorted by decreasing
// |(ub - lb) a|, so that a scan can stop at the first entry it cannot
// tighten; a row a probe has forced, and a row too long to propagate, is
// marked in its length and left alone for the rest of the probe.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "genc/ind_set.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

namespace {

constexpr double INF = 1e20;
constexpr int32_t LONG_ROW = 500;  // rows longer than this are not propagated
constexpr double MOVE = 1e-6;      // smallest bound move a probe records
// Marks a probe writes into the row length of a row it leaves alone for
// the rest of the probe; the real length comes back when the probe ends.
constexpr int32_t MARK_FORCING = -20;  // all columns already at the bound the row forces
constexpr int32_t MARK_LONG = -30;     // longer than LONG_ROW

struct prober {
  presolvestate *ps;
  detclock *clock;
  revarray lo, hi;  // over ps->lb and ps->ub
  std::vector<char> queued;
  std::vector<int32_t> queue;
  uint64_t work = 0;
  double tol;
  // Rows whose entries are in decreasing order of |(ub - lb) a| for the
  // probes, and the rows a probe has marked, with their real lengths.
  std::vector<char> sorted;
  std::vector<std::pair<int32_t, int32_t>> marked;
  int32_t probed = -1;  // the binary of the probe under way

  void mark(int32_t i, int32_t m) {
    marked.push_back({i, ps->row_len[i]});
    ps->row_len[i] = m;
  }
  void unmark() {
    for (auto it = marked.rbegin(); it != marked.rend(); ++it) ps->row_len[it->first] = it->second;
    marked.clear();
  }

  bool integral(int32_t j) const { return ps->ctype[j] != 'C' && ps->ctype[j] != 'c'; }
  void push_rows(int32_t j) {
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      const int32_t i = ps->row_ind[p];
      ++work;
      if (ps->row_len[i] <= 0 || ps->row_len[i] > LONG_ROW || queued[size_t(i)]) continue;
      queued[size_t(i)] = 1;
      queue.push_back(i);
    }
  }
  // Moves a bound of j inward to v (rounded for an integer column); false
  // when the bounds cross.
  bool tighten(int32_t j, bool upper, double v) {
    if (integral(j)) v = upper ? std::floor(v + MOVE) : std::ceil(v - MOVE);
    const double cur = upper ? ps->ub[j] : ps->lb[j];
    if (upper ? v >= cur - MOVE * std::max(1.0, std::fabs(v)) : v <= cur + MOVE * std::max(1.0, std::fabs(v)))
      return true;
    mippre_revarray_set(upper ? &hi : &lo, j, v);
    if (ps->lb[j] > ps->ub[j] + tol) return false;
    push_rows(j);
    return true;
  }
  // One row: its activity range over the working bounds, infeasibility
  // and the bounds it implies for its columns.
  bool row(int32_t i) {
    if (ps->row_len[i] <= 0) return true;
    const char s = ps->sense[i];
    const double b = ps->rhs[i];
    double mn = 0, mx = 0;
    int32_t imn = 0, imx = 0;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      const int32_t c = ps->col_ind[p];
      if (ps->col_len[c] < 0) continue;
      const double a = ps->row_val[p], l = ps->lb[c], u = ps->ub[c];
      const double lo_part = a > 0 ? l : u, hi_part = a > 0 ? u : l;
      if (std::fabs(lo_part) >= INF)
        ++imn;
      else
        mn += a * lo_part;
      if (std::fabs(hi_part) >= INF)
        ++imx;
      else
        mx += a * hi_part;
      work += 2;
    }
    if ((s == 'L' || s == 'E') && imn == 0 && mn > b + tol * std::max(1.0, std::fabs(b))) return false;
    if ((s == 'G' || s == 'E') && imx == 0 && mx < b - tol * std::max(1.0, std::fabs(b))) return false;
    // Slack of each side without infinite contributions; a side without
    // slack forces every column of the row to its bound.
    const bool le = (s == 'L' || s == 'E') && imn == 0, ge = (s == 'G' || s == 'E') && imx == 0;
    const double s_le = b - mn, s_ge = mx - b;
    const bool forcing = (le && s_le < 1e-10) || (ge && s_ge < 1e-10);
    // In a sorted row the scan of a side ends at the first entry that
    // cannot be tightened: |(u0 - l0) a|, with the bounds before the probe,
    // does not exceed the slack, nor does it for the entries after it.
    bool scan_le = s == 'L' || s == 'E', scan_ge = s == 'G' || s == 'E';
    const bool early = sorted[size_t(i)] && !forcing;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i] && (scan_le || scan_ge); ++p) {
      const int32_t c = ps->col_ind[p];
      if (ps->col_len[c] < 0) continue;
      const double a = ps->row_val[p], l = ps->lb[c], u = ps->ub[c];
      work += 3;
      if (early && c != probed) {
        const double l0 = mippre_revarray_saved_value(&lo, c), u0 = mippre_revarray_saved_value(&hi, c);
        const double g = std::fabs((u0 - l0) * a);
        const bool small = std::fabs(a) < tol;
        if (le && (small || (u0 != l0 && g < tol + s_le))) scan_le = false;
        if (ge && (small || (u0 != l0 && g < tol + s_ge))) scan_ge = false;
        if (!scan_le && !scan_ge) break;
      }
      // a x <= b - (min activity of the others)
      if ((s == 'L' || s == 'E') && scan_le) {
        const double own = a > 0 ? l : u;
        const bool inf_own = std::fabs(own) >= INF;
        if (imn - int32_t(inf_own) == 0) {
          const double rest = mn - (inf_own ? 0.0 : a * own);
          if (!tighten(c, a > 0, (b - rest) / a)) return false;
        }
      }
      if ((s == 'G' || s == 'E') && scan_ge) {
        const double own = a > 0 ? ps->ub[c] : ps->lb[c];
        const bool inf_own = std::fabs(own) >= INF;
        if (imx - int32_t(inf_own) == 0) {
          const double rest = mx - (inf_own ? 0.0 : a * own);
          if (!tighten(c, a < 0, (b - rest) / a)) return false;
        }
      }
    }
    // Every column now sits where the row forces it: the row has nothing
    // more to give this probe.
    if (forcing) mark(i, MARK_FORCING);
    return true;
  }
  // The bounds that the indicator constraints of binary j impose at value
  // v; false when they cross.
  bool indicators(int32_t j, double v) {
    const indicatorset *set = static_cast<const indicatorset *>(ps->indicators);
    if (!set) return true;
    const double t = std::max(1e-6, tol);
    const int32_t dir = v > 0.5 ? 1 : -1;
    for (int32_t i = 0; i < set->count; ++i) {
      ++work;
      if (set->indcol[i] != j || set->state[i] != dir) continue;
      const int32_t x = set->lincol[i];
      if (x < 0 || x >= ps->ncols || ps->col_len[x] < 0) continue;
      const char sn = set->sense[i];
      const double b = set->rhs[i];
      if ((sn == 'L' || sn == 'E') && b < ps->ub[x] - t && !tighten(x, true, b)) return false;
      if ((sn == 'G' || sn == 'E') && b > ps->lb[x] + t && !tighten(x, false, b)) return false;
    }
    return true;
  }
  // Sets binary j to v and propagates; false when a row breaks.
  bool probe(int32_t j, double v, uint64_t limit) {
    mippre_revarray_set(&lo, j, v);
    mippre_revarray_set(&hi, j, v);
    probed = j;
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p)
      if (ps->row_len[ps->row_ind[p]] > LONG_ROW) mark(ps->row_ind[p], MARK_LONG);
    queue.clear();
    push_rows(j);
    bool ok = indicators(j, v);
    for (size_t k = 0; k < queue.size() && ok && work < limit; ++k) {
      queued[size_t(queue[k])] = 0;
      ok = row(queue[k]);
    }
    for (const int32_t i : queue) queued[size_t(i)] = 0;
    return ok;
  }
  // A coefficient change that a probe found: row, new coefficient of the
  // probed column, amount subtracted from the right-hand side.
  struct coefchange {
    int32_t row;
    double coef, rhs_down;
  };
  // With binary k at v under the probe's bounds: an inequality row that
  // the fixing leaves with slack d (or that integrality shows to have it)
  // takes d into k's coefficient, and into the right-hand side for v = 0,
  // which cuts off no point and tightens the relaxation. Changes are
  // collected here and made after the undo.
  void strengthen(int32_t k, double v, std::vector<coefchange> &out) {
    const double d0 = 100 * tol, itol = std::max(ps->int_tol, 1e-6);
    for (int64_t q = ps->col_beg[k]; q < ps->col_end[k]; ++q) {
      const int32_t r = ps->row_ind[q];
      const char sn = ps->sense[r];
      work += 2;
      if (sn == 'E' || ps->row_len[r] <= 0 || ps->row_len[r] > LONG_ROW) continue;
      double mn = 0, mx = 0, ark = 0;
      bool inf_mn = false, inf_mx = false;
      // A smallest magnitude, B the second (an 'I' column counts twice),
      // M the largest, over the columns still free.
      double A = 1e75, B = 1e75, M = 0;
      bool continuous = false, empty = false;
      for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
        const int32_t c = ps->col_ind[p];
        if (ps->col_len[c] < 0) continue;
        const double a = ps->row_val[p];
        // An integral column takes integer values only: the activity
        // bounds and the step argument below are over its rounded bounds
        // (a probe can leave it with fractional ones).
        double l = ps->lb[c], u = ps->ub[c];
        if (integral(c)) {
          if (l > -INF) l = std::ceil(l - itol);
          if (u < INF) u = std::floor(u + itol);
          if (l > u) empty = true;  // no integer value left: no argument from this row
        }
        work += 4;
        if (c == k) ark = a;
        const double lo_part = a > 0 ? l : u, hi_part = a > 0 ? u : l;
        if (std::fabs(lo_part) >= INF)
          inf_mn = true;
        else
          mn += a * lo_part;
        if (std::fabs(hi_part) >= INF)
          inf_mx = true;
        else
          mx += a * hi_part;
        if (u - l < 1e-10 || continuous) continue;
        if (!integral(c)) {
          continuous = true;
          continue;
        }
        const double m = std::fabs(a);
        if (m >= A) {
          B = std::min(B, m);
        } else {
          B = (ps->ctype[c] == 'I' || ps->ctype[c] == 'i') ? m : A;
          A = m;
        }
        M = std::max(M, m);
      }
      if (ark == 0.0 || empty) continue;
      const double m1 = continuous ? 0 : std::min(M, A), m2 = continuous ? 0 : std::min(M, B);
      const double b = ps->rhs[r];
      double d = 0;
      if (sn == 'L' && !inf_mx && mx < b - d0)
        d = b - mx;
      else if (sn == 'L' && !inf_mx && mx > b + d0 && mx - m1 < b - d0)
        d = m1 + b - mx;
      else if (sn == 'L' && !inf_mn && M + mn < b - d0 && m1 + m2 + mn > b + d0)
        d = b - M - mn;
      else if (sn == 'G' && !inf_mn && mn > b + d0)
        d = mn - b;
      else if (sn == 'G' && !inf_mn && mn < b - d0 && m1 + mn > b + d0)
        d = m1 + mn - b;
      else if (sn == 'G' && !inf_mx && mx - M > b + d0 && mx - m1 - m2 < b - d0)
        d = mx - b - M;
      if (!(d > 0) || !std::isfinite(d)) continue;
      const double up = sn == 'L' ? d : -d;  // the change for v = 1
      double coef = v > 0.5 ? ark + up : ark - up;
      if (std::fabs(coef / d) < 1e-10 || std::fabs(coef) < 1e-13) coef = 0;
      out.push_back({r, coef, v > 0.5 ? 0.0 : up});
    }
  }
};

// Makes the collected changes of one probe of column k. Returns the number.
int64_t apply_coefficient_changes(presolvestate *ps, int32_t k, const std::vector<prober::coefchange> &changes,
                                  detclock *clock) {
  int64_t n = 0;
  for (const auto &c : changes) {
    if (ps->row_len[c.row] <= 0 || ps->col_len[k] < 0) continue;
    for (int64_t p = ps->row_beg[c.row]; p < ps->row_end[c.row]; ++p) {
      if (ps->col_ind[p] != k) continue;
      const double old = ps->row_val[p];
      mippre_change_coefficient(ps, c.row, k, clock, old, c.coef);
      ps->row_val[p] = c.coef;
      ps->rhs[c.row] -= c.rhs_down;
      if (c.coef == 0.0) {
        ++ps->coefs_modified;
        mippre_refresh_row(ps, c.row, clock);
      }
      ++n;
      break;
    }
  }
  return n;
}

// True when every row that probing would look at is a set-packing row
// (binaries with coefficient 1, 'L' with right-hand side 1): propagating
// them finds only what the clique machinery finds.
bool all_set_packing(const presolvestate *ps) {
  for (int32_t i = 0; i < ps->nrows; ++i) {
    if (ps->row_len[i] <= 0 || ps->row_len[i] > LONG_ROW) continue;
    if (ps->sense[i] != 'L' || ps->rhs[i] != 1) return false;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
      const int32_t c = ps->col_ind[p];
      if (ps->col_len[c] < 0) continue;
      if (ps->row_val[p] != 1 || ps->lb[c] != 0 || ps->ub[c] != 1 || ps->ctype[c] == 'C' || ps->ctype[c] == 'c')
        return false;
    }
  }
  return true;
}

// Rows with an active non-continuous entry are put in decreasing order of
// |(ub - lb) a| (removed columns last) when those magnitudes differ, so
// that a probe's scan of the row can end at the first entry it cannot
// tighten. Keeps the column order of each row it sorts.
struct sorted_rows {
  std::vector<int32_t> rows;
  std::vector<int64_t> start;  // of each row's columns in cols
  std::vector<int32_t> cols;   // the columns of the sorted rows in their former order
};

sorted_rows sort_rows_for_probing(presolvestate *ps, std::vector<char> &sorted, detclock *clock) {
  sorted_rows out;
  std::vector<std::pair<double, int64_t>> key;
  std::vector<int32_t> ind;
  std::vector<double> val;
  uint64_t work = 1;
  for (int32_t i = 0; i < ps->nrows; ++i) {
    if (ps->row_len[i] <= 0) continue;
    const int64_t b = ps->row_beg[i], e = ps->row_end[i];
    work += 2 * uint64_t(e - b) + 1;
    bool discrete = false;
    double big = -1, small = INF;
    key.clear();
    for (int64_t p = b; p < e; ++p) {
      const int32_t c = ps->col_ind[p];
      double g = -1;
      if (ps->col_len[c] >= 0) {
        discrete = discrete || (ps->ctype[c] != 'C' && ps->ctype[c] != 'c');
        const double range = ps->ub[c] - ps->lb[c];
        g = range >= INF ? INF : std::fabs(range * ps->row_val[p]);
        big = std::max(big, g);
        small = std::min(small, g);
      }
      key.push_back({g, p});
    }
    if (!discrete || !(big - small > 1e-10)) continue;
    std::stable_sort(key.begin(), key.end(), [](const auto &x, const auto &y) { return x.first > y.first; });
    ind.assign(ps->col_ind + b, ps->col_ind + e);
    val.assign(ps->row_val + b, ps->row_val + e);
    out.rows.push_back(i);
    out.start.push_back(int64_t(out.cols.size()));
    out.cols.insert(out.cols.end(), ind.begin(), ind.end());
    for (size_t q = 0; q < key.size(); ++q) {
      ps->col_ind[b + int64_t(q)] = ind[size_t(key[q].second - b)];
      ps->row_val[b + int64_t(q)] = val[size_t(key[q].second - b)];
    }
    work += 12 * key.size();
    sorted[size_t(i)] = 1;
  }
  out.start.push_back(int64_t(out.cols.size()));
  detclock_charge(clock, work);
  return out;
}

// The sorted rows back in the column order they had (the entries a probe
// dropped stay dropped), which the other reductions of the record keep.
void restore_row_order(presolvestate *ps, const sorted_rows &sr, detclock *clock) {
  std::vector<int32_t> rank(size_t(ps->ncols), -1);
  std::vector<std::pair<int32_t, double>> entries;
  uint64_t work = 1;
  for (size_t k = 0; k < sr.rows.size(); ++k) {
    const int32_t i = sr.rows[k];
    for (int64_t q = sr.start[k]; q < sr.start[k + 1]; ++q)
      if (rank[size_t(sr.cols[size_t(q)])] < 0) rank[size_t(sr.cols[size_t(q)])] = int32_t(q - sr.start[k]);
    const int64_t b = ps->row_beg[i], e = ps->row_end[i];
    entries.clear();
    for (int64_t p = b; p < e; ++p) entries.push_back({ps->col_ind[p], ps->row_val[p]});
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const auto &x, const auto &y) { return rank[size_t(x.first)] < rank[size_t(y.first)]; });
    for (size_t q = 0; q < entries.size(); ++q) {
      ps->col_ind[b + int64_t(q)] = entries[q].first;
      ps->row_val[b + int64_t(q)] = entries[q].second;
    }
    for (int64_t q = sr.start[k]; q < sr.start[k + 1]; ++q) rank[size_t(sr.cols[size_t(q)])] = -1;
    work += 14 * entries.size() + 1;
  }
  detclock_charge(clock, work);
}

// In an equality row of two active entries (it ties the column to one other).
bool in_pair_row(const presolvestate *ps, int32_t j) {
  for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
    const int32_t i = ps->row_ind[p];
    if (ps->row_len[i] == 2 && ps->sense[i] == 'E') return true;
  }
  return false;
}

// The columns in the order they are probed: in index order, or with the
// pending lists on, first those marked since their generation began, then
// those listed, then the rest, each group in index order.
std::vector<int32_t> candidate_order(const presolvestate *ps, detclock *clock) {
  std::vector<int32_t> order;
  order.reserve(size_t(ps->ncols));
  const unsigned char *flags = ps->pending_state == PRE_LISTS_PASS    ? ps->pass_col_flags
                               : ps->pending_state == PRE_LISTS_CYCLE ? ps->cycle_col_flags
                                                                      : nullptr;
  if (!flags) {
    for (int32_t j = 0; j < ps->ncols; ++j) order.push_back(j);
  } else {
    // The list's flags: listed as the generation's number, marked one above.
    const unsigned char listed = ps->pending_state == PRE_LISTS_PASS ? 1 : 2;
    for (int32_t j = 0; j < ps->ncols; ++j)
      if (flags[j] > listed) order.push_back(j);
    for (int32_t j = 0; j < ps->ncols; ++j)
      if (flags[j] == listed) order.push_back(j);
    for (int32_t j = 0; j < ps->ncols; ++j)
      if (flags[j] < listed) order.push_back(j);
  }
  detclock_charge(clock, 3 * uint64_t(ps->ncols) + 1);
  return order;
}

}  // namespace

int mippre_probe_binaries(vntenv *env, presolvestate *ps, mippre_efforts *e) {
  if (!ps->ctype || !ps->row_beg || all_set_packing(ps)) return 0;
  detclock *clock = env_clock(env);
  int64_t entries = 0;
  for (int32_t i = 0; i < ps->nrows; ++i) entries += std::max(ps->row_len[i], 0);
  const uint64_t budget = uint64_t(50 * entries + 100000);
  prober pr{ps, clock, {}, {}, std::vector<char>(size_t(ps->nrows), 0), {}, 0, ps->feas_tol, {}, {}, -1};
  pr.sorted.assign(size_t(ps->nrows), 0);
  const sorted_rows sorted = sort_rows_for_probing(ps, pr.sorted, clock);
  mippre_revarray_reset(&pr.lo);
  mippre_revarray_reset(&pr.hi);
  int st = mippre_revarray_init(&pr.lo, ps->ncols, ps->lb);
  if (!st) st = mippre_revarray_init(&pr.hi, ps->ncols, ps->ub);
  const double itol = std::max(ps->int_tol, 1e-6);
  std::vector<double> lb0(size_t(ps->ncols)), ub0(size_t(ps->ncols));
  std::vector<int32_t> moved0;
  std::vector<char> seen(size_t(ps->ncols), 0);
  int64_t joins = 0, fixed = 0, bounds = 0, coefs = 0;
  std::vector<prober::coefchange> changes;
  const std::vector<int32_t> order = candidate_order(ps, clock);
  // The budget grows with the findings per probed column (up to ten
  // budgets) and shrinks to a tenth while probes find nothing.
  const int64_t rows0 = ps->rows_removed, cols0 = ps->cols_removed;
  int64_t probed = 0;
  double factor = 1.0;
  auto limit = [&] { return uint64_t(double(budget) * factor); };
  for (size_t at = 0; at < order.size() && !st && pr.work < limit(); ++at) {
    const int32_t j = order[at];
    if (probed > 0) {
      const double found = 20.0 * double(joins + ps->rows_removed - rows0) + 40.0 * double(ps->cols_removed - cols0) +
                           10.0 * double(bounds + fixed) + double(coefs);
      factor = std::min(10.0, found / double(probed) + 0.1);
      if (pr.work >= limit()) break;
    }
    if (ps->col_len[j] <= 0 || ps->ctype[j] == 'C' || ps->ctype[j] == 'c') continue;
    if (!(ps->lb[j] < itol && ps->ub[j] > 1 - itol && ps->lb[j] > -itol && ps->ub[j] < 1 + itol)) continue;
    if (in_pair_row(ps, j)) continue;
    ++probed;
    // Probe 0: keep its bounds of the columns it moved.
    const bool ok0 = pr.probe(j, 0.0, limit());
    changes.clear();
    if (ok0) pr.strengthen(j, 0.0, changes);
    pr.unmark();
    moved0.clear();
    for (const revarray *r : {&pr.lo, &pr.hi})
      for (int32_t k = 0; k < r->count; ++k)
        if (!seen[size_t(r->idx[k])]) {
          seen[size_t(r->idx[k])] = 1;
          moved0.push_back(r->idx[k]);
        }
    for (const int32_t c : moved0) seen[size_t(c)] = 0;
    for (const int32_t c : moved0) {
      lb0[size_t(c)] = ps->lb[c];
      ub0[size_t(c)] = ps->ub[c];
    }
    mippre_revarray_undo(&pr.lo, clock);
    mippre_revarray_undo(&pr.hi, clock);
    coefs += apply_coefficient_changes(ps, j, changes, clock);
    const bool ok1 = pr.probe(j, 1.0, limit());
    changes.clear();
    if (ok1) pr.strengthen(j, 1.0, changes);
    pr.unmark();
    if (!ok0 || !ok1) {
      mippre_revarray_undo(&pr.lo, clock);
      mippre_revarray_undo(&pr.hi, clock);
      if (!ok0 && !ok1) {
        st = VNTERR_PRESLV_INForUNBD;
        break;
      }
      pre_shift_bound(ps, j, ok1 ? 0 : 1, ok1 ? 1.0 : 0.0, clock);
      ++ps->bound_changes;
      ++fixed;
      continue;
    }
    // Both feasible: the weaker of two moves the same way, and ties to j.
    std::vector<std::pair<int32_t, double>> keep_lo, keep_hi;
    std::vector<std::pair<int32_t, std::pair<double, double>>> ties;
    for (const int32_t c : moved0) {
      if (c == j) continue;
      const double l1 = ps->lb[c], u1 = ps->ub[c];
      keep_lo.push_back({c, std::min(lb0[size_t(c)], l1)});
      keep_hi.push_back({c, std::max(ub0[size_t(c)], u1)});
      // Fixed at opposite values by the two probes.
      const bool fixed0 = ub0[size_t(c)] - lb0[size_t(c)] <= MOVE, fixed1 = u1 - l1 <= MOVE;
      if (fixed0 && fixed1 && std::fabs(lb0[size_t(c)] - l1) > MOVE) ties.push_back({c, {lb0[size_t(c)], l1}});
    }
    mippre_revarray_undo(&pr.lo, clock);
    mippre_revarray_undo(&pr.hi, clock);
    coefs += apply_coefficient_changes(ps, j, changes, clock);
    for (const auto &[c, v] : keep_lo)
      if (v > ps->lb[c] + MOVE * std::max(1.0, std::fabs(v)) && ps->col_len[c] >= 0) {
        pre_shift_bound(ps, c, 0, v, clock);
        ++ps->bound_changes;
        ++bounds;
      }
    for (const auto &[c, v] : keep_hi)
      if (v < ps->ub[c] - MOVE * std::max(1.0, std::fabs(v)) && ps->col_len[c] >= 0) {
        pre_shift_bound(ps, c, 1, v, clock);
        ++ps->bound_changes;
        ++bounds;
      }
    for (const auto &[c, v] : ties) {
      if (!ps->agg_union && (st = mippre_install_aggregation(ps, nullptr, clock))) break;
      // x_c = v0 + (v1 - v0) j
      st = mippre_aggregation_join(env, static_cast<aggunionfind *>(ps->agg_union), ps->ctype, c, j, ps->lb, ps->ub,
                                   v.second - v.first, v.first);
      if (st) break;
      ++joins;
    }
  }
  mippre_revarray_free(&pr.lo);
  mippre_revarray_free(&pr.hi);
  pr.unmark();
  restore_row_order(ps, sorted, clock);
  detclock_charge(clock, pr.work + 1);
  if (e) {
    e->probe += std::min(1.0, double(pr.work) / double(budget));
    e->probe_fixed += fixed;
    e->probe_bounds += bounds;
    e->probe_ties += joins;
    e->probe_coefs += coefs;
    e->probe_ticks += pr.work + 1;
  }
  if (st) return st;
  if (joins > 0) {
    int64_t count = 0;
    return mippre_apply_aggregation(env, nullptr, ps, 1, &count);
  }
  return 0;
}
