// VNTpresolve on MIPs: the reductions' results read back from the reduced
// problem, the SOS sets and priority order it carries, the outcome codes by
// the reductions allowed, the modes, the rerun after infeasibility, the
// messages and profiling events, and allocation failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_presolve.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_struct.h"
#include "symm/symm_record.h"
#include "presolve/pre.h"
#include "presolve/pre_parallel.h"
#include "base/util_detclock.h"
#include "mippre_harness.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

using mippre_harness::Model;
using mippre_harness::Row;
using mippre_harness::Sos;

constexpr double INF = 1e20;

class MipPresolve : public ::testing::Test {
 protected:
  static void capture(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, capture), 0);
    // Primal reductions only: dual fixing would empty these small models
    // before the reductions under test show.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
    mippre_set_debug_checks(env, true);
  }
  void TearDown() override {
    mippre_set_debug_checks(env, false);
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // With `spent`, the efforts of the run go there (its budgeted reductions
  // start at `start`).
  int presolve(const Model &m, mippre_efforts *spent = nullptr, const mippre_efforts &start = {}) {
    if (lp) VNTfreeprob(env, &lp);
    lp = mippre_harness::build(env, m);
    results.clear();
    return spent ? mippre_harness::presolve_counted(env, lp, spent, start) : VNTpresolve(env, lp, 0);
  }
  Model reduced() {
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    return red ? mippre_harness::read_model(env, red) : Model{};
  }
  bool logged(const std::string &line) const { return results.find(line) != std::string::npos; }
  // Coefficient of reduced column j in reduced row i (0 when absent).
  static double coef(const Model &m, size_t i, int j) {
    for (auto [c, v] : m.rows[i].terms)
      if (c == j) return v;
    return 0;
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string results;
};

Model make(std::vector<double> obj, int objsen, std::vector<double> lb, std::vector<double> ub, std::string ctype,
           std::vector<Row> rows, std::vector<Sos> sos = {}) {
  Model m;
  m.obj = std::move(obj);
  m.objsen = objsen;
  m.lb = std::move(lb);
  m.ub = std::move(ub);
  m.ctype = std::move(ctype);
  m.rows = std::move(rows);
  m.sos = std::move(sos);
  return m;
}

// Rows rewritten by the reductions, read back from the reduced problem.
TEST_F(MipPresolve, RowReductionsShowInTheReducedProblem) {
  struct Case {
    const char *name;
    Model model;
    int coeredind;
    std::vector<double> coefs;  // reduced row 0 over reduced columns 0, 1
    double rhs;
  } cases[] = {
      // max x + y: both coefficients exceed the row's slack d = 1.
      {"coefficients tightened to the slack",
       make({1, 1}, -1, {0, 0}, {1, 1}, "BB", {{{{0, 3}, {1, 2}}, 'L', 4}}), -1, {1, 1}, 1},
      // Bounds become [0, 2] and [0, 1]; then divided by 2 and 2.5 rounded.
      {"integer row scaled and rounded",
       make({1, 1}, -1, {0, 0}, {3, 3}, "II", {{{{0, 2}, {1, 4}}, 'L', 5}}), 0, {1, 2}, 2},
      {"covering row scaled and rounded up",
       make({1, 1}, 1, {0, 0}, {3, 3}, "II", {{{{0, 0.5}, {1, 0.5}}, 'G', 0.75}}), 0, {1, 1}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, c.coeredind), 0);
    ASSERT_EQ(presolve(c.model), 0);
    const Model r = reduced();
    ASSERT_EQ(r.rows.size(), 1u);
    ASSERT_EQ(r.n(), 2);
    EXPECT_DOUBLE_EQ(coef(r, 0, 0), c.coefs[0]);
    EXPECT_DOUBLE_EQ(coef(r, 0, 1), c.coefs[1]);
    EXPECT_DOUBLE_EQ(r.rows[0].rhs, c.rhs);
  }
}

TEST_F(MipPresolve, IntegerInfeasibleEqualityIsNamedAndNarrowedByReduce) {
  // Bound strengthening would find the contradiction first (x, y = 1).
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BNDSTRENIND, 0), 0);
  const Model m = make({1, 1}, 1, {0, 0}, {3, 3}, "II", {{{{0, 1}, {1, 1}}, 'E', 1.5}});
  struct Case {
    int reduce, status;
  } cases[] = {{1, 1117}, {3, 1101}};
  for (const Case &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    EXPECT_EQ(presolve(m), c.status);
    EXPECT_TRUE(logged("Integer infeasible equality row 'c1'.\n")) << results;
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    EXPECT_EQ(red, nullptr);
  }
}

// 0.33333333333 on an integer column is 1/3 within 1e-10: it becomes
// exactly 100/300; 0.3334 is no multiple of 1/300 and stays. The
// continuous column keeps the row from being scaled as an integer row.
TEST_F(MipPresolve, NearThirdsSnapToMultiplesOf1Over300) {
  struct Case {
    double given, expected;
  } cases[] = {{0.33333333333, 100.0 / 300.0}, {0.3334, 0.3334}, {2.0000000000001, 2.0}};
  // Coefficient tightening and probing would rewrite the coefficient first.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, 0), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.given);
    const Model m = make({1, 1}, -1, {0, 0}, {5, 1.5}, "IC",
                         {{{{0, c.given}, {1, 1}}, 'L', 2}, {{{0, 1}, {1, 1}}, 'G', 1}});
    // Mode 1: the reduced problem is built even when nothing else changed.
    presolve(m);
    ASSERT_EQ(mippre_presolve(env, lp, 1), 0);
    const Model r = reduced();
    ASSERT_EQ(r.n(), 2);
    ASSERT_GE(r.rows.size(), 1u);
    EXPECT_EQ(coef(r, 0, 0), c.expected) << c.given;
  }
}

// An integer column with bounds [0, 1] becomes binary; [0, 1.0000001]
// stays integer.
TEST_F(MipPresolve, ZeroOneIntegerColumnsBecomeBinaries) {
  const Model m = make({1, 1, 1}, -1, {0, 0, 0}, {1, 1.0000001, 4}, "III",
                       {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 2.5}, {{{0, 1}, {1, 2}, {2, 3}}, 'L', 7}});
  ASSERT_EQ(presolve(m), 0);
  const Model r = reduced();
  ASSERT_EQ(r.n(), 3);
  EXPECT_EQ(r.ctype, "BII");
}

