// The solution pool's records: creation, freeing, counters, the
// out-of-date mark, and the write side (duplicate index, filters,
// replacement rules, pruning by the objective gap, room fitting).
#include "mip/mip_pool.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <numeric>
#include <vector>

#include "base/env.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_hash.h"
#include "base/util_nameset.h"
#include "mip/mip_data.h"
#include "mip/mip_sos.h"
#include "mip/mip_state.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_values.h"
#include "problem/prob_add.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"

namespace {

// Stands for an objective not yet known. It lies above any ordinary objective value, so a filter
// holding it rejects nothing and the first solution replaces it.
constexpr double kNoBest = 1e20;

}  // namespace

// 'Z' marks columns of which only the zero or nonzero status matters when solutions are compared:
// those of type 'S' and the continuous members of SOS sets. The return value counts the columns
// other than 'C' and is the length of a pool's mean vector.
int32_t pool_build_coltype(const vntlp *lp, char *ct, int32_t n) {
  const lpdata *d = lp->lpdata;
  for (int32_t j = 0; j < n; ++j) {
    const char t = d->ctype && j < d->ncols ? d->ctype[j] : 'C';
    ct[j] = t == 'S' ? 'Z' : t;
  }
  if (d->sos)
    for (int64_t k = 0; k < d->sos->beg[d->sos->count]; ++k) {
      const int32_t j = d->sos->ind[k];
      if (j >= 0 && j < n && ct[j] == 'C') ct[j] = 'Z';
    }
  int32_t nint = 0;
  for (int32_t j = 0; j < n; ++j) nint += ct[j] != 'C';
  return nint;
}

namespace {

double filter_value(const poolfilter *f, const double *v, int32_t n) {
  // A filter without column entries reads the objective, which is stored right behind the n column
  // values. Vectors passed here therefore need n + 1 entries.
  if (f->count <= 0 || !f->ind) return v[n];
  double s = 0;
  for (int32_t k = 0; k < f->count; ++k) s += f->val[k] * v[f->ind[k]];
  return s;
}

// Tolerance of an objective filter around its best value; 1e20 or more
// means none.
double objective_tolerance(const poolfilter *f) {
  // The smaller of the two gaps decides. With best 100, absolute gap 5 and relative gap 0.1 the
  // candidates are about 5 and 10, so the tolerance is about 5.
  const double a = f->absgap + (1.0 + std::fabs(f->best)) * 1e-10;
  // A relative gap of 1e20 is passed on unmultiplied; times a best value near 0 it would shrink
  // and turn no limit into a tight one.
  const double r = f->relgap < 1e20 ? f->relgap * std::fabs(f->best) : f->relgap;
  return std::min(r, a);
}

bool filter_rejects(const poolfilter *f, const double *v, int32_t n) {
  switch (f->type) {
    case POOLF_RANGE: {
      const double x = filter_value(f, v, n);
      return x < f->lower || x > f->upper;
    }
    case POOLF_DIVERSITY: {
      // Without reference values there is no distance to measure, so the filter lets everything
      // pass.
      if (!f->refvals) return false;
      double d = 0;
      for (int32_t k = 0; k < f->count; ++k)
        d += (f->weights ? f->weights[k] : 1.0) * std::fabs(v[f->ind[k]] - f->refvals[k]);
      return d < f->lower || d > f->upper;
    }
    case POOLF_OBJ_MIN:
    case POOLF_OBJ_MAX: {
      double x = filter_value(f, v, n);
      // Maximization is handled by negation: best is held in the negated sense as well, and
      // smaller is better in both cases.
      if (f->type == POOLF_OBJ_MAX) x = -x;
      if (!(x > f->best)) return false;
      const double tol = objective_tolerance(f);
      return tol < 1e20 && x > f->best + tol;
    }
    default: return false;
  }
}

// Distance of a vector from the mean over the binaries; the other
// non-continuous columns add a random term.
double mean_distance(vntenv *env, const solnpool *p, const double *y) {
  // c runs over the columns other than 'C' and is the position in the mean vector; mean_add,
  // mean_remove and pool_compute_mean must step through the columns in the same way. Each of these
  // columns that is not binary draws one random number, so the calls belong inside
  // with_pool_stream.
  double d = 0;
  int32_t c = 0;
  for (int32_t j = 0; j < p->ncols; ++j) {
    if (p->coltype[j] == 'C') continue;
    const double e = p->coltype[j] == 'B' ? y[j] - p->mean[c] : 0.25 * util_random_double(env);
    d += e * e;
    ++c;
  }
  return d;
}

// Runs f with the environment's generator set to the pool's stream, which
// is saved back afterwards; the environment's own stream is kept.
template <class F> auto with_pool_stream(vntenv *env, solnpool *p, F &&f) {
  const uint64_t saved = env->randstate;
  env->randstate = p->randstate;
  auto r = f();
  p->randstate = env->randstate;
  env->randstate = saved;
  return r;
}

// Names sit at the same positions as the solutions, so storing a solution has to add an entry even
// without a name. Pools without a name set skip this.
int store_name(solnpool *p, detclock *clock) { return p->names ? util_names_add(p->names, 1, nullptr, clock) : 0; }

// Call this while the solution still counts and its vector still exists. With count 3, mean 2 and
// a removed value of 3 the new mean is (6 - 3) / 2 = 1.5.
void mean_remove(solnpool *p, const double *v) {
  if (!p->mean) return;
  int32_t c = 0;
  for (int32_t j = 0; j < p->ncols; ++j) {
    if (p->coltype[j] == 'C') continue;
    p->mean[c] = p->count <= 1 ? 0.0 : (p->count * p->mean[c] - v[j]) / (p->count - 1);
    ++c;
  }
}

// The counterpart, called after count has been raised: with count now 3, mean 1.5 and a new value
// of 3 the result is (2 * 1.5 + 3) / 3 = 2.
void mean_add(solnpool *p, const double *v) {
  if (!p->mean) return;
  int32_t c = 0;
  for (int32_t j = 0; j < p->ncols; ++j) {
    if (p->coltype[j] == 'C') continue;
    p->mean[c] = p->count <= 0 ? 0.0 : ((p->count - 1) * p->mean[c] + v[j]) / p->count;
    ++c;
  }
}

// Returns the slot to give up, or -1 when the candidate itself should be turned away. Replacement
// by objective and the default rule spare slot 0 unless it is the only entry and an incumbent
// needs its place.
int32_t choose_victim(vntenv *env, solnpool *p, const double *cand, int incumbent, int *status) {
  *status = 0;
  if (p->replace == 1) {
    const double s = p->objsen == 1 ? 1.0 : -1.0;
    if (p->count == 1) return incumbent ? 0 : -1;
    // The search starts from the candidate's own objective, so a candidate worse than everything
    // in slots 1 and up yields -1. When minimizing with 5, 9 and 7 in slots 1 to 3 and a candidate
    // of 6, the scan picks slot 3, then slot 2, and returns 2. Ties go to the lower slot.
    double b = s * cand[p->ncols];
    int32_t v = -1;
    for (int32_t i = p->count - 1; i >= 1; --i) {
      const double o = s * p->sols[i][p->ncols];
      if (o >= b) {
        v = i;
        b = o;
      }
    }
    return v;
  }
  if (p->replace == 2) {
    // The mean is built only when this rule first needs it.
    if (!p->mean)
      if ((*status = pool_compute_mean(p, env_clock(env)))) return -1;
    return pool_diversity_victim(env, p, cand, incumbent);
  }
  // Deletions close the gap and new entries go to the end, so slot 1 is the one that has stood
  // behind slot 0 the longest.
  if (p->count > 1) return 1;
  return p->count == 1 && incumbent ? 0 : -1;
}

// Frees what the set holds but neither its lock nor the set itself, since pool_filters_free calls
// it with the lock taken.
void free_filter_set_parts(poolfilterset *s) {
  if (s->filters) {
    for (int32_t i = 0; i < s->count; ++i) pool_filter_free(&s->filters[i]);
    mem_free(&s->filters);
  }
  util_names_free(&s->names);
  mem_free(&s->coltype);
}

int sink_insert(void *pool, const double *x, int32_t n, double obj, int improves, int *result) {
  solnpool *p = static_cast<solnpool *>(pool);
  int outcome = 0;
  // Without a presolve record pool_insert copies p->ncols values straight from x, so a shorter
  // vector must stop here. With one, x belongs to the reduced problem and may be shorter. The
  // refusal is reported in *result, not as an error status.
  if (!p->lp->presolve && n < p->ncols) {
    // Not a vector of the problem's column space: nothing to store.
    if (result) *result = POOL_FAILED;
    return 0;
  }
  const int st = pool_insert(p->env, p->lp, p, x, 1, improves, obj, &outcome);
  if (result) *result = outcome;
  return st;
}

}  // namespace

