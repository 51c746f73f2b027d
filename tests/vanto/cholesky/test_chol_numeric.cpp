// The numeric factorization: the dense kernels against naive loops, the
// pivot rules, the pivot ratio, the timing line, the engine's panels and
// schedule, and factor-and-solve on generated matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "chol_numeric_testutil.h"
#include "vanto/vanto.h"

namespace {

class CholNumeric : public ::testing::Test {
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
  VNTENVptr env = nullptr;
  cholfactor *f = nullptr;
  std::string results;
};

std::vector<double> randvec(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(n);
  for (double &x : v) x = u(rng);
  return v;
}

double rel_diff(const std::vector<double> &a, const std::vector<double> &b) {
  double d = 0, m = 1e-300;
  for (size_t i = 0; i < a.size(); ++i) {
    d = std::max(d, std::fabs(a[i] - b[i]));
    m = std::max(m, std::fabs(b[i]));
  }
  return d / m;
}

// Every kernel path against naive loops: the rectangle update at contiguous
// and scattered targets, the diagonal-block update and the triangular solve.
// Each shape's data and naive results are made once and given to every
// kernel setting.
TEST(CholKernels, AgreeWithNaiveLoops) {
  const int sizes[] = {1, 2, 3, 27, 28, 29, 55, 56, 57, 112};
  const int kernel_settings[] = {-1, 1, 2, 3};
  std::vector<double> buf(CHOL_BLOCKBUF), scratch(20000);
  for (int k : sizes)
    for (int c : sizes)
      for (int scattered : {0, 1}) {
        const int n = 31, a = k + (k % 2), w = scattered ? 2 * c + 1 : c;
        const auto S = randvec(size_t(n + c) * k, unsigned(k * 131 + c));
        const auto W = randvec(size_t(c) * a, unsigned(k * 7 + c * 3));
        std::vector<int32_t> rowoff(n), colpos(c);
        for (int r = 0; r < n; ++r) rowoff[size_t(r)] = scattered ? 2 * r + (r > 10) : r;
        for (int i = 0; i < c; ++i) colpos[size_t(i)] = scattered ? 2 * i + 1 : i;
        const int rows = rowoff[size_t(n - 1)] + 1;
        const auto T0 = randvec(size_t(rows) * w, 5u);
        auto ref = T0;
        for (int r = 0; r < n; ++r)
          for (int i = 0; i < c; ++i) {
            double s = 0;
            for (int l = 0; l < k; ++l) s += S[size_t(r * k + l)] * W[size_t(i * a + l)];
            ref[size_t(w * rowoff[size_t(r)] + colpos[size_t(i)])] += s;
          }
        // The triangle of c rows at the positions colpos within a panel of width w.
        const int tw = colpos[size_t(c - 1)] + 1;
        const auto P0 = randvec(size_t(tw) * (tw + 1) / 2, 9u);
        auto Pref = P0;
        for (int i = 0; i < c; ++i)
          for (int j = 0; j <= i; ++j) {
            double s = 0;
            for (int l = 0; l < k; ++l) s += S[size_t(i * k + l)] * W[size_t(j * a + l)];
            const int pi = colpos[size_t(i)], pj = colpos[size_t(j)];
            Pref[size_t(pi * (pi + 1) / 2 + pj)] += s;
          }
        for (int chol_kernels : kernel_settings) {
          SCOPED_TRACE(testing::Message()
                       << "CHOL_KERNELS=" << chol_kernels << " k=" << k << " c=" << c << " sc=" << scattered);
          const int kf = chol_kernel_flags(chol_kernels);
          auto T = T0;
          chol_update_rect(n, c, k, S.data(), W.data(), T.data(), a, w, rowoff.data(), colpos.data(), scratch.data(),
                           buf.data(), kf, nullptr);
          EXPECT_LT(rel_diff(T, ref), 1e-13);
          auto P = P0;
          chol_update_diag_block(c, k, S.data(), W.data(), a, P.data(), colpos.data(), scratch.data(), buf.data(), kf,
                                 nullptr);
          EXPECT_LT(rel_diff(P, Pref), 1e-13);
        }
      }
  // The triangular solve X·L^-T·D^-1, w = c, n = k rows; one zero inverse
  // pivot zeroes its column.
  for (int wdt : sizes)
    for (int n : {0, 1, 2, 29}) {
      auto P = randvec(size_t(wdt) * (wdt + 1) / 2, unsigned(wdt));
      for (double &x : P) x *= 0.1;
      auto dinv = randvec(size_t(wdt), 3u);
      for (double &x : dinv) x = 1.0 / (1.5 + x);
      if (wdt > 1) dinv[1] = 0.0;
      const auto X0 = randvec(size_t(n) * wdt, 4u);
      auto ref = X0;
      for (int r = 0; r < n; ++r) {
        std::vector<double> u(static_cast<size_t>(wdt));
        for (int c = 0; c < wdt; ++c) {
          double s = ref[size_t(r * wdt + c)];
          for (int q = 0; q < c; ++q) s -= u[size_t(q)] * P[size_t(c * (c + 1) / 2 + q)];
          u[size_t(c)] = s;
          ref[size_t(r * wdt + c)] = s * dinv[size_t(c)];
        }
      }
      for (int chol_kernels : kernel_settings) {
        SCOPED_TRACE(testing::Message() << "solve CHOL_KERNELS=" << chol_kernels << " w=" << wdt << " n=" << n);
        auto X = X0;
        chol_solve_rect(n, wdt, X.data(), P.data(), dinv.data(), scratch.data(), chol_kernel_flags(chol_kernels),
                        nullptr);
        EXPECT_LT(rel_diff(X, ref), 1e-13);
        if (wdt > 1) {
          for (int r = 0; r < n; ++r) EXPECT_EQ(X[size_t(r * wdt + 1)], 0.0);
        }
      }
    }
}

// The paired kernel takes even pieces with an even W stride; an odd piece
// or an odd stride goes to the scalar kernel.
TEST(CholKernels, OddPieceOrStrideFallsBackToScalar) {
  struct shape {
    int k, a;
    bool pairs, scalars;
  };
  const shape shapes[] = {{56, 56, true, false}, {57, 58, true, true}, {57, 57, false, true}, {29, 29, false, true}};
  std::vector<double> buf(CHOL_BLOCKBUF), scratch(20000);
  for (const shape &s : shapes) {
    const int n = 28, c = 28;
    const auto S = randvec(size_t(n) * s.k, 1u), W = randvec(size_t(c) * s.a, 2u);
    std::vector<int32_t> rowoff(n), colpos(c);
    for (int i = 0; i < n; ++i) rowoff[size_t(i)] = colpos[size_t(i)] = i;
    std::vector<double> T(size_t(n) * c, 0.0);
    const int used = chol_update_rect(n, c, s.k, S.data(), W.data(), T.data(), s.a, c, rowoff.data(), colpos.data(),
                                      scratch.data(), buf.data(), chol_kernel_flags(1), nullptr);
    EXPECT_EQ((used & CHOL_USED_PAIR) != 0, s.pairs) << s.k << " " << s.a;
    EXPECT_EQ((used & CHOL_USED_SCALAR) != 0, s.scalars) << s.k << " " << s.a;
  }
}

TEST(CholPivots, Rules) {
  struct rule_case {
    const char *name;
    double c, ajj;
    bool raise;
    double piv;
    int nneg, nzero;
  };
  const rule_case cases[] = {
      {"tiny in a panel reaching the dense block", 1e-20, 1.0, true, 2e-10, 0, 0},
      {"tiny elsewhere", 1e-20, 1.0, false, 0.0, 0, 1},
      {"exact zero", 0.0, 0.0, false, 0.0, 0, 1},
      {"negative", -1e-3, 1.0, false, -1e-3, 1, 0},
      {"slightly negative", -1e-7, 1.0, false, -1e-7, 0, 0},
      {"ordinary", 0.5, 1.0, false, 0.5, 0, 0},
  };
  for (const rule_case &t : cases) {
    cholpivstats st{1e75, 0, 0};
    EXPECT_EQ(chol_pivot_rule(t.c, t.ajj, t.raise, &st), t.piv) << t.name;
    EXPECT_EQ(st.nneg, t.nneg) << t.name;
    EXPECT_EQ(st.nzero, t.nzero) << t.name;
    EXPECT_EQ(st.minpivot, t.c) << t.name;
  }
}

// The regularised panel factor revives a zero pivot that meets an entry
// above 1e-6·(|a_ii| + 1), and zeroes the column below a smaller one.
TEST(CholPivots, RegularisedRevival) {
  struct revival_case {
    double below;
    double piv, l;
  };
  // Panel of width 1 over 2 rows: [a_00 = 0; a_10 = below].
  for (const revival_case &t : {revival_case{0.5, 1e-6, 0.5 / 1e-6}, revival_case{1e-7, 0.0, 0.0}}) {
    double T[2] = {0.0, t.below}, d[1] = {0.0}, dinv[1], work[4];
    cholpivstats st{1e75, 0, 0};
    chol_factor_panel_reg(2, 1, T, d, dinv, work, false, 0.0, 0, &st, nullptr);
    EXPECT_EQ(d[0], t.piv);
    EXPECT_EQ(T[0], t.piv);
    EXPECT_DOUBLE_EQ(T[1], t.l);
    EXPECT_EQ(st.nzero, 1);
  }
}

// A diagonal matrix as a column source.
struct diag_source {
  std::vector<double> d;
  const cholfactor *f;
  static void column(const void *src, int32_t j, double *dense, detclock *) {
    const auto *s = static_cast<const diag_source *>(src);
    dense[j] += s->d[size_t(s->f->perm[j])];
  }
};

TEST_F(CholNumeric, PivotRatioAndShift) {
  struct ratio_case {
    std::vector<double> d;
    int regularized;
    double shift, ratio;
    int nzero;
  };
  const ratio_case cases[] = {
      {{1, 2, 3}, 0, 0.0, 3.0, 0},
      {{5, 0, 2}, 0, 0.0, 2.5, 1},
      {{0, 0, 0}, 0, 0.0, 0.0, 3},
      // The pivot shift of hidden parameter 3031 reaches Q pivots only.
      {{1, 2, 3}, 1, 1e-8, (3 + 1e-8) / (1 + 1e-8), 0},
      {{1, 2, 3}, 0, 1e-8, 3.0, 0},
  };
  for (const ratio_case &t : cases) {
    env->bar->CHOL_PIVOT_SHIFT = t.shift;
    sym_matrix m(3);
    for (int i = 0; i < 3; ++i) m.add(i, i, 1.0);
    bar_free_factor(&f, nullptr);
    ASSERT_EQ(sym_factor_record(env, m, 1, &f), 0);
    diag_source src{t.d, f};
    cholrequest req{f, diag_source::column, &src, t.regularized, f->dim};
    ASSERT_EQ(bar_factor_numeric(&req, nullptr), 0);
    EXPECT_DOUBLE_EQ(f->pivratio, t.ratio);
    EXPECT_EQ(f->nzeropiv, t.nzero);
    if (t.regularized) {
      EXPECT_EQ(f->diag[f->iperm[0]], 1 + t.shift);
    }
  }
}

TEST_F(CholNumeric, TimingLineAtDisplayTwoOnly) {
  const sym_matrix m = grid_matrix(6, 0.1, 1);
  ASSERT_EQ(sym_factor_record(env, m, 1, &f), 0);
  sym_source src{&m, f};
  cholrequest req{f, sym_source::column, &src, 0, f->dim};
  for (int display : {1, 2}) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, display), 0);
    results.clear();
    ASSERT_EQ(bar_factor_numeric(&req, nullptr), 0);
    if (display == 1) {
      EXPECT_EQ(results, "");
    } else {
      EXPECT_EQ(results.rfind("       ", 0), 0u) << results;
      EXPECT_NE(results.find("s for iteration ("), std::string::npos) << results;
      EXPECT_NE(results.find(" Mflops for lin. solve)\n"), std::string::npos) << results;
    }
  }
}

