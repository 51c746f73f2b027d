// Name sets. Names are appended to one block and packed lazily, only when
// the block has to grow; pointers and index keys follow every move.
#include "base/util_nameset.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util_hash.h"
#include "base/util_names.h"

namespace {

// Index functions: 31 * h + signed byte, in unsigned 32-bit arithmetic.
inline uint32_t ns_hash_text(const char *s) {
  // The cast to signed char makes bytes from 0x80 up count as negative on every platform, whatever
  // the sign of plain char. For "ab" the result is 97 * 31 + 98 = 3105.
  uint32_t h = 0;
  for (; *s; s++) h = 31u * h + uint32_t(int32_t(static_cast<signed char>(*s)));
  return h;
}

// The table passes the address of its key, and the key is itself a pointer to the text, hence the
// extra dereference. The unsigned remainder is always within range.
int32_t ns_hash(void *, const void *key, int32_t nbuckets) {
  return int32_t(ns_hash_text(*static_cast<const char *const *>(key)) % uint32_t(nbuckets));
}

// The index's look-up with its hash and equality written out: the readers
// look up every name of a file, and the calls through the table's function
// pointers and the library's string compare cost about as much as the walk.
// Same answer as util_hash_find: the newest entry of the name's bucket that
// holds the name.
int32_t ns_index_find(const hashtable *t, const char *name) {
  // Must stay the same formula as ns_hash, or names would be searched in another bucket than the
  // one they were linked in.
  const uint32_t b = ns_hash_text(name) % uint32_t(t->nbuckets);
  for (int32_t i = t->buckets[b]; i >= 0; i = t->entries[i].older) {
    const char *a = static_cast<const char *>(t->entries[i].key.ptr), *c = name;
    while (*a && *a == *c) a++, c++;
    // The loop stops at the first difference or at the end of the stored name, so equal characters
    // here mean that both texts have ended.
    if (*a == *c) return t->entries[i].index;
  }
  return -1;
}

int ns_equal(void *, const void *a, const void *b) {
  return std::strcmp(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b)) == 0;
}

int64_t ns_len(const char *s) { return int64_t(std::strlen(s)); }

// Makes the store hold at least b bytes. On failure the set is unchanged.
int ns_grow_store(nameset *s, int64_t b) {
  if (b <= s->store_cap) return 0;
  if (b >= NAMES_STORE_LIMIT || s->store_cap >= NAMES_STORE_MAXCAP) return VNTERR_LIMITS_TOO_BIG;
  int64_t cap;
  // With growth 1 a fixed step is added, otherwise a fifth plus 100 bytes. For b = 1000 and a step
  // of 6000 that is 7000 against 1300. The comparison by subtraction keeps the sum from
  // overflowing.
  if (s->growth == 1) {
    cap = s->byte_step > NAMES_STORE_MAXCAP - b ? NAMES_STORE_MAXCAP : b + s->byte_step;
  } else {
    double d = double(b) * 1.2 + 100.0;
    cap = d >= double(NAMES_STORE_MAXCAP) ? NAMES_STORE_MAXCAP : int64_t(d);
  }
  if (cap < b) cap = b;
  if (cap > NAMES_STORE_MAXCAP) cap = NAMES_STORE_MAXCAP;
  // A separate block instead of a reallocation: each name's offset is taken from the old base, so
  // both blocks must exist while the pointers are carried over.
  char *ns = static_cast<char *>(mem_alloc(size_t(cap)));
  if (!ns) return VNTERR_NO_MEMORY;
  std::memcpy(ns, s->store, size_t(s->store_used));
  for (int32_t i = 0; i < s->count; i++) {
    s->names[i] = ns + (s->names[i] - s->store);
    // The text is unchanged and so is its bucket, which is why the index only needs the new
    // address.
    util_hash_set_key(s->index, s->names[i], i);
  }
  mem_free(&s->store);
  s->store = ns;
  s->store_cap = cap;
  return 0;
}

// Makes the pointer array hold at least c names.
int ns_grow_slots(nameset *s, int64_t c) {
  if (c <= s->slots) return 0;
  if (c > INT32_MAX) return VNTERR_LIMITS_TOO_BIG;
  double d = s->growth == 1 ? double(c) + double(s->slot_step) : double(c) * 1.2 + 100.0;
  int64_t cap = d >= double(INT32_MAX) ? INT32_MAX : int64_t(d);
  if (cap < c) cap = c;
  // Moving this array does not disturb the names, as its elements point into the store. A pointer
  // from util_names_array is stale afterwards, however.
  auto **nn = static_cast<char **>(mem_realloc(s->names, size_t(cap) * sizeof(char *)));
  if (!nn) return VNTERR_NO_MEMORY;
  s->names = nn;
  s->slots = int32_t(cap);
  return 0;
}

