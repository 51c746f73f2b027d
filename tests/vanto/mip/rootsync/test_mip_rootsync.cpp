// Root synchronisation between the main root and an auxiliary root thread:
// the settings that make an exchange a no-op (no lock), the interval rule,
// the REDUCE rule, the cutoff rule of the global bounds, the hub record's
// failure paths, and a main side and a task side exchanging concurrently
// through the hub (deterministic and opportunistic teams).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "genc/genc_table.h"
#include "mipsearch/search_cutloop.h"
#include "genc/mipext_invoke.h"
#include "mip/mip_bestbound.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_rootsync.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_searchutil.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "mip/mip_testutil.h"
#include "mippre/mippre_root.h"
#include "problem/prob_lp.h"

namespace {

constexpr int kCols = 3;

// A side's solver state on env for lp: incumbent store, best-bound
// tracker, global bounds.
mipstate *side_state(vntenv *env, vntlp *lp) {
  int st = 0;
  mipstate *s = mip_state_create(env, lp, &st);
  EXPECT_NE(s, nullptr);
  if (!s) return nullptr;
  EXPECT_EQ(mip_incumbent_store_create(&s->incumbent, env, lp, s), 0);
  mip_incumbent_link_state(s->incumbent, s);
  s->bestbd = mip_bestbound_create(&st);
  EXPECT_EQ(mippre_setup_search(env, lp, s), 0);
  return s;
}

void give_incumbent(vntenv *env, mipstate *s, std::vector<double> x, double obj, int32_t source) {
  mipoffer o{};
  o.obj = obj;
  o.x = x.data();
  o.source = source;
  int accepted = 0;
  ASSERT_EQ(mip_incumbent_offer(s->incumbent, env, o, &accepted), 0);
  ASSERT_EQ(accepted, 1);
}

std::vector<double> incumbent_x(mipstate *s) {
  std::vector<double> x(kCols, -1);
  EXPECT_EQ(mip_incumbent_copy_x(s->incumbent, x.data(), nullptr), 0);
  return x;
}

int64_t now(vntenv *env) { return int64_t(mt_count_of(env_clock(env))); }

class MipRootSync : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "sync");
    ASSERT_EQ(st, 0);
    std::vector<double> obj(kCols, -1.0), lb(kCols, 0.0), ub(kCols, 1.0);
    const std::string types(kCols, 'B');
    ASSERT_EQ(VNTnewcols(env, lp, kCols, obj.data(), lb.data(), ub.data(), types.c_str(), nullptr), 0);
    add_dense_rows({{1, 1, 1}}, "L", {2});
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
  }
  void TearDown() override {
    mip_state_destroy(env, &main_);
    mip_state_destroy(env, &aux_);
    MipEnv::TearDown();
  }
  // Main state with incumbent (1, 0, 0) at -1 and bound -5; the hub record
  // made from it outside a team (no ordered lock to take).
  mipsyncrec *make_record() {
    main_ = side_state(env, lp);
    aux_ = side_state(env, lp);
    give_incumbent(env, main_, {1, 0, 0}, -1, 10);
    mip_bestbound_fill(main_->bestbd, -5);
    int st = -1;
    mipsyncrec *rec = mip_sync_create(env, lp, nullptr, main_, &st);
    EXPECT_EQ(st, 0);
    return rec;
  }
  mipsyncdata *settings(int32_t dirs, int32_t kinds, int64_t interval) {
    int st = -1;
    mipsyncdata *d = mip_syncdata_create(&st);
    EXPECT_EQ(st, 0);
    d->directions = dirs;
    d->kinds = kinds;
    d->interval = interval;
    return d;
  }
  mipstate *main_ = nullptr;
  mipstate *aux_ = nullptr;
};

