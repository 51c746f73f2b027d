// The workspace built from a solved, scaled LP: the row copy in model units, slack values, reduced costs
// with the sign rule of the slacks, and basis statuses.
#include <cmath>
#include <vector>

#include "base/env.h"
#include "cut_testutil.h"
#include "cuts/cut_ws.h"
#include "problem/prob_predicates.h"

namespace {

using CutWorkspaceLp = CutEnv;

TEST_F(CutWorkspaceLp, CopyIsInModelUnitsWithDualsAndBasis) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "ws");
  ASSERT_EQ(st, 0);
  // max 3x + 2y  s.t. 1e4 x + 2e4 y <= 4e4,  1e-3 x - 2e-3 y >= -1e-3,  x, y in [0, 10]
  const double obj[] = {-3, -2}, lb[] = {0, 0}, ub[] = {10, 10};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, nullptr, nullptr), 0);
  const double rhs[] = {4e4, -1e-3};
  const char sense[] = {'L', 'G'};
  const int beg[] = {0, 2};
  const int ind[] = {0, 1, 0, 1};
  const double val[] = {1e4, 2e4, 1e-3, -2e-3};
  ASSERT_EQ(VNTaddrows(env, lp, 0, 2, 4, rhs, sense, beg, ind, val, nullptr, nullptr), 0);
  ASSERT_EQ(VNTlpopt(env, lp), 0);
  std::vector<double> x(2), pi(2), dj(2);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 1), 0);
  ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, 1), 0);

  sepworkspace *ws = nullptr;
  ASSERT_EQ(cut_workspace_create_for(&ws, lp, nullptr, env_clock(env)), 0);
  ASSERT_EQ(cut_workspace_prepare(env, ws, lp, nullptr, x.data(), nullptr), 0);
  // The solve leaves the badly scaled LP with scale factors in place: the
  // case the unscaling is for.
  EXPECT_NE(prob_is_scaled(lp), 0);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(ws->rend[i] - ws->rbeg[i], 3);
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i] - 1; ++p) {
      int j = ws->rind[p];
      EXPECT_NEAR(ws->rval[p], val[2 * i + j], 1e-12 * std::fabs(val[2 * i + j]));
    }
    EXPECT_NEAR(ws->rhs[i], rhs[i], 1e-12 * std::fabs(rhs[i]));
  }
  EXPECT_EQ(ws->rval[ws->rend[1] - 1], -1.0);
  // Without a state the bounds are the LP's, in model units too.
  for (int j = 0; j < 2; ++j) {
    EXPECT_NEAR(ws->lb[j], 0.0, 1e-12);
    EXPECT_NEAR(ws->ub[j], 10.0, 1e-9);
  }
  double act1 = 1e-3 * x[0] - 2e-3 * x[1];
  EXPECT_NEAR(ws->x[3], act1 + 1e-3, 1e-12);  // 'G': a x - rhs
  ASSERT_NE(ws->dj, nullptr);
  auto clean = [](double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; };
  EXPECT_NEAR(ws->dj[2], clean(-pi[0]), 1e-9);
  EXPECT_NEAR(ws->dj[3], clean(pi[1]), 1e-9);
  ASSERT_NE(ws->cstat, nullptr);
  std::vector<int> cs(2), rs(2);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  EXPECT_EQ(ws->cstat[0], cs[0]);
  EXPECT_EQ(ws->cstat[3], rs[1]);
  cut_workspace_free(&ws);
  VNTfreeprob(env, &lp);
}

}  // namespace
