// The ordering of A·A': its graph without the dense columns, the ordering
// lines, the permutation routines, and the whole symbolic road on the
// netlib models.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <numeric>
#include <sstream>

#include "bar_testutil.h"
#include "barrier/bar_dense.h"
#include "chol_testutil.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"
#include "optimal_tsv.h"
#include "regex_testutil.h"

namespace {

// Fixture that runs A·A' through dense-column detection, graph building, ordering and symbolic
// analysis, with text output collected in results. A test that leaves a factor in f has it
// released by TearDown before the base class tears down; a test that hands f to another owner must
// set it to null first.
class CholOrder : public BarEnv {
 protected:
  void TearDown() override {
    bar_free_factor(&f, nullptr);
    BarEnv::TearDown();
  }
  // The row copy is created and filled before the dense search, and the caller releases the
  // returned record with bar_work_free. Parameters that steer the dense search, such as BARCOLNZ,
  // must be set before this call.
  barwork *prepared(vntlp *lp) {
    barwork *w = work_of(lp);
    EXPECT_EQ(bar_rowcopy_create(w), 0);
    bar_rowcopy_fill(w->view, env_clock(env));
    EXPECT_EQ(bar_dense_find(env, w), 0);
    return w;
  }
  // Output may arrive in several pieces, so they are joined before whole lines are compared.
  std::string all_results() const {
    std::string s;
    for (const std::string &r : results) s += r;
    return s;
  }
  cholfactor *f = nullptr;
};

// Four rows; column 2 touches every row and is dense at BARCOLNZ 4.
bar_lp four_rows() {
  bar_lp p;
  p.cols = {{{0, 1.0}, {1, 2.0}}, {{1, 1.0}, {2, 1.0}}, {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}}, {{3, 1.0}}};
  p.obj.assign(4, 1.0);
  p.lb.assign(4, 0.0);
  p.ub.assign(4, 1e20);
  p.rhs = {1, 2, 3, 4};
  p.sense = "GGLE";
  return p;
}

TEST_F(CholOrder, GraphLeavesOutDenseColumns) {
  vntlp *lp = build(four_rows());
  // The same model is tried without and with a dense column, and the work record is rebuilt each
  // time because the dense columns are found inside prepared.
  for (int colnz : {0, 4}) {
    SCOPED_TRACE(colnz);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCOLNZ, colnz), 0);
    barwork *w = prepared(lp);
    cholview cv;
    bar_chol_view(w, &cv);
    ordgraph g;
    double total = 0;
    ASSERT_EQ(chol_build_graph(CHOL_KIND_NORMAL, &cv, &g, &total, nullptr), 0);
    std::vector<std::vector<int32_t>> adj;
    // The neighbours are copied in stored order, not sorted, so the expectations below also fix
    // the order in which the scan finds them.
    for (int r = 0; r < g.n; ++r) adj.emplace_back(g.list[r], g.list[r] + g.count[r]);
    if (colnz == 4) {
      ASSERT_EQ(cv.densecount, 1);
      // With column 2 out, column 0 links rows 0 and 1, column 1 links rows 1 and 2, and row 3 is
      // alone in column 3 and keeps an empty list.
      EXPECT_EQ(adj, (std::vector<std::vector<int32_t>>{{1}, {0, 2}, {1}, {}}));
      // Each link counts from both ends: two edges give 4.
      EXPECT_EQ(total, 4);
    } else {
      // Without dense columns the shared column links every row; a row with
      // nrows - 1 neighbours stops scanning.
      EXPECT_EQ(adj, (std::vector<std::vector<int32_t>>{{1, 2, 3}, {0, 2, 3}, {1, 0, 3}, {0, 1, 2}}));
      // Row 2 lists 1 before 0 because it meets row 1 in column 1 before the shared column 2
      // brings in rows 0 and 3. Four rows with three neighbours each give 12.
      EXPECT_EQ(total, 12);
    }
    chol_free_graph(&g);
    bar_work_free(&w, nullptr);
  }
}

