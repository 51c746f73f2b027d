// Reader toolkit: lines, tokens, numbers, messages, row blocks.
#include "files/rw_toolkit.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/io_textstream.h"
#include "base/msg.h"
#include "base/util_nameset.h"
#include "vanto/vanto_errors.h"

// ---- character classes ------------------------------------------------------

void rw_char_class_init(uint8_t *table) {
  // The table covers the 128 ASCII codes only, so a reader must test a byte for being below 128
  // before it indexes the table. Classes are bits and may overlap: 'E' is both an exponent letter
  // and a row sense.
  for (int c = 0; c < 128; c++) {
    uint8_t v = 0;
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D') v |= RW_CC_EXPONENT;
    if (c >= '0' && c <= '9') v |= RW_CC_DIGIT;
    if (c == '*' || (std::iscntrl(c) && !rw_is_white(static_cast<unsigned char>(c)))) v |= RW_CC_COMMENT;
    if (rw_is_name_char(c)) v |= RW_CC_NAME;
    // strchr also finds the terminating zero of its string, so without the test of c the zero byte
    // would count as a sense letter.
    if (std::strchr("NLGEnlge", c) && c != 0) v |= RW_CC_SENSE;
    table[c] = v;
  }
}

// ---- lines ------------------------------------------------------------------

int rw_read_data_line(vntenv *env, textstream *ts, char *buf, const uint8_t *cls, int64_t *line, int *status,
                      uint64_t *held) {
  // Returns 1 with the next line that holds data. A return of 0 means end of file when the status
  // is 0, and a failure otherwise; the buffer is then an empty string. Comment lines and lines
  // without a field byte are skipped but still counted, so line numbers in messages match the
  // file.
  for (;;) {
    int64_t len = 0;
    int st = io_read_line(buf, RW_LINE_BUF, &len, ts);
    if (st || len == 0) {
      buf[0] = '\0';
      *status = rw_report_read_fault(env, ts, *line, st);
      return 0;
    }
    ++*line;
    // With held the caller collects the work of the lines itself; without it each line is charged
    // to the environment at once.
    if (held)
      ++*held;
    else
      env_charge(env, 1);
    // The length limit applies to the text alone, so a line ending of "\n" or "\r\n" does not
    // count towards it.
    bool newline = buf[len - 1] == '\n';
    int64_t body = len - (newline ? 1 : 0);
    if (body > 0 && buf[body - 1] == '\r') body--;
    // A line longer than the limit is refused, whether it was cut by the
    // buffer, ends with a newline or is the last line of the file.
    if (body > RW_LINE_LIMIT) {
      *status = rw_print_error(env, VNTERR_LINE_TOO_LONG, static_cast<long long>(*line), int(RW_LINE_LIMIT));
      buf[0] = '\0';
      return 0;
    }
    unsigned char c0 = static_cast<unsigned char>(buf[0]);
    if (c0 < 128 && (cls[c0] & RW_CC_COMMENT)) continue;
    bool any = false;
    for (int64_t i = 0; i < len && !any; i++) any = rw_is_field_byte(cls, static_cast<unsigned char>(buf[i]));
    if (!any) continue;
    *status = 0;
    return 1;
  }
}

// ---- tokens ------------------------------------------------------------------

