// Slack-based rounding: which fractional basic binaries are rounded (the
// exact slack limits in both directions, equality and ranged rows, nonzero
// costs), with scaled data too; and on generated LPs that every call keeps
// the objective, the bounds of entry, the parameters and an optimal LP.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "mip/mip_slackround.h"
#include "mip_testutil.h"
#include "optimal_tsv.h"
#include "test_data_dir.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "vanto/vanto_params.h"

namespace {

class SlackRound : public MipEnv {
 protected:
  // Rows given densely; rng holds the range of 'R' rows (0 elsewhere).
  void build(const std::vector<double> &obj, const std::vector<double> &lb, const std::vector<double> &ub,
             const std::vector<std::vector<double>> &rows, const std::string &senses, const std::vector<double> &rhs,
             const std::vector<double> &rng = {}) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "round");
    ASSERT_EQ(st, 0);
    const int n = int(obj.size());
    ASSERT_EQ(VNTnewcols(env, lp, n, obj.data(), lb.data(), ub.data(), nullptr, nullptr), 0);
    ASSERT_NO_FATAL_FAILURE(add_dense_rows(rows, senses, rhs));
    for (size_t i = 0; i < rows.size(); ++i)
      if (senses[i] == 'R') {
        const int r = int(i);
        ASSERT_EQ(VNTchgrngval(env, lp, 1, &r, &rng[i]), 0);
      }
  }
  std::vector<double> x() {
    std::vector<double> v(size_t(VNTgetnumcols(env, lp)));
    EXPECT_EQ(VNTgetx(env, lp, v.data(), 0, int(v.size()) - 1), 0);
    return v;
  }
  double obj() {
    double z = 0;
    EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
    return z;
  }
  std::vector<double> bounds() {
    const int n = VNTgetnumcols(env, lp);
    std::vector<double> b(size_t(2 * n));
    EXPECT_EQ(VNTgetlb(env, lp, b.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetub(env, lp, b.data() + n, 0, n - 1), 0);
    return b;
  }
  std::vector<int> basis() {
    std::vector<int> b(size_t(VNTgetnumcols(env, lp) + VNTgetnumrows(env, lp)));
    EXPECT_EQ(VNTgetbase(env, lp, b.data(), b.data() + VNTgetnumcols(env, lp)), 0);
    return b;
  }
  // Rounds and checks what every call keeps: result 0, an optimal LP with
  // the objective and the bounds of entry, ADVIND and LPMETHOD of entry.
  void round_keeping(const std::string &types) {
    const double z0 = obj();
    const std::vector<double> b0 = bounds();
    const int advind = env->gen->ADVIND, method = env->gen->LPMETHOD;
    ASSERT_EQ(mipbr_slack_rounding(env, lp, types.c_str(), 1e-6), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    EXPECT_NEAR(obj(), z0, 1e-9 * (1 + std::fabs(z0)));
    EXPECT_EQ(bounds(), b0);
    EXPECT_EQ(env->gen->ADVIND, advind);
    EXPECT_EQ(env->gen->LPMETHOD, method);
  }
};

// y (binary, cost 0) sits basic at 0.5 in a tight forcing row F; a second
// row T holds t * y. "up": F is y + w >= 0.5 with w of cost 1, so F lets y
// go up only; "down": F is y + w <= 1 with w in [0, 0.5] of cost -1, so F
// lets y go down only. k scales both rows (the LP is then scaled).
struct RoundCase {
  const char *name;
  bool up;
  char tsense;
  double t, trhs, trng;
  double ycost;
  double expect;  // value of y after the rounding
};

const RoundCase kCases[] = {
    {"UpExactSlack", true, 'L', 2, 2, 0, 0, 1.0},
    {"UpSlackShort", true, 'L', 2, 2 - 1e-7, 0, 0, 0.5},
    {"DownExactSlack", false, 'L', -2, 0, 0, 0, 0.0},
    {"DownSlackShort", false, 'L', -2, -1e-7, 0, 0, 0.5},
    {"UpThroughGreaterRow", true, 'G', -2, -2, 0, 0, 1.0},
    {"UpBlockedByGreaterRow", true, 'G', -2, -2 + 1e-7, 0, 0, 0.5},
    {"EqualityRow", true, 'E', 2, 1, 0, 0, 0.5},
    // -2 <= -2 y <= 0 would be met by y = 0 and refused by y = 1, which a
    // slack read as for an 'L' row allows: ranged rows are not rounded.
    {"RangedRow", true, 'R', -2, -2, 2, 0, 0.5},
    {"NonzeroCost", true, 'L', 2, 4, 0, 1, 0.5},
};

class SlackRoundCases : public SlackRound, public ::testing::WithParamInterface<std::tuple<RoundCase, double>> {};

TEST_P(SlackRoundCases, RoundsWhereTheSlacksAllow) {
  const RoundCase &c = std::get<0>(GetParam());
  const double k = std::get<1>(GetParam());
  // Columns y, w, z; z (cost 1000, at 0) holds the rows' largest entries,
  // so that scaling gives the column of y a factor of its own.
  const double kz = k * k;
  if (c.up)
    build({c.ycost, 1, 1000}, {0, 0, 0}, {1, 10, 10}, {{k, 1, kz}, {k * c.t, 0, kz}}, std::string("G") + c.tsense,
          {0.5 * k, k * c.trhs}, {0, k * c.trng});
  else
    build({c.ycost, -1, 1000}, {0, 0, 0}, {1, 0.5, 10}, {{k, k, kz}, {k * c.t, 0, kz}},
          std::string("L") + c.tsense, {k, k * c.trhs}, {0, k * c.trng});
  // y basic, w at its bound, z at 0, F's slack at its bound, T's slack
  // basic (for an equality row T, F's slack is basic instead).
  std::vector<int> cs{VNT_BASIC, c.up ? VNT_AT_LOWER : VNT_AT_UPPER, VNT_AT_LOWER};
  std::vector<int> rs{VNT_AT_LOWER, VNT_BASIC};
  if (c.tsense == 'E') rs = {VNT_BASIC, VNT_AT_LOWER};
  ASSERT_EQ(VNTcopybase(env, lp, cs.data(), rs.data()), 0);
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_NEAR(x()[0], 0.5, 1e-12);
  ASSERT_EQ(basis()[0], VNT_BASIC);
  // A pivoting call leaves solution method 10, which stays unless the
  // rounding ends with a re-solve.
  int feasible = 0;
  ASSERT_EQ(VNTchecksoln(env, lp, &feasible), 0);
  ASSERT_EQ(feasible, 1);
  const std::vector<int> b0 = basis();
  round_keeping("BCC");
  EXPECT_EQ(lp->soln->method, 10) << "the pivots alone give an optimal basis";
  EXPECT_NEAR(x()[0], c.expect, 1e-9);
  if (c.expect == 0.5) {
    EXPECT_EQ(basis(), b0) << "an LP without a rounding keeps its basis";
  } else {
    EXPECT_NE(basis()[0], VNT_BASIC) << "the rounded column left the basis";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SlackRoundCases, ::testing::Combine(::testing::ValuesIn(kCases),
                                                                     ::testing::Values(1.0, 1000.0)),
                         [](const auto &info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == 1.0 ? "" : "Scaled");
                         });

TEST_F(SlackRound, LeavesAnLpWithoutSimplexSolutionAlone) {
  build({0, 1}, {0, 0}, {1, 10}, {{1, 1}}, "G", {0.5});
  EXPECT_EQ(mipbr_slack_rounding(env, lp, "BC", 1e-6), 0);
  EXPECT_EQ(VNTgetstat(env, lp), 0);
}

// Generated LPs: covering rows sum a y + w >= b with w of cost 1, rows
// x - sum c y <= 0 with x of cost -1, a budget sum y <= B; the binaries y
// cost nothing, so many sit basic and fractional. The solution comes from
// the dual simplex, then a pivoting call (solution method 10), so that a
// re-solve must not take LPMETHOD 10.
TEST_F(SlackRound, GeneratedLpsKeepObjectiveAndBoundsAndRoundBinaries) {
  int before = 0, after = 0, resolved = 0;
  for (int seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    std::uniform_real_distribution<double> u(0, 1);
    const int ny = 6 + seed % 9, nc = 2 + seed % 4, nx = 1 + seed % 3;
    const int n = ny + nc + nx;
    std::vector<double> obj(size_t(n), 0), lb(size_t(n), 0), ub(size_t(n), 1);
    std::vector<std::vector<double>> rows;
    std::string senses;
    std::vector<double> rhs;
    for (int i = 0; i < nc; ++i) {
      std::vector<double> r(size_t(n), 0);
      double sum = 0;
      for (int j = 0; j < ny; ++j)
        if (u(rng) < 0.45) sum += r[size_t(j)] = double(1 + int(u(rng) * 3));
      r[size_t(ny + i)] = 1;
      obj[size_t(ny + i)] = 1;
      ub[size_t(ny + i)] = 1e20;
      rows.push_back(r);
      senses += 'G';
      rhs.push_back(std::floor(sum * (0.3 + 0.4 * u(rng))) + 0.5);
    }
    for (int k = 0; k < nx; ++k) {
      std::vector<double> r(size_t(n), 0);
      for (int j = 0; j < ny; ++j)
        if (u(rng) < 0.4) r[size_t(j)] = -double(1 + int(u(rng) * 2));
      const size_t xj = size_t(ny + nc + k);
      r[xj] = 1;
      obj[xj] = -1;
      ub[xj] = 2 + 3 * u(rng);
      rows.push_back(r);
      senses += 'L';
      rhs.push_back(0);
    }
    std::vector<double> budget(size_t(n), 0);
    for (int j = 0; j < ny; ++j) budget[size_t(j)] = 1;
    rows.push_back(budget);
    senses += 'L';
    rhs.push_back(std::floor(ny * 0.6) + 0.5);
    build(obj, lb, ub, rows, senses, rhs);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    if (VNTgetstat(env, lp) != VNT_STAT_OPTIMAL) continue;
    int feasible = 0;
    ASSERT_EQ(VNTchecksoln(env, lp, &feasible), 0);
    ASSERT_EQ(lp->soln->method, 10);
    auto fractional = [&] {
      int f = 0;
      for (int j = 0; j < ny; ++j) {
        const double v = x()[size_t(j)];
        f += v > 1e-6 && v < 1 - 1e-6;
      }
      return f;
    };
    const int f0 = fractional();
    const std::string types = std::string(size_t(ny), 'B') + std::string(size_t(nc + nx), 'C');
    SCOPED_TRACE("seed " + std::to_string(seed));
    round_keeping(types);
    // The point is feasible.
    const std::vector<double> v = x();
    for (size_t i = 0; i < rows.size(); ++i) {
      double act = 0;
      for (int j = 0; j < n; ++j) act += rows[i][size_t(j)] * v[size_t(j)];
      if (senses[i] == 'G') {
        EXPECT_GE(act, rhs[i] - 1e-7) << "row " << i;
      } else {
        EXPECT_LE(act, rhs[i] + 1e-7) << "row " << i;
      }
    }
    const int f1 = fractional();
    if (lp->soln->method == 10) {
      EXPECT_LE(f1, f0);
    } else {
      ++resolved;
      EXPECT_EQ(lp->soln->method, VNT_ALG_DUAL) << "a pivoted solution is re-solved with the dual simplex";
    }
    before += f0;
    after += f1;
  }
  EXPECT_LT(after, before / 2) << "the binaries that slacks absorb are rounded";
  std::printf("fractional binaries %d -> %d, %d re-solved\n", before, after, resolved);
}

}  // namespace

