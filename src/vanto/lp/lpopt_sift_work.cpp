// The sifting record and its working problem: building it, moving columns
// in and out with the incremental fold of outside columns into the
// right-hand sides and the objective offset, the resets, and the sifting
// iteration counters.
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "lp/lpopt_sift.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

namespace {

constexpr double k_inf = PROB_INFBOUND;
// Above this total of folded magnitudes the right-hand sides are recomputed.
constexpr double k_refold = 1e6;

void free_hook(vntenv *env, vntlp *lp) { sift_free_work(env, lp); }

void install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_sift] = free_hook; });
}

// Installed while the library loads, before a thread of the host process
// can make or solve a problem: the process-wide hook table is written once
// and only read afterwards, so environments in several threads share it safely.
[[maybe_unused]] const bool g_hooks_installed = (install_hooks(), true);

const lpdata *sdata(const siftstate *s) { return s->sifted->lpdata; }

int nrows_of(const siftstate *s) { return sdata(s)->nrows; }

// Adds f times column j of the sifted problem to r.
void axpy_column(const lpdata *d, int32_t j, double f, double *r) {
  for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) r[d->matind[p]] += f * d->matval[p];
}

// Stores new working right-hand sides: current values plus r (add) or r alone (replace).
int store_rhs(siftstate *s, std::vector<double> &r, bool add) {
  const int m = nrows_of(s);
  if (m == 0) return 0;
  std::vector<int32_t> ind(size_t(m), 0);
  for (int i = 0; i < m; ++i) ind[size_t(i)] = i;
  if (add) {
    std::vector<double> cur(size_t(m), 0.0);
    if (int st = prob_get_rhs(s->env, s->work, cur.data(), 0, m - 1)) return st;
    for (int i = 0; i < m; ++i) r[size_t(i)] += cur[size_t(i)];
  }
  return prob_chgrhs(s->env, s->work, m, ind.data(), r.data());
}

// Folds the given sifted columns into (sign -1, leaving) or out of (sign +1,
// entering) the right-hand sides and the offset; recomputes everything when
// the folded magnitude would pass the limit.
int fold_columns(siftstate *s, const std::vector<int32_t> &cols, double sign, detclock *clock) {
  if (s->updmag > k_refold) return sift_reset_rhs(s, clock);
  const lpdata *d = sdata(s);
  std::vector<double> r(size_t(d->nrows), 0.0);
  double mag = 0.0, off = s->objoffset;
  bool any = false;
  for (int32_t j : cols) {
    const double v = sift_outside_value(s, j);
    if (v == 0.0) continue;
    axpy_column(d, j, sign * v, r.data());
    off -= sign * d->obj[j] * v;
    mag += std::fabs(v);
    any = true;
    detclock_charge(clock, uint64_t(d->matcnt[j]) + 1);
  }
  if (s->updmag >= 0.0 && s->updmag + mag > k_refold) return sift_reset_rhs(s, clock);
  if (s->updmag >= 0.0) s->updmag += mag;
  if (!any) return 0;
  if (int st = store_rhs(s, r, true)) return st;
  s->objoffset = off;
  return 0;
}

// The bounds of sifted column j, unperturbed.
double lower_of(const siftstate *s, int32_t j) { return sdata(s)->lb[j]; }
double upper_of(const siftstate *s, int32_t j) { return sdata(s)->ub[j]; }

}  // namespace

// A status that names an infinite bound, or a free status for a bounded
// column, is replaced by the value rule so that a column outside is never
// held at an infinite or out-of-bounds value.
int32_t sift_held_status(const siftstate *s, int32_t j, double x, int ws) {
  const double lb = lower_of(s, j), ub = upper_of(s, j);
  const bool hasl = lb > -k_inf, hasu = ub < k_inf;
  if (ws == VSTAT_LOWER && hasl) return VSTAT_LOWER;
  if (ws == VSTAT_UPPER && hasu) return VSTAT_UPPER;
  if (ws == VSTAT_FREE && !hasl && !hasu) return VSTAT_FREE;
  if (hasl && hasu) return (ub - x < x - lb) ? VSTAT_UPPER : VSTAT_LOWER;
  if (hasl) return VSTAT_LOWER;
  if (hasu) return VSTAT_UPPER;
  return VSTAT_FREE;
}

