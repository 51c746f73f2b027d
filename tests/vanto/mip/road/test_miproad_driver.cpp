// The full road of VNTmipopt through the C API: MIP presolve before the
// search and the map back (PREIND 1 and 0 to the same optima, x checked
// against the original model), outcomes of presolve, the advanced-start
// skip, the resumed search after a node limit, lazy constraints, and the
// polishing requests.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "mip/mip_data.h"
#include "mip/mip_road.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "mip_check.h"
#include "optimal_tsv.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;


class Road : public MipEnv {
 protected:
  // The resumed search on four threads (ResumedSearchOnFourThreads).
  void expect_resumed_search_on_four_threads(const char *name, int preind, int64_t stop);
  void load(const Milp &m) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "road");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_milp(env, lp, m), 0);
  }
  // Reads a MIPLIB model; false when the data is absent.
  bool read_miplib(const std::string &name, double *opt) {
    const std::string dir = vanto_data_dir();
    if (dir.empty()) return false;
    const std::string f = dir + "/miplib/" + name + ".mps";
    if (!std::filesystem::exists(f)) return false;
    bool found = false;
    for (const optimal_row &r : read_optimal_tsv(dir))
      if (r.set == "miplib" && r.name == name && r.known()) *opt = r.optimum(), found = true;
    if (!found) return false;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
    return true;
  }
  // Independent check of VNTgetx against the model as the API gives it:
  // bounds, integrality, every row, the objective against VNTgetobjval.
  void check_x() {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    const size_t nn = size_t(n), mm = size_t(m);
    std::vector<double> x(nn), lb(nn), ub(nn), obj(nn), rhs(mm), act(mm);
    std::string ctype(nn, 'C'), sense(mm, 'L');
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    if (m > 0) {
      ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
      ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
    }
    const double epint = 1e-5;
    double z = 0;
    for (int j = 0; j < n; ++j) {
      const size_t k = size_t(j);
      EXPECT_GE(x[k], lb[k] - 1e-6) << j;
      EXPECT_LE(x[k], ub[k] + 1e-6) << j;
      if (ctype[k] != 'C') {
        EXPECT_LE(std::fabs(x[k] - std::round(x[k])), epint) << j;
      }
      z += obj[k] * x[k];
      int cnt = 0, beg = 0, surplus = 0;
      VNTgetcols(env, lp, &cnt, &beg, nullptr, nullptr, 0, &surplus, j, j);
      std::vector<int> ind(size_t(-surplus));
      std::vector<double> val(size_t(-surplus));
      if (surplus < 0) {
        ASSERT_EQ(VNTgetcols(env, lp, &cnt, &beg, ind.data(), val.data(), -surplus, &surplus, j, j), 0);
      }
      for (int q = 0; q < cnt; ++q) act[size_t(ind[size_t(q)])] += val[size_t(q)] * x[k];
    }
    double offset = 0, zval = 0;
    VNTgetobjoffset(env, lp, &offset);
    ASSERT_EQ(VNTgetobjval(env, lp, &zval), 0);
    EXPECT_NEAR(z + offset, zval, 1e-6 * (1 + std::fabs(zval)));
    for (int i = 0; i < m; ++i) {
      const size_t k = size_t(i);
      const double tol = 1e-6 * (1 + std::fabs(rhs[k]));
      if (sense[k] == 'L' || sense[k] == 'E') {
        EXPECT_LE(act[k], rhs[k] + tol) << i;
      }
      if (sense[k] == 'G' || sense[k] == 'E') {
        EXPECT_GE(act[k], rhs[k] - tol) << i;
      }
    }
  }
  double objval() {
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  // The point of VNTgetx and VNTgetobjval against the MIPLIB file read on
  // its own, by column names.
  void check_against_file(const std::string &name) {
    const mps_model m = mps_read(vanto_data_dir() + "/miplib/" + name + ".mps");
    const int n = VNTgetnumcols(env, lp);
    ASSERT_EQ(n, int(m.colname.size()));
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    std::vector<std::string> names;
    for (int j = 0; j < n; ++j) {
      char buf[256];
      char *ptr = nullptr;
      int surplus = 0;
      ASSERT_EQ(VNTgetcolname(env, lp, &ptr, buf, int(sizeof buf), &surplus, j, j), 0);
      names.emplace_back(ptr);
    }
    const mip_check_result r = mip_check_point(m, names, x, objval());
    EXPECT_TRUE(r.ok) << r.why;
  }
  std::string log() { return joined(results); }
};

// Generated models of every kind: presolve on and off give the enumerated
// optimum (or infeasibility), x is feasible for the user's model, and the
// road ran presolve only when asked to.
TEST_F(Road, PresolveOnAndOffReachTheEnumeratedOptimum) {
  std::mt19937 g(8);
  Milp (*const gens[])(std::mt19937 &) = {knapsack, set_cover, assignment, general};
  for (int rep = 0; rep < 12; ++rep) {
    for (auto gen : gens) {
      const Milp m = gen(g);
      const double best = brute_force(m);
      for (int preind : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "rep " << rep << " preind " << preind);
        load(m);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        EXPECT_EQ(env->stats.roadpresolved, preind);
        const int s = VNTgetstat(env, lp);
        if (best >= 1e75) {
          EXPECT_EQ(s, 103);
          continue;
        }
        EXPECT_EQ(s, 101);
        EXPECT_NEAR(objval(), best, 1e-6 * (1 + std::fabs(best)));
        ASSERT_NO_FATAL_FAILURE(check_x());
        double bound = 0;
        ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
        EXPECT_NEAR(bound, best, 1e-6 * (1 + std::fabs(best)));
      }
    }
  }
}

// The presolve line of the log, presolve outcomes, and the skip under an
// advanced start with a basis.
TEST_F(Road, PresolveLineOutcomesAndAdvancedStart) {
  // min x + y, x + y >= 1.5, x - y = 0.5 over integers in [0, 3]: the
  // equality forces a fractional difference, which presolve proves.
  Milp inf;
  inf.obj = {1, 1};
  inf.lb = {0, 0};
  inf.ub = {3, 3};
  inf.types = "II";
  inf.rows = {{1, 1}, {1, -1}};
  inf.sense = "GE";
  inf.rhs = {1.5, 0.5};
  for (int reduce : {0, 1, 2, 3}) {
    SCOPED_TRACE(reduce);
    load(inf);
    results.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, reduce), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
    EXPECT_NE(log().find("Presolve time = "), std::string::npos) << log();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 3), 0);
  }
  // Presolve off: no line.
  std::mt19937 g(3);
  const Milp m = knapsack(g);
  load(m);
  results.clear();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(log().find("Presolve time"), std::string::npos);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  // MIPDISPLAY 0: no line either.
  load(m);
  results.clear();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(env->stats.roadpresolved, 1);
  EXPECT_EQ(log().find("Presolve time"), std::string::npos);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
  // A basis under ADVIND 1 skips presolve; ADVIND 0 does not.
  for (int adv : {1, 0}) {
    load(m);
    const int n = VNTgetnumcols(env, lp);
    std::vector<int> cs(size_t(n), 0), rs(1, 1);
    ASSERT_EQ(VNTcopybase(env, lp, cs.data(), rs.data()), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, adv), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(env->stats.roadpresolved, adv == 1 ? 0 : 1) << adv;
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    EXPECT_NEAR(objval(), brute_force(m), 1e-6);
  }
}

