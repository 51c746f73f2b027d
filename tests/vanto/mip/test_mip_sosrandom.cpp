// Small random models with an SOS1 and an SOS2 set over continuous and
// integer members, where rows force members nonzero only in combination or
// through another column's bound. VNTmipopt (presolve on and off, cuts and
// heuristics on and off) is compared with the optimum enumerated over the
// set supports and the integer points, and every returned x is checked
// against the sets, the rows, the bounds and the integrality.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "mip_testutil.h"

namespace {

struct sosmodel {
  std::vector<double> obj, lb, ub;
  std::string ctype;
  std::vector<std::vector<double>> rows;  // dense
  std::string sense;
  std::vector<double> rhs;
  std::vector<int> s1, s2;  // members in weight order
};

// Columns 0..2 form the SOS1, 3..6 the SOS2; column 7 is a continuous y and
// column 8 an integer z, both outside the sets.
sosmodel random_model(uint32_t seed) {
  std::mt19937 rng{seed};
  auto uni = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  sosmodel m;
  const int n = 9;
  m.s1 = {0, 1, 2};
  m.s2 = {3, 4, 5, 6};
  for (int j = 0; j < n; ++j) {
    const bool integer = j == 8 || (j < 7 && uni(0, 2) == 0);
    m.ctype.push_back(integer ? 'I' : 'C');
    m.obj.push_back(uni(-5, 5));
    m.lb.push_back(0);
    m.ub.push_back(integer ? uni(1, 2) : uni(1, 3));
  }
  if (uni(0, 5) == 0) m.lb[size_t(uni(0, 6))] = 1;  // a member nonzero from the start
  if (uni(0, 1)) m.lb[7] = 0.5;                       // y > 0: forces members through the link rows
  auto row = [&](std::vector<double> r, char s, double b) {
    m.rows.push_back(std::move(r));
    m.sense.push_back(s);
    m.rhs.push_back(b);
  };
  auto unit = [&](std::initializer_list<std::pair<int, double>> terms) {
    std::vector<double> r(size_t(n), 0.0);
    for (auto [j, v] : terms) r[size_t(j)] += v;
    return r;
  };
  // Two SOS1 members of which one must be nonzero.
  if (uni(0, 2)) {
    const int a = uni(0, 2), b = (a + uni(1, 2)) % 3;
    row(unit({{a, 1}, {b, 1}}), 'G', 1);
  }
  // Two SOS2 members (possibly non-neighbours) of which one must be nonzero.
  if (uni(0, 2)) {
    const int a = uni(3, 6), b = 3 + (a - 3 + uni(1, 3)) % 4;
    row(unit({{a, 1}, {b, 1}}), 'G', 1);
  }
  // A member bounded below by y or by z: positive only after their bounds.
  for (int k = 0; k < 2; ++k)
    if (uni(0, 1)) row(unit({{uni(0, 6), 1}, {uni(7, 8), -1}}), 'G', 0);
  // z forced up by a row, or y forced by z.
  if (uni(0, 2) == 0) row(unit({{8, 1}}), 'G', 1);
  if (uni(0, 2) == 0) row(unit({{7, 1}, {8, -1}}), 'G', 0);
  // A piecewise link over the SOS2: y = sum k x_k with the weights summing to 1.
  if (uni(0, 2) == 0) {
    row(unit({{3, 1}, {4, 1}, {5, 1}, {6, 1}}), 'E', 1);
    row(unit({{3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, -1}}), 'E', 0);
  }
  // A knapsack over everything.
  std::vector<double> knap(static_cast<size_t>(n));
  for (double &v : knap) v = uni(0, 4);
  row(knap, 'L', uni(4, 12));
  return m;
}

bool sos_ok(const sosmodel &m, const std::vector<double> &x, double tol) {
  std::vector<int> nz1, nz2;
  for (int k = 0; k < 3; ++k)
    if (std::fabs(x[size_t(m.s1[size_t(k)])]) > tol) nz1.push_back(k);
  for (int k = 0; k < 4; ++k)
    if (std::fabs(x[size_t(m.s2[size_t(k)])]) > tol) nz2.push_back(k);
  return nz1.size() <= 1 && (nz2.size() <= 1 || (nz2.size() == 2 && nz2[1] == nz2[0] + 1));
}

class MipSosRandom : public MipEnv {
 protected:
  VNTLPptr build(const sosmodel &m, bool withsets, bool withtypes) {
    int st = 0;
    VNTLPptr p = VNTcreateprob(env, &st, "sosrandom");
    EXPECT_NE(p, nullptr);
    const int n = int(m.obj.size());
    EXPECT_EQ(VNTnewcols(env, p, n, m.obj.data(), m.lb.data(), m.ub.data(), withtypes ? m.ctype.c_str() : nullptr,
                         nullptr), 0);
    for (size_t i = 0; i < m.rows.size(); ++i) {
      std::vector<int> ind;
      std::vector<double> val;
      for (int j = 0; j < n; ++j)
        if (m.rows[i][size_t(j)] != 0) ind.push_back(j), val.push_back(m.rows[i][size_t(j)]);
      const int beg = 0;
      EXPECT_EQ(VNTaddrows(env, p, 0, 1, int(ind.size()), &m.rhs[i], &m.sense[i], &beg, ind.data(), val.data(),
                           nullptr, nullptr), 0);
    }
    if (withsets) {
      const int beg[2] = {0, 3};
      std::vector<int> ind = m.s1;
      ind.insert(ind.end(), m.s2.begin(), m.s2.end());
      const double wt[7] = {1, 2, 3, 1, 2, 3, 4};
      EXPECT_EQ(VNTaddsos(env, p, 2, 7, "12", beg, ind.data(), wt, nullptr), 0);
    }
    return p;
  }

