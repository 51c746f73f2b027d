// Ratio tests: record, dual tests, list readers.
#include "simplex/spx_ratio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_rowcopy.h"

namespace {

constexpr double PASSED = 1e37;  // ratio of a candidate whose group was passed

void ratio_begin(ratiotest *rt, int lengths_off) {
  rt->result = -1;
  rt->step = RATIO_INF;
  rt->harris = RATIO_INF;
  rt->objchange = 0;
  rt->leavestat = 1;
  rt->nlist = 0;
  rt->split = 0;
  rt->nbreak = 0;
  rt->ncand = 0;
  rt->maxmag = 0;
  if (lengths_off) rt->nstruct = -1;
}

// Incremental Harris bound: min over candidates of tol / m + r (the
// candidate collection keeps its own, the same rule).
struct harris_pass {
  double tol;
  double bound = RATIO_INF;
  double boundmag = 0;
  bool any = false;
  void add(double r, double m) {
    if (!any || tol < m * (bound - r)) {
      bound = tol / m + r;
      boundmag = m;
      any = true;
    }
  }
};

enum class collect_mode { phase1, phase2, sorted };

// Candidates of a dual test with entry threshold h.
dual_collected dual_collect(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha, double h,
                            collect_mode mode) {
  rt->ncand = 0;
  if (dir != 'I' && dir != 'D') return dual_collected{};
  dual_collector col(rt, dir, mode == collect_mode::sorted, h);
  const bool unsigned_listed = in.listed_a && in.unsigned_dj && in.status;
  const bool listed = in.listed_a && in.listed_d && !unsigned_listed;
  const bool phase1 = mode == collect_mode::phase1;
  const bool frees = in.has_free && in.status;
  for (int q = 0; q < alpha->count; ++q) {
    const int j = alpha->ind[q];
    double a, d;
    if (unsigned_listed) {
      const bool up = in.status[j] == VSTAT_UPPER;
      a = up ? -in.listed_a[q] : in.listed_a[q];
      d = up ? -in.unsigned_dj[j] : in.unsigned_dj[j];
    } else {
      a = listed ? in.listed_a[q] : alpha->val[j];
      d = listed ? in.listed_d[q] : in.d[j];
    }
    if (phase1)
      col.add(j, a, d, in.elig1 && in.elig1[j], in.elig2 && in.elig2[j]);
    else
      col.add(j, a, d, true, frees && in.status[j] == VSTAT_FREE);
  }
  const dual_collected &c = col.finish();
  rt->ncand = c.ncand;
  return c;
}

// Collection with the one-time repeat at 1e-10 t when the bound-defining
// candidate is tiny; the first pass is the caller's when it collected
// already.
dual_collected dual_collect_twice(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha,
                                  collect_mode mode, detclock *clock) {
  const bool given = in.collected && mode != collect_mode::phase1 &&
                     in.collected->sorted == (mode == collect_mode::sorted ? 1 : 0);
  dual_collected c;
  if (given) {
    c = *in.collected;
    rt->ncand = c.ncand;
  } else {
    c = dual_collect(rt, in, dir, alpha, RATIO_ZERO_ENTRY, mode);
  }
  int64_t work = 3 * int64_t(alpha->count) + 1;
  if (rt->ncand > 0 && c.boundmag < 1e-10 * c.t) {
    const double h = 1e-10 * c.t;
    dual_collected c2 = dual_collect(rt, in, dir, alpha, h, mode);
    work += 3 * int64_t(alpha->count);
    if (rt->ncand == 0)
      c = dual_collect(rt, in, dir, alpha, RATIO_ZERO_ENTRY, mode);  // keep the first pass
    else
      c = c2;
  }
  detclock_charge(clock, uint64_t(work));
  return c;
}

// Size and direction checks of a chosen pivot of magnitude m against the
// reference M.
int judge(const ratiotest *rt, double m, double M, bool dual) {
  const double tol = rt->harristol;
  const double pt = dual ? rt->pivtol : 1e-8;
  if (m < pt || m / M < pt) return RATIO_REFUSED;
  if (rt->relaxed) return RATIO_OK;
  const double oc = dual ? rt->objchange : -rt->objchange;
  if (oc < -1e-6 || oc < -10 * tol || rt->step < -10 * tol) return RATIO_REFUSED;
  return RATIO_OK;
}

int no_entering(ratiotest *rt, double limit, double slope) {
  rt->result = -1;
  rt->step = limit;
  rt->objchange = limit * slope;
  return limit >= RATIO_INF ? RATIO_UNBOUNDED : RATIO_OK;
}

bool has_finite_range(const dual_ratio_in &in, int j) {
  return j < in.ns && in.lb && in.ub && in.lb[j] > -1e20 && in.ub[j] < 1e20;
}
double range_of(const dual_ratio_in &in, int j) { return has_finite_range(in, j) ? in.ub[j] - in.lb[j] : RATIO_INF; }

}  // namespace

