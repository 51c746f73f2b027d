// Primal pricing: each kind's choice against brute force, the acceptance
// test and its fallback, partial-pricing targets and sections, devex
// resets, steepest-edge norms (initial and after updates) against
// recomputation, and the reduced-cost and dual updates after pivots.
#include <cstring>
#include <functional>

#include "base/mem.h"
#include "spx_pprice_testutil.h"

namespace {

// Records of the kinds that work on a full vector of reduced costs.
int setup_kind(pprice_fixture &f, int kind) {
  f.ps()->kind = kind;
  switch (kind) {
    case PPRICE_FULL:
      return spx_primal_full_setup(f.env, f.lp);
    case PPRICE_DEVEX:
      return spx_devex_setup(f.env, f.lp);
    default:
      return spx_pse_setup(f.env, f.lp);
  }
}

// The most attractive eligible variable of a price rule (smallest value of
// key(j) among variables with d_j < 0), -1 when none.
int brute_force(pprice_fixture &f, const std::function<double(int)> &key) {
  int best = -1;
  double bv = 0.0;
  for (int j = 0; j < f.nv(); ++j) {
    const double d = f.lp->soln->dj[j];
    if (f.status()[j] == VSTAT_BASIC || f.lp->work->colclass[j] != 0 || !(d < 0)) continue;
    const double k = key(j);
    if (best < 0 || k < bv) bv = k, best = j;
  }
  return best;
}

}  // namespace

// Full, devex and steepest-edge pricing choose what a scan of their price
// rule chooses, with arbitrary weights and some excluded columns.
TEST(PrimalPricing, EachKindChoosesTheBruteForceCandidate) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    for (int kind : {PPRICE_FULL, PPRICE_DEVEX, PPRICE_PSE}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << " kind " << kind);
      pprice_fixture f(12, 30, 6, seed);
      ASSERT_EQ(setup_kind(f, kind), 0);
      std::uniform_real_distribution<double> w(0.5, 4.0);
      std::vector<double> weight(static_cast<size_t>(f.nvars()), 1.0);
      if (kind == PPRICE_DEVEX)
        for (int j = 0; j < f.nvars(); ++j) f.ps()->devex->w[j] = weight[size_t(j)] = w(f.rng);
      if (kind == PPRICE_PSE)
        for (int j = 0; j < f.nvars(); ++j) f.ps()->pse->gamma[j] = weight[size_t(j)] = w(f.rng);
      double *d = f.lp->soln->dj;
      for (int j = 0; j < f.ns(); j += 7) {
        f.lp->work->colclass[j] = 33;
        // Full pricing sees an excluded column through its pricing cost.
        if (kind == PPRICE_FULL) d[j] = 1e37;
      }
      spx_primal_pricing_restart(f.ps());
      const int want = brute_force(f, [&](int j) {
        return kind == PPRICE_PSE ? d[j] * std::fabs(d[j]) / weight[size_t(j)] : d[j] / weight[size_t(j)];
      });
      int j = -2;
      const int got = spx_primal_price(f.ps(), f.lp, &j, f.clock());
      EXPECT_EQ(got, want >= 0 ? 1 : 0);
      EXPECT_EQ(j, want);
    }
  }
}

// A candidate whose exact reduced cost no longer improves by more than
// 0.9999999999999 tol is rejected; the kinds with full reduced costs then
// take the most negative stored one below -tol.
TEST(PrimalPricing, AcceptanceTestAndFallback) {
  for (int kind : {PPRICE_FULL, PPRICE_DEVEX, PPRICE_PSE}) {
    SCOPED_TRACE(kind);
    pprice_fixture f(10, 20, 5, 7, 0.0);
    ASSERT_EQ(setup_kind(f, kind), 0);
    double *d = f.lp->soln->dj;
    // A nonbasic slack of row i has the exact reduced cost -coef * y_i.
    const int s = f.ns() + 2;
    ASSERT_NE(f.status()[s], VSTAT_BASIC);
    const double tol = f.ps()->opttol, coef = f.lp->lpdata->slackcoef[2];
    struct acc_case {
      double exact;
      bool accepted;
    };
    for (const acc_case &t : {acc_case{-0.99999 * tol, false}, acc_case{-tol, true}, acc_case{-2 * tol, true}}) {
      f.refresh();
      f.lp->soln->pi[2] = -t.exact / coef;
      d[s] = -1e6;  // stale: the most attractive by far
      spx_primal_pricing_restart(f.ps());
      int j = -1;
      ASSERT_EQ(spx_primal_price(f.ps(), f.lp, &j, f.clock()), 1) << t.exact;
      if (t.accepted) {
        EXPECT_EQ(j, s);
      } else {
        int want = -1;
        for (int k = 0; k < f.nv(); ++k)
          if (d[k] < -tol && (want < 0 || d[k] < d[want])) want = k;
        EXPECT_EQ(j, want);
        EXPECT_NE(j, s);
      }
      EXPECT_NEAR(d[s], t.exact, 1e-15) << "the exact value is stored";
    }
  }
}

