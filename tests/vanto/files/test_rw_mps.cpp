// MPS reader: sections, bound and type rules, markers, special rows and
// the error messages with their line numbers.
#include <zlib.h>

#include "base/util_nameset.h"
#include "rw_test_env.h"
#include "files/rw_toolkit.h"

namespace {

// A model with every linear section: ranges on E, L and G rows, a free
// row, an integer block and most bound types.
const char *k_full = R"(* a comment line before NAME
NAME          FULL  second
ROWS
 N  COST
 E  R1
 L  R2
 G  R3
 N  FREE
 E  R4
COLUMNS
    X1        COST      1.0        R1        1.0
    X1        R2        2.0        FREE      9.0
    MARKER                 'MARKER'                 'INTORG'
    Y1        COST      -1.        R3        1.
    Y2        R1        1.
    Y3        R2        .5
    Y4        R3        2D0
    MARKER                 'MARKER'                 'INTEND'
    X2        R4        1.         COST      3.0
    X3        R4        1.
RHS
    RHS       COST      7.0        R1        4.0
    RHS       R2        5          R3        1
    RHS       R4        2          FREE      8
RANGES
    RNG       R1        -3         R2        2
    RNG       R3        -4
BOUNDS
 UP BND       X1        -1
 UP BND       Y2        5
 LO BND       Y3        2
 MI BND       X2
 SC BND       X3        10
ENDATA
)";

TEST_F(RwTest, MpsFullModel) {
  ASSERT_EQ(read("full.mps", k_full), 0) << errors;
  EXPECT_EQ(m.ncols, 7);
  EXPECT_EQ(m.nrows, 4);  // COST and FREE are gone
  EXPECT_EQ(m.objsense, 1);
  EXPECT_STREQ(m.objname, "COST");
  EXPECT_STREQ(m.modelname, "FULL");
  EXPECT_STREQ(m.rhsname, "RHS");
  EXPECT_STREQ(m.rangesname, "RNG");
  EXPECT_STREQ(m.boundsname, "BND");
  int r1 = row("R1"), r2 = row("R2"), r3 = row("R3"), r4 = row("R4");
  ASSERT_GE(r1, 0);
  EXPECT_EQ(std::string(m.sense, 4), "RRRE");
  // E row with negative range: activity from rhs + R to rhs; L row:
  // -|R|; G row: +|R|.
  ASSERT_NE(m.range, nullptr);
  EXPECT_EQ(m.range[r1], -3.0);
  EXPECT_EQ(m.range[r2], -2.0);
  EXPECT_EQ(m.range[r3], 4.0);
  EXPECT_EQ(m.rhs[r4], 2.0);
  int x1 = col("X1"), x2 = col("X2"), x3 = col("X3");
  EXPECT_EQ(coef(r2, x1), 2.0);
  EXPECT_EQ(m.matcnt[x1], 2);  // the FREE entry is dropped
  EXPECT_EQ(m.obj[x1], 1.0);
  EXPECT_EQ(m.obj[col("Y1")], -1.0);
  EXPECT_EQ(m.obj[x2], 3.0);
  EXPECT_EQ(coef(r3, col("Y4")), 2.0);
  // No objective constant: the RHS on the objective row is dropped.
  EXPECT_EQ(count(warnings, "Warning, line 22:  OBJ coefficient in RHS section ignored.\n"), 1);
  // UP < 0 without LO: lower bound minus infinity.
  EXPECT_EQ(m.lb[x1], -1e20);
  EXPECT_EQ(m.ub[x1], -1.0);
  EXPECT_EQ(count(warnings, "Warning:  Lower bound on column 'X1' in bound 'BND'\n"), 1);
  EXPECT_EQ(m.lb[x2], -1e20);
  EXPECT_EQ(m.ub[x2], 1e20);
  EXPECT_EQ(count(warnings, "Column 'X2' in bound 'BND' is Free."), 1);
  // Semi-continuous with upper 10 and no lower: lower 1 with a warning.
  EXPECT_EQ(ctype(x3), 'S');
  EXPECT_EQ(m.lb[x3], 1.0);
  EXPECT_EQ(m.ub[x3], 10.0);
  // Integer block: no bound gives binary [0, 1]; UP 5 gives integer
  // [0, 5]; LO 2 gives integer [2, inf].
  EXPECT_EQ(ctype(col("Y1")), 'B');
  EXPECT_EQ(m.ub[col("Y1")], 1.0);
  EXPECT_EQ(ctype(col("Y2")), 'I');
  EXPECT_EQ(m.ub[col("Y2")], 5.0);
  EXPECT_EQ(ctype(col("Y3")), 'I');
  EXPECT_EQ(m.lb[col("Y3")], 2.0);
  EXPECT_EQ(m.ub[col("Y3")], 1e20);
  EXPECT_EQ(errors, "");
}