double sift_outside_value(const siftstate *s, int32_t j) {
  const bool pert = sift_pert_active(&s->pert);
  switch (s->colstat[j]) {
    case VSTAT_LOWER: return pert ? s->pertlb[j] : lower_of(s, j);
    case VSTAT_UPPER: return pert ? s->pertub[j] : upper_of(s, j);
    default: return 0.0;
  }
}

double sift_entry_cost(const siftstate *s, int32_t e) { return e < 0 ? 0.0 : sdata(s)->obj[e]; }

siftstate *sift_create_state(vntenv *env, vntlp *sifted, int startkind, int *status) {
  install_hooks();
  auto *s = static_cast<siftstate *>(mem_calloc(1, sizeof(siftstate)));
  if (!s) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  s->env = env;
  s->sifted = sifted;
  s->startkind = startkind;
  s->starttime = util_time(env);
  const int alg = env->gen->SIFTALG;
  s->workalg = (alg == 0 || alg == 5) ? kSiftAutoWorkAlg : alg;
  s->crossalg = env->bar->BARCROSSALG;
  s->outcome = SIFT_STOP;
  sift_pert_init(&s->pert, s);
  *status = sift_set_step(s, nullptr, nullptr);
  if (*status) sift_free_state(&s);
  return s;
}

void sift_free_state(siftstate **sp) {
  siftstate *s = *sp;
  if (!s) return;
  // A non-null function other than the default one releases the default step's data.
  sift_set_step(
      s, [](vntenv *, siftstate *, int64_t, void *) { return 0; }, nullptr);
  sift_pert_clear(&s->pert);
  mem_free(&s->list);
  s->posmap = s->colstat = nullptr;
  if (s->work) prob_free(s->env, &s->work);
  mem_free(sp);
}

void sift_free_work(vntenv *, vntlp *lp) {
  if (lp) sift_free_state(&lp->sift);
}

int sift_grow(siftstate *s) {
  const lpdata *d = sdata(s);
  const int64_t need = int64_t(d->nrows) + d->ncols;
  if (s->capacity >= need) return 0;
  uint64_t bytes = 0;
  if (need > INT32_MAX || !mem_sum_sizes(&bytes, {{sizeof(int32_t), uint64_t(need)},
                                                  {sizeof(int32_t), uint64_t(need)},
                                                  {sizeof(int32_t), uint64_t(need)}}))
    return VNTERR_NO_MEMORY;
  auto *block = static_cast<int32_t *>(mem_alloc(bytes));
  if (!block) return VNTERR_NO_MEMORY;
  int32_t *list = block, *pos = block + need, *stat = block + 2 * need;
  for (int64_t k = 0; k < need; ++k) {
    const bool old = k < s->capacity;
    list[k] = old ? s->list[k] : 0;
    pos[k] = old ? s->posmap[k] : -1;
    stat[k] = old ? s->colstat[k] : VSTAT_LOWER;
  }
  mem_free(&s->list);
  s->list = list;
  s->posmap = pos;
  s->colstat = stat;
  s->capacity = int32_t(need);
  return 0;
}