// Free variables come first: one with |d| > 1e-5 is taken without the
// selector, a smaller one only when nothing below -tol remains.
TEST(PrimalPricing, FreeVariablesFirst) {
  pprice_fixture f(10, 20, 5, 3, 0.0);
  const int q = 15;
  f.status()[q] = VSTAT_FREE;
  f.refresh();
  ASSERT_EQ(setup_kind(f, PPRICE_DEVEX), 0);
  double *d = f.lp->soln->dj;
  int j = -1;
  d[q] = 2e-5;  // improving by moving down
  EXPECT_EQ(spx_devex_price(f.ps()->devex, f.lp, f.lp->work->colclass, &j, f.clock(), 1e-6), 1);
  EXPECT_EQ(j, q);
  d[q] = 5e-6;
  spx_devex_price(f.ps()->devex, f.lp, f.lp->work->colclass, &j, f.clock(), 1e-6);
  EXPECT_NE(j, q);
  for (int k = 0; k < f.nv(); ++k)
    if (k != q && d[k] < 0) d[k] = 1.0;
  spx_devex_restart(f.ps()->devex);
  spx_devex_price(f.ps()->devex, f.lp, f.lp->work->colclass, &j, f.clock(), 1e-6);
  EXPECT_EQ(j, q);
  f.status()[q] = VSTAT_LOWER;  // leaves the free list
  spx_devex_restart(f.ps()->devex);
  spx_devex_price(f.ps()->devex, f.lp, f.lp->work->colclass, &j, f.clock(), 1e-6);
  EXPECT_EQ(f.ps()->devex->c.nfree, 0);
}

// A kind outside -1..4 selects no record; every setup frees the others and
// points the candidate list into its own record.
TEST(PrimalPricing, DispatchAndRecordLifetime) {
  pprice_fixture f(10, 20, 5, 4);
  ASSERT_EQ(spx_partial_setup(f.env, f.lp), 0);
  EXPECT_EQ(f.ps()->candlist, f.ps()->partial->cand);
  ASSERT_EQ(setup_kind(f, PPRICE_DEVEX), 0);
  EXPECT_EQ(f.ps()->partial, nullptr);
  EXPECT_EQ(f.ps()->candlist, f.ps()->devex->c.cand);
  EXPECT_EQ(f.ps()->ncand, 5);
  ASSERT_EQ(setup_kind(f, PPRICE_FULL), 0);
  EXPECT_EQ(f.ps()->devex, nullptr);
  f.ps()->kind = 5;
  int j = 7;
  EXPECT_EQ(spx_primal_price(f.ps(), f.lp, &j, f.clock()), 0);
  EXPECT_EQ(j, -1);
  EXPECT_EQ(spx_primal_pricing_update(f.ps(), 1, 0, 2, 0, nullptr, 1.0, 0, 0, f.lp, f.lp->soln->pi, nullptr,
                                      f.lp->soln->dj, nullptr, f.clock()),
            1) << "the full record's vector still serves";
  spx_primal_full_free(f.lp);
  EXPECT_EQ(f.ps()->candlist, nullptr);
  EXPECT_EQ(f.ps()->ncand, 0);
  // A second init reuses the record and frees the pricing.
  ASSERT_EQ(setup_kind(f, PPRICE_PSE), 0);
  primalstate *before = f.ps();
  ASSERT_EQ(lpopt_primal_state_init(f.env, f.lp), 0);
  EXPECT_EQ(f.ps(), before);
  EXPECT_EQ(f.ps()->pse, nullptr);
  EXPECT_EQ(f.ps()->candlist, nullptr);
  EXPECT_EQ(f.ps()->reprice, PRIMAL_REPRICE);
  lpopt_primal_state_free(f.lp);
  EXPECT_EQ(f.lp->primal, nullptr);
  lpopt_primal_state_free(f.lp);  // nothing to free
}

