// MIQCPs solved by outer approximation in the MIP search: small models with
// a convex quadratic, a second-order cone and a rotated cone (integer and
// continuous columns, bounded and free integers, both senses) reach the
// optimum found by enumerating the integer points; the solution satisfies
// the quadratic constraints. A nonconvex constraint gives 5002 and the
// quadratic node relaxations (MIQCP strategy 1) 1031.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "genc/mipext_cone.h"
#include "mip/mip_data.h"
#include "mip/mip_state.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

struct Quad {
  std::vector<int> lind;
  std::vector<double> lval;
  std::vector<int> qrow, qcol;
  std::vector<double> qval;
  char sense;
  double rhs;
};

struct Model {
  const char *name;
  std::vector<double> obj, lb, ub;
  std::string ctype;
  std::vector<std::vector<double>> rows;  // dense
  std::string rsense;
  std::vector<double> rhs;
  std::vector<Quad> quads;
  // The optimum: enumeration over the integer points, the continuous
  // columns at their best values.
  std::function<double()> optimum;
};

double quad_value(const Quad &q, const std::vector<double> &x) {
  double v = 0;
  for (size_t k = 0; k < q.lind.size(); ++k) v += q.lval[k] * x[size_t(q.lind[k])];
  for (size_t k = 0; k < q.qrow.size(); ++k) v += q.qval[k] * x[size_t(q.qrow[k])] * x[size_t(q.qcol[k])];
  return v;
}

// Minimum of f over integer pairs of [lo, hi]^2 (f gives 1e30 when the pair
// is infeasible).
double enumerate2(int lo, int hi, const std::function<double(int, int)> &f) {
  double best = 1e30;
  for (int a = lo; a <= hi; ++a)
    for (int b = lo; b <= hi; ++b) best = std::min(best, f(a, b));
  return best;
}

std::vector<Model> models() {
  const double inf = VNT_INFBOUND;
  std::vector<Model> m;
  // x^2 + y^2 <= 10 over integers: (3, 1).
  const auto disc = [] {
    return enumerate2(-10, 10, [](int x, int y) { return x * x + y * y <= 10 ? -2.0 * x - y : 1e30; });
  };
  m.push_back({"disc", {-2, -1}, {-10, -10}, {10, 10}, "II", {}, "", {},
               {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 'L', 10}}, disc});
  // The same with free integers (the root LP is unbounded without the
  // constraint) and the constraint given as -x^2 - y^2 >= -10.
  m.push_back({"disc_free_G", {-2, -1}, {-inf, -inf}, {inf, inf}, "II", {}, "", {},
               {{{}, {}, {0, 1}, {0, 1}, {-1, -1}, 'G', -10}}, disc});
  // Second-order cone ||(x, y)|| <= t, t continuous, x + y >= 3.
  m.push_back({"soc", {0.3, 0.2, 1}, {-5, -5, 0}, {5, 5, inf}, "IIC", {{1, 1, 0}}, "G", {3},
               {{{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 'L', 0}}, [] {
                 return enumerate2(-5, 5, [](int x, int y) {
                   return x + y >= 3 ? std::sqrt(double(x * x + y * y)) + 0.3 * x + 0.2 * y : 1e30;
                 });
               }});
  // Rotated cone x^2 <= y z, x >= 3, y integer, z continuous: z + y.
  m.push_back({"rotated", {0, 1, 1}, {3, 1, 0}, {10, 10, inf}, "IIC", {}, "", {},
               {{{}, {}, {0, 2}, {0, 1}, {1, -1}, 'L', 0}}, [] {
                 return enumerate2(1, 10, [](int x, int y) { return x >= 3 ? double(x * x) / y + y : 1e30; });
               }});
  // Convex quadratic with a linear term over an integer and a continuous
  // column: x^2 + 2 y^2 + x <= 12, min -x - y.
  m.push_back({"convex_mixed", {-1, -1}, {-10, -10}, {10, 10}, "IC", {}, "", {},
               {{{0}, {1}, {0, 1}, {0, 1}, {1, 2}, 'L', 12}}, [] {
                 double best = 1e30;
                 for (int x = -10; x <= 10; ++x) {
                   const double r = 12.0 - x - double(x) * x;
                   if (r >= 0) best = std::min(best, -x - std::min(10.0, std::sqrt(r / 2)));
                 }
                 return best;
               }});
  // Two constraints: a disc shifted by linear terms and a cone on a third
  // integer column: (x-1)^2 + (y-2)^2 <= 8 and ||(x, y)|| <= t, t integer.
  m.push_back({"two", {-3, -2, 1}, {-10, -10, 0}, {10, 10, 20}, "III", {}, "", {},
               {{{0, 1}, {-2, -4}, {0, 1}, {0, 1}, {1, 1}, 'L', 3},
                {{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 'L', 0}},
               [] {
                 double best = 1e30;
                 for (int x = -10; x <= 10; ++x)
                   for (int y = -10; y <= 10; ++y) {
                     if ((x - 1) * (x - 1) + (y - 2) * (y - 2) > 8) continue;
                     const double t = std::ceil(std::sqrt(double(x * x + y * y)) - 1e-9);
                     best = std::min(best, -3.0 * x - 2.0 * y + t);
                   }
                 return best;
               }});
  return m;
}

class MipextCone : public MipEnv {
 protected:
  void build(const Model &md) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, md.name);
    ASSERT_EQ(st, 0);
    const int n = int(md.obj.size());
    ASSERT_EQ(VNTnewcols(env, lp, n, md.obj.data(), md.lb.data(), md.ub.data(), md.ctype.c_str(), nullptr), 0);
    if (!md.rows.empty()) add_dense_rows(md.rows, md.rsense, md.rhs);
    for (const Quad &q : md.quads)
      ASSERT_EQ(VNTaddqconstr(env, lp, int(q.lind.size()), int(q.qrow.size()), q.rhs, q.sense,
                              q.lind.empty() ? nullptr : q.lind.data(), q.lval.empty() ? nullptr : q.lval.data(),
                              q.qrow.data(), q.qcol.data(), q.qval.data(), nullptr),
                0);
  }
};

