// Fill estimate of A·A' by column-count level and the dense threshold choice.
#include "base/util_densefill.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_sort.h"

// Estimates how much fill in A·A' comes from columns of each length, then weighs that fill against
// the price of setting long columns aside. bar_dense_fill_levels uses the split level to part
// short columns from long ones and walks the rows, crediting each new entry to a level.
// bar_dense_choose_level reads the same histogram and the finished fill array, so it has to run
// afterwards. Work is charged to a tick clock along the way.
int64_t bar_dense_split_level(int32_t m, const int64_t *hist, detclock *clock) {
  int64_t cmax = 0, nz = 0;
  for (int32_t k = 0; k <= m; ++k) {
    if (hist[k] > 0) cmax = k;
    nz += int64_t(k) * hist[k];
  }
  detclock_charge(clock, uint64_t(m) + 1);
  if (m <= 0) return cmax + 1;
  // With m = 10, nine columns of count 1 and one of count 10, nz is 19: 10 / 5 = 2 is not below 19
  // / 10 = 1, so the split is 95 / 10 = 9 and only the long column lies above it.
  return (cmax / 5 < nz / m) ? cmax + 1 : 5 * nz / m;
}

int bar_dense_fill_levels(vntenv *env, const int64_t *hist, double *fill, const bar_pattern *a) {
  detclock *clock = env_clock(env);
  const int32_t m = a->nrows, n = a->ncols;
  int32_t *colcnt = nullptr, *rowcnt = nullptr;
  const int32_t *cc = a->colcnt, *rc = a->rowcnt;
  // Without an end array the start array needs one entry more than there are columns; rowend asks
  // the same for rows.
  auto colend = [a](int32_t j) { return a->colend ? a->colend[j] : a->colbeg[j + 1]; };
  auto rowend = [a](int32_t i) { return a->rowend ? a->rowend[i] : a->rowbeg[i + 1]; };
  if (!cc) {
    colcnt = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
    rowcnt = static_cast<int32_t *>(mem_alloc(size_t(std::max(m, 1)) * sizeof(int32_t)));
    if (!colcnt || !rowcnt) {
      mem_free(&colcnt);
      mem_free(&rowcnt);
      return VNTERR_NO_MEMORY;
    }
    for (int32_t j = 0; j < n; ++j) colcnt[j] = int32_t(colend(j) - a->colbeg[j]);
    for (int32_t i = 0; i < m; ++i) rowcnt[i] = int32_t(rowend(i) - a->rowbeg[i]);
    cc = colcnt;
    rc = rowcnt;
    detclock_charge(clock, uint64_t(n) + uint64_t(m) + 1);
  } else if (!rc) {
    rowcnt = static_cast<int32_t *>(mem_alloc(size_t(std::max(m, 1)) * sizeof(int32_t)));
    if (!rowcnt) return VNTERR_NO_MEMORY;
    for (int32_t i = 0; i < m; ++i) rowcnt[i] = int32_t(rowend(i) - a->rowbeg[i]);
    rc = rowcnt;
  }
  const int64_t split = bar_dense_split_level(m, hist, clock);
  // Longer columns are estimated instead of walked. For n = m = 10000 the limit is 1000 + 100 =
  // 1100.
  const int64_t cap = int64_t(std::sqrt(double(std::min(n, m)) * 100.0)) + 100;
  // Work arrays: the row marker and, per row, its gathered columns with the
  // counts of the candidate part as sort keys.
  int32_t *marker = static_cast<int32_t *>(mem_alloc(size_t(std::max(m, 1)) * sizeof(int32_t)));
  int32_t *cols = static_cast<int32_t *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(int32_t)));
  double *keys = static_cast<double *>(mem_alloc(size_t(std::max(n, 1)) * sizeof(double)));
  int st = 0;
  if (!marker || !cols || !keys) {
    st = VNTERR_NO_MEMORY;
  } else {
    for (int32_t t = 0; t <= m; ++t) fill[t] = 0.0;
    // marker[r] == g means row r is already counted for row g. As g changes with each row, the
    // array needs no reset between rows.
    for (int32_t i = 0; i < m; ++i) marker[i] = -1;
    uint64_t work = uint64_t(2 * m) + 1;
    for (int32_t g = 0; g < m; ++g) {
      if (rc[g] <= 0) continue;
      int32_t ns = 0;
      const int64_t rb = a->rowbeg[g], re = rowend(g);
      for (int64_t p = rb; p < re; ++p) {
        const int32_t j = a->rowcol[p];
        if (cc[j] > 0 && cc[j] < split) cols[ns++] = j;
      }
      int32_t nd = 0;
      for (int64_t p = rb; p < re; ++p) {
        const int32_t j = a->rowcol[p];
        if (cc[j] > 0 && cc[j] >= split) {
          // Long columns go behind the ns short ones, so entries that short columns create are
          // credited to level 0 first.
          cols[ns + nd] = j;
          keys[nd++] = double(cc[j]);
        }
      }
      work += 2 * uint64_t(re - rb);
      if (nd > 1) util_sort_double_with_int(nd, keys, cols + ns, clock);
      // The diagonal is marked so that it is not counted as fill, and counter starts at 1 for it.
      // Once counter reaches q = m - g, rows g to m - 1 are all marked and further scanning could
      // add nothing.
      marker[g] = g;
      int64_t counter = 1;
      const int64_t q = int64_t(m) - g;
      for (int32_t k = 0; k < ns + nd; ++k) {
        const int32_t j = cols[k];
        // A count above m (repeated row entries) is charged at level m.
        const int64_t c = std::min<int64_t>(cc[j], m);
        const int64_t level = c < split ? 0 : c;
        if (level > cap) {
          // Adds an upper bound without marking rows: c = 2000 with q = 1500 adds 1500.
          fill[level] += double(std::min(c, q));
          continue;
        }
        const int64_t ce = colend(j);
        for (int64_t p = a->colbeg[j]; p < ce && counter < q; ++p) {
          const int32_t r = a->rowind[p];
          ++work;
          // The bounds tests come first because they guard the reads of rc[r] and marker[r].
          if (r <= g || r >= m || rc[r] <= 0 || marker[r] == g) continue;
          marker[r] = g;
          fill[level] += 1.0;
          ++counter;
        }
      }
    }
    detclock_charge(clock, work);
  }
  mem_free(&marker);
  mem_free(&cols);
  mem_free(&keys);
  mem_free(&colcnt);
  mem_free(&rowcnt);
  return st;
}

