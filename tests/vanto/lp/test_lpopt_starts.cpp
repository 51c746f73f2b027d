// Advanced starts, bases and steepest-edge norms through the C API: what the
// basis record holds afterwards (internal form under scaling and
// maximisation), read-back through the basis and norm queries, the refusals
// and the copy of a start between problems.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "base/err.h"
#include "lp/lpopt_starts.h"
#include "query_testutil.h"

namespace {

// The fixture LP, unscaled or scaled, minimised or maximised.
class StartTest : public QueryLp, public ::testing::WithParamInterface<std::tuple<bool, int>> {
 protected:
  // The base SetUp has to come first, since scaling and the sense change both act on the env and
  // lp it builds. The prob_is_scaled check keeps the scaled instances from passing as a second
  // unscaled run.
  void SetUp() override {
    QueryLp::SetUp();
    if (std::get<0>(GetParam())) {
      ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
      ASSERT_TRUE(prob_is_scaled(lp));
    }
    ASSERT_EQ(VNTchgobjsen(env, lp, std::get<1>(GetParam())), 0);
  }
  // The objective sense as a factor on dual quantities. Stored reduced costs and duals are the
  // user's times this factor, and multiplying by it once more gives the user's back. Primal values
  // and slacks don't take it.
  double sense() const { return double(std::get<1>(GetParam())); }
  const lpbasis *rec() const { return lp->basis; }
};

// Column values are multiplied by the column factor and reduced costs divided by it; slacks are
// divided by the row factor and duals multiplied by it. The factors therefore cancel in each
// product of a value and its reduced cost, or of a slack and its dual.
TEST_P(StartTest, StartValuesAreStoredInInternalForm) {
  const double xs[3] = {2, -1, 3}, sl[3] = {4, 1, 303};
  const double pis[3] = {0.5, -1, 0.25}, djs[3] = {1.5, -2, 7};
  ASSERT_EQ(VNTcopystart(env, lp, cstat, rstat, xs, sl, djs, pis), 0);
  const lpbasis *b = rec();
  ASSERT_TRUE(prob_has_basis(lp) && prob_has_start_x(lp) && prob_has_start_dual(lp));
  for (int j = 0; j < n; ++j) {
    EXPECT_EQ(b->cstat[j], cstat[j]);
    EXPECT_DOUBLE_EQ(b->xstart[j], xs[j] * cf(j));
    EXPECT_DOUBLE_EQ(b->djstart[j], sense() * djs[j] / cf(j));
  }
  for (int i = 0; i < m; ++i) {
    EXPECT_EQ(b->rstat[i], rstat[i]);
    // The 'G' row r1 keeps its slack negated.
    EXPECT_DOUBLE_EQ(b->slackstart[i], (i == 1 ? -1 : 1) * sl[i] / rf(i));
    EXPECT_DOUBLE_EQ(b->pistart[i], sense() * pis[i] * rf(i));
  }
  int cs[n], rs[m];
  // Statuses carry no scale or sense, so the query returns exactly the arrays that were installed.
  ASSERT_EQ(VNTgetbase(env, lp, cs, rs), 0);
  EXPECT_EQ(std::vector<int>(cs, cs + n), std::vector<int>(cstat, cstat + n));
  EXPECT_EQ(std::vector<int>(rs, rs + m), std::vector<int>(rstat, rstat + m));
}

// Passing null for the slacks and reduced costs makes the install derive them from the start
// values and the duals. These numbers come out of arithmetic on the problem data instead of a
// plain copy, hence the 1e-9 tolerance where the previous test compares with EXPECT_DOUBLE_EQ.
TEST_P(StartTest, MissingSlacksAndReducedCostsAreComputed) {
  const double xs[3] = {2, -1, 3}, pis[3] = {0.5, -1, 0.25};
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, xs, nullptr, nullptr, pis), 0);
  const lpbasis *b = rec();
  // Start values alone set no basis; the record then holds values without statuses.
  EXPECT_FALSE(prob_has_basis(lp));
  // rhs - activity: 4, 1 ('G': stored negated), and for the ranged row the
  // activity minus the right-hand side.
  const double want_slack[3] = {4, -1, 303};
  for (int i = 0; i < m; ++i) EXPECT_NEAR(b->slackstart[i] * rf(i), want_slack[i], 1e-9) << i;
  // c - A'pi = (1 - 0.5 - 75, -2 - 1 + 1, 3 + 1 - 0.25).
  const double want_dj[3] = {-74.5, -2, 3.75};
  // Multiplying by sense and column factor undoes the internal form, so one set of expected values
  // serves all four instances.
  for (int j = 0; j < n; ++j) EXPECT_NEAR(sense() * b->djstart[j] * cf(j), want_dj[j], 1e-9) << j;
}

