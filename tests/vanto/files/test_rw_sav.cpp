// SAV files: the BER codec (encodings, checks of lengths and values), the
// writer and the section loaders (round trips through VNTreadcopyprob,
// optional elements, skipped data, start bases, damaged files).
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
  // Writes with the codec into a file: header and whatever body does.
  template <class F> std::string encode(const std::string &name, F body, bool header = true) {
    std::string p = path(name);
    savcodec c{};
    c.env = env;
    c.fp = std::fopen(p.c_str(), "wb");
    EXPECT_NE(c.fp, nullptr);
    if (header) {
      EXPECT_EQ(sav_write_header(&c), 0);
    }
    body(&c);
    std::fclose(c.fp);
    return p;
  }
  // The bytes body writes, without the header.
  template <class F> std::string bytes_of(F body) {
    std::string all = slurp(encode("b.bin", body, false));
    return all;
  }
  // The LP file text of a problem without its name line.
  std::string lp_text(VNTLPptr q, const std::string &name) {
    std::string p = path(name);
    EXPECT_EQ(VNTlpwrite(env, q, p.c_str()), 0) << errors;
    std::string t = slurp(p);
    size_t a = t.find("\\Problem name:");
    return t.substr(0, a) + t.substr(t.find('\n', a));
  }
  static std::string hex(const std::string &s) {
    std::string out;
    char b[4];
    for (unsigned char ch : s) std::snprintf(b, sizeof b, "%02X ", ch), out += b;
    return out;
  }
};

