// Symbolic analysis of the augmented matrix: the ordering's stages, the
// supernode structure against a plain elimination, fusion, the tree, the
// figures and the summary lines.
#include <numeric>

#include "base/mem.h"

#include "aug_testutil.h"

namespace {

class AugSymb : public AugEnv {};

// Every structural property of one analysis, against the references.
void check_structure(const vntlp *lp, const augwork &w, bool withq) {
  const augsymb &s = w.symb;
  const int N = s.ntotal;
  std::vector<int32_t> perm(s.perm, s.perm + N);
  std::vector<int32_t> sorted = perm;
  std::sort(sorted.begin(), sorted.end());
  for (int k = 0; k < N; ++k) ASSERT_EQ(sorted[size_t(k)], k);
  for (int k = 0; k < N; ++k) ASSERT_EQ(s.iperm[s.perm[k]], k);
  const auto L = aug_elimination_pattern(aug_graph(lp, withq), s.perm, N);
  double nz = 0.0, ints = 0.0, ops = 0.0;
  std::vector<int> seen(size_t(N), 0);
  for (int u = 0; u < s.nsuper; ++u) {
    const int sz = s.snodesize[u], wd = s.snodewidth[u];
    ASSERT_GE(wd, 1);
    ints += sz - wd;
    for (int t = 0; t < wd; ++t) {
      const int node = s.snoderows[u][t];
      ++seen[size_t(node)];
      EXPECT_EQ(s.snodeof[node], u);
      // The column's structure is the list from its own place on.
      std::set<int> mine(s.snoderows[u] + t, s.snoderows[u] + sz);
      EXPECT_EQ(mine, L[size_t(node)]) << "supernode " << u << " pivot " << t;
      if (t > 0) {
        EXPECT_EQ(s.iperm[node], s.iperm[s.snoderows[u][t - 1]] + 1);
      }
      nz += sz - t;
      ops += double(sz - t) * (sz - t);
    }
    // Parent: the supernode of the first of the rows below.
    int par = s.nsuper, best = N;
    for (int t = wd; t < sz; ++t)
      if (s.iperm[s.snoderows[u][t]] < best) {
        best = s.iperm[s.snoderows[u][t]];
        par = s.snodeof[s.snoderows[u][t]];
      }
    EXPECT_EQ(s.sparent[u], par);
    if (par < s.nsuper) {
      bool found = false;
      int last = s.nsuper;
      for (int c = s.sfirstchild[par]; c != -1; c = s.snextsibling[c]) {
        EXPECT_LT(c, last);  // highest number first
        last = c;
        found |= c == u;
      }
      EXPECT_TRUE(found);
    }
  }
  for (int v = 0; v < N; ++v) EXPECT_EQ(seen[size_t(v)], 1);
  EXPECT_EQ(s.fillnz, nz);
  EXPECT_EQ(s.fillints, ints);
  EXPECT_EQ(s.fillops, ops);
  // Rows come after every column that is not dense.
  const lpdata *d = lp->lpdata;
  const int n = d->ncolsext;
  int firstrow = N;
  for (int i = 0; i < d->nrows; ++i) firstrow = std::min(firstrow, int(s.iperm[n + i]));
  for (int j = 0; j < n; ++j) {
    const int64_t len = d->matend[j] - d->matbeg[j];
    if (len / 5 <= d->matend[n - 1] / n) {
      EXPECT_LT(s.iperm[j], firstrow);
    }
  }
}

TEST_F(AugSymb, StructureMatchesPlainEliminationOnLpsAndQps) {
  struct tc {
    int m, n, per;
    unsigned seed;
    int kind;
  };
  for (const tc &c : {tc{4, 6, 2, 1, 0}, tc{12, 20, 3, 2, 0}, tc{9, 14, 4, 3, 1}, tc{7, 12, 2, 4, 2}, tc{1, 3, 1, 5, 0},
                      tc{15, 10, 5, 6, 1}}) {
    SCOPED_TRACE(testing::Message() << "case m=" << c.m << " n=" << c.n << " kind=" << c.kind);
    vntlp *lp = build(aug_random_lp(c.m, c.n, c.per, c.seed, c.kind));
    for (int withq : {0, 1}) {
      run *r = analyse(lp, withq);
      check_structure(lp, r->work, withq && c.kind != 0);
      // colflags: the Q columns in a pass with Q, nothing otherwise.
      for (int j = 0; j < lp->lpdata->ncolsext; ++j)
        EXPECT_EQ(r->work.symb.colflags[j], withq && c.kind != 0 && j < std::min(c.n, 6) ? 1 : 0);
    }
  }
}

TEST_F(AugSymb, EmptyProblemHasNoSupernodeAndAZeroSummary) {
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  vntlp *lp = build(aug_lp{});
  run *r = analyse(lp, 0, 1);
  EXPECT_EQ(r->work.symb.nsuper, 0);
  EXPECT_EQ(r->work.symb.ntotal, 0);
  const std::vector<std::string> want = {"Summary statistics for factor of Augmented system:\n",
                                         "  Rows in Factor            = 0\n", "  Integer space required    = 0\n",
                                         "  Total non-zeros in factor = 0\n", "  Total FP ops to factor    = 0\n"};
  EXPECT_EQ(results, want);
}

TEST_F(AugSymb, SummaryLinesOnlyWhenAskedAndDisplayed) {
  // x0, x1; rows r0 = x0 + x1, r1 = x1 (the fusion example below).
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  p.rhs = {1, 1};
  p.sense = "EE";
  vntlp *lp = build(p);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 0), 0);
  analyse(lp, 0, 1);
  EXPECT_TRUE(results.empty());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 2), 0);
  analyse(lp, 0, 0);
  EXPECT_TRUE(results.empty());
  run *r = analyse(lp, 0, 1);
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results[1], "  Rows in Factor            = 4\n");
  char line[80];
  std::snprintf(line, sizeof line, "  Total non-zeros in factor = %.0f\n", r->work.symb.fillnz);
  EXPECT_EQ(results[3], line);
}

