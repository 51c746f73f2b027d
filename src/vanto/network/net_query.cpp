// Reading a network back in the user's terms: counts, sense, supplies,
// bounds, costs (times the sense again), end nodes, the arcs incident to
// nodes, indices by name, and names in the API encoding by the surplus
// protocol.
#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/io_namequery.h"
#include "base/io_textenc.h"
#include "base/mem.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "network/net.h"
#include "network/net_record.h"

namespace {

// Range check of a query: begin..end inside 0..count-1 unless empty.
int check_range(vntenv *env, const char *fname, int begin, int end, int32_t count) {
  // An empty range passes whatever its ends are, so begin 0 with end -1 is accepted even on a
  // network without arcs. Callers must still test end < begin before they compute a length from
  // the two.
  if (end < begin) return 0;
  return util_check_range(env, fname, begin, end, 0, count) ? VNTERR_INDEX_RANGE : 0;
}

// A plain range query over nodes or arcs: out[k] = value(begin + k).
template <class T, class Value>
int range_query(VNTCENVptr cenv, VNTCNETptr cnet, const char *fname, bool nodes, T *out, int begin, int end,
                Value value) {
  vntenv *env = const_cast<vntenv *>(cenv);
  const vntnet *net = cnet;
  api_frame f(env);
  // The handles come first because the range check on the next line already reads the counts in
  // net.
  if (int st = net_check_handles(env, net)) return f.ret(st);
  // The node bound takes in the nodes kept only as a count: with 3 held nodes and ntail 5, node
  // numbers 0 to 7 are valid.
  if (int st = check_range(env, fname, begin, end, nodes ? net_num_nodes(env, net) : net->narcs)) return f.ret(st);
  // A null out succeeds without writing or charging, but only after the range check, so a bad
  // range is reported even then.
  if (end < begin || !out) return f.ret(0);
  // The nodes kept in the count have supply 0.
  if (nodes)
    net_for_node_range(net, begin, end, [&](int32_t k, int32_t v) { out[k - begin] = v < 0 ? T(0) : value(net, v); });
  else
    for (int k = begin; k <= end; ++k) out[k - begin] = value(net, k);
  // Two units per entry and one for the call: begin 2, end 4 gives three entries and a charge of
  // 7. The range check has already bounded the difference.
  env_charge(env, 2 * uint64_t(end - begin + 1) + 1);
  return f.ret(0);
}

// A count or sense query: the value, or 0 after reporting an error.
template <class Value> int value_query(VNTCENVptr cenv, VNTCNETptr net, bool net_first, Value value) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  int st = 0;
  // net_first decides which error wins when both handles are bad: when it is set, an invalid
  // network gives VNTERR_NO_PROBLEM before env is looked at.
  if (net_first && !net_is_valid(net))
    st = VNTERR_NO_PROBLEM;
  else
    st = net_check_handles(env, net);
  // The status goes to the frame alone and the caller just sees 0. For the sense that differs from
  // both valid values, 1 and -1, but for a count it looks the same as an empty network.
  if (st) {
    f.ret(st);
    return 0;
  }
  return value(net);
}

// Names of nodes or arcs begin..end in the API encoding (whole entry but the
// report; a status not to print comes back negated).
int get_names(vntenv *env, const vntnet *net, bool nodes, char **name, char *namestore, int64_t storespace,
              int64_t *surplus, int begin, int end) {
  // The order sets the error reported: handles, then missing names, then the range. The node bound
  // here is nnodes, not net_num_nodes as in the supply query, because nodes kept only in ntail
  // have no names.
  auto open = [&] {
    if (int st = net_check_handles(env, net)) return st;
    if (!net_has_names(net)) return VNTERR_NO_NAMES;
    const char *fname = nodes ? "VNTNETgetnodename" : "VNTNETgetarcname";
    return check_range(env, fname, begin, end, nodes ? net->nnodes : net->narcs);
  };
  // Reads the name tables with no checks of its own, so it relies on open having succeeded.
  auto pack = [&](char **ptr, char *store, int64_t space, int64_t *isurplus) {
    return util_names_copy_out(nodes ? net->nodenames : net->arcnames, ptr, store, space, isurplus, begin, end);
  };
  return util_name_range_query(env, name, namestore, storespace, surplus, begin, end, open, pack);
}

