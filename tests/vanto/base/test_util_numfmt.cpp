// Number formatter: one table of every format the writers use, plus a check
// against the C library's printf on a correctly rounding C library.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "base/util_numfmt.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Negating a NaN flips its sign bit, and the formatter shows that bit: the rows below expect "NaN"
// for this value and "-NaN" for its negation.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The smallest subnormal, about 4.94e-324, exercises the lowest decimal exponent a double can
// have.
constexpr double kDenormMin = std::numeric_limits<double>::denorm_min();

// One row: a printf conversion without its percent sign, the value, the exact text with its
// padding, and the status, which is 0 for finite values and 1650 for infinities and NaN.
struct SpecCase {
  const char *spec;
  double x;
  const char *text;
  int status;
};

const SpecCase kSpecCases[] = {
    {"23.15e", 1.0, "  1.000000000000000e+00", 0},
    {"-23.14e", -2.5, "-2.50000000000000e+00  ", 0},
    {"18.10e", 1e75, "  1.0000000000e+75", 0},
    {"18.10e", -1e-300, "-1.0000000000e-300", 0},
    {"19.10e", -1e-300, " -1.0000000000e-300", 0},
    {".6g", 0.0001, "0.0001", 0},
    {".6g", 0.00001, "1e-05", 0},
    {".6g", 1234567.0, "1.23457e+06", 0},
    {".6g", 100.0, "100", 0},
    {".6g", 0.1, "0.1", 0},
    {".15g", 0.1, "0.1", 0},
    {".15g", 1.0 / 3.0, "0.333333333333333", 0},
    {".15g", 1e20, "1e+20", 0},
    {".15g", -1e20, "-1e+20", 0},
    {".15g", 123456789012345.0, "123456789012345", 0},
    {".15g", 1234567890123456.0, "1.23456789012346e+15", 0},
    {".15g", kDenormMin, "4.94065645841247e-324", 0},
    {".15g", 2.2250738585072014e-308, "2.2250738585072e-308", 0},
    {".15g", std::numeric_limits<double>::max(), "1.79769313486232e+308", 0},
    {"20.10g", -0.0, "                  -0", 0},
    {"20.10g", 0.0, "                   0", 0},
    {".3e", 0.0, "0.000e+00", 0},
    {".0e", 15.0, "2e+01", 0},
    {".0g", 15.0, "2e+01", 0},
    {"G", 1e-10, "1E-10", 0},
    {"E", 12345.678, "1.234568E+04", 0},
    {".2f", 0.005, "0.01", 0},
    {".2f", 0.001, "0.00", 0},
    {".2f", -0.001, "-0.00", 0},
    {"f", 1e20, "100000000000000000000.000000", 0},
    {".0f", 2.5, "2", 0},
    {"-8.3f", 3.14159, "3.142   ", 0},
    {"e", kInf, "Infinity", 1650},
    {"e", -kInf, "-Infinity", 1650},
    {"12g", kNaN, "         NaN", 1650},
    {".15g", -kNaN, "-NaN", 1650},
};

TEST(NumFmt, FormatNumberTable) {
  for (const auto &c : kSpecCases) {
    char buf[NUMFMT_BUFSIZE];
    // No row expects -7, so a status left unwritten on success fails the test too.
    int st = -7;
    int len = util_format_number(buf, sizeof buf, c.spec, &st, c.x);
    EXPECT_STREQ(buf, c.text) << "spec " << c.spec << " value " << c.x;
    EXPECT_EQ(len, int(std::strlen(c.text))) << c.spec;
    EXPECT_EQ(st, c.status) << c.spec;
  }
}

TEST(NumFmt, RejectedSpecsWriteNothing) {
  // Stricter than printf: a conversion letter is required, a point needs digits after it, and
  // nothing may follow the letter. Oversized widths and precisions such as 9999 are refused as
  // well.
  const char *bad[] = {"d", "23.15", "15.e", ".e", "x", "", "23.15ee", "--5e", "5.2q", "%g", "9999e", ".9999f"};
  for (const char *s : bad) {
    char buf[16] = "untouched";
    EXPECT_EQ(util_format_number(buf, sizeof buf, s, nullptr, 1.0), -1) << s;
    EXPECT_STREQ(buf, "untouched") << s;
  }
  EXPECT_EQ(util_format_number(nullptr, 0, nullptr, nullptr, 1.0), -1);
}

// The writers' settings of util_format_double.
struct DoubleCase {
  const char *what;
  int fixed, expo;
  char letter;
  int shortexp, leftjust;
  double x;
  // With fixed and expo both 0, digits counts significant digits, and upper and lower bound the
  // decimal exponent plus one for plain notation. LP's 15 and -5 keep 999999999999999 (14 + 1 =
  // 15) and 0.000001 (-6 + 1 = -5) plain, while 1e15 and 1e-7 get an exponent. With fixed or expo
  // set, digits counts places after the point.
  int width, digits, upper, lower, withminus, qmark;
  const char *text;
  int status;
};

