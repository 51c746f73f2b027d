// The heuristics beside the root LP: the work ring, the fixing step of the
// feasibility sub-MIP, the feasibility sub-MIP in the search (its
// "Found feasible solution" line, the exclusions), deterministic repeats with
// two to four tasks, and on MIPLIB models the optima with and without tasks
// with every point they bring checked against the model. These run in the
// ThreadSanitizer stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "mipsearch/search_cutloop.h"
#include "genc/ind_presolve.h"
#include "heur/heur_fixture.h"
#include "heur/heur_beforelp.h"
#include "heur/heur_pointcheck.h"
#include "heur/heur_periodic.h"
#include "base/env.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_prop.h"
#include "mip/mip_state.h"
#include "optimal_tsv.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "regex_testutil.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"
#include "log_mask.h"

namespace {

void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

TEST(HeurBeforeLpRing, TakesTheSmallestKindFirstAndDropsNone) {
  beforelpring q;
  heur_blp_ring_init(&q, 1);
  EXPECT_GE(q.cap, 8);  // room for every kind, also with one task
  for (int k : {6, 5, 3, 2, 0, 3, 6}) heur_blp_ring_push(&q, k);
  std::vector<int> taken;
  for (int k = heur_blp_ring_take(&q); k != HEUR_BLP_END; k = heur_blp_ring_take(&q)) taken.push_back(k);
  EXPECT_EQ(taken, (std::vector<int>{0, 2, 3, 5, 6}));
  // A kind taken may be queued again; the ring keeps wrapping round.
  for (int round = 0; round < 40; ++round) {
    heur_blp_ring_push(&q, 5);
    heur_blp_ring_push(&q, 0);
    EXPECT_EQ(heur_blp_ring_take(&q), 0);
    EXPECT_EQ(heur_blp_ring_take(&q), 5);
  }
  EXPECT_EQ(heur_blp_ring_take(&q), HEUR_BLP_END);
}

class HeurFeasSub : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    lp = VNTcreateprob(env, &st, "feas");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // Columns with their types, bounds and objective; rows dense.
  void model(const std::string &types, const std::vector<double> &lb, const std::vector<double> &ub,
             const std::vector<double> &obj, const std::vector<std::vector<double>> &rows, const std::string &sense,
             const std::vector<double> &rhs) {
    const int n = int(types.size());
    for (int j = 0; j < n; ++j) {
      double c = obj[size_t(j)], l = lb[size_t(j)], u = ub[size_t(j)];
      char t = types[size_t(j)];
      ASSERT_EQ(VNTnewcols(env, lp, 1, &c, &l, &u, &t, nullptr), 0);
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (rows[i][size_t(j)] != 0) ind.push_back(j), val.push_back(rows[i][size_t(j)]);
      const int beg = 0;
      const char s = sense[i];
      const double r = rhs[i];
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &r, &s, &beg, ind.data(), val.data(), nullptr, nullptr),
                0);
    }
  }
  std::string marks(bool *fixed) {
    const int n = VNTgetnumcols(env, lp);
    std::vector<char> m(size_t(n) + 1, 0);
    std::vector<char> ct(static_cast<size_t>(n));
    EXPECT_EQ(VNTgetctype(env, lp, ct.data(), 0, n - 1), 0);
    *fixed = heur_feas_fixings(env, lp, ct.data(), m.data());
    std::string out;
    for (int j = 0; j < n; ++j) out += m[size_t(j)] ? m[size_t(j)] : '.';
    return out;
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST_F(HeurFeasSub, FixingsByActivityAndLocks) {
  const double inf = 1e20;
  const struct {
    const char *name;
    std::string types;
    std::vector<double> lb, ub, obj;
    std::vector<std::vector<double>> rows;
    std::string sense;
    std::vector<double> rhs;
    bool fixed;
    std::string marks;
  } cases[] = {
      // Every row holds with the integers at 0: all of them at 0 (their
      // lower bounds); the continuous column is never fixed.
      {"all at zero", "IIBC", {0, 0, 0, 0}, {5, 5, 1, 4}, {-1, -2, -3, 1},
       {{1, 1, 1, 1}, {2, 1, 3, 0}}, "LL", {2.5, 4.7}, true, "LLL."},
      // x0 in [1, 3] has two down-locks and no up-lock: U. Then the first
      // and last rows hold whatever x2 does (no longer constrained) and its
      // one up-lock in the 'L' row leaves it at L; x1 is in one row only and
      // not considered.
      {"locks decide", "III", {1, 0, 0}, {3, 2, 4}, {0, 0, 0},
       {{1, 0, 1}, {0, 1, 1}, {1, 0, -1}}, "GLG", {3, 4, -2}, true, "U.L"},
      // No locks left (both rows hold whatever happens): the objective
      // decides; x0 gains by going up (U), x1 costs nothing (L).
      {"objective without locks", "II", {1, 0}, {3, 2}, {-1, 0},
       {{1, 1}, {1, 1}}, "GL", {-10, 10}, true, "UL"},
      // x0 in [0, 4] in x0 + x1 = 4 with x1 in [1, 2]: neither bound of x0
      // is possible, so no column is fixed at all.
      {"no possible move", "II", {0, 1}, {4, 2}, {0, 0},
       {{1, 1}, {1, 1}}, "EL", {4, 10}, false, ".."},
      // x0 in [0, inf) may not go down, and its only move is towards its
      // infinite bound: no fixing either.
      {"only a move towards infinity", "II", {0, 1}, {inf, 2}, {0, 0},
       {{1, 1}, {1, 1}}, "LG", {100, 5}, false, ".."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "feas");
    ASSERT_NO_FATAL_FAILURE(model(c.types, c.lb, c.ub, c.obj, c.rows, c.sense, c.rhs));
    bool fixed = false;
    const std::string got = marks(&fixed);
    EXPECT_EQ(fixed, c.fixed);
    if (c.fixed) {
      EXPECT_EQ(got, c.marks);
    }
  }
}

// The feasibility sub-MIP called directly on a problem with a solver state
// of its own: with every integer at 0 feasible it offers the point with the
// problem's objective (not the zero objective of the sub-MIP), and the
// problem's bounds and objective, the parameters and the callbacks of the
// environment are as before; a semi-continuous column ends the run at once.
TEST_F(HeurFeasSub, OffersWithTheTrueObjectiveAndRestoresEverything) {
  for (bool semicont : {false, true}) {
    SCOPED_TRACE(semicont);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "feas");
    // min 3 x0 + x1 + y, x0 + x1 + y >= 1, x0 + 2 x1 <= 4: y >= 1 with the
    // integers at 0.
    ASSERT_NO_FATAL_FAILURE(model(semicont ? "IIS" : "IIC", {0, 0, 0}, {4, 4, 5}, {3, 1, 1}, {{1, 1, 1}, {1, 2, 0}},
                                  "GL", {1, 4}));
    // The solver state of a search of a copy: set up as a solve sets it up.
    VNTLPptr work = VNTcloneprob(env, lp, &st);
    ASSERT_NE(work, nullptr);
    mipstate *s = nullptr;
    ASSERT_EQ(heur_test_setup_state(env, work, &s), 0);
    ASSERT_EQ(mip_incumbent_objective(s->incumbent), 1e75);
    VNTX_CALLBACK_INCUMBENT *inc = [](VNTCENVptr, void *, int, void *, double, double *, int *, int *) -> int {
      return 0;
    };
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, inc, nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 3), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 77), 0);
    int limited = -1;
    EXPECT_EQ(heur_feas_submip(env, lp, s, 1, &limited), 0);
    EXPECT_EQ(limited, 0);
    // The store's objective: the problem's at the point (y >= 1), not 0.
    const double z = mip_incumbent_objective(s->incumbent);
    if (semicont) {
      EXPECT_EQ(z, 1e75);
    } else {
      EXPECT_GE(z, 1 - 1e-9);
      EXPECT_LE(z, 5 + 1e-9);
    }
    double lb[3], ub[3], obj[3];
    ASSERT_EQ(VNTgetlb(env, lp, lb, 0, 2), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub, 0, 2), 0);
    ASSERT_EQ(VNTgetobj(env, lp, obj, 0, 2), 0);
    EXPECT_EQ(std::vector<double>(ub, ub + 3), (std::vector<double>{4, 4, 5}));
    EXPECT_EQ(std::vector<double>(lb, lb + 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(std::vector<double>(obj, obj + 3), (std::vector<double>{3, 1, 1}));
    VNTINT v = 0;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_MIPDISPLAY, &v), 0);
    EXPECT_EQ(v, 3);
    VNTLONG nl = 0;
    ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_NODELIM, &nl), 0);
    EXPECT_EQ(nl, 77);
    VNTX_CALLBACK_INCUMBENT *got = nullptr;
    void *h = nullptr;
    VNTgetincumbentcallbackfunc(env, &got, &h);
    EXPECT_EQ(got, inc);
    EXPECT_EQ(lp->presolve, nullptr);
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
    VNTfreeprob(env, &work);
  }
}

