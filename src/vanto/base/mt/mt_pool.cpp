// Events, workers, the worker pool and the making and freeing of teams.
#include <immintrin.h>
#include <sched.h>

#include <atomic>
#include <cstring>
#include <new>

#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"

namespace {
constexpr size_t MT_LINE = 128;

// How long a member waiting for a team's turn looks before it sleeps, where
// every thread has a processor (see mt_team_lock): a sleeping thread starts
// some tens to hundreds of microseconds after the count it waits for has
// moved, and the ends of a branch and cut's worker tasks take the turn one
// after another, each behind the one before it.
constexpr double kTurnLook = 0.5e-3;

// Members are placed on their own cache lines; the block from the memory
// layer is over-allocated and the original address kept just before the
// aligned record.
mtmember *member_new() {
  void *raw = mem_alloc(sizeof(mtmember) + MT_LINE + sizeof(void *));
  if (!raw) return nullptr;
  uintptr_t p = (reinterpret_cast<uintptr_t>(raw) + sizeof(void *) + MT_LINE - 1) & ~uintptr_t(MT_LINE - 1);
  reinterpret_cast<void **>(p)[-1] = raw;
  auto *m = new (reinterpret_cast<void *>(p)) mtmember{};
  m->clock_a.count = MT_NOCOUNT;
  m->clock_b.count = MT_NOCOUNT;
  m->inuse = &m->clock_b;
  return m;
}

void member_free(mtmember *m) {
  if (!m) return;
  void *raw = reinterpret_cast<void **>(m)[-1];
  mem_free(&raw);
}

// What a new thread is started with: its worker and the processors it may
// run on once it has left its maker's processor (see worker_start).
struct workerstart {
  mtworker *worker;
  cpu_set_t mask;
  bool away;  // started on the mask without the maker's processor
};

void *worker_main(void *arg) {
  auto *ws = static_cast<workerstart *>(arg);
  mtworker *w = ws->worker;
  if (ws->away) pthread_setaffinity_np(pthread_self(), sizeof ws->mask, &ws->mask);
  mem_free(&ws);
  // The BLAS in use keeps no per-thread buffers, so nothing is released here.
  mt_worker_loop(w);
  return nullptr;
}

void worker_destroy(mtworker *w) {
  syncevent_destroy(&w->wake);
  syncevent_destroy(&w->answerev);
  mem_free(&w);
}

// An own worker's thread: started before the worker's first job, not when
// the worker is made. A root team has as many members as its entry may use
// (the tuning driver's, as many as the threads parameter allows at its
// maximum), and most of them often never get a job: making a thread for each
// at once cost the tuning of a ten-column model about 1,000 threads per call.
//
// The kernel may put a new thread on its maker's processor and leave it
// there while both run (on the benchmark machine, four processors of a busy
// fifteen: 10 of 12 threads made for a job at once, for the whole 20 ms of
// the job), and a later wake-up of a thread whose last processor is busy
// puts it beside its waker again: misc06 on four threads ran its first pool
// thread (the symmetry detection, the heuristics beside the root LP, the
// auxiliary root search) on the main thread's processor for the whole
// solve. So a thread starts on its maker's processors without the maker's
// own (when the mask has others) and takes the whole mask back at once: it
// has a processor of its own from its first job on, and its wake-ups find
// that one idle.
int worker_start(mtworker *w) {
  auto *ws = static_cast<workerstart *>(mem_calloc(1, sizeof(workerstart)));
  if (!ws) return VNTERR_NO_MEMORY;
  ws->worker = w;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    mem_free(&ws);
    return VNTERR_THREAD_FAILED;
  }
  pthread_attr_setscope(&attr, PTHREAD_SCOPE_SYSTEM);
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE && pthread_getaffinity_np(pthread_self(), sizeof ws->mask, &ws->mask) == 0 &&
      CPU_ISSET(here, &ws->mask) && CPU_COUNT(&ws->mask) > 1) {
    cpu_set_t away = ws->mask;
    CPU_CLR(here, &away);
    ws->away = pthread_attr_setaffinity_np(&attr, sizeof away, &away) == 0;
  }
  int rc = pthread_create(&w->thread, &attr, worker_main, ws);
  pthread_attr_destroy(&attr);
  if (rc != 0 && ws->away) {
    // A mask the thread cannot be started on (a processor set changed
    // meanwhile): started as its maker is (the default attributes have the
    // system scope on Linux).
    ws->away = false;
    rc = pthread_create(&w->thread, nullptr, worker_main, ws);
  }
  if (rc != 0) {
    mem_free(&ws);
    return VNTERR_THREAD_FAILED;
  }
  w->has_thread = 1;
  return 0;
}

