// Crossover: a start of primal values and duals without a basis (the
// optimum of an LP moved into the interior) is turned into a basis by the
// primal or dual crossover, and the simplex that follows ends at the
// optimum; the logs, the counters and the memory-failure path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "mem.h"
#include "optimal_tsv.h"
#include "predicates.h"
#include "test_data_dir.h"

namespace {

// A start in the user's terms.
struct user_start {
  std::vector<double> x, pi, dj;
};

// The point x moved into the interior of its bounds by the fraction theta
// (towards the middle of a finite box, away from a single finite bound).
std::vector<double> interior(const std::vector<double> &x, const std::vector<double> &lb, const std::vector<double> &ub,
                             double theta) {
  std::vector<double> out(x);
  for (size_t j = 0; j < x.size(); ++j) {
    const bool haslb = lb[j] > -INF, hasub = ub[j] < INF;
    if (haslb && hasub)
      out[j] = x[j] + theta * (0.5 * (lb[j] + ub[j]) - x[j]);
    else if (haslb)
      out[j] = x[j] + theta * (1 + std::fabs(x[j]));
    else if (hasub)
      out[j] = x[j] - theta * (1 + std::fabs(x[j]));
  }
  return out;
}

int64_t cross_moves(VNTENVptr env, VNTLPptr lp) {
  return int64_t(VNTgetcrossppushcnt(env, lp)) + VNTgetcrosspexchcnt(env, lp) + VNTgetcrossdpushcnt(env, lp) +
         VNTgetcrossdexchcnt(env, lp);
}

using optimizer = int (*)(VNTENVptr, VNTLPptr);

struct method_case {
  const char *name;
  optimizer run;
  const char *banner;  // the crossover's first log line
  const char *first;   // the side its first phase reports
};

const method_case kMethods[] = {
    {"primal", VNTprimopt, "\nPrimal crossover.\n", "  Primal:  "},
    {"dual", VNTdualopt, "\nDual crossover.\n", "  Dual:  "},
};

class Crossover : public LpOptTest {
 protected:
  // The optimum of p (dual simplex from scratch) as a start, moved into
  // the interior.
  user_start optimum_start(const dense_lp &p, int scaind) {
    reload(p, scaind);
    EXPECT_EQ(VNTdualopt(env, lp), 0);
    const user_soln u = read_solution(env, lp, p);
    return {interior(u.x, p.lb, p.ub, 1e-3), u.pi, u.dj};
  }
};

// Every optimal LP of the shared table, scaled and unscaled, through both
// crossovers: the optimum with a KKT-checked solution, a basis of one
// variable per row, the banner and the phase lines in the log.
TEST_F(Crossover, TableLpsReachTheOptimumThroughBothCrossovers) {
  for (const dense_lp &p : lp_table()) {
    if (p.status != 1 || p.obj.empty() || p.rhs.empty()) continue;
    for (int scaind : {-1, 0}) {
      for (const method_case &mc : kMethods) {
        SCOPED_TRACE(p.name + " " + mc.name + " scaind " + std::to_string(scaind));
        const user_start s = optimum_start(p, scaind);
        reload(p, scaind);
        ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
        results.clear();
        ASSERT_EQ(mc.run(env, lp), 0);
        EXPECT_EQ(VNTgetstat(env, lp), 1);
        const user_soln u = read_solution(env, lp, p);
        EXPECT_NEAR(u.obj, p.objval, 1e-6 * (1 + std::fabs(p.objval)));
        expect_kkt(p, u);
        expect_one_basic_per_row(env, lp, int(p.obj.size()), int(p.rhs.size()));
        EXPECT_NE(results.find(mc.banner), std::string::npos) << results;
        EXPECT_NE(results.find(mc.first), std::string::npos) << results;
      }
    }
  }
}

// Without duals (or without x) there is no crossover.
TEST_F(Crossover, NeedsBothPrimalAndDualValues) {
  const dense_lp p = lp_table().front();
  const user_start s = optimum_start(p, 0);
  for (const method_case &mc : kMethods) {
    reload(p, 0);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, nullptr, nullptr), 0);
    results.clear();
    ASSERT_EQ(mc.run(env, lp), 0);
    EXPECT_EQ(results.find("crossover."), std::string::npos) << mc.name;
    EXPECT_EQ(cross_moves(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), 1);
  }
}

