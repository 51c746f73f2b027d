// BER character and text codecs (UTF8String).
#include "sav/sav_ber_text.h"

#include <cstring>

namespace {

// Writes and reads single characters and NUL-terminated texts as UTF8String elements, without
// checking that the octets are valid UTF-8. Long texts pass through the stream buffers in pieces,
// with a write-out or a top-up before each piece. The text reader also accepts constructed
// strings, joining their segments by recursion into one buffer. A text that does not fit is cut,
// terminated and reported with status 1, while the stream still moves to the element's end. Text
// arrays pack their entries one after another into a single block supplied by the caller.
void store_char(berwriter *w, int cls, uint32_t tag, char ch) {
  ber_store_identifier(w, cls, 0, tag);
  w->buf[w->pending++] = 1;
  w->buf[w->pending++] = static_cast<unsigned char>(ch);
}

// The first content octet of the primitive element just entered; skips it.
int take_char(berreader *r, int64_t elem_end, char *out) {
  *out = elem_end > ber_reader_offset(r) ? static_cast<char>(r->buf[r->pos]) : 0;
  // Further content octets are passed over without a status of their own.
  return ber_skip_to_end(r, elem_end);
}

int get_char(berreader *r, int64_t end, int cls, uint32_t tag, char *out) {
  int64_t e = 0;
  // A failure here leaves *out untouched.
  if (int st = ber_read_primitive(r, end, cls, tag, &e)) return st;
  return take_char(r, e, out);
}

// Reads the contents of a text element whose header has just been read into
// buffer (capacity octets, at least 1); *len is the length stored.
int take_text(berreader *r, int64_t elem_end, int constructed, int cls, uint32_t tag, uint64_t capacity, char *buffer,
              uint64_t *len, int nesting) {
  *len = 0;
  // A string with no segments thus ends up as a terminated, zero-length text.
  buffer[0] = '\0';
  if (!constructed) {
    uint64_t total = uint64_t(elem_end - ber_reader_offset(r));
    // One octet is reserved for the NUL: with capacity 8, a text of 7 octets fits, while one of 8
    // keeps 7 and gives status 1.
    uint64_t keep = total < capacity ? total : capacity - 1;
    uint64_t done = 0;
    while (done < keep) {
      // Repeated in each round because the buffer holds only part of a long text; no octets left
      // after it means the source ended inside the element.
      ber_top_up(r);
      uint64_t avail = uint64_t(r->valid - r->pos);
      if (avail == 0) return BER_END;
      uint64_t piece = keep - done;
      if (piece > avail) piece = avail;
      if (piece > uint64_t(BER_BLOCK)) piece = uint64_t(BER_BLOCK);
      std::memcpy(buffer + done, r->buf + r->pos, size_t(piece));
      r->pos += int64_t(piece);
      done += piece;
    }
    buffer[keep] = '\0';
    *len = keep;
    // Passes over the octets that were cut, so that the next read starts at an element boundary.
    if (int st = ber_skip_to_end(r, elem_end)) return st;
    return total < capacity ? BER_OK : BER_VALUE;
  }
  // Bounds the recursion. Primitive segments have returned above, so only constructed levels are
  // refused here.
  if (nesting >= BER_MAX_NESTING) return BER_KIND;
  int result = BER_OK;
  for (;;) {
    // A definite element ends at its offset; an indefinite one (-1) ends at the end-of-contents
    // octets, which the peek below reports as class 0, tag 0 without consuming them.
    if (elem_end != -1 && ber_reader_offset(r) >= elem_end) break;
    int c = 0;
    uint32_t t = 0;
    if (int st = ber_peek_tag(r, elem_end, &c, &t)) return st;
    if (c == 0 && t == 0) break;
    int k = 0;
    int64_t e = 0;
    if (int st = ber_read_header(r, elem_end, &c, &k, &t, &e, 0)) return st;
    if (c != cls || t != tag) return BER_KIND;
    uint64_t got = 0;
    // Each segment starts on the NUL of the one before and gets the remaining room, which is at
    // least 1 because *len stays below the capacity. With capacity 8, "abc" fills 0 to 2 and "de"
    // is read at 3 with capacity 5.
    int st = take_text(r, e, k, cls, tag, capacity - *len, buffer + *len, &got, nesting + 1);
    *len += got;
    if (st == BER_VALUE) {
      // Later segments are not read once one was cut, as they would leave a gap in the text; the
      // skip after the loop passes over them.
      result = BER_VALUE;
      break;
    }
    if (st) return st;
  }
  // Also consumes the end-of-contents octets of an indefinite element.
  if (int st = ber_skip_to_end(r, elem_end)) return st;
  return result;
}

int get_text(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t capacity, char *buffer, uint64_t *len) {
  int c = 0, k = 0;
  uint32_t t = 0;
  int64_t e = 0;
  if (int st = ber_read_header(r, end, &c, &k, &t, &e, 0)) return st;
  if (c != cls || t != tag) return BER_KIND;
  // Without room even for the NUL, buffer must not be touched; the element is skipped all the
  // same.
  if (capacity < 1) {
    int st = ber_skip_to_end(r, e);
    return st ? st : BER_VALUE;
  }
  return take_text(r, e, k, cls, tag, capacity, buffer, len, 0);
}

int put_text(berwriter *w, int cls, uint32_t tag, const char *text) {
  if (!text) text = "";
  // The text ends at its first NUL, so octets after an embedded one are not written.
  uint64_t len = std::strlen(text);
  ber_store_identifier(w, cls, 0, tag);
  ber_store_length(w, len);
  for (uint64_t done = 0; done < len;) {
    // Makes room before each copy: at most 8191 octets stay pending, and a piece of 4096 brings
    // them to 12287 of 12288. A text of 10000 octets goes out as 4096, 4096 and 1808.
    if (int st = ber_write_out(w)) return st;
    uint64_t piece = len - done < uint64_t(BER_BLOCK) ? len - done : uint64_t(BER_BLOCK);
    std::memcpy(w->buf + w->pending, text + done, size_t(piece));
    w->pending += int64_t(piece);
    done += piece;
  }
  return ber_write_out(w);
}

}  // namespace

