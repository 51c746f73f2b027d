// Integer columns whose bounds are not integral (here [0.1, 10]) tied by
// equality rows, through VNTmipopt with presolve on and off: both prove the
// optimum found by enumerating the model's integer points, and the point
// returned is feasible in the model as given (rows, the user's bounds,
// integrality) with that objective recomputed here; the rounding of the
// bounds is announced once per solve. The linear and the quadratic
// objective go through different presolve paths, so each model is solved
// with both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

struct IntBoundsModel {
  const char *name;
  int ncols;
  std::vector<std::vector<double>> rows;  // dense coefficients, one row each, all equalities
  std::vector<double> rhs;
  std::vector<double> obj;
  std::vector<double> qdiag;  // empty for a MILP; the objective adds 1/2 sum q_j x_j^2
};

constexpr double kLb = 0.1, kUb = 10.0;

double objective(const IntBoundsModel &m, const std::vector<double> &x) {
  double v = 0.0;
  for (int j = 0; j < m.ncols; ++j) {
    v += m.obj[size_t(j)] * x[size_t(j)];
    if (!m.qdiag.empty()) v += 0.5 * m.qdiag[size_t(j)] * x[size_t(j)] * x[size_t(j)];
  }
  return v;
}

// Empty when x meets every row, the user's bounds and integrality.
std::string infeasibility(const IntBoundsModel &m, const std::vector<double> &x) {
  for (int j = 0; j < m.ncols; ++j) {
    const double v = x[size_t(j)];
    if (v < kLb - 1e-6 || v > kUb + 1e-6) return "column " + std::to_string(j) + " outside its bounds";
    if (std::fabs(v - std::round(v)) > 1e-6) return "column " + std::to_string(j) + " not integral";
  }
  for (size_t i = 0; i < m.rows.size(); ++i) {
    double a = 0.0;
    for (int j = 0; j < m.ncols; ++j) a += m.rows[i][size_t(j)] * x[size_t(j)];
    if (std::fabs(a - m.rhs[i]) > 1e-6) return "row " + std::to_string(i) + " violated";
  }
  return "";
}

// The optimum by enumeration of the integer points within the bounds
// (1..10 for every column); +inf when none meets the rows.
double enumerated_optimum(const IntBoundsModel &m) {
  std::vector<double> x(size_t(m.ncols), std::ceil(kLb));
  double best = INFINITY;
  for (;;) {
    if (infeasibility(m, x).empty()) best = std::min(best, objective(m, x));
    int j = 0;
    while (j < m.ncols && x[size_t(j)] + 1.0 > kUb) x[size_t(j++)] = std::ceil(kLb);
    if (j == m.ncols) return best;
    x[size_t(j)] += 1.0;
  }
}

class MipPresolveIntBounds : public ProbEnv {};

TEST_F(MipPresolveIntBounds, EqualityTiedColumnsKeepOptimumAndFeasiblePoint) {
  // Rows that force columns off their lower bound 0.1 (x3 = 2 x0 - 11, or
  // x0 = 5 directly), and costs that drive other columns to it.
  const IntBoundsModel models[] = {
      {"one row, MILP", 5, {{-2, 0, 0, 1, 0}}, {-11}, {-1, -1, -2, 5, 4}, {}},
      {"one row, MIQP", 5, {{-2, 0, 0, 1, 0}}, {-11}, {-1, -1, -2, 5, 4}, {3, 3, 4, 1, 3}},
      {"two rows, MILP", 5, {{-2, -1, 0, 0, 2}, {3, -1, 0, -2, 0}}, {-14, -3}, {-3, -2, 4, -2, 0}, {}},
      {"two rows, MIQP", 5, {{-2, -1, 0, 0, 2}, {3, -1, 0, -2, 0}}, {-14, -3}, {-3, -2, 4, -2, 0}, {2, 2, 4, 1, 1}},
      {"three rows, MILP", 4, {{2, 0, 0, 2}, {-1, -3, 0, 0}, {-1, 0, 0, 0}}, {22, -8, -5}, {-3, 3, 3, 4}, {}},
      {"three rows, MIQP", 4, {{2, 0, 0, 2}, {-1, -3, 0, 0}, {-1, 0, 0, 0}}, {22, -8, -5}, {-3, 3, 3, 4}, {2, 1, 1, 4}},
  };
  for (const IntBoundsModel &m : models) {
    const double optimum = enumerated_optimum(m);
    ASSERT_LT(optimum, INFINITY) << m.name;
    for (const int presolve : {1, 0}) {
      SCOPED_TRACE(std::string(m.name) + (presolve ? ", presolve on" : ", presolve off"));
      int st = 0;
      VNTLPptr lp = VNTcreateprob(env, &st, "intbounds");
      ASSERT_EQ(st, 0);
      const std::vector<double> lb(size_t(m.ncols), kLb), ub(size_t(m.ncols), kUb);
      const std::string ctype(size_t(m.ncols), 'I');
      ASSERT_EQ(VNTnewcols(env, lp, m.ncols, m.obj.data(), lb.data(), ub.data(), ctype.c_str(), nullptr), 0);
      const std::string sense(m.rows.size(), 'E');
      ASSERT_EQ(VNTnewrows(env, lp, int(m.rows.size()), m.rhs.data(), sense.c_str(), nullptr, nullptr), 0);
      for (size_t i = 0; i < m.rows.size(); ++i)
        for (int j = 0; j < m.ncols; ++j) {
          if (m.rows[i][size_t(j)] != 0.0) {
            ASSERT_EQ(VNTchgcoef(env, lp, int(i), j, m.rows[i][size_t(j)]), 0);
          }
        }
      for (size_t j = 0; j < m.qdiag.size(); ++j) ASSERT_EQ(VNTchgqpcoef(env, lp, int(j), int(j), m.qdiag[j]), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, presolve), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODELIM, 5000), 0);
      warnings.clear();
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      int rounded = 0;
      for (const std::string &w : warnings) rounded += w.find("Non-integral bounds for integer variables rounded") != std::string::npos;
      EXPECT_EQ(rounded, 1);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      std::vector<double> x(size_t(m.ncols), 0.0);
      double obj = 0.0;
      if (VNTgetx(env, lp, x.data(), 0, m.ncols - 1) == 0 && VNTgetobjval(env, lp, &obj) == 0) {
        EXPECT_EQ(infeasibility(m, x), "");
        EXPECT_NEAR(objective(m, x), optimum, 1e-6);
        EXPECT_NEAR(obj, optimum, 1e-6);
      } else {
        ADD_FAILURE() << "no point";
      }
      VNTfreeprob(env, &lp);
    }
  }
}

}  // namespace
