// Moves of solutions between the problem's pool and the search pool of a
// MIP optimization, emptying a pool, and the pool's upkeep when the
// problem's columns change.
#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_hash.h"
#include "base/util_nameset.h"
#include "mip/mip_data.h"
#include "mip/mip_pool.h"
#include "mip/mip_state.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"

namespace {

// Offers every solution of src to dst in slot order, slot 0 as incumbent
// when `first_incumbent`; the first failing offer ends the move.
int offer_all(vntenv *env, vntlp *lp, solnpool *dst, solnpool *src, bool first_incumbent) {
  // The outcome of an offer is not looked at, so only an error status ends the loop. The value
  // passed behind the flags is the objective, kept in src after its ncols column values.
  for (int32_t i = 0; i < src->count; ++i) {
    int outcome = 0;
    const int inc = i == 0 && first_incumbent ? 1 : 0;
    if (int st = pool_insert(env, lp, dst, src->sols[i], 0, inc, src->sols[i][src->ncols], &outcome)) return st;
  }
  return 0;
}

}  // namespace

// Frees the solutions and empties the index, but keeps the filters; count_filters only changes the
// work charged. With 5 solutions and 3 filters the charge is 5 + 3 + 1 = 9, or 6 without the
// filters. Without a filter set nothing is cleared at all.
void pool_clear(solnpool *p, poolfilterset *set, int count_filters, detclock *clock) {
  if (!p || !set) return;
  mem_free(&p->mean);
  // The number is kept for the charge at the end, because count is 0 by then.
  const int32_t n = p->count;
  {
    thr_lock_scope g(&p->lock);
    for (int32_t i = 0; i < p->count; ++i) {
      // The entry leaves the index while its vector still exists, since the index is built over
      // the vectors themselves.
      util_hash_remove(p->index, i);
      mem_free(&p->sols[i]);
    }
    p->count = 0;
    p->incumbent_first = 0;
  }
  if (p->names) util_names_clear(p->names);
  detclock_charge(clock, uint64_t(n) + (count_filters ? uint64_t(set->count) : 0) + 1);
}

// Hands the problem pool's solutions and counters to the search pool and empties the problem pool;
// pool_collect_search brings them back after the search. If an offer fails, the problem pool keeps
// its solutions.
int pool_load_into_search(vntenv *env, vntlp *lp, solnpool *search) {
  if (pool_capacity(env) < 1) return 0;
  if (!lp) return VNTERR_NO_PROBLEM;
  solnpool *pp = lp->pool;
  if (!pp) return VNTERR_NO_SOLNPOOL;
  search->replaced += pp->replaced.load();
  search->filtered += pp->filtered.load();
  if (int st = offer_all(env, lp, search, pp, pp->incumbent_first != 0)) return st;
  // This value is replaced and not added, so whatever pool_restart_count set must also stand in
  // the problem's pool to survive here.
  search->inherited = pp->inherited.load();
  if (lp->poolfilters) pool_clear(pp, lp->poolfilters, 0, env_clock(env));
  // The counters now live in the search pool. If they stayed here, pool_collect_search would add
  // them twice: 2 replaced solutions would come back as 4.
  pp->replaced = 0;
  pp->filtered = 0;
  if (pp->names) util_names_set_tag(pp->names, 0);
  return 0;
}

int pool_collect_search(vntenv *env, vntlp *lp, solnpool *search) {
  const int32_t cap = pool_capacity(env);
  if (cap < 1 || !search || search->count == 0) return 0;
  if (!lp) return VNTERR_NO_PROBLEM;
  solnpool *pp = lp->pool;
  if (!pp) return VNTERR_NO_SOLNPOOL;
  // Room grows only if the free slots cannot take the whole search pool and the capacity allows
  // more. With capacity 20, room 5, 3 stored and 8 coming, 2 free slots are too few and the new
  // room is min(20, 11) = 11. The sum is formed in 64 bits so that it cannot overflow.
  if (pp->room - pp->count < search->count && pp->room < cap) {
    const int64_t want = std::min<int64_t>(cap, int64_t(search->count) + pp->count);
    if (int st = pool_set_room_locked(env, pp, lp->poolfilters, int32_t(want), 1)) return st;
  }
  if (int st = offer_all(env, lp, pp, search, search->incumbent_first != 0)) return st;
  pp->replaced += search->replaced.load();
  pp->filtered += search->filtered.load();
  pp->inherited = search->inherited.load();
  // The mark is only ever set here; a search without an incumbent leaves the pool's own mark as it
  // is.
  if (search->incumbent_first) pp->incumbent_first = 1;
  return 0;
}