TEST_F(MipextCone, OuterApproximationReachesEnumeratedOptimum) {
  for (const Model &md : models()) {
    for (int strat : {0, 1, 2}) {
      SCOPED_TRACE(std::string(md.name) + " MIQCPSTRAT " + std::to_string(strat));
      build(md);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIQCPSTRAT, strat), 0);
      results.clear();
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      // The completions of integral points by the barrier stay out of the
      // MIP log (the MIP presolve's own "MIQCP Presolve ..." summary is
      // part of it).
      for (const std::string &line : results) {
        EXPECT_EQ(line.find("Primal Obj"), std::string::npos) << line;
        EXPECT_NE(line.rfind("QCP Presolve", 0), 0u) << line;
      }
      // (The bound of the outer approximation may stop within the gap.)
      const int stat = VNTgetstat(env, lp);
      EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
      double obj = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      const double want = md.optimum();
      EXPECT_NEAR(obj, want, 1e-4 * (1 + std::fabs(want)));
      const int n = int(md.obj.size());
      std::vector<double> x(static_cast<size_t>(n));
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
      for (int j = 0; j < n; ++j) {
        if (md.ctype[size_t(j)] == 'I') {
          EXPECT_NEAR(x[size_t(j)], std::round(x[size_t(j)]), 1e-6);
        }
      }
      for (const Quad &q : md.quads) {
        const double v = quad_value(q, x);
        if (q.sense == 'L') {
          EXPECT_LE(v, q.rhs + 1e-5);
        } else {
          EXPECT_GE(v, q.rhs - 1e-5);
        }
      }
    }
  }
}

