// Cut pool parts: creation, normalisation, the store with its duplicate
// index, queries, removal and compaction, clone and catch-up, the satisfied
// test and the rating of a cut.
#include "cuts/cut_part.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "base/util_hash.h"

namespace {

// Lower bound on the positions an index is built for, so a part created with room 50 still gets
// 5000 chain links and small parts do not rebuild their index as they fill.
constexpr int32_t k_index_min_room = 5000;

// A step with no entries is still charged one unit, so no call here passes a zero charge.
void charge(detclock *clock, uint64_t w) { detclock_charge(clock, w ? w : 1); }

// Hashes the columns only, never values, sense or rhs, so cuts that differ just in those share a
// bucket and the comparison decides. The +1 keeps column 0 from vanishing. Columns {0, 1} give 1 ^
// (2 << 8) = 513. The order matters, which is why entries must be sorted first.
uint32_t cut_hash(int32_t length, const int32_t *ind) {
  uint32_t h = 0;
  for (int32_t i = 0; i < length; ++i) h ^= uint32_t(ind[i] + 1) << (8 * (i % 4));
  return h;
}

// A cut without entries reads 0 <= rhs, 0 >= rhs or 0 == rhs. It holds within 1e-6: 'L' with rhs 0
// holds, 'L' with rhs -1 does not and is stored like any other cut, where it counts as violated at
// every point.
bool holds_empty(char sense, double rhs) {
  if (sense == 'L') return rhs >= -1e-6;
  if (sense == 'G') return rhs <= 1e-6;
  return std::fabs(rhs) <= 1e-6;
}

// Scaled-equality comparison of normalised cuts a (offered) and b (stored).
bool equal_scaled(const cutrecord *a, const cutrecord *b, bool with_rhs_for_l) {
  if (a->sense != b->sense || a->length != b->length) return false;
  const int32_t n = a->length;
  for (int32_t i = 0; i < n; ++i)
    if (a->indices[i] != b->indices[i]) return false;
  // These factors stay in force when the first value is tiny or there are no entries, so the rhs
  // is then compared on a grid of 1e-13.
  double sa = 1e13, sb = 1e13;
  if (n > 0 && std::fabs(a->values[0]) > 1e-10) {
    // Each row is divided by its own first magnitude and rounded to a grid of 2e-10. Rows (1, 0.5)
    // and (2, 1) both give 5e9 and 2.5e9 and match. Rounding to a grid means two very close values
    // can still fall on either side of a step and differ.
    sa = 1.0 / (std::fabs(a->values[0]) * 2e-10);
    sb = 1.0 / (std::fabs(b->values[0]) * 2e-10);
    for (int32_t i = 0; i < n; ++i)
      if (!(std::floor(a->values[i] * sa + 0.5) == std::floor(b->values[i] * sb + 0.5))) return false;
  } else {
    for (int32_t i = 0; i < n; ++i)
      if (!(std::floor(a->values[i] / 1e-13 + 0.5) == std::floor(b->values[i] / 1e-13 + 0.5))) return false;
  }
  // For kind 1 the rhs is left out unless the cut is an equation: two equations with the same left
  // side and different rhs are different cuts, and neither is the tighter one.
  if (!with_rhs_for_l && a->sense != 'E') return true;
  return std::floor(a->rhs * sa + 0.5) == std::floor(b->rhs * sb + 0.5);
}

// Plain floating-point equality without tolerance, so a difference in the last bit makes two cuts
// distinct. Type, generation and scale take no part in it.
bool equal_exact(const cutrecord *a, const cutrecord *b) {
  if (!(a->rhs == b->rhs) || a->length != b->length || a->sense != b->sense) return false;
  for (int32_t i = 0; i < a->length; ++i)
    if (a->indices[i] != b->indices[i] || !(a->values[i] == b->values[i])) return false;
  return true;
}

bool records_equal(int32_t kind, const cutrecord *offered, const cutrecord *stored) {
  switch (kind) {
    case CUTKIND_SCALED: return equal_scaled(offered, stored, true);
    case CUTKIND_LHS: return equal_scaled(offered, stored, false);
    case CUTKIND_EXACT: return equal_exact(offered, stored);
    default: return false;
  }
}

void index_free(cutpoolpart *p) {
  mem_free(&p->heads);
  mem_free(&p->chain);
  p->nbuckets = 0;
  p->room = 0;
}

// Index arrays for `room` positions, emptied.
int index_make(cutpoolpart *p, int64_t room) {
  // The old arrays go first, so after a failure the part has no index at all, and the next insert
  // sees the null heads and builds one.
  index_free(p);
  if (room < k_index_min_room) room = k_index_min_room;
  if (room > std::numeric_limits<int32_t>::max()) return VNTERR_NO_MEMORY;
  const int32_t nb = util_hash_bucket_count(room);
  p->heads = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(nb)));
  p->chain = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(room)));
  if (!p->heads || !p->chain) {
    index_free(p);
    return VNTERR_NO_MEMORY;
  }
  p->nbuckets = nb;
  p->room = int32_t(room);
  // -1 ends a chain. The chain array needs no such fill, because a link is written when its
  // position is entered and is reached only through a head.
  for (int32_t b = 0; b < nb; ++b) p->heads[b] = -1;
  return 0;
}

