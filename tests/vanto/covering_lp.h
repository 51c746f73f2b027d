// Generated covering and packing LPs for the large-LP tests of the primal
// simplex and the dual formulation: min c'x, Ax >= b (or max c'x, Ax <= b),
// x >= 0, each row with four entries in [1, 5], costs in [1, 10], right-hand
// sides in [1, 20]. The first `nfixed` columns are fixed at 0 (presolve
// removes them).
#pragma once
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vanto/vanto.h"

struct covering_spec {
  int m = 0, n = 0;
  unsigned seed = 1;
  bool packing = false;  // max c'x, Ax <= b
  bool zero_objective = false;
  int nfixed = 0;
};

// Loads the LP into lp; the status of VNTcopylp.
inline int load_covering(VNTENVptr env, VNTLPptr lp, const covering_spec &c) {
  std::mt19937 gen(c.seed);
  std::uniform_int_distribution<int> col(0, c.n - 1);
  std::uniform_real_distribution<double> coef(1.0, 5.0), cost(1.0, 10.0), rhs(1.0, 20.0);
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(c.n));
  for (int i = 0; i < c.m; ++i) {
    int picked[4];
    for (int k = 0; k < 4; ++k) {
      int j;
      do {
        j = col(gen);
      } while (std::find(picked, picked + k, j) != picked + k);
      picked[k] = j;
      cols[size_t(j)].push_back({i, coef(gen)});
    }
  }
  std::vector<int> beg, cnt, ind;
  std::vector<double> val, obj(size_t(c.n)), lb(size_t(c.n), 0.0), ub(size_t(c.n), 1e20), b(size_t(c.m));
  for (int j = 0; j < c.n; ++j) {
    beg.push_back(int(ind.size()));
    cnt.push_back(int(cols[size_t(j)].size()));
    for (auto [i, a] : cols[size_t(j)]) {
      ind.push_back(i);
      val.push_back(a);
    }
    obj[size_t(j)] = c.zero_objective ? 0.0 : cost(gen);
    if (j < c.nfixed) ub[size_t(j)] = 0.0;
  }
  for (int i = 0; i < c.m; ++i) b[size_t(i)] = rhs(gen);
  const std::string sense(size_t(c.m), c.packing ? 'L' : 'G');
  return VNTcopylp(env, lp, c.n, c.m, c.packing ? -1 : 1, obj.data(), b.data(), sense.data(), beg.data(), cnt.data(),
                   ind.data(), val.data(), lb.data(), ub.data(), nullptr);
}
