// Minimum, maximum, piecewise-linear and absolute-value constraints: the
// entries' argument checks, the stored points built from point form and
// slope form, the check at a point, and the bound propagation over the
// stored points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "genc/genc_kinds.h"
#include "genc/genc_table.h"
#include "problem/prob_lp.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

struct pt {
  double x, y, s;
};

class GencPwl : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "pwl");
    ASSERT_EQ(st, 0);
    std::vector<double> lb(4, -10.0), ub(4, 10.0);
    ASSERT_EQ(VNTnewcols(env, lp, 4, nullptr, lb.data(), ub.data(), nullptr, nullptr), 0);
  }
  const pwlrec *rec(int i) {
    const gconstrtable *t = lp->lpdata->gconstrs;
    return static_cast<const pwlrec *>(t->entries[VNT_CON_PWL].records[i]->data);
  }
  std::vector<pt> points(int i) {
    std::vector<pt> out;
    const pwlrec *r = rec(i);
    for (int k = 0; k < r->npts; ++k) out.push_back({r->x[k], r->y[k], r->s[k]});
    return out;
  }
  int check(int i, double xv, double yv) {
    double v[4] = {0, 0, 0, 0};
    v[1] = xv;
    v[0] = yv;
    return genc_pwl_ops()->check(env, rec(i), v);
  }
};

void expect_points(const std::vector<pt> &got, const std::vector<pt> &want, const std::string &what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_DOUBLE_EQ(got[k].x, want[k].x) << what << " point " << k;
    EXPECT_DOUBLE_EQ(got[k].y, want[k].y) << what << " point " << k;
    EXPECT_DOUBLE_EQ(got[k].s, want[k].s) << what << " point " << k;
  }
}

constexpr double I = 1e20;

void append_text(void *handle, const char *text) { static_cast<std::string *>(handle)->append(text); }

// One table of point-building cases: the point form and, where the slopes
// say the same, the slope form give the stored points listed.
TEST_F(GencPwl, PointBuildingTable) {
  struct pwlcase {
    const char *what;
    std::vector<double> bx, by;
    double pre, post;
    std::vector<pt> want;
  };
  const std::vector<pwlcase> cases = {
      {"one breakpoint stores three points", {1}, {2}, -1, 3, {{-I, I, -1}, {1, 2, 3}, {I, I, 3}}},
      {"flat rays keep the neighbours' values", {0, 2}, {1, 3}, 0, 0, {{-I, 1, 0}, {0, 1, 1}, {2, 3, 0}, {I, 3, 0}}},
      {"a jump stores both values", {0, 1, 1, 2}, {0, 1, 4, 4}, 1, 0,
       {{-I, -I, 1}, {0, 0, 1}, {1, 1, 3}, {1, 4, 0}, {I, 4, 0}}},
      {"equal breakpoints with equal values merge", {0, 1, 1, 2}, {0, 1, 1, 3}, 0, 0,
       {{-I, 0, 0}, {0, 0, 1}, {1, 1, 2}, {2, 3, 0}, {I, 3, 0}}},
      {"a collinear breakpoint is dropped", {0, 1, 2, 3}, {0, 1, 2, 0}, 0, 0,
       {{-I, 0, 0}, {0, 0, 1}, {2, 2, -2}, {3, 0, 0}, {I, 0, 0}}},
      {"a preslope of 1e20 stores only the breakpoints", {0, 1}, {0, 2}, I, 5, {{0, 0, 2}, {1, 2, 5}}},
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    const pwlcase &k = cases[c];
    const int n = int(k.bx.size());
    ASSERT_EQ(VNTEaddpwl(env, lp, 0, n, k.bx.data(), n, k.pre, k.post, k.by.data(), 1, nullptr), 0) << k.what;
    expect_points(points(int(c)), k.want, k.what);
  }
  // Slope form of the jump case: slopes 1 | 1 | jump height 3 | 0 | 0 with
  // the anchor (0.5, 0.5) gives the same stored points.
  const double bx[4] = {0, 1, 1, 2}, sl[5] = {1, 1, 3, 0, 0};
  ASSERT_EQ(VNTEaddpwl(env, lp, 0, 4, bx, 5, 0.5, 0.5, sl, 1, nullptr), 0);
  expect_points(points(int(cases.size())), cases[2].want, "slope form of the jump");
  // n = 0: the line through the anchor with the first slope.
  const double s0[1] = {2};
  ASSERT_EQ(VNTEaddpwl(env, lp, 0, 0, nullptr, 1, 1.0, 3.0, s0, 1, nullptr), 0);
  const int line = int(cases.size()) + 1;
  EXPECT_EQ(check(line, 4.0, 9.0), 1);
  EXPECT_EQ(check(line, 4.0, 8.0), 0);
  EXPECT_TRUE(warnings.empty());
}