double spx_ratio_length_weight(const ratiotest *rt, int j) {
  if (rt->nstruct >= 0 && j < rt->nstruct && rt->collen) {
    int len = rt->collen[j];
    return len >= 50 ? 50.0 : len - 0.5;
  }
  return 0.4999;
}

ratiotest *spx_ratio_create(vntenv *, int n, int *status) {
  if (status) *status = 0;
  uint64_t bytes = 0;
  uint64_t un = uint64_t(n < 0 ? 0 : n);
  if (n < 0 ||
      !mem_sum_sizes(
          &bytes,
          {{sizeof(ratiotest), 1}, {4, un}, {4, 2 * un}, {4, un}, {8, un}, {8, un}, {8, un}, {8, un}, {8, 2 * un}}) ||
      bytes > SIZE_MAX) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *block = static_cast<char *>(mem_calloc(1, size_t(bytes)));
  if (!block) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  auto *rt = reinterpret_cast<ratiotest *>(block);
  uint64_t off = 0;
  mem_sum_sizes(&off, {{sizeof(ratiotest), 1}});
  auto carve = [&](uint64_t size, uint64_t count) {
    char *p = block + off;
    uint64_t part = 0;
    mem_sum_sizes(&part, {{size, count}});
    off += part;
    return p;
  };
  rt->key = reinterpret_cast<int32_t *>(carve(4, un));
  rt->list = reinterpret_cast<int32_t *>(carve(4, 2 * un));
  rt->mark = reinterpret_cast<int32_t *>(carve(4, un));
  rt->ratio = reinterpret_cast<double *>(carve(8, un));
  rt->mag = reinterpret_cast<double *>(carve(8, un));
  rt->cand_a = reinterpret_cast<double *>(carve(8, un));
  rt->cand_d = reinterpret_cast<double *>(carve(8, un));
  rt->sel = reinterpret_cast<double *>(carve(8, 2 * un));
  rt->capacity = n;
  rt->flip = 1;
  rt->relaxed = 0;
  rt->sortedbound = 0;
  rt->nstruct = -1;
  rt->pivtol = 1e-8;
  rt->result = -1;
  rt->leavestat = 1;
  return rt;
}

void spx_ratio_free(ratiotest **rt) { mem_free(rt); }

static void ratio_init(ratiotest *rt, vntenv *env, vntlp *lp, int tolparam) {
  rt->result = -1;
  rt->nstruct = param_get_intval(env, PRM_RATIO_ROW_ORDER) == 1 ? -1 : lp->lpdata->ncols;
  rt->collen = lp->lpdata->matcnt;
  rt->pivtol = 1e-8;
  rt->harristol = param_get_dblval(env, tolparam);
}

void spx_ratio_init_dual(ratiotest *rt, vntenv *env, vntlp *lp) { ratio_init(rt, env, lp, VNT_PARAM_EPOPT); }
void spx_ratio_init_primal(ratiotest *rt, vntenv *env, vntlp *lp) { ratio_init(rt, env, lp, VNT_PARAM_EPRHS); }

// ---- dual phase 1 ----