void index_enter(cutpoolpart *p, int32_t pos) {
  const cutrecord &r = p->records[pos];
  const int32_t b = int32_t(cut_hash(r.length, r.indices) % uint32_t(p->nbuckets));
  // New positions go to the front of the bucket, so a lookup meets the latest stored cut first.
  // The record's length and indices must be set before this call, and pos must be below room.
  p->chain[pos] = p->heads[b];
  p->heads[b] = pos;
}

void index_empty(cutpoolpart *p) {
  if (!p->heads) return;
  for (int32_t b = 0; b < p->nbuckets; ++b) p->heads[b] = -1;
}

// Kind 1: the stored 'L' cut keeps the tighter rhs.
void tighten_rhs(cutrecord *stored, const cutrecord *offered) {
  if (offered->sense != 'L') return;
  const double fs = stored->length > 0 ? std::fabs(stored->values[0]) : 1.0;
  const double fn = offered->length > 0 ? std::fabs(offered->values[0]) : 1.0;
  const double rs = stored->rhs / fs, rn = offered->rhs / fn;
  if (rn < rs) stored->rhs = stored->length > 0 ? rn * fs : rn;
}

int grow_records(cutpoolpart *p) {
  int64_t cap = int64_t(p->capacity) * 2;
  // Doubling a capacity of zero would give nothing, so at least one further record is always asked
  // for. Near the int32 limit the capacity is cut to that limit, and only a part that is full
  // there fails.
  if (cap < int64_t(p->count) + 1) cap = int64_t(p->count) + 1;
  if (cap > std::numeric_limits<int32_t>::max()) {
    if (p->count == std::numeric_limits<int32_t>::max()) return VNTERR_NO_MEMORY;
    cap = std::numeric_limits<int32_t>::max();
  }
  // Record addresses may change here, which is why the index and the cut sets hold positions. The
  // new pointer is taken over only after the null test, so a failure leaves the part's fields as
  // they were.
  auto *r = static_cast<cutrecord *>(mem_realloc(p->records, sizeof(cutrecord) * size_t(cap)));
  if (!r) return VNTERR_NO_MEMORY;
  p->records = r;
  p->capacity = int32_t(cap);
  return 0;
}

