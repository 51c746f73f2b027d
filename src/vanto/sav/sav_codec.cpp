// The SAV element layer: element boundaries on a stack, typed values and
// arrays, texts and the composite items, all mapped to the error codes of
// SAV files.
#include "sav/sav_codec.h"

#include <cstring>

#include "base/mem.h"
#include "sav/sav_ber.h"
#include "sav/sav_ber_int.h"
#include "sav/sav_ber_real.h"
#include "sav/sav_ber_text.h"

namespace {

// End of the innermost open element (-1: indefinite, or none open).
int64_t bound(const savcodec *c) { return c->depth > 0 ? c->stack[c->depth - 1].offset : -1; }

// Absent arrays carry a count of -1. Cast directly, -1 would become 2^64 - 1 entries; here it
// becomes 0, so the array goes out or is expected as an empty element.
uint64_t ucount(int64_t n) { return n > 0 ? uint64_t(n) : 0; }

// Array element identifier: [APPLICATION tag] for tag >= 0, else SEQUENCE.
int array_class(int tag) { return tag >= 0 ? BER_APPLICATION : BER_UNIVERSAL; }
uint32_t array_tag(int tag) { return tag >= 0 ? uint32_t(tag) : BER_TAG_SEQUENCE; }

template <class T> int write_value(savcodec *c, T v) {
  return sav_status(ber_put_integer<T>(c->writer, BER_UNIVERSAL, BER_TAG_INTEGER, v));
}
// bound(c) hands the end of the innermost open element to the BER layer with each read. The type T
// sets the range a value must fit.
template <class T> int read_value(savcodec *c, T *v) {
  return sav_status(ber_get_integer<T>(c->reader, bound(c), BER_UNIVERSAL, BER_TAG_INTEGER, v));
}
template <class T> int write_values(savcodec *c, int64_t n, const T *v) {
  return sav_status(ber_put_array_of<T>(c->writer, ucount(n), v));
}
template <class T> int read_values(savcodec *c, int64_t n, T *v) {
  return sav_status(ber_get_array_of<T>(c->reader, bound(c), ucount(n), v));
}

// A new array for a count n read from the file, with n + extra entries:
// refused (1561) when the n entries, at least min_octets each, cannot follow
// in the data; 1001 when the size overflows or the allocation fails.
template <class T> int alloc_for(const savcodec *c, int64_t n, int64_t min_octets, T **out, int64_t extra = 0) {
  *out = nullptr;
  // Dividing the octets left, rather than multiplying n, keeps the test free of overflow. With 100
  // octets left and 5 per entry, 20 entries pass and 21 are refused. min_octets must be above 0.
  if (n < 0 || n > sav_bytes_left(c) / min_octets) return SAV_ERR_DATA;
  // The extra entries are added after the check because they have no octets in the file, such as
  // the NUL of a text.
  n += extra;
  // Keeps the multiplication below from wrapping. With a 32-bit size_t and 4-octet entries, a
  // count of 2^30 would otherwise come out as 0 octets.
  if (uint64_t(n) > SIZE_MAX / sizeof(T) - 1) return VNTERR_NO_MEMORY;
  *out = static_cast<T *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(T)));
  // A count of 0 still asks for one entry, so null means a failed allocation and never an empty
  // array.
  return *out ? 0 : VNTERR_NO_MEMORY;
}

// Octets of the smallest element of each kind: a REAL, an INTEGER, a
// one-octet UTF8String.
constexpr int64_t kMinReal = 2, kMinInt = 3, kMinChar = 3;

}  // namespace

// ---- element boundaries -------------------------------------------------------------

int sav_begin_element(savcodec *c, int tag) {
  // Both refusals come before anything is written. A negative tag must not reach the cast to
  // uint32_t below, and -1 is the stack's mark for a SEQUENCE being read.
  if (c->depth >= SAV_STACK_SIZE || tag < 0) return SAV_ERR_DATA;
  int64_t start = 0;
  int st = ber_begin_constructed(c->writer, BER_APPLICATION, uint32_t(tag), &start);
  if (st) return sav_status(st);
  // The entry is pushed only once the BER layer has accepted the element, so a failed begin leaves
  // the depth as it was. sav_end_element needs this start offset to close the element.
  c->stack[c->depth].offset = start;
  c->stack[c->depth].tag = tag;
  ++c->depth;
  return 0;
}

