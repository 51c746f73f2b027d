// SAV files: the writer and the section loaders (round trips through
// VNTreadcopyprob, optional elements, skipped data, start bases, damaged
// files).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>

#include "base/env.h"
#include "rw_write_test_env.h"
#include "sav_testutil.h"
#include "files/rw_sav.h"
#include "files/rw_stores.h"
#include "files/rw_toolkit.h"
#include "qcp/qcp_store.h"
#include "problem/prob_query.h"
#include "qp/qp_store.h"
#include "base/util_nameset.h"
#include "sav/sav_codec.h"
#include "test_data_dir.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr double kInf = 1e20;

// Octets of the file layout, built from its tables: an element with its
// definite length, INTEGERs, texts, characters and the few REALs used.
std::string elem(int id, const std::string &content) {
  std::string out(1, char(id));
  size_t n = content.size();
  if (n < 128) {
    out += char(n);
  } else if (n < 256) {
    out += "\x81", out += char(n);
  } else {
    out += "\x82", out += char(n >> 8), out += char(n & 0xFF);
  }
  return out + content;
}
std::string integer(int64_t v) {
  std::string c;
  do {
    c.insert(c.begin(), char(v & 0xFF));
    v >>= 8;
  } while (!((v == 0 && !(c[0] & 0x80)) || (v == -1 && (c[0] & 0x80))));
  return elem(0x02, c);
}
std::string utf8(const std::string &s) { return elem(0x0C, s); }
std::string chars(int id, const std::string &s) {
  std::string c;
  for (char ch : s) c += utf8(std::string(1, ch));
  return elem(id, c);
}
std::string text(const char *s) {
  return elem(0x78, s ? integer(int64_t(std::strlen(s))) + chars(0x30, s) : integer(-1));
}
std::string seq(const std::string &content) { return elem(0x30, content); }
// 0, 1, 2, 3, 4 as binary REALs: 09 00 and 09 03 80 E N with N odd.
std::string real(int v) {
  const char *octets[] = {"", "\x80\x00\x01", "\x80\x01\x01", "\x80\x00\x03", "\x80\x02\x01"};
  return elem(0x09, std::string(octets[v], v ? 3 : 0));
}
std::string header(int version, const char *title) {
  return elem(0x62, integer(version) + text(title) + text(env_version_string()));
}
std::string file_of(const std::string &sections, int version = 1, const char *title = "VANTO binary SAV file") {
  return elem(0x61, header(version, title) + sections);
}
std::string names_section(const char *name) { return elem(0x63, text(name)); }
std::string hex(const std::string &s) {
  return sav_hex(reinterpret_cast<const unsigned char *>(s.data()), s.size());
}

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

TEST_F(RwSavTest, SmallModelsOctetForOctet) {
  std::string empty_lp = elem(0x64, integer(0) + integer(0) + integer(1) + integer(0) + integer(0) + integer(0) +
                                        seq("") + seq("") + seq("") + seq("") + seq("") + seq("") + seq("") +
                                        seq("") + seq(""));
  EXPECT_EQ(hex(empty_lp).substr(0, 5), "64 24");
  EXPECT_EQ(hex(names_section(nullptr)), "63 05 78 03 02 01 FF");
  EXPECT_EQ(hex(header(1, "VANTO binary SAV file")).substr(6, 14), "02 01 01 78 44");
  int st = 0;
  lp = VNTcreateprob(env, &st, "e");
  std::string p = path("e.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  EXPECT_EQ(hex(slurp(p)), hex(file_of(names_section(nullptr) + empty_lp + elem(0x79, ""))));
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(VNTgetnumcols(env, back), 0);
  EXPECT_EQ(VNTgetnumrows(env, back), 0);
  VNTfreeprob(env, &lp);
  // Two columns of types I and C with names, one named row: min x + 3y,
  // x + 2y <= 4, 0 <= x <= 4, 0 <= y <= 1; the objective named "cost".
  build("s", 1, {1, 3}, {{1, 2}}, "L", {4}, {0, 0}, {4, 1}, {"x", "y"}, {"c"});
  set_types("IC");
  set_objname("cost");
  std::string lp_section =
      elem(0x64, integer(2) + integer(1) + integer(1) + integer(2) + integer(1) + integer(2) + seq(real(1) + real(3)) +
                     seq(real(4)) + seq(real(0) + real(0)) + seq(real(4) + real(1)) + seq(real(1) + real(2)) +
                     seq(integer(0) + integer(0)) + seq(integer(0) + integer(1)) + seq(integer(1) + integer(1)) +
                     chars(0x30, "L") + chars(0x6F, "IC") +
                     elem(0x77, integer(2) + integer(4) + seq(utf8("x") + utf8("y"))) +
                     elem(0x76, integer(1) + integer(2) + seq(utf8("c"))));
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  EXPECT_EQ(hex(slurp(p)), hex(file_of(names_section("cost") + lp_section + elem(0x79, ""))));
  // Read back: the same problem under the file's name; a header of version
  // 2 is read the same way.
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    std::string q = write("v.sav", file_of(names_section("cost") + lp_section + elem(0x79, ""), version));
    ASSERT_EQ(read_back(q), 0) << errors;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(lp_text(back, "b.lp"), lp_text(lp, "a.lp"));
    char name[512];
    int surplus = 0;
    ASSERT_EQ(VNTgetprobname(env, back, name, sizeof name, &surplus), 0);
    EXPECT_EQ(std::string(name), q);
  }
}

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
  EXPECT_EQ(VNTsavwrite(env, lp, path("no/dir/x.sav").c_str()), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(VNTsavwrite(env, lp, nullptr), VNTERR_NO_FILENAME);
  EXPECT_EQ(VNTsavwrite(env, nullptr, p.c_str()), VNTERR_NO_PROBLEM);
}

