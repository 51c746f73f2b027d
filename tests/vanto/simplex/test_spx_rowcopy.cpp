// Row copy of [A I]: builds, incremental updates, pivot rows and reduced
// costs against dense computations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

#include "base/mem.h"
#include "base/util_scatter.h"
#include "spx_lp_testutil.h"

namespace {

using Entries = std::vector<std::vector<std::pair<int, double>>>;

// Rows of the copy as sorted (variable, value) lists.
Entries copy_rows(const rowcopy *rc) {
  Entries rows(size_t(rc->m));
  for (int i = 0; i < rc->m; ++i) {
    for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i]; ++p) rows[size_t(i)].push_back({rc->colind[p], rc->val[p]});
    std::sort(rows[size_t(i)].begin(), rows[size_t(i)].end());
  }
  return rows;
}

// What a plain copy holds for the current statuses and classes.
Entries expected_plain(const spx_testlp &t) {
  Entries rows(static_cast<size_t>(t.m()));
  for (int j = 0; j < t.nvars(); ++j) {
    if (!t.present(j) || spx_is_fixed(t.lp, j) || t.lp->soln->varstat[j] == 1) continue;
    double sign = (j < t.ns() && t.lp->soln->varstat[j] == 2) ? -1.0 : 1.0;
    auto col = t.column(j);
    for (int i = 0; i < t.m(); ++i)
      if (col[size_t(i)] != 0) rows[size_t(i)].push_back({j, sign * col[size_t(i)]});
  }
  for (auto &r : rows) std::sort(r.begin(), r.end());
  return rows;
}

// Every entry of a plain copy is found through its slot: slot q holds the
// key of its own entry (the column file's position of (i, j), or the
// logical's key) and that key leads back to q. Nothing to check before the
// first update after a build (the map is made then).
void check_slots(const spx_testlp &t) {
  const rowcopy *rc = t.lp->rowcopy;
  const lpdata *d = t.lp->lpdata;
  if (rc->slots_ok == 2) return;
  ASSERT_EQ(rc->slots_ok, 1);
  for (int i = 0; i < rc->m; ++i)
    for (int64_t q = rc->rowbeg[i]; q < rc->rowend[i]; ++q) {
      const int j = rc->colind[q];
      const int64_t key = rc->keyof[q];
      if (j < d->ncolsext) {
        ASSERT_TRUE(key >= d->matbeg[j] && key < d->matend[j]) << "slot " << q << " of column " << j;
        EXPECT_EQ(d->matind[key], i) << "slot " << q << " of column " << j;
      } else {
        ASSERT_EQ(key, rc->keybase + (j - d->ncolsext)) << "slot " << q << " of logical " << j;
        EXPECT_EQ(d->slackrow[j - d->ncolsext], i);
      }
      ASSERT_TRUE(key >= 0 && key < rc->nkeys);
      EXPECT_EQ(rc->slotof[key], q) << "key " << key;
    }
}

double sigma(const spx_testlp &t, int j) { return t.lp->soln->varstat[j] == 2 ? -1.0 : 1.0; }
bool in_row(const spx_testlp &t, int j) {
  return t.present(j) && !spx_is_fixed(t.lp, j) && t.lp->soln->varstat[j] != 1;
}

// Checks alpha against -sigma_j (rho . column j) over the non-basic,
// non-fixed variables: every nonzero listed once, nothing else listed.
void check_pivot_row(spx_testlp &t, const workvec &alpha, const std::vector<double> &rho) {
  std::vector<int> seen(size_t(t.nvars()), 0);
  for (int q = 0; q < alpha.count; ++q) {
    int j = alpha.ind[q];
    ASSERT_TRUE(j >= 0 && j < t.nvars());
    EXPECT_EQ(seen[size_t(j)]++, 0) << "listed twice: " << j;
    EXPECT_TRUE(in_row(t, j)) << "basic or fixed variable listed: " << j;
  }
  for (int j = 0; j < t.nvars(); ++j) {
    double want = 0;
    if (in_row(t, j)) {
      auto col = t.column(j);
      for (int i = 0; i < t.m(); ++i) want += rho[size_t(i)] * col[size_t(i)];
      want *= -sigma(t, j);
    }
    EXPECT_NEAR(alpha.val[j], want, 1e-12 * (1 + std::fabs(want))) << "variable " << j;
    if (std::fabs(want) > 1e-9) { EXPECT_TRUE(seen[size_t(j)]) << "nonzero not listed: " << j; }
  }
}

struct VecOwner {
  workvec v{};
  explicit VecOwner(int n) { EXPECT_EQ(util_workvec_create(&v, n), 0); }
  ~VecOwner() { util_workvec_free(&v); }
};

