// Ranging on netlib LPs (and ken-07) checked through the optimal value alone: a copy of
// the model with one right-hand side (one cost) moved is solved from
// scratch by another simplex with presolve, and its optimum is compared
// with the line the first solve's dual value (primal value) draws. Inside a
// reported range the optimum lies on that line (the basis, whatever the new
// solve finds, is still optimal there). Anywhere, also beyond the range,
// it lies on the side convexity gives: in a minimization the optimum is
// convex in a right-hand side, so it never falls below the line of pi_i,
// and concave in a cost, so it never rises above the line of x_j (the other
// way round in a maximization). A dual value, a primal value or a range
// end that is wrong shows in one of the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "data_model.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kNoLimit = 1e20;

struct lin_case {
  const char *name;
  bool maximize;
  const char *set = "netlib";
};
void PrintTo(const lin_case &c, std::ostream *os) { *os << c.name << (c.maximize ? " max" : ""); }

class SensLinearNetlib : public DataModelTest<lin_case> {
 protected:
  void SetUp() override {
    if (!open(GetParam().set, "netlib and kennington")) return;
    int st = 0;
    m = VNTgetnumrows(env, lp);
    n = VNTgetnumcols(env, lp);
    obj.resize(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
    if (GetParam().maximize) {
      std::vector<int> idx(static_cast<size_t>(n));
      std::vector<double> neg(static_cast<size_t>(n));
      for (int j = 0; j < n; ++j) idx[size_t(j)] = j, neg[size_t(j)] = -obj[size_t(j)];
      ASSERT_EQ(VNTchgobj(env, lp, n, idx.data(), neg.data()), 0);
      ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
      obj = neg;
    }
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    x.resize(static_cast<size_t>(n));
    pi.resize(static_cast<size_t>(m));
    rhs.resize(static_cast<size_t>(m));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetpi(env, lp, pi.data(), 0, m - 1), 0);
    ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
    work = VNTcloneprob(env, lp, &st);
    ASSERT_EQ(st, 0);
    // The re-solves: the primal simplex with presolve, from scratch.
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  }
  void TearDown() override {
    if (work) VNTfreeprob(env, &work);
    DataModelTest::TearDown();
  }

  // The optimum of the work copy solved from scratch: +-inf (the
  // minimization's sense: +inf infeasible, -inf unbounded) when it has none.
  double resolve() {
    EXPECT_EQ(VNTprimopt(env, work), 0);
    const int stat = VNTgetstat(env, work);
    const double s = GetParam().maximize ? -1.0 : 1.0;
    if (stat == VNT_STAT_INFEASIBLE) return s * INFINITY;
    if (stat == VNT_STAT_UNBOUNDED) return -s * INFINITY;
    if (stat == VNT_STAT_INForUNBD) return NAN;
    EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
    double v = 0;
    EXPECT_EQ(VNTgetobjval(env, work, &v), 0);
    return v;
  }

  // Moves one datum from v to points inside and beyond its range [lo, hi]
  // and compares each optimum with z + slope (t - v). `above`: the optimum
  // lies on or above the line (convex), else on or below it (concave).
  template <class Set>
  void probe(const std::string &what, double v, double lo, double hi, double slope, bool above, Set set) {
    const double ends[2] = {lo, hi};
    for (int side = 0; side < 2; ++side) {
      const double dir = side ? 1.0 : -1.0;
      const bool open = ends[side] <= -kNoLimit || ends[side] >= kNoLimit;
      const double reach = open ? 10.0 * (1.0 + std::fabs(v)) : std::fabs(ends[side] - v);
      if (reach <= 1e-9 * (1.0 + std::fabs(v))) continue;  // no room on this side
      for (double f : {0.5, 0.99, 1.5}) {
        if (open && f > 1) continue;
        const double t = v + dir * f * reach, line = z + slope * (t - v);
        set(t);
        const double got = resolve();
        set(v);
        if (std::isnan(got)) continue;
        const double tol = 1e-7 * std::max({1.0, std::fabs(z), std::fabs(line)});
        const std::string at = what + " at " + std::to_string(t) + " (value " + std::to_string(v) + ", range [" +
                               std::to_string(lo) + ", " + std::to_string(hi) + "])";
        if (f < 1) {
          EXPECT_NEAR(got, line, tol) << at << ": inside the range the optimum is linear";
        } else if (above) {
          EXPECT_GE(got, line - tol) << at << ": below the line of the slope " << slope;
        } else {
          EXPECT_LE(got, line + tol) << at << ": above the line of the slope " << slope;
        }
        ++checked;
      }
    }
  }

  // At most 15 indices out of count, spread over the whole range.
  static std::vector<int> sample(int count) {
    std::vector<int> s;
    const int step = std::max(1, count / 15);
    for (int k = 0; k < count; k += step) s.push_back(k);
    return s;
  }

  VNTLPptr work = nullptr;
  int m = 0, n = 0, checked = 0;
  double z = 0;
  std::vector<double> x, pi, rhs, obj;
};

TEST_P(SensLinearNetlib, RightHandSides) {
  std::vector<double> lo(static_cast<size_t>(m)), hi(static_cast<size_t>(m));
  ASSERT_EQ(VNTrhssa(env, lp, 0, m - 1, lo.data(), hi.data()), 0);
  for (int i : sample(m))
    probe("rhs of row " + std::to_string(i), rhs[size_t(i)], lo[size_t(i)], hi[size_t(i)], pi[size_t(i)],
          !GetParam().maximize, [&](double t) { ASSERT_EQ(VNTchgrhs(env, work, 1, &i, &t), 0); });
  EXPECT_GT(checked, 0);
}

TEST_P(SensLinearNetlib, Costs) {
  std::vector<double> lo(static_cast<size_t>(n)), hi(static_cast<size_t>(n));
  ASSERT_EQ(VNTobjsa(env, lp, 0, n - 1, lo.data(), hi.data()), 0);
  for (int j : sample(n))
    probe("cost of column " + std::to_string(j), obj[size_t(j)], lo[size_t(j)], hi[size_t(j)], x[size_t(j)],
          GetParam().maximize, [&](double t) { ASSERT_EQ(VNTchgobj(env, work, 1, &j, &t), 0); });
  EXPECT_GT(checked, 0);
}

std::vector<lin_case> lin_cases() {
  std::vector<lin_case> t;
  for (const char *name : {"afiro", "sc50a", "sc105", "adlittle", "blend", "share1b", "share2b", "kb2", "scagr7",
                           "stocfor1", "israel", "brandy", "e226", "boeing1", "lotfi", "bore3d", "capri",
                           "recipe", "vtpbase", "agg", "scorpion", "degen2"})
    t.push_back({name, false});
  for (const char *name : {"afiro", "sc50a", "blend", "boeing1"}) t.push_back({name, true});
  t.push_back({"ken-07", false, "kennington"});
  return t;
}
INSTANTIATE_TEST_SUITE_P(Netlib, SensLinearNetlib, ::testing::ValuesIn(lin_cases()),
                         [](const ::testing::TestParamInfo<lin_case> &i) {
                           std::string s = std::string(i.param.name) + (i.param.maximize ? "_max" : "");
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s;
                         });

}  // namespace
