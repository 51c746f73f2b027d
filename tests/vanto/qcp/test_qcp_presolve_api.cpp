// VNTpresolve and VNTgetredlp on small problems with quadratic
// constraints: the reduced problem holds the linear rows plus one cone per
// surviving cone in cone form (members +1, head -1), refusals and
// infeasibility come back as codes, and the written reduced problem shows
// the new columns and rows by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <cmath>
#include <random>

#include "prob_test_env.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_cone.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

constexpr double INF = 1e20;

class QcpPresolveApi : public ProbLpEnv {
 protected:
  void make(const std::vector<double> &lb, const std::vector<double> &ub) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "qcp");
    ASSERT_EQ(st, 0);
    std::vector<std::string> nm;
    std::vector<char *> np;
    for (size_t j = 0; j < lb.size(); ++j) nm.push_back("x" + std::to_string(j));
    for (auto &s : nm) np.push_back(s.data());
    ASSERT_EQ(VNTnewcols(env, lp, int(lb.size()), nullptr, lb.data(), ub.data(), nullptr, np.data()), 0);
  }
  int addqc(std::vector<int> li, std::vector<double> lv, std::vector<int> qr, std::vector<int> qc,
            std::vector<double> qv, double rhs, char sense, const char *name) {
    return VNTaddqconstr(env, lp, int(li.size()), int(qr.size()), rhs, sense, li.empty() ? nullptr : li.data(),
                         lv.empty() ? nullptr : lv.data(), qr.data(), qc.data(), qv.data(), name);
  }
};

