// VNTmipopt by plain branch and bound through the C API: generated MILPs
// against enumeration, the early exits, root outcomes, limits with the
// result queries, the mapping of the search end to MIP statuses, and
// MIPLIB models against their published optima.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/err.h"
#include "mip_optimum.h"
#include "optimal_tsv.h"
#include "base/mem.h"
#include "mipsearch/search_optimize.h"
#include "mip_testmodels.h"
#include "mip_testutil.h"
#include "test_data_dir.h"

namespace {

using namespace mip_test_models;

class MipOpt : public MipEnv {
 protected:
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "opt");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  // Independent check of x against the model: bounds, integrality, rows,
  // and the objective against VNTgetobjval.
  void check_solution(const Milp &m) {
    std::vector<double> x(m.obj.size());
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
    double z = 0, obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_GE(x[j], m.lb[j] - 1e-9);
      EXPECT_LE(x[j], m.ub[j] + 1e-9);
      if (m.types.empty() || m.types[j] != 'C') {
        EXPECT_LE(std::fabs(x[j] - std::round(x[j])), 1e-5);
      }
      obj += m.obj[j] * x[j];
    }
    EXPECT_NEAR(obj, z, 1e-6 * (1 + std::fabs(z)));
    for (size_t i = 0; i < m.rows.size(); ++i) {
      double a = 0;
      for (size_t j = 0; j < x.size(); ++j) a += m.rows[i][j] * x[j];
      if (m.sense[i] != 'G') {
        EXPECT_LE(a, m.rhs[i] + 1e-6);
      }
      if (m.sense[i] != 'L') {
        EXPECT_GE(a, m.rhs[i] - 1e-6);
      }
    }
  }
  std::string warned() { return joined(warnings); }
  // Solves m with the branch callback fn (null for none) to the optimum
  // best, checked against the model.
  void solve_to(const Milp &m, double best, VNTX_CALLBACK_BRANCH *fn, void *handle) {
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, fn, handle), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, best, 1e-9);
    ASSERT_NO_FATAL_FAILURE(check_solution(m));
  }
};

// The most bounds that one child of a branch changes.
int VNTAPI widest_child(VNTCENVptr, void *, int, void *handle, int, int, int nodecnt, int bdcnt, const double *,
                        const int *nodebeg, const int *, const char *, const int *, int *action) {
  int &widest = *static_cast<int *>(handle);
  for (int k = 0; k < nodecnt; ++k) widest = std::max(widest, (k + 1 < nodecnt ? nodebeg[k + 1] : bdcnt) - nodebeg[k]);
  *action = 0;
  return 0;
}

// A set-partitioning row of ten binaries x0..x9 whose members meet in pairs
// in other rows, x_k + x_{k+1} >= y_k (a chain), with y_k + y_{k+1} <= 1 and
// the y rewarded (LP bound about 2, optimum 1.08): a node that branches on a
// member splits the chain in halves, each child fixing several members at
// 0; hidden 2085 at 0 leaves the chain unfound, so every child changes one
// bound. Both settings reach the enumerated optimum.
TEST_F(MipOpt, ChainedPartitionRowsSplitUnlessSwitchedOff) {
  Milp m;
  const int nx = 10, ny = nx - 1, n = nx + ny;
  m.objsen = -1;
  m.obj.assign(size_t(n), 0.0);
  for (int k = 0; k < ny; ++k) m.obj[size_t(nx + k)] = 1 + 0.01 * k;
  m.lb.assign(size_t(n), 0.0);
  m.ub.assign(size_t(n), 1.0);
  m.types.assign(size_t(n), 'B');
  std::vector<double> row(size_t(n), 0.0);
  for (int k = 0; k < nx; ++k) row[size_t(k)] = 1;
  m.rows.push_back(row), m.sense += 'E', m.rhs.push_back(1);
  for (int k = 0; k < ny; ++k) {
    std::vector<double> r(size_t(n), 0.0);
    r[size_t(k)] = r[size_t(k + 1)] = 1, r[size_t(nx + k)] = -1;
    m.rows.push_back(r), m.sense += 'G', m.rhs.push_back(0);
  }
  for (int k = 0; k + 1 < ny; ++k) {
    std::vector<double> r(size_t(n), 0.0);
    r[size_t(nx + k)] = r[size_t(nx + k + 1)] = 1;
    m.rows.push_back(r), m.sense += 'L', m.rhs.push_back(1);
  }
  const double best = brute_force(m);
  ASSERT_NEAR(best, 1.08, 1e-12);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  for (int chains : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "hidden 2085 " << chains);
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_EQ(VNTsetintparam(env, PRM_ROW_CHAINS, chains), 0);
    int widest = 0;
    ASSERT_NO_FATAL_FAILURE(solve_to(m, best, widest_child, &widest));
    ASSERT_GT(widest, 0);
    EXPECT_EQ(widest > 1, chains == 1) << widest;
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// Generated models of every kind solve to the enumerated optimum (or are
// reported infeasible), and the result queries agree with each other.
TEST_F(MipOpt, SolvesGeneratedModelsToTheEnumeratedOptimum) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  std::mt19937 g(77);
  const std::vector<Milp (*)(std::mt19937 &)> makers = {knapsack, set_cover, assignment, general, parity};
  int infeasible = 0;
  for (size_t k = 0; k < makers.size(); ++k) {
    for (int rep = 0; rep < 4; ++rep) {
      const Milp m = makers[k](g);
      const double best = brute_force(m);
      // With every step (presolve, root cuts and heuristics may settle the
      // model before any node), and as a plain search without them (which
      // processes at least the root node).
      for (const int all : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "model " << k << " rep " << rep << (all ? " every step" : " plain"));
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, all), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, all ? 0 : -1), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, all ? 0 : -1), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, all ? 0 : -1), 0);
        ASSERT_NO_FATAL_FAILURE(load(m));
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        const int stat = VNTgetstat(env, lp);
        if (best >= 1e75) {
          ++infeasible;
          EXPECT_EQ(stat, VNTMIP_INFEASIBLE);
          double z = 0;
          EXPECT_EQ(VNTgetobjval(env, lp, &z), VNTERR_NO_SOLN);
          EXPECT_EQ(VNTgetnodeint(env, lp), -1);  // no incumbent
          double cutoff = 0;
          ASSERT_EQ(VNTgetcutoff(env, lp, &cutoff), 0);
          EXPECT_EQ(cutoff, m.objsen * 1e75);
          continue;
        }
        EXPECT_EQ(stat, VNTMIP_OPTIMAL);
        double z = 0, bound = 0, gap = -1, cutoff = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
        ASSERT_NO_FATAL_FAILURE(check_solution(m));
        ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
        EXPECT_NEAR(bound, z, 1e-6 * (1 + std::fabs(z)));
        ASSERT_EQ(VNTgetmiprelgap(env, lp, &gap), 0);
        EXPECT_NEAR(gap, 0.0, 1e-9);
        ASSERT_EQ(VNTgetcutoff(env, lp, &cutoff), 0);
        EXPECT_NEAR(cutoff, z, 1e-9 * (1 + std::fabs(z)));
        EXPECT_GE(VNTgetnodecnt(env, lp), all ? 0 : 1);
        EXPECT_GE(VNTgetnodeint(env, lp), 0);
        EXPECT_EQ(VNTgetnodeleftcnt(env, lp), 0);
        EXPECT_GE(VNTgetmipitcnt(env, lp), 0);
      }
    }
  }
  EXPECT_GT(infeasible, 0);
}

