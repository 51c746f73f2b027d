// The conflict refiner on small crafted problems: group preferences, the
// bound-specific column statuses, the advanced-start shortcuts, limits and
// aborts, the exact log, the restoration of the caller's problem and
// parameters, lazy constraints and user cuts, the argument checks, and a
// quadratic objective that comes back unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "conflict/conflict.h"
#include "problem/prob_lp.h"
#include "base/util_detclock.h"
#include "conflict_test_util.h"

namespace {

using namespace conflict_check;

// A dense row: coefficients per column, sense, right-hand side.
struct row {
  std::vector<double> a;
  char sense;
  double rhs;
};

void collect(void *h, const char *msg) { static_cast<std::string *>(h)->append(msg); }

class ConflictSmall : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    lp = VNTcreateprob(env, &st, "small");
    ASSERT_EQ(st, 0);
    VNTCHANNELptr res, warn, err, log;
    ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
    ASSERT_EQ(VNTaddfuncdest(env, res, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, warn, &warnings, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, err, &errors, collect), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }

 public:
  void load(const std::vector<double> &lb, const std::vector<double> &ub, const std::vector<row> &rows) {
    const int n = int(lb.size()), m = int(rows.size());
    std::vector<int> beg(sz(n)), cnt(sz(n)), ind;
    std::vector<double> val, obj(sz(n), 1.0), rhs;
    std::vector<char> sense;
    for (int j = 0; j < n; ++j) {
      beg[sz(j)] = int(ind.size());
      for (int i = 0; i < m; ++i)
        if (rows[sz(i)].a[sz(j)] != 0.0) {
          ind.push_back(i);
          val.push_back(rows[sz(i)].a[sz(j)]);
        }
      cnt[sz(j)] = int(ind.size()) - beg[sz(j)];
    }
    for (const row &r : rows) {
      sense.push_back(r.sense);
      rhs.push_back(r.rhs);
    }
    ind.push_back(0);
    val.push_back(0.0);
    ASSERT_EQ(VNTcopylp(env, lp, n, m, VNT_MIN, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), lb.data(), ub.data(), nullptr),
              0);
  }

  // Refines over one group per row (kind 3) with the given preferences;
  // returns the group statuses (empty without a result).
  std::vector<int> refine_rows(const std::vector<double> &pref) {
    const int g = int(pref.size());
    std::vector<int> beg(sz(g)), ind(sz(g));
    std::vector<char> kind(sz(g), VNT_CON_LINEAR);
    for (int i = 0; i < g; ++i) beg[sz(i)] = ind[sz(i)] = i;
    EXPECT_EQ(VNTrefineconflictext(env, lp, g, g, pref.data(), beg.data(), ind.data(), kind.data()), 0);
    std::vector<int> stat(sz(g), -9);
    if (VNTgetconflictext(env, lp, stat.data(), 0, g - 1) != 0) stat.clear();
    return stat;
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results, warnings, errors;
};

// x, y in [0, 100]. Two conflicts: {r1, r4} (x <= 3, x >= 8) and
// {r0, r1, r2} (x + y >= 15 with x <= 3, y <= 4); r3 is never needed.
void two_conflicts(ConflictSmall *t) {
  t->load({0, 0}, {100, 100},
          {{{1, 1}, 'G', 15}, {{1, 0}, 'L', 3}, {{0, 1}, 'L', 4}, {{1, 1}, 'L', 20}, {{1, 0}, 'G', 8}});
}