TEST_F(MipRootSync, TemplateAndRecord) {
  mipsyncrec *rec = make_record();
  ASSERT_NE(rec, nullptr);
  mipsyncdata *d = settings(3, 7, 0);
  EXPECT_EQ(MIPSYNCDATA_NULL.directions, 3);
  EXPECT_EQ(MIPSYNCDATA_NULL.kinds, 7);
  mip_syncdata_set_interval(d, 42);
  EXPECT_EQ(d->interval.load(), 42);
  EXPECT_EQ(d->last.load(), 0);
  // The hub is a light copy: the incumbent and the bound of the main state,
  // its own tracker, no former incumbents.
  EXPECT_EQ(mip_incumbent_objective(rec->hub->incumbent), -1);
  EXPECT_EQ(incumbent_x(rec->hub), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(mip_bestbound_min(rec->hub->bestbd), -5);
  EXPECT_NE(rec->hub->bestbd, main_->bestbd);
  EXPECT_EQ(mip_incumbent_num_extra(rec->hub->incumbent), 0);
  EXPECT_EQ(mip_state_copy_flags(rec->hub), MIP_COPY_LIGHT);
  mip_syncdata_free(&d);
  EXPECT_EQ(d, nullptr);
  mip_sync_free(env, &rec);
  EXPECT_EQ(rec, nullptr);
}

TEST_F(MipRootSync, CreationFailuresFreeEverything) {
  main_ = side_state(env, lp);
  give_incumbent(env, main_, {1, 0, 0}, -1, 10);
  bool made = false;
  for (int64_t k = 1; k <= 400 && !made; ++k) {
    int st = -1;
    errors.clear();
    mem_test_fail_at(k);
    mipsyncrec *rec = mip_sync_create(env, lp, nullptr, main_, &st);
    mem_test_fail_at(0);
    if (rec) {
      EXPECT_EQ(st, 0);
      made = true;
      mip_sync_free(env, &rec);
    } else {
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << "allocation " << k;
      // Reported once, by whichever step failed.
      EXPECT_EQ(errors.size(), 1u) << "allocation " << k << ": " << ::testing::PrintToString(errors);
    }
  }
  EXPECT_TRUE(made);
  int st = -1;
  mem_test_fail_at(1);
  EXPECT_EQ(mip_syncdata_create(&st), nullptr);
  mem_test_fail_at(0);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
}

// A main state without an incumbent store or a tracker still gets a hub
// that an auxiliary side can give to.
TEST_F(MipRootSync, HubOfABareMainStateTakesGifts) {
  int st = 0;
  main_ = mip_state_create(env, lp, &st);
  ASSERT_NE(main_, nullptr);
  aux_ = side_state(env, lp);
  give_incumbent(env, aux_, {1, 1, 0}, -2, 20);
  mipsyncrec *rec = mip_sync_create(env, lp, nullptr, main_, &st);
  ASSERT_EQ(st, 0);
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(rec->hub->incumbent, nullptr);
  ASSERT_NE(rec->hub->bestbd, nullptr);
  mipsyncdata *d = settings(3, 7, 0);
  EXPECT_EQ(mip_sync_exchange(env, rec, aux_, nullptr, nullptr, d), 0);
  EXPECT_EQ(mip_incumbent_objective(rec->hub->incumbent), -2);
  EXPECT_EQ(incumbent_x(rec->hub), (std::vector<double>{1, 1, 0}));
  mip_syncdata_free(&d);
  mip_sync_free(env, &rec);
}

TEST_F(MipRootSync, ZeroDirectionsOrKindsAndTheIntervalRule) {
  mipsyncrec *rec = make_record();
  ASSERT_NE(rec, nullptr);
  give_incumbent(env, aux_, {1, 1, 0}, -2, 20);
  struct Case {
    int32_t dirs, kinds;
  };
  for (const Case c : {Case{0, 7}, Case{3, 0}, Case{0, 0}}) {
    mipsyncdata *d = settings(c.dirs, c.kinds, 0);
    EXPECT_EQ(mip_sync_exchange(env, rec, aux_, nullptr, nullptr, d), 0);
    EXPECT_EQ(rec->entered.load(), 0) << c.dirs << " " << c.kinds;
    EXPECT_EQ(d->last.load(), 0);
    EXPECT_EQ(mip_incumbent_objective(rec->hub->incumbent), -1);
    mip_syncdata_free(&d);
  }
  // The main side's interval: nothing before the clock reaches it.
  mipsyncdata *m = settings(3, 7, MIP_SYNC_MAIN_INTERVAL);
  ASSERT_LT(now(env), MIP_SYNC_MAIN_INTERVAL);
  EXPECT_EQ(mip_sync_exchange(env, rec, main_, lp, nullptr, m), 0);
  EXPECT_EQ(rec->entered.load(), 0);
  while (now(env) < MIP_SYNC_MAIN_INTERVAL) env_charge(env, uint64_t(MIP_SYNC_MAIN_INTERVAL - now(env)));
  EXPECT_EQ(mip_sync_exchange(env, rec, main_, lp, nullptr, m), 0);
  EXPECT_EQ(rec->entered.load(), 1);
  EXPECT_GE(m->last.load(), MIP_SYNC_MAIN_INTERVAL);
  // Right after an exchange the interval has not passed again ...
  EXPECT_EQ(mip_sync_exchange(env, rec, main_, lp, nullptr, m), 0);
  EXPECT_EQ(rec->entered.load(), 1);
  // ... but the final exchange (interval 0) always takes place.
  mip_syncdata_set_interval(m, 0);
  EXPECT_EQ(mip_sync_exchange(env, rec, main_, lp, nullptr, m), 0);
  EXPECT_EQ(rec->entered.load(), 2);
  mip_syncdata_free(&m);
  mip_sync_free(env, &rec);
}

TEST_F(MipRootSync, ReduceBelowThreeExchangesIncumbentsOnly) {
  for (int reduce : {0, 1, 2, 3}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, reduce), 0);
    mip_state_destroy(env, &main_);
    mip_state_destroy(env, &aux_);
    mipsyncrec *rec = make_record();
    ASSERT_NE(rec, nullptr);
    // The auxiliary side: a better incumbent (source 20), a higher bound,
    // a fixing of column 0 at 1.
    give_incumbent(env, aux_, {1, 1, 0}, -2, 20);
    mip_bestbound_fill(aux_->bestbd, -3);
    aux_->globallb[0] = 1;
    mipsyncdata *d = settings(3, 7, 0);
    ASSERT_EQ(mip_sync_exchange(env, rec, aux_, nullptr, nullptr, d), 0);
    EXPECT_EQ(mip_incumbent_objective(rec->hub->incumbent), -2) << reduce;
    EXPECT_EQ(mip_incumbent_tag(rec->hub->incumbent), 20);
    EXPECT_EQ(incumbent_x(rec->hub), (std::vector<double>{1, 1, 0}));
    const bool bounds = reduce == 3;
    EXPECT_EQ(mip_bestbound_min(rec->hub->bestbd), bounds ? -3 : -5) << reduce;
    EXPECT_EQ(rec->hub->globallb[0], bounds ? 1 : 0) << reduce;
    // The main side takes the incumbent (with the problem: no pool, no
    // callback) and, with REDUCE 3, the bound and the fixing.
    ASSERT_EQ(mip_sync_exchange(env, rec, main_, lp, nullptr, d), 0);
    EXPECT_EQ(mip_incumbent_objective(main_->incumbent), -2) << reduce;
    EXPECT_EQ(mip_incumbent_tag(main_->incumbent), 20);
    EXPECT_EQ(mip_bestbound_min(main_->bestbd), bounds ? -3 : -5) << reduce;
    EXPECT_EQ(main_->runrec.carriedbound, bounds ? -3 : -1e75) << reduce;
    EXPECT_EQ(main_->globallb[0], bounds ? 1 : 0) << reduce;
    mip_syncdata_free(&d);
    mip_sync_free(env, &rec);
  }
}