// Steps 2 and 3 of an addition for n names that are all non-empty.
// Everything that can fail is grown first, so a failure adds no name.
int ns_append(nameset *s, int64_t n, const char *const *names, int64_t needed) {
  // The caller passes in needed the bytes of all n names with their terminators. The names may not
  // point into the set's own store, because growing it frees that block.
  int st = ns_grow_store(s, s->store_used + needed);
  if (!st) st = ns_grow_slots(s, s->count + n);
  if (!st && s->index) st = util_hash_reserve(s->index, int32_t(s->count + n - 1));
  if (st) return st;
  for (int64_t k = 0; k < n; k++) {
    int64_t len = ns_len(names[k]) + 1;
    char *dst = s->store + s->store_used;
    std::memcpy(dst, names[k], size_t(len));
    s->names[s->count] = dst;
    if (s->index) {
      // The reserve above already made room for the last position, so these insertions have
      // nothing left to allocate.
      st = util_hash_insert(s->index, dst, s->count);
      if (st) return st;
    }
    s->count++;
    s->store_used += len;
  }
  return 0;
}

// A counter outside the int32_t range becomes -1, which makes the next default name start from a
// scan of the existing names.
int32_t ns_counter_value(int64_t c) { return c >= 0 && c <= INT32_MAX ? int32_t(c) : -1; }

// Default names for positions count..count+n-1.
int ns_add_defaults(nameset *s, int64_t n, detclock *clock) {
  int64_t counter = s->default_counter;
  // An empty set takes over the freshly made arrays instead of copying from them. The index is
  // reserved first, so that after the arrays have been replaced no allocation remains that could
  // fail.
  if (s->count == 0) {
    int64_t bytes = 0;
    int st = s->index ? util_hash_reserve(s->index, int32_t(n - 1)) : 0;
    if (st) return st;
    st = rw_make_default_names(0, n, &s->names, n, &s->store, &bytes, s->letter, s->names, &counter, clock);
    if (st) return st;
    s->slots = int32_t(n);
    s->store_cap = s->store_used = bytes;
    s->default_counter = ns_counter_value(counter);
    util_hash_truncate(s->index, 0);
    for (int64_t i = 0; i < n; i++) {
      if (s->index) {
        st = util_hash_insert(s->index, s->names[i], int32_t(i));
        if (st) return st;
      }
      s->count = int32_t(i + 1);
    }
    return 0;
  }
  // With names present, the defaults are made in temporary arrays and then appended. That drops
  // the padding of the equal-width slots, as needed counts the real lengths.
  char **tmpnames = nullptr;
  char *tmpblock = nullptr;
  int64_t bytes = 0;
  int st = rw_make_default_names(s->count, s->count + n, &tmpnames, 0, &tmpblock, &bytes, s->letter, s->names, &counter,
                                 clock);
  if (st) return st;
  int64_t needed = 0;
  for (int64_t k = 0; k < n; k++) needed += ns_len(tmpnames[k]) + 1;
  if (s->store_cap < needed + s->store_used) st = util_names_pack(s);
  int32_t before = s->count;
  if (!st) st = ns_append(s, n, tmpnames, needed);
  if (!st)
    s->default_counter = ns_counter_value(counter);
  else if (s->count != before)
    s->default_counter = -1;
  mem_free(&tmpnames);
  mem_free(&tmpblock);
  return st;
}

bool ns_empty(const char *name) { return !name || !name[0]; }

