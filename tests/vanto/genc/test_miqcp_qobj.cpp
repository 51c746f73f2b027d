// MIQCPs with a quadratic objective: under every MIQCP strategy the search
// reaches the optimum found by enumerating the integer assignments, each
// continuous completion a QCP (objective with its Q, the quadratic
// constraints) solved by the barrier. The reported objective value holds
// the quadratic part of the objective at the reported point. MIQCPs with a
// linear objective whose columns are held only by quadratic constraints
// reach it under every REDUCE (dual reductions must not move a column a
// quadratic constraint pulls back), presolve on and off, 1 and several
// threads.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/mip_testutil.h"
#include "thread_testutil.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace miqcp_qobj {
namespace {

struct Quad {
  std::vector<int> lind;
  std::vector<double> lval;
  std::vector<int> qrow, qcol;
  std::vector<double> qval;
  double rhs;
};

struct Model {
  std::string name;
  int objsen = 1;
  std::vector<double> obj, lb, ub;
  std::string ctype;
  // Q of 1/2 x'Qx, dense and symmetric (diagonal only: the separable form;
  // all zero: no quadratic objective).
  std::vector<std::vector<double>> q;
  std::vector<std::vector<double>> rows;  // dense
  std::string rsense;
  std::vector<double> rhs;
  std::vector<Quad> quads;  // all 'L'
};

double objective(const Model &m, const std::vector<double> &x) {
  double v = 0;
  for (size_t j = 0; j < x.size(); ++j) {
    v += m.obj[j] * x[j];
    for (size_t k = 0; k < x.size(); ++k) v += 0.5 * m.q[j][k] * x[j] * x[k];
  }
  return v;
}

bool diagonal(const Model &m) {
  for (size_t j = 0; j < m.q.size(); ++j)
    for (size_t k = 0; k < m.q.size(); ++k)
      if (j != k && m.q[j][k] != 0) return false;
  return true;
}

bool quadratic(const Model &m) {
  for (const auto &r : m.q)
    for (double v : r)
      if (v != 0) return true;
  return false;
}

class MiqcpQobj : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  VNTLPptr build(const Model &m) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, m.name.c_str());
    EXPECT_EQ(st, 0);
    const int n = int(m.obj.size());
    EXPECT_EQ(VNTnewcols(env, p, n, m.obj.data(), m.lb.data(), m.ub.data(), m.ctype.c_str(), nullptr), 0);
    EXPECT_EQ(VNTchgobjsen(env, p, m.objsen), 0);
    for (size_t i = 0; i < m.rows.size(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (m.rows[i][size_t(j)] != 0) ind.push_back(j), val.push_back(m.rows[i][size_t(j)]);
      const int beg = 0;
      EXPECT_EQ(VNTaddrows(env, p, 0, 1, int(ind.size()), &m.rhs[i], &m.rsense[i], &beg, ind.data(), val.data(),
                           nullptr, nullptr),
                0);
    }
    if (quadratic(m) && diagonal(m)) {
      std::vector<double> d(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) d[size_t(j)] = m.q[size_t(j)][size_t(j)];
      EXPECT_EQ(VNTcopyqpsep(env, p, d.data()), 0);
    } else if (quadratic(m)) {
      std::vector<int> beg, cnt, ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j) {
        beg.push_back(int(ind.size()));
        for (int i = 0; i < n; ++i)
          if (m.q[size_t(i)][size_t(j)] != 0) ind.push_back(i), val.push_back(m.q[size_t(i)][size_t(j)]);
        cnt.push_back(int(ind.size()) - beg.back());
      }
      EXPECT_EQ(VNTcopyquad(env, p, beg.data(), cnt.data(), ind.data(), val.data()), 0);
    }
    for (const Quad &qc : m.quads)
      EXPECT_EQ(VNTaddqconstr(env, p, int(qc.lind.size()), int(qc.qrow.size()), qc.rhs, 'L',
                              qc.lind.empty() ? nullptr : qc.lind.data(), qc.lval.empty() ? nullptr : qc.lval.data(),
                              qc.qrow.data(), qc.qcol.data(), qc.qval.data(), nullptr),
                0);
    return p;
  }

  // The optimum by enumeration: every assignment of the integer columns,
  // the rest a QCP solved by the barrier. 1e30 when none is feasible.
  double enumerate(const Model &m) {
    const int n = int(m.obj.size());
    std::vector<int> ints;
    for (int j = 0; j < n; ++j)
      if (m.ctype[size_t(j)] != 'C') ints.push_back(j);
    Model c = m;
    c.ctype.assign(size_t(n), 'C');
    std::vector<int> v(ints.size());
    for (size_t k = 0; k < ints.size(); ++k) v[k] = int(m.lb[size_t(ints[k])]);
    double best = 1e30;
    for (;;) {
      for (size_t k = 0; k < ints.size(); ++k) c.lb[size_t(ints[k])] = c.ub[size_t(ints[k])] = v[k];
      VNTLPptr p = build(c);
      EXPECT_EQ(VNTchgprobtype(env, p, VNTPROB_QCP), 0);
      EXPECT_EQ(VNTbaropt(env, p), 0);
      const int stat = VNTgetstat(env, p);
      if (stat == VNT_STAT_OPTIMAL) {
        double z = 0;
        EXPECT_EQ(VNTgetobjval(env, p, &z), 0);
        best = std::min(best, m.objsen * z);
      } else {
        EXPECT_EQ(stat, VNT_STAT_INFEASIBLE);
      }
      VNTfreeprob(env, &p);
      size_t k = 0;
      while (k < ints.size() && ++v[k] > int(m.ub[size_t(ints[k])])) v[k] = int(m.lb[size_t(ints[k])]), ++k;
      if (k == ints.size()) break;
    }
    return best >= 1e30 ? best : m.objsen * best;
  }

  // Builds m into lp, solves it with the environment's settings and checks
  // the status, the objective against want, the objective recomputed from
  // the point and every quadratic row at the point; lp stays for the
  // caller's own checks.
  void solve_at_optimum(const Model &m, double want, double *obj, std::vector<double> *x) {
    const int n = int(m.obj.size());
    lp = build(m);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    ASSERT_EQ(VNTgetobjval(env, lp, obj), 0);
    x->assign(static_cast<size_t>(n), 0.0);
    ASSERT_EQ(VNTgetx(env, lp, x->data(), 0, n - 1), 0);
    EXPECT_NEAR(*obj, want, 1e-4 * (1 + std::fabs(want)));
    EXPECT_NEAR(objective(m, *x), *obj, 1e-5 * (1 + std::fabs(*obj)));
    for (const Quad &qc : m.quads) {
      double a = 0;
      for (size_t k = 0; k < qc.lind.size(); ++k) a += qc.lval[k] * (*x)[size_t(qc.lind[k])];
      for (size_t k = 0; k < qc.qrow.size(); ++k)
        a += qc.qval[k] * (*x)[size_t(qc.qrow[k])] * (*x)[size_t(qc.qcol[k])];
      EXPECT_LE(a, qc.rhs + 1e-5);
    }
  }

  void check(const Model &m) {
    const double want = enumerate(m);
    ASSERT_LT(want, 1e30) << m.name;
    const int n = int(m.obj.size());
    for (int strat : {0, 1, 2}) {
      SCOPED_TRACE(m.name + " MIQCPSTRAT " + std::to_string(strat));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIQCPSTRAT, strat), 0);
      double obj = 0;
      std::vector<double> x;
      solve_at_optimum(m, want, &obj, &x);
      if (HasFatalFailure()) return;
      double bound = 0;
      ASSERT_EQ(VNTgetbestobjval(env, lp, &bound), 0);
      EXPECT_NEAR(bound, obj, 1e-3 * (1 + std::fabs(obj)));
      for (int j = 0; j < n; ++j) {
        if (m.ctype[size_t(j)] != 'C') {
          EXPECT_NEAR(x[size_t(j)], std::round(x[size_t(j)]), 1e-6);
        }
      }
      VNTfreeprob(env, &lp);
    }
  }
  // The search under REDUCE 0..3, presolve on and off and 1 and 3 threads
  // reaches the enumerated optimum at a point of the user's problem.
  void check_settings(const Model &m) {
    const double want = enumerate(m);
    ASSERT_LT(want, 1e30) << m.name;
    const int n = int(m.obj.size());
    for (int threads : test_thread_counts({1, 3}))
      for (int pre : {0, 1})
        for (int reduce : {0, 1, 2, 3}) {
          SCOPED_TRACE(m.name + " THREADS " + std::to_string(threads) + " PREIND " + std::to_string(pre) +
                       " REDUCE " + std::to_string(reduce));
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, reduce), 0);
          double obj = 0;
          std::vector<double> x;
          solve_at_optimum(m, want, &obj, &x);
          if (HasFatalFailure()) return;
          for (int j = 0; j < n; ++j) {
            const double xj = x[size_t(j)];
            if (m.ctype[size_t(j)] != 'C') {
              EXPECT_NEAR(xj, std::round(xj), 1e-6) << j;
            }
            EXPECT_GE(xj, m.lb[size_t(j)] - 1e-6) << j;
            EXPECT_LE(xj, m.ub[size_t(j)] + 1e-6) << j;
          }
          for (size_t i = 0; i < m.rows.size(); ++i) {
            double a = 0;
            for (int j = 0; j < n; ++j) a += m.rows[i][size_t(j)] * x[size_t(j)];
            if (m.rsense[i] != 'G') {
              EXPECT_LE(a, m.rhs[i] + 1e-5) << "row " << i;
            }
            if (m.rsense[i] != 'L') {
              EXPECT_GE(a, m.rhs[i] - 1e-5) << "row " << i;
            }
          }
          VNTfreeprob(env, &lp);
        }
  }
};