TEST_P(StartTest, NormsReadBackAsStored) {
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
  // Basic: x2, then rows r0 and r2 (the fixture's statuses).
  const double dn[3] = {2.5, 3.5, 4.5};
  // The norms follow the order of the basic variables, columns before rows: 2.5 belongs to x2, 3.5
  // to r0 and 4.5 to r2.
  ASSERT_EQ(VNTcopybasednorms(env, lp, cstat, rstat, dn), 0);
  double norm[3];
  int head[3], len = -1;
  ASSERT_EQ(VNTgetdnorms(env, lp, norm, head, &len), 0);
  ASSERT_EQ(len, 3);
  // A head entry names column j as j and row i as -1 - i, so r0 becomes -1 and r2 becomes -3. The
  // offset of one keeps row 0 apart from column 0.
  EXPECT_EQ(std::vector<int>(head, head + 3), (std::vector<int>{2, -1, -3}));
  EXPECT_EQ(std::vector<double>(norm, norm + 3), std::vector<double>(dn, dn + 3));
  double back[3];
  ASSERT_EQ(VNTgetbasednorms(env, lp, nullptr, nullptr, back), 0);
  EXPECT_EQ(std::vector<double>(back, back + 3), std::vector<double>(dn, dn + 3));

  const double cn[3] = {1, 2, 3}, rn[3] = {7, 8, 9};
  // The length 2 counts column norms only: the 3 in cn is left out, while the row norms are taken
  // for all three rows.
  ASSERT_EQ(VNTcopypnorms(env, lp, cn, rn, 2), 0);
  // The -1 in the last place marks an entry the query must not touch.
  double c2[3] = {0, 0, -1}, r2[3];
  ASSERT_EQ(VNTgetpnorms(env, lp, c2, r2, &len), 0);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(c2[1], 2);
  EXPECT_EQ(c2[2], -1);  // only len column norms are written
  EXPECT_EQ(std::vector<double>(r2, r2 + 3), std::vector<double>(rn, rn + 3));

  // Dual norms by head, replacing the earlier ones; primal norms stay.
  const int h2[2] = {-2, 0};
  const double n2[2] = {9, 8};
  // Row r1 and column 0 are both nonbasic in the installed statuses, and two entries are fewer
  // than the three rows. The call accepts the head all the same, so neither a full length nor
  // agreement with the statuses is required.
  ASSERT_EQ(VNTcopydnorms(env, lp, n2, h2, 2), 0);
  ASSERT_EQ(VNTgetdnorms(env, lp, norm, head, &len), 0);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(head[0], -2);
  EXPECT_EQ(norm[1], 8);
  EXPECT_TRUE(prob_has_pnorms(lp));
  VNTkillpnorms(lp);
  EXPECT_FALSE(prob_has_pnorms(lp));
  // A refused norm query still writes the length, setting it to 0 in place of the 2 left from
  // before.
  EXPECT_EQ(VNTgetpnorms(env, lp, c2, r2, &len), VNTERR_NO_NORMS);
  EXPECT_EQ(len, 0);
  VNTkillpnorms(lp);  // nothing left: no change
  EXPECT_TRUE(prob_has_dnorms(lp));
}

