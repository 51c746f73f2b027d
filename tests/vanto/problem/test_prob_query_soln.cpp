// Solution, status, basis, norm and counter queries on solutions installed
// through the problem's records, unscaled and scaled.
#include <cstring>
#include <string>

#include "base/mem.h"
#include "query_testutil.h"

namespace {

struct Road {
  const char *name;
  int method;
  bool scaled;
};

class SolnQuery : public QueryLp, public ::testing::WithParamInterface<Road> {};

// Every getter answers the user's values whichever way the solution is
// stored: barrier-style vectors or a simplex basis to rebuild from, with or
// without active scale factors (powers of two, so the answers are exact).
TEST_P(SolnQuery, UserValuesOnEveryRoad) {
  Road r = GetParam();
  if (r.scaled) {
    ASSERT_EQ(prob_apply_scaling(env, lp, 0), 0);
    ASSERT_TRUE(prob_is_scaled(lp));
  }
  install(r.method, VNT_STAT_OPTIMAL);
  double v[3];
  ASSERT_EQ(VNTgetx(env, lp, v, 0, 2), 0);
  for (int j = 0; j < n; ++j) EXPECT_EQ(v[j], x[j]) << j;
  ASSERT_EQ(VNTgetslack(env, lp, v, 0, 2), 0);
  for (int i = 0; i < m; ++i) EXPECT_EQ(v[i], slack[i]) << i;
  ASSERT_EQ(VNTgetax(env, lp, v, 0, 2), 0);
  for (int i = 0; i < m; ++i) EXPECT_EQ(v[i], ax[i]) << i;
  ASSERT_EQ(VNTgetpi(env, lp, v, 0, 2), 0);
  for (int i = 0; i < m; ++i) EXPECT_EQ(v[i], pi[i]) << i;
  ASSERT_EQ(VNTgetdj(env, lp, v, 0, 2), 0);
  for (int j = 0; j < n; ++j) EXPECT_EQ(v[j], dj[j]) << j;
  // Partial ranges start at the first index asked for.
  ASSERT_EQ(VNTgetx(env, lp, v, 1, 2), 0);
  EXPECT_EQ(v[0], x[1]);
  ASSERT_EQ(VNTgetslack(env, lp, v, 2, 2), 0);
  EXPECT_EQ(v[0], slack[2]);
  int stat = 0;
  double obj = 0, xs[3], ps[3], ss[3], ds[3];
  ASSERT_EQ(VNTsolution(env, lp, &stat, &obj, xs, ps, ss, ds), 0);
  EXPECT_EQ(stat, VNT_STAT_OPTIMAL);
  EXPECT_EQ(obj, 7);
  EXPECT_EQ(std::memcmp(xs, x, sizeof xs), 0);
  EXPECT_EQ(std::memcmp(ss, slack, sizeof ss), 0);
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Roads, SolnQuery,
                         ::testing::Values(Road{"barrier", 4, false}, Road{"barrierScaled", 4, true},
                                           Road{"dualRebuilt", 2, false}, Road{"dualRebuiltScaled", 2, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QueryLp, DualsFollowTheObjectiveSenseUnlessUnconfirmed) {
  struct Case {
    int method, pfeas, dfeas;
    double sign;  // what the queries multiply the stored values by
  } cases[] = {
      {2, 1, 1, -1},  // confirmed dual simplex solution: times the sense
      {2, 1, 0, 1},   // dual simplex that did not reach dual feasibility
      {1, 0, 1, 1},   // primal simplex stopped before primal feasibility
      {4, 0, 0, -1},  // barrier: always the sense
  };
  ASSERT_EQ(VNTchgobjsen(env, lp, VNT_MAX), 0);
  for (const Case &c : cases) {
    install(c.method, VNT_STAT_OPTIMAL, c.sign, c.pfeas, c.dfeas);
    double p[3], d[3];
    ASSERT_EQ(VNTgetpi(env, lp, p, 0, 2), 0);
    ASSERT_EQ(VNTgetdj(env, lp, d, 0, 2), 0);
    for (int i = 0; i < m; ++i) EXPECT_EQ(p[i], pi[i]) << c.method << " " << i;
    for (int j = 0; j < n; ++j) EXPECT_EQ(d[j], dj[j]) << c.method << " " << j;
  }
}

TEST_F(QueryLp, MissingSolutionsAndBadArguments) {
  double v[3];
  int stat = -7;
  // No solution at all: 1217, nothing written; solninfo gives its defaults.
  EXPECT_EQ(VNTgetx(env, lp, v, 0, 2), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTsolution(env, lp, &stat, nullptr, nullptr, nullptr, nullptr, nullptr), VNTERR_NO_SOLN);
  EXPECT_EQ(stat, -7);
  int meth = 5, type = 5, pf = 5, df = 5;
  EXPECT_EQ(VNTsolninfo(env, lp, &meth, &type, &pf, &df), 0);
  EXPECT_EQ(meth, -1);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(pf, 0);
  EXPECT_EQ(df, 0);
  // A FeasOpt solution has no duals: 1232 for pi and dj, x is fine.
  install(11, VNT_STAT_FEASIBLE);
  EXPECT_EQ(VNTgetpi(env, lp, v, 0, 2), VNTERR_NO_DUAL_SOLN);
  EXPECT_EQ(VNTsolution(env, lp, nullptr, nullptr, nullptr, nullptr, nullptr, v), VNTERR_NO_DUAL_SOLN);
  EXPECT_EQ(VNTsolninfo(env, lp, &meth, &type, &pf, &df), 0);
  EXPECT_EQ(meth, 11);
  EXPECT_EQ(type, VNT_PRIMAL_SOLN);
  // Status 0 (data changed since) counts as no solution.
  install(4, 0);
  EXPECT_EQ(VNTgetobjval(env, lp, v), VNTERR_NO_SOLN);
  install(4, VNT_STAT_OPTIMAL);
  errors.clear();
  EXPECT_EQ(VNTgetx(env, lp, nullptr, 0, 2), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetx(env, lp, v, 0, 3), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTgetslack(env, lp, v, -1, 1), VNTERR_INDEX_RANGE);
  ASSERT_GE(errors.size(), 4u);
  EXPECT_NE(errors[1].find("VNTgetx"), std::string::npos) << errors[1];
  EXPECT_NE(errors[3].find("VNTgetslack"), std::string::npos) << errors[3];
  // Empty and inverted ranges pass and write nothing.
  v[0] = 42;
  EXPECT_EQ(VNTgetx(env, lp, v, 2, 1), 0);
  EXPECT_EQ(VNTgetpi(env, lp, v, 3, 0), 0);
  EXPECT_EQ(v[0], 42);
  // A solution type needs a basis to be basic.
  EXPECT_EQ(VNTsolninfo(env, lp, &meth, &type, &pf, &df), 0);
  EXPECT_EQ(type, VNT_NONBASIC_SOLN);
  install_basis();
  EXPECT_EQ(VNTsolninfo(env, lp, &meth, &type, &pf, &df), 0);
  EXPECT_EQ(type, VNT_BASIC_SOLN);
}

TEST_F(QueryLp, MixedIntegerProblemsRefuseDualsAndWantAnIncumbent) {
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  install(4, VNT_STAT_OPTIMAL);
  double v[3];
  EXPECT_EQ(VNTgetpi(env, lp, v, 0, 2), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTsolution(env, lp, nullptr, nullptr, nullptr, v, nullptr, nullptr), VNTERR_NOT_FOR_MIP);
  EXPECT_EQ(VNTgetx(env, lp, v, 0, 2), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTgetmethod(env, lp), 0);
}

TEST_F(QueryLp, InfeasibilitiesOfRowsAndColumns) {
  // Activities of the ranged row r2 (limits 300 and 304) and of the others.
  struct RowCase {
    double x0, x1, x2;
    double infeas[3];
  } rows[] = {
      {1, 1, 2, {0, 0, 0}},        // the solution: every row satisfied
      {1, 1, 8, {0, 0, 4}},        // r2 activity 308: 4 above its upper limit
      {0.99, 1, 2, {0, 0, -1}},    // r2 activity 299: 1 below
      {1, 2, -1, {1, -2, -1}},     // r0 activity 5 > 4; r1 activity 1 < 3; r2 299
  };
  for (const RowCase &c : rows) {
    double xv[3] = {c.x0, c.x1, c.x2}, out[3];
    ASSERT_EQ(VNTgetrowinfeas(env, lp, xv, out, 0, 2), 0);
    for (int i = 0; i < m; ++i) EXPECT_NEAR(out[i], c.infeas[i], 1e-9) << c.x0 << " " << c.x2 << " row " << i;
  }
  // Columns: bounds [1, 10], [-5, 1], [0, inf).
  double xv[3] = {0.5, 3, -2}, out[3];
  ASSERT_EQ(VNTgetcolinfeas(env, lp, xv, out, 0, 2), 0);
  EXPECT_EQ(out[0], -0.5);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], -2);
  // Without x both take the current solution, which needs one.
  EXPECT_EQ(VNTgetrowinfeas(env, lp, nullptr, out, 0, 2), VNTERR_NO_SOLN);
  install(2, VNT_STAT_OPTIMAL);
  ASSERT_EQ(VNTgetcolinfeas(env, lp, nullptr, out, 0, 2), 0);
  EXPECT_EQ(out[0], 0);
}

TEST_F(QueryLp, SemiContinuousColumnsMayAlsoBeZero) {
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
  data()->ctype[2] = 'S';
  data()->lb[2] = 2;
  data()->ub[2] = 5;
  struct {
    double v, infeas;
  } cases[] = {{0, 0}, {3, 0}, {1, -1}, {7, 2}, {-1, -1}};
  for (auto c : cases) {
    double xv[3] = {1, 1, c.v}, out[1];
    ASSERT_EQ(VNTgetcolinfeas(env, lp, xv, out, 2, 2), 0);
    EXPECT_EQ(out[0], c.infeas) << c.v;
  }
}

TEST(StatusTexts, TableLookupsAndUnknownCodes) {
  struct {
    int code;
    const char *longtext;
    const char *shorttext;
  } cases[] = {
      {1, "optimal", "optimal"},
      {133, "iteration limit exceeded", "iter lim exc, feas"},
      {128, "populate solution limit exceeded", "populate sol limit exceeded"},
      {132, "deterministic time limit exceeded, no integer solution", "dettilim, no sol"},
      {0, "Unknown status value", "Unknown stat value"},
      {-3, "Unknown status value", "Unknown stat value"},
      {7, "Unknown status value", "Unknown stat value"},
  };
  int st = 0;
  VNTENVptr env = VNTopenVANTO(&st);
  ASSERT_EQ(st, 0);
  for (auto c : cases) {
    char buf[VNTMESSAGEBUFSIZE], sbuf[64];
    bool known = std::strcmp(c.longtext, "Unknown status value") != 0;
    const char *r = VNTgetstatstring(env, c.code, buf);
    EXPECT_STREQ(buf, c.longtext);
    EXPECT_EQ(r, known ? buf : nullptr) << c.code;
    r = prob_stat_short_string(c.code, sbuf);
    EXPECT_STREQ(sbuf, c.shorttext);
    EXPECT_EQ(r, known ? sbuf : nullptr) << c.code;
  }
  // Under a UTF-16 API encoding the text is in two-byte units.
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_APIENCODING, "UTF-16LE"), 0);
  char buf[VNTMESSAGEBUFSIZE];
  ASSERT_NE(VNTgetstatstring(env, 2, buf), nullptr);
  EXPECT_EQ(std::memcmp(buf, "u\0n\0b\0", 6), 0);
  EXPECT_EQ(std::memcmp(buf + 18, "\0\0", 2), 0);
  VNTcloseVANTO(&env);
}

