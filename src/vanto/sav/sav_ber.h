// BER octet streams (ASN.1 Basic Encoding Rules) and element framing: the
// bottom layer of the SAV codec.
//
// A write stream keeps up to 12288 octets in its buffer. After every element
// the write-out step hands the first 4096 octets to the sink once 8192 or more
// are pending, so a constructed element whose opening octets are still in the
// buffer when it is closed gets a definite length, and one that spans a
// write-out keeps the indefinite form (80 ... 00 00). Small streams therefore
// hold definite lengths only.
//
// A read stream tops its buffer up in blocks of 4096 octets whenever fewer
// than 4096 unread octets are buffered; after an element's header has been
// read, either its whole contents or at least 4096 octets of them are in the
// buffer.
//
// Stream offsets are signed 64-bit counts of octets from the start of the
// stream; an element end of -1 stands for no definite end. The layer allocates
// its records with malloc, prints nothing and keeps no global state.
#pragma once
#include <cstdint>
#include <cstdio>

// Statuses of the BER layer.
enum : int {
  BER_OK = 0,
  BER_VALUE = 1,    // a value cannot be taken as it stands (too wide, truncated, unreadable form)
  BER_NO_MORE = 2,  // the enclosing element has no further element
  BER_SHORT = 3,    // an array holds fewer elements than asked for
  BER_KIND = 4,     // another class, tag number or form than expected; malformed framing
  BER_END = 5,      // the data ends early
  BER_IO = 6,       // a write, flush or close of the sink failed, or a memory block is full
};

// Classes of identifiers.
enum : int { BER_UNIVERSAL = 0, BER_APPLICATION = 1, BER_CONTEXT = 2, BER_PRIVATE = 3 };

// Universal tag numbers used here.
enum : uint32_t {
  BER_TAG_EOC = 0,
  BER_TAG_BOOLEAN = 1,
  BER_TAG_INTEGER = 2,
  BER_TAG_NULL = 5,
  BER_TAG_REAL = 9,
  BER_TAG_ENUMERATED = 10,
  BER_TAG_UTF8STRING = 12,
  BER_TAG_SEQUENCE = 16,
};

constexpr int64_t BER_BLOCK = 4096;
constexpr int64_t BER_WRITE_MARK = 8192;
constexpr int64_t BER_WRITE_BUFFER = 12288;
constexpr int64_t BER_READ_BUFFER = 8196;
// Deepest nesting of indefinite elements or constructed strings a reader
// follows; deeper input is refused with BER_KIND.
constexpr int BER_MAX_NESTING = 64;

struct berwriter {
  int (*write)(berwriter *, int64_t n);  // hands the first n buffered octets to the sink
  int (*flush)(berwriter *);
  int (*close)(berwriter *);
  void *sink;        // FILE, or the memory block
  int64_t capacity;  // memory block size
  int64_t written;   // octets handed to the sink
  int64_t pending;   // octets in the buffer
  unsigned char buf[BER_WRITE_BUFFER];
};

struct berreader {
  int (*fill)(berreader *);
  int (*close)(berreader *);
  const void *source;  // FILE, or the memory block
  int64_t size;        // memory block size; for a regular plain file its size; else -1
  int64_t base;        // stream offset of buffer octet 0
  int64_t pos;         // buffer index of the next octet
  int64_t valid;       // valid octets in the buffer
  int at_end;          // the source has delivered its last octet
  unsigned char buf[BER_READ_BUFFER];
};

// ---- streams ----------------------------------------------------------------------
// Null on failure. A stream over a caller's FILE flushes it when closed but
// leaves it open (the FILE of a compressed file has no descriptor: the
// caller opens and closes it).
berwriter *ber_writer_open_file(FILE *fp);
berwriter *ber_writer_open_memory(void *block, int64_t capacity);
int ber_writer_flush(berwriter *w);
// Writes what is pending, flushes, closes the sink and frees the record, on
// every path; the first failure is returned.
int ber_writer_close(berwriter *w);
// Stream offset of the next octet written.
inline int64_t ber_writer_offset(const berwriter *w) { return w->written + w->pending; }

berreader *ber_reader_open_file(FILE *fp);
berreader *ber_reader_open_memory(const void *block, int64_t size);
int ber_reader_close(berreader *r);
inline int64_t ber_reader_offset(const berreader *r) { return r->base + r->pos; }

