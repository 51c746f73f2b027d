#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/io_textenc.h"
#include "vanto/vanto.h"

namespace {

// Sets a string parameter through the parameter API when it is there, else
// writes the parameter's storage directly.
template <class E> void set_str_param(E env, int num, const char *value) {
  if constexpr (requires(E e) { VNTsetstrparam(e, num, value); }) {
    if (VNTsetstrparam(env, num, value) == 0) return;
  }
  if constexpr (requires(E e) { param_set_strval(e, num, value); }) {
    if (param_set_strval(env, num, value) == 0) return;
  }
  std::strcpy(const_cast<char *>(param_get_strval(env, num)), value);
}

// A temporary file whose content is taken out and cleared.
struct TmpFile {
  FILE *f = std::tmpfile();
  ~TmpFile() { std::fclose(f); }
  std::string take() {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::rewind(f);
    EXPECT_EQ(ftruncate(fileno(f), 0), 0);
    return s;
  }
};

// Collects what a function destination receives (w: unit width of its
// encoding, to know where the text ends).
struct Sink {
  int w = 1;
  std::vector<std::string> got;
  std::vector<int> *order = nullptr;
  int id = 0;
  static void fn(void *h, const char *text) {
    auto *s = static_cast<Sink *>(h);
    s->got.emplace_back(text, size_t(util_strlen_units(text, s->w)));
    if (s->order) s->order->push_back(s->id);
  }
};

class Channels : public ::testing::Test {
 protected:
  void SetUp() override {
    int st = -1;
    env = VNTopenVANTO(&st);
    ASSERT_EQ(st, 0);
    ch = VNTaddchannel(env);
    ASSERT_NE(ch, nullptr);
  }
  void TearDown() override {
    mem_test_fail_at(0);
    VNTcloseVANTO(&env);
  }
  void api_encoding(const char *name) {
    set_str_param(env, VNT_PARAM_APIENCODING, name);
    UErrorCode e = U_ZERO_ERROR;
    if (!env->apiconv || std::strcmp(ucnv_getName(env->apiconv, &e), name) != 0) {
      e = U_ZERO_ERROR;
      UConverter *c = util_open_converter(name, &e);
      ASSERT_NE(c, nullptr);
      util_close_converter(env->apiconv);
      env->apiconv = c;
    }
  }
  VNTENVptr env = nullptr;
  VNTCHANNELptr ch = nullptr;
};

TEST(MsgClean, Table) {
  struct {
    std::string in, out;
  } cases[] = {
      {"A\xC3\xA9" "B", "A\xC3\xA9" "B"},            // valid two-byte sequence
      {"A\xE9" "B", "AB"},                            // lone Latin-1 byte
      {"A\xED\xA0\x80" "B", "AB"},                    // surrogate
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},               // direct three-byte case
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},               // strict decoder, valid
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},       // four bytes
      {"\xC0\xAF" "x", "x"},                          // overlong
      {"\xE0\x80\xAF" "x", "x"},                      // overlong three-byte
      {"\xFE\xFF\x80" "x", "x"},                      // never valid bytes
      {"a\xF4\x90\x80\x80" "b", "ab"},                // above U+10FFFF
      {"ab\xE2\x82", "ab"},                           // cut at the end of the text
      {"\xC3", ""},
  };
  for (const auto &c : cases) {
    std::vector<char> buf(c.in.begin(), c.in.end());
    buf.push_back('\0');
    int ascii = -1;
    size_t n = msg_clean_utf8(buf.data(), c.in.size(), &ascii);
    EXPECT_EQ(std::string(buf.data(), n), c.out) << c.in;
    EXPECT_EQ(buf[n], '\0');
    EXPECT_EQ(ascii, util_is_ascii(c.out.c_str())) << c.in;
  }
}

TEST_F(Channels, CleaningReachesUtf8File) {
  set_str_param(env, VNT_PARAM_FILEENCODING, "UTF-8");
  TmpFile t;
  ASSERT_EQ(VNTaddfpdest(env, ch, t.f), 0);
  EXPECT_EQ(msg_print(ch, "%s", "A\xC3\xA9" "B"), 4);
  EXPECT_EQ(t.take(), "A\xC3\xA9" "B");
  EXPECT_EQ(msg_print(ch, "%s", "A\xE9" "B"), 2);
  EXPECT_EQ(t.take(), "AB");
  EXPECT_EQ(msg_print(ch, "A\xED\xA0\x80" "B%d", 7), 3);
  EXPECT_EQ(t.take(), "AB7");
}

