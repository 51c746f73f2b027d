// Strong branching on QP nodes (qp_strong_branch, and VNTstrongbranch on a
// QP): values against re-solves of each child QP from scratch, the node's
// KKT problem left bit for bit, the refactorization interval raised during
// the call only, the values of nonbasic candidates, crossed SOS children,
// children stopped by the cutoff, the early stop and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mip/mip_qpstrong.h"
#include "mip/mip_sbtrials.h"
#include "mip/mip_sos.h"
#include "mip_testutil.h"
#include "test_data_dir.h"
#include "problem/prob_lp.h"
#include "qp/qp_kernel.h"
#include "qp/qp_store.h"
#include "simplex/spx_workvec.h"
#include "vanto/vanto.h"

namespace {

class QpStrongBranch : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  }
  // sense * ( x0^2 + x0 x1 + x1^2 + 0.5 x2^2 - 3.3 x0 - 4.1 x1 - 2.7 x2 + x3 )
  // over r0: x0 + x1 + x2 <= 4.2, r1: x0 - x2 >= -1.5, x in [0, 10] (x3 in
  // [0, 5] stays nonbasic at 0); the optimum has x0, x1, x2 fractional and
  // basic.
  void small(int sense = 1) {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "qsb");
    ASSERT_EQ(st, 0);
    const double obj[] = {-3.3 * sense, -4.1 * sense, -2.7 * sense, 1.0 * sense};
    const double lb[] = {0, 0, 0, 0}, ub[] = {10, 10, 10, 5};
    const double rhs[] = {4.2, -1.5};
    const char sen[] = {'L', 'G'};
    const int beg[] = {0, 2, 3, 5}, cnt[] = {2, 1, 2, 0}, ind[] = {0, 1, 0, 0, 1};
    const double val[] = {1, 1, 1, 1, -1};
    ASSERT_EQ(VNTcopylp(env, lp, 4, 2, sense > 0 ? VNT_MIN : VNT_MAX, obj, rhs, sen, beg, cnt, ind, val, lb, ub,
                        nullptr),
              0);
    const int qb[] = {0, 2, 4, 5}, qc[] = {2, 2, 1, 0}, qi[] = {0, 1, 0, 1, 2};
    const double qv[] = {2.0 * sense, 1.0 * sense, 1.0 * sense, 2.0 * sense, 1.0 * sense};
    ASSERT_EQ(VNTcopyquad(env, lp, qb, qc, qi, qv), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, 2), 0);
    ASSERT_EQ(VNTqpopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  }
  // The child QP with column j in [l, u] solved from scratch by the dual QP
  // simplex on a copy; sense * 1e75 when infeasible.
  double resolve(int j, double l, double u) {
    int st = 0;
    VNTLPptr c = VNTcloneprob(env, lp, &st);
    EXPECT_EQ(st, 0);
    const int idx[] = {j, j};
    const char lu[] = {'L', 'U'};
    const double b[] = {l, u};
    EXPECT_EQ(VNTchgbds(env, c, 2, idx, lu, b), 0);
    EXPECT_EQ(VNTqpopt(env, c), 0);
    double z = 0;
    const int cs = VNTgetstat(env, c);
    if (cs == VNT_STAT_INFEASIBLE || cs == VNT_STAT_INForUNBD)
      z = VNTgetobjsen(env, c) * 1e75;
    else
      EXPECT_EQ(VNTgetobjval(env, c, &z), 0);
    VNTfreeprob(env, &c);
    return z;
  }
  double x(int j) {
    double v = 0;
    EXPECT_EQ(VNTgetx(env, lp, &v, j, j), 0);
    return v;
  }
  int run(const std::vector<int32_t> &cand, std::vector<double> &down, std::vector<double> &up,
          std::vector<int32_t> *dc = nullptr, std::vector<int32_t> *uc = nullptr, int64_t itlim = 1000,
          int32_t stopafter = SB_NO_LOOKAHEAD, const char *ctype = nullptr, int64_t *its = nullptr) {
    down.assign(cand.size(), -7), up.assign(cand.size(), -7);
    if (dc) dc->assign(cand.size(), -7);
    if (uc) uc->assign(cand.size(), -7);
    return qp_strong_branch(env, lp, nullptr, ctype, cand.data(), 1e-6, int32_t(cand.size()), down.data(), up.data(),
                            dc ? dc->data() : nullptr, uc ? uc->data() : nullptr, nullptr, nullptr, 0, nullptr,
                            nullptr, nullptr, nullptr, itlim, stopafter, 0, its);
  }
  // The node's KKT problem as bytes: statuses, head, basic values and limits
  // of its solution record, its bounds and right-hand side, and the FTRAN
  // of every column with its factor.
  std::string kkt_bytes() {
    vntlp *k = lp->qp ? lp->qp->kktlp : nullptr;
    EXPECT_NE(k, nullptr);
    if (!k || !k->soln) return "";
    const lpdata *d = k->lpdata;
    const int N = d->ncols, R = d->nrows;
    auto bytes = [](const void *p, size_t n) { return std::string(static_cast<const char *>(p), n); };
    std::string b = bytes(d->lb, 8 * size_t(N)) + bytes(d->ub, 8 * size_t(N)) + bytes(d->rhs, 8 * size_t(R));
    const lpsoln *s = k->soln;
    b += bytes(s->varstat, 4 * size_t(N)) + bytes(s->basishead, 4 * size_t(R)) + bytes(s->xbasic, 8 * size_t(R)) +
         bytes(s->blb, 8 * size_t(R)) + bytes(s->bub, 8 * size_t(R)) + bytes(&k->factor, sizeof k->factor) +
         bytes(&k->status, sizeof k->status);
    workvec w{};
    EXPECT_EQ(util_workvec_create(&w, R), 0);
    for (int c = 0; c < N; ++c) {
      if (qp_ftran_column(env, k, c, &w) != 0) return b + "no factor";
      b += bytes(w.val, 8 * size_t(R));
    }
    util_workvec_free(&w);
    return b;
  }
};

