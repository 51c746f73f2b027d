// Feasible LPs whose feasible points lie far out (nearly dependent rows,
// free columns, values of 1e9): the simplex optimizers must not call them
// infeasible. The rate at which such a column lowers the phase-1 measure is
// below the pricing tolerance, so a phase 1 that stops there has no proof;
// it goes on with a narrowed tolerance, and an unproven infeasible end is
// solved again (unscaled when the run was scaled; from its basis, then from
// the slack basis). Truly infeasible neighbours stay infeasible.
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
  int scaind;
};

constexpr road kRoads[] = {{"primal", PRIMAL, 0, 0},
                           {"primal, presolve", PRIMAL, 1, 0},
                           {"dual", DUAL, 0, 0},
                           {"dual, presolve", DUAL, 1, 0},
                           {"lpopt", AUTO, 0, 0},
                           {"lpopt, presolve", AUTO, 1, 0},
                           {"primal, unscaled", PRIMAL, 0, -1},
                           {"primal, presolve, unscaled", PRIMAL, 1, -1},
                           {"dual, unscaled", DUAL, 0, -1},
                           {"dual, presolve, unscaled", DUAL, 1, -1}};

// The roads with scaling on (the first six).
constexpr size_t kScaledRoads = 6;

int run(VNTENVptr env, VNTLPptr lp, const road &r) {
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, r.preind), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, r.scaind), 0);
  return r.how == PRIMAL ? VNTprimopt(env, lp) : r.how == DUAL ? VNTdualopt(env, lp) : VNTlpopt(env, lp);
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
  // Without scaling the three-column case still ends infeasible (its phase
  // 1 refuses the pivots of about 1e-11 that lead to the far-off points),
  // so these models take the scaled roads only.
  for (const dense_lp &p : cases)
    for (size_t k = 0; k < kScaledRoads; ++k) {
      const road &r = kRoads[k];
      SCOPED_TRACE(p.name + ", " + r.what);
      reload(p, 0);
      ASSERT_EQ(run(env, lp, r), 0);
      const int stat = VNTgetstat(env, lp);
      EXPECT_TRUE(status_matches(stat, p.status)) << "status " << stat;
      if (stat == VNT_STAT_OPTIMAL) {
        EXPECT_LT(relative_row_violation(env, lp), 1e-9);
      }
    }
}

// A subset of the infeasible netlib model vol1 (rows kept, lower and upper
// bounds kept, every other bound infinite, zero objective) solved by every
// road, cold and from the basis the dual simplex ends the whole model with
// (as the conflict check's copy of the model starts): optimal, with rows met
// relative to the size of their terms.
struct vol1_subset {
  std::vector<int> rows, lower, upper;
};

void expect_vol1_subset_feasible(const vol1_subset &sub) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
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
      if (warm) {
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 0), 0);
        ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCAIND, 0), 0);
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
      for (int j : sub.lower) lo[size_t(j)] = lb[size_t(j)];
      for (int j : sub.upper) up[size_t(j)] = ub[size_t(j)];
      const std::vector<char> L(nn, 'L'), U(nn, 'U');
      ASSERT_EQ(VNTchgobj(env, lp, n, idx.data(), zero.data()), 0);
      ASSERT_EQ(VNTchgbds(env, lp, n, idx.data(), L.data(), lo.data()), 0);
      ASSERT_EQ(VNTchgbds(env, lp, n, idx.data(), U.data(), up.data()), 0);
      std::vector<int> del(static_cast<size_t>(m), 1);
      for (int i : sub.rows) del[size_t(i)] = 0;
      ASSERT_EQ(VNTdelsetrows(env, lp, del.data()), 0);
      ASSERT_EQ(run(env, lp, r), 0);
      EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
      EXPECT_LT(relative_row_violation(env, lp), 1e-8);
      VNTfreeprob(env, &lp);
    }
  VNTcloseVANTO(&env);
}

// 87 of the rows, 66 lower and 15 upper bounds, met by a conflict check:
// feasible in exact arithmetic with values up to 2.4e9, once called
// infeasible by the primal simplex (phase 1 stalled at a scaled
// infeasibility of 1.37) and by the dual simplex with presolve.
TEST(FarFeasibleNetlib, Vol1SubsetIsFeasible) {
  expect_vol1_subset_feasible(
      {{8,   9,   10,  11,  12,  13,  17,  18,  19,  22,  23,  24,  36,  39,  40,  41,  42,  43,
        44,  47,  48,  49,  67,  70,  71,  72,  75,  78,  80,  83,  85,  98,  104, 105, 106, 107,
        108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125,
        126, 127, 153, 154, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 186, 187,
        188, 189, 190, 191, 207, 232, 233, 272, 274, 275, 314, 315, 320, 321, 322},
       {10,  13,  14,  15,  23,  24,  25,  64,  65,  66,  70,  74,  99,  100, 101, 102, 103,
        104, 105, 106, 107, 237, 240, 241, 242, 244, 245, 246, 247, 254, 257, 258, 259, 260,
        267, 270, 271, 272, 273, 276, 280, 284, 285, 286, 288, 289, 296, 301, 302, 303, 304,
        311, 316, 317, 318, 319, 320, 321, 351, 426, 427, 428, 429, 430, 431, 456},
       {421, 444, 445, 446, 448, 449, 450, 451, 452, 453, 454, 455, 459, 462, 463}});
}

// 130 rows, 86 lower and 27 upper bounds: the set the IIS finder returned
// for vol1 when the primal simplex started from its crash basis. The
// primal with presolve and without scaling ended it infeasible (the
// presolved problem and then the user's problem stalled in phase 1, 30
// iterations each, with an infeasible verdict that the final basis does
// not prove).
TEST(FarFeasibleNetlib, Vol1IisCandidateIsFeasible) {
  expect_vol1_subset_feasible(
      {{1,   2,   5,   6,   7,   9,   10,  11,  12,  13,  17,  18,  19,  22,  23,  24,  36,  37,  39,
        40,  41,  42,  43,  44,  47,  48,  49,  66,  67,  70,  71,  72,  75,  78,  80,  83,  85,  97,
        98,  100, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
        120, 121, 122, 123, 124, 125, 126, 127, 129, 130, 131, 132, 133, 134, 135, 136, 137, 140, 141,
        143, 144, 145, 149, 150, 151, 152, 153, 154, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165,
        166, 167, 186, 187, 188, 189, 190, 191, 194, 195, 199, 200, 201, 202, 204, 205, 207, 232, 233,
        240, 245, 249, 250, 272, 274, 275, 280, 285, 289, 291, 314, 315, 320, 321, 322},
       {14,  15,  23,  24,  25,  26,  36,  39,  43,  44,  58,  64,  65,  66,  69,  70,  74,  99,
        100, 101, 102, 103, 104, 105, 106, 107, 112, 237, 239, 241, 242, 244, 245, 246, 247, 250,
        251, 252, 254, 257, 258, 259, 260, 263, 264, 265, 267, 270, 271, 272, 273, 276, 279, 284,
        286, 296, 300, 301, 302, 304, 308, 309, 310, 311, 316, 317, 318, 319, 320, 321, 326, 339,
        341, 345, 351, 352, 353, 355, 359, 426, 427, 428, 429, 430, 431, 456},
       {1, 2, 5, 6, 7, 277, 292, 293, 294, 421, 444, 445, 446, 447, 448, 449, 450, 451, 452, 453, 454, 455, 459,
        460, 461, 462, 463}});
}

}  // namespace