// Random statuses: `nb` basic variables among the present ones, the rest at
// lower or upper bound (structural) or lower (logicals); some columns fixed.
void random_statuses(spx_testlp &t, std::mt19937 &rng, int nfixed) {
  std::vector<int> pool;
  for (int j = 0; j < t.nvars(); ++j)
    if (t.present(j)) pool.push_back(j);
  std::shuffle(pool.begin(), pool.end(), rng);
  for (int j = 0; j < t.nvars(); ++j) t.status()[j] = (j < t.ns() && rng() % 2) ? 2 : 0;
  for (int p = 0; p < t.m() && p < int(pool.size()); ++p) t.status()[pool[size_t(p)]] = 1;
  for (int f = 0; f < nfixed; ++f) t.lp->work->colclass[rng() % unsigned(t.ns())] = 2;
}

struct Shape {
  int m, n, k;
  const char *senses;  // repeated over the rows
};

}  // namespace

// Random enter/leave/flip/flip-list sequences keep the plain copy equal to
// a fresh build, on problems with every row sense (ranged rows bring range
// columns, equality rows have no logical), and every entry in its slot
// (the slot map is made at the first update after a build).
TEST(SpxRowcopy, UpdatesMatchFreshBuild) {
  const Shape shapes[] = {{12, 20, 4, "L"}, {15, 30, 5, "LGER"}, {40, 25, 8, "GE"}, {9, 60, 3, "RRL"}};
  for (unsigned seed = 1; seed <= 4; ++seed)
    for (const Shape &sh : shapes) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " senses " << sh.senses);
      spx_testlp t;
      t.load(sh.m, spx_random_columns(sh.m, sh.n, sh.k, 0, seed), sh.senses);
      std::mt19937 rng(seed * 77);
      random_statuses(t, rng, 3);
      ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
      ASSERT_EQ(t.lp->rowcopy->nblocks, 0);
      ASSERT_EQ(copy_rows(t.lp->rowcopy), expected_plain(t));
      std::vector<int> marker(size_t(t.nvars()), 0);
      for (int step = 0; step < 60; ++step) {
        int op = int(rng() % 4);
        int j = int(rng() % unsigned(t.nvars()));
        if (!t.present(j) || spx_is_fixed(t.lp, j)) continue;
        int32_t &s = t.status()[j];
        if (op == 0 && s != 1) {
          s = 1;
          spx_rowcopy_remove_column(t.lp, j, t.clock());
        } else if (op == 1 && s == 1) {
          s = (j < t.ns() && rng() % 2) ? 2 : 0;
          spx_rowcopy_add_column(t.lp, j, t.clock());
        } else if (op == 2 && s != 1 && j < t.ns()) {
          s = 2 - s;
          spx_rowcopy_negate_column(t.lp, j, t.clock());
        } else if (op == 3) {
          // A flip list, long enough now and then to take the sweep.
          std::vector<int> list;
          int want = 1 + int(rng() % unsigned(t.ns()));
          for (int c = 0; c < t.ns() && int(list.size()) < want; ++c) {
            int q = int(rng() % unsigned(t.ns()));
            if (t.status()[q] == 1 || spx_is_fixed(t.lp, q) ||
                std::find(list.begin(), list.end(), q) != list.end())
              continue;
            t.status()[q] = 2 - t.status()[q];
            list.push_back(q);
          }
          spx_rowcopy_update_columns(t.lp, int(list.size()), list.data(), marker.data(), t.clock());
          EXPECT_TRUE(std::all_of(marker.begin(), marker.end(), [](int v) { return v == 0; }));
        }
        ASSERT_EQ(copy_rows(t.lp->rowcopy), expected_plain(t)) << "after step " << step << " op " << op;
        ASSERT_NO_FATAL_FAILURE(check_slots(t)) << "after step " << step << " op " << op;
      }
      EXPECT_EQ(t.lp->rowcopy->slots_ok, 1);
      spx_rowcopy_invalidate(t.lp);
      ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
      EXPECT_EQ(copy_rows(t.lp->rowcopy), expected_plain(t));
    }
}

// Entering then leaving at the upper bound: the variable's entries come back
// negated.
TEST(SpxRowcopy, EnterThenLeaveAtUpper) {
  spx_testlp t;
  t.load(3, {{{0, 1.0}, {2, -2.0}}, {{1, 3.0}}}, "LLG");
  ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
  t.status()[0] = 1;
  spx_rowcopy_remove_column(t.lp, 0, t.clock());
  t.status()[0] = 2;
  spx_rowcopy_add_column(t.lp, 0, t.clock());
  Entries rows = copy_rows(t.lp->rowcopy);
  EXPECT_EQ(rows[0][0], std::make_pair(0, -1.0));
  EXPECT_EQ(rows[2][0], std::make_pair(0, 2.0));
  EXPECT_EQ(rows, expected_plain(t));
}