// Quadratic constraints in the QP section: three come back exactly, named
// and nameless; a file whose SEQUENCE holds a fourth constraint beyond the
// count reads three and warns nothing.
TEST_F(RwSavTest, QuadraticConstraintsRoundTrip) {
  ASSERT_EQ(read_back(write("in.lp", "Minimize\n obj: x + y\nSubject To\n c1: x + y >= 1\n"
                                     " q1: x + [ x ^2 + 2 x * y ] <= 4\n q2: y + [ y ^2 ] >= -1\n"
                                     " q3: [ 3 x ^2 ] <= 9\nEnd\n")),
            0)
      << errors;
  std::swap(lp, back);
  ASSERT_EQ(VNTgetnumqconstrs(env, lp), 3);
  std::string p = path("qc.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(warnings, "");
  EXPECT_EQ(lp_text(back, "b.lp"), lp_text(lp, "a.lp"));
  EXPECT_EQ(VNTgetprobtype(env, back), VNTgetprobtype(env, lp));
  // Nameless constraints through the API: four written, the count patched
  // to three.
  VNTfreeprob(env, &lp);
  build("n", 1, {1, 1}, {{1, 1}}, "G", {1}, {0, 0}, {9, 9});
  const int li[1] = {0}, qi[1] = {1};
  const double lv[1] = {1}, qv[1] = {2};
  for (int k = 0; k < 4; ++k)
    ASSERT_EQ(VNTaddqconstr(env, lp, 1, 1, 5.0 + k, 'L', li, lv, qi, qi, qv, nullptr), 0) << errors;
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  std::string octets = slurp(p);
  const size_t at = octets.find(std::string("\x71", 1));
  ASSERT_NE(at, std::string::npos);
  const size_t cnt = octets.find(std::string("\x02\x01\x04", 3), at);
  ASSERT_LE(cnt, at + 4);  // right after the item's identifier and length
  octets[cnt + 2] = 3;
  ASSERT_EQ(read_back(write("three.sav", octets)), 0) << errors;
  EXPECT_EQ(warnings, "");
  ASSERT_EQ(VNTgetnumqconstrs(env, back), 3);
  int lc = 0, qc = 0, sur = 0, gi[1], gr[1], gcol[1];
  double rhs = 0, gv[1], gq[1];
  char sense = 0;
  ASSERT_EQ(VNTgetqconstr(env, back, &lc, &qc, &rhs, &sense, gi, gv, 1, &sur, gr, gcol, gq, 1, &sur, 2), 0);
  EXPECT_EQ(rhs, 7.0);
  EXPECT_EQ(gr[0], 1);
  EXPECT_EQ(gq[0], 2.0);
}

// Q in the QP section: a diagonal Q on a problem with a ranged row writes
// q = N = n + 1 values and empty begins, counts and rows, and reloads as a
// diagonal; a general Q comes back entry for entry.
TEST_F(RwSavTest, QuadraticObjectiveSection) {
  const double rng[] = {2};
  build("d", 1, {1, 1}, {{1, 1}}, "R", {1}, {0, 0}, {4, 4}, {}, {}, rng);
  const double diag[2] = {2, 3};
  ASSERT_EQ(VNTcopyqpsep(env, lp, diag), 0);
  std::string p = path("d.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  const std::string q = elem(0x66, elem(0x75, integer(3) + elem(0x01, std::string(1, '\0')) + integer(3) + seq("") +
                                                  seq("") + seq("") + seq(real(2) + real(3) + real(0))));
  EXPECT_NE(hex(slurp(p)).find(hex(q)), std::string::npos) << hex(slurp(p));
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(warnings, "");
  EXPECT_TRUE(back->qp && back->qp->qmat && back->qp->qmat->diagonly);
  EXPECT_EQ(lp_text(back, "b.lp"), lp_text(lp, "a.lp"));
  ASSERT_EQ(read_back(write("in.lp", "Minimize\n obj: x + [ x ^2 + 4 x * y + 3 y ^2 ] / 2\nSubject To\n"
                                     " c1: x + y >= 1\nEnd\n")),
            0)
      << errors;
  std::swap(lp, back);
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(lp_text(back, "b.lp"), lp_text(lp, "a.lp"));
}

// SOS sets, indicators, user cuts and lazy constraints travel in their
// sections: the problem read back writes the same LP file.
TEST_F(RwSavTest, MipAndIndicatorSectionsRoundTrip) {
  const char *cases[] = {
      "Subject To\n c1: x + y >= 1\nBounds\n x <= 4\n y <= 4\nSOS\n s1: S1 :: x : 1 y : 2\n s2: S2 :: y : 1 x : 3\n",
      "Subject To\n c1: x + y >= 1\n i1: b = 1 -> x + 2 y <= 5\n i2: b = 0 -> x >= 1\nBinaries\n b\n",
      "Subject To\n c1: x + y >= 1\nUser Cuts\n u1: x + y <= 8\n u2: x - y >= -3\n",
      "Subject To\n c1: x + y >= 1\nLazy Constraints\n l1: x + y <= 8\n",
      "Subject To\n c1: x + y + b >= 1\n i1: b = 1 -> x <= 5\nUser Cuts\n u1: x + y <= 8\n"
      "Lazy Constraints\n l1: x - y <= 2\nBounds\n x <= 9\nBinaries\n b\nSOS\n s1: S1 :: x : 1 y : 2\n",
  };
  for (const char *c : cases) {
    SCOPED_TRACE(c);
    ASSERT_EQ(read_back(write("in.lp", std::string("Minimize\n obj: x + y\n") + c + "End\n")), 0) << errors;
    std::swap(lp, back);
    const std::string want = lp_text(lp, "a.lp");
    std::string p = path("m.sav");
    ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(lp_text(back, "b.lp"), want);
    EXPECT_EQ(VNTgetprobtype(env, back), VNTgetprobtype(env, lp));
    VNTfreeprob(env, &lp);
  }
}

