// The solution pool through the C API after VNTmipopt: every pool solution
// is feasible and carries its objective, the query and deletion errors,
// names, the out-of-date rule after a model change; MIPLIB models of the
// data set.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "heur/heur_beforelp.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_pool.h"
#include "mip/mip_state.h"
#include "mip/mip_pointcheck.h"
#include "base/env.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"

namespace {

using namespace mip_test_models;

class MipPoolApi : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    // The search follows its path from a root without a solution: no
    // feasibility sub-MIP beside the root LP.
    heur_beforelp_set_off(env, true);
  }
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "pool");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  // Independent check of pool solution k against the model read back
  // through the API: bounds, integrality, rows, and the objective against
  // VNTgetsolnpoolobjval.
  void check_pool_solution(int k) {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = size_t(n), mm = size_t(m);
    std::vector<double> x(nn), lb(nn), ub(nn), obj(nn), rhs(mm), rng(mm), slack(mm);
    std::string ctype(nn, 'C'), sense(mm, 'L');
    ASSERT_EQ(VNTgetsolnpoolx(env, lp, k, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetsolnpoolslack(env, lp, k, slack.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    double eps = 0;
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPINT, &eps), 0);
    double z = 0;
    for (size_t j = 0; j < nn; ++j) {
      EXPECT_GE(x[j], lb[j] - 1e-6) << j;
      EXPECT_LE(x[j], ub[j] + 1e-6) << j;
      if (ctype[j] != 'C') {
        EXPECT_LE(std::fabs(x[j] - std::round(x[j])), eps + 1e-9) << j;
      }
      z += obj[j] * x[j];
    }
    double offset = 0;
    ASSERT_EQ(VNTgetobjoffset(env, lp, &offset), 0);
    double pz = 0;
    ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, k, &pz), 0);
    EXPECT_NEAR(z + offset, pz, 1e-6 * (1 + std::fabs(pz)));
    // Rows from the matrix read back column by column.
    std::vector<double> act(mm, 0.0);
    for (int j = 0; j < n; ++j) {
      int nz = 0, beg = 0, surplus = 0;
      VNTgetcols(env, lp, &nz, &beg, nullptr, nullptr, 0, &surplus, j, j);
      std::vector<int> ind(size_t(-surplus));
      std::vector<double> val(size_t(-surplus));
      ASSERT_EQ(VNTgetcols(env, lp, &nz, &beg, ind.data(), val.data(), -surplus, &surplus, j, j), 0);
      for (int t = 0; t < nz; ++t) act[size_t(ind[size_t(t)])] += val[size_t(t)] * x[size_t(j)];
    }
    for (size_t i = 0; i < mm; ++i) {
      if (sense[i] != 'G') {
        EXPECT_LE(act[i], rhs[i] + 1e-6) << i;
      }
      if (sense[i] != 'L') {
        EXPECT_GE(act[i], rhs[i] - 1e-6) << i;
      }
      if (sense[i] != 'R') {
        EXPECT_NEAR(slack[i], rhs[i] - act[i], 1e-6 * (1 + std::fabs(rhs[i]))) << i;
      }
    }
  }
  // Stores a further solution in the problem's pool (as a finished search
  // would have), so that the deletion rules have several to work on.
  void add_to_pool(const std::vector<double> &x, double obj) {
    int outcome = 0;
    ASSERT_EQ(pool_insert(env, lp, lp->pool, x.data(), 0, 0, obj, &outcome), 0);
    ASSERT_EQ(outcome, POOL_STORED);
  }
};

Milp small_knapsack() {
  Milp m;
  m.obj = {-5, -4, -3, -2};
  m.lb = {0, 0, 0, 0};
  m.ub = {1, 1, 1, 1};
  m.types = "BBBB";
  m.rows = {{2, 3, 1, 4}};
  m.sense = "L";
  m.rhs = {5};
  return m;
}

