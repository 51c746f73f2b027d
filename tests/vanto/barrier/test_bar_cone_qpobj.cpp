// VNTbaropt and VNTqpopt on problems with quadratic constraints and a
// quadratic objective, with presolve on and off: small models read from LP
// files whose optima are derived by hand, and Maros-Meszaros QPs given a
// quadratic constraint that cannot bind, checked against the same QP solved
// without it and against the published optimum.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct env_guard {
  VNTENVptr env = nullptr;
  env_guard() {
    int st = 0;
    env = VNTopenVANTO(&st);
  }
  ~env_guard() {
    if (env) VNTcloseVANTO(&env);
  }
};

// A model in LP format, its optimum and optimal point derived by hand, and
// its constraints evaluated by the test itself (each g(x) <= 0 at a
// feasible point) with the objective.
struct lp_case {
  const char *name;
  const char *text;
  double optimum;
  std::vector<double> point;
  std::function<double(const double *)> objective;
  std::vector<std::function<double(const double *)>> constraints;
};

const std::vector<lp_case> &lp_cases() {
  static const std::vector<lp_case> cases = {
      // x = y = 1/2 on the row (gradient (1.5, 1.5) = 1.5 (1, 1)); the
      // disk does not bind.
      {"objective and disk, the row binding",
       "Minimize\n obj: x + y + [ x ^ 2 + y ^ 2 ] / 2\nSubject To\n c1: x + y >= 1\n"
       " q1: [ x ^ 2 + y ^ 2 ] <= 4\nBounds\n x free\n y free\nEnd\n",
       1.25,
       {0.5, 0.5},
       [](const double *x) { return x[0] + x[1] + (x[0] * x[0] + x[1] * x[1]) / 2; },
       {[](const double *x) { return 1 - x[0] - x[1]; }, [](const double *x) { return x[0] * x[0] + x[1] * x[1] - 4; }}},
      // The same, maximized with every sign turned: the optimum negated.
      {"maximized",
       "Maximize\n obj: - x - y - [ x ^ 2 + y ^ 2 ] / 2\nSubject To\n c1: x + y >= 1\n"
       " q1: [ x ^ 2 + y ^ 2 ] <= 4\nBounds\n x free\n y free\nEnd\n",
       -1.25,
       {0.5, 0.5},
       [](const double *x) { return -x[0] - x[1] - (x[0] * x[0] + x[1] * x[1]) / 2; },
       {[](const double *x) { return 1 - x[0] - x[1]; }, [](const double *x) { return x[0] * x[0] + x[1] * x[1] - 4; }}},
      // The free minimum (1, 1) lies outside the unit disk: on its boundary
      // at x = y = 1/sqrt(2), -sqrt(2) + 1/2.
      {"objective and disk, the disk binding",
       "Minimize\n obj: - x - y + [ x ^ 2 + y ^ 2 ] / 2\nSubject To\n"
       " q1: [ x ^ 2 + y ^ 2 ] <= 1\nBounds\n x free\n y free\nEnd\n",
       0.5 - std::sqrt(2.0),
       {1 / std::sqrt(2.0), 1 / std::sqrt(2.0)},
       [](const double *x) { return -x[0] - x[1] + (x[0] * x[0] + x[1] * x[1]) / 2; },
       {[](const double *x) { return x[0] * x[0] + x[1] * x[1] - 1; }}},
      // An ellipse with a linear term: min x + y over x^2 + 2 y^2 + y <= 2.
      // Multiplier rule: 1 = 2 l x, 1 = l (4 y + 1), so x = 2 y + 1/2; on the
      // boundary 6 y^2 + 3 y - 7/4 = 0, y = (-3 - sqrt(51)) / 12.
      {"linear objective, ellipse with a linear term",
       "Minimize\n obj: x + y\nSubject To\n q1: y + [ x ^ 2 + 2 y ^ 2 ] <= 2\nBounds\n x free\n y free\nEnd\n",
       3 * (-3 - std::sqrt(51.0)) / 12 + 0.5,
       {2 * (-3 - std::sqrt(51.0)) / 12 + 0.5, (-3 - std::sqrt(51.0)) / 12},
       [](const double *x) { return x[0] + x[1]; },
       {[](const double *x) { return x[1] + x[0] * x[0] + 2 * x[1] * x[1] - 2; }}},
      // A product in the objective: (x - y)^2 / 2 + x + 2 y over x, y >= 0
      // with x + y >= 2 and a disk that does not bind. On the row, with
      // y = 2 - x: 2 (x - 1)^2 - x + 4, least at x = 5/4: 2.875.
      {"objective with a product",
       "Minimize\n obj: x + 2 y + [ x ^ 2 - 2 x * y + y ^ 2 ] / 2\nSubject To\n c1: x + y >= 2\n"
       " q1: [ x ^ 2 + y ^ 2 ] <= 10\nEnd\n",
       2.875,
       {1.25, 0.75},
       [](const double *x) { return x[0] + 2 * x[1] + (x[0] - x[1]) * (x[0] - x[1]) / 2; },
       {[](const double *x) { return 2 - x[0] - x[1]; }, [](const double *x) { return x[0] * x[0] + x[1] * x[1] - 10; },
        [](const double *x) { return -x[0]; }, [](const double *x) { return -x[1]; }}},
  };
  return cases;
}