TEST_F(MipRootSync, WorseAuxiliaryIncumbentTakesTheHubs) {
  mipsyncrec *rec = make_record();
  ASSERT_NE(rec, nullptr);
  // The auxiliary store holds a worse incumbent than the hub: it takes the
  // hub's objective, source and point without a user-cutoff pre-check
  // (the user cutoff would refuse -1).
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_CUTUP, -1.5), 0);
  give_incumbent(env, aux_, {0, 0, 0}, 0, 30);
  mipsyncdata *d = settings(MIP_SYNC_TAKE, MIP_SYNC_INCUMBENT, 0);
  ASSERT_EQ(mip_sync_exchange(env, rec, aux_, nullptr, nullptr, d), 0);
  EXPECT_EQ(mip_incumbent_objective(aux_->incumbent), -1);
  EXPECT_EQ(mip_incumbent_tag(aux_->incumbent), 10);
  EXPECT_EQ(incumbent_x(aux_), (std::vector<double>{1, 0, 0}));
  // Take only: the hub keeps its own even when the side is better.
  give_incumbent(env, aux_, {1, 1, 0}, -2, 20);
  ASSERT_EQ(mip_sync_exchange(env, rec, aux_, nullptr, nullptr, d), 0);
  EXPECT_EQ(mip_incumbent_objective(rec->hub->incumbent), -1);
  mip_syncdata_free(&d);
  mip_sync_free(env, &rec);
}