// Three equality rows over six general integers in [0, 10] with one
// solution (1, 1, 1, 8, 6, 0): at 0 every row fails and so does every set
// of lower bounds, so nothing is fixed. Alone, presolve keeps all their 12
// nonzeros, more than half of the problem's: the sub-MIP is not solved (no
// node limit here) and nothing is offered. With two redundant rows of 6
// nonzeros each beside them the reduced problem keeps half: it is solved
// and its solution, mapped back, is offered.
TEST_F(HeurFeasSub, ReducedProblemSolvedOnlyWithAtMostHalfTheNonzeros) {
  for (int redundant : {0, 2}) {
    SCOPED_TRACE(redundant);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "feas");
    std::vector<std::vector<double>> rows{{3, 5, 7, 2, 0, 0}, {2, 3, 0, 0, 4, 5}, {0, 0, 4, 3, 2, 7}};
    std::string sense = "EEE";
    std::vector<double> rhs{31, 29, 40};
    for (int k = 0; k < redundant; ++k) {
      rows.push_back(std::vector<double>(6, 1.0));
      sense += 'L';
      rhs.push_back(100);
    }
    ASSERT_NO_FATAL_FAILURE(model("IIIIII", std::vector<double>(6, 0.0), std::vector<double>(6, 10.0),
                                  {1, 2, 3, 4, 5, 6}, rows, sense, rhs));
    VNTLPptr work = VNTcloneprob(env, lp, &st);
    ASSERT_NE(work, nullptr);
    mipstate *s = nullptr;
    ASSERT_EQ(heur_test_setup_state(env, work, &s), 0);
    bool fixed = true;
    marks(&fixed);
    EXPECT_FALSE(fixed);
    int limited = -1;
    EXPECT_EQ(heur_feas_submip(env, lp, s, 9223372036800000000LL, &limited), 0);
    EXPECT_EQ(limited, 0);
    ASSERT_EQ(mip_incumbent_exists(s->incumbent), redundant > 0);
    if (redundant > 0) {
      std::vector<double> x(6);
      ASSERT_EQ(mip_incumbent_copy_x(s->incumbent, x.data(), env_clock(env)), 0);
      const double sol[6] = {1, 1, 1, 8, 6, 0};
      for (int j = 0; j < 6; ++j) EXPECT_NEAR(x[size_t(j)], sol[j], 1e-6) << j;
      EXPECT_NEAR(mip_incumbent_objective(s->incumbent), 1 + 2 + 3 + 32 + 30, 1e-6);
    }
    VNTfreeprob(env, &work);
  }
}

