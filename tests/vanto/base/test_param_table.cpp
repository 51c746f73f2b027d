// Every row of the parameter table, walked through the C API; the public
// constants checked against the table in both directions.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "base/param_rows.h"
#include "param_testutil.h"
#include "regex_testutil.h"

namespace {

// Every visible parameter and every hidden one with a public constant has
// the constant's number (checked at compile time).
#define PARAM_CHECK_V(n, id) static_assert(VNT_PARAM_##id == n, "constant differs from the table");
// Hidden rows that still have a public constant get the same check as visible ones.
#define PARAM_CHECK_C(n, id) PARAM_CHECK_V(n, id)
// Expands to nothing, because these rows have no public constant to compare and naming one
// wouldn't compile.
#define PARAM_CHECK_H(n, id)
// The visibility column is pasted onto PARAM_CHECK_ and so picks one of the three checks above. It
// must therefore be the bare letter V, C or H in the table. The remaining columns are ignored
// here, and including the table turns each row into its own static_assert or into nothing.
#define PARAM_INT(n, b, id, v, d, lo, hi) PARAM_CHECK_##v(n, id)
#define PARAM_LONG(n, b, id, v, d, lo, hi) PARAM_CHECK_##v(n, id)
#define PARAM_DBL(n, b, id, v, d, lo, hi) PARAM_CHECK_##v(n, id)
#define PARAM_STR(n, b, id, v, d) PARAM_CHECK_##v(n, id)
#include "base/param_table.def"
#undef PARAM_INT
#undef PARAM_LONG
#undef PARAM_DBL
#undef PARAM_STR

TEST(ParamTable, HeaderConstantsMatchTableBothWays) {
  std::string path = std::string(VANTO_SOURCE_DIR) + "/include/vanto/vanto_params.h";
  std::ifstream in(path);
  // Stops at an unreadable file, which would otherwise look like a header without any constants.
  ASSERT_TRUE(in.good()) << path;
  std::map<std::string, int> header;
  // Matches only definitions whose value is a plain integer up to the end of the line. A constant
  // written as an expression or followed by a comment would be passed over and then reported as
  // missing from the header.
  const test_regex def(R"(^#define\s+(VNT_PARAM_\w+)\s+(-?\d+)\s*$)");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> m;
    if (def.match(line, &m)) header[m[1]] = std::stoi(m[2]);
  }
  // The two bounds share the prefix but aren't parameters, so they have no row.
  header.erase("VNT_PARAM_ALL_MIN");
  header.erase("VNT_PARAM_ALL_MAX");
  std::map<std::string, int> table;
  for (int i = 0; i < param_nrows; ++i)
    if (param_rows[i].vis != PARAM_HIDDEN) table[param_rows[i].name] = param_rows[i].num;
  // Comparing whole maps finds a constant without a row, a row without a constant and a differing
  // number in one step.
  EXPECT_EQ(header, table);
}

TEST(ParamTable, Totals) {
  // Indexed directly by the type constants, so these must stay below 5.
  int by_type[5] = {0}, visible = 0;
  std::set<int> nums;
  for (int i = 0; i < param_nrows; ++i) {
    by_type[param_rows[i].type]++;
    visible += param_rows[i].vis == PARAM_VIS;
    EXPECT_TRUE(nums.insert(param_rows[i].num).second) << "duplicate " << param_rows[i].num;
  }
  // The four counts by type add up to this total: 199 + 34 + 63 + 8 = 304. Adding a parameter
  // means changing the total, its type's count and, if it is visible, the last figure too.
  EXPECT_EQ(param_nrows, 304);
  EXPECT_EQ(by_type[VNT_PARAMTYPE_INT], 199);
  EXPECT_EQ(by_type[VNT_PARAMTYPE_LONG], 34);
  EXPECT_EQ(by_type[VNT_PARAMTYPE_DOUBLE], 63);
  EXPECT_EQ(by_type[VNT_PARAMTYPE_STRING], 8);
  EXPECT_EQ(visible, 159);
  // Registry order: general, MIP, barrier, network, QP; ascending inside.
  const int first_of_range[] = {1001, 2001, 3001, 5001, 4001};
  // Starting from 0 makes the first row count as the start of a range.
  int k = 0, prev = 0;
  for (int i = 0; i < param_row_count(); ++i) {
    int n = param_row_at(i)->num;
    // The thousands digit tells the ranges apart. Numbers must rise within a range but may fall
    // between ranges, as they do from network at 5001 and up to QP at 4001.
    if (n / 1000 != prev / 1000) {
      EXPECT_EQ(n, first_of_range[k++]);
    } else {
      EXPECT_GT(n, prev);
    }
    prev = n;
  }
}

