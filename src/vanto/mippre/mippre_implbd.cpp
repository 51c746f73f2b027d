// Implied-bound cuts (type 8) from the implication table: "binary b at v
// gives column k the bound h" holds as the inequality that interpolates
// between h (at b = v) and k's global bound (at b = 1 - v); an implication
// on the slack of a row gives a strengthened copy of the row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "mip/mip_state.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_probing.h"
#include "mippre/mippre_struct.h"
#include "problem/prob_lp.h"

namespace {

constexpr int IMPLBD_CUT_TYPE = 8;
// Bounds of this size or larger count as infinite when the cuts are scaled and accepted.
constexpr double INF = 1e20;

}  // namespace

// Walks the implication chain of j and keeps the entry whose bound, interpolated at the point x,
// is tightest. An index j >= n means the slack of row j - n, for which only lower bounds are
// sought. With no useful entry *entry stays -1 and the return value is just the starting
// threshold, so callers must test *entry first.
double mippre_impl_best_bound(const mipstate *s, const impltable *t, int32_t j, char sense, const double *x,
                              const double *z, int64_t *entry, detclock *clock) {
  const int32_t n = t->ncols;
  double e;
  int sel;
  if (j >= n) {
    sel = 1;
    e = 1e-6;
    sense = 'L';
  } else if (sense == 'U') {
    sel = 0;
    // Starting 1e-6 inside the global bound makes an entry count only if it improves on that bound
    // by more than this.
    e = s->globalub[j] - 1e-6;
  } else {
    sel = 1;
    e = s->globallb[j] + 1e-6;
  }
  const double g = j >= n ? 0.0 : (sense == 'U' ? s->globalub[j] : s->globallb[j]);
  *entry = -1;
  uint64_t walked = 0;
  implentry en{};
  for (int64_t p = mippre_impl_first(t, j, sel, &en); p >= 0; p = mippre_impl_next_by_implied(t, p, &en)) {
    ++walked;
    if (en.implied != j || en.sense != sense) continue;
    double l;
    if (en.trigcol < n)
      l = x[en.trigcol];
    else if (z)
      l = z[en.trigcol - n];
    else
      continue;
    // The bound is h when the trigger sits at trigval and g at the other end. With g = 10, h = 4,
    // trigval = 1 and l = 0.75 it is 4 + 6 * 0.25 = 5.5.
    const double relaxed = en.bound + (g - en.bound) * (en.trigval == 1 ? 1.0 - l : l);
    if (sense == 'L' ? relaxed > e : relaxed < e) {
      e = relaxed;
      *entry = p;
    }
  }
  detclock_charge(clock, 2 * walked + 1);
  return e;
}

