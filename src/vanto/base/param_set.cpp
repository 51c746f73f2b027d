// Parameter sets.
#include "base/param_set.h"

#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "vanto/vanto.h"

namespace {

// Holds parameter numbers and values in four typed lists, each made of two parallel arrays that
// share one count. String values point into a single text store owned by the set, so whenever the
// store moves, the pointers must move with it. Adding appends without looking for duplicates,
// while find and remove work on the first match. Applying a set passes the entries to the
// environment's setters type by type. A new set starts in param_set_create and ends in
// param_set_free.
template <class T> int list_init(paramset_list<T> &l, int cap) {
  l.count = 0;
  l.capacity = cap;
  l.nums = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(cap)));
  l.vals = static_cast<T *>(mem_alloc(sizeof(T) * size_t(cap)));
  return (l.nums && l.vals) ? 0 : VNTERR_NO_MEMORY;
}

template <class T> void list_free(paramset_list<T> &l) {
  mem_free(&l.nums);
  mem_free(&l.vals);
  l.count = l.capacity = 0;
}

// Room for one more entry: capacity 2c + 20 when full. On failure an array
// that was already moved stays moved; the capacity stays.
template <class T> int list_reserve(paramset_list<T> &l) {
  if (l.count < l.capacity) return 0;
  // Computed in 64 bits so that doubling cannot overflow before the check. A full list of 30
  // entries grows to 80.
  int64_t cap = 2 * int64_t(l.capacity) + 20;
  if (cap > INT32_MAX) return VNTERR_NO_MEMORY;
  auto *n = static_cast<int32_t *>(mem_realloc(l.nums, sizeof(int32_t) * size_t(cap)));
  if (!n) return VNTERR_NO_MEMORY;
  // Stored at once because the old array may be gone after the realloc. If the second realloc
  // fails, the list is still usable at its old capacity.
  l.nums = n;
  auto *v = static_cast<T *>(mem_realloc(l.vals, sizeof(T) * size_t(cap)));
  if (!v) return VNTERR_NO_MEMORY;
  l.vals = v;
  l.capacity = int32_t(cap);
  return 0;
}

// Room is made before anything is written, so a failed add leaves the entries and the count
// unchanged.
template <class T> int list_add(paramset_list<T> &l, int num, T v) {
  int st = list_reserve(l);
  if (st) return st;
  l.nums[l.count] = num;
  l.vals[l.count] = v;
  l.count++;
  return 0;
}

// Linear search from the front: of several entries with the same number it finds the oldest,
// whereas param_set_apply lets the newest one take effect last.
template <class T> int list_find(const paramset_list<T> &l, int num) {
  for (int i = 0; i < l.count; ++i)
    if (l.nums[i] == num) return i;
  return -1;
}

template <class T> void list_remove(paramset_list<T> &l, int num) {
  int i = list_find(l, num);
  if (i < 0) return;
  // Closes the gap and keeps the order of the rest. With 5 entries and i = 1, three entries move
  // down; for the last entry nothing moves. Later duplicates of the number stay.
  std::memmove(l.nums + i, l.nums + i + 1, sizeof(int32_t) * size_t(l.count - i - 1));
  std::memmove(l.vals + i, l.vals + i + 1, sizeof(T) * size_t(l.count - i - 1));
  l.count--;
}

