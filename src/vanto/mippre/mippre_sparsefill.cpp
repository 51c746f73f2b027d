// Sparsification with fill: an equality row E added in a multiple f to a
// row R that shares only part of E's columns cancels some entries of R and
// creates entries (fill) where E has columns R lacks. The pair is used when
// R's entry count falls by at least two. Rows that look like set-packing
// rows keep their structure unless the result is very short. Fill needs
// room in the column-wise copy, which this file packs and grows.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_parallel.h"

namespace {

// Walks the equality rows and, for each E, tallies over E's columns what up to two multipliers per
// neighbouring row would save, picks the rows worth changing, and only then rewrites them one at a
// time. Each rewrite edits the row-wise copy first and the column-wise copy second, and ends in
// mippre_refresh_row. Fill moves a column to the end of the storage, so the columns stop being
// contiguous until mippre_compact_columns closes the gaps, which is why the pass packs before it
// starts and again after it succeeds.
constexpr double UNSET = 1e75;
constexpr double MAX_MULTIPLIER = 20;
constexpr double CANCEL = 1e-10;

// Between two equality rows cnt1 is INT_MIN and in_e is 0 throughout; the counting and apply rely
// on this and restore it. protect holds -1 until a row is first asked about, then 0 or 1 for the
// rest of the pass.
struct fill {
  vntenv *env;
  presolvestate *ps;
  detclock *clock;
  std::vector<int32_t> cnt1{}, cnt2{}, protect{};
  std::vector<double> m1{}, m2{}, dense{};
  std::vector<char> in_e{};
  double work = 0;
  // First free slot behind all columns in row_ind and col_val; insert writes there and moves it
  // on.
  int64_t used_end = 0;
  uint64_t ticks = 1;

  bool protected_row(int32_t r);
  int apply(int32_t e, int32_t r, double f);
  int insert(int32_t j, int32_t r, double v);
};

bool fill::protected_row(int32_t r) {
  if (protect[size_t(r)] >= 0) return protect[size_t(r)] == 1;
  bool prot = true;
  double K = -1;
  int32_t pos = 0, neg = 0;
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r] && prot; ++p) {
    const int32_t j = ps->col_ind[p];
    const double a = ps->row_val[p];
    if (ps->col_len[j] < 0 || a == 0.0) continue;
    ticks += 3;
    if (mippre_is_continuous(ps->ctype, j)) prot = false;
    if (K < 0) K = std::fabs(a);
    if (std::fabs(std::fabs(a) - K) > 1e-10) prot = false;
    if (a > 0)
      ++pos;
    else
      ++neg;
  }
  // With binaries and all coefficients of size K, replacing each negative x by 1 - x turns an L
  // row's right side into b + neg K, and a packing row has at most K there. For x - y <= 0 that is
  // 1 + 0, so it is kept. A G row is judged after multiplying by -1: x + y >= 1 gives 2 - 1 = 1
  // and is kept too. An equality needs only one of the two sides. A row without live entries
  // leaves K at -1 and is not protected.
  if (prot && K > 0) {
    const double tol = ps->feas_tol, b = ps->rhs[r];
    const bool le = neg * K + b < K + tol, ge = pos * K - b < K + tol;
    const char s = ps->sense[r];
    prot = (s == 'L' && le) || (s == 'G' && ge) || (s == 'E' && (le || ge));
  } else {
    prot = false;
  }
  protect[size_t(r)] = prot ? 1 : 0;
  return prot;
}

