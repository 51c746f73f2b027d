// The MIP solver state: cut switches, cut limits, creation, search set-up
// and release on MIPLIB models, the timing summary.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/mem.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_probview.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"

namespace {

// One row of the table: the five parameters the test writes into env->mip, and the vector it
// expects back. Keeping the probing level as a 16th entry lets a single vector comparison cover
// the switches and the level together.
struct SwitchCase {
  const char *name;
  int emphasis, covers, mir, disj, probe;
  std::vector<int> expect;  // 15 switches then the probing level
};

class MipStateTest : public MipEnv {};

TEST_F(MipStateTest, CutSwitchTable) {
  // Switch order: covers, cliques, derived, flow covers, flow paths, implied
  // bounds, GUB covers, fractional, disjunctive, MIR, 2075, 2080, 2081,
  // zero-half, MCF; then probing.
  const std::vector<SwitchCase> cases = {
      {"defaults", 0, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0}},
      {"emphasis 3", 3, 0, 0, 0, 0, {2, 2, 1, 2, 2, 2, 2, 2, 0, 2, -1, -1, -1, 2, 2, 3}},
      // The derived switch turns from 0 to 2 with the others; it becomes 1
      // only when covers and MIR cuts are both 2 then.
      {"emphasis 3 keeps set values", 3, 1, 0, 1, 2, {1, 2, 2, 2, 2, 2, 2, 2, 1, 2, -1, -1, -1, 2, 2, 2}},
      {"emphasis 3, mir 1", 3, 0, 1, 0, 0, {2, 2, 2, 2, 2, 2, 2, 2, 0, 1, -1, -1, -1, 2, 2, 3}},
      {"emphasis 3, covers and mir 1", 3, 1, 1, 0, 0, {1, 2, -1, 2, 2, 2, 2, 2, 0, 1, -1, -1, -1, 2, 2, 3}},
      {"covers 1, mir off", 0, 1, -1, 0, 0, {1, 0, -1, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0}},
      {"covers off, mir 1", 0, -1, 1, 0, 0, {-1, 0, -1, 0, 0, 0, 0, 0, 0, 1, -1, -1, -1, 0, 0, 0}},
      {"covers 2, mir -1", 0, 2, -1, 0, 0, {2, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, 0, 0, 0}},
      {"covers 1, mir 0", 0, 1, 0, 0, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 0}},
  };
  // The same env serves every row, so each pass writes all five parameters, zeros included. A row
  // that skipped one would inherit the value of the row before it.
  for (const SwitchCase &c : cases) {
    env->mip->MIPEMPHASIS = c.emphasis;
    env->mip->COVERS = c.covers;
    env->mip->MIRCUTS = c.mir;
    env->mip->DISJCUTS = c.disj;
    env->mip->PROBE = c.probe;
    // The vector comparison also checks length: with 15 switches expected, MIP_NUM_CUTSWITCHES
    // must be 15, or every row fails. A new switch therefore needs a new entry in each row, placed
    // before the probing level.
    int32_t sw[MIP_NUM_CUTSWITCHES], probe;
    mip_read_cut_switches(env, sw, &probe);
    std::vector<int> got(sw, sw + MIP_NUM_CUTSWITCHES);
    got.push_back(probe);
    EXPECT_EQ(got, c.expect) << c.name;
  }
}

// Both limits are size times factor, with 1000000 added to the nonzeros, and both are clamped to a
// fixed maximum. The maxima lie just below the limits of int32_t and int64_t, so the products must
// be clamped before they are narrowed.
TEST(MipCutLimits, CapsAndFactors) {
  int32_t rows;
  int64_t nz;
  // 1e9 rows * 4.0 is 4e9, beyond int32_t, so the row cap applies; 10 * 8.0 + 1000000 stays far
  // below the other cap.
  mip_cut_limits(1000000000, 10, 4.0, 8.0, &rows, &nz);
  EXPECT_EQ(rows, 2100000000);
  EXPECT_EQ(nz, 80 + 1000000);
  mip_cut_limits(201, 1923, 4.0, 8.0, &rows, &nz);
  EXPECT_EQ(rows, 804);
  EXPECT_EQ(nz, 1923 * 8 + 1000000);
  // 10 * 0.25 is 2.5 and the fraction is dropped, giving 2 rows. 2e18 * 8.0 is 1.6e19, beyond
  // int64_t, so the nonzero cap applies.
  mip_cut_limits(10, int64_t(2e18), 0.25, 8.0, &rows, &nz);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(nz, int64_t(9223372036800000000LL));
}

