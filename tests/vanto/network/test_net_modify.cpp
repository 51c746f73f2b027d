// Changes of a network: deletions and their index maps, the sense, costs,
// supplies, bounds, end nodes and names, the index checks that run whatever
// the data check says, and what each change does to a held solution.
#include <functional>
#include <limits>

#include "base/util_nameset.h"
#include "network/net.h"
#include "network/net_test_env.h"

namespace {

using NetModify = NetEnv;

// A ring of five nodes: arc i from node i to node i+1 (mod 5).
void make_ring(VNTENVptr env, VNTNETptr net) {
  // The supplies add up to zero (1+2+3+4-10), so the ring is balanced. The nodes get names and the
  // arcs none, which is why the deletion test below finds a default name on an arc. The helper
  // returns void because ASSERT_EQ leaves the enclosing function on failure; the calling test
  // would still go on.
  const int t[] = {0, 1, 2, 3, 4}, h[] = {1, 2, 3, 4, 0};
  const double s[] = {1, 2, 3, 4, -10};
  const char *nn[] = {"v0", "v1", "v2", "v3", "v4"};
  ASSERT_EQ(VNTNETcopynet(env, net, 1, 5, s, const_cast<char **>(nn), 5, t, h, nullptr, nullptr, nullptr, nullptr),
            0);
}

// Both arrays are read and then overwritten. On entry a 1 asks for deletion; on return an entry
// holds the item's new index, or -1 if it went. Only node 2 is flagged, yet arcs 1 (1 to 2) and 2
// (2 to 3) go as well because they end at it.
TEST_F(NetModify, DeletionByFlagsHandsBackTheNewIndices) {
  make_ring(env, net);
  int nodes[] = {0, 0, 1, 0, 0};
  int arcs[] = {0, 0, 0, 0, 0};
  ASSERT_EQ(VNTNETdelset(env, net, nodes, arcs), 0);
  EXPECT_EQ(std::vector<int>(nodes, nodes + 5), (std::vector<int>{0, 1, -1, 2, 3}));
  EXPECT_EQ(std::vector<int>(arcs, arcs + 5), (std::vector<int>{0, -1, -1, 1, 2}));
  ASSERT_EQ(VNTNETgetnumnodes(env, net), 4);
  ASSERT_EQ(VNTNETgetnumarcs(env, net), 3);
  int from[3], to[3];
  ASSERT_EQ(VNTNETgetarcnodes(env, net, from, to, 0, 2), 0);
  // Old arcs 0, 3 and 4 survive, running 0 to 1, 3 to 4 and 4 to 0. With node 2 gone, nodes 3 and
  // 4 become 2 and 3, so the tails read 0, 2, 3 and the heads 1, 3, 0.
  EXPECT_EQ(std::vector<int>(from, from + 3), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(std::vector<int>(to, to + 3), (std::vector<int>{1, 3, 0}));
  double s[4];
  ASSERT_EQ(VNTNETgetsupply(env, net, s, 0, 3), 0);
  EXPECT_EQ(std::vector<double>(s, s + 4), (std::vector<double>{1, 2, 4, -10}));
  int idx = 0;
  // Name lookup has to follow the renumbering. A name that is gone still gives status 0; only the
  // index -1 tells the caller that it was not found.
  ASSERT_EQ(VNTNETgetnodeindex(env, net, "v3", &idx), 0);
  EXPECT_EQ(idx, 2);
  ASSERT_EQ(VNTNETgetnodeindex(env, net, "v2", &idx), 0);
  EXPECT_EQ(idx, -1);
  // Default names travel with their arcs and are not made anew: old arc 4 keeps "a5" at position
  // 2, where a fresh default would be "a3".
  EXPECT_STREQ(util_names_get(net->arcnames, 2), "a5");

  // Flags other than 1 keep their item.
  int keep[] = {2, 0, -1};
  // A null node list deletes no nodes. The arc flags are overwritten even when nothing goes, here
  // with the identity map.
  ASSERT_EQ(VNTNETdelset(env, net, nullptr, keep), 0);
  EXPECT_EQ(std::vector<int>(keep, keep + 3), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(VNTNETgetnumarcs(env, net), 3);
}

TEST_F(NetModify, DeletionByRange) {
  make_ring(env, net);
  // Both range ends are inclusive, and a begin above the end (3..2) is accepted as an empty range.
  // The cases share one network and the counts are those after the case has run, so their order
  // matters.
  struct Case {
    const char *what;
    bool nodes;
    int begin, end, status, nnodes, narcs;
    const char *message;
  } cases[] = {
      {"empty range", true, 3, 2, 0, 5, 5, nullptr},
      {"begin below 0", true, -1, 2, 1200, 5, 5, "VNTNETdelnodes: 'begin' value -1 is less than 0"},
      {"end past the last node", true, 0, 5, 1200, 5, 5, "VNTNETdelnodes: 'end' value 5 is greater than 4"},
      {"end past the last arc", false, 4, 5, 1200, 5, 5, "VNTNETdelarcs: 'end' value 5 is greater than 4"},
      {"arcs 1..2", false, 1, 2, 0, 5, 3, nullptr},
      {"nodes 0..1 and their arcs", true, 0, 1, 0, 3, 1, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A message left by an earlier case could otherwise satisfy error_has.
    errors.clear();
    int st = c.nodes ? VNTNETdelnodes(env, net, c.begin, c.end) : VNTNETdelarcs(env, net, c.begin, c.end);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(net->nnodes, c.nnodes);
    EXPECT_EQ(net->narcs, c.narcs);
    if (c.message) {
      EXPECT_TRUE(error_has(c.message));
    }
  }
  // The arc left runs between the old nodes 3 and 4.
  EXPECT_EQ(net->arcs[0].tail, 1);
  // Deleting arcs 1..2 left 0 to 1, 3 to 4 and 4 to 0. Deleting nodes 0..1 then took the first and
  // the last of these and moved nodes 3 and 4 down by two, to 1 and 2.
  EXPECT_EQ(net->arcs[0].head, 2);
}

// Costs are stored for minimization: under sense -1 the record holds the negated cost, and reading
// it back through obj() negates it again. The steps edit one network in turn, so later
// expectations build on earlier changes.
TEST_F(NetModify, SenseCostsBoundsEndNodesAndNames) {
  const int t[] = {0, 1}, h[] = {1, 2};
  const double c[] = {1, -2};
  ASSERT_EQ(VNTNETaddarcs(env, net, 2, t, h, nullptr, nullptr, c, nullptr), 0);
  ASSERT_EQ(VNTNETchgobjsen(env, net, -1), 0);
  EXPECT_EQ(net->arcs[0].cost, -1.0);
  EXPECT_EQ(net->arcs[1].cost, 2.0);
  EXPECT_EQ(obj(), (std::vector<double>{1, -2}));
  EXPECT_EQ(VNTNETchgobjsen(env, net, 2), VNTERR_BAD_ARGUMENT);
  const int i1[] = {1};
  const double c7[] = {7};
  // The sense is still -1, so the 7 given here is stored as -7.
  ASSERT_EQ(VNTNETchgobj(env, net, 1, i1, c7), 0);
  EXPECT_EQ(net->arcs[1].cost, -7.0);
  EXPECT_EQ(VNTNETchgobj(env, net, 1, i1, nullptr), VNTERR_NULL_POINTER);

  // Bounds: an unknown letter is refused without the data check too, and
  // nothing changes.
  const int both[] = {0, 1, 0};
  const double bd[] = {2, 9, 4};
  // The valid entry "L" comes before the bad "X", so the letters have to be checked as a whole
  // before a bound is written.
  EXPECT_EQ(VNTNETchgbds(env, net, 3, both, "LXU", bd), VNTERR_BAD_LUB);
  EXPECT_EQ(net->arcs[1].ub, 1e20);
  // One arc may appear twice with different letters: "L" and "U" set its bounds to 2 and 4 in one
  // call.
  const int first[] = {0, 0};
  const double lu[] = {2, 4};
  ASSERT_EQ(VNTNETchgbds(env, net, 2, first, "LU", lu), 0);
  EXPECT_EQ(net->arcs[0].lb, 2.0);
  EXPECT_EQ(net->arcs[0].ub, 4.0);
  EXPECT_EQ(net->arcs[1].ub, 1e20);
  const double b5[] = {5};
  // The letter "B" sets both bounds to the same value, which fixes the flow of the arc at 5.
  ASSERT_EQ(VNTNETchgbds(env, net, 1, i1, "B", b5), 0);
  EXPECT_EQ(net->arcs[1].lb, 5.0);
  EXPECT_EQ(net->arcs[1].ub, 5.0);
  datacheck(1);
  EXPECT_EQ(VNTNETchgbds(env, net, 1, i1, "X", b5), VNTERR_BAD_LUB);
  EXPECT_TRUE(error_has("Illegal bound change indicator entry 0"));

  // End nodes: only the heads given; two arcs may move to one node, also
  // under the data check.
  const int arcs[] = {0, 1}, heads[] = {0, 0};
  // A null list leaves that end of the arcs alone. Arc 0 becomes a loop at node 0, which is
  // accepted.
  ASSERT_EQ(VNTNETchgarcnodes(env, net, 2, arcs, nullptr, heads), 0);
  EXPECT_EQ(net->arcs[0].tail, 0);
  EXPECT_EQ(net->arcs[1].tail, 1);
  EXPECT_EQ(net->arcs[0].head, 0);
  EXPECT_EQ(net->arcs[1].head, 0);
  EXPECT_EQ(VNTNETchgarcnodes(env, net, 2, arcs, heads, nullptr), 0);
  // Repetition is looked for in the list of arcs, not among the end nodes: {0, 0} passes as a list
  // of nodes, {1, 1} fails as a list of arcs.
  const int twice[] = {1, 1};
  EXPECT_EQ(VNTNETchgarcnodes(env, net, 2, twice, heads, nullptr), VNTERR_DUP_ENTRY);

  // Names: key 'x' does nothing; the others create default names first.
  EXPECT_EQ(VNTNETchgname(env, net, 'x', 0, "nope"), 0);
  EXPECT_FALSE(net_has_names(net));
  // Key 'r' addresses a node and 'c' an arc. The first rename fills in the default names of the
  // rest, so the untouched node 1 reads "n2" and the untouched arc 1 reads "a2" below.
  ASSERT_EQ(VNTNETchgname(env, net, 'r', 2, "sink"), 0);
  ASSERT_EQ(VNTNETchgname(env, net, 'c', 0, "first"), 0);
  const char *nn[] = {"src"};
  const int n0[] = {0};
  ASSERT_EQ(VNTNETchgnodename(env, net, 1, n0, const_cast<char **>(nn)), 0);
  EXPECT_STREQ(util_names_get(net->nodenames, 0), "src");
  EXPECT_STREQ(util_names_get(net->nodenames, 1), "n2");
  EXPECT_STREQ(util_names_get(net->nodenames, 2), "sink");
  EXPECT_STREQ(util_names_get(net->arcnames, 0), "first");
  EXPECT_STREQ(util_names_get(net->arcnames, 1), "a2");
  int idx = -1;
  ASSERT_EQ(VNTNETgetarcindex(env, net, "first", &idx), 0);
  EXPECT_EQ(idx, 0);
}

// Indices outside the network are refused with the entry's position,
// whatever the data check says, and nothing is applied.
TEST_F(NetModify, IndicesAreAlwaysRangeChecked) {
  // The network has 5 nodes and 6 arcs, so node index 5 and arc index 6 are the first ones past
  // the end.
  ASSERT_EQ(copy_transport(false), 0);
  // The first entry of each bad list is valid and the second is not. A call that applied entries
  // while checking them would change node 0 or arc 1 before it failed.
  const int nodes_bad[] = {0, 5}, arcs_bad[] = {1, -1}, ok2[] = {0, 1};
  const double v[] = {100, 200};
  const char *nm[] = {"p", "q"};
  struct Case {
    const char *what;
    // The calls are stored and run later, so that one table serves both settings of the data
    // check. They refer to the arrays above by reference, which must outlive the table.
    std::function<int()> call;
    int status;
    const char *message;
  } cases[] = {
      {"chgsupply", [&] { return VNTNETchgsupply(env, net, 2, nodes_bad, v); }, 1230, "Node index 5 out of range"},
      {"chgobj", [&] { return VNTNETchgobj(env, net, 2, arcs_bad, v); }, 1231, "Arc index -1 out of range"},
      {"chgbds", [&] { return VNTNETchgbds(env, net, 2, arcs_bad, "LU", v); }, 1231, "Arc index -1 out of range"},
      {"chgarcnodes arcs", [&] { return VNTNETchgarcnodes(env, net, 2, arcs_bad, ok2, ok2); }, 1231,
       "Arc index -1 out of range"},
      {"chgarcnodes tails", [&] { return VNTNETchgarcnodes(env, net, 2, ok2, nodes_bad, nullptr); }, 1230,
       "Node index 5 out of range"},
      {"chgnodename", [&] { return VNTNETchgnodename(env, net, 2, nodes_bad, const_cast<char **>(nm)); }, 1230,
       "Node index 5 out of range"},
      {"chgarcname", [&] { return VNTNETchgarcname(env, net, 2, arcs_bad, const_cast<char **>(nm)); }, 1231,
       "Arc index -1 out of range"},
      {"chgname", [&] { return VNTNETchgname(env, net, 'a', 6, "z"); }, 1231, "Arc index 6 out of range"},
      {"negative count", [&] { return VNTNETchgsupply(env, net, -1, ok2, v); }, 1003, nullptr},
      {"missing list", [&] { return VNTNETchgsupply(env, net, 1, ok2, nullptr); }, 1004, nullptr},
  };
  for (int check = 0; check <= 1; ++check) {
    datacheck(check);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (check ? " with data check" : ""));
      errors.clear();
      EXPECT_EQ(c.call(), c.status);
      if (c.message) {
      EXPECT_TRUE(error_has(c.message));
    }
      // These are the values of the copied data. Had entry 0 been applied, the supply of node 0,
      // the cost or the lower bound of arc 1 would be 100; the tail of arc 1 would be 5 had its
      // bad end been written.
      EXPECT_EQ(net->nodes[0].supply, 10.0);
      EXPECT_EQ(net->arcs[1].cost, 2.0);
      EXPECT_EQ(net->arcs[1].lb, 0.0);
      EXPECT_EQ(net->arcs[1].tail, 0);
    }
  }
  // The data check adds the repetition test.
  const int rep[] = {3, 3};
  datacheck(0);
  // Without the data check repeated entries are applied in order and the last one wins: node 3
  // gets 100, then 200.
  EXPECT_EQ(VNTNETchgsupply(env, net, 2, rep, v), 0);
  EXPECT_EQ(net->nodes[3].supply, 200.0);
  datacheck(1);
  EXPECT_EQ(VNTNETchgsupply(env, net, 2, rep, v), VNTERR_DUP_ENTRY);
}

// NaN anywhere, infinite costs and supplies, unknown bound letters and basis
// codes are refused whatever the data check says; the network keeps its data
// and still solves to its optimum (a NaN supply used to end "optimal").
TEST_F(NetModify, NumbersAndCodesAreCheckedWhateverTheDataCheck) {
  ASSERT_EQ(copy_transport(false), 0);
  // Solving first gives the optimum to compare with at the end, and means that the refused calls
  // below meet a solved network.
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  double best = 0;
  ASSERT_EQ(VNTNETgetobjval(env, net, &best), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const int one[] = {1}, t[] = {0}, h[] = {2};
  // The value 2 is a valid bound, so in the case that uses it the letter alone is at fault.
  const double nanv[] = {nan}, infv[] = {inf}, two[] = {2};
  const struct {
    const char *what;
    std::function<int()> call;
    int status;
  } cases[] = {
      {"chgsupply NaN", [&] { return VNTNETchgsupply(env, net, 1, one, nanv); }, 1225},
      {"chgsupply infinite", [&] { return VNTNETchgsupply(env, net, 1, one, infv); }, 1233},
      {"chgobj NaN", [&] { return VNTNETchgobj(env, net, 1, one, nanv); }, 1225},
      {"chgobj infinite", [&] { return VNTNETchgobj(env, net, 1, one, infv); }, 1233},
      {"chgbds NaN", [&] { return VNTNETchgbds(env, net, 1, one, "U", nanv); }, 1225},
      {"chgbds letter Z", [&] { return VNTNETchgbds(env, net, 1, one, "Z", two); }, 1229},
      {"addnodes NaN supply", [&] { return VNTNETaddnodes(env, net, 1, nanv, nullptr); }, 1225},
      {"addarcs NaN cost", [&] { return VNTNETaddarcs(env, net, 1, t, h, nullptr, nullptr, nanv, nullptr); }, 1225},
      {"addarcs NaN bound", [&] { return VNTNETaddarcs(env, net, 1, t, h, nanv, nullptr, nullptr, nullptr); }, 1225},
      {"copybase status 7", [&] {
         // The sizes match the 6 arcs and 5 nodes. The initializer sets the first arc code to 7
         // and leaves the others 0.
         const int arcs[6] = {7}, nodes[5] = {};
         return VNTNETcopybase(env, net, arcs, nodes);
       }, 1253},
  };
  for (int check = 0; check <= 1; ++check) {
    datacheck(check);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (check ? " with data check" : ""));
      errors.clear();
      EXPECT_EQ(c.call(), c.status);
      // A refused call reports exactly one error, also when the data check is on and could have
      // found the same fault a second time.
      EXPECT_EQ(errors.size(), 1u);
      // The counts guard the append cases: a refused addnodes or addarcs must not leave a new node
      // or arc behind.
      EXPECT_EQ(VNTNETgetnumnodes(env, net), 5);
      EXPECT_EQ(VNTNETgetnumarcs(env, net), 6);
      EXPECT_EQ(net->nodes[1].supply, 15.0);
      EXPECT_EQ(net->arcs[1].cost, 2.0);
    }
  }
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  double z = 0;
  ASSERT_EQ(VNTNETgetobjval(env, net, &z), 0);
  // The comparison is exact, with no tolerance, because both runs solve the same data.
  EXPECT_EQ(z, best);
}

// Status after each operation, from a solved (optimal), an infeasible and a
// basis-only network.
TEST_F(NetModify, WhatChangesDoToAHeldSolution) {
  // Node list and arc list both name item 0. In the case that appends an arc, n0 serves as tail
  // and head, so the new arc is a loop at node 0.
  const int a0[] = {0}, n0[] = {0};
  const double one[] = {1};
  const char *nm[] = {"x"};
  // New costs cannot make an infeasible network feasible, so that status survives them, while a
  // new supply drops it. Empty changes differ: addnodes and chgobj with count 0 drop the solution,
  // addarcs and chgsupply with count 0 keep it. An empty delset goes down one step each time, from
  // optimal to basis and from basis to none.
  struct Case {
    const char *what;
    int before;
    std::function<int()> call;
    int after;
  } cases[] = {
      {"addnodes 0", NET_OPTIMAL, [&] { return VNTNETaddnodes(env, net, 0, nullptr, nullptr); }, NET_BASIS},
      {"addarcs 0", NET_OPTIMAL,
       [&] { return VNTNETaddarcs(env, net, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       NET_OPTIMAL},
      {"addarcs 1", NET_OPTIMAL,
       [&] { return VNTNETaddarcs(env, net, 1, n0, n0, nullptr, nullptr, nullptr, nullptr); }, NET_BASIS},
      {"same sense", NET_OPTIMAL, [&] { return VNTNETchgobjsen(env, net, 1); }, NET_OPTIMAL},
      {"other sense", NET_OPTIMAL, [&] { return VNTNETchgobjsen(env, net, -1); }, NET_BASIS},
      {"other sense, infeasible", NET_INFEASIBLE, [&] { return VNTNETchgobjsen(env, net, -1); }, NET_INFEASIBLE},
      {"chgobj", NET_UNBOUNDED, [&] { return VNTNETchgobj(env, net, 1, a0, one); }, NET_BASIS},
      {"chgobj, infeasible", NET_INFEASIBLE, [&] { return VNTNETchgobj(env, net, 1, a0, one); }, NET_INFEASIBLE},
      {"chgobj 0 with lists", NET_OPTIMAL, [&] { return VNTNETchgobj(env, net, 0, a0, one); }, NET_BASIS},
      {"chgsupply, infeasible", NET_INFEASIBLE, [&] { return VNTNETchgsupply(env, net, 1, n0, one); }, NET_BASIS},
      {"chgsupply 0", NET_OPTIMAL, [&] { return VNTNETchgsupply(env, net, 0, n0, one); }, NET_OPTIMAL},
      {"chgbds", NET_P2_ITLIM, [&] { return VNTNETchgbds(env, net, 1, a0, "U", one); }, NET_BASIS},
      {"chgarcnodes", NET_OPTIMAL, [&] { return VNTNETchgarcnodes(env, net, 1, a0, nullptr, nullptr); }, NET_BASIS},
      {"rename", NET_OPTIMAL, [&] { return VNTNETchgnodename(env, net, 1, n0, const_cast<char **>(nm)); },
       NET_OPTIMAL},
      {"delset nothing, solved", NET_OPTIMAL, [&] { return VNTNETdelset(env, net, nullptr, nullptr); }, NET_BASIS},
      {"delset nothing, basis only", NET_BASIS, [&] { return VNTNETdelset(env, net, nullptr, nullptr); },
       NET_NO_BASIS},
      {"copynet", NET_OPTIMAL, [&] { return copy_transport(false); }, NET_NO_BASIS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(copy_transport(false), 0);
    // The status is written by hand without a run, so only the transition is tested. The fresh
    // copy before it keeps the cases independent.
    net->status = c.before;
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(net->status, c.after);
  }
}

// Deleting from a solved network keeps its basis only when no basic arc, no
// root and no node with a slack out of the basis goes; the root follows its
// node.
TEST_F(NetModify, DeletionKeepsTheBasisOnlyWhenItStaysMeaningful) {
  // Deleting node 0 takes arcs 0 and 4, leaves the basic arc 1 alone and moves the root from 3 to
  // 2. Deleting node 4 takes arcs 3 and 4 and leaves the root at 3. When the basis is lost the
  // root goes back to -1.
  struct Case {
    const char *what;
    int nodeflags[5];
    int arcflags[5];
    int slackout;  // node whose slack is out of the basis, -1 none
    int status, root;
  } cases[] = {
      {"a nonbasic arc", {0, 0, 0, 0, 0}, {0, 0, 0, 1, 0}, -1, NET_BASIS, 3},
      {"a basic arc", {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, -1, NET_NO_BASIS, -1},
      {"a node before the root: the root follows", {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, -1, NET_BASIS, 2},
      {"the root", {0, 0, 0, 1, 0}, {0, 0, 0, 0, 0}, -1, NET_NO_BASIS, -1},
      {"a node with its slack out", {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, 4, NET_NO_BASIS, -1},
      {"a node after the root", {0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, -1, NET_BASIS, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    make_ring(env, net);
    // Arc 1 is basic.
    net->arcs[1].stat = NET_ARC_BASIC;
    // The slack is put out of the basis by hand, so that deleting its node would leave a basis
    // that no longer fits.
    if (c.slackout >= 0) net->nodes[c.slackout].slackstat = NET_FIXED;
    net->root = 3;
    net->status = NET_OPTIMAL;
    // delset writes its index maps into the arrays it is given, so it gets copies and the table
    // stays as it is.
    int nf[5], af[5];
    std::copy(c.nodeflags, c.nodeflags + 5, nf);
    std::copy(c.arcflags, c.arcflags + 5, af);
    ASSERT_EQ(VNTNETdelset(env, net, nf, af), 0);
    EXPECT_EQ(net->status, c.status);
    EXPECT_EQ(net->root, c.root);
  }
  // The root is renumbered when a node before it goes and the basis stays.
  make_ring(env, net);
  // Node 1 takes arcs 0 and 1 with it. Arc 1 must therefore be nonbasic here, or the basis would
  // be dropped as in the case of the basic arc above.
  for (int a = 0; a < 5; ++a) net->arcs[a].stat = NET_AT_LOWER;
  net->root = 3;
  net->status = NET_OPTIMAL;
  int nf[] = {0, 1, 0, 0, 0};
  ASSERT_EQ(VNTNETdelset(env, net, nf, nullptr), 0);
  EXPECT_EQ(net->status, NET_BASIS);
  EXPECT_EQ(net->root, 2);
}

}  // namespace