TEST_F(CholOrder, OrderingLines) {
  vntlp *lp = build(four_rows());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARCOLNZ, 4), 0);
  barwork *w = prepared(lp);
  cholview cv;
  bar_chol_view(w, &cv);
  struct line_case {
    int order, display;
    const char *expect;  // %s stands for the time
  };
  // The count of 2 is half the graph total of 4, as the lower triangle holds each edge once. Order
  // 0 also names the method it settled on, while the fixed orders print only their own time line.
  const line_case cases[] = {
      {0, 1,
       "Number of nonzeros in lower triangle of A*A' = 2\n"
       "Using Approximate Minimum Degree ordering\n"
       "Total time for automatic ordering = %s sec.\n"},
      {1, 1,
       "Number of nonzeros in lower triangle of A*A' = 2\n"
       "Total time for approximate-min-degree ordering = %s sec.\n"},
      {2, 1,
       "Number of nonzeros in lower triangle of A*A' = 2\n"
       "Total time for approximate-min-fill ordering = %s sec.\n"},
      {3, 1,
       "Number of nonzeros in lower triangle of A*A' = 2\n"
       "Total time for nested dissection ordering = %s sec.\n"},
      {0, 0, ""},
  };
  for (const line_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << " display " << c.display);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARORDER, c.order), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, c.display), 0);
    // A new factor for each case; the last one stays in f for the empty-matrix call and is freed
    // by TearDown.
    bar_free_factor(&f, nullptr);
    ASSERT_EQ(bar_create_factor(env, &f, 4, 4, 0, 1), 0);
    results.clear();
    ASSERT_EQ(chol_choose_ordering(env, &cv, f), 0);
    EXPECT_TRUE(is_permutation_of(std::vector<int32_t>(f->perm, f->perm + 4), 4));
    // The time is whatever the machine took: compare the lines around it.
    const std::string got =
        test_regex("= [0-9]+\\.[0-9]{2} sec").replace(all_results(), "= %s sec");
    EXPECT_EQ(got, c.expect);
  }
  // An empty matrix returns at once, silently.
  cholview none{};
  results.clear();
  // Display is switched back on, since the last case turned it off and silence would then prove
  // nothing.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  EXPECT_EQ(chol_choose_ordering(env, &none, f), 0);
  EXPECT_TRUE(results.empty());
  bar_work_free(&w, nullptr);
}

