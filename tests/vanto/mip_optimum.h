// VNTmipopt on a problem whose published optimum is known: the search ends
// optimal (within the gap) at that value. The caller checks the point.
#pragma once
#include <gtest/gtest.h>

#include <cmath>

#include "vanto/vanto.h"

inline void expect_mip_optimum(VNTENVptr env, VNTLPptr lp, double opt) {
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int s = VNTgetstat(env, lp);
  EXPECT_TRUE(s == 101 || s == 102) << s;
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, opt, 1e-6 * std::fabs(opt) + 1e-6);
}
