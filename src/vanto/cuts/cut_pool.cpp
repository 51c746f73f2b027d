// Cut sets and cut pools: creation, threads, clone and share, merges of a
// thread's separation part into the shared part with the catch-up of its
// transfer part, and the re-offer of violated cuts.
#include "cuts/cut_pool.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"

namespace {

// The next pool's identity, unique in the process: pools are told apart by
// it (a part and the shared rows of the same pool), never ordered or
// counted by it, so it changes no result.
std::atomic<int64_t> g_next_pool_id{1};

void charge(detclock *clock, uint64_t w) { detclock_charge(clock, w ? w : 1); }

// Doubles the room or takes what is needed if that is more: capacity 50 with need 51 gives 100.
// The size is capped at the int32 limit, and only a need beyond that fails. Fields change only
// after the allocation succeeded.
int set_reserve(cutset *s, int64_t need) {
  if (need <= s->capacity) return 0;
  int64_t cap = 2 * int64_t(s->capacity);
  if (cap < need) cap = need;
  if (cap > std::numeric_limits<int32_t>::max()) cap = std::numeric_limits<int32_t>::max();
  if (cap < need) return VNTERR_NO_MEMORY;
  auto *p = static_cast<int32_t *>(mem_realloc(s->positions, sizeof(int32_t) * size_t(cap)));
  if (!p) return VNTERR_NO_MEMORY;
  s->positions = p;
  s->capacity = int32_t(cap);
  return 0;
}

// Works on a half-built pool too: the three arrays are tested one by one, and entries not yet made
// are null, which the free calls skip. Afterwards the thread count is 0, so no loop over threads
// touches the freed arrays.
void free_threads(cutpool *pool) {
  for (int32_t t = 0; t < pool->nthreads; ++t) {
    if (pool->sep) cut_pool_part_free(&pool->sep[t]);
    if (pool->transfer) cut_pool_part_free(&pool->transfer[t]);
    if (pool->tsets) cut_set_free(&pool->tsets[t]);
  }
  mem_free(&pool->sep);
  mem_free(&pool->transfer);
  mem_free(&pool->tsets);
  pool->nthreads = 0;
}

// Counts the record at position p of the shared part in the merged type
// counts. The stored record's type, not that of the cut being merged: a
// duplicate keeps the type it was stored with (the same row found by
// another family), and a purge lowers the count of the stored type.
void count_type(int32_t *mergedtypes, const cutpoolpart *shared, int32_t p) {
  const int type = shared->records[p].type;
  if (cut_type_valid(type)) ++mergedtypes[type];
}

// The merge of one separation part into a shared part, under the shared
// part's lock; see cut_pool_merge_part.
// *appended (when given) counts the positions the merge appended to the
// merged cut set, *caught (when given) the entries the catch-up brought.
int merge_locked(cutpoolpart *shared, cutset *merged, int32_t *mergedtypes, cutpoolpart *sep, cutpoolpart *transfer,
                 cutset *tset, int32_t *catchup, cutset *extra, detclock *clock, int32_t *appended = nullptr,
                 int32_t *caught = nullptr) {
  // The lock covers both the merge and the catch-up, so no other merge can append between them and
  // the positions read from the merged set fit the shared records. The separation and transfer
  // parts are used without their locks.
  cut_part_lock lk(shared);
  int st = 0;
  const int32_t m0 = merged->count;
  if (appended) *appended = 0;
  if (caught) *caught = 0;
  if (sep && cut_pool_part_active_count(sep) != 0) {
    for (int32_t i = 0; i < sep->count; ++i) {
      cutrecord *r = &sep->records[i];
      if (r->length < 0) continue;
      cut_record_normalize(r, clock);
      int notstored = 0;
      int32_t p = -1;
      if ((st = cut_pool_part_insert(shared, r, &notstored, &p, clock)) != 0) return st;
      if (p < 0) continue;  // trivial cut: nothing stored
      // The extra set receives the position of every cut that is not trivial, known duplicates
      // included, so it can list cuts the merged set already had.
      if (extra && (st = cut_set_append(extra, p)) != 0) return st;
      // A duplicate found in the shared part is not necessarily in the merged set, for example
      // when an earlier append failed after the cut was stored. It is appended then, so the set
      // does not lose it.
      if (notstored && cut_set_contains(merged, p, clock)) continue;
      if ((st = cut_set_append(merged, p)) != 0) return st;
      count_type(mergedtypes, shared, p);
    }
    // Emptied as a clear would, without its lock: only this thread uses it.
    if (sep->heads)
      for (int32_t b = 0; b < sep->nbuckets; ++b) sep->heads[b] = -1;
    sep->count = sep->duplicates = sep->removed = 0;
    sep->nonzeros = sep->removednz = 0;
    std::memset(sep->typecounts, 0, sizeof(sep->typecounts));
  }
  if (catchup && transfer && tset) {
    // Everything from the caller's mark to the end is copied, including what the loop above just
    // appended. With mark 3, five old entries and two new ones, entries 3 to 6 are brought over:
    // caught is 4 and appended 2.
    const int32_t c0 = *catchup < 0 ? 0 : *catchup;
    for (int32_t j = c0; j < merged->count; ++j) {
      const int32_t p = merged->positions[j];
      // The merged set must name live records of the shared part. A purge that moves records
      // without updating the set would show up here as a range error.
      if (p < 0 || p >= shared->count) return VNTERR_INDEX_RANGE;
      cutrecord *r = &shared->records[p];
      if (r->length < 0) return VNTERR_INDEX_RANGE;
      cut_record_normalize(r, clock);
      int notstored = 0;
      if ((st = cut_pool_part_insert(transfer, r, &notstored, nullptr, clock)) != 0) return st;
      if (notstored) continue;  // a trivial cut never becomes a row
      // The transfer part gets the cut and its thread set the shared position, one for one. The
      // set therefore names records of the shared part, not of the transfer part.
      if ((st = cut_set_append(tset, p)) != 0) return st;
    }
    if (caught) *caught = merged->count > c0 ? merged->count - c0 : 0;
    *catchup = merged->count;
  }
  if (appended) *appended = merged->count - m0;
  return 0;
}

// One record into a shared part and its merged set, as a merge enters it:
// *fresh (and *at its position) when the merged set gained it.
int merge_record(cutpoolpart *shared, cutset *merged, int32_t *mergedtypes, cutrecord *r, int32_t *at, bool *fresh,
                 detclock *clock) {
  *fresh = false;
  cut_record_normalize(r, clock);
  int notstored = 0;
  int32_t p = -1;
  if (int st = cut_pool_part_insert(shared, r, &notstored, &p, clock)) return st;
  if (p < 0) return 0;  // trivial cut: nothing stored
  if (notstored && cut_set_contains(merged, p, clock)) return 0;
  if (int st = cut_set_append(merged, p)) return st;
  count_type(mergedtypes, shared, p);
  *at = p;
  *fresh = true;
  return 0;
}

}  // namespace

