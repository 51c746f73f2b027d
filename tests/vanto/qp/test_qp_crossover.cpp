// The QP crossover: the measures of a KKT basic solution on hand-made
// points, the crossover ratio test, and the road from a primal-dual start
// point (the optimum pulled into the interior, given by VNTcopystart without
// a basis) through VNTprimopt to an optimal basis, with its log lines,
// counters, warnings and callback.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/env.h"
#include "qp/qp_cross.h"
#include "qp_kernel_fixture.h"
#include "qp_kkt_check.h"
#include "qp/qp_store.h"
#include "simplex/spx_sbset.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

// ---- measures ----

TEST(QpNorm2, ScaledNormAgainstOverflowAndEdges) {
  const double big[] = {3e200, 4e200};
  EXPECT_DOUBLE_EQ(qp_norm2(2, big, nullptr), 5e200);
  const double v[] = {0, 3, 0, -4};
  EXPECT_DOUBLE_EQ(qp_norm2(4, v, nullptr), 5.0);
  const double one[] = {-7};
  EXPECT_EQ(qp_norm2(1, one, nullptr), 7.0);
  EXPECT_EQ(qp_norm2(0, one, nullptr), 0.0);
  EXPECT_EQ(qp_norm2(-3, one, nullptr), 0.0);
  const double zeros[] = {0, 0, 0};
  EXPECT_EQ(qp_norm2(3, zeros, nullptr), 0.0);
}

class QpKktMeasures : public QpKernelEnv {};

// The fixture's optimal basis has no infeasibility and a zero residual;
// moved values are measured against the working bounds.
TEST_F(QpKktMeasures, InfeasibilitiesAndResidual) {
  make_kernel();
  for (int j = 0; j < kkt->lpdata->ncols; ++j) s->wlb[j] = kkt->lpdata->lb[j], s->wub[j] = kkt->lpdata->ub[j];
  for (int i = 0; i < kkt->lpdata->nrows; ++i) s->wrhs[i] = kkt->lpdata->rhs[i];
  double p = -1, d = -1, res = -1;
  qp_kkt_max_infeasibilities(env, kkt, &p, &d, 1e-10);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(d, 0.0);
  ASSERT_EQ(qp_kkt_residual_norm(env, kkt, &res), 0);
  EXPECT_NEAR(res, 0.0, 1e-14);
  // x1 above its upper bound 10 by 2; d0 (x0 at lower) at -0.5.
  sol->xbasic[pos(X1)] = 12;
  sol->xbasic[pos(D0)] = -0.5;
  qp_kkt_max_infeasibilities(env, kkt, &p, &d, 1e-10);
  EXPECT_DOUBLE_EQ(p, 2.0);
  EXPECT_DOUBLE_EQ(d, 0.5);
  // Beyond the tolerance only.
  qp_kkt_max_infeasibilities(env, kkt, &p, &d, 3.0);
  EXPECT_EQ(p, 0.0);
  EXPECT_EQ(d, 0.0);
  // A column with equal working bounds has no dual infeasibility.
  s->wub[X0] = s->wlb[X0];
  qp_kkt_max_infeasibilities(env, kkt, &p, &d, 1e-10);
  EXPECT_EQ(d, 0.0);
}

// ||rhs|| = 0.5 keeps the residual absolute, ||rhs|| = 4 divides it by 4;
// a superbasic value enters the residual.
TEST_F(QpKktMeasures, ResidualRelativeOnlyAboveOne) {
  make_kernel();
  const int R = kkt->lpdata->nrows;
  for (int j = 0; j < kkt->lpdata->ncols; ++j) s->wlb[j] = kkt->lpdata->lb[j], s->wub[j] = kkt->lpdata->ub[j];
  // All columns at zero except a superbasic x0 = 1 (its column has 1 in
  // row 0 and -2 in row 1).
  for (int j = 0; j < kkt->lpdata->ncols; ++j) sol->varstat[j] = QP_FREE, s->bpos[j] = -1;
  sol->varstat[X0] = QP_FREE;
  spx_sbset_clear(sol->sbcols, nullptr);
  auto run = [&](std::vector<double> rhs) {
    for (int i = 0; i < R; ++i) s->wrhs[i] = rhs[size_t(i)];
    double r = -1;
    EXPECT_EQ(qp_kkt_residual_norm(env, kkt, &r), 0);
    return r;
  };
  EXPECT_DOUBLE_EQ(run({0.3, 0.4, 0, 0}), 0.5);
  EXPECT_DOUBLE_EQ(run({0, 4, 0, 0}), 1.0);
  ASSERT_EQ(spx_sbset_put(sol->sbcols, X0, nullptr, 1.0), 0);
  // r = (0 - 1, 4 + 2, 0, 0): norm sqrt(37), divided by 4.
  EXPECT_NEAR(run({0, 4, 0, 0}), std::sqrt(37.0) / 4, 1e-14);
}

