#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "base/env.h"
#include "base/mem.h"
#include "base/io_textenc.h"
#include "vanto/vanto.h"

namespace {

// An environment whose API encoding can be switched for a test.
class ApiEnc : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = -1;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
  }
  void TearDown() override {
    mem_test_fail_at(0);
    VNTcloseVANTO(&env);
  }
  void use(const char *name) {
    UErrorCode e = U_ZERO_ERROR;
    UConverter *c = util_open_converter(name, &e);
    ASSERT_NE(c, nullptr) << name;
    util_close_converter(env->apiconv);
    env->apiconv = c;
  }
  VNTENVptr env = nullptr;
};

std::string bytes(const char *p, size_t n) { return std::string(p, n); }

TEST(TextHelpers, DecimalText) {
  struct {
    int64_t v;
    const char *text;
  } signed_cases[] = {
      {0, "0"}, {7, "7"}, {-5, "-5"}, {1234567890, "1234567890"}, {INT64_MIN, "-9223372036854775808"},
      {INT64_MAX, "9223372036854775807"},
  };
  for (const auto &c : signed_cases) {
    char buf[21];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(util_itoa(buf, c.v), int(std::strlen(c.text))) << c.text;
    EXPECT_STREQ(buf, c.text);
  }
  char buf[21];
  EXPECT_EQ(util_utoa(buf, 0), 1);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(util_utoa(buf, UINT64_MAX), 20);
  EXPECT_STREQ(buf, "18446744073709551615");
}

TEST(TextHelpers, UnitLengths) {
  // Code points 65 and 65536 as 4-byte units, then a zero unit.
  const char t32[] = {65, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  EXPECT_EQ(util_strlen32(t32), 8);
  // A zero byte inside a unit does not end a 2-byte text; only a whole zero
  // unit does.
  const char t16[] = {0x41, 0, 0, 0x42, 0, 0};
  EXPECT_EQ(util_strlen16(t16), 4);
  EXPECT_EQ(util_strlen_units(t16, 1), 1);
  EXPECT_EQ(util_strlen("abc"), 3);
  EXPECT_EQ(util_strlen2(""), 0);
}

TEST(TextHelpers, AsciiAndUtf8Tests) {
  struct {
    int type, expect;
  } types[] = {{UCNV_LATIN_1, 1}, {UCNV_UTF8, 1}, {UCNV_US_ASCII, 1}, {UCNV_UTF16, 0},
               {UCNV_SBCS, 0},    {-1, 0},        {64, 0},            {1000, 0}};
  for (const auto &t : types) EXPECT_EQ(util_ascii_compatible(t.type), t.expect) << t.type;

  EXPECT_EQ(util_is_ascii(nullptr), 1);
  EXPECT_EQ(util_is_ascii("plain"), 1);
  EXPECT_EQ(util_is_ascii("caf\xC3\xA9"), 0);
  EXPECT_EQ(util_is_ascii_prefix("ab\xE9", 2), 1);
  EXPECT_EQ(util_is_ascii_prefix("ab\xE9", 3), 0);
  EXPECT_EQ(util_is_ascii_prefix("a\0\xE9", 3), 1);  // stops at the zero byte
  EXPECT_EQ(util_utf8_length("caf\xC3\xA9"), 4);
  EXPECT_EQ(util_utf8_length("\xF0\x9F\x98\x80x"), 2);
}

TEST(TextHelpers, StrictUtf8Decoder) {
  struct {
    const char *seq;
    size_t n;
    int len;
    uint32_t cp;
  } cases[] = {
      {"A", 1, 1, 0x41},
      {"\xC3\xA9", 2, 2, 0xE9},
      {"\xE2\x82\xAC", 3, 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 4, 0x1F600},
      {"\xF4\x8F\xBF\xBF", 4, 4, 0x10FFFF},
      {"\xC0\x80", 2, 0, 0},          // overlong
      {"\xC1\xBF", 2, 0, 0},          // overlong
      {"\xE0\x80\x80", 3, 0, 0},      // overlong
      {"\xF0\x80\x80\x80", 4, 0, 0},  // overlong
      {"\xED\xA0\x80", 3, 0, 0},      // surrogate
      {"\xF4\x90\x80\x80", 4, 0, 0},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 4, 0, 0},
      {"\x80", 1, 0, 0},              // stray continuation
      {"\xC3\x41", 2, 0, 0},          // bad continuation
      {"\xE2\x82\xAC", 2, 0, 0},      // truncated by the available length
      {"\xFE", 1, 0, 0},
  };
  for (const auto &c : cases) {
    uint32_t cp = 0xDEAD;
    int len = util_utf8_decode(reinterpret_cast<const unsigned char *>(c.seq), c.n, &cp);
    EXPECT_EQ(len, c.len) << bytes(c.seq, c.n);
    if (len) {
      EXPECT_EQ(cp, c.cp);
      unsigned char out[4];
      EXPECT_EQ(util_utf8_encode(cp, out), len);
      EXPECT_EQ(std::memcmp(out, c.seq, size_t(len)), 0);
    }
  }
}

