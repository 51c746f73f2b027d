// Models with minimum, maximum, absolute-value and piecewise-linear
// constraints and semi-continuous columns solved by VNTmipopt through their
// linearisation, against twins written by hand and solved as LPs or MIPs;
// and the LP and MPS files written from such models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "genc/genc_kinds.h"
#include "prob_rows.h"
#include "prob_test_env.h"
#include "pwlcost_gen.h"
#include "vanto/vanto.h"
#include "test_data_dir.h"

namespace {

constexpr double I = 1e20;
// Activities of the model with many piecewise-linear costs.
constexpr int kManyCosts = 40;

class GencSolve : public ProbMipEnv {
 protected:
  void SetUp() override {
    ProbMipEnv::SetUp();
    VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  }
  void TearDown() override {
    for (auto *&p : probs)
      if (p) VNTfreeprob(env, &p);
    ProbEnv::TearDown();
  }
  VNTLPptr create(const char *name) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, name);
    EXPECT_EQ(st, 0);
    probs.push_back(p);
    return p;
  }
  VNTLPptr read_netlib(const std::string &name) {
    const std::string f = vanto_data_dir() + "/netlib/" + name + ".mps";
    if (!std::filesystem::exists(f)) return nullptr;
    VNTLPptr p = create(name.c_str());
    EXPECT_EQ(VNTreadcopyprob(env, p, f.c_str(), nullptr), 0);
    return p;
  }
  // Row i of p as index and value arrays.
  void get_row(VNTLPptr p, int i, std::vector<int> &ind, std::vector<double> &val) {
    int nz = 0, beg = 0, surplus = 0;
    VNTgetrows(env, p, &nz, &beg, nullptr, nullptr, 0, &surplus, i, i);
    ind.assign(size_t(-surplus), 0);
    val.assign(size_t(-surplus), 0.0);
    ASSERT_EQ(VNTgetrows(env, p, &nz, &beg, ind.data(), val.data(), int(ind.size()), &surplus, i, i), 0);
  }
  // A new free column with objective c; its index.
  int add_col(VNTLPptr p, double c, double lb = -I, double ub = I) {
    EXPECT_EQ(VNTnewcols(env, p, 1, &c, &lb, &ub, nullptr, nullptr), 0);
    return VNTgetnumcols(env, p) - 1;
  }
  void add_row(VNTLPptr p, std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    ASSERT_EQ(sparse_row_add(env, p, {std::move(ind), std::move(val), sense, rhs}), 0);
  }
  void zero_objective(VNTLPptr p) {
    const int n = VNTgetnumcols(env, p);
    std::vector<int> idx(static_cast<size_t>(n));
    std::vector<double> z(size_t(n), 0.0);
    for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
    ASSERT_EQ(VNTchgobj(env, p, n, idx.data(), z.data()), 0);
  }
  // n binaries x_j (cost 0), n free columns y_j (cost 1) for the
  // resultants and the row sum x_j <= n, which keeps the model one block.
  VNTLPptr binaries_and_resultants(const char *name, int n) {
    VNTLPptr p = create(name);
    const std::vector<double> xobj(size_t(n), 0.0), xlb(size_t(n), 0.0), xub(size_t(n), 1.0), yobj(size_t(n), 1.0),
        ylb(size_t(n), -I), yub(size_t(n), I);
    const std::string types(size_t(n), 'B');
    EXPECT_EQ(VNTnewcols(env, p, n, xobj.data(), xlb.data(), xub.data(), types.c_str(), nullptr), 0);
    EXPECT_EQ(VNTnewcols(env, p, n, yobj.data(), ylb.data(), yub.data(), nullptr, nullptr), 0);
    std::vector<int> ind(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) ind[size_t(j)] = j;
    const std::vector<double> ones(size_t(n), 1.0);
    const double rhs = n;
    const char sense = 'L';
    const int beg = 0;
    EXPECT_EQ(VNTaddrows(env, p, 0, 1, n, &rhs, &sense, &beg, ind.data(), ones.data(), nullptr, nullptr), 0);
    return p;
  }
  double mip_objective(VNTLPptr p, int *stat) {
    EXPECT_EQ(VNTmipopt(env, p), 0);
    *stat = VNTgetstat(env, p);
    double v = 0;
    if (*stat == VNTMIP_OPTIMAL || *stat == VNTMIP_OPTIMAL_TOL) {
      EXPECT_EQ(VNTgetobjval(env, p, &v), 0);
    }
    return v;
  }
  double lp_objective(VNTLPptr p) {
    EXPECT_EQ(VNTdualopt(env, p), 0);
    EXPECT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
    double v = 0;
    EXPECT_EQ(VNTgetobjval(env, p, &v), 0);
    return v;
  }

  std::vector<VNTLPptr> probs;
};

