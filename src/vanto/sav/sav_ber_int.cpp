// BER BOOLEAN, INTEGER and ENUMERATED codecs: one definition per operation,
// instantiated for the eight integer widths.
#include "sav/sav_ber_int.h"

#include <type_traits>

namespace {

// Stores the element of an integer value: identifier, length, the shortest
// two's-complement content.
template <class T> void store_integer(berwriter *w, int cls, uint32_t tag, T value) {
  constexpr int W = sizeof(T);
  using U = std::make_unsigned_t<T>;
  // One octet more than the type holds: c[0] is a sign octet in front of the big-endian value, so
  // an unsigned value with its top bit set still reads as positive.
  unsigned char c[W + 1];
  c[0] = std::is_signed_v<T> && value < 0 ? 0xFF : 0x00;
  U u = static_cast<U>(value);
  for (int i = 0; i < W; ++i) c[1 + i] = static_cast<unsigned char>(uint64_t(u) >> (8 * (W - 1 - i)));
  // Drops a leading octet as long as the next one carries the same sign. An int32_t 128 stands
  // here as 00 00 00 00 80 and stops at k = 3, which leaves 00 80; -129 leaves FF 7F. The bound k
  // < W keeps one octet, so zero is written as 00.
  int k = 0;
  while (k < W && ((c[k] == 0x00 && c[k + 1] < 0x80) || (c[k] == 0xFF && c[k + 1] >= 0x80))) ++k;
  ber_store_identifier(w, cls, 0, tag);
  // Taken only after the identifier is stored, because that step moves pending.
  unsigned char *p = w->buf + w->pending;
  // The content has at most 9 octets, so the one-octet short form of the length is enough.
  p[0] = static_cast<unsigned char>(W + 1 - k);
  for (int i = k; i <= W; ++i) p[1 + i - k] = c[i];
  w->pending += 1 + (W + 1 - k);
}

// Decodes the content of the element just entered (its header read).
template <class T> int take_integer(berreader *r, int64_t elem_end, T *out) {
  constexpr int W = sizeof(T);
  using U = std::make_unsigned_t<T>;
  int64_t avail = 0;
  const unsigned char *p = ber_content(r, elem_end, &avail);
  int64_t n = elem_end - ber_reader_offset(r);
  if (avail < n) {
    // Thousands of octets for one number: not a value of this width.
    int st = ber_skip_to_end(r, elem_end);
    // A failing skip takes precedence over status 1. *out is not written on this path.
    return st ? st : BER_VALUE;
  }
  // Starting from all ones sign-extends a short negative content: FE is shifted in below the ones
  // and gives -2. Empty content leaves 0 with status 0.
  uint64_t v = std::is_signed_v<T> && n > 0 && (p[0] & 0x80) ? ~uint64_t(0) : 0;
  int status = BER_OK;
  for (int64_t i = 0; i < n; ++i) {
    // Only the last W octets enter the value; those ahead of them are merely tested. Content 00 80
    // read as unsigned char drops the 00 and gives 128 with status 0.
    if (n - i > W) {
      if (p[i]) status = BER_VALUE;
      continue;
    }
    v = (v << 8) | p[i];
  }
  // A signed value whose kept octets look negative after dropped octets does
  // not fit either (00 80 00 00 00 is 2^31, not -2^31).
  if (std::is_signed_v<T> && n > W && (p[n - W] & 0x80)) status = BER_VALUE;
  // The whole content is buffered at this point, so moving the index consumes it. The kept octets
  // are stored even when the status is 1.
  r->pos += n;
  *out = static_cast<T>(static_cast<U>(v));
  return status;
}

}  // namespace

template <class T> int ber_put_integer(berwriter *w, int cls, uint32_t tag, T value) {
  store_integer(w, cls, tag, value);
  return ber_write_out(w);
}

