// Presolve of mixed-integer problems with a quadratic objective or
// quadratic constraints, through VNTmipopt and VNTpresolve:
// - generated binary models (max-cut and quadratic assignment, their Q made
//   convex with a diagonal balanced by the costs, which leaves every 0/1
//   point's objective unchanged; portfolio selection under a convex risk
//   constraint, a MIQCP) reach the optimum of the same model linearised
//   here (one column per product, its three linking rows) and solved by
//   VNTmipopt, with presolve on and off and on 1 and 4 threads; the point
//   is checked against the rows and quadratic constraints recomputed here;
// - MIPLIB models with a convex diagonal added, or with a convex quadratic
//   constraint that cuts off the file's optimum, reach the same optimum
//   with presolve on and off, with the diagonal of the binaries turned into
//   costs and kept as quadratic terms; every answer is checked against the
//   model file by the independent reader (rows, bounds, integrality) and
//   against the objective (and the constraint) recomputed from the file;
// - VNTpresolve gives a reduced MIQP whose solution maps back to a point of
//   the original problem with the same objective.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "binqp_gen.h"
#include "mip_check.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

class MipPresolveMiqp : public ProbEnv {
 protected:
  // Solves a copy of the reduced problem `red` of lp to optimality and maps
  // its point back into the columns of lp (x holds lp's column count).
  void solve_reduced_and_uncrush(VNTCLPptr red, std::vector<double> *x) {
    int st = 0;
    VNTLPptr copy = VNTcloneprob(env, red, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTmipopt(env, copy), 0);
    ASSERT_EQ(VNTgetstat(env, copy), VNTMIP_OPTIMAL);
    const int rn = VNTgetnumcols(env, copy);
    std::vector<double> rx(size_t(rn), 0.0);
    ASSERT_EQ(VNTgetx(env, copy, rx.data(), 0, rn - 1), 0);
    VNTfreeprob(env, &copy);
    ASSERT_EQ(VNTuncrushx(env, lp, x->data(), rx.data()), 0);
  }
  // VNTpresolve on lp: a reduced MIQCP with qcount quadratic constraints,
  // without the column named gone.
  void presolve_miqcp(const char *gone, int qcount, VNTCLPptr *red) {
    ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
    ASSERT_EQ(VNTgetredlp(env, lp, red), 0);
    ASSERT_NE(*red, nullptr);
    EXPECT_EQ(VNTgetprobtype(env, *red), VNTPROB_MIQCP);
    int j = -1;
    EXPECT_NE(VNTgetcolindex(env, *red, gone, &j), 0);
    ASSERT_EQ(VNTgetnumqconstrs(env, *red), qcount);
  }
  void SetUp() override {
    ProbEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 1e-9), 0);
  }
  void TearDown() override {
    for (VNTLPptr *p : {&lp, &lin})
      if (*p) VNTfreeprob(env, p);
    ProbEnv::TearDown();
  }
  VNTLPptr build(const BinQp &m, bool linearised) {
    int st = 0;
    VNTLPptr p = binqp_build(env, m, linearised, &st);
    EXPECT_EQ(st, 0);
    return p;
  }
  // The MIQP's optimal point checked here: binary, the rows, and the
  // objective recomputed from the model against the reported one.
  double solve_and_check(const BinQp &m, int preind, int threads) {
    SCOPED_TRACE(testing::Message() << m.name << " presolve " << preind << " threads " << threads);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    if (lp) VNTfreeprob(env, &lp);
    lp = build(m, false);
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    std::vector<double> x(size_t(m.n));
    double z = NAN;
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, m.n - 1), 0);
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    for (int j = 0; j < m.n; ++j) {
      EXPECT_LE(std::fabs(x[size_t(j)] - std::round(x[size_t(j)])), 1e-6) << j;
      x[size_t(j)] = std::round(x[size_t(j)]);
      EXPECT_TRUE(x[size_t(j)] == 0 || x[size_t(j)] == 1) << j;
    }
    for (size_t r = 0; r < m.rows.size(); ++r) {
      double a = 0;
      for (int j = 0; j < m.n; ++j) a += m.rows[r][size_t(j)] * x[size_t(j)];
      if (m.sense[r] != 'G') {
        EXPECT_LE(a, m.rhs[r] + 1e-9) << r;
      }
      if (m.sense[r] != 'L') {
        EXPECT_GE(a, m.rhs[r] - 1e-9) << r;
      }
    }
    for (size_t r = 0; r < m.qrows.size(); ++r) EXPECT_LE(m.qrows[r].value(x), m.qrows[r].rhs + 1e-6) << "q" << r;
    EXPECT_NEAR(m.objective(x), z, 1e-6 * (1 + std::fabs(z)));
    return z;
  }
  VNTLPptr lp = nullptr, lin = nullptr;
};