// Factor and solve generated grids: residuals, one against two right-hand
// sides, every kernel choice, and a column of the factor.
TEST_F(CholNumeric, GridFactorAndSolve) {
  for (int side : {1, 5, 40}) {
    const sym_matrix m = grid_matrix(side, 1e-3, unsigned(side));
    bar_free_factor(&f, nullptr);
    ASSERT_EQ(sym_factor_record(env, m, 1, &f), 0);
    sym_source src{&m, f};
    cholrequest req{f, sym_source::column, &src, 0, f->dim};
    std::vector<double> first;
    for (int chol_kernels : {0, -1, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "side " << side << " CHOL_KERNELS=" << chol_kernels);
      f->engine->kflags = chol_kernel_flags(chol_kernels);
      ASSERT_EQ(bar_factor_numeric(&req, nullptr), 0);
      EXPECT_EQ(f->nzeropiv, 0);
      EXPECT_EQ(f->nnegpiv, 0);
      const auto b = randvec(size_t(m.n), 11u), b2 = randvec(size_t(m.n), 12u);
      auto x = b, y = b, y2 = b2;
      ldl_solve(f, x);
      EXPECT_LT(sym_residual(m, f, x, b), 1e-12);
      ASSERT_EQ(chol_forward_solve2(f, y.data(), y2.data(), nullptr), 0);
      for (int j = 0; j < m.n; ++j) {
        y[size_t(j)] /= f->diag[j];
        y2[size_t(j)] /= f->diag[j];
      }
      ASSERT_EQ(chol_backward_solve2(f, y.data(), y2.data(), nullptr), 0);
      EXPECT_EQ(y, x);
      auto x2 = b2;
      ldl_solve(f, x2);
      EXPECT_EQ(y2, x2);
      if (first.empty()) first = x;
      EXPECT_LT(rel_diff(x, first), 1e-12);
    }
    // The last column: one row, its pivot.
    int32_t cnt = 0;
    std::vector<int32_t> rows(size_t(m.n));
    std::vector<double> vals(size_t(m.n));
    chol_get_factor_column(f->engine, m.n - 1, &cnt, rows.data(), vals.data(), nullptr);
    EXPECT_EQ(cnt, 1);
    EXPECT_EQ(rows[0], m.n - 1);
    EXPECT_EQ(vals[0], f->diag[m.n - 1]);
  }
}

