// The heuristic manager: counters, the heuristics' record, the budget rule
// and heur_run.
#include "heur/heur_mgr.h"

#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "heur/heur_threadcopy.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "mippre/mippre_locks.h"

namespace {

// Runs a heuristic by its identifier under a budget of deterministic work and keeps the books from
// which the next budget is computed. heur_run asks heur_budget for an allowance, pushes it as a
// limit frame, calls the function from the table and adds outcome and ticks to the counters. The
// polishing cap is applied once that frame is gone. Counters and record are made on first use and
// hang on the solver state until heur_state_free; a search context has its own record, copied from
// the state's. The rounding locks live in a slot shared with other holders.
constexpr double kNoLimit = 1e75;

// Holds the counters' lock for one short read or update.
class counters_lock {
 public:
  // If the lock could not be initialised, lockmade is 0; the guard then does nothing and the
  // counters are used unlocked.
  explicit counters_lock(heurcounters *c) : c_(c) {
    if (c_->lockmade) thr_lock_acquire(&c_->lock);
  }
  ~counters_lock() {
    if (c_->lockmade) thr_lock_release(&c_->lock);
  }
  counters_lock(const counters_lock &) = delete;
  counters_lock &operator=(const counters_lock &) = delete;

 private:
  heurcounters *c_;
};

// The heuristics of the identifiers, from heur_table.def; tests may replace
// entries.
// Filled while the library loads (before any solve reads it).
struct functiontable {
  heurfn fn[HEUR_NUM_IDS] = {};
  functiontable() {
#define HEUR_ID(id, name, f) fn[id] = f;
#include "heur/heur_table.def"
#undef HEUR_ID
  }
};
functiontable &functions() {
  static functiontable t;
  return t;
}
// Forces the table to be built at load time; otherwise the first call of functions() would build
// it in the middle of a solve.
[[maybe_unused]] const bool g_functions_made = (functions(), true);

// Frees the heuristics' rounding locks when the variable-lock slot's last
// holder lets go of them.
void release_varlocks_slot(void *obj, detclock *) {
  auto *l = static_cast<varlocks *>(obj);
  mippre_free_varlocks(&l);
}

// Pops the limit frame of a run on every path.
class limit_frame {
 public:
  explicit limit_frame(vntenv *env) : env_(env) {}
  int push(double units) {
    const int st = env_push_limits_with(env_, kNoLimit, units);
    // Only a frame that was really pushed may be popped; after a failed push the destructor would
    // otherwise touch a frame this object does not own.
    pushed_ = st == 0;
    return st;
  }
  ~limit_frame() {
    if (pushed_) env_pop_limits_with(env_);
  }
  limit_frame(const limit_frame &) = delete;
  limit_frame &operator=(const limit_frame &) = delete;

 private:
  vntenv *env_;
  bool pushed_ = false;
};

}  // namespace

// When only the lock fails, *out is still a zeroed, usable object with lockmade 0, while the
// status is the one of thr_lock_init. The caller then owns the object all the same.
int heur_counters_create(vntenv *env, heurcounters **out) {
  *out = static_cast<heurcounters *>(mem_calloc(1, sizeof(heurcounters)));
  if (!*out) return VNTERR_NO_MEMORY;
  const int st = thr_lock_init(env, &(*out)->lock);
  (*out)->lockmade = st == 0 ? 1 : 0;
  return st;
}

void heur_counters_free(heurcounters **c) {
  if (!c || !*c) return;
  if ((*c)->lockmade) thr_lock_destroy(&(*c)->lock);
  mem_free(c);
}

// Neither lock is taken, so the caller must keep other threads off both sets. The same object on
// both sides changes nothing.
void heur_counters_subtract(const heurcounters *a, heurcounters *b) {
  if (!a || !b || a == b) return;
  for (int i = 0; i < HEUR_NUM_IDS; ++i) {
    b->success[i] -= a->success[i];
    b->fruitless[i] -= a->fruitless[i];
    b->ticks[i] -= a->ticks[i];
  }
}

void heur_counters_add(heurcounters *a, const heurcounters *b) {
  if (!a || !b || a == b) return;
  for (int i = 0; i < HEUR_NUM_IDS; ++i) {
    a->success[i] += b->success[i];
    a->fruitless[i] += b->fruitless[i];
    a->ticks[i] += b->ticks[i];
  }
}

// Copied array by array and not as a whole struct, because b has to keep its own lock and
// lockmade.
void heur_counters_copy(const heurcounters *a, heurcounters *b) {
  if (!a || !b || a == b) return;
  std::memcpy(b->success, a->success, sizeof a->success);
  std::memcpy(b->fruitless, a->fruitless, sizeof a->fruitless);
  std::memcpy(b->ticks, a->ticks, sizeof a->ticks);
}

