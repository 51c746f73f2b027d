// The node LPs of the search end without the measure in the user's terms
// (and on their updated factor) while their tolerances hold. An integral
// node LP is measured before its point becomes an incumbent: on dsbmip a
// node LP whose scaled solution met every tolerance violated a row of the
// model by 2.3e-4 unscaled, and the search reported that point as optimal.
//
// The root LP and every other source of an incumbent meet the same check:
// with presolve off, gen's root LP ended integral with its row SEGS6212
// (-140 XON.6.21 + ZS.6.212 <= 0) 1e-5 over its side, 7e-8 in the scaled
// problem, and the search reported that point as optimal. The answers are
// checked on the file as read independently (mip_check.h).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "mip_check.h"
#include "prob_bigm.h"

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"
#include "../mip_pointcheck.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"

namespace {

class IncumbentCheckMiplib : public ::testing::TestWithParam<const char *> {};

TEST_P(IncumbentCheckMiplib, OptimaMeetTheModel) {
  const std::string dir = vanto_data_dir();
  const std::string name = GetParam();
  if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
  double optimum = 0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.name == name && r.known()) optimum = r.optimum(), known = true;
  ASSERT_TRUE(known) << name;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + name + ".mps").c_str(), nullptr), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> x(static_cast<size_t>(n));
  double z = 0;
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_TRUE(mip_test_point_check(env, lp, x.data(), z));
  EXPECT_NEAR(z, optimum, 1e-4 * std::max(1.0, std::fabs(optimum)));
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Models, IncumbentCheckMiplib, ::testing::Values("dsbmip", "bell5", "egout", "p0282", "vpm2"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

// A lazy-constraint callback that adds nothing: the search cannot tell
// what it would refuse, so a point is not repaired by a solve over the
// model's rows alone.
int VNTAPI accept_all(VNTCENVptr, void *, int, void *, int *useraction) {
  *useraction = 0;
  return 0;
}

// The names of the problem's columns in order (empty when one cannot be
// read).
std::vector<std::string> column_names(VNTENVptr env, VNTLPptr lp) {
  std::vector<std::string> names;
  for (int j = 0; j < VNTgetnumcols(env, lp); ++j) {
    char buf[256], *p = nullptr;
    int surplus = 0;
    if (VNTgetcolname(env, lp, &p, buf, int(sizeof buf), &surplus, j, j) != 0) return {};
    names.emplace_back(p);
  }
  return names;
}

class UnscaledIncumbentMiplib : public ::testing::TestWithParam<const char *> {};

// Presolve off and on, with and without a lazy-constraint callback, on 1
// and 4 threads, the model as stated, with the convex diagonal
// h_j x_j^2 / 2 added (h_j twice the cost's magnitude over the column's
// range, at least 0.1; a MIQP) and with its big-M rows written as
// indicator constraints: an optimal answer meets the file, and a point the
// search could not repair is reported as optimal with unscaled
// infeasibilities (115), never as optimal. The MIQP's optima agree within
// the gap. With indicator constraints and presolve off the root's integral
// point had SEGS6212 1e-5 over its side, and the repair (integer columns
// fixed, an unscaled LP) refused models with indicator constraints: 115.
TEST_P(UnscaledIncumbentMiplib, AnswerMeetsTheFile) {
  const std::string dir = vanto_data_dir();
  const std::string name = GetParam(), file = dir + "/miplib/" + name + ".mps";
  if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
  double optimum = NAN;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.name == name && r.known()) optimum = r.optimum();
  ASSERT_FALSE(std::isnan(optimum)) << name;
  const mps_model model = mps_read(file);
  ASSERT_TRUE(model.error.empty()) << model.error;
  const size_t n = model.obj.size();
  struct setting {
    int preind;
    bool lazycb, quadratic, indicators;
  };
  double quadfirst = NAN;
  for (const setting c : {setting{0, false, false, false}, setting{1, false, false, false},
                          setting{0, true, false, false}, setting{0, false, true, false},
                          setting{1, false, true, false}, setting{0, false, false, true}})
    for (int threads : std::vector<int>{1, 4}) {
      SCOPED_TRACE(name + " presolve " + std::to_string(c.preind) + " lazy callback " + std::to_string(c.lazycb) +
                   " quadratic " + std::to_string(c.quadratic) + " indicators " + std::to_string(c.indicators) +
                   " threads " + std::to_string(threads));
      int st = 0;
      VNTENVptr env = VNTopenVANTO(&st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
      if (c.lazycb) {
        ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, accept_all, nullptr), 0);
      }
      VNTLPptr lp = VNTcreateprob(env, &st, name.c_str());
      ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
      ASSERT_EQ(size_t(VNTgetnumcols(env, lp)), n);
      if (c.indicators) {
        ASSERT_GT(prob_bigm_to_indicators(env, lp), 0);
      }
      const std::vector<std::string> names = column_names(env, lp);
      ASSERT_EQ(names.size(), n);
      std::vector<double> diag(n, 0.0);
      if (c.quadratic) {
        for (size_t j = 0; j < n; ++j) {
          const size_t k = size_t(model.colindex.at(names[j]));
          const double lo = model.lb[k], up = model.ub[k];
          const double range = std::isfinite(lo) && std::isfinite(up) ? up - lo : 10.0;
          diag[j] = std::max(0.1, 2.0 * std::fabs(model.obj[k]) / std::max(1.0, range)) * (model.maximize ? -1 : 1);
        }
        ASSERT_EQ(VNTcopyqpsep(env, lp, diag.data()), 0);
      }
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL || stat == VNTMIP_OPTIMAL_INFEAS) << stat;
      std::vector<double> x(n);
      double z = NAN, bound = NAN;
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(n) - 1), 0);
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
      const mip_check_result r = mip_check_point(model, names, x, c.quadratic ? NAN : z);
      if (c.lazycb) EXPECT_TRUE(r.ok || stat == VNTMIP_OPTIMAL_INFEAS) << stat << ": " << r.why;
      else EXPECT_TRUE(r.ok && stat != VNTMIP_OPTIMAL_INFEAS) << stat << ": " << r.why;
      if (c.quadratic) {
        double quad = 0;
        for (size_t j = 0; j < n; ++j) quad += diag[j] * x[j] * x[j];
        EXPECT_NEAR(r.objective + 0.5 * quad, z, 1e-6 * (1 + std::fabs(z)));
        if (std::isnan(quadfirst)) quadfirst = z;
        EXPECT_NEAR(z, quadfirst, 2e-4 * std::fabs(quadfirst));
      } else {
        EXPECT_EQ(mip_check_record(mip_answer::optimal, model.maximize, z, bound, optimum, 1e-4, 1e-6), "");
      }
      VNTfreeprob(env, &lp);
      VNTcloseVANTO(&env);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, UnscaledIncumbentMiplib, ::testing::Values("gen"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

// A model solved as a continuous one first and given its integer columns
// afterwards: the simplex and the QP solve leave their scaling on the
// problem, and the search read it in scaled units. A MILP of the file is
// solved as an LP (VNTchgprobtype to LP, VNTlpopt, its column types given
// back): p0033 ended "optimal" at 3095 (optimum 3089), vpm2 and misc03
// "infeasible". A QP of the file is solved by VNTqpopt and the columns
// integral at its optimum become integer, so the MIQP has the published
// QP optimum: primalc1 ended "optimal" at 411.9 (optimum -6155.25) with its
// values in scaled terms. The answer is checked on the file as read
// independently.
struct continuous_first {
  const char *set, *name;
};
void PrintTo(const continuous_first &c, std::ostream *os) { *os << c.name; }

class ContinuousFirst : public ::testing::TestWithParam<continuous_first> {};

TEST_P(ContinuousFirst, SearchMeetsTheFileAndTheOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "data sets not found (VANTO_DATA_DIR)";
  const continuous_first c = GetParam();
  const bool quadratic = std::string(c.set) == "qp";
  optimal_row row;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == c.set && r.name == c.name) row = r;
  ASSERT_TRUE(row.known()) << c.name;
  const std::string file = dir + "/" + row.file;
  const mps_model model = mps_read(file);
  ASSERT_TRUE(model.error.empty()) << model.error;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-6), 0);
  VNTLPptr lp = VNTcreateprob(env, &st, c.name);
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  const int n = VNTgetnumcols(env, lp);
  std::vector<int> all(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) all[size_t(j)] = j;
  std::string ctype(static_cast<size_t>(n), 'C');
  std::vector<double> x(static_cast<size_t>(n));
  if (quadratic) {
    ASSERT_EQ(VNTqpopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    int integral = 0;
    for (int j = 0; j < n; ++j)
      if (std::fabs(x[size_t(j)] - std::round(x[size_t(j)])) <= 1e-9) ctype[size_t(j)] = 'I', ++integral;
    ASSERT_GT(integral, 0);
  } else {
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
    ASSERT_EQ(VNTlpopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  ASSERT_EQ(VNTchgctype(env, lp, n, all.data(), ctype.data()), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
  double z = NAN, bound = NAN;
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
  // The checker reads no quadratic objective: a MIQP's value is compared
  // with the record alone.
  const mip_check_result r = mip_check_point(model, column_names(env, lp), x, quadratic ? NAN : z);
  EXPECT_TRUE(r.ok) << r.why;
  // The file knows the MILP's integer columns; the MIQP's are made here.
  for (int j = 0; j < n; ++j) {
    const double frac = ctype[size_t(j)] == 'C' ? 0.0 : std::fabs(x[size_t(j)] - std::round(x[size_t(j)]));
    EXPECT_LE(frac, 1e-5) << "column " << j << " = " << x[size_t(j)];
  }
  const double constant = quadratic ? mps_objective_constant(file) : 0.0;
  EXPECT_EQ(mip_check_record(mip_answer::optimal, model.maximize, z + constant, bound + constant, row.optimum(), 1e-6,
                             1e-6, 1e-6),
            "");
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(Models, ContinuousFirst,
                         ::testing::Values(continuous_first{"miplib", "p0033"}, continuous_first{"miplib", "vpm2"},
                                           continuous_first{"miplib", "misc03"}, continuous_first{"miplib", "egout"},
                                           continuous_first{"qp", "primalc1"}, continuous_first{"qp", "primalc8"}),
                         [](const ::testing::TestParamInfo<continuous_first> &i) { return std::string(i.param.name); });

}  // namespace
