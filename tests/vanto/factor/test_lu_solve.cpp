// FTRAN and BTRAN in every variant against a dense reference of B^-1, on
// random sparse factors with update etas, over the plain and hypersparse
// sweeps (sparse right-hand sides on large factors take the heap paths,
// factors without an L row copy and dense right-hand sides the plain ones).
#include <cstring>
#include <set>
#include <tuple>

#include "solve_testutil.h"

template <class T> class Solve : public ::testing::Test {};
TYPED_TEST_SUITE(Solve, lu_variants);


// Random sparse vector with n distinct entries.
template <class F> static std::vector<double> random_rhs(F &f, int n) {
  std::vector<double> b(size_t(f.m), 0.0);
  for (int i = 0; i < n; ++i) b[size_t(f.pick(0, f.m - 1))] = f.unif(-2, 2);
  return b;
}
static packedvec pack(const std::vector<double> &b, std::vector<int> &ind, std::vector<double> &val) {
  ind.clear();
  val.clear();
  for (size_t i = 0; i < b.size(); ++i)
    if (b[i] != 0.0) ind.push_back(int(i)), val.push_back(b[i]);
  ind.resize(b.size() + 1);
  val.resize(b.size() + 1);
  int n = 0;
  for (size_t i = 0; i < b.size(); ++i) n += b[i] != 0.0;
  return packedvec{n, ind.data(), val.data()};
}
static std::vector<double> unpack(const packedvec &p, int m) {
  std::vector<double> y(size_t(m), 0.0);
  for (int i = 0; i < p.len; ++i) y[size_t(p.ind[i])] = p.val[i];
  return y;
}
// x's list names each nonzero exactly once and nothing outside it is set.
static ::testing::AssertionResult list_valid(const workvec &x) {
  std::set<int> seen;
  for (int i = 0; i < x.count; ++i)
    if (!seen.insert(x.ind[i]).second) return ::testing::AssertionFailure() << "listed twice: " << x.ind[i];
  for (int j = 0; j < x.dim; ++j)
    if (x.val[j] != 0.0 && !seen.count(j)) return ::testing::AssertionFailure() << "unlisted nonzero " << j;
  return ::testing::AssertionSuccess();
}

TYPED_TEST(Solve, DenseMatchesReferenceAndWorksInPlace) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  solve_for_each_factor<V, P>([&](solve_factor<V, P> &f) {
    for (int n : {1, f.m}) {
      auto b = random_rhs(f, n);
      std::vector<double> x(size_t(f.m)), y(size_t(f.m));
      lu_ftran_dense(f.F, x.data(), b.data(), nullptr);
      EXPECT_TRUE(near_ref(x, f.ftran_ref(b), solve_rel<V>()));
      auto xi = b;
      lu_ftran_dense(f.F, xi.data(), xi.data(), nullptr);
      EXPECT_EQ(xi, x);
      lu_btran_dense(f.F, y.data(), b.data(), nullptr);
      EXPECT_TRUE(near_ref(y, f.btran_ref(b), solve_rel<V>()));
      auto yi = b;
      lu_btran_dense(f.F, yi.data(), yi.data(), nullptr);
      EXPECT_EQ(yi, y);
      EXPECT_TRUE(f.scratch_clean());
    }
  });
}

