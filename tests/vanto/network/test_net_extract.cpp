// The network embedded in an LP (VNTNETextract), the bases between the LP and
// that network, the network-then-simplex optimizer (VNThybnetopt, LP method
// 3) and the embedded-network writer (VNTembwrite).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "net_test_env.h"
#include "network/net.h"
#include "vanto/vanto_params.h"

namespace {

struct netfind_free_fn {
  void operator()(netfind *r) const { net_find_free(&r); }
};
using netfind_ptr = std::unique_ptr<netfind, netfind_free_fn>;

// A small LP in column form: rows (sense, rhs, range), columns (cost,
// bounds, entries).
struct lp_model {
  struct col {
    std::string name;
    double cost, lb, ub;
    std::vector<std::pair<int, double>> entries;
  };
  std::vector<std::string> rownames;
  std::string sense;
  std::vector<double> rhs, range;
  std::vector<col> cols;

  int load(VNTENVptr env, VNTLPptr lp, int objsen = 1) const {
    std::vector<int> beg, cnt, ind;
    std::vector<double> val, obj, lb, ub;
    std::vector<char *> cn, rn;
    for (const col &c : cols) {
      beg.push_back(int(ind.size()));
      cnt.push_back(int(c.entries.size()));
      for (auto [i, a] : c.entries) {
        ind.push_back(i);
        val.push_back(a);
      }
      obj.push_back(c.cost);
      lb.push_back(c.lb);
      ub.push_back(c.ub);
      cn.push_back(const_cast<char *>(c.name.c_str()));
    }
    for (const std::string &r : rownames) rn.push_back(const_cast<char *>(r.c_str()));
    std::vector<double> rng = range.empty() ? std::vector<double>(rhs.size(), 0.0) : range;
    return VNTcopylpwnames(env, lp, int(cols.size()), int(rhs.size()), objsen, obj.data(), rhs.data(),
                           sense.data(), beg.data(), cnt.data(), ind.data(), val.data(), lb.data(), ub.data(),
                           rng.data(), cn.data(), rn.data());
  }
};

// The transportation LP of the fixture's network: supply rows s1, s2 and
// demand rows d1..d3 (out - in = supply), arcs r1..r6.
lp_model transport_lp(char supply_sense = 'E') {
  lp_model m;
  m.rownames = {"s1", "s2", "d1", "d2", "d3"};
  m.sense = std::string(2, supply_sense) + "EEE";
  m.rhs = {10, 15, -8, -9, -8};
  const int from[] = {0, 0, 0, 1, 1, 1}, to[] = {2, 3, 4, 2, 3, 4};
  const double up[] = {5, 1e20, 7, 1e20, 6, 1e20};
  for (int k = 0; k < 6; ++k)
    m.cols.push_back({"r" + std::to_string(k + 1), double(k + 1), 0.0, up[k], {{from[k], 1.0}, {to[k], -1.0}}});
  return m;
}

class NetExtract : public NetEnv {
 protected:
  void SetUp() override {
    NetEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "lp");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    NetEnv::TearDown();
  }
  std::string log() const { return std::accumulate(results.begin(), results.end(), std::string()); }
  void netfind(int mode) { ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NETFIND, mode), 0); }
  std::vector<double> supplies() {
    std::vector<double> s(size_t(VNTNETgetnumnodes(env, net)));
    if (!s.empty()) {
      EXPECT_EQ(VNTNETgetsupply(env, net, s.data(), 0, int(s.size()) - 1), 0);
    }
    return s;
  }
  std::string arc_name(int k) {
    char *p[1];
    char store[64];
    int surplus = 0;
    EXPECT_EQ(VNTNETgetarcname(env, net, p, store, 64, &surplus, k, k), 0);
    return p[0];
  }
  std::string node_name(int k) {
    char *p[1];
    char store[64];
    int surplus = 0;
    EXPECT_EQ(VNTNETgetnodename(env, net, p, store, 64, &surplus, k, k), 0);
    return p[0];
  }

  VNTLPptr lp = nullptr;
  std::vector<std::string> results;
};

