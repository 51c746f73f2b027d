// The mod-2 system and its elimination on hand-made systems, the zero-half
// separator on the odd triangle, and its cuts on random packing, covering
// and general integer models (with a ranged row) against every enumerated
// integer point.
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "cut_testutil.h"
#include "cut_ws_testutil.h"
#include "cuts/cut_mod2.h"
#include "cuts/cut_separate.h"
#include "cuts/cut_zerohalf.h"

namespace {

// A system given row by row as (column, coefficient) lists.
struct Sys {
  int32_t ncols;
  std::vector<std::vector<std::pair<int32_t, double>>> rows;
  std::vector<double> rhs;
  std::vector<double> weight;  // system rows, then unit rows
};

struct Eliminated {
  mod2matrix m;
  mod2elim e;
  std::vector<char> parity;
  std::vector<double> weight;
  mutable mod2walk walk;  // shared by the walks of one system, as in the separator
};

Eliminated eliminate(const Sys &s) {
  Eliminated r;
  std::vector<int64_t> beg, end;
  std::vector<int32_t> col;
  std::vector<double> coef;
  for (const auto &row : s.rows) {
    beg.push_back(int64_t(col.size()));
    for (auto [c, a] : row) col.push_back(c), coef.push_back(a);
    end.push_back(int64_t(col.size()));
  }
  const int32_t k = int32_t(s.rows.size());
  EXPECT_EQ(cut_mod2_create(k, s.ncols, &r.m, nullptr), 0);
  r.parity.assign(size_t(k + s.ncols), 0);
  cut_mod2_fill(&r.m, beg.data(), end.data(), col.data(), coef.data(), r.parity.data(), s.rhs.data(), nullptr);
  r.weight = s.weight;
  EXPECT_EQ(cut_mod2_eliminate(&r.m, r.parity.data(), r.weight.data(), &r.e, nullptr), 0);
  return r;
}

std::vector<int32_t> combination(const Eliminated &r, int32_t z) {
  std::vector<int32_t> rows;
  EXPECT_EQ(cut_mod2_combination(&r.m, &r.e, z, &rows, &r.walk, nullptr), 0);
  return rows;
}

TEST(Mod2, TriangleGivesOneOddZeroRowOfAllThreeRows) {
  // x1 + x2, x2 + x3, x1 + x3, each rhs 1 and slack 0; unit rows weigh 0.5.
  const Sys s{3, {{{0, 1}, {1, 1}}, {{1, 1}, {2, 1}}, {{0, 1}, {2, 1}}}, {1, 1, 1}, {0, 0, 0, 0.5, 0.5, 0.5}};
  const Eliminated r = eliminate(s);
  int zeros = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (!r.m.row[size_t(i)].empty()) continue;
    ++zeros;
    EXPECT_EQ(r.parity[size_t(i)], 1);
    EXPECT_EQ(combination(r, i), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(r.weight[size_t(i)], 0.0);
  }
  EXPECT_EQ(zeros, 1);
  // The system rows go first (keys 0 + 1e-4 x 2), the first of them first;
  // its pivot is the first of its columns with fewest rows (x1: 2 rows).
  EXPECT_EQ(r.e.order[0], 0);
  EXPECT_EQ(r.e.pivot[0], 0);
  EXPECT_EQ(r.e.npopped, 6);
}

TEST(Mod2, EvenRowsAndIdenticalRows) {
  {
    // All coefficients even: every system row is zero from the start and
    // is its own combination.
    const Sys s{2, {{{0, 2}, {1, 4}}, {{1, 2}}}, {3, 2}, {0.1, 0.2, 1, 1}};
    const Eliminated r = eliminate(s);
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(r.m.row[size_t(i)].empty());
      EXPECT_EQ(combination(r, i), (std::vector<int32_t>{i}));
    }
    EXPECT_EQ(r.parity[0], 1);
    EXPECT_EQ(r.parity[1], 0);
  }
  {
    // Two identical odd rows: the lighter is the pivot, the other becomes
    // zero with the parity of both and the weight of both.
    const Sys s{2, {{{0, 1}, {1, 3}}, {{0, 1}, {1, 3}}}, {1, 2}, {0.3, 0.1, 1, 1}};
    const Eliminated r = eliminate(s);
    EXPECT_EQ(r.e.order[0], 1);
    EXPECT_TRUE(r.m.row[0].empty());
    EXPECT_EQ(r.parity[0], 1);
    EXPECT_NEAR(r.weight[0], 0.4, 1e-12);
    EXPECT_EQ(combination(r, 0), (std::vector<int32_t>{0, 1}));
  }
  {
    // Three identical odd rows: the lightest pivots and the other two become
    // zero, each with it (the counts of one walk do not reach the next).
    const Sys s{2, {{{0, 1}, {1, 3}}, {{0, 1}, {1, 3}}, {{0, 1}, {1, 3}}}, {1, 1, 1}, {0.3, 0.1, 0.2, 1, 1}};
    const Eliminated r = eliminate(s);
    EXPECT_EQ(r.e.order[0], 1);
    EXPECT_EQ(combination(r, 0), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(combination(r, 2), (std::vector<int32_t>{1, 2}));
  }
  {
    // A unit row pivots like any other row: x1 + x2 with x2's unit row
    // lighter than the system row gives the combination row + unit row 2.
    const Sys s{2, {{{0, 1}, {1, 1}}}, {1}, {0.5, 2, 0.05}};
    const Eliminated r = eliminate(s);
    EXPECT_EQ(r.e.order[0], 2);
    EXPECT_EQ(r.e.pivot[2], 1);
    std::vector<int32_t> c;
    for (int32_t i = 0; i < 3; ++i)
      if (r.m.row[size_t(i)].empty()) c = combination(r, i);
    // x1 + x2 + x2's unit row leaves x1 odd: the system row pivots on x1
    // and x1's unit row becomes zero with all three.
    EXPECT_EQ(c, (std::vector<int32_t>{0, 1, 2}));
  }
}

struct ZeroHalfFixture : CutEnv {
  WsHolder h;
  // Runs the separator on the loaded workspace; the cuts of thread 0.
  std::vector<StoredCut> separate(int32_t cap = 50, int root = 1) {
    cutpool *pl = pool(0);
    const cutsepctx c{env, nullptr, nullptr, nullptr, nullptr, h.ws, pl, 0, root, 3, 0, CUTSEP_ZEROHALF, h.ws->x};
    int32_t added = 0;
    int64_t nz = 0;
    EXPECT_EQ(cut_sep_zerohalf(c, cap, 100000, &added, &nz), 0);
    cutpoolpart *p = cut_pool_part_of_thread(pl, 0);
    std::vector<StoredCut> out;
    for (int32_t k = 0; k < p->count; ++k) out.push_back(at(p, k));
    EXPECT_EQ(int32_t(out.size()), added);
    return out;
  }
};

TEST_F(ZeroHalfFixture, OddTriangleCombinesAllThreeRows) {
  const WsModel md{"III", {0, 0, 0}, {10, 10, 10}, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}}};
  h.load(md, {0.5, 0.5, 0.5});
  zerohalfsystem sys;
  ASSERT_EQ(cut_zerohalf_build_system(h.ws, 3, nullptr, 1, 1e-6, &sys, &h.clock), 0);
  ASSERT_EQ(sys.nsys(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sys.slack[size_t(i)], 0.0);
    EXPECT_EQ(sys.rhs[size_t(i)], 1.0);
  }
  const std::vector<StoredCut> cuts = separate();
  ASSERT_EQ(cuts.size(), 1u);
  // x1 + x2 + x3 <= 1, in any positive scaling.
  const StoredCut &c = cuts[0];
  EXPECT_EQ(c.type, 9);
  ASSERT_EQ(c.ind.size(), 3u);
  for (double v : c.val) EXPECT_NEAR(v / c.rhs, 1.0, 1e-9);
}

