// Feasible LPs whose feasible points lie far out (nearly dependent rows,
// free columns, values of 1e9): the simplex optimizers must not call them
// infeasible. The rate at which such a column lowers the phase-1 measure is
// below the pricing tolerance, so a phase 1 that stops there has no proof;
// it goes on with a narrowed tolerance, and an unproven infeasible end of a
// scaled run is solved again unscaled. Truly infeasible neighbours stay
// infeasible.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dualopt_testutil.h"
#include "test_data_dir.h"

namespace {

enum method { PRIMAL, DUAL, AUTO };

struct road {
  const char *what;
  method how;
  int preind;
};

constexpr road kRoads[] = {{"primal", PRIMAL, 0}, {"primal, presolve", PRIMAL, 1},
                           {"dual", DUAL, 0},     {"dual, presolve", DUAL, 1},
                           {"lpopt", AUTO, 0},    {"lpopt, presolve", AUTO, 1}};

int run(VNTENVptr env, VNTLPptr lp, method how) {
  return how == PRIMAL ? VNTprimopt(env, lp) : how == DUAL ? VNTdualopt(env, lp) : VNTlpopt(env, lp);
}

// Largest violation of a row by the solution, relative to the size of the
// row's terms (the values are of order 1e9).
double relative_row_violation(VNTENVptr env, VNTLPptr lp) {
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
  std::vector<double> x(nn), rhs(mm), act(mm, 0.0), mag(mm, 0.0);
  EXPECT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
  int nz = 0, surplus = 0;
  std::vector<int> beg(nn);
  VNTgetcols(env, lp, &nz, beg.data(), nullptr, nullptr, 0, &surplus, 0, n - 1);
  std::vector<int> ind(static_cast<size_t>(-surplus) + 1);
  std::vector<double> val(static_cast<size_t>(-surplus) + 1);
  EXPECT_EQ(VNTgetcols(env, lp, &nz, beg.data(), ind.data(), val.data(), -surplus, &surplus, 0, n - 1), 0);
  for (int j = 0; j < n; ++j)
    for (int k = beg[size_t(j)]; k < (j + 1 < n ? beg[size_t(j) + 1] : nz); ++k) {
      act[size_t(ind[size_t(k)])] += val[size_t(k)] * x[size_t(j)];
      mag[size_t(ind[size_t(k)])] += std::fabs(val[size_t(k)] * x[size_t(j)]);
    }
  double worst = 0;
  for (int i = 0; i < m; ++i)
    worst = std::max(worst,
                     std::fabs(act[size_t(i)] - rhs[size_t(i)]) / (1.0 + std::fabs(rhs[size_t(i)]) + mag[size_t(i)]));
  return worst;
}

class FarFeasible : public LpOptTest {};

TEST_F(FarFeasible, NearlyDependentRowsAreFeasible) {
  const double INFB = VNT_INFBOUND;
  // x + y = 1 and x + (1 + 1e-9) y = 2: y = 1e9 (phase-1 rate of y 1e-9);
  // the same with a third, bounded column and rows of other magnitudes; and
  // the parallel rows x + y = 1, x + y = 2, which no point satisfies.
  const dense_lp cases[] = {
      {"two rows", 1, {0, 0}, {-INFB, -INFB}, {INFB, INFB}, {{1, 1}, {1, 1.000000001}}, {1, 2}, {}, "EE", 1, 0},
      {"three columns",
       1,
       {0, 0, 0},
       {-INFB, -INFB, 0},
       {INFB, INFB, 10},
       {{100, 100, 1}, {0.01, 0.01000000001, 0}},
       {100, 0.02},
       {},
       "EE",
       1,
       0},
      {"parallel rows", 1, {0, 0}, {-INFB, -INFB}, {INFB, INFB}, {{1, 1}, {1, 1}}, {1, 2}, {}, "EE", 3, 0},
  };
  for (const dense_lp &p : cases)
    for (const road &r : kRoads) {
      SCOPED_TRACE(p.name + ", " + r.what);
      reload(p, 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, r.preind), 0);
      ASSERT_EQ(run(env, lp, r.how), 0);
      const int stat = VNTgetstat(env, lp);
      EXPECT_TRUE(status_matches(stat, p.status)) << "status " << stat;
      if (stat == VNT_STAT_OPTIMAL) {
        EXPECT_LT(relative_row_violation(env, lp), 1e-9);
      }
    }
}

