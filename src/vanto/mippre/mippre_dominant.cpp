// Dominant binaries: in a row B with finite activity bounds, a binary whose
// coefficient exceeds B's slack uses up the whole slack at its bad value
// (the value that raises B's activity), so no two of them reach their bad
// values together. Every other row R that is redundant while all of them
// sit at their good values is tightened so that it stays exact when one of
// them is at its bad value; and a row B made of nothing but such binaries
// becomes an equality when some row cannot hold with all of them good.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"

namespace {

constexpr double SEEN = -1e75;  // D1 of a row already tightened for this B

struct dominant {
  presolvestate *ps;
  detclock *clock;
  std::vector<int32_t> mark{};  // -1 not in the set, else the good value
  std::vector<double> d1{}, d2{};
  uint64_t ticks = 1;

  bool finite(int32_t i) const { return ps->max_inf[i] == 0 && ps->min_inf[i] == 0; }
  static double orient(const presolvestate *ps, int32_t i) { return ps->sense[i] == 'G' ? -1.0 : 1.0; }
  double max_of(int32_t i, double s) const { return s > 0 ? ps->max_act[i] : -ps->min_act[i]; }
  double min_of(int32_t i, double s) const { return s > 0 ? ps->min_act[i] : -ps->max_act[i]; }
  void tighten(int32_t r);
  // One side of base row b: g = +1 reads it as at-most, -1 as at-least.
  void side(int32_t b, double g, double *work);
};

void dominant::tighten(int32_t r) {
  const double s = orient(ps, r);
  double A = max_of(r, s);
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0) continue;
    const double d = s * ps->row_val[p];
    if (mark[size_t(j)] == 0 && d > 0) A -= d;
    if (mark[size_t(j)] == 1 && d < 0) A += d;
  }
  const double e = s * ps->rhs[r] - A;
  ps->rhs[r] -= s * e;
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
    const int32_t j = ps->col_ind[p];
    ticks += 3;
    if (ps->col_len[j] < 0) continue;
    const double d = s * ps->row_val[p];
    double dn;
    if (mark[size_t(j)] == 0 && d > 0) {
      dn = d - e;
      if (dn < 1e-10) dn = 0.0;
    } else if (mark[size_t(j)] == 1 && d < 0) {
      ps->rhs[r] += s * e;
      dn = d + e;
      if (dn > -1e-10) {
        ps->rhs[r] -= s * dn;
        dn = 0.0;
      }
    } else {
      continue;
    }
    ++ps->coefs_modified;
    ps->row_val[p] = s * dn;
    // The column-wise copy: R's entry takes the new value or leaves.
    for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q) {
      if (ps->row_ind[q] != r) continue;
      if (dn != 0.0) {
        ps->col_val[q] = s * dn;
      } else {
        for (int64_t k = q; k + 1 < ps->col_end[j]; ++k) {
          ps->row_ind[k] = ps->row_ind[k + 1];
          ps->col_val[k] = ps->col_val[k + 1];
        }
        --ps->col_end[j];
        --ps->col_len[j];
      }
      break;
    }
    pre_mark_modified(ps, j, 1, 0, clock);
  }
  // The activity sums, counts and zero entries follow.
  mippre_refresh_row(ps, r, clock);
}

void dominant::side(int32_t b, double g, double *work) {
  const double tol = ps->feas_tol;
  const double s = g > 0 ? ps->rhs[b] - ps->min_act[b] : ps->max_act[b] - ps->rhs[b];
  if (!(s >= 3 * tol)) return;
  std::vector<int32_t> set;
  for (int64_t p = ps->row_beg[b]; p < ps->row_end[b]; ++p) {
    const int32_t z = ps->col_ind[p];
    ticks += 6;
    if (ps->col_len[z] <= 0 || (ps->ctype[z] != 'B' && ps->ctype[z] != 'b')) continue;
    if (ps->lb[z] != 0.0 || ps->ub[z] != 1.0 || !(std::fabs(ps->row_val[p]) > s - tol)) continue;
    mark[size_t(z)] = g * ps->row_val[p] <= 0 ? 1 : 0;
    set.push_back(z);
  }
  if (set.size() < 2) {
    for (int32_t z : set) mark[size_t(z)] = -1;
    return;
  }
  bool pure = ps->sense[b] != 'E' && int32_t(set.size()) == ps->row_len[b];
  std::vector<std::pair<int32_t, double>> entries;
  std::vector<int32_t> touched;
  for (int32_t z : set) {
    *work += ps->col_len[z];
    // The column is copied first: tightening a row may drop its entry.
    entries.clear();
    for (int64_t q = ps->col_beg[z]; q < ps->col_end[z]; ++q) entries.push_back({ps->row_ind[q], ps->col_val[q]});
    ticks += 6 * entries.size();
    for (auto [r, a] : entries) {
      if (r == b || ps->row_len[r] <= 0 || !finite(r) || ps->sense[r] == 'E') continue;
      const double sr = orient(ps, r), c = sr * a;
      touched.push_back(r);
      const int32_t mz = mark[size_t(z)];
      if (mz == 0 && c > 0) d1[size_t(r)] += c;
      if (mz == 1 && c < 0) d1[size_t(r)] -= c;
      if (max_of(r, sr) - d1[size_t(r)] < sr * ps->rhs[r] - 100 * tol && ps->row_len[r] > 1) {
        tighten(r);
        d1[size_t(r)] = SEEN;
      }
      if (pure && ps->row_len[r] > 0) {
        if (mz == 1 && c > 0) d2[size_t(r)] += c;
        if (mz == 0 && c < 0) d2[size_t(r)] -= c;
        if (min_of(r, sr) + d2[size_t(r)] > sr * ps->rhs[r] + 100 * tol) {
          ps->sense[b] = 'E';
          ++ps->other_reductions;
          pure = false;
          pre_mark_modified(ps, b, 0, 0, clock);
        }
      }
    }
  }
  // Marks and accumulators back to rest before the other side (its set is
  // another clique) and the next base row.
  for (int32_t z : set) mark[size_t(z)] = -1;
  for (int32_t r : touched) d1[size_t(r)] = d2[size_t(r)] = 0.0;
  ticks += set.size() + touched.size() + 1;
}

}  // namespace

int mippre_dominant_binaries(vntenv *env, presolvestate *ps) {
  const int32_t m = ps->nrows, n = ps->ncols;
  dominant d{ps, env_clock(env)};
  d.mark.assign(size_t(n) + 1, -1);
  d.d1.assign(size_t(m) + 1, 0.0);
  d.d2.assign(size_t(m) + 1, 0.0);
  int64_t nz = 0;
  for (int32_t j = 0; j < n; ++j)
    if (ps->col_len[j] > 0) nz += ps->col_len[j];
  const double budget = 100.0 * (double(n) + double(nz)) + 100000.0;
  double work = 0;
  for (int32_t b = 0; b < m && work < budget; ++b) {
    d.ticks += 5;
    if (ps->row_len[b] <= 1 || ps->row_int_len[b] <= 1 || !d.finite(b)) continue;
    if (ps->sense[b] != 'G') d.side(b, 1.0, &work);
    if (ps->row_len[b] > 1 && ps->sense[b] != 'L' && d.finite(b)) d.side(b, -1.0, &work);
  }
  detclock_charge(d.clock, d.ticks);
  return 0;
}
