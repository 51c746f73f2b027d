// Callback registration, the environment lock around user callbacks and the
// dispatch of VNTgetcallbackinfo.
#include "base/env_callback.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/mt/mt.h"
#include "base/mt/thr.h"
#include "base/param.h"

namespace {

// ---- information codes: types and the codes each where-from serves ----

constexpr int CBINFO_MAXCODE = 142;

constexpr std::array<char, CBINFO_MAXCODE + 1> cbinfo_make_types() {
  std::array<char, CBINFO_MAXCODE + 1> t{};
#define VNT_CBWHERE(name, code)
#define VNT_CBINFO(name, code, type) t[code] = #type[0];
#include "vanto/vanto_callback.def"
#undef VNT_CBWHERE
#undef VNT_CBINFO
  return t;
}
constexpr auto cbinfo_types = cbinfo_make_types();

// Where-from groups.
enum cb_group { G_NONE, G_PRIMAL, G_DUAL, G_NET, G_CROSS, G_BAR, G_PRESOLVE, G_QPSIMPLEX, G_TUNING, G_MIP };

constexpr cb_group cb_group_of(int wherefrom) {
  switch (wherefrom) {
    case VNT_CALLBACK_PRIMAL: return G_PRIMAL;
    case VNT_CALLBACK_DUAL: return G_DUAL;
    case VNT_CALLBACK_NETWORK: return G_NET;
    case VNT_CALLBACK_PRIMAL_CROSSOVER:
    case VNT_CALLBACK_DUAL_CROSSOVER: return G_CROSS;
    case VNT_CALLBACK_BARRIER:
    case VNT_CALLBACK_QPBARRIER: return G_BAR;
    case VNT_CALLBACK_PRESOLVE: return G_PRESOLVE;
    case VNT_CALLBACK_QPSIMPLEX: return G_QPSIMPLEX;
    case VNT_CALLBACK_TUNING: return G_TUNING;
    default:
      return wherefrom >= VNT_CALLBACK_MIP && wherefrom <= VNT_CALLBACK_MIP_INCUMBENT_USERSOLN &&
                     wherefrom != VNT_CALLBACK_MIP_DELETENODE
                 ? G_MIP
                 : G_NONE;
  }
}

struct cb_served_row {
  cb_group group;
  std::array<uint8_t, 12> codes;  // 0 ends the list
};
constexpr cb_served_row cb_served_lp[] = {
    {G_PRIMAL,
     {VNT_CALLBACK_INFO_PRIMAL_OBJ, VNT_CALLBACK_INFO_PRIMAL_INFMEAS, VNT_CALLBACK_INFO_DUAL_INFMEAS,
      VNT_CALLBACK_INFO_PRIMAL_FEAS, VNT_CALLBACK_INFO_ITCOUNT, VNT_CALLBACK_INFO_USER_PROBLEM,
      VNT_CALLBACK_INFO_ENDTIME, VNT_CALLBACK_INFO_ITCOUNT_LONG}},
    {G_DUAL,
     {VNT_CALLBACK_INFO_DUAL_OBJ, VNT_CALLBACK_INFO_PRIMAL_INFMEAS, VNT_CALLBACK_INFO_DUAL_INFMEAS,
      VNT_CALLBACK_INFO_DUAL_FEAS, VNT_CALLBACK_INFO_ITCOUNT, VNT_CALLBACK_INFO_USER_PROBLEM, VNT_CALLBACK_INFO_ENDTIME,
      VNT_CALLBACK_INFO_ITCOUNT_LONG}},
    {G_NET,
     {VNT_CALLBACK_INFO_PRIMAL_OBJ, VNT_CALLBACK_INFO_PRIMAL_INFMEAS, VNT_CALLBACK_INFO_PRIMAL_FEAS,
      VNT_CALLBACK_INFO_ITCOUNT, VNT_CALLBACK_INFO_ENDTIME, VNT_CALLBACK_INFO_ITCOUNT_LONG}},
    {G_CROSS,
     {VNT_CALLBACK_INFO_CROSSOVER_PPUSH, VNT_CALLBACK_INFO_CROSSOVER_PEXCH, VNT_CALLBACK_INFO_CROSSOVER_DPUSH,
      VNT_CALLBACK_INFO_CROSSOVER_DEXCH, VNT_CALLBACK_INFO_CROSSOVER_SBCNT, VNT_CALLBACK_INFO_USER_PROBLEM,
      VNT_CALLBACK_INFO_ENDTIME, VNT_CALLBACK_INFO_CROSSOVER_PPUSH_LONG, VNT_CALLBACK_INFO_CROSSOVER_PEXCH_LONG,
      VNT_CALLBACK_INFO_CROSSOVER_DPUSH_LONG, VNT_CALLBACK_INFO_CROSSOVER_DEXCH_LONG}},
    {G_BAR,
     {VNT_CALLBACK_INFO_PRIMAL_OBJ, VNT_CALLBACK_INFO_DUAL_OBJ, VNT_CALLBACK_INFO_PRIMAL_INFMEAS,
      VNT_CALLBACK_INFO_DUAL_INFMEAS, VNT_CALLBACK_INFO_PRIMAL_FEAS, VNT_CALLBACK_INFO_DUAL_FEAS,
      VNT_CALLBACK_INFO_ITCOUNT, VNT_CALLBACK_INFO_USER_PROBLEM, VNT_CALLBACK_INFO_ENDTIME,
      VNT_CALLBACK_INFO_ITCOUNT_LONG}},
    {G_PRESOLVE,
     {VNT_CALLBACK_INFO_PRESOLVE_ROWSGONE, VNT_CALLBACK_INFO_PRESOLVE_COLSGONE, VNT_CALLBACK_INFO_PRESOLVE_AGGSUBST,
      VNT_CALLBACK_INFO_PRESOLVE_COEFFS, VNT_CALLBACK_INFO_USER_PROBLEM, VNT_CALLBACK_INFO_ENDTIME,
      VNT_CALLBACK_INFO_PRESOLVE_AGGSUBST_LONG, VNT_CALLBACK_INFO_PRESOLVE_COEFFS_LONG}},
    {G_QPSIMPLEX,
     {VNT_CALLBACK_INFO_PRIMAL_OBJ, VNT_CALLBACK_INFO_DUAL_OBJ, VNT_CALLBACK_INFO_PRIMAL_INFMEAS,
      VNT_CALLBACK_INFO_DUAL_INFMEAS, VNT_CALLBACK_INFO_PRIMAL_FEAS, VNT_CALLBACK_INFO_DUAL_FEAS,
      VNT_CALLBACK_INFO_ITCOUNT, VNT_CALLBACK_INFO_USER_PROBLEM, VNT_CALLBACK_INFO_ENDTIME,
      VNT_CALLBACK_INFO_ITCOUNT_LONG}},
    {G_TUNING, {VNT_CALLBACK_INFO_TUNING_PROGRESS, VNT_CALLBACK_INFO_ENDTIME}},
};

constexpr bool cb_mip_code(int which) {
  return which == VNT_CALLBACK_INFO_USER_PROBLEM || which == VNT_CALLBACK_INFO_ENDTIME ||
         (which >= VNT_CALLBACK_INFO_BEST_INTEGER && which <= VNT_CALLBACK_INFO_KAPPA_ATTENTION) ||
         (which >= VNT_CALLBACK_INFO_NODE_COUNT_LONG && which <= VNT_CALLBACK_INFO_MIP_ITERATIONS_LONG);
}

constexpr bool cb_served(int wherefrom, int which) {
  cb_group g = cb_group_of(wherefrom);
  if (g == G_NONE || which < 1 || which > CBINFO_MAXCODE || cbinfo_types[which] == 0) return false;
  if (g == G_MIP) return cb_mip_code(which);
  for (const cb_served_row &r : cb_served_lp)
    if (r.group == g)
      for (uint8_t c : r.codes)
        if (c == which) return true;
  return false;
}
static_assert(cb_served(VNT_CALLBACK_PRIMAL, VNT_CALLBACK_INFO_ITCOUNT) &&
              !cb_served(VNT_CALLBACK_PRIMAL, VNT_CALLBACK_INFO_DUAL_OBJ) &&
              cb_served(VNT_CALLBACK_QPSIMPLEX, VNT_CALLBACK_INFO_PRIMAL_INFMEAS) &&
              !cb_served(VNT_CALLBACK_MIP_DELETENODE, VNT_CALLBACK_INFO_BEST_INTEGER));
static_assert(cb_served(VNT_CALLBACK_MIP, VNT_CALLBACK_INFO_MIP_ITERATIONS_LONG) && !cb_served(VNT_CALLBACK_MIP, 133) &&
              !cb_served(VNT_CALLBACK_NETWORK, VNT_CALLBACK_INFO_USER_PROBLEM) &&
              cb_served(VNT_CALLBACK_TUNING, VNT_CALLBACK_INFO_ENDTIME));

// From an informational callback (the handle check gives 1804) only these
// where-froms and codes are answered.
constexpr bool cb_info_allowed(int wherefrom, int which) {
  bool wf = wherefrom == VNT_CALLBACK_MIP ||
            (wherefrom >= VNT_CALLBACK_MIP_PROBE && wherefrom <= VNT_CALLBACK_MIP_INCUMBENT_NODESOLN) ||
            wherefrom == VNT_CALLBACK_MIP_INCUMBENT_HEURSOLN || wherefrom == VNT_CALLBACK_MIP_INCUMBENT_USERSOLN;
  bool code = which == VNT_CALLBACK_INFO_ENDTIME ||
              (which >= VNT_CALLBACK_INFO_BEST_INTEGER && which <= VNT_CALLBACK_INFO_MY_THREAD_NUM) ||
              (which >= VNT_CALLBACK_INFO_MIP_REL_GAP && which <= VNT_CALLBACK_INFO_KAPPA_ATTENTION) ||
              (which >= VNT_CALLBACK_INFO_NODE_COUNT_LONG && which <= VNT_CALLBACK_INFO_MIP_ITERATIONS_LONG);
  return wf && code;
}

// ---- the calling thread's callbacks ----
// Per-thread infrastructure, the callback bookkeeping of the calling thread
// (for the queries and checks of the calls made from it):
//   sources        the callback data records open on this thread, which a
//                  callback's queries find by their address;
//   usercallbacks  the depth of user callbacks running on this thread
//                  (env_lock to env_unlock);
//   optimizerruns  the busy scopes open on it (the optimizers it runs);
//   livecb         the callback data of the MIP control callback running on
//                  it (cb_live_swap);
//   infodepth      the depth of informational callbacks it is inside.
struct cbthread {
  cbinfo_source *sources = nullptr;
  int usercallbacks = 0;
  int optimizerruns = 0;
  const void *livecb = nullptr;
  int infodepth = 0;
};
thread_local cbthread t_cb;

const cbinfo_source *cbinfo_find(const void *cbdata) {
  if (!cbdata) return nullptr;
  for (const cbinfo_source *s = t_cb.sources; s; s = s->outer)
    if (s->cbdata == cbdata) return s;
  return nullptr;
}

// ---- callback slots ----
enum cb_slot_kind { CB_LP, CB_TUNING, CB_INFO, CB_MIP, CB_NET, CB_PROF };

param_cbslot *cb_slot(const vntenv *env, cb_slot_kind k) {
  switch (k) {
    case CB_LP: return &env->gen->lpcb;
    case CB_TUNING: return &env->gen->tuningcb;
    case CB_PROF: return &env->gen->profcb;
    case CB_INFO: return &env->mip->infocb;
    case CB_MIP: return &env->mip->mipcb;
    case CB_NET: return &env->net->netcb;
  }
  return nullptr;
}

template <cb_slot_kind K, class F> int cb_set(vntenv *env, F fn, void *handle) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  param_cbslot *s = cb_slot(env, K);
  s->func = reinterpret_cast<void *>(fn);
  s->handle = handle;
  return f.ret(0);
}

