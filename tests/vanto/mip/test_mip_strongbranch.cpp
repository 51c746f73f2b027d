// Strong branching through VNTstrongbranch: values against explicit
// re-solves with the tightened bound, the problem and the parameters left
// exactly as they were, the entry's errors, and the trials of the
// branching rules with their counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mip/mip_sbtrials.h"
#include "mip_testutil.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"

namespace {

namespace fs = std::filesystem;

class StrongBranch : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  }
  // min -x0 - x1 - 0.5 x2 + 2 x3 + x4 over
  //   r0: x0 <= 0.4          (x0 in [0, 1])
  //   r1: x1 - x3 <= 2.6     (x1, x3 in [0, 10])
  //   r2: x0 + x1 + x2 <= 4  (x2 in [0, 10])
  //   x4 in [0, 5] stays nonbasic at 0.
  // The optimum has x0 = 0.4 and x1 = 2.6 basic.
  void small() {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "sb");
    ASSERT_EQ(st, 0);
    const double obj[] = {-1, -1, -0.5, 2, 1};
    const double lb[] = {0, 0, 0, 0, 0};
    const double ub[] = {1, 10, 10, 10, 5};
    const double rhs[] = {0.4, 2.6, 4};
    const char sense[] = {'L', 'L', 'L'};
    const int beg[] = {0, 2, 4, 5, 6};
    const int cnt[] = {2, 2, 1, 1, 1};
    const int ind[] = {0, 2, 1, 2, 2, 1, 2};
    const double val[] = {1, 1, 1, 1, 1, -1, 1};
    ASSERT_EQ(VNTcopylp(env, lp, 5, 3, VNT_MIN, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  // The objective of the LP with column j in [l, u], solved from scratch on
  // a copy; sense * 1e75 when it is infeasible.
  double resolve(int j, double l, double u) {
    int st = 0;
    VNTLPptr c = VNTcloneprob(env, lp, &st);
    EXPECT_EQ(st, 0);
    const int idx[] = {j, j};
    const char lu[] = {'L', 'U'};
    const double b[] = {l, u};
    EXPECT_EQ(VNTchgbds(env, c, 2, idx, lu, b), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 0), 0);
    EXPECT_EQ(VNTdualopt(env, c), 0);
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 1), 0);
    double v = 0.0;
    const int stat = VNTgetstat(env, c);
    if (stat == VNT_STAT_INFEASIBLE || stat == VNT_STAT_INForUNBD)
      v = VNTgetobjsen(env, c) * 1e75;
    else
      EXPECT_EQ(VNTgetobjval(env, c, &v), 0);
    VNTfreeprob(env, &c);
    return v;
  }
  // The down and up references of column j at value x.
  void references(int j, double x, double *down, double *up) {
    double l = 0, u = 0;
    ASSERT_EQ(VNTgetlb(env, lp, &l, j, j), 0);
    ASSERT_EQ(VNTgetub(env, lp, &u, j, j), 0);
    const double f = std::floor(x);
    *down = resolve(j, l, std::max(l, f));
    *up = resolve(j, std::min(u, f + 1), u);
  }

  // Everything strong branching must leave as it found it.
  struct snapshot {
    std::vector<double> x, dnorm;
    std::vector<int> cstat, rstat;
    int stat = 0;
    double obj = 0;
    std::vector<double> dparams;
    std::vector<long long> iparams;
    bool operator==(const snapshot &o) const {
      auto same = [](const std::vector<double> &a, const std::vector<double> &b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
      };
      return same(x, o.x) && same(dnorm, o.dnorm) && cstat == o.cstat && rstat == o.rstat && stat == o.stat &&
             std::memcmp(&obj, &o.obj, sizeof obj) == 0 && same(dparams, o.dparams) && iparams == o.iparams;
    }
  };
  snapshot take() {
    snapshot s;
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    s.x.resize(size_t(n));
    s.cstat.resize(size_t(n));
    s.rstat.resize(size_t(m));
    s.dnorm.resize(size_t(m));
    EXPECT_EQ(VNTgetx(env, lp, s.x.data(), 0, n - 1), 0);
    EXPECT_EQ(VNTgetobjval(env, lp, &s.obj), 0);
    if (VNTgetbasednorms(env, lp, s.cstat.data(), s.rstat.data(), s.dnorm.data()) != 0) {
      s.dnorm.clear();
      EXPECT_EQ(VNTgetbase(env, lp, s.cstat.data(), s.rstat.data()), 0);
    }
    s.stat = VNTgetstat(env, lp);
    for (int p : {VNT_PARAM_OBJLLIM, VNT_PARAM_OBJULIM}) {
      double v = 0;
      EXPECT_EQ(VNTgetdblparam(env, p, &v), 0);
      s.dparams.push_back(v);
    }
    for (int p : {VNT_PARAM_ADVIND, VNT_PARAM_REINV, VNT_PARAM_SIMDISPLAY, VNT_PARAM_DPRIIND}) {
      int v = 0;
      EXPECT_EQ(VNTgetintparam(env, p, &v), 0);
      s.iparams.push_back(v);
    }
    VNTLONG it = 0;
    EXPECT_EQ(VNTgetlongparam(env, VNT_PARAM_ITLIM, &it), 0);
    s.iparams.push_back(it);
    return s;
  }
};