TEST_F(MipPresolve, SosSetsAreDecidedDroppedOrFoundInconsistent) {
  struct Case {
    const char *name;
    Model model;
    int status;
    const char *message;
    std::vector<int> reduced_sets;  // member counts of the reduced sets
    std::string reduced_types;      // column types of the reduced problem
  } cases[] = {
      // x >= 2 decides the SOS1: y and z go to 0 and the set goes.
      {"decided SOS1",
       make({-1, -2, -3, 1}, 1, {0, 0, 0, 0}, {5, 5, 5, 5}, "CCCC",
            {{{{0, 1}}, 'G', 2}, {{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 9}}, {{'1', {0, 1, 2}}}),
       0, "MIP Presolve eliminated 1 redundant SOS constraints.\n", {}, "CC"},
      // a and c nonzero in every solution: not adjacent.
      {"SOS2 with separated nonzeros",
       make({1, 1, 1, 1}, 1, {1, 0, 1, 0}, {2, 2, 2, 2}, "IIII", {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 6}},
            {{'2', {0, 1, 2, 3}}}),
       1117, "Inconsistency between regular and SOS constraints.\n", {}, ""},
      // Only c is nonzero in every solution: a and e go to 0.
      {"SOS2 around its one nonzero",
       make({-1, -1, -1, -1, -1}, 1, {0, 0, 1, 0, 0}, {3, 3, 3, 3, 3}, "IIIII",
            {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 'L', 7}}, {{'2', {0, 1, 2, 3, 4}}}),
       0, "", {3}, "III"},
      // x0 alone (at most 2) cannot meet the covering row with w at 1: it
      // is fixed at 0 and the set keeps x1 and x2.
      {"SOS1 member that cannot be the nonzero one",
       make({1, 1, 1, 1}, 1, {0, 0, 0, 0}, {2, 3, 3, 1}, "IIIC", {{{{0, 1}, {1, 1}, {2, 2}, {3, 1}}, 'G', 4}},
            {{'1', {0, 1, 2}}}),
       0, "", {2}, "IIC"},
      // The row enforces the SOS1 over [0, 1] members: they become binaries.
      {"SOS1 enforced by a partition row",
       make({1, 2, 1}, 1, {0, 0, 0}, {1, 1, 4}, "CCI",
            {{{{0, 1}, {1, 1}}, 'E', 1}, {{{0, 1}, {1, 3}, {2, 1}}, 'G', 1.5}}, {{'1', {0, 1}}}),
       0, "MIP Presolve eliminated 1 redundant SOS constraints.\n", {}, "BBI"},
      // SOS2 {a..e} with the partition row a + ... + e = 1: a is nonzero
      // only beside b and e only beside d, and neither pair reaches the
      // covering row b + 2c + d >= 1.5: a and e go, the set keeps b, c, d.
      {"SOS2 members that cannot be nonzero with either neighbour",
       make({1, 2, 3, 4, 5}, 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, "CCCCC",
            {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 'E', 1}, {{{1, 1}, {2, 2}, {3, 1}}, 'G', 1.5}},
            {{'2', {0, 1, 2, 3, 4}}}),
       0, "", {3}, "CCC"},
      // The same without a partition row: nothing more is done for an SOS2
      // (and no other reduction applies).
      {"SOS2 without a partition row",
       make({1, 2, 3, 4, 5}, 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, "CCCCC",
            {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 'L', 1}, {{{1, 1}, {2, 2}, {3, 1}}, 'G', 1.5}},
            {{'2', {0, 1, 2, 3, 4}}}),
       0, "No MIP presolve or aggregator reductions.\n", {}, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(presolve(c.model), c.status);
    if (*c.message) {
      EXPECT_TRUE(logged(c.message)) << results;
    }
    if (c.status != 0) continue;
    const Model r = reduced();
    std::vector<int> sets;
    for (const Sos &s : r.sos) sets.push_back(int(s.members.size()));
    EXPECT_EQ(sets, c.reduced_sets);
    EXPECT_EQ(r.ctype, c.reduced_types);
  }
}

// The reduced problem's SOS sets and priority order name its own columns.
TEST_F(MipPresolve, SosSetsAndOrderAreRenumbered) {
  // x0 is fixed by its bounds at 2: the SOS1 {x0, x1, x2} is decided and
  // goes with x1 and x2; the SOS2 {x3, x4, x5} and the order follow the
  // renumbering.
  const Model m = make({1, -1, -2, -3, -1, -2}, 1, {2, 0, 0, 0, 0, 0}, {2, 4, 4, 4, 4, 4}, "IIIIII",
                       {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 'L', 8},
                        {{{1, 1}, {2, 2}, {3, 3}, {4, 1}, {5, 2}}, 'G', 1}},
                       {{'1', {0, 1, 2}}, {'2', {3, 4, 5}}});
  lp = mippre_harness::build(env, m);
  const int idx[] = {0, 2, 4}, pri[] = {5, 3, 1}, dir[] = {1, -1, 0};
  ASSERT_EQ(VNTcopyorder(env, lp, 3, idx, pri, dir), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  std::vector<int> pc(6);
  int prestat = 0;
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_LT(pc[0], 0);
  EXPECT_LT(pc[1], 0);
  EXPECT_LT(pc[2], 0);
  for (int j = 3; j < 6; ++j) ASSERT_GE(pc[size_t(j)], 0);
  const Model r = mippre_harness::read_model(env, red);
  ASSERT_EQ(r.sos.size(), 1u);
  EXPECT_EQ(r.sos[0].type, '2');
  EXPECT_EQ(r.sos[0].members, (std::vector<int>{pc[3], pc[4], pc[5]}));
  int cnt = 0, surplus = 0;
  int oind[3], opri[3], odir[3];
  ASSERT_EQ(VNTgetorder(env, red, &cnt, oind, opri, odir, 3, &surplus), 0);
  ASSERT_EQ(cnt, 1);
  EXPECT_EQ(oind[0], pc[4]);
  EXPECT_EQ(opri[0], 1);
  EXPECT_EQ(odir[0], 0);
}

// While a MIP search has left its state on the reduced problem, the reduced
// problem is handed out only to user callbacks or under the traditional
// search (MIPSEARCH 1); the informational callback does not count.
TEST_F(MipPresolve, ReducedProblemWithASearchStateIsHiddenFromPlainQueries) {
  const Model m = make({-3, -5, -4, -2}, 1, {0, 0, 0, 0}, {6, 6, 6, 6}, "IIII",
                       {{{{0, 3}, {1, 5}, {2, 4}, {3, 7}}, 'L', 23}, {{{0, 2}, {1, 1}, {2, 3}, {3, 1}}, 'L', 13}});
  lp = mippre_harness::build(env, m);
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(VNTmipopt(env, const_cast<VNTLPptr>(red)), 0);
  VNTCLPptr seen = red;
  EXPECT_EQ(VNTgetredlp(env, lp, &seen), 0);
  EXPECT_EQ(seen, nullptr);
  auto info = [](VNTCENVptr, void *, int, void *) { return 0; };
  ASSERT_EQ(VNTsetinfocallbackfunc(env, info, nullptr), 0);
  EXPECT_EQ(VNTgetredlp(env, lp, &seen), 0);
  EXPECT_EQ(seen, nullptr);
  ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPSEARCH, 1), 0);
  EXPECT_EQ(VNTgetredlp(env, lp, &seen), 0);
  EXPECT_EQ(seen, red);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPSEARCH, 0), 0);
  auto mipcb = [](VNTCENVptr, void *, int, void *) { return 0; };
  ASSERT_EQ(VNTsetmipcallbackfunc(env, mipcb, nullptr), 0);
  seen = nullptr;
  EXPECT_EQ(VNTgetredlp(env, lp, &seen), 0);
  EXPECT_EQ(seen, red);
  ASSERT_EQ(VNTsetmipcallbackfunc(env, nullptr, nullptr), 0);
}

// The outcome of a proof by the reductions allowed: without dual reductions
// it is infeasibility; dual reductions prove only that no optimum exists,
// also when no point is feasible, so they never narrow it to unbounded.
TEST_F(MipPresolve, OutcomeCodesFollowTheReductionsAllowed) {
  // x + y >= 3 over binaries; an integer column with no rows whose cost
  // drives it to an infinite bound; the two together.
  const Model infeasible = make({1, 1}, 1, {0, 0}, {1, 1}, "BB", {{{{0, 1}, {1, 1}}, 'G', 3}});
  const Model unbounded = make({1, -1}, 1, {0, 0}, {1, INF}, "BI", {{{{0, 1}}, 'L', 1}});
  const Model both = make({1, 1, -1}, 1, {0, 0, 0}, {1, 1, INF}, "BBI", {{{{0, 1}, {1, 1}}, 'G', 3}});
  struct Case {
    const char *name;
    const Model &model;
    int reduce, status, mipstat;
  } cases[] = {
      {"infeasible, primal only", infeasible, 1, 1117, 103},
      {"infeasible, both", infeasible, 3, 1101, 103},
      {"unbounded, dual only", unbounded, 2, 1101, 119},
      {"unbounded, both", unbounded, 3, 1101, 119},
      {"infeasible beside an unbounded column, dual only", both, 2, 1101, 119},
      {"infeasible beside an unbounded column, primal only", both, 1, 1117, 103},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    EXPECT_EQ(presolve(c.model), c.status) << c.name;
    EXPECT_EQ(lp->presolve, nullptr) << c.name;
    // The search ends on the same proof, sharpened by the ray test only.
    ASSERT_EQ(VNTmipopt(env, lp), 0) << c.name;
    EXPECT_EQ(VNTgetstat(env, lp), c.mipstat) << c.name;
  }
}