TEST_F(QcpPresolveApi, ReducedProblemHoldsConesInConeForm) {
  // x0^2 + x1^2 <= x2 with a linear row x0 + x1 >= 1.
  make({-INF, -INF, 0}, {INF, INF, INF});
  const int rb[] = {0}, ri[] = {0, 1};
  const double rv[] = {1, 1}, rhs[] = {1};
  const char sense[] = {'G'};
  char rn[] = "cover";
  char *rnames[] = {rn};
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, rhs, sense, rb, ri, rv, nullptr, rnames), 0);
  ASSERT_EQ(addqc({2}, {-1}, {0, 1}, {0, 1}, {1, 1}, 0, 'L', "para"), 0);
  // The shape of the conversion, without the aggregator (which would
  // substitute x2 through the first cone row).
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, 0), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(VNTgetnumrows(env, red), 3);
  EXPECT_EQ(VNTgetnumcols(env, red), 5);
  ASSERT_EQ(VNTgetnumqconstrs(env, red), 1);
  int linnz = 0, quadnz = 0, ls = 0, qs = 0;
  double r = 1;
  char s = 0;
  int qrow[8], qcol[8];
  double qval[8];
  ASSERT_EQ(VNTgetqconstr(env, red, &linnz, &quadnz, &r, &s, nullptr, nullptr, 0, &ls, qrow, qcol, qval, 8, &qs, 0),
            0);
  EXPECT_EQ(linnz, 0);
  EXPECT_EQ(s, 'L');
  EXPECT_EQ(r, 0.0);
  ASSERT_EQ(quadnz, 4);
  int heads = 0;
  for (int k = 0; k < quadnz; ++k) {
    EXPECT_EQ(qrow[k], qcol[k]);
    EXPECT_TRUE(qval[k] == 1.0 || qval[k] == -1.0);
    if (qval[k] < 0) {
      ++heads;
      double lb = -1;
      ASSERT_EQ(VNTgetlb(env, red, &lb, qcol[k], qcol[k]), 0);
      EXPECT_GE(lb, 0.0);
    }
  }
  EXPECT_EQ(heads, 1);
  // Written as LP, the new items show their names.
  const std::string path = ::testing::TempDir() + "qcp_reduced_" + std::to_string(::getpid()) + ".lp";
  ASSERT_EQ(VNTwriteprob(env, red, path.c_str(), "LP"), 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  EXPECT_NE(text.str().find("QCV0"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("QCR1"), std::string::npos) << text.str();
}

TEST_F(QcpPresolveApi, OutcomesOfThePresolve) {
  struct Case {
    const char *what;
    std::vector<double> lb, ub;
    std::vector<int> qr, qc;
    std::vector<double> qv;
    double rhs;
    int status;
    int cones;  // in the reduced problem
    const char *message;
  };
  const Case cases[] = {
      {"standard cone", {-INF, -INF, 0}, {INF, INF, INF}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 0, 1, nullptr},
      {"free head", {-INF, -INF, -INF}, {INF, INF, INF}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 5002, 0,
       "Q in 'c' is not positive semi-definite"},
      {"rotated cone with a free partner", {-INF, -INF, 0}, {INF, INF, INF}, {0, 1}, {0, 2}, {1, -1}, 0, 5002, 0,
       "Q in 'c' is not positive semi-definite"},
      {"fixed column leaves 0 <= -1", {1, -INF, 0}, {1, INF, INF}, {0}, {0}, {1}, 0, 1101, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    make(c.lb, c.ub);
    ASSERT_EQ(addqc({}, {}, c.qr, c.qc, c.qv, c.rhs, 'L', "c"), 0);
    EXPECT_EQ(VNTpresolve(env, lp, 4), c.status);
    if (c.message) {
      ASSERT_FALSE(errors.empty());
      EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
      EXPECT_EQ(errors.size(), 1u);
    }
    if (c.status == 0) {
      VNTCLPptr red = nullptr;
      ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
      ASSERT_NE(red, nullptr);
      EXPECT_EQ(VNTgetnumqconstrs(env, red), c.cones);
    }
    VNTfreeprob(env, &lp);
  }
}

TEST_F(QcpPresolveApi, QuadraticObjective) {
  // Maximise -x0^2 - x1^2 subject to x0^2 + x1^2 - x2^2 <= 0: the
  // objective becomes a cone over an epigraph column of cost -1.
  make({-INF, -INF, 0}, {INF, INF, INF});
  ASSERT_EQ(addqc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 'L', "c"), 0);
  const double q[] = {-2, -2, 0};
  ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
  ASSERT_EQ(VNTchgobjsen(env, lp, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, 0), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(VNTgetnumqconstrs(env, red), 2);
  EXPECT_EQ(VNTgetnumcols(env, red), 6);
  EXPECT_EQ(VNTgetnumrows(env, red), 2);
  double cost = 0;
  ASSERT_EQ(VNTgetobj(env, red, &cost, 3, 3), 0);
  EXPECT_EQ(cost, -1.0);
  EXPECT_EQ(VNTgetobjsen(env, red), -1);
  VNTfreeprob(env, &lp);

  // A negative square in a minimised objective is refused by name.
  errors.clear();
  make({-INF, -INF, 0}, {INF, INF, INF});
  ASSERT_EQ(addqc({}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0, 'L', "c"), 0);
  ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
  EXPECT_EQ(VNTpresolve(env, lp, 4), VNTERR_Q_NOT_POS_DEF);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Q in objective is not positive semi-definite"), std::string::npos) << errors[0];
}

// The cone barrier on a presolved problem whose optimum sits at the apex of
// a cone of two columns: three of the five columns are fixed, and
//   min 3 + 2 x4 + 2 x3^2   (the quadratic objective with x0, x1, x2 fixed)
// over x3^2 <= x4^2 and two more constraints that do not bind has the
// optimum 3 at x3 = x4 = 0. The first step's dual direction has almost no member
// part in that cone; a step through the apex into the cone's other nappe
// ended the run at its start with status 6. Presolve on and off.
TEST_F(QcpPresolveApi, BarrierReachesAnOptimumAtAConeApex) {
  for (int pre : {1, 0}) {
    SCOPED_TRACE(pre);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
    make({0, 1, 1, -4, 0}, {0, 1, 1, 4, 6});
    const int cols[] = {0, 1, 2, 3, 4};
    const double c[] = {-1, -2, 0, 2, 2};
    ASSERT_EQ(VNTchgobj(env, lp, 5, cols, c), 0);
    // Q of 1/2 x'Qx over x0, x1, x3, column by column.
    const int qbeg[] = {0, 2, 5, 5, 7}, qcnt[] = {2, 3, 0, 2, 0}, qind[] = {0, 1, 0, 1, 3, 1, 3};
    const double qval[] = {4, -6, -6, 10, -2, -2, 4};
    ASSERT_EQ(VNTcopyquad(env, lp, qbeg, qcnt, qind, qval), 0);
    const int rb[] = {0}, ri[] = {0, 1, 3};
    const double rv[] = {1, 1, 1}, rhs[] = {-3};
    const char sense[] = {'G'};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, rhs, sense, rb, ri, rv, nullptr, nullptr), 0);
    ASSERT_EQ(addqc({0, 1, 2, 3}, {-2, -1, -2, 2}, {0, 0, 0, 0, 1, 1, 1, 2, 2, 3}, {0, 1, 2, 3, 1, 2, 3, 2, 3, 3},
                    {5, -4, -6, 2, 1, 2, 2, 2, -4, 10}, 62, 'L', "f"),
              0);
    ASSERT_EQ(addqc({0, 1, 2, 4}, {-2, 1, -1, -1}, {0, 1, 3}, {0, 1, 3}, {1, 2, 1}, 13, 'L', "d"), 0);
    ASSERT_EQ(addqc({}, {}, {0, 3, 4}, {0, 3, 4}, {1, 1, -1}, 0, 'L', "cone"), 0);
    ASSERT_EQ(VNTbaropt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double z = 0, x[5];
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 4), 0);
    EXPECT_NEAR(z, 3.0, 1e-6);
    EXPECT_NEAR(x[3], 0.0, 1e-3);
    EXPECT_NEAR(x[4], 0.0, 1e-3);
    VNTfreeprob(env, &lp);
  }
}

