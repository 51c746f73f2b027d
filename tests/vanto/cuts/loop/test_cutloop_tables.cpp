// The rules of the root cut loop and of the separation round as tables:
// selection thresholds, progress threshold, round and fractional budgets,
// the flag word and root-only switch-off from the cut switches, the public
// cut-type counts, and the separation round's order, caps, budgets and
// first error on a separator table of the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "cuts/cut_family.h"
#include "cuts/cut_gcs.h"
#include "mipsearch/search_cutloop.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_separate.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mip/mip_testmodels.h"
#include "mip/mip_testutil.h"
#include "mipsearch/search_separate.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

using namespace mip_test_models;

TEST(CutLoopTables, SelectionThresholdsByHidden2124) {
  struct Case {
    int setting;
    bool selects;
    int32_t maxcuts;
    int64_t maxnz;
    int32_t maxlength;
    double ratio, efficacy, ortho;
  };
  // m0 = 40 rows, z0 = 200 nonzeros at the root; the data: m = 60, n = 500,
  // z = 3000.
  const Case cases[] = {
      {-1, false, 0, 0, 0, 0, 0, 0},
      {0, true, 115, 9223372036800000000LL, 100 * 200 / 40 + 100 + 100, 0.001, 0.001, 0.1},
      {1, true, 115, 9223372036800000000LL, 700, 0.001, 0.001, 0.1},
      {2, true, 115, 3000 / 2 + 10000, 700, 0.005000000000000001, 0.01, 0.5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.setting);
    cutselectlimits lim{};
    ASSERT_EQ(cut_root_select_limits(c.setting, 40, 200, 60, 500, 3000, &lim), c.selects);
    if (!c.selects) continue;
    EXPECT_EQ(lim.maxcuts, c.maxcuts);
    EXPECT_EQ(lim.maxnz, c.maxnz);
    EXPECT_EQ(lim.maxlength, c.maxlength);
    EXPECT_EQ(lim.minviolratio, c.ratio);
    EXPECT_EQ(lim.minefficacy, c.efficacy);
    EXPECT_EQ(lim.minortho, c.ortho);
  }
  // The longest cut is capped at 2100000000.
  cutselectlimits lim{};
  ASSERT_TRUE(cut_root_select_limits(0, 1, 100000000, 4, 1, 1, &lim));
  EXPECT_EQ(lim.maxlength, 2100000000);
  EXPECT_EQ(lim.maxcuts, 101);
}