// A third equal abscissa: the middle point is dropped with one warning.
TEST_F(GencPwl, IsolatedPointWarning) {
  const double bx[3] = {1, 1, 1}, by[3] = {0, 5, 2};
  ASSERT_EQ(VNTEaddpwl(env, lp, 0, 3, bx, 3, 0, 0, by, 1, nullptr), 0);
  expect_points(points(0), {{-I, 0, 0}, {1, 0, 2}, {1, 2, 0}, {I, 2, 0}}, "three equal breakpoints");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning: ignoring isolated point in piecewise linear function\n");
}

// |x|: the three stored points; the check at x = -3 accepts y = 3.
TEST_F(GencPwl, AbsoluteValue) {
  ASSERT_EQ(VNTEaddabs(env, lp, 0, 1, "abs"), 0);
  expect_points(points(0), {{-I, I, -1}, {0, 0, 1}, {I, I, 1}}, "abs");
  EXPECT_EQ(check(0, -3, 3), 1);
  EXPECT_EQ(check(0, -3, 3 + 1e-7), 1);
  EXPECT_EQ(check(0, -3, 2.9), 0);
  EXPECT_EQ(check(0, 2.5, 2.5), 1);
  EXPECT_EQ(VNTEgetnumgconstrs(env, lp, VNT_CON_ABS), 1);
}

// At a jump from 1 to 4 every y between passes and others are measured
// against the nearer end; before the jump the piece's line applies.
TEST_F(GencPwl, CheckAtJump) {
  const double bx[4] = {0, 1, 1, 2}, by[4] = {0, 1, 4, 4};
  ASSERT_EQ(VNTEaddpwl(env, lp, 0, 4, bx, 4, 1, 0, by, 1, nullptr), 0);
  for (double y : {1.0, 2.0, 3.5, 4.0}) EXPECT_EQ(check(0, 1, y), 1) << y;
  EXPECT_EQ(check(0, 1, 0.9), 0);
  EXPECT_EQ(check(0, 1, 4.1), 0);
  EXPECT_EQ(check(0, 0.5, 0.5), 1);
  EXPECT_EQ(check(0, 0.5, 2.0), 0);
  EXPECT_EQ(check(0, 1.5, 4.0), 1);
  EXPECT_EQ(check(0, -2, -2), 1);
}

// The slope form with its anchor on a jump is refused with 1213, unprinted.
TEST_F(GencPwl, AnchorOnJump) {
  const double bx[2] = {1, 1}, sl[3] = {1, 2, 0};
  EXPECT_EQ(VNTEaddpwl(env, lp, 0, 2, bx, 3, 1.0, 0.0, sl, 1, nullptr), VNTERR_ILL_DEFINED_PWL);
  EXPECT_EQ(VNTEgetnumgconstrs(env, lp, VNT_CON_PWL), 0);
  EXPECT_TRUE(errors.empty());
}

