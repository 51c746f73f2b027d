// The pricing rules of the network simplex on networks whose potentials are
// all zero, so that the violation of an arc at its lower bound is its cost.
#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "net_test_env.h"
#include "network/net_pricing.h"
#include "network/net_record.h"
#include "network/net_tree.h"

namespace {

class NetPricing : public NetEnv {
 protected:
  // n parallel arcs 0 -> 1 with the given costs, all at their lower bound,
  // on a network of nnodes nodes (the others without arcs).
  void parallel_arcs(const std::vector<double> &cost, int nnodes = 2) {
    const int n = int(cost.size());
    std::vector<int> from(static_cast<size_t>(n), 0), to(static_cast<size_t>(n), 1);
    const std::vector<double> supply(static_cast<size_t>(nnodes), 0.0);
    ASSERT_EQ(VNTNETcopynet(env, net, 1, nnodes, supply.data(), nullptr, n, from.data(), to.data(), nullptr, nullptr,
                            cost.data(), nullptr),
              0);
  }
  // The pricers read the potentials of a run: the working copies are taken
  // before and released after each case.
  void TearDown() override {
    if (net) net_run_end(net);
    NetEnv::TearDown();
  }
  netpricer *make(int rule) {
    EXPECT_EQ(net_run_begin(net, env_clock(env)), 0);
    int st = -1;
    netpricer *p = net_pricer_create(rule, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(p->init(p, net, 1e-6), 0);
    return p;
  }
  int32_t price(netpricer *p, double *value) { return p->price(p, net, value, env_clock(env)); }
};

TEST(NetPricingGroups, SizeAndCountFollowTheArcCount) {
  struct row {
    int64_t n;
    int32_t g, s;
  };
  const row rows[] = {{0, 15, 1},      {14, 15, 1},       {999, 15, 66},      {1000, 25, 40},
                      {9999, 25, 399}, {10000, 50, 200},  {99999, 50, 1999},  {100000, 100, 1000}};
  for (const row &r : rows) {
    EXPECT_EQ(net_pricing_group_size(r.n), r.g) << r.n;
    EXPECT_EQ(net_pricing_group_count(r.n), r.s) << r.n;
  }
}

TEST_F(NetPricing, NoEligibleArcScansEveryGroupOnceAndKeepsTheCursor) {
  parallel_arcs(std::vector<double>(999, 1.0));
  for (int rule : {0, 1, 2, 3}) {
    SCOPED_TRACE(rule);
    netpricer *p = make(rule);
    p->cursor = 17;
    const uint64_t t0 = env_clock(env)->count;
    double v = 42;
    EXPECT_EQ(price(p, &v), -1);
    EXPECT_EQ(p->cursor, 17);
    EXPECT_GE(env_clock(env)->count - t0, 999u);
    net_pricer_free(&p);
  }
}

TEST_F(NetPricing, TiesWithinTheMarginStayWithTheFirstArcOnlyInPartialAndBlockPricing) {
  parallel_arcs({-1.0, -1.0 - 5e-11, 2.0});
  const int32_t expected[] = {0, 0, 1, 1};
  for (int rule : {0, 1, 2, 3}) {
    SCOPED_TRACE(rule);
    netpricer *p = make(rule);
    double v = 0;
    EXPECT_EQ(price(p, &v), expected[rule]);
    EXPECT_EQ(v, rule <= 1 ? -1.0 : -1.0 - 5e-11);
    net_pricer_free(&p);
  }
}

TEST_F(NetPricing, PartialPricingTakesTheBestArcOfTheFirstGroupWithOne) {
  // 30 arcs, g = 15, s = 2: group 0 holds the even arcs, group 1 the odd ones.
  std::vector<double> cost(30, 1.0);
  cost[3] = -5;
  cost[7] = -9;
  cost[10] = -2;
  parallel_arcs(cost);
  netpricer *p = make(1);
  double v = 0;
  EXPECT_EQ(price(p, &v), 10);  // group 0
  EXPECT_EQ(v, -2);
  EXPECT_EQ(price(p, &v), 7);  // group 1
  EXPECT_EQ(p->cursor, 0);
  net_pricer_free(&p);
}

TEST_F(NetPricing, BlockPricingTakesTheBestArcOfConsecutiveBlocksInTurn) {
  // 30 arcs on 10 nodes in blocks of 10 (the smallest block): 0-9, 10-19,
  // 20-29.
  std::vector<double> cost(30, 1.0);
  cost[3] = -5;
  cost[7] = -9;
  cost[12] = -2;
  cost[25] = -20;
  parallel_arcs(cost, 10);
  netpricer *p = make(0);
  ASSERT_EQ(p->gsize, 10);
  double v = 0;
  EXPECT_EQ(price(p, &v), 7);
  EXPECT_EQ(v, -9);
  EXPECT_EQ(p->cursor, 10);
  EXPECT_EQ(price(p, &v), 12);
  EXPECT_EQ(price(p, &v), 25);
  EXPECT_EQ(p->cursor, 0);
  EXPECT_EQ(price(p, &v), 7);
  net_pricer_free(&p);
  net_run_end(net);
  // The block grows as the square root of the arc count, times a third of
  // the arcs per node between 1 and 4.
  struct row {
    int nodes;
    int32_t block;
  };
  for (const row &r : {row{1000, 50}, row{250, 167}, row{2, 200}}) {
    parallel_arcs(std::vector<double>(2500, 1.0), r.nodes);
    p = make(0);
    EXPECT_EQ(p->gsize, r.block) << r.nodes;
    net_pricer_free(&p);
    net_run_end(net);
  }
}

TEST_F(NetPricing, BlockPricingChoosesAsAnArcByArcScanAcrossTheEndAndWithinGroupsOfFour) {
  // 23 arcs on 10 nodes in blocks of 10: a block from arc 20 runs on from
  // arc 0; the scan tests arcs four at a time, then the rest one by one.
  struct row {
    const char *what;
    int32_t cursor;
    std::vector<std::pair<int, double>> costs;  // the others cost 1
    int32_t arc, next;
  };
  const row rows[] = {
      {"best arc after the wrap", 20, {{2, -3}, {21, -1}}, 2, 7},
      {"arc 0, the first after the wrap", 20, {{0, -1}}, 0, 7},
      {"equal arcs before and after the wrap", 20, {{22, -4}, {5, -4}}, 22, 7},
      {"a tie within the margin in one group of four", 0, {{1, -2}, {2, -2 - 5e-11}}, 1, 10},
      {"a better arc later in the same group", 0, {{1, -2}, {3, -2.5}}, 3, 10},
      {"an arc in the rest after the groups", 0, {{9, -1}}, 9, 10},
      {"a block that ends at the last arc, then one from arc 0", 13, {{0, -1}}, 0, 10},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<double> cost(23, 1.0);
    for (const auto &c : r.costs) cost[size_t(c.first)] = c.second;
    parallel_arcs(cost, 10);
    netpricer *p = make(0);
    ASSERT_EQ(p->gsize, 10);
    p->cursor = r.cursor;
    double v = 0;
    EXPECT_EQ(price(p, &v), r.arc);
    EXPECT_EQ(v, cost[size_t(r.arc)]);
    EXPECT_EQ(p->cursor, r.next);
    net_pricer_free(&p);
    net_run_end(net);
  }
}

TEST_F(NetPricing, SortedRuleKeepsTheMostViolatedCandidates) {
  // 1000 arcs: g = 25, s = 40; every arc eligible with its own violation.
  std::mt19937 rng(9);
  std::vector<double> cost(1000);
  for (double &c : cost) c = -1.0 - double(rng() % 100000);
  parallel_arcs(cost);
  netpricer *p = make(3);
  double v = 0;
  ASSERT_GE(price(p, &v), 0);  // group 0 appended: 25 entries
  ASSERT_GE(price(p, &v), 0);  // group 1 appended: 50 entries
  ASSERT_EQ(p->len, 50);
  std::vector<double> all;
  for (int32_t i = 0; i < p->len; ++i) all.push_back(p->cands[i].viol);
  std::sort(all.begin(), all.end());
  ASSERT_GE(price(p, &v), 0);  // cut to the best 25, then group 2
  ASSERT_EQ(p->len, 50);
  std::vector<double> kept;
  for (int32_t i = 0; i < 25; ++i) kept.push_back(p->cands[i].viol);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, std::vector<double>(all.begin(), all.begin() + 25));
  // The chosen arc is the most violated of list and group.
  double best = 0;
  for (int32_t i = 0; i < p->len; ++i) best = std::min(best, p->cands[i].viol);
  EXPECT_EQ(v, best);
  net_pricer_free(&p);
}

TEST(NetPricingSelect, BringsTheSmallestValuesToTheFrontWithRepeats) {
  std::mt19937 rng(4);
  for (int32_t n : {2, 3, 26, 200}) {
    std::vector<net_cand> c(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) c[size_t(i)] = {i, double(int(rng() % 7)) - 3.0};
    std::vector<double> sorted;
    for (const net_cand &x : c) sorted.push_back(x.viol);
    std::sort(sorted.begin(), sorted.end());
    const int32_t k = n / 2;
    net_pricing_select(c.data(), n, k);
    std::vector<double> front;
    for (int32_t i = 0; i < k; ++i) front.push_back(c[size_t(i)].viol);
    std::sort(front.begin(), front.end());
    EXPECT_EQ(front, std::vector<double>(sorted.begin(), sorted.begin() + k)) << n;
    std::set<int32_t> arcs;
    for (const net_cand &x : c) arcs.insert(x.arc);
    EXPECT_EQ(int32_t(arcs.size()), n);
  }
}

TEST_F(NetPricing, CreationFailsCleanlyWithoutMemory) {
  parallel_arcs({-1.0, 1.0});
  mem_test_fail_at(1);
  int st = 0;
  netpricer *p = net_pricer_create(2, &st);
  mem_test_fail_at(0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  // Through the entry: every failing allocation gives 1001, never reported twice,
  // and a later run still solves the network.
  int st_run = 1001;
  for (int64_t k = 1; k < 50 && st_run == 1001; ++k) {
    errors.clear();
    mem_test_fail_at(k);
    st_run = VNTNETprimopt(env, net);
    mem_test_fail_at(0);
    EXPECT_LE(errors.size(), 1u);
  }
  EXPECT_EQ(st_run, 0);
  EXPECT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
}

}  // namespace