TEST_F(ConflictSmall, PreferencesChooseTheConflict) {
  two_conflicts(this);
  const int X = VNT_CONFLICT_EXCLUDED, M = VNT_CONFLICT_MEMBER, P = VNT_CONFLICT_POSSIBLE_MEMBER;
  struct prefcase {
    const char *what;
    std::vector<double> pref;
    std::vector<int> status;
  };
  const std::vector<prefcase> cases = {
      {"r0 and r2 preferred over r4", {3, 2, 3, 1, 1}, {M, M, M, X, X}},
      {"r4 preferred over r0 and r2", {1, 2, 1, 1, 3}, {X, M, X, X, M}},
      {"r4 excluded", {1, 2, 1, 1, -1}, {M, M, M, X, X}},
      {"r1 excluded leaves no conflict", {1, -1, 1, 1, 1}, {}},
      {"r4 forced: enforced in every test, never tested", {1, 1, 1, 1, 0}, {X, M, X, X, P}},
  };
  // Preferences order the candidates of the exact method; the IIS road
  // (the automatic one on an LP) weighs rows only under row priorities.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 6), 0);
  for (const prefcase &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> st = refine_rows(c.pref);
    if (c.status.empty()) {
      EXPECT_TRUE(st.empty());
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_FEASIBLE);
      continue;
    }
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
    EXPECT_EQ(st, c.status);
  }
}

TEST_F(ConflictSmall, PropagationAloneGivesPossibleMembers) {
  two_conflicts(this);
  // Bound propagation proves both conflicts; a refinement by it alone is not
  // verified by an exact method, so its groups are possible members.
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 2), 0);
  EXPECT_EQ(refine_rows({3, 2, 3, 1, 1}), std::vector<int>({0, 0, 0, -1, -1}));
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  const conflict c = get_conflict(env, lp);
  EXPECT_EQ(c.rows, std::vector<int>({0, 1, 2}));
  EXPECT_EQ(c.rowstat, std::vector<int>({0, 0, 0}));
}

// Indicator and quadratic constraints take part in the propagation road.
// z -> x <= 3 (z = column 2) with the rows x >= 5 and z >= 1, or x^2 + y^2
// <= 1 with the row x >= 2, is proven infeasible by propagation alone: those
// groups are possible members and the loose row x + y <= 100 is excluded.
TEST_F(ConflictSmall, PropagationWithIndicatorsAndQuadratics) {
  const int P = VNT_CONFLICT_POSSIBLE_MEMBER, X = VNT_CONFLICT_EXCLUDED;
  struct Case {
    const char *what;
    std::vector<row> rows;
    char kind;  // the kind of the last group (constraint 0 of that kind)
    std::vector<int> want;
  };
  const Case cases[] = {
      {"indicator", {{{1, 0, 0}, 'G', 5}, {{0, 0, 1}, 'G', 1}, {{1, 1, 0}, 'L', 100}}, VNT_CON_INDICATOR,
       {P, P, X, P}},
      {"quadratic", {{{1, 0, 0}, 'G', 2}, {{0, 0, 1}, 'G', 0}, {{1, 1, 0}, 'L', 100}}, VNT_CON_QUADRATIC,
       {P, X, X, P}},
  };
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 2), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "small");
    ASSERT_EQ(st, 0);
    load({0, -10, 0}, {10, 10, 1}, c.rows);
    const int x = 0, z = 2;
    const double one = 1;
    if (c.kind == VNT_CON_INDICATOR) {
      const char b = 'B';
      ASSERT_EQ(VNTchgctype(env, lp, 1, &z, &b), 0);
      ASSERT_EQ(VNTaddindconstr(env, lp, z, 0, 1, 3.0, 'L', &x, &one, nullptr), 0);
    } else {
      const int q[2] = {0, 1};
      const double qv[2] = {1, 1};
      ASSERT_EQ(VNTaddqconstr(env, lp, 0, 2, 1.0, 'L', nullptr, nullptr, q, q, qv, nullptr), 0);
    }
    const double pref[] = {1, 1, 1, 1};
    const int beg[] = {0, 1, 2, 3};
    const int ind[] = {0, 1, 2, 0};
    const char kind[] = {VNT_CON_LINEAR, VNT_CON_LINEAR, VNT_CON_LINEAR, c.kind};
    ASSERT_EQ(VNTrefineconflictext(env, lp, 4, 4, pref, beg, ind, kind), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
    int got[4] = {-9, -9, -9, -9};
    ASSERT_EQ(VNTgetconflictext(env, lp, got, 0, 3), 0);
    EXPECT_EQ(std::vector<int>(got, got + 4), c.want);
  }
}

