// Bound loaders of the node LP and the analysis of its solution.
#include "mip/mip_lpbounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "lp/lpopt_starts.h"
#include "mip/mip_node.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_pivot.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_sbset.h"

namespace {

// Bounds at or beyond this magnitude count as infinite throughout the file, so they are compared
// with <= and >= and are not scaled.
constexpr double kInf = 1e20;
constexpr double kFixGap = 1e-10;
// 2^-51, about 4.4e-16, is twice the spacing of doubles at 1. It is the floor for integrality
// tolerances, so a zero tolerance does not turn rounding noise into fractionals.
constexpr double kEps51 = 0x1p-51;

// With tighten, 'L' and 'U' entries can only move a bound inward, while set overwrites it in
// either direction. The choice also decides whether a fixed column may become eligible again and
// whether the row copy has to be rebuilt.
enum class rule { tighten, set };

bool is_free(double lb, double ub) { return lb <= -kInf && ub >= kInf; }
// Crossed bounds pass this test too, because their gap is negative. The test on ub keeps a column
// with both bounds at +infinity from counting as fixed.
bool is_fixed(double lb, double ub) { return ub < kInf && ub - lb < kFixGap; }

// The stored form of a finite user value.
double stored(const vntlp *lp, int32_t j, double v) {
  if (v >= kInf) return kInf;
  if (v <= -kInf) return -kInf;
  // Negative zero compares equal to 0.0 and leaves here as plain zero.
  if (v == 0.0) return 0.0;
  const lpdata *d = lp->lpdata;
  // The factor applies only when both scale arrays exist. With a column scale of 4, a user bound
  // of 3 is stored as 12; mip_list_fractionals divides by the same factor to get back.
  return d->colscale && d->rowscale ? v * d->colscale[j] : v;
}

// The records of the node LP a bound change has to keep in step.
struct lpview {
  // Build the view after any change to the work's active flag and before the bounds change: the
  // pointers below are picked once, in the constructor, and are not refreshed.
  vntenv *env;
  vntlp *lp;
  lpdata *d;
  simplexwork *w;    // the simplex work when it is active, else null
  int32_t *cstat;    // basis statuses of the columns, or null
  int32_t *varstat;  // statuses of the simplex solution, or null
  detclock *clock;
  bool fixedset_changed = false;

  lpview(vntenv *e, vntlp *l) : env(e), lp(l), d(l->lpdata), clock(env_clock(e)) {
    w = lp->work && lp->work->active && lp->work->colclass ? lp->work : nullptr;
    // Without a simplex solution or a factor the status arrays are not consulted, and status()
    // then returns -1, which makes follow_status do nothing.
    const bool statuses = prob_soln_is_lp_simplex(lp) || lp->factor;
    cstat = statuses && lp->basis ? lp->basis->cstat : nullptr;
    varstat = statuses && lp->soln ? lp->soln->varstat : nullptr;
  }
  // The basis is read first and the solution's statuses only stand in for it, but set_status
  // writes both so that they agree after a change.
  int32_t status(int32_t j) const { return cstat ? cstat[j] : varstat ? varstat[j] : -1; }
  void set_status(int32_t j, int32_t s) {
    if (cstat) cstat[j] = s;
    if (varstat) varstat[j] = s;
  }
  int64_t column_length(int32_t j) const { return d->matend[j] - d->matbeg[j]; }

  // The nonbasic status follows the new bounds.
  void follow_status(int32_t j, bool superbasic_set) {
    const int32_t s = status(j);
    // A basic column takes its value from the basis and not from a bound, so its status survives
    // any bound change.
    if (s < 0 || s == VSTAT_BASIC) return;
    const double lb = d->lb[j], ub = d->ub[j];
    int32_t n = s;
    // A nonbasic column must rest on a bound that exists. For example, a column at its lower bound
    // in [0, 10] whose bounds become [-infinity, 10] moves to its upper bound, and with both
    // bounds infinite it becomes free.
    if (lb <= -kInf && ub >= kInf) {
      n = VSTAT_FREE;
    } else if (s == VSTAT_LOWER && lb <= -kInf) {
      n = VSTAT_UPPER;
    } else if (s == VSTAT_UPPER && ub >= kInf) {
      n = VSTAT_LOWER;
    } else if (s == VSTAT_FREE && lb > -kInf) {
      n = VSTAT_LOWER;
    } else if (s == VSTAT_FREE) {
      // A free column that gains only a finite upper bound now rests there. The row copy, if the
      // work is active, gets the column negated to match; otherwise the solution is marked
      // unavailable.
      n = VSTAT_UPPER;
      if (w && lp->rowcopy)
        spx_rowcopy_negate_column(lp, j, clock);
      else if (lp->soln)
        lp->soln->available = 0;
    }
    set_status(j, n);
    // The column now has a bound to follow, so callers that ask for it also take it out of the
    // superbasic set, even when its status did not change.
    if (superbasic_set && lp->soln && lp->soln->sbcols) spx_sbset_remove(lp->soln->sbcols, j);
  }