int sift_build_work(siftstate *s, detclock *clock) {
  vntenv *env = s->env;
  const lpdata *d = sdata(s);
  const int m = d->nrows;
  for (int32_t j = 0; j < d->ncols; ++j) {
    s->posmap[j] = -1;
    s->colstat[j] = d->lb[j] > -k_inf ? VSTAT_LOWER : (d->ub[j] >= k_inf ? VSTAT_FREE : VSTAT_UPPER);
  }
  s->listlen = 0;
  s->updmag = 0.0;
  s->objoffset = d->objoffset;
  int st = 0;
  s->work = prob_create_named(env, &st, d->name ? d->name : "");
  if (!s->work) return st ? st : VNTERR_NO_MEMORY;
  std::vector<double> rng;
  if (d->rngval) {
    rng.assign(d->rngval, d->rngval + m);
    for (int i = 0; i < m; ++i)
      if (d->rowscale && rng[size_t(i)] > -k_inf && rng[size_t(i)] < k_inf) rng[size_t(i)] /= d->rowscale[i];
  }
  if ((st = prob_newrows(env, s->work, m, d->rhs, d->sense, d->rngval ? rng.data() : nullptr, nullptr)) ||
      (st = prob_complete(env, s->work)))
    return st < 0 ? -st : st;
  std::vector<int32_t> art(size_t(m), 0);
  for (int i = 0; i < m; ++i) art[size_t(i)] = -1 - i;
  if ((st = sift_add_columns(s, art.data(), m, clock))) return st;
  if ((st = prob_chgobjsen(env, s->work, d->objsen))) return st < 0 ? -st : st;
  detclock_charge(clock, uint64_t(d->ncols) + uint64_t(m) + 1);
  return sift_reset_rhs(s, clock);
}

int sift_add_columns(siftstate *s, const int32_t *list, int n, detclock *clock) {
  const lpdata *d = sdata(s);
  if (n <= 0) return 0;
  if (int st = sift_grow(s)) return st;
  // Entries that can enter: artificials of the build, and sifted columns
  // outside the working problem, each once.
  std::vector<int32_t> keep, cols;
  keep.reserve(size_t(n));
  for (int k = 0; k < n; ++k) {
    const int32_t e = list[k];
    if (e < 0 ? (-1 - e < d->nrows && s->listlen + int(keep.size()) < d->nrows) : (e < d->ncols && s->posmap[e] < 0)) {
      if (e >= 0) {
        s->posmap[e] = s->listlen + int32_t(keep.size());
        cols.push_back(e);
      }
      keep.push_back(e);
    }
  }
  detclock_charge(clock, uint64_t(n) + 1);
  const int cnt = int(keep.size());
  if (cnt == 0) return 0;
  // 1. Append to the list.
  for (int k = 0; k < cnt; ++k) s->list[s->listlen + k] = keep[size_t(k)];
  s->listlen += cnt;
  // 2. Fold the entering columns out of the right-hand sides.
  if (int st = fold_columns(s, cols, 1.0, clock)) return st;
  // 3. Append them to the working problem.
  const size_t ncnt = static_cast<size_t>(cnt);
  std::vector<double> obj(ncnt), lb(ncnt), ub(ncnt), val;
  std::vector<int64_t> beg(ncnt + 1, 0);
  std::vector<int32_t> ind;
  for (int k = 0; k < cnt; ++k) {
    const int32_t e = keep[size_t(k)];
    beg[size_t(k)] = int64_t(ind.size());
    obj[size_t(k)] = s->phase == 1 ? 0.0 : sift_entry_cost(s, e);
    if (e < 0) {
      ind.push_back(-1 - e);
      val.push_back(1.0);
    } else {
      for (int64_t p = d->matbeg[e]; p < d->matbeg[e] + d->matcnt[e]; ++p) {
        ind.push_back(d->matind[p]);
        val.push_back(d->matval[p]);
      }
    }
  }
  sift_perturb_bounds_for(&s->pert, keep.data(), cnt, lb.data(), ub.data(), clock);
  detclock_charge(clock, uint64_t(ind.size()) + uint64_t(cnt));
  int st = prob_addcols(s->env, s->work, cnt, int64_t(ind.size()), obj.data(), beg.data(), ind.data(), val.data(),
                        lb.data(), ub.data(), nullptr);
  // The changes that follow address the new columns directly.
  if (st == 0) st = prob_complete(s->env, s->work);
  if (st) return st < 0 ? -st : st;
  // 4. In the working problem now.
  for (int32_t j : cols) s->colstat[j] = VSTAT_BASIC;
  return 0;
}