// The node-LP kinds of a task on a problem with an indicator constraint
// (z = 1 -> x <= 2), called as a task calls them: min -20 z - x with x in
// [0, 10], x >= 1, x - z <= 9, 2 z + x >= 2 (rows that lock z downwards, so
// rounding takes z to 1). The point (1, 2) needs the node LP to hold the
// indicator as its big-M row: over the plain rows the LP answers x = 10,
// which the store refuses (rounding from the lower bounds then stores
// nothing). Every stored point satisfies the indicator and the rows and
// carries its own objective; the rounding kinds compute the row impacts of
// a state that has none.
TEST_F(HeurFeasSub, NodeLpKindsWorkWithIndicatorConstraints) {
  const struct {
    int kind;
    double objective;  // 0: any stored point
  } cases[] = {{HEUR_BLP_ROUND_LOW, 0}, {HEUR_BLP_ROUND_UP, -22}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "ind");
    ASSERT_NO_FATAL_FAILURE(
        model("BC", {0, 0}, {1, 10}, {-20, -1}, {{0, 1}, {-1, 1}, {2, 1}}, "GLG", {1, 9, 2}));
    const int lind = 1;
    const double lval = 1;
    ASSERT_EQ(VNTaddindconstr(env, lp, 0, 0, 1, 2.0, 'L', &lind, &lval, "ind"), 0);
    // The search works on the problem's internal set of indicators, made
    // from the problem with its pending additions merged.
    ASSERT_EQ(prob_cache_flush(env, lp), 0);
    ASSERT_EQ(ind_prepare_set(env, lp), 0);
    VNTLPptr owner = VNTcloneprob(env, lp, &st);
    ASSERT_NE(owner, nullptr);
    mipstate *s = nullptr;
    ASSERT_EQ(heur_test_setup_state(env, owner, &s), 0);
    mipbr_free_row_impacts(env, s);
    ASSERT_EQ(s->rowimpact, nullptr);
    VNTLPptr work = nullptr;
    int limited = -1;
    EXPECT_EQ(heur_beforelp_work(0, env, lp, s, c.kind, &limited, &work), 0);
    EXPECT_EQ(limited, 0);
    EXPECT_NE(s->rowimpact, nullptr);
    ASSERT_TRUE(mip_incumbent_has_x(s->incumbent));
    if (c.objective != 0) {
      EXPECT_NEAR(mip_incumbent_objective(s->incumbent), c.objective, 1e-9);
    }
    double x[2] = {0, 0};
    ASSERT_EQ(mip_incumbent_copy_x(s->incumbent, x, env_clock(env)), 0);
    EXPECT_TRUE(x[0] == 0 || x[0] == 1) << x[0];
    EXPECT_GE(x[1], 1 - 1e-9);
    EXPECT_LE(x[1] - x[0], 9 + 1e-9);
    EXPECT_GE(2 * x[0] + x[1], 2 - 1e-9);
    if (x[0] == 1) {
      EXPECT_LE(x[1], 2 + 1e-9);
    }
    EXPECT_NEAR(mip_incumbent_objective(s->incumbent), -20 * x[0] - x[1], 1e-9);
    heur_beforelp_work_free(env, &work);
    VNTfreeprob(env, &owner);
  }
}