// Branching on tableau-row disjunctions (hidden 2086: -1 at every node,
// 1000 above depth 1000 where the up side looks much worse): a plain search
// reaches the enumerated optimum with the incumbent checked.
// The first column of each child's bound changes, per child the search
// made (the branched column: the search's own children reach the callback).
// A maximisation over six general integers in [0, 8], without rows.
Milp six_integers() {
  Milp m;
  m.objsen = -1;
  m.types = "IIIIII";
  m.lb.assign(6, 0.0);
  m.ub.assign(6, 8.0);
  return m;
}

int VNTAPI record_branched(VNTCENVptr, void *, int, void *handle, int, int, int nodecnt, int bdcnt, const double *,
                           const int *nodebeg, const int *indices, const char *, const int *, int *action) {
  auto *seen = static_cast<std::vector<int> *>(handle);
  for (int k = 0; k < nodecnt && bdcnt > 0; ++k) seen->push_back(indices[nodebeg[k]]);
  *action = 0;
  return 0;
}

// General integers x, y1, y2, y3, w1, w2 with 2x - 4y1 - 2y2 - 6y3 = 2r:
// x is integral once the y are, so the search leaves x out of its branching
// candidates (x has the fewest entries of the row). x costs and the other
// columns profit under rows with fractional right-hand sides, so x is
// fractional at the nodes and would be branched on (it is, without the
// rule). Without presolve the columns branched (seen by the branch
// callback) never include x; with presolve on and off and on one and
// several threads the optimum is the enumerated one.
TEST_F(MipOpt, ColumnsImpliedIntegralByAnEqualityAreNotBranched) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  std::mt19937 g(2024);
  std::uniform_int_distribution<int> coef(1, 9), r(3, 12);
  int branched = 0;
  for (int rep = 0; rep < 6; ++rep) {
    Milp m = six_integers();
    m.ub[0] = 60;
    for (int j = 0; j < 6; ++j) m.obj.push_back(j == 0 ? -coef(g) : 3.0 * coef(g));
    m.rows = {{2, -4, -2, -6, 0, 0}};
    m.sense = "E";
    m.rhs = {2.0 * r(g)};
    for (int i = 0; i < 3; ++i) {
      m.rows.push_back({0});
      for (int j = 1; j < 6; ++j) m.rows.back().push_back(coef(g));
      m.sense += 'L';
      m.rhs.push_back(coef(g) * 4 + 0.5);
    }
    const double best = brute_force(m);
    if (best >= 1e75) continue;
    for (const int pre : {0, 1})
      for (const int threads : std::vector<int>{1, 3}) {
        SCOPED_TRACE(testing::Message() << "rep " << rep << " presolve " << pre << " threads " << threads);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        std::vector<int> seen;
        ASSERT_NO_FATAL_FAILURE(load(m));
        ASSERT_NO_FATAL_FAILURE(solve_to(m, best, pre ? nullptr : record_branched, &seen));
        for (int j : seen) EXPECT_NE(j, 0);
        branched += int(seen.size());
      }
  }
  EXPECT_GT(branched, 0);  // the models need branching
}

// A priority order steers the search: with column 3 of the highest priority
// the branch callback never sees another column branched while column 3 is
// fractional at the node. The order is stored (with either order direction)
// or generated by decreasing cost for the solve (column 3 costs most, by a
// margin that puts it alone on the top level) and gone after it. On one and several threads; the optimum is the enumerated
// one.
struct OrderSeen {
  int col = 3, wrong = 0, on_col = 0;
};
int VNTAPI check_order_branch(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int type, int, int nodecnt,
                              int bdcnt, const double *, const int *nodebeg, const int *indices, const char *,
                              const int *, int *action) {
  auto *s = static_cast<OrderSeen *>(handle);
  *action = 0;
  if (type != VNT_TYPE_VAR || nodecnt < 1 || bdcnt < 1) return 0;
  double xk = 0;
  if (VNTgetcallbacknodex(env, cbdata, wherefrom, &xk, s->col, s->col)) return 1;
  if (indices[nodebeg[0]] == s->col)
    ++s->on_col;
  else if (std::fabs(xk - std::round(xk)) > 1e-6)
    ++s->wrong;
  return 0;
}

TEST_F(MipOpt, PriorityOrderChoosesTheBranchingColumn) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  std::mt19937 g(77);
  std::uniform_int_distribution<int> coef(2, 11);
  struct Case {
    const char *what;
    int ordtype;  // 0: the order is stored
    int dir;
  };
  const Case cases[] = {{"stored, down", 0, VNT_BRANCH_DOWN},
                        {"stored, up", 0, VNT_BRANCH_UP},
                        {"generated by cost", VNT_MIPORDER_COST, 0}};
  int on_col = 0;
  for (int rep = 0; rep < 8; ++rep) {
    Milp m = six_integers();
    for (int j = 0; j < 6; ++j) m.obj.push_back(j == 3 ? 12 : coef(g));
    for (int i = 0; i < 3; ++i) {
      m.rows.push_back({});
      for (int j = 0; j < 6; ++j) m.rows.back().push_back(coef(g));
      m.sense += 'L';
      m.rhs.push_back(coef(g) * 5 + 0.5);
    }
    const double best = brute_force(m);
    for (const Case &c : cases)
      for (const int threads : std::vector<int>{1, 3}) {
        SCOPED_TRACE(testing::Message() << "rep " << rep << " " << c.what << " threads " << threads);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, c.ordtype), 0);
        ASSERT_NO_FATAL_FAILURE(load(m));
        if (c.ordtype == 0) {
          int ind[6] = {0, 1, 2, 3, 4, 5}, pri[6] = {1, 1, 1, 10, 1, 1}, odir[6] = {0, 0, 0, c.dir, 0, 0};
          ASSERT_EQ(VNTcopyorder(env, lp, 6, ind, pri, odir), 0);
        }
        OrderSeen seen;
        ASSERT_NO_FATAL_FAILURE(solve_to(m, best, check_order_branch, &seen));
        EXPECT_EQ(seen.wrong, 0);
        on_col += seen.on_col;
        // The generated order lived for the solve only.
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPORDTYPE, 0), 0);
        int cnt = 0, sur = 0;
        EXPECT_EQ(VNTgetorder(env, lp, &cnt, nullptr, nullptr, nullptr, 0, &sur), c.ordtype ? 3016 : 1207);
      }
  }
  EXPECT_GT(on_col, 0);  // the models branch on the column of the order
}