TEST_F(ZeroHalfFixture, CutRowsEnterAtTheRootOnly) {
  // The third row of the triangle is a cut row of the node LP.
  const WsModel md{"III", {0, 0, 0}, {10, 10, 10}, {{{1, 1, 0}, 'L', 1}, {{0, 1, 1}, 'L', 1}, {{1, 0, 1}, 'L', 1}}};
  h.load(md, {0.5, 0.5, 0.5}, 2);
  EXPECT_EQ(separate(50, 1).size(), 1u);
  EXPECT_EQ(separate(50, 0).size(), 0u);
}

TEST_F(ZeroHalfFixture, RangedRowsReadThroughTheirRange) {
  // 1 <= x_i + x_j <= 3 on the triangle at 1.5: the upper ends give
  // x1 + x2 + x3 <= 4; reading the rows as equations at their lower end
  // would give x1 + x2 + x3 <= 1 and cut off (1, 1, 1).
  WsRow r12{{1, 1, 0}, 'R', 1, 2}, r23{{0, 1, 1}, 'R', 1, 2}, r13{{1, 0, 1}, 'R', 1, 2};
  const WsModel md{"III", {0, 0, 0}, {10, 10, 10}, {r12, r23, r13}};
  h.load(md, {1.5, 1.5, 1.5});
  const std::vector<StoredCut> cuts = separate();
  ASSERT_EQ(cuts.size(), 1u);
  const StoredCut &c = cuts[0];
  ASSERT_EQ(c.ind.size(), 3u);
  for (double v : c.val) EXPECT_NEAR(4.0 * v / c.rhs, 1.0, 1e-9);
}