TEST_F(ConflictSmall, GroupsOfSeveralEntriesAndBounds) {
  // x in [5, 10]: the lower bound with row x <= 3 is a conflict; y's bounds
  // are irrelevant. Group 0: x's lower bound and row 0; group 1: y's bounds;
  // group 2: row 1 (x + y <= 30).
  load({5, 0}, {10, 10}, {{{1, 0}, 'L', 3}, {{1, 1}, 'L', 30}});
  const double pref[] = {2, 1, 1};
  const int beg[] = {0, 2, 4};
  const int ind[] = {0, 0, 1, 1, 1};
  const char kind[] = {VNT_CON_LOWER_BOUND, VNT_CON_LINEAR, VNT_CON_LOWER_BOUND, VNT_CON_UPPER_BOUND, VNT_CON_LINEAR};
  ASSERT_EQ(VNTrefineconflictext(env, lp, 3, 5, pref, beg, ind, kind), 0);
  int st[3];
  ASSERT_EQ(VNTgetconflictext(env, lp, st, 0, 2), 0);
  EXPECT_EQ(st[0], VNT_CONFLICT_MEMBER);
  EXPECT_EQ(st[1], VNT_CONFLICT_EXCLUDED);
  EXPECT_EQ(st[2], VNT_CONFLICT_EXCLUDED);
  const conflict c = get_conflict(env, lp);
  ASSERT_EQ(c.rows, std::vector<int>({0}));
  ASSERT_EQ(c.cols, std::vector<int>({0}));
  EXPECT_EQ(c.colstat[0], VNT_CONFLICT_LB);
}

TEST_F(ConflictSmall, ColumnStatusesNameTheBound) {
  struct boundcase {
    const char *what;
    double lb, ub;
    row r;
    int colstat;
  };
  const std::vector<boundcase> cases = {
      {"lower bound against a row", 5, 10, {{1}, 'L', 3}, VNT_CONFLICT_LB},
      {"upper bound against a row", 0, 2, {{1}, 'G', 3}, VNT_CONFLICT_UB},
  };
  for (const boundcase &c : cases) {
    SCOPED_TRACE(c.what);
    load({c.lb}, {c.ub}, {c.r});
    int nr = 0, nc = 0;
    ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
    EXPECT_EQ(nr, 1);
    EXPECT_EQ(nc, 1);
    const conflict cf = get_conflict(env, lp);
    ASSERT_EQ(cf.colstat.size(), 1u);
    EXPECT_EQ(cf.colstat[0], c.colstat);
    EXPECT_EQ(cf.rowstat, std::vector<int>({VNT_CONFLICT_MEMBER}));
  }
  // Two columns: x - y >= 11 needs the upper bound of x and the lower
  // bound of y.
  load({0, 0}, {10, 10}, {{{1, -1}, 'G', 11}});
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  const conflict cf = get_conflict(env, lp);
  // Lower-bound groups come first: y's lower bound, then x's upper bound.
  EXPECT_EQ(cf.cols, std::vector<int>({1, 0}));
  EXPECT_EQ(cf.colstat, std::vector<int>({VNT_CONFLICT_LB, VNT_CONFLICT_UB}));
}