int worker_make(bool own, mtworker **out) {
  auto *w = static_cast<mtworker *>(mem_calloc(1, sizeof(mtworker)));
  if (!w) return VNTERR_NO_MEMORY;
  if (syncevent_create(&w->wake) != 0 || syncevent_create(&w->answerev) != 0) {
    worker_destroy(w);
    return VNTERR_SYNCPRIM_CREATE;
  }
  if (own) w->flags |= 1;
  *out = w;
  return 0;
}

void worker_unlink(mtpool *pool, mtworker *w) {
  if (w->prev)
    w->prev->next = w->next;
  else
    pool->idle_head = w->next;
  if (w->next)
    w->next->prev = w->prev;
  else
    pool->idle_tail = w->prev;
  w->next = w->prev = nullptr;
  pool->idle_count--;
}
}  // namespace

void mt_spin_round(uint32_t *rounds) {
  if (*rounds < 256) {
    _mm_pause();
    ++*rounds;
  } else {
    sched_yield();
  }
}

// ---- events ----

int syncevent_create(syncevent *ev) {
  ev->flags = 0;
  if (pthread_mutex_init(&ev->mutex, nullptr) != 0) return VNTERR_SYNCPRIM_CREATE;
  ev->flags |= 1;
  if (pthread_cond_init(&ev->cond, nullptr) != 0) {
    pthread_mutex_destroy(&ev->mutex);
    ev->flags = 0;
    return VNTERR_SYNCPRIM_CREATE;
  }
  ev->flags |= 2;
  return 0;
}

void syncevent_destroy(syncevent *ev) {
  if (ev->flags & 2) pthread_cond_destroy(&ev->cond);
  if (ev->flags & 1) pthread_mutex_destroy(&ev->mutex);
  ev->flags = 0;
}

// The signalled bit is also read without the mutex (syncevent_is_signalled),
// so every access to the flag word under it is atomic as well.
namespace {
std::atomic_ref<uint32_t> flag_word(syncevent *ev) { return std::atomic_ref<uint32_t>(ev->flags); }
}  // namespace

void syncevent_signal(syncevent *ev) {
  pthread_mutex_lock(&ev->mutex);
  flag_word(ev).fetch_or(4u, std::memory_order_release);
  pthread_cond_signal(&ev->cond);
  pthread_mutex_unlock(&ev->mutex);
}

void syncevent_wait(syncevent *ev) {
  pthread_mutex_lock(&ev->mutex);
  while (!(flag_word(ev).load(std::memory_order_relaxed) & 4u)) pthread_cond_wait(&ev->cond, &ev->mutex);
  flag_word(ev).fetch_and(~4u, std::memory_order_relaxed);
  pthread_mutex_unlock(&ev->mutex);
}

void syncevent_clear(syncevent *ev) {
  pthread_mutex_lock(&ev->mutex);
  flag_word(ev).fetch_and(~4u, std::memory_order_relaxed);
  pthread_mutex_unlock(&ev->mutex);
}

bool syncevent_is_signalled(const syncevent *ev) {
  return (std::atomic_ref<uint32_t>(const_cast<syncevent *>(ev)->flags).load(std::memory_order_acquire) & 4u) != 0;
}

// ---- workers and the pool ----

void mt_post_job(mtworker *w, mtjob job, uint32_t answer, mtmember *m) {
  w->job = job;
  w->answer = answer;
  w->member = m;
  syncevent_signal(&w->wake);
}

