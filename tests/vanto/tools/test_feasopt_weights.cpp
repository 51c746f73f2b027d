// FeasOpt (sum measure) on the infeasible netlib LPs with unequal
// preferences on the rows, both ends of ranged rows and the column bounds
// (some bounds not relaxable), checked without the library's own measures:
// the file is read a second time by the test's own MPS reader, the
// violations of the returned point are measured on it, and
//  - items with preference 0 are not violated,
//  - the weighted sum of the violations is the objective reported, and it
//    is the optimum of the elastic LP the test builds (a column of cost
//    1/preference per relaxable row end; a bound relaxed through a row
//    x + r >= lb, x - r <= ub with the bound freed),
//  - the model with every violated item moved out by its violation is
//    feasible (solved again as a new problem).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data_model.h"
#include "feasopt_test_util.h"
#include "mip_check.h"
#include "test_data_dir.h"

namespace {

using namespace feasopt_test;

constexpr double kInfBound = 1e20;

// Preferences cycling over the items; 0 keeps an item.
double row_pref(int i) { return (const double[]){1.0, 2.0, 0.5}[i % 3]; }
double lb_pref(int j) { return (const double[]){1.0, 0.0, 4.0}[j % 3]; }
double ub_pref(int j) { return (const double[]){0.25, 1.0, 0.0}[j % 3]; }

// The optimum of the elastic LP of lp under the preferences above, or NAN
// when it is infeasible (no relaxation exists).
double elastic_weighted(VNTENVptr env, VNTLPptr orig, const mps_model &file) {
  int st = 0;
  VNTLPptr lp = VNTcloneprob(env, orig, &st);
  EXPECT_EQ(st, 0);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  std::vector<double> lb(sz(n)), ub(sz(n));
  EXPECT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  EXPECT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  std::vector<int> all(sz(n));
  for (int j = 0; j < n; ++j) all[sz(j)] = j;
  std::vector<double> zero(sz(n), 0.0);
  EXPECT_EQ(VNTchgobj(env, lp, n, all.data(), zero.data()), 0);
  EXPECT_EQ(VNTchgobjsen(env, lp, VNT_MIN), 0);
  // Row ends: +1 relaxes the lower end, -1 the upper end.
  std::vector<int> beg, ind;
  std::vector<double> val, cost;
  for (int i = 0; i < m; ++i) {
    for (int s : {1, -1}) {
      const double end = s > 0 ? file.rlo[sz(i)] : file.rhi[sz(i)];
      if (!std::isfinite(end)) continue;
      beg.push_back(int(ind.size()));
      ind.push_back(i);
      val.push_back(s);
      cost.push_back(1.0 / row_pref(i));
    }
  }
  std::vector<double> lo(beg.size(), 0.0), hi(beg.size(), kInfBound);
  EXPECT_EQ(VNTaddcols(env, lp, int(beg.size()), int(ind.size()), cost.data(), beg.data(), ind.data(), val.data(),
                       lo.data(), hi.data(), nullptr), 0);
  // Bounds: a column r of cost 1/preference and a row per relaxed bound.
  for (int j = 0; j < n; ++j)
    for (char which : {'L', 'U'}) {
      const double p = which == 'L' ? lb_pref(j) : ub_pref(j), b = which == 'L' ? lb[sz(j)] : ub[sz(j)];
      if (p <= 0 || std::fabs(b) >= kInfBound) continue;
      const double c = 1.0 / p, zlo = 0, zhi = kInfBound, freed = which == 'L' ? -kInfBound : kInfBound;
      const int r = VNTgetnumcols(env, lp), zb = 0;
      EXPECT_EQ(VNTnewcols(env, lp, 1, &c, &zlo, &zhi, nullptr, nullptr), 0);
      const int cols[2] = {j, r};
      const double coef[2] = {1.0, which == 'L' ? 1.0 : -1.0};
      const char sense = which == 'L' ? 'G' : 'L';
      EXPECT_EQ(VNTaddrows(env, lp, 0, 1, 2, &b, &sense, &zb, cols, coef, nullptr, nullptr), 0);
      EXPECT_EQ(VNTchgbds(env, lp, 1, &j, &which, &freed), 0);
    }
  EXPECT_EQ(VNTlpopt(env, lp), 0);
  double v = NAN;
  const int stat = VNTgetstat(env, lp);
  if (stat == VNT_STAT_OPTIMAL) {
    EXPECT_EQ(VNTgetobjval(env, lp, &v), 0);
  } else {
    EXPECT_TRUE(stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_INForUNBD) << "elastic LP status " << stat;
  }
  VNTfreeprob(env, &lp);
  return v;
}

class FeasoptWeightsNetlib : public ::testing::TestWithParam<const char *> {};

TEST_P(FeasoptWeightsNetlib, RelaxationIsMinimalAndMakesTheModelFeasible) {
  const std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "netlib-infeas data not found (VANTO_DATA_DIR)";
  const std::string path = dir + "/netlib-infeas/" + GetParam() + ".mps";
  const mps_model file = mps_read(path);
  ASSERT_TRUE(file.error.empty()) << file.error;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  VNTLPptr lp = VNTcreateprob(env, &st, GetParam());
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  ASSERT_EQ(m, int(file.rowname.size()));
  ASSERT_EQ(n, int(file.colname.size()));
  std::vector<std::string> names;
  read_column_names(env, lp, &names);
  for (int j = 0; j < n; ++j) ASSERT_EQ(names[sz(j)], file.colname[sz(j)]) << "the columns in file order";
  const double want = elastic_weighted(env, lp, file);

  std::vector<double> rowpref(sz(m)), lbpref(sz(n)), ubpref(sz(n));
  for (int i = 0; i < m; ++i) rowpref[sz(i)] = row_pref(i);
  for (int j = 0; j < n; ++j) lbpref[sz(j)] = lb_pref(j), ubpref[sz(j)] = ub_pref(j);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FEASOPTMODE, 0), 0);
  ASSERT_EQ(VNTfeasopt(env, lp, rowpref.data(), rowpref.data(), lbpref.data(), ubpref.data()), 0);
  const int stat = VNTgetstat(env, lp);
  if (std::isnan(want)) {
    // No relaxation under these preferences: the status of the failed solve.
    EXPECT_NE(stat, VNT_STAT_FEASIBLE_RELAXED_SUM);
    EXPECT_NE(stat, VNT_STAT_FEASIBLE);
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
    return;
  }
  if (stat == VNT_STAT_FEASIBLE) {
    // Infeasible only within the tolerances: the unrelaxed model passed.
    EXPECT_LE(want, 1e-6 * n);
    VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
    return;
  }
  ASSERT_EQ(stat, VNT_STAT_FEASIBLE_RELAXED_SUM);
  double reported = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &reported), 0);
  // Both optima are held to the feasibility tolerance only: on vol1 the
  // two differ by 6.5e-6 (3.8e-4 relative), well within the tolerance of
  // its rows' violations.
  EXPECT_NEAR(reported, want, 1e-6 * std::max(1.0, want) + violation_tolerance(env, lp))
      << "reported " << reported << ", elastic LP " << want;
  const std::vector<double> x = get_x(env, lp);

  // The violations on the file's own data, and the relaxed data.
  std::vector<double> rlo = file.rlo, rhi = file.rhi, lo = file.lb, hi = file.ub;
  double sum = 0, kept = 0;
  auto relax = [&](double viol, double pref, double side, double *moved, double dir) {
    if (viol <= 0) return;
    if (pref > 0) {
      sum += viol / pref;
      *moved = side + dir * (viol + 1e-9 * (1 + std::fabs(side)));
    } else {
      kept = std::max(kept, viol / (1 + std::fabs(side)));
    }
  };
  for (int i = 0; i < m; ++i) {
    long double a = 0;
    for (const auto &[j, v] : file.rowcoef[sz(i)]) a += (long double)v * x[sz(j)];
    const double act = double(a);
    relax(file.rlo[sz(i)] - act, rowpref[sz(i)], file.rlo[sz(i)], &rlo[sz(i)], -1);
    relax(act - file.rhi[sz(i)], rowpref[sz(i)], file.rhi[sz(i)], &rhi[sz(i)], 1);
  }
  for (int j = 0; j < n; ++j) {
    relax(file.lb[sz(j)] - x[sz(j)], lbpref[sz(j)], file.lb[sz(j)], &lo[sz(j)], -1);
    relax(x[sz(j)] - file.ub[sz(j)], ubpref[sz(j)], file.ub[sz(j)], &hi[sz(j)], 1);
  }
  EXPECT_LE(kept, 1e-6) << "an item of preference 0 is violated";
  EXPECT_NEAR(sum, reported, 1e-6 * std::max(1.0, reported) + violation_tolerance(env, lp))
      << "the weighted violation of the point";

  // The model with the relaxed data, as a new problem: feasible.
  VNTLPptr relaxed = VNTcreateprob(env, &st, "relaxed");
  std::vector<double> rhs(sz(m)), rng(sz(m), 0.0), l(sz(n)), u(sz(n));
  std::vector<char> sense(sz(m));
  for (int i = 0; i < m; ++i) {
    const double a = rlo[sz(i)], b = rhi[sz(i)];
    if (std::isfinite(a) && std::isfinite(b)) sense[sz(i)] = 'R', rhs[sz(i)] = a, rng[sz(i)] = b - a;
    else if (std::isfinite(a)) sense[sz(i)] = 'G', rhs[sz(i)] = a;
    else if (std::isfinite(b)) sense[sz(i)] = 'L', rhs[sz(i)] = b;
    else sense[sz(i)] = 'L', rhs[sz(i)] = kInfBound;
  }
  for (int j = 0; j < n; ++j) {
    l[sz(j)] = std::isfinite(lo[sz(j)]) ? lo[sz(j)] : -kInfBound;
    u[sz(j)] = std::isfinite(hi[sz(j)]) ? hi[sz(j)] : kInfBound;
  }
  std::vector<int> rbeg, rind;
  std::vector<double> rval;
  for (int i = 0; i < m; ++i) {
    rbeg.push_back(int(rind.size()));
    for (const auto &[j, v] : file.rowcoef[sz(i)]) rind.push_back(j), rval.push_back(v);
  }
  std::vector<double> zero(sz(n), 0.0);
  ASSERT_EQ(VNTnewcols(env, relaxed, n, zero.data(), l.data(), u.data(), nullptr, nullptr), 0);
  ASSERT_EQ(VNTaddrows(env, relaxed, 0, m, int(rind.size()), rhs.data(), sense.data(), rbeg.data(), rind.data(),
                       rval.data(), nullptr, nullptr), 0);
  std::vector<int> ranged;
  std::vector<double> rv;
  for (int i = 0; i < m; ++i)
    if (sense[sz(i)] == 'R') ranged.push_back(i), rv.push_back(rng[sz(i)]);
  if (!ranged.empty()) {
    ASSERT_EQ(VNTchgrngval(env, relaxed, int(ranged.size()), ranged.data(), rv.data()), 0);
  }
  ASSERT_EQ(VNTlpopt(env, relaxed), 0);
  EXPECT_EQ(VNTgetstat(env, relaxed), VNT_STAT_OPTIMAL) << "the relaxed model is feasible";
  VNTfreeprob(env, &relaxed);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

