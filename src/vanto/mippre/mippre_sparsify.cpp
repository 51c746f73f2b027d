// Equality-row sparsification: for an equality row E of more than two
// entries, every other row R that holds all of E's columns may take
// R + f E for any f without changing the feasible set. The f that cancels
// the most entries of R removes nonzeros; no entry is ever created because
// R holds E's whole support. Also the row refresh every row editor uses.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"

namespace {

// Equality rows of a column above which the column's equality rows wait
// for a second round without that limit.
constexpr int32_t EQUALITY_ROWS_LIMIT = 1000;

struct sparsifier {
  vntenv *env;
  presolvestate *ps;
  detclock *clock;
  double budget = 0, work = 0, factor = 1.0;
  int64_t processed = 0;
  int64_t mods0 = 0;
  std::vector<int32_t> counter{}, touched{}, eq_count{}, cand{}, cols{};
  std::vector<int64_t> suffix{};
  std::vector<double> dense{};
  std::vector<unsigned char> marked{};
  uint64_t ticks = 1;

  // Runs the scan for equality row e; false when it was deferred.
  bool run_row(int32_t e, bool limit);
  void pair(int32_t e, int32_t r) { mippre_sparsify_row_pair(env, ps, e, r, dense.data(), &work); }
};

bool sparsifier::run_row(int32_t e, bool limit) {
  cols.clear();
  for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] <= 0) continue;
    if (limit && eq_count[size_t(j)] > EQUALITY_ROWS_LIMIT) return false;
    cols.push_back(j);
  }
  ticks += 2 * cols.size() + 1;
  // Shortest columns first: the rows holding every column of E are found
  // by intersecting from the shortest list up.
  std::stable_sort(cols.begin(), cols.end(), [&](int32_t a, int32_t b) { return ps->col_len[a] < ps->col_len[b]; });
  const int32_t K = int32_t(cols.size());
  suffix.assign(size_t(K) + 1, 0);
  for (int32_t m = K - 1; m >= 0; --m) suffix[size_t(m)] = suffix[size_t(m) + 1] + ps->col_len[cols[size_t(m)]];
  ++processed;
  counter[size_t(e)] = -1;  // never its own target
  touched.push_back(e);
  std::vector<int32_t> full;
  for (int32_t m = 0; m < K; ++m) {
    const int32_t j = cols[size_t(m)];
    cand.clear();
    full.clear();
    int64_t U = 0;
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      const int32_t r = ps->row_ind[p];
      ticks += 1;
      if (ps->row_len[r] <= 0 || counter[size_t(r)] != m || ps->row_len[r] < K) continue;
      if (counter[size_t(r)] == 0) touched.push_back(r);
      if (++counter[size_t(r)] == K) {
        full.push_back(r);
      } else {
        cand.push_back(r);
        U += ps->row_len[r];
      }
    }
    work += ps->col_len[j];
    // The rows found holding all of E are changed after the walk, which
    // they would otherwise disturb (a change rewrites E's columns).
    for (int32_t r : full) pair(e, r);
    if (cand.empty()) break;
    const int32_t rest = K - m - 1;
    if (double(suffix[size_t(m) + 1]) / 2 >= double(U + 2 * int64_t(rest))) {
      // The remaining columns are long compared with the candidates: look
      // the candidates through directly.
      for (int32_t q = m + 1; q < K; ++q) marked[size_t(cols[size_t(q)])] = 1;
      full.clear();
      for (int32_t r : cand) {
        int32_t found = 0;
        for (int64_t p = ps->row_beg[r]; p < ps->row_end[r] && found < rest; ++p) {
          work += 0.4;
          const int32_t c = ps->col_ind[p];
          if (marked[size_t(c)] && ps->col_len[c] > 0) ++found;
        }
        if (found == rest) full.push_back(r);
      }
      for (int32_t q = m + 1; q < K; ++q) marked[size_t(cols[size_t(q)])] = 0;
      for (int32_t r : full) pair(e, r);
      break;
    }
  }
  for (int32_t r : touched) counter[size_t(r)] = 0;
  ticks += touched.size() + 1;
  touched.clear();
  work += K;
  // The budget factor grows with the coefficients changed per row.
  factor = std::min(10.0, double(ps->coefs_modified - mods0) / double(processed) + 0.1);
  return true;
}

}  // namespace