TYPED_TEST(Solve, SparseFtranMatchesReferenceOnEveryPath) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const double tol = lu_traits<V, P>::drop_tol;
  solve_for_each_factor<V, P>([&](solve_factor<V, P> &f) {
    workvec x;
    ASSERT_EQ(util_workvec_create(&x, f.m), 0);
    x.count = -1;  // a dirty vector without a list is cleared in full
    x.val[0] = 7.0;
    for (int n : {0, 1, 3, f.m / 4 + 1}) {
      auto b = random_rhs(f, n);
      std::vector<int> ind;
      std::vector<double> val;
      packedvec a = pack(b, ind, val);
      for (int spike : {0, 1}) {
        f.F->col_spike.count = 5;
        if (spike)
          lu_ftran_spike(f.F, &x, &a, nullptr);
        else
          lu_ftran_sparse(f.F, &x, &a, nullptr);
        std::vector<double> xv(x.val, x.val + f.m);
        EXPECT_TRUE(near_ref(xv, f.ftran_ref(b), solve_rel<V>()));
        EXPECT_TRUE(list_valid(x));
        EXPECT_TRUE(f.scratch_clean());
        if (!spike) {
          EXPECT_EQ(f.F->col_spike.count, 0);
          continue;
        }
        // The spike holds the kept values after L and the etas.
        std::vector<ld> bl(b.begin(), b.end());
        auto w = f.lower_ref(bl);
        std::vector<double> got(size_t(f.m), 0.0);
        for (int i = 0; i < f.F->col_spike.count; ++i) {
          const int k = f.F->col_spike.index[i];
          EXPECT_GT(std::fabs(double(f.F->col_spike.value[i])), tol);
          got[size_t(k)] = double(f.F->col_spike.value[i]);
        }
        for (auto &v : w)
          if (!(std::fabs(double(v)) > 1e3 * tol)) v = 0;
        for (int k = 0; k < f.m; ++k)
          if (std::fabs(got[size_t(k)]) <= 1e3 * tol) got[size_t(k)] = 0;
        EXPECT_TRUE(near_ref(got, w, solve_rel<V>()));
        // The column spike routine gives the same entries.
        std::vector<int> si(f.F->col_spike.index, f.F->col_spike.index + f.F->col_spike.count);
        lu_column_spike(f.F, &a, nullptr);
        EXPECT_EQ(std::vector<int>(f.F->col_spike.index, f.F->col_spike.index + f.F->col_spike.count), si);
        EXPECT_TRUE(f.scratch_clean());
      }
    }
    util_workvec_free(&x);
  });
}

TYPED_TEST(Solve, SparseAndUnitBtranMatchReference) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  solve_for_each_factor<V, P>([&](solve_factor<V, P> &f) {
    packedvec res;
    ASSERT_EQ(util_pvec_create(&res, f.m), 0);
    for (int n : {0, 1, 3, f.m / 4 + 1}) {
      auto c = random_rhs(f, n);
      std::vector<int> ind;
      std::vector<double> val;
      packedvec in = pack(c, ind, val);
      lu_btran_sparse(f.F, &res, &in, nullptr);
      EXPECT_TRUE(near_ref(unpack(res, f.m), f.btran_ref(c), solve_rel<V>()));
      EXPECT_TRUE(f.scratch_clean());
      // In place: the result replaces the input.
      std::vector<double> before = unpack(res, f.m);
      lu_btran_sparse(f.F, &in, &in, nullptr);
      EXPECT_EQ(unpack(in, f.m), before);
    }
    for (int r = 0; r < f.m; r += std::max(1, f.m / 17)) {
      std::vector<double> e(size_t(f.m), 0.0);
      e[size_t(r)] = 1.0;
      lu_btran_unit(f.F, &res, r, nullptr);
      auto want = f.btran_ref(e);
      EXPECT_TRUE(near_ref(unpack(res, f.m), want, solve_rel<V>()));
      lu_btran_unit_spike(f.F, &res, r, nullptr);
      EXPECT_TRUE(near_ref(unpack(res, f.m), want, solve_rel<V>()));
      EXPECT_EQ(f.F->spike_pos, r);
      EXPECT_TRUE(f.scratch_clean());
    }
    util_pvec_free(&res);
  });
}

// The row spike of r is row r of the U operator's inverse, by step, in
// increasing U position, led by (its step, 1).
TYPED_TEST(Solve, RowSpikeIsRowOfUInverse) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const double tol = lu_traits<V, P>::drop_tol;
  solve_for_each_factor<V, P>([&](solve_factor<V, P> &f) {
    const size_t M = size_t(f.m);
    for (int r = 0; r < f.m; r += std::max(1, f.m / 23)) {
      f.F->row_spike.count = 0;
      lu_row_spike(f.F, r, nullptr);
      const auto &sp = f.F->row_spike;
      ASSERT_GE(sp.count, 1);
      EXPECT_EQ(sp.index[0], f.F->step_row[f.F->col_step[r]]);
      EXPECT_EQ(sp.value[0], V(1));
      std::vector<double> got(M, 0.0);
      std::vector<ld> want(M);
      for (size_t k = 0; k < M; ++k) want[k] = f.Uinv[size_t(r) * M + k];
      for (int i = 0; i < sp.count; ++i) {
        if (i > 0) {
          EXPECT_LT(f.F->row_step[sp.index[i - 1]], f.F->row_step[sp.index[i]]);
        }
        EXPECT_GT(std::fabs(double(sp.value[i])), tol);
        got[size_t(sp.index[i])] = double(sp.value[i]);
      }
      EXPECT_TRUE(near_ref(got, want, solve_rel<V>()));
      EXPECT_TRUE(f.scratch_clean());
      // Held: a second request for r changes nothing and charges nothing.
      detclock clk{};
      sp.value[0] = V(3);
      lu_row_spike(f.F, r, &clk);
      EXPECT_EQ(clk.count, 0u);
      EXPECT_EQ(sp.value[0], V(3));
    }
  });
}

