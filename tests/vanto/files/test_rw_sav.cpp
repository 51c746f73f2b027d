// SAV files: the writer and the section loaders (round trips through
// VNTreadcopyprob, optional elements, skipped data, start bases, damaged
// files).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "rw_write_test_env.h"
#include "base/util_nameset.h"
#include "sav/sav_codec.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kInf = 1e20;

class RwSavTest : public RwWriteTest {
 protected:
  // A SAV file written by hand: the file element with its header, then the
  // sections body writes.
  template <class F> std::string encode(const std::string &name, F body) {
    std::string p = path(name);
    savcodec c{};
    EXPECT_EQ(sav_open_write(env, p.c_str(), &c), 0);
    EXPECT_EQ(sav_begin_element(&c, SAV_TAG_FILE), 0);
    EXPECT_EQ(sav_write_header(&c), 0);
    body(&c);
    EXPECT_EQ(sav_end_element(&c, SAV_TAG_FILE), 0);
    EXPECT_EQ(sav_close_write(&c), 0);
    return p;
  }
  // The LP file text of a problem without its name line.
  std::string lp_text(VNTLPptr q, const std::string &name) {
    std::string p = path(name);
    EXPECT_EQ(VNTlpwrite(env, q, p.c_str()), 0) << errors;
    std::string t = slurp(p);
    size_t a = t.find("\\Problem name:");
    return t.substr(0, a) + t.substr(t.find('\n', a));
  }
};

TEST_F(RwSavTest, ProblemRoundTrips) {
  // Maximisation with a ranged row, bounds of every kind, types and names.
  const double rng[] = {0, 4, 0};
  build("m", -1, {3, 2, -1, 0.1}, {{1, 1, 1, 0}, {1, -1, 0, 2.5}, {0, 1, 1, 1}}, "LRE", {10, -2, 3},
        {0, -5, -kInf, 1}, {40, 5, kInf, 1}, {"x", "y", "z", "w"}, {"c1", "c2", "c3"}, rng);
  set_objname("profit");
  std::string want = lp_text(lp, "a.lp");
  for (const char *name : {"m.sav", "m.sav.gz", "m.sav.bz2", "noext"}) {
    SCOPED_TRACE(name);
    std::string p = path(name);
    ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(lp_text(back, "b.lp"), want);
  }
  // Through VNTwriteprob by type, and with column types.
  set_types("CIBS");
  want = lp_text(lp, "a.lp");
  std::string p = path("t.bin");
  ASSERT_EQ(VNTwriteprob(env, lp, p.c_str(), "SAV"), 0) << errors;
  ASSERT_EQ(read_back(p, "SAV"), 0) << errors;
  EXPECT_EQ(lp_text(back, "b.lp"), want);
  EXPECT_EQ(VNTgetprobtype(env, back), VNTgetprobtype(env, lp));
  // A problem without names and without rows.
  VNTfreeprob(env, &lp);
  build("n", 1, {1, -1}, {}, "", {}, {0, -1}, {kInf, 2});
  want = lp_text(lp, "a.lp");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0);
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(lp_text(back, "b.lp"), want);
  // Write errors.
  EXPECT_EQ(VNTsavwrite(env, lp, path("no/dir/x.sav").c_str()), 1422);
  EXPECT_EQ(VNTsavwrite(env, lp, nullptr), 1421);
  EXPECT_EQ(VNTsavwrite(env, nullptr, p.c_str()), 1009);
}

TEST_F(RwSavTest, RefusesDataBeyondTheLinearSection) {
  struct Case {
    const char *section;
    int status;
  } cases[] = {
      {"Subject To\n c1: x + y >= 1\nSOS\n s1: S1 :: x : 1 y : 2\n", 1017},
      {"Subject To\n c1: x + y >= 1\n i1: b = 1 -> x <= 5\nBinaries\n b\n", 1017},
      {"Subject To\n c1: x + y >= 1\nUser Cuts\n u1: x + y <= 8\n", 1017},
      {"Subject To\n c1: x + y >= 1\nLazy Constraints\n l1: x + y <= 8\n", 1017},
      {"Subject To\n c1: x + y + [ x ^2 ] <= 1\n", 1031},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    ASSERT_EQ(read_back(write("in.lp", std::string("Minimize\n obj: x + y\n") + c.section + "End\n")), 0) << errors;
    std::string p = path("q.sav");
    std::remove(p.c_str());
    errors.clear();
    EXPECT_EQ(VNTsavwrite(env, back, p.c_str()), c.status);
    EXPECT_EQ(count(errors, std::to_string(c.status)), 1) << errors;
    EXPECT_FALSE(std::ifstream(p).good());
  }
  ASSERT_EQ(read_back(write("in.lp", "Minimize\n obj: x + [ x ^2 ] / 2\nEnd\n")), 0) << errors;
  EXPECT_EQ(VNTsavwrite(env, back, path("q.sav").c_str()), 1018);
}

