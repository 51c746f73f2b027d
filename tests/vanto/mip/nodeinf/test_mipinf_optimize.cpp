// Node inference through VNTmipopt: node propagation and conflict analysis
// on and off reach the same MIPLIB optima, and infeasible MIPs (a crafted
// one, a MIPLIB instance cut off below its optimum) end with 103.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "mip/mip_pointcheck.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "mip_optimum.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;


struct Setting {
  const char *name;
  int param, value;
  int param2 = -1, value2 = 0;  // a second parameter (-1 none)
  int apply(VNTENVptr env) const {
    if (int st = VNTsetintparam(env, param, value)) return st;
    return param2 < 0 ? 0 : VNTsetintparam(env, param2, value2);
  }
};
// Default, node propagation off, propagation at every node, conflict
// analysis off, conflict analysis of infeasible LPs only, emphasis 3 (cuts
// from the proofs of infeasible node LPs, and the global bound tightening
// they give), and emphasis 3 with covers moderate (also from the proofs of
// node and heuristic LPs stopped at the objective limit).
const Setting kSettings[] = {{"default", VNT_PARAM_PRESLVND, 0},
                             {"PRESLVND -1", VNT_PARAM_PRESLVND, -1},
                             {"PRESLVND 2", VNT_PARAM_PRESLVND, 2},
                             {"2140 -1", 2140, -1},
                             {"2140 1", 2140, 1},
                             {"MIPEMPHASIS 3", VNT_PARAM_MIPEMPHASIS, 3},
                             {"MIPEMPHASIS 3, COVERS 1", VNT_PARAM_MIPEMPHASIS, 3, VNT_PARAM_COVERS, 1}};
// The last two settings are the two switches of the cuts from infeasibility
// proofs.
const Setting *const kSwitches = std::end(kSettings) - 2;

class MipInf : public MipEnv {
 protected:
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "inf");
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
};

// Even coefficients and an odd right-hand side: the LP is feasible at
// every node the search can reach for a while, no integer point exists.
TEST_F(MipInf, CraftedInfeasibleMipEnds103) {
  Milp m;
  m.obj = {1, -2, 3, 1, 1};
  m.lb = {-3, -3, -3, -3, 0};
  m.ub = {3, 3, 3, 3, 10};
  m.types = "IIIIC";
  m.rows = {{2, -4, 6, 2, 0}, {1, 1, 1, 1, 1}};
  m.sense = "EL";
  m.rhs = {5, 7.5};
  for (const Setting &s : kSettings) {
    SCOPED_TRACE(s.name);
    ASSERT_NO_FATAL_FAILURE(load(m));
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(s.apply(env), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
  }
}

TEST_F(MipInf, GeneratedModelsReachTheEnumeratedOptimum) {
  std::mt19937 g(65);
  const std::function<Milp(std::mt19937 &)> gens[] = {knapsack, set_cover, assignment, general, parity};
  for (int rep = 0; rep < 8; ++rep) {
    for (const auto &gen : gens) {
      const Milp m = gen(g);
      const double opt = brute_force(m);
      for (const Setting &s : kSettings) {
        SCOPED_TRACE(std::string(s.name) + " rep " + std::to_string(rep));
        ASSERT_NO_FATAL_FAILURE(load(m));
        ASSERT_EQ(VNTsetdefaults(env), 0);
        ASSERT_EQ(s.apply(env), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        const int stat = VNTgetstat(env, lp);
        if (opt >= 1e75) {
          EXPECT_EQ(stat, VNTMIP_INFEASIBLE);
          continue;
        }
        EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
        double z = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(z, opt, 1e-6 * (1 + std::fabs(opt)));
      }
    }
  }
}

class MipInfMiplib : public MipEnv, public ::testing::WithParamInterface<const char *> {
 protected:
  bool read(std::string *skip, double *opt) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) {
      *skip = "MIPLIB data not found";
      return false;
    }
    const std::string f = dir + "/miplib/" + GetParam() + ".mps";
    bool known = false;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == GetParam() && r.known()) known = true, *opt = r.optimum();
    if (!std::filesystem::exists(f) || !known) {
      *skip = "missing " + f;
      return false;
    }
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    return true;
  }
  // VNTgetx within the bounds, integral, and its objective equals
  // VNTgetobjval.
  void check_solution() {
    const int n = VNTgetnumcols(env, lp);
    const size_t nn = static_cast<size_t>(n);
    std::vector<double> x(nn), lb(nn), ub(nn), obj(nn);
    std::string ctype(nn, 'C');
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    double z = 0, offset = 0;
    for (size_t j = 0; j < nn; ++j) {
      EXPECT_GE(x[j], lb[j] - 1e-6);
      EXPECT_LE(x[j], ub[j] + 1e-6);
      if (ctype[j] != 'C') {
        EXPECT_LE(std::fabs(x[j] - std::round(x[j])), 1e-5);
      }
      z += obj[j] * x[j];
    }
    ASSERT_EQ(VNTgetobjoffset(env, lp, &offset), 0);
    double objval = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &objval), 0);
    EXPECT_NEAR(z + offset, objval, 1e-6 * (1 + std::fabs(objval)));
  }
  // Solves with setting s on the given threads and presolve: the published
  // optimum opt, and the point checked against the model's rows.
  // nodesel: the node selection (-1 the default).
  void solve_to_optimum(const Setting &s, double opt, int threads = 1, int presolve = 1, int nodesel = -1) {
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, presolve), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    if (nodesel >= 0) {
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NODESEL, nodesel), 0);
    }
    ASSERT_EQ(s.apply(env), 0);
    ASSERT_NO_FATAL_FAILURE(expect_mip_optimum(env, lp, opt));
    ASSERT_NO_FATAL_FAILURE(check_solution());
    std::vector<double> x(size_t(VNTgetnumcols(env, lp)));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, VNTgetnumcols(env, lp) - 1), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_TRUE(mip_test_point_check(env, lp, x.data(), z));
  }
};

