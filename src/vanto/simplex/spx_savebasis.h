// Saving the basis of a simplex solution into the problem's basis record
// (statuses, optional primal start values, dual norms with the basis head).
#pragma once

struct vntenv;
struct vntlp;
struct detclock;

// Saves the basis of the problem's simplex solution (methods 1, 2, 8, 9,
// 10 on a non-quadratic problem); nothing for other solutions. dnorms: the
// dual norms by basis position or null. 0 or 1001.
int spx_save_basis(vntenv *env, vntlp *lp, const double *dnorms);
// The simplex save; savestart also stores primal start values.
int spx_save_simplex_basis(vntlp *lp, const double *dnorms, int savestart, detclock *clock);
// Dual norms with the encoded basis head (j for column j, -i-1 for the
// range, slack or artificial column of row i); 1.0 for every position when
// norms is null. 0 or 1001.
int spx_save_dual_norms(vntlp *lp, const double *norms, detclock *clock);
// Row of basic variable j (j at or above the structural columns).
int spx_unit_row(const vntlp *lp, int j);
