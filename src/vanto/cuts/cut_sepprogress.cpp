// Progress of long separators: throttled by ticks, then (unless paced by
// ticks alone) by time.
#include "cuts/cut_sepprogress.h"

#include "base/env.h"
#include "base/env_callback.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "vanto/vanto.h"

namespace {

constexpr uint64_t k_tick_step = 10000000;

// Every time in the record comes from here, so differences stay on one clock even when a custom
// source is set.
double time_of(const cutprogress *p) { return p->now ? p->now(p->env) : util_time(p->env); }

// Without a clock the count stays 0, so cut_progress_step never sees ticks pass and returns 0 at
// its throttle.
uint64_t ticks_of(vntenv *env) {
  detclock *c = env_clock(env);
  return c ? c->count : 0;
}

// Calls one callback slot under the environment lock; nonzero when it asks
// to stop.
int call_slot(vntenv *env, const param_cbslot &s, void *cbdata, int wherefrom) {
  // An empty slot counts as an answer to go on.
  if (!s.func) return 0;
  auto fn = reinterpret_cast<VNTCALLBACKFUNC>(s.func);
  env_lockguard g;
  env_lock(&g, env);
  int r = fn(env, cbdata, wherefrom, s.handle);
  env_unlock(&g);
  return r;
}

// The progress fraction of the separator that calls the callbacks; every
// other value needs the search's callback record (1006 without it).
int progress_value(const cbinfo_source *src, int wherefrom, int which, cbinfo_value *out) {
  const auto *p = static_cast<const cutprogress *>(src->ctx);
  const bool mine = (wherefrom == CUT_WHEREFROM_FRACCUT && which == VNT_CALLBACK_INFO_FRACCUT_PROGRESS) ||
                    (wherefrom == CUT_WHEREFROM_FLOWMIR && which == VNT_CALLBACK_INFO_FLOWMIR_PROGRESS);
  // The code asked for must match both the where-from of this call and that of the record, so one
  // separator cannot read the other's fraction.
  if (!mine || wherefrom != p->wherefrom) return VNTERR_CALLBACK;
  out->x = p->fraction;
  return 0;
}

}  // namespace

void cut_progress_start(cutprogress *p, vntenv *env, void *cbdata, int wherefrom, int allowinfo, int display,
                        int stopstatus) {
  // The environment must be set before time_of reads it. The time source p->now is left as it was,
  // so a caller sets it beforehand.
  p->env = env;
  p->cbdata = cbdata;
  p->wherefrom = wherefrom;
  p->allowinfo = allowinfo;
  p->display = display;
  p->stopstatus = stopstatus;
  p->lastticks = ticks_of(env);
  p->start = time_of(p);
  p->lastcall = p->start;
  p->lastline = p->start;
  p->fraction = 0.0;
}

int cut_progress_step(cutprogress *p, int64_t done, int64_t total, const char *what) {
  if (!p || !p->env) return 0;
  uint64_t t = ticks_of(p->env);
  // The test is strict: from 5,000,000 ticks, a step at 15,000,000 returns and one at 15,000,001
  // passes. Passing resets the mark even if neither a callback nor a line follows.
  if (t - p->lastticks <= k_tick_step) return 0;
  p->lastticks = t;
  vntenv *env = p->env;
  double now = time_of(p);
  if (env->mip && (env->mip->infocb.func || env->mip->mipcb.func) && env_progress_reaches_user(env) &&
      (env_progress_paced_by_ticks(env) || now - p->lastcall > 0.5)) {
    p->lastcall = now;
    // 30 of 120 candidates give 0.25; an empty plan gives 0 instead of a division by zero.
    p->fraction = total > 0 ? double(done) / double(total) : 0.0;
    cbinfo_source src{};
    src.cbdata = p->cbdata;
    src.workenv = env;
    src.value = progress_value;
    src.ctx = p;
    cbinfo_scope scope(&src);
    int stop = call_slot(env, env->mip->mipcb, p->cbdata, p->wherefrom);
    // A stop from the MIP callback skips the informational one.
    if (!stop && p->allowinfo) stop = call_slot(env, env->mip->infocb, p->cbdata, p->wherefrom);
    if (stop) return p->stopstatus;
  }
  // Lines have their own timer, so they appear without callbacks too.
  if (p->display && now - p->lastline > 10.0) {
    p->lastline = now;
    msg_print(env->resch, "Elapsed time %0.2f sec. for %lld of %lld candidates for %s\n", now - p->start,
              static_cast<long long>(done), static_cast<long long>(total), what);
  }
  return 0;
}
