// Q sections of MPS files loaded into the Q store: the real QP set against
// an independent parse of each QUADOBJ section, and the section's edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "prob_test_env.h"
#include "qp/qp_store.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

namespace fs = std::filesystem;
using qmap = std::map<std::pair<int, int>, double>;  // (row, column) -> value

// Fixture for reading Q sections: one problem object takes each read in turn, and a scratch
// directory holds the files the tests write. get() and parse_quadobj() both return full symmetric
// maps keyed by (row, column), so the loaded Q and the section text can be compared with a plain
// ==.
class QpRead : public ProbEnv {
 protected:
  void SetUp() override {
    ProbEnv::SetUp();
    int st = 0;
    lp = VNTcreateprob(env, &st, "q");
    ASSERT_EQ(st, 0);
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("vanto_qp_read_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The problem goes before the base class teardown, since freeing it still needs env.
    if (lp) VNTfreeprob(env, &lp);
    std::error_code ec;
    // The error_code overload reports a failed removal in ec instead of throwing out of the
    // teardown.
    fs::remove_all(dir, ec);
    ProbEnv::TearDown();
  }
  std::string file(const std::string &name, const std::string &text) {
    std::string p = (dir / name).string();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before a reader opens the path.
    std::ofstream(p) << text;
    return p;
  }
  qmap get(VNTLPptr p) {
    qmap q;
    const int n = VNTgetnumcols(env, p);
    if (n == 0) return q;
    int nz = 0, sur = 0;
    std::vector<int> beg(static_cast<size_t>(n));
    // Sizing call: with no room offered, the surplus comes back as minus the number of entries,
    // hence the negation below. Its status is not tested because running out of room is the
    // expected result here.
    VNTgetquad(env, p, &nz, beg.data(), nullptr, nullptr, 0, &sur, 0, n - 1);
    nz = -sur;
    // One spare element keeps data() non-null when Q has no entries.
    std::vector<int> ind(static_cast<size_t>(nz) + 1);
    std::vector<double> val(static_cast<size_t>(nz) + 1);
    EXPECT_EQ(VNTgetquad(env, p, &nz, beg.data(), ind.data(), val.data(), nz, &sur, 0, n - 1), 0);
    // A column ends where the next one begins, and the last one ends at nz. With beg = {0, 2} and
    // nz = 3, column 0 owns entries 0 and 1, and column 1 owns entry 2.
    for (int j = 0; j < n; ++j)
      for (int k = beg[size_t(j)]; k < (j + 1 < n ? beg[size_t(j) + 1] : nz); ++k)
        q[{ind[size_t(k)], j}] = val[size_t(k)];
    return q;
  }
  // The QUADOBJ section of a file read on its own: one triangle, mirrored.
  qmap parse_quadobj(const std::string &path) {
    qmap q;
    std::ifstream in(path);
    std::string line;
    bool on = false;
    while (std::getline(in, line)) {
      // A line that starts in the first column is a section header; it turns collection on for
      // QUADOBJ and off for any other section.
      if (!line.empty() && line[0] != ' ' && line[0] != '\t') {
        on = line.rfind("QUADOBJ", 0) == 0;
        continue;
      }
      if (!on) continue;
      std::istringstream ls(line);
      std::string a, b, v;
      ls >> a >> b >> v;
      int i = -1, j = -1;
      // Names are resolved through lp, so the same file must already have been read into lp; this
      // also gives both maps the same column numbering.
      EXPECT_EQ(VNTgetcolindex(env, lp, a.c_str(), &i), 0) << a;
      EXPECT_EQ(VNTgetcolindex(env, lp, b.c_str(), &j), 0) << b;
      const double x = std::strtod(v.c_str(), nullptr);
      // Entries written as zero are left out, so the comparison expects the stored Q not to hold
      // them either.
      if (x == 0.0) continue;
      q[{i, j}] = x;
      q[{j, i}] = x;
    }
    return q;
  }
  std::string errtext() {
    std::string s;
    for (auto &e : errors) s += e;
    return s;
  }

  VNTLPptr lp = nullptr;
  fs::path dir;
};

TEST_F(QpRead, EveryQpFileMatchesItsQuadobjSection) {
  const std::string data = vanto_data_dir();
  if (data.empty() || !fs::exists(fs::path(data) / "qp")) GTEST_SKIP() << "QP data set not found: set VANTO_DATA_DIR";
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(fs::path(data) / "qp"))
    if (e.path().extension() == ".qps") files.push_back(e.path());
  // Directory iteration has no specified order; sorting makes every run visit the files in the
  // same sequence.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  int written = 0;
  for (const fs::path &f : files) {
    SCOPED_TRACE(f.filename().string());
    errors.clear();
    warnings.clear();
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0) << errtext();
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
    const char *why = nullptr;
    EXPECT_EQ(qp_check_qmatrix(lp, &why), 0) << why;
    const qmap q = get(lp);
    // The values are compared exactly, without a tolerance: both sides must turn the same decimal
    // text into the same double.
    EXPECT_EQ(q, parse_quadobj(f.string()));
    // LP-format write and re-read keep Q (the smaller files: time).
    if (fs::file_size(f) < 100000) {
      ++written;
      const std::string w = (dir / "w.lp").string();
      ASSERT_EQ(VNTwriteprob(env, lp, w.c_str(), nullptr), 0) << errtext();
      int st = 0;
      VNTLPptr back = VNTcreateprob(env, &st, "back");
      ASSERT_EQ(VNTreadcopyprob(env, back, w.c_str(), nullptr), 0) << errtext();
      // The LP format orders columns by first appearance: compare by name.
      const int nb = VNTgetnumcols(env, back);
      // map[j] is the column of lp that has the name of column j in the re-read problem. If that
      // problem lists y before x, map is {1, 0} and its entry (0, 0) is compared as (1, 1).
      std::vector<int> map(static_cast<size_t>(nb));
      bool named = true;
      for (int j = 0; j < nb && named; ++j) {
        char *nm = nullptr;
        char buf[256];
        int sur = 0;
        ASSERT_EQ(VNTgetcolname(env, back, &nm, buf, sizeof buf, &sur, j, j), 0);
        // The first unknown name ends the loop and leaves the rest of map at zero, so map is used
        // only when named is still true.
        named = VNTgetcolindex(env, lp, nm, &map[size_t(j)]) == 0;
      }
      const qmap qb = get(back);
      if (named) {
        qmap mapped;
        for (const auto &[k, v] : qb) mapped[{map[size_t(k.first)], map[size_t(k.second)]}] = v;
        EXPECT_EQ(mapped, q);
      } else {
        // Names the LP format had to change, or columns it added: compare
        // the values.
        std::multiset<double> a, b;
        // Multisets keep repeated values, so both mirrored copies of an off-diagonal entry count,
        // but positions are not compared.
        for (const auto &e : q) a.insert(e.second);
        for (const auto &e : qb) b.insert(e.second);
        EXPECT_EQ(a, b);
      }
      VNTfreeprob(env, &back);
    }
    if (f.filename() == "hs21.qps") {
      // The MPS reader keeps no objective constant: the RHS on the objective
      // row is dropped with a warning (the data set's convention is -RHS).
      double off = 1;
      // off starts at 1 so that a zero can only come from the call.
      ASSERT_EQ(VNTgetobjoffset(env, lp, &off), 0);
      EXPECT_EQ(off, 0.0);
      std::string w;
      for (auto &x : warnings) w += x;
      EXPECT_NE(w.find("OBJ coefficient in RHS section ignored"), std::string::npos) << w;
    }
  }
  // Keeps the size limit above from quietly leaving the write and re-read step almost untested.
  EXPECT_GT(written, 10);
}

