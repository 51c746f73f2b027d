// Operations on the barrier iterate: best direction, norms, re-split,
// copy-out, ranged-row senses, the best-iterate store and its scaling.
#include "barrier/bar_iterate.h"

#include <cstring>
#include <mutex>

#include "barrier/bar_measure.h"
#include "barrier/bar_start.h"
#include "barrier/bar_work.h"
#include "base/env.h"
#include "base/util_detclock.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

// Bounds at or beyond ±BAR_INF count as absent. The residual split below uses these two tests to
// decide whether a bound may carry a slack or a multiplier.
inline bool finite_lb(double l) { return l > -BAR_INF; }
inline bool finite_ub(double u) { return u < BAR_INF; }

// A null pointer on either side or a length of 0 copies nothing and reports nothing, so optional
// vectors need no test by the caller. The two ranges must not overlap.
void copy_n(double *dst, const double *src, int64_t len) {
  if (len > 0 && dst && src) std::memcpy(dst, src, size_t(len) * sizeof(double));
}

// The problem's scaling code reaches the stored iterate through this hook,
// installed once while the library loads.
void scale_hook(vntlp *lp, int undo, detclock *clock) {
  if (undo)
    bar_unscale_stored_point(lp, clock);
  else
    bar_scale_stored_point(lp, clock);
}
void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().bar_scale_stored = scale_hook; });
}
// The variable exists for its initializer, which runs install_hooks during static initialization;
// the comma expression then yields true.
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);

// Copies the vectors and measures of `from` into `to` (both of the view's
// shape); s and w only when `from` has them.
void copy_point(const barview *v, barpoint *to, const barpoint *from, detclock *clock) {
  // The copy leaves out taunext and itn on purpose of its callers: bar_copy_iterate and
  // bar_restore_iterate each set them differently right after it. x and z hold the n columns
  // followed by the m row slacks, hence the length N.
  const int64_t n = v->ncolsall, m = v->nrows, N = n + m;
  copy_n(to->x, from->x, N);
  copy_n(to->y, from->y, m);
  copy_n(to->z, from->z, N);
  // Without s in the source, the s and w of the target keep their old contents.
  const bool upper = from->s && to->s;
  if (upper) {
    copy_n(to->s, from->s, n);
    copy_n(to->w, from->w, n);
  }
  to->pinf = from->pinf;
  to->pinfmax = from->pinfmax;
  to->uinf = from->uinf;
  to->uinfmax = from->uinfmax;
  to->dinf = from->dinf;
  to->dinfmax = from->dinfmax;
  to->relpinf = from->relpinf;
  to->reldinf = from->reldinf;
  to->pobj = from->pobj;
  to->dobj = from->dobj;
  to->gap = from->gap;
  to->complsum = from->complsum;
  to->tau = from->tau;
  to->kappa = from->kappa;
  // The norms and states go along, so that a restored point is measured
  // and logged without recomputing them.
  to->xnorm = from->xnorm;
  to->xnormcols = from->xnormcols;
  to->ynorm = from->ynorm;
  to->znorm = from->znorm;
  to->pstatus = from->pstatus;
  to->dstatus = from->dstatus;
  detclock_charge(clock, uint64_t(2 * N + m) + (upper ? uint64_t(2 * n) : 0) + 1);
}

// Multiplies the stored point into (scale) or out of the problem's scaled
// space.
void convert_stored(vntlp *lp, bool scale, detclock *clock) {
  if (!prob_is_valid(lp) || !lp->bar) return;
  const barwork *work = lp->bar;
  const barview *v = work->view;
  const bariterate *it = work->iterate;
  // A negative itn marks an empty slot, so there is nothing to convert.
  if (!v || !it || !it->bestslot.point || it->bestslot.point->itn < 0) return;
  const lpdata *d = lp->lpdata;
  const double *r = d->rowscale, *c = d->colscale;
  // The factors are indexed by the view's columns and rows. If a scale vector is missing or the
  // shapes differ, the stored point stays as it is.
  if (!r || !c || d->ncolsext != v->ncolsall || d->nrows != v->nrows) return;
  barpoint *p = it->bestslot.point;
  const int32_t n = v->ncolsall, m = v->nrows;
  // With scale false the two lambdas swap roles, so one set of formulas serves both directions.
  // Primal and dual partners get opposite factors and their products are kept: with c = 4, x = 3
  // and z = 8 become 12 and 2, and x·z stays 24.
  auto mul = [scale](double a, double f) { return scale ? a * f : a / f; };
  auto div = [scale](double a, double f) { return scale ? a / f : a * f; };
  for (int32_t j = 0; j < n; ++j) {
    p->x[j] = mul(p->x[j], c[j]);
    p->z[j] = div(p->z[j], c[j]);
  }
  if (p->s && p->w)
    for (int32_t j = 0; j < n; ++j) {
      p->s[j] = mul(p->s[j], c[j]);
      p->w[j] = div(p->w[j], c[j]);
    }
  // The view keeps the problem's row order: slack i belongs to row i.
  for (int32_t i = 0; i < m; ++i) {
    // Rows go the other way round from columns: the slack is divided by r while its multiplier and
    // y are multiplied. y and the slack part of z share one factor, so the relation z = ±y set by
    // bar_split_residuals survives.
    p->x[n + i] = div(p->x[n + i], r[i]);
    p->z[n + i] = mul(p->z[n + i], r[i]);
    p->y[i] = mul(p->y[i], r[i]);
  }
  detclock_charge(clock, 2 * uint64_t(n) + (p->s ? 2 * uint64_t(n) : 0) + 3 * uint64_t(m) + 1);
}

}  // namespace