// ---- cut sets -----------------------------------------------------------------

int cut_set_create(int32_t capacity, cutpoolpart *part, cutset **sp) {
  // Whatever the pointer holds is freed first, so it must be null or a valid set on entry. If the
  // position array cannot be allocated, the bare set stays in the pointer and the caller has to
  // free it.
  cut_set_free(sp);
  auto *s = static_cast<cutset *>(mem_calloc(1, sizeof(cutset)));
  if (!s) return VNTERR_NO_MEMORY;
  *sp = s;
  s->part = part;
  if (capacity < 1) capacity = 1;
  s->positions = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(capacity)));
  if (!s->positions) return VNTERR_NO_MEMORY;
  s->capacity = capacity;
  return 0;
}

void cut_set_free(cutset **sp) {
  if (!sp || !*sp) return;
  mem_free(&(*sp)->positions);
  mem_free(sp);
}

// Keeps the array and the part the set refers to, so it can be refilled at once.
void cut_set_clear(cutset *s) {
  if (s) s->count = 0;
}

// Does not look for the position in the set; callers that want each position once ask
// cut_set_contains first.
int cut_set_append(cutset *s, int32_t position) {
  if (!s) return VNTERR_NO_PROBLEM;
  if (s->count == s->capacity) {
    if (int st = set_reserve(s, int64_t(s->count) + 1)) return st;
  }
  s->positions[s->count++] = position;
  return 0;
}