// Common path of every addition. Without a names array all n names are defaults; a null or empty
// entry stands for one default name.
int ns_add(nameset *s, int64_t n, const char *const *names, detclock *clock) {
  if (!s) return VNTERR_NULL_POINTER;
  if (n < 0) return VNTERR_INDEX_RANGE;
  if (n == 0) return 0;
  if (int64_t(s->count) + n > INT32_MAX) return VNTERR_LIMITS_TOO_BIG;
  if (!names) return ns_add_defaults(s, n, clock);
  int64_t needed = 0;
  bool someempty = false;
  for (int64_t k = 0; k < n; k++) {
    if (ns_empty(names[k])) {
      // Only an estimate for a default name; ns_add_defaults measures the real length and grows
      // the store if that is more.
      needed += 8;
      someempty = true;
    } else {
      needed += ns_len(names[k]) + 1;
    }
    if (needed >= NAMES_STORE_LIMIT) return VNTERR_LIMITS_TOO_BIG;
  }
  // Space left by deleted or changed names is reclaimed before the store is made larger.
  if (s->store_cap < needed + s->store_used && !s->compact) {
    int st = util_names_pack(s);
    if (st) return st;
  }
  if (needed >= NAMES_STORE_LIMIT - s->store_used) return VNTERR_LIMITS_TOO_BIG;
  int st = ns_grow_store(s, s->store_used + needed);
  if (!st) st = ns_grow_slots(s, s->count + n);
  if (st) return st;
  if (someempty) {
    // A mixed list is added one by one, so each default name is numbered in view of the names
    // before it. A failure part way keeps the names already added, unlike the single append below.
    for (int64_t k = 0; k < n; k++) {
      st = ns_empty(names[k]) ? ns_add_defaults(s, 1, clock) : ns_add(s, 1, &names[k], clock);
      if (st) return st;
    }
    return 0;
  }
  st = ns_append(s, n, names, needed);
  if (st) return st;
  // Given names advance the counter as well: with counter 3, two given names make it 5, and the
  // next default name gets number 6.
  if (s->default_counter != -1) s->default_counter = ns_counter_value(int64_t(s->default_counter) + n);
  return 0;
}

void ns_free_parts(nameset *s) {
  util_hash_free(&s->index);
  mem_free(&s->names);
  mem_free(&s->store);
}

}  // namespace

// Creates an empty set with room for at least one name and 6 bytes. The record starts zeroed, so
// util_names_free can clean up after any of the allocations fails.
nameset *util_names_create(int32_t slots, int64_t bytes, int letter, int with_index, int *status) {
  int st = 0;
  nameset *s = nullptr;
  if (slots < 0 || bytes < 0 || bytes >= NAMES_STORE_LIMIT) {
    st = VNTERR_LIMITS_TOO_BIG;
  } else if (!(s = static_cast<nameset *>(mem_calloc(1, sizeof(nameset))))) {
    st = VNTERR_NO_MEMORY;
  } else {
    s->slots = slots > 1 ? slots : 1;
    s->store_cap = bytes > 6 ? bytes : 6;
    s->compact = 1;
    s->slot_step = 1000;
    s->byte_step = 6000;
    s->growth = 1;
    // No number is known yet, so the first default name is numbered by a scan.
    s->default_counter = -1;
    s->letter = letter;
    s->names = static_cast<char **>(mem_alloc(size_t(s->slots) * sizeof(char *)));
    s->store = static_cast<char *>(mem_alloc(size_t(s->store_cap)));
    if (!s->names || !s->store) st = VNTERR_NO_MEMORY;
    if (!st && with_index) s->index = util_hash_create(s, ns_hash, ns_equal, slots, 0, &st);
    if (st) util_names_free(&s);
  }
  if (status) *status = st;
  return s;
}

// Takes ownership of existing arrays and clears the caller's pointers, but only on success; on an
// error they still belong to the caller. Every name must point into the given store, because later
// moves work with offsets from its start.
nameset *util_names_adopt(char ***names, char **store, int32_t slots, int32_t count, int64_t store_cap,
                          int64_t store_used, int letter, int *status) {
  int st = 0;
  nameset *s = nullptr;
  if (!names || !store || !*names || !*store) {
    st = VNTERR_NULL_POINTER;
  } else if (count < 0 || slots < count || store_used < 0 || store_cap < store_used) {
    st = VNTERR_BAD_ARGUMENT;
  } else if (!(s = static_cast<nameset *>(mem_calloc(1, sizeof(nameset))))) {
    st = VNTERR_NO_MEMORY;
  } else {
    s->names = *names;
    s->store = *store;
    *names = nullptr;
    *store = nullptr;
    s->slots = slots;
    s->count = count;
    s->store_cap = store_cap;
    s->store_used = store_used;
    s->letter = letter;
    // The order of the adopted names in the store is unknown, so the first pack has to inspect it.
    s->compact = 0;
    s->growth = 1;
    s->slot_step = 100;
    s->byte_step = 600;
    s->default_counter = -1;
  }
  if (status) *status = st;
  return s;
}

