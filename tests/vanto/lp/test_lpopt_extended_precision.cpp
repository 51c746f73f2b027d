// A start basis that double precision cannot factor but extended precision
// can: with the automatic precision (hidden parameter 1093 at 0, the
// default) the simplex runs retry it in extended precision instead of
// repairing it, and keep it; with double precision only (-1) it is repaired.
#include <cmath>
#include <string>
#include <vector>

#include "dualopt_testutil.h"

// Rows r0: Y x0 + P x1 = Y and r1: x0 + X x1 = 1, with X = 0.75,
// Y = 2^20 + 2^-32 and P = X * Y rounded to double. X * Y needs 55 bits, so
// P differs from it by 2^-34: the basis {x0, x1} is regular (its only point
// is x = (1, 0)), but eliminating x0 in double precision gives P - X * Y = 0
// for the pivot of x1. (Within the feasibility tolerance x1 may move over
// its whole range, the residual being 2^-34 |x1|: a run in double precision
// ends at another, equally feasible point.)
struct CancellingLp {
  double X = 0.75, Y = 1048576.0 + std::ldexp(1.0, -32), P = 0;
  dense_lp p;
  CancellingLp() {
    P = X * Y;
    p.name = "cancelling";
    p.obj = {1, 1};
    p.lb = {-10, -10};
    p.ub = {10, 10};
    p.a = {{Y, P}, {1, X}};
    p.rhs = {Y, 1};
    p.sense = "EE";
    p.objval = 1;
  }
  // Largest violation of a row at x, summed in long double from the data.
  long double row_violation(const std::vector<double> &x) const {
    long double worst = 0;
    for (size_t i = 0; i < p.a.size(); ++i) {
      long double s = 0;
      for (size_t j = 0; j < x.size(); ++j) s += static_cast<long double>(p.a[i][j]) * x[j];
      worst = std::max(worst, std::fabs(s - p.rhs[i]));
    }
    return worst;
  }
};

class ExtendedPrecision : public LpOptTest {
 protected:
  // Loads the model (presolve and scaling off) with both columns basic.
  void load(const CancellingLp &c, int precision) {
    reload(c.p, -1);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_FACTOR_PRECISION, precision), 0);
    const int cstat[2] = {VNT_BASIC, VNT_BASIC}, rstat[2] = {VNT_AT_LOWER, VNT_AT_LOWER};
    ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
    warnings.clear();
  }
};

// Both simplex methods, from the start basis: automatic precision keeps it
// (no repair, no iteration, the exact point); double precision repairs it.
TEST_F(ExtendedPrecision, SingularInDoubleBasisIsKept) {
  const CancellingLp c;
  if (static_cast<long double>(c.P) - static_cast<long double>(c.X) * c.Y == 0.0L)
    GTEST_SKIP() << "long double is no wider than double here";
  struct method {
    const char *name;
    int (*optimize)(VNTENVptr, VNTLPptr);
  };
  for (const method &m : {method{"dual", VNTdualopt}, method{"primal", VNTprimopt}, method{"auto", VNTlpopt}}) {
    SCOPED_TRACE(m.name);
    load(c, 0);
    ASSERT_EQ(m.optimize(env, lp), 0) << errors;
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_EQ(warnings.find("Repairing basis singularity."), std::string::npos) << warnings;
    EXPECT_EQ(VNTgetitcnt(env, lp), 0);
    std::vector<double> x(2);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 1), 0);
    EXPECT_NEAR(obj, c.p.objval, 1e-9);
    EXPECT_LE(c.row_violation(x), 1e-9L);
    int cstat[2], rstat[2];
    ASSERT_EQ(VNTgetbase(env, lp, cstat, rstat), 0);
    EXPECT_EQ(cstat[0], VNT_BASIC);
    EXPECT_EQ(cstat[1], VNT_BASIC);

    load(c, -1);
    (void)m.optimize(env, lp);
    EXPECT_NE(warnings.find("Repairing basis singularity."), std::string::npos)
        << "double precision alone should find the basis singular";
  }
}