// Hidden parameter 1085 reruns presolve after a proof of infeasibility up
// to the last round the first run completed; the rerun's status decides.
TEST_F(MipPresolve, InfeasibilityRerunStopsBeforeTheProof) {
  // The first inner round turns the singleton row into a bound of z; the
  // integer rows of the pass then find x + y = 1.5 infeasible. The rerun
  // stops after the inner rounds: the singleton row is gone, the equality
  // is still there.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BNDSTRENIND, 0), 0);
  const Model m =
      make({1, 1, 1}, 1, {0, 0, 0}, {3, 3, 5}, "III", {{{{0, 1}, {1, 1}}, 'E', 1.5}, {{{2, 1}}, 'L', 2}});
  EXPECT_EQ(presolve(m), VNTERR_PRESLV_INF);
  env->gen->PRESOLVE_DEBUG = 1;
  EXPECT_EQ(presolve(m), 0);
  env->gen->PRESOLVE_DEBUG = 0;
  const Model r = reduced();
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].sense, 'E');
  EXPECT_EQ(r.rows[0].rhs, 1.5);
  ASSERT_EQ(r.n(), 3);
  EXPECT_EQ(r.ub[2], 2);
}

TEST_F(MipPresolve, ModesMessagesAndProfilingEvents) {
  // Nothing to reduce: mode 0 leaves no record, unless a ranged row makes
  // it mode 1, which always builds the reduced problem.
  const Model plain = make({1, 2}, -1, {0, 0}, {1, 1}, "BB", {{{{0, 1}, {1, 1}}, 'L', 1}});
  Model ranged = plain;
  ranged.rows[0].sense = 'R';
  ranged.rows[0].rhs = 0.5;
  ranged.rows[0].range = 1;
  int prestat = -1;
  ASSERT_EQ(presolve(plain), 0);
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(prestat, 0);
  EXPECT_TRUE(logged("Tried aggregator 1 time.\n")) << results;
  EXPECT_TRUE(logged("No MIP presolve or aggregator reductions.\n")) << results;
  ASSERT_EQ(presolve(ranged), 0);
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(prestat, 1);

  // PREPASS 0: no pass, yet the aggregator step; PREIND 0: neither.
  struct Case {
    int preind, prepass;
    const char *line;
  } cases[] = {{1, 0, "Tried aggregator 1 time.\n"}, {0, -1, "Tried aggregator 0 times.\n"}};
  for (const Case &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREPASS, c.prepass), 0);
    ASSERT_EQ(presolve(plain), 0);
    EXPECT_TRUE(logged(c.line)) << results;
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREPASS, -1), 0);

  std::vector<int> events;
  ASSERT_EQ(VNTsetprofcallbackfunc(
                env, [](VNTCENVptr, int event, void *h) { static_cast<std::vector<int> *>(h)->push_back(event); },
                &events),
            0);
  ASSERT_EQ(presolve(plain), 0);
  EXPECT_EQ(events, (std::vector<int>{4, 5}));
  ASSERT_EQ(VNTsetprofcallbackfunc(env, nullptr, nullptr), 0);
}

// PREIND 0 runs no pass and no aggregator step, but the closing reductions
// still run: the forcing row x + y >= 2 fixes both binaries.
TEST_F(MipPresolve, ClosingReductionsRunWithoutPasses) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  const Model m = make({1, 1, -1}, 1, {0, 0, 0}, {1, 1, 4}, "BBI",
                       {{{{0, 1}, {1, 1}}, 'G', 2}, {{{0, 1}, {1, 1}, {2, 1}}, 'L', 5}});
  ASSERT_EQ(presolve(m), 0);
  std::vector<int> pc(3);
  int prestat = 0;
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_LT(pc[0], 0);
  EXPECT_LT(pc[1], 0);
  EXPECT_TRUE(logged("Tried aggregator 0 times.\n")) << results;
  EXPECT_TRUE(logged("Reduced presolve eliminated")) << results;
}

// A semi-continuous column may be 0 below its lower bound: presolve works on
// the problem's linearisation (a binary and two rows for the column), so the
// reduced problem holds no semi-continuous column, and the optimum x = (0, 1)
// with its column below the lower bound crosses to it and back.
TEST_F(MipPresolve, SemiContinuousColumnsReachPresolveLinearised) {
  const Model m = make({1, 1}, 1, {2, 0}, {5, 3}, "SI", {{{{0, 1}, {1, 1}}, 'G', 1}, {{{1, 1}}, 'L', 2}});
  ASSERT_EQ(presolve(m), 0);
  const Model r = reduced();
  ASSERT_GE(r.n(), 1);
  EXPECT_EQ(r.ctype.find('S'), std::string::npos) << r.ctype;
  const double x[2] = {0, 1};
  std::vector<double> prex(size_t(r.n()) + 1), back(2, -1.0);
  ASSERT_EQ(VNTcrushx(env, lp, x, prex.data()), 0);
  ASSERT_EQ(VNTuncrushx(env, lp, back.data(), prex.data()), 0);
  EXPECT_NEAR(back[0], 0.0, 1e-9);
  EXPECT_NEAR(back[1], 1.0, 1e-9);
}

// Mode 2 of a problem with a ranged row and a basis: the reduced problem
// gets the basis, the range column taking its row's status.
TEST_F(MipPresolve, ModeTwoCarriesTheBasisToTheRangeColumn) {
  Model m = make({1, 2}, -1, {0, 0}, {1, 1}, "BB", {{{{0, 1}, {1, 1}}, 'R', 0.5, 1}, {{{0, 1}}, 'L', 1}});
  lp = mippre_harness::build(env, m);
  const int cstat[] = {0, 2}, rstat[] = {1, 0};
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
  ASSERT_EQ(mippre_presolve(env, lp, 2), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  ASSERT_NE(red, nullptr);
  ASSERT_EQ(VNTgetnumcols(env, red), 3);
  int rc[3], rr[2];
  ASSERT_EQ(VNTgetbase(env, red, rc, rr), 0);
  EXPECT_EQ(rc[0], 0);
  EXPECT_EQ(rc[1], 2);
  EXPECT_EQ(rc[2], 1);  // the ranged row was basic
  EXPECT_EQ(rr[0], 0);  // its place goes to the range column
  EXPECT_EQ(rr[1], 0);
}

// Presolve solves min x + 2y, x + y >= 1 over binaries by itself; the one
// point it leaves becomes the incumbent of the original problem, unless a
// lazy constraint rules it out.
TEST_F(MipPresolve, PointOfAFullyReducedMipBecomesTheIncumbent) {
  const Model m = make({1, 2}, 1, {0, 0}, {1, 1}, "BB", {{{{0, 1}, {1, 1}}, 'G', 1}});
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 3), 0);
  ASSERT_EQ(presolve(m), 0);
  int prestat = 0;
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(prestat, 2);
  ASSERT_EQ(mippre_unpresolve_incumbent(env, lp), 0);
  double obj = 0, x[2] = {-1, -1};
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  EXPECT_EQ(obj, 1);
  ASSERT_EQ(VNTgetx(env, lp, x, 0, 1), 0);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[1], 0);
  // A search solved before any node: no nodes, the best bound the point's.
  const mipstate *state = lp->mip->state;
  EXPECT_EQ(state->nodes, 0);
  EXPECT_EQ(state->nodesleft, 0);
  EXPECT_EQ(state->itcnt, 0);
  ASSERT_NE(state->bestbd, nullptr);
  EXPECT_EQ(mip_bestbound_min(state->bestbd), 1);
  EXPECT_EQ(state->rootobj, 1);

  // The lazy constraint x <= 0 cuts that point off, and there is no other
  // incumbent.
  ASSERT_EQ(presolve(m), 0);
  const int beg = 0, ind = 0;
  const double rhs = 0, val = 1;
  const char sense = 'L';
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 1, &rhs, &sense, &beg, &ind, &val, nullptr), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  EXPECT_EQ(mippre_unpresolve_incumbent(env, lp), VNTERR_PRESLV_INF);
  EXPECT_TRUE(logged("Infeasibile due to lazy constraint 0: 1 <= 0.\n")) << results;
}

