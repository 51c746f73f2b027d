// Read-only queries over the indicator constraints of a general-constraint
// table: per constraint its right-hand side, sense, indicator column, type
// and complement flag, and the linear parts of all constraints gathered in
// row-major or column-major form. The model writers and the indicator
// presolve read indicator constraints through them without knowing the
// record layout. Indices are 0-based in table order and are not checked.
#pragma once
#include <cstdint>

struct gconstrtable;
struct detclock;

int32_t mippre_indtable_count(const gconstrtable *t);
double mippre_indtable_rhs(const gconstrtable *t, int32_t i);
// 'L', 'G' or 'E' (0 when nothing is left to enforce).
int mippre_indtable_sense(const gconstrtable *t, int32_t i);
// The indicator column, -1 for a constraint without one.
int32_t mippre_indtable_column(const gconstrtable *t, int32_t i);
// 1 if, 2 only-if, 3 if-and-only-if.
int mippre_indtable_type(const gconstrtable *t, int32_t i);
// 1 when the constraint is triggered by the value 0 of its column.
int mippre_indtable_complemented(const gconstrtable *t, int32_t i);

// Row-major form of all linear parts: begin (count + 1 offsets), index and
// value arrays allocated with mem_alloc, constraint after constraint. 1001
// when an array cannot be allocated; the arrays that were allocated are
// handed out all the same (the caller frees all three).
int mippre_indtable_rows(const gconstrtable *t, int32_t *count, int64_t **begin, int32_t **index, double **value,
                         detclock *clock);
// Column-major form over n columns: begin[j] and count[j] locate the entries
// of column j, index holds the constraint number of each entry (ascending
// within a column) and value its coefficient. With n = 0 nothing is
// allocated. 1001 when an allocation fails (the caller frees what it got).
int mippre_indtable_columns(const gconstrtable *t, int32_t n, int64_t **begin, int32_t **count, int32_t **index,
                            double **value, detclock *clock);