TEST_F(StrongBranch, SmallLpMatchesExplicitResolves) {
  small();
  const snapshot before = take();
  const int cols[] = {0, 1};
  double down[2], up[2];
  ASSERT_EQ(VNTstrongbranch(env, lp, cols, 2, down, up, 1000), 0) << joined(errors);
  EXPECT_TRUE(take() == before);
  // 0.4 on a binary: [0, 0] down, [1, 1] up (infeasible through r0);
  // 2.6 in [0, 10]: [0, 2] down, [3, 10] up.
  EXPECT_NEAR(down[0], resolve(0, 0, 0), 1e-9);
  EXPECT_EQ(up[0], 1e75);
  EXPECT_NEAR(down[1], resolve(1, 0, 2), 1e-9);
  EXPECT_NEAR(up[1], resolve(1, 3, 10), 1e-9);
  EXPECT_GT(up[1], before.obj);
}

TEST_F(StrongBranch, NonbasicColumnGetsNoTrial) {
  small();
  const int cols[] = {4, 1};
  double down[2], up[2];
  ASSERT_EQ(VNTstrongbranch(env, lp, cols, 2, down, up, 1000), 0);
  EXPECT_EQ(down[0], -1e20);
  EXPECT_EQ(up[0], -1e20);
  EXPECT_NEAR(up[1], resolve(1, 3, 10), 1e-9);
}

TEST_F(StrongBranch, FixedWidthMembersAgree) {
  small();
  const int cols[] = {1, 0};
  double d0[2], u0[2], d1[2], u1[2], d2[2], u2[2];
  ASSERT_EQ(VNTstrongbranch(env, lp, cols, 2, d0, u0, 50), 0);
  ASSERT_EQ(VNTSstrongbranch(env, lp, cols, 2, d1, u1, VNTLONG(50)), 0);
  ASSERT_EQ(VNTLstrongbranch(env, lp, cols, 2, d2, u2, VNTLONG(50)), 0);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(d0[k], d1[k]);
    EXPECT_EQ(d0[k], d2[k]);
    EXPECT_EQ(u0[k], u1[k]);
    EXPECT_EQ(u0[k], u2[k]);
  }
}

TEST_F(StrongBranch, IterationLimitZeroGivesTheNodeObjectiveBound) {
  // No iteration: each child keeps the node basis, a dual bound at least z0.
  small();
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  const int cols[] = {1};
  double down = 0, up = 0;
  ASSERT_EQ(VNTstrongbranch(env, lp, cols, 1, &down, &up, 0), 0);
  EXPECT_GE(down, z - 1e-9);
  EXPECT_GE(up, z - 1e-9);
  EXPECT_LE(down, resolve(1, 0, 2) + 1e-9);
}

