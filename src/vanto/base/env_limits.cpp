// Limit frames, terminate requests and the abort test.
#include "base/env_limits.h"
#include "base/mt/thr.h"

#include <algorithm>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"

namespace {
// Maintains the stack of limit frames and decides whether a run has to stop. A push copies the
// enclosing limits into a new frame and lets limits_apply tighten them, so the checks look at the
// top frame alone. env_check_abort reads the time sparingly, using the tick rate gathered in the
// frame to choose the next reading. Deadlines and tick limits are absolute, so a change of tick
// clock needs env_limits_to_member and env_limits_from_member to convert the tick limits of the
// whole stack.
constexpr uint64_t CHECK_INTERVAL_CAP = 1000000000;

// The comparison is made by subtraction, so it cannot wrap itself; a sum that would wrap becomes
// UINT64_MAX.
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Tightens the frame with a time limit (seconds) and a deterministic limit
// (units): a limit only ever moves closer.
void limits_apply(limitframe *f, double timelimit, double dettimelimit) {
  if (timelimit < LIMIT_NONE_TIME) {
    double c = f->starttime + timelimit;
    if (f->deadline - 1e-10 > c) {
      f->deadline = c;
      // Zero makes the next env_check_abort read the time at once; a later reading planned for the
      // old deadline could miss the nearer one.
      f->nextcheck = 0;
    }
  }
  uint64_t ticks = util_units_to_ticks(dettimelimit);
  // The sum has to stay below LIMIT_NONE_TICKS, or it would wrap or read as no limit; otherwise
  // the old limit stands. From a start of 1000, 500 ticks give 1500, but an inherited limit of
  // 1200 remains 1200.
  if (ticks != LIMIT_NONE_TICKS && f->startticks < LIMIT_NONE_TICKS - ticks)
    f->ticklimit = std::min(f->ticklimit, f->startticks + ticks);
}

// 13 when the environment's terminate function or flag asks to stop.
int limits_terminate_requested(vntenv *env) {
  if (env->terminatefunc && env->terminatefunc(env) != 0) return ABORT_USER;
  // The user may set the flag from any thread or a signal handler; read it
  // whole, and afresh at every test.
  if (env->terminate_p && __atomic_load_n(env->terminate_p, __ATOMIC_RELAXED) != 0) return ABORT_USER;
  return 0;
}
}  // namespace

int env_team_signalled(const vntenv *env) { return thr_task_signalled(env); }

int env_push_limits_with(vntenv *env, double timelimit, double dettimelimit) {
  if (!env) return VNTERR_NO_ENVIRONMENT;
  const limitframe *top = env->limits;
  auto *f = static_cast<limitframe *>(mem_calloc(1, sizeof(limitframe)));
  if (!f) return VNTERR_NO_MEMORY;
  f->deadline = top ? top->deadline : LIMIT_NONE_TIME;
  // The tick rate gathered so far (elapsed and accticks) and the planned reading carry over, so a
  // push neither forgets the rate nor forces a reading by itself. The start values below are
  // fresh, because the new limits count from now.
  f->elapsed = top ? top->elapsed : 0.0;
  f->ticklimit = top ? top->ticklimit : LIMIT_NONE_TICKS;
  f->nextcheck = top ? top->nextcheck : 0;
  f->accticks = top ? top->accticks : 0;
  f->enclosing = env->limits;
  env->limits = f;
  f->starttime = f->lasttime = util_time(env);
  f->startticks = f->lastticks = env_clock(env)->count;
  limits_apply(f, timelimit, dettimelimit);
  return 0;
}

int env_push_limits(vntenv *env) {
  if (!env) return VNTERR_NO_ENVIRONMENT;
  return env_push_limits_with(env, param_get_dblval(env, VNT_PARAM_TILIM), param_get_dblval(env, VNT_PARAM_DETTILIM));
}

void env_pop_limits(vntenv *env) {
  if (!env || !env->limits) return;
  limitframe *f = env->limits;
  env->limits = f->enclosing;
  mem_free(&f);
}

void env_pop_limits_with(vntenv *env) { env_pop_limits(env); }

void env_restart_limits(vntenv *env, double timelimit, double dettimelimit, uint64_t *ticklimit, double *deadline) {
  limitframe *f = env ? env->limits : nullptr;
  if (f) {
    f->starttime = f->lasttime = util_time(env);
    // Setting nextcheck to the present count makes the next full check read the time. elapsed and
    // accticks are kept, as the measured rate still holds.
    f->startticks = f->lastticks = f->nextcheck = env_clock(env)->count;
    f->deadline = LIMIT_NONE_TIME;
    f->ticklimit = LIMIT_NONE_TICKS;
    limits_apply(f, timelimit, dettimelimit);
  }
  if (ticklimit) *ticklimit = f ? f->ticklimit : LIMIT_NONE_TICKS;
  if (deadline) *deadline = f ? f->deadline : LIMIT_NONE_TIME;
}