TEST_F(MipRootSync, GlobalBoundsFollowTheCutoffs) {
  // Bounds proven under a looser cutoff hold under a tighter one, not the
  // other way round: the side whose cutoff is smaller than the hub's takes
  // the hub's bounds and gives none of its own.
  mipsyncrec *rec = make_record();
  ASSERT_NE(rec, nullptr);
  give_incumbent(env, aux_, {1, 1, 0}, -2, 20);
  ASSERT_LT(mip_cutoff(aux_->incumbent), mip_cutoff(rec->hub->incumbent));
  rec->hub->globalub[1] = 0;  // the hub's fixing
  aux_->globallb[0] = 1;      // the side's fixing
  mipsyncdata *d = settings(3, MIP_SYNC_GLOBALBOUNDS, 0);
  ASSERT_EQ(mip_sync_exchange(env, rec, aux_, nullptr, nullptr, d), 0);
  EXPECT_EQ(aux_->globalub[1], 0);
  EXPECT_EQ(aux_->globallb[0], 1);
  EXPECT_EQ(rec->hub->globallb[0], 0);
  // With the incumbent exchanged too the cutoffs agree and both sides get
  // both fixings.
  mip_syncdata_free(&d);
  d = settings(3, MIP_SYNC_INCUMBENT | MIP_SYNC_GLOBALBOUNDS, 0);
  ASSERT_EQ(mip_sync_exchange(env, rec, aux_, nullptr, nullptr, d), 0);
  EXPECT_EQ(rec->hub->globallb[0], 1);
  EXPECT_EQ(rec->hub->globalub[1], 0);
  mip_syncdata_free(&d);
  mip_sync_free(env, &rec);
}

// ---- a main side and a task side on two threads ----

struct TaskSide {
  mipsyncrec *rec;
  mipstate *state;
  mipsyncdata *data;
  int rounds;
  std::atomic<int> done{0};
  std::atomic<int> status{-1};
};

int aux_task(vntenv *env, void *p) {
  auto *t = static_cast<TaskSide *>(p);
  int st = 0;
  for (int i = 0; i < t->rounds && !st; ++i) {
    env_charge(env, 1000);
    st = mip_sync_exchange(env, t->rec, t->state, nullptr, nullptr, t->data);
  }
  t->status = st;
  t->done = 1;
  return st;
}

struct TeamRun {
  MipRootSync *fx;
  vntenv *env;
  vntlp *lp;
  mipstate *main;
  mipstate *aux;
  int rounds;
  int status = -1;
  int taskstatus = -1;
  int64_t entered = 0;
  bool noop_unlocked = false;
};