TEST_F(MipPresolveMiqp, BinaryModelsMatchTheirLinearisation) {
  std::mt19937 g(166);
  std::vector<BinQp> models;
  for (const int n : {8, 12}) models.push_back(max_cut(g, n, 0.5));
  for (const int k : {3, 4}) models.push_back(quadratic_assignment(g, k));
  // MIQCPs: a convex risk constraint, with and without a quadratic objective.
  for (const bool quadobj : {false, true}) models.push_back(portfolio(g, 12, 5, 2, quadobj));
  models.push_back(portfolio(g, 15, 5, 3, false));
  for (const BinQp &m : models) {
    SCOPED_TRACE(m.name);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    if (lin) VNTfreeprob(env, &lin);
    lin = build(m, true);
    ASSERT_EQ(VNTgetprobtype(env, lin), VNTPROB_MILP);
    ASSERT_EQ(VNTmipopt(env, lin), 0);
    ASSERT_EQ(VNTgetstat(env, lin), VNTMIP_OPTIMAL);
    double zlin = NAN;
    ASSERT_EQ(VNTgetobjval(env, lin, &zlin), 0);
    for (const int preind : {1, 0})
      for (const int threads : {1, 4}) {
        const double z = solve_and_check(m, preind, threads);
        EXPECT_NEAR(z, zlin, 1e-6 * (1 + std::fabs(zlin))) << "presolve " << preind << " threads " << threads;
      }
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// VNTpresolve on a MIQP: the reduced problem is a MIQP; solved by itself and
// mapped back with VNTuncrushx, its optimum is a point of the original
// problem with the original's optimum.
TEST_F(MipPresolveMiqp, PresolvedMiqpMapsBack) {
  std::mt19937 g(7);
  BinQp m = quadratic_assignment(g, 4);
  // Facility 0 at location 0: a row presolve settles.
  m.rows.push_back(std::vector<double>(size_t(m.n), 0.0));
  m.rows.back()[0] = 1;
  m.sense += 'E';
  m.rhs.push_back(1.0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  const double zfull = solve_and_check(m, 0, 1);
  if (lp) VNTfreeprob(env, &lp);
  lp = build(m, false);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(VNTgetprobtype(env, red), VNTPROB_MIQP);
  std::vector<double> x(size_t(m.n), 0.0);
  ASSERT_NO_FATAL_FAILURE(solve_reduced_and_uncrush(red, &x));
  for (double &v : x) {
    EXPECT_LE(std::fabs(v - std::round(v)), 1e-6);
    v = std::round(v);
  }
  for (size_t r = 0; r < m.rows.size(); ++r) {
    double a = 0;
    for (int j = 0; j < m.n; ++j) a += m.rows[r][size_t(j)] * x[size_t(j)];
    EXPECT_NEAR(a, m.rhs[r], 1e-9) << r;
  }
  EXPECT_NEAR(m.objective(x), zfull, 1e-6 * (1 + std::fabs(zfull)));
}

// The square of a binary is the binary: with QPMAKEPSDIND on, presolve turns
// the term 1/2 * 4 * b^2 of a binary b with cost 1 into the cost 3 (the
// reduced problem keeps the quadratic term of the continuous column and is a
// MIQP); with QPMAKEPSDIND 0 the term stays.
TEST_F(MipPresolveMiqp, BinaryDiagonalBecomesCost) {
  for (const int makepsd : {1, 0}) {
    SCOPED_TRACE(makepsd);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMAKEPSDIND, makepsd), 0);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "bdiag");
    const double obj[] = {1, -1, -2}, lb[] = {0, 0, 0}, ub[] = {1, 1, 5};
    const char *names[] = {"b", "c", "y"};
    ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "BBC", const_cast<char **>(names)), 0);
    // b + c + y = 2.5 (no reduction but the diagonal's).
    const int beg = 0, ind[] = {0, 1, 2};
    const double val[] = {1, 1, 1}, rhs = 2.5;
    const char sense = 'E';
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
    ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 0, 4.0), 0);
    ASSERT_EQ(VNTchgqpcoef(env, lp, 2, 2, 1.0), 0);
    ASSERT_EQ(VNTchgqpcoef(env, lp, 1, 2, 0.5), 0);
    ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    if (!makepsd) {
      // Nothing to reduce: no reduced problem, or one with the term kept.
      if (!red) continue;
    }
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(VNTgetprobtype(env, red), VNTPROB_MIQP);
    int b = -1;
    ASSERT_EQ(VNTgetcolindex(env, red, "b", &b), 0);
    double cost = 0, q = -1;
    ASSERT_EQ(VNTgetobj(env, red, &cost, b, b), 0);
    ASSERT_EQ(VNTgetqpcoef(env, red, b, b, &q), 0);
    EXPECT_EQ(cost, makepsd ? 3.0 : 1.0);
    EXPECT_EQ(q, makepsd ? 0.0 : 4.0);
  }
}