TEST_F(MipOpt, DisjunctionBranchingReachesTheEnumeratedOptimum) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
  std::mt19937 g(41);
  const std::vector<Milp (*)(std::mt19937 &)> makers = {knapsack, set_cover, assignment, general, parity};
  for (size_t k = 0; k < makers.size(); ++k)
    for (int rep = 0; rep < 4; ++rep) {
      const Milp m = makers[k](g);
      const double best = brute_force(m);
      for (const int64_t p : {int64_t{-1}, int64_t{1000}}) {
        SCOPED_TRACE(testing::Message() << "model " << k << " rep " << rep << " 2086 " << p);
        ASSERT_EQ(VNTsetlongparam(env, PRM_TABLEAU_DISJ_FREQ, p), 0);
        ASSERT_NO_FATAL_FAILURE(load(m));
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        if (best >= 1e75) {
          EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
          continue;
        }
        EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
        ASSERT_NO_FATAL_FAILURE(check_solution(m));
      }
    }
}

// Models that end the call before any search.
TEST_F(MipOpt, BinaryColumnsStayWithinZeroAndOne) {
  // max 2x + y with x binary but bounds [0, 10], y integer in [0, 10],
  // x + y <= 4: x = 1, y = 3 (5), never x = 4 (8). With presolve (which
  // reduces the model) and without it (the root LP and cut loop work on the
  // global bounds).
  for (const int preind : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "PREIND " << preind);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "bin");
    ASSERT_EQ(st, 0);
    const double obj[] = {2, 1}, rhs[] = {4}, val[] = {1, 1}, lb[] = {0, 0}, ub[] = {10, 10};
    const int beg[] = {0, 1}, cnt[] = {1, 1}, ind[] = {0, 0};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 1, VNT_MAX, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr), 0);
    ASSERT_EQ(VNTcopyctype(env, lp, "BI"), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double x[2] = {-1, -1}, z = 0;
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_GE(x[0], -1e-9);
    EXPECT_LE(x[0], 1 + 1e-9);
    EXPECT_NEAR(z, 5.0, 1e-9);
    // Every node LP solved to optimality: no subproblem in trouble.
    EXPECT_EQ(VNTgetsubstat(env, lp), 0);
    EXPECT_EQ(VNTgetsubmethod(env, lp), VNT_ALG_NONE);
  }
}

TEST_F(MipOpt, EarlyExits) {
  std::mt19937 g(5);
  Milp m = knapsack(g);
  // Result queries before any solve.
  ASSERT_NO_FATAL_FAILURE(load(m));
  double v = 0;
  EXPECT_EQ(VNTgetbestobjval(env, lp, &v), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetcutoff(env, lp, &v), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetmiprelgap(env, lp, &v), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetnodecnt(env, lp), 0);
  EXPECT_EQ(VNTgetmipitcnt(env, lp), 0);
  EXPECT_EQ(VNTgetnodeint(env, lp), -1);
  EXPECT_EQ(VNTgetsubstat(env, lp), 0);
  EXPECT_EQ(VNTgetsubmethod(env, lp), 0);
  EXPECT_EQ(VNTgetbestobjval(env, lp, nullptr), VNTERR_NO_SOLN);

  // An LP is not a MIP.
  Milp cont = m;
  cont.types.assign(cont.obj.size(), 'C');
  ASSERT_NO_FATAL_FAILURE(load(cont));
  ASSERT_EQ(VNTchgprobtype(env, lp, 0), 0);
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_NOT_MIP);

  // An integer column fixed at a fractional value: infeasible with the
  // warning naming it.
  Milp frac = general(g);
  frac.lb[2] = frac.ub[2] = 2.5;
  ASSERT_NO_FATAL_FAILURE(load(frac));
  warnings.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
  EXPECT_NE(warned().find("Warning:  Bound infeasibility column 'x3'.\n"), std::string::npos) << warned();

  // An integer bound beyond the integer limit.
  Milp big = general(g);
  big.lb[1] = 3e9;
  big.ub[1] = 4e9;
  ASSERT_NO_FATAL_FAILURE(load(big));
  errors.clear();
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_INT_TOO_BIG);
  EXPECT_NE(joined(errors).find("x2"), std::string::npos) << joined(errors);
}

TEST_F(MipOpt, SettingsReadBackUnchanged) {
  std::mt19937 g(11);
  const Milp m = knapsack(g);
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 2), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  double epint = -1;
  int simdisplay = -1;
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPINT, &epint), 0);
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_SIMDISPLAY, &simdisplay), 0);
  EXPECT_EQ(epint, 0.0);
  EXPECT_EQ(simdisplay, 2);
  // The same after an exit with an error.
  Milp big = m;
  big.types[0] = 'I';
  big.lb[0] = 3e9;
  big.ub[0] = 3e9;
  ASSERT_NO_FATAL_FAILURE(load(big));
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_INT_TOO_BIG);
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPINT, &epint), 0);
  EXPECT_EQ(epint, 0.0);
}

