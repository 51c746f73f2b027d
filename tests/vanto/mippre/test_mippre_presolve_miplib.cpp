// VNTpresolve on the MIPLIB instances of the shared data sets: status 0,
// the LP relaxation of the reduced problem never better than the optimum
// on record (1e-6 relative), and a second run gives the same sizes and
// ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "base/param.h"
#include "data_model.h"
#include "base/env.h"
#include "base/util_detclock.h"
#include "optimal_tsv.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

std::vector<optimal_row> miplib_rows() {
  std::vector<optimal_row> out;
  const std::string dir = vanto_data_dir();
  if (dir.empty()) return out;
  for (const optimal_row &row : read_optimal_tsv(dir))
    if (row.set == "miplib") out.push_back(row);
  return out;
}

class MipPresolveMiplib : public ::testing::TestWithParam<optimal_row> {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SIMDISPLAY, 0), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
  }
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    VNTcloseVANTO(&env);
  }
  // The instance of the test into lp.
  void read_model() { read_data_model(env, GetParam(), &lp); }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

struct sizes {
  int rows = -1, cols = -1, nz = -1, ints = -1;
  uint64_t ticks = 0;
  bool operator==(const sizes &) const = default;
};

TEST_P(MipPresolveMiplib, ReducedRelaxationKeepsTheOptimum) {
  const optimal_row &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(read_model());
  sizes run[2];
  for (sizes &s : run) {
    ASSERT_EQ(VNTfreepresolve(env, lp), 0);
    const uint64_t t0 = env_clock(env)->count;
    ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
    s.ticks = env_clock(env)->count - t0;
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    if (red) {
      s.rows = VNTgetnumrows(env, red);
      s.cols = VNTgetnumcols(env, red);
      s.nz = VNTgetnumnz(env, red);
      s.ints = VNTgetnumint(env, red) + VNTgetnumbin(env, red);
    }
  }
  EXPECT_EQ(run[0], run[1]);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  if (!red) return;  // solved by presolve
  // The relaxation of a copy of the reduced problem.
  int st = 0;
  VNTLPptr relax = VNTcloneprob(env, red, &st);
  ASSERT_NE(relax, nullptr);
  ASSERT_EQ(VNTchgprobtype(env, relax, VNTPROB_LP), 0);
  ASSERT_EQ(VNTlpopt(env, relax), 0);
  const int stat = VNTgetstat(env, relax);
  double obj = 0;
  ASSERT_EQ(VNTgetobjval(env, relax, &obj), 0);
  VNTfreeprob(env, &relax);
  ASSERT_EQ(stat, VNT_STAT_OPTIMAL);
  const double opt = c.optimum(), tol = 1e-6 * std::max(1.0, std::fabs(opt));
  if (c.sense == "max") {
    EXPECT_GE(obj, opt - tol);
  } else {
    EXPECT_LE(obj, opt + tol);
  }
}

// The columns presolve reports as passed on unchanged (the map the node
// propagation of general constraints reads) keep their reduced value when
// a point is mapped back: a point of distinct values over the reduced
// columns, uncrushed by VNTuncrushx, has at each such column the value of
// its reduced column. The MIP presolve of the model and the LP presolve of
// its relaxation, each on the whole set.
TEST_P(MipPresolveMiplib, UnchangedColumnsKeepTheirValues) {
  ASSERT_NO_FATAL_FAILURE(read_model());
  const int n = VNTgetnumcols(env, lp);
  for (const bool relaxed : {false, true}) {
    SCOPED_TRACE(relaxed ? "LP presolve of the relaxation" : "MIP presolve");
    if (relaxed) {
      ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
    }
    ASSERT_EQ(VNTfreepresolve(env, lp), 0);
    ASSERT_EQ(VNTpresolve(env, lp, relaxed ? VNT_ALG_PRIMAL : 0), 0);
    VNTCLPptr red = nullptr;
    ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
    if (!red) continue;
    const int nr = VNTgetnumcols(env, red);
    const int32_t *same = nullptr;
    ASSERT_EQ(pre_unchanged_columns(lp->presolve, &same, env_clock(env)), 0);
    std::vector<double> prex(static_cast<size_t>(std::max(nr, 1))), x(static_cast<size_t>(n));
    for (int k = 0; k < nr; ++k) prex[size_t(k)] = 0.5 + 0.25 * double((k * 7919) % 613);
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), prex.data()), 0);
    int kept = 0, wrong = 0;
    for (int j = 0; j < n; ++j) {
      if (same[j] < 0) continue;
      ASSERT_LT(same[j], nr);
      ++kept;
      if (x[size_t(j)] != prex[size_t(same[j])] && wrong++ == 0)
        ADD_FAILURE() << "column " << j << ": " << x[size_t(j)] << " for " << prex[size_t(same[j])];
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(kept, 0);
  }
}

