// The counted solves against their plain twins (same results to the bit,
// same spikes), their work counts on tiny factors worked out by hand, and
// the count propagation of the fill bias.
#include <cstring>

#include "solve_testutil.h"

template <class T> class SolveCount : public ::testing::Test {};
TYPED_TEST_SUITE(SolveCount, lu_variants);

namespace {

const solve_shape kShapes[] = {
    {1, 0, 0, 1.0, 1.0, 11},   {12, 3, 0, 1.5, 1.5, 12},  {12, 3, 1, 1.5, 1.5, 13},
    {60, 8, 1, 2.0, 2.0, 14},  {300, 0, 0, 0.4, 0.4, 15}, {300, 10, 0, 0.4, 0.6, 16},
    {300, 10, 1, 0.4, 0.6, 17}, {300, 5, 0, 1.2, 1.5, 18},
};

template <class T> bool same_bits(const T *a, const T *b, int n) {
  return n == 0 || std::memcmp(static_cast<const void *>(a), static_cast<const void *>(b), size_t(n) * sizeof(T)) == 0;
}

template <class V> struct spike_copy {
  std::vector<int> ind;
  std::vector<V> val;
  explicit spike_copy(const lu_packed<V> &s) : ind(s.index, s.index + s.count), val(s.value, s.value + s.count) {}
  bool operator==(const spike_copy &o) const {
    return ind == o.ind && val.size() == o.val.size() && same_bits(val.data(), o.val.data(), int(val.size()));
  }
};

// A sparse right-hand side of n distinct rows, packed.
struct rhs {
  std::vector<int> ind;
  std::vector<double> val;
  packedvec pv{};
  template <class F> rhs(F &f, int n) {
    std::vector<double> b(size_t(f.m), 0.0);
    for (int i = 0; i < n; ++i) b[size_t(f.pick(0, f.m - 1))] = f.unif(-2, 2);
    for (int i = 0; i < f.m; ++i)
      if (b[size_t(i)] != 0.0) ind.push_back(i), val.push_back(b[size_t(i)]);
    pv = packedvec{int(ind.size()), ind.data(), val.data()};
  }
};

struct packed_out {
  std::vector<int> ind;
  std::vector<double> val;
  packedvec pv{};
  explicit packed_out(int m) : ind(size_t(m) + 1), val(size_t(m) + 1) { pv = packedvec{0, ind.data(), val.data()}; }
};

}  // namespace

TYPED_TEST(SolveCount, CountedFtranIsThePlainSolveToTheBit) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (const auto &s : kShapes) {
    SCOPED_TRACE(s.seed);
    solve_factor<V, P> f(s);
    workvec x1, x2;
    ASSERT_EQ(util_workvec_create(&x1, f.m), 0);
    ASSERT_EQ(util_workvec_create(&x2, f.m), 0);
    for (int n : {0, 1, 2, 5, f.m / 3 + 1, f.m}) {
      rhs a(f, n);
      detclock c1{}, c2{};
      lu_ftran_spike(f.F, &x1, &a.pv, &c1);
      const spike_copy<V> sp1(f.F->col_spike);
      uint64_t count = 987654321;  // assigned, not added to
      lu_ftran_spike_packed(f.F, &x2, &a.pv, &count, &c2);
      EXPECT_TRUE(f.scratch_clean());
      EXPECT_EQ(x1.count, x2.count);
      EXPECT_TRUE(same_bits(x1.ind, x2.ind, x1.count));
      EXPECT_TRUE(same_bits(x1.val, x2.val, f.m));
      EXPECT_TRUE(sp1 == spike_copy<V>(f.F->col_spike));
      uint64_t again = 0;
      lu_ftran_spike_packed(f.F, &x2, &a.pv, &again, nullptr);
      EXPECT_EQ(again, count);
      EXPECT_LT(count, uint64_t(10) * uint64_t(f.m + 1) * uint64_t(f.m + 1));
      if (n > 0) {
        EXPECT_GT(count, 0u);
      }
    }
    util_workvec_free(&x1);
    util_workvec_free(&x2);
  }
}

