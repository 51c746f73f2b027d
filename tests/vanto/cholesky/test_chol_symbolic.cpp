// Symbolic factorization and supernode amalgamation: the structure against
// a dense elimination, the relaxed supernodes of known shapes, the summary
// text, the limits and allocation failures.
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "base/env.h"
#include "base/param.h"
#include "chol_testutil.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_symbolic.h"
#include "regex_testutil.h"
#include "vanto/vanto.h"

namespace {

// Runs the symbolic Cholesky step on small patterns and compares what it stores, prints and
// returns with a dense elimination or with figures worked out by hand. SetUp routes the
// environment's result channel into `results`; run() then builds a fresh factor, fills its
// permutation and calls chol_symbolic_q. The tests read `f`, which lasts until the next run() or
// TearDown frees it. Messages pile up in `results`, so a test that compares text again clears it
// first.
class CholSymbolic : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
  }
  void TearDown() override {
    bar_free_factor(&f, nullptr);
    VNTcloseVANTO(&env);
  }
  static void collect(void *handle, const char *msg) { *static_cast<std::string *>(handle) += msg; }

  // Symbolic factorization of the pattern under perm (identity when empty).
  int run(const test_qpattern &q, std::vector<int32_t> perm = {}) {
    bar_free_factor(&f, nullptr);
    const int n = q.q.n;
    EXPECT_EQ(bar_create_factor(env, &f, n, n, 0, 1), 0);
    if (perm.empty()) {
      perm.resize(size_t(n));
      std::iota(perm.begin(), perm.end(), 0);
    }
    std::copy(perm.begin(), perm.end(), f->perm);
    return chol_symbolic_q(env, f, &q.q);
  }

  // Widths of the supernodes from the highest column down.
  std::vector<int> widths_from_top() const {
    // The loop relies on snodemap giving the last column of a supernode at its first column and a
    // value below j at the others. The width is last - first + 1: supernodes 0..1, 2..20, 21..39
    // and 40..59 come out as 20, 19, 19, 2.
    std::vector<int> w;
    for (int j = f->dim - 1; j >= 0; --j)
      if (f->snodemap[j] >= j) w.push_back(f->snodemap[j] - j + 1);
    return w;
  }

  VNTENVptr env = nullptr;
  cholfactor *f = nullptr;
  std::string results;
};

// The permutation is read from the factor, not from the caller's input, so the reference follows
// any reordering made by the symbolic step. The ASSERT keeps a broken order from reaching
// dense_elimination, but it leaves only this helper, not the calling test.
void check_structure(const cholfactor *f, const std::vector<std::vector<int32_t>> &adj) {
  std::vector<int32_t> perm(f->perm, f->perm + f->dim);
  ASSERT_TRUE(is_permutation_of(perm, f->dim));
  check_factor_structure(f, dense_elimination(adj, perm));
}

TEST_F(CholSymbolic, RandomPatternsMatchDenseElimination) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const int n = 5 + int(seed) * 9;
    // The product of n and the density cycles through 3, 4.5 and 1.5, so patterns stay sparse
    // while n grows from 14 to 113; seed 1 gives 3/14.
    const double density = (seed % 3 + 1) * 1.5 / n;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " n " << n);
    const edge_list e = random_edges(n, density, seed);
    test_qpattern q(n, e);
    std::vector<int32_t> perm(n, 0);
    std::iota(perm.begin(), perm.end(), 0);
    std::shuffle(perm.begin(), perm.end(), std::mt19937(seed + 100));
    ASSERT_EQ(run(q, perm), 0);
    check_structure(f, adjacency(n, e));
    EXPECT_NE(f->lval, nullptr);
    // The sparse reference of the netlib tests agrees with the dense one.
    const std::vector<int32_t> fin(f->perm, f->perm + n);
    EXPECT_EQ(sparse_elimination(adjacency(n, e), fin), dense_elimination(adjacency(n, e), fin));
  }
}