int spx_dual_ratio_simple_core(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha, double limit,
                               double slope, detclock *clock) {
  ratio_begin(rt, in.lengths_off);
  dual_collected c = dual_collect_twice(rt, in, dir, alpha, collect_mode::phase1, clock);
  rt->maxmag = c.t;
  if (c.t < 1e-9) return no_entering(rt, limit, slope);
  double bound = c.bound, prev = 0, obj = 0, s = slope, segslope = slope;
  int chosen = -1, tentative = -1, groups = 0, groupstart = 0;
  int64_t work = 0;
  for (;;) {
    if (limit < bound) break;
    // The group: unlisted candidates within the bound.
    int best = -1, added = 0;
    double sum = 0;
    groupstart = rt->nlist;
    for (int k = 0; k < rt->ncand; ++k) {
      if (rt->mark[k] || rt->ratio[k] > bound) continue;
      rt->mark[k] = 1;
      rt->list[rt->nlist++] = k;
      ++added;
      double m = rt->mag[k];
      sum += (in.has_free && in.status && in.status[rt->key[k]] == 3) ? 2 * m : m;
      if (best < 0 || m > rt->mag[best]) best = k;
    }
    work += rt->ncand;
    if (!added) break;
    ++groups;
    segslope = s;
    s -= sum;
    if (s <= 1e-6 || !rt->flip || groups > 1000) {
      chosen = best;
      break;
    }
    tentative = best;
    obj += segslope * (bound - prev);
    prev = bound;
    harris_pass hp{rt->harristol};
    for (int k = 0; k < rt->ncand; ++k)
      if (!rt->mark[k] && rt->mag[k] > 1e-11 * c.t) hp.add(rt->ratio[k], rt->mag[k]);
    bound = hp.bound;
    segslope = s;
  }
  if (chosen < 0) chosen = tentative;
  // Cost shifting of a chosen variable with a negative ratio whose reduced
  // cost lies within the tolerance: after the shift the last group is
  // rebuilt around a new Harris bound.
  while (in.shift.shift && chosen >= 0 && rt->ratio[chosen] < -1e-10) {
    const int j = rt->key[chosen];
    const double dj = rt->cand_d[chosen], a = rt->cand_a[chosen];
    double want = 0;
    if (!(dj > -rt->harristol && dj < 0) || !in.shift.shift(in.shift.ctx, j, &want)) break;
    rt->cand_d[chosen] = want;
    rt->ratio[chosen] = dir == 'I' ? want / a : -want / a;
    for (int q = groupstart; q < rt->nlist; ++q) rt->mark[rt->list[q]] = 0;
    rt->nlist = groupstart;
    harris_pass hp{rt->harristol};
    for (int k = 0; k < rt->ncand; ++k)
      if (!rt->mark[k] && rt->mag[k] > 1e-11 * c.t) hp.add(rt->ratio[k], rt->mag[k]);
    bound = hp.bound;
    work += 2 * int64_t(rt->ncand);
    if (limit < bound) {
      chosen = -1;
      break;
    }
    chosen = -1;
    for (int k = 0; k < rt->ncand; ++k) {
      if (rt->mark[k] || rt->ratio[k] > bound) continue;
      rt->mark[k] = 1;
      rt->list[rt->nlist++] = k;
      if (chosen < 0 || rt->mag[k] > rt->mag[chosen]) chosen = k;
    }
  }
  detclock_charge(clock, uint64_t(work) + 1);
  for (int q = 0; q < rt->nlist; ++q) rt->mark[rt->list[q]] = 0;
  rt->harris = bound;
  if (chosen < 0) {
    rt->result = -1;
    rt->step = limit;
    rt->objchange = obj + segslope * (limit - prev);
    return RATIO_OK;
  }
  rt->step = rt->ratio[chosen];
  rt->objchange = obj + segslope * (rt->step - prev);
  rt->result = rt->key[chosen];
  double m = rt->mag[chosen], M = c.t;
  if (rt->objchange < -100 || m < 0.1 || M < 0.1) M = c.M;
  return judge(rt, m, M, true);
}

// ---- dual phase 2, grouped ----