// VNTpresolve on a MIQCP whose constraints have linear terms: the reduced
// problem is a MIQCP in cone form without the fixed column (its terms moved
// into the cones' constants and linear rows); its optimum maps back to a
// point of the original that satisfies the quadratic constraints and has
// the original's optimum.
TEST_F(MipPresolveMiqp, PresolvedMiqcpKeepsItsConstraints) {
  auto make = [&]() {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "miqcp");
    // min -x1 + 3 x2 + 2 x3 + t, x1, x2 integer in [-2, 2], x3 in [-4, 4],
    // x4 fixed at 1 by its bounds, t >= 0;
    // 2 x1 + 2 x2 + x4 + x1^2 + x2^2 + x3^2 + x4^2 <= 22,
    // -t + 9 x1^2 - 6 x1 x2 + 5 x2^2 + 6.5 x3^2 <= 0 (convex), and the row
    // x1 + x2 + x3 + x4 >= -6.
    const double obj[] = {-1, 3, 2, 0, 1}, lb[] = {-2, -2, -4, 1, 0}, ub[] = {2, 2, 4, 1, VNT_INFBOUND};
    const char *names[] = {"x1", "x2", "x3", "x4", "t"};
    EXPECT_EQ(VNTnewcols(env, p, 5, obj, lb, ub, "IICCC", const_cast<char **>(names)), 0);
    const int beg = 0, rind[] = {0, 1, 2, 3};
    const double rval[] = {1, 1, 1, 1}, rrhs = -6;
    const char rsense = 'G';
    EXPECT_EQ(VNTaddrows(env, p, 0, 1, 4, &rrhs, &rsense, &beg, rind, rval, nullptr, nullptr), 0);
    const int li1[] = {0, 1, 3}, qr1[] = {0, 1, 2, 3}, qc1[] = {0, 1, 2, 3};
    const double lv1[] = {2, 2, 1}, qv1[] = {1, 1, 1, 1};
    EXPECT_EQ(VNTaddqconstr(env, p, 3, 4, 22.0, 'L', li1, lv1, qr1, qc1, qv1, nullptr), 0);
    const int li2[] = {4}, qr2[] = {0, 0, 1, 2}, qc2[] = {0, 1, 1, 2};
    const double lv2[] = {-1}, qv2[] = {9, -6, 5, 6.5};
    EXPECT_EQ(VNTaddqconstr(env, p, 1, 4, 0.0, 'L', li2, lv2, qr2, qc2, qv2, nullptr), 0);
    return p;
  };
  auto feasible = [](const std::vector<double> &x) {
    const double q1 = 2 * x[0] + 2 * x[1] + x[3] + x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
    const double q2 = -x[4] + 9 * x[0] * x[0] - 6 * x[0] * x[1] + 5 * x[1] * x[1] + 6.5 * x[2] * x[2];
    return q1 <= 22 + 1e-5 && q2 <= 1e-5 && x[0] + x[1] + x[2] + x[3] >= -6 - 1e-6;
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  // VNTmipopt searches the reduced MIQCP with presolve on, and with
  // presolve off the reduced problem of a presolve without passes (its
  // closing reductions remove the fixed x4): the same optimum, a point that
  // meets the constraints, and the summary of the reduced problem in the log.
  double zfull = NAN;
  std::vector<std::string> log;
  ASSERT_EQ(VNTaddfuncdest(env, env->resch, &log, collect), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  for (const int preind : {1, 0}) {
    SCOPED_TRACE(preind);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    log.clear();
    if (lp) VNTfreeprob(env, &lp);
    lp = make();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double z = NAN;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    std::vector<double> x(5, 0.0);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 4), 0);
    EXPECT_TRUE(feasible(x));
    EXPECT_NEAR(-x[0] + 3 * x[1] + 2 * x[2] + x[4], z, 1e-5 * (1 + std::fabs(z)));
    if (std::isnan(zfull)) zfull = z;
    EXPECT_NEAR(z, zfull, 1e-6 * (1 + std::fabs(zfull)));
    bool reduced = false;
    for (const std::string &line : log) reduced = reduced || line.find("Reduced MIQCP has") != std::string::npos;
    EXPECT_TRUE(reduced);
  }
  ASSERT_EQ(VNTdelfuncdest(env, env->resch, &log, collect), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  VNTfreeprob(env, &lp);
  lp = make();
  VNTCLPptr red = nullptr;
  ASSERT_NO_FATAL_FAILURE(presolve_miqcp("x4", 2, &red));
  std::vector<double> x(5, 0.0);
  ASSERT_NO_FATAL_FAILURE(solve_reduced_and_uncrush(red, &x));
  EXPECT_EQ(x[3], 1.0);
  EXPECT_TRUE(feasible(x));
  EXPECT_NEAR(-x[0] + 3 * x[1] + 2 * x[2] + x[4], zfull, 1e-5 * (1 + std::fabs(zfull)));
}

