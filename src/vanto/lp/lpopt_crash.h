// Crash bases of the simplex: the triangular completion shared by the
// basis builders and the dual crash basis.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;

// Per row state of a crash build.
struct crashrow {
  double threshold;  // largest magnitude a later candidate may have here once covered
  int32_t count;     // basic columns with an entry in this row
  int32_t covered;   // a basic variable pivots in this row
};

// Walks the candidates list[0..ncand) once and makes basic each one that
// pivots in an uncovered row without a too large entry in a covered row;
// raises *count (the basic count, head filled up to it). A column without a
// large entry in an empty row pivots only on an entry of at least
// pivot_share times its largest absolute entry.
void lpopt_crash_complete(const vntlp *lp, int *status, int *head, int *count, const int32_t *list, int ncand,
                          crashrow *rows, const int32_t *rejected, detclock *clock, double pivot_share = 0);

// Crash candidate order of list[0..ncand) (variables up to the last slack):
// key[v] holds the initial key of each candidate and receives its class
// key (free columns first, then columns with a bound on the wrong side of
// 0, then one-sided columns and slacks, then boxed columns). A structural
// column with more than density_limit nonzeros (when density_limit > 0)
// joins the boxed class without a class key; with cost_term the objective
// (scaled to at most 0.01 in magnitude, by the crash parameter's sign)
// joins the keys of the structural columns. Classes in order, index order
// inside a class, then ascending keys. 0 or 1001.
int lpopt_crash_order(vntenv *env, const vntlp *lp, int32_t *list, int ncand, double *key, int64_t density_limit,
                      bool cost_term);

// Primal crash basis into status and head: the slacks plus structural
// columns of the crash order that keep the basis triangular; artificial
// columns for uncovered rows go to artrow/nart. 0 for an accepted basis
// (pivot ratio at most 1000, condition estimate at most 1e10), 9001 when
// none was built, 1001 on memory. Prints nothing.
int lpopt_build_primal_crash_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart);

// Dual crash basis into status and head: the slacks, a column of least
// reduced cost per all-ones equality row, dual infeasible columns in the
// equality rows left open where that lowers the dual infeasibility, then
// columns of zero reduced cost; artificial columns for uncovered rows go to
// artrow/nart. 0 for an accepted basis, 9001 when none was
// built, 1001 on memory. Prints nothing.
int lpopt_build_dual_crash_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart);
