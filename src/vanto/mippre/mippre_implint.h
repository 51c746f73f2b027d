// Implied integers at the root of the MIP search: continuous columns that
// every feasible solution (or, with dual reductions, some optimal solution)
// makes integral are typed as integers in the solver state's search types;
// integer columns whose integrality follows from an all-integer equality
// row are left out of the branching types; and the pure-integer flag.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct detclock;

// Marks implied integers in types (the search types of s: 'B' or 'I') and
// rounds their bounds in s. orig is the problem the search started from,
// lp the problem being solved. 0 or 1001 (*count 0).
int mippre_find_implied_integers(vntenv *env, const vntlp *orig, const vntlp *lp, mipstate *s, char *types,
                                 int32_t *count);
// True when an equality row with rhs 1 consists of exactly these members,
// each with coefficient 1. scratch: one int per row.
bool mippre_sos1_forces_integral(const vntlp *lp, const mipstate *s, int32_t count, const int32_t *members,
                                 int32_t *scratch, detclock *clock);
// Marks 'P' on continuous columns that rows force integral. 0 or 1001.
int mippre_find_implied_integers_rows(vntenv *env, const vntlp *lp, char *types, const int64_t *rbeg,
                                      const int64_t *rend, const int32_t *rind, const double *rval);
// True when b / a is integral and every non-continuous entry of row r
// divided by a is integral.
bool mippre_row_integral_after_scaling(const char *types, const int64_t *rbeg, const int64_t *rend, const int32_t *rind,
                                       const double *rval, int32_t r, double a, double b, detclock *clock);
// Turns implied-integral integer columns to 'C' in the branching types.
// *count receives their number. 0 or 1001.
int mippre_relax_implied_integral_columns(vntenv *env, const vntlp *lp, mipstate *s, char *branchtypes, int32_t *count);
// Copies the search types that differ into the problem (bounds rounded
// inward) and rebuilds the row-wise copy. 0 or the rebuild's status.
int mippre_apply_implied_integers(vntenv *env, vntlp *lp, mipstate *s);
// *flag = 1 when no column of lp is continuous.
void mippre_is_pure_integer(vntenv *env, const vntlp *lp, int32_t *flag);