TYPED_TEST(Solve, SolvesAgreeAcrossSweeps) {
  // The values do not depend on the sweeps taken: the same factor without
  // its L row copy forces every plain sweep.
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  solve_shape s{300, 6, 0, 0.4, 0.5, 21};
  solve_factor<V, P> f(s);
  workvec x;
  packedvec res;
  ASSERT_EQ(util_workvec_create(&x, f.m), 0);
  ASSERT_EQ(util_pvec_create(&res, f.m), 0);
  for (int n : {1, 2, 5}) {
    auto b = random_rhs(f, n);
    std::vector<int> ind;
    std::vector<double> val;
    packedvec a = pack(b, ind, val);
    std::vector<double> dense(size_t(f.m)), hyper, plain, yh, yp;
    lu_ftran_sparse(f.F, &x, &a, nullptr);
    hyper.assign(x.val, x.val + f.m);
    lu_btran_sparse(f.F, &res, &a, nullptr);
    yh = unpack(res, f.m);
    f.F->high_fill = 1;
    lu_ftran_sparse(f.F, &x, &a, nullptr);
    plain.assign(x.val, x.val + f.m);
    lu_btran_sparse(f.F, &res, &a, nullptr);
    yp = unpack(res, f.m);
    f.F->high_fill = 0;
    std::vector<ld> hl(hyper.begin(), hyper.end()), yl(yh.begin(), yh.end());
    EXPECT_TRUE(near_ref(plain, hl, 1e-14));
    EXPECT_TRUE(near_ref(yp, yl, 1e-14));
  }
  util_workvec_free(&x);
  util_pvec_free(&res);
}

TYPED_TEST(Solve, DropRulesAndEmptyBasis) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const double tol = lu_traits<V, P>::drop_tol;
  // A diagonal basis: FTRAN drops an input at the tolerance and a NaN that
  // the L sweep reaches; BTRAN keeps tiny values and carries the NaN.
  solve_shape s{6, 0, 0, 0.0, 0.0, 31};
  solve_factor<V, P> f(s);
  f.F->col_singleton_steps = 0;
  f.F->u_free_steps = 0;
  std::vector<double> b(6, 0.0), x(6), y(6);
  b[size_t(f.F->pivot_row[0])] = tol;
  b[size_t(f.F->pivot_row[1])] = std::nan("");
  b[size_t(f.F->pivot_row[2])] = tol * 4;
  lu_ftran_dense(f.F, x.data(), b.data(), nullptr);
  EXPECT_EQ(x[size_t(f.F->pivot_col[f.F->row_step[0]])], 0.0);
  EXPECT_EQ(x[size_t(f.F->pivot_col[f.F->row_step[1]])], 0.0);
  EXPECT_NE(x[size_t(f.F->pivot_col[f.F->row_step[2]])], 0.0);
  std::vector<double> c(6, 0.0);
  c[size_t(f.F->pivot_col[0])] = tol;
  c[size_t(f.F->pivot_col[1])] = std::nan("");
  lu_btran_dense(f.F, y.data(), c.data(), nullptr);
  EXPECT_NE(y[size_t(f.F->pivot_row[f.F->step_row[0]])], 0.0);
  EXPECT_TRUE(std::isnan(y[size_t(f.F->pivot_row[f.F->step_row[1]])]));

  // m = 0: only the constant charges.
  solve_shape z{0, 0, 0, 0, 0, 1};
  solve_factor<V, P> e(z);
  detclock clk{};
  double dummy = 0;
  lu_ftran_dense(e.F, &dummy, &dummy, &clk);
  EXPECT_EQ(clk.count, 6u + 1u);  // plus 1 of the forward eta routine on an empty file
  clk.count = 0;
  lu_btran_dense(e.F, &dummy, &dummy, &clk);
  EXPECT_EQ(clk.count, 9u + 2u);  // row-copy form, plus 2 of the transposed eta routine
  EXPECT_EQ(lu_basis_nnz(e.F), 0);
}

