// Random Euclidean TSP instances for the lazy-constraint tests and the
// benchmark: the complete graph with rounded lengths, the shortest tour by
// enumeration, components of an edge set, subtour rows, and a lazy-constraint
// callback that adds the subtour rows of an integral point.
#pragma once
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "cb_userrows.h"
#include "vanto/vanto.h"

// A complete graph on n cities with Euclidean lengths; edge (i, j), i < j,
// is column k of `edges`.
struct Tsp {
  int n = 0;
  std::vector<std::pair<int, int>> edges;
  std::vector<double> len;
  std::vector<std::vector<double>> d;

  Tsp(int cities, unsigned seed) : n(cities), d(size_t(cities), std::vector<double>(size_t(cities))) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 100.0);
    std::vector<double> px(static_cast<size_t>(n)), py(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) px[size_t(i)] = u(gen), py[size_t(i)] = u(gen);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        d[size_t(i)][size_t(j)] = std::round(std::hypot(px[size_t(i)] - px[size_t(j)], py[size_t(i)] - py[size_t(j)]));
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        edges.emplace_back(i, j);
        len.push_back(d[size_t(i)][size_t(j)]);
      }
  }
  // Edges whose column bounds fix them (presolve removes their columns):
  // `forced` in every tour, `banned` in none (-1: none).
  int forced = -1, banned = -1;
  void fix_edges() {
    forced = edge(0, 1);
    banned = int(std::max_element(len.begin(), len.end()) - len.begin());
    if (banned == forced) banned = -1;
  }
  int edge(int i, int j) const {
    if (i > j) std::swap(i, j);
    return i * (2 * n - i - 1) / 2 + (j - i - 1);
  }
  // The shortest tour by enumerating every tour through city 0.
  double shortest() const {
    std::vector<int> p(static_cast<size_t>(n - 1));
    std::iota(p.begin(), p.end(), 1);
    double best = 1e300;
    do {
      if (p.front() > p.back()) continue;  // each tour once
      double t = d[0][size_t(p.front())] + d[size_t(p.back())][0];
      for (size_t k = 0; k + 1 < p.size(); ++k) t += d[size_t(p[k])][size_t(p[k + 1])];
      bool hasforced = forced < 0, hasbanned = false;
      auto visit = [&](int a, int b) {
        const int e = edge(a, b);
        hasforced = hasforced || e == forced;
        hasbanned = hasbanned || e == banned;
      };
      visit(0, p.front());
      visit(p.back(), 0);
      for (size_t k = 0; k + 1 < p.size(); ++k) visit(p[k], p[k + 1]);
      if (hasforced && !hasbanned) best = std::min(best, t);
    } while (std::next_permutation(p.begin(), p.end()));
    return best;
  }
  // Components of the graph of the edges with x > 0.5.
  std::vector<std::vector<int>> components(const double *x) const {
    std::vector<int> comp(static_cast<size_t>(n), -1);
    std::vector<std::vector<int>> out;
    for (int s = 0; s < n; ++s) {
      if (comp[size_t(s)] >= 0) continue;
      out.emplace_back();
      std::vector<int> stack{s};
      comp[size_t(s)] = int(out.size()) - 1;
      while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        out.back().push_back(v);
        for (size_t k = 0; k < edges.size(); ++k) {
          if (x[k] <= 0.5) continue;
          int w = edges[k].first == v ? edges[k].second : edges[k].second == v ? edges[k].first : -1;
          if (w >= 0 && comp[size_t(w)] < 0) {
            comp[size_t(w)] = comp[size_t(s)];
            stack.push_back(w);
          }
        }
      }
    }
    return out;
  }
  // The subtour row of set S: sum of its inner edges <= |S| - 1.
  void subtour_row(const std::vector<int> &s, std::vector<int> &ind, std::vector<double> &val) const {
    ind.clear();
    val.clear();
    for (size_t a = 0; a < s.size(); ++a)
      for (size_t b = a + 1; b < s.size(); ++b) {
        ind.push_back(edge(s[a], s[b]));
        val.push_back(1.0);
      }
  }
};

// The model of t in lp (empty): a binary column per edge with its length,
// the fixed edges' bounds, and a degree row "= 2" per city. 0 or a status.
inline int tsp_build(VNTENVptr env, VNTLPptr lp, const Tsp &t) {
  const int m = int(t.edges.size());
  std::vector<double> lb(static_cast<size_t>(m), 0.0), ub(static_cast<size_t>(m), 1.0);
  std::vector<char> ctype(static_cast<size_t>(m), 'B');
  if (t.forced >= 0) lb[size_t(t.forced)] = 1;
  if (t.banned >= 0) ub[size_t(t.banned)] = 0;
  if (int st = VNTnewcols(env, lp, m, t.len.data(), lb.data(), ub.data(), ctype.data(), nullptr)) return st;
  std::vector<int> beg, ind;
  std::vector<double> val, rhs(static_cast<size_t>(t.n), 2.0);
  std::vector<char> sense(static_cast<size_t>(t.n), 'E');
  for (int i = 0; i < t.n; ++i) {
    beg.push_back(int(ind.size()));
    for (int j = 0; j < t.n; ++j)
      if (j != i) ind.push_back(t.edge(i, j)), val.push_back(1.0);
  }
  return VNTaddrows(env, lp, 0, t.n, int(ind.size()), rhs.data(), sense.data(), beg.data(), ind.data(), val.data(),
                    nullptr, nullptr);
}

// What the subtour callback sees and does.
struct TspCb {
  const Tsp *tsp = nullptr;
  VNTCLPptr user = nullptr;  // the problem searched, for rows crushed under MIPCBREDLP 1
  int crushed = 0;           // rows added crushed into the presolved problem's columns
  int calls = 0;
  int rows = 0;
  int adding = 0;  // calls that added rows (each makes the search solve its LP again)
  int status = 0;  // first failure of a callback entry
  std::vector<int> wherefroms;
};

// The lazy-constraint callback: at an integral point whose edges form
// several cycles, the subtour row of each cycle (in the callback's answer
// space, cb_userrows.h).
inline int VNTAPI subtour_cb(VNTCENVptr env, void *cbdata, int wherefrom, void *handle, int *useraction) {
  auto *h = static_cast<TspCb *>(handle);
  *useraction = 0;
  ++h->calls;
  h->wherefroms.push_back(wherefrom);
  const int m = int(h->tsp->edges.size());
  cb_userrows rows;
  std::vector<double> x;
  if (int st = rows.begin(env, cbdata, wherefrom, h->user, m, x)) {
    h->status = st;
    return 0;
  }
  const auto comps = h->tsp->components(x.data());
  if (comps.size() < 2) return 0;
  ++h->adding;
  std::vector<int> ind;
  std::vector<double> val;
  for (const auto &c : comps) {
    h->tsp->subtour_row(c, ind, val);
    if (ind.empty()) continue;
    const int st = rows.add(int(ind.size()), ind.data(), val.data(), double(c.size()) - 1, 'L', VNT_USECUT_FORCE);
    if (st && !h->status) h->status = st;
    if (!st) ++h->rows;
  }
  h->crushed += rows.crushed;
  return 0;
}