void pool_free_problem_pool(vntenv *env, vntlp *lp) { pool_free(env, &lp->pool); }
void pool_free_problem_filters(vntenv *env, vntlp *lp) { pool_filters_free(env, &lp->poolfilters); }
int pool_marked_optimal(const vntlp *lp) { return pool_is_optimal(lp) ? 1 : 0; }

// A negative value means that the pool is switched off. Callers that store test for less than 1,
// while those that only keep marks or settings up to date test for less than 0.
int32_t pool_capacity(const vntenv *env) { return env->no_pool ? -1 : env->mip->SOLNPOOLCAPACITY; }

// ---- filters ------------------------------------------------------------------------

poolfilter *pool_filter_alloc(int32_t type, int32_t count, bool values, bool weights, bool refvals) {
  if (count < 0) count = 0;
  auto *f = static_cast<poolfilter *>(mem_calloc(1, sizeof(poolfilter)));
  if (!f) return nullptr;
  f->type = type;
  f->count = count;
  // The neutral range: until the caller narrows it, ordinary values pass.
  f->lower = -1e20;
  f->upper = 1e20;
  f->best = kNoBest;
  // At least one element per array, so that null can only mean a failed allocation. The arrays are
  // not initialised; the caller fills those it asked for.
  const size_t n = size_t(count > 0 ? count : 1);
  bool ok = (f->ind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * n))) != nullptr;
  if (ok && values) ok = (f->val = static_cast<double *>(mem_alloc(sizeof(double) * n))) != nullptr;
  if (ok && weights) ok = (f->weights = static_cast<double *>(mem_alloc(sizeof(double) * n))) != nullptr;
  if (ok && refvals) ok = (f->refvals = static_cast<double *>(mem_alloc(sizeof(double) * n))) != nullptr;
  // The return value relies on the pointer being null after the filter is freed.
  if (!ok) pool_filter_free(&f);
  return f;
}

void pool_filter_free(poolfilter **f) {
  if (!f || !*f) return;
  mem_free(&(*f)->ind);
  mem_free(&(*f)->val);
  mem_free(&(*f)->weights);
  mem_free(&(*f)->refvals);
  mem_free(f);
}

// The set owns the filter only when 0 is returned; after a failure the caller still has to free
// it. The lock is taken here.
int pool_filters_append(poolfilterset *set, poolfilter *f, const char *name, detclock *clock) {
  thr_lock_scope g(&set->lock);
  if (set->count >= set->capacity) {
    // Doubling 2^30 would overflow the 32-bit capacity, so growth ends there.
    if (set->capacity >= (1 << 30)) return VNTERR_NO_MEMORY;
    const int32_t cap = set->capacity > 0 ? 2 * set->capacity : 1;
    auto *nf = static_cast<poolfilter **>(mem_realloc(set->filters, sizeof(poolfilter *) * size_t(cap)));
    if (!nf) return VNTERR_NO_MEMORY;
    for (int32_t i = set->capacity; i < cap; ++i) nf[i] = nullptr;
    // Assigned only after the reallocation succeeded; on failure the set keeps its old array and
    // capacity.
    set->filters = nf;
    set->capacity = cap;
  }
  int st = 0;
  // Names are created with the first named filter. The filters already present then need entries
  // of their own, \"defobj\" for slot 0 and unnamed ones for the rest, so that name and filter
  // positions agree.
  if (name && !set->names) {
    const int32_t slots = set->count + 1;
    set->names = util_names_create(slots, 17 * int64_t(slots), 'f', 1, &st);
    if (!set->names) return st ? st : VNTERR_NO_MEMORY;
    const char *obj = "defobj";
    st = util_names_add(set->names, 1, &obj, clock);
    for (int32_t i = 1; !st && i < set->count; ++i) st = util_names_add(set->names, 1, nullptr, clock);
    if (st) {
      util_names_free(&set->names);
      return st;
    }
  }
  if (set->names) {
    if (name) {
      st = util_names_add(set->names, 1, &name, clock);
    } else {
      st = util_names_add(set->names, 1, nullptr, clock);
    }
    // The name goes in before the filter, so a failure here leaves the filter list unchanged.
    if (st) return st;
  }
  set->filters[set->count++] = f;
  return 0;
}

