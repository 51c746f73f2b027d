/*
 * Bounds a row (negated if asked) from below over its column bounds, counting infinite terms apart
 * from the sum.
 */
#include "cuts/cut_rowact.h"

#include "base/util_detclock.h"

void mipbr_row_min_activity(int32_t count, const int32_t *idx, const double *val, const double *lb,
                            const double *ub, int negate, double *sum, int32_t *ninf, detclock *clock) {
  double s = 0.0;
  int32_t inf = 0;
  int32_t k = 0;
  for (; k < count; ++k) {
    const int32_t j = idx[k];
    const double a = negate ? -val[k] : val[k];
    const double b = a > 0.0 ? lb[j] : ub[j];
    if ((a > 0.0 && b <= -1e20) || (a <= 0.0 && b >= 1e20)) {
      // The second infinite term ends the scan, so the sum then covers only part of the row.
      if (++inf >= 2) {
        ++k;
        break;
      }
      continue;
    }
    s += a * b;
  }
  detclock_charge(clock, 2 * uint64_t(k) + 1);
  *sum = s;
  *ninf = inf;
}
