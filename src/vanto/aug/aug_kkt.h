// The augmented matrix K = [diag_x - sQ, A'; A, diag_s] of the
// augmented-system barrier: the barrier diagonal, the regularization and the
// inertia correction, the dispatch of the factorization, the products with
// A, A', Q and K, and the Newton solve with the recovery of the direction.
//
// diag_x[j] = -(z_j / (x_j - l_j) + w_j / t_j) over the finite bounds (0 for
// a free column); diag_s[i] = s_i / z_{n+i} for an 'L' or 'G' row, 0 for an
// 'E' row. A column with equal bounds is held fixed outside the pairs: its
// entry of K is the lone diagonal -1, so K keeps n negative and m positive
// pivots on a convex problem.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct augwork;
struct augiterate;

// Fills diag. Before each division v/d: d < 1 and v > DBL_MAX * d gives 6
// (diag partly filled). 0 or 6.
int aug_build_diagonal(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work);
// Subtracts preg from diag_x of every column with colflags bit 0, adds dreg
// to diag_s of every 'E' row.
void aug_apply_regularization(vntenv *env, const vntlp *lp, augwork *work, double preg, double dreg);
// Numeric factorization of K with Q (withq 1) or without it (0).
int aug_factor(vntenv *env, const vntlp *lp, augwork *work, int withq);
// Positive, negative and zero pivots of the current factor.
void aug_inertia(vntenv *env, const augwork *work, int32_t *pos, int32_t *neg, int32_t *zero);
// Solves K v = v in place with the current factor. 0 or 1001.
int aug_solve_factor(vntenv *env, const augwork *work, double *v);
// The inertia correction after a factorization with Q: keeps the factor and
// shrinks the remembered regularizations (x 0.25) when the problem has no Q
// or the inertia is (m+, n-, 0); otherwise raises the primal and dual
// regularization and refactors, at most 20 times, until it is. Sets preg
// and dreg. 0, 6 (diagonal overflow) or the status of the factorization.
int aug_correct_inertia(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work);
// Adds column `index` of K into col through pos (-1: row not present):
// diag[index] with withdiag, -s Q (withq) and A or A'.
void aug_assemble_column(const vntlp *lp, const augwork *work, int32_t index, const int32_t *pos, double *col,
                         int withq, int withdiag);
// out[j] = (A'y)_j; out[n+i] = y_i ('L'), -y_i ('G'), 0 ('E').
void aug_mult_at(const vntlp *lp, const double *y, double *out);
// out = A v[0..n), starting from the signed slacks with withslack.
void aug_mult_a(const vntlp *lp, const double *v, double *out, int withslack);
// out = K v (with Q when the problem has one).
void aug_mult_kkt(const vntlp *lp, const augwork *work, const double *v, double *out);
// out[j] -= s (Qv)_j over the structural columns (nothing without Q).
void aug_sub_q_times(const vntlp *lp, const double *v, double *out);
// The Newton solve (mode bit 0; other modes do nothing): reduced right-hand
// side from rd, rp, rcl, rcu, direct solve and refinement, then the whole
// direction in dx (columns, then row slacks), dy, dz, dt, dw. regterm adds
// the primal regularization term. 0 or 1001.
int aug_solve_newton(vntenv *env, const vntlp *lp, const augiterate *it, augwork *work, int mode, int regterm);
