// Bases of a network: installing a starting basis (VNTNETcopybase) and
// reading the basis of the last run (VNTNETgetbase). Arcs carry their own
// status; a node's status is that of its slack arc (1 basic, 0 not), and
// the root of the tree counts as basic.
#include "base/env.h"
#include "base/env_apiframe.h"
#include "network/net.h"
#include "network/net_record.h"
#include "problem/prob_check.h"

int net_get_base(const vntnet *net, int *arcstat, int *nodestat) {
  if (!net_is_solved(net)) return VNTERR_NO_BASIS;
  for (int32_t j = 0; arcstat && j < net->narcs; ++j) {
    int s = net->arcs[j].stat;
    arcstat[j] = s == NET_FIXED ? VNT_AT_LOWER : s;
  }
  // The nodes kept in the count keep their slacks basic.
  if (nodestat && net->nnodes + net->ntail > 0)
    net_for_node_range(net, 0, net->nnodes + net->ntail - 1, [&](int32_t k, int32_t v) {
      nodestat[k] = (v < 0 || v == net->root || net->nodes[v].slackstat == NET_ARC_BASIC) ? VNT_BASIC : VNT_AT_LOWER;
    });
  return 0;
}

int net_copy_base(vntenv *env, vntnet *net, const int *arcstat, const int *nodestat) {
  if (!arcstat || !nodestat) return VNTERR_NULL_POINTER;
  // Status codes outside the basis codes are refused whatever the data check
  // says: the simplex takes them as they stand.
  if (int st = prob_check_basis_status(env, net->nnodes, nodestat)) return st;
  if (int st = prob_check_basis_status(env, net->narcs, arcstat)) return st;
  for (int32_t v = 0; v < net->nnodes; ++v) net->nodes[v].slackstat = nodestat[v];
  for (int32_t j = 0; j < net->narcs; ++j) net->arcs[j].stat = arcstat[j];
  net->root = -1;
  net->status = NET_BASIS;
  return 0;
}

int VNTNETcopybase(VNTENVptr env, VNTNETptr net, const int *arcstat, const int *nodestat) {
  api_frame f(env);
  if (int st = net_check_changeable(env, net)) return f.ret(st);
  return f.ret(net_copy_base(env, net, arcstat, nodestat));
}

int VNTNETgetbase(VNTCENVptr cenv, VNTCNETptr net, int *arcstat, int *nodestat) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  return f.ret(net_get_base(net, arcstat, nodestat));
}
