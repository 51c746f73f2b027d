// Reader toolkit: the services the model-file readers share.
//
// Character classes, the data-line reader with its line counter, token
// readers with length limits and a capped truncation warning, the readers'
// own number parsers (line-numbered errors, exponent limit 37), printing of
// line-numbered errors, the sparse row accumulator `rowblock`, row-wise to
// column-wise conversion and the typing of indicator columns.
#pragma once
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/mem.h"
#include "base/util_detclock.h"
#include "vanto/vanto_errors.h"

struct vntenv;
struct textstream;
struct nameset;

// ---- growable arrays -------------------------------------------------------

// A plain array grown through the memory layer; the readers hand its block
// over with release().  Growth: twice the capacity plus one, at least the
// size asked for.  reserve/push return 0, 1001 or 1012.
template <class T> struct rw_vec {
  T *p = nullptr;
  int64_t n = 0;
  int64_t cap = 0;

  int reserve(int64_t want) {
    if (want <= cap) return 0;
    constexpr int64_t maxcount = INT64_MAX / int64_t(sizeof(T)) / 2;
    if (want > maxcount) return VNTERR_LIMITS_TOO_BIG;
    int64_t nc = cap < maxcount / 2 ? 2 * cap + 1 : maxcount;
    if (nc < want) nc = want;
    T *q = static_cast<T *>(mem_realloc(p, size_t(nc) * sizeof(T)));
    if (!q) return VNTERR_NO_MEMORY;
    p = q;
    cap = nc;
    return 0;
  }
  int push(const T &v) {
    if (n == cap) {
      int st = reserve(n + 1);
      if (st) return st;
    }
    p[n++] = v;
    return 0;
  }
  // Sets the size to m, new elements taking v.
  int resize(int64_t m, const T &v) {
    int st = reserve(m);
    if (st) return st;
    for (int64_t i = n; i < m; i++) p[i] = v;
    n = m;
    return 0;
  }
  // Hands the block over (null when empty) and empties the array.
  T *release() {
    T *q = p;
    if (n == 0) mem_free(&q);
    p = nullptr;
    n = cap = 0;
    return q;
  }
  // Hands the block over, room for one element even when empty (null only
  // when that allocation fails), and empties the array: for the data a
  // problem copy requires whatever the counts (a model without matrix
  // entries or without columns).
  T *release_required() {
    if (!p && reserve(1)) return nullptr;
    T *q = p;
    p = nullptr;
    n = cap = 0;
    return q;
  }
  void clear() {
    mem_free(&p);
    n = cap = 0;
  }
};

// ---- character classes ------------------------------------------------------

enum : uint8_t {
  RW_CC_EXPONENT = 1,  // e E d D
  RW_CC_DIGIT = 2,
  RW_CC_COMMENT = 4,  // '*' and control characters that are not white space
  RW_CC_NAME = 8,     // printable, not blank (33..126)
  RW_CC_SENSE = 16,   // N L G E in either case
};
void rw_char_class_init(uint8_t *table);

// The fixed classes both tables are made from: white space, and the name
// characters (printable, not blank).
constexpr bool rw_is_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool rw_is_name_char(int c) { return c >= 33 && c <= 126; }

// True for a byte that belongs to a field: a name character or a byte >= 128.
inline bool rw_is_field_byte(const uint8_t *cls, unsigned char c) { return c >= 128 || (cls[c] & RW_CC_NAME); }

// Size of the line buffer of the line-oriented readers; a read takes at
// most RW_LINE_BUF - 1 bytes.
constexpr int64_t RW_LINE_BUF = 40044;
// Longest line, line end not counted, that the line-oriented readers accept.
constexpr int64_t RW_LINE_LIMIT = 9999;