// Every allocation of the state and of each record can fail: 1001, and
// the problem holds no half-built record.
TEST(PrimalPricing, OutOfMemory) {
  for (int what = 0; what < 5; ++what) {
    int failures = 0;
    for (int k = 1; k <= 8; ++k) {
      pprice_fixture f(6, 10, 3, 9);
      if (what == 0) lpopt_primal_state_free(f.lp);
      mem_test_fail_at(k);
      int st = 0;
      switch (what) {
        case 0: st = lpopt_primal_state_init(f.env, f.lp); break;
        case 1: st = spx_partial_setup(f.env, f.lp); break;
        case 2: st = setup_kind(f, PPRICE_FULL); break;
        case 3: st = setup_kind(f, PPRICE_DEVEX); break;
        default: f.ps()->kind = PPRICE_PSE_FRAMEWORK; st = spx_pse_setup(f.env, f.lp); break;
      }
      mem_test_fail_at(0);
      ASSERT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << what << " " << k << " " << st;
      if (st == 0) continue;
      ++failures;
      if (what == 0) {
        EXPECT_EQ(f.lp->primal, nullptr);
      } else {
        EXPECT_TRUE(!f.ps()->partial && !f.ps()->full && !f.ps()->devex && !f.ps()->pse) << what << " " << k;
        EXPECT_EQ(f.ps()->candlist, nullptr);
      }
    }
    EXPECT_GE(failures, 1) << what;
  }
}

// ---- partial pricing ----

TEST(PartialPricing, SectionTargets) {
  struct target_case {
    int n, m, p, want;
  };
  const target_case tc[] = {
      {300, 100, 0, 10},  {50000, 100, 0, 35}, {99, 10, 0, 5},     {4999, 1000, 0, 30}, {5000, 1000, 0, 60},
      {999, 10, 0, 5},    {1000, 10, 0, 10},   {199999, 10, 0, 55}, {200000, 10, 0, 60}, {20, 5, 7, 7},
      {20, 5, 100, 25},   {20, 5, 1, 1},
  };
  for (const auto &t : tc) EXPECT_EQ(spx_partial_target(t.n, t.m, t.p), t.want) << t.n << " " << t.m << " " << t.p;
  pprice_fixture f(100, 300, 10, 5);
  ASSERT_EQ(spx_partial_setup(f.env, f.lp), 0);
  EXPECT_EQ(f.ps()->partial->target, 10);
  EXPECT_EQ(f.ps()->partial->stride, 30);
  EXPECT_EQ(f.ps()->partial->keep, 10);
}

// With a target that the candidates never exceed, every section is scanned
// and the choice is the smallest key over all variables; each such call
// lowers the target by one, never below 2.
TEST(PartialPricing, FullScanChoosesTheSmallestKeyAndLowersTheTarget) {
  for (unsigned seed = 1; seed <= 5; ++seed) {
    pprice_fixture f(8, 40, 4, seed);
    VNTsetintparam(f.env, VNT_PARAM_PRICELIM, 1000);
    ASSERT_EQ(spx_partial_setup(f.env, f.lp), 0);
    partialprice *pp = f.ps()->partial;
    std::copy(f.cost.begin(), f.cost.begin() + f.ns(), pp->cost);
    pp->target = 60;  // more than there are variables
    const std::vector<double> y = f.ref_duals();
    int want = -1;
    double best = 0;
    for (int j = 0; j < f.nv(); ++j) {
      if (f.status()[j] == VSTAT_BASIC) continue;
      const double d = f.ref_rc(j, y);  // signed: negative improves
      if (d < -1e-6 && (want < 0 || d < best)) best = d, want = j;
    }
    int j = -1;
    ASSERT_EQ(spx_primal_price(f.ps(), f.lp, &j, f.clock()), 1);
    EXPECT_EQ(j, want);
    EXPECT_NEAR(f.lp->soln->dj[j], best, 1e-12);
    EXPECT_EQ(pp->target, 59);
    pp->target = 2;
    spx_partial_price(pp, f.lp, f.lp->work->colclass, &j, f.clock(), 1e-6);
    EXPECT_EQ(pp->target, 2);
  }
}