// Generated MILPs: after VNTmipopt every pool solution is feasible, its
// objective agrees, slot 0 is the incumbent, and queries before any solve
// report 3024.
TEST_F(MipPoolApi, PoolSolutionsAreFeasibleAfterMipopt) {
  std::mt19937 g(5);
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    const Milp m = k % 3 == 0 ? knapsack(g) : k % 3 == 1 ? set_cover(g) : general(g);
    load(m);
    double v = 0;
    EXPECT_EQ(VNTgetsolnpoolobjval(env, lp, 0, &v), VNTERR_NO_SOLNPOOL);
    EXPECT_EQ(VNTgetsolnpoolnumsolns(env, lp), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s = VNTgetstat(env, lp);
    if (s != 101 && s != 102) continue;
    const int cnt = VNTgetsolnpoolnumsolns(env, lp);
    ASSERT_GE(cnt, 1);
    for (int i = 0; i < cnt; ++i) ASSERT_NO_FATAL_FAILURE(check_pool_solution(i));
    double z = 0, z0 = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, 0, &z0), 0);
    EXPECT_EQ(z, z0);
    ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, -1, &z0), 0);
    EXPECT_EQ(z, z0);
    double mean = 0;
    ASSERT_EQ(VNTgetsolnpoolmeanobjval(env, lp, &mean), 0);
    EXPECT_TRUE(m.objsen * mean >= m.objsen * z - 1e-9);
  }
}

// A problem whose pool holds solutions when VNTmipopt starts (here every
// feasible point of a 9-binary knapsack, found by enumeration, as an
// earlier search on the problem would leave them) searches
// with the pool's best beyond the first beside the incumbent: the store's
// extra solutions are the next best points, best first, as far as the
// list has room, each a point of the model.
TEST_F(MipPoolApi, PoolSolutionsStandBesideTheIncumbent) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  std::mt19937 g(7);
  const Milp m = knapsack(g);
  load(m);
  const int n = int(m.obj.size());
  std::vector<std::pair<double, std::vector<double>>> points;
  for (int mask = 0; mask < (1 << n); ++mask) {
    std::vector<double> x(static_cast<size_t>(n));
    double w = 0, z = 0;
    for (int j = 0; j < n; ++j) {
      x[size_t(j)] = (mask >> j) & 1;
      w += m.rows[0][size_t(j)] * x[size_t(j)];
      z += m.obj[size_t(j)] * x[size_t(j)];
    }
    if (w <= m.rhs[0]) points.push_back({z, x});
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLCAPACITY, int(points.size())), 0);
  // A search stopped at the root (no cuts, no heuristics: the root stays
  // open), taken up by the next call.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int stat = VNTgetstat(env, lp);
  ASSERT_TRUE(stat == VNTMIP_NODE_LIM_FEAS || stat == VNTMIP_NODE_LIM_INFEAS) << stat;
  solnpool *pp = lp->pool;
  ASSERT_NE(pp, nullptr);
  for (const auto &[z, x] : points) {
    int outcome = 0;
    ASSERT_EQ(pool_insert(env, lp, lp->pool, x.data(), 0, 0, z, &outcome), 0);
  }
  // What the pool kept of them (it may replace some), in minimisation form
  // (the knapsack is a maximisation), best first.
  const int kept = pp->count;
  ASSERT_GE(kept, 3);
  std::vector<double> want;
  for (int i = 0; i < kept; ++i) want.push_back(-pp->sols[i][n]);
  std::sort(want.begin(), want.end());
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  incumbentstore *inc = lp->mip->state->incumbent;
  const int32_t ne = mip_incumbent_num_extra(inc), cap = mip_incumbent_extra_capacity(inc);
  ASSERT_GT(cap, 0);
  ASSERT_EQ(ne, std::min<int32_t>(cap, kept - 1));
  for (int32_t e = 0; e < ne; ++e) {
    std::vector<double> x(static_cast<size_t>(n));
    double z = 0;
    ASSERT_EQ(mip_incumbent_get_extra(inc, e, x.data(), &z, env_clock(env)), 0);
    EXPECT_DOUBLE_EQ(z, want[size_t(e) + 1]) << "extra " << e;
    EXPECT_TRUE(mip_test_point_check(env, lp, x.data(), -z)) << "extra " << e;
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const auto &pt) { return pt.second == x; }));
  }
}