TEST_F(RwSavTest, StartBasisSection) {
  build("b", 1, {1, 1}, {{1, 1}}, "G", {2}, {0, 0}, {kInf, kInf}, {"x", "y"}, {"r"});
  std::string p = path("b.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0);
  ASSERT_EQ(read_back(p), 0);
  EXPECT_EQ(warnings, "");  // no basis, no warning
  const int cstat[] = {VNT_BASIC, VNT_AT_LOWER}, rstat[] = {VNT_AT_LOWER};
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0) << errors;
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0);
  for (int adv : {0, 1}) {
    SCOPED_TRACE(adv);
    ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, adv), 0);
    ASSERT_EQ(read_back(p), 0) << errors;
    std::string want = "Warning:  File contains basis.  Basis is loaded.\n";
    if (adv == 0) want += "Warning:  Advanced indicator is not set.\n";
    EXPECT_EQ(warnings, want);
    int c[2], r[1];
    ASSERT_EQ(VNTgetbase(env, back, c, r), 0);
    EXPECT_EQ(c[0], cstat[0]);
    EXPECT_EQ(c[1], cstat[1]);
    EXPECT_EQ(r[0], rstat[0]);
  }
}

// A SAV file written by hand: header, file element, the sections body writes.
TEST_F(RwSavTest, LoaderEdgeCases) {
  auto lp_section = [](savcodec *c, bool rownames_only, bool extra) {
    const double obj[] = {1, 2}, rhs[] = {4}, lb[] = {0, 0}, ub[] = {kInf, kInf}, val[] = {1, 1, -1};
    const int32_t ind[] = {0, 0, 0}, cnt[] = {1, 1, 1};
    const int64_t beg[] = {0, 1, 2};
    sav_begin_element(c, 4);
    sav_write_int(c, 2), sav_write_int(c, 1), sav_write_int(c, 1);
    sav_write_size(c, 3), sav_write_size(c, 1), sav_write_size(c, 3);
    sav_write_double_array(c, 2, obj, -1);
    sav_write_double_array(c, 1, rhs, -1);
    sav_write_double_array(c, 2, lb, -1);
    sav_write_double_array(c, 2, ub, -1);
    sav_write_double_array(c, 3, val, -1);
    sav_write_int_array(c, 3, ind);
    sav_write_long_array(c, 3, beg);
    sav_write_int_array(c, 3, cnt);
    sav_write_char_array(c, 1, "L", -1);
    const char *rn[] = {"row"};
    if (rownames_only) util_names_write_list(c, 1, rn, 4, 22);
    if (extra) sav_write_int(c, 99);
    sav_end_element(c, 4);
  };
  auto names_section = [](savcodec *c, const char *objname) {
    sav_begin_element(c, 3);
    sav_write_string(c, objname);
    sav_end_element(c, 3);
  };
  auto file = [&](const std::string &name, std::function<void(savcodec *)> body) { return encode(name, body); };
  // Only row names; Lc beyond n: the third column is not loaded.
  std::string p = file("r.sav", [&](savcodec *c) {
    names_section(c, "cost");
    lp_section(c, true, false);
  });
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(lp_text(back, "r.lp").substr(lp_text(back, "r.lp").find("Minimize")),
            "Minimize\n cost: x1 + 2 x2\nSubject To\n row: x1 + x2 <= 4\nEnd\n");
  // A name of length -1 clears the objective name; skipped data is announced.
  ASSERT_STREQ(back->lpdata->objname, "cost");
  p = file("x.sav", [&](savcodec *c) {
    names_section(c, nullptr);
    lp_section(c, false, true);
    sav_begin_element(c, 25);
    sav_write_int_lists(c, 2, std::vector<int32_t>{1, 0}.data(), 0, nullptr);
    sav_end_element(c, 25);
  });
  warnings.clear();
  ASSERT_EQ(VNTreadcopyprob(env, back, p.c_str(), nullptr), 0) << errors;
  EXPECT_EQ(warnings, "Warning: Additional data in SAV file ignored.\nWarning: - additional LP data ignored.\n");
  EXPECT_EQ(back->lpdata->objname, nullptr);
  EXPECT_EQ(VNTgetbase(env, back, nullptr, nullptr), 1262);  // a column list alone is no basis
  // Negative counts, a column whose entries lie outside the arrays, a
  // missing section.
  struct Bad {
    const char *what;
    std::function<void(savcodec *)> body;
    int status;
  } bad[] = {
      {"negative n", [&](savcodec *c) {
         names_section(c, "o");
         sav_begin_element(c, 4);
         sav_write_int(c, -1), sav_write_int(c, 1), sav_write_int(c, 1);
         sav_write_size(c, 0), sav_write_size(c, 1), sav_write_size(c, 0);
         sav_end_element(c, 4);
       }, 1561},
      {"huge lengths", [&](savcodec *c) {
         names_section(c, "o");
         sav_begin_element(c, 4);
         sav_write_int(c, 1), sav_write_int(c, 1), sav_write_int(c, 1);
         sav_write_size(c, int64_t(1) << 40), sav_write_size(c, 1), sav_write_size(c, 0);
         sav_end_element(c, 4);
       }, 1561},
      {"no LP section", [&](savcodec *c) { names_section(c, "o"); }, 1561},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.what);
    EXPECT_EQ(read_back(file("bad.sav", b.body)), b.status);
    EXPECT_EQ(count(errors, std::to_string(b.status)), 1) << errors;
  }
}

