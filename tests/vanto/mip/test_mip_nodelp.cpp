// The node-LP solve: the MIPLIB relaxations against VNTlpopt, the MIP's
// iteration budget and cutoff, the fall-back re-solves, parameters restored
// on every exit, and the adaptive choice of node-LP settings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/param.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelp.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "test_data_dir.h"

namespace {

struct Saved {
  int64_t itlim;
  int32_t advind, preind, reduce;
  double objulim, objllim;
  static Saved of(vntenv *e) {
    return {e->gen->ITLIM, e->gen->ADVIND, e->gen->PREIND, e->gen->REDUCE, e->gen->OBJULIM, e->gen->OBJLLIM};
  }
  bool operator==(const Saved &o) const {
    return itlim == o.itlim && advind == o.advind && preind == o.preind && reduce == o.reduce &&
           objulim == o.objulim && objllim == o.objllim;
  }
};

class MipNodeLp : public MipEnv {
 protected:
  void TearDown() override {
    mip_nodelp_ctx_free(&ctx);
    mip_state_destroy(env, &state);
    MipEnv::TearDown();
  }
  // A state with an incumbent store for the current problem.
  void make_state() {
    int st = 0;
    mip_state_destroy(env, &state);
    state = mip_state_create(env, lp, &st);
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(mip_incumbent_store_create(&state->incumbent, env, lp, state), 0);
    mip_nodelp_ctx_init(env, lp, state, &ctx);
  }
  // Rows given densely over n columns.
  void build(int sense, std::vector<double> obj, std::vector<double> lb, std::vector<double> ub,
             std::vector<std::vector<double>> rows, std::string senses, std::vector<double> rhs) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "node");
    const int n = int(obj.size());
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(add_dense_rows(rows, senses, rhs));
    ASSERT_EQ(VNTchgobjsen(env, lp, sense), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    make_state();
  }
  // min x0 + 2 x1 + 3 x2 s.t. x0 + x1 + x2 >= 4, x0 - x1 <= 1, x0 <= 2:
  // optimum (2, 2, 0) with objective 6.
  void small() {
    build(1, {1, 2, 3}, {0, 0, 0}, {2, 1e20, 1e20}, {{1, 1, 1}, {1, -1, 0}}, "GL", {4, 1});
  }
  int solve(int method, double *obj = nullptr, double *x = nullptr) {
    trouble = {-5, -5};
    its = 0;
    ticks = -1;
    return mip_solve_node_lp(env, state, lp, &ctx, nullptr, method, &trouble, &its, &ticks, obj, x);
  }
  mipstate *state = nullptr;
  mipnodelpctx ctx{};
  mipsubstat trouble{};
  int64_t its = 0, ticks = 0;
};