// The crossover ratio test keeps the partner's limits as the caller set
// them and does not scale J: moving x0 up from the optimum moves x1 down
// (x0 + x1 = 1) and d0 = 1 + 4 t up, away from its lower limit 0, so x1
// leaves at t = 1.
TEST_F(QpKktMeasures, CrossoverRatioTestKeepsPartnerLimitsAndUnscaledJ) {
  make_kernel();
  for (int j = 0; j < kkt->lpdata->ncols; ++j) s->wlb[j] = kkt->lpdata->lb[j], s->wub[j] = kkt->lpdata->ub[j];
  for (int i = 0; i < kkt->lpdata->nrows; ++i) s->wrhs[i] = kkt->lpdata->rhs[i];
  qp_kkt_layout(kkt)->firstscale = 10.0;  // must not enter the crossover's J
  sol->varstat[X0] = QP_FREE;
  ASSERT_EQ(qp_factor_kkt_basis(env, kkt), 0);
  qp_crossover_set_basic_limits(kkt, 0, kkt->lpdata->nrows - 1, clock());
  EXPECT_EQ(sol->blb[pos(D0)], -QP_INF);  // x0 is superbasic (status 3): d0 free
  sol->blb[pos(D0)] = 0.0;                // the partner limit the caller sets
  sol->bub[pos(D0)] = QP_INF;
  s->partnerpos = pos(D0);
  workvec *alpha = &s->alpha;
  ASSERT_EQ(qp_ftran_column(env, kkt, X0, alpha), 0);
  qpratiotest *r = s->ratio;
  r->tol = 1e-9;
  r->pivtol = 1e-8;
  const double b = sol->xbasic[pos(D0)];
  ASSERT_EQ(qp_crossover_ratio_test(b, 10.0, env, r, kkt, 1, alpha, X0), 0);
  ASSERT_EQ(r->leavepos, pos(X1));
  EXPECT_NEAR(r->step, 1.0, 1e-12);
  EXPECT_EQ(r->leavestat, QP_AT_LOWER);
  const double ad = alpha->val[pos(D0)];
  EXPECT_NEAR(r->objchange, -(-1.0) * r->step * (b - 0.5 * ad * r->step), 1e-12);
  EXPECT_EQ(sol->blb[pos(D0)], 0.0);  // the partner limit stays
}