template <cb_slot_kind K, class F> int cb_get(const vntenv *env, F *fn_p, void **handle_p) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  const param_cbslot *s = cb_slot(env, K);
  if (fn_p) *fn_p = reinterpret_cast<F>(s->func);
  if (handle_p) *handle_p = s->handle;
  return f.ret(0);
}

int cb_call(vntenv *env, cb_slot_kind k, void *cbdata, int wherefrom) {
  const param_cbslot *s = cb_slot(env, k);
  if (s->func) {
    auto fn = reinterpret_cast<VNTCALLBACKFUNC>(s->func);
    env_lockguard g;
    env_lock(&g, env);
    int r = fn(env, cbdata, wherefrom, s->handle);
    env_unlock(&g);
    if (r) return ABORT_USER;
  }
  return env_check_abort(env);
}

// ---- the value of one information code ----
int cbinfo_write(vntenv *env, const cbinfo_source *src, int wherefrom, int which, void *result) {
  const char type = cbinfo_types[which];
  if (which == VNT_CALLBACK_INFO_USER_PROBLEM) {
    *static_cast<VNTLPptr *>(result) = src->problem;
    return 0;
  }
  if (which == VNT_CALLBACK_INFO_ENDTIME && wherefrom != VNT_CALLBACK_TUNING) {
    *static_cast<double *>(result) = env_get_deadline(src->workenv ? src->workenv : env);
    return 0;
  }
  cbinfo_value v;
  if (int st = src->value(src, wherefrom, which, &v)) return st;
  switch (type) {
    case 'D': {
      double x = v.x;
      if (cb_group_of(wherefrom) == G_MIP) {
        const double s = src->sense < 0 ? -1.0 : 1.0;
        switch (which) {
          case VNT_CALLBACK_INFO_BEST_INTEGER:  // none yet: s x 1e75
          case VNT_CALLBACK_INFO_CUTOFF: x = s * (v.present ? v.x : 1e75); break;
          case VNT_CALLBACK_INFO_BEST_REMAINING: x = s * v.x; break;
          case VNT_CALLBACK_INFO_MIP_REL_GAP:  // 1e75 without an incumbent
            x = v.present ? v.x : 1e75;
            break;
          default: break;
        }
      }
      *static_cast<double *>(result) = x;
      return 0;
    }
    case 'L': *static_cast<int64_t *>(result) = v.count; return 0;
    case 'I': {
      int32_t n = 0;
      int st = util_long_to_int(v.count, &n);
      *static_cast<int32_t *>(result) = n;
      // The MIP iteration count is clamped without a status.
      return which == VNT_CALLBACK_INFO_MIP_ITERATIONS ? 0 : st;
    }
    default: return VNTERR_BAD_ARGUMENT;
  }
}

}  // namespace