// Deleting 2 to 3 out of 6 filters moves 4 and 5 down to 2 and 3, clears slots 4 and 5 and leaves
// a count of 4. Names are deleted over the same range to keep the positions equal.
int pool_filters_delete_range(vntenv *env, poolfilterset *set, int32_t first, int32_t last) {
  (void)env;
  thr_lock_scope g(&set->lock);
  if (first < 0 || first > last || last >= set->count) return VNTERR_INDEX_RANGE;
  const int32_t k = last - first + 1;
  for (int32_t i = first; i <= last; ++i) {
    pool_filter_free(&set->filters[i]);
    ++set->deleted;
  }
  if (set->names) util_names_delete_range(set->names, first, last);
  for (int32_t i = last + 1; i < set->count; ++i) set->filters[i - k] = set->filters[i];
  for (int32_t i = set->count - k; i < set->count; ++i) set->filters[i] = nullptr;
  set->count -= k;
  return 0;
}

namespace {
poolfilter *new_objective_filter(int32_t objsen, double absgap, double relgap) {
  poolfilter *f = pool_filter_alloc(objsen == 1 ? POOLF_OBJ_MIN : POOLF_OBJ_MAX, 0, true, false, false);
  if (!f) return nullptr;
  // The small addition keeps a gap of 0 from rejecting solutions that differ from the best by
  // rounding alone.
  f->absgap = absgap + 1e-10;
  f->relgap = relgap + 1e-10;
  f->best = kNoBest;
  return f;
}
}  // namespace

// A set that is still empty gets its objective filter here, otherwise slot 0 is changed in place.
// pool_filters_append locks for itself, so the lock is taken here only for the update.
int pool_filters_set_gaps(poolfilterset *set, detclock *clock, double absgap, double relgap) {
  if (set->count == 0) {
    poolfilter *f = new_objective_filter(set->objsen, absgap, relgap);
    if (!f) return VNTERR_NO_MEMORY;
    if (int st = pool_filters_append(set, f, nullptr, clock)) {
      pool_filter_free(&f);
      return st;
    }
    return 0;
  }
  thr_lock_scope g(&set->lock);
  set->filters[0]->absgap = absgap + 1e-10;
  set->filters[0]->relgap = relgap + 1e-10;
  return 0;
}

// Any single filter is enough to reject, and a missing set rejects nothing. No lock is taken here.
int pool_filters_reject(const poolfilterset *set, const double *v, int32_t n) {
  if (!set) return 0;
  for (int32_t i = 0; i < set->count; ++i)
    if (set->filters[i] && filter_rejects(set->filters[i], v, n)) return 1;
  return 0;
}

int pool_origin_rejects(vntenv *env, vntlp *lp, const double *x, int *reject) {
  *reject = 0;
  if (!lp || !lp->poolorigin) return 0;
  // Map the point up through every presolve it came from.
  std::vector<double> cur(x, x + lp->lpdata->ncols), up;
  vntlp *top = lp;
  for (vntlp *o = lp->poolorigin; o; top = o, o = o->poolorigin) {
    // Without a presolve record the point cannot be mapped further, so it is not rejected.
    if (!o->presolve) return 0;
    up.assign(size_t(o->lpdata->ncols) + 1, 0.0);
    if (int st = pre_uncrush_x(env, o, up.data(), cur.data(), o->lpdata->ncols)) return st;
    up.resize(size_t(o->lpdata->ncols));
    cur.swap(up);
  }
  const poolfilterset *set = top->poolfilters;
  // A set with fewer than two filters has at most slot 0, which is not applied here.
  if (!set || set->count < 2) return 0;
  // The objective in the user's sense of the top problem, where its
  // filters read it; its objective filter (slot 0) is left to the reduced
  // search's own set.
  const lpdata *d = top->lpdata;
  const int32_t n = d->ncols;
  // Appended behind the column values, where filter_value looks for the objective.
  cur.push_back(pre_objective_from_x(top, cur.data(), env_clock(env)));
  for (int32_t i = 1; i < set->count && !*reject; ++i)
    if (set->filters[i] && filter_rejects(set->filters[i], cur.data(), n)) *reject = 1;
  return 0;
}

// ---- creation and freeing -----------------------------------------------------------------

int pool_filters_create(poolfilterset **out, vntenv *env, vntlp *lp) {
  mip_install_hooks();  // the problem frees the filters through it
  *out = nullptr;
  if (lp->poolfilters) {
    *out = lp->poolfilters;
    return 0;
  }
  // With no capacity the call succeeds and leaves *out null, so a caller must test the pointer as
  // well as the status.
  if (pool_capacity(env) < 1) return 0;
  auto *s = static_cast<poolfilterset *>(mem_calloc(1, sizeof(poolfilterset)));
  if (!s) return VNTERR_NO_MEMORY;
  s->ncols = lp->lpdata->ncols;
  s->objsen = lp->lpdata->objsen;
  s->epint = env->mip->EPINT;
  s->popintensity = -1;
  s->popstate = -1;
  if (int st = thr_lock_init(env, &s->lock)) {
    mem_free(&s);
    return st;
  }
  poolfilter *f = new_objective_filter(s->objsen, env->mip->SOLNPOOLAGAP, env->mip->SOLNPOOLGAP);
  // Failing to get the objective filter does not fail the creation: the set starts empty and
  // pool_filters_set_gaps adds the filter later.
  if (!f || pool_filters_append(s, f, nullptr, env_clock(env))) pool_filter_free(&f);
  s->coltype = static_cast<char *>(mem_alloc(size_t(s->ncols > 0 ? s->ncols : 1)));
  if (!s->coltype) {
    free_filter_set_parts(s);
    thr_lock_destroy(&s->lock);
    mem_free(&s);
    return VNTERR_NO_MEMORY;
  }
  pool_build_coltype(lp, s->coltype, s->ncols);
  detclock_charge(env_clock(env), 2 * uint64_t(s->ncols) + 1);
  lp->poolfilters = s;
  *out = s;
  return 0;
}

