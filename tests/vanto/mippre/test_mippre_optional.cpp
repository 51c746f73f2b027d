// The optional MIP presolve reductions (off by default) through
// VNTpresolve with their switches, read back from the reduced problem:
// binary knapsack strengthening (hidden 1059), singleton-column dual
// reductions (hidden 1069), coefficient reduction by an auxiliary LP
// (COEREDIND 3), hydraulic lifting (hidden 1092) and sparsification with
// fill (hidden 1071 at 2).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_pool.h"
#include "mip/mip_submip.h"
#include "mippre/mippre_coefred.h"
#include "mippre/mippre_presolve.h"
#include "mippre_harness.h"
#include "presolve/pre.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

using mippre_harness::Model;
using mippre_harness::Row;
using Terms = std::vector<std::pair<int, double>>;

Model make(std::vector<double> lb, std::vector<double> ub, std::string ctype, std::vector<Row> rows,
           std::vector<double> obj = {}, int objsen = -1) {
  Model m;
  m.lb = std::move(lb);
  m.ub = std::move(ub);
  m.ctype = std::move(ctype);
  m.obj = obj.empty() ? std::vector<double>(m.lb.size(), 1.0) : std::move(obj);
  m.objsen = objsen;
  m.rows = std::move(rows);
  return m;
}

class OptionalReductions : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    mippre_set_debug_checks(env, true);
  }
  void TearDown() override {
    EXPECT_EQ(std::string(mippre_check_failure(env)), "");
    mippre_set_debug_checks(env, false);
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // With `spent`, the efforts of the run go there.
  int presolve(const Model &m, mippre_efforts *spent = nullptr) {
    if (lp) VNTfreeprob(env, &lp);
    lp = mippre_harness::build(env, m);
    return spent ? mippre_harness::presolve_counted(env, lp, spent) : VNTpresolve(env, lp, 0);
  }
  Model reduced() {
    VNTCLPptr red = nullptr;
    EXPECT_EQ(VNTgetredlp(env, lp, &red), 0);
    return red ? mippre_harness::read_model(env, red) : Model{};
  }
  // The presolve record of the model with its sums and counts, no
  // reduction applied.
  presolvestate *load(const Model &m) {
    if (lp) VNTfreeprob(env, &lp);
    lp = mippre_harness::build(env, m);
    EXPECT_EQ(prob_complete(env, lp), 0);
    EXPECT_EQ(pre_create_presolve(env, lp, -1, 1), 0);
    presolvestate *ps = lp->presolve;
    EXPECT_EQ(mippre_load_mip_data(env, lp, ps), 0);
    pre_compute_row_activities(ps, env_clock(env));
    mippre_count_integer_entries(ps, env_clock(env));
    return ps;
  }
  void set(int num, int value) { ASSERT_EQ(VNTsetintparam(env, num, value), 0) << "parameter " << num; }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

// A row read back: its terms, sense and rhs.
struct RowCase {
  const char *name;
  Model model;
  Terms terms;  // expected row 0 of the reduced problem
  char sense;
  double rhs;
};

void expect_single_row(const Model &r, const RowCase &c) {
  SCOPED_TRACE(mippre_harness::describe(r));
  ASSERT_EQ(r.rows.size(), 1u);
  EXPECT_EQ(r.rows[0].terms, c.terms);
  EXPECT_EQ(r.rows[0].sense, c.sense);
  EXPECT_DOUBLE_EQ(r.rows[0].rhs, c.rhs);
}

// ---- binary knapsack strengthening ----

// n binaries with weights 2^k + 0.1 k (no multiple of integers, so
// nothing else rounds the row) in a row whose rhs lies just above half
// their total: about 2^(n-1) reachable sums fit.
Model powers(int n) {
  Row r{{}, 'L', 0};
  double total = 0;
  for (int k = 0; k < n; ++k) {
    r.terms.push_back({k, std::ldexp(1.0, k) + 0.1 * k});
    total += r.terms.back().second;
  }
  r.rhs = total / 2 + 1.5;
  return make(std::vector<double>(size_t(n), 0), std::vector<double>(size_t(n), 1), std::string(size_t(n), 'B'), {r});
}

TEST_F(OptionalReductions, BinaryKnapsackRows) {
  set(VNT_PARAM_REDUCE, 1);
  set(VNT_PARAM_COEREDIND, 0);
  set(PRM_PROBE_BINARIES, 0);  // probing would strengthen the rows first
  const RowCase cases[] = {
      {"rhs lowered, x lifted", make({0, 0}, {1, 1}, "BB", {{{{0, 2}, {1, 5}}, 'L', 6}}), {{0, 5}, {1, 5}}, 'L', 5},
      {"'G' row through its negation", make({0, 0}, {1, 1}, "BB", {{{{0, -2}, {1, -5}}, 'G', -6}}), {{0, -5}, {1, -5}},
       'G', -5},
      // 2x + 5(1 - y) <= 6: y is complemented, 5x + 5(1 - y) <= 5.
      {"negative coefficient complemented", make({0, 0}, {1, 1}, "BB", {{{{0, 2}, {1, -5}}, 'L', 1}}, {1, -1}),
       {{0, 5}, {1, -5}}, 'L', 0},
  };
  for (const RowCase &c : cases) {
    SCOPED_TRACE(c.name);
    env->gen->KNAPSACK_COEFS = 1;
    ASSERT_EQ(presolve(c.model), 0);
    expect_single_row(reduced(), c);
  }
  // Rows the step leaves alone: the presolve ends as it does without it.
  const Model alone[] = {
      make({0, 0, 0}, {1, 1, 1}, "BBC", {{{{0, 2}, {1, 5}, {2, 0.5}}, 'L', 6}}),  // a continuous column
      make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 2}, {1, 5}, {2, 4}}, 'E', 6}}),    // an equation
      make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 2}, {1, 5}, {2, 4}}, 'E', 7}}),    // an infeasible equation
  };
  for (const Model &m : alone) {
    SCOPED_TRACE(mippre_harness::describe(m));
    env->gen->KNAPSACK_COEFS = 0;
    const int off = presolve(m);
    const Model r0 = off == 0 ? reduced() : Model{};
    env->gen->KNAPSACK_COEFS = 1;
    ASSERT_EQ(presolve(m), off);
    if (off != 0) continue;
    const Model r1 = reduced();
    ASSERT_EQ(r1.rows.size(), r0.rows.size());
    for (size_t i = 0; i < r0.rows.size(); ++i) {
      EXPECT_EQ(r1.rows[i].terms, r0.rows[i].terms);
      EXPECT_EQ(r1.rows[i].rhs, r0.rows[i].rhs);
    }
  }
  // Off by default: 2x + 5y <= 6 does not become 5x + 5y <= 5.
  env->gen->KNAPSACK_COEFS = 0;
  ASSERT_EQ(presolve(make({0, 0}, {1, 1}, "BB", {{{{0, 2}, {1, 5}}, 'L', 6}})), 0);
  for (const Row &r : reduced().rows) EXPECT_NE(r.terms, (Terms{{0, 5}, {1, 5}}));
}

