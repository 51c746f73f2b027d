// Cut selection: quick exit, weak cuts, budgets, user cuts, parallel cuts,
// the orthogonality against several taken cuts, signature collisions, the
// candidate cap; the batch transfer into a separation part, the LP-row
// lookup and the generation and type-count accessors.
#include <algorithm>
#include <vector>

#include "cut_testutil.h"
#include "cuts/cut_select.h"

namespace {

class SelectTest : public CutEnv {
 protected:
  static cutselectlimits limits(double ratio, double eff, double ortho, int32_t maxcuts = 100, int64_t maxnz = 1000,
                                int32_t maxlen = 2100000000) {
    return cutselectlimits{ratio, eff, ortho, maxcuts, maxnz, maxlen};
  }
  int select(cutpoolpart *p, const cutselectlimits &lim, cutpoolpart *dest = nullptr) {
    return cut_pool_part_select(env, p, x.data(), lb.data(), ub.data(), dest, &lim, int32_t(x.size()),
                                env_clock(env));
  }
  // Columns of the cuts left in the part, first column of each.
  static std::vector<int32_t> first_cols(cutpoolpart *p) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < p->count; ++i) v.push_back(at(p, i).ind.empty() ? -1 : at(p, i).ind[0]);
    return v;
  }
  std::vector<double> x = std::vector<double>(128, 0.5);
  std::vector<double> lb = std::vector<double>(128, 0.0);
  std::vector<double> ub = std::vector<double>(128, 1.0);
};

TEST_F(SelectTest, NothingToDoLeavesThePartAsItWas) {
  cutpoolpart *p = part(CUTKIND_LHS);
  EXPECT_EQ(select(p, limits(0.1, 0.1, 0.1)), 0);
  EXPECT_EQ(cut_pool_select_thread(env, nullptr, 0, x.data(), lb.data(), ub.data(), nullptr, nullptr, 128), 0);
  // Satisfied cut, zero thresholds, budgets not exceeded: untouched.
  ASSERT_EQ(add(p, {0, {0, 1}, {1, 1}, 'L', 5}), 0);
  ASSERT_EQ(add(p, {0, {2}, {1}, 'L', 0}), 0);
  EXPECT_EQ(select(p, limits(0, 0, 0, 2, 3)), 0);
  EXPECT_EQ(p->count, 2);
  // Any threshold above 0: the satisfied cut leaves, into the destination.
  cutpoolpart *d = part(CUTKIND_SCALED);
  EXPECT_EQ(select(p, limits(1e-6, 0, 0), d), 0);
  EXPECT_EQ(first_cols(p), (std::vector<int32_t>{2}));
  EXPECT_EQ(first_cols(d), (std::vector<int32_t>{0}));
  EXPECT_EQ(p->removed, 0);
  expect_consistent(p);
}

