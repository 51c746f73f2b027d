// The factorization driver: repairs of singular bases, the retries after
// unequal pivots, memory failures and dense-block failures, and their
// warning lines.
#include "lu_testutil.h"
#include "param_testutil.h"

template <class T> class LuDriver : public ::testing::Test {};
TYPED_TEST_SUITE(LuDriver, lu_variants);

namespace {

using colvec = std::vector<std::vector<std::pair<int, double>>>;

int count_of(const std::string &s, const std::string &what) {
  int c = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++c;
  return c;
}

template <class T> int drive(CapturedEnv &ce, lu_sparselp &lp, double *u, int in_simplex = 0) {
  return lu_factor_basis(ce.env, &lp.view, &lp.basis, u, in_simplex, nullptr, 1e-13);
}

}  // namespace

// Singular bases of several kinds: each is repaired (9002), the columns
// without pivot leave at the status of the bound rule, the rows without
// pivot receive their slack or an artificial, and the factorization is one
// of the repaired basis.
TYPED_TEST(LuDriver, RepairsSingularBases) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  struct fixture {
    const char *name;
    int m;
    colvec cols;
    std::vector<int> slack_rows;  // empty: one per row
    std::vector<int> list;        // columns, slacks from cols.size() on
    int leaves;                   // the column that must leave
    int leave_status;
    std::vector<int> enter;       // columns that must be basic afterwards
    int slack_messages;
  };
  const colvec dup{{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{2, 1.0}}};
  const colvec zero{{{0, 1.0}}, {}, {{2, 1.0}}};
  const colvec dep{{{0, 1.0}, {1, 2.0}}, {{1, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 3.0}, {2, 1.0}}};
  const fixture fx[] = {
      {"duplicate", 3, dup, {}, {0, 1, 2}, -1, 0, {2}, 0},
      {"zero column", 3, zero, {}, {0, 1, 2}, 1, 0, {3 + 1}, 0},
      {"dependent", 3, dep, {}, {0, 1, 2}, -1, 0, {}, 0},
      // Slacks only for rows 0 and 2: row 1 gets an artificial (3 + 2 + 0).
      {"no slack for the row", 3, zero, {0, 2}, {0, 1, 2}, 1, 0, {3 + 2}, 0},
      // No matrix columns: slack 1 and an artificial share row 1; row 0
      // gets its slack, whose index is 0.
      {"slack zero", 2, {}, {}, {1, 2}, -1, 0, {0}, -1},
  };
  for (const fixture &t : fx) {
    CapturedEnv ce;
    lu_sparselp lp(t.m, t.cols, t.slack_rows);
    if (t.cols.empty()) {
      lp.basis.nart = 1;  // column 2 is an artificial of row 1
      lp.xrow[2] = 1;
    }
    lp.set_basis(t.list);
    auto *f = lu_test_prepare<V, P>(lp);
    double u = 0.01;
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u), LU_STATUS_REPAIRED) << t.name;
    std::vector<int> head(lp.head.begin(), lp.head.begin() + t.m);
    EXPECT_TRUE(lu_check_factor(lp, head, f)) << t.name;
    for (int c : t.enter) EXPECT_NE(std::find(head.begin(), head.end(), c), head.end()) << t.name << " " << c;
    if (t.leaves >= 0) {
      EXPECT_EQ(std::find(head.begin(), head.end(), t.leaves), head.end()) << t.name;
      EXPECT_EQ(lp.status[size_t(t.leaves)], t.leave_status) << t.name;
    }
    for (int c : head) EXPECT_EQ(lp.status[size_t(c)], 1) << t.name;
    if (t.slack_messages >= 0) {
      EXPECT_EQ(count_of(ce.warn, "Slack removed by singularity.\n"), t.slack_messages) << t.name;
    }
    EXPECT_EQ(lp.basis.factor_count, 1);
    EXPECT_EQ(u, 0.01) << "a caller outside the simplex does not raise the threshold";
  }
}

