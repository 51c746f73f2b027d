// Parameter files: the exact format, round trips, every reader error with
// its line, an unchanged environment after any failure, the override file
// read at open, and a generated corpus of damaged files.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/param_rows.h"
#include "param_testutil.h"
#include "base/param_set.h"

namespace {

// Builds the first line of a parameter file from the environment's own version. A file that starts
// with it therefore reads without the version mismatch warning, and tests that expect empty
// warning text depend on that.
std::string header(const vntenv *env) { return std::string("VANTO Parameter File Version ") + env->version + "\n"; }

// Pads a name to 32 columns, so "VNT_PARAM_ADVIND" with its 16 characters gets 16 spaces. The size
// test comes before the subtraction because 32 - s.size() is unsigned and would wrap to a huge
// count for a longer name.
std::string pad32(const std::string &s) { return s + std::string(s.size() < 32 ? 32 - s.size() : 0, ' '); }

// Googletest builds a new fixture for each test, so parameters set in one test don't reach the
// next.
struct FileTest : ::testing::Test {
  CapturedEnv c;
  std::string path = temp_path("prm") + ".prm";
  // The result of std::remove is ignored, because some tests never create the file.
  void TearDown() override { std::remove(path.c_str()); }
  // Stores the text, then clears the captured messages just before the read, so afterwards c.err
  // and c.warn hold only what this read printed. The status of the read is returned unchecked.
  int read(const std::string &text) {
    write_text(path, text);
    c.clear();
    return VNTreadcopyparam(c.env, path.c_str());
  }
};

TEST_F(FileTest, WrittenFormatIsExact) {
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 2), 0);
  // 5000000000 doesn't fit in 32 bits, so a writer that narrowed the value would be caught.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_NETITLIM, 5000000000LL), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_RANDOM_SEED, 5), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_PRMFILE_NAMES_ONLY, 1), 0);  // never written
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, "/tmp/a b#c"), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_QPMAKEPSDIND, 0), 0);
  ASSERT_EQ(VNTwriteparam(env, path.c_str()), 0);
  // Lines come out in registry order, not in the order of the calls above: the general ones first,
  // then network, then QP. The seed is a hidden parameter without a name, so its number takes the
  // name column. Doubles fill 23 columns: the 20 characters of 1.00000000000000e-07 are followed
  // by three spaces, which belong to the format.
  std::string want = header(env) + pad32("VNT_PARAM_ADVIND") + " 2\n" + pad32("VNT_PARAM_EPOPT") +
                     " 1.00000000000000e-07   \n" + pad32("VNT_PARAM_WORKDIR") + " \"/tmp/a b#c\"\n" +
                     pad32(std::to_string(PRM_RANDOM_SEED)) + " 5\n" + pad32("VNT_PARAM_NETITLIM") + " 5000000000\n" +
                     pad32("VNT_PARAM_QPMAKEPSDIND") + " 0\n";
  EXPECT_EQ(read_text(path), want);
}

TEST_F(FileTest, RoundTripOfEveryParameter) {
  VNTENVptr env = c.env;
  // Move every parameter away from its default (polish time stays, because
  // it cannot be combined with the polish-after limits).
  for (int i = 0; i < param_nrows; ++i) {
    const paramrow &p = param_rows[i];
    if (p.num == VNT_PARAM_POLISHTIME || p.num == 1053 || p.num == 1075) continue;
    switch (p.type) {
      case VNT_PARAMTYPE_INT:
      case VNT_PARAMTYPE_LONG: {
        VNTLONG d, lo, hi;
        VNTinfolongparam(env, p.num, &d, &lo, &hi);
        // Takes the upper limit unless the default already sits there. ADVIND (default 1, range 0
        // to 2) moves to 2, while CLOCKTYPE (default 2, same range) moves to 0. The 64-bit calls
        // serve both integer types.
        VNTsetlongparam(env, p.num, d != hi ? hi : lo);
        break;
      }
      case VNT_PARAMTYPE_DOUBLE: {
        double d, lo, hi;
        VNTinfodblparam(env, p.num, &d, &lo, &hi);
        // Equal limits mean that the double has no range, so lo and hi are no use as test values
        // and an arbitrary number is taken instead.
        VNTsetdblparam(env, p.num, lo == hi ? -123.5 : (d != hi ? hi : lo));
        break;
      }
      case VNT_PARAMTYPE_STRING:
        // The two encoding parameters accept only names of real converters, so they can't take the
        // arbitrary text used for the others.
        VNTsetstrparam(env, p.num,
                       p.num == VNT_PARAM_FILEENCODING || p.num == VNT_PARAM_APIENCODING ? "UTF-8" : "some value");
        break;
    }
  }
  // The loop has switched screen output on. This puts it back to its default, which also keeps it
  // out of the written file and out of the count at the end.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  ASSERT_EQ(VNTwriteparam(env, path.c_str()), 0);
  // A second environment still holds its defaults, so whatever matches below must have come
  // through the file.
  CapturedEnv other;
  ASSERT_EQ(VNTreadcopyparam(other.env, path.c_str()), 0) << other.err;
  // Whole images are compared, so a parameter that the writer skips or the reader misplaces shows
  // up without being named here.
  EXPECT_TRUE(BlockImage(env) == BlockImage(other.env));
  int n1, n2, s;
  // With no array and zero space, the call reports the shortage as a negative surplus, so -s is
  // the number of changed parameters. The second call overwrites s, which means the check below
  // counts those of the environment that read the file: 157.
  VNTgetchgparam(env, &n1, nullptr, 0, &s);
  VNTgetchgparam(other.env, &n2, nullptr, 0, &s);
  EXPECT_EQ(-s, 159 - 2);  // all visible ones but SCRIND and POLISHTIME
}

