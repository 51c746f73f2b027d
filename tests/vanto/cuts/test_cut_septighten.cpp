// The tightening pass over model rows: its edge cases as a table on a real
// cut pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cut_testutil.h"
#include "cuts/cut_pool.h"
#include "cuts/cut_septighten.h"

namespace {

// Dense rows over n columns.
struct TightenCase {
  const char *name;
  std::string ctype;
  std::vector<double> lb, ub, x;
  std::vector<std::vector<double>> rows;
  std::string sense;
  std::vector<double> rhs, rng;
  int32_t cap;
  int expect;  // cuts stored
};

class CutTighten : public CutEnv, public ::testing::WithParamInterface<TightenCase> {
 protected:
  int run(const TightenCase &c, std::vector<StoredCut> *cuts) {
    const int32_t n = int32_t(c.ctype.size()), m = int32_t(c.rows.size());
    rbeg.assign(size_t(m), 0);
    rend.assign(size_t(m), 0);
    rind.clear();
    rval.clear();
    for (int32_t i = 0; i < m; ++i) {
      rbeg[size_t(i)] = int64_t(rind.size());
      for (int32_t j = 0; j < n; ++j)
        if (c.rows[size_t(i)][size_t(j)] != 0) {
          rind.push_back(j);
          rval.push_back(c.rows[size_t(i)][size_t(j)]);
        }
      rend[size_t(i)] = int64_t(rind.size());
    }
    cuttightenrows r;
    r.m = m;
    r.n = n;
    r.rbeg = rbeg.data();
    r.rend = rend.data();
    r.rind = rind.data();
    r.rval = rval.data();
    r.rhs = c.rhs.data();
    r.sense = c.sense.data();
    r.rng = c.rng.empty() ? nullptr : c.rng.data();
    r.ctype = c.ctype.data();
    r.lb = c.lb.data();
    r.ub = c.ub.data();
    cutpool *pl = pool(1);
    int32_t added = -1;
    int64_t addednz = -1;
    const int st = cut_tighten_rows(env, r, c.x.data(), c.cap, 1000, pl, 0, &added, &addednz);
    cutpoolpart *part = cut_pool_part_of_thread(pl, 0);
    const int32_t k = cut_pool_part_active_count(part);
    EXPECT_EQ(k, added);
    int64_t nz = 0;
    for (int32_t p = 0; p < k; ++p) {
      cuts->push_back(at(part, p));
      nz += int64_t(cuts->back().ind.size());
    }
    EXPECT_EQ(nz, addednz);
    return st;
  }
  std::vector<int64_t> rbeg, rend;
  std::vector<int32_t> rind;
  std::vector<double> rval;
};

TEST_P(CutTighten, StoresTheExpectedCuts) {
  const TightenCase &c = GetParam();
  std::vector<StoredCut> cuts;
  ASSERT_EQ(run(c, &cuts), 0);
  EXPECT_EQ(int(cuts.size()), c.expect);
  for (const StoredCut &s : cuts) {
    std::string text;
    for (size_t k = 0; k < s.ind.size(); ++k) text += " " + std::to_string(s.val[k]) + " x" + std::to_string(s.ind[k]);
    SCOPED_TRACE(text + " <= " + std::to_string(s.rhs));
    EXPECT_EQ(s.type, 12);
    EXPECT_EQ(s.sense, 'L');
    // Every cut cuts the point off and holds at every binary point of the
    // rows (the cases are small enough to enumerate).
    double act = 0;
    for (size_t k = 0; k < s.ind.size(); ++k) act += s.val[k] * c.x[size_t(s.ind[k])];
    EXPECT_GT(act, s.rhs);
    const size_t n = c.ctype.size();
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
      std::vector<double> y(n);
      bool ok = true;
      for (size_t j = 0; j < n; ++j) {
        y[j] = (mask >> j) & 1;
        ok = ok && y[j] >= c.lb[j] && y[j] <= c.ub[j];
      }
      for (size_t i = 0; i < c.rows.size() && ok; ++i) {
        double a = 0;
        for (size_t j = 0; j < n; ++j) a += c.rows[i][j] * y[j];
        const char sn = c.sense[i];
        const double r = c.rhs[i], g = c.rng.empty() ? 0.0 : c.rng[i];
        if (sn == 'L') ok = a <= r + 1e-9;
        if (sn == 'G') ok = a >= r - 1e-9;
        if (sn == 'E') ok = std::fabs(a - r) <= 1e-9;
        if (sn == 'R') ok = a >= r + std::min(0.0, g) - 1e-9 && a <= r + std::max(0.0, g) + 1e-9;
      }
      if (!ok) continue;
      double v = 0;
      for (size_t k = 0; k < s.ind.size(); ++k) v += s.val[k] * y[size_t(s.ind[k])];
      EXPECT_LE(v, s.rhs + 1e-9) << "cut " << c.name << " mask " << mask;
    }
  }
}

