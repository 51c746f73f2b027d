// Timed mutexes and event rings.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"

namespace {

// Two parentless environments for each test, so that a lock made in one can be moved to the other
// and the waiting totals compared.
struct Envs : ::testing::Test {
  vntenv *a = nullptr;
  vntenv *b = nullptr;
  void SetUp() override {
    int st = -1;
    a = env_create(&st, 1, nullptr);
    ASSERT_EQ(0, st);
    b = env_create(&st, 1, nullptr);
    ASSERT_EQ(0, st);
  }
  void TearDown() override {
    env_destroy(&a);
    env_destroy(&b);
  }
};

// Holds the lock in another thread while this one blocks on it. On a loaded
// machine this thread may be descheduled until the holder has let go, so the
// attempt is repeated until this thread really waited (bounded).
void contend_once(lockrec *lk, int hold_ms) {
  std::mutex m;
  // Holding m before the thread starts means held can't turn true until the wait below lets m go.
  std::unique_lock<std::mutex> started(m);
  bool held = false;
  std::atomic<bool> trying{false};
  std::condition_variable cv;
  std::thread t([&] {
    thr_lock_acquire(lk);
    {
      std::lock_guard<std::mutex> g(m);
      held = true;
    }
    cv.notify_one();
    while (!trying.load()) std::this_thread::yield();
    // The hold time starts after trying is set, so the time taken to wake the other thread does
    // not eat into it.
    std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
    thr_lock_release(lk);
  });
  cv.wait(started, [&] { return held; });
  started.unlock();
  trying.store(true);
  thr_lock_acquire(lk);
  thr_lock_release(lk);
  t.join();
}

// Stops as soon as lk->wait has grown. Reading it without a lock is fine here because contend_once
// joins its holder before it returns. After 50 attempts without a real wait the value is
// unchanged, and the caller's check fails.
void contend(lockrec *lk, int hold_ms) {
  const double before = lk->wait;
  for (int attempt = 0; attempt < 50 && lk->wait == before; ++attempt) contend_once(lk, hold_ms);
}

TEST_F(Envs, WaitingTimeIsCountedOnlyWhenBlockedAndSurvivesTheLock) {
  lockrec l1, l2, l3;
  ASSERT_EQ(0, thr_lock_init(a, &l1));
  ASSERT_EQ(0, thr_lock_init(a, &l2));
  ASSERT_EQ(0, thr_lock_init(a, &l3));
  // An acquire that finds the lock free must add nothing at all, hence the exact comparison with
  // 0.0.
  thr_lock_acquire(&l1);
  thr_lock_release(&l1);
  EXPECT_EQ(0.0, l1.wait);
  EXPECT_EQ(0.0, thr_lock_total_wait(a));

  contend(&l1, 30);
  contend(&l2, 30);
  EXPECT_GT(l1.wait, 0.0);
  EXPECT_GT(l2.wait, 0.0);
  const double sum = l1.wait + l2.wait;
  EXPECT_DOUBLE_EQ(sum, thr_lock_total_wait(a));

  // destroying keeps the time; the ring stays whole in any destroy order
  thr_lock_destroy(&l2);
  thr_lock_destroy(&l1);
  EXPECT_DOUBLE_EQ(sum, thr_lock_total_wait(a));
  thr_lock_destroy(&l3);
  EXPECT_EQ(nullptr, a->lockring);
  EXPECT_DOUBLE_EQ(sum, thr_lock_total_wait(a));

  // No lock is left in the ring by now, so the reset has to clear the time kept from destroyed
  // locks too.
  thr_lock_reset_wait(a);
  EXPECT_EQ(0.0, thr_lock_total_wait(a));
}

TEST_F(Envs, MovingALockMovesItsWaitingTime) {
  lockrec l1, l2;
  ASSERT_EQ(0, thr_lock_init(a, &l1));
  ASSERT_EQ(0, thr_lock_init(a, &l2));
  contend(&l1, 20);
  const double w = l1.wait;
  ASSERT_GT(w, 0.0);
  thr_lock_move(&l1, b);
  thr_lock_move(&l1, b);  // already there: nothing changes
  // The time leaves the old environment and is counted once in the new one, even though the move
  // was asked for twice.
  EXPECT_EQ(0.0, thr_lock_total_wait(a));
  EXPECT_DOUBLE_EQ(w, thr_lock_total_wait(b));
  // The reset goes through b and must reach the lock's own field, since b owns the lock now.
  thr_lock_reset_wait(b);
  EXPECT_EQ(0.0, l1.wait);
  thr_lock_destroy(&l1);
  thr_lock_destroy(&l2);
  EXPECT_EQ(nullptr, a->lockring);
  EXPECT_EQ(nullptr, b->lockring);
}

TEST_F(Envs, RingHandsTheTurnRoundInOrder) {
  eventring ring;
  ASSERT_EQ(0, thr_ring_create(a, &ring, 3));
  // Needs no mutex: a participant appends only between its wait and its pass, so the ring itself
  // orders the writes.
  std::vector<int> order;
  std::vector<std::thread> ts;
  for (int i = 2; i >= 0; --i)  // started in reverse to show the ring decides
    ts.emplace_back([&, i] {
      for (int round = 0; round < 2; ++round) {
        thr_ring_wait(&ring, i);
        order.push_back(i);
        thr_ring_pass(&ring, i);
      }
    });
  for (auto &t : ts) t.join();
  EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2}), order);
  detclock *clock = env_clock(a);
  // Taken before the last wait, so the 4 ticks checked below cover that wait and the destroy
  // together.
  const uint64_t before = clock->count;
  thr_ring_wait(&ring, 0);  // the turn came back to participant 0
  thr_ring_destroy(&ring, clock);
  EXPECT_EQ(before + 4, clock->count);
  EXPECT_EQ(0, ring.n);
  EXPECT_EQ(nullptr, ring.events);
  EXPECT_GE(thr_lock_total_wait(a), 0.0);
}

TEST_F(Envs, RingCreateRefusesBadCountsAndFailedAllocations) {
  eventring ring;
  for (int n : {-1, 0}) {
    // A refused count gives the same status as a failed allocation, and the ring must come back
    // empty, with null pointers.
    EXPECT_EQ(VNTERR_NO_MEMORY, thr_ring_create(a, &ring, n)) << n;
    EXPECT_EQ(0, ring.n);
    EXPECT_EQ(nullptr, ring.events);
    EXPECT_EQ(nullptr, ring.env);
  }
  // The next allocation fails; the 0 below switches this off again before anything else allocates.
  mem_test_fail_at(1);
  EXPECT_EQ(VNTERR_NO_MEMORY, thr_ring_create(a, &ring, 4));
  mem_test_fail_at(0);
  EXPECT_EQ(nullptr, ring.events);
}

}  // namespace
