// Changes of a network after its creation: appends, deletions by range and
// by flags, and changes of the sense, costs, supplies, bounds, end nodes and
// names. Each decides what becomes of a solution the network holds: data
// that a solution depends on never changes under it, while the arc and slack
// statuses stay as the start of the next run wherever they still mean
// something.
//
// Node and arc indices are always range-checked (1230, 1231 with the entry's
// position); the data-check parameter adds the tests for repeated indices,
// names, values and bound letters.
#include <climits>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "network/net.h"
#include "network/net_record.h"
#include "problem/prob_check.h"
#include "problem/prob_predicates.h"

namespace {

// Converted API names of one call, released at scope end.
struct api_names {
  // Value-initialized, so the destructor also runs on a vector that no conversion ever filled, and
  // get() then yields a null list.
  namevector nv{};
  ~api_names() { util_free_name_vector(&nv); }
  const char *const *get() const { return nv.names; }
};

// Index checks of a change function: the range always, repetitions too
// when the data check is on.
int check_indices(vntenv *env, int kind, int32_t dim, int64_t cnt, const int *ind) {
  // Both checks cover the range. The list check also finds an index given twice, so with the data
  // check off a repeated entry is applied in list order and the last one stands.
  return net_datacheck_on(env) ? prob_check_index_list(env, kind, dim, cnt, ind)
                               : prob_check_index_range(env, kind, dim, cnt, ind);
}

// Deletion by flags (see VNTNETdelset); the handles are checked.
int delete_flagged(vntenv *env, vntnet *net, int *whichnodes, int *whicharcs) {
  // The counts before the deletion are kept because nnodes and narcs shrink on the way, while both
  // flag arrays stay as long as the old network. On input 1 means delete; on return each flag
  // array holds the new index of a kept entry and -1 for a deleted one.
  const int32_t nnodes0 = net->nnodes, narcs0 = net->narcs;
  bool keep_basis = net_is_solved(net);
  int *arcflags = whicharcs;
  // Without a caller's array a zeroed scratch array collects the arcs that go with their nodes. It
  // is allocated before anything changes, so running out of memory leaves the network as it was.
  if (!arcflags) {
    arcflags = static_cast<int *>(mem_calloc(size_t(narcs0 > 0 ? narcs0 : 1), sizeof(int)));
    if (!arcflags) return VNTERR_NO_MEMORY;
    env_charge(env, uint64_t(narcs0));
  }
  if (whichnodes) {
    // Kept nodes slide down over the deleted ones in one pass. For three nodes with flags 0, 1, 0
    // the flags become 0, -1, 1 and the old node 2 now sits in slot 1.
    int32_t j = 0;
    for (int32_t i = 0; i < nnodes0; ++i) {
      if (whichnodes[i] == 1) {
        whichnodes[i] = -1;
        // A basis has one basic entry for each node. Taking out a node together with its own basic
        // slack leaves the counts matched; a node with a nonbasic slack, or the root of the tree,
        // takes the basis with it.
        if (net->nodes[i].slackstat != NET_ARC_BASIC || i == net->root) keep_basis = false;
        continue;
      }
      if (j != i) net->nodes[j] = net->nodes[i];
      whichnodes[i] = j++;
    }
    net->nnodes = j;
    // The names go by the rewritten flags, so this has to follow the loop above, and it keeps name
    // positions equal to node positions.
    util_names_delete_flagged(net->nodenames, whichnodes);
    // The root follows its node.
    if (net->root >= 0) net->root = net->root < nnodes0 ? whichnodes[net->root] : -1;
    for (int32_t a = 0; a < narcs0; ++a) {
      netarc &arc = net->arcs[a];
      // End nodes are translated through the rewritten flags. With flags 0, -1, 1 an arc from 0 to
      // 2 becomes one from 0 to 1, while an arc touching node 1 is marked for deletion even if the
      // caller did not ask for it.
      int32_t t = whichnodes[arc.tail], h = whichnodes[arc.head];
      if (t < 0 || h < 0) {
        arcflags[a] = 1;
      } else {
        arc.tail = t;
        arc.head = h;
      }
    }
    env_charge(env, 2 * uint64_t(nnodes0) + 2 * uint64_t(narcs0) + 2);
  }
  int32_t j = 0;
  for (int32_t a = 0; a < narcs0; ++a) {
    if (arcflags[a] == 1) {
      arcflags[a] = -1;
      // Losing a basic arc would leave the basis one entry short, so it is given up. Arcs marked
      // by the node pass count here as well.
      if (net->arcs[a].stat == NET_ARC_BASIC) keep_basis = false;
      continue;
    }
    if (j != a) net->arcs[j] = net->arcs[a];
    arcflags[a] = j++;
  }
  net->narcs = j;
  util_names_delete_flagged(net->arcnames, arcflags);
  env_charge(env, 2 * uint64_t(narcs0) + 1);
  // The caller's own array is left alone, since it carries the new arc indices back.
  if (arcflags != whicharcs) mem_free(&arcflags);
  // keep_basis began as net_is_solved, so a start basis is left only when the network was solved
  // on entry and no deletion broke it. The solution values are not kept in either case.
  net->status = keep_basis ? NET_BASIS : NET_NO_BASIS;
  if (!keep_basis) net->root = -1;
  return 0;
}

// VNTNETdelnodes / VNTNETdelarcs.
int delete_range(VNTENVptr env, VNTNETptr net, int begin, int end, bool nodes) {
  api_frame f(env);
  if (int st = net_check_changeable(env, net)) return f.ret(st);
  const char *fname = nodes ? "VNTNETdelnodes" : "VNTNETdelarcs";
  int32_t n = nodes ? net->nnodes : net->narcs;
  // The range is tested before the empty case below, so indices refused here are an error even
  // where end is smaller than begin.
  if (util_check_range(env, fname, begin, end, 0, n)) return f.ret(VNTERR_INDEX_RANGE);
  if (end < begin) return f.ret(0);
  int *flags = static_cast<int *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(int)));
  if (!flags) return f.ret(VNTERR_NO_MEMORY);
  // Both ends are included: begin 1 and end 2 of four entries give the flags 0, 1, 1, 0. The rest
  // is the work of delete_flagged, which for nodes also removes the arcs that touch them.
  for (int i = begin; i <= end; ++i) flags[i] = 1;
  env_charge(env, uint64_t(n) + 1);
  int st = delete_flagged(env, net, nodes ? flags : nullptr, nodes ? nullptr : flags);
  mem_free(&flags);
  return f.ret(st);
}

