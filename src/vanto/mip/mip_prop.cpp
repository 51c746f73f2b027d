// Bound propagation through rows, SOS sets and the objective cutoff; row
// impacts and the minimum activity of a sparse row.
#include "mip/mip_prop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "mip/mip_conflict.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_probview.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"

namespace {

constexpr double kInf = 1e20;

// The solver state's types win over the view's own ctype when both exist, and with neither array
// every column counts as continuous.
bool continuous(const mipprobview *v, int32_t j) {
  const char *t = v->statectype ? v->statectype : v->ctype;
  return !t || t[j] == 'C';
}
char coltype(const mipprobview *v, int32_t j) {
  const char *t = v->statectype ? v->statectype : v->ctype;
  return t ? t[j] : 'C';
}

void mark(int32_t *flags, int32_t j) {
  if (flags) flags[j] = 1;
}

// An 'E' row belongs to both sides, so it can occupy two queue items. Any other sense letter
// belongs to neither and is never propagated.
bool side_applies(int side, char sense) {
  return side == 0 ? (sense == 'L' || sense == 'E') : (sense == 'G' || sense == 'E');
}

// A set flag turns the push away. mipbr_propagate_row raises the flag of the side it is working
// on, so the bounds that side changes do not queue it again.
void push_row_side(mippropcall *c, int32_t item) {
  indexqueue *q = c->rowq;
  if (q && item < q->capacity && !q->flags[item]) mipbr_queue_push(q, item);
}

// Fixes column j at its lower ('L' given: u := l) or upper bound.
void fix_at_lower(mippropcall *c, int32_t j) {
  c->ub[j] = c->lb[j];
  mark(c->uchg, j);
  ++c->tight;
  mipbr_enqueue_column_change(c, j, 'U');
}
void fix_at_upper(mippropcall *c, int32_t j) {
  c->lb[j] = c->ub[j];
  mark(c->lchg, j);
  ++c->tight;
  mipbr_enqueue_column_change(c, j, 'L');
}

// Halves go up for both signs: 2.5 gives 3 and -2.5 gives -2.
double round_half_up(double x) { return std::floor(x + 0.5); }

}  // namespace

// Positive coefficients take the lower bound, the others the upper. For 2x - 3y with x in [1,4]
// and y in [0,5] the sum is 2 - 15 = -13. With negate the row is -2x + 3y and the sum is -8, so
// the maximum activity of the original row is 8.
void mipbr_row_min_activity(int32_t count, const int32_t *idx, const double *val, const double *lb, const double *ub,
                            int negate, double *sum, int32_t *ninf, detclock *clock) {
  double s = 0.0;
  int32_t inf = 0;
  int32_t k = 0;
  for (; k < count; ++k) {
    const int32_t j = idx[k];
    const double a = negate ? -val[k] : val[k];
    const double b = a > 0.0 ? lb[j] : ub[j];
    if ((a > 0.0 && b <= -kInf) || (a <= 0.0 && b >= kInf)) {
      if (++inf >= 2) {
        // Counts the entry that ended the scan, so that the clock is charged for every entry read.
        ++k;
        break;
      }
      // An infinite term stays out of the sum, so with exactly one of them the sum is the finite
      // activity of all other entries.
      continue;
    }
    s += a * b;
  }
  detclock_charge(clock, 2 * uint64_t(k) + 1);
  *sum = s;
  *ninf = inf;
}

// ---- the propagation record ----------------------------------------------------------

