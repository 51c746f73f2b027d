// MIR and flow-cover separator by row aggregation: cuts of a single-node
// fixed-charge model that hold at every feasible point, the multipliers by
// sense, the path rules, the rank of rows used by a successful path, the
// stop of a progress callback, and models that give no work.
#include <algorithm>
#include <cmath>
#include <vector>

#include "cut_testutil.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_sepcore.h"
#include "cuts/cut_sepprogress.h"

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

TEST_F(MirFixture, RowsOfASuccessfulPathRankBehindUnusedRows) {
  // Columns x, x1 (integer at 0.5), w (continuous, strictly inside
  // [-10, 10]), t0..t3 (continuous at 5, their variable upper bounds
  // t_k <= 10 y_k tight at y_k = 0.5), y0..y3 (binary). The start rows 0
  // (x + w + t0 <= 5.5) and 1 (x1 + 5 w + t1 <= 5.5) give no cut alone; w is
  // eliminated with row 2 (-w + t2 <= 5) or row 3 (-w + t3 <= 5), equal in
  // every score. The path from row 0 takes row 2, the first found, and
  // succeeds; rows 0 and 2 then rank 10 behind, so the path from row 1 takes
  // row 3.
  WsModel md = {"IICCCCCBBBB", {0, 0, -10, 0, 0, 0, 0, 0, 0, 0, 0}, {3, 3, 10, 10, 10, 10, 10, 1, 1, 1, 1}, {}};
  const std::vector<double> x = {0.5, 0.5, 0, 5, 5, 5, 5, 0.5, 0.5, 0.5, 0.5};
  auto row = [](std::initializer_list<std::pair<int, double>> e, char s, double rhs) {
    WsRow r{std::vector<double>(11, 0.0), s, rhs};
    for (auto [j, a] : e) r.a[size_t(j)] = a;
    return r;
  };
  md.rows = {row({{0, 1}, {2, 1}, {3, 1}}, 'L', 5.5), row({{1, 1}, {2, 5}, {4, 1}}, 'L', 5.5),
             row({{2, -1}, {5, 1}}, 'L', 5),           row({{2, -1}, {6, 1}}, 'L', 5)};
  for (int k = 0; k < 4; ++k) md.rows.push_back(row({{3 + k, 1}, {7 + k, -10}}, 'L', 0));
  h.load(md, x);
  std::vector<int32_t> sw = {-1, -1, -1, 7, 8, 9, 10, -1, -1, -1, -1};
  ASSERT_EQ(cut_workspace_switch_map(h.ws, sw.data(), &h.clock), 0);
  cutpoolpart *p = part(1);
  int32_t added = 0;
  int64_t nz = 0;
  ASSERT_EQ(cut_mir_separate(args(p, 2, 3), 2, 10000, &added, &nz), 0);
  ASSERT_EQ(added, 2);
  // Cut k comes from the path of start row k; t2 (column 5) marks row 2,
  // t3 (column 6) row 3.
  const auto cs = cuts(p, 11);
  ASSERT_EQ(cs.size(), 2u);
  const int start_col[] = {3, 4};
  const int want[] = {5, 6}, other[] = {6, 5};
  for (int k = 0; k < 2; ++k) {
    const auto &[a, rhs] = cs[size_t(k)];
    double act = 0;
    for (size_t j = 0; j < x.size(); ++j) act += a[j] * x[j];
    EXPECT_GT(act, rhs + 1e-6) << k;
    EXPECT_NE(a[size_t(start_col[k])], 0.0) << k;
    EXPECT_NE(a[size_t(want[k])], 0.0) << k;
    EXPECT_EQ(a[size_t(other[k])], 0.0) << k;
  }
}

// Progress under a test clock: the callback at where-from 110 sees the
// fraction of rows done, and its stop ends the separator with the stop
// status before any cut.
double g_now = 0.0;
double test_now(const vntenv *) { return g_now; }
int g_calls = 0, g_where = -1, g_infost = -1;
double g_frac = -1;
int stop_cb(VNTCENVptr e, void *cbdata, int wherefrom, void *) {
  ++g_calls;
  g_where = wherefrom;
  g_infost = VNTgetcallbackinfo(e, cbdata, wherefrom, VNT_CALLBACK_INFO_FLOWMIR_PROGRESS, &g_frac);
  return 1;
}

TEST_F(MirFixture, CallbackStopEndsTheSeparator) {
  h.load(k_fixed_charge, k_fc_point);
  ASSERT_EQ(VNTsetinfocallbackfunc(env, stop_cb, nullptr), 0);
  int marker = 0;
  cutprogress p;
  p.now = test_now;
  g_now = 50.0;
  cut_progress_start(&p, env, &marker, CUT_WHEREFROM_FLOWMIR, 1, 0, 114);
  env_clock(env)->count += 20000000;
  g_now = 51.0;
  cutmirargs a = args(part(1), 2, 3);
  a.progress = &p;
  int32_t added = -1;
  int64_t nz = -1;
  EXPECT_EQ(cut_mir_separate(a, 100, 10000, &added, &nz), VNTMIP_ABORT_INFEAS);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(nz, 0);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_where, VNT_CALLBACK_MIP_FLOWMIR);
  EXPECT_EQ(g_infost, 0);
  EXPECT_EQ(g_frac, 0.0);  // row 0 of 4
  ASSERT_EQ(VNTsetinfocallbackfunc(env, nullptr, nullptr), 0);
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