// A MIQCP whose quadratic constraints have no linear terms: presolve
// rewrites them as cones over columns it adds (squares with coefficient 1,
// no head: both are convex without linear terms). VNTpresolve's reduced
// problem is in that form without the fixed x4; solved by itself and mapped
// back, and through VNTmipopt with presolve on and off and on 1 and several
// threads, the point meets the constraints recomputed here and has the
// optimum found by enumerating the integer pairs (x3 then at its largest
// value within the disc).
TEST_F(MipPresolveMiqp, MiqcpWithoutLinearTermsBecomesCones) {
  auto make = [&]() {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "cones");
    // min -x1 - 2 x2 - x3, x1, x2 integer in [-3, 3], x3 in [-2, 2], x4 = 1;
    // x1^2 + x2^2 + 2 x3^2 + x4^2 <= 10, 9 x1^2 - 6 x1 x2 + 5 x2^2 <= 20.
    const double obj[] = {-1, -2, -1, 0}, lb[] = {-3, -3, -2, 1}, ub[] = {3, 3, 2, 1};
    const char *names[] = {"x1", "x2", "x3", "x4"};
    EXPECT_EQ(VNTnewcols(env, p, 4, obj, lb, ub, "IICC", const_cast<char **>(names)), 0);
    const int d[] = {0, 1, 2, 3};
    const double dv[] = {1, 1, 2, 1};
    EXPECT_EQ(VNTaddqconstr(env, p, 0, 4, 10.0, 'L', nullptr, nullptr, d, d, dv, nullptr), 0);
    const int qr[] = {0, 0, 1}, qc[] = {0, 1, 1};
    const double qv[] = {9, -6, 5};
    EXPECT_EQ(VNTaddqconstr(env, p, 0, 3, 20.0, 'L', nullptr, nullptr, qr, qc, qv, nullptr), 0);
    return p;
  };
  auto feasible = [](const std::vector<double> &x) {
    return x[0] * x[0] + x[1] * x[1] + 2 * x[2] * x[2] + x[3] * x[3] <= 10 + 1e-5 &&
           9 * x[0] * x[0] - 6 * x[0] * x[1] + 5 * x[1] * x[1] <= 20 + 1e-5 && std::fabs(x[3] - 1) <= 1e-9;
  };
  double want = 1e30;
  for (int a = -3; a <= 3; ++a)
    for (int b = -3; b <= 3; ++b) {
      const double r = 9.0 - a * a - b * b;
      if (r < 0 || 9 * a * a - 6 * a * b + 5 * b * b > 20) continue;
      want = std::min(want, -a - 2.0 * b - std::min(2.0, std::sqrt(r / 2)));
    }
  auto objective = [](const std::vector<double> &x) { return -x[0] - 2 * x[1] - x[2]; };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  lp = make();
  VNTCLPptr red = nullptr;
  ASSERT_NO_FATAL_FAILURE(presolve_miqcp("x4", 2, &red));
  for (int q = 0; q < 2; ++q) {
    int lin = 0, quad = 0, ls = 0, qs = 0;
    double rhs = 0;
    char sense = 0;
    std::vector<int> li(16), qr(16), qc(16);
    std::vector<double> lv(16), qv(16);
    ASSERT_EQ(VNTgetqconstr(env, red, &lin, &quad, &rhs, &sense, li.data(), lv.data(), 16, &ls, qr.data(), qc.data(),
                            qv.data(), 16, &qs, q),
              0);
    EXPECT_EQ(lin, 0) << q;
    for (int k = 0; k < quad; ++k) {
      EXPECT_EQ(qr[size_t(k)], qc[size_t(k)]) << q;
      EXPECT_EQ(qv[size_t(k)], 1.0) << q;
    }
  }
  std::vector<double> x(4, 0.0);
  ASSERT_NO_FATAL_FAILURE(solve_reduced_and_uncrush(red, &x));
  EXPECT_TRUE(feasible(x));
  EXPECT_NEAR(objective(x), want, 1e-5 * (1 + std::fabs(want)));
  for (const int preind : {1, 0})
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "presolve " << preind << " threads " << threads);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
      VNTfreeprob(env, &lp);
      lp = make();
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      double z = NAN;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 3), 0);
      EXPECT_TRUE(feasible(x));
      EXPECT_NEAR(objective(x), z, 1e-5 * (1 + std::fabs(z)));
      EXPECT_NEAR(z, want, 1e-5 * (1 + std::fabs(want)));
    }
}

