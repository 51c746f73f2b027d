// The user's advanced start carried into the presolved problem: a basis
// turned into the values of its basic solution (checked against a dense
// solve of the test's own) in each of the four factor variants, the kinds
// of start values carried, a singular start basis, failures, and the whole
// solve from a carried start.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "factor/lu_record.h"
#include "base/mem.h"
#include "presolve/pre_crush.h"
#include "pre_testutil.h"
#include "problem/prob_predicates.h"

namespace {

// The factor variants by their two hidden parameters: extended values when
// 1093 > 0, 32-bit positions when 1133 <= 0.
struct variant {
  const char *name;
  int factor_precision, lu_wide_positions;
  int extended, narrow;
};
constexpr variant variants[] = {
    {"double, 64-bit positions", 0, 1, 0, 0},
    {"double, 32-bit positions", 0, 0, 0, 1},
    {"extended, 64-bit positions", 1, 1, 1, 0},
    {"extended, 32-bit positions", 1, 0, 1, 1},
};

// Three rows on four boxed columns with mixed signs (presolve with primal
// reductions finds nothing in them) and a fixed column in no row, which is
// all presolve removes.
dense_lp core_lp() {
  dense_lp p;
  p.name = "core";
  p.obj = {-3, -2, 4, -1, 5};
  p.lb = {0, 0, 0, 0, 2};
  p.ub = {10, 10, 10, 10, 2};
  p.a = {{2, 1, -1, 3, 0}, {1, -2, 3, 1, 0}, {-1, 3, 2, 2, 0}};
  p.rhs = {12, 6, 9};
  p.sense = "LGL";
  return p;
}

// Solves the square system M z = r by Gaussian elimination with partial
// pivoting (M by rows). False when M is singular.
bool dense_solve(std::vector<std::vector<double>> M, std::vector<double> r, std::vector<double> &z) {
  const size_t m = r.size();
  for (size_t k = 0; k < m; ++k) {
    size_t piv = k;
    for (size_t i = k + 1; i < m; ++i)
      if (std::fabs(M[i][k]) > std::fabs(M[piv][k])) piv = i;
    if (std::fabs(M[piv][k]) < 1e-12) return false;
    std::swap(M[k], M[piv]);
    std::swap(r[k], r[piv]);
    for (size_t i = k + 1; i < m; ++i) {
      const double f = M[i][k] / M[k][k];
      for (size_t c = k; c < m; ++c) M[i][c] -= f * M[k][c];
      r[i] -= f * r[k];
    }
  }
  z.assign(m, 0.0);
  for (size_t k = m; k-- > 0;) {
    double v = r[k];
    for (size_t c = k + 1; c < m; ++c) v -= M[k][c] * z[c];
    z[k] = v / M[k][k];
  }
  return true;
}

// Basic solution of a basis of p given by statuses (no ranged rows): x of
// the columns and the row duals y with B'y = c_B. Row i reads
// a_i x + s_i = rhs_i ('L'), a_i x - s_i = rhs_i ('G'), s_i >= 0.
void basic_solution(const dense_lp &p, const std::vector<int> &cstat, const std::vector<int> &rstat,
                    std::vector<double> &x, std::vector<double> &y) {
  const size_t m = p.rhs.size(), n = p.obj.size();
  std::vector<std::vector<double>> B(m, std::vector<double>(m, 0.0)), Bt(m, std::vector<double>(m, 0.0));
  std::vector<double> r = p.rhs, cb(m, 0.0);
  std::vector<int> head;
  x.assign(n, 0.0);
  for (size_t j = 0; j < n; ++j) {
    if (cstat[j] == 1) {
      head.push_back(int(j));
      continue;
    }
    x[j] = cstat[j] == 2 ? p.ub[j] : p.lb[j];
    for (size_t i = 0; i < m; ++i) r[i] -= p.a[i][j] * x[j];
  }
  for (size_t i = 0; i < m; ++i)
    if (rstat[i] == 1) head.push_back(-int(i) - 1);
  ASSERT_EQ(head.size(), m);
  for (size_t k = 0; k < m; ++k) {
    const int h = head[k];
    for (size_t i = 0; i < m; ++i) {
      const double a = h >= 0 ? p.a[i][size_t(h)] : (size_t(-h - 1) == i ? (p.sense[i] == 'G' ? -1.0 : 1.0) : 0.0);
      B[i][k] = a;
      Bt[k][i] = a;
    }
    cb[k] = h >= 0 ? p.obj[size_t(h)] : 0.0;
  }
  std::vector<double> xb;
  ASSERT_TRUE(dense_solve(B, r, xb));
  ASSERT_TRUE(dense_solve(Bt, cb, y));
  for (size_t k = 0; k < m; ++k)
    if (head[k] >= 0) x[size_t(head[k])] = xb[k];
}

class PreCrushStart : public PreFixture {
 protected:
  void SetUp() override {
    PreFixture::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 2), 0);
  }
  void use_variant(const variant &v) {
    env->gen->FACTOR_PRECISION = v.factor_precision;
    env->gen->LU_WIDE_POSITIONS = v.lu_wide_positions;
  }
  // A fresh problem holding p with the given statuses as its start, then
  // presolved for the method (primal reductions only); the reduced problem
  // must exist.
  void presolved_with_basis(const dense_lp &p, const std::vector<int> &cstat, const std::vector<int> &rstat,
                            int method) {
    pre_free_presolve(env, lp);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, p.name.c_str());
    ASSERT_EQ(st, 0);
    ASSERT_EQ(load_dense(env, lp, p), 0);
    if (!cstat.empty()) {
      ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
    }
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 1), 0);
    ASSERT_EQ(pre_presolve_lp(env, lp, method), 0);
    ASSERT_NE(lp->presolve, nullptr);
    ASSERT_NE(lp->presolve->reduced, nullptr);
  }
  // The reduced problem's start values in the user's terms (empty when it
  // has none of the kind).
  std::vector<double> reduced_x() {
    vntlp *red = lp->presolve->reduced;
    if (!prob_has_start_x(red)) return {};
    return {red->basis->xstart, red->basis->xstart + red->lpdata->ncols};
  }
  std::vector<double> reduced_pi() {
    vntlp *red = lp->presolve->reduced;
    if (!prob_has_start_dual(red)) return {};
    std::vector<double> pi(red->basis->pistart, red->basis->pistart + red->lpdata->nrows);
    for (double &v : pi) v *= red->lpdata->objsen;
    return pi;
  }
  // x and pi of the user's problem crushed by the API.
  std::vector<double> crushed_x(const std::vector<double> &x) {
    std::vector<double> prex(size_t(lp->presolve->reduced->lpdata->ncolsext));
    EXPECT_EQ(VNTcrushx(env, lp, x.data(), prex.data()), 0);
    prex.resize(size_t(lp->presolve->reduced->lpdata->ncols));
    return prex;
  }
  std::vector<double> crushed_pi(const std::vector<double> &pi) {
    std::vector<double> prepi(size_t(lp->presolve->reduced->lpdata->nrows));
    EXPECT_EQ(VNTcrushpi(env, lp, pi.data(), prepi.data()), 0);
    return prepi;
  }
};

