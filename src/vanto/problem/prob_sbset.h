// Superbasic set: an indexed set of variables with one double value each.
// Members are kept in insertion order with a position map over a fixed
// universe, so that membership, lookup, insertion and removal take constant
// time and every walk costs the number of members. The solution record
// holds two of them; the simplex engine works on them (simplex/spx_sbset.h).
#pragma once
#include <cstdint>

struct sbset {
  int32_t capacity;  // slots of the element and value arrays
  int32_t count;     // members at positions 0 .. count-1
  int32_t changes;   // grows by one for every member removed
  int32_t universe;  // possible elements 0 .. universe-1
  int32_t *elem;
  double *val;
  int32_t *map;  // per element: its position, or -1
};

// An empty set over elements 0 .. universe-1, holding no storage.
void prob_sbset_init(sbset *s, int universe);
// Frees the set's storage and empties it.
void prob_sbset_destroy(sbset *s);