void util_names_free(nameset **sp) {
  if (!sp || !*sp) return;
  ns_free_parts(*sp);
  mem_free(sp);
}

// Hands the pointer array and the store to the caller and destroys the rest, the index included.
// The set is gone even when an output pointer is missing.
int util_names_release(nameset **sp, char ***names, char **store, int32_t *compact, int32_t *slots, int32_t *count,
                       int64_t *store_cap, int64_t *store_used) {
  if (!sp || !*sp) return VNTERR_NULL_POINTER;
  nameset *s = *sp;
  if (!names || !store) {
    util_names_free(sp);
    return VNTERR_NULL_POINTER;
  }
  *names = s->names;
  *store = s->store;
  // Detached before the free below, which would otherwise release what the caller has just
  // received.
  s->names = nullptr;
  s->store = nullptr;
  if (compact) *compact = s->compact;
  if (slots) *slots = s->slots;
  if (count) *count = s->count;
  if (store_cap) *store_cap = s->store_cap;
  if (store_used) *store_used = s->store_used;
  util_names_free(sp);
  return 0;
}

// Like util_names_release, but the pointer array is a copy of exactly count entries. The store
// itself is handed over, so the copied pointers stay valid. The set is destroyed on failure too.
int util_names_release_copy(nameset **sp, char ***names, char **store) {
  if (!sp || !*sp) return VNTERR_NULL_POINTER;
  nameset *s = *sp;
  if (!names || !store) {
    util_names_free(sp);
    return VNTERR_NULL_POINTER;
  }
  auto **copy = static_cast<char **>(mem_alloc(size_t(s->count) * sizeof(char *)));
  if (!copy) {
    util_names_free(sp);
    return VNTERR_NO_MEMORY;
  }
  if (s->count) std::memcpy(copy, s->names, size_t(s->count) * sizeof(char *));
  *names = copy;
  *store = s->store;
  s->store = nullptr;
  util_names_free(sp);
  return 0;
}

// Forgets all names but keeps the memory for reuse. Numbering starts afresh as well.
void util_names_clear(nameset *s) {
  if (!s) return;
  s->count = 0;
  s->store_used = 0;
  s->compact = 1;
  s->default_counter = -1;
  util_hash_truncate(s->index, 0);
}

// Keeps the first n names; a negative n counts as 0, and an n above the count is ignored. The
// default counter stays, so numbers of dropped names are not given again while it is valid.
void util_names_truncate(nameset *s, int32_t n) {
  if (!s || n > s->count) return;
  if (n < 1) {
    s->store_used = 0;
    n = 0;
  } else {
    // The kept names end where the furthest of them ends; later appends may
    // not reach into them, wherever they lie in the store.
    int64_t end = 0;
    // In a compact store the names lie in position order, so looking at the last kept one is
    // enough.
    for (int32_t i = s->compact ? n - 1 : 0; i < n; i++) {
      int64_t e = (s->names[i] - s->store) + ns_len(s->names[i]) + 1;
      if (e > end) end = e;
    }
    s->store_used = end;
  }
  s->count = n;
  util_hash_truncate(s->index, n);
}

const char *util_names_get(const nameset *s, int64_t i) {
  if (!s || i < 0 || i >= s->count) return nullptr;
  return s->names[i];
}

int32_t util_names_find(const nameset *s, const char *name) {
  if (!s || !name) return -1;
  if (s->index) return ns_index_find(s->index, name);
  // Backwards, so that of repeated names the highest position is returned.
  for (int32_t i = s->count - 1; i >= 0; i--)
    if (std::strcmp(s->names[i], name) == 0) return i;
  return -1;
}

// Works only on a set with an index. Status is written only when an addition is tried, so the
// caller must initialise it to tell a found name from a stale value.
int32_t util_names_find_or_add(nameset *s, const char *name, int *status, detclock *clock) {
  if (!s || !name || !s->index) return -1;
  int32_t pos = ns_index_find(s->index, name);
  if (pos >= 0) return pos;
  const char *one[1] = {name};
  int st = ns_add(s, 1, one, clock);
  if (status) *status = st;
  return st ? -1 : s->count - 1;
}

int32_t util_names_count(const nameset *s) { return s ? s->count : -1; }
char **util_names_array(const nameset *s) { return s ? s->names : nullptr; }