TEST_F(AugSymb, ColumnJoinsThePreviousSupernodeWhenItsStructureIsTheRemainder) {
  aug_lp p;
  p.cols = {{{0, 1.0}}, {{0, 1.0}, {1, 1.0}}};
  p.obj = {0, 0};
  p.lb = {0, 0};
  p.ub = {1e20, 1e20};
  p.rhs = {1, 1};
  p.sense = "EE";
  vntlp *lp = build(p);
  run *r = analyse(lp, 0);
  // Order x0, x1, r0, r1 by hand: position r0 has the children {x1, r0, r1}
  // and {x0, r0}; the second adds nothing, and r0 joins the first, then r1.
  augsymb &s = r->work.symb;
  aug_symb_free(&r->work, nullptr);
  for (int k = 0; k < 4; ++k) s.perm[k] = k;
  ASSERT_EQ(aug_symb_factor(env, lp, &r->work, 0, 0), 0);
  ASSERT_EQ(s.nsuper, 2);
  EXPECT_EQ(std::vector<int>(s.snoderows[0], s.snoderows[0] + s.snodesize[0]), (std::vector<int>{0, 2}));
  EXPECT_EQ(s.snodewidth[0], 1);
  EXPECT_EQ(std::vector<int>(s.snoderows[1], s.snoderows[1] + s.snodesize[1]), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(s.snodewidth[1], 3);
  EXPECT_EQ(s.sparent[0], 1);
  EXPECT_EQ(s.sparent[1], 2);
  EXPECT_EQ(s.sfirstchild[1], 0);
  EXPECT_EQ(s.sfirstchild[0], -1);
  EXPECT_EQ(s.fillints, 1.0);
  EXPECT_EQ(s.fillnz, 8.0);
  EXPECT_EQ(s.fillops, 18.0);
}

TEST_F(AugSymb, DiagonalQAddsNoEdgesOnlyColumnFlags) {
  aug_lp p = aug_random_lp(8, 12, 3, 11, 3);
  vntlp *lp = build(p);
  ASSERT_TRUE(lp->qp && lp->qp->qmat->diagonly);
  lp->qp->qmat->qdiag[3] = std::nan("");  // a NaN counts as a quadratic term
  run *a = analyse(lp, 0), *b = analyse(lp, 1);
  const augsymb &sa = a->work.symb, &sb = b->work.symb;
  EXPECT_EQ(std::vector<int>(sa.perm, sa.perm + sa.ntotal), std::vector<int>(sb.perm, sb.perm + sb.ntotal));
  EXPECT_EQ(sa.nsuper, sb.nsuper);
  EXPECT_EQ(sa.fillnz, sb.fillnz);
  for (int j = 0; j < 12; ++j) {
    EXPECT_EQ(sa.colflags[j], 0);
    EXPECT_EQ(sb.colflags[j], (j % 2 == 0 || j == 3) ? 1 : 0) << j;
  }
}

TEST_F(AugSymb, DenseColumnsJoinTheRowsByIntegerDivisions) {
  // 15 rows; column 0 has 15 entries, column 1 has 14, columns 2..21 one:
  // 49 entries over 22 columns, average 49 / 22 = 2. 15 / 5 = 3 > 2 is
  // dense, 14 / 5 = 2 is not.
  aug_lp p;
  p.cols.resize(22);
  for (int i = 0; i < 15; ++i) p.cols[0].push_back({i, 1.0 + i});
  for (int i = 0; i < 14; ++i) p.cols[1].push_back({i, 2.0 - i});
  for (int j = 2; j < 22; ++j) p.cols[size_t(j)].push_back({j % 15, 1.0});
  p.obj.assign(22, 0.0);
  p.lb.assign(22, 0.0);
  p.ub.assign(22, 1e20);
  p.rhs.assign(15, 1.0);
  p.sense.assign(15, 'L');
  vntlp *lp = build(p);
  ASSERT_EQ(lp->lpdata->matend[21], 49);
  run *r = analyse(lp, 0);
  const augsymb &s = r->work.symb;
  EXPECT_GE(s.iperm[0], 21);  // after all 21 other columns
  EXPECT_LT(s.iperm[1], 21);
  for (int i = 0; i < 15; ++i) EXPECT_GE(s.iperm[22 + i], 21);
  check_structure(lp, r->work, false);
}

TEST_F(AugSymb, RangedRowsAddTheirRangeColumns) {
  aug_lp p = aug_random_lp(5, 7, 2, 21, 0);
  p.sense[1] = 'R';
  p.sense[3] = 'R';
  p.rng.assign(5, 0.0);
  p.rng[1] = 2.0;
  p.rng[3] = -1.0;
  vntlp *lp = build(p);
  ASSERT_EQ(lp->lpdata->ncolsext, 9);
  run *r = analyse(lp, 0);
  EXPECT_EQ(r->work.symb.ntotal, 14);
  check_structure(lp, r->work, false);
}

TEST_F(AugSymb, EveryAllocationFailureIsOutOfMemory) {
  vntlp *lp = build(aug_random_lp(9, 14, 3, 31, 1));
  // The analysis with the built-in factor (hidden 3033 = 0): every failure
  // is reported. With the indefinite solver (3033 = 1) a failed first try
  // of its value memory is retried smaller, so a failure there may pass.
  for (int useindef = 0; useindef < 2; ++useindef) {
    SCOPED_TRACE(useindef ? "indefinite solver" : "built-in factor");
    int failures = 0;
    for (int k = 1; k < 600; ++k) {
      mem_test_fail_at(k);
      int st = -1;
      run *r = analyse(lp, 1, 0, &st);
      if (st == 0) {
        r->work.useindef = useindef;
        for (int j = 0; j < 14; ++j) r->work.diag[j] = -1.0;
        for (int i = 0; i < 9; ++i) r->work.diag[14 + i] = 1.0;
        st = aug_factor(env, lp, &r->work, 1);
      }
      const int64_t made = mem_test_alloc_count();
      mem_test_fail_at(0);
      if (st == 0 && made < k) break;  // no allocation left to fail
      if (useindef && st == 0) continue;
      EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
      ++failures;
    }
    EXPECT_GT(failures, 20);
  }
}

}  // namespace