int cut_set_copy(cutset *dst, const cutset *src, detclock *clock) {
  if (!dst || !src) return VNTERR_NO_PROBLEM;
  // The room is secured before anything is overwritten, so a failed copy leaves the target as it
  // was. The part goes along with the positions, which mean nothing without it.
  if (dst->capacity < src->count) {
    if (int st = set_reserve(dst, src->count)) return st;
  }
  if (src->count > 0) std::memcpy(dst->positions, src->positions, sizeof(int32_t) * size_t(src->count));
  dst->count = src->count;
  dst->part = src->part;
  charge(clock, uint64_t(src->count));
  return 0;
}

// Closes the gap and keeps the order: removing index 1 from {4, 7, 9} leaves {4, 9}. Indices
// behind i drop by one, so a loop that removes while going up must not advance after a removal.
int cut_set_remove_at(cutset *s, int32_t i, detclock *clock) {
  if (!s || i < 0 || i >= s->count) return VNTERR_INDEX_RANGE;
  const int32_t tail = s->count - i - 1;
  if (tail > 0) std::memmove(s->positions + i, s->positions + i + 1, sizeof(int32_t) * size_t(tail));
  --s->count;
  charge(clock, uint64_t(tail));
  return 0;
}

// Resolves the entry through the set's part without a lock. The result points into the record
// array and is lost when that array grows; a set without a part gives a range error.
int cut_set_get(const cutset *s, int32_t i, cutrecord **rec) {
  *rec = nullptr;
  if (!s || i < 0 || i >= s->count) return VNTERR_INDEX_RANGE;
  return cut_pool_part_cut_at(s->part, s->positions[i], rec);
}

int cut_set_position_at(const cutset *s, int32_t i, int32_t *position) {
  if (!s || i < 0 || i >= s->count) return VNTERR_INDEX_RANGE;
  *position = s->positions[i];
  return 0;
}

// Here i counts within the set and is turned into a position of the part. The read itself runs
// under the part's lock.
int cut_set_get_cut(const cutset *s, int32_t i, int *type, int32_t *generation, int32_t *length, double *rhs,
                    char *sense, int32_t *indices, double *values) {
  if (!s || i < 0 || i >= s->count) return VNTERR_INDEX_RANGE;
  return cut_pool_part_get_cut(s->part, s->positions[i], type, generation, length, rhs, sense, indices, values);
}

int32_t cut_set_count(const cutset *s) { return s ? s->count : 0; }

// A linear search, charged by the entries passed before the hit. The cost grows with the merged
// set, which is why merges ask only for cuts that were found as duplicates.
bool cut_set_contains(const cutset *s, int32_t position, detclock *clock) {
  if (!s) return false;
  int32_t i = 0;
  for (; i < s->count; ++i)
    if (s->positions[i] == position) break;
  charge(clock, uint64_t(i));
  return i < s->count;
}

int64_t cut_set_memory_size(const cutset *s) { return s ? 4 * int64_t(s->capacity) + int64_t(sizeof(cutset)) : 0; }

// Changes only the part the positions refer to and not the positions, so they must already be
// valid in that pool's shared part.
void cut_set_attach_pool(cutset *s, cutpool *pool) {
  if (s) s->part = cut_pool_shared_part(pool);
}

void cut_localcuts_set_part(cutset *list, cutpool *pool) { cut_set_attach_pool(list, pool); }

