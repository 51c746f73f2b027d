// MIQCPs with a quadratic objective: under every MIQCP strategy the search
// reaches the optimum found by enumerating the integer assignments, each
// continuous completion a QCP (objective with its Q, the quadratic
// constraints) solved by the barrier. The reported objective value holds
// the quadratic part of the objective at the reported point. MIQCPs with a
// linear objective whose columns are held only by quadratic constraints
// reach it under every REDUCE (dual reductions must not move a column a
// quadratic constraint pulls back), presolve on and off, 1 and several
// threads; so do MIQCPs whose constraints have linear terms, which presolve
// rewrites as cones. A feasible MIP start of the cone form is the reduced
// search's incumbent from its start; indicator constraints beside
// quadratic constraints solve as their big-M form written here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mip/mip_testutil.h"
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

double quad_value(const Quad &qc, const std::vector<double> &x) {
  double v = 0;
  for (size_t k = 0; k < qc.lind.size(); ++k) v += qc.lval[k] * x[size_t(qc.lind[k])];
  for (size_t k = 0; k < qc.qrow.size(); ++k) v += qc.qval[k] * x[size_t(qc.qrow[k])] * x[size_t(qc.qcol[k])];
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
    // With presolve: a completion whose fixed columns violate a linear row
    // is then proved infeasible before the barrier runs.
    int saved = 0;
    EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_PREIND, &saved), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
    for (;;) {
      for (size_t k = 0; k < ints.size(); ++k) c.lb[size_t(ints[k])] = c.ub[size_t(ints[k])] = v[k];
      VNTLPptr p = build(c);
      EXPECT_EQ(VNTchgprobtype(env, p, VNTPROB_QCP), 0);
      EXPECT_EQ(VNTbaropt(env, p), 0);
      const int stat = VNTgetstat(env, p);
      double z = 0;
      if (stat == VNT_STAT_OPTIMAL) {
        EXPECT_EQ(VNTgetobjval(env, p, &z), 0);
      }
      VNTfreeprob(env, &p);
      if (stat == VNT_STAT_OPTIMAL) {
        best = std::min(best, m.objsen * z);
      } else {
        EXPECT_EQ(stat, VNT_STAT_INFEASIBLE) << m.name << " at " << testing::PrintToString(v);
      }
      size_t k = 0;
      while (k < ints.size() && ++v[k] > int(m.ub[size_t(ints[k])])) v[k] = int(m.lb[size_t(ints[k])]), ++k;
      if (k == ints.size()) break;
    }
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, saved), 0);
    return best >= 1e30 ? best : m.objsen * best;
  }

  // Builds m into lp, solves it with the environment's settings and checks
  // the status, the objective against want, the objective recomputed from
  // the point and every quadratic row at the point; lp stays for the
  // caller's own checks.
  void solve_at_optimum(const Model &m, double want, double *obj, std::vector<double> *x) {
    lp = build(m);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    read_result(m, want, 1e-4, obj, x);
  }
  // lp's objective and point: the objective is want (within tol, relative)
  // and the one computed from the point, every quadratic row holds there.
  void read_result(const Model &m, double want, double tol, double *obj, std::vector<double> *x) {
    const int n = int(m.obj.size());
    ASSERT_EQ(VNTgetobjval(env, lp, obj), 0);
    x->assign(static_cast<size_t>(n), 0.0);
    ASSERT_EQ(VNTgetx(env, lp, x->data(), 0, n - 1), 0);
    EXPECT_NEAR(*obj, want, tol * (1 + std::fabs(want)));
    EXPECT_NEAR(objective(m, *x), *obj, 1e-5 * (1 + std::fabs(*obj)));
    for (const Quad &qc : m.quads) EXPECT_LE(quad_value(qc, *x), qc.rhs + 1e-5);
  }

  // x is a point of m: integral where m says so, within the bounds, every
  // linear and quadratic row satisfied.
  void check_point(const Model &m, const std::vector<double> &x) {
    const int n = int(m.obj.size());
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
    for (size_t i = 0; i < m.quads.size(); ++i) EXPECT_LE(quad_value(m.quads[i], x), m.quads[i].rhs + 1e-5) << i;
  }

  // VNTpresolve, presolve on and off: the reduced problem is an MIQCP whose
  // objective is linear (a quadratic objective lives in an epigraph cone,
  // once) and whose constraints are all in cone form (squares with
  // coefficients 1 and at most one -1, no linear terms). Solved by
  // VNTmipopt it reaches the enumerated optimum; its solution and every
  // solution of its pool map back through VNTuncrushx to points of m whose
  // objective, computed here, is the optimum (the solution) or no worse
  // than the reduced one (the pool). The user's problem then still solves
  // to the optimum.
  void check_presolved(const Model &m, double want) {
    const int n = int(m.obj.size());
    for (int pre : {1, 0}) {
      SCOPED_TRACE(m.name + " VNTpresolve, PREIND " + std::to_string(pre));
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
      lp = build(m);
      ASSERT_EQ(VNTpresolve(env, lp, VNT_ALG_NONE), 0);
      VNTCLPptr red = nullptr;
      ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
      ASSERT_NE(red, nullptr);
      EXPECT_EQ(VNTgetprobtype(env, red), VNTPROB_MIQCP);
      EXPECT_EQ(VNTgetnumqpnz(env, red), 0);
      const int nq = VNTgetnumqconstrs(env, red);
      EXPECT_GE(nq, 1);
      for (int q = 0; q < nq; ++q) {
        int lin = 0, quad = 0, ls = 0, qs = 0;
        double rhs = 0;
        char sense = 0;
        std::vector<int> li(64), qr(64), qc(64);
        std::vector<double> lv(64), qv(64);
        ASSERT_EQ(VNTgetqconstr(env, red, &lin, &quad, &rhs, &sense, li.data(), lv.data(), 64, &ls, qr.data(),
                                qc.data(), qv.data(), 64, &qs, q),
                  0);
        EXPECT_EQ(lin, 0) << q;
        int heads = 0;
        for (int k = 0; k < quad; ++k) {
          EXPECT_EQ(qr[size_t(k)], qc[size_t(k)]) << q;
          EXPECT_EQ(std::fabs(qv[size_t(k)]), 1.0) << q;
          heads += qv[size_t(k)] < 0;
        }
        EXPECT_LE(heads, 1) << q;
      }
      int st = 0;
      VNTLPptr c = VNTcloneprob(env, red, &st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(VNTmipopt(env, c), 0);
      const int stat = VNTgetstat(env, c);
      EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      const int rn = VNTgetnumcols(env, c);
      std::vector<double> rx(static_cast<size_t>(rn)), x(static_cast<size_t>(n));
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, c, &z), 0);
      EXPECT_NEAR(z, want, 1e-4 * (1 + std::fabs(want)));
      ASSERT_EQ(VNTgetx(env, c, rx.data(), 0, rn - 1), 0);
      ASSERT_EQ(VNTuncrushx(env, lp, x.data(), rx.data()), 0);
      check_point(m, x);
      EXPECT_NEAR(objective(m, x), want, 1e-4 * (1 + std::fabs(want)));
      const int ns = VNTgetsolnpoolnumsolns(env, c);
      EXPECT_GE(ns, 1);
      for (int k = 0; k < ns; ++k) {
        SCOPED_TRACE("pool solution " + std::to_string(k));
        double pz = 0;
        ASSERT_EQ(VNTgetsolnpoolobjval(env, c, k, &pz), 0);
        ASSERT_EQ(VNTgetsolnpoolx(env, c, k, rx.data(), 0, rn - 1), 0);
        ASSERT_EQ(VNTuncrushx(env, lp, x.data(), rx.data()), 0);
        check_point(m, x);
        EXPECT_LE(m.objsen * (objective(m, x) - pz), 1e-4 * (1 + std::fabs(pz)));
        EXPECT_GE(m.objsen * (objective(m, x) - want), -1e-4 * (1 + std::fabs(want)));
      }
      VNTfreeprob(env, &c);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, want, 1e-4 * (1 + std::fabs(want)));
      VNTfreeprob(env, &lp);
    }
  }

  void check(const Model &m) {
    const double want = enumerate(m);
    ASSERT_LT(want, 1e30) << m.name;
    check_presolved(m, want);
    if (HasFatalFailure()) return;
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
  // reaches the enumerated optimum at a point of the user's problem; so
  // does the search on the reduced problem of VNTpresolve.
  void check_settings(const Model &m) {
    const double want = enumerate(m);
    ASSERT_LT(want, 1e30) << m.name;
    for (int threads : std::vector<int>{1, 3})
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
          check_point(m, x);
          VNTfreeprob(env, &lp);
        }
    check_presolved(m, want);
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

// Quadratic constraints over binary columns with a right-hand side of 0 and
// no linear terms, whose Q has a negative square (a head column) and
// products: 60 seeded models of five binaries, each solved to the optimum
// found by enumerating the 32 binary points (the constraints evaluated at
// each point), the reported point checked against every constraint.
TEST_F(MiqcpQobj, BinaryConstraintsWithAHeadMatchEnumeration) {
  constexpr int n = 5;
  for (unsigned seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> cost(1, 5), col(0, n - 1), sq(0, 2), prod(-2, 2), headsq(1, 3), count(1, 2);
    Model m;
    m.name = "binhead" + std::to_string(seed);
    m.objsen = -1;
    for (int j = 0; j < n; ++j) m.obj.push_back(cost(rng)), m.lb.push_back(0), m.ub.push_back(1);
    m.ctype.assign(n, 'B');
    m.q.assign(n, std::vector<double>(n, 0.0));
    for (int k = count(rng); k > 0; --k) {
      Quad qc;
      qc.rhs = 0;
      const int h = col(rng);
      qc.qrow.push_back(h), qc.qcol.push_back(h), qc.qval.push_back(-headsq(rng));
      for (int j = 0; j < n; ++j)
        if (j != h)
          if (const int s2 = sq(rng)) qc.qrow.push_back(j), qc.qcol.push_back(j), qc.qval.push_back(s2);
      for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
          if (const int c = prod(rng); c != 0 && rng() % 3 == 0)
            qc.qrow.push_back(i), qc.qcol.push_back(j), qc.qval.push_back(c);
      m.quads.push_back(qc);
    }
    double best = -1e30;
    for (int bits = 0; bits < (1 << n); ++bits) {
      std::vector<double> x(n);
      for (int j = 0; j < n; ++j) x[size_t(j)] = (bits >> j) & 1;
      bool feasible = true;
      for (const Quad &qc : m.quads) feasible = feasible && quad_value(qc, x) <= 1e-9;
      if (feasible) best = std::max(best, objective(m, x));
    }
    SCOPED_TRACE(m.name);
    lp = build(m);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double obj = 0;
    std::vector<double> x;
    read_result(m, best, 1e-5, &obj, &x);
    VNTfreeprob(env, &lp);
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
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_Q_NOT_POS_DEF);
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

// Seeded MIQCPs whose quadratic constraints have linear terms beside a
// cone with a head: two integer columns in [-2, 2], a binary, a continuous
// x3 and a cone head x4 >= 0;
//   (L'x)'(L'x) + a'x <= R   (factored, product terms, linear terms),
//   w0 x0^2 + w1 x1^2 + x3^2 + c'x - x4 <= R2   (diagonal, linear terms),
//   x0^2 + x3^2 <= x4^2   (no linear terms),
// R and R2 leaving every integer assignment feasible at x3 = 0, x4 = 6.
// With qobj a convex quadratic objective M M' is added.
Model cone_linear_model(unsigned seed, bool qobj) {
  std::mt19937 rng(seed * 7919u);
  std::uniform_int_distribution<int> coef(-3, 3), wgt(1, 3);
  Model m;
  m.name = "conelin" + std::to_string(seed) + (qobj ? "q" : "");
  m.obj = {double(coef(rng)), double(coef(rng)), double(coef(rng)), double(coef(rng)), 1.0 + wgt(rng)};
  m.lb = {-2, -2, 0, -4, 0};
  m.ub = {2, 2, 1, 4, 6};
  m.ctype = "IIBCC";
  m.q.assign(5, std::vector<double>(5, 0.0));
  double M[5][2] = {};
  for (int i : {0, 1, 3})
    for (double &e : M[i]) e = coef(rng);
  if (qobj)
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 5; ++j) m.q[size_t(i)][size_t(j)] = M[i][0] * M[j][0] + M[i][1] * M[j][1];
  m.rows = {{1, 1, 0, 1, 0}};
  m.rsense = "G";
  m.rhs = {-3};
  // Factored: sum_k (L_k . (x0, x1, x2, x3))^2 + a'x <= R.
  double L[2][4];
  for (auto &r : L)
    for (double &e : r) e = coef(rng);
  Quad f;
  for (int i = 0; i < 4; ++i)
    for (int j = i; j < 4; ++j) {
      const double v = (i == j ? 1.0 : 2.0) * (L[0][i] * L[0][j] + L[1][i] * L[1][j]);
      if (v != 0) f.qrow.push_back(i), f.qcol.push_back(j), f.qval.push_back(v);
    }
  if (f.qrow.empty()) f.qrow = {0}, f.qcol = {0}, f.qval = {1};
  for (int j : {0, 1, 2, 3}) f.lind.push_back(j), f.lval.push_back(coef(rng));
  Quad d{{0, 1, 2, 4}, {double(coef(rng)), double(coef(rng)), double(coef(rng)), -1.0}, {0, 1, 3}, {0, 1, 3},
         {double(wgt(rng)), double(wgt(rng)), 1.0}, 0};
  double R = -1e30, R2 = -1e30;
  for (int a = -2; a <= 2; ++a)
    for (int b = -2; b <= 2; ++b)
      for (int z = 0; z <= 1; ++z) {
        const std::vector<double> x{double(a), double(b), double(z), 0.0, 6.0};
        R = std::max(R, quad_value(f, x));
        R2 = std::max(R2, quad_value(d, x));
      }
  // Room for x3 to move, so that the optimum is not at x3 = 0.
  f.rhs = R + 2 + seed % 3;
  d.rhs = R2 + 1;
  m.quads = {f, d, {{}, {}, {0, 3, 4}, {0, 3, 4}, {1, 1, -1}, 0}};
  return m;
}

// Presolve rewrites every constraint of these models as a cone (two
// columns tied to a linear part); with a quadratic objective the search
// moves it into one more such constraint, and VNTpresolve makes it an
// epigraph cone. The optimum must be the enumerated one under every
// REDUCE, presolve on and off, 1 and 3 threads, and on the reduced problem.
TEST_F(MiqcpQobj, ConesWithLinearTermsMatchEnumeration) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const Model m = cone_linear_model(seed, seed % 2 == 0);
    check_settings(m);
    if (HasFatalFailure()) return;
  }
}