void heur_stats_init(vntenv *env, heurstats *s) {
  std::memset(s, 0, sizeof *s);
  s->rng = s->rngstart = uint64_t(int64_t(param_get_intval(env, PRM_RANDOM_SEED)));
  s->divefactor = 0.5;
  s->fixfrac = 0.8;
  s->fixstep = 0.15;
  // 0 is a possible count, so "never run" needs a value of its own.
  s->triplemark = -1;
  s->rinsmark = -1;
}

void heur_stats_add(heurstats *a, const heurstats *b) {
  if (!a || !b || a == b) return;
  a->streak += b->streak;
  for (int i = 0; i < 5; ++i) a->success[i] += b->success[i];
}

void heur_stats_copy(const heurstats *a, heurstats *b) {
  if (!a || !b || a == b) return;
  b->streak = a->streak;
  for (int i = 0; i < 5; ++i) b->success[i] = a->success[i];
}

int32_t heur_stats_random_int(heurstats *s) {
  // A linear congruential step that wraps modulo 2^64 through unsigned arithmetic. The result is
  // taken from bits 32 to 62, since the low bits of such a generator repeat with short periods;
  // the mask keeps the result non-negative.
  s->rng = s->rng * 6364136223846793005ULL + 1442695040888963407ULL;
  return int32_t((s->rng >> 32) & 0x7fffffffULL);
}

// The largest integer, 2147483647, times 2^-31 is exact in a double and still below 1, so 1.0 is
// never returned.
double heur_stats_random(heurstats *s) { return double(heur_stats_random_int(s)) * (1.0 / 2147483648.0); }

heurcounters *heur_state_counters(vntenv *env, mipstate *state) {
  if (!state) return nullptr;
  if (!state->heurcounters) {
    heurcounters *c = nullptr;
    // Only a memory failure gives up. With any other failure of the lock the counters are kept and
    // used without it.
    if (heur_counters_create(env, &c) == VNTERR_NO_MEMORY) return nullptr;
    state->heurcounters = c;
    state->heurops = &heur_state_ops;
  }
  return static_cast<heurcounters *>(state->heurcounters);
}

namespace {
// What the solver state holds of the heuristics besides the counters (the
// rounding locks are in the state's variable-lock slot, which thread
// copies share).
struct heurstatehold {
  heurstats stats;
};
heurstatehold *state_hold(vntenv *env, mipstate *state) {
  if (!state) return nullptr;
  if (!state->heurstats) {
    auto *h = static_cast<heurstatehold *>(mem_calloc(1, sizeof(heurstatehold)));
    if (!h) return nullptr;
    heur_stats_init(env, &h->stats);
    state->heurstats = h;
    state->heurops = &heur_state_ops;
  }
  return static_cast<heurstatehold *>(state->heurstats);
}
}  // namespace

heurstats *heur_state_stats(vntenv *env, mipstate *state) {
  heurstatehold *h = state_hold(env, state);
  return h ? &h->stats : nullptr;
}

const varlocks *heur_state_locks(vntenv *env, vntlp *lp, mipstate *state, int *status) {
  *status = 0;
  if (!state) return nullptr;
  if (const auto *l = static_cast<const varlocks *>(mip_shared_object(state, MIP_SLOT_VARLOCKS))) return l;
  varlocks *made = nullptr;
  // On failure the object is freed here: it was not yet offered to the slot, so nobody else would
  // release it.
  if ((*status = mippre_create_varlocks(&made, lp, env_clock(env)))) {
    mippre_free_varlocks(&made);
    return nullptr;
  }
  // Another holder of the slot may have installed its own meanwhile: the
  // one in the slot is used.
  return static_cast<const varlocks *>(
      mip_shared_offer(state, MIP_SLOT_VARLOCKS, made, release_varlocks_slot, env_clock(env)));
}

heurstats *heur_ctx_stats(vntenv *env, mipstate *state, mipsearchctx *ctx) {
  if (!ctx) return nullptr;
  if (!ctx->heur_array) {
    auto *s = static_cast<heurstats *>(mem_alloc(sizeof(heurstats)));
    if (!s) return nullptr;
    // The context goes on from the state's generator, streak and fractions. Later changes stay in
    // the context until heur_stats_from_search copies them back.
    const heurstats *from = heur_state_stats(env, state);
    if (from)
      *s = *from;
    else
      heur_stats_init(env, s);
    // The skip flag is decided by each context's own root call in heur_periodic, so the state's
    // value is not inherited.
    s->skip = 0;
    ctx->heur_array = s;
  }
  return static_cast<heurstats *>(ctx->heur_array);
}

