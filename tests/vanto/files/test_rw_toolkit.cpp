// Reader toolkit: numbers, tokens, lines, row blocks, the format choice.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "rw_test_env.h"
#include "files/rw_toolkit.h"
#include "base/io_textstream.h"

namespace {

TEST(RwNumbers, Conversion) {
  struct Case {
    const char *tok;
    int status;
    double value;
  } cases[] = {
      {"1e37", 0, 1e37},          {"1e38", 1435, 0},       {"1e-38", 0, 0},       {"-", 0, -1},
      {"+", 0, 1},                {"", 0, 0},              {".5", 0, 0.5},        {"5.", 0, 5},
      {"2D3", 0, 2000},           {"1,5", 1434, 0},        {"12abc", 1434, 0},    {"e5", 16181, 0},
      {"-E5", 16181, 0},          {"2e", 16182, 0},        {"2e+", 16182, 0},     {"0.1", 0, 0.1},
      {"7.2812000E-4", 0, 7.2812e-4},                      {"-0.02466", 0, -0.02466},
      // Exponent digits beyond any int: no overflow, the limits apply.
      {"1e99999999999999999999", 1435, 0},                 {"1e-99999999999999999999", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tok);
    double v = -42;
    EXPECT_EQ(rw_convert_number(c.tok, "eEdD", &v), c.status);
    if (c.status == 0) {
      EXPECT_EQ(v, c.value);
    }
  }
  // Long digit runs are correctly rounded, and a value beyond the doubles
  // fails instead of becoming infinite.
  double v = 0;
  EXPECT_EQ(rw_convert_number(("0." + std::string(500, '0') + "1").c_str(), "eE", &v), 0);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(rw_convert_number(("1" + std::string(30, '0')).c_str(), "eE", &v), 0);
  EXPECT_EQ(v, 1e30);
  EXPECT_EQ(rw_convert_number(("1" + std::string(308, '0')).c_str(), "eE", &v), 0);
  EXPECT_EQ(v, 1e308);
  EXPECT_EQ(rw_convert_number(("1" + std::string(309, '0')).c_str(), "eE", &v), VNTERR_BAD_NUMBER);
  EXPECT_EQ(rw_convert_number("0.30000000000000000000000000000000000000000000001", "eE", &v), 0);
  EXPECT_EQ(v, 0.3);
}

// Short decimal texts take a path of their own (at most 19 significant
// digits and a power of ten up to 22 either way); its value must be the
// correctly rounded one that std::from_chars gives for the same text, bit
// for bit, on both sides of every limit of that path.
TEST(RwNumbers, ShortTextsRoundLikeTheExactConversion) {
  auto check = [](const std::string &tok) {
    SCOPED_TRACE(tok);
    double v = -42, w = -43;
    ASSERT_EQ(rw_convert_number(tok.c_str(), "eE", &v), 0);
    auto r = std::from_chars(tok.data() + (tok[0] == '+' ? 1 : 0), tok.data() + tok.size(), w);
    ASSERT_EQ(r.ec, std::errc());
    EXPECT_EQ(std::memcmp(&v, &w, sizeof v), 0) << v << " vs " << w;
  };
  const char *edges[] = {"9007199254740992",      "9007199254740993",     "9007199254740995",
                         "1234567890123456789",   "12345678901234567890", "0.1",
                         "0.3",                   "123456789012345.6",    "4.35e22",
                         "4.35e23",               "7e-22",                "7e-23",
                         "1.7976931348623157",    "-0.000000000000000000001", "+2.5e-3",
                         "0000000000000000000012.50000000000000000000", "9999999999999999e22"};
  for (const char *e : edges) check(e);
  uint64_t x = 88172645463325252ull;  // xorshift: the same texts on every run
  auto next = [&]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int n = 0; n < 200000; n++) {
    std::string tok = (next() & 1) ? "-" : "";
    const int digits = 1 + int(next() % 21), point = int(next() % (digits + 1));
    for (int k = 0; k < digits; k++) {
      if (k == point) tok += '.';
      tok += char('0' + next() % 10);
    }
    if (next() % 3 == 0) tok += "e" + std::to_string(int(next() % 61) - 30);
    check(tok);
  }
}

