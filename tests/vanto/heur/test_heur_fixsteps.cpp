// The fixing steps on the propagation engine (views written by hand): value
// choice, flips and their limit, the objective row after a cutoff, counting
// and the clique dive's choice; then fix-and-propagate inside a search.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "heur/heur_beforelp.h"
#include "base/env.h"
#include "heur/heur_fixsteps.h"
#include "heur/heur_mgr.h"
#include "heur/heur_periodic.h"
#include "heur/heur_prop.h"
#include "heur/heur_steps.h"
#include "heur_prop_fixture.h"
#include "mip/mip_state.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

TEST(HeurFixSteps, ValueChoiceOfBinaryLikeAndGeneralIntegers) {
  struct row {
    char type;
    double lb, ub, x;
    int dir;
    double value, opposite;
  } cases[] = {
      {'B', 0, 1, 0.6, HEURFIX_NEAREST, 1, 0}, {'B', 0, 1, 0.5, HEURFIX_NEAREST, 0, 1},
      {'B', 0, 1, 0.9, HEURFIX_DOWN, 0, 1},    {'I', 4, 5, 4.2, HEURFIX_UP, 5, 4},
      {'I', 0, 10, 3.7, HEURFIX_NEAREST, 4, 3}, {'I', 0, 10, 3.2, HEURFIX_NEAREST, 3, 4},
      {'I', 0, 10, 3.7, HEURFIX_DOWN, 3, 4},   {'I', 0, 10, 3.2, HEURFIX_UP, 4, 3},
      {'I', 0, 10, 12, HEURFIX_NEAREST, 10, 9}, {'I', 2, 10, -1, HEURFIX_NEAREST, 2, 3},
      {'I', 0, 10, 10, HEURFIX_DOWN, 9, 10},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.x << " " << c.dir);
    propfixture f({c.type}, {c.lb}, {c.ub});
    heurpropwork w;
    ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
    bool up = false;
    double u = 0;
    heur_fix_decide(&w, 0, c.dir, c.x, &up, &u);
    EXPECT_EQ(f.lb[0], c.value);
    EXPECT_EQ(f.ub[0], c.value);
    heur_prop_undo_step(&w);
    EXPECT_EQ(f.lb[0], c.lb);
    EXPECT_EQ(f.ub[0], c.ub);
    heur_fix_opposite(&w, 0, up, u);
    EXPECT_EQ(f.lb[0], c.opposite);
    EXPECT_EQ(f.ub[0], c.opposite);
  }
}

// Triples x + y + z >= 2, y + z <= 1: x at 0 fails, x at 1 is fine.
void add_triples(propfixture &f, int count, int first) {
  for (int i = 0; i < count; ++i) {
    std::vector<double> a(size_t(f.n)), b(size_t(f.n));
    const size_t x = size_t(first + 3 * i);
    a[x] = a[x + 1] = a[x + 2] = 1;
    b[x + 1] = b[x + 2] = 1;
    f.row(a, 'G', 2);
    f.row(b, 'L', 1);
  }
}

TEST(HeurFixSteps, AtMostTenFlipsPerCall) {
  const int k = 11;
  propfixture f(std::vector<char>(3 * k, 'B'), std::vector<double>(3 * k, 0), std::vector<double>(3 * k, 1));
  add_triples(f, k, 0);
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
  std::vector<double> x(3 * k, 0.0);
  std::vector<int32_t> codes;
  for (int i = 0; i < k; ++i) codes.push_back(3 * i);  // x_i nearest: down first
  int32_t c = 0;
  int status = 0;
  ASSERT_EQ(heur_prop_fix_list(nullptr, &w, x.data(), 1e-5, 1e75, k, codes.data(), 1000, &c, &status,
                               HEURFIX_COUNT_DEVIATIONS),
            0);
  // Ten items flipped to 1 (each a deviation from the LP value 0); the
  // eleventh fails without a flip and its changes stay.
  EXPECT_EQ(status, VNT_STAT_OPTIMAL);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.lb[size_t(3 * i)], 1.0) << i;
  EXPECT_EQ(f.ub[size_t(3 * 10)], 0.0);
  EXPECT_EQ(c, 10 + 2);  // the last step: y and z fixed at 1
  // With the counter at the limit nothing changes.
  propfixture g(std::vector<char>(3 * k, 'B'), std::vector<double>(3 * k, 0), std::vector<double>(3 * k, 1));
  add_triples(g, k, 0);
  heurpropwork w2;
  ASSERT_EQ(g.engine(&w2, HEURPROP_DIVE), 0);
  c = 3;
  status = 0;
  ASSERT_EQ(heur_prop_fix_list(nullptr, &w2, x.data(), 1e-5, 1e75, k, codes.data(), 3, &c, &status,
                               HEURFIX_COUNT_DEVIATIONS),
            0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g.lb, std::vector<double>(3 * k, 0));
  EXPECT_EQ(g.ub, std::vector<double>(3 * k, 1));
  // A limit of 3 stops after three deviations.
  c = 0;
  ASSERT_EQ(heur_prop_fix_list(nullptr, &w2, x.data(), 1e-5, 1e75, k, codes.data(), 3, &c, &status,
                               HEURFIX_COUNT_DEVIATIONS),
            0);
  EXPECT_EQ(c, 3);
  EXPECT_EQ(g.lb[9], 0.0);
  EXPECT_EQ(g.ub[9], 1.0);
}