// Two-vector FTRAN: x as the single FTRAN on all entries, t = B^-1 v at
// x's pattern and zero elsewhere, the column spike of a, for the packed
// entry and both dense entries (in place and not).
TYPED_TEST(Solve, PairFtranGivesXAndTOnItsPattern) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  solve_for_each_factor<V, P>([&](solve_factor<V, P> &f) {
    const int m = f.m;
    workvec W, x1;
    ASSERT_EQ(util_workvec_create(&W, m), 0);
    ASSERT_EQ(util_workvec_create(&x1, m), 0);
    for (auto [na, nv] : {std::pair{0, 0}, {1, 1}, {2, 5}, {m / 4 + 1, 2}, {2, m / 3 + 1}, {m, m}}) {
      auto bv = random_rhs(f, na), vv = random_rhs(f, nv);
      std::vector<int> ia, iv;
      std::vector<double> va, vvv;
      packedvec a = pack(bv, ia, va), v = pack(vv, iv, vvv);
      const auto xr = f.ftran_ref(bv), tr = f.ftran_ref(vv);
      // Path H drops v-only values up to 1e-7 before U.
      const bool hyper = !f.F->high_fill && 20.0 * std::max(a.len, v.len) < m;
      lu_ftran_spike(f.F, &x1, &a, nullptr);
      std::vector<int> spike(f.F->col_spike.index, f.F->col_spike.index + f.F->col_spike.count);
      std::sort(spike.begin(), spike.end());
      for (int entry = 0; entry < 4; ++entry) {
        SCOPED_TRACE(entry);
        std::vector<double> D(size_t(m), 0.0), vin = vv;
        double *Dp = D.data(), *vp = vin.data();
        switch (entry) {
          case 0:
            lu_ftran_spike_pair(f.F, &W, &a, Dp, &v, nullptr);
            break;
          case 1:
            lu_ftran_pair_packed(f.F, vp, vp, &W, &a, nullptr);
            Dp = vp;
            break;
          case 2:
            lu_ftran_pair_dense(f.F, vp, vp, &W, &a, nullptr);
            Dp = vp;
            break;
          default:
            lu_ftran_pair_dense(f.F, Dp, vp, &W, &a, nullptr);
            EXPECT_EQ(vin, vv);  // not in place: the input stays
        }
        std::vector<double> x(W.val, W.val + m);
        EXPECT_TRUE(near_ref(x, xr, solve_rel<V>()));
        EXPECT_TRUE(list_valid(W));
        std::vector<double> t(size_t(m), 0.0);
        std::vector<ld> tw(size_t(m), 0.0L);
        for (int i = 0; i < W.count; ++i) t[size_t(W.ind[i])] = Dp[W.ind[i]], tw[size_t(W.ind[i])] = tr[size_t(W.ind[i])];
        for (int j = 0; j < m; ++j) {
          if (!std::count(W.ind, W.ind + W.count, j)) {
            EXPECT_EQ(Dp[j], 0.0) << j;
          }
        }
        EXPECT_TRUE(near_ref(t, tw, hyper && entry < 2 ? 1e-5 : solve_rel<V>()));
        std::vector<int> got(f.F->col_spike.index, f.F->col_spike.index + f.F->col_spike.count);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, spike);
        EXPECT_TRUE(f.scratch_clean());
      }
    }
    util_workvec_free(&W);
    util_workvec_free(&x1);
  });
}