TYPED_TEST(SolveCount, CountedDualBtranIsThePlainSolveToTheBit) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (const auto &s : kShapes) {
    SCOPED_TRACE(s.seed);
    solve_factor<V, P> f(s);
    packed_out y1(f.m), y2(f.m);
    for (int r : {0, f.m / 2, f.m - 1, f.pick(0, f.m - 1)}) {
      f.F->spike_pos = -1;
      f.F->row_spike.count = 0;
      lu_btran_unit_spike(f.F, &y1.pv, r, nullptr);
      const spike_copy<V> sp1(f.F->row_spike);
      f.F->spike_pos = -1;
      f.F->row_spike.count = 0;
      uint64_t count = 1000;  // added to
      lu_btran_unit_dual(f.F, &y2.pv, r, &count, nullptr);
      EXPECT_TRUE(f.scratch_clean());
      EXPECT_EQ(f.F->spike_pos, r);
      EXPECT_TRUE(sp1 == spike_copy<V>(f.F->row_spike));
      ASSERT_EQ(y1.pv.len, y2.pv.len);
      EXPECT_TRUE(same_bits(y1.ind.data(), y2.ind.data(), y1.pv.len));
      EXPECT_TRUE(same_bits(y1.val.data(), y2.val.data(), y1.pv.len));
      // The work splits into the row spike's and the rest; a second call
      // reuses the spike and adds only the rest.
      f.F->spike_pos = -1;
      f.F->row_spike.count = 0;
      uint64_t u = 0;
      lu_btran_utrans_spike_counted(f.F, r, &u, nullptr);
      uint64_t rest = 0;
      lu_btran_unit_dual(f.F, &y2.pv, r, &rest, nullptr);
      EXPECT_EQ(count - 1000, u + rest);
      EXPECT_TRUE(f.scratch_clean());
    }
  }
}

namespace {

// A factor of three steps with identity orders, unit pivots and the L and
// U files given here (U columns by basis position, entries (step, value)).
template <class V, class P> struct tiny_factor {
  solve_factor<V, P> f;
  lufactor<V, P> *F;
  tiny_factor(int lt, int ut, const std::vector<std::vector<std::pair<int, double>>> &L,
              const std::vector<std::vector<std::pair<int, double>>> &U)
      : f(solve_shape{3, 0, 0, 0.0, 0.0, 1}), F(f.F) {
    const int m = 3;
    F->col_singleton_steps = lt;
    F->u_free_steps = ut;
    for (int k = 0; k < m; ++k) {
      F->pivot_row[k] = F->row_pivot_step[k] = F->step_row[k] = F->row_step[k] = k;
      F->pivot_col[k] = F->col_step[k] = k;
      F->inv_pivot[k] = V(1);
    }
    std::vector<std::vector<std::pair<int, double>>> Ur(m), Lr(m);
    int64_t nL = 0, nU = 0;
    for (int j = 0; j < m; ++j)
      for (auto [k, v] : U[size_t(j)]) Ur[size_t(k)].push_back({j, v}), ++nU;
    for (int k = 0; k < m; ++k)
      for (auto [i, v] : L[size_t(k)]) Lr[size_t(i)].push_back({k, v}), ++nL;
    mem_free(&F->rowfile_index);
    mem_free(&F->rowfile_value);
    mem_free(&F->ucol_index);
    mem_free(&F->ucol_value);
    mem_free(&F->lrow_index);
    mem_free(&F->lrow_value);
    F->rowfile_index = lu_alloc<int>(nU + nL + 1);
    F->rowfile_value = lu_alloc<V>(nU + nL + 1);
    F->l_index = F->rowfile_index;
    F->l_value = F->rowfile_value;
    F->rowfile_capacity = P(nU + nL);
    F->ucol_index = lu_alloc<int>(nU + 1);
    F->ucol_value = lu_alloc<V>(nU + 1);
    F->lrow_index = lu_alloc<int>(nL + 1);
    F->lrow_value = lu_alloc<V>(nL + 1);
    int64_t at = 0;
    for (int k = 0; k < m; ++k) {
      F->row_start[k] = P(at);
      for (auto [j, v] : Ur[size_t(k)]) F->rowfile_index[at] = j, F->rowfile_value[at++] = V(v);
      F->row_end[k] = P(at);
      F->row_count[k] = int(F->row_end[k] - F->row_start[k]);
    }
    for (int k = 0; k < m; ++k) {
      F->lcol_start[k] = P(at);
      for (auto [i, v] : L[size_t(k)]) F->rowfile_index[at] = i, F->rowfile_value[at++] = V(v);
      F->lcol_end[k] = P(at);
    }
    at = 0;
    for (int j = 0; j < m; ++j) {
      F->ucol_start[j] = P(at);
      for (auto [k, v] : U[size_t(j)]) F->ucol_index[at] = k, F->ucol_value[at++] = V(v);
      F->ucol_end[j] = P(at);
      F->ucol_count[j] = int(U[size_t(j)].size());
    }
    F->ucol_len = P(nU);
    at = 0;
    for (int k = 0; k < m; ++k) {
      F->lrow_start[k] = P(at);
      for (auto [q, v] : Lr[size_t(k)]) F->lrow_index[at] = q, F->lrow_value[at++] = V(v);
      F->lrow_end[k] = P(at);
    }
    F->l_nnz = P(nL);
    F->net_fill = double(nL + nU);
  }
  void add_eta(int p, std::vector<int> idx, std::vector<V> val) {
    lu_packed<V> spk{int(idx.size()), idx.data(), val.data()};
    ASSERT_EQ(lu_eta_reserve(&F->etas, spk.count), 0);
    lu_eta_append(&F->etas, p, &spk, nullptr, val[0]);
  }
};

}  // namespace

