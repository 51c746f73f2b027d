// The quadratic-constraint entries of the C API: argument checks, problem
// types, reading back, evaluations at a point and the constraint names.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "base/env.h"
#include "prob_test_env.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"
#include "qcp/qcp_api.h"
#include "qcp/qcp_store.h"
#include "vanto/vanto.h"

namespace {

// Builds a small three-column problem for every test and drives the quadratic-constraint calls on
// it, comparing returned statuses, collected messages and stored data. Columns 0 and 1 are fixed
// at 2 and 1 by their bounds, so activities at the solution can be worked out by hand. Most tests
// fill the problem through add(), which hands back the status unchecked so that the caller decides
// what to expect. Messages pile up in errors across calls, so a test clears it before counting
// them. Calls that read a solution need solve() after the constraints are in, and some tests set
// fields of lp or env directly to reach states that are awkward to build through the API.
class QcpApi : public ProbLpEnv {
 protected:
  void SetUp() override {
    ProbLpEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "qc");
    ASSERT_EQ(st, 0);
    const double lb[] = {2, 1, 0}, ub[] = {2, 1, 5};
    ASSERT_EQ(VNTnewcols(env, lp, 3, nullptr, lb, ub, nullptr, nullptr), 0);
  }
  // The counts come from li and qr alone, so lv must be as long as li, and qc and qv as long as
  // qr. An empty linear part goes in as null pointers with a zero count, which the API accepts.
  int add(std::vector<int> li, std::vector<double> lv, std::vector<int> qr, std::vector<int> qc,
          std::vector<double> qv, double rhs, int sense, const char *name = nullptr) {
    return VNTaddqconstr(env, lp, int(li.size()), int(qr.size()), rhs, sense, li.empty() ? nullptr : li.data(),
                         lv.empty() ? nullptr : lv.data(), qr.data(), qc.data(), qv.data(), name);
  }
  // Solves the linear part (x fixed at 2, 1, 0) while the constraints are
  // held aside, so that the problem has a solution with its constraints.
  void solve() {
    // The pointer is swapped behind the API's back, so the problem type has to be recomputed after
    // each swap: first to let VNTlpopt see a plain LP, then to make the problem quadratically
    // constrained again. Column 2 is not fixed; its value 0 is only its lower bound.
    qconstrstore *keep = lp->qc;
    lp->qc = nullptr;
    prob_update_type(lp);
    ASSERT_EQ(VNTlpopt(env, lp), 0);
    lp->qc = keep;
    prob_update_type(lp);
  }
};

