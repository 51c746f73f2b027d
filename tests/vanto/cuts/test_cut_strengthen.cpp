// Strengthening of one inequality: the listed rewrites with their change
// codes, the switches, the parallel array, validity for every integer point
// of small boxes, and bound tightening from a row.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/param.h"
#include "cut_testutil.h"
#include "cuts/cut_rowact.h"
#include "cuts/cut_strengthen.h"

namespace {

// One inequality, sum of val[k] * x[idx[k]] <= rhs. idx and val are parallel, and idx holds column
// numbers into the type string and bound arrays, so a removed entry does not renumber the others.
struct Row {
  std::vector<int32_t> idx;
  std::vector<double> val;
  double rhs;
};

class StrengthenTest : public CutEnv {
 protected:
  // Strengthens r over columns of types ctype and bounds [lb, ub].
  Row run(Row r, const std::string &ctype, const std::vector<double> &lb, const std::vector<double> &ub, int mode,
          int *code, std::vector<int32_t> *aux = nullptr) {
    // nz goes in as the entry count and comes back as the count kept. The arrays are rewritten in
    // place, so r is taken by value and the caller's row stays available for comparison; whatever
    // lies past nz afterwards is stale and is cut off by the resizes.
    int32_t nz = int32_t(r.idx.size());
    cut_strengthen(env, ctype.c_str(), lb.data(), ub.data(), mode, &nz, &r.rhs, r.idx.data(), r.val.data(),
                   aux ? aux->data() : nullptr, code);
    r.idx.resize(size_t(nz));
    r.val.resize(size_t(nz));
    if (aux) aux->resize(size_t(nz));
    return r;
  }
};

// A zero code does not mean an untouched row: taking out a fixed column changes entries and rhs
// yet reports 0. Code 1 appears for the single-entry rounding and for emptied rows, code 2 for the
// coefficient rewrites.
TEST_F(StrengthenTest, ListedRewrites) {
  struct Case {
    const char *what;
    Row in;
    std::string ctype;
    std::vector<double> lb, ub;
    int mode;
    Row out;
    int code;
  };
  // Some rows traced. 3x <= 7.5 gives x <= 2, hence rhs 6. For 5x1 + 3x2 <= 6 only (1,1) is
  // excluded (8 > 6), just as by 2x1 + 2x2 <= 2. Columns fixed at 1 and 2 use 2 + 6 = 8: rhs 10
  // leaves 2, so the row is emptied, while rhs 7 leaves 0 <= -1, which must survive because it
  // shows infeasibility. In 2(x1 + x2 + x3) <= 3 the activity is even, so the sum is at most 1 and
  // coefficients of 3 keep the same points.
  const Case cases[] = {
      {"3x <= 7.5, x integer", {{0}, {3}, 7.5}, "I", {0}, {10}, 3, {{0}, {3}, 6}, 1},
      {"3x <= 7.5, x continuous", {{0}, {3}, 7.5}, "C", {0}, {10}, 3, {{0}, {3}, 7.5}, 0},
      {"equal binaries, rhs a multiple", {{0, 1, 2}, {1, 1, 1}, 2}, "BBB", {0, 0, 0}, {1, 1, 1}, 3,
       {{0, 1, 2}, {1, 1, 1}, 2}, 0},
      {"5x1 + 3x2 <= 6 binaries", {{0, 1}, {5, 3}, 6}, "BB", {0, 0}, {1, 1}, 3, {{0, 1}, {2, 2}, 2}, 2},
      {"mode 1 stops before the passes", {{0, 1}, {5, 3}, 6}, "BB", {0, 0}, {1, 1}, 1, {{0, 1}, {5, 3}, 6}, 0},
      {"mode 0 does nothing", {{0}, {3}, 7.5}, "I", {0}, {10}, 0, {{0}, {3}, 7.5}, 0},
      {"redundant row emptied", {{0, 1}, {1, 1}, 2}, "BB", {0, 0}, {1, 1}, 3, {{}, {}, 0}, 1},
      {"fixed columns emptied, remaining rhs above -tol", {{0, 1}, {2, 3}, 10}, "II", {1, 2}, {1, 2}, 3,
       {{}, {}, 0}, 1},
      {"fixed columns, negative remaining rhs kept", {{0, 1}, {2, 3}, 7}, "II", {1, 2}, {1, 2}, 3, {{}, {}, -1}, 0},
      {"fixed column out alone reports 0", {{0, 1, 2}, {1, 1, 1}, 2}, "BBB", {0, 1, 0}, {1, 1, 1}, 3,
       {{0, 2}, {1, 1}, 1}, 0},
      {"raising against the minimum slack", {{0, 1, 2}, {2, 2, 2}, 3}, "BBI", {0, 0, 0}, {1, 1, 10}, 3,
       {{0, 1, 2}, {3, 3, 3}, 3}, 2},
      {"divisor rounding of an integer row", {{0, 1}, {2, 2}, 5}, "II", {0, 0}, {10, 10}, 3, {{0, 1}, {2, 2}, 4},
       2},
      {"a continuous column blocks the roundings", {{0, 1, 2}, {2, 2, 2}, 3}, "BBC", {0, 0, 0}, {1, 1, 10}, 3,
       {{0, 1, 2}, {2, 2, 2}, 3}, 0},
      {"reduction to a +-1 row drops the small continuous entry", {{0, 1, 2}, {3, 3, 1}, 3.5}, "BBC", {0, 0, 0},
       {1, 1, 0.1}, 3, {{0, 1}, {1, 1}, 1}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // No case expects -1, so a call that leaves the code unset fails, even in mode 0.
    int code = -1;
    const Row r = run(c.in, c.ctype, c.lb, c.ub, c.mode, &code);
    EXPECT_EQ(r.idx, c.out.idx);
    // Fatal on mismatch, because the loop below indexes both vectors by the same k.
    ASSERT_EQ(r.val.size(), c.out.val.size());
    for (size_t k = 0; k < r.val.size(); ++k) EXPECT_NEAR(r.val[k], c.out.val[k], 1e-12);
    EXPECT_NEAR(r.rhs, c.out.rhs, 1e-12);
    EXPECT_EQ(code, c.code);
  }
}

TEST_F(StrengthenTest, HiddenSwitchTurnsItOff) {
  ASSERT_EQ(param_set_intval(env, PRM_CUT_STRENGTHEN, 0), 0);
  int code = -1;
  // With the parameter at its default this row and mode give rhs 6, as the first listed case
  // shows.
  const Row r = run({{0}, {3}, 7.5}, "I", {0}, {10}, 3, &code);
  EXPECT_DOUBLE_EQ(r.rhs, 7.5);
  EXPECT_EQ(code, 0);
}

TEST_F(StrengthenTest, ParallelArrayFollowsEveryRemoval) {
  // A fixed column in the middle, then the reduction to a +-1 row drops the
  // continuous entry.
  std::vector<int32_t> aux{10, 11, 12, 13};
  int code = -1;
  const Row r = run({{0, 1, 2, 3}, {3, 5, 3, 1}, 3.5}, "BBBC", {0, 0, 0, 0}, {1, 0, 1, 0.1}, 3, &code, &aux);
  // Column 1 is fixed at 0 and leaves without changing the rhs. The rest, 3x0 + 3x2 + y <= 3.5
  // with y <= 0.1, allows at most one binary at 1, so it becomes x0 + x2 <= 1 and y goes too.
  // Labels 10 and 12 must still sit beside columns 0 and 2.
  EXPECT_EQ(r.idx, (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(aux, (std::vector<int32_t>{10, 12}));
}

// For all-integer rows over small boxes, every integer point that satisfies
// the row satisfies its strengthened form.
TEST_F(StrengthenTest, StrengthenedRowsKeepEveryIntegerPoint) {
  // The fixed seed repeats the same trials on a given standard library, but the distributions may
  // draw differently on another one, so the final count is only compared with a loose threshold.
  std::mt19937 rng(20260418u);
  std::uniform_int_distribution<int> ncol(2, 4), coef(-9, 9), box(0, 2), quarter(0, 3), pick(0, 2);
  int changed = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = ncol(rng);
    Row r;
    std::string ctype;
    std::vector<double> lb, ub;
    for (int j = 0; j < n; ++j) {
      double a = coef(rng);
      if (pick(rng) == 0) a += 0.25 * quarter(rng);
      // Keeps explicit zeros out of the row.
      if (a == 0) a = 1;
      r.idx.push_back(j);
      r.val.push_back(a);
      if (pick(rng) == 0) {
        ctype += 'I';
        lb.push_back(-box(rng));
        ub.push_back(box(rng));
      } else {
        ctype += 'B';
        lb.push_back(0);
        // An upper bound of 0 fixes the binary, so column removal is mixed with the other
        // rewrites. Columns fixed at a nonzero value do not arise here; the listed cases cover
        // those.
        ub.push_back(pick(rng) == 0 ? 0 : 1);
      }
    }
    r.rhs = coef(rng) + 0.5 * quarter(rng);
    const int mode = 2 + trial % 2;
    int code = -1;
    const Row s = run(r, ctype, lb, ub, mode, &code);
    if (code) ++changed;
    // Walk every integer point of the box.
    std::vector<double> x(lb);
    // Counts like an odometer from the lower bounds: the first column below its upper bound steps
    // by 1 and those before it reset. Over [0,1] x [0,1] this visits (0,0), (1,0), (0,1), (1,1).
    for (;;) {
      double a = 0, b = 0;
      for (size_t k = 0; k < r.idx.size(); ++k) a += r.val[k] * x[size_t(r.idx[k])];
      for (size_t k = 0; k < s.idx.size(); ++k) b += s.val[k] * x[size_t(s.idx[k])];
      // Coefficients are multiples of 0.25 and rhs of 0.5, so a violating point misses by at least
      // 0.25 and the tolerance admits none. An emptied row has b = 0 and is then held to 0 <= rhs.
      if (a <= r.rhs + 1e-9) {
        ASSERT_LE(b, s.rhs + 1e-7) << "trial " << trial << " mode " << mode << " code " << code;
      }
      int j = 0;
      while (j < n && x[size_t(j)] >= ub[size_t(j)]) {
        x[size_t(j)] = lb[size_t(j)];
        ++j;
      }
      if (j == n) break;
      x[size_t(j)] += 1;
    }
  }
  // Without this the test would also pass if no row were ever strengthened.
  EXPECT_GT(changed, 100);
}

// Rows with integer columns and one continuous column: for every integer
// point of the box, the continuous values the row allows (an interval,
// checked at its ends) satisfy the strengthened row.
TEST_F(StrengthenTest, StrengthenedMixedRowsKeepEveryFeasiblePoint) {
  std::mt19937 rng(77031u);
  std::uniform_int_distribution<int> ncol(1, 3), coef(-9, 9), box(0, 2), pick(0, 3);
  std::uniform_real_distribution<double> frac(0.0, 1.0);
  int changed = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    const int ni = ncol(rng);
    Row r;
    std::string ctype;
    std::vector<double> lb, ub;
    for (int j = 0; j < ni; ++j) {
      r.idx.push_back(j);
      r.val.push_back(coef(rng) + (pick(rng) == 0 ? 0.5 : 0.0));
      if (r.val.back() == 0) r.val.back() = 2;
      const bool bin = pick(rng) != 0;
      ctype += bin ? 'B' : 'I';
      lb.push_back(bin ? 0 : -box(rng));
      ub.push_back(bin ? 1 : box(rng));
    }
    const int y = ni;
    r.idx.push_back(y);
    r.val.push_back(pick(rng) == 0 ? -frac(rng) : 3 * frac(rng) + 0.01);
    ctype += 'C';
    lb.push_back(0);
    // The small range lets y contribute little, as in the listed case where the continuous entry
    // is dropped.
    ub.push_back(pick(rng) == 0 ? 0.2 : 2.5);
    r.rhs = coef(rng) * 0.5 + frac(rng);
    int code = -1;
    const Row s = run(r, ctype, lb, ub, 3, &code);
    if (code) ++changed;
    std::vector<double> x(lb);
    for (;;) {
      double act = 0;
      for (int j = 0; j < ni; ++j) act += r.val[size_t(j)] * x[size_t(j)];
      const double a = r.val[size_t(ni)];
      double lo = lb[size_t(y)], hi = ub[size_t(y)];
      // Solves the row for y with the integers held fixed. A negative coefficient flips the
      // inequality: -0.5y <= -0.25 means y >= 0.5, a lower limit.
      if (a > 0) hi = std::min(hi, (r.rhs - act) / a);
      else lo = std::max(lo, (r.rhs - act) / a);
      // An empty interval means no y completes this integer point, so there is nothing to check.
      // The two ends suffice because the strengthened row is linear in y; max(lo, hi) covers an
      // interval that rounding turned slightly inside out.
      if (lo <= hi + 1e-12) {
        for (double yv : {lo, std::max(lo, hi)}) {
          x[size_t(y)] = yv;
          double b = 0;
          for (size_t k = 0; k < s.idx.size(); ++k) b += s.val[k] * x[size_t(s.idx[k])];
          ASSERT_LE(b, s.rhs + 1e-7) << "trial " << trial << " code " << code;
        }
      }
      x[size_t(y)] = lb[size_t(y)];
      int j = 0;
      // Only the integer columns are stepped; y is set from its interval at each point.
      while (j < ni && x[size_t(j)] >= ub[size_t(j)]) {
        x[size_t(j)] = lb[size_t(j)];
        ++j;
      }
      if (j == ni) break;
      x[size_t(j)] += 1;
    }
  }
  EXPECT_GT(changed, 1000) << changed;
}

TEST_F(StrengthenTest, BoundTighteningFromARow) {
  struct Case {
    const char *what;
    Row row;
    std::string ctype;
    std::vector<double> lb, ub;
    std::vector<double> lb_out, ub_out;
    std::vector<int32_t> changed;
  };
  // In x1 + 2x2 <= 1 the least x1 leaves x2 <= 0.5, rounded down to 0. Continuous bounds are not
  // rounded but loosened by the 1e-5 tolerance on the rhs: (2 + 1e-5) / 4 = 0.5000025. An
  // unbounded x1 leaves x2 without a finite limit.
  const Case cases[] = {
      {"x1 + 2x2 <= 1 binaries", {{0, 1}, {1, 2}, 1}, "BB", {0, 0}, {1, 1}, {0, 0}, {1, 0}, {1}},
      {"-2x1 + x2 <= -1 binaries", {{0, 1}, {-2, 1}, -1}, "BB", {0, 0}, {1, 1}, {1, 0}, {1, 1}, {0}},
      {"continuous column", {{0, 1}, {1, 4}, 2}, "CC", {0, 0}, {10, 10}, {0, 0}, {2.00001, 0.5000025}, {0, 1}},
      {"infinite minimum activity", {{0, 1}, {1, 2}, 1}, "CB", {-1e20, 0}, {1, 1}, {-1e20, 0}, {1, 1}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<double> lb = c.lb, ub = c.ub;
    int32_t count = -1;
    // Only the first count entries are meaningful after the call; the resize below drops the
    // filler.
    std::vector<int32_t> changed(4, -1);
    cut_row_tighten_bounds(env, lb.data(), ub.data(), c.ctype.c_str(), int32_t(c.row.idx.size()), c.row.idx.data(),
                           1e-5, c.row.rhs, c.row.val.data(), &count, changed.data());
    for (size_t j = 0; j < lb.size(); ++j) {
      EXPECT_NEAR(lb[j], c.lb_out[j], 1e-6);
      EXPECT_NEAR(ub[j], c.ub_out[j], 1e-6);
    }
    ASSERT_EQ(count, int32_t(c.changed.size()));
    changed.resize(size_t(count));
    EXPECT_EQ(changed, c.changed);
  }
}

TEST_F(StrengthenTest, RowActivityCountsInfiniteContributions) {
  const int32_t idx[3] = {0, 1, 2};
  const double val[3] = {1, -2, 3};
  const double lb[3] = {-1e20, 0, -1e20}, ub[3] = {1, 1e20, 2};
  double sum = 0;
  int32_t ninf = 0;
  // The minimum takes x0 at -1e20 and x1 at 1e20, both infinite, so the scan ends before column 2
  // and no finite term enters the sum.
  mipbr_row_min_activity(3, idx, val, lb, ub, 0, &sum, &ninf, nullptr);
  EXPECT_EQ(ninf, 2);  // counting stops at the second
  EXPECT_EQ(sum, 0.0);
  // Flag 1 negates the row. The maximum 1*1 - 2*0 + 3*2 = 7 uses only finite bounds, and both
  // outputs start afresh instead of adding to the previous call.
  mipbr_row_min_activity(3, idx, val, lb, ub, 1, &sum, &ninf, nullptr);
  EXPECT_EQ(ninf, 0);
  EXPECT_DOUBLE_EQ(sum, -1 + 0 - 6);  // minus the maximum activity 7
}

}  // namespace

namespace {
TEST_F(StrengthenTest, MultiplierRounding) {
  struct Case {
    std::vector<double> in;
    double rhs;
    std::string ctype;
    std::vector<double> out;
    double rhs_out;
    int applied;
  };
  // 3x + 5y <= 7 excludes only (1,1) among binaries, since 8 > 7, which x + y <= 1 does as well.
  // The second row stays at 5 here, although the full strengthening lowers it to 4 by its divisor
  // rounding.
  const Case cases[] = {
      {{3, 5}, 7, "BB", {1, 1}, 1, 1},
      {{2, 2}, 5, "II", {2, 2}, 5, 0},  // fractional multiples of general integers are refused
      {{4}, 6, "I", {4}, 6, 0},         // fewer than two entries: nothing
  };
  for (const Case &c : cases) {
    int32_t nz = int32_t(c.in.size());
    std::vector<int32_t> idx{0, 1};
    std::vector<double> val = c.in;
    double rhs = c.rhs;
    int applied = 0;
    cut_round_by_multipliers(&nz, &rhs, idx.data(), val.data(), nullptr, c.ctype.c_str(), 1e-6, &applied, nullptr);
    val.resize(size_t(nz));
    EXPECT_EQ(val, c.out) << c.rhs;
    EXPECT_EQ(rhs, c.rhs_out) << c.rhs;
    EXPECT_EQ(applied, c.applied) << c.rhs;
  }
}
}  // namespace
