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

#include "mipsearch/search_cutloop.h"
#include "heur/heur_fixture.h"
#include "heur/heur_implsub.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "base/env.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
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

// The phases on zero-objective all-binary fixtures, the run called with a
// search set up by hand (state, node LP at the global bounds, search
// context) and its trace read.
class HeurImplSubPhases : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
    lp = VNTcreateprob(env, &st, "impl");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  void binaries(int n) {
    std::vector<double> obj(size_t(n), 0.0), lb(size_t(n), 0.0), ub(size_t(n), 1.0);
    std::string ct(size_t(n), 'B');
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), ct.data(), nullptr), 0);
  }
  void row(const std::vector<int> &ind, const std::vector<double> &val, char sense, double rhs) {
    const int beg = 0;
    ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr),
              0);
  }
  int run(heurimpltrace *tr, int *found) {
    int st = prob_complete(env, lp);  // the rows added are merged
    if (st) return st;
    mipstate *s = nullptr;
    if ((st = heur_test_setup_state(env, lp, &s))) return st;
    if ((st = mipdata_build_node_lp(env, lp))) return st;
    if (!s->globallb) return -2;
    mip_lp_set_bounds(env, lp->companion, s->nrows, s->globallb, s->globalub);
    if ((st = mipdata_searchctx_create(env, lp))) return st;
    heurrun r{};
    r.env = env;
    r.lp = lp;
    r.nodelp = lp->companion;
    r.state = s;
    r.ctx = lp->mip->searchctx;
    r.pointidx = -1;
    double z = 0;
    return heur_implication_submip(r, found, &z, 0, tr);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

// Pairs a + b <= 1 (up 2, down 1: no phase 1) and loose binaries in one
// row that never becomes tight (up = down = 1: never candidates), n = 40.
// Phase 2 sets a to 1 (b follows: two columns a step) up to n/2 = 20,
// phases 3 and 4 set columns to 0 one at a time up to 0.6 n = 24 and
// 0.8 n = 32, phase 5 sets pairs up again to 0.9 n = 36. With 20 pairs the
// 36 fixed columns exceed 3n/4 = 30 and the four left go to the sub-MIP,
// whose point is stored; with 14 pairs and 12 loose columns the phases run
// out of candidates at 28 and no sub-MIP is made; hidden parameter 2142
// at 0 does nothing at all.
TEST_F(HeurImplSubPhases, PhaseLimitsAndTheSubMipGate) {
  const struct {
    const char *name;
    int pairs;
    int implication_submip;
    std::vector<int32_t> fixed;
    bool submip;
  } cases[] = {
      {"20 pairs", 20, 1, {-1, 20, 24, 32, 36}, true},
      {"14 pairs, 12 loose", 14, 1, {-1, 20, 24, 28, 28}, false},
      {"IMPLICATION_SUBMIP at 0", 20, 0, {-1, -1, -1, -1, -1}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "impl");
    const int n = 40, loose = n - 2 * c.pairs;
    ASSERT_NO_FATAL_FAILURE(binaries(n));
    for (int k = 0; k < c.pairs; ++k) ASSERT_NO_FATAL_FAILURE(row({2 * k, 2 * k + 1}, {1, 1}, 'L', 1));
    if (loose > 0) {
      std::vector<int> ind;
      for (int j = 2 * c.pairs; j < n; ++j) ind.push_back(j);
      ASSERT_NO_FATAL_FAILURE(row(ind, std::vector<double>(size_t(loose), 1.0), 'L', 100));
    }
    ASSERT_EQ(VNTsetintparam(env, PRM_IMPLICATION_SUBMIP, c.implication_submip), 0);
    heurimpltrace tr;
    int found = -1;
    ASSERT_EQ(run(&tr, &found), 0);
    EXPECT_EQ(tr.leadrun, 0);
    EXPECT_EQ(std::vector<int32_t>(tr.fixed, tr.fixed + 5), c.fixed);
    EXPECT_EQ(tr.submip, c.submip);
    EXPECT_EQ(found, c.submip ? 1 : 0);
    if (found) {
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(mip_incumbent_copy_x(lp->mip->state->incumbent, x.data(), env_clock(env)), 0);
      for (int k = 0; k < c.pairs; ++k) EXPECT_LE(x[size_t(2 * k)] + x[size_t(2 * k + 1)], 1 + 1e-9) << k;
    }
  }
  ASSERT_EQ(VNTsetintparam(env, PRM_IMPLICATION_SUBMIP, 1), 0);
}

// Phase 1: four hubs, each with a packing row over it and some leaves
// (setting the hub to 1 makes the row tight: up) and a row hub - leaves
// >= 0 (setting it to 0 makes that one tight: down), scored 30 x 30 = 900,
// 32 x 25 = 800, 20 x 15 = 300 and 20 x 14 = 280; every leaf scores at
// most 32 x 1. The sorted keys give L = 2 (900 is not above 1.5 x 800,
// 800 is above 1.5 x 300), so phase 1 walks 6 x 2 / 10 = 1 position: the
// first hub, passed over since its two scores are equal, so phase 1 fixes
// nothing (a longer walk would set the second hub and its 31 leaves).
TEST_F(HeurImplSubPhases, PhaseOneWalksTheLeadingRun) {
  const int hubs = 4;
  const int pack[hubs] = {29, 31, 19, 19}, cover[hubs] = {29, 24, 14, 13};
  int n = hubs;
  for (int h = 0; h < hubs; ++h) n += pack[h] + cover[h];
  ASSERT_NO_FATAL_FAILURE(binaries(n));
  int next = hubs;
  for (int h = 0; h < hubs; ++h) {
    std::vector<int> ind{h};
    std::vector<double> val{1};
    for (int k = 0; k < pack[h]; ++k) ind.push_back(next++), val.push_back(1);
    ASSERT_NO_FATAL_FAILURE(row(ind, val, 'L', 1));
    ind = {h};
    val = {1};
    for (int k = 0; k < cover[h]; ++k) ind.push_back(next++), val.push_back(-1);
    ASSERT_NO_FATAL_FAILURE(row(ind, val, 'G', 0));
  }
  heurimpltrace tr;
  int found = -1;
  ASSERT_EQ(run(&tr, &found), 0);
  EXPECT_EQ(tr.leadrun, 2);
  EXPECT_EQ(tr.walked, 1);
  EXPECT_EQ(tr.fixed[0], 0);
}

class HeurImplSubSearch : public ::testing::Test {
 protected:
  void SetUp() override {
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
    int implication_submip;
    bool continuous;
    int stat;
  } cases[] = {
      {"on", 1, false, 105},                    // node limit with a solution
      {"IMPLICATION_SUBMIP at 0", 0, false, 106},      // node limit, no solution
      {"a continuous column", 1, true, 106},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(gap(c.continuous));
    ASSERT_EQ(VNTsetintparam(env, PRM_IMPLICATION_SUBMIP, c.implication_submip), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), c.stat);
    if (c.stat == VNTMIP_NODE_LIM_FEAS) {
      std::vector<double> x(size_t(J * M + Y));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, J * M + Y - 1), 0);
      EXPECT_TRUE(assignment_holds(x));
    }
  }
  ASSERT_EQ(VNTsetintparam(env, PRM_IMPLICATION_SUBMIP, 1), 0);
}

}  // namespace