void expect_near_all(const std::vector<double> &got, const std::vector<double> &want, double tol,
                     const std::string &who) {
  ASSERT_EQ(got.size(), want.size()) << who;
  for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tol) << who << " entry " << k;
}

// A start holding only a basis (here not an optimal one) becomes the values
// of its basic solution, in the user's problem and crushed in the reduced
// problem, whatever the factor variant.
TEST_F(PreCrushStart, BasisBecomesItsBasicSolutionInEveryFactorVariant) {
  const dense_lp p = core_lp();
  // x0 and x2 basic with the slack of row 1; x1 at its upper bound.
  const std::vector<int> cstat = {1, 2, 1, 0, 0}, rstat = {0, 1, 0};
  std::vector<double> x, y;
  basic_solution(p, cstat, rstat, x, y);
  for (const variant &v : variants) {
    for (int method : {1, 2}) {
      const std::string who = std::string(v.name) + (method == 1 ? ", primal" : ", dual");
      use_variant(v);
      presolved_with_basis(p, cstat, rstat, method);
      EXPECT_EQ(lp->presolve->cols_removed, 1) << who;
      EXPECT_EQ(lp->presolve->rows_removed, 0) << who;
      ASSERT_EQ(pre_crush_start(env, lp, method), 0) << who;
      EXPECT_EQ(warnings, "") << who;  // the statuses made the basis
      // The factorization ran in the chosen variant.
      ASSERT_NE(lp->factor, nullptr) << who;
      EXPECT_EQ(lp->factor->extended, v.extended) << who;
      EXPECT_EQ(lp->factor->narrow_positions, v.narrow) << who;
      // The user's problem keeps its statuses beside the derived values.
      ASSERT_TRUE(prob_has_basis(lp)) << who;
      EXPECT_EQ(std::vector<int>(lp->basis->cstat, lp->basis->cstat + 5), cstat) << who;
      if (method == 1) {
        ASSERT_TRUE(prob_has_start_x(lp)) << who;
        EXPECT_FALSE(prob_has_start_dual(lp)) << who;
        expect_near_all(std::vector<double>(lp->basis->xstart, lp->basis->xstart + 5), x, 1e-9, who);
        expect_near_all(reduced_x(), crushed_x(x), 1e-9, who);
        EXPECT_TRUE(reduced_pi().empty()) << who;
      } else {
        ASSERT_TRUE(prob_has_start_dual(lp)) << who;
        EXPECT_FALSE(prob_has_start_x(lp)) << who;
        expect_near_all(std::vector<double>(lp->basis->pistart, lp->basis->pistart + 3), y, 1e-9, who);
        expect_near_all(reduced_pi(), crushed_pi(y), 1e-9, who);
        EXPECT_TRUE(reduced_x().empty()) << who;
      }
    }
  }
}

