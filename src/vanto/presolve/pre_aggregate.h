// The aggregator's pieces that tests and other presolve steps reach: the
// growable vector store holding one matrix copy while the aggregator runs,
// and the record of one substitution.
#pragma once
#include <cstdint>

#include "presolve/pre.h"

struct detclock;

// One matrix copy: vector v holds len[v] entries at beg[v], with room[v]
// slots before another vector's slots could start. A vector that outgrows
// its room moves behind the last one; the arrays double when full.
struct aggstore {
  int32_t n;
  int64_t cap, used;
  int64_t *beg;
  int64_t *room;
  int32_t *len;
  int32_t *ind;
  double *val;
};

// Allocates a store of n empty vectors with cap entry slots. 0 or 1001
// (what was obtained is released by agg_store_free).
int agg_store_init(aggstore *s, int32_t n, int64_t cap);
void agg_store_free(aggstore *s);
// Gives vector v room for need entries (its entries kept). 0, 1001, 1012.
int agg_store_reserve(aggstore *s, int32_t v, int64_t need, detclock *clock);
// Position of key in vector v, -1 when absent.
int64_t agg_store_find(const aggstore *s, int32_t v, int32_t key);
// Removes key from vector v (the last entry takes its place).
void agg_store_remove(aggstore *s, int32_t v, int32_t key);
// Sets (or appends) key's value in vector v. 0, 1001, 1012.
int agg_store_set(aggstore *s, int32_t v, int32_t key, double x, detclock *clock);

// Pushes the subst_eq record of column j substituted out through equality
// row r with pivot a (entries: (-1, cost), (r, a), j's other rows, (end,
// rhs), r's other columns) and sets the row and column codes. 0 or 1001.
int pre_agg_record(presolvestate *ps, const aggstore *rows, const aggstore *cols, int32_t j, int32_t r, double a);
