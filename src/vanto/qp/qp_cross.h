// The QP crossover on a KKT problem: an interior primal-dual point of a QP
// (the barrier's, or one the user gave as start values) becomes a
// complementary basis of the KKT problem with superbasic variables, which
// are then pushed to bounds or exchanged into the basis by crossover steps
// of the QP simplex; the QP simplex loop finishes from the basis left.
// Also the measures of a KKT basic solution the crossover uses.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct vntenv;
struct detclock;
struct workvec;
struct qpratiotest;

// ---- measures of a KKT basic solution ----
// Euclidean norm of n values, scaled against overflow (0 for n <= 0).
double qp_norm2(int64_t n, const double *x, detclock *clock);
// Largest bound violation of a basic primal column and largest wrong-signed
// basic reduced cost (of a primal column at a bound whose working bounds
// differ), each counted only beyond t; both 0 when none.
void qp_kkt_max_infeasibilities(vntenv *env, const vntlp *kkt, double *primal, double *dual, double t);
// ||rhs - K x|| of the basic solution (superbasics at their recorded
// values, nonbasic columns at their working bounds), divided by ||rhs||
// when that exceeds 1. 0 or 1001.
int qp_kkt_residual_norm(vntenv *env, const vntlp *kkt, double *residual);

// ---- the start of the crossover ----
// The interior point on the KKT columns (scaled like the KKT problem).
void qp_kkt_interior_point(vntenv *env, const vntlp *lp, const vntlp *kkt, double *point, detclock *clock);
// Builds the crossover start on the KKT problem: basis, statuses,
// superbasic set, limits and shifts. 0 when the crossover may run; any
// other status sends the caller to the ordinary start basis.
int qp_build_crossover_basis(vntenv *env, vntlp *lp, vntlp *kkt);

// ---- the crossover ----
// Limits of the basic variables at positions first..last by the crossover
// rule.
void qp_crossover_set_basic_limits(vntlp *kkt, int first, int last, detclock *clock);
// Resolves the superbasic set. 0 (the KKT status tells an interruption,
// with *interrupted set) or an error of 1000 or more.
int qp_crossover(vntenv *env, vntlp *lp, vntlp *kkt, int *interrupted);
// The crossover's ratio test: 0 (results in r), 2 (no limit) or 9003.
int qp_crossover_ratio_test(double b, double c, vntenv *env, qpratiotest *r, vntlp *kkt, int a, const workvec *alpha,
                            int entering);