// A free variable with |d| above 1e-5 has a key below -1e10 and is chosen
// before every variable at a bound.
TEST(PartialPricing, FreeVariableKey) {
  pprice_fixture f(8, 40, 4, 2, 0.0);
  VNTsetintparam(f.env, VNT_PARAM_PRICELIM, 1000);
  ASSERT_EQ(spx_partial_setup(f.env, f.lp), 0);
  partialprice *pp = f.ps()->partial;
  const int q = 30;
  f.status()[q] = VSTAT_FREE;
  // Costs only on q: every other reduced cost is -y.a_j with y = 0.
  std::fill(pp->cost, pp->cost + f.ns(), 0.0);
  std::fill(f.lp->soln->pi, f.lp->soln->pi + f.m(), 0.0);
  for (int j = 0; j < 40; j += 3) pp->cost[j] = -5.0;
  pp->cost[q] = 2e-5;
  int j = -1;
  ASSERT_EQ(spx_partial_price(pp, f.lp, f.lp->work->colclass, &j, f.clock(), 1e-6), 1);
  EXPECT_EQ(j, q);
  EXPECT_DOUBLE_EQ(spx_partial_chosen_value(pp), 2e-5) << "recomputed d of the free column";
  EXPECT_EQ(f.lp->work->colclass[q], 1) << "candidates carry mark 1";
}

// The update after a pivot moves the duals by dq times row r of the basis
// inverse (no update etas: the unit BTRAN, scaled, leaving no row spike
// behind); a bound flip without flips only unmarks q.
TEST(PartialPricing, DualUpdates) {
  pprice_fixture f(10, 25, 5, 6);
  ASSERT_EQ(spx_partial_setup(f.env, f.lp), 0);
  partialprice *pp = f.ps()->partial;
  const int r = 3;
  std::vector<double> y0(f.lp->soln->pi, f.lp->soln->pi + f.m());
  std::vector<double> e(static_cast<size_t>(f.m()), 0.0);
  e[r] = 1.0;
  lu_visit(f.lp->factor, [&](auto *F) { lu_btran_dense(F, e.data(), e.data(), nullptr); });
  // A row spike held for position r must not survive the solve.
  std::vector<int> ind(static_cast<size_t>(f.m()));
  std::vector<double> val(static_cast<size_t>(f.m()));
  packedvec rho{0, ind.data(), val.data()};
  lu_visit(f.lp->factor, [&](auto *F) {
    lu_btran_unit_spike(F, &rho, r, nullptr);
    EXPECT_EQ(F->spike_pos, r);
  });
  const double dq = -0.75;
  f.ps()->rowvec.len = 0;
  spx_partial_update(pp, 12, r, 0, &f.ps()->rowvec, f.lp, 0.0, dq, f.lp->soln->pi, nullptr, f.clock());
  for (int i = 0; i < f.m(); ++i) EXPECT_NEAR(f.lp->soln->pi[i], y0[size_t(i)] + dq * e[size_t(i)], 1e-12) << i;
  lu_visit(f.lp->factor, [&](auto *F) {
    EXPECT_EQ(F->spike_pos, -1);
    EXPECT_EQ(F->row_spike.count, 0);
  });
  EXPECT_EQ(pp->reeval, 1);
  // Bound flip of q with no flips: q unmarked, duals unchanged.
  std::vector<double> y1(f.lp->soln->pi, f.lp->soln->pi + f.m());
  f.lp->work->colclass[12] = 1;
  spx_partial_update(pp, 12, -1, -1, &f.ps()->rowvec, f.lp, 0.0, dq, f.lp->soln->pi, nullptr, f.clock());
  EXPECT_EQ(f.lp->work->colclass[12], 0);
  EXPECT_EQ(pp->reeval, 0);
  EXPECT_EQ(std::vector<double>(f.lp->soln->pi, f.lp->soln->pi + f.m()), y1);
  // Reprice: the duals of the record's costs.
  std::copy(f.cost.begin(), f.cost.begin() + f.ns(), pp->cost);
  ASSERT_EQ(spx_primal_reprice(f.env, f.ps(), f.lp, f.clock()), 0);
  const std::vector<double> yr = f.ref_duals();
  for (int i = 0; i < f.m(); ++i) EXPECT_NEAR(f.lp->soln->pi[i], yr[size_t(i)], 1e-12);
}