// Weights bound by position travel with their variables when the
// factorization sorts the head and when it repairs a singular basis; a
// position the repair fills with a new variable gets weight 1.
TYPED_TEST(LuDriver, PositionWeightsFollowTheirVariables) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const colvec unit{{{0, 1.0}}, {{1, 1.0}}, {{2, 1.0}}};
  const colvec zero{{{0, 1.0}}, {}, {{2, 1.0}}};
  const struct {
    const char *name;
    const colvec &cols;
    int status;
    std::vector<int> head;  // after the factorization
  } fx[] = {{"sort", unit, 0, {0, 1, 2}}, {"sort and repair", zero, LU_STATUS_REPAIRED, {0, 2, 3 + 1}}};
  for (const auto &t : fx) {
    SCOPED_TRACE(t.name);
    CapturedEnv ce;
    lu_sparselp lp(3, t.cols);
    lp.set_basis({2, 1, 0});
    lp.basis.iterations = 1000;  // long enough since the last sort
    std::vector<double> w{2.0, 3.0, 5.0};
    const double by_var[] = {5.0, 3.0, 2.0};
    lp.basis.w = w.data();
    lu_test_prepare<V, P>(lp);
    double u = 0.01;
    ASSERT_EQ(drive<TypeParam>(ce, lp, &u, 1), t.status);
    ASSERT_EQ(lp.head_list(), t.head);
    for (int p = 0; p < 3; ++p) {
      const int j = lp.head[size_t(p)];
      EXPECT_EQ(w[size_t(p)], j < 3 ? by_var[j] : 1.0) << "position " << p << " variable " << j;
    }
  }
}

// The status a leaving column takes from its bounds and value.
TEST(LuRepair, BoundRule) {
  struct row {
    double lb, ub, x;
    int in_simplex, want;
  };
  const row rows[] = {{-5, 2, 0, 0, 2},    {-2, 2, 0, 0, 0},      {0, 1, 0.5, 1, 2},   {0, 1, 0.2, 1, 0},
                      {-1e20, 4, 0, 0, 2}, {-3, 1e20, 0, 1, 0},  {-1e20, 1e20, 0, 1, 3}};
  for (const row &t : rows) {
    lu_sparselp lp(1, {{{0, 1.0}}, {{0, 2.0}}});
    lp.lb = {t.lb, t.lb};
    lp.ub = {t.ub, t.ub};
    lp.basis.lb = lp.lb.data();
    lp.basis.ub = lp.ub.data();
    lp.set_basis({1});
    lp.x[0] = t.x;
    const int rdone[1] = {0}, pdone[1] = {0};
    ASSERT_EQ(lu_repair_singular(nullptr, &lp.basis, rdone, pdone, t.in_simplex, nullptr), 0);
    EXPECT_EQ(lp.status[1], t.want) << t.lb << " " << t.ub << " " << t.x;
    EXPECT_EQ(lp.head[0], 2) << "the row's slack enters";
    EXPECT_EQ(lp.status[2], 1);
  }
}

TYPED_TEST(LuDriver, SimplexCallerCountsAndRaises) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const colvec dup{{{0, 1.0}, {1, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{2, 1.0}}};
  {
    CapturedEnv ce;
    lu_sparselp lp(3, dup);
    lp.set_basis({0, 1, 2});
    lp.basis.iterations = 7;
    lu_test_prepare<V, P>(lp);
    double u = 0.01;
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u, 1), LU_STATUS_REPAIRED);
    EXPECT_EQ(lp.basis.singular_count, 1);
    EXPECT_EQ(u, 0.1);
    EXPECT_EQ(ce.warn, "Repairing basis singularity.\nMarkowitz threshold set to 0.1\n");
  }
  {
    // At the singularity limit the basis is returned unrepaired.
    CapturedEnv ce;
    lu_sparselp lp(3, dup);
    lp.set_basis({0, 1, 2});
    lp.basis.singular_limit = 0;
    lu_test_prepare<V, P>(lp);
    double u = 0.01;
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u, 1), LU_SINGULAR);
    EXPECT_EQ(lp.basis.singular_count, 1);
    EXPECT_EQ(lp.head[1], 1);
  }
  {
    // A QP state handles singular bases itself.
    CapturedEnv ce;
    lu_sparselp lp(3, dup);
    lp.set_basis({0, 1, 2});
    lp.basis.qp_state = 1;
    lu_test_prepare<V, P>(lp);
    double u = 0.01;
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u, 1), LU_STATUS_REPAIRED);
    EXPECT_EQ(lp.basis.singular_count, 1);
    EXPECT_EQ(std::vector<int>(lp.head.begin(), lp.head.begin() + 3), (std::vector<int>{0, 1, 2}));
  }
}

