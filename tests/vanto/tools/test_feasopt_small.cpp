// FeasOpt on small LPs whose cheapest relaxation is known by hand: the
// element and group forms, the argument checks, feasible inputs, ranged
// rows in phase two, the parameters and the phase files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/param.h"
#include "feasopt_test_util.h"

namespace {

using namespace feasopt_test;

// Rows and bounds of a two-column LP, min c'x.
struct small_lp {
  std::vector<double> obj, lb, ub;
  std::vector<double> rhs, rng;
  std::string sense;
  std::vector<std::vector<double>> rows;  // dense, one per row
};

class FeasoptSmall : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    lp = VNTcreateprob(env, &st, "small");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  void load(const small_lp &d) {
    const int n = int(d.obj.size()), m = int(d.rhs.size());
    std::vector<int> beg(sz(n)), cnt(sz(n)), ind;
    std::vector<double> val;
    for (int j = 0; j < n; ++j) {
      beg[sz(j)] = int(ind.size());
      for (int i = 0; i < m; ++i)
        if (d.rows[sz(i)][sz(j)] != 0.0) ind.push_back(i), val.push_back(d.rows[sz(i)][sz(j)]);
      cnt[sz(j)] = int(ind.size()) - beg[sz(j)];
    }
    ASSERT_EQ(VNTcopylp(env, lp, n, m, VNT_MIN, d.obj.data(), d.rhs.data(), d.sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), d.lb.data(), d.ub.data(), d.rng.empty() ? nullptr : d.rng.data()),
              0);
  }
  // One file per test: ctest runs the tests of this fixture in parallel.
  std::string text() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return lp_text(env, lp, ::testing::TempDir() + "feasopt_small_" + name + ".lp");
  }
  double objval() {
    double v = NAN;
    EXPECT_EQ(VNTgetobjval(env, lp, &v), 0);
    return v;
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

// x + y <= 1 and x + y >= 3 over [0, 10]^2, min x + 2y: the first row is
// off by 2.
small_lp two_rows() { return {{1, 2}, {0, 0}, {10, 10}, {1, 3}, {}, "LG", {{1, 1}, {1, 1}}}; }

TEST_F(FeasoptSmall, OneRowOffByTwo) {
  load(two_rows());
  const std::string before = text();
  const double rowpref[] = {1.0, 0.0};
  struct {
    int mode;
    int stat;
    double obj;  // mode 0: the relaxation; mode 1: the own objective at x = 3, y = 0
    int dfeas;
  } cases[] = {{0, VNT_STAT_FEASIBLE_RELAXED_SUM, 2.0, 0}, {1, VNT_STAT_OPTIMAL_RELAXED_SUM, 3.0, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, c.mode), 0);
    ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(VNTgetstat(env, lp), c.stat);
    EXPECT_NEAR(objval(), c.obj, 1e-9);
    EXPECT_EQ(VNTgetmethod(env, lp), VNT_ALG_FEASOPT);
    int pfeas = -1, dfeas = -1;
    ASSERT_EQ(VNTsolninfo(env, lp, nullptr, nullptr, &pfeas, &dfeas), 0);
    EXPECT_EQ(pfeas, 0);
    EXPECT_EQ(dfeas, c.dfeas);
    const std::vector<double> x = get_x(env, lp);
    EXPECT_NEAR(row_violation(env, lp, x), 2.0, 1e-9);
    std::vector<double> slack(2);
    ASSERT_EQ(VNTgetslack(env, lp, slack.data(), 0, 1), 0);
    EXPECT_NEAR(slack[0], 1.0 - (x[0] + x[1]), 1e-9);
    EXPECT_EQ(text(), before);
    EXPECT_EQ(VNTgetnumcols(env, lp), 2);
    EXPECT_EQ(VNTgetnumrows(env, lp), 2);
  }
}

TEST_F(FeasoptSmall, PreferenceWeightsTheRelaxation) {
  // Both rows relaxable; relaxing row 1 down by 2 costs 2 / 4.
  load(two_rows());
  const double rowpref[] = {1.0, 4.0};
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 0.5, 1e-9);
}

