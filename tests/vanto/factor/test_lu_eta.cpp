#include <random>

#include "factor/lu_eta.h"
#include "factor/lu_update.h"
#include "lu_testutil.h"

template <class T> class LuEta : public ::testing::Test {
 protected:
  using V = typename T::V;
  using P = typename T::P;
  static constexpr int m = 8;
  etafile<V, P> e;
  // Explicit eta matrices, one per stored eta.
  std::vector<std::vector<long double>> mats;
  void SetUp() override {
    lu_eta_init(&e);
    ASSERT_EQ(lu_eta_setup(&e, 20, 1, m), 0);
    e.entrymax = 1000;
  }
  void TearDown() override { lu_eta_free(&e); }
  // Appends an eta with pivot p, the given other slots and random values.
  void append(int p, std::vector<int> others, std::mt19937 &rng) {
    std::uniform_real_distribution<double> d(-2.0, 2.0);
    std::vector<int> idx{p};
    idx.insert(idx.end(), others.begin(), others.end());
    std::vector<V> val;
    for (size_t i = 0; i < idx.size(); ++i) val.push_back(V(d(rng)));
    lu_packed<V> spike{int(idx.size()), idx.data(), val.data()};
    ASSERT_EQ(lu_eta_reserve(&e, int64_t(idx.size())), 0);
    V alpha = V(d(rng) + 3.0);
    lu_eta_append(&e, p, &spike, nullptr, alpha);
    std::vector<long double> E(size_t(m * m), 0.0L);
    for (int i = 0; i < m; ++i) E[size_t(i * m + i)] = 1.0L;
    for (int j = 0; j < m; ++j) E[size_t(p * m + j)] = 0.0L;
    V r = V(1) / alpha;
    for (size_t i = 0; i < idx.size(); ++i) E[size_t(p * m + idx[i])] += (long double)(val[i] * r);
    mats.push_back(E);
  }
  std::vector<long double> forward(std::vector<long double> v) const {
    for (auto &E : mats) v = mul(E, v, false);
    return v;
  }
  std::vector<long double> transposed(std::vector<long double> v) const {
    for (auto it = mats.rbegin(); it != mats.rend(); ++it) v = mul(*it, v, true);
    return v;
  }
  static std::vector<long double> mul(const std::vector<long double> &E, const std::vector<long double> &v, bool t) {
    std::vector<long double> out(size_t(m), 0.0L);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < m; ++j) out[size_t(i)] += (t ? E[size_t(j * m + i)] : E[size_t(i * m + j)]) * v[size_t(j)];
    return out;
  }
  void build(std::mt19937 &rng) {
    append(2, {0, 5}, rng);
    append(5, {1}, rng);
    append(0, {2, 3, 7}, rng);
    append(6, {6}, rng);  // pivot slot listed twice
  }
};
TYPED_TEST_SUITE(LuEta, lu_variants);

template <class V> static void expect_near(const std::vector<V> &got, const std::vector<long double> &want) {
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(double(got[i]), double(want[i]), 1e-12) << "slot " << i;
}

