// Bulk pivoting of the primal simplex: on a problem with many rows for its
// column lengths, one pass pivots the attractive columns in the order of
// their improvement per unit of column length, each with one ratio test,
// never touching a row twice. The reference walks the same pass on the
// user's data from the slack basis.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

#include "dualopt_testutil.h"
#include "base/env.h"
#include "problem/prob_records.h"
#include "simplex/spx_bulk.h"
#include "simplex/spx_pivot.h"
#include "vanto/vanto_params.h"

namespace {

// m 'L' rows with positive right-hand sides, n columns of one or two
// positive entries (average length below 2), every third column bounded.
// The first `attractive` columns have negative costs, the others positive.
dense_lp sparse_lp(int m, int n, int attractive, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  dense_lp p;
  p.name = "bulk";
  p.a.assign(size_t(m), std::vector<double>(size_t(n), 0.0));
  for (int j = 0; j < n; ++j) {
    p.obj.push_back(j < attractive ? -1 - 9 * u(rng) : 1 + u(rng));
    p.lb.push_back(0);
    p.ub.push_back(j % 3 == 0 ? 1 + 4 * u(rng) : INF);
    const int len = u(rng) < 0.6 ? 1 : 2;
    for (int k = 0; k < len; ++k) p.a[size_t(int(u(rng) * m) % m)][size_t(j)] = 1 + 9 * u(rng);
  }
  for (int i = 0; i < m; ++i) p.rhs.push_back(10 + 40 * u(rng));
  p.sense = std::string(size_t(m), 'L');
  return p;
}

// The pass in the user's view from the slack basis (B = I, duals 0): the
// candidates by ascending cost / (length + 1e-4); each increases until its
// own bound or the first row it fills; a row filled makes the column basic
// and marks the column's rows, and a column touching a marked row is
// skipped.
struct reference_pass {
  std::vector<double> x;
  std::vector<int> cstat;  // 0 lower, 1 basic, 2 upper
  int moved = 0;
};

reference_pass walk(const dense_lp &p) {
  const int m = int(p.rhs.size()), n = int(p.obj.size());
  reference_pass r;
  r.x.assign(size_t(n), 0.0);
  r.cstat.assign(size_t(n), 0);
  std::vector<double> slack = p.rhs;
  std::vector<char> marked(size_t(m), 0);
  std::vector<int> order;
  std::vector<double> key(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    int len = 0;
    for (int i = 0; i < m; ++i) len += p.a[size_t(i)][size_t(j)] != 0;
    key[size_t(j)] = p.obj[size_t(j)] / (len + 1e-4);
    if (p.obj[size_t(j)] < 0) order.push_back(j);
  }
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key[size_t(a)] < key[size_t(b)]; });
  for (int j : order) {
    bool touched = false;
    for (int i = 0; i < m; ++i) touched |= p.a[size_t(i)][size_t(j)] != 0 && marked[size_t(i)];
    if (touched) continue;
    double t = p.ub[size_t(j)];
    int row = -1;
    for (int i = 0; i < m; ++i) {
      const double a = p.a[size_t(i)][size_t(j)];
      if (a > 0 && slack[size_t(i)] / a < t) {
        t = slack[size_t(i)] / a;
        row = i;
      }
    }
    for (int i = 0; i < m; ++i) slack[size_t(i)] -= t * p.a[size_t(i)][size_t(j)];
    r.x[size_t(j)] = t;
    r.cstat[size_t(j)] = row < 0 ? 2 : 1;
    if (row >= 0)
      for (int i = 0; i < m; ++i)
        if (p.a[size_t(i)][size_t(j)] != 0) marked[size_t(i)] = 1;
    ++r.moved;
  }
  return r;
}

class BulkPivot : public LpOptTest {
 protected:
  // The slack basis in the pivoting state, one bulk pivot run, the basis
  // saved; the outcome of the pass.
  bulk_pass_info run_pass(const dense_lp &p, int scaind) {
    reload(p, scaind);
    EXPECT_EQ(VNTsetphase2(env, lp), 0);
    bulk_log log;
    bulk_pass_info info;
    EXPECT_TRUE(lpopt_bulk_applies(env, lp));
    EXPECT_EQ(lpopt_primal_bulk_pass(env, lp, &log, &info), 0);
    EXPECT_EQ(spx_finish_pivoting(env, lp), 0);
    return info;
  }
};

