// Rounding generators and the dispatch: divisor list, fractionality and
// violation thresholds, the dispatch's bookkeeping (empty bit set, restored
// base row, type and tolerance resolution, storing), and the validity of
// every generated cut on random small MIPs against all their feasible
// points.
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/env.h"
#include "cut_testutil.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_dispatch.h"
#include "cuts/cut_cover.h"
#include "cuts/cut_gen.h"
#include "cuts/cut_sepcore.h"

namespace {

TEST(CutGenerators, DivisorListKeepsDistinctMagnitudes) {
  struct Case {
    std::vector<double> in, want;
  };
  const Case cases[] = {
      {{3.0, 3.00005, 2.0}, {3.00005, 2.0}},
      {{1.0, 1e-7, 0.5}, {1.0, 0.5}},  // stops below 1e-6
      {{2.0, 2.0, 2.0}, {2.0}},
  };
  for (const Case &c : cases) {
    std::vector<double> v = c.in;
    int32_t k = cutgen::mir_divisors(v.data(), int32_t(v.size()), nullptr);
    EXPECT_EQ(std::vector<double>(v.begin(), v.begin() + k), c.want);
  }
  std::vector<double> many;
  for (int i = 0; i < 150; ++i) many.push_back(1.0 + i);
  EXPECT_EQ(cutgen::mir_divisors(many.data(), 150, nullptr), 100);
  EXPECT_EQ(many[0], 150.0);
}

TEST(CutGenerators, StrongCgKeysAndRounding) {
  std::vector<double> v = {2.0, 1.005, 1.0};
  ASSERT_EQ(cutgen::strongcg_keys(v.data(), 3, nullptr), 2);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(v[1], 2.0);
  std::vector<double> many;
  for (int i = 40; i >= 1; --i) many.push_back(i);
  ASSERT_EQ(cutgen::strongcg_keys(many.data(), 40, nullptr), 25);
  EXPECT_EQ(many[0], 1.0);
  EXPECT_EQ(many[1], 3.0);    // floor(1 * 40 / 25 + 0.5) = 2
  EXPECT_EQ(many[24], 39.0);  // floor(24 * 40 / 25 + 0.5) = 38
  // f = 0.3 gives k = 3; h = 0.65 lies two steps of (1 - f) / k above f.
  const int k = int(std::ceil(1.0 / 0.3 - 1e-10)) - 1;
  EXPECT_EQ(k, 3);
  EXPECT_DOUBLE_EQ(cutgen::strongcg_coef(2.65, 1.0, 0.3, k), 2.5);
  EXPECT_DOUBLE_EQ(cutgen::strongcg_coef(2.3, 1.0, 0.3, k), 2.0);
  EXPECT_DOUBLE_EQ(cutgen::strongcg_coef(2.99, 1.0, 0.3, k), 2.75);
}

TEST(CutGenerators, ToleranceSentinelsAndTypes) {
  struct Case {
    int bit;
    double t, frac, tol;
  };
  const Case cases[] = {
      {3, 1e100, 0.05, -0.001},
      {4, 1e101, 0.001, -9.999999999999999e-6},
      {5, 0.005000000000000001, 0.05, 0.005000000000000001},
      {0, 1e100, 0, 0.1},
      {1, 1e101, 0, 0.010000000000000002},
      {6, 1e100, 0, -0.001},
      {6, 1e101, 0, -9.999999999999999e-6},
      {2, 0.3, 0, 0.3},
  };
  for (const Case &c : cases) {
    double f = -1, t = -1;
    cut_kit_resolve_tolerance(c.bit, c.t, &f, &t);
    EXPECT_EQ(f, c.frac) << c.bit;
    EXPECT_EQ(t, c.tol) << c.bit;
  }
  const int types[] = {1, 0, 11, 5, 4, 5, 2};
  for (int b = 0; b < CUT_KIT_NUM_GENERATORS; ++b) EXPECT_EQ(cut_kit_generator_type(b), types[b]);
}

struct GenFixture : CutEnv {
  WsHolder h;
  cutrow *base = nullptr, *out = nullptr;
  void use(const WsModel &md, const std::vector<double> &x) {
    h.load(md, x);
    cut_row_free(&base);
    cut_row_free(&out);
    ASSERT_EQ(cut_row_create(&base, md.n(), md.m(), &h.clock), 0);
    ASSERT_EQ(cut_row_create(&out, md.n(), md.m(), &h.clock), 0);
  }
  void TearDown() override {
    cut_row_free(&base);
    cut_row_free(&out);
    CutEnv::TearDown();
  }
};

TEST_F(GenFixture, GomoryNeedsAFractionalRhs) {
  // Tableau-like row 0.5 x + c + y = 1.03 (x, y integer, c continuous) with
  // x and c non-basic at 0 and y basic at 1.03.
  use({"ICI", {0, 0, 0}, {5, 5, 5}, {{{0.5, 1, 1}, 'E', 1.03}}}, {0, 0, 1.03});
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  double v = 0;
  ASSERT_EQ(cut_gen_gomory(h.ws, base, h.ws->x, nullptr, out, &v, 0.05, -0.001, &h.clock), 0);
  EXPECT_EQ(cut_row_length(out), 0);
  EXPECT_EQ(v, 0.0);
  ASSERT_EQ(cut_gen_gomory(h.ws, base, h.ws->x, nullptr, out, &v, 0.001, -0.001, &h.clock), 0);
  EXPECT_GT(cut_row_length(out), 0);
  // With rhs 1.5: f0 = 0.5, x gets -(1 - 0.5) / 0.5 = -1, c gets -1 / 0.5 = -2,
  // y (integral coefficient) nothing: -x - 2c <= -1, scaled to greatest 1.
  use({"ICI", {0, 0, 0}, {5, 5, 5}, {{{0.5, 1, 1}, 'E', 1.5}}}, {0, 0, 1.5});
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  ASSERT_EQ(cut_gen_gomory(h.ws, base, h.ws->x, nullptr, out, &v, 0.05, -0.001, &h.clock), 0);
  EXPECT_EQ(dense(out, 4), (std::vector<double>{-0.5, -1, 0, 0}));
  EXPECT_EQ(cut_row_rhs(out), -0.5);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(cut_row_generation(out), 1);
}

TEST_F(GenFixture, CmirCutsOffAFractionalKnapsackPoint) {
  // 2x + 2y <= 3 over integers at (1.5, 0): the MIR cut is x + y <= 1.
  use({"II", {0, 0}, {3, 3}, {{{2, 2}, 'L', 3}}}, {1.5, 0});
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  double d = 0, v = 0;
  ASSERT_EQ(cut_gen_cmir(h.ws, base, h.ws->x, out, &d, &v, 0.5, 0.05, -0.001, &h.clock), 0);
  ASSERT_GT(v, 0.0);
  double scale = cut_row_coef(out, 0, &h.clock);
  ASSERT_GT(scale, 0.0);
  EXPECT_DOUBLE_EQ(cut_row_coef(out, 1, &h.clock) / scale, 1.0);
  EXPECT_DOUBLE_EQ(cut_row_rhs(out) / scale, 1.0);
  // A free column in the row: no cut.
  use({"IC", {0, -1e20}, {3, 1e20}, {{{2, 1}, 'L', 3}}}, {1.5, 0});
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  ASSERT_EQ(cut_gen_cmir(h.ws, base, h.ws->x, out, &d, &v, 0.5, 0.05, -0.001, &h.clock), 0);
  EXPECT_EQ(cut_row_length(out), 0);
  EXPECT_EQ(v, 0.0);
}

TEST_F(GenFixture, FlowCoverOfASingleNode) {
  // x1 + x2 <= 3 with x_i <= 2 y_i (binary map), point y = (0.75, 0.75),
  // x = (1.5, 1.5): the flow cover x1 + x2 - (2 - 1) (1 - y1) ... is violated.
  use({"CCBB", {0, 0, 0, 0}, {2, 2, 1, 1}, {{{1, 1, 0, 0}, 'L', 3}}}, {1.5, 1.5, 0.75, 0.75});
  std::vector<int32_t> sw = {2, 3, -1, -1};
  ASSERT_EQ(cut_workspace_switch_map(h.ws, sw.data(), &h.clock), 0);
  cut_row_add_coef(base, 0, &h.clock, 1.0);
  cut_row_add_coef(base, 1, &h.clock, 1.0);
  cut_row_set_rhs(base, 3.0);
  double v = 0;
  ASSERT_EQ(cut_gen_flowcover(h.ws, base, h.ws->x, out, &v, -0.001, &h.clock), 0);
  ASSERT_GT(v, 0.0);
  EXPECT_EQ(cut_row_generation(out), 1);
  // Valid at every point with x_i <= 2 y_i, x1 + x2 <= 3, y binary.
  for (int y1 = 0; y1 <= 1; ++y1)
    for (int y2 = 0; y2 <= 1; ++y2)
      for (double x1 = 0; x1 <= 2 * y1; x1 += 0.25)
        for (double x2 = 0; x2 <= 2 * y2 && x1 + x2 <= 3; x2 += 0.25) {
          std::vector<double> pt = {x1, x2, double(y1), double(y2), 0};
          EXPECT_LE(cut_row_activity(out, pt.data(), &h.clock), cut_row_rhs(out) + 1e-9);
        }
  // A column with a negative lower bound: no cut.
  h.ws->lb[0] = -1;
  ASSERT_EQ(cut_gen_flowcover(h.ws, base, h.ws->x, out, &v, -0.001, &h.clock), 0);
  EXPECT_EQ(cut_row_length(out), 0);
  EXPECT_EQ(v, 0.0);
  // Binaries at 0 or 1: no cut.
  h.ws->lb[0] = 0;
  h.ws->x[2] = 1;
  h.ws->x[3] = 1e-7;
  ASSERT_EQ(cut_gen_flowcover(h.ws, base, h.ws->x, out, &v, -0.001, &h.clock), 0);
  EXPECT_EQ(cut_row_length(out), 0);
}

TEST(CutGenerators, FlowCoverLiftingFunction) {
  // Two big arcs of capacity 5 and 3: M = (5, 8), lambda 1, btot 10.
  const double M[] = {5, 8}, rho[] = {0, 0};
  struct Case {
    double u, g;
  };
  const Case cases[] = {
      {11, 8 - 10 - 2},   // above btot
      {7.5, 8 - 7.5 - 2}, // above M_1 - lambda
      {4.5, 5 - 4.5 - 1}, // between M_0 - lambda and M_0
      {3, 0},             // below M_0 - lambda: -0 * lambda
      {6, -1},            // between M_0 and M_1 - lambda: -1 * lambda
  };
  for (const Case &c : cases) {
    double g = 99;
    cut_flowcover_lift(&g, M, rho, 2, nullptr, c.u, 10, 1);
    EXPECT_DOUBLE_EQ(g, c.g) << c.u;
  }
}

TEST_F(GenFixture, DispatchRestoresTheBaseRowAndStores) {
  use({"II", {0, 0}, {3, 3}, {{{2, 2}, 'L', 3}}}, {1.5, 0});
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  auto before = dense(base, 3);
  double brhs = cut_row_rhs(base);
  int32_t btag = base->tag;
  cutrow *best = nullptr;
  int g = 7;
  double aux = 1, v = 1;
  ASSERT_EQ(cut_kit_run_generators(env, nullptr, h.ws, base, 1, h.ws->x, 0.5, 1e100, h.ws->lb, h.ws->ub, nullptr,
                                   nullptr, 0u, &best, &g, &aux, &v),
            0);
  EXPECT_EQ(g, -1);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(best, nullptr);
  ASSERT_EQ(cut_kit_run_generators(env, nullptr, h.ws, base, 1, h.ws->x, 0.5, 1e100, h.ws->lb, h.ws->ub, nullptr,
                                   nullptr, (1u << 3) | (1u << 4), &best, &g, &aux, &v),
            0);
  EXPECT_EQ(dense(base, 3), before);
  EXPECT_EQ(cut_row_rhs(base), brhs);
  EXPECT_EQ(base->tag, btag);
  EXPECT_GT(v, 0.0);
  EXPECT_TRUE(g == 3 || g == 4);
  ASSERT_NE(best, nullptr);

  cutpoolpart *p = part(0);
  int32_t count = 0;
  int64_t nz = 0;
  ASSERT_EQ(cut_kit_best_cut_to_part(env, nullptr, h.ws, p, base, 0, 0.5, 1e100, h.ws->x, h.ws->lb, h.ws->ub,
                                     nullptr, nullptr, 1u << 3, CUT_KIT_TYPE_BY_GENERATOR, &g, &aux, &v, &count, &nz),
            0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(at(p, 0).type, 5);
  EXPECT_EQ(at(p, 0).sense, 'L');
  // The same cut again is a duplicate: counts unchanged.
  ASSERT_EQ(cut_kit_best_cut_to_part(env, nullptr, h.ws, p, base, 0, 0.5, 1e100, h.ws->x, h.ws->lb, h.ws->ub,
                                     nullptr, nullptr, 1u << 3, CUT_KIT_TYPE_BY_GENERATOR, &g, &aux, &v, &count, &nz),
            0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(cut_row_length(h.ws->B), 0);
  int bits = 0;
  double mv = 0;
  ASSERT_EQ(cut_kit_all_cuts_to_part(env, nullptr, h.ws, p, base, 1, 0.5, 1e100, h.ws->x, nullptr, nullptr, 0x7f,
                                     CUT_KIT_TYPE_BY_GENERATOR, &bits, &aux, &mv, &count, &nz),
            0);
  EXPECT_NE(bits & (1 << 3), 0);
  EXPECT_EQ(bits & 0x07, 0);  // the cover generators find no cut on this row
}

TEST_F(GenFixture, DispatchTiesGoToTheLowerBitAndTicksRepeat) {
  use({"II", {0, 0}, {3, 3}, {{{2, 2}, 'L', 3}}}, {1.5, 0});
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  auto rating = [&](uint32_t bits, int *g) {
    cutrow *best = nullptr;
    double v = 0;
    EXPECT_EQ(cut_kit_run_generators(env, nullptr, h.ws, base, 0, h.ws->x, 0.5, 1e100, h.ws->lb, h.ws->ub, nullptr,
                                     nullptr, bits, &best, g, nullptr, &v),
              0);
    return best ? cut_row_rating(best, h.ws->x, h.ws->lb, h.ws->ub, nullptr, nullptr, nullptr, nullptr) : 0.0;
  };
  int g3 = -1, g5 = -1, both = -1;
  double r3 = rating(1u << 3, &g3), r5 = rating(1u << 5, &g5);
  ASSERT_EQ(g3, 3);
  ASSERT_EQ(g5, 5);
  ASSERT_EQ(r3, r5);  // both round the row to x + y <= 1
  rating((1u << 3) | (1u << 5), &both);
  EXPECT_EQ(both, 3);

  // The same calls from the same state (a fresh workspace) charge the same
  // ticks.
  auto ticks = [&](vntenv *e) {
    h.load({"II", {0, 0}, {3, 3}, {{{2, 2}, 'L', 3}}}, {1.5, 0});
    cut_row_clear(base, &h.clock);
    cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
    detclock *c = env_clock(e);
    uint64_t t0 = c->count;
    int32_t count = 0;
    int64_t nz = 0;
    cutpoolpart *p = part(0);
    int bits = 0;
    double aux = 0, mv = 0;
    EXPECT_EQ(cut_kit_all_cuts_to_part(e, nullptr, h.ws, p, base, 1, 0.5, 1e100, h.ws->x, nullptr, nullptr, 0x78u,
                                       CUT_KIT_TYPE_BY_GENERATOR, &bits, &aux, &mv, &count, &nz),
              0);
    return c->count - t0;
  };
  uint64_t first = ticks(env);
  EXPECT_GT(first, 0u);
  EXPECT_EQ(ticks(env), first);
}

TEST_F(GenFixture, TypeCodeTwentyFourFollowsTheGenerator) {
  use({"CCBB", {0, 0, 0, 0}, {2, 2, 1, 1}, {{{1, 1, 0, 0}, 'L', 3}}}, {1.5, 1.5, 0.75, 0.75});
  std::vector<int32_t> sw = {2, 3, -1, -1};
  ASSERT_EQ(cut_workspace_switch_map(h.ws, sw.data(), &h.clock), 0);
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  cutpoolpart *p = part(0);
  int32_t count = 0;
  int64_t nz = 0;
  double aux = 0, v = 0;
  ASSERT_EQ(cut_kit_one_generator_to_part(env, nullptr, h.ws, p, base, h.ws->x, 0.5, 1e100, nullptr, nullptr, 6,
                                          CUT_KIT_TYPE_BY_GENERATOR, &aux, &v, &count, &nz),
            0);
  ASSERT_GT(v, 0.0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(at(p, 0).type, 2);
  // A bit outside 0 .. 6 does nothing.
  ASSERT_EQ(cut_kit_call_generator(env, nullptr, h.ws, base, h.ws->x, nullptr, 0.5, 1e100, nullptr, 9, out, &aux, &v),
            0);
  EXPECT_EQ(v, 0.0);
}

// Random small MIPs over a grid: every cut of c-MIR, GMI, strong CG, flow
// cover and the knapsack and local covers, from single
// rows and row combinations, at a random LP-feasible point, holds at every
// feasible grid point (integers at integers, continuous columns on a 0.5
// grid, variable upper bounds x <= u y through the binary-bound map,
// ranged rows).
TEST(CutGeneratorsProperty, CutsHoldAtEveryFeasiblePoint) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> coef(-4, 4), small(0, 2);
  int cuts[6] = {0, 0, 0, 0, 0, 0}, models = 0, usable = 0, calls = 0, sepcuts[2] = {0, 0};
  int envst = 0;
  vntenv *env = VNTopenVANTO(&envst);
  ASSERT_EQ(envst, 0);
  for (int trial = 0; trial < 2000; ++trial) {
    WsModel md;
    const int n = 3 + small(rng) % 2;
    for (int j = 0; j < n; ++j) {
      int k = small(rng);
      md.ctype.push_back("BIC"[k]);
      md.lb.push_back(0);
      md.ub.push_back(k == 0 ? 1 : 2 + small(rng));
    }
    // The LP point first: a random point of the box, with x_c <= u y for
    // the variable upper bound below; the rows are then made to hold there.
    int cc = -1, yy = -1;
    for (int j = 0; j < n; ++j) {
      if (md.ctype[size_t(j)] == 'C' && cc < 0) cc = j;
      if (md.ctype[size_t(j)] == 'B' && yy < 0) yy = j;
    }
    if (!(cc >= 0 && yy >= 0 && trial % 2 == 0)) cc = -1;
    std::uniform_real_distribution<double> w01(0.0, 1.0);
    std::vector<double> lp;
    for (int j = 0; j < n; ++j) lp.push_back(md.lb[size_t(j)] + w01(rng) * (md.ub[size_t(j)] - md.lb[size_t(j)]));
    if (cc >= 0) lp[size_t(cc)] = std::fmin(lp[size_t(cc)], md.ub[size_t(cc)] * lp[size_t(yy)]);
    const int m = 2 + small(rng) % 2;
    for (int i = 0; i < m; ++i) {
      WsRow r;
      double act = 0;
      for (int j = 0; j < n; ++j) {
        r.a.push_back(coef(rng) * (small(rng) == 2 ? 0.5 : 1.0));
        act += r.a.back() * lp[size_t(j)];
      }
      int kind = small(rng) + (trial % 4 == 1 ? 1 : 0);
      r.sense = "LGER"[kind];
      r.rhs = kind == 0 ? std::ceil(act) + small(rng) % 2 : (kind == 1 ? std::floor(act) - small(rng) % 2 : act);
      if (kind == 3) {  // ranged: low <= a x <= high around the point
        double lo = std::floor(act) - small(rng) % 2, hi = std::ceil(act) + small(rng) % 2;
        bool fromtop = small(rng) == 1;
        r.rhs = fromtop ? hi : lo;
        r.range = fromtop ? lo - hi : hi - lo;
      }
      md.rows.push_back(r);
    }
    if (cc >= 0) {
      WsRow r;
      r.a.assign(size_t(n), 0.0);
      r.a[size_t(cc)] = 1;
      r.a[size_t(yy)] = -md.ub[size_t(cc)];
      r.sense = 'L';
      r.rhs = 0;
      md.rows.push_back(r);
    }
    // Feasible grid points.
    std::vector<std::vector<double>> pts;
    std::vector<double> x(static_cast<size_t>(n));
    std::function<void(int)> walk = [&](int j) {
      if (j == n) {
        for (const WsRow &r : md.rows)
          if (!row_holds(r, x)) return;
        pts.push_back(x);
        return;
      }
      double step = md.ctype[size_t(j)] == 'C' ? 0.5 : 1.0;
      for (double v = md.lb[size_t(j)]; v <= md.ub[size_t(j)] + 1e-9; v += step) {
        x[size_t(j)] = v;
        walk(j + 1);
      }
    };
    walk(0);
    ++models;
    if (pts.empty()) continue;
    ++usable;
    WsHolder h;
    h.load(md, lp);
    std::vector<int32_t> sw(static_cast<size_t>(n), -1);
    if (cc >= 0) sw[size_t(cc)] = yy;
    ASSERT_EQ(cut_workspace_switch_map(h.ws, sw.data(), &h.clock), 0);
    cutrow *base = nullptr, *out = nullptr;
    ASSERT_EQ(cut_row_create(&base, n, md.m(), &h.clock), 0);
    ASSERT_EQ(cut_row_create(&out, n, md.m(), &h.clock), 0);
    const int nm = md.m();
    for (int combo = 0; combo < nm + 3; ++combo) {
      cut_row_clear(base, &h.clock);
      if (combo < nm) {
        cut_row_add_ws_row(base, h.ws, combo, &h.clock, combo % 2 ? -1.0 : 1.0);
      } else {
        for (int i = 0; i < nm; ++i) cut_row_add_ws_row(base, h.ws, i, &h.clock, coef(rng) * 0.5);
      }
      for (int gen = 0; gen < 6; ++gen) {
        double v = 0, d = 0;
        if (gen == 0) {
          ASSERT_EQ(cut_gen_cmir(h.ws, base, h.ws->x, out, &d, &v, 0.5, 0.001, -1e-5, &h.clock), 0);
        } else if (gen == 1) {
          ASSERT_EQ(cut_gen_gomory(h.ws, base, h.ws->x, nullptr, out, &v, 0.001, -1e-5, &h.clock), 0);
        } else if (gen == 2) {
          ASSERT_EQ(cut_gen_strongcg(h.ws, base, h.ws->x, out, &v, 0.5, 0.001, -1e-5, &h.clock), 0);
        } else if (gen == 3) {
          ASSERT_EQ(cut_gen_flowcover(h.ws, base, h.ws->x, out, &v, -1e-5, &h.clock), 0);
        } else if (gen == 4) {
          ASSERT_EQ(cut_gen_knapsack_cover(h.ws, base, h.ws->x, nullptr, 1e-5, out, &v, &h.clock), 0);
        } else {
          ASSERT_EQ(cut_gen_local_cover(h.ws, base, h.ws->x, nullptr, 1e-5, out, &v, &h.clock), 0);
        }
        ++calls;
        if (!(v > 0.0)) continue;
        ++cuts[gen];
        for (const auto &pt : pts) {
          double act = 0;
          for (int32_t k = 0; k < cut_row_length(out); ++k) {
            int32_t j = cut_row_indices(out)[k];
            ASSERT_LT(j, n);
            act += cut_row_values(out)[k] * pt[size_t(j)];
          }
          if (act > cut_row_rhs(out) + 1e-6) {
            std::ostringstream os;
            os << (gen == 0 ? "c-MIR" : gen == 1 ? "GMI" : gen == 2 ? "strong CG" : gen == 3 ? "flow cover" : "cover")
               << " trial " << trial << " combo " << combo << "\nmodel:\n";
            for (const WsRow &r : md.rows) {
              for (int j = 0; j < n; ++j) os << r.a[size_t(j)] << " x" << j << "(" << md.ctype[size_t(j)] << ") ";
              os << r.sense << " " << r.rhs << " range " << r.range << "\n";
            }
            os << "cut:";
            for (int32_t k = 0; k < cut_row_length(out); ++k)
              os << " " << cut_row_values(out)[k] << " x" << cut_row_indices(out)[k];
            os << " <= " << cut_row_rhs(out) << "\npoint:";
            for (double pv : pt) os << " " << pv;
            ADD_FAILURE() << os.str();
            break;
          }
        }
      }
    }
    cut_row_free(&base);
    cut_row_free(&out);
    // The aggregation and flow path separators on the same workspace: every
    // cut they store holds at every feasible point.
    for (int sep = 0; sep < 2; ++sep) {
      cutpoolpart *p = nullptr;
      ASSERT_EQ(cut_pool_part_create(env, 50, 500, 1, &p), 0);
      int32_t added = 0;
      int64_t nz = 0;
      if (sep == 0) {
        cutmirargs a;
        a.env = env;
        a.ws = h.ws;
        a.part = p;
        a.aggcutlim = 3;
        a.cut_generators = trial % 3 == 0 ? 2 : 0;
        ASSERT_EQ(cut_mir_separate(a, 20, 1000, &added, &nz), 0);
      } else {
        cutflowpathargs a{env, h.ws, p, sw.data()};
        ASSERT_EQ(cut_flowpath_separate(a, 20, 1000, &added, &nz), 0);
      }
      sepcuts[sep] += added;
      for (int32_t k = 0; k < p->count; ++k) {
        const cutrecord &rec = p->records[k];
        for (const auto &pt : pts) {
          double act = 0;
          for (int32_t t = 0; t < rec.length; ++t) act += rec.values[t] * pt[size_t(rec.indices[t])];
          if (act > rec.rhs + 1e-6) {
            std::ostringstream os;
            os << (sep == 0 ? "aggregation" : "flow path") << " trial " << trial << " cut " << k << " point:";
            for (double pv : pt) os << " " << pv;
            ADD_FAILURE() << os.str();
            break;
          }
        }
      }
      cut_pool_part_free(&p);
    }
  }
  VNTcloseVANTO(&env);
  EXPECT_GT(sepcuts[0], 10) << "aggregation separator";
  for (int g = 0; g < 6; ++g) {
    EXPECT_GT(cuts[g], 10) << "generator " << g << ": " << models << " models, " << usable << " usable, " << calls
                           << " calls";  // the property is exercised, not vacuous
  }  // the property is exercised, not vacuous
}

}  // namespace