// The tiny factor of the hand counts (L columns by step, U columns by basis
// position).
const std::vector<std::vector<std::pair<int, double>>> kTinyL{{{1, 0.5}, {2, 0.5}}, {{2, 0.5}}, {}};
const std::vector<std::vector<std::pair<int, double>>> kTinyU{{}, {{0, 0.25}}, {{0, 0.25}, {1, 0.25}}};

// L: step 0 reaches rows 1 and 2, step 1 row 2. U: basis position 2 holds
// steps 0 and 1, position 1 step 0, position 0 nothing (u_trivial = 1).
// FTRAN work: (L column + 1) per step with a nonzero value, (eta + 1) per
// eta applied, (U column + 1) per U position at or above u_trivial kept.
// Dual BTRAN work: the U row lengths of the spike's steps, then (L column
// + 1) per step swept by the gather form (these tiny cases all take it).
TYPED_TEST(SolveCount, CountsOfTinyFactorsByHand) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const auto &L = kTinyL, &U = kTinyU;
  struct ftran_case {
    const char *name;
    int row;      // the right-hand side is the unit vector of this row
    bool eta;     // one eta on step 1 with entries at steps 1 and 0
    uint64_t want;
  };
  const ftran_case fc[] = {
      {"row 0 reaches every step", 0, false, 3 + 2 + 1 + 3 + 2},
      {"row 2 reaches step 2 only", 2, false, 1 + 3 + 2},
      {"row 1 with the eta", 1, true, 2 + 1 + 3 + 3 + 2},
  };
  for (const auto &t : fc) {
    tiny_factor<V, P> tf(0, 1, L, U);
    if (t.eta) tf.add_eta(1, {1, 0}, {V(2), V(0.5)});
    workvec x;
    ASSERT_EQ(util_workvec_create(&x, 3), 0);
    int ind = t.row;
    double one = 1.0;
    packedvec a{1, &ind, &one};
    uint64_t count = 5;
    lu_ftran_spike_packed(tf.F, &x, &a, &count, nullptr);
    EXPECT_EQ(count, t.want) << t.name;
    util_workvec_free(&x);
  }
  struct btran_case {
    const char *name;
    int r;
    uint64_t want;
  };
  const btran_case bc[] = {
      {"position 0: U rows of steps 0 and 1, then steps 2, 1, 0", 0, 2 + 1 + 1 + 2 + 3},
      {"position 2: empty U row, no stage-1 work", 2, 1 + 2 + 3},
  };
  for (const auto &t : bc) {
    tiny_factor<V, P> tf(0, 1, L, U);
    packed_out y(3);
    uint64_t count = 0;
    lu_btran_unit_dual(tf.F, &y.pv, t.r, &count, nullptr);
    EXPECT_EQ(count, t.want) << t.name;
    EXPECT_TRUE(tf.f.scratch_clean());
  }
}