class RwToolkit : public RwTest {};

TEST_F(RwToolkit, IntegerParsers) {
  uint8_t cls[128];
  rw_char_class_init(cls);
  struct Case {
    const char *tok;
    int numform;
    int status_long;
    int64_t value;
    int status_int;
  } cases[] = {
      {"007", 1, 0, 7, 0},
      {"007", 0, -1434, 0, -1434},
      {"2147483648", 0, 0, 2147483648LL, -1434},
      {"-2147483648", 0, 0, -2147483648LL, 0},
      {"9223372036854775807", 0, 0, INT64_MAX, -1434},
      {"-9223372036854775808", 0, 0, INT64_MIN, -1434},
      {"9223372036854775808", 0, -1434, 0, -1434},
      {"1e19", 1, -1434, 0, -1434},
      {"1e3", 1, 0, 1000, 0},
      {"2.7", 1, 0, 2, 0},
      {"2.7", 0, -1434, 0, -1434},
      {"-", 0, 0, -1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tok);
    int64_t l = 0;
    int32_t i = 0;
    EXPECT_EQ(rw_parse_long(env, c.tok, cls, 3, c.numform, &l), c.status_long);
    if (c.status_long == 0) {
      EXPECT_EQ(l, c.value);
    }
    EXPECT_EQ(rw_parse_int(env, c.tok, cls, 3, c.numform, &i), c.status_int);
  }
  errors.clear();
  double d = 0;
  EXPECT_EQ(rw_parse_number(env, "1x", cls, 12, &d), -VNTERR_BAD_NUMBER);
  EXPECT_EQ(errors, "VANTO Error  1434: Line 12: Couldn't convert '1x' to a number.\n");
}

TEST_F(RwToolkit, Tokens) {
  uint8_t cls[128];
  rw_char_class_init(cls);
  char dst[256];
  int64_t warn = 0;
  // The token readers take their text from a line buffer as the data-line
  // reader fills it.
  std::vector<char> buf(static_cast<size_t>(RW_LINE_BUF));
  auto in_line = [&](const std::string &s) {
    std::memcpy(buf.data(), s.c_str(), s.size() + 1);
    return buf.data();
  };
  // Runs of white space and fields of every length around the 16-byte
  // steps of the scans: the field, and what follows it.
  struct Scan {
    std::string text, field, rest;
  };
  const std::string b16(16, ' '), a16(16, 'a');
  const Scan scans[] = {
      {"", "", ""},
      {"x", "x", ""},
      {b16, "", ""},
      {b16 + "  \t \r" + b16 + "C1 52.", "C1", " 52."},
      {std::string(15, ' ') + "\tname", "name", ""},
      {std::string(31, ' ') + "y z", "y", " z"},
      {a16, a16, ""},
      {a16 + "b", a16 + "b", ""},
      {"  " + a16 + a16 + " tail", a16 + a16, " tail"},
      {std::string(15, 'c') + "\x7f" + "d", std::string(15, 'c'), "\x7f" "d"},
      {" \xC3\xA9t\xE2\x82\xAC" + a16 + "\x01rest", "\xC3\xA9t\xE2\x82\xAC" + a16, "\x01rest"},
      {" !~" + std::string(14, '#') + "\x0b", "!~" + std::string(14, '#'), "\x0b"},
  };
  for (const Scan &c : scans) {
    SCOPED_TRACE(c.text);
    const char *after = rw_read_name_token(env, in_line(c.text), dst, 1, &warn);
    EXPECT_EQ(std::string(dst), c.field);
    EXPECT_EQ(std::string(after), c.rest);
  }
  EXPECT_EQ(warn, 0);
  std::string n255(255, 'a');
  const char *rest = rw_read_name_token(env, in_line("  " + n255 + " next"), dst, 1, &warn);
  EXPECT_EQ(std::string(dst), n255);
  EXPECT_EQ(warn, 0);
  std::string in256 = " " + n255 + "b tail";
  rest = rw_read_name_token(env, in_line(in256), dst, 2, &warn);
  EXPECT_EQ(std::string(dst), n255);
  EXPECT_STREQ(rest, " tail");
  EXPECT_EQ(warn, 1);
  EXPECT_EQ(count(warnings, "Warning, line 2:  '" + n255 + "' truncated.\n"), 1);
  // Bytes 255 and 256 form one character: cut to 254 bytes.
  std::string split = std::string(254, 'c') + "\xC3\xA9";
  rw_read_name_token(env, in_line(split), dst, 3, &warn);
  EXPECT_EQ(std::string(dst), std::string(254, 'c'));
  // After 20 cuts no more warnings, but the count goes on.
  warnings.clear();
  for (int k = 0; k < 30; k++) rw_read_name_token(env, in_line(in256), dst, 4, &warn);
  EXPECT_EQ(count(warnings, "truncated"), 18);
  EXPECT_EQ(warn, 32);
  // Codes are cut at two characters.
  rw_read_code_token(env, in_line(" UPX col"), dst, 5, &warn);
  EXPECT_STREQ(dst, "UP");
  char letter = 0;
  const char *after = nullptr;
  EXPECT_EQ(rw_read_row_sense("  lrow", cls, &letter, &after), 1);
  EXPECT_EQ(letter, 'L');
  EXPECT_STREQ(after, "row");
  EXPECT_EQ(rw_read_row_sense("  x", cls, &letter, &after), 0);
}