TEST_F(FeasoptSmall, BoundsOnly) {
  // x + y >= 3 with x <= 1, y <= 1 and y >= -inf: only x's upper bound may
  // move (y's upper bound has preference 0, its lower bound is infinite).
  small_lp d{{1, 1}, {0, -1e20}, {1, 1}, {3}, {}, "G", {{1, 1}}};
  load(d);
  const std::string before = text();
  const double lbpref[] = {1.0, 1.0}, ubpref[] = {0.5, 0.0};
  ASSERT_EQ(VNTfeasopt(env, lp, nullptr, nullptr, lbpref, ubpref), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 2.0, 1e-9);  // x to 2 at 1/0.5 per unit
  const std::vector<double> x = get_x(env, lp);
  EXPECT_NEAR(x[0], 2.0, 1e-9);
  EXPECT_EQ(text(), before);
}

// 2 <= x + y <= 3 with x, y in [2, 10], min -x: the activity is at least 4.
small_lp ranged() { return {{-1, 0}, {2, 2}, {10, 10}, {2}, {1}, "R", {{1, 1}}}; }

TEST_F(FeasoptSmall, RangesOnly) {
  load(ranged());
  const double rangepref[] = {1.0}, rowpref[] = {1.0};
  // The far end of the range moves up by 1; the row's own side (its
  // right-hand side, moving down) does not help.
  ASSERT_EQ(VNTfeasopt(env, lp, nullptr, rangepref, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE_RELAXED_SUM);
  EXPECT_NEAR(objval(), 1.0, 1e-9);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
}

TEST_F(FeasoptSmall, RangedRowKeepsItsRangeInPhaseTwo) {
  load(ranged());
  const std::string before = text();
  const double rangepref[] = {1.0};
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, 1), 0);
  ASSERT_EQ(VNTfeasopt(env, lp, nullptr, rangepref, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL_RELAXED_SUM);
  // Activity 4 at the cheapest relaxation; min -x puts x at 2, y at 2.
  EXPECT_NEAR(objval(), -2.0, 1e-9);
  EXPECT_EQ(text(), before);
  double rng = 0.0;
  ASSERT_EQ(VNTgetrngval(env, lp, &rng, 0, 0), 0);
  EXPECT_EQ(rng, 1.0);
}

TEST_F(FeasoptSmall, FeasibleRangedPointIsUnrelaxedFeasible) {
  // 2 <= x + y <= 5 with x, y in [0, 10]: the point lies strictly inside the
  // range and passes the unrelaxed test.
  small_lp d = ranged();
  d.lb = {0, 0};
  d.rng = {3};
  d.obj = {1, 1};
  load(d);
  const double rowpref[] = {1.0};
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE);
  const std::vector<double> x = get_x(env, lp);
  EXPECT_NEAR(objval(), x[0] + x[1], 1e-9);
}

TEST_F(FeasoptSmall, FeasibleInput) {
  small_lp d = two_rows();
  d.rhs = {5, 3};
  load(d);
  const double rowpref[] = {1.0, 1.0};
  // Without a solution: phase one finds nothing to relax, status 23 with the
  // own objective of the point.
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_FEASIBLE);
  const std::vector<double> x = get_x(env, lp);
  EXPECT_NEAR(row_violation(env, lp, x), 0.0, 1e-9);
  EXPECT_NEAR(objval(), x[0] + 2 * x[1], 1e-9);
  // With a feasible solution and ADVIND 1: mode 0 leaves it alone, mode 1
  // re-solves it.
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  const int method = VNTgetmethod(env, lp);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_EQ(VNTgetmethod(env, lp), method);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, 1), 0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  EXPECT_NEAR(objval(), 3.0, 1e-9);
}