TEST_F(QueryLp, StatusAndMethod) {
  // A new problem answers -1, one whose data were copied in 0.
  int st = 0;
  VNTLPptr fresh = VNTcreateprob(env, &st, "new");
  EXPECT_EQ(VNTgetstat(env, fresh), -1);
  VNTfreeprob(env, &fresh);
  EXPECT_EQ(VNTgetstat(env, lp), 0);
  errors.clear();
  EXPECT_EQ(VNTgetmethod(env, lp), 0);
  EXPECT_EQ(errors.size(), 1u);
  install(2, VNT_STAT_INFEASIBLE);
  EXPECT_EQ(VNTgetstat(env, lp), VNT_STAT_INFEASIBLE);
  // The method stays readable when the solution became unavailable.
  lp->soln->available = 0;
  EXPECT_EQ(VNTgetmethod(env, lp), VNT_ALG_DUAL);
  EXPECT_EQ(VNTgetstat(nullptr, lp), 0);
}

TEST_F(QueryLp, BasisAndNorms) {
  int cs[3], rs[3];
  EXPECT_EQ(VNTgetbase(env, lp, cs, rs), VNTERR_NO_BASIS);
  EXPECT_EQ(VNTEcangetbase(env, lp), 0);
  install_basis();
  EXPECT_EQ(VNTEcangetbase(env, lp), 1);
  EXPECT_EQ(VNTgetbase(env, lp, nullptr, nullptr), VNTERR_NULL_POINTER);
  ASSERT_EQ(VNTgetbase(env, lp, cs, rs), 0);
  EXPECT_EQ(std::memcmp(cs, cstat, sizeof cs), 0);
  EXPECT_EQ(std::memcmp(rs, rstat, sizeof rs), 0);
  double dn[3];
  int len = 9;
  EXPECT_EQ(VNTgetbasednorms(env, lp, cs, rs, dn), VNTERR_NO_NORMS);
  EXPECT_EQ(VNTgetdnorms(env, lp, dn, cs, &len), VNTERR_NO_NORMS);
  EXPECT_EQ(len, 0);
  // Dual norms by basis position: the slack of r2, x2, the slack of r0.
  lpbasis *b = lp->basis;
  b->dnorm = static_cast<double *>(mem_alloc(3 * sizeof(double)));
  b->dnormhead = static_cast<int32_t *>(mem_alloc(3 * sizeof(int32_t)));
  double norms[3] = {30, 10, 20};
  int heads[3] = {-3, 2, -1};
  for (int k = 0; k < 3; ++k) b->dnorm[k] = norms[k], b->dnormhead[k] = heads[k];
  b->ndnorm = 3;
  ASSERT_EQ(VNTgetbasednorms(env, lp, nullptr, nullptr, dn), 0);
  // Basic columns first (x2), then basic rows by index (r0, r2).
  EXPECT_EQ(dn[0], 10);
  EXPECT_EQ(dn[1], 20);
  EXPECT_EQ(dn[2], 30);
  int hd[3];
  ASSERT_EQ(VNTgetdnorms(env, lp, dn, hd, &len), 0);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(std::memcmp(hd, heads, sizeof hd), 0);
  // A basic variable without a stored norm.
  b->rstat[1] = VSTAT_BASIC;
  b->cstat[2] = VSTAT_LOWER;
  EXPECT_EQ(VNTgetbasednorms(env, lp, nullptr, nullptr, dn), VNTERR_NO_BASIS);
  // After a row is added the norms no longer fit; the statuses still do.
  double rhs = 1;
  ASSERT_EQ(VNTnewrows(env, lp, 1, &rhs, "L", nullptr, nullptr), 0);
  EXPECT_EQ(VNTgetbasednorms(env, lp, nullptr, nullptr, dn), VNTERR_NO_NORMS);
  int rs4[4];
  EXPECT_EQ(VNTgetbasednorms(env, lp, cs, rs4, nullptr), 0);
  double cn[3], rn[4];
  EXPECT_EQ(VNTgetpnorms(env, lp, cn, rn, &len), VNTERR_NO_NORMS);
}