std::string mps(const std::string &head, const std::string &cols, const std::string &tail = "ENDATA\n") {
  return "NAME T\n" + head + "ROWS\n N obj\n L c1\n G c2\nCOLUMNS\n" + cols + tail;
}
const char *k_cols = "    x obj 1 c1 1\n    x c2 1\n    y obj 2 c1 1\n";

// A column's entries come back in row order whatever order the file lists
// them in, each value with its row; columns in order stay as they are.
TEST_F(RwTest, MpsColumnEntriesInRowOrder) {
  ASSERT_EQ(read("o.mps", mps("", "    x c2 5 c1 7\n    x obj 3\n    y c1 1 c2 2\n")), 0) << errors;
  const int c1 = row("c1"), c2 = row("c2");
  ASSERT_LT(c1, c2);
  for (const char *name : {"x", "y"}) {
    SCOPED_TRACE(name);
    const int j = col(name);
    ASSERT_EQ(m.matcnt[j], 2);
    EXPECT_EQ(m.matind[m.matbeg[j]], c1);
    EXPECT_EQ(m.matind[m.matbeg[j] + 1], c2);
  }
  EXPECT_EQ(coef(c1, col("x")), 7.0);
  EXPECT_EQ(coef(c2, col("x")), 5.0);
  EXPECT_EQ(m.obj[col("x")], 3.0);
  EXPECT_EQ(coef(c2, col("y")), 2.0);
}

TEST_F(RwTest, MpsObjectiveSense) {
  ASSERT_EQ(read("a.mps", mps("OBJSENSE\n    MAX\n", k_cols)), 0) << errors;
  EXPECT_EQ(m.objsense, -1);
  ASSERT_EQ(read("a.mps", mps("OBJSENSE\n    minimize\n", k_cols)), 0) << errors;
  EXPECT_EQ(m.objsense, 1);
  // A sense on the section line itself is read, not ignored.
  ASSERT_EQ(read("a.mps", mps("OBJSENSE MAXIMIZE\n", k_cols)), 0) << errors;
  EXPECT_EQ(m.objsense, -1);
  EXPECT_EQ(read("a.mps", mps("OBJSENSE\n    UP\n", k_cols)), -VNTERR_BAD_OBJ_SENSE);
  EXPECT_EQ(errors, "VANTO Error  1487: Line 3: Unrecognized objective sense 'UP'.\n");
  // OBJSENSE after OBJNAME is out of order and ignored.
  ASSERT_EQ(read("a.mps", mps("OBJNAME\n obj\nOBJSENSE\n MAX\n", k_cols)), 0) << errors;
  EXPECT_EQ(m.objsense, 1);
  EXPECT_EQ(count(warnings, "Warning, line 4:  OBJSENSE section illegal or out of order.\n"), 1);
}

TEST_F(RwTest, MpsObjectiveChoice) {
  // OBJNAME naming an L row: warning, the first N row is the objective.
  ASSERT_EQ(read("a.mps", mps("OBJNAME\n c1\n", k_cols)), 0) << errors;
  EXPECT_STREQ(m.objname, "obj");
  EXPECT_EQ(count(warnings, "Warning:  Specified objective 'c1' not found.\n"), 1);
  // No N row at all.
  EXPECT_EQ(read("a.mps", "NAME\nROWS\n L c1\nCOLUMNS\n x c1 1\nENDATA\n"), -VNTERR_NO_OBJECTIVE);
  EXPECT_EQ(errors, "VANTO Error  1476: Line 4: No objective row found.\n");
}

TEST_F(RwTest, MpsIntegerBounds) {
  // Integer columns and their bounds; UI 1 on a continuous column gives a
  // binary, LI 0 an integer column [0, inf].
  const std::string cols = "    M 'MARKER' 'INTORG'\n    a c1 1\n    b c1 1\n    c c1 1\n    d c1 1\n"
                           "    M 'MARKER' 'INTEND'\n    e c1 1\n    f c1 1\n";
  const std::string bounds =
      "RHS\nBOUNDS\n UP B a 1\n UP B b 0.5\n BV B c\n UI B e 1\n LI B f 0\nENDATA\n";
  ASSERT_EQ(read("a.mps", mps("", cols, bounds)), 0) << errors;
  EXPECT_EQ(ctype(col("a")), 'B');
  EXPECT_EQ(ctype(col("b")), 'I');
  EXPECT_EQ(m.ub[col("b")], 0.5);
  EXPECT_EQ(count(warnings, "Warning:  Non-integral bound value 0.5 for integer column 'b'.\n"), 1);
  EXPECT_EQ(ctype(col("c")), 'B');
  EXPECT_EQ(ctype(col("d")), 'B');
  EXPECT_EQ(m.ub[col("d")], 1.0);
  EXPECT_EQ(ctype(col("e")), 'B');
  EXPECT_EQ(ctype(col("f")), 'I');
  EXPECT_EQ(m.ub[col("f")], 1e20);
}

