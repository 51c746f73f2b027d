// The LP-format line builder and its text rules.
#include "files/rw_lp_write_line.h"

#include <cmath>
#include <cstring>

#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util_numfmt.h"

namespace {

// Composes LP text line by line. The writers format a term, a sense with its right-hand side or
// another token, and rw_lpline_put_text copies it to the end of the line; rw_lpline_put then
// either keeps it there or prints the part before it and carries it to a new indented line. The
// last line stays in the buffer until rw_lpline_flush prints it, so a flush has to come before
// rw_lpline_free, which drops pending text.
constexpr int64_t kNameMax = 255;

lplinebuf *lpline_new(vntchannel *channel, textstream *stream, int64_t indent, int *status) {
  auto *b = static_cast<lplinebuf *>(mem_calloc(1, sizeof(lplinebuf)));
  char *text = static_cast<char *>(mem_alloc(RW_LPLINE_TEXT));
  char *scratch = static_cast<char *>(mem_alloc(RW_LPLINE_SCRATCH));
  if (!b || !text || !scratch) {
    mem_free(&b);
    mem_free(&text);
    mem_free(&scratch);
    if (status) *status = VNTERR_NO_MEMORY;
    return nullptr;
  }
  b->channel = channel;
  b->stream = stream;
  b->text = text;
  b->scratch = scratch;
  b->indent = indent < 0 ? 0 : indent;
  if (status) *status = 0;
  return b;
}

// Prints the first n bytes of the text (NUL-terminated there) with a newline.
void lpline_emit(lplinebuf *b, int64_t n) {
  // When rw_lpline_put calls, byte n is the first byte of the token that waits for the next line,
  // so it is saved here and put back after printing.
  char save = b->text[n];
  b->text[n] = '\0';
  if (b->stream) {
    if (b->comment) io_write_text("\\", b->stream);
    io_write_text(b->text, b->stream);
    io_write_text("\n", b->stream);
  } else {
    msg_print(b->channel, "%s%s\n", b->comment ? "\\" : "", b->text);
  }
  b->text[n] = save;
}

}  // namespace

lplinebuf *rw_lpline_create(vntchannel *channel, int64_t indent, int *status) {
  return lpline_new(channel, nullptr, indent, status);
}

lplinebuf *rw_lpline_create_stream(textstream *stream, int64_t indent, int *status) {
  return lpline_new(nullptr, stream, indent, status);
}

char *rw_lpline_put(lplinebuf *b, int64_t n) {
  int64_t len = b->length;
  // With 70 bytes in the line, indent 6 and a token of 12 bytes, 82 reaches 80: the 70 bytes are
  // printed and the token becomes bytes 6 to 17 of the next line. A line that holds no more than
  // the indent is not broken, so an overlong token is accepted as it is.
  if (len + n >= RW_LPLINE_BREAK && len > b->indent) {
    lpline_emit(b, len);
    std::memmove(b->text + b->indent, b->text + len, size_t(n));
    std::memset(b->text, ' ', size_t(b->indent));
    b->length = b->indent + n;
  } else {
    b->length = len + n;
  }
  return b->text + b->length;
}

void rw_lpline_put_text(lplinebuf *b, const char *text, int64_t n) {
  // Tokens are at most a few hundred bytes and a line holds at most 79 bytes
  // plus one token, so this bound is never reached by the writers' tokens.
  if (b->length + n >= RW_LPLINE_TEXT) n = RW_LPLINE_TEXT - 1 - b->length;
  if (n <= 0) return;
  std::memcpy(b->text + b->length, text, size_t(n));
  rw_lpline_put(b, n);
}

void rw_lpline_flush(lplinebuf *b) {
  if (!b || b->length <= 0) return;
  lpline_emit(b, b->length);
  b->length = 0;
}

void rw_lpline_free(lplinebuf **bp) {
  if (!bp || !*bp) return;
  mem_free(&(*bp)->text);
  mem_free(&(*bp)->scratch);
  mem_free(bp);
}