// Replaces listed names (internal UTF-8) after making the default names.
int change_names(vntenv *env, vntnet *net, bool nodes, int cnt, const int *indices, const char *const *names) {
  // Replacing an entry needs a full set of names to replace it in, so the defaults for all nodes
  // and arcs come first. An empty network gets none, and any index given for it then fails the
  // check below.
  if (nodes) {
    if (int st = net_make_default_names(env, net)) return st;
    if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  } else {
    if (cnt < 0) return VNTERR_BAD_ARGUMENT;
    if (int st = net_make_default_names(env, net)) return st;
  }
  if (cnt == 0) return 0;
  if (!indices || !names) return VNTERR_NULL_POINTER;
  if (int st = check_indices(env, nodes ? 'n' : 'a', nodes ? net->nnodes : net->narcs, cnt, indices)) return st;
  if (net_datacheck_on(env))
    if (int st = prob_check_names(env, cnt, names)) return st;
  // A null name (data check off) keeps the old one.
  for (int i = 0; i < cnt; ++i)
    if (!names[i]) return VNTERR_NULL_POINTER;
  // Nothing has been replaced up to here: the indices are in range and no name in the list is
  // null, so a refused list leaves the old names in place.
  return util_names_change(nodes ? net->nodenames : net->arcnames, cnt, indices, names);
}

// Shared by the node and the arc entry. The names are converted before the network is checked, so
// an encoding failure is returned ahead of a bad network, and the converted strings live until
// change_names has returned.
int rename_entry(VNTENVptr env, VNTNETptr net, bool nodes, int cnt, const int *indices, char **newname) {
  api_frame f(env);
  if (int st = env_check_handles(env, nullptr)) return f.ret(st);
  return f.run([&] {
    api_names nv;
    if (newname && cnt > 0)
      if (int st = util_names_to_utf8(env, newname, cnt, &nv.nv)) return st;
    if (int st = net_check_changeable(env, net)) return st;
    return change_names(env, net, nodes, cnt, indices, newname ? nv.get() : nullptr);
  });
}

}  // namespace