// Counts pass along the pattern of L and U, capped at m = 3.
TYPED_TEST(SolveCount, BiasCountsFollowThePatternCappedAtM) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const auto &L = kTinyL, &U = kTinyU;
  const std::vector<std::vector<std::pair<int, double>>> none(3);
  struct bias_case {
    const char *name;
    bool empty;  // no L or U entries
    std::vector<double> b, want;
  };
  const bias_case bc[] = {
      {"no entries pass nothing", true, {1, 1, 1}, {1, 1, 1}},
      // L: rows 1, 2 get 2, 2; step 1 lifts row 2 to 4, capped at 3. U: from
      // position 2 (count 3) steps 0 and 1 reach 4 and 5, capped; position 1
      // lifts step 0 again, still 3.
      {"all ones", false, {1, 1, 1}, {3, 3, 3}},
      // A negative count is added like any other; 1 + 2 = 3 stays 3 and the
      // cap only acts above m.
      {"negative and equal to m", false, {1, 0, -1}, {3, 2, 1}},
      {"zeros pass zeros", false, {0, 0, 0}, {0, 0, 0}},
  };
  for (const auto &t : bc) {
    for (bool eta : {false, true}) {
      tiny_factor<V, P> tf(0, 1, t.empty ? none : L, t.empty ? none : U);
      if (eta) tf.add_eta(1, {1, 0}, {V(2), V(0.5)});  // the etas play no part
      std::vector<double> x(3);
      lu_ftran_dense_bias(tf.F, x.data(), t.b.data(), nullptr);
      EXPECT_EQ(x, t.want) << t.name;
      std::vector<double> in = t.b;
      lu_ftran_dense_bias(tf.F, in.data(), in.data(), nullptr);
      EXPECT_EQ(in, t.want) << t.name << " in place";
    }
  }
}

namespace {

// A workvec over n random basis positions of f (values in [-2, 2]).
template <class Fx> struct rhs_work {
  workvec w{};
  rhs_work(Fx &f, int n) {
    EXPECT_EQ(util_workvec_create(&w, f.m), 0);
    w.count = 0;
    for (int i = 0; i < n; ++i) {
      const int j = f.pick(0, f.m - 1);
      if (w.val[j] == 0.0) w.ind[w.count++] = j;
      w.val[j] = f.unif(-2, 2);
    }
  }
  ~rhs_work() { util_workvec_free(&w); }
};

}  // namespace

// Both results of the two-right-hand-side BTRAN against the dense inverse,
// and its counted twin against it to the bit, over every path (gather and
// scatter, heap and plain U stage), leaving v and the scratch untouched.
TYPED_TEST(SolveCount, SecondRightHandSideBtranMatchesTheDenseReference) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (const auto &s : kShapes) {
    SCOPED_TRACE(s.seed);
    solve_factor<V, P> f(s);
    const int m = f.m;
    packed_out y1(m), y1c(m);
    std::vector<double> y2(static_cast<size_t>(m), 7.0), y2c(static_cast<size_t>(m), -7.0);
    for (int n : {0, 1, 3, m / 2 + 1}) {
      rhs_work<solve_factor<V, P>> v(f, n);
      const std::vector<double> vval(v.w.val, v.w.val + m);
      const std::vector<int> vind(v.w.ind, v.w.ind + v.w.count);
      for (int r : {0, m / 2, m - 1, f.pick(0, m - 1)}) {
        detclock c1{}, c2{};
        lu_btran_unit_dense(f.F, &y1.pv, r, y2.data(), &v.w, &c1);
        EXPECT_TRUE(f.scratch_clean());
        EXPECT_EQ(std::vector<double>(v.w.val, v.w.val + m), vval);
        EXPECT_EQ(std::vector<int>(v.w.ind, v.w.ind + v.w.count), vind);
        std::vector<double> er(static_cast<size_t>(m), 0.0);
        er[size_t(r)] = 1.0;
        std::vector<double> got1(static_cast<size_t>(m), 0.0);
        for (int i = 0; i < y1.pv.len; ++i) got1[size_t(y1.pv.ind[i])] = y1.pv.val[i];
        EXPECT_TRUE(near_ref(got1, f.btran_ref(er), solve_rel<V>())) << "y1, r " << r << " n " << n;
        EXPECT_TRUE(near_ref(y2, f.btran_ref(vval), 1e-6)) << "y2, r " << r << " n " << n;
        uint64_t k1 = 11, k2 = 22;  // set, not added to
        lu_btran_unit_dense_counted(f.F, &y1c.pv, r, y2c.data(), &v.w, &k1, &k2, &c2);
        EXPECT_TRUE(f.scratch_clean());
        ASSERT_EQ(y1.pv.len, y1c.pv.len);
        EXPECT_TRUE(same_bits(y1.ind.data(), y1c.ind.data(), y1.pv.len));
        EXPECT_TRUE(same_bits(y1.val.data(), y1c.val.data(), y1.pv.len));
        EXPECT_TRUE(same_bits(y2.data(), y2c.data(), m));
        uint64_t j1 = 0, j2 = 0;
        lu_btran_unit_dense_counted(f.F, &y1c.pv, r, y2c.data(), &v.w, &j1, &j2, nullptr);
        EXPECT_EQ(j1, k1);
        EXPECT_EQ(j2, k2);
        if (n == 0) {
          EXPECT_TRUE(std::all_of(y2.begin(), y2.end(), [](double x) { return x == 0.0; }));
        }
      }
    }
  }
}

