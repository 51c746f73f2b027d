// The network problem object: creation, freeing, reset, capacity growth, the
// appends of nodes and arcs, names, and VNTNETcreateprob, VNTNETfreeprob and
// VNTNETcopynet.
#include <climits>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/env_handles.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "network/net.h"
#include "network/net_record.h"
#include "problem/prob_check.h"
#include "problem/prob_predicates.h"

namespace {

// The upper bound an arc gets when the caller gives no upper bounds.
constexpr double NET_INFBOUND = 1e20;

// Closing an environment frees the networks it still holds through this.
void net_free_registered(vntenv *, void *obj) {
  vntnet *net = static_cast<vntnet *>(obj);
  net_free(&net);
}

std::once_flag g_freer_once;

// Growth of one capacity: cap when it holds wanted; else wanted plus the
// fixed step (when 0 or more), or the larger of wanted + 100 and 1.2 wanted.
int64_t grown_capacity(int64_t cap, int64_t wanted, int64_t step) {
  if (cap >= wanted) return cap;
  int64_t c;
  if (step >= 0) {
    // With a step of 50, a wish for 500 entries gives room for 550.
    c = wanted + step;
  } else {
    // The fixed 100 rules below 500 entries and the factor above it: 200 wanted gives 300, 1000
    // wanted gives 1200.
    int64_t a = wanted + 100, b = int64_t(double(wanted) * 1.2);
    c = a > b ? a : b;
  }
  // Capacities are stored in 32 bits. The appends refuse totals above INT_MAX beforehand, so a
  // capacity cut off here still holds what they are about to write.
  return c > INT_MAX ? INT_MAX : c;
}

// Node and arc steps of a growth; during VNTNETcopynet a negative step is 100.
int64_t growth_step(const vntenv *env, int num, bool copying) {
  // Outside a copy a negative step is passed on and selects the proportional growth in
  // grown_capacity.
  int64_t s = param_get_intval(env, num);
  return (copying && s < 0) ? 100 : s;
}

// Grows either array on its own and never shrinks one; asking for the present capacity leaves that
// array untouched. Each pointer is stored together with its new capacity, so if the arcs fail
// after the nodes have grown, the network is still consistent, only roomier.
int reserve(vntenv *env, vntnet *net, int64_t wanted_nodes, int64_t wanted_arcs, bool copying) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!net_is_valid(net)) return VNTERR_NO_PROBLEM;
  int64_t ncap = grown_capacity(net->nodecap, wanted_nodes, growth_step(env, PRM_ROW_GROWTH, copying));
  int64_t acap = grown_capacity(net->arccap, wanted_arcs, growth_step(env, PRM_COL_GROWTH, copying));
  if (ncap != net->nodecap) {
    if (uint64_t(ncap) > SIZE_MAX / sizeof(netnode)) return VNTERR_NO_MEMORY;
    void *p = mem_realloc(net->nodes, size_t(ncap) * sizeof(netnode));
    if (!p) return VNTERR_NO_MEMORY;
    bool moved = p != net->nodes;
    net->nodes = static_cast<netnode *>(p);
    net->nodecap = int32_t(ncap);
    // Arcs and tree links refer to nodes by index and need no re-targeting;
    // the work of the move is charged all the same.
    if (moved) {
      env_charge(env, uint64_t(net->narcs) + 1);
      if (net->status >= NET_PHASE1) env_charge(env, 2 * uint64_t(net->nnodes) + 1);
    }
  }
  if (acap != net->arccap) {
    if (uint64_t(acap) > SIZE_MAX / sizeof(netarc)) return VNTERR_NO_MEMORY;
    void *p = mem_realloc(net->arcs, size_t(acap) * sizeof(netarc));
    if (!p) return VNTERR_NO_MEMORY;
    net->arcs = static_cast<netarc *>(p);
    net->arccap = int32_t(acap);
  }
  return 0;
}