TEST_F(RwSavTest, PrimitiveEncodings) {
  struct Case {
    const char *what;
    std::function<void(savcodec *)> write;
    const char *bytes;
  } cases[] = {
      {"int 0", [](savcodec *c) { sav_write_int(c, 0); }, "02 01 00 "},
      {"int 127", [](savcodec *c) { sav_write_int(c, 127); }, "02 01 7F "},
      {"int 128", [](savcodec *c) { sav_write_int(c, 128); }, "02 02 00 80 "},
      {"int -128", [](savcodec *c) { sav_write_int(c, -128); }, "02 01 80 "},
      {"int -129", [](savcodec *c) { sav_write_int(c, -129); }, "02 02 FF 7F "},
      {"int max", [](savcodec *c) { sav_write_int(c, INT32_MAX); }, "02 04 7F FF FF FF "},
      {"size 2^32", [](savcodec *c) { sav_write_size(c, int64_t(1) << 32); }, "02 05 01 00 00 00 00 "},
      {"char", [](savcodec *c) { sav_write_char(c, 'L'); }, "0C 01 4C "},
      {"element", [](savcodec *c) { sav_begin_element(c, 4), sav_end_element(c); }, "64 80 00 00 "},
      {"high tag", [](savcodec *c) { sav_begin_element(c, 200), sav_end_element(c); }, "7F 81 48 80 00 00 "},
      {"strings", [](savcodec *c) {
         const char *t[] = {"ab", ""};
         sav_write_string_array(c, 2, t);
       }, "30 80 0C 02 61 62 0C 00 00 00 "},
      {"text", [](savcodec *c) { sav_write_string(c, "x"); }, "78 80 02 01 01 0C 01 78 00 00 "},
      {"no text", [](savcodec *c) { sav_write_string(c, nullptr); }, "78 80 02 01 FF 00 00 "},
      {"real 1", [](savcodec *c) { sav_write_double_array(c, 0, 1, std::vector<double>{1.0}.data()); },
       "30 80 09 03 80 00 01 00 00 "},
      {"real -0.75", [](savcodec *c) { sav_write_double_array(c, 0, 1, std::vector<double>{-0.75}.data()); },
       "30 80 09 03 C0 FE 03 00 00 "},
      {"real 0", [](savcodec *c) { sav_write_double_array(c, 0, 1, std::vector<double>{0.0}.data()); },
       "30 80 09 00 00 00 "},
      {"tagged chars", [](savcodec *c) { sav_write_char_array(c, 15, 2, "CI"); }, "6F 80 0C 02 43 49 00 00 "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(hex(bytes_of(c.write)), c.bytes);
  }
  // A text of 200 bytes has a long-form length.
  std::string t(200, 'a');
  EXPECT_EQ(hex(bytes_of([&](savcodec *c) { sav_write_char_array(c, 0, 200, t.c_str()); })).substr(0, 9), "0C 81 C8 ");
}

TEST_F(RwSavTest, ValuesRoundTripExactly) {
  const double reals[] = {0.0, -0.0, 1.0, -1.5, 0.1, M_PI, 1e300, -1e-300, 5e-324, 1e20, -1e20,
                          std::numeric_limits<double>::max(), HUGE_VAL, -HUGE_VAL, NAN};
  const int32_t ints[] = {0, 1, -1, 127, 128, -128, -129, 65535, INT32_MAX, INT32_MIN};
  const int64_t longs[] = {0, -1, int64_t(1) << 40, INT64_MAX, INT64_MIN};
  const char *texts[] = {"", "a", "c\xC3\xA9", "a much longer name with blanks"};
  std::string longtext(300, 'z');
  std::string p = encode("v.sav", [&](savcodec *c) {
    sav_begin_element(c, SAV_TAG_FILE);
    sav_write_double_array(c, 16, 15, reals);
    sav_write_int_array(c, 0, 10, ints);
    sav_write_long_array(c, 0, 5, longs);
    sav_write_string_array(c, 4, texts);
    sav_write_string(c, longtext.c_str());
    sav_write_string(c, nullptr);
    sav_write_char(c, 'Q');
    sav_end_element(c);
  });
  savcodec c{};
  ASSERT_EQ(sav_open_read(env, p.c_str(), &c), 0);
  ASSERT_EQ(sav_read_begin_element(&c, SAV_TAG_FILE), 0);
  double r[15];
  int32_t in[10];
  int64_t lo[5];
  ASSERT_EQ(sav_read_double_array(&c, 16, 15, r), 0);
  for (int k = 0; k < 14; ++k) {
    EXPECT_EQ(r[k], reals[k]) << k;
    EXPECT_EQ(std::signbit(r[k]), std::signbit(reals[k])) << k;
  }
  EXPECT_TRUE(std::isnan(r[14]));
  ASSERT_EQ(sav_read_int_array(&c, 0, 10, in), 0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(in[k], ints[k]);
  ASSERT_EQ(sav_read_long_array(&c, 0, 5, lo), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(lo[k], longs[k]);
  char *ptrs[4];
  char block[64];
  ASSERT_EQ(sav_read_string_array(&c, 4, ptrs, sizeof block, block), 0);
  for (int k = 0; k < 4; ++k) EXPECT_STREQ(ptrs[k], texts[k]);
  char *text = nullptr;
  ASSERT_EQ(sav_read_string(&c, &text), 0);
  EXPECT_EQ(std::string(text), longtext);
  mem_free(&text);
  ASSERT_EQ(sav_read_string(&c, &text), 0);
  EXPECT_EQ(text, nullptr);
  char ch = 0;
  ASSERT_EQ(sav_read_char(&c, &ch), 0);
  EXPECT_EQ(ch, 'Q');
  EXPECT_EQ(sav_read_end_element(&c, SAV_TAG_FILE), 0);
  EXPECT_EQ(c.extra_sections, 0u);
  sav_close_read(&c);
}

TEST_F(RwSavTest, ReadErrors) {
  // Each file: header, file element holding what the body writes; the read
  // asks for one int, then three more values of a sequence.
  struct Case {
    const char *what;
    std::function<void(savcodec *)> body;
    int status;
  } cases[] = {
      {"int beyond 32 bits", [](savcodec *c) { sav_write_size(c, int64_t(1) << 33); }, 1564},
      {"wrong element", [](savcodec *c) { sav_write_char(c, 'x'); }, 1561},
      {"element closes early", [](savcodec *) {}, 1561},
      {"short sequence", [](savcodec *c) {
         sav_write_int(c, 1);
         sav_write_int_array(c, 0, 2, std::vector<int32_t>{1, 2}.data());
       }, 1561},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    std::string p = encode("e.sav", [&](savcodec *c) {
      sav_begin_element(c, SAV_TAG_FILE);
      k.body(c);
      sav_end_element(c);
    });
    savcodec c{};
    ASSERT_EQ(sav_open_read(env, p.c_str(), &c), 0);
    ASSERT_EQ(sav_read_begin_element(&c, SAV_TAG_FILE), 0);
    int32_t v = 0, arr[3];
    int st = sav_read_int(&c, &v);
    if (!st) st = sav_read_int_array(&c, 0, 3, arr);
    EXPECT_EQ(st, k.status);
    sav_close_read(&c);
  }
  // Not a SAV file; a file cut anywhere.
  savcodec c{};
  EXPECT_EQ(sav_open_read(env, write("t.sav", "NAME x\n").c_str(), &c), 1560);
  std::string whole = slurp(encode("w.sav", [](savcodec *k) {
    sav_begin_element(k, SAV_TAG_FILE);
    sav_write_double_array(k, 0, 3, std::vector<double>{1, 2.5, -3}.data());
    sav_end_element(k);
  }));
  for (size_t cut = whole.size() - 12; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string p = write("cut.sav", whole.substr(0, cut));
    ASSERT_EQ(sav_open_read(env, p.c_str(), &c), 0);
    double r[3];
    int st = sav_read_begin_element(&c, SAV_TAG_FILE);
    if (!st) st = sav_read_double_array(&c, 0, 3, r);
    if (!st) st = sav_read_end_element(&c, SAV_TAG_FILE);
    EXPECT_EQ(st, 1561);
    sav_close_read(&c);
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
    sav_write_double_array(c, 0, 2, obj);
    sav_write_double_array(c, 0, 1, rhs);
    sav_write_double_array(c, 0, 2, lb);
    sav_write_double_array(c, 0, 2, ub);
    sav_write_double_array(c, 0, 3, val);
    sav_write_int_array(c, 0, 3, ind);
    sav_write_long_array(c, 0, 3, beg);
    sav_write_int_array(c, 0, 3, cnt);
    sav_write_char_array(c, 0, 1, "L");
    const char *rn[] = {"row"};
    if (rownames_only) util_names_write_list(c, 1, rn, 4, 22);
    if (extra) sav_write_int(c, 99);
    sav_end_element(c);
  };
  auto names_section = [](savcodec *c, const char *objname) {
    sav_begin_element(c, 3);
    sav_write_string(c, objname);
    sav_end_element(c);
  };
  auto file = [&](const std::string &name, std::function<void(savcodec *)> body) {
    return encode(name, [&](savcodec *c) {
      sav_begin_element(c, SAV_TAG_FILE);
      body(c);
      sav_end_element(c);
    });
  };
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
    sav_write_int_lists(c, 10, 2, std::vector<int32_t>{1, 0}.data(), 0, nullptr);
    sav_end_element(c);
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
         sav_end_element(c);
       }, 1561},
      {"huge lengths", [&](savcodec *c) {
         names_section(c, "o");
         sav_begin_element(c, 4);
         sav_write_int(c, 1), sav_write_int(c, 1), sav_write_int(c, 1);
         sav_write_size(c, int64_t(1) << 40), sav_write_size(c, 1), sav_write_size(c, 0);
         sav_end_element(c);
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