// Copies text into the store, growing it to 2c + len + 1 and moving the
// string references with it.
int store_text(paramset *s, const char *text, char **out) {
  int64_t len = int64_t(std::strlen(text));
  // The 1 is for the terminator. With 25 of 30 bytes used, a text of 8 bytes needs 34, so the
  // store grows to 2 * 30 + 8 + 1 = 69.
  if (s->store_used + len + 1 > s->store_cap) {
    int64_t cap = 2 * s->store_cap + len + 1;
    // The old address is kept as an integer, because after the realloc it serves only to compute
    // each string's offset, which is then added to the new address.
    uintptr_t old = reinterpret_cast<uintptr_t>(s->store);
    char *n = static_cast<char *>(mem_realloc(s->store, size_t(cap)));
    if (!n) return VNTERR_NO_MEMORY;
    for (int i = 0; i < s->strs.count; ++i) s->strs.vals[i] = n + (reinterpret_cast<uintptr_t>(s->strs.vals[i]) - old);
    s->store = n;
    s->store_cap = cap;
  }
  *out = s->store + s->store_used;
  // store_used is not advanced here. The caller does that, and until then the next text would
  // overwrite this one.
  std::memcpy(*out, text, size_t(len) + 1);
  return 0;
}

}  // namespace

// Creates an empty set with room for n entries in each list and m bytes of text. Both are raised
// to at least 1, so no zero-sized block is requested.
paramset *param_set_create(int n, int64_t m, int *status) {
  if (n < 1) n = 1;
  if (m < 1) m = 1;
  // Zeroed memory makes store_used start at 0 and leaves the pointers null until each allocation
  // has been made.
  auto *s = static_cast<paramset *>(mem_calloc(1, sizeof(paramset)));
  int st = s ? 0 : VNTERR_NO_MEMORY;
  if (!st) {
    // All four lists are set up before the results are checked, so one failure path can free
    // whatever was obtained.
    int a = list_init(s->ints, n), b = list_init(s->longs, n), c = list_init(s->dbls, n), d = list_init(s->strs, n);
    s->store = static_cast<char *>(mem_alloc(size_t(m)));
    s->store_cap = m;
    if (a || b || c || d || !s->store) st = VNTERR_NO_MEMORY;
  }
  if (st) param_set_free(&s);
  if (status) *status = st;
  return s;
}

// Frees the arrays and the text store before the set itself. String pointers taken from the set
// are invalid afterwards.
void param_set_free(paramset **set) {
  if (!set || !*set) return;
  paramset *s = *set;
  list_free(s->ints);
  list_free(s->longs);
  list_free(s->dbls);
  list_free(s->strs);
  mem_free(&s->store);
  mem_free(set);
}

int param_set_add_int(paramset *set, int num, int32_t v) {
  return set ? list_add(set->ints, num, v) : VNTERR_BAD_ARGUMENT;
}
int param_set_add_long(paramset *set, int num, int64_t v) {
  return set ? list_add(set->longs, num, v) : VNTERR_BAD_ARGUMENT;
}
int param_set_add_double(paramset *set, int num, double v) {
  return set ? list_add(set->dbls, num, v) : VNTERR_BAD_ARGUMENT;
}

// The text is copied, so the caller keeps its own. It must not lie in this set's store, because
// growing the store can move it while it is still being read.
int param_set_add_string(paramset *set, int num, const char *text) {
  if (!set || !text) return VNTERR_BAD_ARGUMENT;
  // The list entry is reserved before the text is stored. Once the text is in place nothing can
  // fail, and the used size, number, pointer and count are updated together.
  int st = list_reserve(set->strs);
  if (st) return st;
  char *ref;
  if ((st = store_text(set, text, &ref)) != 0) return st;
  set->store_used += int64_t(std::strlen(text)) + 1;
  set->strs.nums[set->strs.count] = num;
  set->strs.vals[set->strs.count] = ref;
  set->strs.count++;
  return 0;
}

