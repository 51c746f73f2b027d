// Library layer of the threading package: thread counts, runs on teams,
// tasks, parallel loops, deterministic turn orders, signals and spin locks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/mt/thr.h"

namespace {

// A fresh environment for each test, so processor counts, parameters and clock shifts set by one
// test can't reach the next.
struct EnvFixture : ::testing::Test {
  vntenv *env = nullptr;
  void SetUp() override {
    int st = -1;
    env = env_create(&st, 1, nullptr);
    ASSERT_EQ(0, st);
  }
  void TearDown() override { env_destroy(&env); }
};

// The caller owns the child and must destroy it once no task runs in it any more. A failed
// creation is recorded as a test failure and gives back whatever env_create returned.
vntenv *make_child(vntenv *parent) {
  int st = -1;
  vntenv *c = env_create(&st, 0, parent);
  EXPECT_EQ(0, st);
  if (c) c->parent = parent;
  return c;
}

// ---- thread counts ----

TEST(ThrCount, RuleTable) {
  struct Case {
    const char *what;
    // Filled by position. Going by the rows: processors, inside a run, idle members, threads
    // asked, barrier count, MIP count, determinism wanted (-1 opportunistic, 1 deterministic) and
    // whether a callback is set.
    thr_count_inputs in;
    int use;
    int count;
    int mode;
  };
  // An automatic count follows the processors up to 32, so 48 gives 32, while the available count
  // stays 48. Inside a run the limit is the idle members plus the caller: 3 idle give 4, even when
  // 16 are asked for. The mode is -1 when the count comes out as 1 or opportunistic running was
  // asked for, and 1 otherwise.
  const Case cases[] = {
      {"48 processors, nothing set", {48, 0, 0, 0, 0, 0, 0, 0}, THR_USE_GENERAL, 32, 1},
      {"48 processors, MIP use", {48, 0, 0, 0, 0, 0, 0, 0}, THR_USE_MIP, 32, 1},
      {"48 processors, barrier use", {48, 0, 0, 0, 0, 0, 0, 0}, THR_USE_BARRIER, 32, 1},
      {"4 processors", {4, 0, 0, 0, 0, 0, 0, 0}, THR_USE_GENERAL, 4, 1},
      {"available", {48, 0, 0, 0, 0, 0, 0, 0}, THR_USE_AVAILABLE, 48, 1},
      {"0 processors read as 1", {0, 0, 0, 0, 0, 0, 0, 0}, THR_USE_GENERAL, 1, -1},
      {"threads above processors run as asked", {4, 0, 0, 64, 0, 0, 0, 0}, THR_USE_GENERAL, 64, 1},
      {"one processor, threads 4", {1, 0, 0, 4, 0, 0, 0, 0}, THR_USE_MIP, 4, 1},
      {"available covers the threads asked", {2, 0, 0, 8, 0, 0, 0, 0}, THR_USE_AVAILABLE, 8, 1},
      {"a barrier count beyond processors", {2, 0, 0, 0, 8, 0, 0, 0}, THR_USE_BARRIER, 8, 1},
      {"automatic count still follows processors", {2, 0, 0, 0, 8, 0, 0, 0}, THR_USE_MIP, 2, 1},
      {"threads 3", {8, 0, 0, 3, 0, 0, 0, 0}, THR_USE_GENERAL, 3, 1},
      {"threads used for barrier when 0", {8, 0, 0, 3, 0, 0, 0, 0}, THR_USE_BARRIER, 3, 1},
      {"own barrier count", {8, 0, 0, 3, 5, 0, 0, 0}, THR_USE_BARRIER, 5, 1},
      {"own MIP count", {8, 0, 0, 3, 0, 6, 0, 0}, THR_USE_MIP, 6, 1},
      {"callback: MIP gets 1", {8, 0, 0, 0, 0, 0, 0, 1}, THR_USE_MIP, 1, -1},
      {"callback: general unchanged", {8, 0, 0, 0, 0, 0, 0, 1}, THR_USE_GENERAL, 8, 1},
      {"callback with threads set", {8, 0, 0, 2, 0, 0, 0, 1}, THR_USE_MIP, 2, 1},
      {"inside a run with 3 idle", {48, 1, 3, 0, 0, 0, 0, 0}, THR_USE_GENERAL, 4, 1},
      {"inside a run, threads 16", {48, 1, 3, 16, 0, 0, 0, 0}, THR_USE_GENERAL, 4, 1},
      {"inside a run, no idle", {48, 1, 0, 0, 0, 0, 0, 0}, THR_USE_GENERAL, 1, -1},
      {"opportunistic", {8, 0, 0, 0, 0, 0, -1, 0}, THR_USE_GENERAL, 8, -1},
      {"deterministic asked", {8, 0, 0, 0, 0, 0, 1, 0}, THR_USE_GENERAL, 8, 1},
      {"negative count read as 1", {8, 0, 0, -4, 0, 0, 0, 0}, THR_USE_GENERAL, 1, -1},
      {"unknown use", {8, 0, 0, 4, 0, 0, 0, 0}, 7, 1, -1},
  };
  for (const Case &c : cases) {
    // No row expects 99, so a rule that returns without writing the mode is caught.
    int mode = 99;
    EXPECT_EQ(c.count, thr_count_rule(&c.in, c.use, &mode)) << c.what;
    EXPECT_EQ(c.mode, mode) << c.what;
  }
}

TEST_F(EnvFixture, MaxThreadsAndDeterminismOfAnEnvironment) {
  // Set by hand so that the results do not depend on the machine the test runs on.
  env->ncpus = 48;
  EXPECT_EQ(32, VNTEgetmaxthreads(env));
  EXPECT_EQ(1, thr_deterministic(env));
  env->ncpus = 1;
  EXPECT_EQ(1, VNTEgetmaxthreads(env));
  EXPECT_EQ(0, thr_deterministic(env));
  // Four threads asked for on one processor run as four, deterministically.
  ASSERT_EQ(0, VNTsetintparam(env, VNT_PARAM_THREADS, 4));
  EXPECT_EQ(4, VNTEgetmaxthreads(env));
  EXPECT_EQ(1, thr_deterministic(env));
  // Back to the automatic count, which on one processor is 1 again.
  ASSERT_EQ(0, VNTsetintparam(env, VNT_PARAM_THREADS, 0));
  EXPECT_EQ(0, thr_deterministic(nullptr));
  EXPECT_EQ(0, VNTEgetmaxthreads(nullptr));
  // outside a run a team looks like one running member, deterministic
  EXPECT_EQ(0, thr_team_spare(env));
  EXPECT_EQ(1, thr_team_size(env));
  EXPECT_EQ(1, thr_team_running(env));
  EXPECT_EQ(1, thr_deterministic_team(env));
  EXPECT_EQ(0, thr_lock_ordered(env, nullptr));
  // Outside a run there is no turn to wait for; the pair only has to return.
  thr_team_enter(env);
  thr_team_leave(env);
}

// ---- runs on a team ----

struct RunProbe {
  // The -1 values can't come from a run, so they show that probe_fn was never called; the
  // out-of-memory test relies on this.
  int depth = -1;
  bool member = false;
  int size = 0, spare = 0, running = 0, det = -1;
  int maxthreads = 0;
  int result = 0;
  uint64_t charge = 0;
};

// Records how the team looks from inside the run, then charges the requested work and returns the
// requested status, so one function serves the tests of depth, clock and status.
int probe_fn(vntenv *env, void *d) {
  auto *p = static_cast<RunProbe *>(d);
  p->depth = env->pardepth;
  p->member = env->member != nullptr;
  p->size = thr_team_size(env);
  p->spare = int(thr_team_spare(env));
  p->running = thr_team_running(env);
  p->det = thr_deterministic_team(env);
  p->maxthreads = thr_count_for(env, THR_USE_AVAILABLE, nullptr);
  env_charge(env, p->charge);
  return p->result;
}

// A team of one makes no member: the function runs on the environment as it is, with only the
// depth raised to 1 for the call. The 17 shows that its result is handed through.
TEST_F(EnvFixture, RunTeamOfOneCallsDirectlyAndCountsDepth) {
  RunProbe p;
  p.result = 17;
  EXPECT_EQ(17, thr_run_team(env, &p, probe_fn, 1, 1, 0));
  EXPECT_EQ(1, p.depth);
  EXPECT_FALSE(p.member);
  EXPECT_EQ(0, env->pardepth);
}

TEST_F(EnvFixture, RunTeamChargesTheWorkToTheOwnClockWithItsShift) {
  env->ncpus = 8;
  for (int det : {0, 1}) {
    RunProbe p;
    p.result = VNTERR_THREAD_FAILED;  // a failing entry's status comes back unchanged
    p.charge = 100;
    detclock *own = env->ticks->current;
    // With a shift of 2 the 100 ticks charged inside the run must arrive as 100 << 2 = 400 on the
    // environment's own clock, although the run ends with a failure status.
    own->shift = 2;
    const uint64_t before = own->count;
    EXPECT_EQ(VNTERR_THREAD_FAILED, thr_run_team(env, &p, probe_fn, 3, det, 0));
    EXPECT_EQ(before + (100u << 2), own->count);
    // The run may count on another clock, but the environment must have its own one back
    // afterwards.
    EXPECT_EQ(own, env->ticks->current);
    own->shift = 0;
    EXPECT_EQ(1, p.depth);
    EXPECT_TRUE(p.member);
    EXPECT_EQ(3, p.size);
    // In a team of 3 the caller is the one running member, which leaves 2 to lend.
    EXPECT_EQ(2, p.spare);
    EXPECT_EQ(1, p.running);
    EXPECT_EQ(det, p.det);
    EXPECT_EQ(3, p.maxthreads);  // limited to idle members + 1
    // The member belongs to the run, so the environment must not keep pointing to it.
    EXPECT_EQ(nullptr, env->member);
    EXPECT_EQ(0, env->pardepth);
  }
}

TEST_F(EnvFixture, RunTeamOutOfMemoryReportsAndRunsNothing) {
  RunProbe p;
  mem_test_fail_at(1);
  const int r = thr_run_team(env, &p, probe_fn, 4, 1, 0);
  // Switched off before the checks, so that allocations made by the checks themselves do not fail.
  mem_test_fail_at(0);
  EXPECT_EQ(VNTERR_NO_MEMORY, r);
  // The depth still has its starting value, so the function was never entered, and the
  // environment's depth count is back to 0.
  EXPECT_EQ(-1, p.depth);
  EXPECT_EQ(0, env->pardepth);
}

// ---- tasks ----

struct TaskSlot {
  int id = 0;
  // Stays -1 until a task has run in this slot, which lets the out-of-memory test prove that
  // nothing started.
  int status = -1;
  uint64_t work = 0;
  bool signalled = false;
};

// The outcome is stored in the slot as well as returned, because the spawn call reports 0 even
// when a task fails. It reads its data at once, so a spawn with null data is usable only where it
// is refused.
int task_fn(vntenv *env, void *d) {
  auto *s = static_cast<TaskSlot *>(d);
  env_charge(env, s->work);
  s->status = s->id == 1 ? VNTERR_NO_MEMORY : 0;  // task 1 fails
  return s->status;
}

struct SpawnRun {
  int sync = 0;
  int st = -1;
  TaskSlot slots[3];
};

// Runs in a team of 4, so 3 members are idle. With sync set the caller takes part and the tasks
// have ended when the call returns; otherwise the handle stands for a running child team.
int spawn_fn(vntenv *env, void *d) {
  auto *r = static_cast<SpawnRun *>(d);
  vntenv *kids[3];
  void *data[3];
  for (int i = 0; i < 3; ++i) {
    kids[i] = make_child(env);
    r->slots[i].id = i;
    r->slots[i].work = 10 * (i + 1);
    data[i] = &r->slots[i];
  }
  mtteam *h = nullptr;
  r->st = thr_spawn_tasks(env, task_fn, kids, data, 3, 0, r->sync, &h);
  if (r->sync) {
    EXPECT_EQ(nullptr, h);
  }
  // After a sync spawn the handle is null, so the wait has to accept null and return.
  thr_wait_task(env, h);
  EXPECT_EQ(3, thr_team_spare(env));
  // Only after the wait, since the tasks run in these environments.
  for (auto &k : kids) env_destroy(&k);
  return 0;
}

// One failing task must not stop or hide the others, in all four combinations of turn order and
// caller taking part.
TEST_F(EnvFixture, TasksKeepEveryResultWhenOneFails) {
  for (int det : {0, 1})
    for (int sync : {0, 1}) {
      SpawnRun r;
      r.sync = sync;
      ASSERT_EQ(0, thr_run_team(env, &r, spawn_fn, 4, det, 0));
      EXPECT_EQ(0, r.st);
      EXPECT_EQ(0, r.slots[0].status);
      EXPECT_EQ(VNTERR_NO_MEMORY, r.slots[1].status);
      EXPECT_EQ(0, r.slots[2].status);
    }
}

int too_many_fn(vntenv *env, void *) {
  vntenv *kid = make_child(env);
  // The same child can stand in every place because each spawn here is refused before a task
  // starts.
  vntenv *kids[4] = {kid, kid, kid, kid};
  mtteam *h = nullptr;
  EXPECT_EQ(ERR_MT_THREAD_COUNT, thr_spawn_tasks(env, task_fn, kids, nullptr, 4, 0, 0, &h));  // 2 idle members
  EXPECT_EQ(ERR_MT_THREAD_COUNT, thr_spawn_task(env, task_fn, kid, nullptr, 4, 0, 1, &h));  // needs 3 idle
  EXPECT_EQ(nullptr, h);
  EXPECT_EQ(2, thr_team_spare(env));
  // The empty jobs have no function to call, so this also relies on the loop being refused first:
  // 4 jobs need the caller and 3 idle members, and there are 2.
  mtjob jobs[4] = {};
  EXPECT_EQ(ERR_MT_THREAD_COUNT, thr_parallel_for(env, 4, jobs));
  env_destroy(&kid);
  return 0;
}

int spawn_oom_fn(vntenv *env, void *) {
  vntenv *kid = make_child(env);
  vntenv *kids[2] = {kid, kid};
  TaskSlot slots[2];
  void *data[2] = {&slots[0], &slots[1]};
  mtteam *h = nullptr;
  // the job array, each task record, then the child team record
  for (int k = 1; k <= 4; ++k) {
    // Read again in each round, since a failed spawn can itself move the clock, as the check for k
    // == 2 shows.
    const uint64_t before = mt_count_of(env_clock(env));
    mem_test_fail_at(k);
    const int st = thr_spawn_tasks(env, task_fn, kids, data, 2, 0, 0, &h);
    mem_test_fail_at(0);
    EXPECT_EQ(VNTERR_NO_MEMORY, st) << k;
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(-1, slots[0].status);  // nothing ran
    EXPECT_EQ(-1, slots[1].status);
    // A failure at the first task record still costs exactly one tick. The clock must move by a
    // fixed amount here, or a deterministic run would depend on more than its counts.
    if (k == 2) {
      EXPECT_EQ(before + 1, mt_count_of(env_clock(env)));  // record 0 failed
    }
  }
  // None of the failed spawns may keep a member: both are idle again.
  EXPECT_EQ(2, thr_team_spare(env));
  // The single-task call with the caller taking part must also report its first failed allocation.
  mem_test_fail_at(1);
  EXPECT_EQ(VNTERR_NO_MEMORY, thr_spawn_task(env, task_fn, kid, &slots[0], 1, 0, 1, &h));
  mem_test_fail_at(0);
  env_destroy(&kid);
  return 0;
}

TEST_F(EnvFixture, SpawnOutOfMemoryStartsNothingAndLeaksNothing) {
  EXPECT_EQ(0, thr_run_team(env, nullptr, spawn_oom_fn, 3, 1, 0));
}

TEST_F(EnvFixture, TooFewIdleMembersGive9031) { EXPECT_EQ(0, thr_run_team(env, nullptr, too_many_fn, 3, 1, 0)); }

struct LoopData {
  vntenv *env;
  // Atomic because the jobs add to it from different threads.
  std::atomic<int> ran{0};
};

int loop_fn(vntenv *env, void *d) {
  auto *ld = static_cast<LoopData *>(d);
  ld->env = env;
  // every job charges the environment; none of it may reach its clock
  auto job = [](mtmember *, void *p) {
    auto *l = static_cast<LoopData *>(p);
    env_charge(l->env, 1000);
    l->ran.fetch_add(1);
  };
  mtjob jobs[3] = {{job, ld}, {job, ld}, {job, ld}};
  // Each job charges 1000, so a rise below 1000 proves that not even one job's work reached this
  // clock. The check is not for 0, which leaves room for ticks the loop call itself may charge.
  const uint64_t before = mt_count_of(env_clock(env));
  detclock *clock = env->ticks->current;
  EXPECT_EQ(0, thr_parallel_for(env, 3, jobs));
  EXPECT_EQ(clock, env->ticks->current);
  EXPECT_LT(mt_count_of(env_clock(env)) - before, 1000u);
  EXPECT_EQ(2, thr_team_spare(env));
  return 0;
}

TEST_F(EnvFixture, ParallelForRunsEveryJobAndChargesNothing) {
  LoopData ld;
  EXPECT_EQ(0, thr_run_team(env, &ld, loop_fn, 3, 1, 0));
  EXPECT_EQ(3, ld.ran.load());
}

// ---- determinism ----

// Tasks that do uneven work, perturbed by random sleeps, and log every entry
// into their team's turn lock with their tick count.
struct DetRun {
  int tasks = 3;
  unsigned seed = 1;
  // Has no mutex: tasks append while they hold the team's turn, and that order is what the test
  // compares.
  std::vector<std::pair<int, uint64_t>> log;
  uint64_t ticks = 0;
};

struct DetTask {
  DetRun *run;
  int id;
};

int det_task(vntenv *env, void *d) {
  auto *t = static_cast<DetTask *>(d);
  // The seed decides the sleeps alone. The work depends on the task and the step, so different
  // seeds change the timing but must not change the log.
  std::mt19937 rng(t->run->seed * 31u + unsigned(t->id));
  for (int it = 0; it < 25; ++it) {
    // Between 1 and 11 ticks: task 2 at step 3 gives (14 + 39) % 11 = 9, so it charges 10.
    env_charge(env, 1 + uint64_t((t->id * 7 + it * 13) % 11));
    if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300));
    thr_team_enter(env);
    t->run->log.emplace_back(t->id, mt_count_of(env_clock(env)));
    thr_team_leave(env);
  }
  return 0;
}