// The step lengths, quality and index k are recorded on each call, but the direction itself is
// copied to the b-vectors only when save is nonzero. With save 0 those vectors and corrpairs still
// describe the last saved direction.
void bar_record_correction(vntenv *, const barview *v, bariterate *it, int64_t k, int64_t c, int save, double ap,
                           double ad, double quality, detclock *clock) {
  it->accepted = k;
  it->keptalphap = ap;
  it->keptalphad = ad;
  it->keptquality = quality;
  if (!save) return;
  it->corrpairs = c;
  const int64_t n = v->ncolsall, m = v->nrows, N = n + m;
  copy_n(it->bdx, it->dx, N);
  copy_n(it->bdy, it->dy, m);
  copy_n(it->bdz, it->dz, N);
  copy_n(it->bcorrlo, it->corrlo, N);
  copy_n(it->bcolrhs, it->colrhs, N);
  const bool upper = (v->boundflags & 1) && it->ds;
  if (upper) {
    copy_n(it->bdw, it->dw, n);
    copy_n(it->bcorrup, it->corrup, n);
    copy_n(it->bds, it->ds, n);
  }
  it->bdtau = it->dtau;
  it->bdkappa = it->dkappa;
  it->balphatau = it->alphap;
  it->balphakappa = it->alphad;
  detclock_charge(clock, 4 * uint64_t(N) + uint64_t(m) + (upper ? 3 * uint64_t(n) : 0) + 1);
}

void bar_point_norms(vntenv *, const barview *v, barpoint *pt, detclock *clock) {
  const int64_t n = v->ncolsall, m = v->nrows;
  pt->xnorm = bar_sum_abs(pt->x, n + m, clock);
  pt->xnormcols = bar_sum_abs(pt->x, n, clock);
  pt->ynorm = bar_sum_abs(pt->y, m, clock);
  pt->znorm = bar_sum_abs(pt->z, n + m, clock);
}

// Moves residuals into slacks and multipliers as far as their signs and bounds allow, leaving the
// rest as residual. The sums formed here are preserved, so the residuals must belong to the
// current point on entry, and a second call changes nothing. The columns of x stay fixed, and the
// point's stored norms and measures are not refreshed.
void bar_split_residuals(barwork *work, detclock *clock) {
  const barview *v = work->view;
  barpoint *pt = work->point;
  bariterate *it = work->iterate;
  const int32_t n = v->ncolsall, m = v->nrows;
  double *x = pt->x, *z = pt->z, *y = pt->y, *rp = it->presid, *rd = it->dresid;
  const double *lb = v->lb, *ub = v->ub;
  for (int32_t i = 0; i < m; ++i) {
    double &sl = x[n + i];
    if (v->sense[i] == 'L') {
      // sl + rp is kept for an 'L' row: sl = 2 and rp = -5 give a = -3, so the slack becomes 0 and
      // the residual -3.
      const double a = sl + rp[i];
      if (a > 0.0) {
        sl = a;
        rp[i] = 0.0;
      } else {
        sl = 0.0;
        rp[i] = a;
      }
    } else if (v->sense[i] == 'G') {
      // Here the slack enters with the opposite sign, so sl - rp is kept: sl = 1 and rp = 4 give a
      // = -3, which leaves slack 0 and residual 3.
      const double a = sl - rp[i];
      if (a > 0.0) {
        sl = a;
        rp[i] = 0.0;
      } else {
        sl = 0.0;
        rp[i] = -a;
      }
    } else {
      // An equality row has no slack; its residual stays untouched.
      sl = 0.0;
    }
  }
  uint64_t ticks = uint64_t(m) + 1;
  if (pt->s && it->uresid) {
    const double tau = pt->tau;
    double *s = pt->s, *ru = it->uresid;
    for (int32_t j = 0; j < n; ++j) {
      if (!finite_ub(ub[j])) continue;
      // The bound is scaled by tau, and x + s + ru = ub·tau holds afterwards. With ub = 10, tau =
      // 0.5 and x = 7 the cap is 5, so s = 0 and ru = -2.
      const double cap = ub[j] * tau;
      if (x[j] <= cap) {
        s[j] = cap - x[j];
        ru[j] = 0.0;
      } else {
        s[j] = 0.0;
        ru[j] = cap - x[j];
      }
    }
    ticks += uint64_t(n);
  }
  double *w = pt->w;
  for (int32_t j = 0; j < n; ++j) {
    if (w) {
      // z - w + rd is kept and must be read before either multiplier is overwritten. A positive
      // value goes to z if the lower bound is finite, a negative one to w if the upper bound is
      // finite, otherwise to the residual. z = 1, rd = -4, w = 2 give a = -5: w = 5 with a finite
      // upper bound, else rd = -5.
      const double a = z[j] + rd[j] - w[j];
      if (a > 0.0) {
        w[j] = 0.0;
        if (finite_lb(lb[j])) {
          z[j] = a;
          rd[j] = 0.0;
        } else {
          z[j] = 0.0;
          rd[j] = a;
        }
      } else {
        z[j] = 0.0;
        if (finite_ub(ub[j])) {
          w[j] = -a;
          rd[j] = 0.0;
        } else {
          w[j] = 0.0;
          rd[j] = a;
        }
      }
    } else {
      // Without w there is no multiplier for an upper bound, so a negative value always remains in
      // the residual.
      const double a = z[j] + rd[j];
      if (a > 0.0 && finite_lb(lb[j])) {
        z[j] = a;
        rd[j] = 0.0;
      } else {
        z[j] = 0.0;
        rd[j] = a;
      }
    }
  }
  for (int32_t i = 0; i < m; ++i) {
    if (v->sense[i] == 'L') {
      // The multiplier of a slack is determined by y alone, which makes its dual residual exactly
      // 0. Entries of equality rows are not written.
      z[n + i] = -y[i];
      rd[n + i] = 0.0;
    } else if (v->sense[i] == 'G') {
      z[n + i] = y[i];
      rd[n + i] = 0.0;
    }
  }
  detclock_charge(clock, ticks + uint64_t(n) + uint64_t(m));
}

