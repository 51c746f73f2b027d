// One basis change (a pivot with bound flips, and a bound flip of the
// entering variable) leaves the basic values, duals, reduced costs, row
// copy and factor equal to a recomputation from scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/err.h"
#include "lp/lpopt_dual.h"
#include "factor/lu_solve.h"
#include "simplex/spx_basis_change.h"
#include "bias_testutil.h"
#include "simplex/spx_bias.h"
#include "spx_lp_testutil.h"

namespace {

struct State {
  std::vector<double> xb, y, d, g;
};

// From scratch: x_B = B^-1 (b - N x_N), y = B^-T c_B, d signed.
State recompute(spx_testlp &t) {
  const int m = t.m(), n = t.nvars();
  State s;
  s.xb.assign(size_t(m), 0.0);
  for (int i = 0; i < m; ++i) s.xb[size_t(i)] = t.lp->lpdata->rhs[i];
  for (int j = 0; j < n; ++j) {
    if (!t.present(j) || t.status()[j] == 1) continue;
    double lb, ub;
    spx_var_bounds(t.lp, j, &lb, &ub);
    double v = t.status()[j] == 2 ? ub : lb;
    auto c = t.column(j);
    for (int i = 0; i < m; ++i) s.xb[size_t(i)] -= c[size_t(i)] * v;
  }
  lu_visit(t.lp->factor, [&](auto *F) { lu_ftran_dense(F, s.xb.data(), s.xb.data(), nullptr); });
  s.g.assign(size_t(n), 0.0);
  for (int p = 0; p < m; ++p) {
    const int k = t.lp->soln->basishead[p];
    t.lp->soln->bcost[p] = k < t.ns() ? t.lp->lpdata->obj[k] : 0.0;  // logicals cost nothing
  }
  for (int j = 0; j < n; ++j) {
    double c = j < t.ns() ? t.lp->lpdata->obj[j] : 0.0;
    s.g[size_t(j)] = t.status()[j] == 1 ? 1e37 : (t.status()[j] == 2 ? -c : c);
  }
  s.y.assign(size_t(m), 0.0);
  s.d.assign(size_t(n), 0.0);
  EXPECT_EQ(spx_compute_duals_and_djs(t.env, t.lp, s.y.data(), s.d.data(), s.g.data(), t.clock()), 0);
  return s;
}

void expect_near(const std::vector<double> &a, const std::vector<double> &b, const char *what) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9 * (1 + std::fabs(b[i]))) << what << " " << i;
}