const char *rw_read_token_cut(vntenv *env, const char *text, int64_t len, char *dst, int limit, int64_t line,
                              int64_t *warncount, int *cut) {
  // Copies at most limit bytes of the token and a terminating zero, so dst needs room for limit +
  // 1 bytes. The pointer returned is the end of the whole token even when the copy was cut, so the
  // caller goes on behind the dropped bytes.
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
  const unsigned char *end = t + len;
  int k = len < limit ? int(len) : limit;
  rw_copy_field(dst, t, k, limit);
  if (limit > 2 && k == limit && (t[k] & 0xC0) == 0x80) {
    // The limit split a UTF-8 character: cut before its lead byte.
    while (k > 0 && (static_cast<unsigned char>(dst[k - 1]) & 0xC0) == 0x80) k--;
    // The loop above removed the continuation bytes; this removes their lead byte. With a limit of
    // 255 and a three-byte character at offsets 253 to 255, k goes from 255 to 254 and then to
    // 253, and the character is dropped whole.
    if (k > 0 && static_cast<unsigned char>(dst[k - 1]) >= 0xC0) k--;
  }
  dst[k] = '\0';
  int wascut = 0;
  if (k < len) {
    wascut = 1;
    if (warncount) {
      // Only the first 20 cuts are printed, but the count goes on, so the caller can tell how many
      // there were.
      if (*warncount < 20 && env)
        msg_print(env->warnch, "Warning, line %lld:  '%s' truncated.\n", static_cast<long long>(line), dst);
      ++*warncount;
    }
  }
  if (cut) *cut = wascut;
  return reinterpret_cast<const char *>(end);
}

// Accepts the sense in either case after white space: "  g cost" gives 'G' and leaves rest at "
// cost". If no sense letter comes first, it returns 0 and leaves both outputs untouched.
int rw_read_row_sense(const char *text, const uint8_t *cls, char *letter, const char **rest) {
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
  while (*t && *t < 128 && rw_is_white(*t)) t++;
  if (!*t || *t >= 128 || !(cls[*t] & RW_CC_SENSE)) return 0;
  *letter = char(std::toupper(*t));
  *rest = reinterpret_cast<const char *>(t + 1);
  return 1;
}

// ---- numbers -----------------------------------------------------------------