// ---- devex ----

// The reset rule: weights start again from 1 when the entering weight
// exceeds 3 (column norm below 1) or 3 times the norm; otherwise weights
// grow along the pivot row, the pivot element at least 1e-10 and the
// leaving weight at least 1.
TEST(Devex, ResetExamplesAndUpdates) {
  struct devex_case {
    double norm, wq;
    bool reset;
  };
  const devex_case dc[] = {{0.5, 2.5, false}, {0.5, 3.5, true}, {4.0, 12.5, true}, {4.0, 12.0, false}};
  for (const auto &t : dc) {
    pprice_fixture f(6, 12, 3, 8);
    ASSERT_EQ(setup_kind(f, PPRICE_DEVEX), 0);
    devexweights *dw = f.ps()->devex;
    std::fill(dw->w, dw->w + f.nvars(), 2.0);
    const int q = 5, r = 1, p = f.lp->soln->basishead[r];
    dw->w[q] = t.wq;
    workvec alpha, row;
    ASSERT_EQ(util_workvec_create(&alpha, f.m()), 0);
    ASSERT_EQ(util_workvec_create(&row, f.nvars()), 0);
    util_workvec_append(&alpha, r, t.norm * 0.6);
    util_workvec_append(&alpha, 4, t.norm * 0.8);
    util_workvec_append(&row, q, t.norm * 0.6);
    util_workvec_append(&row, 7, 100.0);
    util_workvec_append(&row, 8, 1e-3);
    const packedvec *rho = nullptr;
    const workvec *pr = &row;
    spx_devex_update_weights(dw, f.lp, r, p, q, &alpha, &rho, &pr, f.clock());
    if (t.reset) {
      for (int j = 0; j < f.nvars(); ++j) EXPECT_EQ(dw->w[j], 1.0) << j;
      EXPECT_EQ(dw->recompute, 1);
    } else {
      const double cr = t.norm / (t.norm * 0.6);
      EXPECT_DOUBLE_EQ(dw->w[7], 100.0 * cr);
      EXPECT_EQ(dw->w[8], 2.0) << "a smaller reference keeps the weight";
      EXPECT_DOUBLE_EQ(dw->w[p], std::max(1.0, cr));
      EXPECT_DOUBLE_EQ(dw->price[7], f.lp->soln->dj[7] / (100.0 * cr));
    }
    // A zero pivot element counts as 1e-10.
    alpha.val[r] = 0.0;
    std::fill(dw->w, dw->w + f.nvars(), 1.0);
    spx_devex_update_weights(dw, f.lp, r, p, -1, &alpha, &rho, &pr, f.clock());
    EXPECT_DOUBLE_EQ(dw->w[p], t.norm * 0.8 / 1e-10);
    util_workvec_free(&alpha);
    util_workvec_free(&row);
  }
}