int grow_nonzeros(cutpoolpart *p, int64_t need) {
  // Doubles unless that would overflow int64, and then raises the result to what the new cut
  // needs: with capacity 500 and need 1300 the outcome is 1300.
  int64_t cap = p->nzcapacity > std::numeric_limits<int64_t>::max() / 2 ? need : 2 * p->nzcapacity;
  if (cap < need) cap = need;
  if (uint64_t(cap) > uint64_t(std::numeric_limits<size_t>::max() / sizeof(double))) return VNTERR_NO_MEMORY;
  auto *ind = static_cast<int32_t *>(mem_realloc(p->sind, sizeof(int32_t) * size_t(cap)));
  if (!ind) return VNTERR_NO_MEMORY;
  p->sind = ind;
  auto *val = static_cast<double *>(mem_realloc(p->sval, sizeof(double) * size_t(cap)));
  if (!val) {
    // The index array grew; the records still point into it correctly below.
    for (int32_t i = 0; i < p->count; ++i)
      if (p->records[i].offset >= 0) p->records[i].indices = p->sind + p->records[i].offset;
    return VNTERR_NO_MEMORY;
  }
  p->sval = val;
  p->nzcapacity = cap;
  // Both arrays may have moved, so every record gets its pointers again from its offset. Removed
  // records are included, since only their length is changed by a removal.
  for (int32_t i = 0; i < p->count; ++i) {
    cutrecord &r = p->records[i];
    if (r.offset < 0) continue;
    r.indices = p->sind + r.offset;
    r.values = p->sval + r.offset;
  }
  return 0;
}

// Sorts entries by ascending column (shell sort in place: no allocation,
// deterministic); most cuts arrive sorted and cost one pass.
void sort_entries(int32_t n, int32_t *ind, double *val, detclock *clock) {
  bool sorted = true;
  for (int32_t i = 1; i < n && sorted; ++i) sorted = ind[i - 1] <= ind[i];
  charge(clock, uint64_t(n));
  if (sorted) return;
  // Gaps run 1, 4, 13 and so on up to about a third of n, then back down by division: n = 10 sorts
  // with gap 4 and then 1. The last pass with gap 1 is what guarantees the order.
  int32_t gap = 1;
  while (gap < n / 3) gap = 3 * gap + 1;
  uint64_t work = 0;
  for (; gap >= 1; gap /= 3) {
    for (int32_t i = gap; i < n; ++i) {
      const int32_t k = ind[i];
      const double v = val[i];
      int32_t j = i;
      for (; j >= gap && ind[j - gap] > k; j -= gap) {
        ind[j] = ind[j - gap];
        val[j] = val[j - gap];
        ++work;
      }
      ind[j] = k;
      val[j] = v;
    }
    work += uint64_t(n);
  }
  charge(clock, work);
}

// Without an environment the lock is set up here as a plain mutex that belongs to no ring, so a
// part can also be created with a null env.
void init_lock(vntenv *env, lockrec *lk, int *st) {
  if (env) {
    *st = thr_lock_init(env, lk);
    return;
  }
  lk->wait = 0.0;
  lk->prev = lk->next = nullptr;
  lk->env = nullptr;
  *st = pthread_mutex_init(&lk->mutex, nullptr) == 0 ? 0 : VNTERR_THREAD_FAILED;
}

}  // namespace

// Compacts, sorts and scales the record in its own arrays. Values (2, -4) with rhs 8 become (0.5,
// -1) with rhs 2 and scale 4. The indexed lookup relies on this form, as both the hash and the
// comparison go entry by entry.
void cut_record_normalize(cutrecord *r, detclock *clock) {
  if (r->length <= 0) return;
  int32_t n = 0;
  double m = 0.0;
  for (int32_t i = 0; i < r->length; ++i) {
    const double v = r->values[i];
    // Written as a negated test so that a NaN entry is dropped together with the tiny ones.
    if (!(std::fabs(v) > 1e-13)) continue;
    r->indices[n] = r->indices[i];
    r->values[n] = v;
    if (std::fabs(v) > m) m = std::fabs(v);
    ++n;
  }
  charge(clock, uint64_t(r->length));
  r->length = n;
  sort_entries(n, r->indices, r->values, clock);
  // With every entry dropped there is nothing to scale by; a factor of 1 leaves rhs and scale as
  // they are and avoids a division by zero.
  if (n == 0) m = 1.0;
  const double s = 1.0 / m;
  for (int32_t i = 0; i < n; ++i) r->values[i] *= s;
  r->rhs *= s;
  // Factors multiply up over repeated calls, so the scale still leads back to the row as first
  // given. A second call on a normalised row finds a largest magnitude of about 1 and changes next
  // to nothing.
  r->scale = (r->scale > 0 ? r->scale : 1.0) * m;
  charge(clock, uint64_t(n));
}

