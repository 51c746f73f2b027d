// Extraction of the network embedded in an LP: rows are taken greedily as
// nodes while, after scaling rows and columns, every column has at most two
// entries among the taken rows and two entries are +1 and -1. A weighted
// union-find with multipliers keeps the row factors of each connected set
// consistent. Columns touching taken rows become arcs; a column with one
// taken row and the slack of every taken inequality row become arcs to the
// extra node " dummy". VNTNETextract is the exported form.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "network/net.h"
#include "network/net_record.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"

namespace {

constexpr double kKeep = 1e-13;  // smaller entries are ignored
constexpr double kTol = 1e-8;    // agreement of scaled coefficients

// Row-to-node marks of the working array.
constexpr int32_t kRejected = -1;
constexpr int32_t kUnusable = -2;

struct extraction {
  vntenv *env;
  const lpdata *d;
  int32_t m = 0, n = 0;  // rows, columns with range columns
  // Row-wise copy of the kept entries.
  std::vector<int64_t> rbeg;
  std::vector<int32_t> rcnt, rind;
  std::vector<double> rval;
  // Union-find over rows: parent, size and multiplier (roots keep 1).
  std::vector<int32_t> parent, size;
  std::vector<double> mult;
  // Per column: 0 untouched, 1 one selected row (owner, g), 2 two rows.
  std::vector<unsigned char> colstate;
  std::vector<int32_t> owner;
  std::vector<double> g;
  std::vector<unsigned char> rowmark;  // 0 candidate, 1 selected, 2 no kept entry
  uint64_t work = 0;

  std::vector<int32_t> path;

  // Root of r and the product of the multipliers from r to the root, root
  // included; compresses the path: each visited row then points at the root
  // with the product of the multipliers it skipped.
  int32_t find(int32_t r, double *product) {
    path.clear();
    int32_t root = r;
    while (parent[size_t(root)] != root) {
      path.push_back(root);
      root = parent[size_t(root)];
    }
    work += path.size() + 1;
    double acc = 1.0;
    for (size_t l = path.size(); l-- > 0;) {
      const int32_t x = path[l];
      acc *= mult[size_t(x)];
      mult[size_t(x)] = acc;
      parent[size_t(x)] = root;
    }
    *product = acc * mult[size_t(root)];
    return root;
  }

  bool close(double h, double j) const {
    return h == j || std::fabs(h - j) < kTol || (h != 0 && j != 0 && std::fabs((h - j) / j) < kTol);
  }

