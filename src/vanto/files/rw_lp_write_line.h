// The LP-format line builder and the text rules shared by every writer of LP
// syntax: number format, names cut at 255 bytes, constraint labels, linear
// terms, sense and right-hand side.
//
// A builder composes one line at a time and prints every finished line on
// its sink: a message channel, or a text stream (the model-file writers, so
// that write errors of the file are kept by the stream).
#pragma once
#include <cstdint>

struct vntchannel;
struct textstream;

constexpr int RW_LPLINE_TEXT = 2048;
constexpr int RW_LPLINE_SCRATCH = 1024;
constexpr int RW_LPLINE_BREAK = 80;  // a line reaches at most column 79

struct lplinebuf {
  vntchannel *channel;  // not owned; used when stream is null
  textstream *stream;   // not owned
  char *text;           // RW_LPLINE_TEXT bytes
  char *scratch;        // RW_LPLINE_SCRATCH bytes
  int64_t indent;
  int64_t length;
  int comment;
};

lplinebuf *rw_lpline_create(vntchannel *channel, int64_t indent, int *status);
// The same builder printing on a text stream.
lplinebuf *rw_lpline_create_stream(textstream *stream, int64_t indent, int *status);
// The n bytes at the end of the line are the next token; applies the break
// rule and returns the new end of the line.
char *rw_lpline_put(lplinebuf *b, int64_t n);
// Copies n bytes of text to the end of the line and puts them as a token.
void rw_lpline_put_text(lplinebuf *b, const char *text, int64_t n);
inline char *rw_lpline_end(lplinebuf *b) { return b->text + b->length; }
void rw_lpline_flush(lplinebuf *b);
void rw_lpline_free(lplinebuf **bp);
void rw_lpline_set_comment(lplinebuf *b, int flag);
// Appends count terms; a null name entry is the range column of the row
// (written "Rg" and the row name).  0, or 1650 after the term whose number
// is not finite.
int rw_lpline_put_terms(lplinebuf *b, const int32_t *ind, const double *val, int64_t count, const char *const *colnames,
                        const char *rowname);
int rw_lpline_put_sense_rhs(lplinebuf *b, char sense, double rhs);

// Label " name:" filled with blanks to width; returns its length.
int64_t rw_format_label(char *dest, int64_t width, const char *name);
// The magnitude of x in the LP number format (at most 15 significant digits,
// fixed notation from 0.000001 to below 1e15); "?" and 1650 when not finite.
int rw_format_double(char *dest, int *status, double x);
// One linear term (sign, coefficient, name); reads and sets *first.
int64_t rw_format_term(char *dest, const char *name, int *first, int *status, double coef);
// Copies name cut to 255 bytes (on a UTF-8 character boundary) and
// terminates it; returns the bytes copied.
int64_t rw_copy_name(char *dest, const char *name);
// Length of name cut as rw_copy_name cuts it.
int64_t rw_name_cut_length(const char *name);
