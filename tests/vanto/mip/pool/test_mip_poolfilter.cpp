// Solution-pool filters through the C API: adding with its checks,
// deletion by range and by flags, queries and names, and the filter files
// written and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mip/mip_pool.h"
#include "mip/mip_testutil.h"
#include "problem/prob_lp.h"

namespace {

// Fixture that gives a test a fresh MILP with columns a, b, c, d and a scratch directory for
// filter files. Columns 0 to 2 are binary and column 3 is an integer with upper bound 5, so a test
// can pick a column that a diversity filter accepts or refuses.
class MipPoolFilter : public MipEnv {
 protected:
  void SetUp() override {
    MipEnv::SetUp();
    // Four columns: three binaries and an integer.
    make(4, {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 1, 1, 5});
    // Adding a filter to a problem of type LP fails with VNTERR_NOT_MIP, so the type is changed
    // before a test touches the pool.
    ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_MILP), 0);
    int idx[] = {0, 1, 2, 3};
    ASSERT_EQ(VNTchgctype(env, lp, 4, idx, "BBBI"), 0);
    // The names array holds char pointers, which string literals cannot initialize in C++, hence
    // the local arrays. Filter files refer to columns by these names.
    char a[] = "a", b[] = "b", c[] = "c", d[] = "d";
    char *names[] = {a, b, c, d};
    ASSERT_EQ(VNTchgcolname(env, lp, 4, idx, names), 0);
    // The process id keeps test processes running in parallel out of each other's files. Tests
    // within one process share the path, which TearDown empties between them.
    dir = std::filesystem::temp_directory_path() / ("vanto_flt_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed removal through ec instead of throwing a
    // filesystem error, so the base class teardown still runs.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    MipEnv::TearDown();
  }
  std::string file(const std::string &name, const std::string &text = "") {
    const std::string p = (dir / name).string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path reaches the reader. With empty text nothing is created and the caller
    // just gets a path to write to.
    if (!text.empty()) std::ofstream(p) << text;
    return p;
  }
  // A file that cannot be opened yields an empty string, so a search for expected text then fails.
  static std::string slurp(const std::string &p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  struct Div {
    double lo, up;
    std::vector<int> ind;
    std::vector<double> w, ref;
  };
  // Queries in two steps: the first call has no array space and must report a negative surplus
  // while still setting nz, which sizes the arrays for the second call. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  Div div(int which) {
    Div d;
    int nz = 0, surplus = 0;
    EXPECT_EQ(VNTgetsolnpooldivfilter(env, lp, &d.lo, &d.up, &nz, nullptr, nullptr, nullptr, 0, &surplus, which), VNTERR_NEGATIVE_SURPLUS);
    d.ind.resize(size_t(nz));
    d.w.resize(size_t(nz));
    d.ref.resize(size_t(nz));
    EXPECT_EQ(VNTgetsolnpooldivfilter(env, lp, &d.lo, &d.up, &nz, d.ind.data(), d.w.data(), d.ref.data(), nz,
                                      &surplus, which),
              0);
    return d;
  }
  // Turns a nonzero status into "?", so a failed query shows up as a mismatch in the caller's
  // comparison.
  std::string name(int which) {
    char buf[64];
    int surplus = 0;
    if (VNTgetsolnpoolfiltername(env, lp, buf, sizeof buf, &surplus, which)) return "?";
    return buf;
  }
  std::filesystem::path dir;
};