// Returns 0 with both counts at zero when there is nothing to work on. A pool error ends the
// separation at once, and the counts then still cover the cuts stored before it. The limits are
// tested between cuts, so the last cut may carry *addednz past nzcap.
int mippre_separate_implbd(vntenv *env, vntlp *lp, mipstate *s, cutpool *pool, int32_t thread, const double *x,
                           int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz) {
  *added = 0;
  *addednz = 0;
  const mipstructure *ms = mippre_structure(s);
  const impltable *t = ms ? ms->impl : nullptr;
  if (!t || t->count == 0 || cap <= 0 || nzcap <= 0 || !x || !pool || !s->rwbeg || !s->globallb) return 0;
  detclock *clock = env_clock(env);
  const lpdata *d = lp->lpdata;
  const int32_t n = t->ncols, m = std::min(t->nrows, d->nrows), p = std::min(d->ncols, n);
  // Index n + r stands for the slack of row r, so table and state must agree on n.
  if (n != s->ncols) return 0;
  // Slack values of the rows the table mentions.
  std::vector<double> z(size_t(std::max(t->nrows, 1)), 0.0);
  std::vector<char> marked(size_t(std::max(t->nrows, 1)), 0);
  for (int64_t i = 0; i < t->count; ++i) {
    if (t->trigcol[i] >= n && t->trigcol[i] - n < m) marked[size_t(t->trigcol[i] - n)] = 1;
    if (t->implied[i] >= n && t->implied[i] - n < m) marked[size_t(t->implied[i] - n)] = 1;
  }
  uint64_t w = 3 * uint64_t(t->count) + 3 * uint64_t(m) + 3;
  for (int32_t r = 0; r < m; ++r) {
    if (!marked[size_t(r)]) continue;
    double ax = 0;
    for (int64_t q = s->rwbeg[r]; q < s->rwend[r]; ++q) ax += s->rwval[q] * x[s->rwind[q]];
    w += 3 * uint64_t(s->rwend[r] - s->rwbeg[r]) + 1;
    // Signed so that a satisfied inequality has a slack >= 0 in either sense.
    z[size_t(r)] = d->sense[r] == 'G' ? ax - d->rhs[r] : d->rhs[r] - ax;
  }
  std::vector<int32_t> ind;
  std::vector<double> val;
  auto add_cut = [&](double rhs) -> int {
    int notstored = 0;
    int32_t pos = -1;
    w += 5 * uint64_t(ind.size());
    if (int st = cut_pool_add(pool, thread, IMPLBD_CUT_TYPE, 0, int32_t(ind.size()), 'L', rhs, ind.data(), val.data(),
                              &notstored, &pos, clock))
      return st;
    // A cut the pool did not store uses up none of the cap.
    if (!notstored) {
      ++*added;
      *addednz += int64_t(ind.size());
    }
    return 0;
  };
  // Column cuts.
  for (int32_t k = 0; k < p && *added < cap && *addednz < nzcap; ++k) {
    w += 5;
    const double l = s->globallb[k], u = s->globalub[k];
    if (d->ctype && d->ctype[k] == 'B') continue;
    if (u - l <= 1e-10) continue;
    for (char sense : {'L', 'U'}) {
      if (*added >= cap || *addednz >= nzcap) break;
      int64_t e = -1;
      const double bound = mippre_impl_best_bound(s, t, k, sense, x, z.data(), &e, clock);
      if (e < 0) continue;
      const double viol = sense == 'L' ? bound - x[k] : x[k] - bound;
      double need;
      // The violation must exceed 1% of the range, so 0.1 for a column in [0, 10]. With one finite
      // bound the measure can be 0 (l = -1), hence the separate test viol > 0 below. Free columns
      // are skipped.
      if (l > -INF && u < INF)
        need = 0.01 * (u - l);
      else if (l > -INF)
        need = 0.01 * std::fabs(l + 1);
      else if (u < INF)
        need = 0.01 * std::fabs(u + 1);
      else
        continue;
      if (!(viol > 0 && viol > need)) continue;
      implentry en{};
      mippre_impl_read_entry(t, e, &en);
      const double h = en.bound, g = sense == 'U' ? u : l;
      if (std::fabs(g) >= INF) continue;
      double cb, ck, rhs;
      // The cut is cb b + ck x <= rhs. For an upper bound with u = 10 and h = 4, trigval 1 gives 6
      // b + x <= 10 (x <= 4 at b = 1, x <= 10 at b = 0), and trigval 0 gives -6 b + x <= 4.
      if (en.trigval == 1) {
        if (sense == 'U')
          cb = u - h, ck = 1, rhs = u;
        else
          cb = h - l, ck = -1, rhs = -l;
      } else {
        if (sense == 'U')
          cb = h - u, ck = 1, rhs = h;
        else
          cb = l - h, ck = -1, rhs = -h;
      }
      const double sc = std::max(std::fabs(g), std::fabs(h));
      if (sc > 1) cb /= sc, ck /= sc, rhs /= sc;
      // Tested after scaling: bounds beyond 1e6 in size push ck under the limit, and the cut is
      // dropped.
      if (std::fabs(cb) < 1e-6 || std::fabs(ck) < 1e-6) continue;
      ind.clear();
      val.clear();
      if (en.trigcol < n) {
        ind = {en.trigcol, k};
        val = {cb, ck};
      } else {
        // The row slack replaced by its definition.
        const int32_t r = en.trigcol - n;
        if (r >= m) continue;
        // The slack is wr (rhs - a x), so cb times it adds -wr cb a to the row's columns and moves
        // wr cb rhs to the right-hand side.
        const double wr = d->sense[r] == 'G' ? -1.0 : 1.0;
        bool hask = false;
        for (int64_t q = s->rwbeg[r]; q < s->rwend[r]; ++q) {
          double a = -wr * cb * s->rwval[q];
          // Column k may be in the row itself; its two coefficients are merged so that no index
          // appears twice.
          if (s->rwind[q] == k) a += ck, hask = true;
          ind.push_back(s->rwind[q]);
          val.push_back(a);
        }
        if (!hask) ind.push_back(k), val.push_back(ck);
        rhs -= cb * d->rhs[r] * wr;
      }
      if (int st = add_cut(rhs)) {
        detclock_charge(clock, w);
        return st;
      }
    }
  }
  // Row cuts from implied lower bounds of row slacks.
  for (int32_t r = 0; r < m && *added < cap && *addednz < nzcap; ++r) {
    w += 6;
    if (d->sense[r] != 'L' && d->sense[r] != 'G') continue;
    int64_t e = -1;
    const double dd = mippre_impl_best_bound(s, t, n + r, 'L', x, z.data(), &e, clock);
    // dd is the slack bound interpolated at x. With dd = 3 the current slack must lie more than
    // 0.2 below it.
    if (e < 0 || !(dd - z[size_t(r)] > 0.05 * (dd + 1))) continue;
    implentry en{};
    mippre_impl_read_entry(t, e, &en);
    if (en.trigcol >= n) continue;
    // Multiplying by wr turns a 'G' row into 'L' form, the only sense add_cut passes on.
    const double wr = d->sense[r] == 'G' ? -1.0 : 1.0;
    ind.clear();
    val.clear();
    int64_t at = -1;
    for (int64_t q = s->rwbeg[r]; q < s->rwend[r]; ++q) {
      if (s->rwind[q] == en.trigcol) at = int64_t(ind.size());
      ind.push_back(s->rwind[q]);
      val.push_back(wr * s->rwval[q]);
    }
    if (at < 0) {
      at = int64_t(ind.size());
      ind.push_back(en.trigcol);
      val.push_back(0.0);
    }
    // The entry's own bound: the slack is at least h when b is at v.
    double rhs = wr * d->rhs[r];
    // Uses h and not dd, which holds only at this x. For x + y <= 10 and h = 3, trigval 1 gives x
    // + y + 3 b <= 10, while trigval 0 gives x + y - 3 b <= 7, which is the original row again at
    // b = 1.
    const double h = en.bound;
    if (en.trigval == 1) {
      val[size_t(at)] += h;
    } else {
      val[size_t(at)] -= h;
      rhs -= h;
    }
    if (int st = add_cut(rhs)) {
      detclock_charge(clock, w);
      return st;
    }
  }
  detclock_charge(clock, w);
  return 0;
}

int mippre_cutloop_probe(vntenv *env, vntlp *lp, mipstate *s, const double *x, int64_t *count) {
  const mipstructure *ms = mippre_structure(s);
  // Probing time already recorded in the structure is deducted from PROBETIME; without a structure
  // the full amount is passed.
  const double budget = env->mip->PROBETIME - (ms ? ms->seconds : 0.0);
  return mippre_probe(env, lp, s, x, 0, budget, 1, 0.0, count);
}
