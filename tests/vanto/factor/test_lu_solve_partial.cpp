// The BTRAN of the partial-pricing update against dense references: with
// no update it adds s times row r of B^-1; after updates it adds the latest
// update's eta, times s, carried through the older etas and L transposed.
#include "solve_testutil.h"

template <class T> class SolvePartial : public ::testing::Test {};
TYPED_TEST_SUITE(SolvePartial, lu_variants);

namespace {

const solve_shape kShapes[] = {
    {1, 0, 0, 1.0, 1.0, 21},   {12, 0, 0, 1.5, 1.5, 22},  {12, 4, 1, 1.5, 1.5, 23},  {60, 8, 0, 2.0, 2.0, 24},
    {300, 0, 0, 0.4, 0.4, 25}, {300, 10, 0, 0.4, 0.6, 26}, {300, 10, 1, 0.4, 0.6, 27}, {300, 6, 0, 1.2, 1.5, 28},
};

}  // namespace

TYPED_TEST(SolvePartial, AddsTheScaledRowOrEtaIntoTheDuals) {
  using V = typename TypeParam::V;
  using P = typename TypeParam::P;
  for (const auto &s : kShapes) {
    SCOPED_TRACE(s.seed);
    solve_factor<V, P> f(s);
    const int m = f.m;
    f.F->updates = s.etas > 0 ? 1 : 0;
    // Operator of the older etas and L transposed: M[k][i] = step k of the
    // lower solve of e_i with the latest update's etas hidden.
    std::vector<ld> M(size_t(m) * size_t(m), 0.0L);
    lu_eta_hide_last(&f.F->etas);
    for (int i = 0; i < m; ++i) {
      std::vector<ld> e(size_t(m), 0.0L);
      e[size_t(i)] = 1.0L;
      auto w = f.lower_ref(e);
      for (int k = 0; k < m; ++k) M[size_t(k) * size_t(m) + size_t(i)] = w[size_t(k)];
    }
    lu_eta_restore_last(&f.F->etas);
    lu_eta_view<V> last;
    lu_eta_last_view(&f.F->etas, &last);
    for (double sc : {1.0, -2.5, 0.0}) {
      for (int r : {0, m / 2, m - 1}) {
        std::vector<double> y(static_cast<size_t>(m));
        for (auto &v : y) v = f.unif(-1, 1);
        const std::vector<double> y0 = y;
        // A row spike held for r must not survive the call's use of its arrays.
        packedvec tmp{0, nullptr, nullptr};
        std::vector<int> ti(size_t(m) + 1);
        std::vector<double> tv(size_t(m) + 1);
        tmp.ind = ti.data();
        tmp.val = tv.data();
        lu_btran_unit_spike(f.F, &tmp, r, nullptr);
        const int etas_before = f.F->etas.etacount;
        lu_btran_unit_partial(f.F, y.data(), r, nullptr, sc);
        EXPECT_EQ(f.F->etas.etacount, etas_before) << "the hidden etas are restored";
        EXPECT_TRUE(f.scratch_clean());
        std::vector<ld> want(y0.begin(), y0.end());
        if (f.F->updates) {
          EXPECT_EQ(f.F->spike_pos, r) << "after updates the row spike is not touched";
          for (int i = 0; i < m; ++i)
            for (int e = 0; e < last.count; ++e)
              want[size_t(i)] += M[size_t(last.index[e]) * size_t(m) + size_t(i)] * ld(last.value[e]) * ld(sc);
        } else {
          EXPECT_EQ(f.F->spike_pos, -1);
          EXPECT_EQ(f.F->row_spike.count, 0);
          std::vector<double> er(size_t(m), 0.0);
          er[size_t(r)] = 1.0;
          auto row = f.btran_ref(er);
          for (int i = 0; i < m; ++i) want[size_t(i)] += ld(sc) * row[size_t(i)];
        }
        EXPECT_TRUE(near_ref(y, want, solve_rel<V>())) << "s " << sc << " r " << r;
        if (sc == 0.0) {
          EXPECT_EQ(y, y0) << "s = 0 changes nothing";
        }
      }
    }
  }
}
