// Fixed problems: after VNTmipopt, the fixed LP at the incumbent or at a
// pool solution gives the MIP objective with duals; lazy constraints that
// are tight at the point become rows; the errors without solve data; on
// MIPLIB models the basis and pricing norms kept with the incumbent start
// the fixed LP.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <random>
#include <vector>

#include "genc/genc_probtype.h"
#include "mip/mip_pointcheck.h"
#include "mip/mip_pool.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"

namespace {

using namespace mip_test_models;

class MipFixed : public MipEnv {
 protected:
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "fixed");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  // Solves the fixed LP and returns its objective; its duals are there.
  double fixed_objective() {
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_FIXEDMILP);
    EXPECT_EQ(VNTlpopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    std::vector<double> pi(size_t(VNTgetnumrows(env, lp)));
    EXPECT_EQ(VNTgetpi(env, lp, pi.data(), 0, int(pi.size()) - 1), 0);
    return z;
  }
};

// The fixed LP at the incumbent and at each pool solution reproduces their
// objectives; rebuilding keeps the fixed type; going back to MILP frees it.
TEST_F(MipFixed, FixedLpGivesThePoolObjectives) {
  std::mt19937 g(11);
  int checked = 0;
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    load(k % 3 == 0 ? knapsack(g) : k % 3 == 1 ? set_cover(g) : general(g));
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s = VNTgetstat(env, lp);
    if (s != 101 && s != 102) continue;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_FIXEDMILP), 0);
    EXPECT_NEAR(fixed_objective(), z, 1e-6 * (1 + std::fabs(z)));
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_FIXEDMILP), 0);
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_FIXEDMILP);
    ASSERT_EQ(VNTchgprobtypesolnpool(env, lp, -1, VNTPROB_FIXEDMILP), 0);
    EXPECT_NEAR(fixed_objective(), z, 1e-6 * (1 + std::fabs(z)));
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
    const int cnt = VNTgetsolnpoolnumsolns(env, lp);
    ASSERT_GE(cnt, 1);
    // The pool queries answer for the MIP, not for its fixed problem: read
    // the objectives first.
    std::vector<double> pz(static_cast<size_t>(cnt));
    for (int i = 0; i < cnt; ++i) ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, i, &pz[size_t(i)]), 0);
    for (int i = 0; i < cnt; ++i) {
      ASSERT_EQ(VNTchgprobtypesolnpool(env, lp, i, VNTPROB_FIXEDMILP), 0);
      EXPECT_NEAR(fixed_objective(), pz[size_t(i)], 1e-6 * (1 + std::fabs(pz[size_t(i)])));
    }
    EXPECT_EQ(VNTchgprobtypesolnpool(env, lp, cnt, VNTPROB_FIXEDMILP), VNTERR_INDEX_RANGE);
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_FIXEDMILP);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
    EXPECT_EQ(lp->fixedlp, nullptr);
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

// Without the results of a MIP optimization nothing is built; only the
// fixed MILP and MIQP types are accepted.
TEST_F(MipFixed, ErrorsBeforeAnySolve) {
  Milp m;
  m.obj = {1, 1};
  m.lb = {0, 0};
  m.ub = {3, 3};
  m.types = "II";
  m.rows = {{1, 1}};
  m.sense = "G";
  m.rhs = {2};
  load(m);
  EXPECT_EQ(VNTchgprobtypesolnpool(env, lp, -1, VNTPROB_FIXEDMILP), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTchgprobtypesolnpool(env, lp, 0, VNTPROB_FIXEDMILP), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTchgprobtype(env, lp, VNTPROB_FIXEDMILP), VNTERR_NO_SOLN);
  EXPECT_EQ(lp->fixedlp, nullptr);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTchgprobtypesolnpool(env, lp, 0, 13), VNTERR_BAD_PROB_TYPE);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
  // A model change makes the pool out of date.
  double ub = 4;
  int j = 0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, "U", &ub), 0);
  EXPECT_NE(VNTchgprobtypesolnpool(env, lp, 0, VNTPROB_FIXEDMILP), 0);
  EXPECT_EQ(lp->fixedlp, nullptr);
}

