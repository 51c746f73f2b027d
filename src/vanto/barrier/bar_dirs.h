// Search directions of the barrier: dx from the solution dy of the normal
// equations, dz and dw from dx, ds from dx and dτ, the second right-hand
// side of the homogeneous form, the centering terms and the reduced
// right-hand side of the corrector, and the whole direction for the
// iterate's current right-hand side q (colrhs).
#pragma once
#include <cstdint>

struct vntenv;
struct barwork;
struct detclock;

// out = Θ∘([A S]' dy) - v over n + m entries (out must not overlap v or
// dy). 0 or the status of the team run.
int bar_primal_direction(vntenv *env, barwork *work, const double *v, double *out, const double *dy);
// dz and dw from dx; with correction number k != 0 the centering terms
// μ/x̃ + R (and μ/s + R') are included. 0 or the status of the team run.
int bar_dual_directions(vntenv *env, barwork *work, int64_t k, double mu);
// ds = r_u - dx + u dτ on the columns with a finite upper bound (when the
// upper slacks exist); always 0.
int bar_upper_slack_direction(barwork *work, detclock *clock);
// The second right-hand side t of the homogeneous form (rows 0).
void bar_tau_rhs(vntenv *env, barwork *work, double *t);
// q -= Θ∘(μ terms + corrector terms).
void bar_add_centering(vntenv *env, barwork *work, double mu);
// out = Θ∘(ẑ + r_d).
void bar_dual_rhs_reduced(vntenv *env, barwork *work, double *out);
// The primal part of the direction for the current q (the iterate's
// colrhs): dy from (A Θ A') dy = A q + r_p, dx = Θ A'dy - q, so that
// A dx = r_p (dense columns of a bordered block take their dx from the
// block). 0, or the status of a solve or a product.
int bar_normal_direction(vntenv *env, barwork *work);
// The direction (dy, dx, dz, dw, ds, and in the homogeneous form dτ, dκ
// and the combination with the second solution) for the current q. 0, or
// the status of a solve, a product or a team run.
int bar_corrector_direction(vntenv *env, barwork *work, int64_t k, double mu);