TEST(CutLoopTables, ProgressThresholdAndBudgets) {
  // t = (|b'| + 1 + |b|) 5e-6 m + 1e-10, m = k for the first root.
  EXPECT_DOUBLE_EQ(cut_root_progress_threshold(10, 20, 3, 0, -1e75), 31 * 5e-6 * 3 + 1e-10);
  EXPECT_DOUBLE_EQ(cut_root_progress_threshold(10, 20, 0, 0, -1e75), 1e-10);
  // After a restart the first ten rounds count as none.
  EXPECT_DOUBLE_EQ(cut_root_progress_threshold(10, 20, 12, 1, -1e75), 31 * 5e-6 * 2 + 1e-10);
  EXPECT_DOUBLE_EQ(cut_root_progress_threshold(10, 20, 5, 1, -1e75), 1e-10);
  // A bound known from the restart raises the threshold.
  EXPECT_DOUBLE_EQ(cut_root_progress_threshold(10, 20, 1, 1, 30), 2.0);

  // A tree of several workers asks a round for 0.1 % of the rounds' rise
  // since the first LP (b0 = 1000) per worker beside the first, seven at
  // most; one worker, a count not set and a bound that did not rise keep t.
  struct Workers {
    int32_t workers;
    double bound, t, threshold;
  };
  const Workers wk[] = {
      {1, 2000, 0.5, 0.5}, {0, 2000, 0.5, 0.5}, {4, 2000, 0.5, 3.0},   {4, 1100, 0.5, 0.5},
      {8, 2000, 0.5, 7.0}, {32, 2000, 0.5, 7.0}, {4, 900, 0.5, 0.5}, {2, 2000, 1.5, 1.5},
  };
  for (const Workers &w : wk) {
    SCOPED_TRACE(std::to_string(w.workers) + " workers, bound " + std::to_string(w.bound));
    EXPECT_DOUBLE_EQ(cut_root_thread_threshold(w.t, 1000, w.bound, w.workers), w.threshold);
  }

  EXPECT_EQ(cut_root_round_limit(-1, 0), -1);
  EXPECT_EQ(cut_root_round_limit(2, 1), 2);
  EXPECT_EQ(cut_root_round_limit(0, 1), 3);
  EXPECT_EQ(cut_root_round_limit(0, 0), 9223372036800000000LL);

  struct Frac {
    int32_t sw;
    int64_t fracpass, rows, cols;
    bool contorint;
    int64_t budget;
  };
  const Frac fr[] = {
      {-1, 0, 100, 10, true, 0}, {1, 0, 1, 1000, false, 2},  {2, 0, 100, 10, false, 10},
      {2, 0, 50, 1000, false, 2}, {0, 7, 50, 1000, false, 7}, {0, 0, 50, 1000, false, 0},
      {0, 0, 50, 1000, true, 2},  {0, 0, 101, 1000, false, 2},
  };
  for (const Frac &f : fr) {
    SCOPED_TRACE(std::to_string(f.sw) + " " + std::to_string(f.rows) + "x" + std::to_string(f.cols));
    EXPECT_EQ(cut_root_frac_budget(f.sw, f.fracpass, f.rows, f.cols, f.contorint), f.budget);
  }
}

// Disjunctive rounds by setting: moderate and aggressive settings run rounds
// too, fewer than the very aggressive one; off and automatic none.
TEST(CutLoopTables, DisjunctiveBudget) {
  const std::vector<std::pair<int32_t, int64_t>> want{{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 5}};
  for (const auto &[sw, budget] : want) EXPECT_EQ(cut_root_disj_budget(sw), budget) << sw;
}

