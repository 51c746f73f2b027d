// XML solution files: the document layout byte for byte, the header and
// quality attributes, escaping, number text, write levels and the errors of
// the writers.
#include <cmath>

#include "regex_testutil.h"
#include "rw_sol_test_env.h"
#include "files/rw_xml.h"
#include "base/util.h"

namespace {

class RwXmlTest : public RwFilesTest {
 protected:
  // Writes the current solution and returns the file.
  std::string solfile(VNTLPptr lp, const char *name = "s.sol") {
    std::string p = path(name);
    EXPECT_EQ(VNTsolwrite(env, lp, p.c_str()), 0) << errors;
    return slurp(p);
  }
  // The lines of a text.
  static std::vector<std::string> lines(const std::string &t) {
    std::vector<std::string> out;
    std::istringstream in(t);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

TEST_F(RwXmlTest, SolvedLpLayoutByteForByte) {
  VNTLPptr lp = example();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  int it = VNTgetitcnt(env, lp);
  std::string text = solfile(lp);
  // The quality element: its attributes in the order of the simplex case,
  // one per line; the measures of an optimal basic solution are near zero.
  std::vector<std::string> qm;
  ASSERT_TRUE(test_regex(" <quality\n((?:   [A-Za-z]+=\"[^\"]*\"\n)*   [A-Za-z]+=\"[^\"]*\"/>\n)").search(text, &qm))
      << text;
  std::string quality = qm[0];
  std::vector<std::string> names;
  const test_regex attr("   ([A-Za-z]+)=\"([^\"]*)\"");
  for (const std::vector<std::string> &i : attr.all(quality)) {
    const std::string name = i[1];
    names.push_back(name);
    if (name.rfind("maxPrimal", 0) == 0 || name.rfind("maxDual", 0) == 0) {
      EXPECT_LE(std::stod(i[2]), 1e-9) << name;
    }
  }
  const std::vector<std::string> want = {"epRHS",     "epOpt",     "maxPrimalInfeas", "maxDualInfeas",
                                         "maxPrimalResidual", "maxDualResidual", "maxX", "maxPi",
                                         "maxSlack",  "maxRedCost", "kappa"};
  // kappa is written when the final factor is still held.
  std::vector<std::string> cut(want.begin(), want.end() - (names.size() == want.size() ? 0 : 1));
  EXPECT_EQ(names, cut);
  EXPECT_NE(quality.find("   epRHS=\"1e-06\"\n   epOpt=\"1e-06\"\n"), std::string::npos);
  EXPECT_NE(quality.find("   maxX=\"3\"\n"), std::string::npos);
  // (The first place of the matched text is where the search matched: a
  // match earlier in the text would have been found first.)
  const size_t at = text.find(quality);
  std::string rest = text.substr(0, at) + text.substr(at + quality.size());
  const std::string expected =
      "<?xml version = \"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<VANTOSolution version=\"1.2\">\n"
      " <header\n"
      "   problemName=\"example\"\n"
      "   objectiveValue=\"3\"\n"
      "   solutionTypeValue=\"1\"\n"
      "   solutionTypeString=\"basic\"\n"
      "   solutionStatusValue=\"1\"\n"
      "   solutionStatusString=\"optimal\"\n"
      "   solutionMethodString=\"dual\"\n"
      "   primalFeasible=\"1\"\n"
      "   dualFeasible=\"1\"\n"
      "   simplexIterations=\"" +
      std::to_string(it) +
      "\"\n"
      "   writeLevel=\"1\"/>\n"
      " <linearConstraints>\n"
      "  <constraint name=\"c1\" index=\"0\" status=\"LL\" slack=\"0\" dual=\"1\"/>\n"
      " </linearConstraints>\n"
      " <variables>\n"
      "  <variable name=\"x1\" index=\"0\" status=\"BS\" value=\"3\" reducedCost=\"0\"/>\n"
      "  <variable name=\"x2\" index=\"1\" status=\"LL\" value=\"0\" reducedCost=\"2\"/>\n"
      " </variables>\n"
      "</VANTOSolution>\n";
  EXPECT_EQ(rest, expected);

  // The pool forms on a continuous problem: -1 is the current solution, the
  // "all" form wraps it in a "VANTOSolutions" root one level deeper.
  std::string p = path("pool.sol");
  ASSERT_EQ(VNTsolwritesolnpool(env, lp, -1, p.c_str()), 0);
  EXPECT_EQ(slurp(p), text);
  ASSERT_EQ(VNTsolwritesolnpoolall(env, lp, p.c_str()), 0);
  std::string all = slurp(p);
  EXPECT_EQ(count(all, "<VANTOSolution version"), 1);
  EXPECT_EQ(all.find("<VANTOSolutions version=\"1.2\">\n <VANTOSolution version=\"1.2\">\n  <header\n    problemName"),
            all.find('\n') + 1);
  EXPECT_EQ(all.substr(all.size() - 36), " </VANTOSolution>\n</VANTOSolutions>\n");
}

TEST_F(RwXmlTest, UnnamedProblemAndNameFunctions) {
  VNTLPptr lp = example(false);
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::string text = solfile(lp);
  EXPECT_EQ(count(text, "name="), 0);
  EXPECT_NE(text.find("  <variable index=\"1\" status=\"LL\" value=\"0\" reducedCost=\"2\"/>\n"), std::string::npos);
  EXPECT_NE(text.find("  <constraint index=\"0\" status=\"LL\" slack=\"0\" dual=\"1\"/>\n"), std::string::npos);
  // A name function of the environment names the columns in the file; the
  // unnamed problem reads the entries back by index.
  env->namedata = nullptr;
  env->namefuncs[NAME_COL] = [](void *, int64_t index, char *buf) -> const char * {
    std::snprintf(buf, 17, "col_%lld", (long long)index);
    return buf;
  };
  text = solfile(lp);
  EXPECT_NE(text.find("  <variable name=\"col_1\" index=\"1\""), std::string::npos);
  EXPECT_EQ(count(text, "<constraint name="), 0);
  VNTLPptr copy = fresh_copy(lp, false);
  ASSERT_EQ(VNTreadcopysol(env, copy, path("s.sol").c_str()), 0) << errors;
  int cstat[2], rstat[1];
  ASSERT_EQ(VNTgetbase(env, copy, cstat, rstat), 0);
  EXPECT_EQ(cstat[0], VNT_BASIC);
  EXPECT_EQ(cstat[1], VNT_AT_LOWER);
  EXPECT_EQ(warnings, "");
  env->namefuncs[NAME_COL] = nullptr;
}

TEST_F(RwXmlTest, EscapingNeverCutsCharacters) {
  xmlwriter w;
  struct row {
    std::string in, out;
  } cases[] = {
      {"a&b<c>d'e\"f", "a&amp;b&lt;c&gt;d&apos;e&quot;f"},
      {"tab\there\nline\rcr", "tab&#9;here&#10;line&#13;cr"},
      {std::string("bell\x07") + "x", "bell?x"},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(rw_xml_escape(&w, c.in.c_str()), c.out) << c.in;
  // Long names: cut once 255 bytes were produced, at a character boundary.
  std::string plain(300, 'n');
  EXPECT_EQ(std::string(rw_xml_escape(&w, plain.c_str())), std::string(255, 'n'));
  std::string amp = std::string(254, 'a') + "&zzz";
  EXPECT_EQ(std::string(rw_xml_escape(&w, amp.c_str())), std::string(254, 'a') + "&amp;");
  // "\xc3\xa9" (e acute) at bytes 254-255 and a 4-byte character at 253.
  std::string two = std::string(254, 'a') + "\xc3\xa9" + "tail";
  EXPECT_EQ(std::string(rw_xml_escape(&w, two.c_str())), std::string(254, 'a') + "\xc3\xa9");
  std::string four = std::string(253, 'a') + "\xf0\x9f\x98\x80" + "tail";
  EXPECT_EQ(std::string(rw_xml_escape(&w, four.c_str())), std::string(253, 'a') + "\xf0\x9f\x98\x80");

  // In a file: the problem and column names escaped; the file reads back.
  VNTLPptr lp = make_lp("p&<q>", 1, {1}, {0}, {1}, {{1}}, "L", {1}, {"x\"y'"}, {"r<1>"});
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::string text = solfile(lp);
  EXPECT_NE(text.find("problemName=\"p&amp;&lt;q&gt;\""), std::string::npos);
  EXPECT_NE(text.find("<variable name=\"x&quot;y&apos;\""), std::string::npos);
  EXPECT_NE(text.find("<constraint name=\"r&lt;1&gt;\""), std::string::npos);
  ASSERT_EQ(VNTreadcopysol(env, lp, path("s.sol").c_str()), 0) << errors;
  EXPECT_EQ(warnings, "");
}

TEST_F(RwXmlTest, NumberTextAndNonFiniteValues) {
  VNTLPptr lp = make_lp("nums", 1, {0, 0, 0, 0, 0, 0, 0}, std::vector<double>(7, -1e20), std::vector<double>(7, 1e20),
                        {{1, 0, 0, 0, 0, 0, 0}}, "L", {0});
  const double x[] = {1e20, 0.1, 0.00001, 100000000000000.0, 1e15, 123456789012345678.0, -2.5e-7};
  std::string p = path("v.sol");
  ASSERT_EQ(rw_write_solution_values(env, lp, p.c_str(), x), 0);
  std::string t = slurp(p);
  for (const char *v : {"1e+20", "0.1", "1e-05", "100000000000000", "1e+15", "1.23456789012346e+17", "-2.5e-07"})
    EXPECT_NE(t.find(std::string("value=\"") + v + "\""), std::string::npos) << v;
  // Values of a continuous problem carry no solution information; the
  // slack is computed from the values.
  EXPECT_NE(t.find("   solutionTypeValue=\"0\"\n   solutionTypeString=\"unknown\"\n   solutionStatusValue=\"0\"\n"
                   "   solutionStatusString=\"Unknown status value\"\n   solutionMethodString=\"unknown\"\n"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("slack=\"-1e+20\""), std::string::npos);
  EXPECT_EQ(t.find("objectiveValue"), std::string::npos);

  // A value that is not finite is written as text, the file is complete,
  // and closing reports 1650.
  const double bad[] = {INFINITY, -INFINITY, NAN, 0, 0, 0, 0};
  ASSERT_EQ(rw_write_solution_values(env, lp, p.c_str(), bad), VNTERR_INVALID_NUMBER);
  t = slurp(p);
  EXPECT_NE(t.find("value=\"Infinity\""), std::string::npos);
  EXPECT_NE(t.find("value=\"-Infinity\""), std::string::npos);
  EXPECT_NE(t.find("value=\"NaN\""), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 17), "</VANTOSolution>\n");
}

TEST_F(RwXmlTest, WriteLevels) {
  // max 2a + 3b + c: rows r1 and r3 carry duals, r2 (a + 3b >= 1) is basic.
  VNTLPptr lp = three_rows();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::vector<double> x(3), pi(3);
  ASSERT_EQ(VNTsolution(env, lp, nullptr, nullptr, x.data(), pi.data(), nullptr, nullptr), 0);
  struct row {
    int level;
    bool rows, vars;
  } cases[] = {{0, true, true}, {1, true, true}, {2, false, false}, {3, true, true}, {4, false, false}};
  for (const auto &c : cases) {
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_WRITELEVEL, c.level), 0);
    std::string t = solfile(lp);
    SCOPED_TRACE(c.level);
    EXPECT_NE(t.find("writeLevel=\"" + std::to_string(c.level ? c.level : 1) + "\"/>"), std::string::npos);
    EXPECT_EQ(t.find("<linearConstraints>") != std::string::npos, c.rows);
    // Level 2 and 4 write discrete columns only: a problem without column
    // types writes no list.
    EXPECT_EQ(t.find("<variables>") != std::string::npos, c.vars);
    if (c.level == 3) {
      int nzrows = 0, nzcols = 0;
      for (int i = 0; i < 3; ++i) nzrows += std::fabs(pi[size_t(i)]) >= 0x1p-52;
      for (int j = 0; j < 3; ++j) nzcols += std::fabs(x[size_t(j)]) > 0x1p-52;
      EXPECT_EQ(count(t, "<constraint "), nzrows);
      EXPECT_EQ(count(t, "<variable "), nzcols);
      EXPECT_LT(nzrows, 3);
    } else if (c.rows) {
      EXPECT_EQ(count(t, "<constraint "), 3);
      EXPECT_EQ(count(t, "<variable "), 3);
    }
  }
  // A primal-only view (values given) at level 3 writes no constraint list.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_WRITELEVEL, 3), 0);
  std::string p = path("v.sol");
  ASSERT_EQ(rw_write_solution_values(env, lp, p.c_str(), x.data()), 0);
  EXPECT_EQ(slurp(p).find("<linearConstraints>"), std::string::npos);
}

TEST_F(RwXmlTest, WriterErrors) {
  VNTLPptr lp = example();
  std::string p = path("e.sol");
  // No solution.
  EXPECT_EQ(VNTsolwrite(env, lp, p.c_str()), VNTERR_NO_SOLN);
  EXPECT_EQ(VNTsolwritesolnpoolall(env, lp, p.c_str()), VNTERR_NO_SOLN);
  EXPECT_FALSE(std::filesystem::exists(p));
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  clear_channels();
  EXPECT_EQ(VNTsolwrite(env, lp, nullptr), VNTERR_NO_FILENAME);
  EXPECT_EQ(VNTsolwrite(env, lp, ""), VNTERR_NO_FILENAME);
  std::string bad = path("no/such/dir/x.sol");
  EXPECT_EQ(VNTsolwrite(env, lp, bad.c_str()), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(count(errors, "Could not open file '" + bad + "' for writing"), 1) << errors;
  // Pool indices: below -1 fails before any handle check; no pool
  // solutions exist for a continuous problem.
  EXPECT_EQ(VNTsolwritesolnpool(nullptr, nullptr, -2, p.c_str()), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTsolwritesolnpool(env, lp, 0, p.c_str()), VNTERR_INDEX_RANGE);
  EXPECT_EQ(VNTsolwrite(nullptr, lp, p.c_str()), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTsolwrite(env, nullptr, p.c_str()), VNTERR_NO_PROBLEM);
  // The incumbent-file writer needs no solution when values are given.
  VNTLPptr fresh = example();
  const double x[] = {1, 2};
  EXPECT_EQ(rw_write_solution_values(env, fresh, p.c_str(), nullptr), VNTERR_NO_SOLN);
  EXPECT_EQ(rw_write_solution_values(env, fresh, p.c_str(), x), 0);
  // A compressed name is written compressed and reads back.
  std::string gz = path("s.sol.gz");
  ASSERT_EQ(VNTsolwrite(env, lp, gz.c_str()), 0);
  EXPECT_EQ(slurp(gz).substr(0, 2), "\x1f\x8b");
  EXPECT_EQ(VNTreadcopysol(env, fresh, gz.c_str()), 0) << errors;
}

}  // namespace
