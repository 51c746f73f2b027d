// Cut lifting by sub-MIPs on a child environment, and cut_strengthen at
// mode 4 which lifts a row against itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "cuts/cut_lift.h"
#include "cuts/cut_strengthen.h"
#include "vanto/vanto.h"

namespace {

struct Cut {
  std::vector<int32_t> idx;
  std::vector<double> val;
  double rhs;
};

class CutLiftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    mem_test_fail_at(0);
    if (env) VNTcloseVANTO(&env);
  }
  // Lifts c against the source row (room for the source columns).
  int lift(Cut &c, const Cut &src, const std::string &ctype, const std::vector<double> &lb,
           const std::vector<double> &ub, int32_t *changes) {
    int32_t nz = int32_t(c.idx.size());
    c.idx.resize(c.idx.size() + src.idx.size());
    c.val.resize(c.val.size() + src.idx.size());
    const int st = cut_lift_by_submip(env, ctype.data(), lb.data(), ub.data(), &nz, &c.rhs, src.rhs, c.idx.data(),
                                      c.val.data(), int32_t(src.idx.size()), src.idx.data(), src.val.data(), changes);
    c.idx.resize(size_t(nz));
    c.val.resize(size_t(nz));
    return st;
  }
  VNTENVptr env = nullptr;
};

const Cut k_knap{{0, 1, 2}, {3, 2, 2}, 4};