// Rebuilding the matrix after removals keeps the record consistent: both
// copies without the removed column and the negligible entry, and the
// integer counts without continuous SOS members.
TEST_F(MipPresolve, RebuiltColumnsKeepTheRecordConsistent) {
  const Model m = make({1, 1, 1, 1}, 1, {0, 0, 0, 0}, {1, 2, 3, 4}, "BICC",
                       {{{{0, 1}, {1, 2}, {2, 1}, {3, 1}}, 'L', 9}, {{{1, 1}, {2, 3}, {3, 1e-14}}, 'G', 1}},
                       {{'1', {2, 3}}});
  lp = mippre_harness::build(env, m);
  ASSERT_EQ(pre_create_presolve(env, lp, -1, 1), 0);
  presolvestate *ps = lp->presolve;
  ASSERT_EQ(mippre_load_mip_data(env, lp, ps), 0);
  EXPECT_EQ(ps->ctype[2], 'c');  // a continuous SOS member
  pre_compute_row_activities(ps, env_clock(env));
  mippre_count_integer_entries(ps, env_clock(env));
  ASSERT_EQ(pre_push_fixed_column(ps, 0, 1.0), 0);
  ASSERT_EQ(pre_fix_column(env, ps, 0, 1), 0);
  ASSERT_EQ(pre_rebuild_columns(ps, env_clock(env)), 0);
  std::string why;
  EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  EXPECT_EQ(ps->row_len[0], 3);
  EXPECT_EQ(ps->row_int_len[0], 1);  // x1 only
  EXPECT_EQ(ps->row_len[1], 2);      // the 1e-14 entry is gone
  EXPECT_EQ(ps->row_int_len[1], 1);
  VNTfreepresolve(env, lp);
}

// Every allocation of a MIP presolve may fail: 1001 and no record left
// (leaks show under the address sanitizer).
TEST_F(MipPresolve, AllocationFailuresLeaveNoRecord) {
  const Model m = make({1, -1, -2, -3}, 1, {0, 0, 0, 0}, {1, 3, 3, 3}, "BIIC",
                       {{{{0, 3}, {1, 2}}, 'L', 4}, {{{1, 2}, {2, 4}, {3, 1}}, 'L', 5}, {{{0, 1}, {2, 1}}, 'G', 1}},
                       {{'1', {0, 1, 2}}});
  lp = mippre_harness::build(env, m);
  mippre_set_debug_checks(env, false);
  for (int64_t k = 1; k < 400; ++k) {
    mem_test_fail_at(k);
    const int st = VNTpresolve(env, lp, 0);
    mem_test_fail_at(0);
    if (st == 0) {
      VNTfreepresolve(env, lp);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
    EXPECT_EQ(lp->presolve, nullptr) << "allocation " << k;
  }
}

// x + y + 2z = 2 with x, y in [0, 1] ties both to the binary: x = y = 1 - z.
// They leave the reduced problem, the balanced row goes, and VNTuncrushx
// brings them back from z.
TEST_F(MipPresolve, BalancedEqualityRowTiesColumnsToItsBinary) {
  // columns x, y, z, w; rows x + y + 2z = 2, x + w >= 1
  const Model m = make({1, 2, 1, 1}, 1, {0, 0, 0, 0}, {1, 1, 1, 3}, "CCBI",
                       {{{{0, 1}, {1, 1}, {2, 2}}, 'E', 2}, {{{0, 1}, {3, 1}}, 'G', 1}});
  ASSERT_EQ(presolve(m), 0);
  std::vector<int> pc(4), pr(2);
  int prestat = 0;
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), nullptr, nullptr), 0);
  EXPECT_LT(pc[0], 0);
  EXPECT_LT(pc[1], 0);
  ASSERT_GE(pc[2], 0);
  EXPECT_LT(pr[0], 0);
  const Model r = reduced();
  ASSERT_EQ(r.n(), 2);
  for (const double z : {0.0, 1.0}) {
    std::vector<double> prex(2, 0.0), x(4, -1.0);
    prex[size_t(pc[2])] = z;
    if (pc[3] >= 0) prex[size_t(pc[3])] = 1;
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    EXPECT_DOUBLE_EQ(x[0], 1 - z);
    EXPECT_DOUBLE_EQ(x[1], 1 - z);
    std::string why;
    EXPECT_TRUE(mippre_harness::feasible(m, x, &why)) << why;
  }
}

// Probing ties x and one of the binaries y, z of x + y + 2z = 2 to the
// other (x = y = 1 - z) while indicator constraints name x and y: "w = 1 ->
// x <= 0" and "y = 1 -> v <= 1" move onto the kept binary. The ties are
// undone by VNTuncrushx, and the optimum (1, at z = 1) and the constraints
// of the solution hold.
TEST_F(MipPresolve, SubstitutedColumnsMoveIntoIndicatorConstraints) {
  // columns x, y, z, w, v; rows x + y + 2z = 2, v + w <= 4
  const Model m = make({1, 2, 5, -1, -1}, 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 4}, "CBBBC",
                       {{{{0, 1}, {1, 1}, {2, 2}}, 'E', 2}, {{{4, 1}, {3, 1}}, 'L', 4}});
  auto add_indicators = [&] {
    const int xi[] = {0}, vi[] = {4};
    const double one[] = {1};
    ASSERT_EQ(VNTaddindconstr(env, lp, 3, 0, 1, 0.0, 'L', xi, one, "wx"), 0);
    ASSERT_EQ(VNTaddindconstr(env, lp, 1, 0, 1, 1.0, 'L', vi, one, "yv"), 0);
  };
  if (lp) VNTfreeprob(env, &lp);
  lp = mippre_harness::build(env, m);
  add_indicators();
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  std::vector<int> pc(5);
  int prestat = 0;
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_LT(pc[0], 0);
  EXPECT_TRUE((pc[1] < 0) != (pc[2] < 0)) << pc[1] << " " << pc[2];
  const int kept = pc[1] >= 0 ? 1 : 2;
  const Model r = reduced();
  for (const double v : {0.0, 1.0}) {
    std::vector<double> prex(size_t(r.n()), 0.0), x(5, -1.0);
    prex[size_t(pc[size_t(kept)])] = v;
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    EXPECT_DOUBLE_EQ(x[size_t(kept)], v);
    EXPECT_DOUBLE_EQ(x[0], x[1]);
    EXPECT_DOUBLE_EQ(x[2], 1 - x[1]);
  }

  VNTfreeprob(env, &lp);
  lp = mippre_harness::build(env, m);
  add_indicators();
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double obj = 0;
  std::vector<double> x(5);
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 4), 0);
  EXPECT_NEAR(obj, 1, 1e-6);
  std::string why;
  EXPECT_TRUE(mippre_harness::feasible(m, x, &why)) << why;
  EXPECT_TRUE(x[3] < 0.5 || x[0] <= 1e-6) << "w = 1 -> x <= 0";
  EXPECT_TRUE(x[1] < 0.5 || x[4] <= 1 + 1e-6) << "y = 1 -> v <= 1";
}

// Probing of binaries, each model with hidden 1070 on and off: a binary
// whose probe at 1 breaks a row is fixed at 0; a general integer pushed to 4
// by one probe and to 3 by the other gets lower bound 3; a continuous column
// at opposite ends of its range under the two probes becomes 3b + 2.
TEST_F(MipPresolve, ProbingFixesTightensAndTies) {
  // columns b, x: b - x <= 0, b + x <= 1 (b = 1 forces x >= 1 and x <= 0)
  const Model broken = make({-1, 1}, 1, {0, 0}, {1, 1}, "BC", {{{{0, 1}, {1, -1}}, 'L', 0}, {{{0, 1}, {1, 1}}, 'L', 1}});
  // columns b, w, y: w - 3b >= 0, w + 4b >= 4, w + y <= 12
  const Model pushed = make({1, 1, -1}, 1, {0, 0, 0}, {1, 10, 10}, "BIC",
                            {{{{1, 1}, {0, -3}}, 'G', 0}, {{{1, 1}, {0, 4}}, 'G', 4}, {{{1, 1}, {2, 1}}, 'L', 12}});
  // columns x in [2, 5], b, y, c: x - 3b >= 2 (b = 1 forces x = 5), b + c >= 1
  // and x + 3c <= 5 (b = 0 forces c = 1 and x = 2), x + y <= 6; c = 1 - b too
  const Model tied = make({1, -1, -1, 1}, 1, {2, 0, 0, 0}, {5, 1, 10, 1}, "CBCB",
                          {{{{0, 1}, {1, -3}}, 'G', 2},
                           {{{1, 1}, {3, 1}}, 'G', 1},
                           {{{0, 1}, {3, 3}}, 'L', 5},
                           {{{0, 1}, {2, 1}}, 'L', 6}});
  for (const int on : {1, 0}) {
    SCOPED_TRACE(on ? "probing on" : "probing off");
    ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, on), 0);
    std::vector<int> pc(4);
    int prestat = 0;

    ASSERT_EQ(presolve(broken), 0);
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
    if (on) {
      EXPECT_LT(pc[0], 0);
      std::vector<double> x(2, -1.0), prex(2, 0.0);
      ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
      EXPECT_EQ(x[0], 0);
    } else {
      EXPECT_GE(pc[0], 0);
    }

    ASSERT_EQ(presolve(pushed), 0);
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
    ASSERT_GE(pc[1], 0);
    if (on) {
      const Model rp = reduced();
      ASSERT_GT(rp.n(), pc[1]);
      EXPECT_EQ(rp.lb[size_t(pc[1])], 3);
    } else {
      EXPECT_EQ(lp->presolve, nullptr);  // nothing to reduce without probing
    }

    ASSERT_EQ(presolve(tied), 0);
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
    if (!on) {
      EXPECT_GE(pc[0], 0);
      continue;
    }
    EXPECT_LT(pc[0], 0);
    ASSERT_GE(pc[1], 0);
    const Model r = reduced();
    for (const double b : {0.0, 1.0}) {
      std::vector<double> prex(size_t(r.n()), 0.0), x(4, -1.0);
      prex[size_t(pc[1])] = b;
      ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
      EXPECT_DOUBLE_EQ(x[0], 3 * b + 2);
      EXPECT_DOUBLE_EQ(x[3], 1 - b);
      std::string why;
      EXPECT_TRUE(mippre_harness::feasible(tied, x, &why)) << why;
    }
  }
}