TEST_F(FeasoptSmall, NothingRelaxableKeepsTheOptimizerStatus) {
  load(two_rows());
  const std::string before = text();
  ASSERT_EQ(VNTfeasopt(env, lp, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  EXPECT_EQ(text(), before);
  ASSERT_EQ(VNTfeasoptext(env, lp, 1, 1, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
}

TEST_F(FeasoptSmall, GroupForm) {
  // Group 0 (preference 0) is skipped; group 1 holds row 0 and x's upper
  // bound with preference 0.25: row 0 moves by 2 at a cost of 4 per unit.
  small_lp d = two_rows();
  load(d);
  const std::string before = text();
  const double pref[] = {0.0, 0.25, -1.0};
  const int beg[] = {0, 1, 3};
  const int ind[] = {1, 0, 0, 1};
  const char kind[] = {VNT_CON_LINEAR, VNT_CON_LINEAR, VNT_CON_UPPER_BOUND, VNT_CON_LOWER_BOUND};
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
    ASSERT_EQ(VNTfeasoptext(env, lp, 3, 4, pref, beg, ind, kind), 0);
    EXPECT_EQ(VNTgetstat(env, lp), mode == 0 ? VNT_STAT_FEASIBLE_RELAXED_SUM : VNT_STAT_OPTIMAL_RELAXED_SUM);
    EXPECT_NEAR(objval(), mode == 0 ? 8.0 : 3.0, 1e-9);
    EXPECT_EQ(text(), before);
  }
  // The 64-bit member.
  const VNTLONG lbeg[] = {0, 1, 3};
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, 0), 0);
  ASSERT_EQ(VNTLfeasoptext(env, lp, 3, 4, pref, lbeg, ind, kind), 0);
  EXPECT_NEAR(objval(), 8.0, 1e-9);
  // Without member kinds every member is a row.
  const double pref1[] = {1.0};
  const int beg1[] = {0};
  const int rows[] = {0, 1};
  ASSERT_EQ(VNTfeasoptext(env, lp, 1, 2, pref1, beg1, rows, nullptr), 0);
  EXPECT_NEAR(objval(), 2.0, 1e-9);
}

// The installed start carries the basis of the relaxation problem to the
// caller's columns and rows, in the element form and in the group form
// (where the relaxation columns of the members and the group's measure
// column stand for the group): x + y <= 1, x + y >= 3 and x - y >= 2 with
// only the first two relaxable; min x + 2y. The two rows move by 2 in
// all; a row that the point violates is basic, and the count of basic
// statuses is the row count. In mode 1 the point is x = 2, y = 0 (each row
// moved by 1), whose basis is unique: x and rows 0 and 1 basic.
TEST_F(FeasoptSmall, BasisOnTheCallersRows) {
  load({{1, 2}, {0, 0}, {10, 10}, {1, 3, 2}, {}, "LGG", {{1, 1}, {1, 1}, {1, -1}}});
  const double rowpref[] = {1.0, 1.0, 0.0};
  const double gp = 1.0;
  const int gbeg = 0, rows[] = {0, 1};
  for (bool group : {false, true}) {
    for (int mode : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << (group ? "group" : "element") << " mode " << mode);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, mode), 0);
      if (group) ASSERT_EQ(VNTfeasoptext(env, lp, 1, 2, &gp, &gbeg, rows, nullptr), 0);
      else ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
      EXPECT_NEAR(objval(), 2.0, 1e-9);
      const std::vector<double> x = get_x(env, lp);
      int cs[2] = {-1, -1}, rs[3] = {-1, -1, -1};
      ASSERT_EQ(VNTgetbase(env, lp, cs, rs), 0);
      if (x[0] + x[1] > 1.0 + 1e-9) {
        EXPECT_EQ(rs[0], VNT_BASIC);
      }
      if (x[0] + x[1] < 3.0 - 1e-9) {
        EXPECT_EQ(rs[1], VNT_BASIC);
      }
      int basic = 0;
      for (int v : cs) basic += v == VNT_BASIC;
      for (int v : rs) basic += v == VNT_BASIC;
      EXPECT_EQ(basic, 3);
      if (mode == 1) {
        EXPECT_NEAR(x[0], 2.0, 1e-9);
        EXPECT_EQ(cs[0], VNT_BASIC);
        EXPECT_EQ(cs[1], VNT_AT_LOWER);
        EXPECT_NE(rs[2], VNT_BASIC);
      }
    }
  }
}

