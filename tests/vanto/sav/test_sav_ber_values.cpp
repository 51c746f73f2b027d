// BER value codecs: the octets of INTEGER, ENUMERATED, BOOLEAN, REAL and
// UTF8String elements and arrays, what the gets make of every form they
// meet, their statuses, and exact round trips of every integer width and of
// random float and double bit patterns.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sav/sav_ber.h"
#include "sav/sav_ber_int.h"
#include "sav/sav_ber_real.h"
#include "sav/sav_ber_text.h"
#include "sav_testutil.h"

namespace {

// Makes a writer callback for the case tables. T picks the codec's width and signedness, and the
// values are captured by copy because the callback runs long after this returns.
template <class T> std::function<void(berwriter *)> put_int(T v, uint32_t tag = BER_TAG_INTEGER, int cls = 0) {
  return [=](berwriter *w) { ASSERT_EQ(ber_put_integer<T>(w, cls, tag, v), 0); };
}

TEST(SavBerValuesTest, IntegerBooleanAndEnumeratedOctets) {
  using sc = signed char;
  using uc = unsigned char;
  std::vector<int32_t> thousand(50, 1000);
  struct Case {
    const char *what;
    std::function<void(berwriter *)> put;
    // Integers take the shortest two's complement form: 127 is 7F, 128 needs a leading 00 to stay
    // positive, and -128 is 80 alone. The largest unsigned values therefore take one octet more
    // than their type, nine for 64 bits.
    std::string octets;
  } cases[] = {
      {"char 0", put_int<sc>(0), "02 01 00"},
      {"char 127", put_int<sc>(127), "02 01 7F"},
      {"char -1", put_int<sc>(-1), "02 01 FF"},
      {"char -128", put_int<sc>(-128), "02 01 80"},
      {"short 128", put_int<int16_t>(128), "02 02 00 80"},
      {"short 255", put_int<int16_t>(255), "02 02 00 FF"},
      {"short 256", put_int<int16_t>(256), "02 02 01 00"},
      {"short -129", put_int<int16_t>(-129), "02 02 FF 7F"},
      {"short max", put_int<int16_t>(INT16_MAX), "02 02 7F FF"},
      {"short min", put_int<int16_t>(INT16_MIN), "02 02 80 00"},
      {"int 0", put_int<int32_t>(0), "02 01 00"},
      {"int 127", put_int<int32_t>(127), "02 01 7F"},
      {"int 128", put_int<int32_t>(128), "02 02 00 80"},
      {"int -1", put_int<int32_t>(-1), "02 01 FF"},
      {"int -128", put_int<int32_t>(-128), "02 01 80"},
      {"int -129", put_int<int32_t>(-129), "02 02 FF 7F"},
      {"int max", put_int<int32_t>(INT32_MAX), "02 04 7F FF FF FF"},
      {"int min", put_int<int32_t>(INT32_MIN), "02 04 80 00 00 00"},
      {"long 256", put_int<int64_t>(256), "02 02 01 00"},
      {"long max", put_int<int64_t>(INT64_MAX), "02 08 7F FF FF FF FF FF FF FF"},
      {"long min", put_int<int64_t>(INT64_MIN), "02 08 80 00 00 00 00 00 00 00"},
      {"uchar 127", put_int<uc>(127), "02 01 7F"},
      {"uchar 128", put_int<uc>(128), "02 02 00 80"},
      {"uchar 255", put_int<uc>(255), "02 02 00 FF"},
      {"ushort 256", put_int<uint16_t>(256), "02 02 01 00"},
      {"ushort max", put_int<uint16_t>(UINT16_MAX), "02 03 00 FF FF"},
      {"uint 0", put_int<uint32_t>(0), "02 01 00"},
      {"uint max", put_int<uint32_t>(UINT32_MAX), "02 05 00 FF FF FF FF"},
      {"ulong max", put_int<uint64_t>(UINT64_MAX), "02 09 00 FF FF FF FF FF FF FF FF"},
      {"enum 5", put_int<int32_t>(5, BER_TAG_ENUMERATED), "0A 01 05"},
      {"tagged [APPLICATION 5] 300", put_int<int32_t>(300, 5, 1), "45 02 01 2C"},
      {"tagged [APPLICATION 31] 300", put_int<int32_t>(300, 31, 1), "5F 1F 02 01 2C"},
      {"tagged [APPLICATION 200] 300", put_int<int32_t>(300, 200, 1), "5F 81 48 02 01 2C"},
      {"bool 2", [](berwriter *w) { ber_put_int_bool(w, 2); }, "01 01 FF"},
      {"bool -1", [](berwriter *w) { ber_put_int_bool(w, -1); }, "01 01 FF"},
      {"bool 0", [](berwriter *w) { ber_put_int_bool(w, 0); }, "01 01 00"},
      {"long bool 2^32", [](berwriter *w) { ber_put_boolean<int64_t>(w, 0, 1, int64_t(1) << 32); }, "01 01 FF"},
      {"int array", [](berwriter *w) {
         // Entries of 3, 3 and 4 octets make the array length 0A; 300 = 0x12C needs two content
         // octets.
         const int32_t v[] = {1, 2, 300};
         ber_put_array_of<int32_t>(w, 3, v);
       }, "30 0A 02 01 01 02 01 02 02 02 01 2C"},
      {"empty int array", [](berwriter *w) { ber_put_array_of<int32_t>(w, 0, nullptr); }, "30 00"},
      {"tagged int array", [](berwriter *w) {
         const int32_t v[] = {1};
         // Class and tag name the array element, here 65 for [APPLICATION 5], while the last
         // argument is the tag of the entries, 0A.
         ber_put_integer_array<int32_t>(w, 1, 5, 1, v, BER_TAG_ENUMERATED);
       }, "65 03 0A 01 01"},
      {"bool array", [](berwriter *w) {
         // Nonzero values are all written as FF, so the 7 itself is not kept.
         const int16_t v[] = {0, 7};
         ber_put_boolean_array<int16_t>(w, 0, 16, 2, v);
       }, "30 06 01 01 00 01 01 FF"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ber_octets(k.put), k.octets);
  }
  std::string hex = ber_octets([&](berwriter *w) { ber_put_array_of<int32_t>(w, 50, thousand.data()); });
  // 50 entries of 4 octets make 200 = 0xC8, past the 127 of the short form, so the array header
  // has the length 81 C8.
  std::string want = "30 81 C8";
  for (int i = 0; i < 50; ++i) want += " 02 02 03 E8";
  EXPECT_EQ(hex, want);
}

// Reads one INTEGER of type T from the octets; the value, the status and the
// octets consumed.
template <class T> std::tuple<int64_t, int, int64_t> get_int(const std::string &hex, uint32_t tag = 2) {
  MemReader m{hex};
  // 99 is the mark for nothing stored: cases that expect 99 check that a refused get leaves the
  // variable as it was.
  T v = T(99);
  int st = ber_get_integer<T>(m.r, -1, 0, tag, &v);
  // Results are compared as int64_t, so the largest uint64_t appears as -1 in the table.
  return {int64_t(v), st, m.offset()};
}

TEST(SavBerValuesTest, IntegerGets) {
  using R = std::tuple<int64_t, int, int64_t>;
  struct Case {
    const char *what;
    // A value that is too wide keeps its low octets: FF 7F read into a char stores 7F = 127, with
    // status 1. A leading 00 may exceed the type's width, as in the five octets of INT32_MAX, but
    // a redundant FF may not: FF FF into a char stores -1, also with status 1.
    R got, want;
  } cases[] = {
      {"int, a leading 00 kept", get_int<int32_t>("02 05 00 7F FF FF FF"), R{INT32_MAX, 0, 7}},
      // 2^31 does not fit an int: the low octets are kept, status 1.
      {"int, 2^31", get_int<int32_t>("02 05 00 80 00 00 00"), R{INT32_MIN, 1, 7}},
      {"int, 2^32", get_int<int32_t>("02 05 01 00 00 00 00"), R{0, 1, 7}},
      {"int, -1 in two octets", get_int<int32_t>("02 02 FF FF"), R{-1, 0, 4}},
      {"int, empty content", get_int<int32_t>("02 00"), R{0, 0, 2}},
      {"char, a redundant FF", get_int<signed char>("02 02 FF FF"), R{-1, 1, 4}},
      {"char, 0xFF7F", get_int<signed char>("02 02 FF 7F"), R{127, 1, 4}},
      {"uint, FF zero-extended", get_int<uint32_t>("02 01 FF"), R{255, 0, 3}},
      {"ushort, 65535", get_int<uint16_t>("02 03 00 FF FF"), R{65535, 0, 5}},
      {"short, 65535", get_int<int16_t>("02 03 00 FF FF"), R{-1, 1, 5}},
      {"ulong max", get_int<uint64_t>("02 09 00 FF FF FF FF FF FF FF FF"), R{-1, 0, 11}},
      {"long min", get_int<int64_t>("02 08 80 00 00 00 00 00 00 00"), R{INT64_MIN, 0, 10}},
      {"ENUMERATED as INTEGER", get_int<int32_t>("0A 01 05"), R{99, BER_KIND, 2}},
      {"ENUMERATED", get_int<int32_t>("0A 01 05", BER_TAG_ENUMERATED), R{5, 0, 3}},
      {"a constructed element", get_int<int32_t>("22 03 02 01 05"), R{99, BER_KIND, 2}},
      {"identifier only", get_int<int32_t>("02"), R{99, BER_END, 0}},
      {"content cut", get_int<int32_t>("02 03 01 02"), R{99, BER_END, 2}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // The parts are compared one by one, so a failure tells whether value, status or offset is
    // off.
    EXPECT_EQ(std::get<0>(k.got), std::get<0>(k.want));
    EXPECT_EQ(std::get<1>(k.got), std::get<1>(k.want));
    EXPECT_EQ(std::get<2>(k.got), std::get<2>(k.want));
  }
  // The enclosing end reached: status 2, nothing consumed; with no end, 5.
  MemReader m{std::string("02 01 05 02 01 06")};
  int32_t v = 0;
  // The end is an absolute offset: 0 at offset 0 means nothing is left. With end 3 the first
  // INTEGER is read and the second is out of reach until -1 lifts the limit.
  EXPECT_EQ(ber_get_int(m.r, 0, &v), BER_NO_MORE);
  EXPECT_EQ(m.offset(), 0);
  EXPECT_EQ(ber_get_int(m.r, 3, &v), 0);
  EXPECT_EQ(ber_get_int(m.r, 3, &v), BER_NO_MORE);
  EXPECT_EQ(ber_get_int(m.r, -1, &v), 0);
  EXPECT_EQ(ber_get_int(m.r, -1, &v), BER_END);
  // A number of thousands of octets is refused, not read past the buffer.
  std::string huge = "02 82 27 10";
  for (int i = 0; i < 10000; ++i) huge += " 00";
  EXPECT_EQ(std::get<1>(get_int<int64_t>(huge)), BER_VALUE);
}

TEST(SavBerValuesTest, BooleanGets) {
  struct Case {
    const char *octets;
    // The variable starts at -5, so a value of -5 here means the get stored nothing.
    int status, value;
  } cases[] = {
      {"01 01 01", 0, 1}, {"01 01 FF", 0, 1}, {"01 01 00", 0, 0},
      // Only a content of one octet is a truth value.
      {"01 02 00 FF", BER_KIND, -5}, {"01 00 02 01 05", BER_KIND, -5},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.octets);
    MemReader m{std::string(k.octets)};
    int32_t v = -5;
    EXPECT_EQ(ber_get_int_bool(m.r, -1, &v), k.status);
    EXPECT_EQ(v, k.value);
  }
  MemReader m{std::string("30 06 01 01 00 01 01 05")};
  // Both slots start at 9 to show that they are written, and the octet 05 comes back as 1, not as
  // 5.
  uint64_t flags[2] = {9, 9};
  EXPECT_EQ(ber_get_boolean_array<uint64_t>(m.r, -1, 0, 16, 2, flags), 0);
  EXPECT_EQ(flags[0], 0u);
  EXPECT_EQ(flags[1], 1u);
}

TEST(SavBerValuesTest, IntegerArrayGets) {
  struct Case {
    const char *what;
    const char *octets;
    uint64_t count;
    // Too few entries give two statuses. A definite array knows that it has ended and gives
    // BER_SHORT; in an indefinite one the get takes the end marker for an entry of the wrong kind
    // and gives BER_KIND, with the marker consumed.
    int status;
    std::vector<int32_t> values;  // after the get, from {-1, -1, -1}
    int64_t consumed;
  } cases[] = {
      {"extra entries skipped", "30 09 02 01 01 02 01 02 02 01 03 02 01 09", 2, 0, {1, 2, -1}, 11},
      {"indefinite, extra skipped", "30 80 02 01 01 02 01 02 02 01 03 00 00 02 01 09", 2, 0, {1, 2, -1}, 13},
      {"indefinite, too short", "30 80 02 01 01 02 01 02 00 00", 3, BER_KIND, {1, 2, -1}, 10},
      {"definite, too short", "30 06 02 01 01 02 01 02 02 01 09", 3, BER_SHORT, {1, 2, -1}, 8},
      {"count 0", "30 00 02 01 09", 0, 0, {-1, -1, -1}, 2},
      {"an entry too wide", "30 0A 02 05 01 00 00 00 07 02 01 05", 2, BER_VALUE, {7, 5, -1}, 12},
      {"a primitive array", "10 03 02 01 01", 1, BER_KIND, {-1, -1, -1}, 2},
      {"an entry of another kind", "30 06 02 01 01 0C 01 41", 2, BER_KIND, {1, -1, -1}, 7},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    MemReader m{std::string(k.octets)};
    std::vector<int32_t> v(3, -1);
    // An entry that is too wide does not stop the array: 01 00 00 00 07 stores its low four
    // octets, 7, the 5 after it is read as usual, and BER_VALUE is returned at the end.
    EXPECT_EQ(ber_get_array_of<int32_t>(m.r, -1, k.count, v.data()), k.status);
    EXPECT_EQ(v, k.values);
    EXPECT_EQ(m.offset(), k.consumed);
  }
  // The first entry is 65536, whose low 16 bits are 0, so slot 0 gets 0 and the status BER_VALUE.
  // The third entry lies beyond the count and is skipped.
  MemReader m{std::string("30 0B 02 03 01 00 00 02 01 07 02 01 08")};
  int16_t s[2] = {0, 0};
  EXPECT_EQ(ber_get_array_of<int16_t>(m.r, -1, 2, s), BER_VALUE);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 7);
}