// The knapsack 3 x1 + 2 x2 + 2 x3 <= 4 at its LP point (1, 0.5, 0): x3 at 0
// is dropped, 3 x1 + 2 x2 <= 4 strengthens to x1 + x2 <= 1, violated by 0.5.
const std::vector<double> k_lp{1, 0.5, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, CutTighten,
    ::testing::Values(
        TightenCase{"knapsack", "BBB", {0, 0, 0}, {1, 1, 1}, k_lp, {{3, 2, 2}}, "L", {4}, {}, 10, 1},
        // The same row as 'G' of its negation: one direction, the same cut.
        TightenCase{"negated", "BBB", {0, 0, 0}, {1, 1, 1}, k_lp, {{-3, -2, -2}}, "G", {-4}, {}, 10, 1},
        // Ranged 0 <= 3 x1 + 2 x2 + 2 x3 <= 4 (either sign of the range):
        // the upper end gives the cut, the lower end none.
        TightenCase{"ranged", "BBB", {0, 0, 0}, {1, 1, 1}, k_lp, {{3, 2, 2}}, "R", {0}, {4}, 10, 1},
        TightenCase{"rangednegative", "BBB", {0, 0, 0}, {1, 1, 1}, k_lp, {{3, 2, 2}}, "R", {4}, {-4}, 10, 1},
        // An equality row gives a cut in each direction: 3 x1 + 2 x2 + 2 x3
        // + s = 4 with a continuous s at 0 gives the knapsack's cut one way
        // and a covering cut the other way.
        TightenCase{"equality", "BBBC", {0, 0, 0, 0}, {1, 1, 1, 4}, {1, 0.5, 0, 0}, {{3, 2, 2, 1}}, "E", {4}, {}, 10,
                    2},
        // The budget stops before the next row only: cap 1 still lets one
        // row give its cut, the second row gives none.
        TightenCase{"budget", "BBB", {0, 0, 0}, {1, 1, 1}, k_lp, {{3, 2, 2}, {3, 2, 2}}, "LL", {4, 4}, {}, 1, 1},
        TightenCase{"nobudget", "BBB", {0, 0, 0}, {1, 1, 1}, k_lp, {{3, 2, 2}}, "L", {4}, {}, 0, 0},
        // Only continuous columns are left: no cut.
        TightenCase{"continuous", "CCB", {0, 0, 0}, {1, 1, 1}, k_lp, {{3, 2, 2}}, "L", {4}, {}, 10, 0},
        // A cardinality row the strengthening leaves alone gives no cut,
        // however violated.
        TightenCase{"unchanged", "BBB", {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {{1, 1, 1}}, "L", {2}, {}, 10, 0},
        // Not violated enough: at (0.55, 0.5, 0) x1 + x2 <= 1 is violated by
        // 0.05, not above 0.1 x max(0.1, 1).
        TightenCase{"weak", "BBB", {0, 0, 0}, {1, 1, 1}, {0.55, 0.5, 0}, {{3, 2, 2}}, "L", {4}, {}, 10, 0}),
    [](const ::testing::TestParamInfo<TightenCase> &i) { return std::string(i.param.name); });

}  // namespace