// The solutions the reduced search found reach the user's pool mapped back:
// every pool solution is feasible for the user's model, for VNTmipopt and
// for VNTpopulate alike.
TEST_F(Road, PoolSolutionsAreMappedBack) {
  std::mt19937 g(21);
  for (int rep = 0; rep < 6; ++rep) {
    const Milp m = rep % 2 ? set_cover(g) : knapsack(g);
    for (bool populate : {false, true}) {
      SCOPED_TRACE(testing::Message() << rep << (populate ? " populate" : " mipopt"));
      load(m);
      ASSERT_EQ(populate ? VNTpopulate(env, lp) : VNTmipopt(env, lp), 0);
      EXPECT_EQ(env->stats.roadpresolved, 1);
      const int k = VNTgetsolnpoolnumsolns(env, lp);
      EXPECT_GE(k, 1);
      for (int i = 0; i < k; ++i) {
        std::vector<double> x(m.obj.size());
        ASSERT_EQ(VNTgetsolnpoolx(env, lp, i, x.data(), 0, int(x.size()) - 1), 0);
        double z = 0, zp = 0;
        for (size_t j = 0; j < x.size(); ++j) {
          EXPECT_LE(std::fabs(x[j] - std::round(x[j])), 1e-6);
          EXPECT_GE(x[j], m.lb[j] - 1e-9);
          EXPECT_LE(x[j], m.ub[j] + 1e-9);
          z += m.obj[j] * x[j];
        }
        for (size_t r = 0; r < m.rows.size(); ++r) {
          double a = 0;
          for (size_t j = 0; j < x.size(); ++j) a += m.rows[r][j] * x[j];
          if (m.sense[r] != 'G') {
            EXPECT_LE(a, m.rhs[r] + 1e-6);
          }
          if (m.sense[r] != 'L') {
            EXPECT_GE(a, m.rhs[r] - 1e-6);
          }
        }
        ASSERT_EQ(VNTgetsolnpoolobjval(env, lp, i, &zp), 0);
        EXPECT_NEAR(z, zp, 1e-6);
      }
      EXPECT_NEAR(objval(), brute_force(m), 1e-6);
    }
  }
}

// The incumbent's integrality measured against the user's EPINT: with
// EPINT 0 (the search runs with 1e-9) a value 5e-10 off an integer gives
// the warning and 115; at the default it is integral. One thread: with
// tasks beside the root LP the feasibility sub-MIP may find x = (1, 0),
// integral and within the row's tolerance, before the LP's point.
TEST_F(Road, UnscaledIntegralityCheck) {
  Milp m;
  m.obj = {1, 1};
  m.lb = {0, 0};
  m.ub = {5, 5};
  m.types = "IC";
  m.rows = {{1, -1}};
  m.sense = "E";
  m.rhs = {1.0000000005};
  for (double epint : {0.0, 1e-5}) {
    SCOPED_TRACE(epint);
    load(m);
    warnings.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, epint), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const bool warned = joined(warnings).find("Warning: integer solution contains unscaled infeasibilities.\n") !=
                        std::string::npos;
    EXPECT_EQ(warned, epint == 0.0);
    EXPECT_EQ(VNTgetstat(env, lp), epint == 0.0 ? 115 : 101);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// MIPLIB regression set with presolve on and off: the published optimum,
// x feasible for the original model.
class RoadMiplib : public Road, public ::testing::WithParamInterface<const char *> {};

TEST_P(RoadMiplib, PresolveOnAndOffReachThePublishedOptimum) {
  for (int preind : {1, 0}) {
    SCOPED_TRACE(preind);
    double opt = 0;
    if (!read_miplib(GetParam(), &opt)) GTEST_SKIP() << "MIPLIB data not found: " << GetParam();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(env->stats.roadpresolved, preind);
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == 101 || s == 102) << s;
    EXPECT_NEAR(objval(), opt, 1e-6 * std::fabs(opt) + 1e-6);
    ASSERT_NO_FATAL_FAILURE(check_x());
    EXPECT_GE(VNTgetnodecnt(env, lp), 0);
  }
}

// A run stopped by the node limit continues on the next call with its node
// count carried on; a model change in between starts afresh.
// (With REPEATPRESOLVE 3 the stopped search is the one under the record of
// the restart.)
TEST_P(RoadMiplib, NodeLimitedRunResumes) {
  const int settings[][2] = {{1, -1}, {1, 3}, {0, -1}};
  for (const auto &[preind, repeat] : settings) {
    SCOPED_TRACE(testing::Message() << "PREIND " << preind << " REPEATPRESOLVE " << repeat);
    double opt = 0;
    if (!read_miplib(GetParam(), &opt)) GTEST_SKIP() << "MIPLIB data not found: " << GetParam();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, repeat), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    // The fresh run's node count.
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int full = VNTgetnodecnt(env, lp);
    if (full <= 3) continue;
    const int cut = full / 2;
    ASSERT_TRUE(read_miplib(GetParam(), &opt));
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, cut), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s1 = VNTgetstat(env, lp);
    ASSERT_TRUE(s1 == 105 || s1 == 106) << s1;
    const int n1 = VNTgetnodecnt(env, lp);
    EXPECT_GE(n1, cut);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s2 = VNTgetstat(env, lp);
    EXPECT_TRUE(s2 == 101 || s2 == 102) << s2;
    EXPECT_NEAR(objval(), opt, 1e-6 * std::fabs(opt) + 1e-6);
    EXPECT_GT(VNTgetnodecnt(env, lp), n1);
    ASSERT_NO_FATAL_FAILURE(check_x());
    // Stopped again, then a model change: the next call searches afresh.
    ASSERT_TRUE(read_miplib(GetParam(), &opt));
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, cut), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
    double c = 0;
    ASSERT_EQ(VNTgetobj(env, lp, &c, 0, 0), 0);
    int idx = 0;
    ASSERT_EQ(VNTchgobj(env, lp, 1, &idx, &c), 0);
    // Without the starts the stopped run carried over, the fresh search
    // repeats the first run node for node.
    if (const int k = VNTgetnummipstarts(env, lp); k > 0) {
      ASSERT_EQ(VNTdelmipstarts(env, lp, 0, k - 1), 0);
    }
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetnodecnt(env, lp), full);
    EXPECT_NEAR(objval(), opt, 1e-6 * std::fabs(opt) + 1e-6);
  }
}

// A search stopped by a node limit and resumed goes on with what it had
// built: the node LP with the root's cut rows (which the open nodes' bounds
// and bases were made with), the cut pool, the pseudocosts and the tree. The
// two calls together take about the nodes of one run instead of a search
// that starts over without the root cuts (vpm2 took 12,674 nodes after a
// stop at 50 against 934 in one run). A search that restarted before the
// stop goes on as the pass after the restart, with its branching rule and
// the settings the restart tuned (l152lav restarts at its root: resumed
// after 50 nodes as a first pass it took 1,738 nodes against 349), and a
// resumed search still restarts when its schedule says so (vpm2 with a
// restart check after 100 nodes: 846 nodes without the restart against
// 543 in one run; later 445 in one run, 610 resumed with the restart and
// 890 with the check moved out of reach in the resumed call, so the
// resumed count may exceed the single one by half of it). One thread: the
// counts are deterministic; the bound on the resumed count is the case's
// share of the single run over it plus the nodes of the first call. The final point is checked against the
// model file.
TEST_F(Road, ResumedSearchKeepsItsRootWork) {
  struct Case {
    const char *name;
    int preind;
    int64_t stop;
    int64_t budget;  // hidden 2116, the node count of the first restart check (0: automatic)
    double slack;    // share of the single run's count the resumed one may exceed it by
  };
  const Case cases[] = {{"vpm2", 1, 50, 0, 1.0},   {"vpm2", 1, 400, 0, 1.0},     {"vpm2", 0, 50, 0, 1.0},
                        {"p0201", 1, 20, 0, 1.0},  {"l152lav", 1, 50, 0, 0.25}, {"vpm2", 1, 50, 100, 0.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " PREIND " << c.preind << " stop " << c.stop << " budget "
                                    << c.budget);
    double opt = 0;
    if (!read_miplib(c.name, &opt)) GTEST_SKIP() << "MIPLIB data not found: " << c.name;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetlongparam(env, PRM_RESTART_NODES, c.budget), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int64_t single = VNTgetnodecnt(env, lp);
    ASSERT_GT(single, c.stop);
    ASSERT_TRUE(read_miplib(c.name, &opt));
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, c.stop), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s1 = VNTgetstat(env, lp);
    ASSERT_TRUE(s1 == 105 || s1 == 106) << s1;
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s2 = VNTgetstat(env, lp);
    EXPECT_TRUE(s2 == 101 || s2 == 102) << s2;
    EXPECT_LE(VNTgetnodecnt(env, lp), single + int64_t(c.slack * double(single)) + c.stop);
    EXPECT_NEAR(objval(), opt, 1e-6 * std::fabs(opt) + 1e-6);
    ASSERT_NO_FATAL_FAILURE(check_against_file(c.name));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, PRM_RESTART_NODES, 0), 0);
  }
}

