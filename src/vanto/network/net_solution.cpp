// The solution of a network as the user reads it: public status,
// feasibility flags, objective, arc flows, node potentials, node slacks,
// reduced costs and iteration counts, each alone or all at once; and the
// evaluation of the current flows that the simplex logs and hands to its
// callback. Potentials and reduced costs are those of the internal
// minimization (costs times the sense), as the network stores them.
#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "network/net.h"
#include "network/net_record.h"
#include "network/net_tree.h"

namespace {

// Internal status -> public status and feasibility flags, one row per
// internal status 0..15.
struct status_row {
  int32_t public_status;
  int8_t primal_feasible;
  int8_t dual_feasible;
};
constexpr status_row STATUS_TABLE[] = {
    {0, 0, 0},                           // 0 no basis
    {0, 0, 0},                           // 1 basis not yet validated
    {0, 0, 0},                           // 2 phase one
    {VNT_STAT_ABORT_IT_LIM, 0, 0},       // 3 phase one, iteration limit
    {VNT_STAT_ABORT_TIME_LIM, 0, 0},     // 4 phase one, time limit
    {VNT_STAT_ABORT_USER, 0, 0},         // 5 phase one, abort
    {0, 0, 0},                           // 6 phase two
    {VNT_STAT_ABORT_IT_LIM, 1, 0},       // 7 phase two, iteration limit
    {VNT_STAT_ABORT_TIME_LIM, 1, 0},     // 8 phase two, time limit
    {VNT_STAT_ABORT_USER, 1, 0},         // 9 phase two, abort
    {VNT_STAT_OPTIMAL, 1, 1},            // 10 optimal
    {VNT_STAT_INFEASIBLE, 0, 0},         // 11 infeasible
    {VNT_STAT_UNBOUNDED, 1, 0},          // 12 unbounded
    {VNT_STAT_INForUNBD, 0, 0},          // 13 infeasible or unbounded
    {VNT_STAT_ABORT_DETTIME_LIM, 0, 0},  // 14 phase one, tick limit
    {VNT_STAT_ABORT_DETTIME_LIM, 1, 0},  // 15 phase two, tick limit
};
constexpr int32_t STATUS_ROWS = int32_t(sizeof STATUS_TABLE / sizeof STATUS_TABLE[0]);

// The network holds values to report (status 2 to 15).
bool has_solution(const vntnet *net) { return net_is_solved(net); }

// Range check of the solution queries: no messages of their own.
int check_range(int begin, int end, int32_t count) {
  if (end < begin) return 0;
  return (begin < 0 || end >= count) ? VNTERR_INDEX_RANGE : 0;
}

// One range query over arcs (arcs = true) or nodes.
template <class Value>
int range_query(VNTCENVptr cenv, VNTCNETptr cnet, bool arcs, double *out, int begin, int end, uint64_t wunit,
                Value value) {
  vntenv *env = const_cast<vntenv *>(cenv);
  const vntnet *net = cnet;
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  if (!out) return f.ret(VNTERR_NULL_POINTER);
  const int32_t count = arcs ? net->narcs : net_num_nodes(env, net);
  if (int st = check_range(begin, end, count)) return f.ret(st);
  if (!has_solution(net)) return f.ret(VNTERR_NO_BASIS);
  if (end < begin) return f.ret(0);
  // The nodes kept in the count are leaves of the root by their basic
  // slacks, without flow: potential 0 from the root's, slack 0.
  if (arcs)
    for (int k = begin; k <= end; ++k) out[k - begin] = value(net, k);
  else
    net_for_node_range(net, begin, end, [&](int32_t k, int32_t v) { out[k - begin] = v < 0 ? 0.0 : value(net, v); });
  env_charge(env, wunit * uint64_t(end - begin + 1) + 1);
  return f.ret(0);
}

double node_slack(const vntnet *net, int32_t v) {
  const netnode &n = net->nodes[v];
  return n.treearc < 0 ? n.treeflow : 0.0;
}

double objective_of(vntenv *env, const vntnet *net) {
  double p1 = 0, obj = 0;
  net_compute_objective(env, net, &p1, &obj, nullptr);
  return net->objsen * (param_get_intval(env, VNT_PARAM_NETDISPLAY) == 2 ? obj : p1);
}

// Count of the last run: 0 after reporting (the status in *st).
int64_t count_of(vntenv *env, const vntnet *net, bool phase1, int *st) {
  if ((*st = net_check_handles(env, net)) != 0) return 0;
  if (net->status == NET_NO_BASIS || net->status == NET_BASIS) {
    *st = VNTERR_NO_SOLN;
    return 0;
  }
  return phase1 ? net->phase1cnt : net->itcnt;
}

int count_query(VNTCENVptr cenv, VNTCNETptr net, bool phase1) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  int st = 0;
  int64_t v = count_of(env, net, phase1, &st);
  if (st) {
    f.ret(st);
    return 0;
  }
  return err_narrow_count(env, v);
}

}  // namespace