int ber_put_utf8char_tagged(berwriter *w, int cls, uint32_t tag, char ch) {
  store_char(w, cls, tag, ch);
  return ber_write_out(w);
}

int ber_put_utf8char(berwriter *w, char ch) { return ber_put_utf8char_tagged(w, 0, BER_TAG_UTF8STRING, ch); }

int ber_get_utf8char_tagged(berreader *r, int64_t end, int cls, uint32_t tag, char *out) {
  return get_char(r, end, cls, tag, out);
}

int ber_get_utf8char(berreader *r, int64_t end, char *out) { return get_char(r, end, 0, BER_TAG_UTF8STRING, out); }

// Each character becomes an element of its own, not one string.
int ber_put_utf8char_array_tagged(berwriter *w, int cls, uint32_t tag, uint64_t n, const char *chars) {
  return ber_put_array(w, cls, tag, n, [&](uint64_t i) {
    store_char(w, 0, BER_TAG_UTF8STRING, chars[i]);
    return ber_write_out(w);
  });
}

int ber_put_utf8char_array(berwriter *w, uint64_t n, const char *chars) {
  return ber_put_utf8char_array_tagged(w, 0, BER_TAG_SEQUENCE, n, chars);
}

int ber_get_utf8char_array_tagged(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, char *chars) {
  return ber_get_array(r, end, cls, tag, n,
                       [&](int64_t aend, uint64_t i) { return get_char(r, aend, 0, BER_TAG_UTF8STRING, &chars[i]); });
}

int ber_get_utf8char_array(berreader *r, int64_t end, uint64_t n, char *chars) {
  return ber_get_utf8char_array_tagged(r, end, 0, BER_TAG_SEQUENCE, n, chars);
}

int ber_put_utf8string_tagged(berwriter *w, int cls, uint32_t tag, const char *text) {
  return put_text(w, cls, tag, text);
}

int ber_put_utf8string(berwriter *w, const char *text) { return put_text(w, 0, BER_TAG_UTF8STRING, text); }

int ber_get_utf8string_tagged(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t capacity, char *buffer) {
  // The stored length is not passed on; callers get the terminated text and the status only.
  uint64_t len = 0;
  return get_text(r, end, cls, tag, capacity, buffer, &len);
}

int ber_get_utf8string(berreader *r, int64_t end, uint64_t capacity, char *buffer) {
  return ber_get_utf8string_tagged(r, end, 0, BER_TAG_UTF8STRING, capacity, buffer);
}

int ber_put_utf8string_array_tagged(berwriter *w, int cls, uint32_t tag, uint64_t n, const char *const *texts) {
  return ber_put_array(w, cls, tag, n, [&](uint64_t i) { return put_text(w, 0, BER_TAG_UTF8STRING, texts[i]); });
}

int ber_put_utf8string_array(berwriter *w, uint64_t n, const char *const *texts) {
  return ber_put_utf8string_array_tagged(w, 0, BER_TAG_SEQUENCE, n, texts);
}

int ber_get_utf8string_array_tagged(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, char **pointers,
                                    uint64_t capacity, char *block) {
  // Octets of block taken so far, NULs included; shared by all entries through the capture.
  uint64_t used = 0;
  return ber_get_array(r, end, cls, tag, n, [&](int64_t aend, uint64_t i) -> int {
    if (used >= capacity) {
      // No room left: this text and the ones after it are not read.
      pointers[i] = nullptr;
      // Status 1 lets the array loop go on, so the remaining pointers become null too; the final
      // skip then passes over the unread texts.
      return BER_VALUE;
    }
    uint64_t len = 0;
    // With capacity 8, "abc" takes 4 octets, "defgh" is cut to "def" and fills the block, and a
    // third text gets a null pointer.
    int st = get_text(r, aend, 0, BER_TAG_UTF8STRING, capacity - used, block + used, &len);
    // A cut text is still terminated and keeps its pointer. After any other status the array read
    // ends and pointers[i] is not set.
    if (st == BER_OK || st == BER_VALUE) {
      // The next text starts after the first NUL of this one.
      pointers[i] = block + used;
      used += std::strlen(block + used) + 1;
    }
    return st;
  });
}

int ber_get_utf8string_array(berreader *r, int64_t end, uint64_t n, char **pointers, uint64_t capacity, char *block) {
  return ber_get_utf8string_array_tagged(r, end, 0, BER_TAG_SEQUENCE, n, pointers, capacity, block);
}
