// Crossed column bounds (lower above upper) reach the LP optimizers through
// the bound change and through a new copy of the problem, after an optimal
// solve that left a basis and from scratch. Every optimizer, with presolve
// on and off, must end with an infeasible status (or presolve's
// infeasibility error), never keep the earlier optimum as the solution of
// the changed problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dualopt_testutil.h"

namespace {

class LpCrossedBounds : public LpOptTest {};

// min -x - y + z  s.t. x + 2y + z <= 4, 3x + y <= 6: optimum (1.6, 1.2, 0),
// x and y basic, z nonbasic at its lower bound.
dense_lp three_cols() {
  dense_lp p = two_by_two();
  p.name = "three_cols";
  p.obj.push_back(1);
  p.lb.push_back(0);
  p.ub.push_back(INF);
  p.a[0].push_back(1);
  p.a[1].push_back(0);
  return p;
}

struct optimizer {
  const char *name;
  int (*run)(VNTENVptr, VNTLPptr);
};

TEST_F(LpCrossedBounds, EndInfeasibleNeverWithTheOldPoint) {
  const optimizer opts[] = {{"dualopt", VNTdualopt}, {"primopt", VNTprimopt}, {"lpopt", VNTlpopt}};
  const dense_lp base = three_cols();
  for (const optimizer &o : opts)
    for (int preind : {0, 1})
      for (bool by_copy : {false, true})
        for (bool warm : {true, false})
          for (int col : {0, 2}) {  // a basic column, a nonbasic one
            SCOPED_TRACE(std::string(o.name) + " presolve " + std::to_string(preind) +
                         (by_copy ? " copylp" : " chgbds") + (warm ? " after an optimum" : " from scratch") +
                         " column " + std::to_string(col));
            VNTfreeprob(env, &lp);
            int st = 0;
            lp = VNTcreateprob(env, &st, "crossed");
            ASSERT_EQ(st, 0);
            ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
            ASSERT_EQ(load_dense(env, lp, base), 0);
            std::vector<double> old_x(base.obj.size());
            if (warm) {
              ASSERT_EQ(o.run(env, lp), 0) << errors;
              ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
              ASSERT_EQ(VNTgetx(env, lp, old_x.data(), 0, int(old_x.size()) - 1), 0);
            }
            dense_lp p = base;
            p.lb[size_t(col)] = 1;
            p.ub[size_t(col)] = 0;
            if (by_copy) {
              ASSERT_EQ(load_dense(env, lp, p), 0);
            } else {
              const int ind[2] = {col, col};
              const char lu[2] = {'L', 'U'};
              const double bd[2] = {1, 0};
              ASSERT_EQ(VNTchgbds(env, lp, 2, ind, lu, bd), 0);
            }
            const int rc = o.run(env, lp);
            const int stat = VNTgetstat(env, lp);
            if (rc != 0) {
              EXPECT_EQ(rc, VNTERR_PRESLV_INForUNBD);
            } else {
              EXPECT_TRUE(stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_INForUNBD) << "status " << stat;
            }
            EXPECT_NE(stat, VNT_STAT_OPTIMAL);
            int method = 0, stype = 0, pfeas = 0, dfeas = 0;
            ASSERT_EQ(VNTsolninfo(env, lp, &method, &stype, &pfeas, &dfeas), 0);
            EXPECT_EQ(pfeas, 0) << "a point of crossed bounds claimed primal feasible";
            int lpstat = -1;
            double obj = 0;
            std::vector<double> x(base.obj.size(), -7);
            if (VNTsolution(env, lp, &lpstat, &obj, x.data(), nullptr, nullptr, nullptr) == 0) {
              EXPECT_NE(lpstat, VNT_STAT_OPTIMAL);
            }
            if (warm && VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1) == 0 && pfeas != 0) {
              EXPECT_NE(x, old_x) << "the earlier optimum reported for the changed problem";
            }
          }
}

}  // namespace
