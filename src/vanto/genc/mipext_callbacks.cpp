// The set and get entries of the ten control callbacks of the MIP search.
#include "genc/mipext_callbacks.h"

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mip/mip_tree.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

param_cbslot *slot(const vntenv *env, param_control_slot k) { return &env->mip->controlcb[k]; }

bool slot_set(const vntenv *env, param_control_slot k) { return slot(env, k)->func != nullptr; }

// Whether an optimization of the environment (or of one it was made from)
// is running: an optimizer entry raises the parallel depth while it runs.
bool optimization_running(const vntenv *env) {
  for (const vntenv *e = env; e; e = e->parent)
    if (e->pardepth > 0) return true;
  return false;
}

// Discards the open nodes that the searches of the environment's problems
// keep for a later call, while the old delete-node callback is still in
// place, so that it is told of every node it saw made: no node made under an
// old callback survives it. Only the trees go; the incumbents, the solution
// pools and the run's figures stay, so the results of a finished or stopped
// search can still be read (a later optimization starts a new search).
void env_discard_open_nodes(vntenv *env) {
  for (env_regentry *e = env->objects; e; e = e->next) {
    if (e->kind != ENV_OBJ_PROBLEM) continue;
    auto *lp = static_cast<vntlp *>(e->object);
    if (!prob_is_valid(lp) || !lp->mip || !lp->mip->state || !lp->mip->state->tree) continue;
    mipstate *state = lp->mip->state;
    miptree *t = mip_state_tree(state);
    // The run's statistics describe the run: the discarded nodes are not
    // counted into them.
    mipstats *stats = state->stats;
    state->stats = nullptr;
    mip_tree_free(env, &t, state);
    state->stats = stats;
    state->tree = nullptr;
  }
}

template <class F> int set_pair(vntenv *env, param_control_slot k, F *fn, void *handle) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  *slot(env, k) = param_cbslot{reinterpret_cast<void *>(fn), handle};
  // A cut callback and a lazy-constraint or user-cut callback exclude each
  // other; the pair is stored all the same and 1006 tells the caller.
  bool clash = false;
  if (k == PARAM_CB_CUT) clash = slot_set(env, PARAM_CB_LAZY) || slot_set(env, PARAM_CB_USERCUT);
  if (k == PARAM_CB_LAZY || k == PARAM_CB_USERCUT) clash = slot_set(env, PARAM_CB_CUT);
  return f.ret(clash ? -VNTERR_CALLBACK : 0);
}

template <class F> void get_pair(const vntenv *env, param_control_slot k, F **fn, void **handle) {
  api_frame f(env, api_frame::QUIET);
  const bool ok = f.check_env() == 0;
  if (fn) *fn = ok ? reinterpret_cast<F *>(slot(env, k)->func) : nullptr;
  if (handle) *handle = ok ? slot(env, k)->handle : nullptr;
}

// Changing the delete-node pair discards the kept open nodes first; refused with
// 1006 while an optimization runs, whose nodes the old callback still owns.
int set_deletenode(vntenv *env, param_control_slot compare, void *fn, void *handle, bool user) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  const param_cbslot *cur = slot(env, compare);
  if (cur->func != fn || cur->handle != handle) {
    if (optimization_running(env)) return f.ret(-VNTERR_CALLBACK);
    env_discard_open_nodes(env);
  }
  param_cbslot *called = slot(env, PARAM_CB_DELNODE), *usr = slot(env, PARAM_CB_DELNODE_USER);
  if (!user) {
    *usr = param_cbslot{};
    *called = param_cbslot{fn, handle};
  } else if (fn) {
    *usr = param_cbslot{fn, handle};
    *called = param_cbslot{reinterpret_cast<void *>(&mipext_deletenode_callback_adapter),
                           static_cast<void *>(&env->mip->controlcb[PARAM_CB_DELNODE])};
  } else {
    *usr = *called = param_cbslot{};
  }
  return f.ret(0);
}

int set_node(vntenv *env, void *fn, void *handle, bool user) {
  api_frame f(env, api_frame::QUIET);
  if (int st = f.check_env()) return f.ret(st);
  param_cbslot *called = slot(env, PARAM_CB_NODE), *usr = slot(env, PARAM_CB_NODE_USER);
  if (!user) {
    *usr = param_cbslot{};
    *called = param_cbslot{fn, handle};
  } else if (fn) {
    *usr = param_cbslot{fn, handle};
    *called = param_cbslot{reinterpret_cast<void *>(&mipext_node_callback_adapter),
                           static_cast<void *>(&env->mip->controlcb[PARAM_CB_NODE])};
  } else {
    *usr = *called = param_cbslot{};
  }
  return f.ret(0);
}

// The adapters receive a pointer to the called pair; the user's pair
// follows it in the slot layout.
const param_cbslot *user_pair_after(void *handle) { return static_cast<const param_cbslot *>(handle) + 1; }

}  // namespace

int VNTAPI mipext_node_callback_adapter(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, VNTCNT *nodeindex,
                                        int *useraction) {
  const param_cbslot *u = user_pair_after(handle);
  auto *fn = reinterpret_cast<VNTX_CALLBACK_NODE32 *>(u->func);
  if (!fn) return 0;
  // The user starts from the index the search proposes.
  int32_t local = 0;
  if (nodeindex && util_long_to_int(*nodeindex, &local)) return VNTERR_OVERFLOW;
  const int st = fn(env, cbdata, wherefrom, u->handle, &local, useraction);
  if (st == 0 && nodeindex) *nodeindex = local;
  return st;
}