TEST(HeurFixSteps, BothDirectionsInfeasibleUseOneFlipAndEndTheCall) {
  // b = 0 forces c = d = 1 against c + d <= 1; b = 1 forces e = 1 against
  // e + f <= 0. The items after b are never reached.
  propfixture f({'B', 'B', 'B', 'B', 'B', 'B'}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1});
  f.row({1, 1, 1, 0, 0, 0}, 'G', 2);
  f.row({0, 1, 1, 0, 0, 0}, 'L', 1);
  f.row({-1, 0, 0, 1, 0, 0}, 'G', 0);
  f.row({0, 0, 0, 1, 1, 0}, 'L', 0);
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
  const std::vector<double> x(6, 0.0);
  const int32_t codes[] = {0, 5};
  int32_t c = 0;
  int status = 0;
  ASSERT_EQ(heur_prop_fix_list(nullptr, &w, x.data(), 1e-5, 1e75, 2, codes, 100, &c, &status,
                               HEURFIX_COUNT_FIXED),
            0);
  EXPECT_EQ(status, VNT_STAT_OPTIMAL);
  EXPECT_EQ(f.ub[5], 1.0);
  // A list of fixed columns changes and counts nothing.
  propfixture g({'B', 'B'}, {1, 0}, {1, 0});
  heurpropwork w2;
  ASSERT_EQ(g.engine(&w2, HEURPROP_DIVE), 0);
  const int32_t all[] = {0, 1, 2 + 0, 4 + 1};
  c = 0;
  status = 0;
  ASSERT_EQ(heur_prop_fix_list(nullptr, &w2, x.data(), 1e-5, 1e75, 4, all, 100, &c, &status, HEURFIX_COUNT_FIXED),
            0);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(heur_prop_step_count(&w2), 0);
}