TEST_F(QcpPresolveApi, SingleMemberConeBecomesBounds) {
  make({-INF, 0}, {INF, INF});
  ASSERT_EQ(addqc({}, {}, {0}, {0}, {1}, 4, 'L', "box"), 0);
  // A second constraint keeps a cone in the reduced problem.
  ASSERT_EQ(addqc({}, {}, {0, 1}, {0, 1}, {1, -1}, 0, 'L', "cone"), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(VNTgetnumqconstrs(env, red), 1);
  double lb = 0, ub = 0;
  ASSERT_EQ(VNTgetlb(env, red, &lb, 0, 0), 0);
  ASSERT_EQ(VNTgetub(env, red, &ub, 0, 0), 0);
  EXPECT_EQ(lb, -2.0);
  EXPECT_EQ(ub, 2.0);
}

TEST_F(QcpPresolveApi, UncrushOfAReducedSolution) {
  // x0^2 <= 4 and x2^2 <= 0 leave bounds and a fixing; the ranged row
  // 1 <= x0 + x1 <= 3 keeps its range column.
  make({0, 0, -INF}, {10, 10, INF});
  const double obj[] = {-1, -1, 0};
  const int idx[] = {0, 1, 2};
  ASSERT_EQ(VNTchgobj(env, lp, 3, idx, obj), 0);
  const int rb[] = {0, 2}, ri[] = {0, 1, 0, 2};
  const double rv[] = {1, 1, 1, 1}, rhs[] = {1, -5};
  const char sense[] = {'R', 'G'};
  ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 4, rhs, sense, rb, ri, rv, nullptr, nullptr), 0);
  const int one = 0;
  const double rng = 2;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &one, &rng), 0);
  ASSERT_EQ(addqc({}, {}, {0}, {0}, {1}, 4, 'L', "box"), 0);
  ASSERT_EQ(addqc({}, {}, {2}, {2}, {1}, 0, 'L', "zero"), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
  // The linear reductions may solve what the cones leave: the reduced
  // problem (when one is left) is linear.
  VNTCLPptr cred = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &cred), 0);
  vntlp *red = const_cast<vntlp *>(cred);
  std::vector<double> rx;
  if (red) {
    ASSERT_EQ(VNTgetnumqconstrs(env, red), 0);
    ASSERT_EQ(VNTlpopt(env, red), 0);
    ASSERT_EQ(VNTgetstat(env, red), VNT_STAT_OPTIMAL);
    rx.resize(size_t(VNTgetnumcols(env, red)));
    if (!rx.empty()) {
      ASSERT_EQ(VNTgetx(env, red, rx.data(), 0, int(rx.size()) - 1), 0);
    }
  }
  // The reduced optimum mapped back: the bounds from the cone hold and the
  // fixed column is back at 0; the ranged row sits at its upper end and the
  // 'G' row's slack is rhs - activity.
  double x[3], slack[2];
  ASSERT_EQ(VNTuncrushx(env, lp, x, red ? rx.data() : nullptr), 0);
  EXPECT_LE(x[0], 2.0 + 1e-9);
  EXPECT_NEAR(x[2], 0.0, 1e-12);
  EXPECT_NEAR(x[0] + x[1], 3.0, 1e-9);
  ASSERT_EQ(VNTslackfromx(env, lp, x, slack), 0);
  EXPECT_NEAR(slack[1], -5.0 - (x[0] + x[2]), 1e-9);
  // The cone barrier on the user's problem maps its solution back through
  // the same reductions: the same optimum, and the slacks it reports are
  // those of its x.
  ASSERT_EQ(VNTbaropt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double z = 0, bx[3], bslack[2], fromx[2];
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, -3.0, 1e-6);
  ASSERT_EQ(VNTgetx(env, lp, bx, 0, 2), 0);
  ASSERT_EQ(VNTgetslack(env, lp, bslack, 0, 1), 0);
  ASSERT_EQ(VNTslackfromx(env, lp, bx, fromx), 0);
  EXPECT_LE(bx[0], 2.0 + 1e-6);
  EXPECT_NEAR(bx[2], 0.0, 1e-6);
  for (int i = 0; i < 2; ++i) EXPECT_NEAR(bslack[i], fromx[i], 1e-9) << "row " << i;
}