TEST_F(RwTest, MpsErrorsWithLineNumbers) {
  struct Case {
    const char *name;
    std::string text;
    int status;
    const char *message;
  } cases[] = {
      {"no NAME", "ROWS\n N obj\n", -1441, "VANTO Error  1441: Line 1: No NAME section.\n"},
      {"empty file", "", -1441, "VANTO Error  1441: Line 0: No NAME section.\n"},
      {"no ROWS", "NAME\nCOLUMNS\n", -1471, "VANTO Error  1471: Line 2: No ROWS section.\n"},
      {"bad sense", "NAME\nROWS\n X r\n", -1453, "VANTO Error  1453: Line 3: No row sense.\n"},
      {"no row name", "NAME\nROWS\n N\n", -1486, "VANTO Error  1486: Line 3: No row name.\n"},
      {"N in cuts", "NAME\nROWS\n N obj\nUSERCUTS\n N u\n", -1438,
       "VANTO Error  1438: Line 5: Illegal lazy constraint or user cut.\n"},
      {"no COLUMNS", "NAME\nROWS\n N obj\nRHS\n", -1472, "VANTO Error  1472: Line 4: No COLUMNS section.\n"},
      {"unknown row", mps("", "    x zz 1\n"), -1448, "VANTO Error  1448: Line 7: 'zz' is not a row name.\n"},
      {"bad number", mps("", "    x c1 1.2.3\n"), -1434, "VANTO Error  1434: Line 7: Couldn't convert '1.2.3' to a number.\n"},
      {"huge exponent", mps("", "    x c1 1e38\n"), -1435, "VANTO Error  1435: Line 7: Exponent '1e38' out of range.\n"},
      {"overflow", mps("", "    x c1 " + std::string(400, '9') + "\n"), -1434, nullptr},
      {"repeated rows", "NAME\nROWS\n N obj\n L r\n L r\n", -1445, "VANTO Error  1445: Row 'r' repeats.\n"},
      {"row twice in column", mps("", "    x c1 1 c1 2\n"), -1443,
       "VANTO Error  1443: Column 'x' has repeated row 'c1'.\n"},
      {"column split", mps("", "    x c1 1\n    y c1 1\n    x c2 1\n"), -1446,
       "VANTO Error  1446: Column 'x' repeats.\n"},
      {"INTEND first", mps("", "    M 'MARKER' 'INTEND'\n"), -1481,
       "VANTO Error  1481: Line 7: 'INTEND' found while not reading integers.\n"},
      {"RANGES after BOUNDS", mps("", k_cols, "RHS\nBOUNDS\n UP B x 1\nRANGES\n"), -1474,
       "VANTO Error  1474: Line 13: 'RANGES' section out of order.\n"},
      {"bad bound type", mps("", k_cols, "RHS\nBOUNDS\n XX B x 1\n"), -1457,
       "VANTO Error  1457: Line 12: Unrecognized bound type 'XX'.\n"},
      {"repeated upper", mps("", k_cols, "RHS\nBOUNDS\n UP B x 1\n UI B x 1\n"), -1458,
       "VANTO Error  1458: Line 13: Repeated upper bound.\n"},
      {"FX after LO", mps("", k_cols, "RHS\nBOUNDS\n LO B x 1\n FX B x 1\n"), -1454, nullptr},
      {"unknown column", mps("", k_cols, "RHS\nBOUNDS\n UP B zz 1\n"), -1449,
       "VANTO Error  1449: Line 12: 'zz' is not a column name.\n"},
      {"ENDATA cut short", mps("", k_cols, "RHS\nBOUNDS\nEND\n"), -1462, nullptr},
      {"second range", mps("", k_cols, "RHS\nRANGES\n R c1 1\n R c1 2\n"), -1444,
       "VANTO Error  1444: RANGES 'R' has repeated row 'c1'.\n"},
      {"RHS set repeats", mps("", k_cols, "RHS\n A c1 1\n B c1 1\n A c1 1\n"), -1447,
       "VANTO Error  1447: Line 13: RHS 'A' repeats.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read("e.mps", c.text), c.status);
    if (c.message) {
      EXPECT_EQ(errors, c.message);
    }
    // A failed read leaves nothing behind.
    EXPECT_EQ(m.ncols, 0);
    EXPECT_EQ(m.obj, nullptr);
    EXPECT_EQ(m.colnames, nullptr);
  }
}

TEST_F(RwTest, MpsRepeatedRowMessagesAreCapped) {
  std::string t = "NAME\nROWS\n N obj\n";
  for (int k = 0; k < 26; k++) t += " L r\n";
  EXPECT_EQ(read("e.mps", t), -VNTERR_ROW_REPEATS);
  EXPECT_EQ(count(errors, "Row 'r' repeats"), 20);
  EXPECT_EQ(count(errors, "VANTO Error  1477: 5 Row repeats messages not printed.\n"), 1);
}

TEST_F(RwTest, MpsEndOfFileRules) {
  // No RHS: warnings, right-hand sides 0, RHS name "rhs".
  ASSERT_EQ(read("a.mps", mps("", k_cols)), 0) << errors;
  EXPECT_EQ(count(warnings, "RHS section missing or out of order.\n"), 1);
  EXPECT_EQ(count(warnings, "Warning:  Blank RHS name changed to 'rhs'.\n"), 1);
  EXPECT_STREQ(m.rhsname, "rhs");
  // No ENDATA: the file is truncated, an error naming the file and the
  // last line, and no model.
  EXPECT_EQ(read("a.mps", mps("", k_cols, "")), -VNTERR_FILE_IO);
  EXPECT_NE(errors.find("Line 9: File '"), std::string::npos) << errors;
  EXPECT_NE(errors.find("a.mps' ends before its 'ENDATA' line"), std::string::npos) << errors;
  EXPECT_EQ(m.ncols, 0);
  // A last line without its newline is read.
  ASSERT_EQ(read("a.mps", mps("", k_cols, "RHS\n    R c1 4\nENDATA")), 0) << errors;
  EXPECT_EQ(m.rhs[row("c1")], 4.0);
  // Nothing after ENDATA is read.
  ASSERT_EQ(read("a.mps", mps("", k_cols, "ENDATA\ngarbage \x01\x02\n")), 0) << errors;
  // An empty numeric field reads as zero with a warning.
  ASSERT_EQ(read("a.mps", mps("", "    x c1\n")), 0) << errors;
  EXPECT_EQ(m.matcnt[0], 1);
  EXPECT_EQ(count(warnings, "Warning:  Empty numeric fields read as zeros.\n"), 1);
}

// A model without columns whose BOUNDS section holds a bound set (here a
// line on a '$' column, which the reader passes over) reads as an empty
// model: the set's bounds are copied for no column at all.
TEST_F(RwTest, MpsBoundSetWithoutColumns) {
  ASSERT_EQ(read("e.mps", "NAME T\nROWS\n N obj\nCOLUMNS\nBOUNDS\n UP BND $x 1\nENDATA\n"), 0) << errors;
  EXPECT_EQ(m.ncols, 0);
  EXPECT_STREQ(m.boundsname, "BND");
}

TEST_F(RwTest, MpsLineLength) {
  // The limit is 9999 characters, line end not counted, also for the last
  // line of a file without a newline.
  std::string pad(9999 - 18, ' ');
  std::string okline = "    x c1 1" + pad + "        ";
  ASSERT_EQ(okline.size(), 9999u + 1 - 1);
  EXPECT_EQ(read("a.mps", mps("", okline + "\n")), 0) << errors;
  EXPECT_EQ(read("a.mps", mps("", okline + " \n")), -VNTERR_LINE_TOO_LONG);
  EXPECT_EQ(errors, "VANTO Error  1465: Line 7: Line longer than limit of 9999 characters.\n");
  // (a last line within the limit is read; the file then ends before ENDATA)
  EXPECT_EQ(read("a.mps", mps("", k_cols, "RHS\n" + okline.substr(0, 9999))), -VNTERR_FILE_IO) << errors;
  EXPECT_EQ(count(errors, "1465"), 0) << errors;
  EXPECT_EQ(read("a.mps", mps("", std::string(1000000, 'x') + "\n")), -VNTERR_LINE_TOO_LONG);
}

TEST_F(RwTest, MpsLongFields) {
  // A name of 256 bytes is cut to 255 with a warning; a number longer than
  // its field fails instead of being read cut.
  std::string longname(256, 'n');
  ASSERT_EQ(read("a.mps", mps("", "    " + longname + " c1 1\n")), 0) << errors;
  EXPECT_EQ(std::string(m.colnames[0]), longname.substr(0, 255));
  EXPECT_EQ(count(warnings, "truncated.\n"), 1);
  std::string longnum = "1." + std::string(300, '0');
  EXPECT_EQ(read("a.mps", mps("", "    x c1 " + longnum + "\n")), -VNTERR_BAD_NUMBER);
  // 21 cut names: 20 warnings and a summary line.
  std::string cols;
  for (int k = 0; k < 21; k++) cols += "    " + std::string(255, 'a' + k % 26) + char('a' + k) + " c1 1\n";
  ASSERT_EQ(read("a.mps", mps("", cols)), 0) << errors;
  EXPECT_EQ(count(warnings, "truncated.\n"), 20);
  EXPECT_EQ(count(warnings, "1 truncation warning messages not printed.\n"), 1);
}

TEST_F(RwTest, MpsMarkersAndSos) {
  const std::string cols =
      "    S1 s1 'MARKER' 'SOSORG'\n    a c1 1\n    b c1 1\n    M 'MARKER' 'SOSEND'\n"
      "    c c1 1\n    d c1 1\n";
  const std::string tail =
      "RHS\nSOS\n S2\n    c 3\n    d 4\n S1 named\n    a\n    zz 1\nENDATA\n";
  ASSERT_EQ(read("a.mps", mps("", cols, tail)), 0) << errors;
  ASSERT_EQ(m.nsos, 3);
  EXPECT_EQ(std::string(m.sostype, 3), "121");
  // Marker sets get weights 1, 2, ... without a reference row; the SOS
  // section's sets keep their weights, a set of zero weights gets 1, 2, ...
  EXPECT_EQ(m.sosbeg[1], 2);
  EXPECT_EQ(m.soswt[0], 1.0);
  EXPECT_EQ(m.soswt[1], 2.0);
  EXPECT_EQ(m.soswt[2], 3.0);
  EXPECT_EQ(m.soswt[3], 4.0);
  EXPECT_EQ(m.sosbeg[3], 5);
  EXPECT_EQ(m.soswt[4], 1.0);
  EXPECT_EQ(std::string(util_names_get(m.sosnames, 0)), "s1");
  EXPECT_EQ(std::string(util_names_get(m.sosnames, 1)), "s3");
  EXPECT_EQ(std::string(util_names_get(m.sosnames, 2)), "named");
  EXPECT_EQ(count(warnings, "'zz' is not a variable.\n"), 1);
  EXPECT_EQ(count(warnings, "Default weights 1, 2,... generated for set 'named'\n"), 1);
  // Bad SOS types.
  EXPECT_EQ(read("a.mps", mps("", "    S3 s 'MARKER' 'SOSORG'\n")), -VNTERR_BAD_SOS_TYPE);
  EXPECT_EQ(errors, "VANTO Error  1442: Line 7: Unrecognized SOS type: S3.\n");
  EXPECT_EQ(read("a.mps", mps("", cols, "RHS\nSOS\n x3 s\n")), -VNTERR_BAD_SOS_TYPE);
  EXPECT_EQ(read("a.mps", mps("", cols, "RHS\nSOS\n S")), -VNTERR_MISS_SOS_TYPE);
}

TEST_F(RwTest, MpsQuadraticSections) {
  const std::string quad = "RHS\nQUADOBJ\n    x x 2\n    x y 1\n    y y 4\nENDATA\n";
  ASSERT_EQ(read("a.qps", mps("", k_cols, quad)), 0) << errors;
  // One triangle given: the mirrored entry is added.
  ASSERT_EQ(m.qnz, 4);
  EXPECT_EQ(m.qcnt[0], 2);
  EXPECT_EQ(m.qind[0], 0);
  EXPECT_EQ(m.qval[0], 2.0);
  EXPECT_EQ(m.qind[1], 1);
  EXPECT_EQ(m.qval[1], 1.0);
  EXPECT_EQ(m.qval[3], 4.0);
  EXPECT_EQ(read("a.qps", mps("", k_cols, "RHS\nQUADOBJ\n    x y 1\n    y x 1\n")), -VNTERR_Q_DUP_ENTRY);
  EXPECT_EQ(errors, "VANTO Error  5011: Duplicate entry in 'objective' for pair 'x' and 'y'.\n");
  ASSERT_EQ(read("a.qps", mps("", k_cols, "RHS\nQMATRIX\n    x y 1\n    y x 1\nENDATA\n")), 0) << errors;
  EXPECT_EQ(m.qnz, 2);
  // QCMATRIX: the row leaves the linear model; the constraint takes its
  // sense, right-hand side and linear part.
  ASSERT_EQ(read("a.qps", mps("", k_cols, "RHS\n R c1 5\nQCMATRIX c1\n    x x 1\n    x y 2\n    y x 2\nENDATA\n")), 0)
      << errors;
  EXPECT_EQ(m.nrows, 1);
  ASSERT_NE(m.qconstrs, nullptr);
  ASSERT_EQ(m.qconstrs->count, 1);
  // The full symmetric matrix is kept as its lower triangle with the
  // off-diagonal coefficient doubled.
  const qconstr &q = *m.qconstrs->records[0];
  EXPECT_EQ(q.sense, 'L');
  EXPECT_EQ(q.rhs, 5.0);
  EXPECT_EQ(q.linnzcnt, 2);
  ASSERT_EQ(q.quadnzcnt, 2);
  EXPECT_EQ(q.quadval[1], 4.0);
  EXPECT_EQ(read("a.qps", mps("", k_cols, "RHS\nQCMATRIX c1\n    x y 2\n")), -VNTERR_Q_NOT_SYMMETRIC);
  EXPECT_EQ(errors, "VANTO Error  5012: Q in 'c1' is not symmetric.\n");
  EXPECT_EQ(read("a.qps", mps("", k_cols, "RHS\nQCMATRIX\n")), -VNTERR_NO_ROW_NAME);
}

TEST_F(RwTest, MpsSpecialRows) {
  const std::string text =
      "NAME\nROWS\n N obj\n L c1\n E c2\n G c3\nUSERCUTS\n L u1\nLAZYCONS\n G l1\nCOLUMNS\n"
      "    x obj 1 c1 1\n    x c2 2 u1 3\n    x l1 1\n    b c2 1 c3 1\n    y c3 1 c1 1\n"
      "RHS\n    R c1 4 c2 1\n    R u1 6 l1 2\nINDICATORS\n IF c2 b 1\n IF c3 b 0\nENDATA\n";
  ASSERT_EQ(read("a.mps", text), 0) << errors;
  EXPECT_EQ(m.nrows, 1);
  EXPECT_STREQ(m.rownames[0], "c1");
  ASSERT_NE(m.usercuts, nullptr);
  ASSERT_EQ(m.usercuts->nrows, 1);
  EXPECT_EQ(m.usercuts->rhs[0], 6.0);
  EXPECT_EQ(m.usercuts->val[0], 3.0);
  ASSERT_NE(m.lazycons, nullptr);
  EXPECT_EQ(m.lazycons->sense[0], 'G');
  ASSERT_NE(m.indicators, nullptr);
  ASSERT_EQ(m.indicators->nrows, 2);
  int b = col("b");
  EXPECT_EQ(m.indicators->indcol[0], b);
  EXPECT_EQ(m.indicators->indtype[0], 1);
  EXPECT_EQ(m.indicators->indtype[1], -1);
  EXPECT_EQ(m.indicators->beg[1], 2);  // c2: x and b, by column
  // The indicator column becomes binary.
  EXPECT_EQ(ctype(b), 'B');
  EXPECT_EQ(m.ub[b], 1.0);
  // Faults of indicator lines.
  struct Case {
    const char *line;
    int status;
  } cases[] = {{" IF c2 b 0.5\n", -1439}, {" if c2 b 1\n", -1439}, {" IF obj b 1\n", -1439},
               {" IF u1 b 1\n", -1439},   {" IF zz b 1\n", -1448},  {" IF c2 zz 1\n", -1449},
               {" IF c2 b 1\n IF c2 b 1\n", -1445}};
  std::string base = text.substr(0, text.find("INDICATORS"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(read("a.mps", base + "INDICATORS\n" + c.line), c.status);
  }
}

TEST_F(RwTest, MpsFreeFieldNames) {
  // Names with blanks are not free-field MPS: a row name "DEDO3 1R" reads
  // as "DEDO3", repeats, and the read fails after listing the repeats.
  const char *text = "NAME\nROWS\n N obj\n L DEDO3 1R\n L DEDO3 2R\nCOLUMNS\n";
  EXPECT_EQ(read("a.mps", text), -VNTERR_ROW_REPEATS);
  EXPECT_EQ(errors, "VANTO Error  1445: Row 'DEDO3' repeats.\n");
  // An empty set-name field in RHS makes the row name the set name and a
  // number the row name.
  EXPECT_EQ(read("a.mps", mps("", k_cols, "RHS\n    c1 4\n")), -VNTERR_ROW_UNKNOWN);
  EXPECT_EQ(errors, "VANTO Error  1448: Line 11: '4' is not a row name.\n");
}

TEST_F(RwTest, MpsCompressedInput) {
  std::string text = mps("", k_cols);
  std::string p = path("m.mps.gz");
  gzFile gz = gzopen(p.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzwrite(gz, text.data(), unsigned(text.size()));
  gzclose(gz);
  ASSERT_EQ(read_path(p), 0) << errors;
  EXPECT_EQ(m.ncols, 2);
  // A truncated compressed file is an error, not a short model.
  std::string bytes;
  {
    std::ifstream in(p, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::string cut = write("cut.mps.gz", bytes.substr(0, bytes.size() / 2));
  int st = read_path(cut);
  EXPECT_NE(st, 0);
  EXPECT_EQ(m.ncols, 0);
}

TEST_F(RwTest, MpsBinaryJunk) {
  // Control bytes are comment starters or field separators; nothing
  // crashes and the failure names a line.
  std::string junk = "NAME\nROWS\n N o\n";
  for (int k = 0; k < 2000; k++) junk += char((k * 37 + 11) % 256);
  int st = read("j.mps", junk);
  EXPECT_LT(st, 0);
  EXPECT_NE(errors.find("Line "), std::string::npos) << errors;
}

}  // namespace