  // Tries candidate row r; true when it was accepted.
  bool try_row(int32_t r, int scalemode, std::vector<std::pair<int32_t, double>> &met) {
    met.clear();
    const int64_t b = rbeg[size_t(r)], e = b + rcnt[size_t(r)];
    work += uint64_t(e - b) + 1;
    for (int64_t k = b; k < e; ++k) {
      const int32_t j = rind[size_t(k)];
      const double a = rval[size_t(k)];
      if (scalemode <= 1 && std::fabs(a) != 1.0 && std::fabs(std::fabs(a) - 1.0) >= kTol) return false;
      const unsigned char state = colstate[size_t(j)];
      if (state == 2) return false;
      if (state == 1) {
        double to = 1.0;
        const int32_t root = find(owner[size_t(j)], &to);
        const double h = (g[size_t(j)] / to) * a;
        if (scalemode == 0 && !(h == -1.0 || std::fabs(h + 1.0) < kTol)) return false;
        bool found = false;
        for (const auto &[kroot, jv] : met)
          if (kroot == root) {
            if (!close(h, jv)) return false;
            found = true;
            break;
          }
        if (!found) met.emplace_back(root, h);
      }
    }
    // Accepted: a set of its own, then the columns join it.
    rowmark[size_t(r)] = 1;
    parent[size_t(r)] = r;
    size[size_t(r)] = 1;
    mult[size_t(r)] = 1.0;
    for (int64_t k = b; k < e; ++k) {
      const int32_t j = rind[size_t(k)];
      const double a = rval[size_t(k)];
      if (colstate[size_t(j)] == 0) {
        owner[size_t(j)] = r;
        colstate[size_t(j)] = 1;
        g[size_t(j)] = 1.0 / a;
        continue;
      }
      double f = 1.0, jp = 1.0;
      const int32_t rr = find(r, &f);
      const int32_t kk = find(owner[size_t(j)], &jp);
      const double mm = -1.0 / (f * a * (g[size_t(j)] / jp));
      if (rr != kk) {
        if (size[size_t(kk)] < size[size_t(rr)]) {
          parent[size_t(kk)] = rr;
          mult[size_t(kk)] /= mm;
          size[size_t(rr)] += size[size_t(kk)];
        } else {
          parent[size_t(rr)] = kk;
          mult[size_t(rr)] *= mm;
          size[size_t(kk)] += size[size_t(rr)];
        }
      }
      colstate[size_t(j)] = 2;
    }
    return true;
  }
};

// The candidate order: index order, or by increasing kept count (ties by
// index) through bucket lists.
std::vector<int32_t> candidate_order(const extraction &x, int rowsbyindex) {
  std::vector<int32_t> order;
  order.reserve(size_t(x.m));
  if (rowsbyindex) {
    for (int32_t i = 0; i < x.m; ++i)
      if (x.rowmark[size_t(i)] == 0) order.push_back(i);
    return order;
  }
  int32_t maxc = 0;
  for (int32_t i = 0; i < x.m; ++i) maxc = std::max(maxc, x.rcnt[size_t(i)]);
  std::vector<int64_t> start(size_t(maxc) + 2, 0);
  for (int32_t i = 0; i < x.m; ++i)
    if (x.rowmark[size_t(i)] == 0) ++start[size_t(x.rcnt[size_t(i)]) + 1];
  for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  order.resize(size_t(start.back()));
  for (int32_t i = 0; i < x.m; ++i)
    if (x.rowmark[size_t(i)] == 0) order[size_t(start[size_t(x.rcnt[size_t(i)])]++)] = i;
  return order;
}

int extract(vntenv *env, netfind *rec, vntlp *lp, vntnet *net, int copynames) {
  if (!prob_is_valid(lp) || !net_is_valid(net)) return VNTERR_NO_PROBLEM;
  const int64_t mode = param_get_intval(env, VNT_PARAM_NETFIND);
  rec->rowsbyindex = mode == 1;
  rec->scalemode = mode == 1 ? 0 : mode == 2 ? 1 : 2;
  extraction x;
  x.env = env;
  const lpdata *d = x.d = lp->lpdata;
  x.m = d->nrows;
  x.n = std::max(d->ncolsext, d->ncols);
  const int32_t m = x.m, n = x.n, ncols = d->ncols;
  // Ranged rows work as equalities: their range column carries the range.
  std::vector<char> sense(d->sense, d->sense + m);
  if (ncols < n)
    for (char &s : sense)
      if (s == 'R') s = 'E';
  // Row-wise copy of the kept entries.
  x.rbeg.assign(size_t(m) + 1, 0);
  x.rcnt.assign(size_t(m), 0);
  for (int32_t j = 0; j < n; ++j)
    for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k)
      if (std::fabs(d->matval[k]) > kKeep) ++x.rcnt[size_t(d->matind[k])];
  for (int32_t i = 0; i < m; ++i) x.rbeg[size_t(i) + 1] = x.rbeg[size_t(i)] + x.rcnt[size_t(i)];
  x.rind.resize(size_t(x.rbeg[size_t(m)]));
  x.rval.resize(size_t(x.rbeg[size_t(m)]));
  {
    std::vector<int64_t> pos(x.rbeg.begin(), x.rbeg.end() - 1);
    for (int32_t j = 0; j < n; ++j)
      for (int64_t k = d->matbeg[j]; k < d->matbeg[j] + d->matcnt[j]; ++k)
        if (std::fabs(d->matval[k]) > kKeep) {
          const size_t p = size_t(pos[size_t(d->matind[k])]++);
          x.rind[p] = j;
          x.rval[p] = d->matval[k];
        }
  }
  x.work += uint64_t(x.rbeg[size_t(m)]) * 2 + uint64_t(m) + uint64_t(n) + 1;
  x.rowmark.assign(size_t(m), 0);
  for (int32_t i = 0; i < m; ++i)
    if (x.rcnt[size_t(i)] == 0) x.rowmark[size_t(i)] = 2;
  x.parent.resize(size_t(m));
  for (int32_t i = 0; i < m; ++i) x.parent[size_t(i)] = i;
  x.size.assign(size_t(m), 1);
  x.mult.assign(size_t(m), 1.0);
  x.colstate.assign(size_t(n), 0);
  x.owner.assign(size_t(n), -1);
  x.g.assign(size_t(n), 0.0);

