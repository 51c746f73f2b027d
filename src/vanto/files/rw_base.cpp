// Basis files: the writer VNTmbasewrite (simplex and record forms), the
// reader with its lenient and strict modes, and VNTreadcopybase.
//
// A basis file names the basis: " XU col row" / " XL col row" pair a basic
// column with a nonbasic row (at its upper / lower side), " BS col" is a
// basic column left over, " UL col" / " LL col" a nonbasic column at its
// upper / lower bound; with values, " BR row v", " SR row v" and " SC col v"
// carry the values of basic rows and superbasic rows and columns.  Values
// are unscaled; the value of a 'G' row is written negated.
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <cerrno>
#include <cstdlib>
#include "base/env_apiframe.h"

#include "base/env.h"
#include "base/err.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_names.h"
#include "files/rw_base.h"
#include "files/rw_toolkit.h"
#include "files/rw_write.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"

namespace {

// Writes a problem's basis as text and reads such text back into status arrays and, when
// superbasic lines occur, value arrays. Both writers run inside write_basis_file, which opens the
// stream, ends a successful file with ENDATA and closes it. The reader starts with every row basic
// and every column at its lower bound and lets the lines change that, so the writers need no line
// for a status that matches this start. The values of 'G' rows stand negated in the file, and the
// reader turns them back. The API entries pick a writer, or complete the values read before they
// are installed.
constexpr int64_t kWarnCap = 20;

// ---- writing ------------------------------------------------------------------

// One basis file being written: names with their widths and pad buffers.
struct basewriter : rw_filenames {
  vntenv *env;
  // Borrowed from the problem, so the writer must not outlive it.
  const lpdata *d;
  textstream *ts = nullptr;
  // Two buffers, because pair() hands two padded names to one io_printf; with a shared buffer the
  // second name would overwrite the first.
  std::string pad1, pad2;

  basewriter(vntenv *e, vntlp *lp) : rw_filenames(e, lp), env(e), d(lp->lpdata) {}
  static const char *pad(std::string &buf, const char *name, size_t width) { return rw_pad_name(buf, name, width); }
  // Column value: unscaled.  Row value: unscaled, negated for a 'G' row.
  double colval(int32_t j, double v) const { return v / qry_colfac(d, j); }
  // With a row factor of 2, a value of 3 goes out as 6, or as -6 for a 'G' row.
  double rowval(int32_t i, double v) const { return (d->sense[i] == 'G' ? -v : v) * qry_rowfac(d, i); }

  void value(double v) {
    io_write_text("  ", ts);
    io_write_number(ts, "23.15e", v);
    io_write_text("\n", ts);
  }
  void pair(char side, int32_t c, int32_t r, const double *v) {
    io_printf(ts, " X%c %.255s  %.255s", side, pad(pad1, cols[c], cw), pad(pad2, rows[r], rw));
    if (v)
      value(*v);
    else
      io_write_text("\n", ts);
  }
  void single(const char *ind, const char *name) { io_printf(ts, " %s %.255s\n", ind, name); }
  void valued(const char *ind, const char *name, double v) {
    // The width equals that of the two names and the two blanks between them in a pair line, so
    // the values line up: widths 8 and 6 give 8 + 6 + 2 = 16.
    io_printf(ts, " %s %.255s", ind, pad(pad1, name, cw + rw + 2));
    value(v);
  }
  void header(const vntlp *lp, bool simplex) {
    io_printf(ts, "* ENCODING=%s\n", io_encoding(ts));
    const char *name = d->name ? d->name : "";
    // The strict reader takes its counts from the "Rows" and "Cols" words of this form. Where they
    // are absent the counts stay -1, which matches no problem.
    if (simplex)
      io_printf(ts, "NAME          %.255s  Iterations %lld  Rows %lld  Cols %lld\n", name,
                (long long)(lp->soln ? lp->soln->itcnt : 0), (long long)d->nrows, (long long)d->ncols);
    else
      io_printf(ts, "NAME          %.255s\n", name);
  }
};

// Opens the file (1421, -1422 printed), runs body on the writer and closes.
template <class Body> int write_basis_file(vntenv *env, vntlp *lp, const char *filename, Body body) {
  // Tested before the stream is opened, so a missing name touches no file.
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  basewriter w(env, lp);
  int st = rw_open_write_stream(env, filename, &w.ts);
  if (st) return st;
  st = body(w);
  // A failed body leaves the file without its end mark. The close below runs on both paths and is
  // handed the status.
  if (!st) io_write_text("ENDATA\n", w.ts);
  return io_close(env, env->warnch, &w.ts, st);
}

// Looks at the first entry of the column only, so j must be a range column with at least one
// stored entry.
int32_t range_row(const lpdata *d, int32_t j) { return d->matind[d->matbeg[j]]; }

}  // namespace

