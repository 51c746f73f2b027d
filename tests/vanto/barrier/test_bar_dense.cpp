// Dense columns: the user's threshold, the automatic choice on the fill
// estimate of A·A' (exact when every column is sparse), the cap on their
// number, the record kinds and the messages.
#include <gtest/gtest.h>

#include <set>

#include "bar_testutil.h"
#include "barrier/bar_dense.h"
#include "base/util_densefill.h"

namespace {

using BarDense = BarEnv;

// m rows; `dense` columns with an entry in every row, then one column per
// row with a single entry.
bar_lp dense_fixture(int m, int dense, const std::vector<int> &extra_counts = {}) {
  bar_lp p;
  for (int k = 0; k < dense; ++k) {
    std::vector<std::pair<int, double>> c;
    for (int i = 0; i < m; ++i) c.push_back({i, 1.0 + (i + k) % 3});
    p.cols.push_back(c);
  }
  for (int cnt : extra_counts) {
    std::vector<std::pair<int, double>> c;
    for (int i = 0; i < cnt; ++i) c.push_back({i, 2.0});
    p.cols.push_back(c);
  }
  for (int i = 0; i < m; ++i) p.cols.push_back({{i, 1.0}});
  const size_t n = p.cols.size();
  p.obj.assign(n, 1.0);
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 1e20);
  p.rhs.assign(size_t(m), 1.0);
  p.sense.assign(size_t(m), 'G');
  return p;
}

barwork *with_rowcopy(BarEnv *, barwork *w, vntenv *env) {
  EXPECT_EQ(bar_rowcopy_create(w), 0);
  bar_rowcopy_fill(w->view, env_clock(env));
  return w;
}

TEST_F(BarDense, UserThresholdKindsAndMessages) {
  struct threshold_case {
    int dense_col_kind;
    int kind, blockcount;
  };
  for (const threshold_case &c : {threshold_case{0, 1, 2}, threshold_case{2, 2, 0}}) {
    SCOPED_TRACE(c.dense_col_kind);
    results.clear();
    // Eight rows: columns with 5, 4 and 6 nonzeros before the singletons.
    vntlp *lp = build(dense_fixture(8, 0, {5, 4, 6}));
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCOLNZ, 5), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
    env->bar->DENSE_COL_KIND = c.dense_col_kind;
    barwork *w = with_rowcopy(this, work_of(lp), env);
    ASSERT_EQ(bar_dense_find(env, w), 0);
    ASSERT_NE(w->dense, nullptr);
    const densecols *d = w->dense;
    EXPECT_EQ(d->kind, c.kind);
    EXPECT_EQ(d->count, 2);
    EXPECT_EQ(d->blockcount, c.blockcount);
    EXPECT_EQ(d->blockbeg != nullptr, c.kind == 1);
    EXPECT_EQ(std::vector<int>(d->list, d->list + 2), (std::vector<int>{0, 2}));
    EXPECT_EQ(d->mark[0] + d->mark[1] + d->mark[2] + d->mark[3], 2);
    EXPECT_EQ(d->mark[1], 0);
    EXPECT_EQ(count_results("Looking for dense columns with more than 5 nonzeros.\n"), 1);
    EXPECT_EQ(count_results("\n***NOTE: Found 2 dense columns.\n\n"), 1);
  }
}

TEST_F(BarDense, AutomaticRuleNeedsHundredRowsAndCapsTheCount) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
  // 99 rows with a full column: nothing, silently.
  barwork *w = with_rowcopy(this, work_of(build(dense_fixture(99, 1))), env);
  results.clear();
  ASSERT_EQ(bar_dense_find(env, w), 0);
  EXPECT_EQ(w->dense, nullptr);
  EXPECT_TRUE(results.empty());
  // 1000 rows and 15 nearly full columns (1000 down to 986 entries): each
  // one set aside saves fill, but the cap keeps at most 9, the longest.
  std::vector<int> counts;
  for (int c = 1000; c > 985; --c) counts.push_back(c);
  barwork *big = with_rowcopy(this, work_of(build(dense_fixture(1000, 0, counts))), env);
  ASSERT_EQ(bar_dense_find(env, big), 0);
  ASSERT_NE(big->dense, nullptr);
  EXPECT_GE(big->dense->count, 1);
  EXPECT_LE(big->dense->count, 9);
  for (int k = 0; k < big->dense->count; ++k) EXPECT_EQ(big->dense->list[k], k);
  // 15 full columns of equal length: setting all aside passes the cap, so
  // none is dense.
  barwork *flat15 = with_rowcopy(this, work_of(build(dense_fixture(1000, 15))), env);
  ASSERT_EQ(bar_dense_find(env, flat15), 0);
  EXPECT_EQ(flat15->dense, nullptr);
  // 150 rows of short columns (largest count / 5 below nonzeros / rows):
  // no column is dense, and the threshold says so.
  results.clear();
  barwork *flat = with_rowcopy(this, work_of(build(dense_fixture(150, 0, {3, 3, 2}))), env);
  ASSERT_EQ(bar_dense_find(env, flat), 0);
  EXPECT_EQ(flat->dense, nullptr);
  EXPECT_EQ(count_results("Looking for dense columns with more than 4 nonzeros.\n"), 1);
}

