// The turn lock of a team and the signals that stop teams.
//
// In a deterministic team a member obtains the turn only when every member
// with a lower index is strictly ahead of it in ticks and every member with
// a higher index is at least level, so the order of turns depends on tick
// counts alone. Members that run no job count as all ones and never hold
// anybody up.
#include <immintrin.h>

#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/util_timer.h"

namespace {
bool chain_signalled(const mtmember *m) {
  for (const mtteam *t = m->team; t; t = t->parent)
    if (t->signalled.load(std::memory_order_acquire)) return true;
  return false;
}

uint64_t pool_epoch(mtpool *pool) {
  pthread_mutex_lock(&pool->mutex);
  uint64_t e = pool->epoch;
  pthread_mutex_unlock(&pool->mutex);
  return e;
}

// Waits until the counts of the other members let a member with count t and
// index i pass. Returns false when the wait is cut short by a signal.
bool wait_for_members(mtmember *m, mtteam *t, uint64_t tick, bool own) {
  const uint32_t i = m->index;
  for (uint32_t k = 0; k < t->nmembers; ++k) {
    const mtmember *x = t->members[k];
    if (!x || x == m) continue;
    const bool lower = x->index < i;
    // The count x must reach; a member that runs no job counts as all ones.
    const uint64_t mark = lower ? tick + 1 : tick;
    detclock *xclock = const_cast<detclock *>(&x->clock_a);
    // A short spin catches a turn handed over at once; where every thread
    // has a processor the member then looks for up to the pool's look
    // time (the signal read between rounds); then it sleeps until x's
    // count reaches the mark (x's charges wake it). Only the timing
    // changes: the counts decide the order as before.
    double from = -1;
    for (int spins = 0; mt_count_of(xclock) < mark;) {
      if (spins < 64) {
        ++spins;
        _mm_pause();
        continue;
      }
      if (!own && chain_signalled(m)) return false;
      if (const double look = t->pool->look; look > 0) {
        if (from < 0) from = util_wall_time();
        if (!util_wall_passed(from, look)) {
          spins = 0;
          continue;
        }
      }
      detclock_wait_until(xclock, mark);
    }
  }
  return true;
}
}  // namespace

int mt_member_signalled(const mtmember *m) { return (m && m->team && chain_signalled(m)) ? 1 : 0; }

void mt_release_at(mtteam *t, mtmember *m, uint64_t tick) {
  t->owner.store(nullptr, std::memory_order_release);
  if ((t->flags & MT_DETERMINISTIC) && (t == m->team || !chain_signalled(m))) t->lastrel = tick;
  pthread_mutex_unlock(&t->turn);
}

// The count moves on only after the mutex is free: a member that waits for
// this count to pass its own then always finds the turn released.
void mt_team_unlock(mtmember *m, mtteam *t) {
  const uint64_t tick = mt_count(m);
  mt_release_at(t, m, tick);
  mt_count_set(m->inuse, tick + 1);
}

int mt_team_lock(mtmember *m, mtteam *t) {
  const bool own = (t == m->team);
  if (!own && chain_signalled(m)) return ERR_MT_SIGNALLED;
  if (!(t->flags & MT_DETERMINISTIC)) {
    pthread_mutex_lock(&t->turn);
  } else {
    mtpool *pool = t->pool;
    uint64_t tick = mt_count_of(&m->clock_a);
    for (;;) {
      uint64_t e = pool_epoch(pool);
      for (;;) {
        if (!wait_for_members(m, t, tick, own)) return ERR_MT_SIGNALLED;
        pthread_mutex_lock(&pool->mutex);
        const bool moved = pool->transition.load(std::memory_order_acquire) != 0 || pool->epoch != e;
        e = pool->epoch;
        pthread_mutex_unlock(&pool->mutex);
        if (!moved) break;
      }
      if (!own && chain_signalled(m)) return ERR_MT_SIGNALLED;
      // The turn is taken only when the mutex is free and was last released
      // before this member's tick. A mutex that is held, or that was
      // released at this tick or later, counts as held: both are the same
      // state in tick order, whatever the timing, and in both cases the
      // count moves on by one after the mutex is let go again.
      if (pthread_mutex_trylock(&t->turn) == 0) {
        if (t->lastrel < tick) {
          mt_count_set(&m->clock_a, tick + 1);
          break;
        }
        pthread_mutex_unlock(&t->turn);
      }
      tick = mt_count_of(&m->clock_a) + 1;
      mt_count_set(&m->clock_a, tick);
    }
  }
  t->owner.store(m, std::memory_order_release);
  if (own) return 0;
  if (chain_signalled(m)) {
    mt_team_unlock(m, t);
    return ERR_MT_SIGNALLED;
  }
  const uint64_t c = mt_count(m);
  if (c > m->highest) m->highest = c;
  return 0;
}

