// Binary products for MIQPs made from MIP instances: the product of the
// first two columns of every packing row x_1 + ... + x_k <= 1 (or = 1)
// over binaries, which is 0 at every point the row allows, with a weight
// of alternating sign beyond the two columns' costs; put into the
// objective they make a Q over binaries that is not convex.
#pragma once
#include <cmath>
#include <vector>

#include "vanto/vanto.h"

struct packing_product {
  int a, b;
  double w;
};

// The products of the problem's packing rows, read through the API.
inline std::vector<packing_product> packing_products(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> c(static_cast<size_t>(n)), lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  std::vector<char> ct(static_cast<size_t>(n));
  VNTgetobj(env, lp, c.data(), 0, n - 1);
  VNTgetlb(env, lp, lb.data(), 0, n - 1);
  VNTgetub(env, lp, ub.data(), 0, n - 1);
  VNTgetctype(env, lp, ct.data(), 0, n - 1);
  auto binary = [&](int j) {
    return ct[size_t(j)] == 'B' || (ct[size_t(j)] == 'I' && lb[size_t(j)] == 0 && ub[size_t(j)] == 1);
  };
  std::vector<packing_product> out;
  for (int i = 0; i < m; ++i) {
    int nz = 0, beg = 0, surplus = 0;
    VNTgetrows(env, lp, &nz, &beg, nullptr, nullptr, 0, &surplus, i, i);
    const int cnt = -surplus;
    if (cnt < 2) continue;
    std::vector<int> ind(static_cast<size_t>(cnt));
    std::vector<double> val(static_cast<size_t>(cnt));
    VNTgetrows(env, lp, &nz, &beg, ind.data(), val.data(), cnt, &surplus, i, i);
    char s = 0;
    double r = 0;
    VNTgetsense(env, lp, &s, i, i);
    VNTgetrhs(env, lp, &r, i, i);
    bool packing = (s == 'L' || s == 'E') && r == 1.0;
    for (int k = 0; k < cnt && packing; ++k) packing = val[size_t(k)] == 1.0 && binary(ind[size_t(k)]);
    if (!packing) continue;
    const int a = ind[0], b = ind[1];
    const double w = (out.size() % 2 ? -1.0 : 1.0) * (1.0 + std::fabs(c[size_t(a)]) + std::fabs(c[size_t(b)]));
    out.push_back({a, b, w});
  }
  return out;
}