struct ChangeFixture {
  spx_testlp t;
  packedvec rho{};
  workvec alpha{}, col{};
  State s;
  ChangeFixture(unsigned seed) {
    const int m = 12, n = 25, diag = 8;
    std::vector<double> obj(static_cast<size_t>(n));
    std::mt19937 rng(seed);
    for (auto &c : obj) c = double(int(rng() % 9u)) - 4.0;
    t.load(m, spx_random_columns(m, n, 4, diag, seed), "L", obj);
    for (int j = 0; j < t.ns(); ++j) t.status()[j] = (rng() % 2) ? 2 : 0;
    std::vector<int> head;
    for (int p = 0; p < m; ++p) head.push_back(p < diag ? p : t.ns() + p);
    t.set_head(head);
    EXPECT_EQ(t.factor(), 0);
    EXPECT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
    EXPECT_EQ(util_pvec_create(&rho, m), 0);
    EXPECT_EQ(util_workvec_create(&alpha, t.nvars()), 0);
    EXPECT_EQ(util_workvec_create(&col, m), 0);
    s = recompute(t);
  }
  ~ChangeFixture() {
    util_pvec_free(&rho);
    util_workvec_free(&alpha);
    util_workvec_free(&col);
  }
  void solve_column(int q) {
    packedvec a{};
    std::vector<int> ind;
    std::vector<double> val;
    auto c = t.column(q);
    for (int i = 0; i < t.m(); ++i)
      if (c[size_t(i)] != 0) ind.push_back(i), val.push_back(c[size_t(i)]);
    a.len = int(ind.size());
    a.ind = ind.data();
    a.val = val.data();
    util_workvec_clear(&col, nullptr);
    lu_visit(t.lp->factor, [&](auto *F) { lu_ftran_spike(F, &col, &a, nullptr); });
  }
  // Row r of B^-1 and its pivot row into rho and alpha; a nonbasic
  // variable with |alpha_j| > 0.5 to enter, or -1.
  int pick_entering(int r) {
    lu_visit(t.lp->factor, [&](auto *F) { lu_btran_unit(F, &rho, r, nullptr); });
    util_workvec_clear(&alpha, nullptr);
    spx_compute_pivot_row(&alpha, &rho, t.lp->rowcopy, t.status(), nullptr, t.clock());
    for (int k = 0; k < alpha.count; ++k) {
      const int j = alpha.ind[k];
      if (t.status()[j] != 1 && t.present(j) && std::fabs(alpha.val[j]) > 0.5) return j;
    }
    return -1;
  }
  // Everything equals a recomputation, and B^-1 applied to each basic
  // column gives its unit vector.
  void check() {
    State now = recompute(t);
    expect_near(s.xb, now.xb, "x_B");
    expect_near(s.y, now.y, "y");
    for (int j = 0; j < t.nvars(); ++j) {
      if (!t.present(j) || t.status()[j] == 1) continue;
      EXPECT_NEAR(s.d[size_t(j)], now.d[size_t(j)], 1e-9) << "d " << j;
    }
    auto rows = [](const rowcopy *rc) {
      std::vector<std::vector<std::pair<int, double>>> out(size_t(rc->m));
      for (int i = 0; i < rc->m; ++i) {
        for (int64_t e = rc->rowbeg[i]; e < rc->rowend[i]; ++e) out[size_t(i)].push_back({rc->colind[e], rc->val[e]});
        std::sort(out[size_t(i)].begin(), out[size_t(i)].end());
      }
      return out;
    };
    auto updated = rows(t.lp->rowcopy);
    spx_rowcopy_invalidate(t.lp);
    ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
    EXPECT_EQ(updated, rows(t.lp->rowcopy));
    for (int p = 0; p < t.m(); ++p) {
      solve_column(t.lp->soln->basishead[p]);
      for (int i = 0; i < t.m(); ++i) EXPECT_NEAR(col.val[i], i == p ? 1.0 : 0.0, 1e-10);
    }
  }
};

}  // namespace

TEST(SpxChange, PivotWithFlipsMatchesRecomputation) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    ChangeFixture f(seed);
    spx_testlp &t = f.t;
    const int r = int(seed % 8u);
    lu_visit(t.lp->factor, [&](auto *F) { lu_btran_unit(F, &f.rho, r, nullptr); });
    spx_compute_pivot_row(&f.alpha, &f.rho, t.lp->rowcopy, t.status(), nullptr, t.clock());
    int q = -1;
    for (int k = 0; k < f.alpha.count && q < 0; ++k)
      if (f.alpha.ind[k] < t.ns() && std::fabs(f.alpha.val[f.alpha.ind[k]]) > 0.1) q = f.alpha.ind[k];
    ASSERT_GE(q, 0);
    std::vector<int> fl;
    for (int j = 0; j < t.ns() && fl.size() < 2; ++j)
      if (j != q && t.status()[j] != 1) fl.push_back(j);
    std::vector<double> fv(fl.size(), 0.0);
    packedvec flips{int(fl.size()), fl.data(), fv.data()};
    f.solve_column(q);
    spx_change_data data{f.s.xb.data(), f.s.y.data(), f.s.d.data()};
    ASSERT_EQ(spx_change_basis(t.env, t.lp, r, 2, q, &flips, &f.col, &f.rho, &f.alpha, data), 0);
    EXPECT_EQ(t.lp->soln->basishead[r], q);
    f.check();
  }
}

TEST(SpxChange, BoundFlipLeavesFactorAlone) {
  ChangeFixture f(7);
  spx_testlp &t = f.t;
  int q = -1;
  for (int j = 0; j < t.ns() && q < 0; ++j)
    if (t.status()[j] != 1) q = j;
  f.solve_column(q);
  const void *factor = t.lp->factor;
  spx_change_data data{f.s.xb.data(), f.s.y.data(), f.s.d.data()};
  ASSERT_EQ(spx_change_basis(t.env, t.lp, -1, 2 - t.status()[q], q, nullptr, &f.col, nullptr, nullptr, data), 0);
  EXPECT_EQ(t.lp->factor, factor);
  f.check();
}