// Minimising y = max of three row activities of a netlib model gives the
// optimum of the epigraph LP (min t, t >= each activity); y = |a x - b| that
// of min t, t >= +-(a x - b).
TEST_F(GencSolve, MaxOfActivitiesAndAbsOnNetlib) {
  for (const char *name : {"afiro", "sc50a"}) {
    SCOPED_TRACE(name);
    VNTLPptr model = read_netlib(name);
    if (!model) GTEST_SKIP() << "netlib models not found (VANTO_DATA_DIR, else " << VANTO_TEST_DATA_DIR << ")";
    VNTLPptr twin = VNTcloneprob(env, model, nullptr);
    probs.push_back(twin);
    VNTLPptr abs_model = VNTcloneprob(env, model, nullptr);
    probs.push_back(abs_model);
    VNTLPptr abs_twin = VNTcloneprob(env, model, nullptr);
    probs.push_back(abs_twin);
    const int n = VNTgetnumcols(env, model);
    std::vector<int> beg, ind;
    std::vector<double> val;
    std::vector<std::vector<int>> rind(3);
    std::vector<std::vector<double>> rval(3);
    for (int i = 0; i < 3; ++i) {
      get_row(model, i, rind[size_t(i)], rval[size_t(i)]);
      beg.push_back(int(ind.size()));
      ind.insert(ind.end(), rind[size_t(i)].begin(), rind[size_t(i)].end());
      val.insert(val.end(), rval[size_t(i)].begin(), rval[size_t(i)].end());
    }
    zero_objective(model);
    zero_objective(twin);
    const int y = add_col(model, 1.0);
    ASSERT_EQ(VNTEaddmaxexpr(env, model, y, 3, int(ind.size()), beg.data(), -I, ind.data(), val.data(), "m"), 0);
    const int t = add_col(twin, 1.0);
    for (int i = 0; i < 3; ++i) {
      std::vector<int> ri = rind[size_t(i)];
      std::vector<double> rv = rval[size_t(i)];
      for (double &v : rv) v = -v;
      ri.push_back(t);
      rv.push_back(1.0);
      add_row(twin, ri, rv, 'G', 0.0);
    }
    const double want = lp_objective(twin);
    int stat = 0;
    const double got = mip_objective(model, &stat);
    ASSERT_EQ(stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(got, want, 1e-6 * (1 + std::fabs(want)));
    // The solution satisfies the constraint in the user's problem.
    std::vector<double> x(size_t(n) + 1);
    ASSERT_EQ(VNTgetx(env, model, x.data(), 0, n), 0);
    double mx = -I;
    for (int i = 0; i < 3; ++i) {
      double a = 0;
      for (size_t k = 0; k < rind[size_t(i)].size(); ++k) a += rval[size_t(i)][k] * x[size_t(rind[size_t(i)][k])];
      mx = std::max(mx, a);
    }
    EXPECT_NEAR(x[size_t(n)], mx, 1e-6 * (1 + std::fabs(mx)));

    // y = |a x - b| with a the first row and b = 1: w = a x - 1, y = |w|.
    zero_objective(abs_model);
    zero_objective(abs_twin);
    const int w = add_col(abs_model, 0.0);
    std::vector<int> wi = rind[0];
    std::vector<double> wv = rval[0];
    wi.push_back(w);
    wv.push_back(-1.0);
    add_row(abs_model, wi, wv, 'E', 1.0);
    const int ya = add_col(abs_model, 1.0, 0, I);
    ASSERT_EQ(VNTEaddabs(env, abs_model, ya, w, nullptr), 0);
    const int ta = add_col(abs_twin, 1.0);
    std::vector<int> ti = rind[0];
    std::vector<double> tv = rval[0];
    ti.push_back(ta);
    tv.push_back(1.0);
    add_row(abs_twin, ti, tv, 'G', 1.0);  // t + a x >= 1
    for (double &v : tv) v = -v;
    tv.back() = 1.0;
    add_row(abs_twin, ti, tv, 'G', -1.0);  // t - a x >= -1
    const double want_abs = lp_objective(abs_twin);
    const double got_abs = mip_objective(abs_model, &stat);
    ASSERT_EQ(stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(got_abs, want_abs, 1e-6 * (1 + std::fabs(want_abs)));
  }
}

// A row L <= a x <= b whose activity ranges over 1e12 written as
// a x - w = (L + b) / 2, y = |w|, y <= (b - L) / 2, as a MIP sweep states a
// row of mas76 (a column bounded by 1e12): only y's bound limits w, and a
// big-M from the bounds of w's columns would be far too large for a row.
// The rows 3 x1 + x2 >= 2 and x1 + x2 <= 1e12 over a binary x1 and
// 0 <= x2 <= 1e12, minimising x1 + x2: optimum 1 at x1 = 1, x2 = 0.
TEST_F(GencSolve, AbsOfAnActivityOfWideRange) {
  const double big = 1e12;
  for (int pre : {1, 0}) {
    for (bool upper : {false, true}) {  // the row through y = |w|: <= (upper) or >=
      SCOPED_TRACE(std::string(pre ? "presolve" : "no presolve") + (upper ? ", <= row" : ", >= row"));
      VNTsetintparam(env, VNT_PARAM_PREIND, pre);
      VNTLPptr p = create("wide");
      const double c[2] = {1, 1}, lb[2] = {0, 0}, ub[2] = {1, big};
      ASSERT_EQ(VNTnewcols(env, p, 2, c, lb, ub, "BC", nullptr), 0);
      // The row that stays linear; the other one goes through y = |w|.
      if (upper) add_row(p, {0, 1}, {3, 1}, 'G', 2.0);
      else add_row(p, {0, 1}, {1, 1}, 'L', big);
      const double lo = upper ? 0.0 : 2.0, hi = upper ? big : 3 + big;
      const int w = add_col(p, 0.0), y = add_col(p, 0.0, 0, (hi - lo) / 2);
      if (upper) add_row(p, {0, 1, w}, {1, 1, -1}, 'E', (lo + hi) / 2);
      else add_row(p, {0, 1, w}, {3, 1, -1}, 'E', (lo + hi) / 2);
      ASSERT_EQ(VNTEaddabs(env, p, y, w, nullptr), 0);
      int stat = 0;
      const double got = mip_objective(p, &stat);
      ASSERT_EQ(stat, VNTMIP_OPTIMAL);
      EXPECT_NEAR(got, 1.0, 1e-9);
      double x[4];
      ASSERT_EQ(VNTgetx(env, p, x, 0, 3), 0);
      EXPECT_NEAR(x[0], 1.0, 1e-9);
      EXPECT_NEAR(std::fabs(x[2]), x[3], 1e-6);
    }
  }
  VNTsetintparam(env, VNT_PARAM_PREIND, 1);
}

// Semi-continuous and semi-integer fixtures against their linearisations
// written by hand (binary z, L z <= x <= U z), a negative lower bound
// included.
TEST_F(GencSolve, SemiContinuousTwins) {
  struct semicase {
    const char *what;
    char type;
    double L, U;
    double cost;    // objective of x
    double demand;  // x + s >= demand, s costs 3 per unit
  };
  const std::vector<semicase> cases = {
      {"S: cheaper to use the column at its lower bound", 'S', 4, 10, 1, 2.5},
      {"S: demand below L served by the slack", 'S', 4, 10, 1, 1},
      {"N: integer values above L", 'N', 2, 7, 1, 5.5},
      {"S with a negative lower bound", 'S', -3, 6, 1, -2},
      {"S with an upper bound that propagation finds", 'S', 3, I, 1, 20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    VNTLPptr p = create("semi");
    VNTLPptr h = create("twin");
    // p: x (semi), s; min cost x + 3 s; x + s >= demand; s in [0, 100].
    const double obj[2] = {c.cost, 3}, lb[2] = {c.L, 0}, ub[2] = {c.U, 100};
    const char types[2] = {c.type, 'C'};
    ASSERT_EQ(VNTnewcols(env, p, 2, obj, lb, ub, types, nullptr), 0);
    add_row(p, {0, 1}, {1, 1}, 'G', c.demand);
    add_row(p, {0, 1}, {1, -1}, 'L', 50);  // bounds x by 150 through s
    // twin: x continuous (integer for 'N') on [min(0, L), U], z binary.
    const double hobj[3] = {c.cost, 3, 0}, hlb[3] = {std::min(0.0, c.L), 0, 0}, hub[3] = {c.U, 100, 1};
    const char htypes[3] = {c.type == 'N' ? 'I' : 'C', 'C', 'B'};
    ASSERT_EQ(VNTnewcols(env, h, 3, hobj, hlb, hub, htypes, nullptr), 0);
    add_row(h, {0, 1}, {1, 1}, 'G', c.demand);
    add_row(h, {0, 1}, {1, -1}, 'L', 50);
    add_row(h, {0, 2}, {1, -c.L}, 'G', 0);
    add_row(h, {0, 2}, {1, -(c.U < I ? c.U : 1000)}, 'L', 0);
    int s1 = 0, s2 = 0;
    const double want = mip_objective(h, &s2);
    const double got = mip_objective(p, &s1);
    EXPECT_EQ(s1, s2);
    EXPECT_NEAR(got, want, 1e-6);
    double x = 0;
    ASSERT_EQ(VNTgetx(env, p, &x, 0, 0), 0);
    EXPECT_TRUE(std::fabs(x) < 1e-6 || (x >= c.L - 1e-6 && x <= c.U + 1e-6)) << x;
  }
  // Without any bound on x the choice "x = 0 or x >= L" has no finite
  // linear form: it is searched as indicator constraints, never with a
  // guessed bound. Minimising x: 0 alone, 3 when a row asks for x >= 1.
  for (bool row : {false, true}) {
    SCOPED_TRACE(row ? "x >= 1" : "x free to be 0");
    VNTLPptr p = create("unbounded");
    const double obj[1] = {1}, lb[1] = {3}, ub[1] = {I};
    const char types[1] = {'S'};
    ASSERT_EQ(VNTnewcols(env, p, 1, obj, lb, ub, types, nullptr), 0);
    if (row) add_row(p, {0}, {1}, 'G', 1.0);
    int stat = 0;
    EXPECT_NEAR(mip_objective(p, &stat), row ? 3.0 : 0.0, 1e-9);
    EXPECT_EQ(stat, VNTMIP_OPTIMAL);
  }
}

// A piecewise-linear cost: min f(x) with f convex through (0, 4), (2, 1),
// (5, 0), slope 1 beyond, x >= 1; and its concave mirror maximised.
TEST_F(GencSolve, PiecewiseLinearCost) {
  VNTLPptr p = create("pwl");
  const double obj[2] = {0, 1}, lb[2] = {1, -I}, ub[2] = {8, I};
  ASSERT_EQ(VNTnewcols(env, p, 2, obj, lb, ub, nullptr, nullptr), 0);
  const double bx[3] = {0, 2, 5}, by[3] = {4, 1, 0};
  ASSERT_EQ(VNTEaddpwl(env, p, 1, 3, bx, 3, -1.5, 1, by, 0, nullptr), 0);
  int stat = 0;
  EXPECT_NEAR(mip_objective(p, &stat), 0.0, 1e-9);
  double x[2];
  ASSERT_EQ(VNTgetx(env, p, x, 0, 1), 0);
  EXPECT_NEAR(x[0], 5.0, 1e-6);
  // With x <= 3 the optimum lies on the middle piece: f(3) = 2/3.
  const int j[1] = {0};
  const char u[1] = {'U'};
  const double three[1] = {3};
  ASSERT_EQ(VNTchgbds(env, p, 1, j, u, three), 0);
  EXPECT_NEAR(mip_objective(p, &stat), 2.0 / 3.0, 1e-9);
  // A non-convex function (a jump down at 2) needs the SOS2 form.
  VNTLPptr q = create("jump");
  ASSERT_EQ(VNTnewcols(env, q, 2, obj, lb, ub, nullptr, nullptr), 0);
  const double jx[4] = {0, 2, 2, 6}, jy[4] = {1, 3, 0.5, 2.5};
  ASSERT_EQ(VNTEaddpwl(env, q, 1, 4, jx, 4, 0, 0, jy, 0, nullptr), 0);
  EXPECT_NEAR(mip_objective(q, &stat), 0.5, 1e-9);
  ASSERT_EQ(VNTgetx(env, q, x, 0, 1), 0);
  EXPECT_NEAR(x[0], 2.0, 1e-6);
}

// 6000 convex decreasing costs y_j = f(x_j) over binaries, f(0) = 3,
// f(0.5) = 1.5, f(1) = 1, minimised (and sum x_j <= 6000): x_j = 1,
// y_j = 1, objective 6000.
// The linearisation adds its rows and columns in a few merges, not one
// merge of the whole model per constraint (some 5e8 ticks, beyond the tick
// limit given here), so the solve ends optimal within the limit.
TEST_F(GencSolve, ManyPiecewiseLinearCostsAreLinearisedWithinATickLimit) {
  constexpr int n = 6000;
  struct {
    int preind;
    double units;
  } const cases[] = {{1, 200.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.preind ? "presolve" : "no presolve");
    VNTLPptr p = binaries_and_resultants("many", n);
    const double bx[3] = {0, 0.5, 1}, by[3] = {3, 1.5, 1};
    for (int j = 0; j < n; ++j) ASSERT_EQ(VNTEaddpwl(env, p, n + j, 3, bx, 3, -3, -1, by, j, nullptr), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, c.preind), 0);
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, c.units), 0);
    int stat = 0;
    EXPECT_NEAR(mip_objective(p, &stat), double(n), 1e-6);
    EXPECT_EQ(stat, VNTMIP_OPTIMAL);
  }
}