// Every child that ran to optimality agrees with its re-solve from
// scratch, minimisation and maximisation; the nonbasic x3 gives -+1e20 on
// both sides without a trial; counts of an optimal child; VNTstrongbranch
// gives the same values.
TEST_F(QpStrongBranch, ChildrenAgreeWithResolves) {
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    small(sense);
    const std::vector<int32_t> cand = {0, 1, 2, 3};
    for (int j = 0; j < 3; ++j) {
      const double f = x(j) - std::floor(x(j));
      ASSERT_TRUE(f > 1e-3 && f < 1 - 1e-3) << j;
    }
    ASSERT_EQ(x(3), 0.0);
    std::vector<double> down, up;
    std::vector<int32_t> dc, uc;
    int64_t its = -1;
    const char ctype[] = "IIIC";
    ASSERT_EQ(run(cand, down, up, &dc, &uc, 1000, SB_NO_LOOKAHEAD, ctype, &its), 0) << joined(errors);
    EXPECT_GT(its, 0);
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(j);
      const double fl = std::floor(x(j));
      const double rd = resolve(j, 0, fl), ru = resolve(j, fl + 1, 10);
      EXPECT_NEAR(down[size_t(j)], rd, 1e-6 * std::fmax(1, std::fabs(rd)));
      EXPECT_NEAR(up[size_t(j)], ru, 1e-6 * std::fmax(1, std::fabs(ru)));
      // Counts of optimal children, -1 for infeasible ones.
      EXPECT_EQ(dc[size_t(j)] < 0, sense * rd >= 1e75);
      EXPECT_EQ(uc[size_t(j)] < 0, sense * ru >= 1e75) << ru;
      EXPECT_GE(sense * down[size_t(j)], sense * resolve(j, 0, 10) - 1e-9);
    }
    EXPECT_EQ(down[3], -sense * 1e20);
    EXPECT_EQ(up[3], -sense * 1e20);
    EXPECT_EQ(dc[3], -1);
    EXPECT_EQ(uc[3], -1);
    std::vector<double> d2(4), u2(4);
    const int list[] = {0, 1, 2, 3};
    ASSERT_EQ(VNTstrongbranch(env, lp, list, 4, d2.data(), u2.data(), 1000), 0);
    EXPECT_EQ(d2, down);
    EXPECT_EQ(u2, up);
  }
}