// Appends the source's entries after the target's, so on applying the source wins for a number
// both hold in the same list. An error stops the merge, and entries already added stay in the
// target.
int param_set_merge(paramset *target, const paramset *source) {
  if (!source) return 0;
  if (!target) return VNTERR_BAD_ARGUMENT;
  // Counts are taken first so that merging a set into itself doubles it.
  const int ni = source->ints.count, nl = source->longs.count, nd = source->dbls.count, ns = source->strs.count;
  int st = 0;
  // The source arrays are read anew through the set at each step, which matters in a self-merge,
  // where an add may have moved them.
  for (int i = 0; !st && i < ni; ++i) st = param_set_add_int(target, source->ints.nums[i], source->ints.vals[i]);
  for (int i = 0; !st && i < nl; ++i) st = param_set_add_long(target, source->longs.nums[i], source->longs.vals[i]);
  for (int i = 0; !st && i < nd; ++i) st = param_set_add_double(target, source->dbls.nums[i], source->dbls.vals[i]);
  for (int i = 0; !st && i < ns; ++i) {
    // The text may live in the store that the add moves: copy it first.
    const char *t = source->strs.vals[i];
    size_t len = std::strlen(t) + 1;
    char *tmp = static_cast<char *>(mem_alloc(len));
    if (!tmp) return VNTERR_NO_MEMORY;
    std::memcpy(tmp, t, len);
    st = param_set_add_string(target, source->strs.nums[i], tmp);
    mem_free(&tmp);
  }
  return st;
}

paramset *param_set_copy(const paramset *src, int *status) {
  if (status) *status = 0;
  if (!src) return nullptr;
  // The largest of the four counts is used as the capacity of every list and the used text size as
  // the store size, so the merge below does not have to grow anything.
  int n = src->ints.count;
  if (src->longs.count > n) n = src->longs.count;
  if (src->dbls.count > n) n = src->dbls.count;
  if (src->strs.count > n) n = src->strs.count;
  int st;
  paramset *c = param_set_create(n, src->store_used, &st);
  if (!st) st = param_set_merge(c, src);
  if (st) param_set_free(&c);
  if (status) *status = st;
  return c;
}

// Builds a set from caller arrays, filing integers by the parameter's registered type and not by
// the array they came in. Null strings are refused, and the first error ends the building.
paramset *param_set_from_arrays(vntenv *env, int ni, const int *inums, const int32_t *ivals, int nl, const int *lnums,
                                const int64_t *lvals, int nd, const int *dnums, const double *dvals, int ns,
                                const int *snums, const char *const *svals, int *status) {
  int st;
  // The sum is formed in 64 bits and negative counts add nothing. Each list gets room for the
  // total, since int and long entries can change lists.
  int64_t total = int64_t(ni > 0 ? ni : 0) + (nl > 0 ? nl : 0) + (nd > 0 ? nd : 0) + (ns > 0 ? ns : 0);
  paramset *s = param_set_create(total > INT32_MAX ? INT32_MAX : int(total), 1, &st);
  for (int i = 0; !st && i < ni; ++i) {
    int type = 0;
    param_get_type(env, inums[i], &type);
    // An int value for a long parameter is widened, which cannot lose anything.
    st = type == VNT_PARAMTYPE_LONG ? param_set_add_long(s, inums[i], ivals[i])
                                    : param_set_add_int(s, inums[i], ivals[i]);
  }
  for (int i = 0; !st && i < nl; ++i) {
    int type = 0;
    param_get_type(env, lnums[i], &type);
    if (type == VNT_PARAMTYPE_INT) {
      // A long value for an int parameter must fit: 3000000000 gives VNTERR_OVERFLOW and is not
      // cut down to 32 bits.
      if (lvals[i] < INT32_MIN || lvals[i] > INT32_MAX)
        st = VNTERR_OVERFLOW;
      else
        st = param_set_add_int(s, lnums[i], int32_t(lvals[i]));
    } else {
      st = param_set_add_long(s, lnums[i], lvals[i]);
    }
  }
  for (int i = 0; !st && i < nd; ++i) st = param_set_add_double(s, dnums[i], dvals[i]);
  for (int i = 0; !st && i < ns; ++i) st = svals[i] ? param_set_add_string(s, snums[i], svals[i]) : VNTERR_NULL_POINTER;
  if (status) *status = st;
  return s;
}