TEST_F(CutLiftTest, LiftsTheCardinalityCutAgainstTheKnapsack) {
  // x1 + x2 + x3 <= 2 against 3 x1 + 2 x2 + 2 x3 <= 4: x1 = 1 allows no
  // other column, so its coefficient rises to 2.
  Cut c{{0, 1, 2}, {1, 1, 1}, 2};
  int32_t changes = -1;
  const int children = env->childcount;
  ASSERT_EQ(lift(c, k_knap, "BBB", {0, 0, 0}, {1, 1, 1}, &changes), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c.idx, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(c.val, (std::vector<double>{2, 1, 1}));
  EXPECT_EQ(c.rhs, 2.0);
  EXPECT_EQ(env->childcount, children);
}

TEST_F(CutLiftTest, LiftingAppendsSourceColumnsAndLowersTheRightHandSide) {
  // The cut x1 + x2 <= 1 against 2 x1 + 2 x2 + 3 x3 <= 3 (x3 binary, not in
  // the cut): x3 = 1 forces x1 = x2 = 0, so x3 enters with coefficient 1.
  const Cut src{{0, 1, 2}, {2, 2, 3}, 3};
  Cut c{{0, 1}, {1, 1}, 1};
  int32_t changes = 0;
  ASSERT_EQ(lift(c, src, "BBB", {0, 0, 0}, {1, 1, 1}, &changes), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c.idx, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(c.val, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(c.rhs, 1.0);
  // A cut above what the row allows: x1 + x2 <= 5 drops to 1 first.
  Cut d{{0, 1}, {1, 1}, 5};
  ASSERT_EQ(lift(d, src, "BBB", {0, 0, 0}, {1, 1, 1}, &changes), 0);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(d.val, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(d.rhs, 1.0);
}

// Rows the lifting leaves alone: no sub-MIP is solved, the cut is as given.
struct LeftAlone {
  const char *name;
  Cut src;
  std::string ctype;
};

class CutLiftLeftAlone : public CutLiftTest, public ::testing::WithParamInterface<LeftAlone> {};

TEST_P(CutLiftLeftAlone, NoSubMipAndNoChange) {
  const LeftAlone &p = GetParam();
  const size_t n = p.ctype.size();
  std::vector<double> lb(n, 0.0), ub(n, 1.0);
  Cut c{{0, 1}, {1, 1}, 1};
  const Cut orig = c;
  int32_t changes = -1;
  const int64_t solves = env->stats.liftsolves;
  ASSERT_EQ(lift(c, p.src, p.ctype, lb, ub, &changes), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(env->stats.liftsolves, solves);
  EXPECT_EQ(c.idx, orig.idx);
  EXPECT_EQ(c.val, orig.val);
  EXPECT_EQ(c.rhs, orig.rhs);
}

Cut wide(int n, bool uniform) {
  Cut c{{}, {}, 3};
  for (int j = 0; j < n; ++j) {
    c.idx.push_back(j);
    c.val.push_back(uniform ? 2.0 : 1.0 + (j % 3));
  }
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CutLiftLeftAlone,
    ::testing::Values(LeftAlone{"uniform", wide(3, true), "BBB"},
                      LeftAlone{"nobinary", wide(3, false), "III"},
                      LeftAlone{"continuous", wide(3, false), "CCC"},
                      LeftAlone{"binaries101", wide(101, false), std::string(101, 'B')},
                      LeftAlone{"empty", Cut{{}, {}, 1}, "BB"}),
    [](const ::testing::TestParamInfo<LeftAlone> &i) { return std::string(i.param.name); });

TEST_F(CutLiftTest, HundredBinariesAreStillLifted) {
  // 100 binaries is the limit itself: the row is lifted (one sub-MIP at
  // least is solved).
  const Cut src = wide(100, false);
  Cut c{{0, 1}, {1, 1}, 5};
  int32_t changes = 0;
  const int64_t solves = env->stats.liftsolves;
  ASSERT_EQ(lift(c, src, std::string(100, 'B'), std::vector<double>(100, 0.0), std::vector<double>(100, 1.0),
                 &changes),
            0);
  EXPECT_GT(env->stats.liftsolves, solves);
}

TEST_F(CutLiftTest, ColumnsNotFreeBetweenZeroAndOneAndInfeasibleFixingsKeepTheirCoefficient) {
  // Source 3 x1 + 2 x2 + 2 x3 <= 2 with x2 fixed at 0 by its bounds: x1 = 1
  // is infeasible, which gives the sub-MIP no bound, so the coefficient of
  // x1 stays 1 (no lift by an infinite amount); x2 is never lifted; x3 = 0
  // leaves nothing, so its down-lift takes it out with the right-hand side.
  const Cut src{{0, 1, 2}, {3, 2, 2}, 2};
  Cut c{{0, 1, 2}, {1, 1, 1}, 1};
  int32_t changes = -1;
  ASSERT_EQ(lift(c, src, "BBB", {0, 0, 0}, {1, 0, 1}, &changes), 0);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(c.idx, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(c.val, (std::vector<double>{1, 1}));
  EXPECT_EQ(c.rhs, 0.0);
}

TEST_F(CutLiftTest, NoBoundOverTheRowEndsAfterOneSolve) {
  // y continuous without an upper bound and only in the cut: the cut's
  // activity is unbounded over the row, so no sub-MIP can bound a lift.
  const Cut src{{0, 1}, {3, 2}, 4};
  Cut c{{0, 1, 2}, {1, 1, 1}, 2};
  int32_t changes = -1;
  const int64_t solves = env->stats.liftsolves;
  ASSERT_EQ(lift(c, src, "BBC", {0, 0, 0}, {1, 1, 1e20}, &changes), 0);
  EXPECT_EQ(env->stats.liftsolves, solves + 1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(c.val, (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(c.rhs, 2.0);
}

TEST_F(CutLiftTest, EveryFailureFreesTheChildAndLeavesCutAndParametersAsTheyWere) {
  const genparams gen0 = *env->gen;
  const mipparams mip0 = *env->mip;
  const int children = env->childcount;
  int failures = 0, late = 0;
  bool succeeded = false;
  // Allocation failures injected at growing distances from the start: the
  // early ones hit the child and the sub-problem, the later ones the
  // sub-MIP solves.
  for (int64_t k = 1; k < 200000 && !succeeded; k += 1 + k / 8) {
    Cut c{{0, 1, 2}, {1, 1, 1}, 2};
    int32_t changes = -1;
    const int64_t solves = env->stats.liftsolves;
    mem_test_fail_at(k);
    const int st = lift(c, k_knap, "BBB", {0, 0, 0}, {1, 1, 1}, &changes);
    const int64_t used = mem_test_alloc_count();
    mem_test_fail_at(0);
    SCOPED_TRACE(k);
    EXPECT_EQ(env->childcount, children);
    EXPECT_EQ(std::memcmp(env->gen, &gen0, sizeof gen0), 0);
    EXPECT_EQ(std::memcmp(env->mip, &mip0, sizeof mip0), 0);
    if (st == 0) {
      // The injected failure fell after the last allocation, or was
      // absorbed by a sub-solve that still gave a bound: the result is
      // the lifted cut or the cut itself, never anything else.
      const bool lifted = c.val == std::vector<double>{2, 1, 1};
      const bool same = c.val == std::vector<double>{1, 1, 1};
      EXPECT_TRUE(lifted || same);
      EXPECT_EQ(c.rhs, 2.0);
      succeeded = lifted && used < k;
    } else {
      ++failures;
      // A failure in the second or a later sub-MIP solve, after the right-
      // hand side was evaluated.
      if (env->stats.liftsolves - solves >= 2) ++late;
      EXPECT_EQ(c.idx, (std::vector<int32_t>{0, 1, 2}));
      EXPECT_EQ(c.val, (std::vector<double>{1, 1, 1}));
      EXPECT_EQ(c.rhs, 2.0);
      EXPECT_EQ(changes, 0);
    }
  }
  EXPECT_GT(failures, 0);
  EXPECT_GT(late, 0);
  EXPECT_TRUE(succeeded);
}

TEST_F(CutLiftTest, NoLiftingInsideASubMip) {
  env->submipdepth = 1;
  Cut c{{0, 1, 2}, {1, 1, 1}, 2};
  int32_t changes = -1;
  ASSERT_EQ(lift(c, k_knap, "BBB", {0, 0, 0}, {1, 1, 1}, &changes), 0);
  env->submipdepth = 0;
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(c.val, (std::vector<double>{1, 1, 1}));
}

TEST_F(CutLiftTest, StrengthenModeFourLiftsTheRowAgainstItself) {
  // 3 x0 + 4 x1 + 5 x2 + 6 x3 <= 10 over binaries: the passes of mode 3
  // leave 3 x0 + 4 x1 + 5 x2 + 5 x3 <= 9; mode 4 lifts that row against
  // itself (x0 = 1 allows only one of the others). The result must hold
  // at every binary point of the original row, with code 4 and the
  // parallel array carried along.
  const std::vector<double> lb(4, 0.0), ub(4, 1.0);
  const char *ctype = "BBBB";
  const double a[4] = {3, 4, 5, 6};
  auto valid = [&](const std::vector<int32_t> &idx, const std::vector<double> &val, double rhs) {
    for (int mask = 0; mask < 16; ++mask) {
      double x[4], row = 0;
      for (int j = 0; j < 4; ++j) {
        x[j] = double((mask >> j) & 1);
        row += a[j] * x[j];
      }
      if (row > 10) continue;
      double act = 0;
      for (size_t k = 0; k < idx.size(); ++k) act += val[k] * x[idx[k]];
      if (act > rhs + 1e-9) return false;
    }
    return true;
  };
  struct run {
    std::vector<int32_t> idx{0, 1, 2, 3}, aux{10, 11, 12, 13};
    std::vector<double> val{3, 4, 5, 6};
    int32_t nz = 4;
    double rhs = 10;
    int code = -1;
  };
  auto strengthen = [&](int mode, run &r) {
    cut_strengthen(env, ctype, lb.data(), ub.data(), mode, &r.nz, &r.rhs, r.idx.data(), r.val.data(), r.aux.data(),
                   &r.code);
    r.idx.resize(size_t(r.nz));
    r.val.resize(size_t(r.nz));
    r.aux.resize(size_t(r.nz));
  };
  run m3, m4, m5;
  int64_t solves = env->stats.liftsolves;
  strengthen(3, m3);
  EXPECT_EQ(env->stats.liftsolves, solves);
  EXPECT_EQ(m3.code, 2);
  strengthen(4, m4);
  EXPECT_GT(env->stats.liftsolves, solves);
  EXPECT_EQ(m4.code, 4);
  EXPECT_TRUE(valid(m4.idx, m4.val, m4.rhs));
  EXPECT_NE(m4.val, m3.val);
  for (size_t k = 0; k < m4.idx.size(); ++k) EXPECT_EQ(m4.aux[k], 10 + m4.idx[k]);
  // Mode 5 is mode 3: no sub-MIP.
  solves = env->stats.liftsolves;
  strengthen(5, m5);
  EXPECT_EQ(env->stats.liftsolves, solves);
  EXPECT_EQ(m5.code, m3.code);
  EXPECT_EQ(m5.val, m3.val);
  EXPECT_EQ(m5.rhs, m3.rhs);
}

}  // namespace