// The node's KKT problem (bounds, right-hand side, basis, basic values and
// limits, factor) and its solution are bit for bit as before, after a
// successful call and after one stopped by the time limit.
TEST_F(QpStrongBranch, NodeAndKktProblemLeftBitForBit) {
  small();
  double z0 = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z0), 0);
  const std::string before = kkt_bytes();
  ASSERT_NE(before.find("no factor"), 0u);
  std::vector<double> down, up;
  ASSERT_EQ(run({0, 1, 2}, down, up, nullptr, nullptr, 3), 0);
  EXPECT_EQ(kkt_bytes(), before);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 0.0), 0);
  EXPECT_EQ(run({0, 1, 2}, down, up), VNTERR_TILIM_STRONGBRANCH);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_TILIM, 1e75), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, 0.0), 0);
  EXPECT_EQ(run({0, 1, 2}, down, up), VNTERR_DETTILIM_STRONGBRANCH);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_DETTILIM, 1e75), 0);
  EXPECT_EQ(kkt_bytes(), before);
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  EXPECT_EQ(z, z0);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
}

// Every trial starts from the node's basis: with one iteration per trial
// the values of a column do not depend on the trials before it.
TEST_F(QpStrongBranch, TrialsStartFromTheNodeBasis) {
  small();
  std::vector<double> d1, u1, d2, u2;
  ASSERT_EQ(run({0, 1, 2}, d1, u1, nullptr, nullptr, 1), 0);
  ASSERT_EQ(run({2, 1, 0}, d2, u2, nullptr, nullptr, 1), 0);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(d1[k], d2[2 - k]) << k;
    EXPECT_EQ(u1[k], u2[2 - k]) << k;
  }
}

int read_reinv(VNTCENVptr env, void *, int, void *handle) {
  int v = -1;
  VNTgetintparam(env, VNT_PARAM_REINV, &v);
  static_cast<std::vector<int> *>(handle)->push_back(v);
  return 0;
}

// REINV 20 below the limit 50 reads 51 in every QP simplex iteration of
// the call and 20 again after it; REINV 0 (automatic) stays.
TEST_F(QpStrongBranch, RefactorIntervalRaisedDuringTheCallOnly) {
  small();
  for (const auto &[set, want] : {std::pair{20, 51}, std::pair{0, 0}}) {
    SCOPED_TRACE(set);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REINV, set), 0);
    std::vector<int> seen;
    ASSERT_EQ(VNTsetlpcallbackfunc(env, read_reinv, &seen), 0);
    std::vector<double> down, up;
    ASSERT_EQ(run({0, 1, 2}, down, up, nullptr, nullptr, 50), 0);
    ASSERT_EQ(VNTsetlpcallbackfunc(env, nullptr, nullptr), 0);
    ASSERT_FALSE(seen.empty());
    for (int v : seen) EXPECT_EQ(v, want);
    int after = -1;
    ASSERT_EQ(VNTgetintparam(env, VNT_PARAM_REINV, &after), 0);
    EXPECT_EQ(after, set);
  }
}

