// BER BOOLEAN, INTEGER and ENUMERATED codecs for the eight C integer widths
// (signed and unsigned char, short, int and 64-bit).
//
// One template per operation, instantiated for the eight types; the universal
// forms are the tagged forms with class 0 and the universal tag (1 BOOLEAN, 2
// INTEGER, 10 ENUMERATED, 16 for the SEQUENCE of an array). Named members
// exist for the widths the SAV element layer uses.
//
// Puts write the shortest two's-complement content (an unsigned value with
// its top bit set gets a leading 00). Gets sign-extend (signed types) or
// zero-extend (unsigned types) a short content; a content wider than the type
// keeps its low-order octets and gives status 1 when the value does not fit.
#pragma once
#include <cstdint>

#include "sav/sav_ber.h"

template <class T> int ber_put_integer(berwriter *w, int cls, uint32_t tag, T value);
template <class T> int ber_get_integer(berreader *r, int64_t end, int cls, uint32_t tag, T *out);
// Arrays: a constructed [cls tag] element of universal elements of elem_tag
// (BER_TAG_INTEGER or BER_TAG_ENUMERATED).
template <class T>
int ber_put_integer_array(berwriter *w, int cls, uint32_t tag, uint64_t n, const T *values, uint32_t elem_tag);
template <class T>
int ber_get_integer_array(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, T *values, uint32_t elem_tag);

template <class T> int ber_put_boolean(berwriter *w, int cls, uint32_t tag, T value);
// A BOOLEAN must have exactly one content octet (else 4); any nonzero octet
// reads as 1.
template <class T> int ber_get_boolean(berreader *r, int64_t end, int cls, uint32_t tag, T *out);
template <class T> int ber_put_boolean_array(berwriter *w, int cls, uint32_t tag, uint64_t n, const T *values);
template <class T> int ber_get_boolean_array(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, T *values);

// ---- the members the SAV layer calls ------------------------------------------------
inline int ber_put_int(berwriter *w, int32_t v) { return ber_put_integer<int32_t>(w, 0, BER_TAG_INTEGER, v); }
inline int ber_get_int(berreader *r, int64_t end, int32_t *out) {
  return ber_get_integer<int32_t>(r, end, 0, BER_TAG_INTEGER, out);
}
inline int ber_put_long(berwriter *w, int64_t v) { return ber_put_integer<int64_t>(w, 0, BER_TAG_INTEGER, v); }
inline int ber_get_long(berreader *r, int64_t end, int64_t *out) {
  return ber_get_integer<int64_t>(r, end, 0, BER_TAG_INTEGER, out);
}
inline int ber_put_int_bool(berwriter *w, int32_t v) { return ber_put_boolean<int32_t>(w, 0, BER_TAG_BOOLEAN, v); }
inline int ber_get_int_bool(berreader *r, int64_t end, int32_t *out) {
  return ber_get_boolean<int32_t>(r, end, 0, BER_TAG_BOOLEAN, out);
}
template <class T> int ber_put_array_of(berwriter *w, uint64_t n, const T *v) {
  return ber_put_integer_array<T>(w, 0, BER_TAG_SEQUENCE, n, v, BER_TAG_INTEGER);
}
template <class T> int ber_get_array_of(berreader *r, int64_t end, uint64_t n, T *v) {
  return ber_get_integer_array<T>(r, end, 0, BER_TAG_SEQUENCE, n, v, BER_TAG_INTEGER);
}