void pool_restart_count(vntlp *lp) {
  solnpool *s = pool_search_of(lp);
  if (!s) return;
  // Counting restarts below zero by what the pool has already seen: 3 held and 2 replaced give -5,
  // and pool_count_on adding 7 then gives 2. Both pools receive the value because
  // pool_load_into_search copies the problem pool's over the search pool's.
  const int32_t v = -(s->count + s->replaced.load());
  s->inherited = v;
  if (lp->pool) lp->pool->inherited = v;
}

void pool_count_on(solnpool *search, int64_t n) {
  if (!search || n <= 0) return;
  thr_lock_scope g(&search->lock);
  // The sum is formed in 64 bits and capped at INT32_MAX, so a very large n cannot wrap the
  // counter to a negative value.
  const int64_t v = int64_t(search->inherited.load()) + n;
  search->inherited = int32_t(std::min<int64_t>(v, INT32_MAX));
}

// Fits the column arrays of pool and filter set to the problem's present columns. The stored
// vectors are not converted, so the pool has to be emptied first, as mip_pool_begin does.
int pool_rebuild_columns(vntenv *env, vntlp *lp, int *rebuilt) {
  *rebuilt = 0;
  if (pool_capacity(env) < 1) return 0;
  if (!lp) return VNTERR_NO_PROBLEM;
  if (int st = prob_complete(env, lp)) return st;
  solnpool *p = lp->pool;
  poolfilterset *set = lp->poolfilters;
  if (!p || !set) return 0;
  const int32_t n = lp->lpdata->ncols;
  // At least one element is requested, so that a problem without columns does not ask for a block
  // of size 0, whose null result would look like a lack of memory.
  const size_t bytes = size_t(n > 0 ? n : 1);
  char *pc = static_cast<char *>(mem_realloc(p->coltype, bytes));
  if (!pc) return VNTERR_NO_MEMORY;
  // Each new pointer is stored at once because the old block may be gone after a successful
  // realloc; a later failure must not leave the pool with a dead pointer.
  p->coltype = pc;
  char *sc = static_cast<char *>(mem_realloc(set->coltype, bytes));
  if (!sc) return VNTERR_NO_MEMORY;
  set->coltype = sc;
  auto *wd = static_cast<double *>(mem_realloc(p->work_d, sizeof(double) * bytes));
  if (!wd) return VNTERR_NO_MEMORY;
  p->work_d = wd;
  auto *wi = static_cast<int32_t *>(mem_realloc(p->work_i, sizeof(int32_t) * bytes));
  if (!wi) return VNTERR_NO_MEMORY;
  p->work_i = wi;
  mem_free(&p->mean);
  p->objsen = set->objsen = lp->lpdata->objsen;
  p->ncols = set->ncols = n;
  p->nint = pool_build_coltype(lp, p->coltype, n);
  std::memcpy(set->coltype, p->coltype, size_t(n));
  detclock_charge(env_clock(env), 2 * uint64_t(n) + 1);
  *rebuilt = 1;
  return 0;
}

