// Products with [A S]: A over the ncolsall columns of the view and S with one
// slack column per inequality row (+1 for 'L', -1 for 'G'; none for 'E' and
// 'R' rows). Vectors over columns have ncolsall + nrows entries (columns,
// then one slack entry per row, 0 for a row without a slack); vectors over
// rows have nrows. The products run serially with one thread or fewer than
// 100 nonzeros per thread, else one job per block of the work record's team;
// buffers are added in thread order, so each thread count gives the same
// result on every run. Parallel forms return the status of the team run,
// serial ones 0.
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;
struct barview;
struct detclock;

// y = A x + S x.
int bar_matvec_ax(vntenv *env, barwork *work, double *y, const double *x);
// The same over the columns whose flag is 0, plus the slack part.
int bar_matvec_ax_sparse(vntenv *env, barwork *work, double *y, const double *x, const int32_t *flags);
// z = [A S]' y.
int bar_matvec_aty(vntenv *env, barwork *work, double *z, const double *y);
// [A S]' y over columns [cfirst, cend) and the slack entries of rows
// [rfirst, rend); serial.
void bar_matvec_aty_range(const barview *v, int32_t cfirst, int32_t cend, int32_t rfirst, int32_t rend, double *z,
                          const double *y, detclock *clock);
// y = A x + S x and z = [A S]' w in one pass over the matrix.
int bar_matvec_both(vntenv *env, barwork *work, double *y, double *z, const double *x, const double *w);

// Which form a product takes (for tests and logs): 1 when it runs on the
// team, and for bar_matvec_ax 1 when it goes by rows.
int bar_matvec_parallel(const barwork *work);
int bar_matvec_ax_rowwise(const barwork *work);