// A complemented if-and-only-if indicator goes out with type -3 and comes
// back complemented with type 3.
TEST_F(RwSavTest, ComplementedEquivalenceIndicator) {
  build("i", 1, {1, 1}, {{1, 1}}, "G", {1}, {0, 0}, {1, 10}, {"b", "x"}, {"r"});
  set_types("BC");
  int ind[1] = {1};
  double val[1] = {2};
  ASSERT_EQ(VNTEaddindconstr(env, lp, 0, 1, 1, 4.0, 'L', ind, val, VNT_INDICATOR_IFANDONLYIF, "e"), 0);
  std::string p = path("i.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  // Item 4, the signed types: a SEQUENCE of one INTEGER -3.
  EXPECT_NE(hex(slurp(p)).find("30 03 02 01 FD"), std::string::npos) << hex(slurp(p));
  ASSERT_EQ(read_back(p), 0) << errors;
  int col = -1, comp = -1, nz = 0, type = 0, li[1] = {}, sur = 0;
  double rhs = 0, lv[1] = {};
  char sense = 0;
  ASSERT_EQ(VNTEgetindicator(env, back, &col, &comp, &nz, &rhs, &sense, li, lv, 1, &sur, &type, 0), 0);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(comp, 1);
  EXPECT_EQ(type, VNT_INDICATOR_IFANDONLYIF);
  EXPECT_EQ(nz, 1);
  EXPECT_EQ(li[0], 1);
  EXPECT_EQ(lv[0], 2.0);
  EXPECT_EQ(rhs, 4.0);
  EXPECT_EQ(sense, 'L');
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
  EXPECT_EQ(VNTgetbase(env, back, nullptr, nullptr), VNTERR_NO_BASIS);  // a column list alone is no basis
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

namespace {

// A minimal LP section with the counts given: n, m, N, second m, nz, and the
// begins and counts of the N matrix columns (one row, entries of value 1 in
// row 0).
std::string lp_section_with(int n, int m, int N, int m2, int nz, const std::vector<int64_t> &beg,
                            const std::vector<int> &cnt) {
  std::string ones, zeros, idx, rows, b, k;
  for (int j = 0; j < n; ++j) ones += real(1), zeros += real(0);
  for (int i = 0; i < m; ++i) rows += real(4);
  for (int p = 0; p < nz; ++p) idx += integer(0);
  for (int64_t v : beg) b += integer(v);
  for (int v : cnt) k += integer(v);
  std::string vals;
  for (int p = 0; p < nz; ++p) vals += real(1);
  return elem(0x64, integer(n) + integer(m) + integer(1) + integer(N) + integer(m2) + integer(nz) + seq(ones) +
                        seq(rows) + seq(zeros) + seq(ones) + seq(vals) + seq(idx) + seq(b) + seq(k) +
                        chars(0x30, std::string(size_t(m), 'L')));
}

std::string basis_section() {
  return elem(0x79, elem(0x6A, integer(2) + seq(integer(1) + integer(0)) + integer(1) + seq(integer(0))));
}

// Sections of MIP, QP and indicator data whose counts disagree with each
// other or with the problem are refused: with 1561 where the file is too
// short for them, with 1564 where QP values cannot be interpreted (a Q over
// fewer columns, a block or row outside the values or columns, a negative
// constraint count, an unknown sense); a quadratic objective with a
// negative count or dimension is skipped without loading a Q.
TEST_F(RwSavTest, MalformedModelSections) {
  const std::string lp = names_section("o") + lp_section_with(2, 1, 2, 1, 2, {0, 1}, {1, 1});
  const std::string ff = elem(0x01, "\xFF"), zero = elem(0x01, std::string(1, '\0'));
  auto qobj = [&](const std::string &items) { return elem(0x66, elem(0x75, items)); };
  struct Case {
    const char *what;
    std::string section;
    int status;
  } cases[] = {
      {"negative SOS count", elem(0x65, elem(0x6C, integer(-1) + integer(0))), 1561},
      {"SOS member beyond the columns",
       elem(0x65, elem(0x6C, integer(1) + integer(2) + chars(0x30, "1") + seq(integer(0)) +
                                 seq(integer(0) + integer(2)) + seq(real(1) + real(2)))),
       1561},
      {"negative indicator count", elem(0x67, integer(-1) + integer(0)), 1561},
      {"indicator end beyond its terms",
       elem(0x67, integer(1) + integer(1) + seq(integer(0)) + seq(integer(1)) + seq(real(1)) + chars(0x30, "L") +
                      seq(integer(0)) + seq(integer(2)) + seq(integer(1)) + seq(real(1))),
       1561},
      {"Q over fewer columns than the problem",
       qobj(integer(1) + ff + integer(1) + seq(integer(0)) + seq(integer(1)) + seq(integer(0)) + seq(real(1))), 1564},
      {"Q begin beyond its values",
       qobj(integer(1) + ff + integer(2) + seq(integer(0) + integer(3)) + seq(integer(1) + integer(1)) +
            seq(integer(0)) + seq(real(1))),
       1564},
      {"Q row index beyond the columns",
       qobj(integer(1) + ff + integer(2) + seq(integer(0) + integer(1)) + seq(integer(1) + integer(0)) +
            seq(integer(2)) + seq(real(1))),
       1564},
      {"Q count beyond the file", qobj(integer(1000000) + ff + integer(2)), 1561},
      {"diagonal Q shorter than the columns",
       qobj(integer(1) + zero + integer(2) + seq("") + seq("") + seq("") + seq(real(1))), 1564},
      {"negative Q count", qobj(integer(-1) + ff + integer(2) + seq(integer(0) + integer(1)) +
                                    seq(integer(1) + integer(0)) + seq(integer(0)) + seq(real(1))),
       0},
      {"negative Q dimension", qobj(integer(1) + zero + integer(-2) + seq("") + seq("") + seq("") + seq(real(1))),
       0},
      {"negative quadratic-constraint count", elem(0x66, elem(0x71, integer(-1))), 1564},
      {"quadratic constraint on a column beyond the problem",
       elem(0x66, elem(0x71, integer(1) + seq(elem(0x72, elem(0x68, integer(1) + seq(integer(5)) + seq(real(1))) +
                                                             elem(0x69, integer(0) + seq("") + seq("") + seq("")) +
                                                             utf8("L") + real(1))))),
       1564},
      {"quadratic constraint with an unknown sense",
       elem(0x66, elem(0x71, integer(1) + seq(elem(0x72, elem(0x68, integer(1) + seq(integer(1)) + seq(real(1))) +
                                                             elem(0x69, integer(0) + seq("") + seq("") + seq("")) +
                                                             utf8("X") + real(1))))),
       1564},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read_back(write("bad.sav", file_of(lp + c.section))), c.status) << errors;
    if (c.status == 0) {
      // A skipped item is reported as extra QP data.
      EXPECT_EQ(warnings, "Warning: Additional data in SAV file ignored.\nWarning: - additional QP data ignored.\n");
    } else {
      EXPECT_NE(errors.find(std::to_string(c.status)), std::string::npos) << errors;
    }
    EXPECT_EQ(VNTgetnumsos(env, back), 0);
    EXPECT_EQ(VNTgetnumindconstrs(env, back), 0);
    EXPECT_EQ(VNTgetnumquad(env, back), 0);
    EXPECT_EQ(VNTgetnumqconstrs(env, back), 0);
  }
}

TEST_F(RwSavTest, DamagedAndInconsistentFiles) {
  const std::string good_lp = lp_section_with(2, 1, 2, 1, 2, {0, 1}, {1, 1});
  ASSERT_EQ(read_back(write("good.sav", file_of(names_section("o") + good_lp + basis_section()))), 0) << errors;
  EXPECT_EQ(VNTgetnumcols(env, back), 2);
  EXPECT_EQ(warnings, "Warning:  File contains basis.  Basis is loaded.\n");
  struct Case {
    const char *what;
    std::string octets;
    int status;
  } cases[] = {
      {"N below n", file_of(names_section("o") + lp_section_with(2, 1, 1, 1, 2, {0}, {1})), 1561},
      {"second m differs", file_of(names_section("o") + lp_section_with(2, 1, 2, 2, 2, {0, 1}, {1, 1})), 1561},
      {"begin beyond nz", file_of(names_section("o") + lp_section_with(2, 1, 2, 1, 2, {0, 3}, {1, 0})), 1561},
      {"negative begin", file_of(names_section("o") + lp_section_with(2, 1, 2, 1, 2, {-1, 1}, {1, 1})), 1561},
      {"end before begin", file_of(names_section("o") + lp_section_with(2, 1, 2, 1, 2, {0, 1}, {1, -1})), 1561},
      {"end beyond nz", file_of(names_section("o") + lp_section_with(2, 1, 2, 1, 2, {0, 1}, {1, 2})), 1561},
      {"no header", elem(0x61, names_section("o") + good_lp), 1561},
      {"version 0", file_of(names_section("o") + good_lp, 0), 1560},
      {"title changed", file_of(names_section("o") + good_lp, 1, "VANTO binary SAV filE"), 1560},
      {"no title", file_of(names_section("o") + good_lp, 1, nullptr), 1560},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string p = write("bad.sav", c.octets);
    EXPECT_EQ(read_back(p), c.status);
    EXPECT_EQ(VNTgetnumcols(env, back), 0);  // nothing loaded
    std::string want = c.status == VNTERR_NOT_SAV_FILE ? "VANTO Error  1560: File '" + p + "' is not a SAV file.\n"
                                        : "VANTO Error  1561: Not enough data in SAV file.\n";
    EXPECT_EQ(errors, want);
  }
  // Files cut short anywhere: in the header, in a section, between
  // sections, in the outer element's end.
  std::string good = file_of(names_section("o") + good_lp + basis_section());
  for (size_t keep : {size_t(3), size_t(40), good.size() / 2, good.size() - basis_section().size(), good.size() - 1}) {
    SCOPED_TRACE(keep);
    EXPECT_EQ(read_back(write("cut.sav", good.substr(0, keep))), VNTERR_SAV_FILE_DATA);
    EXPECT_EQ(count(errors, "1561"), 1);
  }
}

TEST_F(RwSavTest, SkippedDataAndSectionOrder) {
  const std::string lp = lp_section_with(2, 1, 2, 1, 2, {0, 1}, {1, 1});
  const std::string first = "Warning: Additional data in SAV file ignored.\n";
  struct Case {
    const char *what;
    std::string sections;
    std::string warnings;
    bool basis;
  } cases[] = {
      // The QP section at its place is skipped as data this reader does not
      // load; the MIP and start sections after it are out of order.
      {"6 5 25", names_section("o") + lp + elem(0x66, integer(1)) + elem(0x65, integer(1)) + basis_section(),
       first + "Warning: - additional QP data ignored.\n", false},
      {"25 5", names_section("o") + lp + basis_section() + elem(0x65, integer(1)),
       first + "Warning:  File contains basis.  Basis is loaded.\n", true},
      {"extra in MIP and indicator sections",
       names_section("o") + lp + elem(0x65, integer(1)) +
           elem(0x67, integer(0) + integer(0) + seq("") + seq("") + seq("") + seq("") + seq("") + seq("") +
                          seq("") + seq("") + integer(9)),
       first + "Warning: - additional MIP data ignored.\nWarning: - additional indicator information ignored.\n",
       false},
      {"empty MIP section", names_section("o") + lp + elem(0x65, "") + basis_section(),
       "Warning:  File contains basis.  Basis is loaded.\n", true},
      {"extra in names and start", elem(0x63, text("o") + integer(5)) + lp + elem(0x79, integer(7)),
       first + "Warning: - additional names ignored\nWarning: - additional starting information ignored.\n",
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(read_back(write("o.sav", file_of(c.sections))), 0) << errors;
    // The basis message comes while reading, the summary at the end.
    std::string w = warnings;
    if (c.basis && w.find(first) == 0) w = w.substr(first.size()) + first;
    std::string want = c.warnings;
    if (c.basis && want.find(first) == 0) want = want.substr(first.size()) + first;
    EXPECT_EQ(w, want);
    int cstat[2], rstat[1];
    EXPECT_EQ(VNTgetbase(env, back, cstat, rstat) == 0, c.basis);
  }
}

TEST_F(RwSavTest, ReaderSwitchAndOlderLayout) {
  struct Version {
    const char *value;
    int want;
  } versions[] = {{nullptr, 1}, {"1", 1}, {"  7", 7}, {"0", 0}, {"", 0}, {"-3", 1}, {"1x", 1}};
  const char *old = std::getenv("VANTO_SAVFILE_VERSION");
  std::string saved = old ? old : "";
  for (const Version &v : versions) {
    SCOPED_TRACE(v.value ? v.value : "unset");
    if (v.value)
      setenv("VANTO_SAVFILE_VERSION", v.value, 1);
    else
      unsetenv("VANTO_SAVFILE_VERSION");
    EXPECT_EQ(sav_file_version(), v.want);
  }
  // Reader off: a SAV file goes to the reader of the older layout, which
  // does not take it; a file with that layout's header and implausible
  // values is refused by it.
  build("m", 1, {1}, {{1}}, "L", {1}, {0}, {1});
  std::string p = path("m.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  setenv("VANTO_SAVFILE_VERSION", "", 1);
  EXPECT_EQ(read_back(p), VNTERR_NOT_SAV_FILE);
  EXPECT_EQ(errors, "VANTO Error  1560: File '" + p + "' is not a SAV file.\n");
  std::string q = write("old.sav", std::string("\x0c" "VANTOMIP 2.0", 13) + std::string(200, '\0'));
  EXPECT_EQ(read_back(q), VNTERR_FILE_FORMAT);
  EXPECT_EQ(count(errors, "1563"), 1) << errors;
  unsetenv("VANTO_SAVFILE_VERSION");
  EXPECT_EQ(read_back(p), 0) << errors;
  if (old) setenv("VANTO_SAVFILE_VERSION", saved.c_str(), 1);
}

TEST_F(RwSavTest, WriteFailuresAreReportedOnceWithTheName) {
  build("w", 1, {1, 2}, {{1, 1}}, "G", {1}, {0, 0}, {kInf, kInf}, {"x", "y"}, {"r"});
  const std::string missing = path("no/dir/x.sav");
  const std::string open_error = "VANTO Error  1422: Could not open file '" + missing + "' for writing.\n";
  struct Case {
    const char *what;
    std::function<int()> call;
  } cases[] = {
      {"VNTsavwrite", [&] { return VNTsavwrite(env, lp, missing.c_str()); }},
      {"VNTwriteprob SAV", [&] { return VNTwriteprob(env, lp, missing.c_str(), "SAV"); }},
      {"VNTwriteprob by name", [&] { return VNTwriteprob(env, lp, missing.c_str(), nullptr); }},
      {"VNTpperwrite", [&] { return VNTpperwrite(env, lp, missing.c_str(), 1e-6); }},
      {"VNTdperwrite", [&] { return VNTdperwrite(env, lp, missing.c_str(), 1e-6); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    EXPECT_EQ(c.call(), VNTERR_FAIL_OPEN_WRITE);
    EXPECT_EQ(errors, open_error);
  }
  // A full device: the octets fail when the file is closed.
  errors.clear();
  EXPECT_EQ(VNTsavwrite(env, lp, "/dev/full"), VNTERR_SAV_FILE_WRITE);
  EXPECT_EQ(errors, "VANTO Error  1562: Unable to write SAV file to disk.\n");
}

TEST_F(RwSavTest, LargeWriteFailureKeepsThePartialFileAndFails) {
  // A problem whose file is far beyond one buffer load: the failure shows
  // while the sections are written (1561) or at the close (1562).
  const int n = 4000;
  std::vector<double> obj(n, 1.5), lb(n, 0.25), ub(n, 7.75);
  std::vector<std::vector<double>> a(1, std::vector<double>(n, 3.25));
  build("big", 1, obj, a, "L", {1}, lb, ub);
  errors.clear();
  int st = VNTsavwrite(env, lp, "/dev/full");
  EXPECT_TRUE(st == VNTERR_SAV_FILE_DATA || st == VNTERR_SAV_FILE_WRITE) << st;
  EXPECT_EQ(count(errors, "VANTO Error"), 1);
  // The same file written where it fits reads back and ends in 00 00: the
  // outer element's length was settled after a write-out.
  std::string p = path("big.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0);
  std::string octets = slurp(p);
  EXPECT_EQ(hex(octets.substr(0, 2)), "61 80");
  EXPECT_EQ(hex(octets.substr(octets.size() - 2)), "00 00");
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(VNTgetnumcols(env, back), n);
}

}  // namespace

namespace {

// A file of the older binary layout, written value by value in one byte
// order.
struct OldSav {
  bool big;
  std::string out;
  void put(const void *p, int w) {
    const char *b = static_cast<const char *>(p);
    for (int i = 0; i < w; ++i) out += b[big ? w - 1 - i : i];  // the machine is little-endian
  }
  OldSav &i32(int32_t v) { return put(&v, 4), *this; }
  OldSav &dbl(double v) { return put(&v, 8), *this; }
  OldSav &bytes(const std::string &s) { return out += s, *this; }
  OldSav &text(const char *s) {
    if (!s) return out += '\0', *this;
    out += char(std::strlen(s) + 1);
    out += s;
    out += '\0';
    return *this;
  }
};

// Two columns (x, and a Latin-1 e-acute), one ranged row, spare room for a
// third column, a basis; with a MIP block of types and one SOS set.
// qcsec, when given, is written in place of the quadratic-constraint
// section (its records and name set) of a "VANTOMIPQCQ" file.
std::string old_file(bool big, const char *head = "VANTOMIP", int32_t nzcap = 2, int32_t beg1 = 1,
                     const std::string *qcsec = nullptr) {
  OldSav f{big, ""};
  f.text(head).text("m").text("cost").text(nullptr).text(nullptr).text(nullptr);
  for (int32_t v : {1, 1, 1, 1, 0, 2, 1, 0, -1, 3, 1, nzcap, 0, 0, 4, 2, 0}) f.i32(v);
  for (double v : {1.0, 2.0, 0.0}) f.dbl(v);
  f.dbl(4);
  for (double v : {0.0, 0.0, 0.0, 10.0, 1e20, 0.0}) f.dbl(v);
  for (int32_t k = 0; k < nzcap; ++k) f.dbl(1);
  f.bytes("R");
  for (int32_t v : {0, beg1, 2, 1, 1, 0}) f.i32(v);
  for (int32_t k = 0; k < nzcap; ++k) f.i32(0);
  f.dbl(2);
  f.i32(0).i32(2).bytes(std::string("x\0\xE9\0", 4)).i32(0).bytes(std::string("r\0", 2));
  f.i32(1).i32(0).i32(0);
  if (std::string(head).size() > 5 && std::string(head).substr(5, 3) == "MIP") {
    if (std::string(head).find("2.0") != std::string::npos) {
      f.i32(1).i32(1).i32(2).bytes("ICC").bytes("1").i32(0).i32(0);
    } else {
      f.i32(1).i32(0).i32(1).i32(2).bytes("ICC").bytes("1").i32(0).i32(0).i32(1).dbl(1).dbl(2);
    }
  }
  if (std::string(head).substr(0, 11) == "VANTOMIPQCQ") {
    // A name-set block of one name.
    auto names = [&](const char *name, char letter) {
      f.i32(1).i32(1).i32(0).i32(0).i32(1).i32(int32_t(std::strlen(name) + 1)).i32(letter).i32(0).i32(0).i32(0);
      f.bytes(std::string(name, std::strlen(name) + 1));
    };
    f.i32(0).i32(0);                                                    // no quadratic objective
    f.i32(1).i32(1).i32(1).dbl(3).bytes("L").i32(0).i32(0).dbl(1);      // one user cut: x <= 3
    f.i32(0);                                                           // no lazy constraints
    if (qcsec) {
      f.bytes(*qcsec);
    } else {
      f.i32(1).i32(1).i32(1);                                             // quadratic constraints, named, one
      f.i32(1).i32(1).dbl(5).i32('L').i32(0).dbl(1).i32(1).i32(1).dbl(2);  // x + 2 e^2 <= 5
      names("q1", 'q');
    }
    names("u1", 'u');
    f.i32(0);                                                           // names of the absent lazy block
    f.i32(1).i32(1).i32(2).i32(0).i32(1).dbl(1).bytes("L").i32(0).i32(1).i32(1).i32(0).dbl(1).dbl(9);
    names("i1", 'i');                                                   // x = 1 -> e <= 1
    names("s1", 's');
  }
  return f.out;
}

// The quadratic-constraint section of the older layout: kept with and
// without names, normalised, and refused when its counts or columns are bad.
TEST_F(RwSavTest, OlderLayoutQuadraticConstraints) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    auto section = [&](int32_t named, int32_t lin, int32_t col, bool cut) {
      OldSav q{big, ""};
      q.i32(1).i32(named).i32(2);
      // x0 x1 given above the diagonal, twice: (1, 0) with 3 after the merge.
      q.i32(lin).i32(2).dbl(5).i32('G');
      for (int32_t k = 0; k < lin; ++k) q.i32(col);
      for (int32_t k = 0; k < lin; ++k) q.dbl(1);
      q.i32(0).i32(0).i32(1).i32(1).dbl(1).dbl(2);
      if (cut) return q.out;
      q.i32(0).i32(1).dbl(-1).i32('L').i32(1).i32(1).dbl(4);  // e^2 <= -1
      if (named) {
        q.i32(1).i32(1).i32(0).i32(0).i32(2).i32(6).i32('q').i32(0).i32(0).i32(0).i32(3);
        q.bytes(std::string("ab\0cd\0", 6));
      }
      return q.out;
    };
    struct Case {
      const char *what;
      std::string sec;
      int status;
    } cases[] = {
        {"names flag 0 keeps the constraints", section(0, 1, 0, false), 0},
        {"named", section(1, 1, 0, false), 0},
        {"negative linear count", section(0, -1, 0, false), 1561},
        {"column beyond the problem", section(0, 1, 2, false), 1561},
        {"short read inside the first record", section(0, 1, 0, true), 1561},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      int st = read_back(write("qc.sav", old_file(big, "VANTOMIPQCQ   920", 2, 1, &c.sec)));
      ASSERT_EQ(st, c.status) << errors;
      if (st) {
        EXPECT_EQ(VNTgetnumqconstrs(env, back), 0);
        continue;
      }
      ASSERT_EQ(VNTgetnumqconstrs(env, back), 2);
      EXPECT_EQ(VNTgetprobtype(env, back), VNTPROB_MIQCP);
      const qconstr *q = back->qc->records[0];
      ASSERT_EQ(q->quadnzcnt, 1);
      EXPECT_EQ(q->quadrow[0], 1);
      EXPECT_EQ(q->quadcol[0], 0);
      EXPECT_EQ(q->quadval[0], 3.0);
      EXPECT_EQ(q->sense, 'G');
      EXPECT_EQ(back->qc->records[1]->rhs, -1.0);
      int idx = -1;
      if (std::string(c.what) == "named") {
        ASSERT_EQ(VNTgetqconstrindex(env, back, "cd", &idx), 0);
        EXPECT_EQ(idx, 1);
      } else {
        EXPECT_EQ(VNTgetqconstrindex(env, back, "q1", &idx), VNTERR_NO_NAMES);
      }
    }
  }
}

// The section alone: an absent section leaves the store pointer alone, and
// after a bad record every announced record exists, empty.
TEST(RwSavOldQc, RecordsAfterAnErrorExistEmpty) {
  auto read = [](const std::string &bytes, qconstrstore **out) {
    FILE *f = fmemopen(const_cast<char *>(bytes.data()), bytes.size(), "rb");
    int st = rw_sav_read_old_qc(f, 0, 3, out, nullptr);
    std::fclose(f);
    return st;
  };
  qconstrstore *q = reinterpret_cast<qconstrstore *>(&q);  // any value: it must stay
  qconstrstore *const marker = q;
  EXPECT_EQ(read(OldSav{false, ""}.i32(0).out, &q), 0);
  EXPECT_EQ(q, marker);
  q = nullptr;
  OldSav bad{false, ""};
  bad.i32(1).i32(0).i32(3);
  bad.i32(1).i32(0).dbl(2).i32('L').i32(1).dbl(4);  // record 0: 4 x1 <= 2
  bad.i32(-1).i32(0).dbl(1).i32('G');               // record 1: a negative count
  bad.i32(0).i32(1).dbl(9).i32('L').i32(0).i32(0).dbl(1);  // record 2, never read
  EXPECT_EQ(read(bad.out, &q), VNTERR_SAV_FILE_DATA);
  ASSERT_NE(q, nullptr);
  ASSERT_EQ(q->count, 3);
  EXPECT_EQ(q->records[0]->linnzcnt, 1);
  EXPECT_EQ(q->records[0]->rhs, 2.0);
  for (int i : {1, 2}) {
    EXPECT_EQ(q->records[i]->linnzcnt, 0);
    EXPECT_EQ(q->records[i]->quadnzcnt, 0);
    EXPECT_EQ(q->records[i]->rhs, 0.0);
    EXPECT_EQ(q->records[i]->sense, 'L');
  }
  qcp_free_store(&q);
  // N = 0 with names: an empty store, and the name set is still read.
  OldSav empty{false, ""};
  empty.i32(1).i32(1).i32(0).i32(0);  // present, named, none; an absent name set
  EXPECT_EQ(read(empty.out, &q), 0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->count, 0);
  qcp_free_store(&q);
}

// A file whose header holds in both byte orders is read in the order that
// VNT_PARAM_REVERSEIND names first: 65792 columns (the count reads the same
// both ways), no rows, a maximisation (-1 reads the same too), each column
// costing 2 in the order the file was written. Read in the other order, the
// costs are 2 with its octets reversed.
TEST_F(RwSavTest, OlderLayoutByteOrderTriedFirst) {
  const int32_t n = 0x00010100;
  auto file = [&](bool big) {
    OldSav f{big, ""};
    f.text("VANTO").text("m").text(nullptr).text(nullptr).text(nullptr).text(nullptr);
    for (int32_t v : {0, 0, 0, 0, 0, n, 0, 0, -1, n, 0, 0, 0, 0, 0, 0, 0}) f.i32(v);
    for (double v : {2.0, 0.0, 1.0})  // costs, lower and upper bounds
      for (int32_t j = 0; j < n; ++j) f.dbl(v);
    for (int k = 0; k < 2; ++k)  // begins and counts
      for (int32_t j = 0; j < n; ++j) f.i32(0);
    return f.out;
  };
  OldSav reversed{true, ""};
  reversed.dbl(2.0);
  double swapped = 0;
  std::memcpy(&swapped, reversed.out.data(), sizeof swapped);
  for (bool big : {false, true})
    for (int first : {0, 1}) {
      SCOPED_TRACE(testing::Message() << (big ? "big-endian" : "little-endian") << ", REVERSEIND " << first);
      ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REVERSEIND, first), 0);
      ASSERT_EQ(read_back(write("both.sav", file(big))), 0) << errors;
      ASSERT_EQ(VNTgetnumcols(env, back), n);
      EXPECT_EQ(VNTgetobjsen(env, back), -1);
      double c = 0;
      ASSERT_EQ(VNTgetobj(env, back, &c, n - 1, n - 1), 0);
      EXPECT_EQ(c, big == (first == 1) ? 2.0 : swapped);
    }
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_REVERSEIND, 0), 0);
}

TEST_F(RwSavTest, OlderLayoutInBothByteOrders) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    ASSERT_EQ(read_back(write("old.sav", old_file(big))), 0) << errors;
    EXPECT_EQ(warnings, "Warning:  File contains basis.  Basis is loaded.\n");
    EXPECT_EQ(lp_text(back, "o.lp").substr(lp_text(back, "o.lp").find("Maximize")),
              "Maximize\n cost: x + 2 \xE9\nSubject To\n r: x + \xE9 - Rgr  = 4\nBounds\n 0 <= x <= 10\n"
              " 0 <= Rgr <= 2\nGenerals\n x \nSOS\n s1: S1 ::  x : 1  \xE9 : 2\nEnd\n");
    EXPECT_STREQ(back->lpdata->colname[1], "\xC3\xA9");  // held as NFC UTF-8
  }
  // A 2.0 file with SOS sets: the sets are dropped with a warning naming
  // the file, the column types kept.
  std::string p = write("old20.sav", old_file(false, "VANTOMIP 2.0"));
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(count(warnings, "File '" + p + "' has old format SOS definitions.\nThey will be ignored.\n"), 1);
  EXPECT_EQ(VNTgetprobtype(env, back), 1);
  struct Case {
    const char *what;
    std::string octets;
    int status;
  } cases[] = {
      {"no header text", std::string(1, '\0') + std::string(40, 'x'), 1560},
      {"other letters", old_file(false, "VANTXMIP"), 1560},
      {"implausible values", old_file(false).substr(0, 36) + std::string(200, '\x7f'), 1563},
      {"ends in the values", old_file(false).substr(0, 40), 1561},
      {"begin beyond the entries", old_file(true, "VANTOMIP", 2, 5), 1561},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string q = write("bad.sav", c.octets);
    EXPECT_EQ(read_back(q), c.status);
    EXPECT_EQ(count(errors, std::to_string(c.status)), 1) << errors;
    if (c.status != VNTERR_SAV_FILE_DATA) {
      EXPECT_NE(errors.find(q), std::string::npos);
    }
    EXPECT_EQ(VNTgetnumcols(env, back), 0);
  }
  // The names extension: quadratic constraints, cut, indicator and set
  // names.
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian, names" : "little-endian, names");
    ASSERT_EQ(read_back(write("ext.sav", old_file(big, "VANTOMIPQCQ   920"))), 0) << errors;
    const lpdata *d = back->lpdata;
    ASSERT_TRUE(back->qc && back->qc->count == 1);
    EXPECT_STREQ(util_names_get(back->qc->names, 0), "q1");
    EXPECT_EQ(back->qc->records[0]->quadnzcnt, 1);
    ASSERT_TRUE(d->usercuts && d->usercuts->count == 1);
    char cutname[8] = {};
    int cutsur = 0;
    EXPECT_EQ(VNTEgetusercutname(env, back, cutname, 8, &cutsur, 0), 0);
    EXPECT_STREQ(cutname, "u1");
    ASSERT_EQ(VNTgetnumindconstrs(env, back), 1);
    char nm[8] = {};
    int sur = 0, nz = 0, li[2] = {-1, -1};
    double lv[2];
    EXPECT_EQ(VNTgetindconstrname(env, back, nm, sizeof nm, &sur, 0), 0);
    EXPECT_STREQ(nm, "i1");
    ASSERT_EQ(VNTgetindconstr(env, back, nullptr, nullptr, &nz, nullptr, nullptr, li, lv, 2, &sur, 0), 0);
    EXPECT_EQ(nz, 1);
    EXPECT_EQ(li[0], 1);
    ASSERT_TRUE(d->sos && d->sos->names);
    EXPECT_STREQ(util_names_get(d->sos->names, 0), "s1");
  }
  // Every prefix and every byte set to a few values: a status or a
  // problem, never a read outside the data (the sanitizer build checks).
  const std::string good = old_file(true, "VANTOMIPQCQ   920");
  for (size_t k = 0; k < good.size(); ++k) {
    if (k % 4 == 0) read_back(write("cut.sav", good.substr(0, k)));
    std::string bad = good;
    bad[k] = char(k % 2 ? 0xFF : 0x7F);
    read_back(write("bad.sav", bad));
  }
  EXPECT_EQ(read_back(write("good.sav", good)), 0);
}

}  // namespace