vntenv *child_of(vntenv *parent) {
  int st = -1;
  vntenv *c = env_create(&st, 0, parent);
  EXPECT_EQ(st, 0);
  if (c) c->parent = parent;
  return c;
}

int main_side(vntenv *env, void *p) {
  auto *r = static_cast<TeamRun *>(p);
  mtteam *team = thr_member_team(static_cast<mtmember *>(env->member));
  int st = -1;
  mipsyncrec *rec = mip_sync_create(env, r->lp, team, r->main, &st);
  if (!rec) return st;
  // The main side's own fixing, made after the hub was copied.
  r->main->globalub[2] = 0;
  mipsyncdata *mine = nullptr, *theirs = nullptr;
  mine = mip_syncdata_create(&st);
  theirs = mip_syncdata_create(&st);
  vntenv *kid = child_of(env);
  TaskSide t{rec, r->aux, theirs, r->rounds};
  mtteam *h = nullptr;
  st = thr_spawn_task(env, aux_task, kid, &t, 1, 0, 0, &h);
  for (int i = 0; i < r->rounds && !st; ++i) {
    env_charge(env, 1500);
    st = mip_sync_exchange(env, rec, r->main, r->lp, nullptr, mine);
  }
  thr_wait_task(env, h);
  // The final exchange once the task has ended.
  mip_syncdata_set_interval(mine, 0);
  if (!st) st = mip_sync_exchange(env, rec, r->main, r->lp, nullptr, mine);
  r->taskstatus = t.status;
  r->entered = rec->entered.load();
  env_destroy(&kid);
  mip_syncdata_free(&mine);
  mip_syncdata_free(&theirs);
  mip_sync_free(env, &rec);
  r->status = st;
  return st;
}

TEST_F(MipRootSync, TwoThreadsMeetInTheHub) {
  for (int det : {1, 0}) {
    mip_state_destroy(env, &main_);
    mip_state_destroy(env, &aux_);
    main_ = side_state(env, lp);
    aux_ = side_state(env, lp);
    give_incumbent(env, main_, {1, 0, 0}, -1, 10);
    mip_bestbound_fill(main_->bestbd, -5);
    // The task's side, on its own environment's states: a better incumbent,
    // a higher bound, a fixing of column 0.
    give_incumbent(env, aux_, {1, 1, 0}, -2, 20);
    mip_bestbound_fill(aux_->bestbd, -3);
    aux_->globallb[0] = 1;
    TeamRun r{this, env, lp, main_, aux_, 25};
    ASSERT_EQ(thr_run_team(env, &r, main_side, 2, det, 0), 0) << det;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.taskstatus, 0);
    EXPECT_EQ(r.entered, 2 * 25 + 1);
    // Whatever the order of the turns, the main side ends with the task's
    // incumbent, its bound and both fixings.
    EXPECT_EQ(mip_incumbent_objective(main_->incumbent), -2) << det;
    EXPECT_EQ(mip_incumbent_tag(main_->incumbent), 20);
    EXPECT_EQ(incumbent_x(main_), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(mip_bestbound_min(main_->bestbd), -3);
    EXPECT_EQ(main_->globallb[0], 1);
    EXPECT_EQ(main_->globalub[2], 0);
    EXPECT_EQ(aux_->globalub[2] == 0 || aux_->globalub[2] == 1, true);
  }
}

// A side whose settings exchange nothing never waits for the ordered lock:
// the main side holds it while the task runs such exchanges.
struct NoopSide {
  mipsyncrec *rec;
  mipstate *state;
  std::atomic<int> noops{0};
};

int noop_task(vntenv *env, void *p) {
  auto *t = static_cast<NoopSide *>(p);
  int st = -1;
  mipsyncdata *d = mip_syncdata_create(&st);
  d->directions = 0;
  int bad = mip_sync_exchange(env, t->rec, t->state, nullptr, nullptr, d);
  d->directions = 3;
  d->kinds = 0;
  bad |= mip_sync_exchange(env, t->rec, t->state, nullptr, nullptr, d);
  mip_syncdata_free(&d);
  t->noops = bad ? -1 : 1;
  return 0;
}