TEST_F(BarDense, FullyDenseColumnsOfFitModels) {
  int seen = 0;
  for (const char *name : {"fit1p", "fit2p"}) {
    SCOPED_TRACE(name);
    vntlp *lp = netlib(name);
    if (!lp) continue;
    ++seen;
    results.clear();
    barwork *w = with_rowcopy(this, work_of(lp), env);
    ASSERT_EQ(bar_dense_find(env, w), 0);
    ASSERT_NE(w->dense, nullptr);
    const barview *v = w->view;
    int full = 0;
    for (int j = 0; j < v->ncolsall; ++j)
      if (v->matcnt[j] == v->nrows) {
        ++full;
        EXPECT_EQ(w->dense->mark[j], 1) << j;
      }
    EXPECT_GT(full, 0);
    EXPECT_GE(w->dense->count, full);
    EXPECT_LE(w->dense->count, std::max(10, v->nrows / 100) - 1);
    EXPECT_EQ(count_results("\n***NOTE: Found " + std::to_string(w->dense->count) + " dense columns.\n\n"), 1);
  }
  if (!seen) GTEST_SKIP() << "fit1p and fit2p not found (VANTO_DATA_DIR)";
}

TEST_F(BarDense, FillEstimateIsExactWhenEveryColumnIsSparse) {
  // 200 rows, 300 columns of 1 to 3 entries: every column is sparse, so the
  // estimate at level 0 counts the nonzeros below the diagonal of A·A'.
  const int m = 200, n = 300;
  std::vector<double> r = bar_values(4 * n, 0.0, 1.0, 7);
  bar_lp p;
  for (int j = 0; j < n; ++j) {
    std::set<int> rows;
    const int cnt = 1 + int(r[4 * j] * 3);
    for (int k = 0; k < cnt; ++k) rows.insert(int(r[4 * j + 1 + k] * m));
    std::vector<std::pair<int, double>> c;
    for (int i : rows) c.push_back({i, 1.0});
    p.cols.push_back(c);
  }
  p.obj.assign(n, 1.0);
  p.lb.assign(n, 0.0);
  p.ub.assign(n, 1e20);
  p.rhs.assign(m, 1.0);
  p.sense.assign(m, 'E');
  barwork *w = with_rowcopy(this, work_of(build(p)), env);
  const barview *v = w->view;
  std::vector<int64_t> hist(m + 1, 0);
  for (int j = 0; j < n; ++j) ++hist[v->matcnt[j]];
  ASSERT_GT(bar_dense_split_level(m, hist.data(), env_clock(env)), 3);
  std::vector<double> fill(m + 1, -1.0);
  const bar_pattern pat{n, nullptr, v->matbeg, v->matend, v->matind, m, nullptr, v->rowwise->rowbeg, nullptr,
                        v->rowwise->rowcol};
  ASSERT_EQ(bar_dense_fill_levels(env, hist.data(), fill.data(), &pat), 0);
  std::set<std::pair<int, int>> pairs;
  for (const auto &c : p.cols)
    for (auto [a, x] : c)
      for (auto [b, y] : c)
        if (a < b) pairs.insert({a, b});
  EXPECT_EQ(fill[0], double(pairs.size()));
  for (int t = 1; t <= m; ++t) EXPECT_EQ(fill[t], 0.0);
  int64_t level;
  double cost;
  bar_dense_choose_level(m, hist.data(), fill.data(), &level, &cost, 1, env_clock(env));
  EXPECT_EQ(level, 3);  // the largest count: nothing set aside
  EXPECT_EQ(cost, 1000.0 + double(pairs.size()));
}

}  // namespace
