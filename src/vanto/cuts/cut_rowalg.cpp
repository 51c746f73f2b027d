// Cut-row algebra over the rows of a separation workspace: combinations of
// rows (exact and rounded), slack elimination, small terms into the rhs,
// rhs snapping, strengthening, propagation and the infeasibility row.
#include <cmath>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "cuts/cut_strengthen.h"
#include "cuts/cut_ws.h"

namespace {

// A null clock is accepted and charges nothing.
void charge(detclock *clock, uint64_t w) {
  if (clock) detclock_charge(clock, w);
}

bool fixed(const sepworkspace *ws, int32_t j) { return ws->ub[j] - ws->lb[j] <= 1e-10; }

// The tag rule after adding row i with multiplier mu to a row whose tag was
// `before`.
void set_row_tag(cutrow *r, int32_t before, int32_t i, double mu) {
  // Row 4 gives tag 5 for multiplier 1 and ~4 = -5 for -1, so a single-row tag is never 0, the
  // value that lets a row take one.
  if (before != 0)
    r->tag = CUT_ROW_TAG_MIXED;
  else if (mu == 1.0)
    r->tag = i + 1;
  else if (mu == -1.0)
    r->tag = ~i;
  else
    r->tag = CUT_ROW_TAG_MIXED;
}

// Fixed columns become constants instead of entries: coefficient 2, mu 3 and a column fixed at 5
// lower the rhs by 30. The caller screens out a tiny mu.
void add_row_exact(cutrow *r, const sepworkspace *ws, int32_t i, detclock *clock, double mu) {
  int32_t before = r->tag;
  for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
    int32_t j = ws->rind[p];
    double b = ws->rval[p] * mu;
    if (fixed(ws, j)) {
      r->rhs -= b * ws->lb[j];
      r->tag = CUT_ROW_TAG_MIXED;
    } else {
      cut_row_add_coef(r, j, clock, b);
    }
  }
  r->rhs += ws->rhs[i] * mu;
  cut_row_raise_generation(r, ws->rgen[i]);
  set_row_tag(r, before, i, mu);
  charge(clock, uint64_t(4 * (ws->rend[i] - ws->rbeg[i]) + 1));
}

// Walks backwards because entries are removed and rows added during the walk. A removal puts the
// last entry into slot k, and that entry lies at or behind the walk.
void eliminate(cutrow *r, const sepworkspace *ws, detclock *clock) {
  const int32_t n = ws->n;
  int32_t start = r->len;
  int32_t k = r->len - 1;
  while (k >= 0) {
    int32_t j = r->index[k];
    double v = r->value[k];
    if (j >= n) {
      int32_t i = j - n;
      if (fixed(ws, j)) {
        r->rhs -= ws->lb[j] * v;
        if (!r->mapvalid) {
          // Keep the stale-map invariant: removal never indexes the map.
          r->index[k] = r->index[r->len - 1];
          r->value[k] = r->value[r->len - 1];
          --r->len;
        } else {
          cut_row_remove_at(r, k);
        }
        r->tag = CUT_ROW_TAG_MIXED;
      } else {
        // Cancels v when the row holds its slack as +1 for 'L' and as -1 otherwise. A v within
        // CUT_ROW_ZERO adds no row and its entry stays.
        double mu = ws->sense[i] == 'L' ? -v : v;
        if (std::fabs(mu) > CUT_ROW_ZERO) add_row_exact(r, ws, i, clock, mu);
      }
    }
    // Cancellation can shrink the row below k. With k = 5 and 3 entries left, k becomes 3 and then
    // 2, the last valid position.
    if (r->len < k) k = r->len;
    --k;
  }
  charge(clock, uint64_t(2 * start + 1));
}

// Moves the term v x_j into the rhs at the bound that keeps the cut valid;
// false when that bound is infinite.
bool relax_term(double v, int32_t j, const sepworkspace *ws, double *rhs) {
  // For a <= row, v * bnd is the least the term can contribute. With v = -0.5 and an upper bound
  // of 4 that is -2, so the rhs rises by 2.
  double bnd = v > 0 ? ws->lb[j] : ws->ub[j];
  if (!(std::fabs(bnd) < 1e20)) return false;
  *rhs -= v * bnd;
  return true;
}

}  // namespace

double cut_row_add_ws_row(cutrow *r, const sepworkspace *ws, int32_t i, detclock *clock, double mu) {
  // mu is returned unchanged even when it is too small and the row is skipped.
  if (std::fabs(mu) <= CUT_ROW_ZERO) return mu;
  add_row_exact(r, ws, i, clock, mu);
  return mu;
}

