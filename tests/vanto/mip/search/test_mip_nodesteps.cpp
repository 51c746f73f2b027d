// Steps of the tree search that a setting switches on, on MIPLIB models:
// node probing in the cut passes of a fractional node (PRESLVND 2), the
// conflicts a restart from the search (hidden 2116: a restart check every
// 20 nodes, 10 on p0201, whose integral costs keep its tree small) carries
// into the problem presolved again, and the strengthened
// proof rows of infeasible node LPs that enter the purged-cut pool as cuts
// (MIPEMPHASIS 3 turns them on at nodes; on p0201 and misc03 the pool
// receives dozens of them and the node passes take some back). Each model
// is solved with the setting and without it, presolve on and off, at one
// and several threads: the optimum on record every time, the final point
// checked by the file's own reader. Where the step changes the tree, the
// node count at one thread differs from the run without it. (A restart
// itself changes the tree; what the carried conflicts add to that has no
// count of its own.)
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mip_check.h"
#include "optimal_tsv.h"
#include "prob_test_env.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

struct StepCase {
  const char *model;
  const char *step;
  int param;
  long long value;
  bool changes_tree;  // nodes at one thread with presolve differ from the run without the step
};

void PrintTo(const StepCase &c, std::ostream *os) { *os << c.model << " " << c.step; }

class NodeStepsMiplib : public ProbLpEnv, public ::testing::WithParamInterface<StepCase> {};

TEST_P(NodeStepsMiplib, OptimumStaysAndTheTreeChanges) {
  const StepCase &c = GetParam();
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string file = dir + "/miplib/" + c.model + ".mps";
  const mps_model model = mps_read(file);
  double opt = 0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.name == c.model && r.known()) opt = r.optimum(), known = true;
  if (!model.error.empty() || !known) GTEST_SKIP() << "MIPLIB data not found: " << file;
  int st = 0;
  long long nodes[2] = {-1, -1};
  for (int threads : std::vector<int>{1, 4}) {
    for (int preind : {1, 0}) {
      for (int on : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads << " PREIND " << preind << " step " << on);
        ASSERT_EQ(VNTsetdefaults(env), 0);
        if (lp) VNTfreeprob(env, &lp);
        lp = VNTcreateprob(env, &st, c.model);
        ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
        ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
        if (on) {
          ASSERT_EQ(VNTsetlongparam(env, c.param, c.value), 0);
        }
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
        const int n = VNTgetnumcols(env, lp);
        ASSERT_EQ(size_t(n), model.obj.size());
        std::vector<double> x(static_cast<size_t>(n));
        double obj = 0;
        ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
        ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
        EXPECT_NEAR(model.objective(x.data()), opt, 1e-6 * (1 + std::fabs(opt)));
        EXPECT_NEAR(obj, opt, 1e-6 * (1 + std::fabs(opt)));
        EXPECT_LE(model.violation(x.data()), 1e-6);
        EXPECT_LE(model.fractionality(x.data()), 1e-5);
        if (threads == 1 && preind == 1) nodes[on] = VNTgetnodecnt(env, lp);
      }
    }
  }
  if (c.changes_tree) {
    EXPECT_NE(nodes[0], nodes[1]);
  }
}

const StepCase kSteps[] = {
    {"p0201", "node probing", VNT_PARAM_PRESLVND, 2, true},
    {"stein27", "node probing", VNT_PARAM_PRESLVND, 2, true},
    {"misc03", "node probing", VNT_PARAM_PRESLVND, 2, true},
    {"stein27", "restart with conflicts", 2116, 20, true},
    {"p0201", "restart with conflicts", 2116, 10, true},
    {"misc03", "restart with conflicts", 2116, 20, true},
    // Emphasis 3 changes much else, so its node count says nothing of the
    // proof cuts alone.
    {"p0201", "infeasibility cuts", VNT_PARAM_MIPEMPHASIS, 3, false},
    {"misc03", "infeasibility cuts", VNT_PARAM_MIPEMPHASIS, 3, false},
};

INSTANTIATE_TEST_SUITE_P(Models, NodeStepsMiplib, ::testing::ValuesIn(kSteps));

}  // namespace
