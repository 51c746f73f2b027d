// The heuristics beside the root LP (heur_beforelp.h): the work ring, the
// start with the feasibility sub-MIP in the calling thread, the task loop,
// the work kinds and the join.
#include "heur/heur_beforelp.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_timer.h"
#include "genc/ind_rows.h"
#include "genc/ind_search.h"
#include "genc/ind_set.h"
#include "genc/mipext_cuts.h"
#include "heur/heur_implsub.h"
#include "heur/heur_mgr.h"
#include "heur/heur_steps.h"
#include "heur/heur_table.h"
#include "mip/mip_data.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_lpbounds.h"
#include "mip/mip_nodelog.h"
#include "mip/mip_nodelpbuild.h"
#include "mip/mip_pool.h"
#include "mip/mip_prop.h"
#include "mip/mip_rootsync.h"
#include "mip/mip_searchctx.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace heur_blp {

constexpr double kBlpNone = 1e75;
constexpr int64_t kBlpNoLimit = 9223372036800000000LL;
constexpr int kBlpMaxTasks = 4;

// A solution a task brought into the shared store: when, and its value
// (minimisation form). The join prints them in the order they came.
struct foundevent {
  double seconds;
  double objective;
};

struct taskrec;

}  // namespace heur_blp

using heur_blp::foundevent;
using heur_blp::kBlpMaxTasks;
using heur_blp::kBlpNoLimit;
using heur_blp::kBlpNone;
using heur_blp::taskrec;

// The run: the queue, the shared state, the tasks' records and their
// handles. The handle that heur_beforelp_start returns.
struct beforelptask {
  vntenv *env = nullptr;
  mtteam *team = nullptr;  // its ordered lock guards the queue and the shared store
  beforelpring ring{};
  int32_t busy = 0;
  std::vector<foundevent> events;
  mipstate *shared = nullptr;
  int n = 0;
  std::vector<taskrec> tasks;
  std::vector<mtteam *> handles;
  double start = 0;
  int display = 0;
  // The feasibility sub-MIP is the tasks' first kind (not run in the
  // calling thread): the join waits until it is done or every task ended
  // (counted under the team's ordered lock).
  bool feasqueued = false;
  bool feasdone = false;
  int32_t ended = 0;
  // The feasibility sub-MIP in the calling thread stored a solution.
  bool inlinefound = false;
  double inlineobj = kBlpNone;
  // What the tasks did, counted under the team's ordered lock and added to
  // the environment's figures at the join.
  int64_t tasksolutions = 0;
  int64_t kindruns[HEUR_BLP_KINDS] = {};
};
static_assert(HEUR_BLP_KINDS <= ENV_BLP_KINDS, "the environment's figures hold every kind of work");

namespace heur_blp {

struct taskrec {
  beforelptask *run = nullptr;
  vntenv *env = nullptr;      // the task's child environment
  vntlp *problem = nullptr;   // the task's copy of the problem (feasibility sub-MIPs)
  vntlp *work = nullptr;      // a second copy with MIP data, node LP and search context
  mipstate *state = nullptr;  // the task's light copy of the shared state
  int status = 0;
};

}  // namespace heur_blp

