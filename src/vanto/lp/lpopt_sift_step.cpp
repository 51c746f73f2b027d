// The working-LP interface of a sifting step (the VNTsift* functions and
// their internal twins), the step slot with the default step, and the bound
// perturbation that the sifting loop starts when its objective stalls.
#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "lp/lpopt_sift.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

constexpr double k_inf = PROB_INFBOUND;

// Private data of the default step: five arrays of `capacity` entries in one block.
struct siftstepdata {
  // Entries available in each of the five arrays; 0 in a fresh zeroed record, so the first
  // step_data_grow allocates.
  int32_t capacity;
  // Also the start of the shared block, and so the only one of these pointers that may be freed.
  double *x;   // working column values
  double *dj;  // reduced costs of the full problem's columns
  // Selection keys indexed by full column, filled just for the candidates about to be ranked.
  double *score;
  double *weight;  // pricing weights by full column
  int32_t *cand;   // add candidates from the front, removal candidates from the back
  // Phase seen by the previous step; set to 0 to make the next pricing step count as a phase
  // change.
  int32_t lastphase;
};

// One free of x releases all five arrays, since dj, score, weight and cand point into the same
// block. A null record is accepted.
void step_data_free(siftstepdata **dp) {
  if (!*dp) return;
  mem_free(&(*dp)->x);
  mem_free(dp);
}

// Makes every array hold at least `need` entries. Growing copies nothing over, so the weights have
// to be set again afterwards. The new block is obtained before the old one goes, which leaves the
// record usable when memory runs out.
int step_data_grow(siftstepdata *sd, int64_t need) {
  if (sd->capacity >= need) return 0;
  uint64_t bytes = 0;
  if (need > INT32_MAX ||
      !mem_sum_sizes(&bytes, {{sizeof(double), uint64_t(need) * 4}, {sizeof(int32_t), uint64_t(need)}}))
    return VNTERR_NO_MEMORY;
  auto *block = static_cast<double *>(mem_alloc(bytes));
  if (!block) return VNTERR_NO_MEMORY;
  mem_free(&sd->x);
  sd->x = block;
  sd->dj = block + need;
  sd->score = block + 2 * need;
  sd->weight = block + 3 * need;
  // The integers sit behind the doubles so that both are aligned: with need = 10 and 8-byte
  // doubles, cand starts at byte 320.
  sd->cand = reinterpret_cast<int32_t *>(block + 4 * need);
  sd->capacity = int32_t(need);
  return 0;
}

// A handle check for the functions of the working-LP interface.
int check_sift(const vntenv *env, const siftstate *s) {
  if (int st = env_check_handles(env, nullptr)) return st;
  if (!s) return VNTERR_NULL_POINTER;
  return env_check_handles(env, s->sifted);
}

// Working objective value (no offset); 1217 when the working problem has no solution.
int work_objval(vntenv *env, siftstate *s, double *obj) {
  if (!s->work || !prob_has_solution(s->work)) return VNTERR_NO_SOLN;
  // Asks for the objective alone: the null arrays go with the empty ranges 0..-1.
  int st = prob_get_solution(env, s->work, nullptr, obj, nullptr, nullptr, nullptr, nullptr, 0, -1, 0, -1);
  return st < 0 ? -st : st;
}

// Problem queries may report an error as a negative status; the interface passes on the positive
// code.
int pos(int st) { return st < 0 ? -st : st; }

// A range query of the interface: checks, then the core.
template <class F>
int range_query(VNTCENVptr env, VNTSIFTptr s, const char *name, double *out, int begin, int end, bool rows, F core) {
  // An empty range (end < begin) succeeds before the core runs, so it needs neither an output
  // array nor a working solution. The core can rely on valid handles and on indices within the
  // rows or columns of the sifted problem.
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  int st = check_sift(env, s);
  if (st) return f.ret(st);
  if (!out && end >= begin) return f.ret(VNTERR_NULL_POINTER);
  const lpdata *d = s->sifted->lpdata;
  if (util_check_range(e, name, begin, end, 0, rows ? d->nrows : d->ncols)) return f.ret(VNTERR_INDEX_RANGE);
  if (end < begin) return f.ret(0);
  return f.run([&] { return core(e, s, out, begin, end); });
}