  // The optimum over every SOS1 member and SOS2 pair of neighbours allowed
  // nonzero, and every integer point of the columns left free; +inf when
  // no support is feasible.
  double brute_force(const sosmodel &m) {
    VNTLPptr sub = build(m, false, false);
    const int n = int(m.obj.size());
    double best = INFINITY;
    for (int a = 0; a < 3; ++a)
      for (int w = 0; w < 3; ++w) {
        std::vector<double> lo = m.lb, hi = m.ub;
        bool possible = true;
        for (int k = 0; k < 3; ++k)
          if (k != a) possible &= lo[size_t(m.s1[size_t(k)])] <= 0, hi[size_t(m.s1[size_t(k)])] = 0;
        for (int k = 0; k < 4; ++k)
          if (k != w && k != w + 1) possible &= lo[size_t(m.s2[size_t(k)])] <= 0, hi[size_t(m.s2[size_t(k)])] = 0;
        if (!possible) continue;
        std::vector<int> ints;
        for (int j = 0; j < n; ++j)
          if (m.ctype[size_t(j)] == 'I' && hi[size_t(j)] > 0) ints.push_back(j);
        std::function<void(size_t)> walk = [&](size_t d) {
          if (d < ints.size()) {
            const int j = ints[d];
            const double l = m.lb[size_t(j)], u = m.ub[size_t(j)];
            for (double v = std::ceil(l); v <= u; v += 1) {
              lo[size_t(j)] = hi[size_t(j)] = v;
              walk(d + 1);
            }
            lo[size_t(j)] = l, hi[size_t(j)] = u;
            return;
          }
          std::vector<int> idx;
          std::vector<char> lu;
          std::vector<double> bd;
          for (int j = 0; j < n; ++j) {
            idx.insert(idx.end(), {j, j});
            lu.insert(lu.end(), {'L', 'U'});
            bd.insert(bd.end(), {lo[size_t(j)], hi[size_t(j)]});
          }
          ASSERT_EQ(VNTchgbds(env, sub, int(idx.size()), idx.data(), lu.data(), bd.data()), 0);
          ASSERT_EQ(VNTlpopt(env, sub), 0);
          if (VNTgetstat(env, sub) != VNT_STAT_OPTIMAL) return;
          double z = 0;
          ASSERT_EQ(VNTgetobjval(env, sub, &z), 0);
          best = std::min(best, z);
        };
        walk(0);
      }
    VNTfreeprob(env, &sub);
    return best;
  }

