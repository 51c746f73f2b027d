// Huge finite numbers in the data: max x0 + x1 + x2 s.t. x0 + x1 + x2 <=
// 2.5, x0 - x1 >= -1, 0 <= x <= 4, with one value made huge. An optimizer
// either refuses the data (naming the value), reports a status that claims
// no optimum, or answers optimal at a point that holds on the user's
// problem, with the true optimum; never "optimal" at a point that breaks a
// row, nor with a NaN objective.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "vanto/vanto.h"

namespace {

void collect(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }

struct HugeCase {
  const char *what;
  double a00 = 1, c0 = 1;  // coefficient of x0 in the first row, cost of x0
  double extra_a = 0, extra_c = 0;  // a fourth column fixed at 0: its entry in row 0, its cost
  const char *value = "";           // the text that a refusal names
};

// The optimum of the model without the huge value's effect: x0 carries its
// cost c0 up to the row's limit (2.5 continuous, 2 integer), else x1 + x2.
double true_optimum(const HugeCase &c, bool mip) {
  const double cap = mip ? 2.0 : 2.5;
  if (c.a00 > 1) return cap;  // x0 = 0: x1 + x2 <= 2.5 (2 integral)
  return c.c0 >= 1 ? c.c0 * cap : cap;
}

// Largest violation of a row or bound at x, relative to the row's largest
// term (at least 1), computed from the model as the test builds it.
double violation(const HugeCase &c, const std::vector<double> &x) {
  const double a[2][4] = {{c.a00, 1, 1, c.extra_a}, {1, -1, 0, 0}};
  double worst = 0;
  for (int i = 0; i < 2; ++i) {
    double act = 0, size = 1;
    for (int j = 0; j < int(x.size()); ++j) {
      if (x[size_t(j)] == 0) continue;
      act += a[i][j] * x[size_t(j)];
      size = std::fmax(size, std::fabs(a[i][j] * x[size_t(j)]));
    }
    const double v = i == 0 ? act - 2.5 : -1 - act;
    worst = std::fmax(worst, std::isnan(v) ? INFINITY : v / size);
  }
  for (size_t j = 0; j < x.size(); ++j) {
    const double ub = j < 3 ? 4 : 0;
    worst = std::fmax(worst, std::fmax(-x[j], x[j] - ub));
  }
  return worst;
}

TEST(HugeData, NoOptimumAtABrokenPoint) {
  const HugeCase cases[] = {
      {"coefficient 1e14", 1e14, 1, 0, 0, ""},
      {"coefficient 1e100", 1e100, 1, 0, 0, "1e+100"},
      {"coefficient 1e300", 1e300, 1, 0, 0, "1e+300"},
      {"cost 1e60", 1, 1e60, 0, 0, "1e+60"},
      {"cost 1e300", 1, 1e300, 0, 0, "1e+300"},
      {"largest double in the matrix", 1, 1, DBL_MAX, 0, "1.79769e+308"},
      {"largest double as a cost", 1, 1, 1, DBL_MAX, "1.79769e+308"},
  };
  const int methods[] = {VNT_ALG_AUTOMATIC, VNT_ALG_PRIMAL, VNT_ALG_DUAL, VNT_ALG_BARRIER};
  for (const HugeCase &c : cases)
    for (int datacheck : {0, 1})
      for (bool mip : {false, true})
        for (int method : methods) {
          SCOPED_TRACE(std::string(c.what) + (mip ? " MIP" : " LP") + " method " + std::to_string(method) +
                       " data check " + std::to_string(datacheck));
          int st = 0;
          VNTENVptr env = VNTopenVANTO(&st);
          ASSERT_EQ(st, 0);
          std::string errors;
          VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
          ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
          ASSERT_EQ(VNTaddfuncdest(env, err, &errors, collect), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, datacheck), 0);
          ASSERT_EQ(VNTsetintparam(env, mip ? VNT_PARAM_STARTALG : VNT_PARAM_LPMETHOD, method), 0);
          VNTLPptr lp = VNTcreateprob(env, &st, "huge");
          const bool extra = c.extra_a != 0 || c.extra_c != 0;
          const int n = extra ? 4 : 3;
          const double obj[4] = {c.c0, 1, 1, c.extra_c}, lb[4] = {0, 0, 0, 0}, ub[4] = {4, 4, 4, 0};
          const int beg[2] = {0, 4};
          const int ind[6] = {0, 1, 2, 3, 0, 1};
          const double val[6] = {c.a00, 1, 1, c.extra_a, 1, -1};
          const double rhs[2] = {2.5, -1};
          int rc = VNTnewcols(env, lp, n, obj, lb, ub, mip ? "IIII" : nullptr, nullptr);
          if (rc == 0) {
            // Without the fourth column its entry is left out of the row.
            const int ind3[5] = {0, 1, 2, 0, 1};
            const double val3[5] = {c.a00, 1, 1, 1, -1};
            const int beg3[2] = {0, 3};
            rc = extra ? VNTaddrows(env, lp, 0, 2, 6, rhs, "LG", beg, ind, val, nullptr, nullptr)
                       : VNTaddrows(env, lp, 0, 2, 5, rhs, "LG", beg3, ind3, val3, nullptr, nullptr);
          }
          if (rc == 0) rc = VNTchgobjsen(env, lp, VNT_MAX);
          if (rc == 0) rc = mip ? VNTmipopt(env, lp) : VNTlpopt(env, lp);
          if (rc != 0) {
            // Refused where it entered or at the optimizer: the message names
            // the value.
            EXPECT_EQ(rc, VNTERR_DBL_MAX) << errors;
            EXPECT_NE(errors.find(c.value), std::string::npos) << errors;
            EXPECT_NE(c.value[0], '\0') << "refused: " << errors;
          } else {
            const int stat = VNTgetstat(env, lp);
            // x = 0 is a solution.
            EXPECT_NE(stat, VNT_STAT_INFEASIBLE);
            EXPECT_NE(stat, VNT_STAT_INForUNBD);
            EXPECT_NE(stat, VNTMIP_INFEASIBLE);
            EXPECT_NE(stat, VNTMIP_INForUNBD);
            if (stat == VNT_STAT_OPTIMAL || stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) {
              std::vector<double> x(size_t(n), NAN);
              double objval = NAN;
              ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
              ASSERT_EQ(VNTgetobjval(env, lp, &objval), 0);
              EXPECT_LE(violation(c, x), 1e-6) << x[0] << " " << x[1] << " " << x[2];
              EXPECT_NEAR(objval, true_optimum(c, mip), 1e-6 * std::fmax(1.0, std::fabs(true_optimum(c, mip))));
            }
          }
          VNTfreeprob(env, &lp);
          VNTcloseVANTO(&env);
        }
}