void pool_filters_free(vntenv *env, poolfilterset **sp) {
  (void)env;
  if (!sp || !*sp) return;
  poolfilterset *s = *sp;
  {
    // The inner block ends the lock scope before the lock is destroyed.
    thr_lock_scope g(&s->lock);
    free_filter_set_parts(s);
  }
  thr_lock_destroy(&s->lock);
  mem_free(sp);
}

int pool_create(solnpool **out, vntenv *env, vntlp *lp, int kind) {
  mip_install_hooks();  // the problem frees its pool through it
  *out = nullptr;
  const int32_t cap = pool_capacity(env);
  if (cap < 1) return 0;
  if (kind == POOL_PROBLEM && lp->pool) {
    *out = lp->pool;
    return 0;
  }
  mipstate *state = lp->mip ? lp->mip->state : nullptr;
  // An existing search pool is shared, except when the filter set's popstep is 2: then a new one
  // is built.
  if (kind == POOL_SEARCH && state && state->searchpool && !(lp->poolfilters && lp->poolfilters->popstep == 2)) {
    *out = static_cast<solnpool *>(state->searchpool);
    return 0;
  }
  // The other kinds copy their column count and types from the problem's pool, so that one must
  // exist first.
  if (kind != POOL_PROBLEM && !lp->pool) return VNTERR_NO_PROBLEM;
  void *mem = mem_calloc(1, sizeof(solnpool));
  if (!mem) return VNTERR_NO_MEMORY;
  // The memory comes from mem_calloc, so the object is constructed in place. It has to end with an
  // explicit destructor call followed by mem_free, never with delete.
  solnpool *p = new (mem) solnpool();
  p->kind = kind;
  p->ncols = kind == POOL_PROBLEM ? lp->lpdata->ncols : lp->pool->ncols;
  p->objsen = lp->lpdata->objsen;
  p->epint = env->mip->EPINT;
  p->epagap = env->mip->EPAGAP;
  p->epgap = env->mip->EPGAP;
  p->replace = env->mip->SOLNPOOLREPLACE;
  // Room is the allocated number of slots, not the limit; pool_insert enlarges it towards the
  // capacity when needed.
  p->room = std::min(cap, 1000);
  p->sink.pool = p;
  p->sink.insert = sink_insert;
  // Until the lock exists pool_free cannot be used, because it destroys the lock; this exit cleans
  // up by hand. Later failures go through pool_free.
  if (int st = thr_lock_init(env, &p->lock)) {
    p->~solnpool();
    mem_free(&mem);
    return st;
  }
  int st = 0;
  const size_t n = size_t(p->ncols > 0 ? p->ncols : 1);
  p->sols = static_cast<double **>(mem_calloc(size_t(p->room), sizeof(double *)));
  p->work_d = static_cast<double *>(mem_alloc(sizeof(double) * n));
  p->work_i = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * n));
  p->coltype = static_cast<char *>(mem_alloc(n));
  if (!p->sols || !p->work_d || !p->work_i || !p->coltype) st = VNTERR_NO_MEMORY;
  if (!st) {
    if (kind == POOL_PROBLEM) {
      p->nint = pool_build_coltype(lp, p->coltype, p->ncols);
    } else {
      std::memcpy(p->coltype, lp->pool->coltype, size_t(p->ncols));
      p->nint = lp->pool->nint;
    }
    // The callbacks receive the pool and read its column types and tolerance, so those must be set
    // before anything is looked up. The index refers to the stored vectors themselves, which
    // therefore have to leave it before they are freed.
    p->index = util_hash_create(p, pool_hash_solution, pool_same_solution, p->room, 0, &st);
    if (!p->index && !st) st = VNTERR_NO_MEMORY;
  }
  if (!st && kind == POOL_PROBLEM) {
    p->names = util_names_create(p->room, 10 * int64_t(p->room), 'p', 1, &st);
    if (!p->names && !st) st = VNTERR_NO_MEMORY;
  }
  if (st) {
    pool_free(env, &p);
    return st;
  }
  // Only the problem's own pool is attached here; any other kind must be kept by the caller.
  if (kind == POOL_PROBLEM) lp->pool = p;
  *out = p;
  return 0;
}

int pool_create_for_problem(solnpool **out, vntenv *env, vntlp *lp, int kind) {
  *out = nullptr;
  if (pool_capacity(env) < 1) return 0;
  if (!lp) return VNTERR_NO_PROBLEM;
  // pool_insert takes the filters from the problem, so the set is created ahead of the pool.
  if (!lp->poolfilters) {
    poolfilterset *s = nullptr;
    if (int st = pool_filters_create(&s, env, lp)) return st;
  }
  return pool_create(out, env, lp, kind);
}

void pool_free(vntenv *env, solnpool **pp) {
  if (!pp || !*pp) return;
  solnpool *p = *pp;
  // The index goes first, while the vectors it refers to still exist.
  util_hash_free(&p->index);
  if (p->sols)
    for (int32_t i = 0; i < p->count; ++i) mem_free(&p->sols[i]);
  mem_free(&p->sols);
  mem_free(&p->mean);
  mem_free(&p->work_d);
  mem_free(&p->work_i);
  mem_free(&p->coltype);
  util_names_free(&p->names);
  thr_lock_destroy(&p->lock);
  // Charged before the destructor, since it still reads the count.
  detclock_charge(env_clock(env), 1 + uint64_t(p->count > 0 ? p->count : 0));
  p->~solnpool();
  mem_free(pp);
}

solnpool *pool_search_of(vntlp *lp) {
  if (!lp || !lp->mip || !lp->mip->state) return nullptr;
  return static_cast<solnpool *>(lp->mip->state->searchpool);
}

void mip_pool_free_search(vntenv *env, mipstate *s) {
  if (!s || !s->searchpool) return;
  solnpool *p = static_cast<solnpool *>(s->searchpool);
  pool_free(env, &p);
  s->searchpool = nullptr;
}