int32_t cut_pool_part_find(const cutpoolpart *p, const cutrecord *rec, detclock *clock) {
  // A part without an index reports no match, so kinds that keep none store every cut that is not
  // trivial.
  if (!p || !p->heads || p->nbuckets <= 0) return -1;
  const int32_t b = int32_t(cut_hash(rec->length, rec->indices) % uint32_t(p->nbuckets));
  uint64_t work = uint64_t(rec->length) + 1;
  int32_t found = -1;
  for (int32_t q = p->heads[b]; q >= 0; q = p->chain[q]) {
    const cutrecord &s = p->records[q];
    work += uint64_t(s.length > 0 ? s.length : 0) + 1;
    // Removed records stay linked in their chain until the index is rebuilt and have to be skipped
    // here.
    if (s.length >= 0 && records_equal(p->kind, rec, &s)) {
      found = q;
      break;
    }
  }
  charge(clock, work);
  return found;
}

// Builds a part with an initialised lock, its arrays and, for the indexed kinds, an empty index.
// The structure is zeroed first, so counts start at 0 and a failure halfway can go through the
// normal free with null pointers in the arrays not yet made.
int cut_pool_part_create(vntenv *env, int32_t room, int64_t nzroom, int32_t kind, cutpoolpart **out) {
  *out = nullptr;
  if (room < 1) room = 1;
  if (nzroom < 1) nzroom = 1;
  auto *p = static_cast<cutpoolpart *>(mem_calloc(1, sizeof(cutpoolpart)));
  if (!p) return VNTERR_NO_MEMORY;
  int st = 0;
  init_lock(env, &p->lock, &st);
  if (st) {
    mem_free(&p);
    return st;
  }
  p->kind = kind;
  p->records = static_cast<cutrecord *>(mem_alloc(sizeof(cutrecord) * size_t(room)));
  if (uint64_t(nzroom) <= uint64_t(std::numeric_limits<size_t>::max() / sizeof(double))) {
    p->sind = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(nzroom)));
    p->sval = static_cast<double *>(mem_alloc(sizeof(double) * size_t(nzroom)));
  }
  if (!p->records || !p->sind || !p->sval) st = VNTERR_NO_MEMORY;
  p->capacity = room;
  p->nzcapacity = nzroom;
  if (!st && cut_kind_indexed(kind)) st = index_make(p, room);
  if (st) {
    cut_pool_part_free(&p);
    return st;
  }
  *out = p;
  return 0;
}

// The lock is destroyed and not taken, so the caller must see to it that no other thread still
// uses the part.
void cut_pool_part_free(cutpoolpart **pp) {
  if (!pp || !*pp) return;
  cutpoolpart *p = *pp;
  thr_lock_destroy(&p->lock);
  mem_free(&p->records);
  mem_free(&p->sind);
  mem_free(&p->sval);
  index_free(p);
  mem_free(pp);
}

// Resets the counts and keeps all arrays for reuse. The bucket heads must be emptied as well, or
// lookups would follow them to positions that no longer count. It takes the lock itself, so
// callers do not hold it.
void cut_pool_part_clear(cutpoolpart *p) {
  if (!p) return;
  cut_part_lock lk(p);
  index_empty(p);
  p->count = p->duplicates = p->removed = 0;
  p->nonzeros = p->removednz = 0;
  std::memset(p->typecounts, 0, sizeof(p->typecounts));
}