TEST_F(QpRead, SectionEdgeCases) {
  const std::string head =
      "NAME t\nROWS\n N obj\n L c\nCOLUMNS\n    x obj 1 c 1\n    y obj 1 c 1\nRHS\n    r c 4\n";
  struct Case {
    const char *name;
    std::string body;
    int status;
    qmap q;
    // An empty string is found in any text, so those cases put no demand on the messages.
    const char *text;  // part of the errors or warnings
  };
  std::string unknown;
  // z is not a column of the model: 25 such lines give 20 printed warnings and 5 that are only
  // counted.
  for (int k = 0; k < 25; ++k) unknown += "    z x 1\n";
  // The case with unknown names must stay last, because the count after the loop reads the
  // warnings it leaves behind.
  const std::vector<Case> cases = {
      {"QUADOBJ mirrored", "QUADOBJ\n    x x 2\n    x y 1\n", 0, {{{0, 0}, 2.0}, {{1, 0}, 1.0}, {{0, 1}, 1.0}}, ""},
      {"lower-case keyword", "quadobj\n    y y 3\n", 0, {{{1, 1}, 3.0}}, ""},
      {"longer keyword and a row name", "QUADOBJECTIVE name\n    y y 3\n", 0, {{{1, 1}, 3.0}},
       "Line 10 row name ignored"},
      {"X1 X2 and X2 X1", "QUADOBJ\n    x y 1\n    y x 1\n", 5011, {},
       "Duplicate entry in 'objective' for pair 'x' and 'y'"},
      {"QMATRIX one triangle is not symmetric", "QMATRIX\n    x x 2\n    x y 1\n", 5012, {}, "not symmetric"},
      {"empty QUADOBJ", "QUADOBJ\n", 0, {}, ""},
      {"two sections add", "QUADOBJ\n    x x 2\nQUADOBJ\n    y y 4\n", 0, {{{0, 0}, 2.0}, {{1, 1}, 4.0}}, ""},
      {"two sections repeat a pair", "QUADOBJ\n    x x 2\nQUADOBJ\n    x x 4\n", 5011, {}, "Duplicate entry"},
      {"unknown names capped", "QUADOBJ\n" + unknown + "    x x 1\n", 0, {{{0, 0}, 1.0}},
       "5 quadratic matrix warnings not printed.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    warnings.clear();
    const std::string p = file("t.qps", head + c.body + "ENDATA\n");
    EXPECT_EQ(VNTreadcopyprob(env, lp, p.c_str(), nullptr), c.status) << errtext();
    std::string all = errtext();
    for (auto &w : warnings) all += w;
    EXPECT_NE(all.find(c.text), std::string::npos) << all;
    // After a refused read the contents of lp are not examined, so q is left empty in those cases.
    if (c.status) continue;
    // This holds for the empty QUADOBJ section too: the type is QP although Q has no entries.
    EXPECT_EQ(VNTgetprobtype(env, lp), VNTPROB_QP);
    EXPECT_EQ(get(lp), c.q);
    const char *why = nullptr;
    EXPECT_EQ(qp_check_qmatrix(lp, &why), 0) << why;
  }
  // A read limit past the entry cap: 1012 before the section is read.
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_QPNZREADLIM, 1152921504600000000LL), 0);
  errors.clear();
  EXPECT_EQ(VNTreadcopyprob(env, lp, file("t.qps", head + "QUADOBJ\n    x x 1\nENDATA\n").c_str(), nullptr), VNTERR_LIMITS_TOO_BIG);
  EXPECT_NE(errtext().find("Problem size limits too large"), std::string::npos) << errtext();
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_QPNZREADLIM, 5000), 0);
  // The unknown-name warnings: 20 printed, then the count of the rest.
  int printed = 0;
  for (auto &w : warnings) printed += w.find("is not a variable") != std::string::npos;
  EXPECT_EQ(printed, 20);
}

}  // namespace