TEST_F(FileTest, CompressedFilesByName) {
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  for (const char *ext : {".gz", ".bz2"}) {
    std::string zpath = path + ext;
    ASSERT_EQ(VNTwriteparam(env, zpath.c_str()), 0);
    // A plain parameter file starts with "VANTO", so different leading bytes show that the
    // extension alone switched compression on.
    EXPECT_NE(read_text(zpath).substr(0, 5), "VANTO");
    CapturedEnv other;
    EXPECT_EQ(VNTreadcopyparam(other.env, zpath.c_str()), 0) << other.err;
    EXPECT_EQ(other.env->gen->EPOPT, 1e-7);
    // TearDown knows only the plain path, so the compressed file has to be removed here.
    std::remove(zpath.c_str());
  }
}

TEST_F(FileTest, NonFiniteDoublesAreWrittenAndReported) {
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, -INFINITY), 0);
  // The error status doesn't mean an empty file: the infinite value is still written in full,
  // padded to the same 23 columns as a finite one, and can be read back.
  EXPECT_EQ(VNTwriteparam(env, path.c_str()), VNTERR_INVALID_NUMBER);
  EXPECT_EQ(read_text(path), header(env) + pad32("VNT_PARAM_OBJULIM") + " -Infinity              \n");
  // Without this reset the environment would still hold -INFINITY, and the check after the read
  // would pass even if the file had been ignored.
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_EQ(VNTreadcopyparam(env, path.c_str()), 0);
  EXPECT_EQ(env->gen->OBJULIM, -INFINITY);
}

TEST_F(FileTest, ScreenOutputLeftOutByTheExtendedWriter) {
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_MIPCBREDLP, 0), 0);
  ASSERT_EQ(VNTEwriteparam(env, path.c_str()), 0);
  // Only the header is left, since both parameters set above are omitted. The checks that follow
  // make sure that leaving them out changed neither their values nor the screen channel.
  EXPECT_EQ(read_text(path), header(env));
  EXPECT_EQ(env->gen->SCRIND, 1);
  EXPECT_EQ(env->mip->MIPCBREDLP, 0);
  EXPECT_TRUE(msg_channel_has_stdout(env->resch));
  // The ordinary writer does include the screen setting, so the omission belongs to VNTEwriteparam
  // alone.
  ASSERT_EQ(VNTwriteparam(env, path.c_str()), 0);
  EXPECT_NE(read_text(path).find("VNT_PARAM_SCRIND"), std::string::npos);
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
}

TEST_F(FileTest, StringsThatCannotBeWrittenFailTheWrite) {
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  // Neither string could survive a round trip. The line break would turn the rest of the first
  // value into a setting of its own, and an inner quote would end the second value early.
  for (const char *bad : {"/tmp/a\nVNT_PARAM_SCRIND 1", "say \"x\""}) {
    ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, bad), 0);
    EXPECT_EQ(VNTwriteparam(env, path.c_str()), VNTERR_BAD_ARGUMENT);
    // The write stops at the bad string. EPOPT comes earlier in registry order and is already in
    // the file, while no part of the WORKDIR line appears.
    EXPECT_EQ(read_text(path), header(env) + pad32("VNT_PARAM_EPOPT") + " 1.00000000000000e-07   \n");
  }
}

