// Fixed and artificial columns of the simplex.
#include "simplex/spx_fixed.h"

#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"

namespace {

// Bounds at or beyond this magnitude count as infinite.
constexpr double SPX_INF = 1e20;
// Bounds closer than this make a column fixed; crossed by more than this they are contradictory.
// With lb = 2, ub = 2 + 5e-11 and ub = 2 - 5e-11 both give a fixed column, ub = 2 - 1e-9 a
// contradiction.
constexpr double FIX_GAP = 1e-10;

// Columns from ncols on take the name of the row of their first entry.
const char *fixed_col_name(vntenv *env, const lpdata *d, int j) {
  if (j < d->ncols) return util_colname(env, d->colname, d->ncols, j);
  return util_rowname(env, d->rowname, d->nrows, d->matind[d->matbeg[j]]);
}

// Clearing fixshift along with the arrays makes the next shift collect the fixed columns afresh
// instead of relying on a list that is gone.
void fix_list_free(simplexwork *w) {
  mem_free(&w->fixind);
  mem_free(&w->fixlb);
  mem_free(&w->fixub);
  mem_free(&w->fixrhs);
  w->fixcap = 0;
  w->fixshift = 0;
}

// Reuses the list when its capacity is at least the fixed count and at most
// 200 above it; else allocates count + 100 slots and the saved rows.
int fix_list_reserve(simplexwork *w, int count, int rows) {
  if (w->fixcap >= count && count >= w->fixcap - 200 && w->fixind && w->fixrhs) return 0;
  fix_list_free(w);
  // The headroom is left out near INT_MAX, where adding it would overflow.
  const int cap = count > INT_MAX - 100 ? count : count + 100;
  w->fixind = static_cast<int32_t *>(mem_alloc(size_t(cap) * sizeof(int32_t)));
  w->fixlb = static_cast<double *>(mem_alloc(size_t(cap) * sizeof(double)));
  w->fixub = static_cast<double *>(mem_alloc(size_t(cap) * sizeof(double)));
  w->fixrhs = static_cast<double *>(mem_alloc(size_t(rows > 0 ? rows : 1) * sizeof(double)));
  if (!w->fixind || !w->fixlb || !w->fixub || !w->fixrhs) {
    fix_list_free(w);
    return VNTERR_NO_MEMORY;
  }
  w->fixcap = cap;
  return 0;
}

}  // namespace

// Marks fixed columns in cls and gathers the counts that the shift relies on. While the work
// record is active it returns 0 and leaves cls untouched.
int spx_classify_bounds(vntenv *env, vntlp *lp, int32_t *cls) {
  simplexwork *w = lp->work;
  if (w && w->active) return 0;
  const lpdata *d = lp->lpdata;
  const int n = d->ncolsext, s = d->ncolsslack;
  if (s > 0) std::memset(cls, 0, size_t(s) * sizeof(int32_t));
  int status = 0, nfree = 0, nfixed = 0;
  // Starts with one entry for each column past ncolsext: n = 10 and s = 14 start at 4. Fixed
  // columns add nothing, as their continue skips the sum.
  int64_t nz = s - n;
  for (int j = 0; j < n; ++j) {
    const double lb = d->lb[j], ub = d->ub[j];
    const int64_t len = d->matend[j] - d->matbeg[j];
    if (lb <= -SPX_INF && ub >= SPX_INF) {
      ++nfree;
    } else if (ub < SPX_INF && ub - lb < FIX_GAP) {
      if (ub - lb < -FIX_GAP) {
        // Only the first contradiction can warn, since status is set right after; the loop still
        // goes on so that the counts cover all columns.
        if (status == 0 && !(prob_type_class(lp->probtype) & PCLASS_NODE))
          msg_print(env->warnch, "Warning:  Bounds on '%s' contradictory.\n", fixed_col_name(env, d, j));
        status = ERR_REPORT_INFEASIBLE;
      } else {
        cls[j] = SPX_CLASS_FIXED;
        ++nfixed;
        continue;
      }
    }
    nz += len;
  }
  detclock_charge(env_clock(env), 2 * uint64_t(n) + uint64_t(s) + 1);
  if (w) {
    w->nzcount = nz;
    w->nfree = nfree;
    w->nfixed = nfixed;
    w->classified = 1;
    w->fixshift = 0;
  }
  return status;
}

// Replaces each fixed column by a column fixed at 0 and moves its value into rhs and the objective
// offset. With x fixed at 2, the row 3x + y = 10 becomes y = 4, and an objective coefficient of 5
// adds 10 to the offset. The lower bound serves as the value.
int spx_shift_fixed_columns(vntlp *lp, double *lb, double *ub, double *rhs, detclock *clock, double objconst) {
  simplexwork *w = lp->work;
  const lpdata *d = lp->lpdata;
  w->objoffset = objconst;
  if (w->nfixed == 0) {
    w->fixshift = 1;
    return 0;
  }
  if (int st = fix_list_reserve(w, w->nfixed, d->nrows)) return st;
  uint64_t work = 1;
  // With fixshift set the list is already filled and is used again; reading the bounds here could
  // pick up zeros in place of the saved values.
  if (!w->fixshift) {
    int k = 0;
    for (int j = 0; j < d->ncolsext && k < w->fixcap; ++j) {
      if (w->colclass[j] != SPX_CLASS_FIXED) continue;
      w->fixind[k] = j;
      w->fixlb[k] = lb[j];
      w->fixub[k++] = ub[j];
      lb[j] = ub[j] = 0.0;
    }
    w->nfixed = k;
    work += uint64_t(d->ncolsext);
  }
  // Must precede the subtraction below: the undo copies this back, so rhs returns exactly, without
  // rounding.
  if (d->nrows > 0) std::memcpy(w->fixrhs, rhs, size_t(d->nrows) * sizeof(double));
  double offset = 0.0;
  for (int k = 0; k < w->nfixed; ++k) {
    const int j = w->fixind[k];
    const double v = w->fixlb[k];
    lb[j] = ub[j] = 0.0;
    if (v != 0.0) {
      for (int64_t e = d->matbeg[j]; e < d->matend[j]; ++e) rhs[d->matind[e]] -= v * d->matval[e];
      work += uint64_t(d->matend[j] - d->matbeg[j]);
      offset += d->obj[j] * v;
    }
  }
  w->objoffset += offset;
  w->fixshift = 1;
  detclock_charge(clock, work + 2 * uint64_t(w->nfixed) + uint64_t(d->nrows));
  return 0;
}

