// Linearisation of general constraints and semi-continuous columns: the
// edge cases of the formulations (one table), the semi-continuous step with
// its names, crush records, writer mode, and an exhaustive check on tiny
// models that a point satisfies a constraint exactly when some completion of
// the added columns satisfies its linearisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "genc/genc_kinds.h"
#include "genc/genc_linearize.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "mip/mip_sos.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "genc_lin_fixture.h"
#include "prob_test_env.h"
#include "vanto/vanto.h"

namespace {

constexpr double I = 1e20;

// The formulations' edge cases, one row each: the model, the rows, column
// types and indicator count the linearisation leaves.
TEST_F(GencLin, EdgeCases) {
  struct lincase {
    const char *what;
    std::function<void()> build;
    std::vector<std::string> rows;  // rows added after the model's own
    std::string added_types;        // types of the added columns
    int indicators;
    int sos;
  };
  const int b2[2] = {0, 1}, i2[2] = {1, 2};
  const double v2[2] = {1, 1};
  const std::vector<lincase> cases = {
      {"k = 0 with a constant, presolve on: y = d",
       [&] { EXPECT_EQ(VNTEaddminexpr(env, lp, 0, 0, 0, nullptr, 3.0, nullptr, nullptr, nullptr), 0); },
       {"1*c0 E 3"}, "", 0, 0},
      {"k = 0 without a constant: the empty row 0 >= 1",
       [&] { EXPECT_EQ(VNTEaddmaxexpr(env, lp, 0, 0, 0, nullptr, -I, nullptr, nullptr, nullptr), 0); },
       {"G 1"}, "", 0, 0},
      {"a maximum whose resultant appears nowhere gets binaries",
       [&] { EXPECT_EQ(VNTEaddmaxexpr(env, lp, 0, 2, 2, b2, -I, i2, v2, nullptr), 0); },
       {"-1*c0 1*c1 L 0", "-1*c0 1*c2 L 0", "1*c3 1*c4 G 1"}, "BB", 2, 0},
      {"its minimum twin gets none",
       [&] { EXPECT_EQ(VNTEaddminexpr(env, lp, 0, 2, 2, b2, I, i2, v2, nullptr), 0); },
       {"-1*c0 1*c1 G 0", "-1*c0 1*c2 G 0"}, "", 0, 0},
      {"|x| with x on [1, 2] is one row y - x = 0",
       [&] {
         const int one[1] = {1};
         const char lu[2] = {'L', 'U'};
         const double bd[2] = {1, 2};
         const int two[2] = {1, 1};
         EXPECT_EQ(VNTchgbds(env, lp, 2, two, lu, bd), 0);
         (void)one;
         EXPECT_EQ(VNTEaddabs(env, lp, 0, 1, nullptr), 0);
       },
       {"1*c0 -1*c1 E 0"}, "", 0, 0},
      {"|x| with y only in 'L' rows with a positive coefficient: one-sided rows",
       [&] {
         row({0, 2}, {1, 1}, 'L', 5);
         EXPECT_EQ(VNTEaddabs(env, lp, 0, 1, nullptr), 0);
       },
       {"1*c0 1*c1 G 0", "1*c0 -1*c1 G 0"}, "", 0, 0},
      {"|x| with y free of rows: three points, formulation 2",
       [&] { EXPECT_EQ(VNTEaddabs(env, lp, 0, 1, nullptr), 0); },
       {"1*c1 -1*c3 1*c4 E 0", "1*c0 -1*c3 -1*c4 E 0"}, "CCB", 2, 0},
      {"four points, formulation 1: SOS2 over one column per point",
       [&] {
         const double bx[2] = {0, 1}, by[2] = {0, 1};
         EXPECT_EQ(VNTEaddpwl(env, lp, 0, 2, bx, 2, 0, 0, by, 1, nullptr), 0);
       },
       {"-1*c1 -10*c3 1*c5 10*c6 E 0", "1*c3 1*c4 1*c5 1*c6 E 1", "-1*c0 1*c5 1*c6 E 0"}, "CCCC", 0, 1},
      {"PWL_SOS2 at 0: segment choice (left ray, piece, right ray)",
       [&] {
         EXPECT_EQ(VNTsetintparam(env, PRM_PWL_SOS2, 0), 0);
         const double bx[2] = {0, 1}, by[2] = {0, 1};
         EXPECT_EQ(VNTEaddpwl(env, lp, 0, 2, bx, 2, 0, 0, by, 1, nullptr), 0);
       },
       {"-1*c7 L 0", "-1*c4 1*c7 L 0", "-1*c1 1*c6 1*c7 1*c8 E 0", "1*c3 1*c4 1*c5 E 1",
        "-1*c0 1*c5 1*c7 E 0"},
       "BBBCCC", 4, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    make(3);
    VNTsetintparam(env, PRM_PWL_SOS2, 1);
    c.build();
    const int r0 = VNTgetnumrows(env, lp), c0 = VNTgetnumcols(env, lp);
    ASSERT_EQ(linearize(), 0);
    std::vector<std::string> got;
    for (int i = r0; i < nrows(); ++i) got.push_back(row_text(i));
    EXPECT_EQ(got, c.rows);
    EXPECT_EQ(types().substr(size_t(c0)), c.added_types);
    EXPECT_EQ(nind(), c.indicators);
    EXPECT_EQ(VNTgetnumsos(env, lin), c.sos);
    EXPECT_EQ(genc_lin_marks(lin), GENC_MARK_COPY | GENC_MARK_LINEARIZED);
    prob_free(env, &lin);
    VNTfreeprob(env, &lp);
  }
}

// Piecewise-linear functions with a jump: a convex one whose resultant only
// an 'L' row holds gets no one-sided rows (they would admit the values
// between the pieces' extensions at the jump) but the SOS2 form; a function
// known only on its three breakpoints, one pair a jump, bounds its argument
// to them and takes the SOS2 form too, not the three-point form.
TEST_F(GencLin, PwlJumpsAndDomains) {
  const double bx[3] = {0, 1, 1}, by[3] = {0, 1, 3};
  {
    make(3);
    row({0, 2}, {1, 1}, 'L', 5);
    ASSERT_EQ(VNTEaddpwl(env, lp, 0, 3, bx, 3, 0.0, 5.0, by, 1, nullptr), 0);
    ASSERT_EQ(linearize(), 0);
    EXPECT_EQ(VNTgetnumsos(env, lin), 1);
    prob_free(env, &lin);
    VNTfreeprob(env, &lp);
  }
  {
    make(3);
    ASSERT_EQ(VNTEaddpwl(env, lp, 0, 3, bx, 3, I, 5.0, by, 1, nullptr), 0);
    ASSERT_EQ(linearize(), 0);
    EXPECT_EQ(VNTgetnumsos(env, lin), 1);
    double lb = 0, ub = 0;
    ASSERT_EQ(VNTgetlb(env, lin, &lb, 1, 1), 0);
    ASSERT_EQ(VNTgetub(env, lin, &ub, 1, 1), 0);
    EXPECT_EQ(lb, 0.0);
    EXPECT_EQ(ub, 1.0);
    // The jump at the end of the domain stays: max y reaches its upper value.
    const int y = 0;
    const double one = 1;
    ASSERT_EQ(VNTchgobj(env, lp, 1, &y, &one), 0);
    ASSERT_EQ(VNTchgobjsen(env, lp, -1), 0);
    VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    double v = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &v), 0);
    EXPECT_NEAR(v, 3.0, 1e-6);
  }
}

