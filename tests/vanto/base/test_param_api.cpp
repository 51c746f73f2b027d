// The parameter API: narrowing and widening, side effects, the
// incompatible-settings rule, encodings, the changed list and the log file.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cmath>
#include <string>

#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "param_testutil.h"

namespace {

TEST(ParamApi, IntAnd64BitForms) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  int iv = 0, d, lo, hi;
  VNTLONG lv = 0;
  // The int getter narrows a 64-bit parameter silently (status 0).
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_ITLIM, &iv), 0);
  EXPECT_EQ(iv, 2147483647);
  EXPECT_EQ(VNTinfointparam(env, VNT_PARAM_ITLIM, &d, &lo, &hi), 0);
  EXPECT_EQ(d, 2147483647);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 2147483647);
  // The int setter widens for a 64-bit parameter; 2100000000 means "absent".
  struct { int in; VNTLONG out; } widen[] = {
      {2100000000, 9223372036800000000LL}, {2147483647, 9223372036800000000LL}, {12345, 12345}};
  for (auto &w : widen) {
    EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ITLIM, w.in), 0);
    EXPECT_EQ(VNTgetlongparam(env, VNT_PARAM_ITLIM, &lv), 0);
    EXPECT_EQ(lv, w.out);
  }
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_MIPINTERVAL, -2100000000), 0);
  EXPECT_EQ(VNTgetlongparam(env, VNT_PARAM_MIPINTERVAL, &lv), 0);
  EXPECT_EQ(lv, -9223372036800000000LL);
  EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_MIPINTERVAL, 9223372036800000000LL), 0);
  // The 64-bit setter on an int parameter refuses what does not fit 32 bits.
  EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_CLOCKTYPE, 4294967298LL), VNTERR_PARAM_TOO_BIG);
  EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_CLOCKTYPE, -4294967298LL), VNTERR_PARAM_TOO_SMALL);
  EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_CLOCKTYPE, 1), 0);
  EXPECT_EQ(VNTgetintparam(env, VNT_PARAM_CLOCKTYPE, &iv), 0);
  EXPECT_EQ(iv, 1);
}

TEST(ParamApi, ArgumentChecksAndReports) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  int iv;
  char buf[512];
  // The null out pointer is found before the bad number.
  EXPECT_EQ(VNTgetintparam(env, 7000, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetintparam(env, 7000, &iv), VNTERR_BAD_PARAM_NUM);
  EXPECT_EQ(VNTgetparamname(env, VNT_PARAM_SCRIND, nullptr), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetparamname(nullptr, 7000, buf), VNTERR_BAD_PARAM_NUM);
  EXPECT_EQ(VNTgetintparam(nullptr, VNT_PARAM_SCRIND, &iv), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTsetintparam(nullptr, VNT_PARAM_SCRIND, 1), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTgetparamnum(env, "VNT_PARAM_SCRIND", &iv), 0);
  EXPECT_EQ(iv, 1035);
  EXPECT_EQ(VNTgetparamnum(env, "vnt_param_epopt", &iv), VNTERR_BAD_PARAM_NAME);
  EXPECT_EQ(iv, -1);
  EXPECT_EQ(VNTgetparamnum(env, std::string(2000, 'A').c_str(), &iv), VNTERR_BAD_PARAM_NAME);
  EXPECT_EQ(VNTgetparamname(env, PRM_RANDOM_SEED, buf), 0);
  EXPECT_STREQ(buf, "");
  // Each failure is reported exactly once, with the table's text.
  c.clear();
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 2), VNTERR_PARAM_TOO_BIG);
  EXPECT_EQ(c.err, "VANTO Error  1015: Parameter value too big.\n");
  c.clear();
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-10), VNTERR_PARAM_TOO_SMALL);
  EXPECT_EQ(c.err, "VANTO Error  1014: Parameter value too small.\n");
}