TYPED_TEST(LuEta, AllFormsEqualTheExplicitProduct) {
  using V = typename TestFixture::V;
  constexpr int m = TestFixture::m;
  std::mt19937 rng(3);
  this->build(rng);
  ASSERT_EQ(this->e.etacount, 4);
  std::vector<std::vector<int>> starts = {{0}, {3}, {1, 4}, {7}, {}, {0, 1, 2, 3, 4, 5, 6, 7}};
  for (auto &nz : starts) {
    std::vector<long double> x(m, 0.0L), y(m, 0.0L);
    for (int s : nz) {
      x[size_t(s)] = 1.0L + s;
      y[size_t(s)] = 2.0L - s;
    }
    auto fx = this->forward(x), fy = this->forward(y), tx = this->transposed(x);
    auto conv = [](const std::vector<long double> &a) { return std::vector<V>(a.begin(), a.end()); };
    auto check_list = [&](const std::vector<V> &v, const std::vector<int> &mark, const std::vector<int> &list,
                          int cnt) {
      std::vector<int> inl(m, 0);
      for (int i = 0; i < cnt; ++i) inl[size_t(list[size_t(i)])] = 1;
      for (int i = 0; i < m; ++i) {
        EXPECT_EQ(inl[size_t(i)], mark[size_t(i)]);
        if (v[size_t(i)] != V(0)) {
          EXPECT_TRUE(inl[size_t(i)]) << "nonzero slot " << i << " not listed";
        }
      }
    };
    auto sparse_args = [&](std::vector<int> &mark, std::vector<int> &list, int &cnt) {
      mark.assign(m, 0);
      list.assign(m, 0);
      cnt = 0;
      for (int s : nz) {
        mark[size_t(s)] = 1;
        list[size_t(cnt++)] = s;
      }
    };
    std::vector<int> mark, list;
    int cnt;
    {
      auto v = conv(x);
      lu_eta_apply_dense(&this->e, v.data(), nullptr);
      expect_near(v, fx);
    }
    for (int counted = 0; counted < 2; ++counted) {
      auto v = conv(x);
      sparse_args(mark, list, cnt);
      if (counted)
        lu_eta_apply_sparse_counted(&this->e, v.data(), mark.data(), list.data(), &cnt, nullptr);
      else
        lu_eta_apply_sparse(&this->e, v.data(), mark.data(), list.data(), &cnt, nullptr);
      expect_near(v, fx);
      check_list(v, mark, list, cnt);
    }
    {
      auto v = conv(x), w = conv(y);
      EXPECT_EQ(lu_eta_apply_pair_dense(&this->e, v.data(), w.data(), nullptr), 11);
      expect_near(v, fx);
      expect_near(w, fy);
      v = conv(x);
      w = conv(y);
      sparse_args(mark, list, cnt);
      lu_eta_apply_pair_sparse(&this->e, v.data(), w.data(), mark.data(), list.data(), &cnt, nullptr);
      expect_near(v, fx);
      expect_near(w, fy);
      check_list(w, mark, list, cnt);
      v = conv(x);
      w = conv(y);
      sparse_args(mark, list, cnt);
      lu_eta_apply_pair_sparse_from(&this->e, v.data(), w.data(), mark.data(), list.data(), &cnt, nullptr);
      expect_near(v, fx);
      expect_near(w, fy);
    }
    for (int form = 0; form < 4; ++form) {
      auto v = conv(x);
      sparse_args(mark, list, cnt);
      if (form == 0) lu_eta_apply_transposed_dense(&this->e, v.data(), nullptr);
      if (form == 1) lu_eta_apply_transposed_dense_counted(&this->e, v.data(), nullptr);
      if (form == 2) lu_eta_apply_transposed_sparse(&this->e, v.data(), mark.data(), list.data(), &cnt, nullptr);
      if (form == 3)
        lu_eta_apply_transposed_sparse_counted(&this->e, v.data(), mark.data(), list.data(), &cnt, nullptr);
      expect_near(v, tx);
      if (form >= 2) check_list(v, mark, list, cnt);
    }
  }
}

// The sparse forward forms visit only the etas a slot with a value reaches,
// through readers by slot that they keep beside the file: each change of
// the file (an eta hidden and another stored over it, the file cleared and
// filled anew, a copy into a file whose readers were built) must leave
// them in step, or a reached eta is passed over.
TYPED_TEST(LuEta, SparseFormsFollowEveryChangeOfTheFile) {
  using V = typename TestFixture::V;
  using P = typename TestFixture::P;
  constexpr int m = TestFixture::m;
  std::mt19937 rng(11);
  auto check = [&](etafile<V, P> *f, const char *when) {
    const std::vector<std::vector<int>> starts = {{0}, {3}, {1, 4}, {7}, {4}, {6}, {2, 5}};
    for (auto &nz : starts) {
      std::vector<long double> x(m, 0.0L), y(m, 0.0L);
      std::vector<V> v(m, V(0)), w(m, V(0));
      std::vector<int> mark(m, 0), list(m, 0);
      int cnt = 0;
      for (int s : nz) {
        x[size_t(s)] = 1.0L + s;
        y[size_t(s)] = 0.5L - s;
        v[size_t(s)] = V(x[size_t(s)]);
        w[size_t(s)] = V(y[size_t(s)]);
        mark[size_t(s)] = 1;
        list[size_t(cnt++)] = s;
      }
      SCOPED_TRACE(::testing::Message() << when << ", first slot " << nz[0]);
      std::vector<V> u = v;
      std::vector<int> umark = mark, ulist = list;
      int ucnt = cnt;
      lu_eta_apply_sparse(f, u.data(), umark.data(), ulist.data(), &ucnt, nullptr);
      expect_near(u, this->forward(x));
      lu_eta_apply_pair_sparse_from(f, v.data(), w.data(), mark.data(), list.data(), &cnt, nullptr);
      expect_near(v, this->forward(x));
      expect_near(w, this->forward(y));
      for (int i = 0; i < m; ++i) {
        if (v[size_t(i)] != V(0) || w[size_t(i)] != V(0)) {
          EXPECT_TRUE(mark[size_t(i)]) << "slot " << i;
        }
      }
    }
  };
  this->build(rng);
  check(&this->e, "built");
  // The last eta hidden and another stored in its place.
  lu_eta_hide_last(&this->e);
  this->mats.pop_back();
  this->append(4, {1, 2}, rng);
  check(&this->e, "replaced");
  // Hidden and restored: the same etas.
  lu_eta_hide_last(&this->e);
  EXPECT_EQ(lu_eta_restore_last(&this->e), 1);
  check(&this->e, "restored");
  // Cleared and filled with other etas.
  lu_eta_clear(&this->e);
  this->mats.clear();
  this->append(7, {3}, rng);
  this->append(3, {4, 6}, rng);
  check(&this->e, "refilled");
  // Copied into a file that had readers of its own etas.
  etafile<V, P> d;
  lu_eta_init(&d);
  ASSERT_EQ(lu_eta_setup(&d, 20, 1, m), 0);
  std::swap(d, this->e);
  auto kept = this->mats;
  this->mats.clear();
  this->build(rng);
  check(&this->e, "other file");
  std::swap(d, this->e);
  ASSERT_EQ(lu_eta_copy(&d, &this->e, nullptr), 0);
  std::swap(d, this->e);
  this->mats = kept;
  check(&this->e, "copied");
  std::swap(d, this->e);
  lu_eta_free(&d);
}

