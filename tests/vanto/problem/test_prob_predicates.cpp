#include <gtest/gtest.h>

#include "base/env.h"
#include "base/env_handles.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

struct Prob {
  vntlp lp{};
  int data = 0;
  explicit Prob(VNTENVptr env, int type = 0, int status = -1) {
    lp.self = &lp;
    lp.env = env;
    lp.probtype = type;
    lp.status = status;
    lp.lpdata = reinterpret_cast<lpdata *>(&data);
    handle_add(&lp, HANDLE_PROB);
  }
  ~Prob() { handle_remove(&lp); }
};

class Predicates : public ::testing::Test {
 protected:
  void SetUp() override {
    int st;
    env = VNTopenVANTO(&st);
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override { VNTcloseVANTO(&env); }
  VNTENVptr env = nullptr;
};

TEST_F(Predicates, TypeClasses) {
  // type, mip, qp, qcp, not fixed, milp, miqp, miqcp, continuous qp
  struct {
    int type, mip, qp, qcp, notfixed, milp, miqp, miqcp, cqp;
  } rows[] = {
      {0, 0, 0, 0, 1, 0, 0, 0, 0},  {1, 1, 0, 0, 1, 1, 0, 0, 0},  {3, 0, 0, 0, 0, 1, 0, 0, 0},
      {4, 0, 0, 0, 1, 0, 0, 0, 0},  {5, 0, 1, 0, 1, 0, 0, 0, 1},  {7, 1, 1, 0, 1, 0, 1, 0, 0},
      {8, 0, 1, 0, 0, 0, 1, 0, 0},  {9, 0, 1, 0, 1, 0, 0, 0, 0},  {10, 0, 0, 1, 1, 0, 0, 0, 0},
      {11, 1, 0, 1, 1, 0, 0, 1, 0}, {12, 0, 0, 1, 1, 0, 0, 0, 0}, {13, 0, 0, 1, 0, 0, 0, 1, 0},
      {2, 0, 0, 0, 1, 0, 0, 0, 0},  {99, 0, 0, 0, 1, 0, 0, 0, 0}, {-1, 0, 0, 0, 1, 0, 0, 0, 0},
  };
  for (const auto &r : rows) {
    Prob p(env, r.type);
    const vntlp *lp = &p.lp;
    EXPECT_EQ(prob_is_mip(lp), r.mip) << r.type;
    EXPECT_EQ(prob_check_mip(lp), r.mip ? 0 : 3003) << r.type;
    EXPECT_EQ(prob_is_qp(lp), r.qp) << r.type;
    EXPECT_EQ(prob_is_qcp(lp), r.qcp) << r.type;
    EXPECT_EQ(prob_is_not_fixed(lp), r.notfixed) << r.type;
    EXPECT_EQ(prob_is_milp_type(lp), r.milp) << r.type;
    EXPECT_EQ(prob_is_miqp_type(lp), r.miqp) << r.type;
    EXPECT_EQ(prob_is_miqcp_type(lp), r.miqcp) << r.type;
    EXPECT_EQ(prob_is_continuous_qp(lp), r.cqp) << r.type;
  }
}

// The problems the MIP search solves for itself, told from a user's: a
// node type (which the reduced problem of a presolved node LP and the
// search's copies of a node LP take over) marks one as much as column
// types, a MIP record or a node link do; a user's LP, QP and the fixed
// problem asked for after a MIP do not.
TEST_F(Predicates, ServesMipSearch) {
  int st = 0;
  VNTLPptr lp = VNTcreateprob(env, &st, "p");
  ASSERT_NE(lp, nullptr);
  const double obj[] = {1.0, 2.0}, lb[] = {0.0, 0.0}, ub[] = {1.0, 1.0};
  ASSERT_EQ(VNTnewcols(env, lp, 2, obj, lb, ub, nullptr, nullptr), 0);
  EXPECT_EQ(prob_serves_mip_search(lp), 0);
  const int saved = lp->probtype;
  struct {
    int type, search;
  } rows[] = {{PROBTYPE_LP, 0},       {PROBTYPE_QP, 0},       {PROBTYPE_QCP, 0},        {PROBTYPE_FIXEDMILP, 0},
              {PROBTYPE_FIXEDMIQP, 0}, {PROBTYPE_NODELP, 1}, {PROBTYPE_NODEQP, 1}, {PROBTYPE_NODEQCP, 1}};
  for (const auto &r : rows) {
    lp->probtype = r.type;
    EXPECT_EQ(prob_serves_mip_search(lp), r.search) << r.type;
  }
  lp->probtype = saved;
  nodelinkrec link{};
  lp->nodelink = &link;
  EXPECT_EQ(prob_serves_mip_search(lp), 1);
  lp->nodelink = nullptr;
  const char types[] = {'B', 'C'};
  ASSERT_EQ(VNTcopyctype(env, lp, types), 0);
  EXPECT_EQ(prob_serves_mip_search(lp), 1);
  EXPECT_EQ(prob_serves_mip_search(nullptr), 0);
  VNTfreeprob(env, &lp);
}

TEST_F(Predicates, InvalidHandlesAreNothing) {
  Prob p(env, 1);
  EXPECT_EQ(prob_is_valid(&p.lp), 1);
  EXPECT_EQ(prob_is_valid_env(env), 1);
  EXPECT_EQ(prob_owner_env(&p.lp), env);
  // No LP data, or a self field that is not the handle: not a problem.
  p.lp.lpdata = nullptr;
  EXPECT_EQ(prob_is_valid(&p.lp), 0);
  EXPECT_EQ(prob_is_mip(&p.lp), 0);
  p.lp.lpdata = reinterpret_cast<lpdata *>(&p.data);
  p.lp.self = nullptr;
  EXPECT_EQ(prob_is_valid(&p.lp), 0);
  p.lp.self = &p.lp;
  // Freed: gone from the registry, whatever its memory still says.
  handle_remove(&p.lp);
  EXPECT_EQ(prob_is_valid(&p.lp), 0);
  EXPECT_EQ(prob_is_mip(&p.lp), 0);
  EXPECT_EQ(prob_check_mip(&p.lp), VNTERR_NOT_MIP);
  EXPECT_EQ(prob_owner_env(&p.lp), nullptr);
  EXPECT_EQ(prob_is_not_fixed(nullptr), 0);
  EXPECT_EQ(prob_status_optimal_like(nullptr, 1), 0);
  EXPECT_EQ(prob_is_valid_env(nullptr), 0);
}

TEST_F(Predicates, ResolveFixed) {
  Prob fixed(env, PROBTYPE_FIXEDMILP), lp(env), plain(env, PROBTYPE_MILP);
  vntlp *h = &fixed.lp;
  EXPECT_EQ(prob_resolve_fixed(&h), 0);
  EXPECT_EQ(h, nullptr);
  fixed.lp.fixedlp = &lp.lp;
  h = &fixed.lp;
  EXPECT_EQ(prob_resolve_query(&h), 1);
  EXPECT_EQ(h, &lp.lp);
  h = &plain.lp;
  EXPECT_EQ(prob_resolve_fixed(&h), 1);
  EXPECT_EQ(h, &plain.lp);
  EXPECT_EQ(prob_resolve_fixed(nullptr), 0);
}

TEST_F(Predicates, StatusClasses) {
  // status: unbounded, objlim, user abort, itlim, timelim, dettimelim, not final,
  // optimal-like without and with the flag
  struct {
    int status, unb, objlim, abort, itlim, tilim, detlim, notfinal, opt0, opt1;
  } rows[] = {
      {1, 0, 0, 0, 0, 0, 0, 0, 1, 1},  {2, 1, 0, 0, 0, 0, 0, 0, 0, 1},  {3, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {4, 1, 0, 0, 0, 0, 0, 1, 0, 1},  {5, 0, 0, 0, 0, 0, 0, 0, 1, 1},  {6, 0, 0, 0, 0, 0, 0, 1, 1, 1},
      {10, 0, 0, 0, 1, 0, 0, 1, 0, 1}, {11, 0, 0, 0, 0, 1, 0, 1, 0, 0}, {12, 0, 1, 0, 0, 0, 0, 1, 0, 1},
      {13, 0, 0, 1, 0, 0, 0, 1, 0, 0}, {20, 0, 0, 0, 0, 0, 0, 1, 1, 1}, {21, 1, 0, 0, 0, 0, 0, 1, 0, 1},
      {22, 0, 1, 0, 0, 0, 0, 1, 0, 1}, {25, 0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
  };
  for (const auto &r : rows) {
    Prob p(env, 0, r.status);
    const vntlp *lp = &p.lp;
    EXPECT_EQ(prob_status_is_unbounded(lp), r.unb) << r.status;
    EXPECT_EQ(prob_status_is_objlim(lp), r.objlim) << r.status;
    EXPECT_EQ(prob_status_is_abort_user(lp), r.abort) << r.status;
    EXPECT_EQ(prob_status_is_itlim(lp), r.itlim) << r.status;
    EXPECT_EQ(prob_status_is_timelim(lp), r.tilim) << r.status;
    EXPECT_EQ(prob_status_is_dettimelim(lp), r.detlim) << r.status;
    EXPECT_EQ(prob_status_not_final(lp), r.notfinal) << r.status;
    EXPECT_EQ(prob_status_optimal_like(lp, 0), r.opt0) << r.status;
    EXPECT_EQ(prob_status_optimal_like(lp, 1), r.opt1) << r.status;
  }
}

TEST(PredicatesNoEnv, ErrorCodes) {
  struct {
    int code, err;
  } rows[] = {{-1001, 1}, {1000, 1}, {-1000, 1}, {999, 0}, {-999, 0}, {0, 0}, {9034, 1}, {13, 0}};
  for (const auto &r : rows) EXPECT_EQ(prob_is_error_code(r.code), r.err) << r.code;
}

}  // namespace
