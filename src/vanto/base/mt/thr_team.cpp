// Thread counts, runs of optimizer code on thread teams, tasks, parallel
// loops, turn locks and signals for the library, and the spin locks.
#include <immintrin.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/thr.h"
#include "base/param.h"

// ---- thread counts ----

// The processors this process may run on (its CPU affinity mask): a pinned
// or containerised run must not start a worker for every processor of the
// machine. The online count stands in when the mask cannot be read.
int thr_process_cpus() {
  long n = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
  if (n < 1) n = sysconf(_SC_NPROCESSORS_ONLN);
  return n < 1 ? 1 : (n > INT32_MAX ? INT32_MAX : int(n));
}

int thr_count_cpus(vntenv *env) {
  env->ncpus = thr_process_cpus();
  return env->ncpus;
}

int thr_available(const vntenv *env) { return (env && env->ncpus > 1) ? env->ncpus : 1; }

int thr_count_rule(const thr_count_inputs *in, int use, int *mode) {
  // The processors of the affinity mask choose the automatic counts only.
  // A count the parameters ask for runs as asked, also beyond them, so a
  // run with n threads takes the same path on every machine. Inside a
  // parallel run the team's idle members plus the caller bound every count.
  const int64_t cpus = std::max<int64_t>(in->ncpus, 1);
  const int64_t asked = std::max({in->threads, in->barthreads, in->mipthreads, int64_t(0)});
  int64_t avail = std::max(cpus, asked);
  if (in->in_run) avail = int64_t(std::min<uint64_t>(uint64_t(avail), in->spare + 1));
  int64_t g;
  switch (use) {
    case THR_USE_AVAILABLE: g = avail; break;
    case THR_USE_GENERAL: g = in->threads; break;
    case THR_USE_BARRIER: g = in->barthreads; break;
    case THR_USE_MIP: g = in->mipthreads; break;
    default: g = 1; break;
  }
  if (g == 0) {
    g = in->threads;
    if (g == 0) g = (use == THR_USE_MIP && in->callbacks) ? 1 : std::min<int64_t>(cpus, 32);
  }
  // A count below 1 cannot come from the parameter table; it is read as 1.
  const int r = int(std::max<int64_t>(1, std::min(avail, g)));
  if (mode) *mode = r == 1 ? -1 : (in->parallelmode == 0 ? 1 : int(in->parallelmode));
  return r;
}

void thr_note_threads(vntenv *env, int n) {
  const int cpus = thr_available(env);
  if (n > cpus) msg_print(env->resch, "%d threads run on %d processor%s.\n", n, cpus, cpus == 1 ? "" : "s");
}

namespace {
// Whether any control callback of the MIP search is set: the search then
// runs on one thread unless the thread parameters ask for more.
int thr_callbacks_set(const vntenv *env) { return env_control_callbacks_set(env) ? 1 : 0; }
}  // namespace

thr_count_inputs thr_count_inputs_of(const vntenv *env) {
  thr_count_inputs in{};
  in.ncpus = thr_available(env);
  auto *m = env ? static_cast<const mtmember *>(env->member) : nullptr;
  in.in_run = m ? 1 : 0;
  in.spare = m ? mt_team_spare(m) : 0;
  in.threads = param_get_intval(env, THR_PARAM_THREADS);
  in.barthreads = param_get_intval(env, THR_PARAM_BARTHREADS);
  in.mipthreads = param_get_intval(env, THR_PARAM_MIPTHREADS);
  in.parallelmode = param_get_intval(env, THR_PARAM_PARALLELMODE);
  in.callbacks = thr_callbacks_set(env);
  return in;
}

int thr_count_for(const vntenv *env, int use, int *mode) {
  const thr_count_inputs in = thr_count_inputs_of(env);
  return thr_count_rule(&in, use, mode);
}

int thr_count_barrier(const vntenv *env) {
  thr_count_inputs in = thr_count_inputs_of(env);
  in.callbacks = 0;
  return thr_count_rule(&in, THR_USE_BARRIER, nullptr);
}

int thr_deterministic(const vntenv *env) {
  if (!env) return 0;
  const thr_count_inputs in = thr_count_inputs_of(env);
  return (thr_count_rule(&in, THR_USE_AVAILABLE, nullptr) > 1 && in.parallelmode != -1) ? 1 : 0;
}

// ---- runs on a team ----