namespace {

// The smallest candidate ratio at which the candidates not passed of ratio
// above `after`, up to it (by ratio), bring bound-flip weight range x
// magnitude of at least `need`, a candidate without a finite range counting
// as infinite weight; RATIO_INF when they never do. Found by repeated
// partitioning, in expected linear time, of the pairs (ratio, weight) laid
// out once in the record's scratch, so that the rounds read neither the
// candidates nor the bounds again.
double dual_turning_ratio(const ratiotest *rt, const dual_ratio_in &in, double after, double need) {
  struct breakpoint {
    double r, w;
  };
  auto *pt = reinterpret_cast<breakpoint *>(rt->sel);
  int n = 0;
  for (int k = 0; k < rt->ncand; ++k) {
    if (!(rt->ratio[k] > after && rt->ratio[k] < PASSED)) continue;
    const int j = rt->key[k];
    pt[n].r = rt->ratio[k];
    pt[n++].w = has_finite_range(in, j) ? range_of(in, j) * rt->mag[k] : RATIO_INF;
  }
  double acc = 0;
  int lo = 0, hi = n;
  while (lo < hi) {
    const double p = pt[lo + (hi - lo) / 2].r;
    // Three parts: below p, equal to p, above p.
    int lt = lo, i = lo, gt = hi;
    double below = 0, equal = 0;
    while (i < gt) {
      const double r = pt[i].r;
      if (r < p) {
        below += pt[i].w;
        std::swap(pt[i++], pt[lt++]);
      } else if (r > p) {
        std::swap(pt[i], pt[--gt]);
      } else {
        equal += pt[i++].w;
      }
    }
    if (acc + below >= need) {
      hi = lt;
      continue;
    }
    acc += below + equal;
    if (acc >= need) return p;
    lo = gt;
  }
  return RATIO_INF;
}

}  // namespace