  void check_point(const sosmodel &m, const std::vector<double> &x, double z) {
    const double tol = 1e-6;
    double obj = 0;
    for (size_t j = 0; j < x.size(); ++j) {
      EXPECT_GE(x[j], m.lb[j] - tol) << "column " << j;
      EXPECT_LE(x[j], m.ub[j] + tol) << "column " << j;
      if (m.ctype[j] == 'I') {
        EXPECT_NEAR(x[j], std::round(x[j]), tol) << "column " << j;
      }
      obj += m.obj[j] * x[j];
    }
    EXPECT_NEAR(obj, z, 1e-6 * (1 + std::fabs(z)));
    for (size_t i = 0; i < m.rows.size(); ++i) {
      double act = 0;
      for (size_t j = 0; j < x.size(); ++j) act += m.rows[i][j] * x[j];
      if (m.sense[i] != 'L') {
        EXPECT_GE(act, m.rhs[i] - tol) << "row " << i;
      }
      if (m.sense[i] != 'G') {
        EXPECT_LE(act, m.rhs[i] + tol) << "row " << i;
      }
    }
    EXPECT_TRUE(sos_ok(m, x, tol)) << "the sets are violated";
  }

  int feasible = 0, infeasible = 0;

  void solve_and_compare(uint32_t seed) {
    const sosmodel m = random_model(seed);
    const double best = brute_force(m);
    ++(std::isinf(best) ? infeasible : feasible);
    for (int config = 0; config < 8; ++config) {
      const int preind = config & 1;
      const bool cuts = config & 2, heur = config & 4;
      SCOPED_TRACE(testing::Message() << "seed " << seed << " preind " << preind << " cuts " << cuts << " heur "
                                      << heur);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPDISPLAY, 0), 0);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 20000), 0);  // a runaway search fails, not hangs
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, preind), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, cuts ? 0 : -1), 0);
      ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_HEURFREQ, heur ? 0 : -1), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.0), 0);
      ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPAGAP, 1e-9), 0);
      if (lp) VNTfreeprob(env, &lp);
      lp = build(m, true, true);
      ASSERT_EQ(VNTmipopt(env, lp), 0);
      const int stat = VNTgetstat(env, lp);
      if (std::isinf(best)) {
        EXPECT_TRUE(stat == VNTMIP_INFEASIBLE || stat == VNTMIP_INForUNBD) << "status " << stat;
        continue;
      }
      ASSERT_TRUE(stat == VNTMIP_OPTIMAL || stat == VNTMIP_OPTIMAL_TOL) << "status " << stat << " optimum " << best;
      double z = 0;
      ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_NEAR(z, best, 1e-6 * (1 + std::fabs(best)));
      std::vector<double> x(m.obj.size());
      ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, int(x.size()) - 1), 0);
      check_point(m, x, z);
    }
  }
};

TEST_F(MipSosRandom, AgreesWithEnumeration) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    ASSERT_NO_FATAL_FAILURE(solve_and_compare(seed));
    if (HasFailure()) break;
  }
  // Both outcomes occur among the seeds.
  EXPECT_GT(feasible, 5);
  EXPECT_GT(infeasible, 5);
}

// Seed 89: y >= 0.5 lifts an integer SOS1 member and an integer SOS2
// member to 1 through the link rows. Without presolve, cuts and heuristics
// the SOS child that fixes the lifted member to zero has crossed bounds; it
// must be closed as infeasible, not solved into the parent's point (which
// repeated the same split until the node limit).
TEST_F(MipSosRandom, MemberLiftedByALinkedColumn) { solve_and_compare(89); }

}  // namespace
