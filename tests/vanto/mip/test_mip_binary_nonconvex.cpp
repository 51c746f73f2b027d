// VNTmipopt on models whose quadratic objective or quadratic constraints
// are not convex, but only through binary columns: they are solved, to the
// optimum of the same model linearised by hand (x^2 = x for a binary x, a
// product of binaries w = x y with w <= x, w <= y, w >= x + y - 1) solved
// by VNTmipopt beside it, with presolve on and off; the answer is also
// checked against the model evaluated by the test itself. A Q that stays
// non-convex (a column that is not binary) is still refused with 5002, and
// the objective's certificate is a direction of negative curvature.
//
// MIQPs made from MIPLIB instances by putting the product of the first two
// columns of every packing row x_1 + ... + x_k <= 1 (or = 1) over binaries
// into the objective, with weights of both signs: a Q over binaries that is
// not convex, which the search convexifies. On dsbmip the root QP of the
// convexified model ended without a verdict (the dual QP simplex kept
// rounding residue of its removed cost shifts as a perturbation and gave
// up) and VNTmipopt failed with 3019; on 10teams a limit met while the QP
// simplex factored its basis came back from a node QP as error 11 (or as
// the search's status 25). The bounds and incumbents are checked against
// the model linearised by hand as above, each incumbent's objective
// evaluated here from its point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"
#include "packing_products.h"
#include "test_data_dir.h"

namespace {

struct env_guard {
  VNTENVptr env = nullptr;
  std::string errors;
  static void collect(void *h, const char *msg) { *static_cast<std::string *>(h) += msg; }
  env_guard() {
    int st = 0;
    env = VNTopenVANTO(&st);
    VNTCHANNELptr r = nullptr, w = nullptr, e = nullptr, l = nullptr;
    if (env && VNTgetchannels(env, &r, &w, &e, &l) == 0) VNTaddfuncdest(env, e, &errors, collect);
  }
  ~env_guard() {
    if (env) VNTcloseVANTO(&env);
  }
};

// The model over x, y, z (binary), its hand linearisation (the same three
// columns first), the optimum found by enumeration in the comment, and the
// model's objective and constraints (g <= 0) for the check of the point.
struct bin_case {
  const char *name;
  const char *model;
  const char *linearised;
  double optimum;
  std::function<double(const double *)> objective;
  std::vector<std::function<double(const double *)>> constraints;
};

const std::vector<bin_case> &cases() {
  static const std::vector<bin_case> c = {
      // -x + y - 2z on binaries; least at x = z = 1: -3.
      {"negative diagonal in the objective",
       "Minimize\n obj: x + 2 y - 3 z + [ - 4 x ^ 2 - 2 y ^ 2 + 2 z ^ 2 ] / 2\nSubject To\n c1: x + y + z <= 2\n"
       "Binaries\n x y z\nEnd\n",
       "Minimize\n obj: - x + y - 2 z\nSubject To\n c1: x + y + z <= 2\nBinaries\n x y z\nEnd\n",
       -3.0,
       [](const double *v) { return v[0] + 2 * v[1] - 3 * v[2] - 2 * v[0] * v[0] - v[1] * v[1] + v[2] * v[2]; },
       {[](const double *v) { return v[0] + v[1] + v[2] - 2; }}},
      // -x - y - z + 3xy - 2yz; least at (0, 1, 1): -4.
      {"products in the objective",
       "Minimize\n obj: - x - y - z + [ 6 x * y - 4 y * z ] / 2\nSubject To\n c1: x + y + z >= 1\n"
       "Binaries\n x y z\nEnd\n",
       "Minimize\n obj: - x - y - z + 3 w1 - 2 w2\nSubject To\n c1: x + y + z >= 1\n"
       " a1: w1 - x <= 0\n b1: w1 - y <= 0\n d1: w1 - x - y >= -1\n"
       " a2: w2 - y <= 0\n b2: w2 - z <= 0\n d2: w2 - y - z >= -1\n"
       "Bounds\n 0 <= w1 <= 1\n 0 <= w2 <= 1\nBinaries\n x y z\nEnd\n",
       -4.0,
       [](const double *v) { return -v[0] - v[1] - v[2] + 3 * v[0] * v[1] - 2 * v[1] * v[2]; },
       {[](const double *v) { return 1 - v[0] - v[1] - v[2]; }}},
      // x y + y z <= 1 keeps all three from being 1; the best is (1, 1, 0): 5.
      {"bilinear quadratic constraint",
       "Maximize\n obj: 2 x + 3 y + z\nSubject To\n q1: [ x * y + y * z ] <= 1\nBinaries\n x y z\nEnd\n",
       "Maximize\n obj: 2 x + 3 y + z\nSubject To\n q1: w1 + w2 <= 1\n"
       " a1: w1 - x <= 0\n b1: w1 - y <= 0\n d1: w1 - x - y >= -1\n"
       " a2: w2 - y <= 0\n b2: w2 - z <= 0\n d2: w2 - y - z >= -1\n"
       "Bounds\n 0 <= w1 <= 1\n 0 <= w2 <= 1\nBinaries\n x y z\nEnd\n",
       5.0,
       [](const double *v) { return 2 * v[0] + 3 * v[1] + v[2]; },
       {[](const double *v) { return v[0] * v[1] + v[1] * v[2] - 1; }}},
      // x^2 + y^2 >= 1 is x + y >= 1 on binaries; least 3x + 2y + 4z: 2.
      {"negative square constraint",
       "Minimize\n obj: 3 x + 2 y + 4 z\nSubject To\n q1: [ x ^ 2 + y ^ 2 ] >= 1\n c1: x + z >= 0\nBinaries\n x y z\nEnd\n",
       "Minimize\n obj: 3 x + 2 y + 4 z\nSubject To\n q1: x + y >= 1\n c1: x + z >= 0\nBinaries\n x y z\nEnd\n",
       2.0,
       [](const double *v) { return 3 * v[0] + 2 * v[1] + 4 * v[2]; },
       {[](const double *v) { return 1 - v[0] * v[0] - v[1] * v[1]; }}},
      // Both: 3x + y + 4z on binaries with x + y >= 1; least at y = 1: 1.
      {"negative diagonal beside a negative square constraint",
       "Minimize\n obj: 3 x + 2 y + 4 z + [ - 2 y ^ 2 ] / 2\nSubject To\n q1: [ x ^ 2 + y ^ 2 ] >= 1\n"
       "Binaries\n x y z\nEnd\n",
       "Minimize\n obj: 3 x + y + 4 z\nSubject To\n q1: x + y >= 1\nBinaries\n x y z\nEnd\n",
       1.0,
       [](const double *v) { return 3 * v[0] + 2 * v[1] + 4 * v[2] - v[1] * v[1]; },
       {[](const double *v) { return 1 - v[0] * v[0] - v[1] * v[1]; }}},
  };
  return c;
}

std::string write(const char *text, const std::string &tag) {
  const std::string path = ::testing::TempDir() + "binnc_" + tag + ".lp";
  std::ofstream(path) << text;
  return path;
}

struct outcome {
  int rc = -1, stat = 0;
  double obj = 0;
  std::vector<double> x;
};

outcome solve(VNTENVptr env, const std::string &path) {
  outcome o;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "m");
  if (VNTreadcopyprob(env, lp, path.c_str(), nullptr) == 0) {
    o.rc = VNTmipopt(env, lp);
    o.stat = VNTgetstat(env, lp);
    VNTgetobjval(env, lp, &o.obj);
    o.x.assign(3, 0.0);
    VNTgetx(env, lp, o.x.data(), 0, 2);
  }
  VNTfreeprob(env, &lp);
  return o;
}