namespace {

TEST_F(RwSavTest, StorageGapsAndColumnOrderLeaveTheProblemUntouched) {
  build("g", 1, {1, 2, 3}, {{1, 0, 4}, {0, 3, 0}}, "LG", {4, 1}, {0, 0, 0}, {5, 5, 5}, {"a", "b", "c"}, {"r", "s"});
  const std::string text = lp_text(lp, "a.lp");
  // The storage as changes leave it: the first column's entry moved behind
  // the others, free positions in front of and between the columns.
  lpdata *d = lp->lpdata;
  ASSERT_GE(d->nzspace, 6);
  ASSERT_EQ(d->matbeg[0], 0);
  d->matind[5] = d->matind[0], d->matval[5] = d->matval[0];
  d->matind[0] = 1, d->matval[0] = 99;  // stale content of a free position
  d->matbeg[0] = 5;
  if (d->matend) d->matend[0] = 6;
  ASSERT_EQ(lp_text(lp, "a2.lp"), text);
  auto storage = [&] {
    return std::string(reinterpret_cast<const char *>(d->matind), size_t(d->nzspace) * 4) +
           std::string(reinterpret_cast<const char *>(d->matval), size_t(d->nzspace) * 8) +
           std::string(reinterpret_cast<const char *>(d->matbeg), size_t(d->colspace) * 8);
  };
  const std::string before = storage();
  std::string p = path("g.sav");
  ASSERT_EQ(VNTsavwrite(env, lp, p.c_str()), 0) << errors;
  EXPECT_EQ(storage(), before);
  // The free position goes out as row -1 and value 0.
  std::string octets = hex(slurp(p));
  EXPECT_NE(octets.find(hex(seq(real(0) + real(3) + real(4) + real(0) + real(0) + real(1)))), std::string::npos);
  EXPECT_NE(octets.find(hex(seq(integer(-1) + integer(1) + integer(0) + integer(-1) + integer(-1) + integer(0)))),
            std::string::npos);
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(lp_text(back, "b.lp"), text);
  // Compressed names are written in process; .Z is gzip.
  for (const char *name : {"g.sav.gz", "g.sav.Z", "g.sav.bz2"}) {
    SCOPED_TRACE(name);
    std::string q = path(name);
    ASSERT_EQ(VNTsavwrite(env, lp, q.c_str()), 0) << errors;
    std::string magic = slurp(q).substr(0, 2);
    EXPECT_EQ(hex(magic), std::string(name).back() == '2' ? "42 5A" : "1F 8B");
    ASSERT_EQ(read_back(q), 0) << errors;
    EXPECT_EQ(lp_text(back, "b.lp"), text);
  }
}

}  // namespace

