// Knapsack cover cuts: the cover routine on small knapsacks (packing
// lifting, the single-item fall-back, complemented items, fixed items and
// items at zero), the generator on base rows of a workspace, and a
// property run that checks every cover on random knapsacks against all
// their 0-1 solutions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "base/env.h"
#include "base/param.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_cover.h"
#include "vanto/vanto.h"

namespace {

struct Cover {
  int st = 0;
  std::vector<int32_t> cols;
  std::vector<double> coefs;
  double rhs = 0;
};

// A workspace over n binaries (no rows needed by the cover routine).
void binary_ws(WsHolder &h, int32_t n) {
  WsModel md;
  md.ctype.assign(size_t(n), 'B');
  md.lb.assign(size_t(n), 0.0);
  md.ub.assign(size_t(n), 1.0);
  md.rows = {{std::vector<double>(size_t(n), 1.0), 'L', double(n)}};
  h.load(md);
}

Cover run(WsHolder &h, const std::vector<double> &w, const std::vector<int32_t> &cmpl, const std::vector<double> &x,
          double b, const std::vector<double> *key = nullptr) {
  const int32_t m = int32_t(w.size());
  std::vector<int32_t> cols(static_cast<size_t>(m)), oc(static_cast<size_t>(m));
  std::vector<double> xx(size_t(h.ws->next), 0.0), okey;
  for (int32_t i = 0; i < m; ++i) {
    cols[size_t(i)] = i;
    xx[size_t(i)] = x[size_t(i)];
  }
  if (key) {
    okey = *key;
    okey.resize(size_t(h.ws->next), 0.0);
  }
  std::vector<double> ov(static_cast<size_t>(m));
  Cover c;
  int32_t cnt = 0;
  c.st = cut_cover_separate(h.ws, m, cols.data(), w.data(), cmpl.data(), xx.data(), b, key ? okey.data() : nullptr,
                            &cnt, &c.rhs, oc.data(), ov.data(), &h.clock);
  c.cols.assign(oc.begin(), oc.begin() + cnt);
  c.coefs.assign(ov.begin(), ov.begin() + cnt);
  return c;
}

std::vector<double> dense_cover(const Cover &c, size_t n) {
  std::vector<double> d(n, 0.0);
  for (size_t t = 0; t < c.cols.size(); ++t) d[size_t(c.cols[t])] += c.coefs[t];
  return d;
}

TEST(CoverSeparate, SmallKnapsacks) {
  struct Case {
    const char *name;
    std::vector<double> w;
    std::vector<int32_t> cmpl;
    std::vector<double> x;
    double b;
    std::vector<double> coefs;  // dense expected cut (empty: no cut)
    double rhs;
  };
  const Case cases[] = {
      // Any two of three items of weight 5 exceed 9: y1 + y2 + y3 <= 1.
      {"three heavy items", {5, 5, 5}, {0, 0, 0}, {0.6, 0.6, 0.6}, 9, {1, 1, 1}, 1},
      // Every fractional item alone exceeds the capacity: the packing is
      // empty, each gets 1 and the right-hand side is 0.
      {"empty packing", {4, 5}, {0, 0}, {0.5, 0.5}, 3, {1, 1}, 0},
      // The same knapsack in complemented items: 1 - x1 + 1 - x2 <= 0 reads
      // -x1 - x2 <= -2.
      {"complemented items", {4, 5}, {1, 1}, {0.5, 0.5}, 3, {-1, -1}, -2},
      // The fractional point of 3y1 + 3y2 + 3y3 <= 5 with y = (1, 2/3, 0):
      // y1 at one is down-lifted, y3 at zero is up-lifted.
      {"fixed and zero items", {3, 3, 3}, {0, 0, 0}, {1.0, 2.0 / 3.0, 0.0}, 5, {1, 1, 1}, 1},
      // A knapsack every 0-1 point satisfies except all-ones, at a point
      // whose sum is below the cover's rhs: nothing violated.
      {"no violation", {1, 1, 1}, {0, 0, 0}, {0.5, 0.5, 0.5}, 2.5, {}, 0},
      // A negative capacity gives no cut.
      {"negative capacity", {1, 1}, {0, 0}, {0.5, 0.5}, -1, {}, 0},
      // A single fractional item under the capacity: nothing to cover.
      {"one item", {2}, {0}, {0.5}, 1, {1}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WsHolder h;
    ASSERT_NO_FATAL_FAILURE(binary_ws(h, 4));
    Cover r = run(h, c.w, c.cmpl, c.x, c.b);
    ASSERT_EQ(r.st, 0);
    if (c.coefs.empty()) {
      EXPECT_TRUE(r.cols.empty());
      continue;
    }
    std::vector<double> d = dense_cover(r, c.w.size());
    EXPECT_EQ(d, c.coefs);
    EXPECT_EQ(r.rhs, c.rhs);
  }
}

// The lifting order of the items fixed at one, on 5y0 + 5y1 + y2 + 4.5y3 <=
// 10.5 at y = (0.6, 0.6, 1, 1): the packing cut y0 + y1 <= 1 is down-lifted
// over y3 and y2. By weight (no order key) y3 comes first and gets 0 (with
// y0, y1 it fits in 10.5), then y2 gets 1: y0 + y1 + y2 <= 2. With the key
// zero on y2 alone, y2 comes first and gets 0, but its weight still joins
// the capacity, so y3 then gets 1: y0 + y1 + y3 <= 2 (had the capacity stayed
// at 5 + 4.5, y3 would get 0 as well).
TEST(CoverSeparate, LiftingOrderOfFixedItems) {
  const std::vector<double> w = {5, 5, 1, 4.5}, x = {0.6, 0.6, 1, 1}, key = {0.3, 0.3, 0.0, 0.5};
  const std::vector<int32_t> cm = {0, 0, 0, 0};
  struct Case {
    const char *name;
    const std::vector<double> *key;
    std::vector<double> coefs;
  };
  const Case cases[] = {{"by weight", nullptr, {1, 1, 1, 0}}, {"key-zero first", &key, {1, 1, 0, 1}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WsHolder h;
    ASSERT_NO_FATAL_FAILURE(binary_ws(h, 4));
    const Cover r = run(h, w, cm, x, 10.5, c.key);
    ASSERT_EQ(r.st, 0);
    EXPECT_EQ(dense_cover(r, 4), c.coefs);
    EXPECT_EQ(r.rhs, 2);
  }
}

TEST(CoverSeparate, WithoutWorkspaceIs1004) {
  int32_t cnt = 5, col = 0, oc = 0;
  double w = 1, x = 0.5, rhs = 3, ov = 0;
  int32_t cm = 0;
  EXPECT_EQ(cut_cover_separate(nullptr, 1, &col, &w, &cm, &x, 0.5, nullptr, &cnt, &rhs, &oc, &ov, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(cnt, 0);
}

TEST(CoverSeparate, KnapsackOfARow) {
  // 3 x0 - 2 x1 + x2 + 4 c <= 5 with x binary and c in [0.5, 2]: the
  // continuous column goes in at its lower bound, x1 is complemented.
  const char ctype[] = {'B', 'B', 'B', 'C'};
  const double lb[] = {0, 0, 0, 0.5}, ub[] = {1, 1, 1, 2};
  const int32_t ind[] = {0, 1, 2, 3};
  const double val[] = {3, -2, 1, 4};
  std::vector<double> acc(4, 0.0), w(4);
  std::vector<int32_t> cols(4), cm(4);
  double cap = 0;
  int32_t m = cut_cover_knapsack(nullptr, ctype, lb, ub, 4, 5, 4, ind, val, acc.data(), cols.data(), w.data(),
                                 cm.data(), &cap, nullptr);
  ASSERT_EQ(m, 3);
  EXPECT_EQ(std::vector<int32_t>(cols.begin(), cols.begin() + 3), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(w[1], 2);
  EXPECT_EQ(cm[1], 1);
  EXPECT_EQ(cap, 5 - 2 + 2);  // 5 - 4 * 0.5 + 2
  EXPECT_EQ(acc, std::vector<double>(4, 0.0));
  // A row no 0-1 point can violate is no knapsack.
  const double loose[] = {1, 1, 1, 0};
  EXPECT_EQ(cut_cover_knapsack(nullptr, ctype, lb, ub, 4, 10, 4, ind, loose, acc.data(), cols.data(), w.data(),
                               cm.data(), &cap, nullptr),
            -1);
}

TEST(CoverGenerator, BaseRowsOfAWorkspace) {
  // Row 0: 5x0 + 5x1 + 5x2 <= 9; row 1: a single binary 2.5 x3 <= 1.5
  // (its slack is continuous).
  WsModel md;
  md.ctype = "BBBB";
  md.lb = {0, 0, 0, 0};
  md.ub = {1, 1, 1, 1};
  md.rows = {{{5, 5, 5, 0}, 'L', 9}, {{0, 0, 0, 2.5}, 'L', 1.5}};
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(md, {0.6, 0.6, 0.6, 0.5}));
  cutrow *base = nullptr, *out = nullptr;
  ASSERT_EQ(cut_row_create(&base, h.ws->n, h.ws->m, &h.clock), 0);
  ASSERT_EQ(cut_row_create(&out, h.ws->n, h.ws->m, &h.clock), 0);
  double v = -1;
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  ASSERT_EQ(cut_gen_knapsack_cover(h.ws, base, h.ws->x, nullptr, 0.1, out, &v, &h.clock), 0);
  EXPECT_NEAR(v, 0.8, 1e-12);
  EXPECT_EQ(cut_row_length(out), 3);
  EXPECT_EQ(cut_row_rhs(out), 1);
  // A cut short of the minimum violation leaves the row empty.
  ASSERT_EQ(cut_gen_knapsack_cover(h.ws, base, h.ws->x, nullptr, 0.9, out, &v, &h.clock), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(cut_row_length(out), 0);
  // One item: no cut.
  cut_row_clear(base, &h.clock);
  cut_row_add_ws_row(base, h.ws, 1, &h.clock, 1.0);
  ASSERT_EQ(cut_gen_knapsack_cover(h.ws, base, h.ws->x, nullptr, 0.1, out, &v, &h.clock), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(cut_row_length(out), 0);
  // The local cover reads node bounds: with x0 fixed at 0 at the node the
  // knapsack 5x1 + 5x2 <= 9 gives x1 + x2 <= 1.
  cut_row_clear(base, &h.clock);
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  const double nlb[] = {0, 0, 0, 0}, nub[] = {0, 1, 1, 1};
  ASSERT_EQ(cut_workspace_set_node_bounds(h.ws, nlb, nub, &h.clock), 0);
  ASSERT_EQ(cut_gen_local_cover(h.ws, base, h.ws->x, nullptr, 0.1, out, &v, &h.clock), 0);
  EXPECT_NEAR(v, 0.2, 1e-12);
  EXPECT_EQ(dense(out, h.ws->next)[0], 0.0);
  EXPECT_EQ(cut_row_rhs(out), 1);
  cut_row_free(&base);
  cut_row_free(&out);
}

// A cover that slack elimination empties with a negative right-hand side:
// 2x0 + 2x1 + 2s <= 1 over the binary slack s = 1 - x0 - x1 of x0 + x1 <= 1
// gives x0 + x1 + s <= 0, that is 0 <= -1. The generator hands it to the
// infeasibility row (x0 <= -1 at the smallest bound) instead of dropping it.
TEST(CoverGenerator, EmptyCutBelowZeroIsInfeasible) {
  WsModel md;
  md.ctype = "BB";
  md.lb = {0, 0};
  md.ub = {1, 1};
  md.rows = {{{1, 1}, 'L', 1}};
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(md, {0.25, 0.25}));
  ASSERT_EQ(h.ws->ctype[2], 'B');
  cutrow *base = nullptr, *out = nullptr;
  ASSERT_EQ(cut_row_create(&base, h.ws->n, h.ws->m, &h.clock), 0);
  ASSERT_EQ(cut_row_create(&out, h.ws->n, h.ws->m, &h.clock), 0);
  for (int32_t j = 0; j < 3; ++j) cut_row_add_coef(base, j, &h.clock, 2.0);
  cut_row_add_rhs(base, 1.0);
  double v = 0;
  ASSERT_EQ(cut_gen_knapsack_cover(h.ws, base, h.ws->x, nullptr, 0.1, out, &v, &h.clock), 0);
  EXPECT_EQ(dense(out, h.ws->next), (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(cut_row_rhs(out), -1);
  EXPECT_NEAR(v, 1.25, 1e-12);
  cut_row_free(&base);
  cut_row_free(&out);
}

// Random knapsacks of 2 to 9 items (some complemented, some points at 0 or
// 1, with and without an order key): every cover is integral and holds at
// every 0-1 solution of its knapsack.
TEST(CoverSeparateProperty, CoversHoldAtEverySolution) {
  std::mt19937 rng(101);
  std::uniform_int_distribution<int> nd(2, 9), wd(1, 20), pick(0, 5);
  std::uniform_real_distribution<double> ud(0.0, 1.0);
  int cuts = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = nd(rng);
    WsHolder h;
    ASSERT_NO_FATAL_FAILURE(binary_ws(h, n));
    std::vector<double> w(static_cast<size_t>(n)), x(static_cast<size_t>(n)), key(static_cast<size_t>(n));
    std::vector<int32_t> cm(static_cast<size_t>(n));
    double total = 0;
    for (int i = 0; i < n; ++i) {
      w[size_t(i)] = trial % 2 ? wd(rng) : wd(rng) + ud(rng);
      total += w[size_t(i)];
      cm[size_t(i)] = pick(rng) == 0 ? 1 : 0;
      const int p = pick(rng);
      x[size_t(i)] = p == 0 ? 0.0 : p == 1 ? 1.0 : ud(rng);
      key[size_t(i)] = pick(rng) < 2 ? 0.0 : ud(rng);
    }
    const double b = std::floor(total * (0.2 + 0.6 * ud(rng)));
    Cover c = run(h, w, cm, x, b, trial % 3 == 0 ? &key : nullptr);
    ASSERT_EQ(c.st, 0);
    if (c.cols.empty()) continue;
    ++cuts;
    for (double v : c.coefs) EXPECT_EQ(v, std::round(v));
    EXPECT_EQ(c.rhs, std::round(c.rhs));
    const std::vector<double> d = dense_cover(c, size_t(n));
    for (int mask = 0; mask < (1 << n); ++mask) {
      double wt = 0, act = 0;
      for (int i = 0; i < n; ++i) {
        const double xv = (mask >> i) & 1;
        const double y = cm[size_t(i)] ? 1 - xv : xv;
        wt += w[size_t(i)] * y;
        act += d[size_t(i)] * xv;
      }
      if (wt > b + 1e-9 || act <= c.rhs + 1e-9) continue;
      std::ostringstream os;
      os << "trial " << trial << " b " << b << " items:";
      for (int i = 0; i < n; ++i) os << " (" << w[size_t(i)] << "," << cm[size_t(i)] << "," << x[size_t(i)] << ")";
      os << " cut:";
      for (double v : d) os << " " << v;
      os << " <= " << c.rhs << " mask " << mask;
      ADD_FAILURE() << os.str();
      break;
    }
  }
  EXPECT_GT(cuts, 300);  // the property is exercised, not vacuous
}

TEST(Packings, MaximalPackingsInDepthFirstOrder) {
  // Weights 2, 2, 3 under 4: {2} and {0, 1}; a single item gives 2.
  const double w[] = {2, 2, 3};
  uint32_t masks[8];
  int64_t cnt = 0;
  ASSERT_EQ(cut_enum_packings(2, w, 8, masks, &cnt, nullptr, 4), 0);
  ASSERT_EQ(cnt, 2);
  EXPECT_EQ(masks[0], 4u);
  EXPECT_EQ(masks[1], 3u);
  EXPECT_EQ(cut_enum_packings(2, w, 1, masks, &cnt, nullptr, 4), 1);
  EXPECT_EQ(cut_enum_packings(0, w, 8, masks, &cnt, nullptr, 4), 2);
}

TEST(Packings, CoveringLpCuts) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-7), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_PREIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_FASTMIP, 2), 0);
  struct Case {
    const char *name;
    std::vector<double> w, y;
    double b;
    int status, made;
    std::vector<double> coef;
    double rhs;
  };
  const Case cases[] = {
      // Two items that do not fit together: y1 + y2 <= 1.
      {"two singletons", {3, 3}, {0.8, 0.8}, 4, 0, 1, {1, 1}, 1},
      // ... not violated by more than mu / 2: no cut.
      {"barely violated", {3, 3}, {0.52, 0.52}, 4, 0, 0, {0, 0}, 0},
      // Every item fits: one packing, no cut.
      {"all fit", {1, 1, 1}, {0.9, 0.9, 0.9}, 4, 0, 0, {0, 0, 0}, 0},
      // An item heavier than the capacity stays out of the LP (its row
      // could not be covered) and gets coefficient 0.
      {"heavy item", {3, 3, 10}, {0.8, 0.8, 0.3}, 4, 0, 1, {1, 1, 0}, 1},
      {"one item", {3}, {0.8}, 4, -2, 0, {0}, 0},
      {"33 items", std::vector<double>(33, 1.0), std::vector<double>(33, 0.5), 4, -1, 0, std::vector<double>(33, 0.0), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = int32_t(c.w.size());
    std::vector<double> coef(static_cast<size_t>(n), 0.0);
    double rhs = 0;
    int made = 0;
    EXPECT_EQ(cut_cover_facet_lp(env, n, c.w.data(), c.y.data(), coef.data(), &rhs, c.b, 0.1, &made), c.status);
    EXPECT_EQ(made, c.made);
    if (c.made) {
      EXPECT_EQ(coef, c.coef);
      EXPECT_EQ(rhs, c.rhs);
    }
    // Every changed parameter is back.
    double eprhs = 0, epopt = 0, epmrk = 0;
    int preind = 0, simdisp = 0, fastmip = 0;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_FASTMIP, &fastmip), 0);
    EXPECT_EQ(fastmip, 2);
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs), 0);
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPOPT, &epopt), 0);
    ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPMRK, &epmrk), 0);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_PREIND, &preind), 0);
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_SIMDISPLAY, &simdisp), 0);
    EXPECT_EQ(eprhs, 1e-7);
    EXPECT_EQ(epopt, 1e-6);
    EXPECT_EQ(epmrk, 0.01);
    EXPECT_EQ(preind, 1);
    EXPECT_EQ(simdisp, 1);
  }
  VNTcloseVANTO(&env);
}