// The pass moves exactly the columns the reference moves, to the same
// values, the entered columns share no row, the basis it leaves factors
// without repair and is primal feasible, and one iteration counts per
// eight pivots.
TEST_F(BulkPivot, PassMatchesTheReferenceWalk) {
  const dense_lp p = sparse_lp(1000, 600, 450, 3);
  const int m = 1000, n = 600;
  const reference_pass want = walk(p);
  ASSERT_GE(want.moved, 200);
  const bulk_pass_info info = run_pass(p, -1);
  EXPECT_EQ(info.candidates, 450);
  EXPECT_EQ(info.pivots, want.moved);
  EXPECT_EQ(info.repeat, 0);
  EXPECT_EQ(VNTgetitcnt(env, lp), (want.moved + 7) / 8);
  std::vector<int> cs(static_cast<size_t>(n)), rs(static_cast<size_t>(m)), head(static_cast<size_t>(m));
  std::vector<double> x(static_cast<size_t>(n));
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), rs.data()), 0);
  ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
  EXPECT_EQ(cs, want.cstat);
  for (int j = 0; j < n; ++j) EXPECT_NEAR(x[size_t(j)], want.x[size_t(j)], 1e-9) << "column " << j;
  // Every row's variable is in the header: no artificial column was needed.
  ASSERT_EQ(VNTgetbhead(env, lp, head.data(), nullptr), 0);
  for (int h : head) EXPECT_GE(h, -m);
  // The basis is primal feasible and the objective fell.
  int infeas = 0;
  ASSERT_EQ(VNTcheckpfeas(env, lp, &infeas), 0);
  EXPECT_EQ(infeas, 2100000000);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_LT(z, -1.0);
  // Independent pivots: no two entered columns share a row.
  std::vector<int> used(size_t(m), -1);
  for (int j = 0; j < n; ++j) {
    if (cs[size_t(j)] != 1) continue;
    for (int i = 0; i < m; ++i) {
      if (p.a[size_t(i)][size_t(j)] == 0) continue;
      EXPECT_EQ(used[size_t(i)], -1) << "row " << i << " in columns " << used[size_t(i)] << " and " << j;
      used[size_t(i)] = j;
    }
  }
  // A warm primal run from the pass's basis reaches the optimum.
  ASSERT_EQ(VNTprimopt(env, lp), 0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
}

// With scaling the order may differ, the pass's guarantees stay.
TEST_F(BulkPivot, ScaledPassKeepsThePivotsIndependent) {
  const dense_lp p = sparse_lp(1000, 600, 450, 7);
  const bulk_pass_info info = run_pass(p, 1);
  EXPECT_GE(info.pivots, 200);
  std::vector<int> cs(600);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), nullptr), 0);
  std::vector<int> used(1000, -1);
  for (int j = 0; j < 600; ++j)
    if (cs[size_t(j)] == 1)
      for (int i = 0; i < 1000; ++i)
        if (p.a[size_t(i)][size_t(j)] != 0) {
          EXPECT_EQ(used[size_t(i)], -1) << "row " << i;
          used[size_t(i)] = j;
        }
  int infeas = 0;
  ASSERT_EQ(VNTcheckpfeas(env, lp, &infeas), 0);
  EXPECT_EQ(infeas, 2100000000);
}

// Fewer than 200 attractive candidates: no pass, the basis untouched.
TEST_F(BulkPivot, TooFewCandidates) {
  const bulk_pass_info info = run_pass(sparse_lp(1000, 600, 199, 5), -1);
  EXPECT_EQ(info.candidates, 199);
  EXPECT_EQ(info.pivots, 0);
  std::vector<int> cs(600);
  ASSERT_EQ(VNTgetbase(env, lp, cs.data(), nullptr), 0);
  EXPECT_EQ(std::count(cs.begin(), cs.end(), 0), 600);
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
}

// The size condition: rows / (nonzeros / (columns + 1) + 1) >= 500.
TEST_F(BulkPivot, SizeCondition) {
  struct row {
    int m, n, nnz;
    bool applies;
  };
  // 10000 rows: 19 nonzeros per column on average pass (10000 / 20),
  // 20 do not (10000 / 21).
  const row table[] = {{10000, 9, 190, true}, {10000, 9, 200, false}, {1000, 600, 601, true},
                       {999, 600, 601, false}, {1000, 600, 1202, false}};
  for (const row &r : table) {
    SCOPED_TRACE(std::to_string(r.m) + " rows, " + std::to_string(r.nnz) + " nonzeros");
    std::vector<int> beg, cnt, ind;
    std::vector<double> val;
    for (int j = 0; j < r.n; ++j) {
      const int len = r.nnz / r.n + (j < r.nnz % r.n ? 1 : 0);
      beg.push_back(int(ind.size()));
      cnt.push_back(len);
      for (int k = 0; k < len; ++k) {
        ind.push_back((j * 37 + k * 101) % r.m);
        val.push_back(1.0);
      }
    }
    std::vector<double> obj(static_cast<size_t>(r.n), 1.0), lb(static_cast<size_t>(r.n), 0.0), ub(static_cast<size_t>(r.n), INF), rhs(static_cast<size_t>(r.m), 1.0);
    std::string sense(size_t(r.m), 'L');
    ASSERT_EQ(VNTcopylp(env, lp, r.n, r.m, 1, obj.data(), rhs.data(), sense.data(), beg.data(), cnt.data(),
                        ind.data(), val.data(), lb.data(), ub.data(), nullptr),
              0);
    EXPECT_EQ(lpopt_bulk_applies(env, lp), r.applies);
  }
}

}  // namespace
