// Local-cut lists of nodes.
#include "mip/mip_localcuts.h"

#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "mip/mip_localrows.h"

namespace {

// Bounds the count so that the 2c + 1 of grow_rows still fits an int32: the largest c let through,
// 2^30 - 1, gives exactly INT32_MAX.
constexpr int64_t kRowLimit = int64_t{1} << 30;

// On failure *a keeps its old block, so the list stays usable. A request for 0 entries becomes 1,
// so a null result can be read as out of memory.
bool resize_ints(int32_t **a, int64_t n) {
  auto *p = static_cast<int32_t *>(mem_realloc(*a, sizeof(int32_t) * size_t(n > 0 ? n : 1)));
  if (!p) return false;
  *a = p;
  return true;
}

// Grows the positions to hold n cuts (capacity max(2 capacity, n)).
bool grow_positions(localcutlist *l, int32_t n) {
  if (n <= l->capacity) return true;
  // Computed in 64 bits, as doubling an int32 capacity could overflow. Capacity 4 grows to 8 for n
  // = 5, but to 20 for n = 20.
  int64_t cap = 2 * int64_t{l->capacity};
  if (cap < n) cap = n;
  if (cap > INT32_MAX) return false;
  if (!resize_ints(&l->positions, cap)) return false;
  l->capacity = static_cast<int32_t>(cap);
  return true;
}

// Grows the rows to 2c + 1 entries when they hold fewer than c.
bool grow_rows(localcutlist *l, int32_t c) {
  if (l->rowcap >= c) return true;
  if (c >= kRowLimit) return false;
  const int64_t cap = 2 * int64_t{c} + 1;
  if (!resize_ints(&l->rows, cap)) return false;
  l->rowcap = static_cast<int32_t>(cap);
  return true;
}

}  // namespace

int mip_localcuts_create(int32_t n, void *part, localcutlist **out) {
  *out = nullptr;
  if (n < 0) return VNTERR_NO_MEMORY;
  // The zeroed record lets mip_localcuts_free run on a half-built list: part is null and count is
  // 0, so no name or store reference is given back that was never taken.
  auto *l = static_cast<localcutlist *>(mem_calloc(1, sizeof(localcutlist)));
  if (!l) return VNTERR_NO_MEMORY;
  l->capacity = n > 1 ? n : 1;
  l->positions = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(l->capacity)));
  l->rows = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(n > 0 ? n : 1)));
  l->rowcap = n;
  if (!l->positions || !l->rows) {
    mip_localcuts_free(&l);
    return VNTERR_NO_MEMORY;
  }
  // The list keeps its store alive, and each of its cuts in it.
  l->part = part;
  mip_localrows_store_ref(part);
  *out = l;
  return 0;
}

void mip_localcuts_free(localcutlist **lp) {
  if (!lp || !*lp) return;
  // Must come before the arrays go: attaching to null reads the positions to give up their names,
  // then drops the store reference.
  mip_localcuts_attach_pool(*lp, nullptr);
  mem_free(&(*lp)->positions);
  mem_free(&(*lp)->rows);
  mem_free(lp);
}

void mip_localcuts_clear(localcutlist *l) {
  if (!l) return;
  // Runs while count still tells how many names to give up. The arrays and the store reference
  // stay for reuse.
  mip_localrows_let_go(l->part, l->positions, l->count);
  l->count = 0;
}

int mip_localcuts_contains(const localcutlist *l, int32_t position, detclock *clock) {
  if (!l) return 0;
  int32_t k = 0;
  for (; k < l->count; ++k) {
    if (l->positions[k] == position) {
      // A hit at index k costs k + 2, a miss count + 1: in a list of 3, finding the last cut and
      // finding none both cost 4.
      detclock_charge(clock, uint64_t(k) + 2);
      return 1;
    }
  }
  detclock_charge(clock, uint64_t(k) + 1);
  return 0;
}

int mip_localcuts_add(localcutlist *l, int32_t position, int32_t row) {
  if (int64_t{l->count} + 1 >= kRowLimit) return VNTERR_NO_MEMORY;
  // If this succeeds and the rows then fail to grow, only the capacity has changed; count and
  // contents are as before.
  if (!grow_positions(l, l->count + 1)) return VNTERR_NO_MEMORY;
  const int32_t c = l->count + 1;
  // The position counts only once the row has a place.
  if (!grow_rows(l, c)) return VNTERR_NO_MEMORY;
  l->positions[c - 1] = position;
  l->rows[c - 1] = row;
  l->count = c;
  mip_localrows_hold(l->part, &position, 1);
  return 0;
}