// MIPLIB models with c_j x_j + h_j x_j^2 / 2, h_j > 0 on every column
// (on binaries the diagonal is turned into cost by presolve unless
// QPMAKEPSDIND is 0, and then stays a quadratic term of the search), or
// (qfrac > 0) with the file's objective and the convex constraint
// sum h_j x_j^2 <= qfrac * (its value at the optimum of the file's MIP),
// which cuts that optimum off for qfrac < 1; with linear set the
// constraint also holds the file's objective, c'x + sum h_j x_j^2 <=
// c'x* + qfrac * sum h_j x*_j^2 at that optimum x*.
struct MiplibCase {
  const char *name;
  int makepsd;
  double qfrac;
  bool linear = false;
};

class MipPresolveMiqpMiplib : public MipPresolveMiqp, public ::testing::WithParamInterface<MiplibCase> {
 protected:
  // Reads the file into lp; *names gets its columns in the reader's order.
  void read(const std::filesystem::path &f, std::vector<std::string> *names) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, GetParam().name);
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    const int cols = VNTgetnumcols(env, lp);
    names->assign(size_t(cols), std::string());
    for (int j = 0; j < cols; ++j) {
      char buf[256];
      char *p = buf;
      int surplus = 0;
      ASSERT_EQ(VNTgetcolname(env, lp, &p, buf, sizeof buf, &surplus, j, j), 0);
      (*names)[size_t(j)] = p;
    }
  }
};