// Values quoted from the definitions, independent of the table file.
TEST(ParamTable, SpotChecksOfDefinitions) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  struct IntCase { int num, def, min, max; };
  const IntCase ints[] = {{VNT_PARAM_ADVIND, 1, 0, 2},       {VNT_PARAM_CLOCKTYPE, 2, 0, 2},
                          {VNT_PARAM_SCAIND, 0, -1, 1},      {VNT_PARAM_REDUCE, 3, 0, 3},
                          {VNT_PARAM_NETFIND, 2, 1, 3},      {VNT_PARAM_THREADS, 0, 0, 1024},
                          {VNT_PARAM_AUXROOTTHREADS, 0, -1, 1023},
                          {VNT_PARAM_EACHCUTLIM, 2100000000, 0, 2100000000},
                          {VNT_PARAM_NETDISPLAY, 2, 0, 2},   {VNT_PARAM_BARSTARTALG, 1, 1, 4},
                          {1089, 0, -2100000000, 2100000000}, {1124, 201109222, 0, 2100000000},
                          {1042, 0, 0, 2},                   {1126, 1, 0, 2}};
  for (const IntCase &t : ints) {
    int d, lo, hi;
    ASSERT_EQ(VNTinfointparam(env, t.num, &d, &lo, &hi), 0) << t.num;
    EXPECT_EQ(d, t.def) << t.num;
    EXPECT_EQ(lo, t.min) << t.num;
    EXPECT_EQ(hi, t.max) << t.num;
  }
  struct DblCase { int num; double def, min, max; };
  // A default need not lie within its own limits: SINGTOL starts at 1e-13 although the smallest
  // value it accepts is 1e-10. The equal limits of OBJULIM mean that it has none.
  const DblCase dbls[] = {{VNT_PARAM_EPOPT, 1e-6, 1e-9, 0.1},   {VNT_PARAM_SINGTOL, 1e-13, 1e-10, 0.9},
                          {VNT_PARAM_OBJULIM, 1e75, 0, 0},      {VNT_PARAM_EPGAP, 1e-4, 0, 1},
                          {VNT_PARAM_BAREPCOMP, 1e-8, 1e-12, 1e75}, {VNT_PARAM_NETEPOPT, 1e-6, 1e-11, 0.1}};
  for (const DblCase &t : dbls) {
    double d, lo, hi;
    ASSERT_EQ(VNTinfodblparam(env, t.num, &d, &lo, &hi), 0) << t.num;
    EXPECT_EQ(d, t.def) << t.num;
    EXPECT_EQ(lo, t.min) << t.num;
    EXPECT_EQ(hi, t.max) << t.num;
  }
  VNTLONG ld, llo, lhi;
  ASSERT_EQ(VNTinfolongparam(env, VNT_PARAM_BARMAXCOR, &ld, &llo, &lhi), 0);
  EXPECT_EQ(ld, -1);
  EXPECT_EQ(llo, -1);
  // This limit lies below the 64-bit maximum of 9223372036854775807, which leaves room to test
  // limit + 1 without overflow.
  EXPECT_EQ(lhi, 9223372036800000000LL);
  char buf[512];
  ASSERT_EQ(VNTgetstrparam(env, VNT_PARAM_APIENCODING, buf), 0);
  EXPECT_STREQ(buf, "ISO-8859-1");
  ASSERT_EQ(VNTgetstrparam(env, VNT_PARAM_WORKDIR, buf), 0);
  EXPECT_STREQ(buf, ".");
  // Blocks: 1042 in the MIP block, 1126 and 1136 in the QP block.
  EXPECT_EQ(env->mip->COSTED_SINGLETONS, 0);
  EXPECT_EQ(env->qp->QP_MAKE_SEPARABLE, 1);
  EXPECT_EQ(env->qp->CONE_PRESOLVE, 1);
}

