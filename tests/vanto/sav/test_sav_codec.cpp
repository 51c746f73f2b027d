// The SAV element layer: texts, arrays and composite items with their
// octets and conventions, the element stack and the extra-data flag, the
// status map, counts checked against the data, name lists and name sets,
// and SAV files by name (plain and compressed, the reader switch).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "sav/sav_ber.h"
#include "sav/sav_codec.h"
#include "sav_testutil.h"
#include "vanto/vanto.h"

namespace {

// Each case pins the exact octets, so a round trip that is wrong in the same way on both sides
// still fails here. Composite items carry an application-class constructed tag, 0x60 plus the
// number: 78 is [APPLICATION 24], 68 is 8 and 6A is 10.
TEST(SavCodecTest, TextsAndEmptyItems) {
  // The count tells null from empty: a null text is the INTEGER -1 with nothing after it, an empty
  // one is 0 followed by an empty SEQUENCE. Characters are separate UTF8String elements, so "ab"
  // takes 3 octets of count plus 8 of SEQUENCE, 0B in all. Absent vectors and lists replace the
  // caller's count (3 or 2 here) with -1 but still write their empty SEQUENCEs.
  struct Case {
    const char *what;
    void (*write)(savcodec *);
    const char *octets;
  } cases[] = {
      {"null text", [](savcodec *c) { sav_write_string(c, nullptr); }, "78 03 02 01 FF"},
      {"empty text", [](savcodec *c) { sav_write_string(c, ""); }, "78 05 02 01 00 30 00"},
      {"two octets", [](savcodec *c) { sav_write_string(c, "ab"); }, "78 0B 02 01 02 30 06 0C 01 61 0C 01 62"},
      {"absent sparse vector", [](savcodec *c) { sav_write_sparse_vector(c, 3, nullptr, nullptr); },
       "68 07 02 01 FF 30 00 30 00"},
      {"absent int lists", [](savcodec *c) { sav_write_int_lists(c, 2, nullptr, 0, nullptr); },
       "6A 0A 02 01 FF 30 00 02 01 FF 30 00"},
      {"empty arrays", [](savcodec *c) {
         // The last argument of the array writers picks the tag: -1 gives a plain SEQUENCE (30),
         // 16 gives [APPLICATION 16] (70). A count of -1 writes the same empty array as 0.
         sav_write_int_array(c, 0, nullptr);
         sav_write_double_array(c, 0, nullptr, 16);
         sav_write_char_array(c, -1, nullptr, -1);
       }, "30 00 70 00 30 00"},
      {"typed values", [](savcodec *c) {
         // Any nonzero bool is written as FF. Unsigned values with the top bit set get a leading
         // 00 octet, since an INTEGER is signed: 65535 becomes 00 FF FF. The REAL -2.5 is sign and
         // base in C0, exponent FF (-1) and mantissa 5, that is -5 * 2^-1.
         sav_write_bool(c, 5);
         sav_write_ushort(c, 65535);
         sav_write_ulong(c, UINT64_MAX);
         sav_write_double(c, -2.5);
         sav_write_char(c, 'S');
       }, "01 01 FF 02 03 00 FF FF 02 09 00 FF FF FF FF FF FF FF FF 09 03 C0 FF 05 0C 01 53"},
      {"row block", [](savcodec *c) {
         // One start per row is written, with no closing entry; the end of the last row follows
         // from the nonzero count. The REAL 0.0 has no content octets at all (09 00), while 1.0 is
         // 80 00 01.
         const int64_t beg[] = {0};
         const int32_t ind[] = {1};
         const double val[] = {1.0}, rhs[] = {0.0};
         sav_write_row_block(c, 1, 1, beg, ind, val, "L", rhs);
       }, "6B 20 02 01 01 02 01 01 30 03 02 01 00 30 03 02 01 01 30 05 09 03 80 00 01 30 03 0C 01 4C 30 02 09 00"},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    MemCodec m;
    k.write(&m.c);
    EXPECT_EQ(m.finish(), k.octets);
  }
  MemCodec m;
  savcodec *c = m.read("78 03 02 01 FF 78 05 02 01 00 30 00 78 0B 02 01 02 30 06 0C 01 61 0C 01 62");
  // A pointer that is neither null nor valid shows that reading a null text stores null itself and
  // does not leave the variable as it was.
  char *t = reinterpret_cast<char *>(1);
  ASSERT_EQ(sav_read_string(c, &t), 0);
  EXPECT_EQ(t, nullptr);
  ASSERT_EQ(sav_read_string(c, &t), 0);
  EXPECT_STREQ(t, "");
  mem_free(&t);
  ASSERT_EQ(sav_read_string(c, &t), 0);
  EXPECT_STREQ(t, "ab");
  mem_free(&t);
  EXPECT_EQ(c->extra, 0);
  // A text that claims more characters than follow.
  c = m.read("78 06 02 01 05 30 01 0C");
  EXPECT_EQ(sav_read_string(c, &t), SAV_ERR_DATA);
  EXPECT_EQ(t, nullptr);
}

// The items are read back in the order they were written, since the format is a stream and each
// reader expects its own tag next. The arrays that the readers return belong to the caller and are
// released with mem_free.
TEST(SavCodecTest, CompositeItemsRoundTrip) {
  const int32_t idx[] = {4, 0, 7};
  const double val[] = {1.5, -0.0, 1e300};
  const int32_t rows[] = {0, 1}, cols[] = {1, 1};
  const double qv[] = {2, -3};
  const int64_t beg[] = {0, 2};
  const int32_t ind[] = {0, 3, 5};
  const double coef[] = {1, 2, 3}, rhs[] = {4, 5};
  MemCodec m;
  savcodec *c = &m.c;
  ASSERT_EQ(sav_begin_element(c, SAV_TAG_FILE), 0);
  ASSERT_EQ(sav_write_sparse_vector(c, 3, idx, val), 0);
  // A missing array makes the whole vector absent, even though the indices are given: the count
  // goes out as -1.
  ASSERT_EQ(sav_write_sparse_vector(c, 3, idx, nullptr), 0);
  ASSERT_EQ(sav_write_triplets(c, 2, rows, cols, qv), 0);
  // The same rule holds for triplets: one null array out of three is enough to drop all the
  // entries.
  ASSERT_EQ(sav_write_triplets(c, 2, rows, nullptr, qv), 0);
  ASSERT_EQ(sav_write_int_lists(c, 3, idx, 2, rows), 0);
  ASSERT_EQ(sav_write_row_block(c, 2, 3, beg, ind, coef, "GE", rhs), 0);
  ASSERT_EQ(sav_end_element(c, SAV_TAG_FILE), 0);
  m.finish();
  c = m.read();
  ASSERT_EQ(sav_read_begin_element(c, SAV_TAG_FILE), 0);
  // The odd starting counts (-7 here and for nt below) cannot be mistaken for a result, so a
  // reader that forgets to set its count is noticed.
  int32_t n = -7, *pi = nullptr, *pj = nullptr;
  double *pv = nullptr;
  ASSERT_EQ(sav_read_sparse_vector(c, &n, &pi, &pv), 0);
  ASSERT_EQ(n, 3);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(pi[k], idx[k]);
  EXPECT_EQ(pv[2], 1e300);
  // The sign is tested on its own because -0.0 == 0.0 holds, and a plain comparison would pass if
  // the sign were lost.
  EXPECT_TRUE(std::signbit(pv[1]));
  mem_free(&pi);
  mem_free(&pv);
  ASSERT_EQ(sav_read_sparse_vector(c, &n, &pi, &pv), 0);
  EXPECT_EQ(n, 0);  // written with -1: no entries, not -1
  EXPECT_EQ(pi, nullptr);
  EXPECT_EQ(pv, nullptr);
  int64_t nt = -7;
  ASSERT_EQ(sav_read_triplets(c, &nt, &pi, &pj, &pv), 0);
  ASSERT_EQ(nt, 2);
  EXPECT_EQ(pj[0], 1);
  EXPECT_EQ(pv[1], -3);
  mem_free(&pi);
  mem_free(&pj);
  mem_free(&pv);
  ASSERT_EQ(sav_read_triplets(c, &nt, &pi, &pj, &pv), 0);
  EXPECT_EQ(nt, 0);
  EXPECT_EQ(pi, nullptr);
  int32_t m1 = 0, m2 = 0, *l1 = nullptr, *l2 = nullptr;
  ASSERT_EQ(sav_read_int_lists(c, &m1, &l1, &m2, &l2), 0);
  ASSERT_EQ(m1, 3);
  ASSERT_EQ(m2, 2);
  EXPECT_EQ(l1[2], 7);
  EXPECT_EQ(l2[1], 1);
  mem_free(&l1);
  mem_free(&l2);
  int32_t nr = 0;
  int64_t nz = 0, *pb = nullptr;
  char *ps = nullptr;
  double *pc = nullptr, *pr = nullptr;
  ASSERT_EQ(sav_read_row_block(c, &nr, &nz, &pb, &pi, &pc, &ps, &pr), 0);
  ASSERT_EQ(nr, 2);
  ASSERT_EQ(nz, 3);
  EXPECT_EQ(pb[1], 2);
  EXPECT_EQ(pi[2], 5);
  EXPECT_EQ(pc[2], 3);
  // The senses are an array of one character per row, so the length is given here and no
  // terminator is relied on.
  EXPECT_EQ(std::string(ps, 2), "GE");
  EXPECT_EQ(pr[1], 5);
  for (void *p : {(void *)pb, (void *)pi, (void *)pc, (void *)ps, (void *)pr}) mem_free(&p);
  ASSERT_EQ(sav_read_end_element(c, SAV_TAG_FILE), 0);
  EXPECT_EQ(c->extra, 0);
}

// Two failures are kept apart: SAV_ERR_VALUE for a well-formed INTEGER that does not fit the
// target, SAV_ERR_DATA for wrong kinds, data that ends early and impossible counts.
TEST(SavCodecTest, StatusesAndCountsCheckedAgainstTheData) {
  struct Case {
    const char *what;
    const char *octets;
    int (*read)(savcodec *);
    int status;
  } cases[] = {
      {"INTEGER too wide", "02 05 01 00 00 00 00", [](savcodec *c) {
         // The five content octets 01 00 00 00 00 are 2^32, one bit more than an int32_t can hold.
         int32_t v;
         return sav_read_int(c, &v);
       }, SAV_ERR_VALUE},
      {"an element of another kind", "0C 01 41", [](savcodec *c) {
         int32_t v;
         return sav_read_int(c, &v);
       }, SAV_ERR_DATA},
      {"data ends", "02 02 01", [](savcodec *c) {
         int32_t v;
         return sav_read_int(c, &v);
       }, SAV_ERR_DATA},
      {"short array", "30 03 02 01 01", [](savcodec *c) {
         // The SEQUENCE holds one INTEGER and two are asked for; a short array is an error and is
         // not filled up.
         int32_t v[2];
         return sav_read_int_array(c, 2, v);
       }, SAV_ERR_DATA},
      {"REAL beyond float range into a double array is fine", "30 05 09 03 80 7F 01", [](savcodec *c) {
         double v[1];
         return sav_read_double_array(c, 1, v, -1);
       }, 0},
      {"a negative row count", "6B 06 02 01 FF 02 01 00", [](savcodec *c) {
         // FF in one octet is -1. Row and nonzero counts must not be negative; unlike the -1 of a
         // sparse vector, it does not mean absent here.
         int32_t r;
         int64_t n, *b;
         int32_t *i;
         double *v, *h;
         char *s;
         return sav_read_row_block(c, &r, &n, &b, &i, &v, &s, &h);
       }, SAV_ERR_DATA},
      {"a negative nonzero count", "6B 06 02 01 00 02 01 FF", [](savcodec *c) {
         int32_t r;
         int64_t n, *b;
         int32_t *i;
         double *v, *h;
         char *s;
         return sav_read_row_block(c, &r, &n, &b, &i, &v, &s, &h);
       }, SAV_ERR_DATA},
      {"a list count beyond the data", "6A 0D 02 04 40 00 00 00 30 80 02 01 01 00 00", [](savcodec *c) {
         // The count is 2^30, and the list has an indefinite length (30 80), so there is no stated
         // size to hold the count against. It must still be refused.
         int32_t n, m, *a, *b;
         return sav_read_int_lists(c, &n, &a, &m, &b);
       }, SAV_ERR_DATA},
      {"a text length beyond the data", "78 08 02 04 7F FF FF FF 30 00", [](savcodec *c) {
         // The count 7F FF FF FF is the largest int32_t, where adding one for a terminator in 32
         // bits would overflow. The SEQUENCE behind it is empty.
         char *t;
         return sav_read_string(c, &t);
       }, SAV_ERR_DATA},
      {"a sparse count beyond the data", "68 09 02 03 7F FF FF 30 00 30 00", [](savcodec *c) {
         int32_t n, *i;
         double *v;
         return sav_read_sparse_vector(c, &n, &i, &v);
       }, SAV_ERR_DATA},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.what);
    MemCodec m;
    EXPECT_EQ(k.read(m.read(k.octets)), k.status);
  }
  // Writing into a full block: 1561.
  MemCodec full(64);
  // Each 0.25 takes five octets (09 03 80 FE 01, that is 1 * 2^-2), so 5000 of them need 25000 and
  // cannot fit the small block.
  std::vector<double> many(5000, 0.25);
  EXPECT_EQ(sav_write_double_array(&full.c, 5000, many.data(), -1), SAV_ERR_DATA);
  // The element stack holds 128 open elements.
  MemCodec deep;
  // The elements are nested and never ended, so each call takes one more place on the stack. The
  // last place can still be used, and the call after it is refused.
  for (int i = 0; i < SAV_STACK_SIZE; ++i) ASSERT_EQ(sav_begin_element(&deep.c, 5), 0);
  EXPECT_EQ(sav_begin_element(&deep.c, 5), SAV_ERR_DATA);
}