// The resumed search on four threads. Deterministic: the stopped call and
// the resumed one take the same nodes in every run, and together not more
// than twice one call's (on four threads or on one, whichever took more:
// the count of a four-worker search swings with the order in which its
// nodes meet the incumbent, vpm2 without presolve from 354 to 810 nodes
// with the way the nodes are dealt). Opportunistic: the answer only. Both
// reach the published optimum at a point the model file accepts. (Without
// presolve, whose resumed search ResumedSearchKeepsItsRootWork checks on
// one thread in every build: RoadRestart.ResumedSearchOnFourThreadsWithoutPresolve.)
void Road::expect_resumed_search_on_four_threads(const char *name, int preind, int64_t stop) {
  for (const bool det : {true, false}) {
    SCOPED_TRACE(testing::Message() << name << " PREIND " << preind << " stop " << stop
                                    << (det ? " deterministic" : " opportunistic"));
    double opt = 0;
    if (!read_miplib(name, &opt)) GTEST_SKIP() << "MIPLIB data not found: " << name;
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int64_t single1 = VNTgetnodecnt(env, lp);
    ASSERT_TRUE(read_miplib(name, &opt));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 4), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, det ? 1 : -1), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int64_t single = std::max<int64_t>(VNTgetnodecnt(env, lp), single1);
    int64_t counts[2][2] = {};
    for (int run = 0; run < (det ? 2 : 1); ++run) {
      ASSERT_TRUE(read_miplib(name, &opt));
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, stop), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int s1 = VNTgetstat(env, lp);
      counts[run][0] = VNTgetnodecnt(env, lp);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 9223372036800000000LL), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      counts[run][1] = VNTgetnodecnt(env, lp);
      const int s2 = VNTgetstat(env, lp);
      EXPECT_TRUE(s2 == 101 || s2 == 102) << s2;
      EXPECT_NEAR(objval(), opt, 1e-6 * std::fabs(opt) + 1e-6);
      ASSERT_NO_FATAL_FAILURE(check_against_file(name));
      if (!det) continue;
      // (An opportunistic search may finish before the limit.)
      EXPECT_TRUE(s1 == 105 || s1 == 106) << s1;
      EXPECT_LE(counts[run][1], 2 * single + stop);
    }
    if (det) {
      EXPECT_EQ(counts[0][0], counts[1][0]);
      EXPECT_EQ(counts[0][1], counts[1][1]);
    }
  }
}

TEST_F(Road, ResumedSearchOnFourThreads) {
  expect_resumed_search_on_four_threads("vpm2", 1, 50);
  if (HasFatalFailure() || IsSkipped()) return;
  expect_resumed_search_on_four_threads("p0201", 1, 20);
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// Restarts: REPEATPRESOLVE 3 presolves again after the root and keeps the
// optimum; 0 never restarts. The iteration total counts both passes.
// (With the heuristics on, their sub-MIPs at the root run roads of their
// own, which must leave the restart of the outer search standing.)
TEST_P(RoadMiplib, RepeatedPresolveKeepsTheOptimum) {
  const std::pair<int, bool> cases[] = {{3, false}, {0, false}, {3, true}};
  for (const auto &[repeat, heur] : cases) {
    SCOPED_TRACE(testing::Message() << "REPEATPRESOLVE " << repeat << " heuristics " << heur);
    double opt = 0;
    if (!read_miplib(GetParam(), &opt)) GTEST_SKIP() << "MIPLIB data not found: " << GetParam();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, repeat), 0);
    // Without root cuts (and heuristics unless asked for), which may
    // settle the root.
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, heur ? 0 : -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, heur ? 0 : -1), 0);
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const std::string l = log();
    const bool again = l.find("\nRepeating presolve.\n") != std::string::npos;
    // None of these roots is integral: mode 3 restarts once.
    EXPECT_EQ(again, repeat == 3);
    EXPECT_EQ(again, l.find("Represolve time = ") != std::string::npos);
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == 101 || s == 102) << s;
    EXPECT_NEAR(objval(), opt, 1e-6 * std::fabs(opt) + 1e-6);
    ASSERT_NO_FATAL_FAILURE(check_x());
    int v = 0;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_REPEATPRESOLVE, &v), 0);
    EXPECT_EQ(v, repeat);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, -1), 0);
  }
}

// The first incumbent (a run stopped by INTSOLLIM 1) comes with heuristics
// at their default frequency no later than with HEURFREQ -1, and passes the
// feasibility check either way.
TEST_P(RoadMiplib, FirstIncumbentNotLaterWithHeuristics) {
  int nodes[2] = {0, 0};
  const int64_t freqs[] = {0, -1};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(freqs[k]);
    double opt = 0;
    if (!read_miplib(GetParam(), &opt)) GTEST_SKIP() << "MIPLIB data not found: " << GetParam();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, freqs[k]), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == 101 || s == 102 || s == 104) << s;
    ASSERT_NO_FATAL_FAILURE(check_x());
    nodes[k] = VNTgetnodecnt(env, lp);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_LE(nodes[0], nodes[1]);
}

INSTANTIATE_TEST_SUITE_P(Models, RoadMiplib,
                         ::testing::Values("p0033", "gr4x6", "stein27", "p0201", "p0282", "egout", "misc03"));

// Without presolve a model with ranged rows is searched on presolve's copy
// without reductions (its range columns plain columns): the enumerated
// optimum (rows [r - w, r] enumerated as two rows), x inside every range, and
// a search stopped at its root keeps that copy for the next call.
TEST_F(Road, RangedRowsWithoutPresolveSearchTheCopy) {
  std::mt19937 g(14);
  std::uniform_int_distribution<int> width(0, 6);
  int stopped = 0;
  for (int rep = 0; rep < 10; ++rep) {
    SCOPED_TRACE(rep);
    const Milp m = rep % 2 ? general(g) : knapsack(g);
    Milp twin = m;
    std::vector<double> w(m.rows.size(), -1);
    for (size_t i = 0; i < m.rows.size(); ++i) {
      if (m.sense[i] != 'L') continue;
      w[i] = width(g) + 0.5;
      twin.rows.push_back(m.rows[i]);
      twin.sense += 'G';
      twin.rhs.push_back(m.rhs[i] - w[i]);
    }
    const double best = brute_force(twin);
    for (const int nodelim : {-1, 0}) {
      load(m);
      for (int i = 0; i < int(w.size()); ++i) {
        if (w[size_t(i)] < 0) continue;
        const char R = 'R';
        const double rng = -w[size_t(i)];
        ASSERT_EQ(VNTchgsense(env, lp, 1, &i, &R), 0);
        ASSERT_EQ(VNTchgrngval(env, lp, 1, &i, &rng), 0);
      }
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
      if (nodelim == 0) {
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CUTPASS, -1), 0);
      }
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int s = VNTgetstat(env, lp);
      if (nodelim == 0) {
        ASSERT_EQ(VNTsetdefaults(env), 0);
        // Stopped before the proof: the copy stays, with no range column.
        if (s == 106 || s == 105) {
          ++stopped;
          ASSERT_NE(lp->presolve, nullptr);
          ASSERT_NE(lp->presolve->reduced, nullptr);
          const lpdata *rd = lp->presolve->reduced->lpdata;
          EXPECT_EQ(rd->ncolsext, rd->ncols);
          EXPECT_EQ(rd->ncols, lp->lpdata->ncolsext);
        }
        continue;
      }
      if (best >= 1e75) {
        EXPECT_EQ(s, 103);
        continue;
      }
      ASSERT_EQ(s, 101);
      EXPECT_NEAR(objval(), best, 1e-6 * (1 + std::fabs(best)));
      const int n = VNTgetnumcols(env, lp);
      std::vector<double> x(size_t(n), 0.0);
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      for (size_t i = 0; i < m.rows.size(); ++i) {
        double a = 0;
        for (size_t k = 0; k < size_t(n); ++k) a += m.rows[i][k] * x[k];
        if (m.sense[i] == 'G') {
          EXPECT_GE(a, m.rhs[i] - 1e-6) << i;
          continue;
        }
        EXPECT_LE(a, m.rhs[i] + 1e-6) << i;
        if (w[i] >= 0) {
          EXPECT_GE(a, m.rhs[i] - w[i] - 1e-6) << i;
        }
      }
    }
  }
  EXPECT_GT(stopped, 0);
}