// Compares what the getter and the info call report with the row, and checks that a getter of an
// unrelated type is refused. A failing ASSERT leaves only this helper, so the calling test carries
// on.
void expect_value_is_default(VNTENVptr env, const paramrow &p) {
  const int n = p.num;
  switch (p.type) {
    case VNT_PARAMTYPE_INT: {
      int v, d, lo, hi;
      VNTLONG lv;
      ASSERT_EQ(VNTgetintparam(env, n, &v), 0);
      EXPECT_EQ(v, p.idef) << n;
      // Int parameters can also be read through the 64-bit getter, with the same value.
      ASSERT_EQ(VNTgetlongparam(env, n, &lv), 0);
      EXPECT_EQ(lv, p.idef) << n;
      ASSERT_EQ(VNTinfointparam(env, n, &d, &lo, &hi), 0);
      EXPECT_EQ(d, p.idef);
      EXPECT_EQ(lo, p.imin);
      double dd;
      EXPECT_EQ(VNTgetdblparam(env, n, &dd), VNTERR_BAD_PARAM_NUM) << n;
      break;
    }
    case VNT_PARAMTYPE_LONG: {
      VNTLONG v, d, lo, hi;
      ASSERT_EQ(VNTgetlongparam(env, n, &v), 0);
      EXPECT_EQ(v, p.idef) << n;
      ASSERT_EQ(VNTinfolongparam(env, n, &d, &lo, &hi), 0);
      EXPECT_EQ(d, p.idef);
      EXPECT_EQ(lo, p.imin);
      EXPECT_EQ(hi, p.imax);
      // The int getter narrows a 64-bit value silently.
      int iv, id;
      ASSERT_EQ(VNTgetintparam(env, n, &iv), 0);
      // Values outside the int range are clamped to the nearest end, not cut to their low bits: a
      // default of 5000000000 would read as 2147483647.
      EXPECT_EQ(iv, p.idef > INT_MAX ? INT_MAX : p.idef < INT_MIN ? INT_MIN : int(p.idef)) << n;
      // Limits that aren't wanted may be passed as null. The default is narrowed in the same way
      // as the value.
      ASSERT_EQ(VNTinfointparam(env, n, &id, nullptr, nullptr), 0);
      EXPECT_EQ(id, iv);
      break;
    }
    case VNT_PARAMTYPE_DOUBLE: {
      double v, d, lo, hi;
      ASSERT_EQ(VNTgetdblparam(env, n, &v), 0);
      EXPECT_EQ(v, p.ddef) << n;
      ASSERT_EQ(VNTinfodblparam(env, n, &d, &lo, &hi), 0);
      EXPECT_EQ(d, p.ddef);
      EXPECT_EQ(lo, p.dmin);
      EXPECT_EQ(hi, p.dmax);
      int iv;
      EXPECT_EQ(VNTgetintparam(env, n, &iv), VNTERR_BAD_PARAM_NUM) << n;
      break;
    }
    case VNT_PARAMTYPE_STRING: {
      char v[512], d[512];
      ASSERT_EQ(VNTgetstrparam(env, n, v), 0);
      EXPECT_STREQ(v, p.sdef) << n;
      ASSERT_EQ(VNTinfostrparam(env, n, d), 0);
      EXPECT_STREQ(d, p.sdef);
      int iv;
      EXPECT_EQ(VNTgetintparam(env, n, &iv), VNTERR_BAD_PARAM_NUM) << n;
      break;
    }
  }
}

// Sets the row to its limits and just beyond them through the API.
void expect_limits_enforced(VNTENVptr env, const paramrow &p) {
  const int n = p.num;
  switch (p.type) {
    case VNT_PARAMTYPE_INT:
    case VNT_PARAMTYPE_LONG: {
      VNTLONG d, lo, hi;
      // The 64-bit calls accept both integer types, so one branch covers int and long rows.
      ASSERT_EQ(VNTinfolongparam(env, n, &d, &lo, &hi), 0);
      EXPECT_EQ(VNTsetlongparam(env, n, lo), 0) << n;
      EXPECT_EQ(VNTsetlongparam(env, n, hi), 0) << n;
      VNTLONG v;
      VNTgetlongparam(env, n, &v);
      EXPECT_EQ(v, hi) << n;
      EXPECT_EQ(VNTsetlongparam(env, n, lo - 1), VNTERR_PARAM_TOO_SMALL) << n;
      EXPECT_EQ(VNTsetlongparam(env, n, hi + 1), VNTERR_PARAM_TOO_BIG) << n;
      VNTgetlongparam(env, n, &v);
      EXPECT_EQ(v, hi) << n << " a refused value must not be stored";
      break;
    }
    case VNT_PARAMTYPE_DOUBLE: {
      // Equal limits switch the range check off, so values of any size and sign must be accepted.
      if (p.dmin == p.dmax) {
        for (double x : {-1e300, 0.0, 1e300}) EXPECT_EQ(VNTsetdblparam(env, n, x), 0) << n;
      } else {
        EXPECT_EQ(VNTsetdblparam(env, n, p.dmin), 0) << n;
        EXPECT_EQ(VNTsetdblparam(env, n, p.dmax), 0) << n;
        // The nearest representable number beyond the limit has to be refused, so the comparison
        // must be exact and allow no tolerance.
        EXPECT_EQ(VNTsetdblparam(env, n, std::nextafter(p.dmin, -INFINITY)), VNTERR_PARAM_TOO_SMALL) << n;
        EXPECT_EQ(VNTsetdblparam(env, n, std::nextafter(p.dmax, INFINITY)), VNTERR_PARAM_TOO_BIG) << n;
      }
      // NaN compares false with both limits, so a range check alone would let it through. It is
      // refused for doubles without limits as well.
      EXPECT_EQ(VNTsetdblparam(env, n, NAN), VNTERR_BAD_ARGUMENT) << n;
      break;
    }
    case VNT_PARAMTYPE_STRING:
      EXPECT_EQ(VNTsetstrparam(env, n, n == VNT_PARAM_FILEENCODING || n == VNT_PARAM_APIENCODING ? "UTF-8" : "x"),
                0)
          << n;
      break;
  }
}