  // Fixed marks and counts of the active work; false when the bounds cross
  // (the work is then inactive).
  bool follow_work(int32_t j, double oldlb, double oldub, bool loosen) {
    simplexwork *ww = lp->work;
    if (ww && ww->classified) {
      // The count moves by the difference of the two tests: a free column given a lower bound of 0
      // contributes 0 - 1 = -1. This happens even if the work is inactive, since mip_lp_set_bounds
      // reads nfree later.
      ww->nfree += int32_t(is_free(d->lb[j], d->ub[j])) - int32_t(is_free(oldlb, oldub));
    }
    if (!w) {
      if (ww) ww->fixshift = 0;
      return true;
    }
    const double gap = d->ub[j] - d->lb[j];
    // A crossing within 1e-10 is still treated as fixed below. A wider one switches the work off,
    // and clearing w stops this view from touching its counts again.
    if (gap < -kFixGap) {
      w->active = 0;
      w = nullptr;
      return false;
    }
    const bool was = w->colclass[j] == SPX_CLASS_FIXED;
    // The class mark, nfixed and nzcount must change together, as nzcount leaves out the entries
    // of fixed columns. Only a nonbasic column is taken out of the row copy.
    if (!was && gap < kFixGap) {
      w->colclass[j] = SPX_CLASS_FIXED;
      if (status(j) != VSTAT_BASIC && lp->rowcopy) spx_rowcopy_remove_column(lp, j, clock);
      ++w->nfixed;
      w->nzcount -= column_length(j);
      w->fixshift = 0;
      // This branch does not put the column back into the row copy; it only raises
      // fixedset_changed, and the caller must then invalidate the copy.
      fixedset_changed = true;
    } else if (was && loosen && !is_fixed(d->lb[j], d->ub[j])) {
      w->colclass[j] = SPX_CLASS_ELIGIBLE;
      --w->nfixed;
      w->nzcount += column_length(j);
      w->fixshift = 0;
      fixedset_changed = true;
    }
    return true;
  }
};

void change_list(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *cols, const char *kinds, const double *vals,
                 rule r) {
  if (!prob_is_valid(lp)) return;
  lpview v(env, lp);
  lpdata *d = lp->lpdata;
  bool work_ok = true;
  for (int32_t k = 0; k < cnt; ++k) {
    const int32_t j = cols[k];
    // Entries naming no column of this LP are skipped without an error, so the rest of the list
    // still takes effect.
    if (j < 0 || j >= d->ncols) continue;
    const double val = vals[k];
    const char kind = kinds[k];
    const double oldlb = d->lb[j], oldub = d->ub[j];
    // From [0, 10], 'L' 3 gives [3, 10] and 'U' 12 changes nothing. 'B' is different: it fixes the
    // column at the value without comparing it with the old bounds.
    if (r == rule::tighten) {
      const double s = stored(lp, j, val);
      if (kind == 'L' && val < kInf)
        d->lb[j] = std::fmax(d->lb[j], s);
      else if (kind == 'U' && val > -kInf)
        d->ub[j] = std::fmin(d->ub[j], s);
      else if (kind == 'B' && std::fabs(val) < kInf)
        d->lb[j] = d->ub[j] = s;
    } else {
      // An infinite value on the wrong side is refused with a warning, but for 'B' the other side
      // is still opened: 'B' with +infinity keeps the lower bound and sets the upper one to
      // infinity.
      if ((kind == 'L' || kind == 'B') && val >= kInf) {
        msg_print(env->warnch, "Warning:  Infinity lower bound ignored.\n");
        if (kind == 'B') d->ub[j] = kInf;
      } else if ((kind == 'U' || kind == 'B') && val <= -kInf) {
        msg_print(env->warnch, "Warning:  -Infinity upper bound ignored.\n");
        if (kind == 'B') d->lb[j] = -kInf;
      } else {
        const double s = stored(lp, j, val);
        if (kind == 'L' || kind == 'B') d->lb[j] = s;
        if (kind == 'U' || kind == 'B') d->ub[j] = s;
      }
    }
    // An entry that leaves both bounds as they were needs no bookkeeping. Entries act in order, so
    // a later one for the same column starts from the result of the earlier one.
    if (d->lb[j] == oldlb && d->ub[j] == oldub) continue;
    v.follow_status(j, r == rule::tighten);
    // Once a crossing has switched the work off, follow_work is not called for the remaining
    // entries, though their bounds and statuses are still updated.
    if (work_ok) work_ok = v.follow_work(j, oldlb, oldub, r == rule::set);
  }
  // Tightening only removes columns from the row copy, which follow_work has already done. Under
  // set a column may have become eligible again, so the copy is dropped.
  if (r == rule::set && v.fixedset_changed) spx_rowcopy_invalidate(lp);
  env_charge(env, 9 * uint64_t(cnt > 0 ? cnt : 0) + 2);
  prob_invalidate(env, lp, CHANGE_BOUNDS);
}

// Rows whose slack bound is exactly 0 become equality rows.
void rows_to_equality(vntenv *env, vntlp *lp, int32_t nrows, const double *ub) {
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  for (int32_t i = 0; i < nrows && i < d->nrows; ++i) {
    // ub holds the column bounds first and the slack bounds after them, so row i is at n + i and
    // the array needs n + nrows entries. The test is for exactly 0, and no row is turned back into
    // an inequality.
    if (ub[n + i] == 0.0 && d->sense[i] != 'E') {
      const char e = 'E';
      prob_chgsense(env, lp, 1, &i, &e);
    }
  }
}

}  // namespace