void bar_dense_choose_level(int32_t m, const int64_t *hist, const double *fill, int64_t *level, double *cost,
                            int largecap, detclock *clock) {
  // The order of the clamps matters: m = 12 gives 0, is raised to 10, then cut to 6 by the
  // half-of-m limit. The later test d < cap is strict, so at most 5 columns may be set aside.
  int64_t cap = int64_t(0.01 * m);
  cap = std::min<int64_t>(cap, largecap ? 5000 : 500);
  cap = std::max<int64_t>(cap, 10);
  cap = std::min<int64_t>(cap, int64_t(0.5 * m));
  cap = std::max<int64_t>(cap, 1);
  double total = 0.0;
  for (int32_t t = 0; t <= m; ++t) total += fill[t];
  double best = 1e75, above = 0.0;
  int64_t taken = BAR_DENSE_NOLEVEL, d = 0;
  for (int32_t t = m; t >= 0; --t) {
    if (hist[t] != 0) {
      const double ft = total - above;
      const double dd = double(d);
      const double c = 1000.0 + ft + 0.025 * double(m) * dd + dd * (dd - 1.0);
      // A lower level must cut the best cost by more than a fifth: after 10000 only a cost below
      // 8000 replaces it.
      if (0.8 * best > c && d < cap) {
        best = c;
        taken = t;
      }
    }
    // Added after the test, so at level t both d and above cover only counts greater than t.
    d += hist[t];
    above += fill[t];
  }
  detclock_charge(clock, 2 * uint64_t(m) + 2);
  *level = taken;
  *cost = taken == BAR_DENSE_NOLEVEL ? 1e75 : best;
}