// Covers how the reader moves between elements: peeking looks at the next one alone, ending an
// element skips what is left in it, and a tag must match in class as well as number.
TEST(SavCodecTest, ElementStackPeeksAndExtraData) {
  MemCodec m;
  savcodec *c = m.read(
      "61 80"                 // file element, indefinite
      " 64 06 02 01 01 02 01 02"  // [4] holding two INTEGERs
      " 65 00 A6 00 E6 00 30 00"  // [5], [CONTEXT 6], [PRIVATE 6], SEQUENCE
      " 00 00");
  int yes = -1;
  ASSERT_EQ(sav_read_begin_element(c, SAV_TAG_FILE), 0);
  ASSERT_EQ(sav_next_tag_is(c, 5, &yes), 0);
  EXPECT_EQ(yes, 0);  // [5] follows later, not next
  ASSERT_EQ(sav_next_tag_is(c, 4, &yes), 0);
  EXPECT_EQ(yes, 1);
  ASSERT_EQ(sav_read_begin_element(c, 4), 0);
  int32_t v = 0;
  ASSERT_EQ(sav_read_int(c, &v), 0);
  ASSERT_EQ(sav_read_end_element(c, 4), 0);  // one INTEGER left: skipped, flagged
  EXPECT_EQ(c->extra, 1);
  // The flag stays set until the caller clears it. Without this reset the check after [5] could
  // not tell new extra data from the INTEGER skipped in [4].
  c->extra = 0;
  ASSERT_EQ(sav_read_begin_element(c, 5), 0);
  ASSERT_EQ(sav_read_end_element(c, 5), 0);  // nothing left
  EXPECT_EQ(c->extra, 0);
  ASSERT_EQ(sav_next_tag_is(c, 6, &yes), 0);
  EXPECT_EQ(yes, 0);  // context class
  // A6 has the right number but the context class, so beginning element 6 fails just as the peek
  // said no.
  EXPECT_EQ(sav_read_begin_element(c, 6), SAV_ERR_DATA);
  c = m.read("61 80 E6 00 30 00 00 00");
  ASSERT_EQ(sav_read_begin_element(c, SAV_TAG_FILE), 0);
  ASSERT_EQ(sav_next_tag_is(c, 6, &yes), 0);
  EXPECT_EQ(yes, 0);  // private class
  // Ending the file element passes over both unread elements, E6 00 and 30 00, up to the closing
  // 00 00, and that sets the flag.
  ASSERT_EQ(sav_read_end_element(c, SAV_TAG_FILE), 0);
  EXPECT_EQ(c->extra, 1);
  // At the end of a definite element nothing follows; a missing element is
  // not looked for beyond it.
  c = m.read("61 03 02 01 01 64 00");
  // The length 3 covers just the INTEGER 1. The 64 00 behind it has the very tag asked for below,
  // but lies outside the open element.
  ASSERT_EQ(sav_read_begin_element(c, SAV_TAG_FILE), 0);
  ASSERT_EQ(sav_read_int(c, &v), 0);
  ASSERT_EQ(sav_next_tag_is(c, 4, &yes), 0);
  EXPECT_EQ(yes, 0);
  EXPECT_EQ(sav_read_begin_element(c, 4), SAV_ERR_DATA);
  // Arrays of count 0 leave the destination alone and skip what is there.
  c = m.read("30 00 30 03 02 01 05 70 03 09 01 40");
  int32_t keep[1] = {17};
  double dkeep[1] = {2.5};
  // The first call takes the empty SEQUENCE and the second one steps over the INTEGER 5 without
  // storing it, which leaves the [APPLICATION 16] array next for the double reader.
  ASSERT_EQ(sav_read_int_array(c, 0, keep), 0);
  ASSERT_EQ(sav_read_int_array(c, 0, keep), 0);
  ASSERT_EQ(sav_read_double_array(c, 0, dkeep, 16), 0);
  EXPECT_EQ(keep[0], 17);
  EXPECT_EQ(dkeep[0], 2.5);
}

