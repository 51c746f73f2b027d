// The quality queries on small problems: which ids are defined for which
// solution, the int-query id list, the pool forms, the reports, the edge
// cases of the measures and the condition numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "prob_test_env.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "quality/quality.h"
#include "quality/quality_ids.h"
#include "test_data_dir.h"
#include "vanto/vanto_params.h"

namespace {

class QualityQuery : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    int st = 0;
    lp = VNTcreateprob(env, &st, "small");
    ASSERT_EQ(st, 0);
  }
  // max x + 2y  s.t.  x + y <= 4,  x + 3y <= 6,  x - y in [-2, 1] (ranged),
  // 0 <= x, y <= 10.
  void load_small() {
    double obj[2] = {1, 2}, rhs[3] = {4, 6, -2}, rng[3] = {0, 0, 3}, lb[2] = {0, 0}, ub[2] = {10, 10};
    int beg[2] = {0, 3}, cnt[2] = {3, 3}, ind[6] = {0, 1, 2, 0, 1, 2};
    double val[6] = {1, 1, 1, 1, 3, -1};
    ASSERT_EQ(VNTcopylp(env, lp, 2, 3, VNT_MAX, obj, rhs, "LLR", beg, cnt, ind, val, lb, ub, rng), 0);
  }
  void solve_small() {
    load_small();
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  // Snapshot of the problem data through the queries, to compare bitwise.
  std::vector<double> data_snapshot() {
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<double> out(size_t(4 * n + 2 * m + 64));
    EXPECT_EQ(VNTgetobj(env, lp, out.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetlb(env, lp, out.data() + n, 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, out.data() + 2 * n, 0, n - 1), 0);
    EXPECT_EQ(VNTgetrhs(env, lp, out.data() + 3 * n, 0, m - 1), 0);
    int nz = 0, beg[64], ind[64], surplus = 0;
    EXPECT_EQ(VNTgetcols(env, lp, &nz, beg, ind, out.data() + 3 * n + m, 40, &surplus, 0, n - 1), 0);
    // The stored (scaled) data as well: a measure must not touch them.
    const lpdata *d = lp->lpdata;
    for (int j = 0; j < n; ++j) out.push_back(d->obj[j]), out.push_back(d->lb[j]), out.push_back(d->ub[j]);
    for (int64_t p = 0; p < d->matbeg[n - 1] + d->matcnt[n - 1]; ++p) out.push_back(d->matval[p]);
    return out;
  }
};

TEST_F(QualityQuery, UnassignedIdsAndIdsWithoutIndexAreRefused) {
  solve_small();
  double q = 0;
  int idx = 0;
  for (int id : {0, 20, 22, 58, -1, 1000}) {
    EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), VNTERR_BAD_ARGUMENT) << id;
    EXPECT_EQ(VNTgetintquality(env, lp, &idx, id), VNTERR_BAD_ARGUMENT) << id;
  }
  // The ids without an index.
  std::vector<int> none = {3, 4, 7, 8, 10, 13, 14, 17, 18, 21};
  for (int id = 31; id <= 42; ++id) none.push_back(id);
  for (int id : {44, 46, 48}) none.push_back(id);
  for (int id = 50; id <= 57; ++id) none.push_back(id);
  for (int id : none) {
    EXPECT_EQ(VNTgetintquality(env, lp, &idx, id), VNTERR_BAD_ARGUMENT) << id;
    EXPECT_EQ(quality_find_id(id)->index, qindex::none) << id;
  }
  // Every other assigned id has an index (the table and the list agree).
  for (const quality_id_row &r : k_quality_ids)
    if (std::find(none.begin(), none.end(), r.id) == none.end()) {
      EXPECT_NE(r.index, qindex::none) << r.id;
    }
  // Null result pointers.
  EXPECT_EQ(VNTgetdblquality(env, lp, nullptr, VNT_MAX_X), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetintquality(env, lp, nullptr, VNT_MAX_X), VNTERR_NULL_POINTER);
}