int net_public_status(int s) { return (s >= 0 && s < STATUS_ROWS) ? STATUS_TABLE[s].public_status : 0; }

void net_feasibility(int s, int *primal, int *dual) {
  const bool in = s >= 0 && s < STATUS_ROWS;
  if (primal) *primal = in ? STATUS_TABLE[s].primal_feasible : 0;
  if (dual) *dual = in ? STATUS_TABLE[s].dual_feasible : 0;
}

int64_t net_get_itcnt(vntenv *env, const vntnet *net) {
  api_frame f(env);
  int st = 0;
  int64_t v = count_of(env, net, false, &st);
  f.ret(st);
  return v;
}

int64_t net_get_phase1cnt(vntenv *env, const vntnet *net) {
  api_frame f(env);
  int st = 0;
  int64_t v = count_of(env, net, true, &st);
  f.ret(st);
  return v;
}

void net_compute_objective(vntenv *env, const vntnet *net, double *phase1obj, double *objval, double *suminf) {
  const double tol = net->feastol, s = net->costscale;
  double P = 0, O = 0, I = 0;
  uint64_t evaluated = 0;
  for (int32_t v = 0; v < net->nnodes; ++v) {
    if (v == net->root) continue;
    ++evaluated;
    const netnode &n = net->nodes[v];
    const double t = n.treeflow;
    if (n.treearc < 0) {
      const double m = t < -tol ? -t : t;
      I += m;
      O += m;
      continue;
    }
    const netarc &a = net->arcs[n.treearc];
    const double c = a.cost, l = t * s;
    if (a.tail == v) {
      if (t - a.ub > tol) {
        I += t - a.ub;
        P += (1 + c) * l;
      } else if (a.lb - t > tol) {
        I += a.lb - t;
        P += (c - 1) * l;
      } else {
        P += c * l;
      }
      O += c * l;
    } else {
      const double m = -t - a.ub;
      if (m > tol) {
        I += m;
        P -= (1 + c) * l;
      } else if (a.lb + t > tol) {
        I += a.lb + t;
        P -= (c - 1) * l;
      } else {
        P -= c * l;
      }
      O -= c * l;
    }
  }
  // Nonbasic arcs at a bound, in the user's cost units also while scaled.
  for (int32_t j = 0; j < net->narcs; ++j) {
    const netarc &a = net->arcs[j];
    double x;
    if (a.stat == NET_AT_LOWER)
      x = a.lb;
    else if (a.stat == NET_AT_UPPER || a.stat == NET_FIXED)
      x = a.ub;
    else
      continue;
    P += a.cost * s * x;
    O += a.cost * s * x;
  }
  env_charge(env, 2 * evaluated + 2 * uint64_t(net->narcs) + 2);
  if (phase1obj) *phase1obj = P + net->objconst;
  if (objval) *objval = O + net->objconst;
  if (suminf) *suminf = I;
}