TEST_F(RwToolkit, DataLines) {
  uint8_t cls[128];
  rw_char_class_init(cls);
  std::string p = write("d.txt", "* comment\n\n \t \n *data\nx\n" + std::string(9999, 'y') + "\n" +
                                     std::string(10000, 'z') + "\n");
  textstream *ts = nullptr;
  ASSERT_EQ(io_open(env, p.c_str(), nullptr, "rb", nullptr, nullptr, 1, 0, &ts), 0);
  char *buf = static_cast<char *>(mem_alloc(RW_LINE_BUF));
  int64_t line = 0;
  int st = 0;
  ASSERT_EQ(rw_read_data_line(env, ts, buf, cls, &line, &st), 1);
  EXPECT_EQ(line, 4);  // skipped lines are counted
  EXPECT_STREQ(buf, " *data\n");
  ASSERT_EQ(rw_read_data_line(env, ts, buf, cls, &line, &st), 1);
  ASSERT_EQ(rw_read_data_line(env, ts, buf, cls, &line, &st), 1);
  EXPECT_EQ(line, 6);
  EXPECT_EQ(rw_read_data_line(env, ts, buf, cls, &line, &st), 0);
  EXPECT_EQ(st, -VNTERR_LINE_TOO_LONG);
  EXPECT_EQ(errors, "VANTO Error  1465: Line 7: Line longer than limit of 9999 characters.\n");
  mem_free(&buf);
  io_close(env, nullptr, &ts, 0);
}

TEST(RwRowblock, GrowthAndMerge) {
  int st = 0;
  rowblock *b = rw_rowblock_create(0, 0, 'c', 0, &st);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rowcap, 1);
  EXPECT_EQ(b->nzcap, 1);
  rw_rowblock_free(&b);
  EXPECT_EQ(b, nullptr);
  b = rw_rowblock_create(100, 1000, 'c', 1, &st);
  ASSERT_EQ(rw_rowblock_grow_rows(b), 0);
  EXPECT_EQ(b->rowcap, 220);
  ASSERT_EQ(rw_rowblock_grow_nonzeros(b), 0);
  EXPECT_EQ(b->nzcap, 1300);
  // Rows (3, 1), (5, 2), (3, -1) and (1, 4): the first row merges to
  // (3, 0), (5, 2) and the second row moves down.
  const int32_t ind[] = {3, 5, 3, 1};
  const double val[] = {1, 2, -1, 4};
  for (int k = 0; k < 4; k++) b->ind[k] = ind[k], b->val[k] = val[k];
  b->beg[0] = 0, b->beg[1] = 3, b->beg[2] = 4, b->nrows = 2, b->nnz = 4;
  rw_rowblock_merge_duplicates(b, 6, nullptr);
  EXPECT_EQ(b->nnz, 3);
  EXPECT_EQ(b->beg[1], 2);
  EXPECT_EQ(b->ind[0], 3);
  EXPECT_EQ(b->val[0], 0.0);
  EXPECT_EQ(b->ind[2], 1);
  // The block is reused after clearing.
  rw_rowblock_clear(b);
  EXPECT_EQ(b->nrows, 0);
  EXPECT_EQ(b->rowcap, 220);
  rw_rowblock_free(&b);
  // Capacity at the int limit cannot grow.
  b = rw_rowblock_create(1, 1, 'c', 0, &st);
  b->rowcap = INT32_MAX;
  EXPECT_EQ(rw_rowblock_grow_rows(b), VNTERR_LIMITS_TOO_BIG);
  b->rowcap = 1;
  rw_rowblock_free(&b);
}