int noop_main(vntenv *env, void *p) {
  auto *r = static_cast<TeamRun *>(p);
  mtteam *team = thr_member_team(static_cast<mtmember *>(env->member));
  int st = -1;
  mipsyncrec *rec = mip_sync_create(env, r->lp, team, r->main, &st);
  if (!rec) return st;
  vntenv *kid = child_of(env);
  NoopSide t{rec, r->aux};
  mtteam *h = nullptr;
  EXPECT_EQ(thr_lock_ordered(env, team), 0);
  st = thr_spawn_task(env, noop_task, kid, &t, 1, 0, 0, &h);
  // Waits for the task while holding the lock: an exchange that took the
  // lock would never come back.
  while (st == 0 && t.noops.load() == 0) std::this_thread::yield();
  thr_unlock_ordered(env, team);
  thr_wait_task(env, h);
  r->noop_unlocked = t.noops.load() == 1;
  r->entered = rec->entered.load();
  env_destroy(&kid);
  mip_sync_free(env, &rec);
  r->status = st;
  return st;
}

TEST_F(MipRootSync, NoOpExchangesTakeNoLock) {
  main_ = side_state(env, lp);
  aux_ = side_state(env, lp);
  TeamRun r{this, env, lp, main_, aux_, 0};
  ASSERT_EQ(thr_run_team(env, &r, noop_main, 2, 0, 0), 0);
  EXPECT_TRUE(r.noop_unlocked);
  EXPECT_EQ(r.entered, 0);
}

// A signalled task gets 9034 at the ordered lock and exchanges nothing.
int signalled_task(vntenv *env, void *p) {
  auto *t = static_cast<TaskSide *>(p);
  while (!thr_task_signalled(env)) {
    env_charge(env, 1);
    std::this_thread::yield();
  }
  t->status = mip_sync_exchange(env, t->rec, t->state, nullptr, nullptr, t->data);
  return 0;
}

int signal_main(vntenv *env, void *p) {
  auto *r = static_cast<TeamRun *>(p);
  mtteam *team = thr_member_team(static_cast<mtmember *>(env->member));
  int st = -1;
  mipsyncrec *rec = mip_sync_create(env, r->lp, team, r->main, &st);
  if (!rec) return st;
  mipsyncdata *theirs = mip_syncdata_create(&st);
  vntenv *kid = child_of(env);
  TaskSide t{rec, r->aux, theirs, 1};
  mtteam *h = nullptr;
  st = thr_spawn_task(env, signalled_task, kid, &t, 1, 0, 0, &h);
  if (st == 0) thr_signal_tasks(env, 1, &h);
  thr_wait_task(env, h);
  r->taskstatus = t.status;
  r->entered = rec->entered.load();
  env_destroy(&kid);
  mip_syncdata_free(&theirs);
  mip_sync_free(env, &rec);
  r->status = st;
  return st;
}

TEST_F(MipRootSync, SignalledTaskExchangesNothing) {
  for (int det : {0, 1}) {
    mip_state_destroy(env, &main_);
    mip_state_destroy(env, &aux_);
    main_ = side_state(env, lp);
    aux_ = side_state(env, lp);
    give_incumbent(env, aux_, {1, 1, 0}, -2, 20);
    TeamRun r{this, env, lp, main_, aux_, 1};
    ASSERT_EQ(thr_run_team(env, &r, signal_main, 2, det, 0), 0);
    EXPECT_EQ(r.taskstatus, ERR_MT_SIGNALLED) << det;
    EXPECT_EQ(r.entered, 0);
  }
}