void mt_enter_own_team(mtmember *m) { mt_team_lock(m, m->team); }
void mt_leave_own_team(mtmember *m) { mt_team_unlock(m, m->team); }

namespace {
// Marks the teams signalled (turn lock of their parent held). A team whose
// running count is already 0 has ended, or its last member is on the way out
// and will not look for a signal again: it is left alone, so that its end
// stays an ordinary one and nobody waits for an acknowledgement it never
// sends.
void signal_teams(mtmember *m, mtteam *const *teams, uint32_t n, bool *marked) {
  for (uint32_t k = 0; k < n; ++k) {
    marked[k] = false;
    if (!teams[k] || teams[k]->running.load(std::memory_order_acquire) == 0) continue;
    teams[k]->signaller = m;
    teams[k]->signalled.store(1, std::memory_order_release);
    marked[k] = true;
  }
}

// Wakes the members asleep on the tick counts of team t's members (the
// counts a member waits for to take a turn of t, or of a team below it):
// a member of a team just signalled that waits there would otherwise sleep
// until its wait times out (a millisecond) before it reads the signal and
// acknowledges, while the signaller waits for that acknowledgement (the
// join of the heuristics beside the root LP: gen on four threads 1.6 ms of
// 14, egout 1 of 3). Only the timing changes: a woken member reads the
// counts and the signal as it would after the time-out.
void wake_turn_waiters(mtteam *t, uint32_t n, const bool *marked) {
  if (!(t->flags & MT_DETERMINISTIC)) return;
  bool any = false;
  for (uint32_t k = 0; k < n && !any; ++k) any = marked[k];
  if (!any) return;
  for (uint32_t k = 0; k < t->nmembers; ++k)
    if (mtmember *x = t->members[k]) detclock_wake(&x->clock_a);
}

void await_teams(mtteam *const *teams, uint32_t n, const bool *marked, const mtjob *job) {
  if (job && job->fn) job->fn(nullptr, job->data);
  for (uint32_t k = 0; k < n; ++k) {
    if (!marked[k]) continue;
    syncevent_wait(&teams[k]->ack);
    syncevent_signal(&teams[k]->done);
  }
}

// Small signal sets are marked on the stack.
struct marks {
  bool local[16];
  bool *p;
  explicit marks(uint32_t n) : p(n <= 16 ? local : static_cast<bool *>(mem_alloc(n))) {}
  ~marks() {
    if (p != local) mem_free(&p);
  }
};
}  // namespace

void mt_signal_children(mtmember *m, mtteam *const *teams, uint32_t n, const mtjob *job) {
  if (n == 0) return;
  marks mk(n);
  if (!mk.p) return;
  mt_team_lock(m, m->team);
  signal_teams(m, teams, n, mk.p);
  mt_team_unlock(m, m->team);
  wake_turn_waiters(m->team, n, mk.p);
  await_teams(teams, n, mk.p, job);
}

int mt_signal_siblings(mtmember *m, mtteam *const *teams, uint32_t n, const mtjob *job) {
  if (n == 0) return 0;
  mtteam *p = m->team->parent;
  if (!p) return ERR_MT_ROOT_TASK;
  marks mk(n);
  if (!mk.p) return VNTERR_NO_MEMORY;
  if (mt_team_lock(m, p) != 0) return ERR_MT_SIGNALLED;
  signal_teams(m, teams, n, mk.p);
  mt_team_unlock(m, p);
  wake_turn_waiters(p, n, mk.p);
  await_teams(teams, n, mk.p, job);
  return 0;
}