TEST_F(ConflictSmall, ProblemAndParametersComeBackOnEveryExit) {
  two_conflicts(this);
  const int rb[] = {0}, ri[] = {0, 1};
  const double rv[] = {1, 1}, rr[] = {100};
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, rr, "L", rb, ri, rv, nullptr), 0);
  ASSERT_EQ(VNTaddusercuts(env, lp, 1, 2, rr, "L", rb, ri, rv, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  const std::string prob0 = dump_problem(env, lp);
  const std::string par0 = dump_params(env, "conflict_params_before.prm");
  volatile int terminate = 0;
  struct exitcase {
    const char *what;
    int param;  // an integer limit parameter set for the run, 0 for none
    int value;
    int dblparam;  // a double limit parameter set to 0 for the run, 0 for none
    bool abort;
    int status;
  };
  const std::vector<exitcase> cases = {
      {"success", 0, 0, 0, false, VNT_STAT_CONFLICT_MINIMAL},
      {"iteration limit", VNT_PARAM_ITLIM, 0, 0, false, VNT_STAT_CONFLICT_ABORT_IT_LIM},
      {"time limit", 0, 0, VNT_PARAM_TILIM, false, VNT_STAT_CONFLICT_ABORT_TIME_LIM},
      {"tick limit", 0, 0, VNT_PARAM_DETTILIM, false, VNT_STAT_CONFLICT_ABORT_DETTIME_LIM},
      {"user abort", 0, 0, 0, true, VNT_STAT_CONFLICT_ABORT_USER},
  };
  for (const exitcase &c : cases) {
    SCOPED_TRACE(c.what);
    warnings.clear();
    int defval = 0;
    if (c.param) {
      ASSERT_EQ(VNTgetintparam(env, c.param, &defval), 0);
      ASSERT_EQ(VNTsetintparam(env, c.param, c.value), 0);
    }
    double dbldef = 0;
    if (c.dblparam) {
      ASSERT_EQ(VNTgetdblparam(env, c.dblparam, &dbldef), 0);
      ASSERT_EQ(VNTsetdblparam(env, c.dblparam, 0.0), 0);
    }
    terminate = c.abort ? 1 : 0;
    ASSERT_EQ(VNTsetterminate(env, c.abort ? &terminate : nullptr), 0);
    int nr = -1, nc = -1;
    ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
    EXPECT_EQ(VNTgetstat(env, lp), c.status);
    ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
    if (c.param) {
      ASSERT_EQ(VNTsetintparam(env, c.param, defval), 0);
    }
    if (c.dblparam) {
      ASSERT_EQ(VNTsetdblparam(env, c.dblparam, dbldef), 0);
    }
    EXPECT_EQ(dump_problem(env, lp), prob0);
    EXPECT_EQ(dump_params(env, "conflict_params_after.prm"), par0);
    EXPECT_NE(warnings.find("Warning:  Lazy constraints ignored during conflict refinement.\n"), std::string::npos);
    EXPECT_NE(warnings.find("Warning:  User cuts ignored during conflict refinement.\n"), std::string::npos);
    EXPECT_NE(lp->lpdata->lazycons, nullptr);
    EXPECT_NE(lp->lpdata->usercuts, nullptr);
  }
}

int VNTAPI no_cuts(VNTCENVptr, void *, int, void *, int *useraction_p) {
  *useraction_p = 0;
  return 0;
}

TEST_F(ConflictSmall, CutCallbacksAreClearedForTheRunAndPutBack) {
  two_conflicts(this);
  int handle = 0;
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, no_cuts, &handle), 0);
  warnings.clear();
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(warnings, "Warning:  Cut callbacks ignored during conflict refinement.\n");
  VNTX_CALLBACK_SOLVE *fn = nullptr;
  void *h = nullptr;
  VNTgetusercutcallbackfunc(env, &fn, &h);
  EXPECT_EQ(fn, &no_cuts);
  EXPECT_EQ(h, &handle);
}

