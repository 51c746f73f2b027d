// Small generated convex QPs through the four QP optimizers (VNTqpopt with
// its own choice, VNTprimopt, VNTdualopt, VNTqpopt with the barrier), each
// with presolve on and off: every run that ends optimal agrees with the
// others on the objective, and no run ends short of optimal on a QP another
// run solved. Two kinds of QP: a general one (random sparse A, Q = R'R plus
// a diagonal, mixed bounds with infinite sides made strictly convex, so
// every QP is bounded) and a phase-one kind like the one FeasOpt builds
// (rows relaxed by two nonnegative columns each, the squared violations
// weighted in the objective, a linear part without costs).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double k_inf = 1e20;

struct random_qp {
  int n = 0, m = 0;
  std::vector<double> c, b, lb, ub;
  std::string sense;
  std::vector<int> beg, cnt, ind, qbeg, qcnt, qind;
  std::vector<double> val, qval;

  // Column-wise copies of a dense A (m x n, by rows) and Q (n x n).
  void pack(const std::vector<double> &a, const std::vector<double> &q) {
    // The arrays are passed even when empty (no null data pointers).
    ind.reserve(1), val.reserve(1), qind.reserve(1), qval.reserve(1);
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
  }
};

random_qp general_qp(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  random_qp p;
  p.n = 3 + int(g() % 10);
  p.m = 1 + int(g() % 8);
  const int n = p.n, m = p.m;
  std::vector<double> x0(size_t(n), 0.0), a(size_t(m * n), 0.0), q(size_t(n * n), 0.0);
  p.lb.resize(size_t(n)), p.ub.resize(size_t(n)), p.c.resize(size_t(n));
  for (int j = 0; j < n; ++j) {
    const unsigned k = g() % 5;
    double &l = p.lb[size_t(j)], &h = p.ub[size_t(j)];
    l = k == 0 ? -k_inf : std::round(u(g) * 3);
    h = k == 1 ? k_inf : (l > -k_inf ? l : 0.0) + 1 + double(g() % 5);
    if (k == 4) h = l;  // fixed
    const double lo = l > -k_inf ? l : -3, hi = h < k_inf ? h : lo + 4;
    x0[size_t(j)] = lo + (hi - lo) * (0.5 + 0.5 * u(g));
    p.c[size_t(j)] = std::round(10 * u(g));
  }
  for (double &v : a)
    if (g() % 3 == 0) v = std::round(5 * u(g));
  for (int i = 0; i < m; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += a[size_t(i * n + j)] * x0[size_t(j)];
    const unsigned k = g() % 3;
    p.sense += "LGE"[k];
    p.b.push_back(k == 2 ? std::round(s) : k == 0 ? std::ceil(s) + double(g() % 3) : std::floor(s) - double(g() % 3));
  }
  const int r = 1 + int(g() % unsigned(n));
  std::vector<double> R(size_t(r * n), 0.0);
  for (double &v : R)
    if (g() % 2 == 0) v = std::round(3 * u(g));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < r; ++k) s += R[size_t(k * n + i)] * R[size_t(k * n + j)];
      q[size_t(i * n + j)] = s;
    }
  for (int j = 0; j < n; ++j)
    if (g() % 2 == 0 || p.lb[size_t(j)] <= -k_inf || p.ub[size_t(j)] >= k_inf) q[size_t(j * n + j)] += 1 + double(g() % 4);
  p.pack(a, q);
  return p;
}

random_qp phase_one_qp(unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  random_qp p;
  const int nx = 4 + int(g() % 20), m = 3 + int(g() % 15), n = nx + 2 * m;
  p.n = n, p.m = m;
  std::vector<double> ax(size_t(m * nx), 0.0), a(size_t(m * n), 0.0), q(size_t(n * n), 0.0);
  for (double &v : ax)
    if (g() % 3 == 0) v = std::round(9 * u(g));
  p.c.assign(size_t(n), 0.0), p.lb.assign(size_t(n), 0.0), p.ub.assign(size_t(n), k_inf);
  for (int j = 0; j < nx; ++j) {
    p.ub[size_t(j)] = 1 + double(g() % 4);
    if (g() % 6 == 0) p.ub[size_t(j)] = 0.0;
  }
  for (int i = 0; i < m; ++i) {
    p.sense += "LGE"[g() % 3];
    p.b.push_back(std::round(20 * u(g)));
    for (int j = 0; j < nx; ++j) a[size_t(i * n + j)] = ax[size_t(i * nx + j)];
    const int up = nx + 2 * i, down = up + 1;
    a[size_t(i * n + up)] = 1.0, a[size_t(i * n + down)] = -1.0;
    const double w = i % 2 == 0 ? 2.0 : 1.0;
    q[size_t(up * n + up)] = w, q[size_t(down * n + down)] = w;
  }
  p.pack(a, q);
  return p;
}