// The implication sub-MIP kind runs only on a pure binary problem with a
// zero objective: a general integer column or a nonzero objective
// coefficient leaves it without doing anything (no working copy is made).
TEST_F(HeurFeasSub, ImplicationKindNeedsAZeroObjectiveBinaryProblem) {
  const struct {
    const char *name;
    std::string types;
    std::vector<double> obj;
    bool runs;
  } cases[] = {
      {"binary, zero objective", "BBB", {0, 0, 0}, true},
      {"a general integer", "BBI", {0, 0, 0}, false},
      {"an objective coefficient", "BBB", {0, 1e-6, 0}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "impl");
    ASSERT_NO_FATAL_FAILURE(model(c.types, {0, 0, 0}, {1, 1, 1}, c.obj, {{1, 1, 1}, {1, -1, 0}}, "GL", {1, 0}));
    VNTLPptr owner = VNTcloneprob(env, lp, &st);
    ASSERT_NE(owner, nullptr);
    mipstate *s = nullptr;
    ASSERT_EQ(heur_test_setup_state(env, owner, &s), 0);
    VNTLPptr work = nullptr;
    int limited = -1;
    EXPECT_EQ(heur_beforelp_work(0, env, lp, s, HEUR_BLP_IMPLSUB, &limited, &work), 0);
    EXPECT_EQ(limited, 0);
    EXPECT_EQ(work != nullptr, c.runs);
    if (!c.runs) {
      EXPECT_FALSE(mip_incumbent_exists(s->incumbent));
    }
    heur_beforelp_work_free(env, &work);
    VNTfreeprob(env, &owner);
  }
}

class HeurBeforeLp : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
    ASSERT_EQ(VNTaddfuncdest(env, r, &log, collect), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // max x0 + 2 x1 + 3 x2 + y: two rows that hold with the integers at 0,
  // so the feasibility sub-MIP fixes them there and presolve removes the
  // whole problem; the search finds the optimum 5.5 (x1 = x2 = 1, y = 0.5).
  void small() {
    int st = 0;
    lp = VNTcreateprob(env, &st, "small");
    ASSERT_EQ(st, 0);
    const double obj[4] = {1, 2, 3, 1}, lb[4] = {0, 0, 0, 0}, ub[4] = {3, 3, 3, 0.5};
    const char ct[4] = {'I', 'I', 'I', 'C'};
    ASSERT_EQ(VNTnewcols(env, lp, 4, obj, lb, ub, ct, nullptr), 0);
    const double rhs[2] = {2.5, 4.7};
    const char sense[2] = {'L', 'L'};
    const int beg[2] = {0, 4};
    const int ind[7] = {0, 1, 2, 3, 0, 1, 2};
    const double val[7] = {1, 1, 1, 1, 2, 1, 3};
    ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 7, rhs, sense, beg, ind, val, nullptr, nullptr), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  }
  // A generated covering problem of n general integer columns in [0, 3]
  // and m rows (see TasksRepeatResultAndLog).
  void cover(int n, int m) {
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "cover");
    ASSERT_EQ(st, 0);
    uint64_t r = 99;
    auto next = [&r] {
      r = r * 6364136223846793005ULL + 1442695040888963407ULL;
      return int((r >> 33) % 1000);
    };
    std::vector<double> obj(n), lb(n, 0.0), ub(n, 3.0);
    std::vector<char> ct(n, 'I');
    for (int j = 0; j < n; ++j) obj[size_t(j)] = 1 + next() % 17;
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), ct.data(), nullptr), 0);
    for (int i = 0; i < m; ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (next() % 3 == 0) ind.push_back(j), val.push_back(1 + next() % 3);
      const double rhs = 2;
      const char sense = 'G';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr,
                           nullptr),
                0);
    }
  }
  std::string log;
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST_F(HeurBeforeLp, FeasibilitySubMipGivesTheFirstSolutionAndTheOptimumStays) {
  ASSERT_NO_FATAL_FAILURE(small());
  const int64_t runs = env->stats.beforelp.inlineruns;
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(env->stats.beforelp.inlineruns, runs + 1);
  EXPECT_NE(log.find("Found feasible solution after "), std::string::npos) << log;
  EXPECT_NE(log.find("Objective = 0.0000"), std::string::npos) << log;
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  std::vector<double> x(4);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 3), 0);
  EXPECT_NEAR(z, x[0] + 2 * x[1] + 3 * x[2] + x[3], 1e-9);
  EXPECT_NEAR(z, 5.5, 1e-9);
  // The user's problem is unchanged: bounds and objective as given.
  double ub[4], obj[4];
  ASSERT_EQ(VNTgetub(env, lp, ub, 0, 3), 0);
  ASSERT_EQ(VNTgetobj(env, lp, obj, 0, 3), 0);
  EXPECT_EQ(ub[0], 3);
  EXPECT_EQ(obj[2], 3);
  // With the solution limit 1 the solve ends with that first solution
  // (on the problem built again: an incumbent would exclude the run).
  VNTfreeprob(env, &lp);
  ASSERT_NO_FATAL_FAILURE(small());
  log.clear();
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, 1), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_SOL_LIM);
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_EQ(z, 0);
}

