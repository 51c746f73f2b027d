// Vector kernels of one barrier iteration on the point and iterate records:
// the diagonal Θ of A·Θ·A', the predictor's right-hand side, the second-order
// terms, the step, the restore of a retained direction, the tau step and the
// combination of the homogeneous form, and the residuals with their norms.
//
// With n = ncolsall and m = nrows, vectors over columns hold n + m entries
// (columns, then one slack entry per row). The tau step, the combination and
// the residuals run as one job per block of the work record's team when it
// has several threads and m + n >= 100 per thread; job t takes the columns
// [t (n/T + 1), min(n, (t + 1)(n/T + 1))) and the rows likewise. Sums are
// added in thread order and maxima taken as the largest of the threads'
// maxima, so every run with the same thread count gives the same bits and
// every largest-magnitude residual is the same for every thread count.
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;
struct barview;
struct barpoint;
struct bariterate;
struct detclock;

// The slice of job t of T: columns [t (n/T + 1), min(n, (t + 1)(n/T + 1)))
// and the rows likewise.
void bar_slices(int32_t n, int32_t m, int32_t T, int32_t t, int32_t *cf, int32_t *ce, int32_t *rf, int32_t *re);
// Whether a kernel over columns and rows runs on the work record's team:
// several threads and at least 100 entries of n + m per thread.
bool bar_on_team(const barwork *work, const barview *v);

// 1-norm and largest magnitude of v[first, end) (0 for an empty stretch).
double bar_norm1(const double *v, int64_t first, int64_t end);
double bar_normmax(const double *v, int64_t first, int64_t end);
// 1-norm of v[0, count), charging count + 1.
double bar_norm1_counted(const double *v, int64_t count, detclock *clock);
// Largest magnitude of x[0, nm) and, with boundflags bit 0, of s[0, n).
double bar_max_abs(int64_t nm, int64_t n, int32_t boundflags, const double *x, const double *s, detclock *clock);

// Θ of an LP, and with a diagonal Q (view->qdiag).
void bar_ne_diagonal(vntenv *env, const barview *v, const barpoint *pt, bariterate *it, detclock *clock);
void bar_ne_diagonal_qp(vntenv *env, const barview *v, const barpoint *pt, bariterate *it, detclock *clock);
// Predictor right-hand sides: colrhs (n + m) and nerhs (m, and one entry per
// dense column of a kind-1 record). 0 or the status of a parallel product.
int bar_predictor_rhs(vntenv *env, barwork *work, double *colrhs, double *nerhs);
// corrlo and corrup from the predictor direction.
void bar_second_order_terms(vntenv *env, const barview *v, const barpoint *pt, bariterate *it);
// Moves the point by the primal step ap and the dual step ad.
void bar_take_step(vntenv *env, const barview *v, barpoint *pt, const bariterate *it, double ap, double ad);
// Copies the backup of the retained direction into the direction.
void bar_restore_direction(vntenv *env, const barview *v, bariterate *it, detclock *clock);
// Homogeneous form: dtau and dkappa for target t (corrector with `corr` set).
// 0 or the status of the team run.
int bar_tau_step(vntenv *env, barwork *work, const barview *v, const barpoint *pt, bariterate *it, int corr,
                 detclock *clock, double t);
// Subtracts d times the second solution from the direction. 0 or the status
// of the team run.
int bar_hsd_combine(vntenv *env, barwork *work, const barview *v, const barpoint *pt, bariterate *it, detclock *clock,
                    double d);

// Results of a residual range, each divided by tau.
struct bar_resid_norms {
  double pinf, pinfmax;
  double dinf;
  double dinfmaxcols, dinfmaxrows;  // largest over the columns, over the rows' entries
  double uinf, uinfmax;
};
// On entry presid holds A x with the slack part and dresid [A S]' y; turns
// them (and uresid) into the residuals over columns [cf, ce) and rows
// [rf, re) and gives their norms.
void bar_residual_range(const barview *v, const barpoint *pt, bariterate *it, int32_t cf, int32_t ce, int32_t rf,
                        int32_t re, bar_resid_norms *out, uint64_t *ticks);
// The residuals of the work record's point: products, ranges, pinf, pinfmax,
// dinf, dinfmax (largest over the columns plus largest over the rows'
// entries), uinf, uinfmax, and the running minima of the iterate. 0 or the
// status of a team run.
int bar_residuals(vntenv *env, barwork *work, const barview *v, barpoint *pt, bariterate *it);
