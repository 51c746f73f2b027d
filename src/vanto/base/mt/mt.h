// Threading package: workers, pools, teams and members, and the operations
// that run work on teams (root runs, child teams, parallel loops, the turn
// lock of a team and signals). This is the only code that creates threads.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "base/util_detclock.h"

struct mtmember;
struct mtteam;

constexpr uint64_t MT_NOCOUNT = ~uint64_t(0);  // the member does not count now
constexpr uint32_t MT_CALLER = 1u;             // team flag: the caller takes part
constexpr uint32_t MT_DETERMINISTIC = 2u;      // team flag: deterministic turns
constexpr uint32_t MT_TURN_MADE = 0x4000u;
constexpr uint32_t MT_FINISH_MADE = 0x8000u;
constexpr uint32_t MT_MEMBER_BUSY = 1u;  // member flag: busy in a parallel loop

typedef void (*mt_jobfn)(mtmember *member, void *data);
struct mtjob {
  mt_jobfn fn;
  void *data;
};

// Mutex, condition variable and flag word (bit 0 mutex made, bit 1 condition
// made, bit 2 signalled).
struct syncevent {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  uint32_t flags;
};
int syncevent_create(syncevent *ev);
void syncevent_destroy(syncevent *ev);
void syncevent_signal(syncevent *ev);
void syncevent_wait(syncevent *ev);
void syncevent_clear(syncevent *ev);
// Whether the event is signalled now (read without its mutex, for a wait
// that looks before it sleeps).
bool syncevent_is_signalled(const syncevent *ev);

struct mtworker {
  pthread_t thread;
  int has_thread;  // thread handle is set (an own worker's once its thread runs)
  mtworker *next;
  mtworker *prev;
  mtjob job;
  uint32_t answer;
  mtmember *member;
  syncevent wake;
  syncevent answerev;
  uint8_t flags;  // bit 0: own worker with a thread of its own, started at its first job
};

struct alignas(128) mtmember {
  detclock clock_a;  // deterministic teams
  detclock clock_b;  // other teams and loop members
  detclock *inuse;
  mtteam *team;
  mtworker *worker;
  mtmember *prev;
  mtmember *next;
  uint32_t index;
  uint32_t flags;
  uint64_t highest;
  uint64_t scratch;
};

struct mtpool {
  pthread_mutex_t mutex;
  mtworker *idle_head;
  mtworker *idle_tail;
  uint64_t idle_count;
  uint64_t epoch;
  std::atomic<uint64_t> transition;
  uint32_t serial;
  uint32_t made;
  uint32_t limit;
  // Seconds a member waiting for a turn of a deterministic team looks at the
  // counts before it sleeps: set where every thread of the pool has a
  // processor of the process's mask, 0 (sleep at once) elsewhere.
  double look;
};

struct mtteam {
  mtpool *pool;
  mtteam *parent;
  uint64_t user;
  mtmember **members;
  uint32_t nmembers;
  pthread_mutex_t turn;
  std::atomic<mtmember *> owner;
  uint64_t lastrel;
  mtmember *idle_head;
  mtmember *idle_tail;
  std::atomic<uint64_t> idle_count;
  pthread_mutex_t finish;
  syncevent done;
  mtmember *waiter;
  uint32_t finished;
  uint64_t start_tick;
  uint64_t finish_tick;
  uint32_t asked;
  std::atomic<uint32_t> running;
  uint32_t serial;
  uint32_t flags;
  int32_t shift;
  mtmember *signaller;
  syncevent ack;
  std::atomic<uint32_t> signalled;
};

// Tick counts are read by other threads while they wait for a turn, so every
// access to a member's count goes through an atomic view of the clock.
inline uint64_t mt_count_of(const detclock *c) {
  return std::atomic_ref<uint64_t>(const_cast<detclock *>(c)->count).load(std::memory_order_acquire);
}
inline void mt_count_set(detclock *c, uint64_t v) { detclock_set(c, v); }
inline uint64_t mt_count(const mtmember *m) { return mt_count_of(m->inuse); }

// Pool, workers and teams.
int mt_worker_loop(mtworker *w);
// Whether the calling thread is running jobs of the pool (a pool thread, or
// the thread that started a root team while the team runs): what it runs is
// library work, apart from the user callbacks that work calls.
bool mt_thread_in_pool();
int mt_pool_take_worker(mtpool *pool, const pthread_t *caller, mtworker **out);
void mt_pool_return_worker(mtpool *pool, mtworker *w);
int mt_team_init(mtteam *team, mtteam *parent, int caller_takes_part, uint32_t n, uint32_t flags, int32_t shift_inc,
                 uint64_t user, const pthread_t *caller);
void mt_team_free(mtteam *team);
void mt_post_job(mtworker *w, mtjob job, uint32_t answer, mtmember *m);
// Starts the threads of the first `count` idle members of team that have
// none yet (an own worker's thread starts before its first job), so that
// the jobs posted to them run; 0, or VNTERR_THREAD_FAILED when a thread
// cannot be made (those started stay).
int mt_idle_threads_ready(mtteam *team, uint32_t count);
void mt_idle_append(mtteam *team, mtmember *m);
mtmember *mt_idle_pop(mtteam *team);

// Queries.
inline uint32_t mt_member_index(const mtmember *m) { return m->index; }
inline mtteam *thr_member_team(const mtmember *m) { return m->team; }
inline detclock *mt_member_clock(const mtmember *m) { return m->inuse; }
inline uint64_t *thr_member_area(mtmember *m) { return &m->scratch; }
inline uint32_t mt_team_serial(const mtteam *t) { return t->serial; }
inline uint32_t mt_team_size(const mtteam *t) { return t ? t->asked : 0; }
inline int mt_team_deterministic(const mtmember *m) { return (m->team->flags & MT_DETERMINISTIC) ? 1 : 0; }
inline uint64_t mt_team_spare(const mtmember *m) { return m->team->idle_count.load(std::memory_order_acquire); }
inline uint32_t mt_team_running(const mtmember *m) { return m->team->running.load(std::memory_order_acquire); }
int mt_member_signalled(const mtmember *m);

// Runs and turns.
int mt_run_root(mtjob job, uint32_t n, uint32_t flags, uint64_t user);
int mt_start_team(mtmember *m, const mtjob *jobs, uint32_t a, uint32_t n, uint32_t flags, uint64_t user,
                  int32_t shift_inc, mtteam **out);
int mt_start_one(mtmember *m, mtjob job, uint32_t n, uint32_t flags, uint64_t user, int32_t shift_inc, mtteam **out);
void mt_wait_team(mtmember *m, mtteam *t);
int mt_parallel_loop(mtmember *m, const mtjob *jobs, uint32_t n);
int mt_team_lock(mtmember *m, mtteam *t);
void mt_team_unlock(mtmember *m, mtteam *t);
void mt_release_at(mtteam *t, mtmember *m, uint64_t tick);
void mt_enter_own_team(mtmember *m);
void mt_leave_own_team(mtmember *m);
void mt_signal_children(mtmember *m, mtteam *const *teams, uint32_t n, const mtjob *job);
int mt_signal_siblings(mtmember *m, mtteam *const *teams, uint32_t n, const mtjob *job);
void mt_member_end(mtmember *m);

// One round of a wait that spins on memory written by another thread: a
// processor pause at first, a yield of the processor once the wait is long,
// so that more waiting threads than cores still make progress.
void mt_spin_round(uint32_t *rounds);