// Panels: a dense block of 300 columns is cut into pieces of the panel
// width (even, 24 to 112); each panel's source list holds every earlier
// panel; a small factor is one task.
TEST_F(CholNumeric, EnginePanelsAndSchedule) {
  sym_matrix m(300);
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j <= i; ++j) m.add(i, j, i == j ? 400.0 : 1.0 / (1 + i + j));
  ASSERT_EQ(sym_factor_record(env, m, 1, &f), 0);
  const cholengine *e = f->engine;
  ASSERT_NE(e, nullptr);
  // Chain of 300 columns: opcount / (3·Σ collen) / 2 = 33, made even.
  const int W = e->panelwidth;
  EXPECT_EQ(W, 32);
  int k = 0;
  for (int p = 0; p < 300; p = f->panelmap[p] + 1, ++k) {
    EXPECT_EQ(p, k * W);
    EXPECT_EQ(f->panelmap[p] - p + 1, std::min(W, 300 - p));
    EXPECT_EQ(f->srcbeg[p + 1] - f->srcbeg[p], k);
    for (int e2 = 0; e2 < k; ++e2) {
      EXPECT_EQ(f->srcpanel[f->srcbeg[p] + e2], e2 * W);
      EXPECT_EQ(f->srcpos[f->srcbeg[p] + e2], p - e2 * W);
    }
  }
  sym_source src{&m, f};
  cholrequest req{f, sym_source::column, &src, 0, f->dim};
  ASSERT_EQ(bar_factor_numeric(&req, nullptr), 0);
  auto x = randvec(300, 3u);
  const auto b = x;
  ldl_solve(f, x);
  EXPECT_LT(sym_residual(m, f, x, b), 1e-13);

  const sym_matrix small = grid_matrix(4, 1.0, 2);
  bar_free_factor(&f, nullptr);
  ASSERT_EQ(sym_factor_record(env, small, 4, &f), 0);
  EXPECT_EQ(f->engine->ntasks, 1);
  EXPECT_EQ(f->taskfirst[0], 0);
  EXPECT_EQ(f->taskend[0], 16);
}

}  // namespace