// Counts of the two-right-hand-side BTRAN on the tiny factor above: y1's
// passes (U row per kept step, then L column + 1 per gathered step) go to
// count1, the passes of y2 alone to count2.
TYPED_TEST(SolveCount, SecondRightHandSideCountsByHand) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const auto &L = kTinyL, &U = kTinyU;
  struct pair_case {
    const char *name;
    int r, vpos;  // vpos < 0: v is empty
    uint64_t want1, want2;
  };
  const pair_case pc[] = {
      {"empty v", 0, -1, 2 + 1 + 0 + 1 + 2 + 3, 0},
      {"v at position 2 rides with y1", 0, 2, 2 + 1 + 0 + 1 + 2 + 3, 0},
      {"v at position 0 alone through U", 2, 0, 0 + 1 + 2 + 3, 2 + 1},
  };
  for (const auto &t : pc) {
    tiny_factor<V, P> tf(0, 1, L, U);
    workvec v;
    ASSERT_EQ(util_workvec_create(&v, 3), 0);
    v.count = 0;
    if (t.vpos >= 0) util_workvec_append(&v, t.vpos, 1.0);
    packed_out y(3);
    std::vector<double> dense(3);
    uint64_t c1 = 0, c2 = 0;
    lu_btran_unit_dense_counted(tf.F, &y.pv, t.r, dense.data(), &v, &c1, &c2, nullptr);
    EXPECT_EQ(c1, t.want1) << t.name;
    EXPECT_EQ(c2, t.want2) << t.name;
    EXPECT_TRUE(tf.f.scratch_clean()) << t.name;
    util_workvec_free(&v);
  }
}