// Updates on a stale copy do nothing; the next build rebuilds it, also
// after fixed columns were released (the capacity is counted again).
TEST(SpxRowcopy, StaleCopyAndReleasedFixedColumns) {
  spx_testlp t;
  t.load(20, spx_random_columns(20, 40, 6, 0, 9), "LGR");
  for (int j = 0; j < t.ns(); j += 2) t.lp->work->colclass[j] = 2;
  ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
  int64_t small = t.lp->rowcopy->capacity;
  spx_rowcopy_clear_valid(t.lp);
  t.status()[1] = 2;
  spx_rowcopy_negate_column(t.lp, 1, t.clock());  // ignored: stale
  for (int j = 0; j < t.ns(); ++j) t.lp->work->colclass[j] = 0;
  ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
  EXPECT_GT(t.lp->rowcopy->capacity, small);
  EXPECT_EQ(copy_rows(t.lp->rowcopy), expected_plain(t));
}

// The pivot row on the single-row, sparse and dense paths, plain and with
// the long double accumulator (left all zero).
TEST(SpxRowcopy, PivotRowMatchesDense) {
  for (int acc = 0; acc <= 1; ++acc)
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << "accumulator " << acc << " seed " << seed);
      spx_testlp t;
      t.load(60, spx_random_columns(60, 300, 3, 0, seed), "LGRE");
      std::mt19937 rng(seed);
      random_statuses(t, rng, 5);
      ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
      if (acc) { ASSERT_EQ(spx_rowcopy_alloc_accumulator(t.lp), 0); }
      VecOwner alpha(t.nvars());
      packedvec rho{};
      ASSERT_EQ(util_pvec_create(&rho, t.m()), 0);
      int paths[3] = {0, 0, 0};
      for (int k : {1, 2, 3, 60}) {
        std::vector<double> dense(static_cast<size_t>(t.m()), 0.0);
        util_pvec_clear(&rho);
        for (int r = 0; r < k; ++r) {
          int i = k == 60 ? r : int(rng() % 60u);
          if (dense[size_t(i)] != 0) continue;
          dense[size_t(i)] = std::round(std::uniform_real_distribution<double>(-4, 4)(rng) * 4) / 4 + 0.125;
          util_pvec_append(&rho, i, dense[size_t(i)]);
        }
        int64_t visited = 0;
        spx_compute_pivot_row(&alpha.v, &rho, t.lp->rowcopy, t.status(), &visited, t.clock());
        check_pivot_row(t, alpha.v, dense);
        EXPECT_GT(visited, 0);
        if (acc) {
          for (int j = 0; j < t.nvars(); ++j) ASSERT_EQ(t.lp->rowcopy->acc[j], 0.0L);
        }
        int nstruct = 0;
        spx_compute_pivot_row_split(t.ns(), &alpha.v, &rho, t.lp->rowcopy, t.status(), &nstruct, nullptr, t.clock());
        check_pivot_row(t, alpha.v, dense);
        // Dense path when the rows' lengths exceed n / 8: structural first.
        int64_t len = 0;
        for (int q = 0; q < rho.len; ++q) len += t.lp->rowcopy->rowend[rho.ind[q]] - t.lp->rowcopy->rowbeg[rho.ind[q]];
        bool dense_path = rho.len >= 2 && len > t.nvars() / 8;
        ++paths[rho.len == 1 ? 0 : dense_path ? 2 : 1];
        EXPECT_EQ(nstruct >= 0, dense_path);
        for (int q = 0; q < alpha.v.count && nstruct >= 0; ++q) EXPECT_EQ(alpha.v.ind[q] < t.ns(), q < nstruct);
      }
      EXPECT_TRUE(paths[0] && paths[1] && paths[2]);
      util_pvec_free(&rho);
    }
}

namespace {

// A wide problem that takes the blocked layout: rows 0 and 1 are short and
// hold columns 0..9 with coefficient 1 in both, so e0 - e1 cancels exactly.
void load_wide(spx_testlp &t, unsigned seed) {
  const int m = 40, n = 30000;
  std::mt19937 rng(seed);
  Entries cols(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    if (j < 10) {
      cols[size_t(j)] = {{0, 1.0}, {1, 1.0}};
      continue;
    }
    int a = 2 + int(rng() % 38u), b = 2 + int(rng() % 38u), c = 2 + int(rng() % 38u);
    cols[size_t(j)].push_back({a, 1.0});
    if (b != a) cols[size_t(j)].push_back({b, double(int(rng() % 7u)) - 3.5});
    if (c != a && c != b) cols[size_t(j)].push_back({c, 2.0});
  }
  std::string sense(size_t(m), 'L');
  sense[5] = 'G';
  t.load(m, cols, sense);
}

}  // namespace