// Seeded random models over three integer columns in [-4, 4]: an ellipsoid
// around a random centre (a convex quadratic with linear terms), and for
// odd seeds also the cone ||(x0, x1)|| <= x2 with x2 >= 0, against the
// enumeration of all points.
TEST_F(MipextCone, RandomModelsMatchEnumeration) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> coef(-5, 5), cen(-2, 2), wgt(1, 3);
    Model md;
    md.name = "random";
    md.obj = {double(coef(rng)), double(coef(rng)), double(coef(rng))};
    md.ctype = "III";
    md.lb = {-4, -4, seed % 2 ? 0.0 : -4.0};
    md.ub = {4, 4, 4};
    // sum w_j (x_j - c_j)^2 <= R expanded: w x^2 - 2 w c x, rhs R - sum w c^2.
    const double w[3] = {double(wgt(rng)), double(wgt(rng)), double(wgt(rng))};
    const double c[3] = {double(cen(rng)), double(cen(rng)), double(cen(rng))};
    const double R = 4 + seed % 5;
    Quad e{{0, 1, 2}, {}, {0, 1, 2}, {0, 1, 2}, {w[0], w[1], w[2]}, 'L', R};
    for (int j = 0; j < 3; ++j) {
      e.lval.push_back(-2 * w[j] * c[j]);
      e.rhs -= w[j] * c[j] * c[j];
    }
    md.quads.push_back(e);
    const bool cone = seed % 2 == 1;
    if (cone) md.quads.push_back({{}, {}, {0, 1, 2}, {0, 1, 2}, {1, 1, -1}, 'L', 0});
    const std::vector<double> obj = md.obj;
    md.optimum = [=] {
      double best = 1e30;
      for (int a = -4; a <= 4; ++a)
        for (int b = -4; b <= 4; ++b)
          for (int t = cone ? 0 : -4; t <= 4; ++t) {
            const double x[3] = {double(a), double(b), double(t)};
            double q = 0;
            for (int j = 0; j < 3; ++j) q += w[j] * (x[j] - c[j]) * (x[j] - c[j]);
            if (q > R + 1e-9 || (cone && a * a + b * b > t * t)) continue;
            best = std::min(best, obj[0] * a + obj[1] * b + obj[2] * t);
          }
      return best;
    };
    for (int strat : {0, 1, 2}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " MIQCPSTRAT " + std::to_string(strat));
      build(md);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIQCPSTRAT, strat), 0);
      const int ret = VNTmipopt(env, lp);
      EXPECT_EQ(ret, 0);
      if (ret) continue;
      const double want = md.optimum();
      if (want >= 1e30) {
        EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
        continue;
      }
      double obj = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
      EXPECT_NEAR(obj, want, 1e-6 * (1 + std::fabs(want)));
    }
  }
}

// Seeded random ellipsoids over two integer columns and a continuous one y:
// for every integer pair the best y lies at the end of its interval that
// the objective favours; the optimum needs the continuous completion (seed 4
// has its optimum where the ellipsoid touches an integer pair in one point).
TEST_F(MipextCone, RandomMixedModelsMatchEnumeration) {
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::mt19937 rng(seed + 100);
    std::uniform_int_distribution<int> coef(-5, 5), cen(-2, 2), wgt(1, 3);
    const double o[3] = {double(coef(rng)), double(coef(rng)), double(coef(rng)) + 0.5};
    const double w[3] = {double(wgt(rng)), double(wgt(rng)), double(wgt(rng))};
    const double c[3] = {double(cen(rng)), double(cen(rng)), double(cen(rng))};
    const double R = 3 + seed % 4;
    Model md;
    md.name = "mixed";
    md.obj = {o[0], o[1], o[2]};
    md.ctype = "IIC";
    md.lb = {-4, -4, -4};
    md.ub = {4, 4, 4};
    Quad e{{0, 1, 2}, {}, {0, 1, 2}, {0, 1, 2}, {w[0], w[1], w[2]}, 'L', R};
    for (int j = 0; j < 3; ++j) {
      e.lval.push_back(-2 * w[j] * c[j]);
      e.rhs -= w[j] * c[j] * c[j];
    }
    md.quads.push_back(e);
    double want = 1e30;
    for (int a = -4; a <= 4; ++a)
      for (int b = -4; b <= 4; ++b) {
        const double B = R - w[0] * (a - c[0]) * (a - c[0]) - w[1] * (b - c[1]) * (b - c[1]);
        if (B < 0) continue;
        const double h = std::sqrt(B / w[2]);
        const double lo = std::max(-4.0, c[2] - h), hi = std::min(4.0, c[2] + h);
        if (lo > hi) continue;
        want = std::min(want, o[0] * a + o[1] * b + o[2] * (o[2] > 0 ? lo : hi));
      }
    SCOPED_TRACE("seed " + std::to_string(seed));
    build(md);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    // Where the ellipsoid touches an integer pair in a single point, the
    // constraint holds within its tolerance, whose square root shows in y.
    EXPECT_NEAR(obj, want, 2e-3 * (1 + std::fabs(want)));
    std::vector<double> x(3);
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, 2), 0);
    EXPECT_LE(quad_value(e, x), e.rhs + 1e-5);
  }
}

