// Matrix sources of the indefinite solver: the implicit K of a problem, the
// scattered copy origspmat, the entry lookup in both, the products in double
// and extended precision and the norm state machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "base/mem.h"
#include "indef_testutil.h"
#include "test_data_dir.h"

namespace {

using namespace indeftest;

// Fixture with the environment, problem, solver and reference model of one test. The solver
// functions take positions, while the model is addressed by problem index, so the helpers below
// translate with sv->perm[p] before they compare.
class IndefSources : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  // The solver goes first because its data points at the problem, and the problem goes before the
  // environment it was created in. Tests that free sv themselves still pass through here.
  void TearDown() override {
    indef_solver_free(&sv, nullptr);
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // The solver on K of lp in natural order (or reversed), its sources built.
  void setup(bool reversed, int qflag, unsigned seed = 7) {
    // The order of the steps matters: the model supplies the sparsity pattern for the symbolic
    // step, that step supplies the structure for the solver, and the problem can be attached once
    // the solver exists.
    k = kmodel_of(env, lp, seed);
    std::vector<int32_t> perm(static_cast<size_t>(k.N));
    std::iota(perm.begin(), perm.end(), 0);
    // For the small model with its 7 indices this asks for the order 6, 5, ..., 0, which puts the
    // rows ahead of the columns.
    if (reversed) std::reverse(perm.begin(), perm.end());
    s = symbolic_of(k.adjacency(), perm);
    sv = solver_of(s, 1, qflag);
    ASSERT_NE(sv, nullptr);
    attach_problem(sv, lp, k);
  }
  // Every entry in both forms and every block entry of origspmat.
  void expect_entries() {
    const int N = k.N;
    for (int p = 0; p < N; ++p)
      for (int q = 0; q < N; ++q)
        ASSERT_EQ(indef_get_entry(sv->data, p, q, sv->qflag, nullptr), k.entry(sv->perm[p], sv->perm[q])) << p << " " << q;
    const origspmat *o = sv->data->orig;
    for (int t = 0; t < o->nsuper; ++t) {
      // Block t is column-major with L rows. The first w rows are the supernode's own positions f
      // to f + w - 1, the others are listed in rows[t]. With w = 2 and f = 5, r = 1 is position 6
      // and r = 2 is rows[t][0].
      const int w = o->widths[t], L = o->nrows[t], f = o->cols[t][0];
      for (int c = 0; c < w; ++c)
        for (int r = 0; r < L; ++r) {
          const int pr = r < w ? f + r : o->rows[t][r - w];
          // Above the diagonal the block must hold zero rather than the mirrored value: for r = 0,
          // c = 1 a zero is expected even if K has an entry at that place.
          const double want = r < c ? 0.0 : k.entry(sv->perm[f + c], sv->perm[pr]);
          ASSERT_EQ(o->blocks[t][int64_t(c) * L + r], want) << t << " " << r << " " << c;
        }
    }
    const vntlp *saved = sv->data->problem;
    sv->data->problem = nullptr;  // the scattered copy alone
    for (int p = 0; p < N; ++p)
      for (int q = 0; q < N; ++q)
        ASSERT_EQ(indef_get_entry(sv->data, p, q, sv->qflag, nullptr), k.entry(sv->perm[p], sv->perm[q])) << p << " " << q;
    // expect_products usually follows and expects to start from the problem form.
    sv->data->problem = saved;
  }
  // y = K x in all forms against the model.
  void expect_products() {
    const int N = k.N;
    std::vector<double> x(static_cast<size_t>(N)), y1(x), y2(x), y3(x), want(x);
    // Multiples of 0.25, so x itself is exact in double. The values differ between neighbours (1,
    // 0.75, 0.5, 1.75 for p = 0 to 3), which lets a swapped index show up in the product.
    for (int p = 0; p < N; ++p) x[static_cast<size_t>(p)] = 1.0 + 0.25 * (p % 7) - 0.5 * (p % 3);
    for (int p = 0; p < N; ++p) {
      // The reference is summed in long double over the full row, so its own rounding stays small
      // against the tolerance used below.
      long double acc = 0;
      for (int q = 0; q < N; ++q) acc += (long double)k.entry(sv->perm[p], sv->perm[q]) * x[static_cast<size_t>(q)];
      want[static_cast<size_t>(p)] = double(acc);
    }
    ASSERT_EQ(indef_multiply(env, sv, x.data(), y1.data(), nullptr), 0);
    ASSERT_EQ(indef_multiply_extended(env, sv, x.data(), y2.data(), nullptr), 0);
    // y1 and y2 were formed with the problem attached. y3 repeats the double product with the
    // problem taken away, so it has to come from the scattered copy.
    const vntlp *saved = sv->data->problem;
    sv->data->problem = nullptr;
    ASSERT_EQ(indef_multiply(env, sv, x.data(), y3.data(), nullptr), 0);
    sv->data->problem = saved;
    for (int p = 0; p < N; ++p) {
      // The tolerance grows with the matrix norm as well as with the result: a row whose large
      // terms cancel has a small result but keeps rounding errors in proportion to the terms.
      const double tol = 1e-12 * (1 + std::fabs(want[static_cast<size_t>(p)]) + sv->norm);
      EXPECT_NEAR(y1[static_cast<size_t>(p)], want[static_cast<size_t>(p)], tol) << p;
      EXPECT_NEAR(y2[static_cast<size_t>(p)], want[static_cast<size_t>(p)], tol) << p;
      EXPECT_NEAR(y3[static_cast<size_t>(p)], want[static_cast<size_t>(p)], tol) << p;
    }
  }

  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  indefsolver *sv = nullptr;
  kmodel k;
  symb s;
};

// 3 columns, rows: a ranged one, an 'L' one and an 'E' one; maximization.
void small_model(VNTENVptr env, VNTLPptr *lp) {
  int st = 0;
  *lp = VNTcreateprob(env, &st, "small");
  ASSERT_EQ(st, 0);
  const double obj[] = {1, 2, 3}, rhs[] = {1, 2, 3}, lb[] = {0, 0, 0}, ub[] = {10, 10, 10}, rng[] = {4, 0, 0};
  const char sense[] = {'R', 'L', 'E'};
  // Read by rows, the matrix is 1.5 x0 + 3 x1, then 0.5 x1 - x2, then -2 x0 + 4 x2. The nonzero
  // range value 4 belongs to the first row, which is why the tests expect a fourth column after
  // the three structural ones.
  const int beg[] = {0, 2, 4}, cnt[] = {2, 2, 2}, ind[] = {0, 2, 0, 1, 1, 2};
  const double val[] = {1.5, -2, 3, 0.5, -1, 4};
  ASSERT_EQ(VNTcopylp(env, *lp, 3, 3, VNT_MAX, obj, rhs, sense, beg, cnt, ind, val, lb, ub, rng), 0);
}

TEST_F(IndefSources, SmallModelWithRangeAndQInBothForms) {
  small_model(env, &lp);
  // Diagonal-only Q first, then a general Q; maximization flips its sign in K.
  const double sep[] = {2, 0, 5};
  ASSERT_EQ(VNTcopyqpsep(env, lp, sep), 0);
  for (int order = 0; order < 2; ++order) {
    SCOPED_TRACE(order);
    setup(order == 1, 1);
    EXPECT_EQ(k.n, 4);  // one range column
    ASSERT_EQ(lp->lpdata->ncolsext, 4);
    expect_entries();
    expect_products();
    // setup overwrites sv, so the solver of this pass has to be released before the next one.
    indef_solver_free(&sv, nullptr);
  }
  // Both triangles of Q are given: the entry 1 appears as (2, 0) in column 0 and as (0, 2) in
  // column 2. The diagonal is 4, 3, 6.
  const int qbeg[] = {0, 2, 3}, qcnt[] = {2, 1, 2}, qind[] = {0, 2, 1, 0, 2};
  const double qval[] = {4, 1, 3, 1, 6};
  ASSERT_EQ(VNTcopyquad(env, lp, qbeg, qcnt, qind, qval), 0);
  for (int qflag = 0; qflag < 2; ++qflag) {
    SCOPED_TRACE(qflag);
    setup(false, qflag);
    // setup has already used the pattern with Q, so the block structure still has a place for
    // entry (2, 0), and it must now read zero. Erasing from i = j also drops the structural
    // diagonals, which is why the second loop writes the plain diagonal back.
    if (!qflag) {
      // Without the flag K has no Q: the model without it.
      for (int j = 0; j < k.ns; ++j)
        for (int i = j; i < k.ns; ++i) k.lower[static_cast<size_t>(j)].erase(i);
      for (int j = 0; j < k.N; ++j) k.lower[static_cast<size_t>(j)][j] = k.diag[static_cast<size_t>(j)];
    }
    expect_entries();
    expect_products();
    indef_solver_free(&sv, nullptr);
  }
}

TEST_F(IndefSources, ExplicitMatrixGivesTheSameEntriesNormProductsAndBlocks) {
  small_model(env, &lp);
  const int qbeg[] = {0, 2, 3}, qcnt[] = {2, 1, 2}, qind[] = {0, 2, 1, 0, 2};
  const double qval[] = {4, 1, 3, 1, 6};
  ASSERT_EQ(VNTcopyquad(env, lp, qbeg, qcnt, qind, qval), 0);
  setup(true, 1);
  // K of the model as an explicit matrix indexed by problem index.
  const int N = k.N;
  std::vector<int64_t> lbeg(1, 0), ubeg(1, 0);
  std::vector<int32_t> lind, uind, idx2pos(static_cast<size_t>(N));
  std::vector<double> lval, uval;
  // Each off-diagonal entry is stored twice, in the lower part of its column and in the upper part
  // of the mirrored one; the diagonal is in the lower part alone. The begin arrays end with N + 1
  // entries, so column c spans beg[c] to beg[c + 1].
  for (int c = 0; c < N; ++c) {
    for (const auto &e : k.lower[static_cast<size_t>(c)]) {  // the diagonal comes first
      lind.push_back(e.first);
      lval.push_back(e.second);
    }
    lbeg.push_back(int64_t(lind.size()));
    for (int r = 0; r < c; ++r)
      if (k.lower[static_cast<size_t>(r)].count(c)) {
        uind.push_back(r);
        uval.push_back(k.entry(r, c));
      }
    ubeg.push_back(int64_t(uind.size()));
  }
  for (int p = 0; p < N; ++p) idx2pos[static_cast<size_t>(sv->perm[p])] = p;
  const indefexplicit ex{N, int64_t(lind.size()), lbeg.data(), lind.data(), lval.data(), ubeg.data(),
                         uind.data(), uval.data(), sv->perm, idx2pos.data()};
  // Copies, not pointers: indef_compute_norm writes into the same solver arrays again further
  // down.
  const double norm = sv->norm;
  const std::vector<double> rowsum(sv->rowsum, sv->rowsum + N), kdiag(sv->kdiag, sv->kdiag + N);
  std::vector<double> x(static_cast<size_t>(N)), yi(x), ye(x), yx(x), yxe(x);
  for (int p = 0; p < N; ++p) x[static_cast<size_t>(p)] = 0.5 + p % 4 - 0.3 * (p % 3);
  ASSERT_EQ(indef_multiply(env, sv, x.data(), yi.data(), nullptr), 0);
  ASSERT_EQ(indef_multiply_extended(env, sv, x.data(), ye.data(), nullptr), 0);
  const origspmat *o = sv->data->orig;
  // The pool length is taken as the offset of the last block plus its width times its rows. The
  // values are copied because the blocks are built anew later in the test.
  std::vector<double> blocks(o->vpool, o->vpool + (o->blocks[o->nsuper - 1] - o->vpool) +
                                           int64_t(o->widths[o->nsuper - 1]) * o->nrows[o->nsuper - 1]);
  const vntlp *saved = sv->data->problem;
  sv->data->problem = nullptr;
  sv->data->expl = &ex;
  // setup leaves the norm in state 2, where indef_compute_norm returns without work. Without this
  // reset the comparisons below would look at the old numbers and pass whatever the explicit
  // matrix holds.
  sv->normstate = 0;
  sv->kdiagcurrent = 0;
  ASSERT_EQ(indef_compute_norm(sv, nullptr), 0);
  // Norm, row sums and diagonal are compared exactly, so both sources must give the same bits. The
  // products further down are allowed a difference of 1e-13.
  EXPECT_EQ(sv->norm, norm);
  EXPECT_EQ(std::vector<double>(sv->rowsum, sv->rowsum + N), rowsum);
  EXPECT_EQ(std::vector<double>(sv->kdiag, sv->kdiag + N), kdiag);
  for (int p = 0; p < N; ++p)
    for (int q = 0; q < N; ++q)
      ASSERT_EQ(indef_get_entry(sv->data, p, q, 1, nullptr), k.entry(sv->perm[p], sv->perm[q])) << p << " " << q;
  ASSERT_EQ(indef_multiply(env, sv, x.data(), yx.data(), nullptr), 0);
  ASSERT_EQ(indef_multiply_extended(env, sv, x.data(), yxe.data(), nullptr), 0);
  for (int p = 0; p < N; ++p) {
    EXPECT_NEAR(yx[static_cast<size_t>(p)], yi[static_cast<size_t>(p)], 1e-13) << p;
    EXPECT_NEAR(yxe[static_cast<size_t>(p)], ye[static_cast<size_t>(p)], 1e-13) << p;
  }
  ASSERT_EQ(indef_build_origspmat(sv, nullptr), 0);  // scattered from the explicit matrix
  o = sv->data->orig;
  EXPECT_EQ(std::vector<double>(o->vpool, o->vpool + blocks.size()), blocks);
  // ex and its arrays are locals of this test and are gone when TearDown frees the solver, so the
  // solver must not keep the pointer.
  sv->data->expl = nullptr;
  sv->data->problem = saved;
}

TEST_F(IndefSources, ProblemWithoutRows) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "norows");
  const double obj[] = {1, 1}, lb[] = {0, 0}, ub[] = {1, 1};
  // Both columns have count 0; the single elements are there because C++ has no arrays of length
  // zero.
  const int beg[] = {0, 0}, cnt[] = {0, 0}, ind[] = {0};
  const double rhs[] = {0}, val[] = {0};
  const char sense[] = {'E'};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 0, VNT_MIN, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  const double sep[] = {3, 1};
  ASSERT_EQ(VNTcopyqpsep(env, lp, sep), 0);
  setup(false, 1);
  EXPECT_EQ(sv->data->rowbeg, nullptr);
  EXPECT_EQ(sv->data->rowind, nullptr);
  EXPECT_EQ(sv->data->rowval, nullptr);
  // For a minimization Q enters K with a minus sign: the entries are the plain diagonal less 3 and
  // less 1. The positions serve directly as problem indices here, relying on the natural order.
  for (int p = 0; p < 2; ++p) EXPECT_EQ(indef_get_entry(sv->data, p, p, 1, nullptr), k.diag[static_cast<size_t>(p)] - sep[p]);
  EXPECT_EQ(indef_get_entry(sv->data, 0, 1, 1, nullptr), 0.0);
  expect_products();
}