// 5000 maxima y_j = max(x_j, -x_j, 0.5) over binaries x_j (and
// sum x_j <= 5000), sum y_j minimised: y_j = 0.5 at x_j = 0, objective
// 2500. The linearisation adds its rows in a few merges, not one merge of
// the whole model per constraint (some 6e8 ticks, beyond the tick limit
// given here), so the solve ends optimal within the limit.
TEST_F(GencSolve, ManyMaximaAreLinearisedWithinATickLimit) {
  constexpr int n = 5000;
  VNTLPptr p = binaries_and_resultants("maxima", n);
  for (int j = 0; j < n; ++j) {
    const int beg[2] = {0, 1}, ind[2] = {j, j};
    const double val[2] = {1.0, -1.0};
    ASSERT_EQ(VNTEaddmaxexpr(env, p, n + j, 2, 2, beg, 0.5, ind, val, nullptr), 0);
  }
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, 50.0), 0);
  int stat = 0;
  EXPECT_NEAR(mip_objective(p, &stat), 0.5 * n, 1e-6);
  EXPECT_EQ(stat, VNTMIP_OPTIMAL);
}

// Concave piecewise-linear costs of six activities that share a capacity
// and a demand row, stated with VNTEaddpwl and written by hand with
// binaries (one per piece, weights on the breakpoints): the same optimum,
// presolve on and off, one and several threads. The point of the
// piecewise-linear model has y = f(x) at every activity, checked here by
// interpolation, and satisfies the rows. Two forms: continuous activities
// with free costs, and integral activities whose integral costs also share
// a budget row (presolve then keeps both columns of each constraint as they
// are). The nodes of the search propagate the constraints: without presolve
// on the linearised copy, with presolve on the reduced problem of the
// integral form.
TEST_F(GencSolve, PiecewiseLinearCostsAgreeWithTheirFormWrittenByHand) {
  constexpr int K = 6, P = 4;
  int64_t tightened[2][2] = {{0, 0}, {0, 0}};  // [integral][presolve]
  for (const bool integral : {false, true})
    for (const unsigned seed : {1u, 2u, 3u}) {
      uint64_t g = seed;
      auto draw = [&g](double lo, double hi) {
        g = g * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * double((g >> 11) % 1000) / 999.0;
      };
      double X[K][P], Y[K][P], rev[K], w[K];
      for (int k = 0; k < K; ++k) {
        X[k][0] = 0;
        X[k][1] = std::round(draw(1, 4));
        X[k][2] = std::round(draw(5, 8));
        X[k][3] = 10;
        // Decreasing slopes after a start-up cost: concave, so the minimum
        // needs the binaries.
        double slope[3] = {draw(4, 6), draw(2, 3.5), draw(0.5, 1.5)};
        if (integral)
          for (double &v : slope) v = std::round(v);
        Y[k][0] = 0;
        for (int q = 1; q < P; ++q) Y[k][q] = Y[k][q - 1] + slope[q - 1] * (X[k][q] - X[k][q - 1]);
        rev[k] = draw(1.5, 4.5);
        w[k] = std::round(draw(1, 5));
      }
      const double cap = 90, demand = 25, budget = 85;
      const char xtype = integral ? 'I' : 'C';
      const double ylb = integral ? 0 : -I, yub = integral ? 100 : I;
      auto set_type = [&](VNTLPptr p, int j, char t) { ASSERT_EQ(VNTchgctype(env, p, 1, &j, &t), 0); };
      // The model with VNTEaddpwl: x_k at 2k, y_k at 2k + 1.
      VNTLPptr pw = create("pwl costs");
      for (int k = 0; k < K; ++k) {
        add_col(pw, -rev[k], 0, 10);
        add_col(pw, 1, ylb, yub);
        set_type(pw, 2 * k, xtype);
        set_type(pw, 2 * k + 1, xtype);
        ASSERT_EQ(VNTEaddpwl(env, pw, 2 * k + 1, P, X[k], P, 0, 0, Y[k], 2 * k, nullptr), 0);
      }
      std::vector<int> xs, ys;
      std::vector<double> ws, ones;
      for (int k = 0; k < K; ++k) xs.push_back(2 * k), ys.push_back(2 * k + 1), ws.push_back(w[k]), ones.push_back(1);
      add_row(pw, xs, ws, 'L', cap);
      add_row(pw, xs, ones, 'G', demand);
      if (integral) add_row(pw, ys, ones, 'L', budget);
      // By hand: x_k, y_k, the weights l_kq and the piece binaries z_kq.
      VNTLPptr hand = create("by hand");
      std::vector<int> hx, hy;
      for (int k = 0; k < K; ++k) {
        hx.push_back(add_col(hand, -rev[k], 0, 10));
        hy.push_back(add_col(hand, 1, ylb, yub));
        set_type(hand, hx.back(), xtype);
        set_type(hand, hy.back(), xtype);
        int l[P], z[P - 1];
        for (int q = 0; q < P; ++q) l[q] = add_col(hand, 0, 0, 1);
        for (int q = 0; q < P - 1; ++q) {
          z[q] = add_col(hand, 0, 0, 1);
          set_type(hand, z[q], 'B');
        }
        std::vector<int> ix{hx.back()}, iy{hy.back()}, il, iz;
        std::vector<double> vx{-1}, vy{-1}, vl, vz;
        for (int q = 0; q < P; ++q) {
          ix.push_back(l[q]), vx.push_back(X[k][q]);
          iy.push_back(l[q]), vy.push_back(Y[k][q]);
          il.push_back(l[q]), vl.push_back(1);
        }
        for (int q = 0; q < P - 1; ++q) iz.push_back(z[q]), vz.push_back(1);
        add_row(hand, ix, vx, 'E', 0);
        add_row(hand, iy, vy, 'E', 0);
        add_row(hand, il, vl, 'E', 1);
        add_row(hand, iz, vz, 'E', 1);
        // A weight is positive only at the ends of the chosen piece.
        for (int q = 0; q < P; ++q) {
          std::vector<int> ind{l[q]};
          std::vector<double> val{1};
          if (q > 0) ind.push_back(z[q - 1]), val.push_back(-1);
          if (q < P - 1) ind.push_back(z[q]), val.push_back(-1);
          add_row(hand, ind, val, 'L', 0);
        }
      }
      add_row(hand, hx, ws, 'L', cap);
      add_row(hand, hx, ones, 'G', demand);
      if (integral) add_row(hand, hy, ones, 'L', budget);
      for (const int preind : {0, 1})
        for (const int threads : {1, 4}) {
          SCOPED_TRACE(testing::Message() << (integral ? "integral" : "continuous") << " seed " << seed
                                          << " presolve " << preind << " threads " << threads);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
          ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, threads), 0);
          int sh = 0, sp = 0;
          const double zh = mip_objective(hand, &sh);
          const int64_t before = env->stats.pwltightened;
          const double zp = mip_objective(pw, &sp);
          tightened[integral][preind] += env->stats.pwltightened - before;
          ASSERT_EQ(sh, VNTMIP_OPTIMAL);
          ASSERT_EQ(sp, VNTMIP_OPTIMAL);
          EXPECT_NEAR(zp, zh, 1e-6 * (1 + std::fabs(zh)));
          std::vector<double> x(2 * K);
          ASSERT_EQ(VNTgetx(env, pw, x.data(), 0, 2 * K - 1), 0);
          double used = 0, made = 0, spent = 0, z = 0;
          for (int k = 0; k < K; ++k) {
            const double a = x[size_t(2 * k)], b = x[size_t(2 * k + 1)];
            ASSERT_GE(a, -1e-6);
            ASSERT_LE(a, 10 + 1e-6);
            if (integral) {
              EXPECT_NEAR(a, std::round(a), 1e-5) << k;
            }
            int q = 0;
            while (q < P - 2 && a > X[k][q + 1]) ++q;
            const double f = Y[k][q] + (Y[k][q + 1] - Y[k][q]) * (a - X[k][q]) / (X[k][q + 1] - X[k][q]);
            EXPECT_NEAR(b, f, 1e-5 * (1 + std::fabs(f))) << k;
            used += w[k] * a;
            made += a;
            spent += b;
            z += b - rev[k] * a;
          }
          EXPECT_LE(used, cap + 1e-6);
          EXPECT_GE(made, demand - 1e-6);
          if (integral) {
            EXPECT_LE(spent, budget + 1e-6);
          }
          EXPECT_NEAR(z, zp, 1e-5 * (1 + std::fabs(zp)));
          // Both models are solved afresh in the next case.
          for (VNTLPptr p : {hand, pw}) {
            double c = 0;
            const int j = 0;
            ASSERT_EQ(VNTgetobj(env, p, &c, 0, 0), 0);
            ASSERT_EQ(VNTchgobj(env, p, 1, &j, &c), 0);
          }
        }
    }
  EXPECT_GT(tightened[0][0], 0);
  EXPECT_GT(tightened[1][0], 0);
  EXPECT_GT(tightened[1][1], 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
}