// Lazy constraints: the lazy lines, REDUCE and PRELINEAR read back, and a
// lazy constraint that cuts off the relaxation's optimum is respected.
TEST_F(Road, LazyConstraints) {
  // max 5x + 4y + 3z, 2x + 3y + z <= 5, binaries; lazy x + y <= 1 cuts off
  // the optimum (x = y = 1, z = 0: 9) without it.
  Milp m;
  m.obj = {5, 4, 3};
  m.lb = {0, 0, 0};
  m.ub = {1, 1, 1};
  m.types = "BBB";
  m.rows = {{2, 3, 1}};
  m.sense = "L";
  m.rhs = {5};
  m.objsen = -1;
  Milp with_row = m;
  with_row.rows.push_back({1, 1, 0});
  with_row.sense += 'L';
  with_row.rhs.push_back(1);
  const double best = brute_force(with_row);
  ASSERT_LT(best, brute_force(m));
  struct Case {
    int reduce, prelinear;
    bool header, dual, nonlinear;
  } cases[] = {{3, 1, true, true, true}, {3, 0, true, true, false}, {1, 1, true, false, true},
               {1, 0, false, false, false}, {2, 0, true, true, false}};
  for (const Case &c : cases) {
    for (int preind : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "REDUCE " << c.reduce << " PRELINEAR " << c.prelinear << " PREIND "
                                      << preind);
      load(m);
      int beg = 0, ind[] = {0, 1};
      double val[] = {1, 1}, rhs = 1;
      char sense = 'L';
      ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, &rhs, &sense, &beg, ind, val, nullptr), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PRELINEAR, c.prelinear), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      results.clear();
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const std::string l = log();
      EXPECT_EQ(l.find("Lazy constraint(s) or lazy constraint callback is present.\n") != std::string::npos,
                c.header);
      EXPECT_EQ(l.find("    Disabling dual reductions (VNT_PARAM_REDUCE) in presolve.\n") != std::string::npos,
                c.dual);
      EXPECT_EQ(l.find("    Disabling non-linear reductions (VNT_PARAM_PRELINEAR) in presolve.\n") !=
                    std::string::npos,
                c.nonlinear);
      int v = -1;
      ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_REDUCE, &v), 0);
      EXPECT_EQ(v, c.reduce);
      ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_PRELINEAR, &v), 0);
      EXPECT_EQ(v, c.prelinear);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      EXPECT_NEAR(objval(), best, 1e-9);
      std::vector<double> x(3);
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
      EXPECT_LE(x[0] + x[1], 1 + 1e-9);
      EXPECT_EQ(VNTgetnumrows(env, lp), 1);
    }
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// SOS fixing at the root on the bounds of the search: members the forced
// members of a set rule out are fixed at 0, contradictions end the solve
// with 103 before any LP; presolve on and off agree.
TEST_F(Road, SosFixingAtTheRoot) {
  struct sos_case {
    char type;
    std::vector<int> forced;  // positions with lower bound 1
    int status;
    double obj;  // minimum of -sum x
  };
  const sos_case cases[] = {
      {'2', {1, 4}, 103, 0},   // two members that are not neighbours
      {'2', {0, 1, 2}, 103, 0},  // three members
      {'1', {2, 3}, 103, 0},   // two members of a type-1 set
      {'1', {2}, 101, -10},    // the forced member alone
      {'2', {2, 3}, 101, -20},  // two neighbours
      {'2', {5}, 101, -20},    // the last member and its neighbour
  };
  for (const sos_case &c : cases) {
    for (int preind : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "type " << c.type << " first forced " << c.forced[0] << " PREIND " << preind);
      int st = 0;
      if (lp) VNTfreeprob(env, &lp);
      lp = VNTcreateprob(env, &st, "sos");
      ASSERT_EQ(st, 0);
      std::vector<double> obj(7, -1.0), lb(7, 0.0), ub(7, 10.0);
      obj[6] = 0.0;
      ub[6] = 1.0;
      for (int p : c.forced) lb[size_t(p)] = 1.0;
      const std::string types = "CCCCCCB";
      ASSERT_EQ(VNTnewcols(env, lp, 7, obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
      const int beg = 0;
      const std::vector<int> ind{0, 1, 2, 3, 4, 5, 6};
      const std::vector<double> val(7, 1.0);
      const double rhs = 100;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 7, &rhs, "L", &beg, ind.data(), val.data(), nullptr, nullptr), 0);
      const int sbeg = 0;
      const std::vector<double> wt{1, 2, 3, 4, 5, 6};
      ASSERT_EQ(VNTaddsos(env, lp, 1, 6, &c.type, &sbeg, ind.data(), wt.data(), nullptr), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int s = VNTgetstat(env, lp);
      if (c.status == VNTMIP_INFEASIBLE) {
        EXPECT_TRUE(s == 103 || s == 119) << s;
        // Decided before any LP.
        EXPECT_EQ(VNTgetmipitcnt(env, lp), 0);
        continue;
      }
      EXPECT_EQ(s, c.status);
      EXPECT_NEAR(objval(), c.obj, 1e-9);
      ASSERT_NO_FATAL_FAILURE(check_x());
    }
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// Restarts from the search: stein27's tree grows until the restart decision
// of branch and cut presolves the problem again. The optimum and the
// incumbent of the first pass are kept, the node and iteration totals count
// both passes, REPEATPRESOLVE 0 (or hidden 2116 -1) never restarts, and the
// settings the restart retunes read back as the user left them.
// Defined with the generated models below.
Milp multi_knapsack(unsigned seed, int n, int rows, bool fix_last);

class RoadRestart : public Road {
 protected:
  // A generated knapsack whose search may restart after its root (the
  // automatic restart check after 20 nodes), searched on one thread without
  // cuts and heuristics to a gap of 0.
  void load_restartable_knapsack(unsigned seed) {
    load(multi_knapsack(seed, 40, 3, false));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, PRM_RESTART_NODES, 20), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
  }
  // The node and iteration counts of the last node-log line before the
  // restart, or false without one.
  static bool counts_before_restart(const std::string &l, long *nodes, long *its) {
    const size_t at = l.find("\nRepeating presolve.\n");
    if (at == std::string::npos) return false;
    size_t end = l.rfind('\n', at - 1);
    while (end != std::string::npos && end > 0) {
      const size_t begin = l.rfind('\n', end - 1);
      const std::string line = l.substr(begin + 1, end - begin - 1);
      std::vector<std::string> f;
      for (size_t p = 0; p < line.size();) {
        const size_t q = line.find_first_not_of(' ', p);
        if (q == std::string::npos) break;
        const size_t e = line.find(' ', q);
        f.push_back(line.substr(q, e == std::string::npos ? std::string::npos : e - q));
        p = e == std::string::npos ? line.size() : e;
      }
      if (f.size() >= 7 && f[0].find_first_not_of("0123456789") == std::string::npos &&
          f.back().back() == '%') {
        *nodes = std::stol(f[0]);
        *its = std::stol(f[f.size() - 2]);
        return true;
      }
      if (begin == std::string::npos) break;
      end = begin;
    }
    return false;
  }
};

// A maximising multi-knapsack over n binaries: values 10-60, weights 20-60,
// each capacity a third of its row's weights, drawn from the seed (values
// first, then the rows). With fix_last the last column is fixed at 1 by its
// bounds (presolve removes it, so a reduced problem is searched).
Milp multi_knapsack(unsigned seed, int n, int rows, bool fix_last) {
  std::mt19937 g(seed);
  std::uniform_int_distribution<int> w(20, 60), v(10, 60);
  Milp m;
  m.objsen = -1;
  for (int j = 0; j < n; ++j) {
    m.obj.push_back(v(g));
    m.lb.push_back(fix_last && j == n - 1 ? 1 : 0);
    m.ub.push_back(1);
  }
  m.types.assign(size_t(n), 'B');
  for (int i = 0; i < rows; ++i) {
    std::vector<double> r;
    double sum = 0;
    for (int j = 0; j < n; ++j) r.push_back(w(g)), sum += r.back();
    m.rows.push_back(r);
    m.sense.push_back('L');
    m.rhs.push_back(std::floor(sum / 3));
  }
  return m;
}

// What the search of a first pass runs with, seen from the informational
// callback: the variable selection of the searched problem's context and
// hidden 2144 (the heuristics' work share), at the first call.
struct first_pass_seen {
  vntlp *lp = nullptr;
  vntenv *env = nullptr;
  int calls = 0;
  int varsel = -1;
  double heur_budget_scale = -1;
  double last_heur_budget_scale = -1;  // at the last call
  // LP presolve switches at the calls made once nodes were processed.
  int tree_calls = 0;
  int tree_preind_max = -1, tree_aggind_max = -1;
};

int VNTAPI first_pass_cb(VNTCENVptr, void *, int, void *handle) {
  auto *s = static_cast<first_pass_seen *>(handle);
  const vntlp *q = s->lp->presolve && s->lp->presolve->reduced ? s->lp->presolve->reduced : s->lp;
  if (!q->mip || !q->mip->searchctx) return 0;
  if (s->calls++ == 0) {
    s->varsel = q->mip->searchctx->varsel;
    s->heur_budget_scale = s->env->mip->HEUR_BUDGET_SCALE;
  }
  s->last_heur_budget_scale = s->env->mip->HEUR_BUDGET_SCALE;
  if (q->mip->searchctx->node_count > 0) {
    ++s->tree_calls;
    s->tree_preind_max = std::max<int>(s->tree_preind_max, int(s->env->gen->PREIND));
    s->tree_aggind_max = std::max<int>(s->tree_aggind_max, int(s->env->gen->AGGIND));
  }
  return 0;
}

// Generated multi-knapsacks with a restart check every 20 nodes (hidden
// 2116), no cuts and no heuristics, so that trees grow: the search restarts
// on some of them, and every one ends at the optimum of REPEATPRESOLVE 0
// (which never restarts) with x feasible. The first pass lowers hidden
// 2144 to 0.25; the restart from the search puts it back to its default,
// and so does the end of the call.
TEST_F(Road, GeneratedKnapsacksRestartFromTheSearchAndKeepTheOptimum) {
  int restarted = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Milp m = multi_knapsack(seed, 40, 3, false);
    double best = 0;
    for (int repeat : {0, -1}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " REPEATPRESOLVE " << repeat);
      load(m);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, repeat), 0);
      ASSERT_EQ(VNTsetlongparam(env, PRM_RESTART_NODES, 20), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
      results.clear();
      first_pass_seen seen;
      seen.lp = lp;
      seen.env = env;
      ASSERT_EQ(VNTsetinfocallbackfunc(env, first_pass_cb, &seen), 0);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
      const bool again = log().find("\nRepeating presolve.\n") != std::string::npos;
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      if (seen.calls > 0) {
        EXPECT_EQ(seen.heur_budget_scale, 0.25);
        EXPECT_EQ(seen.last_heur_budget_scale, again ? 1.0 : 0.25);
      }
      double heur_budget_scale = 0;
      ASSERT_EQ(VNTgetdblparam(env, PRM_HEUR_BUDGET_SCALE, &heur_budget_scale), 0);
      EXPECT_EQ(heur_budget_scale, 1.0);
      ASSERT_NO_FATAL_FAILURE(check_x());
      if (repeat == 0) {
        EXPECT_FALSE(again);
        best = objval();
      } else {
        restarted += again;
        EXPECT_NEAR(objval(), best, 1e-9);
      }
    }
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_GT(restarted, 0);
}