mipproprec *mipbr_prop_record(mipsearchctx *ctx, int32_t nrows, int32_t ncols, int32_t nsos, int *status) {
  *status = 0;
  auto *r = static_cast<mipproprec *>(ctx->prop);
  // A record of the same dimensions is reused with its counters and cached bounds. Any change of
  // size discards all of it, since the arrays and queue item numbers depend on the three counts.
  if (r && r->nrows == nrows && r->ncols == ncols && r->nsos == nsos) return r;
  mipbr_prop_record_free(&r);
  ctx->prop = nullptr;
  // The zeroed block matters: mipbr_prop_record_free can then run on a record whose arrays were
  // only partly allocated, and the slot arrays, which are not allocated here, start as null.
  r = static_cast<mipproprec *>(mem_calloc(1, sizeof(mipproprec)));
  if (!r) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  r->nrows = nrows;
  r->ncols = ncols;
  r->nsos = nsos;
  // The extra entry keeps every request above zero when the problem has no rows or no columns.
  const size_t rq = size_t(2) * size_t(nrows) + size_t(nsos) + 1, cq = size_t(2) * size_t(ncols) + 1;
  const size_t n = size_t(ncols) + 1;
  r->rowring = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * rq));
  r->rowflags = static_cast<int32_t *>(mem_calloc(rq, sizeof(int32_t)));
  r->colring = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * cq));
  r->colflags = static_cast<int32_t *>(mem_calloc(cq, sizeof(int32_t)));
  r->lchg = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * n));
  r->uchg = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * n));
  r->nodelb = static_cast<double *>(mem_alloc(sizeof(double) * n));
  r->nodeub = static_cast<double *>(mem_alloc(sizeof(double) * n));
  r->newlb = static_cast<double *>(mem_alloc(sizeof(double) * n));
  r->newub = static_cast<double *>(mem_alloc(sizeof(double) * n));
  r->chgcols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * n));
  r->chgdirs = static_cast<char *>(mem_alloc(n));
  r->calls = 0;
  r->lastprod = -1;
  // The zero left by mem_calloc would read as a node number, so the empty mark is set explicitly.
  r->slotnode[0] = r->slotnode[1] = -1;
  // All allocations are tested together. On failure ctx->prop is still null from above, so the
  // context never points at a half-built record.
  if (!r->rowring || !r->rowflags || !r->colring || !r->colflags || !r->lchg || !r->uchg || !r->nodelb || !r->nodeub ||
      !r->newlb || !r->newub || !r->chgcols || !r->chgdirs) {
    mipbr_prop_record_free(&r);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  ctx->prop = r;
  return r;
}

// The search context's own pointer is not touched here. Whoever frees through another pointer must
// reset ctx->prop, as mipbr_prop_record does.
void mipbr_prop_record_free(mipproprec **rp) {
  if (!rp || !*rp) return;
  mipproprec *r = *rp;
  mem_free(&r->rowring);
  mem_free(&r->rowflags);
  mem_free(&r->colring);
  mem_free(&r->colflags);
  mem_free(&r->lchg);
  mem_free(&r->uchg);
  mem_free(&r->nodelb);
  mem_free(&r->nodeub);
  mem_free(&r->newlb);
  mem_free(&r->newub);
  mem_free(&r->chgcols);
  mem_free(&r->chgdirs);
  for (int s = 0; s < 2; ++s) {
    mem_free(&r->slotlb[s]);
    mem_free(&r->slotub[s]);
  }
  mem_free(rp);
}

// ---- row impacts ----------------------------------------------------------------------

namespace {

// Largest |a| (u - l) over the entries. For 3x + 5y with x in [0,4] and y in [0,1] it is max(12,
// 5) = 12, so a side with slack 12 or more cannot tighten either column.
double impact_of(const int32_t *ind, const double *val, int64_t b, int64_t e, const double *l, const double *u,
                 uint64_t *scanned) {
  double imp = 0.0;
  for (int64_t k = b; k < e; ++k) {
    ++*scanned;
    const int32_t j = ind[k];
    // One infinite bound settles the result. kInf as impact means that the row is not skipped for
    // any ordinary finite slack.
    if (l[j] <= -kInf || u[j] >= kInf) return kInf;
    imp = std::max(imp, std::fabs(val[k] * (u[j] - l[j])));
  }
  return std::min(imp, kInf);
}

}  // namespace