// A proven result is returned again without a search; a change of the
// model solves afresh.
TEST_F(MipOpt, FinalStatusIsKeptUntilTheModelChanges) {
  // One thread: the banner checked below is that of a one-thread search.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  std::mt19937 g(3);
  const Milp m = knapsack(g);
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  const int nodes = VNTgetnodecnt(env, lp);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  EXPECT_EQ(VNTgetnodecnt(env, lp), nodes);
  EXPECT_EQ(joined(results).find("Root relaxation"), std::string::npos);
  // Fixing a column at 0 changes the model.
  const int j = 0;
  const char b = 'B';
  const double zero = 0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &b, &zero), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const std::string log = joined(results);
  EXPECT_NE(log.find("Root relaxation solution time ="), std::string::npos) << log;
  EXPECT_NE(log.find("MIP emphasis: balance optimality and feasibility.\nMIP search method: dynamic search.\n"
                     "Parallel mode: none, using 1 thread.\n"),
            std::string::npos)
      << log;
  // MIPDISPLAY 0: nothing on the results channel.
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &b, &zero), 0);
  const double one = 1;
  const char u = 'U';
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &u, &one), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  EXPECT_EQ(joined(results), "");
}

// Slacks of the incumbent: a ranged row reports activity minus rhs, an
// 'L' row rhs minus activity.
TEST_F(MipOpt, SlacksOfTheIncumbent) {
  Milp m;
  m.obj = {0, 1};
  m.lb = {7, 0};
  m.ub = {7, 5};
  m.types = "II";
  m.rows = {{1, 1}, {1, 1}};
  m.sense = "EL";
  m.rhs = {5, 10};
  ASSERT_NO_FATAL_FAILURE(load(m));
  // The first row becomes ranged: [5, 10].
  const int r = 0;
  const char R = 'R';
  const double range = 5;
  ASSERT_EQ(VNTchgsense(env, lp, 1, &r, &R), 0);
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &r, &range), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  double slack[2] = {0, 0};
  ASSERT_EQ(VNTgetslack(env, lp, slack, 0, 1), 0);
  EXPECT_NEAR(slack[0], 2.0, 1e-9);
  EXPECT_NEAR(slack[1], 3.0, 1e-9);
}

// Allocations failing in turn: every call ends with a status (an error is
// 1001, a search that ran out of memory leaves 116 or 117), and the next
// call without the failure solves the model afresh to 101. The search's own
// allocations that leave it without memory come in runs of three, wherever
// the solves before them put them in the count, so every third allocation
// is failed to be sure to hit one. With several threads a failure may also
// keep a worker of the tree search from starting (the ones started must not
// wait for it), in either parallel mode.
TEST_F(MipOpt, AllocationFailuresThenAFreshSolve) {
  // A plain tree search, so that the failures reach the tree: presolve,
  // root cuts and heuristics would settle this model at the root.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
  std::mt19937 g(21);
  const Milp m = knapsack(g);
  const struct {
    int threads, mode;
  } runs[] = {{1, 0}, {2, 1}, {4, 1}, {2, -1}};
  for (const auto &run : runs) {
    SCOPED_TRACE(testing::Message() << "threads " << run.threads << ", parallel mode " << run.mode);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, run.threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, run.mode), 0);
    // A deterministic run makes the same allocations each time: once a
    // solve makes fewer than k, no later k fails anything and the loop ends.
    // (An opportunistic run makes a varying number: it goes on to the end.)
    const bool same_each_time = run.threads == 1 || run.mode == 1;
    int noTree = 0;
    for (int64_t k = 1; k < 2000; k += 3) {
      SCOPED_TRACE(k);
      ASSERT_NO_FATAL_FAILURE(load(m));
      mem_test_fail_at(k);
      const int st = VNTmipopt(env, lp);
      const int64_t made = mem_test_alloc_count();
      mem_test_fail_at(0);
      if (st == 0 && same_each_time && made < k) break;
      if (st == 0) continue;
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
      const int stat = VNTgetstat(env, lp);
      noTree += stat == VNTMIP_FAIL_FEAS_NO_TREE || stat == VNTMIP_FAIL_INFEAS_NO_TREE;
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    }
    EXPECT_GT(noTree, 0);
  }
}

// Outcomes decided at the root.
TEST_F(MipOpt, RootOutcomes) {
  // A 3x3 assignment: its LP relaxation has an integral optimum, so the
  // root settles it.
  Milp asg;
  asg.obj = {1, 5, 9, 6, 2, 7, 8, 9, 3};  // the diagonal is the one cheapest assignment
  asg.lb.assign(9, 0.0);
  asg.ub.assign(9, 1.0);
  asg.types = "BBBBBBBBB";
  for (int i = 0; i < 3; ++i) {
    std::vector<double> worker(9, 0.0), task(9, 0.0);
    for (int k = 0; k < 3; ++k) worker[size_t(3 * i + k)] = task[size_t(3 * k + i)] = 1.0;
    asg.rows.push_back(worker);
    asg.rows.push_back(task);
  }
  asg.sense = "EEEEEE";
  asg.rhs.assign(6, 1.0);
  ASSERT_NO_FATAL_FAILURE(load(asg));
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_DOUBLE_EQ(z, 6.0);

  // Infeasible root LP.
  Milp inf;
  inf.obj = {1, 1};
  inf.lb = {0, 0};
  inf.ub = {5, 5};
  inf.types = "II";
  inf.rows = {{1, 1}};
  inf.sense = "G";
  inf.rhs = {11};
  ASSERT_NO_FATAL_FAILURE(load(inf));
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);

  // Unbounded root LP.
  Milp unb = inf;
  unb.ub = {1e20, 1e20};
  unb.objsen = -1;
  unb.rhs = {1};
  ASSERT_NO_FATAL_FAILURE(load(unb));
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int s = VNTgetstat(env, lp);
  EXPECT_TRUE(s == 118 || s == 119) << s;

  // An iteration limit of 0 stops before the root LP.
  std::mt19937 g(9);
  ASSERT_NO_FATAL_FAILURE(load(knapsack(g)));
  ASSERT_EQ(VNTsetlongparam(env, PRM_MIP_ITLIM, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_ITER_LIM_INFEAS);
  EXPECT_EQ(VNTgetmipitcnt(env, lp), 0);
}