TYPED_TEST(LuEta, SkipRuleAndTicks) {
  using V = typename TestFixture::V;
  constexpr int m = TestFixture::m;
  std::mt19937 rng(5);
  // Empty file: nothing changes; the sparse forms charge nothing.
  std::vector<V> v(m, V(0));
  v[4] = V(1);
  std::vector<int> mark(m, 0), list(m, 0);
  int cnt = 1;
  list[0] = 4;
  mark[4] = 1;
  detclock clk{};
  lu_eta_apply_sparse(&this->e, v.data(), mark.data(), list.data(), &cnt, &clk);
  EXPECT_EQ(clk.count, 0u);
  lu_eta_apply_dense(&this->e, v.data(), &clk);
  EXPECT_EQ(clk.count, 1u);
  this->build(rng);
  // Slot 4 is in no eta: no eta applied, charge 3T + S + 1 with S = 3.
  clk.count = 0;
  lu_eta_apply_sparse(&this->e, v.data(), mark.data(), list.data(), &cnt, &clk);
  EXPECT_EQ(clk.count, 3u * 11 + 3 + 1);
  EXPECT_EQ(cnt, 1);
  EXPECT_EQ(double(v[4]), 1.0);
  // firsteta: slot 1 first appears in eta 1, slot 6 in eta 3.
  EXPECT_EQ(this->e.firsteta[1], 1);
  EXPECT_EQ(this->e.firsteta[6], 3);
  EXPECT_EQ(this->e.firsteta[4], LU_NO_ETA);
  // A slot first met in eta 3 applies only eta 3.
  std::fill(v.begin(), v.end(), V(0));
  v[6] = V(2);
  mark.assign(m, 0);
  mark[6] = 1;
  list[0] = 6;
  cnt = 1;
  EXPECT_EQ(lu_eta_apply_sparse_counted(&this->e, v.data(), mark.data(), list.data(), &cnt, nullptr), 3);
  // Transposed dense skips trailing etas with a zero pivot entry: only eta 3 applies here.
  std::fill(v.begin(), v.end(), V(0));
  v[6] = V(1);
  clk.count = 0;
  EXPECT_EQ(lu_eta_apply_transposed_dense_counted(&this->e, v.data(), &clk), 2);
  EXPECT_EQ(clk.count, 3u * (11 + 3 + 1) + 2 * (4 - 3));
}