// A ranged row beside the constraint: -1 <= x - y <= 1 with the disc
// x^2 + y^2 <= 10 (the search runs on the problem itself).
TEST_F(MipextCone, RangedRow) {
  Model md = models()[0];
  md.rows = {{1, -1}};
  md.rsense = "R";
  md.rhs = {-1};
  build(md);
  const int row = 0;
  const double range = 2;
  ASSERT_EQ(VNTchgrngval(env, lp, 1, &row, &range), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
  const double want = enumerate2(-10, 10, [](int x, int y) {
    return x * x + y * y <= 10 && x - y >= -1 && x - y <= 1 ? -2.0 * x - y : 1e30;
  });
  EXPECT_NEAR(obj, want, 1e-6);
}

// A MIP start outside the disc is not taken as a solution (its objective
// -12 is below the optimum -7); a start inside it is, and the optimum stays.
TEST_F(MipextCone, MipStartsMeetTheConstraints) {
  for (const double start : {4.0, 1.0}) {
    SCOPED_TRACE(start);
    build(models()[0]);
    const int beg = 0, ind[2] = {0, 1}, effort = VNT_MIPSTART_CHECKFEAS;
    const double val[2] = {start, start};
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 2, &beg, ind, val, &effort, nullptr), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, -7.0, 1e-6);
  }
}

// No integer point lies in the disc (x - 1/2)^2 + (y - 1/2)^2 <= 0.2 (its
// relaxation is feasible): integer infeasible.
TEST_F(MipextCone, NoIntegerPointInTheDisc) {
  const Model md{"empty", {1, 1}, {-3, -3}, {3, 3}, "II", {}, "", {},
                 {{{0, 1}, {-1, -1}, {0, 1}, {0, 1}, {1, 1}, 'L', 0.2 - 0.5}}, nullptr};
  build(md);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
}

TEST_F(MipextCone, RefusedModels) {
  // x^2 - y^2 <= 1 with y free is not convex: reported, 5002.
  const Model md{"nonconvex", {-1, -1}, {-5, -5}, {5, 5}, "II", {}, "", {},
                 {{{}, {}, {0, 1}, {0, 1}, {1, -1}, 'L', 1}}, nullptr};
  build(md);
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_Q_NOT_POS_DEF);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("not positive semi-definite"), std::string::npos);
  // The same with quadratic node relaxations.
  errors.clear();
  build(md);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIQCPSTRAT, 1), 0);
  EXPECT_EQ(VNTmipopt(env, lp), VNTERR_Q_NOT_POS_DEF);
}

// Quadratic node relaxations (MIQCPSTRAT 1) are solved by the cone
// barrier: no tangent cuts are made, while the outer approximation
// (MIQCPSTRAT 2) needs them; both reach the enumerated optimum.
TEST_F(MipextCone, QuadraticRelaxationsNeedNoTangentCuts) {
  const Model md = models()[2];  // the second-order cone
  for (int strat : {1, 2}) {
    SCOPED_TRACE(strat);
    build(md);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIQCPSTRAT, strat), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, md.optimum(), 1e-4 * (1 + std::fabs(md.optimum())));
    ASSERT_TRUE(lp->mip && lp->mip->state);
    const int cuts = lp->mip->state->cutsapplied[MIPEXT_CUTTYPE_CONE];
    if (strat == 1) {
      EXPECT_EQ(cuts, 0);
    } else {
      EXPECT_GT(cuts, 0);
    }
  }
}

}  // namespace