TEST_F(SelectTest, BudgetsAndUserCuts) {
  struct Case {
    const char *what;
    int32_t maxcuts;
    int64_t maxnz;
    std::vector<int32_t> kept;
  };
  // Violations at x = 0.5: column 0: 0.4, column 1 (user): 0.1, column 2:
  // 0.3, columns 3+4: 0.8 (two entries).
  const Case cases[] = {
      {"no cut budget keeps the user cut only", 0, 1000, {1}},
      {"one cut besides the user cut: the best", 1, 1000, {1, 3}},
      {"nonzero budget passed by the last cut taken", 5, 2, {1, 3}},
      {"everything fits", 5, 1000, {0, 1, 2, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cutpoolpart *q = part(CUTKIND_LHS);
    ASSERT_EQ(add(q, {0, {0}, {1}, 'L', 0.1}), 0);
    ASSERT_EQ(add(q, {14, {1}, {1}, 'L', 0.4}), 0);
    ASSERT_EQ(add(q, {0, {2}, {1}, 'L', 0.2}), 0);
    ASSERT_EQ(add(q, {0, {3, 4}, {1, 1}, 'L', 0.2}), 0);
    ASSERT_EQ(select(q, limits(0, 0, 0, c.maxcuts, c.maxnz)), 0);
    std::vector<int32_t> kept = first_cols(q);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    expect_consistent(q);
  }
}

TEST_F(SelectTest, LengthLimitAndWeakCutsLeave) {
  cutpoolpart *p = part(CUTKIND_NOINDEX);
  ASSERT_EQ(add(p, {0, {0, 1, 2}, {1, 1, 1}, 'L', 0.5}), 0);   // violated, 3 entries
  ASSERT_EQ(add(p, {0, {3}, {1}, 'L', 0.49}), 0);             // violation 0.01
  ASSERT_EQ(add(p, {21, {4, 5, 6}, {1, 1, 1}, 'L', 9}), 0);   // purgeable user cut: kept
  ASSERT_EQ(add(p, {0, {7}, {1}, 'L', 0.2}), 0);              // violation 0.3
  cutpoolpart *d = part(CUTKIND_NOINDEX);
  ASSERT_EQ(select(p, limits(0.05, 0, 0, 100, 1000, 2), d), 0);
  EXPECT_EQ(first_cols(p), (std::vector<int32_t>{4, 7}));
  EXPECT_EQ(first_cols(d), (std::vector<int32_t>{0, 3}));
}

TEST_F(SelectTest, ParallelCutsAndSignatureCollisions) {
  cutpoolpart *p = part(CUTKIND_LHS);
  // Same support and signs: only the higher score stays.
  ASSERT_EQ(add(p, {0, {0, 1}, {1, 1}, 'L', 0.5}), 0);    // violation 0.5
  ASSERT_EQ(add(p, {0, {0, 1}, {1, 0.5}, 'L', 0.25}), 0); // violation 0.5, smaller norm: higher efficacy
  // Opposite signs on the same support: orthogonality 2, kept.
  ASSERT_EQ(add(p, {0, {0, 1}, {-1, -1}, 'L', -1.2}), 0);
  // Column 3 and column 67 share a signature bit but no column: kept.
  ASSERT_EQ(add(p, {0, {3}, {1}, 'L', 0.2}), 0);
  ASSERT_EQ(add(p, {0, {67}, {1}, 'L', 0.1}), 0);
  ASSERT_EQ(select(p, limits(0, 0, 0.5)), 0);
  EXPECT_EQ(p->count, 4);
  EXPECT_DOUBLE_EQ(at(p, 0).val[1], 0.5);
  expect_consistent(p);
  // The index was rebuilt for the new positions.
  int flag = 0;
  int32_t pos = -1;
  ASSERT_EQ(add(p, {0, {67}, {2}, 'L', 0.2}, &flag, &pos), 0);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(pos, 3);
}

TEST_F(SelectTest, OrthogonalityAgainstEachTakenCutInTurn) {
  struct Case {
    const char *what;
    double minortho;
    std::vector<int32_t> kept;
  };
  // Efficacies at x = 0.5: A 0.5, B 0.4, C 0.2, D 0.14, taken in that
  // order. C shares two columns with A and two with B (parallelism 0.5
  // against each, not 0 against both together); D shares column 10 with A
  // at the opposite sign.
  const Case cases[] = {
      {"C is as far from B as from A: kept", 0.4, {8, 10, 11, 20}},
      {"C too close to A: it leaves before B is taken", 0.6, {8, 10, 20}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    cutpoolpart *q = part(CUTKIND_LHS);
    ASSERT_EQ(add(q, {0, {10, 11, 12, 13}, {1, 1, 1, 1}, 'L', 1.0}), 0);  // A
    ASSERT_EQ(add(q, {0, {20, 21, 22, 23}, {1, 1, 1, 1}, 'L', 1.2}), 0);  // B
    ASSERT_EQ(add(q, {0, {11, 12, 21, 22}, {1, 1, 1, 1}, 'L', 1.6}), 0);  // C
    ASSERT_EQ(add(q, {0, {8, 10}, {1, -1}, 'L', -0.2}), 0);               // D
    ASSERT_EQ(select(q, limits(0, 0, c.minortho)), 0);
    std::vector<int32_t> kept = first_cols(q);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, c.kept);
    expect_consistent(q);
  }
}

TEST_F(SelectTest, TheCandidateListIsCappedAtTenThousand) {
  const int n = 10050;
  x.assign(size_t(n), 1.0);
  lb.assign(size_t(n), 0.0);
  ub.assign(size_t(n), 2.0);
  cutpoolpart *p = part(CUTKIND_NOINDEX);
  // Cut j: x_j <= 1 - v_j with v_j = (j + 1) / n: the 50 weakest leave.
  for (int j = 0; j < n; ++j) ASSERT_EQ(add(p, {0, {j}, {1}, 'L', 1.0 - double(j + 1) / n}), 0);
  ASSERT_EQ(select(p, limits(0, 0, 1e-9, 20000, 100000)), 0);
  ASSERT_EQ(p->count, 10000);
  EXPECT_EQ(first_cols(p).front(), 50);
  EXPECT_EQ(first_cols(p).back(), n - 1);
}

TEST_F(SelectTest, BatchTransferIntoASeparationPart) {
  cutpool *pl = pool(1);
  ASSERT_EQ(add(pl, 0, {0, {0}, {1}, 'L', 1}), 0);
  cutpoolpart *src = part(CUTKIND_NOINDEX);
  ASSERT_EQ(add(src, {0, {0}, {2}, 'L', 2}), 0);          // duplicate in the target
  ASSERT_EQ(add(src, {0, {1, 2}, {4, 8}, 'L', 1}), 0);
  ASSERT_EQ(add(src, {0, {3}, {1}, 'L', 1}), 0);
  cut_pool_part_mark_removed(src, 2);
  // A tiny entry left in a source record counts as handed in.
  cutrecord *r = nullptr;
  ASSERT_EQ(cut_pool_part_cut_at(src, 1, &r), 0);
  r->values[0] = 1e-14;
  int32_t stored = -1;
  int64_t nz = -1;
  ASSERT_EQ(cut_pool_add_from_part(pl, 0, src, &stored, &nz, env_clock(env)), 0);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(pl->sep[0]->count, 2);
  EXPECT_EQ(pl->sep[0]->duplicates, 1);
  EXPECT_EQ(at(pl->sep[0], 1).ind, (std::vector<int32_t>{2}));
}

TEST_F(SelectTest, MergedGenerationsAndTypeCounts) {
  cutpool *first = pool(1);
  std::vector<int32_t> i0{0, 2};
  std::vector<double> v0{1, 2};
  ASSERT_EQ(cut_pool_part_add(first->shared, 5, 7, 2, 'L', 1.5, i0.data(), v0.data(), nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(cut_set_append(first->merged, 0), 0);
  EXPECT_EQ(cut_pool_merged_generation(first, 0), 7);
  EXPECT_EQ(cut_pool_merged_generation(first, -1), 0);
  ASSERT_EQ(add(first, 0, {9, {1}, {1}, 'L', 0}), 0);
  int32_t counts[CUT_NUM_TYPES];
  cut_pool_type_counts(first, 0, counts);
  EXPECT_EQ(counts[9], 1);
  EXPECT_EQ(cut_pool_type_count(first, 0, 9), 1);
  EXPECT_EQ(cut_pool_type_count(first, 0, 48), 0);
}

}  // namespace