// With objective disjunctions off the final stage holds from the start: two
// rounds without progress (stall limit 2r + 2 = 2) end separation. With them
// on, the same two rounds first enter the final stage (bit 13 added, count
// reset), and two further ones end it. A round without LP iterations stalls
// at once.
TEST(CutLoopTables, StallRule) {
  const uint32_t w = CUTSEP_MIRFLOW | CUTSEP_USERPOOL;
  struct Step {
    bool progress, noits;
    int64_t stalls;
    bool finalstage;
    uint32_t flags;
    int64_t frac;
  };
  struct Case {
    const char *name;
    bool objdisj;
    cutloopstage start;
    std::vector<Step> steps;
  };
  const int64_t huge = 9223372036800000000LL;
  const Case cases[] = {
      {"OBJDISJ_CUTS off", false, {0, true, w, 1, 0},
       {{true, false, 0, true, w, 1}, {false, false, 1, true, w, 1}, {false, false, 2, true, 0, 0}}},
      {"OBJDISJ_CUTS on", true, {0, false, w, 1, 0},
       {{false, false, 1, false, w, 1},
        {false, false, 0, true, w | CUTSEP_OBJDISJ, 2},
        {true, false, 0, true, w | CUTSEP_OBJDISJ, 2},
        {false, false, 1, true, w | CUTSEP_OBJDISJ, 2},
        {false, false, 2, true, 0, 0}}},
      {"no iterations", false, {0, true, w, 1, 0}, {{true, true, huge, true, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    cutloopstage g = c.start;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE(k);
      const Step &st = c.steps[k];
      cut_root_stall_step(&g, st.progress, st.noits, 2, c.objdisj, 2, 0);
      EXPECT_EQ(g.stalls, st.stalls);
      EXPECT_EQ(g.finalstage, st.finalstage);
      EXPECT_EQ(g.flags, st.flags);
      EXPECT_EQ(g.frac, st.frac);
    }
  }
}

TEST(CutLoopTables, FlagWordAndRootOnlyFamilies) {
  mipstate s{};
  for (int32_t &v : s.cutsw) v = 0;
  s.cutsw[CUTSW_LOCALCOVERS] = s.cutsw[CUTSW_TIGHTEN] = s.cutsw[CUTSW_OBJDISJ] = -1;
  const uint32_t pools = CUTSEP_USERPOOL | CUTSEP_PURGEDPOOL;
  EXPECT_EQ(cut_root_flag_word(&s), pools | CUTSEP_COVER | CUTSEP_GCS | CUTSEP_GUBCOVER | CUTSEP_CLIQUE |
                                        CUTSEP_IMPLBD | CUTSEP_MIRFLOW | CUTSEP_FLOWPATH | CUTSEP_ZEROHALF |
                                        CUTSEP_MCF);
  EXPECT_TRUE(cut_any_family_on(&s));
  // Covers at 1: no GCS; flow covers off with MIR on keeps bit 5.
  s.cutsw[CUTSW_COVERS] = 1;
  s.cutsw[CUTSW_FLOWCOVERS] = -1;
  const uint32_t w = cut_root_flag_word(&s);
  EXPECT_TRUE(w & CUTSEP_COVER);
  EXPECT_FALSE(w & CUTSEP_GCS);
  EXPECT_TRUE(w & CUTSEP_MIRFLOW);
  // Every family off: only the two pools, and no family on.
  for (int32_t &v : s.cutsw) v = -1;
  EXPECT_EQ(cut_root_flag_word(&s), pools);
  EXPECT_FALSE(cut_any_family_on(&s));
  s.cutsw[CUTSW_DISJCUTS] = 0;
  EXPECT_FALSE(cut_any_family_on(&s));
  s.cutsw[CUTSW_DISJCUTS] = 1;
  EXPECT_TRUE(cut_any_family_on(&s));
  // Root-only: families at 1 go to -1 for the tree, others stay.
  s.cutsw[CUTSW_COVERS] = 1;
  s.cutsw[CUTSW_MIRCUTS] = 2;
  s.cutsw[CUTSW_FRACCUTS] = 1;
  s.cutsw[CUTSW_TIGHTEN] = 1;
  cut_switch_off_root_only(&s);
  EXPECT_EQ(s.cutsw[CUTSW_COVERS], -1);
  EXPECT_EQ(s.cutsw[CUTSW_TIGHTEN], -1);
  EXPECT_EQ(s.cutsw[CUTSW_MIRCUTS], 2);
  EXPECT_EQ(s.cutsw[CUTSW_FRACCUTS], 1);
}

TEST(CutLoopTables, PublicCutTypesFoldTheInternalCodes) {
  int32_t counts[CUT_NUM_TYPES] = {};
  for (int t = 0; t < CUT_NUM_TYPES; ++t) counts[t] = t + 1;
  EXPECT_EQ(cut_public_type_count(0, counts), 1 + 21);        // covers + enumerated covers
  EXPECT_EQ(cut_public_type_count(14, counts), 15 + 22 + 23);  // user cuts + both purged counts
  EXPECT_EQ(cut_public_type_count(5, counts), 6);
  EXPECT_EQ(cut_public_type_count(16, counts), 17);
  EXPECT_EQ(cut_family_count(CUTFAM_COVER, counts), 1 + 21);
  // Every summary line has a family; every counted code 17..23 belongs to
  // covers or user cuts.
  for (int f = 0; f < CUT_NUM_FAMILIES; ++f) {
    EXPECT_NE(k_cut_families[f].summary, nullptr);
    const uint32_t high = k_cut_families[f].types & ~((1u << 17) - 1);
    if (high) {
      EXPECT_TRUE(f == CUTFAM_COVER || f == CUTFAM_USER) << k_cut_families[f].name;
    }
  }
}

// ---- the separation round on a solved root ------------------------------------------

struct Call {
  const char *name;
  int32_t cap;
};
std::vector<Call> g_calls;
int g_fail_at = -1;

// A fake separator that records its cap and reports 3 cuts with 7
// nonzeros (adding none to the pool), or fails with 1001 on call g_fail_at.
template <int Id> int fake(const cutsepctx &c, int32_t cap, int64_t, int32_t *added, int64_t *addednz) {
  static const char *const names[] = {"a", "b", "c", "d"};
  g_calls.push_back({names[Id], cap});
  EXPECT_NE(c.ws, nullptr);
  if (int(g_calls.size()) - 1 == g_fail_at) return VNTERR_NO_MEMORY;
  *added = 3;
  *addednz = 7;
  return 0;
}

class CutRound : public MipEnv {
 protected:
  // A knapsack solved with node limit 0: its state, node LP and pools stay.
  void solve_root() {
    std::mt19937 g(3);
    const Milp m = knapsack(g);
    int st = 0;
    lp = VNTcreateprob(env, &st, "round");
    ASSERT_EQ(load_milp(env, lp, m), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
    // The search runs on the problem itself (not on a presolved copy).
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_TRUE(lp->mip && lp->mip->state && lp->companion && lp->mip->state->cutpool);
    const int n = VNTgetnumcols(env, lp->companion);
    x.resize(size_t(n));
    ASSERT_EQ(VNTgetx(env, lp->companion, x.data(), 0, n - 1), 0);
  }
  cutroundargs args(int32_t eachcutlim) {
    return cutroundargs{env, lp, lp->companion, lp->mip->state, nullptr, x.data(), 0, 1, eachcutlim, 3, 0};
  }
  std::vector<double> x;
};

TEST_F(CutRound, OrderCapsBudgetsAndFirstError) {
  ASSERT_NO_FATAL_FAILURE(solve_root());
  const cutseparator table[] = {
      {1u << 0, CUTSEPC_NONE, fake<0>, "a"},
      {1u << 1, CUTSEPC_NONE, fake<1>, "b"},
      {1u << 2, CUTSEPC_USERPOOL, fake<2>, "c"},  // user-cut part empty: never called
      {1u << 0 | 1u << 3, CUTSEPC_NONE, fake<3>, "d"},
  };
  struct Case {
    uint32_t flags;
    int32_t rows, each;
    int fail;
    std::string order;
    std::vector<int32_t> caps;
    int status;
    int32_t rowsleft;
    int64_t nzleft;
  };
  const Case cases[] = {
      {0u, 10, 100, -1, "", {}, 0, 10, 100},                   // nothing called, workspace made and freed
      {0xFu, 5, 100, -1, "abd", {5, 2, 0}, 0, -4, 100 - 21},   // the row budget caps each call
      {0x8u, 50, 4, -1, "d", {4}, 0, 47, 93},                  // the per-call cap
      {0xFu, 50, 100, 1, "ab", {50, 47}, 1001, 47, 93},        // the first error ends the round
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.order);
    g_calls.clear();
    g_fail_at = c.fail;
    int32_t rows = c.rows;
    int64_t nz = 100;
    EXPECT_EQ(cut_separate_with(args(c.each), c.flags, table, 4, &rows, &nz, nullptr), c.status);
    std::string order;
    std::vector<int32_t> caps;
    for (const Call &k : g_calls) {
      order += k.name;
      caps.push_back(k.cap);
    }
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(caps, c.caps);
    EXPECT_EQ(rows, c.rowsleft);
    EXPECT_EQ(nz, c.nzleft);
  }
}

// The order of the round's table: the lazy constraints first (rows of the
// model), covers before cliques, implied bounds before zero-half, MIR
// before flow paths, fractional cuts and the pools last; the GCS after the
// covers.
TEST(CutLoopTables, SeparatorOrder) {
  std::vector<std::string> names;
  for (const cutseparator &s : k_cut_separators) names.emplace_back(s.name);
  const auto pos = [&](const char *n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_EQ(pos("lazy pool"), 0);
  EXPECT_LT(pos("covers"), pos("GCS"));
  EXPECT_LT(pos("GCS"), pos("cliques"));
  EXPECT_LT(pos("cliques"), pos("implied bounds"));
  EXPECT_LT(pos("implied bounds"), pos("zero-half"));
  EXPECT_LT(pos("zero-half"), pos("MIR and flow covers"));
  EXPECT_LT(pos("MIR and flow covers"), pos("flow paths"));
  EXPECT_LT(pos("disjunctive"), pos("fractional"));
  EXPECT_EQ(pos("user-cut pool"), CUT_NUM_SEPARATORS - 2);
  EXPECT_EQ(pos("purged-cut pool"), CUT_NUM_SEPARATORS - 1);
}

// The GCS separator in the round: called only while the thread's part holds
// no cut of type 0, never with covers off, and at cover level 0 only
// through its size gate (one knapsack row: the row limit min(1 / 2, 200)
// is 0, so the gate never passes).
TEST_F(CutRound, GcsRunsWithoutATypeZeroCutAndWithCoversOnOnly) {
  ASSERT_NO_FATAL_FAILURE(solve_root());
  const cutseparator table[] = {{CUTSEP_GCS, CUTSEPC_NOCOVERCUT, cut_gcs_separate, "GCS"}};
  mipstate *s = lp->mip->state;
  const int32_t keep = s->cutsw[CUTSW_COVERS];
  auto run = [&](int32_t level) {
    s->cutsw[CUTSW_COVERS] = level;
    const int64_t before = env->stats.gcssubmips;
    int32_t rows = 50;
    int64_t nz = 1000;
    EXPECT_EQ(cut_separate_with(args(50), CUTSEP_GCS, table, 1, &rows, &nz, nullptr), 0);
    return env->stats.gcssubmips - before;
  };
  EXPECT_GT(run(2), 0);   // a nonzero level: no size gate
  // Allocation failures anywhere in the separator (child environment,
  // certificate problem, its solves): the status is 0 or the failure, the
  // child is freed and the caller's parameters are as they were.
  {
    const genparams gen0 = *env->gen;
    const mipparams mip0 = *env->mip;
    const int children = env->childcount;
    s->cutsw[CUTSW_COVERS] = 2;
    int failures = 0, late = 0;
    for (int64_t k = 1; k < 100000; k += 1 + k / 6) {
      int32_t rows = 50;
      int64_t nz = 1000;
      const int64_t calls = env->stats.gcssubmips;
      mem_test_fail_at(k);
      const int st = cut_separate_with(args(50), CUTSEP_GCS, table, 1, &rows, &nz, nullptr);
      const int64_t used = mem_test_alloc_count();
      mem_test_fail_at(0);
      SCOPED_TRACE(k);
      EXPECT_TRUE(st == 0 || st == VNTERR_NO_MEMORY || st == -VNTERR_NO_MEMORY) << st;
      failures += st != 0;
      late += st != 0 && env->stats.gcssubmips > calls;  // failed in or after a sub-solve
      EXPECT_EQ(env->childcount, children);
      EXPECT_EQ(std::memcmp(env->gen, &gen0, sizeof gen0), 0);
      EXPECT_EQ(std::memcmp(env->mip, &mip0, sizeof mip0), 0);
      if (used < k) break;
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(late, 0);
  }
  EXPECT_EQ(run(0), 0);   // level 0: the gate
  EXPECT_EQ(run(-1), 0);  // covers off
  // Every cut the GCS stored is of type 0.
  auto *pool = static_cast<cutpool *>(s->cutpool);
  const int32_t own = cut_pool_type_count(pool, 0, 0);
  int32_t total = 0;
  for (int t = 0; t < CUT_NUM_TYPES; ++t) total += cut_pool_type_count(pool, 0, t);
  EXPECT_EQ(own, total);
  // With a type-0 cut in the part the separator is not called.
  int32_t idx[1] = {0};
  double val[1] = {1.0};
  ASSERT_EQ(cut_pool_add(pool, 0, 0, 0, 1, 'L', 1.0, idx, val, nullptr, nullptr, env_clock(env)), 0);
  EXPECT_EQ(run(2), 0);
  s->cutsw[CUTSW_COVERS] = keep;
}

}  // namespace