// Sets ints, longs, doubles and then strings, each list in the order of adding, so the order
// across types is lost. The first refused value stops it, and values set before that stay set; a
// caller that needs all or nothing takes a snapshot, as apply_file_set does.
int param_set_apply(vntenv *env, const paramset *set) {
  if (!set) return 0;
  int st = 0;
  for (int i = 0; !st && i < set->ints.count; ++i)
    if (set->ints.nums[i] != PRM_PRMFILE_NAMES_ONLY) st = param_set_int(env, set->ints.nums[i], set->ints.vals[i]);
  for (int i = 0; !st && i < set->longs.count; ++i)
    if (set->longs.nums[i] != PRM_PRMFILE_NAMES_ONLY) st = param_set_long(env, set->longs.nums[i], set->longs.vals[i]);
  for (int i = 0; !st && i < set->dbls.count; ++i) st = param_set_double(env, set->dbls.nums[i], set->dbls.vals[i]);
  for (int i = 0; !st && i < set->strs.count; ++i) st = param_set_string(env, set->strs.nums[i], set->strs.vals[i]);
  // Charged after a failure too, by the size of the whole set; the 1 makes even an empty set cost
  // something.
  env_charge(env, uint64_t(param_set_size(set)) + 1);
  return st;
}

// Looks through all four lists, because a number alone does not tell which one holds it.
int param_set_contains(const paramset *set, int num) {
  if (!set) return 0;
  return list_find(set->ints, num) >= 0 || list_find(set->longs, num) >= 0 || list_find(set->dbls, num) >= 0 ||
         list_find(set->strs, num) >= 0;
}

int param_set_size(const paramset *set) {
  return set ? set->ints.count + set->longs.count + set->dbls.count + set->strs.count : 0;
}

void param_set_clear(paramset *set) {
  if (!set) return;
  // The arrays keep their capacity, so refilling the set up to that size needs no new list memory.
  set->ints.count = set->longs.count = set->dbls.count = set->strs.count = 0;
}

// Returns 1 when found and 0 otherwise, leaving *v untouched in that case. Only the int list is
// searched, and v may be null to test for presence alone.
int param_set_find_int(const paramset *set, int num, int32_t *v) {
  int i = set ? list_find(set->ints, num) : -1;
  if (i < 0) return 0;
  if (v) *v = set->ints.vals[i];
  return 1;
}

int param_set_find_long(const paramset *set, int num, int64_t *v) {
  int i = set ? list_find(set->longs, num) : -1;
  if (i < 0) return 0;
  if (v) *v = set->longs.vals[i];
  return 1;
}

void param_set_remove_int(paramset *set, int num) {
  if (set) list_remove(set->ints, num);
}
void param_set_remove_long(paramset *set, int num) {
  if (set) list_remove(set->longs, num);
}

void param_set_print(vntenv *env, const paramset *set) {
  if (!set) return;
  char name[PARAM_STRLEN];
  for (int i = 0; i < set->ints.count; ++i) {
    param_get_name(env, set->ints.nums[i], name);
    msg_print(env->resch, "%s  %d\n", name, set->ints.vals[i]);
  }
  for (int i = 0; i < set->longs.count; ++i) {
    param_get_name(env, set->longs.nums[i], name);
    msg_print(env->resch, "%s  %lld\n", name, (long long)set->longs.vals[i]);
  }
  for (int i = 0; i < set->dbls.count; ++i) {
    param_get_name(env, set->dbls.nums[i], name);
    // %f prints six decimals, so a small value such as 1e-9 appears as 0.000000 although the set
    // holds it exactly as it was added.
    msg_print(env->resch, "%s  %f\n", name, set->dbls.vals[i]);
  }
  for (int i = 0; i < set->strs.count; ++i) {
    param_get_name(env, set->strs.nums[i], name);
    msg_print(env->resch, "%s  %s\n", name, set->strs.vals[i]);
  }
}