// The tag argument is not looked at: the element closed is the one opened last, so begins and ends
// must pair up in strict nesting order.
int sav_end_element(savcodec *c, int) {
  if (c->depth <= 0) return SAV_ERR_DATA;
  // The entry is popped before the close is tried, so it is gone even when the close fails.
  --c->depth;
  return sav_status(ber_end_constructed(c->writer, c->stack[c->depth].offset));
}

int sav_read_begin_element(savcodec *c, int tag) {
  if (c->depth >= SAV_STACK_SIZE || tag < 0) return SAV_ERR_DATA;
  int64_t end = 0;
  // bound(c) is taken before the push and is therefore the end of the enclosing element, inside
  // which the new one is entered.
  int st = ber_enter_constructed(c->reader, bound(c), BER_APPLICATION, uint32_t(tag), &end);
  if (st) return sav_status(st);
  c->stack[c->depth].offset = end;
  c->stack[c->depth].tag = tag;
  ++c->depth;
  return 0;
}

// As in sav_end_element, the tag argument is not compared; the stack alone decides which element
// is left.
int sav_read_end_element(savcodec *c, int) {
  if (c->depth <= 0) return SAV_ERR_DATA;
  --c->depth;
  int64_t end = c->stack[c->depth].offset;
  int cls = 0;
  uint32_t tag = 0;
  // The peek has to come before the skip, which would consume the evidence. Class 0 with tag 0 is
  // taken as nothing left; any other identifier means unread content and sets the flag. The flag
  // is not cleared here, so it stays set across later elements.
  int st = ber_peek_tag(c->reader, end, &cls, &tag);
  if (st) return sav_status(st);
  if (cls != 0 || tag != 0) c->extra = 1;
  return sav_status(ber_skip_to_end(c->reader, end));
}

// The two classes are not told apart: tag 2 matches an INTEGER (universal 2) as well as
// [APPLICATION 2]. A negative tag gives 0, and so does a failed peek, along with its error.
int sav_next_tag_is(savcodec *c, int tag, int *yes) {
  *yes = 0;
  int cls = 0;
  uint32_t t = 0;
  int st = ber_peek_tag(c->reader, bound(c), &cls, &t);
  if (st) return sav_status(st);
  *yes = (cls == BER_UNIVERSAL || cls == BER_APPLICATION) && tag >= 0 && t == uint32_t(tag);
  return 0;
}

// The start offset lives in a local and not on the stack, so an open SEQUENCE costs no depth when
// writing. A count of 0 or less writes an empty SEQUENCE. When a callback fails, the SEQUENCE is
// left unclosed and the output is unfinished.
int sav_write_sequence(savcodec *c, int64_t count, sav_entry_fn fn, void *user) {
  int64_t start = 0;
  int st = sav_status(ber_begin_constructed(c->writer, BER_UNIVERSAL, BER_TAG_SEQUENCE, &start));
  for (int64_t i = 0; i < count && !st; ++i) st = fn(c, i, user);
  return st ? st : sav_status(ber_end_constructed(c->writer, start));
}

int sav_read_sequence(savcodec *c, int64_t count, sav_entry_fn fn, void *user) {
  // Unlike the writer, the reader needs a free stack entry, so a SEQUENCE counts towards the depth
  // limit here.
  if (c->depth >= SAV_STACK_SIZE) return SAV_ERR_DATA;
  int64_t end = 0;
  int st = sav_status(ber_enter_constructed(c->reader, bound(c), BER_UNIVERSAL, BER_TAG_SEQUENCE, &end));
  if (st) return st;
  // The SEQUENCE bounds the entries' reads: it takes a stack entry while
  // open, without being an element of the layouts.
  c->stack[c->depth].offset = end;
  c->stack[c->depth].tag = -1;
  ++c->depth;
  // A callback that succeeds must leave the depth as it found it, because exactly one entry is
  // popped after the loop.
  for (int64_t i = 0; i < count && !st; ++i) st = fn(c, i, user);
  --c->depth;
  // Surplus entries are skipped without setting the extra flag, unlike in sav_read_end_element.
  return st ? st : sav_status(ber_skip_to_end(c->reader, end));
}

