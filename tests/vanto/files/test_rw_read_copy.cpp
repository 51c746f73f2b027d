// VNTreadcopyprob: a model file replaces the problem's data, types, SOS,
// cuts, indicators and quadratic parts, and names the problem.
#include "problem/prob_lp.h"
#include "base/util_nameset.h"
#include "rw_test_env.h"
#include "files/rw_stores.h"
#include "files/rw_toolkit.h"

namespace {

class RwReadCopy : public RwTest {
 protected:
  VNTLPptr lp = nullptr;
  void SetUp() override {
    RwTest::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "start");
    ASSERT_NE(lp, nullptr);
  }
  void TearDown() override {
    VNTfreeprob(env, &lp);
    RwTest::TearDown();
  }
};

const char *k_lp =
    "max\n obj: x + 2 y + [ x ^ 2 ] / 2\nst\n c1: x + y <= 4\n c2: b = 1 -> x - y >= 1\n q1: [ y ^ 2 ] <= 9\n"
    "user cuts\n u1: x + y <= 5\nlazy constraints\n l1: x <= 3\nbounds\n x <= 10\ngeneral\n y\n"
    "sos\n s1: S1:: x:1 y:2\nend\n";

TEST_F(RwReadCopy, LoadsEveryPart) {
  std::string p = write("model.lp", k_lp);
  ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), 0) << errors;
  lpdata *d = lp->lpdata;
  EXPECT_EQ(std::string(d->name), p);
  EXPECT_STREQ(d->objname, "obj");
  EXPECT_EQ(d->ncols, 3);
  EXPECT_EQ(d->nrows, 1);
  EXPECT_EQ(d->objsen, -1);
  EXPECT_STREQ(d->colname[1], "y");
  ASSERT_NE(d->ctype, nullptr);
  EXPECT_EQ(d->ctype[1], 'I');
  EXPECT_EQ(d->ctype[2], 'B');  // indicator column
  EXPECT_EQ(d->nintcols, 2);
  ASSERT_NE(rw_prob_sos(lp), nullptr);
  EXPECT_EQ(rw_prob_sos(lp)->count, 1);
  EXPECT_EQ(VNTEgetnumusercuts(env, lp), 1);
  EXPECT_EQ(VNTEgetnumlazyconstraints(env, lp), 1);
  ASSERT_EQ(VNTgetnumindconstrs(env, lp), 1);
  int indcol = -1, sur = 0;
  EXPECT_EQ(VNTEgetindicator(env, lp, &indcol, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &sur, nullptr,
                             0),
            1207);
  EXPECT_EQ(indcol, 2);
  ASSERT_NE(rw_prob_qp(lp), nullptr);
  EXPECT_EQ(rw_prob_qp(lp)->qmat->qnnz, 1);
  ASSERT_NE(rw_prob_qconstrs(lp), nullptr);
  EXPECT_EQ(rw_prob_qconstrs(lp)->count, 1);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MIQCP);
  // A second read replaces everything, here by a continuous LP.
  std::string q = write("plain.mps", "NAME\nROWS\n N o\n L c\nCOLUMNS\n    x o 1 c 1\nRHS\n    R c 2\nENDATA\n");
  ASSERT_EQ(VNTreadcopyprob(env, lp, q.c_str(), nullptr), 0) << errors;
  d = lp->lpdata;
  EXPECT_EQ(d->ctype, nullptr);
  EXPECT_EQ(rw_prob_sos(lp), nullptr);
  EXPECT_EQ(d->usercuts, nullptr);
  EXPECT_EQ(d->lazycons, nullptr);
  EXPECT_EQ(d->gconstrs, nullptr);
  EXPECT_EQ(rw_prob_qp(lp), nullptr);
  EXPECT_EQ(rw_prob_qconstrs(lp), nullptr);
  EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_LP);
  EXPECT_EQ(std::string(d->name), q);
  EXPECT_EQ(d->rhs[0], 2.0);
}

TEST_F(RwReadCopy, FailuresLeaveTheProblem) {
  std::string p = write("model.lp", k_lp);
  ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), 0);
  // A faulty file: the error is reported once, positive, and the problem
  // keeps its data and name.
  std::string bad = write("bad.mps", "NAME\nROWS\n N o\n L c\nCOLUMNS\n    x zz 1\n");
  errors.clear();
  EXPECT_EQ(VNTreadcopyprob(env, lp, bad.c_str(), nullptr), 1448);
  EXPECT_EQ(errors, "VANTO Error  1448: Line 6: 'zz' is not a row name.\n");
  EXPECT_EQ(lp->lpdata->ncols, 3);
  EXPECT_EQ(std::string(lp->lpdata->name), p);
  EXPECT_NE(rw_prob_sos(lp), nullptr);
  struct Case {
    const char *file;
    const char *type;
    int status;
  } cases[] = {{nullptr, nullptr, 1004}, {"missing.lp", nullptr, 1423}, {"model.lp", "X", 1424},
               {"model.lp", "NET", 1537},  {"model.lp", "MPS", 1441}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    std::string f = c.file ? path(c.file) : "";
    EXPECT_EQ(VNTreadcopyprob(env, lp, c.file ? f.c_str() : nullptr, c.type), c.status);
    EXPECT_EQ(lp->lpdata->ncols, 3);
  }
  EXPECT_EQ(VNTreadcopyprob(env, nullptr, p.c_str(), nullptr), 1009);
  EXPECT_EQ(VNTreadcopyprob(nullptr, lp, p.c_str(), nullptr), 1002);
}

TEST_F(RwReadCopy, OutOfMemory) {
  std::string p = write("model.lp", k_lp);
  for (int k = 1; k < 2000; k++) {
    mem_test_fail_at(k);
    int st = VNTreadcopyprob(env, lp, p.c_str(), nullptr);
    int64_t used = mem_test_alloc_count();
    mem_test_fail_at(0);
    if (st) {
      EXPECT_EQ(st, 1001) << k;
    }
    if (used < k) {
      EXPECT_GT(k, 50);
      break;
    }
  }
  ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), 0);
  EXPECT_EQ(lp->lpdata->ncols, 3);
}

}  // namespace