// Writes the count (4 bytes), the positions (4 each) and the pool identity (8), so a set of 3
// takes 24 bytes and the buffer must have room for 12 + 4n. Numbers go out in the machine's own
// byte order. A null set writes nothing, not even a count.
char *cut_set_pack(const cutset *s, char *buffer, detclock *clock) {
  if (!s) return buffer;
  char *w = buffer;
  const int32_t n = s->count;
  std::memcpy(w, &n, 4);
  w += 4;
  if (n > 0) std::memcpy(w, s->positions, 4 * size_t(n));
  w += 4 * size_t(n);
  // An identity instead of a pointer lets the reader find the part among the pools it knows. It is
  // 0 when the set has no part or the part is not a pool's own shared part.
  const int64_t id = s->part ? s->part->poolid : 0;
  std::memcpy(w, &id, 8);
  w += 8;
  charge(clock, uint64_t(n) + 1);
  return w;
}

// Reads what cut_set_pack wrote. The read pointer moves on only after success, so a failed call
// leaves the caller at the start of the set.
cutset *cut_set_unpack(const char **rp, const char *end, int *status, detclock *clock, cutpool *const *pools,
                       int npools) {
  const char *r = *rp;
  int32_t n = 0;
  if (end - r < 4) {
    *status = VNTERR_INDEX_RANGE;
    return nullptr;
  }
  std::memcpy(&n, r, 4);
  // Comparing n with the remaining bytes divided by 4 comes first, and the 8 bytes of the identity
  // are checked after that. For n = 3, 20 bytes must follow the count.
  if (n < 0 || (end - r - 4) / 4 < int64_t(n) || end - r - 4 - 4 * int64_t(n) < 8) {
    *status = VNTERR_INDEX_RANGE;
    return nullptr;
  }
  r += 4;
  cutset *s = nullptr;
  if (cut_set_create(n, nullptr, &s)) {
    // Creation can fail with the set already in the pointer, so it has to be released here.
    cut_set_free(&s);
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  if (n > 0) std::memcpy(s->positions, r, 4 * size_t(n));
  s->count = n;
  r += 4 * size_t(n);
  int64_t id = 0;
  std::memcpy(&id, r, 8);
  r += 8;
  // If no listed pool has this identity, the set is returned without a part and with status 0. Its
  // positions cannot be resolved until a pool is attached.
  for (int k = 0; k < npools && id != 0; ++k) {
    cutpoolpart *sh = cut_pool_shared_part(pools[k]);
    if (sh && sh->poolid == id) {
      s->part = sh;
      break;
    }
  }
  charge(clock, uint64_t(n) + 1);
  *rp = r;
  *status = 0;
  return s;
}

// ---- pools --------------------------------------------------------------------

int cut_pool_create(vntenv *env, int32_t creation, int32_t threadkind, cutpool **out) {
  *out = nullptr;
  auto *pool = static_cast<cutpool *>(mem_calloc(1, sizeof(cutpool)));
  if (!pool) return VNTERR_NO_MEMORY;
  pool->creation = creation;
  pool->id = g_next_pool_id.fetch_add(1);
  int32_t sharedkind = CUTKIND_SCALED;
  pool->threadkind = threadkind;
  // With the exact kind, duplicates are weeded out in the shared part alone: the thread parts
  // carry no index and take every cut that is not trivial, and the merge drops the repeats.
  if (threadkind == CUTKIND_EXACT) {
    sharedkind = CUTKIND_EXACT;
    pool->threadkind = CUTKIND_NOINDEX;
  }
  int st = cut_pool_part_create(env, 50, 500, sharedkind, &pool->shared);
  if (!st) {
    // Set before any set can be packed, since packing reads the identity from the part.
    pool->shared->poolid = pool->id;
    st = cut_set_create(50, pool->shared, &pool->merged);
  }
  if (!st) st = cut_pool_set_threads(env, pool, 1);
  if (st) {
    cut_pool_free(&pool, env_clock(env));
    return st;
  }
  *out = pool;
  return 0;
}

// Rebuilds all per-thread storage, so cuts still waiting in the old separation parts are lost;
// merge them first if they matter. The shared part and the merged set are not touched.
int cut_pool_set_threads(vntenv *env, cutpool *pool, int32_t n) {
  if (!pool) return 0;
  free_threads(pool);
  if (n < 0) return VNTERR_NO_MEMORY;
  // At least one slot is allocated, so n = 0 does not ask for an empty block whose null result
  // would look like a failure.
  const size_t len = size_t(n > 0 ? n : 1);
  pool->sep = static_cast<cutpoolpart **>(mem_calloc(len, sizeof(cutpoolpart *)));
  pool->transfer = static_cast<cutpoolpart **>(mem_calloc(len, sizeof(cutpoolpart *)));
  pool->tsets = static_cast<cutset **>(mem_calloc(len, sizeof(cutset *)));
  if (!pool->sep || !pool->transfer || !pool->tsets) {
    mem_free(&pool->sep);
    mem_free(&pool->transfer);
    mem_free(&pool->tsets);
    return VNTERR_NO_MEMORY;
  }
  // Set before the loop so that, if a part cannot be made, a later free walks all slots and
  // releases those already filled.
  pool->nthreads = n;
  for (int32_t t = 0; t < n; ++t) {
    int st = cut_pool_part_create(env, 50, 500, pool->threadkind, &pool->sep[t]);
    if (!st) st = cut_pool_part_create(env, 50, 500, CUTKIND_NOINDEX, &pool->transfer[t]);
    // The thread set is tied to the shared part, found through the origin if the pool has none of
    // its own, because its entries are shared positions.
    if (!st) st = cut_set_create(50, cut_pool_shared_part(pool), &pool->tsets[t]);
    if (st) return st;
  }
  return 0;
}

// Copies the shared cuts and the merged set. The copy starts with one empty thread and an identity
// of its own, so sets packed for the source do not resolve to it.
int cut_pool_clone(vntenv *env, cutpool *src, cutpool **out) {
  *out = nullptr;
  if (!src) return VNTERR_NO_PROBLEM;
  cutpool *c = nullptr;
  int st = cut_pool_create(env, src->creation, src->threadkind, &c);
  if (st) return st;
  detclock *clock = env_clock(env);
  // Positions of the source's shared part in the copy's (removed records
  // are not copied, so they may move).
  cutpoolpart *ssh = cut_pool_shared_part(src);
  std::vector<int32_t> at;
  if (ssh) {
    try {
      at.assign(size_t(ssh->count), -1);
    } catch (const std::bad_alloc &) {
      st = VNTERR_NO_MEMORY;
    }
    for (int32_t i = 0; i < ssh->count && !st; ++i) {
      cutrecord *r = &ssh->records[i];
      if (r->length < 0) continue;
      cut_record_normalize(r, clock);
      // The new position is noted for each copied record. If the source has a removed record at 1
      // between two live ones, the map is {0, -1, 1}, and a merged set {2, 0} becomes {1, 0}.
      st = cut_pool_part_insert(c->shared, r, nullptr, &at[size_t(i)], clock);
    }
  }
  const cutset *sm = cut_pool_merged_set(src);
  for (int32_t j = 0; !st && sm && j < sm->count; ++j) {
    const int32_t p = sm->positions[j];
    const int32_t q = p >= 0 && size_t(p) < at.size() ? at[size_t(p)] : -1;
    if (q < 0) continue;
    st = cut_set_append(c->merged, q);
    at[size_t(p)] = -1;  // a position listed twice is copied once
  }
  if (st) {
    cut_pool_free(&c, clock);
    return st;
  }
  std::memcpy(c->mergedtypes, src->mergedtypes, sizeof(c->mergedtypes));
  *out = c;
  return 0;
}

// Gives up the pool's own shared part and merged set and makes it follow another pool. With
// take_shared it holds the other's pointers directly; without it both stay null and lookups go
// through the origin, the form cut_pool_merge_worker expects of a worker.
void cut_pool_share(cutpool *pool, cutpool *other, int take_shared) {
  if (!pool) return;
  // A set origin means the shared part and merged set are borrowed, so only a pool without one may
  // free them. The test has to come before the origin is overwritten.
  if (!pool->origin) {
    cut_pool_part_free(&pool->shared);
    cut_set_free(&pool->merged);
  }
  pool->shared = nullptr;
  pool->merged = nullptr;
  pool->origin = other;
  if (take_shared && other) {
    pool->shared = cut_pool_shared_part(other);
    pool->merged = cut_pool_merged_set(other);
  }
  // The thread sets list positions of the shared part in use.
  for (int32_t t = 0; t < pool->nthreads; ++t)
    if (pool->tsets && pool->tsets[t]) pool->tsets[t]->part = cut_pool_shared_part(pool);
}

void cut_pool_free(cutpool **pp, detclock *) {
  if (!pp || !*pp) return;
  cutpool *pool = *pp;
  // The outlet belongs to this pool and goes first. The origin is only referred to and is never
  // freed from here.
  cut_pool_free(&pool->outlet, nullptr);
  free_threads(pool);
  if (!pool->origin) {
    cut_pool_part_free(&pool->shared);
    cut_set_free(&pool->merged);
  }
  mem_free(pp);
}

// Part and merged set are cleared together, as the set's positions would otherwise name records
// that are gone. The catch-up mark has to return to 0 too, or it would lie beyond the new end and
// skip new cuts.
void cut_pool_clear_shared(cutpool *pool, int32_t *catchup) {
  if (!pool) return;
  cut_pool_part_clear(pool->shared);
  cut_set_clear(pool->merged);
  if (catchup) *catchup = 0;
}

void cut_pool_clear_thread_part(cutpool *pool, int32_t thread) {
  cut_pool_part_clear(cut_pool_part_of_thread(pool, thread));
}

cutpoolpart *cut_pool_part_of_thread(const cutpool *pool, int32_t thread) {
  if (!pool || !pool->sep || thread < 0 || thread >= pool->nthreads) return nullptr;
  return pool->sep[thread];
}

// Takes the nearest shared part on the way along the origins, the pool itself first. At most 8
// pools are looked at, so a ring of origins ends with null instead of looping forever.
cutpoolpart *cut_pool_shared_part(const cutpool *pool) {
  for (int guard = 0; pool && guard < 8; ++guard, pool = pool->origin)
    if (pool->shared) return pool->shared;
  return nullptr;
}

cutset *cut_pool_merged_set(const cutpool *pool) {
  for (int guard = 0; pool && guard < 8; ++guard, pool = pool->origin)
    if (pool->merged) return pool->merged;
  return nullptr;
}

// The cut goes into the thread's separation part and is not visible to others until a merge. A
// thread number outside the pool gives an error with the outputs set to 0 and -1.
int cut_pool_add(cutpool *pool, int32_t thread, int type, int32_t generation, int32_t length, char sense, double rhs,
                 int32_t *indices, double *values, int *notstored, int32_t *pos, detclock *clock) {
  cutpoolpart *p = cut_pool_part_of_thread(pool, thread);
  if (!p) {
    if (notstored) *notstored = 0;
    if (pos) *pos = -1;
    return VNTERR_NO_PROBLEM;
  }
  return cut_pool_part_add(p, type, generation, length, sense, rhs, indices, values, notstored, pos, clock);
}

int cut_pool_add_record(cutpool *pool, int32_t thread, cutrecord *rec, int *notstored, int32_t *pos, detclock *clock) {
  cutpoolpart *p = cut_pool_part_of_thread(pool, thread);
  if (!p) {
    if (notstored) *notstored = 0;
    if (pos) *pos = -1;
    return VNTERR_NO_PROBLEM;
  }
  return cut_pool_part_add_record(p, rec, notstored, pos, clock);
}

// Does nothing for a pool without its own shared pointer; a worker of that form merges through
// cut_pool_merge_worker. With a null catchup the cuts still enter the shared part, but the
// transfer part stays as it is.
int cut_pool_merge_part(cutpool *pool, int32_t thread, int32_t *catchup, cutset *extra, detclock *clock) {
  if (!pool || !pool->shared || thread < 0 || thread >= pool->nthreads) return 0;
  return merge_locked(pool->shared, pool->merged, pool->mergedtypes, pool->sep[thread], pool->transfer[thread],
                      pool->tsets[thread], catchup, extra, clock);
}

int cut_pool_merge_worker(cutpool *main, cutpool *worker, int32_t *catchup, detclock *clock) {
  // The worker must have no shared part of its own, an origin and at least one thread. Only its
  // thread 0 takes part, and any other set-up returns 0 with nothing moved.
  if (!main || !worker || worker->shared || !worker->origin || worker->nthreads < 1) return 0;
  if (!main->shared) return 0;
  int32_t appended = 0, caught = 0;
  const int st = merge_locked(main->shared, main->merged, main->mergedtypes, worker->sep[0], worker->transfer[0],
                              worker->tsets[0], catchup, nullptr, clock, &appended, &caught);
  if (st) return st;
  // What the catch-up brought beyond the worker's own cuts came from the
  // others (the merge appends before the catch-up reads).
  worker->sent += appended;
  // With 4 entries caught and 2 of them appended by this merge, 2 came from other workers.
  if (catchup) worker->received += caught > appended ? caught - appended : 0;
  return 0;
}

int cut_pool_merge_new(cutpool *pool, int32_t thread, detclock *clock) {
  if (!pool) return 0;
  if (!pool->shared && pool->origin) {
    // A following pool has just its first thread connected to the main pool, so calls for other
    // threads have nothing to merge.
    if (thread != 0) return 0;
    return cut_pool_merge_worker(pool->origin, pool, &pool->catchpos, clock);
  }
  // Starting the mark at the present end limits the catch-up to what this merge appends: with 20
  // entries merged and 3 new ones, exactly those 3 reach the transfer part. A worker instead keeps
  // its mark in the pool, as others append in between.
  int32_t catchup = cut_set_count(pool->merged);
  return cut_pool_merge_part(pool, thread, &catchup, nullptr, clock);
}

// Marks the present ends of both merged sets, so cuts merged before this call are not exchanged by
// cut_pool_sync_worker.
void cut_pool_sync_start(const cutpool *main, const cutpool *worker, cutsyncpos *pos) {
  pos->main = cut_set_count(cut_pool_merged_set(main));
  pos->worker = cut_set_count(cut_pool_merged_set(worker));
}

// Exchanges cuts between two pools that each own a shared part. The worker's new cuts go into the
// outlet, the outlet merges into the main pool and catches up from it, and what is new to the
// worker then enters its shared part, merged set and transfer part.
int cut_pool_sync_worker(cutpool *main, cutpool *worker, cutsyncpos *pos, int32_t *sent, int32_t *received,
                         detclock *clock) {
  if (sent) *sent = 0;
  if (received) *received = 0;
  if (!main || !worker || main == worker || !main->shared || !worker->shared || worker->origin) return 0;
  if (worker->nthreads < 1 || !worker->transfer[0] || !worker->tsets[0]) return 0;
  cutpool *out = worker->outlet;
  if (!out || out->origin != main || out->shared || out->nthreads < 1) return 0;
  cutpoolpart *wsh = worker->shared;
  cutset *wset = worker->merged;
  int st = 0;
  // The worker's cuts merged since the last exchange, in their merged order.
  for (int32_t j = pos->worker < 0 ? 0 : pos->worker; j < wset->count && !st; ++j) {
    const int32_t p = wset->positions[j];
    if (p < 0 || p >= wsh->count) return VNTERR_INDEX_RANGE;
    cutrecord *r = &wsh->records[p];
    if (r->length >= 0) st = cut_pool_part_insert(out->sep[0], r, nullptr, nullptr, clock);
  }
  // The outlet's counter runs over all exchanges, so this call's share is the difference.
  const int64_t sent0 = out->sent;
  // Works on a copy of the mark, and the caller's position moves only when the whole exchange
  // succeeded.
  int32_t from = pos->main;
  if (!st) st = cut_pool_merge_worker(main, out, &from, clock);
  // The catch-up holds the main pool's new cuts in merged order, the
  // worker's own among them: those its shared part knows are passed over.
  int32_t nrecv = 0;
  cutpoolpart *tp = out->transfer[0];
  cutset *ts = out->tsets[0];
  for (int32_t k = 0; !st && k < tp->count; ++k) {
    cutrecord *r = &tp->records[k];
    if (r->length < 0) continue;
    int32_t at = -1;
    bool fresh = false;
    if ((st = merge_record(wsh, wset, worker->mergedtypes, r, &at, &fresh, clock)) || !fresh) continue;
    ++nrecv;
    int notstored = 0;
    // The address is formed after merge_record, which may have moved the worker's records while
    // storing this cut.
    if ((st = cut_pool_part_insert(worker->transfer[0], &wsh->records[at], &notstored, nullptr, clock))) break;
    if (!notstored) st = cut_set_append(worker->tsets[0], at);
  }
  // Emptied after failure as well, so the next exchange does not take old entries for newly caught
  // ones.
  cut_pool_part_clear(tp);
  cut_set_clear(ts);
  if (st) return st;
  pos->main = from;
  // The end now includes the cuts just received, so the next exchange does not offer them back to
  // the main pool.
  pos->worker = wset->count;
  if (sent) *sent = int32_t(out->sent - sent0);
  if (received) *received = nrecv;
  return 0;
}

// Re-offers cuts of src that exceed tol at x to a thread's separation part. The target is locked
// for the whole loop because the insert takes no lock; src is read without one, so it must not
// change meanwhile.
int cut_pool_add_violated(cutpoolpart *src, const double *x, int32_t maxcuts, int64_t maxnz, cutpool *pool,
                          int32_t thread, double tol, int32_t *added, int64_t *addednz, detclock *clock,
                          cut_measure m) {
  int32_t nadd = 0;
  int64_t nnz = 0;
  if (added) *added = 0;
  if (addednz) *addednz = 0;
  if (!src || src->count == 0) return 0;
  cutpoolpart *target = cut_pool_part_of_thread(pool, thread);
  if (!target) return VNTERR_NO_PROBLEM;
  cut_part_lock lk(target);
  int st = 0;
  uint64_t work = 0;
  // Limits are tested before a cut is taken, so the last one may go past maxnz: at 90 of 100
  // nonzeros a cut with 30 still enters, and the loop ends at 120.
  for (int32_t i = 0; i < src->count && nadd < maxcuts && nnz < maxnz; ++i) {
    cutrecord *r = &src->records[i];
    if (r->length < 0) continue;
    work += uint64_t(r->length) + 1;
    // Measured before normalising, on the record as it stands, so satisfied cuts are left
    // unchanged and cost only the evaluation.
    if (cut_record_excess(r, x, m) <= tol) continue;
    cut_record_normalize(r, clock);
    int notstored = 0;
    if ((st = cut_pool_part_insert(target, r, &notstored, nullptr, clock)) != 0) break;
    if (!notstored) {
      ++nadd;
      // The length is read after normalising, so dropped entries do not count. Duplicates and
      // trivial cuts use up neither limit.
      nnz += r->length;
    }
  }
  charge(clock, work);
  // Reported on failure too, since the cuts inserted before the error stay in the target.
  if (added) *added = nadd;
  if (addednz) *addednz = nnz;
  return st;
}

// Empties shared and thread storage and keeps the allocations and the number of threads. In a pool
// that borrows its shared part, the other pool's cuts go too, because the pointers are the same.
void cut_pool_empty(cutpool *pool, int32_t *count) {
  if (count) *count = 0;
  if (!pool) return;
  cut_pool_clear_shared(pool, nullptr);
  // Clearing the shared part resets that part's own type counts; the pool's merged counts are
  // separate and have to be zeroed here.
  std::memset(pool->mergedtypes, 0, sizeof(pool->mergedtypes));
  for (int32_t t = 0; t < pool->nthreads; ++t) {
    cut_pool_part_clear(pool->sep[t]);
    cut_pool_part_clear(pool->transfer[t]);
    cut_set_clear(pool->tsets[t]);
  }
}