// On the record itself, where the whole presolve reaches such rows only
// after the integer-row reductions divided or scaled them: equal weights,
// and the list cap (about 2^(n-1) sums fit the row: 2^11 are listed, 2^14
// pass the 9999 entries of a list).
TEST_F(OptionalReductions, BinaryKnapsackOnTheRecord) {
  {
    presolvestate *ps = load(make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 3}, {1, 3}, {2, 3}}, 'L', 7}}));
    const int64_t coefs = ps->coefs_modified;
    ASSERT_EQ(mippre_binary_knapsack_coefficients(env, ps), 0);
    EXPECT_EQ(ps->rhs[0], 6);
    for (int64_t p = ps->row_beg[0]; p < ps->row_end[0]; ++p) EXPECT_EQ(ps->row_val[p], 3);
    EXPECT_EQ(ps->coefs_modified, coefs + 1);
  }
  for (int n : {12, 15}) {
    SCOPED_TRACE(std::to_string(n) + " items");
    const Model m = powers(n);
    presolvestate *ps = load(m);
    ASSERT_EQ(mippre_binary_knapsack_coefficients(env, ps), 0);
    if (n == 12) {
      EXPECT_LT(ps->rhs[0], m.rows[0].rhs - 1e-3);
    } else {
      EXPECT_EQ(ps->rhs[0], m.rows[0].rhs);
      for (int64_t p = ps->row_beg[0]; p < ps->row_end[0]; ++p)
        EXPECT_EQ(ps->row_val[p], m.rows[0].terms[size_t(ps->col_ind[p])].second);
    }
    std::string why;
    EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  }
}

// ---- singleton-column dual reductions ----