int spx_dual_ratio_core(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha, double limit,
                        double slope, detclock *clock) {
  if (spx_dual_ratio_sorted_due(rt, in.itcnt))
    return spx_dual_ratio_sorted_core(rt, in, dir, alpha, limit, slope, clock);
  ratio_begin(rt, in.lengths_off);
  dual_collected c = dual_collect_twice(rt, in, dir, alpha, collect_mode::phase2, clock);
  rt->maxmag = c.t;
  if (c.t < 1e-9) return no_entering(rt, limit, slope);
  const bool flipping = slope >= 1e-6 && rt->flip && !in.has_superbasic;
  auto score = [&](int k) {
    int j = rt->key[k];
    double sc = rt->mag[k] / spx_ratio_length_weight(rt, j);
    if (in.ctype && j < in.ns) sc /= in.ctype[j] == 'C' ? 1.1 : 2.1;
    return sc;
  };
  struct choice {
    int k = -1;
    int split = 0;
    double step = 0, obj = 0;
  };
  choice chosen, fallback, fallback2, last;
  double bound = c.bound, F = 0, obj = 0, s = slope;
  bool first = true, unbounded = false, pure = false;
  int64_t work = 0;
  // The first group takes one scan of the candidates. When it is passed,
  // the candidates not passed are listed in the second half of the list
  // (the flips fill at most the first half): only those up to a ratio
  // `reach` beyond the breakpoint at which the slope would turn twice over;
  // the rest ("far") join the Harris bounds through their minima, and are
  // listed only when a bound passes `reach`. The next groups scan the list
  // in candidate order, and passing one drops its members. A walk that
  // passes more groups sorts the list by ratio instead, with the Harris
  // bound of each suffix beside it, so that each later group is the next
  // run of the order and its bound is read, not searched.
  int32_t *act = rt->list + rt->capacity;
  double *sufh = rt->sel;  // ordered: Harris bound of act[i, nact) and the far candidates
  int nact = rt->ncand, pos = 0, passed = 0;
  bool listed = false, ordered = false, all_listed = true;
  double reach = RATIO_INF;
  harris_pass farh{rt->harristol}, farh_all{rt->harristol};
  const double magfloor = 1e-11 * c.M;
  const double tol = rt->harristol;
  double *ratio = rt->ratio;
  // Lists every candidate not passed, in candidate order.
  auto list_all = [&]() {
    nact = pos = 0;
    for (int k = 0; k < rt->ncand; ++k)
      if (ratio[k] < PASSED) act[nact++] = k;
    listed = all_listed = true;
    reach = RATIO_INF;
    ordered = false;
  };
  // Sorts act[pos, nact) by ratio and fills the suffix bounds.
  auto order = [&]() {
    std::sort(act + pos, act + nact,
              [ratio](int32_t a, int32_t b) { return ratio[a] < ratio[b] || (ratio[a] == ratio[b] && a < b); });
    harris_pass hp{tol};
    if (!all_listed) hp = farh;
    sufh[nact] = hp.bound;
    for (int i = nact - 1; i >= pos; --i) {
      const int k = act[i];
      if (rt->mag[k] > magfloor) hp.add(ratio[k], rt->mag[k]);
      sufh[i] = hp.bound;
    }
    ordered = true;
  };
  for (;;) {
    bound = std::max(bound, 0.0);
    if (limit < bound) {
      pure = true;
      obj += (limit - F) * s;
      break;
    }
    if (bound >= 1e37) {
      if (first)
        unbounded = true;
      else {
        chosen = last;
        rt->nlist = last.split;
      }
      break;
    }
    if (!all_listed && bound > reach) {
      const bool was_ordered = ordered;
      list_all();
      if (was_ordered) order();
    }
    // The group: the candidates of ratio up to the bound, in candidate
    // order (ties of the score and the flip list as in one scan of the
    // candidates); its best score and, when flipping, its members as flips
    // up to the first one without a finite range.
    const int split_before = rt->nlist;
    bool stop = !flipping;
    double sum = 0, bestscore = 0;
    int best = -1;
    auto member = [&](int k) {
      const double sc = score(k);
      if (best < 0 || sc > bestscore) {
        best = k;
        bestscore = sc;
      }
      if (stop) return;
      const int j = rt->key[k];
      if (!has_finite_range(in, j)) {
        stop = true;
        return;
      }
      rt->list[rt->nlist++] = j;
      sum += range_of(in, j) * rt->mag[k];
    };
    int gend = pos;
    if (ordered) {
      while (gend < nact && ratio[act[gend]] <= bound) ++gend;
      std::sort(act + pos, act + gend);
      for (int a = pos; a < gend; ++a) member(act[a]);
    } else if (listed) {
      for (int a = 0; a < nact; ++a)
        if (ratio[act[a]] <= bound) member(act[a]);
    } else {
      for (int k = 0; k < nact; ++k)
        if (ratio[k] <= bound) member(k);
    }
    work += rt->ncand;
    if (best < 0) {
      rt->nlist = split_before;
      break;
    }
    const double J = ratio[best];
    const double objJ = obj + (J - F) * s;
    if (in.shift.shift && (J < -10 * tol || objJ < -10 * tol || objJ < -1e-6)) {
      rt->nlist = split_before;
      int j = rt->key[best];
      double want = 0;
      if (!in.shift.shift(in.shift.ctx, j, &want)) {
        chosen = {best, rt->nlist, J, objJ};
        break;
      }
      const double a = rt->cand_a[best];
      rt->cand_d[best] = want;
      ratio[best] = dir == 'I' ? want / a : -want / a;
      // The bound over every candidate not passed, the tiny ones too; a
      // sorted list is listed again in candidate order.
      if (ordered) list_all();
      harris_pass hp{tol};
      for (int q = 0; q < nact; ++q) {
        const int k = listed ? act[q] : q;
        if (ratio[k] < PASSED) hp.add(ratio[k], rt->mag[k]);
      }
      bound = all_listed ? hp.bound : std::min(hp.bound, farh_all.bound);
      continue;
    }
    double next = s - 0.9999999999999997 * sum;
    if (!stop && next <= 0) stop = true;
    F = J;
    obj = objJ;
    chosen = {best, split_before, J, objJ};
    if (stop) {
      rt->nlist = split_before;
      break;
    }
    last = chosen;
    rt->split = rt->nlist;
    s = next;
    if (rt->mag[best] >= 1e-6)
      fallback = chosen;
    else if (fallback.k < 0 && (fallback2.k < 0 || rt->mag[best] > rt->mag[fallback2.k]))
      fallback2 = chosen;
    first = false;
    // Pass the group; the next bound is that of the rest.
    ++passed;
    if (ordered) {
      for (int a = pos; a < gend; ++a) ratio[act[a]] = PASSED;
      pos = gend;
      bound = sufh[pos];
      continue;
    }
    if (!listed) {
      // The first group passed: the rest is listed up to `reach`.
      reach = dual_turning_ratio(rt, in, bound, 2 * s);
      all_listed = reach >= RATIO_INF;
      harris_pass hp{tol};
      nact = 0;
      for (int k = 0; k < rt->ncand; ++k) {
        if (ratio[k] <= bound) {
          ratio[k] = PASSED;
          continue;
        }
        if (!(ratio[k] < PASSED)) continue;
        if (ratio[k] <= reach) {
          act[nact++] = k;
          if (rt->mag[k] > magfloor) hp.add(ratio[k], rt->mag[k]);
        } else {
          farh_all.add(ratio[k], rt->mag[k]);
          if (rt->mag[k] > magfloor) farh.add(ratio[k], rt->mag[k]);
        }
      }
      listed = true;
      bound = all_listed ? hp.bound : std::min(hp.bound, farh.bound);
      continue;
    }
    harris_pass hp{tol};
    int kept = 0;
    for (int a = 0; a < nact; ++a) {
      const int k = act[a];
      if (ratio[k] <= bound) {
        ratio[k] = PASSED;
        continue;
      }
      act[kept++] = k;
      if (rt->mag[k] > magfloor) hp.add(ratio[k], rt->mag[k]);
    }
    nact = kept;
    bound = all_listed ? hp.bound : std::min(hp.bound, farh.bound);
    if (passed >= 3 && nact > 32) order();
  }
  detclock_charge(clock, uint64_t(work) + 1);
  rt->harris = bound;
  if (unbounded) {
    rt->result = -1;
    rt->step = RATIO_INF;
    rt->nlist = rt->split = 0;
    return RATIO_UNBOUNDED;
  }
  if (pure || chosen.k < 0) {
    rt->result = -1;
    rt->step = limit;
    rt->objchange = obj;
    rt->split = rt->nlist;
    return RATIO_OK;
  }
  double cm = rt->mag[chosen.k];
  if (cm < 1e-6) {
    if (fallback.k >= 0)
      chosen = fallback;
    else if (fallback2.k >= 0 && rt->mag[fallback2.k] > cm)
      chosen = fallback2;
  }
  rt->nlist = rt->split = chosen.split;
  rt->step = chosen.step;
  rt->objchange = chosen.obj;
  rt->result = rt->key[chosen.k];
  const double m = rt->mag[chosen.k], t = c.t, M = c.M;
  if ((rt->objchange < -100 || m < 0.1 || t < 0.1) && t / M < 1e-13) return RATIO_UNBOUNDED;
  return judge(rt, m, M, true);
}

