// Test support of the indefinite solver: K of a problem read through the
// public API (with a chosen barrier diagonal), a small symbolic analysis
// (elimination tree and fundamental supernodes of a given order), the
// solver set up on both, a sequential numeric factorization that pulls the
// updates of the descendants naively, and the checks of the factor
// (residual of P K P' - L D L' and inertia).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "base/util_detclock.h"
#include "indef/indef_blas.h"
#include "indef/indef_dependset.h"
#include "indef/indef_snode.h"
#include "indef/indef_solver.h"
#include "indef/indef_spmat.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace indeftest {

// K in problem order as the public API shows the problem: n columns
// (structural, then one range column per ranged row), then m rows.
struct kmodel {
  int n = 0, ns = 0, m = 0, N = 0, sigma = 1;
  std::vector<std::map<int, double>> lower;  // column a: rows b >= a
  std::vector<double> diag;                  // barrier diagonal
  double entry(int a, int b) const {
    if (a > b) std::swap(a, b);
    auto it = lower[static_cast<size_t>(a)].find(b);
    return it == lower[static_cast<size_t>(a)].end() ? 0.0 : it->second;
  }
  void add(int a, int b, double v) {
    if (a > b) std::swap(a, b);
    lower[static_cast<size_t>(a)][b] += v;
  }
  // Neighbours of every index (off-diagonal pattern, both halves).
  std::vector<std::vector<int>> adjacency() const {
    std::vector<std::vector<int>> adj(static_cast<size_t>(N));
    for (int a = 0; a < N; ++a)
      for (const auto &e : lower[static_cast<size_t>(a)])
        if (e.first != a) {
          adj[static_cast<size_t>(a)].push_back(e.first);
          adj[static_cast<size_t>(e.first)].push_back(a);
        }
    return adj;
  }
};

// K = [diag_x - sigma Q, A'; A, diag_s] with diag_x in -[1, 2) and diag_s
// in [1, 2) (seeded): for a convex Q of a minimization n negative and m
// positive eigenvalues.
inline kmodel kmodel_of(VNTENVptr env, VNTLPptr lp, unsigned seed) {
  kmodel k;
  k.ns = VNTgetnumcols(env, lp);
  k.m = VNTgetnumrows(env, lp);
  k.sigma = VNTgetobjsen(env, lp);
  std::vector<char> sense(static_cast<size_t>(std::max(k.m, 1)));
  if (k.m > 0) VNTgetsense(env, lp, sense.data(), 0, k.m - 1);
  int nrange = 0;
  for (int i = 0; i < k.m; ++i) nrange += sense[static_cast<size_t>(i)] == 'R';
  k.n = k.ns + nrange;
  k.N = k.n + k.m;
  k.lower.assign(static_cast<size_t>(k.N), {});
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(1.0, 2.0);
  k.diag.resize(static_cast<size_t>(k.N));
  for (int j = 0; j < k.n; ++j) k.diag[static_cast<size_t>(j)] = -u(rng);
  for (int i = 0; i < k.m; ++i) k.diag[static_cast<size_t>(k.n + i)] = u(rng);
  for (int a = 0; a < k.N; ++a) k.add(a, a, k.diag[static_cast<size_t>(a)]);
  int nz = 0, surplus = 0;
  if (k.ns > 0 && k.m > 0) {
    VNTgetcols(env, lp, &nz, nullptr, nullptr, nullptr, 0, &surplus, 0, k.ns - 1);
    int space = -surplus;
    std::vector<int> beg(static_cast<size_t>(k.ns) + 1), ind(static_cast<size_t>(std::max(space, 1)));
    std::vector<double> val(static_cast<size_t>(std::max(space, 1)));
    EXPECT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), space, &surplus, 0, k.ns - 1), 0);
    beg[static_cast<size_t>(k.ns)] = nz;
    for (int j = 0; j < k.ns; ++j)
      for (int p = beg[static_cast<size_t>(j)]; p < beg[static_cast<size_t>(j) + 1]; ++p) k.add(j, k.n + ind[static_cast<size_t>(p)], val[static_cast<size_t>(p)]);
  }
  for (int i = 0, r = k.ns; i < k.m; ++i)
    if (sense[static_cast<size_t>(i)] == 'R') k.add(r++, k.n + i, -1.0);
  if (k.ns > 0 && VNTgetnumquad(env, lp) > 0) {
    VNTgetquad(env, lp, &nz, nullptr, nullptr, nullptr, 0, &surplus, 0, k.ns - 1);
    int space = -surplus;
    std::vector<int> beg(static_cast<size_t>(k.ns) + 1), ind(static_cast<size_t>(std::max(space, 1)));
    std::vector<double> val(static_cast<size_t>(std::max(space, 1)));
    EXPECT_EQ(VNTgetquad(env, lp, &nz, beg.data(), ind.data(), val.data(), space, &surplus, 0, k.ns - 1), 0);
    beg[static_cast<size_t>(k.ns)] = nz;
    for (int j = 0; j < k.ns; ++j)
      for (int p = beg[static_cast<size_t>(j)]; p < beg[static_cast<size_t>(j) + 1]; ++p)
        if (ind[static_cast<size_t>(p)] >= j) k.add(j, ind[static_cast<size_t>(p)], -double(k.sigma) * val[static_cast<size_t>(p)]);
  }
  return k;
}