// Many piecewise-linear costs (pwlcost_gen.h) searched by the deterministic
// parallel search, where every search context (the main one and each
// worker's, on its own copy of the reduced problem) serves the constraints
// at its nodes: the optimum of the form written by hand, a point with
// y = f(x) that meets the rows, bounds tightened at the nodes, and repeats
// that take the same nodes to the same point. (Presolve on: without it the
// relaxation of the linearised copy is too weak for a search this size.)
TEST_F(GencSolve, ManyPiecewiseLinearCostsOnSeveralThreads) {
  const pwlcost m = make_pwlcost(kManyCosts, 5);
  const int n = 2 * m.count();
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-9), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 1e-9), 0);
  VNTLPptr hand = create("by hand");
  ASSERT_EQ(load_pwlcost_by_hand(env, hand, m), 0);
  int sh = 0;
  const double zh = mip_objective(hand, &sh);
  ASSERT_EQ(sh, VNTMIP_OPTIMAL);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 4), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 1), 0);
  int nodes0 = -1;
  std::vector<double> x0;
  for (int rep = 0; rep < 2; ++rep) {
    SCOPED_TRACE(testing::Message() << "repeat " << rep);
    VNTLPptr pw = create("pwl costs");
    ASSERT_EQ(load_pwlcost(env, pw, m), 0);
    const int64_t before = env->stats.pwltightened;
    int sp = 0;
    const double zp = mip_objective(pw, &sp);
    ASSERT_EQ(sp, VNTMIP_OPTIMAL);
    EXPECT_NEAR(zp, zh, 1e-6 * (1 + std::fabs(zh)));
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, pw, x.data(), 0, n - 1), 0);
    EXPECT_LE(m.violation(x), 1e-6);
    EXPECT_NEAR(m.objective(x), zp, 1e-6 * (1 + std::fabs(zp)));
    EXPECT_GT(env->stats.pwltightened, before);
    const int nodes = VNTgetnodecnt(env, pw);
    if (rep == 0) {
      nodes0 = nodes;
      x0 = x;
    } else {
      EXPECT_EQ(nodes, nodes0);
      EXPECT_EQ(x, x0);
    }
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PARALLELMODE, 0), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
}