// With tasks beside the root LP the feasibility sub-MIP is their first kind
// of work instead of a run in the calling thread before the root LP: its
// solution reaches the search at the join, and the optimum stays. Under the
// solution limit 1, which its solution may meet before the root LP, it
// still runs in the calling thread and the solve ends with that solution.
TEST_F(HeurBeforeLp, FeasibilitySubMipRunsOnATaskWhenTasksRun) {
  const struct {
    const char *name;
    int64_t sollim;
    int inlineruns, taskruns;
  } cases[] = {{"no solution limit", -1, 0, 1}, {"solution limit 1", 1, 1, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(small());
    log.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 3), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
    if (c.sollim > 0) {
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_INTSOLLIM, c.sollim), 0);
    }
    const int64_t runs = env->stats.beforelp.inlineruns, started = env->stats.beforelp.tasksstarted;
    const int64_t feas = env->stats.beforelp.kindruns[HEUR_BLP_FEAS];
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(env->stats.beforelp.inlineruns - runs, c.inlineruns);
    EXPECT_EQ(env->stats.beforelp.kindruns[HEUR_BLP_FEAS] - feas, c.taskruns);
    EXPECT_NE(log.find("Found feasible solution after "), std::string::npos) << log;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    if (c.sollim > 0) {
      EXPECT_EQ(env->stats.beforelp.tasksstarted, started);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_SOL_LIM);
      EXPECT_EQ(z, 0);
    } else {
      EXPECT_EQ(env->stats.beforelp.tasksstarted - started, 2);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      EXPECT_NEAR(z, 5.5, 1e-9);
    }
  }
}

TEST_F(HeurBeforeLp, ExcludedSettingsStartNothing) {
  const struct {
    const char *name;
    int what;
  } cases[] = {{"HEURFREQ -1", 1}, {"an SOS set", 2}, {"a lazy constraint", 3}, {"a MIP start", 4},
               {"an incumbent callback", 5}, {"a quadratic constraint", 6}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(small());
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, c.what == 1 ? -1 : 0), 0);
    if (c.what == 2) {
      const int beg = 0, ind[2] = {0, 1};
      const double wt[2] = {1, 2};
      const char type = '1';
      ASSERT_EQ(VNTaddsos(env, lp, 1, 2, &type, &beg, ind, wt, nullptr), 0);
    }
    if (c.what == 3) {
      const int beg = 0, ind[2] = {0, 1};
      const double val[2] = {1, 1}, rhs = 5;
      const char sense = 'L';
      ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, &rhs, &sense, &beg, ind, val, nullptr), 0);
    }
    if (c.what == 4) {
      const int beg = 0, ind[4] = {0, 1, 2, 3}, effort = 0;
      const double val[4] = {1, 0, 0, 0};
      ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 4, &beg, ind, val, &effort, nullptr), 0);
    }
    if (c.what == 6) {
      // y^2 <= 0.25 over y in [0, 0.5]: holds everywhere.
      const int q = 3;
      const double one = 1;
      ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, 0.25, 'L', nullptr, nullptr, &q, &q, &one, nullptr), 0);
    }
    VNTX_CALLBACK_INCUMBENT *inc = [](VNTCENVptr, void *, int, void *, double, double *, int *,
                                      int *useraction) -> int {
      *useraction = 0;
      return 0;
    };
    ASSERT_EQ(VNTsetincumbentcallbackfunc(env, c.what == 5 ? inc : nullptr, nullptr), 0);
    const int64_t runs = env->stats.beforelp.inlineruns;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(env->stats.beforelp.inlineruns, runs);
  }
  ASSERT_EQ(VNTsetincumbentcallbackfunc(env, nullptr, nullptr), 0);
}