// Counting query of the interface: -1 without a word on bad handles.
template <class F> int count_query(VNTCENVptr env, VNTSIFTptr s, F get) {
  int r = check_sift(env, s) ? -1 : get(s);
  mem_thread_cache_release();
  return r;
}

// The working problem's solution queries need a solution (1217 without).
int need_soln(const siftstate *s) { return s->work && prob_has_solution(s->work) ? 0 : VNTERR_NO_SOLN; }

int work_pi(vntenv *env, siftstate *s, double *pi, int begin, int end) {
  if (int st = need_soln(s)) return st;
  return pos(prob_get_pi(env, s->work, pi, begin, end));
}

}  // namespace

// ---- working-LP interface ---------------------------------------------------------------

int sift_objval(vntenv *env, siftstate *s, double *obj) {
  double v = 0.0;
  if (int st = work_objval(env, s, &v)) return st;
  *obj = s->phase == 1 ? v : v + s->objoffset;
  return 0;
}

// Columns in the working problem take its own reduced cost through posmap; the others are priced
// out here as cost minus duals times column. In phase 1 the cost counts as zero. With cost 5,
// entries 2 and 1 and duals 1 and 3, the result is 5 - 2 - 3 = 0 in phase 2 and -5 in phase 1.
int sift_full_dj(vntenv *env, siftstate *s, double *dj, int begin, int end) {
  if (int st = check_sift(env, s)) return st;
  if (int st = need_soln(s)) return st;
  const lpdata *d = s->sifted->lpdata;
  const int m = d->nrows;
  if (uint64_t(m) + uint64_t(s->listlen) > uint64_t(INT32_MAX)) return VNTERR_NO_MEMORY;
  // The extra entry keeps both vectors non-empty when there are no rows or no working columns; the
  // queries below are skipped in those cases, as their last index would be -1.
  std::vector<double> pi(size_t(m) + 1), wdj(size_t(s->listlen) + 1);
  if (m > 0)
    if (int st = pos(prob_get_pi(env, s->work, pi.data(), 0, m - 1))) return st;
  if (s->listlen > 0)
    if (int st = pos(prob_get_dj(env, s->work, wdj.data(), 0, s->listlen - 1))) return st;
  const double f = s->phase == 1 ? 0.0 : 1.0;
  uint64_t work = 0;
  for (int j = begin; j <= end; ++j) {
    if (s->posmap[j] >= 0) {
      dj[j - begin] = wdj[size_t(s->posmap[j])];
      continue;
    }
    double v = d->obj[j] * f;
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) v -= pi[size_t(d->matind[p])] * d->matval[p];
    dj[j - begin] = v;
    work += uint64_t(d->matcnt[j]);
  }
  env_charge(env, work + uint64_t(end - begin + 1));
  return 0;
}

// Only basic columns need the working solution; a nonbasic one is rebuilt from its status and the
// sifted problem's bounds. A basic column must therefore have a position in posmap. The bounds are
// the original ones, even while a perturbation is active.
int sift_full_x(vntenv *env, siftstate *s, double *x, int begin, int end) {
  if (int st = need_soln(s)) return st;
  const lpdata *d = s->sifted->lpdata;
  std::vector<double> wx(size_t(s->listlen) + 1);
  if (s->listlen > 0)
    if (int st = pos(prob_get_x(env, s->work, wx.data(), 0, s->listlen - 1))) return st;
  for (int j = begin; j <= end; ++j) {
    switch (s->colstat[j]) {
      case VSTAT_BASIC: x[j - begin] = wx[size_t(s->posmap[j])]; break;
      case VSTAT_LOWER: x[j - begin] = d->lb[j]; break;
      case VSTAT_UPPER: x[j - begin] = d->ub[j]; break;
      default: x[j - begin] = 0.0;
    }
  }
  env_charge(env, uint64_t(end - begin + 1) + uint64_t(s->listlen));
  return 0;
}

int sift_full_slack(vntenv *env, siftstate *s, double *slack, int begin, int end) {
  if (int st = need_soln(s)) return st;
  return pos(prob_get_slack(env, s->work, slack, begin, end));
}