// Takes the tightest limit over all open elements, not just the innermost, so an indefinite
// element inherits the limits around it. At offset 100, with an outer end of 160, an indefinite
// inner element and a stream size of 150, the result is 50. Only for reading: when writing, the
// stack holds start offsets and not ends.
int64_t sav_bytes_left(const savcodec *c) {
  int64_t at = ber_reader_offset(c->reader), left = INT64_MAX;
  for (int d = 0; d < c->depth; ++d)
    if (c->stack[d].offset >= 0 && c->stack[d].offset - at < left) left = c->stack[d].offset - at;
  if (c->reader->size >= 0 && c->reader->size - at < left) left = c->reader->size - at;
  // A position at or past a limit gives 0, so alloc_for then refuses any count above 0.
  return left > 0 ? left : 0;
}

// ---- typed values -------------------------------------------------------------------

int sav_write_bool(savcodec *c, int v) { return sav_status(ber_put_int_bool(c->writer, v)); }
int sav_read_bool(savcodec *c, int *v) {
  // Read into a local so that *v keeps its old value when the read fails.
  int32_t x = 0;
  int st = sav_status(ber_get_int_bool(c->reader, bound(c), &x));
  if (!st) *v = x;
  return st;
}
int sav_write_char(savcodec *c, char v) { return sav_status(ber_put_utf8char(c->writer, v)); }
int sav_read_char(savcodec *c, char *v) { return sav_status(ber_get_utf8char(c->reader, bound(c), v)); }
int sav_write_int(savcodec *c, int32_t v) { return write_value(c, v); }
int sav_read_int(savcodec *c, int32_t *v) { return read_value(c, v); }
int sav_write_long(savcodec *c, int64_t v) { return write_value(c, v); }
int sav_read_long(savcodec *c, int64_t *v) { return read_value(c, v); }
int sav_write_size(savcodec *c, int64_t v) { return write_value(c, v); }
int sav_read_long_copy(savcodec *c, int64_t *v) {
  int64_t x = 0;
  int st = read_value(c, &x);
  if (!st) *v = x;
  return st;
}
int sav_write_short(savcodec *c, int16_t v) { return write_value(c, v); }
// The pointer type picks the range: a stored 40000 can be read by sav_read_ushort but gives 1564
// here.
int sav_read_short(savcodec *c, int16_t *v) { return read_value(c, v); }
int sav_write_ushort(savcodec *c, uint16_t v) { return write_value(c, v); }
int sav_read_ushort(savcodec *c, uint16_t *v) { return read_value(c, v); }
int sav_write_uint(savcodec *c, uint32_t v) { return write_value(c, v); }
int sav_read_uint(savcodec *c, uint32_t *v) { return read_value(c, v); }
int sav_write_ulong(savcodec *c, uint64_t v) { return write_value(c, v); }
int sav_read_ulong(savcodec *c, uint64_t *v) { return read_value(c, v); }
int sav_write_double(savcodec *c, double v) { return sav_status(ber_put_double(c->writer, v)); }
int sav_read_double(savcodec *c, double *v) { return sav_status(ber_get_double(c->reader, bound(c), v)); }

// ---- typed arrays -------------------------------------------------------------------

