// Generated production plans with concave piecewise-linear costs, for the
// tests and the benchmark of piecewise-linear constraints: k activities x_k
// (integers in [0, 10]) of revenue rev_k each, costing y_k = f_k(x_k) with
// f_k through (0, 0), (X1, .), (X2, .), (10, .) and integral slopes that
// fall after a start-up (concave: the minimum needs the binaries of the
// piecewise-linear form); a capacity row sum w_k x_k <= cap, a demand row
// sum x_k >= demand and a budget row sum y_k <= budget; minimise
// sum y_k - rev_k x_k. Two ways of stating it: with VNTEaddpwl (x_k at
// column 2k, y_k at 2k + 1), and by hand with a weight per breakpoint and a
// binary per piece (the form for solvers without piecewise-linear
// constraints; x_k and y_k at the same columns, the weights and binaries
// after them).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "vanto/vanto.h"

struct pwlcost {
  static constexpr int P = 4;  // breakpoints per cost
  struct activity {
    double X[P], Y[P], rev, w;
  };
  std::vector<activity> act;
  double cap = 0, demand = 0, budget = 0;
  int count() const { return int(act.size()); }

  // f_k(v) by interpolation (v within [0, 10]).
  double cost(int k, double v) const {
    const activity &a = act[size_t(k)];
    int q = 0;
    while (q < P - 2 && v > a.X[q + 1]) ++q;
    return a.Y[q] + (a.Y[q + 1] - a.Y[q]) * (v - a.X[q]) / (a.X[q + 1] - a.X[q]);
  }
  // The largest violation of a point of the user's columns (x_k at 2k,
  // y_k at 2k + 1): bounds, integrality, y_k = f_k(x_k), the rows.
  double violation(const std::vector<double> &x) const {
    double v = 0, used = 0, made = 0, spent = 0;
    for (int k = 0; k < count(); ++k) {
      const double a = x[size_t(2 * k)], b = x[size_t(2 * k + 1)];
      v = std::max({v, -a, a - 10, std::fabs(a - std::round(a)), std::fabs(b - std::round(b))});
      v = std::max(v, std::fabs(b - cost(k, std::clamp(a, 0.0, 10.0))) / (1 + std::fabs(b)));
      used += act[size_t(k)].w * a;
      made += a;
      spent += b;
    }
    return std::max({v, used - cap, demand - made, spent - budget});
  }
  // The objective of such a point.
  double objective(const std::vector<double> &x) const {
    double z = 0;
    for (int k = 0; k < count(); ++k) z += x[size_t(2 * k + 1)] - act[size_t(k)].rev * x[size_t(2 * k)];
    return z;
  }
};

// k activities from seed; the rows scale with k as (90, 25, 85) for six.
inline pwlcost make_pwlcost(int k, unsigned seed) {
  uint64_t g = seed;
  auto draw = [&g](double lo, double hi) {
    g = g * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * double((g >> 11) % 1000) / 999.0;
  };
  pwlcost m;
  m.act.resize(size_t(k));
  for (pwlcost::activity &a : m.act) {
    a.X[0] = 0;
    a.X[1] = std::round(draw(1, 4));
    a.X[2] = std::round(draw(5, 8));
    a.X[3] = 10;
    const double slope[3] = {std::round(draw(4, 6)), std::round(draw(2, 3.5)), std::round(draw(0.5, 1.5))};
    a.Y[0] = 0;
    for (int q = 1; q < pwlcost::P; ++q) a.Y[q] = a.Y[q - 1] + slope[q - 1] * (a.X[q] - a.X[q - 1]);
    a.rev = draw(1.5, 4.5);
    a.w = std::round(draw(1, 5));
  }
  m.cap = 15.0 * k;
  m.demand = std::round(25.0 * k / 6);
  m.budget = std::round(85.0 * k / 6);
  return m;
}

