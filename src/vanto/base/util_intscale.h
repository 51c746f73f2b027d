// The common step of a set of values: the largest step of which every value
// is an integer multiple. MIP presolve (proportional columns, integral rows),
// the cut generators and the MIP search all use it; it works on plain arrays
// only, so it sits here where every subsystem may call it.
#pragma once
#include <cstdint>

struct detclock;

// True when every value is, within tol, an integer multiple of *step.
bool mip_integral_scale(int64_t count, const double *values, detclock *clock, double tol, double *step);
// The greatest common divisor of two nonnegative reals, ending once the
// remainder is at most tol.
double mip_real_gcd(double a, double b, double tol);