// Copies the name into a temporary and converts that into buf. A bufspace of 0 or less is a
// measuring call: buf is not used and may be null, and the space needed comes back through
// surplus. A network without a name is treated as having the empty text, which still needs one
// byte for its terminator.
int get_prob_name(vntenv *env, const vntnet *net, char *buf, int64_t bufspace, int64_t *surplus) {
  // Set before the first check, so that the early error returns leave a defined surplus.
  if (surplus) *surplus = 0;
  if (int st = net_check_handles(env, net)) return st;
  const char *text = net->name ? net->name : "";
  int64_t len = int64_t(std::strlen(text));
  char *tmp = nullptr;
  if (bufspace > 0) {
    if (!buf) return VNTERR_NULL_POINTER;
    // Once this allocation succeeds there is no return before the mem_free below; a new early exit
    // in between would leak tmp.
    tmp = static_cast<char *>(mem_alloc(size_t(bufspace)));
    if (!tmp) return VNTERR_NO_MEMORY;
    // The name when it fits, else the empty text.
    if (len < bufspace)
      std::memcpy(tmp, text, size_t(len + 1));
    else
      tmp[0] = '\0';
  }
  // The terminator counts: a name of 3 bytes leaves 6 in a bufspace of 10, 0 in one of 4 (an exact
  // fit) and -2 in one of 2.
  int64_t isurplus = bufspace - (len + 1);
  env_charge(env, 2 * uint64_t(len) + 1);
  bool fitted = bufspace > 0 && isurplus >= 0;
  int64_t sur = 0;
  // When the name does not fit, no source text is passed and the last argument is the whole length
  // negated, not isurplus: -4 for 3 bytes in a bufspace of 2. Negative values of bufspace are
  // passed on as 0, so they measure just as 0 does.
  int st = util_from_utf8(env, bufspace > 0 ? buf : nullptr, bufspace > 0 ? bufspace : 0, &sur, fitted ? tmp : nullptr,
                          bufspace > 0 ? bufspace : 0, fitted ? isurplus : -(len + 1));
  mem_free(&tmp);
  if (surplus) *surplus = sur;
  // An error from the conversion takes precedence over the missing space. The negation that
  // follows applies to measuring calls alone; a real buffer that is too small keeps the positive
  // status.
  if (st == 0 && !fitted) st = VNTERR_NEGATIVE_SURPLUS;
  if (st == VNTERR_NEGATIVE_SURPLUS && bufspace <= 0) return -VNTERR_NEGATIVE_SURPLUS;
  return st;
}

// Index of a named node or arc.
int get_index(VNTCENVptr cenv, VNTCNETptr cnet, bool nodes, const char *lname, int *index_p) {
  vntenv *env = const_cast<vntenv *>(cenv);
  const vntnet *net = cnet;
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  if (!net_has_names(net)) return f.ret(VNTERR_NO_NAMES);
  if (!index_p) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    // If the conversion leaves u null, the index becomes -1 and the status stays 0, so callers
    // have to test the index as well as the status.
    const char *u = nullptr;
    char *owned = nullptr;
    if (int st = util_to_utf8(env, lname, &u, &owned)) return st;
    *index_p = u ? util_names_find(nodes ? net->nodenames : net->arcnames, u) : -1;
    // Freed after the lookup, the last use of u.
    mem_free(&owned);
    env_charge(env, 1);
    return 0;
  });
}

// An int surplus from a 64-bit one; 1810 when it does not fit.
int narrow_surplus(int st, int64_t sur, int *surplus_p) {
  int32_t v = 0;
  int over = util_long_to_int(sur, &v);
  if (surplus_p) *surplus_p = v;
  // Overflow replaces just success and the two forms of the surplus status. Another error, such as
  // VNTERR_NO_NAMES, is passed through, so the first cause is not hidden.
  if (over && (st == 0 || st == VNTERR_NEGATIVE_SURPLUS || st == -VNTERR_NEGATIVE_SURPLUS)) return VNTERR_OVERFLOW;
  return st;
}

}  // namespace

