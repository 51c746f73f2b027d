// MIR and flow-cover separator by row aggregation: cuts of a single-node
// fixed-charge model that hold at every feasible point, the multipliers by
// sense, the path rules, and models that give no work.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cut_testutil.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_sepcore.h"

namespace {

struct MirFixture : CutEnv {
  WsHolder h;
  cutmirargs args(cutpoolpart *p, int mode, int32_t agg) {
    cutmirargs a;
    a.env = env;
    a.ws = h.ws;
    a.part = p;
    a.mode = mode;
    a.aggcutlim = agg;
    return a;
  }
  // Dense cuts of p over the first n columns.
  std::vector<std::pair<std::vector<double>, double>> cuts(cutpoolpart *p, int32_t n) {
    std::vector<std::pair<std::vector<double>, double>> out;
    for (int32_t k = 0; k < p->count; ++k) {
      StoredCut s = at(p, k);
      std::vector<double> d(size_t(n), 0.0);
      for (size_t t = 0; t < s.ind.size(); ++t) {
        EXPECT_LT(s.ind[t], n);
        if (s.ind[t] < n) d[size_t(s.ind[t])] = s.val[t];
      }
      out.emplace_back(d, s.rhs);
    }
    return out;
  }
};

// sum x_i >= 6, x_i <= u_i y_i with u = (4, 3, 5); the LP optimum of
// min 4 y1 + 6 y2 + 5 y3 is x = (4, 0, 2), y = (1, 0, 0.4).
const WsModel k_fixed_charge = {"CCCBBB",
                                {0, 0, 0, 0, 0, 0},
                                {4, 3, 5, 1, 1, 1},
                                {{{1, 1, 1, 0, 0, 0}, 'G', 6},
                                 {{1, 0, 0, -4, 0, 0}, 'L', 0},
                                 {{0, 1, 0, 0, -3, 0}, 'L', 0},
                                 {{0, 0, 1, 0, 0, -5}, 'L', 0}}};
const std::vector<double> k_fc_point = {4, 0, 2, 1, 0, 0.4};

TEST_F(MirFixture, FixedChargeCutsHoldAtEveryFeasiblePoint) {
  struct Case {
    const char *what;
    int mode;
    bool switchmap;
  };
  const Case cases[] = {{"MIR", 2, false}, {"flow covers", 1, true}, {"automatic", 0, true}};
  const double u[] = {4, 3, 5};
  for (const Case &c : cases) {
    h.load(k_fixed_charge, k_fc_point);
    if (c.switchmap) {
      std::vector<int32_t> sw = {3, 4, 5, -1, -1, -1};
      ASSERT_EQ(cut_workspace_switch_map(h.ws, sw.data(), &h.clock), 0);
    }
    cutpoolpart *p = part(1);
    int32_t added = 0;
    int64_t nz = 0;
    ASSERT_EQ(cut_mir_separate(args(p, c.mode, 3), 100, 10000, &added, &nz), 0) << c.what;
    EXPECT_GT(added, 0) << c.what;
    EXPECT_EQ(added, p->count);
    auto all = cuts(p, 6);
    double best = 0;
    for (const auto &[a, rhs] : all) {
      double act = 0;
      for (int j = 0; j < 6; ++j) act += a[size_t(j)] * k_fc_point[size_t(j)];
      best = std::fmax(best, act - rhs);
      for (int ys = 0; ys < 8; ++ys)
        for (double x1 = 0; x1 <= 4; x1 += 0.5)
          for (double x2 = 0; x2 <= 3; x2 += 0.5)
            for (double x3 = 0; x3 <= 5; x3 += 0.5) {
              double y[3] = {double(ys & 1), double((ys >> 1) & 1), double((ys >> 2) & 1)};
              double x[3] = {x1, x2, x3};
              bool ok = x1 + x2 + x3 >= 6;
              for (int i = 0; i < 3; ++i) ok = ok && x[i] <= u[i] * y[i];
              if (!ok) continue;
              double v = 0;
              for (int i = 0; i < 3; ++i) v += a[size_t(i)] * x[i] + a[size_t(3 + i)] * y[i];
              EXPECT_LE(v, rhs + 1e-9) << c.what;
            }
    }
    EXPECT_GT(best, 1e-3) << c.what;
  }
}

TEST_F(MirFixture, SensesChooseTheMultipliers) {
  // x - z (sense) 0.5 with x integer, z continuous, at (0.5, 0), no
  // aggregation: 'L' is used with +1 (x - 2z <= 0), 'G' with -1 (-x <= -1),
  // 'E' with both.
  struct Case {
    char sense;
    int32_t cuts;
    bool withz;
  };
  const Case cases[] = {{'L', 1, true}, {'G', 1, false}, {'E', 2, true}};
  for (const Case &c : cases) {
    h.load({"IC", {0, 0}, {3, 10}, {{{1, -1}, c.sense, 0.5}}}, {0.5, 0});
    cutpoolpart *p = part(1);
    int32_t added = 0;
    int64_t nz = 0;
    ASSERT_EQ(cut_mir_separate(args(p, 2, 0), 10, 100, &added, &nz), 0);
    EXPECT_EQ(added, c.cuts) << c.sense;
    bool z = false;
    for (const auto &[a, rhs] : cuts(p, 2)) z = z || a[1] != 0.0;
    EXPECT_EQ(z, c.withz) << c.sense;
  }
}

TEST_F(MirFixture, PathFromADefiningRowUsesTheRowItself) {
  // x - z <= 0.5 with x integer in [0, 3], z continuous in [0, 10], at
  // (0.75, 0.25): z is the row's only entry strictly inside its bounds, so
  // the row is z's defining row. A path started there tries the row as it
  // is even with aggregation allowed (substituting the row for z would
  // leave nothing): the cut x - 2z <= 0, valid at every integer x.
  h.load({"IC", {0, 0}, {3, 10}, {{{1, -1}, 'L', 0.5}}}, {0.75, 0.25});
  cutpoolpart *p = part(1);
  int32_t added = 0;
  int64_t nz = 0;
  ASSERT_EQ(cut_mir_separate(args(p, 2, 3), 10, 100, &added, &nz), 0);
  ASSERT_EQ(added, 1);
  const auto cs = cuts(p, 2);
  ASSERT_EQ(cs.size(), 1u);
  const auto &[a, rhs] = cs[0];
  EXPECT_GT(a[0] * 0.75 + a[1] * 0.25, rhs + 1e-6);  // cuts the point off
  for (int x = 0; x <= 3; ++x) {
    const double z = std::max(0.0, x - 0.5);  // least z of the row at x
    EXPECT_LE(a[0] * x + a[1] * z, rhs + 1e-9) << x;
  }
}

TEST_F(MirFixture, NoWorkWithoutRowsOfNonBinaryColumnsOrBudget) {
  h.load({"BB", {0, 0}, {1, 1}, {{{1, 1}, 'L', 1}}}, {0.5, 0.5});
  cutpoolpart *p = part(1);
  int32_t added = -1;
  int64_t nz = -1;
  uint64_t t0 = env_clock(env)->count;
  ASSERT_EQ(cut_mir_separate(args(p, 2, 3), 10, 100, &added, &nz), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(nz, 0);
  EXPECT_EQ(env_clock(env)->count, t0);
  h.load(k_fixed_charge, k_fc_point);
  ASSERT_EQ(cut_mir_separate(args(p, 2, 3), 0, 100, &added, &nz), 0);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(env_clock(env)->count, t0);
}

TEST(CutMirRules, PathSuccessAndMultipliers) {
  struct Succ {
    double v;
    int64_t nz;
    bool ends;
  };
  const Succ succ[] = {{0.5, 10, false}, {1.5, 10, true}, {1.0, 10, true}, {0.0, 0, false}};
  for (const Succ &s : succ) EXPECT_EQ(cut_mir_path_success(s.v, s.nz), s.ends) << s.v << " " << s.nz;
  struct Mult {
    double q;
    bool single, ok;
  };
  const Mult mult[] = {{12, true, false}, {12, false, false}, {-12, false, false}, {10, true, false},
                       {10, false, true},  {0.1, true, false}, {0.1, false, true},  {-2, true, true}};
  for (const Mult &m : mult) EXPECT_EQ(cut_mir_multiplier_ok(m.q, m.single), m.ok) << m.q << " " << m.single;
}

}  // namespace