// A lazy constraint becomes a row of the fixed problem when its slack at
// the point is below max(|rhs|, 100) x EPRHS (1e-4 here).
TEST_F(MipFixed, TightLazyConstraintsBecomeRows) {
  struct Case {
    char sense;
    double x1;
    int rows;
  } cases[] = {
      {'L', 7 - 5e-5, 2}, {'L', 7 - 2e-4, 1}, {'L', 7.5, 2},  // slack 5e-5, 2e-4, violated
      {'G', 7 + 5e-5, 2}, {'G', 7 + 2e-4, 1}, {'E', 3, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(1, c.sense) + " " + std::to_string(c.x1));
    Milp m;
    m.obj = {1, 1};
    m.lb = {0, 0};
    m.ub = {10, 10};
    m.types = "IC";
    m.rows = {{1, 1}};
    m.sense = "L";
    m.rhs = {100};
    load(m);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-6), 0);
    int beg = 0, ind = 1;
    double rhs = 7, val = 1;
    char sense = c.sense;
    ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 1, &rhs, &sense, &beg, &ind, &val, nullptr), 0);
    const double x[] = {1, c.x1};
    ASSERT_EQ(mip_build_fixed_problem(env, lp, x), 0);
    ASSERT_NE(lp->fixedlp, nullptr);
    EXPECT_EQ(VNTgetnumrows(env, lp->fixedlp), c.rows);
    // The integer column is fixed at the point, the continuous one free.
    double lb[2], ub[2];
    ASSERT_EQ(VNTgetlb(env, lp->fixedlp, lb, 0, 1), 0);
    ASSERT_EQ(VNTgetub(env, lp->fixedlp, ub, 0, 1), 0);
    EXPECT_EQ(lb[0], 1);
    EXPECT_EQ(ub[0], 1);
    EXPECT_EQ(lb[1], 0);
    EXPECT_EQ(ub[1], 10);
  }
}

// The fixed LP at the incumbent starts from the basis and the pricing norms
// of the node LP the incumbent came from; the fixed LP at the same point
// taken from the pool starts from the point alone. Both give the published
// optimum. With presolve off the search's incumbent is the problem's; its
// basis fits the fixed LP when the cut rows of that node LP were slack
// (always without cuts), and the fixed LP then needs fewer iterations from
// it. With presolve on the incumbent is mapped back without a basis.
TEST(FixedStartMiplib, IncumbentBasisStartsTheFixedLp) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
  const auto optima = optimal_values(dir, "miplib");
  struct setting {
    const char *what;
    int preind;
    bool plain;  // no cuts, no heuristics
  };
  const setting settings[] = {{"presolve", 1, false}, {"no presolve", 0, false}, {"plain search", 0, true}};
  struct model {
    const char *name;
    bool plain;  // the plain search takes seconds, not minutes
  };
  int fewer = 0;
  for (const model &mo : {model{"p0033", true}, model{"egout", true}, model{"gr4x6", true}, model{"vpm2", false}}) {
    const char *name = mo.name;
    for (const setting &c : settings)
    for (const int threads : std::vector<int>{1, 4}) {
      if (c.plain && !mo.plain) continue;
      SCOPED_TRACE(std::string(name) + " " + c.what + ", threads " + std::to_string(threads));
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      ASSERT_EQ(st, 0);
      VNTLPptr lp = VNTcreateprob(env, &st, name);
      ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + name + ".mps").c_str(), nullptr), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
      if (c.plain) {
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
      }
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      const double opt = optima.at(name);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, opt, 1e-4 * (1 + std::fabs(opt)));
      const int n = VNTgetnumcols(env, lp);
      std::vector<double> x(static_cast<size_t>(n)), px(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      EXPECT_TRUE(mip_test_point_check(env, lp, x.data(), z));
      // The pool entry at the incumbent's point.
      int at = -1;
      for (int i = 0; at < 0 && i < VNTgetsolnpoolnumsolns(env, lp); ++i) {
        ASSERT_EQ(VNTgetsolnpoolx(env, lp, i, px.data(), 0, n - 1), 0);
        if (px == x) at = i;
      }
      ASSERT_GE(at, 0);
      auto fixed_solve = [&](int soln) {
        EXPECT_EQ(VNTchgprobtypesolnpool(env, lp, soln, VNTPROB_FIXEDMILP), 0);
        EXPECT_EQ(VNTlpopt(env, lp), 0);
        EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        double fz = 0;
        EXPECT_EQ(VNTgetobjval(env, lp, &fz), 0);
        EXPECT_NEAR(fz, z, 1e-6 * (1 + std::fabs(z)));
        const int it = VNTgetitcnt(env, lp);
        EXPECT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
        return it;
      };
      const int from_incumbent = fixed_solve(-1);
      const int from_point = fixed_solve(at);
      std::printf("%s, %s, threads %d: fixed LP iterations %d from the incumbent, %d from the point\n", name,
                  c.what, threads, from_incumbent, from_point);
      if (c.preind == 0) {
        EXPECT_LE(from_incumbent, from_point);
      }
      if (c.preind == 0 && from_incumbent < from_point) ++fewer;
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
  }
  EXPECT_GE(fewer, 2 * int(std::vector<int>{1, 4}.size()));
}

}  // namespace
