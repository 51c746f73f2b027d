// Reading XML solution files: what the reader hands out, how entries are
// found, warnings and their cap, the errors with their lines, and
// VNTreadcopysol installing nothing from a faulty file.
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "rw_sol_test_env.h"
#include "files/rw_xml.h"

namespace {

const char *kHead = "<?xml version = \"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Passed to the reader as its base type, so the status of a read and the arrays it handed out stay
// together in one object.
struct readout : rw_solarrays {
  int status = 0;
};

class RwSolTest : public RwFilesTest {
 protected:
  const char *cols[3] = {"a", "b", "c"};
  const char *rows[2] = {"r1", "r2"};

  // Clears the message channels first, so warnings and errors hold only what this read reported.
  // With names false both name arrays are null and entries can be found by index alone. ncols and
  // nrows must not exceed the 3 and 2 names above while names are used.
  void read(readout &r, const std::string &body, bool names = true, int ncols = 3, int nrows = 2) {
    clear_channels();
    std::string p = write("t.sol", body);
    r.status = rw_read_sol_file(env, p.c_str(), ncols, nrows, names ? cols : nullptr, names ? rows : nullptr, &r);
  }
  static std::string doc(const std::string &vars, const std::string &cons = "") {
    return std::string(kHead) + "<VANTOSolution version=\"1.2\">\n <header problemName=\"t\"/>\n" +
           (cons.empty() ? "" : " <linearConstraints>\n" + cons + " </linearConstraints>\n") + " <variables>\n" +
           vars + " </variables>\n</VANTOSolution>\n";
  }
};

TEST_F(RwSolTest, EntriesByNameOrIndexAndWhatIsHandedOut) {
  readout r;
  read(r, doc("  <variable name=\"c\" index=\"0\" status=\"UL\" value=\"2.5\" reducedCost=\"-1\"/>\n"
              "  <variable index=\"0\" value=\"7\"/>\n",
              "  <constraint name=\"r2\" index=\"0\" slack=\"4\"/>\n"));
  ASSERT_EQ(r.status, 0) << errors;
  // By name when the problem has names: "c" is column 2, the index is not
  // used; the entry without a name is found by its index.
  EXPECT_EQ(r.x[2], 2.5);
  EXPECT_EQ(r.x[0], 7);
  EXPECT_EQ(r.x[1], 0);
  EXPECT_EQ(r.dj[2], -1);
  EXPECT_EQ(r.slack[1], 4);
  EXPECT_EQ(r.pi, nullptr);  // no "dual" attribute anywhere
  // One "status" anywhere gives both status arrays: -1 for listed entries
  // without status, 0 for entries not listed.
  ASSERT_NE(r.cstat, nullptr);
  ASSERT_NE(r.rstat, nullptr);
  EXPECT_EQ(r.cstat[2], 2);
  EXPECT_EQ(r.cstat[0], -1);
  EXPECT_EQ(r.cstat[1], 0);
  EXPECT_EQ(r.rstat[1], -1);
  EXPECT_EQ(warnings, "");

  // Without names the index is used.
  readout u;
  // The same kind of entry as above, but "c" no longer leads to column 2: index 1 decides. No
  // status and no slack occur in the file, so those arrays stay null instead of being filled with
  // zeros.
  read(u, doc("  <variable name=\"c\" index=\"1\" value=\"3\"/>\n"), false);
  ASSERT_EQ(u.status, 0);
  EXPECT_EQ(u.x[1], 3);
  EXPECT_EQ(u.cstat, nullptr);
  EXPECT_EQ(u.slack, nullptr);

  // An empty problem gets (empty) status arrays.
  readout e;
  read(e, std::string(kHead) + "<VANTOSolution/>\n", false, 0, 0);
  ASSERT_EQ(e.status, 0);
  EXPECT_NE(e.cstat, nullptr);
}

// The warnings tested here go with status 0: a questionable entry does not fail the read. The "zz"
// case carries the valid index 1 and still gets a warning, so an unknown name does not fall back
// to the index.
TEST_F(RwSolTest, WarningsAndTheirCap) {
  struct row {
    std::string body, warning;
  } cases[] = {
      {doc("  <variable name=\"zz\" index=\"1\" value=\"1\"/>\n"), "Warning, line 5: 'zz' is not a variable.\n"},
      {doc("", "  <constraint name=\"q\" slack=\"1\"/>\n"), "Warning, line 5: 'q' is not a constraint.\n"},
      {doc("  <variable index=\"3\" value=\"1\"/>\n"), "Warning, line 5: Variable index '3' out of range.\n"},
      {doc("", "  <constraint index=\"-1\"/>\n"), "Warning, line 5: Constraint index '-1' out of range.\n"},
      {doc("  <variable name=\"a\" value=\"1\"/>\n  <variable name=\"a\" value=\"2\"/>\n"),
       "Warning, line 6: repeated entry for 'a'.\n"},
      {doc("  <variable index=\"1\" value=\"1\"/>\n  <variable index=\"1\" value=\"2\"/>\n"),
       "Warning, line 6: repeated entry for index 1.\n"},
  };
  for (const auto &c : cases) {
    readout r;
    // The cases that identify their entry by name need the name arrays; the others are read
    // without them, so that their index is looked at.
    read(r, c.body, c.body.find("name=\"a\"") != std::string::npos || c.body.find("zz") != std::string::npos ||
                        c.body.find("\"q\"") != std::string::npos);
    EXPECT_EQ(r.status, 0) << c.body;
    EXPECT_EQ(warnings, c.warning) << c.body;
  }
  // The later of two entries wins.
  readout twice;
  read(twice, doc("  <variable name=\"a\" status=\"BS\" value=\"1\"/>\n  <variable name=\"a\" value=\"2\"/>\n"));
  EXPECT_EQ(twice.x[0], 2);
  // The later entry replaces the status too: "BS" from the first is gone, and -1 marks an entry
  // listed without status. The array exists because the first entry had one.
  EXPECT_EQ(twice.cstat[0], -1);

  // 25 unknown names: 20 printed, then the count of the rest.
  std::string vars;
  for (int k = 0; k < 25; ++k) vars += "  <variable name=\"u" + std::to_string(k) + "\" value=\"1\"/>\n";
  readout many;
  read(many, doc(vars));
  EXPECT_EQ(count(warnings, "is not a variable"), 20);
  // 25 unknown names less the 20 printed leave 5.
  EXPECT_NE(warnings.find("5 warnings not printed.\n"), std::string::npos);

  // Only the first solution is read.
  std::string two = std::string(kHead) + "<VANTOSolutions version=\"1.2\">\n" +
                    "<VANTOSolution><variables><variable index=\"0\" value=\"1\"/></variables></VANTOSolution>\n" +
                    "<VANTOSolution><variables><variable index=\"0\" value=\"9\"/></variables></VANTOSolution>\n" +
                    "</VANTOSolutions>\n";
  readout first;
  read(first, two, false);
  EXPECT_EQ(first.x[0], 1);
  EXPECT_EQ(warnings, "Warning: more than one solution read, only first one processed.\n");
}

// The reader returns errors in the file as negative codes, while the printed message shows the
// positive number. A status must match as a whole: "B" is refused although "BS" is valid. "1e99"
// would fit a double but is beyond the reader's exponent limit, hence 1435 and not 1434.
TEST_F(RwSolTest, ErrorsWithTheirLines) {
  struct row {
    std::string body;
    int status;
    std::string message;
  } cases[] = {
      {"", -1425, "XML parsing error at line 1: no element found"},
      {"Minimize\n obj: x\nEnd\n", -1425, "XML parsing error at line 1: syntax error"},
      {std::string(kHead) + "<VANTOSolution>\n <variables>\n  <variable index=\"0\"\n", -1425,
       "XML parsing error at line 4: "},
      {std::string(kHead) + "<VANTOSolution>\n</VANTOSolutions>\n", -1425, "XML parsing error at line 3: mismatched tag"},
      {doc("  <variable index=\"0\" value=\"1x\"/>\n"), -1434, "Line 5: Couldn't convert '1x' to a number"},
      {doc("  <variable index=\"zero\" value=\"1\"/>\n"), -1434, "Line 5: Couldn't convert 'zero' to a number"},
      {doc("  <variable index=\"0\" value=\"1e99\"/>\n"), -1435, "Line 5: Exponent '1e99' out of range"},
      {doc("  <variable index=\"0\" status=\"XX\"/>\n"), -1551, "Line 5: Unrecognized basis indicator 'XX'"},
      {doc("  <variable index=\"0\" status=\"B\"/>\n"), -1551, "Line 5: Unrecognized basis indicator 'B'"},
  };
  for (const auto &c : cases) {
    readout r;
    read(r, c.body, false);
    EXPECT_EQ(r.status, c.status) << c.body;
    // Searched as a part of the output, so the case of the unfinished tag fixes only the line and
    // not the parser's wording.
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(count(errors, "VANTO Error"), 1) << errors;
    // After a failure no array is handed out, not even one for entries read before the fault.
    EXPECT_TRUE(!r.x && !r.cstat && !r.rstat && !r.slack && !r.dj && !r.pi);
  }
  // The first error is the result; every faulty line is reported.
  readout r;
  read(r, doc("  <variable index=\"0\" status=\"XX\"/>\n  <variable index=\"1\" value=\"?\"/>\n"), false);
  EXPECT_EQ(r.status, -VNTERR_BAD_INDICATOR);
  EXPECT_EQ(count(errors, "VANTO Error"), 2);
  // Missing files and bad arguments.
  readout m;
  m.status = rw_read_sol_file(env, path("none").c_str(), 1, 1, nullptr, nullptr, &m);
  EXPECT_EQ(m.status, -VNTERR_FAIL_OPEN_READ);
  // This overload takes the six arrays one by one. Bad arguments come back as positive codes,
  // unlike the negative ones for a file that cannot be opened or read.
  EXPECT_EQ(rw_read_sol_file(env, nullptr, 1, 1, nullptr, nullptr, &m.cstat, &m.rstat, &m.x, &m.slack, &m.dj, &m.pi),
            VNTERR_NULL_POINTER);
  EXPECT_EQ(rw_read_sol_file(env, "x", -1, 1, nullptr, nullptr, &m.cstat, &m.rstat, &m.x, &m.slack, &m.dj, &m.pi),
            VNTERR_BAD_ARGUMENT);
}

TEST_F(RwSolTest, ReadCopySolInstallsAllOrNothing) {
  VNTLPptr lp = example();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::string p = path("s.sol");
  ASSERT_EQ(VNTsolwrite(env, lp, p.c_str()), 0);
  VNTLPptr copy = fresh_copy(lp);
  ASSERT_EQ(VNTreadcopysol(env, copy, p.c_str()), 0) << errors;
  int cstat[2], rstat[1];
  ASSERT_EQ(VNTgetbase(env, copy, cstat, rstat), 0);
  EXPECT_EQ(cstat[0], VNT_BASIC);
  EXPECT_EQ(cstat[1], VNT_AT_LOWER);
  EXPECT_EQ(rstat[0], VNT_AT_LOWER);
  ASSERT_NE(copy->basis->xstart, nullptr);
  EXPECT_EQ(copy->basis->xstart[0], 3);
  ASSERT_EQ(VNTdualopt(env, copy), 0);
  // Zero iterations show that the basis from the file was taken as the start and is already
  // optimal.
  EXPECT_EQ(VNTgetitcnt(env, copy), 0);

  // A faulty file leaves the installed start as it was.
  VNTLPptr other = fresh_copy(lp);
  const int cs[] = {1, 0}, rs[] = {0};
  ASSERT_EQ(VNTcopybase(env, other, cs, rs), 0);
  // Kept to compare the pointer later: a failed read must not even replace the basis object with
  // an equal one.
  const lpbasis *before = other->basis;
  // The first entry is valid and the second is not. Installing entries as they are read would
  // leave x1 with status 2 and a start value of 4; the checks below expect status 1 and no start
  // values.
  std::string bad = write("bad.sol", doc("  <variable name=\"x1\" status=\"UL\" value=\"4\"/>\n"
                                         "  <variable name=\"x2\" value=\"oops\"/>\n"));
  clear_channels();
  // The API call returns the positive code where the reader itself gives a negative one, and the
  // message is still printed just once.
  EXPECT_EQ(VNTreadcopysol(env, other, bad.c_str()), VNTERR_BAD_NUMBER);
  EXPECT_EQ(count(errors, "VANTO Error"), 1) << errors;
  EXPECT_EQ(other->basis, before);
  EXPECT_EQ(other->basis->xstart, nullptr);
  int c2[2], r2[1];
  ASSERT_EQ(VNTgetbase(env, other, c2, r2), 0);
  EXPECT_EQ(c2[0], 1);
  // A file without any entry has nothing to install.
  std::string empty = write("empty.sol", std::string(kHead) + "<VANTOSolution/>\n");
  EXPECT_EQ(VNTreadcopysol(env, other, empty.c_str()), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTreadcopysol(env, other, path("missing").c_str()), VNTERR_FAIL_OPEN_READ);
}

}  // namespace