TEST_F(FileTest, WriteErrors) {
  VNTENVptr env = c.env;
  EXPECT_EQ(VNTwriteparam(env, nullptr), VNTERR_NO_FILENAME);
  EXPECT_EQ(VNTwriteparam(env, ""), VNTERR_NO_FILENAME);
  c.clear();
  EXPECT_EQ(VNTwriteparam(env, "/no/such/dir/x.prm"), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(c.err, "VANTO Error  1422: Could not open file '/no/such/dir/x.prm' for writing.\n");
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  c.clear();
  // On Linux /dev/full opens normally and refuses the data, so this failure arises after the open
  // and must give 1426 instead of 1422.
  EXPECT_EQ(VNTwriteparam(env, "/dev/full"), VNTERR_FILE_IO);
  EXPECT_EQ(c.err, "VANTO Error  1426: Low level I/O error occurred while trying to access the target file.\n");
}

TEST_F(FileTest, ReaderAcceptsCommentsQuotesAndNumbers) {
  VNTENVptr env = c.env;
  // A value away from the default makes the reset visible. It is set again before the second read
  // because the first one has already put 1e-6 back.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-3), 0);
  // An empty file, or only comments and empty lines: every parameter back
  // to its default.
  EXPECT_EQ(read(""), 0);
  EXPECT_EQ(env->gen->EPRHS, 1e-6);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPRHS, 1e-3), 0);
  EXPECT_EQ(read("# nothing\n\n#more\n"), 0);
  EXPECT_EQ(env->gen->EPRHS, 1e-6);

  // The header is matched loosely: the missing space, the run of spaces, the tab and the trailing
  // word are all accepted, and 9.9 is taken as the version. Below it, lines of blanks are skipped,
  // names may be indented, and a number with or without a plus sign can stand for a name.
  EXPECT_EQ(read("\n# c\nVANTOParameter   File\tVersion 9.9 trailing\n"
                 "\n   \t\n"
                 "VNT_PARAM_WORKDIR \"/tmp/a b#c\" # comment\n"
                 "  VNT_PARAM_EPOPT   1e-7junk\n"
                 "1124 42\n"
                 "1011 5\n"
                 "+1001 2\n"
                 "VNT_PARAM_INTSOLFILEPREFIX /tmp/a b\n"
                 "VNT_PARAM_NETITLIM 123\n"),
            0)
      << c.err;
  // Quotes keep the blank and the # inside the value. The unquoted string on the next line ends at
  // its first blank, so "/tmp/a b" becomes "/tmp/a".
  EXPECT_STREQ(env->gen->WORKDIR, "/tmp/a b#c");
  EXPECT_STREQ(env->mip->INTSOLFILEPREFIX, "/tmp/a");
  EXPECT_EQ(env->gen->EPOPT, 1e-7);
  EXPECT_EQ(env->gen->RANDOM_SEED, 42);
  // Reading a seed must also restart the random state, not just store the parameter.
  EXPECT_EQ(env->randstate, 42u);
  EXPECT_EQ(env->gen->ADVIND, 2);
  EXPECT_EQ(env->net->NETITLIM, 123);
  // The file's version differs from ours: a warning, and the file applies.
  EXPECT_EQ(c.warn, std::string("Warning:  VANTO version found in file ") + path + " (9.9) does not match\n" +
                        "          this VANTO version (" + env->version + ").\n");
}

TEST_F(FileTest, NonIntegralWarning) {
  VNTENVptr env = c.env;
  const std::string h = header(env);
  const std::string warn2 = "Warning, line 2: non-integral value specified for integer parameter.\n";
  struct { const char *line; int value; bool warns; } cases[] = {
      {"VNT_PARAM_REINV 2.7\n", 2, true},
      {"VNT_PARAM_PREPASS -1\n", -1, false},
      {"VNT_PARAM_PREPASS 5-\n", 5, true},
      {"VNT_PARAM_PREPASS 5 # a-b.c\n", 5, false},
  };
  for (auto &t : cases) {
    SCOPED_TRACE(t.line);
    ASSERT_EQ(read(h + t.line), 0) << c.err;
    int v;
    int num = std::string(t.line).find("REINV") != std::string::npos ? VNT_PARAM_REINV : VNT_PARAM_PREPASS;
    VNTgetintparam(env, num, &v);
    EXPECT_EQ(v, t.value);
    EXPECT_EQ(c.warn, t.warns ? warn2 : "");
  }
}

