// The check of a point against the rows of a problem in the user's terms.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// The tolerance a row's activity may miss its side by: abs, times
// max(1, |side|) when side_scaled (the larger |side| of a ranged row), plus
// rel times the row's terms sum |a_ij x_j|.
struct prob_rowtol {
  double abs = 0.0;
  bool side_scaled = false;
  double rel = 0.0;
};

// Whether the activities of x (lp's columns) meet every row of lp within
// tol, measured in the user's terms: the stored matrix and sides through the
// row and column scale factors of a scaled problem. A row whose activity is
// not a number fails. 0 with *ok, or 1001 when memory runs out.
int prob_rows_within(vntenv *env, const vntlp *lp, const double *x, const prob_rowtol &tol, bool *ok);

// Whether lp's stored point (its solution's x) meets every column bound and
// row of lp in the user's units: within abs times max(1, |bound or side|)
// plus rel times |x_j| for a bound, rel times the row's terms sum for a row.
// False also when the point cannot be read or memory runs out.
bool prob_point_within(vntenv *env, vntlp *lp, double abs, double rel);