// Integer profits: every solution's objective is a whole number, so a node
// whose bound lies less than 1 above the incumbent holds nothing better
// (the cutoff steps down to the next attainable value). Generated
// two-row knapsacks with integer profits, searched without cuts and
// heuristics; without presolve, the same models with a continuous column
// of cost 0.5 fixed at 0 have no such step and need more nodes in all.
// Every search ends proved optimal at the enumerated optimum with nothing
// left open (status 101 and the best bound at the optimum, although the
// nodes the step closes have bounds below it), maximising and minimising
// (the profits negated), presolve on and off, on one and several threads.
TEST_F(MipOpt, IntegralObjectiveStepPrunesNodesBelowTheNextValue) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  std::mt19937 g(2027);
  std::uniform_int_distribution<int> w(5, 40), pr(1, 8);
  std::vector<Milp> models;
  std::vector<double> optima;  // of the maximisation
  for (int rep = 0; rep < 6; ++rep) {
    Milp m;
    const int n = 16;
    std::vector<double> a, c;
    double ta = 0, tc = 0;
    for (int j = 0; j < n; ++j) {
      a.push_back(w(g)), c.push_back(w(g)), m.obj.push_back(pr(g));
      ta += a.back(), tc += c.back();
    }
    m.lb.assign(n, 0.0);
    m.ub.assign(n, 1.0);
    m.types.assign(n, 'B');
    m.rows = {a, c};
    m.sense = "LL";
    m.rhs = {std::floor(ta / 2), std::floor(tc / 2)};
    m.objsen = -1;
    models.push_back(m);
    optima.push_back(brute_force(m));
  }
  for (const int threads : std::vector<int>{1, 4}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    for (const int preind : {0, 1}) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      for (const int objsen : {-1, 1}) {
        long long nodes[2] = {0, 0};
        for (const int broken : {0, 1}) {
          for (size_t k = 0; k < models.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "threads " << threads << ", PREIND " << preind << ", objsen " << objsen
                                            << ", model " << k << (broken ? ", with the continuous column" : ""));
            Milp m = models[k];
            m.objsen = objsen;
            for (double &v : m.obj) v *= -objsen;
            if (broken) {
              m.obj.push_back(0.5);
              m.lb.push_back(0.0);
              m.ub.push_back(0.0);
              m.types += 'C';
              for (auto &r : m.rows) r.push_back(1.0);
            }
            ASSERT_NO_FATAL_FAILURE(load(m));
            ASSERT_EQ(VNTmipopt(env, lp), 0);
            EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
            double z = 0, bound = 0;
            ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
            EXPECT_NEAR(z, -objsen * optima[k], 1e-9);
            ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
            EXPECT_NEAR(bound, z, 1e-9);
            EXPECT_EQ(VNTgetnodeleftcnt(env, lp), 0);
            ASSERT_NO_FATAL_FAILURE(check_solution(m));
            nodes[broken] += VNTgetnodecnt(env, lp);
          }
        }
        if (preind == 0) {
          EXPECT_LT(nodes[0], nodes[1]) << nodes[0] << " against " << nodes[1];
        }
      }
    }
  }
}

// Optimum of a model whose continuous columns other than the last enter
// only to loosen rows at their better bound: every binary point, those
// columns at each of their bounds, and the last column (the objective's)
// at the best value the rows and its bounds leave it. 1e75 when
// infeasible; in the model's sense.
double enumerate_with_continuous(const Milp &m) {
  const size_t n = m.obj.size();
  std::vector<size_t> bins, conts;
  for (size_t j = 0; j < n; ++j) (m.types[j] == 'C' ? conts : bins).push_back(j);
  const size_t t = conts.back();
  conts.pop_back();
  const double sense = m.objsen;  // 1 minimise, -1 maximise
  double best = 1e75;
  std::vector<double> x(n, 0.0);
  for (unsigned mask = 0; mask < (1u << bins.size()); ++mask) {
    for (size_t k = 0; k < bins.size(); ++k) x[bins[k]] = (mask >> k) & 1u;
    for (unsigned cm = 0; cm < (1u << conts.size()); ++cm) {
      for (size_t k = 0; k < conts.size(); ++k) x[conts[k]] = (cm >> k) & 1u ? m.ub[conts[k]] : m.lb[conts[k]];
      double lo = m.lb[t], hi = m.ub[t];
      for (size_t i = 0; i < m.rows.size(); ++i) {
        double rest = 0;
        for (size_t j = 0; j < n; ++j)
          if (j != t) rest += m.rows[i][j] * x[j];
        const double a = m.rows[i][t], r = m.rhs[i] - rest;
        const char sn = m.sense[i];
        if (a == 0) {
          if ((sn != 'G' && r < -1e-9) || (sn != 'L' && r > 1e-9)) lo = 1, hi = 0;
          continue;
        }
        if (sn != 'G') (a > 0 ? hi : lo) = a > 0 ? std::min(hi, r / a) : std::max(lo, r / a);
        if (sn != 'L') (a > 0 ? lo : hi) = a > 0 ? std::max(lo, r / a) : std::min(hi, r / a);
      }
      if (lo > hi + 1e-9) continue;
      const double tv = sense * m.obj[t] < 0 ? hi : lo;
      double z = m.obj[t] * tv;
      for (size_t j = 0; j < n; ++j)
        if (j != t) z += m.obj[j] * x[j];
      if (sense * z < sense * best || best >= 1e75) best = z;
    }
  }
  return best;
}

