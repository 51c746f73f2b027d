// Update of a supernode by a factored descendant against a dense
// reference: random descendants and targets that reach all four compaction
// strategies, the case of the last supernode, stale pairs, the cost model's
// ties and the diagonal parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "indef/indef_numeric.h"
#include "indef/indef_snode.h"

namespace {

constexpr int kN = 40;

struct descendant {
  indefsnode *s = nullptr;
  std::vector<double> block;
  descendant(int ws, const std::vector<int> &rows, std::mt19937 &rng, bool with2x2) {
    const int L = ws + int(rows.size());
    EXPECT_EQ(indef_snode_create(&s, ws, L, 0, 1), 0);
    for (size_t l = 0; l < rows.size(); ++l) s->offrows[l] = rows[l];
    std::uniform_real_distribution<double> u(-1, 1);
    block.assign(static_cast<size_t>(L) * static_cast<size_t>(ws), 0.0);
    for (double &v : block) v = u(rng);
    s->block = block.data();
    EXPECT_EQ(indef_pivots_create(&s->d, ws), 0);
    for (int k = 0; k < ws; ++k) s->d->pdiag[k] = u(rng) * 3;
    if (with2x2 && ws >= 2) {
      s->d->n2x2 = 1;
      s->d->pfirst[0] = 0;
      s->d->psecond[0] = 1;
      s->d->poff[0] = u(rng);
    }
  }
  ~descendant() {
    s->block = nullptr;
    indef_snode_free(&s, nullptr);
  }
  int ws() const { return s->width; }
  int L() const { return s->nrows; }
  // (V D V')(a, b) for rows a, b below the columns (local indices).
  double product(int a, int b) const {
    const indefpivots *D = s->d;
    auto V = [&](int r, int k) { return block[static_cast<size_t>(k) * static_cast<size_t>(L()) + static_cast<size_t>(ws() + r)]; };
    double sum = 0;
    for (int k = 0; k < ws(); ++k) sum += V(a, k) * D->pdiag[k] * V(b, k);
    for (int c = 0; c < D->n2x2; ++c) {
      const int f = D->pfirst[c], g = D->psecond[c];
      sum += D->poff[c] * (V(a, f) * V(b, g) + V(a, g) * V(b, f));
    }
    return sum;
  }
};

struct target {
  std::vector<int> cols, rows;
  std::vector<double> B;
  std::vector<int32_t> colmap, rowmap;
  std::vector<double> pos, neg;
  target(std::vector<int> c, std::vector<int> r) : cols(std::move(c)), rows(std::move(r)) {
    B.assign(static_cast<size_t>(Lt()) * cols.size(), 0.0);
    for (size_t k = 0; k < B.size(); ++k) B[k] = double(k % 5) - 2.0;
    colmap.assign(kN, -1);
    rowmap.assign(kN, -1);
    for (size_t k = 0; k < cols.size(); ++k) colmap[static_cast<size_t>(cols[k])] = int(k);
    for (size_t l = 0; l < rows.size(); ++l) rowmap[static_cast<size_t>(rows[l])] = int(cols.size() + l);
    pos.assign(kN, 1.0);
    neg.assign(kN, -1.0);
  }
  int wt() const { return int(cols.size()); }
  int Lt() const { return int(cols.size() + rows.size()); }
  int h() const { return rows.empty() ? cols[0] : std::min(cols[0], rows[0]); }
  int last() const { return cols.back(); }
  int local(int p) const { return colmap[static_cast<size_t>(p)] >= 0 ? colmap[static_cast<size_t>(p)] : rowmap[static_cast<size_t>(p)]; }
};

int run(const descendant &d, target &t, int32_t *stale) {
  std::vector<int32_t> rt(kN), ct(kN);
  return indef_apply_update(d.s, kN, t.wt(), t.Lt(), t.cols.data(), t.h(), t.last(), t.B.data(), rt.data(), ct.data(),
                            t.colmap.data(), t.rowmap.data(), t.pos.data(), t.neg.data(), stale, nullptr);
}

// The expected block and parts: every pair of the descendant's rows that t
// holds, on or below t's diagonal.
void expect_matches_reference(const descendant &d, const target &before, const target &after) {
  std::vector<double> B = before.B, pos = before.pos, neg = before.neg;
  const int nb = d.L() - d.ws();
  for (int a = 0; a < nb; ++a)
    for (int b = 0; b < nb; ++b) {
      const int pa = d.s->offrows[a], pb = d.s->offrows[b];
      const int tc = before.colmap[static_cast<size_t>(pb)], tr = before.local(pa);
      if (tc < 0 || tr < 0 || tr < tc) continue;
      const double v = d.product(a, b);
      B[static_cast<size_t>(tc) * static_cast<size_t>(before.Lt()) + static_cast<size_t>(tr)] -= v;
      if (tr == tc) (v >= 0 ? neg : pos)[static_cast<size_t>(pb)] -= v;
    }
  for (size_t k = 0; k < B.size(); ++k) EXPECT_NEAR(after.B[k], B[k], 1e-12) << "entry " << k;
  for (int p = 0; p < kN; ++p) {
    EXPECT_NEAR(after.pos[static_cast<size_t>(p)], pos[static_cast<size_t>(p)], 1e-12) << p;
    EXPECT_NEAR(after.neg[static_cast<size_t>(p)], neg[static_cast<size_t>(p)], 1e-12) << p;
  }
}

std::vector<int> subset(std::mt19937 &rng, int lo, int hi, double dens) {
  std::uniform_real_distribution<double> z(0, 1);
  std::vector<int> v;
  for (int p = lo; p < hi; ++p)
    if (z(rng) < dens) v.push_back(p);
  return v;
}

TEST(IndefUpdate, CostModelPicksTheCheapestStrategyWithTiesToTheLowerNumber) {
  struct row {
    int M, R, mc, mr, want;
  };
  const row table[] = {
      {5, 5, 0, 0, 1},    // nothing missing: no compaction
      {2, 10, 1, 0, 1},   // 20 = 20 < 21 < 40: tie of 1 and 2
      {3, 10, 2, 0, 2},   // 30, 20, 60, 21
      {10, 10, 0, 8, 3},  // 100, 200, 40, 140
      {4, 10, 3, 3, 4},   // 40, 20, 56, 15
      {4, 4, 2, 2, 4},    // 16, 16, 16, 12
  };
  for (const row &r : table) EXPECT_EQ(indef_update_strategy(r.M, r.R, r.mc, r.mr), r.want) << r.M << " " << r.R;
}

TEST(IndefUpdate, RandomDescendantsMatchTheDenseReferenceInAllStrategies) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> z(0, 1);
  std::set<int> strategies;
  int caseA = 0;
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const bool lastsn = trial % 5 == 0;
    // t: own columns in [8, 22) (scattered, as after delays), rows below in
    // [22, N-1); in case A its columns reach N-1 and it has no rows.
    std::vector<int> cols = subset(rng, 8, 22, 0.2 + 0.6 * z(rng)), rows;
    if (cols.empty()) cols.push_back(12);
    if (lastsn) {
      for (int p = 30; p < kN; ++p)
        if (z(rng) < 0.5 || p == kN - 1) cols.push_back(p);
    } else if (trial % 3 == 1) {
      // Rows among the columns (the layout the routine accepts; the
      // column-part compaction pays only then).
      for (int p : subset(rng, 8, kN - 1, 0.1 + 0.8 * z(rng)))
        if (!std::binary_search(cols.begin(), cols.end(), p)) rows.push_back(p);
      if (!rows.empty() && rows.back() < cols.back()) rows.push_back(kN - 2);
    } else {
      rows = subset(rng, 22, kN - 1, 0.1 + 0.8 * z(rng));
    }
    target t(cols, rows);
    const target before = t;
    const int ws = 1 + int(rng() % 4);
    std::vector<int> srows = subset(rng, 4, kN, 0.2 + 0.7 * z(rng));
    if (trial % 3 == 1) {
      // Mostly rows that t holds.
      std::vector<int> keep;
      for (int p : srows)
        if (t.local(p) >= 0 || z(rng) < 0.1) keep.push_back(p);
      srows = keep;
    }
    descendant d(ws, srows, rng, trial % 2 == 0);
    // What the update sees, for the tally of strategies.
    int R = 0, M = 0, mc = 0, mr = 0;
    for (int p : srows) {
      if (p < t.h()) continue;
      ++R;
      const bool isc = t.colmap[static_cast<size_t>(p)] >= 0;
      if (p <= t.last()) {
        ++M;
        mc += !isc;
      }
      mr += t.local(p) < 0;
    }
    int32_t stale = 0;
    ASSERT_EQ(run(d, t, &stale), 0);
    if (lastsn) {
      ++caseA;
      EXPECT_EQ(stale, R == 0 || mr == R ? 1 : 0);
    } else {
      EXPECT_EQ(stale, mc == M ? 1 : 0);
      if (mc < M) strategies.insert(indef_update_strategy(M, R, mc, mr));
    }
    expect_matches_reference(d, before, t);
  }
  EXPECT_GT(caseA, 0);
  EXPECT_EQ(strategies, (std::set<int>{1, 2, 3, 4}));
}