TEST_F(NetExtract, PureNodeArcLpGivesEveryRowAsANode) {
  ASSERT_EQ(transport_lp().load(env, lp), 0);
  netfind(1);
  std::vector<int> colmap(8, -9), rowmap(8, -9);
  ASSERT_EQ(VNTNETextract(env, net, lp, colmap.data(), rowmap.data()), 0);
  EXPECT_EQ(VNTNETgetnumnodes(env, net), 5);
  EXPECT_EQ(VNTNETgetnumarcs(env, net), 6);
  EXPECT_EQ(log(), "Extracted network with 5 nodes and 6 arcs.\n");
  for (int k = 0; k < 5; ++k) EXPECT_EQ(rowmap[size_t(k)], k);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(colmap[size_t(k)], k);
  EXPECT_EQ(rowmap[5], -9);  // nothing written past the nodes
  EXPECT_EQ(node_name(3), "d2");
  EXPECT_EQ(arc_name(5), "r6");
  // The network optimum is the LP optimum.
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  double netobj = 0, lpobj = 0;
  ASSERT_EQ(VNTNETgetobjval(env, net, &netobj), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &lpobj), 0);
  EXPECT_NEAR(netobj, lpobj, 1e-9);
}

TEST_F(NetExtract, InequalityRowsGetSlackArcsToTheDummyNode) {
  // Supplies "at most": out - in <= supply, maximised the same optimum.
  for (int objsen : {1, -1}) {
    SCOPED_TRACE(objsen);
    lp_model m = transport_lp('L');
    if (objsen < 0)
      for (auto &c : m.cols) c.cost = -c.cost;
    ASSERT_EQ(m.load(env, lp, objsen), 0);
    results.clear();
    std::vector<int> colmap(16), rowmap(16);
    ASSERT_EQ(VNTNETextract(env, net, lp, colmap.data(), rowmap.data()), 0);
    ASSERT_EQ(VNTNETgetnumnodes(env, net), 6);
    ASSERT_EQ(VNTNETgetnumarcs(env, net), 8);
    EXPECT_EQ(log(), "Extracted network with 6 nodes and 8 arcs, including slacks.\n");
    EXPECT_EQ(rowmap[0], -3);
    EXPECT_EQ(node_name(0), " dummy");
    EXPECT_EQ(colmap[6], -1);  // the slack of row 0
    EXPECT_EQ(colmap[7], -2);
    EXPECT_EQ(arc_name(6), "s1");
    const std::vector<double> s = supplies();
    EXPECT_NEAR(std::accumulate(s.begin(), s.end(), 0.0), 0.0, 1e-12);
    EXPECT_EQ(VNTNETgetobjsen(env, net), objsen);
    ASSERT_EQ(VNTNETprimopt(env, net), 0);
    double netobj = 0, lpobj = 0;
    ASSERT_EQ(VNTNETgetobjval(env, net, &netobj), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetobjval(env, lp, &lpobj), 0);
    EXPECT_NEAR(netobj, lpobj, 1e-9);
  }
}