template <class T> void integer_round_trip(std::mt19937_64 &gen) {
  std::vector<T> values = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(1), T(-1)};
  // The shift by 0 to 63 bits spreads the magnitudes, so short contents occur as well as full
  // ones; unshifted values of the wide types would nearly all have full length.
  for (int i = 0; i < 2000; ++i) values.push_back(static_cast<T>(gen() >> (gen() % 64)));
  MemWriter w;
  // Each value is written twice, alone as an ENUMERATED and again in an INTEGER array; the reads
  // below must follow the same order.
  for (T v : values) ASSERT_EQ(ber_put_integer<T>(w.w, 0, BER_TAG_ENUMERATED, v), 0);
  ASSERT_EQ(ber_put_array_of<T>(w.w, values.size(), values.data()), 0);
  MemReader r{w.octets()};
  for (T v : values) {
    T x{};
    ASSERT_EQ(ber_get_integer<T>(r.r, -1, 0, BER_TAG_ENUMERATED, &x), 0);
    ASSERT_EQ(x, v);
  }
  std::vector<T> back(values.size());
  ASSERT_EQ(ber_get_array_of<T>(r.r, -1, back.size(), back.data()), 0);
  EXPECT_EQ(back, values);
}

TEST(SavBerValuesTest, EveryIntegerWidthRoundTrips) {
  // The seed is fixed so that a failure repeats. The calls share one generator, so adding or
  // moving a line changes the values of the types after it.
  std::mt19937_64 gen(7);
  integer_round_trip<signed char>(gen);
  integer_round_trip<unsigned char>(gen);
  integer_round_trip<int16_t>(gen);
  integer_round_trip<uint16_t>(gen);
  integer_round_trip<int32_t>(gen);
  integer_round_trip<uint32_t>(gen);
  integer_round_trip<int64_t>(gen);
  integer_round_trip<uint64_t>(gen);
}