TEST(SpxChange, ExactZeroPivotIsRefused) {
  ChangeFixture f(3);
  spx_testlp &t = f.t;
  int q = -1;
  for (int j = 0; j < t.ns() && q < 0; ++j)
    if (t.status()[j] != 1) q = j;
  f.solve_column(q);
  const int r = 2;
  f.col.val[r] = 0.0;
  std::vector<int> head(t.lp->soln->basishead, t.lp->soln->basishead + t.m());
  std::vector<int32_t> st(t.status(), t.status() + t.nvars());
  spx_change_data data{f.s.xb.data(), f.s.y.data(), f.s.d.data()};
  EXPECT_EQ(spx_change_basis(t.env, t.lp, r, 0, q, nullptr, &f.col, &f.rho, &f.alpha, data), ERR_PIVOT_REFUSED);
  EXPECT_EQ(std::vector<int>(t.lp->soln->basishead, t.lp->soln->basishead + t.m()), head);
  EXPECT_EQ(std::vector<int32_t>(t.status(), t.status() + t.nvars()), st);
}

// A run of pivots through the factor update: the factor keeps its updates
// (no refactorization on a small basis), and after every pivot its solves
// equal those of a fresh factorization of the same basis.
TEST(SpxChange, PivotSequenceKeepsFactorInStep) {
  ChangeFixture f(11);
  spx_testlp &t = f.t;
  std::mt19937 rng(5);
  int done = 0;
  for (int it = 0; it < 40 && done < 12; ++it) {
    const int r = int(rng() % unsigned(t.m()));
    const int q = f.pick_entering(r);
    if (q < 0) continue;
    f.solve_column(q);
    spx_change_data data{f.s.xb.data(), f.s.y.data(), f.s.d.data()};
    spx_change_info info;
    // A structural column may leave at either bound, a slack at its lower.
    const int leavestat = t.lp->soln->basishead[r] < t.ns() ? int(rng() % 2u) * 2 : 0;
    ASSERT_EQ(spx_change_basis(t.env, t.lp, r, leavestat, q, nullptr, &f.col, &f.rho, &f.alpha, data, &info), 0);
    EXPECT_EQ(info.refactored, 0);
    ++done;
    EXPECT_EQ(lu_visit(t.lp->factor, [](auto *F) { return F->updates; }), done);
    f.check();
  }
  ASSERT_GE(done, 8);
  // The updated factor against a fresh one on a random right-hand side.
  std::vector<double> b(size_t(t.m()));
  for (auto &v : b) v = double(int(rng() % 17u)) - 8.0;
  auto solves = [&]() {
    std::vector<double> x = b, y = b;
    lu_visit(t.lp->factor, [&](auto *F) {
      lu_ftran_dense(F, x.data(), x.data(), nullptr);
      lu_btran_dense(F, y.data(), y.data(), nullptr);
    });
    return std::make_pair(x, y);
  };
  auto updated = solves();
  ASSERT_EQ(spx_refactor(t.env, t.lp), 0);
  EXPECT_EQ(lu_visit(t.lp->factor, [](auto *F) { return F->updates; }), 0);
  auto fresh = solves();
  expect_near(updated.first, fresh.first, "ftran");
  expect_near(updated.second, fresh.second, "btran");
}

// When the update declines (here: the update limit is reached) the factor
// is rebuilt inside the basis change and the basic values are solved
// afresh, flips included.
TEST(SpxChange, DeclinedUpdateRefactorsAndSolvesValues) {
  ChangeFixture f(13);
  spx_testlp &t = f.t;
  lu_visit(t.lp->factor, [](auto *F) { F->etas.etamax = 1; });
  std::mt19937 rng(3);
  int rebuilt = 0, pivots = 0;
  for (int it = 0; it < 40 && rebuilt < 2; ++it) {
    const int r = int(rng() % unsigned(t.m()));
    const int q = f.pick_entering(r);
    if (q < 0) continue;
    std::vector<int> fl;
    for (int j = 0; j < t.ns() && fl.empty(); ++j)
      if (j != q && t.status()[j] != 1 && std::fabs(f.alpha.val[j]) == 0) fl.push_back(j);
    std::vector<double> fv(fl.size(), 0.0);
    packedvec flips{int(fl.size()), fl.data(), fv.data()};
    f.solve_column(q);
    spx_change_data data{f.s.xb.data(), f.s.y.data(), f.s.d.data()};
    spx_change_info info;
    ASSERT_EQ(spx_change_basis(t.env, t.lp, r, 0, q, &flips, &f.col, &f.rho, &f.alpha, data, &info), 0);
    ++pivots;
    rebuilt += info.refactored;
    EXPECT_EQ(info.refactored, lu_visit(t.lp->factor, [](auto *F) { return F->updates == 0 ? 1 : 0; }));
    f.check();
    lu_visit(t.lp->factor, [](auto *F) { F->etas.etamax = 1; });
  }
  EXPECT_EQ(rebuilt, 2);
  EXPECT_GE(pivots, 3);
}