namespace {
struct thr_runrec {
  vntenv *env;
  void *data;
  thr_func fn;
  int result;
  pthread_t caller;
};

struct thr_taskrec {
  thr_func fn;
  vntenv *env;
  void *data;
  pthread_t starter;
  mtteam *starter_team;
};

void host_call(const vntenv *env, bool other, bool enter) {
  if (!other || !env->host) return;
  auto *h = static_cast<thr_hostrec *>(env->host);
  void (*f)(void *) = enter ? h->enter : h->leave;
  if (f) f(env->host);
}

void thr_root_entry(mtmember *m, void *d) {
  auto *rec = static_cast<thr_runrec *>(d);
  vntenv *env = rec->env;
  const bool other = !pthread_equal(pthread_self(), rec->caller);
  detclock *saved = env->ticks->current;
  env->member = m;
  env->ticks->current = mt_member_clock(m);
  host_call(env, other, true);
  const uint64_t start = mt_count(m);
  // The limit frames in place count on the caller's clock: while the team
  // runs they count on the member's (the dummy clock is never read).
  const bool rebase = saved && !detclock_is_dummy(saved);
  if (rebase) env_limits_to_member(env, mt_count_of(saved), start, saved->shift);
  rec->result = rec->fn(env, rec->data);
  const uint64_t end = mt_count_of(env_clock(env));
  if (saved) {
    const uint64_t add = (end - start) << (unsigned(saved->shift) & 63u);
    std::atomic_ref<uint64_t>(saved->count).fetch_add(add, std::memory_order_relaxed);
  }
  if (rebase) env_limits_from_member(env, mt_count_of(saved), end, saved->shift);
  host_call(env, other, false);
  env->ticks->current = saved;
  env->member = nullptr;
}

void thr_task_entry(mtmember *m, void *d) {
  auto *rec = static_cast<thr_taskrec *>(d);
  vntenv *env = rec->env;
  const bool other = !pthread_equal(pthread_self(), rec->starter);
  detclock *saved_clock = env->ticks->current;
  void *saved_member = env->member;
  env->member = m;
  env->ticks->current = mt_member_clock(m);
  host_call(env, other, true);
  env->pardepth++;
  rec->fn(env, rec->data);
  env->pardepth--;
  host_call(env, other, false);
  // A task stopped by a signal is refused the final turn and leaves at once.
  // Its environment goes back to its own clock in either case: the dummy
  // clock of this thread must not stay installed in an environment that
  // outlives the thread.
  if (rec->starter_team && mt_team_lock(m, rec->starter_team) == 0) mt_team_unlock(m, rec->starter_team);
  env->ticks->current = saved_clock;
  env->member = saved_member;
  mem_free(&rec);
}

mtmember *member_of(const vntenv *env) { return env ? static_cast<mtmember *>(env->member) : nullptr; }
}  // namespace

int thr_run_team(vntenv *env, void *data, thr_func fn, int n, int deterministic, uint64_t user) {
  int result;
  env->pardepth++;
  if (n < 2) {
    result = fn(env, data);
  } else {
    thr_runrec rec{env, data, fn, 0, pthread_self()};
    int st = mt_run_root(mtjob{thr_root_entry, &rec}, uint32_t(n), deterministic ? MT_DETERMINISTIC : 0, user);
    if (st != 0) {
      err_report(env, &st);
      result = st;
    } else {
      result = rec.result;
    }
  }
  env->pardepth--;
  mem_thread_cache_release();
  return result;
}

int thr_spawn_task(vntenv *env, thr_func fn, vntenv *taskenv, void *data, int n, int shift_inc, int sync,
                   mtteam **handle) {
  mtmember *m = member_of(env);
  *handle = nullptr;
  if (n < 1) return ERR_MT_THREAD_COUNT;
  auto *rec = static_cast<thr_taskrec *>(mem_alloc(sizeof(thr_taskrec)));
  if (!rec) return VNTERR_NO_MEMORY;
  *rec = thr_taskrec{fn, taskenv, data, pthread_self(), m->team};
  mtteam *team = nullptr;
  int st = mt_start_one(m, mtjob{thr_task_entry, rec}, uint32_t(n), sync ? MT_CALLER : 0, 0, shift_inc, &team);
  if (st != 0) {
    mem_free(&rec);
    return st;
  }
  *handle = sync ? nullptr : team;
  return 0;
}

int thr_spawn_tasks(vntenv *env, thr_func fn, vntenv **taskenvs, void **data, int count, int shift_inc, int sync,
                    mtteam **handle) {
  mtmember *m = member_of(env);
  detclock *clock = env_clock(env);
  *handle = nullptr;
  if (count < 1) return ERR_MT_THREAD_COUNT;
  auto *jobs = static_cast<mtjob *>(mem_calloc(size_t(count), sizeof(mtjob)));
  if (!jobs) return VNTERR_NO_MEMORY;
  int st = 0;
  int made = 0;
  for (; made < count; ++made) {
    auto *rec = static_cast<thr_taskrec *>(mem_alloc(sizeof(thr_taskrec)));
    if (!rec) {
      st = VNTERR_NO_MEMORY;
      detclock_charge(clock, uint64_t(made) + 1);
      break;
    }
    *rec = thr_taskrec{fn, taskenvs[made], data ? data[made] : nullptr, pthread_self(), m->team};
    jobs[made] = mtjob{thr_task_entry, rec};
  }
  mtteam *team = nullptr;
  if (st == 0) {
    st = mt_start_team(m, jobs, uint32_t(count), uint32_t(count), sync ? MT_CALLER : 0, 0, shift_inc, &team);
    detclock_charge(clock, uint64_t(count) + 1);
  }
  if (st != 0) {
    for (int i = 0; i < made; ++i) {
      auto *rec = static_cast<thr_taskrec *>(jobs[i].data);
      mem_free(&rec);
    }
  } else {
    *handle = sync ? nullptr : team;
  }
  mem_free(&jobs);
  return st;
}