// Inserts row r with value v into column j in increasing row order; the
// column moves to the end of the used storage with room for the entry.
int fill::insert(int32_t j, int32_t r, double v) {
  // Growing leaves at least nrows free slots at the end. A column that lacks r has fewer than
  // nrows entries, so its copy plus one entry fits after a single call. Packing also moves columns
  // and may drop entries of inactive rows, hence the start, length and used_end are read again.
  int64_t len = ps->col_end[j] - ps->col_beg[j];
  if (used_end + len + 1 > ps->nz_cap) {
    if (int st = mippre_compact_columns(env, ps, 1)) return st;
    used_end = ps->col_beg[ps->ncols];
    len = ps->col_end[j] - ps->col_beg[j];
  }
  const int64_t from = ps->col_beg[j], to = used_end;
  int64_t w = to;
  bool placed = false;
  for (int64_t p = from; p < from + len; ++p) {
    if (!placed && ps->row_ind[p] > r) {
      ps->row_ind[w] = r;
      ps->col_val[w++] = v;
      placed = true;
    }
    ps->row_ind[w] = ps->row_ind[p];
    ps->col_val[w++] = ps->col_val[p];
  }
  if (!placed) {
    ps->row_ind[w] = r;
    ps->col_val[w++] = v;
  }
  ps->col_beg[j] = to;
  ps->col_end[j] = w;
  used_end = w;
  // The slot after the last column records the end of the used storage and has to follow the move.
  if (ps->ncols > 0 && ps->col_beg[ps->ncols] < used_end) ps->col_beg[ps->ncols] = used_end;
  ++ps->col_len[j];
  ticks += 5 * uint64_t(len + 1);
  return 0;
}

// Replaces R by R + f E in both copies. During the call in_e is 0 for a column outside E, 1 for
// one that only E has and 2 for one that both have; dense is meaningful only where in_e is not 0,
// so it needs no clearing afterwards.
int fill::apply(int32_t e, int32_t r, double f) {
  pre_mark_modified(ps, r, 0, 0, clock);
  // R's values and f E in the dense array over E's columns.
  int64_t elen = 0;
  for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
    dense[size_t(j)] = 0;
    in_e[size_t(j)] = 1;
    ++elen;
  }
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0 || !in_e[size_t(j)]) continue;
    dense[size_t(j)] = ps->row_val[p];
    in_e[size_t(j)] = 2;  // R has it
  }
  for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
    double v = dense[size_t(j)] + f * ps->row_val[p];
    if (std::fabs(v) < CANCEL) v = 0.0;
    dense[size_t(j)] = v;
  }
  // E is an equality, so f may have either sign without turning R's sense.
  ps->rhs[r] += f * ps->rhs[e];
  work += double(elen + ps->row_len[r]);
  // R's row-wise copy: its own entries with the new values, then the fill.
  int64_t w = ps->row_beg[r];
  for (int64_t p = ps->row_beg[r]; p < ps->row_end[r]; ++p) {
    const int32_t j = ps->col_ind[p];
    double v = ps->row_val[p];
    if (ps->col_len[j] < 0 || v == 0.0) continue;
    if (in_e[size_t(j)] == 2) v = dense[size_t(j)];
    if (v == 0.0) continue;
    ps->col_ind[w] = j;
    ps->row_val[w++] = v;
  }
  bool filled = false;
  // Fill reuses the slots that the cancelled entries gave up. The saving demanded by the selection
  // is what makes room here; a row that grew would run past its own slots.
  for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0 || in_e[size_t(j)] != 1 || dense[size_t(j)] == 0.0) continue;
    ps->col_ind[w] = j;
    ps->row_val[w++] = dense[size_t(j)];
    filled = true;
  }
  ps->row_end[r] = w;
  // Fill was appended behind R's own entries, so the row is sorted by column again. Without fill
  // the order has not changed.
  if (filled) {
    std::vector<std::pair<int32_t, double>> es;
    for (int64_t p = ps->row_beg[r]; p < w; ++p) es.push_back({ps->col_ind[p], ps->row_val[p]});
    std::sort(es.begin(), es.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t k = 0; k < es.size(); ++k) {
      ps->col_ind[ps->row_beg[r] + int64_t(k)] = es[k].first;
      ps->row_val[ps->row_beg[r] + int64_t(k)] = es[k].second;
    }
    ticks += 3 * es.size();
  }
  // E's columns in the column-wise copy.
  for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
    const double v = dense[size_t(j)];
    if (in_e[size_t(j)] == 2) {
      for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q) {
        if (ps->row_ind[q] != r) continue;
        if (v != 0.0) {
          ps->col_val[q] = v;
        } else {
          // Shifting the tail left, rather than swapping in the last entry, keeps the column's
          // rows in increasing order, which insert depends on.
          for (int64_t s = q; s + 1 < ps->col_end[j]; ++s) {
            ps->row_ind[s] = ps->row_ind[s + 1];
            ps->col_val[s] = ps->col_val[s + 1];
          }
          --ps->col_end[j];
          --ps->col_len[j];
        }
        break;
      }
    } else if (v != 0.0) {
      // This can pack or reallocate the arrays, so the loop goes through ps for every access and
      // keeps no pointer into them.
      if (int st = insert(j, r, v)) {
        for (int64_t t = ps->row_beg[e]; t < ps->row_end[e]; ++t) in_e[size_t(ps->col_ind[t])] = 0;
        return st;
      }
    }
    work += double(ps->col_end[j] - ps->col_beg[j]);
  }
  for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) in_e[size_t(ps->col_ind[p])] = 0;
  ps->coefs_modified += elen;
  // Recounts R's length and recomputes its activity bounds. If everything cancelled and the right
  // side is satisfied, the row is retired with length -1.
  mippre_refresh_row(ps, r, clock);
  return 0;
}

}  // namespace