int sift_remove_columns(siftstate *s, const int32_t *list, int n, detclock *clock) {
  const lpdata *d = sdata(s);
  if (n <= 0 || !s->work) return 0;
  // Entry filter: only structural columns of the working problem, each once
  // (negative entries, columns outside and repeats are ignored).
  std::vector<int32_t> cols;
  std::vector<int32_t> del(size_t(s->listlen), 0);
  for (int k = 0; k < n; ++k) {
    const int32_t j = list[k];
    if (j < 0 || j >= d->ncols || s->posmap[j] < 0 || del[size_t(s->posmap[j])]) continue;
    del[size_t(s->posmap[j])] = 1;
    cols.push_back(j);
  }
  detclock_charge(clock, uint64_t(n) + 1);
  if (cols.empty()) return 0;
  // 2. Statuses of the leaving columns.
  std::vector<double> x(size_t(s->listlen), 0.0);
  if (prob_has_solution(s->work))
    if (int st = prob_get_x(s->env, s->work, x.data(), 0, s->listlen - 1)) return st < 0 ? -st : st;
  std::vector<int> cst;
  if (prob_has_basis(s->work)) {
    cst.assign(size_t(s->listlen), 0);
    if (int st = prob_get_base(s->env, s->work, cst.data(), nullptr)) return st < 0 ? -st : st;
  }
  for (int32_t j : cols) {
    const int32_t p = s->posmap[j];
    const int ws = cst.empty() || cst[size_t(p)] == VSTAT_BASIC ? -1 : cst[size_t(p)];
    s->colstat[j] = sift_held_status(s, j, x[size_t(p)], ws);
    s->posmap[j] = -1;
  }
  // 3. Delete them and renumber the survivors.
  if (int st = prob_delsetcols(s->env, s->work, del.data())) return st < 0 ? -st : st;
  for (int32_t p = 0; p < s->listlen; ++p) {
    const int32_t np = del[size_t(p)];
    if (np < 0) continue;
    const int32_t e = s->list[p];
    s->list[np] = e;
    if (e >= 0) s->posmap[e] = np;
  }
  s->listlen -= int32_t(cols.size());
  detclock_charge(clock, uint64_t(s->listlen) + 1);
  // 4. Fold the leaving columns into the right-hand sides.
  return fold_columns(s, cols, -1.0, clock);
}

int sift_reset_rhs(siftstate *s, detclock *clock) {
  const lpdata *d = sdata(s);
  std::vector<double> r(d->rhs, d->rhs + d->nrows);
  double off = d->objoffset, mag = 0.0;
  s->updmag = -1.0;
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (s->posmap[j] >= 0) continue;
    const double v = sift_outside_value(s, j);
    if (v == 0.0) continue;
    axpy_column(d, j, -v, r.data());
    off += d->obj[j] * v;
    mag += std::fabs(v);
    detclock_charge(clock, uint64_t(d->matcnt[j]));
  }
  detclock_charge(clock, uint64_t(d->ncols) + uint64_t(d->nrows) + 1);
  if (int st = store_rhs(s, r, false)) return st < 0 ? -st : st;
  s->objoffset = off;
  s->updmag = mag;
  return 0;
}