TEST_F(StrongBranch, EntryErrors) {
  small();
  const int cols[] = {0};
  double d = 0, u = 0;
  EXPECT_EQ(VNTstrongbranch(nullptr, lp, cols, 1, &d, &u, 10), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTstrongbranch(env, nullptr, cols, 1, &d, &u, 10), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTstrongbranch(env, lp, cols, -1, &d, &u, 10), VNTERR_BAD_ARGUMENT);
  const int bad[] = {7};
  errors.clear();
  EXPECT_EQ(VNTstrongbranch(env, lp, bad, 1, &d, &u, 10), VNTERR_COL_INDEX_RANGE);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find('7'), std::string::npos) << errors.front();

  // The limits stop the trials with their strong-branching codes, and the
  // problem keeps its solution.
  for (const auto &[param, code] : {std::pair{VNT_PARAM_TILIM, 1266}, std::pair{VNT_PARAM_DETTILIM, 1270}}) {
    ASSERT_EQ(VNTsetdblparam(env, param, 0.0), 0);
    EXPECT_EQ(VNTstrongbranch(env, lp, cols, 1, &d, &u, 10), code);
    ASSERT_EQ(VNTsetdblparam(env, param, 1e75), 0);
    EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }

  // An empty list warns and changes nothing.
  warnings.clear();
  d = u = 123;
  EXPECT_EQ(VNTstrongbranch(env, lp, cols, 0, &d, &u, 10), 0);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Warning:  Variable list empty.\n");
  EXPECT_EQ(d, 123);

  // A model change drops the solution: no optimal basis to branch from.
  ASSERT_EQ(VNTchgobj(env, lp, 1, cols, &d), 0);
  EXPECT_EQ(VNTstrongbranch(env, lp, cols, 1, &d, &u, 10), VNTERR_NEED_OPT_SOLN);

  // A MIP, a quadratic objective not yet solved, quadratic constraints.
  small();
  const char t[] = {'B'};
  ASSERT_EQ(VNTchgctype(env, lp, 1, cols, t), 0);
  EXPECT_EQ(VNTstrongbranch(env, lp, cols, 1, &d, &u, 10), VNTERR_NOT_FOR_MIP);
  small();
  const double q[] = {1, 1, 1, 1, 1};
  ASSERT_EQ(VNTcopyqpsep(env, lp, q), 0);
  // A QP goes to the QP trials, which need the optimum of the QP itself.
  EXPECT_EQ(VNTstrongbranch(env, lp, cols, 1, &d, &u, 10), VNTERR_NEED_OPT_SOLN);
  small();
  const int qi[] = {0}, qj[] = {0};
  const double qv[] = {1};
  ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, 1.0, 'L', nullptr, nullptr, qi, qj, qv, nullptr), 0);
  EXPECT_EQ(VNTstrongbranch(env, lp, cols, 1, &d, &u, 10), VNTERR_NOT_FOR_QCP);
}

// The refactorization interval reads itlim + 1 while the trials run when
// the interval is below a short iteration limit.
int read_reinv(VNTCENVptr env, void *, int, void *handle) {
  int v = -1;
  VNTgetintparam(env, VNT_PARAM_REINV, &v);
  static_cast<std::vector<int> *>(handle)->push_back(v);
  return 0;
}

TEST_F(StrongBranch, RefactorIntervalRaisedDuringTheCall) {
  small();
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REINV, 50), 0);
  std::vector<int> seen;
  ASSERT_EQ(VNTsetlpcallbackfunc(env, read_reinv, &seen), 0);
  const int cols[] = {0, 1};
  double d[2], u[2];
  ASSERT_EQ(VNTstrongbranch(env, lp, cols, 2, d, u, 100), 0);
  ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
  ASSERT_FALSE(seen.empty());
  for (int v : seen) EXPECT_EQ(v, 101);
  int after = 0;
  ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_REINV, &after), 0);
  EXPECT_EQ(after, 50);
}

// MIPLIB relaxations: every fractional integer column's two values equal
// the re-solve with the tightened bound, and the LP is left bit for bit.
TEST_F(StrongBranch, MiplibRelaxationsMatchResolves) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !fs::exists(fs::path(dir) / "miplib")) GTEST_SKIP() << "MIPLIB data not found (VANTO_TEST_DATA_DIR)";
  for (const char *name : {"p0033", "stein27", "egout", "gr4x6", "bell5", "vpm2", "pp08a", "mas76"}) {
    SCOPED_TRACE(name);
    const fs::path f = fs::path(dir) / "miplib" / (std::string(name) + ".mps");
    if (!fs::exists(f)) continue;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0) << joined(errors);
    const int n = VNTgetnumcols(env, lp);
    std::string ctype(size_t(n), 'C');
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    std::vector<int> cols;
    for (int j = 0; j < n && cols.size() < 6; ++j) {
      const double f = x[size_t(j)] - std::floor(x[size_t(j)]);
      if (ctype[size_t(j)] != 'C' && f > 1e-6 && f < 1 - 1e-6) cols.push_back(j);
    }
    ASSERT_FALSE(cols.empty());
    const snapshot before = take();
    std::vector<double> down(cols.size()), up(cols.size());
    ASSERT_EQ(VNTstrongbranch(env, lp, cols.data(), int(cols.size()), down.data(), up.data(), 1000000), 0)
        << joined(errors);
    EXPECT_TRUE(take() == before);
    for (size_t k = 0; k < cols.size(); ++k) {
      double rd = 0, ru = 0;
      references(cols[k], x[size_t(cols[k])], &rd, &ru);
      const double tol = 1e-6 * (1 + std::fabs(rd));
      EXPECT_NEAR(down[k], rd, rd >= 1e75 ? 0 : tol) << "column " << cols[k];
      EXPECT_NEAR(up[k], ru, ru >= 1e75 ? 0 : 1e-6 * (1 + std::fabs(ru))) << "column " << cols[k];
    }
  }
}