// The crossover's limits: a basic primal column keeps its working bounds, a
// basic reduced cost of a column at a bound gets the sign limit unless the
// column is superbasic (listed) or fixed, and the open pair's reduced cost
// closes at zero from its side.
TEST_F(QpKktMeasures, CrossoverLimitsOfTheBasicVariables) {
  make_kernel();
  for (int j = 0; j < kkt->lpdata->ncols; ++j) s->wlb[j] = kkt->lpdata->lb[j], s->wub[j] = kkt->lpdata->ub[j];
  const int R = kkt->lpdata->nrows;
  auto limits = [&](int col) { return std::pair<double, double>(sol->blb[pos(col)], sol->bub[pos(col)]); };
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock());
  EXPECT_EQ(limits(X1), std::make_pair(0.0, 10.0));
  EXPECT_EQ(limits(D0), std::make_pair(0.0, QP_INF));  // x0 at lower
  sol->varstat[X0] = QP_AT_UPPER;
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock());
  EXPECT_EQ(limits(D0), std::make_pair(-QP_INF, 0.0));
  // Listed as superbasic: free.
  sol->varstat[X0] = QP_FREE;
  ASSERT_EQ(spx_sbset_put(sol->sbcols, X0, nullptr, 2.0), 0);
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock());
  EXPECT_EQ(limits(D0), std::make_pair(-QP_INF, QP_INF));
  spx_sbset_clear(sol->sbcols, nullptr);
  // Equal working bounds: free.
  sol->varstat[X0] = QP_AT_LOWER;
  s->wub[X0] = s->wlb[X0];
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock());
  EXPECT_EQ(limits(D0), std::make_pair(-QP_INF, QP_INF));
  s->wub[X0] = 10;
  // The open pair of x1 (both members basic): d1 closes at zero from its
  // side.
  set_basis({1, 3, 5, 6}, {0, 1, 0, 1, 3, 1, 1}, {1, -2, -0.5, 2});
  s->openpair = X1;
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock());
  EXPECT_EQ(limits(D1), std::make_pair(-QP_INF, 0.0));
  sol->xbasic[pos(D1)] = 0.25;
  qp_crossover_set_basic_limits(kkt, 0, R - 1, clock());
  EXPECT_EQ(limits(D1), std::make_pair(0.0, QP_INF));
}

// ---- the road from a user start ----

void append_text(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }

struct small_qp {
  int n, m;
  std::vector<double> obj, rhs, lb, ub, val, qv;
  std::string sense;
  std::vector<int> beg, cnt, ind, qb, qc, qi;
};

// Dense A and Q into a problem.
VNTLPptr make_qp(VNTENVptr env, int n, int m, const std::vector<double> &A, const char *sense,
                 const std::vector<double> &rhs, const std::vector<double> &c, const std::vector<double> &lb,
                 const std::vector<double> &ub, const std::vector<double> &Q, const std::vector<double> &rng = {}) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "xqp");
  std::vector<int> beg, cnt, ind, qb, qc, qi;
  std::vector<double> val, qv;
  for (int j = 0; j < n; ++j) {
    beg.push_back(int(ind.size()));
    for (int i = 0; i < m; ++i)
      if (A[size_t(i * n + j)] != 0) ind.push_back(i), val.push_back(A[size_t(i * n + j)]);
    cnt.push_back(int(ind.size()) - beg.back());
    qb.push_back(int(qi.size()));
    for (int i = 0; i < n; ++i)
      if (Q[size_t(i * n + j)] != 0) qi.push_back(i), qv.push_back(Q[size_t(i * n + j)]);
    qc.push_back(int(qi.size()) - qb.back());
  }
  EXPECT_EQ(VNTcopylp(env, lp, n, m, 1, c.data(), rhs.data(), sense, beg.data(), cnt.data(), ind.data(),
                      val.data(), lb.data(), ub.data(), rng.empty() ? nullptr : rng.data()),
            0);
  EXPECT_EQ(VNTcopyquad(env, lp, qb.data(), qc.data(), qi.data(), qv.data()), 0);
  return lp;
}

struct point {
  std::vector<double> x, slack, pi, dj;
  double obj = 0;
};