TEST_F(ZeroHalfFixture, SystemRowsAndSides) {
  // A row whose integer columns sit at their bounds gives no system row;
  // an equality with duals takes the side of its dual's sign; without duals
  // the side farther from the point.
  const WsModel md{"IIC",
                   {0, 0, 0},
                   {3, 3, 5},
                   {{{1, 1, 1}, 'L', 4}, {{1, 2, 0}, 'E', 3}, {{2, 1, 0}, 'E', 3}}};
  h.load(md, {0, 3, 0.5});
  zerohalfsystem sys;
  ASSERT_EQ(cut_zerohalf_build_system(h.ws, 3, nullptr, 1, 1e-6, &sys, &h.clock), 0);
  EXPECT_EQ(sys.nsys(), 0);  // x1 at 0, x2 at 3
  h.load(md, {1.5, 0.75, 0.5});
  const std::vector<double> pi = {0, 1, -1};
  ASSERT_EQ(cut_zerohalf_build_system(h.ws, 3, pi.data(), 1, 1e-6, &sys, &h.clock), 0);
  ASSERT_EQ(sys.nsys(), 3);
  EXPECT_LT(sys.mult[1], 0);  // pi x sense > 0: the lower side
  EXPECT_GT(sys.mult[2], 0);
  ASSERT_EQ(cut_zerohalf_build_system(h.ws, 3, pi.data(), -1, 1e-6, &sys, &h.clock), 0);
  EXPECT_GT(sys.mult[1], 0);
  EXPECT_LT(sys.mult[2], 0);
}

TEST(ZeroHalf, LengthLimitAdapts) {
  EXPECT_EQ(cut_zerohalf_adapt_limit(500, 160, 40), 160);
  EXPECT_EQ(cut_zerohalf_adapt_limit(160, 160, 400), 160);
  EXPECT_EQ(cut_zerohalf_adapt_limit(500, 100, 200), 400);
}

// Random models whose zero-half cuts are checked against every integer
// point of the box that satisfies the rows.
WsModel random_model(std::mt19937 &g, int kind) {
  std::uniform_int_distribution<int> coin(0, 2), coef(1, 3), ncol(4, 6), nrow(3, 6);
  const int n = ncol(g), m = nrow(g);
  WsModel md;
  md.ctype.assign(size_t(n), kind == 2 ? 'I' : 'B');
  md.lb.assign(size_t(n), 0.0);
  md.ub.assign(size_t(n), kind == 2 ? 2.0 : 1.0);
  for (int i = 0; i < m; ++i) {
    WsRow r;
    r.a.assign(size_t(n), 0.0);
    int nz = 0;
    for (int j = 0; j < n; ++j)
      if (coin(g) == 0 || (j == n - 1 && nz < 2)) r.a[size_t(j)] = kind == 0 ? 1 : coef(g), ++nz;
    if (kind == 0) {
      r.sense = 'L', r.rhs = 1;  // packing
    } else if (kind == 1) {
      r.sense = 'G', r.rhs = 1;  // covering
    } else {
      r.sense = "LGE"[coin(g)];
      r.rhs = double(coef(g) + nz);
    }
    md.rows.push_back(r);
  }
  // One ranged row: between rhs and rhs + range.
  WsRow rr;
  rr.a.assign(size_t(n), 0.0);
  for (int j = 0; j < n; ++j) rr.a[size_t(j)] = double(1 + (j % 2));
  rr.sense = 'R';
  rr.rhs = 1;
  rr.range = 2;
  md.rows.push_back(rr);
  return md;
}


