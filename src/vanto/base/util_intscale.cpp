// Common step of a set of values.
#include "base/util_intscale.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "base/util_detclock.h"

// Euclid's method with whole multiples removed at once: 6 and 4 go through (2, 4), (4, 2) and (0,
// 2) to (2, 0), giving 2. The factor of at least 1 makes every subtraction take something off.
double mip_real_gcd(double a, double b, double tol) {
  double h = a, l = b;
  while (l > tol) {
    if (l > h)
      std::swap(h, l);
    else
      h -= l * std::max(1.0, std::floor(h / l));
  }
  return h;
}

bool mip_integral_multiple(double v, double a) {
  const double q = v / a, k = std::nearbyint(q);
  // Written as a negated <= so that a NaN, as from 0 / 0, is refused.
  if (!(std::fabs(q - k) <= 1e-10)) return false;
  return k != 0 || std::fabs(v) <= 1e-9;
}

bool mip_integral_scale(int64_t count, const double *values, detclock *clock, double tol, double *step) {
  *step = 0.0;
  if (count <= 0) return false;
  double lo = 1e300, hi = 0.0;
  bool integral = true, integral300 = true;
  for (int64_t i = 0; i < count; ++i) {
    const double v = std::fabs(values[i]);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    if (v - std::floor(v + 1e-10) > 1e-10) integral = false;
    // Tests for multiples of 1/300, with the tolerance scaled by 300 as well.
    if (300 * v - std::floor(300 * v + 3e-8) > 3e-8) integral300 = false;
  }
  detclock_charge(clock, uint64_t(count));
  if (hi - lo < 1e-10 && lo > 0) {
    *step = std::fabs(values[0]);
    return true;
  }
  if (integral || integral300) {
    // The values 0.5 and 0.75 become 150 and 225, whose divisor 75 gives the step 0.25. Zeros
    // leave the divisor alone; all zeros give none.
    const double g = integral ? 1.0 : 300.0;
    int64_t d = 0;
    for (int64_t i = 0; i < count; ++i) {
      const double r = std::nearbyint(g * std::fabs(values[i]));
      if (r >= 2.1e9) return false;
      d = std::gcd(d, static_cast<int64_t>(r));
    }
    detclock_charge(clock, uint64_t(count));
    if (d == 0) return false;
    *step = double(d) / g;
    return true;
  }
  double h = std::fabs(values[0]);
  uint64_t steps = 0;
  for (int64_t i = 1; i < count && h > 1e-4; ++i) {
    h = mip_real_gcd(h, std::fabs(values[i]), tol);
    ++steps;
  }
  detclock_charge(clock, steps);
  if (h <= 1e-4) return false;
  // Rounding adds up along the chain of divisors, so the result is checked against every value
  // before it is accepted.
  for (int64_t i = 0; i < count; ++i) {
    const double q = std::fabs(values[i]) / h;
    if (q > 2.1e9 || q - std::floor(q + tol) > tol) return false;
  }
  *step = h;
  return true;
}