// Only unfixed non-continuous columns keep their entries. Fixed and continuous ones are replaced
// by their least contribution, collected in S, which is what makes rounding the added rhs down
// valid.
void cut_row_add_ws_row_rounded(cutrow *r, const sepworkspace *ws, int32_t i, detclock *clock, double mu) {
  if (std::fabs(mu) <= CUT_ROW_ZERO) return;
  int32_t before = r->tag;
  double S = 0.0;
  bool integral = true, infinite = false;
  for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
    int32_t j = ws->rind[p];
    double b = ws->rval[p] * mu;
    if (fixed(ws, j) || ws->ctype[j] == 'C') {
      if (b > CUT_ROW_ZERO) {
        if (ws->lb[j] <= -1e20)
          infinite = true;
        else
          S -= b * ws->lb[j];
      } else if (b < -CUT_ROW_ZERO) {
        if (ws->ub[j] >= 1e20)
          infinite = true;
        else
          S -= b * ws->ub[j];
      }
    } else {
      cut_row_add_coef(r, j, clock, b);
      if (integral) integral = std::fabs(b - std::floor(b + 0.5)) <= 1e-7;
    }
  }
  // A term without a finite bound leaves no valid finite rhs, so the whole rhs is overwritten
  // rather than added to.
  if (infinite) {
    r->rhs = CUT_ROW_HUGE;
  } else {
    double g = ws->rhs[i] * mu + S;
    // Rounding needs every kept coefficient of this multiple to be integral: coefficients 1 and 2
    // with g = 3.5 give 3. The 0.001 guards against noise, so 2.9995 gives 3, not 2.
    if (integral) g = std::floor(g + 0.001);
    r->rhs += g;
  }
  r->tag = CUT_ROW_TAG_MIXED;
  cut_row_raise_generation(r, ws->rgen[i]);
  set_row_tag(r, before, i, mu);
  charge(clock, uint64_t(4 * (ws->rend[i] - ws->rbeg[i]) + 1));
}

void cut_row_eliminate_slacks(cutrow *r, const sepworkspace *ws, detclock *clock) { eliminate(r, ws, clock); }

// Removes entries smaller than t in magnitude by relaxing them into the rhs. *all ends as 0 if a
// small entry had to stay because its bound is infinite.
double cut_row_drop_small_coefs(cutrow *r, const sepworkspace *ws, int *all, detclock *clock, double t) {
  *all = 1;
  bool any = false;
  // With nothing small, the row, its map and the clock are left untouched.
  for (int32_t k = 0; k < r->len && !any; ++k) any = std::fabs(r->value[k]) < t;
  if (!any) return t;
  // The compaction below moves entries without updating the map, so the map is reset first.
  cut_row_reset_map(r, clock);
  int32_t w = 0;
  bool removed = false;
  double rhs = r->rhs;
  for (int32_t k = 0; k < r->len; ++k) {
    double v = r->value[k];
    int32_t j = r->index[k];
    if (std::fabs(v) < t) {
      if (relax_term(v, j, ws, &rhs)) {
        removed = true;
        continue;
      }
      *all = 0;
    }
    r->index[w] = j;
    r->value[w++] = v;
  }
  if (removed) {
    r->rhs = rhs;
    r->len = w;
    r->tag = CUT_ROW_TAG_MIXED;
  }
  charge(clock, uint64_t(2 * r->len + 1));
  return t;
}

// Judges a term by how far it can vary, not by its coefficient: 0.001 on a column in [0, 5] varies
// by 0.005 and goes when t = 0.01. *changed is only ever set to 1, so the caller initialises it.
double cut_row_drop_small_ranges(cutrow *r, const sepworkspace *ws, int *changed, detclock *clock, double t) {
  int32_t w = 0;
  bool removed = false;
  int32_t len = r->len;
  for (int32_t k = 0; k < len; ++k) {
    double v = r->value[k];
    int32_t j = r->index[k];
    // Infinite bounds give an infinite (or NaN-free huge) range: kept.
    bool finite = std::fabs(ws->lb[j]) < 1e20 && std::fabs(ws->ub[j]) < 1e20;
    if (finite && std::fabs(v) * (ws->ub[j] - ws->lb[j]) < t && relax_term(v, j, ws, &r->rhs)) {
      // Until the first removal w equals k and entries are written onto themselves, so the map
      // need not be reset earlier.
      if (!removed) {
        cut_row_reset_map(r, clock);
        removed = true;
      }
      continue;
    }
    r->index[w] = j;
    r->value[w++] = v;
  }
  if (removed) {
    r->len = w;
    r->tag = CUT_ROW_TAG_MIXED;
    if (changed) *changed = 1;
  }
  // A rhs within 1e-10 of an integer snaps either way without being reported as a change. Beyond
  // that it may only rise, by at most t, which loosens the row: with t = 0.01, 2.995 becomes 3 but
  // 3.005 stays.
  double e = std::floor(r->rhs + 0.5);
  if (std::fabs(r->rhs - e) <= 1e-10) {
    r->rhs = e;
  } else if (e > r->rhs && e <= r->rhs + t) {
    r->rhs = e;
    if (changed) *changed = 1;
  }
  charge(clock, uint64_t(2 * len + 1));
  return t;
}