const mipsolnsink *mip_pool_sink(mipstate *s) {
  if (!s || !s->searchpool) return nullptr;
  solnpool *p = static_cast<solnpool *>(s->searchpool);
  // sink_insert uses both the problem and the environment of the pool, so the sink is handed out
  // only once both are set.
  return p->lp && p->env ? &p->sink : nullptr;
}

int64_t mip_pool_log_count(const mipstate *s) {
  if (!s || !s->searchpool) return -1;
  solnpool *p = static_cast<solnpool *>(s->searchpool);
  thr_lock_scope g(&p->lock);
  return pool_total(p);
}

// ---- counters and marks ----------------------------------------------------------------

int32_t pool_num_solutions(const solnpool *p) { return p ? p->count : 0; }
int32_t pool_num_replaced(const solnpool *p) { return p ? p->replaced.load() : 0; }
int32_t pool_num_filtered(const solnpool *p) { return p ? p->filtered.load() : 0; }
bool pool_is_current(const vntlp *lp) { return lp && lp->pool && lp->pool->stale == 0; }
bool pool_is_optimal(const vntlp *lp) { return lp && lp->pool && lp->pool->optimal == 1; }
// Solutions taken over, held and replaced. The replaced counter also includes candidates that a
// full pool turned away; filtered ones and duplicates are not in the sum.
int64_t pool_total(const solnpool *p) { return p ? int64_t(p->inherited.load()) + p->count + p->replaced.load() : 0; }

void pool_reset_counters(solnpool *p) {
  if (!p) return;
  pool_reset_totals(p);
  p->optimal = 0;
  p->handoff = 0;
}

void pool_reset_totals(solnpool *p) {
  if (!p) return;
  p->replaced = 0;
  p->filtered = 0;
  p->inherited = 0;
}

void pool_filters_reset(poolfilterset *s) {
  if (!s) return;
  thr_lock_scope g(&s->lock);
  s->deleted = 0;
  s->popintensity = -1;
  s->popstate = -1;
  // Forgetting the best value stops the objective filters from measuring new solutions against an
  // earlier search.
  for (int32_t i = 0; i < s->count; ++i)
    if (s->filters[i] && (s->filters[i]->type == POOLF_OBJ_MIN || s->filters[i]->type == POOLF_OBJ_MAX))
      s->filters[i]->best = kNoBest;
}

void pool_mark_stale(vntenv *env, vntlp *lp, int level) {
  if (!env || pool_capacity(env) < 0 || !lp || !lp->pool) return;
  solnpool *p = lp->pool;
  // Level 0 clears the mark, even on a frozen pool. Other levels can only raise it: after 2, a
  // call with 1 changes nothing. A rise also withdraws the optimal mark.
  if (level == 0) {
    p->stale = 0;
    return;
  }
  if (p->frozen) return;
  if (level > p->stale) {
    p->stale = level;
    p->optimal = 0;
  }
}

int pool_stale_level(const vntlp *lp) { return lp && lp->pool ? lp->pool->stale : 0; }

// ---- duplicate index ----------------------------------------------------------------------

int32_t pool_hash_solution(void *pool, const void *vec, int32_t buckets) {
  const solnpool *p = static_cast<const solnpool *>(pool);
  // The table hands over a pointer to its key, which holds the vector.
  const double *x = static_cast<const double *>(static_cast<const hash_key *>(vec)->ptr);
  uint32_t h = 0;
  for (int32_t j = 0; j < p->ncols; ++j) {
    const char t = p->coltype[j];
    // Continuous columns are left out, as in pool_same_solution: two vectors that count as equal
    // should not be separated by a column the comparison ignores.
    if (t == 'C') continue;
    uint32_t key;
    if (t == 'Z') {
      // Only the zero status of the column counts for equality, so it is
      // all the hash may see.
      key = std::fabs(x[j]) > std::max(1e-10, p->epint) ? 1u : 0u;
    } else {
      // The nearest integer: values within the integrality tolerance of
      // each other meet in one bucket.
      const double r = std::nearbyint(x[j]);
      // Larger values do not fit a 64-bit integer, and converting them would be undefined, so they
      // share key 0. Negative values wrap to unsigned in a defined way.
      key = std::fabs(r) < 9.2e18 ? uint32_t(uint64_t(int64_t(r))) : 0u;
    }
    h = 31u * h + key;
  }
  return buckets > 0 ? int32_t(h % uint32_t(buckets)) : 0;
}

int pool_same_solution(void *pool, const void *va, const void *vb) {
  const solnpool *p = static_cast<const solnpool *>(pool);
  const double *a = static_cast<const double *>(static_cast<const hash_key *>(va)->ptr);
  const double *b = static_cast<const double *>(static_cast<const hash_key *>(vb)->ptr);
  // The same zero threshold as in pool_hash_solution. If the two differed, equal solutions could
  // land in different buckets and a duplicate would be missed.
  const double t = std::max(1e-10, p->epint);
  for (int32_t j = 0; j < p->ncols; ++j) {
    const char k = p->coltype[j];
    if (k == 'C') continue;
    if (k == 'Z') {
      if ((std::fabs(a[j]) <= t) != (std::fabs(b[j]) <= t)) return 0;
    } else if (std::fabs(a[j] - b[j]) > 2.0 * std::max((std::fabs(a[j]) + 1.0) * 1e-10, p->epint)) {
      return 0;
    }
  }
  const int32_t n = p->ncols;
  // The objective must agree under both gaps. With a relative gap of 1e-4, an absolute gap of 1e-6
  // and an objective of 100 the limits are about 0.01 and 1e-6, so 1e-6 decides. Equal integer
  // parts with clearly different objectives stay separate solutions.
  return std::fabs(a[n] - b[n]) <= std::min((p->epgap + 1e-10) * (std::fabs(a[n]) + 1.0), p->epagap + 1e-10);
}

// ---- deletion, mean, victims, pruning ---------------------------------------------------

