// Problem-type changes: the transitions between LP, MILP, QP, MIQP, QCP and
// MIQCP, the refused codes and the fixed types, and the data each drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/rw_stores.h"
#include "mip_testutil.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"

namespace {

class MipProbtype : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    rw_stores_install();  // the quadratic stores of the QP and QC types
  }
  // Brings the problem from LP to `type` through the non-fixed types.
  void reach(int type) {
    if (type != VNTPROB_LP) {
      ASSERT_EQ(VNTchgprobtype(env, lp, type), 0);
    }
    ASSERT_EQ(VNTgetprobtype(env, lp), type);
  }
};

// Every pair of start type and target type: the status, the type after the
// call and the lines printed with the data check on. Without the data check
// the same calls print nothing.
TEST_F(MipProbtype, TransitionTable) {
  const char *mip = "Freeing MIP data.\n", *qp = "Freeing QP data.\n", *qc = "Freeing QCONSTR data.\n";
  struct Case {
    int from, to, status, after;
    std::string lines;
  };
  const Case cases[] = {
      {0, 1, 0, 1, ""},
      {1, 0, 0, 0, mip},
      {0, 5, 0, 5, ""},
      {5, 0, 0, 0, qp},
      {5, 1, 0, 1, qp},
      {1, 5, 0, 5, mip},
      {0, 7, 0, 7, ""},
      {7, 1, 0, 1, qp},
      {7, 5, 0, 5, mip},
      {7, 0, 0, 0, std::string(mip) + qp},
      {1, 7, 0, 7, ""},
      {0, 10, 0, 10, ""},
      {10, 0, 0, 0, qc},
      {10, 1, 0, 1, qc},
      {0, 11, 0, 11, ""},
      {11, 10, 0, 10, mip},
      {11, 1, 0, 1, qc},
      {7, 11, 0, 11, ""},  // a MIQCP keeps the quadratic objective
      {1, 3, 1217, 1, ""},  // no incumbent to fix at
      {7, 8, 1217, 7, ""},
      {11, 13, 1217, 11, ""},
      {0, 3, 1024, 0, ""},
      {5, 3, 1024, 5, ""},
      {1, 8, 1029, 1, ""},
      {1, 13, 9019, 1, ""},
      {1, 2, 1022, 1, ""},
      {1, 4, 1022, 1, ""},
      {1, 6, 1022, 1, ""},
      {1, 9, 1022, 1, ""},
      {1, 12, 1022, 1, ""},
      {1, -1, 1022, 1, ""},
      {1, 14, 1022, 1, ""},
      {1, 1, 0, 1, ""},
      {5, 5, 0, 5, ""},
  };
  for (int datacheck : {1, 0}) {
    ASSERT_EQ(param_set_intval(env, VNT_PARAM_DATACHECK, datacheck), 0);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + (datacheck ? " checked" : ""));
      make(3);
      if (c.from == 7 || c.from == 11) {
        reach(c.from == 7 ? 5 : 10);
      }
      reach(c.from);
      warnings.clear();
      errors.clear();
      EXPECT_EQ(VNTchgprobtype(env, lp, c.to), c.status);
      EXPECT_EQ(VNTgetprobtype(env, lp), c.after);
      EXPECT_EQ(joined(warnings), datacheck ? c.lines : "");
      const bool mipafter = c.after == 1 || c.after == 7 || c.after == 11;
      EXPECT_EQ(lp->lpdata->ctype != nullptr, mipafter);
      if (c.status == VNTERR_BAD_PROB_TYPE) {
        EXPECT_NE(joined(errors).find("Unknown problem type.  Problem not changed"), std::string::npos);
      }
    }
  }
}

// Dropping the MIP data frees types, SOS sets and the order and sets the
// lower bounds of semi-continuous columns to 0; the same type asked again
// returns at once without merging pending columns.
TEST_F(MipProbtype, DropMipAndSameType) {
  make(3, {}, {2, 0, 0}, {5, 1, 1});
  int ind[3] = {0, 1, 2};
  ASSERT_EQ(VNTchgctype(env, lp, 3, ind, "SBB"), 0);
  int beg = 0;
  double wt[2] = {1, 2};
  ASSERT_EQ(VNTcopysos(env, lp, 1, 2, "1", &beg, ind + 1, wt, nullptr), 0);
  int prio[1] = {3};
  ASSERT_EQ(VNTcopyorder(env, lp, 1, ind + 1, prio, nullptr), 0);
  ASSERT_NE(lp->mip, nullptr);
  double obj[1] = {0}, lb[1] = {0}, ub[1] = {1};
  ASSERT_EQ(VNTEcacheNewCols(env, lp, 1, obj, lb, ub, nullptr, nullptr), 0);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  ASSERT_NE(lp->lpdata->cache, nullptr);
  EXPECT_EQ(lp->lpdata->cache->ncols, 1);  // not merged
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  EXPECT_EQ(lp->lpdata->ctype, nullptr);
  EXPECT_EQ(lp->lpdata->sos, nullptr);
  EXPECT_EQ(lp->mip, nullptr);
  EXPECT_EQ(lp->lpdata->nintcols, 0);
  double l[4] = {};
  ASSERT_EQ(VNTgetlb(env, lp, l, 0, 3), 0);
  EXPECT_EQ(l[0], 0.0);
  EXPECT_EQ(VNTgetnumsos(env, lp), 0);
  // LP to MILP: all columns continuous.
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  EXPECT_EQ(types(), "CCCC");
  EXPECT_EQ(lp->lpdata->nintcols, 0);
  // The fixed-width families.
  EXPECT_EQ(VNTSchgprobtype(env, lp, VNTPROB_LP), 0);
  EXPECT_EQ(VNTLchgprobtype(env, lp, 2), VNTERR_BAD_PROB_TYPE);
}

}  // namespace