// Name counts before an append, to roll a failed append back to.
struct names_mark {
  int32_t nodes, arcs;
};
// Has to be taken before default names are made. If the network had no names, the mark is 0 and a
// rollback removes the defaults along with the new names.
names_mark mark_names(const vntnet *net) { return {util_names_count(net->nodenames), util_names_count(net->arcnames)}; }
void rollback_names(vntnet *net, names_mark m) {
  if (util_names_count(net->nodenames) > m.nodes) util_names_truncate(net->nodenames, m.nodes);
  if (util_names_count(net->arcnames) > m.arcs) util_names_truncate(net->arcnames, m.arcs);
}

// Everything that can fail, the checks, the growth and the names, comes before the first node is
// written, so a failure leaves the count and the status as they were.
int add_nodes(vntenv *env, vntnet *net, int count, const double *supply, const char *const *names, bool copying) {
  if (int st = env_check_handles(env, nullptr)) return st;
  if (!net_is_valid(net)) return VNTERR_NO_PROBLEM;
  if (count < 0) return VNTERR_BAD_ARGUMENT;
  if (net_datacheck_on(env))
    if (int st = prob_check_names(env, names ? count : 0, names)) return st;
  // Supplies are finite numbers whatever the data check says.
  if (int st = prob_check_doubles(env, count, supply)) return st;
  // The sum is formed in 64 bits, as two large 32-bit counts would overflow.
  int64_t total = int64_t(net->nnodes) + count;
  if (total > INT_MAX) return VNTERR_NO_MEMORY;
  if (total > net->nodecap)
    if (int st = reserve(env, net, int64_t(net->nodecap) + count, net->arccap, copying)) return st;
  names_mark mark = mark_names(net);
  int st = 0;
  if (names) {
    // Existing nodes and arcs must have names before the new ones are appended, or the positions
    // of names and nodes would drift apart.
    st = net_make_default_names(env, net);
    if (!st) st = util_names_add(net->nodenames, count, names, env_clock(env));
  } else if (net_has_names(net)) {
    // A network with names keeps a name for each node, so a null list has default names made for
    // the new ones.
    st = util_names_add(net->nodenames, count, nullptr, env_clock(env));
  }
  if (st) {
    rollback_names(net, mark);
    return st;
  }
  for (int i = 0; i < count; ++i) net_init_node(net, &net->nodes[net->nnodes + i], supply ? supply[i] : 0.0);
  net->nnodes += count;
  // New nodes come in with a basic slack, so the old basis plus those slacks can still start the
  // next run, though the old solution no longer fits.
  if (net_is_solved(net)) net->status = NET_BASIS;
  env_charge(env, supply ? 2 * uint64_t(count) + 1 : 1);
  return 0;
}

