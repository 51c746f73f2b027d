// LP text read from an input stream: interactive reading, where a faulty
// line is entered again, and additions to an existing problem.
#include <cstdio>
#include <cstring>
#include <string>

#include "problem/prob_lp.h"
#include "base/util_nameset.h"
#include "rw_test_env.h"
#include "files/rw_toolkit.h"

namespace {

class RwInput : public RwTest {
 protected:
  std::string prompts;
  std::string input;
  FILE *in = nullptr;
  VNTLPptr lp = nullptr;
  lpadditions a{};

  void SetUp() override {
    RwTest::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &prompts, capture), 0);
  }
  void TearDown() override {
    rw_lp_additions_free(&a);
    if (lp) VNTfreeprob(env, &lp);
    if (in) std::fclose(in);
    RwTest::TearDown();
  }
  FILE *feed(const std::string &text) {
    if (in) std::fclose(in);
    input = text;
    in = fmemopen(input.data(), input.size(), "r");
    errors.clear();
    warnings.clear();
    prompts.clear();
    return in;
  }
  // Reads a whole problem from the text as standard input.
  int read_input(const std::string &text) {
    rw_model_free(&m);
    return rw_lp_read_from(env, env->resch, "", feed(text), &m);
  }
  void load(const std::string &text) {
    int st = 0;
    lp = VNTcreateprob(env, &st, "p");
    ASSERT_EQ(VNTreadcopyprob(env, lp, write("p.lp", text).c_str(), nullptr), 0) << errors;
  }
  int add(const std::string &text) {
    rw_lp_additions_free(&a);
    return rw_lp_read_additions(env, env->resch, lp, "", feed(text), &a);
  }
  std::string newcol(int k) const { return a.colnames[k]; }
};

constexpr const char *kReenter = "Please reenter last line:\n";