int util_names_add(nameset *s, int64_t n, const char *const *names, detclock *clock) {
  return ns_add(s, n, names, clock);
}

// Closes the gaps between names and puts them in position order. If the scratch block cannot be
// had, nothing has changed yet.
int util_names_pack(nameset *s) {
  if (!s || s->compact) return 0;
  // In place when the names lie in position order without overlaps (every
  // name then moves down over bytes that are no longer needed); otherwise
  // through a scratch block.
  bool inplace = true;
  const char *prev_end = s->store;
  for (int32_t i = 0; i < s->count && inplace; i++) {
    // A name that starts before the end of its predecessor is out of order or shares bytes with
    // it, and sliding it down could overwrite text still to be read.
    if (s->names[i] < prev_end) inplace = false;
    prev_end = s->names[i] + ns_len(s->names[i]) + 1;
  }
  char *scratch = nullptr;
  if (!inplace) {
    scratch = static_cast<char *>(mem_alloc(size_t(s->store_cap)));
    if (!scratch) return VNTERR_NO_MEMORY;
  }
  char *base = inplace ? s->store : scratch;
  int64_t used = 0;
  for (int32_t i = 0; i < s->count; i++) {
    int64_t len = ns_len(s->names[i]) + 1;
    // The ranges can overlap when sliding in place. With "ab", "cd" and "ef" stored and "cd"
    // deleted, "ef" moves from offset 6 to 3, and used ends at 6.
    std::memmove(base + used, s->names[i], size_t(len));
    // Points into the store even when the text is still in the scratch block, as it is copied back
    // to the same offsets.
    s->names[i] = s->store + used;
    used += len;
  }
  if (scratch) {
    std::memcpy(s->store, scratch, size_t(used));
    mem_free(&scratch);
  }
  for (int32_t i = 0; i < s->count; i++) util_hash_set_key(s->index, s->names[i], i);
  s->store_used = used;
  s->compact = 1;
  return 0;
}

namespace {

bool ns_in_store(const nameset *s, const char *p) {
  // Compared as integers, since ordering pointers into different blocks has no defined result.
  auto a = reinterpret_cast<uintptr_t>(p), b = reinterpret_cast<uintptr_t>(s->store);
  return a >= b && a - b < uint64_t(s->store_cap);
}

}  // namespace