namespace {

// The Q of a problem through the API and the stored values, bit for bit.
std::string quad_api(VNTENVptr env, VNTLPptr p) {
  const int n = VNTgetnumcols(env, p);
  int nz = 0, sur = 0;
  VNTgetquad(env, p, &nz, nullptr, nullptr, nullptr, 0, &sur, 0, n - 1);
  std::vector<int> beg(size_t(n) + 1), ind(size_t(-sur) + 1);
  std::vector<double> val(size_t(-sur) + 1);
  EXPECT_EQ(VNTgetquad(env, p, &nz, beg.data(), ind.data(), val.data(), -sur, &sur, 0, n - 1), 0);
  std::string out;
  char buf[64];
  for (int j = 0; j < n; ++j) out += "|" + std::to_string(beg[size_t(j)]);
  for (int k = 0; k < nz; ++k) {
    std::snprintf(buf, sizeof buf, " %d:%a", ind[size_t(k)], val[size_t(k)]);
    out += buf;
  }
  return out;
}
std::string q_storage(const qmatrix *q) {
  std::string b(reinterpret_cast<const char *>(q->qdiag), size_t(q->colcap) * sizeof(double));
  if (!q->diagonly) {
    b.append(reinterpret_cast<const char *>(q->qind), size_t(q->qnzcap) * sizeof(int32_t));
    b.append(reinterpret_cast<const char *>(q->qval), size_t(q->qnzcap) * sizeof(double));
    b.append(reinterpret_cast<const char *>(q->qbeg), size_t(q->colcap) * sizeof(int64_t));
    b.append(reinterpret_cast<const char *>(q->qcnt), size_t(q->colcap) * sizeof(int32_t));
  }
  return b;
}

// Q through VNTwriteprob and VNTreadcopyprob in each storage form: general,
// diagonal, with free positions between its column blocks, stored scaled
// (with a ranged row, so range columns are written too). The copy has the
// same Q and the same problem type; the original's stored Q keeps every bit.
TEST_F(RwSavTest, QuadraticObjectiveFormsRoundTripThroughWriteprob) {
  struct Case {
    const char *what;
    bool diag, gaps, scaled;
  } cases[] = {
      {"general", false, false, false},
      {"diagonal", true, false, false},
      {"gapped", false, true, false},
      {"scaled general", false, false, true},
      {"scaled diagonal", true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (lp) VNTfreeprob(env, &lp);
    const double rng[] = {0, 3};
    build("q", 1, {1, -2, 0.5}, {{1000, 1, 0}, {0, 0.001, 2}}, "GR", {1, 2}, {0, -1, 0}, {10, 10, 1e20}, {}, {},
          rng);
    if (c.diag) {
      const double d[3] = {2, 0.25, 8};
      ASSERT_EQ(VNTcopyqpsep(env, lp, d), 0) << errors;
    } else {
      const int beg[3] = {0, 2, 4}, cnt[3] = {2, 2, 1}, ind[5] = {0, 1, 0, 1, 2};
      const double val[5] = {4, 1, 1, 3, 0.5};
      ASSERT_EQ(VNTcopyquad(env, lp, beg, cnt, ind, val), 0) << errors;
    }
    qmatrix *q = lp->qp->qmat;
    const std::string want = quad_api(env, lp);
    if (c.gaps) {
      // Free positions in front of the last column's block and after it.
      ASSERT_EQ(q->qnnz, 5);
      q->qind = static_cast<int32_t *>(mem_realloc(q->qind, 8 * sizeof(int32_t)));
      q->qval = static_cast<double *>(mem_realloc(q->qval, 8 * sizeof(double)));
      ASSERT_TRUE(q->qind && q->qval);
      q->qnzcap = 8;
      q->qind[6] = q->qind[4], q->qval[6] = q->qval[4];
      q->qind[4] = q->qind[5] = q->qind[7] = 0;
      q->qval[4] = q->qval[5] = q->qval[7] = 99;  // stale content
      q->qbeg[2] = 6;
      ASSERT_EQ(quad_api(env, lp), want);
    }
    if (c.scaled) {
      ASSERT_EQ(prob_apply_scaling(env, lp, 1), 0);
      ASSERT_NE(lp->lpdata->colscale, nullptr);
      ASSERT_EQ(quad_api(env, lp), want);
    }
    const std::string stored = q_storage(lp->qp->qmat);
    std::string p = path("q.sav");
    ASSERT_EQ(VNTwriteprob(env, lp, p.c_str(), nullptr), 0) << errors;
    EXPECT_EQ(q_storage(lp->qp->qmat), stored);
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(quad_api(env, back), want);
    EXPECT_EQ(VNTgetprobtype(env, back), VNTPROB_QP);
    ASSERT_TRUE(back->qp && back->qp->qmat);
    EXPECT_EQ(back->qp->qmat->diagonly != 0, c.diag);
    EXPECT_EQ(lp_text(back, "b.lp"), lp_text(lp, "a.lp"));
  }
}

// Quadratic-constraint stores through VNTwriteprob and VNTreadcopyprob: an
// empty store comes back as an empty store (the problem stays an LP), one
// with names comes back named, with and without a Q beside it.
TEST_F(RwSavTest, QuadraticConstraintStoresRoundTripThroughWriteprob) {
  build("c", 1, {1, 1}, {{1, 1}}, "G", {1}, {0, 0}, {9, 9});
  const int li[1] = {0}, qi[2] = {0, 1};
  const double lv[1] = {1}, qv[2] = {2, 1};
  // The API frees a store that loses its last constraint; an empty one is
  // made here as the readers and copies make them.
  int st = 0;
  lp->qc = qcp_store_create(&st);
  ASSERT_NE(lp->qc, nullptr);
  std::string p = path("c.sav");
  ASSERT_EQ(VNTwriteprob(env, lp, p.c_str(), nullptr), 0) << errors;
  ASSERT_EQ(read_back(p), 0) << errors;
  EXPECT_EQ(warnings, "");
  ASSERT_NE(back->qc, nullptr);
  EXPECT_EQ(back->qc->count, 0);
  EXPECT_EQ(VNTgetprobtype(env, back), VNTPROB_LP);
  for (bool with_q : {false, true}) {
    SCOPED_TRACE(with_q ? "with Q" : "without Q");
    ASSERT_EQ(VNTaddqconstr(env, lp, 1, 2, 4.0, 'L', li, lv, qi, qi, qv, "first"), 0) << errors;
    ASSERT_EQ(VNTaddqconstr(env, lp, 0, 1, -1.0, 'G', nullptr, nullptr, qi, qi, qv, "second"), 0) << errors;
    if (with_q) {
      const double d[2] = {1, 3};
      ASSERT_EQ(VNTcopyqpsep(env, lp, d), 0) << errors;
    }
    ASSERT_EQ(VNTwriteprob(env, lp, p.c_str(), "SAV"), 0) << errors;
    ASSERT_EQ(read_back(p), 0) << errors;
    EXPECT_EQ(warnings, "");
    ASSERT_EQ(VNTgetnumqconstrs(env, back), 2);
    int idx = -1;
    ASSERT_EQ(VNTgetqconstrindex(env, back, "second", &idx), 0);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(VNTgetprobtype(env, back), VNTgetprobtype(env, lp));
    EXPECT_EQ(quad_api(env, back), quad_api(env, lp));
    EXPECT_EQ(lp_text(back, "b.lp"), lp_text(lp, "a.lp"));
    ASSERT_EQ(VNTdelqconstrs(env, lp, 0, 1), 0);
  }
}

}  // namespace
