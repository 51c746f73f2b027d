// LP line builder, LP writer, MPS writer, dual writer and VNTwriteprob.
#include <cmath>
#include <limits>

#include "base/msg.h"
#include "base/param.h"
#include "files/rw_lp_write_line.h"
#include "files/rw_mps_write.h"
#include "files/rw_toolkit.h"
#include "rw_write_test_env.h"
#include "base/io_textstream.h"
#include "vanto/vanto_params.h"

namespace {
const double kInf = 1e20;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

// ---- line builder ------------------------------------------------------------

class LineBuilder : public RwWriteTest {
 protected:
  std::string out;
  vntchannel *ch = nullptr;
  lplinebuf *b = nullptr;
  void SetUp() override {
    RwWriteTest::SetUp();
    ch = VNTaddchannel(env);
    ASSERT_NE(ch, nullptr);
    ASSERT_EQ(VNTaddfuncdest(env, ch, &out, capture), 0);
  }
  void TearDown() override {
    rw_lpline_free(&b);
    VNTdelchannel(env, &ch);
    RwWriteTest::TearDown();
  }
  void make(int indent) {
    int st = -1;
    b = rw_lpline_create(ch, indent, &st);
    ASSERT_EQ(st, 0);
  }
};

TEST_F(LineBuilder, BreakRule) {
  make(4);
  rw_lpline_put_text(b, std::string(70, 'a').c_str(), 70);
  rw_lpline_put_text(b, std::string(10, 'b').c_str(), 10);  // 80 would be reached: break
  EXPECT_EQ(out, std::string(70, 'a') + "\n");
  EXPECT_EQ(b->length, 14);
  EXPECT_EQ(std::string(b->text, 14), "    " + std::string(10, 'b'));
  rw_lpline_flush(b);
  out.clear();
  rw_lpline_put_text(b, std::string(70, 'a').c_str(), 70);
  rw_lpline_put_text(b, std::string(9, 'b').c_str(), 9);  // 79 stays
  EXPECT_EQ(b->length, 79);
  EXPECT_EQ(out, "");
  rw_lpline_flush(b);
  out.clear();
  // A token longer than a line is never split; the next token breaks.
  rw_lpline_free(&b);
  make(0);
  rw_lpline_put_text(b, std::string(100, 'c').c_str(), 100);
  EXPECT_EQ(b->length, 100);
  rw_lpline_put_text(b, " d", 2);
  EXPECT_EQ(out, std::string(100, 'c') + "\n");
  rw_lpline_set_comment(b, 1);
  rw_lpline_flush(b);
  EXPECT_EQ(out, std::string(100, 'c') + "\n\\ d\n");
}

TEST_F(LineBuilder, TermsSenseAndNames) {
  make(0);
  const char *names[] = {"x", "y", "z", "w", nullptr};
  int32_t ind[] = {0, 1, 2, 3, 4};
  double val[] = {1, -1, 2.5, -3, -1};
  EXPECT_EQ(rw_lpline_put_terms(b, ind, val, 5, names, "r7"), 0);
  EXPECT_EQ(rw_lpline_put_sense_rhs(b, 'G', -0.0), 0);
  rw_lpline_flush(b);
  EXPECT_EQ(out, " x - y + 2.5 z - 3 w - Rgr7 >= 0\n");
  out.clear();
  double near1[] = {-1.00000000000001, 1.0000001};
  EXPECT_EQ(rw_lpline_put_terms(b, ind, near1, 2, names, nullptr), 0);
  EXPECT_EQ(rw_lpline_put_sense_rhs(b, 'E', -2), 0);
  rw_lpline_flush(b);
  EXPECT_EQ(out, " - x + 1.0000001 y  = -2\n");
  out.clear();
  double bad[] = {1, std::numeric_limits<double>::infinity(), 4};
  EXPECT_EQ(rw_lpline_put_terms(b, ind, bad, 3, names, nullptr), VNTERR_INVALID_NUMBER);
  EXPECT_EQ(rw_lpline_put_sense_rhs(b, 'X', kNaN), VNTERR_INVALID_NUMBER);
  rw_lpline_flush(b);
  EXPECT_EQ(out, " x + ? y  ? ?\n");

  char buf[600];
  std::string ascii(300, 'n');
  EXPECT_EQ(rw_copy_name(buf, ascii.c_str()), 255);
  std::string utf = std::string(254, 'n') + "\xC3\xA9" + "tail";  // bytes 255-256 are one character
  EXPECT_EQ(rw_copy_name(buf, utf.c_str()), 254);
  int st = 0;
  EXPECT_EQ(rw_format_double(buf, &st, -3), 1);
  EXPECT_STREQ(buf, "3");
  EXPECT_EQ(rw_format_label(buf, 14, "c1"), 14);
  EXPECT_STREQ(buf, " c1:          ");
}

// ---- LP writer ----------------------------------------------------------------

TEST_F(RwWriteTest, LpGoldenExample) {
  build("demo", 1, {1, 2, -1}, {{1, 1, 1}, {1, -1, 0}}, "LG", {10, -2.5}, {0, 0, 0}, {40, kInf, 1}, {"x", "y", "z"},
        {"c1", "c2"});
  set_types("CIB");
  set_objname("cost");
  std::string p = path("demo.lp");
  ASSERT_EQ(VNTlpwrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(slurp(p),
            "\\ENCODING=ISO-8859-1\n"
            "\\Problem name: demo\n"
            "\n"
            "Minimize\n"
            " cost: x + 2 y - z\n"
            "Subject To\n"
            " c1: x + y + z <= 10\n"
            " c2: x - y >= -2.5\n"
            "Bounds\n"
            " 0 <= x <= 40\n"
            "      y >= 0\n"
            " 0 <= z <= 1\n"
            "Binaries\n"
            " z \n"
            "Generals\n"
            " y \n"
            "End\n");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(warnings, "");
  // Compressed names go through the compressor and read back the same.
  std::string gz = path("demo.lp.gz");
  ASSERT_EQ(VNTwriteprob(env, lp, gz.c_str(), nullptr), 0);
  ASSERT_EQ(read_back(gz), 0);
  ASSERT_EQ(VNTchgprobname(env, back, "demo"), 0);
  std::string again = path("again.lp");
  ASSERT_EQ(VNTwriteprob(env, back, again.c_str(), nullptr), 0);
  EXPECT_EQ(slurp(again), slurp(p));
}

TEST_F(RwWriteTest, LpGenericNamesAndConformance) {
  build("p", -1, {1, 0, 0}, {{1, 1, 0}}, "L", {4}, {0, 0, 0}, {kInf, kInf, kInf}, {"a b", "x-1", "2y"}, {"r"});
  std::string p = path("g.lp");
  ASSERT_EQ(VNTlprewrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(warnings,
            "Default variable names x1, x2 ... being created.\n"
            "Default row names c1, c2 ... being created.\n");
  // Column 3 has no entries and a zero cost: it is written with 0 so that
  // it stands somewhere in the file; column 2's zero is left out.
  EXPECT_NE(slurp(p).find("Maximize\n obj: x1 + 0 x3\nSubject To\n c1: x1 + x2 <= 4\nEnd\n"), std::string::npos)
      << slurp(p);
  EXPECT_STREQ(lp->lpdata->colname[0], "a b");  // the problem keeps its names

  warnings.clear();
  ASSERT_EQ(VNTlpwrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(warnings, "Warning:  Output names have been modified to conform to LP format.\n");
  EXPECT_NE(slurp(p).find(" obj: a_b#0 + 0 _2y#2\nSubject To\n r: a_b#0 + xm1#1 <= 4\n"), std::string::npos)
      << slurp(p);
  ASSERT_EQ(param_set_intval(env, PRM_LP_WRITE_CONFORM, 0), 0);
  warnings.clear();
  ASSERT_EQ(VNTlpwrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(warnings, "");
  EXPECT_NE(slurp(p).find(" r: a b + x-1 <= 4\n"), std::string::npos);
}

TEST_F(RwWriteTest, LpBoundFormsRangesAndNoRows) {
  const double rng[] = {5};
  build("b", 1, {1, 1, 1, 1, 1, 1}, {{1, 1, 1, 1, 1, 1}}, "R", {2},
        {-kInf, 3, -5, -kInf, 1, 0}, {kInf, 3, 5, 7, 5, kInf}, {"f", "x", "y", "m", "u", "s"}, {"r"}, rng);
  set_types("CCCCCS");
  std::string p = path("b.lp");
  ASSERT_EQ(VNTlpwrite(env, lp, p.c_str()), 0);
  EXPECT_NE(slurp(p).find(" r: f + x + y + m + u + s - Rgr  = 2\n"
                          "Bounds\n"
                          "      f Free\n"
                          "      x = 3\n"
                          "-5 <= y <= 5\n"
                          " -Inf <= m <= 7\n"
                          " 1 <= u <= 5\n"
                          " 0 <= Rgr <= 5\n"
                          "Semi-Continuous\n"
                          " s \n"
                          "End\n"),
            std::string::npos)
      << slurp(p);
  VNTfreeprob(env, &lp);
  // No rows: no "Subject To" and, at default bounds, no "Bounds".
  build("e", 1, {1}, {}, "", {}, {0}, {kInf}, {"x"});
  ASSERT_EQ(VNTlpwrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(slurp(p), "\\ENCODING=ISO-8859-1\n\\Problem name: e\n\nMinimize\n obj: x\nEnd\n");
}

TEST_F(RwWriteTest, EmptyRowAndObjectiveRoundTrip) {
  // Row d has no entries and the objective is all zero: the LP file holds
  // " d: >= 2" and a bare " obj:", and both formats read back the same data.
  build("z", 1, {0, 0}, {{1, 1}, {0, 0}, {1, -1}}, "LGE", {4, 2, 0}, {0, 0}, {kInf, kInf}, {"x", "y"},
        {"r", "d", "q"});
  for (const char *ext : {"lp", "mps"}) {
    SCOPED_TRACE(ext);
    std::string p1 = path(std::string("z1.") + ext), p2 = path(std::string("z2.") + ext);
    ASSERT_EQ(VNTwriteprob(env, lp, p1.c_str(), nullptr), 0) << errors;
    if (std::string(ext) == "lp") {
      EXPECT_NE(slurp(p1).find("Minimize\n obj:\nSubject To\n r: x + y <= 4\n d: >= 2\n"), std::string::npos)
          << slurp(p1);
    }
    ASSERT_EQ(read_path(p1), 0) << errors << slurp(p1);
    ASSERT_EQ(m.nrows, 3);
    ASSERT_EQ(m.ncols, 2);
    EXPECT_EQ(std::string(m.sense, 3), "LGE");
    EXPECT_EQ(m.rhs[1], 2.0);
    EXPECT_EQ(m.obj[0], 0.0);
    EXPECT_EQ(m.obj[1], 0.0);
    for (int j = 0; j < 2; ++j)
      for (int64_t k = m.matbeg[j]; k < m.matbeg[j] + m.matcnt[j]; ++k) EXPECT_NE(m.matind[k], 1);
    EXPECT_EQ(coef(2, 1), -1.0);
    ASSERT_EQ(read_back(p1), 0) << errors;
    ASSERT_EQ(VNTwriteprob(env, back, p2.c_str(), nullptr), 0);
    EXPECT_EQ(slurp(p1).substr(slurp(p1).find('\n', slurp(p1).find('\n') + 1)),
              slurp(p2).substr(slurp(p2).find('\n', slurp(p2).find('\n') + 1)));
  }
}

TEST_F(RwWriteTest, ModelsWithoutMatrixEntriesRoundTrip) {
  // Models whose files hold no matrix entry: only bounds, rows without
  // entries, nothing at all. Each form reads back what was written, and
  // the optimum of the copy is the original's.
  struct Case {
    const char *name;
    std::vector<double> obj;
    std::vector<std::vector<double>> a;
    std::string sense;
    std::vector<double> rhs, lb, ub;
    int stat;
    double z;
  } cases[] = {
      {"bounds", {1, 2}, {}, "", {}, {1, 2}, {3, 5}, VNT_STAT_OPTIMAL, 5.0},
      {"emptyrow", {-1}, {{0}}, "L", {1}, {0}, {4}, VNT_STAT_OPTIMAL, -4.0},
      {"nothing", {}, {}, "", {}, {}, {}, 0, 0.0},
  };
  for (const Case &c : cases) {
    int st = 0;
    if (c.obj.empty())
      lp = VNTcreateprob(env, &st, c.name);  // a new problem holds nothing
    else
      build(c.name, 1, c.obj, c.a, c.sense, c.rhs, c.lb, c.ub);
    ASSERT_NE(lp, nullptr);
    for (const char *ext : {"lp", "mps", "sav"}) {
      SCOPED_TRACE(std::string(c.name) + "." + ext);
      const std::string p = path(std::string(c.name) + "." + ext);
      ASSERT_EQ(VNTwriteprob(env, lp, p.c_str(), nullptr), 0) << errors;
      ASSERT_EQ(read_back(p), 0) << errors << slurp(p);
      EXPECT_EQ(VNTgetnumcols(env, back), int(c.obj.size()));
      EXPECT_EQ(VNTgetnumrows(env, back), int(c.rhs.size()));
      if (c.obj.empty()) continue;
      double z = 0;
      ASSERT_EQ(VNTlpopt(env, back), 0);
      EXPECT_EQ(VNTgetstat(env, back), c.stat);
      ASSERT_EQ(VNTgetobjval(env, back, &z), 0);
      EXPECT_DOUBLE_EQ(z, c.z);
    }
    VNTfreeprob(env, &lp);
  }
}

TEST_F(RwWriteTest, PendingAdditionsAreWritten) {
  // A row and a coefficient still waiting in the addition cache belong to
  // the problem the writers put into the file.
  build("p", 1, {1, 1}, {{1, 0}, {0, 1}}, "LL", {4, 2}, {0, 0}, {kInf, kInf}, {"x", "y"}, {"r", "s"});
  const double rhs = 3.0, one = 1.0;
  const int r = 2, c = 0;
  ASSERT_EQ(VNTEcacheNewRows(env, lp, 1, &rhs, "G", nullptr, nullptr), 0);
  ASSERT_EQ(VNTEcacheNewNZsByNZ(env, lp, 1, &r, &c, &one), 0);
  ASSERT_EQ(VNTchgcoef(env, lp, 2, 1, 5.0), 0);
  for (const char *ext : {"lp", "mps"}) {
    SCOPED_TRACE(ext);
    std::string p1 = path(std::string("pend.") + ext);
    ASSERT_EQ(VNTwriteprob(env, lp, p1.c_str(), nullptr), 0) << errors;
    ASSERT_EQ(read_path(p1), 0) << errors << slurp(p1);
    ASSERT_EQ(m.nrows, 3);
    EXPECT_EQ(m.sense[2], 'G');
    EXPECT_EQ(m.rhs[2], 3.0);
    EXPECT_EQ(coef(2, 0), 1.0);
    EXPECT_EQ(coef(2, 1), 5.0);
  }
}

TEST_F(RwWriteTest, BoundListings) {
  // Columns a..f; b (index 1) has bounds, a range column Rgr follows f.
  const double rng[] = {5};
  build("l", 1, {1, 1, 1, 1, 1, 1}, {{1, 1, 1, 1, 1, 1}}, "R", {2}, {0, 1, 0, 0, 0, 0},
        {kInf, 5, kInf, kInf, kInf, kInf}, {"a", "b", "c", "d", "e", "ab"}, {"r"}, rng);
  std::string out;
  ASSERT_EQ(VNTaddfuncdest(env, env->resch, &out, capture), 0);
  struct Case {
    int mode;
    int first, last;
    const char *pattern;
    const char *text;
  } cases[] = {
      {1, 2, 4, nullptr, "All variables in the specified range are >= 0.\n"},
      {1, 0, 2, nullptr, " 1 <= b <= 5\nAll other variables in the specified range are >= 0.\n"},
      {1, 3, 3, nullptr, "The specified variable is >= 0.\n"},
      {1, 0, 1, nullptr, " 1 <= b <= 5\nAll other variables in the specified range are >= 0.\n"},
      {1, 1, 1, nullptr, " 1 <= b <= 5\n"},
      {1, 0, 6, "a*", "All matching variables are >= 0.\n"},
      {1, 0, 6, "?b", "The specified variable is >= 0.\n"},
      {1, 0, 6, "*b", " 1 <= b <= 5\nAll other matching variables are >= 0.\n"},
      {1, 0, 5, "z*", "There are no matching variables.\n"},
      {1, 0, 6, "Rg*", " 0 <= Rgr <= 5\n"},
      {2, 2, 4, nullptr, " All variables are >= 0.\n"},
      {2, 4, 4, nullptr, " The variable is >= 0.\n"},
      {2, 0, 3, nullptr, " 1 <= b <= 5\n All other variables are >= 0.\n"},
      {0, 0, 6, nullptr, " 1 <= b <= 5\n 0 <= Rgr <= 5\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.first) + ".." + std::to_string(c.last) + " " +
                 (c.pattern ? c.pattern : "-"));
    out.clear();
    ASSERT_EQ(rw_lp_write_bounds(env, lp, c.mode, env->resch, c.first, c.last, c.pattern), 0) << errors;
    EXPECT_EQ(out, c.text);
  }
  errors.clear();
  EXPECT_EQ(rw_lp_write_bounds(env, lp, 1, env->resch, 3, 7, nullptr), VNTERR_INDEX_RANGE);
  EXPECT_EQ(rw_lp_write_bounds(env, lp, 1, env->resch, 2, 1, nullptr), VNTERR_INDEX_RANGE);
  EXPECT_EQ(count(errors, "VANTO Error  1200"), 2) << errors;
}

TEST_F(RwWriteTest, LpNonFiniteObjectiveEndsTheBody) {
  build("n", 1, {1, std::numeric_limits<double>::infinity(), 1}, {{1, 1, 1}}, "L", {1}, {0, 0, 0}, {1, 1, 1},
        {"x", "y", "z"}, {"r"});
  std::string p = path("n.lp");
  EXPECT_EQ(VNTlpwrite(env, lp, p.c_str()), VNTERR_INVALID_NUMBER);
  EXPECT_EQ(slurp(p).substr(slurp(p).find("Minimize")), "Minimize\n obj: x + ? y\nEnd\n");
  EXPECT_NE(errors.find("1650"), std::string::npos) << errors;
}

TEST_F(RwWriteTest, FileErrors) {
  build("f", 1, {1}, {}, "", {}, {0}, {kInf}, {"x"});
  EXPECT_EQ(VNTlpwrite(env, lp, nullptr), VNTERR_NO_FILENAME);
  EXPECT_EQ(VNTmpswrite(env, lp, ""), VNTERR_NO_FILENAME);
  errors.clear();
  std::string bad = path("no/such/dir/f.mps");
  EXPECT_EQ(VNTmpswrite(env, lp, bad.c_str()), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(count(errors, "Could not open file '" + bad + "' for writing"), 1) << errors;
  double shift = 0;
  EXPECT_EQ(VNTdualwrite(env, lp, path("d.mps").c_str(), nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTlpwrite(env, nullptr, path("x.lp").c_str()), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTdualwrite(nullptr, lp, path("x.lp").c_str(), &shift), VNTERR_NO_ENVIRONMENT);
}

TEST_F(RwWriteTest, WriteKindChoice) {
  struct {
    const char *name, *type;
    char kind;
  } cases[] = {
      {"out.lp", nullptr, 'L'},   {"out.LP", nullptr, 'L'},   {"out.lp.gz", nullptr, 'L'}, {"out.rew", nullptr, 'm'},
      {"out.alp", nullptr, 'A'},  {"o.sav.bz2", nullptr, 'S'}, {"out.gz", nullptr, 0},     {"out", nullptr, 0},
      {"out.mpsx", nullptr, 0},   {"out.lp.z", nullptr, 0},    {"a.mps.Z", nullptr, 'M'},  {"x.lp", "MPSX", 0},
      {"x.lp", "rew", 'm'},       {"x.mps", "rlp", 'l'},       {"x.mps", "RMP", 'm'},
  };
  for (const auto &c : cases) EXPECT_EQ(rw_write_kind(c.name, c.type), c.kind) << c.name << " " << (c.type ? c.type : "");
  build("k", 1, {1}, {}, "", {}, {0}, {kInf}, {"x"});
  EXPECT_EQ(VNTwriteprob(env, lp, path("out.lp.z").c_str(), nullptr), VNTERR_BAD_FILETYPE);
  EXPECT_FALSE(std::filesystem::exists(path("out.lp.z")));
}

// ---- MPS writer ---------------------------------------------------------------

TEST_F(RwWriteTest, MpsNumberForms) {
  struct {
    int longform;
    double v;
    const char *text;
  } cases[] = {
      {1, 0.1, "0.1"},       {1, 1e20, "1e+20"},          {1, 1.5e-7, "1.5e-7"},  {1, 123456789012345678.0, "1.23456789012346e+17"},
      {1, -2.5, "-2.5"},     {0, 1e20, "1E+20"},          {0, 0.001, "0.001"},    {0, 0.0001, "1E-4"},
      {0, 99999999999.0, "99999999999"}, {0, 123456789012.0, "1.234568E+11"}, {0, -1.0 / 3, "-0.333333333"},
      {0, 2.0 / 3, "0.6666666667"},
  };
  for (const auto &c : cases) {
    char buf[RW_MPSNUM_SIZE];
    int w = c.longform ? 23 : 12;
    EXPECT_EQ(rw_mps_number(buf, c.longform, c.v), w) << c.text;
    std::string s(buf);
    EXPECT_EQ(s.substr(s.find_first_not_of(' ')), c.text);
  }
}

TEST_F(RwWriteTest, MpsGoldenShortFormWithPairs) {
  const double rng[] = {-5, 0, 5};
  build("demo", -1, {1, 2, 0, 0}, {{1, 1, 0, 0}, {1, -1, 0, 0}, {0, 3, 0, 0}}, "RLR", {10, -2.5, 1},
        {0, 0, 0, -kInf}, {40, kInf, kInf, kInf}, {"x", "y", "z", "w"}, {"c1", "c2", "c3"}, rng);
  set_types("CIIC");
  ASSERT_EQ(param_set_intval(env, VNT_PARAM_MPSLONGNUM, 0), 0);
  std::string p = path("demo.mps");
  ASSERT_EQ(VNTmpswrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(slurp(p),
            "* ENCODING=ISO-8859-1\n"
            "NAME          demo\n"
            "ROWS\n"
            " N  obj     \n"
            " L  c1      \n"
            " L  c2      \n"
            " G  c3      \n"
            "COLUMNS\n"
            "    x         obj                 -1   c1                   1\n"
            "    x         c2                   1\n"
            "    MARK0000  'MARKER'                 'INTORG'\n"
            "    y         obj                 -2   c1                   1\n"
            "    y         c2                  -1   c3                   3\n"
            "    z         obj                  0\n"
            "    MARK0001  'MARKER'                 'INTEND'\n"
            "    w         obj                  0\n"
            "RHS\n"
            "    rhs       c1                  10   c2                -2.5\n"
            "    rhs       c3                   1\n"
            "RANGES\n"
            "    rng       c1                   5   c3                   5\n"
            "BOUNDS\n"
            " UP bnd       x                   40\n"
            " LI bnd       y         0\n"
            " LI bnd       z         0\n"
            " FR bnd       w       \n"
            "ENDATA\n");
  EXPECT_EQ(warnings, "");
  // Maximisation came back as the negated minimisation; the rest is equal.
  ASSERT_EQ(read_path(p), 0);
  EXPECT_EQ(m.objsense, 1);
  EXPECT_EQ(m.obj[col("y")], -2);
  EXPECT_EQ(ctype(col("y")), 'I');
  EXPECT_EQ(m.ub[col("y")], kInf);
  EXPECT_EQ(m.sense[row("c1")], 'R');
  EXPECT_EQ(m.range[row("c1")], -5);
  EXPECT_EQ(m.range[row("c3")], 5);
  // A nine-character name widens every field and ends the pairs.
  VNTfreeprob(env, &lp);
  build("w", 1, {1}, {{2}}, "E", {3}, {0}, {kInf}, {"longname9"}, {"r"});
  ASSERT_EQ(VNTmpswrite(env, lp, p.c_str()), 0);
  EXPECT_NE(slurp(p).find("COLUMNS\n    longname9  obj                   1\n    longname9  r                     2\nRHS\n    rhs        r                     3\n"),
            std::string::npos)
      << slurp(p);
}

TEST_F(RwWriteTest, MpsDefaultNamesBoundsAndMarkers) {
  build("b", 1, {1, 1, 1, 1, 1, 1}, {{1, 1, 1, 1, 1, 1}}, "L", {1}, {-kInf, -kInf, 3, 0, 2, 0},
        {kInf, 5, 3, 4, kInf, 10});
  set_types("CCCCCS");
  std::string p = path("d.mps");
  ASSERT_EQ(VNTmpswrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(warnings,
            "Default column names x1, x2 ... being created.\n"
            "Default row    names c1, c2 ... being created.\n");
  std::string text = slurp(p);
  std::string bounds = text.substr(text.find("BOUNDS\n"));
  EXPECT_EQ(bounds,
            "BOUNDS\n"
            " FR bnd       x1      \n"
            " MI bnd       x2      \n"
            " UP bnd       x2                              5\n"
            " FX bnd       x3                              3\n"
            " UP bnd       x4                              4\n"
            " LO bnd       x5                              2\n"
            " SC bnd       x6                             10\n"
            " LO bnd       x6                              0\n"
            "ENDATA\n");
  // Markers wrap after MARK9998: a type pattern of many alternating columns.
  VNTfreeprob(env, &lp);
  const int n = 10002;
  std::vector<double> ones(n, 1.0), zeros(n, 0.0), infs(n, kInf);
  build("mk", 1, ones, {}, "", {}, zeros, infs);
  std::string types(n, 'C');
  for (int j = 0; j < n; j += 2) types[j] = 'I';
  set_types(types.c_str());
  ASSERT_EQ(VNTmpsrewrite(env, lp, p.c_str()), 0);
  text = slurp(p);
  EXPECT_EQ(count(text, "MARK9998  'MARKER'"), 1);
  EXPECT_EQ(count(text, "MARK9999"), 0);
  EXPECT_EQ(count(text, "MARK0000  'MARKER'                 'INTORG'"), 1);
  EXPECT_EQ(count(text, "MARK0000  'MARKER'                 'INTEND'"), 1);
}

// ---- MIP, QP and indicator sections from the reader's stores -----------------

TEST_F(RwWriteTest, SectionsOfStoresRoundTrip) {
  const char *lpfile =
      "\\ a model with every section\n"
      "Maximize\n"
      " profit: 3 x + 2 y - z + [ x ^2 + 4 x * y + 2 y ^2 ] / 2\n"
      "Subject To\n"
      " c1: x + y + z + s <= 10\n"
      " c2: x - y >= -2\n"
      " q1: x + [ x ^2 + y ^2 ] <= 20\n"
      " i1: b = 1 -> x + y <= 5\n"
      " i2: b = 0 -> z >= 1\n"
      "User Cuts\n"
      " u1: x + z <= 8\n"
      "Lazy Constraints\n"
      " l1: y + z <= 9\n"
      "Bounds\n"
      " 0 <= x <= 40\n"
      "      y >= 0\n"
      " s <= 12\n"
      "Binaries\n"
      " b\n"
      "Generals\n"
      " y\n"
      "Semi-Continuous\n"
      " s\n"
      "SOS\n"
      " s1: S1 :: x : 1 y : 2\n"
      " s2: S2 :: z : 1 s : 3\n"
      "End\n";
  ASSERT_EQ(read("all.lp", lpfile), 0) << errors;
  ASSERT_GT(m.nsos, 0);
  ASSERT_NE(m.indicators, nullptr);
  // Each round reads the file it starts from into a problem and writes it.
  std::string from = path("all.lp");
  for (const char *ext : {"lp", "mps"}) {
    SCOPED_TRACE(ext);
    filemodel first = m;
    m = filemodel{};
    // The first write may order the columns differently (a column without
    // matrix entries is named first in the objective); from then on the
    // files are fixed points.
    std::string p1 = path(std::string("w1.") + ext), p2 = path(std::string("w2.") + ext);
    std::string p3 = path(std::string("w3.") + ext);
    for (const std::string *in : {&from, &p1, &p2}) {
      ASSERT_EQ(read_back(*in), 0) << errors << slurp(*in);
      ASSERT_EQ(VNTchgprobname(env, back, "all"), 0);
      const std::string &out = in == &from ? p1 : in == &p1 ? p2 : p3;
      ASSERT_EQ(VNTwriteprob(env, back, out.c_str(), nullptr), 0) << errors;
    }
    EXPECT_EQ(slurp(p2), slurp(p3));
    // The indicator constraints keep their linear parts (the MPS writer takes
    // them column by column from the general-constraint table).
    struct Ind {
      const char *name;
      int comp;
      double rhs;
      char sense;
      std::map<std::string, double> terms;
    };
    const Ind inds[] = {{"i1", 0, 5, 'L', {{"x", 1}, {"y", 1}}}, {"i2", 1, 1, 'G', {{"z", 1}}}};
    for (const Ind &want : inds) {
      SCOPED_TRACE(want.name);
      int k = -1;
      ASSERT_EQ(VNTgetindconstrindex(env, back, want.name, &k), 0);
      int indvar = -1, comp = -1, nz = 0, surplus = 0;
      double rhs = 0;
      char sense = 0;
      int ind[8];
      double val[8];
      ASSERT_EQ(VNTgetindconstr(env, back, &indvar, &comp, &nz, &rhs, &sense, ind, val, 8, &surplus, k), 0);
      int b = -1;
      ASSERT_EQ(VNTgetcolindex(env, back, "b", &b), 0);
      EXPECT_EQ(indvar, b);
      EXPECT_EQ(comp, want.comp);
      EXPECT_EQ(rhs, want.rhs);
      EXPECT_EQ(sense, want.sense);
      std::map<std::string, double> got;
      for (int t = 0; t < nz; ++t) {
        char buf[64];
        char *name = nullptr;
        int sp = 0;
        ASSERT_EQ(VNTgetcolname(env, back, &name, buf, sizeof buf, &sp, ind[t], ind[t]), 0);
        got[name] += val[t];
      }
      EXPECT_EQ(got, want.terms);
    }
    ASSERT_EQ(read_path(p2), 0) << errors << slurp(p2);
    from = p2;
    EXPECT_EQ(m.ncols, first.ncols);
    EXPECT_EQ(m.nrows, first.nrows);
    EXPECT_EQ(m.nsos, first.nsos);
    EXPECT_EQ(m.qnz, first.qnz);
    ASSERT_NE(m.qconstrs, nullptr);
    EXPECT_EQ(m.qconstrs->count, first.qconstrs->count);
    EXPECT_EQ(m.indicators->nrows, first.indicators->nrows);
    EXPECT_EQ(m.usercuts->nrows, 1);
    EXPECT_EQ(m.lazycons->nrows, 1);
    EXPECT_EQ(ctype(col("b")), 'B');
    EXPECT_EQ(ctype(col("y")), 'I');
    EXPECT_EQ(ctype(col("s")), 'S');
    if (std::string(ext) == "lp") {
      EXPECT_EQ(m.objsense, -1);
      EXPECT_EQ(m.obj[col("x")], 3);
    } else {  // written as the equivalent minimisation
      EXPECT_EQ(m.objsense, 1);
      EXPECT_EQ(m.obj[col("x")], -3);
    }
    rw_model_free(&first);
  }
  std::string text = slurp(path("w1.mps"));
  for (const char *sec : {"USERCUTS\n", "LAZYCONS\n", "SOS\n S1 s1\n", "QMATRIX\n", "QCMATRIX   q1\n", "INDICATORS\n"})
    EXPECT_NE(text.find(sec), std::string::npos) << sec;
}

// ---- dual writer ----------------------------------------------------------------

TEST_F(RwWriteTest, DualOfSmallLp) {
  build("p", 1, {1, 2}, {{1, 1}}, "G", {1}, {0, 0}, {kInf, kInf}, {"x1", "x2"}, {"c1"});
  std::string p = path("d.mps");
  double shift = 99;
  ASSERT_EQ(VNTdualwrite(env, lp, p.c_str(), &shift), 0);
  EXPECT_EQ(shift, 0);
  EXPECT_EQ(slurp(p),
            "NAME          p.dual\n"
            "ROWS\n"
            " N  rhs     \n"
            " G  x1      \n"
            " G  x2      \n"
            "COLUMNS\n"
            "    c1        rhs                            -1\n"
            "    c1        x1                             -1\n"
            "    c1        x2                             -1\n"
            "RHS\n"
            "    obj       x1                             -1\n"
            "    obj       x2                             -2\n"
            "ENDATA\n");
  VNTfreeprob(env, &lp);
  // A fixed column moves into the objective and the shift; [1, 5] gives an
  // 'E' row with l and u columns, an equality row a free column.
  build("q", 1, {3, 1, 1}, {{1, 1, 2}, {0, 1, 1}}, "EL", {4, 6}, {2, 1, -kInf}, {2, 5, kInf}, {"f", "v", "w"},
        {"e", "l"});
  ASSERT_EQ(VNTdualwrite(env, lp, p.c_str(), &shift), 0);
  EXPECT_EQ(shift, -6);
  std::string text = slurp(p);
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "NAME          q.dual (objshift =  -6.0000000000e+00)\n");
  ASSERT_EQ(read_path(p), 0) << errors;
  ASSERT_EQ(m.nrows, 2);  // v and w
  EXPECT_EQ(m.sense[row("v")], 'E');
  EXPECT_EQ(m.sense[row("w")], 'E');
  EXPECT_EQ(m.rhs[row("v")], -1);
  EXPECT_EQ(m.rhs[row("w")], -1);
  ASSERT_EQ(m.ncols, 4);  // e, l, l2, u2
  EXPECT_EQ(m.obj[col("e")], 4 - 1 * 2);
  EXPECT_EQ(m.obj[col("l")], 6);
  EXPECT_EQ(m.lb[col("e")], -kInf);  // equality row: free
  EXPECT_EQ(m.lb[col("l")], 0);
  EXPECT_EQ(coef(row("v"), col("l2")), -1);
  EXPECT_EQ(m.obj[col("l2")], -1);
  EXPECT_EQ(coef(row("v"), col("u2")), 1);
  EXPECT_EQ(m.obj[col("u2")], 5);
  EXPECT_EQ(coef(row("w"), col("e")), 2);
  VNTfreeprob(env, &lp);
  build("i", 1, {1}, {}, "", {}, {0}, {1});
  set_types("I");
  EXPECT_EQ(VNTdualwrite(env, lp, path("m.mps").c_str(), &shift), VNTERR_NOT_FOR_MIP);
  EXPECT_FALSE(std::filesystem::exists(path("m.mps")));
}

// Every allocation of the writers can fail: the call returns 1001 (or an
// open failure of the stream) and leaves nothing behind; the run with no
// failure writes the whole file.
TEST_F(RwWriteTest, OutOfMemoryPaths) {
  const double rng[] = {3};
  build("o", 1, {1, 2}, {{1, 1}}, "R", {1}, {0, 1}, {4, 1}, {"x", "y"}, {"r"}, rng);
  set_types("CI");
  for (const char *ext : {"lp", "mps", "dual"}) {
    std::string p = path(std::string("o.") + ext);
    if (std::string(ext) == "dual") set_types("CC");  // the dual is for LPs
    int st = -1;
    for (int64_t k = 1; k < 200 && st != 0; ++k) {
      mem_test_fail_at(k);
      double shift = 0;
      if (std::string(ext) == "dual")
        st = VNTdualwrite(env, lp, p.c_str(), &shift);
      else
        st = VNTwriteprob(env, lp, p.c_str(), nullptr);
      mem_test_fail_at(0);
      EXPECT_TRUE(st == 0 || st == VNTERR_NO_MEMORY) << ext << " k=" << k << " st=" << st;
    }
    EXPECT_EQ(st, 0) << ext;
    EXPECT_NE(slurp(p).find(std::string(ext) == "lp" ? "\nEnd\n" : "\nENDATA\n"), std::string::npos) << ext;
  }
}