namespace pwlcost_detail {
inline int add_col(VNTENVptr env, VNTLPptr lp, double c, double lb, double ub, char type) {
  const int j = VNTgetnumcols(env, lp);
  if (VNTnewcols(env, lp, 1, &c, &lb, &ub, &type, nullptr)) return -1;
  return j;
}
inline int add_row(VNTENVptr env, VNTLPptr lp, const std::vector<int> &ind, const std::vector<double> &val, char sense,
                   double rhs) {
  const int beg = 0;
  return VNTaddrows(env, lp, 0, 1, int(ind.size()), &rhs, &sense, &beg, ind.data(), val.data(), nullptr, nullptr);
}
inline int add_plan_rows(VNTENVptr env, VNTLPptr lp, const pwlcost &m) {
  std::vector<int> xs, ys;
  std::vector<double> ws, ones;
  for (int k = 0; k < m.count(); ++k) {
    xs.push_back(2 * k);
    ys.push_back(2 * k + 1);
    ws.push_back(m.act[size_t(k)].w);
    ones.push_back(1);
  }
  if (int st = add_row(env, lp, xs, ws, 'L', m.cap)) return st;
  if (int st = add_row(env, lp, xs, ones, 'G', m.demand)) return st;
  return add_row(env, lp, ys, ones, 'L', m.budget);
}
}  // namespace pwlcost_detail

// The model with VNTEaddpwl into the empty problem lp; 0 or a status.
inline int load_pwlcost(VNTENVptr env, VNTLPptr lp, const pwlcost &m) {
  using namespace pwlcost_detail;
  for (int k = 0; k < m.count(); ++k) {
    const pwlcost::activity &a = m.act[size_t(k)];
    if (add_col(env, lp, -a.rev, 0, 10, 'I') < 0 || add_col(env, lp, 1, 0, 100, 'I') < 0) return VNTERR_NO_MEMORY;
    if (int st = VNTEaddpwl(env, lp, 2 * k + 1, pwlcost::P, a.X, pwlcost::P, 0, 0, a.Y, 2 * k, nullptr)) return st;
  }
  return add_plan_rows(env, lp, m);
}

// The model written by hand into the empty problem lp; 0 or a status.
inline int load_pwlcost_by_hand(VNTENVptr env, VNTLPptr lp, const pwlcost &m) {
  using namespace pwlcost_detail;
  constexpr int P = pwlcost::P;
  for (int k = 0; k < m.count(); ++k) {
    const pwlcost::activity &a = m.act[size_t(k)];
    if (add_col(env, lp, -a.rev, 0, 10, 'I') < 0 || add_col(env, lp, 1, 0, 100, 'I') < 0) return VNTERR_NO_MEMORY;
  }
  for (int k = 0; k < m.count(); ++k) {
    const pwlcost::activity &a = m.act[size_t(k)];
    int l[P], z[P - 1];
    for (int q = 0; q < P; ++q)
      if ((l[q] = add_col(env, lp, 0, 0, 1, 'C')) < 0) return VNTERR_NO_MEMORY;
    for (int q = 0; q < P - 1; ++q)
      if ((z[q] = add_col(env, lp, 0, 0, 1, 'B')) < 0) return VNTERR_NO_MEMORY;
    std::vector<int> ix{2 * k}, iy{2 * k + 1}, il, iz;
    std::vector<double> vx{-1}, vy{-1}, vl, vz;
    for (int q = 0; q < P; ++q) {
      ix.push_back(l[q]), vx.push_back(a.X[q]);
      iy.push_back(l[q]), vy.push_back(a.Y[q]);
      il.push_back(l[q]), vl.push_back(1);
    }
    for (int q = 0; q < P - 1; ++q) iz.push_back(z[q]), vz.push_back(1);
    for (auto [ind, val, rhs] : {std::tuple{&ix, &vx, 0.0}, {&iy, &vy, 0.0}, {&il, &vl, 1.0}, {&iz, &vz, 1.0}})
      if (int st = add_row(env, lp, *ind, *val, 'E', rhs)) return st;
    // A weight is positive only at the ends of the chosen piece.
    for (int q = 0; q < P; ++q) {
      std::vector<int> ind{l[q]};
      std::vector<double> val{1};
      if (q > 0) ind.push_back(z[q - 1]), val.push_back(-1);
      if (q < P - 1) ind.push_back(z[q]), val.push_back(-1);
      if (int st = add_row(env, lp, ind, val, 'L', 0)) return st;
    }
  }
  return add_plan_rows(env, lp, m);
}