// Reads the next data line (comment and blank lines are skipped but
// counted) into buf (RW_LINE_BUF bytes).  Returns 1 with a line, 0 at the
// end of the file or on an error (*status: 0 at the end, else the stream's
// status or -1465 after printing "Line longer than limit"). Each line read
// is one unit of work: charged to the environment's clock, or added to
// *held when held is given, for the caller to charge before the clock is
// read (a charge is an atomic addition, a stall on every short line).
int rw_read_data_line(vntenv *env, textstream *ts, char *buf, const uint8_t *cls, int64_t *line, int *status,
                      uint64_t *held = nullptr);

// Token readers: pass white space, copy the field (at most `limit` bytes,
// never splitting a UTF-8 character for names), skip the rest of a longer
// field with the capped truncation warning.  Return the position after the
// field.
// *cut (may be null) tells whether the field was longer than the limit.
//
// The byte classes of the scan cover all 256 byte values: white space
// (codes 9 to 13 and 32) and field bytes (the name characters 33 to 126 of
// rw_char_class_init, whose classes are fixed, and every byte from 128 on).
// The NUL is neither, so it ends both scans.
struct rw_scan_classes {
  uint8_t white[256];
  uint8_t field[256];
};

constexpr rw_scan_classes rw_make_scan_classes() {
  rw_scan_classes t{};
  for (int c = 0; c < 256; c++) {
    t.white[c] = rw_is_white(static_cast<unsigned char>(c)) ? 1 : 0;
    t.field[c] = (rw_is_name_char(c) || c >= 128) ? 1 : 0;
  }
  return t;
}

inline constexpr rw_scan_classes rw_scan = rw_make_scan_classes();

// Copies the k bytes of a field, k <= limit.  Fields are mostly short: up
// to 16 bytes two overlapping word moves within the k bytes, no library
// call.  Each move is also conditioned on the limit, so that where a
// caller's limit is a small constant (a buffer of a few bytes) no move
// wider than the buffer is compiled in.
inline void rw_copy_field(char *dst, const unsigned char *src, int k, int limit) {
  if (k < 4) {
    for (int i = 0; i < k; i++) dst[i] = char(src[i]);
  } else if (limit >= 4 && k < 8) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + k - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + k - 4, &b, 4);
  } else if (limit >= 8 && k <= 16) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + k - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + k - 8, &b, 8);
  } else {
    std::memcpy(dst, src, size_t(k < limit ? k : limit));
  }
}

// A field of len bytes that starts at text (white space passed) and is
// longer than the limit: the copy, the cut and the warning.
const char *rw_read_token_cut(vntenv *env, const char *text, int64_t len, char *dst, int limit, int64_t line,
                              int64_t *warncount, int *cut);

// The scans of a token, 16 bytes at a time where SSE2 is there: fixed-column
// files pad their fields with long runs of blanks. A scan reads the 16 bytes
// from any position up to the line's terminating NUL, which the line buffer
// of rw_read_data_line holds (a line that reaches the token readers has at
// most RW_LINE_LIMIT bytes and its line end, far inside the RW_LINE_BUF
// bytes); the token readers take their text from such a buffer. The bytes
// after the NUL never decide a result: the NUL stops both scans.
static_assert(RW_LINE_BUF >= RW_LINE_LIMIT + 3 + 16, "a scan's 16 bytes from the line's NUL lie in the buffer");
[[gnu::always_inline]] inline const unsigned char *rw_skip_white(const unsigned char *t) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  for (;;) {
    const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(t)), blank));
    if (m != 0xFFFF) {
      t += __builtin_ctz(unsigned(~m));
      break;
    }
    t += 16;
  }
#endif
  // Other white space (tabs, line ends) byte by byte.
  while (rw_scan.white[*t]) t++;
  return t;
}