// Random knapsacks of 2 to 8 items: every inequality of the covering LP
// holds at every 0-1 solution.
TEST(PackingsProperty, FacetsHoldAtEverySolution) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> nd(2, 8), wd(1, 15);
  std::uniform_real_distribution<double> ud(0.0, 1.0);
  int made_count = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const int n = nd(rng);
    std::vector<double> w(static_cast<size_t>(n)), y(static_cast<size_t>(n)), coef(static_cast<size_t>(n));
    double total = 0;
    for (int i = 0; i < n; ++i) {
      w[size_t(i)] = wd(rng);
      y[size_t(i)] = ud(rng);
      total += w[size_t(i)];
    }
    const double b = std::floor(total * (0.2 + 0.5 * ud(rng)));
    double rhs = 0;
    int made = 0;
    const int r = cut_cover_facet_lp(env, n, w.data(), y.data(), coef.data(), &rhs, b, 0.1, &made);
    if (r != 0 || !made) continue;
    ++made_count;
    for (int mask = 0; mask < (1 << n); ++mask) {
      double wt = 0, act = 0;
      for (int i = 0; i < n; ++i)
        if ((mask >> i) & 1) {
          wt += w[size_t(i)];
          act += coef[size_t(i)];
        }
      if (wt <= b && act > rhs + 1e-9) {
        ADD_FAILURE() << "trial " << trial << " mask " << mask;
        break;
      }
    }
  }
  VNTcloseVANTO(&env);
  EXPECT_GT(made_count, 30);  // the property is exercised, not vacuous
}

}  // namespace