TEST_F(QueryLp, CountersFollowTheSolutionKind) {
  EXPECT_EQ(VNTgetitcnt(env, lp), 0);
  install(4, VNT_STAT_OPTIMAL);
  lp->soln->itcnt = 17;
  lp->soln->baritcnt = 9;
  lp->soln->crossppush = 3;
  errors.clear();
  EXPECT_EQ(VNTgetitcnt(env, lp), 17);
  EXPECT_EQ(VNTgetbaritcnt(env, lp), 9);
  EXPECT_EQ(VNTgetcrossppushcnt(env, lp), 3);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(VNTgetphase1cnt(env, lp), 0);  // not kept by a barrier solution
  EXPECT_EQ(errors.size(), 1u);
  install(1, VNT_STAT_OPTIMAL);
  lp->soln->phase1cnt = int64_t(1) << 40;
  errors.clear();
  EXPECT_EQ(VNTgetphase1cnt(env, lp), 2147483647);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("1810"), std::string::npos);
  EXPECT_EQ(prob_get_phase1cnt(env, lp), int64_t(1) << 40);
  EXPECT_EQ(VNTgetpsbcnt(env, lp), 0);  // no superbasics: 1255
}

TEST_F(QueryLp, DivergingVariable) {
  struct Case {
    int method, status, divvar;
    int result, idiv, jdiv;
  } cases[] = {
      {1, VNT_STAT_UNBOUNDED, 1, 0, -1, 1},     // a structural column
      {2, VNT_STAT_INFEASIBLE, 5, 0, 1, -1},    // the slack of r1 (variable 5)
      {2, VNT_STAT_INFEASIBLE, 3, 0, 2, -1},    // the range column of r2
      {1, VNT_STAT_OPTIMAL, 1, 1254, -1, -1},   // primal result not unbounded
      {2, VNT_STAT_OPTIMAL, 1, 1265, -1, -1},   // dual result not infeasible
      {2, VNT_STAT_INFEASIBLE, -1, 1217, -1, -1},
      {4, VNT_STAT_UNBOUNDED, 1, 1217, -1, -1},  // not a simplex solution
  };
  for (const Case &c : cases) {
    install(c.method, c.status);
    lp->soln->divvar = c.divvar;
    int i = 7, j = 7;
    EXPECT_EQ(VNTgetijdiv(env, lp, &i, &j), c.result) << c.method << " " << c.divvar;
    EXPECT_EQ(i, c.idiv);
    EXPECT_EQ(j, c.jdiv);
  }
  int head[3];
  double xb[3];
  install(2, VNT_STAT_OPTIMAL);
  ASSERT_EQ(lpopt_get_basis_head(env, lp, head, xb), 0);
  EXPECT_EQ(head[0], 2);
  EXPECT_EQ(head[1], -3);
  EXPECT_EQ(head[2], -1);
  EXPECT_EQ(xb[0], 2);
  EXPECT_EQ(VNTgetgrad(env, lp, 0, head, xb), VNTERR_NO_LU_FACTOR);  // no factor yet
}

}  // namespace