[[gnu::always_inline]] inline const unsigned char *rw_skip_field(const unsigned char *t) {
#if defined(__SSE2__)
  // Field bytes: above the blank as signed bytes (33 to 127) or negative
  // (128 to 255), without 127.
  const __m128i blank = _mm_set1_epi8(' '), del = _mm_set1_epi8(127), zero = _mm_setzero_si128();
  for (;;) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(t));
    const __m128i in = _mm_andnot_si128(_mm_cmpeq_epi8(b, del),
                                        _mm_or_si128(_mm_cmpgt_epi8(b, blank), _mm_cmplt_epi8(b, zero)));
    const int m = _mm_movemask_epi8(in);
    if (m != 0xFFFF) return t + __builtin_ctz(unsigned(~m));
    t += 16;
  }
#else
  while (rw_scan.field[*t]) t++;
  return t;
#endif
}

// A field that fits the limit is copied whole here, without a call (kept
// inline in the readers' loops); a longer one goes to rw_read_token_cut.
[[gnu::always_inline]] inline const char *rw_read_token(vntenv *env, const char *text, char *dst, int limit,
                                                        int64_t line, int64_t *warncount, int *cut = nullptr) {
  const unsigned char *t = rw_skip_white(reinterpret_cast<const unsigned char *>(text));
  const unsigned char *end = rw_skip_field(t);
  const int64_t len = end - t;
  if (len > limit)
    return rw_read_token_cut(env, reinterpret_cast<const char *>(t), len, dst, limit, line, warncount, cut);
  rw_copy_field(dst, t, int(len), limit);
  dst[len] = '\0';
  if (cut) *cut = 0;
  return reinterpret_cast<const char *>(end);
}
constexpr int RW_NAME_LIMIT = 255;
constexpr int RW_NUMBER_LIMIT = 255;
inline const char *rw_read_name_token(vntenv *env, const char *text, char *dst, int64_t line, int64_t *warncount) {
  return rw_read_token(env, text, dst, RW_NAME_LIMIT, line, warncount);
}
// A numeric field longer than RW_NUMBER_LIMIT bytes is not converted cut:
// dst becomes the cut text and *cut is set, and the caller reports 1434.
inline const char *rw_read_number_token(vntenv *env, const char *text, char *dst, int64_t line, int64_t *warncount,
                                        int *cut) {
  return rw_read_token(env, text, dst, RW_NUMBER_LIMIT, line, warncount, cut);
}
inline const char *rw_read_code_token(vntenv *env, const char *text, char *dst, int64_t line, int64_t *warncount) {
  return rw_read_token(env, text, dst, 2, line, warncount);
}

// 1 and the upper-case letter and the rest when the first character after
// white space is a row-sense letter; else 0.
int rw_read_row_sense(const char *text, const uint8_t *cls, char *letter, const char **rest);

// ---- numbers ----------------------------------------------------------------

// Syntax shared by the readers: optional sign, digits, optional point and
// digits, optional exponent (letters `explet`, optional sign, digits).  An
// empty token is 0, a lone sign +1 or -1.  The value is correctly rounded.
// Returns 0, or the code of the fault (not printed):
//   1434 malformed or not representable, 1435 exponent above 37,
//   16181 exponent letter without a mantissa ("started"),
//   16182 exponent letter without digits ("ended").
// A negative exponent below -37 gives 0.
int rw_convert_number(const char *tok, const char *explet, double *value);

// The readers' number parser: prints 1434 or 1435 with the line number and
// the token and returns the negated code; 0 on success.
int rw_parse_number(vntenv *env, const char *tok, const uint8_t *cls, int64_t line, double *value);
int rw_parse_long(vntenv *env, const char *tok, const uint8_t *cls, int64_t line, int numform, int64_t *value);
int rw_parse_int(vntenv *env, const char *tok, const uint8_t *cls, int64_t line, int numform, int32_t *value);

// ---- messages -----------------------------------------------------------------

