// Basis files, vector files and the restart file: the writer forms, the
// reader's lenient and strict modes with their errors and warnings, round
// trips through files (also for problems without names), sign conventions.
#include "problem/prob_lp.h"
#include "base/mem.h"
#include "problem/prob_records.h"
#include "files/rw_base.h"
#include "rw_sol_test_env.h"

namespace {

// A valued line of a basis or vector file: the name padded to width, then
// the number right-justified in 23 characters.
std::string padded(const std::string &name, size_t width) { return name + std::string(width - name.size(), ' '); }
std::string num(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%23.15e", v);
  return b;
}

class RwBaseTest : public RwFilesTest {
 protected:
  const char *cols[3] = {"a", "b", "c"};
  const char *rows[2] = {"r1", "r2"};
  int cstat[3], rstat[2];
  double *cv = nullptr, *rv = nullptr;

  void TearDown() override {
    mem_free(&cv);
    mem_free(&rv);
    RwFilesTest::TearDown();
  }
  int read(const std::string &body, int mode = 'b', const char *senses = "LG") {
    clear_channels();
    mem_free(&cv);
    mem_free(&rv);
    std::string p = write("t.bas", body);
    return rw_read_basis(env, p.c_str(), 3, 2, cols, rows, cstat, rstat, &cv, &rv, senses, mode);
  }
};

TEST_F(RwBaseTest, SimplexFormAndRecordForm) {
  VNTLPptr lp = example();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  std::string p = path("e.bas");
  ASSERT_EQ(VNTmbasewrite(env, lp, p.c_str()), 0);
  EXPECT_EQ(slurp(p), "* ENCODING=ISO-8859-1\nNAME          example  Iterations " +
                          std::to_string(VNTgetitcnt(env, lp)) + "  Rows 1  Cols 2\n XU x1  c1\nENDATA\n");

  // Record form: statuses installed without a solve.
  VNTLPptr rec = fresh_copy(three_rows());
  const int cs[] = {1, 1, 2}, rs[] = {0, 1, 2};
  ASSERT_EQ(VNTcopybase(env, rec, cs, rs), 0);
  ASSERT_EQ(VNTmbasewrite(env, rec, p.c_str()), 0);
  EXPECT_EQ(slurp(p), "* ENCODING=ISO-8859-1\nNAME          copy\n XL a  r1\n XU b  r3\n UL c\nENDATA\n");
  // With start values: pairs carry the column value; BR/SR lines the row
  // values ('G' rows negated), SC lines the nonbasic columns.
  const double x[] = {1, 0.5, 3};
  ASSERT_EQ(VNTcopystart(env, rec, cs, rs, x, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(VNTmbasewrite(env, rec, p.c_str()), 0);
  std::string t = slurp(p);
  EXPECT_NE(t.find(" XL a  r1  " + num(1) + "\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" SR " + padded("r1", 5) + "  " + num(-0.5) + "\n"), std::string::npos) << t;  // 4 - 4.5
  EXPECT_NE(t.find(" BR " + padded("r2", 5) + "  " + num(1.5) + "\n"), std::string::npos) << t;   // 'G': -(1 - 2.5)
  EXPECT_NE(t.find(" SR " + padded("r3", 5) + "  " + num(2.5) + "\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" SC " + padded("c", 5) + "  " + num(3) + "\n"), std::string::npos) << t;

  // Wrong counts of basic variables write nothing after the encoding line.
  const int few[] = {0, 0, 0}, extra[] = {1, 1, 1};
  for (auto [c, msg] : {std::pair{few, "2 too few basic variable(s)"}, std::pair{extra, "1 extra basic variable(s)"}}) {
    ASSERT_EQ(VNTcopybase(env, rec, c, rs), 0);
    clear_channels();
    EXPECT_EQ(VNTmbasewrite(env, rec, p.c_str()), VNTERR_BAS_FILE_SIZE);
    EXPECT_EQ(slurp(p), "* ENCODING=ISO-8859-1\n");
    EXPECT_EQ(count(errors, msg), 1) << errors;
  }
  // No basis; no file name.
  EXPECT_EQ(VNTmbasewrite(env, three_rows(), p.c_str()), VNTERR_NO_BASIS);
  EXPECT_EQ(VNTmbasewrite(env, lp, ""), VNTERR_NO_FILENAME);
}

TEST_F(RwBaseTest, ReaderLines) {
  struct row {
    std::string body;
    int status;
    std::vector<int> cs, rs;
    std::string warning;
  } cases[] = {
      {"NAME\nENDATA\n", 0, {0, 0, 0}, {1, 1}, ""},
      {"NAME x\n xu a r1\n XL b  r2\n UL c\nENDATA\n", 0, {1, 1, 2}, {2, 0}, ""},
      {"name\n BS c\n LL a\n UL a\nENDATA\n", 0, {2, 0, 1}, {1, 1}, ""},
      // The field layout follows the indicator as written: "sc" reads two
      // names and no value.
      {"NAME\n sc a 1.5\nENDATA\n", 0, {0, 0, 0}, {1, 1}, "Line 2: Missing basic value.\n"},
      {"NAME\n XU zz r1\nENDATA\n", 0, {0, 0, 0}, {2, 1}, "Warning, line 2: 'zz' is not a variable.\n"},
      {"NAME\n BR nope 1\nENDATA\n", 0, {0, 0, 0}, {1, 1}, "Warning, line 2: 'nope' is not a row.\n"},
      // A file that ends before ENDATA is truncated: nothing is read.
      {"NAME\n XU a r1\n", -VNTERR_FILE_IO, {}, {}, ""},
      {" XU a r1\nENDATA\n", -1441, {}, {}, ""},
      {"NAME\n ZZ a\nENDATA\n", -1551, {}, {}, ""},
      {"NAME\n XU\nENDATA\n", -1553, {}, {}, ""},
      {"NAME\n XU a r1 1e99\nENDATA\n", -1435, {}, {}, ""},
      {"NAME\n SC a 1\nENDATA\n", 1550, {}, {}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(read(c.body), c.status) << errors;
    EXPECT_EQ(warnings, c.warning);
    // Errors of a line are printed with its number.
    if (c.status < 0) {
      EXPECT_EQ(count(errors, "Line "), 1) << errors;
    }
    if (c.status == 0) {
      EXPECT_EQ(std::vector<int>(cstat, cstat + 3), c.cs);
      EXPECT_EQ(std::vector<int>(rstat, rstat + 2), c.rs);
      EXPECT_EQ(cv, nullptr);
    }
  }
  EXPECT_EQ(read("NAME\n\n XU\nENDATA\n"), -VNTERR_FILE_ENTRIES);
  EXPECT_NE(errors.find("Line 3: Wrong number of entries"), std::string::npos) << errors;

  // Superbasic lines hand out values; a 'G' row's value is negated back.
  ASSERT_EQ(read("NAME\n XU b r1 2\n SC a 1.5\n BR r2 2.5\n SR r1 -1\nENDATA\n"), 0) << errors;
  ASSERT_NE(cv, nullptr);
  EXPECT_EQ(cstat[0], 3);
  EXPECT_EQ(cv[0], 1.5);
  EXPECT_EQ(cv[1], 2);
  EXPECT_EQ(rv[1], -2.5);
  EXPECT_EQ(rstat[1], 1);
  EXPECT_EQ(rstat[0], 3);
  EXPECT_EQ(rv[0], -1);
  // Without row senses (the network reader) superbasic lines are refused.
  std::string p = write("n.bas", "NAME\n SC a 1\nENDATA\n");
  EXPECT_EQ(rw_read_basis_file(env, p.c_str(), 3, 2, cols, rows, cstat, rstat), VNTERR_SBASE_ILLEGAL);
  // Superbasic indicators in lower or mixed case (read with two names) are
  // refused the same way.
  for (const char *ind : {"sc", "Br", "sR"}) {
    p = write("n.bas", std::string("NAME\n ") + ind + " r1 2 1\nENDATA\n");
    EXPECT_EQ(rw_read_basis_file(env, p.c_str(), 3, 2, cols, rows, cstat, rstat), VNTERR_SBASE_ILLEGAL) << ind;
  }

  // 25 unknown names: 20 warnings and the count of the rest.
  std::string many = "NAME\n";
  for (int k = 0; k < 25; ++k) many += " UL u" + std::to_string(k) + "\n";
  ASSERT_EQ(read(many + "ENDATA\n"), 0);
  EXPECT_EQ(count(warnings, "is not a variable"), 20);
  EXPECT_NE(warnings.find("5 warnings not printed.\n"), std::string::npos);
}

TEST_F(RwBaseTest, StrictMode) {
  const std::string head = "NAME          my model  Iterations 7  Rows 2  Cols 3\n";
  struct row {
    std::string body;
    int status;
  } cases[] = {
      {head + " XU a r1\n XL b r2\nENDATA\n", 0},  // a name with a blank
      {"NAME  m  Iterations 7  Rows 5  Cols 3\nENDATA\n", 9004},
      {"NAME  m  Iterations 7  Rows 2  Cols 99999999999\nENDATA\n", 1012},
      {head + " XU zz r1\nENDATA\n", 9005},
      {head + " XU a zz\nENDATA\n", 9005},
      {head + " XU a r1\n XL b r2\n BR zz 1\nENDATA\n", 9006},
      {head + " XU a r1\n XL b r2\n", 1552},
      {head + " XU a r1\n XL a r2\nENDATA\n", 1550},  // fewer basics than rows
  };
  for (const auto &c : cases) EXPECT_EQ(read(c.body, 'x'), c.status) << c.body << errors;
}

TEST_F(RwBaseTest, ReadCopyBaseAndUnnamedRoundTrip) {
  for (bool names : {true, false}) {
    SCOPED_TRACE(names);
    VNTLPptr lp = three_rows(names);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    std::string p = path("r.bas");
    clear_channels();
    ASSERT_EQ(VNTmbasewrite(env, lp, p.c_str()), 0);
    EXPECT_EQ(count(warnings, "Default variable names x1, x2 ... to be created.\n"), names ? 0 : 1);
    EXPECT_EQ(count(warnings, "Default row names c1, c2 ... to be created.\n"), names ? 0 : 1);
    VNTLPptr copy = fresh_copy(lp, names);
    ASSERT_EQ(VNTreadcopybase(env, copy, p.c_str()), 0) << errors;
    int c1[3], r1[3], c2[3], r2[3];
    ASSERT_EQ(VNTgetbase(env, lp, c1, r1), 0);
    ASSERT_EQ(VNTgetbase(env, copy, c2, r2), 0);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(c1[j], c2[j]) << j;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r1[i] == VNT_BASIC, r2[i] == VNT_BASIC) << i;
    ASSERT_EQ(VNTdualopt(env, copy), 0);
    EXPECT_EQ(VNTgetitcnt(env, copy), 0);
    double o1 = 0, o2 = 0;
    VNTgetobjval(env, lp, &o1);
    VNTgetobjval(env, copy, &o2);
    EXPECT_EQ(o1, o2);
  }
  // Superbasic values: nonbasic columns take their bound, infinite bounds
  // move to the finite one.
  VNTLPptr lp = three_rows();
  std::string p = write("v.bas", "NAME\n XL a r1 1\n XU b r2 1\n SC c 2\n BR r3 0\nENDATA\n");
  ASSERT_EQ(VNTreadcopybase(env, lp, p.c_str()), 0) << errors;
  ASSERT_NE(lp->basis->xstart, nullptr);
  EXPECT_EQ(lp->basis->xstart[2], 2);
  EXPECT_EQ(lp->basis->cstat[2], 3);
  // A problem with no rows and no columns reads nothing.
  int st = 0;
  VNTLPptr empty = VNTcreateprob(env, &st, "empty");
  probs.push_back(empty);
  EXPECT_EQ(VNTreadcopybase(env, empty, path("none.bas").c_str()), 0);
  clear_channels();
  EXPECT_EQ(VNTreadcopybase(env, lp, path("none").c_str()), VNTERR_FAIL_OPEN_READ);
  EXPECT_EQ(count(errors, "Could not open file"), 2) << errors;  // also with ".bas"
}

TEST_F(RwBaseTest, VectorFiles) {
  for (bool names : {true, false}) {
    SCOPED_TRACE(names);
    VNTLPptr lp = three_rows(names);  // a maximization: duals as the user gives them
    const double x[] = {1, 0.5, 2}, slack[] = {0.5, -1.5, -1.5}, dj[] = {0.25, 0, -2}, pi[] = {2, 0, -1};
    ASSERT_EQ(VNTcopystart(env, lp, nullptr, nullptr, x, slack, dj, pi), 0);
    std::string p = path("s.vec");
    ASSERT_EQ(VNTvecwrite(env, lp, p.c_str()), 0) << errors;
    std::string t = slurp(p);
    const std::string cname = names ? "a " : "x1", rname = names ? "r2" : "c2";
    EXPECT_EQ(t.substr(0, t.find('\n', t.find("NAME")) + 1), "* ENCODING=ISO-8859-1\nNAME          three\n");
    EXPECT_NE(t.find(" c  " + cname + "  " + num(1) + "  " + num(0.25) + "\n"), std::string::npos) << t;
    EXPECT_NE(t.find(" r  " + rname + "  " + num(-1.5) + "  " + num(0) + "\n"), std::string::npos) << t;
    EXPECT_NE(t.find(" r  " + padded(names ? "r1" : "c1", 2) + "  " + num(0.5) + "  " + num(2) + "\n"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.substr(t.size() - 7), "ENDATA\n");
    VNTLPptr copy = fresh_copy(lp, names);
    ASSERT_EQ(VNTreadcopyvec(env, copy, p.c_str()), 0) << errors;
    for (int j = 0; j < 3; ++j) {
      EXPECT_DOUBLE_EQ(copy->basis->xstart[j], lp->basis->xstart[j]);
      EXPECT_DOUBLE_EQ(copy->basis->djstart[j], lp->basis->djstart[j]);
      EXPECT_DOUBLE_EQ(copy->basis->slackstart[j], lp->basis->slackstart[j]);
      EXPECT_DOUBLE_EQ(copy->basis->pistart[j], lp->basis->pistart[j]);
    }
  }
  VNTLPptr lp = three_rows();
  // Values only: no duals installed, a warning.
  std::string p = write("one.vec", "NAME three\n C a 1\n R r1 2 7\n x q 1 1\nENDATA\n");
  clear_channels();
  ASSERT_EQ(VNTreadcopyvec(env, lp, p.c_str()), 0) << errors;
  EXPECT_EQ(warnings, "Warning, line 4: Unrecognized key 'x'.\nWarning: No dual values.\n");
  EXPECT_EQ(lp->basis->xstart[0], 1);
  EXPECT_EQ(lp->basis->pistart, nullptr);
  // Errors.
  EXPECT_EQ(VNTreadcopyvec(env, lp, write("bad.vec", "NAME\n c a\nENDATA\n").c_str()), VNTERR_FILE_ENTRIES);
  EXPECT_EQ(VNTreadcopyvec(env, lp, write("bad.vec", " c a 1 1\n").c_str()), VNTERR_NO_NAME_SECTION);
  // A file that ends before ENDATA is truncated.
  EXPECT_EQ(VNTreadcopyvec(env, lp, write("cut.vec", "NAME three\n C a 1\n").c_str()), VNTERR_FILE_IO);
  EXPECT_EQ(VNTreadcopyvec(env, lp, write("bad.vec", "NAME\n c a 1 z\nENDATA\n").c_str()), VNTERR_BAD_NUMBER);
  EXPECT_EQ(VNTreadcopyvec(env, lp, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTvecwrite(env, three_rows(), p.c_str()), VNTERR_NO_VECTOR_SOLN);
}

TEST_F(RwBaseTest, RestartFile) {
  struct row {
    const char *name, *file;
  } names[] = {
      {"model.lp.gz", "model.xxx"}, {"model", "model.xxx"},   {"dir.v1/model", "dir.v1/model.xxx"},
      {"a.b.c.BZ2", "a.b.xxx"},     {"x.mps.Z", "x.xxx"},     {"x.Gz", "x.xxx"},
      {"d\\m.lp", "d\\m.xxx"},      {"", ".xxx"},
  };
  for (const auto &n : names) EXPECT_EQ(rw_restart_file_name(n.name), n.file) << n.name;

  VNTLPptr lp = example();
  ASSERT_EQ(VNTdualopt(env, lp), 0);
  const std::string model = path("rs.lp");
  ASSERT_EQ(VNTchgprobname(env, lp, model.c_str()), 0);
  ASSERT_EQ(VNTmbasewrite(env, lp, path("rs.xxx").c_str()), 0);
  VNTLPptr copy = fresh_copy(lp);
  ASSERT_EQ(VNTchgprobname(env, copy, model.c_str()), 0);
  ASSERT_EQ(rw_load_restart_file(env, copy, 2), 0) << errors;
  EXPECT_EQ(results, "Load of restart from file succeeded.\n");
  EXPECT_EQ(copy->basis->cstat[0], 1);
  // The dual simplex refuses superbasic values; the primal takes them.
  write("rs.xxx", "NAME  rs  Iterations 1  Rows 1  Cols 2\n XU x1 c1 3\n SC x2 0.5\nENDATA\n");
  clear_channels();
  EXPECT_EQ(rw_load_restart_file(env, copy, 2), VNTERR_SBASE_ILLEGAL);
  EXPECT_EQ(results, "Load of restart from file failed.\n");
  clear_channels();
  EXPECT_EQ(rw_load_restart_file(env, copy, 1), 0) << errors;
  EXPECT_EQ(copy->basis->xstart[1], 0.5);
  // A missing file.
  ASSERT_EQ(VNTchgprobname(env, copy, path("none.lp").c_str()), 0);
  clear_channels();
  EXPECT_NE(rw_load_restart_file(env, copy, 1), 0);
  EXPECT_EQ(results, "Load of restart from file failed.\n");
}

}  // namespace
