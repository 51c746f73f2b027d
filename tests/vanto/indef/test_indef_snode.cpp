// Factorization of one supernode on hand-made blocks: complete pivoting with
// 1x1 and 2x2 pivots, the threshold search of a negligible block, zero and
// perturbed pivots, the hand-over of columns to the parent, and the full
// factorization of a supernode without rows below.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/mem.h"
#include "indef_testutil.h"

namespace {

// A solver with the given partition (supernode 0 is the one factored), rows
// below supernode 0 given explicitly; block of supernode 0 from `lower`
// (column-major, nrows x width).
class SnodeFactor : public ::testing::Test {
 protected:
  void make(std::vector<int32_t> widths, std::vector<int32_t> rows, std::vector<int32_t> offrows0,
            std::vector<double> lower, double norm = 1.0) {
    const int N = std::accumulate(widths.begin(), widths.end(), 0);
    ASSERT_EQ(indef_solver_create(&sv, nullptr, N, int32_t(widths.size()), widths.data(), rows.data(), 0, 1), 0);
    sn = sv->snodes[0];
    for (size_t l = 0; l < offrows0.size(); ++l) sn->offrows[l] = offrows0[l];
    if (!offrows0.empty()) sn->parent = sv->col2snode[offrows0[0]];
    sv->norm = norm;
    sv->tau = 1e-3;
    sv->mu = 1.0;
    orig = lower;
    block = lower;
    sn->block = block.data();
  }
  void TearDown() override { indef_solver_free(&sv, nullptr); }
  int factor(double tau) { return indef_snode_factor(sn, 0, sv, 0, &ndelayed, &nperturbed, tau, nullptr); }
  double L(int r, int c) const { return r == c ? 1.0 : block[size_t(c) * size_t(sn->nrows) + size_t(r)]; }
  // Original entry by block positions before the factorization.
  double A0(int r, int c) const {
    if (r < c) std::swap(r, c);
    return orig[size_t(c) * size_t(sn->nrows) + size_t(r)];
  }
  // max |(L D L')(i, j) - A(i, j)| over the pivot columns j and rows i >= j
  // (rows below included), in the block's final order.
  double reconstruction_error() const {
    const int w = sn->width, n = sn->nrows;
    std::vector<double> DLt(size_t(w) * size_t(w), 0.0);  // (D L')(k, j)
    auto dent = [&](int a, int b) {
      if (a == b) return sn->d->pdiag[a];
      for (int q = 0; q < sn->d->n2x2; ++q)
        if ((sn->d->pfirst[q] == a && sn->d->psecond[q] == b) || (sn->d->pfirst[q] == b && sn->d->psecond[q] == a))
          return sn->d->poff[q];
      return 0.0;
    };
    auto lval = [&](int r, int c) {
      if (sn->kinds[c] == indefpivkind::zero) return 0.0;
      return r == c ? 1.0 : (r > c ? block[size_t(c) * size_t(n) + size_t(r)] : 0.0);
    };
    for (int k = 0; k < w; ++k)
      for (int j = 0; j < w; ++j) {
        double s = 0;
        for (int l = 0; l < w; ++l) s += dent(k, l) * lval(j, l);
        DLt[size_t(k) * size_t(w) + size_t(j)] = s;
      }
    auto origpos = [&](int r) { return r < w ? sn->cols[r] - sn->first : r; };
    double err = 0;
    for (int j = 0; j < w; ++j)
      for (int i = j; i < n; ++i) {
        double s = 0;
        for (int k = 0; k < w; ++k) s += lval(i, k) * DLt[size_t(k) * size_t(w) + size_t(j)];
        err = std::max(err, std::fabs(s - A0(origpos(i), origpos(j))));
      }
    return err;
  }