  // Row selection.
  std::vector<int32_t> rownode(size_t(m), kUnusable);
  int32_t selected = 0;
  {
    std::vector<std::pair<int32_t, double>> met;
    for (int32_t r : candidate_order(x, rec->rowsbyindex)) {
      if (x.try_row(r, rec->scalemode, met)) {
        ++selected;
        rownode[size_t(r)] = 0;
      } else {
        rownode[size_t(r)] = kRejected;
      }
    }
  }
  if (selected == 0) {
    env_charge(env, x.work);
    rec->arccnt = rec->nodecnt = 0;
    rec->rowcnt = m;
    rec->colcnt = n;
    return 0;
  }

  // Row factors and column factors.
  std::vector<double> t(size_t(m), 0.0), f(size_t(n), 0.0);
  for (int32_t i = 0; i < m; ++i)
    if (x.rowmark[size_t(i)] == 1) x.find(i, &t[size_t(i)]);
  for (int32_t j = 0; j < n; ++j)
    if (x.colstate[size_t(j)] >= 1) f[size_t(j)] = x.g[size_t(j)] / t[size_t(x.owner[size_t(j)])];

  // Arcs: columns touching a selected row, then slacks of selected
  // inequality rows. A dummy node when there is a slack or a column with one
  // selected row.
  std::vector<int32_t> arcs;
  bool dummy = false;
  for (int32_t j = 0; j < n; ++j)
    if (x.colstate[size_t(j)] >= 1) {
      arcs.push_back(j);
      if (x.colstate[size_t(j)] == 1) dummy = true;
    }
  for (int32_t i = 0; i < m; ++i)
    if (x.rowmark[size_t(i)] == 1 && sense[size_t(i)] != 'E') {
      arcs.push_back(-(i + 1));
      dummy = true;
    }
  const int32_t narcs = int32_t(arcs.size());
  const int32_t nnodes = selected + (dummy ? 1 : 0);

  // The maps.
  int32_t *noderow = static_cast<int32_t *>(mem_alloc((size_t(m) + 1) * sizeof(int32_t)));
  int32_t *arccol = static_cast<int32_t *>(mem_alloc((size_t(narcs) + 1) * sizeof(int32_t)));
  if (!noderow || !arccol) {
    mem_free(&noderow);
    mem_free(&arccol);
    return VNTERR_NO_MEMORY;
  }
  mem_free(&rec->noderow);
  mem_free(&rec->arccol);
  rec->noderow = noderow;
  rec->arccol = arccol;
  int32_t pos = 0;
  if (dummy) noderow[pos++] = -3;
  for (int32_t i = 0; i < m; ++i)
    if (x.rowmark[size_t(i)] == 1) {
      rownode[size_t(i)] = pos;
      noderow[pos++] = i;
    }
  for (int32_t i = 0; i < m; ++i)
    if (rownode[size_t(i)] == kRejected) noderow[pos++] = i;
  for (int32_t i = 0; i < m; ++i)
    if (rownode[size_t(i)] == kUnusable) noderow[pos++] = i;
  for (; pos <= m; ++pos) noderow[pos] = -1;
  std::copy(arcs.begin(), arcs.end(), arccol);
  arccol[narcs] = -1;
  rec->arccnt = narcs;
  rec->nodecnt = nnodes;
  rec->rowcnt = m;
  rec->colcnt = n;