TEST_P(MipPresolveMiqpMiplib, QuadraticModelAgreesWithAndWithoutPresolve) {
  const MiplibCase c = GetParam();
  const std::string dir = vanto_data_dir();
  const std::filesystem::path f = std::filesystem::path(dir.empty() ? "." : dir) / "miplib" / (std::string(c.name) + ".mps");
  if (dir.empty() || !std::filesystem::exists(f)) GTEST_SKIP() << "MIPLIB file not found: " << f;
  const mps_model model = mps_read(f.string());
  ASSERT_TRUE(model.error.empty()) << model.error;
  const size_t n = model.colname.size();
  // h_j: twice the cost's magnitude spread over the column's range, at least
  // 0.1, so that the quadratic part moves the optimum.
  std::vector<double> h(n);
  for (size_t j = 0; j < n; ++j) {
    const double range = std::isfinite(model.ub[j]) && std::isfinite(model.lb[j]) ? model.ub[j] - model.lb[j] : 10.0;
    h[j] = std::max(0.1, 2.0 * std::fabs(model.obj[j]) / std::max(1.0, range));
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMAKEPSDIND, c.makepsd), 0);
  std::vector<std::string> names;
  // The constraint's right-hand side from the file's MIP optimum.
  double qrhs = 0;
  if (c.qfrac > 0) {
    ASSERT_NO_FATAL_FAILURE(read(f, &names));
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    std::vector<double> x(n);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(n) - 1), 0);
    double lin = 0;
    for (size_t j = 0; j < n; ++j) {
      const size_t f = size_t(model.colindex.at(names[j]));
      qrhs += h[f] * x[j] * x[j];
      lin += model.obj[f] * x[j];
    }
    qrhs *= c.qfrac;
    if (c.linear) qrhs += lin;
  }
  double first = NAN;
  for (const int preind : {1, 0})
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << c.name << " presolve " << preind << " threads " << threads);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
      ASSERT_NO_FATAL_FAILURE(read(f, &names));
      const int cols = VNTgetnumcols(env, lp);
      ASSERT_EQ(size_t(cols), n);
      // The file's columns by name: the quadratic terms follow the reader's order.
      std::vector<double> diag(n);
      for (int j = 0; j < cols; ++j)
        diag[size_t(j)] = h[size_t(model.colindex.at(names[size_t(j)]))] * (model.maximize && c.qfrac == 0 ? -1 : 1);
      // The linear part: the file's costs by name.
      std::vector<double> cost(n, 0.0);
      for (int j = 0; j < cols; ++j) cost[size_t(j)] = model.obj[size_t(model.colindex.at(names[size_t(j)]))];
      if (c.qfrac > 0) {
        std::vector<int> ind(n);
        for (int j = 0; j < cols; ++j) ind[size_t(j)] = j;
        ASSERT_EQ(VNTaddqconstr(env, lp, c.linear ? cols : 0, cols, qrhs, 'L', c.linear ? ind.data() : nullptr,
                                c.linear ? cost.data() : nullptr, ind.data(), ind.data(), diag.data(), nullptr),
                  0);
        ASSERT_EQ(VNTgetprobtype(env, lp), VNTPROB_MIQCP);
      } else {
        ASSERT_EQ(VNTcopyqpsep(env, lp, diag.data()), 0);
        ASSERT_EQ(VNTgetprobtype(env, lp), VNTPROB_MIQP);
      }
      ASSERT_EQ(VNTmipopt(env, lp), 0) << (errors.empty() ? "" : errors.back());
      ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      std::vector<double> x(n);
      double z = NAN;
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, cols - 1), 0);
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      // Rows, bounds and integrality against the file; the objective as
      // the file's linear part plus the diagonal, or the constraint
      // recomputed here.
      const mip_check_result r = mip_check_point(model, names, x, NAN);
      EXPECT_TRUE(r.ok) << r.why;
      double quad = 0;
      for (size_t j = 0; j < n; ++j) quad += diag[j] * x[j] * x[j] + (c.linear ? cost[j] * x[j] : 0.0);
      if (c.qfrac > 0) {
        EXPECT_LE(quad, qrhs + 1e-6 * (1 + std::fabs(qrhs)));
        EXPECT_NEAR(r.objective, z, 1e-6 * (1 + std::fabs(z)));
      } else {
        EXPECT_NEAR(r.objective + 0.5 * quad, z, 1e-6 * (1 + std::fabs(z)));
      }
      if (std::isnan(first)) first = z;
      EXPECT_NEAR(z, first, 1e-6 * (1 + std::fabs(first)));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MipPresolveMiqpMiplib,
                         ::testing::Values(MiplibCase{"p0033", 1, 0}, MiplibCase{"p0033", 0, 0},
                                           MiplibCase{"gr4x6", 0, 0}, MiplibCase{"p0282", 0, 0},
                                           MiplibCase{"stein27", 1, 0}, MiplibCase{"egout", 0, 0},
                                           MiplibCase{"egout", 1, 0}, MiplibCase{"bell3a", 0, 0},
                                           MiplibCase{"egout", 0, 0.9}, MiplibCase{"bell5", 0, 0.9},
                                           MiplibCase{"bell3a", 0, 0.9}, MiplibCase{"egout", 0, 0.9, true},
                                           MiplibCase{"bell5", 0, 0.9, true}),
                         [](const ::testing::TestParamInfo<MiplibCase> &i) {
                           return std::string(i.param.name) + (i.param.linear       ? "_qconstr_linear"
                                                               : i.param.qfrac > 0 ? "_qconstr"
                                                               : i.param.makepsd ? "_makepsd"
                                                                                 : "_keepq");
                         });

}  // namespace
