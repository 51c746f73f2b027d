// The network problem record: nodes with supplies, arcs with bounds and
// costs, their names, and room for the spanning tree and the flows of the
// network simplex, which a later run resumes from. The layout is private to
// the network code; other subsystems use the functions of network/net.h.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;
struct nameset;
struct netpricer;

// Internal status of a network.
enum net_status : int32_t {
  NET_NO_BASIS = 0,  // data only
  NET_BASIS = 1,     // arc and slack statuses form the start of the next run
  NET_PHASE1 = 2,    // tree built, flows infeasible
  NET_P1_ITLIM = 3,  // stopped in phase one: iterations, time, abort
  NET_P1_TIMELIM = 4,
  NET_P1_ABORT = 5,
  NET_PHASE2 = 6,    // tree built, flows feasible
  NET_P2_ITLIM = 7,  // stopped in phase two: iterations, time, abort
  NET_P2_TIMELIM = 8,
  NET_P2_ABORT = 9,
  NET_OPTIMAL = 10,
  NET_INFEASIBLE = 11,
  NET_UNBOUNDED = 12,
  NET_INF_OR_UNBD = 13,
  NET_P1_TICKLIM = 14,  // stopped by the deterministic tick limit in phase one, two
  NET_P2_TICKLIM = 15,
};

// Status of an arc (and of a node's slack arc: basic or out).
enum net_arc_stat : int32_t { NET_AT_LOWER = 0, NET_ARC_BASIC = 1, NET_AT_UPPER = 2, NET_FREE_ZERO = 3, NET_FIXED = 4 };

// Node references are 32-bit indices into the node array (-1 for none), so
// that growing the array never leaves a reference behind.
// The tree flow, tree arc and infeasibility flag come first, side by side:
// the ratio test reads the three for every node of a cycle, and together
// they mostly share one cache line.
struct netnode {
  double treeflow;  // flow the node's subtree sends through its tree arc
  int32_t treearc;  // arc to the parent; ~node for the node's slack arc
  int32_t infeas;   // 1 when the tree arc is outside its bounds (phase one)
  double supply;    // outflow minus inflow
  double pi;        // potential of the minimization (up to a constant common to all nodes)
  int32_t parent;   // tree links (-1 for none)
  int32_t child;
  int32_t next;
  int32_t prev;
  int32_t ndesc;      // descendants in the tree
  int32_t slackstat;  // NET_ARC_BASIC or NET_FIXED
};

struct netarc {
  double cost;  // the user's cost times objsen (a minimization cost), / costscale while scaled
  double lb;
  double ub;     // 1e20 or more is infinite
  int32_t head;  // node entered
  int32_t tail;  // node left
  int32_t stat;  // net_arc_stat
};

// What the ratio test reads of a node during a run, in one record of 32
// bytes: the bounds of its tree arc on its tree flow t (lo <= t <= hi: the
// arc's bounds when the node is its tail, their negatives swapped when it is
// its head; unused for a slack arc), copies of the tree flow and of the
// infeasibility flag of its node record, and whether the tree arc is the
// node's slack arc. The pivot and the potentials of phase one keep the
// copies with the records.
struct netratio_node {
  double lo;
  double hi;
  double flow;
  int32_t slack;
  int32_t infeas;
};

// An arc as the pricing reads it, oriented so that cost - pi(tail) +
// pi(head) is its violation (see net_run_arc_status).
struct netprice_arc {
  double cost;
  int32_t tail;
  int32_t head;
};

// How the pricing reads an arc's reduced cost d: +1 at the lower bound
// (improving when d < 0), -1 at the upper bound (when d > 0), 2 for a free
// arc at zero (either), 0 for basic and fixed arcs (never).
inline int8_t net_pricing_sign(int32_t stat) {
  switch (stat) {
    case NET_AT_LOWER: return 1;
    case NET_AT_UPPER: return -1;
    case NET_FREE_ZERO: return 2;
    default: return 0;
  }
}

// A node's parent and descendant count in the tree, side by side: the walk
// of the ratio test up both paths of a cycle reads both at every step, and
// one load gives them.
struct nettreelink {
  int32_t parent;
  int32_t ndesc;
};