TEST_F(Channels, EncodingPerDestination) {
  TmpFile latin, utf16;
  ASSERT_EQ(VNTaddfpdest(env, ch, latin.f), 0);  // default file encoding
  set_str_param(env, VNT_PARAM_FILEENCODING, "UTF-16LE");
  ASSERT_EQ(VNTaddfpdest(env, ch, utf16.f), 0);
  EXPECT_EQ(msg_print(ch, "caf\xC3\xA9 %d\n", 1), 8);
  EXPECT_EQ(latin.take(), "caf\xE9 1\n");
  // Only the text goes to a file, not its terminator.
  EXPECT_EQ(utf16.take(), std::string("c\0a\0f\0\xE9\0 \0001\0\n\0", 14));
  // Pure ASCII passes ASCII-compatible destinations as it is.
  msg_print(ch, "plain");
  EXPECT_EQ(latin.take(), "plain");
  EXPECT_EQ(utf16.take(), std::string("p\0l\0a\0i\0n\0", 10));
}

TEST_F(Channels, NoDestinationsAndNullChannel) {
  EXPECT_EQ(msg_print(ch, "%s", "x\xE9y"), 2);
  EXPECT_EQ(msg_print(nullptr, "%s", "abc\xC3\xA9"), 5);
  EXPECT_EQ(VNTmsgstr(nullptr, "abc"), 3);
  EXPECT_EQ(VNTmsg(nullptr, "%d", 12345), 5);
}

TEST_F(Channels, NewestDestinationFirst) {
  std::vector<int> order;
  Sink a, b, c;
  a.order = b.order = c.order = &order;
  a.id = 1, b.id = 2, c.id = 3;
  ASSERT_EQ(VNTaddfuncdest(env, ch, &a, Sink::fn), 0);
  ASSERT_EQ(VNTaddfuncdest(env, ch, &b, Sink::fn), 0);
  ASSERT_EQ(VNTaddfuncdest(env, ch, &c, Sink::fn), 0);
  msg_print(ch, "x");
  EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
  // Removing the middle one keeps the others in order.
  ASSERT_EQ(VNTdelfuncdest(env, ch, &b, Sink::fn), 0);
  EXPECT_EQ(VNTdelfuncdest(env, ch, &b, Sink::fn), VNTERR_MSG_NO_FUNCTION);
  order.clear();
  msg_print(ch, "y");
  EXPECT_EQ(order, (std::vector<int>{3, 1}));
  EXPECT_EQ(a.got.back(), "y");
}

TEST_F(Channels, DelFpDestRemovesNewestOnly) {
  TmpFile t;
  ASSERT_EQ(VNTaddfpdest(env, ch, t.f), 0);  // Latin-1
  set_str_param(env, VNT_PARAM_FILEENCODING, "UTF-8");
  ASSERT_EQ(VNTaddfpdest(env, ch, t.f), 0);  // UTF-8, newest
  msg_print(ch, "\xC3\xA9");
  EXPECT_EQ(t.take(), "\xC3\xA9\xE9");
  ASSERT_EQ(VNTdelfpdest(env, ch, t.f), 0);
  msg_print(ch, "\xC3\xA9");
  EXPECT_EQ(t.take(), "\xE9");
  ASSERT_EQ(VNTdelfpdest(env, ch, t.f), 0);
  EXPECT_EQ(VNTdelfpdest(env, ch, t.f), VNTERR_MSG_NO_FILEPTR);
  msg_print(ch, "z");
  EXPECT_EQ(t.take(), "");
}

TEST_F(Channels, FmemopenDestinationAndFlush) {
  char mem[64] = {};
  FILE *f = fmemopen(mem, sizeof mem, "w");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(VNTaddfpdest(env, ch, f), 0);
  msg_print(ch, "line %d\n", 1);
  EXPECT_EQ(VNTflushchannel(env, ch), 0);
  EXPECT_STREQ(mem, "line 1\n");
  msg_print(ch, "more");
  // Disconnecting flushes before it removes.
  EXPECT_EQ(VNTdisconnectchannel(env, ch), 0);
  EXPECT_STREQ(mem, "line 1\nmore");
  msg_print(ch, "gone");
  std::fclose(f);
  EXPECT_STREQ(mem, "line 1\nmore");
}

TEST_F(Channels, VNTmsgCutsAt1023) {
  Sink s;
  ASSERT_EQ(VNTaddfuncdest(env, ch, &s, Sink::fn), 0);
  std::string big(1500, 'a');
  EXPECT_EQ(VNTmsg(ch, "%s", big.c_str()), VNTERR_NOT_ONE_PROBLEM);
  ASSERT_EQ(s.got.size(), 1u);
  EXPECT_EQ(s.got[0], std::string(1023, 'a'));
}