// Semi-continuous columns: the binary, the rows and the indicator with
// their names, the types afterwards, a negative lower bound kept as L z <= x,
// and the crush of the binaries.
TEST_F(GencLin, SemiContinuous) {
  make(3, 0, 10);
  const char st[3] = {'S', 'N', 'S'};
  ASSERT_EQ(VNTcopyctype(env, lp, st), 0);
  const int idx[4] = {0, 1, 1, 2};
  const char lu[4] = {'L', 'L', 'U', 'L'};
  const double bd[4] = {2, 3, I, -2};
  ASSERT_EQ(VNTchgbds(env, lp, 4, idx, lu, bd), 0);
  row({0, 1, 2}, {1, 1, 1}, 'L', 20, "cap");
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
  ASSERT_EQ(linearize(), 0);
  ASSERT_EQ(ncols(), 6);
  EXPECT_EQ(types(), "CICBBB");
  std::vector<std::string> names;
  for (int j = 3; j < 6; ++j) {
    char *nm = nullptr;
    char store[64];
    int surplus = 0;
    ASSERT_EQ(VNTgetcolname(env, lin, &nm, store, 64, &surplus, j, j), 0);
    names.push_back(nm);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SCBV_x0", "SCBV_x1", "SCBV_x2"}));
  std::vector<std::string> rows;
  for (int i = 1; i < nrows(); ++i) rows.push_back(row_text(i));
  EXPECT_EQ(rows, (std::vector<std::string>{"1*c0 -2*c3 G 0", "1*c0 -10*c3 L 0", "1*c1 -3*c4 G 0", "1*c2 2*c5 G 0",
                                            "1*c2 -10*c5 L 0"}));
  char *rn = nullptr;
  char store[64];
  int surplus = 0;
  ASSERT_EQ(VNTgetrowname(env, lin, &rn, store, 64, &surplus, 2, 2), 0);
  EXPECT_STREQ(rn, "SCUB_x0");
  ASSERT_EQ(nind(), 1);
  int indvar = -1, comp = -1, nz = 0, ind[2], sp = 0;
  double rhs = 0, val[2];
  char sense = 0;
  ASSERT_EQ(VNTgetindconstr(env, lin, &indvar, &comp, &nz, &rhs, &sense, ind, val, 2, &sp, 0), 0);
  EXPECT_EQ(indvar, 4);
  EXPECT_EQ(comp, 1);
  EXPECT_EQ(sense, 'L');
  double lb[3];
  VNTgetlb(env, lin, lb, 0, 2);
  EXPECT_EQ(lb[0], 0.0);
  EXPECT_EQ(lb[1], 0.0);
  EXPECT_EQ(lb[2], -2.0);
  // Crush: x0 = 1.5 (L = 2) gives 1, 0.9 gives 0; x2 at 0 gives 0.
  std::vector<double> x = {1.5, 4, 0, -1, -1, -1};
  ASSERT_EQ(genc_crush_extend_point(env, lin, x.data()), 0);
  EXPECT_EQ(x[3], 1.0);
  EXPECT_EQ(x[4], 1.0);
  EXPECT_EQ(x[5], 0.0);
  x[0] = 0.9;
  genc_crush_extend_point(env, lin, x.data());
  EXPECT_EQ(x[3], 0.0);
}

// Names need both column and row names; without 'S' columns nothing changes
// and no table appears; writer mode keeps the semi-continuous columns.
TEST_F(GencLin, SemiContinuousQuiet) {
  int st = 0;
  lp = VNTcreateprob(env, &st, "q");
  const double lb[1] = {1}, ub[1] = {4};
  const char t[1] = {'S'};
  char *nm[1] = {const_cast<char *>("s")};
  ASSERT_EQ(VNTnewcols(env, lp, 1, nullptr, lb, ub, t, nm), 0);
  ASSERT_EQ(linearize(), 0);
  char *cn = nullptr;
  char store[64];
  int surplus = 0;
  ASSERT_EQ(VNTgetcolname(env, lin, &cn, store, 64, &surplus, 1, 1), 0);
  EXPECT_STRNE(cn, "SCBV_s");
  prob_free(env, &lin);
  ASSERT_EQ(linearize(1), 0);
  EXPECT_EQ(ncols(), 1);
  EXPECT_EQ(types(), "S");
  prob_free(env, &lin);
  VNTfreeprob(env, &lp);
  make(2);
  ASSERT_EQ(linearize(), 0);
  EXPECT_EQ(lin->lpdata->gconstrs, nullptr);
  EXPECT_EQ(ncols(), 2);
}

// Bound tightening before the semi-continuous step (presolve on, REDUCE 1 or
// 3): upper bounds only shrink, a semi-continuous column propagates on
// [min(0, L), max(0, U)] and keeps its lower bound; REDUCE 2 tightens
// nothing.
TEST_F(GencLin, TighteningBeforeSemiContinuous) {
  for (int reduce : {3, 2}) {
    SCOPED_TRACE(reduce);
    make(2, 0, 10);
    const char t[2] = {'S', 'C'};
    ASSERT_EQ(VNTcopyctype(env, lp, t), 0);
    const int idx[1] = {0};
    const char lu[1] = {'L'};
    const double bd[1] = {2};
    ASSERT_EQ(VNTchgbds(env, lp, 1, idx, lu, bd), 0);
    row({0, 1}, {1, 1}, 'L', 5);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, reduce), 0);
    ASSERT_EQ(linearize(), 0);
    double lb[2], ub[2];
    VNTgetlb(env, lin, lb, 0, 1);
    VNTgetub(env, lin, ub, 0, 1);
    EXPECT_EQ(lb[0], 0.0);
    EXPECT_EQ(ub[0], reduce == 3 ? 5.0 : 10.0);
    EXPECT_EQ(ub[1], reduce == 3 ? 5.0 : 10.0);
    EXPECT_EQ(row_text(2), reduce == 3 ? "1*c0 -5*c2 L 0" : "1*c0 -10*c2 L 0");
    prob_free(env, &lin);
    VNTfreeprob(env, &lp);
  }
}