int sav_write_int_array(savcodec *c, int64_t n, const int32_t *v) { return write_values(c, n, v); }
// The caller provides room for n entries. The composite readers also call this with n = 0 and a
// null v, so that the empty element of an absent array is still consumed.
int sav_read_int_array(savcodec *c, int64_t n, int32_t *v) { return read_values(c, n, v); }
int sav_write_long_array(savcodec *c, int64_t n, const int64_t *v) { return write_values(c, n, v); }
int sav_read_long_array(savcodec *c, int64_t n, int64_t *v) { return read_values(c, n, v); }
int sav_write_short_array(savcodec *c, int64_t n, const int16_t *v) { return write_values(c, n, v); }
int sav_read_short_array(savcodec *c, int64_t n, int16_t *v) { return read_values(c, n, v); }
int sav_write_ushort_array(savcodec *c, int64_t n, const uint16_t *v) { return write_values(c, n, v); }
int sav_write_uint_array(savcodec *c, int64_t n, const uint32_t *v) { return write_values(c, n, v); }
int sav_write_ulong_array(savcodec *c, int64_t n, const uint64_t *v) { return write_values(c, n, v); }

// Writer and reader must pass the same tag: 5 gives [APPLICATION 5], -1 a plain SEQUENCE.
int sav_write_double_array(savcodec *c, int64_t n, const double *v, int tag) {
  return sav_status(ber_put_real_array<double>(c->writer, array_class(tag), array_tag(tag), ucount(n), v));
}
int sav_read_double_array(savcodec *c, int64_t n, double *v, int tag) {
  return sav_status(ber_get_real_array<double>(c->reader, bound(c), array_class(tag), array_tag(tag), ucount(n), v));
}
int sav_write_char_array(savcodec *c, int64_t n, const char *v, int tag) {
  return sav_status(ber_put_utf8char_array_tagged(c->writer, array_class(tag), array_tag(tag), ucount(n), v));
}
int sav_read_char_array(savcodec *c, int64_t n, char *v, int tag) {
  return sav_status(ber_get_utf8char_array_tagged(c->reader, bound(c), array_class(tag), array_tag(tag), ucount(n), v));
}

int sav_write_string_array(savcodec *c, int64_t n, const char *const *texts) {
  return sav_status(ber_put_utf8string_array(c->writer, ucount(n), texts));
}
int sav_read_string_array(savcodec *c, int64_t n, char **pointers, int64_t store_size, char *store) {
  return sav_status(ber_get_utf8string_array(c->reader, bound(c), ucount(n), pointers, ucount(store_size), store));
}

// ---- texts --------------------------------------------------------------------------

int sav_write_string(savcodec *c, const char *text) {
  size_t len = text ? std::strlen(text) : 0;
  // The length is stored as a 32-bit int, so a longer text is refused before the element is begun.
  if (len > size_t(INT32_MAX)) return SAV_ERR_VALUE;
  int st = sav_begin_element(c, SAV_TAG_TEXT);
  if (!st) st = sav_write_int(c, text ? int32_t(len) : -1);
  // A null text has no SEQUENCE at all, while an empty text has length 0 and an empty one; this is
  // how the reader tells them apart. The text "ab" becomes INTEGER 2 and a SEQUENCE of 0C 01 61
  // and 0C 01 62.
  if (!st && text) st = sav_write_char_array(c, int64_t(len), text, -1);
  if (!st) st = sav_end_element(c, SAV_TAG_TEXT);
  return st;
}

int sav_read_string(savcodec *c, char **text) {
  *text = nullptr;
  int32_t n = 0;
  int st = sav_read_begin_element(c, SAV_TAG_TEXT);
  if (!st) st = sav_read_int(c, &n);
  if (!st && n >= 0) {
    // Each character takes 3 octets in the file but one in memory: a text of 5 needs 15 octets
    // left and allocates 6, the last for the NUL. A negative length skips this block and leaves
    // *text null.
    st = alloc_for(c, n, kMinChar, text, 1);
    if (!st) st = sav_read_char_array(c, n, *text, -1);
    if (!st) (*text)[n] = '\0';
  }
  if (!st) st = sav_read_end_element(c, SAV_TAG_TEXT);
  if (st) mem_free(text);
  return st;
}

// ---- composite items ----------------------------------------------------------------