// The impacts are taken under the global bounds. Node bounds inside those have smaller ranges, so
// a stored impact stays an upper estimate at the node and skipping on it loses nothing. Widening a
// global bound afterwards would break this, and the impacts would have to be computed again.
int mipbr_compute_row_impacts(vntenv *env, vntlp *lp, mipstate *s) {
  (void)lp;
  mipbr_free_row_impacts(env, s);
  const int32_t m = s->rwnrows > 0 ? s->rwnrows : 0;
  // At least one element is requested because a non-null rowimpact also serves as the sign that
  // the impacts exist, even for a problem without rows.
  s->rowimpact = static_cast<double *>(mem_alloc(sizeof(double) * size_t(m > 0 ? m : 1)));
  if (!s->rowimpact) return VNTERR_NO_MEMORY;
  const double *l = s->globallb, *u = s->globalub;
  uint64_t scanned = 0;
  for (int32_t i = 0; i < m; ++i)
    s->rowimpact[i] = impact_of(s->rwind, s->rwval, s->rwbeg[i], s->rwend[i], l, u, &scanned);
  env_charge(env, 4 * scanned + uint64_t(m));
  env_charge(env, 3 * uint64_t(m) + 1);
  scanned = 0;
  // The objective is measured like one more row, because mipbr_propagate_bounds propagates it as a
  // <= row against the cutoff.
  s->objimpact = impact_of(s->objind, s->objval, 0, s->objcnt, l, u, &scanned);
  env_charge(env, 3 * scanned + 1);
  // Stays 1 only if every stored coefficient is 1 or -1, which includes a copy without entries.
  // The scan stops at the first other value.
  s->unitcoef = 1;
  const int64_t nz = m > 0 ? s->rwend[m - 1] : 0;
  for (int32_t i = 0; i < m && s->unitcoef; ++i)
    for (int64_t k = s->rwbeg[i]; k < s->rwend[i]; ++k)
      if (s->rwval[k] != 1.0 && s->rwval[k] != -1.0) {
        s->unitcoef = 0;
        break;
      }
  (void)nz;
  return 0;
}

void mipbr_free_row_impacts(vntenv *env, mipstate *s) {
  (void)env;
  mem_free(&s->rowimpact);
}

// ---- queueing ------------------------------------------------------------------------

void mipbr_enqueue_column_change(mippropcall *c, int32_t j, char side) {
  // A raised lower bound lifts the minimum activity of a row where the coefficient is positive, a
  // lowered upper bound where it is negative. Hence a positive product with the sign concerns the
  // <= side and the other case the >= side. Raising the lower bound of y in the equality row r, 2x
  // - 3y = 4, queues item nrows + r.
  const mipprobview *v = c->v;
  const double sign = side == 'L' ? 1.0 : -1.0;
  uint64_t ticks = 1;
  if (v->matbeg) {
    const int64_t b = v->matbeg[j], e = v->matend[j];
    for (int64_t k = b; k < e; ++k) {
      const int32_t r = v->matind[k];
      // An index past the view's rows has no item of its own; as a <= side it would carry the
      // number of some other row's >= side.
      if (r >= v->nrows) continue;
      const char s = v->sense[r];
      if (v->matval[k] * sign > 0) {
        if (s == 'L' || s == 'E') push_row_side(c, r);
      } else if (s == 'G' || s == 'E') {
        push_row_side(c, v->nrows + r);
      }
    }
    ticks += 3 * uint64_t(e - b);
  }
  // Sets react only to members whose lower bound is above zero, so a lowered upper bound cannot
  // lead to anything new there.
  if (side == 'L' && v->colsosbeg) {
    const int64_t b = v->colsosbeg[j], e = v->colsosbeg[j + 1];
    for (int64_t k = b; k < e; ++k) push_row_side(c, 2 * v->nrows + v->colsosind[k]);
    ticks += uint64_t(e - b);
  }
  detclock_charge(c->clock, ticks);
  if (c->watch) mipbr_conflictwatch_touch(c->watch, j, side, c->clock);
}