void cut_row_strengthen(vntenv *env, cutrow *r, const sepworkspace *ws, int mode) {
  // The strengthening gets the raw index and value arrays as well as the length, so the map is
  // dropped beforehand.
  cut_row_reset_map(r, nullptr);
  int code = CUTSTR_NONE;
  cut_strengthen(env, ws->ctype, ws->lb, ws->ub, mode, &r->len, &r->rhs, r->index, r->value, nullptr, &code);
  if (code != CUTSTR_NONE) r->tag = CUT_ROW_TAG_MIXED;
}

// Runs the row against the workspace's own bounds, then reports the changed columns below n +
// nmodel. *count is zeroed first, so it reads 0 if the allocation fails.
int cut_row_propagate(vntenv *env, cutrow *r, sepworkspace *ws, double roundtol, double *outlb, double *outub,
                      int32_t *count, int32_t *list) {
  if (count) *count = 0;
  bool want = outlb || outub || count || list;
  // The buffer stays in the workspace for later calls. If no output is wanted and none exists yet,
  // nch stays 0 and the loop below does nothing.
  if (want && !ws->changed) {
    ws->changed = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(ws->next > 0 ? ws->next : 1)));
    if (!ws->changed) return VNTERR_NO_MEMORY;
  }
  int32_t nch = 0;
  cut_row_tighten_bounds(env, ws->lb, ws->ub, ws->ctype, r->len, r->index, roundtol, r->rhs, r->value,
                         ws->changed ? &nch : nullptr, ws->changed);
  int32_t limit = ws->n + ws->nmodel, c = 0;
  for (int32_t k = 0; k < nch; ++k) {
    int32_t j = ws->changed[k];
    if (j >= limit) continue;
    if (outlb && outub) {
      // Intersects instead of copying, so a tighter bound already held by the caller survives.
      outlb[j] = std::fmax(ws->lb[j], outlb[j]);
      outub[j] = std::fmin(ws->ub[j], outub[j]);
    }
    if (list) list[c] = j;
    ++c;
  }
  if (count) *count = c;
  return 0;
}

// Builds a row that contradicts one column bound by 1: a lower bound of 3 gives x <= 2, an upper
// bound of 5 gives -x <= -6. Bounds of small magnitude are preferred.
double cut_row_make_infeasible(cutrow *r, const sepworkspace *ws, detclock *clock) {
  cut_row_clear(r, clock);
  double best = CUT_ROW_HUGE;
  int32_t col = -1;
  bool upper = false;
  int32_t stop = ws->n;
  for (int32_t j = 0; j < ws->n; ++j) {
    // Infinite bounds never win: a 1e20 bound would read as no bound.
    double al = std::fabs(ws->lb[j]) < 1e20 ? std::fabs(ws->lb[j]) : HUGE_VAL;
    double au = std::fabs(ws->ub[j]) < 1e20 ? std::fabs(ws->ub[j]) : HUGE_VAL;
    double won = -1.0;
    if (al < best) {
      won = al;
      upper = false;
    }
    // On a tie in magnitude the lower bound wins.
    if (au < al && au < best) {
      won = au;
      upper = true;
    }
    if (won >= 0.0) {
      best = won;
      col = j;
      // A magnitude below 1e6 is good enough to end the search; otherwise all n columns are
      // scanned for the smallest.
      if (won < 1e6) {
        stop = j;
        break;
      }
    }
  }
  charge(clock, uint64_t(2 * stop + 1));
  if (col < 0) {
    // No finite bound anywhere: 0 <= -1 is infeasible by itself.
    cut_row_set_rhs(r, -1.0);
    return r->rhs;
  }
  if (upper) {
    cut_row_add_coef(r, col, clock, -1.0);
    cut_row_set_rhs(r, -ws->ub[col] - 1.0);
  } else {
    cut_row_add_coef(r, col, clock, 1.0);
    cut_row_set_rhs(r, ws->lb[col] - 1.0);
  }
  return r->rhs;
}