void mippre_refresh_row(presolvestate *ps, int32_t r, detclock *clock) {
  if (ps->row_len[r] < 0) return;
  uint64_t work = 2;
  int64_t out = ps->row_beg[r];
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
    work += 4;
    const int32_t j = ps->col_ind[p];
    const double a = ps->row_val[p];
    if (ps->col_len[j] < 0 || a == 0.0) continue;  // a NaN stays
    ps->col_ind[out] = j;
    ps->row_val[out] = a;
    ++out;
  }
  ps->row_end[r] = out;
  const int32_t len = int32_t(out - ps->row_beg[r]);
  ps->row_len[r] = len;
  if (len == 0) {
    const double b = ps->rhs[r], tol = ps->feas_tol;
    const char s = ps->sense[r];
    const bool satisfied = (s == 'L' && b > -tol) || (s == 'G' && b < tol) || (s == 'E' && std::fabs(b) < tol);
    if (satisfied) {
      ps->row_len[r] = -1;
      ++ps->rows_removed;
    }
  }
  double mx = 0, mn = 0;
  int32_t mxi = 0, mni = 0, ints = 0;
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
    work += 4;
    const int32_t j = ps->col_ind[p];
    const double a = ps->row_val[p], lb = ps->lb[j], ub = ps->ub[j];
    if (a > 0) {
      if (ub >= MIPPRE_INF)
        ++mxi;
      else
        mx += a * ub;
      if (lb <= -MIPPRE_INF)
        ++mni;
      else
        mn += a * lb;
    } else {
      if (lb <= -MIPPRE_INF)
        ++mxi;
      else
        mx += a * lb;
      if (ub >= MIPPRE_INF)
        ++mni;
      else
        mn += a * ub;
    }
    if (!mippre_is_continuous(ps->ctype, j)) ++ints;
  }
  ps->max_act[r] = mx;
  ps->min_act[r] = mn;
  ps->max_inf[r] = mxi;
  ps->min_inf[r] = mni;
  if (ps->ctype && ps->row_int_len) {
    ps->row_int_len[r] = ints;
    work += 3 * uint64_t(len) + 1;
  }
  pre_mark_modified(ps, r, 0, 0, clock);
  detclock_charge(clock, work);
}