// ---- one row side ------------------------------------------------------------------------

int mipbr_propagate_row(mippropcall *c, int32_t item, int side, int32_t k, const int32_t *ind, const double *val,
                        char sense, double impact, double rhs) {
  if (!side_applies(side, sense)) {
    detclock_charge(c->clock, 4 * uint64_t(k > 0 ? k : 0) + 1);
    return 0;
  }
  double *l = c->lb, *u = c->ub;
  // Negating coefficients and right-hand side turns the >= side into a <= side: x + 2y >= 3
  // becomes -x - 2y <= -3. Everything below handles only that one form.
  const double s = side == 0 ? 1.0 : -1.0;
  const double t = c->t;
  // The objective row comes with item -1 and has no flag. For the others the flag stays up until
  // the end of the function, so an early return added in between would leave the side barred from
  // the queue.
  const bool own = item >= 0 && c->rowq && item < c->rowq->capacity;
  if (own) c->rowq->flags[item] = 1;
  c->work += k;
  // 1. Minimum activity of the side.
  double m = 0.0;
  int32_t ninf = 0, infpos = -1, p = 0;
  for (; p < k; ++p) {
    const int32_t j = ind[p];
    const double cj = s * val[p];
    const double b = cj > 0 ? l[j] : u[j];
    if ((cj > 0 && b <= -kInf) || (cj <= 0 && b >= kInf)) {
      if (++ninf == 1) infpos = p;
      // With two infinite terms no entry has a finite rest to be bounded by, so none of the cases
      // below applies.
      if (ninf >= 2) {
        ++p;
        break;
      }
      continue;
    }
    m += cj * b;
  }
  detclock_charge(c->clock, 2 * uint64_t(p) + 1);
  const double sb = s * rhs;
  // For 2x + 3y <= 12 with x >= 1 and y >= 2 the minimum activity is 8 and the slack 4. The later
  // steps only move bounds that did not enter this sum, so the slack stays valid while columns are
  // being tightened.
  const double slack = ninf > 0 ? kInf : sb - m;
  int infeasible = 0;
  uint64_t extra = 0;
  // The side fails only when violated by more than 1000 tolerances. With t = 1e-6 a slack of
  // -0.0005 is not yet infeasible and is handled as a tight side.
  if (ninf == 0 && slack < -1000.0 * t) {
    // 2. Infeasible side.
    infeasible = 1;
  } else if (ninf == 0 && slack < 1e-10) {
    // 3. A tight side fixes every free column at its minimum contribution.
    for (int32_t q = 0; q < k; ++q) {
      const int32_t j = ind[q];
      const double cj = s * val[q];
      if (!(u[j] > l[j]) || std::fabs(cj) < t) continue;
      // The range is so small that even k such entries together move the activity by less than 0.1
      // t. Either bound is then acceptable, and the rounder one is preferred.
      if ((u[j] - l[j]) * std::fabs(cj) < 0.1 * t / k) {
        // A tiny range: fix at the bound that is a multiple of 1/p for the
        // smallest p, the lower bound first.
        int done = 0;
        int tried = 0;
        for (int mult = 1; mult <= 20 && !done; ++mult) {
          ++tried;
          // For l = 0.4999999999 and u = 0.5 nothing matches at multiplier 1. At 2 the lower bound
          // gives 0.9999999998, still 2e-10 off, but the upper gives exactly 1, so the column is
          // fixed at 0.5.
          if (std::fabs(round_half_up(mult * l[j]) - mult * l[j]) <= 1e-13) {
            fix_at_lower(c, j);
            done = 1;
          } else if (std::fabs(round_half_up(mult * u[j]) - mult * u[j]) <= 1e-13) {
            fix_at_upper(c, j);
            done = 1;
          }
        }
        extra += 3 * uint64_t(tried) - 2;
        if (done) continue;
      }
      // With no room left each column has to stay where its term is smallest: at the lower bound
      // for a positive coefficient, at the upper for a negative one.
      if (cj > 0)
        fix_at_lower(c, j);
      else
        fix_at_upper(c, j);
    }
  } else if (ninf == 1) {
    // 4. One infinite contribution bounds its column when continuous.
    const int32_t j = ind[infpos];
    // All other terms are finite and sum to m, so cj times this column is at most sb - m. With x +
    // 2y <= 10, x >= 1 and y unbounded below, y <= (10 - 1) / 2 = 4.5. The other columns gain
    // nothing, since their rest contains the infinite term.
    const double cj = s * val[infpos];
    if (continuous(c->v, j) && std::fabs(cj) > t) {
      const double g = (sb - m) / cj;
      // The least improvement worth taking grows with the size of the bound: about 1e-7 for a
      // bound of 1000. Results beyond 1e10 in the bounding direction are not used.
      const double d = (std::fabs(g) + 1.0) * 1e-10;
      if (cj > 0) {
        if (u[j] - g >= d && g <= 1e10 && g < u[j]) {
          u[j] = std::max(g, l[j]);
          mark(c->uchg, j);
          ++c->tight;
          mipbr_enqueue_column_change(c, j, 'U');
        }
      } else if (g - l[j] >= d && g >= -1e10 && g > l[j]) {
        l[j] = std::min(g, u[j]);
        mark(c->lchg, j);
        ++c->tight;
        mipbr_enqueue_column_change(c, j, 'L');
      }
    }
  } else if (ninf == 0 && slack < impact - 1e-10) {
    // 5. Binary step over the leading binaries, then every remaining entry.
    int32_t q = 0;
    // The row-wise copy built in mip_proprows.cpp puts binaries first by decreasing |a|. In that
    // order, once one coefficient fits into the slack, the later binaries fit too, so the loop can
    // stop. The general loop below continues at the entry that ended this one.
    for (; q < k && coltype(c->v, ind[q]) == 'B'; ++q) {
      const int32_t j = ind[q];
      const double cj = s * val[q];
      if (std::fabs(cj) < t) break;
      // The factor leaves a small relative margin. With slack 3 the limit is 3.00003: a
      // coefficient of 5 forces its binary to 0, and -5 forces it to 1, because leaving 1 would
      // add 5 to the activity.
      const double v = 1.00001 * slack;
      if (cj > v) {
        if (l[j] == 0.0 && u[j] == 1.0) fix_at_lower(c, j);
      } else if (cj < -v) {
        if (l[j] == 0.0 && u[j] == 1.0) fix_at_upper(c, j);
      } else {
        break;
      }
    }
    extra += uint64_t(q);
    for (; q < k; ++q) {
      const int32_t j = ind[q];
      const double cj = s * val[q];
      if (std::fabs(cj) < t) continue;
      const bool cont = continuous(c->v, j);
      if (cj > 0 && slack < (u[j] - l[j]) * cj - 1e-10) {
        // The column may rise above its lower bound only until the slack is used up. With slack 7,
        // coefficient 3 and bounds [0,5], v is 2.33 and an integer column gets the upper bound 2.
        const double v = l[j] + slack / cj;
        double nb = kInf;
        bool marked = false;
        if (cont) {
          // A continuous bound is placed 1e-9 outside the computed value, which leaves room for
          // rounding errors. If the gain is too small, nb stays infinite and the test below
          // rejects it.
          if (u[j] - v >= (slack / cj + 1.0) * 1e-10 && v <= 1e10) nb = v + 1e-9;
        } else if (u[j] - v > 1e-5 && v <= 2.1e9) {
          nb = std::floor(v + 1e-5);
          // Set only when rounding really cut something off an integer column. Continuous columns
          // are moved here without a change flag, so the flags alone do not list every changed
          // bound.
          marked = std::fabs(nb - v) > 1e-5;
        }
        if (nb < u[j]) {
          const double uold = u[j];
          // The old opposite bound limits the step, so this assignment cannot push the upper bound
          // below the lower one.
          u[j] = std::max(nb, l[j]);
          ++c->tight;
          if (marked) mark(c->uchg, j);
          // A cut of at most 1% of the old range is kept, but wakes no other rows and does not
          // reach the watch. This stops rows from passing ever smaller steps to each other. From
          // [0,100] the computed value must be below 99 to be followed up.
          if (uold - v > 0.01 * (uold - l[j])) mipbr_enqueue_column_change(c, j, 'U');
        }
      } else if (cj < 0 && slack < (u[j] - l[j]) * -cj - 1e-10) {
        // Mirror case; slack / cj is negative here. With slack 6, coefficient -4 and bounds [0,5],
        // v is 5 - 1.5 = 3.5 and an integer column gets the lower bound 4.
        const double v = u[j] + slack / cj;
        double nb = -kInf;
        bool marked = false;
        if (cont) {
          if (v - l[j] >= (1.0 + slack / -cj) * 1e-10 && v >= -1e10) nb = v - 1e-9;
        } else if (v - l[j] > 1e-5 && v >= -2.1e9) {
          nb = std::ceil(v - 1e-5);
          marked = std::fabs(nb - v) > 1e-5;
        }
        if (nb > l[j]) {
          const double lold = l[j];
          l[j] = std::min(nb, u[j]);
          ++c->tight;
          if (marked) mark(c->lchg, j);
          if (v - lold > 0.01 * (u[j] - lold)) mipbr_enqueue_column_change(c, j, 'L');
        }
      }
    }
  }
  if (!infeasible && k >= 1) detclock_charge(c->clock, 4 * uint64_t(k) + 1 + extra);
  // From here on a later change of one of the row's columns may queue this side again.
  if (own) c->rowq->flags[item] = 0;
  return infeasible;
}

