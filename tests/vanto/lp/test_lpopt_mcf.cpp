// Generated multicommodity network-flow LPs (the model of the benchmark's
// generated set), written as MPS, read back and solved by the dual simplex,
// the primal simplex and the automatic method with presolve. Each returned
// solution is checked against the generator's own data, independently of
// the solver's problem records: flow conservation, joint capacities and
// signs of the flows (primal feasibility), signs of the capacity duals and
// of the reduced costs computed from the node and arc duals (dual
// feasibility), and equal primal and dual objectives (so the solution is
// optimal).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mcf_gen.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

std::string temp_file(const std::string &stem) {
  return (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".mps")).string();
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct mcf_case {
  const char *label;
  mcf_options options;
  const char *method;  // dual, primal, auto
  bool presolve;
};

void PrintTo(const mcf_case &c, std::ostream *os) { *os << c.label; }

class McfSolve : public ::testing::TestWithParam<mcf_case> {};

TEST_P(McfSolve, SolutionIsCertifiedOptimal) {
  const mcf_case &c = GetParam();
  const mcf_model m = mcf_generate(c.options);
  const std::string path = temp_file(std::string("vanto_mcf_") + c.label);
  ASSERT_TRUE(mcf_write_mps(m, path, "MCFTEST"));

  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_PREIND, c.presolve ? 1 : 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "mcf");
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  std::filesystem::remove(path);
  ASSERT_EQ(VNTgetnumrows(env, lp), m.rows());
  ASSERT_EQ(VNTgetnumcols(env, lp), m.cols());
  const std::string method = c.method;
  const int rc = method == "dual" ? VNTdualopt(env, lp) : method == "primal" ? VNTprimopt(env, lp) : VNTlpopt(env, lp);
  ASSERT_EQ(rc, 0);
  int stat = 0;
  double obj = 0;
  std::vector<double> x(size_t(m.cols())), pi(size_t(m.rows()));
  ASSERT_EQ(VNTsolution(env, lp, &stat, &obj, x.data(), pi.data(), nullptr, nullptr), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);

  const double tol = 1e-6;
  // Primal feasibility and objective.
  double primal = 0;
  std::vector<double> net(size_t(m.nodes) * size_t(m.commodities), 0.0), load(size_t(m.arcs), 0.0);
  for (int k = 0; k < m.commodities; ++k)
    for (int a = 0; a < m.arcs; ++a) {
      const double f = x[size_t(m.col(a, k))];
      EXPECT_GE(f, -tol) << "flow of arc " << a << " commodity " << k;
      net[size_t(m.conservation_row(m.tail[size_t(a)], k))] += f;
      net[size_t(m.conservation_row(m.head[size_t(a)], k))] -= f;
      load[size_t(a)] += f;
      primal += m.cost[size_t(a)] * f;
    }
  for (int k = 0; k < m.commodities; ++k)
    for (int v = 0; v < m.nodes; ++v) {
      const double want = v == m.source[size_t(k)] ? m.demand[size_t(k)] : v == m.sink[size_t(k)] ? -m.demand[size_t(k)] : 0.0;
      EXPECT_NEAR(net[size_t(m.conservation_row(v, k))], want, tol) << "node " << v << " commodity " << k;
    }
  int binding = 0;
  for (int a = 0; a < m.arcs; ++a) {
    EXPECT_LE(load[size_t(a)], m.cap[size_t(a)] + tol) << "arc " << a;
    binding += load[size_t(a)] > m.cap[size_t(a)] - tol;
  }
  // The capacities shape the optimum (else the capacity duals go unchecked).
  EXPECT_GT(binding, 0);
  EXPECT_NEAR(obj, primal, 1e-9 * std::max(1.0, std::fabs(primal)));

  // Dual feasibility (minimisation: a <= row has a nonpositive dual, every
  // reduced cost c_a - pi_tail + pi_head - w_a is nonnegative) and the dual
  // objective.
  double dual = 0;
  for (int a = 0; a < m.arcs; ++a) {
    const double w = pi[size_t(m.capacity_row(a))];
    EXPECT_LE(w, tol) << "capacity dual of arc " << a;
    dual += m.cap[size_t(a)] * w;
    for (int k = 0; k < m.commodities; ++k) {
      const double d = m.cost[size_t(a)] - pi[size_t(m.conservation_row(m.tail[size_t(a)], k))] +
                       pi[size_t(m.conservation_row(m.head[size_t(a)], k))] - w;
      EXPECT_GE(d, -tol) << "reduced cost of arc " << a << " commodity " << k;
    }
  }
  for (int k = 0; k < m.commodities; ++k)
    dual += m.demand[size_t(k)] * (pi[size_t(m.conservation_row(m.source[size_t(k)], k))] -
                                   pi[size_t(m.conservation_row(m.sink[size_t(k)], k))]);
  EXPECT_NEAR(dual, primal, 1e-7 * std::max(1.0, std::fabs(primal)));
}