void mip_lp_apply_bound_changes(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *cols, const char *kinds,
                                const double *vals) {
  change_list(env, lp, cnt, cols, kinds, vals, rule::tighten);
}

void mip_lp_apply_bdchg_list(vntenv *env, vntlp *lp, const bdchglist *list) {
  if (list) change_list(env, lp, list->length, list->cols, list->kinds, list->vals, rule::tighten);
}

void mip_lp_set_bound_list(vntenv *env, vntlp *lp, int32_t cnt, const int32_t *cols, const char *kinds,
                           const double *vals) {
  change_list(env, lp, cnt, cols, kinds, vals, rule::set);
}

void mip_lp_set_bounds(vntenv *env, vntlp *lp, int32_t nrows, const double *lb, const double *ub) {
  if (!prob_is_valid(lp)) return;
  lpdata *d = lp->lpdata;
  for (int32_t j = 0; j < d->ncols; ++j) {
    // Every bound is overwritten without updating statuses or fixed marks column by column, unlike
    // mip_lp_load_bounds.
    d->lb[j] = stored(lp, j, lb[j]);
    d->ub[j] = stored(lp, j, ub[j]);
  }
  rows_to_equality(env, lp, nrows, ub);
  const simplexwork *w = lp->work;
  // The simplex solution stays available only if active work stands behind it and no column was
  // counted as free.
  if (prob_soln_is_lp_simplex(lp) && (!w || !w->active || w->nfree > 0)) lp->soln->available = 0;
  env_charge(env, 2 * uint64_t(d->ncols) + uint64_t(nrows > 0 ? nrows : 0) + 1);
  prob_invalidate(env, lp, CHANGE_NODE_BOUNDS);
}

void mip_lp_load_bounds(vntenv *env, vntlp *lp, int32_t nrows, const double *lb, const double *ub) {
  if (!prob_is_valid(lp)) return;
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncols;
  // Only the totals are compared, not the sets. With 200 columns, going from 30 to 55 fixed
  // exceeds the limit of 20 and deactivates the work, while swapping 25 fixed columns for 25
  // others does not.
  int32_t before = 0, after = 0;
  for (int32_t j = 0; j < n; ++j) {
    before += is_fixed(d->lb[j], d->ub[j]) ? 1 : 0;
    after += is_fixed(stored(lp, j, lb[j]), stored(lp, j, ub[j])) ? 1 : 0;
  }
  // A large change of the fixed set is cheaper to set up afresh.
  if (lp->work && std::abs(after - before) > 0.1 * n) lp->work->active = 0;
  // The view must come after the deactivation above; built earlier, it would keep updating work
  // that is no longer active.
  lpview v(env, lp);
  bool work_ok = true;
  int32_t changed = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double nl = stored(lp, j, lb[j]), nu = stored(lp, j, ub[j]);
    const double oldlb = d->lb[j], oldub = d->ub[j];
    // Differences up to 1e-10 keep the old bounds, so reloading nearly the same node leaves the
    // basis values valid and skips the invalidation at the end.
    if (std::fabs(nl - oldlb) <= kFixGap && std::fabs(nu - oldub) <= kFixGap) continue;
    d->lb[j] = nl;
    d->ub[j] = nu;
    ++changed;
    v.follow_status(j, false);
    if (work_ok) work_ok = v.follow_work(j, oldlb, oldub, true);
  }
  if (v.fixedset_changed) spx_rowcopy_invalidate(lp);
  rows_to_equality(env, lp, nrows, ub);
  env_charge(env, 2 * uint64_t(n) + 4 * uint64_t(changed) + uint64_t(nrows > 0 ? nrows : 0) + 1);
  // The bounds changed under the basis: its basic values are recomputed by
  // the next solve, the basis and the work stay.
  if (changed > 0) prob_invalidate(env, lp, CHANGE_BOUNDS);
}