// The two switches run in InfeasibilityCutSwitchesKeepTheOptimum, on one
// thread with presolve as here and in more forms.
TEST_P(MipInfMiplib, SettingsKeepTheOptimum) {
  for (const Setting *p = kSettings; p != kSwitches; ++p) {
    const Setting &s = *p;
    SCOPED_TRACE(s.name);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_NO_FATAL_FAILURE(solve_to_optimum(s, opt));
  }
}

// The switch of the cuts from infeasibility proofs at the values that
// reach the node LPs: 1 (emphasis 3: infeasible node LPs) and 2 (emphasis 3
// with covers moderate: also the node and heuristic LPs stopped at the
// objective limit, whose proofs hold the objective row with the cutoff).
// Presolve on and off, one and several threads: the optimum, and the point
// checked against the model's rows. On stein27 the MIR family finds no cut
// at these settings, so the MIR cuts applied at switch 2 on one thread are
// proof rows of node LPs at the objective limit that the node cut passes
// took from the infeasibility-cut part. A search applies one such cut or
// none, and which search does depends on the order the nodes come in: on
// stein27 switch 2 on one thread also runs under the other node
// selections, and the count is taken over all of them.
TEST_P(MipInfMiplib, InfeasibilityCutSwitchesKeepTheOptimum) {
  const bool stein27 = std::string(GetParam()) == "stein27";
  struct run {
    int presolve, threads, nodesel;
  };
  std::vector<run> runs = {{1, 1, -1}, {0, 1, -1}, {1, 4, -1}};
  int mir = 0;
  for (const Setting *p = kSwitches; p != std::end(kSettings); ++p) {
    const Setting &s = *p;
    const bool proofs = s.param2 == VNT_PARAM_COVERS;
    if (proofs && stein27)
      for (int nodesel : {0, 2, 3}) runs.insert(runs.end(), {{1, 1, nodesel}, {0, 1, nodesel}});
    for (const run &r : runs) {
      SCOPED_TRACE(testing::Message() << s.name << " presolve " << r.presolve << " threads " << r.threads
                                      << " node selection " << r.nodesel);
      std::string skip;
      double opt = 0;
      if (!read(&skip, &opt)) GTEST_SKIP() << skip;
      ASSERT_NO_FATAL_FAILURE(solve_to_optimum(s, opt, r.threads, r.presolve, r.nodesel));
      int n = 0;
      ASSERT_EQ(VNTgetnumcuts(env, lp, VNT_CUT_MIR, &n), 0);
      if (r.threads == 1 && proofs) mir += n;
    }
  }
  if (stein27) {
    EXPECT_GT(mir, 0);
  }
}

// A cutoff below the optimum (CUTUP for minimisation, CUTLO for
// maximisation) leaves no solution: 103.
TEST_P(MipInfMiplib, CutoffBelowTheOptimumEnds103) {
  for (const Setting &s : kSettings) {
    SCOPED_TRACE(s.name);
    std::string skip;
    double opt = 0;
    if (!read(&skip, &opt)) GTEST_SKIP() << skip;
    ASSERT_EQ(VNTsetdefaults(env), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(s.apply(env), 0);
    const bool min = VNTgetobjsen(env, lp) > 0;
    const double gap = 1e-3 * (1 + std::fabs(opt));
    ASSERT_EQ(VNTsetdblparam(env, min ? VNT_PARAM_CUTUP : VNT_PARAM_CUTLO, min ? opt - gap : opt + gap), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, MipInfMiplib, ::testing::Values("p0033", "gr4x6", "stein27", "p0201", "fixnet6"));

}  // namespace