TEST_F(ZeroHalfFixture, CutsHoldAtEveryIntegerPointOfRandomModels) {
  std::mt19937 g(20261219);
  std::uniform_int_distribution<int> half(0, 4);
  int64_t cuts = 0, checked = 0;
  for (int rep = 0; rep < 150; ++rep) {
    const int kind = rep % 3;
    const WsModel md = random_model(g, kind);
    std::vector<double> x(size_t(md.n()));
    for (int j = 0; j < md.n(); ++j) x[size_t(j)] = md.ub[size_t(j)] * double(half(g)) / 4.0;
    h.load(md, x);
    for (const StoredCut &c : separate()) {
      ++cuts;
      for_each_integer_point(md, [&](const std::vector<double> &p) {
        double act = 0;
        for (size_t t = 0; t < c.ind.size(); ++t) {
          ASSERT_LT(c.ind[t], md.n());
          act += c.val[t] * p[size_t(c.ind[t])];
        }
        ++checked;
        EXPECT_LE(act, c.rhs + 1e-7) << "rep " << rep;
      });
    }
  }
  EXPECT_GT(cuts, 10);
  EXPECT_GT(checked, 100);
}

// Mixed models: the integer models above with one continuous column y in
// [0, 2] added to every row with a coefficient from {-1.5, -1, 1, 2.5}. A
// combination whose plain base row gives no cut is aggregated once more
// with y relaxed to a bound and the right-hand side floored; that row is an
// inequality only, and the kit must not try it negated. Every cut is
// checked at both ends of y's feasible interval at each integer point
// (the cut is linear in y).
TEST_F(ZeroHalfFixture, CutsHoldOnMixedModelsWithARoundedBaseRow) {
  std::mt19937 g(20261220);
  std::uniform_int_distribution<int> half(0, 4), pick(0, 3);
  const double ycoef[4] = {-1.5, -1, 1, 2.5};
  int64_t cuts = 0, checked = 0;
  for (int rep = 0; rep < 300; ++rep) {
    WsModel md = random_model(g, rep % 3);
    const int32_t y = md.n();
    md.ctype.push_back('C');
    md.lb.push_back(0.0);
    md.ub.push_back(2.0);
    for (WsRow &r : md.rows) r.a.push_back(ycoef[pick(g)]);
    std::vector<double> x(size_t(md.n()));
    for (int j = 0; j < md.n(); ++j) x[size_t(j)] = md.ub[size_t(j)] * double(half(g)) / 4.0;
    h.load(md, x);
    const std::vector<StoredCut> found = separate();
    if (found.empty()) continue;
    // The integer points of the integer columns, y's interval at each.
    WsModel ints = md;
    ints.ctype.pop_back(), ints.lb.pop_back(), ints.ub.pop_back(), ints.rows.clear();
    for_each_integer_point(ints, [&](const std::vector<double> &p) {
      double ylo = md.lb[size_t(y)], yhi = md.ub[size_t(y)];
      for (const WsRow &r : md.rows) {
        double s = 0;
        for (int32_t j = 0; j < y; ++j) s += r.a[size_t(j)] * p[size_t(j)];
        double lo = -1e30, hi = 1e30;
        if (r.sense == 'L' || r.sense == 'E') hi = r.rhs;
        if (r.sense == 'G' || r.sense == 'E') lo = r.rhs;
        if (r.sense == 'R') lo = r.rhs + std::fmin(0.0, r.range), hi = r.rhs + std::fmax(0.0, r.range);
        const double c = r.a[size_t(y)];  // never 0
        double a = (lo - s) / c, b = (hi - s) / c;
        if (c < 0) std::swap(a, b);
        ylo = std::fmax(ylo, a), yhi = std::fmin(yhi, b);
      }
      if (ylo > yhi + 1e-9) return;
      for (const StoredCut &cut : found)
        for (const double yv : {ylo, yhi}) {
          double act = 0;
          for (size_t t = 0; t < cut.ind.size(); ++t) {
            ASSERT_LE(cut.ind[t], y);
            act += cut.val[t] * (cut.ind[t] == y ? yv : p[size_t(cut.ind[t])]);
          }
          ++checked;
          EXPECT_LE(act, cut.rhs + 1e-7) << "rep " << rep << " y " << yv;
        }
    });
    cuts += int64_t(found.size());
  }
  EXPECT_GT(cuts, 10);
  EXPECT_GT(checked, 100);
}

}  // namespace