TEST(MipBinaryNonconvex, SolvedAsTheHandLinearisedModel) {
  env_guard g;
  ASSERT_NE(g.env, nullptr);
  int k = 0;
  for (const bin_case &c : cases()) {
    const std::string m = write(c.model, std::to_string(k) + "m"), l = write(c.linearised, std::to_string(k) + "l");
    ++k;
    for (int preind : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + (preind ? ", presolve on" : ", presolve off"));
      ASSERT_EQ(VNTsetintparam(g.env, VNT_PARAM_PREIND, preind), 0);
      const outcome ref = solve(g.env, l);
      ASSERT_EQ(ref.rc, 0);
      ASSERT_EQ(ref.stat, VNTMIP_OPTIMAL);
      EXPECT_NEAR(ref.obj, c.optimum, 1e-9);
      g.errors.clear();
      const outcome o = solve(g.env, m);
      EXPECT_EQ(o.rc, 0) << g.errors;
      EXPECT_EQ(o.stat, VNTMIP_OPTIMAL);
      EXPECT_NEAR(o.obj, ref.obj, 1e-6);
      ASSERT_EQ(o.x.size(), 3u);
      for (double v : o.x) EXPECT_NEAR(v, std::round(v), 1e-6);
      std::vector<double> r(3);
      for (size_t j = 0; j < 3; ++j) r[j] = std::round(o.x[j]);
      EXPECT_NEAR(c.objective(r.data()), ref.obj, 1e-9);
      for (size_t i = 0; i < c.constraints.size(); ++i) EXPECT_LE(c.constraints[i](r.data()), 1e-9) << "row " << i;
    }
    std::remove(m.c_str());
    std::remove(l.c_str());
  }
  // Without the repair the first model is refused as before.
  ASSERT_EQ(VNTsetintparam(g.env, VNT_PARAM_QPMAKEPSDIND, 0), 0);
  const std::string m = write(cases()[0].model, "off");
  g.errors.clear();
  EXPECT_EQ(solve(g.env, m).rc, VNTERR_Q_NOT_POS_DEF);
  EXPECT_NE(g.errors.find("Q in objective is not positive semi-definite"), std::string::npos) << g.errors;
  std::remove(m.c_str());
}