TEST_F(CholOrder, PermutationRoutines) {
  // Three rows, two columns; perm puts old row 2 first.
  std::vector<int64_t> beg{0, 3}, end{3, 5};
  std::vector<int32_t> ind{0, 1, 2, 0, 2};
  std::vector<double> val{1, 2, 3, 4, 5}, rhs{10, 11, 12};
  std::string sense = "LGE";
  const std::vector<int32_t> perm{2, 0, 1};
  // Filled with -7 so that the identity expected afterwards must have been written by the routine.
  std::vector<int32_t> work(3, -7);
  cholrows rows{3, 2, beg.data(), end.data(), ind.data(), val.data(), rhs.data(), sense.data()};
  // perm maps new position to old row, so old rows 0, 1, 2 become 1, 2, 0. Column 0 turns from
  // rows 0, 1, 2 with values 1, 2, 3 into rows 1, 2, 0, and is then stored by increasing row as
  // values 3, 1, 2.
  ASSERT_EQ(chol_permute_rows(&rows, perm.data(), work.data(), nullptr), 0);
  EXPECT_EQ(ind, (std::vector<int32_t>{0, 1, 2, 0, 1}));
  EXPECT_EQ(val, (std::vector<double>{3, 1, 2, 5, 4}));
  EXPECT_EQ(rhs, (std::vector<double>{12, 10, 11}));
  EXPECT_EQ(sense, "ELG");
  EXPECT_EQ(work, (std::vector<int32_t>{0, 1, 2}));

  int a = 0, b = 1, c = 2, d = 3;
  std::vector<void *> ptrs{&a, &b, &c, &d};
  const std::vector<int32_t> p4{3, 0, 2, 1};
  std::vector<int32_t> w4(4);
  // Position i receives the old pointer p4[i]: position 0 takes d from slot 3, while c in slot 2
  // stays put.
  chol_permute_pointers(4, p4.data(), ptrs.data(), w4.data(), nullptr);
  EXPECT_EQ(ptrs, (std::vector<void *>{&d, &a, &c, &b}));
  EXPECT_EQ(w4, (std::vector<int32_t>{0, 1, 2, 3}));
  // A null pointer array must be accepted; the call has no result to check.
  chol_permute_pointers(4, p4.data(), nullptr, w4.data(), nullptr);

  // Dense block of columns 1 and 0 (in that list order) over three rows
  // mapped by the identity: rows list their entries by increasing ordinal.
  const std::vector<int32_t> list{1, 0}, ident{0, 1, 2};
  std::vector<int64_t> bb(6);
  std::vector<int32_t> bi(5);
  std::vector<double> bv(5);
  // Reads the matrix as already permuted above, so the expected values depend on that earlier
  // call.
  chol_fill_dense_block(env, 3, beg.data(), end.data(), ind.data(), val.data(), 2, list.data(), ident.data(),
                        bb.data(), bi.data(), bv.data());
  // Ordinal 0 is column 1 and ordinal 1 is column 0, so row 0 holds 5 then 3, row 1 holds 4 then
  // 1, and row 2 only 2 under ordinal 1. The starts are 0, 2, 4, and the remaining slots all hold
  // the total, 5.
  EXPECT_EQ(bb, (std::vector<int64_t>{0, 2, 4, 5, 5, 5}));
  EXPECT_EQ(bi, (std::vector<int32_t>{0, 1, 0, 1, 1}));
  EXPECT_EQ(bv, (std::vector<double>{5, 3, 4, 1, 2}));
}

TEST_F(CholOrder, ThreadLineForTheNormalEquations) {
  vntlp *lp = build(four_rows());
  barwork *w = prepared(lp);
  cholview cv;
  bar_chol_view(w, &cv);
  // Set after bar_chol_view has filled the view, so that the summary has a known thread count to
  // print.
  cv.threads = 3;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  ASSERT_EQ(bar_create_factor(env, &f, 4, 4, 0, 1), 0);
  ASSERT_EQ(chol_choose_ordering(env, &cv, f), 0);
  // Drops the ordering lines, because the check below needs the summary at the very start of the
  // text.
  results.clear();
  ASSERT_EQ(chol_symbolic(env, f, 4, 4, CHOL_KIND_NORMAL, 1, &cv), 0);
  const std::string s = all_results();
  EXPECT_EQ(s.rfind("Summary statistics for Cholesky factor:\n  Threads                   = 3\n  Rows in Factor", 0),
            0u)
      << s;
  // The work record owns the factor it holds.
  w->factor = f;
  // Otherwise TearDown would free the factor a second time after bar_work_free.
  f = nullptr;
  bar_work_free(&w, nullptr);
}

// A count in the test of what a summary line printed.
double summary_value(const std::string &s, const std::string &label) {
  const size_t at = s.find(label);
  // No count is negative, so a missing label makes the caller's comparison fail.
  if (at == std::string::npos) return -1;
  return std::atof(s.c_str() + at + label.size());
}

