// Implications of indicator constraints and implication cover cuts (see
// mippre_indcover.h).
#include "mippre/mippre_indcover.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "mip/mip_prop.h"
#include "mip/mip_rowclass.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

// Turns indicator constraints into entries of the state's implication table, then draws cover cuts
// from that table. ind_add_implications writes entries through mippre_indimpl_add;
// ind_impl_cover_cuts reads them back grouped by implied column, so cuts on non-binary columns
// depend on what was entered before. Both functions work on the state's global bounds, column
// types and row-wise copy, and use only the columns and rows that the problem and the state have
// in common.
constexpr double kZero = 1e-10;
constexpr double kInf = 1e20;

// The done array is optional, but state 5 retires a constraint even without it.
bool done(const indicatorset *s, int32_t i) { return (s->done && s->done[i]) || s->state[i] == 5; }

// The value of z that makes constraint i active, or -1 (always active,
// removed, no indicator column).
int activating_value(const indicatorset *s, int32_t i) {
  if (s->indcol[i] < 0) return -1;
  if (s->state[i] == 1) return 1;
  if (s->state[i] == -1) return 0;
  return -1;
}

// The tightest implied bound of one column and kind found so far, with the
// literal that implies it.
struct keptbound {
  // val has no default: the owner must seed it with the global bound before the first comparison.
  // A z still at -1 at the end means no literal reached that bound, and nothing is entered.
  double val;
  int32_t z = -1;
  int32_t v = 0;
};

}  // namespace