// What the informational callback sees of the search: per call, whether
// it had an incumbent and its objective.
struct IncumbentProbe {
  std::vector<int> feas;
  std::vector<double> best;
};

int VNTAPI incumbent_probe(VNTCENVptr env, void *cbdata, int wherefrom, void *h) {
  auto *p = static_cast<IncumbentProbe *>(h);
  int feas = -1;
  double z = 0;
  if (VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_MIP_FEAS, &feas) == 0 &&
      VNTgetcallbackinfo(env, cbdata, wherefrom, VNT_CALLBACK_INFO_BEST_INTEGER, &z) == 0)
    p->feas.push_back(feas), p->best.push_back(z);
  return 0;
}

// A feasible MIP start of such a model (x3 = 0, x4 = 6 with any integer
// assignment) reaches the reduced problem with its cone columns computed
// from it, so the reduced search holds it as its incumbent from the first
// callback on: at INTSOLLIM 1 the search stops on the start itself, and
// without a limit every callback of the search sees an incumbent no worse
// than the start and the search ends at the enumerated optimum; presolve
// on and off, 1 and 3 threads.
TEST_F(MiqcpQobj, FeasibleStartOfConeFormIsTakenAsItStands) {
  const Model m = cone_linear_model(3, false);
  const double want = enumerate(m);
  const std::vector<double> start{1, -1, 1, 0, 6};
  const double zstart = objective(m, start);
  ASSERT_GT(zstart, want + 1e-3);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  for (int threads : std::vector<int>{1, 3})
    for (int pre : {1, 0})
      for (int sollim : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads << " presolve " << pre << " sollim " << sollim);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_INTSOLLIM, sollim ? 1 : 2100000000), 0);
        lp = build(m);
        const int beg = 0, ind[5] = {0, 1, 2, 3, 4}, effort = VNT_MIPSTART_CHECKFEAS;
        ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 5, &beg, ind, start.data(), &effort, nullptr), 0);
        results.clear();
        IncumbentProbe probe;
        ASSERT_EQ(VNTsetinfocallbackfunc(env, incumbent_probe, &probe), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
        bool defined = false;
        for (const std::string &line : results)
          defined = defined || line.find("MIP start 'm1' defined initial solution") != std::string::npos;
        EXPECT_TRUE(defined);
        std::vector<double> x(5, 0.0);
        double z = 0;
        ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 4), 0);
        ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
        EXPECT_NEAR(objective(m, x), z, 1e-5 * (1 + std::fabs(z)));
        if (sollim) {
          EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_SOL_LIM);
          for (int j = 0; j < 5; ++j) EXPECT_NEAR(x[size_t(j)], start[size_t(j)], 1e-6) << j;
          EXPECT_NEAR(z, zstart, 1e-6);
        } else {
          const int stat = VNTgetstat(env, lp);
          EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
          EXPECT_NEAR(z, want, 1e-4 * (1 + std::fabs(want)));
          EXPECT_FALSE(probe.feas.empty());
          for (size_t k = 0; k < probe.feas.size(); ++k) {
            EXPECT_EQ(probe.feas[k], 1) << "call " << k;
            EXPECT_LE(probe.best[k], zstart + 1e-6) << "call " << k;
          }
        }
        VNTfreeprob(env, &lp);
      }
}