TEST(SpxRowcopy, BlockedCopyReadsLikePlain) {
  for (int acc = 0; acc <= 1; ++acc) {
    SCOPED_TRACE(testing::Message() << "accumulator " << acc);
    spx_testlp t;
    load_wide(t, 5);
    std::mt19937 rng(3);
    random_statuses(t, rng, 50);
    t.status()[3] = 1;  // a basic column of the short rows
    t.status()[t.ns()] = t.status()[t.ns() + 1] = 1;  // their logicals too
    ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
    rowcopy *rc = t.lp->rowcopy;
    ASSERT_GT(rc->nblocks, 0);
    // B = n / 8192 when the entries times 512 reach n * m.
    EXPECT_EQ(rc->nblocks, t.nvars() / 8192);
    if (acc) { ASSERT_EQ(spx_rowcopy_alloc_accumulator(t.lp), 0); }
    VecOwner alpha(t.nvars());
    packedvec rho{};
    ASSERT_EQ(util_pvec_create(&rho, t.m()), 0);
    // Exact cancellation on the sparse path: dropped in a blocked copy.
    util_pvec_append(&rho, 0, 1.0);
    util_pvec_append(&rho, 1, -1.0);
    spx_compute_pivot_row(&alpha.v, &rho, rc, t.status(), nullptr, t.clock());
    EXPECT_EQ(alpha.v.count, 0);
    for (int k : {1, 2, 40}) {
      std::vector<double> dense(static_cast<size_t>(t.m()), 0.0);
      util_pvec_clear(&rho);
      for (int r = 0; r < k; ++r) {
        int i = k == 40 ? r : r;
        dense[size_t(i)] = 0.5 + r;
        util_pvec_append(&rho, i, dense[size_t(i)]);
      }
      spx_compute_pivot_row(&alpha.v, &rho, rc, t.status(), nullptr, t.clock());
      check_pivot_row(t, alpha.v, dense);
      if (acc) {
        for (int j = 0; j < t.nvars(); ++j) ASSERT_EQ(rc->acc[j], 0.0L);
      }
    }
    // Reduced costs of the blocked copy.
    std::vector<double> y(static_cast<size_t>(t.m())), d(size_t(t.nvars())), g(size_t(t.nvars()));
    for (int i = 0; i < t.m(); ++i) y[size_t(i)] = (i % 3) - 0.75;
    for (int j = 0; j < t.nvars(); ++j) g[size_t(j)] = t.status()[j] == 1 ? 1e37 : 0.25 * (j % 5);
    spx_rowcopy_reduced_costs(rc, t.status(), t.nvars(), y.data(), d.data(), g.data(), t.clock());
    for (int j = 0; j < t.nvars(); ++j) {
      double want = g[size_t(j)];
      if (in_row(t, j)) {
        auto col = t.column(j);
        double dot = 0;
        for (int i = 0; i < t.m(); ++i) dot += y[size_t(i)] * col[size_t(i)];
        want -= sigma(t, j) * dot;
      }
      ASSERT_NEAR(d[size_t(j)], want, 1e-9) << j;
    }
    util_pvec_free(&rho);
  }
}

// In a plain copy an exact cancellation stays listed with 1e-75.
TEST(SpxRowcopy, PlainCopyKeepsCancellation) {
  spx_testlp t;
  Entries cols(40);
  cols[0] = {{0, 1.0}, {1, 1.0}};
  for (int j = 1; j < 40; ++j) cols[size_t(j)] = {{2 + j % 8, 1.0}};
  t.load(10, cols, "LLLLLLLLLL");
  for (int j = t.ns(); j < t.nvars(); ++j) t.status()[j] = 1;
  ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
  VecOwner alpha(t.nvars());
  packedvec rho{};
  ASSERT_EQ(util_pvec_create(&rho, 2), 0);
  util_pvec_append(&rho, 0, 1.0);
  util_pvec_append(&rho, 1, -1.0);
  spx_compute_pivot_row(&alpha.v, &rho, t.lp->rowcopy, t.status(), nullptr, t.clock());
  ASSERT_EQ(alpha.v.count, 1);
  EXPECT_EQ(alpha.v.ind[0], 0);
  EXPECT_EQ(alpha.v.val[0], 1e-75);
  util_pvec_free(&rho);
}

// Plain or blocked decision by the unit rows: with 10% unit rows the copy is
// plain, with a majority of unit rows it is blocked.
TEST(SpxRowcopy, UnitRowsDecideLayout) {
  for (int unit : {100, 600}) {
    SCOPED_TRACE(unit);
    const int m = 1000, n = 30000;
    Entries cols(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
      int r = j % m;
      // Rows below `unit` keep coefficient 1 everywhere.
      cols[size_t(j)] = {{r, r < unit ? 1.0 : 2.0}};
      if (j % 3 == 0) cols[size_t(j)].push_back({(r + 1) % m, (r + 1) % m < unit ? 1.0 : 2.0});
    }
    spx_testlp t;
    t.load(m, cols, std::string(size_t(m), 'L'));
    ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
    EXPECT_EQ(t.lp->rowcopy->nblocks > 0, unit == 600);
  }
}