TEST_F(CholSymbolic, OrderingOfQ) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  edge_list tri;
  for (int i = 0; i + 1 < 60; ++i) tri.push_back({i, i + 1});
  test_qpattern q(60, tri);
  std::vector<int32_t> perm(60, -1);
  ASSERT_EQ(chol_choose_ordering_q(env, &q.q, perm.data()), 0);
  // The seconds are masked: a slow or loaded machine may print 0.01.
  EXPECT_EQ(test_regex("= [0-9]+\\.[0-9]{2} sec").replace(results, "= T sec"),
            "Number of nonzeros in lower triangle of Q = 59\n"
            "Using Approximate Minimum Degree ordering\n"
            "Total time for automatic ordering = T sec.\n");
  ASSERT_TRUE(is_permutation_of(perm, 60));
  // A path ordered from its ends factors without fill.
  const auto L = dense_elimination(adjacency(60, tri), perm);
  // Eliminating an end of the path leaves one neighbour, hence one entry below the diagonal; an
  // inner vertex with both neighbours left would give two. Column 59 comes last and has none, so
  // the loop stops at 58.
  for (int j = 0; j < 59; ++j) EXPECT_EQ(L[size_t(j)].size(), 1u);
}

TEST_F(CholSymbolic, KnownShapes) {
  struct shape {
    const char *name;
    int n;
    edge_list edges;
    std::vector<int> widths;
    double nl, ops, intspace;
  };
  edge_list tri, dense;
  for (int i = 0; i + 1 < 60; ++i) tri.push_back({i, i + 1});
  for (int i = 0; i < 8; ++i)
    for (int j = i + 1; j < 8; ++j) dense.push_back({i, j});
  // A supernode of w columns with r rows below it holds w(w+1)/2 + w*r nonzeros and w + r
  // integers; its operations are the sum of the squared column lengths. For w = 19 and r = 1 that
  // is 190 + 19 = 209 nonzeros, 20 integers and 4 + 9 + ... + 400 = 2869 operations.
  const std::vector<shape> shapes = {
      {"diagonal", 6, {}, {1, 1, 1, 1, 1, 1}, 6, 6, 6},
      {"dense", 8, dense, {8}, 36, 204, 8},
      // From the top: 20 columns (a dense triangle), 19 and 19 with one row
      // below each, 2 with one row below.
      {"tridiagonal", 60, tri, {20, 19, 19, 2}, 210 + 209 + 209 + 5, 2870 + 2869 + 2869 + 13, 20 + 20 + 20 + 3},
  };
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  for (const shape &s : shapes) {
    SCOPED_TRACE(s.name);
    results.clear();
    test_qpattern q(s.n, s.edges);
    ASSERT_EQ(run(q), 0);
    check_structure(f, adjacency(s.n, s.edges));
    EXPECT_EQ(widths_from_top(), s.widths);
    EXPECT_EQ(double(f->lnnz), s.nl);
    EXPECT_EQ(f->opcount, s.ops);
    char expect[512];
    snprintf(expect, sizeof expect,
             "Summary statistics for factor of Q:\n"
             "  Rows in Factor            = %d\n"
             "  Integer space required    = %.0f\n"
             "  Total non-zeros in factor = %.0f\n"
             "  Total FP ops to factor    = %.0f\n",
             s.n, s.intspace, s.nl, s.ops);
    EXPECT_EQ(results, expect);
  }
}

TEST_F(CholSymbolic, WidthHistogramAtDisplayTwo) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
  edge_list tri;
  for (int i = 0; i + 1 < 60; ++i) tri.push_back({i, i + 1});
  ASSERT_EQ(run(test_qpattern(60, tri)), 0);
  EXPECT_NE(results.find("L has 4 super-nodes.\n"
                         "Histogram of super-node widths:\n"
                         "SupWidth:      2     19     20\n"
                         "  Number:      1      2      1\n\n"),
            std::string::npos)
      << results;
  // Twelve cliques of sizes 1..12: twelve distinct widths, two line pairs.
  edge_list cliques;
  int n = 0;
  // The comma expression adds s to n before s grows, so n is the first column of the current
  // clique inside the loop and the total, 78, after it.
  for (int s = 1; s <= 12; n += s, ++s)
    for (int i = 0; i < s; ++i)
      for (int j = i + 1; j < s; ++j) cliques.push_back({n + i, n + j});
  results.clear();
  ASSERT_EQ(run(test_qpattern(n, cliques)), 0);
  EXPECT_NE(results.find("L has 12 super-nodes.\n"
                         "Histogram of super-node widths:\n"
                         "SupWidth:      1      2      3      4      5      6      7      8      9\n"
                         "  Number:      1      1      1      1      1      1      1      1      1\n\n"
                         "SupWidth:     10     11     12\n"
                         "  Number:      1      1      1\n\n"),
            std::string::npos)
      << results;
  // Display 1 prints no histogram.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  results.clear();
  ASSERT_EQ(run(test_qpattern(60, tri)), 0);
  EXPECT_EQ(results.find("super-node"), std::string::npos);
}