// The powers of ten that are exact doubles.
constexpr double rw_pow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Converts a whole token without printing anything; the codes returned are positive, and
// rw_parse_number turns them into messages. An empty token reads as 0 and a lone sign as 1 or -1.
// Characters left over after the number are an error.
int rw_convert_number(const char *tok, const char *explet, double *value) {
  const char *s = tok;
  *value = 0.0;
  if (!*s) return 0;
  bool neg = false;
  if (*s == '+' || *s == '-') {
    neg = *s == '-';
    s++;
    if (!*s) {
      *value = neg ? -1.0 : 1.0;
      return 0;
    }
  }
  // The common form first: digits, an optional point and digits, nothing
  // after them, at most 19 digits from the first nonzero one on. Its digits
  // and power of ten are those the general reading below keeps, so the
  // value is the same double; any other text goes the general way.
  {
    const char *q = s;
    while (*q == '0') q++;
    const char *lead = q;
    uint64_t m = 0;
    for (; *q >= '0' && *q <= '9'; q++) m = 10 * m + uint64_t(*q - '0');
    int64_t nd = q - lead, sh = 0;
    if (*q == '.') {
      q++;
      // Zeros right after the point count as leading zeros only while no nonzero digit was seen.
      // "0.001" gives m = 1, nd = 1 and sh = -3, hence 1 / 1000.
      if (nd == 0)
        for (; *q == '0'; q++) sh--;
      const char *f = q;
      for (; *q >= '0' && *q <= '9'; q++) m = 10 * m + uint64_t(*q - '0');
      nd += q - f;
      sh -= q - f;
    }
    // For a long digit run m may have wrapped around; the test of nd rejects that case, as 19
    // digits always fit in 64 bits. Up to 2^53 the integer is an exact double, so the single
    // division rounds once: "12.50" is 1250 / 100.
    if (*q == '\0' && nd <= 19 && (nd == 0 || (m <= (uint64_t(1) << 53) && sh >= -22))) {
      const double v = nd == 0 ? 0.0 : sh == 0 ? double(m) * rw_pow10[0] : double(m) / rw_pow10[-sh];
      *value = neg ? -v : v;
      return 0;
    }
  }
  // Mantissa: digits, optional point, digits.  The digits are kept as text
  // and converted at the end, so long digit runs are correctly rounded
  // rather than accumulated to overflow.
  char buf[96];
  // At most 40 digits are kept, which leaves room in the buffer for the exponent text appended
  // below.
  int nb = 0;
  int64_t shift = 0;  // decimal exponent contributed by dropped digits
  uint64_t mant = 0;  // the first 19 kept digits as an integer
  // Leading zeros are not kept (in the fraction they move the point); of
  // the digits from the first nonzero one on, 40 are kept, and integer
  // digits beyond them move the point.
  auto keep = [&](char d) {
    buf[nb++] = d;
    if (nb <= 19) mant = 10 * mant + uint64_t(d - '0');
  };
  const char *digits = s;
  while (*s == '0') s++;
  for (; *s >= '0' && *s <= '9'; s++) {
    if (nb < 40)
      keep(*s);
    else
      shift++;
  }
  bool seen_digit = s != digits;
  if (*s == '.') {
    s++;
    const char *frac = s;
    if (nb == 0)
      for (; *s == '0'; s++) shift--;
    for (; *s >= '0' && *s <= '9'; s++) {
      // Fraction digits beyond the 40 kept are dropped without moving the point, whereas dropped
      // integer digits each raise the shift by one.
      if (nb < 40) {
        keep(*s);
        shift--;
      }
    }
    seen_digit = seen_digit || s != frac;
  }
  double v = 0.0;
  if (*s && std::strchr(explet, *s)) {
    if (!seen_digit && s == tok + ((tok[0] == '+' || tok[0] == '-') ? 1 : 0)) return 16181;
    s++;
    bool eneg = false;
    if (*s == '+' || *s == '-') {
      eneg = *s == '-';
      s++;
    }
    if (!(*s >= '0' && *s <= '9')) return *s ? VNTERR_BAD_NUMBER : 16182;
    int64_t e = 0;
    while (*s >= '0' && *s <= '9') {
      // The exponent stops growing once it reaches 100000, so a long run of digits cannot overflow
      // it; such a value is far outside the range tested below anyway.
      if (e < 100000) e = e * 10 + (*s - '0');
      s++;
    }
    if (*s) return VNTERR_BAD_NUMBER;
    // The limit is on the written exponent, not on the value: "1e38" is refused, and so is "0e38",
    // while "1e-38" reads as 0.
    if (!eneg && e > 37) return VNTERR_BAD_EXPO_RANGE;
    if (eneg && e > 37) {
      *value = 0.0;
      return 0;
    }
    shift += eneg ? -e : e;
  } else if (*s) {
    return VNTERR_BAD_NUMBER;
  }
  // Beyond 19 digits mant lacks the later ones, so the test of nb must hold before mant may stand
  // for the number. "1.5e3" has mant 15 and shift 3 - 1 = 2, giving 15 * 100 = 1500.
  if (nb > 0 && nb <= 19 && mant <= (uint64_t(1) << 53) && shift >= -22 && shift <= 22) {
    // The kept digits and the power of ten are both exact doubles, so one
    // multiplication or division rounds the exact decimal value once: the
    // correctly rounded double, the one from_chars gives for the same text.
    v = shift >= 0 ? double(mant) * rw_pow10[shift] : double(mant) / rw_pow10[-shift];
  } else if (nb > 0) {
    // The exponent is written by hand ("e", a sign when negative, the
    // decimal digits: the text snprintf's "e%lld" gives), as this runs for
    // every number of a file.
    int k = nb;
    buf[k++] = 'e';
    // Negating after the cast to unsigned gives the magnitude without signed overflow.
    uint64_t mag = shift < 0 ? 0 - uint64_t(shift) : uint64_t(shift);
    if (shift < 0) buf[k++] = '-';
    char digits[24];
    int nd = 0;
    do {
      digits[nd++] = char('0' + mag % 10);
      mag /= 10;
    } while (mag > 0);
    while (nd > 0) buf[k++] = digits[--nd];
    auto r = std::from_chars(buf, buf + k, v);
    if (r.ec != std::errc() || !std::isfinite(v)) {
      // Out of the range of doubles: underflow reads as 0, overflow fails.
      if (shift + nb < 0)
        v = 0.0;
      else
        return VNTERR_BAD_NUMBER;
    }
  }
  *value = neg ? -v : v;
  return 0;
}