// Takes a name that is already in UTF-8. Keys 'a' and 'c' mean an arc, 'n' and 'r' a node; any
// other key returns 0 before even the handles are looked at.
int net_chg_name(vntenv *env, vntnet *net, int key, int index, const char *name) {
  bool nodes;
  if (key == 'a' || key == 'c')
    nodes = false;
  else if (key == 'n' || key == 'r')
    nodes = true;
  else
    return 0;
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!net_is_valid(net)) return VNTERR_NO_PROBLEM;
  // change_names works on lists, so the single name is passed as a list of one.
  const char *one[1] = {name};
  return change_names(env, net, nodes, 1, &index, one);
}

extern "C" {

int VNTNETaddnodes(VNTENVptr env, VNTNETptr net, int nnodes, const double *supply, char **name) {
  api_frame f(env);
  if (int st = net_check_changeable(env, net)) return f.ret(st);
  return f.run([&] {
    api_names nv;
    if (name && nnodes > 0)
      if (int st = util_names_to_utf8(env, name, nnodes, &nv.nv)) return st;
    // With nnodes 0 the vector was never filled and a null list goes on, as if no names were
    // given. A negative count skips the conversion too and is refused by net_add_nodes.
    return net_add_nodes(env, net, nnodes, supply, name ? nv.get() : nullptr);
  });
}

int VNTNETaddarcs(VNTENVptr env, VNTNETptr net, int narcs, const int *fromnode, const int *tonode, const double *low,
                  const double *up, const double *obj, char **anames) {
  api_frame f(env);
  if (int st = net_check_changeable(env, net)) return f.ret(st);
  return f.run([&] {
    api_names nv;
    if (anames && narcs > 0)
      if (int st = util_names_to_utf8(env, anames, narcs, &nv.nv)) return st;
    // An end node beyond the present ones is not an error as such: the append creates the nodes up
    // to it, within a limit that grows with narcs.
    return net_add_arcs(env, net, narcs, fromnode, tonode, low, up, obj, anames ? nv.get() : nullptr);
  });
}

int VNTNETdelnodes(VNTENVptr env, VNTNETptr net, int begin, int end) {
  return delete_range(env, net, begin, end, true);
}

int VNTNETdelarcs(VNTENVptr env, VNTNETptr net, int begin, int end) {
  return delete_range(env, net, begin, end, false);
}

int VNTNETdelset(VNTENVptr env, VNTNETptr net, int *whichnodes, int *whicharcs) {
  api_frame f(env);
  if (int st = net_check_changeable(env, net)) return f.ret(st);
  return f.run([&] { return delete_flagged(env, net, whichnodes, whicharcs); });
}

int VNTNETchgobjsen(VNTENVptr env, VNTNETptr net, int maxormin) {
  api_frame f(env);
  if (int st = net_check_arc_changeable(env, net)) return f.ret(st);
  if (maxormin != 1 && maxormin != -1) return f.ret(VNTERR_BAD_ARGUMENT);
  if (maxormin == net->objsen) return f.ret(0);
  // Arcs store the caller's cost times objsen, so a change of sense flips each sign: a cost of 5
  // under sense 1 is stored as -5 under sense -1. The early return above matters, because a flip
  // without a real change of sense would corrupt the costs.
  for (int32_t a = 0; a < net->narcs; ++a) net->arcs[a].cost = -net->arcs[a].cost;
  env_charge(env, uint64_t(net->narcs) + 1);
  net->objsen = maxormin;
  // Whether a feasible flow exists does not depend on costs, so an infeasible verdict stays true;
  // other solved states fall back to a start basis.
  if (net->status != NET_INFEASIBLE) net_drop_solution(net);
  return f.ret(0);
}

int VNTNETchgobj(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, const double *obj) {
  api_frame f(env);
  if (int st = net_check_arc_changeable(env, net)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (cnt > 0 && (!indices || !obj)) return f.ret(VNTERR_NULL_POINTER);
  // Reached with a null array only when cnt is 0, so the code below can index both arrays freely.
  if (!indices || !obj) return f.ret(0);
  if (int st = check_indices(env, 'a', net->narcs, cnt, indices)) return f.ret(st);
  // Costs are finite whatever the data check says.
  if (int st = prob_check_doubles(env, cnt, obj)) return f.ret(st);
  // The factor keeps the stored sign in step with the sense: a cost of 3 under sense -1 goes in as
  // -3.
  for (int i = 0; i < cnt; ++i) net->arcs[indices[i]].cost = obj[i] * net->objsen;
  env_charge(env, 3 * uint64_t(cnt) + 1);
  if (net->status != NET_INFEASIBLE) net_drop_solution(net);
  return f.ret(0);
}

int VNTNETchgsupply(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, const double *supply) {
  api_frame f(env);
  if (int st = net_check_changeable(env, net)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (cnt == 0) return f.ret(0);
  if (!indices || !supply) return f.ret(VNTERR_NULL_POINTER);
  // Every index is checked before any entry is applied.
  if (int st = check_indices(env, 'n', net->nnodes, cnt, indices)) return f.ret(st);
  // Supplies are finite whatever the data check says.
  if (int st = prob_check_doubles(env, cnt, supply)) return f.ret(st);
  for (int i = 0; i < cnt; ++i) net->nodes[indices[i]].supply = supply[i];
  env_charge(env, 3 * uint64_t(cnt) + 1);
  // Supplies decide feasibility, so unlike a change of costs this drops an infeasible verdict too.
  net_drop_solution(net);
  return f.ret(0);
}

int VNTNETchgbds(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, const char *lu, const double *bd) {
  api_frame f(env);
  if (int st = net_check_arc_changeable(env, net)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (cnt == 0) return f.ret(0);
  if (!indices || !lu || !bd) return f.ret(VNTERR_NULL_POINTER);
  if (int st = check_indices(env, 'a', net->narcs, cnt, indices)) return f.ret(st);
  // Letters other than L, U, B and NaN bounds are refused whatever the data
  // check says; with it on, infinite bounds too.
  if (int st = prob_check_bound_letters(env, cnt, lu)) return f.ret(st);
  if (int st = prob_check_values(env, net_datacheck_on(env), cnt, bd)) return f.ret(st);
  // Entries are applied in order. With the data check off an arc may be listed twice, and 'L' with
  // 1 followed by 'U' with 4 gives it the range 1 to 4; 'B' with 3 fixes its flow at 3.
  for (int i = 0; i < cnt; ++i) {
    netarc &a = net->arcs[indices[i]];
    switch (lu[i]) {
      case 'L': a.lb = bd[i]; break;
      case 'U': a.ub = bd[i]; break;
      case 'B': a.lb = a.ub = bd[i]; break;
      default: break;
    }
  }
  env_charge(env, 3 * uint64_t(cnt) + 1);
  net_drop_solution(net);
  return f.ret(0);
}

int VNTNETchgarcnodes(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, const int *fromnode,
                      const int *tonode) {
  api_frame f(env);
  if (int st = net_check_changeable(env, net)) return f.ret(st);
  if (cnt < 0) return f.ret(VNTERR_BAD_ARGUMENT);
  if (cnt == 0) return f.ret(0);
  if (!indices) return f.ret(VNTERR_NULL_POINTER);
  if (int st = check_indices(env, 'a', net->narcs, cnt, indices)) return f.ret(st);
  // Node lists get the range check only: several arcs may move to one node.
  if (int st = prob_check_index_range(env, 'n', net->nnodes, cnt, fromnode)) return f.ret(st);
  if (int st = prob_check_index_range(env, 'n', net->nnodes, cnt, tonode)) return f.ret(st);
  for (int i = 0; i < cnt; ++i) {
    netarc &a = net->arcs[indices[i]];
    // A null list leaves that end of the arcs where it is, so one call can move the tails alone or
    // the heads alone.
    if (fromnode) a.tail = fromnode[i];
    if (tonode) a.head = tonode[i];
  }
  env_charge(env, (fromnode || tonode) ? 3 * uint64_t(cnt) + 1 : 1);
  net_drop_solution(net);
  return f.ret(0);
}

int VNTNETchgnodename(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, char **newname) {
  return rename_entry(env, net, true, cnt, indices, newname);
}

int VNTNETchgarcname(VNTENVptr env, VNTNETptr net, int cnt, const int *indices, char **newname) {
  return rename_entry(env, net, false, cnt, indices, newname);
}

int VNTNETchgname(VNTENVptr env, VNTNETptr net, int key, int vindex, const char *name) {
  api_frame f(env);
  // An unknown key is a silent success, decided before the environment is checked, as in
  // net_chg_name.
  if (key != 'a' && key != 'c' && key != 'n' && key != 'r') return f.ret(0);
  if (int st = env_check_handles(env, nullptr)) return f.ret(st);
  return f.run([&] {
    const char *u = nullptr;
    char *owned = nullptr;
    int st = util_to_utf8(env, name, &u, &owned);
    if (!st) st = net_check_changeable(env, net);
    if (!st) st = net_chg_name(env, net, key, vindex, u);
    // Freed on success and failure alike, and only after the last use of u.
    mem_free(&owned);
    return st;
  });
}

}  // extern "C"
