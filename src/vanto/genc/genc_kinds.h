// The records of the minimum, maximum and piecewise-linear kinds of the
// general-constraint table, with their internal adders and the pieces the
// tests reach directly (point building, bound propagation).
#pragma once
#include <cstdint>

#include "genc/genc_table.h"

struct vntenv;
struct vntlp;

// y = min/max(e1(x), ..., ek(x), d): kind 7 or 8. The expressions follow the
// record in the same block.
struct minmaxrec {
  gcintlist resultant;
  double constant;  // no constant: >= 1e20 (minimum), <= -1e20 (maximum)
  int32_t nexpr;
  gclinexpr *expr;
  int32_t kind;
  // Set by the linearisation (read by the crush record).
  int32_t binaries_used;
  int32_t constant_used;
  int32_t first_added;
};

const gconstrops *genc_minmax_ops();
// The adder behind VNTEaddminexpr/VNTEaddmaxexpr: argument checks (1003,
// 1004, 1201, 1205), record, genc_add. Name in UTF-8; status unreported.
int genc_minmax_add(vntenv *env, vntlp *lp, int kind, int y, int k, int nzcnt, const int64_t *beg, double d,
                    const int *ind, const double *val, const char *name);

// y = f(x) for piecewise-linear f: kind 9. Stored points X, Y with the slope
// S[i] to the right of point i (for the first point of a jump pair the jump
// height); a point at -1e20 / 1e20 stands for a ray.
struct pwlrec {
  gcintlist resultant;
  gcintlist argument;
  int32_t ptcap;
  int32_t npts;
  double *x;
  double *y;
  double *s;
  // Set on the crush record by the linearisation.
  int32_t nseg;
  int32_t form;  // 'L', 'G', 1, 2, 3
  int32_t first_added;
};

const gconstrops *genc_pwl_ops();
// An empty record with room for cap points; null on memory.
pwlrec *genc_pwl_new(int32_t cap);
void genc_pwl_delete(pwlrec **r);
// Values of the breakpoints from slope form (n breakpoints, n + 1 slopes,
// anchor a with value fa): 0 or 1213 when the anchor lies on a jump.
int genc_pwl_slopes_to_values(int32_t n, const double *bx, double *values, const double *slopes, double a, double fa);
// Appends one point with the merge rules (equal points merge, collinear
// points and isolated middle points of a jump are dropped).
void genc_pwl_append_point(vntenv *env, pwlrec *r, double x, double y, double s);
// Fills an empty record (capacity n + 2) from breakpoints and values, with
// slopes (slope form) or null (point form).
void genc_pwl_build_points(vntenv *env, pwlrec *r, int32_t n, const double *bx, const double *by, const double *slopes,
                           double preslope, double postslope);
// f at xv as the check reads it (yv picks a value inside a jump).
double genc_pwl_value(const pwlrec *r, double xv, double yv, double eps);
// The adders behind VNTEaddpwl and VNTEaddabs (name in UTF-8, unreported).
int genc_pwl_add(vntenv *env, vntlp *lp, int y, int n, const double *bx, int m, double d1, double d2, const double *arr,
                 int x, const char *name);
int genc_abs_add(vntenv *env, vntlp *lp, int y, int x, const char *name);

// Bound propagation of one constraint over bound arrays (x = argument,
// y = resultant): tightens only (larger lower, smaller upper bounds); an
// impossible bound of y crosses x's bounds. Returns the number of bounds
// changed.
int genc_pwl_propagate_bounds(const pwlrec *r, double *lbx, double *ubx, double *lby, double *uby);

// Propagation at the nodes of a search. While a linearised copy of a user's
// problem is searched on env (between begin and end), the nodes of that
// search, on env and the environments below it,
// propagate the user's piecewise-linear constraints over the node LP's
// bounds of their columns: on the copy itself and its worker clones, which
// keep the user's columns at the user's indices, and on the problems
// presolve reduced from the copy (and their clones) for the constraints
// whose argument and resultant presolve passed on unchanged
// (pre_unchanged_columns); a column presolve re-expressed (shifted,
// merged, substituted) has bounds that are no bounds of the user's column.
// Begin fails only for want of memory (VNTERR_NO_MEMORY).
int genc_pwl_search_begin(vntenv *env, const vntlp *copy, const vntlp *user);
void genc_pwl_search_end(vntenv *env, const vntlp *copy);
struct bdchglist;
// The bounds tightened at the node whose LP is nodelp (lp: the problem
// searched, ctype its column types) are applied to the node LP and
// recorded in changes; *infeasible when a constraint leaves its columns no
// value. *work holds the constraints that the search context processing
// the node serves, with their columns in lp: made at the context's first
// node (and again should it be handed another problem), the only time the
// searches registered on env and its parents are read. The tightenings are counted in
// env->stats.pwltightened. 0 or ERR_SEARCH_NO_MEMORY.
int genc_pwl_node_bounds(vntenv *env, const vntlp *lp, vntlp *nodelp, const char *ctype, bdchglist *changes,
                         void **work, int *infeasible);
// Frees the list in *work and sets it to null.
void genc_pwl_node_work_free(void **work);