// Accepts e and d in either case as exponent letter, so "1d3" is 1000. Failures are printed with
// the line and the token, and the negated code is returned; the two special codes for incomplete
// exponents are reported as an ordinary bad number.
int rw_parse_number(vntenv *env, const char *tok, const uint8_t *, int64_t line, double *value) {
  int st = rw_convert_number(tok, "eEdD", value);
  if (st == 0) return 0;
  if (st == VNTERR_BAD_EXPO_RANGE) return rw_print_error(env, VNTERR_BAD_EXPO_RANGE, static_cast<long long>(line), tok);
  return rw_print_error(env, VNTERR_BAD_NUMBER, static_cast<long long>(line), tok);
}

// Reads plain decimal integers exactly and leaves other forms to the number reader, if numform
// allows them. With numform "1e3" gives 1000, "007" gives 7 and "12.7" is cut to 12; without it
// all three are errors. An empty token is 0 and a lone sign 1 or -1.
int rw_parse_long(vntenv *env, const char *tok, const uint8_t *cls, int64_t line, int numform, int64_t *value) {
  const char *s = tok;
  *value = 0;
  if (!*s) return 0;
  bool neg = false;
  if (*s == '+' || *s == '-') {
    neg = *s == '-';
    s++;
    if (!*s) {
      *value = neg ? -1 : 1;
      return 0;
    }
  }
  bool plain = *s >= '0' && *s <= '9' && !(s[0] == '0' && s[1]);
  int64_t v = 0;
  for (const char *p = s; plain && *p; p++) {
    if (*p < '0' || *p > '9') {
      plain = false;
      break;
    }
    int d = *p - '0';
    // The limits are tested before the multiplication, as signed overflow is undefined. Negative
    // values are built downwards, so the smallest 64-bit integer, which has no positive
    // counterpart, is read exactly.
    if (!neg) {
      if (v > (INT64_MAX - d) / 10)
        plain = false;
      else
        v = 10 * v + d;
    } else {
      if (v < (INT64_MIN + d) / 10)
        plain = false;
      else
        v = 10 * v - d;
    }
  }
  if (plain) {
    *value = v;
    return 0;
  }
  if (!numform) return rw_print_error(env, VNTERR_BAD_NUMBER, static_cast<long long>(line), tok);
  double x = 0;
  int st = rw_parse_number(env, tok, cls, line, &x);
  if (st) return st;
  // Casting a double outside the 64-bit range is undefined, so the range is tested first. The
  // upper bound is 2^63 itself and must be excluded.
  if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0))
    return rw_print_error(env, VNTERR_BAD_NUMBER, static_cast<long long>(line), tok);
  *value = static_cast<int64_t>(x);
  return 0;
}

// Goes through the 64-bit reader and then narrows, so 2147483648 is reported as a bad number
// rather than wrapped. The value stays 0 on failure.
int rw_parse_int(vntenv *env, const char *tok, const uint8_t *cls, int64_t line, int numform, int32_t *value) {
  int64_t v = 0;
  *value = 0;
  int st = rw_parse_long(env, tok, cls, line, numform, &v);
  if (st) return st;
  if (v < INT32_MIN || v > INT32_MAX) return rw_print_error(env, VNTERR_BAD_NUMBER, static_cast<long long>(line), tok);
  *value = int32_t(v);
  return 0;
}

// ---- messages -----------------------------------------------------------------

int rw_print_error(vntenv *env, int code, ...) {
  // Without an environment nothing is printed, but the negated code is still returned. The
  // arguments after code must match the conversions in that code's message text.
  if (!env) return -code;
  const char *fmt = err_text(env, code);
  if (!fmt) return -code;
  char line[VNTMESSAGEBUFSIZE + 600];
  va_list ap;
  va_start(ap, code);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // The finished line is passed as an argument, not as the format, because it may contain percent
  // signs taken from the file.
  msg_print(env->errch, "%s", line);
  return -code;
}