TEST_F(IndefSources, EntriesBetweenRowsAreZeroOffTheDiagonal) {
  small_model(env, &lp);
  setup(false, 0);
  // Covers the square of K that belongs to the rows. Positions k.n + i are used as problem
  // indices, which again relies on the natural order.
  for (int i = 0; i < k.m; ++i)
    for (int r = 0; r < k.m; ++r) {
      const double v = indef_get_entry(sv->data, k.n + i, k.n + r, 0, nullptr);
      EXPECT_EQ(v, i == r ? k.diag[static_cast<size_t>(k.n + i)] : 0.0);
    }
}

TEST_F(IndefSources, NormStateMachine) {
  small_model(env, &lp);
  setup(false, 0);
  EXPECT_EQ(sv->normstate, 2);
  // max over p of |k_pp| + off-diagonal row sum
  double want = 0;
  for (int a = 0; a < k.N; ++a) {
    double r = 0;
    // The sum runs over b = a too, so it already contains the absolute diagonal entry.
    for (int b = 0; b < k.N; ++b) r += std::fabs(k.entry(a, b));
    want = std::max(want, r);
  }
  EXPECT_DOUBLE_EQ(sv->norm, want);
  // State 2: nothing is done (no ticks, nothing read).
  detclock clk{};
  // A planted value far above the real row sums: if state 2 did recompute or take the maximum
  // again, the norm would no longer equal want.
  sv->rowsum[0] = 1e6;
  ASSERT_EQ(indef_compute_norm(sv, &clk), 0);
  EXPECT_EQ(clk.count, 0u);
  EXPECT_DOUBLE_EQ(sv->norm, want);
  // From state 1 only the diagonal part is recomputed: the changed row sum
  // stays and enters the norm; the new diagonal is read.
  sv->data->diag[sv->perm[0]] = -50;
  // The diagonal has to be marked as out of date as well, so that the -50 is read. Position 0 then
  // contributes |-50| + 1e6 = 1000050, which exceeds the other rows and becomes the norm.
  sv->normstate = 1;
  sv->kdiagcurrent = 0;
  ASSERT_EQ(indef_compute_norm(sv, nullptr), 0);
  EXPECT_EQ(sv->kdiag[0], -50.0);
  EXPECT_DOUBLE_EQ(sv->norm, 50 + 1e6);
  // From state 0 the row sums are formed again.
  sv->normstate = 0;
  ASSERT_EQ(indef_compute_norm(sv, nullptr), 0);
  // The planted 1e6 has been replaced by a sum taken from the matrix.
  EXPECT_LT(sv->rowsum[0], 1e6);
  EXPECT_EQ(sv->normstate, 2);
  // A failed scratch allocation keeps state 0.
  sv->normstate = 0;
  mem_test_fail_at(1);
  EXPECT_EQ(indef_compute_norm(sv, nullptr), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  // Staying in state 0 means the next call starts over instead of taking half-built row sums as
  // finished.
  EXPECT_EQ(sv->normstate, 0);
}

TEST_F(IndefSources, AllocationFailures) {
  small_model(env, &lp);
  setup(false, 0);
  // A failed row copy keeps the previous one.
  const int64_t *beg = sv->data->rowbeg;
  // The counter k hides the fixture's model inside this loop and the next one. Each value makes a
  // different allocation of the build fail, and the unchanged pointer shows that the old copy was
  // not given up.
  for (int k = 1; k <= 3; ++k) {
    mem_test_fail_at(k);
    EXPECT_EQ(indef_build_row_copy(sv->data, nullptr), VNTERR_NO_MEMORY);
    mem_test_fail_at(0);
    EXPECT_EQ(sv->data->rowbeg, beg);
  }
  // A failed scattered copy leaves none; the entries still come from the problem.
  for (int k = 1; k <= 3; ++k) {
    // Rebuilt in each round, so that every failure meets an existing copy and the null check below
    // proves it was dropped.
    ASSERT_EQ(indef_build_origspmat(sv, nullptr), 0);
    mem_test_fail_at(k);
    EXPECT_EQ(indef_build_origspmat(sv, nullptr), VNTERR_NO_MEMORY);
    mem_test_fail_at(0);
    EXPECT_EQ(sv->data->orig, nullptr);
  }
  EXPECT_EQ(indef_get_entry(sv->data, 0, 0, 0, nullptr), k.entry(sv->perm[0], sv->perm[0]));
  std::vector<double> x(static_cast<size_t>(k.N), 1.0), y(x);
  for (int f = 1; f <= 2; ++f) {
    mem_test_fail_at(f);
    EXPECT_EQ(indef_multiply_extended(env, sv, x.data(), y.data(), nullptr), VNTERR_NO_MEMORY);
    mem_test_fail_at(0);
  }
}

TEST_F(IndefSources, ExtendedProductIsExactWhereDoubleCancels) {
  // One row 1e16 x1 + x2 - 1e16 x3 with x = (1, 1, 1): in double the sum
  // 1e16 + 1 rounds back to 1e16 and the row reads 0; the extended
  // accumulator keeps the 1.
  int st = 0;
  lp = VNTcreateprob(env, &st, "cancel");
  const double obj[] = {0, 0, 0}, rhs[] = {0}, lb[] = {0, 0, 0}, ub[] = {1, 1, 1};
  const char sense[] = {'E'};
  const int beg[] = {0, 1, 2}, cnt[] = {1, 1, 1}, ind[] = {0, 0, 0};
  const double val[] = {1e16, 1, -1e16};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 1, VNT_MIN, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  setup(false, 0);
  sv->data->diag[3] = 0.0;  // the row's own diagonal out of the way
  std::vector<double> x(4, 0.0), yd(4), ye(4);
  // x is 0 at the row's own position, so the row of the product is made of the three column terms
  // alone.
  for (int p = 0; p < 4; ++p) x[static_cast<size_t>(p)] = sv->perm[p] < 3 ? 1.0 : 0.0;
  ASSERT_EQ(indef_multiply(env, sv, x.data(), yd.data(), nullptr), 0);
  ASSERT_EQ(indef_multiply_extended(env, sv, x.data(), ye.data(), nullptr), 0);
  int row = 0;
  for (int p = 0; p < 4; ++p)
    if (sv->perm[p] == 3) row = p;
  // Doubles near 1e16 are 2 apart, so 1e16 + 1 is a tie that rounds back to 1e16. The result
  // depends on the order of summation: 1e16 - 1e16 + 1 would give 1 in double too.
  EXPECT_EQ(yd[static_cast<size_t>(row)], 0.0);
  EXPECT_EQ(ye[static_cast<size_t>(row)], 1.0);
  // The same on the scattered copy alone.
  sv->data->problem = nullptr;
  ASSERT_EQ(indef_multiply(env, sv, x.data(), yd.data(), nullptr), 0);
  ASSERT_EQ(indef_multiply_extended(env, sv, x.data(), ye.data(), nullptr), 0);
  EXPECT_EQ(yd[static_cast<size_t>(row)], 0.0);
  EXPECT_EQ(ye[static_cast<size_t>(row)], 1.0);
  sv->data->problem = lp;
}

// Not on the fixture, so the environment is shared by the models, and each pass creates and frees
// its own problem and solver.
TEST(IndefSourcesData, NetlibAndQpEntriesAndProducts) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "data sets not found (set VANTO_DATA_DIR)";
  const std::vector<std::pair<std::string, std::string>> models = {
      {"netlib", "afiro.mps"}, {"netlib", "sc50a.mps"}, {"netlib", "boeing2.mps"},
      {"qp", "qafiro.qps"},    {"qp", "hs21.qps"},      {"qp", "genhs28.qps"}};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  for (const auto &m : models) {
    SCOPED_TRACE(m.second);
    const auto path = std::filesystem::path(dir) / m.first / m.second;
    // GTEST_SKIP returns from the whole test, so the models after a missing file are not tried.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not found";
    VNTLPptr lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.string().c_str(), nullptr), 0);
    kmodel k = kmodel_of(env, lp, 11);
    ASSERT_EQ(lp->lpdata->ncolsext, k.n);
    std::vector<int32_t> perm(static_cast<size_t>(k.N));
    std::iota(perm.begin(), perm.end(), 0);
    std::reverse(perm.begin(), perm.end());
    symb s = symbolic_of(k.adjacency(), perm);
    indefsolver *sv = solver_of(s, 1, 1);
    attach_problem(sv, lp, k);
    for (int p = 0; p < k.N; ++p)
      for (int q = 0; q < k.N; ++q)
        ASSERT_EQ(indef_get_entry(sv->data, p, q, 1, nullptr), k.entry(sv->perm[p], sv->perm[q]));
    const vntlp *saved = sv->data->problem;
    sv->data->problem = nullptr;
    for (int p = 0; p < k.N; ++p)
      for (int q = 0; q < k.N; ++q)
        ASSERT_EQ(indef_get_entry(sv->data, p, q, 1, nullptr), k.entry(sv->perm[p], sv->perm[q]));
    sv->data->problem = saved;
    // The solver is freed while the problem it points at still exists.
    indef_solver_free(&sv, nullptr);
    VNTfreeprob(env, &lp);
  }
  VNTcloseVANTO(&env);
}

}  // namespace