void thr_wait_task(vntenv *env, mtteam *handle) { mt_wait_team(member_of(env), handle); }

int thr_parallel_for(vntenv *env, int n, const mtjob *jobs) {
  if (n < 1) return ERR_MT_THREAD_COUNT;
  detclock *saved = env->ticks->current;
  env->ticks->current = util_detclock_default();
  int st = mt_parallel_loop(member_of(env), jobs, uint32_t(n));
  env->ticks->current = saved;
  return st;
}

void thr_team_enter(vntenv *env) {
  if (mtmember *m = member_of(env)) mt_enter_own_team(m);
}

void thr_team_leave(vntenv *env) {
  if (mtmember *m = member_of(env)) mt_leave_own_team(m);
}

int thr_lock_ordered(vntenv *env, mtteam *team) {
  mtmember *m = member_of(env);
  return m ? mt_team_lock(m, team) : 0;
}

void thr_unlock_ordered(vntenv *env, mtteam *team) {
  if (mtmember *m = member_of(env)) mt_team_unlock(m, team);
}

void thr_signal_tasks(vntenv *env, int n, mtteam *const *handles) {
  if (n <= 0) return;
  mt_signal_children(member_of(env), handles, uint32_t(n), nullptr);
}

int thr_signal_siblings(vntenv *env, int n, mtteam *const *handles) {
  if (n <= 0) return 0;
  return mt_signal_siblings(member_of(env), handles, uint32_t(n), nullptr);
}

int thr_task_signalled(const vntenv *env) { return mt_member_signalled(member_of(env)); }

int64_t thr_team_spare(const vntenv *env) {
  const mtmember *m = member_of(env);
  return m ? int64_t(mt_team_spare(m)) : 0;
}

int thr_team_size(const vntenv *env) {
  const mtmember *m = member_of(env);
  return m ? int(mt_team_size(m->team)) : 1;
}

int thr_team_running(const vntenv *env) {
  const mtmember *m = member_of(env);
  return m ? int(mt_team_running(m)) : 1;
}

int thr_deterministic_team(const vntenv *env) {
  const mtmember *m = member_of(env);
  return m ? mt_team_deterministic(m) : 1;
}

double thr_wait_nonzero_double(double *p) {
  std::atomic_ref<double> v(*p);
  uint32_t rounds = 0;
  double x;
  while ((x = v.load(std::memory_order_acquire)) == 0.0) mt_spin_round(&rounds);
  return x;
}

// ---- mutex and condition pairs ----

int thr_mutex_cond_init(mutexcond *mc) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return VNTERR_SYNCPRIM_CREATE;
  int rc = pthread_mutex_init(&mc->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) return VNTERR_SYNCPRIM_CREATE;
  if (pthread_cond_init(&mc->cond, nullptr) != 0) {
    pthread_mutex_destroy(&mc->mutex);
    return VNTERR_SYNCPRIM_CREATE;
  }
  return 0;
}

void thr_mutex_cond_destroy(mutexcond *mc) {
  pthread_cond_destroy(&mc->cond);
  pthread_mutex_destroy(&mc->mutex);
}

// ---- exported entries ----

extern "C" {

int VNTEgetmaxthreads(VNTCENVptr env) {
  // An invalid handle has no thread count.
  if (!env_handle_ok(env)) return 0;
  const thr_count_inputs in = thr_count_inputs_of(env);
  int r = thr_count_rule(&in, THR_USE_GENERAL, nullptr);
  r = std::max(r, thr_count_rule(&in, THR_USE_MIP, nullptr));
  thr_count_inputs bar = in;
  bar.callbacks = 0;
  r = std::max(r, thr_count_rule(&bar, THR_USE_BARRIER, nullptr));
  mem_thread_cache_release();
  return r;
}

// A word that several threads write: the step from 0 to 1 is one atomic
// exchange, and a waiting thread spins briefly and then yields.
void VNTEgeneric_lock(int *lock) {
  std::atomic_ref<int> word(*lock);
  uint32_t rounds = 0;
  while (word.exchange(1, std::memory_order_acquire) != 0) {
    while (word.load(std::memory_order_relaxed) != 0) mt_spin_round(&rounds);
  }
  mem_thread_cache_release();
}

void VNTEgeneric_unlock(int *lock) {
  std::atomic_ref<int>(*lock).store(0, std::memory_order_release);
  mem_thread_cache_release();
}

}  // extern "C"
