// Dual pricing records: exact weight updates through basis changes equal
// the recomputed squared row norms of the basis inverse; the resets of both
// update modes; stored weights reloaded with their log lines;
// VNTkilldnorms; the leaving-row choice over a list of positions equal to a
// full scan's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dprice_testutil.h"
#include "lp/lpopt_dual.h"
#include "factor/lu_solve.h"
#include "base/mem.h"
#include "simplex/spx_dprice.h"
#include "spx_lp_testutil.h"

namespace {

void append(void *h, const char *s) { static_cast<std::string *>(h)->append(s); }

// An LP with a factored basis (the first `diag` columns and slacks), a dual
// state of the given pricing kind in phase 2, and the results captured.
struct PriceFixture {
  spx_testlp t;
  std::string out;
  static constexpr int kDiag = 8;
  explicit PriceFixture(int kind, int m = 12, int n = 25, unsigned seed = 3) {
    std::vector<double> obj(static_cast<size_t>(n), 1.0);
    t.load(m, spx_random_columns(m, n, 4, kDiag, seed), "L", obj);
    VNTaddfuncdest(t.env, t.env->resch, &out, append);
    std::vector<int> head;
    for (int p = 0; p < m; ++p) head.push_back(p < kDiag ? p : t.ns() + p);
    t.set_head(head);
    dual_pricing_ready(t, kind);
  }
  // The dual state still frees its tried list itself: the pricing record
  // that owns it goes first.
  ~PriceFixture() {
    spx_dse_free(t.lp);
    spx_dual_full_free(t.lp);
  }
  // ||row p of B^-1||^2 from the current factor.
  double row_norm(int p) {
    packedvec rho{};
    EXPECT_EQ(util_pvec_create(&rho, t.m()), 0);
    lu_visit(t.lp->factor, [&](auto *F) { lu_btran_unit(F, &rho, p, nullptr); });
    double s = 0;
    for (int k = 0; k < rho.len; ++k) s += rho.val[k] * rho.val[k];
    util_pvec_free(&rho);
    return s;
  }
  // Up to `count` dual pivots on random rows through the pricing's entering
  // solve and the basis change; `after` runs after each. Returns the count.
  int pivot_run(unsigned seed, int count, const std::function<void(int)> &after) {
    dualstate *ds = t.lp->dual;
    std::vector<double> xb(size_t(t.m()), 1.0), d(size_t(t.nvars()), 0.0);
    std::mt19937 rng(seed);
    packedvec rho{};
    workvec alpha{}, col{};
    EXPECT_EQ(util_pvec_create(&rho, t.m()), 0);
    EXPECT_EQ(util_workvec_create(&alpha, t.nvars()), 0);
    EXPECT_EQ(util_workvec_create(&col, t.m()), 0);
    int pivots = 0;
    for (int it = 0; it < 6 * count && pivots < count; ++it) {
      const int r = int(rng() % unsigned(t.m()));
      lu_visit(t.lp->factor, [&](auto *F) { lu_btran_unit_spike(F, &rho, r, nullptr); });
      util_workvec_clear(&alpha, nullptr);
      spx_compute_pivot_row(&alpha, &rho, t.lp->rowcopy, t.status(), nullptr, t.clock());
      int q = -1;
      for (int k = 0; k < alpha.count && q < 0; ++k) {
        const int j = alpha.ind[k];
        if (t.status()[j] != 1 && t.present(j) && std::fabs(alpha.val[j]) > 0.5) q = j;
      }
      if (q < 0) continue;
      util_workvec_clear(&col, nullptr);
      spx_dual_ftran_column(ds, &col, t.lp, q, &rho, &alpha, t.clock());
      spx_change_data data{xb.data(), nullptr, d.data()};
      // A structural column may leave at either bound, a slack at its lower.
      const int leavestat = t.lp->soln->basishead[r] < t.ns() ? int(rng() % 2u) * 2 : 0;
      EXPECT_EQ(spx_change_basis(t.env, t.lp, r, leavestat, q, nullptr, &col, &rho, &alpha, data), 0);
      after(++pivots);
    }
    util_pvec_free(&rho);
    util_workvec_free(&alpha);
    util_workvec_free(&col);
    return pivots;
  }
};

}  // namespace