void pool_delete_range(solnpool *p, poolfilterset *set, int32_t first, int32_t last, int count_filters,
                       detclock *clock) {
  // The requested start is kept because first is clamped below; the incumbent mark depends on
  // whether slot 0 was in the range.
  const int32_t asked = first;
  first = std::max(first, 0);
  last = std::min(last, p->count - 1);
  if (last < first || last < 0 || first > p->count) return;
  const int32_t k = last - first + 1;
  for (int32_t i = first; i <= last; ++i) {
    // Removed from the index before the vector is freed, because the index refers to it. The mean
    // is not adjusted here; mean_remove needs the vector and the old count, so it has to run
    // earlier.
    util_hash_remove(p->index, i);
    mem_free(&p->sols[i]);
  }
  // Later solutions slide down by k, and the index must learn each new slot, or a lookup would
  // return a wrong position.
  for (int32_t i = last + 1; i < p->count; ++i) {
    p->sols[i - k] = p->sols[i];
    util_hash_move(p->index, i, i - k);
  }
  if (p->names) util_names_delete_range(p->names, first, last);
  for (int32_t i = p->count - k; i < p->count; ++i) p->sols[i] = nullptr;
  p->count -= k;
  if (asked <= 0) p->incumbent_first = 0;
  detclock_charge(clock, uint64_t(k) + (count_filters && set ? uint64_t(set->count) : 0));
}

void pool_delete_range_locked(solnpool *p, poolfilterset *set, int32_t first, int32_t last, int count_filters,
                              detclock *clock) {
  thr_lock_scope g(&p->lock);
  pool_delete_range(p, set, first, last, count_filters, clock);
}

int pool_compute_mean(solnpool *p, detclock *clock) {
  // An existing mean is taken as current; it is otherwise kept up to date by mean_add and
  // mean_remove, or freed to force a rebuild here.
  if (p->mean) return 0;
  p->mean = static_cast<double *>(mem_calloc(size_t(p->nint > 0 ? p->nint : 1), sizeof(double)));
  if (!p->mean) return VNTERR_NO_MEMORY;
  for (int32_t i = 0; i < p->count; ++i) {
    int32_t c = 0;
    for (int32_t j = 0; j < p->ncols; ++j)
      if (p->coltype[j] != 'C') p->mean[c++] += p->sols[i][j];
  }
  if (p->count > 0)
    for (int32_t c = 0; c < p->nint; ++c) p->mean[c] /= p->count;
  detclock_charge(clock, uint64_t(p->count + 1) * uint64_t(p->ncols + 1));
  return 0;
}

int32_t pool_diversity_victim(vntenv *env, solnpool *p, const double *x, int incumbent) {
  // With fewer than two solutions there is no diversity to compare: an incumbent takes slot 0 and
  // any other candidate is turned away.
  if (p->count < 2) return incumbent ? 0 : -1;
  return with_pool_stream(env, p, [&] {
    // An incumbent must get a place, so it does not compete and the bound starts out huge. Any
    // other candidate enters with its own distance, and -1 comes back when it lies closer to the
    // mean than every solution considered.
    double b = 1e75;
    int32_t r = 0;
    if (!incumbent) {
      b = mean_distance(env, p, x);
      r = -1;
    }
    // A leading incumbent in slot 0 is not offered as a victim.
    const int32_t low = p->incumbent_first ? 1 : 0;
    for (int32_t i = p->count - 1; i >= low; --i) {
      const double d = mean_distance(env, p, p->sols[i]);
      // The solution nearest to the mean adds least to the diversity. Scanning downwards with <=
      // gives ties to the lower slot.
      if (d <= b) {
        b = d;
        r = i;
      }
    }
    return r;
  });
}

int pool_prune_by_objective(poolfilter *f, solnpool *p, poolfilterset *set, detclock *clock) {
  if (p->count < 1) return 0;
  const int32_t n = p->ncols;
  const double sgn = f->type == POOLF_OBJ_MAX ? -1.0 : 1.0;
  const double z = sgn * filter_value(f, p->sols[0], n);
  // Slot 0 serves as the reference. If the filter already knows a better value, nothing is
  // deleted.
  if (f->best < z) return 0;
  f->best = z;
  const double tol = objective_tolerance(f);
  auto violates = [&](int32_t i) {
    const double m = sgn * filter_value(f, p->sols[i], n);
    return m > f->best && tol < 1e20 && m > f->best + tol;
  };
  // Runs from the end and joins neighbouring violators into one deletion, so that the slots still
  // to be tested keep their positions. With violators 3, 4 and 6 it deletes 6, then 3 to 4
  // together. Slot 0 is never tested.
  for (int32_t i = p->count - 1; i >= 1;) {
    if (!violates(i)) {
      --i;
      continue;
    }
    int32_t lo = i;
    while (lo - 1 >= 1 && violates(lo - 1)) --lo;
    pool_delete_range(p, set, lo, i, 0, clock);
    p->replaced += i - lo + 1;
    i = lo - 1;
  }
  detclock_charge(clock, uint64_t(p->count + 1));
  return 0;
}

// ---- room fitting -----------------------------------------------------------------------------

