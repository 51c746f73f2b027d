// The implication sub-MIP at the root: on an all-binary generalised
// assignment problem with every other heuristic off it gives the root its
// incumbent (a point that satisfies every row); hidden parameter 2142 at 0
// and a problem with a continuous column leave the root without one. Also
// the leading run of the sorted phase-1 keys.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cuts/cut_loop.h"
#include "heur/heur_implsub.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "mip/mip_state.h"
#include "mippre/mippre_road.h"
#include "mippre/mippre_root.h"
#include "vanto/vanto.h"

namespace {

TEST(HeurImplSub, LeadingRunOfTheSortedKeys) {
  const struct {
    std::vector<double> keys;
    int32_t run;
  } cases[] = {
      {{900, 800, 300, 280}, 2},  // 900 <= 1.5 x 800, 800 > 1.5 x 300
      {{100, 90, 80}, 3},         // no drop: all of them
      {{200, 100}, 1},            // a drop right after the first
      {{70}, 1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(heur_implication_leading_run(int32_t(c.keys.size()), c.keys.data()), c.run) << c.keys[0];
}

// The scores over the problem's bounds: x0..x2 and the fixed x4 in
// x0 + x1 + x2 + x4 <= 1 (length 4; setting any free one to 1 makes it
// tight: up + 3), x0 and x3 in x0 + x3 >= 1 (length 2; setting either to 0
// makes it tight: down + 1); the fixed binary scores 0 both ways.
TEST(HeurImplSub, ScoresCountTheRowsASettingMakesTight) {
  auto s = std::make_unique<mipstate>();
  std::vector<int64_t> beg{0, 4}, end{4, 6};
  std::vector<int32_t> ind{0, 1, 2, 4, 0, 3};
  std::vector<double> val(6, 1.0);
  s->rwbeg = beg.data();
  s->rwend = end.data();
  s->rwind = ind.data();
  s->rwval = val.data();
  const char ctype[5] = {'B', 'B', 'B', 'B', 'B'}, sense[2] = {'L', 'G'};
  const double rhs[2] = {1, 1}, lb[5] = {0, 0, 0, 0, 0}, ub[5] = {1, 1, 1, 1, 0};
  std::vector<double> up(5), down(5);
  heur_implication_scores(s.get(), 2, 5, ctype, sense, rhs, lb, ub, up.data(), down.data());
  EXPECT_EQ(up, (std::vector<double>{4, 4, 4, 1, 0}));
  EXPECT_EQ(down, (std::vector<double>{2, 1, 1, 2, 0}));
}

class HeurImplSubSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    heur_install_hooks();
    mippre_install_struct_hooks();
    mippre_install_road_hooks();
    cut_install_loop_hooks();
    for (int id = 0; id < HEUR_NUM_IDS; ++id) saved[id] = heur_set_function(id, nullptr);
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
    VNTsetintparam(env, VNT_PARAM_PREIND, 0);
    VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1);
    VNTsetlongparam(env, VNT_PARAM_NODELIM, 0);
  }
  void TearDown() override {
    for (int id = 0; id < HEUR_NUM_IDS; ++id) heur_set_function(id, saved[id]);
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // Jobs j = 0..7 to machines m = 0..2 (x_jm binary, column 3 j + m): each
  // job once, machine loads within their capacities; beside them four
  // binaries y with y_0 + ... + y_3 >= 1.5, which no row lets propagation
  // decide (they are what the sub-MIP solves); one more continuous column
  // on the first capacity row when asked.
  void gap(bool continuous) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "gap");
    ASSERT_EQ(st, 0);
    for (int j = 0; j < J; ++j)
      for (int m = 0; m < M; ++m) {
        double c = cost(j, m), l = 0, u = 1;
        char t = 'B';
        ASSERT_EQ(VNTnewcols(env, lp, 1, &c, &l, &u, &t, nullptr), 0);
      }
    for (int j = 0; j < J; ++j) {
      const int ind[M] = {3 * j, 3 * j + 1, 3 * j + 2};
      const double val[M] = {1, 1, 1};
      const double rhs = 1;
      const char sense = 'E';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, M, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
    }
    for (int m = 0; m < M; ++m) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < J; ++j) ind.push_back(3 * j + m), val.push_back(weight(j, m));
      const double rhs = cap[m];
      const char sense = 'L';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr,
                           nullptr),
                0);
    }
    for (int k = 0; k < Y; ++k) {
      double c = 3 + k, l = 0, u = 1;
      char t = 'B';
      ASSERT_EQ(VNTnewcols(env, lp, 1, &c, &l, &u, &t, nullptr), 0);
    }
    {
      const int ind[Y] = {J * M, J * M + 1, J * M + 2, J * M + 3};
      const double val[Y] = {1, 1, 1, 1}, rhs = 1.5;
      const char sense = 'G';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, Y, &rhs, &sense, &beg, ind, val, nullptr, nullptr), 0);
    }
    if (continuous) {
      double c = 1, l = 0, u = 3;
      ASSERT_EQ(VNTnewcols(env, lp, 1, &c, &l, &u, nullptr, nullptr), 0);
      const int row = J, col = J * M + Y;
      const double v = -1;
      ASSERT_EQ(VNTchgcoeflist(env, lp, 1, &row, &col, &v), 0);
    }
  }
  static double cost(int j, int m) { return double((7 * j + 5 * m) % 11 + 1); }
  static double weight(int j, int m) { return double((3 * j + 2 * m) % 5 + 2); }
  // A point that assigns every job once within the capacities.
  bool assignment_holds(const std::vector<double> &x) const {
    for (int j = 0; j < J; ++j) {
      double s = 0;
      for (int m = 0; m < M; ++m) {
        const double v = x[size_t(3 * j + m)];
        if (std::fabs(v - std::round(v)) > 1e-6) return false;
        s += v;
      }
      if (std::fabs(s - 1) > 1e-6) return false;
    }
    for (int m = 0; m < M; ++m) {
      double load = 0;
      for (int j = 0; j < J; ++j) load += weight(j, m) * x[size_t(3 * j + m)];
      if (load > cap[m] + 1e-6) return false;
    }
    double ys = 0;
    for (int k = 0; k < Y; ++k) ys += x[size_t(J * M + k)];
    return ys >= 1.5 && std::fabs(ys - std::round(ys)) < 1e-6;
  }
  static constexpr int J = 8, M = 3, Y = 4;
  const double cap[M] = {12, 12, 12};
  heurfn saved[HEUR_NUM_IDS] = {};
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST_F(HeurImplSubSearch, GivesTheRootItsIncumbentOnAnAllBinaryProblem) {
  const struct {
    const char *name;
    int h2142;
    bool continuous;
    int stat;
  } cases[] = {
      {"on", 1, false, 105},                    // node limit with a solution
      {"hidden 2142 at 0", 0, false, 106},      // node limit, no solution
      {"a continuous column", 1, true, 106},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(gap(c.continuous));
    ASSERT_EQ(VNTsetintparam(env, 2142, c.h2142), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), c.stat);
    if (c.stat == 105) {
      std::vector<double> x(size_t(J * M + Y));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, J * M + Y - 1), 0);
      EXPECT_TRUE(assignment_holds(x));
    }
  }
  ASSERT_EQ(VNTsetintparam(env, 2142, 1), 0);
}

}  // namespace
