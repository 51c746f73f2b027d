// The Maros-Meszaros set through VNTqpopt with presolve: QPMETHOD 1 and 2
// reach the status and objective of the run without presolve and take few
// iterations in the final QP run; QPMETHOD 0 (the barrier on the presolved
// problem, the separable form for a non-diagonal Q) reaches the published
// optimum with a solution that passes the independent KKT check, and
// refuses VALUES (not convex) with 5002, and so does the barrier without
// presolve, its point within the rows and bounds of the model file as the
// test reads it. The reductions per instance are printed for the benchmark
// notes.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data_model.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "qp_kkt_check.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct run_result {
  int rc = -1, stat = 0;
  double obj = 0;
  int itcnt = 0;
};

struct data_case {
  optimal_row row;
  int method;
  int threads = 0;  // VNT_PARAM_THREADS (0: automatic)
  int preind = 1;   // VNT_PARAM_PREIND
};
void PrintTo(const data_case &c, std::ostream *os) {
  *os << c.row.name << " method " << c.method << " threads " << c.threads << " presolve " << c.preind;
}

std::vector<data_case> cases(std::vector<int> methods, std::vector<int> threads = {0}, int preind = 1) {
  std::vector<data_case> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "qp")
      for (int m : methods)
        for (int t : threads) out.push_back({r, m, t, preind});
  return out;
}

std::string test_name(const data_case &c) {
  std::string n = c.row.name + "_m" + std::to_string(c.method);
  if (c.threads) n += "_t" + std::to_string(c.threads);
  if (!c.preind) n += "_nopresolve";
  for (char &ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
}

run_result solve(VNTENVptr env, const std::string &path, int method, int preind) {
  run_result r;
  int st = 0;
  VNTsetintparam(env, VNT_PARAM_PREIND, preind);
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, method);
  VNTLPptr lp = VNTcreateprob(env, &st, "qp");
  if (VNTreadcopyprob(env, lp, path.c_str(), nullptr) == 0) {
    r.rc = VNTqpopt(env, lp);
    r.stat = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &r.obj);
    r.itcnt = VNTgetitcnt(env, lp);
  }
  VNTfreeprob(env, &lp);
  return r;
}

class QpPresolveData : public ::testing::TestWithParam<data_case> {};

TEST_P(QpPresolveData, PresolveKeepsStatusAndObjective) {
  const data_case &c = GetParam();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  const std::string path = dir + "/" + c.row.file;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  const run_result off = solve(env, path, c.method, 0);
  const run_result on = solve(env, path, c.method, 1);
  EXPECT_EQ(on.rc, off.rc);
  if (off.stat == VNT_STAT_OPTIMAL || on.stat != VNT_STAT_OPTIMAL) {
    EXPECT_EQ(on.stat, off.stat);
  }
  if (on.stat == VNT_STAT_OPTIMAL && off.stat == VNT_STAT_OPTIMAL) {
    EXPECT_NEAR(on.obj, off.obj, 1e-6 * std::fmax(1.0, std::fabs(off.obj)));
  }
  // The presolved run may solve what the run without presolve leaves
  // unfinished (the primal method on mosarqp1); then to the published value.
  if (on.stat == VNT_STAT_OPTIMAL && off.stat != VNT_STAT_OPTIMAL) {
    const double obj = on.obj + mps_objective_constant(path), ref = c.row.optimum();
    EXPECT_LE(std::fabs(obj - ref) / std::fmax(1.0, std::fabs(ref)), 1e-6) << "objective " << obj;
  }
  std::printf("%s method %d: iterations %d without presolve, %d with\n", c.row.name.c_str(), c.method, off.itcnt,
              on.itcnt);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(MarosMeszaros, QpPresolveData, ::testing::ValuesIn(cases({1, 2})),
                         [](const auto &i) { return test_name(i.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QpPresolveData);

class QpBarrierData : public ::testing::TestWithParam<data_case> {};

TEST_P(QpBarrierData, SolvesToThePublishedOptimum) {
  const data_case &c = GetParam();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  const std::string path = dir + "/" + c.row.file;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTsetintparam(env, VNT_PARAM_QPMETHOD, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, c.threads);
  VNTsetintparam(env, VNT_PARAM_PREIND, c.preind);
  VNTLPptr lp = VNTcreateprob(env, &st, "qp");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  const int rc = VNTqpopt(env, lp);
  if (c.row.name == "values") {
    EXPECT_EQ(rc, VNTERR_Q_NOT_POS_DEF);
    EXPECT_EQ(VNTgetbaritcnt(env, lp), 0);
  } else {
    ASSERT_EQ(rc, 0);
    const int stat = VNTgetstat(env, lp);
    double obj = 0;
    VNTgetobjval(env, lp, &obj);
    obj += mps_objective_constant(path);
    const double ref = c.row.optimum();
    const double err = optimal_absolute(c.row.name) ? std::fabs(obj - ref)
                                                     : std::fabs(obj - ref) / std::fmax(1.0, std::fabs(ref));
    EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
    if (stat == VNT_STAT_OPTIMAL) {
      EXPECT_LE(err, 1e-6) << "objective " << obj << " reference " << ref;
      const qp_kkt_report k = qp_kkt_check(env, lp);
      EXPECT_LE(k.primal, 1e-6);
      EXPECT_LE(k.bounds, 1e-6);
      // The rows and bounds as the file states them, relative to 1 + |side|.
      const mps_model model = mps_read(path);
      ASSERT_TRUE(model.error.empty()) << model.error;
      const int n = VNTgetnumcols(env, lp);
      std::vector<double> x(static_cast<size_t>(n)), xf(model.obj.size(), 0.0);
      std::vector<std::string> names;
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      ASSERT_NO_FATAL_FAILURE(read_column_names(env, lp, &names));
      for (size_t j = 0; j < names.size(); ++j) {
        const auto at = model.colindex.find(names[j]);
        ASSERT_NE(at, model.colindex.end()) << names[j];
        xf[size_t(at->second)] = x[j];
      }
      EXPECT_LE(model.violation(xf.data()), 1e-6);
    }
  }
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

// One thread as well: the barrier's point, and so the check of its rows,
// differs with the thread count (cvxqp3_m was judged off its rows on one
// thread by the separable form's own rows while the QP's rows held).
INSTANTIATE_TEST_SUITE_P(MarosMeszaros, QpBarrierData, ::testing::ValuesIn(cases({0}, {0, 1})),
                         [](const auto &i) { return test_name(i.param); });
// Without presolve the barrier runs on the QP as read.
INSTANTIATE_TEST_SUITE_P(MarosMeszarosNoPresolve, QpBarrierData, ::testing::ValuesIn(cases({0}, {0}, 0)),
                         [](const auto &i) { return test_name(i.param); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(QpBarrierData);

}  // namespace
