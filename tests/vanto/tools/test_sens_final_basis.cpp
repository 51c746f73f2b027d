// What the LP optimizers leave on the problem for the queries that read the
// final basis: after VNTlpopt, VNTdualopt and VNTprimopt, with presolve on
// and off, the solution names the simplex that made it, the factor is a
// factor of the basis head of the user's problem (B^-1 a_head[p] = e_p)
// and the basic values are those of that head (B x_B = b - N x_N, stored
// units).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "simplex/spx_workvec.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

struct road {
  const char *name;
  int (*opt)(VNTENVptr, VNTLPptr);
  int preind;
};

const road kRoads[] = {
    {"lpopt", VNTlpopt, 1},   {"lpopt", VNTlpopt, 0},   {"dualopt", VNTdualopt, 1},
    {"dualopt", VNTdualopt, 0}, {"primopt", VNTprimopt, 1}, {"primopt", VNTprimopt, 0},
};

// Largest deviation of B^-1 a_head[p] from e_p over all positions.
double head_error(vntenv *env, vntlp *lp) {
  const int m = lp->lpdata->nrows;
  std::vector<int> ind(size_t(std::max(m, 1)));
  std::vector<double> val(size_t(std::max(m, 1)), 0.0);
  workvec w{m, 0, ind.data(), val.data()};
  double worst = 0;
  for (int p = 0; p < m; ++p) {
    packedvec col;
    spx_get_column(lp, lp->soln->basishead[p], &col);
    util_workvec_clear(&w, env_clock(env));
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_sparse(F, &w, &col, env_clock(env)); });
    for (int k = 0; k < m; ++k) worst = std::max(worst, std::fabs(val[size_t(k)] - (k == p ? 1.0 : 0.0)));
  }
  return worst;
}

// Largest deviation of x_B from B^-1 (b - N x_N), relative to 1 + |x_B|,
// with the nonbasic variables at the bound their status names (0 for a
// slack, a free or an artificial variable).
double xb_error(vntenv *env, vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  const int m = d->nrows;
  std::vector<double> r(d->rhs, d->rhs + m);
  for (int j = 0; j < d->ncolsext; ++j) {
    const int st = s->varstat[j];
    if (st == VSTAT_BASIC) continue;
    double v = st == VSTAT_LOWER ? d->lb[j] : st == VSTAT_UPPER ? d->ub[j] : 0.0;
    if (st == VSTAT_LOWER && d->lb[j] <= -1e20) v = 0.0;
    for (int64_t e = d->matbeg[j]; e < d->matend[j]; ++e) r[size_t(d->matind[e])] -= d->matval[e] * v;
  }
  std::vector<double> x(static_cast<size_t>(m));
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, x.data(), r.data(), env_clock(env)); });
  double worst = 0;
  for (int p = 0; p < m; ++p)
    worst = std::max(worst, std::fabs(x[size_t(p)] - s->xbasic[p]) / (1 + std::fabs(s->xbasic[p])));
  return worst;
}

class FinalBasis : public ::testing::TestWithParam<std::string> {};

TEST_P(FinalBasis, EveryRoadLeavesAFactorOfTheUserBasis) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib data not found";
  for (const road &r : kRoads) {
    int st = 0;
    VNTENVptr env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTLPptr lp = VNTcreateprob(env, &st, "t");
    ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib/" + GetParam() + ".mps").c_str(), nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, r.preind), 0);
    ASSERT_EQ(r.opt(env, lp), 0);
    SCOPED_TRACE(std::string(r.name) + " PREIND " + std::to_string(r.preind));
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    ASSERT_NE(lp->soln, nullptr);
    EXPECT_TRUE(lp->soln->method == 1 || lp->soln->method == 2) << lp->soln->method;
    ASSERT_TRUE(prob_has_factor(lp));
    ASSERT_EQ(lp->factor->m, lp->lpdata->nrows);
    EXPECT_LT(head_error(env, lp), 1e-9);
    EXPECT_LT(xb_error(env, lp), 1e-9);
    if (lp->soln->sbcols) {
      EXPECT_EQ(lp->soln->sbcols->count, 0);
    }
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
}

INSTANTIATE_TEST_SUITE_P(Netlib, FinalBasis,
                         ::testing::Values("afiro", "sc50a", "adlittle", "blend", "share2b", "e226", "boeing1"));

}  // namespace