TEST_F(QualityQuery, DefinednessOfEachKindOfId) {
  // Badly scaled data, so that the solve stores them scaled.
  double obj[2] = {1, 2000}, rhs[3] = {4, 6000, -2}, rng[3] = {0, 0, 3}, lb[2] = {0, 0}, ub[2] = {10, 10};
  int beg[2] = {0, 3}, cnt[2] = {3, 3}, ind[6] = {0, 1, 2, 0, 1, 2};
  double val[6] = {1, 1000, 1, 1000, 3e6, -1000};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 3, VNT_MAX, obj, rhs, "LLR", beg, cnt, ind, val, lb, ub, rng), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, 1), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  ASSERT_TRUE(lp->lpdata->rowscale || lp->lpdata->colscale);
  const std::vector<double> before = data_snapshot();
  double q = 0;
  int idx = 0;
  // An LP simplex solution holds no barrier measures.
  for (int id : {19, 21, 40, 41, 42}) EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), VNTERR_NO_BARRIER_SOLN) << id;
  EXPECT_EQ(VNTgetintquality(env, lp, &idx, 19), VNTERR_NO_BARRIER_SOLN);
  EXPECT_EQ(data_snapshot(), before);
  // Integrality ids need a MIP; kappa statistics as well.
  for (int id : {9, 10, 52, 57}) EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), VNTERR_NOT_MIP) << id;
  idx = 7;
  EXPECT_EQ(VNTgetintquality(env, lp, &idx, 9), VNTERR_NOT_MIP);
  EXPECT_EQ(idx, -1);
  // Without quadratic or indicator constraints their measures are 0.
  for (int id : {43, 44, 45, 46, 47, 48, 49, 50}) {
    q = -1;
    EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), 0) << id;
    EXPECT_EQ(q, 0.0) << id;
  }
  EXPECT_EQ(VNTgetintquality(env, lp, &idx, 49), 0);
  EXPECT_EQ(idx, -1);
  // Each failure is reported once on the error channel.
  errors.clear();
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, 40), VNTERR_NO_BARRIER_SOLN);
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, 20), VNTERR_BAD_ARGUMENT);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("1223"), std::string::npos) << errors[0];
  EXPECT_NE(errors[1].find("1003"), std::string::npos) << errors[1];
}

TEST_F(QualityQuery, HandleFailuresArePrintedOnlyByThePoolIntQuery) {
  solve_small();
  int st = 0;
  VNTENVptr other = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  double q = 0;
  int idx = 0;
  errors.clear();
  // A problem of another environment.
  EXPECT_EQ(VNTgetdblquality(other, lp, &q, VNT_MAX_X), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(VNTgetintquality(other, lp, &idx, VNT_MAX_X), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(VNTgetsolnpooldblquality(other, lp, -1, &q, VNT_MAX_X), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_TRUE(errors.empty());
  std::vector<std::string> other_errors;
  ASSERT_EQ(VNTaddfuncdest(other, other->errch, &other_errors, collect), 0);
  EXPECT_EQ(VNTgetsolnpoolintquality(other, lp, -1, &idx, VNT_MAX_X), VNTERR_LP_NOT_IN_ENVIRONMENT);
  EXPECT_EQ(other_errors.size(), 1u);
  VNTcloseVANTO(&other);
}

TEST_F(QualityQuery, AvailabilityWithoutASolutionAndOnAMip) {
  load_small();
  double q = 5;
  int idx = 0;
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, VNT_MAX_X), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetdblquality(env, lp, &q, VNT_KAPPA), VNTERR_NO_SOLN);
  EXPECT_EQ(q, -1.0);
  EXPECT_EQ(VNTgetintquality(env, lp, &idx, VNT_MAX_X), VNTERR_NO_SOLN);
  // A MIP without an incumbent: 1217 for every id but the kappa statistics,
  // which are not collected (1269); they have no index.
  ASSERT_EQ(VNTcopyctype(env, lp, "IC"), 0);
  for (int id : {1, 5, 9, 29, 39}) EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), VNTERR_NO_SOLN) << id;
  for (int id = 52; id <= 57; ++id) {
    EXPECT_EQ(VNTgetdblquality(env, lp, &q, id), VNTERR_NO_KAPPASTATS) << id;
    EXPECT_EQ(VNTgetintquality(env, lp, &idx, id), VNTERR_BAD_ARGUMENT) << id;
  }
  // With given values (a pool or written solution) the primal ids are
  // measured; the dual ids are not defined for a MIP.
  const double x[2] = {2.9999999, 0.25};
  vntenv *e = env;
  vntlp *l = lp;
  ASSERT_EQ(quality_get_dbl_measure(e, l, &q, VNT_MAX_INT_INFEAS, x), 0);
  EXPECT_NEAR(q, 1e-7, 1e-15);
  ASSERT_EQ(quality_get_int_measure(e, l, &idx, VNT_MAX_INT_INFEAS, x), 0);
  EXPECT_EQ(idx, 0);  // the continuous column is never counted
  for (int id : {5, 15, 25, 29}) EXPECT_EQ(quality_get_dbl_measure(e, l, &q, id, x), VNTERR_NOT_FOR_MIP) << id;
  // The pool forms: solution -1 is the incumbent (none), a pool solution
  // needs a pool.
  EXPECT_EQ(VNTgetsolnpooldblquality(env, lp, -1, &q, VNT_MAX_X), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetsolnpooldblquality(env, lp, 0, &q, VNT_MAX_X), VNTERR_NO_SOLNPOOL);
}

