// Network files: NET and DIMACS round trips, the readers' keywords, errors
// and warnings, the type choice of VNTNETwriteprob (with the LP form), and
// network basis files.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "net_gen.h"
#include "net_test_env.h"
#include "network/net.h"

namespace {

// Writes network files into a temporary directory of its own, reads them back into a second
// network and compares the two. The inherited `net` holds the reference network and `other`
// receives what the readers produce; `errors`, `warnings` and `results` collect the library's
// messages. Hand-written text goes through `write` and `read_text`, while `get`, `names` and the
// free function `answers` turn a network into values or text that can be compared. `read_text`
// empties the message lists first, so checks on them must follow the read they are about.
class NetFiles : public NetEnv {
 protected:
  // The base class goes first because the calls below need its `env`. A failed ASSERT here keeps
  // the test body from running, so the tests may use `dir` and `other` without checking them.
  void SetUp() override {
    NetEnv::SetUp();
    ASSERT_EQ(VNTaddfuncdest(env, env->resch, &results, collect), 0);
    // mkdtemp replaces the six X in place, so this has to be a writable array, and `dir` may be
    // set from it only after the call.
    char tmpl[] = "/tmp/vnt_net_filesXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    int st = 0;
    other = VNTNETcreateprob(env, &st, nullptr);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    NetEnv::TearDown();
    // The overload with an error code does not throw, so a directory that cannot be removed does
    // not turn a finished test into a failure.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string path(const std::string &name) const { return (dir / name).string(); }
  std::string write(const std::string &name, const std::string &text) {
    std::string p = path(name);
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before its path is returned. Binary mode keeps the line ends as they are given.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Reads text as a file into `other`.
  int read_text(const std::string &text, const std::string &name = "t.net") {
    // Emptying the lists ties later checks to this read alone. A test that wants a warning from an
    // earlier text has to read that text again.
    errors.clear();
    warnings.clear();
    results.clear();
    // The read call takes no file type; the tests pass NET text under the default name and DIMACS
    // text as "t.min". The path is a temporary string that lives until the call returns, so its
    // c_str() stays valid.
    return VNTNETreadcopyprob(env, other, write(name, text).c_str());
  }
  bool warning_has(const std::string &text) const {
    for (const auto &w : warnings)
      if (w.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> names(VNTNETptr n, bool nodes) {
    int count = nodes ? VNTNETgetnumnodes(env, n) : VNTNETgetnumarcs(env, n);
    // One spare entry keeps the buffers from being empty for a count of zero. The pointers
    // returned refer into `store`, with 300 bytes allowed per name, so the names are copied into
    // strings before `store` goes away.
    std::vector<char *> p(size_t(count) + 1);
    std::vector<char> store(size_t(count) * 300 + 1);
    int surplus = 0;
    int st = nodes ? VNTNETgetnodename(env, n, p.data(), store.data(), int(store.size()), &surplus, 0, count - 1)
                   : VNTNETgetarcname(env, n, p.data(), store.data(), int(store.size()), &surplus, 0, count - 1);
    EXPECT_EQ(st, 0);
    return std::vector<std::string>(p.begin(), p.begin() + count);
  }
  // Plain copy of a network's data, so that the values wanted outlive later changes to the network
  // they came from. `supply` is indexed by node, the other vectors by arc.
  struct data {
    int objsen = 0;
    std::vector<double> supply, lb, ub, obj;
    std::vector<int> from, to;
  };
  data get(VNTNETptr n) {
    data d;
    d.objsen = VNTNETgetobjsen(env, n);
    int m = VNTNETgetnumnodes(env, n), a = VNTNETgetnumarcs(env, n);
    d.supply.resize(size_t(m));
    d.lb.resize(size_t(a));
    d.ub.resize(size_t(a));
    d.obj.resize(size_t(a));
    d.from.resize(size_t(a));
    d.to.resize(size_t(a));
    // Without nodes the range would run from 0 to -1, so the query is left out and the vector
    // stays empty. The same holds for the arcs below.
    if (m) {
      EXPECT_EQ(VNTNETgetsupply(env, n, d.supply.data(), 0, m - 1), 0);
    }
    if (a) {
      EXPECT_EQ(VNTNETgetlb(env, n, d.lb.data(), 0, a - 1), 0);
      EXPECT_EQ(VNTNETgetub(env, n, d.ub.data(), 0, a - 1), 0);
      EXPECT_EQ(VNTNETgetobj(env, n, d.obj.data(), 0, a - 1), 0);
      EXPECT_EQ(VNTNETgetarcnodes(env, n, d.from.data(), d.to.data(), 0, a - 1), 0);
    }
    return d;
  }
  static void expect_near(const std::vector<double> &a, const std::vector<double> &b, double rel) {
    // Also guards the indexing of `b` in the loop. An ASSERT returns from this helper, not from
    // the test that called it.
    ASSERT_EQ(a.size(), b.size());
    // The tolerance is relative for values above 1 in size and absolute below: with rel 1e-14 a
    // cost of 1234567.89 may be off by about 1.2e-8, a cost of 0.0001 by 1e-14. With rel 0 the
    // values must be equal.
    for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], rel * std::max(1.0, std::fabs(a[i]))) << i;
  }
  // The transport network with the bound kinds of the NET format: free,
  // fixed, negative lower, lower only (the last arc), and long costs.
  void build_rich(int objsen) {
    ASSERT_EQ(copy_transport(true, objsen), 0);
    // The three arrays are read together, one bound change per position. Arc 1 appears twice and
    // ends with -4.25 and 1e20, arc 2 is fixed at 3 by a single 'B' entry, and arc 5 gets a lower
    // bound of 2.5.
    int idx[] = {0, 1, 1, 2, 3, 5};
    char lu[] = {'L', 'L', 'U', 'B', 'L', 'L'};
    double bd[] = {-1e20, -4.25, 1e20, 3, -1e20, 2.5};
    ASSERT_EQ(VNTNETchgbds(env, net, 6, idx, lu, bd), 0);
    int oi[] = {0, 4};
    // Both costs carry 15 significant digits, one large and one small, so a writer that rounds to
    // fewer digits misses the tolerances of the round trip.
    double ov[] = {1234567.89012345, -0.000123456789012345};
    ASSERT_EQ(VNTNETchgobj(env, net, 2, oi, ov), 0);
  }

  // The transport network, unnamed, into `other`.
  int copy_into_other() {
    // `copy_transport` has no argument for the target and fills `net`, so the two pointers trade
    // places around the call. The status is held back until they are swapped again, so a failed
    // copy does not leave them exchanged.
    std::swap(net, other);
    int st = copy_transport(false);
    std::swap(net, other);
    return st;
  }

  std::filesystem::path dir;
  std::vector<std::string> results;
  // Target of the reads, separate from `net` so that the reference network is still there to
  // compare with.
  VNTNETptr other = nullptr;
};

TEST_F(NetFiles, NetAndDimacsRoundTrips) {
  // `type` null leaves the choice of format to the file name. The DIMACS rows ask for exact values
  // but compare no names; the NET rows allow 1e-14 and expect the names back. "rich.txt" is
  // written with an explicit type and still has to be read back without one.
  const struct {
    const char *file;
    const char *type;
    double rel;
    bool names;
  } cases[] = {
      {"rich.net", nullptr, 1e-14, true},
      {"rich.net.gz", nullptr, 1e-14, true},
      {"rich.min", nullptr, 0.0, false},
      {"rich.txt", "MIN", 0.0, false},
  };
  for (int objsen : {1, -1}) {
    build_rich(objsen);
    // Taken after `build_rich` and before the writes, so it holds the values the files must
    // reproduce for this sense.
    data want = get(net);
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.file) + (objsen < 0 ? " max" : " min"));
      std::string p = path(c.file);
      ASSERT_EQ(VNTNETwriteprob(env, net, p.c_str(), c.type), 0);
      ASSERT_EQ(VNTNETreadcopyprob(env, other, p.c_str()), 0) << (errors.empty() ? "" : errors.back());
      data got = get(other);
      EXPECT_EQ(got.objsen, objsen);
      EXPECT_EQ(got.from, want.from);
      EXPECT_EQ(got.to, want.to);
      expect_near(got.supply, want.supply, c.rel);
      expect_near(got.lb, want.lb, c.rel);
      expect_near(got.ub, want.ub, c.rel);
      expect_near(got.obj, want.obj, c.rel);
      if (c.names) {
        EXPECT_EQ(names(other, false), names(net, false));
        EXPECT_EQ(names(other, true), names(net, true));
      }
    }
  }
  // The compressed name is written compressed.
  std::string gz = slurp(path("rich.net.gz"));
  // An ASSERT, because the next lines index the first two bytes. They are the mark that begins a
  // gzip file.
  ASSERT_GE(gz.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(gz[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(gz[1]), 0x8b);
  // The DIMACS file keeps every digit and announces the sense.
  std::string min = slurp(path("rich.min"));
  // The loop above wrote this file twice and the maximising pass came last, hence "s max". The
  // problem line still reads "p min": there the word names the problem kind, and the separate s
  // line carries the sense.
  EXPECT_NE(min.find("s max\n"), std::string::npos);
  EXPECT_NE(min.find("p min 5 6\n"), std::string::npos);
}

// A NET read past the read limits grows its arrays as the file runs on,
// keeps the spare-room settings it switched off while reading, and leaves
// that room behind the counts.
TEST_F(NetFiles, NetReadGrowsPastTheReadLimitsAndKeepsTheSpareRoom) {
  build_rich(1);
  const data want = get(net);
  const std::string p = path("limits.net");
  ASSERT_EQ(VNTNETwriteprob(env, net, p.c_str(), nullptr), 0);
  // Set after the file has been written, so they bear on the read. Limits of one row and one
  // column lie below the 5 nodes and 6 arcs in the file, which forces the arrays to grow during
  // the read.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ROWREADLIM, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_COLREADLIM, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_ROW_GROWTH, 7), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_COL_GROWTH, 9), 0);
  ASSERT_EQ(VNTNETreadcopyprob(env, other, p.c_str()), 0) << (errors.empty() ? "" : errors.back());
  const data got = get(other);
  EXPECT_EQ(got.from, want.from);
  EXPECT_EQ(got.to, want.to);
  expect_near(got.supply, want.supply, 1e-14);
  expect_near(got.obj, want.obj, 1e-14);
  EXPECT_EQ(names(other, false), names(net, false));
  // The two growth settings must read the same as before the call, although the reader turns them
  // off while it works.
  int v = 0;
  ASSERT_EQ(VNTgetintparam(env, PRM_ROW_GROWTH, &v), 0);
  EXPECT_EQ(v, 7);
  ASSERT_EQ(VNTgetintparam(env, PRM_COL_GROWTH, &v), 0);
  EXPECT_EQ(v, 9);
  // With 5 nodes and 6 arcs this asks for room for at least 12 nodes and 15 arcs.
  EXPECT_GE(other->nodecap, other->nnodes + 7);
  EXPECT_GE(other->arccap, other->narcs + 9);
}

TEST_F(NetFiles, NetWriterBoundLines) {
  // One arc of default bounds writes its lower bound; of two such arcs no
  // bounds line is written.
  double supply[] = {1, -1};
  // Both arcs run from node 0 to node 1, so the passes with one and two arcs differ in nothing but
  // the count.
  int t[] = {0, 0}, h[] = {1, 1};
  for (int arcs : {1, 2}) {
    SCOPED_TRACE(arcs);
    ASSERT_EQ(VNTNETcopynet(env, net, 1, 2, supply, nullptr, arcs, t, h, nullptr, nullptr, nullptr, nullptr), 0);
    std::string p = path("b.net");
    ASSERT_EQ(VNTNETwriteprob(env, net, p.c_str(), nullptr), 0);
    std::string text = slurp(p);
    // rfind with start position 0 can match at the very beginning only, so this tests for a
    // prefix.
    EXPECT_EQ(text.rfind("\\ENCODING=", 0), 0u) << text;
    EXPECT_NE(text.find("MINIMIZE NETWORK transport\n"), std::string::npos);
    EXPECT_EQ(text.find(" 0 <= a1\n") != std::string::npos, arcs == 1) << text;
    EXPECT_FALSE(net_has_names(net));  // default names only for the write
  }
}

// Names the NET reader cannot read back (a leading digit or point, a
// keyword, an infinity word, a comment start, a sign, colon or caret inside,
// the name of an earlier entry) are written as default names, with one warning per name set; the
// default name steps aside from a stored name that holds it; a problem name
// the reader cannot read back is left out. The file reads back to the same
// network, with the stored names wherever the reader can read them.
TEST_F(NetFiles, NetWriterReplacesNamesTheReaderCannotReadBack) {
  // `kept` says whether the name should come back as stored. Eight of the ten are false, which is
  // the number in the node warning below.
  const struct {
    const char *node;
    bool kept;
  } nodes[] = {{"25fv47", false}, {"n1", true},  {"ARCS", false},  {"inf", false}, {".x", false},
               {"a-b", false},    {"x:y", false}, {"\\c", false}, {"r^2", false},
               {"ok_7", true}};
  const int m = int(std::size(nodes));
  std::vector<char *> nn;
  std::vector<double> supply;
  for (int i = 0; i < m; ++i) {
    // Node 0 supplies 9 and the other nine nodes take 1 each, so the supplies add up to zero.
    nn.push_back(const_cast<char *>(nodes[i].node));
    supply.push_back(i == 0 ? m - 1.0 : -1.0);
  }
  // A star from node 0; arc names of the same kinds.
  std::vector<int> from(size_t(m - 1), 0), to;
  for (int i = 1; i < m; ++i) to.push_back(i);
  // Four of these are replaced: "1st", "free", "-x" and the second "y". The first "y" is kept,
  // since a name counts as a repeat only for the later entry.
  const char *an[] = {"1st", "a1", "free", "ok", "-x", "y", "z", "w", "y"};
  int st = 0;
  VNTNETptr named = VNTNETcreateprob(env, &st, "9lives");
  ASSERT_EQ(st, 0);
  // The network with the unreadable problem name takes the place of `net` for the rest of the
  // test. The matching swap at the end gives the fixture its own network back before the extra one
  // is freed.
  std::swap(named, net);
  ASSERT_EQ(VNTNETcopynet(env, net, -1, m, supply.data(), nn.data(), m - 1, from.data(), to.data(), nullptr, nullptr,
                          nullptr, const_cast<char **>(an)),
            0);
  warnings.clear();
  const std::string p = path("names.net");
  ASSERT_EQ(VNTNETwriteprob(env, net, p.c_str(), nullptr), 0);
  EXPECT_TRUE(warning_has("8 node names that a NET file cannot read back written as default names ('25fv47' as 'n1_')"));
  EXPECT_TRUE(warning_has("4 arc names that a NET file cannot read back written as default names ('1st' as 'a1_')"));
  EXPECT_TRUE(warning_has("Problem name '9lives'"));
  ASSERT_EQ(VNTNETreadcopyprob(env, other, p.c_str()), 0) << slurp(p);
  const data want = get(net), got = get(other);
  EXPECT_EQ(got.objsen, -1);
  EXPECT_EQ(got.from, want.from);
  EXPECT_EQ(got.to, want.to);
  expect_near(got.supply, want.supply, 0.0);
  const std::vector<std::string> back = names(other, true);
  ASSERT_EQ(int(back.size()), m);
  // The default name is "n" and the position counted from 1. Node 0 would become "n1", but node 1
  // is stored under that name, so it gets "n1_"; node 2, stored as "ARCS", becomes "n3".
  for (int i = 0; i < m; ++i)
    EXPECT_EQ(back[size_t(i)], nodes[i].kept ? std::string(nodes[i].node)
                                             : "n" + std::to_string(i + 1) + (i == 0 ? "_" : ""))
        << i;
  const std::vector<std::string> arcs = names(other, false);
  // The same rule for arcs: "a1" belongs to arc 1, so arc 0 steps aside, while arcs 2 and 4 take
  // their plain default names.
  EXPECT_EQ(arcs[0], "a1_");
  EXPECT_EQ(arcs[1], "a1");
  EXPECT_EQ(arcs[2], "a3");
  EXPECT_EQ(arcs[4], "a5");
  EXPECT_EQ(arcs[5], "y");
  EXPECT_EQ(arcs[8], "a9");  // a second arc of the same name
  // The network keeps its own names.
  EXPECT_EQ(names(net, true)[0], "25fv47");
  std::swap(named, net);
  EXPECT_EQ(VNTNETfreeprob(env, &named), 0);
}

TEST_F(NetFiles, NetReaderCases) {
  // A 1 followed by 400 zeros exceeds the largest double, though it is written without an
  // exponent. The string has a variable of its own because the table keeps just a pointer to its
  // characters.
  const std::string long_number = "MIN NETWORK\nSUPPLY\n a : 1" + std::string(400, '0') + "\nENDNETWORK\n";
  const struct {
    const char *text;
    int status;
    const char *error;  // expected in the error lines
  } cases[] = {
      {"minimize network\nsupply\n a : 1\nendnetwork\n", 0, nullptr},
      {"MAXI NETWORK\nENDNETWORK\n", 1537, "Bad character encountered near line 1 - aborting read"},
      {"", 1538, nullptr},
      {"  \n\t\n", 1538, nullptr},
      {"MIN NETWORK\nARCS\n a : x -> y\nOBJECTIVE\n a : 1e38\nENDNETWORK\n", 1435,
       "Line 5: Exponent '1e38' out of range"},
      {"MIN NETWORK\nARCS\n a : x -> y\nBOUNDS\n 1 <= a <=\nENDNETWORK\n", 1537, "near line 6"},
      {"MIN NETWORK\nSUPPLY\n a : 1\n", 1537, nullptr},
      {"MIN NETWORK\nARCS\n a : x - y\nENDNETWORK\n", 1537, nullptr},
      {"Z\n", 1537, nullptr},
      {"MIN NETWORK\nSUPPLY\n a : 1e-38 b : 2e37\nENDNETWORK\n", 0, nullptr},
      {long_number.c_str(), 1435, "Line 3: Exponent"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_text(c.text), c.status);
    if (c.error) {
      EXPECT_TRUE(error_has(c.error)) << (errors.empty() ? "" : errors.back());
    }
    // A failed read leaves the network empty, even where the case before it had loaded nodes, as
    // the first case does for the second.
    if (c.status) {
      EXPECT_EQ(VNTNETgetnumnodes(env, other), 0);
    }
  }
}

TEST_F(NetFiles, NetReaderSectionsAndWarnings) {
  // The line numbers in the warnings below count from the comment line as 1, so a line added to or
  // taken from this text shifts them. ARCS appears twice on purpose: a section may come again, and
  // its later entries override earlier ones.
  ASSERT_EQ(read_text("\\ comment line\nMin Network demo\n"
                      "ARCS\n x : s -> t\n y : t -> s\n z : s -> s\n"
                      "DEMAND\n t : 5\nSUPPLY\n t : -4 s : 4\n"
                      "OBJECTIVE\n x : 2 x : 3 w : 9\n"
                      "BOUNDS\n 1 <= x <= 8\n x\n y = 2 z >= -3\n w free\n"
                      "ARCS\n x : t -> s\n"
                      "ENDNETWORK\n"),
            0);
  EXPECT_EQ(names(other, true), (std::vector<std::string>{"s", "t"}));  // no "tmp" node
  data d = get(other);
  // The demand of 5 at t is replaced by the later supply of -4. Nodes are numbered in order of
  // first appearance, s as 0 and t as 1.
  EXPECT_EQ(d.supply, (std::vector<double>{4, -4}));
  // Arc x was first s -> t; the second ARCS section turns it into t -> s without adding an arc.
  // Arc z starts and ends at s.
  EXPECT_EQ(d.from, (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(d.to, (std::vector<int>{0, 0, 0}));
  // Of the two costs given for x the last one stays. The cost and bounds for w create no arc, so
  // there are three entries.
  EXPECT_EQ(d.obj, (std::vector<double>{3, 0, 0}));
  EXPECT_EQ(d.lb, (std::vector<double>{0, 2, -3}));  // "x" alone resets the bounds
  // "y = 2" sets both bounds of y, while "z >= -3" leaves the upper bound of z infinite.
  EXPECT_EQ(d.ub, (std::vector<double>{1e20, 2, 1e20}));
  EXPECT_TRUE(warning_has("Supply value for node t overridden near line 10."));
  EXPECT_TRUE(warning_has("Objective value for arc x overridden near line 12."));
  EXPECT_TRUE(warning_has("Ignoring objective for unknown arc w near line 12."));
  EXPECT_TRUE(warning_has("Bounds for arc x overridden near line"));
  EXPECT_TRUE(warning_has("Ignoring bounds for unknown arc w near line 17."));
  EXPECT_TRUE(warning_has("Nodes for arc x overridden near line 19."));
  char name[32];
  int surplus = 0;
  ASSERT_EQ(VNTNETgetprobname(env, other, name, 32, &surplus), 0);
  EXPECT_STREQ(name, "demo");
  // Without a name in the file the network is named after the file.
  ASSERT_EQ(read_text("MAX NETWORK\nSUPPLY\n a : INF b : -inf\nENDNETWORK\n", "plain.net"), 0);
  ASSERT_EQ(VNTNETgetprobname(env, other, name, 32, &surplus), 0);
  EXPECT_STREQ(name, "plain.net");
  // The infinity words are taken in either case and stored as 1e20 and -1e20.
  EXPECT_EQ(get(other).supply, (std::vector<double>{1e20, -1e20}));
}

TEST_F(NetFiles, DimacsReaderCases) {
  // An arc line gives tail, head, lower bound, upper bound and cost, with nodes counted from 1.
  // Reading stops once the two promised arcs have been seen, so neither node 0 nor the stray text
  // on the last lines raises an error.
  ASSERT_EQ(read_text("c a problem\n\np max 3 2\nn 1 4\nn 3 -4\n"
                      "a 1 2 0 -1 2.5\nc between arcs\n\na 2 3 1 7 -1\n"
                      "n 0 1\nthis is not read\n",
                      "t.min"),
            0);
  data d = get(other);
  EXPECT_EQ(d.objsen, -1);
  EXPECT_EQ(d.supply, (std::vector<double>{4, 0, -4}));
  // An upper bound of -1 in the file stands for no upper bound; the -1 on the second arc is in the
  // cost column and stays a plain number.
  EXPECT_EQ(d.ub, (std::vector<double>{1e20, 7}));
  EXPECT_EQ(d.lb, (std::vector<double>{0, 1}));
  EXPECT_EQ(d.obj, (std::vector<double>{2.5, -1}));
  EXPECT_EQ(d.from, (std::vector<int>{0, 1}));
  EXPECT_EQ(d.to, (std::vector<int>{1, 2}));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], "Nodes 3  Arcs 2\n");

  const struct {
    const char *text;
    int status;
    int objsen;
  } cases[] = {
      {"p min 2 1\ns max\na 1 2 0 1 3\n", 0, -1},
      {"p min 2 1\ns max\ns min\na 1 2 0 1 3\n", 0, 1},
      {"p min 2 0\n", 1530, 0},
      {"p min 2\n", 1530, 0},
      {"p min 2 1\nn 0 5\na 1 2 0 1 1\n", 1530, 0},
      {"p min 2 1\na 1 3 0 1 1\n", 1530, 0},
      {"p min 2 1\na 1 2 0 1\n", 1530, 0},
      {"p min 2 2\na 1 2 0 1 1\n", 1538, 0},
      {"p min 2 2\na 1 2 0 1 1\nx\n", 1537, 0},
      {"p sp 2 1\n", 1531, 0},
      {"p min 3000000000 1\n", 1810, 0},
      {"x\np min 2 1\n", 1537, 0},
      {"p min 2 1\na 1 2 0 inf 1\n", 1530, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_text(c.text, "t.min"), c.status);
    if (c.status == 0) {
      EXPECT_EQ(VNTNETgetobjsen(env, other), c.objsen);
    } else {
      EXPECT_EQ(VNTNETgetnumnodes(env, other), 0);
    }
  }
  // Read once more because the later cases have emptied the warnings this text produced.
  EXPECT_EQ(read_text("p min 2 1\ns max\ns min\na 1 2 0 1 3\n", "t.min"), 0);
  EXPECT_TRUE(warning_has("Multiple definitions of objective sense"));
}

// Counts a DIMACS problem line declares are taken as given only once the
// file has given the arcs they promise: a short file declaring two billion
// nodes and arcs is refused at its end without the declared sizes being
// allocated, and quickly.
TEST_F(NetFiles, DimacsDeclaredSizesNeedTheirData) {
  // ru_maxrss is the peak memory of the process so far, in kilobytes on Linux, so the difference
  // shows growth beyond the earlier peak. The limit below is 256 MB; one double for each of two
  // billion nodes would take 16 GB.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  // Each text falls short of its arc count: one arc of two billion, one of two, and none of one.
  for (const char *text : {"p min 2000000000 2000000000\na 1 2 0 1 1\n", "p min 200000000 2\nn 1 1\na 1 2 0 1 1\n",
                           "p min 2000000000 1\nn 7 1\nc no arc\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_text(text, "t.min"), VNTERR_NET_FILE_SHORT);
    EXPECT_EQ(VNTNETgetnumnodes(env, other), 0);
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256L * 1024) << "kilobytes";
}

// Every answer a network gives, with the status of each query, as text.
std::string answers(VNTENVptr env, VNTNETptr n) {
  std::ostringstream o;
  // Seventeen significant digits tell any two different doubles apart, so equal text means equal
  // values.
  o.precision(17);
  const int m = VNTNETgetnumnodes(env, n), a = VNTNETgetnumarcs(env, n);
  o << "nodes " << m << " arcs " << a << " stat " << VNTNETgetstat(env, n) << "\n";
  std::vector<double> v(size_t(std::max(m, a)) + 1);
  // `v` is shared by the queries. The query is an argument of the call, so it has filled `v`
  // before the body prints it. On a failed query only the status is printed, since `v` may still
  // hold the values of the query before.
  auto range = [&](const char *what, int st, int count) {
    o << what << " " << st << ":";
    for (int k = 0; st == 0 && k < count; ++k) o << " " << v[size_t(k)];
    o << "\n";
  };
  range("supply", VNTNETgetsupply(env, n, v.data(), 0, m - 1), m);
  range("x", VNTNETgetx(env, n, v.data(), 0, a - 1), a);
  range("dj", VNTNETgetdj(env, n, v.data(), 0, a - 1), a);
  range("pi", VNTNETgetpi(env, n, v.data(), 0, m - 1), m);
  range("slack", VNTNETgetslack(env, n, v.data(), 0, m - 1), m);
  double obj = 0;
  // C++17 evaluates the operands of << from left to right, so `obj` is printed after the call has
  // set it.
  o << "obj " << VNTNETgetobjval(env, n, &obj) << " " << obj << "\n";
  // The arc list needs two places per arc because an arc is listed at both of its end nodes. The
  // extra entry keeps the vectors from being empty.
  std::vector<int> astat(size_t(a) + 1), nstat(size_t(m) + 1), beg(size_t(m) + 1), arc(2 * size_t(a) + 1);
  o << "base " << VNTNETgetbase(env, n, astat.data(), nstat.data()) << ":";
  for (int s : astat) o << " " << s;
  for (int s : nstat) o << " " << s;
  std::vector<int> from(size_t(a) + 1), to(size_t(a) + 1);
  o << "\narcnodes " << VNTNETgetarcnodes(env, n, from.data(), to.data(), 0, a - 1) << ":";
  for (int k = 0; k < a; ++k) o << " " << from[size_t(k)] << "-" << to[size_t(k)];
  int cnt = 0, surplus = 0;
  o << "\nnodearcs " << VNTNETgetnodearcs(env, n, &cnt, beg.data(), arc.data(), int(arc.size()), &surplus, 0, m - 1);
  for (int k = 0; k < m; ++k) o << " " << beg[size_t(k)];
  for (int k = 0; k < cnt; ++k) o << " " << arc[size_t(k)];
  return o.str() + "\n";
}

// The answers of a network with many nodes: its counts, arcs, objective
// and the data and solution of the first node and of node k.
std::string answers_of_few(VNTENVptr env, VNTNETptr n, int k) {
  std::ostringstream o;
  o.precision(17);
  // The buffers grow with the arcs, not the nodes, and node data is fetched one node at a time.
  // With 200 million nodes, full vectors would break the memory limit of the caller.
  const int a = VNTNETgetnumarcs(env, n);
  o << "nodes " << VNTNETgetnumnodes(env, n) << " arcs " << a << " stat " << VNTNETgetstat(env, n);
  std::vector<double> v(size_t(a) + 1);
  std::vector<int> from(size_t(a) + 1), to(size_t(a) + 1);
  o << "\narcs " << VNTNETgetarcnodes(env, n, from.data(), to.data(), 0, a - 1) << VNTNETgetx(env, n, v.data(), 0, a - 1);
  for (int j = 0; j < a; ++j) o << " " << from[size_t(j)] << "-" << to[size_t(j)] << ":" << v[size_t(j)];
  for (int node : {0, k}) {
    double s = 0, pi = 0, slack = 0;
    o << "\nnode " << node << " " << VNTNETgetsupply(env, n, &s, node, node) << VNTNETgetpi(env, n, &pi, node, node)
      << VNTNETgetslack(env, n, &slack, node, node) << " " << s << " " << pi << " " << slack;
  }
  double obj = 0;
  o << "\nobj " << VNTNETgetobjval(env, n, &obj) << " " << obj << "\n";
  return o.str();
}

// A DIMACS file may declare more nodes than its supply and arc lines name.
// Its network answers every query as the same network with every declared
// node given (VNTNETcopynet): before and after a solve, written back, and
// after each change that reaches the nodes no line names, solved again.
// A file declaring 20 million nodes reads and solves in little memory.
TEST_F(NetFiles, DimacsNodesThatNoLineNamesAnswerAsGivenOnes) {
  // The same three-arc network with its named nodes first and spread apart
  // (unnamed nodes before, between and after them).
  const struct {
    // `body` counts nodes from 1 and the arrays from 0: "named apart" names 2, 7 and 11 in the
    // text, which are 1, 6 and 10 in `supply`, `from` and `to`. The two forms must describe the
    // same network, so they have to be changed together.
    const char *layout;
    int nodes;
    std::string body;
    std::vector<double> supply;
    int from[3], to[3];
  } layouts[] = {
      {"named first", 6, "n 1 5\nn 3 -5\na 1 2 0 4 1\na 2 3 0 10 2\na 1 3 0 10 5\n", {5, 0, -5, 0, 0, 0}, {0, 1, 0}, {1, 2, 2}},
      {"named apart", 12, "n 2 5\nn 11 -5\na 2 7 0 4 1\na 7 11 0 10 2\na 2 11 0 10 5\n",
       {0, 5, 0, 0, 0, 0, 0, 0, 0, 0, -5, 0}, {1, 6, 1}, {6, 10, 10}},
  };
  // The same bounds and costs stand in both bodies, as the last two numbers of each arc line.
  const double up[] = {4, 10, 10}, cost[] = {1, 2, 5};
  const struct {
    const char *what;
    // The changes aim at nodes 3, 4 and 5 counted from 0, which no line names in either layout. A
    // new layout has to leave these three unnamed as well.
    std::function<int(VNTNETptr)> change;
  } changes[] = {
      {"nothing", [](VNTNETptr) { return 0; }},
      {"an arc between unnamed nodes",
       [&](VNTNETptr n) {
         const int f[] = {4, 3}, t[] = {5, 2};
         const double l[] = {0, 0}, u[] = {3, 8}, c[] = {1, 1};
         return VNTNETaddarcs(env, n, 2, f, t, l, u, c, nullptr);
       }},
      {"supply at an unnamed node",
       [&](VNTNETptr n) {
         // The two supplies cancel, but neither node has an arc to carry them, so the second solve
         // has to agree on a network that cannot be balanced.
         const int i[] = {5, 3};
         const double s[] = {2, -2};
         return VNTNETchgsupply(env, n, 2, i, s);
       }},
      {"an unnamed node deleted", [&](VNTNETptr n) { return VNTNETdelnodes(env, n, 4, 4); }},
      {"a node added", [&](VNTNETptr n) { return VNTNETaddnodes(env, n, 1, nullptr, nullptr); }},
      {"a name given",
       [&](VNTNETptr n) {
         const int i[] = {5};
         const char *nm[] = {"last"};
         return VNTNETchgnodename(env, n, 1, i, const_cast<char **>(nm));
       }},
      {"the basis of the run copied back",
       [&](VNTNETptr n) {
         // Sixteen entries are enough for the 12 nodes of the larger layout and its 3 arcs.
         std::vector<int> as(16), ns(16);
         if (int st = VNTNETgetbase(env, n, as.data(), ns.data())) return st;
         return VNTNETcopybase(env, n, as.data(), ns.data());
       }},
      {"an arc moved to an unnamed node",
       [&](VNTNETptr n) {
         const int i[] = {2}, t[] = {3};
         return VNTNETchgarcnodes(env, n, 1, i, nullptr, t);
       }},
  };
  for (const auto &l : layouts) {
    for (const auto &c : changes) {
      SCOPED_TRACE(std::string(l.layout) + ": " + c.what);
      // `other` comes from the file and `net` from full arrays. Both then go through the same
      // solve, change and second solve, and their answers are compared after every step, so a
      // difference shows up at the step that caused it.
      ASSERT_EQ(read_text("p min " + std::to_string(l.nodes) + " 3\n" + l.body, "t.min"), 0);
      ASSERT_EQ(VNTNETcopynet(env, net, 1, l.nodes, l.supply.data(), nullptr, 3, l.from, l.to, nullptr, up, cost, nullptr), 0);
      EXPECT_EQ(answers(env, other), answers(env, net));
      for (VNTNETptr n : {net, other}) ASSERT_EQ(VNTNETprimopt(env, n), 0);
      EXPECT_EQ(answers(env, other), answers(env, net));
      for (VNTNETptr n : {net, other}) ASSERT_EQ(c.change(n), 0);
      EXPECT_EQ(answers(env, other), answers(env, net));
      for (VNTNETptr n : {net, other}) ASSERT_EQ(VNTNETprimopt(env, n), 0);
      EXPECT_EQ(answers(env, other), answers(env, net));
      // Equal counts show that both runs took the same number of iterations, beyond ending in the
      // same solution.
      EXPECT_EQ(VNTNETgetitcnt(env, other), VNTNETgetitcnt(env, net));
      for (VNTNETptr n : {net, other}) ASSERT_EQ(VNTNETwriteprob(env, n, path(n == net ? "a.min" : "b.min").c_str(), nullptr), 0);
      const std::string a = slurp(path("a.min")), b = slurp(path("b.min"));
      // The comparison starts at the problem line and leaves out whatever stands above it in the
      // two files.
      EXPECT_EQ(a.substr(a.find("\np ")), b.substr(b.find("\np ")));
    }
  }

  // 20 million nodes, three of them named: 4 units on 1-2-3 at 3 each and
  // one on the direct arc at 5; then the same with the named nodes at the
  // start, the middle and the end of 200 million. The DIMACS form written
  // back reads to the same network.
  for (const auto &[nodes, body] : std::vector<std::pair<int, std::string>>{
           {20000000, layouts[0].body},
           {200000000, "n 1 5\nn 200000000 -5\na 1 100000000 0 4 1\na 100000000 200000000 0 10 2\n"
                       "a 1 200000000 0 10 5\n"}}) {
    SCOPED_TRACE(nodes);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ASSERT_EQ(read_text("p min " + std::to_string(nodes) + " 3\n" + body, "t.min"), 0);
    EXPECT_EQ(VNTNETgetnumnodes(env, other), nodes);
    ASSERT_EQ(VNTNETprimopt(env, other), 0);
    EXPECT_EQ(VNTNETgetstat(env, other), VNT_STAT_OPTIMAL);
    // The arrays start at 1 so that a zero found later must have been written by the query.
    double obj = 0, last[3] = {1, 1, 1}, supply[3] = {1, 1, 1};
    EXPECT_EQ(VNTNETgetobjval(env, other, &obj), 0);
    // The cheap path costs 1 + 2 = 3 a unit but its first arc holds 4 units, so the fifth takes
    // the direct arc: 4 * 3 + 5 = 17.
    EXPECT_EQ(obj, 17);
    // This range covers the last three nodes. The middle one is unnamed in both networks, so its
    // values must be 0; the last one is the sink in the larger network only.
    EXPECT_EQ(VNTNETgetpi(env, other, last, nodes - 3, nodes - 1), 0);
    EXPECT_EQ(last[1], 0);
    EXPECT_EQ(VNTNETgetslack(env, other, last, nodes - 3, nodes - 1), 0);
    EXPECT_EQ(last[1], 0);
    EXPECT_EQ(VNTNETgetsupply(env, other, supply, nodes - 3, nodes - 1), 0);
    EXPECT_EQ(supply[1], 0);
    EXPECT_EQ(supply[2], nodes == 200000000 ? -5 : 0);
    int from[3] = {}, to[3] = {};
    ASSERT_EQ(VNTNETgetarcnodes(env, other, from, to, 0, 2), 0);
    EXPECT_EQ(to[2], nodes == 200000000 ? nodes - 1 : 2);
    int cnt = 0, beg[1] = {}, arcs[4] = {}, surplus = 0;
    // Asks for the arcs at the sink, the head of arc 2. Arcs 1 and 2 both end there.
    ASSERT_EQ(VNTNETgetnodearcs(env, other, &cnt, beg, arcs, 4, &surplus, to[2], to[2]), 0);
    EXPECT_EQ(cnt, 2);
    EXPECT_EQ(arcs[0], 1);
    EXPECT_EQ(arcs[1], 2);
    ASSERT_EQ(VNTNETwriteprob(env, other, path("w.min").c_str(), nullptr), 0);
    // The answers are taken as text before the next read replaces the network in `other`.
    const std::string written = slurp(path("w.min")), read = answers_of_few(env, other, to[2]);
    ASSERT_EQ(read_text(written, "t.min"), 0);
    ASSERT_EQ(VNTNETprimopt(env, other), 0);
    EXPECT_EQ(answers_of_few(env, other, to[2]), read);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // 64 MB is less than one byte for each of 200 million nodes, so no array over all nodes fits,
    // neither in the reader nor in the solver or writer.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024) << "kilobytes";
  }
}

TEST_F(NetFiles, WriteTypesAndLpForm) {
  ASSERT_EQ(copy_transport(true), 0);
  // With a null type the ending of the name decides, and a trailing .gz is looked past: "x.mps.gz"
  // works, but "x.gz" leaves no ending to go by. An unknown type or ending gives 1424.
  const struct {
    const char *file;
    const char *type;
    int status;
  } cases[] = {
      {"x.lp", nullptr, 0},   {"x.mps.gz", nullptr, 0}, {"x.dat", "SAV", 0}, {"x.dat", "LPX", 0},
      {"x.dat", "ABCD", 1424}, {"noext", nullptr, 1424}, {"x.netw", nullptr, 1424}, {"x.gz", nullptr, 1424},
      {"x.abc", nullptr, 1424},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.file);
    std::string p = path(c.file);
    ASSERT_EQ(VNTNETwriteprob(env, net, p.c_str(), c.type), c.status);
    if (c.status) continue;
    int st = 0;
    VNTLPptr lp = VNTcreateprob(env, &st, "back");
    ASSERT_EQ(st, 0);
    // "x.dat" says nothing about its format, so the reader must be told: "SAV" for the binary form
    // and "LP" for what was written as "LPX". The other files are recognised by name.
    const char *rtype = c.type && c.type[0] == 'S' ? "SAV" : (c.type ? "LP" : nullptr);
    ASSERT_EQ(VNTreadcopyprob(env, lp, p.c_str(), rtype), 0);
    EXPECT_EQ(VNTgetnumrows(env, lp), 5);
    EXPECT_EQ(VNTgetnumcols(env, lp), 6);
    // The LP has a row per node and a column per arc, and an arc has one entry at its tail and one
    // at its head: 6 * 2 = 12.
    EXPECT_EQ(VNTgetnumnz(env, lp), 12);
    ASSERT_EQ(VNTNETprimopt(env, net), 0);
    double netobj = 0, lpobj = 0;
    ASSERT_EQ(VNTNETgetobjval(env, net, &netobj), 0);
    ASSERT_EQ(VNTdualopt(env, lp), 0);
    ASSERT_EQ(VNTgetobjval(env, lp, &lpobj), 0);
    EXPECT_NEAR(lpobj, netobj, 1e-9 * std::fabs(netobj));
    VNTfreeprob(env, &lp);
  }
  EXPECT_EQ(VNTNETwriteprob(env, net, nullptr, "NET"), VNTERR_NO_FILENAME);
  EXPECT_EQ(VNTNETwriteprob(env, net, "/nonexistent-dir/x.net", nullptr), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_TRUE(error_has("Could not open file '/nonexistent-dir/x.net' for writing"));
}

TEST_F(NetFiles, BasisFilesRoundTrip) {
  ASSERT_EQ(copy_transport(false), 0);
  std::vector<int> a(6), n(5);
  EXPECT_EQ(VNTNETgetbase(env, net, a.data(), n.data()), VNTERR_NO_BASIS);
  EXPECT_EQ(VNTNETbasewrite(env, net, path("none.bas").c_str()), VNTERR_NO_BASIS);
  ASSERT_EQ(VNTNETprimopt(env, net), 0);
  ASSERT_EQ(VNTNETgetbase(env, net, a.data(), n.data()), 0);
  int basic = 0;
  for (int s : a) basic += s == VNT_BASIC;
  for (int s : n) basic += s == VNT_BASIC;
  // A basis has as many basic entries as there are nodes, for example four tree arcs and one node
  // for the five nodes here.
  EXPECT_EQ(basic, 5);
  std::string p = path("t.bas");
  ASSERT_EQ(VNTNETbasewrite(env, net, p.c_str()), 0);
  std::string text = slurp(p);
  EXPECT_EQ(text.rfind("* ENCODING=", 0), 0u) << text;
  EXPECT_NE(text.find("NAME          transport  Iterations"), std::string::npos) << text;
  EXPECT_NE(text.find("\nENDATA\n"), std::string::npos);
  EXPECT_NE(text.find(" XL a"), std::string::npos) << text;
  EXPECT_FALSE(net_has_names(net));  // the default names went again

  // The same network elsewhere starts from the file and takes no iteration.
  ASSERT_EQ(copy_into_other(), 0);
  ASSERT_EQ(VNTNETreadcopybase(env, other, p.c_str()), 0);
  // The statuses read from the file are a starting point for the next solve; until that solve has
  // run, there is no basis to ask for.
  EXPECT_EQ(VNTNETgetbase(env, other, nullptr, nullptr), VNTERR_NO_BASIS);
  ASSERT_EQ(VNTNETprimopt(env, other), 0);
  EXPECT_EQ(VNTNETgetitcnt(env, other), 0);
  ASSERT_EQ(VNTNETbasewrite(env, other, path("o.bas").c_str()), 0);
  // `other` was created without a name, so the header shows "netbasis". Rows are the nodes and
  // Cols the arcs.
  EXPECT_NE(slurp(path("o.bas")).find("NAME          netbasis  Iterations 0  Rows 5  Cols 6\n"), std::string::npos);
  std::vector<int> a2(6), n2(5);
  ASSERT_EQ(VNTNETgetbase(env, other, a2.data(), n2.data()), 0);
  EXPECT_EQ(a2, a);
  double o1 = 0, o2 = 0;
  VNTNETgetobjval(env, net, &o1);
  VNTNETgetobjval(env, other, &o2);
  EXPECT_DOUBLE_EQ(o1, o2);

  // VNTNETcopybase of the optimal basis: no iteration either.
  ASSERT_EQ(copy_into_other(), 0);
  // `other` was filled afresh just before, so the start without iterations comes from these arrays
  // and not from the earlier file.
  ASSERT_EQ(VNTNETcopybase(env, other, a.data(), n.data()), 0);
  ASSERT_EQ(VNTNETprimopt(env, other), 0);
  EXPECT_EQ(VNTNETgetitcnt(env, other), 0);
  EXPECT_EQ(VNTNETcopybase(env, other, nullptr, n.data()), VNTERR_NULL_POINTER);
  datacheck(1);
  std::vector<int> badarc = a;
  badarc[0] = 4;
  EXPECT_EQ(VNTNETcopybase(env, other, badarc.data(), n.data()), VNTERR_BAD_STATUS);
  // A status outside the basis codes is refused without the data check too.
  datacheck(0);
  EXPECT_EQ(VNTNETcopybase(env, other, badarc.data(), n.data()), VNTERR_BAD_STATUS);

  // A basis that is not a spanning tree cannot be written.
  std::vector<int> none(6, VNT_AT_LOWER), nonodes(5, VNT_AT_LOWER);
  // All entries nonbasic is accepted here, since each status is a valid code. That the basic arcs
  // form a tree is checked when the basis is written, which is where the refusal comes.
  ASSERT_EQ(VNTNETcopybase(env, other, none.data(), nonodes.data()), 0);
  EXPECT_EQ(VNTNETbasewrite(env, other, path("bad.bas").c_str()), VNTERR_NO_BASIS);

  // A network of one node and no arc.
  double zero[] = {0};
  // The smallest case: the basis consists of the single node, and the file has no arc to list but
  // must still be written and read.
  ASSERT_EQ(VNTNETcopynet(env, other, 1, 1, zero, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  ASSERT_EQ(VNTNETprimopt(env, other), 0);
  ASSERT_EQ(VNTNETbasewrite(env, other, path("lone.bas").c_str()), 0);
  EXPECT_EQ(VNTNETreadcopybase(env, other, path("lone.bas").c_str()), 0);
}

}  // namespace
