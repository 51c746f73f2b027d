// The QP simplex through the C API on small QPs: the statuses of one table
// of cases (refusals, limits, stops, infeasible and unbounded QPs in both
// forms, the singular user basis), the parameters and the random state
// restored after every exit, identical runs, the warm start after a bound
// change, and the iteration log.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "base/util.h"
#include "problem/prob_lp.h"
#include "qp/qp_kkt.h"
#include "qp/qp_simplex.h"
#include "qp/qp_store.h"
#include "qp_kkt_check.h"
#include "regex_testutil.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

class QpSimplex : public ::testing::Test {
 public:
  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->warnch, &warnings, collect), 0);
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    VNTsetintparam(env, VNT_PARAM_PREIND, 0);
    lp = VNTcreateprob(env, &st, "qp");
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  // Dense column-wise data: a (m x n, by rows), Q (n x n).
  void load(int n, int m, int objsen, const std::vector<double> &c, const std::vector<double> &a,
            const std::string &sense, const std::vector<double> &b, const std::vector<double> &lb,
            const std::vector<double> &ub, const std::vector<double> &q) {
    std::vector<int> beg, cnt, ind, qbeg, qcnt, qind;
    std::vector<double> val, qval;
    for (int j = 0; j < n; ++j) {
      beg.push_back(int(ind.size()));
      for (int i = 0; i < m; ++i)
        if (a[size_t(i * n + j)] != 0) ind.push_back(i), val.push_back(a[size_t(i * n + j)]);
      cnt.push_back(int(ind.size()) - beg.back());
      qbeg.push_back(int(qind.size()));
      for (int i = 0; i < n; ++i)
        if (q[size_t(i * n + j)] != 0) qind.push_back(i), qval.push_back(q[size_t(i * n + j)]);
      qcnt.push_back(int(qind.size()) - qbeg.back());
    }
    ASSERT_EQ(VNTcopylp(env, lp, n, m, objsen, c.data(), m ? b.data() : nullptr, m ? sense.data() : nullptr,
                        beg.data(), cnt.data(), ind.data(), val.data(), lb.data(), ub.data(), nullptr),
              0);
    ASSERT_EQ(VNTcopyquad(env, lp, qbeg.data(), qcnt.data(), qind.data(), qval.data()), 0);
  }
  // min x1^2 + x2^2 + x3^2 - 2 x1 - 4 x2 - 6 x3  s.t.  x1 + x2 + x3 <= 3,
  // 0 <= x <= 10: optimum x = (0, 1, 2), objective -11.
  void three_columns() {
    load(3, 1, 1, {-2, -4, -6}, {1, 1, 1}, "L", {3}, {0, 0, 0}, {10, 10, 10}, {2, 0, 0, 0, 2, 0, 0, 0, 2});
  }
  // A random convex QP (Q = L L' + I/2) with n columns and m rows of each
  // sense, bounded, feasible at x = 1.
  void random_qp(int n, int m, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<double> a(static_cast<size_t>(m * n)), b(static_cast<size_t>(m)), c(static_cast<size_t>(n));
    std::vector<double> lb(static_cast<size_t>(n), 0.0), ub(static_cast<size_t>(n), 5.0);
    std::vector<double> q(static_cast<size_t>(n * n)), L(static_cast<size_t>(n * n));
    std::string sense;
    for (auto &v : L) v = gen() % 3 == 0 ? u(gen) : 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double s = i == j ? 0.5 : 0.0;
        for (int k = 0; k < n; ++k) s += L[size_t(i * n + k)] * L[size_t(j * n + k)];
        q[size_t(i * n + j)] = s;
      }
    for (int i = 0; i < m; ++i) {
      double row = 0;
      for (int j = 0; j < n; ++j) {
        a[size_t(i * n + j)] = gen() % 2 ? u(gen) : 0.0;
        row += a[size_t(i * n + j)];
      }
      sense += "LGE"[i % 3];
      b[size_t(i)] = row + (i % 3 == 0 ? 1 : i % 3 == 1 ? -1 : 0);
    }
    for (auto &v : c) v = 3 * u(gen);
    load(n, m, 1, c, a, sense, b, lb, ub, q);
  }
  int solve(int method) {
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, method);
    return VNTqpopt(env, lp);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
  std::string errors, warnings, results;
  int callbacks = 0;
};