TEST(HeurFixSteps, CutoffConflictPropagatesTheObjectiveRowAfterTheFlip) {
  // Objective 5 b0 + 5 b1 + b2 with cutoff 4.5: b0 at 1 reaches it; after
  // the flip to 0 the objective row fixes b1 at 0 and leaves b2.
  propfixture f({'B', 'B', 'B'}, {0, 0, 0}, {1, 1, 1});
  f.obj = {5, 5, 1};
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
  const double x[] = {1, 0.5, 0.5};
  const int32_t codes[] = {0};
  int32_t c = 0;
  int status = 0;
  ASSERT_EQ(heur_prop_fix_list(nullptr, &w, x, 1e-5, 4.5, 1, codes, 100, &c, &status, HEURFIX_COUNT_FIXED), 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(f.ub[0], 0.0);
  EXPECT_EQ(f.ub[1], 0.0);
  EXPECT_EQ(f.ub[2], 1.0);
}

TEST(HeurFixSteps, CliqueDiveChoiceRule) {
  propfixture f({'B', 'B', 'B'}, {0, 0, 0}, {1, 1, 1});
  heurpropwork w;
  ASSERT_EQ(f.engine(&w, HEURPROP_DIVE), 0);
  struct row {
    std::vector<int32_t> lits;
    std::vector<double> x;
    bool chosen;
    int32_t best;
  } cases[] = {
      {{1, 2}, {1.0, 0.0, 0}, false, 0},   // sum exactly 1, a literal at 1
      {{1, 2}, {0.5, 0.5, 0}, true, 0},    // 0.5 and 0.5
      {{1, 2, 3}, {0.2, 0.5, 0.4}, true, 1},
      {{1, -3}, {0.3, 0, 0.2}, true, 1},   // 0.3 + (1 - 0.2)
      {{1, 2}, {0.4, 0.4, 0}, false, 0},
      {{1, 2}, {1.0, 0.2, 0}, true, 0},    // sum 1.2 > 1.05
  };
  for (const row &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lits.size() << " " << c.x[0] << " " << c.x[1]);
    int32_t best = -1;
    EXPECT_EQ(heur_clique_chosen(&w, int32_t(c.lits.size()), c.lits.data(), c.x.data(), &best), c.chosen);
    if (c.chosen) {
      EXPECT_EQ(best, c.best);
    }
  }
  // A literal already true: never chosen.
  f.lb[1] = 1;
  int32_t best = -1;
  const int32_t lits[] = {1, 2, 3};
  const double x[] = {0.6, 0.6, 0.6};
  EXPECT_FALSE(heur_clique_chosen(&w, 3, lits, x, &best));
  f.lb[1] = 0;
  // The dive decides the clique: the best literal true, the others false.
  int32_t l3[] = {1, 2, 3};
  int32_t *members[] = {l3};
  const int32_t sizes[] = {3};
  mipcliqueview cv{};
  cv.nclq = 1;
  cv.ncols = 3;
  cv.size = sizes;
  cv.members = members;
  heurstats hs{};
  hs.rng = 7;
  const double xd[] = {0.2, 0.7, 0.4};
  int32_t c = 0;
  int status = 0;
  heur_prop_clique_dive(nullptr, &hs, &cv, &w, xd, 1e-5, 1e75, 100, &c, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(f.lb, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(f.ub, (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(c, 3);  // all three moved from their LP values
}

// ---- fix-and-propagate in a search ------------------------------------------------------

std::function<void(heurrun &)> g_body;
int body_heuristic(heurrun &r, int *found, double *obj) {
  *found = 0;
  *obj = 1e75;
  const std::function<void(heurrun &)> body = std::move(g_body);
  g_body = nullptr;
  if (body) body(r);
  return 0;
}

class HeurFixProp : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int id = 0; id < HEUR_NUM_IDS; ++id) saved[id] = heur_set_function(id, nullptr);
    heur_set_function(2, body_heuristic);
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    // The search follows its path from a root without a solution: no
    // feasibility sub-MIP beside the root LP.
    heur_beforelp_set_off(env, true);
    VNTsetintparam(env, VNT_PARAM_PREIND, 0);
    VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1);
    // Root probing would fix the x of every triple (x = 0 leaves y + z >= 2
    // against y + z <= 1) before the heuristic sees the conflicts.
    VNTsetintparam(env, VNT_PARAM_PROBE, -1);
    // Each triple is a block of its own, which the component decomposition
    // (hidden 2092) would settle before the heuristic runs.
    VNTsetintparam(env, PRM_COMPONENTS, -1);
    lp = VNTcreateprob(env, &st, "fp");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    g_body = nullptr;
    for (int id = 0; id < HEUR_NUM_IDS; ++id) heur_set_function(id, saved[id]);
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // count triples x + y + z >= 2, y + z <= 1, objective sum x + y + z,
  // then a triangle of three binaries w with pairwise sums >= 1 (objective
  // sum w) that keeps the root LP fractional: optimum 2 count + 2.
  void triples(int count) {
    const int n = 3 * count;
    std::vector<double> obj(size_t(n), 1), lb(size_t(n), 0), ub(size_t(n), 1);
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), std::string(size_t(n), 'B').c_str(), nullptr),
              0);
    for (int i = 0; i < count; ++i) {
      const int beg = 0;
      int ind[3] = {3 * i, 3 * i + 1, 3 * i + 2};
      double one[3] = {1, 1, 1};
      double rhs = 2;
      char s = 'G';
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &rhs, &s, &beg, ind, one, nullptr, nullptr), 0);
      rhs = 1;
      s = 'L';
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &s, &beg, ind + 1, one, nullptr, nullptr), 0);
    }
    double wobj[3] = {1, 1, 1}, wlb[3] = {0, 0, 0}, wub[3] = {1, 1, 1};
    ASSERT_EQ(VNTnewcols(env, lp, 3, wobj, wlb, wub, "BBB", nullptr), 0);
    for (int k = 0; k < 3; ++k) {
      const int beg = 0;
      int ind[2] = {n + k, n + (k + 1) % 3};
      double one[2] = {1, 1}, rhs = 1;
      char s = 'G';
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &rhs, &s, &beg, ind, one, nullptr, nullptr), 0);
    }
  }
  heurfn saved[HEUR_NUM_IDS] = {};
  vntenv *env = nullptr;
  vntlp *lp = nullptr;
};