// n is an integer in [0, 2]: n^2 = n does not hold, and the Q stays
// non-convex whatever the repair does.
TEST(MipBinaryNonconvex, NonBinaryColumnStaysRefused) {
  env_guard g;
  ASSERT_NE(g.env, nullptr);
  const struct {
    const char *name, *text, *message;
    bool objective;
  } rows[] = {
      {"objective", "Minimize\n obj: x + [ - 2 n ^ 2 + 2 x ^ 2 ] / 2\nSubject To\n c1: x + n >= 1\n"
                    "Bounds\n 0 <= n <= 2\nBinaries\n x\nGenerals\n n\nEnd\n",
       "Q in objective is not positive semi-definite", true},
      {"constraint", "Maximize\n obj: x + n\nSubject To\n q1: [ x * n ] <= 1\nBounds\n 0 <= n <= 2\n"
                     "Binaries\n x\nGenerals\n n\nEnd\n",
       "Q in 'q1' is not positive semi-definite", false},
  };
  for (const auto &c : rows)
    for (int preind : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + (preind ? ", presolve on" : ", presolve off"));
      ASSERT_EQ(VNTsetintparam(g.env, VNT_PARAM_PREIND, preind), 0);
      const std::string path = write(c.text, c.name);
      int st = 0;
      VNTLPptr lp = VNTcreateprob(g.env, &st, "m");
      ASSERT_EQ(VNTreadcopyprob(g.env, lp, path.c_str(), nullptr), 0);
      g.errors.clear();
      EXPECT_EQ(VNTmipopt(g.env, lp), VNTERR_Q_NOT_POS_DEF);
      EXPECT_NE(g.errors.find(c.message), std::string::npos) << g.errors;
      if (c.objective) {
        // The columns are x, n: s x'Qx < 0 along the certificate.
        double d[2] = {0, 0};
        ASSERT_EQ(VNTqpindefcertificate(g.env, lp, d), 0);
        EXPECT_LT(2 * d[0] * d[0] - 2 * d[1] * d[1], -1e-9);
      }
      VNTfreeprob(g.env, &lp);
      std::remove(path.c_str());
    }
}

// ---- products of packing-row binaries on MIPLIB instances ----

const std::string kMiplibDir = vanto_data_dir() + "/miplib/";

bool have_instance(const std::string &name) { return std::filesystem::exists(kMiplibDir + name + ".mps"); }

struct pp_outcome {
  int rc = -1, stat = 0;
  bool incumbent = false;
  double obj = 0, bound = 0, evaluated = 0;
};

// The instance with its products in the objective (linearised: as columns
// w of cost w, after the instance's), solved by VNTmipopt.
pp_outcome solve_products(env_guard &g, const std::string &name, bool linearised) {
  pp_outcome o;
  int st = 0;
  VNTLPptr lp = VNTcreateprob(g.env, &st, "m");
  EXPECT_EQ(VNTreadcopyprob(g.env, lp, (kMiplibDir + name + ".mps").c_str(), nullptr), 0);
  const int n = VNTgetnumcols(g.env, lp);
  const std::vector<packing_product> p = packing_products(g.env, lp);
  EXPECT_GT(p.size(), 10u);
  for (const packing_product &t : p) {
    if (!linearised) {
      EXPECT_EQ(VNTchgqpcoef(g.env, lp, t.a, t.b, t.w), 0);
      continue;
    }
    const double lo = 0, up = 1;
    const int y = VNTgetnumcols(g.env, lp);
    EXPECT_EQ(VNTnewcols(g.env, lp, 1, &t.w, &lo, &up, nullptr, nullptr), 0);
    const double rhs[3] = {0, 0, -1};
    const char sense[3] = {'L', 'L', 'G'};
    const int beg[3] = {0, 2, 4}, ind[7] = {y, t.a, y, t.b, y, t.a, t.b};
    const double val[7] = {1, -1, 1, -1, 1, -1, -1};
    EXPECT_EQ(VNTaddrows(g.env, lp, 0, 3, 7, rhs, sense, beg, ind, val, nullptr, nullptr), 0);
  }
  g.errors.clear();
  o.rc = VNTmipopt(g.env, lp);
  o.stat = VNTgetstat(g.env, lp);
  VNTgetbestobjval(g.env, lp, &o.bound);
  std::vector<double> x(static_cast<size_t>(VNTgetnumcols(g.env, lp)));
  o.incumbent = VNTgetobjval(g.env, lp, &o.obj) == 0 && VNTgetx(g.env, lp, x.data(), 0, int(x.size()) - 1) == 0;
  if (o.incumbent) {
    std::vector<double> c(static_cast<size_t>(n));
    VNTgetobj(g.env, lp, c.data(), 0, n - 1);
    for (int j = 0; j < n; ++j) o.evaluated += c[size_t(j)] * x[size_t(j)];
    for (const packing_product &t : p) o.evaluated += t.w * std::round(x[size_t(t.a)]) * std::round(x[size_t(t.b)]);
  }
  VNTfreeprob(g.env, &lp);
  return o;
}