TEST(SpxDprice, ExactUpdatesFollowBasisChanges) {
  PriceFixture f(2);
  spx_testlp &t = f.t;
  dualstate *ds = t.lp->dual;
  int abort = 0;
  ASSERT_EQ(spx_dse_compute_norms(t.env, t.lp, &abort, 0), 0);
  EXPECT_EQ(f.out, "Initializing dual steep norms . . .\n");
  ASSERT_EQ(ds->dse->mode, 0);
  for (int p = 0; p < t.m(); ++p) EXPECT_NEAR(ds->dse->weights[p], f.row_norm(p), 1e-12 * (1 + f.row_norm(p)));
  const int pivots = f.pivot_run(17, 10, [&](int k) {
    for (int p = 0; p < t.m(); ++p) {
      const double exact = f.row_norm(p);
      EXPECT_NEAR(ds->dse->weights[p], std::max(exact, 1e-4), 1e-8 * (1 + exact)) << "pivot " << k << " pos " << p;
    }
  });
  EXPECT_GE(pivots, 8);
}

TEST(SpxDprice, WeightResetsOfBothModes) {
  // beta_r against ||rho||^2 = c: exact mode resets above 1000 c,
  // approximate mode above 10 c.
  struct Case {
    int mode;
    double beta_r, c;
    bool reset;
  } cases[] = {{0, 999.0, 1.0, false}, {0, 1001.0, 1.0, true}, {1, 9.0, 1.0, false}, {1, 11.0, 1.0, true}};
  for (const auto &k : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << k.mode << " beta_r " << k.beta_r);
    PriceFixture f(2);
    dsenorms *r = f.t.lp->dual->dse;
    r->mode = k.mode;
    const double beta[4] = {2.0, k.beta_r, 3.0, 4.0};
    std::fill(r->weights, r->weights + r->m, 5.0);
    std::copy(beta, beta + 4, r->weights);
    std::fill(r->tau, r->tau + r->m, 0.0);
    workvec col{};
    ASSERT_EQ(util_workvec_create(&col, r->m), 0);
    const int ind[3] = {0, 1, 3};
    const double val[4] = {0.5, 2.0, 0.0, -1.0};
    for (int i : ind) col.ind[col.count++] = i, col.val[i] = val[i];
    spx_dse_update_weights(r, &col, 1, k.c, nullptr);
    if (k.reset) {
      for (int i = 0; i < r->m; ++i) EXPECT_EQ(r->weights[i], 1.0);
    } else if (k.mode == 0) {
      // beta_i - 2 h tau + h^2 c with tau 0; beta_r = c / p^2.
      EXPECT_DOUBLE_EQ(r->weights[0], 2.0 + 0.0625);
      EXPECT_DOUBLE_EQ(r->weights[1], 0.25);
      EXPECT_EQ(r->weights[2], 3.0);
      EXPECT_DOUBLE_EQ(r->weights[3], 4.0 + 0.25);
    } else {
      // max(beta_i, c/p^2 alpha_i^2).
      EXPECT_EQ(r->weights[0], 2.0);
      EXPECT_DOUBLE_EQ(r->weights[1], 0.25);
      EXPECT_EQ(r->weights[3], 4.0);
    }
    util_workvec_free(&col);
  }
}