TEST_F(ConflictSmall, AdvancedStartShortcuts) {
  two_conflicts(this);
  // An optimal problem: status 30 at once, no warning.
  const int r4 = 4;
  const double wide = 0.0;
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &r4, &wide), 0);
  const int r0 = 0;
  const double low = 1.0;
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &r0, &low), 0);
  const int rb[] = {0}, ri[] = {0};
  const double rv[] = {1}, rr[] = {100};
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 1, rr, "L", rb, ri, rv, nullptr), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  results.clear();
  warnings.clear();
  int nr = -1, nc = -1;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_FEASIBLE);
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(nr, 0);
  EXPECT_EQ(nc, 0);
  EXPECT_EQ(VNTgetconflict(env, lp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            VNTERR_NO_CONFLICT);

  // Infeasible again: a refinement, then a second call that returns at once.
  const double back = 8.0;
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &r4, &back), 0);
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  const conflict first = get_conflict(env, lp);
  results.clear();
  int nr2 = -1, nc2 = -1;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr2, &nc2), 0);
  EXPECT_EQ(results, "") << "the second call refined again";
  EXPECT_EQ(nr2, nr);
  EXPECT_EQ(nc2, nc);
  EXPECT_EQ(get_conflict(env, lp).rows, first.rows);

  // An objective change keeps the result; a right-hand side change frees it.
  const int j0 = 0;
  const double c5 = 5.0;
  ASSERT_EQ(VNTchgobj(env, lp, 1, &j0, &c5), 0);
  EXPECT_EQ(get_conflict(env, lp).rows, first.rows);
  const double r4new = 9.0;
  ASSERT_EQ(VNTchgrhs(env, lp, 1, &r4, &r4new), 0);
  int cs = 0;
  EXPECT_EQ(VNTgetconflict(env, lp, &cs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), VNTERR_NO_CONFLICT);
  int gs = 0;
  EXPECT_EQ(VNTgetconflictext(env, lp, &gs, 0, 0), VNTERR_NO_CONFLICT);
}

TEST_F(ConflictSmall, ContinuesAfterALimit) {
  two_conflicts(this);
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 6), 0);
  // Stopped by the iteration limit in the loops: a result with status 34.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 0), 0);
  const std::vector<double> pref = {3, 2, 3, 1, 1};
  refine_rows(pref);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_ABORT_IT_LIM);
  ASSERT_NE(lp->conflict, nullptr);
  // The same groups again, without the limit: the refinement continues from
  // the kept result and ends minimal.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 2100000000), 0);
  results.clear();
  const std::vector<int> st = refine_rows(pref);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(st, std::vector<int>({3, 3, 3, -1, -1}));
  EXPECT_NE(results, "");
}

TEST_F(ConflictSmall, SubproblemFilesFollowThePattern) {
  two_conflicts(this);
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vanto_conflict_sub_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(VNTsetstrparam(env, PRM_CONFLICT_FILE, (dir / "sub%d.lp").string().c_str()), 0);
  // The exact method solves the working problem in every test.
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 6), 0);
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_TRUE(fs::exists(dir / "sub0.lp"));
  EXPECT_TRUE(fs::exists(dir / "sub1.lp"));
  // Each file holds the working problem: it reads back with the slack
  // columns behind the problem's own.
  int st = 0;
  VNTLPptr sub = VNTcreateprob(env, &st, "sub");
  ASSERT_EQ(VNTreadcopyprob(env, sub, (dir / "sub1.lp").string().c_str(), nullptr), 0);
  EXPECT_EQ(VNTgetnumcols(env, sub), 2 + 5);
  VNTfreeprob(env, &sub);
  // The default pattern writes nothing.
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(VNTsetstrparam(env, PRM_CONFLICT_FILE, ".lp"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

TEST_F(ConflictSmall, LogOfTheExactMethod) {
  // One forced row x >= 5 and five candidates in preference order; only
  // the one at position 3 (x <= 1) is needed. The members-only test is
  // feasible, the prefix 0..2 is not infeasible, adding position 3 is
  // infeasible (a member), and the members-only test after dropping 0..2 is
  // infeasible: two log lines.
  load({-100}, {100},
       {{{1}, 'L', 10}, {{1}, 'L', 11}, {{1}, 'L', 12}, {{1}, 'L', 1}, {{1}, 'L', 13}, {{1}, 'G', 5}});
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 6), 0);
  const std::vector<double> pref = {5, 4, 3, 2, 1, 0};
  results.clear();
  const std::vector<int> st = refine_rows(pref);
  EXPECT_EQ(st, std::vector<int>({-1, -1, -1, 3, -1, 0}));
  EXPECT_EQ(results,
            "\nRefine conflict on 6 members...\n\n"
            " Iteration  Max Members  Min Members\n"
            "         1            4            1\n"
            "         2            1            1\n");
  // Nothing with the display off.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  results.clear();
  refine_rows(pref);
  EXPECT_EQ(results, "");
}

