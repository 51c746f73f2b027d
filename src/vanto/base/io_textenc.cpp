// Text encoding layer and small text helpers.
#include "base/io_textenc.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <climits>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"

namespace {

// Largest text length (in bytes) that the ICU conversions here accept: every
// capacity computed from it (at most 4 n + 12, times a maximum character size
// of at most 8 for the unit-sized texts) stays within ICU's 32-bit lengths.
constexpr int64_t ENC_MAX_TEXT = (INT32_MAX - 64) / 4;

// ICU warnings count as success, such as the one for a text that fills its buffer and leaves no
// room for a terminator.
bool enc_icu_failed(UErrorCode e) { return U_FAILURE(e); }

// Converts srclen bytes of src under conv into NFC UTF-8 in dst. The three
// buffers and their capacities are the caller's; dst is always terminated.
// Returns 0 or 1235.
int enc_bytes_to_utf8(UConverter *conv, const char *src, int32_t srclen, UChar *u1, int32_t cap1, UChar *u2,
                      int32_t cap2, char *dst, int32_t dstcap) {
  // The text goes from API bytes to UTF-16 in u1, is normalised into u2 and then written as UTF-8
  // to dst. A buffer that is too small shows up as an ICU error and so ends in 1235, with dst left
  // empty.
  UErrorCode err = U_ZERO_ERROR;
  dst[0] = '\0';
  // Bytes that are not valid in the API encoding are refused rather than
  // replaced by a substitution character; the converter's own callback is
  // put back afterwards.
  UConverterToUCallback old_cb = nullptr;
  const void *old_ctx = nullptr;
  ucnv_getToUCallBack(conv, &old_cb, &old_ctx);
  ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  if (enc_icu_failed(err)) return VNTERR_ENCODING_CONVERSION;
  int32_t n1 = ucnv_toUChars(conv, u1, cap1, src, srclen, &err);
  // The callback is restored before err is looked at, and with its own error variable: ICU calls
  // do nothing when handed a failed code, so passing err would leave the stop callback installed
  // after a bad text.
  UErrorCode reset_err = U_ZERO_ERROR;
  ucnv_setToUCallBack(conv, old_cb, old_ctx, nullptr, nullptr, &reset_err);
  if (enc_icu_failed(err)) return VNTERR_ENCODING_CONVERSION;
  const UNormalizer2 *nfc = unorm2_getNFCInstance(&err);
  if (enc_icu_failed(err)) return VNTERR_ENCODING_CONVERSION;
  int32_t n2 = unorm2_normalize(nfc, u1, n1, u2, cap2, &err);
  if (enc_icu_failed(err)) return VNTERR_ENCODING_CONVERSION;
  int32_t n3 = 0;
  // One byte is kept back for the terminator, so the text always ends in a
  // zero byte even when it fills the buffer.
  u_strToUTF8(dst, dstcap - 1, &n3, u2, n2, &err);
  if (enc_icu_failed(err)) {
    dst[0] = '\0';
    return VNTERR_ENCODING_CONVERSION;
  }
  dst[n3] = '\0';
  return 0;
}

// A null environment and one without a converter look the same to the callers.
UConverter *enc_apiconv(const vntenv *env) { return env ? env->apiconv : nullptr; }

// The product is formed in 128 bits and then clamped, so size estimates built from extreme caller
// values saturate and keep their sign instead of wrapping.
int64_t enc_clamp_mul(int64_t a, int64_t b) {
  __int128 r = static_cast<__int128>(a) * b;
  if (r > INT64_MAX) return INT64_MAX;
  if (r < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(r);
}

int64_t enc_clamp_sub(int64_t a, int64_t b) {
  __int128 r = static_cast<__int128>(a) - b;
  if (r > INT64_MAX) return INT64_MAX;
  if (r < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(r);
}

}  // namespace

// ---- text helpers ----------------------------------------------------------

int64_t util_strlen(const char *s) { return static_cast<int64_t>(std::strlen(s)); }

int64_t util_strlen2(const char *s) { return util_strlen(s); }

// Steps by whole units, since one zero byte inside a unit is ordinary text: in little-endian
// UTF-16 the bytes 41 00 00 00 give length 2. The text must end in a full zero unit.
int64_t util_strlen16(const char *s) {
  int64_t n = 0;
  while (s[n] != 0 || s[n + 1] != 0) n += 2;
  return n;
}

int64_t util_strlen32(const char *s) {
  int64_t n = 0;
  while (s[n] != 0 || s[n + 1] != 0 || s[n + 2] != 0 || s[n + 3] != 0) n += 4;
  return n;
}

int64_t util_strlen_units(const char *s, int w) {
  if (w == 2) return util_strlen16(s);
  if (w == 4) return util_strlen32(s);
  return util_strlen(s);
}

int util_utoa(char *buf, uint64_t v) {
  int n = 0;
  // Digits come out lowest first and are reversed below: 120 is stored as 021, then turned round.
  // The do loop runs once even for 0, which gives "0". The largest value has 20 digits, hence the
  // 21 bytes.
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  buf[n] = '\0';
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    char t = buf[i];
    buf[i] = buf[j];
    buf[j] = t;
  }
  return n;
}

int util_itoa(char *buf, int64_t v) {
  if (v < 0) {
    buf[0] = '-';
    // The magnitude as an unsigned number: exact also for INT64_MIN.
    return 1 + util_utoa(buf + 1, uint64_t(0) - static_cast<uint64_t>(v));
  }
  return util_utoa(buf, static_cast<uint64_t>(v));
}

// ---- ASCII and UTF-8 tests -------------------------------------------------

int util_ascii_compatible(int type) { return type == UCNV_LATIN_1 || type == UCNV_UTF8 || type == UCNV_US_ASCII; }

int util_is_ascii(const char *s) {
  if (!s) return 1;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
    if (*p >= 0x80) return 0;
  return 1;
}

int util_is_ascii_prefix(const char *s, int64_t n) {
  if (!s) return 1;
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  // The index is tested before the byte is read, so a buffer of n bytes without a terminator is
  // not overrun.
  for (int64_t i = 0; i < n && p[i]; ++i)
    if (p[i] >= 0x80) return 0;
  return 1;
}

int64_t util_utf8_length(const char *s) {
  if (!s) return 0;
  int64_t n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; ++p)
    if (*p < 0x80 || *p > 0xBF) ++n;
  return n;
}