TEST_F(NetExtract, ScalingRulesOfTheModes) {
  // 2 x = 4 with x in [0, 10] at cost 1: refused unless general scaling is
  // on; then the arc carries y = 2x with bounds [0, 20] and cost 0.5.
  lp_model m;
  m.rownames = {"r"};
  m.sense = "E";
  m.rhs = {4};
  m.cols = {{"x", 1.0, 0.0, 10.0, {{0, 2.0}}}};
  ASSERT_EQ(m.load(env, lp), 0);
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    netfind(mode);
    results.clear();
    ASSERT_EQ(VNTNETextract(env, net, lp, nullptr, nullptr), 0);
    EXPECT_EQ(VNTNETgetnumnodes(env, net), 0);
    EXPECT_EQ(log(), "");
  }
  netfind(3);
  ASSERT_EQ(VNTNETextract(env, net, lp, nullptr, nullptr), 0);
  ASSERT_EQ(VNTNETgetnumnodes(env, net), 2);
  ASSERT_EQ(VNTNETgetnumarcs(env, net), 1);
  double ub = 0, cost = 0;
  ASSERT_EQ(VNTNETgetub(env, net, &ub, 0, 0), 0);
  ASSERT_EQ(VNTNETgetobj(env, net, &cost, 0, 0), 0);
  EXPECT_EQ(ub, 20.0);
  EXPECT_EQ(cost, 0.5);
  int from = -1, to = -1;
  ASSERT_EQ(VNTNETgetarcnodes(env, net, &from, &to, 0, 0), 0);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, 0);
  EXPECT_EQ(supplies(), (std::vector<double>{-4, 4}));
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  double obj = 0;
  ASSERT_EQ(VNTNETgetobjval(env, net, &obj), 0);
  EXPECT_NEAR(obj, 2.0, 1e-12);

  // Reflection (mode 2) takes -1 coefficients where mode 1 needs +1/-1 in
  // the right places: x - y = 0, -x + z = 0, y + z = 2 (the last has two
  // +1 partners of the same component and needs a row reflected).
  lp_model r;
  r.rownames = {"a", "b", "c"};
  r.sense = "EEE";
  r.rhs = {0, 0, 2};
  r.cols = {{"x", 1, 0, 1e20, {{0, 1.0}, {1, -1.0}}},
            {"y", 1, 0, 1e20, {{0, -1.0}, {2, 1.0}}},
            {"z", 1, 0, 1e20, {{1, 1.0}, {2, 1.0}}}};
  ASSERT_EQ(r.load(env, lp), 0);
  netfind(1);
  ASSERT_EQ(VNTNETextract(env, net, lp, nullptr, nullptr), 0);
  EXPECT_EQ(VNTNETgetnumnodes(env, net), 3);  // a, b and the dummy: c is refused
}

