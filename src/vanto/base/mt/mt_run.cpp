// Running work on teams: the worker loop, root runs, child teams, waiting
// for child teams, parallel loops and the end of a member's job.
#include <algorithm>
#include <new>

#include "base/err.h"
#include "base/mem.h"
#include "base/mt/mt.h"

namespace {
// The empty job that ends a worker loop. It is posted with answer 1 and no member, so the loop
// signals answerev instead of ending a member.
constexpr mtjob FINISH_JOB{nullptr, nullptr};

bool chain_signalled(const mtmember *m) { return mt_member_signalled(m) != 0; }

void pool_lock(mtpool *p) { pthread_mutex_lock(&p->mutex); }
void pool_unlock(mtpool *p) { pthread_mutex_unlock(&p->mutex); }

// Sets another member's count from outside its own counting.
void set_count_moved(mtpool *pool, mtmember *m, uint64_t v) {
  pool_lock(pool);
  mt_count_set(m->inuse, v);
  pool->epoch++;
  pool_unlock(pool);
}

// A member gives up its place in the turn order and releases team t.
void leave_turn_order(mtpool *pool, mtteam *t, mtmember *m) {
  // The tick is read before the count is overwritten, because the release still needs it. The
  // transition counter is raised before the count disappears and lowered only after the release,
  // so the last member of a team can tell that an earlier one is still at work on the turn.
  const uint64_t tick = mt_count(m);
  pool_lock(pool);
  pool->transition.fetch_add(1, std::memory_order_acq_rel);
  mt_count_set(m->inuse, MT_NOCOUNT);
  pool_unlock(pool);
  mt_release_at(t, m, tick);
  pool_lock(pool);
  pool->transition.fetch_sub(1, std::memory_order_acq_rel);
  pool_unlock(pool);
}

// Puts a member on team t with its count one past the starter's: with h = 41 it starts at 42 and
// its highest is 41. The clock in use follows the team's deterministic flag.
void start_member(mtteam *t, mtmember *m, uint64_t h) {
  m->team = t;
  m->inuse = (t->flags & MT_DETERMINISTIC) ? &m->clock_a : &m->clock_b;
  m->highest = h;
  pool_lock(t->pool);
  mt_count_set(m->inuse, h + 1);
  m->inuse->shift = t->shift;
  m->inuse->surcharge = 0;
  t->pool->epoch++;
  pool_unlock(t->pool);
}
}  // namespace

namespace {
// Depth of worker loops on this thread (the root team's caller runs one
// inside the call that started the team); per-thread infrastructure of the
// thread pool.
thread_local int t_pool_depth = 0;
// Counts nested loops rather than setting a flag, since a job that starts a team with MT_CALLER
// runs a second worker loop on the same thread.
struct pool_depth {
  pool_depth() { ++t_pool_depth; }
  ~pool_depth() { --t_pool_depth; }
};
}  // namespace

bool mt_thread_in_pool() { return t_pool_depth > 0; }

int mt_worker_loop(mtworker *w) {
  pool_depth inside;
  for (;;) {
    syncevent_wait(&w->wake);
    const mtjob job = w->job;
    const uint32_t answer = w->answer;
    mtmember *m = w->member;
    const bool finish = !job.fn && !job.data;
    if (!finish && job.fn) job.fn(m, job.data);
    // With answer set, the poster waits on answerev and puts the member back itself; otherwise the
    // member ends here and may be the one that closes its team.
    if (answer)
      syncevent_signal(&w->answerev);
    else if (m)
      mt_member_end(m);
    if (finish) return 0;
  }
}

// The calling thread becomes member 0: its own job is posted to its own worker, which it then
// serves until the last member posts FINISH_JOB. The return value only tells whether the team
// could be set up, not how the job went.
int mt_run_root(mtjob job, uint32_t n, uint32_t flags, uint64_t user) {
  if (n == 0) return ERR_MT_THREAD_COUNT;
  mtteam team;
  const pthread_t self = pthread_self();
  int st = mt_team_init(&team, nullptr, 0, n, flags & ~MT_CALLER, 0, user, &self);
  if (st != 0) return st;
  mtmember *m = mt_idle_pop(&team);
  team.running.store(1, std::memory_order_release);
  m->team = &team;
  m->inuse = (team.flags & MT_DETERMINISTIC) ? &m->clock_a : &m->clock_b;
  m->highest = 0;
  pool_lock(team.pool);
  mt_count_set(m->inuse, 0);
  m->inuse->shift = team.shift;
  m->inuse->surcharge = 0;
  team.pool->epoch++;
  pool_unlock(team.pool);
  // Must be set before the job is posted, as the last member to end reaches the caller's worker
  // through it.
  team.waiter = m;
  mtworker *w = m->worker;
  mt_post_job(w, job, 0, m);
  mt_worker_loop(w);
  // FINISH_JOB is posted before done is signalled, so the loop can return while the last member
  // still uses the team. This wait keeps the team on the stack until then.
  syncevent_wait(&team.done);
  pthread_mutex_lock(&team.finish);
  pthread_mutex_unlock(&team.finish);
  syncevent_clear(&w->answerev);
  mt_team_free(&team);
  return 0;
}