// The switch that tests use for a root without a solution holds for one
// environment (and the children made from it), not for the process: an
// environment switched off runs no feasibility sub-MIP beside the root LP
// while another one beside it does.
TEST_F(HeurBeforeLp, SwitchedOffForOneEnvironmentOnly) {
  int st = 0;
  VNTENVptr other = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTsetintparam(other, VNT_PARAM_THREADS, 1), 0);
  heur_beforelp_set_off(env, true);
  for (VNTENVptr e : {env, other}) {
    SCOPED_TRACE(e == env ? "switched off" : "the other environment");
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_NO_FATAL_FAILURE(small());
    VNTLPptr p = VNTcloneprob(e, lp, &st);
    ASSERT_NE(p, nullptr);
    const int64_t runs = e->stats.beforelp.inlineruns;
    ASSERT_EQ(VNTmipopt(e, p), 0);
    EXPECT_EQ(e->stats.beforelp.inlineruns, runs + (e == env ? 0 : 1));
    double z = 0;
    ASSERT_EQ(VNTgetobjval(e, p, &z), 0);
    EXPECT_NEAR(z, 5.5, 1e-9);
    VNTfreeprob(e, &p);
  }
  heur_beforelp_set_off(env, false);
  VNTcloseVANTO(&other);
}

// A generated covering problem: min c x, rows sum over a pseudo-random
// third of the columns >= 1, x general integer in [0, 3], two tasks beside
// the root LP. Two runs give the same result and log; the tasks start as
// far as the machine has threads for them.
TEST_F(HeurBeforeLp, TasksRepeatResultAndLog) {
  const int n = 60, m = 40;
  std::string logs[2];
  double z[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    ASSERT_NO_FATAL_FAILURE(cover(n, m));
    log.clear();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 3), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 20), 0);
    const int64_t started = env->stats.beforelp.tasksstarted;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(env->stats.beforelp.tasksstarted - started, 2);
    ASSERT_EQ(VNTgetobjval(env, lp, &z[k]), 0);
    logs[k] = log;
  }
  EXPECT_EQ(z[0], z[1]);
  EXPECT_EQ(untimed_log(logs[0]), untimed_log(logs[1]));
}

// A facility model with indicator constraints (facility i closed ->
// its flow s_i <= 0), solved with the tasks beside the root LP (whose
// node-LP kinds then work on big-M rows) and without them: the same
// optimum, and the answer holds every row, bound and indicator.
TEST_F(HeurBeforeLp, IndicatorModelKeepsItsOptimumWithTasks) {
  const int F = 4, C = 6;
  const double fixed[F] = {30, 25, 40, 20}, cap[F] = {50, 40, 70, 30}, demand[C] = {10, 15, 12, 8, 20, 9};
  // Columns: y_i (F), s_i (F), x_ij (F x C).
  auto X = [&](int i, int j) { return 2 * F + i * C + j; };
  const int n = 2 * F + F * C;
  double z[2] = {0, 0};
  int a = 0;
  for (int aux : {-1, 2}) {
    SCOPED_TRACE(aux);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "facility");
    std::vector<double> obj(size_t(n), 0.0), lb(size_t(n), 0.0), ub(size_t(n), 1e20);
    std::string ct(size_t(n), 'C');
    for (int i = 0; i < F; ++i) {
      obj[size_t(i)] = fixed[i];
      ub[size_t(i)] = 1;
      ct[size_t(i)] = 'B';
      for (int j = 0; j < C; ++j) obj[size_t(X(i, j))] = 1 + (3 * i + 5 * j) % 7;
    }
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), ct.data(), nullptr), 0);
    for (int i = 0; i < F; ++i) {
      // s_i = sum_j x_ij <= cap_i
      std::vector<int> ind{F + i};
      std::vector<double> val{1};
      for (int j = 0; j < C; ++j) ind.push_back(X(i, j)), val.push_back(-1);
      const double zero = 0;
      const char e = 'E';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, int(ind.size()), &zero, &e, &beg, ind.data(), val.data(), nullptr, nullptr),
                0);
      const int si = F + i;
      const double one = 1;
      const char l = 'L';
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 1, &cap[i], &l, &beg, &si, &one, nullptr, nullptr), 0);
      ASSERT_EQ(VNTaddindconstr(env, lp, i, 1, 1, 0.0, 'L', &si, &one, nullptr), 0);
    }
    for (int j = 0; j < C; ++j) {
      std::vector<int> ind;
      std::vector<double> val(size_t(F), 1.0);
      for (int i = 0; i < F; ++i) ind.push_back(X(i, j));
      const char g = 'G';
      const int beg = 0;
      ASSERT_EQ(VNTaddrows(env, lp, 0, 1, F, &demand[j], &g, &beg, ind.data(), val.data(), nullptr, nullptr), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 3), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, aux), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0), 0);
    const int64_t started = env->stats.beforelp.tasksstarted;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    if (aux > 0) {
      EXPECT_EQ(env->stats.beforelp.tasksstarted - started, aux);
    }
    EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    ASSERT_EQ(VNTgetobjval(env, lp, &z[a]), 0);
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    double value = 0;
    for (int k = 0; k < n; ++k) value += obj[size_t(k)] * x[size_t(k)];
    EXPECT_NEAR(value, z[a], 1e-6);
    for (int i = 0; i < F; ++i) {
      EXPECT_NEAR(x[size_t(i)], std::round(x[size_t(i)]), 1e-6);
      double flow = 0;
      for (int j = 0; j < C; ++j) flow += x[size_t(X(i, j))];
      EXPECT_NEAR(flow, x[size_t(F + i)], 1e-6);
      EXPECT_LE(flow, cap[i] + 1e-6);
      if (x[size_t(i)] < 0.5) {
        EXPECT_LE(flow, 1e-6) << i;
      }
    }
    for (int j = 0; j < C; ++j) {
      double got = 0;
      for (int i = 0; i < F; ++i) got += x[size_t(X(i, j))];
      EXPECT_GE(got, demand[j] - 1e-6);
    }
    ++a;
  }
  EXPECT_NEAR(z[0], z[1], 1e-6);
}