// SOS branches: a side forcing a member with a positive lower bound to zero
// is infeasible (1e75, count -1) without a run; the other side agrees with
// its re-solve.
TEST_F(QpStrongBranch, SosBranchesAndCrossedChildren) {
  small();
  const int idx[] = {1};
  const char l[] = {'L'};
  const double one[] = {1.0};
  ASSERT_EQ(VNTchgbds(env, lp, 1, idx, l, one), 0);
  ASSERT_EQ(VNTqpopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  // One type-1 set {x0, x1, x2} split at position 0: 'L' zeroes x1 and x2
  // (x1 >= 1 cannot), 'R' zeroes x0.
  char types[] = {'1'};
  int64_t beg[] = {0, 3};
  int32_t ind[] = {0, 1, 2};
  double wt[] = {1, 2, 3};
  sosdata sos{1, types, beg, ind, wt, nullptr};
  const int32_t set[] = {0};
  const int64_t pos[] = {0};
  double sd = -7, su = -7;
  int32_t sdc = -7, suc = -7;
  const int32_t none[] = {0};
  double d0 = 0, u0 = 0;
  ASSERT_EQ(qp_strong_branch(env, lp, &sos, nullptr, none, 1e-6, 0, &d0, &u0, nullptr, nullptr, set, pos, 1, &sd, &su,
                             &sdc, &suc, 1000, SB_NO_LOOKAHEAD, 0, nullptr),
            0)
      << joined(errors);
  EXPECT_EQ(sd, 1e75);
  EXPECT_EQ(sdc, -1);
  const double ru = resolve(0, 0, 0);
  EXPECT_NEAR(su, ru, 1e-6 * std::fmax(1, std::fabs(ru)));
  EXPECT_EQ(suc, 1);  // optimal; no types given, the set is violated by x1 and x2
}

// A cutoff in OBJULIM below both children of the first candidate: both
// report V, just above the cutoff, and the loop ends there (the second
// candidate keeps the node objective). The cutoff values of the rule.
TEST_F(QpStrongBranch, CutoffValueAndEndOnBothChildrenCutOff) {
  small();
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  const double cut = z + 1e-4;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, cut), 0);
  std::vector<double> down, up;
  ASSERT_EQ(run({1, 0}, down, up), 0) << joined(errors);
  const double V = cut + std::fabs(cut) * 1e-10;
  EXPECT_EQ(down[0], V);
  EXPECT_EQ(up[0], V);
  EXPECT_EQ(down[1], z);
  EXPECT_EQ(up[1], z);
  double lim = 0;
  ASSERT_EQ(VNTgetdblparam(env, VNT_PARAM_OBJULIM, &lim), 0);
  EXPECT_EQ(lim, cut);
  EXPECT_EQ(mipbr_sb_objective_limit(123.4, 1, -1e75, 1e75), 1e8);
  EXPECT_EQ(mipbr_sb_objective_limit(0.5, 1, -1e75, 1e75), 1e5);
  EXPECT_EQ(mipbr_sb_objective_limit(-1000, -1, -1e75, 1e75), -1000 * 1e5);
}

// Early stop e = 1: the best score stays at the first of four equal
// candidates, the loop ends at position 1 and the last two keep z and -1.
TEST_F(QpStrongBranch, EarlyStopAfterTheBestScore) {
  small();
  double z = 0;
  ASSERT_EQ(VNTgetobjval(env, lp, &z), 0);
  std::vector<double> down, up;
  std::vector<int32_t> dc, uc;
  ASSERT_EQ(run({1, 1, 1, 1}, down, up, &dc, &uc, 1000, 1, "IIIC"), 0);
  EXPECT_NE(down[1], z);
  EXPECT_GE(dc[1], 0);
  for (size_t t : {size_t(2), size_t(3)}) {
    EXPECT_EQ(down[t], z);
    EXPECT_EQ(up[t], z);
    EXPECT_EQ(dc[t], -1);
    EXPECT_EQ(uc[t], -1);
  }
}

