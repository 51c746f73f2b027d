// Rounding heuristics: singleton-compensated rounding (id 2), lock
// rounding with its finish (id 8) and the integral start points of ids 11,
// 12 and 13.
#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "heur/heur_rows.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_node.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mippre/mippre_locks.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

constexpr double kNone = 1e75;
// Bounds of this size or more count as infinite.
constexpr double kInf = 1e20;
constexpr double kIntLimit = 2100000000.0;
// The most units the lock rounding moves a column in one step.
constexpr double kStepCap = 1000000.0;

// Without an incumbent the cutoff is 1e75, which any ordinary objective passes.
double cutoff_of(const heurrun &r) {
  return r.state && r.state->incumbent ? mip_incumbent_pool_cutoff(r.state->incumbent) : kNone;
}
double global_lb(const heurrun &r, int32_t j) {
  return r.state && r.state->globallb ? r.state->globallb[j] : r.lp->lpdata->lb[j];
}
double global_ub(const heurrun &r, int32_t j) {
  return r.state && r.state->globalub ? r.state->globalub[j] : r.lp->lpdata->ub[j];
}
double epint(const heurrun &r) { return r.ctx ? r.ctx->epint : r.env->mip->EPINT; }

}  // namespace

// ---- id 2 -------------------------------------------------------------------------------