// The environment is not used, so a null one will do, as in VNTNETgetnumnodes. net is read
// unchecked and must be valid.
int net_num_nodes(const vntenv *, const vntnet *net) { return net->nnodes + net->ntail; }
int net_num_arcs(const vntenv *, const vntnet *net) { return net->narcs; }

// Worker of both the int and the 64-bit entry point. It opens the frame itself, so those entries
// call it without one.
int net_get_node_names(VNTCENVptr env, VNTCNETptr net, char **name, char *namestore, int64_t storespace,
                       int64_t *surplus, int begin, int end) {
  api_frame f(env);
  return f.run([&] {
    return get_names(const_cast<vntenv *>(env), net, true, name, namestore, storespace, surplus, begin, end);
  });
}

int net_get_arc_names(VNTCENVptr env, VNTCNETptr net, char **name, char *namestore, int64_t storespace,
                      int64_t *surplus, int begin, int end) {
  api_frame f(env);
  return f.run([&] {
    return get_names(const_cast<vntenv *>(env), net, false, name, namestore, storespace, surplus, begin, end);
  });
}

int net_get_prob_name(VNTCENVptr env, VNTCNETptr net, char *buf, int64_t bufspace, int64_t *surplus) {
  api_frame f(env);
  return f.run([&] { return get_prob_name(const_cast<vntenv *>(env), net, buf, bufspace, surplus); });
}

// Internal lookup without a frame or handle check: net and index must be valid. The status is 0 in
// every case, and a null name gives index -1.
int net_find_arc(vntenv *, vntnet *net, const char *name, int *index) {
  *index = name ? util_names_find(net->arcnames, name) : -1;
  return 0;
}

const char *net_arc_name(vntnet *net, int index) {
  // Null is returned for an index out of range, so a caller that prints the result must pass a
  // valid arc, as the contradictory-bounds warning of the simplex does.
  if (!net || index < 0 || index >= net->narcs) return nullptr;
  // A network without names still yields a text here, whereas the name queries above fail with
  // VNTERR_NO_NAMES.
  if (!net_has_names(net)) return util_names_default(net->arcnames, index);
  return util_names_get(net->arcnames, index);
}

namespace {

// The int name queries over the 64-bit workers: the worker reports; the
// surplus is narrowed (1810, reported here, when it does not fit).
template <class Worker> int name_query_int(VNTCENVptr env, int *surplus_p, Worker worker) {
  // The local surplus lets an overflow be noticed even when the caller passed a null surplus_p.
  int64_t sur = 0;
  int st = worker(&sur);
  int nst = narrow_surplus(st, sur, surplus_p);
  if (nst == VNTERR_OVERFLOW) {
    // The worker's own frame has ended by now and the overflow arose after it, so a new frame is
    // opened to report it.
    api_frame f(env);
    return f.ret(VNTERR_OVERFLOW);
  }
  return st;
}

}  // namespace