  indefsolver *sv = nullptr;
  indefsnode *sn = nullptr;
  std::vector<double> orig, block;
  int32_t ndelayed = 0, nperturbed = 0;
};

TEST_F(SnodeFactor, TwoByTwoPairBeyondPIsMovedToTheFront) {
  // Largest off-diagonal |A(2,1)| = 1 dominates the diagonal: a 2x2 pivot at
  // (1, 2), moved to positions 0 and 1; the last column is then a 1x1.
  make({3, 1}, {4, 1}, {3},
       {0.01, 0.1, 0.1, 0.5,  //
        0, 0.01, 1, 0.3,      //
        0, 0, 0.02, 0.7});
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(sn->kinds[0], indefpivkind::first);
  EXPECT_EQ(sn->kinds[1], indefpivkind::second);
  EXPECT_EQ(sn->kinds[2], indefpivkind::one);
  EXPECT_EQ(sn->cols[0], 1);
  EXPECT_EQ(sn->cols[1], 2);
  EXPECT_EQ(sn->cols[2], 0);
  ASSERT_EQ(sn->d->n2x2, 1);
  EXPECT_EQ(sn->d->pfirst[0], 0);
  EXPECT_EQ(sn->d->psecond[0], 1);
  EXPECT_EQ(sn->d->poff[0], 1.0);
  // D^-1 inverts the 2x2 block
  const double a = sn->d->pdiag[0], b = sn->d->poff[0], c = sn->d->pdiag[1];
  const double ia = sn->dinv->pdiag[0], ib = sn->dinv->poff[0], ic = sn->dinv->pdiag[1];
  EXPECT_NEAR(a * ia + b * ib, 1, 1e-15);
  EXPECT_NEAR(a * ib + b * ic, 0, 1e-15);
  EXPECT_NEAR(b * ib + c * ic, 1, 1e-15);
  EXPECT_NEAR(sn->dinv->pdiag[2] * sn->d->pdiag[2], 1, 1e-15);
  EXPECT_LT(reconstruction_error(), 1e-15);
  // pivot entries are cleared, L stays below them
  EXPECT_EQ(block[0], 0.0);
  EXPECT_EQ(block[1], 0.0);
  EXPECT_EQ(block[size_t(1) * 4 + 1], 0.0);
}

TEST_F(SnodeFactor, CompletePivotingDoesNotDependOnTheThreshold) {
  // The pivots of complete pivoting, and with them the factor, are the same
  // for any threshold: raising tau cannot change them.
  const std::vector<double> A = {3, 0.5, -2, 1, 0.25,  //
                                 0, -1, 4, 0.5, 1,     //
                                 0, 0, 0.1, 2, -1};
  make({3, 2}, {5, 2}, {3, 4}, A);
  ASSERT_EQ(factor(1e-3), 0);
  const std::vector<double> first(block);
  const std::vector<int32_t> cols1(sn->cols, sn->cols + 3);
  EXPECT_LT(reconstruction_error(), 1e-14);
  EXPECT_EQ(sn->tauused, 0);
  indef_solver_free(&sv, nullptr);
  make({3, 2}, {5, 2}, {3, 4}, A);
  ASSERT_EQ(factor(0.1), 0);
  EXPECT_EQ(block, first);
  EXPECT_EQ(std::vector<int32_t>(sn->cols, sn->cols + 3), cols1);
}

TEST_F(SnodeFactor, ColumnBelowItsDiagonalPartsIsAZeroPivot) {
  // Entries 1e-30 against diagonal parts +-1 (the assembled value cancelled).
  make({1, 1}, {2, 1}, {1}, {1e-30, 2e-30});
  sv->pospart[0] = 1;
  sv->negpart[0] = -1;
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(sn->kinds[0], indefpivkind::zero);
  EXPECT_EQ(sn->dinv->pdiag[0], 0.0);
  EXPECT_EQ(sn->d->pdiag[0], 0.0);
  EXPECT_EQ(block[0], 0.0);
  EXPECT_EQ(block[1], 0.0);  // a zero column in L
  EXPECT_EQ(sn->width, 1);
  EXPECT_EQ(ndelayed, 0);
}

TEST_F(SnodeFactor, LastCandidateAboveTinyIsTakenWithoutThreshold) {
  // |A(0,0)| = 1e-20 > tiny = 1e-26 * norm: taken although 1e-20 is far
  // below tau times the entry below it.
  make({1, 1}, {2, 1}, {1}, {1e-20, 1.0});
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(sn->kinds[0], indefpivkind::one);
  EXPECT_EQ(sn->d->pdiag[0], 1e-20);
  EXPECT_EQ(block[1], 1e20);
}

TEST_F(SnodeFactor, NegligibleDiagonalPerturbedWithMuBelowOne) {
  make({1, 1}, {2, 1}, {1}, {-1e-28, 1.0});
  sv->negpart[0] = -1e-28;
  sv->mu = 1e-3;  // mu * tiny = 1e-29 < 1e-28
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(nperturbed, 1);
  EXPECT_EQ(sn->kinds[0], indefpivkind::one);
  EXPECT_EQ(sn->d->pdiag[0], -1e-26);  // exactly -tiny
  EXPECT_EQ(ndelayed, 0);
}

TEST_F(SnodeFactor, NegligibleDiagonalBelowMuTinyIsHandedOver) {
  make({1, 1}, {2, 1}, {1}, {1e-31, 1.0});
  sv->mu = 1e-3;  // 1e-31 is not above mu * tiny = 1e-29
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(nperturbed, 0);
  EXPECT_EQ(ndelayed, 1);
  EXPECT_EQ(sn->width, 0);
}

TEST_F(SnodeFactor, NegligibleBlockWithMuOneHandsAllCandidatesToTheParent) {
  // Fully summed block of tiny entries, rows below of size 1: every candidate
  // fails the threshold test; nothing is pivoted and the row list is sorted
  // as a whole.
  make({2, 1}, {3, 1}, {2}, {1e-30, 0, 1.0, 0, 2e-30, 1.0});
  sv->pospart[0] = sv->pospart[1] = 1e-30;
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(ndelayed, 2);
  EXPECT_EQ(sn->width, 0);
  EXPECT_EQ(sn->tauused, 1);
  EXPECT_EQ(sn->flags & INDEF_SNODE_HANDED, INDEF_SNODE_HANDED);
  EXPECT_EQ(std::vector<int32_t>(sn->offrows, sn->offrows + 3), (std::vector<int32_t>{0, 1, 2}));
  const indefdelayed *rec = sv->snodes[1]->delayed[0];
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->source, sn);
  EXPECT_EQ(rec->snum, 0);
  EXPECT_EQ(rec->ncols, 2);
  EXPECT_EQ(rec->norder, 3);
  EXPECT_EQ(rec->ld, 3);
  EXPECT_EQ(rec->rowidx[0], 2);
  EXPECT_EQ(rec->values, block.data());
  EXPECT_EQ(rec->colidx, sn->cols);
}