int add_arcs(vntenv *env, vntnet *net, int count, const int *tail, const int *head, const double *lb, const double *ub,
             const double *cost, const char *const *names, bool copying) {
  if (int st = env_check_handles(env, nullptr)) return st;
  if (!net_is_valid(net)) return VNTERR_NO_PROBLEM;
  // An empty append succeeds before the end node lists are looked at, so these may be null.
  if (count == 0) return 0;
  if (count < 0) return VNTERR_BAD_ARGUMENT;
  if (!tail || !head) return VNTERR_NULL_POINTER;
  const bool full = net_datacheck_on(env);
  if (full)
    if (int st = prob_check_names(env, names ? count : 0, names)) return st;
  // Costs are finite and bounds no NaN whatever the data check says (with it
  // on, bounds are finite too).
  if (int st = prob_check_values(env, full, count, lb)) return st;
  if (int st = prob_check_values(env, full, count, ub)) return st;
  if (int st = prob_check_doubles(env, count, cost)) return st;
  // End nodes are 0 or more whatever the data check says; larger ones create
  // the nodes up to them. An append may at most double the nodes and add
  // two for each arc: the memory follows what the call brings (a single arc
  // to node 50,000,000 of a small network would build that many nodes).
  const int64_t reach = 2 * (int64_t(net->nnodes) + int64_t(count));
  // With 3 nodes and 2 new arcs the limit is 2 * (3 + 2) = 10.
  const int32_t high = int32_t(reach < INT_MAX ? reach : INT_MAX);
  if (int st = prob_check_head_indices(env, 'n', -1, high, count, tail)) return st;
  if (int st = prob_check_head_indices(env, 'n', -1, high, count, head)) return st;
  // The largest end node decides how many nodes are missing. Starting from 0 means that an append
  // to an empty network creates at least one node.
  int64_t m = 0;
  for (int i = 0; i < count; ++i) {
    if (tail[i] > m) m = tail[i];
    if (head[i] > m) m = head[i];
  }
  if (int64_t(net->narcs) + count > INT_MAX) return VNTERR_NO_MEMORY;
  names_mark mark = mark_names(net);
  // add_nodes below raises the node count and may turn a solved status into a start basis, so both
  // are saved for the case that a later step fails.
  int32_t nodes_before = net->nnodes;
  int32_t status_before = net->status;
  int st = 0;
  if (names) {
    st = net_make_default_names(env, net);
    // The arc names go in before the missing nodes are made. On an empty network no defaults exist
    // yet, and it is these names that let add_nodes see a named network and name its nodes as
    // well.
    if (!st) st = util_names_add(net->arcnames, count, names, env_clock(env));
  } else if (net_has_names(net)) {
    st = util_names_add(net->arcnames, count, nullptr, env_clock(env));
  }
  // With 3 nodes and a largest end node of 5, this adds 5 - 3 + 1 = 3 nodes, numbers 3 to 5, with
  // zero supply.
  if (!st && m >= net->nnodes) st = add_nodes(env, net, int(m - net->nnodes + 1), nullptr, nullptr, copying);
  if (!st && int64_t(net->narcs) + count > net->arccap)
    st = reserve(env, net, net->nodecap, int64_t(net->arccap) + count, copying);
  if (st) {
    // Nodes created for this append go again, with their names.
    net->nnodes = nodes_before;
    net->status = status_before;
    rollback_names(net, mark);
    return st;
  }
  for (int i = 0; i < count; ++i) {
    // Nothing can fail from here on: the room, the names and the end nodes are all in place.
    // Missing lists mean a lower bound of 0, no practical upper bound and a cost of 0, and given
    // costs are stored times objsen.
    netarc *a = &net->arcs[net->narcs + i];
    net_init_arc(net, a, tail[i], head[i], lb ? lb[i] : 0.0, ub ? ub[i] : NET_INFBOUND,
                 cost ? cost[i] * net->objsen : 0.0);
  }
  net->narcs += count;
  // New arcs enter nonbasic at their lower bound, so the old basis stays usable as a start while
  // the solution itself is given up.
  if (net_is_solved(net)) net->status = NET_BASIS;
  env_charge(env, 8 * uint64_t(count) + 3);
  return 0;
}

// Converted API names of one call, released at scope end.
struct api_names {
  namevector nv{};
  ~api_names() { util_free_name_vector(&nv); }
  const char *const *get() const { return nv.names; }
};

}  // namespace

// ---- validity and status ----------------------------------------------------------

bool net_is_valid(const vntnet *net) { return net && handle_live(net, HANDLE_NET) && net->self == net; }

// Relies on the numeric order of the status codes: a code placed between these two would count as
// solved wherever a solution is dropped or a basis kept.
bool net_is_solved(const vntnet *net) { return net->status >= NET_PHASE1 && net->status <= NET_P2_TICKLIM; }

// One filled set is enough to count as named, since a network may have nodes and no arcs yet.
bool net_has_names(const vntnet *net) {
  return net_is_valid(net) && (util_names_count(net->arcnames) > 0 || util_names_count(net->nodenames) > 0);
}

// Only the status changes. Arc and slack statuses stay for the next start, and a network that was
// not solved keeps the status it has.
void net_drop_solution(vntnet *net) {
  if (net_is_solved(net)) net->status = NET_BASIS;
}