int rw_report_truncated(vntenv *env, textstream *ts, int64_t line, const char *marker) {
  // Prints the details first and then the general file error, whose negated code is the result.
  if (env)
    msg_print(env->errch, "Line %lld: File '%s' ends before its '%s' line: the file is truncated.\n",
              static_cast<long long>(line), io_name(ts), marker);
  return rw_print_error(env, VNTERR_FILE_IO);
}

int rw_report_read_fault(vntenv *env, textstream *ts, int64_t line, int status) {
  // Only a file error is described here. The status is returned unchanged, so the 0 of a normal
  // end of file stays 0.
  if (env && status == VNTERR_FILE_IO)
    msg_print(env->errch, "File '%s' could not be read after line %lld: %s.\n", io_name(ts),
              static_cast<long long>(line),
              io_compressed(ts) ? "its compressed data is damaged, truncated or followed by other data"
                                : "a read error");
  return status;
}

// Picks the arguments by code, as the message texts differ: unknown rows and columns take a line
// and a name, the bound messages only a line. Other codes are returned negated without a message.
int rw_report_line_error(vntenv *env, int code, const char *name, int64_t line) {
  switch (code) {
    case VNTERR_ROW_UNKNOWN:
    case VNTERR_COL_UNKNOWN: return rw_print_error(env, code, static_cast<long long>(line), name ? name : "");
    case VNTERR_EXTRA_FX_BOUND:
    case VNTERR_EXTRA_FR_BOUND:
    case VNTERR_EXTRA_BV_BOUND:
    case VNTERR_UP_BOUND_REPEATS:
    case VNTERR_LO_BOUND_REPEATS: return rw_print_error(env, code, static_cast<long long>(line));
    default: return -code;
  }
}

// ---- rowblock ------------------------------------------------------------------

nameset *rw_names_create(int32_t slots, int64_t bytes, int letter, int with_index, int *status) {
  nameset *s = util_names_create(slots, bytes, letter, with_index, status);
  util_names_set_growth(s, 0);
  return s;
}