// Every failing file: its status, its message, and the environment exactly
// as it was.
TEST_F(FileTest, ReaderErrorsLeaveEnvironmentUnchanged) {
  VNTENVptr env = c.env;
  const std::string h = header(env);
  // A name of 12000 characters must be treated as one unknown name on one line and give a single
  // 1028 error.
  const std::string longline(12000, 'a');
  // The header cases show that empty lines and comments may come first, but a line of blanks may
  // not, nor a blank in front of the header. An unknown name gives 1028 and an unknown number
  // 1013, even with twenty digits. Several files have a valid line before the bad one, which
  // proves that nothing is applied until the whole file has been accepted.
  struct Case {
    std::string text;
    int status;
    std::string err;  // the printed error line ("" when none)
    // When set, numbers are refused in the name column, so "1035 1" fails with 1028 as if it were
    // an unknown name.
    bool prmfile_names_only;
  } cases[] = {
      {"   \n" + h, 1661, "VANTO Error  1661: Line 1:  Missing or invalid header.\n", false},
      {"# c\n\nVANTO Parameter Files\n", 1661, "VANTO Error  1661: Line 3:  Missing or invalid header.\n", false},
      {" VANTO Parameter File Version 1\n", 1661, "VANTO Error  1661: Line 1:  Missing or invalid header.\n", false},
      {"VANTO Parameter File Version\n", 1661, "VANTO Error  1661: Line 1:  Missing or invalid header.\n", false},
      {h + "VNT_PARAM_SCRIND 2\n", 1015, "VANTO Error  1015: Parameter value too big.\n", false},
      {h + "VNT_PARAM_EPOPT 1e-12\n", 1014, "VANTO Error  1014: Parameter value too small.\n", false},
      {h + "VNT_PARAM_EPOPT nan\n", 1003, "VANTO Error  1003: Bad argument to Callable Library function.\n", false},
      {h + "\n1035 1\n", 1028, "VANTO Error  1028: Bad parameter name to VANTO parameter routine.\n", true},
      {h + "VNT_PARAM_NOSUCH 1\n", 1028, "VANTO Error  1028: Bad parameter name to VANTO parameter routine.\n",
       false},
      {h + "7000 1\n", 1013, "VANTO Error  1013: Bad parameter number to VANTO parameter routine.\n", false},
      {h + "99999999999999999999 1\n", 1013,
       "VANTO Error  1013: Bad parameter number to VANTO parameter routine.\n", false},
      {h + "VNT_PARAM_EPOPT 1e-7\nVNT_PARAM_EPRHS abc def\n", 1434,
       "VANTO Error  1434: Line 3: Couldn't convert 'abc' to a number.\n", false},
      {h + "VNT_PARAM_ADVIND\n", 1434, "VANTO Error  1434: Line 2: Couldn't convert '' to a number.\n", false},
      {h + "VNT_PARAM_WORKDIR \"/tmp/x\n", 1660, "VANTO Error  1660: Line 2:  Not enough entries.\n", false},
      {h + "VNT_PARAM_WORKDIR \"" + std::string(600, 'w') + "\"\n", 1026,
       "VANTO Error  1026: String parameter is too long.\n", false},
      {h + longline + "\n", 1028, "VANTO Error  1028: Bad parameter name to VANTO parameter routine.\n", false},
      // Each check passes alone; the pair is refused only when applied.
      {h + "VNT_PARAM_POLISHAFTERNODE 1000\nVNT_PARAM_POLISHTIME 10\n", 1807,
       "VANTO Error  1807: Incompatible parameters.\n", false},
      // The API encoding changes, then a later string fails.
      {h + "VNT_PARAM_APIENCODING UTF-8\nVNT_PARAM_FILEENCODING no-such-enc\n", 1003,
       "VANTO Error  1003: Bad argument to Callable Library function.\n", false},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.text.substr(0, 80));
    ASSERT_EQ(VNTsetdefaults(env), 0);
    // EPOPT and the screen switch are moved off their defaults because a successful read resets
    // parameters. A failed read that had already done the reset would otherwise go unnoticed.
    ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-5), 0);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
    ASSERT_EQ(VNTsetintparam(env, PRM_PRMFILE_NAMES_ONLY, t.prmfile_names_only ? 1 : 0), 0);
    // The random state is checked separately from the image. 4242 differs from the default seed,
    // so reseeding during a failed read would show.
    env->randstate = 4242;
    UConverter *conv = env->apiconv;
    // The image must be taken after all the setup above, since any later difference counts as
    // damage done by the read.
    BlockImage before(env);
    EXPECT_EQ(read(t.text), t.status);
    EXPECT_EQ(c.err, t.err);
    EXPECT_TRUE(BlockImage(env) == before);
    EXPECT_EQ(env->randstate, 4242u);
    EXPECT_TRUE(msg_channel_has_stdout(env->resch));
    UErrorCode e = U_ZERO_ERROR;
    // The converter has to be the original Latin-1 one even for the file that switches to UTF-8
    // before it fails. If the environment holds no converter, the pointer saved before the read is
    // examined instead.
    EXPECT_STREQ(ucnv_getName(env->apiconv ? env->apiconv : conv, &e), "ISO-8859-1");
  }
  VNTsetintparam(env, VNT_PARAM_SCRIND, 0);
}