// MIP starts on the user's columns of a model with a maximum, an absolute
// value and a non-convex piecewise-linear function cross the linearisation:
// a complete feasible start is accepted by the feasibility check, a start
// whose resultant is not the maximum is refused, and a start of the
// arguments alone is completed by the sub-MIP.
TEST_F(GencSolve, MipStartCrossesTheLinearisation) {
  std::vector<std::string> results;
  ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 1), 0);
  // f through (0, 0), (2, 3), (5, 1).
  const double bx[3] = {0, 2, 5}, by[3] = {0, 3, 1};
  auto f = [&](double v) { return v <= 2 ? 1.5 * v : 3 - 2 * (v - 2) / 3; };
  double best = -I;
  for (int a = 0; a <= 5; ++a)
    for (int b = 0; a + b <= 6 && b <= 5; ++b) best = std::max(best, std::max(a, b) + std::fabs(a - 3.0) + f(b));
  struct startcase {
    const char *what;
    std::vector<int> ind;
    std::vector<double> val;
    int level;
    bool provided;
  };
  const std::vector<startcase> cases = {
      {"complete and feasible", {0, 1, 2, 3, 4, 5}, {1, 3, 3, -2, 2, 7.0 / 3}, VNT_MIPSTART_CHECKFEAS, true},
      {"resultant below the maximum", {0, 1, 2, 3, 4, 5}, {1, 3, 2, -2, 2, 7.0 / 3}, VNT_MIPSTART_CHECKFEAS, false},
      {"arguments only", {0, 1}, {4, 1}, VNT_MIPSTART_SOLVEMIP, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    results.clear();
    warnings.clear();
    // x0, x1 integer in [0, 5], y = max(x0, x1), t = x0 - 3, w = |t|,
    // p = f(x1); max y + w + p subject to x0 + x1 <= 6.
    VNTLPptr p = create("start");
    const double obj[6] = {0, 0, 1, 0, 1, 1}, lb[6] = {0, 0, -20, -20, -20, -20}, ub[6] = {5, 5, 20, 20, 20, 20};
    const char types[6] = {'I', 'I', 'C', 'C', 'C', 'C'};
    ASSERT_EQ(VNTnewcols(env, p, 6, obj, lb, ub, types, nullptr), 0);
    ASSERT_EQ(VNTchgobjsen(env, p, VNT_MAX), 0);
    add_row(p, {0, 1}, {1, 1}, 'L', 6);
    add_row(p, {3, 0}, {1, -1}, 'E', -3);
    const int beg[2] = {0, 1}, mind[2] = {0, 1};
    const double mval[2] = {1, 1};
    ASSERT_EQ(VNTEaddmaxexpr(env, p, 2, 2, 2, beg, -I, mind, mval, nullptr), 0);
    ASSERT_EQ(VNTEaddabs(env, p, 4, 3, nullptr), 0);
    ASSERT_EQ(VNTEaddpwl(env, p, 5, 3, bx, 3, 0, 0, by, 1, nullptr), 0);
    const int sbeg[1] = {0};
    ASSERT_EQ(VNTaddmipstarts(env, p, 1, int(c.ind.size()), sbeg, c.ind.data(), c.val.data(), &c.level, nullptr), 0);
    int stat = 0;
    EXPECT_NEAR(mip_objective(p, &stat), best, 1e-6);
    std::string out, warn;
    for (const auto &l : results) out += l;
    for (const auto &l : warnings) warn += l;
    EXPECT_EQ(out.find("1 of 1 MIP starts provided solutions.\n") != std::string::npos, c.provided) << out << warn;
    EXPECT_EQ(warn.find("No solution found from 1 MIP starts") != std::string::npos, !c.provided) << warn;
  }
  // A start that leaves a semi-continuous column open leaves its binary
  // open: the sub-MIP may still use the column (x = 10, not x = 0).
  results.clear();
  VNTLPptr q = create("semi start");
  const double sobj[2] = {-1, 0}, slb[2] = {4, 0}, sub[2] = {10, 5};
  const char stypes[2] = {'S', 'C'};
  ASSERT_EQ(VNTnewcols(env, q, 2, sobj, slb, sub, stypes, nullptr), 0);
  add_row(q, {0, 1}, {1, 1}, 'L', 12);
  const int sbeg[1] = {0}, sind[1] = {1}, level = VNT_MIPSTART_SOLVEMIP;
  const double sval[1] = {1};
  ASSERT_EQ(VNTaddmipstarts(env, q, 1, 1, sbeg, sind, sval, &level, nullptr), 0);
  int stat = 0;
  EXPECT_NEAR(mip_objective(q, &stat), -10, 1e-9);
  std::string out;
  for (const auto &l : results) out += l;
  EXPECT_NE(out.find("MIP start 'm1' defined initial solution with objective -10.0000.\n"), std::string::npos) << out;
  ASSERT_EQ(VNTdelfuncdest(env, env->resch, &results, collect), 0);
}