void VNTAPI mipext_deletenode_callback_adapter(VNTCENVptr env, int wherefrom, void *handle, VNTCNT seqnum, void *node) {
  const param_cbslot *u = user_pair_after(handle);
  auto *fn = reinterpret_cast<VNTX_CALLBACK_DELETENODE32 *>(u->func);
  int32_t seq = 0;
  if (util_long_to_int(seqnum, &seq)) {
    int st = VNTERR_OVERFLOW;
    err_report(const_cast<vntenv *>(env), &st);
    return;
  }
  if (fn) fn(env, wherefrom, u->handle, seq, node);
}

int mipext_set_node_callback(vntenv *env, VNTX_CALLBACK_NODE *fn, void *handle) {
  return set_node(env, reinterpret_cast<void *>(fn), handle, false);
}
void mipext_get_node_callback(const vntenv *env, VNTX_CALLBACK_NODE **fn, void **handle) {
  get_pair(env, PARAM_CB_NODE, fn, handle);
}
int mipext_set_deletenode_callback(vntenv *env, VNTX_CALLBACK_DELETENODE *fn, void *handle) {
  return set_deletenode(env, PARAM_CB_DELNODE, reinterpret_cast<void *>(fn), handle, false);
}
void mipext_get_deletenode_callback(const vntenv *env, VNTX_CALLBACK_DELETENODE **fn, void **handle) {
  get_pair(env, PARAM_CB_DELNODE, fn, handle);
}

extern "C" {

#define VNT_PLAIN_PAIR(name, type, k)                                                     \
  int VNTset##name##callbackfunc(VNTENVptr env, type *callback, void *cbhandle) {         \
    return set_pair(env, k, callback, cbhandle);                                          \
  }                                                                                       \
  void VNTget##name##callbackfunc(VNTCENVptr env, type **callback_p, void **cbhandle_p) { \
    get_pair(env, k, callback_p, cbhandle_p);                                             \
  }
VNT_PLAIN_PAIR(branch, VNTX_CALLBACK_BRANCH, PARAM_CB_BRANCH)
VNT_PLAIN_PAIR(branchnosoln, VNTX_CALLBACK_BRANCH, PARAM_CB_BRANCHNOSOLN)
VNT_PLAIN_PAIR(cut, VNTX_CALLBACK_SOLVE, PARAM_CB_CUT)
VNT_PLAIN_PAIR(lazyconstraint, VNTX_CALLBACK_SOLVE, PARAM_CB_LAZY)
VNT_PLAIN_PAIR(usercut, VNTX_CALLBACK_SOLVE, PARAM_CB_USERCUT)
VNT_PLAIN_PAIR(heuristic, VNTX_CALLBACK_HEURISTIC, PARAM_CB_HEURISTIC)
VNT_PLAIN_PAIR(incumbent, VNTX_CALLBACK_INCUMBENT, PARAM_CB_INCUMBENT)
VNT_PLAIN_PAIR(solve, VNTX_CALLBACK_SOLVE, PARAM_CB_SOLVE)
#undef VNT_PLAIN_PAIR

int VNTsetnodecallbackfunc(VNTENVptr env, VNTX_CALLBACK_NODE32 *callback, void *cbhandle) {
  return set_node(env, reinterpret_cast<void *>(callback), cbhandle, true);
}
void VNTgetnodecallbackfunc(VNTCENVptr env, VNTX_CALLBACK_NODE32 **callback_p, void **cbhandle_p) {
  get_pair(env, PARAM_CB_NODE_USER, callback_p, cbhandle_p);
}
int VNTsetdeletenodecallbackfunc(VNTENVptr env, VNTX_CALLBACK_DELETENODE32 *callback, void *cbhandle) {
  return set_deletenode(env, PARAM_CB_DELNODE_USER, reinterpret_cast<void *>(callback), cbhandle, true);
}
void VNTgetdeletenodecallbackfunc(VNTCENVptr env, VNTX_CALLBACK_DELETENODE32 **callback_p, void **cbhandle_p) {
  get_pair(env, PARAM_CB_DELNODE_USER, callback_p, cbhandle_p);
}

int VNTSsetnodecallbackfunc(VNTENVptr env, VNTX_CALLBACK_NODE *callback, void *cbhandle) {
  return mipext_set_node_callback(env, callback, cbhandle);
}
int VNTLsetnodecallbackfunc(VNTENVptr env, VNTX_CALLBACK_NODE *callback, void *cbhandle) {
  return mipext_set_node_callback(env, callback, cbhandle);
}
void VNTSgetnodecallbackfunc(VNTCENVptr env, VNTX_CALLBACK_NODE **callback_p, void **cbhandle_p) {
  mipext_get_node_callback(env, callback_p, cbhandle_p);
}
void VNTLgetnodecallbackfunc(VNTCENVptr env, VNTX_CALLBACK_NODE **callback_p, void **cbhandle_p) {
  mipext_get_node_callback(env, callback_p, cbhandle_p);
}
int VNTSsetdeletenodecallbackfunc(VNTENVptr env, VNTX_CALLBACK_DELETENODE *callback, void *cbhandle) {
  return mipext_set_deletenode_callback(env, callback, cbhandle);
}
int VNTLsetdeletenodecallbackfunc(VNTENVptr env, VNTX_CALLBACK_DELETENODE *callback, void *cbhandle) {
  return mipext_set_deletenode_callback(env, callback, cbhandle);
}
void VNTSgetdeletenodecallbackfunc(VNTCENVptr env, VNTX_CALLBACK_DELETENODE **callback_p, void **cbhandle_p) {
  mipext_get_deletenode_callback(env, callback_p, cbhandle_p);
}
void VNTLgetdeletenodecallbackfunc(VNTCENVptr env, VNTX_CALLBACK_DELETENODE **callback_p, void **cbhandle_p) {
  mipext_get_deletenode_callback(env, callback_p, cbhandle_p);
}

}  // extern "C"