// Replaces the names at the given positions, the last one winning where a position is repeated.
// All arguments are checked before anything moves, so an error leaves every name as it was.
int util_names_change(nameset *s, int64_t n, const int32_t *positions, const char *const *names) {
  if (!s) return VNTERR_NULL_POINTER;
  if (n < 0) return VNTERR_INDEX_RANGE;
  if (n == 0) return 0;
  if (!positions || !names) return VNTERR_NULL_POINTER;
  int64_t aliased = 0;
  for (int64_t k = 0; k < n; k++) {
    if (positions[k] < 0 || positions[k] >= s->count) return VNTERR_INDEX_RANGE;
    if (!names[k]) return VNTERR_NULL_POINTER;
    if (ns_in_store(s, names[k])) aliased += ns_len(names[k]) + 1;
  }
  if (aliased) {
    // New names taken from the set itself would move or be overwritten
    // while the store is rearranged: change from copies.
    auto **copies = static_cast<const char **>(mem_alloc(size_t(n) * sizeof(char *) + size_t(aliased)));
    if (!copies) return VNTERR_NO_MEMORY;
    // One block holds the n pointers followed by the copied text, so a single free releases both.
    char *text = reinterpret_cast<char *>(copies + n);
    for (int64_t k = 0; k < n; k++) {
      copies[k] = names[k];
      if (!ns_in_store(s, names[k])) continue;
      int64_t len = ns_len(names[k]) + 1;
      std::memcpy(text, names[k], size_t(len));
      copies[k] = text;
      text += len;
    }
    // The second call finds no name inside the store and therefore does not come back here.
    int st = util_names_change(s, n, positions, copies);
    mem_free(&copies);
    return st;
  }
  // Grown positions with their growth, sorted by position.
  struct grown {
    int32_t pos;
    int64_t by;
  };
  int64_t ngrown = 0, total = 0;
  for (int64_t k = 0; k < n; k++)
    if (ns_len(names[k]) > ns_len(s->names[positions[k]])) ngrown++;
  if (ngrown) {
    auto *g = static_cast<grown *>(mem_alloc(size_t(ngrown) * sizeof(grown)));
    if (!g) return VNTERR_NO_MEMORY;
    int64_t m = 0;
    for (int64_t k = 0; k < n; k++) {
      int64_t nl = ns_len(names[k]), ol = ns_len(s->names[positions[k]]);
      if (nl <= ol) continue;
      // The growth includes one spare byte: "ab" changed to "abcde" reserves 5 - 2 + 1 = 4. The
      // list stays sorted by insertion, since the pass below reads it from the highest position
      // down.
      grown e{positions[k], nl - ol + 1};
      int64_t j = m++;
      for (; j > 0 && g[j - 1].pos > e.pos; j--) g[j] = g[j - 1];
      g[j] = e;
      total += e.by;
    }
    // The shift below depends on names lying in position order, which packing establishes.
    int st = util_names_pack(s);
    if (!st && total >= NAMES_STORE_LIMIT - s->store_used) st = VNTERR_LIMITS_TOO_BIG;
    if (!st) st = ns_grow_store(s, s->store_used + total);
    if (st) {
      mem_free(&g);
      return st;
    }
    // From the last position down, every name after a grown position moves
    // up by the growth of the grown positions before it.
    int64_t shift = total;
    int64_t gi = ngrown - 1;
    for (int32_t i = s->count - 1; i >= 0 && gi >= 0; i--) {
      while (gi >= 0 && g[gi].pos >= i) {
        shift -= g[gi].by;
        gi--;
      }
      if (shift <= 0) break;
      std::memmove(s->names[i] + shift, s->names[i], size_t(ns_len(s->names[i]) + 1));
      s->names[i] += shift;
      util_hash_set_key(s->index, s->names[i], i);
    }
    s->store_used += total;
    mem_free(&g);
  }
  for (int64_t k = 0; k < n; k++) {
    int32_t p = positions[k];
    std::memmove(s->names[p], names[k], size_t(ns_len(names[k]) + 1));
    // The new text may belong to another bucket, so the entry is relinked; updating the address
    // alone would leave it where no search looks.
    util_hash_rekey(s->index, s->names[p], p);
  }
  // Shorter names and the spare bytes leave gaps.
  s->compact = 0;
  return 0;
}

void util_names_delete(nameset *s, int32_t i) { util_names_delete_range(s, i, i); }

// Deletes first to last inclusive and closes up the positions; an invalid range is ignored. The
// text stays in the store, and store_used is unchanged, until the next pack.
void util_names_delete_range(nameset *s, int32_t first, int32_t last) {
  if (!s || first < 0 || last >= s->count || last < first) return;
  int32_t k = last - first + 1;
  for (int32_t i = first; i <= last; i++) util_hash_remove(s->index, i);
  for (int32_t j = last + 1; j < s->count; j++) {
    s->names[j - k] = s->names[j];
    // Ascending order makes every target free: deleting 2 to 3 of 6 names moves 4 to 2 and 5 to 3.
    util_hash_move(s->index, j, j - k);
  }
  s->count -= k;
  s->compact = 0;
}

// Deletes the names with a negative flag and replaces each other flag with the new position, so
// {0, -1, 0} becomes {0, -1, 1}. There must be one flag for every name.
void util_names_delete_flagged(nameset *s, int32_t *flags) {
  if (!s || !flags) return;
  int32_t kept = 0;
  for (int32_t j = 0; j < s->count; j++) {
    if (flags[j] < 0) {
      util_hash_remove(s->index, j);
      flags[j] = -1;
      continue;
    }
    if (kept != j) {
      s->names[kept] = s->names[j];
      util_hash_move(s->index, j, kept);
    }
    flags[j] = kept++;
  }
  if (kept != s->count) s->compact = 0;
  s->count = kept;
}

// Packs the names and ensures at least the given room. It never gives memory back: the growth
// helpers return at once when the present size is enough.
int util_names_compact(nameset *s, int64_t slots, int64_t bytes) {
  if (!s) return VNTERR_NULL_POINTER;
  int st = util_names_pack(s);
  if (st) return st;
  int64_t b = bytes > s->store_used ? bytes : s->store_used;
  if (b >= NAMES_STORE_LIMIT) return VNTERR_LIMITS_TOO_BIG;
  st = ns_grow_store(s, b);
  if (!st) st = ns_grow_slots(s, slots > s->count ? slots : s->count);
  return st;
}