void env_inherit_limits(vntenv *child, const vntenv *parent) {
  if (!child || !parent || !child->limits || !parent->limits) return;
  child->limits->deadline = parent->limits->deadline;
  child->limits->ticklimit = parent->limits->ticklimit;
}

// Matters for env_set_time_limit and env_reset_time_limit, which add their seconds to starttime.
void env_inherit_start(vntenv *child, const vntenv *parent) {
  if (!child || !parent || !child->limits || !parent->limits) return;
  child->limits->starttime = parent->limits->starttime;
  child->limits->startticks = parent->limits->startticks;
}

void env_limits_to_member(vntenv *env, uint64_t outer, uint64_t member, int32_t shift) {
  if (!env) return;
  const unsigned sh = unsigned(shift) & 63u;
  // The enclosing frames are converted too, since a pop may expose them while the member's clock
  // is in use.
  for (limitframe *f = env->limits; f; f = f->enclosing) {
    if (f->ticklimit != LIMIT_NONE_TICKS) {
      // (rounded up: the member's run is allowed what is left, not less)
      const uint64_t left = f->ticklimit > outer ? f->ticklimit - outer : 0;
      // With a limit of 1000, outer 900 and shift 3, 100 ticks are left; 100 / 8 rounds up to 13
      // units, so a member clock at 0 gets the limit 13.
      const uint64_t units = sh ? (left >> sh) + ((left & ((uint64_t(1) << sh) - 1)) != 0) : left;
      f->ticklimit = sat_add(member, units);
      // A saturated sum equals the mark for no limit, so it is lowered by one to remain a limit.
      if (f->ticklimit == LIMIT_NONE_TICKS) f->ticklimit = LIMIT_NONE_TICKS - 1;
    }
    // The time is read again at the member's first check.
    f->lastticks = f->nextcheck = member;
  }
}

void env_limits_from_member(vntenv *env, uint64_t outer, uint64_t member, int32_t shift) {
  if (!env) return;
  const unsigned sh = unsigned(shift) & 63u;
  for (limitframe *f = env->limits; f; f = f->enclosing) {
    if (f->ticklimit != LIMIT_NONE_TICKS) {
      if (f->ticklimit >= member) {
        const uint64_t left = f->ticklimit - member;
        // The shift is tested for lost bits first and saturates. A limit of 13 with the member at
        // 10 leaves 3 units, which at shift 3 are 24 ticks; outer 980 gives 1004.
        const uint64_t ticks = sh && left > (UINT64_MAX >> sh) ? UINT64_MAX : left << sh;
        f->ticklimit = std::min(sat_add(outer, ticks), LIMIT_NONE_TICKS - 1);
      } else {
        // An overrun must stay visible on the outer clock. A limit of 13 with the member at 15 is
        // over by 2 units or 16 ticks, so outer 1000 gives 984 and env_check_ticks still stops;
        // the result is held at zero.
        const uint64_t over = member - f->ticklimit;
        const uint64_t ticks = sh && over > (UINT64_MAX >> sh) ? UINT64_MAX : over << sh;
        f->ticklimit = outer > ticks ? outer - ticks : 0;
      }
    }
    f->lastticks = f->nextcheck = outer;
  }
}

// Counts from the start of the frame, not from the call, and replaces the deadline even when that
// loosens it.
void env_set_time_limit(vntenv *env, double seconds) {
  if (env && env->limits) env->limits->deadline = env->limits->starttime + seconds;
}

void env_reset_time_limit(vntenv *env, double seconds) {
  if (!env || !env->limits) return;
  limitframe *f = env->limits;
  f->deadline = seconds < LIMIT_NONE_TIME ? f->starttime + seconds : LIMIT_NONE_TIME;
  // With a start at 100, 60 seconds give 160, but an enclosing deadline of 130 wins.
  if (f->enclosing && f->enclosing->deadline < f->deadline) f->deadline = f->enclosing->deadline;
}

void env_set_tick_limit(vntenv *env, uint64_t ticks) {
  if (env && env->limits) env->limits->ticklimit = ticks;
}

uint64_t env_get_tick_limit(const vntenv *env) {
  return (env && env->limits) ? env->limits->ticklimit : LIMIT_NONE_TICKS;
}

double env_get_deadline(const vntenv *env) { return (env && env->limits) ? env->limits->deadline : LIMIT_NONE_TIME; }

int env_check_ticks(const vntenv *env) {
  if (!env) return 0;
  if (env_team_signalled(env)) return ABORT_SIGNALLED;
  const limitframe *f = env->limits;
  if (f && f->ticklimit != LIMIT_NONE_TICKS) {
    const detclock *c = env_clock(env);
    // Reaching the limit exactly counts as a stop. A dummy clock gives no usable count, so the
    // tick limit is not applied to it.
    if (!detclock_is_dummy(c) && c->count >= f->ticklimit) return ABORT_DETTIME_LIMIT;
  }
  return 0;
}