// A row of continuous singletons u1 + ... + uk <= 9.5 over [0, 4] with
// costs -1, -2, ... (the row binds them, no two are alike; its rhs is
// fractional: no retyping there).
void add_spare_singletons(Model *m, int count) {
  Row r{{}, 'L', 9.5};
  for (int k = 0; k < count; ++k) {
    r.terms.push_back({m->n(), 1});
    m->lb.push_back(0);
    m->ub.push_back(4);
    m->ctype.push_back('C');
    m->obj.push_back(-1.0 - k);
  }
  m->rows.push_back(r);
}

TEST_F(OptionalReductions, SingletonDualsRetypeContinuousSingletons) {
  struct Case {
    const char *name;
    double zlb, zub, zcoef;
    char type;  // z's type after the step
  } cases[] = {
      {"z in [0, 10]", 0, 10, -1, 'I'},
      {"z in [0, 1]", 0, 1, -1, 'B'},
      {"z with a fractional bound", 0.5, 10, -1, 'C'},
      {"z with coefficient -2", 0, 10, -2, 'C'},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // x + y - z = 3 over integers x, y in [0, 10].
    Model m = make({0, 0, c.zlb}, {10, 10, c.zub}, "IIC", {{{{0, 1}, {1, 1}, {2, c.zcoef}}, 'E', 3}}, {1, 1, 1}, 1);
    add_spare_singletons(&m, 3);
    presolvestate *ps = load(m);
    int64_t count = -2;
    ASSERT_EQ(mippre_singleton_column_duals(env, ps, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ps->ctype[2], c.type);
    for (int j = 3; j < 6; ++j) EXPECT_EQ(ps->ctype[j], 'C');  // the spare row is not integral
  }
}

TEST_F(OptionalReductions, SingletonDualsCountsAndEmptyInterval) {
  // Four column singletons: the step does not apply.
  {
    Model m = make({0, 0, 0}, {10, 10, 10}, "IIC", {{{{0, 1}, {1, 1}, {2, -1}}, 'E', 3}}, {1, 1, 1}, 1);
    add_spare_singletons(&m, 1);
    presolvestate *ps = load(m);
    int64_t count = 0;
    ASSERT_EQ(mippre_singleton_column_duals(env, ps, &count), 0);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(ps->ctype[2], 'C');
  }
  // w1 - w2 + z ... = : w1 in (-inf, 5] of cost 3 and w2 in [0, inf) of
  // cost 1 ask the row's dual to be at least 3 and at most 1: the whole
  // step ends without a change, also in the integral row before it.
  {
    Model m = make({0, 0, 0, -1e20, 0}, {10, 10, 10, 5, 1e20}, "IICCC",
                   {{{{0, 1}, {1, 1}, {2, -1}}, 'E', 3}, {{{0, 1}, {3, 1}, {4, 1}}, 'E', 2}}, {1, 1, 1, 3, 1}, 1);
    add_spare_singletons(&m, 2);
    presolvestate *ps = load(m);
    int64_t count = -2;
    ASSERT_EQ(mippre_singleton_column_duals(env, ps, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ps->ctype[2], 'C');
    EXPECT_EQ(ps->ub[0], 10);
  }
}

TEST_F(OptionalReductions, SingletonDualsMoveBounds) {
  // min x + c z: x + z >= 2 (z continuous, only here) and x + w <= 100: past
  // 2 x only costs; while z is dearer x takes the row's demand, when it is
  // cheaper x is not worth using at all.
  struct Case {
    double zcost, xub;
  } cases[] = {{3, 2}, {0.5, 0}, {1, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE("z costs " + std::to_string(c.zcost));
    Model m = make({0, 0, 0}, {10, 1e20, 1}, "ICC", {{{{0, 1}, {1, 1}}, 'G', 2}, {{{0, 1}, {2, 1}}, 'L', 100}},
                   {1, c.zcost, 0}, 1);
    add_spare_singletons(&m, 3);
    presolvestate *ps = load(m);
    int64_t count = -2;
    ASSERT_EQ(mippre_singleton_column_duals(env, ps, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(ps->ub[0], c.xub);
    EXPECT_EQ(ps->lb[0], 0);
    std::string why;
    EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  }
}

// Through the whole presolve: the retyped z reaches the reduced problem,
// and a call that changes nothing (or does not apply) is the last one.
TEST_F(OptionalReductions, SingletonDualsThroughPresolve) {
  set(VNT_PARAM_REDUCE, 3);
  env->gen->MIP_SINGLETON_STEP = 1;
  for (int spare : {1, 3}) {
    SCOPED_TRACE(std::to_string(spare) + " spare singletons");
    Model m = make({0, 0, 0}, {10, 10, 10}, "IIC", {{{{0, 1}, {1, 1}, {2, -1}}, 'E', 3}}, {1, 2, -1}, 1);
    add_spare_singletons(&m, spare);
    mippre_efforts e;
    ASSERT_EQ(presolve(m, &e), 0);
    EXPECT_EQ(e.singleton_calls, 1);
    const Model r = reduced();
    SCOPED_TRACE(mippre_harness::describe(r));
    ASSERT_GE(r.ctype.size(), 3u);
    EXPECT_EQ(r.ctype[2], spare == 1 ? 'C' : 'I');
  }
  env->gen->MIP_SINGLETON_STEP = 0;
  mippre_efforts e;
  ASSERT_EQ(presolve(make({0, 0, 0}, {10, 10, 10}, "IIC", {{{{0, 1}, {1, 1}, {2, -1}}, 'E', 3}}), &e), 0);
  EXPECT_EQ(e.singleton_calls, 0);
}

// ---- coefficient reduction by an auxiliary LP ----

// The row of the record after one pass of the LP reduction.
struct LpCase {
  const char *name;
  Model model;
  Terms terms;
  double rhs;
  int64_t changes;  // coefficients modified (the rhs counts one)
};

TEST_F(OptionalReductions, CoefficientReductionByLpOnTheRecord) {
  const LpCase cases[] = {
      {"2x1 + 2x2 + 3x3 <= 4", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 2}, {1, 2}, {2, 3}}, 'L', 4}}),
       {{0, 1}, {1, 1}, {2, 2}}, 2, 4},
      {"a 'G' row through its negation", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, -2}, {1, -2}, {2, -3}}, 'G', -4}}),
       {{0, -1}, {1, -1}, {2, -2}}, -2, 4},
      {"complemented columns", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, -2}, {1, 2}, {2, 3}}, 'L', 2}}),
       {{0, -1}, {1, 1}, {2, 2}}, 1, 4},
      {"two weights above the rest", make({0, 0, 0, 0}, {1, 1, 1, 1}, "BBBB", {{{{0, 3}, {1, 3}, {2, 2}, {3, 2}}, 'L', 5}}),
       {{0, 2}, {1, 2}, {2, 1}, {3, 1}}, 3, 5},
      {"3x1 + 3x2 + 2x3 <= 4: one group after clipping", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 3}, {1, 3}, {2, 2}}, 'L', 4}}),
       {{0, 3}, {1, 3}, {2, 2}}, 4, 0},
      {"one coefficient", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 2}, {1, 2}, {2, 2}}, 'L', 5}}),
       {{0, 2}, {1, 2}, {2, 2}}, 5, 0},
      {"a bound beyond 1e6", make({0, 0, 0}, {1, 1, 2e6}, "BBI", {{{{0, 2}, {1, 2}, {2, 3}}, 'L', 4}}),
       {{0, 2}, {1, 2}, {2, 3}}, 4, 0},
      {"a fractional coefficient: duals not integral", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 2}, {1, 2.5}, {2, 3}}, 'L', 4}}),
       {{0, 2}, {1, 2.5}, {2, 3}}, 4, 0},
  };
  for (const LpCase &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    const int64_t before = ps->coefs_modified;
    ASSERT_EQ(mippre_reduce_coefficients_lp(env, ps), 0);
    Terms t;
    for (int64_t p = ps->row_beg[0]; p < ps->row_end[0]; ++p) t.push_back({ps->col_ind[p], ps->row_val[p]});
    EXPECT_EQ(t, c.terms);
    EXPECT_EQ(ps->rhs[0], c.rhs);
    EXPECT_EQ(ps->sense[0], c.model.rows[0].sense);
    EXPECT_EQ(ps->coefs_modified - before, c.changes);
    std::string why;
    EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  }
}