TEST_F(MipNodeLp, SolvesAndReturnsObjectiveAndX) {
  small();
  const Saved before = Saved::of(env);
  double z = 0, x[3];
  ASSERT_EQ(solve(2, &z, x), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(z, 6);
  EXPECT_EQ(std::vector<double>(x, x + 3), (std::vector<double>{2, 2, 0}));
  double ref;
  ASSERT_EQ(VNTgetobjval(env, lp, &ref), 0);
  EXPECT_DOUBLE_EQ(z, ref);
  EXPECT_EQ(trouble.status, 0);
  EXPECT_EQ(trouble.method, -1);
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(Saved::of(env) == before);
  // An optimal LP is not solved again and still answers.
  double z2 = 0;
  ASSERT_EQ(solve(2, &z2, nullptr), 0);
  EXPECT_EQ(its, 0);
  EXPECT_EQ(z2, z);
}

// A node LP that already holds its optimal solution keeps it: basis head,
// basic values and point. (Its caller lists the node's fractional
// candidates by basis position; a slack rounding on such a call moved them
// onto other columns and row slacks, and strong branching then met a
// candidate column beyond the LP's columns.) y, binary of cost 0, sits
// basic at 0.5 where the rows have the slack to round it to 1; a solve of
// this call still rounds it.
TEST_F(MipNodeLp, AnOptimalLpIsLeftAsItIsWhileASolveRoundsItsBinaries) {
  const std::string types = "BCC";
  auto load = [&] {
    build(1, {0, 1, 1000}, {0, 0, 0}, {1, 10, 10}, {{1, 1, 1}, {2, 0, 1}}, "GL", {0.5, 2});
    std::vector<int> cs{VNT_BASIC, VNT_AT_LOWER, VNT_AT_LOWER}, rs{VNT_AT_LOWER, VNT_BASIC};
    ASSERT_EQ(VNTcopybase(env, lp, cs.data(), rs.data()), 0);
  };
  auto xs = [&] {
    std::vector<double> x(3);
    EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
    return x;
  };
  ASSERT_NO_FATAL_FAILURE(load());
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_EQ(xs()[0], 0.5);
  ASSERT_TRUE(lp->soln && lp->soln->basishead);
  const std::vector<int32_t> head(lp->soln->basishead, lp->soln->basishead + 2);
  const std::vector<double> xb(lp->soln->xbasic, lp->soln->xbasic + 2);
  double z = 0;
  ASSERT_EQ(mip_solve_node_lp(env, state, lp, &ctx, types.c_str(), 2, &trouble, &its, &ticks, &z, nullptr), 0);
  EXPECT_EQ(its, 0);
  EXPECT_DOUBLE_EQ(z, 0);
  EXPECT_EQ(xs()[0], 0.5);
  ASSERT_TRUE(lp->soln && lp->soln->basishead);
  EXPECT_EQ(std::vector<int32_t>(lp->soln->basishead, lp->soln->basishead + 2), head);
  EXPECT_EQ(std::vector<double>(lp->soln->xbasic, lp->soln->xbasic + 2), xb);
  // The same LP from its basis, solved by this call: y ends at 1.
  ASSERT_NO_FATAL_FAILURE(load());
  its = 0;
  ASSERT_EQ(mip_solve_node_lp(env, state, lp, &ctx, types.c_str(), 1, &trouble, &its, &ticks, &z, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_DOUBLE_EQ(z, 0);
  EXPECT_NEAR(xs()[0], 1.0, 1e-9);
}

TEST_F(MipNodeLp, MaximisationObjectiveInMinimisationForm) {
  build(-1, {1, 1}, {0, 0}, {3, 5}, {{1, 1}}, "L", {6});
  double z = 0;
  ASSERT_EQ(solve(0, &z), 0);
  EXPECT_DOUBLE_EQ(z, -6);
}

TEST_F(MipNodeLp, ExhaustedBudgetGives134) {
  small();
  const Saved before = Saved::of(env);
  ctx.itlim = 5;
  state->itcnt = 5;
  EXPECT_EQ(solve(2), VNTMIP_ITER_LIM_INFEAS);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(its, 0);
  EXPECT_TRUE(Saved::of(env) == before);
  // Without a MIP budget the same LP stop is no MIP stop.
  ctx.itlim = 9223372036800000000LL;
  env->gen->ITLIM = 0;
  EXPECT_EQ(solve(2), 0);
  EXPECT_EQ(trouble.status, VNT_STAT_ABORT_IT_LIM);
}

TEST_F(MipNodeLp, CutoffStopsTheSolveAtTheObjectiveLimit) {
  small();
  env->gen->PREIND = 0;  // the dual simplex, not presolve, must meet the limit
  std::vector<double> v(3, 0.0);
  mipoffer o{};
  o.obj = 5;
  o.x = v.data();
  ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, nullptr), 0);
  const double cutoff = mip_cutoff(state->incumbent);
  const Saved before = Saved::of(env);
  double z = 0;
  ASSERT_EQ(solve(2, &z), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_OBJ_LIM);
  EXPECT_EQ(z, cutoff);
  EXPECT_TRUE(Saved::of(env) == before);
  // Also with hidden 2114 set the cutoff is returned as the objective.
  env->mip->KEEP_CUTOFF_NODES = 1;
  ASSERT_EQ(VNTchgobjsen(env, lp, 1), 0);  // drops the solution
  make_state();
  ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, nullptr), 0);
  ASSERT_EQ(solve(2, &z), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_OBJ_LIM);
  EXPECT_EQ(z, cutoff);
  // 2114 = 3: no objective limit at all.
  env->mip->KEEP_CUTOFF_NODES = 3;
  make_state();
  ASSERT_EQ(mip_incumbent_offer(state->incumbent, env, o, nullptr), 0);
  ASSERT_EQ(VNTchgobjsen(env, lp, 1), 0);
  ASSERT_EQ(solve(2, &z), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
}

TEST_F(MipNodeLp, InfeasibleOrUnboundedIsSolvedAgainWithLessReduction) {
  // x1 free with cost -1 and rows x0 >= 1, x0 <= 0: infeasible and with an
  // unbounded direction; full reductions cannot tell which.
  build(1, {0, -1}, {-1e20, -1e20}, {1e20, 1e20}, {{1, 0}, {1, 0}}, "GL", {1, 0});
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INForUNBD) << "the fixture must give status 4 with REDUCE 3";
  ASSERT_EQ(VNTchgobjsen(env, lp, 1), 0);
  const Saved before = Saved::of(env);
  ASSERT_EQ(solve(0), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  EXPECT_EQ(env->gen->REDUCE, 3);
  EXPECT_TRUE(Saved::of(env) == before);
}