// Pins the values a state holds before any search data exists. 1e75 and -1e75 stand for "no value
// yet" in the objectives and bounds, -1 does so in the counts, and globallb stays null until
// mippre_setup_search runs.
TEST_F(MipStateTest, FreshStateValues) {
  make(3, {1, 2, 3});
  int st = 0;
  mipstate *s = mip_state_create(env, lp, &st);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(s->mark, 1);
  EXPECT_EQ(s->trouble.status, 0);
  EXPECT_EQ(s->trouble.method, -1);
  EXPECT_EQ(s->estweight[0], 0.5);
  EXPECT_EQ(s->incobj.load(), 1e75);
  EXPECT_EQ(s->rootobj, 1e75);
  EXPECT_EQ(s->runrec.carriedbound, -1e75);
  EXPECT_EQ(s->runrec.restartthreshold, 0.3);
  EXPECT_EQ(s->rwnrows, -1);
  EXPECT_EQ(s->rwnnz, -1);
  EXPECT_EQ(s->objoffset, -1e75);
  EXPECT_EQ(s->globallb, nullptr);
  // A state that was created but never set up frees only what creation made.
  mip_state_destroy(env, &s);
  EXPECT_EQ(s, nullptr);
}

TEST_F(MipStateTest, CreationFailsCleanlyOnEveryAllocation) {
  make(3);
  for (int64_t k = 1; k <= 3; ++k) {
    // The failure is armed just before creation and disarmed right after it, so that neither the
    // destroy call nor a later pass meets it.
    mem_test_fail_at(k);
    int st = 0;
    mipstate *s = mip_state_create(env, lp, &st);
    mem_test_fail_at(0);
    // A non-null state means creation got through despite the armed failure. There is then no
    // error to check, but the state must still be freed.
    if (s) {
      mip_state_destroy(env, &s);
      continue;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
  }
}

TEST_F(MipStateTest, ProblemWithoutRowsHasColumnSizedArrays) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "norows");
  // Integer bounds move inward: for column 0, 0.2 goes up to 1 and 4.6 down to 4. Column 1 is
  // continuous and keeps -3.7 and 8.
  double obj[2] = {1, -1}, lb[2] = {0.2, -3.7}, ub[2] = {4.6, 8};
  char ct[2] = {'I', 'C'};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, ct, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  mipstate *s = mip_state_create(env, lp, &st);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(mippre_setup_search(env, lp, s), 0);
  EXPECT_EQ(s->nrows, 0);
  // Integer bounds are rounded with EPINT; continuous ones stay.
  EXPECT_EQ(std::vector<double>(s->globallb, s->globallb + 2), (std::vector<double>{1, -3.7}));
  EXPECT_EQ(std::vector<double>(s->globalub, s->globalub + 2), (std::vector<double>{4, 8}));
  // The array holds the columns first and then one entry per row, so with no rows its length is
  // just the 2 columns.
  EXPECT_EQ(std::string(s->ctypeslack, 2), "IC");
  // Without SOS sets, indicators or quadratic constraints the view has none.
  mipprobview v;
  mip_problem_view_fill(&v, lp, s, s->globallb, s->globalub, lp->lpdata->sense);
  EXPECT_EQ(v.ncols, 2);
  EXPECT_EQ(v.nsos, 0);
  EXPECT_EQ(v.sosbeg, nullptr);
  EXPECT_EQ(v.nind, 0);
  EXPECT_EQ(v.indcol, nullptr);
  EXPECT_EQ(v.qc, nullptr);
  EXPECT_EQ(v.objsen, 1.0);
  // These compare pointers, not contents: the view borrows the state's arrays and must not be used
  // after the state is released.
  EXPECT_EQ(v.lb, s->globallb);
  EXPECT_EQ(v.statectypeslack, s->ctypeslack);
  mip_state_destroy(env, &s);
}

class MipStateMiplib : public MipEnv, public ::testing::WithParamInterface<const char *> {};