// Two rows with the same knapsack: one LP, the second row from the cache;
// a second pass over the reduced rows changes nothing and solves nothing.
TEST_F(OptionalReductions, CoefficientReductionCache) {
  presolvestate *ps = load(make({0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}, "BBBBBB",
                                {{{{0, 3}, {1, 3}, {2, 5}}, 'L', 6}, {{{3, 3}, {4, 3}, {5, 5}}, 'L', 6}}));
  ASSERT_EQ(mippre_reduce_coefficients_lp(env, ps), 0);
  auto *cache = static_cast<coefredcache *>(ps->coefred_cache);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->lp_solves, 1);
  EXPECT_EQ(cache->hits, 1);
  for (int i = 0; i < 2; ++i) {
    Terms t;
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p) t.push_back({ps->col_ind[p], ps->row_val[p]});
    EXPECT_EQ(t, (Terms{{3 * i, 1}, {3 * i + 1, 1}, {3 * i + 2, 2}})) << "row " << i;
    EXPECT_EQ(ps->rhs[i], 2);
  }
  const int64_t coefs = ps->coefs_modified;
  ASSERT_EQ(mippre_reduce_coefficients_lp(env, ps), 0);
  EXPECT_EQ(ps->coefs_modified, coefs);
  EXPECT_EQ(cache->lp_solves, 1);
}

