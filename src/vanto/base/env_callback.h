// User callbacks: the lock around every call, clearing for trial runs, and
// the sources of progress values that VNTgetcallbackinfo answers from.
//
// An optimizer calls a user callback like this:
//
//   cbinfo_source src{};            // describes where the values come from
//   src.cbdata = lp;                // the callback data handed to the user
//   src.problem = lp;
//   src.workenv = env;
//   src.value = primal_cbvalue;     // raw values of this optimizer
//   src.ctx = state;
//   cbinfo_scope scope(&src);       // known to VNTgetcallbackinfo meanwhile
//   if (int st = cb_call_lp(env, lp, VNT_CALLBACK_PRIMAL)) return st;
//
// cb_call_* take the environment lock around the call and return 13 when the
// callback asks to stop, otherwise the result of the abort test.
#pragma once
#include <array>
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;
struct vntlp;
struct detclock;

// ---- the environment lock around user callbacks ----
struct env_lockguard {
  vntenv *env;
  detclock *savedclock;  // the environment's current tick clock at env_lock
  int notlocked;         // 1 when the environment has no callback lock
};
// Fills the guard and takes the environment's callback lock when it has one.
void env_lock(env_lockguard *g, vntenv *env);

// The calling thread enters (1) or leaves (0) an informational callback.
void env_info_callback_thread(int inside);
// Whether the calling thread is inside an informational callback.
bool env_in_info_callback();
// Whether the root environment's informational-callback mark refuses the
// calling thread's calls (1804): mark 1 refuses every thread; mark 2, set
// by the search around its informational callback, refuses the thread
// inside the callback only, not the calls the search makes on its other
// threads meanwhile.
bool env_info_callback_refuses(int mark);
// Releases the lock taken by env_lock and restores the saved current clock.
void env_unlock(env_lockguard *g);

// Whether the MIP search running on env is the user's own search (or one of
// its workers), whose progress the user's MIP and informational callbacks
// are shown. The searches the library runs for its own ends (heuristic
// sub-MIPs, the tasks beside the root, the auxiliary root search, solves
// nested in the search on the same environment) are not: their objective,
// bound and node counts are those of another problem, and they run as the
// scheduling of their threads puts them. Decided by the solve frame of the
// search (mip_usercb_scope).
bool env_progress_reaches_user(const vntenv *env);
// Whether any control callback of the MIP search (branch, node, heuristic,
// cut, lazy, incumbent, ...) is set.
bool env_control_callbacks_set(const vntenv *env);
// Whether the long passes of the search (probing, the separators) pace the
// progress calls of the MIP and informational callbacks by the tick clock
// alone rather than also by the time since the last call: in every search
// but an opportunistic one on several threads, so that a repeat of the run
// calls them at the same points whatever the load of the machine.
bool env_progress_paced_by_ticks(const vntenv *env);

// ---- what the running optimizers work on ----
// While an optimizer runs, its problem (or network) and its root environment
// are marked as being optimized; while a user callback runs, so are the
// problems it can reach (cb_reach_scope). Such an object may be queried but
// not changed, freed, re-optimized or closed: the entries that would do so
// refuse with 1804 (cb_refuse_busy) when they are called from a user
// callback, or from a thread that does not run the optimizer (another thread
// of the user). Library code of the optimizer is not refused: the thread
// inside the busy scope and the threads of the pool run it. A busy scope
// also leaves the callback depth of its thread at zero while it lives, so
// that an optimizer the user starts from a callback (on another problem)
// runs like one started from outside.
class cb_busy_scope {
 public:
  // object may be null (tuning over files: the environment alone).
  cb_busy_scope(const vntenv *env, const void *object) noexcept;
  ~cb_busy_scope();
  cb_busy_scope(const cb_busy_scope &) = delete;
  cb_busy_scope &operator=(const cb_busy_scope &) = delete;

 private:
  const void *root_;
  const void *object_;
  int depth_;
};
// What a refused entry would do to an object. A callback that is handed a
// problem to work on (the node LP of a heuristic or solve callback) may do
// the uses its mark allows; everything else is refused.
enum cb_use : unsigned {
  CB_USE_CHANGE = 1u,  // any change, free, MIP optimization or close
  CB_USE_BOUNDS = 2u,  // column bound changes
  CB_USE_ROWS = 4u,    // rows appended
  CB_USE_SOLVE = 8u,   // a continuous optimization (and its start)
};
// Marks the problems a user callback can reach as busy while it runs; each
// with the uses (cb_use bits) it still allows from that callback. Null
// objects are skipped.
class cb_reach_scope {
 public:
  static constexpr int MAXOBJECTS = 3;
  cb_reach_scope(std::array<const void *, MAXOBJECTS> objects, std::array<unsigned, MAXOBJECTS> allow) noexcept;
  ~cb_reach_scope();
  cb_reach_scope(const cb_reach_scope &) = delete;
  cb_reach_scope &operator=(const cb_reach_scope &) = delete;