TEST_F(QcpApi, AddChecksInOrder) {
  const int one[] = {0}, bad[] = {3};
  const double v[] = {1.0}, nan[] = {std::nan("")};
  // Each case breaks one argument of an otherwise acceptable call. The quadrow pointer is passed
  // as both row and column index, so a null or out-of-range entry affects both.
  struct Case {
    const char *what;
    VNTLPptr lp;
    int linnz, quadnz;
    const int *linind, *quadrow;
    const double *quadval;
    int sense;
    int status;
    const char *message;  // start of the one message, or null for none
  } cases[] = {
      {"no problem", nullptr, 0, 1, nullptr, one, v, 'L', 1009, "VANTO Error  1009"},
      {"null triplets with a zero count", lp, 0, 0, nullptr, nullptr, v, 'L', 1004, "VANTO Error  1004"},
      {"null linear part with terms", lp, 2, 1, nullptr, one, v, 'L', 1004, "VANTO Error  1004"},
      {"negative count", lp, 0, -1, nullptr, one, v, 'L', 1003, "VANTO Error  1003"},
      {"column out of range", lp, 0, 1, nullptr, bad, v, 'L', 1201, "VANTO Error  1201: Column index 3 out of range"},
      {"linear column out of range", lp, 1, 1, bad, one, v, 'L', 1201, "VANTO Error  1201: Column index 3"},
      {"sense", lp, 0, 1, nullptr, one, v, 'E', 6002, "VANTO Error  6002: Sense must be 'L' or 'G'"},
      {"NaN is refused without the data check too", lp, 0, 1, nullptr, one, nan, 'L', 1225, "VANTO Error  1225"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    const double lv[] = {1, 1};
    // The linear values are never null here, so the 1004 of the "null linear part" case comes from
    // the missing index array alone.
    EXPECT_EQ(VNTaddqconstr(env, c.lp, c.linnz, c.quadnz, 0.0, c.sense, c.linind, lv, c.quadrow, c.quadrow,
                            c.quadval, nullptr),
              c.status);
    if (c.message) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << errors[0];
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
  // None of the refused calls may leave a constraint behind.
  EXPECT_EQ(VNTgetnumqconstrs(env, lp), 0);
  // Under the data check the values come first, then the columns.
  ASSERT_TRUE(datacheck_on());
  errors.clear();
  // Both the index 3 and the NaN are wrong in this call; the status shows which check ran first,
  // and the single message shows that checking stopped there.
  EXPECT_EQ(VNTaddqconstr(env, lp, 0, 1, 0.0, 'L', nullptr, nullptr, bad, bad, nan, nullptr), VNTERR_NAN);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(VNTgetnumqconstrs(env, lp), 0);
}

TEST_F(QcpApi, ProblemTypeFollowsTheConstraints) {
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
  ASSERT_EQ(add({}, {}, {0}, {0}, {1}, 1, 'L'), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QCP);
  ASSERT_EQ(add({}, {}, {1}, {0}, {1}, 1, 'G'), 0);
  // Deleting index 0 moves the second constraint down to index 0, so the same call two lines on
  // removes that one. The type must stay QCP while one constraint is left.
  ASSERT_EQ(VNTdelqconstrs(env, lp, 0, 0), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QCP);
  ASSERT_EQ(VNTdelqconstrs(env, lp, 0, 0), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
  // Removing the last constraint drops the whole store, not just its records; the name lookup
  // below then reports that there are no names instead of a name not found.
  EXPECT_EQ(lp->qc, nullptr);
  EXPECT_EQ(VNTgetnumqconstrs(env, lp), 0);
  int idx = -1;
  EXPECT_EQ(VNTgetqconstrindex(env, lp, "q1", &idx), VNTERR_NO_NAMES);
  // With a quadratic objective the type goes back to QP, with types to MILP.
  const double sep[] = {1, 1, 1};
  ASSERT_EQ(VNTcopyqpsep(env, lp, sep), 0);
  ASSERT_EQ(add({}, {}, {0}, {0}, {1}, 1, 'L'), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QCP);
  ASSERT_EQ(VNTdelqconstrs(env, lp, 0, 0), 0);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
  VNTLPptr mip = VNTcreateprob(env, nullptr, "m");
  ASSERT_EQ(VNTnewcols(env, mip, 1, nullptr, nullptr, nullptr, "I", nullptr), 0);
  // The temporary vectors live until the end of the full expression, so their data pointers stay
  // valid for the whole call.
  ASSERT_EQ(VNTaddqconstr(env, mip, 0, 1, 1.0, 'L', nullptr, nullptr, std::vector<int>{0}.data(),
                          std::vector<int>{0}.data(), std::vector<double>{1}.data(), nullptr),
            0);
  EXPECT_EQ(VNTgetprobtype(env, mip), VNTPROB_MIQCP);
  ASSERT_EQ(VNTdelqconstrs(env, mip, 0, 0), 0);
  EXPECT_EQ(VNTgetprobtype(env, mip), VNTPROB_MILP);
  VNTfreeprob(env, &mip);
}

TEST_F(QcpApi, DeleteRanges) {
  errors.clear();
  EXPECT_EQ(VNTdelqconstrs(env, lp, 0, 0), VNTERR_INDEX_RANGE);  // no constraints
  // The right-hand side equals the index, which later identifies the survivor.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add({}, {}, {0}, {0}, {double(i)}, i, 'L'), 0);
  // An end below the beginning is an error for deletion, whereas VNTgetqconstrslack takes 0 to -1
  // as an empty range.
  EXPECT_EQ(VNTdelqconstrs(env, lp, 1, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTdelqconstrs(env, lp, 2, 3), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTdelqconstrs(env, lp, -1, 0), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetnumqconstrs(env, lp), 3);
  // Both ends are inclusive: constraints 0 and 1 go, and the one with right-hand side 2 becomes
  // index 0.
  ASSERT_EQ(VNTdelqconstrs(env, lp, 0, 1), 0);
  double rhs = 0;
  ASSERT_EQ(VNTgetqconstr(env, lp, nullptr, nullptr, &rhs, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          nullptr, 0, nullptr, 0),
            VNTERR_NEGATIVE_SURPLUS);  // a size query, with the right-hand side filled in
  EXPECT_EQ(rhs, 2.0);
}

TEST_F(QcpApi, ReadBack) {
  // The triplet (0, 1) lies above the diagonal and is stored as (1, 0) with its value 5 unchanged;
  // (2, 1) is already in the lower triangle. The linear terms keep the order 2, 0, 1 and are not
  // sorted.
  ASSERT_EQ(add({2, 0, 1}, {1, 2, 3}, {0, 2}, {1, 1}, {5, 6}, 7, 'G'), 0);
  ASSERT_EQ(add({}, {}, {0}, {0}, {1}, 1, 'L'), 0);
  int lin = -1, quad = -1, linsur = -1, quadsur = -1;
  errors.clear();
  // Size query: 1207 without a message.
  EXPECT_EQ(VNTgetqconstr(env, lp, &lin, &quad, nullptr, nullptr, nullptr, nullptr, 0, &linsur, nullptr, nullptr,
                          nullptr, 0, &quadsur, 0),
            VNTERR_NEGATIVE_SURPLUS);
  // Surplus is the space given minus the space needed: 0 - 3 for the linear terms and 0 - 2 for
  // the triplets.
  EXPECT_EQ(linsur, -3);
  EXPECT_EQ(quadsur, -2);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(VNTgetqconstr(env, lp, &lin, &quad, nullptr, nullptr, nullptr, nullptr, 0, &linsur, nullptr, nullptr,
                          nullptr, 0, &quadsur, 1),
            VNTERR_NEGATIVE_SURPLUS);
  // One part that fits is not enough: there are no linear terms to return, but the missing triplet
  // still gives 1207.
  EXPECT_EQ(linsur, 0);
  EXPECT_EQ(quadsur, -1);
  // Everything, in stored order (triplets in the lower triangle).
  std::vector<int> li(3), qr(2), qc(2);
  std::vector<double> lv(3), qv(2);
  double rhs = 0;
  char sense = 0;
  ASSERT_EQ(VNTgetqconstr(env, lp, &lin, &quad, &rhs, &sense, li.data(), lv.data(), 3, &linsur, qr.data(), qc.data(),
                          qv.data(), 2, &quadsur, 0),
            0);
  EXPECT_EQ(lin, 3);
  EXPECT_EQ(quad, 2);
  EXPECT_EQ(linsur, 0);
  EXPECT_EQ(rhs, 7.0);
  EXPECT_EQ(sense, 'G');
  EXPECT_EQ(li, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(qr, (std::vector<int>{1, 2}));
  EXPECT_EQ(qc, (std::vector<int>{0, 1}));
  EXPECT_EQ(qv, (std::vector<double>{5, 6}));
  // A short linear array: one term, surplus -2, 1207.
  EXPECT_EQ(VNTgetqconstr(env, lp, &lin, &quad, nullptr, nullptr, li.data(), lv.data(), 1, &linsur, qr.data(),
                          qc.data(), qv.data(), 2, &quadsur, 0),
            VNTERR_NEGATIVE_SURPLUS);
  // The count reports the terms copied, not those stored: 1 of 3, hence the surplus 1 - 3 = -2.
  EXPECT_EQ(lin, 1);
  EXPECT_EQ(linsur, -2);
  EXPECT_EQ(VNTgetqconstr(env, lp, &lin, &quad, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                          nullptr, 0, nullptr, 2),
            VNTERR_INDEX_RANGE);
  // A count beyond 32 bits is narrowed with 1810 by the int entry and
  // handed over whole by the 64-bit one (a size query reads no array).
  lp->qc->records[0]->quadnzcnt = 3000000000LL;
  errors.clear();
  EXPECT_EQ(VNTgetqconstr(env, lp, &lin, &quad, nullptr, nullptr, nullptr, nullptr, 0, &linsur, nullptr, nullptr,
                          nullptr, 0, &quadsur, 0),
            VNTERR_OVERFLOW);
  // The true surplus -3000000000 lies below the smallest 32-bit value, -2147483648, and is clamped
  // to it instead of wrapping round.
  EXPECT_EQ(quadsur, INT32_MIN);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("VANTO Error  1810", 0), 0u);
  VNTLONG big = 0;
  EXPECT_EQ(VNTLgetqconstr(env, lp, &lin, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                           nullptr, 0, &big, 0),
            VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(big, -3000000000LL);
  // The arrays still hold two triplets, so the true count must be back before any call that copies
  // them.
  lp->qc->records[0]->quadnzcnt = 2;
  // The 64-bit member reads the same.
  VNTLONG lquad = 0, lqsur = 0;
  lin = 0;
  EXPECT_EQ(VNTLgetqconstr(env, lp, &lin, &lquad, nullptr, nullptr, li.data(), lv.data(), 3, &linsur, qr.data(),
                           qc.data(), qv.data(), 2, &lqsur, 0),
            0);
  EXPECT_EQ(lin, 3);
  EXPECT_EQ(lquad, 2);
  EXPECT_EQ(lqsur, 0);
}

TEST_F(QcpApi, Evaluations) {
  // x = (2, 1, 0).
  ASSERT_EQ(add({0}, {1}, {0}, {1}, {1}, 3, 'L'), 0);         // x0 + x0 x1 <= 3: activity 4
  ASSERT_EQ(add({}, {}, {0, 1}, {0, 1}, {1, 1}, 4, 'G'), 0);  // x0^2 + x1^2 >= 4: activity 5
  ASSERT_EQ(add({}, {}, {0}, {0}, {1}, 4, 'L'), 0);           // x0^2 <= 4... activity 4
  double out[3] = {9, 9, 9};
  // The constraints exist but nothing has been solved, so there is no point to evaluate at.
  EXPECT_EQ(VNTgetqconstrslack(env, lp, out, 0, 0), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetxqxax(env, lp, out, 0, 0), VNTERR_NO_SOLN);
  solve();
  ASSERT_EQ(VNTgetxqxax(env, lp, out, 0, 2), 0);
  EXPECT_EQ(out[0], 4.0);
  EXPECT_EQ(out[1], 5.0);
  ASSERT_EQ(VNTgetqconstrslack(env, lp, out, 0, 1), 0);
  // Slack is right-hand side minus activity for both senses: 3 - 4 = -1 is a violated 'L', while 4
  // - 5 = -1 is a 'G' that holds. The sign alone does not tell feasibility.
  EXPECT_EQ(out[0], -1.0);
  EXPECT_EQ(out[1], -1.0);
  out[0] = 9;
  // An empty range succeeds and writes nothing, so the 9 stays.
  EXPECT_EQ(VNTgetqconstrslack(env, lp, out, 0, -1), 0);
  EXPECT_EQ(out[0], 9.0);
  errors.clear();
  EXPECT_EQ(VNTgetqconstrslack(env, lp, out, 1, 3), VNTERR_INDEX_RANGE);
  ASSERT_EQ(errors.size(), 1u);  // the range message stands for the 1200
  EXPECT_EQ(errors[0], "VANTO Error  1206: VNTgetqconstrslack: 'end' value 3 is greater than 2.\n");
  // Infeasibilities at the solution and at a given point.
  ASSERT_EQ(VNTgetqconstrinfeas(env, lp, nullptr, out, 0, 1), 0);
  EXPECT_EQ(out[0], 1.0);  // 'L' exceeded by 1
  EXPECT_EQ(out[1], 0.0);  // 'G' met
  const double x[] = {1, 1, 1};
  // At (1, 1, 1) the first activity is 1 + 1 = 2, within 3, and the second is 2, short of 4.
  // Infeasibility is signed: positive above an 'L' limit, negative below a 'G' one.
  ASSERT_EQ(VNTgetqconstrinfeas(env, lp, x, out, 0, 1), 0);
  EXPECT_EQ(out[0], 0.0);
  EXPECT_EQ(out[1], -2.0);  // 'G' short by 2
  // The point form takes no range and fills one slack per constraint, so out needs room for all
  // three: 3 - 2, 4 - 2 and 4 - 1.
  ASSERT_EQ(VNTqconstrslackfromx(env, lp, x, out), 0);
  EXPECT_EQ(out[0], 1.0);
  EXPECT_EQ(out[1], 2.0);
  EXPECT_EQ(out[2], 3.0);
  // Inside the informational callback only the point form and the count work.
  env->in_info_callback = 1;
  EXPECT_EQ(VNTgetqconstrslack(env, lp, out, 0, 0), VNTERR_IN_INFOCALLBACK);
  EXPECT_EQ(VNTqconstrslackfromx(env, lp, x, out), 0);
  EXPECT_EQ(VNTgetnumqconstrs(env, lp), 3);
  env->in_info_callback = 0;
}

TEST_F(QcpApi, CoefficientRanges) {
  // Each constraint carries r as linear coefficient, quadratic coefficient and right-hand side, so
  // one set of values exercises all the ranges.
  for (double r : {0.0, -2.0, 2.0, 5.0}) ASSERT_EQ(add({1}, {r}, {2}, {1}, {r}, r, 'L'), 0);
  double mn = 0, mx = 0;
  int32_t imn = 0, imx = 0, rmn = 0, cmn = 0, rmx = 0, cmx = 0;
  qcp_rhs_range(lp, &mn, &imn, &mx, &imx, nullptr);
  // Ranges use absolute values and skip zero. -2 and 2 tie for the minimum, and the earlier
  // constraint, index 1, is reported.
  EXPECT_EQ(mn, 2.0);
  EXPECT_EQ(imn, 1);
  EXPECT_EQ(mx, 5.0);
  EXPECT_EQ(imx, 3);
  qcp_quad_coef_range(lp, &mn, &imn, &rmn, &cmn, &mx, &imx, &rmx, &cmx, nullptr);
  EXPECT_EQ(imn, 1);
  EXPECT_EQ(rmn, 2);
  EXPECT_EQ(cmn, 1);
  // The problem statistics take the same figures.
  prob_stats ps{};
  ASSERT_EQ(prob_get_stats(env, lp, &ps), 0);
  EXPECT_EQ(ps.nqc, 4);
  // The zero right-hand side is left out of this count, yet the constraint with zero coefficients
  // still counts among those with quadratic and linear terms.
  EXPECT_EQ(ps.nqcrhs, 3);
  EXPECT_EQ(ps.nqcleq, 4);
  EXPECT_EQ(ps.nqcgeq, 0);
  EXPECT_EQ(ps.nqcq, 4);
  EXPECT_EQ(ps.nqclin, 4);
  EXPECT_EQ(ps.qcrhsmin, 2.0);
  EXPECT_EQ(ps.qcrhsmax, 5.0);
  EXPECT_EQ(ps.qcqmin, 2.0);
  EXPECT_EQ(ps.qclmax, 5.0);
  VNTLPptr empty = VNTcreateprob(env, nullptr, "e");
  qcp_lin_coef_range(empty, &mn, &imn, &cmn, &mx, &imx, &cmx, nullptr);
  // With nothing to scan, the minimum stays at its large starting value, the maximum at 0 and the
  // index at -1.
  EXPECT_EQ(mn, 1e75);
  EXPECT_EQ(imn, -1);
  EXPECT_EQ(mx, 0.0);
  VNTfreeprob(env, &empty);
}

const char *VNTAPI qc_names(void *, VNTLONG index, char *buffer) {
  // The limit of 17 includes the zero byte, so at most 16 characters are written. The index is
  // zero-based, unlike the default names, which start at q1.
  std::snprintf(buffer, 17, "fn%lld", static_cast<long long>(index));
  return buffer;
}

TEST_F(QcpApi, Names) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(add({}, {}, {0}, {0}, {1}, 1, 'L'), 0);
  char buf[16] = "untouched";
  int sur = 7, idx = -1;
  errors.clear();
  EXPECT_EQ(VNTgetqconstrname(env, lp, buf, 16, &sur, 0), VNTERR_NO_NAMES);
  // The 7 set beforehand shows that the surplus is written even when there are no names.
  EXPECT_EQ(sur, 0);
  EXPECT_EQ(VNTgetqconstrindex(env, lp, "q1", &idx), VNTERR_NO_NAMES);
  // Index 4 is past the three constraints: the fallback name is formed from the index plus one.
  EXPECT_STREQ(qcp_get_name(env, lp, 4), "q5");
  ASSERT_EQ(VNTEsetnamefunctions(env, nullptr, nullptr, nullptr, qc_names, nullptr, nullptr), 0);
  EXPECT_STREQ(qcp_get_name(env, lp, 4), "fn4");
  ASSERT_EQ(VNTEsetnamefunctions(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // Renaming one constraint of an unnamed store gives the others defaults.
  char *nm[] = {const_cast<char *>("middle")};
  const int one[] = {1};
  ASSERT_EQ(VNTEchgqcname(env, lp, 1, one, nm), 0);
  EXPECT_STREQ(qcp_get_name(env, lp, 1), "middle");
  EXPECT_STREQ(qcp_get_name(env, lp, 0), "q1");
  EXPECT_STREQ(qcp_get_name(env, lp, 2), "q3");
  ASSERT_EQ(VNTgetqconstrindex(env, lp, "middle", &idx), 0);
  EXPECT_EQ(idx, 1);
  errors.clear();
  EXPECT_EQ(VNTgetqconstrindex(env, lp, "nowhere", &idx), VNTERR_NAME_NOT_FOUND);
  EXPECT_TRUE(errors.empty());
  // Size query without a message, then a buffer one byte short with one.
  EXPECT_EQ(VNTgetqconstrname(env, lp, nullptr, 0, &sur, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_LE(sur, -7);  // at least the name and its zero byte
  EXPECT_TRUE(errors.empty());
  // "middle" has 6 characters and needs 7 bytes with its zero byte. Nothing is copied in part, so
  // the buffer keeps its old text.
  EXPECT_EQ(VNTgetqconstrname(env, lp, buf, 6, &sur, 1), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(errors.size(), 1u);
  ASSERT_EQ(VNTgetqconstrname(env, lp, buf, 16, &sur, 1), 0);
  EXPECT_STREQ(buf, "middle");
  // 16 bytes given minus 7 used.
  EXPECT_EQ(sur, 9);
  // Indices of a rename are checked whatever the data check says.
  const int far[] = {3};
  errors.clear();
  EXPECT_EQ(VNTEchgqcname(env, lp, 1, far, nm), VNTERR_ROW_INDEX_RANGE);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("VANTO Error  1203: Row index 3 out of range", 0), 0u) << errors[0];
  // VNTdelnames removes row and column names only; VNTEdelnames also the
  // names of the quadratic constraints.
  ASSERT_EQ(VNTdelnames(env, lp), 0);
  ASSERT_EQ(VNTgetqconstrindex(env, lp, "middle", &idx), 0);
  ASSERT_EQ(VNTEdelnames(env, lp), 0);
  // With the names gone the lookup reports no names again, and the default name q2 returns for
  // index 1.
  EXPECT_EQ(VNTgetqconstrindex(env, lp, "middle", &idx), VNTERR_NO_NAMES);
  EXPECT_STREQ(qcp_get_name(env, lp, 1), "q2");
}

}  // namespace