// ---- dual phase 2, sorted ----

int spx_dual_ratio_sorted_core(ratiotest *rt, const dual_ratio_in &in, int dir, const workvec *alpha, double limit,
                               double slope, detclock *clock) {
  ratio_begin(rt, in.lengths_off);
  dual_collected c = dual_collect_twice(rt, in, dir, alpha, collect_mode::sorted, clock);
  rt->maxmag = c.t;
  if (c.t < 1e-9) return no_entering(rt, limit, slope);
  const int n = rt->ncand;
  // Products range x magnitude (1e75 for infinite ranges, slacks and free
  // candidates) replace the magnitudes; the magnitudes are read back from
  // the candidates' row entries.
  auto absval = [&](int k) { return std::fabs(rt->cand_a[k]); };
  for (int k = 0; k < n; ++k) {
    int j = rt->key[k];
    bool free = in.status && in.status[j] == 3;
    rt->mag[k] = free ? RATIO_INF : range_of(in, j) * rt->mag[k];
  }
  auto swap = [&](int a, int b) {
    std::swap(rt->key[a], rt->key[b]);
    std::swap(rt->ratio[a], rt->ratio[b]);
    std::swap(rt->mag[a], rt->mag[b]);
    std::swap(rt->cand_a[a], rt->cand_a[b]);
    std::swap(rt->cand_d[a], rt->cand_d[b]);
  };
  // Selection of the first breakpoint at which the slope turns: the
  // remaining slope starts at -slope and grows by each product passed.
  double rem = -slope;
  int lo = 0, hi = n, k = n;
  int64_t work = 0;
  while (lo < hi) {
    const double p = rt->ratio[lo];
    int lt = lo, gt = hi, i = lo;
    while (i < gt) {
      if (rt->ratio[i] < p)
        swap(i++, lt++);
      else if (rt->ratio[i] > p)
        swap(i, --gt);
      else
        ++i;
    }
    work += hi - lo;
    double sumL = 0;
    for (int q = lo; q < lt; ++q) sumL += rt->mag[q];
    if (rem + sumL >= 0 && lt > lo) {
      hi = lt;
      continue;
    }
    rem += sumL;
    int q = lt;
    for (; q < gt; ++q) {
      if (rem + rt->mag[q] >= 0) break;
      rem += rt->mag[q];
    }
    if (q < gt) {
      k = q;
      break;
    }
    lo = gt;
  }
  detclock_charge(clock, uint64_t(work) + 1);
  if (k == n) {
    if (limit >= RATIO_INF && rem < -in.feastol) {
      rt->result = -1;
      rt->step = RATIO_INF;
      return RATIO_UNBOUNDED;
    }
    if (limit >= RATIO_INF) k = n - 1;  // turns within the tolerance at the last breakpoint
  }
  // The candidate of each listed flip, in the list's second half (unused
  // by this test otherwise).
  int32_t *flipcand = rt->list + rt->capacity;
  auto flips_upto = [&](int end, double maxratio) {
    rt->nlist = 0;
    double sum = 0;
    for (int q = 0; q < end; ++q) {
      if (rt->ratio[q] > maxratio) continue;
      flipcand[rt->nlist] = q;
      rt->list[rt->nlist++] = rt->key[q];
      sum += (rt->mag[q] >= RATIO_INF ? 0 : rt->mag[q] / absval(q)) * (rt->cand_d[q] - absval(q) * rt->step);
    }
    rt->split = rt->nlist;
    return sum;
  };
  if (k == n || limit <= rt->ratio[k]) {
    rt->step = limit;
    rt->result = -1;
    rt->objchange = slope * limit + flips_upto(n, limit);
    return RATIO_OK;
  }
  harris_pass hp{rt->harristol};
  for (int q = k; q < n; ++q) hp.add(rt->ratio[q], absval(q));
  int best = -1;
  double bestsc = 0;
  for (int q = k; q < n; ++q) {
    if (rt->ratio[q] > hp.bound) continue;
    double sc = absval(q) / spx_ratio_length_weight(rt, rt->key[q]);
    if (best < 0 || sc > bestsc) best = q, bestsc = sc;
  }
  int end = k;
  if (best >= 0 && absval(best) < 1e-6) {
    int alt = -1;
    for (int q = 0; q < n; ++q) {
      if (q >= k && rt->ratio[q] > hp.bound) continue;
      if (alt < 0 || absval(q) > absval(alt)) alt = q;
    }
    best = alt;
  }
  rt->step = rt->ratio[best];
  rt->harris = hp.bound;
  rt->result = rt->key[best];
  // Flips: the candidates before k, without those at or beyond the chosen
  // ratio when the choice came from them.
  double chosen_ratio = rt->ratio[best];
  double sum;
  if (best < k) {
    rt->nlist = 0;
    sum = 0;
    for (int q = 0; q < end; ++q) {
      if (q == best || !(rt->ratio[q] < chosen_ratio)) continue;
      flipcand[rt->nlist] = q;
      rt->list[rt->nlist++] = rt->key[q];
      sum += (rt->mag[q] / absval(q)) * (rt->cand_d[q] - absval(q) * rt->step);
    }
    rt->split = rt->nlist;
  } else {
    sum = flips_upto(end, RATIO_INF);
  }
  rt->objchange = slope * rt->step + sum;
  // Cost shifting when the step or the objective goes the wrong way: the
  // chosen variable's reduced cost is shifted up to zero and the step
  // becomes 0; if the objective still falls, the flips with negative
  // reduced costs are shifted too and only flips within the step stay.
  const double tol = rt->harristol;
  auto wrong_way = [&]() { return rt->objchange < -10 * tol || rt->objchange < -1e-6; };
  if (in.shift.shift && (rt->step < -10 * tol || wrong_way())) {
    const int j = rt->result;
    const double dres = rt->cand_d[best];
    double want = 0;
    if (dres < 0 && dres > -1000 && in.shift.shift(in.shift.ctx, j, &want)) {
      rt->cand_d[best] = want;
      rt->step = 0;
      rt->objchange = sum;
    }
    if (wrong_way()) {
      int kept = 0;
      sum = 0;
      for (int q = 0; q < rt->nlist; ++q) {
        const int f = rt->list[q], fc = flipcand[q];
        double df = rt->cand_d[fc];
        if (df < 0 && in.shift.shift(in.shift.ctx, f, &want)) df = rt->cand_d[fc] = want;
        const double af = absval(fc);
        if (df > af * rt->step) continue;
        flipcand[kept] = fc;
        rt->list[kept++] = f;
        sum += (has_finite_range(in, f) ? range_of(in, f) : 0.0) * (df - af * rt->step);
      }
      rt->nlist = rt->split = kept;
      rt->objchange = slope * rt->step + sum;
    }
  }
  const double m = absval(best);
  double M = c.t;
  if (rt->objchange < -100 || m < 0.1 || M < 0.1) {
    double M2 = std::max(M, c.M);
    if (M / M2 < 1e-13) return RATIO_UNBOUNDED;
    M = M2;
  }
  return judge(rt, m, M, true);
}