std::string real_octets(double x) {
  return ber_octets([&](berwriter *w) { ber_put_double(w, x); });
}

TEST(SavBerValuesTest, RealOctetsAndExactReadBack) {
  struct Case {
    const char *what;
    double x;
    // A finite value is a lead octet, an exponent and an odd mantissa, the trailing zero bits
    // having moved into the exponent. -2.5 = -5 * 2^-1 gives C0 (binary, negative), FF (-1) and
    // 05. The lead octet 81 announces a two-octet exponent, as FB CE = -1074 for the smallest
    // subnormal. Zero, infinities and NaN have short forms of their own.
    const char *octets;
  } cases[] = {
      {"+0", 0.0, "09 00"},
      {"-0", -0.0, "09 01 43"},
      {"1", 1.0, "09 03 80 00 01"},
      {"-2.5", -2.5, "09 03 C0 FF 05"},
      {"1e20", 1e20, "09 08 80 14 56 BC 75 E2 D6 31"},
      {"0.1", 0.1, "09 09 80 C9 0C CC CC CC CC CC CD"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), "09 04 81 FB CE 01"},
      {"largest", std::numeric_limits<double>::max(), "09 0A 81 03 CB 1F FF FF FF FF FF FF"},
      {"+inf", HUGE_VAL, "09 01 40"},
      {"-inf", -HUGE_VAL, "09 01 41"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "09 01 42"},
      {"negative NaN with payload", std::bit_cast<double>(0xFFF0000000000123ull), "09 01 42"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(real_octets(k.x), k.octets);
    MemReader m{std::string(k.octets)};
    double back = 7;
    ASSERT_EQ(ber_get_double(m.r, -1, &back), 0);
    // Bit patterns are compared because == would take -0 for +0 and fail on NaN. NaNs lose sign
    // and payload on writing and come back as this one pattern.
    uint64_t want = std::isnan(k.x) ? 0x7FFFFFFFFFFFFFFFull : std::bit_cast<uint64_t>(k.x);
    EXPECT_EQ(std::bit_cast<uint64_t>(back), want);
  }
  EXPECT_EQ(ber_octets([](berwriter *w) { ber_put_float(w, 0.1f); }), "09 05 80 E5 CC CC CD");
  // A float and the same value widened to double must give equal octets: 0xCCCCCD * 2^-27 in both
  // cases.
  EXPECT_EQ(real_octets(double(0.1f)), "09 05 80 E5 CC CC CD");
  EXPECT_EQ(ber_octets([](berwriter *w) {
              const double v[] = {1.0, -2.5};
              ber_put_real_array<double>(w, 0, 16, 2, v);
              // A count of 0 writes an empty array, 30 00, whatever the pointer is.
              ber_put_real_array<double>(w, 0, 16, 0, v);
              ber_put_real<double>(w, 1, 7, 1.0);
              ber_put_real<double>(w, 1, 7, HUGE_VAL);
            }),
            "30 0A 09 03 80 00 01 09 03 C0 FF 05 30 00 47 03 80 00 01 47 01 40");
  // The octets do not depend on the rounding mode.
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    // The checks in this loop are EXPECTs, so a mismatch does not return before the mode is set
    // back.
    std::fesetround(mode);
    EXPECT_EQ(real_octets(0.1), "09 09 80 C9 0C CC CC CC CC CC CD");
    EXPECT_EQ(real_octets(1e20), "09 08 80 14 56 BC 75 E2 D6 31");
  }
  // The rounding mode belongs to the thread and would otherwise carry over into later tests.
  std::fesetround(FE_TONEAREST);
}