TEST_F(FileTest, MissingFilesAndDefaultExtension) {
  VNTENVptr env = c.env;
  std::string stem = temp_path("settings");
  write_text(stem + ".prm", header(env) + "VNT_PARAM_ADVIND 0\n");
  c.clear();
  // The file exists only with the extension, so the read succeeds by trying the name as given and
  // then the name with ".prm".
  EXPECT_EQ(VNTreadcopyparam(env, stem.c_str()), 0);
  EXPECT_EQ(env->gen->ADVIND, 0);
  std::remove((stem + ".prm").c_str());
  c.clear();
  EXPECT_EQ(VNTreadcopyparam(env, stem.c_str()), VNTERR_FAIL_OPEN_READ);
  // Both attempts leave their own message, in the order they were made, although the caller gets
  // one status.
  EXPECT_EQ(c.err, "VANTO Error  1423: Could not open file '" + stem + "' for reading.\n" +
                       "VANTO Error  1423: Could not open file '" + stem + ".prm' for reading.\n");
  EXPECT_EQ(VNTreadcopyparam(env, ""), VNTERR_NO_FILENAME);
  EXPECT_EQ(VNTreadcopyparam(env, nullptr), VNTERR_NO_FILENAME);
  EXPECT_EQ(VNTreadcopyparam(nullptr, path.c_str()), VNTERR_NO_ENVIRONMENT);
  // A directory is refused like a missing file.
  EXPECT_EQ(VNTreadcopyparam(env, "/tmp"), VNTERR_FAIL_OPEN_READ);
}

TEST_F(FileTest, OutOfMemoryWhileReading) {
  VNTENVptr env = c.env;
  write_text(path, header(env) + "VNT_PARAM_EPOPT 1e-7\nVNT_PARAM_WORKDIR /x\nVNT_PARAM_ITLIM 5\n");
  // Fails the first allocation of the read, then the second, and so on, so every point where
  // memory can run out is visited. The loop ends when k is larger than the number of allocations
  // the read makes.
  for (int k = 1;; ++k) {
    ASSERT_EQ(VNTsetdefaults(env), 0);
    BlockImage before(env);
    mem_test_fail_at(k);
    int st = VNTreadcopyparam(env, path.c_str());
    // Switches the failure off before anything else runs, or the comparison and the next reset
    // could be hit by it.
    mem_test_fail_at(0);
    if (st == 0) {
      EXPECT_EQ(env->gen->EPOPT, 1e-7);
      break;
    }
    EXPECT_EQ(st, VNTERR_NO_MEMORY) << k;
    EXPECT_TRUE(BlockImage(env) == before) << k;
    // Bounds the loop in case the read never succeeds.
    ASSERT_LT(k, 100);
  }
}