// The dense U stage of the two-vector FTRAN runs in a paired form on factors
// whose U holds several entries per row; it must give the separate form's
// results to the bit (the simplex's pivots follow them). The separate form is
// taken by lowering the U weight that chooses between them.
TYPED_TEST(Solve, PairFtranPairedUStageIsTheSeparateOneToTheBit) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (const solve_shape &s : {solve_shape{40, 4, 0, 1.5, 6.0, 10}, solve_shape{40, 0, 1, 1.5, 6.0, 11}}) {
    solve_factor<V, P> f(s);
    const int m = f.m;
    ASSERT_GE(lu_weight_u(f.F), 4.0 * double(m));  // the paired form's condition
    workvec W;
    ASSERT_EQ(util_workvec_create(&W, m), 0);
    for (auto [na, nv] : {std::pair{m, m}, {2, m}, {m / 4 + 1, m / 2 + 1}}) {
      const auto bv = random_rhs(f, na), vv = random_rhs(f, nv);
      std::vector<int> ia;
      std::vector<double> va;
      const packedvec a = pack(bv, ia, va);
      std::vector<double> x[2], t[2];
      for (int form = 0; form < 2; ++form) {
        const double keep = f.F->net_fill;
        if (form == 1) f.F->net_fill = double(f.F->l_nnz);  // U weight 0 or less: the separate form
        std::vector<double> D(size_t(m), 0.0), vin = vv;
        lu_ftran_pair_dense(f.F, D.data(), vin.data(), &W, &a, nullptr);
        f.F->net_fill = keep;
        x[form].assign(W.val, W.val + m);
        t[form] = D;
        EXPECT_TRUE(f.scratch_clean());
      }
      EXPECT_EQ(std::memcmp(x[0].data(), x[1].data(), sizeof(double) * size_t(m)), 0);
      EXPECT_EQ(std::memcmp(t[0].data(), t[1].data(), sizeof(double) * size_t(m)), 0);
    }
    util_workvec_free(&W);
  }
}

// A rider on the two-vector FTRAN: its z is lu_ftran_sparse's to the bit
// (values and list order) and costs its ticks, while the pair's x, t,
// spike and ticks stay what they are without it; plain and counted entry,
// over the hypersparse, dense and paired U stages.
TYPED_TEST(Solve, PairFtranRiderIsTheSparseFtranToTheBit) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  solve_for_each_factor<V, P>([&](solve_factor<V, P> &f) {
    const int m = f.m;
    workvec W, z, z1;
    ASSERT_EQ(util_workvec_create(&W, m), 0);
    ASSERT_EQ(util_workvec_create(&z, m), 0);
    ASSERT_EQ(util_workvec_create(&z1, m), 0);
    for (auto [na, nv, nb] : {std::tuple{1, 1, 1}, {2, 5, 3}, {1, 2, m / 4 + 1}, {m / 4 + 1, 2, 1}, {m, m, m}}) {
      SCOPED_TRACE(std::to_string(na) + " " + std::to_string(nv) + " " + std::to_string(nb));
      const auto bv = random_rhs(f, na), vv = random_rhs(f, nv), bb = random_rhs(f, nb);
      std::vector<int> ia, iv, ib;
      std::vector<double> va, vvv, vb;
      const packedvec a = pack(bv, ia, va), v = pack(vv, iv, vvv), b = pack(bb, ib, vb);
      for (int counted = 0; counted < 2; ++counted) {
        // Each solve starts from empty vectors (clearing a full one costs more).
        auto pair = [&](double *D, const lu_rider *rider, detclock *clk) {
          util_workvec_clear(&W, nullptr);
          uint64_t c1 = 0, c2 = 0;
          if (counted)
            lu_ftran_spike_pair_counted(f.F, &W, &a, D, &v, &c1, &c2, clk, rider);
          else
            lu_ftran_spike_pair(f.F, &W, &a, D, &v, clk, rider);
          return std::pair{c1, c2};
        };
        detclock alone{};
        util_workvec_clear(&z, nullptr);
        util_workvec_clear(&z1, nullptr);
        lu_ftran_sparse(f.F, &z1, &b, &alone);
        std::vector<double> D0(size_t(m), 0.0), D1(size_t(m), 0.0);
        const auto counts0 = pair(D0.data(), nullptr, &alone);
        const std::vector<double> x0(W.val, W.val + m);
        const std::vector<int> l0(W.ind, W.ind + W.count);
        const std::vector<int> s0(f.F->col_spike.index, f.F->col_spike.index + f.F->col_spike.count);
        detclock both{};
        const lu_rider rider{&z, &b};
        const auto counts1 = pair(D1.data(), &rider, &both);
        EXPECT_EQ(both.count, alone.count);
        EXPECT_EQ(counts1, counts0);
        EXPECT_EQ(std::memcmp(W.val, x0.data(), sizeof(double) * size_t(m)), 0);
        EXPECT_EQ(std::vector<int>(W.ind, W.ind + W.count), l0);
        EXPECT_EQ(std::memcmp(D1.data(), D0.data(), sizeof(double) * size_t(m)), 0);
        EXPECT_EQ(std::vector<int>(f.F->col_spike.index, f.F->col_spike.index + f.F->col_spike.count), s0);
        EXPECT_EQ(std::memcmp(z.val, z1.val, sizeof(double) * size_t(m)), 0);
        EXPECT_EQ(std::vector<int>(z.ind, z.ind + z.count), std::vector<int>(z1.ind, z1.ind + z1.count));
        EXPECT_TRUE(f.scratch_clean());
      }
    }
    util_workvec_free(&W);
    util_workvec_free(&z);
    util_workvec_free(&z1);
  });
}

