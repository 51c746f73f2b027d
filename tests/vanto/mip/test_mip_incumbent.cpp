// The incumbent store and the admission of new incumbents: the cutoff rule,
// the gap rules, copy-out, the former-incumbent list, offers, acceptance
// of node LP solutions and the parallel hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/env.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_state.h"
#include "mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

// A pool that records what it was offered.
struct PoolLog {
  std::vector<double> objs;
  std::vector<int> improves;
  // Static, so its address fits the plain function pointer of a mipsolnsink; p is the log placed
  // first in the sink. The vector is dropped, so tests can check the objective and the improves
  // flag but not the point.
  static int insert(void *p, const double *, int32_t, double obj, int improves, int *result) {
    auto *l = static_cast<PoolLog *>(p);
    l->objs.push_back(obj);
    l->improves.push_back(improves);
    *result = 1;
    return 0;
  }
};

class MipIncumbentTest : public MipEnv {
 protected:
  // No store is made here. Tests call fresh() themselves once their parameters are set, and store
  // is null until then.
  void SetUp() override {
    MipEnv::SetUp();
    make(3, {1, 1, 1});
  }
  void TearDown() override {
    mip_incumbent_store_free(&store, nullptr);
    MipEnv::TearDown();
  }
  // Can be called repeatedly: the previous store is freed first, so pointers to it dangle
  // afterwards. The first call passes a null store to the free function. EXPECT is used because
  // ASSERT cannot return from a non-void function.
  incumbentstore *fresh() {
    mip_incumbent_store_free(&store, nullptr);
    EXPECT_EQ(mip_incumbent_store_create(&store, env, lp, nullptr), 0);
    return store;
  }
  // Offers z with the vector (z, z, z).
  int offer(double z, int skip = 0, const mipsolnsink *pool = nullptr, int *accepted = nullptr) {
    // The objective is handed over, not derived: with costs (1, 1, 1) this point would give 3z,
    // yet the store keeps z. Equal components let a test tell from a single entry which offer a
    // stored vector came from.
    std::vector<double> x(3, z);
    mipoffer o{};
    o.lp = lp;
    o.pool = pool;
    o.obj = z;
    o.nodecount = 4;
    o.nodenum = 9;
    o.x = x.data();
    o.skipcheck = skip;
    return mip_incumbent_offer(store, env, o, accepted);
  }
  // Reads by index without sorting, so comparisons with the result also check the order of the
  // list.
  std::vector<double> extras() {
    std::vector<double> v;
    for (int i = 0; i < mip_incumbent_num_extra(store); ++i) {
      double z;
      EXPECT_EQ(mip_incumbent_get_extra(store, i, nullptr, &z, nullptr), 0);
      v.push_back(z);
    }
    return v;
  }
  incumbentstore *store = nullptr;
};

TEST_F(MipIncumbentTest, FreshStore) {
  fresh();
  EXPECT_EQ(mip_incumbent_objective(store), 1e75);
  EXPECT_EQ(mip_incumbent_cutoff(store), 1e75);
  EXPECT_FALSE(mip_incumbent_exists(store));
  double x[3];
  EXPECT_EQ(mip_incumbent_copy_x(store, x, nullptr), VNTERR_NO_INT_X);
  EXPECT_EQ(mip_incumbent_copy_best_x(store, x, nullptr), VNTERR_NO_INT_X);
  EXPECT_EQ(mip_incumbent_pool_gap_bound(store), 1e75);
  // With no incumbent there is nothing to measure a gap against, so it counts as open for a finite
  // bound such as 5.
  EXPECT_EQ(mip_incumbent_gap_open(env, store, 5.0), 1);
}

struct CutoffCase {
  const char *name;
  // A cutup of 1e75 means no user cutoff and a z of 1e75 means that no incumbent is offered; a
  // zero in the other settings leaves that rule out.
  double cutup, step, offset, bartol, objdif, relobjdif, z, expect;
};