int env_check_abort(vntenv *env) {
  if (!env) return 0;
  if (int st = limits_terminate_requested(env)) return st;
  if (int st = env_check_ticks(env)) return st;
  if (limitframe *f = env->limits; f && f->deadline < LIMIT_NONE_TIME) {
    const detclock *c = env_clock(env);
    // Without real ticks there is nothing to space the readings by, so the time is read on each
    // call.
    if (detclock_is_dummy(c)) {
      if (f->deadline < util_time(env)) return ABORT_TIME_LIMIT;
    } else {
      uint64_t T = c->count;
      if (T >= f->nextcheck) {
        double t = util_time(env);
        // Time that stands still or steps back adds nothing, which keeps the accumulated seconds
        // from shrinking.
        if (t > f->lasttime) f->elapsed += t - f->lasttime;
        // The count only grows on one clock; after the environment's clock
        // was exchanged (a thread member's clock installed) it may be lower.
        if (T > f->lastticks) f->accticks += T - f->lastticks;
        f->lasttime = t;
        f->lastticks = T;
        // Leaving before nextcheck is moved means that a repeated call reads the time again and
        // can report the stop again.
        if (t > f->deadline) return ABORT_TIME_LIMIT;
        // Schedule the next reading of the clock from the observed rate of
        // ticks per second, well before the estimated moment of the deadline.
        double left = f->accticks ? (f->deadline - t) / ((f->elapsed + 0.1) / double(f->accticks))
                                  : (f->deadline - t) / 1e75;
        uint64_t g;
        // Converting a double beyond the range of uint64_t is undefined, so large estimates are
        // caught first; the negated form catches a NaN as well.
        if (!(left < double(UINT64_MAX - T)))
          g = UINT64_MAX;
        else
          g = left > 0 ? uint64_t(left) : 0;
        // A quarter of the estimate leaves room for a changing rate. With 1.9 seconds and 1000000
        // ticks gathered and 10 seconds left, the estimate is 5000000 ticks, so the next reading
        // is 1250000 ticks on. With no ticks gathered the estimate is practically zero and the
        // next call reads again.
        f->nextcheck = sat_add(T, std::min(g / 4, CHECK_INTERVAL_CAP));
      }
    }
  }
  // Ancestors are asked for terminate requests alone; their deadlines and tick limits are not
  // consulted.
  for (vntenv *a = env->parent; a; a = a->parent)
    if (int st = limits_terminate_requested(a)) return st;
  return 0;
}

int env_check_abort_worker(vntenv *env) {
  if (!env) return 0;
  if (int st = limits_terminate_requested(env)) return st;
  if (env_team_signalled(env)) return ABORT_SIGNALLED;
  // The time is read on each call that has a deadline, because spacing the readings as
  // env_check_abort does would mean writing to the frame.
  if (const limitframe *f = env->limits; f && f->deadline < LIMIT_NONE_TIME && f->deadline < util_time(env))
    return ABORT_TIME_LIMIT;
  for (vntenv *a = env->parent; a; a = a->parent)
    if (int st = limits_terminate_requested(a)) return st;
  return 0;
}

int env_abort_to_mip_status(int status) {
  switch (status) {
    case ABORT_TIME_LIMIT: return VNTMIP_TIME_LIM_INFEAS;
    case ABORT_DETTIME_LIMIT: return VNTMIP_DETTIME_LIM_INFEAS;
    case ABORT_USER: return VNTMIP_ABORT_INFEAS;
    // ABORT_SIGNALLED has no counterpart here and passes through like zero.
    default: return status;
  }
}

int env_is_dettime_stop(int status) {
  switch (status) {
    // The list holds the two statuses of a relaxation of the sum of
    // infeasibilities too.
    case VNT_STAT_FEASIBLE_RELAXED_SUM:
    case VNT_STAT_OPTIMAL_RELAXED_SUM:
    case VNT_STAT_ABORT_DETTIME_LIM:
    case VNT_STAT_CONFLICT_ABORT_DETTIME_LIM:
    case VNTMIP_DETTIME_LIM_FEAS:
    case VNTMIP_DETTIME_LIM_INFEAS:
    case VNTERR_PRESLV_DETTIME_LIM:
    case VNTERR_IIS_SUB_DETTIME_LIM: return 1;
    default: return 0;
  }
}

extern "C" {

int VNTsetterminate(VNTENVptr env, volatile int *terminate_p) {
  api_frame f(env, api_frame::QUIET);
  if (!env_handle_ok(env)) return f.ret(VNTERR_NO_ENVIRONMENT);
  // The pointer itself is kept, and param_copy_blocks hands it to children, so the int must
  // outlive its use by them all. Null withdraws the flag.
  env->terminate_p = terminate_p;
  return f.ret(0);
}

int VNTEsetterminatefunc(VNTENVptr env, int(VNTAPI *terminatefunc)(VNTCENVptr env)) {
  api_frame f(env, api_frame::QUIET);
  // A null environment would be written through; refuse it.
  if (!env_handle_ok(env)) return f.ret(VNTERR_NO_ENVIRONMENT);
  // Null removes the function. Checks on descendants call it too, with this environment as
  // argument, so in a parallel run it may be entered from worker threads.
  env->terminatefunc = terminatefunc;
  return f.ret(0);
}

}  // extern "C"
