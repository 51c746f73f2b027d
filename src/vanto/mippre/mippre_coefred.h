// Coefficient reduction of all-integer inequality rows by an auxiliary LP
// ("coeflp") over the integer points of the row's knapsack, and the cache
// of its results that the presolve record keeps across passes and runs.
#pragma once
#include <cstdint>

struct vntenv;
struct presolvestate;
struct hashtable;

// Knapsacks already reduced: entry k holds a key (group coefficients, the
// right-hand side last; the group ranges, 0 last) in [begin[k], begin[k+1])
// and, when result_count[k] > 0, the new coefficients and right-hand side
// at the same places of result_values. Owned by the presolve record.
struct coefredcache {
  hashtable *index;  // entry number -> entry number of an equal stored key
  int64_t *begin;    // entry_capacity + 1
  int32_t *result_count;
  double *key_values;
  double *key_ranges;
  double *result_values;
  int32_t entry_count;
  int32_t entry_capacity;
  int64_t data_used;
  int64_t data_capacity;
  // What the cache saved: lookups that found a stored key, and the LPs
  // solved for the keys that were not found.
  int64_t hits;
  int64_t lp_solves;
};

// One pass over the rows of the pass (every row while the pending lists are
// off) under COEREDIND 3: each all-integer inequality row whose knapsack
// box has at most 65536 points is replaced by the equivalent row with the
// smallest coefficients the LP finds. 0, 1001 or a failing call's status.
int mippre_reduce_coefficients_lp(vntenv *env, presolvestate *ps);
// Appends the key as a tentative entry and looks it up: *count is -1 when
// no equal key is stored, else its result count, with the result values
// copied to `result` (when not null) for a positive count. 0 or 1001.
int mippre_coefred_cache_lookup(coefredcache *cache, int32_t len, const double *values, const double *ranges,
                                int32_t *count, double *result);
// Frees the cache with everything it owns and nulls the pointer.
void mippre_free_coefred_cache(coefredcache **cache);
