// The network-then-simplex optimizer (LPMETHOD 3, VNThybnetopt) on LPs with
// network structure, checked independently of the library's own measures:
// the Kennington multicommodity LPs (each commodity a network, coupled by
// joint capacity rows) reach the published optimum and the dual simplex's,
// and their point satisfies the file's rows and bounds as read by the
// test's own MPS reader; generated min-cost-flow LPs (node rows, some
// scaled by -2 or written as inequalities, some side rows that no network
// can hold) reach the dual simplex's optimum, and their point satisfies the
// rows built by the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "data_model.h"
#include "mip_check.h"
#include "net_gen.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

bool close_rel(double a, double b, double tol) {
  return std::fabs(a - b) <= tol * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// How the network part is followed: LPMETHOD 3 through VNTlpopt, or
// VNThybnetopt with the primal or the dual simplex, presolve on or off.
struct road {
  const char *name;
  int hyb;  // 0: VNTlpopt with LPMETHOD 3; else the method of VNThybnetopt
  int preind;
};
const road kRoads[] = {{"lpmethod3", 0, 1}, {"lpmethod3_nopre", 0, 0}, {"hyb_primal", 'p', 1}, {"hyb_dual", 'd', 0}};

void collect(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

// Solves lp on road r; *nodes: the node count of the network the run
// extracted, from its log line (-1 without one).
int solve_by(VNTENVptr env, VNTLPptr lp, const road &r, int *nodes) {
  if (VNTsetintparam(env, VNT_PARAM_PREIND, r.preind)) return -1;
  VNTCHANNELptr res = nullptr;
  if (VNTgetchannels(env, &res, nullptr, nullptr, nullptr)) return -1;
  std::string log;
  if (VNTaddfuncdest(env, res, &log, collect)) return -1;
  int st = r.hyb ? VNThybnetopt(env, lp, r.hyb) : VNTsetintparam(env, VNT_PARAM_LPMETHOD, 3);
  if (!r.hyb && !st) st = VNTlpopt(env, lp);
  VNTdelfuncdest(env, res, &log, collect);
  *nodes = -1;
  const size_t at = log.find("Extracted network with ");
  if (at != std::string::npos) *nodes = std::atoi(log.c_str() + at + 23);
  return st;
}

struct ken_case {
  const char *name;
  road how;
};
void PrintTo(const ken_case &c, std::ostream *os) { *os << c.name << " " << c.how.name; }

class NetKennington : public ::testing::TestWithParam<ken_case> {};

TEST_P(NetKennington, ReachesThePublishedOptimumAtAPointOfTheFile) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "kennington data not found (VANTO_DATA_DIR)";
  const ken_case c = GetParam();
  const std::map<std::string, double> opt = optimal_values(dir, "kennington");
  ASSERT_TRUE(opt.count(c.name)) << c.name << " has no optimum in optimal.tsv";
  const std::string path = dir + "/kennington/" + c.name + ".mps";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, c.name);
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  int nodes = -1;
  ASSERT_EQ(solve_by(env, lp, c.how, &nodes), 0);
  EXPECT_GT(nodes, 0) << "no network extracted";
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_TRUE(close_rel(z, opt.at(c.name), 1e-8)) << z << " vs published " << opt.at(c.name);
  const int n = VNTgetnumcols(env, lp);
  std::vector<double> x(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  std::vector<std::string> names;
  read_column_names(env, lp, &names);
  const mip_check_result r = mip_check_point(mps_read(path), names, x, z);
  EXPECT_TRUE(r.ok) << r.why;
  // The dual simplex from scratch on a fresh copy of the file.
  VNTLPptr ref = VNTcreateprob(env, &st, c.name);
  ASSERT_EQ(VNTreadcopyprob(env, ref, path.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTdualopt(env, ref), 0);
  ASSERT_EQ(VNTgetstat(env, ref), VNT_STAT_OPTIMAL);
  double zd = 0;
  ASSERT_EQ(VNTgetobjval(env, ref, &zd), 0);
  EXPECT_TRUE(close_rel(z, zd, 1e-9)) << z << " vs dual simplex " << zd;
  VNTfreeprob(env, &ref);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

// The network embedded in 25fv47 (node names such as "1ARTHUR", which a NET
// name cannot begin with) written as a NET file reads back to the same
// network: the same arcs, bounds, costs and supplies, the same optimum of
// the network simplex, the names the reader can carry kept.
TEST(NetFileNetlib, NetworkExtractedFrom25fv47ReadsBack) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib data not found (VANTO_DATA_DIR)";
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "25fv47");
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib/25fv47.mps").c_str(), nullptr), 0);
  VNTNETptr net = VNTNETcreateprob(env, &st, nullptr), back = VNTNETcreateprob(env, &st, nullptr);
  ASSERT_EQ(VNTNETextract(env, net, lp, nullptr, nullptr), 0);
  const int m = VNTNETgetnumnodes(env, net), a = VNTNETgetnumarcs(env, net);
  ASSERT_GT(a, 100);
  const std::string file = ::testing::TempDir() + "vnt_25fv47_" + std::to_string(::getpid()) + ".net";
  ASSERT_EQ(VNTNETwriteprob(env, net, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTNETreadcopyprob(env, back, file.c_str()), 0);
  std::remove(file.c_str());
  ASSERT_EQ(VNTNETgetnumnodes(env, back), m);
  ASSERT_EQ(VNTNETgetnumarcs(env, back), a);
  auto arcs = [&](VNTNETptr n, std::vector<int> *t, std::vector<int> *h, std::vector<double> *lb,
                  std::vector<double> *ub, std::vector<double> *c) {
    t->resize(size_t(a));
    h->resize(size_t(a));
    lb->resize(size_t(a));
    ub->resize(size_t(a));
    c->resize(size_t(a));
    ASSERT_EQ(VNTNETgetarcnodes(env, n, t->data(), h->data(), 0, a - 1), 0);
    ASSERT_EQ(VNTNETgetlb(env, n, lb->data(), 0, a - 1), 0);
    ASSERT_EQ(VNTNETgetub(env, n, ub->data(), 0, a - 1), 0);
    ASSERT_EQ(VNTNETgetobj(env, n, c->data(), 0, a - 1), 0);
  };
  std::vector<int> t0, h0, t1, h1;
  std::vector<double> lb0, ub0, c0, lb1, ub1, c1;
  arcs(net, &t0, &h0, &lb0, &ub0, &c0);
  arcs(back, &t1, &h1, &lb1, &ub1, &c1);
  // Nodes come back in the order of their first appearance in the file:
  // compare through the names of the ends.
  auto node_names = [&](VNTNETptr n) {
    std::vector<char *> p(static_cast<size_t>(m));
    std::vector<char> store(static_cast<size_t>(m) * 64);
    int surplus = 0;
    EXPECT_EQ(VNTNETgetnodename(env, n, p.data(), store.data(), int(store.size()), &surplus, 0, m - 1), 0);
    return std::vector<std::string>(p.begin(), p.end());
  };
  const std::vector<std::string> n0 = node_names(net), n1 = node_names(back);
  std::map<std::string, std::string> as_written;  // stored name -> name read back
  for (int j = 0; j < a; ++j) {
    for (auto [u, v] : {std::pair{t0[size_t(j)], t1[size_t(j)]}, std::pair{h0[size_t(j)], h1[size_t(j)]}}) {
      auto [it, fresh] = as_written.emplace(n0[size_t(u)], n1[size_t(v)]);
      ASSERT_EQ(it->second, n1[size_t(v)]) << "arc " << j;
    }
    EXPECT_TRUE(close_rel(lb0[size_t(j)], lb1[size_t(j)], 1e-14)) << j;
    EXPECT_TRUE(close_rel(ub0[size_t(j)], ub1[size_t(j)], 1e-14)) << j;
    EXPECT_TRUE(close_rel(c0[size_t(j)], c1[size_t(j)], 1e-14)) << j;
  }
  // A name of a letter and then letters, digits and underscores is a name
  // token of the format and comes back; one beginning with a digit cannot.
  int renamed = 0;
  for (const auto &[stored, read] : as_written) {
    const bool plain = std::isalpha(static_cast<unsigned char>(stored[0])) &&
                       std::all_of(stored.begin(), stored.end(),
                                   [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; });
    if (plain) {
      EXPECT_EQ(read, stored);
    }
    if (std::isdigit(static_cast<unsigned char>(stored[0]))) {
      EXPECT_NE(read, stored);
      ++renamed;
    }
  }
  EXPECT_GT(renamed, 0);
  // The same optimum of the network simplex.
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETprimopt(env, back), 0);
  ASSERT_EQ(VNTNETgetstat(env, net), VNTNETgetstat(env, back));
  double z0 = 0, z1 = 0;
  if (VNTNETgetstat(env, net) == VNT_STAT_OPTIMAL) {
    ASSERT_EQ(VNTNETgetobjval(env, net, &z0), 0);
    ASSERT_EQ(VNTNETgetobjval(env, back, &z1), 0);
    EXPECT_TRUE(close_rel(z0, z1, 1e-9)) << z0 << " vs " << z1;
  }
  VNTNETfreeprob(env, &back);
  VNTNETfreeprob(env, &net);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

std::vector<ken_case> ken_cases() {
  std::vector<ken_case> t;
  for (const char *name : {"ken-07", "cre-a", "cre-c", "pds-06", "osa-07"})
    for (const road &r : kRoads) t.push_back({name, r});
  return t;
}
INSTANTIATE_TEST_SUITE_P(Data, NetKennington, ::testing::ValuesIn(ken_cases()),
                         [](const ::testing::TestParamInfo<ken_case> &i) {
                           std::string s = std::string(i.param.name) + "_" + i.param.how.name;
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s;
                         });

// A generated min-cost-flow LP in row form. Node rows are equations, except
// every fifth one that is written as an inequality with the surplus on the
// side the supply allows (<= supply for a source, >= for a sink: the node
// may ship less or receive more); every third row is multiplied by -2;
// `side` rows join random arcs with positive coefficients under a
// capacity, which keeps them out of any network.
struct row_lp {
  int n = 0, m = 0;
  std::vector<double> obj, rhs, lb, ub;
  std::vector<char> sense;
  std::vector<std::vector<std::pair<int, double>>> rows;
};

row_lp build_row_lp(const gen_net &g, int side, uint32_t seed) {
  row_lp p;
  p.n = g.narcs();
  p.obj = g.cost;
  p.lb = g.lb;
  p.ub = g.ub;
  p.rows.resize(static_cast<size_t>(g.nnodes()));
  for (int j = 0; j < p.n; ++j) {
    if (g.tail[size_t(j)] == g.head[size_t(j)]) continue;
    p.rows[size_t(g.tail[size_t(j)])].push_back({j, 1.0});
    p.rows[size_t(g.head[size_t(j)])].push_back({j, -1.0});
  }
  for (int v = 0; v < g.nnodes(); ++v) {
    double b = g.supply[size_t(v)], f = 1.0;
    char s = 'E';
    if (v % 5 == 4) s = 'L';  // out - in <= supply: ship at most the supply, receive at least the demand
    if (v % 3 == 2) f = -2.0, s = s == 'L' ? 'G' : s;
    for (auto &e : p.rows[size_t(v)]) e.second *= f;
    p.rhs.push_back(f * b);
    p.sense.push_back(s);
  }
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> arc(0, p.n - 1), coef(1, 3);
  for (int k = 0; k < side; ++k) {
    std::vector<std::pair<int, double>> r;
    for (int t = 0; t < 6; ++t) {
      const int j = arc(rng);
      if (std::none_of(r.begin(), r.end(), [&](const auto &e) { return e.first == j; })) r.push_back({j, double(coef(rng))});
    }
    p.rows.push_back(r);
    p.rhs.push_back(40.0);
    p.sense.push_back('L');
  }
  p.m = int(p.rows.size());
  return p;
}

int load_row_lp(VNTENVptr env, VNTLPptr lp, const row_lp &p) {
  std::vector<int> rbeg, rind;
  std::vector<double> rval;
  for (const auto &r : p.rows) {
    rbeg.push_back(int(rind.size()));
    for (const auto &[j, a] : r) rind.push_back(j), rval.push_back(a);
  }
  if (int st = VNTnewcols(env, lp, p.n, p.obj.data(), p.lb.data(), p.ub.data(), nullptr, nullptr)) return st;
  return VNTaddrows(env, lp, 0, p.m, int(rind.size()), p.rhs.data(), p.sense.data(), rbeg.data(), rind.data(),
                    rval.data(), nullptr, nullptr);
}

// The largest violation of x against the rows and bounds built by the test.
double violation(const row_lp &p, const std::vector<double> &x) {
  double worst = 0;
  for (int j = 0; j < p.n; ++j)
    worst = std::max({worst, p.lb[size_t(j)] - x[size_t(j)], x[size_t(j)] - p.ub[size_t(j)]});
  for (int i = 0; i < p.m; ++i) {
    long double act = 0;
    for (const auto &[j, a] : p.rows[size_t(i)]) act += (long double)a * x[size_t(j)];
    const double d = double(act) - p.rhs[size_t(i)];
    const char s = p.sense[size_t(i)];
    worst = std::max(worst, s == 'E' ? std::fabs(d) : s == 'L' ? d : -d);
  }
  return worst;
}

struct gen_case {
  int sources, sinks, degree, side;
  uint32_t seed;
  road how;
};
void PrintTo(const gen_case &c, std::ostream *os) {
  *os << c.sources << "x" << c.sinks << " degree " << c.degree << " side " << c.side << " seed " << c.seed << " "
      << c.how.name;
}

class NetGeneratedLp : public ::testing::TestWithParam<gen_case> {};

TEST_P(NetGeneratedLp, SameOptimumAsTheDualSimplexAtAFeasiblePoint) {
  const gen_case c = GetParam();
  const row_lp p = build_row_lp(gen_transport(c.sources, c.sinks, c.degree, c.seed), c.side, c.seed + 7);
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "gen");
  VNTLPptr ref = VNTcreateprob(env, &st, "gen_ref");
  ASSERT_EQ(load_row_lp(env, lp, p), 0);
  ASSERT_EQ(load_row_lp(env, ref, p), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTdualopt(env, ref), 0);
  const int refstat = VNTgetstat(env, ref);
  int nodes = -1;
  ASSERT_EQ(solve_by(env, lp, c.how, &nodes), 0);
  EXPECT_GT(nodes, 0) << "no network extracted";
  ASSERT_EQ(VNTgetstat(env, lp), refstat);
  if (refstat == VNT_STAT_OPTIMAL) {
    double z = 0, zd = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    ASSERT_EQ(VNTgetobjval(env, ref, &zd), 0);
    EXPECT_TRUE(close_rel(z, zd, 1e-9)) << z << " vs dual simplex " << zd;
    std::vector<double> x(static_cast<size_t>(p.n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, p.n - 1), 0);
    EXPECT_LE(violation(p, x), 1e-6);
    long double zx = 0;
    for (int j = 0; j < p.n; ++j) zx += (long double)p.obj[size_t(j)] * x[size_t(j)];
    EXPECT_TRUE(close_rel(double(zx), z, 1e-9)) << double(zx) << " recomputed, " << z << " reported";
  }
  VNTfreeprob(env, &ref);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

std::vector<gen_case> gen_cases() {
  std::vector<gen_case> t;
  const gen_case shapes[] = {{8, 12, 3, 0, 1, {}}, {40, 60, 5, 0, 2, {}}, {40, 60, 5, 10, 3, {}},
                             {150, 200, 6, 0, 4, {}}, {150, 200, 6, 40, 5, {}}};
  for (const gen_case &s : shapes)
    for (const road &r : kRoads) {
      gen_case g = s;
      g.how = r;
      t.push_back(g);
    }
  return t;
}
INSTANTIATE_TEST_SUITE_P(Gen, NetGeneratedLp, ::testing::ValuesIn(gen_cases()),
                         [](const ::testing::TestParamInfo<gen_case> &i) {
                           const gen_case &c = i.param;
                           return std::to_string(c.sources) + "x" + std::to_string(c.sinks) + "_side" +
                                  std::to_string(c.side) + "_" + c.how.name;
                         });

}  // namespace