TEST(SpxDprice, StoredWeightsReloadAndKill) {
  PriceFixture f(2);
  spx_testlp &t = f.t;
  // Stored weights for all but two basic variables (by column, slacks by
  // row as -i-1).
  ASSERT_EQ(prob_basis_create(t.lp), 0);
  lpbasis *b = t.lp->basis;
  const int m = t.m();
  b->dnorm = static_cast<double *>(mem_calloc(size_t(m), sizeof(double)));
  b->dnormhead = static_cast<int32_t *>(mem_calloc(size_t(m), sizeof(int32_t)));
  int n = 0;
  for (int p = 2; p < m; ++p) {
    const int k = t.lp->soln->basishead[p];
    b->dnormhead[n] = k < t.ns() ? k : -t.lp->lpdata->slackrow[k - t.ns()] - 1;
    b->dnorm[n++] = 10.0 + p;
  }
  b->ndnorm = n;
  int abort = 0;
  ASSERT_EQ(spx_dse_compute_norms(t.env, t.lp, &abort, 1), 0);
  EXPECT_EQ(f.out, "Reinitializing dual norms . . .\nComputed 2 new norms.\n");
  dsenorms *r = t.lp->dual->dse;
  for (int p = 0; p < 2; ++p) EXPECT_NEAR(r->weights[p], f.row_norm(p), 1e-12);
  for (int p = 2; p < m; ++p) EXPECT_EQ(r->weights[p], 10.0 + p);
  // VNTkilldnorms drops the stored weights and the record's validity.
  VNTkilldnorms(t.lp);
  EXPECT_EQ(t.lp->basis->dnorm, nullptr);
  EXPECT_EQ(t.lp->basis->ndnorm, 0);
  EXPECT_EQ(r->valid, 0);
  f.out.clear();
  ASSERT_EQ(spx_dse_compute_norms(t.env, t.lp, &abort, 1), 0);
  EXPECT_EQ(f.out, "Initializing dual steep norms . . .\n");
  // The slack basis gives unit weights without a solve.
  VNTkilldnorms(t.lp);
  VNTkilldnorms(nullptr);
}

TEST(SpxDprice, AbortDuringInitialWeightsLeavesThemInvalid) {
  PriceFixture f(2);
  volatile int stop = 1;
  ASSERT_EQ(VNTsetterminate(f.t.env, &stop), 0);
  int abort = 0;
  ASSERT_EQ(spx_dse_compute_norms(f.t.env, f.t.lp, &abort, 0), 0);
  EXPECT_EQ(abort, 1);
  EXPECT_EQ(f.t.lp->dual->dse->valid, 0);
  // With the request withdrawn the weights are computed.
  stop = 0;
  ASSERT_EQ(spx_dse_compute_norms(f.t.env, f.t.lp, &abort, 0), 0);
  EXPECT_EQ(abort, 0);
  EXPECT_EQ(f.t.lp->dual->dse->valid, 1);
  VNTsetterminate(f.t.env, nullptr);
}

namespace {

// 1 + ||rho_p||^2 + ||alpha_p||^2 from the current factor and row copy.
double full_space_weight(spx_testlp &t, int p) {
  packedvec rho{};
  workvec row{};
  EXPECT_EQ(util_pvec_create(&rho, t.m()), 0);
  EXPECT_EQ(util_workvec_create(&row, t.nvars()), 0);
  lu_visit(t.lp->factor, [&](auto *F) { lu_btran_unit(F, &rho, p, nullptr); });
  spx_compute_pivot_row(&row, &rho, t.lp->rowcopy, t.status(), nullptr, nullptr);
  double s = 1;
  for (int k = 0; k < rho.len; ++k) s += rho.val[k] * rho.val[k];
  for (int k = 0; k < row.count; ++k) s += row.val[row.ind[k]] * row.val[row.ind[k]];
  util_pvec_free(&rho);
  util_workvec_free(&row);
  return s;
}

}  // namespace

