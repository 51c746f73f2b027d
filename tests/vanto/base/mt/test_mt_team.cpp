// Threading package: pools and teams, child teams, waits, parallel loops,
// deterministic turns and signals.
#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"

namespace {

int threads_in_process() {
  int n = 0;
  if (DIR *d = opendir("/proc/self/task")) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

// Thread count once joined threads have left the process list (the kernel
// removes a thread shortly after a join has seen it end; on a loaded machine
// that can take seconds, so the wait is long and ends as soon as the count is
// down to the expected one).
int threads_after_join(int expected) {
  int n = threads_in_process();
  for (int i = 0; i < 6000 && n > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    n = threads_in_process();
  }
  return n;
}

// The thread count before a test's teams: tools that watch the process may
// start a helper thread with the first thread made, so one thread is made
// and joined first; it can still be listed for a while after its join, so
// the count is taken once it has gone (or after 2 s, when a helper stays).
int threads_before_teams() {
  std::thread([] {}).join();
  int n = threads_in_process();
  for (int i = 0; i < 400 && n > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    n = std::min(n, threads_in_process());
  }
  return n;
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Runs a callable as the job of member 0 of a root team.
int run_root(uint32_t n, uint32_t flags, std::function<void(mtmember *)> body) {
  auto fn = [](mtmember *m, void *d) { (*static_cast<std::function<void(mtmember *)> *>(d))(m); };
  return mt_run_root(mtjob{fn, &body}, n, flags, 0);
}

// A job whose body is a callable.
struct Job {
  std::function<void(mtmember *)> body;
  mtjob job() {
    return mtjob{[](mtmember *m, void *d) { static_cast<Job *>(d)->body(m); }, this};
  }
};

std::vector<uint32_t> idle_indices(const mtteam *t) {
  std::vector<uint32_t> v;
  for (const mtmember *x = t->idle_head; x; x = x->next) v.push_back(x->index);
  return v;
}

// A root team of n has n - 1 workers of its own; a worker's thread starts
// with its first job (a team whose members never get one makes no thread),
// and every thread made is joined when the run ends.
TEST(MtRoot, TeamOfNMakesAThreadPerMemberThatRunsAndJoinsThemAll) {
  // Tools that watch the process may start a helper thread with the first
  // thread made: start one before counting.
  const int before = threads_before_teams();
  for (uint32_t n : {1u, 2u, 5u}) {
    int idle = -1, working = -1;
    uint32_t made = 99, index = 99;
    bool on_caller = false;
    const auto caller = std::this_thread::get_id();
    ASSERT_EQ(0, run_root(n, 0, [&](mtmember *m) {
      idle = threads_in_process();
      made = m->team->pool->made;
      index = mt_member_index(m);
      on_caller = std::this_thread::get_id() == caller;
      if (n < 2) return;
      // Every other member gets a job: each runs on a thread of its own.
      std::atomic<int> ran{0};
      Job j{[&](mtmember *) { ran.fetch_add(1); }};
      std::vector<mtjob> jobs(n - 1, j.job());
      mtteam *t = nullptr;
      ASSERT_EQ(0, mt_start_team(m, jobs.data(), n - 1, n - 1, 0, 0, 0, &t));
      working = threads_in_process();
      mt_wait_team(m, t);
      EXPECT_EQ(int(n) - 1, ran.load());
    }));
    EXPECT_EQ(before, idle) << n;
    if (n > 1) {
      EXPECT_EQ(before + int(n) - 1, working) << n;
    }
    EXPECT_EQ(n - 1, made);
    EXPECT_EQ(0u, index);
    EXPECT_TRUE(on_caller);
    EXPECT_GE(before, threads_after_join(before)) << "threads left after a run of " << n;
  }
  EXPECT_EQ(ERR_MT_THREAD_COUNT, run_root(0, 0, [](mtmember *) {}));
}

// A worker's thread starts away from its maker's processor and then takes
// its maker's whole processor mask back: the jobs run on the caller's mask
// whatever it is (all of the process's processors, two of them, one).
TEST(MtRoot, WorkerThreadsRunOnTheCallersProcessorMask) {
  cpu_set_t process;
  ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof process, &process));
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &process)) cpus.push_back(c);
  std::vector<cpu_set_t> masks{process};
  for (size_t k : {size_t(2), size_t(1)}) {
    if (cpus.size() < k) continue;
    cpu_set_t m;
    CPU_ZERO(&m);
    for (size_t i = 0; i < k; ++i) CPU_SET(cpus[i], &m);
    masks.push_back(m);
  }
  for (const cpu_set_t &mask : masks) {
    ASSERT_EQ(0, pthread_setaffinity_np(pthread_self(), sizeof mask, &mask));
    std::mutex mu;
    std::vector<cpu_set_t> seen;
    ASSERT_EQ(0, run_root(4, 0, [&](mtmember *m) {
      Job j{[&](mtmember *) {
        cpu_set_t s;
        ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof s, &s));
        std::lock_guard<std::mutex> g(mu);
        seen.push_back(s);
      }};
      std::vector<mtjob> jobs(3, j.job());
      mtteam *t = nullptr;
      ASSERT_EQ(0, mt_start_team(m, jobs.data(), 3, 3, 0, 0, 0, &t));
      mt_wait_team(m, t);
    }));
    ASSERT_EQ(3u, seen.size());
    for (const cpu_set_t &s : seen) EXPECT_TRUE(CPU_EQUAL(&s, &mask)) << CPU_COUNT(&s) << " of " << CPU_COUNT(&mask);
  }
  ASSERT_EQ(0, pthread_setaffinity_np(pthread_self(), sizeof process, &process));
}

