// (Named env_limits.h: a file called limits.h here would shadow the C header.)
// Time and tick limits, terminate requests and the abort test.
//
// Each environment keeps a stack of limit frames. env_create pushes the
// bottom frame; every optimizer entry pushes a frame on entry (inheriting the
// enclosing limits and tightening them with the time-limit parameters, never
// loosening them) and pops it on every return path. Optimizer loops call
// env_check_abort (or the cheap env_check_ticks) to learn whether to stop.
#pragma once
#include <cstdint>

#include "base/err.h"

struct vntenv;

constexpr double LIMIT_NONE_TIME = 1e75;
constexpr uint64_t LIMIT_NONE_TICKS = UINT64_MAX;

struct limitframe {
  limitframe *enclosing;  // null for the bottom frame
  double deadline;        // absolute time on the environment's clock; 1e75 none
  double starttime;
  double lasttime;     // time read at the last time check
  double elapsed;      // seconds accumulated between time checks
  uint64_t ticklimit;  // absolute tick count; all ones none
  uint64_t startticks;
  uint64_t lastticks;  // count at the last time check
  uint64_t nextcheck;  // count from which the time is read again
  uint64_t accticks;   // ticks accumulated between time checks
};

// Stop statuses.
constexpr int ABORT_TIME_LIMIT = VNT_STAT_ABORT_TIME_LIM;
constexpr int ABORT_USER = VNT_STAT_ABORT_USER;
constexpr int ABORT_DETTIME_LIMIT = VNT_STAT_ABORT_DETTIME_LIM;
constexpr int ABORT_SIGNALLED = ERR_MT_SIGNALLED;
// Whether a code met inside an optimizer is a stop (a limit or a request)
// that ends the run as the problem's status rather than as an error.
constexpr bool abort_is_stop(int code) {
  return code == ABORT_TIME_LIMIT || code == ABORT_USER || code == ABORT_DETTIME_LIMIT;
}
// A stop or the signal of the thread team: what ends a factorization (and
// a start built on it) at once, with nothing wrong in what it was given.
constexpr bool abort_is_stop_or_signal(int code) { return abort_is_stop(code) || code == ABORT_SIGNALLED; }

// Pushes a frame limited by the time limit (1039) and deterministic time
// limit (1127) parameters. 0 or 1001.
int env_push_limits(vntenv *env);
// Removes the top frame; nothing for a null environment or an empty stack.
void env_pop_limits(vntenv *env);
// Pushes a frame as if 1039 and 1127 had the given values (seconds, units).
int env_push_limits_with(vntenv *env, double timelimit, double dettimelimit);
void env_pop_limits_with(vntenv *env);
// Restarts the top frame from now without limits, then applies the two
// limits as a push does. Stores the new tick limit and deadline (either out
// may be null).
void env_restart_limits(vntenv *env, double timelimit, double dettimelimit, uint64_t *ticklimit, double *deadline);
// Copies the deadline and tick limit (start time and start ticks) of the
// parent's top frame into the child's top frame.
void env_inherit_limits(vntenv *child, const vntenv *parent);
void env_inherit_start(vntenv *child, const vntenv *parent);
// Tick limits are absolute counts of the clock that work is charged to. A
// thread team run counts on its first member's clock, which starts afresh;
// its ticks go to the caller's clock (in units of 1 << shift) when it ends.
// env_limits_to_member moves the tick limits of the frames in place from
// the caller's clock (reading `outer`) to the member's (reading `member`),
// keeping what is left of each budget; env_limits_from_member moves them
// back once the caller's clock has been charged (reading `outer`) while the
// member's reads `member`, keeping what is left (or overrun).
void env_limits_to_member(vntenv *env, uint64_t outer, uint64_t member, int32_t shift);
void env_limits_from_member(vntenv *env, uint64_t outer, uint64_t member, int32_t shift);
void env_set_time_limit(vntenv *env, double seconds);
// As env_set_time_limit, but never beyond the enclosing frame's deadline
// (for a limit that goes back up after a tighter one was set).
void env_reset_time_limit(vntenv *env, double seconds);
void env_set_tick_limit(vntenv *env, uint64_t ticks);
uint64_t env_get_tick_limit(const vntenv *env);
// Deadline of the top frame (1e75 without a frame).
double env_get_deadline(const vntenv *env);

// The cheap test: 9034 when the thread team is signalled, 25 when the tick
// limit is reached on a real clock, else 0.
int env_check_ticks(const vntenv *env);
// The full test, in order: terminate function, terminate flag, team signal,
// tick limit, deadline, then the terminate function and flag of every
// ancestor. The first hit is the result; 0 when nothing asks to stop.
int env_check_abort(vntenv *env);
// The test for worker threads of a parallel run: terminate function and
// flag (own and ancestors'), team signal and deadline; never the tick limit
// (the caller checks it on its own clock) and never writes the frame.
int env_check_abort_worker(vntenv *env);

// 11 -> 108, 25 -> 132, 13 -> 114; other values unchanged.
int env_abort_to_mip_status(int status);
// 1 for the stops caused by a deterministic time limit.
int env_is_dettime_stop(int status);

// Whether the thread team of the environment was told to stop. The threading
// package answers this through the team member of the environment.
int env_team_signalled(const vntenv *env);