// Starts a jobs on a child team of n members borrowed from m's team; the other n - a stay idle in
// the child for later loops and teams. With MT_CALLER, a = 2 and n = 4, three members are
// borrowed, m runs jobs[0], one member runs jobs[1] and two are idle. With MT_CALLER the call
// returns after the team has ended; without it, *out must go to mt_wait_team.
int mt_start_team(mtmember *m, const mtjob *jobs, uint32_t a, uint32_t n, uint32_t flags, uint64_t user,
                  int32_t shift_inc, mtteam **out) {
  if (n == 0 || n < a) return ERR_MT_THREAD_COUNT;
  if (m->flags & MT_MEMBER_BUSY) return ERR_MT_THREAD_STATE;
  // MT_CALLER is 1, so c is both the flag and the number of members the caller adds.
  const uint32_t c = flags & MT_CALLER;
  mtteam *p = m->team;
  mtpool *pool = p->pool;
  auto *t = static_cast<mtteam *>(mem_calloc(1, sizeof(mtteam)));
  if (!t) return VNTERR_NO_MEMORY;
  // A turn the caller already owns is not taken again, and it is owned again on return.
  const bool held = p->owner.load(std::memory_order_acquire) == m;
  if (!held) mt_team_lock(m, p);
  const uint64_t h = mt_count(m);
  int st = mt_team_init(t, p, int(c), n, (flags & ~MT_DETERMINISTIC) | (p->flags & MT_DETERMINISTIC), shift_inc, user,
                        nullptr);
  mtworker *cw = nullptr;
  const pthread_t self = pthread_self();
  // The members that get a job below have their threads.
  if (st == 0 && (st = mt_idle_threads_ready(t, a - c)) != 0) {
    // The borrowed members go back first, because mt_team_free frees each member it finds in the
    // idle list.
    while (mtmember *x = mt_idle_pop(t)) {
      x->team = p;
      mt_idle_append(p, x);
    }
  }
  if (st == 0 && c) {
    st = mt_pool_take_worker(pool, &self, &cw);
    if (st != 0) {
      while (mtmember *x = mt_idle_pop(t)) {
        x->team = p;
        mt_idle_append(p, x);
      }
    } else {
      t->members[0] = m;
    }
  }
  // The started members are chained through their list links once they
  // have left the idle list.
  mtmember *first = nullptr, *last = nullptr;
  if (st == 0) {
    // Raised for all started members before a job is posted, so that one ending early does not
    // take itself for the last.
    t->running.fetch_add(a, std::memory_order_acq_rel);
    for (uint32_t k = 0; k + c < a; ++k) {
      mtmember *x = mt_idle_pop(t);
      if (last)
        last->next = x;
      else
        first = x;
      last = x;
    }
  }
  if (!held) mt_team_unlock(m, p);
  if (st != 0) {
    mt_team_free(t);
    mem_free(&t);
    return st;
  }
  *out = t;
  mtworker *oldw = m->worker;
  if (c) {
    m->next = first;
    first = m;
    m->worker = cw;
    m->team = t;
    t->waiter = m;
  }
  // All start counts are set before the first job is posted, so no job runs beside a team mate
  // that has none yet.
  for (mtmember *x = first; x; x = x->next) start_member(t, x, h);
  if (c && held) mt_team_unlock(m, p);
  {
    uint32_t j = c;
    mtmember *x = c ? first->next : first;
    while (x) {
      // Read before the post: a member whose job ends at once is relinked into the idle list.
      mtmember *nx = x->next;
      x->next = nullptr;
      syncevent_clear(&x->worker->wake);
      syncevent_clear(&x->worker->answerev);
      mt_post_job(x->worker, jobs[j++], 0, x);
      x = nx;
    }
  }
  if (!c) return 0;
  m->next = nullptr;
  mt_post_job(cw, jobs[0], 0, m);
  mt_worker_loop(cw);
  syncevent_wait(&t->done);
  // The last member signals done while it holds finish, so passing through this mutex waits until
  // it has let go of the team that is freed below.
  pthread_mutex_lock(&t->finish);
  pthread_mutex_unlock(&t->finish);
  syncevent_clear(&cw->answerev);
  m->team = p;
  m->worker = oldw;
  mt_pool_return_worker(pool, cw);
  mt_team_lock(m, p);
  // Every idle member leaves the child; all but the starter go back to the
  // parent (the starter is running in the parent again).
  while (mtmember *x = mt_idle_pop(t)) {
    // The starter ended as a member of the child and so sits in its idle list, but it is running
    // and must not be lent out by the parent.
    if (x == m) continue;
    x->team = p;
    mt_idle_append(p, x);
  }
  if (!held) mt_team_unlock(m, p);
  mt_team_free(t);
  mem_free(&t);
  *out = nullptr;
  return 0;
}

