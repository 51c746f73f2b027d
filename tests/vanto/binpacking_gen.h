// Generated bin packings with identical bins, for the symmetry tests and
// the symmetry benchmark: items of weight w (drawn from a seed) into nbins
// bins of capacity cap; columns x(bin, item) bin after bin, then the bins'
// y; rows: each item in one bin, each bin's load at most cap y; minimise the
// bins used. Every bin is the image of every other one.
#pragma once
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "vanto/vanto.h"

struct binpacking {
  std::vector<int> w;
  int nbins = 0, cap = 0;
  int ncols() const { return nbins * int(w.size()) + nbins; }
  // The fewest bins by enumeration (items in decreasing order, each into a
  // used bin with room or the first empty one).
  int optimum() const {
    std::vector<int> order(w);
    std::sort(order.rbegin(), order.rend());
    std::vector<int> load;
    int best = nbins + 1;
    std::function<void(size_t)> place = [&](size_t i) {
      if (int(load.size()) >= best) return;
      if (i == order.size()) {
        best = int(load.size());
        return;
      }
      for (size_t b = 0; b < load.size(); ++b)
        if (load[b] + order[i] <= cap) {
          load[b] += order[i];
          place(i + 1);
          load[b] -= order[i];
        }
      load.push_back(order[i]);
      place(i + 1);
      load.pop_back();
    };
    place(0);
    return best;
  }
  // The largest violation of a point: bounds, integrality, rows.
  double violation(const std::vector<double> &x) const {
    const int n = int(w.size());
    double v = 0;
    for (double xj : x) v = std::max({v, -xj, xj - 1, std::fabs(xj - std::round(xj))});
    for (int i = 0; i < n; ++i) {
      double sum = 0;
      for (int b = 0; b < nbins; ++b) sum += x[size_t(b * n + i)];
      v = std::max(v, std::fabs(sum - 1));
    }
    for (int b = 0; b < nbins; ++b) {
      double load = 0;
      for (int i = 0; i < n; ++i) load += w[size_t(i)] * x[size_t(b * n + i)];
      v = std::max(v, load - cap * x[size_t(nbins * n + b)]);
    }
    return v;
  }
  double objective(const std::vector<double> &x) const { return std::accumulate(x.end() - nbins, x.end(), 0.0); }
};

// Weights drawn from [lo, hi] (seeded).
inline binpacking make_binpacking(int nitems, int lo, int hi, int nbins, int cap, unsigned seed) {
  binpacking m;
  std::mt19937 gen(seed);
  for (int i = 0; i < nitems; ++i) m.w.push_back(lo + int(gen() % unsigned(hi - lo + 1)));
  m.nbins = nbins;
  m.cap = cap;
  return m;
}

// Loads the model into the empty problem lp; the status of the first call
// that fails, else 0.
inline int load_binpacking(VNTENVptr env, VNTLPptr lp, const binpacking &m) {
  const int n = int(m.w.size()), nc = m.ncols();
  std::vector<double> obj(size_t(nc), 0.0), lb(size_t(nc), 0.0), ub(size_t(nc), 1.0);
  std::vector<char> ctype(size_t(nc), 'B');
  std::fill(obj.end() - m.nbins, obj.end(), 1.0);
  if (int st = VNTnewcols(env, lp, nc, obj.data(), lb.data(), ub.data(), ctype.data(), nullptr)) return st;
  std::vector<int> beg, ind;
  std::vector<double> val, rhs;
  std::vector<char> sense;
  for (int i = 0; i < n; ++i) {
    beg.push_back(int(ind.size()));
    for (int b = 0; b < m.nbins; ++b) ind.push_back(b * n + i), val.push_back(1.0);
    rhs.push_back(1.0);
    sense.push_back('E');
  }
  for (int b = 0; b < m.nbins; ++b) {
    beg.push_back(int(ind.size()));
    for (int i = 0; i < n; ++i) ind.push_back(b * n + i), val.push_back(m.w[size_t(i)]);
    ind.push_back(m.nbins * n + b);
    val.push_back(-m.cap);
    rhs.push_back(0.0);
    sense.push_back('L');
  }
  return VNTaddrows(env, lp, 0, int(rhs.size()), int(ind.size()), rhs.data(), sense.data(), beg.data(), ind.data(),
                    val.data(), nullptr, nullptr);
}
