// Predicates on the records of a problem: basis, factor and solution.
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"

namespace {

// Yields null both for an invalid handle and for a missing record, so the predicates built on it
// answer 0 in either case.
const lpbasis *basis_of(const vntlp *lp) { return prob_is_valid(lp) ? lp->basis : nullptr; }
const lpsoln *soln_of(const vntlp *lp) { return prob_is_valid(lp) ? lp->soln : nullptr; }
// Method codes counted as simplex for a linear objective; with a quadratic one only 1 and 2 are
// accepted, by separate tests below.
bool simplex_method(int m) { return m == 1 || m == 2 || m == 8 || m == 9 || m == 10; }
// Reads lp without checking it, so callers must test soln_of(lp) first; the order of the &&
// operands below matters.
bool qobj(const vntlp *lp) { return (prob_type_class(lp->probtype) & PCLASS_QOBJ) != 0; }
bool method_is(const vntlp *lp, int m) {
  const lpsoln *s = soln_of(lp);
  return s && s->method == m;
}
bool available(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && s->available;
}
bool status_set(const vntlp *lp) { return prob_is_valid(lp) && lp->status != 0; }

}  // namespace

int prob_is_scaled(const vntlp *lp) { return prob_is_valid(lp) && lp->lpdata->rowscale && lp->lpdata->colscale; }
// Names exist only if both the pointer array and its store do. Rows and columns are tested
// separately, so a problem can have one kind without the other.
int prob_has_colnames(const vntlp *lp) { return prob_is_valid(lp) && lp->lpdata->colname && lp->lpdata->colnamestore; }
int prob_has_rownames(const vntlp *lp) { return prob_is_valid(lp) && lp->lpdata->rowname && lp->lpdata->rownamestore; }

int prob_has_basis_record(const vntlp *lp) { return basis_of(lp) != nullptr; }
// Stricter than the record test: a record may exist without statuses, and both the column and the
// row array are required.
int prob_has_basis(const vntlp *lp) {
  const lpbasis *b = basis_of(lp);
  return b && b->cstat && b->rstat;
}
int prob_has_start_x(const vntlp *lp) {
  const lpbasis *b = basis_of(lp);
  return b && b->xstart && b->slackstart;
}
int prob_has_start_dual(const vntlp *lp) {
  const lpbasis *b = basis_of(lp);
  return b && b->djstart && b->pistart;
}
int prob_has_pnorms(const vntlp *lp) {
  const lpbasis *b = basis_of(lp);
  return b && b->pnormcol && b->pnormrow;
}
// Unlike the primal norms this also needs a positive count, so allocated but empty arrays do not
// qualify.
int prob_has_dnorms(const vntlp *lp) {
  const lpbasis *b = basis_of(lp);
  return b && b->dnorm && b->dnormhead && b->ndnorm > 0;
}
int prob_has_factor(const vntlp *lp) { return prob_is_valid(lp) && qry_factor_valid(lp->factor); }

int prob_has_soln_record(const vntlp *lp) { return soln_of(lp) != nullptr; }
// Classifies by objective and method without asking whether the solution is available. Method 8 is
// LP simplex with a linear objective, but neither LP nor QP simplex with a quadratic one.
int prob_soln_is_lp_simplex(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && !qobj(lp) && simplex_method(s->method);
}
int prob_soln_is_qp_simplex(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && qobj(lp) && (s->method == 1 || s->method == 2);
}
int prob_soln_is_primal_simplex(const vntlp *lp) { return method_is(lp, 1); }
int prob_soln_is_dual_simplex(const vntlp *lp) { return method_is(lp, 2); }
int prob_soln_is_feasopt(const vntlp *lp) { return method_is(lp, 11); }
int prob_soln_is_robust(const vntlp *lp) { return method_is(lp, 13); }
int prob_soln_is_barrier(const vntlp *lp) { return method_is(lp, 4); }

// The predicates below that combine several tests check the handle once:
// the search asks them for its own problems at every node and candidate.
int prob_has_lp_simplex_soln(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && !qobj(lp) && simplex_method(s->method) && s->available;
}
// True where the solution's own method has not shown its feasibility: method 1 with pfeas 0, or
// method 2 with dfeas 0. Other simplex methods give 0. The dual values and reduced costs are then
// returned with multiplier 1 instead of the objective sense.
int prob_simplex_soln_unconfirmed(const vntlp *lp) {
  if (!prob_has_lp_simplex_soln(lp)) return 0;
  // The test above has established that the handle and the record exist.
  const lpsoln *s = lp->soln;
  if (s->method == 1) return s->pfeas != 1;
  if (s->method == 2) return s->dfeas != 1;
  return 0;
}
int prob_has_qp_simplex_soln(const vntlp *lp) { return prob_soln_is_qp_simplex(lp) && available(lp); }
int prob_has_lp_simplex_status(const vntlp *lp) { return prob_has_lp_simplex_soln(lp) && status_set(lp); }
int prob_has_qp_simplex_status(const vntlp *lp) { return prob_has_qp_simplex_soln(lp) && status_set(lp); }
// No objective test here: a barrier or robust solution counts for linear and quadratic problems
// alike.
int prob_has_barrier_soln(const vntlp *lp) { return method_is(lp, 4) && available(lp); }
int prob_has_robust_soln(const vntlp *lp) { return method_is(lp, 13) && available(lp); }
int prob_has_barrier_status(const vntlp *lp) { return prob_has_barrier_soln(lp) && status_set(lp); }
int prob_has_feasopt_status(const vntlp *lp) { return method_is(lp, 11) && available(lp) && status_set(lp); }

int prob_has_solution(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  // Requires a record, its available flag and a nonzero status; lp->status is read only after
  // soln_of has vouched for the handle.
  if (!s || !s->available || lp->status == 0) return 0;
  const int m = s->method;
  const bool lp_simplex = !qobj(lp) && simplex_method(m), qp_simplex = qobj(lp) && (m == 1 || m == 2);
  return lp_simplex || qp_simplex || m == 11 || m == 13 || m == 4;
}
// Reports the recorded flag alone, without asking whether the solution is available.
int prob_soln_primal_feasible(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && s->pfeas == 1;
}
int prob_soln_dual_feasible(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && s->dfeas == 1;
}
// available() comes first because it also guarantees that lp->soln is not null for the two tests
// after it.
int prob_has_dual_values(const vntlp *lp) { return available(lp) && lp->soln->pi && lp->soln->dj; }
// A set with no entries counts the same as no set.
int prob_soln_has_psb(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && s->sbcols && s->sbcols->count != 0;
}
int prob_soln_has_dsb(const vntlp *lp) {
  const lpsoln *s = soln_of(lp);
  return s && s->sbrows && s->sbrows->count != 0;
}
int prob_soln_is_optimal(const vntlp *lp) { return prob_has_solution(lp) && is_optimal_status(lp->status); }
// Accepts the single status VNT_STAT_OPTIMAL, where the predicate above leaves the choice to
// is_optimal_status.
int prob_soln_is_optimal_strict(const vntlp *lp) { return prob_has_solution(lp) && lp->status == VNT_STAT_OPTIMAL; }
