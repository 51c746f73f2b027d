// Timers and clock types.
#include "base/util_timer.h"

#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

#include <atomic>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/param.h"

namespace {
// Clock ticks per second of the CPU-time clock; 0 until first needed. Several
// threads may set it at once; all store the same value.
std::atomic<double> g_clk_tck{0.0};

// Threads a run of this environment could use: the processors found when the
// environment was opened.
int timer_threads_available(const vntenv *env) { return env && env->ncpus > 0 ? env->ncpus : 1; }
}  // namespace

int util_clock_choice_is_cpu(long long clocktype, long long threads, int available) {
  if (clocktype == 1) return 1;
  if (clocktype != 0) return 0;
  return (threads == 1 || available == 1) ? 1 : 0;
}

int util_time_is_cpu(const vntenv *env) {
  return util_clock_choice_is_cpu(param_get_intval(env, VNT_PARAM_CLOCKTYPE), param_get_intval(env, VNT_PARAM_THREADS),
                                  timer_threads_available(env));
}

double util_thread_cpu_time() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

double util_cpu_time() {
  double tck = g_clk_tck.load(std::memory_order_relaxed);
  if (tck == 0.0) {
    tck = double(sysconf(_SC_CLK_TCK));
    g_clk_tck.store(tck, std::memory_order_relaxed);
  }
  struct tms t;
  times(&t);
  return double(t.tms_utime) / tck;
}

double util_wall_time() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return double(tv.tv_sec) + double(tv.tv_usec) / 1000000.0;
}

double util_time(const vntenv *env) { return util_time_is_cpu(env) ? util_cpu_time() : util_wall_time(); }

extern "C" int VNTgettime(VNTCENVptr env, double *timestamp_p) {
  api_frame f(env, api_frame::QUIET);
  int st = f.check_env();
  if (st != 0 && st != VNTERR_IN_INFOCALLBACK) return f.ret(st);
  // A null place for the time is refused rather than written through.
  if (!timestamp_p) return f.ret(VNTERR_NULL_POINTER);
  *timestamp_p = util_time(env);
  return f.ret(0);
}