TEST_F(MipIncumbentTest, CutoffRuleTable) {
  // Added to the stepped cutoff so that a solution exactly one step better survives: from 10 with
  // step 1 the cutoff is 9.00001, and 9 stays below it. The test does not set EPINT itself.
  const double t = 1e-5;  // EPINT
  // How the values arise: the user cutoff is relaxed by (1 + 100) x 1e-10. Without a step an
  // incumbent of 10 is lowered by 10 x 1e-10 = 1e-9. The relative difference uses the magnitude,
  // so -10 gives -10 - 0.1 x 10 = -11. The barrier tolerance lifts the cutoff by about 2.2e-7,
  // which puts it above the incumbent.
  const std::vector<CutoffCase> cases = {
      {"user cutoff only", 100, 0, 0, 0, 0, 0, 1e75, 100 + 1e-10 + 1e-8},
      {"stepped", 1e75, 1, 0, 0, 0, 0, 10, 9.00001},
      {"stepped with offset", 1e75, 1, 0.5, 0, 0, 0, 10.5, 9.5 + t},
      {"barrier tolerance ignores the step", 1e75, 1, 0, 1e-8, 0, 0, 10,
       10 - 1e-9 + 2e-8 * (std::fabs(10 - 1e-9) + 1)},
      {"no step", 1e75, 0, 0, 0, 0, 0, 10, 10 - 1e-9},
      {"absolute difference", 1e75, 0, 0, 0, 0.5, 0, 10, 9.5},
      {"relative difference", 1e75, 0, 0, 0, 0, 0.1, -10, -11},
      // An incumbent forced past the user cutoff (skip flag) carries its own cutoff.
      {"forced past the user cutoff", 7, 0, 0, 0, 0, 0, 10, 10 - 1e-9},
  };
  for (const CutoffCase &c : cases) {
    env->mip->CUTUP = c.cutup;
    env->mip->OBJDIF = c.objdif;
    env->mip->RELOBJDIF = c.relobjdif;
    lp->lpdata->objoffset = c.offset;
    // The parameters and the offset are in place before the store is created. The barrier
    // tolerance and the step are fields of the store, so they must follow, or this call would
    // discard them.
    fresh();
    store->bartol = c.bartol;
    mip_incumbent_set_objstep(store, c.step);
    // The skip flag is needed for the last case, where 10 lies above the user cutoff of 7 and
    // would be refused otherwise.
    if (c.z < 1e75) {
      ASSERT_EQ(offer(c.z, 1), 0) << c.name;
    }
    EXPECT_DOUBLE_EQ(mip_incumbent_cutoff(store), c.expect) << c.name;
    EXPECT_EQ(mip_cutoff(store), mip_incumbent_cutoff(store)) << c.name;
  }
}

TEST_F(MipIncumbentTest, PruningSwitchOffReportsNoCutoff) {
  env->mip->OPTIMALITY_REDUCTIONS = 0;
  fresh();
  ASSERT_EQ(offer(10), 0);
  // The store still computes its cutoff, just under 10; the switch hides it from the two queries
  // below, which answer 1e75 as if there were no incumbent.
  EXPECT_LT(mip_incumbent_cutoff(store), 10);
  EXPECT_EQ(mip_cutoff(store), 1e75);
  EXPECT_EQ(mip_incumbent_prune_objective(store), 1e75);
}

TEST_F(MipIncumbentTest, PoolGapBoundAndGapTest) {
  env->mip->SOLNPOOLGAP = 0.1;
  fresh();
  ASSERT_EQ(offer(10), 0);
  // The relative gap allows 10 + 0.1 x 10 = 11, and the bound is then relaxed by 1e-10 of itself,
  // 11e-10.
  EXPECT_DOUBLE_EQ(mip_incumbent_pool_gap_bound(store), 11 + 11e-10);
  // The absolute gap of 0.5 is tighter than the relative allowance of 1, and the tighter one
  // decides: 10 + 0.5.
  store->poolagap = 0.5;
  EXPECT_DOUBLE_EQ(mip_incumbent_pool_gap_bound(store), 10.5 + 10.5e-10);
  EXPECT_EQ(mip_incumbent_pool_cutoff(store), mip_incumbent_cutoff(store));
  // Until this switch is set the pool cutoff equals the ordinary one, so solutions that are worse
  // but within the pool gap are cut off.
  store->poolgapsw = 1;
  EXPECT_EQ(mip_incumbent_pool_cutoff(store), mip_incumbent_pool_gap_bound(store));
  // EPGAP 1e-4 closes a gap of 1e-4 x 10 = 1e-3.
  EXPECT_EQ(mip_incumbent_gap_open(env, store, 10 - 0.5e-3), 0);
  EXPECT_EQ(mip_incumbent_gap_open(env, store, 9.0), 1);
  // Read at the time of the query, as the store is not created again. The allowance grows to 0.2 x
  // 10 = 2, which covers the distance of 1 from the bound 9.
  env->mip->POLISHAFTEREPGAP = 0.2;
  EXPECT_EQ(mip_incumbent_gap_open(env, store, 9.0), 0);
}