// A min expression linearised in writer mode keeps indicators as indicators;
// PREIND and REDUCE are the same afterwards; a copy already marked is
// linearised in place.
TEST_F(GencLin, WriterModeAndParameters) {
  make(3);
  const int beg[2] = {0, 1}, ind[2] = {1, 2};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTEaddmaxexpr(env, lp, 0, 2, 2, beg, 0.5, ind, val, nullptr), 0);
  const int user_ind[1] = {2}, z = 1;
  const double one[1] = {1};
  ASSERT_EQ(VNTchgctype(env, lp, 1, &z, "B"), 0);
  ASSERT_EQ(VNTaddindconstr(env, lp, z, 0, 1, 4.0, 'L', user_ind, one, nullptr), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REDUCE, 2), 0);
  ASSERT_EQ(linearize(1), 0);
  int v = -1;
  VNTgetintparam(env, VNT_PARAM_PREIND, &v);
  EXPECT_EQ(v, 1);
  VNTgetintparam(env, VNT_PARAM_REDUCE, &v);
  EXPECT_EQ(v, 2);
  // Writer mode turns presolve off inside: the constant row stays y >= d,
  // three binaries, the user's indicator kept and three new ones.
  EXPECT_EQ(nind(), 4);
  EXPECT_EQ(types().substr(3), "BBB");
  int st = 0;
  EXPECT_EQ(genc_clone_for_linearize(env, lin, &st), lin);
  EXPECT_EQ(st, 0);
}