// The solution count of the node log's status lines is the total of the
// optimization: after "Repeating presolve." it goes on from the solutions
// of the earlier passes (it read 0 while the first pass's incumbent stood).
// On the generated multi-knapsacks the root heuristics find incumbents and
// the root restarts; a status line follows every tenth printed line
// (MIPINTERVAL 1).
TEST_F(Road, SolutionCountOfTheNodeLogGoesOnAfterARestart) {
  auto counts = [](const std::string &l, size_t from, size_t to) {
    std::vector<long> v;
    const std::string key = ", solutions = ";
    for (size_t at = l.find(key, from); at != std::string::npos && at < to; at = l.find(key, at + 1))
      v.push_back(std::stol(l.substr(at + key.size())));
    return v;
  };
  int checked = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    load(multi_knapsack(seed, 40, 3, false));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_MIPINTERVAL, 1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    const std::string l = log();
    const size_t restart = l.find("\nRepeating presolve.\n");
    if (restart == std::string::npos) continue;
    // The incumbent lines of the first pass ('*' in the first column).
    long incumbents = 0;
    for (size_t at = l.find("\n*"); at != std::string::npos && at < restart; at = l.find("\n*", at + 1)) ++incumbents;
    const std::vector<long> before = counts(l, 0, restart), after = counts(l, restart, std::string::npos);
    if (incumbents == 0 || after.empty()) continue;
    ++checked;
    EXPECT_GE(after.front(), incumbents) << l;
    if (!before.empty()) {
      EXPECT_GE(after.front(), before.back()) << l;
    }
    for (size_t i = 1; i < after.size(); ++i) EXPECT_GE(after[i], after[i - 1]) << l;
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_GT(checked, 0);
}