// ---- SOS sets ----------------------------------------------------------------------------------

int mipbr_propagate_sos(mippropcall *c, int32_t set) {
  const mipprobview *v = c->v;
  const int64_t b = v->sosbeg[set], e = v->sosbeg[set + 1];
  const int64_t n = e - b;
  c->work += n;
  detclock_charge(c->clock, 2 * uint64_t(n) + 1);
  const char type = v->sostype[set];
  if (type != '1' && type != '2') return 0;
  // Positions of the first and last member forced above zero by its lower bound. They are
  // positions within the set, so the stored member order decides which members are neighbours.
  int64_t first = -1, last = -1;
  for (int64_t p = 0; p < n; ++p)
    if (c->lb[v->sosind[b + p]] > 1e-5) {
      if (first < 0) first = p;
      last = p;
    }
  if (first < 0) return 0;
  // Type 1 allows one nonzero member, type 2 two adjacent ones. Forced members further apart make
  // the set infeasible.
  if ((type == '1' && first != last) || (type == '2' && last - first > 1)) return 1;
  int64_t lo = first, hi = last;
  // A single forced member of a type 2 set may still pair with either neighbour: at position 3,
  // positions 2 to 4 stay open and the rest go to zero. At the ends of the set lo or hi falls
  // outside it, which the loop never reaches.
  if (type == '2' && first == last) lo = first - 1, hi = first + 1;
  for (int64_t p = 0; p < n; ++p) {
    if (p >= lo && p <= hi) continue;
    const int32_t j = v->sosind[b + p];
    // Besides avoiding repeated work, this keeps a negative upper bound from being raised to 0.
    if (c->ub[j] < 1e-10) continue;
    c->ub[j] = 0.0;
    mark(c->uchg, j);
    ++c->tight;
    mipbr_enqueue_column_change(c, j, 'U');
  }
  return 0;
}