struct outcome {
  int status;
  double obj;
};

const char *const k_runs[] = {"qpopt", "primopt", "dualopt", "barrier"};

class QpRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  void TearDown() override {
    if (env) VNTcloseVANTO(&env);
  }
  outcome solve(const random_qp &p, int run, int pre) {
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "random");
    EXPECT_EQ(VNTcopylp(env, lp, p.n, p.m, 1, p.c.data(), p.b.data(), p.sense.data(), p.beg.data(), p.cnt.data(),
                        p.ind.data(), p.val.data(), p.lb.data(), p.ub.data(), nullptr),
              0);
    EXPECT_EQ(VNTcopyquad(env, lp, p.qbeg.data(), p.qcnt.data(), p.qind.data(), p.qval.data()), 0);
    VNTsetintparam(env, VNT_PARAM_PREIND, pre);
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, run == 3 ? 4 : 0);
    const int r = run == 1 ? VNTprimopt(env, lp) : run == 2 ? VNTdualopt(env, lp) : VNTqpopt(env, lp);
    outcome o{r ? -r : VNTgetstat(env, lp), NAN};
    VNTgetobjval(env, lp, &o.obj);
    VNTfreeprob(env, &lp);
    VNTsetintparam(env, VNT_PARAM_PREIND, 1);
    VNTsetintparam(env, VNT_PARAM_QPMETHOD, 0);
    return o;
  }
  // Every (run, presolve) pair of one QP but those in skip (run * 2 + pre).
  void check(const random_qp &p, unsigned seed, const std::set<int> &skip = {}) {
    std::vector<outcome> out;
    std::vector<std::string> names;
    for (int pre : {1, 0})
      for (int run = 0; run < 4; ++run) {
        if (skip.count(run * 2 + pre)) continue;
        out.push_back(solve(p, run, pre));
        names.push_back(std::string(k_runs[run]) + (pre ? " presolve on" : " presolve off"));
      }
    bool solved = false;
    double ref = 0.0;
    for (const outcome &o : out)
      if (o.status == VNT_STAT_OPTIMAL && (!solved || o.obj < ref)) ref = o.obj, solved = true;
    std::ostringstream all;
    for (size_t k = 0; k < out.size(); ++k) all << "  " << names[k] << ": " << out[k].status << " " << out[k].obj << "\n";
    for (size_t k = 0; k < out.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", " << names[k] << "\n" << all.str());
      if (solved) {
        EXPECT_EQ(out[k].status, VNT_STAT_OPTIMAL);
        if (out[k].status == VNT_STAT_OPTIMAL) {
          EXPECT_NEAR(out[k].obj, ref, 1e-6 * (1.0 + std::fabs(ref)));
        }
      } else {
        // Infeasible QPs (rounded equality rows): no run claims an optimum.
        EXPECT_NE(out[k].status, VNT_STAT_OPTIMAL);
      }
    }
  }
  VNTENVptr env = nullptr;
};

TEST_F(QpRandom, GeneralQpsAgree) {
  for (unsigned seed = 0; seed < 40; ++seed) check(general_qp(seed), seed);
}

TEST_F(QpRandom, PhaseOneQpsAgree) {
  for (unsigned seed = 0; seed < 30; ++seed) check(phase_one_qp(seed), seed);
}

// With presolve off the barrier used to circle between four feasible points
// on these QPs (a column with only an upper bound, coupled to a bounded one
// in Q): a short predictor with strong centering, then a long step whose
// quadratic term raised the complementarity again, ending with status 6
// away from the optimum the simplex forms agree on.
TEST_F(QpRandom, BarrierWithoutPresolveOnUpperOnlyColumns) {
  for (unsigned seed : {976u, 977u}) check(general_qp(seed), seed);
}

// More QPs on which the barrier circled the same way, some of them with
// presolve on as well.
TEST_F(QpRandom, BarrierDoesNotCircleOnFeasibleIterates) {
  for (unsigned seed : {2387u, 4919u, 6967u, 15731u}) check(general_qp(seed), seed);
}

// The same QPs without the failing barrier runs: the other optimizers agree.
TEST_F(QpRandom, UpperOnlyColumnsSimplexAgree) {
  for (unsigned seed : {976u, 977u}) check(general_qp(seed), seed, {0 * 2 + 0, 3 * 2 + 0});
}

}  // namespace