TEST_F(MipPoolFilter, AddingChecksTheColumns) {
  EXPECT_EQ(VNTgetsolnpoolnumfilters(env, lp), 0);
  int ind[] = {0, 3};
  double ref[] = {1, 0};
  errors.clear();
  // Column 3 is the integer one. The refused call must leave the filter count at 0.
  EXPECT_EQ(VNTaddsolnpooldivfilter(env, lp, 0, 2, 2, ind, nullptr, ref, "d1"), VNTERR_FILTER_VARIABLE_TYPE);
  EXPECT_NE(joined(errors).find("Diversity filter has non-binary variable"), std::string::npos) << joined(errors);
  EXPECT_EQ(VNTgetsolnpoolnumfilters(env, lp), 0);
  int bad[] = {0, 7};
  EXPECT_EQ(VNTaddsolnpooldivfilter(env, lp, 0, 2, 2, bad, nullptr, ref, nullptr), VNTERR_COL_INDEX_RANGE);
  EXPECT_EQ(VNTaddsolnpoolrngfilter(env, lp, 0, 2, 2, bad, ref, nullptr), VNTERR_COL_INDEX_RANGE);
  EXPECT_EQ(VNTaddsolnpoolrngfilter(env, lp, 0, 2, -1, ind, ref, nullptr), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTaddsolnpooldivfilter(env, lp, 0, 2, 1, ind, nullptr, nullptr, nullptr), VNTERR_NULL_POINTER);
  // An empty range filter bounds the objective value.
  EXPECT_EQ(VNTaddsolnpoolrngfilter(env, lp, 1, 9, 0, ind, ref, nullptr), 0);
  EXPECT_EQ(VNTgetsolnpoolnumfilters(env, lp), 1);
  int type = 0;
  ASSERT_EQ(VNTgetsolnpoolfiltertype(env, lp, &type, 0), 0);
  EXPECT_EQ(type, VNT_SOLNPOOL_FILTER_RANGE);
  // Filters are indexed from 0, so with one filter installed index 1 is already out of range.
  EXPECT_EQ(VNTgetsolnpoolfiltertype(env, lp, &type, 1), VNTERR_INDEX_RANGE);
  // Without names the name queries have nothing to tell.
  char buf[8];
  int surplus = 0;
  EXPECT_EQ(VNTgetsolnpoolfiltername(env, lp, buf, sizeof buf, &surplus, 0), VNTERR_NO_NAMES);
  // A diversity query on a range filter.
  double lo = 0;
  EXPECT_EQ(VNTgetsolnpooldivfilter(env, lp, &lo, nullptr, nullptr, nullptr, nullptr, nullptr, 0, &surplus, 0), VNTERR_BAD_ARGUMENT);
  // Not a MIP.
  ASSERT_EQ(VNTchgprobtype(env, lp, VNTPROB_LP), 0);
  EXPECT_EQ(VNTaddsolnpoolrngfilter(env, lp, 1, 9, 0, ind, ref, nullptr), VNTERR_NOT_MIP);
}

TEST_F(MipPoolFilter, NamesAndIndices) {
  int ind[] = {0, 1};
  double w[] = {2, 3}, ref[] = {1, 0};
  ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, 0, 5, 2, ind, w, nullptr), 0);
  ASSERT_EQ(VNTaddsolnpooldivfilter(env, lp, 1, 2, 2, ind, w, ref, "near"), 0);
  // The first named filter gives the unnamed ones before it default names,
  // the names the writer shows for filters without names.
  EXPECT_EQ(name(0), "f1");
  EXPECT_EQ(name(1), "near");
  int idx = 5;
  ASSERT_EQ(VNTgetsolnpoolfilterindex(env, lp, "near", &idx), 0);
  EXPECT_EQ(idx, 1);
  // The name "defobj" is found although no filter here carries it, and gives -1. As idx held 1
  // before, the -1 shows that the call wrote it.
  ASSERT_EQ(VNTgetsolnpoolfilterindex(env, lp, "defobj", &idx), 0);
  EXPECT_EQ(idx, -1);
  // Cleared here because the check further down expects that neither the failed lookup nor the
  // query with no buffer space leaves a message on the error channel.
  errors.clear();
  EXPECT_EQ(VNTgetsolnpoolfilterindex(env, lp, "far", &idx), VNTERR_NAME_NOT_FOUND);
  char buf[4];
  int surplus = 0;
  EXPECT_EQ(VNTgetsolnpoolfiltername(env, lp, buf, 0, &surplus, 1), VNTERR_NEGATIVE_SURPLUS);
  // The size asked for is an upper bound, not the string's length: "near" with its terminator
  // would fit in 5 bytes.
  EXPECT_EQ(surplus, -15);  // (4 + 10) x 1 + 1 under ISO-8859-1
  EXPECT_TRUE(errors.empty()) << joined(errors);
  const Div d = div(1);
  EXPECT_EQ(d.ind, (std::vector<int>{0, 1}));
  EXPECT_EQ(d.w, (std::vector<double>{2, 3}));
  EXPECT_EQ(d.ref, (std::vector<double>{1, 0}));
}

