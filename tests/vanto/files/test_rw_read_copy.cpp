// VNTreadcopyprob: a model file replaces the problem's data, types, SOS,
// cuts, indicators and quadratic parts, and names the problem.
#include "problem/prob_lp.h"
#include "base/util_nameset.h"
#include "rw_test_env.h"
#include "files/rw_stores.h"
#include "files/rw_toolkit.h"
#include "base/io_textstream.h"

#include <fstream>
#include <functional>
#include <iterator>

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
            VNTERR_NEGATIVE_SURPLUS);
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
  EXPECT_EQ(VNTreadcopyprob(env, lp, bad.c_str(), nullptr), VNTERR_ROW_UNKNOWN);
  EXPECT_EQ(errors, "VANTO Error  1448: Line 6: 'zz' is not a row name.\n");
  EXPECT_EQ(lp->lpdata->ncols, 3);
  EXPECT_EQ(std::string(lp->lpdata->name), p);
  EXPECT_NE(rw_prob_sos(lp), nullptr);
  // A file that reads, whose linear data fit and whose SOS set does not
  // (two members of one weight).
  write("ties.lp", "min\n obj: x + y\nst\n c1: x + y >= 1\nsos\n s1: S1:: x:1 y:1\nend\n");
  struct Case {
    const char *file;
    const char *type;
    int status;
  } cases[] = {{nullptr, nullptr, 1004}, {"missing.lp", nullptr, 1423}, {"model.lp", "X", 1424},
               {"model.lp", "NET", 1537},  {"model.lp", "MPS", 1441},  {"ties.lp", nullptr, 3010}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.status);
    std::string f = c.file ? path(c.file) : "";
    EXPECT_EQ(VNTreadcopyprob(env, lp, c.file ? f.c_str() : nullptr, c.type), c.status);
    EXPECT_EQ(lp->lpdata->ncols, 3);
  }
  EXPECT_EQ(VNTreadcopyprob(env, nullptr, p.c_str(), nullptr), VNTERR_NO_PROBLEM);
  EXPECT_EQ(VNTreadcopyprob(nullptr, lp, p.c_str(), nullptr), VNTERR_NO_ENVIRONMENT);
}

// Every allocation of a read failing in turn, for each road a file takes
// into the problem (the text readers and the stores, a SAV file loaded
// section by section, a network file copied as its LP form): the read
// reports the shortage and the problem keeps the model it held, with its
// MIP start and its solution, whatever step failed.
TEST_F(RwReadCopy, OutOfMemory) {
  const std::string p = write("model.lp", k_lp);
  ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), 0) << errors;
  const std::string sav = path("model.sav");
  ASSERT_EQ(VNTwriteprob(env, lp, sav.c_str(), nullptr), 0) << errors;
  const std::string net = write("flow.min", "p min 2 1\nn 1 1\nn 2 -1\na 1 2 0 4 3\n");
  // The model held: min -x, x <= 2, x integer in [0, 5], started at 1 and
  // solved.
  const std::string q = write("plain.mps",
                              "NAME\nROWS\n N o\n L c\nCOLUMNS\n    m 'MARKER' 'INTORG'\n    x o -1 c 1\n"
                              "    m 'MARKER' 'INTEND'\nRHS\n    R c 2\nBOUNDS\n UP B x 5\nENDATA\n");
  int starts = 0;
  const auto load_plain = [&] {
    ASSERT_EQ(VNTreadcopyprob(env, lp, q.c_str(), nullptr), 0) << errors;
    const int beg = 0, col = 0, effort = VNT_MIPSTART_AUTO;
    const double one = 1;
    ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 1, &beg, &col, &one, &effort, nullptr), 0) << errors;
    ASSERT_EQ(VNTmipopt(env, lp), 0) << errors;
    starts = VNTgetnummipstarts(env, lp);  // the search's solution joins them
  };
  for (const std::string &file : {p, sav, net}) {
    SCOPED_TRACE(file);
    load_plain();
    int k = 1;
    for (; k < 5000; k++) {
      mem_test_fail_at(k);
      const int st = VNTreadcopyprob(env, lp, file.c_str(), nullptr);
      const int64_t used = mem_test_alloc_count();
      mem_test_fail_at(0);
      if (used < k) {
        EXPECT_EQ(st, 0) << errors;
        break;
      }
      if (!st) {  // a shortage the read found its way round
        load_plain();
        continue;
      }
      SCOPED_TRACE(k);
      EXPECT_EQ(st, VNTERR_NO_MEMORY);
      const lpdata *d = lp->lpdata;
      EXPECT_EQ(d->ncols, 1);
      EXPECT_EQ(d->nrows, 1);
      EXPECT_EQ(d->rhs[0], 2.0);
      EXPECT_STREQ(d->colname[0], "x");
      EXPECT_EQ(std::string(d->name), q);
      EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_MILP);
      EXPECT_EQ(rw_prob_sos(lp), nullptr);
      EXPECT_EQ(rw_prob_qp(lp), nullptr);
      EXPECT_EQ(VNTgetnumindconstrs(env, lp), 0);
      EXPECT_EQ(VNTgetnummipstarts(env, lp), starts);
      EXPECT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
      double z = 0;
      EXPECT_EQ(VNTgetobjval(env, lp, &z), 0);
      EXPECT_EQ(z, -2.0);
      if (::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(k, 50);
  }
  ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), 0);
  EXPECT_EQ(lp->lpdata->ncols, 3);
}