TEST_F(ConflictSmall, TwoRunsAreIdentical) {
  // A chain of rows where several members lie close together.
  std::vector<row> rows;
  for (int k = 0; k < 12; ++k) rows.push_back({{1, double(k % 3)}, 'L', double(k)});
  rows.push_back({{1, 1}, 'G', 40});
  std::string log[2];
  uint64_t ticks[2];
  std::vector<int> stat[2];
  for (int k = 0; k < 2; ++k) {
    // The same problem built afresh for each run.
    int st = 0;
    VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "chain");
    ASSERT_EQ(st, 0);
    load({0, 0}, {10, 10}, rows);
    results.clear();
    const uint64_t t0 = env_clock(env)->count;
    int nr = 0, nc = 0;
    ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
    ticks[k] = env_clock(env)->count - t0;
    log[k] = results;
    stat[k].resize(sz(nr + nc + 40));
    ASSERT_EQ(VNTgetconflictext(env, lp, stat[k].data(), 0, int(lp->conflict->group_count) - 1), 0);
  }
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(log[0], log[1]);
  EXPECT_EQ(ticks[0], ticks[1]);
  EXPECT_EQ(stat[0], stat[1]);
  expect_minimal(env, lp, get_conflict(env, lp), "chain");
}

TEST_F(ConflictSmall, GroupArraysAreChecked) {
  two_conflicts(this);
  const double pref[] = {1, 1};
  const double nanpref[] = {1, std::nan("")};
  const int beg[] = {0, 1}, badbeg[] = {1, 0}, ind[] = {0, 1}, badind[] = {0, 9}, dupind[] = {1, 1};
  const char kind[] = {VNT_CON_LINEAR, VNT_CON_LINEAR}, badkind[] = {VNT_CON_LINEAR, 27};
  struct argcase {
    const char *what;
    int groups, entries;
    const double *pref;
    const int *beg, *ind;
    const char *kind;
    int datacheck;
    int status;
  };
  const std::vector<argcase> cases = {
      {"null preferences", 2, 2, nullptr, beg, ind, kind, 0, VNTERR_NULL_POINTER},
      {"null kinds", 2, 2, pref, beg, ind, nullptr, 0, VNTERR_NULL_POINTER},
      {"no groups", 0, 2, pref, beg, ind, kind, 0, VNTERR_BAD_ARGUMENT},
      {"no entries", 2, 0, pref, beg, ind, kind, 0, VNTERR_BAD_ARGUMENT},
      {"decreasing begins", 2, 2, pref, badbeg, ind, kind, 0, 1226},
      {"kind beyond the last", 2, 2, pref, beg, ind, badkind, 0, 1212},
      {"index out of range", 2, 2, pref, beg, badind, kind, 0, 1200},
      {"entry given twice", 2, 2, pref, beg, dupind, kind, 0, 1222},
      {"NaN preference with the data check", 2, 2, nanpref, beg, ind, kind, 1, 1225},
  };
  const std::string prob0 = dump_problem(env, lp);
  for (const argcase &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_DATACHECK, c.datacheck), 0);
    EXPECT_EQ(VNTrefineconflictext(env, lp, c.groups, c.entries, c.pref, c.beg, c.ind, c.kind), c.status);
    EXPECT_EQ(dump_problem(env, lp), prob0);
  }
}

TEST_F(ConflictSmall, GroupStatusRanges) {
  two_conflicts(this);
  const std::vector<int> st = refine_rows({1, 1, 1, 1, 1});
  int out[5] = {7, 7, 7, 7, 7};
  EXPECT_EQ(VNTgetconflictext(env, lp, out, 3, 2), 0);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(VNTgetconflictext(env, lp, nullptr, 0, 4), 0);
  EXPECT_EQ(VNTgetconflictext(env, lp, out, -1, 2), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetconflictext(env, lp, out, 0, 5), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetconflictext(env, lp, out, 2, 3), 0);
  EXPECT_EQ(out[0], st[2]);
  EXPECT_EQ(out[1], st[3]);
}