// Spawns two rounds on the same child environments. The first has ended when its call returns, as
// the caller takes part, so the second can use them again.
int det_root(vntenv *env, void *d) {
  auto *r = static_cast<DetRun *>(d);
  std::vector<vntenv *> kids(size_t(r->tasks));
  std::vector<DetTask> tasks(size_t(r->tasks));
  std::vector<void *> data(size_t(r->tasks));
  for (int i = 0; i < r->tasks; ++i) {
    kids[size_t(i)] = make_child(env);
    tasks[size_t(i)] = DetTask{r, i};
    data[size_t(i)] = &tasks[size_t(i)];
  }
  mtteam *h = nullptr;
  // Needs tasks - 1 idle members because the caller runs one task; the second round needs as many
  // because it has one task fewer. A team of 3 is therefore enough for 3 tasks.
  EXPECT_EQ(0, thr_spawn_tasks(env, det_task, kids.data(), data.data(), r->tasks, 0, 1, &h));
  // a second round, one task fewer, without the caller: waited for later
  EXPECT_EQ(0, thr_spawn_tasks(env, det_task, kids.data(), data.data(), r->tasks - 1, 0, 0, &h));
  // The caller works while the second round may still be running; the final tick count must not
  // depend on which of them finishes first.
  env_charge(env, 50);
  thr_wait_task(env, h);
  for (auto &k : kids) env_destroy(&k);
  return 0;
}

