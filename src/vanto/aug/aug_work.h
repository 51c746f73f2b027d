// Records of the augmented-system barrier: the view of the problem it reads,
// the iterate `augiterate` and the work record `augwork` with the row-wise
// copy of the matrix, the diagonal of K, the regularization, the symbolic
// analysis (aug_symb.h) and the data of the built-in factorization.
//
// Vectors of N = n + m entries hold the n columns (structural, then range
// columns) first and one entry per row after them.
#pragma once
#include <cstdint>

#include "aug/aug_symb.h"

struct vntenv;
struct vntlp;
struct detclock;
struct qmatrix;

constexpr double AUG_INF = 1e20;  // a bound at or beyond this magnitude is absent

// What the augmented-system barrier reads of a problem (borrowed arrays).
struct augview {
  int32_t m = 0;       // rows
  int32_t n = 0;       // columns with the range columns
  int32_t ns = 0;      // structural columns
  double sigma = 1.0;  // objective sense: +1 minimise, -1 maximise
  double objoffset = 0.0;
  const double *obj = nullptr;
  const double *rhs = nullptr;
  const char *sense = nullptr;
  const int64_t *matbeg = nullptr;
  const int64_t *matend = nullptr;
  const int32_t *matind = nullptr;
  const double *matval = nullptr;
  const double *lb = nullptr;
  const double *ub = nullptr;
  const qmatrix *q = nullptr;  // null without a quadratic objective
};
augview aug_view(const vntlp *lp);

// A column with equal finite bounds is held at its value outside the
// complementarity pairs: in K it is a lone diagonal entry -1 (no A, no Q
// coupling), its right-hand side and direction are 0.
inline bool aug_fixed(const augview &v, int32_t j) {
  return v.lb[j] > -AUG_INF && v.ub[j] < AUG_INF && v.lb[j] == v.ub[j];
}
inline bool aug_has_lower(const augview &v, int32_t j) { return v.lb[j] > -AUG_INF && !aug_fixed(v, j); }
inline bool aug_has_upper(const augview &v, int32_t j) { return v.ub[j] < AUG_INF && !aug_fixed(v, j); }
// +1 for an 'L' row, -1 for a 'G' row, 0 for an 'E' row (the slack is held at 0).
inline double aug_slack_sign(const augview &v, int32_t i) {
  return v.sense[i] == 'L' ? 1.0 : v.sense[i] == 'G' ? -1.0 : 0.0;
}

struct augiterate {
  double *x = nullptr;  // [N] column values, then the row slacks s
  double *y = nullptr;  // [m] row duals
  double *z = nullptr;  // [N] duals of the lower bounds (columns) and of the slacks (rows)
  double *t = nullptr;  // [N] upper slacks of columns with a finite upper bound
  double *w = nullptr;  // [N] duals of the upper bounds
  double pobj = 0.0, dobj = 0.0, gap = 0.0;
  double complsum = 0.0;  // total complementarity over the pairs ("compl" is a C++ keyword)
  int32_t npairs = 0;
};

struct augwork {
  // Direction ([dx; dy] is also the N-vector of a Newton solve).
  double *dx = nullptr, *dy = nullptr, *dz = nullptr, *dt = nullptr, *dw = nullptr;
  double *rp = nullptr;   // [m] primal residual
  double *rd = nullptr;   // [N] dual residual
  double *rcl = nullptr;  // [N] right-hand sides of the lower complementarity equations
  double *rcu = nullptr;  // [N] of the upper ones
  // Row-wise copy of A (entries of a row in increasing column order).
  int64_t *rowbeg = nullptr;  // [m + 1]
  int32_t *rowcol = nullptr;
  double *rowval = nullptr;
  int64_t nnz = 0;
  double *diag = nullptr;         // [N] diagonal of K: diag_x on the columns, diag_s on the rows
  double preg = 0.0, dreg = 0.0;  // regularization of the current iteration
  augsymb symb;                   // symbolic analysis (aug_symb.h)
  double *posdiag = nullptr;      // [N] built-in factorization: positive part of each row's diagonal
  double *negdiag = nullptr;      // [N] and its nonpositive part
  int32_t useindef = 0;           // 1: the indefinite solver factors K; otherwise the built-in factorization
  double pivtol = 0.001;          // pivot tolerance of the built-in factorization
  // Remembered regularizations of the inertia correction (0 at the start of a run).
  double rhop = 0.0, rhod = 0.0;
  int32_t inertiafactors = 0;  // refactorizations of the last inertia correction
  double *sdx = nullptr, *sdy = nullptr, *sdz = nullptr, *sdt = nullptr, *sdw = nullptr;
  void *solver = nullptr;  // indefinite solver record, null with the built-in factorization
  // Settings of the run (barrier parameters).
  int64_t itlim = 0;     // iteration limit
  double epcomp = 1e-8;  // complementarity and feasibility tolerance
  double objrng = 1e20;  // objective limit
  // Measures of the current iterate (aug_measure_norms).
  double xnorm1 = 0.0, ynorm1 = 0.0, znorm1 = 0.0, pinf1 = 0.0, dinf1 = 0.0, pinfmax = 0.0, dinfmax = 0.0;
  double pstep = 0.0, dstep = 0.0;  // steps of the last ratio test
  // Rings of the last 20 values of compl, gap, pinf1 and dinf1 (1e75 at the start).
  double hist[4][20] = {};
  // Steps and merit saved before a central correction.
  double spstep = 0.0, sdstep = 0.0, smerit = 0.0;
  int64_t ncorr = 0;     // number of the last correction attempted in this iteration
  int64_t nclip = 0;     // clipped pairs of the correction step before that attempt
  int64_t lastclip = 0;  // result of the last aug_central_correction call of the run
  // Scratch of one built-in factorization (null outside it): the row states
  // (-1 open, -2 pivot row of the supernode being factored, 1 eliminated) and
  // one double per row.
  int32_t *rowstate = nullptr;
  int32_t refinepasses = 0;  // passes of the last refinement
  double *ldlscratch = nullptr;
  // Owned storage.
  double *dblock = nullptr;
  int32_t *iblock = nullptr;
};

// Allocates the vectors of both records (one zeroed allocation of
// 18N + 4m doubles) and perm, iperm, colflags (one of 3n + 2m ints); reads
// the pivot tolerance (hidden barrier parameter 3028) and 3033. 0, 1001 or
// 1810 (n + m beyond 32 bits).
int aug_alloc(vntenv *env, const vntlp *lp, augiterate *it, augwork *work);
// The row copy of A: rowbeg by prefix sums of the row counts, then rowcol
// and rowval column by column. With m = 0 the arrays stay null. 0 or 1001.
int aug_build_row_copy(const vntlp *lp, augwork *work, detclock *clock);
// Frees everything of both records (factor, symbolic data, vectors, row copy).
void aug_free(augiterate *it, augwork *work, detclock *clock);