// On a return of 0, *cp is left as it was. The bytes E2 82 AC start with v = 2, become 0x82 after
// the second byte and 0x20AC after the third, and return 3.
int util_utf8_decode(const unsigned char *p, size_t avail, uint32_t *cp) {
  if (avail == 0) return 0;
  unsigned b0 = p[0];
  if (b0 < 0x80) {
    *cp = b0;
    return 1;
  }
  int len;
  // These limits apply to the second byte only; later ones take the full 80..BF. ED A0 80 would
  // decode to the surrogate U+D800 and is refused because A0 is above 9F.
  unsigned lo = 0x80, hi = 0xBF;
  uint32_t v;
  if (b0 < 0xC2) return 0;  // continuation byte or overlong two-byte lead
  if (b0 < 0xE0) {
    len = 2;
    v = b0 & 0x1F;
  } else if (b0 < 0xF0) {
    len = 3;
    v = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 < 0xF5) {
    len = 4;
    v = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // This test has to come before the loop, which reads p[1] to p[len - 1].
  if (avail < static_cast<size_t>(len)) return 0;
  for (int i = 1; i < len; ++i) {
    unsigned b = p[i];
    unsigned l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) return 0;
    v = (v << 6) | (b & 0x3F);
  }
  *cp = v;
  return len;
}