TEST(Converters, OpeningRule) {
  UErrorCode e = U_ZERO_ERROR;
  UConverter *c = util_open_converter(nullptr, &e);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(ucnv_getType(c), UCNV_US_ASCII);
  util_close_converter(c);
  e = U_ZERO_ERROR;
  c = util_open_converter("", &e);
  ASSERT_NE(c, nullptr);
  util_close_converter(c);
  e = U_ZERO_ERROR;
  EXPECT_EQ(util_open_converter("no-such-encoding-xyz", &e), nullptr);
  EXPECT_TRUE(U_FAILURE(e));
  util_close_converter(nullptr);

  struct {
    const char *name;
    int w, utf8, ascii;
  } fam[] = {{"ISO-8859-1", 1, 0, 1}, {"UTF-8", 1, 1, 1},   {"US-ASCII", 1, 0, 1},
             {"UTF-16LE", 2, 0, 0},   {"UTF-16", 2, 0, 0},  {"UTF-32BE", 4, 0, 0},
             {"UTF-32", 4, 0, 0},     {"windows-1252", 1, 0, 0}};
  for (const auto &f : fam) {
    e = U_ZERO_ERROR;
    c = util_open_converter(f.name, &e);
    ASSERT_NE(c, nullptr) << f.name;
    EXPECT_EQ(util_converter_unit_width(c), f.w) << f.name;
    EXPECT_EQ(util_converter_is_utf8(c), f.utf8) << f.name;
    EXPECT_EQ(util_converter_ascii_compatible(c), f.ascii) << f.name;
    util_close_converter(c);
  }
  EXPECT_EQ(util_converter_unit_width(nullptr), 1);
}

