// Tightening separator (cut type 12): model rows tightened at their bounds,
// strengthened, lifted against the row by sub-MIPs (cut_lift.h).
#pragma once
#include <cstdint>

#include "cuts/cut_separate.h"

struct vntenv;
struct cutpool;

// The rows a tightening pass reads: a row-wise matrix (64-bit starts and
// ends), senses ('L', 'G', 'E', 'R' with rng the range of an 'R' row),
// right-hand sides, column types and bounds valid wherever the cuts are
// used.
struct cuttightenrows {
  int32_t m = 0;
  int32_t n = 0;
  const int64_t *rbeg = nullptr;
  const int64_t *rend = nullptr;
  const int32_t *rind = nullptr;
  const double *rval = nullptr;
  const double *rhs = nullptr;
  const char *sense = nullptr;
  const double *rng = nullptr;
  const char *ctype = nullptr;
  const double *lb = nullptr;
  const double *ub = nullptr;
};

// One pass over the rows at the point x: cuts go to part `thread` of pool
// with type 12. Stops before a row once cap cuts or nzcap nonzeros were
// added; *added and *addednz count the cuts the pool stored. 0, 1001, a
// MIP stop status of the caller's limits, or the first failing status of
// the lifting or of the pool.
int cut_tighten_rows(vntenv *env, const cuttightenrows &rows, const double *x, int32_t cap, int64_t nzcap,
                     cutpool *pool, int32_t thread, int32_t *added, int64_t *addednz);

// The separator of the round (bit 12): the model rows of the state's
// row-wise copy, the state's global bounds.
int cut_sep_tighten(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);