// Hidden parameter 2138 at -1 or 2: only the feasibility sub-MIP in the
// calling thread runs, no task starts.
TEST_F(HeurBeforeLp, Hidden2138KeepsTheTasksOff) {
  for (int h : {-1, 2}) {
    SCOPED_TRACE(h);
    ASSERT_NO_FATAL_FAILURE(cover(60, 40));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 3), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, 2), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_BESIDE_ROOT_HEUR, h), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    const int64_t runs = env->stats.beforelp.inlineruns, started = env->stats.beforelp.tasksstarted;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    EXPECT_EQ(env->stats.beforelp.inlineruns, runs + 1);
    EXPECT_EQ(env->stats.beforelp.tasksstarted, started);
  }
}

// MIPLIB models: the search with tasks beside the root LP.
class HeurBeforeLpData : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (const std::string why = heur_test_miplib_case(GetParam(), &dir, &file, &opt); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    close();
  }
  void close() {
    if (lp) VNTfreeprob(env, &lp);
    if (model) VNTfreeprob(env, &model);
    if (env) VNTcloseVANTO(&env);
  }
  // A fresh environment and the model, with `threads` threads (at most the
  // cores) and `aux` auxiliary root threads, deterministic.
  void open(int threads, int aux, std::string *log) {
    close();
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    if (log) {
      VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
      ASSERT_EQ(VNTgetchannels(env, &r, &w, &e, &l), 0);
      ASSERT_EQ(VNTaddfuncdest(env, r, log, collect), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 2), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_AUXROOTTHREADS, aux), 0);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
    model = VNTcreateprob(env, &st, "check");
    ASSERT_EQ(VNTreadcopyprob(env, model, file.c_str(), nullptr), 0);
  }
  // A point in the columns of the problem searched, mapped to the model's
  // and checked against the model read from the file.
  static void observed(vntenv *e, vntlp *searched, const double *x, void *data) {
    auto *self = static_cast<HeurBeforeLpData *>(data);
    const int n = VNTgetnumcols(e, self->model);
    std::vector<double> u(static_cast<size_t>(n));
    if (searched == self->lp) {
      std::copy(x, x + n, u.begin());
    } else {
      EXPECT_EQ(VNTuncrushx(e, self->lp, u.data(), x), 0);
    }
    self->points.push_back(u);
  }
  void check_point(const std::vector<double> &x) { heur_check_point_on_model(env, model, file, x); }
  std::string dir, file;
  double opt = 0;
  std::vector<std::vector<double>> points;
  vntenv *env = nullptr;
  vntlp *lp = nullptr, *model = nullptr;
};

using BeforeLpMiplib = HeurBeforeLpData;

