// The settings the cut-loop tests solve under: one cut family at a chosen
// level, every other family off, one thread, no heuristics, presolve off, so
// that a root bound or a cut count speaks of that family alone.
#pragma once

#include <gtest/gtest.h>

#include "base/param.h"
#include "vanto/vanto.h"

namespace cutloop_test {

// The parameters of the cut families (2075: local covers at tree nodes).
inline constexpr int k_families[] = {VNT_PARAM_COVERS,  VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS,   VNT_PARAM_MIRCUTS,
                                     VNT_PARAM_CLIQUES, VNT_PARAM_IMPLBD,    VNT_PARAM_FLOWPATHS,    VNT_PARAM_ZEROHALFCUTS,
                                     VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,  VNT_PARAM_DISJCUTS,     PRM_LOCAL_COVERS};

// Defaults, then `family` at `level` and every other family at -1, one
// thread, no heuristics, presolve off; a node limit when nodelim >= 0.
inline void one_family(VNTENVptr env, int family, int level, long long nodelim) {
  ASSERT_EQ(VNTsetdefaults(env), 0);
  for (int p : k_families) {
    ASSERT_EQ(VNTsetintparam(env, p, p == family ? level : -1), 0);
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  if (nodelim >= 0) {
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim), 0);
  }
}

}  // namespace cutloop_test