void bar_copy_solution(const barview *v, const barpoint *pt, double *x, double *slack, double *dj, double *pi,
                       detclock *clock) {
  const int32_t n = v->ncolsall, m = v->nrows;
  copy_n(x, pt->x, n);
  copy_n(slack, pt->x + n, m);
  copy_n(pi, pt->y, m);
  if (dj) {
    // The two bound multipliers combine into one signed reduced cost: z = 0 and w = 5 give -5.
    for (int32_t j = 0; j < n; ++j) dj[j] = pt->w ? pt->z[j] - pt->w[j] : pt->z[j];
  }
  detclock_charge(clock, 3 * uint64_t(n) + 2 * uint64_t(m) + 1);
}

// Each column from ncols up to ncolsall names its ranged row through its first entry. Since the
// write lands in the borrowed array, a later call must put the problem's own sense back.
void bar_set_range_senses(barwork *work, char sense, detclock *clock) {
  barview *v = work->view;
  // The view borrows the problem's sense array; the ranged rows are
  // equality rows only while the barrier runs.
  char *sn = const_cast<char *>(v->sense);
  for (int32_t j = v->ncols; j < v->ncolsall; ++j) {
    if (v->matcnt[j] < 1) continue;
    const int32_t i = v->matind[v->matbeg[j]];
    const char old = sn[i];
    sn[i] = sense;
    // Counts only a change between equality and inequality: 'E' to 'L' gives +1, 'L' to 'E' gives
    // -1, and 'L' to 'G' or a repeated call gives 0.
    const int32_t d = (sense != 'E' ? 1 : 0) - (old != 'E' ? 1 : 0);
    v->nineq += d;
    v->nslack += d;
  }
  detclock_charge(clock, uint64_t(v->ncolsall - v->ncols) + 1);
}

void bar_copy_iterate(barwork *work, barslot *store, int64_t k, detclock *clock) {
  barpoint *to = store->point;
  const barpoint *from = work->point;
  copy_point(work->view, to, from, clock);
  // The store takes the current tau as its taunext, whereas a restore hands the stored taunext
  // back unchanged.
  to->taunext = from->tau;
  to->itn = k;
  store->merit = bar_merit(to, work->iterate);
}

void bar_keep_best_iterate(vntenv *env, barwork *work, int64_t k) {
  bariterate *it = work->iterate;
  barslot *store = &it->bestslot;
  // An empty slot accepts the first point whatever its merit. After that a strictly smaller merit
  // is needed, so on a tie the older point stays.
  if (store->point->itn >= 0) {
    const double m = bar_merit(work->point, it);
    // A NaN merit fails the comparison and never replaces the store.
    if (!(store->merit > m) || store->point->itn == k) return;
  }
  bar_copy_iterate(work, store, k, env_clock(env));
}

// Brings back the point with its measures, taunext and iteration number. Directions and residual
// vectors in work->iterate are not part of the slot and keep their present values.
void bar_restore_iterate(barwork *work, const barslot *store, detclock *clock) {
  barpoint *to = work->point;
  const barpoint *from = store->point;
  copy_point(work->view, to, from, clock);
  to->taunext = from->taunext;
  to->itn = from->itn;
}

// Both act on the stored best point alone, not on work->point, and undo each other up to rounding.
void bar_scale_stored_point(vntlp *lp, detclock *clock) { convert_stored(lp, true, clock); }
void bar_unscale_stored_point(vntlp *lp, detclock *clock) { convert_stored(lp, false, clock); }