namespace {

void observe(vntenv *env, vntlp *lp, mipstate *s) {
  if (!env->blpobserver || !s || !s->incumbent) return;
  std::vector<double> x(size_t(std::max<int32_t>(s->incumbent->ncols, 1)));
  if (mip_incumbent_copy_x(s->incumbent, x.data(), util_detclock_default()) == 0)
    env->blpobserver(env, lp, x.data(), env->blpobserverdata);
}

double store_objective(const mipstate *s) {
  return s && s->incumbent ? mip_incumbent_objective(s->incumbent) : kBlpNone;
}

// The settings of an environment that a sub-MIP runs on beside the search:
// quiet, no callbacks, no pool, one thread, one sub-MIP level deeper.
void quiet_env(vntenv *child, const vntenv *parent) {
  env_clear_callbacks(child);
  child->mip->SOLNPOOLCAPACITY = -1;
  child->gen->SCRIND = 0;
  param_sync_screen(child);
  child->mip->MIPDISPLAY = 0;
  child->gen->THREADS = 1;
  child->submipdepth = parent->submipdepth + 1;
}

// The global bounds of the state (columns and rows) into the node LP of
// work; with indicator constraints, after the bounds that the fixed ones
// imply. 1001 when the work array cannot be had.
int install_global_bounds(vntenv *env, vntlp *work, mipstate *s) {
  indicatorset *set = work->lpdata->indicators;
  if (!set || set->count == 0) {
    mip_lp_set_bounds(env, work->companion, s->nrows, s->globallb, s->globalub);
    return 0;
  }
  const size_t len = size_t(std::max<int32_t>(s->ncols, 0)) + size_t(std::max<int32_t>(s->nrows, 0));
  std::vector<double> lb, ub;
  try {
    lb.assign(s->globallb, s->globallb + len);
    ub.assign(s->globalub, s->globalub + len);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  ind_apply_fixed(env, set, lb.data(), ub.data(), 1);
  mip_lp_set_bounds(env, work->companion, s->nrows, lb.data(), ub.data());
  return 0;
}

// The copy of problem with MIP data for the node-LP kinds: the state hung
// in, the node LP at the state's global bounds (with the implications of
// fixed indicator constraints), a search context, and the big-M rows of the
// indicator constraints with M at most 10000.
int prepare_work(vntenv *env, vntlp *problem, mipstate *state, double start, vntlp **work) {
  if (*work) return 0;
  int st = 0;
  vntlp *w = VNTcloneprob(env, problem, &st);
  if (!w) return st ? st : VNTERR_NO_MEMORY;
  *work = w;
  if (!mipdata_ensure(env, w, &st)) return st ? st : VNTERR_NO_MEMORY;
  if (w->mip->state && w->mip->state != state) mip_state_destroy(env, &w->mip->state);
  w->mip->state = state;
  if ((st = mipdata_build_node_lp(env, w))) return st;
  if (!w->companion) return VNTERR_NO_MEMORY;
  if ((st = install_global_bounds(env, w, state))) return st;
  if ((st = mipdata_searchctx_create(env, w))) return st;
  w->mip->searchctx->start_time = start;
  const indicatorset *set = w->lpdata->indicators;
  if (set && set->count > 0 && (st = ind_add_bigm_rows(env, set, w->companion, 10000.0))) return st;
  return 0;
}

bool zero_objective_binary(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  if (!d->ctype) return false;
  for (int32_t j = 0; j < d->ncols; ++j)
    if (d->ctype[j] != 'B' || std::fabs(d->obj[j]) > 1e-10) return false;
  return d->ncols > 0;
}

void free_work(taskrec &t) { heur_beforelp_work_free(t.env, &t.work); }

// Moves the better incumbent between the task's store and the shared one
// (the task's former incumbents go to the shared list); under the ordered
// lock.
void sync_stores(taskrec &t) {
  vntenv *env = t.env;
  incumbentstore *own = t.state->incumbent, *sh = t.run->shared->incumbent;
  if (!own || !sh) return;
  mip_incumbent_merge(own, sh, env, nullptr);
  mip_incumbent_refresh(own, sh, env, nullptr);
}

// From its second kind of work on, a task's clock counts the work twice
// over (one step more of clock shift). The heuristics charge fewer ticks
// per second than the root LP that the calling thread solves meanwhile (on
// cap6000 a rounding heuristic about 1.1 ns a tick, the root LP about 0.5),
// and the join comes in tick order: the calling thread sleeps until the task
// clocks reach its own, 20 ms of a 0.2 s solve there, 7 ms with the doubled
// count. The first kind keeps the plain count, so that a short root LP
// still gets what it brings (on pp08a the improvement of the first
// incumbent, lost when the whole task counts twice over: 352 nodes against
// 382). What the tasks find is taken in tick order either way.
void count_twice_over(vntenv *env) {
  detclock *c = env_clock(env);
  if (!detclock_is_dummy(c)) c->shift += 1;
}

// Takes the team's ordered lock until `ready` holds under it; returns true
// with the lock held, false when the lock is refused (the signal). While
// not ready, this thread is idle: its clock moves on by doubling steps
// (deterministically), and in an opportunistic run the processor goes to
// the others.
template <class Ready> bool ordered_wait(vntenv *env, mtteam *team, bool deterministic, Ready ready) {
  uint64_t w = 1;
  for (;;) {
    if (thr_lock_ordered(env, team)) return false;
    if (ready()) return true;
    thr_unlock_ordered(env, team);
    env_charge(env, w);
    if (w < (uint64_t(1) << 31)) w *= 2;
    if (!deterministic) sched_yield();
  }
}

int task_body(vntenv *env, void *data) {
  taskrec &t = *static_cast<taskrec *>(data);
  beforelptask &q = *t.run;
  const bool deterministic = thr_deterministic_team(env) != 0;
  int st = 0;
  bool twice = false;
  for (;;) {
    const double before = store_objective(t.state);
    // Wait while the ring is empty but another task may still queue work.
    int kind = HEUR_BLP_END;
    const bool signalled = !ordered_wait(env, q.team, deterministic,
                                         [&] { return q.ring.head < q.ring.tail || q.busy <= 0; });
    if (!signalled) {
      kind = heur_blp_ring_take(&q.ring);
      if (kind != HEUR_BLP_END) {
        ++q.busy;
        ++q.kindruns[kind];
      }
      thr_unlock_ordered(env, q.team);
    }
    if (signalled || kind == HEUR_BLP_END) break;
    int limited = 0;
    st = heur_beforelp_work(q.start, t.env, t.problem, t.state, kind, &limited, &t.work);
    if (!twice) {
      count_twice_over(env);
      twice = true;
    }
    const double after = store_objective(t.state);
    const bool locked = thr_lock_ordered(env, q.team) == 0;
    if (locked) {
      if (!st) {
        const double h = store_objective(q.shared);
        if (before > after || before != h) sync_stores(t);
        if (h > after) {
          ++q.tasksolutions;
          heur_blp_ring_push(&q.ring, HEUR_BLP_IMPROVE);
          if (q.display > 1) q.events.push_back({util_time(env) - q.start, after});
        }
        if (kind == HEUR_BLP_FEAS && limited) heur_blp_ring_push(&q.ring, HEUR_BLP_FEAS_FULL);
      }
      if (kind == HEUR_BLP_FEAS) q.feasdone = true;
      --q.busy;
      thr_unlock_ordered(env, q.team);
    }
    // A stop by the signal is no failure of the task.
    if (!locked) break;
    if (st) break;
  }
  if (thr_lock_ordered(env, q.team) == 0) {
    ++q.ended;
    thr_unlock_ordered(env, q.team);
  }
  free_work(t);
  t.status = st;
  return 0;
}

// Frees what the run holds (also a run that started no task).
void free_run(vntenv *env, beforelptask *run) {
  detclock *own = env->ticks->current;
  env->ticks->current = util_detclock_default();
  for (taskrec &t : run->tasks) {
    free_work(t);
    if (t.state) mip_state_destroy(t.env, &t.state);
    if (t.problem) VNTfreeprob(t.env, &t.problem);
    if (t.env) VNTfreeparenv(env, &t.env);
  }
  if (run->shared) mip_state_destroy(env, &run->shared);
  env->ticks->current = own;
  delete run;
}

// Whether the tasks may run for the problem lp (orig: the user's problem).
bool tasks_allowed(vntenv *env, vntlp *orig, vntlp *lp, mipstate *s) {
  if (env->submipdepth > 0) return false;
  if (mipext_count_lazy(lp) > 0 || (orig && mipext_count_lazy(orig) > 0)) return false;
  const param_cbslot *cb = env->mip->controlcb;
  if (cb[PARAM_CB_CUT].func && !pre_dual_reductions_allowed(env)) return false;
  if (cb[PARAM_CB_LAZY].func || cb[PARAM_CB_INCUMBENT].func) return false;
  if (prob_is_qcp(lp) || (orig && prob_is_qcp(orig))) return false;
  if (!s || !s->incumbent || mip_incumbent_pool_cutoff(s->incumbent) < kBlpNone) return false;
  if (env->mip->HEURFREQ < 0) return false;
  const lpdata *d = lp->lpdata;
  if (d->sos && VNTgetnumsos(env, lp) > 0) return false;
  bool integer = false;
  const char *ct = s->ctype ? s->ctype : d->ctype;
  for (int32_t j = 0; ct && j < d->ncols && !integer; ++j) integer = ct[j] != 'C';
  if (!integer || !prob_is_milp_type(lp)) return false;
  if (mip_problem_has_incumbent(lp) || (orig && mip_problem_has_incumbent(orig))) return false;
  return lp->presolve == nullptr;
}

// A child environment of env with a copy of lp in it, for a sub-MIP beside
// the search.
int make_child(vntenv *env, vntlp *lp, vntenv **child, vntlp **copy) {
  int st = 0;
  *copy = nullptr;
  *child = env_clone_child(env, &st);
  if (!*child) return st ? st : VNTERR_NO_MEMORY;
  quiet_env(*child, env);
  *copy = VNTcloneprob(*child, lp, &st);
  if (!*copy) {
    VNTfreeparenv(env, child);
    return st ? st : VNTERR_NO_MEMORY;
  }
  return 0;
}

}  // namespace

// ---- one kind of work -------------------------------------------------------------------

int heur_beforelp_work(double start, vntenv *env, vntlp *problem, mipstate *state, int kind, int *nodelimflag,
                       vntlp **work) {
  *nodelimflag = 0;
  if (kind == HEUR_BLP_FEAS || kind == HEUR_BLP_FEAS_FULL)
    return heur_feas_submip(env, problem, state, kind == HEUR_BLP_FEAS ? 1 : kBlpNoLimit, nodelimflag);
  if (kind != HEUR_BLP_IMPROVE && kind != HEUR_BLP_ROUND_LOW && kind != HEUR_BLP_ROUND_UP && kind != HEUR_BLP_IMPLSUB)
    return 0;
  if (kind == HEUR_BLP_IMPLSUB && !zero_objective_binary(problem)) return 0;
  if (kind == HEUR_BLP_IMPROVE && !(state->incumbent && mip_incumbent_has_x(state->incumbent))) return 0;
  if (int st = prepare_work(env, problem, state, start, work)) return st;
  vntlp *w = *work;
  // The rounding heuristics read the row impacts of the state, which a
  // state copied before the root has not yet got.
  if (kind == HEUR_BLP_ROUND_LOW || kind == HEUR_BLP_ROUND_UP)
    if (int st = mipbr_prop_setup(env, w, state)) return st;
  // The heuristics' context: the problem with its node LP, the state and
  // the search context, no node.
  heurrun r{};
  r.env = env;
  r.lp = w;
  r.nodelp = w->companion;
  r.state = state;
  r.ctx = w->mip->searchctx;
  r.node = nullptr;
  r.pointidx = -1;
  int found = 0, st = 0;
  double z = kBlpNone;
  switch (kind) {
    case HEUR_BLP_IMPROVE: {
      const int32_t n = w->lpdata->ncols;
      std::vector<double> x;
      try {
        x.assign(size_t(std::max<int32_t>(n, 1)), 0.0);
      } catch (...) {
        return VNTERR_NO_MEMORY;
      }
      if ((st = mip_incumbent_copy_x(state->incumbent, x.data(), env_clock(env)))) return st;
      int accept = 0;
      st = heur_try_point(r, x.data(), 0, 0, nullptr, 0, nullptr, nullptr, &found, &accept, &z, 0);
      break;
    }
    case HEUR_BLP_ROUND_LOW: st = heur_round_from_start(r, -1, &found, &z, 0, -1); break;
    case HEUR_BLP_ROUND_UP: st = heur_round_from_start(r, 1, &found, &z, 0, -1); break;
    default: st = heur_implication_submip(r, &found, &z, 0); break;
  }
  // The node LP back at the global bounds for the next kind.
  if (int e = install_global_bounds(env, w, state)) return st ? st : e;
  return st;
}

void heur_beforelp_work_free(vntenv *env, vntlp **work) {
  if (!*work) return;
  if ((*work)->mip) (*work)->mip->state = nullptr;
  VNTfreeprob(env, work);
}

// ---- the ring ---------------------------------------------------------------------------

void heur_blp_ring_init(beforelpring *q, int ntasks) {
  *q = beforelpring{};
  // Room for every kind at once: a kind is never pushed out of the ring
  // while its queued flag stays set.
  q->cap = std::max(2 * ntasks + 2, int(HEUR_BLP_KINDS));
  q->head = q->tail = q->cap;
}

void heur_blp_ring_push(beforelpring *q, int kind) {
  if (kind < 0 || kind >= HEUR_BLP_KINDS || q->queued[kind]) return;
  const int32_t cap = q->cap;
  if (q->tail >= q->head + cap) return;  // cannot happen: at most one entry per kind
  q->tail += 1;
  if (q->head > 2 * cap) {
    q->head -= cap;
    q->tail -= cap;
  }
  int32_t p = q->tail - 1;
  while (p > q->head && q->ring[(p - 1) % cap] > kind) {
    q->ring[p % cap] = q->ring[(p - 1) % cap];
    --p;
  }
  q->ring[p % cap] = kind;
  q->queued[kind] = 1;
}

int heur_blp_ring_take(beforelpring *q) {
  if (q->head >= q->tail) return HEUR_BLP_END;
  const int kind = q->ring[q->head % q->cap];
  q->head += 1;
  q->queued[kind] = 0;
  return kind;
}

// ---- start and join ---------------------------------------------------------------------

int heur_beforelp_start(vntenv *env, vntlp *orig, vntlp *lp, beforelptask **handle, double starttime) {
  *handle = nullptr;
  mipstate *s = lp && lp->mip ? lp->mip->state : nullptr;
  if (env->beforelp_off || !tasks_allowed(env, orig, lp, s)) return 0;
  beforelptask *run = new (std::nothrow) beforelptask;
  if (!run) return VNTERR_NO_MEMORY;
  run->env = env;
  run->start = starttime;
  run->display = env->mip->MIPDISPLAY;
  *handle = run;
  const int beside_root_heur = env->mip->BESIDE_ROOT_HEUR;
  const bool beside = beside_root_heur == 0 || beside_root_heur == 1 || beside_root_heur == 3;
  const int n = beside && env->member ? std::min(kBlpMaxTasks, mip_auxroot_count(env, lp, env->mip->STARTALG, 1)) : 0;
  // The feasibility sub-MIP with node limit 1 runs in the calling thread
  // before the root LP, on a copy in a child environment, when no task runs
  // beside the root LP or when a solution found stops the solve (the
  // solution limit). Otherwise it is the tasks' first kind of work, beside
  // the root LP: the join waits for it, and its solution reaches the search
  // there.
  const int phase = mip_populate_phase(env);
  const bool stops = env->mip->INTSOLLIM < 2 && env->mip->POLISHTIME <= 0 && !mip_polish_requested(env) && phase != 1 &&
                     phase != 2;
  int limited = 0;
  auto feas_inline = [&]() -> int {
    ++env->stats.beforelp.inlineruns;
    vntenv *child = nullptr;
    vntlp *copy = nullptr;
    int st = make_child(env, lp, &child, &copy);
    const double before = store_objective(s);
    if (!st) st = heur_feas_submip(child, copy, s, 1, &limited);
    if (copy) VNTfreeprob(child, &copy);
    if (child) VNTfreeparenv(env, &child);
    if (st) return st;
    const double after = store_objective(s);
    if (after < before) {
      observe(env, lp, s);
      run->inlinefound = true;
      run->inlineobj = after;
      if (run->display > 1 && s->nodelog)
        mip_nodelog_found_feasible(static_cast<const nodeloghandle *>(s->nodelog), lp->lpdata->objsen < 0 ? -1 : 1,
                                   starttime, after);
    }
    return 0;
  };
  const bool inline_feas = n <= 0 || stops;
  if (inline_feas) {
    if (int st = feas_inline()) {
      *handle = nullptr;
      delete run;
      return st;
    }
    // The solution limit is met.
    if (run->inlinefound && stops) return VNTMIP_SOL_LIM;
  }
  if (n <= 0) return 0;
  run->team = thr_member_team(static_cast<mtmember *>(env->member));
  // The rounding locks are built here once: the state copies read them
  // through the state's slot, and a task that built them itself would
  // charge its clock for them or not depending on the others' timing.
  int st = 0;
  if (!heur_state_locks(env, lp, s, &st) && st) return st;
  // The shared store: a light copy of the state with room for former
  // incumbents, no pool.
  {
    const int32_t cap = env->mip->SOLNPOOLCAPACITY;
    env->mip->SOLNPOOLCAPACITY = -1;
    run->shared = mip_state_clone(env, env, lp, s, MIP_COPY_LIGHT | MIP_COPY_NOCUTS, &st);
    env->mip->SOLNPOOLCAPACITY = cap;
  }
  if (!run->shared) return st ? st : VNTERR_NO_MEMORY;
  if (!run->shared->incumbent) return inline_feas ? 0 : feas_inline();
  if ((st = mip_incumbent_reserve_extra(run->shared->incumbent, 8, env_clock(env)))) return st;
  heur_blp_ring_init(&run->ring, n);
  if (!inline_feas) {
    heur_blp_ring_push(&run->ring, HEUR_BLP_FEAS);
    run->feasqueued = true;
  }
  if (mip_incumbent_exists(s->incumbent)) heur_blp_ring_push(&run->ring, HEUR_BLP_IMPROVE);
  if (limited) heur_blp_ring_push(&run->ring, HEUR_BLP_FEAS_FULL);
  heur_blp_ring_push(&run->ring, HEUR_BLP_ROUND_LOW);
  heur_blp_ring_push(&run->ring, HEUR_BLP_ROUND_UP);
  if (env->mip->IMPLICATION_SUBMIP != 0) heur_blp_ring_push(&run->ring, HEUR_BLP_IMPLSUB);
  // Every task's environment, problem copy and state copy are made here, so
  // that the problem and the shared state are read by this thread alone.
  try {
    run->tasks.resize(size_t(n));
    run->handles.assign(size_t(n), nullptr);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int i = 0; i < n; ++i) {
    taskrec &t = run->tasks[size_t(i)];
    t.run = run;
    if ((st = make_child(env, lp, &t.env, &t.problem))) return st;
    t.state = mip_state_clone(env, t.env, t.problem, run->shared, MIP_COPY_LIGHT | MIP_COPY_NOCUTS, &st);
    if (!t.state) return st ? st : VNTERR_NO_MEMORY;
  }
  // The tasks start in one deterministic section; one that cannot start
  // just does not run.
  thr_team_enter(env);
  for (int i = 0; i < n; ++i) {
    taskrec &t = run->tasks[size_t(i)];
    if (thr_spawn_task(env, task_body, t.env, &t, 1, 0, 0, &run->handles[size_t(i)]) == 0) {
      ++run->n;
      ++env->stats.beforelp.tasksstarted;
    } else
      run->handles[size_t(i)] = nullptr;
  }
  thr_team_leave(env);
  // No task started: the feasibility sub-MIP runs here after all.
  if (run->n == 0 && !inline_feas) return feas_inline();
  return 0;
}

int heur_beforelp_join(vntenv *env, vntlp *lp, beforelptask **handle) {
  beforelptask *run = *handle;
  if (!run) return 0;
  *handle = nullptr;
  int st = 0;
  std::vector<mtteam *> live;
  for (mtteam *h : run->handles)
    if (h) live.push_back(h);
  mipstate *s = lp && lp->mip ? lp->mip->state : nullptr;
  if (!live.empty()) {
    const double t0 = util_wall_time();
    // The feasibility sub-MIP that the calling thread left to the tasks is
    // not stopped by the signal: its solution is the one the calling
    // thread had before the root LP. The wait moves this thread's clock
    // on as an idle task's does, and its end comes in tick order.
    if (run->feasqueued && ordered_wait(env, run->team, thr_deterministic_team(env) != 0,
                                        [&] { return run->feasdone || run->ended >= run->n; }))
      thr_unlock_ordered(env, run->team);
    thr_signal_tasks(env, int(live.size()), live.data());
    for (mtteam *h : live) thr_wait_task(env, h);
    if (s) s->runrec.beforelpwait += util_wall_time() - t0;
  }
  beforelpstats &figures = env->stats.beforelp;
  figures.tasksolutions += run->tasksolutions;
  for (int k = 0; k < HEUR_BLP_KINDS; ++k) figures.kindruns[k] += run->kindruns[k];
  auto *log = s ? static_cast<nodeloghandle *>(s->nodelog) : nullptr;
  const int objsen = lp && lp->lpdata->objsen < 0 ? -1 : 1;
  const mipsearchctx *ctx = lp && lp->mip ? lp->mip->searchctx : nullptr;
  vntlp *nodelp = lp ? lp->companion : nullptr;
  auto solution_line = [&](double obj) -> int {
    if (!log || !nodelp) return 0;
    return mip_nodelog_solution_line(env, log, s, ctx, nodelp, nullptr, obj, 1, s->itcnt, 1);
  };
  if (run->inlinefound) st = solution_line(run->inlineobj);
  if (log && run->display > 1)
    for (const foundevent &e : run->events)
      mip_nodelog_found_feasible(log, objsen, util_time(env) - e.seconds, e.objective);
  incumbentstore *sh = run->shared ? run->shared->incumbent : nullptr;
  if (!st && s && s->incumbent && sh && mip_incumbent_exists(sh)) {
    const int32_t n = sh->ncols;
    std::vector<double> x;
    try {
      x.assign(size_t(std::max<int32_t>(n, 1)), 0.0);
    } catch (...) {
      st = VNTERR_NO_MEMORY;
    }
    auto offer = [&](double obj) -> int {
      mipoffer o{};
      o.lp = lp;
      o.pool = mip_pool_sink(s);
      o.obj = obj;
      o.run = s->runrec.run;
      o.nodenum = -1;
      o.source = HEUR_WHEREFROM;
      o.x = x.data();
      int accepted = 0;
      if (int e = mip_incumbent_offer(s->incumbent, env, o, &accepted)) return e;
      mip_incumbent_take_slot(s->incumbent, env, 0, nullptr);
      if (accepted && env->blpobserver) env->blpobserver(env, lp, x.data(), env->blpobserverdata);
      return accepted ? solution_line(obj) : 0;
    };
    for (int32_t i = mip_incumbent_num_extra(sh) - 1; !st && i >= 0; --i) {
      double obj = kBlpNone;
      if ((st = mip_incumbent_get_extra(sh, i, x.data(), &obj, env_clock(env)))) break;
      st = offer(obj);
    }
    if (!st && mip_incumbent_has_x(sh)) {
      const double obj = mip_incumbent_objective(sh);
      if (!(st = mip_incumbent_copy_x(sh, x.data(), env_clock(env)))) st = offer(obj);
    }
  }
  free_run(env, run);
  return st;
}

void heur_beforelp_set_observer(vntenv *env, heur_blp_observer fn, void *data) {
  env->blpobserver = fn;
  env->blpobserverdata = data;
}

void heur_beforelp_set_off(vntenv *env, bool off) { env->beforelp_off = off ? 1 : 0; }