// Without a pivot row the update forms it: row r of B^-1 by the unit BTRAN
// (which leaves the row spike) and its row over the nonbasic columns.
TEST(Devex, FormsThePivotRowWhenNotGiven) {
  pprice_fixture f(10, 25, 5, 11);
  ASSERT_EQ(setup_kind(f, PPRICE_DEVEX), 0);
  devexweights *dw = f.ps()->devex;
  workvec alpha;
  ASSERT_EQ(util_workvec_create(&alpha, f.m()), 0);
  const int q = 20;
  f.ftran(q, &alpha);
  int r = 0;
  for (int i = 0; i < f.m(); ++i)
    if (std::fabs(alpha.val[i]) > std::fabs(alpha.val[r])) r = i;
  const packedvec *rho = nullptr;
  const workvec *pr = nullptr;
  // At iteration 0 the measured forms are due: the counted BTRAN and row.
  f.lp->soln->itcnt = 0;
  spx_devex_update_weights(dw, f.lp, r, f.lp->soln->basishead[r], q, &alpha, &rho, &pr, f.clock());
  EXPECT_EQ(f.ps()->nbtran, 1);
  EXPECT_EQ(f.ps()->npricing, 1);
  EXPECT_GT(f.ps()->btranwork1, 0.0);
  const std::vector<double> counted(pr->val, pr->val + f.nvars());
  rho = nullptr;
  pr = nullptr;
  f.lp->soln->itcnt = 1;
  spx_devex_update_weights(dw, f.lp, r, f.lp->soln->basishead[r], q, &alpha, &rho, &pr, f.clock());
  EXPECT_EQ(f.ps()->nbtran, 1);
  EXPECT_EQ(std::vector<double>(pr->val, pr->val + f.nvars()), counted);
  ASSERT_EQ(rho, &dw->c.rho);
  ASSERT_EQ(pr, &dw->c.row);
  lu_visit(f.lp->factor, [&](auto *F) { EXPECT_EQ(F->spike_pos, r); });
  // Entry j of the pivot row is -(row r of B^-1) . a_j (negated at status 2).
  std::vector<double> e(static_cast<size_t>(f.m()), 0.0);
  e[r] = 1.0;
  lu_visit(f.lp->factor, [&](auto *F) { lu_btran_dense(F, e.data(), e.data(), nullptr); });
  for (int j = 0; j < f.nv(); ++j) {
    if (f.status()[j] == VSTAT_BASIC) continue;
    const std::vector<double> a = f.column(j);
    double s = 0;
    for (int i = 0; i < f.m(); ++i) s -= e[size_t(i)] * a[size_t(i)];
    if (j < f.ns() && f.status()[j] == VSTAT_UPPER) s = -s;
    EXPECT_NEAR(pr->val[j], s, 1e-12) << j;
  }
  util_workvec_free(&alpha);
}

// ---- steepest edge ----

// Norms by columns and by rows against 1 + ||B^-1 a_j||^2.
TEST(SteepestEdge, InitialNormsRowwiseAndColumnwiseAgree) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    for (int n : {8, 40}) {  // 2m >= N: by columns; 2m < N: by rows
      pprice_fixture f(12, n, 6, seed);
      ASSERT_EQ(setup_kind(f, PPRICE_PSE), 0);
      ASSERT_EQ(spx_pse_compute_norms(f.env, f.lp, nullptr, 0), 0);
      const psenorms *pn = f.ps()->pse;
      std::vector<double> rows(static_cast<size_t>(f.nvars()));
      ASSERT_EQ(spx_pse_compute_norms_rowwise(f.env, f.lp, rows.data(), nullptr), 0);
      for (int j = 0; j < f.nv(); ++j) {
        const double want = f.status()[j] == VSTAT_BASIC ? 1.0 : f.ref_gamma(j);
        EXPECT_NEAR(pn->gamma[j], want, 1e-9 * want) << "seed " << seed << " n " << n << " j " << j;
        EXPECT_NEAR(rows[size_t(j)], want, 1e-9 * want) << "rowwise, j " << j;
      }
    }
  }
}