TEST_F(RoadRestart, SearchRestartKeepsTheOptimum) {
  struct setting {
    int repeat;
    int64_t restart_nodes;
    bool restarts;
  };
  // Hidden 2116 at 20 checks for a restart after 20 nodes (the default
  // budget leaves the decision to the search's progress, which on stein27
  // depends on every change of the node LPs' path).
  const setting cases[] = {{-1, 20, true}, {0, 20, false}, {-1, -1, false}};
  for (const setting &c : cases) {
    SCOPED_TRACE(testing::Message() << "REPEATPRESOLVE " << c.repeat << " hidden 2116 " << c.restart_nodes);
    double opt = 0;
    if (!read_miplib("stein27", &opt)) GTEST_SKIP() << "MIPLIB data not found: stein27";
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, c.repeat), 0);
    ASSERT_EQ(VNTsetlongparam(env, PRM_RESTART_NODES, c.restart_nodes), 0);
    // Pseudo-cost branching, which the first pass keeps when the user asks
    // for it: with it the search on stein27 asks for a restart; with the
    // pseudo reduced costs of VARSEL 0 it ends without one.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, 2), 0);
    // A user's value among the retuned settings stays; the others keep
    // their defaults.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIRCUTS, 2), 0);
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const std::string l = log();
    const bool again = l.find("\nRepeating presolve.\n") != std::string::npos;
    EXPECT_EQ(again, c.restarts);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    EXPECT_NEAR(objval(), opt, 1e-9);
    ASSERT_NO_FATAL_FAILURE(check_x());
    // One banner: the pass after the restart prints none.
    size_t banners = 0;
    for (size_t p = l.find("MIP search method:"); p != std::string::npos; p = l.find("MIP search method:", p + 1))
      ++banners;
    EXPECT_EQ(banners, 1u);
    if (again) {
      long n1 = 0, i1 = 0;
      ASSERT_TRUE(counts_before_restart(l, &n1, &i1)) << l;
      EXPECT_GT(VNTgetnodecnt(env, lp), n1);
      EXPECT_GT(VNTgetmipitcnt(env, lp), i1);
    }
    VNTINT v = 0;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_MIRCUTS, &v), 0);
    EXPECT_EQ(v, 2);
    const int ints[] = {VNT_PARAM_PROBE, VNT_PARAM_FRACCUTS, VNT_PARAM_FLOWCOVERS, VNT_PARAM_AGGCUTLIM,
                        VNT_PARAM_STARTALG, VNT_PARAM_COEREDIND, VNT_PARAM_PRESLVND, 2135, 2132, 2092, 2141};
    for (int p : ints) {
      VNTINT def = 0, lo = 0, hi = 0;
      ASSERT_EQ(VNTinfointparam(env, p, &def, &lo, &hi), 0);
      ASSERT_EQ(VNTgetintparam(env, p, &v), 0);
      EXPECT_EQ(v, def) << p;
    }
    for (int p : {VNT_PARAM_CUTPASS, VNT_PARAM_RINSHEUR, 2117}) {
      VNTLONG def = 0, lo = 0, hi = 0, w = 0;
      ASSERT_EQ(VNTinfolongparam(env, p, &def, &lo, &hi), 0);
      ASSERT_EQ(VNTgetlongparam(env, p, &w), 0);
      EXPECT_EQ(w, def) << p;
    }
    double d = 0;
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_CUTSFACTOR, &d), 0);
    EXPECT_EQ(d, 4.0);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
}

// The automatic restart check between the root cut rounds. On bell5 more
// than a quarter of the columns are fixed after the root LP: under the
// automatic mode (REPEATPRESOLVE -1) the cut loop ends there for the
// restart and logs no round line before "Repeating presolve.", where the
// restart after the root (REPEATPRESOLVE 1) runs its rounds first. Both
// reach the optimum on record, the point checked by the file's own reader,
// on one and several threads.
TEST_F(RoadRestart, RestartCheckBetweenTheRootRounds) {
  const std::string dir = vanto_data_dir();
  double opt = 0;
  if (!read_miplib("bell5", &opt)) GTEST_SKIP() << "MIPLIB data not found: bell5";
  const mps_model model = mps_read(dir + "/miplib/bell5.mps");
  ASSERT_TRUE(model.error.empty()) << model.error;
  // Root lines ("0 0" in the node and left columns) before the restart.
  auto rounds_before_restart = [](const std::string &l) {
    const size_t at = l.find("\nRepeating presolve.\n");
    int count = 0;
    for (size_t p = 0; p < at;) {
      const size_t e = l.find('\n', p);
      const std::string line = l.substr(p, e - p);
      int node = -1, left = -1;
      char more = 0;
      if (line.find('*') == std::string::npos && std::sscanf(line.c_str(), "%d %d %c", &node, &left, &more) == 3 &&
          node == 0 && left == 0)
        ++count;
      if (e == std::string::npos) break;
      p = e + 1;
    }
    return count;
  };
  for (int threads : std::vector<int>{1, 4}) {
    int rounds[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const int repeat = k == 0 ? -1 : 1;
      SCOPED_TRACE(testing::Message() << "REPEATPRESOLVE " << repeat << ", threads " << threads);
      ASSERT_TRUE(read_miplib("bell5", &opt));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, repeat), 0);
      results.clear();
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const std::string l = log();
      ASSERT_NE(l.find("\nRepeating presolve.\n"), std::string::npos) << l;
      rounds[k] = rounds_before_restart(l);
      const int s = VNTgetstat(env, lp);
      EXPECT_TRUE(s == 101 || s == 102) << s;
      std::vector<double> x(model.obj.size());
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
      EXPECT_NEAR(model.objective(x.data()), opt, 1e-4 * std::fabs(opt));
      EXPECT_LE(model.violation(x.data()), 1e-6);
      EXPECT_LE(model.fractionality(x.data()), 1e-5);
    }
    EXPECT_EQ(rounds[0], 0);
    EXPECT_GT(rounds[1], 0);
  }
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// A first pass of the dynamic search on a presolved problem branches by
// pseudo reduced costs (4) where VARSEL is 0, and lowers hidden 2144 to
// 0.25 where it has its default; a user's VARSEL or 2144 stays, the
// traditional search, hidden 2116 -1 and a search without presolve change
// nothing, and REPEATPRESOLVE 0 (no restart, but a search that could be
// presolved again) changes both. Every setting reads back as the user left
// it, and every run reaches the same optimum.
TEST_F(RoadRestart, FirstPassOfARestartableSearch) {
  // A multi-knapsack with a column fixed by its bounds (presolve removes
  // it, so a reduced problem is searched).
  const Milp m = multi_knapsack(3, 31, 3, true);
  struct Case {
    const char *name;
    int varsel, mipsearch, preind, repeat;
    int64_t restart_nodes;
    double heur_budget_scale;
    int seen_varsel;
    double seen_heur_budget_scale;
  };
  const Case cases[] = {
      {"defaults", 0, 0, 1, -1, 0, 1.0, 4, 0.25},
      {"user VARSEL 2", 2, 0, 1, -1, 0, 1.0, 2, 0.25},
      {"user hidden 2144", 0, 0, 1, -1, 0, 0.5, 4, 0.5},
      {"REPEATPRESOLVE 0", 0, 0, 1, 0, 0, 1.0, 4, 0.25},
      {"traditional search", 0, 1, 1, -1, 0, 1.0, 2, 1.0},
      {"hidden 2116 -1", 0, 0, 1, -1, -1, 1.0, 2, 1.0},
      {"no presolve", 0, 0, 0, -1, 0, 1.0, 2, 1.0},
  };
  double best = 0;
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    load(m);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, c.varsel), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPSEARCH, c.mipsearch), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, c.repeat), 0);
    ASSERT_EQ(VNTsetlongparam(env, PRM_RESTART_NODES, c.restart_nodes), 0);
    ASSERT_EQ(VNTsetdblparam(env, PRM_HEUR_BUDGET_SCALE, c.heur_budget_scale), 0);
    // Cut rounds call the stop test at the root already.
    first_pass_seen seen;
    seen.lp = lp;
    seen.env = env;
    ASSERT_EQ(VNTsetinfocallbackfunc(env, first_pass_cb, &seen), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    ASSERT_NO_FATAL_FAILURE(check_x());
    if (first) best = objval(), first = false;
    EXPECT_NEAR(objval(), best, 1e-9);
    ASSERT_GT(seen.calls, 0);
    EXPECT_EQ(seen.varsel, c.seen_varsel);
    EXPECT_EQ(seen.heur_budget_scale, c.seen_heur_budget_scale);
    VNTINT v = -1;
    double d = -1;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_VARSEL, &v), 0);
    EXPECT_EQ(v, c.varsel);
    ASSERT_EQ(VNTgetdblparam(env, PRM_HEUR_BUDGET_SCALE, &d), 0);
    EXPECT_EQ(d, c.heur_budget_scale);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
}