// Small models: the disc with the objective y + (x - y)^2 / 2 (without its
// quadratic part the search would stop at (0, -2)); a maximisation with a
// concave separable objective; a cone beside a coupled objective over two
// integers and a continuous column.
TEST_F(MiqcpQobj, SmallModelsMatchEnumeration) {
  std::vector<Model> ms;
  ms.push_back({"disc", 1, {0, 1}, {-2, -2}, {2, 2}, "IC", {{1, -1}, {-1, 1}}, {}, "", {},
                {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 4}}});
  ms.push_back({"concave_max", -1, {3, 2, 1}, {-3, -3, -3}, {3, 3, 3}, "IIC", {{-2, 0, 0}, {0, -1, 0}, {0, 0, -4}},
                {{1, 1, 1}}, "L", {2.5},
                {{{0}, {-1}, {0, 1, 2}, {0, 1, 2}, {1, 1, 1}, 6}}});
  ms.push_back({"cone_coupled", 1, {-1, 2, 0.5}, {-3, -3, 0}, {3, 3, 6}, "IIC", {{2, 1, 0}, {1, 2, 0}, {0, 0, 0.5}},
                {{1, 1, 0}}, "G", {1},
                {{{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0}}});
  for (const Model &m : ms) check(m);
}

// Seeded random models over two integer columns in [-2, 2] and one
// continuous column: Q = L L' (positive semi-definite, sometimes singular)
// and an ellipsoid around a random centre that leaves every integer pair of
// the box a continuous interval of width 2 or more.
TEST_F(MiqcpQobj, RandomModelsMatchEnumeration) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coef(-3, 3), cen(-1, 1), wgt(1, 2);
    Model m;
    m.name = "random" + std::to_string(seed);
    m.obj = {double(coef(rng)), double(coef(rng)), double(coef(rng))};
    m.lb = {-2, -2, -4};
    m.ub = {2, 2, 4};
    m.ctype = "IIC";
    double L[3][2];
    for (auto &r : L)
      for (double &e : r) e = coef(rng);
    m.q.assign(3, std::vector<double>(3, 0.0));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.q[size_t(i)][size_t(j)] = L[i][0] * L[j][0] + L[i][1] * L[j][1];
    // sum w_j (x_j - c_j)^2 <= R expanded: w x^2 - 2 w c x, rhs R - sum w c^2;
    // R is the largest integer part over the box plus w_2 r^2, r >= 1.
    double w[3], c[3];
    for (int j = 0; j < 3; ++j) w[j] = wgt(rng), c[j] = cen(rng);
    const double r = 1.0 + seed % 2;
    double R = w[2] * r * r;
    for (int j = 0; j < 2; ++j) R += w[j] * (2 + std::fabs(c[j])) * (2 + std::fabs(c[j]));
    Quad e{{0, 1, 2}, {}, {0, 1, 2}, {0, 1, 2}, {w[0], w[1], w[2]}, R};
    for (int j = 0; j < 3; ++j) {
      e.lval.push_back(-2 * w[j] * c[j]);
      e.rhs -= w[j] * c[j] * c[j];
    }
    m.quads.push_back(e);
    check(m);
  }
}

