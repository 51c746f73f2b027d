// K of the augmented system factored by the indefinite solver (hidden
// 3033 = 1) and by the built-in factorization (3033 = 0): the same inertia
// and the same solutions, on random problems (with fixed columns, which K
// decouples), netlib LPs and Maros-Meszaros QPs.
#include <gtest/gtest.h>

#include <random>

#include "aug/aug_indef.h"
#include "aug/aug_kkt.h"
#include "aug/aug_ldl.h"
#include "aug/aug_refine.h"
#include "aug_testutil.h"
#include "indef/indef_solver.h"
#include "test_data_dir.h"

namespace {

class AugIndef : public AugEnv {
 protected:
  struct result {
    std::array<int, 3> inertia{};
    std::vector<double> x;
    double relres = 0;
  };
  // Both runs get the same barrier-like diagonal (columns -10^U[lo, hi],
  // inequality rows 10^U[lo, hi], equality rows 0).
  static void set_diag(const vntlp *lp, augwork &w, unsigned seed, double lo, double hi) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> E(lo, hi);
    const lpdata *d = lp->lpdata;
    const int n = d->ncolsext;
    for (int j = 0; j < n; ++j) w.diag[j] = -std::pow(10.0, E(rng));
    for (int i = 0; i < d->nrows; ++i) w.diag[n + i] = d->sense[i] == 'E' ? 0.0 : std::pow(10.0, E(rng));
  }
  result solve(vntlp *lp, int withq, int useindef, unsigned seed, double lo, double hi) {
    result res;
    run *r = analyse(lp, withq);
    r->work.useindef = useindef;
    set_diag(lp, r->work, seed, lo, hi);
    EXPECT_EQ(aug_factor(env, lp, &r->work, withq), 0);
    EXPECT_EQ(aug_indef_solver(&r->work) != nullptr, useindef == 1);
    aug_inertia(env, &r->work, &res.inertia[0], &res.inertia[1], &res.inertia[2]);
    const int N = r->work.symb.ntotal;
    std::mt19937 rng(seed + 1);
    std::uniform_real_distribution<double> U(-1.0, 1.0);
    std::vector<double> xt(static_cast<size_t>(N)), b(static_cast<size_t>(N)), kx(static_cast<size_t>(N));
    for (double &v : xt) v = U(rng);
    aug_mult_kkt(lp, &r->work, xt.data(), b.data());
    res.x = b;
    EXPECT_EQ(aug_solve_factor(env, &r->work, res.x.data()), 0);
    EXPECT_EQ(aug_refine(env, lp, &r->work, res.x.data(), b.data()), 0);
    aug_mult_kkt(lp, &r->work, res.x.data(), kx.data());
    double rn = 0, xn = 0, bn = 0;
    for (int k = 0; k < N; ++k) {
      rn = std::max(rn, std::fabs(kx[size_t(k)] - b[size_t(k)]));
      xn = std::max(xn, std::fabs(res.x[size_t(k)]));
      bn = std::max(bn, std::fabs(b[size_t(k)]));
    }
    res.relres = rn / (bn + xn);
    return res;
  }
  void compare(vntlp *lp, int withq, unsigned seed, double lo, double hi, bool illcond = false) {
    const result a = solve(lp, withq, 0, seed, lo, hi), b = solve(lp, withq, 1, seed, lo, hi);
    EXPECT_LE(a.relres, 1e-10);
    EXPECT_LE(b.relres, 1e-10);
    if (a.inertia[2] + b.inertia[2] > 0) {
      // K singular (dependent equality rows): the pivots that count as zero
      // may differ, the negative ones may not.
      EXPECT_EQ(a.inertia[1], b.inertia[1]);
      EXPECT_EQ(a.inertia[0] + a.inertia[2], b.inertia[0] + b.inertia[2]);
    } else {
      EXPECT_EQ(a.inertia, b.inertia);
      double d = 0, xn = 0;
      for (size_t k = 0; k < a.x.size(); ++k) {
        d = std::max(d, std::fabs(a.x[k] - b.x[k]));
        xn = std::max(xn, std::fabs(a.x[k]));
      }
      // Agreement to 1e-10; an ill-conditioned K (dualc2) allows more where
      // both solutions are backward stable to 1e-14.
      const double tol = a.relres <= 1e-14 && b.relres <= 1e-14 && illcond ? 1e-6 : 1e-10;
      EXPECT_LE(d, tol * (1 + xn)) << "residuals " << a.relres << " " << b.relres;
    }
  }
};

TEST_F(AugIndef, RandomProblemsWithFixedColumnsAgreeWithTheBuiltInFactor) {
  int fixedseen = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const int kind = int(seed % 4);  // LP, convex QP, non-convex QP, diagonal QP
    SCOPED_TRACE(testing::Message() << "seed " << seed << " kind " << kind);
    aug_lp p = aug_random_lp(8 + int(seed % 5), 12 + int(seed % 7), 3, seed, kind);
    if (seed % 2) {
      p.lb[1] = p.ub[1] = 0.5;  // a fixed column: a lone diagonal entry of K
      ++fixedseen;
    }
    vntlp *lp = build(p);
    compare(lp, kind ? 1 : 0, 40 + seed, -1.0, 1.0);
  }
  EXPECT_GT(fixedseen, 0);
}

class AugIndefData : public AugIndef {};

TEST_F(AugIndefData, NetlibAndMarosMeszarosKAgreeWithTheBuiltInFactor) {
  if (vanto_data_dir().empty()) GTEST_SKIP() << "data folder not found";
  int done = 0;
  for (const char *name : {"afiro", "sc50a", "adlittle", "blend", "share2b", "kb2", "25fv47", "degen3", "pilot"}) {
    SCOPED_TRACE(name);
    vntlp *lp = netlib(name);
    if (!lp) {
      std::printf("skipped %s: not in the data folder\n", name);
      continue;
    }
    compare(lp, 0, 51, -2.0, 2.0);
    ++done;
  }
  for (const char *name : {"hs21", "hs35", "hs118", "qafiro", "qadlittl", "cvxqp1_s", "qshare2b", "dualc2"}) {
    SCOPED_TRACE(name);
    vntlp *lp = qpfile(name);
    if (!lp) {
      std::printf("skipped %s: not in the data folder\n", name);
      continue;
    }
    compare(lp, 1, 52, -1.0, 1.0, std::string(name) == "dualc2");
    ++done;
  }
  EXPECT_GT(done, 0);
}

}  // namespace