// The counts of the search on the linearised copy read on the user's
// problem: maximising a sum of absolute values branches (cuts, heuristics
// and presolve off), so nodes, iterations and the incumbent's node show.
TEST_F(GencSolve, SearchCountsReadOnTheUserProblem) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, -1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, -1), 0);
  VNTLPptr p = create("counts");
  constexpr int k = 5;
  for (int i = 0; i < k; ++i) {
    const int t = add_col(p, 0.0, -3 - 0.3 * i, 2.5 + 0.2 * i);
    const int w = add_col(p, 1.0, 0, 10);
    ASSERT_EQ(VNTEaddabs(env, p, w, t, nullptr), 0);
  }
  ASSERT_EQ(VNTchgobjsen(env, p, VNT_MAX), 0);
  add_row(p, {0, 2, 4, 6, 8}, {1, 1, 1, 1, 1}, 'E', 0.5);
  add_row(p, {0, 2, 4}, {1, 2, -1.5}, 'L', 1.3);
  add_row(p, {4, 6, 8}, {1, -1, 2}, 'G', -2.7);
  int stat = 0;
  mip_objective(p, &stat);
  EXPECT_EQ(stat, VNTMIP_OPTIMAL);
  const int nodes = VNTgetnodecnt(env, p);
  EXPECT_GT(nodes, 0);
  EXPECT_EQ(VNTgetnodeleftcnt(env, p), 0);
  EXPECT_GT(VNTgetmipitcnt(env, p), 0);
  const int at = VNTgetnodeint(env, p);
  EXPECT_GE(at, 0);
  EXPECT_LE(at, nodes);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, 0), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, 0), 0);
}

std::string slurp(const std::string &f) {
  std::ifstream in(f);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// LP and MPS files hold the linearisation of the general constraints and
// keep semi-continuous columns and indicators; an LP file with a
// semi-continuous section reads back with the same columns, a column in
// General and Semi-continuous as semi-integer.
TEST_F(GencSolve, Files) {
  const std::string dir = ::testing::TempDir();
  VNTLPptr p = create("files");
  const double lb[3] = {0, 0, 2}, ub[3] = {10, 10, 9};
  const char t[3] = {'C', 'C', 'S'};
  char *names[3] = {const_cast<char *>("y"), const_cast<char *>("x"), const_cast<char *>("s")};
  const double obj[3] = {1, 0, 0};  // y in the objective: the minimum needs its binaries
  ASSERT_EQ(VNTnewcols(env, p, 3, obj, lb, ub, t, names), 0);
  const int beg[2] = {0, 1}, ind[2] = {1, 2};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTEaddminexpr(env, p, 0, 2, 2, beg, 6.0, ind, val, "m"), 0);
  const std::string lpf = dir + "/genc_files.lp", mpsf = dir + "/genc_files.mps", savf = dir + "/genc_files.sav";
  ASSERT_EQ(VNTwriteprob(env, p, lpf.c_str(), nullptr), 0);
  ASSERT_EQ(VNTwriteprob(env, p, mpsf.c_str(), nullptr), 0);
  ASSERT_EQ(VNTsavwrite(env, p, savf.c_str()), 0);
  const std::string text = slurp(lpf);
  EXPECT_NE(text.find("Semi-Continuous"), std::string::npos) << text;
  EXPECT_NE(text.find("->"), std::string::npos) << text;  // indicators of the minimum
  EXPECT_NE(text.find("Binaries"), std::string::npos) << text;
  // The user's problem is unchanged.
  EXPECT_EQ(VNTgetnumcols(env, p), 3);
  EXPECT_EQ(VNTgetnumrows(env, p), 0);
  EXPECT_EQ(VNTEgetnumgconstrs(env, p, VNT_CON_MINEXPR), 1);
  for (const std::string &f : {lpf, mpsf, savf}) {
    SCOPED_TRACE(f);
    VNTLPptr r = create("back");
    ASSERT_EQ(VNTreadcopyprob(env, r, f.c_str(), nullptr), 0);
    EXPECT_EQ(VNTgetnumcols(env, r), 3 + 3);
    EXPECT_EQ(VNTgetnumrows(env, r), 4);  // y <= 6, two expression rows, the binaries' sum
    EXPECT_EQ(VNTgetnumindconstrs(env, r), 3);
    char ct[6];
    ASSERT_EQ(VNTgetctype(env, r, ct, 0, 5), 0);
    EXPECT_EQ(std::string(ct, 6), "CCSBBB");
  }
  // General and Semi-continuous together give 'N'.
  const std::string f2 = dir + "/genc_semi.lp";
  {
    std::ofstream o(f2);
    o << "Minimize\n obj: a + b\nSubject To\n c1: a + b >= 3\nBounds\n 2 <= a <= 8\n 1 <= b <= 5\n"
         "General\n a\nSemi-continuous\n a b\nEnd\n";
  }
  VNTLPptr s = create("semi");
  ASSERT_EQ(VNTreadcopyprob(env, s, f2.c_str(), nullptr), 0);
  char st2[2];
  ASSERT_EQ(VNTgetctype(env, s, st2, 0, 1), 0);
  EXPECT_EQ(std::string(st2, 2), "NS");
  ASSERT_EQ(VNTwriteprob(env, s, lpf.c_str(), nullptr), 0);
  VNTLPptr s2 = create("semi2");
  ASSERT_EQ(VNTreadcopyprob(env, s2, lpf.c_str(), nullptr), 0);
  ASSERT_EQ(VNTgetnumcols(env, s2), 2);
  ASSERT_EQ(VNTgetctype(env, s2, st2, 0, 1), 0);
  EXPECT_EQ(std::string(st2, 2), "NS");
  int stat = 0;
  EXPECT_NEAR(mip_objective(s, &stat), 3.0, 1e-9);  // a = 2, b = 1
}

}  // namespace

namespace {

// A general constraint makes the model a MILP (it gets column types), so
// the continuous optimizers refuse it (1017) instead of reporting the
// optimum of its rows alone, and VNTmipopt solves it: y = max(x0, x1) with
// x0 + x1 >= 4 over [0, 10]^2, min y gives 2 (the rows alone give 0). A
// change to a continuous type drops the general constraints with the
// column types; the LP optimizers then solve the rows that are left.
TEST_F(GencSolve, ContinuousOptimizersAndGeneralConstraints) {
  VNTLPptr p = create("maxlp");
  const double obj[3] = {0, 0, 1}, lb[3] = {0, 0, 0}, ub[3] = {10, 10, I};
  ASSERT_EQ(VNTnewcols(env, p, 3, obj, lb, ub, nullptr, nullptr), 0);
  add_row(p, {0, 1}, {1, 1}, 'G', 4);
  const int beg[2] = {0, 1}, ind[2] = {0, 1};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTEaddmaxexpr(env, p, 2, 2, 2, beg, -I, ind, val, nullptr), 0);
  ASSERT_EQ(VNTgetprobtype(env, p), VNTPROB_MILP);
  EXPECT_EQ(VNTlpopt(env, p), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTprimopt(env, p), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTdualopt(env, p), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTbaropt(env, p), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTsiftopt(env, p), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNThybnetopt(env, p, VNT_ALG_DUAL), VNTERR_NOT_FOR_MIP);
  int stat = 0;
  EXPECT_NEAR(mip_objective(p, &stat), 2.0, 1e-6);
  ASSERT_EQ(VNTchgprobtype(env, p, VNTPROB_LP), 0);
  EXPECT_EQ(VNTEgetnumgconstrs(env, p, VNT_CON_MAXEXPR), 0);
  ASSERT_EQ(VNTlpopt(env, p), 0);
  double v = -1;
  ASSERT_EQ(VNTgetobjval(env, p, &v), 0);
  EXPECT_EQ(v, 0.0);
}