extern "C" {

int VNTNETgetnumnodes(VNTCENVptr env, VNTCNETptr net) {
  return value_query(env, net, false, [](const vntnet *n) { return net_num_nodes(nullptr, n); });
}

int VNTNETgetnumarcs(VNTCENVptr env, VNTCNETptr net) {
  return value_query(env, net, false, [](const vntnet *n) { return int(n->narcs); });
}

int VNTNETgetobjsen(VNTCENVptr env, VNTCNETptr net) {
  return value_query(env, net, true, [](const vntnet *n) { return int(n->objsen); });
}

int VNTNETgetnodeindex(VNTCENVptr env, VNTCNETptr net, const char *lname, int *index_p) {
  return get_index(env, net, true, lname, index_p);
}

int VNTNETgetarcindex(VNTCENVptr env, VNTCNETptr net, const char *lname, int *index_p) {
  return get_index(env, net, false, lname, index_p);
}

int VNTNETgetsupply(VNTCENVptr env, VNTCNETptr net, double *supply, int begin, int end) {
  // k is the index of a held node here, not the caller's node number: net_for_node_range has
  // translated it, and nodes without a record never reach this function.
  return range_query(env, net, "VNTNETgetsupply", true, supply, begin, end,
                     [](const vntnet *n, int k) { return n->nodes[k].supply; });
}

int VNTNETgetlb(VNTCENVptr env, VNTCNETptr net, double *low, int begin, int end) {
  return range_query(env, net, "VNTNETgetlb", false, low, begin, end,
                     [](const vntnet *n, int k) { return n->arcs[k].lb; });
}

int VNTNETgetub(VNTCENVptr env, VNTCNETptr net, double *up, int begin, int end) {
  return range_query(env, net, "VNTNETgetub", false, up, begin, end,
                     [](const vntnet *n, int k) { return n->arcs[k].ub; });
}

// The sense is 1 or -1, so multiplying by it a second time undoes the first: a cost of 5 in a
// maximization is stored as -5 and returned as 5.
int VNTNETgetobj(VNTCENVptr env, VNTCNETptr net, double *obj, int begin, int end) {
  return range_query(env, net, "VNTNETgetobj", false, obj, begin, end,
                     [](const vntnet *n, int k) { return n->arcs[k].cost * n->objsen; });
}

// Either output array may be null on its own; the other is still filled.
int VNTNETgetarcnodes(VNTCENVptr cenv, VNTCNETptr net, int *fromnode, int *tonode, int begin, int end) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (int st = net_check_handles(env, net)) return f.ret(st);
  if (int st = check_range(env, "VNTNETgetarcnodes", begin, end, net->narcs)) return f.ret(st);
  for (int k = begin; k <= end; ++k) {
    // Arcs refer to held nodes, so both ends are translated to the numbers the user knows.
    if (fromnode) fromnode[k - begin] = net_node_number(net, net->arcs[k].tail);
    if (tonode) tonode[k - begin] = net_node_number(net, net->arcs[k].head);
  }
  if (end >= begin) env_charge(env, 2 * uint64_t(end - begin + 1) + 1);
  return f.ret(0);
}

// Works like a counting sort: one pass over the arcs counts the incidences of each node, running
// sums turn the counts into list ends, and a second pass places the arcs. An arc with both ends in
// the range is listed under each of them.
int VNTNETgetnodearcs(VNTCENVptr cenv, VNTCNETptr net, int *arccnt_p, int *arcbeg, int *arc, int arcspace,
                      int *surplus_p, int begin, int end) {
  vntenv *env = const_cast<vntenv *>(cenv);
  api_frame f(env);
  if (surplus_p) *surplus_p = 0;
  if (int st = net_check_handles(env, net)) return f.ret(st);
  // (No arc touches the nodes kept in the count.)
  if (int st = check_range(env, "VNTNETgetnodearcs", begin, end, net_num_nodes(env, net))) return f.ret(st);
  // An empty range succeeds with surplus 0 before the output pointers are looked at.
  if (end < begin) return f.ret(0);
  const int32_t narcs = net->narcs;
  const int64_t len = int64_t(end) - begin + 1;
  // Arcs end at held nodes; the range is in node numbers.
  auto in_range = [&](int32_t &v) {
    // Overwrites the caller's variable with the node number, which the callers then use as h -
    // begin. They pass local copies, so the arc records stay unchanged; a second call on the same
    // copy would translate it twice.
    v = net_node_number(net, v);
    return v >= begin && v <= end;
  };
  // Only exactly 0 measures. A negative arcspace takes the full path below and ends there with
  // VNTERR_NEGATIVE_SURPLUS, so it needs the output arrays.
  if (arcspace == 0) {
    // Measuring call.
    if (!surplus_p) return f.ret(VNTERR_NULL_POINTER);
    // 64 bits, because an arc can count twice and the sum may exceed an int.
    int64_t total = 0;
    for (int32_t a = 0; a < narcs; ++a) {
      int32_t h = net->arcs[a].head, t = net->arcs[a].tail;
      total += int(in_range(h)) + int(in_range(t));
    }
    env_charge(env, uint64_t(narcs) + 1);
    int32_t v = 0;
    if (util_long_to_int(-total, &v)) return f.ret(VNTERR_OVERFLOW);
    *surplus_p = v;
    return f.ret(total > 0 ? -VNTERR_NEGATIVE_SURPLUS : 0);
  }
  if (!arccnt_p || !arcbeg || !arc) return f.ret(VNTERR_NULL_POINTER);
  // Incidences per node of the range.
  for (int64_t k = 0; k < len; ++k) arcbeg[k] = 0;
  int64_t total = 0;
  for (int32_t a = 0; a < narcs; ++a) {
    int32_t h = net->arcs[a].head, t = net->arcs[a].tail;
    if (in_range(h)) ++arcbeg[h - begin], ++total;
    if (in_range(t)) ++arcbeg[t - begin], ++total;
  }
  int32_t tot32 = 0;
  if (util_long_to_int(total, &tot32)) return f.ret(VNTERR_OVERFLOW);
  *arccnt_p = tot32;
  if (surplus_p) *surplus_p = int(int64_t(arcspace) - total);
  // By now the total and the surplus are set, arc is untouched and arcbeg holds counts per node,
  // not list starts.
  if (arcspace < total) {
    env_charge(env, len == 1 ? uint64_t(narcs) + 1 : 2 * uint64_t(narcs) + uint64_t(len) + 2);
    return f.ret(VNTERR_NEGATIVE_SURPLUS);
  }
  // Running sums, then the arcs from the last down, each stored just before
  // its node's running sum: every list ends up in increasing arc order, a
  // self-loop twice.
  for (int64_t k = 1; k < len; ++k) arcbeg[k] += arcbeg[k - 1];
  // Take arcs 0: 0 to 1, 1: 1 to 2, 2: 2 to 0 and the range 0..1. The counts are 2, 2 and the
  // running sums 2, 4. Going down, arc 2 lands in slot 1, arc 1 in slot 3, and arc 0 in slots 2
  // and 0. This leaves arcbeg as 0, 2 and arc as 0, 2, 0, 1. Each decrement moves an end back,
  // until it is the start of its list.
  for (int32_t a = narcs - 1; a >= 0; --a) {
    int32_t h = net->arcs[a].head, t = net->arcs[a].tail;
    if (in_range(h)) arc[--arcbeg[h - begin]] = a;
    if (in_range(t)) arc[--arcbeg[t - begin]] = a;
  }
  env_charge(env, len == 1 ? 3 * uint64_t(narcs) + 2 : 4 * uint64_t(narcs) + 2 * uint64_t(len) + 3);
  return f.ret(0);
}

