// Column-side and parallel reductions of the LP presolve: the search for
// parallel rows and duplicate columns with its two pair handlers, dual
// fixing of single columns, growth of the presolve problem by new columns
// and rows, range pairs of parallel rows, and compaction of the matrix.
//
// Conventions as in pre_reductions.h: bounds of magnitude 1e20 or more are
// infinite, an entry is active while the count of its other index is at
// least 1, and every routine returns 0, 1101 (infeasible or unbounded) or
// the status of a failed push (1001).
#pragma once
#include <cstdint>

#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

struct detclock;

// A pair handler of the parallel-vector search: compares vectors a and b of
// the storage given and applies the reduction. *merged is 1 when the pair
// was merged or one vector dropped, 0 when left alone; *ratio (when given)
// is 0 except for proportional integer columns.
using pre_pair_handler = int (*)(vntenv *env, presolvestate *ps, const int64_t *beg, const int64_t *end,
                                 const int32_t *ind, const double *val, int32_t a, int32_t b, int *merged,
                                 double *ratio);

// 1 when the active entries (other count at least 1) of vectors a and b sit
// at the same other indices with ratios a/b agreeing to 1e-10 relative.
// *avg is the average ratio a/b when the spread is at most 1 %, else 0.
int pre_compare_vectors(const int64_t *beg, const int64_t *end, const int32_t *ind, const double *val,
                        const int32_t *other_count, int32_t a, int32_t b, double *avg, detclock *clock);

// The search over N vectors of an M-item other dimension; hands every
// candidate pair to the handler. 0, 1001 or the handler's first nonzero
// status.
int pre_find_parallel_vectors(vntenv *env, presolvestate *ps, int row_mode, int32_t M, int32_t N, const int64_t *beg,
                              const int64_t *end, const int32_t *ind, const double *val, int32_t *count,
                              int32_t *other_count, const double *value, int32_t list_count, const int32_t *list);
// Column mode over the record's columns (duplicate columns).
int pre_duplicate_columns(vntenv *env, presolvestate *ps);
// Row mode over the record's rows (parallel rows), with the range pairs
// when PARALLEL_ROWS is on.
int pre_parallel_rows(vntenv *env, presolvestate *ps);

int pre_parallel_row_pair(vntenv *env, presolvestate *ps, const int64_t *beg, const int64_t *end, const int32_t *ind,
                          const double *val, int32_t p, int32_t q, int *merged, double *ratio);
int pre_duplicate_column_pair(vntenv *env, presolvestate *ps, const int64_t *beg, const int64_t *end,
                              const int32_t *ind, const double *val, int32_t g, int32_t h, int *merged, double *ratio);
// The integral ratio of two proportional integer columns of a MIP (column
// g = J times column h): a multiple of a common divisor of 1 and |J| near
// J, or 0 when the pair does not qualify for an aggregate.
double pre_integral_column_ratio(const presolvestate *ps, int32_t g, int32_t h, double J);
// Groups of proportional integer columns found by the duplicate-column
// search: member[start[g]..start[g+1]) with factor[] (column = factor times
// a common base column).
struct pre_column_groups {
  int32_t *member = nullptr;
  double *factor = nullptr;
  int32_t *start = nullptr;
  int32_t count = 0;  // groups
  int32_t used = 0;   // members recorded
};
// Aggregates each group into a new integer column defined by a new linking
// equality row (PARALLEL_COL_AGG: 2..4 also substitute the new column
// into other rows). 0, 1001 or a status of the compaction or record push.
int pre_aggregate_column_groups(vntenv *env, presolvestate *ps, const pre_column_groups *groups);
// Records row q merged into row p = e q (parallel_rows; p's sense before the
// merge). 0 or 1001.
int pre_push_row_pair(presolvestate *ps, int32_t p, int32_t q, double e);
// Records two columns merged into `first` (duplicate_merged) or made into one free
// column (duplicate_free) and gives both the status -5. 0 or 1001.
int pre_push_column_pair(presolvestate *ps, pre_kind kind, int32_t first, int32_t first_code, int32_t second,
                         int32_t second_code, double ratio, double first_value, double second_value);

// Dual fixing of single columns (pass step). 0, 1001, 1101 or a status of
// a push, fix or row removal.
int pre_dual_fixing(vntenv *env, presolvestate *ps);
// True when b/a and every value/a of the entries whose column has a
// positive length are integral and none of those columns is continuous.
bool pre_integral_row_multiple(int64_t n, const int32_t *cols, const double *vals, const int32_t *col_len,
                               const char *ctype, detclock *clock, double a, double b);

// ---- growth of the presolve problem, range pairs ----

// Grows one per-column (or per-row) array of the record from old_cap to
// new_cap elements, clearing the entries from `used` up to old_cap first.
// A null array stays null. 0, or 1001 (slot unchanged) for a negative or
// oversized capacity or a failed reallocation.
template <class T> int pre_grow_array(T **slot, int64_t used, int64_t old_cap, int64_t new_cap, detclock *clock);
// Names of generated rows and columns: the end of the last of the first n
// names in their store; the pointer array and store grown for new_cap slots
// (17 bytes a new slot, pointers follow a moved store; 0 or 1001); one name
// written at *pos, which moves past it.
int64_t pre_name_end(char *const *names, int32_t n, const char *store);
int pre_grow_names(char ***names, char **store, int64_t *store_size, int32_t used, int32_t old_cap, int32_t new_cap,
                   detclock *clock);
void pre_write_name(char **names, char *store, int64_t store_size, int32_t j, int64_t *pos, const char *fmt,
                    long long v);
// Room for k more columns in every per-column array. 0, 1001 or 1012.
int pre_grow_columns(presolvestate *ps, int32_t k, detclock *clock);
// Appends k empty columns of one type, cost and bounds, named "x%lld".
// 0, 1001 or 1012 (no column added).
int pre_add_columns(presolvestate *ps, int32_t k, char type, detclock *clock, double cost, double lower, double upper);
// Records that column u stands for the slack of row r (slack_column). 0 or 1001.
int pre_push_row_column_link(presolvestate *ps, int32_t r, int32_t u, detclock *clock, double factor);
// Turns the recorded range pairs into ranged equality rows with a new
// range column each. 0, 1001, 1012 or 1101.
int pre_range_pairs(vntenv *env, vntlp *lp);

// ---- presolve matrix ----

// Appends k empty rows with one sense and right-hand side, named "c%lld".
// 0 or 1001.
int pre_add_rows(presolvestate *ps, int32_t k, char sense, detclock *clock, double rhs);
// Room for `extra` more entries after the last used entry of both copies.
int pre_reserve_entries(presolvestate *ps, int64_t extra);
// Rebuilds both copies without removed rows, removed columns and entries of
// magnitude 1e-13 or less, in sorted index order. 0 or 1001 (unchanged).
int pre_compact_matrix(presolvestate *ps, detclock *clock);
// The same under the name the MIP presolve uses: the row-wise copy
// compacted (inactive columns and entries of magnitude 1e-13 or less
// dropped, each row's entries and integer entries recounted) and the
// column-wise copy rebuilt from it. 0 or 1001.
inline int pre_rebuild_columns(presolvestate *ps, detclock *clock) { return pre_compact_matrix(ps, clock); }