TEST(RwRowblock, RowsToColumnsSumsRepeats) {
  const int64_t beg[] = {0, 3, 5};
  const int32_t ind[] = {2, 0, 2, 1, 2};
  const double val[] = {1, 2, 3, 4, 5};
  int64_t *cb = nullptr;
  int32_t *cc = nullptr, *ci = nullptr;
  double *cv = nullptr;
  ASSERT_EQ(rw_rows_to_columns(beg, nullptr, ind, val, 3, 2, 3, 5, &cb, &cc, &ci, &cv, nullptr), 0);
  EXPECT_EQ(cc[0], 1);
  EXPECT_EQ(cc[2], 2);
  EXPECT_EQ(cb[2], 2);
  EXPECT_EQ(ci[2], 0);
  EXPECT_EQ(cv[2], 4.0);  // 1 + 3 in row 0
  EXPECT_EQ(ci[3], 1);
  EXPECT_EQ(cv[3], 5.0);
  mem_free(&cb);
  mem_free(&cc);
  mem_free(&ci);
  mem_free(&cv);
}

TEST_F(RwToolkit, IndicatorColumnsBecomeBinary) {
  const char *names[] = {"a", "b", "c", "d"};
  char ctype[] = {'C', 'S', 'C', 'C'};
  double lb[] = {0, 0.5, 2, 3}, ub[] = {1e20, 4, 2, 3};
  const int32_t cols[] = {0, 1, 2, 0, 3};
  ASSERT_EQ(rw_make_indicators_binary(env, names, cols, 5, ctype, lb, ub), 0);
  EXPECT_EQ(ctype[0], 'B');
  EXPECT_EQ(ub[0], 1.0);
  EXPECT_EQ(ctype[1], 'B');
  EXPECT_EQ(lb[1], 0.0);
  EXPECT_EQ(count(warnings, "indicator variable 'b' has upper bound other than 1.0"), 1);
  EXPECT_EQ(ctype[2], 'C');  // fixed at 2: left alone
  EXPECT_EQ(count(warnings, "indicator variable 'c' is fixed to other than 0.0 or 1.0"), 1);
  EXPECT_EQ(count(warnings, "indicator variable 'd'"), 1);
}