// A probe whose fixing leaves a row with slack moves the slack into the
// probed binary's coefficient: 2x + 5y <= 6 becomes x + y <= 1 (up to
// scale) with probing on, and stays with it off.
TEST_F(MipPresolve, ProbingStrengthensCoefficients) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  const Model m = make({-1, -1}, 1, {0, 0}, {1, 1}, "BB", {{{{0, 2}, {1, 5}}, 'L', 6}});
  for (const int on : {1, 0}) {
    SCOPED_TRACE(on ? "probing on" : "probing off");
    ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, on), 0);
    ASSERT_EQ(presolve(m), 0);
    mippre_efforts spent;
    // mode 1: a reduced problem in any case
    ASSERT_EQ(mippre_presolve(env, lp, 1, mippre_efforts{}, &spent), 0);
    const Model r = reduced();
    ASSERT_EQ(r.rows.size(), 1u);
    const Row &row = r.rows[0];
    ASSERT_EQ(row.terms.size(), 2u);
    if (on) {
      EXPECT_GT(spent.probe_coefs, 0);
      EXPECT_DOUBLE_EQ(row.terms[0].second, row.terms[1].second);
      EXPECT_DOUBLE_EQ(row.rhs, row.terms[0].second);
    } else {
      EXPECT_EQ(row.terms[0].second, 2);
      EXPECT_EQ(row.terms[1].second, 5);
      EXPECT_EQ(row.rhs, 6);
    }
  }
}

// The indicator constraints of a probed binary take part in its probe:
// "b = 1 -> x <= 2" with x - 3b >= 0 breaks the probe at 1, so b is fixed
// at 0; nothing else in presolve sees it.
TEST_F(MipPresolve, ProbingUsesTheIndicatorsOfTheProbedBinary) {
  // columns x in [0, 10], b; row x - 3b >= 0
  const Model m = make({1, -1}, 1, {0, 0}, {10, 1}, "CB", {{{{0, 1}, {1, -3}}, 'G', 0}});
  for (const int on : {1, 0}) {
    SCOPED_TRACE(on ? "probing on" : "probing off");
    ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, on), 0);
    if (lp) VNTfreeprob(env, &lp);
    lp = mippre_harness::build(env, m);
    const int xi[] = {0};
    const double one[] = {1};
    ASSERT_EQ(VNTaddindconstr(env, lp, 1, 0, 1, 2.0, 'L', xi, one, "bx"), 0);
    ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
    ASSERT_EQ(mippre_presolve(env, lp, 1), 0);
    std::vector<int> pc(2);
    int prestat = 0;
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
    if (!on) {
      EXPECT_GE(pc[1], 0);
      continue;
    }
    ASSERT_LT(pc[1], 0);
    const Model r = reduced();
    std::vector<double> prex(size_t(r.n()), 1.0), x(2, -1.0);
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    EXPECT_EQ(x[1], 0);
  }
}

// The cover x1 + x2 + x3 <= 1 lets 2x1 + 3x2 + 3x3 reach 3 at most, so the
// row >= 4 makes the problem infeasible, named by the cover step (probing,
// the clique presolve, coefficient tightening and sparsification off: they
// would find it first).
TEST_F(MipPresolve, CoverActivityNamesAnInfeasibleRow) {
  for (const int h : {PRM_PROBE_BINARIES, PRM_CLIQUE_PRESOLVE, PRM_SPARSIFY_ROWS}) ASSERT_EQ(VNTsetintparam(env, h, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  const Model m = make({1, 1, 1}, 1, {0, 0, 0}, {1, 1, 1}, "BBB",
                       {{{{0, 1}, {1, 1}, {2, 1}}, 'L', 1}, {{{0, 2}, {1, 3}, {2, 3}}, 'G', 4}});
  const int st = presolve(m);
  EXPECT_TRUE(st == VNTERR_PRESLV_INForUNBD || st == VNTERR_PRESLV_INF) << st;
  EXPECT_TRUE(logged("Implied bounds make row 'c2' infeasible.\n")) << results;
}

// The equality pair x1 + x2 + x3 + u = 5 and 2x1 + 2x2 + 2x3 + v = 8 (x
// integer in [0, 5], u and v integers in [0, 9]): the first row less half
// the second leaves u - 0.5v = 1, the second keeps its columns, and
// VNTuncrushx maps a reduced point to one of the original rows. With hidden
// 1094 at 0 both rows stay as they are. No other reduction reaches the pair
// (u and v are general integers: the aggregator, which runs right after the
// pairs, substitutes continuous columns only).
TEST_F(MipPresolve, EqualityRowPairKeepsItsOwnColumns) {
  const Model m = make({1, 2, 3, 1, 1}, 1, {0, 0, 0, 0, 0}, {5, 5, 5, 9, 9}, "IIIII",
                       {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'E', 5}, {{{0, 2}, {1, 2}, {2, 2}, {4, 1}}, 'E', 8}});
  for (const int on : {1, 0}) {
    SCOPED_TRACE(on ? "row pairs on" : "row pairs off");
    ASSERT_EQ(VNTsetintparam(env, PRM_ROW_PAIRS, on), 0);
    ASSERT_EQ(presolve(m), 0);
    ASSERT_EQ(mippre_presolve(env, lp, 1), 0);  // mode 1: a reduced problem in any case
    std::vector<int> pc(5), pr(2);
    int prestat = 0;
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), nullptr, nullptr), 0);
    for (const int c : pc) ASSERT_GE(c, 0);
    ASSERT_GE(pr[0], 0);
    ASSERT_GE(pr[1], 0);
    const Model r = reduced();
    ASSERT_EQ(r.rows.size(), 2u);
    const size_t first = size_t(pr[0]), second = size_t(pr[1]);
    EXPECT_EQ(r.rows[first].sense, 'E');
    if (on) {
      ASSERT_EQ(r.rows[first].terms.size(), 2u);
      const double s = coef(r, first, pc[3]);
      ASSERT_NE(s, 0);
      EXPECT_DOUBLE_EQ(coef(r, first, pc[4]) / s, -0.5);
      EXPECT_DOUBLE_EQ(r.rows[first].rhs / s, 1);
    } else {
      EXPECT_EQ(r.rows[first].terms.size(), 4u);
      EXPECT_EQ(r.rows[first].rhs, 5);
    }
    EXPECT_EQ(r.rows[second].terms.size(), 4u);
    EXPECT_EQ(coef(r, second, pc[4]), 1);
    // x = (1, 1, 1), v = 2 and u = 2 meet both forms.
    std::vector<double> prex(size_t(r.n()), 0.0), x(5, -1.0);
    const double point[] = {1, 1, 1, 2, 2};
    for (size_t j = 0; j < 5; ++j) prex[size_t(pc[j])] = point[j];
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    std::string why;
    EXPECT_TRUE(mippre_harness::feasible(m, x, &why)) << why;
  }
}

