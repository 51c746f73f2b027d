// The network object: creation and copy, growth, appends that create nodes,
// defaults of new arcs, freeing, the environment's close, names and the
// roll-back of failed appends.
#include <cstring>

#include "base/env_callback.h"
#include "base/env_handles.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "network/net.h"
#include "network/net_test_env.h"

namespace {

using NetObject = NetEnv;

// Nodes 0 and 1 supply 10 and 15, nodes 2 to 4 demand 8, 9 and 8, so the total is zero. Each
// source has an arc to each sink, which gives the 6 arcs.
TEST_F(NetObject, CopyOfATransportationNetwork) {
  ASSERT_EQ(copy_transport(true), 0);
  EXPECT_EQ(VNTNETgetnumnodes(env, net), 5);
  EXPECT_EQ(VNTNETgetnumarcs(env, net), 6);
  EXPECT_EQ(VNTNETgetobjsen(env, net), 1);
  double supply[5], lb[6], ub[6];
  int from[6], to[6];
  // The ranges of the getters are inclusive: 0..4 fills five entries, so the arrays must hold end
  // - begin + 1 values.
  ASSERT_EQ(VNTNETgetsupply(env, net, supply, 0, 4), 0);
  ASSERT_EQ(VNTNETgetlb(env, net, lb, 0, 5), 0);
  ASSERT_EQ(VNTNETgetub(env, net, ub, 0, 5), 0);
  ASSERT_EQ(VNTNETgetarcnodes(env, net, from, to, 0, 5), 0);
  EXPECT_EQ(std::vector<double>(supply, supply + 5), (std::vector<double>{10, 15, -8, -9, -8}));
  EXPECT_EQ(std::vector<double>(lb, lb + 6), std::vector<double>(6, 0.0));
  EXPECT_EQ(std::vector<double>(ub, ub + 6), (std::vector<double>{5, 1e20, 7, 1e20, 6, 1e20}));
  EXPECT_EQ(std::vector<int>(from, from + 6), (std::vector<int>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(std::vector<int>(to, to + 6), (std::vector<int>{2, 3, 4, 2, 3, 4}));
  EXPECT_EQ(obj(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // The start value -2 differs from the -1 that a lookup gives for an unknown name, so an index
  // that was not written would show.
  int idx = -2;
  EXPECT_EQ(VNTNETgetnodeindex(env, net, "d2", &idx), 0);
  EXPECT_EQ(idx, 3);
  EXPECT_EQ(VNTNETgetarcindex(env, net, "r6", &idx), 0);
  EXPECT_EQ(idx, 5);
  EXPECT_EQ(net->status, NET_NO_BASIS);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(warnings.empty());

  // A second copy replaces everything; a bad sense leaves the network empty.
  net->status = NET_OPTIMAL;
  // Sense 0 is neither 1 nor -1. The old data goes even though the call fails, so a caller cannot
  // fall back on the former network.
  EXPECT_EQ(VNTNETcopynet(env, net, 0, 2, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTNETgetnumnodes(env, net), 0);
  EXPECT_EQ(VNTNETgetnumarcs(env, net), 0);
  EXPECT_EQ(net->status, NET_NO_BASIS);
  EXPECT_FALSE(net_has_names(net));
  EXPECT_EQ(errors.size(), 1u);  // reported once
}

TEST_F(NetObject, CreationNameAndHandles) {
  int st = -1;
  VNTNETptr unnamed = VNTNETcreateprob(env, &st, nullptr);
  ASSERT_EQ(st, 0);
  EXPECT_EQ(net_prob_name(unnamed), nullptr);
  EXPECT_STREQ(net_prob_name(net), "transport");
  // A new network has room for one node and one arc but holds neither; root -1 stands for no root.
  // The growth test below counts from this capacity of 1.
  EXPECT_EQ(unnamed->nodecap, 1);
  EXPECT_EQ(unnamed->arccap, 1);
  EXPECT_EQ(unnamed->root, -1);
  EXPECT_EQ(VNTNETcreateprob(nullptr, &st, "x"), nullptr);
  EXPECT_EQ(st, VNTERR_NO_ENVIRONMENT);

  // Freeing: twice is harmless, a null pointer is 1004, neither reports.
  VNTNETptr again = unnamed;
  // Freeing sets the caller's pointer to null, which makes the second call harmless. The copy in
  // "again" keeps the old address, to test how a stale handle is met.
  EXPECT_EQ(VNTNETfreeprob(env, &unnamed), 0);
  EXPECT_EQ(unnamed, nullptr);
  EXPECT_EQ(VNTNETfreeprob(env, &unnamed), 0);
  EXPECT_FALSE(net_is_valid(again));
  // The getter returns a count and has no status to give back, so the error shows only in the
  // report and the count is 0.
  EXPECT_EQ(VNTNETgetnumnodes(env, again), 0);  // a freed handle is 1009
  EXPECT_TRUE(error_has("1009"));
  errors.clear();
  // A null address of the pointer is an error, unlike the address of a null pointer accepted
  // above.
  EXPECT_EQ(VNTNETfreeprob(env, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTNETfreeprob(nullptr, &net), VNTERR_NO_ENVIRONMENT);
  EXPECT_TRUE(errors.empty());
}

TEST_F(NetObject, ClosingTheEnvironmentFreesOpenNetworks) {
  int st = 0;
  VNTNETptr second = VNTNETcreateprob(env, &st, "second");
  ASSERT_EQ(copy_transport(true), 0);
  ASSERT_EQ(VNTNETaddnodes(env, second, 3, nullptr, nullptr), 0);
  // The addresses are saved before the close and serve only as keys for the handle lookup; the
  // objects behind them are gone by then and must not be read.
  const void *a = net, *b = second;
  ASSERT_EQ(VNTcloseVANTO(&env), 0);
  EXPECT_FALSE(handle_live(a, HANDLE_NET));
  EXPECT_FALSE(handle_live(b, HANDLE_NET));
}

// Capacity after one append of `add` nodes to a network of `have` nodes.
struct GrowthCase {
  const char *what;
  int row_growth;
  int have, add;
  bool by_copy;
  int nodecap;
};

// The figures follow from a request of the present capacity plus the nodes added. Appending 1000
// to a capacity of 1 requests 1001, and a fifth of that, 200, gives 1201. For a request of 2 a
// fifth is less than 100, so 100 is added and 102 results. A fixed step replaces this extra: 2 + 5
// = 7.
TEST_F(NetObject, GrowthOfTheNodeArray) {
  const GrowthCase cases[] = {
      {"one node on a full array of one: request 2 + 100", -1, 1, 1, false, 102},
      {"fixed step 5", 5, 1, 1, false, 7},
      {"fixed step 0", 0, 1, 1, false, 2},
      {"large request grows by a fifth", -1, 0, 1000, false, 1201},
      {"a copy adds exactly 100 to the request", -1, 0, 1000, true, 1101},
      {"a copy keeps a fixed step", 5, 0, 1000, true, 1006},
      {"room left: no growth", -1, 0, 1, false, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // The growth step belongs to the environment, not to the network, so each case sets it before
    // its network grows.
    ASSERT_EQ(param_set_intval(env, PRM_ROW_GROWTH, c.row_growth), 0);
    int st = 0;
    VNTNETptr n = VNTNETcreateprob(env, &st, nullptr);
    ASSERT_EQ(VNTNETaddnodes(env, n, c.have, nullptr, nullptr), 0);
    if (c.by_copy)
      ASSERT_EQ(VNTNETcopynet(env, n, 1, c.add, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr),
                0);
    else
      ASSERT_EQ(VNTNETaddnodes(env, n, c.add, nullptr, nullptr), 0);
    EXPECT_EQ(n->nodecap, c.nodecap);
    // A copy grows by another rule than an append, but must leave the parameter at the value the
    // user set.
    EXPECT_EQ(param_get_intval(env, PRM_ROW_GROWTH), c.row_growth);
    VNTNETfreeprob(env, &n);
  }
  // Arcs follow hidden 1047; growing a solved network's nodes keeps every end.
  ASSERT_EQ(param_set_intval(env, PRM_ROW_GROWTH, -1), 0);
  ASSERT_EQ(param_set_intval(env, PRM_COL_GROWTH, 3), 0);
  const int t[] = {0, 1}, h[] = {1, 0};
  ASSERT_EQ(VNTNETaddarcs(env, net, 2, t, h, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(net->arccap, 6);  // request 1 + 2, plus 3
  net->status = NET_OPTIMAL;
  // The 500 nodes exceed the room left, so the node array has to grow while arcs already refer to
  // its nodes.
  ASSERT_EQ(VNTNETaddnodes(env, net, 500, nullptr, nullptr), 0);
  EXPECT_EQ(net->status, NET_BASIS);
  EXPECT_EQ(net->arcs[0].tail, 0);
  EXPECT_EQ(net->arcs[0].head, 1);
  EXPECT_EQ(net->arcs[1].tail, 1);
}

TEST_F(NetObject, AppendedArcsCreateMissingNodesAndTakeDefaults) {
  const double supply[] = {4, 0, -4};
  ASSERT_EQ(VNTNETaddnodes(env, net, 3, supply, nullptr), 0);
  // Head 5 lies beyond the three nodes present, so nodes 3, 4 and 5 are created with supply 0,
  // although no arc uses 3 or 4.
  const int t[] = {0, 2}, h[] = {5, 1};
  ASSERT_EQ(VNTNETaddarcs(env, net, 2, t, h, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTNETgetnumnodes(env, net), 6);
  double s[6];
  ASSERT_EQ(VNTNETgetsupply(env, net, s, 0, 5), 0);
  EXPECT_EQ(std::vector<double>(s, s + 6), (std::vector<double>{4, 0, -4, 0, 0, 0}));
  EXPECT_EQ(net->arcs[0].lb, 0.0);
  EXPECT_EQ(net->arcs[0].ub, 1e20);
  EXPECT_EQ(net->arcs[0].cost, 0.0);
  EXPECT_EQ(net->arcs[0].stat, NET_AT_LOWER);
  // A created node starts with its slack in the basis while a new arc starts at its lower bound,
  // so an append can extend a held basis.
  EXPECT_EQ(net->nodes[5].slackstat, NET_ARC_BASIC);

  // Under maximization a cost of 5 is stored as -5 and shown as 5.
  ASSERT_EQ(VNTNETchgobjsen(env, net, -1), 0);
  const double c[] = {5};
  ASSERT_EQ(VNTNETaddarcs(env, net, 1, t, h, nullptr, nullptr, c, nullptr), 0);
  EXPECT_EQ(net->arcs[2].cost, -5.0);
  EXPECT_EQ(obj()[2], 5.0);

  // Count 0 changes nothing, also not a solved status; negative ends are
  // refused whatever the data check says, and nothing is appended.
  net->status = NET_OPTIMAL;
  EXPECT_EQ(VNTNETaddarcs(env, net, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(net->status, NET_OPTIMAL);
  // The first head is valid and the second is not, which shows that the list is checked before an
  // arc is stored.
  const int bad[] = {1, -3};
  EXPECT_EQ(VNTNETaddarcs(env, net, 2, t, bad, nullptr, nullptr, nullptr, nullptr), VNTERR_NODE_INDEX_RANGE);
  EXPECT_TRUE(error_has("Node index -3 out of range"));
  EXPECT_EQ(net->narcs, 3);
  // An append may at most double the nodes and add two per arc: an end
  // beyond (which would build that many nodes) is refused and creates none.
  const int far[] = {50000000, 2 * (6 + 2)};
  // With 6 nodes and 2 new arcs the network may reach 2*6 + 2*2 = 16 nodes, so index 15 is the
  // last one allowed. The second value, 16, tests the first index refused.
  for (const int *end : {far, far + 1}) {
    const int from[] = {0, 1}, to[] = {1, *end};
    EXPECT_EQ(VNTNETaddarcs(env, net, 2, from, to, nullptr, nullptr, nullptr, nullptr), VNTERR_NODE_INDEX_RANGE);
    EXPECT_TRUE(error_has("Node index " + std::to_string(*end) + " out of range"));
    EXPECT_EQ(VNTNETgetnumnodes(env, net), 6);
    EXPECT_EQ(net->narcs, 3);
  }
  EXPECT_EQ(VNTNETaddarcs(env, net, -1, t, h, nullptr, nullptr, nullptr, nullptr), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTNETaddarcs(env, net, 1, nullptr, h, nullptr, nullptr, nullptr, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTNETaddnodes(env, net, -1, nullptr, nullptr), VNTERR_BAD_ARGUMENT);
  // The refused calls since the status was set have left it alone.
  EXPECT_EQ(net->status, NET_OPTIMAL);
  // Adding 0 nodes still drops the solution.
  EXPECT_EQ(VNTNETaddnodes(env, net, 0, nullptr, nullptr), 0);
  EXPECT_EQ(net->status, NET_BASIS);
}

TEST_F(NetObject, FirstNamesCreateDefaultNamesForTheRest) {
  ASSERT_EQ(VNTNETaddnodes(env, net, 3, nullptr, nullptr), 0);
  EXPECT_FALSE(net_has_names(net));
  const char *one[] = {"hub"};
  ASSERT_EQ(VNTNETaddnodes(env, net, 1, nullptr, const_cast<char **>(one)), 0);
  // Naming one node starts both name sets, so both lines appear, arcs first, though the network
  // has no arcs yet. The text is compared exactly, including the two blanks after "arc".
  EXPECT_EQ(warnings, (std::vector<std::string>{"Default arc  names a1, a2 ... being created.\n",
                                                "Default node names n1, n2 ... being created.\n"}));
  char *names[4];
  char store[64];
  int surplus = 0;
  ASSERT_EQ(VNTNETgetnodename(env, net, names, store, sizeof store, &surplus, 0, 3), 0);
  EXPECT_STREQ(names[0], "n1");
  EXPECT_STREQ(names[2], "n3");
  EXPECT_STREQ(names[3], "hub");
  // Unnamed arcs of a named network get default names: the sets stay complete.
  const int t[] = {0}, h[] = {6};
  // Head 6 makes the append create nodes 4, 5 and 6. They need names as well, or the set would
  // hold fewer names than there are nodes.
  ASSERT_EQ(VNTNETaddarcs(env, net, 1, t, h, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(util_names_count(net->arcnames), 1);
  EXPECT_EQ(util_names_count(net->nodenames), 7);
  EXPECT_STREQ(util_names_get(net->nodenames, 6), "n7");
  EXPECT_STREQ(net_arc_name(net, 0), "a1");

  // On an empty network no line is printed.
  warnings.clear();
  int st = 0;
  VNTNETptr empty = VNTNETcreateprob(env, &st, nullptr);
  ASSERT_EQ(VNTNETchgnodename(env, empty, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(warnings.empty());
  // EXPECT_STREQ takes two null pointers as equal, so this expects no name at all rather than an
  // empty one.
  EXPECT_STREQ(net_arc_name(empty, 0), nullptr);
}

// Every allocation of an append is made to fail in turn: a failed append
// leaves the counts and both name sets as they were.
TEST_F(NetObject, FailedAppendsRollBackTheirNames) {
  // The append needs both kinds of growth: head 9 creates nodes 5 to 9 and the two arcs bring
  // their own names. A failure can thus strike after one name set has been extended and before the
  // other.
  ASSERT_EQ(copy_transport(true), 0);
  const int t[] = {0, 1}, h[] = {9, 2};
  const char *an[] = {"long-arc-name-one", "long-arc-name-two"};
  int failures = 0;
  for (int k = 1; k < 60; ++k) {
    int32_t nodes0 = net->nnodes, arcs0 = net->narcs;
    mem_test_fail_at(k);
    int st = VNTNETaddarcs(env, net, 2, t, h, nullptr, nullptr, nullptr, const_cast<char **>(an));
    // The failure is switched off before the checks, so that it cannot hit an allocation made
    // outside the append.
    mem_test_fail_at(0);
    // Success means that k has passed the last allocation of the append. The loop ends here
    // because another round would add the arcs again.
    if (st == 0) break;
    ASSERT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
    ++failures;
    EXPECT_EQ(net->nnodes, nodes0);
    EXPECT_EQ(net->narcs, arcs0);
    EXPECT_EQ(util_names_count(net->nodenames), nodes0);
    EXPECT_EQ(util_names_count(net->arcnames), arcs0);
  }
  // Without one real failure the loop would have tested nothing.
  EXPECT_GT(failures, 0);
  // One append has taken effect: 5 + 5 nodes and 6 + 2 arcs. Names left over from a failed round
  // would make the counts below too large.
  EXPECT_EQ(net->nnodes, 10);
  EXPECT_EQ(net->narcs, 8);
  EXPECT_EQ(util_names_count(net->nodenames), 10);
  EXPECT_EQ(util_names_count(net->arcnames), 8);
  EXPECT_STREQ(util_names_get(net->arcnames, 7), "long-arc-name-two");
}

TEST_F(NetObject, CallbackInformationOfARun) {
  // The network is maximized, so the objectives, held for minimization, change sign when reported:
  // 12.5 becomes -12.5 and the phase 1 value 3 becomes -3. The infeasibility measure 0.25 is a
  // size and keeps its sign.
  ASSERT_EQ(copy_transport(false, -1), 0);
  net->itcnt = 42;
  net->objval = 12.5;
  net->phase1obj = 3.0;
  net->suminf = 0.25;
  cbinfo_source src{};
  src.ctx = net;
  // Real values come back in x and whole numbers in count; each case also expects the field it
  // does not use to be 0. Feasibility is reported as 1 for the two limits hit in phase 2, and as 0
  // in phase 1 and for an infeasible network.
  struct Case {
    int status, display, which;
    double x;
    int64_t count;
  } cases[] = {
      {NET_PHASE2, 2, VNT_CALLBACK_INFO_PRIMAL_OBJ, -12.5, 0},
      {NET_PHASE1, 1, VNT_CALLBACK_INFO_PRIMAL_OBJ, -3.0, 0},
      {NET_PHASE1, 2, VNT_CALLBACK_INFO_PRIMAL_INFMEAS, 0.25, 0},
      {NET_PHASE1, 2, VNT_CALLBACK_INFO_PRIMAL_FEAS, 0, 0},
      {NET_P2_ITLIM, 2, VNT_CALLBACK_INFO_PRIMAL_FEAS, 0, 1},
      {NET_P2_TICKLIM, 2, VNT_CALLBACK_INFO_PRIMAL_FEAS, 0, 1},
      {NET_INFEASIBLE, 2, VNT_CALLBACK_INFO_PRIMAL_FEAS, 0, 0},
      {NET_PHASE2, 2, VNT_CALLBACK_INFO_ITCOUNT_LONG, 0, 42},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.which);
    // No run takes place: status and numbers are set by hand, and the callback reads them through
    // the context pointer of the source.
    net->status = c.status;
    net->display = c.display;
    cbinfo_value v;
    ASSERT_EQ(net_callback_info(&src, VNT_CALLBACK_NETWORK, c.which, &v), 0);
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.count, c.count);
  }
  cbinfo_value v;
  // An item that the network callback does not offer is refused with an error rather than answered
  // with 0.
  EXPECT_EQ(net_callback_info(&src, VNT_CALLBACK_NETWORK, VNT_CALLBACK_INFO_DUAL_OBJ, &v), VNTERR_BAD_ARGUMENT);
}

}  // namespace