// Prints the error-table line of a code with its placeholders filled on the
// error channel and returns the negated code.
int rw_print_error(vntenv *env, int code, ...);
// A file that ends before its end marker (ENDATA, End) is truncated, and
// nothing of it is loaded: prints the file, the last line and the marker,
// then the message of VNTERR_FILE_IO; returns the negated code.
int rw_report_truncated(vntenv *env, textstream *ts, int64_t line, const char *marker);
// Names the file of a stream whose read failed after line `line` (compressed
// data damaged, truncated or followed by garbage; a read error of a plain
// file); status is returned unchanged.
int rw_report_read_fault(vntenv *env, textstream *ts, int64_t line, int status);
// The reader errors that name a row or column (1448, 1449) print with the
// name, the bound errors (1454-1456, 1458, 1459) with the line only; other
// codes print nothing.  Returns the negated code.
int rw_report_line_error(vntenv *env, int code, const char *name, int64_t line);

// ---- rowblock -----------------------------------------------------------------

struct rowblock {
  int32_t nrows;
  int64_t nnz;
  int64_t *beg;      // rowcap + 1
  int32_t *ind;      // nzcap
  double *val;       // nzcap
  char *sense;       // rowcap
  double *rhs;       // rowcap
  int32_t *indcol;   // indicator column per row, or null
  int32_t *indtype;  // signed indicator type per row, or null
  nameset *names;
  int32_t rowcap;
  int64_t nzcap;
};

// A name set for a reader (util_names_create) that grows geometrically: a
// reader adds names one at a time, and the fixed steps of a default set
// would copy the whole store (and rekey its index) every few thousand
// bytes, which makes reading quadratic in the number of names.
nameset *rw_names_create(int32_t slots, int64_t bytes, int letter, int with_index, int *status);

rowblock *rw_rowblock_create(int32_t rows, int64_t nonzeros, int letter, int with_indicators, int *status);
void rw_rowblock_clear(rowblock *b);
void rw_rowblock_free(rowblock **bp);
int rw_rowblock_grow_rows(rowblock *b);
int rw_rowblock_grow_nonzeros(rowblock *b);
// Room for one more row / one more entry (0, 1001 or 1012).
inline int rw_rowblock_room_row(rowblock *b) { return b->nrows >= b->rowcap ? rw_rowblock_grow_rows(b) : 0; }
inline int rw_rowblock_room_nz(rowblock *b) { return b->nnz >= b->nzcap ? rw_rowblock_grow_nonzeros(b) : 0; }
// Drops rows from `keep` on (entries and names), e.g. a row whose parse failed.
void rw_rowblock_truncate(rowblock *b, int32_t keep);
// Merges repeated column indices within each row (sums that come out zero
// are kept); 0 always (without scratch memory the block stays unmerged).
int rw_rowblock_merge_duplicates(rowblock *b, int32_t ncols, detclock *clock);

// Merges repeated indices of ind/val[from..to-1] and moves the result to
// start at dest (<= from).  scratch is indexed by the indices and holds -1
// for every index used on return.  Returns the new length.
int64_t rw_merge_duplicate_entries(int32_t *ind, double *val, int64_t from, int64_t to, int64_t dest, int64_t *scratch,
                                   detclock *clock);

// Row-wise rows (begins, optional ends) into new column-wise arrays with
// room for colcap columns and nzcap entries; repeated entries of one column
// in one row are summed.  0 or 1001 (the caller frees what was stored).
int rw_rows_to_columns(const int64_t *rbeg, const int64_t *rend, const int32_t *rind, const double *rval, int32_t ncols,
                       int32_t nrows, int64_t colcap, int64_t nzcap, int64_t **cbeg, int32_t **ccnt, int32_t **cind,
                       double **cval, detclock *clock);

// Makes every indicator column binary, adjusting bounds, with the capped
// warnings; 0 or 1001.
int rw_make_indicators_binary(vntenv *env, const char *const *colnames, const int32_t *indcols, int64_t count,
                              char *ctype, double *lb, double *ub);

// Infinity of bounds.
constexpr double RW_INFBOUND = 1e20;
