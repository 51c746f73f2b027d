// What the row-copy routines read of a problem, gathered once per call.
#pragma once
#include <cstdint>

#include "simplex/spx_rowcopy.h"

struct rc_columns {
  int m = 0;
  int ns = 0;    // structural and range columns
  int nlog = 0;  // logicals present: ns .. ns + nlog - 1
  const int64_t *beg = nullptr;
  const int64_t *end = nullptr;
  const int32_t *ind = nullptr;
  const double *val = nullptr;
  const int32_t *slackrow = nullptr;
  const double *slackcoef = nullptr;
  const int32_t *status = nullptr;  // per variable, or null (all at lower bound)
  const int32_t *cls = nullptr;     // per variable class, ncls entries, or null
  int ncls = 0;
  const char *sense = nullptr;
  bool is_fixed(int j) const { return cls && j < ncls && cls[j] == 2; }
};

rc_columns rc_columns_of(const vntlp *lp);

// Whether the fill leaves structural column j out.
inline bool rc_skip_structural(const rc_columns &c, int j, const double *slb, const double *sub, int mode) {
  if (mode == RC_MATRIX) return false;
  if (slb && sub) return slb[j] >= sub[j] && c.is_fixed(j);
  return c.is_fixed(j);
}

int rc_fill(rowcopy *rc, const rc_columns &c, const double *slb, const double *sub, int mode, detclock *clock);

// Clears the dual state's cached pivot row (the copy it came from is gone).
void rc_clear_dual_pivot_row(vntlp *lp);