// Two scaling choices times two senses give four instances of each TEST_P above.
INSTANTIATE_TEST_SUITE_P(ScaleSense, StartTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(VNT_MIN, VNT_MAX)));

// The edge list of the start and norm entries, one row each.
TEST_F(QueryLp, StartAndNormRefusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double sl[3] = {4, 1, 303}, badx[3] = {1, nan, 0};
  const int bad_rstat[3] = {1, 0, 4};
  // Four entries, one more than there are rows or columns, so the calls with an excessive length
  // still pass an array that really is that long.
  const double norms[4] = {1, 1, 1, 1};
  // Each bad head is one step past the end: 3 follows the last column index 2, and -4 stands for
  // row 3, where the last row is 2.
  const int head_ok[3] = {0, -3, 2}, head_col[3] = {0, 3, 1}, head_row[3] = {0, -4, 1};
  const int surplus_c[3] = {1, 1, 1};  // with rows r0 and r2 basic: one too many
  ASSERT_TRUE(datacheck_on());
  struct Case {
    const char *what;
    std::function<int()> call;
    int status;
    const char *message;  // part of the error line, or null
  };
  // The rows run in order and share one problem, so their position matters. The first two need a
  // problem without a basis, the plain copybase row then supplies the one the later norm rows rely
  // on, and the last row leaves the statuses checked after the loop.
  const Case cases[] = {
      {"copydnorms without basis", [&] { return VNTcopydnorms(env, lp, norms, head_ok, 3); }, 1262, "No basis"},
      {"copypnorms without basis", [&] { return VNTcopypnorms(env, lp, norms, norms, 3); }, 1262, "No basis"},
      {"copybase null rows", [&] { return VNTcopybase(env, lp, cstat, nullptr); }, 1004, "Null pointer"},
      {"nothing to install", [&] { return VNTcopystart(env, lp, cstat, nullptr, nullptr, nullptr, nullptr, nullptr); },
       1004, "Null pointer"},
      {"copybase", [&] { return VNTcopybase(env, lp, cstat, rstat); }, 0, nullptr},
      {"status 4 in the last row", [&] { return VNTcopybase(env, lp, cstat, bad_rstat); }, 1253, "entry 2 "},
      {"NaN column value", [&] { return VNTcopystart(env, lp, nullptr, nullptr, badx, sl, nullptr, nullptr); },
       1225, "entry 1 "},
      {"dnorms length m", [&] { return VNTcopydnorms(env, lp, norms, head_ok, 3); }, 0, nullptr},
      {"dnorms length m + 1", [&] { return VNTcopydnorms(env, lp, norms, head_ok, 4); }, 1208, "too long"},
      {"dnorms negative length", [&] { return VNTcopydnorms(env, lp, norms, head_ok, -1); }, 1003, nullptr},
      {"dnorms head = column count", [&] { return VNTcopydnorms(env, lp, norms, head_col, 3); }, 1201, "index 3 "},
      {"dnorms head = -m-1", [&] { return VNTcopydnorms(env, lp, norms, head_row, 3); }, 1203, "index -4 "},
      {"dnorms null head", [&] { return VNTcopydnorms(env, lp, norms, nullptr, 3); }, 1004, nullptr},
      {"pnorms length n + 1", [&] { return VNTcopypnorms(env, lp, norms, norms, 4); }, 1208, nullptr},
      {"pnorms NaN", [&] { return VNTcopypnorms(env, lp, badx, norms, 3); }, 1225, nullptr},
      {"based norms, one basic too many", [&] { return VNTcopybasednorms(env, lp, surplus_c, rstat, norms); }, 1262,
       nullptr},
  };
  for (const Case &c : cases) {
    // Cleared for each row, so the error count below covers this call alone.
    errors.clear();
    EXPECT_EQ(c.call(), c.status) << c.what;
    if (c.message) {
      ASSERT_EQ(errors.size(), 1u) << c.what;
      EXPECT_NE(errors[0].find(c.message), std::string::npos) << c.what << ": " << errors[0];
    }
    // Rows without a message text are still held to an error line that contains the status number.
    // The assertion on emptiness has to precede back(), which is undefined on an empty container.
    if (c.status) {
      ASSERT_FALSE(errors.empty()) << c.what;
      EXPECT_NE(errors.back().find(std::to_string(c.status)), std::string::npos) << c.what;
    }
  }
  // The refused installs left the statuses of the last good one; the based
  // norms call installed its statuses although the count was wrong.
  int cs[3];
  ASSERT_EQ(VNTgetbase(env, lp, cs, nullptr), 0);
  EXPECT_EQ(std::vector<int>(cs, cs + 3), std::vector<int>(surplus_c, surplus_c + 3));
  EXPECT_FALSE(prob_has_dnorms(lp));  // the new install dropped the earlier norms
}