TEST(SpxDprice, FullSpaceWeightsOfKind3) {
  // Slack basis: 2 + the squared coefficients of the row, no log line.
  {
    spx_testlp t;
    const int m = 6;
    t.load(m, spx_random_columns(m, 10, 3, 0, 4), "L");
    std::vector<int> head;
    for (int p = 0; p < m; ++p) head.push_back(t.ns() + p);
    t.set_head(head);
    ASSERT_EQ(t.factor(), 0);
    ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
    ASSERT_EQ(lpopt_dual_state_init(t.env, t.lp), 0);
    lpopt_dual_set_tolerances(t.env, t.lp, 3);
    ASSERT_EQ(spx_dse_setup(t.env, t.lp), 0);
    std::string out;
    VNTaddfuncdest(t.env, t.env->resch, &out, append);
    ASSERT_EQ(spx_dse_compute_norms(t.env, t.lp, nullptr, 0), 0);
    EXPECT_EQ(out, "");
    for (int p = 0; p < m; ++p) {
      double s = 2;
      for (int j = 0; j < t.ns(); ++j) s += t.column(j)[size_t(p)] * t.column(j)[size_t(p)];
      EXPECT_NEAR(t.lp->dual->dse->weights[p], s, 1e-12) << p;
    }
    spx_dse_free(t.lp);
  }
  // A general basis: computed weights, then exact updates through pivots.
  PriceFixture f(3);
  spx_testlp &t = f.t;
  dualstate *ds = t.lp->dual;
  ASSERT_EQ(spx_dse_compute_norms(t.env, t.lp, nullptr, 0), 0);
  EXPECT_EQ(f.out, "Initializing dual full norms . . .\n");
  for (int p = 0; p < t.m(); ++p) EXPECT_NEAR(ds->dse->weights[p], full_space_weight(t, p), 1e-10) << p;
  const int pivots = f.pivot_run(23, 10, [&](int k) {
    for (int p = 0; p < t.m(); ++p) {
      const double exact = full_space_weight(t, p);
      EXPECT_NEAR(ds->dse->weights[p], exact, 1e-8 * exact) << "pivot " << k << " pos " << p;
    }
  });
  EXPECT_GE(pivots, 8);
}

namespace {

// The full scan over the positions in order: among unmarked positions
// below the threshold the first one unless a later key is strictly smaller
// (key = value over weight, times bias).
int scan_row(int m, const double *values, const double *weights, const int32_t *marks, double threshold,
             const double *bias) {
  int best = -1;
  double key = 0;
  for (int i = 0; i < m; ++i) {
    if (marks && marks[i]) continue;
    const double v = values[i];
    if (!(v < threshold)) continue;
    double k = weights ? v / weights[i] : v;
    if (bias) k *= bias[i];
    if (best < 0 || k < key) best = i, key = k;
  }
  return best;
}

}  // namespace

// The choice over a list of positions is the full scan's choice whenever
// the list holds every position below the threshold: smallest key, lowest
// position on ties, marked positions passed over, a first eligible
// position whose key is not a number kept, weights and bias applied.
TEST(SpxDprice, PickFromListEqualsFullScan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    std::vector<double> values, weights, bias;
    std::vector<int32_t> marks;
  };
  const std::vector<Case> cases = {
      {"plain", {0, -1, 0, -3, -2}, {}, {}, {}},
      {"ties go to the lowest position", {-2, 0, -2, -2}, {}, {}, {}},
      {"weights", {-4, -1, -9, 0}, {4, 0.5, 10, 1}, {}, {}},
      {"marks", {-5, -1, -5, 0}, {}, {}, {0, 0, 1, 0}},
      {"bias", {-4, -3, 0}, {}, {1, 2, 1}, {}},
      {"first key not a number", {0, -1, -3, -5}, {1, nan, 1, 1}, {}, {}},
      {"later key not a number", {-1, 0, -2, -3}, {1, 1, nan, 1}, {}, {}},
      {"none below the threshold", {0, 1, 0}, {}, {}, {}},
      {"weight zero", {-1, -2, 0}, {0, 1, 1}, {}, {}},
  };
  std::mt19937 gen(5);
  for (const Case &c : cases) {
    const int m = int(c.values.size());
    const double *w = c.weights.empty() ? nullptr : c.weights.data();
    const double *b = c.bias.empty() ? nullptr : c.bias.data();
    const int32_t *mk = c.marks.empty() ? nullptr : c.marks.data();
    const int want = scan_row(m, c.values.data(), w, mk, 0.0, b);
    // The list: the positions below the threshold and one that may not be,
    // in shuffled orders.
    std::vector<int> list;
    for (int i = 0; i < m; ++i)
      if (c.values[size_t(i)] < 0 && i != m - 1) list.push_back(i);
    list.push_back(m - 1);
    for (int round = 0; round < 4; ++round) {
      std::shuffle(list.begin(), list.end(), gen);
      const double *v = c.values.data();
      EXPECT_EQ(spx_dual_pick_row_keyed(int(list.size()), list.data(), [v](int i) { return v[i]; }, w, mk, 0.0, b), want)
          << c.what;
    }
  }
}