int pool_set_room(vntenv *env, solnpool *p, poolfilterset *set, int32_t R, int exact) {
  if (R == p->room || R == -1) return 0;
  detclock *clock = env_clock(env);
  if (R < p->count) {
    if (p->replace == 1 || p->replace == 2) {
      if (p->replace == 2)
        if (int st = pool_compute_mean(p, clock)) return st;
      // Smaller keys are kept. By objective these are the better values; for diversity the
      // distance is negated, so that solutions far from the mean sort first.
      std::vector<double> key(size_t(p->count));
      with_pool_stream(env, p, [&] {
        for (int32_t i = 0; i < p->count; ++i)
          key[size_t(i)] = p->replace == 1 ? p->objsen * p->sols[i][p->ncols] : -mean_distance(env, p, p->sols[i]);
        // with_pool_stream stores the result of the call, so the lambda has to return a value.
        return 0;
      });
      // Sorts the incumbent to the front, so it survives whenever at least one slot remains.
      if (p->incumbent_first) key[0] = -1e75;
      std::vector<int32_t> order(size_t(p->count));
      std::iota(order.begin(), order.end(), 0);
      // A stable sort keeps equal keys in slot order, so of two equal solutions the later one is
      // dropped.
      std::stable_sort(order.begin(), order.end(),
                       [&](int32_t a, int32_t b) { return key[size_t(a)] < key[size_t(b)]; });
      std::vector<int32_t> drop(order.begin() + R, order.end());
      // Deleting from the highest slot down means that each deletion moves only slots already
      // dealt with, and the remaining numbers in drop stay valid.
      std::sort(drop.begin(), drop.end(), std::greater<int32_t>());
      for (int32_t i : drop) {
        if (p->mean) {
          // Must come before the deletion, as it uses the old count and the vector.
          mean_remove(p, p->sols[i]);
        }
        pool_delete_range(p, set, i, i, 0, clock);
        ++p->replaced;
      }
    } else {
      p->replaced += p->count - R;
      pool_delete_range(p, set, R, p->count - 1, 0, clock);
      if (p->mean) mem_free(&p->mean);  // rebuilt on demand
    }
  }
  // A non-exact request does not allocate a huge capacity at once: a request of 1000000 with 300
  // solutions gives max(600, 1000) = 1000 slots. The result is never below the count.
  if (!exact) R = std::min<int32_t>(R, std::max<int32_t>(2 * p->count, 1000));
  if (R < 1) R = 1;
  if (R == p->room) return 0;
  // The excess solutions are gone by now, so shrinking the array cuts off only empty slots.
  auto *ns = static_cast<double **>(mem_realloc(p->sols, sizeof(double *) * size_t(R)));
  if (!ns) return VNTERR_NO_MEMORY;
  p->sols = ns;
  for (int32_t i = p->count; i < R; ++i) p->sols[i] = nullptr;
  p->room = R;
  if (int st = util_hash_reserve(p->index, R - 1)) return st;
  // The index is emptied and refilled from the stored vectors with their current slots.
  util_hash_truncate(p->index, 0);
  for (int32_t i = 0; i < p->count; ++i)
    if (int st = util_hash_insert(p->index, p->sols[i], i)) return st;
  if (p->names) util_names_pack(p->names);
  detclock_charge(clock, uint64_t(p->count) + 1);
  return 0;
}

int pool_set_room_locked(vntenv *env, solnpool *p, poolfilterset *set, int32_t room, int exact) {
  if (!p) return VNTERR_NO_SOLNPOOL;
  // For callers that do not hold the lock; pool_insert already does and calls pool_set_room
  // directly.
  thr_lock_scope g(&p->lock);
  return pool_set_room(env, p, set, room, exact);
}

int pool_refresh(solnpool *p, poolfilterset *set, vntenv *env) {
  if (!p || pool_capacity(env) < 0) return 0;
  p->replace = env->mip->SOLNPOOLREPLACE;
  p->epint = env->mip->EPINT;
  p->epgap = env->mip->EPGAP;
  p->epagap = env->mip->EPAGAP;
  if (set) {
    set->epint = env->mip->EPINT;
    pool_filters_set_gaps(set, env_clock(env), env->mip->SOLNPOOLAGAP, env->mip->SOLNPOOLGAP);
  }
  int st = 0;
  // At capacity 0 the settings are still updated, but the room and the stored solutions stay as
  // they are.
  if (pool_capacity(env) >= 1) st = pool_set_room_locked(env, p, set, pool_capacity(env), 0);
  // Restarting the pool's random stream makes the random part of the diversity rule begin from the
  // same state after each refresh.
  p->seed = 0;
  p->randstate = 0;
  return st;
}

// ---- insertion ----------------------------------------------------------------------------