void rw_lpline_set_comment(lplinebuf *b, int flag) {
  if (b) b->comment = flag;
}

int64_t rw_name_cut_length(const char *name) {
  int64_t n = int64_t(std::strlen(name));
  if (n <= kNameMax) return n;
  // name[255] is the first byte left out: after 254 ASCII bytes and one two-byte character it is a
  // continuation byte, so the cut steps back to 254.
  int64_t cut = kNameMax;
  // The 256th byte continues a character: leave that character out whole.
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

int64_t rw_copy_name(char *dest, const char *name) {
  int64_t n = rw_name_cut_length(name);
  std::memcpy(dest, name, size_t(n));
  dest[n] = '\0';
  return n;
}

int rw_format_double(char *dest, int *status, double x) {
  return util_format_double(dest, NUMFMT_BUFSIZE, 0, 0, 'e', 1, 0, x, 0, 15, 15, -5, 0, 1, status);
}

int64_t rw_format_label(char *dest, int64_t width, const char *name) {
  int64_t n = 0;
  dest[n++] = ' ';
  n += rw_copy_name(dest + n, name);
  dest[n++] = ':';
  while (n < width) dest[n++] = ' ';
  dest[n] = '\0';
  return n;
}

int64_t rw_format_term(char *dest, const char *name, int *first, int *status, double coef) {
  int64_t n = 0;
  int st = 0;
  // With *first set, 2.5 gives " 2.5 x"; after that 1 gives " + x" and -3 gives " - 3 x".
  if (coef >= 0) {
    if (!*first) {
      dest[n++] = ' ';
      dest[n++] = '+';
    }
  } else {
    dest[n++] = ' ';
    dest[n++] = '-';
  }
  *first = 0;
  double mag = std::fabs(coef);
  // Written as a negated test so that a NaN, for which the comparison is false, goes to the number
  // format and its status instead of passing for 1.
  if (!(std::fabs(mag - 1.0) <= 1e-13)) {
    dest[n++] = ' ';
    char num[NUMFMT_BUFSIZE];
    int len = rw_format_double(num, &st, mag);
    std::memcpy(dest + n, num, size_t(len));
    n += len;
  }
  dest[n++] = ' ';
  n += rw_copy_name(dest + n, name);
  if (status) *status = st;
  return n;
}

int rw_lpline_put_terms(lplinebuf *b, const int32_t *ind, const double *val, int64_t count, const char *const *colnames,
                        const char *rowname) {
  int first = 1;
  for (int64_t k = 0; k < count; ++k) {
    const char *name = colnames ? colnames[ind[k]] : nullptr;
    if (!name) {
      b->scratch[0] = 'R';
      b->scratch[1] = 'g';
      rw_copy_name(b->scratch + 2, rowname ? rowname : "");
      name = b->scratch;
    }
    char term[RW_LPLINE_SCRATCH];
    int st = 0;
    int64_t n = rw_format_term(term, name, &first, &st, val[k]);
    rw_lpline_put_text(b, term, n);
    if (st) return st;
  }
  return 0;
}

int rw_lpline_put_sense_rhs(lplinebuf *b, char sense, double rhs) {
  char tok[NUMFMT_BUFSIZE + 8];
  const char *s = sense == 'L' ? " <= " : sense == 'G' ? " >= " : (sense == 'E' || sense == 'R') ? "  = " : "  ? ";
  // The copy counts on each of the four strings being four bytes long. A ranged row ('R') is
  // written like an equation.
  std::memcpy(tok, s, 4);
  int64_t n = 4;
  int st = 0;
  if (rhs == 0) {
    tok[n++] = '0';
  } else {
    if (rhs < 0) tok[n++] = '-';
    n += rw_format_double(tok + n, &st, std::fabs(rhs));
  }
  rw_lpline_put_text(b, tok, n);
  return st;
}