// Presolves lp, solves the reduced problem (or lp when nothing was
// reduced) with VNTmipopt and checks the optimum on record (1e-6) and the
// uncrushed point against the model.
void solve_and_check(VNTENVptr env, VNTLPptr lp, const optimal_row &c) {
  int st = 0;
  const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
  ASSERT_EQ(VNTfreepresolve(env, lp), 0);
  ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
  VNTCLPptr red = nullptr;
  ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
  // Nothing reduced: the model itself is solved.
  VNTLPptr copy = VNTcloneprob(env, red ? red : lp, &st);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1e-7), 0);
  ASSERT_EQ(VNTmipopt(env, copy), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, copy, &z), 0);
  const int nr = VNTgetnumcols(env, copy);
  const size_t nn = static_cast<size_t>(n), mm = static_cast<size_t>(m);
  std::vector<double> y(static_cast<size_t>(std::max(nr, 1))), x(nn);
  ASSERT_EQ(VNTgetx(env, copy, y.data(), 0, nr - 1), 0);
  VNTfreeprob(env, &copy);
  EXPECT_NEAR(z, c.optimum(), 1e-6 * std::max(1.0, std::fabs(c.optimum())));
  // The point mapped back: bounds, integrality, rows and objective.
  if (red) {
    ASSERT_EQ(VNTuncrushx(env, lp, x.data(), y.data()), 0);
  } else {
    x.assign(y.begin(), y.begin() + n);
  }
  std::vector<double> lb(nn), ub(nn), obj(nn), rhs(mm), rng(mm), act(mm);
  std::string ctype(nn, 'C'), sense(mm, 'L');
  ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetobj(env, lp, obj.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
  ASSERT_EQ(VNTgetrhs(env, lp, rhs.data(), 0, m - 1), 0);
  ASSERT_EQ(VNTgetsense(env, lp, sense.data(), 0, m - 1), 0);
  if (sense.find('R') != std::string::npos) {
    ASSERT_EQ(VNTgetrngval(env, lp, rng.data(), 0, m - 1), 0);
  }
  double zx = 0;
  for (int j = 0; j < n; ++j) {
    const size_t k = size_t(j);
    EXPECT_GE(x[k], lb[k] - 1e-6) << j;
    EXPECT_LE(x[k], ub[k] + 1e-6) << j;
    if (ctype[k] != 'C') {
      EXPECT_LE(std::fabs(x[k] - std::round(x[k])), 1e-5) << j;
    }
    zx += obj[k] * x[k];
    int cnt = 0, beg = 0, surplus = 0;
    VNTgetcols(env, lp, &cnt, &beg, nullptr, nullptr, 0, &surplus, j, j);
    std::vector<int> ind(size_t(std::max(-surplus, 1)));
    std::vector<double> val(size_t(std::max(-surplus, 1)));
    ASSERT_EQ(VNTgetcols(env, lp, &cnt, &beg, ind.data(), val.data(), -surplus, &surplus, j, j), 0);
    for (int q = 0; q < cnt; ++q) act[size_t(ind[size_t(q)])] += val[size_t(q)] * x[k];
  }
  EXPECT_NEAR(zx, c.optimum(), 1e-6 * std::max(1.0, std::fabs(c.optimum())));
  for (int i = 0; i < m; ++i) {
    const size_t k = size_t(i);
    const double tol = 1e-6 * (1 + std::fabs(rhs[k]));
    double lo = rhs[k], hi = rhs[k];
    if (sense[k] == 'L') lo = -1e30;
    if (sense[k] == 'G') hi = 1e30;
    if (sense[k] == 'R') {
      lo = std::min(rhs[k], rhs[k] + rng[k]);
      hi = std::max(rhs[k], rhs[k] + rng[k]);
    }
    EXPECT_GE(act[k], lo - tol) << "row " << i;
    EXPECT_LE(act[k], hi + tol) << "row " << i;
  }
}

bool small_instance(const std::string &name) {
  static const char *const small[] = {"p0033", "gr4x6", "stein27", "p0201", "p0282", "egout", "gen", "misc06"};
  return std::find_if(std::begin(small), std::end(small), [&](const char *n) { return name == n; }) != std::end(small);
}

