// The IIS finder and the refiner's road through it, on small crafted LPs:
// the finder's cases (contradictory and semi-continuous columns, ranged
// rows, the activity test with and without priorities, kept results and
// their keys, the parameters of the model solve), the road's row weights,
// excluded groups, group statuses and code map, limits with partial
// results, variable priorities with their messages and their removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "conflict/conflict.h"
#include "conflict_test_util.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"

namespace {

using namespace conflict_check;

struct row {
  std::vector<double> a;
  char sense;
  double rhs;
  double range = 0;
};

void collect(void *h, const char *msg) { static_cast<std::string *>(h)->append(msg); }

// The finder's answer as lists.
struct iis {
  int status = -1;
  int kind = 0;
  std::vector<int> rows, rowstat, cols, colstat;
};

class ConflictIis : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    lp = VNTcreateprob(env, &st, "iis");
    ASSERT_EQ(st, 0);
    VNTCHANNELptr res, warn, err, log;
    ASSERT_EQ(VNTgetchannels(env, &res, &warn, &err, &log), 0);
    ASSERT_EQ(VNTaddfuncdest(env, res, &results, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, warn, &warnings, collect), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }

  void load(const std::vector<double> &lb, const std::vector<double> &ub, const std::vector<row> &rows) {
    const int n = int(lb.size()), m = int(rows.size());
    std::vector<int> beg(sz(n)), cnt(sz(n)), ind;
    std::vector<double> val, obj(sz(n), 1.0), rhs, rng;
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
      rng.push_back(r.range);
    }
    ind.push_back(0);
    val.push_back(0.0);
    ASSERT_EQ(VNTcopylp(env, lp, n, m, VNT_MIN, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), lb.data(), ub.data(), rng.data()),
              0);
  }

  iis find(int filter, int warmstart, int precheck, const int32_t *priority) {
    iis r;
    int nr = -1, nc = -1;
    iisresult *res = nullptr;
    r.status = iis_find(env, lp, &nr, &nc, filter, warmstart, precheck, priority, &res);
    if (!res) return r;
    lp->iis = res;
    r.kind = res->kind;
    EXPECT_EQ(nr, res->nrows);
    EXPECT_EQ(nc, res->ncols);
    r.rows.assign(res->rowind, res->rowind + res->nrows);
    r.rowstat.assign(res->rowstat, res->rowstat + res->nrows);
    r.cols.assign(res->colind, res->colind + res->ncols);
    r.colstat.assign(res->colstat, res->colstat + res->ncols);
    return r;
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results, warnings;
};

// The finder's answers on problems whose IIS is unique.
TEST_F(ConflictIis, FinderCases) {
  struct finder_case {
    const char *what;
    std::vector<double> lb, ub;
    const char *ctype;
    std::vector<row> rows;
    std::vector<int> rows_in, rowstat, cols_in, colstat;
  };
  const double INF = VNT_INFBOUND;
  const std::vector<finder_case> cases = {
      {"contradictory column is the whole IIS", {0, 5}, {10, 2}, nullptr,
       {{{1, 1}, 'L', 100}, {{1, 0}, 'G', 50}}, {}, {}, {1}, {3}},
      {"semi-continuous [5, 2] may sit at 0", {5}, {2}, "S", {{{1}, 'G', 3}}, {0}, {4}, {0}, {5}},
      {"'G' row against an upper bound", {0, 0}, {2, INF}, nullptr, {{{1, 0}, 'G', 3}, {{0, 1}, 'G', 1}},
       {0}, {4}, {0}, {5}},
      {"'L' row against a lower bound", {4}, {INF}, nullptr, {{{1}, 'L', 3}}, {0}, {5}, {0}, {4}},
      {"equality row's lower side", {-INF}, {INF}, nullptr, {{{1}, 'E', 3}, {{2}, 'L', 4}}, {0, 1}, {4, 5}, {}, {}},
      {"ranged row [5, 10] above x <= 4", {0}, {4}, nullptr, {{{1}, 'R', 5, 5}}, {0}, {4}, {0}, {5}},
      {"negative range: [5, 10] above x <= 4", {0}, {4}, nullptr, {{{1}, 'R', 10, -5}}, {0}, {4}, {0}, {5}},
      {"negative range: [5, 10] below x >= 12", {12}, {INF}, nullptr, {{{1}, 'R', 10, -5}}, {0}, {5}, {0}, {4}},
      {"bounds of two columns", {0, 0}, {1, 1}, nullptr, {{{1, -1}, 'G', 1.5}, {{1, 1}, 'L', 5}},
       {0}, {4}, {0, 1}, {5, 4}},
      // The middle row's multiplier is 1e-14 against 1 for the others, below
      // the size cut of the duals; without it the other two rows are
      // feasible (x2 = -1).
      {"a tiny multiplier the proof needs", {-INF, -INF}, {INF, INF}, nullptr,
       {{{1, -1}, 'G', 1}, {{0, 1e14}, 'G', 0}, {{1, 0}, 'L', 0}}, {0, 1, 2}, {4, 4, 5}, {}, {}},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  for (const finder_case &c : cases) {
    SCOPED_TRACE(c.what);
    load(c.lb, c.ub, c.rows);
    if (c.ctype) {
      ASSERT_EQ(VNTcopyctype(env, lp, c.ctype), 0);
    }
    const iis r = find(0, 0, 0, nullptr);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.rows, c.rows_in);
    EXPECT_EQ(r.rowstat, c.rowstat);
    EXPECT_EQ(r.cols, c.cols_in);
    EXPECT_EQ(r.colstat, c.colstat);
  }
}