TEST_F(NetExtract, RowsThatBreakTheNetworkAreRejected) {
  // Column x has three entries: the third of its rows in index order is
  // refused; columns w (bounds [0, 10], cost -1) and v (free) touch only
  // the refused row and are no arcs.
  lp_model m;
  m.rownames = {"r0", "r1", "r2"};
  m.sense = "EEE";
  m.rhs = {1, 0, 1};
  m.cols = {{"x", 1, 0, 1e20, {{0, 1.0}, {1, -1.0}, {2, 1.0}}},
            {"a", 1, 0, 1e20, {{0, 1.0}}},
            {"b", 1, 0, 1e20, {{1, 1.0}}},
            {"w", -1, 0, 10, {{2, 1.0}}},
            {"v", 0, -1e20, 1e20, {{2, 1.0}}}};
  ASSERT_EQ(m.load(env, lp), 0);
  netfind(1);
  std::vector<int> colmap(8), rowmap(8);
  ASSERT_EQ(VNTNETextract(env, net, lp, colmap.data(), rowmap.data()), 0);
  ASSERT_EQ(VNTNETgetnumnodes(env, net), 3);
  EXPECT_EQ(rowmap[0], -3);
  EXPECT_EQ(rowmap[1], 0);
  EXPECT_EQ(rowmap[2], 1);
  ASSERT_EQ(VNTNETgetnumarcs(env, net), 3);  // x, a, b

  // The network's optimal basis as an LP basis: the refused row is basic,
  // w starts at its upper bound (cost -1), v free.
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  int st = 0;
  netfind_ptr rec(net_find_create(env, &st));
  ASSERT_EQ(net_find_extract(env, rec.get(), lp, net, 0), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  std::vector<int> cstat(5), rstat(3);
  ASSERT_EQ(net_find_basis_to_lp(env, rec.get(), net, nullptr, nullptr, lp, cstat.data(), rstat.data()), 0);
  EXPECT_EQ(rstat[2], VNT_BASIC);
  EXPECT_EQ(cstat[3], VNT_AT_UPPER);
  EXPECT_EQ(cstat[4], VNT_FREE_SUPER);
  int basic = 0;
  for (int s : cstat) basic += s == VNT_BASIC;
  for (int s : rstat) basic += s == VNT_BASIC;
  EXPECT_EQ(basic, 3);
  // Back to the network: the dummy node is basic.
  ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
  std::vector<int> arcstat(3), nodestat(3);
  ASSERT_EQ(net_find_basis_to_net(env, rec.get(), lp, nullptr, nullptr, net, arcstat.data(), nodestat.data()), 0);
  EXPECT_EQ(nodestat[0], VNT_BASIC);
  // Node indices map to rows and arcs to columns; indices outside give 1200.
  int idx[] = {2, 0};
  ASSERT_EQ(net_find_map_nodes(env, rec.get(), 2, idx), 0);
  EXPECT_EQ(idx[0], 1);
  EXPECT_EQ(idx[1], -3);
  int bad[] = {1, 3};
  EXPECT_EQ(net_find_map_arcs(env, rec.get(), 2, bad), VNTERR_INDEX_RANGE);
  EXPECT_EQ(bad[0], 1);
  EXPECT_EQ(bad[1], 3);
}

TEST_F(NetExtract, InconsistentRatiosRejectARow) {
  // r1 joins r0 through x (ratio -1) and y (ratio -2): no scaling makes both
  // +1/-1, so r1 is refused even under general scaling.
  lp_model m;
  m.rownames = {"r0", "r1"};
  m.sense = "EE";
  m.rhs = {2, -3};
  m.cols = {{"x", 1, 0, 1e20, {{0, 1.0}, {1, -1.0}}}, {"y", 1, 0, 1e20, {{0, 1.0}, {1, -2.0}}}};
  ASSERT_EQ(m.load(env, lp), 0);
  netfind(3);
  std::vector<int> rowmap(4);
  ASSERT_EQ(VNTNETextract(env, net, lp, nullptr, rowmap.data()), 0);
  ASSERT_EQ(VNTNETgetnumnodes(env, net), 2);
  EXPECT_EQ(rowmap[1], 0);
}

TEST_F(NetExtract, RangedRowBecomesARangeArc) {
  lp_model m = transport_lp();
  m.sense[0] = 'R';
  m.range = {-4, 0, 0, 0, 0};  // 6 <= s1 <= 10
  ASSERT_EQ(m.load(env, lp), 0);
  std::vector<int> colmap(16);
  ASSERT_EQ(VNTNETextract(env, net, lp, colmap.data(), nullptr), 0);
  ASSERT_EQ(VNTNETgetnumarcs(env, net), 7);
  EXPECT_EQ(VNTNETgetnumnodes(env, net), 6);  // the range arc needs the dummy
  EXPECT_EQ(colmap[6], 6);                    // the range column follows the structural ones
  EXPECT_EQ(arc_name(6), "s1");
  EXPECT_NE(log().find(", including slacks"), std::string::npos);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  double netobj = 0, lpobj = 0;
  ASSERT_EQ(VNTNETgetobjval(env, net, &netobj), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &lpobj), 0);
  EXPECT_NEAR(netobj, lpobj, 1e-9);
}