// The trials of the branching rules: counts of fractional columns, the
// directions never tried, and a problem without an optimal basis.
TEST_F(StrongBranch, TrialCountsAndFailures) {
  small();
  vntlp *p = lp;
  const int32_t cols[] = {0, 1};
  double down[2], up[2];
  int32_t dc[2], uc[2];
  const char ctype[] = {'B', 'I', 'C', 'C', 'C'};
  sbargs a;
  a.cols = cols;
  a.count = 2;
  a.ctype = ctype;
  a.inttol = 1e-5;
  a.down = down;
  a.up = up;
  a.downcnt = dc;
  a.upcnt = uc;
  a.itlim = 1000;
  int64_t its = -1;
  a.ittotal = &its;
  ASSERT_EQ(mipbr_strongbranch_trials(env, p, a), 0);
  EXPECT_GE(its, 0);
  // Down on x0: x1 stays at 2.6, one fractional column; up on x0 is
  // infeasible (no count). Both children of x1 leave x0 at 0.4.
  EXPECT_EQ(dc[0], 1);
  EXPECT_EQ(uc[0], SB_NOT_EVALUATED);
  EXPECT_EQ(up[0], 1e75);
  EXPECT_EQ(dc[1], 1);
  EXPECT_EQ(uc[1], 1);
  EXPECT_NEAR(down[1], resolve(1, 0, 2), 1e-9);

  // Without an optimal basis: 1252, counts -1, values -1e75.
  ASSERT_EQ(VNTchgobj(env, lp, 0, nullptr, nullptr), 0);
  const int one[] = {4};
  double c = 1;
  ASSERT_EQ(VNTchgobj(env, lp, 1, one, &c), 0);
  EXPECT_EQ(mipbr_strongbranch_trials(env, p, a), VNTERR_NEED_OPT_SOLN);
  EXPECT_EQ(dc[0], -1);
  EXPECT_EQ(uc[1], -1);
  EXPECT_EQ(down[0], -1e75);
}

// A candidate whose two children are both infeasible ends a search run
// (no child can beat the limit); the API entry still gives every listed
// column its own values.
TEST_F(StrongBranch, BothChildrenBeyondTheLimit) {
  small();
  // Pin x0 at 0.4 by an equality row: both of its children are infeasible.
  const int ind[] = {0};
  const double val[] = {1}, rhs[] = {0.4};
  int beg = 0;
  ASSERT_EQ(VNTaddrows(env, lp, 0, 1, 1, rhs, "E", &beg, ind, val, nullptr, nullptr), 0);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  const int32_t cols[] = {0, 1};
  double down[2], up[2];
  ASSERT_EQ(VNTstrongbranch(env, lp, cols, 2, down, up, 1000), 0);
  EXPECT_EQ(down[0], 1e75);
  EXPECT_EQ(up[0], 1e75);
  EXPECT_NEAR(down[1], resolve(1, 0, 2), 1e-9);
  EXPECT_NEAR(up[1], resolve(1, 3, 10), 1e-9);

  int32_t dc[2], uc[2];
  const char ctype[] = {'B', 'I', 'C', 'C', 'C'};
  sbargs a;
  a.cols = cols;
  a.count = 2;
  a.ctype = ctype;
  a.down = down;
  a.up = up;
  a.downcnt = dc;
  a.upcnt = uc;
  a.itlim = 1000;
  ASSERT_EQ(mipbr_strongbranch_trials(env, lp, a), 0);
  EXPECT_EQ(down[0], 1e75);
  EXPECT_EQ(up[0], 1e75);
  EXPECT_EQ(dc[1], -1);
  EXPECT_EQ(uc[1], -1);
  EXPECT_EQ(down[1], z);
  EXPECT_EQ(up[1], z);
}