// The all-slack basis: a structural column with coefficients 3 and 4 gets
// 26, a nonbasic slack 2, a basic variable 1; a norm above 1e8 is stored as
// 1e8. Kind 3 needs no solve: basic 0, others 1.
TEST(SteepestEdge, SlackBasisFrameworkAndCap) {
  spx_testlp t;
  t.load(2, {{{0, 3.0}, {1, 4.0}}, {{0, 1e5}}, {{1, 1.0}}}, "L");
  t.set_head({3, 4});
  ASSERT_EQ(t.factor(), 0);
  ASSERT_EQ(lpopt_primal_state_init(t.env, t.lp), 0);
  ASSERT_EQ(spx_pse_setup(t.env, t.lp), 0);
  psenorms *pn = t.lp->primal->pse;
  ASSERT_EQ(spx_pse_compute_norms(t.env, t.lp, nullptr, 0), 0);
  EXPECT_EQ(pn->gamma[0], 26.0);
  EXPECT_EQ(pn->gamma[1], 1e8);
  EXPECT_EQ(pn->gamma[2], 2.0);
  EXPECT_EQ(pn->gamma[3], 1.0);
  t.lp->primal->kind = PPRICE_PSE_FRAMEWORK;
  ASSERT_EQ(spx_pse_setup(t.env, t.lp), 0);
  pn = t.lp->primal->pse;
  ASSERT_NE(pn->frame, nullptr);
  ASSERT_EQ(spx_pse_compute_norms(t.env, t.lp, nullptr, 0), 0);
  EXPECT_EQ(pn->gamma[0], 1.0);
  EXPECT_EQ(pn->gamma[3], 0.0);
  EXPECT_EQ(pn->frame[0], 1);
  EXPECT_EQ(pn->frame[4], 0);
}

namespace {

// A pivot of a random nonbasic variable q at its lower bound: B^-1 a_q in
// alpha, the position r of its largest entry (-1 when that is below 0.1:
// no pivot), the leaving p, and the edge weights updated for it.
struct pivot_pick {
  int r = -1, p = -1, q = -1;
  const packedvec *rho = nullptr;
  const workvec *row = nullptr;
};
pivot_pick pick_pivot(pprice_fixture &f, workvec *alpha) {
  pivot_pick k;
  std::uniform_int_distribution<int> pick(0, f.nv() - 1);
  do k.q = pick(f.rng);
  while (f.status()[k.q] == VSTAT_BASIC || f.status()[k.q] == VSTAT_UPPER);
  f.ftran(k.q, alpha);
  int r = alpha->ind[0];
  for (int i = 0; i < alpha->count; ++i)
    if (std::fabs(alpha->val[alpha->ind[i]]) > std::fabs(alpha->val[r])) r = alpha->ind[i];
  if (std::fabs(alpha->val[r]) < 0.1) return k;
  k.r = r;
  k.p = f.lp->soln->basishead[r];
  spx_primal_norms_update(f.ps(), f.lp, k.r, k.p, k.q, alpha, &k.rho, &k.row, f.clock());
  return k;
}

}  // namespace

// After k random pivots with the exact updates, every nonbasic norm equals
// the recomputed 1 + ||B^-1 a_j||^2, and the leaving variable's is at least
// 1e-4; the reduced costs and duals updated from the pivot rows equal their
// recomputation.
TEST(SteepestEdge, NormsAndReducedCostsAfterPivotsEqualRecomputation) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    pprice_fixture f(12, 30, 6, seed);
    ASSERT_EQ(setup_kind(f, PPRICE_PSE), 0);
    ASSERT_EQ(spx_pse_compute_norms(f.env, f.lp, nullptr, 0), 0);
    psenorms *pn = f.ps()->pse;
    workvec alpha;
    ASSERT_EQ(util_workvec_create(&alpha, f.m()), 0);
    int pivots = 0;
    for (int k = 0; k < 8; ++k) {
      const pivot_pick pk = pick_pivot(f, &alpha);
      if (pk.r < 0) continue;
      const int r = pk.r, p = pk.p, q = pk.q;
      const packedvec *rho = pk.rho;
      const workvec *pr = pk.row;
      ASSERT_TRUE(rho && pr);
      EXPECT_GE(pn->gamma[p], 1e-4);
      const double *d = f.lp->soln->dj;
      const double t = d[q] / alpha.val[r];
      const double dq = d[q];
      ASSERT_EQ(spx_primal_pricing_update(f.ps(), q, r, p, VSTAT_LOWER, nullptr, t, -t, dq, f.lp, f.lp->soln->pi,
                                          rho, f.lp->soln->dj, pr, f.clock()),
                1);
      f.pivot(r, q, VSTAT_LOWER);
      ++pivots;
      const std::vector<double> y = f.ref_duals();
      for (int i = 0; i < f.m(); ++i) EXPECT_NEAR(f.lp->soln->pi[i], y[size_t(i)], 1e-8) << "y " << i;
      for (int j = 0; j < f.nv(); ++j) {
        if (f.status()[j] == VSTAT_BASIC) {
          EXPECT_EQ(f.lp->soln->dj[j], 1e37);
          continue;
        }
        EXPECT_NEAR(f.lp->soln->dj[j], f.ref_rc(j, y), 1e-8) << "d " << j;
        const double g = f.ref_gamma(j);
        EXPECT_NEAR(pn->gamma[j], g, 1e-7 * g) << "pivot " << k << " j " << j;
      }
    }
    EXPECT_GE(pivots, 5);
    util_workvec_free(&alpha);
  }
}

