// BER streams and element framing: identifiers, lengths settled while
// buffered or left indefinite, file and memory streams, headers,
// peeking and skipping, and the refusal of damaged or hostile framing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sav/sav_ber.h"
#include "sav/sav_ber_int.h"
#include "sav/sav_ber_text.h"
#include "sav_testutil.h"

namespace {

// A text element of exactly n octets in all (header included; n not 130).
void put_filler(berwriter *w, int64_t n) {
  // The header grows with the content it announces: 2 octets up to 127, 3 up to 255, 4 beyond. n =
  // 131 gives 3 + 128 and n = 1000 gives 4 + 996. No header yields 130 in all: 2 + 128 needs a
  // longer length form, and 3 + 127 would be written in the short one.
  int64_t hdr = n - 2 < 128 ? 2 : n - 3 < 256 ? 3 : 4;
  ber_put_utf8string(w, std::string(size_t(n - hdr), 'x').c_str());
}

TEST(SavBerTest, LengthsAndIdentifiers) {
  struct Case {
    const char *what;
    int64_t content;  // octets inside [APPLICATION 8]
    // 68 is the application class (40), the constructed bit (20) and tag 8. Up to 127 the length
    // is one octet; above that 80 plus a count comes first, so 1000 = 0x3E8 becomes 82 03 E8.
    const char *head;
  } lengths[] = {
      {"short form", 5, "68 05"},
      {"127", 127, "68 7F"},
      {"128", 128, "68 81 80"},
      {"200", 200, "68 81 C8"},
      {"1000", 1000, "68 82 03 E8"},
  };
  for (const Case &k : lengths) {
    SCOPED_TRACE(k.what);
    std::string hex = ber_octets([&](berwriter *w) {
      int64_t s = 0;
      ASSERT_EQ(ber_begin_constructed(w, BER_APPLICATION, 8, &s), 0);
      put_filler(w, k.content);
      ASSERT_EQ(ber_end_constructed(w, s), 0);
    });
    EXPECT_EQ(hex.substr(0, std::string(k.head).size()), k.head);
    // The prefix check cannot see the tail, so the total is compared too: header octets plus
    // content, with nothing added after it.
    EXPECT_EQ(int64_t(sav_unhex(hex).size()), int64_t(sav_unhex(k.head).size()) + k.content);
  }
  struct Ident {
    const char *what;
    void (*write)(berwriter *);
    const char *octets;
  } idents[] = {
      {"[APPLICATION 8]{3}", [](berwriter *w) {
         int64_t s = 0;
         ber_begin_constructed(w, BER_APPLICATION, 8, &s);
         ber_put_int(w, 3);
         ber_end_constructed(w, s);
       }, "68 03 02 01 03"},
      {"empty constructed", [](berwriter *w) {
         int64_t s = 0;
         ber_begin_constructed(w, BER_APPLICATION, 25, &s);
         ber_end_constructed(w, s);
       }, "79 00"},
      {"universal tag 31", [](berwriter *w) { ber_put_null_tagged(w, BER_UNIVERSAL, 31); }, "1F 1F 00"},
      {"universal tag 200", [](berwriter *w) { ber_put_null_tagged(w, BER_UNIVERSAL, 200); }, "1F 81 48 00"},
      {"constructed application tag 200", [](berwriter *w) {
         int64_t s = 0;
         ber_begin_constructed(w, BER_APPLICATION, 200, &s);
         ber_end_constructed(w, s);
       }, "7F 81 48 00"},
      {"largest tag", [](berwriter *w) { ber_put_null_tagged(w, BER_PRIVATE, UINT32_MAX); }, "DF 8F FF FF FF 7F 00"},
      {"NULL", [](berwriter *w) { ber_put_null(w); }, "05 00"},
      {"nested, settled innermost first", [](berwriter *w) {
         // The filler of 131 octets gives the inner element the length 81 83, so with its header
         // it takes 3 + 131 = 134 = 0x86 octets. That is the outer length, which can be settled
         // only after the inner one.
         int64_t a = 0, b = 0;
         ber_begin_constructed(w, BER_APPLICATION, 1, &a);
         ber_begin_constructed(w, BER_UNIVERSAL, 16, &b);
         put_filler(w, 131);
         ber_end_constructed(w, b);
         ber_end_constructed(w, a);
       }, "61 81 86 30 81 83"},
  };
  for (const Ident &k : idents) {
    SCOPED_TRACE(k.what);
    std::string hex = ber_octets(k.write);
    // A prefix again, because the nested case lists its two headers and not the filler.
    EXPECT_EQ(hex.substr(0, std::string(k.octets).size()), k.octets);
  }
  // Both length forms read back to the same element; tags read back.
  for (const char *form : {"68 03 02 01 03", "68 80 02 01 03 00 00"}) {
    SCOPED_TRACE(form);
    MemReader m{std::string(form)};
    int64_t end = 0;
    int32_t v = 0;
    ASSERT_EQ(ber_enter_constructed(m.r, -1, BER_APPLICATION, 8, &end), 0);
    ASSERT_EQ(ber_get_int(m.r, end, &v), 0);
    EXPECT_EQ(v, 3);
    // After the one INTEGER the definite form stands at its end and gives BER_NO_MORE. In the
    // indefinite form end is -1, so the get meets the end marker 00 00 and refuses it as a wrong
    // kind.
    EXPECT_EQ(ber_get_int(m.r, end, &v), end < 0 ? BER_KIND : BER_NO_MORE);
    // In the indefinite form the refused get has already taken the two marker octets; skipping to
    // the end as well would look for a second marker.
    if (end >= 0) {
      ASSERT_EQ(ber_skip_to_end(m.r, end), 0);
    }
    EXPECT_EQ(m.offset(), int64_t(m.data.size()));
  }
  for (auto [hex, tag] : {std::pair{"1F 1F 00", 31u}, {"1F 81 48 00", 200u}, {"DF 8F FF FF FF 7F 00", UINT32_MAX}}) {
    MemReader m{std::string(hex)};
    int cls = -1;
    uint32_t t = 0;
    ASSERT_EQ(ber_peek_tag(m.r, -1, &cls, &t), 0);
    EXPECT_EQ(t, tag);
    // The class found by the peek is passed on, so a wrongly decoded class makes this get fail.
    EXPECT_EQ(ber_get_null_tagged(m.r, -1, cls, tag), 0);
    EXPECT_EQ(m.offset(), int64_t(m.data.size()));
  }
}

TEST(SavBerTest, LongElementsSwitchToIndefiniteLengths) {
  // An element of more than 8191 octets spans a write-out: it and the
  // element around it keep 80 and end with 00 00; an element opened after
  // the write-out and closed before the next one is definite.
  MemWriter m;
  int64_t outer = 0, big = 0, small = 0;
  ASSERT_EQ(ber_begin_constructed(m.w, BER_APPLICATION, 1, &outer), 0);
  ASSERT_EQ(ber_begin_constructed(m.w, BER_APPLICATION, 4, &big), 0);
  const int n = 3000;
  std::vector<int32_t> values(n);
  // The values run up to 2999 * 7919 = 23,749,081. From i = 1060 on they need four content octets,
  // six in all, so those entries alone exceed 8191 octets.
  for (int i = 0; i < n; ++i) values[i] = i * 7919;
  ASSERT_EQ(ber_put_array_of<int32_t>(m.w, n, values.data()), 0);
  ASSERT_EQ(ber_end_constructed(m.w, big), 0);
  ASSERT_EQ(ber_begin_constructed(m.w, BER_APPLICATION, 5, &small), 0);
  ASSERT_EQ(ber_put_int(m.w, 42), 0);
  ASSERT_EQ(ber_end_constructed(m.w, small), 0);
  ASSERT_EQ(ber_end_constructed(m.w, outer), 0);
  std::vector<unsigned char> out = m.octets();
  ASSERT_GT(out.size(), 8192u);
  // Three headers were open when the buffer was first written out: the outer element, [APPLICATION
  // 4] and the array. Their lengths could no longer be filled in.
  EXPECT_EQ(sav_hex(out.data(), 6), "61 80 64 80 30 80");
  // Read from the left: the markers ending the array and [APPLICATION 4], then the definite
  // [APPLICATION 5] with INTEGER 42, then the marker of the outer element.
  EXPECT_EQ(sav_hex(out.data() + out.size() - 11, 11), "00 00 00 00 65 03 02 01 2A 00 00");
  MemReader r{out};
  int64_t e1 = 0, e4 = 0, e5 = 0;
  std::vector<int32_t> back(n);
  int32_t v = 0;
  ASSERT_EQ(ber_enter_constructed(r.r, -1, BER_APPLICATION, 1, &e1), 0);
  ASSERT_EQ(ber_enter_constructed(r.r, e1, BER_APPLICATION, 4, &e4), 0);
  ASSERT_EQ(ber_get_array_of<int32_t>(r.r, e4, n, back.data()), 0);
  EXPECT_EQ(back, values);
  // Takes the end marker of [APPLICATION 4]; without this step the next enter would meet the
  // marker in place of [APPLICATION 5].
  ASSERT_EQ(ber_skip_to_end(r.r, e4), 0);
  ASSERT_EQ(ber_enter_constructed(r.r, e1, BER_APPLICATION, 5, &e5), 0);
  ASSERT_EQ(ber_get_int(r.r, e5, &v), 0);
  EXPECT_EQ(v, 42);
  ASSERT_EQ(ber_skip_to_end(r.r, e5), 0);
  ASSERT_EQ(ber_skip_to_end(r.r, e1), 0);
  EXPECT_EQ(r.offset(), int64_t(out.size()));
}

TEST(SavBerTest, FileAndMemoryStreamsAgree) {
  // One body for both kinds of stream, so the results can be compared octet by octet. The
  // 20,000-character text is longer than one write-out.
  auto body = [](berwriter *w) {
    int64_t s = 0;
    ber_begin_constructed(w, BER_APPLICATION, 1, &s);
    for (int i = 0; i < 5000; ++i) ber_put_int(w, i);
    ber_put_utf8string(w, std::string(20000, 'q').c_str());
    ber_end_constructed(w, s);
  };
  MemWriter mem;
  body(mem.w);
  std::vector<unsigned char> want = mem.octets();
  const std::string p = ::testing::TempDir() + "/ber_file.bin";
  FILE *f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  berwriter *w = ber_writer_open_file(f);
  ASSERT_NE(w, nullptr);
  body(w);
  ASSERT_EQ(ber_writer_close(w), 0);  // flushes; the FILE stays open
  EXPECT_EQ(std::fclose(f), 0);
  // Takes the reader over and closes it. The FILE under a file reader stays with the test, which
  // closes it afterwards.
  auto check = [&](berreader *r) {
    ASSERT_NE(r, nullptr);
    int64_t e = 0;
    ASSERT_EQ(ber_enter_constructed(r, -1, BER_APPLICATION, 1, &e), 0);
    for (int i = 0; i < 5000; ++i) {
      int32_t v = -1;
      ASSERT_EQ(ber_get_int(r, e, &v), 0);
      ASSERT_EQ(v, i);
    }
    std::string text(20001, '\0');
    ASSERT_EQ(ber_get_utf8string(r, e, text.size(), text.data()), 0);
    EXPECT_EQ(text.substr(0, 20000), std::string(20000, 'q'));
    EXPECT_EQ(ber_skip_to_end(r, e), 0);
    EXPECT_EQ(ber_reader_offset(r), int64_t(want.size()));
    EXPECT_EQ(ber_reader_close(r), 0);
  };
  f = std::fopen(p.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // One octet more than expected, so that a file that is too long shows up in the count from
  // fread.
  std::vector<unsigned char> got(want.size() + 1);
  EXPECT_EQ(std::fread(got.data(), 1, got.size(), f), want.size());
  got.resize(want.size());
  EXPECT_TRUE(got == want);
  // The fread above left the position at the end, and the reader starts where the FILE stands.
  std::rewind(f);
  check(ber_reader_open_file(f));
  std::fclose(f);
  check(ber_reader_open_memory(want.data(), int64_t(want.size())));
  EXPECT_EQ(ber_reader_open_file(nullptr), nullptr);
  EXPECT_EQ(ber_writer_open_memory(nullptr, 10), nullptr);
}

TEST(SavBerTest, FullSinksFailWithStatus6) {
  // Small block: the failure shows at the close; a large stream fails in
  // the element whose write-out does not fit.
  std::vector<unsigned char> block(4);
  berwriter *w = ber_writer_open_memory(block.data(), 4);
  // 1000 is written as 02 02 03 E8, so the first put fills the block exactly and the second has no
  // room. Both still return 0, because their octets are only buffered.
  EXPECT_EQ(ber_put_int(w, 1000), 0);
  EXPECT_EQ(ber_put_int(w, 1000), 0);
  EXPECT_EQ(ber_writer_close(w), BER_IO);
  std::vector<unsigned char> big(5000);
  w = ber_writer_open_memory(big.data(), 5000);
  int st = 0, i = 0;
  for (; i < 10000 && !st; ++i) st = ber_put_int(w, i);
  EXPECT_EQ(st, BER_IO);
  // The first 1000 values take 128 * 3 + 872 * 4 = 3872 octets and fit, so an earlier failure
  // would be wrong. The close then reports the failure once more.
  EXPECT_GT(i, 1000);
  EXPECT_EQ(ber_writer_close(w), BER_IO);
}

TEST(SavBerTest, ReadingHeadersPeekingAndSkipping) {
  struct Case {
    const char *what;
    const char *octets;
    int status;
  } truncated[] = {
      {"no octet after the identifier", "02", BER_END},
      {"inside a long tag", "7F 81", BER_END},
      {"inside the length octets", "04 82 01", BER_END},
      {"inside the contents", "04 05 01 02", BER_END},
      {"inside a nested indefinite element", "61 80 62 80 02 01", BER_END},
      {"tag beyond 32 bits", "1F 90 80 80 80 00 00", BER_KIND},
      {"nine length octets", "04 89 00 00 00 00 00 00 00 00 01", BER_KIND},
      {"length beyond INT64_MAX", "04 88 80 00 00 00 00 00 00 00", BER_KIND},
      {"primitive of indefinite length", "04 80 01 00 00", BER_KIND},
  };
  // Octets that run out give BER_END, also inside nested elements. A header that is complete but
  // too large to represent, or not allowed, gives BER_KIND.
  for (const Case &k : truncated) {
    SCOPED_TRACE(k.what);
    MemReader m{std::string(k.octets)};
    EXPECT_EQ(ber_skip_element(m.r, -1), k.status);
  }
  // Entering a primitive element as constructed.
  {
    MemReader m{std::string("48 01 03")};
    int64_t e = 0;
    EXPECT_EQ(ber_enter_constructed(m.r, -1, BER_APPLICATION, 8, &e), BER_KIND);
    // The two header octets are consumed before the kind is refused, so the same element cannot be
    // tried again.
    EXPECT_EQ(m.offset(), 2);
  }
  // Nested indefinite elements are skipped whole; the INTEGER after them is
  // read.
  {
    // The run of four zero octets closes 64 and then 63; the 00 00 after the 04 element closes 61.
    // A skip that stopped at the first marker would not arrive at the INTEGER 7.
    MemReader m{std::string("61 80 62 80 02 01 01 00 00 63 80 64 80 00 00 00 00 04 01 AA 00 00 02 01 07")};
    int32_t v = 0;
    EXPECT_EQ(ber_skip_element(m.r, -1), 0);
    EXPECT_EQ(ber_get_int(m.r, -1, &v), 0);
    EXPECT_EQ(v, 7);
  }
  // Indefinite nesting beyond the cap is refused, not followed.
  {
    // The 100 levels are all closed properly, so depth is the one reason to refuse them.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "61 80 ";
    for (int i = 0; i < 100; ++i) deep += "00 00 ";
    MemReader m{deep};
    EXPECT_EQ(ber_skip_element(m.r, -1), BER_KIND);
  }
  // Peeking: the end of a definite element and end-of-contents read as class
  // 0, tag 0; peeking consumes nothing; reading at the end gives 2.
  {
    MemReader m{std::string("61 03 02 01 05 62 80 00 00")};
    int64_t e = 0, len = 0;
    int cls = -1;
    uint32_t tag = 99;
    int32_t v = 0;
    ASSERT_EQ(ber_peek_length(m.r, -1, &len), 0);
    EXPECT_EQ(len, 3);
    ASSERT_EQ(ber_enter_constructed(m.r, -1, BER_APPLICATION, 1, &e), 0);
    ASSERT_EQ(ber_peek_tag(m.r, e, &cls, &tag), 0);
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(tag, 2u);
    ASSERT_EQ(ber_get_int(m.r, e, &v), 0);
    ASSERT_EQ(ber_peek_tag(m.r, e, &cls, &tag), 0);
    EXPECT_EQ(cls + int(tag), 0);
    // Reads refused at the end of an element must leave the offset alone, so that the caller can
    // go on behind it.
    int64_t at = m.offset();
    EXPECT_EQ(ber_get_int(m.r, e, &v), BER_NO_MORE);
    EXPECT_EQ(ber_peek_length(m.r, e, &len), BER_NO_MORE);
    EXPECT_EQ(m.offset(), at);
    ASSERT_EQ(ber_enter_constructed(m.r, -1, BER_APPLICATION, 2, &e), 0);
    // -1 is the end of an indefinite element as well as the value for no enclosing element.
    EXPECT_EQ(e, -1);
    // Set back to 99 so that a peek that stores nothing cannot pass on the zero left from before.
    tag = 99;
    ASSERT_EQ(ber_peek_tag(m.r, e, &cls, &tag), 0);
    EXPECT_EQ(cls + int(tag), 0);
    EXPECT_EQ(ber_skip_element(m.r, -1), BER_NO_MORE);  // the end-of-contents marker
  }
  // An element reaching beyond the data, and an inner element reaching
  // beyond its container.
  {
    MemReader m{std::string("61 83 FF FF FF 02 01 05")};
    // The header announces 0xFFFFFF octets and three are there.
    EXPECT_EQ(ber_skip_element(m.r, -1), BER_END);
    // The container ends at offset 4, but the inner element announces five octets and runs to 9.
    // Skipping it succeeds; the overrun is found by ber_skip_to_end, which is already past the end
    // it was given.
    MemReader n{std::string("61 02 04 05 01 02 03 04 05")};
    int64_t e = 0;
    ASSERT_EQ(ber_enter_constructed(n.r, -1, BER_APPLICATION, 1, &e), 0);
    EXPECT_EQ(ber_skip_element(n.r, e), 0);
    EXPECT_EQ(ber_skip_to_end(n.r, e), BER_KIND);
  }
}

}  // namespace