// Value of a constraint record at x minus its right-hand side, in its
// less-or-equal direction.
double excess(const qconstr *q, const std::vector<double> &x) {
  double v = 0;
  for (int32_t k = 0; k < q->linnzcnt; ++k) v += q->linval[k] * x[size_t(q->linind[k])];
  for (int64_t k = 0; k < q->quadnzcnt; ++k) v += q->quadval[k] * x[size_t(q->quadrow[k])] * x[size_t(q->quadcol[k])];
  return q->sense == 'G' ? q->rhs - v : v - q->rhs;
}

TEST_F(QcpPresolveApi, RandomConvexProblemsMapBackExactly) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 25; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 5;
    std::vector<double> lb(n, -INF), ub(n, INF);
    lb[4] = 0;  // a head or a rotated partner
    lb[3] = 0;
    make(lb, ub);
    // The user's columns all stay (the aggregator would substitute some
    // through the cone rows).
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, 0), 0);
    // Three constraints: diagonal with a linear part, products (B'B) and a
    // cone in 'G' form or a rotated cone.
    ASSERT_EQ(addqc({4}, {u(rng)}, {0, 1}, {0, 1}, {1.0 + trial % 3, 0.5}, 2.0, 'L', "d"), 0);
    double B[3][3];
    for (auto &r : B)
      for (double &v : r) v = u(rng);
    std::vector<int> qr, qc;
    std::vector<double> qv;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b <= a; ++b) {
        double m = 0;
        for (int r = 0; r < 3; ++r) m += B[r][a] * B[r][b];
        qr.push_back(a), qc.push_back(b), qv.push_back(a == b ? m : 2 * m);
      }
    ASSERT_EQ(addqc(trial % 2 ? std::vector<int>{3} : std::vector<int>{}, trial % 2 ? std::vector<double>{1.0}
                                                                                   : std::vector<double>{},
                    qr, qc, qv, 3.0, 'L', "f"),
              0);
    if (trial % 2) {
      ASSERT_EQ(addqc({}, {}, {0, 1, 4}, {0, 1, 4}, {-1, -1, 1}, 0, 'G', "g"), 0);
    } else {
      ASSERT_EQ(addqc({}, {}, {2, 3}, {2, 4}, {1, -1}, 0, 'L', "r"), 0);
    }
    ASSERT_EQ(VNTpresolve(env, lp, 4), 0);
    VNTCLPptr cred = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &cred), 0);
    ASSERT_NE(cred, nullptr);
    vntlp *red = const_cast<vntlp *>(cred);
    const lpdata *rd = red->lpdata;
    ASSERT_EQ(qcp_count(env, red), 3);
    for (int rep = 0; rep < 4; ++rep) {
      std::vector<double> x0(n, 0.0);
      for (int j = 0; j < n; ++j) x0[size_t(j)] = lb[size_t(j)] == 0 ? 2 * std::fabs(u(rng)) : 2 * u(rng);
      // The reduced point: the user's columns, then what the rows define.
      std::vector<double> rx(size_t(rd->ncols), std::nan(""));
      for (int j = 0; j < n; ++j) rx[size_t(lp->presolve->col_status[j])] = x0[size_t(j)];
      for (bool progress = true; progress;) {
        progress = false;
        for (int i = 0; i < rd->nrows; ++i) {
          int unknown = -1, cnt = 0;
          double sum = 0, coef = 0;
          for (int j = 0; j < rd->ncols; ++j)
            for (int64_t p = rd->matbeg[j]; p < rd->matbeg[j] + rd->matcnt[j]; ++p) {
              if (rd->matind[p] != i) continue;
              if (std::isnan(rx[size_t(j)]))
                unknown = j, coef = rd->matval[p], ++cnt;
              else
                sum += rd->matval[p] * rx[size_t(j)];
            }
          if (cnt == 1) rx[size_t(unknown)] = (rd->rhs[i] - sum) / coef, progress = true;
        }
      }
      for (double v : rx) ASSERT_FALSE(std::isnan(v));
      // Each cone in cone form equals its constraint's excess.
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(excess(red->qc->records[k], rx), excess(lp->qc->records[k], x0), 1e-9) << "constraint " << k;
      // The user's map back gives the point.
      std::vector<double> pub(n, 0.0);
      ASSERT_EQ(VNTuncrushx(env, lp, pub.data(), rx.data()), 0);
      for (int j = 0; j < n; ++j) EXPECT_NEAR(pub[size_t(j)], x0[size_t(j)], 1e-9) << "VNTuncrushx column " << j;
    }
    VNTfreeprob(env, &lp);
  }
}

}  // namespace