// A continuous objective column held by rows over binaries has an optimal
// value on the step of those rows (a max-min: t <= (x1 + x2) / 2 and
// t <= (x3 + x4) / 2), and the search prunes with that step. Where a bound
// of the column, the right-hand side of a row or another continuous column
// in a row breaks the step, the search must not prune by it: a MIP start
// sets an incumbent whose next value a wrong step would put past the
// optimum. Each model in both senses, with and without
// presolve, against enumeration.
TEST_F(MipOpt, ContinuousObjectiveColumnStepKeepsTheOptimum) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  const double inf = VNT_INFBOUND;
  // Columns x1..x4 (binary), y (continuous, objective 0), t (the objective's).
  // Rows: t - (x1 + x2) / 2 - gy y <= r, t - (x3 + x4) / 2 - gy y <= r, and
  // a knapsack over the x.
  struct Case {
    const char *what;
    double tlb, tub, gy, yub, r, knap;
    bool maximise;  // max t, else min t' for t' = -t ('G' rows)
    double tstart;  // t of the MIP start; x1 = x3 = 1 there when above 0
  };
  const Case cases[] = {
      {"on the step", 0, inf, 0, 0, 0, 2.5, true, 0},
      {"on the step, as a minimisation", 0, inf, 0, 0, 0, 2.5, false, 0},
      {"bound off the step", 0, 0.3, 0, 0, 0, 2.5, true, 0},
      {"bound off the step, as a minimisation", 0, 0.3, 0, 0, 0, 2.5, false, 0},
      {"right-hand side off the step", 0, inf, 0, 0, 0.2, 2.5, true, 0.5},
      {"right-hand side off the step, as a minimisation", 0, inf, 0, 0, 0.2, 2.5, false, 0.5},
      {"continuous column in the rows", 0, inf, 1, 0.2, 0, 2.5, true, 0.5},
      {"continuous column in the rows, as a minimisation", 0, inf, 1, 0.2, 0, 2.5, false, 0.5},
  };
  for (const Case &c : cases) {
    Milp m;
    m.types = "BBBBCC";
    m.lb = {0, 0, 0, 0, 0, c.tlb};
    m.ub = {1, 1, 1, 1, c.yub, c.tub};
    m.obj = {0, 0, 0, 0, 0, 1};
    m.rows = {{-0.5, -0.5, 0, 0, -c.gy, 1}, {0, 0, -0.5, -0.5, -c.gy, 1}, {1, 1, 1, 1, 0, 0}};
    m.sense = "LLL";
    m.rhs = {c.r, c.r, c.knap};
    m.objsen = -1;
    if (!c.maximise) {
      // min t' over t' = -t: the column's bounds turn over, the rows are
      // negated.
      m.lb[5] = -c.tub, m.ub[5] = -c.tlb;
      m.objsen = 1;
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 5; ++j) m.rows[size_t(i)][size_t(j)] = -m.rows[size_t(i)][size_t(j)];
        m.rhs[size_t(i)] = -m.rhs[size_t(i)];
        m.sense[size_t(i)] = 'G';
      }
    }
    const double optimum = enumerate_with_continuous(m);
    for (const int preind : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.what << ", PREIND " << preind);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_NO_FATAL_FAILURE(load(m));
      const int beg = 0, effort = 0;
      const int idx[6] = {0, 1, 2, 3, 4, 5};
      const double pair = c.tstart > 0 ? 1 : 0;
      const double start[6] = {pair, 0, pair, 0, 0, c.maximise ? c.tstart : -c.tstart};
      ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 6, &beg, idx, start, &effort, nullptr), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, optimum, 1e-9);
      ASSERT_NO_FATAL_FAILURE(check_solution(m));
    }
  }
}

// A relative gap wide enough for the root's incumbent ends the search at
// the root: the root is open work, so the status is 102 with the root's
// bound (never 101 with the incumbent as bound), and no bound passes the
// enumerated optimum.
TEST_F(MipOpt, GapStopAtTheRootKeepsTheRootBound) {
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.5), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 0.0), 0);
  std::mt19937 g(5);
  const std::vector<Milp (*)(std::mt19937 &)> makers = {knapsack, set_cover, general};
  int rootstops = 0;
  for (size_t k = 0; k < makers.size(); ++k) {
    for (int rep = 0; rep < 4; ++rep) {
      SCOPED_TRACE(testing::Message() << "model " << k << " rep " << rep);
      const Milp m = makers[k](g);
      const double best = brute_force(m);
      if (best >= 1e75) continue;
      ASSERT_NO_FATAL_FAILURE(load(m));
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      double z = 0, bound = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
      const double tol = 1e-6 * (1 + std::fabs(best));
      // (m.objsen is 1 for a minimization, -1 for a maximization)
      EXPECT_LE(m.objsen * bound, m.objsen * best + tol) << "bound " << bound << " optimum " << best;
      EXPECT_LE(m.objsen * bound, m.objsen * z + tol);
      if (stat == VNTMIP_OPTIMAL) {
        EXPECT_NEAR(z, best, tol);
      }
      ASSERT_NO_FATAL_FAILURE(check_solution(m));
      if (stat == VNTMIP_OPTIMAL_TOL && VNTgetnodecnt(env, lp) == 0) ++rootstops;
    }
  }
  EXPECT_GT(rootstops, 0) << "no search ended at the root by the gap";
}

// The edges of a complete graph as packing rows x_i + x_j <= 1: on a small
// model the root grows the first edge into the clique of all columns and
// drops the edges it contains, so the table logged holds one clique. The
// largest stable set has one column, checked by enumeration.
TEST_F(MipOpt, RootCliqueGrowthOnASmallModel) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  // Dual reductions alone: the presolve keeps the edges for the root.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 2), 0);
  // 91 edges: fewer than 100 cliques, 182 literals.
  const Milp m = complete_graph_stable_set(14);
  const double best = brute_force(m);
  ASSERT_EQ(best, 1.0);
  ASSERT_NO_FATAL_FAILURE(load(m));
  results.clear();
  ASSERT_NO_FATAL_FAILURE(solve_to(m, best, nullptr, nullptr));
  const std::string log = joined(results);
  EXPECT_NE(log.find("Clique table members: 1.\n"), std::string::npos) << log;
  // MIPDISPLAY 1: no such line.
  ASSERT_NO_FATAL_FAILURE(load(m));
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(joined(results).find("Clique table members"), std::string::npos);
}

// Row pairs that cancel a continuous column: b1 + b2 + y <= 1 and b3 - y <=
// 0.5 with y free add up to b1 + b2 + b3 <= 1.5, a clique that neither row
// shows alone. The root finds it (its table is logged at display 2) unless
// hidden 2095 switches the row pairs off; the optimum is the same.
TEST_F(MipOpt, RowPairsGiveCliques) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  // Without presolve the two rows reach the root as they are.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  Milp m;
  m.obj = {1, 1, 1, 0};
  m.objsen = -1;
  m.lb = {0, 0, 0, -1e20};
  m.ub = {1, 1, 1, 1e20};
  m.types = "BBBC";
  m.rows = {{1, 1, 0, 1}, {0, 0, 1, -1}};
  m.sense = "LL";
  m.rhs = {1, 0.5};
  for (int pairs : {1, 0}) {
    SCOPED_TRACE(pairs ? "row pairs on" : "row pairs off");
    ASSERT_EQ(VNTsetintparam(env, PRM_COLUMN_PAIRS, pairs), 0);
    ASSERT_NO_FATAL_FAILURE(load(m));
    results.clear();
    ASSERT_NO_FATAL_FAILURE(solve_to(m, 1.0, nullptr, nullptr));
    const std::string log = joined(results);
    EXPECT_EQ(log.find("Clique table members: ") != std::string::npos, pairs == 1) << log;
  }
}