  // Nodes with their supplies; the dummy balances them.
  std::vector<double> supply(size_t(nnodes), 0.0);
  double sum = 0.0;
  for (int32_t k = dummy ? 1 : 0; k < nnodes; ++k) {
    const int32_t i = noderow[k];
    supply[size_t(k)] = t[size_t(i)] * d->rhs[i];
    sum += supply[size_t(k)];
  }
  if (dummy) supply[0] = -sum;

  const size_t na = size_t(narcs);
  std::vector<int> tail(na), head(na);
  std::vector<double> lb(na), ub(na), cost(na);
  for (int32_t k = 0; k < narcs; ++k) {
    const int32_t j = arcs[size_t(k)];
    if (j < 0) {
      const int32_t i = -j - 1;
      const int32_t node = rownode[size_t(i)];
      const char s = sense[size_t(i)];
      const bool in = (t[size_t(i)] > 0 && s == 'G') || (t[size_t(i)] < 0 && s == 'L');
      tail[size_t(k)] = in ? 0 : node;
      head[size_t(k)] = in ? node : 0;
      lb[size_t(k)] = 0.0;
      ub[size_t(k)] = 1e20;
      cost[size_t(k)] = 0.0;
      continue;
    }
    const double af = std::fabs(f[size_t(j)]);
    int from = -1, to = -1;
    for (int64_t e = d->matbeg[j]; e < d->matbeg[j] + d->matcnt[j] && (from < 0 || to < 0); ++e) {
      const int32_t i = d->matind[e];
      if (x.rowmark[size_t(i)] != 1 || std::fabs(d->matval[e]) <= kKeep) continue;
      if (t[size_t(i)] * af * d->matval[e] > 0)
        from = rownode[size_t(i)];
      else
        to = rownode[size_t(i)];
    }
    tail[size_t(k)] = from < 0 ? 0 : from;
    head[size_t(k)] = to < 0 ? 0 : to;
    lb[size_t(k)] = d->lb[j] < -9e19 ? -1e20 : d->lb[j] / af;
    ub[size_t(k)] = d->ub[j] > 9e19 ? 1e20 : d->ub[j] / af;
    cost[size_t(k)] = (j < ncols ? d->obj[j] : 0.0) * af;
  }
  x.work += 4 * uint64_t(narcs) + uint64_t(m) + 1;

  // Names of nodes and arcs, when asked for and the LP has both kinds.
  std::vector<const char *> nodenames, arcnames;
  if (copynames && d->rowname && d->colname) {
    nodenames.resize(size_t(nnodes));
    for (int32_t k = 0; k < nnodes; ++k) nodenames[size_t(k)] = noderow[k] < 0 ? " dummy" : d->rowname[noderow[k]];
    arcnames.resize(size_t(narcs));
    for (int32_t k = 0; k < narcs; ++k) {
      const int32_t j = arcs[size_t(k)];
      if (j < 0)
        arcnames[size_t(k)] = d->rowname[-j - 1];
      else if (j >= ncols)
        arcnames[size_t(k)] = d->rowname[d->matind[d->matbeg[j]]];
      else
        arcnames[size_t(k)] = d->colname[j];
    }
  }