// Start values the user gave are crushed as they are: values alone give
// the reduced problem values alone, values and duals give it both.
TEST_F(PreCrushStart, StartValuesOfEachKindAreCarried) {
  const dense_lp p = core_lp();
  const std::vector<double> x = {1, 2, 3, 0.5, 2}, pi = {-0.5, 0.25, 0};
  struct kind_case {
    bool values, duals;
    int method;
  };
  for (const kind_case c : {kind_case{true, false, 1}, kind_case{true, true, 2}, kind_case{false, true, 2}}) {
    const std::string who = std::string(c.values ? "values" : "") + (c.duals ? " duals" : "");
    presolved_with_basis(p, {}, {}, c.method);
    // The start goes in after presolve, as into the user's problem only.
    pre_free_presolve(env, lp);
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, c.values ? x.data() : nullptr, nullptr, nullptr,
                           c.duals ? pi.data() : nullptr),
              0);
    ASSERT_EQ(pre_presolve_lp(env, lp, c.method), 0);
    ASSERT_NE(lp->presolve, nullptr);
    ASSERT_EQ(pre_crush_start(env, lp, c.method), 0) << who;
    if (c.values)
      expect_near_all(reduced_x(), crushed_x(x), 1e-12, who);
    else
      EXPECT_TRUE(reduced_x().empty()) << who;
    if (c.duals)
      expect_near_all(reduced_pi(), crushed_pi(pi), 1e-12, who);
    else
      EXPECT_TRUE(reduced_pi().empty()) << who;
  }
}

// Nothing to carry: no start at all, or no presolve record.
TEST_F(PreCrushStart, NothingToCarryIsNoFailure) {
  presolved_with_basis(core_lp(), {}, {}, 2);
  EXPECT_EQ(pre_crush_start(env, lp, 2), 0);
  EXPECT_FALSE(prob_has_basis_record(lp->presolve->reduced) && prob_has_start_dual(lp->presolve->reduced));
  pre_free_presolve(env, lp);
  EXPECT_EQ(pre_crush_start(env, lp, 2), 0);
}

