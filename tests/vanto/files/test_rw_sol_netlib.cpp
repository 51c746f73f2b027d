// Solutions leave and re-enter through files on real LPs: solve a netlib
// model, write its solution and basis; the basis read into a fresh copy of
// the model restarts the dual simplex at the optimum, and the solution file
// read back gives the same statuses and values.
#include <cmath>
#include <vector>

#include "problem/prob_lp.h"
#include "rw_sol_test_env.h"
#include "files/rw_xml.h"
#include "test_data_dir.h"

namespace {

class RwSolNetlib : public RwFilesTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(RwSolNetlib, WriteReadResolve) {
  const std::string data = vanto_data_dir();
  if (data.empty()) GTEST_SKIP() << "shared data sets not found (VANTO_DATA_DIR)";
  const std::string model = data + "/netlib/" + GetParam() + ".mps";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  auto load = [&] {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "m");
    probs.push_back(lp);
    EXPECT_EQ(VNTreadcopyprob(env, lp, model.c_str(), nullptr), 0) << errors;
    clear_channels();  // the model reader's own warnings
    return lp;
  };
  VNTLPptr lp = load();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  double obj = 0;
  std::vector<double> x(static_cast<size_t>(n)), pi(static_cast<size_t>(m)), slack(static_cast<size_t>(m)), dj(static_cast<size_t>(n));
  std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m));
  ASSERT_EQ(VNTsolution(env, lp, nullptr, &obj, x.data(), pi.data(), slack.data(), dj.data()), 0);
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  const std::string bas = path("m.bas"), sol = path("m.sol");
  ASSERT_EQ(VNTmbasewrite(env, lp, bas.c_str()), 0);
  ASSERT_EQ(VNTsolwrite(env, lp, sol.c_str()), 0);

  // The basis file restarts a fresh copy at the optimum.
  VNTLPptr copy = load();
  ASSERT_EQ(VNTreadcopybase(env, copy, bas.c_str()), 0) << errors;
  ASSERT_EQ(VNTdualopt(env, copy), 0);
  EXPECT_LE(VNTgetitcnt(env, copy), 2);
  double obj2 = 0;
  ASSERT_EQ(VNTgetobjval(env, copy, &obj2), 0);
  EXPECT_NEAR(obj2, obj, 1e-9 * (1 + std::fabs(obj)));

  // The solution file gives back the statuses and the values written.
  rw_solarrays r;
  const lpdata *d = copy->lpdata;
  ASSERT_EQ(rw_read_sol_file(env, sol.c_str(), n, m, d->colname, d->rowname, &r), 0);
  ASSERT_TRUE(r.cstat && r.rstat && r.x && r.slack && r.dj && r.pi);
  auto close = [](double a, double b) { return std::fabs(a - b) <= 1e-14 * (1 + std::fabs(b)); };
  int bad = 0;
  for (int j = 0; j < n; ++j)
    bad += r.cstat[j] != cstat[size_t(j)] || !close(r.x[j], x[size_t(j)]) || !close(r.dj[j], dj[size_t(j)]);
  for (int i = 0; i < m; ++i)
    bad += r.rstat[i] != rstat[size_t(i)] || !close(r.slack[i], slack[size_t(i)]) || !close(r.pi[i], pi[size_t(i)]);
  EXPECT_EQ(bad, 0);

  // Installed through VNTreadcopysol, it restarts a second copy as well.
  VNTLPptr third = load();
  ASSERT_EQ(VNTreadcopysol(env, third, sol.c_str()), 0) << errors;
  EXPECT_EQ(warnings, "");
  std::vector<int> c3(static_cast<size_t>(n)), r3(static_cast<size_t>(m));
  ASSERT_EQ(VNTgetbase(env, third, c3.data(), r3.data()), 0);
  EXPECT_EQ(c3, cstat);
  EXPECT_EQ(r3, rstat);
  ASSERT_EQ(VNTdualopt(env, third), 0);
  EXPECT_LE(VNTgetitcnt(env, third), 2);
  ASSERT_EQ(VNTgetobjval(env, third, &obj2), 0);
  EXPECT_NEAR(obj2, obj, 1e-9 * (1 + std::fabs(obj)));
}

// Small models with 'E', 'L', 'G' and ranged rows, free and bounded columns.
INSTANTIATE_TEST_SUITE_P(Models, RwSolNetlib,
                         ::testing::Values("afiro", "sc50a", "adlittle", "kb2", "boeing2", "recipe", "stair",
                                           "capri"));

}  // namespace
