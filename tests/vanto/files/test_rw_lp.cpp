// LP reader: keywords, rows over several lines, quadratic parts,
// indicators, bounds, types, SOS and the error messages.
#include "base/util_nameset.h"
#include "rw_test_env.h"
#include "files/rw_toolkit.h"

namespace {

TEST_F(RwTest, LpModel) {
  const char *text =
      "\\ a model\n"
      "Maximize\n"
      " obj: 3 x1 + 2 x2 - x3 + [ 4 x1 ^ 2 + 2 x1 * x2 ] / 2\n"
      "Subject To\n"
      " c1: x1 + x2 +\n"
      "   x3 <= 10\n"
      " -x1 + 2x2 >= -5\n"
      " x1 - x1 + x3 = 2\n"
      "Bounds\n"
      " x1 <= 40\n"
      " -5 <= x3 <= 10\n"
      " x2 free\n"
      "End\n";
  ASSERT_EQ(read("m.lp", text), 0) << errors;
  EXPECT_EQ(m.objsense, -1);
  EXPECT_STREQ(m.objname, "obj");
  ASSERT_EQ(m.ncols, 3);
  ASSERT_EQ(m.nrows, 3);
  EXPECT_EQ(m.obj[0], 3.0);
  EXPECT_EQ(m.obj[2], -1.0);
  EXPECT_EQ(std::string(m.sense, 3), "LGE");
  EXPECT_EQ(m.rhs[1], -5.0);
  EXPECT_EQ(coef(0, 2), 1.0);
  EXPECT_EQ(coef(1, 1), 2.0);
  // x1 - x1 sums to one zero entry.
  EXPECT_EQ(m.matcnt[0], 3);
  EXPECT_EQ(coef(2, 0), 0.0);
  EXPECT_STREQ(m.rownames[0], "c1");
  // Default numbers continue after the largest c-number plus the position.
  EXPECT_STREQ(m.rownames[1], "c3");
  EXPECT_STREQ(m.rownames[2], "c4");
  EXPECT_EQ(m.ub[0], 40.0);
  EXPECT_EQ(m.lb[2], -5.0);
  EXPECT_EQ(m.ub[2], 10.0);
  EXPECT_EQ(m.lb[1], -1e20);
  EXPECT_EQ(m.ub[1], 1e20);
  EXPECT_EQ(m.ctype, nullptr);
  // [ 4 x1^2 + 2 x1 x2 ] / 2: Q = [[4, 1], [1, 0]].
  ASSERT_EQ(m.qnz, 3);
  EXPECT_EQ(m.qcnt[0], 2);
  EXPECT_EQ(m.qval[0], 4.0);
  EXPECT_EQ(m.qval[1], 1.0);
  EXPECT_EQ(m.qind[2], 0);
  EXPECT_EQ(warnings, "");
}

TEST_F(RwTest, LpKeywords) {
  struct Case {
    const char *head;
    int status;
    int sense;
  } cases[] = {
      {"MINIMIZE", 0, 1}, {"Min", 0, 1},         {"mInImIzE", 0, 1}, {"minim", 0, 1},
      {"max", 0, -1},     {"MAXIMUM", 1436, 0},  {"mi", 1436, 0},    {"min:", 1436, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(read("k.lp", std::string(c.head) + "\n x\nst\n x >= 1\nend\n"), c.status);
    if (c.status == 0) {
      EXPECT_EQ(m.objsense, c.sense);
    }
  }
  // The row-section forms, one-word and two-word.
  for (const char *st : {"subject to", "SUBJECT    TO", "such that", "S.T.", "st", "subject to:"}) {
    SCOPED_TRACE(st);
    ASSERT_EQ(read("k.lp", std::string("min\n x\n") + st + " c: x >= 1\nend\n"), 0) << errors;
    EXPECT_EQ(m.nrows, 1);
    EXPECT_STREQ(m.rownames[0], "c");
  }
  // subjectto on its own is text, not a keyword: here a second name.
  EXPECT_EQ(read("k.lp", "min\n x\nsubjectto\n"), -VNTERR_NO_OPERATOR);
  // A keyword with text after it is text: "bounds x <= 1" continues the rows.
  ASSERT_EQ(read("k.lp", "min\n x\nst\n c: x >= 1\nbound\n x <= 4\nint\n x\nend\n"), 0) << errors;
  EXPECT_EQ(m.ub[0], 4.0);
  EXPECT_EQ(ctype(0), 'I');
  // Without End the file is truncated: an error naming the file and the
  // last line, and no model.
  EXPECT_EQ(read("k.lp", "min\n x\nst\n c: x >= 1\n"), -VNTERR_FILE_IO);
  EXPECT_NE(errors.find("Line 4: File '"), std::string::npos) << errors;
  EXPECT_NE(errors.find("k.lp' ends before its 'End' line"), std::string::npos) << errors;
  EXPECT_EQ(m.ncols, 0);
  // A first line of one byte (found by fuzzing: the long-line buffer was
  // one byte short).
  ASSERT_EQ(read("k.lp", "\nmin\n x\nend\n"), 0);
  EXPECT_EQ(m.ncols, 1);
  EXPECT_EQ(read("k.lp", "M"), VNTERR_NO_OBJ_SENSE);
  // Only a sense keyword and End: empty model.
  ASSERT_EQ(read("k.lp", "minimize\nend\n"), 0);
  EXPECT_EQ(m.ncols, 0);
  EXPECT_EQ(m.nrows, 0);
  EXPECT_STREQ(m.objname, "obj");
}

TEST_F(RwTest, LpRowsOverLines) {
  const char *one = "min\n x\nst\n c1: x + y >= 2\nend\n";
  const char *split = "min\n x\nst\n c1: x +\n y\n >=\n 2\nend\n";
  ASSERT_EQ(read("a.lp", one), 0);
  filemodel a = m;
  m = filemodel{};
  ASSERT_EQ(read("b.lp", split), 0) << errors;
  EXPECT_EQ(m.nrows, a.nrows);
  EXPECT_EQ(m.ncols, a.ncols);
  EXPECT_EQ(m.rhs[0], a.rhs[0]);
  EXPECT_EQ(m.sense[0], a.sense[0]);
  EXPECT_EQ(m.matbeg[m.ncols], a.matbeg[a.ncols]);
  rw_model_free(&a);
  // A coefficient at the end of a line goes with the name on the next.
  ASSERT_EQ(read("c.lp", "min\n obj: 3\n x\nst\n c: x >= 1\n 0 z + x >= 1\nend\n"), 0) << errors;
  EXPECT_EQ(m.obj[0], 3.0);
  EXPECT_EQ(m.ncols, 2);  // z exists without an entry
  EXPECT_EQ(m.matcnt[1], 0);
  // A trailing number in the objective is dropped with a warning.
  ASSERT_EQ(read("c.lp", "min\n obj: x + 3\nst\n c: x >= 1\nend\n"), 0);
  EXPECT_EQ(count(warnings, "Objective ended unexpectedly"), 1);
  // Text after the right-hand side.
  ASSERT_EQ(read("c.lp", "min\n x\nst\n c1: x + y >= 2 z\nend\n"), 0);
  EXPECT_EQ(count(warnings, "Warning, line 4: Characters after RHS value are ignored.\n"), 1);
  EXPECT_EQ(m.rhs[0], 2.0);
  // An unfinished row is discarded with the columns it introduced.
  ASSERT_EQ(read("c.lp", "min\n x\nst\n c4: x + w +\nbounds\nend\n"), 0);
  EXPECT_EQ(count(warnings, "Unfinished constraint is discarded.\n"), 1);
  EXPECT_EQ(m.nrows, 0);
  EXPECT_EQ(m.ncols, 1);
  // A named row may have no terms (the writer's form of a row without
  // entries), on one line or with the sense on the next; an unnamed one may not.
  for (const char *t : {"min\n x\nst\n c1: >= 2\n c2: x <= 1\nend\n", "min\n x\nst\n c1:\n >= 2\n c2: x <= 1\nend\n"}) {
    SCOPED_TRACE(t);
    ASSERT_EQ(read("c.lp", t), 0) << errors;
    ASSERT_EQ(m.nrows, 2);
    EXPECT_STREQ(m.rownames[0], "c1");
    EXPECT_EQ(m.sense[0], 'G');
    EXPECT_EQ(m.rhs[0], 2.0);
    EXPECT_EQ(m.matcnt[0], 1);
    EXPECT_EQ(m.matind[0], 1);
  }
  EXPECT_EQ(read("c.lp", "min\n x\nst\n >= 2\nend\n"), -VNTERR_NO_NUMBER);
  // The last line of a file without a newline is read whole.
  ASSERT_EQ(read("c.lp", "min\n x\nst\n c: x + y >= 2\nend"), 0) << errors;
  EXPECT_EQ(m.nrows, 1);
  EXPECT_EQ(m.rhs[0], 2.0);
}

TEST_F(RwTest, LpDefaultRowNames) {
  ASSERT_EQ(read("a.lp", "min\n x\nst\n c1: x >= 1\n x >= 2\n c5: x >= 3\n r: x >= 4\n r: x >= 5\nend\n"), 0);
  EXPECT_STREQ(m.rownames[1], "c7");
  EXPECT_EQ(count(warnings, "Row 'r' repeats.\n"), 1);
  EXPECT_EQ(m.nrows, 5);
}

TEST_F(RwTest, LpErrors) {
  struct Case {
    const char *text;
    int status;
    const char *message;
  } cases[] = {
      {"min\n x\nst\n c1: x + y <= -inf\n", -1615, "VANTO Error  1615: Line 4: Expected number, found 'i'.\n"},
      {"min\n x\nst\n c1: 2 <= x\n", -1616, "VANTO Error  1616: Line 4: Expected identifier, found '<'.\n"},
      {"min\n x + [ x ^ 3 ] / 2\n", -1613, "VANTO Error  1613: Line 2: Quadratic exponent must be 2.\n"},
      {"min\n x + [ x y ] / 2\n", -1614, "VANTO Error  1614: Line 2: Expected '^' or '*'.\n"},
      {"min\n x + [ x ^ 2 ] / 3\n", -1619, "VANTO Error  1619: Line 2: Missing or incorrect divisor for Q terms.\n"},
      {"min\n x >= 2\n", -1603, "VANTO Error  1603: Line 2: RHS sense in objective.\n"},
      {"min\n x y\nend\n", 0, nullptr},  // blanks removed: one name xy
      {"min\n x +\n + y\n", -1602, "VANTO Error  1602: Lines 2,3: Adjacent signs.\n"},
      {"min\n x\nst\n x +\n >= 2\n", -1604, "VANTO Error  1604: Lines 4,5: Adjacent sign and sense.\n"},
      {"min\n x\nst\n c: x : y >= 1\n", -1608, "VANTO Error  1608: Line 4: Expected '+','-' or sense, found ':'.\n"},
      {"min\n x\nst\n x >=\n y\n", -1610, "VANTO Error  1610: Line 5: Expected RHS coefficient.\n"},
      {"min\n x\nlazy constraints\n c: [ x ^ 2 ] <= 4\n", -1605,
       "VANTO Error  1605: Line 4: Illegal quadratic term in a constraint.\n"},
      {"min\n x + e1\n", -1617, "VANTO Error  1617: Line 2: 'e1' not valid identifier.\n"},
      {"min\n 1e38 x\n", -1435, "VANTO Error  1435: Line 2: Exponent '1e38' out of range.\n"},
      {"min\n x\nst\n x >= +e5\n", -1618, "VANTO Error  1618: Line 4: Exponent '+e5' not started with number.\n"},
      {"min\n x\nst\n x >= 2e\n", -1618, "VANTO Error  1618: Line 4: Exponent '2e' not ended with number.\n"},
      {"min\n 3 x + +-3 y\n", -1434, nullptr},
      {"min\n x\nst\n c: x >= 1\n -> y <= 2\n", -1439, nullptr},
      {"min\n x\nst\n c2: b >= 1 -> x + y <= 3\n", -1439, nullptr},
      {"min\n x\nst\n c2: 2 b = 1 -> x + y <= 3\n", -1439, nullptr},
      {"st\n x >= 1\n", 1436, nullptr},
      {"min\n x\nst\n x >= 1\nbounds\n x <= \nend\n", -1623, "VANTO Error  1623: Line 6: Missing bound number.\n"},
      {"min\n x\nst\n x >= 1\nbounds\n 4\n", -1622, nullptr},
      {"min\n x\nst\n x >= 1\nbounds\n x\n", -1621, nullptr},
      {"min\n x\nst\n x >= 1\nbounds\n x <= infinite\n", -1434, nullptr},
      {"min\n x\nst\n x >= 1\nsos\n s1: S1:: x:-\n", -1434, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read("e.lp", c.text), c.status);
    if (c.message) {
      EXPECT_EQ(errors, c.message);
    }
    if (c.status) {
      EXPECT_EQ(m.ncols, 0);
      EXPECT_EQ(m.colnames, nullptr);
    }
  }
}

TEST_F(RwTest, LpNumbers) {
  struct Case {
    const char *coef;
    double value;
  } cases[] = {{"3.e2", 300}, {"+.5", 0.5}, {"-", -1}, {"1e-40", 0}, {"2.5e+3", 2500}, {"0.1", 0.1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.coef);
    ASSERT_EQ(read("n.lp", std::string("min\n ") + c.coef + " x\nend\n"), 0) << errors;
    EXPECT_EQ(m.obj[0], c.value);
  }
  // 2ex is 2 times ex.
  ASSERT_EQ(read("n.lp", "min\n 2ex\nend\n"), 0);
  EXPECT_STREQ(m.colnames[0], "ex");
  EXPECT_EQ(m.obj[0], 2.0);
}

TEST_F(RwTest, LpLongNames) {
  std::string nm(300, 'a');
  ASSERT_EQ(read("l.lp", "min\n " + nm + "\nst\n " + nm + ": " + nm + " >= 1\nend\n"), 0) << errors;
  EXPECT_EQ(std::string(m.colnames[0]).size(), 254u);
  EXPECT_EQ(std::string(m.rownames[0]).size(), 255u);
  EXPECT_EQ(count(warnings, "truncated.\n"), 3);
  // A two-byte character at the cut is not split.
  std::string u = std::string(253, 'b') + "\xC3\xA9" + "c";
  ASSERT_EQ(read("l.lp", "min\n " + u + "\nend\n"), 0) << errors;
  EXPECT_EQ(std::string(m.colnames[0]).size(), 253u);
  // A DEL character is dropped with a warning naming its code.
  ASSERT_EQ(read("l.lp", "min\n x\nst\n x +\x7f y >= 1\nend\n"), 0) << errors;
  EXPECT_EQ(count(warnings, "Warning, line 4: Unexpected character code 127 skipped.\n"), 1);
  EXPECT_EQ(m.matbeg[m.ncols], 2);
  // A very long row on one line.
  std::string row = "min\n x0\nst\n c:";
  for (int k = 0; k < 20000; k++) row += " + x" + std::to_string(k);
  ASSERT_EQ(read("l.lp", row + " >= 1\nend\n"), 0) << errors;
  EXPECT_EQ(m.ncols, 20000);
  EXPECT_EQ(m.matbeg[m.ncols], 20000);
}

TEST_F(RwTest, LpIndicatorsAndQuadraticConstraints) {
  const char *text =
      "min\n x + y\nst\n"
      " c2: b = 0 -> x + y <= 3\n"
      " c3: [ x ^ 2 + 2 x * y ] <= 4\n"
      " d = 1\n <-> x >= 1\n"
      " c5: b = 1 <- x - y >= 0\n"
      "user cuts\n u1: x + y >= 1\n"
      "lazy constraints\n x - y <= 2\n"
      "end\n";
  ASSERT_EQ(read("i.lp", text), 0) << errors;
  EXPECT_EQ(m.nrows, 0);
  ASSERT_NE(m.indicators, nullptr);
  ASSERT_EQ(m.indicators->nrows, 3);
  int b = col("b"), d = col("d");
  EXPECT_EQ(m.indicators->indcol[0], b);
  EXPECT_EQ(m.indicators->indtype[0], -1);  // complemented, kind ->
  EXPECT_EQ(m.indicators->indtype[1], 3);
  EXPECT_EQ(m.indicators->indcol[1], d);
  EXPECT_EQ(m.indicators->indtype[2], 2);
  EXPECT_STREQ(util_names_get(m.indicators->names, 0), "c2");
  EXPECT_STREQ(util_names_get(m.indicators->names, 1), "i2");
  EXPECT_EQ(m.indicators->sense[0], 'L');
  EXPECT_EQ(m.indicators->rhs[0], 3.0);
  EXPECT_EQ(ctype(b), 'B');
  EXPECT_EQ(m.ub[b], 1.0);
  ASSERT_NE(m.qconstrs, nullptr);
  ASSERT_EQ(m.qconstrs->count, 1);
  EXPECT_EQ(m.qconstrs->records[0]->quadnzcnt, 2);
  EXPECT_EQ(m.qconstrs->records[0]->rhs, 4.0);
  EXPECT_STREQ(util_names_get(m.qconstrs->names, 0), "c3");
  ASSERT_NE(m.usercuts, nullptr);
  EXPECT_STREQ(util_names_get(m.usercuts->names, 0), "u1");
  ASSERT_NE(m.lazycons, nullptr);
  EXPECT_STREQ(util_names_get(m.lazycons->names, 0), "l1");
  // In User Cuts the arrow is text after the right-hand side.
  ASSERT_EQ(read("i.lp", "min\n x\nuser cuts\n c2: b = 0 -> x + y <= 3\nend\n"), 0);
  EXPECT_EQ(count(warnings, "Characters after RHS value are ignored"), 1);
  EXPECT_EQ(m.indicators, nullptr);
}

TEST_F(RwTest, LpBoundsAndTypes) {
  const char *text =
      "min\n a + b + c + d + k + f + g + h\nst\n a + b >= 1\n"
      "bounds\n b <= 5\n -10 <= c <= 10\n 0 <= d <= 1\n 3 >= k\n f = 2\n g >= -Inf\n 0 <= h >= 2\n"
      " elephant <= 3\n"
      "binaries\n a b\n"
      "integers\n c d h\n"
      "general\n k\nsemi-continuous\n k f 1y\n"
      "end\n";
  ASSERT_EQ(read("b.lp", text), 0) << errors;
  EXPECT_EQ(ctype(col("a")), 'B');
  EXPECT_EQ(m.ub[col("a")], 1.0);
  EXPECT_EQ(ctype(col("b")), 'B');
  EXPECT_EQ(m.ub[col("b")], 5.0);
  EXPECT_EQ(count(warnings, "Warning:  Binary variables declared with bounds other than 0 and 1.\n"), 1);
  EXPECT_EQ(ctype(col("c")), 'I');
  EXPECT_EQ(ctype(col("d")), 'B');
  EXPECT_EQ(m.ub[col("k")], 3.0);
  EXPECT_EQ(ctype(col("k")), 'N');
  EXPECT_EQ(ctype(col("f")), 'S');
  EXPECT_EQ(m.lb[col("f")], 2.0);
  EXPECT_EQ(m.lb[col("g")], -1e20);
  EXPECT_EQ(m.lb[col("h")], 2.0);
  EXPECT_EQ(count(warnings, "Warning, line 12: Possible sense conflict.\n"), 1);
  EXPECT_EQ(count(warnings, "Warning, line 13: Name 'elephant' does not exist.\n"), 1);
  EXPECT_EQ(count(warnings, "'1y' not valid identifier.\n"), 1);
  // x free, X FREE, xFree; "free" alone is an unknown name.
  ASSERT_EQ(read("b.lp", "min\n x + X\nst\n x + X >= 0\nbounds\n x free\n X FREE\n free\nend\n"), 0) << errors;
  EXPECT_EQ(m.lb[0], -1e20);
  EXPECT_EQ(m.lb[1], -1e20);
  EXPECT_EQ(m.ub[1], 1e20);
  EXPECT_EQ(count(warnings, "Name 'free' does not exist"), 1);
  // An integer column without bounds from the file is binary.
  ASSERT_EQ(read("b.lp", "min\n x\nst\n x >= 0\nint\n x\nend\n"), 0);
  EXPECT_EQ(ctype(0), 'B');
  EXPECT_EQ(m.ub[0], 1.0);
  // 21 unknown names: 20 warnings and the count of the rest.
  std::string many = "min\n x\nst\n x >= 0\nbounds\n";
  for (int k = 0; k < 21; k++) many += " y" + std::to_string(k) + " <= 1\n";
  ASSERT_EQ(read("b.lp", many + "end\n"), 0);
  EXPECT_EQ(count(warnings, "does not exist"), 20);
  EXPECT_EQ(count(warnings, "1 name warnings not printed.\n"), 1);
}

TEST_F(RwTest, LpSos) {
  const char *text = "min\n x + y + z + a + b\nst\n x >= 0\nsos\n s1: S1:: x:1 y:2 z:3\n S2:: a:1 b:2\n"
                     " s3: S1:: x y:2\n s4: S1:: a b\nend\n";
  ASSERT_EQ(read("s.lp", text), 0) << errors;
  ASSERT_EQ(m.nsos, 4);
  EXPECT_EQ(std::string(m.sostype, 4), "1211");
  EXPECT_EQ(m.sosbeg[1], 3);
  EXPECT_EQ(m.sosbeg[4], 9);
  EXPECT_EQ(m.soswt[2], 3.0);
  EXPECT_STREQ(util_names_get(m.sosnames, 1), "s6");
  EXPECT_EQ(m.soswt[5], 0.0);  // x in s3 keeps weight 0
  EXPECT_EQ(m.soswt[7], 1.0);  // s4: default weights
  EXPECT_EQ(m.soswt[8], 2.0);
  EXPECT_EQ(count(warnings, "Default weights 1, 2,... generated for set 's4'\n"), 1);
  EXPECT_EQ(ctype(0), 'C');  // an SOS keeps the column types
}

}  // namespace