// Too many points: 17 binaries make a box of 131072 points (skipped); 16
// binaries with distinct weights around half their total have thousands
// of maximal feasible points, more than the LP may take: nothing changes,
// and no LP is solved on a part of them.
TEST_F(OptionalReductions, CoefficientReductionPointLimits) {
  for (int n : {16, 17}) {
    SCOPED_TRACE(std::to_string(n) + " binaries");
    Row r{{}, 'L', 0};
    double total = 0;
    for (int k = 0; k < n; ++k) {
      r.terms.push_back({k, double(10 + k)});
      total += 10 + k;
    }
    r.rhs = std::floor(total / 2);
    const Model m = make(std::vector<double>(size_t(n), 0), std::vector<double>(size_t(n), 1),
                         std::string(size_t(n), 'B'), {r});
    presolvestate *ps = load(m);
    const int64_t before = ps->coefs_modified;
    ASSERT_EQ(mippre_reduce_coefficients_lp(env, ps), 0);
    EXPECT_EQ(ps->coefs_modified, before);
    EXPECT_EQ(ps->rhs[0], r.rhs);
    const auto *cache = static_cast<const coefredcache *>(ps->coefred_cache);
    EXPECT_EQ(cache ? cache->lp_solves : 0, 0);
  }
}

// Through the whole presolve at COEREDIND 3; the child environment's
// settings stay its own.
TEST_F(OptionalReductions, CoefficientReductionThroughPresolve) {
  set(VNT_PARAM_REDUCE, 1);
  set(VNT_PARAM_COEREDIND, 3);
  const Model m = make({0, 0, 0, 0}, {1, 1, 1, 1}, "BBBB", {{{{0, 3}, {1, 3}, {2, 2}, {3, 2}}, 'L', 5}});
  ASSERT_EQ(presolve(m), 0);
  expect_single_row(reduced(), {"", {}, {{0, 2}, {1, 2}, {2, 1}, {3, 1}}, 'L', 3});
  ASSERT_EQ(presolve(make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 2}, {1, 2}, {2, 3}}, 'L', 4}})), 0);
  expect_single_row(reduced(), {"", {}, {{0, 1}, {1, 1}, {2, 2}}, 'L', 2});
  double eprhs = 0, epopt = 0;
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs), 0);
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPOPT, &epopt), 0);
  EXPECT_EQ(eprhs, 1e-6);
  EXPECT_EQ(epopt, 1e-6);
  EXPECT_EQ(env->gen->ITLIM, param_get_intval(env, VNT_PARAM_ITLIM));
  EXPECT_NE(env->gen->ITLIM, 100);
  EXPECT_EQ(env->gen->SIMDISPLAY, 1);
}

// ---- hydraulic lifting ----

class HydraulicLifting : public OptionalReductions {
 protected:
  static void capture(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }
  void SetUp() override {
    OptionalReductions::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, capture), 0);
  }
  void TearDown() override {
    VNTdelfuncdest(env, env->resch, &results, capture);
    OptionalReductions::TearDown();
  }
  std::string results;
};