// The callback is run once per entry with its index and the caller's pointer, and a sequence
// reader may ask for fewer entries than were written, but not for more.
TEST(SavCodecTest, SequencesWithCallbacks) {
  MemCodec m;
  // Entry i becomes 10 * i, so four entries give 0, 10, 20 and 30: twelve octets, length 0C. The
  // 99 written afterwards marks the place just behind the SEQUENCE.
  auto put = [](savcodec *c, int64_t i, void *) { return sav_write_int(c, int32_t(i * 10)); };
  ASSERT_EQ(sav_write_sequence(&m.c, 4, put, nullptr), 0);
  ASSERT_EQ(sav_write_int(&m.c, 99), 0);
  EXPECT_EQ(m.finish(), "30 0C 02 01 00 02 01 0A 02 01 14 02 01 1E 02 01 63");
  savcodec *c = m.read();
  std::vector<int32_t> got;
  auto get = [](savcodec *c, int64_t, void *u) {
    int32_t v = 0;
    int st = sav_read_int(c, &v);
    static_cast<std::vector<int32_t> *>(u)->push_back(v);
    return st;
  };
  ASSERT_EQ(sav_read_sequence(c, 2, get, &got), 0);  // the rest skipped, not flagged
  EXPECT_EQ(got, (std::vector<int32_t>{0, 10}));
  EXPECT_EQ(c->extra, 0);
  int32_t v = 0;
  // Getting 99 proves that the unread 20 and 30 were skipped and that reading goes on behind the
  // SEQUENCE.
  ASSERT_EQ(sav_read_int(c, &v), 0);
  EXPECT_EQ(v, 99);
  c = m.read("30 03 02 01 00");
  got.clear();
  EXPECT_EQ(sav_read_sequence(c, 2, get, &got), SAV_ERR_DATA);  // the entries stay inside the SEQUENCE
}

