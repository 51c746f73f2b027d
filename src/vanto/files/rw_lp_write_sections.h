// Section writers of LP syntax shared by the LP file writer and the problem
// listings: each writes the items of one section of a write view on a sink
// (a text stream for files, a message channel for listings), for a range of
// items and optionally only marked ones.  Every writer returns 0 or a raw
// status (1001, 1650); the callers report.
#pragma once
#include <cstdint>

#include "files/rw_lp_write_line.h"
#include "files/rw_write.h"

struct vntenv;
struct vntchannel;
struct textstream;

// Where a section goes: the stream when set, else the channel.
struct rw_lpsink {
  vntchannel *ch = nullptr;
  textstream *ts = nullptr;
  void text(const char *s) const;
  lplinebuf *builder(int64_t indent, int *status) const;
};

// Name arrays owned by one write.
struct rw_wnames {
  char **ptr = nullptr;
  char *store = nullptr;
  rw_wnames() = default;
  rw_wnames(const rw_wnames &) = delete;
  rw_wnames &operator=(const rw_wnames &) = delete;
  ~rw_wnames();
  int alloc(int64_t slots, int64_t bytes);
};

// The names of one write or listing: every group the view holds has names
// (own, conformed, generic or defaults); column names cover the range
// columns, whose slots are null when the columns have own names.
struct rw_lpnames {
  const char *objname = nullptr;  // null: " obj:"
  char *const *col = nullptr;
  char *const *row = nullptr;
  char *const *sos = nullptr;
  char *const *qc = nullptr;
  char *const *ind = nullptr;
  char *const *cuts = nullptr;
  char *const *lazy = nullptr;
  rw_wnames own[9];
  char objbuf[280];
};

// Default names letter1 .. letterN.  0 or 1001.
int rw_default_names(rw_wnames &w, int64_t n, char letter);

// Names by writer mode.  The file writer (file = true) conforms own names
// when the parameter asks for it and prints the default-name notices; a
// listing takes the own names or defaults silently.  0 or 1001.
int rw_lp_names(vntenv *env, const rw_wview *v, int mode, bool file, rw_lpnames &n);

// Items first..last, only the marked ones when marks is given.
struct rw_lpsel {
  int64_t first;
  int64_t last;
  const int *marks;
  bool on(int64_t i) const { return !marks || marks[i]; }
};

// The name of column j for bound and type lines: own name, "Rg" and the
// row name for a range column.  buf holds at least 300 bytes.
const char *rw_lp_colname(const rw_wview *v, const rw_lpnames &n, int32_t j, char *buf);

int rw_lpsec_objective(vntenv *env, const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s);
// sumrow: the last row is written as a comment after its heading.
int rw_lpsec_rows(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, rw_lpsel sel, int comment, int sumrow);
int rw_lpsec_qconstrs(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, rw_lpsel sel);
int rw_lpsec_indicators(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, int64_t last);
int rw_lpsec_cuts(const rw_wrows &r, char *const *names, char *const *cols, const rw_lpsink &s);
// Bound lines of columns first..last; *lines the lines written, *matched
// the columns counted as matching (with a pattern: every matching column,
// without: the written ones).
int rw_lpsec_bounds(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, int64_t first, int64_t last,
                    const char *pattern, int64_t *lines, int64_t *matched);
// Names of the columns first..last whose type letter is among letters,
// after the heading (when given) before the first; *listed the count.
int rw_lpsec_types(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, int64_t first, int64_t last,
                   const char *pattern, const char *letters, const char *heading, int64_t *listed);
int rw_lpsec_sos(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, rw_lpsel sel, const char *heading,
                 int64_t *listed);
