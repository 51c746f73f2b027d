// Orbit fixing: within a run of interchangeable blocks of a symmetry
// structure, a row whose coefficient is the same for the column at one
// position of every block bounds how many of those columns can leave their
// lower (or upper) bound; since the blocks are interchangeable, that many
// are fixed at once, the blocks chosen by the LP values when an LP
// solution is given, else in block order.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct symmetryinfo;
struct detclock;

// lp must be complete (no pending rows or columns), as at the root.
// Fixes on the state's global bound arrays (columns, then row slacks).
// With an LP solution x of lp's search LP and at least one change, the
// bounds are installed in that LP. *nchanged (may be null) gets the number
// of bounds changed. 0, or 1001 (nothing changed then).
int symm_fix_by_orbits(vntenv *env, vntlp *lp, mipstate *state, const symmetryinfo *rec, const double *x,
                       int64_t *nchanged = nullptr);

// Account a lowered upper bound (change < 0) or a raised lower bound
// (change > 0) of column col in the minimum and maximum activities of its
// rows whose flag is above 0; the change is scaled so that the activities
// move slightly less than exact. Return the change as used.
double symm_tighten_upper(int32_t col, const int64_t *beg, const int32_t *cnt, const int32_t *ind, const double *val,
                          const int32_t *rowflag, double change, double *minact, double *maxact, detclock *clock);
double symm_tighten_lower(int32_t col, const int64_t *beg, const int32_t *cnt, const int32_t *ind, const double *val,
                          const int32_t *rowflag, double change, double *minact, double *maxact, detclock *clock);