// A MIP start that needs repair: x0 + x1 <= 1 added to the model, the
// start (2, 1, ...) at effort REPAIR gives no solution and is kept for
// repair. The kept values reach the search of the reduced problem in cone
// form (its repair heuristic reports on them in the log), with and without
// a quadratic objective (moved into a constraint of the search's copy),
// presolve on and off, 1 and 3 threads; the optimum is the enumerated one.
TEST_F(MiqcpQobj, StartKeptForRepairReachesTheConeFormSearch) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  for (const bool qobj : {false, true}) {
    Model m = cone_linear_model(3, qobj);
    m.rows.push_back({1, 1, 0, 0, 0});
    m.rsense += "L";
    m.rhs.push_back(1);
    const double want = enumerate(m);
    ASSERT_LT(want, 1e30);
    const std::vector<double> start{2, 1, 1, 0, 6};
    for (int threads : std::vector<int>{1, 3})
      for (int pre : {1, 0}) {
        SCOPED_TRACE(testing::Message() << m.name << " threads " << threads << " presolve " << pre);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
        lp = build(m);
        const int beg = 0, ind[5] = {0, 1, 2, 3, 4}, effort = VNT_MIPSTART_REPAIR;
        ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 5, &beg, ind, start.data(), &effort, nullptr), 0);
        results.clear();
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        bool retained = false, repaired = false;
        for (const std::string &line : results) {
          retained = retained || line.find("Retaining values of one MIP start for possible repair.") != std::string::npos;
          repaired = repaired || line.find("Repair heuristic") != std::string::npos;
        }
        EXPECT_TRUE(retained);
        EXPECT_TRUE(repaired);
        const int stat = VNTgetstat(env, lp);
        EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
        double z = 0;
        std::vector<double> x;
        read_result(m, want, 1e-4, &z, &x);
        check_point(m, x);
        VNTfreeprob(env, &lp);
      }
  }
}