TEST(SavBerValuesTest, RealGetsOfOtherForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char *what;
    // The lead octet holds the sign (40), the base (30: 2, 8 or 16), a scale (0C) and the
    // exponent's size (03). 90 01 01 is 1 * 8^1 = 8, and 84 00 01 is 1 * 2^0 * 2^1 = 2.
    const char *octets;
    int dstatus;
    double d;  // NaN: nothing stored
    // float has its own status because the ranges differ: 2^128 fits a double and is BER_VALUE for
    // a float. Values too small are no error: 2^-1074 becomes 0.0f, and 2^-2000 becomes 0 in both
    // types, with status 0.
    int fstatus;
    // Extra mantissa bits are cut, not rounded: 0.1 gives the pattern 3DCCCCCC, one below the
    // nearest float, 3DCCCCCD.
    float f;
  } cases[] = {
      {"mantissa 0", "09 03 80 00 00", 0, 0.0, 0, 0.0f},
      {"negative, mantissa 0", "09 03 C0 00 00", 0, -0.0, 0, -0.0f},
      {"no mantissa", "09 02 C0 05", 0, -0.0, 0, -0.0f},
      {"no exponent", "09 01 80", 0, 0.0, 0, 0.0f},
      {"base 8", "09 03 90 01 01", 0, 8.0, 0, 8.0f},
      {"base 16", "09 03 A0 01 01", 0, 16.0, 0, 16.0f},
      {"scale 1", "09 03 84 00 01", 0, 2.0, 0, 2.0f},
      {"exponent count in the next octet", "09 04 83 01 00 01", 0, 1.0, 0, 1.0f},
      {"ten mantissa octets", "09 0C 80 00 01 00 00 00 00 00 00 00 00 00", 0, 0x1p72, 0, 0x1p72f},
      {"2^127", "09 03 80 7F 01", 0, 0x1p127, 0, 0x1p127f},
      {"2^128", "09 04 81 00 80 01", 0, 0x1p128, BER_VALUE, 0},
      {"2^-1074", "09 04 81 FB CE 01", 0, 0x1p-1074, 0, 0.0f},
      {"2^-2000", "09 04 81 F8 30 01", 0, 0.0, 0, 0.0f},
      {"2^1024", "09 04 81 04 00 01", BER_VALUE, nan, BER_VALUE, 0},
      {"0.1 cut toward zero", "09 09 80 C9 0C CC CC CC CC CC CD", 0, 0.1, 0, std::bit_cast<float>(0x3DCCCCCCu)},
      {"decimal form", "09 02 01 31", BER_VALUE, nan, BER_VALUE, 0},
      {"special 44", "09 01 44", BER_VALUE, nan, BER_VALUE, 0},
      {"base bits 11", "09 03 B0 00 01", BER_VALUE, nan, BER_VALUE, 0},
      {"three exponent octets", "09 06 82 00 00 00 01 01", BER_VALUE, nan, BER_VALUE, 0},
      {"exponent count 3", "09 06 83 03 00 00 00 01", BER_VALUE, nan, BER_VALUE, 0},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // An INTEGER follows each value, so the offset check below proves that a refused REAL is
    // consumed whole and that the next element can be read.
    MemReader m{std::string(k.octets) + " 02 01 05"};
    double d = 42;
    EXPECT_EQ(ber_get_double(m.r, -1, &d), k.dstatus);
    if (std::isnan(k.d)) {
      EXPECT_EQ(d, 42);
    } else {
      EXPECT_EQ(std::bit_cast<uint64_t>(d), std::bit_cast<uint64_t>(k.d));
    }
    EXPECT_EQ(m.offset(), int64_t(m.data.size()) - 3);  // consumed whole
    MemReader n{std::string(k.octets)};
    float f = 42;
    EXPECT_EQ(ber_get_float(n.r, -1, &f), k.fstatus);
    // On a refusal f must still be 42, which covers the table's placeholder 0.
    EXPECT_EQ(std::bit_cast<uint32_t>(f), std::bit_cast<uint32_t>(k.fstatus ? 42.0f : k.f));
  }
  // Inside an array, a value that cannot be taken keeps its slot and the
  // array goes on; arrays that end early.
  MemReader m{std::string("30 0A 09 01 44 09 03 80 00 01 09 00")};
  double v[3] = {7, 7, 7};
  EXPECT_EQ(ber_get_real_array<double>(m.r, -1, 0, 16, 3, v), BER_VALUE);
  // The form 44 is refused, so slot 0 keeps its 7, while the 1 and the 0 after it land in their
  // own slots.
  EXPECT_EQ(v[0], 7);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 0);
  MemReader s{std::string("30 05 09 03 80 00 01")};
  // The same difference as for integer arrays: a definite array that ends early gives BER_SHORT,
  // an indefinite one BER_KIND.
  EXPECT_EQ(ber_get_real_array<double>(s.r, -1, 0, 16, 2, v), BER_SHORT);
  MemReader t{std::string("30 80 09 03 80 00 01 00 00")};
  EXPECT_EQ(ber_get_real_array<double>(t.r, -1, 0, 16, 2, v), BER_KIND);
  // A REAL is primitive, so an indefinite length is refused on it.
  MemReader u{std::string("09 80 00 00")};
  EXPECT_EQ(ber_get_double(u.r, -1, v), BER_KIND);
}