int rw_write_basis_from_simplex(vntenv *env, vntlp *lp, const char *filename) {
  return write_basis_file(env, lp, filename, [&](basewriter &w) {
    const lpdata *d = lp->lpdata;
    const lpsoln *s = lp->soln;
    const int32_t n = d->ncols, m = d->nrows;
    // Row marks: 1 when the row's slack or range column is basic, else the
    // range column's nonbasic status.
    std::vector<int> mark(static_cast<size_t>(m), 0);
    // Basis header indices run through structural columns, range columns, then slacks. With
    // ncolsext 5 and ncolsslack 8, h = 6 is slack number 1, while h = 4 (a range column) and h = 8
    // (past the slacks) give -1.
    auto slack_of = [&](int32_t h) {
      return h >= d->ncolsext && h < d->ncolsslack ? d->slackrow[h - d->ncolsext] : -1;
    };
    for (int32_t p = 0; p < m; ++p)
      if (int32_t r = slack_of(s->basishead[p]); r >= 0) mark[size_t(r)] = 1;
    // An equality row whose artificial column is basic counts as basic too
    // (the basis record holds its status): paired with a column, it would
    // leave another row basic when the file is read.
    if (prob_has_basis(lp))
      for (int32_t i = 0; i < m; ++i)
        if (lp->basis->rstat[i] == VSTAT_BASIC) mark[size_t(i)] = 1;
    // A mark of 1 set above must survive, as the row then has a basic variable already. Otherwise
    // the range column's status is stored, and a 2 selects the upper side when the pairs are
    // written.
    for (int32_t j = n; j < d->ncolsext; ++j)
      if (mark[size_t(range_row(d, j))] != 1) mark[size_t(range_row(d, j))] = s->varstat[j];
    const bool values = s->sbcols && s->sbcols->count > 0;
    w.header(lp, true);
    // r only moves forward, so a nonbasic row is used at most once. Which row a column is paired
    // with has no meaning, since the reader sets the two statuses separately: basic columns x3, x1
    // and nonbasic rows c2, c4 give the pairs x3 c2 and x1 c4.
    int32_t r = 0;
    for (int32_t p = 0; p < m; ++p) {
      const int32_t c = s->basishead[p];
      // Basic slacks and range columns get no pair; their row marks already keep those rows out of
      // the pairing.
      if (c < 0 || c >= n) continue;
      while (r < m && mark[size_t(r)] == 1) ++r;
      if (r >= m) break;
      const double v = w.colval(c, s->xbasic[p]);
      // A 'G' row goes to the upper side whatever its mark. The null pointer makes pair() end the
      // line without a value.
      w.pair(d->sense[r] == 'G' || mark[size_t(r)] == 2 ? 'U' : 'L', c, r, values ? &v : nullptr);
      ++r;
    }
    // Lower is the status the reader starts with, so only columns at their upper bound need a
    // line.
    for (int32_t j = 0; j < n; ++j)
      if (s->varstat[j] == VSTAT_UPPER) w.single("UL", w.cols[j]);
    if (values) {
      // Row of a basic or superbasic slack or range column, or -1.
      auto row_of = [&](int32_t h) { return h >= n && h < d->ncolsext ? range_row(d, h) : slack_of(h); };
      // A range column is scaled like a column and a slack like a row, so what the file shows as a
      // row value needs one of two conversions.
      auto row_value = [&](int32_t h, int32_t row, double v) {
        return h < d->ncolsext ? w.colval(h, v) : w.rowval(row, v);
      };
      for (int32_t p = 0; p < m; ++p) {
        const int32_t h = s->basishead[p], row = row_of(h);
        if (row >= 0) w.valued("BR", w.rows[row], row_value(h, row, s->xbasic[p]));
      }
      for (int32_t k = 0; k < s->sbcols->count; ++k) {
        const int32_t h = s->sbcols->elem[k];
        const double v = s->sbcols->val[k];
        // Superbasic structurals are written under their column name; the others go under the row
        // they belong to, and an index without a row is skipped.
        if (h < n) {
          w.valued("SC", w.cols[h], w.colval(h, v));
        } else if (int32_t row = row_of(h); row >= 0) {
          w.valued("SR", w.rows[row], row_value(h, row, v));
        }
      }
    }
    env_charge(env, 4 * (uint64_t(d->ncolsext) + uint64_t(m)) + 1);
    return 0;
  });
}