int sift_reset_bounds(siftstate *s, detclock *clock) {
  const lpdata *d = sdata(s);
  const int m = d->nrows;
  std::vector<int32_t> ind;
  std::vector<double> lo, hi;
  std::vector<char> lu;
  for (int32_t p = 0; p < s->listlen; ++p) {
    const int32_t e = s->list[p];
    if (e < 0 && s->phase == 1) continue;
    ind.push_back(p);
    lo.push_back(e < 0 ? 0.0 : d->lb[e]);
    hi.push_back(e < 0 ? 0.0 : d->ub[e]);
  }
  lu.assign(ind.size(), 'L');
  int st = ind.empty() ? 0 : prob_chgbds(s->env, s->work, int64_t(ind.size()), ind.data(), lu.data(), lo.data());
  if (st == 0 && !ind.empty()) {
    lu.assign(ind.size(), 'U');
    st = prob_chgbds(s->env, s->work, int64_t(ind.size()), ind.data(), lu.data(), hi.data());
  }
  if (st) return st < 0 ? -st : st;
  double off = d->objoffset;
  for (int32_t j = 0; j < d->ncols; ++j) {
    if (s->posmap[j] >= 0) continue;
    if (s->colstat[j] == VSTAT_LOWER) off += d->obj[j] * d->lb[j];
    if (s->colstat[j] == VSTAT_UPPER) off += d->obj[j] * d->ub[j];
  }
  s->objoffset = off;
  detclock_charge(clock, uint64_t(d->ncols) + 2 * uint64_t(s->listlen) + uint64_t(m) + 1);
  return 0;
}

int sift_reset_objective(siftstate *s, detclock *clock) {
  std::vector<int32_t> ind(size_t(s->listlen));
  std::vector<double> c(size_t(s->listlen));
  for (int32_t p = 0; p < s->listlen; ++p) {
    ind[size_t(p)] = p;
    c[size_t(p)] = sift_entry_cost(s, s->list[p]);
  }
  int st = s->listlen ? prob_chgobj(s->env, s->work, s->listlen, ind.data(), c.data()) : 0;
  if (st == 0) st = prob_chgobjsen(s->env, s->work, sdata(s)->objsen);
  if (st) return st < 0 ? -st : st;
  detclock_charge(clock, uint64_t(s->listlen) + 1);
  if ((st = sift_reset_bounds(s, clock))) return st;
  return sift_reset_rhs(s, clock);
}

void sift_pert_init(siftperturb *p, siftstate *s) {
  p->state = s;
  p->epopt = s->env->gen->EPOPT;
  p->window = 2;
  p->magnitude = 1e-6;
  p->stallcount = 2;
  p->lastphase = -1;
  p->lastobj = 1e75;
}

void sift_pert_clear(siftperturb *p) {
  siftstate *s = p->state;
  if (!s) return;
  mem_free(&s->pertlb);
  s->pertub = nullptr;
}

bool sift_pert_active(const siftperturb *p) { return p->state && p->state->pertlb; }

// ---- iteration counts -------------------------------------------------------------------

namespace {

int64_t sift_count(vntenv *env, vntlp *lp, int64_t lpsoln::*field) {
  int st = env_check_handles_redirect(env, &lp);
  if (st == 0 && !prob_has_soln_record(lp)) st = VNTERR_NO_SOLN;
  if (st) {
    err_report(env, &st);
    return 0;
  }
  return lp->soln->*field;
}

int count_entry(VNTCENVptr env, VNTCLPptr lp, int64_t (*core)(vntenv *, vntlp *)) {
  vntenv *e = const_cast<vntenv *>(env);
  const int64_t v = core(e, const_cast<vntlp *>(lp));
  const int r = env_check_handles(env, nullptr) == 0 ? err_narrow_count(e, v) : 0;
  mem_thread_cache_release();
  return r;
}

}  // namespace

int64_t sift_iteration_count(vntenv *env, vntlp *lp) { return sift_count(env, lp, &lpsoln::siftitcnt); }
int64_t sift_phase1_count(vntenv *env, vntlp *lp) { return sift_count(env, lp, &lpsoln::siftphase1cnt); }

extern "C" {
int VNTgetsiftitcnt(VNTCENVptr env, VNTCLPptr lp) { return count_entry(env, lp, sift_iteration_count); }
int VNTgetsiftphase1cnt(VNTCENVptr env, VNTCLPptr lp) { return count_entry(env, lp, sift_phase1_count); }
}
