// The aggregator's pieces that tests and other presolve steps reach: the
// vector store through which the aggregator works on one of the presolve
// record's matrix copies, and the record of one substitution.
#pragma once
#include <cstdint>

#include "presolve/pre.h"

struct detclock;

// One matrix copy, in the record's own arrays: vector v holds len[v]
// entries at beg[v], its slot ending at end[v]. A vector that outgrows its
// slot moves behind the last one (used); the entry arrays (cap slots) double
// when full, so the record takes them back when the store is done.
struct aggstore {
  int32_t n;
  int64_t cap, used;
  int64_t *beg;
  int64_t *end;
  int32_t *len;  // the store's own
  int32_t *ind;
  double *val;
};

// Makes s a store over count vectors of one record copy (slots beg/end,
// entry arrays ind/val of cap slots): each vector whose record length len
// is positive keeps, in their order, its entries whose partner's length in
// partner_len is positive, and its slot ends after them; the others get
// empty slots. When the slots of those vectors follow each other in vector
// order, the vectors are packed to the front of the arrays; otherwise each
// is packed at the front of its own slot. Adds the entries visited to
// *work. 0 or 1001 (what was obtained is released by agg_store_free).
int agg_store_wrap(aggstore *s, int32_t count, int64_t *beg, int64_t *end, int32_t *ind, double *val, int64_t cap,
                   const int32_t *len, const int32_t *partner_len, uint64_t *work);
// Frees what the store owns (not the record's arrays).
void agg_store_free(aggstore *s);
// Gives vector v room for need entries (its entries kept); adds the work
// of a move to *work. 0, 1001, 1012.
int agg_store_reserve(aggstore *s, int32_t v, int64_t need, uint64_t *work);
// Position of key in vector v, -1 when absent.
int64_t agg_store_find(const aggstore *s, int32_t v, int32_t key);
// Removes key from vector v (the last entry takes its place).
void agg_store_remove(aggstore *s, int32_t v, int32_t key);
// Sets (or appends) key's value in vector v (the work of a move added to
// *work). 0, 1001, 1012.
int agg_store_set(aggstore *s, int32_t v, int32_t key, double x, uint64_t *work);

// Pushes the subst_eq record of column j substituted out through equality
// row r with pivot a (entries: (-1, cost), (r, a), j's other rows, (end,
// rhs), r's other columns) and sets the row and column codes. 0 or 1001.
int pre_agg_record(presolvestate *ps, const aggstore *rows, const aggstore *cols, int32_t j, int32_t r, double a);