int rw_write_basis_from_record(vntenv *env, vntlp *lp, const char *filename) {
  return write_basis_file(env, lp, filename, [&](basewriter &w) {
    const lpdata *d = lp->lpdata;
    const lpbasis *b = lp->basis;
    const int32_t n = d->ncols, m = d->nrows;
    int64_t basics = 0;
    for (int32_t j = 0; j < n; ++j) basics += b->cstat[j] == VSTAT_BASIC;
    for (int32_t i = 0; i < m; ++i) basics += b->rstat[i] == VSTAT_BASIC;
    // A basis needs m basic variables. Too few is an error, and so is a surplus unless the problem
    // is a QP: with m = 5 and 7 basics, a QP gets two BS lines below, while another problem fails
    // with 2 extra.
    if (basics < m || (basics > m && !prob_is_qp(lp))) {
      io_printf(w.ts, "* ENCODING=%s\n", io_encoding(w.ts));
      return rw_print_error(env, VNTERR_BAS_FILE_SIZE, (long long)(basics < m ? m - basics : basics - m),
                            basics < m ? "too few" : "extra");
    }
    // Both arrays are needed, because the value lines cover rows as well as columns.
    const bool values = b->xstart && b->slackstart;
    w.header(lp, lp->work != nullptr);
    int32_t c = 0;
    // Here the nonbasic rows drive the pairing. As at least m variables are basic, there are at
    // least as many basic columns as nonbasic rows; c stops after the last one paired, and the
    // surplus follows as BS lines.
    for (int32_t i = 0; i < m; ++i) {
      if (b->rstat[i] == VSTAT_BASIC) continue;
      while (c < n && b->cstat[c] != VSTAT_BASIC) ++c;
      if (c >= n) break;
      const double v = values ? w.colval(c, b->xstart[c]) : 0.0;
      w.pair(d->sense[i] == 'G' || b->rstat[i] == VSTAT_UPPER ? 'U' : 'L', c, i, values ? &v : nullptr);
      ++c;
    }
    for (; c < n; ++c)
      if (b->cstat[c] == VSTAT_BASIC) w.single("BS", w.cols[c]);
    for (int32_t j = 0; j < n; ++j)
      if (b->cstat[j] == VSTAT_UPPER) w.single("UL", w.cols[j]);
    if (values) {
      // The stored slack of a 'G' row is negated already; the file wants
      // the user's slack negated, which is the stored value unscaled.
      for (int32_t i = 0; i < m; ++i)
        w.valued(b->rstat[i] == VSTAT_BASIC ? "BR" : "SR", w.rows[i], b->slackstart[i] * qry_rowfac(d, i));
      for (int32_t j = 0; j < n; ++j)
        if (b->cstat[j] != VSTAT_BASIC) w.valued("SC", w.cols[j], w.colval(j, b->xstart[j]));
    }
    env_charge(env, 4 * (uint64_t(n) + uint64_t(m)) + 1);
    return 0;
  });
}

// ---- reading --------------------------------------------------------------------