std::string write_model(const lp_case &c, int k) {
  const std::string path = ::testing::TempDir() + "cone_qpobj_" + std::to_string(k) + ".lp";
  std::ofstream(path) << c.text;
  return path;
}

TEST(ConeQuadraticObjective, SolvesWithPresolveOnAndOff) {
  env_guard g;
  ASSERT_NE(g.env, nullptr);
  VNTENVptr env = g.env;
  using opt_fn = int (*)(VNTENVptr, VNTLPptr);
  const struct {
    const char *name;
    opt_fn run;
  } entries[] = {{"VNTbaropt", VNTbaropt}, {"VNTqpopt", VNTqpopt}};
  int k = 0;
  for (const lp_case &c : lp_cases()) {
    const std::string path = write_model(c, k++);
    for (const auto &e : entries)
      for (int preind : {1, 0}) {
        SCOPED_TRACE(std::string(c.name) + ", " + e.name + (preind ? ", presolve on" : ", presolve off"));
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        int st = 0;
        VNTLPptr lp = VNTcreateprob(env, &st, "m");
        ASSERT_EQ(st, 0);
        ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
        ASSERT_EQ(VNTgetnumcols(env, lp), 2);
        EXPECT_EQ(e.run(env, lp), 0);
        EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
        double obj = 0, x[2] = {0, 0};
        EXPECT_EQ(VNTgetobjval(env, lp, &obj), 0);
        EXPECT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
        EXPECT_NEAR(obj, c.optimum, 1e-6);
        EXPECT_NEAR(c.objective(x), c.optimum, 1e-6) << "x " << x[0] << " " << x[1];
        for (size_t i = 0; i < c.constraints.size(); ++i) EXPECT_LE(c.constraints[i](x), 1e-6) << "constraint " << i;
        // Along a curved boundary the point moves with the square root of
        // the objective's error.
        EXPECT_NEAR(x[0], c.point[0], 1e-3);
        EXPECT_NEAR(x[1], c.point[1], 1e-3);
        VNTfreeprob(env, &lp);
      }
    std::remove(path.c_str());
  }
}

// ---- Maros-Meszaros QPs with a quadratic constraint that cannot bind ----

const char *const kQps[] = {"hs21", "hs35", "hs35mod", "genhs28", "hs118", "qafiro", "dualc1", "qgfrdxpn"};

std::vector<optimal_row> qp_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "qp")
      for (const char *n : kQps)
        if (r.name == n) out.push_back(r);
  return out;
}

class QcpObjectiveData : public ::testing::TestWithParam<optimal_row> {};

TEST_P(QcpObjectiveData, InactiveDiskKeepsTheQpOptimum) {
  const optimal_row &row = GetParam();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  const std::string path = dir + "/" + row.file;
  env_guard g;
  ASSERT_NE(g.env, nullptr);
  VNTENVptr env = g.env;
  int st = 0;
  // The QP alone, by the barrier.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, 0), 0);
  VNTLPptr qp = VNTcreateprob(env, &st, "qp");
  ASSERT_EQ(VNTreadcopyprob(env, qp, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTqpopt(env, qp), 0);
  ASSERT_EQ(VNTgetstat(env, qp), VNT_STAT_OPTIMAL);
  const int n = VNTgetnumcols(env, qp);
  std::vector<double> xq(size_t(n), 0.0);
  double zq = 0;
  ASSERT_EQ(VNTgetobjval(env, qp, &zq), 0);
  ASSERT_EQ(VNTgetx(env, qp, xq.data(), 0, n - 1), 0);
  VNTfreeprob(env, &qp);
  const double constant = mps_objective_constant(path), ref = row.optimum();
  EXPECT_LE(std::fabs(zq + constant - ref) / std::fmax(1.0, std::fabs(ref)), 1e-6);
  // A ball around the origin a hundred times wider than the QP's optimal
  // point: sum x_j^2 <= 100 (|x*|^2 + 1).
  double r2 = 1.0;
  for (double v : xq) r2 += v * v;
  std::vector<int> idx(static_cast<size_t>(n));
  std::vector<double> ones(size_t(n), 1.0);
  for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
  for (int preind : {1, 0})
    for (int entry : {0, 1}) {
      SCOPED_TRACE(std::string(entry ? "VNTqpopt" : "VNTbaropt") + (preind ? ", presolve on" : ", presolve off"));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      VNTLPptr lp = VNTcreateprob(env, &st, "qcp");
      ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
      ASSERT_EQ(VNTaddqconstr(env, lp, 0, n, 100.0 * r2, 'L', nullptr, nullptr, idx.data(), idx.data(), ones.data(),
                              "ball"),
                0);
      EXPECT_EQ(entry ? VNTqpopt(env, lp) : VNTbaropt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      double z = 0;
      EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_LE(std::fabs(z - zq) / std::fmax(1.0, std::fabs(zq)), 1e-5) << "objective " << z << " QP " << zq;
      std::vector<double> x(size_t(n), 0.0);
      EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      double s = 0;
      for (double v : x) s += v * v;
      EXPECT_LE(s, 100.0 * r2 * (1 + 1e-6));
      VNTfreeprob(env, &lp);
    }
}

INSTANTIATE_TEST_SUITE_P(MarosMeszaros, QcpObjectiveData, ::testing::ValuesIn(qp_rows()),
                         [](const auto &i) { return i.param.name; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QcpObjectiveData);

}  // namespace