TEST(ParamTable, EveryRowThroughTheApi) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  for (int i = 0; i < param_nrows; ++i) {
    const paramrow &p = param_rows[i];
    SCOPED_TRACE(p.num);
    int type = -1;
    ASSERT_EQ(VNTgetparamtype(env, p.num, &type), 0);
    EXPECT_EQ(type, p.type);
    char name[512];
    ASSERT_EQ(VNTgetparamname(env, p.num, name), 0);
    // Starts at 0 so that the -1 expected below proves that a failed lookup writes its result.
    int num = 0;
    if (p.vis == PARAM_VIS) {
      EXPECT_STREQ(name, p.name);
      EXPECT_EQ(VNTgetparamnum(env, p.name, &num), 0);
      EXPECT_EQ(num, p.num);
    } else {
      // Hidden parameters have no name, even those with a public constant.
      EXPECT_STREQ(name, "");
      EXPECT_EQ(VNTgetparamnum(env, p.name, &num), VNTERR_BAD_PARAM_NAME);
      EXPECT_EQ(num, -1);
    }
    expect_value_is_default(env, p);
    expect_limits_enforced(env, p);
    // The previous call left the row at a limit. Resetting here proves that the default comes
    // back, and it keeps this row's value from clashing with a later one, as the polish limits
    // would.
    ASSERT_EQ(VNTsetdefaults(env), 0);
    expect_value_is_default(env, p);
  }
}

TEST(ParamTable, UndefinedNumbersAndWindow) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  std::set<int> defined;
  for (int i = 0; i < param_nrows; ++i) defined.insert(param_rows[i].num);
  const int ranges[][2] = {{1001, 1137}, {2000, 2145}, {3001, 3037}, {5001, 5005}, {4001, 4011}};
  int undefined = 0;
  for (auto &r : ranges)
    for (int n = r[0]; n <= r[1]; ++n) {
      if (defined.count(n)) continue;
      ++undefined;
      // The preset values show that the calls really write "no type" and an empty name for a gap.
      int type = -1, iv;
      char name[512] = "junk";
      EXPECT_EQ(VNTgetparamtype(env, n, &type), 0);
      EXPECT_EQ(type, VNT_PARAMTYPE_NONE);
      EXPECT_EQ(VNTgetparamname(env, n, name), 0);
      EXPECT_STREQ(name, "");
      EXPECT_EQ(VNTgetintparam(env, n, &iv), VNTERR_BAD_PARAM_NUM) << n;
      EXPECT_EQ(VNTsetintparam(env, n, 0), VNTERR_BAD_PARAM_NUM) << n;
      EXPECT_EQ(VNTsetdblparam(env, n, 0), VNTERR_BAD_PARAM_NUM) << n;
    }
  // The five windows span 137 + 146 + 37 + 5 + 11 = 336 numbers, and 304 of them have rows, which
  // leaves 32 gaps.
  EXPECT_EQ(undefined, 10 + 11 + 4 + 7);
  int type;
  // Outside the windows even the type query fails, while a gap inside one answers with status 0
  // and no type. The boundary isn't always at a round number: 2000 is a gap inside its window, but
  // 1000 lies outside.
  for (int n : {0, 999, 1000, 1138, 1999, 2146, 4012, 5006, 6000, -5}) {
    EXPECT_EQ(VNTgetparamtype(env, n, &type), VNTERR_BAD_PARAM_NUM) << n;
    int iv;
    EXPECT_EQ(VNTsetintparam(env, n, 0), VNTERR_BAD_PARAM_NUM) << n;
    EXPECT_EQ(VNTgetintparam(env, n, &iv), VNTERR_BAD_PARAM_NUM) << n;
  }
}

}  // namespace