#define LP(x, text, st) {"LP", 0, 0, 'e', 1, 0, x, 0, 15, 15, -5, 0, 1, text, st}
// Status is fixed at 0 here, so the infinite MPS row is spelled out in full.
#define MPS(x, text) {"MPS", 0, 0, 'E', 1, 0, x, 0, 12, 10, -2, 1, 0, text, 0}
const DoubleCase kDoubleCases[] = {
    LP(1e20, "1e+20", 0),
    LP(1e-7, "1e-7", 0),
    LP(123.5, "123.5", 0),
    LP(1e15 - 1, "999999999999999", 0),
    LP(1e15, "1e+15", 0),
    LP(1e-5, "0.00001", 0),
    LP(1e-6, "0.000001", 0),
    LP(1.5e-6, "0.0000015", 0),
    LP(1.5e-7, "1.5e-7", 0),
    LP(1e-4 * 1.5, "0.00015", 0),
    LP(1e105, "1e+105", 0),
    LP(kInf, "?", 1650),
    LP(kNaN, "?", 1650),
    LP(-3.0, "3", 0),  // the writer prints its own sign
    MPS(-1e75, "-1E+75"),
    MPS(1e-3, "0.001"),
    MPS(1e-4, "1E-4"),
    MPS(12345678901.0, "1.2345678901E+10"),
    {"MPS", 0, 0, 'E', 1, 0, -kInf, 0, 12, 10, -2, 1, 0, "-Infinity", 1650},
    MPS(-0.0, "-0"),
    MPS(kDenormMin, "4.94065645841E-324"),
    {"exp", 0, 1, 'e', 0, 1, 2.0, 12, 3, 0, 0, 1, 0, "2.000e+00   ", 0},
    {"fixed", 1, 0, 'e', 0, 0, -2.0 / 3.0, 10, 4, 0, 0, 1, 0, "   -0.6667", 0},
    {"fixed0", 1, 0, 'e', 0, 0, 1234.5678, 0, 0, 0, 0, 1, 0, "1235", 0},
};
#undef LP
#undef MPS

TEST(NumFmt, FormatDoubleWriterSettings) {
  for (const auto &c : kDoubleCases) {
    char buf[NUMFMT_BUFSIZE];
    int st = -7;
    int len = util_format_double(buf, sizeof buf, c.fixed, c.expo, c.letter, c.shortexp, c.leftjust, c.x, c.width,
                                 c.digits, c.upper, c.lower, c.withminus, c.qmark, &st);
    EXPECT_STREQ(buf, c.text) << c.what << " " << c.x;
    EXPECT_EQ(len, int(std::strlen(c.text)));
    EXPECT_EQ(st, c.status) << c.what;
  }
}

// For finite values the text must equal printf's on a correctly rounding C
// library (glibc is one), for every conversion and many magnitudes.
TEST(NumFmt, AgreesWithPrintfOnRandomValues) {
  // The constant seed makes each run test the same values.
  std::mt19937_64 rng(12345);
  const char *specs[] = {"23.15e", "-23.14e", "18.10e", ".15g", "20.10g", ".6g", ".17g", ".3f", "e", "G", ".0e"};
  for (int i = 0; i < 20000; ++i) {
    double x;
    uint64_t bits = rng();
    // Random bit patterns spread over the whole exponent range, including subnormals; infinities
    // and NaN are skipped because their text differs from printf's.
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    if (i % 2) x = std::ldexp(double(rng() % 1000000) / 1000.0, int(rng() % 80) - 40);  // plain magnitudes
    for (const char *s : specs) {
      // Skipping larger values limits the fixed text to 31 digits before the point.
      if (std::strchr(s, 'f') && std::fabs(x) > 1e30) continue;
      char mine[NUMFMT_BUFSIZE], ref[NUMFMT_BUFSIZE];
      std::string fmt = std::string("%") + s;
      std::snprintf(ref, sizeof ref, fmt.c_str(), x);
      util_format_number(mine, sizeof mine, s, nullptr, x);
      ASSERT_STREQ(mine, ref) << "spec " << s << " bits " << std::hex << bits;
    }
  }
}

TEST(NumFmt, LongFixedTextAndSmallBuffers) {
  char big[NUMFMT_BUFSIZE];
  int len = util_format_number(big, sizeof big, ".2f", nullptr, 1e300);
  // 301 digits before the point, the point and two decimals make 304.
  EXPECT_EQ(len, 304);
  EXPECT_EQ(std::strlen(big), 304u);
  // A buffer the caller sized too small gets a cut text, never an overrun.
  char small[8];
  std::memset(small, 'z', sizeof small);
  // The full length, 23, is returned even though size 6 leaves room for only five characters and
  // the terminator.
  EXPECT_EQ(util_format_number(small, 6, "23.15e", nullptr, 1.0), 23);
  EXPECT_STREQ(small, "  1.0");
  EXPECT_EQ(small[6], 'z');
}

TEST(NumFmt, PrintNumberWritesToFile) {
  FILE *f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(util_print_number(f, ".6g", 1234567.0), 11);
  EXPECT_EQ(util_print_number(f, "bad", 1.0), -1);
  // C requires repositioning between writing and reading the same stream.
  std::rewind(f);
  char buf[64] = {};
  std::fgets(buf, sizeof buf, f);
  // Only the first text is there, so the rejected spec wrote nothing to the file.
  EXPECT_STREQ(buf, "1.23457e+06");
  std::fclose(f);
}

}  // namespace