TEST(SavCodecTest, NameListsAndNameSets) {
  const char *names[] = {"x1", "", "c\xC3\xA9", "long name with blanks"};
  int64_t bytes = 0;
  // The store size counts a terminator per name and octets, not characters: 3 + 1 + 4 + 22 = 30,
  // where the accented name takes three octets plus its terminator.
  for (const char *n : names) bytes += int64_t(std::strlen(n)) + 1;
  int st = 0;
  nameset *set = util_names_create(4, 64, 'R', 0, &st);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(util_names_add(set, 3, names, nullptr), 0);
  util_names_set_count_step(set, 7);
  util_names_set_byte_step(set, 99);
  nameset *empty = util_names_create(1, 1, 'C', 0, &st);
  ASSERT_EQ(st, 0);
  MemCodec m;
  ASSERT_EQ(util_names_write_list(&m.c, 4, names, bytes, 23), 0);
  // A tag of -1 stands for the default, [APPLICATION 19], which is why the loop below reads this
  // second list with 19.
  ASSERT_EQ(util_names_write_list(&m.c, 4, names, bytes, -1), 0);
  ASSERT_EQ(util_names_write_sav(&m.c, set), 0);
  ASSERT_EQ(util_names_write_sav(&m.c, empty), 0);
  // "x1" and the empty name need 4 bytes with their terminators, but 3 is stated. The writer
  // passes the number on unchecked; the reader finds the mismatch at the end of this test.
  ASSERT_EQ(util_names_write_list(&m.c, 2, names, 3, 22), 0);  // a store too small for the names
  std::string hex = m.finish();
  // 77 is [APPLICATION 23]. Its 2A (42) octets are two INTEGERs of 3 each and a SEQUENCE of 36.
  EXPECT_EQ(hex.substr(0, 8), "77 2A 02");
  // This is the empty set: an [APPLICATION 20] element with three INTEGERs (1000, 6000, 1), the
  // letter C, and an empty name list under tag 19.
  EXPECT_NE(hex.find("74 18 02 02 03 E8 02 02 17 70 02 01 01 0C 01 43 73 08 02 01 00 02 01 00 30 00"), std::string::npos)
      << hex;
  savcodec *c = m.read();
  for (int tag : {23, 19}) {
    int32_t n = 0;
    char **ptrs = nullptr;
    char *block = nullptr;
    int64_t b = 0;
    ASSERT_EQ(util_names_read_list(c, &n, &ptrs, &b, &block, tag), 0);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(b, bytes);
    for (int k = 0; k < 4; ++k) EXPECT_STREQ(ptrs[k], names[k]);
    mem_free(&ptrs);
    mem_free(&block);
  }
  nameset *back = nullptr;
  ASSERT_EQ(util_names_read_sav(c, &back), 0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(util_names_count(back), 3);
  // A set may hold a text of its own for a name given as empty, so that entry is compared with
  // what the source set returns.
  for (int k = 0; k < 3; ++k) EXPECT_STREQ(util_names_get(back, k), names[k][0] ? names[k] : util_names_get(set, k));
  EXPECT_EQ(back->compact, 1);
  EXPECT_EQ(back->letter, 'R');
  EXPECT_EQ(util_names_slot_step(back), 7);
  EXPECT_EQ(util_names_byte_step(back), 99);
  EXPECT_EQ(back->growth, set->growth);
  // The index is not stored and not rebuilt on reading. Adding a name below must work from this
  // state.
  EXPECT_EQ(back->index, nullptr);
  nameset *back_empty = nullptr;
  ASSERT_EQ(util_names_read_sav(c, &back_empty), 0);
  EXPECT_EQ(util_names_count(back_empty), 0);
  EXPECT_EQ(back_empty->letter, 'C');
  // A set that can be added to after reading.
  const char *more[] = {"z9"};
  ASSERT_EQ(util_names_add(back, 1, more, nullptr), 0);
  EXPECT_STREQ(util_names_get(back, 3), "z9");
  // A store too small for the names of the list: 1564, nothing returned.
  int32_t n = -1;
  char **ptrs = nullptr;
  char *block = nullptr;
  int64_t b = -1;
  EXPECT_EQ(util_names_read_list(c, &n, &ptrs, &b, &block, 22), SAV_ERR_VALUE);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ptrs, nullptr);
  EXPECT_EQ(block, nullptr);
  util_names_free(&back);
  util_names_free(&back_empty);
  util_names_free(&set);
  util_names_free(&empty);
  // Lists whose counts cannot be in the data.
  for (const char *bad : {"77 09 02 04 10 00 00 00 02 01 00", "77 0D 02 01 01 02 06 10 00 00 00 00 00 30 00"}) {
    SCOPED_TRACE(bad);
    c = m.read(bad);
    EXPECT_EQ(util_names_read_list(c, &n, &ptrs, &b, &block, 23), SAV_ERR_DATA);
    EXPECT_EQ(ptrs, nullptr);
  }
}