struct vntnet {
  vntnet *self;
  vntenv *owner;   // environment whose object list holds the network
  char *name;      // problem name (UTF-8) or null
  int32_t status;  // net_status
  int32_t nowarn;  // 1: no contradictory-bounds warning in the simplex
  int32_t objsen;  // 1 minimize, -1 maximize
  int32_t arccap;
  int32_t nodecap;
  int32_t narcs;
  int32_t nnodes;  // nodes held in the node array
  // Nodes not held that have supply 0, no arcs and no names, kept as a count
  // (a file may declare many more nodes than it uses). They count among the
  // network's nodes; an entry that changes nodes, arcs, names or the basis
  // first turns them into held nodes (net_expand_tail).
  int32_t ntail;
  netarc *arcs;
  netnode *nodes;
  // Number among the network's nodes of each held node, increasing; null
  // when held node v is node v (the nodes not held then all come after the
  // held ones). Arcs and tree links refer to held nodes.
  int32_t *nodeid;
  nameset *arcnames;   // letter 'a'
  nameset *nodenames;  // letter 'n'
  netpricer *pricer;   // only during a run
  // Working copies of the simplex, held only during a run (null otherwise):
  // the potentials, which the node records receive back when the run ends
  // or reports (net_run_sync), and the tree's preorder as a circular list
  // (thread: next node, rthread: previous node), each subtree a stretch of
  // descendant count + 1 consecutive nodes, and the last node of each
  // node's stretch (rlast); the parents (kept in the records as well) and
  // the descendant counts (returned with the potentials) in rlink; scratch holds
  // 3 * nnodes entries for the re-threading of a pivot; rslackdir the
  // direction of each node's slack arc in phase one (see net_tree.h). The
  // pricing scans rprice (cost, tail and head of every arc, compact,
  // oriented by its status: reversed with the cost negated at the upper
  // bound, a loop of cost 0 when basic or fixed) and rsign
  // (net_pricing_sign of its status), kept with the statuses and the
  // costs during a run; rratio the ratio test's record of every node (see
  // netratio_node), kept with the tree arcs, flows and flags, so that the
  // ratio test reads no arc or node record; rcycle 2 * nnodes entries where the ratio test lists the nodes
  // of the cycle's two paths to the apex for the pivot (the gaining path,
  // then from entry nnodes the losing one).
  double *rpi;
  int32_t *rcycle;
  netratio_node *rratio;
  int32_t *thread;
  int32_t *rthread;
  int32_t *rlast;
  nettreelink *rlink;
  int32_t *scratch;
  int8_t *rslackdir;
  netprice_arc *rprice;
  int8_t *rsign;
  int32_t rfree;  // arcs of rsign 2 (free at zero)
  int32_t root;   // root of the spanning tree, -1 for none
  // 1 when the tree of the run was started from the shortest paths into the
  // single demand node (net_start_basis), 0 for any other start; the block
  // pricing sizes its blocks by it.
  int32_t pathstart;
  int32_t display;
  int64_t logfreq;
  int32_t loglines;
  double costscale;
  // 1 when a run stopped by a limit in the second stage of phase one (costs
  // scaled below the penalties): the resumed run goes on in that stage
  // instead of undoing its progress with the unscaled costs.
  int32_t p1scaled;
  // Penalty per unit of flow outside the bounds in the potentials of phase
  // one: a power of two above the cost of any path in the first stage (so
  // that the costs still guide the pivots while the infeasibility goes), 1
  // in the stage with scaled costs.
  double p1pen;
  double optol;
  double feastol;
  int64_t phase1cnt;
  int64_t itcnt;
  int32_t stopreq;
  double runtime;
  int32_t ninfeas;
  double objconst;
  double phase1obj;
  double objval;
  double suminf;
};

// Number among the network's nodes of held node v.
inline int32_t net_node_number(const vntnet *net, int32_t v) { return net->nodeid ? net->nodeid[v] : v; }

// Calls f(k, v) for the node numbers k = begin..end, v the held node of
// number k or -1 for a node kept in the count.
template <class F> void net_for_node_range(const vntnet *net, int32_t begin, int32_t end, F f) {
  if (!net->nodeid) {
    for (int32_t k = begin; k <= end; ++k) f(k, k < net->nnodes ? k : -1);
    return;
  }
  int32_t lo = 0, hi = net->nnodes;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (net->nodeid[mid] < begin)
      lo = mid + 1;
    else
      hi = mid;
  }
  for (int32_t k = begin; k <= end; ++k) {
    const bool held = lo < net->nnodes && net->nodeid[lo] == k;
    f(k, held ? lo++ : -1);
  }
}