TEST_F(RwInput, FaultyLinesAreEnteredAgain) {
  struct Case {
    const char *text;
    int reenters;
    const char *expect;  // objective and rows as "name: col=coef ... sense rhs;"
  } cases[] = {
      // Objective: adjacent signs on line 3; the objective goes on with z.
      {"min\n x +\n + y\n z\nend\n", 1, "x=1 z=1;"},
      // A row whose second line fails keeps its first line; the column q of
      // the faulty line is gone.
      {"min\n x\nst\n c1: x + w\n + q + 2e >= 1\n >= 1\nend\n", 1, "x=1;c1: x=1 w=1 G1;"},
      // A faulty first line of a row: the row starts again on the next line.
      {"min\n x\nst\n c1: x : y >= 1\n c1: x + y >= 1\nend\n", 1, "x=1;c1: x=1 y=1 G1;"},
      // Two faulty lines in one row.
      {"min\n x\nst\n c1: x +\n 2 <= y\n +\n y >= 1\nend\n", 2, "x=1;c1: x=1 y=1 G1;"},
      // An arrow in a constraint that cannot be an indicator.
      {"min\n x\nst\n c1: x >= 1\n c2: x + y >= 1 -> x <= 2\n c2: x + y >= 2\nend\n", 1,
       "x=1;c1: x=1 G1;c2: x=1 y=1 G2;"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(read_input(c.text), 0) << errors;
    EXPECT_EQ(count(prompts, kReenter), c.reenters) << prompts;
    EXPECT_EQ(count(prompts, "Enter new problem ['end' on a separate line terminates]:\n"), 1);
    EXPECT_EQ(count(errors, "VANTO Error"), c.reenters) << errors;
    std::string got;
    for (int j = 0; j < m.ncols; ++j)
      if (m.obj[j] != 0) got += std::string(got.empty() ? "" : " ") + m.colnames[j] + "=" + std::to_string(int(m.obj[j]));
    got += ";";
    for (int i = 0; i < m.nrows; ++i) {
      got += std::string(m.rownames[i]) + ":";
      for (int j = 0; j < m.ncols; ++j)
        if (coef(i, j) != 0) got += std::string(" ") + m.colnames[j] + "=" + std::to_string(int(coef(i, j)));
      got += std::string(" ") + m.sense[i] + std::to_string(int(m.rhs[i])) + ";";
    }
    EXPECT_EQ(got, c.expect);
  }
}

TEST_F(RwInput, WhatStillEndsTheRead) {
  // An error on the sense keyword's own line, and the first line not a
  // sense keyword.
  EXPECT_EQ(read_input("min x >= 2\nend\n"), -VNTERR_RHS_IN_OBJ);
  EXPECT_EQ(count(prompts, kReenter), 0);
  EXPECT_EQ(read_input("\\ comment\n x\nmin\n x\nend\n"), VNTERR_NO_OBJ_SENSE);
  // A named file is never read interactively: the first error ends it.
  EXPECT_EQ(read("f.lp", "min\n x +\n + y\n z\nend\n"), -VNTERR_ADJ_SIGNS);
}

TEST_F(RwInput, BoundsAndSosLinesEnteredAgain) {
  ASSERT_EQ(read_input("min\n x + y\nst\n c: x + y >= 1\nbounds\n x <= \n x <= 4\n nosuch <= 3\n y >= 1\n"
                       "sos\n s1: S1:: x:1 y:-\n s1: S1:: x:1 y:2\nend\n"),
            0)
      << errors;
  EXPECT_EQ(count(prompts, kReenter), 3);
  EXPECT_EQ(m.ub[0], 4.0);
  EXPECT_EQ(m.lb[1], 1.0);
  ASSERT_EQ(m.nsos, 1);
  EXPECT_EQ(m.nsosmem, 2);
  EXPECT_EQ(m.soswt[1], 2.0);
  EXPECT_STREQ(util_names_get(m.sosnames, 0), "s1");
}

TEST_F(RwInput, LinesParsedAgainRepeatNoWarnings) {
  std::string longname(300, 'a');
  ASSERT_EQ(read_input("min\n x\nst\n c1: x + " + longname + " +\n 2 <= y\n y >= 1\nend\n"), 0) << errors;
  EXPECT_EQ(count(prompts, kReenter), 1);
  EXPECT_EQ(count(warnings, "truncated"), 1) << warnings;
  ASSERT_EQ(m.nrows, 1);
  EXPECT_EQ(m.ncols, 3);
  EXPECT_EQ(m.matbeg[3], 3);
}

TEST_F(RwInput, Additions) {
  load("min\n x + y\nst\n c1: x + y >= 1\n c5: x - y <= 3\nbounds\n y <= 8\nend\n");
  // A text that starts with a row (no keyword): an old and a new column,
  // an unnamed row numbered after the problem's last c-number, bounds and
  // types of old and new columns.
  ASSERT_EQ(add("x + z <= 4\nr2: 2 z + z >= 1\nuser cuts\n x + y <= 9\nbounds\n x <= 7\nbinaries\n z y\nend\n"), 0)
      << errors;
  EXPECT_EQ(count(prompts, "Enter new constraints and bounds ['end' terminates]:\n"), 1);
  ASSERT_EQ(a.newcols, 1);
  EXPECT_EQ(newcol(0), "z");
  ASSERT_EQ(a.newrows, 2);
  EXPECT_STREQ(a.rownames[0], "c6");
  EXPECT_STREQ(a.rownames[1], "r2");
  EXPECT_EQ(std::string(a.sense, 2), "LG");
  EXPECT_EQ(a.rhs[0], 4.0);
  ASSERT_EQ(a.rowbeg[2], 3);
  EXPECT_EQ(a.rowind[0], 0);
  EXPECT_EQ(a.rowind[1], 2);
  // 2 z + z adds up to one entry.
  EXPECT_EQ(a.rowind[2], 2);
  EXPECT_EQ(a.rowval[2], 3.0);
  ASSERT_NE(a.usercuts, nullptr);
  EXPECT_STREQ(util_names_get(a.usercuts->names, 0), "u1");
  // The bound as read, then ('U', 1) for the new binary z; none for y.
  ASSERT_EQ(a.nbounds, 2);
  EXPECT_EQ(a.bndind[0], 0);
  EXPECT_EQ(a.bndkind[0], 'U');
  EXPECT_EQ(a.bndval[0], 7.0);
  EXPECT_EQ(a.bndind[1], 2);
  EXPECT_EQ(a.bndkind[1], 'U');
  EXPECT_EQ(a.bndval[1], 1.0);
  ASSERT_EQ(a.ntypes, 2);
  EXPECT_EQ(a.typeind[0], 2);
  EXPECT_EQ(a.typeind[1], 1);
  EXPECT_EQ(std::string(a.typeletter, 2), "BB");
  // The problem is unchanged.
  EXPECT_EQ(lp->lpdata->ncols, 2);
  EXPECT_EQ(lp->lpdata->nrows, 2);
}

TEST_F(RwInput, AdditionsNumberAfterTheProblemsNames) {
  load("min\n x + y\nst\n c1: x + y >= 1\n i2: b = 1 -> x <= 3\nuser cuts\n u4: x + y <= 9\n"
       "sos\n s3: S1:: x:1 y:2\nend\n");
  ASSERT_EQ(add("st\n b = 0 -> y <= 2\nuser cuts\n x <= 8\nsos\n S1:: x:1 y:2\nend\n"), 0) << errors;
  ASSERT_NE(a.indicators, nullptr);
  EXPECT_STREQ(util_names_get(a.indicators->names, 0), "i3");
  EXPECT_EQ(a.indicators->indtype[0], -1);
  ASSERT_NE(a.usercuts, nullptr);
  EXPECT_STREQ(util_names_get(a.usercuts->names, 0), "u5");
  ASSERT_EQ(a.nsos, 1);
  EXPECT_STREQ(util_names_get(a.sosnames, 0), "s4");
  EXPECT_EQ(a.newcols, 0);
  EXPECT_EQ(a.newrows, 0);
}

TEST_F(RwInput, AdditionsErrors) {
  // Without column names: 1219, reported once.
  int st = 0;
  lp = VNTcreateprob(env, &st, "p");
  EXPECT_EQ(add("x >= 1\nend\n"), VNTERR_NO_NAMES);
  EXPECT_EQ(count(errors, "VANTO Error  1219"), 1) << errors;
  VNTfreeprob(env, &lp);
  load("min\n x\nst\n c1: x >= 1\nend\n");
  // A named file stops at the first error and returns it positive.
  std::string p = write("add.lp", "c2: x +\n + y >= 1\nend\n");
  rw_lp_additions_free(&a);
  errors.clear();
  EXPECT_EQ(rw_lp_read_additions(env, env->resch, lp, p.c_str(), nullptr, &a), VNTERR_ADJ_SIGNS);
  EXPECT_EQ(count(errors, "VANTO Error  1602"), 1) << errors;
  EXPECT_EQ(a.newrows, 0);
  EXPECT_EQ(a.rownames, nullptr);
  EXPECT_EQ(count(prompts, "Input file '" + p + "' successfully opened.\n"), 1) << prompts;
  // From standard input the faulty line is entered again.
  ASSERT_EQ(add("c2: x +\n + y >= 1\n y >= 1\nend\n"), 0) << errors;
  EXPECT_EQ(count(prompts, kReenter), 1);
  ASSERT_EQ(a.newrows, 1);
  EXPECT_EQ(a.newcols, 1);
}

}  // namespace