void spx_unshift_fixed_columns(vntlp *lp, int hidden1017, detclock *clock) {
  simplexwork *w = lp->work;
  if (!w || w->nfixed == 0 || !w->fixind || !w->fixlb || !w->fixub || !w->fixrhs || !w->fixshift) return;
  lpdata *d = lp->lpdata;
  // The bounds go back first because the correction of xbasic below reads the fixed values from
  // d->lb.
  for (int k = 0; k < w->nfixed; ++k) {
    d->lb[w->fixind[k]] = w->fixlb[k];
    d->ub[w->fixind[k]] = w->fixub[k];
  }
  if (d->nrows > 0) std::memcpy(d->rhs, w->fixrhs, size_t(d->nrows) * sizeof(double));
  uint64_t work = 2 * uint64_t(w->nfixed) + uint64_t(d->nrows) + 1;
  // The run held basic fixed columns at 0: give them their fixed value.
  lpsoln *s = lp->soln;
  if (s && s->basishead && s->xbasic && (hidden1017 < 1 || is_optimal_status(lp->status))) {
    bool anybasic = false;
    for (int k = 0; k < w->nfixed && !anybasic; ++k) anybasic = s->varstat && s->varstat[w->fixind[k]] == VSTAT_BASIC;
    // The scan over the basis is spared when fixed columns are few and none is basic: with 100
    // rows, 49 nonbasic ones skip it, 50 do not.
    const bool skip = 2 * int64_t(w->nfixed) < d->nrows && !anybasic;
    if (!skip && (s->dfeas == 1 || s->method != 2)) {
      for (int i = 0; i < d->nrows; ++i) {
        const int k = s->basishead[i];
        if (k >= 0 && k < d->ncolsext && w->colclass[k] == SPX_CLASS_FIXED) s->xbasic[i] += d->lb[k];
      }
      work += uint64_t(d->nrows);
    }
  }
  w->objoffset = d->objoffset;
  detclock_charge(clock, work);
}

// Appends a unit column for the row behind the columns in use, sharing the slack arrays, and
// returns its index, or -1 when they are full.
int spx_add_artificial(vntlp *lp, int row) {
  lpdata *d = lp->lpdata;
  const int idx = d->ncolsused;
  if (idx - d->ncolsext >= d->rowspace) return -1;  // the slack arrays are full
  d->slackrow[idx - d->ncolsext] = row;
  d->slackcoef[idx - d->ncolsext] = 1.0;
  d->ncolsused = idx + 1;
  if (lp->soln && lp->soln->varstat) lp->soln->varstat[idx] = VSTAT_LOWER;
  return idx;
}

// Artificials lie behind ncolsslack, so lowering the count is enough; later ones overwrite their
// entries.
void spx_drop_artificials(vntlp *lp) { lp->lpdata->ncolsused = lp->lpdata->ncolsslack; }

int spx_find_row_column(vntlp *lp, int row, detclock *clock) {
  const lpdata *d = lp->lpdata;
  uint64_t seen = 0;
  int found = -1;
  auto range_column = [&]() {
    for (int j = d->ncols; j < d->ncolsext; ++j) {
      ++seen;
      // An empty column is passed over, as its matbeg would point at an entry not its own.
      if (d->matend[j] > d->matbeg[j] && d->matind[d->matbeg[j]] == row) return j;
    }
    return -1;
  };
  if (d->sense[row] == 'R') {
    found = range_column();
  } else {
    // Running to ncolsused takes in artificials, so an earlier one for the row is found again.
    for (int j = d->ncolsext; j < d->ncolsused && found < 0; ++j) {
      ++seen;
      if (d->slackrow[j - d->ncolsext] == row) found = j;
    }
    if (found < 0) found = range_column();
  }
  detclock_charge(clock, 2 * seen);
  return found;
}

// Gives -1 for a row out of range or when no artificial can be added.
int spx_row_column(vntlp *lp, int row, detclock *clock) {
  if (row < 0 || row >= lp->lpdata->nrows) return -1;
  const int j = spx_find_row_column(lp, row, clock);
  return j >= 0 ? j : spx_add_artificial(lp, row);
}

int spx_fixed_shift::shift() {
  // Undoes an earlier shift first; otherwise the already reduced rhs would be saved over the
  // original.
  restore();
  lpdata *d = lp_->lpdata;
  const int st = spx_shift_fixed_columns(lp_, d->lb, d->ub, d->rhs, clock_, d->objoffset);
  // A failed shift stops before touching bounds or rhs, so there is nothing to restore.
  active_ = st == 0;
  return st;
}

void spx_fixed_shift::restore() {
  if (!active_) return;
  // Makes a second call do nothing. The unshift leaves fixshift set, so running it twice could add
  // the fixed values to xbasic twice.
  active_ = false;
  spx_unshift_fixed_columns(lp_, hidden_, clock_);
}