int VNTNETgetnodename(VNTCENVptr env, VNTCNETptr net, char **nnames, char *namestore, int namespc, int *surplus_p,
                      int begin, int end) {
  return name_query_int(env, surplus_p, [&](int64_t *sur) {
    return net_get_node_names(env, net, nnames, namestore, namespc, sur, begin, end);
  });
}

int VNTNETgetarcname(VNTCENVptr env, VNTCNETptr net, char **anames, char *namestore, int namespc, int *surplus_p,
                     int begin, int end) {
  return name_query_int(env, surplus_p, [&](int64_t *sur) {
    return net_get_arc_names(env, net, anames, namestore, namespc, sur, begin, end);
  });
}

int VNTNETgetprobname(VNTCENVptr env, VNTCNETptr net, char *buf_str, int bufspace, int *surplus_p) {
  return name_query_int(env, surplus_p,
                        [&](int64_t *sur) { return net_get_prob_name(env, net, buf_str, bufspace, sur); });
}

// The 64-bit entries hand surplus_p straight to the worker, so no narrowing and no overflow status
// arises from it here.
int VNTLNETgetnodename(VNTCENVptr env, VNTCNETptr net, char **nnames, char *namestore, VNTSIZE namespc,
                       VNTSIZE *surplus_p, VNTDIM begin, VNTDIM end) {
  return net_get_node_names(env, net, nnames, namestore, namespc, surplus_p, begin, end);
}

int VNTLNETgetarcname(VNTCENVptr env, VNTCNETptr net, char **anames, char *namestore, VNTSIZE namespc,
                      VNTSIZE *surplus_p, VNTDIM begin, VNTDIM end) {
  return net_get_arc_names(env, net, anames, namestore, namespc, surplus_p, begin, end);
}

int VNTLNETgetprobname(VNTCENVptr env, VNTCNETptr net, char *buf_str, VNTSIZE bufspace, VNTSIZE *surplus_p) {
  return net_get_prob_name(env, net, buf_str, bufspace, surplus_p);
}

}  // extern "C"
