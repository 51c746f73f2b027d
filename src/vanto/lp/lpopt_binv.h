// Queries on the basis the last simplex run (or the pivoting entries) left
// in a problem: rows and columns of the basis inverse and of the tableau,
// solves with the basis and its transpose, the basis position of a
// variable, and the installation of a partial basis. Every number is in the
// user's units. The bodies here do no handle checks and do not report,
// except where said.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct lpdata;

// Row of a logical variable h (range, slack or artificial column); the
// artificials of a dual run are numbered after the slack list and named by
// the dual state. -1 for any other index.
int32_t lpopt_logical_row(const vntlp *lp, int32_t h);
// Multiplier that turns a stored value at a basis position whose basic
// variable is h into user units: 1/c_h for a column, r_i for the slack or
// artificial of row i (1 when the problem is not scaled).
double lpopt_pos_to_user(const vntlp *lp, int32_t h);
// Merges pending additions, then 1258 unless the problem holds a valid
// factor of its row count with a basis header.
int lpopt_need_factor(vntenv *env, vntlp *lp);
// y = row p of B^-1, indexed by row. 1258, 1001.
int lpopt_basis_inverse_row(vntenv *env, vntlp *lp, int p, double *y);
// x = column i of B^-1 (B^-1 times the unit vector of row i), indexed by
// basis position. No range check.
int lpopt_binvcol_core(vntenv *env, vntlp *lp, int i, double *x);
// x = B^-1 a_j (j >= 0 a structural column, j < 0 the unit vector of row
// -j-1). Checks the environment (1002), the problem (1009), the factor (1258)
// and the range of j (1200, naming fname); reports its own failure, which
// comes back negated.
int lpopt_binvacol_core(vntenv *env, vntlp *lp, int j, double *x, const char *fname);
// z = row p of B^-1 A over the structural columns.
int lpopt_binvarow_core(vntenv *env, vntlp *lp, int p, double *z);
// *pos = the basis position of column j (j >= 0) or of the slack of row i
// (j < 0). 1217, 1200, 1251.
int lpopt_getijrow_core(vntenv *env, vntlp *lp, int i, int j, int *pos);
// Installs a complete basis from the listed statuses: unlisted columns at a
// finite bound (lower first) or free, unlisted rows basic.
int lpopt_copypartialbase_core(vntenv *env, vntlp *lp, int rcnt, const int *rind, const int *rstat, int ccnt,
                               const int *cind, const int *cstat);