// A point given to the linearisation is extended to the added columns.
TEST_F(GencLin, PointCrossesTheLinearisation) {
  make(3);
  const int beg[2] = {0, 1}, ind[2] = {1, 2};
  const double val[2] = {1, 1};
  ASSERT_EQ(VNTEaddmaxexpr(env, lp, 0, 2, 2, beg, -I, ind, val, nullptr), 0);
  int st = 0;
  lin = genc_clone_for_linearize(env, lp, &st);
  double *x = static_cast<double *>(std::malloc(3 * sizeof(double)));
  x[0] = 4;
  x[1] = 4;
  x[2] = 1;
  ASSERT_EQ(genc_linearize_all(env, lin, &x, 0), 0);
  ASSERT_EQ(ncols(), 5);
  EXPECT_EQ(x[3], 1.0);
  EXPECT_EQ(x[4], 0.0);
  std::free(x);
}

// ---- exhaustive check on tiny models ------------------------------------------------

// One random tiny model: columns x0 (resultant), x1, x2 on [-2, 2] and one
// general constraint or semi-continuous column; `holds` tells whether a
// point satisfies it.
struct tinymodel {
  std::string what;
  std::function<bool(const std::vector<double> &)> holds;
};

class GencExhaustive : public GencLin {
 protected:
  tinymodel random_model(std::mt19937 &rng, int kind) {
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    make(3, -2, 2);
    tinymodel m;
    if (kind <= 1) {
      // Minimum or maximum of 0-3 expressions of 1-2 terms, maybe a constant.
      const int k = pick(0, 3);
      std::vector<int> beg, ind;
      std::vector<double> val;
      for (int i = 0; i < k; ++i) {
        beg.push_back(int(ind.size()));
        const int terms = pick(1, 2);
        for (int t = 0; t < terms; ++t) {
          ind.push_back(pick(1, 2));
          val.push_back(double(pick(-2, 2)));
        }
      }
      const bool isd = pick(0, 2) > 0;
      const double d = isd ? double(pick(-2, 2)) : (kind == 0 ? I : -I);
      const int st = (kind == 0 ? VNTEaddminexpr : VNTEaddmaxexpr)(env, lp, 0, k, int(ind.size()), beg.data(), d,
                                                                   ind.data(), val.data(), nullptr);
      EXPECT_EQ(st, 0);
      m.what = std::string(kind == 0 ? "min" : "max") + " k=" + std::to_string(k) + (isd ? " with d" : "");
      for (int i = 0; i < k; ++i) {
        m.what += " |";
        const int end = i + 1 < k ? beg[size_t(i + 1)] : int(ind.size());
        for (int p = beg[size_t(i)]; p < end; ++p)
          m.what += " " + std::to_string(int(val[size_t(p)])) + "*x" + std::to_string(ind[size_t(p)]);
      }
      const double dir = kind == 0 ? 1 : -1;
      m.holds = [=](const std::vector<double> &x) {
        double v = d;
        for (int i = 0; i < k; ++i) {
          double e = 0;
          const int end = i + 1 < k ? beg[size_t(i + 1)] : int(ind.size());
          for (int p = beg[size_t(i)]; p < end; ++p) e += val[size_t(p)] * x[size_t(ind[size_t(p)])];
          if (dir * e < dir * v) v = e;
        }
        return std::fabs(x[0] - v) <= 1e-6;
      };
    } else if (kind == 2 || kind == 5) {
      // Piecewise-linear y = f(x1) with integer breakpoints and values,
      // jumps of height 1 included; kind 5 known only on its breakpoints.
      const int n = pick(1, 3);
      std::vector<double> bx, by;
      for (int i = 0; i < n; ++i) bx.push_back(double(pick(-1, 1)));
      std::sort(bx.begin(), bx.end());
      for (int i = 0; i < n; ++i) {
        if (i > 0 && bx[size_t(i)] == bx[size_t(i - 1)]) by.push_back(by.back() + (pick(0, 1) ? 1 : -1));
        else by.push_back(double(pick(-1, 1)));
      }
      const double pre = kind == 5 ? 1e20 : double(pick(-1, 1)), post = double(pick(-1, 1));
      EXPECT_EQ(VNTEaddpwl(env, lp, 0, n, bx.data(), n, pre, post, by.data(), 1, nullptr), 0);
      const pwlrec *r = static_cast<const pwlrec *>(lp->lpdata->gconstrs->entries[VNT_CON_PWL].records[0]->data);
      m.what = std::string(kind == 5 ? "pwl on its breakpoints" : "pwl") + " n=" + std::to_string(n);
      for (int i = 0; i < n; ++i)
        m.what += " (" + std::to_string(int(bx[size_t(i)])) + "," + std::to_string(int(by[size_t(i)])) + ")";
      vntenv *e = env;
      // Known only on its breakpoints, f is defined on their range only (the
      // check would extend the end pieces; the linearisation bounds x1).
      const double lo = kind == 5 ? bx.front() : -1e20, hi = kind == 5 ? bx.back() : 1e20;
      m.holds = [r, e, lo, hi](const std::vector<double> &x) {
        return x[1] >= lo && x[1] <= hi && genc_pwl_ops()->check(e, r, x.data()) == 1;
      };
    } else if (kind == 3) {
      EXPECT_EQ(VNTEaddabs(env, lp, 0, 1, nullptr), 0);
      m.what = "abs";
      m.holds = [](const std::vector<double> &x) { return std::fabs(x[0] - std::fabs(x[1])) <= 1e-6; };
    } else {
      // A semi-continuous x0 with L in [-2, 1], U in [1, 2].
      const double L = double(pick(-2, 1)), U = double(pick(1, 2));
      const char t[1] = {'S'};
      const int c[1] = {0};
      EXPECT_EQ(VNTchgctype(env, lp, 1, c, t), 0);
      const int cc[2] = {0, 0};
      const char lu[2] = {'L', 'U'};
      const double bd[2] = {L, U};
      EXPECT_EQ(VNTchgbds(env, lp, 2, cc, lu, bd), 0);
      m.what = "semi-continuous [" + std::to_string(L) + ", " + std::to_string(U) + "]";
      m.holds = [L, U](const std::vector<double> &x) { return x[0] == 0 || (x[0] >= L && x[0] <= U); };
    }
    return m;
  }
  // The check of one model over the grid (see TinyModels); counts the
  // points and the satisfying ones.
  void check_grid(const tinymodel &m, int &total, int &feasible) {
    ASSERT_EQ(linearize(), 0);
    // The point is fixed through equality rows whose right-hand sides
    // change from point to point.
    VNTLPptr fixed = VNTcloneprob(env, lp, nullptr);
    ASSERT_NE(fixed, nullptr);
    const int r0 = VNTgetnumrows(env, fixed);
    for (int j = 0; j < 3; ++j) {
      const int beg[1] = {0}, ind[1] = {j};
      const double one[1] = {1}, rhs[1] = {0};
      const char e[1] = {'E'};
      ASSERT_EQ(VNTaddrows(env, fixed, 0, 1, 1, rhs, e, beg, ind, one, nullptr, nullptr), 0);
    }
    for (int a = -2; a <= 2; ++a)
      for (int b = -2; b <= 2; ++b)
        for (int c = -2; c <= 2; ++c) {
          // Semi-continuous models reach x0 beyond its bounds only
          // through rows; the others fix the point through rows too.
          const std::vector<double> pt = {double(a), double(b), double(c)};
          const bool holds = m.holds(pt);
          ++total;
          if (holds) {
            ++feasible;
            std::vector<double> x(size_t(ncols()), 0.0);
            std::copy(pt.begin(), pt.end(), x.begin());
            ASSERT_EQ(genc_crush_extend_point(env, lin, x.data()), 0);
            EXPECT_TRUE(satisfies(env, lin, x)) << a << " " << b << " " << c;
            ASSERT_EQ(genc_crush_uncrush_point(env, lin, x.data()), 0);
            EXPECT_EQ(x[0], pt[0]);
          }
          const int rows[3] = {r0, r0 + 1, r0 + 2};
          ASSERT_EQ(VNTchgrhs(env, fixed, 3, rows, pt.data()), 0);
          ASSERT_EQ(VNTmipopt(env, fixed), 0);
          const int stat = VNTgetstat(env, fixed);
          EXPECT_EQ(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL, holds)
              << a << " " << b << " " << c << " status " << stat;
          if (holds && stat == VNTMIP_OPTIMAL) {
            double xs[3];
            ASSERT_EQ(VNTgetx(env, fixed, xs, 0, 2), 0);
            EXPECT_NEAR(xs[0], pt[0], 1e-6);
          }
        }
    VNTfreeprob(env, &fixed);
    prob_free(env, &lin);
    VNTfreeprob(env, &lp);
  }
};