int sav_write_sparse_vector(savcodec *c, int32_t count, const int32_t *indices, const double *values) {
  // One null array makes both absent: the count -1 is written and ucount turns it into 0 entries,
  // so the other array is not written either.
  if (!indices || !values) count = -1;
  int st = sav_begin_element(c, 8);
  if (!st) st = sav_write_int(c, count);
  if (!st) st = sav_write_int_array(c, count, indices);
  if (!st) st = sav_write_double_array(c, count, values, -1);
  if (!st) st = sav_end_element(c, 8);
  return st;
}

int sav_read_sparse_vector(savcodec *c, int32_t *count, int32_t **indices, double **values) {
  *count = 0;
  *indices = nullptr;
  *values = nullptr;
  int32_t n = 0;
  int st = sav_read_begin_element(c, 8);
  if (!st) st = sav_read_int(c, &n);
  // The -1 of absent arrays and a count of 0 become the same result for the caller: count 0 and
  // null arrays.
  if (n < 0) n = 0;
  // Both arrays are still ahead, so each entry needs at least 3 + 2 = 5 octets: with 50 left, at
  // most 10 entries pass. This holds only while both allocations come before the first array read.
  if (!st && n > 0) st = alloc_for(c, n, kMinInt + kMinReal, indices);
  if (!st && n > 0) st = alloc_for(c, n, kMinInt + kMinReal, values);
  if (!st) st = sav_read_int_array(c, n, *indices);
  if (!st) st = sav_read_double_array(c, n, *values, -1);
  if (!st) st = sav_read_end_element(c, 8);
  // The pointers were set to null on entry, so both can be handed to the cleanup whichever step
  // failed. *count is still 0 because it is set only at the very end.
  if (st) {
    mem_free(indices);
    mem_free(values);
    return st;
  }
  *count = n;
  return 0;
}

int sav_write_triplets(savcodec *c, int64_t count, const int32_t *rows, const int32_t *cols, const double *values) {
  // Any one null array makes all three absent.
  if (!rows || !cols || !values) count = -1;
  int st = sav_begin_element(c, 9);
  if (!st) st = sav_write_long(c, count);
  if (!st) st = sav_write_int_array(c, count, rows);
  if (!st) st = sav_write_int_array(c, count, cols);
  if (!st) st = sav_write_double_array(c, count, values, -1);
  if (!st) st = sav_end_element(c, 9);
  return st;
}

int sav_read_triplets(savcodec *c, int64_t *count, int32_t **rows, int32_t **cols, double **values) {
  *count = 0;
  *rows = *cols = nullptr;
  *values = nullptr;
  int64_t n = 0;
  int st = sav_read_begin_element(c, 9);
  if (!st) st = sav_read_long(c, &n);
  if (n < 0) n = 0;
  // Two indices and a value per triplet, 3 + 3 + 2 = 8 octets: with 80 left, at most 10 triplets
  // pass.
  constexpr int64_t entry = 2 * kMinInt + kMinReal;
  if (!st && n > 0) st = alloc_for(c, n, entry, rows);
  if (!st && n > 0) st = alloc_for(c, n, entry, cols);
  if (!st && n > 0) st = alloc_for(c, n, entry, values);
  if (!st) st = sav_read_int_array(c, n, *rows);
  if (!st) st = sav_read_int_array(c, n, *cols);
  if (!st) st = sav_read_double_array(c, n, *values, -1);
  if (!st) st = sav_read_end_element(c, 9);
  if (st) {
    mem_free(rows);
    mem_free(cols);
    mem_free(values);
    return st;
  }
  *count = n;
  return 0;
}

int sav_write_int_lists(savcodec *c, int32_t n, const int32_t *first, int32_t m, const int32_t *second) {
  // The two lists are independent: a null one gets its own -1 and the other is still written in
  // full.
  if (!first) n = -1;
  if (!second) m = -1;
  int st = sav_begin_element(c, 10);
  if (!st) st = sav_write_int(c, n);
  if (!st) st = sav_write_int_array(c, n, first);
  if (!st) st = sav_write_int(c, m);
  if (!st) st = sav_write_int_array(c, m, second);
  if (!st) st = sav_end_element(c, 10);
  return st;
}