// The end of a search as a MIP status.
TEST(MipSearchEnd, StatusMapping) {
  struct row {
    int s;
    bool inc;
    int64_t open;
    int status;
    int ret;
  } rows[] = {
      {0, true, 0, 101, 0},       {0, false, 0, 103, 0},      {103, true, 0, 101, 0},
      {103, false, 0, 103, 0},    {102, true, 0, 101, 0},     {102, true, 4, 102, 0},
      {105, true, 3, 105, 0},     {106, true, 3, 105, 0},     {106, false, 3, 106, 0},
      {108, true, 3, 107, 0},     {108, false, 3, 108, 0},    {112, true, 3, 111, 0},
      {134, true, 1, 133, 0},     {134, false, 1, 134, 0},    {132, true, 1, 131, 0},
      {1001, true, 3, 109, 1001}, {3019, false, 3, 110, 3019}, {9012, false, 3, 110, 9012},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.s << " inc " << r.inc << " open " << r.open);
    int st = -1;
    EXPECT_EQ(mip_search_end_status(r.s, r.inc, r.open, &st), r.ret);
    EXPECT_EQ(st, r.status);
  }
  for (int s = 100; s < 140; ++s) {
    const bool fin = s == 101 || s == 103 || s == 115 || s == 118 || s == 119;
    EXPECT_EQ(mip_status_is_final(s), fin ? 1 : 0) << s;
  }
}

// MIPLIB models: the published optima and node-limited runs.
std::map<std::string, double> miplib_optima(const std::string &dir) { return optimal_values(dir, "miplib"); }

class MipOptMiplib : public MipOpt, public ::testing::WithParamInterface<const char *> {
 protected:
  // Reads the model in place of the one held; false (with the reason in
  // *skip) when the data is absent.
  bool read(std::string *skip, double *opt) {
    if (lp) VNTfreeprob(env, &lp);
    const std::string dir = vanto_data_dir();
    if (dir.empty()) {
      *skip = "MIPLIB data not found";
      return false;
    }
    const std::string f = dir + "/miplib/" + GetParam() + ".mps";
    const auto optima = miplib_optima(dir);
    if (!std::filesystem::exists(f) || !optima.count(GetParam())) {
      *skip = "missing " + f;
      return false;
    }
    *opt = optima.at(GetParam());
    int st = 0;
    lp = VNTcreateprob(env, &st, "m");
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    return true;
  }
  // VNTmipopt ends optimal (within the gap) at the published optimum opt,
  // and its point holds in the model.
  void solve_to_optimum(double opt) {
    ASSERT_NO_FATAL_FAILURE(expect_mip_optimum(env, lp, opt));
    ASSERT_NO_FATAL_FAILURE(check_model_solution());
  }
  // Independent check of VNTgetx against the model read back through the
  // API.
  void check_model_solution() {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
    std::vector<double> x(nn), lb(nn), ub(nn), obj(nn), rhs(mm), act(mm);
    std::string ctype(nn, 'C'), sense(mm, 'L');
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    double z = 0;
    for (int j = 0; j < n; ++j) {
      EXPECT_GE(x[size_t(j)], lb[size_t(j)] - 1e-6) << j;
      EXPECT_LE(x[size_t(j)], ub[size_t(j)] + 1e-6) << j;
      if (ctype[size_t(j)] != 'C') {
        EXPECT_LE(std::fabs(x[size_t(j)] - std::round(x[size_t(j)])), 1e-5) << j;
      }
      z += obj[size_t(j)] * x[size_t(j)];
      int cnt = 0, beg = 0, surplus = 0;
      VNTgetcols(env, lp, &cnt, &beg, nullptr, nullptr, 0, &surplus, j, j);
      std::vector<int> ind(size_t(-surplus));
      std::vector<double> val(size_t(-surplus));
      ASSERT_EQ(VNTgetcols(env, lp, &cnt, &beg, ind.data(), val.data(), -surplus, &surplus, j, j), 0);
      for (int k = 0; k < cnt; ++k) act[size_t(ind[size_t(k)])] += val[size_t(k)] * x[size_t(j)];
    }
    double offset = 0;
    VNTgetobjoffset(env, lp, &offset);
    double zval = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &zval), 0);
    EXPECT_NEAR(z + offset, zval, 1e-6 * (1 + std::fabs(zval)));
    for (int i = 0; i < m; ++i) {
      const double tol = 1e-6 * (1 + std::fabs(rhs[size_t(i)]));
      if (sense[size_t(i)] == 'L' || sense[size_t(i)] == 'E') {
        EXPECT_LE(act[size_t(i)], rhs[size_t(i)] + tol) << i;
      }
      if (sense[size_t(i)] == 'G' || sense[size_t(i)] == 'E') {
        EXPECT_GE(act[size_t(i)], rhs[size_t(i)] - tol) << i;
      }
    }
  }
};

// With the default branching and with branching on tableau-row
// disjunctions at every node (hidden 2086 = -1).
TEST_P(MipOptMiplib, ReachesThePublishedOptimum) {
  for (const int64_t disj : {int64_t{0}, int64_t{-1}}) {
    SCOPED_TRACE(testing::Message() << "2086 " << disj);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetlongparam(env, PRM_TABLEAU_DISJ_FREQ, disj), 0);
    ASSERT_NO_FATAL_FAILURE(solve_to_optimum(opt));
  }
}

// Every variable-selection rule (minimum infeasibility, maximum
// infeasibility, reliability pseudo-costs, strong branching, pseudo-reduced
// costs) reaches the optimum; they differ in the search only.
TEST_P(MipOptMiplib, EveryBranchingRuleReachesTheOptimum) {
  for (int varsel : {-1, 1, 2, 3, 4}) {
    SCOPED_TRACE(varsel);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, varsel), 0);
    ASSERT_NO_FATAL_FAILURE(solve_to_optimum(opt));
  }
}

// Reduced-cost fixing off, at nodes and root, and with node thresholds
// (hidden parameter 2091 at 0, 1, 2) changes the search only, never the
// optimum.
TEST_P(MipOptMiplib, ReducedCostFixingLevelsKeepTheOptimum) {
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_REDCOST_FIX_LEVEL, level), 0);
    ASSERT_NO_FATAL_FAILURE(solve_to_optimum(opt));
  }
}