// ---- the root cut loop's rounding step on MIPLIB models --------------------------------

// Hidden parameter 2132 gates the rounding of the root cut loop: with one
// round (CUTPASS 1), no heuristics and no nodes, setting -1 scans one
// optimal basis fewer than settings 0 and 3, which round the round's point
// before its cuts are selected. Whole searches under -1 and 3 reach the
// optimum on record.
class RootSlackRoundingMiplib : public ::testing::TestWithParam<const char *> {
 protected:
  void TearDown() override {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
  }
  void open(const std::string &file, int setting) {
    if (lp) VNTfreeprob(env, &lp);
    if (env) VNTcloseVANTO(&env);
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_THREADS, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_ROOT_LP_REWORK, setting), 0);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, file.c_str(), nullptr), 0);
  }
  VNTENVptr env = nullptr;
  VNTLPptr lp = nullptr;
};

TEST_P(RootSlackRoundingMiplib, SettingGatesTheLoopsRounding) {
  const std::string dir = vanto_data_dir();
  const std::string f = dir + "/miplib/" + GetParam() + ".mps";
  if (dir.empty() || !std::filesystem::exists(f)) GTEST_SKIP() << "missing " << f;
  double opt = 0;
  bool known = false;
  for (const optimal_row &r : read_optimal_tsv(dir))
    if (r.set == "miplib" && r.name == GetParam() && r.known()) opt = r.optimum(), known = true;
  ASSERT_TRUE(known);
  int64_t scans[3] = {};
  const int settings[3] = {-1, 0, 3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(open(f, settings[i]));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_HEURFREQ, -1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_CUTPASS, 1), 0);
    ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NODELIM, 0), 0);
    const int64_t before = env->stats.slackroundscans;
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    scans[i] = env->stats.slackroundscans - before;
  }
  EXPECT_EQ(scans[0] + 1, scans[1]);
  EXPECT_EQ(scans[1], scans[2]);
  for (const int setting : {-1, 3}) {
    SCOPED_TRACE(setting);
    ASSERT_NO_FATAL_FAILURE(open(f, setting));
    ASSERT_EQ(VNTmipopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    EXPECT_NEAR(z, opt, 1e-6 * (1 + std::fabs(opt)));
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RootSlackRoundingMiplib, ::testing::Values("p0201", "misc03", "vpm2", "fixnet6"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });
