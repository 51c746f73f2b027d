// BER streams over a FILE, a descriptor or a memory block, and the element
// framing: identifiers, lengths, constructed elements, headers, skipping.
#include "sav/sav_ber.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace {

// ---- sinks and sources ------------------------------------------------------------

int file_write(berwriter *w, int64_t n) {
  // The stream's error flag decides, not the count written. The flag is sticky, so an earlier
  // failure on the same FILE is reported here too.
  FILE *f = static_cast<FILE *>(w->sink);
  std::fwrite(w->buf, 1, size_t(n), f);
  return std::ferror(f) ? BER_IO : BER_OK;
}
int file_flush(berwriter *w) { return std::fflush(static_cast<FILE *>(w->sink)) ? BER_IO : BER_OK; }
// The caller closes the FILE.
int file_close_write(berwriter *w) { return std::fflush(static_cast<FILE *>(w->sink)) ? BER_IO : BER_OK; }

// `written` is the offset of the next free octet in the block. It is advanced by the callers after
// a success, so a refused write leaves the count as it was.
int mem_write(berwriter *w, int64_t n) {
  if (n > w->capacity - w->written) return BER_IO;
  std::memcpy(static_cast<unsigned char *>(w->sink) + w->written, w->buf, size_t(n));
  return BER_OK;
}
int mem_flush(berwriter *) { return BER_OK; }
int mem_close_write(berwriter *) { return BER_OK; }

int file_fill(berreader *r) {
  FILE *f = static_cast<FILE *>(const_cast<void *>(r->source));
  // Appends behind the unread octets, so the buffer needs room for a full block after `valid`.
  // `ber_top_up` ensures this by moving the unread part to the front first.
  size_t got = std::fread(r->buf + r->valid, 1, size_t(BER_BLOCK), f);
  if (std::ferror(f)) {
    r->at_end = 1;
    return BER_IO;
  }
  r->valid += int64_t(got);
  if (std::feof(f)) r->at_end = 1;
  return BER_OK;
}
int file_close_read(berreader *) { return BER_OK; }

int mem_fill(berreader *r) {
  // `base + valid` is the offset in the block of the first octet not yet copied. When the rest
  // fits into one block, this fill is the last; with exactly one block left, `at_end` is set at
  // once.
  int64_t from = r->base + r->valid, rest = r->size - from;
  int64_t n = rest > BER_BLOCK ? BER_BLOCK : rest;
  if (n > 0) std::memcpy(r->buf + r->valid, static_cast<const unsigned char *>(r->source) + from, size_t(n));
  r->valid += n;
  if (rest <= BER_BLOCK) r->at_end = 1;
  return BER_OK;
}
int mem_close_read(berreader *) { return BER_OK; }

// Zeroed memory is the valid initial state: nothing pending, nothing written. The reader relies on
// the same for `base`, `pos`, `valid` and `at_end`.
berwriter *new_writer() { return static_cast<berwriter *>(std::calloc(1, sizeof(berwriter))); }

berreader *new_reader() { return static_cast<berreader *>(std::calloc(1, sizeof(berreader))); }

berreader *file_reader(berreader *r, FILE *f) {
  r->fill = file_fill;
  r->close = file_close_read;
  r->source = f;
  r->size = -1;
  struct stat sb;
  int fd = fileno(f);
  // The size is known only for a regular file read from its start; for a pipe, or a FILE already
  // advanced, it stays -1.
  if (fd >= 0 && fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && std::ftell(f) == 0) r->size = int64_t(sb.st_size);
  r->fill(r);
  return r;
}

// Reads the header at the current position. Returns the status; on success
// the header's size in octets, the class, form, tag and length (-1
// indefinite).
int parse_header(berreader *r, int *cls, int *constructed, uint32_t *tag, int64_t *len, int64_t *hdr) {
  // Works on the buffer alone and leaves `pos` unchanged, so a caller can peek or advance by
  // `hdr`. For example, the octets A3 05 give class 2, constructed, tag 3, length 5 and a header
  // of 2.
  ber_top_up(r);
  const unsigned char *p = r->buf + r->pos;
  int64_t avail = r->valid - r->pos;
  if (avail < 2) return BER_END;
  int64_t i = 0;
  unsigned char id = p[i++];
  *cls = id >> 6;
  *constructed = (id & 0x20) != 0;
  uint32_t t = id & 0x1F;
  // Low bits all set announce a long tag: seven bits per octet, highest first, with the top bit
  // set on all but the last. The octets 81 48 give 1 * 128 + 72 = 200.
  if (t == 0x1F) {
    uint64_t v = 0;
    for (;;) {
      if (i >= avail) return BER_END;
      unsigned char b = p[i++];
      v = (v << 7) | (b & 0x7F);
      if (v > UINT32_MAX) return BER_KIND;
      if (!(b & 0x80)) break;
    }
    t = uint32_t(v);
  }
  *tag = t;
  if (i >= avail) return BER_END;
  unsigned char l = p[i++];
  if (l == 0x80) {
    // Only a constructed element can have indefinite length, because its end is found by reading
    // child elements up to the end-of-contents marker.
    if (!*constructed) return BER_KIND;
    *len = -1;
  } else if (l < 0x80) {
    *len = l;
  } else {
    int n = l & 0x7F;
    // At most 8 length octets fit the accumulator, and a value above INT64_MAX is refused below
    // since lengths are signed and -1 means indefinite.
    if (n > 8) return BER_KIND;
    if (avail - i < n) return BER_END;
    uint64_t v = 0;
    for (int k = 0; k < n; ++k) v = (v << 8) | p[i++];
    if (v > uint64_t(INT64_MAX)) return BER_KIND;
    *len = int64_t(v);
  }
  *hdr = i;
  return BER_OK;
}

// `e` is an absolute stream offset, or negative for indefinite length. A definite element is
// jumped over without parsing its contents; an indefinite one has to be walked child by child.
int skip_to_end(berreader *r, int64_t e, int nesting) {
  if (e < 0) {
    // Each indefinite level costs a recursive call, so the limit keeps nested input from
    // exhausting the stack.
    if (nesting >= BER_MAX_NESTING) return BER_KIND;
    for (;;) {
      int cls = 0, k = 0;
      uint32_t tag = 0;
      int64_t end = 0;
      if (int st = ber_read_header(r, -1, &cls, &k, &tag, &end, 0)) return st;
      if (int st = skip_to_end(r, end, nesting + 1)) return st;
      // Tested after the skip, so the marker itself is consumed and the position lies behind the
      // whole element.
      if (tag == BER_TAG_EOC) return BER_OK;
    }
  }
  // An element that reaches beyond its enclosing one is malformed.
  if (e < r->base + r->pos) return BER_KIND;
  // The target may lie many blocks ahead: the buffer is discarded and refilled until it covers the
  // target. A refill that adds nothing means the input ended inside the element.
  while (e > r->base + r->valid) {
    r->pos = r->valid;
    int64_t before = r->base + r->valid;
    ber_top_up(r);
    if (r->base + r->valid == before) return BER_END;
  }
  r->pos = e - r->base;
  return BER_OK;
}

}  // namespace

// ---- streams ----------------------------------------------------------------------

berwriter *ber_writer_open_file(FILE *fp) {
  berwriter *w = fp ? new_writer() : nullptr;
  if (!w) return nullptr;
  w->write = file_write;
  w->flush = file_flush;
  w->close = file_close_write;
  w->sink = fp;
  return w;
}

berwriter *ber_writer_open_memory(void *block, int64_t capacity) {
  berwriter *w = block && capacity >= 0 ? new_writer() : nullptr;
  if (!w) return nullptr;
  w->write = mem_write;
  w->flush = mem_flush;
  w->close = mem_close_write;
  w->sink = block;
  w->capacity = capacity;
  return w;
}

// Afterwards the length octets of elements still open have left the buffer, so
// `ber_end_constructed` closes those in indefinite form.
int ber_writer_flush(berwriter *w) {
  int st = w->pending ? w->write(w, w->pending) : BER_OK;
  if (st) return st;
  w->written += w->pending;
  w->pending = 0;
  return w->flush(w);
}

int ber_writer_close(berwriter *w) {
  if (!w) return BER_OK;
  // The close hook and the free run even when the flush fails, and the first error is the one
  // returned. The writer must not be used afterwards.
  int st = ber_writer_flush(w);
  int cst = w->close(w);
  std::free(w);
  return st ? st : cst;
}

berreader *ber_reader_open_file(FILE *fp) {
  berreader *r = fp ? new_reader() : nullptr;
  return r ? file_reader(r, fp) : nullptr;
}

berreader *ber_reader_open_memory(const void *block, int64_t size) {
  berreader *r = block && size >= 0 ? new_reader() : nullptr;
  if (!r) return nullptr;
  r->fill = mem_fill;
  r->close = mem_close_read;
  r->source = block;
  r->size = size;
  r->fill(r);
  return r;
}

int ber_reader_close(berreader *r) {
  if (!r) return BER_OK;
  int st = r->close(r);
  std::free(r);
  return st;
}

// ---- writing ------------------------------------------------------------------------

void ber_store_identifier(berwriter *w, int cls, int constructed, uint32_t tag) {
  unsigned char first = static_cast<unsigned char>(((cls & 3) << 6) | (constructed ? 0x20 : 0));
  unsigned char *p = w->buf + w->pending;
  if (tag < 31) {
    p[0] = static_cast<unsigned char>(first | tag);
    w->pending += 1;
    return;
  }
  // Counts the seven-bit groups, at least one. Tag 200 needs two and is stored after the first
  // octet as 81 48.
  int groups = 1;
  for (uint32_t v = tag >> 7; v; v >>= 7) ++groups;
  p[0] = static_cast<unsigned char>(first | 0x1F);
  for (int i = 0; i < groups; ++i) {
    unsigned char g = static_cast<unsigned char>((tag >> (7 * (groups - 1 - i))) & 0x7F);
    p[1 + i] = static_cast<unsigned char>(g | (i < groups - 1 ? 0x80 : 0));
  }
  w->pending += 1 + groups;
}

void ber_store_length(berwriter *w, uint64_t len) {
  unsigned char *p = w->buf + w->pending;
  if (len < 128) {
    p[0] = static_cast<unsigned char>(len);
    w->pending += 1;
    return;
  }
  // Long form: the count of length octets with the top bit set, then the length, highest octet
  // first. 300 becomes 82 01 2C.
  int n = 0;
  for (uint64_t v = len; v; v >>= 8) ++n;
  p[0] = static_cast<unsigned char>(0x80 | n);
  for (int i = 0; i < n; ++i) p[1 + i] = static_cast<unsigned char>(len >> (8 * (n - 1 - i)));
  w->pending += 1 + n;
}

int ber_write_out(berwriter *w) {
  // Sends one block and keeps the tail, so that recently opened elements can still have their
  // length filled in. Each put must end here, or the pending octets could outgrow the buffer.
  if (w->pending < BER_WRITE_MARK) return BER_OK;
  if (int st = w->write(w, BER_BLOCK)) return st;
  w->written += BER_BLOCK;
  w->pending -= BER_BLOCK;
  std::memmove(w->buf, w->buf + BER_BLOCK, size_t(w->pending));
  return BER_OK;
}

int ber_begin_constructed(berwriter *w, int cls, uint32_t tag, int64_t *start) {
  // Openings without elements between them never fill the buffer in use; a
  // caller that nests thousands deep only loses definite lengths.
  if (w->pending >= BER_WRITE_BUFFER - 1024)
    if (int st = ber_write_out(w)) return st;
  ber_store_identifier(w, cls, 1, tag);
  // Indefinite length is written as a placeholder. It is already valid if it leaves the buffer
  // before the element is closed; `start` is the absolute offset just behind it.
  w->buf[w->pending++] = 0x80;
  *start = w->written + w->pending;
  return BER_OK;
}

int ber_end_constructed(berwriter *w, int64_t start) {
  // True only while the length octet, at index `at - 1`, is still in the buffer. Then the
  // placeholder is replaced by the definite length.
  if (start > w->written) {
    int64_t at = start - w->written;  // buffer index of the contents
    uint64_t len = uint64_t(w->pending - at);
    if (len < 128) {
      w->buf[at - 1] = static_cast<unsigned char>(len);
    } else {
      int n = 0;
      for (uint64_t v = len; v; v >>= 8) ++n;
      // The long form needs `n` more octets, so the contents move up first. For 300 octets of
      // contents the placeholder becomes 82, the contents shift by 2 and 01 2C fills the gap.
      // Enclosing elements stay correct, as their contents start earlier.
      std::memmove(w->buf + at + n, w->buf + at, size_t(len));
      w->buf[at - 1] = static_cast<unsigned char>(0x80 | n);
      for (int i = 0; i < n; ++i) w->buf[at + i] = static_cast<unsigned char>(len >> (8 * (n - 1 - i)));
      w->pending += n;
    }
  } else {
    // The placeholder has already gone out, so the element stays indefinite and needs the two zero
    // octets that mark its end.
    w->buf[w->pending++] = 0;
    w->buf[w->pending++] = 0;
  }
  return ber_write_out(w);
}

int ber_put_null_tagged(berwriter *w, int cls, uint32_t tag) {
  ber_store_identifier(w, cls, 0, tag);
  w->buf[w->pending++] = 0;
  return ber_write_out(w);
}

int ber_put_null(berwriter *w) { return ber_put_null_tagged(w, BER_UNIVERSAL, BER_TAG_NULL); }

// ---- reading ------------------------------------------------------------------------