TEST_F(HydraulicLifting, RowsOnTheRecord) {
  const LpCase cases[] = {
      {"3x1 + 3x2 + 3x3 <= 7", make({0, 0, 0}, {1, 1, 1}, "BBB", {{{{0, 3}, {1, 3}, {2, 3}}, 'L', 7}}),
       {{0, 3}, {1, 3}, {2, 3}}, 6, 1},
      {"2x1 + 3x2 <= 4", make({0, 0}, {1, 1}, "BB", {{{{0, 2}, {1, 3}}, 'L', 4}}), {{0, 3}, {1, 3}}, 3, 2},
      {"a 'G' row", make({0, 0}, {1, 1}, "BB", {{{{0, -2}, {1, -3}}, 'G', -4}}), {{0, -3}, {1, -3}}, -3, 2},
      {"a continuous column takes part", make({0, 0, 0}, {1, 1, 0.5}, "BBC", {{{{0, 2}, {1, 3}, {2, 1}}, 'L', 4.5}}),
       {{0, 3}, {1, 3}, {2, 1}}, 3.5, 2},
      {"an equation", make({0, 0}, {1, 1}, "BB", {{{{0, 2}, {1, 3}}, 'E', 3}}), {{0, 2}, {1, 3}}, 3, 0},
      {"one integer entry", make({0, 0}, {1, 0.5}, "BC", {{{{0, 2}, {1, 3}}, 'L', 4}}), {{0, 2}, {1, 3}}, 4, 0},
      {"a box of 1e12 points", make({0, 0, 0}, {9999, 9999, 9999}, "III", {{{{0, 3}, {1, 3}, {2, 3}}, 'L', 29999}}),
       {{0, 3}, {1, 3}, {2, 3}}, 29999, 0},
  };
  for (const LpCase &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    results.clear();
    ASSERT_EQ(mippre_hydraulic_lifting(env, ps), 0);
    Terms t;
    for (int64_t p = ps->row_beg[0]; p < ps->row_end[0]; ++p) t.push_back({ps->col_ind[p], ps->row_val[p]});
    ASSERT_EQ(t.size(), c.terms.size());
    for (size_t k = 0; k < t.size(); ++k) {
      EXPECT_EQ(t[k].first, c.terms[k].first);
      EXPECT_NEAR(t[k].second, c.terms[k].second, 1e-9);
    }
    EXPECT_NEAR(ps->rhs[0], c.rhs, 1e-9);
    EXPECT_EQ(results, c.changes ? "Hydraulic lifting modified " + std::to_string(c.changes) + " coefficients\n" : "");
    std::string why;
    EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  }
}

// Rows whose least slack is large next to the differences between the
// activities: an incumbent within the default gap of the true optimum
// would lower the rhs below a feasible point. Every 0/1 point of the row
// stays feasible, and the new row is no weaker than the old one.
TEST_F(HydraulicLifting, KeepsEveryPointOfTheRow) {
  const std::vector<Row> rows = {
      {{{0, 1000.5}, {1, 999.7}}, 'L', 3000},
      {{{0, 1000.5}, {1, 999.7}, {2, 1000.1}, {3, 998.9}}, 'L', 5000.25},
      {{{0, -1000.5}, {1, -999.7}, {2, -1000.1}}, 'G', -2500.5},
      {{{0, 7001}, {1, 6999}, {2, 7003}, {3, 5}, {4, 3}}, 'L', 30000},
  };
  for (const Row &r : rows) {
    const int n = int(r.terms.size());
    const Model m = make(std::vector<double>(size_t(n), 0), std::vector<double>(size_t(n), 1),
                         std::string(size_t(n), 'B'), {r});
    SCOPED_TRACE(mippre_harness::describe(m));
    presolvestate *ps = load(m);
    ASSERT_EQ(mippre_hydraulic_lifting(env, ps), 0);
    std::vector<double> a(size_t(n), 0.0);
    for (int64_t p = ps->row_beg[0]; p < ps->row_end[0]; ++p) a[size_t(ps->col_ind[p])] = ps->row_val[p];
    const double s = r.sense == 'G' ? -1 : 1;
    int tight = 0;
    for (int x = 0; x < (1 << n); ++x) {
      double old_act = 0, new_act = 0;
      for (int k = 0; k < n; ++k)
        if (x >> k & 1) {
          old_act += r.terms[size_t(k)].second;
          new_act += a[size_t(k)];
        }
      const bool old_ok = s * old_act <= s * r.rhs + 1e-9, new_ok = s * new_act <= s * ps->rhs[0] + 1e-9;
      EXPECT_EQ(old_ok, new_ok) << "point " << x;
      tight += new_ok && std::fabs(new_act - ps->rhs[0]) < 1e-6;
    }
    EXPECT_GT(tight, 0) << "the rhs was not lowered to the largest activity";
  }
}