// The working problem is flagged as changed only if the list really grew, so a request that adds
// nothing leaves the flag and counter alone. A request {4, -2, 7} is passed on as {4, 7}.
int sift_api_addcols(siftstate *s, const int *list, int cnt) {
  if (cnt <= 0) return 0;
  // Only sifted columns may be requested; artificials are the record's own.
  std::vector<int32_t> keep;
  for (int k = 0; k < cnt; ++k)
    if (list[k] >= 0) keep.push_back(list[k]);
  const int before = s->listlen;
  if (int st = sift_add_columns(s, keep.data(), int(keep.size()), env_clock(s->env))) return st;
  if (s->listlen != before) {
    s->changed = 1;
    s->added += s->listlen - before;
  }
  return 0;
}

// Mirrors sift_api_addcols, with the count taken from how far the list shrank, but hands the
// request on unfiltered.
int sift_api_delcols(siftstate *s, const int *list, int cnt) {
  if (cnt <= 0) return 0;
  const int before = s->listlen;
  if (int st = sift_remove_columns(s, list, cnt, env_clock(s->env))) return st;
  if (s->listlen != before) {
    s->changed = 1;
    s->removed += before - s->listlen;
  }
  return 0;
}

// Setting the method already in use must not mark the working problem as changed.
void sift_api_setmethod(siftstate *s, int method) {
  if (method == s->workalg) return;
  s->workalg = method;
  s->changed = 1;
}

extern "C" {

int VNTsiftgetnumrows(VNTCENVptr env, VNTSIFTptr s) {
  return count_query(env, s, [](siftstate *q) { return q->sifted->lpdata->nrows; });
}
int VNTsiftgetnumcols(VNTCENVptr env, VNTSIFTptr s) {
  return count_query(env, s, [](siftstate *q) { return q->sifted->lpdata->ncols; });
}
int VNTsiftgetphase(VNTCENVptr env, VNTSIFTptr s) {
  return count_query(env, s, [](siftstate *q) { return q->phase; });
}

int VNTsiftgetobjval(VNTCENVptr env, VNTSIFTptr s, double *objval_p) {
  api_frame f(env);
  if (int st = check_sift(env, s)) return f.ret(st);
  if (!objval_p) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return sift_objval(const_cast<vntenv *>(env), s, objval_p); });
}

int VNTsiftgetdj(VNTCENVptr env, VNTSIFTptr s, double *dj, int begin, int end) {
  return range_query(env, s, "VNTsiftgetdj", dj, begin, end, false, sift_full_dj);
}
int VNTsiftgetx(VNTCENVptr env, VNTSIFTptr s, double *x, int begin, int end) {
  return range_query(env, s, "VNTsiftgetx", x, begin, end, false, sift_full_x);
}
int VNTsiftgetpi(VNTCENVptr env, VNTSIFTptr s, double *pi, int begin, int end) {
  return range_query(env, s, "VNTsiftgetpi", pi, begin, end, true, work_pi);
}
int VNTsiftgetslack(VNTCENVptr env, VNTSIFTptr s, double *slack, int begin, int end) {
  return range_query(env, s, "VNTsiftgetslack", slack, begin, end, true, sift_full_slack);
}

int VNTsiftaddcols(VNTENVptr env, VNTSIFTptr s, const int *list, int cnt) {
  api_frame f(env);
  if (int st = check_sift(env, s)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (cnt > 0 && !list) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return sift_api_addcols(s, list, cnt); });
}

int VNTsiftdelcols(VNTENVptr env, VNTSIFTptr s, const int *list, int cnt) {
  api_frame f(env);
  if (int st = check_sift(env, s)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (cnt > 0 && !list) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return sift_api_delcols(s, list, cnt); });
}

int VNTsiftsetmethod(VNTENVptr env, VNTSIFTptr s, int method) {
  api_frame f(env);
  if (int st = check_sift(env, s)) return f.ret(st);
  sift_api_setmethod(s, method);
  return f.ret(0);
}

}  // extern "C"

// ---- step slot ----------------------------------------------------------------------------