namespace {

// Quadratic node relaxations (MIQCPSTRAT 1) on a disc that the branches
// cut off: x >= 2 or y >= 2 leave no point of (x - 1/2)^2 + (y - 1/2)^2
// <= 0.7 while the bounds stay consistent, so those nodes are infeasible
// relaxations the cone barrier must prove so. The search stays on the
// quadratic relaxations (no tangent cuts) and reaches the enumerated
// optimum; a root relaxation that is itself infeasible ends the search at
// once as infeasible.
TEST_F(MipextCone, QuadraticRelaxationsProveInfeasibleNodes) {
  struct Case {
    const char *name;
    double r2;
    std::vector<double> obj;
  };
  for (const Case &c : {Case{"disc", 0.7, {-1, -2}}, Case{"disc, other side", 0.7, {1, 3}},
                        Case{"wide disc", 2.2, {-2, -3}}, Case{"no room", 0.45, {-1, -2}},
                        Case{"disjoint discs", -1, {-1, -2}}}) {
    SCOPED_TRACE(c.name);
    // "disjoint discs": the unit discs around (0, 0) and (3, 0); the root
    // relaxation itself is infeasible.
    const bool two = c.r2 < 0;
    Model md{"branch", c.obj, {-3, -3}, {3, 3}, "II", {}, "", {},
             {{{0, 1}, {-1, -1}, {0, 1}, {0, 1}, {1, 1}, 'L', c.r2 - 0.5}}, nullptr};
    if (two)
      md.quads = {{{}, {}, {0, 1}, {0, 1}, {1, 1}, 'L', 1}, {{0}, {-6}, {0, 1}, {0, 1}, {1, 1}, 'L', -8}};
    const double want = enumerate2(-3, 3, [&](int x, int y) {
      if (two) return x * x + y * y <= 1 && (x - 3) * (x - 3) + y * y <= 1 ? 0.0 : 1e30;
      return (x - 0.5) * (x - 0.5) + (y - 0.5) * (y - 0.5) <= c.r2 ? c.obj[0] * x + c.obj[1] * y : 1e30;
    });
    build(md);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIQCPSTRAT, 1), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_TRUE(lp->mip && lp->mip->state);
    // The search that ended is the one on quadratic relaxations, not a
    // second one by outer approximation.
    EXPECT_EQ(lp->mip->state->miqcpstrat, 1);
    EXPECT_EQ(lp->mip->state->cutsapplied[MIPEXT_CUTTYPE_CONE], 0);
    if (want >= 1e30) {
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_INFEASIBLE);
      continue;
    }
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, want, 1e-6 * (1 + std::fabs(want)));
  }
}

}  // namespace

namespace {

// The root chooses the node relaxations under MIQCPSTRAT 0: the linear
// part of "disc_free_G" alone is unbounded, which asks for the quadratic
// relaxations (no tangent cut stays); the bounded disc converges under the
// tangent cuts and keeps the outer approximation. MIQCPSTRAT 2 keeps the
// linear relaxations in both, and 1 has quadratic relaxations without any
// choice. Every run reaches the enumerated optimum, and the settings the
// choice changes for its passes read back as the user left them.
TEST_F(MipextCone, RootChoosesTheNodeRelaxations) {
  struct Case {
    size_t model;
    int strat;
    int decided, mode;
  };
  const Case cases[] = {{1, 0, 1, 1}, {1, 2, 1, 2}, {1, 1, 0, 1}, {0, 0, 1, 2}, {0, 2, 1, 2}, {2, 0, 1, 2}};
  for (const Case &c : cases) {
    const Model md = models()[c.model];
    SCOPED_TRACE(std::string(md.name) + " MIQCPSTRAT " + std::to_string(c.strat));
    build(md);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIQCPSTRAT, c.strat), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPMRK, 0.05), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 2), 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    const int stat = VNTgetstat(env, lp);
    EXPECT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << stat;
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, md.optimum(), 1e-4 * (1 + std::fabs(md.optimum())));
    ASSERT_TRUE(lp->mip && lp->mip->state);
    const mipstate *s = lp->mip->state;
    EXPECT_EQ(s->miqcpdecided, c.decided);
    EXPECT_EQ(s->miqcpstrat, c.mode);
    // Tangent cuts stay in the node LP of the linear relaxations only.
    if (c.mode == 1) {
      EXPECT_EQ(s->cutsapplied[MIPEXT_CUTTYPE_CONE], 0);
    } else {
      EXPECT_GT(s->cutsapplied[MIPEXT_CUTTYPE_CONE], 0);
    }
    double epmrk = 0;
    VNTINT adv = 0, numeric = 0, strat = 0;
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPMRK, &epmrk), 0);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_ADVIND, &adv), 0);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_NUMERICALEMPHASIS, &numeric), 0);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_MIQCPSTRAT, &strat), 0);
    EXPECT_EQ(epmrk, 0.05);
    EXPECT_EQ(adv, 2);
    EXPECT_EQ(numeric, 0);
    EXPECT_EQ(strat, c.strat);
  }
}