rowblock *rw_rowblock_create(int32_t rows, int64_t nonzeros, int letter, int with_indicators, int *status) {
  int st = 0;
  // At least one row is needed, because beg[1] is written below and beg has rows + 1 elements.
  if (rows < 1) rows = 1;
  if (nonzeros < 1) nonzeros = 1;
  // The zeroed block lets rw_rowblock_free run after a partial failure, with null for each array
  // not yet requested.
  rowblock *b = static_cast<rowblock *>(mem_calloc(1, sizeof(rowblock)));
  if (!b) {
    *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  b->rhs = static_cast<double *>(mem_alloc(size_t(rows) * sizeof(double)));
  b->sense = static_cast<char *>(mem_alloc(size_t(rows)));
  b->beg = static_cast<int64_t *>(mem_alloc(size_t(rows + 1) * sizeof(int64_t)));
  b->ind = static_cast<int32_t *>(mem_alloc(size_t(nonzeros) * sizeof(int32_t)));
  b->val = static_cast<double *>(mem_alloc(size_t(nonzeros) * sizeof(double)));
  if (with_indicators) {
    b->indcol = static_cast<int32_t *>(mem_alloc(size_t(rows) * sizeof(int32_t)));
    b->indtype = static_cast<int32_t *>(mem_alloc(size_t(rows) * sizeof(int32_t)));
  }
  if (!b->rhs || !b->sense || !b->beg || !b->ind || !b->val || (with_indicators && (!b->indcol || !b->indtype)))
    st = VNTERR_NO_MEMORY;
  if (!st) b->names = rw_names_create(rows, int64_t(rows) * 17, letter, 0, &st);
  if (!st && !b->names) st = VNTERR_NO_MEMORY;
  if (st) {
    rw_rowblock_free(&b);
    *status = st;
    return nullptr;
  }
  b->beg[0] = 0;
  b->beg[1] = 0;
  b->rowcap = rows;
  b->nzcap = nonzeros;
  *status = 0;
  return b;
}

// Empties the block for reuse and keeps its arrays and capacities.
void rw_rowblock_clear(rowblock *b) {
  if (!b) return;
  b->nrows = 0;
  b->nnz = 0;
  b->beg[0] = 0;
  b->beg[1] = 0;
  util_names_clear(b->names);
}

void rw_rowblock_free(rowblock **bp) {
  if (!bp || !*bp) return;
  rowblock *b = *bp;
  mem_free(&b->beg);
  mem_free(&b->ind);
  mem_free(&b->val);
  mem_free(&b->sense);
  mem_free(&b->rhs);
  mem_free(&b->indcol);
  mem_free(&b->indtype);
  util_names_free(&b->names);
  mem_free(bp);
}

namespace {
// The pointer is replaced only on success, so a failed growth does not lose the old array.
template <class T> int rw_regrow(T **p, int64_t count) {
  T *q = static_cast<T *>(mem_realloc(*p, size_t(count) * sizeof(T)));
  if (!q) return VNTERR_NO_MEMORY;
  *p = q;
  return 0;
}
}  // namespace

int rw_rowblock_grow_rows(rowblock *b) {
  int64_t cap = b->rowcap;
  // Grows by a fifth plus 100, so 1000 rows become 1300. Close to the 32-bit limit the capacity
  // jumps to INT32_MAX, and at that size the next call fails with the limits error.
  int64_t nc = (cap > 1789569705 || 1.2 * double(cap) > 2147483547.0) ? INT32_MAX : int64_t(1.2 * double(cap) + 100);
  if (nc <= cap) return VNTERR_LIMITS_TOO_BIG;
  int st = rw_regrow(&b->rhs, nc);
  if (!st) st = rw_regrow(&b->sense, nc);
  if (!st) st = rw_regrow(&b->beg, nc + 1);
  if (!st && b->indcol) st = rw_regrow(&b->indcol, nc);
  if (!st && b->indtype) st = rw_regrow(&b->indtype, nc);
  if (st) return st;
  // The capacity is raised last. If one array fails to grow, those already enlarged merely have
  // spare room and the old capacity still holds for all.
  b->rowcap = int32_t(nc);
  return 0;
}

int rw_rowblock_grow_nonzeros(rowblock *b) {
  int64_t cap = b->nzcap;
  constexpr int64_t lim = INT64_MAX / int64_t(sizeof(double)) / 2;
  int64_t nc = cap > lim / 2 ? lim : int64_t(1.2 * double(cap) + 100);
  if (nc <= cap) return VNTERR_LIMITS_TOO_BIG;
  int st = rw_regrow(&b->ind, nc);
  if (!st) st = rw_regrow(&b->val, nc);
  if (st) return st;
  b->nzcap = nc;
  return 0;
}

// Drops the rows from keep on, with their entries and names. With begins 0, 3, 5, 9 and keep = 1,
// nnz becomes 3 and beg[2] is set to 3, so the row filled next starts out empty.
void rw_rowblock_truncate(rowblock *b, int32_t keep) {
  if (!b || keep >= b->nrows) return;
  if (keep < 0) keep = 0;
  b->nrows = keep;
  b->nnz = b->beg[keep];
  b->beg[keep + 1] = b->nnz;
  util_names_truncate(b->names, keep);
}

// Adds up entries with equal index in [from, to) and moves the result to dest, keeping the order
// of first appearance: indices 4, 7, 4 with values 1, 2, 3 become 4, 7 with 4, 2. dest must not
// exceed from, since entries are copied forward in place. A sum of zero stays as an entry. Returns
// the number of entries left.
int64_t rw_merge_duplicate_entries(int32_t *ind, double *val, int64_t from, int64_t to, int64_t dest, int64_t *scratch,
                                   detclock *clock) {
  // Only the elements of scratch that this range uses are set, so the caller need not initialise
  // it and the cost does not depend on the number of columns.
  for (int64_t k = from; k < to; k++) scratch[ind[k]] = -1;
  bool dropped = false;
  for (int64_t k = from; k < to; k++) {
    int32_t j = ind[k];
    if (scratch[j] == -1) {
      scratch[j] = k;
    } else {
      val[scratch[j]] += val[k];
      ind[k] = -1;
      dropped = true;
    }
  }
  for (int64_t k = from; k < to; k++)
    if (ind[k] >= 0) scratch[ind[k]] = -1;
  int64_t out = dest;
  if (dropped || dest != from) {
    for (int64_t k = from; k < to; k++) {
      if (ind[k] < 0) continue;
      ind[out] = ind[k];
      val[out] = val[k];
      out++;
    }
  } else {
    out = to;
  }
  detclock_charge(clock, uint64_t(3 * (to - from) + 1));
  return out - dest;
}

int rw_rowblock_merge_duplicates(rowblock *b, int32_t ncols, detclock *clock) {
  if (!b || b->nrows < 1) return 0;
  int64_t *scratch = static_cast<int64_t *>(mem_alloc((size_t(ncols) + 1) * sizeof(int64_t)));
  if (!scratch) return 0;
  int64_t s = 0;
  for (int32_t i = 0; i < b->nrows; i++) {
    int64_t from = b->beg[i], to = b->beg[i + 1];
    // The old end of row i was read just before, and beg[i + 1] is still the old begin when the
    // next row needs it. Since s never passes that begin, rows only move towards the front.
    b->beg[i] = s;
    s += rw_merge_duplicate_entries(b->ind, b->val, from, to, s, scratch, clock);
  }
  b->beg[b->nrows] = s;
  b->nnz = s;
  detclock_charge(clock, uint64_t(2 * b->nrows + 1));
  mem_free(&scratch);
  return 0;
}

// Builds column storage from row storage, adding up repeated entries of a row. A null rend means
// that each row ends where the next begins. The caller owns the four arrays, including those
// already obtained when memory runs out; nzcap must cover all entries left after merging.
int rw_rows_to_columns(const int64_t *rbeg, const int64_t *rend, const int32_t *rind, const double *rval, int32_t ncols,
                       int32_t nrows, int64_t colcap, int64_t nzcap, int64_t **cbeg, int32_t **ccnt, int32_t **cind,
                       double **cval, detclock *clock) {
  if (colcap < ncols) colcap = ncols;
  if (colcap < 1) colcap = 1;
  if (nzcap < 1) nzcap = 1;
  *cbeg = static_cast<int64_t *>(mem_calloc(size_t(colcap) + 1, sizeof(int64_t)));
  *ccnt = static_cast<int32_t *>(mem_calloc(size_t(colcap), sizeof(int32_t)));
  *cind = static_cast<int32_t *>(mem_alloc(size_t(nzcap) * sizeof(int32_t)));
  *cval = static_cast<double *>(mem_alloc(size_t(nzcap) * sizeof(double)));
  if (!*cbeg || !*ccnt || !*cind || !*cval) return VNTERR_NO_MEMORY;
  int64_t *beg = *cbeg;
  int32_t *cnt = *ccnt;
  int64_t work = 0;
  // Count each row once per column: the begins serve as markers.
  for (int32_t i = 0; i < nrows; i++) {
    int64_t e = rend ? rend[i] : rbeg[i + 1];
    for (int64_t k = rbeg[i]; k < e; k++) beg[rind[k]] = 1;
    for (int64_t k = rbeg[i]; k < e; k++) {
      // The marker is cleared at the first hit, so a column that occurs twice in a row is counted
      // once.
      if (beg[rind[k]]) {
        cnt[rind[k]]++;
        beg[rind[k]] = 0;
      }
    }
    work += 2 * (e - rbeg[i]);
  }
  int64_t run = 0;
  for (int32_t j = 0; j < ncols; j++) {
    beg[j] = run;
    run += cnt[j];
    // The counts restart at 0 and serve as fill positions in the second pass, which brings them
    // back to the same totals.
    cnt[j] = 0;
  }
  // Spare columns up to colcap begin at the end of the data, so they are empty.
  for (int64_t j = ncols; j <= colcap; j++) beg[j] = run;
  for (int32_t i = 0; i < nrows; i++) {
    int64_t e = rend ? rend[i] : rbeg[i + 1];
    for (int64_t k = rbeg[i]; k < e; k++) {
      int32_t j = rind[k];
      // Rows are handled in ascending order, so an earlier entry of row i in this column can only
      // be its last one. Row indices within each column therefore come out ascending.
      int64_t last = beg[j] + cnt[j] - 1;
      if (cnt[j] > 0 && (*cind)[last] == i) {
        (*cval)[last] += rval[k];
      } else {
        (*cind)[beg[j] + cnt[j]] = i;
        (*cval)[beg[j] + cnt[j]] = rval[k];
        cnt[j]++;
      }
    }
  }
  detclock_charge(clock, uint64_t(work + 2 * ncols + 1));
  return 0;
}

// Turns the columns that act as indicators into binaries, changing type and bounds in place.
// Bounds that do not fit are warned about, not treated as errors.
int rw_make_indicators_binary(vntenv *env, const char *const *colnames, const int32_t *indcols, int64_t count,
                              char *ctype, double *lb, double *ub) {
  if (count < 0) return VNTERR_NO_MEMORY;
  if (count == 0) return 0;
  int32_t *cols = static_cast<int32_t *>(mem_alloc(size_t(count) * sizeof(int32_t)));
  if (!cols) return VNTERR_NO_MEMORY;
  std::memcpy(cols, indcols, size_t(count) * sizeof(int32_t));
  // Sorting a copy puts repeated columns side by side, so each is handled once, and leaves the
  // caller's order alone.
  std::sort(cols, cols + count);
  int64_t warned = 0;
  vntchannel *wch = env ? env->warnch : nullptr;
  auto warn = [&](const char *fmt, int32_t j) {
    if (++warned <= 20) msg_print(wch, fmt, colnames && colnames[j] ? colnames[j] : "");
  };
  for (int64_t k = 0; k < count; k++) {
    int32_t j = cols[k];
    // Negative indices stand for no column and are skipped before they could index the arrays.
    if (j < 0 || (k > 0 && cols[k - 1] == j) || ctype[j] == 'B') continue;
    // A fixed column keeps its type and bounds; it is warned about only when its value is neither
    // 0 nor 1.
    if (std::fabs(ub[j] - lb[j]) < 1e-10) {
      if (std::fabs(lb[j] - 1.0) > 1e-10 && std::fabs(lb[j]) > 1e-10)
        warn("Warning: indicator variable '%.255s' is fixed to other than 0.0 or 1.0.\n", j);
      continue;
    }
    // Only an infinite upper bound is replaced by 1. A finite one such as 5 stays as it is and
    // causes a warning, though the type still becomes 'B'.
    if (ub[j] >= RW_INFBOUND)
      ub[j] = 1.0;
    else if (std::fabs(ub[j] - 1.0) > 1e-10)
      warn("Warning: indicator variable '%.255s' has upper bound other than 1.0.\n", j);
    if ((ctype[j] == 'N' || ctype[j] == 'S') && lb[j] <= 1.0000000001)
      lb[j] = 0.0;
    else if (std::fabs(lb[j]) > 1e-10)
      warn("Warning: indicator variable '%.255s' has lower bound other than 0.0.\n", j);
    ctype[j] = 'B';
  }
  if (warned > 20)
    msg_print(wch, "%lld indicator variable warnings not printed.\n", static_cast<long long>(warned - 20));
  env_charge(env, uint64_t(2 * count + 1));
  mem_free(&cols);
  return 0;
}