TEST(MtRoot, OutOfMemoryWhileMakingTheTeamLeavesNoThread) {
  const int before = threads_before_teams();
  int ran = 0;
  int st = VNTERR_NO_MEMORY;
  for (int k = 1; st == VNTERR_NO_MEMORY && k < 200; ++k) {
    mem_test_fail_at(k);
    st = run_root(4, MT_DETERMINISTIC, [&](mtmember *) { ++ran; });
    mem_test_fail_at(0);
    EXPECT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << st;
    if (st == VNTERR_NO_MEMORY) {
      EXPECT_EQ(0, ran);
    }
    EXPECT_GE(before, threads_after_join(before)) << "after failing allocation " << k;
  }
  EXPECT_EQ(0, st);
  EXPECT_EQ(1, ran);
}

TEST(MtChild, ShortageGives9031AndChangesNothing) {
  ASSERT_EQ(0, run_root(3, 0, [](mtmember *m) {
    Job j{[](mtmember *) { ADD_FAILURE() << "job of a refused team ran"; }};
    mtjob jobs[4] = {j.job(), j.job(), j.job(), j.job()};
    mtteam *t = nullptr;
    EXPECT_EQ(ERR_MT_THREAD_COUNT, mt_start_team(m, jobs, 1, 4, MT_CALLER, 0, 0, &t));  // needs 3 idle, has 2
    EXPECT_EQ(ERR_MT_THREAD_COUNT, mt_start_team(m, jobs, 1, 3, 0, 0, 0, &t));
    EXPECT_EQ(ERR_MT_THREAD_COUNT, mt_start_team(m, jobs, 3, 2, 0, 0, 0, &t));  // more jobs than members
    EXPECT_EQ(ERR_MT_THREAD_COUNT, mt_start_team(m, jobs, 0, 0, 0, 0, 0, &t));
    EXPECT_EQ(nullptr, t);
    for (int k = 1; k <= 2; ++k) {  // the team record, then its member array
      mem_test_fail_at(k);
      EXPECT_EQ(VNTERR_NO_MEMORY, mt_start_team(m, jobs, 2, 2, 0, 0, 0, &t)) << k;
      mem_test_fail_at(0);
    }
    EXPECT_EQ(nullptr, t);
    EXPECT_EQ(2u, mt_team_spare(m));
    EXPECT_EQ(1u, mt_team_running(m));
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), idle_indices(m->team));
  }));
}

