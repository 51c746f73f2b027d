// Timed mutexes, registered in a ring on their environment, and event rings
// that hand a turn round a fixed set of threads. Both add up the wall-clock
// time their users spent waiting.
#include <immintrin.h>
#include <sched.h>

#include <cstdint>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "base/util_timer.h"

namespace {
// Links a lock into its environment's ring as the new head (env mutex held).
void ring_link(vntenv *env, lockrec *lk) {
  lockrec *head = env->lockring;
  if (!head) {
    lk->prev = lk->next = lk;
  } else {
    lk->prev = head;
    lk->next = head->next;
    head->next->prev = lk;
    head->next = lk;
  }
  env->lockring = lk;
}

// Unlinks a lock; when it is the head, head_after becomes the head.
void ring_unlink(vntenv *env, lockrec *lk, lockrec *head_after) {
  if (lk->next == lk) {
    env->lockring = nullptr;
  } else {
    lk->prev->next = lk->next;
    lk->next->prev = lk->prev;
    if (env->lockring == lk) env->lockring = head_after;
  }
  lk->prev = lk->next = nullptr;
}

// Walks the ring (env mutex held); returns the number of locks.
template <class F> uint64_t ring_walk(vntenv *env, F f) {
  uint64_t n = 0;
  if (lockrec *head = env->lockring) {
    lockrec *lk = head;
    do {
      f(lk);
      ++n;
      lk = lk->prev;
    } while (lk != head);
  }
  return n;
}
}  // namespace

int thr_lock_init(vntenv *env, lockrec *lk) {
  lk->wait = 0.0;
  lk->prev = lk->next = nullptr;
  lk->env = nullptr;
  if (pthread_mutex_init(&lk->mutex, nullptr) != 0) return VNTERR_THREAD_FAILED;
  lk->env = env;
  pthread_mutex_lock(&env->mutex);
  ring_link(env, lk);
  pthread_mutex_unlock(&env->mutex);
  return 0;
}

void thr_lock_destroy(lockrec *lk) {
  vntenv *env = lk->env;
  if (env) {
    pthread_mutex_lock(&env->mutex);
    env->lockwait += lk->wait;
    ring_unlink(env, lk, lk->next);
    pthread_mutex_unlock(&env->mutex);
    lk->env = nullptr;
  }
  pthread_mutex_destroy(&lk->mutex);
}

void thr_lock_move(lockrec *lk, vntenv *env) {
  vntenv *from = lk->env;
  if (from == env) return;
  if (from) {
    pthread_mutex_lock(&from->mutex);
    ring_unlink(from, lk, lk->prev);
    pthread_mutex_unlock(&from->mutex);
  }
  pthread_mutex_lock(&env->mutex);
  ring_link(env, lk);
  pthread_mutex_unlock(&env->mutex);
  lk->env = env;
}

void thr_lock_acquire(lockrec *lk) {
  if (pthread_mutex_trylock(&lk->mutex) == 0) return;
  const double t0 = util_wall_time();
  pthread_mutex_lock(&lk->mutex);
  lk->wait += util_wall_time() - t0;
}

void thr_lock_release(lockrec *lk) { pthread_mutex_unlock(&lk->mutex); }

double thr_lock_total_wait(vntenv *env) {
  pthread_mutex_lock(&env->mutex);
  double sum = env->lockwait;
  const uint64_t n = ring_walk(env, [&](lockrec *lk) { sum += lk->wait; });
  pthread_mutex_unlock(&env->mutex);
  env_charge(env, n ? n : 1);
  return sum;
}

void thr_lock_reset_wait(vntenv *env) {
  pthread_mutex_lock(&env->mutex);
  env->lockwait = 0.0;
  const uint64_t n = ring_walk(env, [](lockrec *lk) { lk->wait = 0.0; });
  pthread_mutex_unlock(&env->mutex);
  env_charge(env, n ? n : 1);
}

int thr_ring_create(vntenv *env, eventring *ring, int n) {
  ring->env = nullptr;
  ring->wait = 0.0;
  ring->n = 0;
  ring->events = nullptr;
  ring->spin = 0.0;
  // A ring needs at least one participant: the first turn goes to event 0.
  uint64_t bytes = 0;
  if (n < 1 || !mem_sum_sizes(&bytes, {{sizeof(syncevent), uint64_t(n)}})) return VNTERR_NO_MEMORY;
  auto *ev = static_cast<syncevent *>(mem_calloc(size_t(n), sizeof(syncevent)));
  if (!ev) return VNTERR_NO_MEMORY;
  for (int i = 0; i < n; ++i) {
    if (syncevent_create(&ev[i]) != 0) {
      for (int k = 0; k < i; ++k) syncevent_destroy(&ev[k]);
      mem_free(&ev);
      return VNTERR_SYNCPRIM_CREATE;
    }
  }
  ring->events = ev;
  ring->n = n;
  ring->env = env;
  syncevent_signal(&ev[0]);
  env_charge(env, uint64_t(n) + 1);
  return 0;
}

void thr_ring_destroy(eventring *ring, detclock *clock) {
  if (vntenv *env = ring->env) {
    pthread_mutex_lock(&env->mutex);
    env->lockwait += ring->wait;
    pthread_mutex_unlock(&env->mutex);
  }
  ring->env = nullptr;
  ring->wait = 0.0;
  const int n = ring->n;
  for (int i = 0; i < n; ++i) syncevent_destroy(&ring->events[i]);
  mem_free(&ring->events);
  ring->n = 0;
  detclock_charge(clock, uint64_t(n > 0 ? n : 0) + 1);
}

void thr_ring_wait(eventring *ring, int i) {
  const double t0 = util_wall_time();
  syncevent *ev = &ring->events[i];
  if (ring->spin > 0) {
    // Every 64 rounds of the look the clock is read and the processor is
    // offered to another thread that waits for one (a loaded machine).
    for (uint32_t k = 1; !syncevent_is_signalled(ev); ++k) {
      _mm_pause();
      if ((k & 63) != 0) continue;
      if (util_wall_passed(t0, ring->spin)) break;
      sched_yield();
    }
  }
  syncevent_wait(ev);
  ring->wait += util_wall_time() - t0;
}

void thr_ring_pass(eventring *ring, int i) { syncevent_signal(&ring->events[(i + 1) % ring->n]); }