TEST_F(EnvFixture, SameTurnOrderAndTicksAcrossRunsAndThreadCounts) {
  struct Case {
    int tasks;
    std::vector<int> teams;
  };
  // more threads than cores on purpose: 8 threads must also finish on 2 cores
  for (const Case &c : {Case{3, {3, 4, 8}}, Case{7, {8}}}) {
    // The first run of a case is the reference for its other team sizes and seeds. The case with 7
    // tasks has one team size, so it compares seeds only.
    std::vector<std::pair<int, uint64_t>> first_log;
    uint64_t first_ticks = 0;
    bool have = false;
    for (int n : c.teams)
      for (unsigned seed : {1u, 2u}) {
        DetRun r;
        r.tasks = c.tasks;
        r.seed = seed;
        // The environment is used again for every run and its clock goes on counting, so the ticks
        // are compared as differences.
        const uint64_t before = env->ticks->current->count;
        ASSERT_EQ(0, thr_run_team(env, &r, det_root, n, 1, 0));
        r.ticks = env->ticks->current->count - before;
        // Each task logs 25 entries, and the two rounds hold tasks and tasks - 1 tasks: for 3
        // tasks that is 25 * 5 = 125.
        ASSERT_EQ(size_t(25 * (2 * c.tasks - 1)), r.log.size());
        if (!have) {
          first_log = r.log;
          first_ticks = r.ticks;
          have = true;
          continue;
        }
        EXPECT_EQ(first_log, r.log) << c.tasks << " tasks, team of " << n << ", seed " << seed;
        EXPECT_EQ(first_ticks, r.ticks) << c.tasks << " tasks, team of " << n << ", seed " << seed;
      }
  }
}

