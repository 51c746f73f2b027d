// A network as an LP and its basis as an LP basis: one equality row per
// node (right-hand side the supply) and one column per arc with +1 in the
// tail's row and -1 in the head's row, so that rows and nodes, columns and
// arcs share their indices.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/util_nameset.h"
#include "network/net.h"
#include "network/net_record.h"
#include "problem/prob.h"
#include "problem/prob_copy.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "base/mem.h"

int net_find_net_to_lp(vntenv *env, vntnet *net, vntlp *lp) {
  if (!prob_is_valid_env(env)) return 1002;
  if (!net_is_valid(net) || !lp) return 1004;
  const int32_t m = net->nnodes, n = net->narcs;
  std::vector<double> rhs(static_cast<size_t>(m)), obj(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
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
  int st = prob_copy_problem(env, lp, n, m, net->objsen, obj.data(), rhs.data(), sense.data(), beg.data(),
                             cnt.data(), ind.data(), val.data(), lb.data(), ub.data(), nullptr,
                             colnames.empty() ? nullptr : colnames.data(),
                             rownames.empty() ? nullptr : rownames.data());
  if (st) return st;
  lpdata *d = lp->lpdata;
  mem_free(&d->name);
  if (const char *name = net_prob_name(net)) {
    size_t len = std::strlen(name) + 1;
    d->name = static_cast<char *>(mem_alloc(len));
    if (!d->name) return 1001;
    std::memcpy(d->name, name, len);
  }
  return 0;
}

int net_find_basis_to_lp(vntenv *env, vntnet *net, const int *arcstat, const int *nodestat, vntlp *lp, int *cstat,
                         int *rstat) {
  if (!prob_is_valid_env(env) || !net_is_valid(net) || !lp) return 1004;
  const int32_t m = net->nnodes, n = net->narcs;
  std::vector<int> a(static_cast<size_t>(n)), v(static_cast<size_t>(m));
  if (!arcstat || !nodestat) {
    if (int st = VNTNETgetbase(env, net, a.data(), v.data())) return -st;
    arcstat = a.data();
    nodestat = v.data();
  }
  std::vector<int> c(static_cast<size_t>(n)), r(static_cast<size_t>(m));
  for (int32_t j = 0; j < n; ++j) c[size_t(j)] = arcstat[j];
  for (int32_t i = 0; i < m; ++i) r[size_t(i)] = nodestat[i] ? VNT_BASIC : VNT_AT_LOWER;
  if (cstat) std::copy(c.begin(), c.end(), cstat);
  if (rstat) std::copy(r.begin(), r.end(), rstat);
  if (!cstat && !rstat)
    if (int st = VNTcopybase(env, lp, c.data(), r.data())) return -st;
  return 0;
}