// Default names made after the whole model is replaced (by a read or by a
// copy with names) number on from the new model's names, not from the
// running number of the names it replaced: a new column or row never takes
// a name the model already has (a written file would merge the two).
TEST_F(RwReadCopy, DefaultNamesNumberOnFromTheNewModel) {
  const std::string p = write("five.lp", "min\n obj: x1 + x2 + x3 + x4 + x5\nst\n c1: x1 + x4 + x5 >= 1\nend\n");
  char *cn[5] = {const_cast<char *>("x1"), const_cast<char *>("x2"), const_cast<char *>("x3"),
                 const_cast<char *>("x4"), const_cast<char *>("x5")};
  char *rn[1] = {const_cast<char *>("c1")};
  const double obj[5] = {1, 1, 1, 1, 1}, lb[5] = {}, ub[5] = {1, 1, 1, 1, 1}, val[3] = {1, 1, 1}, rhs[1] = {1};
  const int beg[5] = {0, 1, 1, 1, 2}, cnt[5] = {1, 0, 0, 1, 1}, ind[3] = {0, 0, 0};
  const char sense[1] = {'G'};
  const std::function<int()> replace[] = {
      [&] { return VNTreadcopyprob(env, lp, p.c_str(), nullptr); },
      [&] {
        return VNTcopylpwnames(env, lp, 5, 1, 1, obj, rhs, sense, beg, cnt, ind, val, lb, ub, nullptr, cn,
                               rn);
      }};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    VNTfreeprob(env, &lp);
    int st = 0;
    lp = VNTcreateprob(env, &st, "start");
    ASSERT_NE(lp, nullptr);
    // A named problem whose later columns and rows got default names.
    char *a[1] = {const_cast<char *>("a")};
    ASSERT_EQ(VNTnewcols(env, lp, 1, obj, nullptr, nullptr, nullptr, a), 0);
    ASSERT_EQ(VNTnewcols(env, lp, 2, obj, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(VNTnewrows(env, lp, 1, nullptr, nullptr, nullptr, a), 0);
    ASSERT_EQ(VNTnewrows(env, lp, 1, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    ASSERT_EQ(replace[k](), 0) << errors;
    ASSERT_EQ(VNTnewcols(env, lp, 1, obj, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(VNTnewrows(env, lp, 1, nullptr, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(VNTcompletelp(env, lp), 0);
    const lpdata *d = lp->lpdata;
    ASSERT_EQ(d->ncols, 6);
    ASSERT_EQ(d->nrows, 2);
    EXPECT_STREQ(d->colname[5], "x6");
    EXPECT_STREQ(d->rowname[1], "c2");
  }
}

// A model file that ends before its end marker, or whose compressed data is
// damaged, is a read error naming the file (and the line where the text
// ends); the problem keeps what it held.
TEST_F(RwReadCopy, TruncatedAndDamagedFilesLoadNothing) {
  const std::string p = write("model.lp", k_lp);
  ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), 0) << errors;
  // The same model in each format, written by the library.
  for (const char *ext : {"mps", "lp.gz", "mps.bz2"})
    ASSERT_EQ(VNTwriteprob(env, lp, path(std::string("whole.") + ext).c_str(), nullptr), 0) << ext;
  auto bytes = [&](const std::string &name) {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string mps = bytes("whole.mps"), gz = bytes("whole.lp.gz"), bz = bytes("whole.mps.bz2");
  std::string flipped = bz;
  flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
  const std::string lptext = k_lp;
  struct Case {
    const char *what, *file;
    std::string text;
    const char *message;  // in the errors, after the file's name
  } cases[] = {
      {"LP without its last line", "cut.lp", lptext.substr(0, lptext.rfind("end")), "' ends before its 'End' line"},
      {"LP cut in a row", "cut.lp", lptext.substr(0, lptext.find("c1: x +")), "' ends before its 'End' line"},
      {"MPS cut in its columns", "cut.mps", mps.substr(0, mps.find("RHS")), "' ends before its 'ENDATA' line"},
      {"gzip stream cut short", "cut.lp.gz", gz.substr(0, gz.size() / 2), "' could not be read after line"},
      {"gzip stream with data after it", "tail.lp.gz", gz + "garbage\n", "' could not be read after line"},
      {"bzip2 stream with a damaged block", "crc.mps.bz2", flipped, "' could not be read after line"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string f = write(c.file, c.text);
    errors.clear();
    EXPECT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), VNTERR_FILE_IO);
    EXPECT_NE(errors.find("File '" + f + c.message), std::string::npos) << errors;
    // Nothing of the file is loaded.
    EXPECT_EQ(VNTgetnumcols(env, lp), 3);
    EXPECT_EQ(std::string(lp->lpdata->name), p);
  }
  // The whole files read.
  for (const char *f : {"whole.mps", "whole.lp.gz", "whole.mps.bz2"}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(VNTreadcopyprob(env, lp, path(f).c_str(), nullptr), 0) << errors;
    EXPECT_EQ(VNTgetnumcols(env, lp), 3);
  }
}

// A comment line of 32 MiB in a compressed LP file reads, and the reader
// keeps only the text before the comment: the line does not need to be held.
TEST_F(RwReadCopy, LongCommentLineInACompressedFile) {
  const std::string z = path("long.lp.bz2");
  textstream *ts = nullptr;
  ASSERT_EQ(io_open(env, z.c_str(), nullptr, "w", nullptr, nullptr, 1, 1, &ts), 0);
  const std::string chunk(size_t(1) << 20, 'c');
  ASSERT_EQ(io_write_text(" x\\ comment: ", ts), 0);
  for (int k = 0; k < 32; ++k) ASSERT_EQ(io_write_text(chunk.c_str(), ts), 0);
  ASSERT_EQ(io_write_text("\n", ts), 0);
  ASSERT_EQ(io_write_text(k_lp, ts), 0);
  ASSERT_EQ(io_close(env, env->errch, &ts, 0), 0);
  // The first line " x\ comment..." is text before the sense keyword.
  ASSERT_EQ(VNTreadcopyprob(env, lp, z.c_str(), nullptr), 0) << errors;
  EXPECT_EQ(VNTgetnumcols(env, lp), 3);
  EXPECT_EQ(VNTgetnumrows(env, lp), 1);
}

}  // namespace