// In place, the dense entry clears input entries too small to count, so
// nothing stale stays in the caller's array outside x's pattern.
TYPED_TEST(Solve, PairDenseInPlaceLeavesNoStaleEntries) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  solve_shape s{12, 0, 0, 1.0, 1.0, 41};
  solve_factor<V, P> f(s);
  workvec W;
  ASSERT_EQ(util_workvec_create(&W, f.m), 0);
  std::vector<double> vin(size_t(f.m), 0.0);
  for (int i = 0; i < f.m; ++i) vin[size_t(i)] = lu_traits<V, P>::drop_tol / 2;
  std::vector<int> ia{f.F->pivot_row[f.m - 1]};
  std::vector<double> va{1.0};
  packedvec a{1, ia.data(), va.data()};
  lu_ftran_pair_dense(f.F, vin.data(), vin.data(), &W, &a, nullptr);
  ASSERT_GE(W.count, 1);
  for (double d : vin) EXPECT_EQ(d, 0.0);
  EXPECT_TRUE(f.scratch_clean());
  util_workvec_free(&W);
}

// Threshold equalities on an empty-factor basis (no L or U entries, no
// etas), where the path taken shows in the ticks or the returned start.
TYPED_TEST(Solve, SweepThresholdsAtEquality) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (int m : {50, 51}) {
    solve_shape s{m, 0, 0, 0.0, 0.0, 51};
    solve_factor<V, P> f(s);
    f.F->col_singleton_steps = 0;
    f.F->u_free_steps = 0;
    // L stage: m = 50 n takes the plain sweep, m = 50 n + 1 the heap.
    std::vector<int> ind{f.F->pivot_row[m - 1]}, list(static_cast<size_t>(m));
    std::vector<double> val{1.0};
    packedvec a{1, ind.data(), val.data()};
    detclock clk{};
    int n = 0;
    lu_ftran_lower(f.F, &a, list.data(), &n, &clk);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(clk.count, m == 50 ? 7u + 5u + 2u + 2u + 4u : 7u + 11u + 3u);
    f.F->work_b[m - 1] = V(0);
    f.F->mark_a[m - 1] = 0;
    // U stage: a largest position equal to 30 n leaves the work to the
    // plain stage; one above it runs the heap.
    workvec x;
    ASSERT_EQ(util_workvec_create(&x, m), 0);
    const int M = m - 20;  // 30 or 31
    const int st = f.F->step_row[M];
    f.F->work_b[st] = V(2);
    f.F->mark_a[st] = 1;
    f.F->heap.keys[0] = M;
    int start = M, cnt = 1;
    lu_ftran_upper_sparse(f.F, &x, &start, &cnt, nullptr);
    if (M == 30) {
      EXPECT_EQ(start, 30);
      lu_ftran_upper_dense(f.F, &x, start, nullptr);
    } else {
      EXPECT_EQ(start, -1);
    }
    EXPECT_EQ(x.count, 1);
    EXPECT_EQ(x.val[f.F->pivot_col[M]], 2.0);
    EXPECT_TRUE(f.scratch_clean());
    util_workvec_free(&x);
  }
}

TYPED_TEST(Solve, DenseFtranTicksOnDiagonalBasis) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  solve_shape s{6, 0, 0, 0.0, 0.0, 61};
  solve_factor<V, P> f(s);
  f.F->col_singleton_steps = 0;
  f.F->u_free_steps = 2;
  std::vector<double> b(6, 1.0), x(6);
  detclock clk{};
  lu_ftran_dense(f.F, x.data(), b.data(), &clk);
  // copy 2m+1, 8m - u_trivial + 6, no L or U weight, 1 of the eta routine
  EXPECT_EQ(clk.count, 13u + 48u - 2u + 6u + 1u);
}

// The solves above run on the crash bases of model files only when the
// data sets are present.
TEST(SolveModels, DataSetsRead) {
  if (vanto_data_dir().empty())
    GTEST_SKIP() << "test data not found: set VANTO_DATA_DIR to the data sets folder (model bases not solved)";
  EXPECT_EQ(solve_model_bases().size(), 2u);
}