// Writes no terminator and expects cp to be a valid code point. U+00E9 gives C3 A9: 0xC0 | 3, then
// 0x80 | 0x29.
int util_utf8_encode(uint32_t cp, unsigned char *out) {
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

// ---- converters ------------------------------------------------------------

UConverter *util_open_converter(const char *name, UErrorCode *err) {
  UConverter *conv;
  // *err must hold a success code on entry, because ICU opens nothing when handed a failed one.
  // The caller owns the converter returned and releases it with util_close_converter.
  if (name && *name) {
    conv = ucnv_open(name, err);
    if (U_FAILURE(*err)) {
      if (conv) ucnv_close(conv);
      return nullptr;
    }
    return conv;
  }
  conv = ucnv_open(nullptr, err);
  if (U_FAILURE(*err)) {
    if (conv) ucnv_close(conv);
    return nullptr;
  }
  if (conv && ucnv_getType(conv) == UCNV_US_ASCII) {
    // A plain ASCII locale would turn every accented name into
    // substitution characters; Latin-1 keeps bytes as they are.
    ucnv_close(conv);
    conv = ucnv_open("ISO-8859-1", err);
    if (U_FAILURE(*err)) {
      if (conv) ucnv_close(conv);
      return nullptr;
    }
  }
  return conv;
}

void util_close_converter(UConverter *conv) {
  if (conv) ucnv_close(conv);
}

// The width decides both how the end of an API text is found and how many zero bytes terminate a
// converted one, so a wrong value would cut texts short or leave them unterminated.
int util_converter_unit_width(const UConverter *conv) {
  if (!conv) return 1;
  switch (ucnv_getType(conv)) {
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF16: return 2;
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian:
    case UCNV_UTF32: return 4;
    default: return 1;
  }
}

int util_converter_is_utf8(const UConverter *conv) { return conv && ucnv_getType(conv) == UCNV_UTF8; }

int util_converter_ascii_compatible(const UConverter *conv) {
  return conv && util_ascii_compatible(ucnv_getType(conv));
}

// ---- API encoding to internal ------------------------------------------------

int util_to_utf8(const vntenv *env, const char *text, const char **out, char **tofree) {
  *out = nullptr;
  *tofree = nullptr;
  // A null text is a success with both outputs null, and is accepted even without a converter.
  if (!text) return 0;
  UConverter *conv = enc_apiconv(env);
  if (!conv) return VNTERR_ENCODING_CONVERSION;
  // ASCII is already in NFC, so the caller's pointer can be used directly; it must then outlive
  // the use of *out. Other UTF-8 texts still go through the conversion, because they may not be
  // normalised. The converter is tested first, since a byte scan says nothing about UTF-16 or
  // UTF-32 texts.
  if (util_converter_ascii_compatible(conv) && util_is_ascii(text)) {
    *out = text;
    return 0;
  }
  int64_t b = util_strlen_units(text, util_converter_unit_width(conv));
  if (b > ENC_MAX_TEXT) return VNTERR_ENCODING_CONVERSION;
  // The earlier limit on b keeps both capacities within 32 bits. A text of 3 bytes gets 7 UTF-16
  // units per buffer and 13 bytes of UTF-8.
  int32_t ucap = static_cast<int32_t>(2 * b + 1);
  int32_t bcap = static_cast<int32_t>(4 * b + 1);
  auto *u1 = static_cast<UChar *>(mem_alloc(sizeof(UChar) * size_t(ucap)));
  // Each allocation is tried only if the one before succeeded, so res alone tells whether all
  // three exist; otherwise st keeps the out-of-memory status.
  auto *u2 = u1 ? static_cast<UChar *>(mem_alloc(sizeof(UChar) * size_t(ucap))) : nullptr;
  char *res = u2 ? static_cast<char *>(mem_alloc(size_t(bcap))) : nullptr;
  int st = VNTERR_NO_MEMORY;
  if (res) st = enc_bytes_to_utf8(conv, text, static_cast<int32_t>(b), u1, ucap, u2, ucap, res, bcap);
  mem_free(&u1);
  mem_free(&u2);
  if (st) {
    mem_free(&res);
    return st;
  }
  *out = res;
  *tofree = res;
  return 0;
}

int util_names_to_utf8(const vntenv *env, const char *const *names, int64_t n, namevector *nv) {
  if (!names) return 0;
  if (n < 0) n = 0;
  // Zero-filled arrays let a passed-through or null name keep a null entry in owned, which marks
  // it as having no copy to release.
  nv->names = static_cast<const char **>(mem_calloc(size_t(n), sizeof(char *)));
  nv->owned = static_cast<char **>(mem_calloc(size_t(n), sizeof(char *)));
  nv->count = 0;
  if (!nv->names || !nv->owned) {
    mem_free(&nv->names);
    mem_free(&nv->owned);
    return VNTERR_NO_MEMORY;
  }
  for (int64_t i = 0; i < n; ++i) {
    const char *out = nullptr;
    char *copy = nullptr;
    int st = util_to_utf8(env, names[i], &out, &copy);
    if (st) return st;
    nv->names[i] = out;
    nv->owned[i] = copy;
    // Raised only after both entries are stored, so after a failure at name i the vector covers
    // exactly the names before it and util_free_name_vector can release them.
    nv->count = i + 1;
  }
  return 0;
}

void util_free_name_vector(namevector *nv) {
  if (!nv) return;
  // Only the copies in owned are released one by one; entries of names are either those same
  // copies or the caller's own texts.
  if (nv->owned)
    for (int64_t i = 0; i < nv->count; ++i) mem_free(&nv->owned[i]);
  mem_free(&nv->owned);
  mem_free(&nv->names);
  nv->count = 0;
}

// ---- internal to API encoding ------------------------------------------------

int util_from_utf8(const vntenv *env, char *dest, int64_t destsize, int64_t *surplus_out, const char *text,
                   int64_t bufsize, int64_t surplus) {
  if (surplus_out) *surplus_out = 0;
  UConverter *conv = enc_apiconv(env);
  if (!conv) return VNTERR_ENCODING_CONVERSION;
  if (!dest || destsize < 0) destsize = 0;
  const int64_t m = ucnv_getMaxCharSize(conv);
  const int w = util_converter_unit_width(conv);

  if (!text || surplus < 0) {
    // The text did not fit the caller's buffer: estimate the room needed.
    int64_t need = enc_clamp_sub(bufsize, surplus);
    int64_t s = enc_clamp_sub(enc_clamp_sub(destsize, enc_clamp_mul(enc_clamp_sub(need, -9), m)), 1);
    if (surplus_out) *surplus_out = s;
    return s < 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
  }

  const int64_t len = util_strlen(text);
  // Inside the library texts are UTF-8, so for these converters the bytes are already right and
  // only the room matters. Length 5 in a destination of 4 bytes gives 4 - 6 = -2.
  if (util_converter_is_utf8(conv) || (util_converter_ascii_compatible(conv) && util_is_ascii(text))) {
    if (len + 1 > destsize) {
      if (surplus_out) *surplus_out = destsize - (len + 1);
      return VNTERR_NEGATIVE_SURPLUS;
    }
    std::memmove(dest, text, size_t(len + 1));
    if (surplus_out) *surplus_out = surplus;
    return 0;
  }

  if (len > ENC_MAX_TEXT) return VNTERR_ENCODING_CONVERSION;
  // UTF-8 never needs more UTF-16 units than it has bytes, so this holds any text of len bytes.
  const int32_t ucap = static_cast<int32_t>(2 * len + 2);
  auto *u = static_cast<UChar *>(mem_alloc(sizeof(UChar) * size_t(ucap)));
  if (!u) return VNTERR_NO_MEMORY;
  UErrorCode err = U_ZERO_ERROR;
  int32_t k = 0;
  u_strFromUTF8(u, ucap, &k, text, static_cast<int32_t>(len), &err);
  if (U_FAILURE(err)) {
    mem_free(&u);
    return VNTERR_ENCODING_CONVERSION;
  }
  // Ten extra characters leave room for a byte-order mark or shift sequences. The w bytes on top
  // are withheld from ICU's capacity in the call below and stand for the terminator.
  const int64_t ocap = (int64_t(k) + 10) * m + w;
  if (ocap > INT32_MAX) {
    mem_free(&u);
    return VNTERR_ENCODING_CONVERSION;
  }
  char *o = static_cast<char *>(mem_alloc(size_t(ocap)));
  if (!o) {
    mem_free(&u);
    return VNTERR_NO_MEMORY;
  }
  int32_t n = ucnv_fromUChars(conv, o, static_cast<int32_t>(ocap - w), u, k, &err);
  mem_free(&u);
  if (U_FAILURE(err)) {
    mem_free(&o);
    return VNTERR_ENCODING_CONVERSION;
  }
  // Exact this time, since the converted length is known: 6 bytes of UTF-16 plus a 2-byte
  // terminator in 7 bytes give -1. The conversion went to a temporary buffer, so dest stays
  // untouched in that case.
  const int64_t s = destsize - w - n;
  if (s >= 0) {
    std::memcpy(dest, o, size_t(n));
    std::memset(dest + n, 0, size_t(w));
  }
  mem_free(&o);
  if (surplus_out) *surplus_out = s;
  return s < 0 ? VNTERR_NEGATIVE_SURPLUS : 0;
}

int util_names_from_utf8(const vntenv *env, char **dest_names, char *dest_store, int64_t storesize,
                         int64_t *surplus_out, const char *const *names, int64_t n, const char *store,
                         int64_t store_bufsize, int64_t store_surplus) {
  if (surplus_out) *surplus_out = 0;
  UConverter *conv = enc_apiconv(env);
  if (!conv) return VNTERR_ENCODING_CONVERSION;
  if (!dest_store || storesize < 0) storesize = 0;
  if (n < 0) n = 0;
  const int64_t m = ucnv_getMaxCharSize(conv);
  const int w = util_converter_unit_width(conv);

  // Without a complete internal store only an estimate is possible, and the status is 1207 in each
  // of these cases. Ten bytes of slack per name are added to the shortage: store_surplus -12, two
  // names and m = 3 give (-12 - 20) * 3 = -96.
  if (!names || !store || store_surplus < 0) {
    int64_t s = enc_clamp_mul(enc_clamp_sub(store_surplus, enc_clamp_mul(10, n)), m);
    if (surplus_out) *surplus_out = s;
    return VNTERR_NEGATIVE_SURPLUS;
  }

  // Offsets are collected first and become pointers only when the total is known to fit, so
  // dest_names is not changed on a failure.
  auto *offs = static_cast<int64_t *>(mem_calloc(size_t(n), sizeof(int64_t)));
  if (!offs) return VNTERR_NO_MEMORY;

  int st = 0;
  int64_t used = 0;
  char *area = nullptr;
  bool plain = util_converter_is_utf8(conv);
  if (!plain && util_converter_ascii_compatible(conv)) {
    plain = true;
    // One name outside ASCII sends all of them through the converter, because the two branches lay
    // out the store differently.
    for (int64_t i = 0; i < n && plain; ++i) plain = util_is_ascii(names[i]);
  }

  if (plain) {
    // The names are already in the API encoding: only their places change.
    for (int64_t i = 0; i < n; ++i) {
      // A null name counts as an empty one and still takes a terminator. "ab", null, "c" get
      // offsets 0, 3 and 4, and used ends at 6.
      offs[i] = used;
      used += (names[i] ? util_strlen(names[i]) : 0) + 1;
    }
    if (used <= storesize)
      for (int64_t i = 0; i < n; ++i) {
        const char *nm = names[i] ? names[i] : "";
        std::memmove(dest_store + offs[i], nm, size_t(util_strlen(nm) + 1));
      }
  } else {
    int64_t longest = 0;
    for (int64_t i = 0; i < n; ++i)
      if (names[i]) {
        int64_t l = util_strlen(names[i]);
        if (l > longest) longest = l;
      }
    // Every name is converted on its own, so each needs its own slack beside
    // its bytes (a byte-order mark, a terminator of w bytes).
    int64_t internal = enc_clamp_sub(store_bufsize, store_surplus);
    // The difference above is the number of internal bytes in use. With store_bufsize 100,
    // store_surplus 80, two names and m = 3 the area gets 3 * (20 + 20) = 120 bytes.
    int64_t acap = enc_clamp_mul(m, enc_clamp_sub(internal, enc_clamp_mul(-10, n)));
    if (longest > ENC_MAX_TEXT || acap > INT64_MAX / 2) {
      mem_free(&offs);
      return VNTERR_ENCODING_CONVERSION;
    }
    // One UTF-16 buffer serves all names in turn, so it is sized for the longest.
    const int32_t ucap = static_cast<int32_t>(2 * longest + 4);
    area = static_cast<char *>(mem_alloc(size_t(acap)));
    auto *u = area ? static_cast<UChar *>(mem_alloc(sizeof(UChar) * size_t(ucap))) : nullptr;
    if (!u) {
      mem_free(&area);
      mem_free(&offs);
      return VNTERR_NO_MEMORY;
    }
    for (int64_t i = 0; i < n && st == 0; ++i) {
      const char *nm = names[i] ? names[i] : "";
      UErrorCode err = U_ZERO_ERROR;
      int32_t k = 0;
      u_strFromUTF8(u, ucap, &k, nm, static_cast<int32_t>(util_strlen(nm)), &err);
      // The terminator is taken off first, so the memset after the conversion stays inside the
      // area whatever length ICU returns.
      int64_t room = acap - used - w;
      if (U_FAILURE(err) || room < 0) {
        st = VNTERR_ENCODING_CONVERSION;
        break;
      }
      if (room > INT32_MAX) room = INT32_MAX;
      int32_t len = ucnv_fromUChars(conv, area + used, static_cast<int32_t>(room), u, k, &err);
      if (U_FAILURE(err)) {
        st = VNTERR_ENCODING_CONVERSION;
        break;
      }
      std::memset(area + used + len, 0, size_t(w));
      offs[i] = used;
      used += len + w;
    }
    mem_free(&u);
    // The copy happens only when every name was converted and the whole area fits, so a short
    // dest_store receives nothing.
    if (st == 0 && used <= storesize) std::memcpy(dest_store, area, size_t(used));
  }

  if (st == 0) {
    // The surplus is reported whether or not the names fit, and a shortage is the exact number of
    // bytes missing.
    const int64_t s = storesize - used;
    if (surplus_out) *surplus_out = s;
    if (s < 0) {
      st = VNTERR_NEGATIVE_SURPLUS;
    } else if (dest_names) {
      for (int64_t i = 0; i < n; ++i) dest_names[i] = dest_store + offs[i];
    }
  }
  mem_free(&area);
  mem_free(&offs);
  return st;
}

int util_utf8_to_api_in_place(const vntenv *env, char *buf, size_t bufsize) {
  if (!env) return 0;  // no environment: the text stays UTF-8
  UConverter *conv = enc_apiconv(env);
  if (!conv) return VNTERR_ENCODING_CONVERSION;
  if (util_converter_is_utf8(conv)) return 0;
  if (!buf) return 0;
  if (util_converter_ascii_compatible(conv) && util_is_ascii_prefix(buf, int64_t(bufsize))) {
    // Pure ASCII is the same text; only an unterminated buffer is refused.
    return std::memchr(buf, 0, bufsize) ? 0 : VNTERR_ENCODING_CONVERSION;
  }
  // The terminator is looked for within bufsize only, so an unterminated buffer is refused without
  // reading past it.
  const void *nul = std::memchr(buf, 0, bufsize);
  if (!nul) return VNTERR_ENCODING_CONVERSION;
  const int64_t len = static_cast<const char *>(nul) - buf;
  // The work is done on the stack with no allocation. A text needing more than 4096 UTF-16 units,
  // or more than 4096 - w converted bytes, fails with 1235 and buf keeps its text.
  constexpr int32_t CAP = 4096;
  const int w = util_converter_unit_width(conv);
  UChar u[CAP];
  char o[CAP];
  UErrorCode err = U_ZERO_ERROR;
  int32_t k = 0;
  if (len > INT32_MAX) return VNTERR_ENCODING_CONVERSION;
  u_strFromUTF8(u, CAP, &k, buf, static_cast<int32_t>(len), &err);
  if (U_FAILURE(err)) return VNTERR_ENCODING_CONVERSION;
  int32_t n = ucnv_fromUChars(conv, o, CAP - w, u, k, &err);
  if (U_FAILURE(err) || n > CAP - w) return VNTERR_ENCODING_CONVERSION;
  // The converted text replaces the UTF-8 text only when it fits the
  // caller's buffer with its terminator.
  if (uint64_t(n) + uint64_t(w) > bufsize) return VNTERR_ENCODING_CONVERSION;
  std::memcpy(buf, o, size_t(n));
  std::memset(buf + n, 0, size_t(w));
  return 0;
}

int util_latin1_to_utf8(const char *text, char **out) {
  *out = nullptr;
  const int64_t n = text ? util_strlen(text) : 0;
  // Longer texts than ICU's lengths allow keep their convertible prefix.
  const int64_t kmax = n > ENC_MAX_TEXT ? ENC_MAX_TEXT : n;
  // Allocated even when text is null or empty, so on status 0 the caller has a terminated text of
  // its own to release.
  char *res = static_cast<char *>(mem_alloc(size_t(4 * kmax + 1)));
  if (!res) return VNTERR_NO_MEMORY;
  res[0] = '\0';
  UErrorCode err = U_ZERO_ERROR;
  UConverter *conv = util_open_converter("ISO-8859-1", &err);
  int st = 0;
  if (kmax > 0 && conv) {
    const int64_t ucap = 2 * kmax + 2;
    auto *u1 = static_cast<UChar *>(mem_alloc(sizeof(UChar) * size_t(ucap)));
    auto *u2 = u1 ? static_cast<UChar *>(mem_alloc(sizeof(UChar) * size_t(ucap))) : nullptr;
    if (!u2) {
      st = VNTERR_NO_MEMORY;
    } else {
      // Tries the whole text first and then drops one byte at a time until a prefix converts. The
      // buffers were sized for kmax, so the smaller capacities used for each k fit in them: k = 5
      // uses 12 units and 21 bytes. If no prefix converts, the result is an empty text.
      for (int64_t k = kmax; k >= 1; --k) {
        const int32_t c = static_cast<int32_t>(2 * k + 2);
        if (enc_bytes_to_utf8(conv, text, static_cast<int32_t>(k), u1, c, u2, c, res,
                              static_cast<int32_t>(4 * k + 1)) == 0)
          break;
        res[0] = '\0';
      }
    }
    mem_free(&u1);
    mem_free(&u2);
  }
  util_close_converter(conv);
  // Only a failed allocation gets here; *out then keeps the null set on entry.
  if (st) {
    mem_free(&res);
    return st;
  }
  *out = res;
  return 0;
}