// Supernodal structure of a symmetric pattern in a given order.
struct symb {
  int N = 0, nsuper = 0;
  std::vector<int32_t> perm, first, rowind, parent;
  std::vector<int64_t> rowbeg;
  indefsymbolic view() const {
    return indefsymbolic{N, nsuper, perm.data(), first.data(), rowbeg.data(), rowind.data(), parent.data()};
  }
  std::vector<int32_t> widths() const {
    std::vector<int32_t> w(static_cast<size_t>(nsuper));
    for (int s = 0; s < nsuper; ++s) w[static_cast<size_t>(s)] = first[static_cast<size_t>(s) + 1] - first[static_cast<size_t>(s)];
    return w;
  }
  std::vector<int32_t> rowcounts() const {
    std::vector<int32_t> r(static_cast<size_t>(nsuper));
    for (int s = 0; s < nsuper; ++s)
      r[static_cast<size_t>(s)] = first[static_cast<size_t>(s) + 1] - first[static_cast<size_t>(s)] + int32_t(rowbeg[static_cast<size_t>(s) + 1] - rowbeg[static_cast<size_t>(s)]);
    return r;
  }
};

// Elimination tree and column structures by absorbing the children's
// structures, then fundamental supernodes (a column joins the previous one
// when it is that column's only child's parent and the structures nest).
inline symb symbolic_of(const std::vector<std::vector<int>> &adj, const std::vector<int32_t> &perm) {
  symb s;
  s.N = int(perm.size());
  s.perm = perm;
  const int N = s.N;
  std::vector<int> iperm(static_cast<size_t>(N));
  for (int k = 0; k < N; ++k) iperm[static_cast<size_t>(perm[static_cast<size_t>(k)])] = k;
  std::vector<std::vector<int>> st(static_cast<size_t>(N)), children(static_cast<size_t>(N));
  std::vector<int> etree(static_cast<size_t>(N), -1);
  for (int k = 0; k < N; ++k) {
    std::set<int> rows;
    for (int v : adj[static_cast<size_t>(perm[static_cast<size_t>(k)])])
      if (iperm[static_cast<size_t>(v)] > k) rows.insert(iperm[static_cast<size_t>(v)]);
    for (int c : children[static_cast<size_t>(k)])
      for (int r : st[static_cast<size_t>(c)])
        if (r > k) rows.insert(r);
    st[static_cast<size_t>(k)].assign(rows.begin(), rows.end());
    if (!rows.empty()) {
      etree[static_cast<size_t>(k)] = *rows.begin();
      children[static_cast<size_t>(*rows.begin())].push_back(k);
    }
  }
  std::vector<int> snode(static_cast<size_t>(N));
  for (int k = 0; k < N; ++k) {
    bool join = k > 0 && etree[static_cast<size_t>(k) - 1] == k && children[static_cast<size_t>(k)].size() == 1 &&
                st[static_cast<size_t>(k) - 1].size() == st[static_cast<size_t>(k)].size() + 1;
    if (!join) s.first.push_back(k);
    snode[static_cast<size_t>(k)] = int(s.first.size()) - 1;
  }
  s.nsuper = int(s.first.size());
  s.first.push_back(N);
  s.rowbeg.push_back(0);
  for (int t = 0; t < s.nsuper; ++t) {
    const int last = s.first[static_cast<size_t>(t) + 1] - 1;
    for (int r : st[static_cast<size_t>(last)]) s.rowind.push_back(r);
    s.rowbeg.push_back(int64_t(s.rowind.size()));
    s.parent.push_back(st[static_cast<size_t>(last)].empty() ? -1 : snode[static_cast<size_t>(st[static_cast<size_t>(last)][0])]);
  }
  if (s.rowind.empty()) s.rowind.push_back(0);
  return s;
}

