// Data queries of a network: incident arcs, range checks naming the
// function, costs in the user's sense, names by the surplus protocol, and
// the fixed-width families.
#include <cstring>
#include <functional>

#include "network/net.h"
#include "network/net_test_env.h"

namespace {

using NetQuery = NetEnv;

// Arcs 0: 0->1, 1: 1->2, 2: 2->2 (a self-loop).
void make_loop(VNTENVptr env, VNTNETptr net) {
  // Arc 2 starts and ends at node 2, so it touches that node twice. The lists for nodes 0, 1 and 2
  // thus have 1, 2 and 3 entries, 6 in all for 3 arcs.
  const int t[] = {0, 1, 2}, h[] = {1, 2, 2};
  ASSERT_EQ(VNTNETaddarcs(env, net, 3, t, h, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(NetQuery, IncidentArcs) {
  make_loop(env, net);
  struct Case {
    const char *what;
    // surplus is the space given less the entries needed: 8 - 6 = 2 with room to spare, 4 - 6 = -2
    // when short, 0 - 6 = -6 when measuring. An arccnt of -1 means the call leaves the count
    // unwritten, as -1 is what the loop puts there first.
    int begin, end, space, status, arccnt, surplus;
    // Only the entries listed here are compared. In a full answer beg[k] is where the arcs of the
    // k-th node of the range start in arcs, counted from the range's own start: nodes 1..2 give
    // {0, 2}, not {1, 3}.
    std::vector<int> beg, arcs;
  } cases[] = {
      {"all nodes", 0, 2, 6, 0, 6, 0, {0, 1, 3}, {0, 0, 1, 1, 2, 2}},
      {"room to spare", 0, 2, 8, 0, 6, 2, {0, 1, 3}, {0, 0, 1, 1, 2, 2}},
      {"short: counts in arcbeg", 0, 2, 4, 1207, 6, -2, {1, 2, 3}, {}},
      {"measuring", 0, 2, 0, 1207, -1, -6, {}, {}},
      {"the self-loop's node alone", 2, 2, 3, 0, 3, 0, {0}, {1, 2, 2}},
      {"nodes 1..2", 1, 2, 5, 0, 5, 0, {0, 2}, {0, 1, 1, 2, 2}},
      {"empty range", 2, 1, 5, 0, -1, 0, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    // Start values that no case expects of surplus, and that a count cannot have, so a value left
    // unwritten can be told from a written one.
    int arccnt = -1, surplus = 99;
    std::vector<int> beg(3, -9), arcs(8, -9);
    EXPECT_EQ(VNTNETgetnodearcs(env, net, &arccnt, beg.data(), arcs.data(), c.space, &surplus, c.begin, c.end),
              c.status);
    EXPECT_EQ(arccnt, c.arccnt);
    EXPECT_EQ(surplus, c.surplus);
    EXPECT_EQ(error_has("1207"), c.status == VNTERR_NEGATIVE_SURPLUS && c.space > 0);  // a measuring call is silent
    for (size_t k = 0; k < c.beg.size(); ++k) EXPECT_EQ(beg[k], c.beg[k]) << k;
    for (size_t k = 0; k < c.arcs.size(); ++k) EXPECT_EQ(arcs[k], c.arcs[k]) << k;
    // No arcs expected means none written: the first slot must still hold its -9, also in the
    // short case, where four entries would have fitted.
    if (c.arcs.empty()) {
      EXPECT_EQ(arcs[0], -9);
    }
  }
  int arccnt = 0;
  int beg[3], arcs[6];
  EXPECT_EQ(VNTNETgetnodearcs(env, net, &arccnt, beg, nullptr, 6, nullptr, 0, 2), VNTERR_NULL_POINTER);
  // The surplus pointer is the only null argument here, so it alone must be enough for the error.
  EXPECT_EQ(VNTNETgetnodearcs(env, net, &arccnt, beg, arcs, 0, nullptr, 0, 2), VNTERR_NULL_POINTER);
}

// Range checks name the function; nothing is written on a failure.
TEST_F(NetQuery, RangesAreCheckedWithTheFunctionsName) {
  // The transport network has 5 nodes and 6 arcs, so the largest valid 'end' is 4 in the node
  // queries and 5 in the arc queries.
  ASSERT_EQ(copy_transport(true), 0);
  double d[8];
  int i1[8], i2[8];
  char *names[8];
  char store[64];
  int surplus = 0;
  struct Case {
    const char *message;
    // The lambdas capture the arrays by reference, so each call writes to the same d and i1 that
    // the loop marks just before it and checks after it.
    std::function<int()> call;
  } cases[] = {
      {"VNTNETgetsupply: 'end' value 5 is greater than 4", [&] { return VNTNETgetsupply(env, net, d, 0, 5); }},
      {"VNTNETgetlb: 'begin' value -1 is less than 0", [&] { return VNTNETgetlb(env, net, d, -1, 2); }},
      {"VNTNETgetub: 'end' value 6 is greater than 5", [&] { return VNTNETgetub(env, net, d, 3, 6); }},
      {"VNTNETgetobj: 'end' value 9 is greater than 5", [&] { return VNTNETgetobj(env, net, d, 0, 9); }},
      {"VNTNETgetarcnodes: 'begin' value -2 is less than 0",
       [&] { return VNTNETgetarcnodes(env, net, i1, i2, -2, 0); }},
      {"VNTNETgetnodearcs: 'end' value 5 is greater than 4",
       [&] { return VNTNETgetnodearcs(env, net, i1, i2, i1, 8, &surplus, 4, 5); }},
      {"VNTNETgetnodename: 'end' value 5 is greater than 4",
       [&] { return VNTNETgetnodename(env, net, names, store, 64, &surplus, 0, 5); }},
      {"VNTNETgetarcname: 'begin' value -1 is less than 0",
       [&] { return VNTNETgetarcname(env, net, names, store, 64, &surplus, -1, 0); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    errors.clear();
    // Marked anew for each case. The VNTNETgetnodearcs case passes i1 both as the count and as the
    // arc array, so i1[0] covers both outputs.
    d[0] = -7;
    i1[0] = -7;
    EXPECT_EQ(c.call(), VNTERR_INDEX_RANGE);
    EXPECT_TRUE(error_has(c.message));
    EXPECT_EQ(d[0], -7);
    EXPECT_EQ(i1[0], -7);
  }
  // A null array with a valid range, and an empty range, succeed.
  EXPECT_EQ(VNTNETgetsupply(env, net, nullptr, 0, 4), 0);
  // An 'end' one below 'begin' is an empty range, not a range error.
  EXPECT_EQ(VNTNETgetobj(env, net, d, 3, 2), 0);
}

TEST_F(NetQuery, CostsComeBackInTheUsersSense) {
  ASSERT_EQ(copy_transport(false, -1), 0);
  EXPECT_EQ(VNTNETgetobjsen(env, net), -1);
  // The record holds the cost negated for a maximisation, so the stored costs are always those of
  // a minimisation. Arc 5 was given as 6, is kept as -6 and is read back as 6. Code that reads
  // net->arcs directly sees the negated value.
  EXPECT_EQ(net->arcs[5].cost, -6.0);
  EXPECT_EQ(obj(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(NetQuery, CountsAndSenseOfABadHandleAreZero) {
  // A non-null pointer to live memory that is not a network, so the handle has to be rejected by
  // what it points at and not just by a null test.
  VNTNETptr dead = reinterpret_cast<VNTNETptr>(&errors);
  EXPECT_EQ(VNTNETgetnumnodes(env, dead), 0);
  EXPECT_EQ(VNTNETgetnumarcs(nullptr, net), 0);
  // 0 cannot be mistaken for a sense, which is 1 or -1.
  EXPECT_EQ(VNTNETgetobjsen(nullptr, dead), 0);
  EXPECT_TRUE(error_has("1009"));
}

TEST_F(NetQuery, NamesBySurplus) {
  char *names[5] = {};
  char store[32];
  int surplus = 0;
  int idx = 0;
  // No names yet.
  ASSERT_EQ(copy_transport(false), 0);
  // A network without names has a status of its own. Looking up an unknown name in a network that
  // has names succeeds instead and gives index -1.
  EXPECT_EQ(VNTNETgetnodename(env, net, names, store, 32, &surplus, 0, 1), VNTERR_NO_NAMES);
  EXPECT_EQ(VNTNETgetnodeindex(env, net, "s1", &idx), VNTERR_NO_NAMES);

  ASSERT_EQ(copy_transport(true), 0);
  struct Case {
    const char *what;
    bool nodes;
    // Each name takes its characters and a terminating null, 3 bytes for "s1". Five node names
    // need 15, so a store of 32 leaves 17 and one of 7 gives -8; three arc names fill 9 exactly.
    int space, begin, end, status, surplus;
    bool estimate;                   // surplus is at most the value given
    std::vector<const char *> want;  // null: pointer not written
  } cases[] = {
      {"nodes 0..4", true, 32, 0, 4, 0, 17, false, {"s1", "s2", "d1", "d2", "d3"}},
      {"exact fit", false, 9, 3, 5, 0, 0, false, {"r4", "r5", "r6"}},
      {"measuring", true, 0, 0, 4, 1207, -15, true, {nullptr}},
      {"short store", true, 7, 0, 4, 1207, -8, false, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    // Cleared for each case, or the pointers of an earlier case would hide whether the measuring
    // call wrote any.
    for (auto &p : names) p = nullptr;
    surplus = 99;
    int st = c.nodes ? VNTNETgetnodename(env, net, names, store, c.space, &surplus, c.begin, c.end)
                     : VNTNETgetarcname(env, net, names, store, c.space, &surplus, c.begin, c.end);
    EXPECT_EQ(st, c.status);
    if (c.estimate)
      EXPECT_LE(surplus, c.surplus);
    else
      EXPECT_EQ(surplus, c.surplus);
    // A measuring call is not an error worth a message; a short store is.
    EXPECT_EQ(error_has("1207"), c.status == VNTERR_NEGATIVE_SURPLUS && c.space > 0);
    for (size_t k = 0; k < c.want.size(); ++k) {
      if (c.want[k])
        EXPECT_STREQ(names[k], c.want[k]);
      else
        EXPECT_EQ(names[k], nullptr);
    }
  }

  // Index by name: -1 for a name that is not there, and for a null name.
  EXPECT_EQ(VNTNETgetnodeindex(env, net, "nowhere", &idx), 0);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(VNTNETgetarcindex(env, net, nullptr, &idx), 0);
  EXPECT_EQ(idx, -1);
  EXPECT_EQ(VNTNETgetarcindex(env, net, "r3", nullptr), VNTERR_NULL_POINTER);

  // The problem name, and the empty text of a network without one.
  char buf[16];
  EXPECT_EQ(VNTNETgetprobname(env, net, buf, sizeof buf, &surplus), 0);
  EXPECT_STREQ(buf, "transport");
  // "transport" needs 9 characters and the null: 16 - 10 = 6. The same 10 bytes give the bounds of
  // -6 for a buffer of 4 and -10 for none.
  EXPECT_EQ(surplus, 6);
  // Short or measuring: a negative estimate of the space needed.
  EXPECT_EQ(VNTNETgetprobname(env, net, buf, 4, &surplus), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_LE(surplus, -6);
  EXPECT_EQ(VNTNETgetprobname(env, net, nullptr, 0, &surplus), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_LE(surplus, -10);
  int st = 0;
  VNTNETptr unnamed = VNTNETcreateprob(env, &st, nullptr);
  // One byte is enough for the empty text, as only the null is stored. A missing problem name is
  // no error, unlike missing node names.
  EXPECT_EQ(VNTNETgetprobname(env, unnamed, buf, 1, &surplus), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(surplus, 0);
}

// The two fixed-width families reach the same workers: same results, same
// surplus, 64-bit sizes in the L family's name queries.
TEST_F(NetQuery, FixedWidthFamilies) {
  ASSERT_EQ(copy_transport(true), 0);
  double a[6], b[6], c[6];
  ASSERT_EQ(VNTNETgetobj(env, net, a, 0, 5), 0);
  ASSERT_EQ(VNTSNETgetobj(env, net, b, 0, 5), 0);
  ASSERT_EQ(VNTLNETgetobj(env, net, c, 0, 5), 0);
  // Compared byte by byte: the families must return identical doubles, not just close ones.
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  EXPECT_EQ(std::memcmp(a, c, sizeof a), 0);
  EXPECT_EQ(VNTSNETgetnumarcs(env, net), 6);
  EXPECT_EQ(VNTLNETgetnumnodes(env, net), 5);

  char *n1[5], *n2[5];
  char s1[32], s2[32];
  int sur32 = 0;
  VNTSIZE sur64 = 0;
  ASSERT_EQ(VNTSNETgetnodename(env, net, n1, s1, 32, &sur32, 0, 4), 0);
  ASSERT_EQ(VNTLNETgetnodename(env, net, n2, s2, VNTSIZE(32), &sur64, 0, 4), 0);
  EXPECT_EQ(sur64, sur32);
  for (int k = 0; k < 5; ++k) EXPECT_STREQ(n1[k], n2[k]);
  EXPECT_EQ(VNTLNETgetarcname(env, net, nullptr, nullptr, 0, &sur64, 0, 5), VNTERR_NEGATIVE_SURPLUS);
  // Six arc names of 3 bytes each need at least 18.
  EXPECT_LE(sur64, -18);
  char buf[4];
  EXPECT_EQ(VNTLNETgetprobname(env, net, buf, 4, &sur64), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(VNTSNETgetprobname(env, net, buf, 4, &sur32), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(sur64, sur32);

  // Changes through the families: the same checks.
  const int idx[] = {7};
  const double v[] = {1};
  // Index 7 is beyond both the 5 nodes and the 6 arcs, so one array serves both calls, and the
  // status tells which kind of index was wrong.
  EXPECT_EQ(VNTSNETchgsupply(env, net, 1, idx, v), VNTERR_NODE_INDEX_RANGE);
  EXPECT_EQ(VNTLNETchgobj(env, net, 1, idx, v), VNTERR_ARC_INDEX_RANGE);
  VNTNETptr other = nullptr;
  int st = 0;
  other = VNTLNETcreateprob(env, &st, "l");
  ASSERT_EQ(st, 0);
  // A network created through one family can be freed through the other. The call takes the
  // handle's address and sets it to null.
  EXPECT_EQ(VNTSNETfreeprob(env, &other), 0);
  EXPECT_EQ(other, nullptr);
}

}  // namespace