namespace {

// Random knapsacks of 2 to 8 items for the exact routine under hidden 2122
// = 2 (exact lifting, the covering LP when it is not violated enough), 4
// (the covering LP for knapsacks of 3 .. 8 items, else exact lifting) and 1
// (the LP route alone): every cut is integral and holds at every 0-1
// solution of its knapsack; each mode makes cuts, some through the LP.
TEST(CoverExactProperty, CutsHoldAtEverySolution) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-7), 0);
  int disp0 = -1;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_SIMDISPLAY, &disp0), 0);
  for (int mode : {2, 4, 1}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(VNTsetintparam(env, PRM_COVER_LIFTING, mode), 0);
    std::mt19937 rng(2122 + mode);
    std::uniform_int_distribution<int> nd(2, 8), wd(1, 20), pick(0, 5);
    std::uniform_real_distribution<double> ud(0.0, 1.0);
    int cuts = 0, lpcuts = 0;
    for (int trial = 0; trial < 1500; ++trial) {
      const int n = nd(rng);
      WsHolder h;
      ASSERT_NO_FATAL_FAILURE(binary_ws(h, n));
      std::vector<double> w(static_cast<size_t>(n)), x(size_t(h.ws->next), 0.0);
      std::vector<int32_t> cm(static_cast<size_t>(n)), cols(static_cast<size_t>(n)), oc(static_cast<size_t>(n));
      double total = 0;
      for (int i = 0; i < n; ++i) {
        cols[size_t(i)] = i;
        w[size_t(i)] = wd(rng);
        total += w[size_t(i)];
        cm[size_t(i)] = pick(rng) == 0 ? 1 : 0;
        const int p = pick(rng);
        x[size_t(i)] = p == 0 ? 0.0 : p == 1 ? 1.0 : ud(rng);
      }
      const double b = std::floor(total * (0.2 + 0.6 * ud(rng)));
      std::vector<double> ov(static_cast<size_t>(n));
      int32_t cnt = 0;
      double rhs = 0;
      int lp = 0;
      ASSERT_EQ(cut_cover_exact(env, h.ws, n, cols.data(), w.data(), cm.data(), b, 0.1, x.data(), nullptr, &cnt, &rhs,
                                oc.data(), ov.data(), 8, &lp, &h.clock),
                0);
      if (cnt == 0) continue;
      ++cuts;
      if (lp) ++lpcuts;
      EXPECT_EQ(rhs, std::round(rhs));
      std::vector<double> d(static_cast<size_t>(n), 0.0);
      for (int32_t t = 0; t < cnt; ++t) {
        EXPECT_EQ(ov[size_t(t)], std::round(ov[size_t(t)]));
        d[size_t(oc[size_t(t)])] += ov[size_t(t)];
      }
      for (int mask = 0; mask < (1 << n); ++mask) {
        double wt = 0, act = 0;
        for (int i = 0; i < n; ++i) {
          const double xv = (mask >> i) & 1;
          wt += w[size_t(i)] * (cm[size_t(i)] ? 1 - xv : xv);
          act += d[size_t(i)] * xv;
        }
        if (wt > b + 1e-9 || act <= rhs + 1e-9) continue;
        std::ostringstream os;
        os << "trial " << trial << " b " << b << " items:";
        for (int i = 0; i < n; ++i) os << " (" << w[size_t(i)] << "," << cm[size_t(i)] << "," << x[size_t(i)] << ")";
        os << " cut:";
        for (double v : d) os << " " << v;
        os << " <= " << rhs << " mask " << mask;
        ADD_FAILURE() << os.str();
        break;
      }
    }
    EXPECT_GT(cuts, 100);
    EXPECT_GT(lpcuts, 10);
  }
  int disp = -1;
  double eprhs = 0;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_SIMDISPLAY, &disp), 0);
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_EPRHS, &eprhs), 0);
  EXPECT_EQ(disp, disp0);
  EXPECT_EQ(eprhs, 1e-7);
  VNTcloseVANTO(&env);
}

}  // namespace