// Reduced costs of a plain copy with and without the accumulator, and the
// duals from a factorization of the basis.
TEST(SpxRowcopy, DualsAndReducedCostsMatchDense) {
  for (int acc = 0; acc <= 1; ++acc)
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(testing::Message() << "accumulator " << acc << " seed " << seed);
      const int m = 25, n = 60, diag = 15;
      spx_testlp t;
      t.load(m, spx_random_columns(m, n, 4, diag, seed), "LGLG");
      std::mt19937 rng(seed);
      for (int j = 0; j < t.ns(); ++j) t.status()[j] = (rng() % 2) ? 2 : 0;
      std::vector<int> head;
      for (int p = 0; p < m; ++p) head.push_back(p < diag ? p : t.ns() + p);
      t.set_head(head);
      t.lp->work->colclass[40] = 2;
      ASSERT_EQ(t.factor(acc), 0);
      if (acc) { ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0); }
      if (acc) { ASSERT_NE(t.lp->rowcopy->acc, nullptr); }
      std::vector<double> y(static_cast<size_t>(m)), d(size_t(t.nvars())), g(size_t(t.nvars()));
      for (int p = 0; p < m; ++p) t.lp->soln->bcost[p] = double(int(rng() % 9u)) - 4.0;
      for (int j = 0; j < t.nvars(); ++j) g[size_t(j)] = t.status()[j] == 1 ? 1e37 : double(int(rng() % 5u)) - 2.0;
      ASSERT_EQ(spx_compute_duals_and_djs(t.env, t.lp, y.data(), d.data(), g.data(), t.clock()), 0);
      for (int p = 0; p < m; ++p) {
        auto col = t.column(head[size_t(p)]);
        double dot = 0;
        for (int i = 0; i < m; ++i) dot += y[size_t(i)] * col[size_t(i)];
        EXPECT_NEAR(dot, t.lp->soln->bcost[p], 1e-10) << "position " << p;
      }
      for (int j = 0; j < t.nvars(); ++j) {
        double want = g[size_t(j)];
        if (in_row(t, j)) {
          auto col = t.column(j);
          double dot = 0;
          for (int i = 0; i < m; ++i) dot += y[size_t(i)] * col[size_t(i)];
          want -= sigma(t, j) * dot;
        }
        EXPECT_NEAR(d[size_t(j)], want, 1e-10 * (1 + std::fabs(want))) << "variable " << j;
      }
      // Without signed costs every reduced cost starts from zero.
      ASSERT_EQ(spx_compute_duals_and_djs(t.env, t.lp, y.data(), d.data(), nullptr, t.clock()), 0);
      EXPECT_EQ(d[size_t(head[0])], 0.0);
      if (acc) {
        for (int j = 0; j < t.nvars(); ++j) ASSERT_EQ(t.lp->rowcopy->acc[j], 0.0L);
      }
    }
}

// Every failing allocation of a build leaves no copy behind; the next build
// succeeds.
TEST(SpxRowcopy, OutOfMemoryLeavesNoCopy) {
  spx_testlp t;
  load_wide(t, 2);
  ASSERT_EQ(spx_rowcopy_alloc_accumulator(t.lp), 0);  // no copy yet: nothing to do
  for (int64_t k = 1; k <= 4; ++k) {
    SCOPED_TRACE(k);
    mem_test_fail_at(k);
    int st = spx_rowcopy_build(t.lp, t.clock());
    int64_t made = mem_test_alloc_count();
    mem_test_fail_at(0);
    if (st == 0) {
      EXPECT_LT(made, k);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY);
    EXPECT_EQ(t.lp->rowcopy, nullptr);
  }
  ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
  EXPECT_TRUE(t.lp->rowcopy->valid);
}

TEST(SpxRowcopy, SubtractColumns) {
  // Column file: two columns over three rows.
  const int64_t beg[] = {0, 2}, end[] = {2, 3};
  const int32_t ind[] = {0, 2, 1};
  const double val[] = {1.0, -2.0, 4.0}, in[] = {1.0, 1.0, 1.0};
  int idx[] = {1, 0};
  double mult[] = {0.5, 3.0};
  packedvec list{2, idx, mult};
  double out[3];
  spx_subtract_columns(3, out, in, &list, beg, end, ind, val, nullptr);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{-2.0, -1.0, 7.0}));
  spx_subtract_columns(3, out, nullptr, &list, beg, end, ind, val, nullptr);
  EXPECT_EQ(std::vector<double>(out, out + 3), (std::vector<double>{-3.0, -2.0, 6.0}));
}