TEST(ParamApi, DoubleRules) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  double v;
  // A default below its own minimum is installed as it is.
  EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_SINGTOL, &v), 0);
  EXPECT_EQ(v, 1e-13);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_SINGTOL, 1e-13), VNTERR_PARAM_TOO_SMALL);
  for (double x : {-5.0, 0.0, 1e300}) EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, x), 0);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, INFINITY), 0);
  // NaN is refused everywhere, also where any value is allowed.
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_OBJULIM, NAN), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, NAN), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTgetdblparam(env, VNT_PARAM_EPOPT, &v), 0);
  EXPECT_EQ(v, 1e-6);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1), 0);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 1.5), VNTERR_PARAM_TOO_BIG);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_EPINT, 0.6), VNTERR_PARAM_TOO_BIG);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_BAREPCOMP, 1e-13), VNTERR_PARAM_TOO_SMALL);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_BAREPCOMP, 1e-12), 0);
}

TEST(ParamApi, PolishingRule) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  // Polish time on: the polish-after limits are refused.
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 10), 0);
  EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_POLISHAFTERNODE, 1000000000), VNTERR_PARAM_INCOMPATIBLE);
  EXPECT_EQ(VNTsetlongparam(env, VNT_PARAM_POLISHAFTERNODE, 2100000000), 0);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHAFTEREPGAP, 0.5), VNTERR_PARAM_INCOMPATIBLE);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHAFTERTIME, 1e74), VNTERR_PARAM_INCOMPATIBLE);
  EXPECT_EQ(mip_polish_requested(env), 0);
  // Polish-after limit 1e9 does not count as a request (threshold 2.1e8).
  ASSERT_EQ(VNTsetdefaults(env), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_POLISHAFTERNODE, 1000000000), 0);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 10), 0);
  // A real request refuses polish time; 1807 wins over a range error.
  ASSERT_EQ(VNTsetdefaults(env), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_POLISHAFTERINTSOL, 5), 0);
  EXPECT_EQ(mip_polish_requested(env), 1);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 1e80), VNTERR_PARAM_INCOMPATIBLE);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, -1), VNTERR_PARAM_TOO_SMALL);
  EXPECT_EQ(VNTsetdblparam(env, VNT_PARAM_POLISHTIME, 0), 0);
}

TEST(ParamApi, ScreenOutputSideEffect) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  vntchannel *three[] = {env->resch, env->warnch, env->errch};
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 1), 0);
  for (vntchannel *ch : three) EXPECT_TRUE(msg_channel_has_stdout(ch));
  EXPECT_FALSE(msg_channel_has_stdout(env->logch));
  // One removal each leaves none: the second setting added no duplicate.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_SCRIND, 0), 0);
  for (vntchannel *ch : three) EXPECT_FALSE(msg_channel_has_stdout(ch));
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_SCRIND, 1), 0);
  for (vntchannel *ch : three) EXPECT_TRUE(msg_channel_has_stdout(ch));
  ASSERT_EQ(VNTsetdefaults(env), 0);
  for (vntchannel *ch : three) EXPECT_FALSE(msg_channel_has_stdout(ch));
}

TEST(ParamApi, SeedSideEffectAndReset) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  EXPECT_EQ(env->randseed, 201109222);
  ASSERT_EQ(VNTsetintparam(env, PRM_RANDOM_SEED, 77), 0);
  EXPECT_EQ(env->randstate, 77u);
  EXPECT_EQ(env->randseed, 77);
  env->randstate = 999;
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_EQ(env->randstate, 201109222u);
}

TEST(ParamApi, EchoOfChanges) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  ASSERT_EQ(VNTsetintparam(env, PRM_PARAM_ECHO, 1), 0);
  c.clear();
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 2), 0);
  ASSERT_EQ(VNTsetlongparam(env, VNT_PARAM_ITLIM, 5000000000LL), 0);
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, "/tmp"), 0);
  EXPECT_EQ(VNTsetintparam(env, VNT_PARAM_ADVIND, 7), VNTERR_PARAM_TOO_BIG);
  EXPECT_EQ(c.res,
            "Parameter 1014 set to 1e-07.\n"
            "Parameter 1001 set to 2.\n"
            "Parameter 1020 set to 5000000000.\n"
            "Parameter 1064 set to \"/tmp\".\n");
}