// Errors of the queries: index and range errors name the function; a model
// change makes the pool out of date (3024, counts 0) while the stored
// count stays readable as MIP starts; the next VNTmipopt brings it back.
TEST_F(MipPoolApi, QueryErrorsAndModelChanges) {
  load(small_knapsack());
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int cnt = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_GE(cnt, 1);
  std::vector<double> x(4), slack(1);
  errors.clear();
  EXPECT_EQ(VNTgetsolnpoolx(env, lp, cnt, x.data(), 0, 3), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetsolnpoolx(env, lp, 0, x.data(), 0, 4), VNTERR_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("VNTgetsolnpoolx: 'end' value 4 is greater than 3"), std::string::npos)
      << joined(errors);
  EXPECT_EQ(VNTgetsolnpoolx(env, lp, 0, x.data(), -1, 2), VNTERR_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("VNTgetsolnpoolx: 'begin' value -1 is less than 0"), std::string::npos);
  EXPECT_EQ(VNTgetsolnpoolslack(env, lp, 0, slack.data(), 0, 1), VNTERR_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("VNTgetsolnpoolslack"), std::string::npos);
  // No quadratic constraints: only the empty range passes.
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, 0, slack.data(), 0, -1), 0);
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, 0, slack.data(), 0, 0), VNTERR_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("VNTgetsolnpoolqconstrslack"), std::string::npos);
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, cnt, slack.data(), 0, -1), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, -1, nullptr, 0, -1), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetsolnpoolx(env, lp, 0, x.data(), 3, 2), 0);   // begin > end copies nothing
  EXPECT_EQ(VNTgetsolnpoolx(env, lp, 0, nullptr, 0, 3), 0);    // a null array succeeds
  double v = 0;
  EXPECT_EQ(VNTgetsolnpoolobjval(env, lp, -2, &v), VNTERR_INDEX_RANGE);

  double lb = 1;
  int j = 0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, "L", &lb), 0);
  EXPECT_EQ(VNTgetsolnpoolnumsolns(env, lp), 0);
  EXPECT_EQ(VNTgetsolnpoolx(env, lp, 0, x.data(), 0, 3), VNTERR_NO_SOLNPOOL);
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, 0, slack.data(), 0, -1), VNTERR_NO_SOLNPOOL);
  EXPECT_EQ(VNTgetsolnpoolnummipstarts(env, lp), cnt);
  double mean = 7;
  EXPECT_EQ(VNTgetsolnpoolmeanobjval(env, lp, &mean), VNTERR_NO_SOLNPOOL);
  EXPECT_EQ(mean, 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_GE(VNTgetsolnpoolnumsolns(env, lp), 1);
  ASSERT_EQ(VNTgetsolnpoolx(env, lp, 0, x.data(), 0, 3), 0);
  EXPECT_EQ(x[0], 1.0);

  // Not a MIP.
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  EXPECT_EQ(VNTgetsolnpoolobjval(env, lp, 0, &v), VNTERR_NOT_MIP);
}

// Pool solutions as MIP starts: only the non-continuous entries; space 0
// sizes the answer through the surplus without a message; -1 reads the
// problem's first start; an out-of-date pool is still read; the errors
// before any start exists, for a bad index, a missing surplus and an LP.
TEST_F(MipPoolApi, PoolSolutionsAsMipStarts) {
  Milp m = small_knapsack();
  m.types = "BBCB";
  load(m);
  int nz = 5, surplus = 5;
  std::vector<int> ind(4);
  std::vector<double> val(4);
  errors.clear();
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, ind.data(), val.data(), 4, &surplus), VNTERR_NO_MIPSTART);
  EXPECT_EQ(nz, 0);
  EXPECT_EQ(surplus, 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int cnt = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_GE(cnt, 1);
  std::vector<double> x(4);
  ASSERT_EQ(VNTgetsolnpoolx(env, lp, 0, x.data(), 0, 3), 0);
  errors.clear();
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, nullptr, nullptr, 0, &surplus), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -3);
  EXPECT_TRUE(errors.empty()) << joined(errors);
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, ind.data(), val.data(), 2, &surplus), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_FALSE(errors.empty());
  ASSERT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, ind.data(), val.data(), 4, &surplus), 0);
  EXPECT_EQ(surplus, 1);
  ASSERT_EQ(nz, 3);
  const int cols[] = {0, 1, 3};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ind[size_t(k)], cols[k]);
    EXPECT_EQ(val[size_t(k)], x[size_t(cols[k])]);
  }
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, nullptr, val.data(), 4, &surplus), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, ind.data(), val.data(), 4, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, cnt, &nz, ind.data(), val.data(), 4, &surplus), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, -2, &nz, ind.data(), val.data(), 4, &surplus), VNTERR_INDEX_RANGE);
  // -1: the problem's first start, as VNTgetmipstart reads it.
  int nz2 = 0, surplus2 = 0;
  std::vector<int> ind2(4);
  std::vector<double> val2(4);
  ASSERT_EQ(VNTgetmipstart(env, lp, &nz2, ind2.data(), val2.data(), 4, &surplus2), 0);
  ASSERT_EQ(VNTgetsolnpoolmipstart(env, lp, -1, &nz, ind.data(), val.data(), 4, &surplus), 0);
  EXPECT_EQ(nz, nz2);
  EXPECT_EQ(ind, ind2);
  EXPECT_EQ(val, val2);
  // A model change leaves the stored vectors readable as starts.
  double lb = 1;
  int j = 0;
  ASSERT_EQ(VNTchgbds(env, lp, 1, &j, "L", &lb), 0);
  EXPECT_EQ(VNTgetsolnpoolx(env, lp, 0, x.data(), 0, 3), VNTERR_NO_SOLNPOOL);
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, ind.data(), val.data(), 4, &surplus), 0);
  EXPECT_EQ(nz, 3);
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  EXPECT_EQ(VNTgetsolnpoolmipstart(env, lp, 0, &nz, ind.data(), val.data(), 4, &surplus), VNTERR_NOT_MIP);
}