// A user's variable selection that the quadratic relaxations do not
// support is replaced when the root chooses them (with the warning), and
// not when it keeps the linear relaxations.
TEST_F(MipextCone, ChosenQuadraticRelaxationsReplaceTheVariableSelection) {
  for (size_t model : {size_t(1), size_t(0)}) {
    const Model md = models()[model];
    SCOPED_TRACE(md.name);
    build(md);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_VARSEL, 3), 0);
    warnings.clear();
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double obj = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &obj), 0);
    EXPECT_NEAR(obj, md.optimum(), 1e-4 * (1 + std::fabs(md.optimum())));
    bool warned = false;
    for (const std::string &w : warnings)
      warned = warned || w.find("Variable selection 3 not available for solving MIQCP") != std::string::npos;
    EXPECT_EQ(warned, model == 1);
  }
}

}  // namespace

namespace {

// The rules of the root choice over made-up violation histories of one or
// two constraints: a violation that keeps most of its size over 25 passes
// stalls (quadratic relaxations), one still falling keeps the passes
// going (as does one violated only lately, with no earlier value to set
// it against), small or vanished ones have converged; the first constraint that
// keeps the passes going hides a stalled one after it. Before pass 31 no
// rule speaks.
TEST(MipextConeChoice, StallRule) {
  // Pass p of a constraint whose violation is start * rate^p.
  const auto geometric = [](double start, double rate) {
    return [=](int p) { return start * std::pow(rate, p); };
  };
  struct Case {
    const char *name;
    std::vector<std::function<double(int)>> cons;
    int g;
    int want;
  };
  const auto flat = [](double v) { return [=](int) { return v; }; };
  const Case cases[] = {
      {"stalled", {geometric(1.0, 0.99)}, 31, -1},
      {"halving", {geometric(1.0, 0.5)}, 31, 1},
      {"slowly falling, still open", {geometric(1.0, 0.88)}, 31, 0},
      {"slowly falling, below 1e-4", {geometric(1e-3, 0.88)}, 40, 1},
      {"never violated enough to count", {flat(1e-6)}, 35, 1},
      {"violated only lately (no earlier values)", {[](int p) { return p < 20 ? 0.0 : 1.0; }}, 31, 0},
      {"too early", {geometric(1.0, 0.99)}, 30, 0},
      {"stalled after a moving one", {geometric(1.0, 0.88), geometric(1.0, 0.99)}, 31, 0},
      {"stalled after a converged one", {geometric(1.0, 0.5), geometric(1.0, 0.99)}, 31, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<double>> rel;
    for (int p = 0; p <= c.g; ++p) {
      rel.emplace_back();
      for (const auto &f : c.cons) rel.back().push_back(f(p));
    }
    EXPECT_EQ(mipext_cone_stall_rule(rel, c.g), c.want);
  }
}

// After every pass without a decision: the share of the bound's move made
// by pass 10 decides.
TEST(MipextConeChoice, ShareRule) {
  struct Case {
    double m, u, o;
    int want;
  };
  for (const Case &c : {Case{-5, -5, -5, 1}, Case{-10, -5.5, -5, 1}, Case{-10, -8, -5, -1}, Case{-10, -10, -5, -1},
                        Case{-10, -5, -5, 1}, Case{3, 3.9, 4, 1}}) {
    SCOPED_TRACE(testing::Message() << c.m << " " << c.u << " " << c.o);
    EXPECT_EQ(mipext_cone_share_rule(c.m, c.u, c.o), c.want);
  }
}

}  // namespace