TEST_F(QpSimplex, SolvesAndPassesTheKktCheck) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    three_columns();
    ASSERT_EQ(solve(method), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0, x[3];
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, -11, 1e-9);
    ASSERT_EQ(VNTgetx(env, lp, x, 0, 2), 0);
    EXPECT_NEAR(x[0], 0, 1e-9);
    EXPECT_NEAR(x[1], 1, 1e-9);
    EXPECT_NEAR(x[2], 2, 1e-9);
    const qp_kkt_report k = qp_kkt_check(env, lp);
    EXPECT_LE(std::max({k.primal, k.bounds, k.station, k.sign}), 1e-9);
    int cstat[3], rstat[1];
    ASSERT_EQ(VNTgetbase(env, lp, cstat, rstat), 0);
    EXPECT_NE(cstat[0], 2);  // at lower, or basic at 0 (degenerate)
    EXPECT_EQ(cstat[1], 1);
    EXPECT_EQ(cstat[2], 1);
  }
  // Maximisation of the negated objective: the same point.
  load(3, 1, -1, {2, 4, 6}, {1, 1, 1}, "L", {3}, {0, 0, 0}, {10, 10, 10}, {-2, 0, 0, 0, -2, 0, 0, 0, -2});
  for (int method : {1, 2}) {
    ASSERT_EQ(solve(method), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, 11, 1e-9) << method;
  }
}

TEST_F(QpSimplex, RandomQpsAgreeBetweenTheMethods) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    random_qp(12 + int(seed), 6, seed);
    ASSERT_EQ(solve(1), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double primal = 0, dual = 0;
    VNTgetobjval(env, lp, &primal);
    const qp_kkt_report k = qp_kkt_check(env, lp);
    EXPECT_LE(std::max({k.primal, k.bounds, k.station, k.sign}), 1e-8);
    EXPECT_NEAR(k.objective, primal, 1e-8 * (1 + std::fabs(primal)));
    ASSERT_EQ(VNTfreeprob(env, &lp), 0);
    int st = 0;
    lp = VNTcreateprob(env, &st, "qp");
    random_qp(12 + int(seed), 6, seed);
    ASSERT_EQ(solve(2), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    VNTgetobjval(env, lp, &dual);
    EXPECT_NEAR(primal, dual, 1e-8 * (1 + std::fabs(primal)));
  }
}

// Parameters and state a run may change, compared before and after.
struct snapshot {
  int64_t advind, fastmip, presolve_messages, lu_basis_sort, lu_abort_checks, reinv, itlim, craind, preind, basint;
  double objllim, objulim;
  uint64_t seed;
  bool operator==(const snapshot &) const = default;
};
snapshot take(VNTENVptr env) {
  const genparams *g = env->gen;
  return {g->ADVIND, g->FASTMIP, g->PRESOLVE_MESSAGES, g->LU_BASIS_SORT, g->LU_ABORT_CHECKS, param_get_intval(env, VNT_PARAM_REINV), g->ITLIM,
          g->CRAIND, g->PREIND, param_get_intval(env, VNT_PARAM_BASINTERVAL), g->OBJLLIM, g->OBJULIM, util_get_seed(env)};
}

// Counts its calls from the QP simplex, reads the progress values there
// (iteration count, objective; no infeasibility measures) and asks to stop.
int stop_at_once(VNTCENVptr env, void *cbdata, int wherefrom, void *seen) {
  if (wherefrom != VNT_CALLBACK_QPSIMPLEX) return 0;
  ++*static_cast<int *>(seen);
  int it = -1;
  double obj = 1, meas = 0;
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_ITCOUNT, &it) != 0 || it != 0) return 0;
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PRIMAL_OBJ, &obj) != 0) return 0;
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_PRIMAL_INFMEAS, &meas) != VNTERR_NOT_FOR_QP)
    return 0;
  return 1;
}