int sift_set_step(siftstate *s, sift_step_fn fn, void *data) {
  if (s->step == sift_default_step && fn != sift_default_step) {
    // A null fn also comes through here when the default is installed, so reinstalling it drops
    // the old weights.
    auto *sd = static_cast<siftstepdata *>(s->stepdata);
    step_data_free(&sd);
    s->step = nullptr;
    s->stepdata = nullptr;
  }
  if (fn) {
    s->step = fn;
    s->stepdata = data;
    return 0;
  }
  auto *sd = static_cast<siftstepdata *>(mem_calloc(1, sizeof(siftstepdata)));
  if (!sd) return VNTERR_NO_MEMORY;
  s->step = sift_default_step;
  s->stepdata = sd;
  return 0;
}

void sift_get_step(const siftstate *s, sift_step_fn *fn, void **data) {
  if (fn) *fn = s->step;
  if (data) *data = s->stepdata;
}

// Quickselect: afterwards the first k entries of idx have the k smallest keys, in no particular
// order. Keys {5, 1, 4, 2} with idx {0, 1, 2, 3} and k = 2 give idx {1, 3, 2, 0}. Nothing moves if
// k <= 0 or k >= n.
void sift_select_smallest(int32_t *idx, int n, int k, const double *key, detclock *clock) {
  int lo = 0, hi = n - 1;
  uint64_t work = 0;
  while (k > 0 && k < n && lo < hi) {
    const double piv = key[idx[lo + (hi - lo) / 2]];
    int i = lo, j = hi;
    while (i <= j) {
      while (key[idx[i]] < piv) ++i;
      while (key[idx[j]] > piv) --j;
      if (i <= j) std::swap(idx[i++], idx[j--]);
      ++work;
    }
    // Only the side containing position k - 1 is partitioned further. If that position falls
    // between j and i, it holds the pivot value and the selection is complete.
    work += uint64_t(hi - lo + 1);
    // idx[lo..j] <= piv <= idx[i..hi]
    if (k - 1 <= j)
      hi = j;
    else if (k - 1 >= i)
      lo = i;
    else
      break;
  }
  detclock_charge(clock, work + 1);
}