// Every test gets its own environment. The variable is unset afterwards so that a value from one
// test cannot change how a later one in the same process reads files.
class SavFileTest : public ::testing::Test {
 protected:
  VNTENVptr env = nullptr;
  std::string dir = ::testing::TempDir();
  void SetUp() override {
    int st = 0;
    env = VNTopenVANTO(&st);
    ASSERT_NE(env, nullptr);
  }
  void TearDown() override {
    VNTcloseVANTO(&env);
    unsetenv("VANTO_SAVFILE_VERSION");
  }
};

// The variable is looked up on every call, so changing it between calls takes effect at once.
// Leading blanks and a plus sign are accepted; a negative number or plain text gives 1, the same
// as when it is unset.
TEST_F(SavFileTest, ReaderSwitch) {
  struct Case {
    const char *value;  // null: unset
    int version;
  } cases[] = {{nullptr, 1}, {"1", 1}, {"  7", 7}, {"+2", 2}, {"0", 0}, {"", 0}, {"-3", 1}, {"1x", 1}, {"x", 1}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.value ? k.value : "(unset)");
    if (k.value) setenv("VANTO_SAVFILE_VERSION", k.value, 1);
    else unsetenv("VANTO_SAVFILE_VERSION");
    EXPECT_EQ(sav_file_version(), k.version);
  }
}

