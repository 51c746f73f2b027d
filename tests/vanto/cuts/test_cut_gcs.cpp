// The GCS certificate problem and the size estimate on small models.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cuts/cut_gcs.h"
#include "cuts/cut_select.h"
#include "prob_rows.h"
#include "vanto/vanto.h"

namespace {

// Dense model: rows over n columns.
struct GcsModel {
  std::vector<std::vector<double>> rows;
  std::string sense;
  std::vector<double> rhs;
  std::string ctype;
  std::vector<double> lb, ub, x;
};

// The column-wise copy the certificate reads, and the view over both.
struct GcsView {
  std::vector<int64_t> cbeg, cend;
  std::vector<int32_t> cind;
  std::vector<double> cval;
  gcsmodel of(const GcsModel &mm) {
    const auto &rows = mm.rows;
    const auto &ctype = mm.ctype;
    const int32_t n = int32_t(ctype.size()), m = int32_t(rows.size());
    cbeg.clear();
    cend.clear();
    cind.clear();
    cval.clear();
    for (int32_t j = 0; j < n; ++j) {
      cbeg.push_back(int64_t(cind.size()));
      for (int32_t i = 0; i < m; ++i)
        if (rows[size_t(i)][size_t(j)] != 0) {
          cind.push_back(i);
          cval.push_back(rows[size_t(i)][size_t(j)]);
        }
      cend.push_back(int64_t(cind.size()));
    }
    gcsmodel g;
    g.m = m;
    g.n = n;
    g.sense = mm.sense.data();
    g.rhs = mm.rhs.data();
    g.cbeg = cbeg.data();
    g.cend = cend.data();
    g.cind = cind.data();
    g.cval = cval.data();
    g.ctype = ctype.data();
    g.lb = mm.lb.data();
    g.ub = mm.ub.data();
    g.x = mm.x.data();
    return g;
  }
};

class CutGcs : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  double ub(int j) {
    double v = 0;
    EXPECT_EQ(VNTgetub(env, lp, &v, j, j), 0);
    return v;
  }
  double lb(int j) {
    double v = 0;
    EXPECT_EQ(VNTgetlb(env, lp, &v, j, j), 0);
    return v;
  }
  // Row r as (column, value) terms, its sense and rhs.
  term_row row(int r) {
    term_row out{{}, 0, 0};
    int nz = 0, beg = 0, surplus = 0;
    std::vector<int> ind(400);
    std::vector<double> val(400);
    EXPECT_EQ(VNTgetrows(env, lp, &nz, &beg, ind.data(), val.data(), 400, &surplus, r, r), 0);
    for (int k = 0; k < nz; ++k) out.terms.emplace_back(ind[size_t(k)], val[size_t(k)]);
    EXPECT_EQ(VNTgetsense(env, lp, &out.sense, r, r), 0);
    EXPECT_EQ(VNTgetrhs(env, lp, &out.rhs, r, r), 0);
    return out;
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST_F(CutGcs, CertificateProblemOfASmallModel) {
  // x0 + x1 + y <= 1.5, x0 - x1 >= -1 with binaries x0 at 0.5 (both fixings
  // open) and x1 at 0.25 (only x1 = 0 opens), y continuous in [0, 2].
  GcsModel m{{{1, 1, 1}, {1, -1, 0}}, "LG", {1.5, -1}, "BBC", {0, 0, 0}, {1, 1, 2}, {0.5, 0.25, 0.5}};
  GcsView v_g;
  gcsmodel g = v_g.of(m);
  ASSERT_EQ(cut_gcs_build_mip(env, g, 1e75, &lp), 0);
  ASSERT_NE(lp, nullptr);
  const int N = 3, M = 2;
  EXPECT_EQ(VNTgetnumcols(env, lp), M + 6 * N + 1);
  // Switch rows of x0 (C - 1000 E, D - 1000 F, E + F <= 1), then of x1.
  const auto C = [&](int j) { return gcs_col(g, GCS_C, j); };
  const auto D = [&](int j) { return gcs_col(g, GCS_D, j); };
  const auto E = [&](int j) { return gcs_col(g, GCS_E, j); };
  const auto F = [&](int j) { return gcs_col(g, GCS_F, j); };
  const auto A = [&](int j) { return gcs_col(g, GCS_A, j); };
  const auto B = [&](int j) { return gcs_col(g, GCS_B, j); };
  using E2 = std::vector<std::pair<int, double>>;
  term_row r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  EXPECT_EQ(r0.terms, (E2{{C(0), 1}, {E(0), -1000}}));
  EXPECT_EQ(r0.sense, 'L');
  EXPECT_EQ(r1.terms, (E2{{D(0), 1}, {F(0), -1000}}));
  EXPECT_EQ(r2.terms, (E2{{E(0), 1}, {F(0), 1}}));
  EXPECT_EQ(r2.rhs, 1.0);
  EXPECT_EQ(r3.terms, (E2{{C(1), 1}, {E(1), -1000}}));
  // The zero-coefficient row of x0: -u0 + u1 + A0 - B0 - C0 + D0 = 0 (row 0
  // is 'L', sign -1; row 1 'G', sign +1).
  term_row z0 = row(4);
  EXPECT_EQ(z0.sense, 'E');
  EXPECT_EQ(z0.terms, (E2{{0, -1}, {1, 1}, {A(0), 1}, {B(0), -1}, {C(0), -1}, {D(0), 1}}));
  // The normalisation: -1.5 u0 - u1 - B0 - B1 - 2 B2 + D0 + D1 + D2... only
  // the binaries' D enter; y has no D.
  const int nrows = VNTgetnumrows(env, lp);
  term_row nr = row(nrows - 1);
  EXPECT_EQ(nr.sense, 'E');
  EXPECT_EQ(nr.rhs, 1.0);
  E2 want{{0, -1.5}, {1, -1}, {B(0), -1}, {D(0), 1}, {B(1), -1}, {D(1), 1}, {B(2), -2}};
  std::sort(want.begin(), want.end());
  std::sort(nr.terms.begin(), nr.terms.end());
  EXPECT_EQ(nr.terms, want);
  // Bounds: the closed fixing of x1 and every switch of y stay at 0; the
  // switches are binaries with the distances as objective.
  EXPECT_EQ(ub(D(1)), 0.0);
  EXPECT_EQ(ub(F(1)), 0.0);
  EXPECT_EQ(ub(E(2)), 0.0);
  EXPECT_EQ(ub(C(0)), 1e20);
  EXPECT_EQ(ub(E(0)), 1.0);
  EXPECT_EQ(ub(M), 0.0);  // the further column
  std::vector<char> t(size_t(M + 6 * N + 1));
  ASSERT_EQ(VNTgetctype(env, lp, t.data(), 0, M + 6 * N), 0);
  EXPECT_EQ(t[size_t(E(1))], 'B');
  EXPECT_EQ(t[size_t(A(1))], 'C');
  double o[2] = {0, 0};
  ASSERT_EQ(VNTgetobj(env, lp, o, E(1), E(1)), 0);
  EXPECT_EQ(o[0], 0.25);
  ASSERT_EQ(VNTgetobj(env, lp, o, F(0), F(0)), 0);
  EXPECT_EQ(o[0], 0.5);
  // No 'E' row: every multiplier is nonnegative.
  for (int i = 0; i < M; ++i) EXPECT_EQ(lb(i), 0.0);
  // Solved, it finds the cheapest fixing set: x0 = 1 and x1 = 0 leave y
  // <= 0.5 feasible, so a set must make the rows infeasible; none of
  // distance below 0.9 exists, the problem is infeasible or above 0.9.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_CUTUP, 0.9), 0);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  EXPECT_NE(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
}

TEST_F(CutGcs, AFixingSetIsFoundWhereTheRowsAllowIt) {
  // 2 x0 + 2 x1 >= 3 at (0.5, 1): x1 is decided at 1, and x0 = 0 (distance
  // 0.5) makes the row infeasible; the certificate MIP finds that set.
  GcsModel m{{{2, 2}}, "G", {3}, "BB", {0, 0}, {1, 1}, {0.5, 1}};
  GcsView v_g;
  gcsmodel g = v_g.of(m);
  ASSERT_EQ(cut_gcs_build_mip(env, g, 1e75, &lp), 0);
  ASSERT_NE(lp, nullptr);
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_NEAR(z, 0.5, 1e-9);
}

TEST_F(CutGcs, NoProblemWithoutAFreeBinary) {
  GcsModel m{{{1, 1}}, "L", {1}, "BB", {0, 0}, {1, 1}, {1, 0}};
  GcsView v_g;
  gcsmodel g = v_g.of(m);
  ASSERT_EQ(cut_gcs_build_mip(env, g, 1e75, &lp), 0);
  EXPECT_EQ(lp, nullptr);
  // Continuous columns only: no switch either.
  GcsModel c{{{1, 1}}, "L", {1}, "CC", {0, 0}, {1, 1}, {0.5, 0.5}};
  GcsView v_gc;
  gcsmodel gc = v_gc.of(c);
  ASSERT_EQ(cut_gcs_build_mip(env, gc, 1e75, &lp), 0);
  EXPECT_EQ(lp, nullptr);
}

TEST_F(CutGcs, DroppedRowsSingletonsAndEqualities) {
  struct Case {
    const char *name;
    double lbo;       // lower bound of the integer column o
    double uo_ub;     // expected upper bound of u of the singleton row
    double ao_ub;     // expected upper bound of A_o
  };
  // Columns: x0 binary at 0.5 (row 0 only), o integer in [lbo, 10] at 3.5
  // (row 1 only: 2 o >= 4, slack 3), w continuous in row 2, whose slack 10
  // is beyond theta 5: it is dropped.
  for (const Case &c : {Case{"implied", 3, 0.0, 1e20}, Case{"tighter", 1, 1e20, 0.0}}) {
    SCOPED_TRACE(c.name);
    GcsModel m{{{1, 0, 0}, {0, 2, 0}, {0, 0, 1}, {1, 0, 1}},
               "LGLE",
               {1, 4, 10, 0.5},
               "BIC",
               {0, c.lbo, 0},
               {1, 10, 5},
               {0.5, 3.5, 0}};
    GcsView v_g;
  gcsmodel g = v_g.of(m);
    if (lp) VNTfreeprob(env, &lp);
    ASSERT_EQ(cut_gcs_build_mip(env, g, 5.0, &lp), 0);
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(ub(1), c.uo_ub);
    EXPECT_EQ(ub(gcs_col(g, GCS_A, 1)), c.ao_ub);
    // Row 2 is dropped: its multiplier is 0.
    EXPECT_EQ(ub(2), 0.0);
    // The equality row's multiplier is free below.
    EXPECT_EQ(lb(3), -1e20);
  }
  // A column whose rows are all dropped: its bound multipliers and its
  // four fixing columns are fixed at 0 and it has no row.
  GcsModel d{{{1, 1}, {0, 1}}, "LL", {5, 5}, "BB", {0, 0}, {1, 1}, {0.5, 0.5}};
  GcsView v_gd;
  gcsmodel gd = v_gd.of(d);
  if (lp) VNTfreeprob(env, &lp);
  ASSERT_EQ(cut_gcs_build_mip(env, gd, 1e-6, &lp), 0);
  // Both rows are slack: every multiplier of x0 and x1 is fixed.
  ASSERT_NE(lp, nullptr);
  for (int blk = GCS_A; blk <= GCS_F; ++blk)
    for (int j = 0; j < 2; ++j) EXPECT_EQ(ub(gcs_col(gd, blk, j)), 0.0) << blk << " " << j;
}

TEST_F(CutGcs, SizeEstimate) {
  // Rows decided by the rounded binaries are not counted; the others
  // count with the columns only they bring. At (1, 0.5, 0): x0 + x2 = 1 is
  // decided (x0 = 1, x2 = 0); x0 + x1 <= 2 (slack 0.5) and x1 + x2 <= 1.5
  // (slack 1) count, with x1.
  GcsModel m{{{1, 1, 0}, {1, 0, 1}, {0, 1, 1}}, "LEL", {2, 1, 1.5}, "BBB", {0, 0, 0}, {1, 1, 1}, {1, 0.5, 0}};
  GcsView v_g;
  gcsmodel g = v_g.of(m);
  int32_t rows = -1, cols = -1;
  ASSERT_EQ(cut_gcs_size_estimate(g, 1e75, &rows, &cols), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(cols, 1);
  // Theta 1e-6: neither slack row counts.
  ASSERT_EQ(cut_gcs_size_estimate(g, 1e-6, &rows, &cols), 0);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(cols, 0);
}

}  // namespace