TEST_F(QpSimplex, StatusTable) {
  struct status_case {
    const char *name;
    std::function<void(QpSimplex &)> build;
    int method;
    int rc;
    int stat;  // -1: no solution
  };
  auto three = [](QpSimplex &t) { t.three_columns(); };
  // min x1^2 - x2  s.t.  x1 + x2 >= 1: x2 grows without limit.
  auto unbounded = [](QpSimplex &t) {
    t.load(2, 1, 1, {0, -1}, {1, 1}, "G", {1}, {0, 0}, {1e20, 1e20}, {2, 0, 0, 0});
  };
  // x1 + x2 >= 5 with both at most 2.
  auto infeasible = [](QpSimplex &t) {
    t.load(2, 1, 1, {-1, -1}, {1, 1}, "G", {5}, {0, 0}, {2, 2}, {2, 0, 0, 2});
  };
  const status_case cases[] = {
      {"optimal primal", three, 1, 0, 1},
      {"optimal dual", three, 2, 0, 1},
      {"mixed integer", [](QpSimplex &t) { t.three_columns(); VNTcopyctype(t.env, t.lp, "ICC"); }, 1, 1017, -1},
      {"quadratic constraint",
       [](QpSimplex &t) {
         t.three_columns();
         const int qi[] = {0};
         const double qv[] = {1};
         VNTaddqconstr(t.env, t.lp, 0, 1, 4, 'L', nullptr, nullptr, qi, qi, qv, "q");
       },
       2, 1031, -1},
      {"not convex primal",
       [](QpSimplex &t) { t.load(2, 1, 1, {0, 0}, {1, 1}, "L", {1}, {0, 0}, {1, 1}, {1, 2, 2, 1}); }, 1, 5002, -1},
      {"not convex dual",
       [](QpSimplex &t) { t.load(2, 1, 1, {0, 0}, {1, 1}, "L", {1}, {0, 0}, {1, 1}, {1, 2, 2, 1}); }, 2, 5002, -1},
      {"iteration limit 0",
       [](QpSimplex &t) { t.three_columns(); VNTsetlongparam(t.env, VNT_PARAM_ITLIM, 0); }, 2, 0, 10},
      {"callback stop",
       [](QpSimplex &t) { t.three_columns(); VNTsetlpcallbackfunc(t.env, stop_at_once, &t.callbacks); }, 1, 0, 13},
      // The dual form rises towards the optimum -11 from the separable
      // minimum -14 of its default start.
      {"objective upper limit dual",
       [](QpSimplex &t) { t.three_columns(); VNTsetdblparam(t.env, VNT_PARAM_OBJULIM, -12.5); }, 2, 0, 12},
      {"infeasible primal", infeasible, 1, 0, 3},
      {"infeasible dual", infeasible, 2, 0, 3},
      {"unbounded primal", unbounded, 1, 0, 2},
      {"unbounded dual", unbounded, 2, 0, 2},
  };
  for (const status_case &c : cases) {
    SCOPED_TRACE(c.name);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "qp");
    callbacks = 0;
    errors.clear();
    c.build(*this);
    const snapshot before = take(env);
    EXPECT_EQ(solve(c.method), c.rc);
    EXPECT_TRUE(take(env) == before);
    if (c.stat < 0) {
      double obj = 0;
      EXPECT_NE(VNTgetobjval(env, lp, &obj), 0);
    } else {
      EXPECT_EQ(VNTgetstat(env, lp), c.stat);
    }
    if (c.rc == VNTERR_Q_NOT_POS_DEF) {
      EXPECT_NE(errors.find("Q in objective is not positive semi-definite"), std::string::npos);
    }
    if (c.stat == VNT_STAT_ABORT_USER) {
      EXPECT_EQ(callbacks, 1);
    }
    VNTsetlpcallbackfunc(env, nullptr, nullptr);
    VNTsetlongparam(env, VNT_PARAM_ITLIM, 9223372036800000000LL);
    VNTsetdblparam(env, VNT_PARAM_OBJULIM, 1e75);
  }
}