TEST_F(QualityQuery, SemiContinuousColumnsMayRestAtZero) {
  // One 'S' column on [2, 10]; an 'I' column to make the problem a MIP.
  double obj[2] = {1, 1}, rhs[1] = {100}, lb[2] = {2, 0}, ub[2] = {10, 5};
  int beg[2] = {0, 1}, cnt[2] = {1, 1}, ind[2] = {0, 0};
  double val[2] = {1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 1, VNT_MIN, obj, rhs, "L", beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTcopyctype(env, lp, "SI"), 0);
  struct {
    double v, viol;
  } cases[] = {{0.0, 0.0}, {0.5, 0.5}, {1.0, 1.0}, {1.5, 0.5}, {-1.0, 1.0}, {11.0, 1.0}, {4.0, 0.0}};
  for (auto c : cases) {
    const double x[2] = {c.v, 0};
    double q = -1;
    ASSERT_EQ(quality_get_dbl_measure(env, lp, &q, VNT_MAX_PRIMAL_INFEAS, x), 0);
    EXPECT_EQ(q, c.viol) << c.v;
    // A semi-continuous column is never counted as fractional.
    ASSERT_EQ(quality_get_dbl_measure(env, lp, &q, VNT_SUM_INT_INFEAS, x), 0);
    EXPECT_EQ(q, 0.0) << c.v;
  }
}

TEST_F(QualityQuery, RangedRowViolationsAndTies) {
  // Row 0: x0 ranged from 0 by the range value under test; row 1: x1 + x2
  // <= 0 with x1, x2 in [0, 1]. Given values are measured.
  struct {
    double range, x0, viol;
  } cases[] = {{4, 2, 0}, {4, -1, 1}, {4, 5, 1}, {4, 4, 0}, {0, 3, 3}, {-4, 2, 2}, {-4, -2, 0}, {-4, -5, 1}};
  for (auto c : cases) {
    double obj[3] = {0, 0, 0}, rhs[2] = {0, 0}, rng[2] = {c.range, 0}, lb[3] = {-1e20, 0, 0}, ub[3] = {1e20, 1, 1};
    int beg[3] = {0, 1, 2}, cnt[3] = {1, 1, 1}, ind[3] = {0, 1, 1};
    double val[3] = {1, 1, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 3, 2, VNT_MIN, obj, rhs, "RL", beg, cnt, ind, val, lb, ub, rng), 0);
    const double x[3] = {c.x0, 0, 0};
    double q = -1;
    ASSERT_EQ(quality_get_dbl_measure(env, lp, &q, VNT_MAX_PRIMAL_INFEAS, x), 0);
    EXPECT_EQ(q, c.viol) << c.range << " " << c.x0;
  }
  // Columns 1 and 2 at 2.5: equal column violations (column 1 wins) and
  // row 1 violated by 5, more than either column.
  const double x[3] = {0, 2.5, 2.5};
  int idx = 7;
  double q = -1;
  ASSERT_EQ(quality_get_int_measure(env, lp, &idx, VNT_MAX_PRIMAL_INFEAS, x), 0);
  EXPECT_EQ(idx, -2);
  ASSERT_EQ(quality_get_int_measure(env, lp, &idx, VNT_MAX_X, x), 0);
  EXPECT_EQ(idx, 1);
  const double y[3] = {0, 1.5, 1.5};  // columns 0.5 over, row 1 violated by 3
  ASSERT_EQ(quality_get_dbl_measure(env, lp, &q, VNT_SUM_PRIMAL_INFEAS, y), 0);
  EXPECT_EQ(q, 0.5 + 0.5 + 3);
  const double z[3] = {0, 1.25, 0};  // column 1 over by 0.25, row 1 violated by 1.25
  ASSERT_EQ(quality_get_int_measure(env, lp, &idx, VNT_MAX_PRIMAL_INFEAS, z), 0);
  EXPECT_EQ(idx, -2);
  const double t[3] = {0, 1.5, -1.5};  // column 1 over by 0.5, column 2 under by 1.5, row 1 holds
  ASSERT_EQ(quality_get_int_measure(env, lp, &idx, VNT_MAX_PRIMAL_INFEAS, t), 0);
  EXPECT_EQ(idx, 2);
  // Column 1 over by 1, column 2 under by 1, row 1 violated by 1: the
  // first column wins the tie among columns and the tie with the row.
  const double u[3] = {0, 2, -1};
  ASSERT_EQ(quality_get_int_measure(env, lp, &idx, VNT_MAX_PRIMAL_INFEAS, u), 0);
  EXPECT_EQ(idx, 1);
  ASSERT_EQ(quality_get_dbl_measure(env, lp, &q, VNT_MAX_PRIMAL_INFEAS, u), 0);
  EXPECT_EQ(q, 1.0);
}