TEST_F(NetExtract, NoUsableRowLeavesAnEmptyNetwork) {
  ASSERT_EQ(copy_transport(true), 0);
  lp_model m;
  m.rownames = {"r"};
  m.sense = "L";
  m.rhs = {3};
  m.cols = {{"x", 1, 0, 1, {{0, 3.0}}}};
  ASSERT_EQ(m.load(env, lp), 0);
  netfind(1);
  ASSERT_EQ(VNTNETextract(env, net, lp, nullptr, nullptr), 0);
  EXPECT_EQ(VNTNETgetnumnodes(env, net), 0);  // the transport network is gone
  EXPECT_EQ(VNTNETgetnumarcs(env, net), 0);
  EXPECT_EQ(log(), "");
  // Bad handles.
  EXPECT_EQ(VNTNETextract(env, nullptr, lp, nullptr, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTNETextract(env, net, nullptr, nullptr, nullptr), VNTERR_NULL_POINTER);
}

// ---- the network-then-simplex optimizer -------------------------------------------

TEST_F(NetExtract, TransportationLpSolvedByTheNetworkFirst) {
  ASSERT_EQ(transport_lp('L').load(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, 3), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const std::string text = log();
  EXPECT_NE(text.find("Extracted network with 6 nodes and 8 arcs, including slacks.\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Network - Optimal:  Objective =   "), std::string::npos) << text;
  EXPECT_NE(text.find("Network time = "), std::string::npos) << text;
  EXPECT_EQ(VNTgetmethod(env, lp), VNT_ALG_DUAL);
  EXPECT_LE(VNTgetitcnt(env, lp), 1);  // the network basis is optimal
  double obj = 0, ref = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  VNTLPptr copy = VNTcloneprob(env, lp, nullptr);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, copy), 0);
  ASSERT_EQ(VNTgetobjval(env, copy, &ref), 0);
  VNTfreeprob(env, &copy);
  EXPECT_NEAR(obj, ref, 1e-9);
  // With presolve and the primal simplex the same optimum.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNThybnetopt(env, lp, 'p'), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_NEAR(obj, ref, 1e-9);
}

// Supplies that exceed the demands: the network run reports its sum of
// infeasibilities in place of an objective, and the LP ends infeasible.
TEST_F(NetExtract, InfeasibleNetworkReportsItsInfeasibility) {
  lp_model m = transport_lp();
  m.rhs[0] = 30;  // 45 supplied, 25 demanded, every row an equation
  ASSERT_EQ(m.load(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, 3), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  const std::string text = log();
  const size_t at = text.find("Network - Infeasible:  Infeasibility = ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_GT(std::strtod(text.c_str() + at + std::strlen("Network - Infeasible:  Infeasibility = "), nullptr), 0.0);
  EXPECT_EQ(text.find("Objective = ", at), std::string::npos) << text;
}

TEST_F(NetExtract, ParametersComeBackAndTheLogObeysSimdisplay) {
  ASSERT_EQ(transport_lp().load(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 2), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PERIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NETPPRIIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  const int32_t presolve_messages = env->gen->PRESOLVE_MESSAGES, lu_abort_checks = env->gen->LU_ABORT_CHECKS;
  ASSERT_EQ(VNThybnetopt(env, lp, 'd'), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(log(), "");
  int v = -1;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_ADVIND, &v), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_PERIND, &v), 0);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_NETPPRIIND, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(env->gen->PRESOLVE_MESSAGES, presolve_messages);
  EXPECT_EQ(env->gen->LU_ABORT_CHECKS, lu_abort_checks);
}

TEST_F(NetExtract, RefusedCallsOfTheOptimizer) {
  ASSERT_EQ(transport_lp().load(env, lp), 0);
  EXPECT_EQ(VNThybnetopt(env, lp, 'x'), VNTERR_BAD_METHOD);
  EXPECT_EQ(VNTgetstat(env, lp), 0);  // nothing solved
  EXPECT_EQ(VNThybnetopt(env, nullptr, 'p'), VNTERR_NO_PROBLEM);
  char ctype[6] = {'I', 'C', 'C', 'C', 'C', 'C'};
  ASSERT_EQ(VNTcopyctype(env, lp, ctype), 0);
  EXPECT_EQ(VNThybnetopt(env, lp, 'p'), VNTERR_NOT_FOR_MIP);
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vnt_emb_mip_" + std::to_string(getpid()) + ".mps")).string();
  EXPECT_EQ(VNTembwrite(env, lp, file.c_str()), VNTERR_NOT_FOR_MIP);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(NetExtract, QuadraticProblemsTakeTheirOwnRoads) {
  // A QP goes to the primal QP simplex whatever method was asked; a method
  // other than the primal one is warned about.
  ASSERT_EQ(transport_lp().load(env, lp), 0);
  ASSERT_EQ(VNTchgqpcoef(env, lp, 0, 0, 2.0), 0);
  for (int method : {'p', 'd'}) {
    SCOPED_TRACE(method);
    warnings.clear();
    ASSERT_EQ(VNThybnetopt(env, lp, method), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const bool warned = !warnings.empty() && warnings[0] == "The method should be primal simplex for QP in VNThybnetopt.\n";
    EXPECT_EQ(warned, method == 'd');
  }
  double qpobj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &qpobj), 0);
  // The same QP by the dual QP simplex.
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double ref = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &ref), 0);
  EXPECT_NEAR(qpobj, ref, 1e-9);
  // A problem with a quadratic constraint is refused.
  ASSERT_EQ(transport_lp().load(env, lp), 0);
  const int qi[] = {0};
  const double qv[] = {1.0};
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, 100.0, 'L', nullptr, nullptr, qi, qi, qv, "q"), 0);
  EXPECT_EQ(VNThybnetopt(env, lp, 'p'), VNTERR_NOT_FOR_QCP);
}