int heur_singleton_round(heurrun &r, int *found, double *objective, int lazytag) {
  *found = 0;
  *objective = kNone;
  // Rounds the node LP point column by column. Integer columns with two or more entries go first,
  // while columns with a single entry make up for the activity they shift; integer columns with a
  // single entry are then rounded into the slack that is left. obj follows each move, so a result
  // not below the cutoff is dropped before the node LP is saved.
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  const double t = epint(r), feas = env->gen->EPRHS;
  const double cutoff = cutoff_of(r);
  double obj = kNone;
  if (int st = heur_solve_node_lp(r, &obj, nullptr)) return st;
  if (!heur_node_lp_optimal(r)) return 0;
  heurbuf<double> x(n), s(m), up(m), dn(m);
  heurbuf<int> head(m), next(n);
  if (!x || !s || !up || !dn || !head || !next) return VNTERR_NO_MEMORY;
  if (n > 0)
    if (int st = VNTgetx(env, r.nodelp, x.get(), 0, n - 1)) return st;
  if (m > 0)
    if (int st = VNTgetslack(env, r.nodelp, s.get(), 0, m - 1)) return st;
  // Rows as activity <= bound: 'G' rows negated. 'E' and ranged rows have
  // no room of their own.
  auto sign = [&](int32_t i) { return d->sense[i] == 'G' ? -1.0 : 1.0; };
  for (int32_t i = 0; i < m; ++i) {
    head[i] = -1;
    if (d->sense[i] == 'L' || d->sense[i] == 'G') {
      // s becomes the distance to the bound for both senses: a 'G' row with right side 2 and
      // activity 5 has slack -3, which turns into 3. up is how far the activity may rise and dn
      // how far it may fall, which an inequality does not limit.
      s[i] *= sign(i);
      up[i] = s[i];
      dn[i] = kNone;
    } else {
      s[i] = 0;
      up[i] = dn[i] = 0;
    }
  }
  const double osen = double(d->objsen);
  // Links the columns with one entry into a list per row, from head[i] through next, and adds to
  // the row's room what each can absorb. With slack 1, coefficient 2 and x = 3 over a lower bound
  // of 0, up is 1 + 2 * 3 = 7.
  for (int32_t k = 0; k < n; ++k) {
    next[k] = -1;
    if (d->matcnt[k] != 1) continue;
    const int64_t p = d->matbeg[k];
    const int32_t i = d->matind[p];
    next[k] = head[i];
    head[i] = k;
    const double a = d->matval[p] * sign(i), l = global_lb(r, k), u = global_ub(r, k);
    if (a > 0) {
      up[i] += a * (x[k] - l);
      if (dn[i] < kNone) dn[i] += a * (u - x[k]);
    } else {
      up[i] += -a * (u - x[k]);
      if (dn[i] < kNone) dn[i] += -a * (x[k] - l);
    }
  }
  // Slightly negative for a value just under an integer, which the test t < f then takes as
  // integral.
  auto frac_of = [&](int32_t j) { return x[j] - std::floor(x[j] + t); };
  // Moves x_j by dlt and lets each row take the change from its slack or, failing that, from its
  // single-entry columns. up and dn only shrink here: room won back by a move the other way is not
  // credited.
  auto apply = [&](int32_t j, double dlt) {
    x[j] += dlt;
    obj += d->obj[j] * osen * dlt;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      const int32_t i = d->matind[p];
      double e = d->matval[p] * sign(i) * dlt;
      if (e > 0) up[i] -= e;
      if (e < 0 && dn[i] < kNone) dn[i] += e;
      if (d->sense[i] != 'L' && d->sense[i] != 'G') {
      } else if (!(s[i] <= e - feas)) {
        s[i] -= e;
        continue;
      }
      // e is the activity change still to be undone. With e = 2 and a signed coefficient of 2 the
      // first column moves by -1 if its bounds allow; if not, it stops at its bound and the next
      // in the list takes the rest. The slack s[i] is not drawn on in this case.
      for (int32_t k = head[i]; k >= 0 && std::fabs(e) >= feas; k = next[k]) {
        const double ak = d->matval[d->matbeg[k]] * sign(i);
        double sh = -e / ak;
        sh = std::clamp(x[k] + sh, global_lb(r, k), global_ub(r, k)) - x[k];
        x[k] += sh;
        e += ak * sh;
        obj += d->obj[k] * osen * sh;
      }
    }
  };
  bool fail = false;
  for (int32_t j = 0; j < n && !fail; ++j) {
    if (heur_state_type(r, j) == 'C' || d->matcnt[j] < 2) continue;
    const double f = frac_of(j);
    if (!(t < f && f < 1 - t)) continue;
    if (x[j] < global_lb(r, j) || x[j] > global_ub(r, j)) {
      fail = true;
      break;
    }
    // With a = 2 and f = 0.3, going up raises the activity by 1.4, which up[i] must cover, and
    // going down lowers it by 0.6, which dn[i] must cover. A negative a swaps the two rooms.
    bool upok = true, dnok = true;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
      const int32_t i = d->matind[p];
      const double a = d->matval[p] * sign(i);
      if (a > 0) {
        upok = upok && a * (1 - f) <= up[i] + feas;
        dnok = dnok && a * f <= dn[i] + feas;
      } else {
        upok = upok && -a * (1 - f) <= dn[i] + feas;
        dnok = dnok && -a * f <= up[i] + feas;
      }
    }
    // Both ways open: up for a positive cost (kept as the rule has it;
    // the point is re-solved and checked either way).
    if (upok && dnok)
      apply(j, d->obj[j] * osen > 0 ? 1 - f : -f);
    else if (upok)
      apply(j, 1 - f);
    else if (dnok)
      apply(j, -f);
    else
      fail = true;
  }
  // These columns come last because the moves above may have shifted them off an integer. 'E' and
  // ranged rows have no slack to round into, so a fractional column there ends the attempt.
  for (int32_t j = 0; j < n && !fail; ++j) {
    if (heur_state_type(r, j) == 'C' || d->matcnt[j] != 1) continue;
    const double f = frac_of(j);
    if (!(t < f && f < 1 - t)) continue;
    const int32_t i = d->matind[d->matbeg[j]];
    if (x[j] < global_lb(r, j) || x[j] > global_ub(r, j) || (d->sense[i] != 'L' && d->sense[i] != 'G')) {
      fail = true;
      break;
    }
    const double a = d->matval[d->matbeg[j]] * sign(i);
    double dlt = 0;
    // Up is preferred if it uses no slack or the slack covers it. With a = 2, f = 0.25 and s = 1
    // it would need 1.5, so the column goes down.
    if (a <= 0 || a * (1 - f) <= s[i] + feas)
      dlt = 1 - f;
    else if (a >= 0 || -a * f <= s[i] + feas)
      dlt = -f;
    else
      fail = true;
    if (!fail) {
      x[j] += dlt;
      obj += d->obj[j] * osen * dlt;
      s[i] -= a * dlt;
    }
  }
  env_charge(env, 4 * uint64_t(n) + uint64_t(m) + 1);
  if (fail || !(obj < cutoff)) return 0;
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  double acc = 0;
  int accepted = 0;
  const int st = heur_try_point(r, x.get(), 0, 0, nullptr, 0, nullptr, nullptr, found, &accepted, &acc, lazytag);
  if (*found) *objective = acc;
  return guard.restore(st);
}