namespace {

// Row and column counts of a strict header: the numbers after the last
// "Rows" and "Cols" words (a problem name may hold blanks).
int header_counts(const char *line, int64_t *rows, int64_t *cols) {
  std::vector<std::string> tok;
  for (const char *p = line; *p;) {
    while (*p && rw_is_white(static_cast<unsigned char>(*p))) ++p;
    const char *q = p;
    while (*q && !rw_is_white(static_cast<unsigned char>(*q))) ++q;
    if (q > p) tok.emplace_back(p, size_t(q - p));
    p = q;
  }
  *rows = *cols = -1;
  // Scans backwards so that the last occurrence of each word wins. In "NAME Rows 7 Rows 5 Cols 9"
  // the result is 5 and 9, and the "Rows 7" of the name is ignored because the count is set by
  // then. Starting at k >= 2 keeps k - 2 from wrapping on short lines.
  for (size_t k = tok.size(); k >= 2; --k) {
    int64_t *dst = tok[k - 2] == "Rows" ? rows : tok[k - 2] == "Cols" ? cols : nullptr;
    if (!dst || *dst >= 0) continue;
    char *end = nullptr;
    errno = 0;
    long long v = std::strtoll(tok[k - 1].c_str(), &end, 10);
    // *end is nonzero for trailing characters such as "5x", and errno reports a number beyond the
    // range of long long.
    if (*end || errno || v < 0 || v > INT32_MAX) return VNTERR_LIMITS_TOO_BIG;
    *dst = v;
  }
  return 0;
}

}  // namespace