TEST_F(CholSymbolic, Limits) {
  cholfactor rec{};
  struct limit_case {
    double intspace, nl, cap;
    int status;
  };
  // Integer space passes up to 2^32 - 1 and is refused from 2^32. The other limit fits a cap
  // counted in units of 2^20 bytes with 8-byte values: under a cap of 1, 131072 * 8 = 1048576
  // bytes pass and one more value does not.
  const limit_case cases[] = {
      {4294967295.0, 10, 1e75, 0},  {4294967296.0, 10, 1e75, 1001}, {10, 131072, 1.0, 0},
      {10, 131073, 1.0, 1001},      {10, 1e12, 1e75, 0},
  };
  for (const limit_case &c : cases) {
    env->bar->CHOL_SIZE_LIMIT = c.cap;
    EXPECT_EQ(chol_symbolic_limits(env, &rec, c.intspace, c.nl), c.status) << c.intspace << " " << c.nl;
  }
  // The hidden cap through the whole step: the partial record frees cleanly.
  ASSERT_EQ(VNTsetdblparam(env, PRM_CHOL_SIZE_LIMIT, 1e-4), 0);
  edge_list tri;
  for (int i = 0; i + 1 < 20; ++i) tri.push_back({i, i + 1});
  EXPECT_EQ(run(test_qpattern(20, tri)), VNTERR_NO_MEMORY);
  EXPECT_EQ(f->lval, nullptr);
  ASSERT_EQ(VNTsetdblparam(env, PRM_CHOL_SIZE_LIMIT, 1e75), 0);
  EXPECT_EQ(run(test_qpattern(20, tri)), 0);
}

TEST_F(CholSymbolic, OutOfCoreWishDroppedWhenTheFactorFits) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MEMORYEMPHASIS, 1), 0);
  edge_list tri;
  for (int i = 0; i + 1 < 20; ++i) tri.push_back({i, i + 1});
  ASSERT_EQ(run(test_qpattern(20, tri)), 0);
  EXPECT_EQ(f->oocwanted, 0);
  EXPECT_NE(f->lval, nullptr);
  // A factor of Q keeps its values in memory even when it does not fit:
  // its callers read it column by column (normal-equations factors go to
  // files, see the out-of-core tests).
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_WORKMEM, 0.0), 0);
  ASSERT_EQ(run(test_qpattern(20, tri)), 0);
  EXPECT_EQ(f->oocwanted, 0);
  EXPECT_NE(f->lval, nullptr);
}

TEST_F(CholSymbolic, AllocationFailuresFreeThePartialRecord) {
  const edge_list e = random_edges(40, 0.1, 7u);
  test_qpattern q(40, e);
  // Each pass makes the k-th allocation of the symbolic step fail. Once k exceeds the number of
  // allocations the failure is not reached, the step must succeed, and the loop ends; the number
  // need not be known beforehand.
  for (int64_t k = 1;; ++k) {
    bar_free_factor(&f, nullptr);
    ASSERT_EQ(bar_create_factor(env, &f, 40, 40, 0, 1), 0);
    for (int i = 0; i < 40; ++i) f->perm[i] = 39 - i;
    // The failure is armed only after bar_create_factor, so that call's allocations are spared;
    // run() would not do here, since it creates the factor itself.
    mem_test_fail_at(k);
    const int st = chol_symbolic_q(env, f, &q.q);
    const bool hit = mem_test_alloc_count() >= k;
    mem_test_fail_at(0);
    if (!hit) {
      ASSERT_EQ(st, 0);
      check_structure(f, adjacency(40, e));
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << "failure at allocation " << k;
    EXPECT_EQ(f->engine, nullptr) << "failure at allocation " << k;  // a failed engine set-up frees the engine
  }
}

}  // namespace