TEST(ParamApi, StringsLengthAndEncodings) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  char buf[512];
  std::string s511(511, 'd'), s512(512, 'd');
  EXPECT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, s511.c_str()), 0);
  EXPECT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, s512.c_str()), VNTERR_STR_PARAM_TOO_LONG);
  EXPECT_EQ(VNTsetstrparam(env, PRM_KKT_FILE, std::string(5000, 'e').c_str()), VNTERR_STR_PARAM_TOO_LONG);
  ASSERT_EQ(VNTgetstrparam(env, VNT_PARAM_WORKDIR, buf), 0);
  EXPECT_EQ(buf, s511);
  EXPECT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, nullptr), VNTERR_NULL_POINTER);

  // 4011 is converted from the API encoding and back.
  ASSERT_EQ(VNTsetstrparam(env, PRM_KKT_FILE, "caf\xE9"), 0);
  EXPECT_STREQ(env->qp->KKT_FILE, "caf\xC3\xA9");
  ASSERT_EQ(VNTgetstrparam(env, PRM_KKT_FILE, buf), 0);
  EXPECT_STREQ(buf, "caf\xE9");

  // An unknown encoding keeps the old value and converter.
  UConverter *before = env->apiconv;
  EXPECT_EQ(VNTsetstrparam(env, VNT_PARAM_APIENCODING, "no-such-encoding"), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(env->apiconv, before);
  ASSERT_EQ(VNTgetstrparam(env, VNT_PARAM_APIENCODING, buf), 0);
  EXPECT_STREQ(buf, "ISO-8859-1");
  EXPECT_EQ(VNTsetstrparam(env, VNT_PARAM_FILEENCODING, "no-such-encoding"), VNTERR_BAD_ARGUMENT);

  // A new API encoding takes effect for the texts that follow.
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_APIENCODING, "UTF-8"), 0);
  ASSERT_EQ(VNTgetstrparam(env, PRM_KKT_FILE, buf), 0);
  EXPECT_STREQ(buf, "caf\xC3\xA9");
  // The reset leaves the converter in place although the text is reset.
  UConverter *utf8 = env->apiconv;
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_EQ(env->apiconv, utf8);
  ASSERT_EQ(VNTgetstrparam(env, VNT_PARAM_APIENCODING, buf), 0);
  EXPECT_STREQ(buf, "ISO-8859-1");
}

TEST(ParamApi, ChangedList) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  int cnt = -1, nums[4] = {0}, surplus = 7;
  EXPECT_EQ(VNTgetchgparam(env, &cnt, nums, 4, &surplus), 0);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(surplus, 4);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPOPT, 1e-7), 0);
  ASSERT_EQ(VNTsetintparam(env, PRM_RANDOM_SEED, 5), 0);  // hidden: never listed
  c.clear();
  // A size query with space 0 is not an error message.
  EXPECT_EQ(VNTgetchgparam(env, &cnt, nullptr, 0, &surplus), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(cnt, 0);
  EXPECT_EQ(surplus, -1);
  EXPECT_EQ(c.err, "");
  EXPECT_EQ(VNTgetchgparam(env, &cnt, nums, 1, &surplus), 0);
  EXPECT_EQ(cnt, 1);
  EXPECT_EQ(nums[0], VNT_PARAM_EPOPT);
  EXPECT_EQ(surplus, 0);
  // Registry order, and a short array is reported when space is not 0.
  ASSERT_EQ(VNTsetintparam(env, VNT_PARAM_NETDISPLAY, 0), 0);
  ASSERT_EQ(VNTsetdblparam(env, VNT_PARAM_EPGAP, 0.5), 0);
  ASSERT_EQ(VNTsetstrparam(env, VNT_PARAM_WORKDIR, "/tmp"), 0);
  EXPECT_EQ(VNTgetchgparam(env, &cnt, nums, 4, &surplus), 0);
  EXPECT_EQ(cnt, 4);
  EXPECT_EQ(std::vector<int>(nums, nums + 4), (std::vector<int>{1014, 1064, 2009, 5005}));
  c.clear();
  EXPECT_EQ(VNTgetchgparam(env, &cnt, nums, 2, &surplus), VNTERR_NEGATIVE_SURPLUS);
  EXPECT_EQ(surplus, -2);
  EXPECT_EQ(c.err, "VANTO Error  1207: Insufficient array length.\n");
  EXPECT_EQ(VNTgetchgparam(env, nullptr, nums, 2, &surplus), VNTERR_NULL_POINTER);
  EXPECT_EQ(VNTgetchgparam(env, &cnt, nums, 2, nullptr), VNTERR_NULL_POINTER);
}