TEST_F(QpSimplex, SingularUserBasisRunsOnceMoreFromTheDefaultStart) {
  // x1 and x2 have the same column: a basis with both basic is singular.
  load(3, 1, 1, {1, 2, -4}, {1, 1, 1}, "E", {2}, {0, 0, 0}, {10, 10, 10}, {0, 0, 0, 0, 0, 0, 0, 0, 2});
  const int cstat[] = {1, 1, 0}, rstat[] = {0};
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
    warnings.clear();
    VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
    ASSERT_EQ(solve(method), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    size_t count = 0;
    for (size_t p = warnings.find("Advanced basis is singular.\n"); p != std::string::npos;
         p = warnings.find("Advanced basis is singular.\n", p + 1))
      ++count;
    EXPECT_EQ(count, 1u) << warnings;
    double obj = 0;
    VNTgetobjval(env, lp, &obj);
    EXPECT_NEAR(obj, -4, 1e-9);  // x3 = 2, the minimum of x3^2 - 4 x3, takes the whole row
  }
}

TEST_F(QpSimplex, TwoRunsGiveTheSameLogAndCounts) {
  VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 2);
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
  for (int method : {1, 2}) {
    std::string logs[2];
    int iters[2];
    for (int run = 0; run < 2; ++run) {
      if (lp) VNTfreeprob(env, &lp);
      int st = 0;
      lp = VNTcreateprob(env, &st, "qp");
      random_qp(25, 12, 7);
      results.clear();
      ASSERT_EQ(solve(method), 0);
      // Elapsed times are the only fields that may differ.
      logs[run] = test_regex(R"([0-9]+\.[0-9]+ sec)").replace(results, "t sec");
      iters[run] = VNTgetitcnt(env, lp);
    }
    EXPECT_EQ(logs[0], logs[1]) << method;
    EXPECT_EQ(iters[0], iters[1]);
    EXPECT_GT(iters[0], 0);
  }
}

TEST_F(QpSimplex, BoundChangeRefreshesTheKktProblemAndWarmStartIsShorter) {
  for (int method : {1, 2}) {
    SCOPED_TRACE(method);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "qp");
    random_qp(40, 20, 11);
    ASSERT_EQ(solve(method), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double x[40];
    VNTgetx(env, lp, x, 0, 39);
    // Cut the largest value in half.
    int j = 0;
    for (int k = 1; k < 40; ++k)
      if (x[k] > x[j]) j = k;
    const double newub = x[j] / 2;
    const char lu = 'U';
    ASSERT_EQ(VNTchgbds(env, lp, 1, &j, &lu, &newub), 0);
    ASSERT_NE(lp->qp->kktlp, nullptr);
    EXPECT_EQ(qp_kkt_layout(lp->qp->kktlp)->boundsok, 0);
    VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
    ASSERT_EQ(solve(method), 0);
    EXPECT_EQ(qp_kkt_layout(lp->qp->kktlp)->boundsok, 1);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const int warm = VNTgetitcnt(env, lp);
    double warmobj = 0;
    VNTgetobjval(env, lp, &warmobj);
    double xj = 0;
    VNTgetx(env, lp, &xj, j, j);
    EXPECT_LE(xj, newub + 1e-9);
    // The same problem solved cold.
    VNTLPptr cold = VNTcloneprob(env, lp, &st);
    ASSERT_NE(cold, nullptr);
    VNTsetintparam(env, VNT_PARAM_ADVIND, 0);
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, method);
    ASSERT_EQ(VNTqpopt(env, cold), 0);
    double coldobj = 0;
    VNTgetobjval(env, cold, &coldobj);
    EXPECT_NEAR(warmobj, coldobj, 1e-8 * (1 + std::fabs(coldobj)));
    EXPECT_LT(warm, VNTgetitcnt(env, cold));
    VNTfreeprob(env, &cold);
    VNTsetintparam(env, VNT_PARAM_ADVIND, 1);
  }
}