void heur_ctx_marks_refresh(mipstate *wstate, mipsearchctx *wctx, const mipsearchctx *mainctx) {
  const auto *m = mainctx ? static_cast<const heurstats *>(mainctx->heur_array) : nullptr;
  if (!m || !wctx) return;
  if (auto *w = static_cast<heurstats *>(wctx->heur_array))
    w->triplemark = m->triplemark;
  else if (wstate && wstate->heurstats)
    static_cast<heurstatehold *>(wstate->heurstats)->stats.triplemark = m->triplemark;
}

void heur_ctx_marks_merge(mipsearchctx *mainctx, const mipsearchctx *wctx) {
  auto *m = mainctx ? static_cast<heurstats *>(mainctx->heur_array) : nullptr;
  const auto *w = wctx ? static_cast<const heurstats *>(wctx->heur_array) : nullptr;
  // The maximum makes the order in which workers merge irrelevant: marks 4 and 7 give 7 either
  // way, and a -1 loses to any count.
  if (m && w) m->triplemark = std::max(m->triplemark, w->triplemark);
}

void heur_stats_to_search(mipstate *state, mipsearchctx *ctx) {
  // Unlike heur_stats_copy this moves the entire record, generator and skip flag included. Both
  // records must exist already; none is made here.
  if (state && ctx && state->heurstats && ctx->heur_array)
    *static_cast<heurstats *>(ctx->heur_array) = static_cast<const heurstatehold *>(state->heurstats)->stats;
}

void heur_stats_from_search(mipstate *state, mipsearchctx *ctx) {
  if (state && ctx && state->heurstats && ctx->heur_array)
    static_cast<heurstatehold *>(state->heurstats)->stats = *static_cast<const heurstats *>(ctx->heur_array);
}

// The rounding locks are not freed here, since their slot may have other holders;
// release_varlocks_slot does that.
void heur_state_free(mipstate *state) {
  if (!state) return;
  auto *c = static_cast<heurcounters *>(state->heurcounters);
  heur_counters_free(&c);
  state->heurcounters = nullptr;
  mem_free(&state->heurstats);
}

double heur_budget(vntenv *env, heurcounters *c, int id, const mipstate *state) {
  double f = env->mip->HEUR_BUDGET_FACTOR;
  // A positive HEURFREQ lifts the budget for every identifier, a positive RINSHEUR for
  // HEUR_RINS_FULL alone.
  if (env->mip->HEURFREQ > 0 || (id == HEUR_RINS_FULL && env->mip->RINSHEUR > 0)) f = kNoLimit;
  if (f >= kNoLimit) return kNoLimit;
  int64_t o = 0, p = 0, t = 0, a = 0;
  if (c) {
    // One hold of the lock covers the four reads, so that they belong to the same moment; the
    // arithmetic runs outside it.
    counters_lock g(c);
    o = c->success[id];
    p = c->fruitless[id];
    t = c->ticks[id];
    a = c->ticks[0];
  }
  // The success weight is 4 for an identifier without counted runs, 2 after two fruitless ones (3
  // * 1 / 3 + 1), and nears 1 as failures pile up.
  const double w = 3.0 * double(o + 1) / double(1 + o + p) + 1.0;
  const double n = state ? double(state->nodes) : 0.0;
  // The fixed share shrinks as the tree grows: whole at 0 nodes, half at 1000, a quarter at 3000.
  const double s = env->mip->HEUR_BUDGET_SCALE / (n / 1000.0 + 1.0);
  const double r = state ? util_ticks_to_units(uint64_t(state->lpticks > 0 ? state->lpticks : 0)) : 0.0;
  // g is what remains for all heuristics together, h what remains for this one, whose shares are a
  // quarter of the common ones. Both grow with the LP work done, so a heuristic refused now may be
  // admitted later. The smaller remainder counts.
  const double g = (util_ticks_to_units(8000000000ULL) * s + 0.2 * w * r) * f - util_ticks_to_units(uint64_t(a));
  const double h = (util_ticks_to_units(2000000000ULL) * s + 0.05 * w * r) * f - util_ticks_to_units(uint64_t(t));
  const double d = std::min(g, h);
  // A run must have room for twice the average cost so far: 6e8 ticks over 3 counted runs require
  // the equivalent of 4e8 ticks to remain. Without a counted run, 1e7 ticks are enough. With less
  // left the result is 0 and the run is skipped.
  const double m = o + p > 0 ? 2.0 * util_ticks_to_units(uint64_t(t)) / double(o + p)
                             : util_ticks_to_units(10000000ULL);
  return m > d ? 0.0 : d;
}