TEST_F(HeurFixProp, The101stConflictEndsThePass) {
  ASSERT_NO_FATAL_FAILURE(triples(150));
  bool ran = false;
  g_body = [&](heurrun &r) {
    if (!heur_prop_usable(r)) return;
    ran = true;
    const int32_t n = r.lp->lpdata->ncols;
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    ASSERT_EQ(heur_prop_node_bounds(r, lb.data(), ub.data()), 0);
    std::vector<int32_t> order, value;
    for (int i = 0; i < 150; ++i) {
      order.push_back(3 * i);
      value.push_back(0);
    }
    int32_t res = -2;
    ASSERT_EQ(heur_fixprop_run(r, 150, order.data(), value.data(), lb.data(), ub.data(), &res), 0);
    EXPECT_EQ(res, 100);
    // 100 triples, flipped: fine; 30 conflicts fewer are all fixed.
    ASSERT_EQ(heur_prop_node_bounds(r, lb.data(), ub.data()), 0);
    ASSERT_EQ(heur_fixprop_run(r, 100, order.data(), value.data(), lb.data(), ub.data(), &res), 0);
    EXPECT_EQ(res, -1);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(lb[size_t(3 * i)], 1.0);
  };
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(ran);
}

TEST_F(HeurFixProp, FailedColumnsMoveToTheFrontForAtMost25Passes) {
  ASSERT_NO_FATAL_FAILURE(triples(150));
  bool ran = false;
  g_body = [&](heurrun &r) {
    if (!heur_prop_usable(r)) return;
    ran = true;
    const int32_t n = r.lp->lpdata->ncols;
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n)), x(static_cast<size_t>(n), 0.0);
    std::vector<int32_t> order, value;
    for (int i = 0; i < 150; ++i) {
      order.push_back(3 * i);
      value.push_back(0);
    }
    // Every pass ends at its 101st conflict, position 100, whose column
    // then leads: after pass p the order starts x(101 - p) .. x100.
    int passes = 0;
    bool success = true;
    ASSERT_EQ(heur_fixprop_passes(r, 150, order.data(), value.data(), x.data(), lb.data(), ub.data(), &passes,
                                  &success),
              0);
    EXPECT_FALSE(success);
    EXPECT_EQ(passes, 25);
    EXPECT_EQ(order[0], 3 * 76);
    EXPECT_EQ(order[24], 3 * 100);
    EXPECT_EQ(order[25], 0);
    // A hundred conflicts are allowed: one pass fixes everything.
    ASSERT_EQ(heur_fixprop_passes(r, 100, order.data() + 50, value.data(), x.data(), lb.data(), ub.data(), &passes,
                                  &success),
              0);
    EXPECT_TRUE(success);
    EXPECT_EQ(passes, 1);
  };
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(ran);
}

TEST_F(HeurFixProp, EveryModeFindsAPointOnTriples) {
  for (int mode : {-1, 0, 1, 2}) {
    SCOPED_TRACE(mode);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "fp");
    ASSERT_NO_FATAL_FAILURE(triples(20));
    int found = 0;
    double z = 1e75;
    bool ran = false;
    g_body = [&](heurrun &r) {
      if (!heur_prop_usable(r)) return;
      ran = true;
      EXPECT_EQ(heur_fixprop(r, mode, &found, &z, 0), 0);
    };
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(found, 1);
    EXPECT_GE(z, 42.0 - 1e-9);
    double best = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &best), 0);
    EXPECT_NEAR(best, 42.0, 1e-9);
  }
}

}  // namespace