TYPED_TEST(LuDriver, UnequalPivotsRaiseTheThreshold) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  {
    CapturedEnv ce;
    lu_sparselp lp(3, {{{0, 1.0}}, {{1, std::ldexp(1.0, -30)}}, {{2, 1.0}}});
    lp.set_basis({0, 1, 2});
    lp.basis.iterations = 3;
    auto *f = lu_test_prepare<V, P>(lp);
    double u = 0.01;
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u), 0);
    EXPECT_EQ(u, 0.1);
    EXPECT_EQ(ce.warn, "Markowitz threshold set to 0.1\n");
    EXPECT_EQ(f->factored, 1);
  }
  {
    // At the first factorization (no iterations) the raise is silent.
    CapturedEnv ce;
    lu_sparselp lp(3, {{{0, 1.0}}, {{1, std::ldexp(1.0, -30)}}, {{2, 1.0}}});
    lp.set_basis({0, 1, 2});
    lu_test_prepare<V, P>(lp);
    double u = 0.01;
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u), 0);
    EXPECT_EQ(ce.warn, "");
  }
  {
    // An entry above 1e60 in the elimination does not depend on the
    // threshold: the raises stop once the threshold no longer moves.
    CapturedEnv ce;
    lu_sparselp lp(3, {{{0, 1e61}, {2, 1.0}}, {{0, 1.0}, {1, 1.0}}, {{1, 1.0}, {2, 1.0}}});
    lp.set_basis({0, 1, 2});
    lp.basis.iterations = 3;
    auto *f = lu_test_prepare<V, P>(lp);
    f->dense_threshold = 10.0;
    double u = 0.01;
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u), LU_PIVOTS_UNEQUAL);
    EXPECT_EQ(u, 0.99999);
    EXPECT_EQ(ce.warn, "Markowitz threshold set to 0.99999\n");
  }
}

TYPED_TEST(LuDriver, MemoryRetries) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_basis_data rb = lu_make_random_basis(200, 0.3, 10, 3, 5);
  {
    // The first run of the kernel fails: files compressed once, then done.
    CapturedEnv ce;
    lu_sparselp lp(200, rb.cols);
    lp.set_basis(rb.list);
    auto *f = lu_test_prepare<V, P>(lp);
    double u = 0.1;
    mem_test_fail_at(2);
    const int st = drive<TypeParam>(ce, lp, &u);
    mem_test_fail_at(0);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ce.warn, "Compressing row and column files.\n");
    EXPECT_EQ(lp.view.rowfile_growth, 1.1);
    EXPECT_EQ(lp.view.colfile_growth, 1.1);
    EXPECT_EQ(f->files_compressed, 1);
    EXPECT_TRUE(lu_check_factor(lp, rb.list, f));
  }
  {
    // Growth already at its minimum: a memory failure is final (on a wide
    // record; a narrow one would be converted and factored again).
    CapturedEnv ce;
    lu_sparselp lp(200, rb.cols);
    lp.set_basis(rb.list);
    lp.view.rowfile_growth = 1.1;
    lu_test_prepare<double, int64_t>(lp);
    double u = 0.1;
    mem_test_fail_at(2);
    EXPECT_EQ(drive<TypeParam>(ce, lp, &u), LU_NO_MEMORY);
    mem_test_fail_at(0);
    EXPECT_EQ(ce.warn, "");
  }
  // A dense block without memory is switched off and the basis factored
  // again; every other allocation failure ends in a clean status.
  const int m = 40;
  colvec full(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i) full[size_t(j)].push_back({i, i == j ? 50.0 : 1.0 / (1 + i + j)});
  std::vector<int> list(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j) list[size_t(j)] = j;
  int dense_retries = 0;
  for (int kth = 1; kth < 40; ++kth) {
    CapturedEnv ce;
    lu_sparselp lp(m, full);
    lp.set_basis(list);
    auto *f = lu_test_prepare<V, P>(lp);
    double u = 0.1;
    mem_test_fail_at(kth);
    const int st = drive<TypeParam>(ce, lp, &u);
    mem_test_fail_at(0);
    ASSERT_TRUE(st == 0 || st == LU_NO_MEMORY) << kth << " " << st;
    if (count_of(ce.warn, "Not enough memory for dense factorization.\n")) {
      ++dense_retries;
      EXPECT_EQ(st, 0);
      EXPECT_EQ(f->dense_threshold, 10.0);
      EXPECT_TRUE(lu_check_factor(lp, list, f));
    }
  }
  EXPECT_GT(dense_retries, 0);
}