heurfn heur_function(int id) { return id >= 0 && id < HEUR_NUM_IDS ? functions().fn[id] : nullptr; }

heurfn heur_set_function(int id, heurfn fn) {
  if (id < 0 || id >= HEUR_NUM_IDS) return nullptr;
  heurfn old = functions().fn[id];
  functions().fn[id] = fn;
  return old;
}

int heur_found_status(heurrun &r, double z) {
  // The log line comes before the limit check, so the solution is logged even when it ends the
  // search.
  if (r.state && r.state->nodelog)
    if (int st = mip_nodelog_solution_line(r.env, static_cast<nodeloghandle *>(r.state->nodelog), r.state, r.ctx,
                                           r.nodelp, r.node, z, r.logvals[2], r.state->itcnt + r.logvals[3], 1))
      return st;
  return heur_stop_status(r.env, r.lp, r.state, r.ctx);
}

namespace {

// Once an incumbent exists, the polishing time (VNT_PARAM_POLISHAFTERTIME
// seconds after the start of the search's limit frame) caps the search's
// deadline, so that branch and bound stops there and polishing starts.
void polish_after_time(heurrun &r) {
  const double p = r.env->mip->POLISHAFTERTIME;
  // The negated comparison turns away a NaN as well as the no-limit value.
  if (!(p < kNoLimit) || !r.ctx || !r.state || !r.state->incumbent || !mip_incumbent_any(r.state->incumbent)) return;
  const double d = std::min(r.ctx->tilim, p);
  // The deadline only ever moves earlier. With start 50, deadline 650, tilim 600 and a polishing
  // time of 100, d is 100, and the limit is set because 150 lies before 650.
  if (r.env->limits && r.env->limits->starttime + d < r.env->limits->deadline) env_set_time_limit(r.env, d);
  r.ctx->tilim = d;
}

// The run inside its own limit frame (popped on return).
int heur_run_framed(heurcounters *c, int id, heurrun &r, int *found, double *objective) {
  vntenv *env = r.env;
  int fnd = 0;
  double obj = kNoLimit;
  if (found) *found = 0;
  if (objective) *objective = kNoLimit;
  const double budget = heur_budget(env, c, id, r.state);
  // A refused run touches no counter, so refusals do not lower the success weight.
  if (budget <= 0) {
    if (env->mip->POOL_GAP_CUTOFF == 1) return heur_stop_status(env, r.lp, r.state, r.ctx);
    return 0;
  }
  limit_frame frame(env);
  if (frame.push(budget)) return VNTERR_NO_MEMORY;
  const uint64_t t0 = env_clock(env)->count;
  int st = 0;
  if (heurfn fn = heur_function(id)) st = fn(r, &fnd, &obj);
  if (!fnd) obj = kNoLimit;
  // Normal ends and budget stops are counted; after an error or another stop status the counters
  // stay as they were.
  if (st == 0 || env_is_dettime_stop(st)) {
    const uint64_t elapsed = env_clock(env)->count - t0;
    if (c) {
      counters_lock g(c);
      // Identifiers start at 2, so id and 0 are different slots and the totals gain each run once.
      // A run without a solution that used no ticks is not held against the heuristic.
      for (int slot : {id, 0}) {
        if (fnd)
          c->success[slot] += 1;
        else if (elapsed != 0)
          c->fruitless[slot] += 1;
        c->ticks[slot] += int64_t(elapsed);
      }
    }
    // Using up the budget is a normal end of a heuristic and must not stop the search.
    st = 0;
    if (fnd) {
      st = heur_found_status(r, obj);
    } else if (env->mip->POOL_GAP_CUTOFF == 1) {
      st = heur_stop_status(env, r.lp, r.state, r.ctx);
    }
  }
  if (found) *found = fnd;
  if (objective) *objective = obj;
  // The status calls above still run inside the budget frame, so a deterministic-time stop coming
  // from them is dropped too.
  if (env_is_dettime_stop(st)) st = 0;
  return st;
}

}  // namespace

int heur_run(heurcounters *c, int id, heurrun &r, int *found, double *objective) {
  // The order matters: on return the budget frame is popped, so polish_after_time sees the limits
  // of the search and not those of the heuristic.
  const int st = heur_run_framed(c, id, r, found, objective);
  polish_after_time(r);
  return st;
}
