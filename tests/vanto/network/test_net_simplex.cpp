// The primal network simplex through VNTNETprimopt: optima of small
// networks, infeasible and unbounded networks, limits and the callback, the
// log, warm starts, deep trees and determinism.
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/util_detclock.h"
#include "net_gen.h"
#include "net_test_env.h"
#include "network/net.h"
#include "network/net_record.h"

namespace {

class NetSimplex : public NetEnv {
 protected:
  void SetUp() override {
    NetEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
  }
  void set_int(int p, int64_t v) { ASSERT_EQ(param_set_intval(env, p, v), 0); }
  std::vector<double> x() {
    std::vector<double> v(size_t(net->narcs));
    EXPECT_EQ(VNTNETgetx(env, net, v.data(), 0, net->narcs - 1), 0);
    return v;
  }
  double objval() {
    double z = 0;
    EXPECT_EQ(VNTNETgetobjval(env, net, &z), 0);
    return z;
  }
  std::vector<std::string> results;
};

struct hand_case {
  const char *name;
  int objsen;
  std::vector<double> supply;
  std::vector<int> tail, head;
  std::vector<double> lb, ub, cost;
  double optimum;
  std::vector<double> flows;
};

const std::vector<hand_case> &hand_cases() {
  static const std::vector<hand_case> cases = {
      {"transportation", 1, {5, 5, -4, -6}, {0, 0, 1, 1}, {2, 3, 2, 3}, {0, 0, 0, 0}, {1e20, 1e20, 1e20, 1e20},
       {1, 4, 3, 2}, 18, {4, 1, 0, 5}},
      {"assignment", 1, {1, 1, 1, -1, -1, -1}, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {3, 4, 5, 3, 4, 5, 3, 4, 5},
       std::vector<double>(9, 0.0), std::vector<double>(9, 1.0), {4, 1, 3, 2, 0, 5, 3, 2, 2}, 5,
       {0, 1, 0, 1, 0, 0, 0, 0, 1}},
      {"bounded arcs", 1, {10, 0, -10}, {0, 0, 1}, {2, 1, 2}, {0, 0, 0}, {8, 1e20, 3}, {5, 1, 1}, 41, {7, 3, 3}},
      {"lower bound", 1, {10, 0, -10}, {0, 0, 1}, {2, 1, 2}, {8, 0, 0}, {9, 1e20, 3}, {5, 1, 1}, 44, {8, 2, 2}},
      {"free arc", 1, {-3, 3}, {0, 1}, {1, 0}, {-1e20, 0}, {1e20, 1e20}, {2, 5}, -6, {-3, 0}},
      {"parallel arcs and self-loops", 1, {4, -4}, {0, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {10, 3, 5, 7},
       {3, 1, -2, 1}, -4, {1, 3, 5, 0}},
      {"maximisation", -1, {5, 0, -5}, {0, 1, 0}, {1, 2, 2}, {0, 0, 0}, {4, 10, 10}, {3, 2, 1}, 21, {4, 4, 1}},
  };
  return cases;
}

TEST_F(NetSimplex, SmallNetworksReachTheirHandOptimaWithComplementarySlackness) {
  for (const hand_case &c : hand_cases()) {
    SCOPED_TRACE(c.name);
    const int n = int(c.tail.size()), m = int(c.supply.size());
    ASSERT_EQ(VNTNETcopynet(env, net, c.objsen, m, c.supply.data(), nullptr, n, c.tail.data(), c.head.data(),
                            c.lb.data(), c.ub.data(), c.cost.data(), nullptr),
              0);
    ASSERT_EQ(VNTNETprimopt(env, net), 0);
    EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
    EXPECT_EQ(objval(), c.optimum);
    EXPECT_EQ(x(), c.flows);
    int pf = -1, df = -1;
    EXPECT_EQ(VNTNETsolninfo(env, net, &pf, &df), 0);
    EXPECT_EQ(pf, 1);
    EXPECT_EQ(df, 1);
    std::vector<double> pi(static_cast<size_t>(m)), dj(static_cast<size_t>(n));
    ASSERT_EQ(VNTNETgetpi(env, net, pi.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTNETgetdj(env, net, dj.data(), 0, n - 1), 0);
    EXPECT_EQ(pi[size_t(net->root)], 0.0);  // potentials are measured from the root
    const std::vector<double> flow = x();
    for (int j = 0; j < n; ++j) {
      SCOPED_TRACE(j);
      // Reduced costs of the minimisation: of the negated costs when maximising.
      const double c_min = c.objsen * c.cost[size_t(j)];
      EXPECT_NEAR(dj[size_t(j)], c_min - pi[size_t(c.tail[size_t(j)])] + pi[size_t(c.head[size_t(j)])], 1e-12);
      const double f = flow[size_t(j)];
      if (f > c.lb[size_t(j)] && f < c.ub[size_t(j)]) {
        EXPECT_NEAR(dj[size_t(j)], 0.0, 1e-9);
      }
      if (f == c.lb[size_t(j)] && f < c.ub[size_t(j)]) {
        EXPECT_GE(dj[size_t(j)], -1e-9);
      }
      if (f == c.ub[size_t(j)] && f > c.lb[size_t(j)]) {
        EXPECT_LE(dj[size_t(j)], 1e-9);
      }
    }
  }
}

TEST_F(NetSimplex, SolutionReturnsEverythingAtOnce) {
  const hand_case &c = hand_cases()[0];
  ASSERT_EQ(VNTNETcopynet(env, net, 1, 4, c.supply.data(), nullptr, 4, c.tail.data(), c.head.data(), c.lb.data(),
                          c.ub.data(), c.cost.data(), nullptr),
            0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  int stat = 0;
  double z = 0;
  std::vector<double> xs(4), pi(4), slack(4), dj(4);
  ASSERT_EQ(VNTNETsolution(env, net, &stat, &z, xs.data(), pi.data(), slack.data(), dj.data()), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
  EXPECT_EQ(z, 18);
  EXPECT_EQ(xs, c.flows);
  EXPECT_EQ(slack, std::vector<double>(4, 0.0));
  EXPECT_EQ(VNTNETsolution(env, net, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(NetSimplex, InfeasibleNetworks) {
  struct infeasible_case {
    const char *name;
    std::vector<double> supply;
    std::vector<int> tail, head;
    std::vector<double> ub;
    int64_t iterations;  // -1: any
  };
  const infeasible_case cases[] = {
      {"positive total supply", {5, -3}, {0}, {1}, {1e20}, 0},
      {"capacity too small", {5, -5}, {0}, {1}, {3}, -1},
      {"no arcs, a node off the root unbalanced", {0, 5, -5}, {}, {}, {}, 0},
      {"no arcs, positive total", {1, 0}, {}, {}, {}, 0},
  };
  for (const infeasible_case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VNTNETcopynet(env, net, 1, int(c.supply.size()), c.supply.data(), nullptr, int(c.tail.size()),
                            c.tail.data(), c.head.data(), nullptr, c.ub.data(), nullptr, nullptr),
              0);
    ASSERT_EQ(VNTNETprimopt(env, net), 0);
    EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_INFEASIBLE);
    int pf = -1, df = -1;
    EXPECT_EQ(VNTNETsolninfo(env, net, &pf, &df), 0);
    EXPECT_EQ(pf + df, 0);
    if (c.iterations >= 0) {
      EXPECT_EQ(VNTNETgetitcnt(env, net), c.iterations);
    }
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(NetSimplex, NetworkWithoutArcsIsOptimalWhenOnlyTheRootIsShort) {
  const double supply[] = {-5, 0, 1e-9};
  ASSERT_EQ(VNTNETcopynet(env, net, 1, 3, supply, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  // Arcs are required as pointers only when there are arcs.
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
}

TEST_F(NetSimplex, ContradictoryBoundsWarnAboutTheLastSuchArc) {
  const double supply[] = {1, -1};
  const int from[] = {0, 0, 0}, to[] = {1, 1, 1};
  const double lo[] = {5, 0, 3}, up[] = {4, 9, 2};
  for (bool nowarn : {false, true}) {
    SCOPED_TRACE(nowarn);
    ASSERT_EQ(VNTNETcopynet(env, net, 1, 2, supply, nullptr, 3, from, to, lo, up, nullptr, nullptr), 0);
    if (nowarn) net_set_nowarn(net);
    warnings.clear();
    ASSERT_EQ(VNTNETprimopt(env, net), 0);
    EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_INFEASIBLE);
    if (nowarn)
      EXPECT_TRUE(warnings.empty());
    else
      EXPECT_EQ(warnings, std::vector<std::string>{"Warning:  Bounds on 'a3' contradictory.\n"});
  }
}

TEST_F(NetSimplex, NegativeCycleOfInfiniteArcsIsUnbounded) {
  const double supply[] = {0, 0, 0};
  const int from[] = {0, 1, 1}, to[] = {1, 0, 2};
  const double cost[] = {-1, -1, 3};
  ASSERT_EQ(VNTNETcopynet(env, net, 1, 3, supply, nullptr, 3, from, to, nullptr, nullptr, cost, nullptr), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_UNBOUNDED);
  // A self-loop with negative cost and no capacity is unbounded by itself.
  const int loop = 2;
  const double neg = -1;
  ASSERT_EQ(VNTNETchgobj(env, net, 1, &loop, &neg), 0);
  ASSERT_EQ(VNTNETchgarcnodes(env, net, 1, &loop, &loop, &loop), 0);
  const int both[] = {0, 1};
  const double zero[] = {0, 0};
  ASSERT_EQ(VNTNETchgobj(env, net, 2, both, zero), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_UNBOUNDED);
}

// A path 0 -> 1 -> ... -> n-1 with one unit to send from its first to its
// last node. With free arcs the start is the slack basis (no arc at a zero
// lower bound to hang the balanced nodes on), which needs about one pivot
// per node; the flow is the same, one unit on every arc.
gen_net path_network(int n, double cost, bool free_arcs = false) {
  gen_net g;
  g.supply.assign(size_t(n), 0.0);
  g.supply[0] = 1;
  g.supply[size_t(n - 1)] = -1;
  for (int i = 0; i + 1 < n; ++i) {
    g.tail.push_back(i);
    g.head.push_back(i + 1);
    g.lb.push_back(free_arcs ? -1e20 : 0);
    g.ub.push_back(1e20);
    g.cost.push_back(cost);
  }
  return g;
}

TEST_F(NetSimplex, IterationLimitZeroStopsAtOnce) {
  set_int(VNT_PARAM_NETITLIM, 0);
  // Infeasible start: phase one stops.
  ASSERT_EQ(path_network(5, 1).copy_to(env, net), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(VNTNETgetitcnt(env, net), 0);
  int pf = -1;
  EXPECT_EQ(VNTNETsolninfo(env, net, &pf, nullptr), 0);
  EXPECT_EQ(pf, 0);
  // The stored flows: the first node hangs on its own slack arc with its
  // unit; the others hang on the path into the last, the root.
  std::vector<double> slack(5);
  ASSERT_EQ(VNTNETgetslack(env, net, slack.data(), 0, 4), 0);
  EXPECT_EQ(slack[0], 1);
  EXPECT_EQ(slack[2], 0);
  EXPECT_EQ(slack[4], 0);
  // The objective of a stopped infeasible run: the composite value with
  // display 1, the objective with the slack flows with display 2.
  set_int(VNT_PARAM_NETDISPLAY, 1);
  EXPECT_EQ(objval(), 0);
  set_int(VNT_PARAM_NETDISPLAY, 2);
  EXPECT_EQ(objval(), 1);
  // Feasible start (nothing to send): phase two stops, primal feasible.
  const double zero[] = {0, 0};
  const int ends[] = {0, 4};
  ASSERT_EQ(VNTNETchgsupply(env, net, 2, ends, zero), 0);
  set_int(VNT_PARAM_ADVIND, 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_ABORT_IT_LIM);
  EXPECT_EQ(VNTNETsolninfo(env, net, &pf, nullptr), 0);
  EXPECT_EQ(pf, 1);
}

TEST_F(NetSimplex, TimeAndTickLimitsStopTheRun) {
  const gen_net g = gen_transport(60, 60, 40, 7);
  struct limit_case {
    int param;
    double value;
    int status;
  };
  for (const limit_case &c : {limit_case{VNT_PARAM_TILIM, 0.0, VNT_STAT_ABORT_TIME_LIM},
                              limit_case{VNT_PARAM_DETTILIM, 0.01, VNT_STAT_ABORT_DETTIME_LIM}}) {
    SCOPED_TRACE(c.param);
    int st = 0;
    VNTENVptr e = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTNETptr n = VNTNETcreateprob(e, &st, "limits");
    ASSERT_EQ(g.copy_to(e, n), 0);
    ASSERT_EQ(param_set_intval(e, VNT_PARAM_NETDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetdblparam(e, c.param, c.value), 0);
    EXPECT_EQ(VNTNETprimopt(e, n), 0);
    EXPECT_EQ(VNTNETgetstat(e, n), c.status);
    EXPECT_LT(VNTNETgetitcnt(e, n), 2000);
    // A time limit holds from the start: with none left, the run stops
    // after building its tree, before the first pivot; the next run goes
    // on from the tree to the optimum.
    if (c.param == VNT_PARAM_TILIM) {
      EXPECT_EQ(VNTNETgetitcnt(e, n), 0);
    }
    ASSERT_EQ(VNTsetdblparam(e, c.param, 1e75), 0);
    EXPECT_EQ(VNTNETprimopt(e, n), 0);
    EXPECT_EQ(VNTNETgetstat(e, n), VNT_STAT_OPTIMAL);
    VNTcloseVANTO(&e);
  }
}

struct cb_record {
  int calls = 0;
  int stop_at_call = -1;  // return nonzero at this call
  int status = 0;         // or of the information statuses
  std::vector<long long> itcnt;
  std::vector<int> feasible;
  std::vector<double> infeas, obj;
  bool stop_when_scaled = false;
  std::vector<double> scales;
};

int VNTAPI net_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle) {
  auto *r = static_cast<cb_record *>(handle);
  EXPECT_EQ(wherefrom, VNT_CALLBACK_NETWORK);
  int it = 0, feas = 0;
  double inf = 0, obj = 0;
  r->status |= VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_ITCOUNT, &it);
  r->status |= VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PRIMAL_FEAS, &feas);
  r->status |= VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PRIMAL_INFMEAS, &inf);
  r->status |= VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PRIMAL_OBJ, &obj);
  r->itcnt.push_back(it);
  r->feasible.push_back(feas);
  r->infeas.push_back(inf);
  r->obj.push_back(obj);
  const double scale = static_cast<vntnet *>(cbdata)->costscale;
  r->scales.push_back(scale);
  const int call = r->calls++;
  if (r->stop_when_scaled && scale != 1.0) return 1;
  return call == r->stop_at_call ? 1 : 0;
}

TEST_F(NetSimplex, CallbackSeesTheProgressAndCanStopTheRun) {
  // 30 nodes, logged every 10 iterations.
  ASSERT_EQ(path_network(30, 1, true).copy_to(env, net), 0);
  cb_record rec;
  ASSERT_EQ(VNTsetnetcallbackfunc(env, net_cb, &rec), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  EXPECT_EQ(rec.status, 0);
  ASSERT_GE(rec.calls, 2);
  for (int k = 0; k < rec.calls; ++k) EXPECT_EQ(rec.itcnt[size_t(k)], 10 * k);
  // Iteration 0: the last node is one unit short on its slack arc.
  EXPECT_EQ(rec.feasible[0], 0);
  EXPECT_EQ(rec.infeas[0], 1);
  EXPECT_EQ(rec.obj[0], 1);  // display 2: the objective with the slack flows
  // A nonzero result stops the run (user abort, public 13).
  rec = cb_record{};
  rec.stop_at_call = 1;
  set_int(VNT_PARAM_ADVIND, 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_ABORT_USER);
  EXPECT_EQ(VNTNETgetitcnt(env, net), 10);
}

TEST_F(NetSimplex, StopInScaledPhaseOneLeavesTheCostsAsTheyWere) {
  // Costs so large that no penalty above the cost of a path keeps their
  // precision: phase one has to scale them.
  const double cost = 1e12 / 3.0;
  const gen_net g = path_network(40, cost);
  ASSERT_EQ(g.copy_to(env, net), 0);
  // From the slack basis: the start of a run without a basis would hang
  // the path's nodes on the path, which phase one needs no scaling to use.
  const std::vector<int> astat(size_t(g.narcs()), VNT_AT_LOWER), nstat(size_t(g.nnodes()), VNT_BASIC);
  ASSERT_EQ(VNTNETcopybase(env, net, astat.data(), nstat.data()), 0);
  cb_record rec;
  rec.stop_when_scaled = true;
  ASSERT_EQ(VNTsetnetcallbackfunc(env, net_cb, &rec), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_ABORT_USER);
  ASSERT_FALSE(rec.scales.empty());
  EXPECT_NE(rec.scales.back(), 1.0);
  EXPECT_EQ(net->costscale, 1.0);
  EXPECT_EQ(obj(), g.cost);
  // Resumed without the callback, the run finishes at the optimum.
  ASSERT_EQ(VNTsetnetcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  EXPECT_NEAR(objval(), 39 * cost, 1e-12 * 39 * cost);
  EXPECT_EQ(obj(), g.cost);
}

TEST(NetLogFrequency, FollowsTheArcCount) {
  const std::pair<int64_t, int64_t> rows[] = {{0, 10},       {99, 10},     {100, 100},    {999, 100},
                                              {1000, 1000},  {9999, 1000}, {10000, 5000}, {24999, 5000},
                                              {25000, 10000}, {1000000, 10000}};
  for (const auto &r : rows) EXPECT_EQ(net_log_frequency(r.first), r.second) << r.first;
}

TEST_F(NetSimplex, LogLinesAndTheElapsedTimeBeforeEveryTenthLine) {
  // 99 arcs (a line every 10 iterations) and about 100 iterations.
  ASSERT_EQ(path_network(100, 1, true).copy_to(env, net), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  const int64_t its = VNTNETgetitcnt(env, net);
  ASSERT_GE(its, 90);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.front(), "Iteration log . . .\n");
  EXPECT_EQ(results[1], "Iteration:     0   Infeasibility     =             1.000000 (1)\n");
  EXPECT_EQ(results.back(), "\n");
  int lines = 0;
  for (size_t k = 1; k + 1 < results.size(); ++k) {
    const std::string &s = results[k];
    if (s.rfind("Iteration:", 0) == 0) {
      ++lines;
      long long it = -1;
      ASSERT_EQ(std::sscanf(s.c_str(), "Iteration:%lld", &it), 1) << s;
      EXPECT_EQ(it, 10LL * (lines - 1));
      const bool tenth = lines % 10 == 0;
      EXPECT_EQ(results[k - 1].rfind("Elapsed time = ", 0) == 0, tenth) << s;
      char buf[128];
      if (s.find("Objective") != std::string::npos) {
        double v = 0;
        ASSERT_EQ(std::sscanf(s.c_str() + 40, "%lf", &v), 1);
        std::snprintf(buf, sizeof buf, "Iteration:%6lld   Objective         = %20.6f\n", it, v);
        EXPECT_EQ(s, buf);
      }
    } else if (s.rfind("Elapsed time = ", 0) == 0) {
      double t = -1;
      ASSERT_EQ(std::sscanf(s.c_str(), "Elapsed time = %lf", &t), 1);
      char buf[64];
      std::snprintf(buf, sizeof buf, "Elapsed time = %7.2f\n", t);
      EXPECT_EQ(s, buf);
    } else {
      ADD_FAILURE() << "unexpected line: " << s;
    }
  }
  EXPECT_EQ(lines, its / 10 + 1);
  // Display 0: no lines at all.
  results.clear();
  set_int(VNT_PARAM_NETDISPLAY, 0);
  set_int(VNT_PARAM_ADVIND, 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_TRUE(results.empty());
}

TEST_F(NetSimplex, PricingRulesAgreeWithEachOtherAndWithTheLpSimplex) {
  set_int(VNT_PARAM_NETDISPLAY, 0);
  const gen_net g = gen_transport(150, 150, 60, 11);  // about 9300 arcs
  double lp_obj = 0;
  ASSERT_EQ(solve_as_lp(env, g, true, &lp_obj), 0);
  std::vector<int64_t> iterations;
  for (int rule : {1, 2, 3, 0}) {
    SCOPED_TRACE(rule);
    set_int(VNT_PARAM_NETPPRIIND, rule);
    ASSERT_EQ(g.copy_to(env, net), 0);
    ASSERT_EQ(VNTNETprimopt(env, net), 0);
    ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
    EXPECT_NEAR(objval(), lp_obj, 1e-9 * std::fabs(lp_obj));
    iterations.push_back(VNTNETgetitcnt(env, net));
    // The flows conserve the supplies and keep their bounds.
    const std::vector<double> f = x();
    std::vector<double> balance(g.supply);
    for (int j = 0; j < g.narcs(); ++j) {
      balance[size_t(g.tail[size_t(j)])] -= f[size_t(j)];
      balance[size_t(g.head[size_t(j)])] += f[size_t(j)];
      EXPECT_GE(f[size_t(j)], g.lb[size_t(j)] - 1e-9);
      EXPECT_LE(f[size_t(j)], g.ub[size_t(j)] + 1e-9);
    }
    for (double b : balance) EXPECT_NEAR(b, 0.0, 1e-9);
  }
  EXPECT_EQ(param_get_intval(env, VNT_PARAM_NETPPRIIND), 0);
}

TEST_F(NetSimplex, SingleDemandNetworksReachTheLpOptimumUnderEveryPricingRule) {
  // Networks with one demand node and many balanced ones start from paths
  // into the demand node; what keeps an arc or a node out of those paths
  // (a lower bound, a node reached only through an unbalanced one, a
  // negative cost) and infeasibility must not change the answer.
  set_int(VNT_PARAM_NETDISPLAY, 0);
  struct single_demand_case {
    const char *name;
    gen_net g;
  };
  std::vector<single_demand_case> cases;
  cases.push_back({"one source", gen_grid(12, 1, 60, 1)});
  cases.push_back({"three sources", gen_grid(12, 3, 25, 2)});
  gen_net bounded = gen_grid(10, 1, 40, 3);
  for (size_t j = 0; j < bounded.lb.size(); j += 7) bounded.lb[j] = 1;  // nonzero flows from the start
  cases.push_back({"lower bounds", bounded});
  gen_net negative = gen_grid(10, 2, 20, 4);
  for (size_t j = 3; j < negative.cost.size(); j += 11) negative.cost[j] = -negative.cost[j];
  cases.push_back({"negative costs", negative});
  gen_net behind = gen_grid(10, 1, 30, 5);
  // A balanced node whose only way to the sink passes the source, one that
  // the source feeds, and one with no arcs.
  const int source = behind.nnodes() - 1, first = behind.nnodes();
  behind.supply.insert(behind.supply.end(), {0, 0, 0});
  for (auto [t, h] : {std::pair{first, source}, std::pair{source, first + 1}, std::pair{first + 1, 0}})
    behind.add_arc(t, h, 1e20, 3);
  cases.push_back({"nodes behind a source", behind});
  cases.push_back({"more supply than the grid carries", gen_grid(6, 1, 500, 6)});
  for (const single_demand_case &c : cases) {
    SCOPED_TRACE(c.name);
    double lp_obj = 0;
    const int lp = solve_as_lp(env, c.g, true, &lp_obj);
    for (int rule : {0, 1, 2, 3}) {
      SCOPED_TRACE(rule);
      set_int(VNT_PARAM_NETPPRIIND, rule);
      ASSERT_EQ(c.g.copy_to(env, net), 0);
      ASSERT_EQ(VNTNETprimopt(env, net), 0);
      if (lp != 0) {
        EXPECT_EQ(lp, -VNT_STAT_INFEASIBLE);
        EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_INFEASIBLE);
        continue;
      }
      ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
      EXPECT_NEAR(objval(), lp_obj, 1e-9 * std::fabs(lp_obj));
      const std::vector<double> f = x();
      std::vector<double> balance(c.g.supply);
      for (int j = 0; j < c.g.narcs(); ++j) {
        balance[size_t(c.g.tail[size_t(j)])] -= f[size_t(j)];
        balance[size_t(c.g.head[size_t(j)])] += f[size_t(j)];
        EXPECT_GE(f[size_t(j)], c.g.lb[size_t(j)] - 1e-9);
        EXPECT_LE(f[size_t(j)], c.g.ub[size_t(j)] + 1e-9);
      }
      for (double b : balance) EXPECT_NEAR(b, 0.0, 1e-9);
    }
  }
  set_int(VNT_PARAM_NETPPRIIND, 0);
}

TEST_F(NetSimplex, WarmStartResumesFromTheStoredTree) {
  set_int(VNT_PARAM_NETDISPLAY, 0);
  const gen_net g = gen_transport(40, 40, 25, 5);
  ASSERT_EQ(g.copy_to(env, net), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  const double first = objval();
  // Optimal already: nothing to do.
  results.clear();
  set_int(VNT_PARAM_NETDISPLAY, 2);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTNETgetitcnt(env, net), 0);
  EXPECT_EQ(objval(), first);
  EXPECT_TRUE(results.empty());
  set_int(VNT_PARAM_NETDISPLAY, 0);
  // A few costs and a bound change; the warm run needs fewer iterations.
  const int idx[] = {3, 17, 40, 41};
  const double c[] = {1, 1, 200, 150};
  ASSERT_EQ(VNTNETchgobj(env, net, 4, idx, c), 0);
  const int bidx[] = {5};
  const double bd[] = {2};
  ASSERT_EQ(VNTNETchgbds(env, net, 1, bidx, "U", bd), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  const int64_t warm = VNTNETgetitcnt(env, net);
  const double warm_obj = objval();
  set_int(VNT_PARAM_ADVIND, 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  const int64_t cold = VNTNETgetitcnt(env, net);
  EXPECT_EQ(objval(), warm_obj);
  EXPECT_LT(warm, cold);
}

TEST_F(NetSimplex, RunsStoppedEveryFewIterationsResumeToTheLpOptimum) {
  // Every resumed run takes the tree a stopped run left in the network
  // (mid phase one and mid phase two), and at every stop the potentials
  // and the flows read back must be those of that tree. Limits of a few
  // iterations stop phase one in its stage with scaled costs, which the
  // resumed run must go on with.
  set_int(VNT_PARAM_NETDISPLAY, 0);
  for (const auto &[seed, limit] : {std::pair{2u, 60}, std::pair{9u, 60}, std::pair{2u, 1}, std::pair{9u, 3},
                                    std::pair{2u, 10}}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << ", limit " << limit);
    const gen_net g = gen_transport(70, 50, 12, seed);
    double lp_obj = 0;
    ASSERT_EQ(solve_as_lp(env, g, true, &lp_obj), 0);
    ASSERT_EQ(g.copy_to(env, net), 0);
    set_int(VNT_PARAM_NETITLIM, limit);
    int runs = 0, feasible_stops = 0;
    for (; runs < 20000; ++runs) {
      ASSERT_EQ(VNTNETprimopt(env, net), 0);
      const int stat = VNTNETgetstat(env, net);
      if (stat == VNT_STAT_OPTIMAL) break;
      ASSERT_EQ(stat, VNT_STAT_ABORT_IT_LIM);
      // Once feasible, the tree arcs (basic, real) have a reduced cost of 0
      // at the potentials read back.
      int pf = 0, df = 0;
      ASSERT_EQ(VNTNETsolninfo(env, net, &pf, &df), 0);
      if (!pf) continue;
      std::vector<int> astat(size_t(g.narcs())), nstat(size_t(g.nnodes()));
      std::vector<double> pi(size_t(g.nnodes()));
      ASSERT_EQ(VNTNETgetbase(env, net, astat.data(), nstat.data()), 0);
      ASSERT_EQ(VNTNETgetpi(env, net, pi.data(), 0, g.nnodes() - 1), 0);
      for (int j = 0; j < g.narcs(); ++j) {
        if (astat[size_t(j)] != VNT_BASIC) continue;
        ASSERT_NEAR(g.cost[size_t(j)] - pi[size_t(g.tail[size_t(j)])] + pi[size_t(g.head[size_t(j)])], 0.0, 1e-9)
            << "run " << runs << " arc " << j;
      }
      ++feasible_stops;
    }
    EXPECT_GT(feasible_stops, 0);
    EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
    EXPECT_NEAR(objval(), lp_obj, 1e-9 * std::fabs(lp_obj));
  }
}

TEST_F(NetSimplex, BasisThatDoesNotSpanFallsBackToTheSlackBasis) {
  // Arcs 0-1 twice and 1-2: three basic arcs for three nodes, but the two
  // parallel arcs form a cycle and node 2 is not reached.
  const double supply[] = {2, 0, -2};
  const int from[] = {0, 0, 1, 0}, to[] = {1, 1, 2, 2};
  const double cost[] = {1, 2, 1, 5};
  ASSERT_EQ(VNTNETcopynet(env, net, 1, 3, supply, nullptr, 4, from, to, nullptr, nullptr, cost, nullptr), 0);
  for (int32_t v = 0; v < 3; ++v) net->nodes[v].slackstat = v == 0 ? NET_ARC_BASIC : NET_FIXED;
  net->arcs[0].stat = net->arcs[1].stat = NET_ARC_BASIC;
  net->arcs[2].stat = NET_AT_LOWER;
  net->arcs[3].stat = NET_AT_LOWER;
  net->root = 0;
  net->status = NET_BASIS;
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  EXPECT_EQ(objval(), 4);
  EXPECT_EQ(x(), (std::vector<double>{2, 0, 2, 0}));
}

TEST_F(NetSimplex, MillionNodeTreeIsWalkedWithoutRecursion) {
  // A path of 10^6 nodes given as the basis: building the tree, the flows
  // and the potentials walk a tree of that depth; then one pivot on the
  // shortcut arc reverses a path of the same length.
  const int n = 1000000;
  gen_net g = path_network(n, 1);
  g.tail.push_back(0);
  g.head.push_back(n - 1);
  g.lb.push_back(0);
  g.ub.push_back(1e20);
  g.cost.push_back(5);
  set_int(VNT_PARAM_NETDISPLAY, 0);
  ASSERT_EQ(g.copy_to(env, net), 0);
  for (int32_t v = 0; v < n; ++v) net->nodes[v].slackstat = v == 0 ? NET_ARC_BASIC : NET_FIXED;
  for (int32_t j = 0; j + 1 < n; ++j) net->arcs[j].stat = NET_ARC_BASIC;
  net->arcs[n - 1].stat = NET_AT_LOWER;
  net->root = 0;
  net->status = NET_BASIS;
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTNETgetitcnt(env, net), 1);
  EXPECT_EQ(objval(), 5);
  double last = -1;
  ASSERT_EQ(VNTNETgetx(env, net, &last, n - 1, n - 1), 0);
  EXPECT_EQ(last, 1);
  // The deepest potential is back along the shortcut.
  double pi = 0;
  ASSERT_EQ(VNTNETgetpi(env, net, &pi, n - 1, n - 1), 0);
  EXPECT_EQ(pi, -5);
}

TEST_F(NetSimplex, TwoRunsGiveTheSamePivotsLogAndTicks) {
  const gen_net g = gen_transport(80, 80, 30, 3);
  struct outcome {
    std::vector<std::string> log;
    std::vector<double> x, pi;
    int64_t itcnt = 0, phase1 = 0;
    uint64_t ticks = 0;
  };
  auto solve = [&](outcome *o) {
    int st = 0;
    VNTENVptr e = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(e, e->resch, &o->log, collect), 0);
    VNTNETptr n = VNTNETcreateprob(e, &st, "det");
    ASSERT_EQ(g.copy_to(e, n), 0);
    const uint64_t t0 = env_clock(e)->count;
    ASSERT_EQ(VNTNETprimopt(e, n), 0);
    o->ticks = env_clock(e)->count - t0;
    o->itcnt = VNTNETgetitcnt(e, n);
    o->phase1 = VNTNETgetphase1cnt(e, n);
    o->x.resize(size_t(g.narcs()));
    o->pi.resize(size_t(g.nnodes()));
    ASSERT_EQ(VNTNETgetx(e, n, o->x.data(), 0, g.narcs() - 1), 0);
    ASSERT_EQ(VNTNETgetpi(e, n, o->pi.data(), 0, g.nnodes() - 1), 0);
    // Elapsed times differ from run to run.
    std::erase_if(o->log, [](const std::string &s) { return s.rfind("Elapsed", 0) == 0; });
    VNTcloseVANTO(&e);
  };
  outcome a, b;
  solve(&a);
  solve(&b);
  EXPECT_GT(a.itcnt, 0);
  EXPECT_EQ(a.itcnt, b.itcnt);
  EXPECT_EQ(a.phase1, b.phase1);
  EXPECT_EQ(a.log, b.log);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.pi, b.pi);
  EXPECT_GT(a.ticks, 0u);
  EXPECT_EQ(a.ticks, b.ticks);
}

}  // namespace
