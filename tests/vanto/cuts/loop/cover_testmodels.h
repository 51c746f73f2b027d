// Small knapsack models shared by the cover tests of the search.
#pragma once

#include "mip/mip_testmodels.h"

// max 8x1 + 7x2 + 6x3 + 5x4 + 4x5 s.t. 5x1 + 5x2 + 5x3 + 4x4 + 4x5 <= 12:
// LP bound 17.5 (x1 = x2 = 1, x4 = 0.5), optimum 15 (no three items fit;
// x1 + x2 + x4 <= 2 cuts the LP point off).
inline mip_test_models::Milp single_knapsack_model() {
  mip_test_models::Milp m;
  m.obj = {8, 7, 6, 5, 4};
  m.objsen = -1;
  m.lb.assign(5, 0.0);
  m.ub.assign(5, 1.0);
  m.types = "BBBBB";
  m.rows = {{5, 5, 5, 4, 4}};
  m.sense = "L";
  m.rhs = {12};
  return m;
}