TEST_F(ApiEnc, ToUtf8) {
  const char *out = nullptr;
  char *tofree = reinterpret_cast<char *>(1);
  // ASCII under the default Latin-1 encoding: the caller's own text.
  const char *name = "x1";
  EXPECT_EQ(util_to_utf8(env, name, &out, &tofree), 0);
  EXPECT_EQ(out, name);
  EXPECT_EQ(tofree, nullptr);

  EXPECT_EQ(util_to_utf8(env, nullptr, &out, &tofree), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(tofree, nullptr);

  // A Latin-1 e-acute becomes two UTF-8 bytes.
  EXPECT_EQ(util_to_utf8(env, "caf\xE9", &out, &tofree), 0);
  EXPECT_EQ(std::string(out), "caf\xC3\xA9");
  EXPECT_EQ(out, tofree);
  mem_free(&tofree);

  // Under UTF-8 a decomposed e + combining acute is stored composed.
  use("UTF-8");
  EXPECT_EQ(util_to_utf8(env, "cafe\xCC\x81", &out, &tofree), 0);
  EXPECT_EQ(std::string(out), "caf\xC3\xA9");
  mem_free(&tofree);

  // Bytes that are not UTF-8 are refused, not replaced, and the converter
  // still accepts valid text afterwards.
  for (const char *bad : {"caf\xE9", "\xC0\xAF", "ab\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    out = reinterpret_cast<const char *>(1);
    tofree = reinterpret_cast<char *>(1);
    EXPECT_EQ(util_to_utf8(env, bad, &out, &tofree), VNTERR_ENCODING_CONVERSION) << bad;
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(tofree, nullptr);
  }
  EXPECT_EQ(util_to_utf8(env, "\xC3\xA9t\xC3\xA9", &out, &tofree), 0);
  EXPECT_EQ(std::string(out), "\xC3\xA9t\xC3\xA9");
  mem_free(&tofree);

  // Under UTF-16 the text ends at its first zero unit, not at a zero byte.
  use("UTF-16LE");
  const char u16[] = {'A', 0, '\xE9', 0, 0, 0, 'Z', 0};
  EXPECT_EQ(util_to_utf8(env, u16, &out, &tofree), 0);
  EXPECT_EQ(std::string(out), "A\xC3\xA9");
  mem_free(&tofree);
}

TEST_F(ApiEnc, ToUtf8OutOfMemory) {
  for (int k = 1; k <= 3; ++k) {
    const char *out = reinterpret_cast<const char *>(1);
    char *tofree = reinterpret_cast<char *>(1);
    mem_test_fail_at(k);
    EXPECT_EQ(util_to_utf8(env, "caf\xE9", &out, &tofree), VNTERR_NO_MEMORY) << k;
    mem_test_fail_at(0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(tofree, nullptr);
  }
  EXPECT_EQ(mem_test_alloc_count(), 0);
}

TEST_F(ApiEnc, NamesToUtf8) {
  const char *in[] = {"abc", "caf\xE9", nullptr, "d"};
  namevector nv{};
  ASSERT_EQ(util_names_to_utf8(env, in, 4, &nv), 0);
  EXPECT_EQ(nv.count, 4);
  EXPECT_EQ(nv.names[0], in[0]);
  EXPECT_EQ(nv.owned[0], nullptr);
  EXPECT_EQ(std::string(nv.names[1]), "caf\xC3\xA9");
  EXPECT_EQ(nv.owned[1], nv.names[1]);
  EXPECT_EQ(nv.names[2], nullptr);
  util_free_name_vector(&nv);
  EXPECT_EQ(nv.names, nullptr);

  // A null array leaves the vector alone.
  namevector empty{};
  EXPECT_EQ(util_names_to_utf8(env, nullptr, 3, &empty), 0);
  EXPECT_EQ(empty.names, nullptr);

  // The sixth allocation is the first buffer of the second converted name:
  // the names before it stay in the vector, and freeing releases them.
  const char *two[] = {"\xE0", "\xE8"};
  namevector part{};
  mem_test_fail_at(6);
  EXPECT_EQ(util_names_to_utf8(env, two, 2, &part), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(part.count, 1);
  EXPECT_EQ(std::string(part.names[0]), "\xC3\xA0");
  util_free_name_vector(&part);
}

TEST_F(ApiEnc, FromUtf8Latin1) {
  const char *text = "caf\xC3\xA9";  // 5 bytes inside, 4 in Latin-1
  char dest[8];
  int64_t surplus = 99;
  std::memset(dest, 'x', sizeof dest);
  EXPECT_EQ(util_from_utf8(env, dest, 5, &surplus, text, 8, 2), 0);
  EXPECT_EQ(surplus, 0);
  EXPECT_EQ(bytes(dest, 5), bytes("caf\xE9", 5));

  // One byte short: 1207, surplus -1, the destination untouched.
  std::memset(dest, 'x', sizeof dest);
  EXPECT_EQ(util_from_utf8(env, dest, 4, &surplus, text, 8, 2), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -1);
  EXPECT_EQ(bytes(dest, 8), std::string(8, 'x'));

  // ASCII passes as it is and reports the caller's surplus.
  EXPECT_EQ(util_from_utf8(env, dest, 8, &surplus, "abc", 8, 4), 0);
  EXPECT_STREQ(dest, "abc");
  EXPECT_EQ(surplus, 4);
  // ... but never beyond the destination it was given.
  std::memset(dest, 'x', sizeof dest);
  EXPECT_EQ(util_from_utf8(env, dest, 3, &surplus, "abc", 8, 4), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -1);
  EXPECT_EQ(dest[0], 'x');

  // The text did not fit the caller's buffer: an estimate from the bytes
  // needed, (need + 9) * max char size + 1 (Latin-1: 1 byte per char).
  EXPECT_EQ(util_from_utf8(env, dest, 8, &surplus, text, 4, -2), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, 8 - (6 + 9) * 1 - 1);
  EXPECT_EQ(util_from_utf8(env, dest, 30, &surplus, nullptr, 4, -2), 0);
  EXPECT_EQ(surplus, 30 - 16);
  EXPECT_EQ(util_from_utf8(env, dest, 8, nullptr, nullptr, 4, -2), VNTERR_NEGATIVE_SURPLUS);
}

TEST_F(ApiEnc, FromUtf8Utf16) {
  use("UTF-16LE");
  char dest[16];
  int64_t surplus = 0;
  std::memset(dest, 'x', sizeof dest);
  EXPECT_EQ(util_from_utf8(env, dest, 16, &surplus, "A\xC3\xA9", 16, 12), 0);
  const char want[] = {'A', 0, '\xE9', 0, 0, 0};
  EXPECT_EQ(bytes(dest, 6), bytes(want, 6));
  EXPECT_EQ(surplus, 16 - 6);
  EXPECT_EQ(util_strlen16(dest), 4);

  std::memset(dest, 'x', sizeof dest);
  EXPECT_EQ(util_from_utf8(env, dest, 5, &surplus, "A\xC3\xA9", 16, 12), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -1);
  EXPECT_EQ(dest[0], 'x');

  // Malformed internal text: conversion failure, surplus stays 0.
  surplus = 5;
  EXPECT_EQ(util_from_utf8(env, dest, 16, &surplus, "a\xFF", 16, 13), VNTERR_ENCODING_CONVERSION);
  EXPECT_EQ(surplus, 0);
  EXPECT_EQ(dest[0], 'x');

  for (int k = 1; k <= 2; ++k) {
    mem_test_fail_at(k);
    EXPECT_EQ(util_from_utf8(env, dest, 16, &surplus, "ab", 16, 13), VNTERR_NO_MEMORY);
    mem_test_fail_at(0);
    EXPECT_EQ(surplus, 0);
  }
}

TEST_F(ApiEnc, NamesFromUtf8) {
  // Internal store holding "ab\0" "\xC3\xA9\0" (6 bytes) in a 10-byte buffer.
  char istore[10] = {'a', 'b', 0, '\xC3', '\xA9', 0};
  const char *inames[] = {istore, istore + 3};
  char *out[2] = {nullptr, nullptr};
  char store[16];
  int64_t surplus = 0;

  // Latin-1: "ab\0\xE9\0".
  EXPECT_EQ(util_names_from_utf8(env, out, store, 16, &surplus, inames, 2, istore, 10, 4), 0);
  EXPECT_EQ(surplus, 11);
  EXPECT_EQ(out[0], store);
  EXPECT_EQ(out[1], store + 3);
  EXPECT_EQ(bytes(store, 5), bytes("ab\0\xE9", 5));

  // UTF-16LE: every name ends with two zero bytes.
  use("UTF-16LE");
  std::memset(store, 'x', sizeof store);
  EXPECT_EQ(util_names_from_utf8(env, out, store, 16, &surplus, inames, 2, istore, 10, 4), 0);
  const char want[] = {'a', 0, 'b', 0, 0, 0, '\xE9', 0, 0, 0};
  EXPECT_EQ(bytes(store, 10), bytes(want, 10));
  EXPECT_EQ(out[1], store + 6);
  EXPECT_EQ(surplus, 6);

  // Too small a store: 1207 with the missing room; the store is untouched.
  std::memset(store, 'x', sizeof store);
  EXPECT_EQ(util_names_from_utf8(env, out, store, 9, &surplus, inames, 2, istore, 10, 4), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -1);
  EXPECT_EQ(bytes(store, 16), std::string(16, 'x'));

  // The internal names did not fit: estimate (surplus - 10 n) * max char size.
  const int64_t m = ucnv_getMaxCharSize(env->apiconv);
  EXPECT_EQ(util_names_from_utf8(env, out, store, 16, &surplus, inames, 2, istore, 10, -3), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, (-3 - 20) * m);
  EXPECT_EQ(util_names_from_utf8(env, out, store, 16, &surplus, nullptr, 2, istore, 10, 4), VNTERR_NEGATIVE_SURPLUS);
}

TEST_F(ApiEnc, InPlaceMessageText) {
  char buf[VNTMESSAGEBUFSIZE];
  std::strcpy(buf, "caf\xC3\xA9\n");
  EXPECT_EQ(util_utf8_to_api_in_place(env, buf), 0);
  EXPECT_STREQ(buf, "caf\xE9\n");
  EXPECT_EQ(util_utf8_to_api_in_place(env, nullptr), 0);

  use("UTF-8");
  std::strcpy(buf, "caf\xC3\xA9");
  EXPECT_EQ(util_utf8_to_api_in_place(env, buf), 0);
  EXPECT_STREQ(buf, "caf\xC3\xA9");

  use("UTF-16BE");
  std::strcpy(buf, "A\xC3\xA9");
  EXPECT_EQ(util_utf8_to_api_in_place(env, buf), 0);
  const char want[] = {0, 'A', 0, '\xE9', 0, 0};
  EXPECT_EQ(bytes(buf, 6), bytes(want, 6));

  // A converted text that would not fit the buffer leaves the UTF-8 text.
  char small[5] = "AB\xC3\xA9";
  EXPECT_EQ(util_utf8_to_api_in_place(env, small, 5), VNTERR_ENCODING_CONVERSION);
  EXPECT_EQ(bytes(small, 5), bytes("AB\xC3\xA9", 5));
  // An unterminated buffer is refused, not read past its end.
  char raw[3] = {'a', 'b', 'c'};
  EXPECT_EQ(util_utf8_to_api_in_place(env, raw, 3), VNTERR_ENCODING_CONVERSION);
}

TEST_F(ApiEnc, ErrorStringInApiEncoding) {
  char buf[VNTMESSAGEBUFSIZE];
  use("UTF-16LE");
  ASSERT_EQ(VNTgeterrorstring(env, VNTERR_NEGATIVE_SURPLUS, buf), buf);
  // Two bytes per character, ending in a zero unit.
  EXPECT_EQ(buf[0], 'V');
  EXPECT_EQ(buf[1], 0);
  EXPECT_EQ(buf[2], 'A');
  int64_t n = util_strlen16(buf);
  EXPECT_EQ(buf[n - 2], '\n');
  // Without an environment the text stays UTF-8.
  ASSERT_EQ(VNTgeterrorstring(nullptr, VNTERR_NEGATIVE_SURPLUS, buf), buf);
  EXPECT_EQ(std::strncmp(buf, "VANTO Error  1207: ", 19), 0);
}

TEST(Latin1ToUtf8, Conversions) {
  char *out = nullptr;
  EXPECT_EQ(util_latin1_to_utf8("", &out), 0);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "");
  mem_free(&out);

  EXPECT_EQ(util_latin1_to_utf8("caf\xE9", &out), 0);
  EXPECT_EQ(std::string(out), "caf\xC3\xA9");
  EXPECT_EQ(util_utf8_length(out), 4);
  mem_free(&out);

  mem_test_fail_at(1);
  EXPECT_EQ(util_latin1_to_utf8("abc", &out), VNTERR_NO_MEMORY);
  mem_test_fail_at(0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
