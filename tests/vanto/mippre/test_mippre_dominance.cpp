// Root dominance lists, their use on down branches, and the search with the
// root structure on and off.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_node.h"
#include "mippre/mippre_dominance.h"
#include "mippre/mippre_struct.h"
#include "mip_optimum.h"
#include "optimal_tsv.h"
#include "struct_testutil.h"
#include "test_data_dir.h"

namespace {

using structtest::Model;
using structtest::StructEnv;

class MippreDominance : public StructEnv {
 protected:
  std::vector<int> list(int j) const {
    const dominancelists *dl = mippre_structure(s)->dominance;
    if (!dl || !dl->lists[j]) return {};
    return std::vector<int>(dl->lists[j], dl->lists[j] + dl->listlen[j]);
  }
  // The 'U' changes the down child on col receives from the bounds of lp.
  std::vector<std::pair<int, double>> down_child(int col) {
    int st = 0;
    bdchglist *l = mip_bdchg_new(&st);
    EXPECT_EQ(mippre_dominance_down_child(env, s, lp, col, l), 0);
    int32_t *cols = nullptr;
    char *kinds = nullptr;
    double *vals = nullptr;
    mip_bdchg_arrays(l, &cols, &kinds, &vals);
    std::vector<std::pair<int, double>> out;
    for (int32_t k = 0; k < mip_bdchg_length(l); ++k) {
      EXPECT_EQ(kinds[k], 'U');
      out.push_back({cols[k], vals[k]});
    }
    mip_bdchg_free(&l);
    return out;
  }
};

TEST_F(MippreDominance, CheaperColumnWithEqualRowsDominates) {
  struct Case {
    const char *what;
    Model m;
    std::vector<int> list0, list1;
  };
  const Case cases[] = {
      {"costs 1 and 2", {"II", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}, {{{0, 2}, {1, 2}}, 'L', 20}}}, {1}, {}},
      {"equal costs", {"II", {1, 1}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}}}, {}, {}},
      {"maximising turns the order", {"II", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'L', 3}}, {}, -1}, {}, {0}},
      {"rows differ", {"II", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}, {{{0, 1}}, 'L', 2}}}, {}, {}},
      {"continuous columns take no part", {"IC", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}}}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    build(c.m, true);
    EXPECT_EQ(list(0), c.list0);
    EXPECT_EQ(list(1), c.list1);
  }
}

TEST_F(MippreDominance, LongPivotRowGivesNoList) {
  // Columns 0 and 1 meet only in a row of 1002 entries ('E': key 501).
  Model m;
  m.ctype = std::string(1002, 'I');
  m.obj.assign(1002, 5.0);
  m.obj[0] = 1;
  m.obj[1] = 2;
  structtest::Row r{{}, 'E', 10};
  for (int j = 0; j < 1002; ++j) r.terms.push_back({j, 1});
  m.rows = {r};
  build(m, true);
  EXPECT_EQ(list(0), std::vector<int>{});
  // With 1000 entries (key 500) the list is made.
  m.ctype.resize(1000);
  m.obj.resize(1000);
  m.rows[0].terms.resize(1000);
  build(m, true);
  EXPECT_FALSE(list(0).empty());
}

TEST_F(MippreDominance, DownChildFixesFromTheNodeBounds) {
  build({"II", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}}}, true);
  ASSERT_EQ(list(0), std::vector<int>{1});
  EXPECT_EQ(down_child(0), (std::vector<std::pair<int, double>>{{1, 0}}));
  // A subtree that raised the dominated column's lower bound: fixed there,
  // not at the root's bound 0.
  lp->lpdata->lb[1] = 2.9999999;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, 1e-5), 0);
  EXPECT_EQ(down_child(0), (std::vector<std::pair<int, double>>{{1, 3}}));
  // Raised to its upper bound: nothing to fix.
  lp->lpdata->lb[1] = 10;
  EXPECT_TRUE(down_child(0).empty());
  // The dominated column's own branch changes nothing.
  lp->lpdata->lb[1] = 0;
  EXPECT_TRUE(down_child(1).empty());
}

TEST_F(MippreDominance, SwitchesLeaveNoLists) {
  const Model m{"II", {1, 2}, {}, {}, {{{{0, 1}, {1, 1}}, 'G', 3}}};
  struct Case {
    int param, value;
  } cases[] = {{PRM_DOMINANCE, 0}, {PRM_OPTIMALITY_REDUCTIONS, 0}, {VNT_PARAM_REDUCE, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.param);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, c.param, c.value), 0);
    build(m, true);
    EXPECT_EQ(mippre_structure(s)->dominance, nullptr);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
  build(m, true);
  ASSERT_NE(mippre_structure(s)->dominance, nullptr);
  // A lazy constraint the matrix does not show (x1 <= 1 would forbid moving
  // units onto x1): no dominance.
  const int beg = 0, ind = 0;
  const double val = 1, rhs = 1;
  const char sense = 'L';
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 1, &rhs, &sense, &beg, &ind, &val, nullptr), 0);
  setup(true);
  EXPECT_EQ(mippre_structure(s)->dominance, nullptr);
  Model withsos = m;
  withsos.sos1 = {{0, 1}};
  build(withsos, true);
  EXPECT_EQ(mippre_structure(s)->dominance, nullptr);
}