// Argument checks of the four entries: handles, counts, arrays, indices.
TEST_F(GencPwl, EntryChecks) {
  const int beg[2] = {0, 1}, ind[2] = {1, 2};
  const int bad[2] = {1, 9};
  const double val[2] = {1, 1}, bx[2] = {0, 1}, by[3] = {0, 1, 2}, down[2] = {1, 0.5};
  std::string errors;
  ASSERT_EQ(VNTaddfuncdest(env, env->errch, &errors, append_text), 0);
  struct entrycase {
    const char *what;
    int want;
    int got;
  };
  VNTLPptr none = nullptr;
  const std::vector<entrycase> cases = {
      {"min: bad problem", 1009, VNTEaddminexpr(env, none, 0, 2, 2, beg, I, ind, val, nullptr)},
      {"min: negative count", 1003, VNTEaddminexpr(env, lp, 0, -1, 2, beg, I, ind, val, nullptr)},
      {"min: null begin", 1004, VNTEaddminexpr(env, lp, 0, 2, 2, nullptr, I, ind, val, nullptr)},
      {"min: null values", 1004, VNTEaddminexpr(env, lp, 0, 2, 2, beg, I, ind, nullptr, nullptr)},
      {"min: index out of range", 1201, VNTEaddminexpr(env, lp, 0, 2, 2, beg, I, bad, val, nullptr)},
      {"max: resultant out of range", 1201, VNTEaddmaxexpr(env, lp, 7, 2, 2, beg, -I, ind, val, nullptr)},
      {"max: null environment", 1002, VNTEaddmaxexpr(nullptr, lp, 0, 2, 2, beg, -I, ind, val, nullptr)},
      {"pwl: m not n or n + 1", 1003, VNTEaddpwl(env, lp, 0, 2, bx, 4, 0, 0, by, 1, nullptr)},
      {"pwl: negative count", 1003, VNTEaddpwl(env, lp, 0, -1, bx, 0, 0, 0, by, 1, nullptr)},
      {"pwl: null breakpoints", 1004, VNTEaddpwl(env, lp, 0, 2, nullptr, 2, 0, 0, by, 1, nullptr)},
      {"pwl: argument out of range", 1201, VNTEaddpwl(env, lp, 0, 2, bx, 2, 0, 0, by, 4, nullptr)},
      {"abs: bad problem", 1009, VNTEaddabs(env, none, 0, 1, nullptr)},
      {"abs: negative column", 1201, VNTEaddabs(env, lp, -1, 1, nullptr)},
      // y = f(y) and y = |y| tie a column to itself; breakpoints out of
      // order give no function.
      {"pwl: resultant is the argument", 1003, VNTEaddpwl(env, lp, 1, 2, bx, 2, 0, 0, by, 1, nullptr)},
      {"abs: resultant is the argument", 1003, VNTEaddabs(env, lp, 2, 2, nullptr)},
      {"pwl: decreasing breakpoints", 1003, VNTEaddpwl(env, lp, 0, 2, down, 2, 0, 0, by, 1, nullptr)},
      {"pwl: decreasing breakpoints, slope form", 1003, VNTEaddpwl(env, lp, 0, 2, down, 3, 0, 0, by, 1, nullptr)},
  };
  for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The refusals of a column tied to itself and of breakpoints out of order
  // name the column and the breakpoint.
  EXPECT_NE(errors.find("Column 1 is both the resultant and the argument"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Column 2 is both the resultant and the argument"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Breakpoint 1 (0.5) is below breakpoint 0 (1)"), std::string::npos) << errors;
  ASSERT_EQ(VNTdelfuncdest(env, env->errch, &errors, append_text), 0);
  EXPECT_EQ(VNTEgetnumgconstrs(env, lp, VNT_CON_MINEXPR) + VNTEgetnumgconstrs(env, lp, VNT_CON_MAXEXPR) +
                VNTEgetnumgconstrs(env, lp, VNT_CON_PWL),
            0);
  // Valid calls are kept, with the resultant counting as a reference.
  EXPECT_EQ(VNTEaddminexpr(env, lp, 0, 2, 2, beg, 5.0, ind, val, "m"), 0);
  EXPECT_EQ(VNTEaddmaxexpr(env, lp, 3, 0, 0, nullptr, 1.0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(VNTEgetnumgconstrs(env, lp, VNT_CON_MINEXPR), 1);
  EXPECT_EQ(VNTEgetnumgconstrs(env, lp, VNT_CON_MAXEXPR), 1);
  EXPECT_EQ(genc_column_refcount(lp, 0), 1);
  EXPECT_EQ(genc_column_refcount(lp, 2), 1);
}

// The check of a minimum and a maximum starts from the constant.
TEST_F(GencPwl, MinMaxCheck) {
  const int beg[2] = {0, 1}, ind[3] = {1, 2, 3};
  const double val[3] = {1, 1, -1};
  ASSERT_EQ(VNTEaddminexpr(env, lp, 0, 2, 3, beg, 2.0, ind, val, nullptr), 0);   // min(x1, x2 - x3, 2)
  ASSERT_EQ(VNTEaddmaxexpr(env, lp, 0, 2, 3, beg, -I, ind, val, nullptr), 0);   // max(x1, x2 - x3)
  ASSERT_EQ(VNTEaddminexpr(env, lp, 0, 0, 0, nullptr, I, nullptr, nullptr, nullptr), 0);  // min() without d
  const gconstrtable *t = lp->lpdata->gconstrs;
  auto chk = [&](int kind, int i, std::vector<double> x) {
    return genc_kind_ops(kind)->check(env, t->entries[kind].records[i]->data, x.data());
  };
  EXPECT_EQ(chk(VNT_CON_MINEXPR, 0, {1, 1, 5, 1}), 1);
  EXPECT_EQ(chk(VNT_CON_MINEXPR, 0, {2, 3, 5, 1}), 1);
  EXPECT_EQ(chk(VNT_CON_MINEXPR, 0, {3, 3, 5, 1}), 0);
  EXPECT_EQ(chk(VNT_CON_MAXEXPR, 0, {4, 3, 5, 1}), 1);
  EXPECT_EQ(chk(VNT_CON_MAXEXPR, 0, {3, 3, 5, 1}), 0);
  EXPECT_EQ(chk(VNT_CON_MINEXPR, 1, {1e20, 0, 0, 0}), 1);
  EXPECT_EQ(chk(VNT_CON_MINEXPR, 1, {5, 0, 0, 0}), 0);
}

// Bound propagation over the stored points.
TEST_F(GencPwl, Propagation) {
  ASSERT_EQ(VNTEaddabs(env, lp, 0, 1, nullptr), 0);
  const pwlrec *abs = rec(0);
  // y = |x| with y <= 5: x in [-5(1+eps), 5(1+eps)], widened outward.
  double lx = -I, ux = I, ly = -I, uy = 5;
  genc_pwl_propagate_bounds(abs, &lx, &ux, &ly, &uy);
  EXPECT_LT(lx, -5.0);
  EXPECT_GT(lx, -5.0 * (1 + 1e-15));
  EXPECT_GT(ux, 5.0);
  EXPECT_LT(ux, 5.0 * (1 + 1e-15));
  // A lower bound of y above 0 tightens nothing on x (the stored values at
  // the rays are infinite).
  lx = -I, ux = I, ly = 1, uy = I;
  genc_pwl_propagate_bounds(abs, &lx, &ux, &ly, &uy);
  EXPECT_EQ(lx, -I);
  EXPECT_EQ(ux, I);
  // x in [-2, 3] bounds y to [0, 3].
  lx = -2, ux = 3, ly = -I, uy = I;
  genc_pwl_propagate_bounds(abs, &lx, &ux, &ly, &uy);
  EXPECT_NEAR(ly, 0.0, 1e-12);
  EXPECT_NEAR(uy, 3.0, 1e-12);
  // Flat ends, a lower bound of y above every value: x's bounds cross
  // around its lower bound (around 0 when x is free).
  const double bx[2] = {0, 1}, by[2] = {0, 1};
  ASSERT_EQ(VNTEaddpwl(env, lp, 0, 2, bx, 2, 0, 0, by, 1, nullptr), 0);
  lx = -4, ux = 4, ly = 2, uy = I;
  genc_pwl_propagate_bounds(rec(1), &lx, &ux, &ly, &uy);
  EXPECT_GT(lx, ux);
  EXPECT_EQ(lx, -3.0);
  lx = -I, ux = I, ly = 2, uy = I;
  genc_pwl_propagate_bounds(rec(1), &lx, &ux, &ly, &uy);
  EXPECT_EQ(lx, 1.0);
  EXPECT_EQ(ux, -1.0);
}

// A y-bound equal to a breakpoint's value up to rounding is that value: x
// fixed at the breakpoint keeps y's true value inside its bounds, and a
// lower bound of y rounded a unit above the largest value is not
// infeasible (x's bounds do not cross).
TEST_F(GencPwl, PropagationAtABreakpointValue) {
  const double bx[3] = {-1, 0, 1}, by[3] = {1, 0, 0};
  ASSERT_EQ(VNTEaddpwl(env, lp, 0, 3, bx, 3, I, 0, by, 1, nullptr), 0);
  double lx = -1, ux = -1, ly = -2, uy = 2;
  genc_pwl_propagate_bounds(rec(0), &lx, &ux, &ly, &uy);
  EXPECT_LE(ly, 1.0);
  EXPECT_GE(uy, 1.0);
  EXPECT_NEAR(ly, 1.0, 1e-12);
  lx = -1, ux = 1, ly = std::nextafter(1.0, 2.0), uy = 2;
  genc_pwl_propagate_bounds(rec(0), &lx, &ux, &ly, &uy);
  EXPECT_LE(lx, ux);
  EXPECT_NEAR(ux, -1.0, 1e-9);
}

// Tightening never loosens: tight bounds stay as they are whatever the
// function would allow.
TEST_F(GencPwl, PropagationNeverLoosens) {
  const double bx[3] = {-1, 0, 2}, by[3] = {3, 0, 4};
  ASSERT_EQ(VNTEaddpwl(env, lp, 0, 3, bx, 3, -2, 1, by, 1, nullptr), 0);
  for (double a = -3; a <= 3; a += 0.5) {
    for (double b = a; b <= 3; b += 0.5) {
      double lx = a, ux = b, ly = 0.25, uy = 3.75;
      genc_pwl_propagate_bounds(rec(0), &lx, &ux, &ly, &uy);
      EXPECT_GE(lx, a);
      EXPECT_LE(ux, b);
      EXPECT_GE(ly, 0.25);
      EXPECT_LE(uy, 3.75);
      // Every point of the graph inside the old box stays inside the new one.
      for (double x = a; x <= b; x += 0.125) {
        const double y = genc_pwl_value(rec(0), x, 0, 0);
        if (y < 0.25 || y > 3.75) continue;
        EXPECT_GE(x, lx - 1e-12) << a << " " << b;
        EXPECT_LE(x, ux + 1e-12) << a << " " << b;
        EXPECT_GE(y, ly - 1e-12);
        EXPECT_LE(y, uy + 1e-12);
      }
    }
  }
}

}  // namespace