// Looks for a duplicate, then grows the arrays, then writes the record, and raises the counts
// last, so a failed growth leaves no half-stored cut. The record must be normalised already and
// must not be removed; a negative length returns 0 with nothing stored.
int cut_pool_part_insert(cutpoolpart *p, const cutrecord *rec, int *notstored, int32_t *pos, detclock *clock) {
  if (notstored) *notstored = 0;
  if (pos) *pos = -1;
  if (rec->length < 0) return 0;
  if (rec->length == 0 && holds_empty(rec->sense, rec->rhs)) {
    if (notstored) *notstored = 1;
    return 0;
  }
  const bool indexed = cut_kind_indexed(p->kind);
  int st = 0;
  // The index must be whole before the lookup and have room for a new
  // position; a failed rebuild is reported (1001), never left as a part
  // that silently misses duplicates.
  if (indexed && (!p->heads || p->count >= p->room)) {
    // The new index covers the larger of the capacity and twice the old room: a part of capacity
    // 6400 that fills a room of 5000 gets 10000 positions.
    int64_t room = p->capacity;
    if (room < 2 * int64_t(p->room)) room = 2 * int64_t(p->room);
    if (room <= p->count) room = int64_t(p->count) + 1;
    if ((st = index_make(p, room)) != 0) return st;
    for (int32_t i = 0; i < p->count; ++i)
      if (p->records[i].length >= 0) index_enter(p, i);
    charge(clock, uint64_t(p->count));
  }
  if (indexed) {
    const int32_t q = cut_pool_part_find(p, rec, clock);
    if (q >= 0) {
      ++p->duplicates;
      // Only the rhs of the stored cut may change. Its type, generation and scale stay those of
      // the first cut stored.
      if (p->kind == CUTKIND_LHS) tighten_rhs(&p->records[q], rec);
      if (notstored) *notstored = 1;
      if (pos) *pos = q;
      return 0;
    }
  }
  if (p->count == p->capacity && (st = grow_records(p)) != 0) return st;
  const int64_t len = rec->length;
  if (p->nonzeros + len > p->nzcapacity && (st = grow_nonzeros(p, p->nonzeros + len)) != 0) return st;
  cutrecord &r = p->records[p->count];
  r.type = rec->type;
  r.generation = rec->generation;
  r.length = rec->length;
  r.offset = p->nonzeros;
  r.scale = rec->scale;
  r.indices = p->sind + p->nonzeros;
  r.values = p->sval + p->nonzeros;
  if (len > 0) std::memcpy(r.indices, rec->indices, sizeof(int32_t) * size_t(len));
  // a*x >= b is kept as -a*x <= -b, so parts hold only 'L' and 'E' rows. The largest magnitude
  // stays the same, so the scale still fits.
  if (rec->sense == 'G') {
    r.sense = 'L';
    r.rhs = -rec->rhs;
    for (int64_t i = 0; i < len; ++i) r.values[i] = -rec->values[i];
  } else {
    r.sense = rec->sense;
    r.rhs = rec->rhs;
    if (len > 0) std::memcpy(r.values, rec->values, sizeof(double) * size_t(len));
  }
  charge(clock, 2 * uint64_t(len) + 1);
  // The index entry reads the record at this position, so it comes after the indices and length
  // are written and before the count moves on.
  if (indexed) index_enter(p, p->count);
  if (pos) *pos = p->count;
  ++p->count;
  p->nonzeros += len;
  if (cut_type_valid(r.type)) ++p->typecounts[r.type];
  return 0;
}