TEST_F(ConflictSmall, PresolveOffProvesNothing) {
  two_conflicts(this);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  // Method 3 alone cannot prove anything without presolve: not infeasible.
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 3), 0);
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_FEASIBLE);
  // The automatic method skips the presolve stage and still finds a
  // minimal conflict.
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_METHOD, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  expect_minimal(env, lp, get_conflict(env, lp), "presolve off");
}

TEST_F(ConflictSmall, QuadraticObjectiveIsSolvedAsLpAndComesBack) {
  two_conflicts(this);
  const int qbeg[] = {0, 2}, qcnt[] = {2, 2}, qind[] = {0, 1, 0, 1};
  const double qval[] = {2.0, 0.5, 0.5, 3.0};
  ASSERT_EQ(VNTcopyquad(env, lp, qbeg, qcnt, qind, qval), 0);
  ASSERT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  auto q = [&] {
    int nz = 0, surplus = 0, b[2];
    int ind[8];
    double val[8];
    EXPECT_EQ(VNTgetquad(env, lp, &nz, b, ind, val, 8, &surplus, 0, 1), 0);
    std::string s;
    for (int k = 0; k < nz; ++k) s += std::to_string(ind[k]) + ":" + std::to_string(val[k]) + " ";
    return s + std::to_string(b[1]);
  };
  const std::string q0 = q(), prob0 = dump_problem(env, lp);
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  EXPECT_EQ(q(), q0);
  EXPECT_EQ(dump_problem(env, lp), prob0);
}