TEST_F(QualityQuery, MaximisationOptimumHasNoDualInfeasibilityAndPoolFormsAgree) {
  solve_small();
  double q = -1;
  for (int id : {VNT_MAX_DUAL_INFEAS, VNT_SUM_DUAL_INFEAS, VNT_MAX_SCALED_DUAL_INFEAS}) {
    ASSERT_EQ(VNTgetdblquality(env, lp, &q, id), 0);
    EXPECT_LE(q, 1e-12) << id;
  }
  int idx = 7;
  ASSERT_EQ(VNTgetintquality(env, lp, &idx, VNT_MAX_PRIMAL_INFEAS), 0);
  EXPECT_EQ(idx, -1);
  // The pool forms with solution -1 give the plain results and statuses.
  for (int id = -1; id <= 58; ++id) {
    double a = -3, b = -3;
    int ia = -3, ib = -3;
    const int sa = VNTgetdblquality(env, lp, &a, id), sb = VNTgetsolnpooldblquality(env, lp, -1, &b, id);
    EXPECT_EQ(sa, sb) << id;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << id;
    EXPECT_EQ(VNTgetintquality(env, lp, &ia, id), VNTgetsolnpoolintquality(env, lp, -1, &ib, id)) << id;
    EXPECT_EQ(ia, ib) << id;
  }
  // A pool solution of a problem that is not a MIP.
  EXPECT_EQ(VNTgetsolnpooldblquality(env, lp, 0, &q, VNT_MAX_X), VNTERR_NOT_MIP);
  EXPECT_EQ(VNTgetsolnpoolintquality(env, lp, 0, &idx, VNT_MAX_X), VNTERR_NOT_MIP);
}

TEST_F(QualityQuery, FixedColumnsNeverViolateFreeColumnsReportTheirReducedCost) {
  // min -5 x0 + x1 - 3 x2  s.t.  x0 + x1 + x2 >= 1;  x0 fixed at 2, x1 in
  // [0, 10], x2 free. Stopped before the first iteration, every column is
  // nonbasic: x0 and x1 at their lower bounds, x2 at 0.
  double obj[3] = {-5, 1, -3}, rhs[1] = {1}, lb[3] = {2, 0, -1e20}, ub[3] = {2, 10, 1e20};
  int beg[3] = {0, 1, 2}, cnt[3] = {1, 1, 1}, ind[3] = {0, 0, 0};
  double val[3] = {1, 1, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 3, 1, VNT_MIN, obj, rhs, "G", beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_IT_LIM);
  double dj[3];
  ASSERT_EQ(VNTgetdj(env, lp, dj, 0, 2), 0);
  ASSERT_NE(dj[0], 0.0);  // the fixed column would violate at its lower bound
  ASSERT_NE(dj[2], 0.0);
  double q = 0;
  int idx = 0;
  ASSERT_EQ(VNTgetdblquality(env, lp, &q, VNT_MAX_DUAL_INFEAS), 0);
  EXPECT_EQ(q, std::fabs(dj[2]));
  ASSERT_EQ(VNTgetintquality(env, lp, &idx, VNT_MAX_DUAL_INFEAS), 0);
  EXPECT_EQ(idx, 2);
  ASSERT_EQ(VNTgetdblquality(env, lp, &q, VNT_SUM_DUAL_INFEAS), 0);
  EXPECT_EQ(q, std::fabs(dj[2]));
}