int util_names_expect(nameset *s, int64_t count) {
  if (!s) return VNTERR_NULL_POINTER;
  return s->index ? util_hash_expect(s->index, count) : 0;
}

// Copies names first to last one after another. A bufsize of 0 asks for the size: "ab" and "cde"
// need 7 bytes, so the surplus is -7 and VNTERR_NEGATIVE_SURPLUS is returned.
int util_names_copy_out(const nameset *s, char **ptrs, char *buf, int64_t bufsize, int64_t *surplus, int32_t first,
                        int32_t last) {
  if (!s) return VNTERR_NULL_POINTER;
  if (first < 0 || last >= s->count) return VNTERR_INDEX_RANGE;
  if (last < first) {
    if (surplus) *surplus = bufsize;
    return 0;
  }
  if (bufsize > 0 && (!buf || !ptrs)) return VNTERR_NULL_POINTER;
  int64_t room = bufsize > 0 ? bufsize : 0;
  int64_t off = 0;
  for (int32_t j = first; j <= last; j++) {
    const char *name = s->names[j];
    int64_t len = ns_len(name) + 1;
    // The name that no longer fits is copied in part, without a terminator, and its pointer is set
    // to null. Counting goes on so that the surplus covers all names.
    if (off < room) std::memcpy(buf + off, name, size_t(len <= room - off ? len : room - off));
    if (ptrs) ptrs[j - first] = off + len <= room ? buf + off : nullptr;
    off += len;
  }
  int64_t left = bufsize - off;
  if (surplus) *surplus = left;
  return left < 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
}

int64_t util_names_max_length(const nameset *s, int32_t first, int32_t last) {
  if (!s) return 0;
  int64_t m = 0;
  for (int32_t i = first > 0 ? first : 0; i <= last && i < s->count; i++) {
    int64_t l = ns_len(s->names[i]);
    if (l > m) m = l;
  }
  return m;
}

// Prints the default name of position i, numbered i + 1, without adding it. The text is in the
// set's own buffer and lasts until the next call.
const char *util_names_default(nameset *s, int64_t i) {
  // The 12-byte buffer holds the letter, at most 10 digits and the zero.
  if (!s || i < 0 || i >= 9999999999LL) return nullptr;
  std::snprintf(s->default_buf, sizeof s->default_buf, "%c%lld", s->letter, static_cast<long long>(i + 1));
  return s->default_buf;
}

// Adds an index to a set that has none. Positions go in ascending order, so of repeated names the
// last is found first, as in the search without an index.
int util_names_build_index(nameset *s) {
  if (!s) return VNTERR_NULL_POINTER;
  if (s->index) return 0;
  int st = 0;
  s->index = util_hash_create(s, ns_hash, ns_equal, s->slots, 0, &st);
  for (int32_t i = 0; !st && i < s->count; i++) st = util_hash_insert(s->index, s->names[i], i);
  if (st) util_hash_free(&s->index);
  return st;
}

// Gives every name that starts with the marker a default name. An error part way leaves the names
// already changed as they are.
int util_names_rename_marked(nameset *s, int marker, const char *const *first_list, const char *const *second_list,
                             int64_t nsecond, vntenv *env) {
  if (!s) return VNTERR_NULL_POINTER;
  detclock *clock = env_clock(env);
  int64_t base = -1;
  for (int32_t i = 0; i < s->count; i++) {
    if (static_cast<unsigned char>(s->names[i][0]) != static_cast<unsigned char>(marker)) continue;
    // Scanned once, at the first marked name, so a set without marked names costs no scan.
    if (base < 0) {
      // The largest default number among the lists and the set's own names.
      int64_t best = 0;
      struct {
        const char *const *names;
        int64_t n;
      } scans[3] = {{first_list, first_list ? 1 : 0}, {second_list, second_list ? nsecond : 0}, {s->names, s->count}};
      for (auto &sc : scans) {
        // An invalid counter on purpose: it makes rw_default_name_start look through the list.
        int64_t c = -1;
        int st = rw_default_name_start(sc.n, sc.n, s->letter, sc.names, &c, nullptr, clock);
        if (st) return st;
        if (c > best) best = c;
      }
      base = best;
    }
    char buf[32];
    // The position is part of the number, which keeps the new names distinct and above every
    // number found: base 12 gives position 3 number 16.
    std::snprintf(buf, sizeof buf, "%c%lld", s->letter, static_cast<long long>(base + i + 1));
    // A name that is not longer is written over the old one, avoiding the repacking that a longer
    // one needs.
    if (ns_len(buf) <= ns_len(s->names[i])) {
      std::memcpy(s->names[i], buf, size_t(ns_len(buf) + 1));
      util_hash_rekey(s->index, s->names[i], i);
      s->compact = 0;
    } else {
      const char *one[1] = {buf};
      int st = util_names_change(s, 1, &i, one);
      if (st) return st;
    }
  }
  return 0;
}