namespace {
void set_one(vntenv *env, vntlp *lp, int32_t col, int64_t value, bool lower) {
  if (!prob_is_valid(lp) || col < 0 || col >= lp->lpdata->ncols) return;
  const double v = double(value);
  const char kind = lower ? 'L' : 'U';
  // Infinite values store the infinite bound instead of being ignored.
  lpdata *d = lp->lpdata;
  lpview view(env, lp);
  // The old bounds are saved before the write through b below, because follow_work needs both
  // states to correct the free count.
  const double oldlb = d->lb[col], oldub = d->ub[col];
  double &b = lower ? d->lb[col] : d->ub[col];
  b = lower ? (v <= -kInf ? -kInf : stored(lp, col, v)) : (v >= kInf ? kInf : stored(lp, col, v));
  (void)kind;
  view.follow_status(col, true);
  view.follow_work(col, oldlb, oldub, true);
  if (view.fixedset_changed) spx_rowcopy_invalidate(lp);
  prob_invalidate(env, lp, CHANGE_BOUNDS);
}
}  // namespace

void mip_lp_set_lb_int(vntenv *env, vntlp *lp, int32_t col, int64_t value) { set_one(env, lp, col, value, true); }
void mip_lp_set_ub_int(vntenv *env, vntlp *lp, int32_t col, int64_t value) { set_one(env, lp, col, value, false); }

int32_t mip_state_tighten_bounds(vntenv *env, mipstate *state, int32_t cnt, const int32_t *cols, const char *kinds,
                                 const double *vals) {
  // These are the search's own bound arrays, so values go in as given, without the column scaling
  // of the node LP.
  double *lb = state->globallb, *ub = state->globalub;
  if (!lb || !ub) return 0;
  for (int32_t k = 0; k < cnt; ++k) {
    const int32_t j = cols[k];
    if (j < 0 || j >= state->ncols) continue;
    const double v = vals[k];
    // 'B' narrows both sides here: on [0, 10] a 'B' of 4 gives [4, 4]. It never widens a bound, so
    // with 'B' 12 the result is the crossed pair [12, 10].
    if ((kinds[k] == 'L' || kinds[k] == 'B') && v < kInf) lb[j] = std::fmax(lb[j], v);
    if ((kinds[k] == 'U' || kinds[k] == 'B') && v > -kInf) ub[j] = std::fmin(ub[j], v);
  }
  env_charge(env, 4 * uint64_t(cnt > 0 ? cnt : 0));
  // The result is the length of the list, including entries that were skipped or changed nothing.
  return cnt;
}

// ---- solution analysis ----------------------------------------------------------