// ||B||_inf ||B^-1||_inf of a dense matrix by Gauss-Jordan elimination.
double dense_condition(std::vector<std::vector<double>> B) {
  const size_t m = B.size();
  double bnorm = 0;
  for (auto &row : B) {
    double s = 0;
    for (double v : row) s += std::fabs(v);
    bnorm = std::max(bnorm, s);
  }
  std::vector<std::vector<double>> inv(m, std::vector<double>(m, 0.0));
  for (size_t i = 0; i < m; ++i) inv[i][i] = 1;
  for (size_t c = 0; c < m; ++c) {
    size_t p = c;
    for (size_t r = c + 1; r < m; ++r)
      if (std::fabs(B[r][c]) > std::fabs(B[p][c])) p = r;
    std::swap(B[p], B[c]);
    std::swap(inv[p], inv[c]);
    const double piv = B[c][c];
    for (size_t k = 0; k < m; ++k) B[c][k] /= piv, inv[c][k] /= piv;
    for (size_t r = 0; r < m; ++r) {
      if (r == c || B[r][c] == 0) continue;
      const double f = B[r][c];
      for (size_t k = 0; k < m; ++k) B[r][k] -= f * B[c][k], inv[r][k] -= f * inv[c][k];
    }
  }
  double inorm = 0;
  for (auto &row : inv) {
    double s = 0;
    for (double v : row) s += std::fabs(v);
    inorm = std::max(inorm, s);
  }
  return bnorm * inorm;
}

// The basis matrix of the problem's final basis (unscaled problem: the
// stored data are the user's); a slack or range column is a unit column
// (its sign does not change the two norms).
std::vector<std::vector<double>> basis_matrix(VNTENVptr env, VNTLPptr lp) {
  const int m = VNTgetnumrows(env, lp), n = VNTgetnumcols(env, lp);
  std::vector<int> head(static_cast<size_t>(m));
  EXPECT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  std::vector<std::vector<double>> B(size_t(m), std::vector<double>(size_t(m), 0.0));
  std::vector<int> beg(static_cast<size_t>(n) + 1), ind(20000);
  std::vector<double> val(20000);
  int nz = 0, surplus = 0;
  EXPECT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), 20000, &surplus, 0, n - 1), 0);
  beg[size_t(n)] = nz;
  for (int k = 0; k < m; ++k) {
    const int h = head[size_t(k)];
    if (h < 0) {
      B[size_t(-h - 1)][size_t(k)] = 1.0;
    } else {
      for (int p = beg[size_t(h)]; p < beg[size_t(h) + 1]; ++p) B[size_t(ind[size_t(p)])][size_t(k)] = val[size_t(p)];
    }
  }
  return B;
}

TEST_F(QualityQuery, ConditionNumbers) {
  solve_small();
  double kappa = 0, est = 0;
  ASSERT_EQ(VNTgetdblquality(env, lp, &kappa, VNT_KAPPA), 0);
  EXPECT_GT(kappa, 0);
  ASSERT_EQ(lu_estimate_condition(env, lp, &est, nullptr), 0);
  EXPECT_EQ(kappa, est);
  double exact = 0;
  ASSERT_EQ(VNTgetdblquality(env, lp, &exact, VNT_EXACT_KAPPA), 0);
  EXPECT_NEAR(exact, dense_condition(basis_matrix(env, lp)), 1e-9 * exact);
  EXPECT_GE(exact, 1.0);
  // A stop request during the solves.
  volatile int stop = 1;
  ASSERT_EQ(VNTsetterminate(env, &stop), 0);
  EXPECT_EQ(VNTgetdblquality(env, lp, &exact, VNT_EXACT_KAPPA), VNTERR_TILIM_CONDITION_NO);
  EXPECT_EQ(exact, -1.0);
  ASSERT_EQ(VNTsetterminate(env, nullptr), 0);
  // Without a factor both fail with 1258 and give -1.
  lufactor_base *f = static_cast<lufactor_base *>(lp->factor);
  ASSERT_NE(f, nullptr);
  const int saved = f->factored;
  f->factored = 0;
  for (int id : {VNT_KAPPA, VNT_EXACT_KAPPA}) {
    double v = 5;
    EXPECT_EQ(VNTgetdblquality(env, lp, &v, id), VNTERR_NO_LU_FACTOR) << id;
    EXPECT_EQ(v, -1.0) << id;
  }
  f->factored = saved;
}

TEST_F(QualityQuery, ExactConditionOfANetlibBasis) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "shared data sets not found (set VANTO_DATA_DIR): netlib basis skipped";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, -1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  for (const char *name : {"afiro", "sc50a"}) {
    const std::string path = (std::filesystem::path(dir) / "netlib" / (std::string(name) + ".mps")).string();
    ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    double exact = 0;
    ASSERT_EQ(VNTgetdblquality(env, lp, &exact, VNT_EXACT_KAPPA), 0);
    EXPECT_NEAR(exact, dense_condition(basis_matrix(env, lp)), 1e-9 * exact) << name;
  }
}

}  // namespace
