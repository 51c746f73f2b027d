// A MIP start survives a control callback that does nothing, as it does
// without one: on MIPLIB models, the published optimum's point (found by a
// first solve and checked against the model) given as a start, a
// lazy-constraint, user-cut or incumbent callback that adds and refuses
// nothing, and a node limit of 1: the run ends with the start's objective,
// on one and four threads, presolve on and off. Populate with such a
// lazy-constraint callback, or with a row stated as an indicator, ends with
// the incumbent it ends with without.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mip/mip_pointcheck.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

int VNTAPI idle_cut(VNTCENVptr, void *, int, void *, int *action) {
  *action = VNT_CALLBACK_DEFAULT;
  return 0;
}
int VNTAPI idle_incumbent(VNTCENVptr, void *, int, void *, double, double *, int *, int *action) {
  *action = VNT_CALLBACK_DEFAULT;
  return 0;
}

struct Callback {
  const char *name;
  std::function<int(VNTENVptr, bool)> set;
};

const std::vector<Callback> &callbacks() {
  static const std::vector<Callback> all = {
      {"lazy-constraint", [](VNTENVptr e, bool on) { return VNTsetlazyconstraintcallbackfunc(e, on ? idle_cut : nullptr, nullptr); }},
      {"user-cut", [](VNTENVptr e, bool on) { return VNTsetusercutcallbackfunc(e, on ? idle_cut : nullptr, nullptr); }},
      {"incumbent", [](VNTENVptr e, bool on) { return VNTsetincumbentcallbackfunc(e, on ? idle_incumbent : nullptr, nullptr); }},
  };
  return all;
}

class StartCallbackMiplib : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    dir = vanto_data_dir();
    if (dir.empty()) GTEST_SKIP() << "miplib data not found (VANTO_DATA_DIR)";
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
    ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_NODELIM, &nodelim), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  void read() {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, GetParam());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + GetParam() + ".mps").c_str(), nullptr), 0);
  }
  // The optimal point: solved, its objective the published optimum, the
  // point checked against the model.
  void optimal_point() {
    read();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    ASSERT_EQ(VNTgetobjval(env, lp, &optimum), 0);
    const double published = optimal_values(dir, "miplib").at(GetParam());
    ASSERT_NEAR(optimum, published, 1e-4 * (1 + std::fabs(published)));
    x.resize(size_t(VNTgetnumcols(env, lp)));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    ASSERT_TRUE(mip_test_point_check(env, lp, x.data(), optimum));
  }
  void add_start() {
    std::vector<int> ind(x.size());
    for (size_t j = 0; j < ind.size(); ++j) ind[j] = int(j);
    const int beg = 0, effort = VNT_MIPSTART_AUTO;
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, int(ind.size()), &beg, ind.data(), x.data(), &effort, nullptr), 0);
  }
  std::string dir;
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  double optimum = 0;
  std::vector<double> x;
  VNTLONG nodelim = 0;
};

TEST_P(StartCallbackMiplib, StartKeepsItsObjectiveUnderACallbackThatDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(optimal_point());
  for (const Callback &cb : callbacks())
    for (int threads : {1, 4})
      for (int preind : {1, 0}) {
        SCOPED_TRACE(std::string(cb.name) + " callback, " + std::to_string(threads) + " threads, PREIND " +
                     std::to_string(preind));
        ASSERT_NO_FATAL_FAILURE(read());
        ASSERT_NO_FATAL_FAILURE(add_start());
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 1), 0);
        ASSERT_EQ(cb.set(env, true), 0);
        const int rc = VNTmipopt(env, lp);
        ASSERT_EQ(cb.set(env, false), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, nodelim), 0);
        ASSERT_EQ(rc, 0);
        const int stat = VNTgetstat(env, lp);
        EXPECT_TRUE(stat == VNTMIP_NODE_LIM_FEAS || stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, optimum, 1e-6 * (1 + std::fabs(optimum)));
        std::vector<double> y(x.size());
        ASSERT_EQ(VNTgetx(env, lp, y.data(), 0, int(y.size()) - 1), 0);
        EXPECT_TRUE(mip_test_point_check(env, lp, y.data(), z));
      }
}

// Populate with a lazy-constraint callback that adds nothing, or with the
// middle row of the model stated as an indicator constraint on a binary
// column fixed at 1: its second phase starts from the first phase's
// solutions, which stay solutions, so it ends with the first phase's
// optimum, as the plain model does (on the models whose populate takes
// seconds).
TEST_P(StartCallbackMiplib, PopulateKeepsTheIncumbentWithAnIdleLazyCallbackOrARowAsAnIndicator) {
  const std::string name = GetParam();
  if (name == "bell5" || name == "misc07" || name == "fixnet6" || name == "pp08a" || name == "stein27")
    GTEST_SKIP() << "populate of " << name << " is left to the benchmarks";
  ASSERT_NO_FATAL_FAILURE(optimal_point());
  for (const char *form : {"plain", "lazy-constraint callback", "row as an indicator"}) {
    SCOPED_TRACE(form);
    ASSERT_NO_FATAL_FAILURE(read());
    const std::string f = form;
    if (f == "lazy-constraint callback") {
      ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, idle_cut, nullptr), 0);
    } else if (f == "row as an indicator") {
      const int i = VNTgetnumrows(env, lp) / 2, z = VNTgetnumcols(env, lp);
      int nz = 0, beg = 0, surplus = 0;
      std::vector<int> ind(x.size());
      std::vector<double> val(x.size());
      ASSERT_EQ(VNTgetrows(env, lp, &nz, &beg, ind.data(), val.data(), int(ind.size()), &surplus, i, i), 0);
      double rhs = 0;
      char sense = 'L';
      ASSERT_EQ(VNTgetrhs(env, lp, &rhs, i, i), 0);
      ASSERT_EQ(VNTgetsense(env, lp, &sense, i, i), 0);
      const double zero = 0, one = 1;
      ASSERT_EQ(VNTnewcols(env, lp, 1, &zero, &one, &one, "B", nullptr), 0);
      ASSERT_EQ(VNTaddindconstr(env, lp, z, 0, nz, rhs, sense, ind.data(), val.data(), nullptr), 0);
      ASSERT_EQ(VNTdelrows(env, lp, i, i), 0);
    }
    const int rc = VNTpopulate(env, lp);
    ASSERT_EQ(VNTsetlazyconstraintcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_EQ(rc, 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, optimum, 1e-6 * (1 + std::fabs(optimum)));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, StartCallbackMiplib,
                         ::testing::Values("p0033", "p0201", "bell5", "misc07", "vpm2", "egout", "gr4x6", "stein27",
                                           "fixnet6", "pp08a"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
