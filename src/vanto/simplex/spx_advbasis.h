// Advanced basis from the basis statuses of the problem's basis record: a
// simplex basis of exactly m basic variables, factored, built from statuses
// that may be incomplete, contradictory or singular.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

struct spx_advbasis_args {
  // Markowitz threshold of the run: read at entry; raised values are written
  // back only when the statuses described a basis that needed neither
  // completion nor the flawed-basis tolerances.
  double markowitz = 0.01;
  double pivot_tol = 1e-11;  // factor pivot tolerance
  // Outcome: the threshold and tolerance the last factorization used, and
  // flags for the caller's log and tests.
  double used_markowitz = 0;
  double used_pivot_tol = 0;
  int flawed = 0;     // the statuses did not describe exactly m basic variables
  int repaired = 0;   // a basic column was dropped or the factorization repaired the basis
  int completed = 0;  // rows without a basic variable were filled
  // In: the basis is for the primal method, whose nonbasic variables take
  // superbasic statuses from the primal start values (when present).
  int primal = 0;
};

// Builds the basis from lp->basis (cstat and rstat required). status
// receives a status per variable (structural and range columns, slacks, then
// artificials: ncolsslack + m entries), head the m basic variables; the
// artificial column ncolsslack + k stands in row artrow[k] (m entries), *nart
// of them. The basis is factored into lp->factor. Returns 0 only with a
// basis of m variables whose factorization succeeded; 9001 when the basis
// stayed short or could not be factored; 1001; the stop of a factorization
// ended by a limit, an abort request or the signal of the task (11, 13, 25
// or 9034). Any other nonzero result prints "Advanced basis not built.\n"
// on the warning channel.
int lpopt_build_advanced_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart,
                               spx_advbasis_args *args);

// The same build from given wishes: a status per structural column (cwish)
// and per row (rwish, for its slack, range column or artificial), without
// the message and without the nonbasic refinement.
int lpopt_build_basis_from_wishes(vntenv *env, vntlp *lp, const int32_t *cwish, const int32_t *rwish, int *status,
                                  int *head, int32_t *artrow, int32_t *nart, spx_advbasis_args *args);