// The search runs (counts, preferences, skip, reuse of trial solutions and
// look-ahead) give every direction they complete the value of the plain run
// that tries everything.
TEST_F(StrongBranch, SearchRunsAgreeWithThePlainRun) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !fs::exists(fs::path(dir) / "miplib")) GTEST_SKIP() << "MIPLIB data not found (VANTO_TEST_DATA_DIR)";
  for (const char *name : {"p0033", "stein27", "egout", "bell5", "vpm2", "gr4x6"}) {
    SCOPED_TRACE(name);
    const fs::path f = fs::path(dir) / "miplib" / (std::string(name) + ".mps");
    if (!fs::exists(f)) continue;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0) << joined(errors);
    const int n = VNTgetnumcols(env, lp);
    std::string ctype(size_t(n), 'C');
    ASSERT_EQ(VNTgetctype(env, lp, ctype.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    double z = 0;
    ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
    std::vector<double> x(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetx(env, lp, x.data(), 0, n - 1), 0);
    std::vector<int32_t> cols;
    for (int j = 0; j < n && cols.size() < 30; ++j) {
      const double fr = x[size_t(j)] - std::floor(x[size_t(j)]);
      if (ctype[size_t(j)] != 'C' && fr > 1e-6 && fr < 1 - 1e-6) cols.push_back(j);
    }
    const int32_t m = int32_t(cols.size());
    ASSERT_GT(m, 0);
    const size_t mm = static_cast<size_t>(m);
    std::vector<double> rd(mm), ru(mm), d(mm), u(mm);
    sbargs plain;
    plain.cols = cols.data();
    plain.count = m;
    plain.down = rd.data();
    plain.up = ru.data();
    plain.itlim = 100000;
    plain.stop_beyond_limit = false;
    ASSERT_EQ(mipbr_strongbranch_trials(env, lp, plain), 0);
    for (int32_t look : {SB_NO_LOOKAHEAD, 3}) {
      SCOPED_TRACE(look);
      std::vector<int32_t> dc(mm), uc(mm);
      std::string pref(mm, 'N');
      for (int32_t k = 0; k < m; k += 3) pref[size_t(k)] = "BUD"[k % 3];
      sbargs a = plain;
      a.down = d.data();
      a.up = u.data();
      a.downcnt = dc.data();
      a.upcnt = uc.data();
      a.ctype = ctype.c_str();
      a.inttol = 1e-5;
      a.pref = pref.c_str();
      a.lookahead = look;
      a.stop_beyond_limit = true;
      ASSERT_EQ(mipbr_strongbranch_trials(env, lp, a), 0);
      int done = 0;
      for (int32_t k = 0; k < m; ++k) {
        const double tol = 1e-6 * (1 + std::fabs(z));
        if (dc[size_t(k)] >= 0) {
          ++done;
          EXPECT_NEAR(d[size_t(k)], rd[size_t(k)], rd[size_t(k)] >= 1e75 ? 0 : tol) << "down " << cols[size_t(k)];
        } else {
          EXPECT_EQ(d[size_t(k)], z);
        }
        if (uc[size_t(k)] >= 0) {
          ++done;
          EXPECT_NEAR(u[size_t(k)], ru[size_t(k)], ru[size_t(k)] >= 1e75 ? 0 : tol) << "up " << cols[size_t(k)];
        } else {
          EXPECT_EQ(u[size_t(k)], z);
        }
      }
      EXPECT_GT(done, 0);
    }
  }
}

TEST(StrongBranchLimit, ObjectiveLimitOfTheTrials) {
  const struct {
    double z0;
    int sense;
    double lo, hi, want;
  } cases[] = {
      {350, 1, -1e75, 1e75, 1e8},
      {-350, 1, -1e75, 1e75, 1e8},
      {0.5, 1, -1e75, 1e75, 1e5},
      {1000, 1, -1e75, 1e75, 1e8},
      {350, -1, -1e75, 1e75, -1e8},
      {350, 1, -1e75, 2000, 2000 + 2000 * 1e-10},
      {350, -1, -5000, 1e75, -5000 - 5000 * 1e-10},
  };
  for (const auto &c : cases)
    EXPECT_EQ(mipbr_sb_objective_limit(c.z0, c.sense, c.lo, c.hi), c.want) << c.z0 << " " << c.sense;
}

TEST(StrongBranchStops, OneMappingForTheSearch) {
  const struct {
    int in, out;
  } cases[] = {{1263, 114}, {-1263, 114}, {1266, 108}, {1270, 132}, {1001, 0}, {1252, 0}, {0, 0}};
  for (const auto &c : cases) EXPECT_EQ(mipbr_sb_stop_status(c.in), c.out) << c.in;
}

}  // namespace