// A row that the bounds alone make infeasible is, with its columns, the
// whole candidate set; under priorities the highest-priority such row wins.
TEST_F(ConflictIis, ActivityTest) {
  // x, y in [0, 1]: row 0 (x + y >= 3) and row 2 (x - y >= 2) are each
  // infeasible by the bounds; row 1 and row 3 with x's bound make another.
  load({0, 0}, {1, 1}, {{{1, 1}, 'G', 3}, {{1, 0}, 'G', 0.5}, {{1, -1}, 'G', 2}, {{1, 0}, 'L', 0.2}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  struct activity_case {
    const char *what;
    int conflict_priorities;
    std::vector<int32_t> priority;
    std::vector<int> rows, cols;
  };
  const std::vector<activity_case> cases = {
      {"first infeasible row", 0, {}, {0}, {0, 1}},
      {"priorities unused without CONFLICT_PRIORITIES", 0, {1, 1, 5, 1}, {0}, {0, 1}},
      {"higher priority wins", 1, {1, 1, 5, 1}, {2}, {0, 1}},
      {"first of equal priorities", 1, {5, 1, 5, 1}, {0}, {0, 1}},
  };
  for (const activity_case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_PRIORITIES, c.conflict_priorities), 0);
    const iis r = find(0, 0, 1, c.priority.empty() ? nullptr : c.priority.data());
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.rows, c.rows);
    EXPECT_EQ(r.cols, c.cols);
  }
  // Without the test the model sees every row.
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_PRIORITIES, 0), 0);
  const iis r = find(0, 0, 0, nullptr);
  ASSERT_EQ(r.status, 0);
  EXPECT_FALSE(r.rows.empty());
}

// A kept result comes back under the advanced start when it was found with
// the same arguments, and only then.
TEST_F(ConflictIis, KeptResultAndItsKeys) {
  load({0, 0}, {1, 1}, {{{1, 1}, 'G', 3}, {{1, 0}, 'L', 0.5}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
  const std::vector<int32_t> p1 = {1, 2}, p2 = {2, 1};
  ASSERT_EQ(find(1, 0, 0, p1.data()).status, 0);
  const iisresult *kept = lp->iis;
  uint64_t t0 = env_clock(env)->count;
  ASSERT_EQ(find(1, 0, 0, p1.data()).status, 0);
  EXPECT_EQ(lp->iis, kept);
  EXPECT_EQ(env_clock(env)->count, t0) << "a reused result costs nothing";
  struct key_case {
    const char *what;
    int filter, precheck, conflict_priorities;
    const int32_t *priority;
  };
  const std::vector<key_case> cases = {
      {"other priorities", 1, 0, 0, p2.data()},
      {"no priorities", 1, 0, 0, nullptr},
      {"other filter", 0, 0, 0, nullptr},
      {"other precheck", 0, 1, 0, nullptr},
      {"other CONFLICT_PRIORITIES", 0, 1, 1, nullptr},
  };
  for (const key_case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_PRIORITIES, c.conflict_priorities), 0);
    t0 = env_clock(env)->count;
    ASSERT_EQ(find(c.filter, 0, c.precheck, c.priority).status, 0);
    EXPECT_GT(env_clock(env)->count, t0) << "searched again";
  }
  // Without the advanced start the search always runs.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  t0 = env_clock(env)->count;
  ASSERT_EQ(find(0, 0, 1, nullptr).status, 0);
  EXPECT_GT(env_clock(env)->count, t0);
}