TEST_F(NetExtract, EmbeddedNetworkWriter) {
  const std::string dir = std::filesystem::temp_directory_path() / ("vnt_emb_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string file = dir + "/emb.mps";
  // Without presolve the whole transport LP is the network; the file reads
  // back as an LP with the same optimum.
  ASSERT_EQ(transport_lp('L').load(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTembwrite(env, lp, file.c_str()), 0);
  int st = 0;
  VNTLPptr back = VNTcreateprob(env, &st, "back");
  ASSERT_EQ(VNTreadcopyprob(env, back, file.c_str(), nullptr), 0);
  EXPECT_EQ(VNTgetnumrows(env, back), 6);
  EXPECT_EQ(VNTgetnumcols(env, back), 8);
  ASSERT_EQ(VNTdualopt(env, back), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double a = 0, b = 0;
  ASSERT_EQ(VNTgetobjval(env, back, &a), 0);
  ASSERT_EQ(VNTgetobjval(env, lp, &b), 0);
  EXPECT_NEAR(a, b, 1e-9);
  VNTfreeprob(env, &back);
  // Presolve that removes everything leaves nothing to write: 1103.
  lp_model one;
  one.rownames = {"r"};
  one.sense = "E";
  one.rhs = {1};
  one.cols = {{"x", 1, 0, 5, {{0, 1.0}}}};
  ASSERT_EQ(one.load(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  std::filesystem::remove(file);
  EXPECT_EQ(VNTembwrite(env, lp, file.c_str()), VNTERR_PRESLV_NO_PROB);
  EXPECT_FALSE(std::filesystem::exists(file));
  std::filesystem::remove_all(dir);
}

TEST_F(NetExtract, CopyNetworkToLp) {
  ASSERT_EQ(copy_transport(true), 0);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTcopynettolp(env, lp, net), 0);
  EXPECT_EQ(VNTgetnumrows(env, lp), 5);
  EXPECT_EQ(VNTgetnumcols(env, lp), 6);
  // The solved network's basis came along: the primal simplex has nothing
  // to do.
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  EXPECT_EQ(VNTcopynettolp(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTcopynettolp(env, nullptr, net), VNTERR_NOT_ONE_PROBLEM);
  EXPECT_TRUE(errors.empty());  // the statuses are returned, not reported
}

}  // namespace
