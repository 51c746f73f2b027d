// Keeping the basis factor in step with the simplex: the pivot check before
// a basis change, the update after it (a row eta plus a replaced column of
// U, or a refactorization), factoring chosen columns, finding dependent
// equality rows, and restoring a saved factor record.
#pragma once
#include "base/err.h"
#include "factor/lu_driver.h"
#include "factor/lu_eta.h"
#include "factor/lu_record.h"

struct vntenv;

constexpr int LU_PIVOT_REJECTED = ERR_PIVOT_REFUSED;

// ---- column replacement in U ----

// Replaces basis position c's U column by the pending column spike and
// appends the row eta of the pending row spike (simplex pivot alpha).
// clock may be null. Returns 0 when the factor was updated, 1 when the
// update is declined or ran out of memory (the caller refactorizes).
template <class V, class P>
int lu_replace_column(detclock *clock, lufactor<V, P> *f, int c, int64_t *ufile_hint, double *rowfile_growth,
                      double alpha);
// Appends the spike as c's U column (E = row slot of c's diagonal), restores
// the triangular order and enters the new entries in the row copy of U.
// Returns 0, or 1 when the row copy ran out of room.
template <class V, class P>
int lu_insert_spike(lufactor<V, P> *f, int c, int E, const lu_packed<V> *spike, detclock *clock);

// ---- the update after a basis change ----

// Why the update hands the factor to the optimizer in charge.
enum lu_refactor_reason {
  LU_REFACTOR_DECLINED = 1,  // the update could not be made (limit, room, memory)
  LU_REFACTOR_TIMING = 2,    // the timing rule found a refactorization cheaper
};

// Methods of the solution record.
constexpr int LU_ALG_PRIMAL = 1;
constexpr int LU_ALG_DUAL = 2;

// Weight of the timing rule from the pricing records of the running
// optimizer and the factor's entries per row: 10 for primal steepest edge
// alone; for dual steepest edge (mode 0) without full norms 30 on a sparse
// LP with a factor of at most LU_SPARSE_PER_ROW entries per row, else 12;
// else 20.
struct lu_pricing_records {
  int primal_state = 0;  // a primal state exists
  int partial = 0, full = 0, devex = 0, psenorms = 0;
  int dual_state = 0;  // a dual state exists
  int dualfullnorms = 0, dsenorms = 0, dse_mode = 0;
  int sparse_lp = 0;  // the dual runs on a large sparse LP (dualstate::sparse_lp)
};
int lu_timing_weight(const lu_pricing_records *r, double lu_per_row);
// Entries per row of the factor up to which it counts as sparse (the
// near-triangular bases of large sparse LPs): the solves of an iteration
// are cheap there, and the passes over the matrix after each
// factorization weigh more.
constexpr double LU_SPARSE_PER_ROW = 3.0;

// The pending basis change and the optimizer the update works for. The
// basis head already holds the entering column at `leaving`.
struct lu_update_ctx {
  lu_basis *basis = nullptr;    // head, x_B and the column data of the driver
  int leaving = -1;             // basis position c
  int entering = -1;            // column of the index space of the basis head
  int leaving_var = -1;         // the column that left position c
  double alpha = 0.0;           // simplex pivot: entry c of the entering column's FTRAN
  lu_pricing_records pricing;   // decides the timing rule's weight
  int64_t nonfixed_nnz = 0;     // nonzeros of the columns that are not fixed
  double *markowitz = nullptr;  // threshold of the plain refactorization (raised in place)
  double singular_tol = 1e-13;
  // The optimizer in charge. Its refactor routines (null: not present)
  // rebuild the factor and every value that depends on it.
  int qp_state = 0;    // a QP simplex state exists
  int qp_problem = 0;  // the problem has a quadratic objective
  int method = 0;      // method of the solution record
  void *owner = nullptr;
  int (*qp_refactor)(vntenv *env, void *owner) = nullptr;
  int (*dual_refactor)(vntenv *env, void *owner) = nullptr;
  int (*primal_refactor)(vntenv *env, void *owner) = nullptr;
  // After a successful update with a dual state: the bias weights follow.
  void (*after_update)(vntenv *env, void *owner) = nullptr;
  // After the plain refactorization repaired a singular basis: reload the
  // basic data and recompute x_B.
  void (*after_repair)(vntenv *env, void *owner) = nullptr;
};

// Updates the factor after the basis change of ctx. Requires an environment
// (1002 without one: a refactorization may be needed). Returns 0 when the
// factor describes the new basis, else the status of the refactorization.
// `updates` is 0 afterwards exactly when the factor was rebuilt.
template <class V, class P> int lu_update_factor_t(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx);
int lu_update_factor(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx);

// Pivot check before a basis change (leaving position c, entering column q
// of the index space, p = |alpha_c|). Sets *status to 9003 when the update
// would be unsafe. With release 0 the spikes it computed stay for the
// coming update; with release nonzero they are dropped again.
template <class V, class P>
void lu_check_update_pivot_t(lu_lpview *lp, int c, int q, int release, int *status, detclock *clock, double p);
void lu_check_update_pivot(lu_lpview *lp, int c, int q, int release, int *status, detclock *clock, double p);

