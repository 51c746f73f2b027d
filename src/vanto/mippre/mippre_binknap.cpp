// Binary knapsack rows strengthened by exact enumeration: for an
// inequality row whose active columns are all binaries, the sums its
// coefficients can reach are listed exactly (as long as there are fewer
// than 10000 of them). The right-hand side falls to the largest reachable
// total, and each coefficient is raised as far as no 0/1 point of the row
// is lost (sequential lifting, last item first).
//
// Equality rows are left alone: strengthening one side of an equation
// changes which points satisfy it as an equation.
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"

namespace {

constexpr int32_t LIST_CAP = 10000;  // a list holding 10000 sums is too long
constexpr double SAME_SUM = 1e-10;
constexpr double FIT_TOL = 1e-6;

// Sorted list of distinct sums; item[k] is the first item that reached
// sum[k] (-1 for the empty sum).
struct sumlist {
  double *sum = nullptr;
  int32_t *item = nullptr;
  int32_t size = 0;
};

// Merges `in` with itself shifted by w into `out` (sums above limit
// dropped; sums within 1e-10 of each other are one, the earlier kept).
// False when the merged list would exceed the cap.
bool merge_shifted(const sumlist &in, double w, int32_t item, double limit, sumlist *out, uint64_t *work) {
  int32_t a = 0, b = 0, n = 0;
  while (a < in.size || b < in.size) {
    double v;
    int32_t who;
    const double shifted = b < in.size ? in.sum[b] + w : 0.0;
    if (b < in.size && shifted > limit) b = in.size;  // the rest of the shifted list is above the limit too
    if (a >= in.size && b >= in.size) break;
    if (b >= in.size || (a < in.size && in.sum[a] <= shifted)) {
      v = in.sum[a];
      who = in.item[a];
      ++a;
    } else {
      v = shifted;
      who = item;
      ++b;
    }
    *work += 3;
    if (n > 0 && v - out->sum[n - 1] <= SAME_SUM) {
      // One sum: it was reached first by the earlier of the two items (the
      // later item's copy may come first by rounding).
      if (who < out->item[n - 1]) out->item[n - 1] = who;
      continue;
    }
    if (n + 1 >= LIST_CAP) return false;
    out->sum[n] = v;
    out->item[n] = who;
    ++n;
  }
  out->size = n;
  return true;
}

struct knapwork {
  sumlist fwd, tmp, bwd;
  double *filtered = nullptr;  // forward sums reached by items before the current one
  double *weight = nullptr;    // per entry position of the row (up to the longest row)
  char *comp = nullptr;
  int64_t longest = 0;

  ~knapwork() {
    for (sumlist *s : {&fwd, &tmp, &bwd}) {
      mem_free(&s->sum);
      mem_free(&s->item);
    }
    mem_free(&filtered);
    mem_free(&weight);
    mem_free(&comp);
  }
  bool alloc(int64_t len) {
    longest = len > 0 ? len : 1;
    for (sumlist *s : {&fwd, &tmp, &bwd}) {
      s->sum = static_cast<double *>(mem_alloc(sizeof(double) * LIST_CAP));
      s->item = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * LIST_CAP));
      if (!s->sum || !s->item) return false;
    }
    filtered = static_cast<double *>(mem_alloc(sizeof(double) * LIST_CAP));
    weight = static_cast<double *>(mem_alloc(sizeof(double) * size_t(longest)));
    comp = static_cast<char *>(mem_alloc(size_t(longest)));
    return filtered && weight && comp;
  }
};

// Largest f + b <= limit with f from f[0..nf) and b from b[0..nb), both
// ascending; -1e75 when none fits.
double best_pair(const double *f, int32_t nf, const double *b, int32_t nb, double limit, uint64_t *work) {
  double best = -1e75;
  int32_t q = nb - 1;
  for (int32_t k = 0; k < nf; ++k) {
    while (q >= 0 && f[k] + b[q] > limit) --q;
    *work += 2;
    if (q < 0) break;
    if (f[k] + b[q] > best) best = f[k] + b[q];
  }
  return best;
}