TEST_F(SnodeFactor, HandOverAfterOnePivotKeepsRowsOfLInStep) {
  // Column 0 is a good pivot; its elimination leaves the block of columns
  // 1, 2 exactly zero while the rows below are not: both are handed over.
  make({3, 2}, {5, 2}, {3, 4},
       {4, 0.5, 0.25, 1, 2,         //
        0, 0.0625, 0.03125, 1, 0,   //
        0, 0, 0.015625, 0, 1});
  sv->pospart[1] = 0.0625;
  sv->pospart[2] = 0.015625;
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(ndelayed, 2);
  ASSERT_EQ(sn->width, 1);
  EXPECT_EQ(sn->kinds[0], indefpivkind::one);
  EXPECT_EQ(sn->d->pdiag[0], 4.0);
  EXPECT_EQ(sn->dinv->pdiag[0], 0.25);
  EXPECT_EQ(sn->d->npiv, 1);
  // The handed-over columns (2 then 1, the order the search left them in)
  // went in front of the rows and the list is ascending again; the
  // multipliers of column 0 moved with their rows.
  EXPECT_EQ(std::vector<int32_t>(sn->offrows, sn->offrows + 4), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<double>(block.begin() + 1, block.begin() + 5), (std::vector<double>{0.125, 0.0625, 0.25, 0.5}));
  const indefdelayed *rec = sv->snodes[1]->delayed[0];
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->ncols, 2);
  EXPECT_EQ(rec->norder, 4);
  EXPECT_EQ(rec->ld, 5);
  EXPECT_EQ(rec->colidx[0], 2);
  EXPECT_EQ(rec->colidx[1], 1);
  EXPECT_EQ(rec->rowidx[0], 3);
  EXPECT_EQ(rec->rowidx[1], 4);
  EXPECT_EQ(rec->values, block.data() + 5 + 1);
  // the handed-over part keeps the values of the eliminated column's update
  EXPECT_EQ(rec->values[2], -0.0625);  // row 3 of old column 2 (now at position 1)
  EXPECT_EQ(rec->values[3], 0.875);
  // The record is freed with the parent.
}