// Runs two passes: one enters the linked bounds as they stand, the other pushes each linked bound
// through the rows of its column. A failure in either returns at once, leaving earlier entries in
// the table. Without a row-wise copy or a column matrix only the first pass runs, which still
// counts as success.
int ind_add_implications(vntenv *env, const vntlp *lp, mipstate *state, const indicatorset *s) {
  if (!s || s->count == 0 || !state || !state->globallb) return 0;
  const lpdata *d = lp->lpdata;
  const int32_t n = std::min(d->ncols, state->ncols);
  const double *glb = state->globallb, *gub = state->globalub;
  const char *type = state->ctype ? state->ctype : d->ctype;
  auto type_of = [&](int32_t j) { return type ? type[j] : 'C'; };
  detclock *clock = env_clock(env);
  uint64_t work = 1;
  // Direct implications on non-binary linked columns.
  for (int32_t i = 0; i < s->count; ++i) {
    ++work;
    const int v = activating_value(s, i);
    const int32_t z = s->indcol[i], x = s->lincol[i];
    if (done(s, i) || v < 0 || x < 0 || x >= n || z >= n || type_of(x) == 'B') continue;
    const char sense = s->sense[i];
    // An equality passes both tests and can give an upper and a lower entry. Each side needs a
    // global bound already within 1e10, whatever the size of the indicator's own bound.
    if ((sense == 'L' || sense == 'E') && gub[x] < 1e10)
      if (int st = mippre_indimpl_add(state, z, v, x, type_of(x), 'U', s->rhs[i])) return st;
    if ((sense == 'G' || sense == 'E') && glb[x] > -1e10)
      if (int st = mippre_indimpl_add(state, z, v, x, type_of(x), 'L', s->rhs[i])) return st;
  }
  // Through the rows that hold the linked columns.
  if (!state->rwbeg || !d->matbeg) {
    detclock_charge(clock, work);
    return 0;
  }
  const int32_t m = std::min(d->nrows, state->nrows);
  const double tol = std::max(1e-6, param_get_dblval(env, VNT_PARAM_EPRHS));
  const double slack = std::max(1e-5, param_get_dblval(env, VNT_PARAM_EPINT));
  std::vector<double> lb(glb, glb + n), ub(gub, gub + n);
  // Seeded with the global bounds, so a bound derived from a row that is weaker than the global
  // one is dropped.
  std::vector<keptbound> kub(static_cast<size_t>(n)), klb(static_cast<size_t>(n));
  for (int32_t j = 0; j < n; ++j) {
    kub[size_t(j)].val = gub[j];
    klb[size_t(j)].val = glb[j];
  }
  auto keep = [&](int32_t j, char kind, double b, int32_t z, int v) {
    // The slack keeps rounding noise from costing a whole unit: with 1e-5, an upper bound of
    // 2.999995 on an integer column becomes 3, not 2.
    if (type_of(j) != 'C') b = kind == 'U' ? std::floor(b + slack) : std::ceil(b - slack);
    keptbound &k = kind == 'U' ? kub[size_t(j)] : klb[size_t(j)];
    // A tie within kZero also takes the slot, so the latest literal wins; the min or max below
    // then keeps the stored value from loosening.
    const bool better = kind == 'U' ? b <= k.val + kZero : b >= k.val - kZero;
    if (better) k = keptbound{kind == 'U' ? std::min(b, k.val) : std::max(b, k.val), z, v};
  };
  for (int32_t i = 0; i < s->count; ++i) {
    ++work;
    const int v = activating_value(s, i);
    const int32_t z = s->indcol[i], x = s->lincol[i];
    if (done(s, i) || v < 0 || x < 0 || x >= n || z >= n) continue;
    // A globally fixed indicator column leaves no choice of value to imply anything from.
    if (gub[z] - glb[z] <= kZero) continue;
    const char sense = s->sense[i];
    const double r = s->rhs[i], l0 = lb[size_t(x)], u0 = ub[size_t(x)];
    // From here to the restore at the end of the loop, lb and ub describe the problem with z at v.
    // up and down record whether that really tightened x, and rows are examined only where it did.
    if (sense == 'L' || sense == 'E') ub[size_t(x)] = r;
    if (sense == 'G' || sense == 'E') lb[size_t(x)] = r;
    const bool up = lb[size_t(x)] > l0, down = ub[size_t(x)] < u0;
    const int64_t cb = d->matbeg[x], ce = cb + (d->matcnt ? d->matcnt[x] : d->matbeg[x + 1] - cb);
    for (int64_t p = cb; p < ce; ++p) {
      const int32_t row = d->matind[p];
      const double a = d->matval[p];
      ++work;
      if (row >= m || std::fabs(a) < 1e-4) continue;
      const char rs = d->sense[row];
      if (rs != 'L' && rs != 'G' && rs != 'E') continue;
      const int64_t rb = state->rwbeg[row];
      const int32_t len = int32_t(state->rwend[row] - rb);
      const int32_t *ind = state->rwind + rb;
      const double *val = state->rwval + rb;
      for (int side = 0; side < 2; ++side) {
        // W = 1: the at-most side, examined when x's change raises the
        // row's minimum activity; W = -1: the at-least side, when it lowers
        // the maximum activity.
        const double W = side == 0 ? 1.0 : -1.0;
        if (side == 0 && rs == 'G') continue;
        if (side == 1 && rs == 'L') continue;
        const bool raises = a > 0 ? up : down, lowers = a > 0 ? down : up;
        if (side == 0 ? !raises : !lowers) continue;
        double sum = 0;
        int32_t ninf = 0;
        mipbr_row_min_activity(len, ind, val, lb.data(), ub.data(), side, &sum, &ninf, clock);
        // With two infinite terms, the rest of the row stays unbounded whichever column is singled
        // out, so no bound follows.
        if (ninf > 1) continue;
        // V is the room left for the other columns. Take 2x + 3y <= 12 with x and y in [0, 10],
        // where z = 1 gives x >= 3: the minimum activity is 6, V is 6, and y <= 0 + 6/3 = 2 is
        // kept for z = 1.
        double V = W * d->rhs[row] - sum;
        if (ninf == 0) {
          // A clearly negative room means the row cannot hold with z at v; such a side is passed
          // over without an entry. A tiny negative one is set to 0, so no implied bound crosses
          // the column's opposite bound.
          if (V < -1000 * tol) continue;
          if (V < kZero) V = 0;
        }
        for (int32_t k = 0; k < len; ++k) {
          const int32_t j = ind[k];
          if (j == x || j >= n) continue;
          const double Z = W * val[k];
          const double lj = lb[size_t(j)], uj = ub[size_t(j)];
          if (ninf == 1) {
            // Only the column whose infinite bound makes the sum infinite.
            const bool inf = Z > 0 ? lj <= -kInf : uj >= kInf;
            if (!inf) continue;
          }
          if (Z > tol)
            keep(j, 'U', ninf == 1 ? V / Z : lj + V / Z, z, v);
          else if (Z < -tol)
            keep(j, 'L', ninf == 1 ? V / Z : uj + V / Z, z, v);
        }
        work += uint64_t(len);
      }
    }
    // The next constraint must start from the global bounds again, or its implications would
    // silently rest on this literal too.
    lb[size_t(x)] = l0;
    ub[size_t(x)] = u0;
  }
  // Entered only after all constraints are seen, so this pass adds at most one upper and one lower
  // bound per column. Binary columns are left out.
  for (int32_t j = 0; j < n; ++j) {
    if (type_of(j) == 'B') continue;
    const keptbound &u = kub[size_t(j)], &l = klb[size_t(j)];
    if (u.z >= 0)
      if (int st = mippre_indimpl_add(state, u.z, u.v, j, type_of(j), 'U', u.val)) return st;
    if (l.z >= 0)
      if (int st = mippre_indimpl_add(state, l.z, l.v, j, type_of(j), 'L', l.val)) return st;
  }
  detclock_charge(clock, work + 2 * uint64_t(n));
  return 0;
}