void mip_list_fractionals(vntenv *env, vntlp *lp, const char *ctype, int boundedonly, int32_t *count, double *sum,
                          double tol, int32_t *pos, double *frac) {
  *count = 0;
  *sum = 0.0;
  if (!prob_is_valid(lp) || !ctype || !lp->soln) return;
  const lpdata *d = lp->lpdata;
  const double t = std::fmax(tol, kEps51);
  // With a simplex solution only the basis head is scanned, one value per row, so nonbasic columns
  // are not looked at. Otherwise all column values are fetched.
  const bool simplex = prob_has_lp_simplex_soln(lp) != 0;
  const int32_t n = simplex ? d->nrows : d->ncols;
  auto *idx = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n > 0 ? n : 1)));
  auto *val = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n > 0 ? n : 1)));
  bool ok = idx && val;
  if (ok && simplex)
    ok = lpopt_get_basis_head(env, lp, idx, val) == 0;
  else if (ok)
    ok = n == 0 || prob_get_x(env, lp, val, 0, n - 1) == 0;
  // User-unit bounds for the bounded-only test.
  auto user = [&](int32_t j, double b) {
    if (std::fabs(b) >= kInf || !(d->colscale && d->rowscale)) return b;
    return b / d->colscale[j];
  };
  // If memory or the values could not be had, the loop does not run and both the count and the sum
  // stay zero.
  for (int32_t p = 0; ok && p < n; ++p) {
    const int32_t j = simplex ? idx[p] : p;
    // Head entries outside the column range stand for no structural column and have no type to
    // test.
    if (j < 0 || j >= d->ncols) continue;
    const char c = ctype[j];
    if (c != 'B' && c != 'I') continue;
    const double x = val[p];
    if (boundedonly && (x < user(j, d->lb[j]) || x > user(j, d->ub[j]))) continue;
    // Adding t before rounding down makes values just below an integer integral: with t = 1e-5, x
    // = 2.999999 gives 2.999999 - 3 < 0 and is skipped, while x = 2.3 gives 0.3.
    const double f = x - std::floor(x + t);
    if (!(f > t)) continue;
    // General integers can be large, where rounding error grows with the value, so the fraction
    // must also exceed a threshold relative to |x|.
    if (c == 'I' && !(f > (std::fabs(x) + 1) * kEps51)) continue;
    // The sum takes the distance to the nearest integer, so a fraction of 0.7 adds 0.3.
    const double amount = std::fmin(f, 1.0 - f);
    // With a simplex solution p is a position in the basis head, not a column number; only
    // otherwise are the two the same.
    if (pos) pos[*count] = p;
    if (frac) frac[*count] = f;
    ++*count;
    *sum += amount;
  }
  mem_free(&idx);
  mem_free(&val);
  env_charge(env, 3 * uint64_t(n > 0 ? n : 0) + 1);
}

namespace {
// The LP's primal values in the user's units (null when there are none).
double *primal_values(vntenv *env, vntlp *lp) {
  // The caller owns the returned array and releases it with mem_free.
  const int32_t n = lp->lpdata->ncols;
  auto *x = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n > 0 ? n : 1)));
  if (x && n > 0 && prob_get_x(env, lp, x, 0, n - 1) != 0) mem_free(&x);
  return x;
}

// Violated SOS sets of the model at x, and their infeasibility sum.
int32_t sos_violations(vntenv *env, const vntlp *model, const double *x, double *sum) {
  *sum = 0.0;
  const sosdata *s = model && model->lpdata ? model->lpdata->sos : nullptr;
  if (!s || s->count == 0 || !x) return 0;
  auto *inf = static_cast<double *>(mem_alloc(sizeof(double) * size_t(s->count)));
  int32_t cnt = 0;
  if (inf) {
    mipdata_sos_infeas(model, x, inf, 0, s->count - 1, env);
    for (int32_t i = 0; i < s->count; ++i) {
      if (inf[i] > 0) {
        ++cnt;
        *sum += inf[i];
      }
    }
  }
  mem_free(&inf);
  return cnt;
}
}  // namespace

int32_t mip_collect_fractionals(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, const vntlp *model,
                                int boundedonly, double *sum) {
  int32_t n = 0;
  double s = 0.0;
  mip_list_fractionals(env, lp, ctype, boundedonly, &n, &s, ctx->lp.epint, ctx->frac_cols, ctx->frac_vals);
  ctx->nfrac = n;
  ctx->nfrac_int = n;
  // ninfeas starts with the fractionals and gains the SOS sets and indicators below, while nfrac
  // and nfrac_int keep the integrality part alone.
  ctx->ninfeas = n;
  ctx->nsos_infeas = 0;
  ctx->nind_infeas = 0;
  if (model) {
    double *x = primal_values(env, lp);
    double ss = 0.0;
    ctx->nsos_infeas = sos_violations(env, model, x, &ss);
    ctx->ninfeas += ctx->nsos_infeas;
    s += ss;
    if (x) ctx->nind_infeas = int32_t(mip_indicator_violated(env, model, x));
    ctx->ninfeas += ctx->nind_infeas;
    mem_free(&x);
  }
  // The sum covers fractionals and SOS sets; violated indicators are counted but add no amount.
  ctx->sum_infeas = s;
  *sum = s;
  // Callers get the number of violated indicators here, not the total, which is in ctx->ninfeas.
  return ctx->nind_infeas;
}

