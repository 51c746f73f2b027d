// The surplus protocol of a name-range query (items begin..end) in the API
// encoding, shared by the problem's and the network's name queries.
#pragma once
#include <cstdint>

#include "base/env.h"
#include "base/io_textenc.h"
#include "base/mem.h"

// `open()` checks handles, names and the range (0 or a status). `pack(ptrs,
// store, space, &isurplus)` copies the internal UTF-8 names into store
// (space bytes) setting ptrs[k] for those that start inside it, or only
// measures them when store is null (space 0); isurplus is the room left,
// negative when they do not fit, and the status 0, 1207 or an error.
// Returns the query's status; 1207 of a measuring call (storespace <= 0)
// comes back negated so the caller does not print it.
template <class Open, class Pack>
int util_name_range_query(vntenv *env, char **name, char *namestore, int64_t storespace, int64_t *surplus, int begin,
                          int end, Open open, Pack pack) {
  if (surplus) *surplus = 0;
  int64_t c = end >= begin ? int64_t(end) - begin + 1 : 0;
  // The API encoding may need up to four bytes a character.
  int64_t tsize = storespace > 0 ? 4 * (storespace + 10 * c) : 0;
  char **iptr = nullptr;
  char *istore = nullptr;
  struct cleanup {
    char ***p;
    char **s;
    ~cleanup() {
      mem_free(p);
      mem_free(s);
    }
  } guard{&iptr, &istore};
  if (name && c > 0) {
    iptr = static_cast<char **>(mem_alloc(size_t(c) * sizeof(char *)));
    istore = tsize > 0 ? static_cast<char *>(mem_alloc(size_t(tsize))) : nullptr;
    if (!iptr || (tsize > 0 && !istore)) return VNTERR_NO_MEMORY;
  }
  if (int st = open()) return st;
  if (c == 0) {
    if (surplus) *surplus = storespace > 0 ? storespace : 0;
    return 0;
  }
  int64_t isurplus = 0;
  int st = 0;
  if (storespace <= 0) {
    pack(nullptr, nullptr, int64_t{0}, &isurplus);
    st = isurplus < 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
  } else {
    if (!name || !namestore) return VNTERR_NULL_POINTER;
    st = pack(iptr, istore, tsize, &isurplus);
    if (st != 0 && st != VNTERR_NEGATIVE_SURPLUS) return st;
  }
  env_charge(env, 2 * uint64_t(c) + 1);
  bool fitted = st == 0 && storespace > 0;
  int64_t sur = 0;
  int cst = util_names_from_utf8(env, name, namestore, storespace, &sur, fitted ? iptr : nullptr, c,
                                 fitted ? istore : nullptr, tsize, isurplus);
  if (surplus) *surplus = sur;
  if (cst == VNTERR_NEGATIVE_SURPLUS && storespace <= 0) return -VNTERR_NEGATIVE_SURPLUS;
  return cst;
}