int mt_pool_take_worker(mtpool *pool, const pthread_t *caller, mtworker **out) {
  mtworker *w = nullptr;
  bool make_own = false;
  pthread_mutex_lock(&pool->mutex);
  if (caller) {
    if (pool->idle_head && !(pool->idle_head->flags & 1)) {
      w = pool->idle_head;
      worker_unlink(pool, w);
    }
  } else if (pool->idle_tail && (pool->idle_tail->flags & 1)) {
    w = pool->idle_tail;
    worker_unlink(pool, w);
  } else if (pool->made < pool->limit) {
    pool->made++;
    make_own = true;
  } else {
    pthread_mutex_unlock(&pool->mutex);
    return ERR_MT_THREAD_COUNT;
  }
  pthread_mutex_unlock(&pool->mutex);
  if (!w) {
    int st = worker_make(make_own, &w);
    if (st != 0) {
      if (make_own) {
        pthread_mutex_lock(&pool->mutex);
        pool->made--;
        pthread_mutex_unlock(&pool->mutex);
      }
      return st;
    }
  }
  if (caller) {
    w->thread = *caller;
    w->has_thread = 1;
  }
  *out = w;
  return 0;
}

void mt_pool_return_worker(mtpool *pool, mtworker *w) {
  syncevent_clear(&w->wake);
  syncevent_clear(&w->answerev);
  pthread_mutex_lock(&pool->mutex);
  if (w->flags & 1) {
    w->prev = pool->idle_tail;
    w->next = nullptr;
    if (pool->idle_tail)
      pool->idle_tail->next = w;
    else
      pool->idle_head = w;
    pool->idle_tail = w;
  } else {
    w->has_thread = 0;
    w->prev = nullptr;
    w->next = pool->idle_head;
    if (pool->idle_head)
      pool->idle_head->prev = w;
    else
      pool->idle_tail = w;
    pool->idle_head = w;
  }
  pool->idle_count++;
  pthread_mutex_unlock(&pool->mutex);
}

int mt_idle_threads_ready(mtteam *team, uint32_t count) {
  uint32_t k = 0;
  for (mtmember *m = team->idle_head; m && k < count; m = m->next, ++k) {
    mtworker *w = m->worker;
    if (w && (w->flags & 1) && !w->has_thread)
      if (int st = worker_start(w)) return st;
  }
  return 0;
}

// ---- idle-member lists ----

// Idle lists are kept in ascending index order: a member that comes back is
// placed behind the last member with a lower index. Teams therefore always
// borrow the lowest idle indices, so which members run which jobs (and so
// how ties in the turn order fall) does not depend on the size of the root
// team or on the order in which earlier jobs ended.
void mt_idle_append(mtteam *team, mtmember *m) {
  mtmember *after = team->idle_tail;
  while (after && after->index > m->index) after = after->prev;
  m->prev = after;
  m->next = after ? after->next : team->idle_head;
  if (m->next)
    m->next->prev = m;
  else
    team->idle_tail = m;
  if (after)
    after->next = m;
  else
    team->idle_head = m;
  team->idle_count.fetch_add(1, std::memory_order_acq_rel);
}

mtmember *mt_idle_pop(mtteam *team) {
  mtmember *m = team->idle_head;
  if (!m) return nullptr;
  team->idle_head = m->next;
  if (team->idle_head)
    team->idle_head->prev = nullptr;
  else
    team->idle_tail = nullptr;
  m->next = m->prev = nullptr;
  team->idle_count.fetch_sub(1, std::memory_order_acq_rel);
  return m;
}

// ---- teams ----