int pool_insert(vntenv *env, vntlp *lp, solnpool *pool, const double *x, int from_solver, int incumbent,
                double objective, int *outcome) {
  // The outcome tells what became of the candidate, the status whether something failed. A
  // duplicate, filtered or crowded-out candidate, or a pool without room, returns status 0.
  auto out = [&](int o) {
    if (outcome) *outcome = o;
  };
  const int32_t cap = pool_capacity(env);
  if (cap < 1 || !pool || pool->room < 1) {
    out(POOL_NO_ROOM);
    return 0;
  }
  if (!lp) {
    out(POOL_NO_PROBLEM);
    return VNTERR_NO_PROBLEM;
  }
  poolfilterset *set = lp->poolfilters;
  detclock *clock = env_clock(env);
  const int32_t n = pool->ncols;
  // The candidate: n column values of the user's problem and the objective
  // in the user's sense.
  double *cand = static_cast<double *>(mem_alloc(sizeof(double) * size_t(n + 1)));
  // From here the candidate belongs to this call and is freed on each exit that does not store it;
  // once it is in a slot, the pool owns it.
  if (!cand) {
    out(POOL_FAILED);
    return VNTERR_NO_MEMORY;
  }
  if (from_solver && lp->presolve) {
    std::fill(cand, cand + n, 0.0);
    if (int st = pre_uncrush_x(env, lp, cand, x, n)) {
      mem_free(&cand);
      out(POOL_FAILED);
      // The status of a failed mapping is returned negated, here and for the origin filters, while
      // failures of the pool's own steps keep their sign.
      return -st;
    }
  } else {
    std::memcpy(cand, x, sizeof(double) * size_t(n));
  }
  // Multiplying by the objective sense converts the solver's value: with objsen -1 a value of -42
  // is stored as 42.
  cand[n] = from_solver ? objective * lp->lpdata->objsen : objective;
  const double v = cand[n];

  // Held until the function returns, so everything below uses the variants that do not lock the
  // pool.
  thr_lock_scope g(&pool->lock);
  const int32_t dup = util_hash_find(pool->index, cand);
  if (dup >= 0) {
    // An ordinary duplicate is dropped. For an incumbent the stored copy is deleted instead,
    // because the new vector has to stand in slot 0.
    if (!incumbent) {
      mem_free(&cand);
      out(POOL_DUPLICATE);
      return 0;
    }
    if (pool->mean) mean_remove(pool, pool->sols[dup]);
    pool_delete_range(pool, set, dup, dup, 0, clock);
  }
  // The best value is updated before any filter is asked, so a candidate that improves on it
  // cannot fail the objective filter.
  if (set && set->count > 0 && set->filters[0]) {
    poolfilter *f0 = set->filters[0];
    const double w = f0->type == POOLF_OBJ_MAX ? -v : v;
    if (w < f0->best) f0->best = w;
  }
  const bool searching = pool->kind == POOL_SEARCH || pool->kind == POOL_WORKER;
  // The filters of the problem presolved into lp, on the point mapped back.
  auto origin_rejects = [&](const double *pt, int *reject) {
    *reject = 0;
    return searching && lp->poolorigin ? pool_origin_rejects(env, lp, pt, reject) : 0;
  };
  int outside = 0;
  if (!incumbent)
    if (int st = origin_rejects(cand, &outside)) {
      mem_free(&cand);
      out(POOL_FAILED);
      return -st;
    }
  // Only pools used during a search filter new candidates, and an incumbent is exempt.
  if (searching && !incumbent && (outside || pool_filters_reject(set, cand, n))) {
    ++pool->filtered;
    mem_free(&cand);
    out(POOL_FILTERED);
    return 0;
  }
  // A room above the capacity (the capacity lowered since the last refit)
  // is fitted first, so that the pool never stores beyond the capacity.
  if (pool->room > cap)
    if (int st = pool_set_room(env, pool, set, cap, 1)) {
      mem_free(&cand);
      out(POOL_FAILED);
      return st;
    }
  int32_t victim = -1;
  if (pool->count >= pool->room) {
    if (pool->room < cap) {
      // Room doubles up to the capacity: with a capacity of 5000 it goes 1000, 2000, 4000, 5000.
      // The 64-bit product avoids overflow before the minimum is taken.
      if (int st = pool_set_room(env, pool, set, int32_t(std::min<int64_t>(2 * int64_t(pool->room), cap)), 1)) {
        mem_free(&cand);
        out(POOL_FAILED);
        return st;
      }
    } else {
      int st = 0;
      victim = choose_victim(env, pool, cand, incumbent, &st);
      if (st) {
        mem_free(&cand);
        out(POOL_FAILED);
        return st;
      }
      if (victim < 0) {
        // The turned-away candidate is counted as replaced, so that pool_total still includes it.
        ++pool->replaced;
        mem_free(&cand);
        out(POOL_FULL);
        return 0;
      }
      if (pool->replace == 2 && pool->mean) mean_remove(pool, pool->sols[victim]);
      pool_delete_range(pool, set, victim, victim, 0, clock);
      ++pool->replaced;
    }
  }
  // Taken after duplicates and victims have left, so a higher count later on means that a solution
  // was added.
  const int32_t before = pool->count;
  int st = 0;
  if (!incumbent) {
    pool->sols[pool->count] = cand;
    if ((st = util_hash_insert(pool->index, cand, pool->count)) == 0) st = store_name(pool, clock);
    if (st) {
      util_hash_remove(pool->index, pool->count);
      pool->sols[pool->count] = nullptr;
      mem_free(&cand);
      out(POOL_FAILED);
      return st;
    }
    // The count rises only after vector, index entry and name are all in place; a failure before
    // that is undone and leaves the earlier solutions alone.
    ++pool->count;
  } else if (pool->count == 0) {
    pool->sols[0] = cand;
    if ((st = util_hash_insert(pool->index, cand, 0)) == 0) st = store_name(pool, clock);
    if (st) {
      util_hash_remove(pool->index, 0);
      pool->sols[0] = nullptr;
      mem_free(&cand);
      out(POOL_FAILED);
      return st;
    }
    pool->count = 1;
  } else {
    double *old = pool->sols[0];
    // Slot 0 must leave the index before the new vector enters under the same slot number. If that
    // fails, the old solution is put back.
    util_hash_remove(pool->index, 0);
    pool->sols[0] = cand;
    if ((st = util_hash_insert(pool->index, cand, 0))) {
      pool->sols[0] = old;
      util_hash_insert(pool->index, old, 0);
      mem_free(&cand);
      out(POOL_FAILED);
      return st;
    }
    // The solution displaced from slot 0 goes to the end unless a filter
    // rejects it; the victim of slot 0 means it was the former slot 1 and
    // is kept as it is.
    int oldoutside = 0;
    if (victim != 0) origin_rejects(old, &oldoutside);
    if (victim != 0 && (oldoutside || pool_filters_reject(set, old, n))) {
      ++pool->filtered;
      mem_free(&old);
      // The old solution left and the new one came in, so the mean would need two corrections.
      mem_free(&pool->mean);  // rebuilt from the stored solutions when next needed
    } else {
      // There is a free slot: a full pool was enlarged or gave up a victim above.
      pool->sols[pool->count] = old;
      if ((st = util_hash_insert(pool->index, old, pool->count)) == 0) st = store_name(pool, clock);
      if (st) {
        util_hash_remove(pool->index, pool->count);
        pool->sols[pool->count] = nullptr;
        mem_free(&old);
        out(POOL_FAILED);
        return st;
      }
      ++pool->count;
    }
  }
  // Compared again further down to see whether pruning removed anything.
  const int32_t afterstore = pool->count;
  if (incumbent) {
    pool->incumbent_first = 1;
    // A new incumbent can put older solutions outside the objective gap. They are removed now, and
    // only in the search pool.
    if (pool->kind == POOL_SEARCH && set)
      for (int32_t i = 0; i < set->count; ++i) {
        poolfilter *f = set->filters[i];
        if (f && (f->type == POOLF_OBJ_MIN || f->type == POOLF_OBJ_MAX)) pool_prune_by_objective(f, pool, set, clock);
      }
  }
  if (pool->mean) {
    // The mean is extended only if a solution was added and nothing pruned. The new vector is in
    // slot 0 for an incumbent and in the last slot otherwise.
    if (pool->count == afterstore && pool->count > before) {
      mean_add(pool, incumbent ? pool->sols[0] : pool->sols[pool->count - 1]);
    } else if (pool->count == 0) {
      std::fill(pool->mean, pool->mean + pool->nint, 0.0);
    }
  }
  detclock_charge(clock, uint64_t(n) / 4 + 1 + (set ? uint64_t(set->count) : 0));
  out(POOL_STORED);
  return 0;
}

// A size query succeeds by returning VNTERR_NEGATIVE_SURPLUS with *quiet set, even when the
// conversion reports 0. Any other status is passed on and *quiet is left as it was.
int pool_name_size_query(const vntenv *env, int64_t len, int64_t *surplus, bool *quiet) {
  const int st = util_from_utf8(env, nullptr, 0, surplus, nullptr, 0, -(len + 1));
  if (st != 0 && st != VNTERR_NEGATIVE_SURPLUS) return st;
  *quiet = true;
  return VNTERR_NEGATIVE_SURPLUS;
}
