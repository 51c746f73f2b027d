// VNTmipopt on models whose quadratic objective or quadratic constraints
// are not convex, but only through binary columns: they are solved, to the
// optimum of the same model linearised by hand (x^2 = x for a binary x, a
// product of binaries w = x y with w <= x, w <= y, w >= x + y - 1) solved
// by VNTmipopt beside it, with presolve on and off; the answer is also
// checked against the model evaluated by the test itself. A Q that stays
// non-convex (a column that is not binary) is still refused with 5002, and
// the objective's certificate is a direction of negative curvature.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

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
  EXPECT_EQ(solve(g.env, m).rc, 5002);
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
      EXPECT_EQ(VNTmipopt(g.env, lp), 5002);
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

}  // namespace
