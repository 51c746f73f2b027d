// The LDL' factor of s·Q (s the objective sense) over the columns that carry
// Q entries, the two cheap convexity pre-tests that read it, and the
// installation of a diagonal-only Q.
//
// Positions: the Q-column list qcols numbers the k Q columns (Q positions
// 0..k-1); the factor numbers the same columns in its fill-reducing order
// (factor positions). order maps a factor position to its Q position,
// iorder back.
//
// A stored factor carries a verdict in its cholfactor: minpivot, the
// smallest pivot the pivot rule met (the perturbation the LP presolve
// warns about), and nnegpiv, the pivots it counted as negative.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;
struct qpdata;
struct cholfactor;

struct qfactor {
  cholfactor *factor;  // P(sQ)P' = L·D·L' over the k Q columns
  int32_t dim;         // k when the factor was made
  int64_t nnz;         // counted entries of R = D^½·L'
  int32_t *colcount;   // per Q position, counted entries of R in that column
  int32_t *order;      // factor position -> Q position
  int32_t *iorder;     // Q position -> factor position
};

// Keeps the memory-emphasis parameter at 0 while a factor of a quadratic
// matrix is built (the out-of-core storage is for the barrier's normal
// equations) and restores the caller's value on every path out.
struct qp_emphasis_off {
  vntenv *env;
  int32_t saved = 0;
  explicit qp_emphasis_off(vntenv *e);
  ~qp_emphasis_off();
  qp_emphasis_off(const qp_emphasis_off &) = delete;
  qp_emphasis_off &operator=(const qp_emphasis_off &) = delete;
};

// The column source of Q handed to the Cholesky engine.
struct qpcolsource {
  const qpdata *qp;
  const qfactor *qf;
  double scale;  // the objective sense s
};

// Replaces qp's factor by a new factor of s·Q. 0, 1001, or the status of
// the numeric factorization (11, 13, 25 from the abort test). On any
// nonzero status no factor is left attached, so a pre-test never reads a
// partial one.
int qp_factor_q(vntenv *env, qpdata *qp, int s);
// Frees the record and everything it owns; nulls the pointer.
void qp_free_qfactor(qfactor **qfp, detclock *clock);
// Column j (factor position) of s·Q, entries on and below the diagonal in
// factor order, added into v (the engine clears the pattern before).
void qp_factor_column(const void *source, int32_t j, double *v, detclock *clock);
// Column j of the stored factor: count rows from j on, the first value the
// pivot d_j, then L's entries.
void qp_source_factor_column(const qfactor *qf, int32_t j, int32_t *count, int32_t *rows, double *values,
                             detclock *clock);

// Convexity pre-tests on s·Q: 1 when Q passes, 0 when not (or not proven).
// Strict uses the threshold 1e-10, otherwise 1e-6.
int qp_diag_convex_pretest(const vntlp *lp, int strict, detclock *clock);
int qp_minor_convex_pretest(const vntlp *lp, int strict, detclock *clock);

// Gives lp a diagonal-only Q from *diag (taken over, *diag nulled) and
// recomputes the problem type. 0 or 1001.
int qp_install_diagonal_q(vntenv *env, vntlp *lp, double **diag);

// Repair of a binary MIQP objective: makes s·Q positive semidefinite by
// changing its diagonal, moving half the change into the linear objective,
// when every Q column is binary; otherwise only tests. 0, 5002 (not convex),
// 1001, or a status of the parameter calls or of factoring Q.
int qp_make_psd(vntenv *env, vntlp *lp);