// Names: "incumbent" for -1, positional default names "p1", ... for the
// slots; the short-buffer and not-found answers are not reported.
TEST_F(MipPoolApi, SolutionNames) {
  load(small_knapsack());
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  add_to_pool({0, 0, 0, 0}, 0);
  add_to_pool({0, 0, 1, 0}, -3);
  const int cnt = VNTgetsolnpoolnumsolns(env, lp);
  char buf[32];
  int surplus = 0;
  ASSERT_EQ(VNTgetsolnpoolsolnname(env, lp, buf, sizeof buf, &surplus, -1), 0);
  EXPECT_STREQ(buf, "incumbent");
  EXPECT_EQ(surplus, int(sizeof buf) - 10);
  for (int i = 0; i < cnt; ++i) {
    ASSERT_EQ(VNTgetsolnpoolsolnname(env, lp, buf, sizeof buf, &surplus, i), 0);
    EXPECT_EQ(std::string(buf), "p" + std::to_string(i + 1));
    int idx = -5;
    ASSERT_EQ(VNTgetsolnpoolsolnindex(env, lp, buf, &idx), 0);
    EXPECT_EQ(idx, i);
  }
  errors.clear();
  EXPECT_EQ(VNTgetsolnpoolsolnname(env, lp, buf, 0, &surplus, -1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -20);  // (9 + 10) x 1 + 1 under ISO-8859-1
  EXPECT_EQ(VNTgetsolnpoolsolnname(env, lp, buf, 2, &surplus, 0), VNTERR_NEGATIVE_SURPLUS);
  int idx = 0;
  EXPECT_EQ(VNTgetsolnpoolsolnindex(env, lp, "incumbent", &idx), 0);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(VNTgetsolnpoolsolnindex(env, lp, "nothere", &idx), VNTERR_NAME_NOT_FOUND);
  EXPECT_EQ(errors.size(), 1u) << joined(errors);  // only the 1207 with a buffer
  EXPECT_EQ(VNTgetsolnpoolsolnname(env, lp, buf, sizeof buf, &surplus, cnt), VNTERR_INDEX_RANGE);
}

// Deletion by range and by flags. The flag array comes back with the
// ordinal of each deleted solution among the deleted ones and -1 for the
// kept ones; a deleted solution does not come back with the next search.
TEST_F(MipPoolApi, DeletionRangesAndFlags) {
  load(small_knapsack());
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLREPLACE, 0), 0);
  add_to_pool({0, 0, 0, 0}, 0);
  add_to_pool({0, 0, 1, 0}, -3);
  add_to_pool({0, 1, 0, 0}, -4);
  const int cnt = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_GE(cnt, 4);
  std::vector<double> objs(static_cast<size_t>(cnt));
  for (int i = 0; i < cnt; ++i) ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, i, &objs[size_t(i)]), 0);

  std::vector<int> flags(static_cast<size_t>(cnt), 0);
  flags[0] = 1;
  flags[2] = 1;
  ASSERT_EQ(VNTdelsetsolnpoolsolns(env, lp, flags.data()), 0);
  std::vector<int> expect(static_cast<size_t>(cnt), -1);
  expect[0] = 0;
  expect[2] = 1;
  EXPECT_EQ(flags, expect);
  ASSERT_EQ(VNTgetsolnpoolnumsolns(env, lp), cnt - 2);
  double v = 0;
  ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, 0, &v), 0);
  EXPECT_EQ(v, objs[1]);
  EXPECT_EQ(lp->pool->incumbent_first, 0);
  // Names go with their solutions.
  char buf[16];
  int surplus = 0;
  ASSERT_EQ(VNTgetsolnpoolsolnname(env, lp, buf, sizeof buf, &surplus, 0), 0);
  EXPECT_STREQ(buf, "p2");

  EXPECT_EQ(VNTdelsolnpoolsolns(env, lp, 1, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTdelsolnpoolsolns(env, lp, 0, cnt), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTdelsetsolnpoolsolns(env, lp, nullptr), VNTERR_NULL_POINTER);
  ASSERT_EQ(VNTdelsolnpoolsolns(env, lp, 0, VNTgetsolnpoolnumsolns(env, lp) - 1), 0);
  EXPECT_EQ(VNTgetsolnpoolnumsolns(env, lp), 0);
}