TEST_F(RwToolkit, FormatChoice) {
  struct Case {
    const char *name;
    char kind;
  } names[] = {{"model.LP", 'l'}, {"model.mps.gz", 'm'}, {"MODEL.QPS.BZ2", 'm'}, {"net.MIN", 'n'},
               {"a.sav.Z", 's'},  {"x.gz", 0},           {"ab", 0},             {"data.txt", 0},
               {"a.lp.z", 'l'},   {"q.net", 'n'}};
  for (const Case &c : names) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rw_kind_from_name(c.name), c.kind);
  }
  struct TCase {
    const char *type;
    char kind;
  } types[] = {{"lp", 'l'}, {"LPX", 'l'}, {"Mpsx", 'm'}, {"NETWORK", 'n'}, {"min", 'n'}, {"sav", 's'}, {"X", '?'}};
  for (const TCase &c : types) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(rw_kind_from_type(c.type), c.kind);
  }
  // A type string decides without opening the file.
  char kind = 0;
  EXPECT_EQ(rw_choose_read_kind(env, path("missing.mps").c_str(), "X", &kind), VNTERR_BAD_FILETYPE);
  EXPECT_EQ(rw_choose_read_kind(env, path("missing.mps").c_str(), "lp", &kind), 0);
  EXPECT_EQ(kind, 'l');
  // Sniffing by the first character.
  struct SCase {
    const char *content;
    int status;
    char kind;
  } sniff[] = {{"NAME x\n", 0, 'm'},     {"* comment\n", 0, 'm'}, {"\\ comment\n", 0, 'l'},
               {"Minimize\n", 0, 'l'},   {"max\n", 0, 'l'},       {" \n", 0, 'l'},
               {"\n", 0, 'l'},           {"\tx\n", 0, 's'},       {"\rx\n", 0, 's'},
               {"", 1424, '?'},          {"x\n", 1424, '?'},      {"\x05VANTO", 0, 's'}};
  for (const SCase &c : sniff) {
    SCOPED_TRACE(c.content);
    std::string p = write("sniffed", c.content);
    kind = 0;
    EXPECT_EQ(rw_choose_read_kind(env, p.c_str(), nullptr, &kind), c.status);
    EXPECT_EQ(kind, c.kind);
  }
  EXPECT_EQ(rw_choose_read_kind(env, path("nothing").c_str(), nullptr, &kind), -VNTERR_FAIL_OPEN_READ);
  // The back end refuses kinds it cannot read.
  EXPECT_EQ(rw_read_model_file(env, nullptr, path("nothing").c_str(), 'n', &m), VNTERR_BAD_FILETYPE);
}

TEST_F(RwToolkit, ContinuousModelsKeepNoTypes) {
  // Types declared but all continuous ('C' through a binary that was not
  // given): the type array is dropped; an SOS keeps it.
  ASSERT_EQ(read("c.lp", "min\n x\nst\n x >= 1\nend\n"), 0);
  EXPECT_EQ(m.ctype, nullptr);
  ASSERT_EQ(read("c.lp", "min\n x + y\nst\n x + y >= 1\nsos\n S1:: x:1 y:2\nend\n"), 0);
  EXPECT_NE(m.ctype, nullptr);
}

TEST_F(RwToolkit, OutOfMemoryLeavesNothing) {
  // Every allocation of a small read fails once in turn: the status is 1001
  // (or the read succeeds when the failing allocation was optional) and the
  // record is empty after a failure.
  const std::string lp = "max\n obj: x + 2 y + [ x^2 ] / 2\nst\n c: x + y <= 4\n d: b = 1 -> x <= 2\n"
                         "bounds\n x <= 3\nint\n y\nsos\n S1:: x:1 y:2\nend\n";
  const std::string mpsfile = "NAME\nROWS\n N o\n L c\nCOLUMNS\n    M 'MARKER' 'INTORG'\n    x o 1 c 1\n"
                              "    M 'MARKER' 'INTEND'\n    y c 2\nRHS\n    R c 4\nRANGES\n    R c 1\nBOUNDS\n UP B x 4\n"
                              "QUADOBJ\n    x y 1\nENDATA\n";
  for (const auto &[name, text] : {std::pair{"o.lp", lp}, std::pair{"o.mps", mpsfile}}) {
    std::string p = write(name, text);
    for (int k = 1; k < 400; k++) {
      mem_test_fail_at(k);
      int st = read_path(p);
      int64_t used = mem_test_alloc_count();
      mem_test_fail_at(0);
      if (st) {
        EXPECT_EQ(m.ncols, 0) << name << " " << k;
        EXPECT_EQ(m.obj, nullptr) << name << " " << k;
      }
      if (used < k) {
        EXPECT_GT(k, 20) << name;  // the reads allocate more than that
        break;  // the read made fewer allocations
      }
    }
  }
}

}  // namespace