// Under the cover x1 + x2 + x3 <= 1 the row 2x1 + 3x2 + x3 <= 3 reaches 3
// at most and is removed; under x1 + x2 + x3 <= 2 (no cover) it stays.
// Probing and coefficient tightening are off: each would rewrite the row
// into a copy of the cover first (the probe of x2 at 1, the coefficient 3
// at the rhs), and the parallel-row step would drop the cover instead.
TEST_F(MipPresolve, CoverRemovesARowItsActivityMeets) {
  ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  for (const double cover_rhs : {1.0, 2.0}) {
    SCOPED_TRACE(cover_rhs);
    const Model m = make({-1, -1, -1}, 1, {0, 0, 0}, {1, 1, 1}, "BBB",
                         {{{{0, 1}, {1, 1}, {2, 1}}, 'L', cover_rhs}, {{{0, 2}, {1, 3}, {2, 1}}, 'L', 3}});
    ASSERT_EQ(presolve(m), 0);
    ASSERT_EQ(mippre_presolve(env, lp, 1), 0);
    std::vector<int> pc(3), pr(2);
    int prestat = 0;
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), nullptr, nullptr), 0);
    for (const int c : pc) ASSERT_GE(c, 0);
    ASSERT_GE(pr[0], 0);
    const Model r = reduced();
    EXPECT_EQ(r.rows[size_t(pr[0])].rhs, cover_rhs);
    if (cover_rhs == 1) {
      EXPECT_LT(pr[1], 0);
      EXPECT_EQ(r.rows.size(), 1u);
    } else {
      ASSERT_GE(pr[1], 0);
      EXPECT_EQ(r.rows.size(), 2u);
    }
  }
}

// Under the cover x1 + x2 + x3 + x4 <= 1 the row 3x2 + 3x3 + y >= 4 (y
// continuous in [0, 1]) reaches 4 at most, so it is met only at its limit:
// it becomes the equality 3x2 + 3x3 + y = 4, x1 and x4 stay at 0, and the
// equality takes y out (y = 1, x2 + x3 = 1). Probing and coefficient
// tightening are off: probing settles the whole model first, and
// coefficient tightening rewrites the row as x2 + x3 + y >= 2, itself a
// cover, which the cover step leaves as it is.
TEST_F(MipPresolve, CoverMakesARowMetAtItsLimitAnEquality) {
  ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COEREDIND, 0), 0);
  // columns x1, x2, x3, x4, y
  const Model m = make({-1, 2, 3, -1, 1}, 1, {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, "BBBBC",
                       {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'L', 1}, {{{1, 3}, {2, 3}, {4, 1}}, 'G', 4}});
  ASSERT_EQ(presolve(m), 0);
  ASSERT_EQ(mippre_presolve(env, lp, 1), 0);  // mode 1: a reduced problem in any case
  std::vector<int> pc(5);
  int prestat = 0;
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_LT(pc[0], 0);
  EXPECT_LT(pc[3], 0);
  EXPECT_LT(pc[4], 0);
  ASSERT_GE(pc[1], 0);
  ASSERT_GE(pc[2], 0);
  const Model r = reduced();
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].sense, 'E');
  const double s = coef(r, 0, pc[1]);
  ASSERT_NE(s, 0);
  EXPECT_DOUBLE_EQ(coef(r, 0, pc[2]) / s, 1);
  EXPECT_DOUBLE_EQ(r.rows[0].rhs / s, 1);
  for (const double x2 : {0.0, 1.0}) {
    std::vector<double> prex(size_t(r.n()), 0.0), x(5, -1.0);
    prex[size_t(pc[1])] = x2;
    prex[size_t(pc[2])] = 1 - x2;
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    EXPECT_EQ(x, (std::vector<double>{0, x2, 1 - x2, 0, 1}));
    std::string why;
    EXPECT_TRUE(mippre_harness::feasible(m, x, &why)) << why;
  }
}

// Probing spends at most ten of its budgets over a run: a run that starts
// with the limit reached does not probe.
TEST_F(MipPresolve, ProbingStopsAtItsEffortLimit) {
  const Model broken = make({-1, 1}, 1, {0, 0}, {1, 1}, "BC", {{{{0, 1}, {1, -1}}, 'L', 0}, {{{0, 1}, {1, 1}}, 'L', 1}});
  for (const double start : {0.0, MIPPRE_EFFORT_LIMIT}) {
    mippre_efforts e;
    e.probe = start;
    mippre_efforts last;
    ASSERT_EQ(presolve(broken, &last, e), 0);
    if (start > 0) {
      EXPECT_EQ(last.probe_calls, 0);
    } else {
      EXPECT_GT(last.probe_calls, 0);
      EXPECT_GT(last.probe, 0);
      EXPECT_LE(last.probe, double(last.probe_calls));
    }
  }
  // Rows that are all set packing are left to the clique machinery: the
  // call spends nothing.
  const Model packing = make({-1, -2, -1}, 1, {0, 0, 0}, {1, 1, 1}, "BBB",
                             {{{{0, 1}, {1, 1}}, 'L', 1}, {{{1, 1}, {2, 1}}, 'L', 1}});
  mippre_efforts spent;
  presolve(packing, &spent);
  EXPECT_GT(spent.probe_calls, 0);
  EXPECT_EQ(spent.probe, 0);
}