namespace {

// The dense pivot row against the plain row-by-row loop over the copy
// (rows in rho's order, one multiply and one subtract per entry): the sums
// bit for bit, and exactly the variables whose sum is nonzero or NaN listed
// in increasing order. Returns the number of NaN sums.
int expect_dense_row_equals_row_loop(spx_testlp &t, const packedvec &rho) {
  const rowcopy *rc = t.lp->rowcopy;
  VecOwner alpha(t.nvars());
  spx_compute_pivot_row(&alpha.v, &rho, t.lp->rowcopy, t.status(), nullptr, t.clock());
  std::vector<double> want(size_t(t.nvars()), 0.0);
  for (int q = 0; q < rho.len; ++q) {
    const int i = rho.ind[q];
    for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i]; ++p) want[size_t(rc->colind[p])] -= rho.val[q] * rc->val[p];
  }
  std::vector<int> list;
  for (int j = 0; j < t.nvars(); ++j)
    if (want[size_t(j)] != 0 || std::isnan(want[size_t(j)])) list.push_back(j);
  EXPECT_EQ(alpha.v.count, int(list.size()));
  for (int q = 0; q < alpha.v.count && q < int(list.size()); ++q) EXPECT_EQ(alpha.v.ind[q], list[size_t(q)]);
  int nans = 0;
  for (int j = 0; j < t.nvars(); ++j) {
    const double a = alpha.v.val[j], w = want[size_t(j)];
    if (std::isnan(w)) {
      EXPECT_TRUE(std::isnan(a)) << "variable " << j;
      ++nans;
    } else {
      EXPECT_EQ(std::memcmp(&a, &w, sizeof a), 0) << "variable " << j << ": " << a << " vs " << w;
    }
  }
  return nans;
}

// rho with an entry in every row (the dense path), values with rounding.
void fill_full_rho(packedvec *rho, int m, std::mt19937 &rng) {
  std::uniform_real_distribution<double> u(-1, 1);
  util_pvec_clear(rho);
  for (int i = m - 1; i >= 0; --i) util_pvec_append(rho, i, u(rng) / 3.0);
}

}  // namespace

// The dense path of the pivot row gives, bit for bit, the sums of the plain
// row-by-row loop and lists exactly the nonzero or NaN sums in increasing
// order. Values with rounding and a NaN entry of rho (which reaches every
// variable of its row) are covered.
TEST(SpxRowcopy, DensePivotRowEqualsRowLoopBitwise) {
  for (unsigned seed = 1; seed <= 3; ++seed)
    for (int with_nan = 0; with_nan <= 1; ++with_nan) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << " nan " << with_nan);
      spx_testlp t;
      t.load(60, spx_random_columns(60, 300, 7, 0, seed), "LGRE");
      std::mt19937 rng(seed);
      random_statuses(t, rng, 5);
      ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
      packedvec rho{};
      ASSERT_EQ(util_pvec_create(&rho, t.m()), 0);
      fill_full_rho(&rho, t.m(), rng);
      if (with_nan) rho.val[7] = std::nan("");
      EXPECT_EQ(expect_dense_row_equals_row_loop(t, rho) > 0, with_nan == 1);
      util_pvec_free(&rho);
    }
}

// Rows whose stored values are all exactly 1 are flagged by the build and
// read without their values; every update that stores another value (a
// column entering at its upper bound, a flip, a swept flip list) drops the
// flag of the rows it touches. The dense pivot row stays equal to the
// row loop bit for bit throughout, and to the dense product.
TEST(SpxRowcopy, RowsOfOnesReadWithoutValues) {
  const int m = 40, n = 160;
  std::mt19937 rng(11);
  std::vector<std::vector<std::pair<int, double>>> cols(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    std::vector<char> used(size_t(m), 0);
    for (int c = 0; c < 4; ++c) {
      int r = int(rng() % unsigned(m));
      if (used[size_t(r)]) continue;
      used[size_t(r)] = 1;
      // Rows 30.. also hold other values.
      cols[size_t(j)].push_back({r, r >= 30 && c == 0 ? 2.5 : 1.0});
    }
  }
  spx_testlp t;
  t.load(m, cols, "ELE");
  std::mt19937 srng(3);
  random_statuses(t, srng, 0);
  for (int j = 0; j < t.ns(); ++j)
    if (t.status()[j] == 2) t.status()[j] = 0;  // every stored value +1 at first
  ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
  const rowcopy *rc = t.lp->rowcopy;
  ASSERT_EQ(rc->nblocks, 0);
  auto all_ones = [&](int i) {
    for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i]; ++p)
      if (rc->val[p] != 1.0) return false;
    return true;
  };
  int flagged = 0;
  for (int i = 0; i < m; ++i) {
    EXPECT_EQ(rc->onesrow[i] != 0, all_ones(i)) << "row " << i;
    flagged += rc->onesrow[i] != 0;
  }
  EXPECT_GT(flagged, 10);
  EXPECT_LT(flagged, m);
  packedvec rho{};
  ASSERT_EQ(util_pvec_create(&rho, m), 0);
  std::vector<int> marker(size_t(t.nvars()), 0);
  auto check = [&](const char *what) {
    SCOPED_TRACE(what);
    for (int i = 0; i < m; ++i)
      if (rc->onesrow[i]) { EXPECT_TRUE(all_ones(i)) << "row " << i << " flagged with another value"; }
    fill_full_rho(&rho, m, rng);
    EXPECT_EQ(expect_dense_row_equals_row_loop(t, rho), 0);
    VecOwner alpha(t.nvars());
    spx_compute_pivot_row(&alpha.v, &rho, t.lp->rowcopy, t.status(), nullptr, t.clock());
    std::vector<double> dense(static_cast<size_t>(m), 0.0);
    for (int q = 0; q < rho.len; ++q) dense[size_t(rho.ind[q])] = rho.val[q];
    check_pivot_row(t, alpha.v, dense);
  };
  check("fresh build");
  // A basic structural column leaves at its upper bound: -1 entries.
  int j = 0;
  while (t.status()[j] != 1 || j >= t.ns()) ++j;
  t.status()[j] = 2;
  spx_rowcopy_add_column(t.lp, j, t.clock());
  check("added at upper");
  // A flip of a column at its lower bound.
  int f = 0;
  while (t.status()[f] != 0 || f >= t.ns()) ++f;
  t.status()[f] = 2;
  spx_rowcopy_negate_column(t.lp, f, t.clock());
  check("flipped");
  // A flip list long enough for the sweep.
  std::vector<int> list;
  for (int q = 0; q < t.ns() && int(list.size()) < 30; ++q)
    if (t.status()[q] == 0) {
      t.status()[q] = 2;
      list.push_back(q);
    }
  spx_rowcopy_update_columns(t.lp, int(list.size()), list.data(), marker.data(), t.clock());
  check("swept flip list");
  // Entering variables leave flags as they are.
  for (int q = 0; q < t.ns(); q += 7)
    if (t.status()[q] != 1) {
      t.status()[q] = 1;
      spx_rowcopy_remove_column(t.lp, q, t.clock());
    }
  check("removed");
  util_pvec_free(&rho);
}

