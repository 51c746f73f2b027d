// Bases between an LP and the network found in it (through the maps of a
// netfind record), and a network as an LP: one equality row per node
// (right-hand side the supply) and one column per arc with +1 in the tail's
// row and -1 in the head's row, so that rows and nodes, columns and arcs
// share their indices (identity maps).
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "network/net.h"
#include "network/net_record.h"
#include "problem/prob.h"
#include "problem/prob_copy.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

// Replaces the record's maps by identity maps of m nodes and n arcs.
int identity_maps(netfind *rec, int32_t m, int32_t n) {
  // Both new arrays are allocated before the old maps are freed, so a failure returns 1001 with
  // the record as it was. The extra entry gives each array a length of at least one, even for a
  // network without nodes or arcs.
  int32_t *nr = static_cast<int32_t *>(mem_alloc((size_t(m) + 1) * sizeof(int32_t)));
  int32_t *ac = static_cast<int32_t *>(mem_alloc((size_t(n) + 1) * sizeof(int32_t)));
  if (!nr || !ac) {
    mem_free(&nr);
    mem_free(&ac);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i <= m; ++i) nr[i] = i;
  for (int32_t j = 0; j <= n; ++j) ac[j] = j;
  mem_free(&rec->noderow);
  mem_free(&rec->arccol);
  rec->noderow = nr;
  rec->arccol = ac;
  rec->rowcnt = rec->nodecnt = m;
  rec->colcnt = rec->arccnt = n;
  return 0;
}

}  // namespace