// The LPs of the search after the root run without LP presolve (PREIND and
// AGGIND 0) unless node-LP presolve is asked for by hidden 2088 or the node
// LPs go to the barrier (SUBALG 4); the user's values read back after the
// call, and the optimum is the same in every case.
TEST_F(RoadRestart, SearchAfterTheRootRunsWithoutLpPresolve) {
  const Milp m = multi_knapsack(5, 24, 3, false);
  struct Case {
    const char *name;
    int preind, aggind, nodelp_presolve, subalg;
    int seen;  // PREIND and AGGIND in the tree
  };
  const Case cases[] = {
      {"defaults", 1, -1, 0, 0, 0},
      {"no presolve", 0, 0, 0, 0, 0},
      {"node-LP presolve", 1, -1, 1, 0, 1},
      {"barrier at the nodes", 1, -1, 0, 4, 1},
  };
  double best = 0;
  bool first = true;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    load(m);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AGGIND, c.aggind), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_NODELP_PRESOLVE, c.nodelp_presolve), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SUBALG, c.subalg), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
    first_pass_seen seen;
    seen.lp = lp;
    seen.env = env;
    ASSERT_EQ(VNTsetinfocallbackfunc(env, first_pass_cb, &seen), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    ASSERT_NO_FATAL_FAILURE(check_x());
    if (first) best = objval(), first = false;
    EXPECT_NEAR(objval(), best, 1e-9);
    ASSERT_GT(seen.tree_calls, 0);
    EXPECT_EQ(seen.tree_preind_max, c.seen);
    EXPECT_EQ(seen.tree_aggind_max, c.seen);
    VNTINT v = -2;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_PREIND, &v), 0);
    EXPECT_EQ(v, c.preind);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_AGGIND, &v), 0);
    EXPECT_EQ(v, c.aggind);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
}

// The best bounds the informational callback reports (user sense), by
// pass: before the restart and after it. With stop_second the first call
// of the second pass's search stops it.
struct pass_bounds {
  std::vector<double> seen[2];
  bool stop_second = false;
};

int VNTAPI pass_bound_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle) {
  auto *p = static_cast<pass_bounds *>(handle);
  double b = 0;
  const int pass = std::min(mip_road_restart_count(env), 1);
  // (Calls from the repeated presolve know no bound.)
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_REMAINING, &b) != 0) return 0;
  p->seen[pass].push_back(b);
  return p->stop_second && pass == 1;
}

// A restart from the search carries the bound of the first pass into the
// second: from its root on, the second pass reports no bound weaker than
// the last one of the first pass, nor one past the optimum (of a search
// that never restarts), and neither does VNTgetbestobjval when the second
// pass is stopped at its first callback, nor the next call that goes on
// with that pass. Maximisation and minimisation, with and without an
// objective constant (the fixed last column presolve removes).
TEST_F(RoadRestart, SecondPassStartsFromTheFirstPassBound) {
  struct Case {
    const char *name;
    int objsen;
    bool fix_last;
  };
  const Case cases[] = {
      {"maximise", -1, false},
      {"maximise, objective constant", -1, true},
      {"minimise", 1, false},
      {"minimise, objective constant", 1, true},
  };
  for (const Case &c : cases) {
    int restarted = 0;
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE(testing::Message() << c.name << ", seed " << seed);
      Milp m = multi_knapsack(seed, 40, 3, c.fix_last);
      if (c.objsen > 0) {
        for (double &v : m.obj) v = -v;
        m.objsen = 1;
      }
      // Runs the model with restart checks every 20 nodes, no cuts and no
      // heuristics (trees grow), the bounds of the informational callback
      // into *pb.
      const auto optimize = [&](int repeat, pass_bounds *pb) {
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REPEATPRESOLVE, repeat), 0);
        ASSERT_EQ(VNTsetlongparam(env, PRM_RESTART_NODES, 20), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
        ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
        ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
        ASSERT_EQ(VNTsetinfocallbackfunc(env, pass_bound_cb, pb), 0);
        results.clear();
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
        ASSERT_EQ(VNTsetdefaults(env), 0);
      };
      const auto run = [&](int repeat, pass_bounds *pb) {
        load(m);
        optimize(repeat, pb);
      };
      pass_bounds never, pb, stopped;
      ASSERT_NO_FATAL_FAILURE(run(0, &never));
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      const double opt = objval();
      ASSERT_NO_FATAL_FAILURE(run(-1, &pb));
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      EXPECT_NEAR(objval(), opt, 1e-9);
      ASSERT_NO_FATAL_FAILURE(check_x());
      if (pb.seen[0].empty() || pb.seen[1].empty()) continue;
      ++restarted;
      // In the minimisation form: no lower than the first pass's last
      // bound, no higher than the optimum.
      const double s = c.objsen;
      const double b0 = s * pb.seen[0].back();
      const double tol = 1e-6 * std::max(1.0, std::fabs(b0));
      double lo = 1e75, hi = -1e75;
      for (double v : pb.seen[1]) lo = std::min(lo, s * v), hi = std::max(hi, s * v);
      EXPECT_GE(lo, b0 - tol);
      EXPECT_LE(hi, s * opt + tol);
      // Stopped where the second pass has only its root.
      stopped.stop_second = true;
      ASSERT_NO_FATAL_FAILURE(run(-1, &stopped));
      ASSERT_EQ(stopped.seen[1].size(), 1u);
      // (With or without a solution found by then.)
      const int ls = VNTgetstat(env, lp);
      EXPECT_TRUE(ls == 113 || ls == 114) << ls;
      double bb = 0;
      ASSERT_EQ(VNTgetbestobjval(env, lp, &bb), 0);
      EXPECT_GE(s * bb, b0 - tol);
      EXPECT_LE(s * bb, s * opt + tol);
      // The next call goes on with the search of the second pass, from
      // that bound, to the optimum.
      pass_bounds resumed;
      ASSERT_NO_FATAL_FAILURE(optimize(-1, &resumed));
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      EXPECT_NEAR(objval(), opt, 1e-9);
      ASSERT_NO_FATAL_FAILURE(check_x());
      lo = 1e75;
      for (const std::vector<double> &seen : resumed.seen)
        for (double v : seen) lo = std::min(lo, s * v);
      EXPECT_GE(lo, b0 - tol);
    }
    EXPECT_GE(restarted, 2) << c.name;
  }
}

// The node and iteration counts the informational callback reads in one
// call.
struct progress_counts {
  std::vector<int64_t> nodes, iterations;
};
progress_counts *g_counts = nullptr;
int VNTAPI record_counts(VNTCENVptr env, void *cbdata, int wherefrom, void *) {
  int64_t n = -1, i = -1;
  if (g_counts && wherefrom == VNT_CALLBACK_MIP &&
      VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_NODE_COUNT_LONG, &n) == 0 &&
      VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MIP_ITERATIONS_LONG, &i) == 0) {
    g_counts->nodes.push_back(n);
    g_counts->iterations.push_back(i);
  }
  return 0;
}

// A solve of lp with the informational callback reading the counts: they
// never go back, start from (at least) the given counts and end within the
// solve's final counts.
progress_counts solve_reading_counts(VNTENVptr env, VNTLPptr lp, int64_t nodes0, int64_t its0) {
  progress_counts c;
  g_counts = &c;
  EXPECT_EQ(VNTsetinfocallbackfunc(env, record_counts, nullptr), 0);
  EXPECT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
  g_counts = nullptr;
  const int64_t nodes = VNTgetnodecnt(env, lp), its = VNTgetmipitcnt(env, lp);
  EXPECT_FALSE(c.nodes.empty());
  for (size_t k = 0; k < c.nodes.size(); ++k) {
    EXPECT_GE(c.nodes[k], k == 0 ? nodes0 : c.nodes[k - 1]) << "call " << k;
    EXPECT_LE(c.nodes[k], nodes) << "call " << k;
    EXPECT_GE(c.iterations[k], k == 0 ? its0 : c.iterations[k - 1]) << "call " << k;
    EXPECT_LE(c.iterations[k], its) << "call " << k;
  }
  return c;
}

