// Correctly rounded decimal text of doubles for the file writers.
#pragma once
#include <cstddef>
#include <cstdio>

// Longest text any accepted spec can produce (sign, 309 integer digits, point,
// up to NUMFMT_MAX_PREC places, or a width of up to NUMFMT_MAX_WIDTH), plus NUL.
constexpr int NUMFMT_MAX_PREC = 400;
constexpr int NUMFMT_MAX_WIDTH = 400;
constexpr size_t NUMFMT_BUFSIZE = 800;

// Formats x by a printf-like spec without its percent sign: [-][width][.prec]
// followed by one of e E f g G.  Writes at most bufsize bytes (NUL included;
// the text is cut when it does not fit).  Returns the length of the full text,
// or -1 for a spec it does not accept (nothing is written then).  *status (may
// be null) becomes 1650 for a value that is not finite, else 0.
int util_format_number(char *buf, size_t bufsize, const char *spec, int *status, double x);

// The same machine with every choice given by the caller (the writers'
// settings).  Returns the length of the full text.
int util_format_double(char *buf, size_t bufsize, int fixed, int exponential, char letter, int shortexp, int leftjust,
                       double x, int width, int digits, int upper, int lower, int withminus, int qmark, int *status);

// Formats into a local buffer and writes the text with fputs; returns the
// length, or -1 for a bad spec (an empty text is written then).
int util_print_number(FILE *fp, const char *spec, double x);
