// The MIP model of problems read from files: the type counts of the MIPLIB
// instances against an independent count of their marker and bound
// sections, and types and SOS sets kept through writing and reading back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mip_testutil.h"
#include "problem/prob_lp.h"
#include "test_data_dir.h"

namespace {

namespace fs = std::filesystem;

// Binary, general integer and all columns of an MPS file, counted from its
// text: integer columns are those inside INTORG/INTEND markers or with a
// BV, UI or LI bound; an integer column is binary when its bounds end as
// [0, 1] (no bound entry at all means [0, 1], otherwise the entries apply
// to [0, infinity)). Only the first bound set counts.
struct FileCounts {
  int cols = 0, bin = 0, integer = 0;
};

FileCounts count_mps(const std::string &path) {
  std::ifstream in(path);
  std::string line, section, lastcol, boundset;
  struct Col {
    bool isint = false, bounded = false;
    double lb = 0, ub = 1e30;
  };
  std::vector<Col> cols;
  std::map<std::string, int> index;
  bool inint = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*') continue;
    std::istringstream ss(line);
    std::vector<std::string> t;
    for (std::string w; ss >> w;) t.push_back(w);
    if (t.empty()) continue;
    if (line[0] != ' ' && line[0] != '\t') {
      section = t[0];
      continue;
    }
    if (section == "COLUMNS") {
      if (t.size() >= 3 && t[1] == "'MARKER'") {
        if (t[2] == "'INTORG'") inint = true;
        if (t[2] == "'INTEND'") inint = false;
        continue;
      }
      if (t[0] != lastcol) {
        lastcol = t[0];
        index[t[0]] = int(cols.size());
        cols.push_back(Col{inint});
      }
    } else if (section == "BOUNDS" && t.size() >= 3) {
      if (boundset.empty()) boundset = t[1];
      if (t[1] != boundset || !index.count(t[2])) continue;
      Col &c = cols[size_t(index[t[2]])];
      const double v = t.size() >= 4 ? std::stod(t[3]) : 0.0;
      if (!c.bounded) c.bounded = true, c.lb = 0, c.ub = 1e30;
      const std::string &k = t[0];
      if (k == "UP" || k == "UI") c.ub = v;
      if (k == "LO" || k == "LI") c.lb = v;
      if (k == "FX") c.lb = c.ub = v;
      if (k == "FR") c.lb = -1e30, c.ub = 1e30;
      if (k == "MI") c.lb = -1e30;
      if (k == "PL") c.ub = 1e30;
      if (k == "BV") c.lb = 0, c.ub = 1;
      if (k == "UI" || k == "LI" || k == "BV") c.isint = true;
    }
  }
  FileCounts n;
  n.cols = int(cols.size());
  for (const Col &c : cols) {
    if (!c.isint) continue;
    const bool binary = !c.bounded || (c.lb == 0 && c.ub == 1);
    ++(binary ? n.bin : n.integer);
  }
  return n;
}

using MipRead = MipEnv;

TEST_F(MipRead, MiplibTypeCounts) {
  const std::string dir = vanto_data_dir();
  if (dir.empty() || !fs::exists(fs::path(dir) / "miplib")) GTEST_SKIP() << "MIPLIB data not found (VANTO_TEST_DATA_DIR)";
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(fs::path(dir) / "miplib"))
    if (e.path().extension() == ".mps") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  int st = 0;
  for (const fs::path &f : files) {
    SCOPED_TRACE(f.filename().string());
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, "m");
    ASSERT_EQ(VNTreadcopyprob(env, lp, f.c_str(), nullptr), 0) << joined(errors);
    const FileCounts want = count_mps(f.string());
    ASSERT_EQ(VNTgetnumcols(env, lp), want.cols);
    EXPECT_EQ(VNTgetnumbin(env, lp), want.bin);
    EXPECT_EQ(VNTgetnumint(env, lp), want.integer);
    EXPECT_EQ(VNTgetnumsemicont(env, lp) + VNTgetnumsemiint(env, lp), 0);
    EXPECT_EQ(VNTgetprobtype(env, lp), want.bin + want.integer > 0 ? VNTPROB_MILP : VNTPROB_LP);
    EXPECT_EQ(lp->lpdata->nintcols, want.bin + want.integer);
  }
}

