// Solution and status queries of networks: before any run, their argument
// checks, the status and feasibility tables, slacks and maximisation.
#include <string>
#include <vector>

#include "net_test_env.h"
#include "network/net.h"
#include "network/net_record.h"

namespace {

using NetSolution = NetEnv;

// The network is loaded but never optimised. Calls that return an error code must answer
// VNTERR_NO_BASIS, while the status and the iteration counts, which are plain values, come back as
// 0.
TEST_F(NetSolution, FreshNetworkHasNoSolution) {
  ASSERT_EQ(copy_transport(false), 0);
  EXPECT_EQ(VNTNETgetstat(env, net), 0);
  double x[6];
  EXPECT_EQ(VNTNETgetx(env, net, x, 0, 5), VNTERR_NO_BASIS);
  int pf = 0, df = 0;
  EXPECT_EQ(VNTNETsolninfo(env, net, &pf, &df), VNTERR_NO_BASIS);
  double z = 0;
  EXPECT_EQ(VNTNETgetobjval(env, net, &z), VNTERR_NO_BASIS);
  EXPECT_EQ(VNTNETsolution(env, net, nullptr, &z, nullptr, nullptr, nullptr, nullptr), VNTERR_NO_BASIS);
  // The failed queries above may have left text behind, so it is dropped first. A count of 0 does
  // not show that the call failed; only the captured message does.
  errors.clear();
  EXPECT_EQ(VNTNETgetitcnt(env, net), 0);
  EXPECT_TRUE(error_has("1217"));
  EXPECT_EQ(VNTNETgetphase1cnt(env, net), 0);
  // Invalid handles.
  EXPECT_EQ(VNTNETgetstat(env, nullptr), -1);
  EXPECT_EQ(VNTNETgetx(env, nullptr, x, 0, 0), VNTERR_NO_PROBLEM);
  // A bad handle gives -1, which stays distinct from the 0 of a valid network without a solution.
  EXPECT_EQ(VNTNETgetstat(nullptr, net), -1);
  EXPECT_EQ(VNTNETprimopt(env, nullptr), VNTERR_NO_PROBLEM);
}

TEST_F(NetSolution, RangeAndPointerChecks) {
  ASSERT_EQ(copy_transport(false), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  double buf[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  struct range_case {
    // The four queries share this signature, so one loop can check them all. Their last two
    // arguments are the first and last index, both inclusive.
    int (*fn)(VNTCENVptr, VNTCNETptr, double *, int, int);
    int count;
  };
  // Values per arc have 6 entries and values per node 5, so the last valid index is 5 or 4.
  const range_case cases[] = {{VNTNETgetx, 6}, {VNTNETgetdj, 6}, {VNTNETgetpi, 5}, {VNTNETgetslack, 5}};
  for (const range_case &c : cases) {
    errors.clear();
    EXPECT_EQ(c.fn(env, net, buf, 0, c.count), VNTERR_INDEX_RANGE);
    EXPECT_EQ(c.fn(env, net, buf, -1, 0), VNTERR_INDEX_RANGE);
    // Only the error line itself, no range messages.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(c.fn(env, net, nullptr, 0, 0), VNTERR_NULL_POINTER);
    // The one-element query that ends the previous pass may have written here, so the marker is
    // set again. The range 3 to 2 is empty: it must succeed and leave the buffer alone.
    buf[0] = 7;
    EXPECT_EQ(c.fn(env, net, buf, 3, 2), 0);
    EXPECT_EQ(buf[0], 7);
    EXPECT_EQ(c.fn(env, net, buf, c.count - 1, c.count - 1), 0);
  }
  EXPECT_EQ(VNTNETgetobjval(env, net, nullptr), VNTERR_NULL_POINTER);
}

TEST_F(NetSolution, StatusAndFeasibilityTables) {
  ASSERT_EQ(copy_transport(false), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  struct row {
    int internal, pub, primal, dual;
  };
  // Internal status 12, for example, must be reported as 2 with a primal but no dual feasible
  // solution. Only status 10 sets both flags.
  const row rows[] = {{2, 0, 0, 0},   {3, 10, 0, 0},  {4, 11, 0, 0},  {5, 13, 0, 0},  {6, 0, 0, 0},
                      {7, 10, 1, 0},  {8, 11, 1, 0},  {9, 13, 1, 0},  {10, 1, 1, 1},  {11, 3, 0, 0},
                      {12, 2, 1, 0},  {13, 4, 0, 0},  {14, 25, 0, 0}, {15, 25, 1, 0}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.internal);
    // Writing the status straight into the solved record reaches every row without needing a model
    // that ends that way.
    net->status = r.internal;
    EXPECT_EQ(VNTNETgetstat(env, net), r.pub);
    // Starting from -1 shows that a flag of 0 was really written.
    int pf = -1, df = -1;
    EXPECT_EQ(VNTNETsolninfo(env, net, &pf, &df), 0);
    EXPECT_EQ(pf, r.primal);
    EXPECT_EQ(df, r.dual);
  }
  // Statuses 0 and 1 share the public value 0 with 2 and 6, but here the feasibility query must
  // refuse.
  for (int s : {0, 1}) {
    net->status = s;
    EXPECT_EQ(VNTNETgetstat(env, net), 0);
    EXPECT_EQ(VNTNETsolninfo(env, net, nullptr, nullptr), VNTERR_NO_BASIS);
  }
}

TEST_F(NetSolution, SlacksAreZeroOnTreeArcsAndTheImbalanceOnSlackArcs) {
  // Node 1 has two units more than it can send: the run stops at once and
  // node 1 hangs on its own slack arc with the imbalance.
  const double supply[] = {0, 2, -2};
  // The single arc can carry both units from node 1 to node 2; node 0 has no arc and no supply.
  const int from[] = {1}, to[] = {2};
  const double up[] = {1e20};
  ASSERT_EQ(VNTNETcopynet(env, net, 1, 3, supply, nullptr, 1, from, to, nullptr, up, nullptr, nullptr), 0);
  // With no iterations allowed the run keeps its starting tree, and the arc carries nothing.
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_NETITLIM, 0), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  std::vector<double> slack(3);
  ASSERT_EQ(VNTNETgetslack(env, net, slack.data(), 0, 2), 0);
  // The slack is the supply less the net outflow: 2 - 0 at node 1 and -2 - 0 at node 2. Once the
  // arc carries 2 units, both become 0.
  EXPECT_EQ(slack[1], 2);
  EXPECT_EQ(slack[2], -2);
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_NETITLIM, 1000), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  ASSERT_EQ(VNTNETgetslack(env, net, slack.data(), 0, 2), 0);
  EXPECT_EQ(slack[1], 0);
  EXPECT_EQ(slack[2], 0);
  // Every iteration must count as phase 1; the next check keeps this from passing with two zeros.
  EXPECT_EQ(VNTNETgetphase1cnt(env, net), VNTNETgetitcnt(env, net));
  EXPECT_GT(VNTNETgetitcnt(env, net), 0);
  double inf = -1;
  EXPECT_EQ(net_get_infeasibility(env, net, &inf), 0);
  EXPECT_EQ(inf, 0);
  EXPECT_EQ(net_get_infeasibility(env, net, nullptr), VNTERR_NULL_POINTER);
}

TEST_F(NetSolution, InfeasibilityOfAStoppedRun) {
  const double supply[] = {0, 2, -2};
  const int from[] = {1}, to[] = {2};
  ASSERT_EQ(VNTNETcopynet(env, net, 1, 3, supply, nullptr, 1, from, to, nullptr, nullptr, nullptr, nullptr), 0);
  double inf = -1;
  EXPECT_EQ(net_get_infeasibility(env, net, &inf), VNTERR_NO_BASIS);
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_NETITLIM, 0), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  EXPECT_EQ(net_get_infeasibility(env, net, &inf), 0);
  // Imbalances add up by absolute value, |2| + |-2| = 4; a signed sum would cancel to 0.
  EXPECT_EQ(inf, 4);
}