char cbinfo_type(int which) { return (which < 0 || which > CBINFO_MAXCODE) ? 0 : cbinfo_types[which]; }
int cbinfo_served(int wherefrom, int which) { return cb_served(wherefrom, which) ? 1 : 0; }

void cbinfo_push(cbinfo_source *src) {
  src->outer = t_cb.sources;
  t_cb.sources = src;
}

void env_info_callback_thread(int inside) { t_cb.infodepth += inside ? 1 : -1; }

bool env_in_info_callback() { return t_cb.infodepth > 0; }

bool env_info_callback_refuses(int mark) { return mark == 1 || (mark == 2 && t_cb.infodepth > 0); }

const void *cb_live_swap(const void *cbdata) {
  const void *prev = t_cb.livecb;
  t_cb.livecb = cbdata;
  return prev;
}

bool cb_live_is(const void *cbdata) { return cbdata && cbdata == t_cb.livecb; }

void cbinfo_pop(cbinfo_source *src) {
  // Sources leave in the reverse order of their arrival; a source that is not
  // on top is unlinked wherever it is so that the list stays sound.
  for (cbinfo_source **pp = &t_cb.sources; *pp; pp = &(*pp)->outer) {
    if (*pp == src) {
      *pp = src->outer;
      break;
    }
  }
  src->outer = nullptr;
}