mcf_options options(int nodes, int arcs, int commodities, uint64_t seed) {
  mcf_options s;
  s.nodes = nodes;
  s.arcs = arcs;
  s.commodities = commodities;
  s.seed = seed;
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Generated, McfSolve,
    ::testing::Values(mcf_case{"dual_small", options(30, 120, 6, 1), "dual", false},
                      mcf_case{"primal_small", options(30, 120, 6, 1), "primal", false},
                      mcf_case{"auto_presolve_small", options(30, 120, 6, 1), "auto", true},
                      mcf_case{"dual_many_commodities", options(40, 200, 20, 2), "dual", false},
                      mcf_case{"primal_many_commodities", options(40, 200, 20, 2), "primal", false},
                      mcf_case{"primal_presolve_wide", options(100, 500, 10, 4), "primal", true},
                      mcf_case{"primal_degenerate_artificials", options(50, 250, 100, 7), "primal", false},
                      mcf_case{"primal_presolve_many_commodities", options(20, 100, 40, 5), "primal", true},
                      mcf_case{"auto_presolve_long", options(200, 600, 5, 3), "auto", true}),
    [](const ::testing::TestParamInfo<mcf_case> &i) { return std::string(i.param.label); });

// The model written as MPS and read into a new problem of env (the file
// removed), set to solve on one thread without presolve.
void read_unpresolved(VNTENVptr env, const mcf_model &m, const char *stem, VNTLPptr *lp) {
  const std::string path = temp_file(stem);
  ASSERT_TRUE(mcf_write_mps(m, path, "MCF"));
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  VNTsetintparam(env, VNT_PARAM_PREIND, 0);
  int st = 0;
  *lp = VNTcreateprob(env, &st, "mcf");
  ASSERT_NE(*lp, nullptr);
  const int rc = VNTreadcopyprob(env, *lp, path.c_str(), nullptr);
  std::filesystem::remove(path);
  ASSERT_EQ(rc, 0);
}

// The primal simplex on a multicommodity LP starts from the slack basis: a
// crash tree per commodity would carry each supply along its paths,
// against the bounds of the arcs pointing the other way, and violate more
// bounds by more than the slack basis does (the generated LPs took 10 to 35
// times the iterations from it). With an iteration limit of 0 the basis
// returned is the start basis: no column basic, every row basic.
TEST(McfStart, PrimalStartsFromTheSlackBasis) {
  const mcf_model m = mcf_generate(options(100, 500, 10, 4));
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 0), 0);
  VNTLPptr lp = nullptr;
  ASSERT_NO_FATAL_FAILURE(read_unpresolved(env, m, "vanto_mcf_start", &lp));
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  std::vector<int> cstat(size_t(m.cols())), rstat(size_t(m.rows()));
  ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
  EXPECT_EQ(std::count(cstat.begin(), cstat.end(), VNT_BASIC), 0);
  EXPECT_EQ(std::count(rstat.begin(), rstat.end(), VNT_BASIC), m.rows());
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

// The primal simplex from the slack basis of a multicommodity LP stalls in
// phase 2 on degenerate positions that are mostly artificial columns (rows
// of nodes without supply, whose artificials start at zero): a
// perturbation, which moves the bounds of structural columns and slacks
// only, cannot break those ties, and it is not started. Without presolve
// this instance stalled with 3710 of its 4703 degenerate positions
// artificial; its optimum is certified by the McfSolve case of the same
// options.
TEST(McfStart, PrimalDoesNotPerturbAmongArtificials) {
  const mcf_model m = mcf_generate(options(50, 250, 100, 7));
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  VNTCHANNELptr res, warn, err, lg;
  ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &lg), 0);
  std::string log;
  auto collect = [](void *h, const char *msg) { static_cast<std::string *>(h)->append(msg); };
  ASSERT_EQ(VNTaddfuncdest(env, res, &log, collect), 0);
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 1);
  VNTLPptr lp = nullptr;
  ASSERT_NO_FATAL_FAILURE(read_unpresolved(env, m, "vanto_mcf_degenerate", &lp));
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_NE(log.find("    Objective     ="), std::string::npos) << "no phase 2:\n" << log;
  EXPECT_EQ(log.find("erturbation started"), std::string::npos) << log;
  EXPECT_EQ(VNTdelfuncdest(env, res, &log, collect), 0);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

// The benchmark's instances are named by their options: the same options
// must give the same file, and another seed another model.
TEST(McfGenerator, SameOptionsSameFileOtherSeedOtherModel) {
  const std::string a = temp_file("vanto_mcf_a"), b = temp_file("vanto_mcf_b"), c = temp_file("vanto_mcf_c");
  ASSERT_TRUE(mcf_write_mps(mcf_generate(options(50, 200, 8, 7)), a, "X"));
  ASSERT_TRUE(mcf_write_mps(mcf_generate(options(50, 200, 8, 7)), b, "X"));
  ASSERT_TRUE(mcf_write_mps(mcf_generate(options(50, 200, 8, 8)), c, "X"));
  const std::string fa = slurp(a), fb = slurp(b), fc = slurp(c);
  for (const std::string &p : {a, b, c}) std::filesystem::remove(p);
  EXPECT_FALSE(fa.empty());
  EXPECT_EQ(fa, fb);
  EXPECT_NE(fa, fc);
  const mcf_model m = mcf_generate(options(50, 200, 8, 7));
  EXPECT_EQ(m.rows(), 50 * 8 + 200);
  EXPECT_EQ(m.cols(), 200 * 8);
}

}  // namespace
