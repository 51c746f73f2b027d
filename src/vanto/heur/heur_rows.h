// A row-wise copy of the search problem's matrix for the heuristics that
// walk rows, with the row senses in "activity within [low, up]" form.
#pragma once
#include <cstdint>

#include "heur/heur_steps.h"

struct vntenv;
struct vntlp;

struct heurrows {
  int32_t nrows = 0;
  int32_t ncols = 0;
  heurbuf<int64_t> beg;  // nrows + 1
  heurbuf<int> ind;
  heurbuf<double> val;
  heurbuf<double> low;  // -1e75 when none
  heurbuf<double> up;   // 1e75 when none
  // 0 or 1001.
  int build(vntenv *env, const vntlp *lp);
};