namespace {

// The objects being optimized or handed to a running callback. Each mark
// carries the uses a callback may still make of its object; an object is
// marked once per optimizer call or callback that holds it. Entered and
// left once per optimizer call and user callback; read by the refusing
// entries, which the library's own threads pass without a look.
//
// A mark is entered and left by one thread (the scopes live on the stack),
// and the workers of a parallel search enter and leave marks for every node
// LP they solve: with one list for the process they met at its mutex every
// time. The marks are kept in shards chosen by the entering thread's
// identity, so that the threads of a search rarely share one, and whoever
// asks whether an object is held reads every shard, each under its own
// mutex.
struct busy_registry {
  struct mark {
    const void *object;
    unsigned allow;
  };
  static constexpr size_t SHARDS = 64;
  struct alignas(64) shard {
    std::mutex mutex;
    std::vector<mark> marks;
    std::atomic<size_t> count{0};
  };
  shard shards[SHARDS];

  // The calling thread's shard. Thread identities are the addresses of the
  // threads' records, aligned alike: their bits are mixed before the shard
  // is taken from the top ones.
  shard &own() {
    const uint64_t h = uint64_t(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    return shards[(h * 0x9E3779B97F4A7C15ull) >> 58];
  }

  void add(const void *p, unsigned allow) {
    shard &t = own();
    std::lock_guard<std::mutex> g(t.mutex);
    t.marks.push_back({p, allow});
    t.count.store(t.marks.size(), std::memory_order_release);
  }
  void remove(const void *p, unsigned allow) {
    shard &t = own();
    std::lock_guard<std::mutex> g(t.mutex);
    for (size_t k = t.marks.size(); k-- > 0;)
      if (t.marks[k].object == p && t.marks[k].allow == allow) {
        t.marks[k] = t.marks.back();
        t.marks.pop_back();
        break;
      }
    t.count.store(t.marks.size(), std::memory_order_release);
  }
  // Whether p is marked, and the uses every one of its marks allows.
  bool holds(const void *p, unsigned *allow) {
    bool found = false;
    unsigned a = ~0u;
    for (shard &t : shards) {
      if (t.count.load(std::memory_order_acquire) == 0) continue;
      std::lock_guard<std::mutex> g(t.mutex);
      for (const mark &m : t.marks)
        if (m.object == p) {
          found = true;
          a &= m.allow;
        }
    }
    *allow = a;
    return found;
  }
};
static_assert(busy_registry::SHARDS == 64, "the shard is taken from the top six bits of the mixed identity");

busy_registry &busy() {
  static busy_registry *r = new busy_registry;  // lives until the process ends
  return *r;
}

const void *root_of(const vntenv *env) {
  int t = 0;
  return env_root(const_cast<vntenv *>(env), &t);
}

}  // namespace

cb_busy_scope::cb_busy_scope(const vntenv *env, const void *object) noexcept
    : root_(env ? root_of(env) : nullptr), object_(object), depth_(t_cb.usercallbacks) {
  bool root_marked = false;
  try {
    if (root_) busy().add(root_, 0);
    root_marked = root_ != nullptr;
    if (object_) busy().add(object_, 0);
  } catch (...) {
    // Without memory for the mark the run goes on unmarked.
    if (root_marked) busy().remove(root_, 0);
    root_ = object_ = nullptr;
  }
  t_cb.usercallbacks = 0;
  ++t_cb.optimizerruns;
}

cb_busy_scope::~cb_busy_scope() {
  --t_cb.optimizerruns;
  t_cb.usercallbacks = depth_;
  if (object_) busy().remove(object_, 0);
  if (root_) busy().remove(root_, 0);
}

cb_reach_scope::cb_reach_scope(std::array<const void *, MAXOBJECTS> objects,
                               std::array<unsigned, MAXOBJECTS> allow) noexcept {
  for (int k = 0; k < MAXOBJECTS; ++k) {
    if (!objects[k]) continue;
    try {
      busy().add(objects[k], allow[k]);
      objects_[k] = objects[k];
      allow_[k] = allow[k];
    } catch (...) {
      // Without memory for the mark the callback runs with the object
      // unmarked (the marks of the optimizer still hold).
    }
  }
}

cb_reach_scope::~cb_reach_scope() {
  for (int k = 0; k < MAXOBJECTS; ++k)
    if (objects_[k]) busy().remove(objects_[k], allow_[k]);
}

int cb_refuse_busy(const vntenv *env, const void *object, cb_use use) {
  const bool in_callback = t_cb.usercallbacks > 0;
  // The optimizer's own work on its thread and on the pool's threads.
  if (!in_callback && (t_cb.optimizerruns > 0 || mt_thread_in_pool())) return 0;
  const void *p = object ? object : (env ? root_of(env) : nullptr);
  unsigned allow = 0;
  if (!p || !busy().holds(p, &allow)) return 0;
  // What a callback's marks allow, only that callback may do.
  if (in_callback && (allow & unsigned(use))) return 0;
  return VNTERR_IN_INFOCALLBACK;
}

bool cb_foreign_to_busy(const vntenv *env) {
  if (t_cb.usercallbacks > 0 || t_cb.optimizerruns > 0 || mt_thread_in_pool() || !env) return false;
  unsigned allow = 0;
  return busy().holds(root_of(env), &allow);
}

cb_library_scope::cb_library_scope() noexcept : depth_(t_cb.usercallbacks) {
  t_cb.usercallbacks = 0;
  ++t_cb.optimizerruns;
}

cb_library_scope::~cb_library_scope() {
  --t_cb.optimizerruns;
  t_cb.usercallbacks = depth_;
}

int cb_in_user_callback() { return t_cb.usercallbacks > 0 ? 1 : 0; }

cb_user_call_scope::cb_user_call_scope() noexcept { ++t_cb.usercallbacks; }
cb_user_call_scope::~cb_user_call_scope() { --t_cb.usercallbacks; }

void env_lock(env_lockguard *g, vntenv *env) {
  ++t_cb.usercallbacks;
  g->env = env;
  g->savedclock = env->ticks ? env->ticks->current : nullptr;
  g->notlocked = 1;
  if (env->cblock) {
    pthread_mutex_lock(env->cblock);
    g->notlocked = 0;
  }
}

void env_unlock(env_lockguard *g) {
  --t_cb.usercallbacks;
  vntenv *env = g->env;
  if (!g->notlocked) pthread_mutex_unlock(env->cblock);
  if (env->ticks && g->savedclock) env->ticks->current = g->savedclock;
}

// Clears the LP, profile, network, MIP and control callbacks (the
// informational and tuning callbacks stay). Returns 1 when any of them other
// than the profile callback was set.
int env_clear_callbacks(vntenv *env) {
  mipparams *mip = env->mip;
  const bool any = env->gen->lpcb.func || env->net->netcb.func || mip->mipcb.func || env_control_callbacks_set(env);
  env->gen->lpcb = env->gen->profcb = param_cbslot{};
  env->net->netcb = param_cbslot{};
  mip->mipcb = param_cbslot{};
  for (param_cbslot &s : mip->controlcb) s = param_cbslot{};
  return any ? 1 : 0;
}

bool env_control_callbacks_set(const vntenv *env) {
  if (!env || !env->mip) return false;
  for (const param_cbslot &s : env->mip->controlcb)
    if (s.func) return true;
  return false;
}

bool env_progress_reaches_user(const vntenv *env) {
  // One frame at most (a second one on the same environment is a solve the
  // search runs inside itself); on a child the library made, only a
  // worker's frame of a search that reaches the user.
  return env && env->mipframes <= 1 && (!env->libchild || env->userprogress);
}

bool env_progress_paced_by_ticks(const vntenv *env) {
  const thr_count_inputs in = thr_count_inputs_of(env);
  return !(thr_count_rule(&in, THR_USE_AVAILABLE, nullptr) > 1 && in.parallelmode == -1);
}

int cb_call_lp(vntenv *env, void *cbdata, int wherefrom) { return cb_call(env, CB_LP, cbdata, wherefrom); }
int cb_call_net(vntenv *env, void *cbdata, int wherefrom) { return cb_call(env, CB_NET, cbdata, wherefrom); }
int cb_call_tuning(vntenv *env, void *cbdata, int wherefrom) { return cb_call(env, CB_TUNING, cbdata, wherefrom); }

int cb_has_profile(const vntenv *env) { return env && env->gen && env->gen->profcb.func ? 1 : 0; }

int cb_profile_event(vntenv *env, int event) {
  if (!cb_has_profile(env)) return 0;
  const param_cbslot &s = env->gen->profcb;
  env_lockguard g;
  env_lock(&g, env);
  reinterpret_cast<VNTPROFCALLBACKFUNC>(s.func)(env, event, s.handle);
  env_unlock(&g);
  return 1;
}

extern "C" {

#define CB_ACCESSORS(lower, K)                                                                      \
  int VNTset##lower##callbackfunc(VNTENVptr env, VNTCALLBACKFUNC callback, void *cbhandle) {        \
    return cb_set<K>(env, callback, cbhandle);                                                      \
  }                                                                                                 \
  int VNTget##lower##callbackfunc(VNTCENVptr env, VNTCALLBACKFUNC *callback_p, void **cbhandle_p) { \
    return cb_get<K>(env, callback_p, cbhandle_p);                                                  \
  }