// The dual signed-cost array follows the statuses a basis change sets, and
// dropped rows are priced again before a factorization.
TEST(SpxChange, PriceEntriesFollowStatuses) {
  ChangeFixture f(5);
  spx_testlp &t = f.t;
  ASSERT_EQ(lpopt_dual_state_init(t.env, t.lp), 0);
  spx_dual_load_ratio_values(t.lp, t.clock());
  EXPECT_EQ(t.lp->dual->loaded, 1);
  const double *g = spx_dual_signed_costs(t.lp);
  auto expected = [&](int j) {
    const int s = t.status()[j];
    if (s == 1) return 1e37;
    const double c = j < t.ns() ? t.lp->lpdata->obj[j] : 0.0;
    return s == 2 ? -c : c;
  };
  auto all_match = [&]() {
    for (int j = 0; j < t.nvars(); ++j)
      if (t.present(j) && g[j] != expected(j)) return false;
    return true;
  };
  EXPECT_TRUE(all_match());
  // A bound flip and a pivot with a flip.
  int q = -1;
  for (int j = 0; j < t.ns() && q < 0; ++j)
    if (t.status()[j] != 1) q = j;
  f.solve_column(q);
  spx_change_data data{f.s.xb.data(), f.s.y.data(), f.s.d.data()};
  ASSERT_EQ(spx_change_basis(t.env, t.lp, -1, 2 - t.status()[q], q, nullptr, &f.col, nullptr, nullptr, data), 0);
  EXPECT_TRUE(all_match());
  const int r = 1;
  lu_visit(t.lp->factor, [&](auto *F) { lu_btran_unit(F, &f.rho, r, nullptr); });
  spx_compute_pivot_row(&f.alpha, &f.rho, t.lp->rowcopy, t.status(), nullptr, t.clock());
  q = -1;
  for (int k = 0; k < f.alpha.count && q < 0; ++k)
    if (std::fabs(f.alpha.val[f.alpha.ind[k]]) > 0.1) q = f.alpha.ind[k];
  ASSERT_GE(q, 0);
  std::vector<int> fl;
  for (int j = 0; j < t.ns() && fl.empty(); ++j)
    if (j != q && t.status()[j] != 1) fl.push_back(j);
  std::vector<double> fv(fl.size(), 0.0);
  packedvec flips{int(fl.size()), fl.data(), fv.data()};
  f.solve_column(q);
  ASSERT_EQ(spx_change_basis(t.env, t.lp, r, 0, q, &flips, &f.col, &f.rho, &f.alpha, data), 0);
  EXPECT_TRUE(all_match());
  f.check();
  // The flip correction borrowed the dual record's marks and row vector:
  // both are zero again, as the dual loop's next step expects.
  const dualstate *ds = t.lp->dual;
  const int nw = std::max(ds->nrows, ds->nvars);
  EXPECT_TRUE(std::all_of(ds->iwork, ds->iwork + nw, [](int32_t v) { return v == 0; }));
  EXPECT_TRUE(std::all_of(ds->rowvec.val, ds->rowvec.val + ds->nrows, [](double v) { return v == 0.0; }));
  EXPECT_EQ(ds->rowvec.count, 0);
  // Dropped rows come back.
  t.lp->dual->rowmark[3] = DUAL_ROW_TRIED;
  t.lp->dual->rowmark[4] = DUAL_ROW_FIXED;
  t.lp->dual->ntried = 1;
  spx_refresh_marked_columns(t.lp, t.clock());
  EXPECT_EQ(t.lp->dual->rowmark[3], 0);
  EXPECT_EQ(t.lp->dual->rowmark[4], DUAL_ROW_FIXED);
  EXPECT_EQ(t.lp->dual->ntried, 0);
}