// A node without an optimal solution gives 1252, before any output is
// written; a candidate out of range -1201 with its message.
TEST_F(QpStrongBranch, Errors) {
  small();
  std::vector<double> down, up;
  errors.clear();
  EXPECT_EQ(run({0, 9}, down, up), -VNTERR_COL_INDEX_RANGE);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("1201"), std::string::npos) << errors[0];
  EXPECT_NE(down[0], -7);  // the earlier candidate's values stay
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 0), 0);
  const double c[] = {0.5};
  const int j[] = {0};
  ASSERT_EQ(VNTchgobj(env, lp, 1, j, c), 0);
  ASSERT_EQ(VNTqpopt(env, lp), 0);
  ASSERT_NE(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, 2100000000), 0);
  EXPECT_EQ(run({0}, down, up), VNTERR_NEED_OPT_SOLN);
  EXPECT_EQ(down[0], -7);
  const int list[] = {0};
  double d = 0, u = 0;
  EXPECT_EQ(VNTstrongbranch(env, lp, list, 1, &d, &u, 10), VNTERR_NEED_OPT_SOLN);
}

// Maros-Meszaros QPs: for up to five fractional basic columns each, both
// children agree with the re-solve of the child QP from scratch, and the
// node's KKT problem is left bit for bit.
class QpStrongBranchMarosMeszaros : public QpStrongBranch {};

TEST_F(QpStrongBranchMarosMeszaros, ChildrenAgreeWithResolves) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !std::filesystem::exists(std::filesystem::path(dir) / "qp"))
    GTEST_SKIP() << "QP data set not found (VANTO_DATA_DIR or ../shared/data)";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMETHOD, 2), 0);
  int done = 0;
  for (const char *name : {"hs118", "qafiro", "dualc1", "cvxqp1_s", "qpcblend", "qadlittl", "qsc205", "qshare2b"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path f = std::filesystem::path(dir) / "qp" / (std::string(name) + ".qps");
    if (!std::filesystem::exists(f)) continue;
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, name);
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0) << joined(errors);
    ASSERT_EQ(VNTqpopt(env, lp), 0);
    ASSERT_EQ(VNTgetstat(env, lp), VNT_STAT_OPTIMAL);
    const int n = VNTgetnumcols(env, lp), m = VNTgetnumrows(env, lp);
    std::vector<int> cstat(static_cast<size_t>(n)), rstat(static_cast<size_t>(m) + 1);
    ASSERT_EQ(VNTgetbase(env, lp, cstat.data(), rstat.data()), 0);
    std::vector<double> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
    ASSERT_EQ(VNTgetlb(env, lp, lb.data(), 0, n - 1), 0);
    ASSERT_EQ(VNTgetub(env, lp, ub.data(), 0, n - 1), 0);
    std::vector<int32_t> cand;
    for (int j = 0; j < n && cand.size() < 5; ++j) {
      const double v = x(j), fr = v - std::floor(v);
      if (cstat[size_t(j)] == VNT_BASIC && fr > 0.01 && fr < 0.99) cand.push_back(j);
    }
    if (cand.empty()) continue;
    const std::string before = kkt_bytes();
    std::vector<double> down, up;
    ASSERT_EQ(run(cand, down, up, nullptr, nullptr, 1000000), 0) << joined(errors);
    EXPECT_EQ(kkt_bytes(), before);
    for (size_t k = 0; k < cand.size(); ++k) {
      const int j = cand[k];
      SCOPED_TRACE(j);
      const double fl = std::floor(x(j));
      const double rd = resolve(j, lb[size_t(j)], std::max(lb[size_t(j)], fl));
      const double ru = resolve(j, std::min(ub[size_t(j)], fl + 1), ub[size_t(j)]);
      EXPECT_NEAR(down[k], rd, 1e-6 * std::fmax(1, std::fabs(rd)));
      EXPECT_NEAR(up[k], ru, 1e-6 * std::fmax(1, std::fabs(ru)));
    }
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "no QP instance with fractional basic columns";
}

}  // namespace