CB_ACCESSORS(lp, CB_LP)
CB_ACCESSORS(tuning, CB_TUNING)
CB_ACCESSORS(info, CB_INFO)
CB_ACCESSORS(mip, CB_MIP)
CB_ACCESSORS(net, CB_NET)
#undef CB_ACCESSORS

int VNTsetprofcallbackfunc(VNTENVptr env, VNTPROFCALLBACKFUNC callback, void *cbhandle) {
  return cb_set<CB_PROF>(env, callback, cbhandle);
}

int VNTgetcallbackinfo(VNTCENVptr cenv, void *cbdata, int wherefrom, int whichinfo, void *result_p) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env, api_frame::QUIET);
  const cbinfo_source *src = cbinfo_find(cbdata);
  // 1. Handle check with the problem the where-from works on.
  const vntlp *prob = nullptr;
  switch (cb_group_of(wherefrom)) {
    case G_PRIMAL:
    case G_DUAL:
    case G_CROSS:
    case G_BAR:
    case G_PRESOLVE:
    case G_QPSIMPLEX: prob = static_cast<const vntlp *>(cbdata); break;
    case G_MIP: prob = src ? src->problem : nullptr; break;
    default: break;
  }
  int st = env_check_handles(env, prob);
  if (st == VNTERR_IN_INFOCALLBACK && cb_info_allowed(wherefrom, whichinfo)) st = 0;
  if (st) return f.ret(st);
  // 2. Where-froms that are not served.
  if (cb_group_of(wherefrom) == G_NONE) return f.ret(VNTERR_BAD_ARGUMENT);
  // 3. The records the where-from needs.
  if (!src || !src->value) return f.ret(VNTERR_CALLBACK);
  if (src->check && (st = src->check(src, wherefrom)) != 0) return f.ret(st);
  // 4. Information codes that the where-from does not serve.
  if (!cb_served(wherefrom, whichinfo)) return f.ret(VNTERR_BAD_ARGUMENT);
  if (!result_p) return f.ret(VNTERR_NULL_POINTER);
  // The quadratic simplex keeps no infeasibility measures.
  if (wherefrom == VNT_CALLBACK_QPSIMPLEX &&
      (whichinfo == VNT_CALLBACK_INFO_PRIMAL_INFMEAS || whichinfo == VNT_CALLBACK_INFO_DUAL_INFMEAS))
    return f.ret(VNTERR_NOT_FOR_QP);
  // 5. The value.
  return f.run([&] { return cbinfo_write(env, src, wherefrom, whichinfo, result_p); });
}

}  // extern "C"