// A MIP start reaches the copy with the value of the quadratic part, so a
// start at the optimum is taken as it stands; a start elsewhere leaves the
// optimum unchanged. A Q that is not convex for the objective sense is
// refused as in a MIQP.
TEST_F(MiqcpQobj, StartsAndNonconvexObjective) {
  const Model disc{"disc", 1, {0, 1}, {-2, -2}, {2, 2}, "IC", {{1, -1}, {-1, 1}}, {}, "", {},
                   {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 4}}};
  const double want = enumerate(disc);
  for (const double sx : {-1.0, 2.0}) {
    SCOPED_TRACE(sx);
    lp = build(disc);
    // (-1, -sqrt 3) is the optimum; (2, 0) is feasible with objective 2.
    const int beg = 0, ind[2] = {0, 1}, effort = VNT_MIPSTART_CHECKFEAS;
    const double val[2] = {sx, sx < 0 ? -std::sqrt(3.0) : 0.0};
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 2, &beg, ind, val, &effort, nullptr), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-4 * (1 + std::fabs(want)));
    VNTfreeprob(env, &lp);
  }
  // Maximising a convex objective: not concave.
  Model flipped = disc;
  flipped.objsen = -1;
  lp = build(flipped);
  errors.clear();
  EXPECT_EQ(VNTmipopt(env, lp), 5002);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("Q in objective is not positive semi-definite"), std::string::npos)
      << errors.front();
}