// Damaged files made from a good one by a seeded generator: flipped bytes,
// inserted junk and NULs, cut lines, long runs. Each read either succeeds or
// fails with a status and leaves the blocks exactly as they were.
TEST_F(FileTest, GeneratedCorpusOfDamagedFiles) {
  VNTENVptr env = c.env;
  const std::string good = header(env) +
                           "VNT_PARAM_EPOPT 1.00000000000000e-07\n"
                           "VNT_PARAM_WORKDIR \"/tmp/a b\"\n"
                           "1124 17\n"
                           "VNT_PARAM_ITLIM 5000\n"
                           "VNT_PARAM_SCRIND 0\n"
                           "# comment \"quoted\"\n"
                           "VNT_PARAM_APIENCODING UTF-8\n"
                           "VNT_PARAM_POLISHAFTERTIME 100\n";
  // The fixed seed gives the same damaged files on each run of a build, so the iteration number in
  // a failure message is enough to find the file again.
  std::mt19937 rng(20261216);
  const char junk[] = "\"#\n\t -.+e0123456789\x00\xff\x80VNT_PARAM_";
  int ok = 0, failed = 0;
  // VANTO_PRM_CORPUS_SIZE runs a longer corpus by hand.
  const char *size = std::getenv("VANTO_PRM_CORPUS_SIZE");
  // A setting that atoi turns into 0 runs no iterations, and then both counts at the end fail.
  const int iterations = size ? std::atoi(size) : 1500;
  for (int iter = 0; iter < iterations; ++iter) {
    std::string s = good;
    int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits; ++e) {
      // The position may equal the length. Inserting or erasing there is legal, but overwriting is
      // not, which is why the first case checks it.
      size_t pos = rng() % (s.size() + 1);
      switch (rng() % 5) {
        case 0: if (pos < s.size()) s[pos] = char(rng()); break;
        // Subtracting 1 leaves out only the terminator of the literal. The NUL written inside it
        // can still be picked.
        case 1: s.insert(pos, 1, junk[rng() % (sizeof junk - 1)]); break;
        case 2: s.erase(pos, rng() % 20); break;
        case 3: s.insert(pos, std::string(rng() % 12000, junk[rng() % (sizeof junk - 1)])); break;
        case 4: s.insert(pos, std::string(1 + rng() % 3, '\0')); break;
      }
    }
    ASSERT_EQ(VNTsetdefaults(env), 0);
    // An earlier iteration may have read the UTF-8 line successfully. Setting the encoding
    // explicitly gives each file the same starting point.
    ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_APIENCODING, "ISO-8859-1"), 0);
    BlockImage before(env);
    int st = read(s);
    if (st == 0) {
      ++ok;
    } else {
      ++failed;
      ASSERT_TRUE(BlockImage(env) == before) << "iteration " << iter;
    }
  }
  // Both outcomes must occur, otherwise the corpus would exercise only one path of the reader.
  EXPECT_GT(ok, 0);
  EXPECT_GT(failed, 0);
}

// No fixture is used here, because the variable must be set before the environment is opened.
TEST(ParamOverrideFile, AppliedWhenTheEnvironmentOpens) {
  std::string path = temp_path("override") + ".prm";
  struct Case {
    std::string content;  // empty: no file
    const char *result;
  } cases[] = {
      {"", "failed.\n"},
      {"garbage\n", "failed.\n"},
      {"VANTO Parameter File Version 1\nVNT_PARAM_EPOPT 1e-7\nVNT_PARAM_SCRIND 1\n", "succeeded.\n"},
  };
  for (const Case &t : cases) {
    std::remove(path.c_str());
    if (!t.content.empty()) write_text(path, t.content);
    setenv("ZELT_VANTO_PARAMETER_FILE", path.c_str(), 1);
    testing::internal::CaptureStdout();
    int st = -1;
    VNTENVptr env = VNTopenVANTO(&st);
    std::string out = testing::internal::GetCapturedStdout();
    // Cleared before the first ASSERT, so that a failing test can't leave the variable behind for
    // environments opened later.
    unsetenv("ZELT_VANTO_PARAMETER_FILE");
    ASSERT_NE(env, nullptr);
    // A missing or damaged override file is reported on stdout but doesn't make the open fail.
    EXPECT_EQ(st, 0);
    EXPECT_EQ(out, "Reading override parameter file '" + path + "' " + t.result);
    int scr = -1;
    double ep;
    EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_SCRIND, &scr), 0);
    // The last file asks for screen output, yet the switch stays 0 and stdout isn't attached,
    // while EPOPT from the same file does take effect.
    EXPECT_EQ(scr, 0);
    EXPECT_FALSE(msg_channel_has_stdout(env->resch));
    VNTgetdblparam(env, VNT_PARAM_EPOPT, &ep);
    EXPECT_EQ(ep, std::string(t.result) == "succeeded.\n" ? 1e-7 : 1e-6);
    VNTcloseVANTO(&env);
  }
  std::remove(path.c_str());
}

}  // namespace