// The optimum of the reduced problem (solved by VNTmipopt) with every row
// reduction on and with each of them off (probing, 1070, too): the
// published optimum within
// 1e-6, and the uncrushed point feasible for the model. Instances that
// solve in a CI-sized time only.
TEST_P(MipPresolveMiplib, OptimaWithEachRowReductionOff) {
  const optimal_row &c = GetParam();
  if (!small_instance(c.name)) GTEST_SKIP() << "solved only for the small instances";
  ASSERT_NO_FATAL_FAILURE(read_model());
  struct Toggle {
    const char *name;
    int param, value;
  } toggles[] = {{"all on", VNT_PARAM_COEREDIND, -1}, {"SPARSIFY_ROWS off", PRM_SPARSIFY_ROWS, 0},   {"DOMINANT_BINARIES off", PRM_DOMINANT_BINARIES, 0},
                 {"DOMINANCE off", PRM_DOMINANCE, 0},               {"COEREDIND 0", VNT_PARAM_COEREDIND, 0},
                 {"CLIQUE_PRESOLVE off", PRM_CLIQUE_PRESOLVE, 0},               {"PROBE_BINARIES off", PRM_PROBE_BINARIES, 0}};
  for (const Toggle &t : toggles) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(VNTsetintparam(env, t.param, t.value), 0);
    solve_and_check(env, lp, c);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(VNTsetintparam(env, t.param, t.param == VNT_PARAM_COEREDIND ? -1 : 1), 0);
  }
}

// The optional reductions, each switched on alone: binary knapsack rows
// (hidden 1059), singleton-column duals (1069), coefficient reduction by
// an auxiliary LP (COEREDIND 3), hydraulic lifting (1092), sparsification
// with fill (1071 at 2). Every instance:
// the reduced relaxation keeps the optimum; the small ones: the optimum of
// the reduced problem and its point mapped back.
struct OptionalSwitch {
  const char *name;
  int param, on, off;
};
constexpr OptionalSwitch k_optional[] = {{"KNAPSACK_COEFS", PRM_KNAPSACK_COEFS, 1, 0},
                                         {"MIP_SINGLETON_STEP", PRM_MIP_SINGLETON_STEP, 1, 0},
                                         {"COEREDIND 3", VNT_PARAM_COEREDIND, 3, -1},
                                         {"HYDRAULIC_LIFTING", PRM_HYDRAULIC_LIFTING, 1, 0},
                                         {"SPARSIFY_ROWS at 2", PRM_SPARSIFY_ROWS, 2, 1}};

TEST_P(MipPresolveMiplib, OptionalReductionsKeepTheOptimum) {
  const optimal_row &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(read_model());
  const bool small = small_instance(c.name);
  for (const OptionalSwitch &o : k_optional) {
    SCOPED_TRACE(o.name);
    ASSERT_EQ(VNTsetintparam(env, o.param, o.on), 0);
    if (small) {
      solve_and_check(env, lp, c);
    } else {
      ASSERT_EQ(VNTfreepresolve(env, lp), 0);
      ASSERT_EQ(VNTpresolve(env, lp, 0), 0);
      VNTCLPptr red = nullptr;
      ASSERT_EQ(VNTgetredlp(env, lp, &red), 0);
      if (red) {
        int st = 0;
        VNTLPptr relax = VNTcloneprob(env, red, &st);
        ASSERT_NE(relax, nullptr);
        ASSERT_EQ(VNTchgprobtype(env, relax, VNTPROB_LP), 0);
        ASSERT_EQ(VNTlpopt(env, relax), 0);
        const int stat = VNTgetstat(env, relax);
        double obj = 0;
        ASSERT_EQ(VNTgetobjval(env, relax, &obj), 0);
        VNTfreeprob(env, &relax);
        ASSERT_EQ(stat, VNT_STAT_OPTIMAL);
        const double opt = c.optimum(), tol = 1e-6 * std::max(1.0, std::fabs(opt));
        if (c.sense == "max") {
          EXPECT_GE(obj, opt - tol);
        } else {
          EXPECT_LE(obj, opt + tol);
        }
      }
    }
    ASSERT_EQ(VNTsetintparam(env, o.param, o.off), 0);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Instances, MipPresolveMiplib, ::testing::ValuesIn(miplib_rows()),
                         [](const ::testing::TestParamInfo<optimal_row> &info) {
                           std::string n = info.param.name;
                           std::replace_if(
                               n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char)ch); }, '_');
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(MipPresolveMiplib);

}  // namespace