// The unrolled scatter updates (scaled, and with values 1) equal the plain
// loop bit for bit for every remainder length, in double and long double,
// with int and 64-bit ranges.
TEST(SpxRowcopy, ScatterUpdateEqualsPlainLoop) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-3, 3);
  for (int len = 0; len <= 11; ++len) {
    SCOPED_TRACE(testing::Message() << "length " << len);
    std::vector<int> ind(32);
    for (int i = 0; i < 32; ++i) ind[size_t(i)] = i;
    std::shuffle(ind.begin(), ind.end(), rng);
    std::vector<double> val(32), base(32);
    for (auto &v : val) v = u(rng) / 7.0;
    for (auto &v : base) v = u(rng) / 11.0;
    const double r = u(rng) / 13.0;
    std::vector<double> got = base, want = base;
    scatter_sub_scaled(got.data(), ind.data(), val.data(), 2, 2 + len, r);
    for (int p = 2; p < 2 + len; ++p) want[size_t(ind[size_t(p)])] -= r * val[size_t(p)];
    EXPECT_EQ(std::memcmp(got.data(), want.data(), 32 * sizeof(double)), 0);
    // Values all 1: the multiplier itself is subtracted.
    std::vector<double> ones(32, 1.0);
    scatter_sub(got.data(), ind.data(), 2, 2 + len, r);
    for (int p = 2; p < 2 + len; ++p) want[size_t(ind[size_t(p)])] -= r * ones[size_t(p)];
    EXPECT_EQ(std::memcmp(got.data(), want.data(), 32 * sizeof(double)), 0);
    std::vector<long double> gotl(base.begin(), base.end()), wantl = gotl;
    std::vector<long double> vall(val.begin(), val.end());
    for (auto &v : vall) v /= 3;
    scatter_sub_scaled(gotl.data(), ind.data(), vall.data(), int64_t(2), int64_t(2 + len), (long double)r);
    for (int p = 2; p < 2 + len; ++p) wantl[size_t(ind[size_t(p)])] -= (long double)r * vall[size_t(p)];
    for (int i = 0; i < 32; ++i) EXPECT_EQ(gotl[size_t(i)], wantl[size_t(i)]) << "entry " << i;
  }
}

namespace {

// The copy as it is laid out: positions, entries in storage order, the
// rows-of-ones flags.
struct Layout {
  std::vector<int64_t> beg, end;
  std::vector<std::pair<int, double>> entries;
  std::vector<int> ones;
  bool operator==(const Layout &o) const {
    if (beg != o.beg || end != o.end || ones != o.ones || entries.size() != o.entries.size()) return false;
    for (size_t k = 0; k < entries.size(); ++k)
      if (entries[k].first != o.entries[k].first ||
          std::memcmp(&entries[k].second, &o.entries[k].second, sizeof(double)) != 0)
        return false;
    return true;
  }
};

Layout layout_of(const rowcopy *rc) {
  Layout l;
  for (int i = 0; i < rc->m; ++i) {
    l.beg.push_back(rc->rowbeg[i]);
    l.end.push_back(rc->rowend[i]);
    l.ones.push_back(rc->onesrow[i]);
    for (int64_t p = rc->rowbeg[i]; p < rc->rowend[i]; ++p) l.entries.push_back({rc->colind[p], rc->val[p]});
  }
  return l;
}

}  // namespace