void ber_top_up(berreader *r) {
  // Pointers into the buffer are invalid after this, since unread octets move to the front. The
  // absolute position `base + pos` stays the same, which is why element ends are kept as absolute
  // offsets.
  if (r->at_end || r->valid - r->pos >= BER_BLOCK) return;
  int64_t unread = r->valid - r->pos;
  if (r->pos > 0) std::memmove(r->buf, r->buf + r->pos, size_t(unread));
  r->base += r->pos;
  r->valid = unread;
  r->pos = 0;
  r->fill(r);
}

int ber_read_header(berreader *r, int64_t end, int *cls, int *constructed, uint32_t *tag, int64_t *len_or_end,
                    int peek) {
  // An `end` of -1 means the enclosing element is indefinite and sets no limit; its marker is then
  // returned like any other element. A peek skips this test, so the peek functions make it
  // themselves.
  if (!peek && end != -1 && r->base + r->pos >= end) return BER_NO_MORE;
  int c = 0, k = 0;
  uint32_t t = 0;
  int64_t len = 0, hdr = 0;
  if (int st = parse_header(r, &c, &k, &t, &len, &hdr)) return st;
  *cls = c;
  *constructed = k;
  *tag = t;
  // A peek hands out the raw length and does not advance, while a real read hands out the absolute
  // end of the contents, or -1 when indefinite.
  if (peek) {
    *len_or_end = len;
    return BER_OK;
  }
  int64_t start = r->base + r->pos + hdr;
  // Keeps `start + len` below from overflowing on a huge claimed length.
  if (len >= 0 && len > INT64_MAX - start) return BER_END;
  r->pos += hdr;
  ber_top_up(r);
  *len_or_end = len < 0 ? -1 : start + len;
  // Less than a full block unread after topping up means the source is exhausted, so contents
  // reaching past `valid` are cut short. Longer contents with a full block at hand pass here and
  // are checked as they are read.
  if (len >= 0 && start + len - r->base > r->valid && r->valid - r->pos < BER_BLOCK) return BER_END;
  return BER_OK;
}

int ber_enter_constructed(berreader *r, int64_t end, int cls, uint32_t tag, int64_t *elem_end) {
  int c = 0, k = 0;
  uint32_t t = 0;
  int64_t e = 0;
  if (int st = ber_read_header(r, end, &c, &k, &t, &e, 0)) return st;
  // The header has been consumed by now, so a mismatch cannot be retried with another tag. Use
  // `ber_peek_tag` first where an element is optional.
  if (c != cls || t != tag || !k) return BER_KIND;
  *elem_end = e;
  return BER_OK;
}

int ber_read_primitive(berreader *r, int64_t end, int cls, uint32_t tag, int64_t *elem_end) {
  int c = 0, k = 0;
  uint32_t t = 0;
  if (int st = ber_read_header(r, end, &c, &k, &t, elem_end, 0)) return st;
  return c != cls || t != tag || k ? BER_KIND : BER_OK;
}

int ber_get_null_tagged(berreader *r, int64_t end, int cls, uint32_t tag) {
  int64_t e = 0;
  if (int st = ber_read_primitive(r, end, cls, tag, &e)) return st;
  return ber_skip_to_end(r, e);
}

int ber_get_null(berreader *r, int64_t end) { return ber_get_null_tagged(r, end, BER_UNIVERSAL, BER_TAG_NULL); }

int ber_peek_tag(berreader *r, int64_t end, int *cls, uint32_t *tag) {
  // The end of a definite element reports class 0 and tag 0, the same pair as an end-of-contents
  // marker, so a caller's loop can test both forms alike.
  if (end != -1 && r->base + r->pos >= end) {
    *cls = 0;
    *tag = 0;
    return BER_OK;
  }
  int k = 0;
  int64_t len = 0;
  return ber_read_header(r, end, cls, &k, tag, &len, 1);
}

int ber_peek_length(berreader *r, int64_t end, int64_t *len) {
  if (end != -1 && r->base + r->pos >= end) return BER_NO_MORE;
  int c = 0, k = 0;
  uint32_t t = 0;
  return ber_read_header(r, end, &c, &k, &t, len, 1);
}

int ber_skip_to_end(berreader *r, int64_t elem_end) { return skip_to_end(r, elem_end, 0); }

int ber_skip_element(berreader *r, int64_t end) {
  int c = 0, k = 0;
  uint32_t t = 0;
  int64_t e = 0;
  if (int st = ber_read_header(r, end, &c, &k, &t, &e, 0)) return st;
  if (int st = ber_skip_to_end(r, e)) return st;
  // A skipped marker means the enclosing indefinite element is finished, reported like reaching
  // `end` in a definite one.
  return t == BER_TAG_EOC ? BER_NO_MORE : BER_OK;
}