int heur_id_singleton_round(heurrun &r, int *found, double *objective) {
  return heur_singleton_round(r, found, objective, int(r.logvals[0]));
}

// ---- id 8 -------------------------------------------------------------------------------

namespace {

// Activity ranges of rows over the working ranges: finite part and count
// of infinite contributions per side.
struct rowranges {
  heurbuf<double> minf, maxf;
  heurbuf<int> mininf, maxinf;
  // 1 while the row breaks one of its sides by more than the feasibility tolerance.
  heurbuf<char> violated;
};

}  // namespace

// Completes a partial rounding in which lo and hi agree on the settled columns and leave the
// others a range. Propagation narrows the ranges, the node LP is solved with those of the integer
// columns, and its point picks a value in each range still open. The work is done on copies, so
// the caller's lo and hi stay as they are.
int heur_lock_round_finish(heurrun &r, double cutoff, const double *lo, const double *hi, int *found, double *objective,
                           int lazytag) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  heurbuf<double> l(n), u(n), x(n);
  heurbuf<int> idx(n);
  heurbuf<char> kind(n);
  if (!l || !u || !x || !idx || !kind) return VNTERR_NO_MEMORY;
  int32_t cnt = 0;
  for (int32_t j = 0; j < n; ++j) {
    l[j] = lo[j];
    u[j] = hi[j];
    if (heur_state_type(r, j) != 'C') idx[cnt++] = j;
  }
  // Bound propagation through the rows over the working ranges (integer
  // columns rounded inward); crossing ranges end the finish.
  heurrows rows;
  if (int st = rows.build(env, r.lp)) return st;
  for (int pass = 0; pass < 8; ++pass) {
    bool moved = false;
    for (int32_t i = 0; i < rows.nrows; ++i) {
      double mn = 0, mx = 0;
      int nmn = 0, nmx = 0;
      for (int64_t p = rows.beg[i]; p < rows.beg[i + 1]; ++p) {
        const int32_t j = rows.ind[p];
        // bl gives the smallest contribution of the entry, bu the largest. Infinite ones are
        // counted rather than summed, which keeps the finite part usable.
        const double a = rows.val[p], bl = a > 0 ? l[j] : u[j], bu = a > 0 ? u[j] : l[j];
        if (std::fabs(bl) >= kInf)
          nmn++;
        else
          mn += a * bl;
        if (std::fabs(bu) >= kInf)
          nmx++;
        else
          mx += a * bu;
      }
      for (int64_t p = rows.beg[i]; p < rows.beg[i + 1]; ++p) {
        const int32_t j = rows.ind[p];
        const double a = rows.val[p];
        if (a == 0) continue;
        const bool isint = heur_state_type(r, j) != 'C';
        // Activity of the other entries: minimum against the row's upper
        // side, maximum against its lower side.
        if (rows.up[i] < 1e75) {
          const double own = a > 0 ? l[j] : u[j];
          const bool owninf = std::fabs(own) >= kInf;
          // The column can still be bounded if the only infinite contribution is its own. In x + y
          // <= 5 with x unbounded below and y >= 1, x gets the bound 4, while y gets none because
          // of x.
          if (nmn - (owninf ? 1 : 0) == 0) {
            const double rest = mn - (owninf ? 0 : a * own);
            double b = (rows.up[i] - rest) / a;
            if (a > 0) {
              // The 1e-6 keeps a computed 3.9999999 from being cut to 3.
              if (isint) b = std::floor(b + 1e-6);
              // Gains of 1e-9 or less are ignored, so that rounding noise does not keep the passes
              // going.
              if (b < u[j] - 1e-9 && std::fabs(b) < kInf) u[j] = b, moved = true;
            } else {
              if (isint) b = std::ceil(b - 1e-6);
              if (b > l[j] + 1e-9 && std::fabs(b) < kInf) l[j] = b, moved = true;
            }
          }
        }
        if (rows.low[i] > -1e75) {
          // If the block above has just moved this same bound, mx still holds the old one. rest
          // then comes out too large, which makes the new bound weaker but not wrong; a later pass
          // can catch up.
          const double own = a > 0 ? u[j] : l[j];
          const bool owninf = std::fabs(own) >= kInf;
          if (nmx - (owninf ? 1 : 0) == 0) {
            const double rest = mx - (owninf ? 0 : a * own);
            double b = (rows.low[i] - rest) / a;
            if (a > 0) {
              if (isint) b = std::ceil(b - 1e-6);
              if (b > l[j] + 1e-9 && std::fabs(b) < kInf) l[j] = b, moved = true;
            } else {
              if (isint) b = std::floor(b + 1e-6);
              if (b < u[j] - 1e-9 && std::fabs(b) < kInf) u[j] = b, moved = true;
            }
          }
        }
        // The node LP is still untouched here, so there is nothing to restore.
        if (l[j] > u[j] + 1e-6) return 0;
      }
    }
    env_charge(env, 4 * uint64_t(rows.beg[rows.nrows]) + 1);
    if (!moved) break;
  }
  heur_nodelp_guard guard(r);
  if (int st = guard.save()) return st;
  // The working ranges of the integer columns on the node LP, solved: its
  // point rounds the ranges still open.
  for (int32_t k = 0; k < cnt; ++k) {
    kind[k] = 'L';
    // x is only scratch space for the bounds until the solve below fills it with the LP point.
    x[k] = l[idx[k]];
  }
  int st = cnt > 0 ? VNTchgbds(env, r.nodelp, cnt, idx.get(), kind.get(), x.get()) : 0;
  for (int32_t k = 0; k < cnt; ++k) {
    kind[k] = 'U';
    x[k] = u[idx[k]];
  }
  if (!st && cnt > 0) st = VNTchgbds(env, r.nodelp, cnt, idx.get(), kind.get(), x.get());
  double z = kNone;
  if (!st) st = heur_solve_node_lp(r, &z, x.get());
  if (st || !heur_node_lp_optimal(r) || !(z < cutoff)) return guard.restore(st);
  for (int32_t k = 0; k < cnt; ++k) {
    const int32_t j = idx[k];
    if (!(l[j] < u[j])) continue;
    const double v = x[j];
    if (v > u[j])
      l[j] = u[j];
    else if (v < l[j])
      u[j] = l[j];
    else {
      // v = 2.4 leaves the range 2 to 3; a v within 1e-6 of an integer leaves a single value.
      l[j] = std::floor(v + 1e-6);
      u[j] = std::ceil(v - 1e-6);
    }
    // Picks the end that is better for the objective: the upper one if the cost is zero or falls
    // as the column rises, else the lower one. An infinite end is passed over for the other.
    double val;
    if (l[j] > -kInf)
      val = (u[j] < kInf && d->obj[j] * d->objsen <= 0) ? u[j] : l[j];
    else
      val = u[j] < kInf ? u[j] : 0.0;
    // l turns into the point that is offered; integer columns fixed earlier already hold their
    // value in it.
    l[j] = val;
  }
  int accepted = 0;
  double acc = 0;
  // Near the top of the tree the LP point goes along so that a refuted
  // point gives infeasibility cuts.
  const double *cutvec = r.node && r.node->depth < 20 ? x.get() : nullptr;
  st = heur_try_point(r, l.get(), 0, 0, nullptr, 0, nullptr, cutvec, found, &accepted, &acc, lazytag);
  if (*found) *objective = acc;
  return guard.restore(st);
}