TEST_F(MipPoolFilter, DeletionByRangeAndFlags) {
  int ind[] = {0};
  double v[] = {1};
  const char *names[] = {"r0", "r1", "r2", "r3"};
  for (const char *nm : names) ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, 0, 1, 1, ind, v, nm), 0);
  // Ranges outside the filters delete nothing and succeed.
  struct Bad {
    // Valid indices are 0 to 3. The pairs are a reversed range, an end one past the last filter, a
    // negative begin and a range wholly past the end. A range that overlaps partly, such as 0 to
    // 4, is not clipped.
    int b, e;
  } bad[] = {{2, 1}, {0, 4}, {-1, 0}, {4, 4}};
  for (const Bad &r : bad) {
    EXPECT_EQ(VNTdelsolnpoolfilters(env, lp, r.b, r.e), 0);
    EXPECT_EQ(VNTgetsolnpoolnumfilters(env, lp), 4);
  }
  // Just the entries equal to 1 select a filter for deletion, so the 2 keeps r2.
  std::vector<int> flags = {1, 0, 2, 1};
  ASSERT_EQ(VNTdelsetsolnpoolfilters(env, lp, flags.data()), 0);
  // The deleted r0 and r3 come back numbered 0 and 1 in order, and the surviving r1 and r2 come
  // back as -1. The array therefore does not give the survivors' new indices, which the name
  // checks below establish.
  EXPECT_EQ(flags, (std::vector<int>{0, -1, -1, 1}));
  ASSERT_EQ(VNTgetsolnpoolnumfilters(env, lp), 2);
  EXPECT_EQ(name(0), "r1");
  EXPECT_EQ(name(1), "r2");
  ASSERT_EQ(VNTdelsolnpoolfilters(env, lp, 0, 0), 0);
  // Later filters move down to close the gap, so r2 goes from index 1 to 0.
  EXPECT_EQ(name(0), "r2");
}

// Writing and reading back gives the same filters; an infinite lower bound
// is written "-inf".
TEST_F(MipPoolFilter, FileRoundTrip) {
  int ind[] = {0, 2};
  double w[] = {2, 0.5}, ref[] = {1, 0}, c[] = {1.5, -3};
  ASSERT_EQ(VNTaddsolnpooldivfilter(env, lp, -1e20, 5, 2, ind, w, ref, "div"), 0);
  ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, 1, 1e20, 2, ind, c, "rng"), 0);
  const std::string p = file("f.flt");
  ASSERT_EQ(VNTfltwrite(env, lp, p.c_str()), 0);
  const std::string text = slurp(p);
  EXPECT_NE(text.find("DIVFILTER  div  -inf  5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RNGFILTER  rng  1  inf\n"), std::string::npos) << text;
  // Column names padded to 18 characters.
  EXPECT_NE(text.find(" c" + std::string(17, ' ') + " 0.5  0\n"), std::string::npos) << text;
  // Emptying the pool first means that the filters found afterwards must come from the file.
  ASSERT_EQ(VNTdelsolnpoolfilters(env, lp, 0, 1), 0);
  ASSERT_EQ(VNTreadcopysolnpoolfilters(env, lp, p.c_str()), 0);
  ASSERT_EQ(VNTgetsolnpoolnumfilters(env, lp), 2);
  const Div d = div(0);
  EXPECT_EQ(d.lo, -1e20);
  EXPECT_EQ(d.up, 5);
  EXPECT_EQ(d.ind, (std::vector<int>{0, 2}));
  EXPECT_EQ(d.w, (std::vector<double>{2, 0.5}));
  EXPECT_EQ(d.ref, (std::vector<double>{1, 0}));
  double lb = 0, ub = 0, val[2];
  int nz = 0, got[2], surplus = 0;
  ASSERT_EQ(VNTgetsolnpoolrngfilter(env, lp, &lb, &ub, &nz, got, val, 2, &surplus, 1), 0);
  EXPECT_EQ(lb, 1);
  EXPECT_EQ(ub, 1e20);
  EXPECT_EQ(val[1], -3);
  EXPECT_EQ(name(0), "div");
  EXPECT_EQ(name(1), "rng");
  ASSERT_EQ(VNTfltwrite(env, lp, (dir / "g.flt").c_str()), 0);
  // Writing the filters just read must reproduce the first file character for character, which
  // also covers names, spacing and the infinite bounds.
  EXPECT_EQ(slurp((dir / "g.flt").string()), text);
}