namespace {

// The routines of the knapsack cover generator by hidden 2122 and 2083 in
// the workspace's cover context: with both at 0 only cut_cover_separate
// runs (no covering LP is solved); with 2122 = 3 and 2083 = -8 the exact
// routine takes the covering-LP route on a 3-item knapsack first. Both give
// x0 + x1 + x2 <= 1 on 5x0 + 5x1 + 5x2 <= 9 at 0.6 each.
TEST(CoverGenerator, RoutinesByHiddenParameters) {
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_NE(env, nullptr);
  WsModel md;
  md.ctype = "BBB";
  md.lb = {0, 0, 0};
  md.ub = {1, 1, 1};
  md.rows = {{{5, 5, 5}, 'L', 9}};
  WsHolder h;
  ASSERT_NO_FATAL_FAILURE(h.load(md, {0.6, 0.6, 0.6}));
  cutrow *base = nullptr, *out = nullptr;
  ASSERT_EQ(cut_row_create(&base, h.ws->n, h.ws->m, &h.clock), 0);
  ASSERT_EQ(cut_row_create(&out, h.ws->n, h.ws->m, &h.clock), 0);
  cut_row_add_ws_row(base, h.ws, 0, &h.clock, 1.0);
  const cutcoverctx ctx{env, nullptr};
  h.ws->cover = &ctx;
  struct Case {
    int p, q;
    bool lp;
  };
  for (const Case c : {Case{0, 0, false}, Case{3, -8, true}}) {
    SCOPED_TRACE(c.p);
    ASSERT_EQ(VNTsetintparam(env, PRM_COVER_LIFTING, c.p), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_SHORT_KNAPSACK, c.q), 0);
    const double t0 = env->stats.coverlpseconds;
    double v = 0;
    ASSERT_EQ(cut_gen_knapsack_cover(h.ws, base, h.ws->x, nullptr, 0.1, out, &v, &h.clock), 0);
    EXPECT_EQ(env->stats.coverlpseconds > t0, c.lp);
    EXPECT_NEAR(v, 0.8, 1e-9);
    EXPECT_EQ(cut_row_rhs(out), 1);
    EXPECT_EQ(dense(out, h.ws->next), (std::vector<double>{1, 1, 1, 0}));
  }
  h.ws->cover = nullptr;
  cut_row_free(&base);
  cut_row_free(&out);
  VNTcloseVANTO(&env);
}

}  // namespace
