// The normal-equations barrier of one prepared problem: scaling, the work
// record with its row-wise copy, dense columns and ordered and analysed
// factor, the predictor-corrector loop, and the solution written for the
// caller. The barrier dispatch and the driver on top of it.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct barwork;
struct detclock;

// Scales the homogeneous point between its plain and its homogeneous form:
// x by a = τ over all n + m entries, and y, z (all n + m entries, so the
// slack duals keep agreeing with y) and w by b = the dual scale; with
// `inverse` by 1/τ and 1/(dual scale).
void bar_scale_point(barwork *work, int inverse, detclock *clock);

// What a barrier run hands back beside its status.
struct barresult {
  double obj = 0.0;
  int pfeas = 0, dfeas = 0;
  int64_t itcnt = 0;
  int feasseen = 0;
  int crossready = 0;
};

// The normal-equations barrier on lp (an LP or a QP whose Q is diagonal):
// fills x (ncolsall), slack (nrows), dj (ncolsall), pi (nrows) with the final
// point in the problem's row order and the solution record's conventions
// (internal slack values, duals in the minimizing sense). The three ratio
// arrays may be null (no crossover data then). Returns a status of
// bar_pc_loop or an error code. A run stopped at the iteration limit, or at
// a time, tick or user limit after some iterations, keeps the work record
// on the problem so that the next call continues from its best point.
int bar_ne_optimize(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res,
                    double *colratio, double *upratio, double *rowratio);

// One barrier solve of a prepared problem (closed forms, normal equations,
// or the augmented system) with the outcome mapped: a solution status
// (positive), a negated error code that has been reported, or 0.
int bar_dispatch(vntenv *env, vntlp *lp, double *x, double *slack, double *dj, double *pi, barresult *res);