TEST_F(MipRootSync, AuxRootRecordExchangeAndFinish) {
  mipsyncrec *rec = make_record();
  ASSERT_NE(rec, nullptr);
  give_incumbent(env, rec->hub, {1, 1, 0}, -2, 20);
  EXPECT_EQ(mip_auxroot_exchange(env, lp, main_, nullptr, nullptr), 0);
  mipauxroot aux{rec, settings(3, 7, MIP_SYNC_MAIN_INTERVAL)};
  // During the loop the main interval holds the exchange back ...
  EXPECT_EQ(mip_auxroot_exchange(env, lp, main_, nullptr, &aux), 0);
  EXPECT_EQ(rec->entered.load(), 0);
  EXPECT_EQ(mip_incumbent_objective(main_->incumbent), -1);
  // ... the final one takes place, and frees the settings and the hub.
  EXPECT_EQ(mip_auxroot_finish(env, lp, main_, nullptr, &aux), 0);
  EXPECT_EQ(aux.sync, nullptr);
  EXPECT_EQ(aux.main, nullptr);
  EXPECT_EQ(mip_incumbent_objective(main_->incumbent), -2);
  EXPECT_EQ(mip_incumbent_tag(main_->incumbent), 20);
}

// ---- the root cut loop exchanges at the end of a round ----

struct LoopHook {
  mipauxroot aux{nullptr, nullptr};
  int calls = 0;
  int status = 0;
};

// The cut callback of the first round hands the loop a hub that holds the
// optimum (source 4242), as auxiliary root threads would.
int VNTAPI hub_cb(VNTCENVptr, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<LoopHook *>(handle);
  *useraction = 0;
  ++h->calls;
  if (wherefrom != VNT_CALLBACK_MIP_CUT_LOOP || h->aux.sync) return 0;
  auto *cb = static_cast<mipcbdata *>(cbdata);
  vntlp *work = cb->solved;
  int st = 0;
  h->aux.sync = mip_sync_create(cb->env, work, nullptr, cb->state, &st);
  h->aux.main = st ? nullptr : mip_syncdata_create(&st);
  if (st) {
    h->status = st;
    return 0;
  }
  const std::vector<double> x = {0, 0, 1, 10};
  mipoffer o{};
  o.obj = -14;
  o.x = x.data();
  o.source = 4242;
  h->status = mip_incumbent_offer(h->aux.sync->hub->incumbent, cb->env, o, nullptr);
  work->mip->searchctx->auxroot = &h->aux;
  return 0;
}

TEST_F(MipRootSync, CutLoopTakesTheHubsIncumbent) {
  genc_install();
  // max 3x1 + 5x2 + 4x3 + x4: x1 + x2 <= 1, x4 <= 10 x3, 3x1 + 5x2 + 4x3 <= 6;
  // the optimum 14 at x3 = 1, x4 = 10 and a fractional root LP.
  int st = 0;
  VNTfreeprob(env, &lp);
  lp = VNTcreateprob(env, &st, "loop");
  ASSERT_EQ(st, 0);
  std::vector<double> obj = {3, 5, 4, 1}, lb(4, 0.0), ub = {1, 1, 1, 10};
  ASSERT_EQ(VNTnewcols(env, lp, 4, obj.data(), lb.data(), ub.data(), "BBBC", nullptr), 0);
  add_dense_rows({{1, 1, 0, 0}, {0, 0, -10, 1}, {3, 5, 4, 0}}, "LLL", {1, 0, 6});
  VNTchgobjsen(env, lp, VNT_MAX);
  ASSERT_EQ(VNTcompletelp(env, lp), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
  LoopHook h;
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, hub_cb, &h), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTsetusercutcallbackfunc(env, nullptr, nullptr), 0);
  if (lp->mip && lp->mip->searchctx) lp->mip->searchctx->auxroot = nullptr;
  EXPECT_EQ(h.status, 0);
  if (!h.aux.sync) GTEST_SKIP() << "the root cut loop ran no separation round (" << h.calls << " calls)";
  EXPECT_GE(h.aux.sync->entered.load(), 1);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 14.0, 1e-9);
  EXPECT_EQ(mip_incumbent_tag(lp->mip->state->incumbent), 4242);
  mip_syncdata_free(&h.aux.main);
  mip_sync_free(env, &h.aux.sync);
}

}  // namespace