TEST_F(Channels, LongMsgPrintIsDeliveredWhole) {
  Sink s;
  TmpFile t;
  ASSERT_EQ(VNTaddfuncdest(env, ch, &s, Sink::fn), 0);
  ASSERT_EQ(VNTaddfpdest(env, ch, t.f), 0);
  std::string big;
  for (int i = 0; i < 2500; ++i) big += "\xC3\xA9";  // 5000 bytes of UTF-8
  EXPECT_EQ(msg_print(ch, "%s!", big.c_str()), 5001);
  EXPECT_EQ(t.take(), std::string(2500, '\xE9') + "!");
  ASSERT_EQ(s.got.size(), 1u);
  EXPECT_EQ(s.got[0].size(), 2501u);
}

TEST_F(Channels, FunctionDestinationEncodings) {
  // With parameter 1134 empty a function receives the API encoding.
  api_encoding("UTF-16LE");
  Sink api;
  api.w = 2;
  ASSERT_EQ(VNTaddfuncdest(env, ch, &api, Sink::fn), 0);
  const char in16[] = {'A', 0, '\xE9', 0, 0, 0};
  EXPECT_EQ(VNTmsgstr(ch, in16), 4);  // bytes of the given text
  ASSERT_EQ(api.got.size(), 1u);
  EXPECT_EQ(api.got[0], std::string(in16, 4));
  EXPECT_EQ(VNTdelfuncdest(env, ch, &api, Sink::fn), 0);

  set_str_param(env, PRM_FUNC_ENCODING, "UTF-8");
  Sink u8;
  ASSERT_EQ(VNTaddfuncdest(env, ch, &u8, Sink::fn), 0);
  VNTmsgstr(ch, in16);
  ASSERT_EQ(u8.got.size(), 1u);
  EXPECT_EQ(u8.got[0], "A\xC3\xA9");
}

TEST_F(Channels, VNTmsgstrNormalisesApiText) {
  api_encoding("UTF-8");
  Sink s;  // API encoding UTF-8 as well
  ASSERT_EQ(VNTaddfuncdest(env, ch, &s, Sink::fn), 0);
  EXPECT_EQ(VNTmsgstr(ch, "cafe\xCC\x81"), 6);
  ASSERT_EQ(s.got.size(), 1u);
  EXPECT_EQ(s.got[0], "caf\xC3\xA9");
  EXPECT_EQ(VNTmsgstr(ch, nullptr), 0);
  EXPECT_EQ(s.got.size(), 1u);
}

TEST_F(Channels, VNTmsgstrUnconvertibleDeliversNothing) {
  Sink s;
  ASSERT_EQ(VNTaddfuncdest(env, ch, &s, Sink::fn), 0);
  mem_test_fail_at(1);
  EXPECT_EQ(VNTmsgstr(ch, "caf\xE9"), -1);
  mem_test_fail_at(0);
  EXPECT_TRUE(s.got.empty());
  EXPECT_EQ(VNTmsgstr(ch, "caf\xE9"), 4);
  EXPECT_EQ(s.got.at(0), "caf\xE9");
}

TEST_F(Channels, UnknownEncodingLeavesHarmlessDestination) {
  TmpFile good, bad;
  ASSERT_EQ(VNTaddfpdest(env, ch, good.f), 0);
  set_str_param(env, VNT_PARAM_FILEENCODING, "no-such-encoding");
  EXPECT_EQ(VNTaddfpdest(env, ch, bad.f), VNTERR_ENCODING_CONVERSION);
  EXPECT_EQ(msg_print(ch, "caf\xC3\xA9"), 5);
  EXPECT_EQ(good.take(), "caf\xE9");
  EXPECT_EQ(bad.take(), "caf\xC3\xA9");  // stays in the list, gets UTF-8
  EXPECT_EQ(VNTdelfpdest(env, ch, bad.f), 0);

  set_str_param(env, PRM_FUNC_ENCODING, "no-such-encoding");
  Sink s;
  EXPECT_EQ(VNTaddfuncdest(env, ch, &s, Sink::fn), VNTERR_ENCODING_CONVERSION);
  EXPECT_EQ(VNTdelfuncdest(env, ch, &s, Sink::fn), 0);
}

