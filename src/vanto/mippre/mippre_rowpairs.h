// Row pairs whose combination cancels every continuous column: first +
// multiplier x second leaves a row over binaries (rows of sense 'G' are
// read negated, so every row is less-or-equal or an equality).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

struct columnpairs {
  int32_t count;
  int32_t *first;  // -1: pair used up
  int32_t *second;
  double *mult;
};

// Searches the rows and stores the list in the state's structure record
// (none when no pair is found). 0, a stop status of the abort test, or 1001.
int mippre_find_row_pairs(vntenv *env, const vntlp *lp, mipstate *s);
// The binary row of first + mult x second (largest multiplier scaled to
// magnitude 1), strengthened; *len 0 when it can never be violated, or
// when either row is negative (then *rhs = 1e75). 0 or 1001.
int mippre_combine_row_pair(vntenv *env, const vntlp *lp, const mipstate *s, int32_t first, int32_t second,
                            int32_t *len, double mult, double *rhs, int32_t *cols, double *coefs);
void mippre_complement_negative_coefs(vntenv *env, int32_t count, double *rhs, double *coefs, int32_t *flags);
int mippre_copy_column_pairs(columnpairs **slot, const columnpairs *list, detclock *clock);
void mippre_free_column_pairs(columnpairs **slot);