// The display parameter 0 silences every crossover line.
TEST_F(Crossover, SilentWithoutDisplay) {
  const dense_lp p = lp_table().front();
  const user_start s = optimum_start(p, 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
  for (const method_case &mc : kMethods) {
    reload(p, 0);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
    results.clear();
    ASSERT_EQ(mc.run(env, lp), 0);
    EXPECT_EQ(results, "") << mc.name;
    EXPECT_EQ(VNTgetstat(env, lp), 1);
  }
}

// An LP callback that asks to stop is asked after the first move of a
// phase: the phase ends there (its point saved as the start), the rest of
// the crossover is skipped, and the simplex that follows still solves.
struct phase_stop {
  int where = 0;
  int calls = 0;
};
int stop_in_phase(VNTCENVptr, void *, int wherefrom, void *handle) {
  auto *c = static_cast<phase_stop *>(handle);
  if (wherefrom != c->where) return 0;
  ++c->calls;
  return 1;
}

TEST_F(Crossover, CallbackStopsAPhaseAfterItsFirstMove) {
  struct stop_case {
    optimizer run;
    int where;
    const char *fixing;  // the first phase's opening line
  };
  const stop_case kCases[] = {{VNTprimopt, VNT_CALLBACK_PRIMAL_CROSSOVER, "  Primal:  Fixing "},
                              {VNTdualopt, VNT_CALLBACK_DUAL_CROSSOVER, "  Dual:  Fixing "}};
  int stopped = 0;
  for (const dense_lp &p : lp_table()) {
    if (p.status != 1 || p.obj.empty() || p.rhs.empty()) continue;
    for (const stop_case &sc : kCases) {
      SCOPED_TRACE(p.name);
      const user_start s = optimum_start(p, 0);
      reload(p, 0);
      ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
      phase_stop c;
      c.where = sc.where;
      ASSERT_EQ(VNTsetlpcallbackfunc(env, stop_in_phase, &c), 0);
      results.clear();
      ASSERT_EQ(sc.run(env, lp), 0);
      ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
      EXPECT_EQ(VNTgetstat(env, lp), 1);
      if (results.find(sc.fixing) == std::string::npos) {
        EXPECT_EQ(c.calls, 0);
        continue;
      }
      ++stopped;
      EXPECT_EQ(c.calls, 1);
      EXPECT_EQ(cross_moves(env, lp), 1) << results;
    }
  }
  EXPECT_GE(stopped, 2);  // the cases that exercise a stop (the others have no first phase)
}

// A crossover whose work arrays cannot be had says so on the warning
// channel and the simplex still solves from the superbasis; every other
// failing allocation ends the solve with 1001 or is absorbed, and the
// user's start stays.
TEST_F(Crossover, MemoryFailureSkipsTheCrossover) {
  const dense_lp p = lp_table().front();
  const user_start s = optimum_start(p, 0);
  for (const method_case &mc : kMethods) {
    bool seen = false;
    for (int64_t k = 1; k < 2000 && !seen; ++k) {
      reload(p, 0);
      ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, s.x.data(), nullptr, s.dj.data(), s.pi.data()), 0);
      warnings.clear();
      mem_test_fail_at(k);
      const int st = mc.run(env, lp);
      const bool hit = mem_test_alloc_count() >= k;
      mem_test_fail_at(0);
      ASSERT_TRUE(hit) << mc.name << ": no allocation " << k << " failed before the message";
      ASSERT_TRUE(st == 0 || st == 1001) << st;
      seen = warnings.find("Not enough memory for standard crossover.\n") != std::string::npos;
      if (seen) {
        EXPECT_EQ(st, 0);
        EXPECT_EQ(VNTgetstat(env, lp), 1);
        const user_soln u = read_solution(env, lp, p);
        EXPECT_NEAR(u.obj, p.objval, 1e-6 * (1 + std::fabs(p.objval)));
      }
      // A solve that failed leaves the user's start for the next one.
      EXPECT_TRUE(st == 0 || prob_has_start_x(lp)) << mc.name << " allocation " << k;
    }
    EXPECT_TRUE(seen) << mc.name;
  }
  errors.clear();
}

// Netlib LPs from the shared data: the optimum moved into the interior,
// then both crossovers reach the catalogue's optimum and count their moves.
class CrossoverNetlib : public LpOptTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CrossoverNetlib, ReachesTheCatalogueOptimum) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data folder not found (set VANTO_DATA_DIR)";
  const std::string name = GetParam();
  const std::vector<optimal_row> rows = read_optimal_tsv(dir);
  auto it =
      std::find_if(rows.begin(), rows.end(), [&](const optimal_row &r) { return r.set == "netlib" && r.name == name; });
  if (it == rows.end()) GTEST_SKIP() << name << " is not in the catalogue";
  const std::string file = dir + "/" + it->file;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), 1);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
  std::vector<double> x(nn), dj(nn), pi(mm), lb(nn), ub(nn);
  ASSERT_EQ(VNTsolution(env, lp, nullptr, nullptr, x.data(), pi.data(), nullptr, dj.data()), 0);
  ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  const std::vector<double> start = interior(x, lb, ub, 1e-3);
  for (const method_case &mc : kMethods) {
    SCOPED_TRACE(name + " " + mc.name);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, name.c_str());
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    // x and pi only: the reduced costs follow from pi.
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, start.data(), nullptr, nullptr, pi.data()), 0);
    results.clear();
    ASSERT_EQ(mc.run(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), 1);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, it->optimum(), 1e-6 * (1 + std::fabs(it->optimum())));
    EXPECT_NE(results.find(mc.banner), std::string::npos) << results;
    EXPECT_NE(results.find("  Primal:  "), std::string::npos) << results;
    EXPECT_NE(results.find("  Dual:  "), std::string::npos) << results;
    // From a start this near the optimum the simplex has little left to do.
    EXPECT_LE(VNTgetitcnt(env, lp), m / 2) << results;
    EXPECT_GT(cross_moves(env, lp), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Small, CrossoverNetlib,
                         ::testing::Values("afiro", "sc50a", "adlittle", "scagr25", "ship04s", "israel", "boeing1"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