int mt_team_init(mtteam *team, mtteam *parent, int caller_takes_part, uint32_t n, uint32_t flags, int32_t shift_inc,
                 uint64_t user, const pthread_t *caller) {
  const uint32_t c = caller_takes_part ? 1 : 0;
  new (team) mtteam{};
  team->parent = parent;
  team->asked = n;
  int st = 0;
  if (parent && uint64_t(n) - c > parent->idle_count.load(std::memory_order_acquire)) return ERR_MT_THREAD_COUNT;
  team->members = static_cast<mtmember **>(mem_calloc(n ? n : 1, sizeof(mtmember *)));
  if (!team->members) return VNTERR_NO_MEMORY;
  team->nmembers = n;
  if (parent) {
    int32_t s = parent->shift + shift_inc;
    team->shift = s > 4 ? 4 : s;
    team->pool = parent->pool;
  } else {
    team->shift = shift_inc > 4 ? 4 : shift_inc;
    auto *pool = static_cast<mtpool *>(mem_calloc(1, sizeof(mtpool)));
    if (!pool) {
      st = VNTERR_NO_MEMORY;
      goto fail;
    }
    new (pool) mtpool{};
    if (pthread_mutex_init(&pool->mutex, nullptr) != 0) {
      mem_free(&pool);
      st = VNTERR_THREAD_FAILED;
      goto fail;
    }
    pool->limit = n - 1;
    if (int64_t(n) <= thr_process_cpus()) pool->look = kTurnLook;
    team->pool = pool;
    for (uint32_t i = 0; i < n; ++i) {
      mtmember *m = member_new();
      if (!m) {
        st = VNTERR_NO_MEMORY;
        goto fail;
      }
      st = mt_pool_take_worker(pool, i == 0 ? caller : nullptr, &m->worker);
      if (st != 0) {
        member_free(m);
        goto fail;
      }
      m->team = team;
      m->index = i;
      mt_idle_append(team, m);
      team->members[i] = m;
    }
  }
  if (pthread_mutex_init(&team->turn, nullptr) != 0) {
    st = VNTERR_THREAD_FAILED;
    goto fail;
  }
  team->flags |= MT_TURN_MADE;
  if (syncevent_create(&team->done) != 0) {
    st = VNTERR_SYNCPRIM_CREATE;
    goto fail;
  }
  if (pthread_mutex_init(&team->finish, nullptr) != 0) {
    st = VNTERR_THREAD_FAILED;
    goto fail;
  }
  team->flags |= MT_FINISH_MADE;
  if (syncevent_create(&team->ack) != 0) {
    st = VNTERR_SYNCPRIM_CREATE;
    goto fail;
  }
  team->user = user;
  team->flags |= flags & ~0xff00u;
  if (parent) {
    for (uint32_t i = 0; i + c < n; ++i) {
      mtmember *m = mt_idle_pop(parent);
      m->team = team;
      team->members[i + c] = m;
      mt_idle_append(team, m);
    }
  }
  pthread_mutex_lock(&team->pool->mutex);
  team->serial = team->pool->serial++;
  pthread_mutex_unlock(&team->pool->mutex);
  return 0;

fail:
  mt_team_free(team);
  return st;
}

void mt_team_free(mtteam *team) {
  mtpool *pool = team->pool;
  while (mtmember *m = mt_idle_pop(team)) {
    if (m->worker && pool) mt_pool_return_worker(pool, m->worker);
    member_free(m);
  }
  if (team->flags & MT_TURN_MADE) pthread_mutex_destroy(&team->turn);
  syncevent_destroy(&team->ack);
  if (team->flags & MT_FINISH_MADE) pthread_mutex_destroy(&team->finish);
  syncevent_destroy(&team->done);
  if (!team->parent && pool) {
    // Every thread is told to end before the first is joined, so that their
    // wake-ups and exits overlap (one after another they cost a short solve
    // on four threads 0.2 to 0.7 ms at its end).
    mtworker *ending = nullptr;
    while (mtworker *w = pool->idle_head) {
      worker_unlink(pool, w);
      if ((w->flags & 1) && w->has_thread) mt_post_job(w, mtjob{nullptr, nullptr}, 1, nullptr);
      w->next = ending;
      ending = w;
    }
    while (mtworker *w = ending) {
      ending = w->next;
      if ((w->flags & 1) && w->has_thread) {
        syncevent_wait(&w->answerev);
        pthread_join(w->thread, nullptr);
      }
      worker_destroy(w);
    }
    pthread_mutex_destroy(&pool->mutex);
    mem_free(&pool);
  }
  mem_free(&team->members);
  new (team) mtteam{};
}