// A start basis whose columns are dependent: the factorization repairs it
// and the values still come (those of the repaired basis).
TEST_F(PreCrushStart, SingularStartBasisStillGivesValues) {
  dense_lp p = core_lp();
  // Column 3 becomes twice column 0; both basic with the slack of row 1.
  for (auto &row : p.a) row[3] = 2 * row[0];
  const std::vector<int> cstat = {1, 0, 0, 1, 0}, rstat = {0, 1, 0};
  for (int method : {1, 2}) {
    presolved_with_basis(p, cstat, rstat, method);
    ASSERT_EQ(pre_crush_start(env, lp, method), 0) << method;
    if (method == 1) {
      ASSERT_TRUE(prob_has_start_x(lp));
      const std::vector<double> rx = reduced_x();
      ASSERT_FALSE(rx.empty());
      for (double v : rx) EXPECT_TRUE(std::isfinite(v));
    } else {
      ASSERT_TRUE(prob_has_start_dual(lp));
      const std::vector<double> rpi = reduced_pi();
      ASSERT_FALSE(rpi.empty());
      for (double v : rpi) EXPECT_TRUE(std::isfinite(v));
    }
  }
}

// Every allocation failing in turn: the call fails with out of memory and
// the reduced problem has no start, until it succeeds.
TEST_F(PreCrushStart, OutOfMemoryLeavesTheReducedProblemWithoutStart) {
  const dense_lp p = core_lp();
  const std::vector<int> cstat = {1, 2, 1, 0, 0}, rstat = {0, 1, 0};
  bool done = false;
  for (int64_t k = 1; k < 400 && !done; ++k) {
    presolved_with_basis(p, cstat, rstat, 2);
    mem_test_fail_at(k);
    const int st = pre_crush_start(env, lp, 2);
    mem_test_fail_at(0);
    if (st == 0) {
      done = true;
      EXPECT_FALSE(reduced_pi().empty());
      break;
    }
    EXPECT_TRUE(st == VNTERR_NO_MEMORY || st == -VNTERR_NO_MEMORY) << "allocation " << k << " status " << st;
    EXPECT_TRUE(reduced_pi().empty()) << "allocation " << k;
  }
  EXPECT_TRUE(done);
}

// The whole solve: the optimal basis of the user's problem given as the
// start and carried into the presolved problem reaches the same optimum by
// both methods in every factor variant.
TEST_F(PreCrushStart, OptimalStartSolvesToTheSameOptimum) {
  std::vector<dense_lp> lps = {core_lp()};
  for (uint64_t seed = 1; lps.size() < 6 && seed < 200; ++seed) {
    dense_lp q = random_lp(seed, gen_shape::aggregate);
    if (q.status == VNT_STAT_OPTIMAL) lps.push_back(q);
  }
  int carried = 0;
  for (const dense_lp &p : lps) {
    reload(p, 1);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    if (lp->status != VNT_STAT_OPTIMAL) continue;
    const double z = lp->soln->objval;
    std::vector<int> cstat(p.obj.size()), rstat(p.rhs.size());
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    for (const variant &v : variants) {
      for (int method : {1, 2}) {
        const std::string who = p.name + ", " + v.name + (method == 1 ? ", primal" : ", dual");
        use_variant(v);
        reload(p, 1);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
        ASSERT_EQ(VNTcopybase(env, lp, cstat.data(), rstat.data()), 0);
        ASSERT_EQ(method == 1 ? VNTprimopt(env, lp) : VNTdualopt(env, lp), 0) << who;
        EXPECT_EQ(lp->status, VNT_STAT_OPTIMAL) << who;
        EXPECT_NEAR(lp->soln->objval, z, 1e-7 * (1 + std::fabs(z))) << who;
        EXPECT_EQ(errors, "") << who;
        ++carried;
      }
    }
  }
  EXPECT_GE(carried, 16);
}

}  // namespace
