// 0-1 knapsack forms of row sides and the per-row status words of the root:
// which sides are knapsacks and the strengthening level that last paid off
// on each side.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipproofdest;

// Bits of a row status word.
enum : uint32_t {
  KNAP_LE = 1u << 0,        // less-or-equal side is a knapsack of two or more items
  KNAP_GE = 1u << 1,        // greater-or-equal side
  KNAP_LE_SHORT = 1u << 4,  // ... with at most the short-length number of items
  KNAP_GE_SHORT = 1u << 5,
  KNAP_LE_LEVEL_SHIFT = 6,  // 3-bit strengthening levels
  KNAP_GE_LEVEL_SHIFT = 9,
  KNAP_NEW_WORD = 2880,  // level 5 (not yet strengthened) on both sides
};

// The knapsack a conversion produces (arrays supplied by the caller).
struct knapsackout {
  int32_t length;  // -1: the side is no knapsack
  int32_t *cols;
  double *coefs;    // positive
  int32_t *compl_;  // 1: the item is 1 - x
  double rhs;
};

// Turns one side of a row (negate = 1 for the greater-or-equal side) into
// sum coef * literal <= rhs over free binary columns below `nbin`; fixed
// binaries and other columns move into the rhs at their bound of least
// activity, or, through the switch-off map, onto the binary that switches
// them off. acc: dense per column, zero on entry and on return. *level is
// the strengthening level on entry and the effective level on return.
void mippre_row_to_knapsack(vntenv *env, const int32_t *switchoff, const char *ctype, const double *lb,
                            const double *ub, int32_t nbin, double rhs, int32_t count, const int32_t *ind,
                            const double *val, int negate, int eqtest, int *level, double *acc, knapsackout *out);
// As above with the level read from and written back into the status word
// of `row` ('L' selects the less-or-equal side's bits).
void mippre_row_to_knapsack_status(vntenv *env, mipstate *s, const int32_t *switchoff, const char *ctype,
                                   const double *lb, const double *ub, double rhs, int32_t nbin, int32_t row, char side,
                                   int32_t count, const int32_t *ind, const double *val, int negate, int eqtest,
                                   double *acc, knapsackout *out);
// A knapsack cover at the point x (one value per column) from the proof
// row sum vals[k] x[cols[k]] <= rhs of an infeasible LP, over the state's
// global bounds with the switch-off map; a cover with entries enters the
// state's infeasibility-cut part (or dest) with the proof level as its
// flag. 0, 1001, or an error of the cover or the part.
int mippre_proof_cover(vntenv *env, mipstate *s, int32_t level, int32_t nz, double rhs, const int32_t *cols,
                       const double *vals, const double *x, const mipproofdest *dest);
// One new status word (2880) per row of lp. 0 or 1001.
int mippre_init_row_status(vntenv *env, const vntlp *lp, mipstate *s);
// Classifies every row side of the root. 0 or 1001.
int mippre_classify_knapsack_rows(vntenv *env, const vntlp *lp, mipstate *s, int32_t *nknap, int32_t *nshort,
                                  int64_t *shortlen);
