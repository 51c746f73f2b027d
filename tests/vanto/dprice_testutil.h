// Dual pricing records on a test LP whose basis head is set: factor, row
// copy, dual state in phase 2 with the tolerances of the pricing kind and
// the kind's pricing record (full norms or steepest edge).
#pragma once
#include <gtest/gtest.h>

#include "lp/lpopt_dual.h"
#include "problem/prob_records.h"
#include "simplex/spx_dprice.h"
#include "spx_lp_testutil.h"
#include "simplex/spx_rowcopy.h"

inline void dual_pricing_ready(spx_testlp &t, int kind) {
  EXPECT_EQ(t.factor(), 0);
  EXPECT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
  EXPECT_EQ(lpopt_dual_state_init(t.env, t.lp), 0);
  lpopt_dual_set_tolerances(t.env, t.lp, kind);
  t.lp->dual->phase = DUAL_PHASE_2;
  EXPECT_EQ(spx_dual_kind_full(kind) ? spx_dual_full_setup(t.env, t.lp) : spx_dse_setup(t.env, t.lp), 0);
}
