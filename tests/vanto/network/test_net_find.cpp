// The LP form of a network (one 'E' row per node, one column per arc) and
// the network basis carried over to it: the dual simplex on the LP reaches
// the network simplex's objective, and the network's optimal basis is
// optimal for the LP; network files read by VNTreadcopyprob give the LP form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "net_gen.h"
#include "net_test_env.h"
#include "network/net.h"

namespace {

class NetFind : public NetEnv {
 protected:
  void SetUp() override {
    NetEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "lp");
    ASSERT_EQ(st, 0);
    rec = net_find_create(env, &st);
    ASSERT_NE(rec, nullptr);
  }
  void TearDown() override {
    net_find_free(&rec);
    if (lp) VNTfreeprob(env, &lp);
    NetEnv::TearDown();
  }
  VNTLPptr lp = nullptr;
  netfind *rec = nullptr;
};

TEST_F(NetFind, LpFormMatchesTheNetworkSolve) {
  const struct {
    int m, n, degree;
    uint32_t seed;
    int objsen;
  } cases[] = {{20, 25, 8, 1, 1}, {40, 30, 12, 2, 1}, {15, 15, 6, 3, -1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.seed);
    gen_net g = gen_transport(c.m, c.n, c.degree, c.seed);
    if (c.objsen < 0) {
      // A maximization of the negated costs has the same optimal flows.
      g.objsen = -1;
      for (double &x : g.cost) x = -x;
    }
    ASSERT_EQ(g.copy_to(env, net), 0);
    ASSERT_EQ(net_find_net_to_lp(env, rec, net, lp), 0);
    ASSERT_EQ(VNTgetnumrows(env, lp), g.nnodes());
    ASSERT_EQ(VNTgetnumcols(env, lp), g.narcs());
    EXPECT_EQ(VNTgetobjsen(env, lp), c.objsen);
    std::vector<char> sense(size_t(g.nnodes()));
    ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, g.nnodes() - 1), 0);
    for (char s : sense) EXPECT_EQ(s, 'E');
    // Column j: +1 in the tail's row, -1 in the head's row.
    int nz = 0, surplus = 0;
    std::vector<int> beg(size_t(g.narcs())), ind(2 * size_t(g.narcs()));
    std::vector<double> val(ind.size());
    ASSERT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), int(ind.size()), &surplus, 0,
                         g.narcs() - 1),
              0);
    int want = 0;
    for (int j = 0; j < g.narcs(); ++j) want += g.tail[size_t(j)] != g.head[size_t(j)] ? 2 : 0;
    ASSERT_EQ(nz, want);  // the generator makes a few loops: empty columns
    beg.push_back(nz);
    for (int j = 0; j < g.narcs(); ++j) {
      const bool loop = g.tail[size_t(j)] == g.head[size_t(j)];
      ASSERT_EQ(beg[size_t(j) + 1] - beg[size_t(j)], loop ? 0 : 2);
      for (int k = beg[size_t(j)]; k < beg[size_t(j) + 1]; ++k) {
        const int row = ind[size_t(k)];
        EXPECT_EQ(val[size_t(k)], row == g.tail[size_t(j)] ? 1.0 : -1.0);
        EXPECT_TRUE(row == g.tail[size_t(j)] || row == g.head[size_t(j)]);
      }
    }
    ASSERT_EQ(VNTNETprimopt(env, net), 0);
    ASSERT_EQ(VNTNETgetstat(env, net), VNT_STAT_OPTIMAL);
    double netobj = 0, lpobj = 0;
    ASSERT_EQ(VNTNETgetobjval(env, net, &netobj), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    ASSERT_EQ(VNTgetobjval(env, lp, &lpobj), 0);
    EXPECT_NEAR(lpobj, netobj, 1e-9 * std::max(1.0, std::fabs(netobj)));

    // The network's optimal basis, installed on a fresh copy of the LP, is
    // optimal there.
    ASSERT_EQ(net_find_net_to_lp(env, rec, net, lp), 0);
    std::vector<int> cstat(size_t(g.narcs())), rstat(size_t(g.nnodes()));
    ASSERT_EQ(net_find_basis_to_lp(env, rec, net, nullptr, nullptr, lp, cstat.data(), rstat.data()), 0);
    int basic = 0;
    for (int s : cstat) basic += s == VNT_BASIC;
    for (int s : rstat) basic += s == VNT_BASIC;
    EXPECT_EQ(basic, g.nnodes());
    ASSERT_EQ(net_find_basis_to_lp(env, rec, net, nullptr, nullptr, lp, nullptr, nullptr), 0);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_LE(VNTgetitcnt(env, lp), 2);
    ASSERT_EQ(VNTgetobjval(env, lp, &lpobj), 0);
    EXPECT_NEAR(lpobj, netobj, 1e-9 * std::max(1.0, std::fabs(netobj)));
  }
}

TEST_F(NetFind, LoopsNamesAndTheModelReader) {
  ASSERT_EQ(copy_transport(true), 0);
  int t[] = {2}, h[] = {2};
  double up[] = {4}, c[] = {-1};
  const char *an[] = {"loop"};
  ASSERT_EQ(VNTNETaddarcs(env, net, 1, t, h, nullptr, up, c, const_cast<char **>(an)), 0);
  ASSERT_EQ(net_find_net_to_lp(env, rec, net, lp), 0);
  int nz = -1, surplus = 0, beg = 0;
  ASSERT_EQ(VNTgetcols(env, lp, &nz, &beg, nullptr, nullptr, 0, &surplus, 6, 6), 0);
  EXPECT_EQ(nz, 0);  // a loop is an empty column
  char name[32];
  ASSERT_EQ(VNTgetprobname(env, lp, name, 32, &surplus), 0);
  EXPECT_STREQ(name, "transport");
  char *cn[1];
  char store[16];
  ASSERT_EQ(VNTgetcolname(env, lp, cn, store, 16, &surplus, 6, 6), 0);
  EXPECT_STREQ(cn[0], "loop");
  char *rn[1];
  ASSERT_EQ(VNTgetrowname(env, lp, rn, store, 16, &surplus, 0, 0), 0);
  EXPECT_STREQ(rn[0], "s1");

  // VNTreadcopyprob reads NET and DIMACS files as their LP form.
  for (const char *ext : {".net", ".min"}) {
    const std::string path = "/tmp/vnt_net_find_" + std::to_string(getpid()) + ext;
    const char *file = path.c_str();
    SCOPED_TRACE(file);
    ASSERT_EQ(VNTNETwriteprob(env, net, file, nullptr), 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, file, nullptr), 0);
    EXPECT_EQ(VNTgetnumrows(env, lp), 5);
    EXPECT_EQ(VNTgetnumcols(env, lp), 7);
    EXPECT_EQ(VNTgetnumnz(env, lp), 12);
    std::remove(file);
  }
}

}  // namespace