// Lent members keep their root index, and come back to the parent sorted by
// index whatever order they ended in.
TEST(MtChild, LentMembersKeepIndexAndReturnInIndexOrder) {
  for (uint32_t flags : {0u, MT_DETERMINISTIC}) {
    ASSERT_EQ(0, run_root(4, flags, [&](mtmember *m) {
      std::mutex mu;
      std::vector<uint32_t> seen;
      std::set<mtteam *> teams;
      Job slow{[&](mtmember *x) {
        sleep_ms(30);
        std::lock_guard<std::mutex> g(mu);
        seen.push_back(mt_member_index(x));
        teams.insert(thr_member_team(x));
      }};
      Job fast{[&](mtmember *x) {
        std::lock_guard<std::mutex> g(mu);
        seen.push_back(mt_member_index(x));
        teams.insert(thr_member_team(x));
      }};
      mtjob jobs[3] = {slow.job(), fast.job(), fast.job()};
      mtteam *t = nullptr;
      ASSERT_EQ(0, mt_start_team(m, jobs, 3, 3, 0, 0, 0, &t));
      ASSERT_NE(nullptr, t);
      mt_wait_team(m, t);
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), seen);
      EXPECT_EQ(1u, teams.size());
      EXPECT_EQ(0u, teams.count(m->team));
      EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), idle_indices(m->team));
      EXPECT_EQ(3u, mt_team_spare(m));
    }));
  }
}

// A child team in which the caller takes part: the caller runs job 0 and the
// call returns after the team has ended; nested children borrow from it.
TEST(MtChild, CallerTakesPartAndNestedTeamsBorrowFromTheChild) {
  for (uint32_t flags : {0u, MT_DETERMINISTIC}) {
    std::atomic<int> ran{0};
    std::atomic<bool> go{false};
    ASSERT_EQ(0, run_root(5, flags, [&](mtmember *m) {
      const auto self = std::this_thread::get_id();
      Job inner{[&](mtmember *) { ran++; }};
      Job outer0{[&](mtmember *x) {
        EXPECT_EQ(self, std::this_thread::get_id());
        EXPECT_EQ(0u, mt_member_index(x));
        EXPECT_EQ(2u, mt_team_spare(x));  // team of 4, two jobs started
        go = true;
        mtjob in[2] = {inner.job(), inner.job()};
        mtteam *g = nullptr;
        EXPECT_EQ(0, mt_start_team(x, in, 2, 2, MT_CALLER, 0, 1, &g));
        EXPECT_EQ(nullptr, g);
        ran++;
      }};
      Job outer1{[&](mtmember *) {
        while (!go) std::this_thread::yield();
        ran++;
      }};
      mtjob jobs[2] = {outer0.job(), outer1.job()};
      mtteam *t = nullptr;
      ASSERT_EQ(0, mt_start_team(m, jobs, 2, 4, MT_CALLER, 0, 0, &t));
      EXPECT_EQ(nullptr, t);
      EXPECT_EQ(m->team->members[0], m);
      EXPECT_EQ(4u, mt_team_spare(m));
      EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4}), [&] {
        auto v = idle_indices(m->team);
        std::sort(v.begin(), v.end());
        return v;
      }());
    }));
    EXPECT_EQ(4, ran.load());
  }
}

// Two members of a deterministic child team reach the turn lock of their
// team; the order depends on their counts only, ties go to the lower index.
TEST(MtTurn, OrderFollowsCountsThenIndex) {
  struct Case {
    uint64_t charge1, charge2;  // ticks charged by the members of index 1 and 2
    uint32_t first;
  };
  const Case cases[] = {{5, 5, 1}, {5, 4, 2}, {3, 9, 1}};
  for (const Case &c : cases) {
    for (int slow : {1, 2}) {  // the member that arrives late
      std::vector<uint32_t> order;
      ASSERT_EQ(0, run_root(3, MT_DETERMINISTIC, [&](mtmember *m) {
        auto body = [&](mtmember *x) {
          const uint32_t i = mt_member_index(x);
          detclock_charge(mt_member_clock(x), i == 1 ? c.charge1 : c.charge2);
          if (int(i) == slow) sleep_ms(40);
          mt_enter_own_team(x);
          order.push_back(i);
          mt_leave_own_team(x);
        };
        Job j{body};
        mtjob jobs[2] = {j.job(), j.job()};
        mtteam *t = nullptr;
        ASSERT_EQ(0, mt_start_team(m, jobs, 2, 2, 0, 0, 0, &t));
        mt_wait_team(m, t);
      }));
      ASSERT_EQ(2u, order.size());
      EXPECT_EQ(c.first, order[0]) << c.charge1 << " vs " << c.charge2 << ", late " << slow;
    }
  }
}