// The node limit holds for all passes of a search that restarts: the pass
// after the restart gets what the first left of it, and the user's value is
// back after the call. The informational callback's node and iteration
// counts go on across the restart (the iterations started again from the
// pass's own). A second call with a larger limit goes on from the tree the
// limit left: every pass counts once, so the counts go on from the first
// call's and stay within the second's, and the incumbent's node is within
// them (the nodes of the pass before the restart were counted twice there,
// and the count ran past the call's final count of 60).
TEST_F(RoadRestart, NodeLimitCountsEveryPass) {
  const int64_t limit = 30;
  int limited = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    ASSERT_NO_FATAL_FAILURE(load_restartable_knapsack(seed));
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, limit), 0);
    results.clear();
    solve_reading_counts(env, lp, 0, 0);
    const bool again = log().find("\nRepeating presolve.\n") != std::string::npos;
    const int stat = VNTgetstat(env, lp);
    EXPECT_LE(VNTgetnodecnt(env, lp), limit);
    VNTLONG v = 0;
    ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_NODELIM, &v), 0);
    EXPECT_EQ(v, limit);
    if (again && (stat == VNTMIP_NODE_LIM_FEAS || stat == VNTMIP_NODE_LIM_INFEAS)) {
      ++limited;
      const int64_t first = VNTgetnodecnt(env, lp);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 2 * limit), 0);
      solve_reading_counts(env, lp, first, VNTgetmipitcnt(env, lp));
      const int64_t second = VNTgetnodecnt(env, lp);
      EXPECT_GT(second, first);
      EXPECT_LE(second, 2 * limit);
      double z = 0;
      if (VNTgetobjval(env, lp, &z) == 0) {
        EXPECT_LE(VNTgetnodeint(env, lp), second);
      }
    }
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
  EXPECT_GT(limited, 0);
}

// The search's iteration limit (hidden 2133) holds for all passes of a
// search that restarts, as the node limit does: the pass after the restart
// counts on from the iterations of the passes before (it started from 0:
// seed 9 at a limit of 57 ran to the optimum in 76 iterations). Limits at
// a half and three quarters of the unlimited run's iterations.
TEST_F(RoadRestart, IterationLimitCountsEveryPass) {
  int restarted = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    auto solve = [&](int64_t limit) {
      ASSERT_NO_FATAL_FAILURE(load_restartable_knapsack(seed));
      ASSERT_EQ(VNTsetlongparam(env, PRM_MIP_ITLIM, limit), 0);
      results.clear();
      ASSERT_EQ(VNTmipopt(env, lp), 0);
    };
    ASSERT_NO_FATAL_FAILURE(solve(9223372036800000000LL));
    if (log().find("\nRepeating presolve.\n") == std::string::npos) continue;
    const int64_t total = VNTgetmipitcnt(env, lp);
    for (int64_t limit : {total / 2, 3 * total / 4}) {
      SCOPED_TRACE(testing::Message() << "limit " << limit << " of " << total);
      ASSERT_NO_FATAL_FAILURE(solve(limit));
      if (log().find("\nRepeating presolve.\n") == std::string::npos) continue;
      ++restarted;
      const int stat = VNTgetstat(env, lp);
      EXPECT_TRUE(stat == VNTMIP_ITER_LIM_FEAS || stat == VNTMIP_ITER_LIM_INFEAS) << stat;
      EXPECT_LE(VNTgetmipitcnt(env, lp), limit);
    }
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
  EXPECT_GT(restarted, 0);
}

TEST_F(RoadRestart, ResumedSearchOnFourThreadsWithoutPresolve) {
  expect_resumed_search_on_four_threads("vpm2", 0, 50);
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

// Polishing: the PolishAfter condition, POLISHTIME after a node limit, time
// running out, and nothing to polish.
class RoadPolish : public Road {
 protected:
  bool stein(double *opt) { return read_miplib("stein27", opt); }
};

TEST_F(RoadPolish, PolishAfterNodeContinuesToTheEnd) {
  double opt = 0;
  if (!stein(&opt)) GTEST_SKIP() << "MIPLIB data not found";
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_POLISHAFTERNODE, 100), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  const std::string l = log();
  EXPECT_NE(l.find("\nStarting condition for polishing reached (PolishAfterNode).\nStarting solution polishing.\n\n"),
            std::string::npos)
      << l;
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  EXPECT_NEAR(objval(), opt, 1e-6);
  EXPECT_GT(VNTgetnodecnt(env, lp), 100);
  VNTLONG v = 0;
  ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_POLISHAFTERNODE, &v), 0);
  EXPECT_EQ(v, 100);
}

// POLISHAFTERTIME 0: the first incumbent (found at the root by the
// heuristics, or at a node with them off) moves the search's deadline to the
// start, branch and bound stops there and polishing runs the search to its
// end under the user's time limit; the parameter keeps its value.
TEST_F(RoadPolish, PolishAfterTimeStopsTheSearchAndPolishes) {
  struct Case {
    const char *name;
    bool heuristics;
  } cases[] = {{"heuristics on", true}, {"heuristics off", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double opt = 0;
    if (!stein(&opt)) GTEST_SKIP() << "MIPLIB data not found";
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHAFTERTIME, 0.0), 0);
    if (!c.heuristics) {
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FPHEUR, -1), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_RINSHEUR, -1), 0);
    }
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const std::string l = log();
    EXPECT_NE(l.find("\nStarting condition for polishing reached (PolishAfterTime).\nStarting solution polishing.\n\n"),
              std::string::npos)
        << l;
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    EXPECT_NEAR(objval(), opt, 1e-6);
    ASSERT_NO_FATAL_FAILURE(check_x());
    double v = -1;
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_POLISHAFTERTIME, &v), 0);
    EXPECT_EQ(v, 0.0);
  }
}

TEST_F(RoadPolish, PolishTimeAfterANodeLimit) {
  struct Case {
    double polishtime;
    const char *spend;
    int status;  // 0: finished (101)
  } cases[] = {{60, "Spending an additional 60 seconds polishing solution.\n\n", 101},
               {1e-9, "Spending an additional 0 seconds polishing solution.\n\n", 105}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.polishtime);
    double opt = 0;
    if (!stein(&opt)) GTEST_SKIP() << "MIPLIB data not found";
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 50), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, c.polishtime), 0);
    results.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const std::string l = log();
    EXPECT_NE(l.find(std::string("\nNode limit exceeded.\n") + c.spend), std::string::npos) << l;
    EXPECT_EQ(VNTgetstat(env, lp), c.status);
    if (c.status == VNTMIP_OPTIMAL) {
      EXPECT_NEAR(objval(), opt, 1e-6);
    }
    ASSERT_NO_FATAL_FAILURE(check_x());
    VNTLONG nl = 0;
    ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_NODELIM, &nl), 0);
    EXPECT_EQ(nl, 50);
    ASSERT_EQ(VNTsetdefaults(env), 0);
  }
}

TEST_F(RoadPolish, NothingToPolish) {
  // Infeasible for integers, feasible for the LP (2x - 2y = 1: no integer
  // point has an odd left side; the bounds are wide enough that bound
  // propagation does not run them dry at the root); a node limit of 0 stops
  // before any solution, so nothing can be polished. (Three binaries with
  // pairwise conflicts and a cover row are proved infeasible at the root
  // now: their clique gives x1 + x2 + x3 <= 1.)
  Milp m;
  m.obj = {1, 1};
  m.lb = {0, 0};
  m.ub = {1e6, 1e6};
  m.types = "II";
  m.rows = {{2, -2}};
  m.sense = "E";
  m.rhs = {1};
  load(m);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  // No root cut proves the model infeasible before the node limit stops.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 5), 0);
  results.clear();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_NE(log().find("\nPolishing requested, but no solution to polish.\n\n"), std::string::npos) << log();
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_FAIL_INFEAS);
  ASSERT_EQ(VNTsetdefaults(env), 0);
}

}  // namespace