// For every point of the grid {-2, ..., 2}^3 (x0 outside [L, U] included for
// semi-continuous columns, reached through equality rows): the point
// satisfies the constraint iff the MIP over the linearisation with the
// point fixed is feasible; a satisfying point crushes to a point of the
// linearisation, and the uncrush gives it back.
TEST_F(GencExhaustive, TinyModels) {
  std::mt19937 rng(20261218);
  int feasible = 0, total = 0;
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);  // no thread team per solve
  for (int round = 0; round < 4; ++round)
    for (int kind = 0; kind <= 4; ++kind) {
      for (int pre = 0; pre <= 1; ++pre) {
        VNTsetintparam(env, PRM_PWL_SOS2, round % 2 == 0 ? 1 : 0);
        VNTsetintparam(env, VNT_PARAM_PREIND, pre);
        tinymodel m = random_model(rng, kind);
        SCOPED_TRACE(m.what + (pre ? " presolve on" : " presolve off") + " round " + std::to_string(round));
        check_grid(m, total, feasible);
        if (HasFatalFailure()) return;
      }
    }
  std::printf("checked %d points, %d satisfying\n", total, feasible);
}

// The same check for functions known only on their breakpoints: the
// argument's domain becomes its bounds, and a jump at an end of the domain
// keeps both values.
TEST_F(GencExhaustive, TinyDomainOnlyFunctions) {
  std::mt19937 rng(20261219);
  int feasible = 0, total = 0;
  VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0);
  VNTsetintparam(env, VNT_PARAM_THREADS, 1);
  for (int round = 0; round < 6; ++round)
    for (int pre = 0; pre <= 1; ++pre) {
      VNTsetintparam(env, PRM_PWL_SOS2, round % 2 == 0 ? 1 : 0);
      VNTsetintparam(env, VNT_PARAM_PREIND, pre);
      tinymodel m = random_model(rng, 5);
      SCOPED_TRACE(m.what + (pre ? " presolve on" : " presolve off") + " round " + std::to_string(round));
      check_grid(m, total, feasible);
      if (HasFatalFailure()) return;
    }
  EXPECT_GT(feasible, 0);
}

}  // namespace