// Repeats are only reported; the return value is nonzero just when memory runs out.
int util_names_warn_repeats(const nameset *s, const char *kind, const char *extra, const char *const *others,
                            int64_t nothers, vntenv *env) {
  if (!s || s->count == 0) return 0;
  if (!kind) kind = "";
  vntchannel *ch = env ? env->warnch : nullptr;
  detclock *clock = env_clock(env);
  int64_t repeats = 0;
  auto report = [&](const char *name) {
    if (++repeats <= 5) msg_print(ch, "%s '%s' repeats.\n", kind, name);
  };
  int32_t *perm = nullptr;
  int32_t *operm = nullptr;
  if (s->index) {
    // The index answers each text with a single position, so every other holder of that text is a
    // repeat. Three equal names give two reports, as do the sorted neighbours in the other branch.
    for (int32_t i = 0; i < s->count; i++)
      if (util_hash_find(s->index, s->names[i]) != i) report(s->names[i]);
  } else {
    perm = static_cast<int32_t *>(mem_alloc(size_t(s->count) * sizeof(int32_t)));
    if (!perm) return VNTERR_NO_MEMORY;
    for (int32_t i = 0; i < s->count; i++) perm[i] = i;
    rw_sort_names(s->count, s->names, perm, clock);
    for (int32_t k = 1; k < s->count; k++)
      if (std::strcmp(s->names[perm[k]], s->names[perm[k - 1]]) == 0) report(s->names[perm[k]]);
  }
  if (extra && util_names_find(s, extra) >= 0) report(extra);
  if (others && nothers > 0) {
    // The permutation holds 32-bit positions, so a longer list is refused before it is allocated.
    if (nothers > INT32_MAX || !(operm = static_cast<int32_t *>(mem_alloc(size_t(nothers) * sizeof(int32_t))))) {
      mem_free(&perm);
      return VNTERR_NO_MEMORY;
    }
    for (int32_t k = 0; k < nothers; k++) operm[k] = k;
    const char *const *on = others;
    rw_sort_names(nothers, on, operm, clock);
    for (int32_t i = 0; i < s->count; i++)
      if (rw_find_name_sorted(env, on, s->names[i], operm, nothers) >= 0) report(s->names[i]);
  }
  // Eight repeats print five warnings and a line counting the other 3, with the first letter of
  // kind in lower case.
  if (repeats > 5) {
    msg_print(ch, "%lld repeated %c%s warnings not printed.\n", static_cast<long long>(repeats - 5),
              std::tolower(static_cast<unsigned char>(kind[0])), kind[0] ? kind + 1 : "");
  }
  mem_free(&perm);
  mem_free(&operm);
  return 0;
}

// A growth of 1 adds the fixed steps when an array is enlarged; any other value enlarges in
// proportion.
void util_names_set_growth(nameset *s, int32_t growth) {
  if (s) s->growth = growth;
}
void util_names_set_count_step(nameset *s, int32_t step) {
  if (s) s->slot_step = step < 0 ? 0 : step;
}
void util_names_set_byte_step(nameset *s, int64_t step) {
  if (s) s->byte_step = step < 0 ? 0 : step;
}
int32_t util_names_slot_step(const nameset *s) { return s ? s->slot_step : -1; }
int64_t util_names_byte_step(const nameset *s) { return s ? s->byte_step : -1; }
int64_t util_names_store_size(const nameset *s) { return s ? s->store_cap : 0; }
// Counts only the room behind the last used byte; gaps left by deleted names show up after a pack.
int64_t util_names_store_free(const nameset *s) { return s ? s->store_cap - s->store_used : 0; }
// The tag and the default counter are one field, so setting a tag also sets where default numbers
// continue: 20 makes the next one 21.
void util_names_set_tag(nameset *s, int32_t tag) {
  if (s) s->default_counter = tag;
}
int32_t util_names_tag(const nameset *s) { return s ? s->default_counter : -1; }