void mippre_sparsify_row_pair(vntenv *env, presolvestate *ps, int32_t e, int32_t r, double *dense, double *work) {
  detclock *clock = env_clock(env);
  const int32_t n = ps->ncols;
  double *mult = dense + n;
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) dense[ps->col_ind[p]] = ps->row_val[p];
  *work += ps->row_len[r];
  const double limit = 1.0 / ps->agg_pivot_ratio;
  int32_t kept = 0;
  for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] <= 0) continue;
    const double c = -dense[j] / ps->row_val[p];
    if (std::fabs(c) < limit) mult[kept++] = c;
  }
  uint64_t ticks = 2 * uint64_t(ps->row_end[r] - ps->row_beg[r]) + 2 * uint64_t(ps->row_end[e] - ps->row_beg[e]) + 1;
  if (kept > 0) {
    std::sort(mult, mult + kept);
    // The longest run of values within 1e-10 of its first; on equal
    // length the strictly smaller magnitude.
    double f = mult[0];
    int32_t best = 0;
    for (int32_t s = 0; s < kept;) {
      int32_t t = s + 1;
      while (t < kept && mult[t] - mult[s] <= 1e-10) ++t;
      const int32_t len = t - s;
      if (len > best || (len == best && std::fabs(mult[s]) < std::fabs(f))) {
        best = len;
        f = mult[s];
      }
      s = t;
    }
    pre_mark_modified(ps, r, 0, 0, clock);
    for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
      const int32_t j = ps->col_ind[p];
      if (ps->col_len[j] <= 0) continue;
      double v = dense[j] + f * ps->row_val[p];
      if (std::fabs(v) < 1e-10) v = 0.0;
      dense[j] = v;
    }
    for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) ps->row_val[p] = dense[ps->col_ind[p]];
    ps->rhs[r] += f * ps->rhs[e];
    // E's columns: R's entry takes its new value or leaves the column.
    for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
      const int32_t j = ps->col_ind[p];
      if (ps->col_len[j] <= 0) continue;
      int64_t out = ps->col_beg[j];
      for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q) {
        const int32_t i = ps->row_ind[q];
        if (ps->row_len[i] <= 0) continue;
        double v = ps->col_val[q];
        if (i == r) {
          v = dense[j];
          if (v == 0.0) continue;
        }
        ps->row_ind[out] = i;
        ps->col_val[out] = v;
        ++out;
      }
      *work += double(ps->col_end[j] - ps->col_beg[j]);
      ticks += 3 * uint64_t(ps->col_end[j] - ps->col_beg[j]);
      ps->col_end[j] = out;
      ps->col_len[j] = int32_t(out - ps->col_beg[j]);
    }
    *work += ps->row_len[e] + ps->row_len[r];
    ps->coefs_modified += ps->row_len[e];
  }
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) dense[ps->col_ind[p]] = 0.0;
  detclock_charge(clock, ticks);
  if (kept > 0) mippre_refresh_row(ps, r, clock);
}

int mippre_sparsify_equalities(vntenv *env, presolvestate *ps, double *effort) {
  sparsifier s{env, ps, env_clock(env)};
  const int32_t m = ps->nrows, n = ps->ncols;
  int64_t nz = 0;
  for (int32_t j = 0; j < n; ++j)
    if (ps->col_len[j] > 0) nz += ps->col_len[j];
  s.budget = 50.0 * double(nz) + 100000.0;
  s.mods0 = ps->coefs_modified;
  s.counter.assign(size_t(m), 0);
  s.eq_count.assign(size_t(n), 0);
  s.dense.assign(2 * size_t(n) + 1, 0.0);
  s.marked.assign(size_t(n) + 1, 0);
  s.ticks += uint64_t(m) + uint64_t(n);
  const mippre_scan scan = mippre_pass_rows(ps);
  std::vector<int32_t> rows(size_t(scan.count));
  for (int32_t k = 0; k < scan.count; ++k) rows[size_t(k)] = scan.at(k);
  // How many candidate equality rows hold each column.
  for (int32_t i : rows) {
    if (ps->row_len[i] <= 0 || ps->sense[i] != 'E') continue;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) ++s.eq_count[size_t(ps->col_ind[p])];
    s.ticks += 2 * uint64_t(ps->row_end[i] - ps->row_beg[i]) + 1;
  }
  for (int32_t j = 0; j < n; ++j)
    if (ps->col_len[j] < 0) s.eq_count[size_t(j)] = -1;
  std::vector<int32_t> deferred;
  bool reached_end = true;
  for (int32_t i : rows) {
    if (!(s.work < s.budget * s.factor)) {
      reached_end = false;
      break;
    }
    if (ps->row_len[i] <= 2 || ps->sense[i] != 'E') continue;
    if (!s.run_row(i, true)) deferred.push_back(i);
  }
  if (reached_end)
    for (int32_t i : deferred) {
      if (!(s.work < s.budget * s.factor)) break;
      if (ps->row_len[i] > 2 && ps->sense[i] == 'E') s.run_row(i, false);
    }
  *effort += std::min(1.0, s.work / s.budget);
  detclock_charge(s.clock, s.ticks + 5 * uint64_t(s.work));
  return 0;
}