// The solver for a structure: records, structure, update lists.
inline indefsolver *solver_of(const symb &s, int nthreads, int qflag) {
  indefsolver *sv = nullptr;
  std::vector<int32_t> w = s.widths(), r = s.rowcounts();
  EXPECT_EQ(indef_solver_create(&sv, nullptr, s.N, s.nsuper, w.data(), r.data(), qflag, nthreads), 0);
  if (!sv) return nullptr;
  indefsymbolic v = s.view();
  EXPECT_EQ(indef_solver_load_structure(sv, &v), 0);
  EXPECT_EQ(indef_build_update_lists(sv, 0, nullptr), 0);
  EXPECT_EQ(indef_copy_update_lists(sv, nullptr), 0);
  return sv;
}

// Hooks the problem's data in as the implicit source and builds the row
// copy, the scattered copy and the norm.
inline void attach_problem(indefsolver *sv, VNTLPptr lp, const kmodel &k) {
  indefdata *d = sv->data;
  d->problem = lp;
  d->perm = sv->perm;
  for (int a = 0; a < k.N; ++a) d->diag[a] = k.diag[static_cast<size_t>(a)];
  ASSERT_EQ(indef_build_row_copy(d, nullptr), 0);
  ASSERT_EQ(indef_build_origspmat(sv, nullptr), 0);
  sv->normstate = 0;
  sv->kdiagcurrent = 0;
  ASSERT_EQ(indef_compute_norm(sv, nullptr), 0);
}

// Sequential factorization: each supernode's block is copied from the
// scattered K, updated by every descendant on its update list through
// W = L D (times_d) and the products with L, then factored.
struct numeric {
  std::vector<std::vector<double>> blocks;
  int32_t ndelayed = 0, nperturbed = 0;
};

inline int factor_all(indefsolver *sv, numeric &num, double tau) {
  const origspmat *o = sv->data->orig;
  num.blocks.assign(static_cast<size_t>(sv->nsuper), {});
  for (int p = 0; p < sv->N; ++p) {
    sv->pospart[p] = std::max(sv->kdiag[p], 0.0);
    sv->negpart[p] = std::min(sv->kdiag[p], 0.0);
  }
  std::vector<int> rowof(static_cast<size_t>(sv->N), -1);
  for (int t = 0; t < sv->nsuper; ++t) {
    indefsnode *sn = sv->snodes[t];
    const int w = sn->width, L = sn->nrows;
    num.blocks[static_cast<size_t>(t)].assign(o->blocks[t], o->blocks[t] + int64_t(w) * L);
    sn->block = num.blocks[static_cast<size_t>(t)].data();
    for (int k = 0; k < w; ++k) rowof[static_cast<size_t>(sn->cols[k])] = k;
    for (int l = 0; l < L - w; ++l) rowof[static_cast<size_t>(sn->offrows[l])] = w + l;
    for (int u = 0; u < sn->updlist->count; ++u) {
      const indefsnode *ds = sv->snodes[sn->updlist->values[u]];
      const int dw = ds->width, dL = ds->nrows, nb = dL - dw;
      if (dw == 0) continue;
      std::vector<double> W(static_cast<size_t>(std::max(nb, 1)) * static_cast<size_t>(dw));
      indef_blas_times_d(ds->d, nb, ds->block + dw, dL, W.data(), nullptr);
      for (int a = 0; a < nb; ++a) {
        const int pa = ds->offrows[a], ra = rowof[static_cast<size_t>(pa)];
        if (ra < 0 || ra >= w) continue;  // only t's own columns receive
        for (int b = 0; b < nb; ++b) {
          const int pb = ds->offrows[b], rb = rowof[static_cast<size_t>(pb)];
          if (rb < ra) continue;
          double sum = 0;
          for (int k = 0; k < dw; ++k) sum += ds->block[int64_t(k) * dL + dw + b] * W[static_cast<size_t>(k) * static_cast<size_t>(nb) + static_cast<size_t>(a)];
          sn->block[int64_t(ra) * L + rb] -= sum;
          if (rb == ra) {
            if (-sum > 0)
              sv->pospart[pa] -= sum;
            else
              sv->negpart[pa] -= sum;
          }
        }
      }
    }
    int st = indef_snode_factor(sn, t, sv, 0, &num.ndelayed, &num.nperturbed, tau, nullptr);
    if (st) return st;
    for (int k = 0; k < w; ++k) rowof[static_cast<size_t>(sn->cols[k])] = -1;
    for (int l = 0; l < L - w; ++l) rowof[static_cast<size_t>(sn->offrows[l])] = -1;
  }
  return 0;
}

struct inertia {
  int pos = 0, neg = 0, zero = 0;
};

inline inertia inertia_of(const indefsolver *sv) {
  inertia r;
  for (int s = 0; s < sv->nsuper; ++s) {
    const indefsnode *sn = sv->snodes[s];
    for (int k = 0; k < sn->width; ++k) {
      switch (sn->kinds[k]) {
        case indefpivkind::zero: ++r.zero; break;
        case indefpivkind::one: (sn->d->pdiag[k] > 0 ? r.pos : r.neg)++; break;
        default:
          ++r.pos;
          ++r.neg;
          ++k;
      }
    }
  }
  return r;
}

