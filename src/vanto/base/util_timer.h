// Timers: every time limit, time stamp and logged time of the library is read
// through util_time, which reads the process's CPU time or the wall clock as
// the clock-type parameter of the environment says.
#pragma once

struct vntenv;

// 1 when the environment's clock is the CPU-time clock, else 0. Clock type 1
// is CPU time, 0 (automatic) is CPU time exactly when the run cannot use more
// than one thread, any other value is wall-clock time.
int util_time_is_cpu(const vntenv *env);
// The same choice from the clock type, the threads parameter and the number
// of threads available.
int util_clock_choice_is_cpu(long long clocktype, long long threads, int available);
// Current time in seconds by the environment's clock (arbitrary origin; only
// differences of two readings of the same clock mean anything).
double util_time(const vntenv *env);
// Wall-clock time in seconds.
double util_wall_time();
// True once `seconds` have passed on the wall clock since the reading t0, or
// when the clock has been set back since (a wait that looks for a while
// before it sleeps must not look for as long as the clock was set back).
inline bool util_wall_passed(double t0, double seconds) {
  const double d = util_wall_time() - t0;
  return d > seconds || d < 0;
}
// User CPU time of the whole process in seconds.
double util_cpu_time();
// CPU time of the calling thread in seconds (user and system).
double util_thread_cpu_time();