int mip_localcuts_copy(localcutlist *dst, const localcutlist *src, detclock *clock) {
  const int32_t c = src ? src->count : 0;
  if (dst == src) {
    detclock_charge(clock, 2 * (uint64_t(c) + 1));
    return 0;
  }
  // Both arrays grow before any name moves, so a failure leaves dst with its old cuts and store.
  if (!grow_positions(dst, c)) return VNTERR_NO_MEMORY;
  if (!grow_rows(dst, c)) return VNTERR_NO_MEMORY;
  // The source's cuts are named once more before the destination's go, so
  // a cut both name stays.
  void *part = src ? src->part : nullptr;
  mip_localrows_store_ref(part);
  mip_localrows_hold(part, src ? src->positions : nullptr, c);
  mip_localrows_let_go(dst->part, dst->positions, dst->count);
  // The source's store was referenced above, so when both lists share one store it cannot be
  // deleted here.
  mip_localrows_store_unref(dst->part);
  if (c > 0) {
    std::memcpy(dst->positions, src->positions, sizeof(int32_t) * size_t(c));
    std::memcpy(dst->rows, src->rows, sizeof(int32_t) * size_t(c));
  }
  dst->part = part;
  dst->count = c;
  detclock_charge(clock, 2 * (uint64_t(c) + 1));
  return 0;
}

int32_t mip_localcuts_count(const localcutlist *l) { return l ? l->count : 0; }

int64_t mip_localcuts_size(const localcutlist *l) {
  if (!l || l->count <= 0) return 4;
  // With capacity 8 and count 5 this gives 32 + 24 + 20 + 4 = 80 bytes, while the writer uses 16 +
  // 8 x 5 = 56.
  return 4 * int64_t{l->capacity} + 24 + 4 * int64_t{l->count} + 4;
}

// Does no bounds check: the caller provides at least mip_localcuts_size bytes. Fields go through
// memcpy, so pos needs no alignment.
char *mip_localcuts_write(const localcutlist *l, char *pos, detclock *clock) {
  const int32_t k = l ? l->count : 0;
  std::memcpy(pos, &k, 4);
  pos += 4;
  if (k <= 0) {
    detclock_charge(clock, 5);
    return pos;
  }
  std::memcpy(pos, l->rows, 4 * size_t(k));
  pos += 4 * size_t(k);
  std::memcpy(pos, &k, 4);
  pos += 4;
  std::memcpy(pos, l->positions, 4 * size_t(k));
  pos += 4 * size_t(k);
  // The store's address fills the last 8 bytes; mip_localcuts_read steps over them without using
  // the value.
  const uint64_t ident = reinterpret_cast<uintptr_t>(l->part);
  std::memcpy(pos, &ident, 8);
  detclock_charge(clock, 4 * uint64_t(k) + 6);
  return pos + 8;
}

localcutlist *mip_localcuts_read(const char **pos, const char *end, int *status, detclock *clock) {
  *status = 0;
  int32_t k = 0, k2 = 0;
  if (end - *pos < 4) {
    *status = VNTERR_WORK_FILE_READ;
    return nullptr;
  }
  std::memcpy(&k, *pos, 4);
  if (k == 0) {
    *pos += 4;
    detclock_charge(clock, 5);
    return nullptr;
  }
  // The whole record must be present before the second count is read: for k = 3 that is 4 + 12 + 4
  // + 12 + 8 = 40 bytes. *pos moves only on success.
  if (k < 0 || k >= kRowLimit || end - *pos < 16 + 8 * int64_t{k}) {
    *status = VNTERR_WORK_FILE_READ;
    return nullptr;
  }
  std::memcpy(&k2, *pos + 4 + 4 * size_t(k), 4);
  if (k2 != k) {
    *status = VNTERR_WORK_FILE_READ;
    return nullptr;
  }
  localcutlist *l = nullptr;
  // Created without a store, so the positions copied below are not yet named anywhere;
  // mip_localcuts_attach_pool names them later.
  if ((*status = mip_localcuts_create(k, nullptr, &l)) != 0) return nullptr;
  std::memcpy(l->rows, *pos + 4, 4 * size_t(k));
  std::memcpy(l->positions, *pos + 8 + 4 * size_t(k), 4 * size_t(k));
  l->count = k;
  *pos += 16 + 8 * size_t(k);
  detclock_charge(clock, uint64_t(k) + 6);
  return l;
}

void mip_localcuts_attach_pool(localcutlist *l, void *part) {
  // Leaving when the store is unchanged avoids needless recounting. Otherwise the new store is
  // referenced and named first, then the old one released; either may be null, which serves both a
  // list just read and one being freed.
  if (!l || l->part == part) return;
  mip_localrows_store_ref(part);
  mip_localrows_hold(part, l->positions, l->count);
  mip_localrows_let_go(l->part, l->positions, l->count);
  mip_localrows_store_unref(l->part);
  l->part = part;
}