// || P K P' - L D L' ||_inf / ||K||_inf in factor order (supernodes in
// order, each in the block order of its columns), dense.
inline double factor_residual(const indefsolver *sv, const kmodel &k) {
  const int N = sv->N;
  std::vector<int> fpos(static_cast<size_t>(N)), fsol(static_cast<size_t>(N));
  int f = 0;
  for (int s = 0; s < sv->nsuper; ++s)
    for (int c = 0; c < sv->snodes[s]->width; ++c, ++f) {
      fpos[static_cast<size_t>(sv->snodes[s]->cols[c])] = f;
      fsol[static_cast<size_t>(f)] = sv->snodes[s]->cols[c];
    }
  EXPECT_EQ(f, N);
  std::vector<double> M(static_cast<size_t>(N) * static_cast<size_t>(N), 0.0);
  auto at = [&](int r, int c) -> double & { return M[static_cast<size_t>(c) * static_cast<size_t>(N) + static_cast<size_t>(r)]; };
  for (int s = 0; s < sv->nsuper; ++s) {
    const indefsnode *sn = sv->snodes[s];
    const int w = sn->width, L = sn->nrows;
    // columns of L with their factor rows
    std::vector<std::vector<std::pair<int, double>>> lc(static_cast<size_t>(w));
    for (int c = 0; c < w; ++c) {
      if (sn->kinds[c] != indefpivkind::zero) lc[static_cast<size_t>(c)].push_back({fpos[static_cast<size_t>(sn->cols[c])], 1.0});
      for (int r = c + 1; r < L; ++r) {
        double v = sn->block[int64_t(c) * L + r];
        if (v == 0) continue;
        int pr = r < w ? sn->cols[r] : sn->offrows[r - w];
        lc[static_cast<size_t>(c)].push_back({fpos[static_cast<size_t>(pr)], v});
      }
    }
    auto outer = [&](int a, int b, double d) {
      for (auto &x : lc[static_cast<size_t>(a)])
        for (auto &y : lc[static_cast<size_t>(b)]) at(x.first, y.first) += x.second * d * y.second;
    };
    for (int c = 0; c < w; ++c) {
      if (sn->kinds[c] == indefpivkind::one) outer(c, c, sn->d->pdiag[c]);
    }
    for (int b = 0; b < sn->d->n2x2; ++b) {
      int c1 = sn->d->pfirst[b], c2 = sn->d->psecond[b];
      outer(c1, c1, sn->d->pdiag[c1]);
      outer(c2, c2, sn->d->pdiag[c2]);
      outer(c1, c2, sn->d->poff[b]);
      outer(c2, c1, sn->d->poff[b]);
    }
  }
  double worst = 0;
  for (int r = 0; r < N; ++r) {
    double rs = 0;
    for (int c = 0; c < N; ++c) rs += std::fabs(at(r, c) - k.entry(sv->perm[fsol[static_cast<size_t>(r)]], sv->perm[fsol[static_cast<size_t>(c)]]));
    worst = std::max(worst, rs);
  }
  return worst / sv->norm;
}

}  // namespace indeftest

namespace indeftest {

// Minimum-degree order by explicit elimination (ties: the lowest index);
// enough for the small models of the tests.
inline std::vector<int32_t> min_degree_order(const std::vector<std::vector<int>> &adj) {
  const int N = int(adj.size());
  std::vector<std::set<int>> g(static_cast<size_t>(N));
  for (int a = 0; a < N; ++a)
    for (int b : adj[static_cast<size_t>(a)])
      if (b != a) g[static_cast<size_t>(a)].insert(b);
  std::vector<char> done(static_cast<size_t>(N), 0);
  std::vector<int32_t> perm;
  for (int step = 0; step < N; ++step) {
    int v = -1;
    for (int a = 0; a < N; ++a)
      if (!done[static_cast<size_t>(a)] && (v < 0 || g[static_cast<size_t>(a)].size() < g[static_cast<size_t>(v)].size())) v = a;
    done[static_cast<size_t>(v)] = 1;
    perm.push_back(v);
    std::vector<int> nb(g[static_cast<size_t>(v)].begin(), g[static_cast<size_t>(v)].end());
    for (int a : nb) {
      g[static_cast<size_t>(a)].erase(v);
      for (int b : nb)
        if (b != a) g[static_cast<size_t>(a)].insert(b);
    }
    g[static_cast<size_t>(v)].clear();
  }
  return perm;
}

}  // namespace indeftest