TEST_F(FeasoptSmall, ArgumentChecks) {
  load(two_rows());
  const std::string before = text();
  const double pref[] = {1.0, 1.0};
  const int beg[] = {0, 1};
  const int rows[] = {0, 1};
  const char lin[] = {VNT_CON_LINEAR, VNT_CON_LINEAR};
  // Named arrays, not compound literals: a compound literal in C++ ends with
  // its full expression, and the table's pointers would dangle in the loop.
  const char sos[] = {VNT_CON_LINEAR, VNT_CON_SOS}, kind12[] = {VNT_CON_LINEAR, 12};
  const int down[] = {1, 0}, past[] = {0, 3}, out[] = {0, 2}, twice[] = {0, 0};
  struct {
    const char *what;
    int datacheck;
    const int *beg;
    const int *ind;
    const char *kind;
    int want;
  } cases[] = {
      {"SOS member, no data check", 0, beg, rows, sos, 1212},
      {"SOS member, data check", 1, beg, rows, sos, 1212},
      {"kind 12", 0, beg, rows, kind12, 1212},
      {"descending begins", 1, down, rows, lin, 1226},
      {"begin past the members", 1, past, rows, lin, 1200},
      {"row index out of range", 1, beg, out, lin, 1200},
      {"member twice", 1, beg, twice, lin, 1222},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, c.datacheck), 0);
    EXPECT_EQ(VNTfeasoptext(env, lp, 2, 2, pref, c.beg, c.ind, c.kind), c.want);
    EXPECT_EQ(text(), before);
  }
  // A NaN preference with the data check on.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, 1), 0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double rowpref[] = {1.0, nan};
  EXPECT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), VNTERR_NAN);
  EXPECT_EQ(VNTfeasopt(env, lp, nullptr, nullptr, nullptr, rowpref), VNTERR_NAN);
  EXPECT_EQ(text(), before);
  // Handles are checked first.
  EXPECT_EQ(VNTfeasopt(env, nullptr, rowpref, nullptr, nullptr, nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTfeasopt(nullptr, lp, rowpref, nullptr, nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
}

TEST_F(FeasoptSmall, ParametersComeBack) {
  load(two_rows());
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_CUTUP, 17.0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJLLIM, -5.0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_INTSOLFILEPREFIX, "inc"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, 1), 0);
  const double rowpref[] = {1.0, 1.0};
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
  double v = 0.0;
  VNTINT i = -1;
  char prefix[512] = {};
  EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_CUTUP, &v), 0);
  EXPECT_EQ(v, 17.0);
  EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_OBJLLIM, &v), 0);
  EXPECT_EQ(v, -5.0);
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_ADVIND, &i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(VNTgetstrparam(env, VNT_PARAM_INTSOLFILEPREFIX, prefix), 0);
  EXPECT_STREQ(prefix, "inc");
}

TEST_F(FeasoptSmall, PhaseFiles) {
  load(two_rows());
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "feasopt_files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const double rowpref[] = {1.0, 1.0};
  struct {
    std::string param;
    int mode;
    std::vector<std::string> want;
  } cases[] = {
      {(dir / "a.lp").string(), 1, {"a_1.lp", "a_2.lp"}},
      {(dir / "b").string(), 1, {"b_1.lp", "b_2.lp"}},
      {(dir / "c.lp").string(), 0, {"c_1.lp"}},
      {".lp", 1, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.param);
    ASSERT_EQ(VNTsetstrparam(env, PRM_FEASOPT_FILE, c.param.c_str()), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, c.mode), 0);
    ASSERT_EQ(VNTfeasopt(env, lp, rowpref, nullptr, nullptr, nullptr), 0);
    for (const std::string &f : c.want) EXPECT_TRUE(fs::exists(dir / f)) << f;
  }
  size_t files = 0;
  for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 5u);
  fs::remove_all(dir);
}

}  // namespace