void net_update_objective(vntenv *env, vntnet *net) {
  net_compute_objective(env, net, &net->phase1obj, &net->objval, &net->suminf);
}

int net_get_infeasibility(vntenv *env, vntnet *net, double *suminf) {
  int st = net_check_handles(env, net);
  if (!st && !suminf) st = VNTERR_NULL_POINTER;
  if (!st && !has_solution(net)) st = VNTERR_NO_BASIS;
  if (st) {
    err_report(env, &st);
    return st;
  }
  net_update_objective(env, net);
  *suminf = net->suminf;
  return 0;
}

extern "C" {

int VNTNETgetstat(VNTCENVptr cenv, VNTCNETptr net) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) {
    f.ret(st);
    return -1;
  }
  return net_public_status(net->status);
}

int VNTNETsolninfo(VNTCENVptr cenv, VNTCNETptr net, int *pfeasind_p, int *dfeasind_p) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  if (net->status <= NET_BASIS || net->status >= STATUS_ROWS) return f.ret(VNTERR_NO_BASIS);
  net_feasibility(net->status, pfeasind_p, dfeasind_p);
  return f.ret(0);
}

int VNTNETgetobjval(VNTCENVptr cenv, VNTCNETptr net, double *objval_p) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  if (!objval_p) return f.ret(VNTERR_NULL_POINTER);
  if (!has_solution(net)) return f.ret(VNTERR_NO_BASIS);
  *objval_p = objective_of(env, net);
  return f.ret(0);
}

int VNTNETgetx(VNTCENVptr env, VNTCNETptr net, double *x, int begin, int end) {
  return range_query(env, net, true, x, begin, end, 2, [](const vntnet *n, int k) { return net_arc_flow(n, k); });
}

int VNTNETgetpi(VNTCENVptr env, VNTCNETptr net, double *pi, int begin, int end) {
  return range_query(env, net, false, pi, begin, end, 2, [](const vntnet *n, int k) { return net_node_pi(n, k); });
}

int VNTNETgetslack(VNTCENVptr env, VNTCNETptr net, double *slack, int begin, int end) {
  return range_query(env, net, false, slack, begin, end, 1, node_slack);
}

int VNTNETgetdj(VNTCENVptr env, VNTCNETptr net, double *dj, int begin, int end) {
  return range_query(env, net, true, dj, begin, end, 2, [](const vntnet *n, int k) { return net_reduced_cost(n, k); });
}

int VNTNETgetitcnt(VNTCENVptr env, VNTCNETptr net) { return count_query(env, net, false); }

int VNTNETgetphase1cnt(VNTCENVptr env, VNTCNETptr net) { return count_query(env, net, true); }

int VNTNETsolution(VNTCENVptr cenv, VNTCNETptr net, int *netstat_p, double *objval_p, double *x, double *pi,
                   double *slack, double *dj) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  if (!has_solution(net)) return f.ret(VNTERR_NO_BASIS);
  // The parts below report their own failures.
  if (objval_p)
    if (int st = VNTNETgetobjval(env, net, objval_p)) return f.ret(-st);
  if (x && net->narcs > 0)
    if (int st = VNTNETgetx(env, net, x, 0, net->narcs - 1)) return f.ret(-st);
  if (dj && net->narcs > 0)
    if (int st = VNTNETgetdj(env, net, dj, 0, net->narcs - 1)) return f.ret(-st);
  const int nodes = net_num_nodes(env, net);
  if (pi && nodes > 0)
    if (int st = VNTNETgetpi(env, net, pi, 0, nodes - 1)) return f.ret(-st);
  if (slack && nodes > 0)
    if (int st = VNTNETgetslack(env, net, slack, 0, nodes - 1)) return f.ret(-st);
  if (netstat_p) *netstat_p = VNTNETgetstat(env, net);
  return f.ret(0);
}

}  // extern "C"