// map[j] is the new index of column j, or negative if the column is deleted. Filters, column kinds
// and stored vectors are compacted in place, which is sound because the write position k never
// passes the read position.
void pool_renumber_columns(vntlp *lp, const int32_t *map, int32_t n) {
  if (!lp) return;
  if (poolfilterset *set = lp->poolfilters) {
    thr_lock_scope g(&set->lock);
    for (int32_t i = 0; i < set->count; ++i) {
      poolfilter *f = set->filters[i];
      if (!f) continue;
      int32_t k = 0;
      // Entries on deleted columns drop out, and the parallel arrays move with the indices. With
      // map {0, -1, 1}, a filter on columns 0, 1, 2 becomes one on 0, 1 that carries the values of
      // its first and third entries.
      for (int32_t e = 0; e < f->count; ++e) {
        const int32_t j = f->ind[e];
        const int32_t to = j >= 0 && j < n ? map[j] : -1;
        if (to < 0) continue;
        f->ind[k] = to;
        if (f->val) f->val[k] = f->val[e];
        if (f->weights) f->weights[k] = f->weights[e];
        if (f->refvals) f->refvals[k] = f->refvals[e];
        ++k;
      }
      f->count = k;
    }
    // Kept columns keep their kinds, in the new order.
    int32_t k = 0;
    for (int32_t j = 0; j < n && j < set->ncols; ++j)
      if (map[j] >= 0) set->coltype[k++] = set->coltype[j];
    set->ncols = k;
  }
  solnpool *p = lp->pool;
  if (!p) return;
  thr_lock_scope g(&p->lock);
  const int32_t oldn = p->ncols;
  if (p->stale > 1) {
    // Vectors of an older column set are emptied and rebuilt by the next
    // optimization; only the mark changes.
    p->stale = 1;
    return;
  }
  for (int32_t i = 0; i < p->count; ++i) {
    double *v = p->sols[i];
    int32_t k = 0;
    // Columns beyond the map are kept. The objective then moves up behind the last kept value:
    // with map {0, -1, 1}, {5, 6, 7 | 40} becomes {5, 7 | 40}.
    for (int32_t j = 0; j < oldn; ++j)
      if (j >= n || map[j] >= 0) v[k++] = v[j];
    v[k] = v[oldn];
  }
  // The column kinds follow the columns, so that the duplicate test and the
  // mean keep seeing the kinds of the columns they compare.
  int32_t k = 0;
  for (int32_t j = 0; j < oldn; ++j)
    if (j >= n || map[j] >= 0) p->coltype[k++] = p->coltype[j];
  p->ncols = k;
  p->nint = 0;
  for (int32_t j = 0; j < k; ++j) p->nint += p->coltype[j] != 'C';
  mem_free(&p->mean);
  // The stored vectors changed: the index is rebuilt over them.
  util_hash_truncate(p->index, 0);
  for (int32_t i = 0; i < p->count; ++i) util_hash_insert(p->index, p->sols[i], i);
}

int mip_pool_begin(vntenv *env, vntlp *lp, mipstate *state, int *restore_stale) {
  *restore_stale = 0;
  if (pool_capacity(env) < 1) return 0;
  solnpool *pp = nullptr;
  if (int st = pool_create_for_problem(&pp, env, lp, POOL_PROBLEM)) return st;
  if (!pp) return 0;
  poolfilterset *set = lp->poolfilters;
  // Without an advanced start the old solutions and counters are dropped, unless popphase is 2,
  // which carries on with the existing pool.
  if (env->gen->ADVIND == 0 && set->popphase != 2) {
    pool_clear(pp, set, 1, env_clock(env));
    pool_reset_counters(pp);
    pool_filters_reset(set);
  }
  if (pp->stale) {
    // The level is read before the rebuild clears the mark. If nothing could be rebuilt it goes to
    // the caller, who must pass it to mip_pool_end.
    const int level = pp->stale;
    pool_clear(pp, set, 1, env_clock(env));
    pool_reset_counters(pp);
    pool_filters_reset(set);
    int rebuilt = 0;
    if (int st = pool_rebuild_columns(env, lp, &rebuilt)) return st;
    if (rebuilt)
      pool_mark_stale(env, lp, 0);
    else
      *restore_stale = level;
  }
  if (int st = pool_refresh(pp, set, env)) return st;
  // The problem's pool stays frozen until mip_pool_end, so that call is also due after the error
  // returns below.
  pp->frozen = 1;
  solnpool *sp = nullptr;
  if (int st = pool_create(&sp, env, lp, POOL_SEARCH)) return st;
  state->searchpool = sp;
  if (!sp) return 0;
  sp->env = env;
  sp->lp = lp;
  if (int st = pool_refresh(sp, set, env)) return st;
  // The count restarts before the load, which copies it into the search pool; with popstep 2 it
  // runs on.
  if (!(set && set->popstep == 2)) pool_restart_count(lp);
  return pool_load_into_search(env, lp, sp);
}

int mip_pool_end(vntenv *env, vntlp *lp, mipstate *state, int restore_stale) {
  solnpool *pp = lp->pool;
  if (!pp) return 0;
  int st = 0;
  // A failure to collect is kept in st and returned last, so that the pool is unfrozen and the
  // marks are restored in any case.
  if (state && state->searchpool) st = pool_collect_search(env, lp, static_cast<solnpool *>(state->searchpool));
  pp->frozen = 0;
  if (poolfilterset *set = lp->poolfilters) {
    // What populate reads to continue where this optimization ended.
    set->popintensity = env->mip->SOLNPOOLINTENSITY;
    set->popstate = set->popphase;
  }
  if (restore_stale) {
    pool_mark_stale(env, lp, 0);
    pool_mark_stale(env, lp, restore_stale);
  }
  return st;
}