constexpr double kInf = 1e20;

// cone: the cone form of a quadratic objective moved into a constraint
// (optimum 1.75 at x1 = 1, x2 = 0, x3 = 1): x3 and x4 = x3 / 2 sit in one
// linear row each, so a cost-based rule would make both integral (x3 even)
// though the cone x1^2 + x2^2 <= x3^2 holds x3 down. ellipse: x1 costs -1 and sits in no
// linear row, only in x1^2 + x1 x2 + x2^2 <= x3, so fixing it at its upper
// bound loses the optimum 0. paraboloid: x3 costs and is held only by the
// quadratic constraint's linear term.
TEST_F(MiqcpQobj, DualReductionsKeepQuadraticLocks) {
  std::vector<Model> ms;
  {
    Model m;
    m.name = "cone";
    m.obj = {-1, 2, 0.5, 0, 0, 0, 2, 0};
    m.lb = {-2, -2, 0, 0, 0, 0, 0, -1};
    m.ub = {3, 3, 6, kInf, kInf, kInf, kInf, kInf};
    m.ctype = "IICCCCCC";
    m.rows = {{1, 1, 0, 0, 0, 0, 0, 0},
              {0, 0, 0.5, -1, 0, 0, 0, 0},
              {0.5, 1, 0, 0, -1, 0, 0, 0},
              {0.866025, 0, 0, 0, 0, -1, 0, 0},
              {0, 0, 0, 0, 0, 0, 1, -1}};
    m.rsense = "GEEEE";
    m.rhs = {1, 0, 0, 0, 1};
    m.quads = {{{}, {}, {3, 4, 5, 7, 6}, {3, 4, 5, 7, 6}, {1, 1, 1, 1, -1}, 0},
               {{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 0}};
    ms.push_back(m);
  }
  ms.push_back({"ellipse", 1, {-1, 0, 1}, {-2, -2, -kInf}, {3, 3, kInf}, "IIC", {}, {}, "", {},
                {{{2}, {-1}, {0, 1, 1}, {0, 0, 1}, {1, 1, 1}, 0}}});
  ms.push_back({"paraboloid", 1, {0, 0, 1}, {-2, -2, 0}, {3, 3, 20}, "IIC", {}, {{1, 1, 0}}, "G", {2},
                {{{0, 2}, {-1, -1}, {0, 1}, {0, 1}, {1, 1}, 0}}});
  for (Model &m : ms) {
    m.q.assign(m.obj.size(), std::vector<double>(m.obj.size(), 0.0));
    check_settings(m);
  }
}

}  // namespace
}  // namespace miqcp_qobj