// The seven parameters the model solve changes come back, and TILIM too.
TEST_F(ConflictIis, ModelSolveParametersRestored) {
  load({0, 0}, {1, 1}, {{{1, 1}, 'G', 3}, {{1, 0}, 'L', 0.5}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_LPMETHOD, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCROSSALG, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 1), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-5), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPMRK, 0.5), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 1e6), 0);
  const std::string path = "iis_params_" + std::to_string(::getpid()) + ".prm";
  const std::string before = dump_params(env, path);
  ASSERT_EQ(find(1, 1, 0, nullptr).status, 0);
  EXPECT_EQ(dump_params(env, path), before);
}

// Limits during the model solve: a partial result (kind 2) with the
// filter, none without it; the refiner maps the code and reports the
// candidate groups as possible members.
TEST_F(ConflictIis, IterationLimitGivesPartialResult) {
  // Two conflicts so that the model needs several iterations.
  load({0, 0}, {100, 100},
       {{{1, 1}, 'G', 15}, {{1, 0}, 'L', 3}, {{0, 1}, 'L', 4}, {{1, 1}, 'L', 20}, {{1, 0}, 'G', 8}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 1), 0);
  iis r = find(1, 0, 0, nullptr);
  EXPECT_EQ(r.status, VNTERR_IIS_SUB_IT_LIM);
  EXPECT_EQ(r.kind, 2);
  EXPECT_EQ(r.rows, std::vector<int>({0, 1, 2, 3, 4}));
  r = find(0, 0, 0, nullptr);
  EXPECT_EQ(r.status, VNTERR_IIS_SUB_IT_LIM);
  EXPECT_EQ(r.kind, 0) << "no result without the filter";

  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_ABORT_IT_LIM);
  const conflict c = get_conflict(env, lp);
  EXPECT_EQ(c.status, VNT_STAT_CONFLICT_ABORT_IT_LIM);
  EXPECT_EQ(c.rows, std::vector<int>({0, 1, 2, 3, 4}));
  for (int s : c.rowstat) EXPECT_EQ(s, VNT_CONFLICT_POSSIBLE_MEMBER);
}

TEST_F(ConflictIis, RowWeightsOfPreferences) {
  struct weight_case {
    double pref;
    int32_t weight;
  };
  for (const weight_case &c : {weight_case{0, 100000}, weight_case{1, 50000}, weight_case{3, 25000},
                               weight_case{0.5, 66666}, weight_case{99999, 1}, weight_case{1e9, 0}})
    EXPECT_EQ(conflict_iis_weight(c.pref), c.weight) << "preference " << c.pref;
}