// Capacity 0: VNTmipopt solves and keeps no pool.
TEST_F(MipPoolApi, CapacityZeroKeepsNothing) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SOLNPOOLCAPACITY, 0), 0);
  load(small_knapsack());
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  EXPECT_EQ(VNTgetsolnpoolnumsolns(env, lp), 0);
  EXPECT_EQ(lp->pool, nullptr);
}

// MIPLIB models of the data set.
class MipPoolMiplib : public MipPoolApi, public ::testing::WithParamInterface<const char *> {
 protected:
  // The model of the parameter on one thread; lp stays null (with the
  // reason in skip) when the data are absent.
  void read_model() {
    const std::string dir = vanto_data_dir();
    const std::string f = dir + "/miplib/" + GetParam() + ".mps";
    if (dir.empty() || !std::filesystem::exists(f)) {
      skip = dir.empty() ? "MIPLIB data not found" : "missing " + f;
      return;
    }
    int st = 0;
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  std::string skip;
};

TEST_P(MipPoolMiplib, EveryPoolSolutionIsFeasible) {
  ASSERT_NO_FATAL_FAILURE(read_model());
  if (!lp) GTEST_SKIP() << skip;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const int s = VNTgetstat(env, lp);
  ASSERT_TRUE(s == 101 || s == 102) << s;
  const int cnt = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_GE(cnt, 1);
  for (int i = 0; i < cnt; ++i) ASSERT_NO_FATAL_FAILURE(check_pool_solution(i));
  double z = 0, z0 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, 0, &z0), 0);
  EXPECT_NEAR(z, z0, 1e-9 * (1 + std::fabs(z)));
  // The fixed LP at the incumbent gives the MIP objective with duals.
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_FIXEDMILP), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double fz = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &fz), 0);
  EXPECT_NEAR(fz, z, 1e-6 * (1 + std::fabs(z)));
  std::vector<double> pi(static_cast<size_t>(VNTgetnumrows(env, lp)));
  EXPECT_EQ(VNTgetpi(env, lp, pi.data(), 0, int(pi.size()) - 1), 0);
}

// A search stopped at a node limit and taken up again by the next
// VNTmipopt on the problem itself (no presolved copy): the pool's best
// solutions beyond the incumbent stand beside it in the store, each a pool
// solution and a point of the model, best first, none twice.
using MipPoolResumeMiplib = MipPoolMiplib;