point solve_point(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  point p;
  p.x.resize(size_t(n)), p.dj.resize(size_t(n)), p.pi.resize(size_t(m)), p.slack.resize(size_t(m));
  EXPECT_EQ(VNTprimopt(env, lp), 0);
  int stat = 0;
  EXPECT_EQ(VNTsolution(env, lp, &stat, &p.obj, p.x.data(), p.pi.data(), p.slack.data(), p.dj.data()), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
  return p;
}

class QpCrossoverRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    VNTaddfuncdest(env, env->resch, &out, append_text);
    VNTaddfuncdest(env, env->warnch, &warn, append_text);
    VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // Solves, pulls the optimum by f towards the middle of its bounds (or
  // shifts it by delta), frees the basis and installs the point as start.
  point prepare(double f, double violate = 0.0) {
    point p = solve_point(env, lp);
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    VNTgetlb(env, lp, lb.data(), 0, n - 1);
    VNTgetub(env, lp, ub.data(), 0, n - 1);
    point q = p;
    for (int j = 0; j < n; ++j) {
      const double mid = (lb[size_t(j)] > -1e20 && ub[size_t(j)] < 1e20) ? 0.5 * (lb[size_t(j)] + ub[size_t(j)])
                                                                         : p.x[size_t(j)];
      q.x[size_t(j)] = (1 - f) * p.x[size_t(j)] + f * mid;
      q.dj[size_t(j)] *= 1 - f;
    }
    for (int i = 0; i < m; ++i) q.pi[size_t(i)] *= 1 - f;
    if (violate != 0.0) q.x[0] = lb[0] - violate;
    // Slacks of the moved point: rhs - A x.
    std::vector<double> rhs(static_cast<size_t>(m));
    std::string sense(static_cast<size_t>(m), ' ');
    VNTgetrhs(env, lp, rhs.data(), 0, m - 1);
    VNTgetsense(env, lp, sense.data(), 0, m - 1);
    for (int i = 0; i < m; ++i) {
      double ax = 0;
      for (int j = 0; j < n; ++j) {
        double a = 0;
        VNTgetcoef(env, lp, i, j, &a);
        ax += a * q.x[size_t(j)];
      }
      q.slack[size_t(i)] = sense[size_t(i)] == 'R' ? ax - rhs[size_t(i)] : rhs[size_t(i)] - ax;
    }
    // No basis: a copy of the problem takes the point.
    int st = 0;
    VNTLPptr copy = VNTcloneprob(env, lp, &st);
    VNTfreeprob(env, &lp);
    lp = copy;
    EXPECT_EQ(VNTcopystart(env, lp, nullptr, nullptr, q.x.data(), q.slack.data(), q.dj.data(), q.pi.data()), 0);
    out.clear();
    warn.clear();
    start = q;
    return p;
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string out, warn;
  point start;
};

long long count_of(const std::string &s, const char *prefix, int which) {
  const size_t p = s.find(prefix);
  if (p == std::string::npos) return -1;
  long long a = -1, b = -1;
  std::sscanf(s.c_str() + p + std::strlen(prefix), "%lld, exchanged %lld", &a, &b);
  return which == 0 ? a : b;
}

// Three small QPs: equality and inequality rows, a free column, a fixed
// column, fewer Q columns than rows.
TEST_F(QpCrossoverRoad, InteriorStartEndsOptimalWithFewIterations) {
  struct tcase {
    const char *name;
    int n, m;
    std::vector<double> A;
    const char *sense;
    std::vector<double> rhs, c, lb, ub, Q, rng;
  };
  const std::vector<tcase> cases = {
      {"box", 3, 1, {1, 1, 1}, "G", {7}, {-2, -4, -6}, {0, 0, 0}, {0.5, 10, 10}, {2, 0, 0, 0, 2, 0, 0, 0, 2}, {}},
      {"coupled", 3, 2, {1, 2, 1, 1, -1, 0}, "LE", {4, 0.5}, {-1, -1, 2}, {0, -1e20, 0}, {5, 1e20, 5},
       {4, 1, 0, 1, 2, 0, 0, 0, 1}, {}},
      {"fixed_fewq", 4, 3, {1, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1}, "LLG", {3, 2, 1}, {-1, 0, -2, 1},
       {0, 0, 0.5, 0}, {4, 4, 0.5, 4}, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"ranged", 2, 2, {1, 1, 1, -1}, "LR", {4, 1}, {1, -2}, {0, 0}, {10, 1e20}, {2, 1, 1, 4}, {0, 2}},
      {"max_ranged", 3, 2, {1, 1, 1, 1, -1, 0}, "RG", {1, -1}, {3, 2, -1}, {-1e20, 0, 0}, {1e20, 3, 3},
       {-2, 0, 0, 0, -1, 0, 0, 0, -3}, {2, 0}},
  };
  for (const tcase &t : cases) {
    SCOPED_TRACE(t.name);
    lp = make_qp(env, t.n, t.m, t.A, t.sense, t.rhs, t.c, t.lb, t.ub, t.Q, t.rng);
    if (std::string(t.name).rfind("max", 0) == 0) VNTchgobjsen(env, lp, VNT_MAX);
    const point opt = prepare(0.2);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    VNTgetobjval(env, lp, &obj);
    EXPECT_NEAR(obj, opt.obj, 1e-7 * (1 + std::fabs(opt.obj)));
    EXPECT_NE(out.find("\nQP crossover.\n"), std::string::npos) << out;
    EXPECT_TRUE(out.find("  Primal and Dual:  Fixing ") != std::string::npos) << out;
    const long long pp = VNTgetcrossppushcnt(env, lp), pe = VNTgetcrosspexchcnt(env, lp);
    const long long dp = VNTgetcrossdpushcnt(env, lp), de = VNTgetcrossdexchcnt(env, lp);
    if (pp + pe == 0) {
      EXPECT_NE(out.find("  Primal:  Fixed no variables.\n"), std::string::npos);
    } else {
      EXPECT_EQ(count_of(out, "  Primal:  Pushed ", 0), pp) << out;
      EXPECT_EQ(count_of(out, "  Primal:  Pushed ", 1), pe);
    }
    if (dp + de == 0) {
      EXPECT_NE(out.find("  Dual  :  Fixed no variables.\n"), std::string::npos);
    } else {
      EXPECT_EQ(count_of(out, "  Dual  :  Pushed ", 0), dp) << out;
      EXPECT_EQ(count_of(out, "  Dual  :  Pushed ", 1), de);
    }
    EXPECT_LE(VNTgetitcnt(env, lp), 2 * (t.n + t.m));
    std::vector<int> cs(size_t(t.n)), rs(size_t(t.m));
    ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
    for (int j = 0; j < t.n; ++j) {
      if (t.lb[size_t(j)] == t.ub[size_t(j)]) {
        EXPECT_NE(cs[size_t(j)], VNT_BASIC) << "fixed column " << j;
      }
    }
    const qp_kkt_report rep = qp_kkt_check(env, lp);
    EXPECT_LE(rep.primal, 1e-8);
    EXPECT_LE(rep.station, 1e-8);
    EXPECT_LE(rep.sign, 1e-8);
    VNTfreeprob(env, &lp);
  }
}

// A start that violates a bound by 1 or more: the warning, the slack basis
// fallback, and still the optimum.
TEST_F(QpCrossoverRoad, SeverelyInfeasibleStartFallsBack) {
  lp = make_qp(env, 3, 1, {1, 1, 1}, "G", {7}, {-2, -4, -6}, {0, 0, 0}, {0.5, 10, 10},
               {2, 0, 0, 0, 2, 0, 0, 0, 2});
  const point opt = prepare(0.2, 1.0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_NE(warn.find("Warning: severely infeasible primal variable! Pinfeas =   1.000e+00\n"), std::string::npos)
      << warn;
  EXPECT_EQ(out.find("QP crossover."), std::string::npos);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  VNTgetobjval(env, lp, &obj);
  EXPECT_NEAR(obj, opt.obj, 1e-7);
}

// A start whose basic solution is far from the point (x at its lower
// bound 0 where its reduced cost is -10) is refused on the crash basis and
// on the slack basis: the warning, and the QP simplex from its own start.
TEST_F(QpCrossoverRoad, FailedEvaluationWarnsAndStillSolves) {
  lp = make_qp(env, 1, 1, {1}, "L", {10}, {-10}, {0}, {20}, {2});
  const std::vector<double> x = {0}, slack = {10}, dj = {0}, pi = {0};
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x.data(), slack.data(), dj.data(), pi.data()), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_NE(warn.find("Warning: failed to build an initial basis for crossover...\n"), std::string::npos) << warn;
  EXPECT_EQ(out.find("QP crossover."), std::string::npos);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  double obj = 0;
  VNTgetobjval(env, lp, &obj);
  EXPECT_NEAR(obj, -25.0, 1e-9);
}

// Q is factored for the independence test only when it has at least as
// many columns as the problem has rows (the factor is freed after it);
// with fewer the factor the convexity test made stays untouched.
TEST_F(QpCrossoverRoad, QFactorOnlyWithEnoughQColumns) {
  // 2 Q columns off the diagonal: with 1 row factored, with 3 rows not.
  for (int m : {1, 3}) {
    SCOPED_TRACE(m);
    std::vector<double> A = {1, 1};
    std::string sense = "L";
    std::vector<double> rhs = {3};
    if (m == 3) A = {1, 1, 1, 0, 0, 1}, sense = "LLL", rhs = {3, 2, 2};
    lp = make_qp(env, 2, m, A, sense.c_str(), rhs, {-2, -3}, {0, 0}, {5, 5}, {2, 1, 1, 2});
    prepare(0.2);
    ASSERT_EQ(VNTprimopt(env, lp), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_NE(out.find("\nQP crossover.\n"), std::string::npos);
    if (m == 1) {
      EXPECT_EQ(lp->qp->qfac, nullptr);
    } else {
      EXPECT_NE(lp->qp->qfac, nullptr);
    }
    VNTfreeprob(env, &lp);
  }
}

int stop_at_once(VNTCENVptr, void *, int wherefrom, void *h) {
  if (wherefrom == VNT_CALLBACK_PRIMAL_CROSSOVER) ++*static_cast<int *>(h);
  return wherefrom == VNT_CALLBACK_PRIMAL_CROSSOVER ? 1 : 0;
}

// A callback that stops the crossover: status 13 and the start point as
// the solution.
TEST_F(QpCrossoverRoad, CallbackStopKeepsStartPoint) {
  lp = make_qp(env, 3, 2, {1, 2, 1, 1, -1, 0}, "LE", {4, 0.5}, {-1, -1, 2}, {0, -1e20, 0}, {5, 1e20, 5},
               {4, 1, 0, 1, 2, 0, 0, 0, 1});
  prepare(0.2);
  const std::vector<double> x0 = start.x;
  int calls = 0;
  VNTsetlpcallbackfunc(env, stop_at_once, &calls);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  VNTsetlpcallbackfunc(env, nullptr, nullptr);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_ABORT_USER);
  EXPECT_EQ(calls, 1);
  std::vector<double> x(3);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(x[size_t(j)], x0[size_t(j)], 1e-12);
}

// VNThybbaropt with primal and with dual crossover on a small QP: the
// barrier, the QP crossover from its point and an optimal basis.
TEST_F(QpCrossoverRoad, BarrierWithCrossover) {
  for (int method : {'p', 'd'}) {
    SCOPED_TRACE(method);
    lp = make_qp(env, 3, 2, {1, 2, 1, 1, -1, 0}, "LE", {4, 0.5}, {-1, -1, 2}, {0, -1e20, 0}, {5, 1e20, 5},
                 {4, 1, 0, 1, 2, 0, 0, 0, 1});
    const point opt = solve_point(env, lp);
    int st = 0;
    VNTLPptr fresh = VNTcloneprob(env, lp, &st);
    VNTfreeprob(env, &lp);
    lp = fresh;
    out.clear();
    ASSERT_EQ(VNThybbaropt(env, lp, method), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    VNTgetobjval(env, lp, &obj);
    EXPECT_NEAR(obj, opt.obj, 1e-8 * (1 + std::fabs(opt.obj)));
    EXPECT_NE(out.find("\nQP crossover.\n"), std::string::npos) << out;
    EXPECT_GT(VNTgetbaritcnt(env, lp), 0);
    std::vector<int> cs(3), rs(2);
    EXPECT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
    // The barrier's point is close to a vertex here: nothing is left to fix.
    if (VNTgetcrossppushcnt(env, lp) + VNTgetcrosspexchcnt(env, lp) == 0) {
      EXPECT_NE(out.find("  Primal:  Fixed no variables.\n"), std::string::npos);
    }
    VNTfreeprob(env, &lp);
  }
}

}  // namespace