// ---- chosen columns and dependent rows ----

// Factors the candidate columns (index space of the basis head; any count)
// in selection mode with the record's variant. chosen (count) and covered
// (m) receive the pivot flags when given. Returns 0 (all candidates
// pivoted), 9002 (a partial result; the flags tell which), or a failure.
template <class V, class P>
int lu_factor_columns_t(vntenv *env, lu_lpview *lp, int count, const int *cand, int *chosen, int *covered,
                        double threshold, double tolerance, const int *rowmask);
int lu_factor_columns(vntenv *env, lu_lpview *lp, int count, const int *cand, int *chosen, int *covered,
                      double threshold, double tolerance, const int *rowmask);

// The rows of a problem as lu_find_independent reads them.
struct lu_rowdata {
  const char *sense = nullptr;  // m: 'E', 'L', 'G', 'R'
  const double *rhs = nullptr;  // m
  const double *lb = nullptr;   // bounds of every column of the view
  const double *ub = nullptr;
  int ncols = -1;  // structural columns (-1: every column of the view)
};
// Finds the equality rows that depend on the other equality rows. flags (m)
// receive 1 for a dependent row, residuals (m) the right-hand side after
// the elimination (written only when a row is flagged). The problem's own
// factor record is set aside and put back. Returns 0, 1001, 1009 or a
// kernel status.
template <class V, class P>
int lu_find_independent_t(vntenv *env, lu_lpview *lp, const lu_rowdata *rows, int *depcount, int *flags,
                          double *residuals, double tolerance);
int lu_find_independent(vntenv *env, lu_lpview *lp, const lu_rowdata *rows, int *depcount, int *flags,
                        double *residuals, double tolerance);

// ---- restoring a saved factor ----

// Copies the eta file src into dst. Returns 0 or 1001.
template <class V, class P> int lu_eta_copy(etafile<V, P> *dst, const etafile<V, P> *src, detclock *clock);
// Copies a record into a prepared record of the same variant for the
// problem seen through lp. The copy owns every array it reads: the L file
// is copied too, so the source may be freed while the copy lives.
template <class V, class P>
int lu_copy_factor_t(lu_lpview *lp, lufactor<V, P> *dst, const lufactor<V, P> *src, detclock *clock);
// Makes the problem's factor record a copy of the saved record (re-prepared
// in the saved record's variant when it differs). Returns 0 or 1001.
template <class V, class P>
int lu_restore_factor_t(vntenv *env, lu_lpview *lp, const lufactor<V, P> *saved, detclock *clock);
int lu_restore_factor(vntenv *env, lu_lpview *lp, const lufactor_base *saved, detclock *clock);

// The variant members under their own names.
#define LU_UPDATE_MEMBERS(sfx, V, P)                                                                                  \
  inline int lu_update_factor_##sfx(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx) {                                 \
    return lu_update_factor_t<V, P>(env, lp, ctx);                                                                    \
  }                                                                                                                   \
  inline void lu_check_update_pivot_##sfx(lu_lpview *lp, int c, int q, int release, int *status, detclock *clock,     \
                                          double p) {                                                                 \
    lu_check_update_pivot_t<V, P>(lp, c, q, release, status, clock, p);                                               \
  }                                                                                                                   \
  inline int lu_factor_columns_##sfx(vntenv *env, lu_lpview *lp, int count, const int *cand, int *chosen,             \
                                     int *covered, double threshold, double tolerance, const int *rowmask) {          \
    return lu_factor_columns_t<V, P>(env, lp, count, cand, chosen, covered, threshold, tolerance, rowmask);           \
  }                                                                                                                   \
  inline int lu_find_independent_##sfx(vntenv *env, lu_lpview *lp, const lu_rowdata *rows, int *depcount, int *flags, \
                                       double *residuals, double tolerance) {                                         \
    return lu_find_independent_t<V, P>(env, lp, rows, depcount, flags, residuals, tolerance);                         \
  }                                                                                                                   \
  inline int lu_restore_factor_##sfx(vntenv *env, lu_lpview *lp, const lufactor<V, P> *saved, detclock *clock) {      \
    return lu_restore_factor_t<V, P>(env, lp, saved, clock);                                                          \
  }                                                                                                                   \
  inline int lu_refactor_vote_##sfx(vntenv *env, lu_lpview *lp) {                                                     \
    return lp->factor ? lu_refactor_vote_env(env, lp->factor) : 0;                                                    \
  }
LU_UPDATE_MEMBERS(d64, double, int64_t)
LU_UPDATE_MEMBERS(d32, double, int32_t)
LU_UPDATE_MEMBERS(q64, long double, int64_t)
LU_UPDATE_MEMBERS(q32, long double, int32_t)
#undef LU_UPDATE_MEMBERS