int cut_pool_part_add_record(cutpoolpart *p, cutrecord *rec, int *notstored, int32_t *pos, detclock *clock) {
  if (notstored) *notstored = 0;
  if (pos) *pos = -1;
  if (!p || !rec) return VNTERR_NO_PROBLEM;
  if (rec->length < 0) return 0;
  // The transient lookup type never enters a part.
  if (!cut_type_valid(rec->type)) return VNTERR_BAD_ARGUMENT;
  // Done before the lock is taken, because it touches the caller's arrays only and other threads
  // need not wait for it.
  cut_record_normalize(rec, clock);
  cut_part_lock lk(p);
  return cut_pool_part_insert(p, rec, notstored, pos, clock);
}

int cut_pool_part_add(cutpoolpart *p, int type, int32_t generation, int32_t length, char sense, double rhs,
                      int32_t *indices, double *values, int *notstored, int32_t *pos, detclock *clock) {
  cutrecord r{};
  r.type = int8_t(type);
  r.generation = generation;
  r.sense = sense;
  r.rhs = rhs;
  r.length = length;
  r.indices = indices;
  r.values = values;
  r.offset = -1;
  // Tested on the int as given: narrowed to int8_t, 256 would become 0 and pass for another type.
  if (!cut_type_valid(type)) {
    if (notstored) *notstored = 0;
    if (pos) *pos = -1;
    return VNTERR_BAD_ARGUMENT;
  }
  return cut_pool_part_add_record(p, &r, notstored, pos, clock);
}

int cut_pool_part_get_cut(cutpoolpart *p, int32_t pos, int *type, int32_t *generation, int32_t *length, double *rhs,
                          char *sense, int32_t *indices, double *values) {
  if (!p) return VNTERR_NO_PROBLEM;
  cut_part_lock lk(p);
  if (pos < 0 || pos >= p->count) return VNTERR_INDEX_RANGE;
  const cutrecord &r = p->records[pos];
  if (length) *length = r.length;
  if (type) *type = r.type;
  if (generation) *generation = r.generation;
  if (rhs) *rhs = r.rhs;
  if (sense) *sense = r.sense;
  // A caller can ask with null arrays for the length first and then call again with arrays of that
  // size. A removed record returns 0 with length -1 and copies nothing.
  if (indices && values && r.length > 0) {
    std::memcpy(indices, r.indices, sizeof(int32_t) * size_t(r.length));
    std::memcpy(values, r.values, sizeof(double) * size_t(r.length));
  }
  return 0;
}

int cut_pool_part_cut_at(cutpoolpart *p, int32_t pos, cutrecord **rec) {
  *rec = nullptr;
  if (!p || pos < 0 || pos >= p->count) return VNTERR_INDEX_RANGE;
  *rec = &p->records[pos];
  return 0;
}

int32_t cut_pool_part_active_count(const cutpoolpart *p) { return p ? p->count - p->removed : 0; }
int32_t cut_pool_part_duplicate_count(const cutpoolpart *p) { return p ? p->duplicates : 0; }
int64_t cut_pool_part_active_nonzeros(const cutpoolpart *p) { return p ? p->nonzeros - p->removednz : 0; }
int cut_record_type(const cutrecord *r) { return r ? r->type : 0; }

namespace {
// Only marks: the record keeps its place, and the total counts and the type count change at
// compaction. A position outside the part or already removed is ignored, so a list may name a
// position twice.
void mark_removed(cutpoolpart *p, int32_t pos) {
  if (pos < 0 || pos >= p->count) return;
  cutrecord &r = p->records[pos];
  if (r.length < 0) return;
  ++p->removed;
  p->removednz += r.length;
  r.length = -1;
}
}  // namespace

void cut_pool_part_mark_removed(cutpoolpart *p, int32_t pos) {
  if (!p) return;
  cut_part_lock lk(p);
  mark_removed(p, pos);
}

