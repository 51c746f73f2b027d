// BER REAL codecs: one template over the IEEE 754 layout of float and double.
#include "sav/sav_ber_real.h"

#include <bit>

namespace {

// Converts float and double to and from BER REAL by taking the IEEE 754 bit pattern apart and
// rebuilding it with integer arithmetic. The layout constants of each type drive one shared
// encoder and one shared decoder. Writing reduces a value to an odd integer times a power of two,
// stores it in the buffer and then runs the write-out step. Reading checks the header, gathers
// exponent and mantissa, normalizes them to the target's precision and then moves past the
// element. The array forms repeat the same steps per entry inside the common array framing.
template <class T> struct ieee;
template <> struct ieee<double> {
  using bits = uint64_t;
  // precision counts the implicit leading one on top of the frac stored bits. max_field is the
  // exponent field of infinities and NaNs.
  static constexpr int frac = 52, precision = 53, max_field = 2047;
  static constexpr int64_t offset = 1075;  // bias + fraction bits
  static constexpr bits nan = 0x7FFFFFFFFFFFFFFFull;
};
template <> struct ieee<float> {
  using bits = uint32_t;
  static constexpr int frac = 23, precision = 24, max_field = 255;
  // Bias 127 plus 23 fraction bits.
  static constexpr int64_t offset = 150;
  static constexpr bits nan = 0x7FFFFFFFu;
};

template <class T> void store_real(berwriter *w, int cls, uint32_t tag, T x) {
  using L = ieee<T>;
  auto b = std::bit_cast<typename L::bits>(x);
  int sign = int(b >> (sizeof(b) * 8 - 1));
  uint64_t field = (uint64_t(b) >> L::frac) & uint64_t(L::max_field);
  uint64_t fraction = uint64_t(b) & ((uint64_t(1) << L::frac) - 1);
  ber_store_identifier(w, cls, 0, tag);
  unsigned char *p = w->buf + w->pending;
  if (field == uint64_t(L::max_field)) {
    p[0] = 1;
    // The sign and payload of a NaN are not kept: each one becomes 42.
    p[1] = fraction ? 0x42 : sign ? 0x41 : 0x40;
    w->pending += 2;
    return;
  }
  // Zero has to be handled before the reduction below, which needs a set bit in n. For +0 only the
  // length octet 0 is stored.
  if (field == 0 && fraction == 0) {
    p[0] = sign ? 1 : 0;
    if (sign) p[1] = 0x43;
    w->pending += sign ? 2 : 1;
    return;
  }
  // From here on the magnitude is n x 2^e. A normal value gets its implicit bit back; a subnormal
  // has none and uses the scale of exponent field 1.
  uint64_t n = field ? fraction | (uint64_t(1) << L::frac) : fraction;
  int64_t e = field ? int64_t(field) - L::offset : 1 - L::offset;
  // Makes n odd. For the double -6.0, n = 3 x 2^51 and e = -50 become n = 3 and e = 1, and the
  // element's length and content are 03 C0 01 03.
  int zeros = std::countr_zero(n);
  n >>= zeros;
  e += zeros;
  // Two exponent octets are enough for both types: e stays between -1074 and 1023.
  int j = e >= -128 && e <= 127 ? 1 : 2;
  int k = (64 - std::countl_zero(n) + 7) / 8;
  p[0] = static_cast<unsigned char>(1 + j + k);
  p[1] = static_cast<unsigned char>(0x80 | (sign << 6) | (j - 1));
  for (int i = 0; i < j; ++i) p[2 + i] = static_cast<unsigned char>(uint64_t(e) >> (8 * (j - 1 - i)));
  for (int i = 0; i < k; ++i) p[2 + j + i] = static_cast<unsigned char>(n >> (8 * (k - 1 - i)));
  w->pending += 2 + j + k;
}

template <class T> T from_bits(uint64_t b) { return std::bit_cast<T>(static_cast<typename ieee<T>::bits>(b)); }

// Decodes the content of the REAL element just entered and skips it.
template <class T> int take_real(berreader *r, int64_t elem_end, T *out) {
  using L = ieee<T>;
  // The sign bit sits at the top of the target's own width, so the narrowing in from_bits keeps it
  // for float.
  constexpr uint64_t sign_bit = uint64_t(1) << (sizeof(typename L::bits) * 8 - 1);
  int64_t avail = 0;
  const unsigned char *c = ber_content(r, elem_end, &avail);
  int64_t n = elem_end - ber_reader_offset(r);  // the first 12 octets are buffered when present
  int status = BER_OK;
  uint64_t result = 0;
  if (n > 0) {
    unsigned char b = c[0];
    uint64_t sign = (b & 0x40) ? sign_bit : 0;
    if (!(b & 0xC0)) {
      status = BER_VALUE;  // decimal forms
    } else if (!(b & 0x80)) {
      if (b == 0x40)
        result = uint64_t(L::max_field) << L::frac;
      else if (b == 0x41)
        result = sign_bit | (uint64_t(L::max_field) << L::frac);
      else if (b == 0x42)
        result = L::nan;
      else if (b == 0x43)
        result = sign_bit;
      else
        status = BER_VALUE;
    } else {
      // Bits 5-4 select the base, bits 3-2 the scaling factor and bits 1-0 the exponent's length.
      // Code 3 means that the next octet holds that length.
      int base = (b >> 4) & 3, scale = (b >> 2) & 3, code = b & 3;
      int64_t at = 1, elen = code + 1;
      if (code == 3) elen = n > 1 ? c[at++] : 0;
      result = sign;  // a signed zero unless a mantissa follows
      if (base == 3 || (code == 3 && n > 1 && elen != 1 && elen != 2) || code == 2) {
        status = BER_VALUE;
      } else if (n >= at + elen && elen > 0) {
        // Sign-extends the exponent: FB gives -1 * 256 + 251 = -5.
        int64_t e = (c[at] & 0x80) ? -1 : 0;
        for (int64_t i = 0; i < elen; ++i) e = e * 256 + c[at + i];
        at += elen;
        int64_t m = n - at;
        uint64_t mant = 0;
        for (int64_t i = 0; i < m && i < 8; ++i) mant = (mant << 8) | c[at + i];
        int64_t dropped = m > 8 ? m - 8 : 0;
        // A zero mantissa keeps the signed zero set above. It must not reach the normalizing
        // loops, as the second one would never end.
        if (mant != 0) {
          if (dropped > (int64_t(1) << 40)) {
            status = BER_VALUE;  // far beyond infinity
          } else {
            // bexp is the exponent field the value has once mant fills exactly precision bits;
            // each dropped octet adds 8. Content A4 01 01 (base 16, scale 1) starts at 1 + 4 +
            // 1075 = 1080 for double; 52 left shifts bring it to 1028, the field of 32.0. Bits
            // lost in right shifts are cut, not rounded.
            int64_t bexp = scale + (base == 0 ? 1 : base == 1 ? 3 : 4) * e + L::offset + 8 * dropped;
            while (mant >> L::precision) mant >>= 1, ++bexp;
            while (!(mant >> (L::precision - 1))) mant <<= 1, --bexp;
            if (bexp >= L::max_field) {
              status = BER_VALUE;
            } else {
              if (bexp <= 0) {
                // Field 0 has the same scale as field 1, hence the extra 1. For the smallest
                // double, 2^-1074, bexp is -51, the shift 52 and mant becomes 1. Longer shifts are
                // replaced by 0, since shifting by 64 or more is undefined.
                int64_t shift = 1 - bexp;
                mant = shift >= L::precision ? 0 : mant >> shift;
                bexp = 0;
              }
              // The mask removes the leading one, which a normal number leaves implicit.
              result = sign | (uint64_t(bexp) << L::frac) | (mant & ((uint64_t(1) << L::frac) - 1));
            }
          }
        }
      }
    }
  }
  // Must follow all use of c, which points into the read buffer.
  int st = ber_skip_to_end(r, elem_end);
  if (st) return st;
  // *out changes only on full success.
  if (status == BER_OK) *out = from_bits<T>(result);
  return status;
}

}  // namespace