TEST_F(Channels, ConversionFailureDeliversUtf8) {
  TmpFile t;
  ASSERT_EQ(VNTaddfpdest(env, ch, t.f), 0);
  std::string big;
  for (int i = 0; i < 600; ++i) big += "\xC3\xA9";  // needs bigger buffers
  mem_test_fail_at(1);                               // the UTF-16 buffer cannot grow
  msg_print(ch, "%s", big.c_str());
  mem_test_fail_at(0);
  EXPECT_EQ(t.take(), big);
  msg_print(ch, "%s", big.c_str());  // grown on the next message
  EXPECT_EQ(t.take(), std::string(600, '\xE9'));
}

TEST_F(Channels, AddOutOfMemory) {
  TmpFile t;
  for (int k = 1; k <= 3; ++k) {
    mem_test_fail_at(k);
    EXPECT_EQ(VNTaddfpdest(env, ch, t.f), VNTERR_NO_MEMORY) << k;
    mem_test_fail_at(0);
  }
  msg_print(ch, "nothing");
  EXPECT_EQ(t.take(), "");
  EXPECT_EQ(VNTdelfpdest(env, ch, t.f), VNTERR_MSG_NO_FILEPTR);

  mem_test_fail_at(1);
  EXPECT_EQ(VNTaddchannel(env), nullptr);
  mem_test_fail_at(0);
}

TEST_F(Channels, ArgumentAndHandleErrors) {
  Sink s;
  TmpFile t;
  EXPECT_EQ(VNTaddfpdest(env, nullptr, t.f), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTaddfpdest(env, ch, nullptr), VNTERR_MSG_NO_FILEPTR);
  EXPECT_EQ(VNTdelfpdest(env, nullptr, t.f), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTdelfpdest(env, ch, t.f), VNTERR_MSG_NO_FILEPTR);
  EXPECT_EQ(VNTaddfuncdest(env, nullptr, &s, Sink::fn), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTaddfuncdest(env, ch, &s, nullptr), VNTERR_MSG_NO_FUNCTION);
  EXPECT_EQ(VNTdelfuncdest(env, nullptr, &s, Sink::fn), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTdelfuncdest(env, ch, &s, Sink::fn), VNTERR_MSG_NO_FUNCTION);
  EXPECT_EQ(VNTaddfpdest(nullptr, ch, t.f), VNTERR_NO_ENVIRONMENT);
  EXPECT_EQ(VNTdisconnectchannel(env, nullptr), 0);
  EXPECT_EQ(VNTflushchannel(env, nullptr), 0);
  EXPECT_EQ(VNTaddchannel(nullptr), nullptr);

  // The standard channels belong to the environment and cannot be deleted.
  VNTCHANNELptr errch = nullptr;
  ASSERT_EQ(VNTgetchannels(env, nullptr, nullptr, &errch, nullptr), 0);
  EXPECT_EQ(VNTdelchannel(env, &errch), VNTERR_BAD_ARGUMENT);
  EXPECT_NE(errch, nullptr);

  // A deleted channel's handle is refused without touching freed memory.
  ASSERT_EQ(VNTaddfuncdest(env, ch, &s, Sink::fn), 0);
  VNTCHANNELptr stale = ch;
  ASSERT_EQ(VNTdelchannel(env, &ch), 0);
  EXPECT_EQ(ch, nullptr);
  EXPECT_EQ(VNTdelchannel(env, &ch), 0);
  EXPECT_EQ(VNTaddfpdest(env, stale, t.f), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTflushchannel(env, stale), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTdisconnectchannel(env, stale), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTdelchannel(env, &stale), VNTERR_MSG_NO_CHANNEL);
  EXPECT_EQ(VNTmsgstr(stale, "x"), -1);
  EXPECT_TRUE(s.got.empty());

  // Another environment's channel stays with that environment.
  int st;
  VNTENVptr other = VNTopenVANTO(&st);
  VNTCHANNELptr theirs = VNTaddchannel(other);
  EXPECT_EQ(VNTdelchannel(env, &theirs), VNTERR_BAD_ARGUMENT);
  EXPECT_EQ(VNTdelchannel(other, &theirs), 0);
  VNTcloseVANTO(&other);
}

TEST_F(Channels, StdoutDestination) {
  EXPECT_EQ(msg_channel_has_stdout(nullptr), 0);
  EXPECT_EQ(msg_channel_has_stdout(ch), 0);
  ASSERT_EQ(VNTaddfpdest(env, ch, stdout), 0);
  EXPECT_EQ(msg_channel_has_stdout(ch), 1);
  ASSERT_EQ(VNTdelfpdest(env, ch, stdout), 0);
  EXPECT_EQ(msg_channel_has_stdout(ch), 0);
}

}  // namespace