namespace {

// The columns of A·Θ·A' from a three-row matrix: against a naive product,
// all-ones columns like explicit ones, the bordered block of a dense column
// and the zero diagonal of a row left without sparse entries.
TEST(CholNormal, ColumnsOfTheNormalEquations) {
  // Columns: 0 = {r0: 2}, 1 = {r0: 1, r1: 1}, 2 = {r0: 1, r1: 3, r2: -1}.
  const std::vector<int64_t> beg = {0, 1, 3}, end = {1, 3, 6};
  const std::vector<int32_t> ind = {0, 0, 1, 0, 1, 2};
  const std::vector<double> val = {2, 1, 1, 1, 3, -1};
  const std::vector<int64_t> rowbeg = {0, 3, 5, 6};
  const std::vector<int32_t> rowcol = {0, 1, 2, 1, 2, 2};
  const std::vector<int64_t> rowpos = {0, 1, 3, 2, 4, 5};
  const std::vector<double> theta = {0.5, 2.0, 4.0, 0.1, 0.2, 0.0};  // columns, then rows
  const std::vector<int32_t> allones = {0, 1, 0}, mark = {0, 0, 1}, list = {2};
  // Block of the dense column 2: row i, ordinal 0, coefficient a_i2.
  const std::vector<int64_t> blockbeg = {0, 1, 2, 3, 3};
  const std::vector<int32_t> blockind = {0, 0, 0};
  const std::vector<double> blockval = {1, 3, -1};
  struct normal_case {
    const char *name;
    int k;
    const int32_t *ones, *mark;
    std::vector<std::vector<double>> cols;  // lower columns, rows 0 .. R + k - 1
  };
  // Rows of M: M00 = 0.5·4 + 2 + 4 + 0.1, M10 = 2 + 12, M20 = -4, M11 = 2 + 36 + 0.2, M21 = -12, M22 = 4.
  const normal_case cases[] = {
      {"all sparse", 0, nullptr, nullptr, {{8.1, 14, -4}, {0, 38.2, -12}, {0, 0, 4}}},
      {"all-ones flag", 0, allones.data(), nullptr, {{8.1, 14, -4}, {0, 38.2, -12}, {0, 0, 4}}},
      {"product-form dense column", 0, nullptr, mark.data(), {{4.1, 2, 0}, {0, 2.2, 0}, {0, 0, 0}}},
      {"bordered dense column", 1, nullptr, mark.data(),
       {{4.1, 2, 0, 1}, {0, 2.2, 0, 3}, {0, 0, 1e-8, -1}, {0, 0, 0, -0.25}}},
  };
  for (const normal_case &t : cases) {
    cholnormal src{3,           t.k,           3,          beg.data(),      end.data(),      ind.data(),
                   val.data(),  t.ones,        rowbeg.data(), rowcol.data(), rowpos.data(),  theta.data(),
                   t.mark,      blockbeg.data(), blockind.data(), blockval.data(), list.data()};
    const int N = 3 + t.k;
    for (int j = 0; j < N; ++j) {
      std::vector<double> dense(size_t(N), 0.0);
      chol_adat_column(&src, j, dense.data(), nullptr);
      for (int i = j; i < N; ++i) EXPECT_DOUBLE_EQ(dense[size_t(i)], t.cols[size_t(j)][size_t(i)]) << t.name << " " << i << "," << j;
    }
  }
  // Forming the sparse columns: counts 1, 2, 3 cost 2 + 6 + 12.
  cholview v{};
  v.nrows = 3;
  v.ncols = 3;
  v.matbeg = beg.data();
  v.matend = end.data();
  v.matind = ind.data();
  EXPECT_EQ(chol_adat_ops(&v, nullptr, nullptr), 20.0);
  EXPECT_EQ(chol_adat_ops(&v, mark.data(), nullptr), 8.0);
}

}  // namespace