// ---- element framing: writing ------------------------------------------------------
// Opens a constructed element with the indefinite length octet 80; *start is
// the stream offset of its contents.
int ber_begin_constructed(berwriter *w, int cls, uint32_t tag, int64_t *start);
// Closes the element whose contents began at start: a definite length when
// its 80 octet is still buffered, else 00 00 after the contents.
int ber_end_constructed(berwriter *w, int64_t start);
int ber_put_null_tagged(berwriter *w, int cls, uint32_t tag);
int ber_put_null(berwriter *w);

// ---- element framing: reading ------------------------------------------------------
// Reads the identifier and length octets of the next element inside end.
// Normal mode consumes them and stores the element's end in *len_or_end (-1
// for indefinite); peek mode consumes nothing and stores the length itself.
// Refused with BER_KIND: tag numbers beyond 32 bits, more than 8 length
// octets, lengths beyond INT64_MAX, primitive elements of indefinite length.
int ber_read_header(berreader *r, int64_t end, int *cls, int *constructed, uint32_t *tag, int64_t *len_or_end,
                    int peek);
int ber_enter_constructed(berreader *r, int64_t end, int cls, uint32_t tag, int64_t *elem_end);
int ber_get_null_tagged(berreader *r, int64_t end, int cls, uint32_t tag);
int ber_get_null(berreader *r, int64_t end);
// Class 0 and tag 0 at the end of a definite element or at end-of-contents.
int ber_peek_tag(berreader *r, int64_t end, int *cls, uint32_t *tag);
int ber_peek_length(berreader *r, int64_t end, int64_t *len);
// Moves to the element end; for -1 skips through the end-of-contents octets.
int ber_skip_to_end(berreader *r, int64_t elem_end);
int ber_skip_element(berreader *r, int64_t end);

// ---- shared by the value codecs ----------------------------------------------------
// Stores identifier octets into the buffer (no write-out).
void ber_store_identifier(berwriter *w, int cls, int constructed, uint32_t tag);
// Stores a definite length into the buffer.
void ber_store_length(berwriter *w, uint64_t len);
// The write-out step run after every element.
int ber_write_out(berwriter *w);
// Moves unread octets to the buffer start and fills once when fewer than
// 4096 are buffered.
void ber_top_up(berreader *r);
// Reads the header of a primitive element of class cls and tag number tag
// against end; *elem_end is its end. Status 4 for another element (header
// consumed).
int ber_read_primitive(berreader *r, int64_t end, int cls, uint32_t tag, int64_t *elem_end);
// The content octets of the element just entered that are buffered, at most
// up to its end.
inline const unsigned char *ber_content(const berreader *r, int64_t elem_end, int64_t *avail) {
  int64_t left = elem_end - r->base - r->pos, buffered = r->valid - r->pos;
  *avail = left < buffered ? left : buffered;
  return r->buf + r->pos;
}

// Array framing shared by the typed arrays: an element callback per entry.
// Puts: identifier (constructed), 80, each element followed by the write-out
// step, then ber_end_constructed. Gets: the array must be constructed and of
// the class and tag; entry i is read against the array's end (status 2 there
// becomes 3); status 1 of an entry is remembered and returned at the end; the
// rest of the array is skipped.
template <class F> int ber_put_array(berwriter *w, int cls, uint32_t tag, uint64_t n, F put_entry) {
  int64_t start = 0;
  int st = ber_begin_constructed(w, cls, tag, &start);
  for (uint64_t i = 0; i < n && !st; ++i) st = put_entry(i);
  return st ? st : ber_end_constructed(w, start);
}

template <class F> int ber_get_array(berreader *r, int64_t end, int cls, uint32_t tag, uint64_t n, F get_entry) {
  int c = 0, k = 0;
  uint32_t t = 0;
  int64_t aend = 0;
  if (int st = ber_read_header(r, end, &c, &k, &t, &aend, 0)) return st;
  if (c != cls || t != tag || !k) return BER_KIND;
  int value = 0;
  for (uint64_t i = 0; i < n; ++i) {
    int st = get_entry(aend, i);
    if (st == BER_VALUE) {
      value = 1;
    } else if (st == BER_NO_MORE) {
      return BER_SHORT;
    } else if (st) {
      return st;
    }
  }
  if (int st = ber_skip_to_end(r, aend)) return st;
  return value ? BER_VALUE : BER_OK;
}