TEST(MtTurn, ChildMembersStartOneTickAfterTheirStarter) {
  ASSERT_EQ(0, run_root(3, MT_DETERMINISTIC, [](mtmember *m) {
    EXPECT_EQ(&m->clock_a, mt_member_clock(m));
    detclock_charge(mt_member_clock(m), 40);
    std::vector<uint64_t> starts(2);
    Job j{[&](mtmember *x) { starts[x->index - 1] = mt_count(x); }};
    mtjob jobs[2] = {j.job(), j.job()};
    mtteam *t = nullptr;
    // the starter takes its team's turn lock first (count 40 -> 41 ... )
    mt_enter_own_team(m);
    const uint64_t h = mt_count(m);
    ASSERT_EQ(0, mt_start_team(m, jobs, 2, 2, 0, 0, 0, &t));
    mt_leave_own_team(m);
    mt_wait_team(m, t);
    EXPECT_EQ(h + 1, starts[0]);
    EXPECT_EQ(h + 1, starts[1]);
  }));
  ASSERT_EQ(0, run_root(1, MT_DETERMINISTIC, [](mtmember *m) { EXPECT_EQ(0u, mt_count(m)); }));
}

// Waiting for a team that ended before the wait gives the waiter the same
// count as waiting for it while it runs: max(own count, finish tick) + 2.
TEST(MtWait, EndedTeamAndRunningTeamGiveTheSameCount) {
  struct Case {
    uint64_t waiter_charge, child_charge;
  };
  for (const Case &c : {Case{0, 500}, Case{900, 10}}) {
    uint64_t result[2] = {0, 0};
    for (int team_ends_first : {0, 1}) {
      ASSERT_EQ(0, run_root(2, 0, [&](mtmember *m) {
        Job j{[&](mtmember *x) {
          if (!team_ends_first) sleep_ms(40);
          detclock_charge(mt_member_clock(x), c.child_charge);
        }};
        mtteam *t = nullptr;
        ASSERT_EQ(0, mt_start_one(m, j.job(), 1, 0, 0, 0, &t));
        detclock_charge(mt_member_clock(m), c.waiter_charge);
        if (team_ends_first) sleep_ms(40);
        mt_wait_team(m, t);
        result[team_ends_first] = mt_count(m);
      }));
    }
    EXPECT_EQ(result[0], result[1]) << c.waiter_charge << "/" << c.child_charge;
    EXPECT_GE(result[0], std::max(c.waiter_charge, c.child_charge) + 2);
  }
}