// The road through the finder: excluded groups relaxed during the search
// and put back, group statuses read off the IIS, the code map.
TEST_F(ConflictIis, RoadGroupsAndRestore) {
  // x in [0, 2], y in [0, 100]; conflicts {x <= 2 (ub), row 0: x >= 3} and
  // {row 1: y <= 1, row 2: y >= 4}.
  load({0, 0}, {2, 100}, {{{1, 0}, 'G', 3}, {{0, 1}, 'L', 1}, {{0, 1}, 'G', 4}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  const std::string before = dump_problem(env, lp);
  struct road_case {
    const char *what;
    std::vector<double> pref;  // groups: row 0, row 1, row 2, x's two bounds
    int cstatus;
    std::vector<int> status;
  };
  const int X = VNT_CONFLICT_EXCLUDED, M = VNT_CONFLICT_MEMBER, P = VNT_CONFLICT_POSSIBLE_MEMBER;
  const std::vector<road_case> cases = {
      {"row 0 excluded: the y rows", {-1, 1, 1, 1}, VNT_STAT_CONFLICT_MINIMAL, {X, M, M, X}},
      {"y rows excluded: row 0 and x's bound group", {1, -1, -1, 1}, VNT_STAT_CONFLICT_MINIMAL,
       {M, X, X, VNT_CONFLICT_UB}},
      {"forced group reads possible", {0, -1, -1, 1}, VNT_STAT_CONFLICT_MINIMAL, {P, X, X, VNT_CONFLICT_UB}},
      {"x's bounds and row 2 excluded: feasible", {1, 1, -1, -1}, VNT_STAT_CONFLICT_FEASIBLE, {}},
  };
  const int64_t beg[] = {0, 1, 2, 3};
  const int32_t ind[] = {0, 1, 2, 0, 0};
  const char kind[] = {VNT_CON_LINEAR, VNT_CON_LINEAR, VNT_CON_LINEAR, VNT_CON_LOWER_BOUND, VNT_CON_UPPER_BOUND};
  for (const road_case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> gs(4, -9);
    int32_t cs = 0;
    ASSERT_EQ(conflict_refine_by_iis(env, lp, 1, 4, 5, c.pref.data(), beg, ind, kind, gs.data(), &cs), 0);
    EXPECT_EQ(cs, c.cstatus);
    if (!c.status.empty()) {
      EXPECT_EQ(gs, std::vector<int32_t>(c.status.begin(), c.status.end()));
    }
    EXPECT_EQ(dump_problem(env, lp), before);
  }
}

// A group holding both bounds of a column whose IIS status is 3 gets 3.
TEST_F(ConflictIis, BothBoundsOfAContradictoryColumn) {
  load({0, 5}, {10, 2}, {{{1, 1}, 'L', 100}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  const double pref[] = {1, 1};
  const int64_t beg[] = {0, 1};
  const int32_t ind[] = {0, 1, 1};
  const char kind[] = {VNT_CON_LINEAR, VNT_CON_LOWER_BOUND, VNT_CON_UPPER_BOUND};
  int32_t gs[2] = {-9, -9}, cs = 0;
  ASSERT_EQ(conflict_refine_by_iis(env, lp, 1, 2, 3, pref, beg, ind, kind, gs, &cs), 0);
  EXPECT_EQ(cs, VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(gs[0], VNT_CONFLICT_EXCLUDED);
  EXPECT_EQ(gs[1], VNT_CONFLICT_MEMBER);
}

// An optimal problem under the advanced start has no IIS: the road answers
// "conflict feasible".
TEST_F(ConflictIis, FeasibleProblemMapsToConflictFeasible) {
  load({0}, {10}, {{{1}, 'G', 3}});
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
  EXPECT_EQ(find(1, 1, 1, nullptr).status, VNTERR_IIS_FEAS);
  const double pref[] = {1};
  const int64_t beg[] = {0};
  const int32_t ind[] = {0};
  const char kind[] = {VNT_CON_LINEAR};
  int32_t gs[1] = {-9}, cs = 0;
  ASSERT_EQ(conflict_refine_by_iis(env, lp, 1, 1, 1, pref, beg, ind, kind, gs, &cs), 0);
  EXPECT_EQ(cs, VNT_STAT_CONFLICT_FEASIBLE);
  EXPECT_EQ(gs[0], -9) << "statuses untouched";
}

// During the search an excluded row reads 'L' with right-hand side 1e20;
// afterwards its sense and right-hand side are back.
TEST_F(ConflictIis, ExcludedRowFreedDuringTheSearch) {
  load({0, 0}, {2, 100}, {{{1, 0}, 'G', 3}, {{0, 1}, 'L', 1}, {{0, 1}, 'G', 4}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
  struct seen {
    VNTLPptr lp;
    char sense = '?';
    double rhs = 0;
    int calls = 0;
  } s{lp};
  auto cb = [](VNTCENVptr e, void *, int, void *h) -> int {
    seen *v = static_cast<seen *>(h);
    if (v->calls++ == 0) {
      VNTgetsense(e, v->lp, &v->sense, 2, 2);
      VNTgetrhs(e, v->lp, &v->rhs, 2, 2);
    }
    return 0;
  };
  ASSERT_EQ(VNTsetlpcallbackfunc(env, cb, &s), 0);
  const double pref[] = {1, 1, -1};
  const int64_t beg[] = {0, 1, 2};
  const int32_t ind[] = {0, 1, 2};
  const char kind[] = {VNT_CON_LINEAR, VNT_CON_LINEAR, VNT_CON_LINEAR};
  int32_t gs[3], cs = 0;
  ASSERT_EQ(conflict_refine_by_iis(env, lp, 1, 3, 3, pref, beg, ind, kind, gs, &cs), 0);
  ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_GT(s.calls, 0);
  EXPECT_EQ(s.sense, 'L');
  EXPECT_EQ(s.rhs, VNT_INFBOUND);
  char sense = 0;
  double rhs = 0;
  ASSERT_EQ(VNTgetsense(env, lp, &sense, 2, 2), 0);
  ASSERT_EQ(VNTgetrhs(env, lp, &rhs, 2, 2), 0);
  EXPECT_EQ(sense, 'G');
  EXPECT_EQ(rhs, 4);
  EXPECT_EQ(cs, VNT_STAT_CONFLICT_MINIMAL);
  EXPECT_EQ(std::vector<int32_t>(gs, gs + 3), std::vector<int32_t>({VNT_CONFLICT_MEMBER, -1, -1}));
}

// Row priorities (hidden parameter 1018) with an infeasible basis: the
// filter relaxes the problem by added columns, prints its messages, and
// takes the columns off again, also when the time limit stops it.
TEST_F(ConflictIis, VariablePrioritiesAndTheirRemoval) {
  load({0, 0}, {100, 100},
       {{{1, 1}, 'G', 15}, {{1, 0}, 'L', 3}, {{0, 1}, 'L', 4}, {{1, 1}, 'L', 20}, {{1, 0}, 'G', 8}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_CONFLICT_PRIORITIES, 1), 0);
  // Without presolve the dual simplex proves the infeasibility itself and
  // leaves its witness.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  const std::string before = dump_problem(env, lp);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  const iis r = find(1, 1, 0, nullptr);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.kind, 1);
  const char *const texts[] = {"Using sensitivity filter.\n",
                               "Setting variable priorities with row multiplier : 1.00000000.\n",
                               "Removing variable priorities.\n", "Using row priorities.\n",
                               "Setting fixed priorities with row multiplier : "};
  for (const char *text : texts) EXPECT_NE(results.find(text), std::string::npos) << text;
  EXPECT_EQ(dump_problem(env, lp), before);

  // None of them with the display off.
  results.clear();
  prob_free_iis(lp);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(find(1, 1, 0, nullptr).status, 0);
  for (const char *text : texts) EXPECT_EQ(results.find(text), std::string::npos) << text;

  // A time limit inside the priority loop: the columns go, TILIM comes back.
  prob_free_iis(lp);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 1e-11), 0);
  EXPECT_EQ(find(1, 1, 0, nullptr).status, VNTERR_IIS_SUB_TIME_LIM);
  double tilim = 0;
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_TILIM, &tilim), 0);
  EXPECT_EQ(tilim, 1e-11);
  EXPECT_EQ(VNTgetnumcols(env, lp), 2);
  EXPECT_EQ(dump_problem(env, lp), before);
}

}  // namespace

namespace {

// A MILP whose LP relaxation is infeasible, beyond what bound propagation
// proves within its pass limit and with presolve off: the automatic method
// finds the conflict in its IIS stage and verifies it with the exact
// method.
TEST(ConflictIisStage, MilpWithInfeasibleRelaxation) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, "milp");
  // x - y >= 1, y - x >= 1, x + y <= 1500 over integers in [0, 1000].
  const double obj[] = {1, 1}, lb[] = {0, 0}, ub[] = {1000, 1000}, rhs[] = {1, 1, 1500};
  const char sense[] = {'G', 'G', 'L'};
  const int beg[] = {0, 3}, cnt[] = {3, 3}, ind[] = {0, 1, 2, 0, 1, 2};
  const double val[] = {1, -1, 1, -1, 1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 3, VNT_MIN, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTcopyctype(env, lp, "II"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_CONFLICTDISPLAY, 0), 0);
  int nr = 0, nc = 0;
  ASSERT_EQ(VNTrefineconflict(env, lp, &nr, &nc), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_CONFLICT_MINIMAL);
  const conflict c = get_conflict(env, lp);
  EXPECT_EQ(c.rows, std::vector<int>({0, 1}));
  EXPECT_EQ(c.rowstat, std::vector<int>({VNT_CONFLICT_MEMBER, VNT_CONFLICT_MEMBER}));
  EXPECT_TRUE(c.cols.empty());
  ASSERT_NE(lp->conflict, nullptr);
  EXPECT_EQ(lp->conflict->method, CONFLICT_OPT);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

}  // namespace