TEST_F(MipNodeLp, DualUnboundedIsSolvedAgainByThePrimal) {
  build(1, {-1, 0}, {0, 0}, {1e20, 1e20}, {{1, -1}}, "L", {1});
  ASSERT_EQ(solve(2), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_UNBOUNDED);
  ASSERT_NE(lp->soln, nullptr);
  EXPECT_EQ(lp->soln->method, VNT_ALG_PRIMAL);
  double z = 0;
  ASSERT_EQ(VNTchgobjsen(env, lp, 1), 0);
  ASSERT_EQ(solve(2, &z), 0);
  EXPECT_EQ(z, -1e37);
}

TEST_F(MipNodeLp, SettingChoice) {
  small();
  mip_nodelp_ctx_init(env, lp, state, &ctx);
  double avg = 0, cost = 0;
  // No statistics: every setting costs 1e75 and the first one wins.
  EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, 0, 8, &avg, 0, &cost), 0);
  EXPECT_EQ(cost, 1e75);
  mip_lpsetting_record(state, 3, 100, 50);
  mip_lpsetting_record(state, 1, 200, 10);
  mip_lpsetting_record(state, 0, 400, 10);
  for (int k : {2, 4, 5, 6, 7, 8}) mip_lpsetting_record(state, k, 1000, 10);
  // Setting 3 is cheapest, but 1 averages fewer than 20 iterations.
  EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, 0, 8, &avg, 0, &cost), 1);
  EXPECT_EQ(cost, 200);
  EXPECT_EQ(avg, 10);
  mip_lpsetting_record(state, 1, 200, 100);
  EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, 0, 8, nullptr, 0, nullptr), 3);
  EXPECT_EQ(mip_lpsetting_ticks_per_solve(state, 1, 2), 100);
  // A fixed method keeps to its own settings; a fixed pricing to its value.
  ctx.canchgmethod = 0;
  ctx.method = 1;
  EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, 0, 8, nullptr, 0, nullptr), 4);
  ctx.canchgppri = 0;
  env->gen->PPRIIND = 4;
  EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, 0, 8, nullptr, 0, nullptr), 6);
}

// Workers of a parallel search that start a pass from the same statistics
// with a prior (the exploring choice): each takes the untried settings of
// the other method (primal ones for the dual default) that fall to it
// (index modulo the worker count) and leaves the others' to them; a worker
// to which none falls takes the cheapest tried one. Untried settings of the
// context's own method, and every setting while nothing is tried yet, are
// taken in order by every worker, as outside a parallel search.
TEST_F(MipNodeLp, UntriedSettingsSpreadOverTheWorkers) {
  small();
  mip_nodelp_ctx_init(env, lp, state, &ctx);
  struct Case {
    int worker, workers, first, last, chosen;
  };
  const std::vector<Case> none_tried = {{0, 4, 0, 3, 0}, {3, 4, 0, 3, 0}, {0, 0, 0, 3, 0}};
  for (const Case &c : none_tried) {
    ctx.worker = c.worker, ctx.workers = c.workers;
    EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, c.first, c.last, nullptr, 10.0, nullptr), c.chosen)
        << "nothing tried, worker " << c.worker << " of " << c.workers;
  }
  mip_lpsetting_record(state, 0, 400, 10);
  ctx.worker = 3, ctx.workers = 4;
  EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, 0, 3, nullptr, 10.0, nullptr), 1) << "a dual setting";
  // Settings 0 to 3 tried, 1 the cheapest; 4 to 8 untried.
  mip_lpsetting_record(state, 1, 100, 10);
  mip_lpsetting_record(state, 2, 300, 10);
  mip_lpsetting_record(state, 3, 300, 10);
  const std::vector<Case> cases = {
      {0, 4, 0, 8, 4}, {1, 4, 0, 8, 5}, {2, 4, 0, 8, 6}, {3, 4, 0, 8, 7}, {0, 2, 0, 8, 4}, {1, 2, 0, 8, 5},
      {0, 0, 0, 8, 4}, {1, 1, 0, 8, 4}, {5, 8, 0, 8, 5}, {7, 8, 0, 8, 7}, {1, 8, 0, 8, 1}, {2, 4, 0, 3, 1},
  };
  for (const Case &c : cases) {
    ctx.worker = c.worker, ctx.workers = c.workers;
    EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, c.first, c.last, nullptr, 10.0, nullptr), c.chosen)
        << "worker " << c.worker << " of " << c.workers << ", settings " << c.first << " to " << c.last;
  }
  // Without a prior an untried setting is no candidate for any worker.
  ctx.worker = 0, ctx.workers = 4;
  EXPECT_EQ(mip_lpsetting_choose(env, state, &ctx, 0, 8, nullptr, 0, nullptr), 1);
}