template <class T> int ber_get_integer(berreader *r, int64_t end, int cls, uint32_t tag, T *out) {
  int64_t e = 0;
  if (int st = ber_read_primitive(r, end, cls, tag, &e)) return st;
  return take_integer(r, e, out);
}

template <class T>
int ber_put_integer_array(berwriter *w, int cls, uint32_t tag, uint64_t n, const T *values, uint32_t elem_tag) {
  // The write-out after each entry keeps the fixed buffer from filling up, however large n is.
  return ber_put_array(w, cls, tag, n, [&](uint64_t i) {
    store_integer(w, BER_UNIVERSAL, elem_tag, values[i]);
    return ber_write_out(w);
  });
}

// An entry too wide for T still leaves its low-order octets in values[i] and reading goes on;
// status 1 is returned after the last entry.
template <class T>
int ber_get_integer_array(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, T *values, uint32_t elem_tag) {
  return ber_get_array(r, end, cls, tag, n, [&](int64_t aend, uint64_t i) {
    return ber_get_integer<T>(r, aend, BER_UNIVERSAL, elem_tag, &values[i]);
  });
}

template <class T> int ber_put_boolean(berwriter *w, int cls, uint32_t tag, T value) {
  ber_store_identifier(w, cls, 0, tag);
  w->buf[w->pending++] = 1;
  // Any nonzero value is written as FF, so the original number does not survive a round trip, only
  // its truth.
  w->buf[w->pending++] = value ? 0xFF : 0x00;
  return ber_write_out(w);
}

template <class T> int ber_get_boolean(berreader *r, int64_t end, int cls, uint32_t tag, T *out) {
  int64_t e = 0;
  if (int st = ber_read_primitive(r, end, cls, tag, &e)) return st;
  // Tested before the content octet is taken; otherwise an empty element would consume the first
  // octet of whatever follows it.
  if (e != ber_reader_offset(r) + 1) return BER_KIND;
  *out = r->buf[r->pos++] ? 1 : 0;
  return BER_OK;
}

template <class T> int ber_put_boolean_array(berwriter *w, int cls, uint32_t tag, uint64_t n, const T *values) {
  return ber_put_array(w, cls, tag, n, [&](uint64_t i) { return ber_put_boolean(w, 0, BER_TAG_BOOLEAN, values[i]); });
}

template <class T> int ber_get_boolean_array(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, T *values) {
  return ber_get_array(r, end, cls, tag, n, [&](int64_t aend, uint64_t i) {
    return ber_get_boolean<T>(r, aend, BER_UNIVERSAL, BER_TAG_BOOLEAN, &values[i]);
  });
}

// The template bodies are visible in this source only, so callers elsewhere link against the types
// listed below. Another type, plain char included, compiles against the header but fails to link.
#define BER_INSTANTIATE(T)                                                                             \
  template int ber_put_integer<T>(berwriter *, int, uint32_t, T);                                      \
  template int ber_get_integer<T>(berreader *, int64_t, int, uint32_t, T *);                           \
  template int ber_put_integer_array<T>(berwriter *, int, uint32_t, uint64_t, const T *, uint32_t);    \
  template int ber_get_integer_array<T>(berreader *, int64_t, int, uint32_t, uint64_t, T *, uint32_t); \
  template int ber_put_boolean<T>(berwriter *, int, uint32_t, T);                                      \
  template int ber_get_boolean<T>(berreader *, int64_t, int, uint32_t, T *);                           \
  template int ber_put_boolean_array<T>(berwriter *, int, uint32_t, uint64_t, const T *);              \
  template int ber_get_boolean_array<T>(berreader *, int64_t, int, uint32_t, uint64_t, T *);

BER_INSTANTIATE(signed char)
BER_INSTANTIATE(unsigned char)
BER_INSTANTIATE(int16_t)
BER_INSTANTIATE(uint16_t)
BER_INSTANTIATE(int32_t)
BER_INSTANTIATE(uint32_t)
BER_INSTANTIATE(int64_t)
BER_INSTANTIATE(uint64_t)