// Moves the live records down in order, so positions shift: with position 1 of 4 removed, 2 and 3
// become 1 and 2. Any stored position must be mapped or dropped by the caller.
void cut_pool_part_compact_records(cutpoolpart *p, detclock *clock) {
  int32_t kept = 0;
  for (int32_t i = 0; i < p->count; ++i) {
    const cutrecord &r = p->records[i];
    if (r.length < 0) {
      if (cut_type_valid(r.type)) --p->typecounts[r.type];
      continue;
    }
    if (kept != i) p->records[kept] = r;
    ++kept;
  }
  charge(clock, uint64_t(p->count));
  // The entry arrays are not packed. The nonzero total and the removed nonzeros both keep counting
  // the dead entries, so their difference remains the live number.
  p->count = kept;
  p->removed = 0;
}

int cut_pool_part_reindex(cutpoolpart *p, detclock *clock) {
  if (!p || !cut_kind_indexed(p->kind)) return 0;
  int st = 0;
  if (!p->heads || p->room < p->capacity)
    st = index_make(p, p->capacity);
  else
    index_empty(p);
  if (st) return st;
  for (int32_t i = 0; i < p->count; ++i)
    if (p->records[i].length >= 0) index_enter(p, i);
  charge(clock, uint64_t(p->count) + uint64_t(p->nbuckets));
  return 0;
}

int cut_pool_part_compact_locked(cutpoolpart *p, detclock *clock) {
  if (!p) return 0;
  cut_part_lock lk(p);
  cut_pool_part_compact_records(p, clock);
  return cut_pool_part_reindex(p, clock);
}

int cut_pool_part_remove_list(cutpoolpart *p, int32_t n, const int32_t *positions, detclock *clock) {
  if (!p || n < 1) return 0;
  cut_part_lock lk(p);
  for (int32_t k = 0; k < n; ++k) mark_removed(p, positions[k]);
  cut_pool_part_compact_records(p, clock);
  return cut_pool_part_reindex(p, clock);
}

int cut_pool_part_truncate(cutpoolpart *p, int32_t first, detclock *clock) {
  if (!p) return 0;
  // Dropping everything goes through clear, which takes the lock itself and so has to run before
  // this function takes it. That path also resets the duplicate count, which the one below leaves
  // alone.
  if (first <= 0 && p->count >= 1) {
    cut_pool_part_clear(p);
    return 0;
  }
  if (first < 0 || first >= p->count) return 0;
  cut_part_lock lk(p);
  for (int32_t i = first; i < p->count; ++i) mark_removed(p, i);
  cut_pool_part_compact_records(p, clock);
  return cut_pool_part_reindex(p, clock);
}

// Copies the live cuts by inserting them one after another, so positions close up over removed
// records and the duplicate count starts afresh. The source's records are normalised in place on
// the way, and its lock is not taken.
int cut_pool_part_clone(vntenv *env, cutpoolpart *src, cutpoolpart **out) {
  *out = nullptr;
  if (!src) return VNTERR_NO_PROBLEM;
  cutpoolpart *p = nullptr;
  int st = cut_pool_part_create(env, src->capacity, src->nzcapacity, src->kind, &p);
  if (st) return st;
  detclock *clock = env ? env_clock(env) : nullptr;
  for (int32_t i = 0; i < src->count && !st; ++i) {
    cutrecord *r = &src->records[i];
    if (r->length < 0) continue;
    cut_record_normalize(r, clock);
    st = cut_pool_part_insert(p, r, nullptr, nullptr, clock);
  }
  if (st) {
    cut_pool_part_free(&p);
    return st;
  }
  *out = p;
  return 0;
}

int cut_pool_part_sync(cutpoolpart *first, cutpoolpart *second, int32_t *prefix, detclock *clock) {
  if (!first || !second || first == second) return 0;
  const int32_t k = *prefix < 0 ? 0 : *prefix;
  // Both counts are read before any cut moves, so the second loop offers only cuts the second part
  // had at the start and does not send back those it just received.
  const int32_t nf = first->count, ns = second->count;
  int st = 0;
  for (int32_t i = k; i < nf && !st; ++i) {
    cutrecord *r = &first->records[i];
    if (r->length < 0) continue;
    cut_record_normalize(r, clock);
    st = cut_pool_part_insert(second, r, nullptr, nullptr, clock);
  }
  for (int32_t i = k; i < ns && !st; ++i) {
    cutrecord *r = &second->records[i];
    if (r->length < 0) continue;
    cut_record_normalize(r, clock);
    st = cut_pool_part_insert(first, r, nullptr, nullptr, clock);
  }
  if (st) return st;
  *prefix = first->count;
  return 0;
}

