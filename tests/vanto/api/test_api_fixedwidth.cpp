// The fixed-width families: forwarding and converting members.
#include <gtest/gtest.h>

#include <string>

#include "problem/prob_lp.h"
#include "vanto/vanto.h"

namespace {

struct Captured {
  std::string text;
};
void capture(void *h, const char *s) { static_cast<Captured *>(h)->text += s; }

class FixedWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = -1;
    env = VNTSopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ASSERT_NE(env, nullptr);
    ch = VNTLaddchannel(env);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(VNTSaddfuncdest(env, ch, &cap, capture), 0);
  }
  void TearDown() override {
    if (env) {
      EXPECT_EQ(VNTLcloseVANTO(&env), 0);
    }
    EXPECT_EQ(env, nullptr);
  }
  VNTENVptr env = nullptr;
  VNTCHANNELptr ch = nullptr;
  Captured cap;
};

// Both message members format into one message buffer: a longer text is cut
// to its first VNTMESSAGEBUFSIZE - 1 bytes, a short one passes whole.
TEST_F(FixedWidth, MsgMembersCutLongTextsToTheMessageBuffer) {
  std::string long_text(1500, 'x');
  for (int i = 0; i < 1500; i += 100) long_text[i] = char('a' + i / 100);
  using MsgFn = int (*)(VNTCHANNELptr, const char *, ...);
  for (MsgFn fn : {MsgFn(VNTSmsg), MsgFn(VNTLmsg)}) {
    cap.text.clear();
    fn(ch, "%s", long_text.c_str());
    EXPECT_EQ(cap.text, long_text.substr(0, VNTMESSAGEBUFSIZE - 1));
    cap.text.clear();
    fn(ch, "%d rows and %s.\n", 42, "columns");
    EXPECT_EQ(cap.text, "42 rows and columns.\n");
  }
}

// Forwarding members pass arguments and results through unchanged,
// including failures of the entry (an invalid handle) and null results.
TEST_F(FixedWidth, ForwardersPassArgumentsAndResultsThrough) {
  char plain[VNTMESSAGEBUFSIZE], viaS[VNTMESSAGEBUFSIZE], viaL[VNTMESSAGEBUFSIZE];
  ASSERT_NE(VNTgeterrorstring(env, VNTERR_NO_MEMORY, plain), nullptr);
  ASSERT_NE(VNTSgeterrorstring(env, VNTERR_NO_MEMORY, viaS), nullptr);
  ASSERT_NE(VNTLgeterrorstring(env, VNTERR_NO_MEMORY, viaL), nullptr);
  EXPECT_STREQ(viaS, plain);
  EXPECT_STREQ(viaL, plain);
  EXPECT_EQ(VNTSgeterrorstring(env, 99999, viaS), VNTgeterrorstring(env, 99999, plain));

  VNTCHANNELptr r[4] = {}, s[4] = {};
  EXPECT_EQ(VNTLgetchannels(env, &r[0], &r[1], &r[2], &r[3]), 0);
  EXPECT_EQ(VNTgetchannels(env, &s[0], &s[1], &s[2], &s[3]), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i], s[i]);

  EXPECT_STREQ(VNTSversion(env), VNTversion(env));
  EXPECT_EQ(VNTLversion(nullptr), nullptr);
  VNTENVptr bad = nullptr;
  EXPECT_EQ(VNTScloseVANTO(&bad), VNTcloseVANTO(&bad));
  EXPECT_EQ(VNTSgetchannels(nullptr, &r[0], nullptr, nullptr, nullptr), VNTERR_NO_ENVIRONMENT);
}

// The 64-bit member takes a 64-bit begin array and loads the same problem as
// the entry and its 32-bit member; its failures are the worker's, reported once.
TEST_F(FixedWidth, CopylpWith64BitBeginsLoadsTheSameProblem) {
  const double obj[] = {1, 2, 3}, rhs[] = {4, 5}, val[] = {1, 2, 3, 4}, lb[] = {0, 0, 0}, ub[] = {1, 2, 3};
  const char sense[] = {'L', 'G'};
  const int beg[] = {0, 1, 3}, cnt[] = {1, 2, 1}, ind[] = {0, 0, 1, 1};
  const VNTLONG beg64[] = {0, 1, 3};
  int st = -1;
  VNTLPptr a = VNTcreateprob(env, &st, "a");
  ASSERT_EQ(st, 0);
  VNTLPptr b = VNTScreateprob(env, &st, "b");
  ASSERT_EQ(st, 0);
  VNTLPptr c = VNTLcreateprob(env, &st, "c");
  ASSERT_EQ(st, 0);
  ASSERT_EQ(VNTcopylp(env, a, 3, 2, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTScopylp(env, b, 3, 2, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr), 0);
  ASSERT_EQ(VNTLcopylp(env, c, 3, 2, 1, obj, rhs, sense, beg64, cnt, ind, val, lb, ub, nullptr), 0);
  for (VNTLPptr p : {b, c}) {
    const lpdata *x = a->lpdata, *y = p->lpdata;
    ASSERT_EQ(y->ncols, x->ncols);
    ASSERT_EQ(y->nrows, x->nrows);
    for (int j = 0; j < x->ncols; ++j) {
      EXPECT_EQ(y->matbeg[j], x->matbeg[j]);
      EXPECT_EQ(y->obj[j], x->obj[j]);
    }
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(y->matind[k], x->matind[k]);
      EXPECT_EQ(y->matval[k], x->matval[k]);
    }
  }
  EXPECT_EQ(VNTLcopylpwnames(nullptr, c, 3, 2, 1, obj, rhs, sense, beg64, cnt, ind, val, lb, ub, nullptr, nullptr,
                             nullptr),
            VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTLgetprobtype(env, c), VNTgetprobtype(env, a));
  for (VNTLPptr *p : {&a, &b, &c}) EXPECT_EQ(VNTSfreeprob(env, p), 0);
}

}  // namespace