// The relation sources read at the load of the record. The tied model
// (x in [2, 5] at 5 when b = 1 and at 2 when b = 0) is presolved with
// probing off, so that only a source can tie x to b; each source then gives
// x = 3b + 2 and VNTuncrushx restores x from b.
class MipPresolveSources : public MipPresolve {
 protected:
  void SetUp() override {
    MipPresolve::SetUp();
    ASSERT_EQ(VNTsetintparam(env, PRM_PROBE_BINARIES, 0), 0);
  }
  // A problem of m with a fresh solver state.
  mipstate *build_with_state(const Model &m) {
    if (lp) VNTfreeprob(env, &lp);
    lp = mippre_harness::build(env, m);
    EXPECT_EQ(prob_complete(env, lp), 0);  // pending additions would drop the state
    int st = 0;
    mipdata_ensure(env, lp, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
    mipstate *s = lp->mip ? lp->mip->state : nullptr;
    // The records the cases plant are the structure's: the state frees them.
    if (s) s->structops = mippre_structure_ops();
    return s;
  }
  int run() {
    results.clear();
    return VNTpresolve(env, lp, 0);
  }
  // x (column 0) substituted and restored as 3b + 2 from b (column 1).
  void expect_tied(const Model &m) {
    std::vector<int> pc(size_t(m.n()));
    int prestat = 0;
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
    EXPECT_LT(pc[0], 0);
    ASSERT_GE(pc[1], 0);
    const Model r = reduced();
    for (const double b : {0.0, 1.0}) {
      std::vector<double> prex(size_t(r.n()), 0.0), x(size_t(m.n()), -1.0);
      prex[size_t(pc[1])] = b;
      for (int j = 2; j < m.n(); ++j)
        if (pc[size_t(j)] >= 0) prex[size_t(pc[size_t(j)])] = j == 3 ? 1 - b : 0;
      ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
      EXPECT_DOUBLE_EQ(x[0], 3 * b + 2);
      std::string why;
      EXPECT_TRUE(mippre_harness::feasible(m, x, &why)) << why;
    }
  }
  static Model tied() {
    // columns x in [2, 5], b, y, c: x - 3b >= 2, b + c >= 1, x + 3c <= 5, x + y <= 6
    return make({1, -1, -1, 1}, 1, {2, 0, 0, 0}, {5, 1, 10, 1}, "CBCB",
                {{{{0, 1}, {1, -3}}, 'G', 2},
                 {{{1, 1}, {3, 1}}, 'G', 1},
                 {{{0, 1}, {3, 3}}, 'L', 5},
                 {{{0, 1}, {2, 1}}, 'L', 6}});
  }
};

// Without a source nothing ties x; the solver state's union-find (source A)
// holding x = 3b + 2 does, and so does its implication table (source C)
// holding "b = 1 forces x >= 5" and "b = 0 forces x <= 2".
TEST_F(MipPresolveSources, SolverStateRelationsAndImplicationsTieColumns) {
  const Model m = tied();
  mipstate *s = build_with_state(m);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(run(), 0);
  std::vector<int> pc(4);
  int prestat = 0;
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_GE(pc[0], 0);

  // Source A: a join in the state's record.
  s = build_with_state(m);
  auto **uf = reinterpret_cast<aggunionfind **>(&s->aggregation);
  ASSERT_EQ(mippre_create_aggregation(uf, 4, 4, nullptr), 0);
  std::vector<double> lb = m.lb, ub = m.ub;
  ASSERT_EQ(mippre_aggregation_join(env, *uf, m.ctype.c_str(), 0, 1, lb.data(), ub.data(), 3, 2), 0);
  ASSERT_EQ(run(), 0);
  expect_tied(m);
  // A record of another column count is another column space: not read.
  s = build_with_state(m);
  uf = reinterpret_cast<aggunionfind **>(&s->aggregation);
  ASSERT_EQ(mippre_create_aggregation(uf, 6, 6, nullptr), 0);
  ASSERT_EQ(mippre_aggregation_join(env, *uf, "CBCBCC", 0, 1, lb.data(), ub.data(), 3, 2), 0);
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
  EXPECT_GE(pc[0], 0);

  // Source C: the two implications in the state's implication table.
  for (const bool both : {true, false}) {
    SCOPED_TRACE(both ? "both implications" : "only b = 1 forces x >= 5");
    s = build_with_state(m);
    auto *ms = static_cast<mipstructure *>(mem_calloc(1, sizeof(mipstructure)));
    ASSERT_NE(ms, nullptr);
    s->rootstruct = ms;
    int st = 0;
    ms->impl = mippre_alloc_impl_table(4, 4, 10, 100, nullptr, &st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(mippre_impl_add(ms->impl, lb.data(), ub.data(), binliteral{1, 1}, extindex::column(0), 'C', 5, 'L'), 0);
    if (both) {
      ASSERT_EQ(mippre_impl_add(ms->impl, lb.data(), ub.data(), binliteral{1, 0}, extindex::column(0), 'C', 2, 'U'),
                0);
    }
    ASSERT_EQ(run(), 0);
    if (both) {
      expect_tied(m);
    } else {
      ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
      EXPECT_GE(pc[0], 0);
    }
  }
}

// x0 = 1 - x1 from the solver state cancels x0 + x1 <= 1: the row empties
// with rhs 0 and goes; the equality x0 + x1 = 2 is left as 0 = 1, so the
// problem is infeasible.
TEST_F(MipPresolveSources, CancelledRowIsRemovedOrInfeasible) {
  for (const char sense : {'L', 'E'}) {
    SCOPED_TRACE(sense);
    // columns x0, x1, y; rows x0 + x1 (sense) 1 or 2, x1 + y >= 1
    const Model m = make({1, 1, 1}, 1, {0, 0, 0}, {1, 1, 3}, "BBI",
                         {{{{0, 1}, {1, 1}}, sense, sense == 'L' ? 1.0 : 2.0}, {{{1, 1}, {2, 1}}, 'G', 1}});
    mipstate *s = build_with_state(m);
    ASSERT_NE(s, nullptr);
    auto **uf = reinterpret_cast<aggunionfind **>(&s->aggregation);
    ASSERT_EQ(mippre_create_aggregation(uf, 3, 3, nullptr), 0);
    std::vector<double> lb = m.lb, ub = m.ub;
    ASSERT_EQ(mippre_aggregation_join(env, *uf, m.ctype.c_str(), 0, 1, lb.data(), ub.data(), -1, 1), 0);
    const int st = run();
    if (sense == 'E') {
      EXPECT_EQ(st, VNTERR_PRESLV_INF);  // infeasible, with primal reductions only
      continue;
    }
    ASSERT_EQ(st, 0);
    std::vector<int> pc(3), pr(2);
    int prestat = 0;
    ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), pr.data(), nullptr, nullptr), 0);
    EXPECT_LT(pc[0], 0);
    EXPECT_LT(pr[0], 0);
    const Model r = reduced();
    std::vector<double> prex(size_t(r.n()), 0.0), x(3, -1.0);
    if (pc[1] >= 0) prex[size_t(pc[1])] = 1;
    if (pc[2] >= 0) prex[size_t(pc[2])] = 0;
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    EXPECT_DOUBLE_EQ(x[0], 1 - x[1]);
  }
}

// Source B: two identical blocks (x0, x1) and (x2, x3) of general integers
// that touch disjoint rows; the second block follows the first. Not used
// when the blocks share a row, when the record was made for another column
// count, or when dual reductions are off.
TEST_F(MipPresolveSources, SymmetricBlocksFollowTheFirstBlock) {
  struct Case {
    const char *name;
    bool shared_row;
    int ncols_shift;
    int reduce;
    bool joined;
  };
  const Case cases[] = {{"independent blocks", false, 0, 3, true},
                        {"a shared row", true, 0, 3, false},
                        {"another column count", false, 1, 3, false},
                        {"primal reductions only", false, 0, 1, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, c.reduce), 0);
    std::vector<Row> rows = {{{{0, 3}, {1, 5}}, 'L', 17}, {{{2, 3}, {3, 5}}, 'L', 17}};
    if (c.shared_row) rows.push_back({{{0, 1}, {2, 1}}, 'L', 15});
    const Model m = make({-1, -2, -1, -2}, 1, {0, 0, 0, 0}, {10, 10, 10, 10}, "IIII", rows);
    build_with_state(m);
    int32_t entries[] = {0, 1, 2, 3};
    symmstructure one{0, 2, 2, entries, nullptr};
    ASSERT_EQ(symm_record_create(env, lp, &one, 1, 4), 0);
    lp->mip->symmetry->ncols += c.ncols_shift;
    ASSERT_EQ(run(), 0);
    std::vector<int> pc(4, 0);
    int prestat = 0;
    if (lp->presolve) {
      ASSERT_EQ(VNTgetprestat(env, lp, &prestat, pc.data(), nullptr, nullptr, nullptr), 0);
    }
    EXPECT_EQ(pc[2] < 0 && pc[3] < 0, c.joined);
    if (!c.joined) continue;
    ASSERT_GE(pc[0], 0);
    ASSERT_GE(pc[1], 0);
    const Model r = reduced();
    std::vector<double> prex(size_t(r.n()), 0.0), x(4, -1.0);
    prex[size_t(pc[0])] = 4;
    prex[size_t(pc[1])] = 1;
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    EXPECT_EQ(x, (std::vector<double>{4, 1, 4, 1}));
  }
}

}  // namespace

// The aggregator on a MIP substitutes continuous columns only: y = x1 + x2
// + 2 x3 (its bounds implied by that row) goes when y is continuous and
// stays when it is integer; either way the reduced problem keeps the
// optimum and its points map back.
TEST_F(MipPresolve, AggregatorSubstitutesContinuousColumnsOnly) {
  for (const char *ytype : {"C", "I"}) {
    SCOPED_TRACE(ytype);
    const Model m = make({1, 2, 3, 0.5}, -1, {0, 0, 0, -100}, {1, 1, 1, 100}, std::string("BBB") + ytype,
                         {{{{3, 1}, {0, -1}, {1, -1}, {2, -2}}, 'E', 0},
                          {{{3, 1}, {0, 4}}, 'L', 6},
                          {{{3, 1}, {1, -2}}, 'G', -1}});
    ASSERT_EQ(presolve(m), 0);
    const int64_t subs = lp->presolve ? lp->presolve->substitutions : 0;
    if (*ytype == 'C') {
      EXPECT_GT(subs, 0);
      EXPECT_TRUE(logged("Aggregator did 1 substitutions.\n")) << results;
      const Model r = reduced();
      EXPECT_EQ(std::count(r.ctype.begin(), r.ctype.end(), 'C'), 0) << "y was not substituted";
    } else {
      EXPECT_EQ(subs, 0);
    }
    mippre_harness::check_properties(env, m, 1, std::string("aggregator, y ") + ytype);
    mippre_harness::check_properties(env, m, 3, std::string("aggregator, y ") + ytype);
  }
}