TEST(IndefUpdate, DescendantBeyondTheLastColumnIsStaleAndSubtractsNothing) {
  std::mt19937 rng(5);
  target t({10, 11, 12}, {30, 31});
  const target before = t;
  descendant d(2, {25, 30, 31}, rng, false);  // no row among t's columns
  int32_t stale = 3;
  ASSERT_EQ(run(d, t, &stale), 0);
  EXPECT_EQ(stale, 4);
  EXPECT_EQ(t.B, before.B);
  EXPECT_EQ(t.pos, before.pos);
  EXPECT_EQ(t.neg, before.neg);
}

TEST(IndefUpdate, DiagonalContributionsGoToThePartOfTheirSign) {
  // One column of L with entry 1 at t's column 10: the contribution to the
  // diagonal is d itself.
  std::mt19937 rng(1);
  for (double dv : {2.0, -3.0}) {
    target t({10}, {20});
    descendant d(1, {10, 20}, rng, false);
    d.block = {0.0, 1.0, 0.5};
    d.s->block = d.block.data();
    d.s->d->pdiag[0] = dv;
    int32_t stale = 0;
    ASSERT_EQ(run(d, t, &stale), 0);
    EXPECT_DOUBLE_EQ(t.B[0], -2.0 - dv);       // B(0, 0) started at -2
    EXPECT_DOUBLE_EQ(t.B[1], -1.0 - 0.5 * dv);  // B(1, 0) started at -1
    // A positive d lowers the diagonal: booked against the negative part.
    EXPECT_DOUBLE_EQ(t.neg[10], dv > 0 ? -1.0 - dv : -1.0);
    EXPECT_DOUBLE_EQ(t.pos[10], dv > 0 ? 1.0 : 1.0 - dv);
  }
}

}  // namespace
