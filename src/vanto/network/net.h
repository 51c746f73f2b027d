// Network problems: the internal services over the network record, used by
// the network API, the network simplex, the network files and the
// extraction of networks from LPs. None of them reports a status; the API
// entries do that once.
#pragma once
#include <cstdint>

#include "vanto/vanto.h"

struct vntenv;
struct vntnet;
struct netnode;
struct netarc;
struct cbinfo_source;
struct cbinfo_value;
struct vntlp;

// ---- the object ----------------------------------------------------------------

// A new empty network named by text (internal UTF-8, may be null), registered
// in env's object list; null with *status set on failure (1001).
vntnet *net_create(vntenv *env, int *status, const char *text);
// Frees a valid network and removes it from its environment's object list;
// nothing for an invalid handle.
void net_free(vntnet **netp);
// Empties a valid network (counts, status, root, names, sense 1); the arrays,
// the name and the tolerances stay.
void net_clear(vntnet *net);
// Grows the capacities to at least the wanted counts. 0, 1002, 1009, 1001.
int net_reserve(vntenv *env, vntnet *net, int64_t wanted_nodes, int64_t wanted_arcs);
// Appends nodes (supply and names may be null) and arcs (tail and head
// required; lb, ub, cost and names may be null). Arcs that name missing nodes
// create them with supply 0. A failure leaves counts and names as they were.
int net_add_nodes(vntenv *env, vntnet *net, int count, const double *supply, const char *const *names);
int net_add_arcs(vntenv *env, vntnet *net, int count, const int *tail, const int *head, const double *lb,
                 const double *ub, const double *cost, const char *const *names);

// A live network handle.
bool net_is_valid(const vntnet *net);
// The network holds a tree and flows (status 2 to 15).
bool net_is_solved(const vntnet *net);
bool net_has_names(const vntnet *net);
// Gives every node and arc its default name when the network has none (the
// two warning lines on the warning channel). 0, 1002, 1009, 1001.
int net_make_default_names(vntenv *env, vntnet *net);
void net_clear_names(vntnet *net);
int net_set_prob_name(vntenv *env, vntnet *net, const char *text);
const char *net_prob_name(const vntnet *net);
// Fill one record in place (readers that size the arrays themselves).
void net_init_node(vntnet *net, netnode *node, double supply);
void net_init_arc(vntnet *net, netarc *arc, int tail, int head, double lb, double ub, double cost);
void net_set_nowarn(vntnet *net);
// Public statuses of a stopped run: 10, 11, 13, 25.
bool net_status_is_abort(int public_status);

// ---- changes and reads without the API frame ------------------------------------------

// One node ('n', 'r') or arc ('a', 'c') name; any other key does nothing.
int net_chg_name(vntenv *env, vntnet *net, int key, int index, const char *name);
// Nodes of the network, the unused ones kept as a count included.
int net_num_nodes(const vntenv *env, const vntnet *net);
int net_num_arcs(const vntenv *env, const vntnet *net);
// Name queries with 64-bit space and surplus: the whole entry, report
// included (the fixed-width families call them directly).
int net_get_node_names(VNTCENVptr env, VNTCNETptr net, char **name, char *namestore, int64_t storespace,
                       int64_t *surplus, int begin, int end);
int net_get_arc_names(VNTCENVptr env, VNTCNETptr net, char **name, char *namestore, int64_t storespace,
                      int64_t *surplus, int begin, int end);
int net_get_prob_name(VNTCENVptr env, VNTCNETptr net, char *buf, int64_t bufspace, int64_t *surplus);
// *index = the arc of that name (internal UTF-8) or -1; 0.
int net_find_arc(vntenv *env, vntnet *net, const char *name, int *index);
// The arc's stored name, its default name when the network has no names, or
// null outside 0..narcs-1.
const char *net_arc_name(vntnet *net, int index);

// The value function of the callback-information source of a network run
// (src->ctx is the network): objective, primal infeasibility, feasibility and
// iteration count. 0 or 1003 for a code the network does not serve.
int net_callback_info(const cbinfo_source *src, int wherefrom, int which, cbinfo_value *out);

// ---- the entry frame of the network API ---------------------------------------------

// Handle checks of a network entry: the environment (its code), then 1009 for
// a network handle that is not live.
int net_check_handles(const vntenv *env, const vntnet *net);
// As net_check_handles, for the entries that change a network: 1804 from a
// user callback of an optimizer working on it; then the unused nodes kept as
// a count become held nodes (1001 when there is no room for them).
int net_check_changeable(const vntenv *env, const vntnet *net);
// As net_check_changeable, leaving the unused nodes as a count: for the
// entries that change only the sense or arc data, or replace the network.
int net_check_arc_changeable(const vntenv *env, const vntnet *net);
// Turns the nodes kept as a count into held nodes, every node held at its
// own number. In a network with a tree each becomes a leaf of the root by
// its basic slack, with the root's potential and no flow: the place the
// simplex gives a node without arcs and supply, so the solution stays as it
// was. 0 or 1001.
int net_expand_tail(vntenv *env, vntnet *net);
// The data-check parameter is on.
bool net_datacheck_on(const vntenv *env);
// Marks a solved network as holding only its basis (status 1) after a change
// of the data its solution depends on.
void net_drop_solution(vntnet *net);

