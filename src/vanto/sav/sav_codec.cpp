// BER primitives of SAV files, the file header, and the name-list element.
#include "sav/sav_codec.h"

#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "base/io_textstream.h"

namespace {

constexpr int kData = 1561;   // not enough data, or a failed write
constexpr int kValue = 1564;  // values that cannot be interpreted
constexpr int kNotSav = 1560;

constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kReal = 0x09;
constexpr unsigned char kUtf8 = 0x0C;
constexpr unsigned char kSequence = 0x30;
constexpr int kSeqTag = -16;  // stack mark of an open SEQUENCE

// The header: magic text, format version, build identification.
constexpr const char *kMagic = "VANTO SAV";
constexpr int32_t kFormatVersion = 1;

// ---- writing ----------------------------------------------------------------------

int put(savcodec *c, const void *p, size_t n) {
  if (!c->fp) return kData;
  return n == 0 || std::fwrite(p, 1, n, c->fp) == n ? 0 : kData;
}

int put_byte(savcodec *c, unsigned char b) { return put(c, &b, 1); }

int put_length(savcodec *c, uint64_t len) {
  if (len < 128) return put_byte(c, static_cast<unsigned char>(len));
  unsigned char buf[9];
  int k = 0;
  for (uint64_t v = len; v; v >>= 8) ++k;
  buf[0] = static_cast<unsigned char>(0x80 | k);
  for (int i = 0; i < k; ++i) buf[1 + i] = static_cast<unsigned char>(len >> (8 * (k - 1 - i)));
  return put(c, buf, size_t(k) + 1);
}

int put_primitive(savcodec *c, unsigned char id, const void *p, uint64_t len) {
  int st = put_byte(c, id);
  if (!st) st = put_length(c, len);
  if (!st) st = put(c, p, size_t(len));
  return st;
}

int put_integer(savcodec *c, int64_t v) {
  unsigned char buf[8];
  int k = 8;
  // Drop leading octets that only repeat the sign.
  while (k > 1) {
    int64_t top = v >> (8 * (k - 1));
    unsigned char next = static_cast<unsigned char>(v >> (8 * (k - 2)));
    if ((top == 0 && !(next & 0x80)) || (top == -1 && (next & 0x80)))
      --k;
    else
      break;
  }
  for (int i = 0; i < k; ++i) buf[i] = static_cast<unsigned char>(v >> (8 * (k - 1 - i)));
  return put_primitive(c, kInteger, buf, uint64_t(k));
}

int put_real(savcodec *c, double x) {
  unsigned char buf[16];
  if (x == 0 && !std::signbit(x)) return put_primitive(c, kReal, buf, 0);
  if (x == 0 || !std::isfinite(x)) {
    buf[0] = x == 0 ? 0x43 : std::isnan(x) ? 0x42 : x > 0 ? 0x40 : 0x41;
    return put_primitive(c, kReal, buf, 1);
  }
  int e = 0;
  double m = std::frexp(std::fabs(x), &e);
  uint64_t mant = static_cast<uint64_t>(std::ldexp(m, 53));
  int exp = e - 53;
  while (!(mant & 1)) mant >>= 1, ++exp;
  int k = 0;
  bool two = exp < -128 || exp > 127;
  buf[k++] = static_cast<unsigned char>(0x80 | (x < 0 ? 0x40 : 0) | (two ? 1 : 0));
  if (two) buf[k++] = static_cast<unsigned char>((exp >> 8) & 0xFF);
  buf[k++] = static_cast<unsigned char>(exp & 0xFF);
  int mbytes = 0;
  for (uint64_t v = mant; v; v >>= 8) ++mbytes;
  for (int i = 0; i < mbytes; ++i) buf[k++] = static_cast<unsigned char>(mant >> (8 * (mbytes - 1 - i)));
  return put_primitive(c, kReal, buf, uint64_t(k));
}

int put_identifier(savcodec *c, unsigned char cls, int tag) {
  if (tag < 31) return put_byte(c, static_cast<unsigned char>(cls | tag));
  unsigned char buf[8];
  int k = 0;
  for (int v = tag; v; v >>= 7) ++k;
  buf[0] = static_cast<unsigned char>(cls | 0x1F);
  for (int i = 0; i < k; ++i) buf[1 + i] = static_cast<unsigned char>(((tag >> (7 * (k - 1 - i))) & 0x7F) | (i < k - 1 ? 0x80 : 0));
  return put(c, buf, size_t(k) + 1);
}

int open_element(savcodec *c, unsigned char cls, int tag, int mark) {
  if (c->depth >= SAV_MAX_DEPTH) return kValue;
  int st = put_identifier(c, cls, tag);
  if (!st) st = put_byte(c, 0x80);
  if (!st) {
    c->tags[c->depth] = mark;
    c->ends[c->depth++] = -1;
  }
  return st;
}

// Opens the optional [APPLICATION tag] wrapper and the SEQUENCE of an array.
int open_array(savcodec *c, int tag) {
  int st = tag > 0 ? sav_begin_element(c, tag) : 0;
  if (!st) st = open_element(c, 0x20, 16, kSeqTag);
  return st;
}

int close_array(savcodec *c, int tag) {
  int st = sav_end_element(c);
  if (!st && tag > 0) st = sav_end_element(c);
  return st;
}

template <class T, class Put> int write_array(savcodec *c, int tag, int64_t n, const T *v, Put p) {
  int st = open_array(c, tag);
  for (int64_t i = 0; i < n && !st; ++i) st = p(c, v[i]);
  if (!st) st = close_array(c, tag);
  return st;
}

// ---- reading ----------------------------------------------------------------------

struct header {
  unsigned char id;  // first identifier octet
  int tag;
  bool constructed;
  int64_t len;  // -1 indefinite
  int64_t start;  // of the contents
};

// The end of the innermost open element (the file's end when none).
int64_t limit(const savcodec *c) {
  for (int d = c->depth - 1; d >= 0; --d)
    if (c->ends[d] >= 0) return c->ends[d];
  return c->size;
}

bool at_eoc(const savcodec *c) {
  return c->pos + 1 < c->size && c->data[c->pos] == 0 && c->data[c->pos + 1] == 0;
}

int peek_header(const savcodec *c, header *h) {
  int64_t p = c->pos, end = limit(c);
  if (p >= end) return kData;
  unsigned char id = c->data[p++];
  h->id = id;
  h->constructed = (id & 0x20) != 0;
  int tag = id & 0x1F;
  if (tag == 0x1F) {
    tag = 0;
    for (int k = 0;; ++k) {
      if (p >= end) return kData;
      if (k >= 4) return kValue;
      unsigned char b = c->data[p++];
      tag = (tag << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
  }
  h->tag = tag;
  if (p >= end) return kData;
  unsigned char l = c->data[p++];
  if (l < 0x80) {
    h->len = l;
  } else if (l == 0x80) {
    if (!h->constructed) return kValue;
    h->len = -1;
  } else {
    int k = l & 0x7F;
    if (k > 7) return kValue;
    int64_t len = 0;
    for (int i = 0; i < k; ++i) {
      if (p >= end) return kData;
      len = (len << 8) | c->data[p++];
    }
    h->len = len;
  }
  h->start = p;
  if (h->len >= 0 && h->len > end - p) return kData;
  return 0;
}

int skip_element(savcodec *c, int level) {
  if (level > SAV_MAX_DEPTH) return kValue;
  header h;
  if (int st = peek_header(c, &h)) return st;
  c->pos = h.start;
  if (h.len >= 0) {
    c->pos += h.len;
    return 0;
  }
  while (!at_eoc(c))
    if (int st = skip_element(c, level + 1)) return st;
  c->pos += 2;
  return 0;
}

int enter(savcodec *c, const header &h, int mark) {
  if (c->depth >= SAV_MAX_DEPTH) return kValue;
  c->pos = h.start;
  c->tags[c->depth] = mark;
  c->ends[c->depth++] = h.len >= 0 ? h.start + h.len : -1;
  return 0;
}

// Skips what is left of the innermost element and leaves it.
int leave(savcodec *c) {
  if (c->depth <= 0) return kValue;
  int64_t end = c->ends[c->depth - 1];
  for (;;) {
    if (end >= 0 ? c->pos >= end : at_eoc(c)) break;
    if (end < 0 && c->pos >= c->size) return kData;
    if (int st = skip_element(c, c->depth)) return st;
    c->skipped = 1;
  }
  if (end < 0) c->pos += 2;
  --c->depth;
  return 0;
}

// The next primitive element of the given identifier; its contents.
int take_primitive(savcodec *c, unsigned char id, const unsigned char **p, int64_t *len) {
  if (c->depth > 0 && c->ends[c->depth - 1] < 0 && at_eoc(c)) return kData;
  header h;
  if (int st = peek_header(c, &h)) return st;
  if (h.id != id) return kData;
  *p = c->data + h.start;
  *len = h.len;
  c->pos = h.start + h.len;
  return 0;
}

int take_integer(savcodec *c, int64_t *v, int bytes) {
  const unsigned char *p;
  int64_t len;
  if (int st = take_primitive(c, kInteger, &p, &len)) return st;
  if (len < 1 || len > 8) return kValue;
  uint64_t u = (p[0] & 0x80) ? ~uint64_t(0) : 0;
  for (int64_t i = 0; i < len; ++i) u = (u << 8) | p[i];
  int64_t x = static_cast<int64_t>(u);
  if (bytes == 4 && (x < INT32_MIN || x > INT32_MAX)) return kValue;
  *v = x;
  return 0;
}

int take_real(savcodec *c, double *v) {
  const unsigned char *p;
  int64_t len;
  if (int st = take_primitive(c, kReal, &p, &len)) return st;
  if (len == 0) {
    *v = 0;
    return 0;
  }
  unsigned char f = p[0];
  if (len == 1 && f >= 0x40 && f <= 0x43) {
    *v = f == 0x40 ? HUGE_VAL : f == 0x41 ? -HUGE_VAL : f == 0x42 ? NAN : -0.0;
    return 0;
  }
  if (!(f & 0x80) || (f & 0x30)) return kValue;  // binary, base 2 only
  int scale = (f >> 2) & 3, ef = f & 3;
  if (ef == 3 || len < ef + 2) return kValue;
  int64_t exp = (p[1] & 0x80) ? -1 : 0;
  for (int i = 1; i <= ef + 1; ++i) exp = exp * 256 + p[i];
  int64_t mstart = ef + 2;
  if (len - mstart > 8) return kValue;
  uint64_t mant = 0;
  for (int64_t i = mstart; i < len; ++i) mant = (mant << 8) | p[i];
  if (mant >> 53) return kValue;
  double x = std::ldexp(double(mant), int(exp + scale));
  *v = (f & 0x40) ? -x : x;
  return 0;
}

int enter_array(savcodec *c, int tag) {
  if (tag > 0)
    if (int st = sav_read_begin_element(c, tag)) return st;
  header h;
  if (int st = peek_header(c, &h)) return st;
  if (h.id != kSequence) return kData;
  return enter(c, h, kSeqTag);
}

int leave_array(savcodec *c, int tag) {
  int st = leave(c);
  if (!st && tag > 0) st = sav_read_end_element(c, tag);
  return st;
}

template <class T, class Take> int read_array(savcodec *c, int tag, int64_t n, T *v, Take take) {
  int st = enter_array(c, tag);
  for (int64_t i = 0; i < n && !st; ++i) st = take(c, &v[i]);
  if (!st) st = leave_array(c, tag);
  return st;
}

int take_int32(savcodec *c, int32_t *v) {
  int64_t x = 0;
  int st = take_integer(c, &x, 4);
  if (!st) *v = int32_t(x);
  return st;
}

int take_int64(savcodec *c, int64_t *v) { return take_integer(c, v, 8); }

}  // namespace

// ---- writing --------------------------------------------------------------------

int sav_begin_element(savcodec *c, int tag) { return open_element(c, 0x60, tag, tag); }

int sav_end_element(savcodec *c) {
  if (c->depth <= 0) return kValue;
  --c->depth;
  const unsigned char eoc[2] = {0, 0};
  return put(c, eoc, 2);
}

int sav_write_int(savcodec *c, int32_t v) { return put_integer(c, v); }
int sav_write_size(savcodec *c, int64_t v) { return put_integer(c, v); }
int sav_write_char(savcodec *c, char ch) { return put_primitive(c, kUtf8, &ch, 1); }

int sav_write_string_array(savcodec *c, int64_t n, const char *const *texts) {
  int st = open_element(c, 0x20, 16, kSeqTag);
  for (int64_t i = 0; i < n && !st; ++i) {
    const char *t = texts[i] ? texts[i] : "";
    st = put_primitive(c, kUtf8, t, std::strlen(t));
  }
  if (!st) st = sav_end_element(c);
  return st;
}

int sav_write_string(savcodec *c, const char *text) {
  int st = sav_begin_element(c, 24);
  if (!st) st = put_integer(c, text ? int64_t(std::strlen(text)) : -1);
  if (!st && text) st = put_primitive(c, kUtf8, text, std::strlen(text));
  if (!st) st = sav_end_element(c);
  return st;
}

int sav_write_double_array(savcodec *c, int tag, int64_t n, const double *v) {
  return write_array(c, tag, n, v, put_real);
}
int sav_write_int_array(savcodec *c, int tag, int64_t n, const int32_t *v) {
  return write_array(c, tag, n, v, [](savcodec *k, int32_t x) { return put_integer(k, x); });
}
int sav_write_long_array(savcodec *c, int tag, int64_t n, const int64_t *v) {
  return write_array(c, tag, n, v, put_integer);
}

int sav_write_char_array(savcodec *c, int tag, int64_t n, const char *v) {
  int st = tag > 0 ? sav_begin_element(c, tag) : 0;
  if (!st) st = put_primitive(c, kUtf8, v, uint64_t(n > 0 ? n : 0));
  if (!st && tag > 0) st = sav_end_element(c);
  return st;
}

int sav_write_int_lists(savcodec *c, int tag, int32_t n1, const int32_t *l1, int32_t n2, const int32_t *l2) {
  int st = sav_begin_element(c, tag);
  if (!st) st = sav_write_int(c, n1);
  if (!st) st = sav_write_int_array(c, 0, n1 > 0 ? n1 : 0, l1);
  if (!st) st = sav_write_int(c, n2);
  if (!st) st = sav_write_int_array(c, 0, n2 > 0 ? n2 : 0, l2);
  if (!st) st = sav_end_element(c);
  return st;
}

int sav_write_header(savcodec *c) {
  int st = put_primitive(c, kUtf8, kMagic, std::strlen(kMagic));
  if (!st) st = sav_write_int(c, kFormatVersion);
  const char *build = env_version_string();
  if (!st) st = put_primitive(c, kUtf8, build, std::strlen(build));
  return st;
}

// ---- reading --------------------------------------------------------------------

int sav_open_read(vntenv *env, const char *filename, savcodec *c) {
  *c = savcodec{};
  c->env = env;
  int st = 0;
  FILE *fp = io_open_compressed(env, filename, "rb", nullptr, 1, 1, &st);
  if (!fp) return st ? st : -1423;
  int64_t cap = 0;
  for (;;) {
    if (c->size == cap) {
      int64_t ncap = cap ? 2 * cap : 65536;
      auto *p = static_cast<unsigned char *>(mem_realloc(c->data, size_t(ncap)));
      if (!p) {
        st = 1001;
        break;
      }
      c->data = p;
      cap = ncap;
    }
    size_t got = std::fread(c->data + c->size, 1, size_t(cap - c->size), fp);
    c->size += int64_t(got);
    if (got == 0) {
      if (std::ferror(fp)) st = 1426;
      break;
    }
  }
  int cst = io_close_compressed(filename, &fp);
  if (!st) st = cst;
  if (st) {
    sav_close_read(c);
    return st;
  }
  // The header.
  const unsigned char *p;
  int64_t len;
  int32_t version = 0;
  if (take_primitive(c, kUtf8, &p, &len) || len != int64_t(std::strlen(kMagic)) || std::memcmp(p, kMagic, size_t(len)) ||
      take_int32(c, &version) || version != kFormatVersion || take_primitive(c, kUtf8, &p, &len)) {
    sav_close_read(c);
    return kNotSav;
  }
  return 0;
}

void sav_close_read(savcodec *c) {
  mem_free(&c->data);
  c->size = c->pos = 0;
  c->depth = 0;
}

int sav_read_begin_element(savcodec *c, int tag) {
  if (c->depth > 0 && c->ends[c->depth - 1] < 0 && at_eoc(c)) return kData;
  header h;
  if (int st = peek_header(c, &h)) return st;
  if ((h.id & 0xC0) != 0x40 || !h.constructed || h.tag != tag) return kData;
  if (c->depth == 1) c->skipped = 0;  // a section begins
  return enter(c, h, tag);
}

int sav_read_end_element(savcodec *c, int tag) {
  if (c->depth <= 0 || c->tags[c->depth - 1] != tag) return kValue;
  int st = leave(c);
  if (!st && c->depth == 1 && c->skipped) {
    if (tag >= 0 && tag < 64) c->extra_sections |= uint64_t(1) << tag;
    c->skipped = 0;
  }
  return st;
}

int sav_next_tag_is(savcodec *c, int tag, int *yes) {
  *yes = 0;
  int64_t end = limit(c);
  if (c->pos >= end || (c->depth > 0 && c->ends[c->depth - 1] < 0 && at_eoc(c))) return 0;
  header h;
  if (int st = peek_header(c, &h)) return st;
  *yes = (h.id & 0xC0) == 0x40 && h.constructed && h.tag == tag;
  return 0;
}

int sav_read_int(savcodec *c, int32_t *v) { return take_int32(c, v); }

int sav_read_long_copy(savcodec *c, int64_t *v) {
  int64_t x = 0;
  int st = take_int64(c, &x);
  if (!st) *v = x;
  return st;
}

int sav_read_char(savcodec *c, char *ch) {
  const unsigned char *p;
  int64_t len;
  if (int st = take_primitive(c, kUtf8, &p, &len)) return st;
  if (len != 1) return kValue;
  *ch = char(p[0]);
  return 0;
}

int sav_read_string(savcodec *c, char **text) {
  *text = nullptr;
  int st = sav_read_begin_element(c, 24);
  int64_t len = 0;
  if (!st) st = take_int64(c, &len);
  if (!st && len >= 0) {
    const unsigned char *p;
    int64_t got;
    st = take_primitive(c, kUtf8, &p, &got);
    if (!st && got != len) st = kValue;
    if (!st) {
      *text = static_cast<char *>(mem_alloc(size_t(len) + 1));
      if (!*text) st = 1001;
    }
    if (!st) {
      std::memcpy(*text, p, size_t(len));
      (*text)[len] = '\0';
    }
  }
  if (!st) st = sav_read_end_element(c, 24);
  if (st) mem_free(text);
  return st;
}

int sav_read_string_array(savcodec *c, int64_t n, char **ptrs, int64_t bytes, char *block) {
  int st = enter_array(c, 0);
  int64_t used = 0;
  for (int64_t i = 0; i < n && !st; ++i) {
    const unsigned char *p;
    int64_t len;
    st = take_primitive(c, kUtf8, &p, &len);
    if (!st && len + 1 > bytes - used) st = kValue;
    if (!st) {
      std::memcpy(block + used, p, size_t(len));
      block[used + len] = '\0';
      ptrs[i] = block + used;
      used += len + 1;
    }
  }
  if (!st) st = leave_array(c, 0);
  return st;
}

int sav_read_double_array(savcodec *c, int tag, int64_t n, double *v) { return read_array(c, tag, n, v, take_real); }
int sav_read_int_array(savcodec *c, int tag, int64_t n, int32_t *v) { return read_array(c, tag, n, v, take_int32); }
int sav_read_long_array(savcodec *c, int tag, int64_t n, int64_t *v) { return read_array(c, tag, n, v, take_int64); }

int sav_read_char_array(savcodec *c, int tag, int64_t n, char *v) {
  int st = tag > 0 ? sav_read_begin_element(c, tag) : 0;
  const unsigned char *p;
  int64_t len = 0;
  if (!st) st = take_primitive(c, kUtf8, &p, &len);
  if (!st && len < n) st = kData;
  if (!st && n > 0) std::memcpy(v, p, size_t(n));
  if (!st && len > n) c->skipped = 1;
  if (!st && tag > 0) st = sav_read_end_element(c, tag);
  return st;
}

int sav_read_int_lists(savcodec *c, int tag, int32_t *n1, int32_t **l1, int32_t *n2, int32_t **l2) {
  *n1 = *n2 = 0;
  *l1 = *l2 = nullptr;
  int st = sav_read_begin_element(c, tag);
  int32_t *counts[2] = {n1, n2};
  int32_t **lists[2] = {l1, l2};
  for (int k = 0; k < 2 && !st; ++k) {
    st = take_int32(c, counts[k]);
    int32_t n = *counts[k];
    // Each value takes at least three bytes of the file.
    if (!st && n > sav_bytes_left(c) / 3) st = kData;
    if (!st && n > 0) {
      *lists[k] = static_cast<int32_t *>(mem_alloc(size_t(n) * sizeof(int32_t)));
      if (!*lists[k]) st = 1001;
    }
    if (!st) st = sav_read_int_array(c, 0, n > 0 ? n : 0, *lists[k]);
  }
  if (!st) st = sav_read_end_element(c, tag);
  if (st) {
    mem_free(l1);
    mem_free(l2);
    *n1 = *n2 = 0;
  }
  return st;
}

// ---- name lists -----------------------------------------------------------------

int util_names_write_list(savcodec *codec, int32_t count, const char *const *names, int64_t bytes, int tag) {
  if (tag < 0) tag = 19;
  int st = sav_begin_element(codec, tag);
  if (!st) st = sav_write_int(codec, count);
  if (!st) st = sav_write_size(codec, bytes);
  if (!st) st = sav_write_string_array(codec, count > 0 ? count : 0, names);
  if (!st) st = sav_end_element(codec);
  return st;
}

int util_names_read_list(savcodec *codec, int32_t *count, char ***names, int64_t *bytes, char **block, int tag) {
  if (tag < 0) tag = 19;
  *count = 0;
  *names = nullptr;
  *bytes = 0;
  *block = nullptr;
  int32_t n = 0;
  int64_t b = 0;
  int st = sav_read_begin_element(codec, tag);
  if (!st) st = sav_read_int(codec, &n);
  if (!st) st = sav_read_long_copy(codec, &b);
  if (n < 0) n = 0, b = 0;
  // Every name takes two bytes of the file at least, every byte of the
  // block one (or the terminating zero of its name).
  if (!st && (b < 0 || n > sav_bytes_left(codec) / 2 || b > sav_bytes_left(codec) + n)) st = kData;
  if (!st) {
    *names = static_cast<char **>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(char *)));
    *block = static_cast<char *>(mem_alloc(size_t(b > 0 ? b : 1)));
    if (!*names || !*block) st = 1001;
  }
  if (!st) st = sav_read_string_array(codec, n, *names, b, *block);
  if (!st) st = sav_read_end_element(codec, tag);
  if (st) {
    mem_free(names);
    mem_free(block);
    return st;
  }
  *count = n;
  *bytes = b;
  return 0;
}
