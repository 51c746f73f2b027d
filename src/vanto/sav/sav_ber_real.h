// BER REAL codecs for float and double in the binary base-2 form.
//
// Every finite nonzero value is written exactly as (-1)^S x N x 2^E with N
// odd, E and N in their fewest octets; +0 has no content, -0 is 43, plus and
// minus infinity 40 and 41, every NaN 42. The same value gives the same
// octets from float and double. Gets also take bases 8 and 16, a scaling
// factor, one or two exponent octets and up to 8 mantissa octets (further
// ones are dropped), and cut toward zero to the target precision; a NaN
// reads as the NaN with every fraction bit set. Only integer arithmetic on
// the bit patterns is used.
#pragma once
#include <cstdint>

#include "sav/sav_ber.h"

template <class T> int ber_put_real(berwriter *w, int cls, uint32_t tag, T x);
template <class T> int ber_get_real(berreader *r, int64_t end, int cls, uint32_t tag, T *out);
template <class T> int ber_put_real_array(berwriter *w, int cls, uint32_t tag, uint64_t n, const T *values);
// An entry that gives status 1 keeps its old value; reading goes on and the
// array get returns 1 at the end.
template <class T> int ber_get_real_array(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, T *values);

inline int ber_put_double(berwriter *w, double x) { return ber_put_real<double>(w, 0, BER_TAG_REAL, x); }
inline int ber_get_double(berreader *r, int64_t end, double *out) {
  return ber_get_real<double>(r, end, 0, BER_TAG_REAL, out);
}
inline int ber_put_float(berwriter *w, float x) { return ber_put_real<float>(w, 0, BER_TAG_REAL, x); }
inline int ber_get_float(berreader *r, int64_t end, float *out) {
  return ber_get_real<float>(r, end, 0, BER_TAG_REAL, out);
}
