// The internal form of indicator constraints (`indicatorset`): each
// constraint bounds one linked column when its indicator column is at its
// activating value. MIP presolve builds it from the general-constraint table;
// the reduced problem and the presolve's working set hold one. A problem with
// a general-constraint table answers indicator queries from the table, else
// from its set, else it has none.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct nameset;
struct detclock;

// States: 1 active at indicator 1, -1 active at 0 (complemented), 4 always
// active, 5 removed.
struct indicatorset {
  int32_t count;
  int32_t capacity;
  char *sense;  // bound on the linked column: 'L', 'G', 'E'
  double *rhs;
  int32_t *indcol;  // negative: none
  int32_t *lincol;
  int32_t *linrow;  // row defining the linked column, -1 for none
  int32_t *state;
  nameset *names;  // null, or one name per constraint
  int32_t bigm_flag;
  int32_t *done;  // optional, with scale
  double *scale;
  int32_t *byind_beg, *byind_list;  // optional indexes (columns + 2 begins)
  int32_t *bylin_beg, *bylin_list;
};

// Lock bits of the presolve's column flag words.
constexpr int32_t IND_LOCK_MEMBER = 0x1000, IND_LOCK_UP = 0x2000, IND_LOCK_DOWN = 0x4000;

int ind_create_set(int32_t capacity, indicatorset **out);
// A copy with capacity max(count, mincap); with n != 0 also done/scale and
// the indexes (begin arrays of n + 2). A null source gives null and 0. On
// 1001 the partly built copy is returned for ind_free_set.
int ind_copy_set(indicatorset **out, const indicatorset *src, int32_t mincap, int32_t n, detclock *clock);
// Appends one constraint (state -1 when complemented, else 1); 9016 when
// full. Names: the first named constraint creates the name set with default
// names for the earlier ones.
int ind_append(indicatorset *s, int32_t indcol, int32_t lincol, int complemented, char sense, int32_t linrow,
               double rhs, const char *name, detclock *clock);
// Counting-sort indexes by indicator column (states 4, 5 left out) and by
// linked column (state 5 left out) over n columns.
int ind_index_by_indicator(indicatorset *s, int32_t n, int alloc, detclock *clock);
int ind_index_by_linked(indicatorset *s, int32_t n, int alloc, detclock *clock);
// Column-wise matrix of the linked columns (value 1.0 per constraint); the
// four arrays are the caller's.
int ind_linked_matrix(const indicatorset *s, int32_t n, int64_t **beg, int32_t **cnt, int32_t **list, double **val,
                      detclock *clock);
void ind_mark_locks(const indicatorset *s, int32_t *flags, detclock *clock);
void ind_free_set(indicatorset **sp);
// Violated active constraints of the set at x (tolerance EPRHS), by the rules
// of the search: z above 0.5 counts as 1; a fixed z is examined only while
// nothing was counted, and then only where x's bounds do not already enforce
// the constraint.
int64_t ind_count_violated_set(vntenv *env, const vntlp *lp, const indicatorset *s, const double *x);
