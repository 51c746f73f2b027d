// Factor records for the solve tests, hand-built in the layout the solves
// read or made by the factorization of a basis (random or the crash basis
// of a model file), with update etas appended by hand, and a dense long
// double reference of the operator they apply, derived from the record.
// What is only declared here is defined in factor/lu_test_reference.cpp
// (compiled optimized, instantiated for the four variants).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "factor/lu_solve.h"
#include "lu_testutil.h"
#include "param_testutil.h"

using ld = long double;

struct solve_shape {
  int m;
  int etas;       // update etas
  int high_fill;  // 1 = no L row copy
  double l_per_col, u_per_col;
  unsigned seed;
};

template <class V, class P> struct solve_factor {
  int m;
  std::unique_ptr<lu_sparselp> lp;
  lufactor<V, P> *F;
  std::mt19937 rng;
  std::vector<ld> Op;    // B^-1 as m x m (basis position x row), row-major
  std::vector<ld> Uinv;  // inverse of the U operator (basis position x step)

  double unif(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }
  int pick(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); }

  explicit solve_factor(const solve_shape &s);
  // The factorization of the basis d (repaired when singular), then `etas`
  // update etas.
  solve_factor(const lu_basis_data &d, int etas, unsigned seed);

  // The hand-built factor of the shape: random orders, pivots, L and U.
  void build(const solve_shape &s);
  // Update etas: each replaces one step by a combination that keeps it.
  void add_etas(int etas);
  // Values of the intermediate vector (by step) after L, pivots and etas.
  std::vector<ld> lower_ref(const std::vector<ld> &b) const;
  // U operator as a dense matrix (step x basis position) from the record's
  // U column copy, inverted by Gauss-Jordan elimination with partial
  // pivoting; Op and Uinv from it.
  void reference();
  std::vector<ld> ftran_ref(const std::vector<double> &b) const;  // Op b
  std::vector<ld> btran_ref(const std::vector<double> &c) const;  // Op^T c
  // Every scratch array the solves promise to leave zero.
  ::testing::AssertionResult scratch_clean() const;
};
extern template struct solve_factor<double, int64_t>;
extern template struct solve_factor<double, int32_t>;
extern template struct solve_factor<long double, int64_t>;
extern template struct solve_factor<long double, int32_t>;

// max |got - want| against the largest reference magnitude.
::testing::AssertionResult near_ref(const std::vector<double> &got, const std::vector<ld> &want, double rel);

template <class V> constexpr double solve_rel() { return std::is_same_v<V, double> ? 1e-10 : 1e-13; }

// Hand-built factors of the shapes the solve tests cover.
const std::vector<solve_shape> &solve_shapes();

// Models whose crash bases the solves also run on, when the data sets are
// present.
std::vector<const lu_basis_data *> solve_model_bases();

// Calls fn on every factor the solve tests cover: the hand-built shapes;
// factorizations of random bases (one of them singular and repaired) and
// of the models' crash bases, each without and with update etas.
template <class V, class P> void solve_for_each_factor(const std::function<void(solve_factor<V, P> &)> &fn);