// Under a reference framework the updated norms equal mark_j plus the
// squares of B^-1 a_j at the positions whose basic variable is in the
// framework, also when the refactorization after each pivot orders the
// basis head anew (the position marks are read again from the head).
TEST(SteepestEdge, FrameworkNormsFollowReorderedHead) {
  int reordered = 0, compared = 0;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    pprice_fixture f(12, 30, 6, seed);
    f.ps()->kind = PPRICE_PSE_FRAMEWORK;
    ASSERT_EQ(spx_pse_setup(f.env, f.lp), 0);
    ASSERT_EQ(spx_pse_compute_norms(f.env, f.lp, nullptr, 0), 0);
    psenorms *pn = f.ps()->pse;
    ASSERT_NE(pn->frame, nullptr);
    auto framework_norm = [&](int j) {
      std::vector<double> a = f.column(j);
      lu_visit(f.lp->factor, [&](auto *F) { lu_ftran_dense(F, a.data(), a.data(), nullptr); });
      double s = pn->frame[j];
      for (int i = 0; i < f.m(); ++i)
        if (pn->frame[f.lp->soln->basishead[i]]) s += a[size_t(i)] * a[size_t(i)];
      return s;
    };
    workvec alpha;
    ASSERT_EQ(util_workvec_create(&alpha, f.m()), 0);
    std::vector<char> at_mark(size_t(f.nv()), 0);
    int pivots = 0;
    for (int k = 0; k < 10; ++k) {
      const pivot_pick pk = pick_pivot(f, &alpha);
      if (pk.r < 0) continue;
      const int r = pk.r, q = pk.q;
      util_workvec_clear(&alpha, f.clock());
      // Enough iterations since the last sort that the factorization sorts.
      f.lp->soln->itcnt += 100;
      f.pivot(r, q, VSTAT_LOWER);
      if (f.lp->soln->basishead[r] != q) ++reordered;
      ++pivots;
      for (int j = 0; j < f.nv(); ++j) {
        if (f.status()[j] == VSTAT_BASIC || at_mark[size_t(j)]) continue;
        const double g = framework_norm(j);
        // A norm at its mark may round below it, where the safeguard
        // raises it by u_j^2: such variables are not compared from then on.
        if (g <= pn->frame[j] + 1e-9) {
          at_mark[size_t(j)] = 1;
          continue;
        }
        EXPECT_NEAR(pn->gamma[j], g, 1e-7 * g) << "pivot " << k << " j " << j;
        ++compared;
      }
    }
    EXPECT_GE(pivots, 5);
    util_workvec_free(&alpha);
  }
  // The case the refresh exists for occurred, and most norms were compared.
  EXPECT_GT(reordered, 0);
  EXPECT_GT(compared, 400);
}

// VNTkillpnorms frees the stored primal norms and ignores problems without.
TEST(SteepestEdge, KillPnorms) {
  pprice_fixture f(4, 6, 2, 1);
  VNTkillpnorms(f.lp);  // no basis record: nothing
  VNTkillpnorms(nullptr);
  ASSERT_EQ(prob_basis_create(f.lp), 0);
  lpbasis *b = f.lp->basis;
  b->pnormcol = static_cast<double *>(mem_calloc(6, sizeof(double)));
  b->pnormrow = static_cast<double *>(mem_calloc(4, sizeof(double)));
  b->npnorm = 6;
  VNTkillpnorms(f.lp);
  EXPECT_EQ(b->pnormcol, nullptr);
  EXPECT_EQ(b->pnormrow, nullptr);
  EXPECT_EQ(b->npnorm, 0);
}
