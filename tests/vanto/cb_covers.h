// A user-cut callback that separates covers of the binary knapsack rows
// of a model (the rows as the file states them, in the user's columns) at
// the point of each node it is called at, added by VNTcutcallbackadd. With
// `local` the covers are those of the node: items the node's bounds fix at
// 1 take their weight off the capacity, items fixed at 0 leave, and the
// cover goes in by VNTcutcallbackaddlocal (valid in the node's subtree
// only). With `track` it also checks that every node within the
// bounds of a node that received a local cover satisfies that cover. Used
// by the cut-callback tests and by the local-rows benchmark.
#pragma once

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "prob_rows.h"
#include "vanto/vanto.h"

struct CoverCb {
  const prob_rows *rows = nullptr;
  std::vector<char> ctype;
  int added = 0;
  int addedbelow = 0;  // local covers below the root
  int status = 0;
  bool local = false;
  std::vector<int> wherefroms;
  // With `track`, each local cover with the bounds of the node it was added
  // at. A later node whose bounds lie within those bounds is of that node's
  // subtree (branching splits a domain into disjoint parts), so its LP holds
  // the cover and its point satisfies it.
  struct added_cut {
    std::vector<double> lb, ub, val;
    std::vector<int> ind;
    double rhs;
  };
  bool track = false;
  std::vector<added_cut> cuts;
  int inside = 0;    // (node, earlier cover of an ancestor) pairs met
  int violated = 0;  // of those, points that violate the cover
  std::mutex mu;     // calls come from every thread of the search
};

// The tracked covers of the ancestors of the node with bounds lb, ub
// against its point x.
inline void check_ancestor_covers(CoverCb *h, const std::vector<double> &x, const std::vector<double> &lb,
                           const std::vector<double> &ub) {
  for (const CoverCb::added_cut &c : h->cuts) {
    bool within = true;
    for (size_t j = 0; j < x.size() && within; ++j) within = lb[j] >= c.lb[j] - 1e-9 && ub[j] <= c.ub[j] + 1e-9;
    if (!within) continue;
    ++h->inside;
    double act = 0;
    for (size_t k = 0; k < c.ind.size(); ++k) act += c.val[k] * x[size_t(c.ind[k])];
    if (act > c.rhs + 1e-5) ++h->violated;
  }
}

inline int VNTAPI cover_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<CoverCb *>(handle);
  *useraction = 0;
  std::lock_guard<std::mutex> g(h->mu);
  h->wherefroms.push_back(wherefrom);
  const prob_rows &r = *h->rows;
  std::vector<double> x(static_cast<size_t>(r.n)), lb(static_cast<size_t>(r.n), 0.0), ub(static_cast<size_t>(r.n), 1.0);
  int seq = 0;
  if (int st = VNTgetcallbacknodex(env, cbdata, wherefrom, x.data(), 0, r.n - 1)) {
    h->status = st;
    return 0;
  }
  if (h->local && (VNTgetcallbacknodelb(env, cbdata, wherefrom, lb.data(), 0, r.n - 1) ||
                   VNTgetcallbacknodeub(env, cbdata, wherefrom, ub.data(), 0, r.n - 1) ||
                   VNTgetcallbacknodeinfo(env, cbdata, wherefrom, 0, VNT_CALLBACK_INFO_NODE_SEQNUM, &seq))) {
    h->status = -1;
    return 0;
  }
  if (h->track) check_ancestor_covers(h, x, lb, ub);
  for (int i = 0; i < r.m; ++i) {
    if (r.sense[size_t(i)] != 'L') continue;
    const int b = r.beg[size_t(i)], e = r.end(i);
    bool binary = true;
    double cap = r.rhs[size_t(i)];
    // Items: the columns, complemented where the coefficient is negative.
    struct item {
      int j;
      double a, v;  // weight and LP value of the (complemented) item
      bool neg;
    };
    std::vector<item> items;
    for (int k = b; k < e; ++k) {
      const int j = r.ind[size_t(k)];
      const double a = r.val[size_t(k)];
      binary = binary && h->ctype[size_t(j)] == 'B';
      if (a < 0) cap -= a;
      // An item the node fixes: at 1 it takes its weight, at 0 it leaves.
      const bool one = a < 0 ? ub[size_t(j)] < 0.5 : lb[size_t(j)] > 0.5;
      const bool zero = a < 0 ? lb[size_t(j)] > 0.5 : ub[size_t(j)] < 0.5;
      if (one) cap -= std::fabs(a);
      if (one || zero) continue;
      items.push_back({j, std::fabs(a), a < 0 ? 1 - x[size_t(j)] : x[size_t(j)], a < 0});
    }
    if (!binary || items.size() < 2) continue;
    // Greedy cover: items by (1 - v) / a until the weight passes the capacity.
    std::sort(items.begin(), items.end(), [](const item &p, const item &q) { return (1 - p.v) * q.a < (1 - q.v) * p.a; });
    double w = 0, lhs = 0;
    size_t k = 0;
    while (k < items.size() && w <= cap + 1e-9) w += items[k].a, lhs += items[k].v, ++k;
    if (w <= cap + 1e-9 || lhs <= double(k) - 1 + 1e-6) continue;
    std::vector<int> ind;
    std::vector<double> val;
    double rhs = double(k) - 1;
    for (size_t q = 0; q < k; ++q) {
      ind.push_back(items[q].j);
      val.push_back(items[q].neg ? -1.0 : 1.0);
      if (items[q].neg) rhs -= 1;
    }
    const int st = h->local ? VNTcutcallbackaddlocal(env, cbdata, wherefrom, int(ind.size()), rhs, 'L', ind.data(),
                                                     val.data())
                            : VNTcutcallbackadd(env, cbdata, wherefrom, int(ind.size()), rhs, 'L', ind.data(),
                                                val.data(), VNT_USECUT_FORCE);
    if (st && !h->status) h->status = st;
    if (!st) ++h->added;
    if (!st && seq > 0) ++h->addedbelow;
    if (!st && seq > 0 && h->track) h->cuts.push_back({lb, ub, val, ind, rhs});
  }
  return 0;
}
