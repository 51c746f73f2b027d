// Argument checks shared by the modification entry points. Each scans one
// array, stops at the first bad entry (except where noted), prints one
// message on the error channel naming the entry's 0-based position (an
// index check names the bad index itself) and returns the negated code; faults without a message (1200, 1222, 1003 of
// the objective sense, 1001) return the positive code. A null array and a count of 0 or less pass. The checks never
// read the data-check parameter; the callers decide.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

int prob_check_objsense(int sense);
int prob_check_names(vntenv *env, int64_t count, const char *const *names);
int prob_check_doubles(vntenv *env, int64_t count, const double *values);
// NaN alone: the value check that holds whatever the data-check parameter
// says (message 1225 with the position, -1225).
int prob_check_nan(vntenv *env, int64_t count, const double *values);
// The value check of the entry points: prob_check_doubles when `full` (the
// data check is on), prob_check_nan otherwise.
int prob_check_values(vntenv *env, bool full, int64_t count, const double *values);
// The stored data of a problem before an optimizer runs on it: a NaN
// anywhere, or an infinite objective coefficient, right-hand side or matrix
// coefficient (which the entry points let in with the data check off), gives
// the message of 1225 or 1233 with the column (objective, bounds, matrix) or
// row (right-hand side, range value) and the negated code. Pending additions
// must have been merged.
int prob_check_solvable(vntenv *env, const vntlp *lp);
int prob_check_index_range(vntenv *env, int kind, int32_t dim, int64_t count, const int32_t *ind);
// The position of one coefficient of the API function fname: row i from -1
// (the objective) and column j from -2 (-1 the right-hand side, -2 the range
// value) up to the counts with pending additions. 1200 after the range line
// of each index outside them.
int prob_check_coef_position(vntenv *env, const char *fname, const vntlp *lp, int64_t i, int64_t j);
int prob_check_index_list(vntenv *env, int kind, int32_t dim, int64_t count, const int32_t *ind);
int prob_check_head_indices(vntenv *env, int kind, int32_t low, int32_t high, int64_t count, const int32_t *ind);
int prob_check_senses(vntenv *env, int64_t count, const char *sense);
int prob_check_range_given(vntenv *env, int64_t count, const char *sense, const double *rngval);
int prob_check_ctypes(vntenv *env, int64_t count, const char *ctype);
int prob_check_bound_letters(vntenv *env, int64_t count, const char *lu);
int prob_check_sostypes(vntenv *env, int64_t count, const char *types);
int prob_check_priorities(vntenv *env, int64_t count, const int32_t *prio);
int prob_check_directions(vntenv *env, int64_t count, const int32_t *dir);
int prob_check_basis_status(vntenv *env, int64_t count, const int32_t *stat);
// Begin form: vector i holds beg[i] .. beg[i+1]-1, the last one up to nnz-1.
int prob_check_sparse(vntenv *env, int kind, int32_t dim, int32_t nvec, int64_t nnz, const int64_t *beg,
                      const int32_t *ind, const double *val);
// The same without the test for repeated indices (sets and starts, whose
// repeats the data check decides on).
int prob_check_sparse_nodup(vntenv *env, int kind, int32_t dim, int32_t nvec, int64_t nnz, const int64_t *beg,
                            const int32_t *ind, const double *val);
// Repeated indices within a vector of a begin form (1222): refused whatever
// the data-check parameter says, since one of the values would be lost.
int prob_check_sparse_repeats(vntenv *env, int32_t nvec, int64_t nnz, const int64_t *beg, const int32_t *ind);
// Begin-and-count form: vector i holds cnt[i] entries from beg[i].
int prob_check_sparse_counted(vntenv *env, int kind, int32_t dim, int32_t nvec, const int64_t *beg, const int32_t *cnt,
                              const int32_t *ind, const double *val);
// The structural part of prob_check_sparse_counted (begins, counts, overlaps,
// index ranges, repeated indices) and a NaN value (1225, the position
// counted within the vector), which run whatever the data-check parameter
// says: the shape keeps every later read and write inside the caller's
// data, a repeated index would lose a value, and no solve can use a NaN.
// val may be null.
int prob_check_sparse_counted_shape(vntenv *env, int kind, int32_t dim, int32_t nvec, const int64_t *beg,
                                    const int32_t *cnt, const int32_t *ind, const double *val);
// Group form of FeasOpt and the conflict refiner. The number of constraints
// of each kind 1..9 comes from prob_group_kind_count.
int prob_check_groups(vntenv *env, const vntlp *lp, int32_t ngrp, int64_t nent, const int64_t *grpbeg,
                      const int32_t *grpind, const char *grptype);
// Number of constraints of kind 1..9 (columns for 1 and 2, rows for 3; the
// other kinds are counted by their owners, 0 while no owner is linked in).
int64_t prob_group_kind_count(const vntlp *lp, int kind);
// The same check with the caller's kind bound: kinds 1..maxkind, counts[k]
// constraints of kind k (counts has maxkind + 1 slots).
int prob_check_groups_counted(vntenv *env, int32_t ngrp, int64_t nent, const int64_t *grpbeg, const int32_t *grpind,
                              const char *grptype, int maxkind, const int64_t *counts);