// The test's reader keeps only the first named RHS, RANGES and BOUNDS set,
// as the library's reader does (greenbea carries a second bound set that
// fixes columns elsewhere).
TEST(MpsCheckReader, OnlyTheFirstNamedSetCounts) {
  const std::string path = ::testing::TempDir() + "two_sets_" + std::to_string(getpid()) + ".mps";
  {
    std::ofstream out(path);
    out << "NAME          TWOSETS\n"
           "ROWS\n N  obj\n L  r1\n G  r2\n"
           "COLUMNS\n    x  obj  1  r1  1\n    x  r2  1\n    y  obj  1  r1  1\n"
           "RHS\n    RHS1  r1  4  r2  1\n    RHS2  r1  9\n"
           "RANGES\n    RNG1  r1  2\n    RNG2  r1  5\n"
           "BOUNDS\n UP BND1  x  3\n FR BND1  y\n FX BND2  x  7\n UP BND2  y  1\n"
           "ENDATA\n";
  }
  const mps_model file = mps_read(path);
  ASSERT_TRUE(file.error.empty()) << file.error;
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  VNTLPptr lp = VNTcreateprob(env, &st, "two_sets");
  ASSERT_EQ(VNTreadcopyprob(env, lp, path.c_str(), nullptr), 0);
  std::remove(path.c_str());
  double lb[2], ub[2], rhs[2];
  ASSERT_EQ(VNTgetlb(env, lp, lb, 0, 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub, 0, 1), 0);
  ASSERT_EQ(VNTgetrhs(env, lp, rhs, 0, 1), 0);
  const double inf = INFINITY;
  EXPECT_EQ(file.lb, (std::vector<double>{0, -inf}));
  EXPECT_EQ(file.ub, (std::vector<double>{3, inf}));
  EXPECT_EQ(file.rlo, (std::vector<double>{2, 1}));
  EXPECT_EQ(file.rhi, (std::vector<double>{4, inf}));
  // The library's reader reads the same.
  EXPECT_EQ(lb[0], 0);
  EXPECT_LE(lb[1], -kInfBound);
  EXPECT_EQ(ub[0], 3);
  EXPECT_GE(ub[1], kInfBound);
  EXPECT_EQ(rhs[0], 4);
  EXPECT_EQ(rhs[1], 1);
  VNTfreeprob(env, &lp);
  VNTcloseVANTO(&env);
}

INSTANTIATE_TEST_SUITE_P(All, FeasoptWeightsNetlib,
                         ::testing::Values("itest2", "itest6", "galenet", "bgprtr", "woodinfe", "forest6", "klein1",
                                           "ex73a", "ex72a", "box1", "bgdbg1", "refinery", "qual", "vol1",
                                           "chemcom", "bgetam", "reactor", "klein2", "mondou2", "pang",
                                           "pilot4i", "infc1", "ceria3d", "greenbea", "bgindy", "gosh", "infc2"));

}  // namespace