TEST_F(SavFileTest, FilesByNamePlainAndCompressed) {
  std::vector<double> values(5000);
  // Adding 0.5 and scaling by a power of two between 2^-32 and 2^31 is exact in a double, so the
  // values can be compared with == after the trip. For i = 1 the value is 1.5 * 2^-31.
  for (size_t i = 0; i < values.size(); ++i) values[i] = std::ldexp(double(i) + 0.5, int(i % 64) - 32);
  for (const char *name : {"f.sav", "f.sav.gz", "f.sav.bz2", "small.sav"}) {
    SCOPED_TRACE(name);
    bool small = std::string(name) == "small.sav";
    std::string p = dir + "/" + name;
    savcodec c{};
    ASSERT_EQ(sav_open_write(env, p.c_str(), &c), 0);
    ASSERT_EQ(sav_begin_element(&c, SAV_TAG_FILE), 0);
    ASSERT_EQ(sav_write_header(&c), 0);
    ASSERT_EQ(sav_write_double_array(&c, small ? 3 : 5000, values.data(), 16), 0);
    ASSERT_EQ(sav_end_element(&c, SAV_TAG_FILE), 0);
    ASSERT_EQ(sav_close_write(&c), 0);
    EXPECT_EQ(sav_is_sav_file(env, p.c_str()), 1);
    // The compressed files are left out because their first octets on disk belong to the
    // compression, not to the SAV element.
    if (small || std::string(name) == "f.sav") {
      // A small file holds definite lengths only; a large one starts with 61 80.
      FILE *f = std::fopen(p.c_str(), "rb");
      unsigned char head[3];
      ASSERT_EQ(std::fread(head, 1, 3, f), 3u);
      std::fseek(f, 0, SEEK_END);
      long size = std::ftell(f);
      std::fclose(f);
      EXPECT_EQ(head[0], 0x61);
      if (small) {
        // 81 says that one length octet follows, so tag, 81 and length make 3 octets before the
        // content: with 150 octets of content the file is 153 long and the third octet is 150.
        // More than 255 would need another form and fail here.
        EXPECT_EQ(head[1], 0x81);
        EXPECT_EQ(head[2], size - 3);
      } else {
        EXPECT_EQ(head[1], 0x80);
      }
    }
    ASSERT_EQ(sav_open_read(env, p.c_str(), &c), 0);
    ASSERT_EQ(sav_read_begin_element(&c, SAV_TAG_FILE), 0);
    ASSERT_EQ(sav_read_header(&c), 0);
    EXPECT_EQ(c.version, 1);
    std::vector<double> back(values.size());
    int64_t n = small ? 3 : 5000;
    // The tag 16 must be the one given to the writer, or the array is taken for an element of
    // another kind.
    ASSERT_EQ(sav_read_double_array(&c, n, back.data(), 16), 0);
    for (int64_t i = 0; i < n; ++i) ASSERT_EQ(back[i], values[i]);
    ASSERT_EQ(sav_read_end_element(&c, SAV_TAG_FILE), 0);
    EXPECT_EQ(c.extra, 0);
    EXPECT_EQ(sav_close_read(&c), 0);
  }
  // Not SAV files: text, a header with another title, a missing file.
  std::string text = dir + "/t.lp";
  FILE *f = std::fopen(text.c_str(), "w");
  std::fputs("Minimize\n obj: x\nEnd\n", f);
  std::fclose(f);
  EXPECT_EQ(sav_is_sav_file(env, text.c_str()), 0);
  EXPECT_EQ(sav_is_sav_file(env, (dir + "/missing.sav").c_str()), 0);
  EXPECT_EQ(sav_is_sav_file(env, nullptr), 0);
  std::string other = dir + "/o.sav";
  savcodec c{};
  ASSERT_EQ(sav_open_write(env, other.c_str(), &c), 0);
  // The elements are well formed and properly nested, so opening the file and entering its outer
  // element succeed. The refusal comes from sav_read_header and has its own status,
  // VNTERR_NOT_SAV_FILE, not SAV_ERR_DATA.
  sav_begin_element(&c, SAV_TAG_FILE);
  sav_begin_element(&c, SAV_TAG_HEADER);
  sav_write_int(&c, 2);
  sav_write_string(&c, "VANTO binary SAV filE");
  sav_write_string(&c, nullptr);
  sav_end_element(&c, SAV_TAG_HEADER);
  sav_end_element(&c, SAV_TAG_FILE);
  ASSERT_EQ(sav_close_write(&c), 0);
  ASSERT_EQ(sav_open_read(env, other.c_str(), &c), 0);
  ASSERT_EQ(sav_read_begin_element(&c, SAV_TAG_FILE), 0);
  EXPECT_EQ(sav_read_header(&c), VNTERR_NOT_SAV_FILE);
  // A refused header does not close the file; the caller still has to.
  sav_close_read(&c);
  // Opening for writing does not create missing directories. A null name has a status of its own,
  // apart from a file that cannot be opened.
  EXPECT_EQ(sav_open_write(env, (dir + "/no/dir/x.sav").c_str(), &c), VNTERR_FAIL_OPEN_WRITE);
  EXPECT_EQ(sav_open_read(env, nullptr, &c), VNTERR_NO_FILENAME);
}

}  // namespace