namespace {

// Adds candidates to take per step by the full problem's column count.
int add_target(int n) {
  // (smallest column count, columns to add) from the largest down.
  static constexpr struct {
    int from, add;
  } k_targets[] = {{10000000, 20000}, {1000000, 10000}, {100000, 5000}, {10000, 1000}, {0, 500}};
  // The first match wins, so the table must stay in descending order: 250000 columns give 5000.
  for (const auto &t : k_targets)
    if (n >= t.from) return t.add;
  return 500;
}

// One pricing round: price all columns, collect entering and leaving candidates, trim both lists,
// update the weights, then change the working problem through the interface functions. Phase 0
// only prepares the weights and must come first, because later phases divide by them.
int default_step_body(siftstepdata *sd, vntenv *env, siftstate *s) {
  const lpdata *d = s->sifted->lpdata;
  const int m = d->nrows, n = d->ncols;
  detclock *clock = env_clock(env);
  int a = s->workalg;
  const int phase = s->phase;
  // Signed reduced costs make one pair of tests serve both senses: for a maximization (objsen -1)
  // a reduced cost of 3 becomes -3 and is attractive at the lower bound.
  const double e = phase == 1 ? 1.0 : double(d->objsen);
  const double p = env->gen->EPRHS, t = env->gen->EPOPT;
  // Thresholds: an outside column enters when its signed reduced cost is
  // below tm (at its lower bound) or above tp (at its upper bound). After
  // phase-2 iterations a renewed phase 1 prices with a far smaller margin.
  double tp = t, tm = -t;
  if (phase == 1) {
    // With EPOPT at 1e-6, the margin is 1e-9 in a first phase 1 and 1e-22 in a renewed one, where
    // practically any reduced cost of the right sign lets a column in.
    const double f = s->itcnt > s->phase1cnt ? 1e-16 : 0.001;
    tp = t * f;
    tm = -(t * f);
  }
  if (phase == 0) {
    if (int st = step_data_grow(sd, int64_t(m) + n)) return st;
    // The floor keeps columns with zero cost from causing a division by zero in the score.
    for (int j = 0; j < n; ++j) sd->weight[j] = std::max(1e-10, std::fabs(d->obj[j]));
    sd->lastphase = 0;
    return 0;
  }
  // The arrays are indexed by full column except x, which goes by working position; reading it
  // below relies on listlen not exceeding the capacity.
  if (int st = step_data_grow(sd, int64_t(m) + n)) return st;
  // 1. Reduced costs, working values and statuses, bounds.
  if (n > 0)
    if (int st = sift_full_dj(env, s, sd->dj, 0, n - 1)) return st;
  if (s->listlen > 0)
    if (int st = pos(prob_get_x(env, s->work, sd->x, 0, s->listlen - 1))) return st;
  // Stays empty when the working problem has no basis; the scan then judges by values against
  // bounds instead of by statuses.
  std::vector<int> wst;
  if (prob_has_basis(s->work)) {
    wst.assign(size_t(s->listlen), 0);
    if (int st = pos(prob_get_base(env, s->work, wst.data(), nullptr))) return st;
  }
  // An active perturbation has put its shifted bounds into the working problem, so its values must
  // be compared with those.
  const bool pert = sift_pert_active(&s->pert);
  const double *lb = pert ? s->pertlb : d->lb, *ub = pert ? s->pertub : d->ub;
  // 2., 3.
  const int K = add_target(n);
  // Columns are considered for removal only in the first step after a phase change; other steps
  // only add.
  const bool phasechanged = phase != sd->lastphase;
  sd->lastphase = phase;
  // 4. Scan.
  int nadd = 0, nrem = 0;
  for (int j = 0; j < n; ++j) {
    const double w = e * sd->dj[j];
    const int k = s->posmap[j];
    const int cs = s->colstat[j];
    if (k < 0) {
      if ((w < tm && (cs == VSTAT_LOWER || cs == VSTAT_FREE)) || (w > tp && (cs == VSTAT_UPPER || cs == VSTAT_FREE)))
        sd->cand[nadd++] = j;
    } else if (phasechanged && k >= s->removalmark) {
      // Positions below removalmark are never offered for removal. A column goes if it rests at a
      // bound and its reduced cost clearly holds it there.
      bool rem;
      if (!wst.empty())
        rem = (wst[size_t(k)] == VSTAT_LOWER && w > tp) || (wst[size_t(k)] == VSTAT_UPPER && w < tm);
      else
        rem = (sd->x[k] <= lb[j] + p && w > tp) || (sd->x[k] >= ub[j] - p && w < tm);
      // Filled from the end: with n = 10 the first removal goes to slot 9, the next to 8. A column
      // joins at most one of the two lists, so they cannot overlap.
      if (rem) sd->cand[n - 1 - nrem++] = j;
    }
  }
  detclock_charge(clock, uint64_t(n) + 1);
  // 5. Method switch of a barrier working problem when few columns price out.
  if (a == 0 || a == 4 || a == 5) {
    a = 4;
    // With 1280 rows the switch happens below 1280 / 128 + 2 = 12 candidates, unless crossalg is
    // -1. The step then ends without adding or removing columns; clearing lastphase lets the next
    // step look for removals again.
    if (s->crossalg != -1 && nadd < m / 128 + 2) {
      sd->lastphase = 0;
      return -VNTsiftsetmethod(env, s, s->crossalg == 0 ? 1 : s->crossalg);
    }
  }
  // Negative, so that the smallest score marks the largest weighted reduced cost per column entry.
  // Reduced cost -6, weight 2 and 2 entries give -3 / 3 = -1.
  auto score = [&](int j) { return -std::fabs(sd->dj[j] / sd->weight[j]) / double(d->matcnt[j] + 1); };
  // 6. At most K entering columns.
  if (nadd > K) {
    for (int k = 0; k < nadd; ++k) sd->score[sd->cand[k]] = score(sd->cand[k]);
    sift_select_smallest(sd->cand, nadd, K, sd->score, clock);
    nadd = K;
  }
  // 7. 90 percent of the removal candidates.
  int32_t *rem = sd->cand + (n - nrem);
  if (nrem > 0) {
    for (int k = 0; k < nrem; ++k) sd->score[rem[k]] = score(rem[k]);
    // Despite its name, the number of columns that will be removed, those with the largest
    // weighted reduced costs. It rounds down: 25 candidates give 22, and a single one gives 0.
    const int keep = int(0.9 * nrem);
    sift_select_smallest(rem, nrem, keep, sd->score, clock);
    nrem = keep;
  }
  // 8. Weights.
  auto dtrue = [&](int j) { return phase == 1 ? sd->dj[j] + d->obj[j] : sd->dj[j]; };
  // Largest step in [0, 1] at which (1 - om) * weight still covers om * D for every entering
  // column. Weight 2 and D = 6 give 2 / 8 = 0.25, where both sides are 1.5. Without entering
  // columns it stays 1 and the old weights are dropped entirely.
  double om = 1.0;
  for (int k = 0; k < nadd; ++k) {
    const int j = sd->cand[k];
    const double D = std::fabs(dtrue(j)), wj = sd->weight[j];
    if (om * (D + wj) > wj) om = wj / (D + wj);
  }
  // Blends each old weight with the new reduced cost. A column at its lower bound loses weight on
  // a negative value and gains on a positive one, the reverse holds at the upper bound, and a free
  // column loses either way. In the example above the entering column falls to 1.5 - 1.5 = 0 and
  // is lifted to the floor.
  for (int j = 0; j < n; ++j) {
    double &wj = sd->weight[j];
    wj *= 1.0 - om;
    if (s->posmap[j] < 0) {
      const double dl = dtrue(j);
      const int cs = s->colstat[j];
      const bool up = cs == VSTAT_UPPER || cs == VSTAT_FREE, down = cs == VSTAT_LOWER || cs == VSTAT_FREE;
      if (dl < 0)
        wj += down ? om * dl : -om * dl;
      else
        wj += up ? -om * dl : om * dl;
    } else {
      wj += om * std::fabs(sd->dj[j]);
    }
    wj = std::max(1e-10, wj);
  }
  detclock_charge(clock, uint64_t(n) + uint64_t(nadd) + 1);
  // 9. Hand the choice to the working problem.
  if (int st = VNTsiftdelcols(env, s, rem, nrem)) return -st;
  if (int st = VNTsiftaddcols(env, s, sd->cand, nadd)) return -st;
  if (int st = VNTsiftsetmethod(env, s, a)) return -st;
  return 0;
}

}  // namespace

