// Default names ("letter" followed by a decimal number) and sorted lookups
// over name arrays, as the model readers and name sets use them.
#pragma once
#include <cstdint>

#include "base/util_detclock.h"

struct vntenv;

// Chooses where default numbering continues: keeps *counter when it lies in
// 0..999999999 and *counter + (end - n) <= 2099999999; otherwise the largest
// number among the first n names made of `letter` and digits only (0 when
// none). *width is the bytes a name up to *counter + (end - n) needs,
// terminator included. 1209 for a number of more than 9 significant digits.
int rw_default_name_start(int64_t n, int64_t end, int letter, const char *const *names, int64_t *counter,
                          int64_t *width, detclock *clock);

// Makes end - first default names continuing from *counter (chosen by
// rw_default_name_start over the first `first` existing names). On success
// the arrays *names and *block are freed and replaced: a pointer array of
// max(minslots, end - first) entries and one block of equal-width names
// (size rounded up to 8, in *blockbytes); *counter ends at the last number
// used. On failure nothing changes.
int rw_make_default_names(int64_t first, int64_t end, char ***names, int64_t minslots, char **block,
                          int64_t *blockbytes, int letter, const char *const *existing, int64_t *counter,
                          detclock *clock);

// Sorts perm (a permutation of 0..n-1) so that names[perm[k]] ascend in byte
// order.
void rw_sort_names(int64_t n, const char *const *names, int32_t *perm, detclock *clock);

// Position of name among names through the sorted permutation, or -1.
int32_t rw_find_name_sorted(vntenv *env, const char *const *names, const char *name, const int32_t *perm, int64_t n);