// A local search on the integer columns. Each candidate is fixed at a rounded start value, row
// activities and the objective are kept up to date, and w counts the violated rows plus one for an
// objective above the cutoff. Passes move one column at a time by whole units; once w is 0,
// heur_lock_round_finish settles the columns that kept a range and offers the point.
int heur_lock_round(heurrun &r, const double *start, int shufflefirst, int *found, double *objective, int lazytag) {
  *found = 0;
  *objective = kNone;
  vntenv *env = r.env;
  if (const heurstats *hs = heur_ctx_stats(env, r.state, r.ctx); hs && hs->skip) return 0;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  const double C = cutoff_of(r), feas = env->gen->EPRHS, osen = double(d->objsen);
  int st = 0;
  const varlocks *locks = heur_state_locks(env, r.lp, r.state, &st);
  if (st) return st;
  heurrows rows;
  if ((st = rows.build(env, r.lp))) return st;
  const int32_t m = rows.nrows;
  heurbuf<double> lo(n), hi(n);
  heurbuf<int> cand(n);
  rowranges rr;
  if (!lo || !hi || !cand || !rr.minf.alloc(m) || !rr.maxf.alloc(m) || !rr.mininf.alloc(m) || !rr.maxinf.alloc(m) ||
      !rr.violated.alloc(m))
    return VNTERR_NO_MEMORY;
  int32_t nc = 0;
  for (int32_t j = 0; j < n; ++j) {
    lo[j] = global_lb(r, j);
    hi[j] = global_ub(r, j);
    if (heur_state_type(r, j) == 'C') continue;
    // A column the locks report as one-sided is no candidate: it keeps its range and is left to
    // the finish.
    if (locks && mippre_varlocks_one_sided(locks, j)) continue;
    const double p = start[j];
    // A value outside the column's range or beyond 2.1e9 in size is clamped; the others go to the
    // nearest integer, halves upward, so 2.5 gives 3.
    const double v = p > kIntLimit    ? kIntLimit
                     : p > hi[j]      ? hi[j]
                     : p < -kIntLimit ? -kIntLimit
                     : p < lo[j]      ? lo[j]
                                      : std::floor(p + 0.5);
    // With lo equal to hi a candidate adds the same to minf and maxf, which is why a step can
    // later be added to both alike.
    lo[j] = hi[j] = v;
    cand[nc++] = j;
  }
  const bool noncand = nc < n;
  // Row ranges and the objective bound.
  for (int32_t i = 0; i < m; ++i)
    for (int64_t p = rows.beg[i]; p < rows.beg[i + 1]; ++p) {
      const int32_t j = rows.ind[p];
      const double a = rows.val[p];
      const double bmin = a > 0 ? lo[j] : hi[j], bmax = a > 0 ? hi[j] : lo[j];
      if (std::fabs(bmin) >= kInf)
        rr.mininf[i]++;
      else
        rr.minf[i] += a * bmin;
      if (std::fabs(bmax) >= kInf)
        rr.maxinf[i]++;
      else
        rr.maxf[i] += a * bmax;
    }
  // zf is the least objective the ranges still allow, and has no meaning once zinf counts an
  // infinite contribution.
  double zf = d->objoffset;
  int zinf = 0;
  for (int32_t j = 0; j < n; ++j) {
    const double c = d->obj[j] * osen;
    if (c == 0) continue;
    const double b = c > 0 ? lo[j] : hi[j];
    if (std::fabs(b) >= kInf)
      zinf++;
    else
      zf += c * b;
  }
  // Violation of row i after its activity moved by delta.
  auto row_violation = [&](int32_t i, double delta) {
    // Positive is the excess, negative the room left, judged at the best the open columns can
    // reach: minf = 7 against up = 5 gives 2, and delta = -3 turns that into -1. A side with an
    // infinite contribution cannot be judged and is left out; -kNone means that no side counts.
    double v = -kNone;
    if (rows.up[i] < kNone && rr.mininf[i] == 0) v = std::max(v, rr.minf[i] + delta - rows.up[i]);
    if (rows.low[i] > -kNone && rr.maxinf[i] == 0) v = std::max(v, rows.low[i] - rr.maxf[i] - delta);
    return v;
  };
  // Without an incumbent C is 1e75 and the result sinks to -kNone, so the tests before > -kNone
  // below leave the objective out.
  auto obj_violation = [&](double delta) { return zinf ? -kNone : std::max(zf + delta - C, -kNone); };
  int32_t w = 0;
  for (int32_t i = 0; i < m; ++i) {
    rr.violated[i] = row_violation(i, 0) > feas ? 1 : 0;
    w += rr.violated[i];
  }
  bool objviol = obj_violation(0) > feas;
  w += objviol ? 1 : 0;
  env_charge(env, 4 * uint64_t(n) + 2 * uint64_t(m) + 1);
  heurstats *hs = heur_ctx_stats(env, r.state, r.ctx);
  auto shuffle = [&]() {
    // Shuffles from the back by random swaps; without hs the order stays as it is.
    for (int32_t p = nc - 1; p > 0; --p) {
      const int32_t q = hs ? heur_stats_random_int(hs) % (p + 1) : p;
      std::swap(cand[p], cand[q]);
    }
  };
  bool finished = false;
  // f and z are kept apart from the caller's results, so that a later finish that finds nothing
  // does not wipe out an earlier success.
  auto finish = [&]() -> int {
    finished = true;
    int f = 0;
    double z = kNone;
    const int s = heur_lock_round_finish(r, C, lo.get(), hi.get(), &f, &z, lazytag);
    if (!s && f) {
      *found = 1;
      *objective = z;
    }
    return s;
  };
  // Mode 0 repairs violations, mode 1 starts from a point without any and also takes moves that
  // lower the cost, and mode 2 follows a stalled pass and allows sideways moves.
  int mode = w == 0 ? 1 : 0;
  if (w == 0 && noncand)
    if ((st = finish())) return st;
  bool lastmoved = false, endfinish = false;
  for (int pass = 0; pass < 10; ++pass) {
    if (pass > 0 || shufflefirst) shuffle();
    const int32_t w0 = w;
    lastmoved = false;
    for (int32_t k = 0; k < nc; ++k) {
      const int32_t j = cand[k];
      const double v = lo[j];
      const double g0 = d->obj[j] * osen;
      for (double dir : {1.0, -1.0}) {
        if (v + dir < global_lb(r, j) - feas || v + dir > global_ub(r, j) + feas) continue;
        // For one unit in direction dir, Z is the change in the number of violations and V the
        // change in their total size. Y is the number of units until the first row side or the
        // objective would change state.
        int Z = 0;
        double Y = kNone, V = 0;
        for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
          const int32_t i = d->matind[p];
          const double a = d->matval[p], rate = a * dir;
          const double before = row_violation(i, 0), after = row_violation(i, rate);
          const bool vb = before > feas, va = after > feas;
          if (vb != va) {
            Z += va ? 1 : -1;
            Y = std::min(Y, 1.0);
          }
          // Per side: units until the side turns.
          if (rows.up[i] < kNone && rr.mininf[i] == 0) {
            // A side violated by 6 is met after 3 units at rate -2; a side with 6 to spare is used
            // up after 3 units at rate 2. Both come out as sv / -rate = 3.
            const double sv = rr.minf[i] - rows.up[i];
            if ((sv > feas && rate < -1e-10) || (sv <= feas && rate > 1e-10)) Y = std::min(Y, sv / -rate);
          }
          if (rows.low[i] > -kNone && rr.maxinf[i] == 0) {
            const double sv = rows.low[i] - rr.maxf[i];
            if ((sv > feas && -rate < -1e-10) || (sv <= feas && -rate > 1e-10)) Y = std::min(Y, sv / rate);
          }
          V += std::max(0.0, after) - std::max(0.0, before);
        }
        {
          // The cutoff on the objective is treated like one more row.
          const double rate = g0 * dir, before = obj_violation(0), after = obj_violation(rate);
          const bool vb = before > feas, va = after > feas;
          if (vb != va) {
            Z += va ? 1 : -1;
            Y = std::min(Y, 1.0);
          } else if (before > -kNone && ((before > feas && rate < -1e-10) || (before <= feas && rate > 1e-10))) {
            Y = std::min(Y, before / -rate);
          }
          if (before > -kNone) V += std::max(0.0, after) - std::max(0.0, before);
        }
        const double g = g0 * dir;
        bool ok;
        // Fewer violations are welcome in any mode. More of them are taken only in mode 2, and
        // only if their total size falls; with an equal number the mode decides.
        if (Z < 0)
          ok = true;
        else if (Z > 0)
          ok = mode == 2 && V < -feas;
        else if (mode == 0)
          ok = V < -feas;
        else if (mode == 1)
          ok = g < 0 || V < -feas;
        else
          ok = g < 0 || w > 0 || V < -feas;
        if (!ok) continue;
        // Y = 3.4 gives 3 units and 3.6 gives 4. If nothing limits the move, Y is still kNone and
        // the cap applies; the clamp then keeps the column within its global bounds.
        double step = std::floor(std::min(kStepCap, std::max(1.0, Y)) + 0.5) * dir;
        step = std::clamp(step, global_lb(r, j) - v, global_ub(r, j) - v);
        if (step == 0) break;
        lo[j] = hi[j] = v + step;
        for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
          const int32_t i = d->matind[p];
          rr.minf[i] += d->matval[p] * step;
          rr.maxf[i] += d->matval[p] * step;
          const char nv = row_violation(i, 0) > feas ? 1 : 0;
          // Adding the difference keeps w right without a recount of the rows.
          w += nv - rr.violated[i];
          rr.violated[i] = nv;
        }
        if (!zinf) zf += g0 * step;
        const bool no = obj_violation(0) > feas;
        w += int(no) - int(objviol);
        objviol = no;
        lastmoved = true;
        break;
      }
      env_charge(env, 2 * uint64_t(d->matcnt[j]) + 1);
    }
    bool end = false;
    // If w goes from 3 to 1, mode 0 goes on; if it then stays at 1, mode 2 gets one pass, which
    // must lower w or the search ends. Reaching 0 switches to mode 1, whose single pass is the
    // last.
    if (mode == 2) {
      if (w < w0)
        mode = 0;
      else
        end = true;
    } else if (mode == 1) {
      end = true;
    } else if (w >= w0) {
      mode = 2;
    }
    if (end) {
      endfinish = w == 0;
      break;
    }
    if (w > 0) {
      if (pass == 9) break;
      continue;
    }
    mode = 1;
    if (pass == 9) {
      endfinish = true;
      break;
    }
    // A finish as soon as w is 0 secures a solution before the pass that improves the cost.
    if (noncand && !finished)
      if ((st = finish())) return st;
  }
  // After an earlier finish another one pays only if the last pass moved a column; otherwise it
  // would see the same ranges.
  if (endfinish && (!finished || lastmoved))
    if ((st = finish())) return st;
  return 0;
}