// A MIP whose integer x0 has a huge coefficient in the first row: x0 must
// be 0, and x = (0, 1, 1) is optimal (2). A presolve that takes the ratio of
// a small value to the huge one for an integer (2.5 / 1e12) makes the row
// an equality that no integer point meets and ends "infeasible".
TEST(HugeData, MipWithAHugeCoefficientIsNotInfeasible) {
  struct Setting {
    const char *what;
    int preind, reduce;
  } settings[] = {{"presolve", 1, 3}, {"primal reductions", 1, 1}, {"dual reductions", 1, 2},
                  {"no reductions", 1, 0}, {"presolve off", 0, 3}};
  for (double a : {1e11, 1e12, 1e14, 1e16, 1e19})
    for (const Setting &set : settings) {
      SCOPED_TRACE(std::string(set.what) + " coefficient " + std::to_string(a));
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, set.preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, set.reduce), 0);
      VNTLPptr lp = VNTcreateprob(env, &st, "huge");
      const double obj[3] = {1, 1, 1}, lb[3] = {0, 0, 0}, ub[3] = {4, 4, 4};
      const int beg[2] = {0, 3}, ind[5] = {0, 1, 2, 0, 1};
      const double val[5] = {a, 1, 1, 1, -1}, rhs[2] = {2.5, -1};
      ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "III", nullptr), 0);
      ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 5, rhs, "LG", beg, ind, val, nullptr, nullptr), 0);
      ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      // Optimal at a point that holds, or the report that the optimum found
      // breaks the user's rows (an optimum the tolerances let lean on x0 a
      // hair below 0).
      const int stat = VNTgetstat(env, lp);
      ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL || stat == VNTMIP_OPTIMAL_INFEAS) << stat;
      std::vector<double> x(3, NAN);
      double objval = NAN;
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
      ASSERT_EQ(VNTgetobjval(env, lp, &objval), 0);
      if (stat != VNTMIP_OPTIMAL_INFEAS) {
        const HugeCase c{"", a};
        EXPECT_LE(violation(c, x), 1e-6) << x[0] << " " << x[1] << " " << x[2];
        EXPECT_NEAR(objval, x[0] + x[1] + x[2], 1e-6);
      }
      // With the bound of x0 strengthened to 0 the answer is the optimum.
      if (set.preind && (set.reduce & 1)) {
        EXPECT_NEAR(objval, 2.0, 1e-9);
      }
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
}