// ---- signals ----

struct SigTask {
  std::atomic<int> *saw;
};

// Runs until it is signalled, so a signal that never arrives leaves the test hanging instead of
// failing. The charge keeps the task's tick count rising while it polls.
int sig_task(vntenv *env, void *d) {
  auto *t = static_cast<SigTask *>(d);
  while (!thr_task_signalled(env)) {
    env_charge(env, 1);
    std::this_thread::yield();
  }
  t->saw->fetch_add(1);
  // the turn of the starter's team is refused once signalled
  EXPECT_EQ(ERR_MT_SIGNALLED, thr_lock_ordered(env, thr_member_team(static_cast<mtmember *>(env->member))->parent));
  return 0;
}

int sig_root(vntenv *env, void *d) {
  auto *saw = static_cast<std::atomic<int> *>(d);
  vntenv *kids[2] = {make_child(env), make_child(env)};
  // Read before the spawn, because a task's environment may use another clock while it runs.
  detclock *own0 = kids[0]->ticks->current;
  SigTask t{saw};
  mtteam *h[2] = {nullptr, nullptr};
  // Each task gets a child team of one member, which uses up both idle members of the team of 3.
  EXPECT_EQ(0, thr_spawn_task(env, sig_task, kids[0], &t, 1, 0, 0, &h[0]));
  EXPECT_EQ(0, thr_spawn_task(env, sig_task, kids[1], &t, 1, 0, 0, &h[1]));
  // The caller is in the root team and has no siblings to stop. The refusal must leave both tasks
  // running.
  EXPECT_EQ(ERR_MT_ROOT_TASK, thr_signal_siblings(env, 2, h));
  // Has to come before the waits, which would otherwise never return.
  thr_signal_tasks(env, 2, h);
  thr_wait_task(env, h[0]);
  thr_wait_task(env, h[1]);
  // A signal goes down to the child teams and must not mark the one who sent it.
  EXPECT_EQ(0, thr_task_signalled(env));
  // the stopped tasks' environments are back on their own clocks
  EXPECT_EQ(own0, kids[0]->ticks->current);
  // The child environments point to the starter's member again, not to the member that ran the
  // task.
  EXPECT_EQ(env->member, kids[0]->member);
  for (auto &k : kids) env_destroy(&k);
  return 0;
}