TEST_F(NetSolution, MaximisationReportsTheMaximumAndTheMinimisationDuals) {
  ASSERT_EQ(copy_transport(false, -1), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
  double z = 0;
  ASSERT_EQ(VNTNETgetobjval(env, net, &z), 0);
  std::vector<double> xs(6), dj(6), pi(5);
  ASSERT_EQ(VNTNETgetx(env, net, xs.data(), 0, 5), 0);
  ASSERT_EQ(VNTNETgetdj(env, net, dj.data(), 0, 5), 0);
  ASSERT_EQ(VNTNETgetpi(env, net, pi.data(), 0, 4), 0);
  const std::vector<double> c = obj();
  double sum = 0;
  // These ends must follow the arc order of copy_transport, since costs, flows and reduced costs
  // are matched by position.
  const int from[] = {0, 0, 0, 1, 1, 1}, to[] = {2, 3, 4, 2, 3, 4};
  for (int j = 0; j < 6; ++j) {
    sum += c[size_t(j)] * xs[size_t(j)];
    // The duals belong to minimising -c. Arc 4 runs from node 1 to node 3, so its reduced cost is
    // -c[4] - pi[1] + pi[3].
    EXPECT_DOUBLE_EQ(dj[size_t(j)], -c[size_t(j)] - pi[size_t(from[j])] + pi[size_t(to[j])]);
  }
  // The objective keeps the sign of the original costs, unlike the duals: 48 + 30 + 4 + 7 + 6 =
  // 95.
  EXPECT_EQ(z, sum);
  // Every unit of the first source earns 3 less than one of the second:
  // the maximum sends all 15 of the second at 6, 5, 4 first.
  EXPECT_EQ(z, 6 * 8 + 5 * 6 + 4 * 1 + 1 * 7 + 2 * 3);
}

}  // namespace