TEST_P(MipStateMiplib, SetupAndRelease) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "MIPLIB data not found";
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  if (!std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  int st = 0;
  lp = VNTcreateprob(env, &st, "m");
  ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0);
  // The order matters: mipdata_create provides lp->mip, the reset then puts a state with its
  // incumbent store and bound tracker there, and only after that can the search set-up run on it.
  ASSERT_EQ(mipdata_create(env, lp), 0);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  mipstate *s = lp->mip->state;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->incumbent, nullptr);
  ASSERT_NE(s->bestbd, nullptr);
  ASSERT_EQ(mippre_setup_search(env, lp, s), 0);
  ASSERT_NE(s->cutpool, nullptr);
  const lpdata *d = lp->lpdata;
  const int n = d->ncols, m = d->nrows;
  for (int j = 0; j < n; ++j) {
    EXPECT_EQ(s->ctype[j], d->ctype[j]);
    EXPECT_LE(s->globallb[j], s->globalub[j]);
  }
  // Slack entries follow the columns, so row i sits at n + i. Each slack is continuous in [0,
  // 1e75], whatever the sense of its row.
  for (int i = 0; i < m; ++i) {
    EXPECT_EQ(s->globallb[n + i], 0.0);
    EXPECT_EQ(s->globalub[n + i], 1e75);
    EXPECT_EQ(s->ctypeslack[n + i], 'C');
  }
  // The row limit is four times the row count: a model with 133 rows would get 532.
  EXPECT_EQ(s->maxcutrows, int32_t(std::floor(m * 4.0)));
  // A second set-up only fills what is missing.
  double *keep = s->globallb;
  ASSERT_EQ(mippre_setup_search(env, lp, s), 0);
  EXPECT_EQ(s->globallb, keep);
  // The partial release keeps the incumbent store and the tracker.
  incumbentstore *inc = s->incumbent;
  mip_state_release_search(env, s);
  // The release must null these pointers, because the next set-up fills only what is missing and
  // would otherwise keep freed arrays.
  EXPECT_EQ(s->globallb, nullptr);
  EXPECT_EQ(s->ctype, nullptr);
  EXPECT_EQ(s->cutpool, nullptr);
  EXPECT_EQ(s->incumbent, inc);
  EXPECT_NE(s->bestbd, nullptr);
  ASSERT_EQ(mippre_setup_search(env, lp, s), 0);
  // A model change frees the state through the invalidation hub.
  ASSERT_EQ(VNTchgobjsen(env, lp, -1), 0);
  // Either outcome passes: lp->mip gone altogether, or still there with a null state. The local s
  // must not be read from here on, nor destroyed.
  EXPECT_EQ(lp->mip ? lp->mip->state : nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Models, MipStateMiplib, ::testing::Values("p0201", "mod010"));

TEST_F(MipStateTest, TimingSummary) {
  miprunrecord r;
  mip_runrecord_init(&r);
  // One thread selects the "Sequential" heading and leaves out the sync and wait lines. The total
  // is 1.5 + 2.25 = 3.75.
  mip_runrecord_add_root_time(&r, 1.5);
  mip_runrecord_add_bc_time(&r, 1, 2.25, 0, 0);
  results.clear();
  mip_runrecord_print_times(env, &r);
  EXPECT_EQ(joined(results),
            "\nRoot node processing (before b&c):\n"
            "  Real time             =    1.50\n"
            "Sequential b&c:\n"
            "  Real time             =    2.25\n"
            "                          -------\n"
            "Total (root+branch&cut) =    3.75 sec.\n");
  // Starting the record again clears the earlier 1.5, so the root time prints as 0.00. The two
  // parallel calls then add up to 2.00 real, 0.50 sync and 1.00 wait; the total leaves out sync
  // and wait.
  mip_runrecord_init(&r);
  mip_runrecord_add_bc_time(&r, 4, 1.0, 0.25, 0.5);
  mip_runrecord_add_bc_time(&r, 8, 1.0, 0.25, 0.5);  // the first thread count stays
  results.clear();
  mip_runrecord_print_times(env, &r);
  EXPECT_EQ(joined(results),
            "\nRoot node processing (before b&c):\n"
            "  Real time             =    0.00\n"
            "Parallel b&c, 4 threads:\n"
            "  Real time             =    2.00\n"
            "  Sync time (average)   =    0.50\n"
            "  Wait time (average)   =    1.00\n"
            "                          -------\n"
            "Total (root+branch&cut) =    2.00 sec.\n");
}

TEST_F(MipStateTest, CopyStatsCarriesCountersAndBound) {
  make(2);
  int st = 0;
  mipstate *a = mip_state_create(env, lp, &st);
  mipstate *b = mip_state_create(env, lp, &st);
  ASSERT_TRUE(a && b);
  a->bestbd = mip_bestbound_create(&st);
  b->bestbd = mip_bestbound_create(&st);
  // Only the target gets three slots, so the copy has to spread the source's bound over the slots
  // of the target, not match them one to one.
  ASSERT_EQ(mip_bestbound_resize(b->bestbd, 3), 0);
  mip_bestbound_fill(a->bestbd, 7.5);
  a->nodes = 12;
  a->itcnt = 340;
  a->runrec.run = 1;
  a->trouble = {5, 2};
  // The target comes first and the source second; swapped, the fresh values of b would overwrite
  // the counters set above.
  mip_state_copy_stats(b, a, 0);
  EXPECT_EQ(b->nodes, 12);
  EXPECT_EQ(b->itcnt, 340);
  EXPECT_EQ(b->runrec.run, 1);
  EXPECT_EQ(b->trouble.status, VNT_STAT_OPTIMAL_INFEAS);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->bestbd->slots[i].load(), 7.5);
  mip_state_destroy(env, &a);
  mip_state_destroy(env, &b);
}

}  // namespace