int mt_start_one(mtmember *m, mtjob job, uint32_t n, uint32_t flags, uint64_t user, int32_t shift_inc, mtteam **out) {
  return mt_start_team(m, &job, 1, n, flags, user, shift_inc, out);
}

// Waits for a team started without its caller, takes its members back and frees it. The waiter's
// final count is the same whether the team ended before or after the wait began: with tick 10 and
// finish_tick 14, a finished team gives 11 + 5 = 16, and a running one is moved to 15 by
// mt_member_end and then gets 1 more.
void mt_wait_team(mtmember *m, mtteam *t) {
  if (!t) return;
  mtteam *p = m->team;
  mtpool *pool = p->pool;
  mt_team_lock(m, p);
  if (mt_count(m) > m->highest) m->highest = mt_count(m);
  const uint64_t tick = mt_count(m);
  uint64_t d;
  bool transition = false;
  if (t->finished) {
    d = std::max(t->finish_tick, tick) - tick + 1;
    mt_count_set(m->inuse, tick + 1);
  } else {
    t->start_tick = tick;
    t->waiter = m;
    pool_lock(pool);
    pool->transition.fetch_add(1, std::memory_order_acq_rel);
    mt_count_set(m->inuse, MT_NOCOUNT);
    pool_unlock(pool);
    transition = true;
    d = 1;
  }
  mt_release_at(p, m, tick);
  if (transition) {
    pool_lock(pool);
    pool->transition.fetch_sub(1, std::memory_order_acq_rel);
    pool_unlock(pool);
  }
  syncevent_wait(&t->done);
  pthread_mutex_lock(&t->finish);
  pthread_mutex_unlock(&t->finish);
  mt_count_set(m->inuse, mt_count(m) + d);

  // The idle list is in ascending index order (see mt_idle_append), so the
  // members go back to the parent sorted by index.
  mt_team_lock(m, p);
  while (mtmember *x = mt_idle_pop(t)) {
    x->team = p;
    if (x == m) continue;
    mt_count_set(&x->clock_b, MT_NOCOUNT);
    mt_idle_append(p, x);
  }
  mt_team_unlock(m, p);
  mt_team_free(t);
  mem_free(&t);
}

// Runs n jobs on the caller and n - 1 idle members of its own team, without making a team. The
// busy flag on all of them refuses nested loops and team starts from inside the jobs.
int mt_parallel_loop(mtmember *m, const mtjob *jobs, uint32_t n) {
  if (n == 0) return ERR_MT_THREAD_COUNT;
  if (m->flags & MT_MEMBER_BUSY) return ERR_MT_THREAD_STATE;
  mtteam *t = m->team;
  const bool held = t->owner.load(std::memory_order_acquire) == m;
  if (!held) mt_team_lock(m, t);
  mtmember *first = nullptr, *last = nullptr;
  // All or nothing: no member leaves the idle list unless there are enough and their threads run,
  // so an error return leaves the list as it was. With n = 1 no helper is needed.
  const bool enough = t->idle_count.load(std::memory_order_acquire) >= uint64_t(n) - 1;
  const int ready = enough ? mt_idle_threads_ready(t, n - 1) : 0;
  if (enough && ready == 0) {
    for (uint32_t k = 1; k < n; ++k) {
      mtmember *x = mt_idle_pop(t);
      x->flags |= MT_MEMBER_BUSY;
      if (last)
        last->next = x;
      else
        first = x;
      last = x;
    }
    t->running.fetch_add(n - 1, std::memory_order_acq_rel);
  }
  if (!held) mt_team_unlock(m, t);
  if (!enough) return ERR_MT_THREAD_COUNT;
  if (ready != 0) return ready;
  m->flags |= MT_MEMBER_BUSY;
  {
    uint32_t j = 1;
    for (mtmember *x = first; x; x = x->next) {
      x->inuse = &x->clock_b;
      mt_post_job(x->worker, jobs[j++], 1, x);
    }
  }
  jobs[0].fn(m, jobs[0].data);
  for (mtmember *x = first; x; x = x->next) {
    syncevent_wait(&x->worker->answerev);
    mt_count_set(&x->clock_b, MT_NOCOUNT);
  }
  m->flags &= ~MT_MEMBER_BUSY;
  bool took = false;
  // Ownership is looked up again, since jobs[0] ran in between and may have changed it.
  if (t->owner.load(std::memory_order_acquire) != m) {
    mt_team_lock(m, t);
    took = true;
  }
  for (mtmember *x = first; x;) {
    mtmember *nx = x->next;
    x->flags &= ~MT_MEMBER_BUSY;
    mt_idle_append(t, x);
    x = nx;
  }
  t->running.fetch_sub(n - 1, std::memory_order_acq_rel);
  if (took) mt_team_unlock(m, t);
  return 0;
}