int rw_read_basis(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                  const char *const *rownames, int *cstat, int *rstat, double **cval, double **rval, const char *senses,
                  int mode) {
  // Cleared before the first check, so a caller may free both after any failure.
  if (cval) *cval = nullptr;
  if (rval) *rval = nullptr;
  if (!env_handle_ok(env)) return VNTERR_NO_ENVIRONMENT;
  if (!cstat || !rstat || !cval || !rval) return VNTERR_NULL_POINTER;
  if ((!colnames && ncols > 0) || (!rownames && nrows > 0)) return VNTERR_NO_NAMES;
  if (ncols < 0 || nrows < 0) return VNTERR_BAD_ARGUMENT;
  if (!filename) return VNTERR_NULL_POINTER;
  const bool strict = mode == 'x';
  textstream *ts = nullptr;
  int st = io_open(env, filename, nullptr, "r", ".bas", param_get_strval(env, VNT_PARAM_FILEENCODING), strict ? 1 : 0,
                   1, &ts);
  if (st) return st;
  std::vector<char> buf(static_cast<size_t>(RW_LINE_BUF));
  uint8_t cls[128];
  rw_char_class_init(cls);
  // At least one element, so that a null result means lack of memory even for a problem without
  // columns or rows. Entries no line sets stay 0.
  double *cv = static_cast<double *>(mem_calloc(size_t(ncols > 0 ? ncols : 1), sizeof(double)));
  double *rv = static_cast<double *>(mem_calloc(size_t(nrows > 0 ? nrows : 1), sizeof(double)));
  if (!cv || !rv) {
    mem_free(&cv);
    mem_free(&rv);
    return io_close(env, env->warnch, &ts, VNTERR_NO_MEMORY);
  }
  rw_sortednames cn(env, colnames, ncols), rn(env, rownames, nrows);
  // The starting basis has exactly nrows basics, and an XU or XL line with two known names swaps
  // one row for one column. With 3 rows and 2 such lines, 1 row and 2 columns are basic. A BS line
  // adds a basic without removing a row.
  for (int j = 0; j < ncols; ++j) cstat[j] = VSTAT_LOWER;
  for (int i = 0; i < nrows; ++i) rstat[i] = VSTAT_BASIC;
  int64_t line = 0, warnings = 0, superbasic = 0, basicvals = 0;
  char ind[4], name1[RW_NAME_LIMIT + 1], name2[RW_NAME_LIMIT + 1], num[RW_NUMBER_LIMIT + 1];
  // Counts past the cap too, so the closing message can tell how many were held back: a count of
  // 27 reports 7.
  auto warn = [&](const char *fmt, auto... args) {
    if (warnings++ < kWarnCap) msg_print(env->warnch, fmt, args...);
  };
  bool have = rw_read_data_line(env, ts, buf.data(), cls, &line, &st) != 0;
  if (!have || !util_match_keyword("NAME", buf.data())) {
    if (!st) st = rw_print_error(env, VNTERR_NO_NAME_SECTION, (long long)line);
  } else if (strict) {
    // Both counts must be found and agree with the caller's arrays before any status line is
    // applied.
    int64_t hr = -1, hc = -1;
    st = header_counts(buf.data(), &hr, &hc);
    if (!st && (hr != nrows || hc != ncols)) st = ERR_BASIS_FILE_SHAPE;
  }
  // Data lines begin with white space. The loop ends at a line that does not, leaving it in buf
  // with have true for the ENDATA test, or at the end of the input with have false.
  while (!st && (have = rw_read_data_line(env, ts, buf.data(), cls, &line, &st) != 0) &&
         rw_is_white(static_cast<unsigned char>(buf[0]))) {
    const char *p = rw_read_code_token(env, buf.data(), ind, line, &warnings);
    p = rw_read_name_token(env, p, name1, line, &warnings);
    name2[0] = num[0] = '\0';
    int cut = 0;
    const bool oneName = !std::strcmp(ind, "SC") || !std::strcmp(ind, "BR") || !std::strcmp(ind, "SR");
    if (oneName && !senses) {
      st = VNTERR_SBASE_ILLEGAL;
      break;
    }
    if (!oneName) p = rw_read_name_token(env, p, name2, line, &warnings);
    rw_read_number_token(env, p, num, line, &warnings, &cut);
    if (!ind[0] || !name1[0]) {
      st = rw_print_error(env, VNTERR_FILE_ENTRIES, (long long)line);
      break;
    }
    double v = 0.0;
    const bool hasval = num[0] != '\0';
    // A number that was cut is refused rather than parsed, since its remaining digits could form a
    // different value.
    if (cut) {
      st = rw_print_error(env, VNTERR_BAD_NUMBER, (long long)line, num);
      break;
    }
    if (hasval && (st = rw_parse_number(env, num, cls, line, &v)) != 0) break;
    // Indicators are accepted in either case; folding them here lets the table below hold capitals
    // only.
    for (char *c = ind; *c; ++c)
      if (*c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    enum { XU, XL, BS, UL, LL, SC, SR, BR, NONE } kind = NONE;
    // The order must match the enum, because the index found is cast to kind. "UL" sits at index
    // 3, which is UL.
    static const char *const kInd[] = {"XU", "XL", "BS", "UL", "LL", "SC", "SR", "BR"};
    for (int k = 0; k < 8 && kind == NONE; ++k)
      if (!std::strcmp(ind, kInd[k])) kind = decltype(kind)(k);
    if (kind == NONE) {
      st = rw_print_error(env, VNTERR_BAD_INDICATOR, (long long)line, ind);
      break;
    }
    // A superbasic line written in lower case still needs the row senses.
    if ((kind == SC || kind == SR || kind == BR) && !senses) {
      st = VNTERR_SBASE_ILLEGAL;
      break;
    }
    const bool rowline = kind == SR || kind == BR;
    // SR and BR lines name a row first, all other kinds a column. A negative result means the name
    // is unknown, which ends a strict reading and only draws a warning in a lenient one.
    const int32_t first = rowline ? rn.find(env, name1) : cn.find(env, name1);
    if (first < 0) {
      if (strict) {
        st = rowline ? ERR_BASIS_FILE_NO_ROW : ERR_BASIS_FILE_NO_COLUMN;
        break;
      }
      if (rowline)
        warn("Warning, line %lld: '%.255s' is not a row.\n", (long long)line, name1);
      else
        warn("Warning, line %lld: '%.255s' is not a variable.\n", (long long)line, name1);
    }
    // The two halves are applied independently, so in lenient mode a known row still becomes
    // nonbasic when the column name is unknown, and the other way round.
    if (kind == XU || kind == XL) {
      const int32_t r = rn.find(env, name2);
      if (r < 0) {
        if (strict) {
          st = ERR_BASIS_FILE_NO_COLUMN;
          break;
        }
        warn("Warning, line %lld: '%.255s' is not a row.\n", (long long)line, name2);
      } else {
        rstat[r] = kind == XU ? VSTAT_UPPER : VSTAT_LOWER;
      }
      if (first >= 0) {
        cstat[first] = VSTAT_BASIC;
        if (hasval) cv[first] = v;
      }
      // Adds 1 when the line carried a number; the total is compared with nrows after the loop.
      basicvals += hasval;
      continue;
    }
    if (kind == SC || kind == SR || kind == BR) {
      // Without its value the line is dropped entirely: neither the status nor the counters
      // change.
      if (!hasval) {
        warn("Line %lld: Missing basic value.\n", (long long)line);
        continue;
      }
      if (kind == BR)
        ++basicvals;
      else
        ++superbasic;
    }
    // Unknown names were warned about above; past this point first is a valid index.
    if (first < 0) continue;
    switch (kind) {
      case BS: cstat[first] = VSTAT_BASIC; break;
      case UL: cstat[first] = VSTAT_UPPER; break;
      case LL: cstat[first] = VSTAT_LOWER; break;
      case SC:
        cstat[first] = VSTAT_FREE;
        cv[first] = v;
        break;
      default:
        // Only SR changes the row's status. A BR line supplies a value and leaves the status that
        // earlier lines, or the start, gave the row.
        if (kind == SR) rstat[first] = VSTAT_FREE;
        // Undoes the sign the writers give 'G' rows: -6 in the file becomes 6.
        rv[first] = senses[first] == 'G' ? -v : v;
        break;
    }
  }
  if (!st) {
    // Once superbasics are present, nrows basic values are expected from X pairs and BR lines
    // together. With 5 rows, 3 valued pairs and 1 BR line make 4, and the file counts as short.
    if (superbasic > 0 && basicvals < nrows) st = VNTERR_BAS_FILE_SHORT;
    // Only the strict mode checks the number of basics, and only against too few; a surplus from
    // BS lines passes.
    if (!st && strict) {
      int64_t basics = 0;
      for (int j = 0; j < ncols; ++j) basics += cstat[j] == VSTAT_BASIC;
      for (int i = 0; i < nrows; ++i) basics += rstat[i] == VSTAT_BASIC;
      if (basics < nrows) st = VNTERR_BAS_FILE_SHORT;
    }
    if (warnings > kWarnCap) msg_print(env->warnch, "%lld warnings not printed.\n", (long long)(warnings - kWarnCap));
    if (!st && !have && !strict) {
      // The file ends before ENDATA: its tail is lost.
      st = rw_report_truncated(env, ts, line, "ENDATA");
    } else if (!st && !(have && util_match_keyword("ENDATA", buf.data()))) {
      // Reached when another unindented line stands in place of ENDATA, or, in strict mode, when
      // the input has ended.
      if (strict)
        st = VNTERR_NO_ENDATA;
      else
        msg_print(env->warnch, "Warning: 'ENDATA' missing.\n");
    }
  }
  st = io_close(env, env->warnch, &ts, st);
  env_charge(env, 2 * (uint64_t(ncols) + uint64_t(nrows)) + uint64_t(line) + 1);
  // Ownership passes to the caller, who releases the arrays with mem_free. Without superbasic
  // lines they are freed here, and values read from X pairs go with them.
  if (!st && superbasic > 0) {
    *cval = cv;
    *rval = rv;
  } else {
    mem_free(&cv);
    mem_free(&rv);
  }
  return st;
}

int rw_read_basis_report(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                         const char *const *rownames, int *cstat, int *rstat, double **cval, double **rval,
                         const char *senses) {
  int st = rw_read_basis(env, filename, ncols, nrows, colnames, rownames, cstat, rstat, cval, rval, senses, 'b');
  err_report(env, &st);
  // The sign change follows the convention of the callers, where a negated status stands for an
  // error already reported.
  return st ? -st : 0;
}

int rw_read_basis_file(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                       const char *const *rownames, int *cstat, int *rstat) {
  double *cv = nullptr, *rv = nullptr;
  // With null senses the reader refuses SC, SR and BR lines, so no superbasic is ever counted and
  // both arrays come back null.
  int st = rw_read_basis(env, filename, ncols, nrows, colnames, rownames, cstat, rstat, &cv, &rv, nullptr, 'b');
  mem_free(&cv);
  mem_free(&rv);
  return st;
}

namespace {

// The simplex runs write and load their basis files through the problem
// hooks (the file layer sits above them). Installed while the library
// loads, before any problem exists; the table is only read afterwards.
void install_basis_file_hooks() {
  static std::once_flag once;
  // call_once makes a repeated call harmless: the table is filled a single time.
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.write_simplex_basis = rw_write_basis_from_simplex;
    h.load_restart_file = rw_load_restart_file;
  });
}
// The comma expression runs the installer for its effect during static initialization and yields
// true. The flag itself is not read, hence the attribute.
[[maybe_unused]] const bool g_hooks_installed = (install_basis_file_hooks(), true);

}  // namespace