// Allocation failures anywhere in a repairing run leave a clean status.
TYPED_TEST(LuDriver, RepairUnderMemoryFailures) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const colvec dep{{{0, 1.0}, {1, 2.0}}, {{1, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 3.0}, {2, 1.0}}};
  for (int kth = 1; kth < 30; ++kth) {
    CapturedEnv ce;
    lu_sparselp lp(3, dep);
    lp.set_basis({0, 1, 2});
    lu_test_prepare<V, P>(lp);
    double u = 0.01;
    mem_test_fail_at(kth);
    const int st = drive<TypeParam>(ce, lp, &u);
    mem_test_fail_at(0);
    ASSERT_TRUE(st == LU_STATUS_REPAIRED || st == LU_NO_MEMORY) << kth << " " << st;
    if (st != LU_STATUS_REPAIRED) continue;
    // A narrow record that ran out of room has become a wide one.
    const std::vector<int> head(lp.head.begin(), lp.head.begin() + 3);
    lu_visit(lp.view.factor, [&](auto *g) { EXPECT_TRUE(lu_check_factor(lp, head, g)) << kth; });
  }
}

// With the nucleus' abort test on, a pending user abort ends the
// factorization with its own status: no repair, no threshold raise, and
// the pivot-ratio test does not turn it into 9009.
TYPED_TEST(LuDriver, AbortIsKept) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  CapturedEnv ce;
  ASSERT_EQ(VNTsetintparam(ce.env, PRM_LU_ABORT_CHECKS, 1), 0);
  volatile int stop = 1;
  ASSERT_EQ(VNTsetterminate(ce.env, &stop), 0);
  // A singleton pivot of 1e-12 (pivot ratio 1e12), then a nucleus.
  lu_sparselp lp(4, {{{0, 1.0}, {1, 1.0}}, {{1, 1.0}, {2, 1.0}}, {{0, 1.0}, {2, 1.0}}, {{3, 1e-12}}});
  lp.set_basis({0, 1, 2, 3});
  lp.basis.iterations = 9;
  auto *f = lu_test_prepare<V, P>(lp);
  f->dense_threshold = 10.0;
  double u = 0.01;
  EXPECT_EQ(drive<TypeParam>(ce, lp, &u, 1), 13);
  EXPECT_EQ(u, 0.01);
  EXPECT_EQ(lp.basis.singular_count, 0);
  EXPECT_EQ(f->factored, 0);
  EXPECT_EQ(ce.warn, "");
  stop = 0;
  EXPECT_EQ(drive<TypeParam>(ce, lp, &u, 1), 0);
  EXPECT_GT(u, 0.2);
  EXPECT_TRUE(lu_check_factor(lp, {0, 1, 2, 3}, f));
}

// Long after the last sort the basis head is put in column order (the
// basic values follow) before the factorization.
TYPED_TEST(LuDriver, BasisSort) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  lu_basis_data rb = lu_make_random_basis(100, 0.3, 8, 3, 12);
  for (int sort_param : {0, -1}) {
    CapturedEnv ce;
    ASSERT_EQ(VNTsetintparam(ce.env, PRM_LU_BASIS_SORT, sort_param), 0);
    lu_sparselp lp(100, rb.cols);
    lp.set_basis(rb.list);
    for (int p = 0; p < 100; ++p) lp.x[size_t(p)] = rb.list[size_t(p)] + 0.5;
    lp.basis.iterations = 61;  // > 0.1 m + 50
    auto *f = lu_test_prepare<V, P>(lp);
    double u = 0.01;
    ASSERT_EQ(drive<TypeParam>(ce, lp, &u), 0);
    std::vector<int> head(lp.head.begin(), lp.head.begin() + 100);
    EXPECT_EQ(std::is_sorted(head.begin(), head.end()), sort_param == 0);
    for (int p = 0; p < 100; ++p) EXPECT_EQ(lp.x[size_t(p)], head[size_t(p)] + 0.5);
    EXPECT_EQ(f->last_sort_iteration, sort_param == 0 ? 61 : 0);
    EXPECT_TRUE(lu_check_factor(lp, head, f));
  }
}