// The counted two-vector FTRAN against its plain twin: x, t, the column
// spike and the scratch to the bit on the hypersparse, listed and dense
// paths; the counts are added to the callers' counters and repeat exactly.
TYPED_TEST(SolveCount, CountedPairFtranIsThePlainSolveToTheBit) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (const auto &s : kShapes) {
    SCOPED_TRACE(s.seed);
    solve_factor<V, P> f(s);
    const int m = f.m;
    workvec x1, x2;
    ASSERT_EQ(util_workvec_create(&x1, m), 0);
    ASSERT_EQ(util_workvec_create(&x2, m), 0);
    // (entries of a, entries of v): both short, a short and v long, both long.
    const std::pair<int, int> sizes[] = {{0, 0}, {1, 0}, {0, 2}, {1, 1}, {2, 3}, {m / 15 + 1, m / 2}, {m, m}};
    for (auto [na, nv] : sizes) {
      rhs a(f, na), v(f, nv);
      std::vector<double> t1(size_t(m), 0.0), t2(size_t(m), 0.0);
      detclock c1{}, c2{};
      lu_ftran_spike_pair(f.F, &x1, &a.pv, t1.data(), &v.pv, &c1);
      const spike_copy<V> sp1(f.F->col_spike);
      EXPECT_TRUE(f.scratch_clean());
      uint64_t k1 = 100, k2 = 200;  // added to
      lu_ftran_spike_pair_counted(f.F, &x2, &a.pv, t2.data(), &v.pv, &k1, &k2, &c2);
      EXPECT_TRUE(f.scratch_clean());
      ASSERT_EQ(x1.count, x2.count) << na << "," << nv;
      EXPECT_TRUE(same_bits(x1.ind, x2.ind, x1.count));
      EXPECT_TRUE(same_bits(x1.val, x2.val, m));
      EXPECT_TRUE(same_bits(t1.data(), t2.data(), m));
      EXPECT_TRUE(sp1 == spike_copy<V>(f.F->col_spike));
      ASSERT_GE(k1, 100u);
      ASSERT_GE(k2, 200u);
      std::fill(t2.begin(), t2.end(), 0.0);
      uint64_t j1 = 0, j2 = 0;
      lu_ftran_spike_pair_counted(f.F, &x2, &a.pv, t2.data(), &v.pv, &j1, &j2, nullptr);
      EXPECT_EQ(j1, k1 - 100);
      EXPECT_EQ(j2, k2 - 200);
      if (nv == 0) {
        EXPECT_EQ(j2, 0u);
      }
    }
    util_workvec_free(&x1);
    util_workvec_free(&x2);
  }
}

// Counts of the counted two-vector FTRAN on the tiny factor above (m = 3,
// so one entry of a already takes the dense path): the L work of steps with
// a value of a (L column + 1) and the U columns applied with x go to
// count1, the work of v alone to count2; the a-only prefix counts nowhere.
TYPED_TEST(SolveCount, PairFtranCountsByHand) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  const auto &L = kTinyL, &U = kTinyU;
  struct pair_case {
    const char *name;
    int arow, vrow;  // < 0: empty
    bool eta, high_fill;
    uint64_t want1, want2;
  };
  const pair_case pc[] = {
      {"a alone: its L work is the uncounted prefix; U columns 2 and 1", 0, -1, false, false, 2 + 1, 0},
      {"a and v together from step 0", 0, 0, false, false, 3 + 2 + 1 + 2 + 1, 0},
      {"v-only prefix of steps 0 and 1, then a joins", 2, 0, false, false, 1 + 2 + 1, 3 + 2},
      {"the eta's entries count with a", 0, 0, true, false, 3 + 2 + 1 + 2 + 2 + 1, 0},
      {"a empty: v alone through L and U, x empty", -1, 0, false, false, 0, 3 + 2 + 1 + 2 + 1},
      {"both empty: hypersparse path does nothing", -1, -1, true, false, 0, 0},
      {"both empty without L row copy: every eta entry counts", -1, -1, true, true, 2, 0},
  };
  for (const auto &t : pc) {
    tiny_factor<V, P> tf(0, 1, L, U);
    tf.F->high_fill = t.high_fill;
    if (t.eta) tf.add_eta(1, {1, 0}, {V(2), V(0.5)});
    workvec x;
    ASSERT_EQ(util_workvec_create(&x, 3), 0);
    int ai = t.arow, vi = t.vrow;
    double one = 1.0;
    packedvec a{t.arow >= 0, &ai, &one}, v{t.vrow >= 0, &vi, &one};
    std::vector<double> z(3, 0.0);
    uint64_t c1 = 0, c2 = 0;
    lu_ftran_spike_pair_counted(tf.F, &x, &a, z.data(), &v, &c1, &c2, nullptr);
    EXPECT_EQ(c1, t.want1) << t.name;
    EXPECT_EQ(c2, t.want2) << t.name;
    EXPECT_TRUE(tf.f.scratch_clean()) << t.name;
    if (t.arow < 0) {
      EXPECT_EQ(x.count, 0) << t.name;
      EXPECT_EQ(z, std::vector<double>(3, 0.0)) << t.name;
    }
    util_workvec_free(&x);
  }
}