namespace {

TEST(HeurPropDive, RoundRules) {
  struct row {
    int mode;
    int32_t round, N;
    int32_t limit;
    int modeafter;
  } cases[] = {
      {1, 0, 40, 5, 1},           {1, 3, 400, 20, 1},         {3, 0, 40, 10, 3},          {3, 0, 300, 30, 3},
      {0, 0, 40, 2100000000, 0},  {2, 5, 40, 2100000000, 2},  {1, 20, 400, 2100000000, 0}, {3, 19, 400, 40, 3},
      {1, 40, 40, 2100000000, 0}, {3, 2, 2, 2100000000, 0},
  };
  for (const row &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.round << " " << c.N);
    int mode = c.mode;
    EXPECT_EQ(heur_dive_round_limit(&mode, c.round, c.N), c.limit);
    EXPECT_EQ(mode, c.modeafter);
  }
  // After round j (counted): another round while j <= N and j <= 20; mode 2
  // also needs no more infeasibilities than at the start.
  EXPECT_TRUE(heur_dive_next_round(0, 20, 100, 150));
  EXPECT_FALSE(heur_dive_next_round(0, 21, 100, 1));
  EXPECT_FALSE(heur_dive_next_round(1, 6, 5, 1));
  EXPECT_TRUE(heur_dive_next_round(2, 3, 10, 10));
  EXPECT_FALSE(heur_dive_next_round(2, 3, 10, 11));
}

// The node LP a heuristic found: bounds, rows and objective.
struct lpstate {
  int rows = 0;
  std::vector<double> lb, ub, obj;
  bool operator==(const lpstate &) const = default;
};
lpstate lp_state(vntenv *env, vntlp *lp) {
  lpstate s;
  const int n = VNTgetnumcols(env, lp);
  s.rows = VNTgetnumrows(env, lp);
  s.lb.resize(size_t(n));
  s.ub.resize(size_t(n));
  s.obj.resize(size_t(n));
  VNTgetlb(env, lp, s.lb.data(), 0, n - 1);
  VNTgetub(env, lp, s.ub.data(), 0, n - 1);
  VNTgetobj(env, lp, s.obj.data(), 0, n - 1);
  return s;
}

TEST_F(HeurFixProp, PropagationDivesFindPointsAndRestoreTheNodeLp) {
  for (int mode : {0, 1, 2, 3}) {
    SCOPED_TRACE(mode);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "pd");
    ASSERT_NO_FATAL_FAILURE(triples(20));
    int found = 0;
    double z = 1e75;
    bool ran = false;
    g_body = [&](heurrun &r) {
      if (!heur_prop_usable(r)) return;
      ran = true;
      const lpstate before = lp_state(env, r.nodelp);
      EXPECT_EQ(heur_propagation_dive(r, mode, &found, &z, 0), 0);
      EXPECT_EQ(lp_state(env, r.nodelp), before);
      EXPECT_NE(VNTgetstat(env, r.nodelp), 0);
    };
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(found, 1);
    EXPECT_GE(z, 42.0 - 1e-9);
    double best = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &best), 0);
    EXPECT_NEAR(best, 42.0, 1e-9);
  }
}

}  // namespace

namespace {

// c1 + c2 <= 10 and c1 + c2 >= 10.05 b over c in [0, 10]: no single row
// tells the engine that b = 1 is infeasible (each move would take less than
// a tenth of a range), the node LP does. The dive's re-solve is infeasible,
// the cuts from it bound b globally, and the node LP comes back.
TEST_F(HeurFixProp, InfeasibleResolveGivesInfeasibilityCuts) {
  double obj[3] = {-1, 0, 0}, lb[3] = {0, 0, 0}, ub[3] = {1, 10, 10};
  ASSERT_EQ(VNTnewcols(env, lp, 3, obj, lb, ub, "BCC", nullptr), 0);
  const int beg = 0;
  int i1[2] = {1, 2}, i2[3] = {0, 1, 2};
  double v1[2] = {1, 1}, v2[3] = {-10.05, 1, 1}, r1 = 10, r2 = 0;
  char s1 = 'L', s2 = 'G';
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 2, &r1, &s1, &beg, i1, v1, nullptr, nullptr), 0);
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 3, &r2, &s2, &beg, i2, v2, nullptr, nullptr), 0);
  bool ran = false;
  g_body = [&](heurrun &r) {
    if (!heur_prop_usable(r)) return;
    ran = true;
    ASSERT_GE(r.state->cutsw[CUTSW_INFEAS], 0);
    ASSERT_EQ(r.state->globalub[0], 1.0);
    const lpstate before = lp_state(env, r.nodelp);
    int found = 0;
    double z = 0;
    EXPECT_EQ(heur_propagation_dive(r, 0, &found, &z, 0), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(lp_state(env, r.nodelp), before);
    EXPECT_EQ(r.state->globalub[0], 0.0);
  };
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_TRUE(ran);
  double best = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &best), 0);
  EXPECT_EQ(best, 0.0);
}

}  // namespace
