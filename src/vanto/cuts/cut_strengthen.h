// Strengthening of a single inequality sum val[k] x[idx[k]] <= rhs for the
// mixed-integer points of the column bounds, and bound tightening from one
// such row. Used by the separators, MIP presolve, node inference and the
// indicator constraints.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;

// Change codes of cut_strengthen (the highest level reached).
enum cut_strengthen_code {
  CUTSTR_NONE = 0,
  CUTSTR_REDUNDANT_OR_ROUNDED = 1,
  CUTSTR_TIGHTENED = 2,
  CUTSTR_MULTIPLIER = 3,
  CUTSTR_LIFTED = 4,
};

// Rewrites the row in place (entries are only removed or rewritten; aux,
// when given, follows every move). mode: 0 nothing, 1 preliminary steps,
// 2 tightening passes, 3 (and 5) multiplier rounding, 4 and above also
// lifting by sub-MIPs with the row as its own source row (cut_lift.h; the
// only step that allocates, and whose failure leaves the row as the earlier
// steps made it). Hidden MIP parameter 2084 = 0 switches it off. Cannot
// fail.
void cut_strengthen(vntenv *env, const char *ctype, const double *lb, const double *ub, int mode, int32_t *nz,
                    double *rhs, int32_t *idx, double *val, int32_t *aux, int *code);
// Multiplier rounding of an all-integer row; *applied := 1 when a rounding
// was applied (untouched otherwise).
void cut_round_by_multipliers(int32_t *nz, double *rhs, int32_t *idx, double *val, int32_t *aux, const char *ctype,
                              double eps, int *applied, detclock *clock);
// Tightens lb/ub of the row's columns; integer columns are rounded with
// `roundtol`. *count and changed[] (both optional) list the bounds changed.
void cut_row_tighten_bounds(vntenv *env, double *lb, double *ub, const char *ctype, int32_t nz, const int32_t *idx,
                            double roundtol, double rhs, const double *val, int32_t *count, int32_t *changed);