TEST(ParamApi, LogFile) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  FILE *a = std::tmpfile(), *b = std::tmpfile();
  FILE *got = reinterpret_cast<FILE *>(1);
  EXPECT_EQ(VNTgetlogfile(env, &got), 0);
  EXPECT_EQ(got, nullptr);
  ASSERT_EQ(VNTsetlogfile(env, a), 0);
  ASSERT_EQ(VNTsetlogfile(env, a), 0);
  VNTCHANNELptr chs[] = {env->resch, env->warnch, env->errch, env->logch};
  for (VNTCHANNELptr ch : chs) msg_print(ch, "x");
  std::fflush(a);
  EXPECT_EQ(std::ftell(a), 4) << "each channel must hold the log file once";
  // A new log file replaces the old one; the reset keeps it.
  ASSERT_EQ(VNTsetlogfile(env, b), 0);
  ASSERT_EQ(VNTsetdefaults(env), 0);
  EXPECT_EQ(VNTgetlogfile(env, &got), 0);
  EXPECT_EQ(got, b);
  for (VNTCHANNELptr ch : chs) msg_print(ch, "y");
  std::fflush(a);
  std::fflush(b);
  EXPECT_EQ(std::ftell(a), 4);
  EXPECT_EQ(std::ftell(b), 4);
  ASSERT_EQ(VNTsetlogfile(env, nullptr), 0);
  for (VNTCHANNELptr ch : chs) msg_print(ch, "z");
  std::fflush(b);
  EXPECT_EQ(std::ftell(b), 4);
  EXPECT_EQ(VNTgetlogfile(env, nullptr), VNTERR_NULL_POINTER);
  std::fclose(a);
  std::fclose(b);
}

TEST(ParamApi, SetIfDefaultAndBatches) {
  CapturedEnv c;
  vntenv *env = c.env;
  int changed = -1;
  EXPECT_EQ(param_set_int_if_default(env, VNT_PARAM_ADVIND, nullptr, 2, &changed), 0);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(param_set_int_if_default(env, VNT_PARAM_ADVIND, nullptr, 0, &changed), 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(env->gen->ADVIND, 2);
  EXPECT_EQ(param_set_double_if_default(env, VNT_PARAM_EPOPT, nullptr, 1e-7, &changed), 0);
  EXPECT_EQ(param_set_int_if_default(env, VNT_PARAM_EPOPT, nullptr, 1, &changed), VNTERR_BAD_PARAM_NUM);

  const int nums[] = {VNT_PARAM_ADVIND, VNT_PARAM_ITLIM, VNT_PARAM_EPRHS};
  uint64_t slots[3];
  ASSERT_EQ(param_get_many(env, 3, nums, slots), 0);
  ASSERT_EQ(VNTsetdefaults(env), 0);
  ASSERT_EQ(param_set_many(env, 3, nums, slots), 0);
  EXPECT_EQ(env->gen->ADVIND, 2);
  const int bad[] = {VNT_PARAM_ADVIND, VNT_PARAM_WORKDIR};
  EXPECT_EQ(param_get_many(env, 2, bad, slots), VNTERR_BAD_PARAM_NUM);
  EXPECT_EQ(param_set_to_max(env, VNT_PARAM_SCAIND), 0);
  EXPECT_EQ(env->gen->SCAIND, 1);
  EXPECT_EQ(param_set_to_min(env, VNT_PARAM_WORKDIR), VNTERR_BAD_PARAM_NUM);
}

TEST(ParamApi, OutOfMemoryInConversion) {
  CapturedEnv c;
  VNTENVptr env = c.env;
  mem_test_fail_at(1);
  int st = VNTsetstrparam(env, PRM_KKT_FILE, "caf\xE9");
  mem_test_fail_at(0);
  EXPECT_EQ(st, VNTERR_NO_MEMORY);
  EXPECT_STREQ(env->qp->KKT_FILE, "");
}

}  // namespace