TEST_F(QpSimplex, EveryQpMethodSolves) {
  // 0 and 4 run the barrier (no crossover: a barrier solution to the
  // barrier's tolerance), 6 (concurrent) the dual QP simplex for now, 3 the
  // primal one with the network start (which takes the LP start).
  struct row {
    int method, solnmethod;
    double tol;
  };
  for (const row r : {row{0, 4, 1e-6}, row{1, 1, 1e-9}, row{2, 2, 1e-9}, row{3, 1, 1e-9}, row{4, 4, 1e-6},
                      row{6, 2, 1e-9}}) {
    const int method = r.method;
    SCOPED_TRACE(method);
    if (lp) VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "qp");
    three_columns();
    ASSERT_EQ(solve(method), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    double obj = 0;
    VNTgetobjval(env, lp, &obj);
    EXPECT_NEAR(obj, -11, r.tol);
    int solnmethod = 0, type = 0, pfeas = 0, dfeas = 0;
    ASSERT_EQ(VNTsolninfo(env, lp, &solnmethod, &type, &pfeas, &dfeas), 0);
    EXPECT_EQ(solnmethod, r.solnmethod);
    EXPECT_EQ(pfeas, 1);
    EXPECT_EQ(dfeas, 1);
  }
}

TEST_F(QpSimplex, RangeColumnBoundsGoToTheSlackOfTheirOwnRow) {
  // Two rows, only the second ranged: x1 + x2 <= 3, x1 - x2 in [0, 2]. Its
  // range column is the first one, but its slack is the second row's.
  const double c[] = {-1, -1}, rhs[] = {3, 0}, rng[] = {0, 2}, val[] = {1, 1, 1, -1}, lb[] = {0, 0}, ub[] = {5, 5};
  const char sense[] = {'L', 'R'};
  const int beg[] = {0, 2}, cnt[] = {2, 2}, ind[] = {0, 1, 0, 1};
  ASSERT_EQ(VNTcopylp(env, lp, 2, 2, 1, c, rhs, sense, beg, cnt, ind, val, lb, ub, rng), 0);
  const int qb[] = {0, 1}, qc[] = {1, 1}, qi[] = {0, 1};
  const double qv[] = {1, 1};
  ASSERT_EQ(VNTcopyquad(env, lp, qb, qc, qi, qv), 0);
  VNTsetintparam(env, VNT_PARAM_SCAIND, -1);
  ASSERT_EQ(solve(2), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  vntlp *kkt = lp->qp->kktlp;
  ASSERT_NE(kkt, nullptr);
  // Widen the range column's bounds in place (a range change through the
  // API rebuilds the KKT problem): the refresh writes them onto the second
  // row's slack (KKT column n + 1); the first row's slack keeps its bounds.
  const double before0lo = kkt->lpdata->lb[2], before0up = kkt->lpdata->ub[2];
  lpdata *d = lp->lpdata;
  ASSERT_EQ(d->ncolsext, 3);
  d->ub[2] = 4;
  qp_sync_kkt_bounds(env, lp);
  EXPECT_EQ(kkt->lpdata->lb[2], before0lo);
  EXPECT_EQ(kkt->lpdata->ub[2], before0up);
  EXPECT_EQ(kkt->lpdata->lb[3], d->lb[2]);
  EXPECT_EQ(kkt->lpdata->ub[3], 4);
  EXPECT_EQ(qp_kkt_layout(kkt)->boundsok, 1);
  ASSERT_EQ(solve(2), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  const qp_kkt_report k = qp_kkt_check(env, lp);
  EXPECT_LE(std::max({k.primal, k.bounds, k.station, k.sign}), 1e-9);
}

}  // namespace