TEST_F(MipIncumbentTest, FormerIncumbentsAreKeptBestFirst) {
  fresh();
  ASSERT_EQ(mip_incumbent_reserve_extra(store, 3, nullptr), 0);
  // Each better offer moves the previous incumbent into the list: 10, then 8, then 6 are
  // displaced, which fills the three places exactly.
  for (double z : {10.0, 8.0, 6.0, 4.0}) ASSERT_EQ(offer(z), 0);
  EXPECT_EQ(mip_incumbent_objective(store), 4);
  EXPECT_EQ(extras(), (std::vector<double>{6, 8, 10}));
  double x[3];
  ASSERT_EQ(mip_incumbent_get_extra(store, 1, x, nullptr, nullptr), 0);
  EXPECT_EQ(x[0], 8);
  ASSERT_EQ(mip_incumbent_copy_x(store, x, nullptr), 0);
  EXPECT_EQ(x[2], 4);
  // Shrinking keeps the entries in use.
  ASSERT_EQ(mip_incumbent_reserve_extra(store, 1, nullptr), 0);
  EXPECT_EQ(mip_incumbent_extra_capacity(store), 3);
  // Emptying the list releases the entries that kept the capacity at 3, so the same request for 1
  // now takes effect.
  mip_incumbent_clear_extra(store);
  ASSERT_EQ(mip_incumbent_reserve_extra(store, 1, nullptr), 0);
  EXPECT_EQ(mip_incumbent_extra_capacity(store), 1);
}

TEST_F(MipIncumbentTest, CapacityZeroKeepsNoFormerIncumbent) {
  fresh();
  // No places are reserved in this test, so the incumbent 10 is dropped rather than listed when 5
  // replaces it.
  ASSERT_EQ(offer(10), 0);
  ASSERT_EQ(offer(5), 0);
  EXPECT_EQ(mip_incumbent_num_extra(store), 0);
  EXPECT_FALSE(mip_incumbent_x_stale(store));
  EXPECT_EQ(mip_incumbent_x_value(store, 1), 5);
}

