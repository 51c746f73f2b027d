// The common step of a set of values: the largest step of which every value
// is an integer multiple. MIP presolve (proportional columns, integral rows),
// the cut generators and the MIP search all use it; it works on plain arrays
// only, so it sits here where every subsystem may call it.
#pragma once
#include <cstdint>

struct detclock;

// True when every value is, within tol, an integer multiple of *step.
bool mip_integral_scale(int64_t count, const double *values, detclock *clock, double tol, double *step);
// True when v is an integer multiple of a: v / a within 1e-10 of an
// integer k, and, for k = 0, v itself within 1e-9 of 0. The ratio of a
// small value to a huge one is near 0 without being a multiple (1 and
// 1e12: 1e-12), and the row that relies on it has no integral solution.
bool mip_integral_multiple(double v, double a);
// The greatest common divisor of two nonnegative reals, ending once the
// remainder is at most tol.
double mip_real_gcd(double a, double b, double tol);