TEST_F(SnodeFactor, ThresholdSearchOfANegligibleBlockTakesATwoByTwo) {
  // Every entry is below tiny = 1e-26, so complete pivoting sees a
  // negligible block; the search pairs column 0 with its largest in-block
  // entry (row 1) and accepts the 2x2 by the determinant test.
  make({2, 1}, {3, 1}, {2}, {0, 1e-27, 1e-28, 0, 0, 1e-28});
  sv->pospart[0] = sv->pospart[1] = 1e-30;
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(ndelayed, 0);
  EXPECT_EQ(sn->kinds[0], indefpivkind::first);
  EXPECT_EQ(sn->kinds[1], indefpivkind::second);
  EXPECT_EQ(sn->tauused, 1);
  EXPECT_LT(reconstruction_error(), 1e-40);
  EXPECT_NEAR(block[2], 0.1, 1e-15);  // multipliers of the row below
  EXPECT_NEAR(block[5], 0.1, 1e-15);
}

// ---- full factorization (no rows below) ----

TEST_F(SnodeFactor, FullFactorizationMatchesTheBlockAndIgnoresTheThreshold) {
  const std::vector<double> A = {2, 1, -1, 0.5,  //
                                 0, -3, 2, 1,    //
                                 0, 0, 1e-3, 4,  //
                                 0, 0, 0, -2};
  make({4}, {4}, {}, A);
  ASSERT_EQ(factor(1e-3), 0);
  for (int k = 0; k < 4; ++k) EXPECT_NE(sn->kinds[k], indefpivkind::zero);
  EXPECT_LT(reconstruction_error(), 1e-14);
  const std::vector<double> first(block);
  indef_solver_free(&sv, nullptr);
  make({4}, {4}, {}, A);
  ASSERT_EQ(factor(0.1), 0);  // the diagonal step does not read tau
  EXPECT_EQ(block, first);
  EXPECT_EQ(sn->tauused, 0);
}

TEST_F(SnodeFactor, FullFactorizationFindsTwoByTwoAmongTinyDiagonals) {
  make({2}, {2}, {}, {0, 1, 0, 0});
  sv->pospart[0] = sv->pospart[1] = 1;
  ASSERT_EQ(factor(1e-3), 0);
  EXPECT_EQ(sn->kinds[0], indefpivkind::first);
  EXPECT_EQ(sn->kinds[1], indefpivkind::second);
  EXPECT_EQ(sn->dinv->poff[0], 1.0);
  EXPECT_EQ(sn->tauused, 1);
  indeftest::inertia in = indeftest::inertia_of(sv);
  EXPECT_EQ(in.pos, 1);
  EXPECT_EQ(in.neg, 1);
}

TEST_F(SnodeFactor, FullFactorizationEndsWithZeroPivotsWhenNothingQualifies) {
  struct Case {
    std::vector<double> block;
    double parts;
  };
  // an all-zero block (no candidate at all), and cancellation residue far
  // below the diagonal parts (each column a zero pivot of the search)
  const std::vector<Case> cases = {{std::vector<double>(9, 0.0), 0.0},
                                   {{1e-20, 2e-20, -1e-20, 0, 3e-20, 1e-20, 0, 0, -2e-20}, 1.0}};
  for (const Case &c : cases) {
    make({3}, {3}, {}, c.block);
    for (int p = 0; p < 3; ++p) {
      sv->pospart[p] = c.parts;
      sv->negpart[p] = -c.parts;
    }
    ASSERT_EQ(factor(1e-3), 0);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(sn->kinds[k], indefpivkind::zero) << k;
      EXPECT_EQ(sn->dinv->pdiag[k], 0.0);
    }
    for (double v : block) EXPECT_EQ(v, 0.0);
    indeftest::inertia in = indeftest::inertia_of(sv);
    EXPECT_EQ(in.zero, 3);
    indef_solver_free(&sv, nullptr);
  }
}

TEST_F(SnodeFactor, AllocationFailuresReturn1001) {
  make({2}, {2}, {}, {1, 0.5, 0, -1});
  for (int k = 1; k <= 4; ++k) {
    block = orig;
    sn->block = block.data();
    mem_test_fail_at(k);
    int st = factor(1e-3);
    mem_test_fail_at(0);
    EXPECT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << k;
  }
  mem_test_fail_at(1);
  EXPECT_EQ(factor(1e-3), VNTERR_NO_MEMORY);  // kinds
  mem_test_fail_at(0);
}

}  // namespace