TEST_F(MipIncumbentTest, CopyOutWithShortArrays) {
  fresh();
  const int32_t cs[5] = {1, 0, 1, 2, 0}, rs[1] = {1};
  std::vector<double> x(3, 2.0);
  mipoffer o{};
  o.obj = 6;
  o.x = x.data();
  o.ncstat = 5;
  o.cstat = cs;
  o.nrstat = 1;
  o.rstat = rs;
  ASSERT_EQ(mip_incumbent_offer(store, env, o, nullptr), 0);
  // nc and nr carry the room in the arrays on entry and the outcome on return. With room for 3 of
  // 5 column statuses, nc becomes 3 - 5 = -2; the error still comes with the first three statuses,
  // the objective and x filled in.
  int32_t nc = 3, nr = 1, cout[3] = {-9, -9, -9}, rout[1];
  double obj, xo[3];
  EXPECT_EQ(mip_incumbent_copy(store, &obj, xo, &nc, cout, &nr, rout, nullptr), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(nc, -2);
  EXPECT_EQ(nr, 1);
  EXPECT_EQ(std::vector<int>(cout, cout + 3), (std::vector<int>{1, 0, 1}));
  EXPECT_EQ(obj, 6);
  EXPECT_EQ(xo[1], 2.0);
  // Deleting the second and third column statuses leaves three.
  mip_incumbent_delete_basis_range(store, 0, -1, 1, 2, nullptr);
  // The failed copy left -2 here, so the room has to be stated again before the next call.
  nc = 5;
  EXPECT_EQ(mip_incumbent_copy(store, nullptr, nullptr, &nc, cout, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(nc, 3);
  EXPECT_EQ(std::vector<int>(cout, cout + 3), (std::vector<int>{1, 2, 0}));
}

TEST_F(MipIncumbentTest, OfferOutcomes) {
  PoolLog log;
  mipsolnsink pool{&log, PoolLog::insert};
  env->mip->CUTUP = 5;
  fresh();
  int acc = -1;
  // Above the user cutoff: refused before the pool.
  ASSERT_EQ(offer(6, 0, &pool, &acc), 0);
  EXPECT_EQ(acc, 0);
  EXPECT_TRUE(log.objs.empty());
  // The skip flag passes the pre-check.
  ASSERT_EQ(offer(6, 1, &pool, &acc), 0);
  EXPECT_EQ(acc, 1);
  // An equal objective goes only to the pool.
  ASSERT_EQ(offer(6, 1, &pool, &acc), 0);
  EXPECT_EQ(acc, 0);
  EXPECT_EQ(log.objs, (std::vector<double>{6, 6}));
  EXPECT_EQ(log.improves, (std::vector<int>{1, 0}));
  // Neither the refused offer nor the equal one counts as a change.
  EXPECT_EQ(mip_incumbent_change_count(store), 1);
  // A value without vector marks the old vector stale.
  ASSERT_EQ(mip_incumbent_record_value(store, env, 0, 0, 7, 7, 3.0, 0, 12, &acc), 0);
  // 3 beats the incumbent 6 and passes the user cutoff 5. The vector at hand is still (6, 6, 6),
  // which no longer belongs to the objective.
  EXPECT_EQ(acc, 1);
  EXPECT_EQ(mip_incumbent_objective(store), 3.0);
  EXPECT_TRUE(mip_incumbent_x_stale(store));
  EXPECT_EQ(mip_incumbent_tag(store), 12);
}

// A solved LP relaxation whose optimum (0, 2, 0) is integral.
class MipAcceptTest : public MipIncumbentTest {
 protected:
  // Calls MipEnv::SetUp directly, because the parent fixture would build its own problem in lp.
  // The inherited TearDown still frees the store.
  void SetUp() override {
    MipEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "acc");
    // The second column has the one negative cost and an upper bound of 2, within the row limit of
    // 3, so the optimum is -2 at (0, 2, 0).
    double obj[3] = {1, -1, 2}, lb[3] = {0, 0, 0}, ub[3] = {4, 2, 4}, rhs = 3;
    char sense = 'L';
    int beg[3] = {0, 1, 2}, ind[3] = {0, 0, 0};
    double val[3] = {1, 1, 1};
    ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, &sense, nullptr, nullptr), 0);
    ASSERT_EQ(VNTaddcols(env, lp, 3, 3, obj, beg, ind, val, lb, ub, nullptr), 0);
    ASSERT_EQ(VNTlpopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  // z is free to differ from the LP optimum -2: the admission rules work on obj, while the point
  // and basis are read from nodelp.
  mipaccept cand(double z) {
    mipaccept a{};
    a.lp = lp;
    a.obj = z;
    a.nodecount = 3;
    a.nodenum = 3;
    a.nodelp = lp;
    return a;
  }
};

TEST_F(MipAcceptTest, AcceptStoresPointAndBasis) {
  fresh();
  int acc = 0, outcome = -1;
  double zo = 0;
  ASSERT_EQ(mip_incumbent_accept(store, env, cand(-2), &zo, &acc, nullptr, &outcome), 0);
  EXPECT_EQ(acc, 1);
  EXPECT_EQ(outcome, -1);
  EXPECT_EQ(zo, -2);
  double x[3];
  ASSERT_EQ(mip_incumbent_copy_x(store, x, nullptr), 0);
  EXPECT_EQ(std::vector<double>(x, x + 3), (std::vector<double>{0, 2, 0}));
  int32_t nc = 3, nr = 1;
  // Null arrays with non-null counts ask for the number of statuses alone, here one per column and
  // one for the row.
  ASSERT_EQ(mip_incumbent_copy(store, nullptr, nullptr, &nc, nullptr, &nr, nullptr, nullptr), 0);
  EXPECT_EQ(nc, 3);
  EXPECT_EQ(nr, 1);
  EXPECT_EQ(mip_incumbent_node_count(store), 3);
}

TEST_F(MipAcceptTest, AcceptOutcomeTable) {
  PoolLog log;
  mipsolnsink pool{&log, PoolLog::insert};
  // Worse than the user cutoff: outcome 5, nothing stored.
  env->mip->CUTUP = -3;
  fresh();
  int acc = -1, outcome = -1, pr = -1;
  // Both later uses of this candidate keep its pool pointer; the candidates made by cand()
  // elsewhere have none and leave no trace in the log.
  mipaccept a = cand(-2);
  a.pool = &pool;
  ASSERT_EQ(mip_incumbent_accept(store, env, a, nullptr, &acc, &pr, &outcome), 0);
  EXPECT_EQ(outcome, 5);
  EXPECT_EQ(acc, 0);
  EXPECT_TRUE(log.objs.empty());
  // Within (1 + |z|) 1e-10 of the incumbent: to the pool only.
  env->mip->CUTUP = 1e75;
  fresh();
  ASSERT_EQ(mip_incumbent_accept(store, env, a, nullptr, &acc, &pr, nullptr), 0);
  EXPECT_EQ(acc, 1);
  ASSERT_EQ(mip_incumbent_accept(store, env, cand(-2 + 1e-10), nullptr, &acc, nullptr, nullptr), 0);
  // Better than -2 by 1e-10, but the tolerance is (1 + 2) x 1e-10 = 3e-10, so the incumbent stays
  // and the pool gets the point with improves 0.
  a.obj = -2 - 1e-10;
  ASSERT_EQ(mip_incumbent_accept(store, env, a, nullptr, &acc, &pr, nullptr), 0);
  EXPECT_EQ(acc, 0);
  EXPECT_EQ(log.improves, (std::vector<int>{1, 0}));
  // The check switch sends every candidate that passed on (outcome 3).
  store->checksw = 1;
  outcome = -1;
  ASSERT_EQ(mip_incumbent_accept(store, env, cand(-2.5), nullptr, &acc, nullptr, &outcome), 0);
  EXPECT_EQ(outcome, 3);
  EXPECT_EQ(acc, 1);
  // ... and a node branched on one column whose rounded value is inside
  // its bounds, before any check.
  mipnodeinfo node{1, 0.0, 1, -1, 1.4};
  mipaccept b = cand(-9);
  b.node = &node;
  outcome = -1;
  ASSERT_EQ(mip_incumbent_accept(store, env, b, nullptr, &acc, nullptr, &outcome), 0);
  EXPECT_EQ(outcome, 3);
  // Unlike the previous candidate, which was passed on and also stored, this one is not stored,
  // although -9 would beat -2.5.
  EXPECT_EQ(acc, 0);
  EXPECT_EQ(mip_incumbent_objective(store), -2.5);
}

TEST_F(MipAcceptTest, FailedReadLeavesIncumbentIntact) {
  fresh();
  // Room in the list matters here: had the old incumbent been moved aside before the read failed,
  // it would show up as an extra entry below.
  ASSERT_EQ(mip_incumbent_reserve_extra(store, 2, nullptr), 0);
  ASSERT_EQ(offer(5), 0);
  // A node LP without a solution: reading x fails.
  int st = 0;
  VNTLPptr other = VNTcreateprob(env, &st, "nosol");
  ASSERT_EQ(VNTnewcols(env, other, 3, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTcompletelp(env, other), 0);
  mipaccept a = cand(-2);
  a.nodelp = other;
  // The objective -2 beats 5, so the candidate gets past the comparison and fails at reading the
  // solution.
  EXPECT_NE(mip_incumbent_accept(store, env, a, nullptr, nullptr, nullptr, nullptr), 0);
  VNTfreeprob(env, &other);
  double x[3];
  ASSERT_EQ(mip_incumbent_copy_x(store, x, nullptr), 0);
  EXPECT_EQ(x[0], 5);
  EXPECT_EQ(mip_incumbent_num_extra(store), 0);
  EXPECT_EQ(mip_incumbent_objective(store), 5);
}

TEST_F(MipIncumbentTest, LinkedStateLearnsTheIncumbent) {
  int st = 0;
  mipstate *s = mip_state_create(env, lp, &st);
  ASSERT_NE(s, nullptr);
  fresh();
  mip_incumbent_link_state(store, s);
  s->rootobj = 4;
  s->rootnfrac = 4;
  s->rootinfsum = 2;
  ASSERT_EQ(offer(10), 0);
  EXPECT_EQ(s->incobj.load(), 10);
  // The distance from root objective to incumbent, 10 - 4 = 6, is spread over the root
  // infeasibility sum, 6 / 2 = 3, and on the next line over the fractional count, 6 / 4 = 1.5.
  EXPECT_EQ(s->estweight[0], 3);
  EXPECT_EQ(s->estweight[1], 1.5);
  mip_state_destroy(env, &s);
}

TEST_F(MipIncumbentTest, SlotsHandOverToTheMainRecord) {
  fresh();
  ASSERT_EQ(offer(10), 0);
  ASSERT_EQ(mip_incumbent_set_slots(store, 2, nullptr), 0);
  // A slot without a find of its own reports the main incumbent's objective.
  EXPECT_EQ(mip_incumbent_slot_objective(store, 1), 10);
  std::vector<double> x(3, 4.0);
  mipoffer o{};
  o.slot = 1;
  o.obj = 4;
  o.x = x.data();
  int acc = 0;
  ASSERT_EQ(mip_incumbent_offer(store, env, o, &acc), 0);
  EXPECT_EQ(acc, 1);
  // An offer to slot 1 stays there; the main record does not see it until the slot is taken.
  EXPECT_EQ(mip_incumbent_objective(store), 10);
  EXPECT_FALSE(mip_incumbent_take_slot(store, env, 0, nullptr));
  EXPECT_TRUE(mip_incumbent_take_slot(store, env, 1, nullptr));
  EXPECT_EQ(mip_incumbent_objective(store), 4);
  EXPECT_EQ(mip_incumbent_x_value(store, 0), 4);
  // The slot now shows the displaced main value, as if the two records had changed places.
  EXPECT_EQ(mip_incumbent_slot_objective(store, 1), 10);
  ASSERT_EQ(mip_incumbent_set_slots(store, 1, nullptr), 0);
  EXPECT_EQ(mip_incumbent_slot_objective(store, 1), 4);
}

TEST_F(MipIncumbentTest, DeterministicMergeAndRefresh) {
  fresh();
  ASSERT_EQ(mip_incumbent_reserve_extra(store, 3, nullptr), 0);
  ASSERT_EQ(offer(9), 0);
  ASSERT_EQ(offer(7), 0);
  ASSERT_EQ(offer(5), 0);  // main 5, list (7, 9)
  // An alias: extras() reads through store, so the list checks below look at the main store, not
  // at the worker.
  incumbentstore *main = store;
  incumbentstore *w = nullptr;
  ASSERT_EQ(mip_incumbent_store_copy(env, &w, main), 0);
  EXPECT_EQ(mip_incumbent_objective(w), 5);
  EXPECT_EQ(mip_incumbent_num_extra(w), 2);
  // A worker with no own entries and no better incumbent changes nothing.
  const int64_t snapshot = mip_incumbent_change_count(main);
  mip_incumbent_delta(w, snapshot);
  EXPECT_FALSE(mip_incumbent_merge(w, main, env, nullptr));
  EXPECT_EQ(extras(), (std::vector<double>{7, 9}));
  EXPECT_FALSE(mip_incumbent_refresh(w, main, env, nullptr));
  // The worker finds 3, which pushes 5 into its own list.
  std::vector<double> x(3, 3.0);
  mipoffer o{};
  o.obj = 3;
  o.x = x.data();
  ASSERT_EQ(mip_incumbent_offer(w, env, o, nullptr), 0);
  mip_incumbent_delta(w, snapshot);
  // Counts the one find since the snapshot, not the three changes copied along from main. The
  // merge adds it to main's 3.
  EXPECT_EQ(mip_incumbent_change_count(w), 1);
  EXPECT_TRUE(mip_incumbent_merge(w, main, env, nullptr));
  EXPECT_EQ(mip_incumbent_objective(main), 3);
  // 5 is both main's displaced incumbent and an entry in the worker's list, yet it appears once; 7
  // and 9, which both stores started with, are not doubled either.
  EXPECT_EQ(extras(), (std::vector<double>{5, 7, 9}));
  double xe[3];
  ASSERT_EQ(mip_incumbent_get_extra(main, 0, xe, nullptr, nullptr), 0);
  EXPECT_EQ(xe[0], 5);
  EXPECT_EQ(mip_incumbent_change_count(main), 3 + 1);
  // The refresh hands the merged list back to the worker.
  mip_incumbent_refresh(w, main, env, nullptr);
  EXPECT_EQ(mip_incumbent_num_extra(w), 3);
  double z;
  ASSERT_EQ(mip_incumbent_get_extra(w, 1, xe, &z, nullptr), 0);
  EXPECT_EQ(z, 7);
  EXPECT_EQ(xe[0], 7);
  // TearDown knows just the main store, so the worker's copy has to be freed here.
  mip_incumbent_store_free(&w, nullptr);
}

TEST_F(MipIncumbentTest, QueriesAnswerThroughTheProblem) {
  ASSERT_EQ(VNTchgctype(env, lp, 1, std::vector<int>{0}.data(), "I"), 0);
  ASSERT_EQ(VNTchgobjsen(env, lp, -1), 0);
  ASSERT_EQ(mipdata_create(env, lp), 0);
  ASSERT_EQ(mipdata_state_reset(env, lp, nullptr), 0);
  double x[3], z;
  EXPECT_EQ(VNTgetx(env, lp, x, 0, 2), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetobjval(env, lp, &z), VNTERR_NO_SOLN);
  // Owned by the problem's state, so the test must not free it; the fixture's own store stays null
  // here.
  incumbentstore *s = lp->mip->state->incumbent;
  // A value without a vector: the objective answers, x does not.
  ASSERT_EQ(mip_incumbent_record_value(s, env, 0, 0, 1, 1, -4.0, 0, 0, nullptr), 0);
  EXPECT_TRUE(mip_problem_has_incumbent(lp));
  EXPECT_EQ(VNTgetx(env, lp, x, 0, 2), VNTERR_NO_INT_X);
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_EQ(z, 4.0);  // a maximisation: the store keeps -4
  std::vector<double> v = {1, 2, 3};
  mipoffer o{};
  o.obj = -6;
  o.x = v.data();
  ASSERT_EQ(mip_incumbent_offer(s, env, o, nullptr), 0);
  // The range 1 to 2 is written from the start of the array, so x[0] holds the second column.
  ASSERT_EQ(VNTgetx(env, lp, x, 1, 2), 0);
  EXPECT_EQ(x[0], 2);
  EXPECT_EQ(x[1], 3);
  double slack[1], all[3];
  int stat = -9;
  ASSERT_EQ(VNTsolution(env, lp, &stat, &z, all, nullptr, slack, nullptr), 0);
  EXPECT_EQ(z, 6.0);
  EXPECT_EQ(std::vector<double>(all, all + 3), v);
  // The row sums the three columns with right-hand side 100, and the point (1, 2, 3) uses 6 of it.
  EXPECT_EQ(slack[0], 100 - 6);
  double pi[1];
  EXPECT_EQ(VNTsolution(env, lp, nullptr, nullptr, nullptr, pi, nullptr, nullptr), VNTERR_NOT_FOR_MIP);
}

}  // namespace