bool net_status_is_abort(int public_status) { return is_limit_status(public_status); }

void net_set_nowarn(vntnet *net) {
  if (net) net->nowarn = 1;
}

int net_check_handles(const vntenv *env, const vntnet *net) {
  if (int st = env_check_handles(env, nullptr)) return st;
  return net_is_valid(net) ? 0 : VNTERR_NO_PROBLEM;
}

// The check for changes to costs, bounds and sense, which leave the nodes alone. It adds the
// refusal of a busy network to the handle checks.
int net_check_arc_changeable(const vntenv *env, const vntnet *net) {
  if (int st = net_check_handles(env, net)) return st;
  return cb_refuse_busy(env, net);
}

// For changes that touch nodes, supplies or end nodes. net_expand_tail may alter the network,
// hence the casts, and its failure stops the change before it begins.
int net_check_changeable(const vntenv *env, const vntnet *net) {
  if (int st = net_check_arc_changeable(env, net)) return st;
  return net_expand_tail(const_cast<vntenv *>(env), const_cast<vntnet *>(net));
}

bool net_datacheck_on(const vntenv *env) { return param_get_intval(env, VNT_PARAM_DATACHECK) != 0; }

// ---- creation, freeing, reset -------------------------------------------------------

vntnet *net_create(vntenv *env, int *status, const char *text) {
  // The environment code learns how to free a network from here. Once for the whole process is
  // enough, also when several threads create their first network together.
  std::call_once(g_freer_once, [] { env_install_object_freer(ENV_OBJ_NETWORK, net_free_registered); });
  int st = 0;
  // Zeroed memory leaves the pointers null, so a creation that stops halfway has no wild pointers
  // to release.
  auto *net = static_cast<vntnet *>(mem_calloc(1, sizeof(vntnet)));
  if (!net) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  net->self = net;
  net->owner = env;
  // Matches the single node and arc allocated further down.
  net->arccap = net->nodecap = 1;
  net->display = int32_t(param_get_intval(env, VNT_PARAM_NETDISPLAY));
  net->optol = param_get_dblval(env, VNT_PARAM_NETEPOPT);
  net->feastol = param_get_dblval(env, VNT_PARAM_NETEPRHS);
  net->costscale = 1.0;
  net->objsen = 1;
  net->root = -1;
  // Up to the registration each failure is undone by hand, because net_free ignores an object
  // without a live handle and also unregisters it from its owner.
  if ((st = handle_add(net, HANDLE_NET)) != 0) {
    mem_free(&net);
    if (status) *status = st;
    return nullptr;
  }
  if ((st = env_register_object(env, ENV_OBJ_NETWORK, net)) != 0) {
    handle_remove(net);
    mem_free(&net);
    if (status) *status = st;
    return nullptr;
  }
  // The network now has its handle and its owner, so later failures only set st and leave the
  // release to the one net_free below.
  net->nodes = static_cast<netnode *>(mem_alloc(sizeof(netnode)));
  net->arcs = static_cast<netarc *>(mem_alloc(sizeof(netarc)));
  if (!net->nodes || !net->arcs) st = VNTERR_NO_MEMORY;
  if (!st) net->arcnames = util_names_create(0, 0, 'a', 1, &st);
  if (!st) net->nodenames = util_names_create(0, 0, 'n', 1, &st);
  if (!st) {
    // Must follow the creation of both name sets, because clearing the network empties them.
    net_clear(net);
    st = net_set_prob_name(env, net, text);
  }
  if (st) net_free(&net);
  if (status) *status = st;
  return net;
}