// One row; the number of changes made (0 when the row was not used).
int64_t strengthen_row(presolvestate *ps, int32_t i, knapwork &w, uint64_t *work, detclock *clock) {
  const char s = ps->sense[i];
  if (s != 'L' && s != 'G') return 0;
  const double h = s == 'G' ? -1.0 : 1.0;
  // The active entries, all binaries.
  int32_t n = 0;
  double o = h * ps->rhs[i];
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) {
    *work += 3;
    const int32_t j = ps->col_ind[p];
    if (ps->col_len[j] < 0 || ps->row_val[p] == 0.0) continue;
    if (!ps->ctype || ps->ctype[j] != 'B') return 0;
    const double t = h * ps->row_val[p];
    const int64_t k = p - ps->row_beg[i];
    if (t > 0) {
      w.weight[k] = t;
      w.comp[k] = 0;
    } else {
      w.weight[k] = -t;
      w.comp[k] = 1;
      o -= t;
    }
    ++n;
  }
  if (n == 0) return 0;
  *work += 2 * uint64_t(n) + 1;
  const int64_t beg = ps->row_beg[i], len = ps->row_end[i] - beg;
  auto used = [&](int64_t k) { return ps->col_len[ps->col_ind[beg + k]] >= 0 && ps->row_val[beg + k] != 0.0; };
  for (int64_t k = 0; k < len; ++k)
    if (used(k) && w.weight[k] > o + 1e-7) return 0;
  // Forward pass: the sums reachable by the items in row order.
  w.fwd.sum[0] = 0.0;
  w.fwd.item[0] = -1;
  w.fwd.size = 1;
  int32_t item = 0;
  for (int64_t k = 0; k < len; ++k) {
    if (!used(k)) continue;
    if (!merge_shifted(w.fwd, w.weight[k], item, o + FIT_TOL, &w.tmp, work)) return 0;
    std::swap(w.fwd, w.tmp);
    ++item;
  }
  int64_t changes = 0;
  const double largest = w.fwd.sum[w.fwd.size - 1];
  double onew = o;
  if (largest < o - FIT_TOL) {
    onew = largest;
    ++changes;
  }
  // Backward pass: each item lifted against the best the others reach
  // with it at 1 (the items after it with their lifted weights).
  double *neww = w.weight;  // lifted in place; the row keeps its values until the write-back
  w.bwd.sum[0] = 0.0;
  w.bwd.item[0] = -1;
  w.bwd.size = 1;
  int64_t lifted = 0;
  for (int64_t k = len - 1; k >= 0; --k) {
    if (!used(k)) continue;
    --item;
    int32_t nf = 0;
    for (int32_t q = 0; q < w.fwd.size; ++q)
      if (w.fwd.item[q] < item) w.filtered[nf++] = w.fwd.sum[q];
    *work += uint64_t(w.fwd.size);
    const double wk = neww[k];
    const double R = best_pair(w.filtered, nf, w.bwd.sum, w.bwd.size, onew - wk + FIT_TOL, work);
    const bool first = item == 0;
    if (R > -1e74 && (first ? R < onew - wk - FIT_TOL : R < onew - wk)) {
      neww[k] = onew - R;
      ++lifted;
    }
    if (k > 0) {
      if (!merge_shifted(w.bwd, neww[k], item, onew + FIT_TOL, &w.tmp, work)) return 0;
      std::swap(w.bwd, w.tmp);
    }
  }
  changes += lifted;
  if (changes == 0) return 0;
  // Back to the row's own form.
  const int64_t counted = ps->coefs_modified;
  double rhs = onew;
  for (int64_t k = 0; k < len; ++k) {
    if (!used(k)) continue;
    *work += 5;
    const double v = w.comp[k] ? -h * neww[k] : h * neww[k];
    if (w.comp[k]) rhs -= neww[k];
    const int64_t p = beg + k;
    if (v != ps->row_val[p]) {
      mippre_change_coefficient(ps, i, ps->col_ind[p], clock, ps->row_val[p], v);
      ps->row_val[p] = v;
    }
  }
  ps->rhs[i] = h * rhs;
  ps->coefs_modified = counted + changes;
  pre_mark_modified(ps, i, 0, 0, clock);
  return changes;
}

}  // namespace

int mippre_binary_knapsack_coefficients(vntenv *env, presolvestate *ps) {
  detclock *clock = env_clock(env);
  int64_t longest = 1;
  for (int32_t i = 0; i < ps->nrows; ++i)
    if (ps->row_len[i] > 0 && ps->row_end[i] - ps->row_beg[i] > longest) longest = ps->row_end[i] - ps->row_beg[i];
  knapwork w;
  if (!w.alloc(longest)) return VNTERR_NO_MEMORY;
  uint64_t work = 1;
  for (int32_t i = 0; i < ps->nrows; ++i) {
    work += 4;
    if (ps->row_len[i] <= 0) continue;
    strengthen_row(ps, i, w, &work, clock);
  }
  detclock_charge(clock, work);
  return 0;
}