TYPED_TEST(LuEta, IdentityEtaIsNotStored) {
  using V = typename TestFixture::V;
  std::mt19937 rng(9);
  this->build(rng);
  int idx = 3;
  V val = V(0.75);
  lu_packed<V> spike{1, &idx, &val};
  ASSERT_EQ(lu_eta_reserve(&this->e, 1), 0);
  detclock clk{};
  lu_eta_append(&this->e, 3, &spike, &clk, V(0.75));
  EXPECT_EQ(this->e.etacount, 4);
  EXPECT_EQ(this->e.laststored, 0);
  EXPECT_EQ(this->e.lastcount, 1);
  EXPECT_EQ(clk.count, 0u);
  lu_eta_view<V> lv;
  lu_eta_last_view(&this->e, &lv);
  EXPECT_EQ(lv.count, 1);
  EXPECT_EQ(lv.index[0], 3);
  EXPECT_EQ(double(lv.value[0]), 1.0);
  lu_eta_hide_last(&this->e);
  EXPECT_EQ(this->e.etacount, 4);
  EXPECT_EQ(lu_eta_restore_last(&this->e), 0);
  // A stored eta is shown, hidden and restored.
  int idx2[2] = {5, 1};
  V val2[2] = {V(2), V(4)};
  lu_packed<V> s2{2, idx2, val2};
  ASSERT_EQ(lu_eta_reserve(&this->e, 2), 0);
  lu_eta_append(&this->e, 5, &s2, &clk, V(2));
  EXPECT_EQ(clk.count, 5u * 2 + 1);
  lu_eta_last_view(&this->e, &lv);
  EXPECT_EQ(lv.count, 2);
  EXPECT_EQ(double(lv.value[1]), 2.0);
  lu_eta_hide_last(&this->e);
  EXPECT_EQ(this->e.etacount, 4);
  EXPECT_EQ(lu_eta_restore_last(&this->e), 1);
  EXPECT_EQ(this->e.etacount, 5);
}

TYPED_TEST(LuEta, GrowthRule) {
  auto &e = this->e;
  // Fresh file with fewer than 5 etas: N + n + 1.
  ASSERT_EQ(lu_eta_reserve(&e, 5), 0);
  EXPECT_EQ(int64_t(e.entrycap), 11);
  EXPECT_EQ(lu_eta_reserve(&e, 10), 0);  // N = 10 < 11: room
  EXPECT_EQ(lu_eta_reserve(&e, 1001), 1);  // above entrymax, nothing allocated
  EXPECT_EQ(int64_t(e.entrycap), 11);
  // Five etas of 2 entries: automatic limit targets 100 etas of 1.2 x average.
  e.etacount = 5;
  for (int k = 0; k <= 5; ++k) e.etastart[k] = 2 * k;
  e.entrycap = 11;
  ASSERT_EQ(lu_eta_reserve(&e, 2), 0);  // N = 12: g = 14.4 / 6 * 100 = 240
  EXPECT_EQ(int64_t(e.entrycap), 240);
  // Fixed limit: g / (K + 1) x etamax.
  e.autorefactor = 0;
  e.etastart[5] = 240;
  ASSERT_EQ(lu_eta_reserve(&e, 10), 0);  // N = 250: 300 / 6 * 20 = 1000
  EXPECT_EQ(int64_t(e.entrycap), 1000);
  // A failed growth keeps the arrays and lowers entrymax to the capacity.
  e.entrymax = 5000;
  e.etastart[5] = 995;
  e.etaind[999] = 17;
  mem_test_fail_at(2);
  EXPECT_EQ(lu_eta_reserve(&e, 10), 1);
  mem_test_fail_at(0);
  EXPECT_EQ(int64_t(e.entrymax), 1000);
  EXPECT_EQ(int64_t(e.entrycap), 1000);
  EXPECT_EQ(e.etaind[999], 17);
  EXPECT_EQ(lu_eta_reserve(&e, 10), 1);
}

TEST(LuEtaNarrow, GrowthNearThe32BitLimitStaysInRange) {
  etafile<double, int32_t> e;
  lu_eta_init(&e);
  ASSERT_EQ(lu_eta_setup(&e, 100, 0, 4), 0);
  e.etacount = 50;
  for (int k = 0; k <= 50; ++k) e.etastart[k] = 0;
  e.etastart[50] = 40000000;
  e.entrycap = 40000000;
  e.entrymax = 40000100;
  // 1.2 N / 51 x 100 does not fit the rule's 32-bit target; the fallback
  // N + n + 1 is clamped to entrymax instead of overflowing. No memory is
  // needed to see the target: fail the allocation and read nothing back.
  mem_test_fail_at(1);
  EXPECT_EQ(lu_eta_reserve(&e, 50), 1);
  mem_test_fail_at(0);
  EXPECT_EQ(e.entrymax, 40000000);
  lu_eta_free(&e);
}