TEST_F(EnvFixture, SignalledTasksStop) {
  for (int det : {0, 1}) {
    std::atomic<int> saw{0};
    EXPECT_EQ(0, thr_run_team(env, &saw, sig_root, 3, det, 0));
    EXPECT_EQ(2, saw.load());
  }
}

// ---- spin locks and waits ----

TEST(ThrSpin, GenericLockExcludesUnderContention) {
  int word = 0;
  // A plain long on purpose, so that the lock alone protects it. The yield between read and write
  // gives other threads a chance to get in if the lock lets them.
  long counter = 0;
  std::vector<std::thread> ts;
  for (int k = 0; k < 8; ++k)
    ts.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        VNTEgeneric_lock(&word);
        long c = counter;  // a lost update shows a broken lock
        std::this_thread::yield();
        counter = c + 1;
        VNTEgeneric_unlock(&word);
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ(8 * 2000, counter);
  // The lock word is 0 when free, so it must be 0 again after the last unlock.
  EXPECT_EQ(0, word);
}

TEST(ThrSpin, WaitNonzeroDouble) {
  // NaN compares unequal to zero, so the wait must return it at once; no thread would change the
  // value later.
  double nan = std::nan("");
  EXPECT_TRUE(std::isnan(thr_wait_nonzero_double(&nan)));
  double v = 0.0;
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The waiter reads v at the same time, so the plain double is written through an atomic
    // reference.
    std::atomic_ref<double>(v).store(2.5, std::memory_order_release);
  });
  EXPECT_EQ(2.5, thr_wait_nonzero_double(&v));
  t.join();
}

}  // namespace