// The adaptive solve over a sequence of bound changes: the statistics and
// the pricing choices it leaves.
std::vector<int64_t> adaptive_run() {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTLPptr lp = VNTcreateprob(env, &st, "a");
  const int n = 12;
  std::vector<double> obj(n), lb(n, 0), ub(n, 10);
  for (int j = 0; j < n; ++j) obj[size_t(j)] = -(1 + (j * 7) % 5);
  VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), nullptr, nullptr);
  for (int i = 0; i < 6; ++i) {
    std::vector<int> ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j)
      if ((i + j) % 3 != 0) ind.push_back(j), val.push_back(1 + (i * j) % 4);
    double rhs = 20 + i;
    char s = 'L';
    int beg = 0;
    VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &s, &beg, ind.data(), val.data(), nullptr, nullptr);
  }
  VNTcompletelp(env, lp);
  mipstate *state = mip_state_create(env, lp, &st);
  mip_incumbent_store_create(&state->incumbent, env, lp, state);
  mipnodelpctx ctx;
  mip_nodelp_ctx_init(env, lp, state, &ctx);
  std::vector<int64_t> out;
  for (int k = 0; k < 30; ++k) {
    int j = (k * 5) % n;
    char u = 'U';
    double b = (k % 4);
    VNTchgbds(env, lp, 1, &j, &u, &b);
    int64_t its = 0, ticks = 0;
    double z;
    out.push_back(mip_solve_node_lp_adaptive(env, state, lp, &ctx, nullptr, nullptr, &its, &ticks, &z, nullptr));
    out.push_back(ticks);
    out.push_back(env->gen->DPRIIND);
    state->nodes++;
  }
  for (int k = 0; k < MIP_NUM_LPSETTINGS; ++k) {
    out.push_back(state->lpsolves[k]);
    out.push_back(state->lpticksper[k]);
  }
  mip_nodelp_ctx_free(&ctx);
  mip_state_destroy(env, &state);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
  return out;
}

TEST(MipNodeLpAdaptive, IdenticalAcrossRuns) {
  const std::vector<int64_t> a = adaptive_run(), b = adaptive_run();
  EXPECT_EQ(a, b);
  // Every solve after the first node was recorded (some twice, for a
  // setting that shares the norms).
  int64_t solves = 0;
  for (size_t k = a.size() - 2 * MIP_NUM_LPSETTINGS; k < a.size(); k += 2) solves += a[k];
  EXPECT_GE(solves, 29);
}

// ---- the MIPLIB relaxations ---------------------------------------------------------------

std::vector<std::string> miplib_files() {
  std::vector<std::string> v;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return v;
  std::ifstream in(dir + "/optimal.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ss(line);
    std::string set, name, file;
    std::getline(ss, set, '\t');
    std::getline(ss, name, '\t');
    std::getline(ss, file, '\t');
    if (set == "miplib") v.push_back(dir + "/" + file);
  }
  return v;
}

class MipNodeLpMiplib : public MipNodeLp, public ::testing::WithParamInterface<std::string> {};

TEST_P(MipNodeLpMiplib, RelaxationMatchesLpopt) {
  const std::string f = GetParam();
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  VNTLPptr ref = VNTcreateprob(env, &st, "ref");
  ASSERT_EQ(VNTreadcopyprob(env, ref, f.c_str(), nullptr), 0);
  ASSERT_EQ(VNTchgprobtype(env, ref, 0), 0);
  ASSERT_EQ(VNTlpopt(env, ref), 0);
  ASSERT_EQ(VNTgetstat(env, ref), VNT_STAT_OPTIMAL);
  double zref = 0;
  ASSERT_EQ(VNTgetobjval(env, ref, &zref), 0);
  const int sense = VNTgetobjsen(env, ref);
  VNTfreeprob(env, &ref);
  lp = VNTcreateprob(env, &st, "node");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  make_state();
  ASSERT_EQ(VNTchgprobtype(env, lp, 0), 0);
  const Saved before = Saved::of(env);
  double z = 0;
  ASSERT_EQ(solve(ctx.method, &z), 0);
  EXPECT_TRUE(Saved::of(env) == before);
  EXPECT_EQ(trouble.status, 0);
  EXPECT_NEAR(z * sense, zref, 1e-9 * std::max(1.0, std::fabs(zref)));
}

INSTANTIATE_TEST_SUITE_P(All, MipNodeLpMiplib, ::testing::ValuesIn(miplib_files()),
                         [](const ::testing::TestParamInfo<std::string> &i) {
                           std::string s = std::filesystem::path(i.param).stem().string();
                           for (char &c : s)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return s;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MipNodeLpMiplib);

}  // namespace