extern "C" {

VNTLIBAPI int VNTAPI VNTmbasewrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *q) {
    // A simplex solution takes precedence over the basis record. Its writer indexes varstat and
    // basishead without testing them, so both must be present to choose it.
    const bool simplex = prob_has_lp_simplex_soln(q) && q->soln->varstat && q->soln->basishead;
    if (!simplex && !prob_has_basis(q)) return VNTERR_NO_BASIS;
    // The message appears only when neither stored names nor a name function exist, as default
    // names are then made up for the file.
    if (!q->lpdata->colname && !e->namefuncs[NAME_COL])
      msg_print(e->warnch, "Default variable names x1, x2 ... to be created.\n");
    if (!q->lpdata->rowname && !e->namefuncs[NAME_ROW])
      msg_print(e->warnch, "Default row names c1, c2 ... to be created.\n");
    return simplex ? rw_write_basis_from_simplex(e, q, filename_str) : rw_write_basis_from_record(e, q, filename_str);
  });
}

VNTLIBAPI int VNTAPI VNTreadcopybase(VNTCENVptr env, VNTLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *lp) {
    const lpdata *d = lp->lpdata;
    // An empty problem succeeds at once, without the file being opened.
    if (d->ncols == 0 && d->nrows == 0) return 0;
    // A problem without names reads the names its basis files are written
    // with.
    rw_namelist cl, rl;
    // cl and rl may own the strings behind these pointers, so they have to stay alive until the
    // reader is done.
    const char *const *cols = rw_file_names(e, lp, NAME_COL, &cl);
    const char *const *rows = rw_file_names(e, lp, NAME_ROW, &rl);
    std::vector<int> cstat(static_cast<size_t>(d->ncols)), rstat(static_cast<size_t>(d->nrows));
    double *cv = nullptr, *rv = nullptr;
    int st = rw_read_basis_report(e, filename_str, d->ncols, d->nrows, cols, rows, cstat.data(), rstat.data(), &cv, &rv,
                                  d->sense);
    // No cleanup is needed here, because a failed reading leaves cv and rv null.
    if (st) return st;
    // Set only if the file held superbasic lines. The values are then installed as a starting
    // point, and the file need not give one for columns at a bound, so the loop fills these in.
    if (cv) {
      // Nonbasic columns take the value of their bound; one whose bound is
      // infinite moves to a finite bound, or becomes free at 0.
      for (int32_t j = 0; j < d->ncols; ++j) {
        int &s = cstat[size_t(j)];
        // Basic and free columns keep what the file gave them.
        if (s != VSTAT_LOWER && s != VSTAT_UPPER) continue;
        const double l = qry_unscale_lb(d, j), u = qry_unscale_ub(d, j);
        // Bounds of magnitude 1e20 or more count as infinite. A column marked lower with bounds
        // -1e20 and 5 moves to its upper bound at 5; one marked upper with bounds 2 and 1e20 moves
        // to its lower bound at 2.
        if (s == VSTAT_UPPER && u < 1e20)
          cv[j] = u;
        else if (s == VSTAT_LOWER && l > -1e20)
          cv[j] = l;
        else if (l > -1e20)
          s = VSTAT_LOWER, cv[j] = l;
        else if (u < 1e20)
          s = VSTAT_UPPER, cv[j] = u;
        else
          s = VSTAT_FREE, cv[j] = 0.0;
      }
    }
    // Null cv and rv install the statuses alone. The arrays are released afterwards whether or not
    // the installation succeeded.
    st = rw_install_start(e, lp, cstat.data(), rstat.data(), cv, rv, nullptr, nullptr);
    mem_free(&cv);
    mem_free(&rv);
    return st;
  });
}

}  // extern "C"