int sav_read_int_lists(savcodec *c, int32_t *n, int32_t **first, int32_t *m, int32_t **second) {
  *n = *m = 0;
  *first = *second = nullptr;
  int32_t *counts[2] = {n, m};
  int32_t **lists[2] = {first, second};
  int st = sav_read_begin_element(c, 10);
  for (int k = 0; k < 2 && !st; ++k) {
    int32_t len = 0;
    st = sav_read_int(c, &len);
    if (len < 0) len = 0;
    // Only this list's own 3 octets per entry count here, because the second count is read after
    // the first list has been consumed.
    if (!st && len > 0) st = alloc_for(c, len, kMinInt, lists[k]);
    if (!st) st = sav_read_int_array(c, len, *lists[k]);
    if (!st) *counts[k] = len;
  }
  if (!st) st = sav_read_end_element(c, 10);
  // A failure in the second list also discards the first, although it was complete and its count
  // already set; hence the counts are reset too.
  if (st) {
    mem_free(first);
    mem_free(second);
    *n = *m = 0;
  }
  return st;
}

// Absent arrays have no form here: the arrays must hold rows and nz entries. A negative count
// would be written as it is, and sav_read_row_block refuses it.
int sav_write_row_block(savcodec *c, int32_t rows, int64_t nz, const int64_t *begins, const int32_t *indices,
                        const double *values, const char *senses, const double *rhs) {
  int st = sav_begin_element(c, 11);
  if (!st) st = sav_write_int(c, rows);
  if (!st) st = sav_write_long(c, nz);
  if (!st) st = sav_write_long_array(c, rows, begins);
  if (!st) st = sav_write_int_array(c, nz, indices);
  if (!st) st = sav_write_double_array(c, nz, values, -1);
  if (!st) st = sav_write_char_array(c, rows, senses, -1);
  if (!st) st = sav_write_double_array(c, rows, rhs, -1);
  if (!st) st = sav_end_element(c, 11);
  return st;
}

int sav_read_row_block(savcodec *c, int32_t *rows, int64_t *nz, int64_t **begins, int32_t **indices, double **values,
                       char **senses, double **rhs) {
  *rows = 0;
  *nz = 0;
  *begins = nullptr;
  *indices = nullptr;
  *values = nullptr;
  *senses = nullptr;
  *rhs = nullptr;
  int32_t m = 0;
  int64_t n = 0;
  int st = sav_read_begin_element(c, 11);
  if (!st) st = sav_read_int(c, &m);
  if (!st) st = sav_read_long(c, &n);
  if (!st && (m < 0 || n < 0)) st = SAV_ERR_DATA;
  // A row needs a begin, a sense and a right-hand side, 3 + 3 + 2 = 8 octets, and a nonzero an
  // index and a value, 3 + 2 = 5. Each count is checked on its own against all the octets left.
  constexpr int64_t row = kMinInt + kMinChar + kMinReal, entry = kMinInt + kMinReal;
  // These allocations are not skipped for a count of 0, so an empty block returns five non-null
  // arrays that the caller must free, unlike the other composite readers.
  if (!st) st = alloc_for(c, m, row, begins);
  if (!st) st = alloc_for(c, n, entry, indices);
  if (!st) st = alloc_for(c, n, entry, values);
  if (!st) st = alloc_for(c, m, row, senses);
  if (!st) st = alloc_for(c, m, row, rhs);
  // The reads must follow the writer's order, since elements of the same kind carry no mark of
  // which array they are.
  if (!st) st = sav_read_long_array(c, m, *begins);
  if (!st) st = sav_read_int_array(c, n, *indices);
  if (!st) st = sav_read_double_array(c, n, *values, -1);
  if (!st) st = sav_read_char_array(c, m, *senses, -1);
  if (!st) st = sav_read_double_array(c, m, *rhs, -1);
  if (!st) st = sav_read_end_element(c, 11);
  if (st) {
    mem_free(begins);
    mem_free(indices);
    mem_free(values);
    mem_free(senses);
    mem_free(rhs);
    return st;
  }
  *rows = m;
  *nz = n;
  return 0;
}
