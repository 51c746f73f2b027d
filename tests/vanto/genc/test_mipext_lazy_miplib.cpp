// MIPLIB models with half of their rows moved into lazy constraints, and
// the full models with the same rows given again as user cuts: both keep
// the published optimum, with presolve on and off. Every point the search
// shows the incumbent callback (in the user's columns), and the final
// solution, satisfies every row of the original file, lazy ones included.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mippre/mippre_road.h"
#include "mippre/mippre_root.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

[[maybe_unused]] const bool g_hooks = (mippre_install_struct_hooks(), mippre_install_road_hooks(), true);

// The rows of a model: CSR with senses and right-hand sides.
struct Rows {
  int m = 0, n = 0;
  std::vector<int> beg, ind;
  std::vector<double> val, rhs;
  std::vector<char> sense;

  // Largest violation of the rows listed in `which` (all when empty) at x.
  double violation(const double *x) const {
    double worst = 0;
    for (int i = 0; i < m; ++i) {
      double a = 0;
      const int e = i + 1 < m ? beg[size_t(i) + 1] : int(ind.size());
      for (int k = beg[size_t(i)]; k < e; ++k) a += val[size_t(k)] * x[ind[size_t(k)]];
      const double r = rhs[size_t(i)];
      const double v = sense[size_t(i)] == 'L' ? a - r : sense[size_t(i)] == 'G' ? r - a : std::fabs(a - r);
      worst = std::max(worst, v);
    }
    return worst;
  }
  // The rows i with keep(i), in order.
  template <class Keep> Rows subset(Keep keep) const {
    Rows r;
    r.n = n;
    for (int i = 0; i < m; ++i) {
      if (!keep(i)) continue;
      r.beg.push_back(int(r.ind.size()));
      const int e = i + 1 < m ? beg[size_t(i) + 1] : int(ind.size());
      for (int k = beg[size_t(i)]; k < e; ++k) r.ind.push_back(ind[size_t(k)]), r.val.push_back(val[size_t(k)]);
      r.rhs.push_back(rhs[size_t(i)]);
      r.sense.push_back(sense[size_t(i)]);
      ++r.m;
    }
    return r;
  }
};

struct IncCheck {
  const Rows *rows = nullptr;
  int shown = 0;
  double worst = 0;
};

int VNTAPI check_incumbent(VNTCENVptr, void *, int, void *handle, double, double *x, int *isfeas, int *useraction) {
  auto *h = static_cast<IncCheck *>(handle);
  ++h->shown;
  h->worst = std::max(h->worst, h->rows->violation(x));
  *isfeas = 1;
  *useraction = 0;
  return 0;
}

class LazyMiplib : public ProbEnv, public ::testing::WithParamInterface<const char *> {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    dir = vanto_data_dir();
    if (dir.empty()) GTEST_SKIP() << "the shared data sets are not there";
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.name == GetParam() && r.known()) optimum = r.optimum();
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    ProbEnv::TearDown();
  }
  void read() {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, GetParam());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/miplib/" + GetParam() + ".mps").c_str(), nullptr), 0);
  }
  Rows rows_of() {
    Rows r;
    r.m = VNTgetnumrows(env, lp);
    r.n = VNTgetnumcols(env, lp);
    int nz = 0, surplus = 0;
    r.beg.resize(size_t(r.m));
    VNTgetrows(env, lp, &nz, r.beg.data(), nullptr, nullptr, 0, &surplus, 0, r.m - 1);
    r.ind.resize(size_t(-surplus));
    r.val.resize(size_t(-surplus));
    EXPECT_EQ(VNTgetrows(env, lp, &nz, r.beg.data(), r.ind.data(), r.val.data(), -surplus, &surplus, 0, r.m - 1), 0);
    r.rhs.resize(size_t(r.m));
    r.sense.resize(size_t(r.m));
    EXPECT_EQ(VNTgetrhs(env, lp, r.rhs.data(), 0, r.m - 1), 0);
    EXPECT_EQ(VNTgetsense(env, lp, r.sense.data(), 0, r.m - 1), 0);
    return r;
  }
  std::string log() const {
    std::string s;
    for (const auto &l : results) s += l;
    return s;
  }
  // Solves with the incumbent check on; the optimum and the final point.
  void solve_and_check(const Rows &all, int preind) {
    IncCheck h;
    h.rows = &all;
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, check_incumbent, &h), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 300), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, optimum, 1e-6 * std::max(1.0, std::fabs(optimum)));
    std::vector<double> x(size_t(all.n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, all.n - 1), 0);
    EXPECT_LE(all.violation(x.data()), 1e-6);
    EXPECT_GT(h.shown, 0);
    EXPECT_LE(h.worst, 1e-6);
  }

  VNTLPptr lp = nullptr;
  std::vector<std::string> results;
  std::string dir;
  double optimum = 0;
};

TEST_P(LazyMiplib, HalfTheRowsAsLazyConstraints) {
  for (int preind : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "PREIND " << preind);
    read();
    const Rows all = rows_of();
    const Rows lazy = all.subset([](int i) { return i % 2 == 1; });
    std::vector<int> del(size_t(all.m));
    for (int i = 0; i < all.m; ++i) del[size_t(i)] = i % 2;
    ASSERT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
    ASSERT_EQ(VNTaddlazyconstraints(env, lp, lazy.m, int(lazy.ind.size()), lazy.rhs.data(), lazy.sense.data(),
                                    lazy.beg.data(), lazy.ind.data(), lazy.val.data(), nullptr),
              0);
    results.clear();
    solve_and_check(all, preind);
    const std::string line = "Problem contains " + std::to_string(lazy.m) + " lazy constraints.\n";
    EXPECT_NE(log().find(line), std::string::npos);
  }
}

TEST_P(LazyMiplib, TheSameRowsAsUserCuts) {
  for (int preind : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "PREIND " << preind);
    read();
    const Rows all = rows_of();
    const Rows cuts = all.subset([](int i) { return i % 2 == 1; });
    ASSERT_EQ(VNTaddusercuts(env, lp, cuts.m, int(cuts.ind.size()), cuts.rhs.data(), cuts.sense.data(),
                             cuts.beg.data(), cuts.ind.data(), cuts.val.data(), nullptr),
              0);
    results.clear();
    solve_and_check(all, preind);
    const std::string line = "Problem contains " + std::to_string(cuts.m) + " user cuts.\n";
    EXPECT_NE(log().find(line), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, LazyMiplib, ::testing::Values("p0201", "stein27"));

}  // namespace