// A ranged row with a coefficient at the infinity of the bounds: max
// -1e20 x0 s.t. -1e20 <= 1e20 x0 <= 0, 1e-300 x0 <= 0, x0 >= 1 has no
// solution (the first row needs x0 <= 0). The row's scale factor is far from
// 1, and its range is kept in the user's units: a check of the point that
// scaled the range as well let x0 = 1 pass as optimal.
TEST(HugeData, RangedRowWithAHugeCoefficientIsNotOptimal) {
  for (int datacheck : {0, 1})
    for (int method : {VNT_ALG_AUTOMATIC, VNT_ALG_PRIMAL, VNT_ALG_DUAL, VNT_ALG_BARRIER}) {
      SCOPED_TRACE("method " + std::to_string(method) + " data check " + std::to_string(datacheck));
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, datacheck), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, method), 0);
      VNTLPptr lp = VNTcreateprob(env, &st, "huge");
      const double obj[1] = {-1e20}, lb[1] = {1}, ub[1] = {DBL_MAX}, rhs[2] = {-1e20, 0}, rng[2] = {1e20, 0};
      const double val[2] = {1e20, 1e-300};
      const int beg[1] = {0}, cnt[1] = {2}, ind[2] = {0, 1};
      ASSERT_EQ(VNTcopylp(env, lp, 1, 2, VNT_MAX, obj, rhs, "RL", beg, cnt, ind, val, lb, ub, rng), 0);
      const int rc = VNTlpopt(env, lp);
      if (rc != 0) {
        EXPECT_EQ(rc, VNTERR_DBL_MAX);
      } else if (VNTgetstat(env, lp) == VNT_STAT_OPTIMAL) {
        double x = NAN;
        ASSERT_EQ(VNTgetx(env, lp, &x, 0, 0), 0);
        ADD_FAILURE() << "optimal at x0 = " << x << ", where the first row's activity is " << 1e20 * x;
      }
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
}

// The same huge values through VNTqpopt and VNThybnetopt: refused with the
// value named, or no optimal status at a point that breaks a row.
TEST(HugeData, QpAndNetworkEntriesConfirmTheirOptimum) {
  const struct {
    const char *what;
    double a00, c0;
    const char *value;
  } cases[] = {{"coefficient 1e14", 1e14, 1, ""}, {"coefficient 1e100", 1e100, 1, "1e+100"}, {"cost 1e60", 1, 1e60, "1e+60"}};
  const struct {
    const char *what;
    int (*run)(VNTENVptr, VNTLPptr);
  } entries[] = {{"VNTqpopt", [](VNTENVptr e, VNTLPptr l) { return VNTqpopt(e, l); }},
                 {"VNThybnetopt primal", [](VNTENVptr e, VNTLPptr l) { return VNThybnetopt(e, l, VNT_ALG_PRIMAL); }},
                 {"VNThybnetopt dual", [](VNTENVptr e, VNTLPptr l) { return VNThybnetopt(e, l, VNT_ALG_DUAL); }}};
  for (const auto &c : cases)
    for (const auto &entry : entries) {
      SCOPED_TRACE(std::string(c.what) + " " + entry.what);
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      ASSERT_EQ(st, 0);
      std::string errors;
      VNTCHANNELptr res = nullptr, warn = nullptr, err = nullptr, log = nullptr;
      ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
      ASSERT_EQ(VNTaddfuncdest(env, err, &errors, collect), 0);
      VNTLPptr lp = VNTcreateprob(env, &st, "huge");
      const double obj[3] = {c.c0, 1, 1}, lb[3] = {0, 0, 0}, ub[3] = {4, 4, 4};
      const int beg[2] = {0, 3}, ind[5] = {0, 1, 2, 0, 1};
      const double val[5] = {c.a00, 1, 1, 1, -1}, rhs[2] = {2.5, -1};
      ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, nullptr, nullptr), 0);
      ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 5, rhs, "LG", beg, ind, val, nullptr, nullptr), 0);
      ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
      const int rc = entry.run(env, lp);
      if (rc != 0) {
        EXPECT_EQ(rc, VNTERR_DBL_MAX) << errors;
        EXPECT_NE(c.value[0], '\0') << "refused: " << errors;
        EXPECT_NE(errors.find(c.value), std::string::npos) << errors;
      } else if (VNTgetstat(env, lp) == VNT_STAT_OPTIMAL) {
        std::vector<double> x(3, NAN);
        ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
        const HugeCase h{"", c.a00, c.c0};
        EXPECT_LE(violation(h, x), 1e-6) << x[0] << " " << x[1] << " " << x[2];
      }
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
}

}  // namespace
