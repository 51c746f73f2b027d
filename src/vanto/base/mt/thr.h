// Library-side layer of the threading package: thread counts, runs of
// optimizer code on a team, tasks on child teams, parallel loops, turn locks
// of a task's team, signals, spin locks, timed mutexes and event rings.
#pragma once
#include <pthread.h>
#include "base/param.h"

#include <cstdint>

#include "base/mt/mt.h"

struct vntenv;

// Parameters that decide thread counts.
constexpr int THR_PARAM_THREADS = PRM_THREADS;
constexpr int THR_PARAM_PARALLELMODE = PRM_PARALLELMODE;
constexpr int THR_PARAM_MIPTHREADS = PRM_MIP_THREADS;
constexpr int THR_PARAM_BARTHREADS = PRM_BAR_THREADS;

enum thr_use { THR_USE_AVAILABLE = 0, THR_USE_GENERAL = 1, THR_USE_BARRIER = 2, THR_USE_MIP = 3 };

// Everything the thread-count rule depends on.
struct thr_count_inputs {
  int64_t ncpus;       // processors of the affinity mask
  int in_run;          // 1 inside a parallel run
  uint64_t spare;      // idle members of the team (inside a run)
  int64_t threads;     // general thread count parameter
  int64_t barthreads;  // barrier thread count
  int64_t mipthreads;  // MIP thread count
  int64_t parallelmode;
  int callbacks;  // 1 when a MIP, LP or network callback is set
};
int thr_count_rule(const thr_count_inputs *in, int use, int *mode);
int thr_process_cpus();
int thr_count_cpus(vntenv *env);
int thr_available(const vntenv *env);
thr_count_inputs thr_count_inputs_of(const vntenv *env);
int thr_count_for(const vntenv *env, int use, int *mode);
int thr_count_barrier(const vntenv *env);
int thr_deterministic(const vntenv *env);
// Logs "n threads run on m processors." (or "1 processor.") when a run of n threads has more
// threads than the processors of the process's affinity mask.
void thr_note_threads(vntenv *env, int n);

// Host record (set with VNTEsetJNI): called around code that runs on a
// thread other than the one that started it.
struct thr_hostrec {
  void (*enter)(void *host);
  void (*leave)(void *host);
};

typedef int (*thr_func)(vntenv *env, void *data);

int thr_run_team(vntenv *env, void *data, thr_func fn, int n, int deterministic, uint64_t user);
int thr_spawn_task(vntenv *env, thr_func fn, vntenv *taskenv, void *data, int n, int shift_inc, int sync,
                   mtteam **handle);
int thr_spawn_tasks(vntenv *env, thr_func fn, vntenv **taskenvs, void **data, int count, int shift_inc, int sync,
                    mtteam **handle);
void thr_wait_task(vntenv *env, mtteam *handle);
int thr_parallel_for(vntenv *env, int n, const mtjob *jobs);
void thr_team_enter(vntenv *env);
void thr_team_leave(vntenv *env);
int thr_lock_ordered(vntenv *env, mtteam *team);
void thr_unlock_ordered(vntenv *env, mtteam *team);
void thr_signal_tasks(vntenv *env, int n, mtteam *const *handles);
int thr_signal_siblings(vntenv *env, int n, mtteam *const *handles);
int thr_task_signalled(const vntenv *env);
int64_t thr_team_spare(const vntenv *env);
int thr_team_size(const vntenv *env);
int thr_team_running(const vntenv *env);
int thr_deterministic_team(const vntenv *env);
double thr_wait_nonzero_double(double *p);

struct mutexcond {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
};
int thr_mutex_cond_init(mutexcond *mc);
void thr_mutex_cond_destroy(mutexcond *mc);

// Timed mutexes: mutexes that add up the wall-clock time spent waiting.
struct lockrec {
  pthread_mutex_t mutex;
  double wait;
  lockrec *prev;
  lockrec *next;
  vntenv *env;
};
int thr_lock_init(vntenv *env, lockrec *lk);
void thr_lock_destroy(lockrec *lk);
void thr_lock_move(lockrec *lk, vntenv *env);
void thr_lock_acquire(lockrec *lk);
void thr_lock_release(lockrec *lk);
// Holds a timed mutex for the scope of the object.
class thr_lock_scope {
 public:
  explicit thr_lock_scope(lockrec *lk) : lk_(lk) { thr_lock_acquire(lk_); }
  ~thr_lock_scope() { thr_lock_release(lk_); }
  thr_lock_scope(const thr_lock_scope &) = delete;
  thr_lock_scope &operator=(const thr_lock_scope &) = delete;

 private:
  lockrec *lk_;
};
double thr_lock_total_wait(vntenv *env);
void thr_lock_reset_wait(vntenv *env);

// Event rings: a turn handed round n participants in a cycle. A waiter
// looks for its turn for up to `spin` seconds before it sleeps on its event
// (0, the default: it sleeps at once); the creator sets it where every
// participant has a processor of its own, since a thread woken from its
// sleep starts some tens of microseconds after the hand-over.
struct eventring {
  syncevent *events;
  vntenv *env;
  double wait;
  double spin;
  int32_t n;
};
int thr_ring_create(vntenv *env, eventring *ring, int n);
void thr_ring_destroy(eventring *ring, detclock *clock);
void thr_ring_wait(eventring *ring, int i);
void thr_ring_pass(eventring *ring, int i);
