// Advanced starts: basis statuses, primal and dual start values and the
// steepest-edge norms of a basis, kept in the problem's basis record in the
// problem's internal form (scaled; the slack of a 'G' row negated; row duals
// and reduced costs negated for a maximization problem).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// How lpopt_install_start invalidates derived data after installing.
enum lpstart_kind : int {
  LPSTART_USER = 0,      // from outside (CHANGE_START_USER)
  LPSTART_PRESOLVE = 1,  // from presolve or unpresolve (CHANGE_START_PRESOLVE)
  LPSTART_QUIET = 2,     // no invalidation
};

// Replaces the basis record by a new start: statuses (both arrays or
// neither), column values with row slacks (slacks computed from the values
// when null), row duals with reduced costs (computed when null). Values are
// given in the user's units. 1004 when there is nothing to install; 1001;
// a negated 1253, 1225 or 1233 (reported) from the data checks.
int lpopt_install_start(vntenv *env, vntlp *lp, const int *cstat, const int *rstat, const double *x,
                        const double *slack, const double *dj, const double *pi, int kind);
// Stores len dual steepest-edge norms with their basis head (j >= 0 a
// column, -i-1 the slack of row i) in the existing basis record. 1208, 1004,
// 1001, or 1262 without a basis record.
int lpopt_store_dnorms(vntenv *env, vntlp *lp, const double *norm, const int *head, int len);
// Stores len column norms and the norms of every row. Codes as above.
int lpopt_store_pnorms(vntenv *env, vntlp *lp, const double *cnorm, const double *rnorm, int len);
// Copies the start of src into dst (same dimensions), converting between
// their scalings. 1009, 9007 (src has no basis record), 9008 (dimensions
// differ), 1001.
int lpopt_copy_start(vntenv *env, vntlp *src, vntlp *dst);

// Start from the presolved solution under memory emphasis: after the
// presolved problem was solved to optimality, its solution is mapped back
// (unpresolve) and, when the mapped basis and values form an optimal basic
// solution of the problem within EPRHS and EPOPT, installed as the
// problem's optimal solution of the simplex method (1 primal, 2 dual)
// without a clean-up run. 0 installed; -1 the solution does not carry over
// (the caller solves the problem itself); 1 memory emphasis off; else the
// error of the unpresolve or of the solution record.
int spx_start_from_presolved(vntenv *env, vntlp *lp, int method);

// Chooses the start basis into status and head (the solution record's
// arrays): the basis of the last simplex solve when advanced starts are
// allowed, a basis from the statuses of the basis record, else the slack
// basis with artificial columns for the rows without a slack. artrow (m)
// receives the row of each artificial column, *nart their count. With
// `crash` false no crash basis is tried. When a limit, an abort request or
// the task's signal stops the factorization of a start, no other start is
// tried: the slack basis stands, and the run ends with the stop.
// *factored (when given) is set true only when lp->factor holds a fresh
// factor of exactly the head chosen, on the problem's matrix as it stands:
// a basis built from the record's statuses that needed no completion or
// repair, in a problem whose slack list held no artificial column before;
// the artificial columns of basic 'E' rows (artrow) are then to be
// appended to the slack list in that order, as the factor numbers them. A
// problem of the MIP search gets it only for a basis without artificial
// columns.
void lpopt_build_start_basis(vntenv *env, vntlp *lp, int *status, int *head, int advanced, int32_t *artrow,
                             int32_t *nart, bool crash = true, bool *factored = nullptr);