  net_clear(net);
  net->objsen = d->objsen;
  if (int st = net_reserve(env, net, nnodes, narcs)) return st;
  if (int st = net_add_nodes(env, net, nnodes, supply.data(), nodenames.empty() ? nullptr : nodenames.data()))
    return st;
  if (int st = net_add_arcs(env, net, narcs, tail.data(), head.data(), lb.data(), ub.data(), cost.data(),
                            arcnames.empty() ? nullptr : arcnames.data()))
    return st;

  int64_t slacks = 0;
  for (int32_t j : arcs) slacks += j < 0 || j >= ncols;
  if (param_get_intval(env, VNT_PARAM_SIMDISPLAY) != 0) {
    msg_print(env->resch, "Extracted network with %lld nodes", static_cast<long long>(nnodes));
    msg_print(env->resch, " and %lld arcs", static_cast<long long>(narcs));
    if (slacks) msg_print(env->resch, ", including slacks");
    msg_print(env->resch, ".\n");
  }
  if (d->name && d->name[0]) net_set_prob_name(env, net, d->name);
  env_charge(env, x.work);
  return 0;
}

int map_indices(const int32_t *map, int32_t count, int n, int *idx) {
  for (int k = 0; k < n; ++k) {
    if (idx[k] < 0 || idx[k] >= count) return VNTERR_INDEX_RANGE;
    idx[k] = map[idx[k]];
  }
  return 0;
}

}  // namespace

int net_find_extract(vntenv *env, netfind *rec, vntlp *lp, vntnet *net, int copynames) {
  if (!rec) return VNTERR_NULL_POINTER;
  int st;
  try {
    st = extract(env, rec, lp, net, copynames);
  } catch (const std::bad_alloc &) {
    st = VNTERR_NO_MEMORY;
  }
  if (st == VNTERR_NO_MEMORY) {
    mem_free(&rec->noderow);
    mem_free(&rec->arccol);
    rec->arccnt = rec->nodecnt = rec->rowcnt = rec->colcnt = 0;
  }
  return st;
}

int net_find_map_nodes(vntenv *, const netfind *rec, int n, int *idx) {
  if (!rec || (n > 0 && !idx)) return VNTERR_NULL_POINTER;
  return map_indices(rec->noderow, rec->nodecnt, n, idx);
}

int net_find_map_arcs(vntenv *, const netfind *rec, int n, int *idx) {
  if (!rec || (n > 0 && !idx)) return VNTERR_NULL_POINTER;
  return map_indices(rec->arccol, rec->arccnt, n, idx);
}

extern "C" int VNTNETextract(VNTENVptr env, VNTNETptr net, VNTLPptr lp, int *colmap, int *rowmap) {
  api_frame f(env);
  if (int st = env_check_handles(env, lp)) return f.ret(st);
  if (!net_is_valid(net)) return f.ret(VNTERR_NO_PROBLEM);
  if (!prob_is_valid(lp)) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    int st = 0;
    netfind *rec = net_find_create(env, &st);
    if (!rec) return st;
    // The extraction reads the problem's own (unscaled) data; the caller's
    // network is emptied first so that an LP without network rows leaves
    // no stale nodes and arcs behind.
    prob_unscale(env, lp);
    net_clear(net);
    st = net_find_extract(env, rec, lp, net, 1);
    if (!st && rec->nodecnt > 0 && prob_has_basis(lp)) {
      st = net_find_basis_to_net(env, rec, lp, nullptr, nullptr, net, nullptr, nullptr);
      if (st < 0) st = -st;
    }
    // Each arc (node) index mapped to its LP column or slack (row); every
    // index lies in the network, so the maps cannot fail here.
    if (!st && colmap) {
      std::iota(colmap, colmap + rec->arccnt, 0);
      net_find_map_arcs(env, rec, rec->arccnt, colmap);
    }
    if (!st && rowmap) {
      std::iota(rowmap, rowmap + rec->nodecnt, 0);
      net_find_map_nodes(env, rec, rec->nodecnt, rowmap);
    }
    net_find_free(&rec);
    return st;
  });
}