netfind *net_find_create(vntenv *env, int *status) {
  // The zeroed record has null maps and zero counts, so net_find_free can take it before any
  // extraction has filled it.
  netfind *rec = static_cast<netfind *>(mem_calloc(1, sizeof(netfind)));
  if (!rec) {
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  // Without an environment the mode is 2: rows by increasing nonzero count, reflections only. Mode
  // 1 takes rows in index order with scale mode 0; any value other than 1 and 2 gives general
  // scaling.
  const int64_t mode = env ? param_get_intval(env, VNT_PARAM_NETFIND) : 2;
  rec->rowsbyindex = mode == 1;
  rec->scalemode = mode == 1 ? 0 : mode == 2 ? 1 : 2;
  if (status) *status = 0;
  return rec;
}

void net_find_free(netfind **recp) {
  if (!recp || !*recp) return;
  mem_free(&(*recp)->noderow);
  mem_free(&(*recp)->arccol);
  mem_free(recp);
}

// Builds the LP column by column in local arrays and hands them to prob_copy_problem in one call.
// The record's maps are replaced before that copy, so they are already identity maps when the copy
// fails.
int net_find_net_to_lp(vntenv *env, netfind *rec, vntnet *net, vntlp *lp) {
  if (!prob_is_valid_env(env)) return VNTERR_NO_ENVIRONMENT;
  if (!rec || !net_is_valid(net) || !lp) return VNTERR_NULL_POINTER;
  // One row per node: the unused nodes kept as a count become held ones.
  if (int st = net_expand_tail(env, net)) return st;
  if (int st = identity_maps(rec, net->nnodes, net->narcs)) return st;
  // The counts are read after net_expand_tail, which can raise nnodes; earlier values would leave
  // out the rows of the nodes it adds.
  const int32_t m = net->nnodes, n = net->narcs;
  std::vector<double> rhs(static_cast<size_t>(m)), obj(static_cast<size_t>(n)), lb(static_cast<size_t>(n)),
      ub(static_cast<size_t>(n));
  std::vector<char> sense(static_cast<size_t>(m) + 1, 'E');
  std::vector<int64_t> beg(static_cast<size_t>(n) + 1);
  std::vector<int32_t> cnt(static_cast<size_t>(n)), ind;
  std::vector<double> val;
  ind.reserve(2 * size_t(n));
  val.reserve(2 * size_t(n));
  for (int32_t i = 0; i < m; ++i) rhs[size_t(i)] = net->nodes[i].supply;
  for (int32_t j = 0; j < n; ++j) {
    const netarc &a = net->arcs[j];
    obj[size_t(j)] = a.cost * net->objsen;
    lb[size_t(j)] = a.lb;
    ub[size_t(j)] = a.ub;
    beg[size_t(j)] = int64_t(ind.size());
    // The two entries go in by increasing row index, each keeping its own sign: an arc from node 5
    // to node 2 gives row 2 with -1, then row 5 with +1. In a loop the +1 and -1 would fall in the
    // same row and cancel, so nothing is stored and the count below is 0.
    if (a.tail != a.head) {
      const bool tail_first = a.tail < a.head;
      ind.push_back(tail_first ? a.tail : a.head);
      val.push_back(tail_first ? 1.0 : -1.0);
      ind.push_back(tail_first ? a.head : a.tail);
      val.push_back(tail_first ? -1.0 : 1.0);
    }
    cnt[size_t(j)] = int32_t(int64_t(ind.size()) - beg[size_t(j)]);
  }
  beg[size_t(n)] = int64_t(ind.size());
  std::vector<const char *> colnames, rownames;
  if (net_has_names(net)) {
    colnames.resize(static_cast<size_t>(n));
    rownames.resize(static_cast<size_t>(m));
    for (int32_t j = 0; j < n; ++j) colnames[size_t(j)] = util_names_get(net->arcnames, j);
    for (int32_t i = 0; i < m; ++i) rownames[size_t(i)] = util_names_get(net->nodenames, i);
  }
  int st = prob_copy_problem(env, lp, n, m, net->objsen, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                             ind.data(), val.data(), lb.data(), ub.data(), nullptr,
                             colnames.empty() ? nullptr : colnames.data(),
                             rownames.empty() ? nullptr : rownames.data());
  if (st) return st;
  // The LP holds the network's data from here on, so a failed allocation of the name returns 1001
  // with the problem already replaced.
  lpdata *d = lp->lpdata;
  mem_free(&d->name);
  if (const char *name = net_prob_name(net)) {
    size_t len = std::strlen(name) + 1;
    d->name = static_cast<char *>(mem_alloc(len));
    if (!d->name) return VNTERR_NO_MEMORY;
    std::memcpy(d->name, name, len);
  }
  return 0;
}

int net_find_basis_to_lp(vntenv *env, const netfind *rec, vntnet *net, const int *arcstat, const int *nodestat,
                         vntlp *lp, int *cstat, int *rstat) {
  if (!rec || !prob_is_valid_env(env) || !net_is_valid(net) || !prob_is_valid(lp)) return VNTERR_NULL_POINTER;
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows, n = d->ncols;
  // The record must still describe this network. Once arcs or nodes were added or removed, the
  // maps would no longer match the status arrays.
  if (net->narcs > 0 && (!rec->arccol || !rec->noderow || rec->arccnt != net->narcs || rec->nodecnt != net->nnodes))
    return VNTERR_NULL_POINTER;
  std::vector<int> a(size_t(net->narcs) + 1), v(size_t(net->nnodes) + 1);
  if (!arcstat || !nodestat) {
    // The API entry has reported its own error; the negative sign tells the caller not to report
    // it again.
    if (int st = VNTNETgetbase(env, net, a.data(), v.data())) return -st;
    arcstat = a.data();
    nodestat = v.data();
  }
  // The -1 marks columns that no arc has set yet; the loop over the columns below fills them.
  std::vector<int> c(size_t(n) + 1, -1), r(size_t(m) + 1, VNT_AT_LOWER);
  for (int32_t k = 0; k < net->narcs; ++k) {
    const int32_t j = rec->arccol[k];
    const bool basic = arcstat[k] == VNT_BASIC;
    if (j < 0) {
      // Arc value -4 is the slack of row 3. A row has only basic or at lower here, so a slack arc
      // at its upper bound also becomes at lower.
      r[size_t(-j - 1)] = basic ? VNT_BASIC : VNT_AT_LOWER;
    } else if (j < n) {
      c[size_t(j)] = arcstat[k];
    } else {
      // A range column: its single entry names its row.
      const int32_t row = d->matind[d->matbeg[j]];
      r[size_t(row)] = basic ? VNT_BASIC : VNT_AT_LOWER;
    }
  }
  // Columns left at -1 are not arcs and need a nonbasic status that their bounds allow. Without a
  // lower bound that is the upper bound, or free when both are infinite; with only a lower bound
  // it is that one. The cost decides only between two finite bounds.
  for (int32_t j = 0; j < n; ++j) {
    if (c[size_t(j)] != -1) continue;
    const double lb = d->lb[j], ub = d->ub[j];
    if (lb <= -1e20)
      c[size_t(j)] = ub >= 1e20 ? VNT_FREE_SUPER : VNT_AT_UPPER;
    else
      c[size_t(j)] = (ub >= 1e20 || d->obj[j] * d->objsen >= 0) ? VNT_AT_LOWER : VNT_AT_UPPER;
  }
  // This runs after the arcs, and a node status of 0 changes nothing: a row whose slack arc is
  // basic stays basic although its node is not. The row is thus basic when either of the two is.
  for (int32_t k = 0; k < rec->nodecnt; ++k) {
    const int32_t row = rec->noderow[k];
    if (row >= 0 && nodestat[k] != 0) r[size_t(row)] = nodestat[k];
  }
  // Behind the nodes, noderow lists the rows outside the network. A dummy node shifts them by one
  // position, hence the longer range: with 3 rows, 2 of them nodes, and a dummy, nodecnt is 3 and
  // the last row sits at position 3. Identity maps leave this loop empty.
  for (int32_t k = rec->nodecnt; k < rec->rowcnt + (rec->nodecnt > 0 && rec->noderow[0] == -3 ? 1 : 0); ++k)
    if (rec->noderow[k] >= 0 && rec->noderow[k] < m) r[size_t(rec->noderow[k])] = VNT_BASIC;
  env_charge(env, uint64_t(net->narcs) + uint64_t(n) + uint64_t(m) + 1);
  if (cstat) std::copy(c.begin(), c.begin() + n, cstat);
  if (rstat) std::copy(r.begin(), r.begin() + m, rstat);
  // The LP itself is changed only when the caller passed neither output array; with just one
  // given, that one is filled and the other result is dropped.
  if (!cstat && !rstat)
    if (int st = VNTcopybase(env, lp, c.data(), r.data())) return -st;
  return 0;
}

int net_find_basis_to_net(vntenv *env, const netfind *rec, vntlp *lp, const int *cstat, const int *rstat, vntnet *net,
                          int *arcstat, int *nodestat) {
  if (!rec || !prob_is_valid_env(env) || !net_is_valid(net) || !prob_is_valid(lp)) return VNTERR_NULL_POINTER;
  if (net->narcs > 0 && (!rec->arccol || !rec->noderow)) return VNTERR_NULL_POINTER;
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows, n = d->ncols;
  std::vector<int> c(size_t(n) + 1), r(size_t(m) + 1);
  // The statuses are copied even when the caller gives them, because the loop over the arcs
  // overwrites entries of r.
  if (!cstat || !rstat) {
    if (int st = VNTgetbase(env, lp, c.data(), r.data())) return -st;
  } else {
    std::copy(cstat, cstat + n, c.begin());
    std::copy(rstat, rstat + m, r.begin());
  }
  std::vector<int> a(size_t(net->narcs) + 1), v(size_t(net->nnodes) + 1);
  // Output arrays from the caller are used as the working arrays, so they are filled even when
  // installing the basis fails afterwards.
  if (!arcstat) arcstat = a.data();
  if (!nodestat) nodestat = v.data();
  // A row whose status went to its slack or range arc leaves its node at 0.
  for (int32_t k = 0; k < net->narcs; ++k) {
    const int32_t j = rec->arccol[k];
    int32_t row = -1;
    if (j < 0)
      row = -j - 1;
    else if (j < n)
      arcstat[k] = c[size_t(j)];
    else
      row = d->matind[d->matbeg[j]];
    // The status moves from the row to the arc. If it also stayed with the row, one basic slack
    // would count twice, as a basic arc and as a basic node slack. For a basic row 3 with a slack
    // arc, the arc gets 1 and the node 0.
    if (row >= 0) {
      arcstat[k] = r[size_t(row)];
      r[size_t(row)] = VNT_AT_LOWER;
    }
  }
  for (int32_t k = 0; k < net->nnodes; ++k) {
    const int32_t row = rec->noderow[k];
    // The dummy node has no row; it counts as basic, as the root of a tree does.
    nodestat[k] = row < 0 ? VNT_BASIC : r[size_t(row)];
  }
  env_charge(env, uint64_t(net->narcs) + uint64_t(net->nnodes) + 1);
  // The installed basis is only a start: the network has no root and does not count as solved
  // until the next run.
  if (int st = VNTNETcopybase(env, net, arcstat, nodestat)) return -st;
  return 0;
}

// Works through a temporary record whose identity maps make arc k column k and node k row k. The
// LP must be built first, since that fills the maps which the basis step reads.
int net_copy_to_lp(vntenv *env, vntnet *net, vntlp *lp) {
  int st = 0;
  netfind *rec = net_find_create(env, &st);
  if (!rec) return st;
  st = net_find_net_to_lp(env, rec, net, lp);
  // The basis comes from the last run, so a network that only had a basis installed is copied
  // without one. Holding the unused nodes in the step before keeps the solution, so this test
  // still sees a solved network.
  if (!st && net_is_solved(net)) st = net_find_basis_to_lp(env, rec, net, nullptr, nullptr, lp, nullptr, nullptr);
  net_find_free(&rec);
  // Callers get a positive status whether or not it was reported on the way.
  return st < 0 ? -st : st;
}