template <class T> int ber_put_real(berwriter *w, int cls, uint32_t tag, T x) {
  store_real(w, cls, tag, x);
  return ber_write_out(w);
}

template <class T> int ber_get_real(berreader *r, int64_t end, int cls, uint32_t tag, T *out) {
  int64_t e = 0;
  if (int st = ber_read_primitive(r, end, cls, tag, &e)) return st;
  return take_real(r, e, out);
}

template <class T> int ber_put_real_array(berwriter *w, int cls, uint32_t tag, uint64_t n, const T *values) {
  return ber_put_array(w, cls, tag, n, [&](uint64_t i) {
    store_real(w, 0, BER_TAG_REAL, values[i]);
    return ber_write_out(w);
  });
}

template <class T> int ber_get_real_array(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, T *values) {
  return ber_get_array(r, end, cls, tag, n,
                       [&](int64_t aend, uint64_t i) { return ber_get_real<T>(r, aend, 0, BER_TAG_REAL, &values[i]); });
}

// Only these two types can be linked from other sources.
template int ber_put_real<double>(berwriter *, int, uint32_t, double);
template int ber_put_real<float>(berwriter *, int, uint32_t, float);
template int ber_get_real<double>(berreader *, int64_t, int, uint32_t, double *);
template int ber_get_real<float>(berreader *, int64_t, int, uint32_t, float *);
template int ber_put_real_array<double>(berwriter *, int, uint32_t, uint64_t, const double *);
template int ber_put_real_array<float>(berwriter *, int, uint32_t, uint64_t, const float *);
template int ber_get_real_array<double>(berreader *, int64_t, int, uint32_t, uint64_t, double *);
template int ber_get_real_array<float>(berreader *, int64_t, int, uint32_t, uint64_t, float *);