bool is_limit_status(int s) {
  return s == VNTMIP_NODE_LIM_FEAS || s == VNTMIP_NODE_LIM_INFEAS || s == VNTMIP_TIME_LIM_FEAS ||
         s == VNTMIP_TIME_LIM_INFEAS || s == VNTMIP_DETTIME_LIM_FEAS || s == VNTMIP_DETTIME_LIM_INFEAS;
}

// Each model's bound lies below the other's incumbent, whose objective
// is that of its point.
void check_pair(const pp_outcome &q, const pp_outcome &l) {
  const double tol = 1e-6 * (1.0 + std::fabs(l.bound));
  for (const pp_outcome *o : {&q, &l}) {
    if (o->incumbent) {
      EXPECT_NEAR(o->obj, o->evaluated, tol);
    }
  }
  if (l.incumbent) {
    EXPECT_LE(q.bound, l.obj + tol);
  }
  if (q.incumbent) {
    EXPECT_LE(l.bound, q.obj + tol);
  }
}

TEST(PackingProductsMiplib, RootQpOfDsbmipIsSolved) {
  if (!have_instance("dsbmip")) GTEST_SKIP() << "missing " << kMiplibDir << "dsbmip.mps";
  env_guard g;
  ASSERT_NE(g.env, nullptr);
  ASSERT_EQ(VNTsetintparam(g.env, VNT_PARAM_NODELIM, 20), 0);
  for (int preind : {1, 0}) {
    SCOPED_TRACE(preind ? "presolve on" : "presolve off");
    ASSERT_EQ(VNTsetintparam(g.env, VNT_PARAM_PREIND, preind), 0);
    const pp_outcome q = solve_products(g, "dsbmip", false);
    EXPECT_EQ(q.rc, 0) << g.errors;
    EXPECT_TRUE(is_limit_status(q.stat) || q.stat == VNTMIP_OPTIMAL || q.stat == VNTMIP_OPTIMAL_TOL) << q.stat;
    const pp_outcome l = solve_products(g, "dsbmip", true);
    ASSERT_EQ(l.rc, 0) << g.errors;
    check_pair(q, l);
  }
}

// Deterministic limits of several sizes end the search in its root and in
// its nodes (in node QPs, their strong-branching trials, the factorizations
// of their bases; 12375.45 ticks meets one in a factorization): always with
// a MIP limit status, never with an error nor a QP status.
TEST(PackingProductsMiplib, LimitsOf10teamsAreStatuses) {
  if (!have_instance("10teams")) GTEST_SKIP() << "missing " << kMiplibDir << "10teams.mps";
  env_guard g;
  ASSERT_NE(g.env, nullptr);
  for (double ticks : {2000.0, 5000.0, 12375.45, 20000.0}) {
    SCOPED_TRACE(ticks);
    ASSERT_EQ(VNTsetdblparam(g.env, VNT_PARAM_DETTILIM, ticks), 0);
    const pp_outcome q = solve_products(g, "10teams", false);
    EXPECT_EQ(q.rc, 0) << g.errors;
    EXPECT_TRUE(is_limit_status(q.stat) || q.stat == VNTMIP_OPTIMAL || q.stat == VNTMIP_OPTIMAL_TOL) << q.stat;
    EXPECT_EQ(g.errors.find("Unknown error code"), std::string::npos) << g.errors;
  }
}

}  // namespace