// Indicator constraints with several terms, alone in the model, are solved
// on the linearised road (big-M rows over the bounds of their linear part):
// min x + y - 10 z with z = 1 -> x + y >= 5 and z = 0 -> x - y <= -1 over
// x, y in [0, 4] gives -5 at z = 1, and the model keeps its indicators.
TEST_F(GencSolve, IndicatorsWithSeveralTerms) {
  VNTLPptr p = create("ind2");
  const double obj[3] = {-10, 1, 1}, lb[3] = {0, 0, 0}, ub[3] = {1, 4, 4};
  const char types[3] = {'B', 'C', 'C'};
  ASSERT_EQ(VNTnewcols(env, p, 3, obj, lb, ub, types, nullptr), 0);
  const int xy[2] = {1, 2};
  const double sum[2] = {1, 1}, diff[2] = {1, -1};
  ASSERT_EQ(VNTaddindconstr(env, p, 0, 0, 2, 5.0, 'G', xy, sum, nullptr), 0);
  ASSERT_EQ(VNTaddindconstr(env, p, 0, 1, 2, -1.0, 'L', xy, diff, nullptr), 0);
  int stat = 0;
  EXPECT_NEAR(mip_objective(p, &stat), -5.0, 1e-6);
  EXPECT_EQ(stat, VNTMIP_OPTIMAL);
  EXPECT_EQ(VNTgetnumindconstrs(env, p), 2);
  // Without the first indicator z = 1 costs nothing more: -10.
  ASSERT_EQ(VNTdelindconstrs(env, p, 0, 0), 0);
  EXPECT_NEAR(mip_objective(p, &stat), -10.0, 1e-6);
  // Maximising x + y - 10 z instead: z = 0 forces x <= y - 1, so 3 + 4 = 7
  // at z = 0 against 8 - 10 at z = 1.
  ASSERT_EQ(VNTchgobjsen(env, p, VNT_MAX), 0);
  EXPECT_NEAR(mip_objective(p, &stat), 7.0, 1e-6);
}

}  // namespace

namespace {

// The fixed problem of a MIP with a general constraint keeps the
// constraint, as its linearisation at the incumbent: y = max(x0, x1) over
// integers x0, x1 in [0, 5] with x0 + x1 <= 3 and y in [0, 10]. Minimising
// y - x0 - x1 needs no binaries (-1 at x = (1, 2) or (2, 1)); maximising y
// needs them (3). The LP of the fixed problem then
// reaches the MIP's objective with y at the maximum of the fixed x0, x1:
// without the constraint it would put y at a bound (0 or 10).
TEST_F(GencSolve, FixedProblemKeepsGeneralConstraints) {
  for (int sense : {VNT_MIN, VNT_MAX}) {
    SCOPED_TRACE(sense);
    VNTLPptr p = create("fixedmax");
    const double obj[3] = {-1, -1, 1}, lb[3] = {0, 0, 0}, ub[3] = {5, 5, 10};
    const char types[3] = {'I', 'I', 'C'};
    ASSERT_EQ(VNTnewcols(env, p, 3, obj, lb, ub, types, nullptr), 0);
    if (sense == VNT_MAX) {
      const int all[3] = {0, 1, 2};
      const double c[3] = {0, 0, 1};
      ASSERT_EQ(VNTchgobj(env, p, 3, all, c), 0);
      ASSERT_EQ(VNTchgobjsen(env, p, VNT_MAX), 0);
    }
    add_row(p, {0, 1}, {1, 1}, 'L', 3);
    const int beg[2] = {0, 1}, ind[2] = {0, 1};
    const double val[2] = {1, 1};
    ASSERT_EQ(VNTEaddmaxexpr(env, p, 2, 2, 2, beg, -I, ind, val, nullptr), 0);
    int stat = 0;
    const double best = mip_objective(p, &stat);
    ASSERT_EQ(stat, VNTMIP_OPTIMAL);
    EXPECT_NEAR(best, sense == VNT_MIN ? -1.0 : 3.0, 1e-6);
    double xm[3] = {0, 0, 0};
    ASSERT_EQ(VNTgetx(env, p, xm, 0, 2), 0);
    ASSERT_EQ(VNTchgprobtype(env, p, VNTPROB_FIXEDMILP), 0);
    ASSERT_EQ(VNTlpopt(env, p), 0);
    EXPECT_EQ(VNTgetstat(env, p), VNT_STAT_OPTIMAL);
    double v = 0, x[3] = {0, 0, 0};
    ASSERT_EQ(VNTgetobjval(env, p, &v), 0);
    ASSERT_EQ(VNTgetx(env, p, x, 0, 2), 0);
    EXPECT_NEAR(v, best, 1e-6);
    EXPECT_NEAR(x[0], xm[0], 1e-9);
    EXPECT_NEAR(x[1], xm[1], 1e-9);
    EXPECT_NEAR(x[2], std::max(x[0], x[1]), 1e-6);
    // Back to the MILP: the constraint is still there.
    ASSERT_EQ(VNTchgprobtype(env, p, VNTPROB_MILP), 0);
    EXPECT_EQ(VNTEgetnumgconstrs(env, p, VNT_CON_MAXEXPR), 1);
    EXPECT_EQ(VNTgetnumcols(env, p), 3);
  }
}

}  // namespace