// ---- the propagation ---------------------------------------------------------------------------

int mipbr_propagate_bounds(vntenv *env, mipstate *state, mipsearchctx *ctx, mipprobview *view, int mode, int allrows,
                           const int32_t *cols, const char *dirs, int32_t nchg, int32_t *lchg, int32_t *uchg,
                           int64_t *work, int64_t *tight, int *changed, double *objbound) {
  detclock *clock = env_clock(env);
  const int32_t m = view->nrows, n = view->ncols;
  int st = 0;
  mipproprec *r = mipbr_prop_record(ctx, m, n, view->nsos, &st);
  auto *store = static_cast<conflictstore *>(state->conflicts);
  mippropcall c{};
  c.v = view;
  // The constness is cast away because the view's arrays are the working bounds. Whoever calls
  // this sees them tightened in place.
  c.lb = const_cast<double *>(view->lb);
  c.ub = const_cast<double *>(view->ub);
  c.lchg = lchg;
  c.uchg = uchg;
  c.t = env->gen->EPRHS;
  c.clock = clock;
  int infeasible = 0;
  bool rowsmoved = false;
  if (r) {
    // 1. Work limit.
    const double F = env->mip->FIXED_NODE_LPS ? 100000.0 : mode == 2 ? 80.0 : 20.0;
    // Work is counted in row and set entries read. For 100 rows and 300 columns the base is
    // min(500, 300) = 300, giving 6000 entries in mode 1 and 24000 in mode 2. Stopping at the
    // limit leaves valid bounds that are merely weaker.
    const double limit = double(std::min<int64_t>(5 * int64_t(m), n)) * F;
    // 2. Queues.
    mipbr_queue_init(&r->rowq, 2 * m + view->nsos, r->rowring, r->rowflags, clock);
    mipbr_queue_init(&r->colq, 2 * n, r->colring, r->colflags, clock);
    // The queue has to be in place before the seeds, because push_row_side silently drops items
    // while c.rowq is null.
    c.rowq = &r->rowq;
    c.watch = static_cast<conflictwatch *>(ctx->conflict_work);
    // 3. Seeds.
    for (int32_t q = 0; q < nchg; ++q) {
      const int32_t j = cols[q];
      // The two letter codes run opposite ways: 'U' in dirs means that the lower bound rose, which
      // the enqueue function calls 'L'.
      if (dirs)
        mipbr_enqueue_column_change(&c, j, dirs[q] == 'U' ? 'L' : 'U');
      else if (c.lb[j] == 0.0 && c.ub[j] == 0.0)
        mipbr_enqueue_column_change(&c, j, 'L');
    }
    if (mode == 2 && !allrows) {
      // The watch is not told of these (sync compares the bounds itself).
      conflictwatch *watch = c.watch;
      c.watch = nullptr;
      for (int32_t j = 0; j < n; ++j) {
        if (c.lb[j] > state->globallb[j] + 1e-6) mipbr_enqueue_column_change(&c, j, 'L');
        if (c.ub[j] < state->globalub[j] - 1e-6) mipbr_enqueue_column_change(&c, j, 'U');
      }
      c.watch = watch;
    } else if (mode == 2) {
      for (int32_t i = 0; i < m; ++i) {
        if (side_applies(0, view->sense[i])) push_row_side(&c, i);
        if (side_applies(1, view->sense[i])) push_row_side(&c, m + i);
      }
    }
    // 4. The watch compares the bounds with those it stored last.
    if (c.watch) mipbr_conflictwatch_sync(env, c.watch, c.lb, c.ub);
    const double cutoff = state->incumbent ? mip_cutoff(state->incumbent) : 1e75;
    // 5. Rounds.
    while (!infeasible) {
      const int64_t before = c.tight;
      for (; mode != 0;) {
        // The objective row is tried only once the queue has run empty, as a <= row with the
        // cutoff less the offset as right-hand side. Bounds it moves refill the queue, and the
        // outer loop then starts another round.
        if (r->rowq.count == 0) {
          if (double(c.work) < limit && cutoff < 1e75 && state->objcnt > 0 && state->rowimpact)
            infeasible = mipbr_propagate_row(&c, -1, 0, state->objcnt, state->objind, state->objval, 'L',
                                             state->objimpact, cutoff - state->objoffset);
          break;
        }
        if (double(c.work) >= limit) break;
        const int32_t item = mipbr_queue_pop(&r->rowq);
        // With 10 rows, item 3 is the <= side of row 3, item 13 its >= side and item 20 the first
        // SOS set.
        if (item < 2 * m) {
          const int32_t row = item < m ? item : item - m;
          const int64_t b = view->rwbeg[row];
          // Without stored row values kInf stands in as the impact, so no side with an ordinary
          // slack is passed over.
          infeasible = mipbr_propagate_row(&c, item, item < m ? 0 : 1, int32_t(view->rwend[row] - b), view->rwind + b,
                                           view->rwval + b, view->sense[row], view->rowvals ? view->rowvals[row] : kInf,
                                           view->rhs[row]);
        } else {
          infeasible = mipbr_propagate_sos(&c, item - 2 * m);
        }
        if (infeasible) break;
      }
      // Tested before the conflict changes are added to c.tight, so *changed reports only what
      // rows, sets and the objective moved.
      if (c.tight > before) rowsmoved = true;
      // Conflict propagation; the bounds it changes queue their rows.
      if (!infeasible && store && c.watch) {
        int violated = 0;
        int64_t changes = 0;
        mipbr_conflicts_propagate(env, store, c.watch, &r->colq, c.lb, c.ub, &violated, &changes);
        if (violated) infeasible = 1;
        c.tight += changes;
        // Emptied even after a violation, so no column entries are left in the record. Each entry
        // is translated into a change flag and into the row sides it affects.
        while (r->colq.count > 0) {
          const int32_t e = mipbr_queue_pop(&r->colq);
          if (e < n) {
            mark(c.uchg, e);
            mipbr_enqueue_column_change(&c, e, 'U');
          } else {
            mark(c.lchg, e - n);
            mipbr_enqueue_column_change(&c, e - n, 'L');
          }
        }
      }
      // New row items from the conflicts start another round. In mode 0 they are queued but never
      // processed, and the clear below drops them.
      if (mode == 0 || infeasible || r->rowq.count == 0 || double(c.work) >= limit) break;
    }
    // The arrays belong to the record and outlive this call, so items left over from an early stop
    // must not remain.
    mipbr_queue_clear(&r->rowq, clock);
  } else {
    // Without queue arrays nothing is propagated.
    mode = 0;
  }
  // 7. Objective bound.
  if (objbound) {
    if (infeasible) {
      *objbound = 1e75;
    } else {
      double sum = 0;
      int32_t ninf = 0;
      // The minimum activity of the minimisation objective over the final bounds is a lower bound
      // for every solution within them. One infinite term already makes it useless, hence -kInf.
      mipbr_row_min_activity(state->objcnt, state->objind, state->objval, c.lb, c.ub, 0, &sum, &ninf, clock);
      *objbound = ninf > 0 ? -kInf : state->objoffset + sum;
    }
  }
  // 8. The watch keeps the final bounds for the next call's comparison.
  if (c.watch && store && store->count > 0) mipbr_conflictwatch_store_bounds(c.watch, c.lb, c.ub, clock);
  *work = c.work;
  *tight = c.tight;
  if (changed) *changed = rowsmoved ? 1 : 0;
  // On 1 the bounds keep whatever was tightened before the contradiction; nothing is restored
  // here.
  return infeasible;
}

int mipbr_prop_setup(vntenv *env, vntlp *lp, mipstate *s) {
  // Without a row-wise copy node propagation stays off.
  if (!s->rwbeg || s->rowimpact) return 0;
  return mipbr_compute_row_impacts(env, lp, s);
}
