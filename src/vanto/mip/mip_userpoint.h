// The check of a point against a problem in the user's terms, and the
// repair of an integer point whose continuous part fails it.
//
// The stored data of a scaled problem are the scaled ones: the check reads
// them through the problem's scale factors, so that a point is measured
// against the bounds and rows the user stated. A node LP solved on its
// scaled problem meets its tolerances there, which can leave a row of the
// user's problem violated by up to the row's scale factor times them; such
// a point must not become an incumbent as it stands.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Columns of x (lp's columns): bounds within epf (a semi-continuous or
// semi-integer column may also be 0) and, for epi >= 0, the integer and
// semi-integer columns within epi of an integer. ctype null: every column
// continuous. True when they pass.
bool mip_point_columns_ok(vntenv *env, const vntlp *lp, const char *ctype, const double *x, double epf, double epi);
// Rows: the activities of x against their sides within epf. 0 with *ok,
// or 1001.
int mip_point_rows_ok(vntenv *env, const vntlp *lp, const double *x, double epf, bool *ok);
// Both: columns (with lp's column types), then rows. 0 with *ok, or 1001.
int mip_point_check(vntenv *env, const vntlp *lp, const double *x, double epf, double epi, bool *ok);

// The repair of a point x of a MIP lp that fails the check: every integer
// column fixed at its rounded value (a semi-continuous one at 0 where it is
// 0), the LP over the continuous columns (the QP of a quadratic objective)
// solved without scaling on a copy of lp. When that solve is optimal and
// its point passes the check (EPRHS, EPINT), x takes its values, *z (the
// objective of x in minimisation form) moves by the objective change and
// *repaired is set; otherwise x and *z stay. lp's lazy constraints (its
// own, else those of the pool its search loaded, in the user's terms) are
// rows of that LP, and the point must meet them as well. Problems with
// quadratic, indicator, general or SOS constraints or with a
// lazy-constraint or cut callback are not repaired. 0, or 1001 when memory
// runs out.
int mip_point_repair(vntenv *env, vntlp *lp, double *x, double *z, bool *repaired);

// The check of a point x of lp (lp's columns) that is to become lp's
// incumbent: mip_point_check within EPRHS and EPINT, a point that fails
// repaired where mip_point_repair applies (x and *z, the objective in
// minimisation form, follow the repair), then lp's lazy constraints in the
// user's terms. 0 with *ok, or 1001.
int mip_point_admissible(vntenv *env, vntlp *lp, double *x, double *z, bool *ok);