namespace {

// Models whose relaxation the linearisation leaves unbounded, or whose
// resultants the rows alone would let stop at a bound short of their value,
// with presolve off and on, on one thread and on four (deterministic and
// opportunistic). The answers are worked out by hand over the few integer
// points.
TEST_F(GencSolve, ResultantsBoundedThroughTheirConstraints) {
  struct gcase {
    const char *name;
    std::function<void(VNTLPptr)> build;
    int want;  // 101, 103 (or 119) or 118 (or 119)
    double obj;
  };
  auto cols = [&](VNTLPptr p, std::vector<double> obj, std::vector<double> lb, std::vector<double> ub,
                  const char *types) {
    ASSERT_EQ(VNTnewcols(env, p, int(obj.size()), obj.data(), lb.data(), ub.data(), types, nullptr), 0);
  };
  auto minmax = [&](VNTLPptr p, bool is_min, int y, std::vector<int> ind, std::vector<double> val, double d) {
    std::vector<int> beg(ind.size());
    for (size_t k = 0; k < beg.size(); ++k) beg[k] = int(k);
    const int k = int(ind.size());
    ASSERT_EQ((is_min ? VNTEaddminexpr : VNTEaddmaxexpr)(env, p, y, k, k, beg.data(), d, ind.data(), val.data(),
                                                        nullptr),
              0);
  };
  auto pwl = [&](VNTLPptr p, int y, int x, std::vector<double> bx, std::vector<double> by, double pre, double post) {
    ASSERT_EQ(VNTEaddpwl(env, p, y, int(bx.size()), bx.data(), int(by.size()), pre, post, by.data(), x, nullptr), 0);
  };
  auto indicator = [&](VNTLPptr p, int z, std::vector<int> ind, std::vector<double> val, char sense, double rhs) {
    ASSERT_EQ(VNTaddindconstr(env, p, z, 0, int(ind.size()), rhs, sense, ind.data(), val.data(), nullptr), 0);
  };
  const gcase cases[] = {
      // y = min(x, -x, 0.5) over a binary x, y free, min y: -1 at x = 1.
      // The relaxation is unbounded; the branch indicators bound y at the
      // integral points only.
      {"free minimum",
       [&](VNTLPptr p) {
         cols(p, {0, 1}, {0, -I}, {1, I}, "BC");
         minmax(p, true, 1, {0, 0}, {1, -1}, 0.5);
       },
       101, -1},
      // Its twin y = max(x, -x, -0.5), max y: 1 at x = 1.
      {"free maximum",
       [&](VNTLPptr p) {
         cols(p, {0, 1}, {0, -I}, {1, I}, "BC");
         ASSERT_EQ(VNTchgobjsen(env, p, VNT_MAX), 0);
         minmax(p, false, 1, {0, 0}, {1, -1}, -0.5);
       },
       101, 1},
      // y = min(2 x0, 2 x1) <= 1, max y: y is 0 or 2, so 0; the rows alone
      // let y rest at its bound 1 at x = (1, 1), where it is 2.
      {"minimum below its upper bound",
       [&](VNTLPptr p) {
         cols(p, {0, 0, 1}, {0, 0, -I}, {1, 1, 1}, "BBC");
         ASSERT_EQ(VNTchgobjsen(env, p, VNT_MAX), 0);
         minmax(p, true, 2, {0, 1}, {2, 2}, I);
       },
       101, 0},
      // The mirror: y = max(-2 x0, -2 x1) >= -1, min y: 0.
      {"maximum above its lower bound",
       [&](VNTLPptr p) {
         cols(p, {0, 0, 1}, {0, 0, -1}, {1, 1, I}, "BBC");
         minmax(p, false, 2, {0, 1}, {-2, -2}, -I);
       },
       101, 0},
      // y = f(x) = -3 for x >= -2 (the points (-2, -3), (0, -3)), y >= -2:
      // no point; the rows y >= f alone hold y at -2.
      {"piecewise-linear value below the lower bound",
       [&](VNTLPptr p) {
         cols(p, {0, 1}, {0, -2}, {2, I}, "IC");
         pwl(p, 1, 0, {-2, 0}, {-3, -3}, -1, 0);
       },
       103, 0},
      // y = f(x0) with f = -2 from -3 on (slope 1 before), min 2 x0 - 2 x1
      // + y: -4 at x = (0, 1). The segment column of the left piece is
      // bounded through its indicator only.
      {"piecewise-linear segment bounded by its indicator",
       [&](VNTLPptr p) {
         cols(p, {2, -2, 1}, {0, 0, -I}, {1, 1, I}, "BBC");
         pwl(p, 2, 0, {-3, -2}, {-2, -2}, 1, 0);
       },
       101, -4},
      // w is bounded only while x3 = 1 (-2 x0 + w <= 1); x3 = 0 leaves it
      // free with a cost that pushes it up: unbounded, also after presolve
      // restarts from a solution found first.
      {"unbounded through an inactive indicator",
       [&](VNTLPptr p) {
         cols(p, {-1, 0, 2, -1, -1, 1}, {0, 0, 0, 0, -I, -I}, {1, 1, 1, 1, I, I}, "BBBBCC");
         ASSERT_EQ(VNTchgobjsen(env, p, VNT_MAX), 0);
         pwl(p, 4, 0, {-1, 1, 3}, {3, -1, 2}, -1, 0);
         indicator(p, 3, {0, 5}, {-2, 1}, 'L', 1);
         indicator(p, 0, {4, 1}, {1, 1}, 'G', 2);
       },
       118, 0},
  };
  struct config {
    int threads, mode;
  };
  for (const gcase &c : cases)
    for (int pre : {0, 1})
      for (const config &k : {config{1, 1}, config{4, 1}, config{4, -1}}) {
        SCOPED_TRACE(std::string(c.name) + " presolve " + std::to_string(pre) + " threads " +
                     std::to_string(k.threads) + " mode " + std::to_string(k.mode));
        VNTsetintparam(env, VNT_PARAM_PREIND, pre);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, k.threads), 0);
        VNTsetintparam(env, VNT_PARAM_PARALLELMODE, k.mode);
        VNTLPptr p = create(c.name);
        ASSERT_NO_FATAL_FAILURE(c.build(p));
        int stat = 0;
        const double got = mip_objective(p, &stat);
        if (c.want == 101) {
          EXPECT_EQ(stat, VNTMIP_OPTIMAL);
          if (stat != VNTMIP_OPTIMAL) continue;
          EXPECT_NEAR(got, c.obj, 1e-6);
          // The point lies within the bounds of every column.
          const int n = VNTgetnumcols(env, p);
          const size_t sn = static_cast<size_t>(n);
          std::vector<double> x(sn), lb(sn), ub(sn);
          ASSERT_EQ(VNTgetx(env, p, x.data(), 0, n - 1), 0);
          ASSERT_EQ(VNTgetlb(env, p, lb.data(), 0, n - 1), 0);
          ASSERT_EQ(VNTgetub(env, p, ub.data(), 0, n - 1), 0);
          for (int j = 0; j < n; ++j) {
            EXPECT_GE(x[size_t(j)], lb[size_t(j)] - 1e-6) << "column " << j;
            EXPECT_LE(x[size_t(j)], ub[size_t(j)] + 1e-6) << "column " << j;
          }
        } else if (c.want == 103) {
          EXPECT_TRUE(stat == VNTMIP_INFEASIBLE || stat == VNTMIP_INForUNBD) << "status " << stat;
        } else {
          EXPECT_TRUE(stat == VNTMIP_UNBOUNDED || stat == VNTMIP_INForUNBD) << "status " << stat;
        }
      }
  VNTsetintparam(env, VNT_PARAM_PREIND, 1);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
}

}  // namespace