// ---- the network simplex and its solution -------------------------------------------

// The primal network simplex on a valid network (the work of VNTNETprimopt):
// 0 or an error code, reported once.
int net_primopt(vntenv *env, vntnet *net);
// Iterations between log lines of a run on narcs arcs.
int64_t net_log_frequency(int64_t narcs);
// Public solution status of an internal status (VNTNETgetstat).
int net_public_status(int internal_status);
// Feasibility flags of an internal status (VNTNETsolninfo).
void net_feasibility(int internal_status, int *primal, int *dual);
// Iteration counts of the last run; 0 after reporting an environment error,
// 1009, or 1217 for a network without a solution.
int64_t net_get_itcnt(vntenv *env, const vntnet *net);
int64_t net_get_phase1cnt(vntenv *env, const vntnet *net);
// The evaluation of the current flows: composite phase-one objective,
// objective and sum of infeasibilities (each may be null).
void net_compute_objective(vntenv *env, const vntnet *net, double *phase1obj, double *objval, double *suminf);
// The same into the fields phase1obj, objval, suminf.
void net_update_objective(vntenv *env, vntnet *net);
// Sum of infeasibilities of a solved network: 0, 1002, 1009, 1004, 1262
// (each reported).
int net_get_infeasibility(vntenv *env, vntnet *net, double *suminf);

// ---- bases and the LP form ----------------------------------------------------------

// Public statuses of the last run (either array may be null): arcs as
// stored (fixed ones at lower bound), nodes 1 when their slack is basic or
// they are the root. 0 or 1262 without a run.
int net_get_base(const vntnet *net, int *arcstat, int *nodestat);
// Installs arc and node statuses as the start of the next run (status 1,
// no root). 0, 1004, or 1253 from the data check.
int net_copy_base(vntenv *env, vntnet *net, const int *arcstat, const int *nodestat);
// ---- networks embedded in LPs ---------------------------------------------------------

// One extraction of a network from an LP: node-to-row and arc-to-column maps.
// noderow (rowcnt + 1 entries): -3 for the dummy node (position 0 when there
// is one), then the selected rows in increasing index (the network nodes),
// then the rejected rows, then the rows without a usable coefficient.
// arccol (arccnt + 1 entries): j >= 0 is LP column j (at or above the
// structural count a range column), -(i+1) the slack of row i.
struct netfind {
  int32_t rowcnt;
  int32_t colcnt;  // range columns included
  int32_t arccnt;
  int32_t nodecnt;  // the dummy node included
  int32_t *noderow;
  int32_t *arccol;
  int32_t rowsbyindex;  // 1: rows in index order; 0: by increasing nonzero count
  int32_t scalemode;    // 0: +1/-1 only; 1: reflections; 2: general scaling
};
// An empty record with the modes of NETFIND; null with *status 1001.
netfind *net_find_create(vntenv *env, int *status);
void net_find_free(netfind **recp);
// Extracts the network embedded in lp into net (cleared first when a row
// qualifies; untouched when none does), with names when copynames is set
// and the LP has row and column names. 0, 1009, 1001 or the status of a
// network operation.
int net_find_extract(vntenv *env, netfind *rec, vntlp *lp, vntnet *net, int copynames);
// Replace n node (arc) indices by their noderow (arccol) values; 1200 at the
// first index outside the network (the rest left), 1004 for a null record.
int net_find_map_nodes(vntenv *env, const netfind *rec, int n, int *idx);
int net_find_map_arcs(vntenv *env, const netfind *rec, int n, int *idx);
// The LP basis (given arrays, or the LP's own when null) as a network basis,
// installed with VNTNETcopybase. 0, 1004, 1001 or a negated (reported) status.
int net_find_basis_to_net(vntenv *env, const netfind *rec, vntlp *lp, const int *cstat, const int *rstat, vntnet *net,
                          int *arcstat, int *nodestat);
// The network basis (given, or of the last run when either array is null) as
// an LP basis: into cstat/rstat when given, else installed by VNTcopybase.
// Columns that are not arcs start at a bound by their cost; rows that are
// not nodes are basic. 0, 1004, 1001 or a negated (reported) status.
int net_find_basis_to_lp(vntenv *env, const netfind *rec, vntnet *net, const int *arcstat, const int *nodestat,
                         vntlp *lp, int *cstat, int *rstat);
// Replaces the LP's data by the network's: one 'E' row per node (rhs the
// supply), one column per arc (+1 tail, -1 head; a loop is an empty column),
// costs in the user's sense, names when the network has names, the LP named
// after the network; the record gets identity maps. 0, 1002, 1004, 1001 or
// the status of the copy.
int net_find_net_to_lp(vntenv *env, netfind *rec, vntnet *net, vntlp *lp);
// VNTcopynettolp without the frame: the LP form and, when the network has a
// basis, the LP basis. 0 or a status.
int net_copy_to_lp(vntenv *env, vntnet *net, vntlp *lp);
