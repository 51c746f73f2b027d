// Clique and zero-half cuts through VNTmipopt with one family on and every
// other family off (one thread, no heuristics, presolve off): the stable set
// on K_10 by edge rows and the odd cycle of three pair rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

const int k_all_families[] = {VNT_PARAM_COVERS,  VNT_PARAM_GUBCOVERS, VNT_PARAM_FLOWCOVERS,   VNT_PARAM_MIRCUTS,
                              VNT_PARAM_CLIQUES, VNT_PARAM_IMPLBD,    VNT_PARAM_FLOWPATHS,    VNT_PARAM_ZEROHALFCUTS,
                              VNT_PARAM_MCFCUTS, VNT_PARAM_FRACCUTS,  VNT_PARAM_DISJCUTS};

struct RootRun {
  double bound = 0;
  int cuts = 0;
  int stat = 0;
  double obj = 0;
};

class CombinatorialCuts : public MipEnv {
 protected:
  // One family at `level`, the others -1; nodelim 0 for the root bound.
  RootRun solve(const Milp &m, int family, int level, bool rootonly, int cuttype) {
    RootRun r;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "comb");
    EXPECT_EQ(load_milp(env, lp, m), 0);
    EXPECT_EQ(VNTsetdefaults(env), 0);
    for (int p : k_all_families) EXPECT_EQ(VNTsetintparam(env, p, p == family ? level : -1), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    if (rootonly) {
      EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    }
    EXPECT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetbestobjval(env, lp, &r.bound), 0);
    EXPECT_EQ(VNTgetnumcuts(env, lp, cuttype, &r.cuts), 0);
    r.stat = VNTgetstat(env, lp);
    if (r.stat == 101 || r.stat == 102) {
      EXPECT_EQ(VNTgetobjval(env, lp, &r.obj), 0);
    }
    return r;
  }
  double lp_bound(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "rel");
    EXPECT_EQ(load_milp(env, lp, m), 0);
    EXPECT_EQ(VNTchgprobtype(env, lp, 0), 0);
    EXPECT_EQ(VNTlpopt(env, lp), 0);
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
};

// max sum x over K_10 with one row x_i + x_j <= 1 per edge.
Milp stable_set_k10() {
  Milp m;
  const int n = 10;
  m.obj.assign(n, 1.0);
  m.objsen = -1;
  m.lb.assign(n, 0.0);
  m.ub.assign(n, 1.0);
  m.types.assign(n, 'B');
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      std::vector<double> row(n, 0.0);
      row[size_t(i)] = row[size_t(j)] = 1.0;
      m.rows.push_back(row);
      m.sense += 'L';
      m.rhs.push_back(1.0);
    }
  return m;
}

// max x1 + x2 + x3 over the three pair rows, integers in [0, 10].
Milp odd_triangle() {
  Milp m;
  m.obj = {1, 1, 1};
  m.objsen = -1;
  m.lb.assign(3, 0.0);
  m.ub.assign(3, 10.0);
  m.types = "III";
  m.rows = {{1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  m.sense = "LLL";
  m.rhs = {1, 1, 1};
  return m;
}

TEST_F(CombinatorialCuts, CliqueCutsCloseTheStableSetOfK10) {
  const Milp m = stable_set_k10();
  EXPECT_NEAR(lp_bound(m), 5.0, 1e-9);
  const RootRun off = solve(m, VNT_PARAM_CLIQUES, -1, true, VNT_CUT_CLIQUE);
  EXPECT_NEAR(off.bound, 5.0, 1e-6);
  EXPECT_EQ(off.cuts, 0);
  const RootRun on = solve(m, VNT_PARAM_CLIQUES, 2, true, VNT_CUT_CLIQUE);
  EXPECT_NEAR(on.bound, 1.0, 1e-6);
  EXPECT_GE(on.cuts, 1);
  const RootRun again = solve(m, VNT_PARAM_CLIQUES, 2, true, VNT_CUT_CLIQUE);
  EXPECT_EQ(again.cuts, on.cuts);
  EXPECT_EQ(again.bound, on.bound);
  const RootRun full = solve(m, VNT_PARAM_CLIQUES, 2, false, VNT_CUT_CLIQUE);
  EXPECT_EQ(full.stat, 101);
  EXPECT_NEAR(full.obj, 1.0, 1e-9);
}

TEST_F(CombinatorialCuts, ZeroHalfCutsCloseTheOddTriangle) {
  const Milp m = odd_triangle();
  EXPECT_NEAR(lp_bound(m), 1.5, 1e-9);
  const RootRun on = solve(m, VNT_PARAM_ZEROHALFCUTS, 2, true, VNT_CUT_ZEROHALF);
  EXPECT_NEAR(on.bound, 1.0, 1e-6);
  EXPECT_GE(on.cuts, 1);
  const RootRun again = solve(m, VNT_PARAM_ZEROHALFCUTS, 2, true, VNT_CUT_ZEROHALF);
  EXPECT_EQ(again.cuts, on.cuts);
  EXPECT_EQ(again.bound, on.bound);
  const RootRun full = solve(m, VNT_PARAM_ZEROHALFCUTS, 2, false, VNT_CUT_ZEROHALF);
  EXPECT_EQ(full.stat, 101);
  EXPECT_NEAR(full.obj, 1.0, 1e-9);
}

}  // namespace