// A subset of the infeasible netlib model vol1 (87 of its rows, 66 lower
// and 15 upper bounds, zero objective) that a conflict check met, solved
// cold and from the basis the dual simplex ends the whole model with:
// feasible in exact arithmetic with values up to 2.4e9, once called
// infeasible by the primal simplex (phase 1 stalled at a scaled
// infeasibility of 1.37) and by the dual simplex with presolve.
TEST(FarFeasibleNetlib, Vol1SubsetIsFeasible) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
  static const int kRows[] = {8,   9,   10,  11,  12,  13,  17,  18,  19,  22,  23,  24,  36,  39,  40,  41,  42,  43,
                              44,  47,  48,  49,  67,  70,  71,  72,  75,  78,  80,  83,  85,  98,  104, 105, 106, 107,
                              108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125,
                              126, 127, 153, 154, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 186, 187,
                              188, 189, 190, 191, 207, 232, 233, 272, 274, 275, 314, 315, 320, 321, 322};
  static const int kLower[] = {10,  13,  14,  15,  23,  24,  25,  64,  65,  66,  70,  74,  99,  100, 101, 102, 103,
                               104, 105, 106, 107, 237, 240, 241, 242, 244, 245, 246, 247, 254, 257, 258, 259, 260,
                               267, 270, 271, 272, 273, 276, 280, 284, 285, 286, 288, 289, 296, 301, 302, 303, 304,
                               311, 316, 317, 318, 319, 320, 321, 351, 426, 427, 428, 429, 430, 431, 456};
  static const int kUpper[] = {421, 444, 445, 446, 448, 449, 450, 451, 452, 453, 454, 455, 459, 462, 463};
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  for (const bool warm : {false, true})
    for (const road &r : kRoads) {
      SCOPED_TRACE(std::string(r.what) + (warm ? ", from the model's basis" : ", cold"));
      VNTLPptr lp = VNTcreateprob(env, &st, "vol1sub");
      ASSERT_EQ(VNTreadcopyprob(env, lp, (dir + "/netlib-infeas/vol1.mps").c_str(), nullptr), 0);
      const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
      ASSERT_EQ(n, 464);
      ASSERT_EQ(m, 323);
      // Warm: the subset starts from the basis of the model's own infeasible
      // end, as the conflict check's copy of the model does.
      if (warm) {
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
        ASSERT_EQ(VNTdualopt(env, lp), 0);
        ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
      }
      const size_t nn = static_cast<size_t>(n);
      std::vector<double> lb(nn), ub(nn);
      ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
      ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
      std::vector<int> idx(nn);
      std::vector<double> zero(nn, 0.0), lo(nn, -VNT_INFBOUND), up(nn, VNT_INFBOUND);
      for (int j = 0; j < n; ++j) idx[size_t(j)] = j;
      for (int j : kLower) lo[size_t(j)] = lb[size_t(j)];
      for (int j : kUpper) up[size_t(j)] = ub[size_t(j)];
      const std::vector<char> L(nn, 'L'), U(nn, 'U');
      ASSERT_EQ(VNTchgobj(env, lp, n, idx.data(), zero.data()), 0);
      ASSERT_EQ(VNTchgbds(env, lp, n, idx.data(), L.data(), lo.data()), 0);
      ASSERT_EQ(VNTchgbds(env, lp, n, idx.data(), U.data(), up.data()), 0);
      std::vector<int> del(static_cast<size_t>(m), 1);
      for (int i : kRows) del[size_t(i)] = 0;
      ASSERT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, r.preind), 0);
      ASSERT_EQ(run(env, lp, r.how), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      EXPECT_LT(relative_row_violation(env, lp), 1e-8);
      VNTfreeprob(env, &lp);
    }
  VNTcloseVANTO(&env);
}

}  // namespace