// Small pure-integer models with near-duplicate columns: the search with
// dominance and implied integers on reaches the optimum of the search with
// both off. Branches in subtrees that raised a dominated column's bound
// are where node bounds must be used.
TEST_F(MippreDominance, SearchKeepsTheOptimumOnRandomModels) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coef(1, 4), cost(1, 9);
  int differ = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    Model m;
    const int n = 6;
    m.ctype = "IIIIIC";
    for (int j = 0; j < n; ++j) {
      m.obj.push_back(cost(rng));
      m.ub.push_back(j == n - 1 ? 7.5 : 6);
    }
    // Columns 1 and 2 copy column 0's rows.
    for (int i = 0; i < 3; ++i) {
      structtest::Row r{{}, i == 0 ? 'G' : (i == 1 ? 'L' : 'G'), 0};
      const int a = coef(rng);
      for (int j = 0; j < n; ++j) r.terms.push_back({j, j < 3 ? double(a) : double(coef(rng))});
      r.rhs = i == 1 ? 30.5 : 7.5 + i;
      m.rows.push_back(r);
    }
    // With presolve (the search runs on the reduced problem) and without it
    // (the search and its structure belong to the problem itself).
    for (const int preind : {1, 0}) {
      SCOPED_TRACE(preind);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      double z[2] = {0, 0};
      for (int on = 0; on < 2; ++on) {
        ASSERT_EQ(VNTsetintparam(env, PRM_DOMINANCE, on), 0);
        ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, on), 0);
        build(m);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
        ASSERT_EQ(VNTgetobjval(env, lp, &z[on]), 0);
        if (on && !preind) differ += mippre_structure(lp->mip->state) && mippre_structure(lp->mip->state)->dominance;
      }
      EXPECT_NEAR(z[0], z[1], 1e-6);
    }
  }
  EXPECT_GT(differ, 0);  // dominance took part
}

// MIPLIB instances that solve in a short time: the optimum on record with
// the implied integers (2100) and dominance (2038) on and off, and a
// solution that passes a check against the model read back.
class MipStructMiplib : public StructEnv, public ::testing::WithParamInterface<const char *> {
 protected:
  void check_solution() {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    std::vector<double> x(nn), lb(nn), ub(nn), rhs(mm), act(mm, 0.0);
    std::string ctype(size_t(n), 'C'), sense(size_t(m), 'L');
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    for (int j = 0; j < n; ++j) {
      const double v = x[size_t(j)];
      EXPECT_GE(v, lb[size_t(j)] - 1e-6) << j;
      EXPECT_LE(v, ub[size_t(j)] + 1e-6) << j;
      if (ctype[size_t(j)] != 'C') {
        EXPECT_LE(std::fabs(v - std::round(v)), 1e-5) << j;
      }
      int cnt = 0, beg = 0, surplus = 0;
      VNTgetcols(env, lp, &cnt, &beg, nullptr, nullptr, 0, &surplus, j, j);
      std::vector<int> ind(size_t(-surplus) + 1);
      std::vector<double> val(size_t(-surplus) + 1);
      ASSERT_EQ(VNTgetcols(env, lp, &cnt, &beg, ind.data(), val.data(), -surplus, &surplus, j, j), 0);
      for (int k = 0; k < cnt; ++k) act[size_t(ind[size_t(k)])] += val[size_t(k)] * v;
    }
    for (int i = 0; i < m; ++i) {
      const double tol = 1e-6 * (1 + std::fabs(rhs[size_t(i)]));
      if (sense[size_t(i)] != 'G') {
        EXPECT_LE(act[size_t(i)], rhs[size_t(i)] + tol) << i;
      }
      if (sense[size_t(i)] != 'L') {
        EXPECT_GE(act[size_t(i)], rhs[size_t(i)] - tol) << i;
      }
    }
  }
};

TEST_P(MipStructMiplib, OptimumWithImpliedIntegersAndDominanceOnAndOff) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  double opt = 0;
  bool found = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.name == GetParam() && r.known()) {
      opt = r.optimum();
      found = true;
    }
  const std::string file = dir + "/miplib/" + GetParam() + ".mps";
  if (!found || !std::filesystem::exists(file)) GTEST_SKIP() << "missing " << file;
  struct Setting {
    int implied, dominance;
  } settings[] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  for (const Setting &st : settings) {
    SCOPED_TRACE(testing::Message() << "IMPLIED_INTEGERS=" << st.implied << " DOMINANCE=" << st.dominance);
    int status = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &status, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_IMPLIED_INTEGERS, st.implied), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_DOMINANCE, st.dominance), 0);
    ASSERT_NO_FATAL_FAILURE(expect_mip_optimum(env, lp, opt));
    ASSERT_NO_FATAL_FAILURE(check_solution());
  }
}

INSTANTIATE_TEST_SUITE_P(Models, MipStructMiplib, ::testing::Values("p0033", "gr4x6", "stein27", "p0201"));

}  // namespace