int sift_default_step(vntenv *env, siftstate *s, int64_t, void *data) {
  return default_step_body(static_cast<siftstepdata *>(data), env, s);
}

// ---- perturbation -------------------------------------------------------------------------

int sift_perturb_track(siftperturb *p, detclock *) {
  siftstate *s = p->state;
  if (sift_pert_active(p)) return 0;
  if (s->phase != p->lastphase) {
    p->stallcount = 0;
    p->lastphase = s->phase;
    // Far from any normal objective, so the first value after a phase change registers as progress
    // rather than as a stall.
    p->lastobj = 1e75;
    return 0;
  }
  double obj = 0.0;
  // Without a working solution there is no progress to note.
  if (!s->work || !prob_has_solution(s->work)) return 0;
  if (int st = sift_objval(s->env, s, &obj)) return st;
  if (std::fabs(obj - p->lastobj) > p->magnitude) {
    p->stallcount = 0;
    p->lastobj = obj;
  } else if (p->stallcount < p->window) {
    // The reference moves along, so slow drift made of small moves still counts as a stall.
    p->lastobj = obj;
    p->stallcount++;
  }
  return 0;
}

int sift_perturb_start(siftperturb *p, detclock *clock) {
  siftstate *s = p->state;
  if (sift_pert_active(p) || p->stallcount < p->window) return 0;
  vntenv *env = s->env;
  const lpdata *d = s->sifted->lpdata;
  const int n = d->ncols;
  uint64_t bytes = 0;
  if (2 * int64_t(n) > INT32_MAX || !mem_sum_sizes(&bytes, {{sizeof(double), 2 * uint64_t(n)}}))
    return VNTERR_NO_MEMORY;
  // Both bound arrays share one block that starts at pertlb; the fallback size avoids a request
  // for zero bytes when there are no columns.
  auto *blk = static_cast<double *>(mem_alloc(bytes ? bytes : sizeof(double)));
  if (!blk) return VNTERR_NO_MEMORY;
  s->pertlb = blk;
  s->pertub = blk + n;
  for (int i = 0; i < n; ++i) {
    // Only finite bounds of columns now in the working problem are shifted. The rest keep their
    // exact original value, by which sift_perturb_bounds_for later recognizes a bound still to be
    // shifted.
    const bool in = s->posmap[i] >= 0;
    s->pertlb[i] = (in && d->lb[i] > -k_inf) ? d->lb[i] - util_random_double(env) * p->magnitude : d->lb[i];
    s->pertub[i] = (in && d->ub[i] < k_inf) ? d->ub[i] + util_random_double(env) * p->magnitude : d->ub[i];
  }
  detclock_charge(clock, 2 * uint64_t(n) + 1);
  // An existing working problem must receive the new bounds too. It is addressed by working
  // position k, and artificials (negative entries) keep their bounds.
  if (s->work) {
    std::vector<int32_t> ind;
    std::vector<double> lo, hi;
    for (int32_t k = 0; k < s->listlen; ++k) {
      const int32_t j = s->list[k];
      if (j < 0) continue;
      ind.push_back(k);
      lo.push_back(s->pertlb[j]);
      hi.push_back(s->pertub[j]);
    }
    if (!ind.empty()) {
      std::vector<char> lu(ind.size(), 'L');
      int st = prob_chgbds(env, s->work, int64_t(ind.size()), ind.data(), lu.data(), lo.data());
      if (st == 0) {
        lu.assign(ind.size(), 'U');
        st = prob_chgbds(env, s->work, int64_t(ind.size()), ind.data(), lu.data(), hi.data());
      }
      if (st) return pos(st);
    }
  }
  // The next perturbation is smaller and needs a longer stall. Starting and removing each apply
  // this: magnitude 0.001 and window 10 become 0.0005 and 20 here, then 0.00025 and 40 on removal.
  // Columns entering meanwhile are shifted with the already halved magnitude.
  p->magnitude *= 0.5;
  p->window *= 2;
  p->stallcount = 0;
  p->lastphase = s->phase;
  p->lastobj = 1e75;
  if (env->gen->SIFTALG == 0 && s->workalg != kSiftAutoWorkAlg) s->workalg = kSiftAutoWorkAlg;
  if (env->gen->SIFTDISPLAY != 0) msg_print(env->resch, "Sifting perturbation started\n");
  return 0;
}

