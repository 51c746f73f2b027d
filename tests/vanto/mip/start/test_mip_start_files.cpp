// Priority-order and MIP-start files: write-then-read round trips (text and
// XML forms), the reader's errors and warnings with the 20-warning cap, and
// the SAV round trip of SOS sets, user cuts and lazy constraints.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/param.h"
#include "mip/mip_testutil.h"

namespace {

// Round trips for priority-order files, MIP-start files and SAV files, all on one small integer
// model with three columns. SetUp writes the model to a scratch directory, and load() rebuilds lp
// from it, so an order or start seen after load() and a read can only have come from the file just
// read. get_order and get_starts copy the library's state into plain vectors that can be compared
// before and after. The tests also compare written text literally, so a change in a writer's
// layout or a reader's wording shows up here.
const char *kModel =
    "Minimize\n obj: - 5 x1 - 4 x2 - 3 x3\nSubject To\n c1: 2 x1 + 3 x2 + x3 <= 5\n"
    " c2: 4 x1 + x2 + 2 x3 <= 11\nBounds\n x1 <= 3\n x2 <= 3\n x3 <= 3\nGeneral\n x1 x2 x3\nEnd\n";

class MipStartFiles : public MipEnv {
 protected:
  // The base SetUp comes first because load() needs env, and model.lp must be on disk before
  // load() reads it.
  void SetUp() override {
    MipEnv::SetUp();
    // The process id keeps test processes running at the same time apart. Tests within one process
    // get the same directory name, so TearDown has to remove it, or one test's files would be
    // visible to the next.
    dir = std::filesystem::temp_directory_path() / ("mipstart_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    write("model.lp", kModel);
    load();
  }
  void TearDown() override {
    MipEnv::TearDown();
    std::filesystem::remove_all(dir);
  }
  std::string file(const char *name) { return (dir / name).string(); }
  // The temporary stream closes at the end of the statement, so the text is on disk before a
  // reader opens the file. An existing file is truncated, which lets tests reuse a name such as
  // e.ord.
  void write(const char *name, const std::string &text) { std::ofstream(file(name)) << text; }
  // A file that cannot be opened gives an empty string, so a later find() reports npos.
  std::string read(const char *name) {
    std::ifstream in(file(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Replaces lp with a new problem that has neither order nor starts; env and its parameters stay
  // as they are. Anything needed from the old problem, such as a solution vector, must be copied
  // out before the call.
  void load() {
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "files");
    ASSERT_EQ(st, 0);
    ASSERT_EQ(VNTreadcopyprob(env, lp, file("model.lp").c_str(), nullptr), 0);
  }
  // Parallel arrays: column ind[k] has priority pri[k] and direction dir[k], where 1 is written as
  // UP, -1 as DN and 0 as a blank field.
  struct order {
    std::vector<int> ind, pri, dir;
  };
  order get_order() {
    order o;
    int cnt = 0, sur = 0;
    o.ind.resize(3), o.pri.resize(3), o.dir.resize(3);
    EXPECT_EQ(VNTgetorder(env, lp, &cnt, o.ind.data(), o.pri.data(), o.dir.data(), 3, &sur), 0);
    o.ind.resize(size_t(cnt)), o.pri.resize(size_t(cnt)), o.dir.resize(size_t(cnt));
    return o;
  }
  // Start i begins at beg[i] in ind and val and ends where the next one begins; the last ends at
  // ind.size(). Values are compared exactly, without a tolerance.
  struct starts {
    std::vector<int> beg, ind, lev;
    std::vector<double> val;
    bool operator==(const starts &o) const { return beg == o.beg && ind == o.ind && lev == o.lev && val == o.val; }
  };
  // Needs at least one stored start, because the range asked for ends at m - 1. The 300 slots hold
  // 100 complete starts of this three-column model, and both arrays are then cut to the nz entries
  // filled in.
  starts get_starts() {
    starts s;
    const int m = VNTgetnummipstarts(env, lp);
    s.beg.resize(size_t(m)), s.lev.resize(size_t(m)), s.ind.resize(300), s.val.resize(300);
    int nz = 0, sur = 0;
    EXPECT_EQ(VNTgetmipstarts(env, lp, &nz, s.beg.data(), s.ind.data(), s.val.data(), s.lev.data(), 300, &sur, 0,
                              m - 1),
              0);
    s.ind.resize(size_t(nz)), s.val.resize(size_t(nz));
    return s;
  }
  std::filesystem::path dir;
};

TEST_F(MipStartFiles, OrderRoundTrip) {
  // One column for each direction, listed out of column order. This local dir hides the fixture's
  // path, but file() still uses the member.
  const int ind[3] = {2, 0, 1}, pri[3] = {7, 3, 0}, dir[3] = {1, -1, 0};
  ASSERT_EQ(VNTcopyorder(env, lp, 3, ind, pri, dir), 0);
  const order before = get_order();
  ASSERT_EQ(VNTordwrite(env, lp, file("o.ord").c_str()), 0);
  const std::string text = read("o.ord");
  EXPECT_NE(text.find("   Priority Order\n"), std::string::npos);
  EXPECT_NE(text.find(" UP x3                            7\n"), std::string::npos);
  EXPECT_NE(text.find("    x2                            0\n"), std::string::npos);
  load();
  ASSERT_EQ(VNTreadcopyorder(env, lp, file("o.ord").c_str()), 0);
  const order after = get_order();
  EXPECT_EQ(after.ind, before.ind);
  EXPECT_EQ(after.pri, before.pri);
  EXPECT_EQ(after.dir, before.dir);
  // Without a stored order and MIPORDTYPE 0 there is nothing to write.
  load();
  EXPECT_EQ(VNTordwrite(env, lp, file("none.ord").c_str()), VNTERR_NO_ORDER);
}

// The reader's errors and warnings, one file each.
TEST_F(MipStartFiles, OrderReaderErrorsAndWarnings) {
  // 25 unknown names against a limit of 20 printed warnings leave the 5 that the closing message
  // counts.
  std::string unknown = "NAME\n";
  for (int k = 0; k < 25; ++k) unknown += "    y" + std::to_string(k) + " 1\n";
  unknown += "ENDATA\n";
  struct row {
    const char *what;
    std::string text;
    int status;
    const char *message;  // on the error or warning channel
  } rows[] = {
      {"no NAME", "* comment\n UP x1 5\nENDATA\n", 1441, "Line 2: No NAME section"},
      {"bad direction", "NAME\n uq x1 5\nENDATA\n", 3012, "Line 2: Unrecognized direction 'UQ'"},
      {"negative", "NAME\n UP x1 2\n UP x2 -1\nENDATA\n", 3006, "Negative priority entry 1"},
      {"too big", "NAME\n UP x1 2100000001\nENDATA\n", 1463, "Line 2: Magnitude exceeds integer limit 2100000000"},
      {"no ENDATA: truncated", "NAME\n UP x1 3.9\n", VNTERR_FILE_IO, "ends before its 'ENDATA' line"},
      {"warning cap", unknown, 0, "5 warnings not printed.\n"},
      {"repeat", "NAME\n UP x1 3\n DN x1 4\nENDATA\n", 0, "Warning, line 3: repeated entry for 'x1'.\n"},
  };
  // The "repeat" row has to stay last: the checks after the loop read the order it leaves in lp.
  // Clearing both channels on each pass keeps a message from an earlier row from satisfying the
  // search.
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    load();
    errors.clear();
    warnings.clear();
    write("e.ord", r.text);
    EXPECT_EQ(VNTreadcopyorder(env, lp, file("e.ord").c_str()), r.status);
    const std::string all = joined(errors) + joined(warnings);
    EXPECT_NE(all.find(r.message), std::string::npos) << all;
  }
  // A repeated column keeps its first position with the later values.
  const order o = get_order();
  ASSERT_EQ(o.ind.size(), 1u);
  EXPECT_EQ(o.pri[0], 4);
  EXPECT_EQ(o.dir[0], -1);
  // The cap: 20 of the 25 warnings printed.
  load();
  warnings.clear();
  write("e.ord", unknown);
  ASSERT_EQ(VNTreadcopyorder(env, lp, file("e.ord").c_str()), 0);
  size_t printed = 0;
  // The comparison adds 0 or 1. The closing "not printed" message lacks this phrase, so only the
  // warnings about single names are counted.
  for (const std::string &w : warnings) printed += w.find("is not a variable") != std::string::npos;
  EXPECT_EQ(printed, 20u);
}

TEST_F(MipStartFiles, StartTextRoundTrip) {
  ASSERT_EQ(param_set_intval(env, PRM_MST_WRITE_XML, 0), 0);
  const int beg = 0, ind[3] = {0, 1, 2};
  // Three cases of the text form: -2.5 is written as it is, 5e-14 is written as 0, and 1e20 leaves
  // the value field blank. Reading a blank value gives 1e20 again, while the tiny value comes back
  // as exactly 0.
  const double val[3] = {-2.5, 5e-14, 1e20};
  const int lev = 0;
  ASSERT_EQ(VNTaddmipstarts(env, lp, 1, 3, &beg, ind, val, &lev, nullptr), 0);
  ASSERT_EQ(VNTmstwrite(env, lp, file("s.mst").c_str()), 0);
  const std::string text = read("s.mst");
  EXPECT_NE(text.find("    MIP Start\n"), std::string::npos);
  EXPECT_NE(text.find("    x1                                 -2.5\n"), std::string::npos);
  EXPECT_NE(text.find("    x2                                    0\n"), std::string::npos);
  EXPECT_NE(text.find("    x3                 \n"), std::string::npos);
  load();
  ASSERT_EQ(VNTreadcopymipstart(env, lp, file("s.mst").c_str()), 0);
  const starts s = get_starts();
  EXPECT_EQ(s.ind, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(s.val, (std::vector<double>{-2.5, 0, 1e20}));
  // A start file with no entries loads nothing.
  write("empty.mst", "NAME\nENDATA\n");
  warnings.clear();
  ASSERT_EQ(VNTreadcopymipstart(env, lp, file("empty.mst").c_str()), 0);
  EXPECT_EQ(joined(warnings), "Warning: no MIP start values read, no MIP start loaded.\n");
  // The start read from s.mst is still there: a file without values neither adds a start nor
  // clears the stored ones.
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
}

TEST_F(MipStartFiles, StartXmlRoundTrip) {
  // Two partial starts: the first sets x1 = 1 and x3 = 2, the second x2 = 3 and x3 = 0.5.
  // Different lengths and effort levels would expose a reader that mixes up the boundaries.
  const int beg[2] = {0, 2}, ind[4] = {0, 2, 1, 2};
  const double val[4] = {1, 2, 3, 0.5};
  const int lev[2] = {1, 3};
  char a[] = "first", b[] = "second";
  char *names[2] = {a, b};
  ASSERT_EQ(VNTaddmipstarts(env, lp, 2, 4, beg, ind, val, lev, names), 0);
  const starts before = get_starts();
  // VNTmstwrite writes XML by default.
  ASSERT_EQ(VNTmstwrite(env, lp, file("one.mst").c_str()), 0);
  // rfind with position 0 can match only at the very beginning, so this checks the prefix and not
  // just that the text occurs somewhere.
  EXPECT_EQ(read("one.mst").rfind("<?xml", 0), 0u);
  EXPECT_NE(read("one.mst").find("MIPStartEffortLevel=\"1\""), std::string::npos);
  ASSERT_EQ(VNTwritemipstarts(env, lp, file("all.mst").c_str(), 0, 1), 0);
  errors.clear();
  // The range is inclusive, so with two starts the largest valid end is 1.
  EXPECT_EQ(VNTwritemipstarts(env, lp, file("bad.mst").c_str(), 0, 2), VNTERR_INDEX_RANGE);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("VNTwritemipstarts: 'end' value 2 is greater than 1"), std::string::npos);
  load();
  ASSERT_EQ(VNTreadcopymipstarts(env, lp, file("all.mst").c_str()), 0);
  EXPECT_TRUE(get_starts() == before);
  char *p[2];
  char store[32];
  int sur = 0;
  ASSERT_EQ(VNTgetmipstartname(env, lp, p, store, sizeof store, &sur, 0, 1), 0);
  EXPECT_STREQ(p[1], "second");
  // The single-start reader takes the first start of the file.
  ASSERT_EQ(VNTreadcopymipstart(env, lp, file("all.mst").c_str()), 0);
  // Two starts were loaded before this call, so a count of 1 shows that the single-start reader
  // replaces the stored starts and does not append.
  EXPECT_EQ(VNTgetnummipstarts(env, lp), 1);
  EXPECT_EQ(get_starts().ind, (std::vector<int>{0, 2}));
}

TEST_F(MipStartFiles, SavKeepsSosCutsAndLazyConstraints) {
  const int sbeg = 0, sind[2] = {0, 1};
  const double swt[2] = {1, 2};
  ASSERT_EQ(VNTaddsos(env, lp, 1, 2, "1", &sbeg, sind, swt, nullptr), 0);
  const double rhs = 2;
  const char sense = 'L';
  const int rbeg = 0, rind[2] = {0, 2};
  const double rval[2] = {1, 1};
  // The same row, x1 + x3 <= 2, goes in once as a user cut and once as a lazy constraint; the
  // separate counts below show that the SAV file keeps the two kinds apart.
  ASSERT_EQ(VNTaddusercuts(env, lp, 1, 2, &rhs, &sense, &rbeg, rind, rval, nullptr), 0);
  ASSERT_EQ(VNTaddlazyconstraints(env, lp, 1, 2, &rhs, &sense, &rbeg, rind, rval, nullptr), 0);
  ASSERT_EQ(VNTwriteprob(env, lp, file("m.sav").c_str(), nullptr), 0);
  int st = 0;
  VNTLPptr back = VNTcreateprob(env, &st, "back");
  ASSERT_EQ(VNTreadcopyprob(env, back, file("m.sav").c_str(), nullptr), 0);
  EXPECT_EQ(VNTgetnumsos(env, back), 1);
  EXPECT_EQ(VNTEgetnumusercuts(env, back), 1);
  EXPECT_EQ(VNTEgetnumlazyconstraints(env, back), 1);
  int nz = 0, sur = 0, gb = 0, gi[2];
  double gw[2];
  char ty = 0;
  ASSERT_EQ(VNTgetsos(env, back, &nz, &ty, &gb, gi, gw, 2, &sur, 0, 0), 0);
  EXPECT_EQ(ty, '1');
  EXPECT_EQ(gi[1], 1);
  EXPECT_EQ(gw[1], 2);
  // The fixture knows only lp, so this second problem is freed here.
  VNTfreeprob(env, &back);
}

}  // namespace

namespace {

// Pool solutions written as MIP starts: the incumbent first, then each pool
// solution, with their integer values; read back they are the same points.
TEST_F(MipStartFiles, PoolSolutionsAsStarts) {
  errors.clear();
  // -1 stands for the incumbent and 0 upwards for pool solutions, which makes -2 the first invalid
  // index below. It must be refused before the output file is created.
  EXPECT_EQ(VNTmstwritesolnpool(env, lp, -2, file("x.mst").c_str()), VNTERR_INDEX_RANGE);
  EXPECT_FALSE(std::filesystem::exists(file("x.mst")));
  EXPECT_EQ(VNTmstwritesolnpoolall(env, lp, file("x.mst").c_str()), VNTERR_NO_MIPSTART);  // no start store yet
  EXPECT_NE(VNTmstwritesolnpool(env, lp, -1, file("x.mst").c_str()), 0);    // no incumbent yet
  ASSERT_EQ(VNTmipopt(env, lp), 0);
  ASSERT_EQ(VNTgetstat(env, lp), VNTMIP_OPTIMAL);
  double inc[3];
  ASSERT_EQ(VNTgetx(env, lp, inc, 0, 2), 0);
  const int n = VNTgetsolnpoolnumsolns(env, lp);
  ASSERT_GE(n, 1);
  ASSERT_EQ(VNTmstwritesolnpoolall(env, lp, file("all.mst").c_str()), 0);
  EXPECT_NE(read("all.mst").find("<VANTOSolutions"), std::string::npos);
  ASSERT_EQ(VNTmstwritesolnpool(env, lp, n - 1, file("last.mst").c_str()), 0);
  EXPECT_EQ(VNTmstwritesolnpool(env, lp, n, file("bad.mst").c_str()), VNTERR_INDEX_RANGE);
  double last[3];
  ASSERT_EQ(VNTgetsolnpoolx(env, lp, n - 1, last, 0, 2), 0);
  load();
  ASSERT_EQ(VNTreadcopymipstarts(env, lp, file("all.mst").c_str()), 0);
  // One start for the incumbent plus one for each of the n pool solutions.
  ASSERT_EQ(VNTgetnummipstarts(env, lp), n + 1);
  starts s = get_starts();
  ASSERT_GE(s.ind.size(), 3u);
  // The incumbent is start 0 and sets all three columns, so it fills the first three slots.
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(s.ind[size_t(j)], j);
    EXPECT_EQ(s.val[size_t(j)], inc[j]);
  }
  load();
  ASSERT_EQ(VNTreadcopymipstart(env, lp, file("last.mst").c_str()), 0);
  s = get_starts();
  ASSERT_EQ(s.ind, (std::vector<int>{0, 1, 2}));
  for (int j = 0; j < 3; ++j) EXPECT_EQ(s.val[size_t(j)], last[j]);
}

}  // namespace