// The barrier at the root and at the nodes, with its crossover and without
// (then no LP of the search holds a basis): the same optimum, and its point
// holds in the model.
TEST_P(MipOptMiplib, BarrierRelaxationsReachTheOptimum) {
  struct Case {
    const char *name;
    int startalg, subalg, crossover;
  };
  const Case cases[] = {
      {"nodes, crossover", 0, 4, 0},
      {"nodes, no crossover", 0, 4, -1},
      {"root, no crossover", 4, 0, -1},
      {"root and nodes, no crossover", 4, 4, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_STARTALG, c.startalg), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SUBALG, c.subalg), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, c.crossover), 0);
    ASSERT_NO_FATAL_FAILURE(solve_to_optimum(opt));
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// The walk on the root LP's optimal face (hidden parameter 2132 at 1 and
// above) changes the root basis only, never the optimum.
TEST_P(MipOptMiplib, FaceWalkSettingsKeepTheOptimum) {
  for (int level : {-1, 0, 1, 3}) {
    SCOPED_TRACE(level);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_ROOT_LP_REWORK, level), 0);
    ASSERT_NO_FATAL_FAILURE(solve_to_optimum(opt));
  }
  ASSERT_EQ(VNTsetintparam(env, PRM_ROOT_LP_REWORK, 0), 0);
}

// Runs stopped by a node or a time limit: the status pair of the limit,
// and best bound <= optimum <= incumbent (minimisation terms).
TEST_P(MipOptMiplib, LimitsKeepTheBoundsAroundTheOptimum) {
  struct limit {
    int param;
    double value;
    int with, without;
  } limits[] = {{VNT_PARAM_NODELIM, 10, 105, 106}, {VNT_PARAM_TILIM, 1e-3, 107, 108}};
  for (const limit &l : limits) {
    SCOPED_TRACE(l.param);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    if (l.param == VNT_PARAM_NODELIM) {
      ASSERT_EQ(VNTsetlongparam(env, l.param, int64_t(l.value)), 0);
    } else {
      ASSERT_EQ(VNTsetdblparam(env, l.param, l.value), 0);
    }
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == 101 || s == 102 || s == l.with || s == l.without) << s;
    if (s == 101 || s == 102) continue;
    if (l.param == VNT_PARAM_NODELIM) {
      EXPECT_LE(VNTgetnodecnt(env, lp), 10);
    }
    const int sense = VNTgetobjsen(env, lp);
    double bound = 0;
    ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
    EXPECT_LE(sense * bound, sense * opt + 1e-6 * (1 + std::fabs(opt)));
    double cutoff = 0;
    ASSERT_EQ(VNTgetcutoff(env, lp, &cutoff), 0);
    if (s == l.with) {
      double z = 0, gap = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_GE(sense * z, sense * opt - 1e-6 * (1 + std::fabs(opt)));
      EXPECT_EQ(cutoff, z);
      ASSERT_EQ(VNTgetmiprelgap(env, lp, &gap), 0);
      EXPECT_GE(gap, 0.0);
      ASSERT_NO_FATAL_FAILURE(check_model_solution());
    } else {
      EXPECT_EQ(cutoff, sense * 1e75);
    }
  }
}

// A time limit met anywhere (presolve, the root structure, the root LP, the
// cut loop, the tree) is a MIP status with a zero return, never an error.
TEST_P(MipOptMiplib, EveryEarlyTimeLimitIsAStatus) {
  for (int k = 1; k <= 40; ++k) {
    const double t = 1e-4 * k;
    SCOPED_TRACE(t);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, t), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == 101 || s == 102 || s == 107 || s == 108) << s;
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

int VNTAPI keep_branches(VNTCENVptr, void *, int, void *, int, int, int, int, const double *, const int *,
                         const int *, const char *, const int *, int *action) {
  *action = 0;
  return 0;
}

// The automatic search strategy beside control callbacks: the traditional
// branch and cut after a warning (no warning and the dynamic search under
// hidden 2121), the dynamic search without them; the dynamic search asked
// for beside a control callback is refused with 1805. Every run that
// solves reaches the published optimum, and the user's value reads back.
TEST_P(MipOptMiplib, SearchStrategyBesideControlCallbacks) {
  struct Case {
    const char *name;
    int mipsearch, callback_dynamic_search;
    bool callback;
    int status;
    bool warned;
    const char *method;  // null: no solve
  };
  const Case cases[] = {
      {"automatic, callback", 0, 0, true, 0, true, "traditional branch-and-cut"},
      {"automatic, callback, hidden 2121", 0, 1, true, 0, false, "dynamic search"},
      {"automatic, no callback", 0, 0, false, 0, false, "dynamic search"},
      {"traditional, callback", 1, 0, true, 0, false, "traditional branch-and-cut"},
      {"dynamic, callback", 2, 0, true, 1805, false, nullptr},
      {"dynamic, no callback", 2, 0, false, 0, false, "dynamic search"},
  };
  const std::string warning = "Warning: Control callbacks may disable some MIP features.\n";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPSEARCH, c.mipsearch), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_CALLBACK_DYNAMIC_SEARCH, c.callback_dynamic_search), 0);
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, c.callback ? keep_branches : nullptr, nullptr), 0);
    results.clear();
    warnings.clear();
    const int st = VNTmipopt(env, lp);
    ASSERT_EQ(VNTsetbranchcallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(joined(warnings).find(warning) != std::string::npos, c.warned) << joined(warnings);
    if (c.method) {
      EXPECT_NE(joined(results).find(std::string("MIP search method: ") + c.method + ".\n"), std::string::npos)
          << joined(results);
      ASSERT_NO_FATAL_FAILURE(solve_to_optimum(opt));
    }
    VNTINT v = -1;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_MIPSEARCH, &v), 0);
    EXPECT_EQ(v, c.mipsearch);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

INSTANTIATE_TEST_SUITE_P(Models, MipOptMiplib, ::testing::Values("p0033", "gr4x6", "stein27", "p0201"));

// Models whose objective column is continuous, held by rows over integer
// columns: the step of its optimal values prunes the tree. b-ball's
// objective is one such column (bounded by the halves of sums of binaries),
// whose optimum -1.5 the root bound -1.82 proves once the next value is
// -2; without the step a million nodes left it open. A node limit keeps a
// lost step from running long.
class MipOptMiplibStep : public MipOptMiplib {};

TEST_P(MipOptMiplibStep, ContinuousObjectiveStepProvesTheOptimum) {
  std::string skip;
  double opt = 0;
  if (!read(&skip, &opt)) GTEST_SKIP() << skip;
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 1000), 0);
  ASSERT_NO_FATAL_FAILURE(solve_to_optimum(opt));
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
}

INSTANTIATE_TEST_SUITE_P(Models, MipOptMiplibStep, ::testing::Values("b-ball"));

}  // namespace