// Through the whole presolve with hidden 1092, the child's settings and
// its "no pool" state stay its own.
TEST_F(HydraulicLifting, ThroughPresolve) {
  set(VNT_PARAM_REDUCE, 1);
  set(VNT_PARAM_COEREDIND, 0);
  set(PRM_PROBE_BINARIES, 0);  // probing would strengthen the row first
  const Model m = make({0, 0}, {1, 1}, "BB", {{{{0, 2.5}, {1, 3.5}}, 'L', 5}});
  for (int h : {0, 1}) {
    SCOPED_TRACE("HYDRAULIC_LIFTING = " + std::to_string(h));
    env->gen->HYDRAULIC_LIFTING = h;
    results.clear();
    ASSERT_EQ(presolve(m), 0);
    EXPECT_EQ(results.find("Hydraulic lifting modified 2 coefficients\n") != std::string::npos, h == 1) << results;
  }
  env->gen->HYDRAULIC_LIFTING = 0;
  EXPECT_EQ(env->no_pool, 0);
  EXPECT_EQ(env->mip->EPGAP, 1e-4);
  EXPECT_EQ(env->mip->NODELIM, param_get_intval(env, VNT_PARAM_NODELIM));
  EXPECT_NE(env->mip->NODELIM, 1000);
}

// A sub-MIP child keeps no solution pool through the environment's flag;
// its parameters stay in range, so its parameter file reads back.
TEST_F(HydraulicLifting, NoPoolChildKeepsValidParameters) {
  int st = 0;
  vntenv *child = env_create_child(env, &st);
  ASSERT_NE(child, nullptr);
  heur_set_submip_params(child);
  child->no_pool = 1;
  EXPECT_EQ(pool_capacity(child), -1);
  EXPECT_GE(child->mip->SOLNPOOLCAPACITY, 0);
  const std::string file = ::testing::TempDir() + "j10_nopool.prm";
  ASSERT_EQ(VNTwriteparam(child, file.c_str()), 0);
  EXPECT_EQ(VNTreadcopyparam(env, file.c_str()), 0);
  EXPECT_GE(env->mip->SOLNPOOLCAPACITY, 0);
  EXPECT_EQ(env->no_pool, 0);
  EXPECT_EQ(pool_capacity(env), env->mip->SOLNPOOLCAPACITY);
  std::remove(file.c_str());
  VNTfreeparenv(env, &child);
}

// ---- sparsification with fill ----

// Rows of the record as (column, value) lists with their rhs.
Terms row_terms(const presolvestate *ps, int i) {
  Terms t;
  for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p)
    if (ps->col_len[ps->col_ind[p]] >= 0 && ps->row_val[p] != 0.0) t.push_back({ps->col_ind[p], ps->row_val[p]});
  return t;
}

struct FillCase {
  const char *name;
  Model model;  // row 0 is E, row 1 is R
  Terms terms;  // R afterwards
  double rhs;
};

TEST_F(OptionalReductions, SparsificationWithFill) {
  // E: x0 + x1 + x2 + x3 = 2 over integers in [0, 3].
  const Row E{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'E', 2};
  auto ints = [&](int n, std::vector<Row> rows) {
    return make(std::vector<double>(size_t(n), 0), std::vector<double>(size_t(n), 3), std::string(size_t(n), 'I'),
                std::move(rows));
  };
  const FillCase cases[] = {
      {"R holds E's columns in proportion: all go", ints(5, {E, {{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 1}}, 'L', 7}}),
       {{4, 1}}, 3},
      {"three of four cancel, one fill: net 2", ints(5, {E, {{{0, 2}, {1, 2}, {2, 2}, {4, 1}}, 'L', 7}}),
       {{3, -2}, {4, 1}}, 3},
      {"two of four cancel with one missing: net 1, unchanged",
       ints(5, {E, {{{0, 2}, {1, 2}, {2, 3}, {4, 1}}, 'L', 7}}), {{0, 2}, {1, 2}, {2, 3}, {4, 1}}, 7},
      {"multiplier 20", ints(5, {E, {{{0, 20}, {1, 20}, {2, 20}, {4, 1}}, 'L', 50}}), {{3, -20}, {4, 1}}, 10},
      {"multiplier 20.5: unchanged", ints(5, {E, {{{0, 20.5}, {1, 20.5}, {2, 20.5}, {4, 1}}, 'L', 50}}),
       {{0, 20.5}, {1, 20.5}, {2, 20.5}, {4, 1}}, 50},
  };
  for (const FillCase &c : cases) {
    SCOPED_TRACE(c.name);
    presolvestate *ps = load(c.model);
    ASSERT_EQ(mippre_sparsify_with_fill(env, ps), 0);
    EXPECT_EQ(row_terms(ps, 1), c.terms);
    EXPECT_DOUBLE_EQ(ps->rhs[1], c.rhs);
    EXPECT_EQ(row_terms(ps, 0), E.terms);
    std::string why;
    EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  }
}