// Writes and reads back arrays of random double and float bit patterns
// (random, so every class occurs: subnormals, zeros, infinities, NaNs), in
// batches of 200,000 values.
void round_trip_random_patterns(int double_rounds, int float_rounds) {
  std::mt19937_64 gen(11);
  const size_t batch = 200000;
  // A double takes at most 12 octets, 2 of header and 10 of content as for the largest finite
  // value; the 64 leave room for the framing of the array.
  std::vector<unsigned char> block(batch * 12 + 64);
  std::vector<double> d(batch), back(batch);
  for (int round = 0; round < double_rounds; ++round) {
    for (size_t i = 0; i < batch; ++i) {
      uint64_t b = gen();
      // Short mantissas and extreme exponents as well as full ones.
      if (i % 4 == 1) b &= 0xFFFF000000000000ull;
      // Clears the exponent field and keeps sign and mantissa, which gives subnormals and, for a
      // zero mantissa, zeros. Plain random bits would hit this exponent about once in 2048.
      if (i % 8 == 2) b &= 0x800FFFFFFFFFFFFFull;
      // Sets the whole exponent field, which gives NaNs, or an infinity when the mantissa bits are
      // all zero.
      if (i % 8 == 3) b |= 0x7FF0000000000000ull;
      d[i] = std::bit_cast<double>(b);
    }
    berwriter *w = ber_writer_open_memory(block.data(), int64_t(block.size()));
    ASSERT_EQ(ber_put_real_array<double>(w, 0, 16, batch, d.data()), 0);
    // Asked before the close, which ends the writer. The reader needs this count because the block
    // is larger than the stream and still holds octets of earlier rounds.
    int64_t n = ber_writer_offset(w);
    ASSERT_EQ(ber_writer_close(w), 0);
    berreader *r = ber_reader_open_memory(block.data(), n);
    ASSERT_EQ(ber_get_real_array<double>(r, -1, 0, 16, batch, back.data()), 0);
    ber_reader_close(r);
    for (size_t i = 0; i < batch; ++i) {
      uint64_t want = std::isnan(d[i]) ? 0x7FFFFFFFFFFFFFFFull : std::bit_cast<uint64_t>(d[i]);
      ASSERT_EQ(std::bit_cast<uint64_t>(back[i]), want) << i;
    }
  }
  std::vector<float> f(batch), fback(batch);
  for (int round = 0; round < float_rounds; ++round) {
    for (size_t i = 0; i < batch; ++i) {
      uint32_t b = uint32_t(gen());
      // The float form of the subnormal case: the eight exponent bits are cleared.
      if (i % 4 == 1) b &= 0x807FFFFFu;
      f[i] = std::bit_cast<float>(b);
    }
    berwriter *w = ber_writer_open_memory(block.data(), int64_t(block.size()));
    ASSERT_EQ(ber_put_real_array<float>(w, 0, 16, batch, f.data()), 0);
    int64_t n = ber_writer_offset(w);
    ASSERT_EQ(ber_writer_close(w), 0);
    berreader *r = ber_reader_open_memory(block.data(), n);
    ASSERT_EQ(ber_get_real_array<float>(r, -1, 0, 16, batch, fback.data()), 0);
    ber_reader_close(r);
    for (size_t i = 0; i < batch; ++i) {
      uint32_t want = std::isnan(f[i]) ? 0x7FFFFFFFu : std::bit_cast<uint32_t>(f[i]);
      ASSERT_EQ(std::bit_cast<uint32_t>(fback[i]), want) << i;
      // A sample of every 50th value, NaNs left out, checks that a float is written with the
      // octets of its widened double.
      if (i % 50 == 0 && !std::isnan(f[i])) {
        ASSERT_EQ(ber_octets([&](berwriter *x) { ber_put_float(x, f[i]); }), real_octets(double(f[i])));
      }
    }
  }
}

