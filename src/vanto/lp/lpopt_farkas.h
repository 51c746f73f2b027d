// Evidence and pricing data from the last simplex basis: the dual Farkas
// certificate of an infeasible LP, the direction of unboundedness of an
// unbounded one, and the dual pricing weights of rows not yet in the
// problem. The bodies do no handle checks and do not report unless said.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Farkas multipliers of the rows (y, optional) and the proof value (proof,
// optional) from row p of B^-1, p the position of the basic variable k
// (internal index). 1265 when k is not basic; 1258, 1001.
int lpopt_dual_farkas_row(vntenv *env, vntlp *lp, double *y, double *proof, int32_t k);
// z = direction of unboundedness over the structural columns. 1254 unless
// the problem status is 2 (z untouched); 1217 when no direction is known.
int lpopt_unbounded_ray(vntenv *env, vntlp *lp, double *z);
// Dual pricing weights (method 2 full, 3 slack space) of rcnt rows given
// by 64-bit begins; reports its own failure, which comes back negated.
int lpopt_get_weight_core(vntenv *env, vntlp *lp, int rcnt, const int64_t *begin, const int32_t *ind, const double *val,
                          double *weight, int method);