// A set-packing row of six binaries meets E = x0 + x1 + x2 + x3 + x4 = 1:
// the result keeps y0 - y... entries; protected while 3 or more remain.
TEST_F(OptionalReductions, SparsificationWithFillProtectsPackingRows) {
  struct Case {
    const char *name;
    int shared;  // packing columns that are columns of E
    bool changed;
  } cases[] = {{"keeps 3 entries: protected", 4, false}, {"keeps 2 entries: changed", 5, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // E over columns 0..4 (binaries) plus column 5 ('I'), R: packing over
    // the first `shared` of E's columns and 6 - shared columns of its own.
    const int n = 12;
    Row e{{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, 'E', 1};
    Row r{{}, 'L', 1};
    for (int k = 0; k < c.shared; ++k) r.terms.push_back({k, 1});
    for (int k = 0; k < 6 - c.shared; ++k) r.terms.push_back({6 + k, 1});
    std::string types(size_t(n), 'B');
    const Model m = make(std::vector<double>(size_t(n), 0), std::vector<double>(size_t(n), 1), types, {e, r});
    presolvestate *ps = load(m);
    ASSERT_EQ(mippre_sparsify_with_fill(env, ps), 0);
    EXPECT_EQ(row_terms(ps, 1) != r.terms, c.changed) << ::testing::PrintToString(row_terms(ps, 1));
    std::string why;
    EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
  }
}

// Through the whole presolve: with 1071 at 2 the fill pair is used (the
// rows of E's proportion are those of the plain sparsification).
TEST_F(OptionalReductions, SparsificationWithFillThroughPresolve) {
  set(VNT_PARAM_REDUCE, 1);
  const Model m = make({0, 0, 0, 0, 0}, {3, 3, 3, 3, 3}, "IIIII",
                       {{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'E', 2}, {{{0, 2.5}, {1, 2.5}, {2, 2.5}, {4, 1.5}}, 'L', 7}},
                       {1, 2, 3, 4, 5});
  for (int h : {1, 2}) {
    SCOPED_TRACE("SPARSIFY_ROWS = " + std::to_string(h));
    env->gen->SPARSIFY_ROWS = h;
    ASSERT_EQ(presolve(m), 0);
    const Model r = reduced();
    size_t entries = 0;
    for (const Row &row : r.rows) entries += row.terms.size();
    if (h == 2) {
      EXPECT_LE(entries, 6u) << mippre_harness::describe(r);
    } else {
      EXPECT_EQ(entries, 8u) << mippre_harness::describe(r);
    }
  }
  env->gen->SPARSIFY_ROWS = 1;
}

// Fill into a column-wise copy without a free slot (the fill column comes
// first, before the cancelled entries free theirs): the storage grows to
// nonzeros + rows entries and the call goes on.
TEST_F(OptionalReductions, SparsificationWithFillGrowsStorage) {
  const Row E{{{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 'E', 2};
  const Model m = make({0, 0, 0, 0, 0}, {3, 3, 3, 3, 3}, "IIIII", {E, {{{1, 2}, {2, 2}, {3, 2}, {4, 1}}, 'L', 7}});
  presolvestate *ps = load(m);
  ASSERT_EQ(mippre_compact_columns(env, ps, 0), 0);
  const int64_t nz = ps->col_beg[ps->ncols];
  ASSERT_EQ(nz, 8);
  ps->nz_cap = nz;  // as if the arrays were exactly full
  ASSERT_EQ(mippre_sparsify_with_fill(env, ps), 0);
  EXPECT_EQ(ps->nz_cap, nz + ps->nrows);
  EXPECT_EQ(row_terms(ps, 1), (Terms{{0, -2}, {4, 1}}));
  std::string why;
  EXPECT_TRUE(mippre_check_record(ps, &why)) << why;
}

}  // namespace