void net_free(vntnet **netp) {
  // A null pointer, or one that is not a live network, is ignored.
  if (!netp || !net_is_valid(*netp)) return;
  vntnet *net = *netp;
  util_names_free(&net->arcnames);
  util_names_free(&net->nodenames);
  mem_free(&net->arcs);
  mem_free(&net->nodes);
  mem_free(&net->nodeid);
  mem_free(&net->name);
  // The object stops being valid before its memory goes, so net_is_valid no longer accepts it.
  net->self = nullptr;
  handle_remove(net);
  // The owner's handle is checked first, since the network only holds a pointer to an environment
  // that may already be gone.
  if (net->owner && env_handle_ok(net->owner)) env_unregister_object(net->owner, ENV_OBJ_NETWORK, net);
  mem_free(netp);
}

// Empties the network for new data but keeps the allocated arrays, the tolerances, the display
// setting and the problem name. The sense goes back to 1, so a caller wanting the other sense has
// to set it again afterwards.
void net_clear(vntnet *net) {
  if (!net_is_valid(net)) return;
  net->objsen = 1;
  net->nnodes = 0;
  net->ntail = 0;
  mem_free(&net->nodeid);
  net->narcs = 0;
  net->status = NET_NO_BASIS;
  net->root = -1;
  net->nowarn = 0;
  net->ninfeas = 0;
  net_clear_names(net);
}

int net_reserve(vntenv *env, vntnet *net, int64_t wanted_nodes, int64_t wanted_arcs) {
  return reserve(env, net, wanted_nodes, wanted_arcs, false);
}

int net_add_nodes(vntenv *env, vntnet *net, int count, const double *supply, const char *const *names) {
  return add_nodes(env, net, count, supply, names, false);
}

int net_add_arcs(vntenv *env, vntnet *net, int count, const int *tail, const int *head, const double *lb,
                 const double *ub, const double *cost, const char *const *names) {
  return add_arcs(env, net, count, tail, head, lb, ub, cost, names, false);
}

// A new node stands outside the tree, with all links at -1, and its slack is basic. The appends
// depend on this when they keep a start basis.
void net_init_node(vntnet *, netnode *node, double supply) {
  node->supply = supply;
  node->pi = 0.0;
  node->treeflow = 0.0;
  node->parent = node->child = node->next = node->prev = -1;
  node->ndesc = 0;
  node->treearc = 0;
  node->slackstat = NET_ARC_BASIC;
  node->infeas = 0;
}

// Stores the cost as given; the caller has already multiplied it by objsen.
void net_init_arc(vntnet *, netarc *arc, int tail, int head, double lb, double ub, double cost) {
  arc->tail = tail;
  arc->head = head;
  arc->lb = lb;
  arc->ub = ub;
  arc->cost = cost;
  arc->stat = NET_AT_LOWER;
}

// ---- names ------------------------------------------------------------------------------

int net_make_default_names(vntenv *env, vntnet *net) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!net_is_valid(net)) return VNTERR_NO_PROBLEM;
  // Existing names are never overwritten, and an empty network gets no names and no message.
  if (net_has_names(net) || (net->narcs == 0 && net->nnodes == 0)) return 0;
  msg_print(env->warnch, "Default arc  names a1, a2 ... being created.\n");
  int st = util_names_add(net->arcnames, net->narcs, nullptr, env_clock(env));
  if (!st) {
    msg_print(env->warnch, "Default node names n1, n2 ... being created.\n");
    st = util_names_add(net->nodenames, net->nnodes, nullptr, env_clock(env));
  }
  // Both sets complete or both empty.
  if (st) net_clear_names(net);
  return st;
}

void net_clear_names(vntnet *net) {
  util_names_clear(net->arcnames);
  util_names_clear(net->nodenames);
}

int net_set_prob_name(vntenv *env, vntnet *net, const char *text) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!net_is_valid(net)) return VNTERR_NO_PROBLEM;
  // The old name goes first, so text must not point into it. A null text leaves the problem
  // without a name, and so does a failed allocation.
  mem_free(&net->name);
  if (!text) return 0;
  size_t n = std::strlen(text) + 1;
  net->name = static_cast<char *>(mem_alloc(n));
  if (!net->name) return VNTERR_NO_MEMORY;
  std::memcpy(net->name, text, n);
  return 0;
}