TEST_F(QueryLp, EachInstallReplacesTheWholeStart) {
  const double xs[3] = {2, -1, 3}, pis[3] = {1, 2, 3};
  ASSERT_EQ(VNTcopystart(env, lp, cstat, rstat, xs, nullptr, nullptr, pis), 0);
  const double dn[3] = {1, 2, 3};
  ASSERT_EQ(VNTcopybasednorms(env, lp, cstat, rstat, dn), 0);
  ASSERT_EQ(VNTcopystart(env, lp, cstat, rstat, xs, nullptr, nullptr, pis), 0);
  // Unlike the start installs, this call adds to the record: the start values are still there
  // afterwards.
  ASSERT_EQ(VNTcopypnorms(env, lp, dn, dn, 3), 0);
  EXPECT_TRUE(prob_has_start_x(lp));
  // A null row-status array is refused and changes nothing.
  EXPECT_EQ(VNTcopybase(env, lp, cstat, nullptr), VNTERR_NULL_POINTER);
  EXPECT_TRUE(prob_has_start_x(lp) && prob_has_pnorms(lp));
  // Statuses alone drop the values and norms.
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
  EXPECT_TRUE(prob_has_basis(lp));
  EXPECT_FALSE(prob_has_start_x(lp) || prob_has_start_dual(lp) || prob_has_pnorms(lp) || prob_has_dnorms(lp));
  // Values alone drop the basis.
  ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, xs, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(prob_has_basis(lp));
  // The missing basis is reported even though neither status array is asked for.
  EXPECT_EQ(VNTgetbase(env, lp, nullptr, nullptr), VNTERR_NO_BASIS);
}

// Fails the first allocation of the install, then the second, and so on, until a run finishes
// without reaching the chosen one. If the install made five allocations, k = 1 to 5 would have to
// fail and k = 6 succeed, which ends the loop.
TEST_F(QueryLp, InstallOutOfMemoryFreesTheRecord) {
  const double xs[3] = {2, -1, 3}, pis[3] = {1, 2, 3};
  for (int k = 1;; ++k) {
    mem_test_fail_at(k);
    const int st = VNTcopystart(env, lp, cstat, rstat, xs, nullptr, nullptr, pis);
    const bool hit = mem_test_alloc_count() >= k;
    // Switched off before any assertion can leave the test, so that later calls and TearDown don't
    // run into the planned failure.
    mem_test_fail_at(0);
    if (!hit) {
      ASSERT_EQ(st, 0);
      break;
    }
    ASSERT_EQ(st, VNTERR_NO_MEMORY) << k;
    // No half-built record is left behind.
    EXPECT_EQ(lp->basis, nullptr) << k;
  }
  EXPECT_TRUE(prob_has_basis(lp) && prob_has_start_x(lp) && prob_has_start_dual(lp));
  errors.clear();
}

// ---- copying a start between problems ---------------------------------------