TEST_F(RwSavTest, DamagedFilesNeverReadOutOfRange) {
  // Every byte of a small file with names, types, ranges and a basis
  // replaced by a few values, and every prefix: each read ends with a status
  // or a problem, never outside the data (the sanitizer build checks).
  const double rng[] = {0, 3};
  build("d", 1, {1, 2}, {{1, 1}, {1, -1}}, "LR", {4, 1}, {0, -1}, {5, kInf}, {"x", "y"}, {"r1", "r2"}, rng);
  set_types("IC");
  const int cstat[] = {VNT_BASIC, VNT_AT_LOWER}, rstat[] = {VNT_BASIC, VNT_AT_LOWER};
  ASSERT_EQ(VNTcopybase(env, lp, cstat, rstat), 0) << errors;
  std::string p = path("d.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0);
  const std::string good = slurp(p);
  int failed = 0, total = 0;
  auto try_read = [&](const std::string &bytes) {
    ++total;
    failed += read_back(write("bad.sav", bytes)) != 0;
  };
  for (size_t k = 0; k < good.size(); ++k) {
    for (unsigned char b : {0x00, 0x80, 0xFF}) {
      if (static_cast<unsigned char>(good[k]) == b) continue;
      std::string bad = good;
      bad[k] = char(b);
      try_read(bad);
    }
    try_read(good.substr(0, k));
  }
  EXPECT_GT(failed, total / 2);
  EXPECT_EQ(read_back(write("good.sav", good)), 0);
}

TEST_F(RwSavTest, NetlibFilesRoundTrip) {
  std::string dir = vanto_data_dir();
  if (dir.empty()) GTEST_SKIP() << "no data directory (VANTO_DATA_DIR)";
  int done = 0;
  for (const char *f : {"afiro", "sc50a", "adlittle", "boeing2", "recipe", "kb2"}) {
    std::string src = dir + "/netlib/" + f + ".mps";
    if (!std::ifstream(src).good()) continue;
    SCOPED_TRACE(f);
    int st = 0;
    if (lp) VNTfreeprob(env, &lp);
    lp = VNTcreateprob(env, &st, f);
    ASSERT_EQ(VNTreadcopyprob(env, lp, src.c_str(), nullptr), 0) << errors;
    std::string p = path(std::string(f) + ".sav.gz");
    ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(lp_text(back, "b.lp"), lp_text(lp, "a.lp"));
    ++done;
  }
  if (done == 0) GTEST_SKIP() << "no netlib files in " << dir;
}

}  // namespace