// For each usable side of a row, takes the largest activity the global bounds allow and lowers it
// by assuming literals (a binary at a value). If even that activity misses the right-hand side,
// the literals cannot all hold, and the cut says so. The caps are tested before each side, so the
// last cut may carry addednz past nzcap.
int ind_impl_cover_cuts(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  mipstate *state = c.state;
  if (!c.lp || ind_count(c.lp) == 0) return 0;
  if (cap <= 0 || nzcap <= 0 || !c.x || !c.pool || !state || !state->rwbeg || !state->globallb) return 0;
  const lpdata *d = c.lp->lpdata;
  const int32_t n = std::min(d->ncols, state->ncols), m = std::min(d->nrows, state->nrows);
  const char *type = state->ctype ? state->ctype : d->ctype;
  auto type_of = [&](int32_t j) { return type ? type[j] : 'C'; };
  detclock *clock = env_clock(c.env);
  uint64_t work = 1;
  // Rows with a non-binary column, except those of exactly one non-binary
  // column and exactly one entry on a binary or integer column: the root's
  // row class 6 when the state has the classes.
  std::vector<int32_t> rows;
  int32_t ncls = 0;
  const int32_t *cls = mip_shared_rowclasses(state, &ncls);
  const bool classified = cls && ncls >= m;
  if (classified) {
    for (int32_t r = 0; r < m; ++r)
      if (cls[r] == MIP_ROWCLASS_MIXED) rows.push_back(r);
    work += uint64_t(m);
  }
  for (int32_t r = 0; r < m && !classified; ++r) {
    int32_t nonbin = 0, intent = 0;
    for (int64_t q = state->rwbeg[r]; q < state->rwend[r]; ++q) {
      const char t = type_of(state->rwind[q]);
      if (t != 'B') ++nonbin;
      if (t == 'B' || t == 'I') ++intent;
    }
    work += uint64_t(state->rwend[r] - state->rwbeg[r]) + 1;
    if (nonbin > 0 && !(nonbin == 1 && intent == 1)) rows.push_back(r);
  }
  if (rows.empty()) {
    detclock_charge(clock, work);
    return 0;
  }
  std::vector<int64_t> start;
  std::vector<indimplication> impl;
  // The lookup below reads start[j + 1] for j up to n - 1, so a table over fewer columns is
  // unusable here.
  if (!mippre_indimpl_by_column(state, start, impl, clock) || int32_t(start.size()) < n + 1) {
    detclock_charge(clock, work);
    return 0;
  }
  const double eps = param_get_dblval(c.env, VNT_PARAM_EPRHS);
  const double *x = c.x, *glb = state->globallb, *gub = state->globalub;
  // The literal marks: 1 for z = 1, 2 for z = 0 (per column).
  std::vector<int8_t> mark(size_t(n), 0);
  std::vector<int32_t> litcol, litval, ind;
  std::vector<double> val;
  int status = 0;
  for (size_t pr = 0; pr < rows.size() && !status && *added < cap && *addednz < nzcap; ++pr) {
    const int32_t r = rows[pr];
    const char rs = d->sense[r];
    for (int dir = 0; dir < 2 && !status && *added < cap && *addednz < nzcap; ++dir) {
      // dir 0: the >= side (v = +1), dir 1: the <= side (v = -1).
      const double v = dir == 0 ? 1.0 : -1.0;
      if (dir == 0 && rs != 'G' && rs != 'E') continue;
      if (dir == 1 && rs != 'L' && rs != 'E') continue;
      double J = 0, T = 0, s = 0;
      bool whole = true;
      litcol.clear();
      litval.clear();
      for (int64_t q = state->rwbeg[r]; q < state->rwend[r] && whole; ++q) {
        const int32_t j = state->rwind[q];
        const double K = v * state->rwval[q];
        const double l = glb[j], u = gub[j];
        ++work;
        // A fixed column adds its exact value and needs no literal.
        if (u - l < kZero) {
          J += K * l;
          continue;
        }
        if (K == 0) continue;
        // Sums the unfixed coefficient sizes, which scale the safety margin of the final test.
        T += std::fabs(K);
        const bool pos = K > 0;
        // Too small to be worth a literal: the term enters at its largest value, and an infinite
        // bound there ends the row.
        if (std::fabs(K) < eps) {
          if (pos ? u >= kInf : l <= -kInf)
            whole = false;
          else
            J += K * (pos ? u : l);
          continue;
        }
        int32_t lz = -1, lv = 0;
        double weight = 0;
        if (type_of(j) == 'B') {
          lz = j;
          // Assumes the value that makes the term smallest: 0 for a positive K, 1 for a negative
          // one. The weight is the point's distance from that value.
          lv = pos ? 0 : 1;
          weight = pos ? x[j] : 1 - x[j];
          J += pos ? 0.0 : K;
        } else {
          double bound = pos ? u : l;
          const char want = pos ? 'U' : 'L';
          if (j < n)
            for (int64_t e = start[size_t(j)]; e < start[size_t(j) + 1]; ++e) {
              const indimplication &im = impl[size_t(e)];
              ++work;
              if (im.sense != want || im.trigcol < 0 || im.trigcol >= n) continue;
              // Only a strictly tighter bound replaces the current one, so the scan ends with the
              // tightest implied bound whose literal fits.
              if (pos ? !(im.bound < bound) : !(im.bound > bound)) continue;
              const double xz = x[im.trigcol];
              // Both forms say that s plus this literal's distance stays below 1. With s = 0.4, a
              // trigger at value 1 needs xz > 0.4.
              const bool fits = im.trigval == 1 ? xz > s : xz < 1 - s;
              if (!fits) continue;
              bound = im.bound;
              lz = im.trigcol;
              lv = im.trigval;
              weight = im.trigval == 1 ? 1 - xz : xz;
            }
          if (lz >= 0) {
            J += K * bound;
          } else if (pos ? u >= kInf : l <= -kInf) {
            whole = false;
            continue;
          } else {
            J += K * (pos ? u : l);
          }
        }
        if (lz >= 0) {
          litcol.push_back(lz);
          litval.push_back(lv);
          s += weight;
          // The cut is violated by at least 1 - s at the point, so once s nears 1 the remaining
          // entries cannot make it worthwhile.
          if (s > 0.99 && q + 1 < state->rwend[r]) whole = false;
        }
      }
      // Example: y + 4b + 4c >= 6 with z = 1 implying y <= 1. The literals z = 1, b = 0, c = 0
      // give J = 1, well below 6, so they cannot all hold. The margin grows with T so that
      // roundoff alone never proves a cut.
      if (!whole || litcol.empty() || !(J <= v * d->rhs[r] - (T + 100) * eps)) continue;
      // Each binary once. Literals of both values on one binary cannot hold
      // together, so they prove nothing about the others: no cut.
      ind.clear();
      val.clear();
      int32_t ones = 0;
      bool contradictory = false;
      for (size_t k = 0; k < litcol.size(); ++k) {
        const int32_t z = litcol[k];
        const int8_t bit = litval[k] ? 1 : 2;
        // Two columns may be bounded by the same trigger. s counted it twice, which only
        // understates the violation.
        if (mark[size_t(z)]) {
          if (mark[size_t(z)] != bit) contradictory = true;
          continue;
        }
        mark[size_t(z)] = bit;
        ind.push_back(z);
        val.push_back(litval[k] ? 1.0 : -1.0);
        if (litval[k]) ++ones;
      }
      // Cleared before the contradiction test, since the marks are shared by all rows and its
      // continue would leave them set.
      for (int32_t z : ind) mark[size_t(z)] = 0;
      work += 2 * litcol.size();
      if (contradictory) continue;
      int notstored = 0;
      int32_t pos = -1;
      // At most ones - 1 of the literals' signed sum is allowed. The example gives z - b - c <= 0;
      // at z = 0.9, b = 0.1, c = 0.2 the left side is 0.6, which is 1 - s for s = 0.4.
      status = cut_pool_add(c.pool, c.thread, 0, 0, int32_t(ind.size()), 'L', double(ones - 1), ind.data(), val.data(),
                            &notstored, &pos, clock);
      // A cut the pool did not store uses up neither cap.
      if (!status && !notstored) {
        ++*added;
        *addednz += int64_t(ind.size());
      }
    }
  }
  detclock_charge(clock, work);
  return status;
}