// ---- problem wrappers ----

// Phase-1 eligibility flags of the dual state (dual feasible, dual
// infeasible marks).
static void spx_ratio_dual_flags(vntlp *lp, dual_ratio_in *in) {
  if (!lp->dual) return;
  in->elig1 = lp->dual->idx1;
  in->elig2 = lp->dual->idx2;
  in->feastol = lp->dual->feastol;
  // Cost shifting through the dual state's perturbation record.
  if (lp->dual->perturb) in->shift = spx_dual_shift_hook(lp->dual->perturb, lp);
}

static dual_ratio_in dual_input(vntlp *lp) {
  dual_ratio_in in;
  in.d = lp->soln->dj;
  in.status = lp->soln->varstat;
  in.lb = lp->lpdata->lb;
  in.ub = lp->lpdata->ub;
  in.ns = lp->lpdata->ncolsext;
  in.itcnt = lp->soln->itcnt;
  in.has_superbasic = lp->soln->sbcols && lp->soln->sbcols->count > 0;
  in.has_free = in.has_superbasic;
  for (int j = 0; j < in.ns && !in.has_free; ++j) in.has_free = in.lb[j] <= -1e20 && in.ub[j] >= 1e20;
  return in;
}

static void ensure_row(vntlp *lp, const packedvec *rho, workvec *alpha, int64_t *counter, detclock *clock) {
  if (alpha->count == 0 && rho && lp->rowcopy)
    spx_compute_pivot_row(alpha, rho, lp->rowcopy, lp->soln->varstat, counter, clock);
}