TEST(MtLoop, RunsOnIdleMembersAndRefusesWhenShort) {
  for (uint32_t flags : {0u, MT_DETERMINISTIC}) {
    ASSERT_EQ(0, run_root(3, flags, [](mtmember *m) {
      std::atomic<int> ran{0};
      std::mutex mu;
      std::set<uint32_t> who;
      std::set<std::thread::id> threads;
      Job j{[&](mtmember *x) {
        ran++;
        std::lock_guard<std::mutex> g(mu);
        who.insert(mt_member_index(x));
        threads.insert(std::this_thread::get_id());
        // a loop member cannot start loops or teams of its own
        mtjob none{};
        mtteam *t = nullptr;
        EXPECT_EQ(ERR_MT_THREAD_STATE, mt_parallel_loop(x, &none, 1));
        EXPECT_EQ(ERR_MT_THREAD_STATE, mt_start_one(x, none, 1, 0, 0, 0, &t));
      }};
      mtjob jobs[4] = {j.job(), j.job(), j.job(), j.job()};
      EXPECT_EQ(ERR_MT_THREAD_COUNT, mt_parallel_loop(m, jobs, 4));
      EXPECT_EQ(ERR_MT_THREAD_COUNT, mt_parallel_loop(m, jobs, 0));
      EXPECT_EQ(0, ran.load());

      EXPECT_EQ(0, mt_parallel_loop(m, jobs, 1));
      EXPECT_EQ(1, ran.load());
      EXPECT_EQ((std::set<std::thread::id>{std::this_thread::get_id()}), threads);

      who.clear();
      threads.clear();
      EXPECT_EQ(0, mt_parallel_loop(m, jobs, 3));
      EXPECT_EQ(4, ran.load());
      EXPECT_EQ((std::set<uint32_t>{0, 1, 2}), who);
      EXPECT_EQ(3u, threads.size());
      EXPECT_EQ(2u, mt_team_spare(m));
      EXPECT_EQ(1u, mt_team_running(m));
      EXPECT_EQ(0u, m->flags & MT_MEMBER_BUSY);
    }));
  }
}

// Members of a child team that wait for a turn of their parent team are
// released with 9034 when their team is signalled.
TEST(MtSignal, SignalledWaitersReturn9034) {
  for (uint32_t flags : {0u, MT_DETERMINISTIC}) {
    std::atomic<int> refused{0}, seen_signal{0};
    ASSERT_EQ(0, run_root(3, flags, [&](mtmember *m) {
      mtteam *p = m->team;
      std::atomic<int> arrived{0};
      Job j{[&](mtmember *x) {
        detclock_charge(mt_member_clock(x), 1000);  // far ahead of the starter
        if (!(flags & MT_DETERMINISTIC)) {
          // without turn order the lock is refused once the signal is there
          while (!mt_member_signalled(x)) std::this_thread::yield();
        }
        arrived++;
        if (mt_team_lock(x, p) == ERR_MT_SIGNALLED) refused++;
        else mt_team_unlock(x, p);
        seen_signal += mt_member_signalled(x);
      }};
      mtjob jobs[2] = {j.job(), j.job()};
      mtteam *t = nullptr;
      ASSERT_EQ(0, mt_start_team(m, jobs, 2, 2, 0, 0, 0, &t));
      if (flags & MT_DETERMINISTIC) {
        while (arrived.load() < 2) std::this_thread::yield();
        sleep_ms(20);  // both are spinning for the starter's turn now
      }
      EXPECT_EQ(0, mt_member_signalled(m));
      mt_signal_children(m, &t, 1, nullptr);
      mt_wait_team(m, t);
      EXPECT_EQ(0, mt_member_signalled(m));
      EXPECT_EQ(0, mt_signal_siblings(m, &t, 0, nullptr));
      EXPECT_EQ(ERR_MT_ROOT_TASK, mt_signal_siblings(m, &t, 1, nullptr));
    }));
    EXPECT_EQ(2, refused.load()) << flags;
    EXPECT_EQ(2, seen_signal.load());
  }
}

// A team that has already ended is left alone by a signal: the signaller
// does not wait for it and its waiter gets it back as usual.
TEST(MtSignal, EndedTeamIsNotSignalled) {
  for (uint32_t flags : {0u, MT_DETERMINISTIC}) {
    ASSERT_EQ(0, run_root(2, flags, [](mtmember *m) {
      Job j{[](mtmember *) {}};
      mtteam *t = nullptr;
      ASSERT_EQ(0, mt_start_one(m, j.job(), 1, 0, 0, 0, &t));
      while (t->running.load() != 0) std::this_thread::yield();
      mt_signal_children(m, &t, 1, nullptr);
      EXPECT_EQ(0u, t->signalled.load());
      mt_wait_team(m, t);
      EXPECT_EQ(1u, mt_team_spare(m));
    }));
  }
}

}  // namespace