// An LP file with SOS sets: the sets are stored by weight; writing the
// problem as LP and MPS and reading it back keeps types and sets exactly.
TEST_F(MipRead, TypesAndSosSurviveWriteAndRead) {
  const fs::path dir = fs::temp_directory_path() / ("vanto_mip_read_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string text =
      "min\n x + y + z + 2 a + b + c\nst\n r: x + y + z + a + b + c >= 1\nbounds\n a <= 4\n 2 <= b <= 9\n"
      " c <= 7\nint\n a\nsemi-continuous\n b\ngeneral\n c\nsos\n s1: S1:: z:3 x:1 y:2\n s2: S2:: a:2 c:1\nend\n";
  {
    std::ofstream(dir / "m.lp") << text;
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  int st = 0;
  lp = VNTcreateprob(env, &st, "m");
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir / "m.lp").c_str(), nullptr), 0) << joined(errors);
  auto snapshot = [&](VNTLPptr p) {
    std::string out;
    const int n = VNTgetnumcols(env, p);
    std::string t(size_t(n), ' ');
    EXPECT_EQ(VNTgetctype(env, p, t.data(), 0, n - 1), 0);
    out += t + "|";
    const int ns = VNTgetnumsos(env, p);
    int nz = 0, sur = 0, beg[8], ind[16];
    char ty[8] = {};
    double wt[16];
    EXPECT_EQ(VNTgetsos(env, p, &nz, ty, beg, ind, wt, 16, &sur, 0, ns - 1), 0);
    char name[64];
    for (int k = 0; k < ns; ++k) out += std::string(1, ty[k]) + ":" + std::to_string(beg[k]) + " ";
    for (int k = 0; k < nz; ++k) {
      char *colname = nullptr;
      int s2 = 0;
      EXPECT_EQ(VNTgetcolname(env, p, &colname, name, sizeof name, &s2, ind[k], ind[k]), 0);
      out += std::string(colname) + "=" + std::to_string(wt[k]) + " ";
    }
    return out;
  };
  const std::string orig = snapshot(lp);
  EXPECT_NE(orig.find("|1:0 2:3 x=1.000000 y=2.000000 z=3.000000 c=1.000000 a=2.000000"), std::string::npos) << orig;
  EXPECT_EQ(VNTgetnumint(env, lp), 2);
  EXPECT_EQ(VNTgetnumsemicont(env, lp), 1);
  for (const char *ext : {"w.lp", "w.mps"}) {
    SCOPED_TRACE(ext);
    ASSERT_EQ(VNTwriteprob(env, lp, (dir / ext).c_str(), nullptr), 0) << joined(errors);
    VNTLPptr back = VNTcreateprob(env, &st, "b");
    ASSERT_EQ(VNTreadcopyprob(env, back, (dir / ext).c_str(), nullptr), 0) << joined(errors);
    EXPECT_EQ(snapshot(back), orig);
    VNTfreeprob(env, &back);
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

// A clone carries the MIP model parts: types, SOS sets, indicator
// constraints, user cuts and lazy constraints.
TEST_F(MipRead, CloneCarriesTheModelParts) {
  const fs::path dir = fs::temp_directory_path() / ("vanto_mip_clone_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "p.lp") << "min\n x + y + b\nst\n r: x + y >= 1\n ind: b = 1 -> x + y <= 3\n"
                                   "lazy constraints\n l1: x - y <= 2\nuser cuts\n u1: x + 2 y >= 0\n"
                                   "bounds\n x <= 5\nbinary\n b\nsos\n s1: S1:: x:1 y:2\nend\n";
  }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  int st = 0;
  lp = VNTcreateprob(env, &st, "p");
  ASSERT_EQ(VNTreadcopyprob(env, lp, (dir / "p.lp").c_str(), nullptr), 0) << joined(errors);
  VNTLPptr c = VNTcloneprob(env, lp, &st);
  ASSERT_EQ(st, 0);
  auto text = [&](VNTLPptr p, const char *name) {
    EXPECT_EQ(VNTwriteprob(env, p, (dir / name).c_str(), nullptr), 0) << joined(errors);
    std::ifstream in(dir / name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  };
  const std::string orig = text(lp, "o.lp"), clone = text(c, "c.lp");
  EXPECT_EQ(clone, orig);
  for (const char *piece : {"->", "l1:", "u1:", "S1 ::", "Binaries"})
    EXPECT_NE(clone.find(piece), std::string::npos) << piece << "\n" << clone;
  VNTfreeprob(env, &c);
  fs::remove_all(dir);
}

}  // namespace