TEST_P(MipPoolResumeMiplib, KeepsThePoolsBestBesideTheIncumbent) {
  ASSERT_NO_FATAL_FAILURE(read_model());
  if (!lp) GTEST_SKIP() << skip;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 100), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_NODE_LIM_FEAS);
  const int cnt = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_GE(cnt, 3);
  const int n = VNTgetnumcols(env, lp);
  std::vector<std::vector<double>> pool(static_cast<size_t>(cnt), std::vector<double>(static_cast<size_t>(n)));
  std::vector<double> pobj(static_cast<size_t>(cnt));
  for (int i = 0; i < cnt; ++i) {
    ASSERT_EQ(VNTgetsolnpoolx(env, lp, i, pool[size_t(i)].data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, i, &pobj[size_t(i)]), 0);
  }
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 101), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  incumbentstore *inc = lp->mip->state->incumbent;
  const int32_t ne = mip_incumbent_num_extra(inc);
  const int sen = VNTgetobjsen(env, lp);
  // The pool's objectives beyond the best, best first (minimisation form):
  // the list holds at least these, as far as it has room.
  std::vector<double> want;
  for (const double v : pobj) want.push_back(sen * v);
  std::sort(want.begin(), want.end());
  want.erase(want.begin());
  const size_t k = std::min<size_t>(want.size(), size_t(mip_incumbent_extra_capacity(inc)));
  ASSERT_GE(size_t(ne), k);
  std::vector<double> best(static_cast<size_t>(n));
  ASSERT_EQ(mip_incumbent_copy_x(inc, best.data(), env_clock(env)), 0);
  std::vector<std::vector<double>> seen{best};
  double prev = -1e75;
  for (int32_t e = 0; e < ne; ++e) {
    std::vector<double> x(static_cast<size_t>(n));
    double z = 0;
    ASSERT_EQ(mip_incumbent_get_extra(inc, e, x.data(), &z, env_clock(env)), 0);
    EXPECT_GE(z, prev);
    prev = z;
    if (size_t(e) < k) {
      EXPECT_LE(z, want[size_t(e)] + 1e-9 * (1 + std::fabs(z))) << "extra " << e;
    }
    EXPECT_TRUE(mip_test_point_check(env, lp, x.data(), sen * z, 1e-6)) << "extra " << e;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), x), 0) << "extra " << e << " twice";
    seen.push_back(x);
  }
}

INSTANTIATE_TEST_SUITE_P(Data, MipPoolMiplib, ::testing::Values("p0033", "misc03"));
INSTANTIATE_TEST_SUITE_P(Data, MipPoolResumeMiplib,
                         ::testing::Values("vpm2", "bell5", "pp08a", "mas76"));

}  // namespace

namespace {

// Quadratic-constraint slacks of pool solutions: rhs - a'x - x'Qx at the
// stored vector, range errors naming the function.
TEST_F(MipPoolApi, QuadraticConstraintSlacks) {
  load(small_knapsack());
  // x0^2 + x1^2 + x2 <= 1.5 and 2 x3^2 - x0 <= 3.
  const int l0[] = {2}, q0r[] = {0, 1}, q0c[] = {0, 1}, l1[] = {0}, q1r[] = {3}, q1c[] = {3};
  const double l0v[] = {1}, q0v[] = {1, 1}, l1v[] = {-1}, q1v[] = {2};
  ASSERT_EQ(VNTaddqconstr(env, lp, 1, 2, 1.5, 'L', l0, l0v, q0r, q0c, q0v, nullptr), 0);
  ASSERT_EQ(VNTaddqconstr(env, lp, 1, 1, 3.0, 'L', l1, l1v, q1r, q1c, q1v, nullptr), 0);
  std::vector<double> qs(2);
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, 0, qs.data(), 0, 1), VNTERR_NO_SOLNPOOL);
  // The MIP optimizer does not take quadratic constraints yet: the pool is
  // filled directly.
  solnpool *pool = nullptr;
  ASSERT_EQ(pool_create_for_problem(&pool, env, lp, POOL_PROBLEM), 0);
  ASSERT_NE(lp->pool, nullptr);
  add_to_pool({1, 0, 0, 1}, -7);
  add_to_pool({0, 1, 1, 0}, -7);
  const int cnt = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_EQ(cnt, 2);
  for (int k = 0; k < cnt; ++k) {
    std::vector<double> x(4);
    ASSERT_EQ(VNTgetsolnpoolx(env, lp, k, x.data(), 0, 3), 0);
    ASSERT_EQ(VNTgetsolnpoolqconstrslack(env, lp, k, qs.data(), 0, 1), 0);
    EXPECT_NEAR(qs[0], 1.5 - x[0] * x[0] - x[1] * x[1] - x[2], 1e-9) << k;
    EXPECT_NEAR(qs[1], 3.0 - 2 * x[3] * x[3] + x[0], 1e-9) << k;
    double one = 0;
    ASSERT_EQ(VNTgetsolnpoolqconstrslack(env, lp, k, &one, 1, 1), 0);
    EXPECT_EQ(one, qs[1]);
  }
  errors.clear();
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, 0, qs.data(), 0, 2), VNTERR_INDEX_RANGE);
  EXPECT_NE(joined(errors).find("VNTgetsolnpoolqconstrslack"), std::string::npos) << joined(errors);
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, cnt, qs.data(), 0, 1), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetsolnpoolqconstrslack(env, lp, 0, nullptr, 0, 1), 0);
}

}  // namespace