void mt_member_end(mtmember *m) {
  mtteam *t = m->team;
  mtpool *pool = t->pool;
  mt_team_lock(m, t);
  if (t->running.load(std::memory_order_acquire) > 1) {
    uint64_t reached = mt_count(m);
    if (t->parent) {
      // A child's member also takes the parent's turn, so its end has a place in the parent's
      // order. When signalled, or when the lock fails, its highest recorded count stands in.
      if (!chain_signalled(m) && mt_team_lock(m, t->parent) == 0) {
        if (mt_count(m) > m->highest) m->highest = mt_count(m);
        mt_team_unlock(m, t->parent);
        reached = mt_count(m);
      } else {
        reached = m->highest;
      }
    }
    t->finish_tick = std::max(t->finish_tick, reached);
    mt_idle_append(t, m);
    t->running.fetch_sub(1, std::memory_order_acq_rel);
    leave_turn_order(pool, t, m);
    return;
  }

  mt_team_unlock(m, t);
  {
    // Members that ended earlier may still be releasing a turn. Once the counter is zero, passing
    // through the pool mutex also waits for the last of them to unlock it.
    uint32_t rounds = 0;
    while (pool->transition.load(std::memory_order_acquire) != 0) mt_spin_round(&rounds);
  }
  pool_lock(pool);
  pool_unlock(pool);
  t->running.store(0, std::memory_order_release);
  mt_idle_append(t, m);
  if (!t->parent) {
    mt_post_job(t->waiter->worker, FINISH_JOB, 1, nullptr);
    syncevent_signal(&t->done);
    return;
  }
  mtteam *p = t->parent;
  pthread_mutex_lock(&t->finish);
  bool direct = true;
  bool signalled_end = false;
  if (!chain_signalled(m) && mt_team_lock(m, p) == 0) {
    direct = false;
    const uint64_t c = mt_count(m);
    m->highest = std::max(m->highest, c);
    t->finish_tick = std::max(t->finish_tick, c);
  } else {
    // The parent's turn mutex is taken directly, outside the tick order. With a signaller, the end
    // is placed at least one tick after its count, and only ack is signalled below, not done.
    pthread_mutex_lock(&p->turn);
    t->finish_tick = std::max(t->finish_tick, m->highest);
    if (mtmember *s = t->signaller) {
      t->finish_tick = std::max(t->finish_tick, mt_count(s) + 1);
      set_count_moved(pool, m, t->finish_tick);
      signalled_end = true;
    }
  }
  // Runs under the parent's turn, as does the check of finished in mt_wait_team, so either the
  // waiter is seen here or the waiter sees finished.
  mtmember *w = t->waiter;
  if (w) {
    const uint64_t wc = mt_count(w);
    if (wc != MT_NOCOUNT) t->start_tick = std::max(t->start_tick, wc);
    set_count_moved(pool, w, std::max(t->start_tick, t->finish_tick) + 1);
  } else {
    t->finished = 1;
  }
  // A starter that takes part sits in a worker loop and needs this job to leave it; one in
  // mt_wait_team sleeps on done alone.
  if ((t->flags & MT_CALLER) && w) mt_post_job(w->worker, FINISH_JOB, 1, nullptr);
  // The waiter keeps the count it was just given, as it goes on in the parent; another member
  // becomes idle and withdraws its count.
  if (m == w) {
    if (direct)
      pthread_mutex_unlock(&p->turn);
    else
      mt_team_unlock(m, p);
  } else if (direct) {
    mt_count_set(m->inuse, MT_NOCOUNT);
    pthread_mutex_unlock(&p->turn);
  } else {
    leave_turn_order(pool, p, m);
  }
  syncevent_signal(&t->ack);
  if (!signalled_end) syncevent_signal(&t->done);
  pthread_mutex_unlock(&t->finish);
}