class CopyStart : public QueryLp {
 protected:
  // The clone is taken before a test scales lp, which is what leaves it unscaled for the
  // comparison in user terms.
  void SetUp() override {
    QueryLp::SetUp();
    int st = 0;
    other = VNTcloneprob(env, lp, &st);
    ASSERT_EQ(st, 0);
  }
  // The clone goes first, while the environment it is freed through is still open. The null check
  // covers a test that has already freed it and a SetUp that stopped before cloning.
  void TearDown() override {
    if (other) VNTfreeprob(env, &other);
    QueryLp::TearDown();
  }
  VNTLPptr other = nullptr;
};

TEST_F(CopyStart, ScaledAndUnscaledAgreeInUserTerms) {
  ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
  ASSERT_TRUE(prob_is_scaled(lp));
  ASSERT_FALSE(prob_is_scaled(other));
  const double xs[3] = {2, -1, 3}, sl[3] = {4, 1, 303}, pis[3] = {0.5, -1, 0.25}, djs[3] = {1.5, -2, 7};
  ASSERT_EQ(VNTcopystart(env, lp, cstat, rstat, xs, sl, djs, pis), 0);
  const double dn[3] = {1, 2, 3};
  // The temporary vector lives until the end of the full expression, so its data stays valid
  // throughout the call.
  ASSERT_EQ(VNTcopydnorms(env, lp, dn, std::vector<int>{2, -1, -3}.data(), 3), 0);
  ASSERT_EQ(VNTcopypnorms(env, lp, dn, dn, 3), 0);
  ASSERT_EQ(lpopt_copy_start(env, lp, other), 0);
  const lpbasis *a = lp->basis, *b = other->basis;
  for (int j = 0; j < n; ++j) {
    EXPECT_DOUBLE_EQ(b->xstart[j], xs[j]);
    EXPECT_DOUBLE_EQ(b->djstart[j], djs[j]);
    EXPECT_EQ(b->cstat[j], cstat[j]);
  }
  for (int i = 0; i < m; ++i) {
    // Copying removes the scale but keeps the sign rule for the 'G' row: a user slack of 1 in r1
    // is stored as -1 here too.
    EXPECT_DOUBLE_EQ(b->slackstart[i], (i == 1 ? -1 : 1) * sl[i]);
    EXPECT_DOUBLE_EQ(b->pistart[i], pis[i]);
  }
  EXPECT_EQ(b->ndnorm, 3);
  EXPECT_EQ(b->npnorm, 3);
  // And back into the scaled problem: the values it had.
  ASSERT_EQ(prob_basis_create(lp), 0);
  ASSERT_EQ(lpopt_copy_start(env, other, lp), 0);
  // Fetched again, because the earlier pointer dates from before the record was created anew and
  // filled by the copy.
  a = lp->basis;
  for (int j = 0; j < n; ++j) EXPECT_DOUBLE_EQ(a->xstart[j], xs[j] * cf(j));
  for (int i = 0; i < m; ++i) EXPECT_DOUBLE_EQ(a->pistart[i], pis[i] * rf(i));
}

TEST_F(CopyStart, Refusals) {
  EXPECT_EQ(lpopt_copy_start(env, lp, other), ERR_NO_BASIS_RECORD);
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0);
  const double obj[1] = {0}, lb[1] = {0}, ub[1] = {1};
  // One extra column in the target is enough to make the shapes differ, while the source now has a
  // basis and so gets past the first refusal.
  ASSERT_EQ(VNTnewcols(env, other, 1, obj, lb, ub, nullptr, nullptr), 0);
  EXPECT_EQ(lpopt_copy_start(env, lp, other), ERR_SHAPES_DIFFER);
  // Keeps the handle's old value for the last call, as VNTfreeprob is given the address of other
  // and can reset it.
  VNTLPptr stale = other;
  ASSERT_EQ(VNTfreeprob(env, &other), 0);
  EXPECT_EQ(lpopt_copy_start(env, lp, stale), VNTERR_NO_PROBLEM);
}

}  // namespace