TEST(SavBerValuesTest, RandomBitPatternsRoundTripExactly) {
  // 400,000 double and 200,000 float patterns: every class of value occurs.
  ASSERT_NO_FATAL_FAILURE(round_trip_random_patterns(2, 1));
}

// The long sweep: four million double and a million float patterns. It takes
// minutes under AddressSanitizer, so it is listed with the long suites that
// run in the optimized build only (tests/CMakeLists.txt).
TEST(SavBerValuesSweep, MillionsOfBitPatternsRoundTripExactly) {
  ASSERT_NO_FATAL_FAILURE(round_trip_random_patterns(20, 5));
}

TEST(SavBerValuesTest, CharacterAndTextOctets) {
  std::string t128(128, 'a'), t300(300, 'b');
  struct Case {
    const char *what;
    std::function<void(berwriter *)> put;
    // A character array is a row of one-character texts, so "abc" takes 9 content octets, three
    // for each character.
    std::string octets;
  } cases[] = {
      {"character", [](berwriter *w) { ber_put_utf8char(w, 'A'); }, "0C 01 41"},
      {"NUL character", [](berwriter *w) { ber_put_utf8char(w, '\0'); }, "0C 01 00"},
      {"characters", [](berwriter *w) { ber_put_utf8char_array(w, 3, "abc"); }, "30 09 0C 01 61 0C 01 62 0C 01 63"},
      {"no characters", [](berwriter *w) { ber_put_utf8char_array(w, 0, ""); }, "30 00"},
      {"tagged characters", [](berwriter *w) { ber_put_utf8char_array_tagged(w, 1, 15, 2, "UL"); },
       "6F 06 0C 01 55 0C 01 4C"},
      {"tag 31", [](berwriter *w) { ber_put_utf8char_array_tagged(w, 1, 31, 0, ""); }, "7F 1F 00"},
      {"tag 200", [](berwriter *w) { ber_put_utf8char_array_tagged(w, 1, 200, 0, ""); }, "7F 81 48 00"},
      {"empty text", [](berwriter *w) { ber_put_utf8string(w, ""); }, "0C 00"},
      {"texts", [](berwriter *w) {
         const char *t[] = {"x1", "c1"};
         ber_put_utf8string_array(w, 2, t);
       }, "30 08 0C 02 78 31 0C 02 63 31"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(ber_octets(k.put), k.octets);
  }
  // Eight characters of hex text are three octets, the identifier and the length 81 80. The text
  // of 300 = 0x12C needs a fourth, hence 11 characters there.
  EXPECT_EQ(ber_octets([&](berwriter *w) { ber_put_utf8string(w, t128.c_str()); }).substr(0, 8), "0C 81 80");
  EXPECT_EQ(ber_octets([&](berwriter *w) { ber_put_utf8string(w, t300.c_str()); }).substr(0, 11), "0C 82 01 2C");
}

TEST(SavBerValuesTest, CharacterAndTextGets) {
  {
    MemReader m{std::string("0C 03 61 62 63 0C 00")};
    char ch = 'z';
    EXPECT_EQ(ber_get_utf8char(m.r, -1, &ch), 0);
    EXPECT_EQ(ch, 'a');
    // The first character is stored, but all three are consumed, so the next get starts at the
    // empty text, which reads as NUL.
    EXPECT_EQ(m.offset(), 5);
    EXPECT_EQ(ber_get_utf8char(m.r, -1, &ch), 0);
    EXPECT_EQ(ch, '\0');
  }
  struct Text {
    const char *what;
    // 2C is the constructed form of 0C: its segments, which may be nested, are joined into one
    // text. In the nested case 2C 04 holds "ab" and the 0C 01 63 after it adds "c".
    const char *octets;
    // The capacity includes the terminating NUL: "abc" fits in 4, while 3 gives "ab" with
    // BER_VALUE. A cut text is still consumed to its end.
    uint64_t capacity;
    int status;
    const char *text;
    int64_t consumed;
  } texts[] = {
      {"fits", "0C 03 61 62 63", 4, 0, "abc", 5},
      {"cut", "0C 03 61 62 63", 3, BER_VALUE, "ab", 5},
      {"segments", "2C 80 0C 02 61 62 0C 01 63 00 00", 10, 0, "abc", 11},
      {"segments, cut", "2C 80 0C 02 61 62 0C 01 63 00 00", 3, BER_VALUE, "ab", 11},
      {"definite segments", "2C 07 0C 02 61 62 0C 01 63", 10, 0, "abc", 9},
      {"nested segments", "2C 80 2C 04 0C 02 61 62 0C 01 63 00 00", 10, 0, "abc", 13},
      {"no segments", "2C 00", 10, 0, "", 2},
      {"a segment of another tag", "2C 04 04 02 61 62", 10, BER_KIND, "", 4},
      {"an INTEGER", "02 01 05", 10, BER_KIND, "", 2},
      {"cut short", "0C 05 61 62", 10, BER_END, nullptr, 2},
  };
  for (const Text &k : texts) {
    SCOPED_TRACE(k.what);
    MemReader m{std::string(k.octets)};
    char buf[16] = {};
    EXPECT_EQ(ber_get_utf8string(m.r, -1, k.capacity, buf), k.status);
    // When the data ends inside a text, neither the buffer nor the offset is checked.
    if (k.text) {
      EXPECT_STREQ(buf, k.text);
    }
    if (k.status != BER_END) {
      EXPECT_EQ(m.offset(), k.consumed);
    }
  }
  {
    // Constructed texts nested beyond the cap are refused.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "2C 80 ";
    for (int i = 0; i < 100; ++i) deep += "00 00 ";
    MemReader m{deep};
    char buf[4];
    EXPECT_EQ(ber_get_utf8string(m.r, -1, 4, buf), BER_KIND);
  }
  struct Array {
    const char *what;
    const char *octets;
    // The capacity is for the block that all the texts share, NULs included: "x1" and "c1" need 6.
    // With 3 the first fits and the second pointer becomes null; with 2 the first is cut to "x".
    uint64_t capacity;
    int status;
    const char *first, *second;  // null: a null pointer
  } arrays[] = {
      {"room for both", "30 08 0C 02 78 31 0C 02 63 31", 6, 0, "x1", "c1"},
      {"room for one", "30 08 0C 02 78 31 0C 02 63 31", 3, BER_VALUE, "x1", nullptr},
      {"room for one cut", "30 08 0C 02 78 31 0C 02 63 31", 2, BER_VALUE, "x", nullptr},
      {"a NUL inside", "30 09 0C 03 61 00 62 0C 02 63 31", 10, 0, "a", "c1"},
      {"definite, too few", "30 04 0C 02 78 31", 10, BER_SHORT, "x1", "?"},
      {"indefinite, too few", "30 80 0C 02 78 31 00 00", 10, BER_KIND, "x1", "?"},
      {"[APPLICATION 15] instead", "6F 04 0C 02 78 31", 10, BER_KIND, "?", "?"},
  };
  for (const Array &k : arrays) {
    SCOPED_TRACE(k.what);
    MemReader m{std::string(k.octets)};
    char block[16];
    // Marks pointers that were not written. It differs from null, which the get stores for a text
    // that found no room.
    static const char *unset = "?";
    char *ptrs[2] = {const_cast<char *>(unset), const_cast<char *>(unset)};
    EXPECT_EQ(ber_get_utf8string_array(m.r, -1, 2, ptrs, k.capacity, block), k.status);
    for (int i = 0; i < 2; ++i) {
      const char *want = i ? k.second : k.first;
      if (!want) EXPECT_EQ(ptrs[i], nullptr);
      else EXPECT_STREQ(ptrs[i], want);
    }
  }
  {
    MemReader m{std::string("6F 06 0C 01 55 0C 01 4C 30 02 0C 00")};
    char c[3] = {'-', '-', '-'};
    // Three characters are asked for and two are there: both are stored before BER_SHORT is
    // returned. The next element has the identifier 30 and not 6F, so the second get refuses its
    // kind.
    EXPECT_EQ(ber_get_utf8char_array_tagged(m.r, -1, 1, 15, 3, c), BER_SHORT);
    EXPECT_EQ(std::string(c, 2), "UL");
    EXPECT_EQ(ber_get_utf8char_array_tagged(m.r, -1, 1, 15, 1, c), BER_KIND);
  }
  {
    // A long text copied in pieces through the read buffer.
    std::string big(50000, 'm');
    // A different last character shows that the final piece lands in its place; a text of equal
    // characters would hide a shift.
    big[49999] = 'z';
    MemWriter w;
    ASSERT_EQ(ber_put_utf8string(w.w, big.c_str()), 0);
    MemReader m{w.octets()};
    std::string back(big.size() + 1, '\0');
    ASSERT_EQ(ber_get_utf8string(m.r, -1, back.size(), back.data()), 0);
    EXPECT_EQ(back.substr(0, big.size()), big);
  }
}

}  // namespace