// Reader outcomes: the installed filters, the warnings and the errors.
TEST_F(MipPoolFilter, ReaderCases) {
  struct Case {
    const char *what, *text;
    // The filters field is the count after the read. As two filters are installed beforehand, 2
    // goes with a failed read that left them in place, while 0 or 1 means that the file's contents
    // replaced them.
    int status, filters;
    const char *warning;  // expected on the warning channel, or ""
  } cases[] = {
      {"empty field", "NAME x\nRNGFILTER r 0 1\n a\nENDATA\n", 0, 1, "Warning:  Empty numeric fields read as zeros.\n"},
      {"objective filter installs nothing", "NAME x\nOBJFILTER o -inf 3 MAXIMIZE\n a 1\nENDATA\n", 0, 0, ""},
      {"bad sense", "NAME x\nOBJFILTER o -inf 3 UP\nENDATA\n", 1487, 2, ""},
      {"no NAME", "RNGFILTER r 0 1\nENDATA\n", 1441, 2, ""},
      {"only NAME and ENDATA", "NAME x\nENDATA\n", 0, 0, ""},
      {"missing bound", "NAME x\nDIVFILTER d 0\nENDATA\n", 1553, 2, ""},
      {"unknown column", "NAME x\nDIVFILTER d 0 1\n zz 1 1\nENDATA\n", 0, 1, "'zz' is not a variable"},
      {"repeated column", "NAME x\nDIVFILTER d 0 1\n a 1 1\n a 2 0\nENDATA\n", 0, 1, "repeated entry for 'a'"},
      {"no ENDATA: truncated", "NAME x\nRNGFILTER r 0 1\n a 1\n", VNTERR_FILE_IO, 2, ""},
      {"INF as a lower bound", "NAME x\nRNGFILTER r INF +INF\nENDATA\n", 0, 1, ""},
      {"entry before any filter", "NAME x\n a 1\nRNGFILTER r 0 1\nENDATA\n", 0, 1, "outside a filter"},
  };
  int k = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Two filters before each read, replaced by a successful one.
    if (VNTgetsolnpoolnumfilters(env, lp) > 0) {
      ASSERT_EQ(VNTdelsolnpoolfilters(env, lp, 0, VNTgetsolnpoolnumfilters(env, lp) - 1), 0);
    }
    int ind[] = {1};
    double v[] = {1};
    ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, 0, 1, 1, ind, v, nullptr), 0);
    ASSERT_EQ(VNTaddsolnpoolrngfilter(env, lp, 0, 2, 1, ind, v, nullptr), 0);
    // Drops messages from earlier cases, which could otherwise satisfy this case's search.
    warnings.clear();
    const std::string p = file("c" + std::to_string(k++) + ".flt", c.text);
    EXPECT_EQ(VNTreadcopysolnpoolfilters(env, lp, p.c_str()), c.status);
    EXPECT_EQ(VNTgetsolnpoolnumfilters(env, lp), c.filters);
    // An empty expectation skips the check, so such a case passes even if the read does warn.
    if (c.warning[0]) {
      EXPECT_NE(joined(warnings).find(c.warning), std::string::npos) << joined(warnings);
    }
  }
  // The empty entry field read as a coefficient 0.
  const std::string p = file("z.flt", "NAME x\nRNGFILTER r 0 1\n a\n b 4\nENDATA\n");
  ASSERT_EQ(VNTreadcopysolnpoolfilters(env, lp, p.c_str()), 0);
  double lb = 0, ub = 0, val[2];
  int nz = 0, got[2], surplus = 0;
  ASSERT_EQ(VNTgetsolnpoolrngfilter(env, lp, &lb, &ub, &nz, got, val, 2, &surplus, 0), 0);
  // The entry for column a stays in the filter with its zero coefficient instead of being dropped,
  // hence two entries.
  EXPECT_EQ(nz, 2);
  EXPECT_EQ(val[0], 0);
  EXPECT_EQ(val[1], 4);
}

}  // namespace