// With a dual state the engine keeps its fill-bias weights with the factor
// whoever changes the basis: a factorization reads them from the new factor,
// an update moves the positions of the entering column (the leaving
// position counts the row solve's nonzeros), a factor rebuilt inside the
// basis change reads them all anew.
TEST(SpxChange, DualBiasWeightsFollowTheFactor) {
  ChangeFixture f(13);
  spx_testlp &t = f.t;
  ASSERT_EQ(lpopt_dual_state_init(t.env, t.lp), 0);
  biasweights *b = t.lp->dual->bias;
  // A problem this small starts with the bias off.
  spx_bias_set_mode(b, BIAS_ENABLED, t.clock());
  ASSERT_EQ(spx_refactor(t.env, t.lp), 0);
  EXPECT_EQ(b->mode, BIAS_DUAL);
  EXPECT_EQ(bias_mismatches(t.lp), 0);
  std::mt19937 rng(3);
  int updates = 0, rebuilt = 0;
  for (int it = 0; it < 60 && rebuilt == 0; ++it) {
    const int r = int(rng() % unsigned(t.m()));
    const int q = f.pick_entering(r);
    if (q < 0) continue;
    const int oldlen = int(b->lengths[r]);
    std::vector<double> before(b->counts, b->counts + t.m());
    f.solve_column(q);
    // After a few updates the next change is declined and rebuilds the factor.
    if (updates >= 4) lu_visit(t.lp->factor, [](auto *F) { F->etas.etamax = 1; });
    spx_change_data data{f.s.xb.data(), f.s.y.data(), f.s.d.data()};
    spx_change_info info;
    ASSERT_EQ(spx_change_basis(t.env, t.lp, r, 0, q, nullptr, &f.col, &f.rho, &f.alpha, data, &info), 0);
    if (info.refactored) {
      ++rebuilt;
      std::vector<double> counts(b->counts, b->counts + t.m());
      spx_bias_after_factor_dual(b, t.lp, t.clock());
      EXPECT_EQ(counts, std::vector<double>(b->counts, b->counts + t.m()));
      // A record left from before the change would not pass.
      EXPECT_TRUE(before != counts || oldlen != int(b->lengths[r]));
    } else {
      ++updates;
      EXPECT_EQ(b->counts[r], double(f.rho.len));
    }
    EXPECT_EQ(b->mode, BIAS_DUAL);
    EXPECT_EQ(bias_mismatches(t.lp), 0) << "pivot " << it;
  }
  EXPECT_GE(updates, 4);
  EXPECT_EQ(rebuilt, 1);
}

// A factorization that has to raise the Markowitz threshold (here to
// repair a singular basis) marks numerical trouble on the dual state's
// bias record before reading the weights, with the caller's threshold or
// the parameter's.
TEST(SpxChange, RaisedThresholdMarksDualBiasTrouble) {
  struct raise_case {
    bool singular, own;
    int mode;
  } cases[] = {{false, false, BIAS_DUAL}, {true, false, BIAS_DUAL_TROUBLE}, {true, true, BIAS_DUAL_TROUBLE}};
  for (const raise_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "singular " << c.singular << ", own threshold " << c.own);
    spx_testlp t;
    // Columns 0 and 1 are parallel.
    t.load(3, {{{0, 1.0}, {1, 1.0}}, {{0, 2.0}, {1, 2.0}}, {{2, 1.0}}}, "L");
    t.set_head({t.ns(), t.ns() + 1, t.ns() + 2});
    ASSERT_EQ(t.factor(), 0);
    ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
    ASSERT_EQ(lpopt_dual_state_init(t.env, t.lp), 0);
    biasweights *b = t.lp->dual->bias;
    spx_bias_set_mode(b, BIAS_ENABLED, t.clock());
    if (c.singular) {
      t.status()[t.ns()] = t.status()[t.ns() + 1] = 0;
      t.set_head({0, 1, t.ns() + 2});
    }
    double markowitz = 0.01;
    int repaired = -1;
    ASSERT_EQ(spx_refactor(t.env, t.lp, c.own ? nullptr : &markowitz, 1e-13, &repaired), 0);
    EXPECT_EQ(repaired, c.singular ? 1 : 0);
    if (!c.own) {
      EXPECT_EQ(markowitz > 0.01, c.singular);
    }
    EXPECT_EQ(b->mode, c.mode);
    EXPECT_EQ(bias_mismatches(t.lp), 0);
  }
}