// Does nothing unless a perturbation is active. The perturbation is cleared before the objective
// is reset, and the status of that reset is the result.
int sift_perturb_remove(siftperturb *p, detclock *clock) {
  siftstate *s = p->state;
  if (!sift_pert_active(p)) return 0;
  sift_pert_clear(p);
  p->window *= 2;
  p->magnitude *= 0.5;
  if (s->env->gen->SIFTDISPLAY != 0) msg_print(s->env->resch, "Removing sifting perturbation\n");
  return sift_reset_objective(s, clock);
}

// Supplies working bounds for the listed columns, the perturbed ones while a perturbation is
// active. A finite bound still equal to the original is shifted now and stored, so later requests
// for that column get the same value.
void sift_perturb_bounds_for(siftperturb *p, const int32_t *list, int n, double *lb, double *ub, detclock *clock) {
  siftstate *s = p->state;
  const lpdata *d = s->sifted->lpdata;
  const bool pert = sift_pert_active(p);
  for (int k = 0; k < n; ++k) {
    const int32_t j = list[k];
    // Artificials have no entry in the sifted problem's arrays, so they must be caught before
    // indexing; both of their bounds are given as 0.
    if (j < 0) {
      lb[k] = 0.0;
      continue;
    }
    if (pert && s->pertlb[j] == d->lb[j] && d->lb[j] > -k_inf)
      s->pertlb[j] = d->lb[j] - util_random_double(s->env) * p->magnitude;
    lb[k] = pert ? s->pertlb[j] : d->lb[j];
  }
  // Upper bounds follow in a second pass, so the random numbers for all lower bounds are drawn
  // first; merging the loops would change the sequence.
  for (int k = 0; k < n; ++k) {
    const int32_t j = list[k];
    if (j < 0) {
      ub[k] = 0.0;
      continue;
    }
    if (pert && s->pertub[j] == d->ub[j] && d->ub[j] < k_inf)
      s->pertub[j] = d->ub[j] + util_random_double(s->env) * p->magnitude;
    ub[k] = pert ? s->pertub[j] : d->ub[j];
  }
  detclock_charge(clock, 2 * uint64_t(n) + 1);
}