// The A·A' pattern (rows linked through non-dense columns) with the border
// rows of kind-1 dense columns.
std::vector<std::vector<int32_t>> normal_adjacency(const cholview &cv, int N) {
  // Sets merge links that come from several columns and keep the neighbours sorted.
  std::vector<std::set<int32_t>> s{size_t(N)};
  for (int c = 0; c < cv.ncols; ++c) {
    if (cv.densemark && cv.densemark[c]) continue;
    for (int64_t p = cv.matbeg[c]; p < cv.matend[c]; ++p)
      for (int64_t q = cv.matbeg[c]; q < cv.matend[c]; ++q)
        if (p != q) s[size_t(cv.matind[p])].insert(cv.matind[q]);
  }
  // For kind 1, dense column t becomes border row nrows + t, linked both ways to the rows it
  // touches but not to other border rows. For other kinds the dense columns are simply left out.
  if (cv.densekind == 1)
    for (int t = 0; t < cv.densecount; ++t) {
      const int c = cv.denselist[t], R = cv.nrows + t;
      for (int64_t p = cv.matbeg[c]; p < cv.matend[c]; ++p) {
        s[size_t(cv.matind[p])].insert(R);
        s[size_t(R)].insert(cv.matind[p]);
      }
    }
  std::vector<std::vector<int32_t>> adj{size_t(N)};
  for (int v = 0; v < N; ++v) adj[size_t(v)].assign(s[size_t(v)].begin(), s[size_t(v)].end());
  return adj;
}

TEST_F(CholOrder, NetlibModels) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !std::filesystem::exists(std::filesystem::path(dir) / "netlib"))
    GTEST_SKIP() << "netlib data not found (set VANTO_DATA_DIR)";
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(dir) / "netlib"))
    if (e.path().extension() == ".mps") names.push_back(e.path().stem().string());
  // Directory iteration has no defined order; sorting keeps the sequence of models the same
  // between runs.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_BARDISPLAY, 1), 0);
  int checked = 0;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    vntlp *lp = netlib(name);
    ASSERT_NE(lp, nullptr);
    barwork *w = prepared(lp);
    cholview cv;
    bar_chol_view(w, &cv);
    const int m = cv.nrows;
    // Only kind 1 enlarges the factor by its dense columns; for kind 2 the count goes to
    // bar_create_factor separately and N stays m.
    const int k = cv.densekind == 1 ? cv.densecount : 0;
    const int N = m + k;
    bar_free_factor(&f, nullptr);
    ASSERT_EQ(bar_create_factor(env, &f, m, N, cv.densekind == 2 ? cv.densecount : 0, 1), 0);
    results.clear();
    ASSERT_EQ(chol_choose_ordering(env, &cv, f), 0);
    // The ordering covers just the m matrix rows; the border rows join the permutation in
    // chol_symbolic, hence the second check over N.
    ASSERT_TRUE(is_permutation_of(std::vector<int32_t>(f->perm, f->perm + m), m));
    ASSERT_EQ(chol_symbolic(env, f, m, N, CHOL_KIND_NORMAL, 1, &cv), 0);
    ASSERT_TRUE(is_permutation_of(std::vector<int32_t>(f->perm, f->perm + N), N));
    double nl = 0, ops = 0;
    for (int j = 0; j < N; ++j) {
      nl += f->collen[j];
      // Column lengths 3, 2, 1 would give 6 nonzeros and 9 + 4 + 1 = 14 operations.
      ops += double(f->collen[j]) * f->collen[j];
    }
    const std::string s = all_results();
    EXPECT_EQ(summary_value(s, "  Rows in Factor            = "), N);
    EXPECT_EQ(summary_value(s, "  Total non-zeros in factor = "), nl);
    EXPECT_EQ(summary_value(s, "  Total FP ops to factor    = "), ops);
    // The structure is compared with an independent elimination on explicit neighbour lists;
    // larger models get only the checks above.
    if (N <= 2000) {
      const auto adj = normal_adjacency(cv, N);
      check_factor_structure(f, sparse_elimination(adj, std::vector<int32_t>(f->perm, f->perm + N)));
    }
    ++checked;
    // The work record was made from the problem, so it goes first.
    bar_work_free(&w, nullptr);
    for (VNTLPptr &p : problems)
      if (p) VNTfreeprob(env, &p);
  }
  // A netlib directory without any .mps file would otherwise pass with nothing tested.
  EXPECT_GT(checked, 0);
}

}  // namespace
