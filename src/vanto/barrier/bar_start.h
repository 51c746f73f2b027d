// Starting points of the barrier: the constant start, the least-squares
// start steered by VNT_PARAM_BARSTARTALG, the homogeneous ratio, and the
// small norms the barrier uses throughout.
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;
struct barview;
struct barpoint;
struct bariterate;
struct detclock;

// Σ|v_i| and max|v_i| over k entries (0 for k <= 0), charging k + 1.
double bar_sum_abs(const double *v, int64_t k, detclock *clock);
double bar_max_abs(const double *v, int64_t k, detclock *clock);
// max|p_i| over k, and with bit 0 of flags also max|q_i| over k2.
double bar_max_abs_pair(int64_t k, int64_t k2, int32_t flags, const double *p, const double *q, detclock *clock);
// The same over [a, e) without charging (thread bodies count for
// themselves).
double bar_range_sum_abs(const double *v, int64_t a, int64_t e);
double bar_range_max_abs(const double *v, int64_t a, int64_t e);

// Every bounded quantity at one distance from its bound (hidden parameters
// 3005 and 3001 replace the distance 1 and the dual value 1).
void bar_start_constant(vntenv *env, barwork *work);
// κ from the gap of the start when that is negative, ρ0 = τ/κ and its
// history.
void bar_init_homogeneous_ratio(const barview *v, barpoint *pt, bariterate *it, detclock *clock);
// The least-squares start. 0 or the status of the factor or a solve;
// *outcome (0 on entry) becomes 3 when the primal system is inconsistent.
// An inconsistent dual system only comes from round-off: it is logged
// ("dual least-squares system inconsistent") and the start goes on.
int bar_start_least_squares(vntenv *env, barwork *work, int *outcome);

// The primal shift of the minimum-distance rule from V = -min distance:
// raised or capped against βmax = max|b| when b is not zero, then capped by
// the narrowest range R (1e20 when none) when some upper bound is finite.
double bar_start_min_distance_shift(double V, double bmax, bool bzero, bool upper, double R);