TEST_P(BeforeLpMiplib, OptimumWithAndWithoutTasksAndTheirPointsCheckOut) {
  for (int aux : {-1, 0, 2}) {
    SCOPED_TRACE(aux);
    points.clear();
    ASSERT_NO_FATAL_FAILURE(open(3, aux, nullptr));
    heur_beforelp_set_observer(env, observed, this);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
    const beforelpstats &fig = env->stats.beforelp;
    const int64_t found = fig.tasksolutions, started = fig.tasksstarted;
    const int64_t low = fig.kindruns[HEUR_BLP_ROUND_LOW], up = fig.kindruns[HEUR_BLP_ROUND_UP];
    const int64_t feas = fig.kindruns[HEUR_BLP_FEAS_FULL], inl = fig.inlineruns;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    if (getenv("BLP_SHOW"))
      std::printf("%s aux %d: %lld task solutions, %zu points, tasks %lld inline %lld low %lld up %lld feas %lld\n",
                  GetParam(), aux, (long long)(fig.tasksolutions - found), points.size(),
                  (long long)(fig.tasksstarted - started), (long long)(fig.inlineruns - inl),
                  (long long)(fig.kindruns[HEUR_BLP_ROUND_LOW] - low),
                  (long long)(fig.kindruns[HEUR_BLP_ROUND_UP] - up),
                  (long long)(fig.kindruns[HEUR_BLP_FEAS_FULL] - feas));
    const int s = VNTgetstat(env, lp);
    EXPECT_TRUE(s == 101 || s == 102) << s;
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, opt, 1e-6 * std::fabs(opt) + 1e-6);
    heur_beforelp_set_observer(env, nullptr, nullptr);
    for (const auto &p : points) ASSERT_NO_FATAL_FAILURE(check_point(p));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, BeforeLpMiplib,
                         ::testing::Values("p0033", "gr4x6", "stein27", "p0201", "p0282", "p0548", "egout", "misc03",
                                           "rgn", "fixnet6", "vpm2", "bell5", "pp08a", "air03"));

// The rounding kinds of the tasks (from the lower and from the upper
// bounds, with the column impacts they compute) run on the path of a MIP
// solve: with three threads and a deterministic search the two tasks take
// the feasibility sub-MIP and both roundings before the root LP is solved,
// and the optimum stays.
using BeforeLpKinds = HeurBeforeLpData;

TEST_P(BeforeLpKinds, RoundingKindsRunInTheTask) {
  ASSERT_NO_FATAL_FAILURE(open(3, 2, nullptr));
  const beforelpstats &fig = env->stats.beforelp;
  const int64_t started = fig.tasksstarted;
  const int64_t low = fig.kindruns[HEUR_BLP_ROUND_LOW], up = fig.kindruns[HEUR_BLP_ROUND_UP];
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(fig.tasksstarted - started, 2);
  EXPECT_EQ(fig.kindruns[HEUR_BLP_ROUND_LOW] - low, 1);
  EXPECT_EQ(fig.kindruns[HEUR_BLP_ROUND_UP] - up, 1);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, opt, 1e-6 * std::fabs(opt) + 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Models, BeforeLpKinds, ::testing::Values("p0201", "p0548", "misc03", "vpm2", "air03"));

using BeforeLpRepeat = HeurBeforeLpData;

// Two runs with the same number of tasks give the same result and log; a
// search that ends optimal within the gap ends at the published optimum.
TEST_P(BeforeLpRepeat, RepeatsResultAndLogWithTwoToFourTasks) {
  for (int aux : {2, 3, 4}) {
    SCOPED_TRACE(aux);
    std::string logs[2];
    double z[2] = {0, 0};
    int nodes[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      ASSERT_NO_FATAL_FAILURE(open(aux + 1, aux, &logs[k]));
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 50), 0);
      const int64_t started = env->stats.beforelp.tasksstarted;
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      // As many tasks as asked for, where the machine has the threads.
      EXPECT_EQ(env->stats.beforelp.tasksstarted - started, aux);
      if (getenv("BLP_SHOW")) std::printf("%s\n", logs[k].c_str());
      ASSERT_EQ(VNTgetobjval(env, lp, &z[k]), 0);
      nodes[k] = VNTgetnodecnt(env, lp);
      const int s = VNTgetstat(env, lp);
      if (s == 101 || s == 102) {
        EXPECT_NEAR(z[k], opt, 1e-4 * std::fabs(opt) + 1e-6);
      }
    }
    EXPECT_EQ(z[0], z[1]);
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(untimed_log(logs[0]), untimed_log(logs[1]));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, BeforeLpRepeat, ::testing::Values("p0201", "fixnet6", "rgn"));
// cap6000: the join finds a task in the middle of its rounding heuristic
// (the tasks' clocks count their work twice over, and the root LP still
// ends before the heuristic does), so what the tasks bring rests on where
// the join falls in tick order.
INSTANTIATE_TEST_SUITE_P(Larger, BeforeLpRepeat, ::testing::Values("cap6000"));

}  // namespace