int heur_id_lock_round(heurrun &r, int *found, double *objective) {
  // The caller's point comes before the node's; with neither there is nothing to round.
  const double *p = r.point ? r.point : (r.ctx ? r.ctx->node_x : nullptr);
  if (!p) return 0;
  return heur_lock_round(r, p, 1, found, objective, int(r.logvals[0]));
}

// ---- ids 11, 12, 13 ---------------------------------------------------------------------

int heur_round_from_start(heurrun &r, int selector, int *found, double *objective, int lazytag, int32_t pointidx) {
  *found = 0;
  *objective = kNone;
  const lpdata *d = r.lp->lpdata;
  const int32_t n = d->ncols;
  const double t = epint(r);
  const double *stored = nullptr;
  // With an index out of range stored stays null, and the start falls back to the lower bounds.
  if (selector == 2100000000 && r.state && pointidx >= 0 && pointidx < r.state->nstartvecs)
    stored = r.state->startvecs[pointidx];
  heurbuf<double> p(n);
  if (!p) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < n; ++i) {
    const double l = global_lb(r, i), u = global_ub(r, i);
    if (heur_state_type(r, i) == 'C') {
      // Only a filler, since heur_lock_round reads the start values of integer columns alone.
      p[i] = l;
    } else if (l <= -kIntLimit) {
      // With just one side unbounded the column starts at its other bound, whatever the selector.
      if (u >= kIntLimit) return 0;  // a free integer column: no start point
      p[i] = std::floor(u + t);
    } else if (u >= kIntLimit) {
      p[i] = std::floor(l + t);
    } else if (stored) {
      // This rounds down apart from the tolerance: 2.7 gives 2, while a value within t below 3
      // gives 3.
      p[i] = std::floor(stored[i] + t);
    } else {
      p[i] = std::floor((selector == 1 ? u : l) + t);
    }
  }
  env_charge(r.env, 2 * uint64_t(n) + 1);
  // The first pass keeps the column order only if no stored point is used and the node count is 0
  // or there is no search context.
  const int shuffle = (r.ctx && r.ctx->node_count != 0) || stored ? 1 : 0;
  return heur_lock_round(r, p.get(), shuffle, found, objective, lazytag);
}

int heur_id_round_from_stored(heurrun &r, int *found, double *objective) {
  return heur_round_from_start(r, 2100000000, found, objective, int(r.logvals[0]), r.pointidx);
}
int heur_id_round_from_lower(heurrun &r, int *found, double *objective) {
  return heur_round_from_start(r, -1, found, objective, int(r.logvals[0]), -1);
}
int heur_id_round_from_upper(heurrun &r, int *found, double *objective) {
  return heur_round_from_start(r, 1, found, objective, int(r.logvals[0]), -1);
}