int spx_dual_ratio_simple(ratiotest *rt, vntlp *lp, int dir, const packedvec *rho, workvec *alpha, int64_t *counter,
                          double limit, double slope, detclock *clock) {
  ensure_row(lp, rho, alpha, counter, clock);
  dual_ratio_in in = dual_input(lp);
  spx_ratio_dual_flags(lp, &in);
  return spx_dual_ratio_simple_core(rt, in, dir, alpha, limit, slope, clock);
}

int spx_dual_ratio(ratiotest *rt, vntlp *lp, int dir, const packedvec *rho, workvec *alpha, int64_t *counter,
                   double limit, double slope, detclock *clock) {
  ensure_row(lp, rho, alpha, counter, clock);
  dual_ratio_in in = dual_input(lp);
  spx_ratio_dual_flags(lp, &in);
  return spx_dual_ratio_core(rt, in, dir, alpha, limit, slope, clock);
}

// ---- list readers ----

int spx_ratio_list_mapped(const ratiotest *rt, int32_t *dst, detclock *clock) {
  for (int q = 0; q < rt->nlist; ++q) dst[q] = rt->key[rt->list[q]];
  detclock_charge(clock, uint64_t(2 * rt->nlist) + 1);
  return rt->nlist;
}

int spx_ratio_flip_list(const ratiotest *rt, int32_t *dst, detclock *clock) {
  if (!rt->flip) return 0;
  std::memcpy(dst, rt->list, size_t(rt->split) * sizeof(int32_t));
  detclock_charge(clock, uint64_t(2 * rt->split) + 1);
  return rt->split;
}

int spx_ratio_list_copy(const ratiotest *rt, int32_t *dst, detclock *clock) {
  std::memcpy(dst, rt->list, size_t(rt->nbreak) * sizeof(int32_t));
  detclock_charge(clock, uint64_t(2 * rt->nbreak) + 1);
  return rt->nbreak;
}