bool mip_lp_is_infeasible(const vntlp *lp) { return prob_is_valid(lp) && lp->status == VNT_STAT_INFEASIBLE; }

void mip_count_infeasibilities(vntenv *env, vntlp *lp, const mipsearchctx *ctx, const char *ctype, const vntlp *model,
                               double tol, int boundedonly, int32_t *count) {
  // Without an optimal solution there is nothing to measure, so the count last collected in ctx is
  // reported.
  if (!prob_is_valid(lp) || !is_optimal_status(lp->status)) {
    *count = ctx ? ctx->ninfeas : 0;
    return;
  }
  int32_t n = 0;
  double sum = 0.0;
  mip_list_fractionals(env, lp, ctype, boundedonly, &n, &sum, tol, nullptr, nullptr);
  if (model) {
    double *x = primal_values(env, lp);
    double ss = 0.0;
    n += sos_violations(env, model, x, &ss);
    // Indicators are checked only when nothing else is violated, so the result tells zero from
    // nonzero but can be lower than the total of mip_collect_fractionals.
    if (n == 0 && x) n = int32_t(mip_indicator_violated(env, model, x));
    mem_free(&x);
  }
  *count = n;
}

int32_t mip_log_infeasibilities(vntenv *env, vntlp *lp, const mipsearchctx *ctx, const char *ctype, const vntlp *model,
                                int32_t held) {
  // The caller's count passes through unchanged unless solution checking is on; then it is
  // replaced by a fresh count.
  if (!ctx || !ctx->check_solutions) return held;
  int32_t n = held;
  mip_count_infeasibilities(env, lp, ctx, ctype, model, ctx->lp.epint, 0, &n);
  return n;
}

int mip_lp_pivot_out_fixed(vntenv *env, mipstate *state, vntlp *lp, mipnodelpctx *lpctx, const char *ctype,
                           const sosdata *sos, double *z, double *x) {
  if (!prob_is_valid(lp) || lp->status != VNT_STAT_OPTIMAL || !prob_soln_is_lp_simplex(lp) || !lp->basis ||
      prob_is_qp(lp) || !lp->soln->varstat)
    return 0;
  const lpdata *d = lp->lpdata;
  const int32_t *varstat = lp->soln->varstat;
  std::vector<int32_t> out;
  auto fixed_basic = [&](int32_t j) { return varstat[j] == VSTAT_BASIC && d->ub[j] - d->lb[j] < kFixGap; };
  for (int32_t j = 0; j < d->ncols; ++j)
    if (ctype && ctype[j] != 'C' && fixed_basic(j)) out.push_back(j);
  // Members of SOS sets are added when they are continuous and fixed at exactly 0. A column can
  // belong to several sets, so the search of out prevents listing it twice; discrete columns were
  // handled by the loop above.
  if (sos)
    for (int64_t k = 0; k < sos->beg[sos->count]; ++k) {
      const int32_t j = sos->ind[k];
      if (j >= 0 && j < d->ncols && (!ctype || ctype[j] == 'C') && d->lb[j] == 0.0 && d->ub[j] == 0.0 &&
          varstat[j] == VSTAT_BASIC && std::find(out.begin(), out.end(), j) == out.end())
        out.push_back(j);
    }
  env_charge(env, 2 * uint64_t(d->ncols) + 1);
  // With nothing to pivot out the solution stays untouched, and z and x are not written.
  if (out.empty()) return 0;
  // The re-solve takes the method of the solution it replaces.
  const int method = lp->soln->method == 1 ? 1 : 2;
  // Whatever the pivots achieved, the LP is solved again: the pivoting
  // state replaced the solution record's method and dual state.
  int64_t moved = 0;
  // Only a memory failure ends the call here. After any other result the LP is still solved again.
  if (spx_pivot_out(env, lp, out.data(), int32_t(out.size()), &moved) == VNTERR_NO_MEMORY) return VNTERR_NO_MEMORY;
  prob_clear_status(lp);
  int64_t its = 0, ticks = 0;
  const int st = mip_solve_node_lp(env, state, lp, lpctx, nullptr, method, &state->trouble, &its, &ticks, z, x);
  state->itcnt += its;
  // Errors leave as positive codes: a negated memory error is turned positive, and other negative
  // results of the solve are returned as 0.
  if (st > 0 || st == -VNTERR_NO_MEMORY) return st > 0 ? st : VNTERR_NO_MEMORY;
  return 0;
}