// The reduced search's results become the user's problem's when its
// incumbent is mapped back: counts, open nodes, root value, best bound.
TEST_F(MipPresolve, ReducedSearchResultsAreHandedBack) {
  const Model m = make({1, 1, 1}, -1, {0, 0, 0}, {3, 3, 3}, "III",
                       {{{{0, 2}, {1, 3}, {2, 1}}, 'L', 7}, {{{0, 1}, {1, -1}, {2, 2}}, 'G', 1}});
  ASSERT_EQ(presolve(m), 0);
  ASSERT_NE(lp->presolve, nullptr);
  vntlp *red = lp->presolve->reduced;
  ASSERT_NE(red, nullptr);
  vntenv *e = const_cast<vntenv *>(static_cast<VNTCENVptr>(env));
  ASSERT_EQ(mipdata_create(e, red), 0);
  ASSERT_EQ(mipdata_state_reset(e, red, nullptr), 0);
  mipstate *rs = red->mip->state;
  rs->nodes = 7;
  rs->nodesleft = 2;
  rs->itcnt = 40;
  // Minimisation values of red; lp is a maximisation like red.
  rs->rootobj = -9;
  ASSERT_NE(rs->bestbd, nullptr);
  mip_bestbound_fill(rs->bestbd, -8.5);
  ASSERT_EQ(mippre_unpresolve_incumbent(e, lp), 0);
  const mipstate *ls = lp->mip->state;
  EXPECT_EQ(ls->nodes, 7);
  EXPECT_EQ(ls->nodesleft, 2);
  EXPECT_EQ(ls->itcnt, 40);
  EXPECT_EQ(ls->rootobj, -9 * double(red->lpdata->objsen) * double(lp->lpdata->objsen));
  ASSERT_NE(ls->bestbd, nullptr);
  EXPECT_EQ(mip_bestbound_min(ls->bestbd), -8.5 * double(red->lpdata->objsen) * double(lp->lpdata->objsen));
}

// Cover rows (at most one binary of a set at 1, or at 0) beside knapsack
// rows whose coefficients the cover activities reduce: with primal
// reductions every binary point of the original, found by enumeration,
// stays a point of the reduced problem, and the optimum stays.
TEST_F(MipPresolve, CoverCoefficientReductionsKeepEveryPoint) {
  std::mt19937 rng(20270101);
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 6 + int(rng() % 3);
    Model m;
    m.ctype.assign(size_t(n), 'B');
    m.lb.assign(size_t(n), 0);
    m.ub.assign(size_t(n), 1);
    for (int j = 0; j < n; ++j) m.obj.push_back(double(int(rng() % 11) - 5));
    // Two covers over overlapping column sets, one of each kind.
    std::vector<int> cols(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) cols[size_t(j)] = j;
    for (int k = 0; k < 2; ++k) {
      std::shuffle(cols.begin(), cols.end(), rng);
      Row r;
      const int len = 2 + int(rng() % 3);
      for (int q = 0; q < len; ++q) r.terms.push_back({cols[size_t(q)], 1.0});
      r.sense = k == 0 ? 'L' : 'G';
      r.rhs = k == 0 ? 1 : len - 1;
      m.rows.push_back(r);
    }
    // Knapsacks in either form with coefficients that overshoot the slack.
    for (int k = 0; k < 2; ++k) {
      Row r;
      double sum = 0;
      for (int j = 0; j < n; ++j) {
        const double a = double(int(rng() % 13) - 3);
        if (a == 0) continue;
        r.terms.push_back({j, a});
        sum += std::fabs(a);
      }
      const double b = std::floor(sum * (0.2 + 0.1 * double(rng() % 4)));
      const bool ge = rng() % 2 == 1;
      if (ge)
        for (auto &t : r.terms) t.second = -t.second;
      r.sense = ge ? 'G' : 'L';
      r.rhs = ge ? -b : b;
      m.rows.push_back(r);
    }
    mippre_harness::check_properties(env, m, 1, "cover coefficients, trial " + std::to_string(trial));
    if (::testing::Test::HasFailure()) break;
  }
}

// Coefficient strengthening from a probe argues that an integral column
// moves the row's activity in whole steps, which holds over its integer
// values only: here the probe of x0 leaves the SOS members (integral once
// the partition row decides the set) with fractional bounds, and over
// those the argument once took too much slack, cutting off the optimum -4.
TEST_F(MipPresolve, ProbingStrengthensOverIntegerValuesOfItsColumns) {
  const Model m = make({-1, 0, -4, -3, 3, -4, 2, 1}, 1, {0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 2, 1, 1, 1, 1, 1}, "BCCCCCCB",
                       {{{{2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}, 'E', 1},
                        {{{0, 1}, {2, 4}, {3, -4}, {4, -4}, {6, 2}}, 'G', -0.5},
                        {{{0, 2}, {2, 1}, {3, 1}, {4, -1}}, 'L', 1},
                        {{{1, -4}, {2, -2}, {3, -3}, {7, -4}}, 'G', -0.5}},
                       {{'1', {2, 3, 4, 5, 6}}});
  for (const int reduce : {1, 3}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, reduce), 0);
    mippre_harness::check_properties(env, m, reduce, "probing strengthening, REDUCE " + std::to_string(reduce));
  }
}

// Proportional integer columns: a group gets a new integer column y with the
// linking row sum k_j x_j - y = 0 (level -1), and at level 2 y replaces the
// group in the rows where its columns share one ratio. Each case is judged
// by enumeration (check_properties) and by VNTmipopt with presolve on and
// off, the point checked against the model by the harness's own code.
TEST_F(MipPresolve, ProportionalIntegerColumnsAreAggregated) {
  struct Case {
    const char *name;
    double scale;  // column b = scale times column a
    int level;     // hidden parameter 2145
    bool grouped;
  } cases[] = {
      {"ratio 2 at the default level", 2, -1, true},
      {"ratio 2 substituted", 2, 2, true},
      {"ratio 2 substituted into mixed rows", 2, 4, true},
      {"ratio 3/2", 1.5, -1, true},
      {"ratio 7 is no group", 7, -1, false},
      {"aggregation off", 2, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const double s = c.scale;
    // Columns a = (1, 2, 3) and b = s (1, 2, 3); one further integer column
    // per row keeps the rows apart.
    const Model m = make({1, 1, 2, 1, 3}, -1, {0, 0, 0, 0, 0}, {4, 3, 2, 2, 2}, "IIIII",
                         {{{{0, 1}, {1, s}, {2, 1}}, 'L', 7},
                          {{{0, 2}, {1, 2 * s}, {3, 1}}, 'L', 11},
                          {{{0, 3}, {1, 3 * s}, {4, 3}}, 'L', 17}});
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 3), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_COL_AGG, c.level), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PRELINEAR, 1), 0);
    ASSERT_EQ(presolve(m), 0);
    if (c.level == -1) {
      // The reduced problem holds the linking row: +a, +k b, -y with y integer.
      const Model r = reduced();
      bool linking = false;
      for (const Row &row : r.rows) {
        int minus = 0, others = 0;
        for (auto [j, v] : row.terms) {
          if (v == -1 && j >= 0 && size_t(j) < r.ctype.size() && r.ctype[size_t(j)] == 'I' && row.sense == 'E')
            ++minus;
          else
            ++others;
        }
        if (minus == 1 && others == 2 && row.rhs == 0) linking = true;
      }
      EXPECT_EQ(linking, c.grouped) << mippre_harness::describe(r);
      EXPECT_EQ(r.n() > m.n(), c.grouped) << mippre_harness::describe(r);
    }
    mippre_harness::check_properties(env, m, 3, c.name);
    // VNTmipopt with presolve on and off: one optimum, a feasible point.
    double best[2] = {0, 0};
    for (int on : {1, 0}) {
      SCOPED_TRACE(on ? "presolve on" : "presolve off");
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, on), 0);
      if (lp) VNTfreeprob(env, &lp);
      lp = mippre_harness::build(env, m);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      int stat = 0;
      std::vector<double> x(size_t(m.n()));
      ASSERT_EQ(VNTsolution(env, lp, &stat, &best[on], x.data(), nullptr, nullptr, nullptr), 0);
      EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      std::string why;
      EXPECT_TRUE(mippre_harness::feasible(m, x, &why)) << why;
      EXPECT_NEAR(mippre_harness::objective(m, x), best[on], 1e-6);
    }
    EXPECT_NEAR(best[0], best[1], 1e-6);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_PARALLEL_COL_AGG, -1), 0);
  }
}