// Indicator constraints beside quadratic constraints (and a quadratic
// objective) solve to the optimum of the same model with the indicators
// written by hand as big-M rows, presolve on and off:
//   z = 1 -> x0 + x3 >= 1   as  x0 + x3 - 7 z >= -6,
//   z = 0 -> x1 - x3 <= -1  as  x1 - x3 - 7 z <= -1.
TEST_F(MiqcpQobj, IndicatorsBesideQuadraticsMatchBigM) {
  for (const bool qobj : {false, true})
    for (const bool qcons : {true, false}) {
      if (!qobj && !qcons) continue;
      Model m = cone_linear_model(5, qobj);
      if (!qcons) m.quads.clear();
      m.obj[2] = -2;  // the indicator's binary pays to be on
      Model bigm = m;
      bigm.rows.push_back({1, 0, -7, 1, 0});
      bigm.rows.push_back({0, 1, -7, -1, 0});
      bigm.rsense += "GL";
      bigm.rhs.push_back(-6);
      bigm.rhs.push_back(-1);
      for (int pre : {1, 0}) {
        SCOPED_TRACE(testing::Message() << m.name << (qcons ? " qconstrs" : " MIQP") << " presolve " << pre);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, pre), 0);
        lp = build(bigm);
        ASSERT_EQ(VNTmipopt(env, lp), 0);
        ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
        double want = 0;
        ASSERT_EQ(VNTgetobjval(env, lp, &want), 0);
        VNTfreeprob(env, &lp);
        lp = build(m);
        const int i1[2] = {0, 3}, i2[2] = {1, 3};
        const double v1[2] = {1, 1}, v2[2] = {1, -1};
        ASSERT_EQ(VNTaddindconstr(env, lp, 2, 0, 2, 1.0, 'G', i1, v1, nullptr), 0);
        ASSERT_EQ(VNTaddindconstr(env, lp, 2, 1, 2, -1.0, 'L', i2, v2, nullptr), 0);
        ASSERT_EQ(VNTmipopt(env, lp), 0) << (errors.empty() ? "" : errors.back());
        ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
        double z = 0;
        std::vector<double> x;
        read_result(m, want, 1e-5, &z, &x);
        if (x[2] > 0.5) {
          EXPECT_GE(x[0] + x[3], 1 - 1e-6);
        } else {
          EXPECT_LE(x[1] - x[3], -1 + 1e-6);
        }
        VNTfreeprob(env, &lp);
      }
    }
}

}  // namespace
}  // namespace miqcp_qobj