// The refill from the row template lays the copy out as a build does (same
// positions, same order of entries inside each row, bit for bit the same
// values, the same clock charge), whatever order the incremental updates
// left; it falls back to the build when the fixed columns changed after
// the template was made.
TEST(SpxRowcopy, RefillFromTemplateEqualsBuild) {
  struct Case {
    Shape shape;
    bool fix_after;    // fix more columns once the template exists
    bool free_after;   // release the fixed columns once the template exists
    bool raw_status;   // change statuses without telling the copy
  };
  const Case cases[] = {
      {{12, 20, 4, "L"}, false, false, false},   {{15, 30, 5, "LGER"}, false, false, false},
      {{40, 25, 8, "GE"}, false, false, true},   {{9, 60, 3, "RRL"}, false, false, false},
      {{15, 30, 5, "LGER"}, true, false, false}, {{20, 40, 6, "LGR"}, false, true, false},
      {{30, 30, 2, "E"}, false, false, true},
  };
  for (unsigned seed = 1; seed <= 3; ++seed)
    for (const Case &cs : cases) {
      const Shape &sh = cs.shape;
      SCOPED_TRACE(testing::Message() << "seed " << seed << " senses " << sh.senses << " fix " << cs.fix_after
                                      << " free " << cs.free_after << " raw " << cs.raw_status);
      // t refills its copy from the template; u, a twin with the same
      // statuses and classes, builds its copy afresh each round.
      spx_testlp t, u;
      t.load(sh.m, spx_random_columns(sh.m, sh.n, sh.k, 0, seed), sh.senses);
      u.load(sh.m, spx_random_columns(sh.m, sh.n, sh.k, 0, seed), sh.senses);
      std::mt19937 rng(seed * 31 + 5);
      random_statuses(t, rng, 4);
      auto twin = [&]() {
        std::copy(t.status(), t.status() + t.nvars(), u.status());
        std::copy(t.lp->work->colclass, t.lp->work->colclass + t.ns(), u.lp->work->colclass);
      };
      twin();
      ASSERT_EQ(spx_rowcopy_build(t.lp, t.clock()), 0);
      ASSERT_EQ(spx_rowcopy_build(u.lp, u.clock()), 0);
      rowtemplate *tmpl = spx_rowtemplate_create(t.lp, t.clock());
      ASSERT_NE(tmpl, nullptr);
      for (int round = 0; round < 4; ++round) {
        // Enter, leave and flip through the copy's updates (which reorder
        // the rows), or behind its back.
        for (int step = 0; step < 25; ++step) {
          int j = int(rng() % unsigned(t.nvars()));
          if (!t.present(j) || spx_is_fixed(t.lp, j)) continue;
          int32_t &s = t.status()[j];
          if (cs.raw_status) {
            s = s == 1 ? 0 : (j < t.ns() && rng() % 2) ? 2 : 1;
          } else if (s == 1) {
            s = (j < t.ns() && rng() % 2) ? 2 : 0;
            spx_rowcopy_add_column(t.lp, j, t.clock());
          } else if (rng() % 2) {
            s = 1;
            spx_rowcopy_remove_column(t.lp, j, t.clock());
          } else if (j < t.ns()) {
            s = 2 - s;
            spx_rowcopy_negate_column(t.lp, j, t.clock());
          }
        }
        if (round == 2 && cs.fix_after)
          for (int j = 1; j < t.ns(); j += 5) t.lp->work->colclass[j] = 2;
        if (round == 2 && cs.free_after)
          for (int j = 0; j < t.ns(); ++j) t.lp->work->colclass[j] = 0;
        const uint64_t c0 = t.clock()->count;
        ASSERT_EQ(spx_rowcopy_refill(t.lp, tmpl, t.clock()), 0);
        const uint64_t refill_ticks = t.clock()->count - c0;
        ASSERT_TRUE(t.lp->rowcopy->valid);
        ASSERT_NO_FATAL_FAILURE(check_slots(t)) << "round " << round;
        const Layout got = layout_of(t.lp->rowcopy);
        EXPECT_EQ(copy_rows(t.lp->rowcopy), expected_plain(t)) << "round " << round;
        twin();
        const uint64_t c1 = u.clock()->count;
        spx_rowcopy_clear_valid(u.lp);
        ASSERT_EQ(spx_rowcopy_build(u.lp, u.clock()), 0);
        const uint64_t build_ticks = u.clock()->count - c1;
        EXPECT_TRUE(got == layout_of(u.lp->rowcopy)) << "round " << round;
        EXPECT_EQ(refill_ticks, build_ticks) << "round " << round;
      }
      spx_rowtemplate_destroy(&tmpl);
      EXPECT_EQ(tmpl, nullptr);
    }
}