 private:
  const void *objects_[MAXOBJECTS] = {};
  unsigned allow_[MAXOBJECTS] = {};
};
// 1804 when `object` (with a null object, the root of env) is busy and the
// call comes from a user callback, where the object's marks do not allow
// `use`, or from a thread that runs neither the optimizer nor a pool job.
// Otherwise 0. Never prints.
int cb_refuse_busy(const vntenv *env, const void *object, cb_use use = CB_USE_CHANGE);
// Whether the calling thread is one that cb_refuse_busy refuses because it
// runs neither the optimizer of env's root nor a callback of it: another
// thread of the user, while that root is busy. Its refusals are returned,
// not reported: the report would use the environment's clocks and channels
// while the optimizer's threads use them.
bool cb_foreign_to_busy(const vntenv *env);
// Library work that an entry called from a user callback does on the
// search's own objects (a local cut entering the node LP): while the scope
// lives the calling thread runs no user callback, so the marks of the
// callback do not refuse it.
class cb_library_scope {
 public:
  cb_library_scope() noexcept;
  ~cb_library_scope();
  cb_library_scope(const cb_library_scope &) = delete;
  cb_library_scope &operator=(const cb_library_scope &) = delete;

 private:
  int depth_;
};
// Nonzero while the calling thread runs a user callback.
int cb_in_user_callback();
// Counts a user callback that is not called through env_lock (the
// delete-node callback) for cb_refuse_busy.
struct cb_user_call_scope {
  cb_user_call_scope() noexcept;
  ~cb_user_call_scope();
  cb_user_call_scope(const cb_user_call_scope &) = delete;
  cb_user_call_scope &operator=(const cb_user_call_scope &) = delete;
};

// Calls the LP (network, tuning) callback of the environment, when one is
// set, under the environment lock. 13 when it returned nonzero, otherwise
// the abort test of the environment (0 to go on).
int cb_call_lp(vntenv *env, void *cbdata, int wherefrom);
int cb_call_net(vntenv *env, void *cbdata, int wherefrom);
int cb_call_tuning(vntenv *env, void *cbdata, int wherefrom);
// The events of the profiling callback: the start and the end of a MIP
// run, of an optimizer, of presolve, of the heuristics' driver, of probing,
// of the root cut loop, of the cut passes at a node and of branching.
enum cb_profile_code : int {
  PROF_MIP_START = 0,
  PROF_MIP_END = 1,
  PROF_OPT_START = 2,
  PROF_OPT_END = 3,
  PROF_PRESOLVE_START = 4,
  PROF_PRESOLVE_END = 5,
  PROF_HEUR_START = 6,
  PROF_HEUR_END = 7,
  PROF_PROBE_START = 8,
  PROF_PROBE_END = 9,
  PROF_ROOT_CUTS_START = 14,
  PROF_ROOT_CUTS_END = 15,
  PROF_NODE_CUTS_START = 16,
  PROF_NODE_CUTS_END = 17,
  PROF_BRANCH_START = 18,
  PROF_BRANCH_END = 19,
};
// Sends a profiling event under the environment lock; 1 when a profiling
// callback is set (and the event was sent), else 0.
int cb_profile_event(vntenv *env, int event);
int cb_has_profile(const vntenv *env);

// ---- sources of callback information ----
// A raw value supplied by an optimizer. Counts are 64-bit; the information
// function narrows them for the int codes. present = 0 means "none" (no
// incumbent for the best-integer, cutoff and gap codes).
struct cbinfo_value {
  int present = 1;
  int64_t count = 0;
  double x = 0.0;
};

struct cbinfo_source {
  const void *cbdata = nullptr;  // the callback data the optimizer hands to the user
  vntlp *problem = nullptr;      // the user's problem (information 17; handle check of the MIP codes)
  vntenv *workenv = nullptr;     // environment whose frame deadline is information 19
  int sense = 1;                 // objective sense of the MIP codes: 1 minimise, -1 maximise
  // 0 when the callback data carries the records the where-from needs,
  // else 1006; null means they are always there.
  int (*check)(const cbinfo_source *src, int wherefrom) = nullptr;
  // Raw value of information `which` for `wherefrom`: 0, or 1018 (measure
  // not available), 1269 (no condition statistics).
  int (*value)(const cbinfo_source *src, int wherefrom, int which, cbinfo_value *out) = nullptr;
  void *ctx = nullptr;  // the optimizer's own record
  cbinfo_source *outer = nullptr;
};

// Makes a source known to VNTgetcallbackinfo on the calling thread while a
// callback runs (sources nest: an optimizer called from a callback adds its
// own); cbinfo_pop removes it again.
void cbinfo_push(cbinfo_source *src);
void cbinfo_pop(cbinfo_source *src);
// The callback data of the MIP control callback running on the calling
// thread, whose queries answer only for it (never for a pointer they cannot
// vouch for): cb_live_swap makes cbdata the running one and returns the one
// it replaces; cb_live_is tells whether cbdata is it (false for null).
const void *cb_live_swap(const void *cbdata);
bool cb_live_is(const void *cbdata);
struct cbinfo_scope {
  explicit cbinfo_scope(cbinfo_source *s) : src(s) { cbinfo_push(s); }
  ~cbinfo_scope() { cbinfo_pop(src); }
  cbinfo_scope(const cbinfo_scope &) = delete;
  cbinfo_scope &operator=(const cbinfo_scope &) = delete;
  cbinfo_source *src;
};

// Type of the value of an information code: 'D' double, 'I' int, 'L' 64-bit,
// 'P' problem handle; 0 for a code that does not exist.
char cbinfo_type(int which);
// 1 when VNTgetcallbackinfo serves information `which` for `wherefrom`.
int cbinfo_served(int wherefrom, int which);