// Packs the live entries to the front in column order and leaves the end of the used storage in
// col_beg[ncols]. With grow set it also makes sure that at least nrows slots are free behind them.
// Returns 0 or an error code; column starts may change, so callers must read them again.
int mippre_compact_columns(vntenv *env, presolvestate *ps, int grow) {
  detclock *clock = env_clock(env);
  const int32_t n = ps->ncols, m = ps->nrows;
  int64_t total = 0;
  bool ordered = true;
  for (int32_t j = 0; j < n; ++j) {
    if (ps->col_len[j] > 0) total += ps->col_len[j];
    // A column moved by insert normally starts behind its successor and breaks the storage order.
    // Moving the last column does not.
    if (j > 0 && ps->col_beg[j] < ps->col_end[j - 1]) ordered = false;
  }
  if (grow && total + m > ps->nz_cap) {
    const int64_t need = total + m;
    if (need < total || need > INT64_MAX / int64_t(sizeof(double))) return VNTERR_LIMITS_TOO_BIG;
    if (pre_grow_array(&ps->row_ind, ps->nz_cap, ps->nz_cap, need, clock) ||
        pre_grow_array(&ps->col_val, ps->nz_cap, ps->nz_cap, need, clock) ||
        pre_grow_array(&ps->col_ind, ps->nz_cap, ps->nz_cap, need, clock) ||
        pre_grow_array(&ps->row_val, ps->nz_cap, ps->nz_cap, need, clock))
      return VNTERR_NO_MEMORY;
    // The capacity is shared by both copies, so it is raised only after all four arrays have
    // grown.
    ps->nz_cap = need;
  }
  // Entries of active rows only; the columns' lengths must then match.
  auto keep = [&](int64_t q) { return ps->row_len[ps->row_ind[q]] > 0; };
  bool packed = ordered;
  if (packed) {
    int64_t pos = 0;
    for (int32_t j = 0; j < n && packed; ++j) {
      if (ps->col_beg[j] != pos) packed = false;
      for (int64_t q = ps->col_beg[j]; q < ps->col_end[j] && packed; ++q)
        if (!keep(q)) packed = false;
      pos = ps->col_end[j];
    }
    packed = packed && pos == total && n > 0 && ps->col_beg[n] == total;
  }
  if (packed) return 0;
  uint64_t work = 1;
  // In storage order the write position never overtakes the read position, so entries can slide
  // left in place. Out of order, a write could destroy a column not yet read, hence the buffers in
  // the other branch.
  if (ordered) {
    int64_t pos = 0;
    for (int32_t j = 0; j < n; ++j) {
      const int64_t b = ps->col_beg[j], e = ps->col_end[j];
      ps->col_beg[j] = pos;
      if (ps->col_len[j] >= 0)
        for (int64_t q = b; q < e; ++q)
          if (keep(q)) {
            ps->row_ind[pos] = ps->row_ind[q];
            ps->col_val[pos++] = ps->col_val[q];
          }
      ps->col_end[j] = pos;
      work += 5 * uint64_t(e - b);
    }
    ps->col_beg[n] = pos;
  } else {
    int32_t *ind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(total > 0 ? total : 1)));
    double *val = static_cast<double *>(mem_alloc(sizeof(double) * size_t(total > 0 ? total : 1)));
    if (!ind || !val) {
      mem_free(&ind);
      mem_free(&val);
      return VNTERR_NO_MEMORY;
    }
    int64_t pos = 0;
    std::vector<int64_t> nb(size_t(n) + 1);
    for (int32_t j = 0; j < n; ++j) {
      nb[size_t(j)] = pos;
      if (ps->col_len[j] >= 0)
        for (int64_t q = ps->col_beg[j]; q < ps->col_end[j]; ++q)
          if (keep(q) && pos < total) {
            ind[pos] = ps->row_ind[q];
            val[pos++] = ps->col_val[q];
          }
      // Must come before col_end is overwritten, since it measures the old extent.
      work += 5 * uint64_t(ps->col_end[j] - ps->col_beg[j]);
      ps->col_end[j] = pos;  // temporarily the new end
    }
    std::memcpy(ps->row_ind, ind, sizeof(int32_t) * size_t(pos));
    std::memcpy(ps->col_val, val, sizeof(double) * size_t(pos));
    for (int32_t j = 0; j < n; ++j) ps->col_beg[j] = nb[size_t(j)];
    ps->col_beg[n] = pos;
    mem_free(&ind);
    mem_free(&val);
  }
  detclock_charge(clock, work);
  return 0;
}

