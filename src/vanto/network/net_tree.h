// The spanning tree of the network simplex. The basis is a tree rooted at
// one of the network's own nodes; every node has a slack (artificial) arc to
// the root, and the tree arcs are real arcs or such slack arcs. The tree
// lives in the node records (parent, first child, siblings, descendant
// count, tree arc, tree flow, potential, infeasibility flag), so that a later
// run resumes from it and the solution queries read it.
//
// Flow conventions: a nonbasic arc carries lb (status 0), ub (2 and 4) or 0
// (3); the tree arc of node v carries treeflow(v) when v is its tail and
// -treeflow(v) when v is its head; the slack arc of v carries treeflow(v)
// and must be 0 in a feasible flow. In phase one a slack arc is directed:
// out of v toward the root while its flow is positive, into v while it is
// negative (a node's supply or demand at the slack start), toward the root
// when it starts at zero, and it keeps that direction when its flow reaches
// zero. It carries flow only that way, without bound, at the penalty per
// unit (the artificial arcs of a big-M start), so that a slack at zero blocks
// a cycle in one direction only and the tree stays strongly feasible; in
// phase two every slack is fixed at zero. Reduced cost d(a) = cost - pi(tail) +
// pi(head); tree arcs have d = 0 and the root has potential 0. Between the
// whole-tree passes a pivot may shift all stored potentials by a common
// constant (it updates the smaller side of the tree); net_node_pi gives the
// potential measured from the root.
//
// Every walk over the tree is iterative (child, sibling and parent links),
// so trees of any depth are handled without recursion.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/mem.h"

struct vntenv;
struct vntnet;
struct detclock;

// Flows at or beyond this magnitude are infinite bounds in the tree code.
constexpr double NET_TREE_INF = 1e20;
// Reduced-cost and ratio ties are decided within this margin.
constexpr double NET_TIE_EPS = 1e-10;

// Temporary int32 array of the memory layer, released at scope end (p is
// null when out of memory).
struct int_buffer {
  int32_t *p = nullptr;
  explicit int_buffer(int64_t n) { p = static_cast<int32_t *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(int32_t))); }
  ~int_buffer() { mem_free(&p); }
  int_buffer(const int_buffer &) = delete;
  int_buffer &operator=(const int_buffer &) = delete;
};

// The outcome of a ratio test.
struct net_ratio {
  int32_t leaving;     // node whose tree arc blocks; -1 for a bound flip
  int32_t side;        // 1: blocking arc on the losing side, -1: on the gaining side
  double step;         // flow change of the entering arc
  int32_t join;        // apex of the cycle (-1 for a self-loop)
  int32_t losing_end;  // end of the entering arc whose side loses tree flow
  int32_t gaining_end;
  int32_t flagged[2];  // infeasible tree arcs that reach a bound: gaining side, losing side (-1 none)
  // Nodes listed in rcycle on the gaining and the losing path (from the
  // entering arc's end up to the apex, the apex not listed), and the place
  // of the leaving node in its path's list.
  int32_t ngain;
  int32_t nlose;
  int32_t leaving_pos;
};

// The run's working copies (see vntnet): potentials from the node records
// and the preorder thread of the tree they hold. Every function below that
// reads or writes potentials during a run (duals, ratio test, pivot,
// pricing) works on them. 0, or 1001 with nothing held.
int net_run_begin(vntnet *net, detclock *clock);
// The pricing copies of arc a after its status changed, of every cost after
// the costs were scaled (nothing when no copies are held).
void net_run_arc_status(vntnet *net, int32_t a);
void net_run_costs(vntnet *net);
// Clears the infeasibility flag of node v (its record and the run's copy).
void net_run_clear_infeas(vntnet *net, int32_t v);
// Writes the run's potentials to the node records.
void net_run_sync(vntnet *net);
// net_run_sync, then releases the copies; nothing when none are held.
void net_run_end(vntnet *net);

// Slack basis: every slack basic, root 0, status 1, every arc at the bound
// its bounds and cost suggest.
void net_slack_basis(vntnet *net);
// The start of a run without a basis: the slack basis; with a single
// demand node and no negative cost at a lower bound, every balanced node
// with a path into it through balanced nodes (over arcs at a zero lower
// bound) hangs on the first arc of a shortest such path, at zero flow, and
// the demand node becomes the root when any node hangs so. 0 or 1001 (the
// slack basis stands).
int net_start_basis(vntnet *net, detclock *clock);
// Check of the basis held in the statuses (status 1): chooses the root,
// makes the nonbasic statuses agree with the bounds and counts the basic
// entries. 0, or 1262 with status 0 when no root exists or the count is not
// the node count.
int net_check_basis(vntnet *net, detclock *clock);
// Builds the tree links from the basic entries; when they do not span all
// nodes, installs the slack basis and builds that. 0, 1001, 1253 (status 0).
int net_build_tree(vntenv *env, vntnet *net);
// Tree flows of every node from the supplies and the nonbasic flows.
void net_tree_flows(vntnet *net, detclock *clock);
// Status 6 when every tree arc is within its bounds (feastol), else 2; only
// for a network that holds a tree.
void net_check_feasible(vntnet *net, detclock *clock);
// Potentials of phase two over the whole tree.
void net_phase2_duals(vntnet *net, detclock *clock);
// Potentials of phase one (penalties of net->p1pen per unit on tree arcs
// outside their bounds)
// and infeasibility flags, for the whole tree (sub = -1; ninfeas is
// recounted) or for the subtree of node sub (ninfeas follows the flags).
void net_phase1_duals(vntnet *net, int32_t sub, detclock *clock);
// Ratio test of the entering arc priced with reduced cost d.
void net_ratio_test(const vntnet *net, int32_t entering, net_ratio *r, detclock *clock);
// The pivot: flows, statuses, tree links, potentials (phase two: shift by
// side times the priced value; phase one: the moved subtree re-derived with
// penalties). Status 12 when the step is unbounded.
void net_pivot(vntnet *net, int32_t entering, const net_ratio *r, double value, detclock *clock);

// Flow of arc a in the current tree and statuses.
double net_arc_flow(const vntnet *net, int32_t a);
// Potential of node v measured from the root (0 at the root).
double net_node_pi(const vntnet *net, int32_t v);
// Reduced cost of arc a.
double net_reduced_cost(const vntnet *net, int32_t a);
// Next node of a preorder walk of the subtree of top after v; -1 at the end.
int32_t net_preorder_next(const vntnet *net, int32_t v, int32_t top);