// A positive result is a violation and, except for 'E', a negative one is slack. x is indexed by
// column, so it must cover every index in the row.
double cut_row_excess(int32_t len, const int32_t *ind, const double *val, char sense, double rhs, const double *x) {
  double a = 0.0;
  for (int32_t k = 0; k < len; ++k) a += val[k] * x[ind[k]];
  const double d = a - rhs;
  return sense == 'E' ? std::fabs(d) : sense == 'G' ? -d : d;
}

double cut_record_excess(const cutrecord *r, const double *x, cut_measure m) {
  const double d = cut_row_excess(r->length, r->indices, r->values, r->sense, r->rhs, x);
  // A stored excess of 0.5 with scale 4 is an excess of 2 in the row as given.
  return m == CUT_MEASURE_GIVEN && r->scale > 0 ? d * r->scale : d;
}

// Stops at the first record above tol. A null part or one with no live records counts as
// satisfied.
bool cut_pool_part_all_satisfied(vntenv *env, cutpoolpart *p, const double *x, double tol, cut_measure m) {
  if (!p) return true;
  cut_part_lock lk(p);
  uint64_t work = 0;
  bool ok = true;
  for (int32_t i = 0; i < p->count && ok; ++i) {
    const cutrecord &r = p->records[i];
    if (r.length < 0) continue;
    work += uint64_t(r.length) + 1;
    if (cut_record_excess(&r, x, m) > tol) ok = false;
  }
  charge(env ? env_clock(env) : nullptr, work);
  return ok;
}

double cut_rate(int32_t length, char sense, const int32_t *indices, const double *values, const double *x,
                const double *lb, const double *ub, double rhs, double *violation, double *largest, double *norm,
                detclock *clock) {
  // The sign turns 'G' into the 'L' view; for an equation it is 0, which lets every column count
  // as movable.
  const double s = sense == 'L' ? 1.0 : sense == 'G' ? -1.0 : 0.0;
  double act = 0.0, sumsq = 0.0, big = 0.0, movable = 0.0;
  for (int32_t k = 0; k < length; ++k) {
    const int32_t j = indices[k];
    const double a = values[k];
    act += a * x[j];
    sumsq += a * a;
    if (std::fabs(a) > big) big = std::fabs(a);
    const double sa = s * a;
    // For 'L' a positive coefficient helps only if its column can still go down, a negative one
    // only if it can go up. For x0 + x1 <= 1 at (2, 0) with lower bounds 0, x1 cannot move: the
    // rate is 1 / 1, not 1 / sqrt(2).
    if (sa == 0.0 || (sa > 0.0 && x[j] > lb[j] + 1e-10) || (sa < 0.0 && x[j] < ub[j] - 1e-10)) movable += a * a;
  }
  charge(clock, 4 * uint64_t(length > 0 ? length : 0) + 1);
  const double v = sense == 'L' ? act - rhs : sense == 'G' ? rhs - act : std::fabs(act - rhs);
  if (violation) *violation = v;
  if (largest) *largest = big;
  if (norm) *norm = std::max(0.1, std::sqrt(sumsq));
  // The floor of 0.1 keeps the quotient finite when no column can move or all coefficients are
  // tiny.
  return v / std::max(0.1, std::sqrt(movable));
}

void mip_cutpart_move_lock(cutpoolpart *p, vntenv *env) {
  if (p && env) thr_lock_move(&p->lock, env);
}