const char *net_prob_name(const vntnet *net) { return net ? net->name : nullptr; }

// ---- callback information -------------------------------------------------------------

int net_callback_info(const cbinfo_source *src, int, int which, cbinfo_value *out) {
  const vntnet *net = static_cast<const vntnet *>(src->ctx);
  switch (which) {
    case VNT_CALLBACK_INFO_PRIMAL_OBJ:
      // The objective is built from costs stored times objsen, and the second factor restores the
      // caller's sign: a stored -42 under sense -1 is reported as 42.
      out->x = net->objsen * (net->display == 2 ? net->objval : net->phase1obj);
      return 0;
    case VNT_CALLBACK_INFO_PRIMAL_INFMEAS: out->x = net->suminf; return 0;
    case VNT_CALLBACK_INFO_PRIMAL_FEAS:
      // Primal feasible means phase 2 or a state ending it, again by the order of the codes; the
      // tick limit of phase 2 lies outside that range and is named separately.
      out->count = (net->status >= NET_PHASE2 && net->status <= NET_OPTIMAL) || net->status == NET_P2_TICKLIM;
      return 0;
    case VNT_CALLBACK_INFO_ITCOUNT:
    case VNT_CALLBACK_INFO_ITCOUNT_LONG: out->count = net->itcnt; return 0;
    default: return VNTERR_BAD_ARGUMENT;
  }
}

// ---- the API entries ------------------------------------------------------------------------

extern "C" {

VNTNETptr VNTNETcreateprob(VNTENVptr env, int *status_p, const char *name) {
  api_frame f(env);
  int st = env_check_handles(env, nullptr);
  vntnet *net = nullptr;
  if (!st) {
    const char *u = nullptr;
    char *owned = nullptr;
    st = util_to_utf8(env, name, &u, &owned);
    if (!st) net = net_create(env, &st, u);
    // net_create has made its own copy of the name by now, so the converted text can go whether or
    // not the creation succeeded.
    mem_free(&owned);
  }
  int r = f.ret(st);
  if (status_p) *status_p = r;
  return net;
}

int VNTNETfreeprob(VNTENVptr env, VNTNETptr *net_p) {
  if (int st = env_check_handles(env, nullptr)) return st;
  if (!net_p) return VNTERR_NULL_POINTER;
  // A busy network is refused before anything is released.
  if (int st = cb_refuse_busy(env, *net_p)) return st;
  net_free(net_p);
  mem_thread_cache_release();
  return 0;
}

int VNTNETcopynet(VNTENVptr env, VNTNETptr net, int objsen, int nnodes, const double *supply, char **nnames, int narcs,
                  const int *fromnode, const int *tonode, const double *low, const double *up, const double *obj,
                  char **anames) {
  api_frame f(env);
  if (int st = net_check_arc_changeable(env, net)) return f.ret(st);
  return f.run([&] {
    // All names are converted before the network is cleared, so a conversion failure leaves the
    // old network intact. Failures after net_clear do not bring it back.
    api_names nn, an;
    if (nnames && nnodes > 0)
      if (int st = util_names_to_utf8(env, nnames, nnodes, &nn.nv)) return st;
    if (anames && narcs > 0)
      if (int st = util_names_to_utf8(env, anames, narcs, &an.nv)) return st;
    net_clear(net);
    // Has to come between the clearing, which resets the sense to 1, and the arcs, whose costs are
    // multiplied by it. The status is negated because the nested API call has already reported the
    // failure.
    if (int st = VNTNETchgobjsen(env, net, objsen)) return -st;
    // The nodes come before the arcs, so that the supplies and names given land on nodes 0 to
    // nnodes - 1; arcs reaching further still create nodes of their own.
    if (int st = add_nodes(env, net, nnodes, supply, nnames ? nn.get() : nullptr, true)) return st;
    return add_arcs(env, net, narcs, fromnode, tonode, low, up, obj, anames ? an.get() : nullptr, true);
  });
}

}  // extern "C"