TEST_F(ConflictSmall, MilpConflictThroughTheMipOptimizer) {
  // The same rows with an integer column: the subproblem tests run the MIP
  // optimizer, the conflict is minimal and the problem comes back as it was.
  two_conflicts(this);
  ASSERT_EQ(VNTcopyctype(env, lp, "IC"), 0);
  const std::string prob0 = dump_problem(env, lp);
  int nr = -1, nc = -1;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(dump_problem(env, lp), prob0);
  int cs = -1;
  ASSERT_EQ(VNTgetconflict(env, lp, &cs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(cs, VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_GT(nr + nc, 0);
}

}  // namespace

namespace {

TEST_F(ConflictSmall, NodeBudgetOfTheBudgetedMethod) {
  // 2 x1 + ... + 2 x8 = 7 over integers in [0, 1]: infeasible, with a
  // feasible LP relaxation, so the proof takes a tree.
  load(std::vector<double>(8, 0.0), std::vector<double>(8, 1.0), {{std::vector<double>(8, 2.0), 'E', 7.0}});
  ASSERT_EQ(VNTcopyctype(env, lp, "IIIIIIII"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  // Root cuts would prove it without a tree.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 1000000), 0);
  const std::string prob0 = dump_problem(env, lp);
  int st = 0;
  conflictundo *w = conflict_undo_create(env, lp, nullptr, nullptr, nullptr, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->node_budget, -1);
  // The first solve that proves infeasibility sets the budget.
  int err = -1;
  EXPECT_TRUE(conflict_solve_working(w, CONFLICT_OPT_BUDGET, &err));
  EXPECT_EQ(err, 0);
  const int nodes = VNTgetnodecnt(env, lp);
  ASSERT_GT(nodes, 3) << "the fixture needs a tree";
  EXPECT_EQ(w->node_budget, nodes);
  // A later solve cut off by the budget is "not proven", never a node-limit
  // stop; the node limit reads as before.
  struct budget_case {
    int64_t budget, nodelim;
    bool infeasible;
    int status;  // -1: any status but 105/106/127
  };
  const budget_case cases[] = {
      {2, 1000000, false, VNTMIP_FEASIBLE},  // lowered to 2 nodes
      {1, 1000000, true, -1},                // not lowered: the whole proof runs
      {1, 2, false, VNTMIP_FEASIBLE},        // the caller's limit under a budget reads the same
      {-1, 2, false, -2},                    // no budget: the caller's node limit is a limit
      {1000000, 1000000, true, -1},
  };
  for (const budget_case &c : cases) {
    w->node_budget = c.budget;
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, c.nodelim), 0);
    // A group switch changes bounds, which drops the proven result; here
    // the row's slack column is fixed at 0 again.
    const int slack = 8;
    const double zero = 0.0;
    ASSERT_EQ(VNTchgbds(env, lp, 1, &slack, "B", &zero), 0);
    err = -1;
    const bool inf = conflict_solve_working(w, CONFLICT_OPT_BUDGET, &err);
    const int stat = VNTgetstat(env, lp);
    EXPECT_EQ(err, 0) << c.budget << " " << c.nodelim;
    EXPECT_EQ(inf, c.infeasible) << c.budget << " " << c.nodelim;
    if (c.status >= 0) {
      EXPECT_EQ(stat, c.status) << c.budget << " " << c.nodelim;
    } else if (c.status == -2) {
      EXPECT_TRUE(stat == VNTMIP_NODE_LIM_FEAS || stat == VNTMIP_NODE_LIM_INFEAS) << stat;
    } else {
      EXPECT_EQ(stat, VNTMIP_INFEASIBLE) << c.budget << " " << c.nodelim;
    }
    VNTLONG nl = 0;
    ASSERT_EQ(VNTgetlongparam(env, VNT_PARAM_NODELIM, &nl), 0);
    EXPECT_EQ(nl, c.nodelim);
  }
  EXPECT_EQ(conflict_undo_apply(&w, env_clock(env)), 0);
  EXPECT_EQ(dump_problem(env, lp), prob0);
}

}  // namespace

namespace {

TEST_F(ConflictSmall, MipStartMethodIsWrittenRaw) {
  // Method 7 lies outside the parameter's range; only the MIP-start refiner
  // sets it, by writing the stored value directly.
  two_conflicts(this);
  ASSERT_EQ(VNTcopyctype(env, lp, "IC"), 0);
  EXPECT_NE(VNTsetintparam(env, PRM_CONFLICT_METHOD, 7), 0);
  // Method 7 evaluates MIP start 0 in every test: none, no refinement.
  env->gen->CONFLICT_METHOD = 7;
  int n0 = -1, c0 = -1;
  EXPECT_EQ(VNTrefineconflict(env, lp, &n0, &c0), VNTERR_INDEX_RANGE);
  // (3, 4) meets r1 to r3 and violates r0 and r4 (either alone explains it).
  const int sbeg = 0, sind[2] = {0, 1}, slev = VNT_MIPSTART_CHECKFEAS;
  const double sval[2] = {3, 4};
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 2, &sbeg, sind, sval, &slev, nullptr), 0);
  struct shortcut_case {
    int method;
    int status_after;  // the status 30 left on the problem goes on to a refinement only with 7
  };
  for (const shortcut_case c :
       {shortcut_case{0, VNT_STAT_CONFLICT_FEASIBLE}, shortcut_case{7, VNT_STAT_CONFLICT_MINIMAL}}) {
    env->gen->CONFLICT_METHOD = c.method;
    lp->status = VNT_STAT_CONFLICT_FEASIBLE;
    int nr = -1, nc = -1;
    ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
    EXPECT_EQ(VNTgetstat(env, lp), c.status_after) << c.method;
  }
  // The exact method's statuses are kept: members, not possible members.
  ASSERT_NE(lp->conflict, nullptr);
  EXPECT_EQ(lp->conflict->method, CONFLICT_MIPSTART);
  const conflict first = get_conflict(env, lp);
  ASSERT_EQ(first.rows.size(), 1u);
  EXPECT_TRUE(first.rows[0] == 0 || first.rows[0] == 4);
  for (int s : first.rowstat) EXPECT_EQ(s, VNT_CONFLICT_MEMBER);
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
  // A kept result is never reused under method 7: the next call refines
  // again and prints its log.
  results.clear();
  int nr = -1, nc = -1;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_NE(results.find("Refine conflict"), std::string::npos);
  EXPECT_EQ(get_conflict(env, lp).rows, first.rows);
  EXPECT_EQ(env->gen->CONFLICT_METHOD, 7);
  env->gen->CONFLICT_METHOD = 0;
}

}  // namespace