int mippre_sparsify_with_fill(vntenv *env, presolvestate *ps) {
  const int32_t m = ps->nrows, n = ps->ncols;
  if (m <= 0 || n <= 0) return 0;
  if (int st = mippre_compact_columns(env, ps, 0)) return st;
  fill s{env, ps, env_clock(env)};
  try {
    s.cnt1.assign(size_t(m), INT_MIN);
    s.cnt2.assign(size_t(m), INT_MIN);
    s.protect.assign(size_t(m), -1);
    s.m1.assign(size_t(m), UNSET);
    s.m2.assign(size_t(m), UNSET);
    s.dense.assign(size_t(n), 0.0);
    s.in_e.assign(size_t(n), 0);
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
  s.used_end = ps->col_beg[n];
  double nz = 0;
  for (int32_t j = 0; j < n; ++j)
    if (ps->col_len[j] > 0) nz += ps->col_len[j];
  // With 1000 columns and 5000 entries this is 100000 + 100000 + 50000 = 250000 visits. It is
  // tested only between equality rows, so one that has started is finished.
  const double budget = 100.0 * n + 100000 + 10 * nz;
  const mippre_scan scan = ps->pending_state != PRE_LISTS_OFF ? mippre_pass_rows(ps) : mippre_scan{nullptr, m};
  std::vector<std::pair<int32_t, double>> partners;
  int st = 0;
  for (int32_t q = 0; q < scan.count && s.work < budget && st == 0; ++q) {
    const int32_t e = scan.at(q);
    if (ps->sense[e] != 'E' || ps->row_len[e] < 2) continue;
    const int32_t elen = ps->row_len[e];
    // Counting.
    for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
      const int32_t j = ps->col_ind[p];
      const double ej = ps->row_val[p];
      if (ps->col_len[j] < 0 || ej == 0.0) continue;
      for (int64_t k = ps->col_beg[j]; k < ps->col_end[j]; ++k) {
        const int32_t r = ps->row_ind[k];
        if (ps->row_len[r] <= 0) continue;
        s.ticks += 4;
        s.work += 1;
        const double rj = ps->col_val[k];
        if (s.cnt1[size_t(r)] == INT_MIN) {
          // Each count starts as if all of E became fill. A shared column adds one because it
          // creates no fill, and a cancelled entry adds one more, so the final count is the drop
          // in R's length. For E = x + y + z + w and R = 2x + 2y + 2z + 5u with f = -2 it is -4 +
          // 3 + 3 = 2, and R becomes 5u - 2w, two entries instead of four.
          s.cnt1[size_t(r)] = s.cnt2[size_t(r)] = -elen;
          s.m1[size_t(r)] = s.m2[size_t(r)] = UNSET;
        }
        ++s.cnt1[size_t(r)];
        ++s.cnt2[size_t(r)];
        double &a = s.m1[size_t(r)], &b = s.m2[size_t(r)];
        // The first ratio within the limit becomes the first multiplier, and the first later one
        // that does not match it becomes the second. Ratios -2, -3, -3 thus credit one
        // cancellation to m1 and two to m2. Further distinct ratios are credited to neither.
        if (a == UNSET) {
          const double f = -rj / ej;
          if (std::fabs(f) <= MAX_MULTIPLIER) {
            a = f;
            ++s.cnt1[size_t(r)];
          }
        } else if (std::fabs(a * ej + rj) < CANCEL) {
          ++s.cnt1[size_t(r)];
        } else if (b == UNSET) {
          const double f = -rj / ej;
          if (std::fabs(f) <= MAX_MULTIPLIER) {
            b = f;
            ++s.cnt2[size_t(r)];
          }
        } else if (std::fabs(b * ej + rj) < CANCEL) {
          ++s.cnt2[size_t(r)];
        }
      }
    }
    // Selection.
    partners.clear();
    for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
      const int32_t j = ps->col_ind[p];
      if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
      for (int64_t k = ps->col_beg[j]; k < ps->col_end[j]; ++k) {
        const int32_t r = ps->row_ind[k];
        s.ticks += 3;
        // E meets itself in the counting and must not become its own partner, as f = -1 would wipe
        // it out.
        if (r == e || ps->row_len[r] <= 0 || s.cnt1[size_t(r)] == INT_MIN) continue;
        const int32_t c1 = s.cnt1[size_t(r)], c2 = s.cnt2[size_t(r)];
        if (c1 <= 1 && c2 <= 1) continue;
        const bool first = c1 >= c2;
        const int32_t count = first ? c1 : c2;
        const double f = first ? s.m1[size_t(r)] : s.m2[size_t(r)];
        // R turns up again in other columns of E; resetting it here keeps it from being listed
        // twice.
        s.cnt1[size_t(r)] = s.cnt2[size_t(r)] = INT_MIN;
        // The difference is R's length after the change. A result of at most two entries is taken
        // even for a protected row.
        if (ps->row_len[r] - count < 3 || !s.protected_row(r)) partners.push_back({r, f});
      }
    }
    // Every row met goes back to "not met".
    for (int64_t p = ps->row_beg[e]; p < ps->row_end[e]; ++p) {
      const int32_t j = ps->col_ind[p];
      if (ps->col_len[j] < 0) continue;
      for (int64_t k = ps->col_beg[j]; k < ps->col_end[j]; ++k) s.cnt1[size_t(ps->row_ind[k])] = INT_MIN;
    }
    // The changes wait until the column walks are over because apply edits and moves the very
    // columns being walked.
    for (auto [r, f] : partners)
      if ((st = s.apply(e, r, f)) != 0) break;
  }
  if (st == 0) st = mippre_compact_columns(env, ps, 0);
  detclock_charge(s.clock, s.ticks);
  return st;
}
