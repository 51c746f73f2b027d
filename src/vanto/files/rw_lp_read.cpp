// LP file reader.
//
// The file is read line by line.  A line whose first word is a section
// keyword switches the section; in the objective, the row sections and the
// Bounds section blanks are removed before parsing, so a row may run over
// several lines and is parsed as one stream of characters that continues on
// the next line whenever the current one is used up.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/io_textstream.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "files/rw_model.h"
#include "files/rw_read.h"
#include "files/rw_stores.h"
#include "files/rw_toolkit.h"
#include "genc/genc_table.h"
#include "problem/prob.h"
#include "problem/prob_cache.h"
#include "problem/prob_copy.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

enum lpsec : int {
  LPSEC_ANY = 0,
  LPSEC_MIN = 1,
  LPSEC_MAX = 2,
  LPSEC_BOUNDS = 4,
  LPSEC_SOS = 5,
  LPSEC_END = 16,
  LPSEC_TEXT = 17,
  LPSEC_EOF = 18,
  LPSEC_ERROR = 19,
  LPSEC_ROWS = 32,
  LPSEC_USERCUTS = 33,
  LPSEC_LAZY = 34,
  LPSEC_INT = 65,
  LPSEC_BIN = 66,
  LPSEC_GEN = 67,
  LPSEC_SEMI = 68,
};

// Character classes of the LP format (one flag word per ASCII code).
enum : uint16_t {
  LPC_NAMESTART = 0x001,
  LPC_SENSE = 0x002,
  LPC_NUMBER = 0x004,
  LPC_EXPONENT = 0x008,
  LPC_VALID = 0x010,
  LPC_ENDLINE = 0x020,
  LPC_DIGIT = 0x040,
  LPC_SIGN = 0x080,
  LPC_BLANKCTRL = 0x100,
  LPC_ENDNAME = 0x200,
  LPC_QUAD = 0x400,
  LPC_ARROW = 0x800,
};

void lp_char_classes(uint16_t *t) {
  for (int c = 0; c < 128; c++) {
    uint16_t v = 0;
    if (std::isalpha(c) || std::strchr("!#$%&'(),;?_{}~@\"`", c)) v |= LPC_NAMESTART;
    if (c && std::strchr("<=>", c)) v |= LPC_SENSE;
    if (std::isdigit(c) || (c && std::strchr(".+-eE", c))) v |= LPC_NUMBER;
    if (c == 'e' || c == 'E') v |= LPC_EXPONENT;
    if ((c >= 32 && c < 127 && c != '\\') || c == '\t') v |= LPC_VALID;
    if (c == 0 || c == '\n' || c == '\f' || c == '\r' || c == '\\') v |= LPC_ENDLINE;
    if (std::isdigit(c)) v |= LPC_DIGIT;
    if (c == '+' || c == '-') v |= LPC_SIGN;
    if (c == ' ' || std::iscntrl(c)) v |= LPC_BLANKCTRL;
    if ((c && std::strchr(": |<=>+-[]*/^", c)) || c == 0 || c == '\n' || c == '\f' || c == '\r' || c == '\\')
      v |= LPC_ENDNAME;
    if (c && std::strchr("[]*/^", c)) v |= LPC_QUAD;
    if (c && std::strchr("<>-", c)) v |= LPC_ARROW;
    t[c] = v;
  }
}

struct triplet {
  int32_t i, j;
  double v;
};

enum { ROW_DONE = 0, ROW_END = 1, ROW_ERR = 2 };

struct lpreader {
  vntenv *env = nullptr;
  vntchannel *prompt = nullptr;
  textstream *ts = nullptr;
  uint16_t cls[128];
  uint8_t ends[256] = {};  // the bytes that end a line's text (LPC_ENDLINE)
  char *raw = nullptr;
  int64_t rawcap = 0;
  rw_vec<char> text;  // the current line's text, NUL-terminated
  int64_t pos = 0;
  int64_t lineno = 0;
  int status = 0;
  bool eof = false;
  nameset *cols = nullptr;
  rowblock *rows = nullptr, *cuts = nullptr, *lazy = nullptr, *ind = nullptr;
  rw_vec<triplet> qobj, qrow;
  qconstrstore *qcs = nullptr;
  rw_vec<int32_t> bcol;
  rw_vec<char> bkind;
  rw_vec<double> bval;
  rw_vec<int32_t> tcol;
  rw_vec<char> tletter;
  rw_vec<char> sostype;
  rw_vec<int64_t> sosbeg;
  rw_vec<int32_t> sosind;
  rw_vec<double> soswt;
  nameset *sosnames = nullptr;
  int64_t namewarn = 0;
  char objname[256] = "obj";
  char rowname[256];
  char condname[256];           // name of the last condition row taken out for an indicator
  bool lastrow_linear = false;  // the last completed row is still the last row of its block
  bool additions = false;       // reading additions to a problem: placeholders stay for renaming

  // Standard input is read interactively: a faulty line is taken back and
  // the user asked to enter it again.  The lines of the row being parsed
  // are kept, so that taking a line back means parsing the row again from
  // its start without that line; lines parsed again repeat no warnings.
  struct keptline {
    int64_t lineno;
    std::string text;
  };
  bool interactive = false;
  bool replaying = false;
  int64_t physline = 0;  // lines read from the stream
  std::vector<keptline> rowlines;
  std::vector<keptline> again;
  size_t againpos = 0;

  ~lpreader() {
    mem_free(&raw);
    text.clear();
    util_names_free(&cols);
    rw_rowblock_free(&rows);
    rw_rowblock_free(&cuts);
    rw_rowblock_free(&lazy);
    rw_rowblock_free(&ind);
    qobj.clear();
    qrow.clear();
    qcp_free_store(&qcs);
    bcol.clear();
    bkind.clear();
    bval.clear();
    tcol.clear();
    tletter.clear();
    sostype.clear();
    sosbeg.clear();
    sosind.clear();
    soswt.clear();
    util_names_free(&sosnames);
  }

  long long ln() const { return static_cast<long long>(lineno); }
  vntchannel *wch() const { return replaying ? nullptr : env->warnch; }
  uint16_t cc(unsigned char c) const { return c < 128 ? cls[c] : LPC_NAMESTART | LPC_VALID; }
  unsigned char cur() const { return static_cast<unsigned char>(text.p[pos]); }
  unsigned char at(int64_t k) const { return static_cast<unsigned char>(text.p[k]); }
  bool atend() const { return text.p[pos] == '\0'; }
  int err(int code) {
    status = -code;
    return ROW_ERR;
  }
};

// ---- lines and keywords -----------------------------------------------------

bool word_is(const char *w, size_t n, const char *kw) {
  if (std::strlen(kw) != n) return false;
  for (size_t k = 0; k < n; k++)
    if (std::toupper(static_cast<unsigned char>(w[k])) != kw[k]) return false;
  return true;
}
bool word_prefix(const char *w, size_t n, const char *kw, size_t minlen) {
  if (n < minlen || n > std::strlen(kw)) return false;
  for (size_t k = 0; k < n; k++)
    if (std::toupper(static_cast<unsigned char>(w[k])) != kw[k]) return false;
  return true;
}

// Reads the next non-empty line into r.text and classifies it with the
// keywords of `set` (LPSEC_ANY, LPSEC_ROWS, LPSEC_INT or LPSEC_END).
int lp_next_line(lpreader &r, int set, bool keep) {
  for (;;) {
    r.pos = 0;
    r.text.n = 0;
    if (r.text.reserve(1)) return r.status = VNTERR_NO_MEMORY, LPSEC_ERROR;
    r.text.p[0] = '\0';
    if (r.againpos < r.again.size()) {
      // A line of the row being parsed again: text as it was returned.
      const lpreader::keptline &k = r.again[r.againpos++];
      if (r.text.reserve(int64_t(k.text.size()) + 1)) return r.status = VNTERR_NO_MEMORY, LPSEC_ERROR;
      std::memcpy(r.text.p, k.text.c_str(), k.text.size() + 1);
      r.text.n = int64_t(k.text.size());
      r.lineno = k.lineno;
      r.rowlines.push_back(k);
      return LPSEC_TEXT;
    }
    r.replaying = false;
    r.lineno = r.physline;
    if (r.eof) return LPSEC_EOF;
    int64_t len = 0;
    // The text of a line ends at its first line-end byte or comment: the
    // rest of the line is not kept.
    int st = io_read_line_head(r.ts, &r.raw, &r.rawcap, &len, r.ends);
    if (st) {
      if (st == VNTERR_FILE_IO || st == VNTERR_ENCODING_CONVERSION)
        rw_print_error(r.env, rw_report_read_fault(r.env, r.ts, r.physline, st));
      r.status = (st == VNTERR_FILE_IO || st == VNTERR_ENCODING_CONVERSION) ? -st : st;
      return LPSEC_ERROR;
    }
    r.lineno = ++r.physline;
    env_charge(r.env, 1);
    if (len == 0) {
      r.eof = true;
      return LPSEC_EOF;
    }
    // The line's text ends at a line end, a comment or a NUL.
    int64_t n = 0;
    while (n < len && !(r.cc(static_cast<unsigned char>(r.raw[n])) & LPC_ENDLINE)) n++;
    if (r.text.reserve(n + 2)) return r.status = VNTERR_NO_MEMORY, LPSEC_ERROR;
    // Drops invalid control characters with a warning; they end the first word.
    auto invalid = [&](unsigned char c) {
      if (c >= 128 || (r.cls[c] & LPC_VALID)) return false;
      msg_print(r.wch(), "Warning, line %lld: Unexpected character code %d skipped.\n", r.ln(), int(c));
      return true;
    };
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    int64_t k = 0;
    while (k < n && (blank(static_cast<unsigned char>(r.raw[k])) || invalid(static_cast<unsigned char>(r.raw[k])))) k++;
    if (k == n) continue;
    int64_t w0 = k;
    while (k < n) {
      unsigned char c = static_cast<unsigned char>(r.raw[k]);
      if (blank(c) || (c < 128 && !(r.cls[c] & LPC_VALID))) break;
      k++;
    }
    const char *w = r.raw + w0;
    size_t wl = size_t(k - w0);
    int code = LPSEC_TEXT;
    int64_t restfrom = k;
    if (set == LPSEC_ANY && word_prefix(w, wl, "MINIMIZE", 3))
      code = LPSEC_MIN;
    else if (set == LPSEC_ANY && word_prefix(w, wl, "MAXIMIZE", 3))
      code = LPSEC_MAX;
    if (code == LPSEC_TEXT && (set == LPSEC_ANY || set == LPSEC_ROWS)) {
      if (word_is(w, wl, "ST") || word_is(w, wl, "ST.") || word_is(w, wl, "S.T") || word_is(w, wl, "S.T.")) {
        code = LPSEC_ROWS;
      } else if (word_is(w, wl, "SUCH") || word_is(w, wl, "SUBJECT") || word_is(w, wl, "USER") ||
                 word_is(w, wl, "LAZY")) {
        int64_t q = k;
        while (q < n && blank(static_cast<unsigned char>(r.raw[q]))) q++;
        int64_t q0 = q;
        while (q < n && !blank(static_cast<unsigned char>(r.raw[q])) && r.raw[q] != ':') q++;
        const char *w2 = r.raw + q0;
        size_t l2 = size_t(q - q0);
        int c2 = 0;
        if (word_is(w, wl, "SUCH") && word_is(w2, l2, "THAT")) c2 = LPSEC_ROWS;
        if (word_is(w, wl, "SUBJECT") && word_is(w2, l2, "TO")) c2 = LPSEC_ROWS;
        if (word_is(w, wl, "USER") && word_is(w2, l2, "CUTS")) c2 = LPSEC_USERCUTS;
        if (word_is(w, wl, "LAZY") && word_is(w2, l2, "CONSTRAINTS")) c2 = LPSEC_LAZY;
        if (c2) {
          code = c2;
          restfrom = q < n && r.raw[q] == ':' ? q + 1 : q;
        }
      } else if (word_prefix(w, wl, "BOUNDS", 4)) {
        code = LPSEC_BOUNDS;
      }
    }
    if (code == LPSEC_TEXT && set != LPSEC_END) {
      if (word_is(w, wl, "INT") || word_is(w, wl, "INTS") || word_is(w, wl, "INTEGER") || word_is(w, wl, "INTEGERS"))
        code = LPSEC_INT;
      else if (word_is(w, wl, "BIN") || word_is(w, wl, "BINS") || word_is(w, wl, "BINARY") ||
               word_is(w, wl, "BINARIES"))
        code = LPSEC_BIN;
      else if (word_is(w, wl, "GEN") || word_is(w, wl, "GENS") || word_is(w, wl, "GENERAL") ||
               word_is(w, wl, "GENERALS"))
        code = LPSEC_GEN;
      else if (word_is(w, wl, "SEMI") || word_is(w, wl, "SEMIS") || word_is(w, wl, "SEMI-CONTINUOUS"))
        code = LPSEC_SEMI;
      else if (word_is(w, wl, "SOS"))
        code = LPSEC_SOS;
    }
    if (code == LPSEC_TEXT && word_is(w, wl, "END")) code = LPSEC_END;
    // The rest of the line, blanks dropped (or each blank run made one space).
    auto copy_rest = [&](int64_t from) {
      bool pend = false;
      for (int64_t q = from; q < n; q++) {
        unsigned char c = static_cast<unsigned char>(r.raw[q]);
        if (blank(c)) {
          pend = keep;
          continue;
        }
        if (invalid(c)) continue;
        if (pend && r.text.n > 0) r.text.p[r.text.n++] = ' ';
        pend = false;
        r.text.p[r.text.n++] = char(c);
      }
      r.text.p[r.text.n] = '\0';
    };
    if (code == LPSEC_MIN || code == LPSEC_MAX || (code & 0x20)) {
      copy_rest(restfrom);
      return code;
    }
    std::memcpy(r.text.p, w, wl);
    r.text.n = int64_t(wl);
    int64_t wordend = r.text.n;
    copy_rest(k);
    if (code == LPSEC_TEXT || r.text.n > wordend) {  // a keyword with text after it is text
      if (r.interactive) r.rowlines.push_back({r.lineno, std::string(r.text.p, size_t(r.text.n))});
      return LPSEC_TEXT;
    }
    r.text.n = 0;
    r.text.p[0] = '\0';
    return code;
  }
}

// ---- numbers and names --------------------------------------------------------

int lp_number(lpreader &r, const char *tok, double *v) {
  int st = rw_convert_number(tok, "eE", v);
  switch (st) {
    case 0: return 0;
    case 16181: rw_print_error(r.env, VNTERR_BAD_EXPONENT, r.ln(), tok, "started"); return r.err(VNTERR_BAD_EXPONENT);
    case 16182: rw_print_error(r.env, VNTERR_BAD_EXPONENT, r.ln(), tok, "ended"); return r.err(VNTERR_BAD_EXPONENT);
    case VNTERR_BAD_EXPO_RANGE:
      rw_print_error(r.env, VNTERR_BAD_EXPO_RANGE, r.ln(), tok);
      return r.err(VNTERR_BAD_EXPO_RANGE);
    default: rw_print_error(r.env, VNTERR_BAD_NUMBER, r.ln(), tok); return r.err(VNTERR_BAD_NUMBER);
  }
}

// The run of a number at r.pos: digits and points, then an exponent when
// one follows; a sign in front when `sign` is set.  An 'e' that starts a
// name is left to the name.
int64_t lp_number_run(const lpreader &r, int64_t p, bool sign) {
  int64_t q = p;
  if (sign && (r.at(q) == '+' || r.at(q) == '-')) q++;
  while (r.cc(r.at(q)) & LPC_DIGIT || r.at(q) == '.') q++;
  if (r.cc(r.at(q)) & LPC_EXPONENT) {
    int64_t e = q + 1;
    if (r.at(e) == '+' || r.at(e) == '-') e++;
    if (r.cc(r.at(e)) & LPC_DIGIT) {
      while (r.cc(r.at(e)) & LPC_DIGIT) e++;
      q = e;
    } else if (!(r.cc(r.at(q + 1)) & LPC_ENDNAME)) {
      // "2ex": the letter begins the name ex.
    } else {
      q = e;  // an exponent without digits: the conversion reports it
    }
  }
  return q;
}

// Converts the text p..q-1 of the line.
int lp_convert_run(lpreader &r, int64_t p, int64_t q, double *v) {
  char tok[512];
  int64_t n = std::min<int64_t>(q - p, int64_t(sizeof tok) - 1);
  std::memcpy(tok, r.text.p + p, size_t(n));
  tok[n] = '\0';
  if (q - p >= int64_t(sizeof tok) - 1) {
    rw_print_error(r.env, VNTERR_BAD_NUMBER, r.ln(), tok);
    return r.err(VNTERR_BAD_NUMBER);
  }
  return lp_number(r, tok, v);
}

bool lp_bad_identifier(const char *nm) {
  return (nm[0] == 'e' || nm[0] == 'E') && (nm[1] == '\0' || (nm[1] >= '0' && nm[1] <= '9'));
}

// Copies the name at r.pos (up to a delimiter) into dst, at most limit
// bytes at a character boundary, with the truncation warning.
void lp_take_name(lpreader &r, char *dst, int64_t limit) {
  int64_t p = r.pos, q = p;
  while (!(r.cc(r.at(q)) & LPC_ENDNAME)) q++;
  int64_t n = q - p;
  if (n > limit) {
    n = limit;
    while (n > 0 && (r.at(p + n) & 0xC0) == 0x80) n--;
  }
  std::memcpy(dst, r.text.p + p, size_t(n));
  dst[n] = '\0';
  if (n < q - p) msg_print(r.wch(), "Warning, line %lld: '%s' truncated.\n", r.ln(), dst);
  r.pos = q;
}

// Reads a column name at r.pos and finds or adds the column.
int lp_column(lpreader &r, int32_t *col) {
  char nm[256];
  lp_take_name(r, nm, 254);
  if (lp_bad_identifier(nm)) {
    rw_print_error(r.env, VNTERR_BAD_ID, r.ln(), nm);
    return r.err(VNTERR_BAD_ID);
  }
  int st = 0;
  *col = util_names_find_or_add(r.cols, nm, &st, env_clock(r.env));
  if (*col < 0) {
    r.status = st ? st : VNTERR_NO_MEMORY;
    return ROW_ERR;
  }
  return ROW_DONE;
}

// ---- rows ----------------------------------------------------------------------

// Makes text available at r.pos: when the line is used up the next line is
// read.  False when a section keyword, the end of the file or an error came
// instead (*code).  *newline tells whether a new line was started.
bool lp_more(lpreader &r, int *code, bool *newline = nullptr) {
  if (newline) *newline = false;
  while (r.atend()) {
    int c = lp_next_line(r, LPSEC_ROWS, false);
    if (c != LPSEC_TEXT) {
      *code = c;
      return false;
    }
    if (newline) *newline = true;
  }
  return true;
}

// Checks the character after a sign that ended the previous line.
int lp_after_sign_line(lpreader &r, bool objective, int64_t signline) {
  unsigned char c = r.cur();
  if (r.cc(c) & LPC_SIGN) {
    rw_print_error(r.env, VNTERR_ADJ_SIGNS, static_cast<long long>(signline), r.ln());
    return r.err(VNTERR_ADJ_SIGNS);
  }
  if (r.cc(c) & LPC_SENSE) {
    if (objective) return rw_print_error(r.env, VNTERR_RHS_IN_OBJ, r.ln()), r.err(VNTERR_RHS_IN_OBJ);
    rw_print_error(r.env, VNTERR_ADJ_SIGN_SENSE, static_cast<long long>(signline), r.ln());
    return r.err(VNTERR_ADJ_SIGN_SENSE);
  }
  if ((r.cc(c) & LPC_QUAD) && c != '[') {
    rw_print_error(r.env, VNTERR_ADJ_SIGN_QUAD, static_cast<long long>(signline), r.ln());
    return r.err(VNTERR_ADJ_SIGN_QUAD);
  }
  return ROW_DONE;
}

// A term: optional number, then a column name.  *pending tells the caller
// that the text ended in the middle (for the objective's warning).
int lp_term(lpreader &r, bool objective, double *coef, int32_t *col, int *code, bool *pending) {
  unsigned char c = r.cur();
  *coef = 1.0;
  if (!(r.cc(c) & LPC_NAMESTART)) {
    if (!((r.cc(c) & LPC_DIGIT) || c == '.' || (r.cc(c) & LPC_SIGN))) {
      rw_print_error(r.env, VNTERR_NO_NUMBER, r.ln(), int(c));
      return r.err(VNTERR_NO_NUMBER);
    }
    int64_t q = lp_number_run(r, r.pos, true);
    if (lp_convert_run(r, r.pos, q, coef)) return ROW_ERR;
    r.pos = q;
    if (r.atend()) {
      *pending = true;
      bool nl = false;
      if (!lp_more(r, code, &nl)) return ROW_END;
      *pending = false;
      if (!(r.cc(r.cur()) & LPC_NAMESTART)) {
        rw_print_error(r.env, VNTERR_NO_ID_FIRST, r.ln());
        return r.err(VNTERR_NO_ID_FIRST);
      }
    } else if (!(r.cc(r.cur()) & LPC_NAMESTART)) {
      rw_print_error(r.env, VNTERR_NO_ID, r.ln(), int(r.cur()));
      return r.err(VNTERR_NO_ID);
    }
  }
  (void)objective;
  return lp_column(r, col);
}

// The bracketed quadratic part after '[' with the sign bsign.
int lp_bracket(lpreader &r, bool objective, double bsign, rw_vec<triplet> *tri, int *code, bool *pending) {
  bool first = true;
  for (;;) {
    *pending = true;
    if (!lp_more(r, code)) return ROW_END;
    unsigned char c = r.cur();
    if (c == ']') {
      r.pos++;
      break;
    }
    double sign = 1.0;
    bool hadsign = false;
    if (r.cc(c) & LPC_SIGN) {
      sign = c == '-' ? -1.0 : 1.0;
      hadsign = true;
      r.pos++;
    } else if (!first) {
      rw_print_error(r.env, VNTERR_NO_OPERATOR, r.ln(), int(c));
      return r.err(VNTERR_NO_OPERATOR);
    }
    if (hadsign && r.atend()) {
      int64_t sl = r.lineno;
      if (!lp_more(r, code)) return ROW_END;
      if (lp_after_sign_line(r, objective, sl)) return ROW_ERR;
      if (r.cur() == '[') {
        rw_print_error(r.env, VNTERR_ADJ_SIGN_QUAD, static_cast<long long>(sl), r.ln());
        return r.err(VNTERR_ADJ_SIGN_QUAD);
      }
    }
    double coef = 1.0;
    int32_t ci = -1, cj = -1;
    int st = lp_term(r, objective, &coef, &ci, code, pending);
    if (st) return st;
    if (r.atend() && !lp_more(r, code)) return ROW_END;
    c = r.cur();
    if (c == '^') {
      r.pos++;
      if (r.atend() && !lp_more(r, code)) return ROW_END;
      int64_t p = r.pos;
      if (r.at(p) == '+') p++;
      int64_t q = p;
      while (r.cc(r.at(q)) & LPC_DIGIT) q++;
      if (q == p) return rw_print_error(r.env, VNTERR_NO_QUAD_EXP, r.ln()), r.err(VNTERR_NO_QUAD_EXP);
      double e = 0;
      if (lp_convert_run(r, p, q, &e)) return ROW_ERR;
      if (e != 2.0) return rw_print_error(r.env, VNTERR_QUAD_EXP_NOT_2, r.ln()), r.err(VNTERR_QUAD_EXP_NOT_2);
      r.pos = q;
      cj = ci;
    } else if (c == '*') {
      r.pos++;
      if (r.atend() && !lp_more(r, code)) return ROW_END;
      if (!(r.cc(r.cur()) & LPC_NAMESTART))
        return rw_print_error(r.env, VNTERR_NO_ID, r.ln(), int(r.cur())), r.err(VNTERR_NO_ID);
      if (lp_column(r, &cj)) return ROW_ERR;
    } else {
      return rw_print_error(r.env, VNTERR_NO_QP_OPERATOR, r.ln()), r.err(VNTERR_NO_QP_OPERATOR);
    }
    coef *= sign * bsign;
    if (coef != 0.0 && (st = tri->push({ci, cj, coef}))) return r.status = st, ROW_ERR;
    first = false;
  }
  *pending = false;
  if (!objective) return ROW_DONE;
  // In the objective the bracket is followed by "/ 2".
  if (r.atend()) {
    if (!lp_more(r, code)) {
      msg_print(r.wch(), "Warning, line %lld: Deprecated format, expecting '] / 2'.\n", r.ln());
      return ROW_END;
    }
  }
  if (r.cur() != '/') {
    msg_print(r.wch(), "Warning, line %lld: Deprecated format, expecting '] / 2'.\n", r.ln());
    return ROW_DONE;
  }
  r.pos++;
  *pending = true;
  if (r.atend() && !lp_more(r, code)) return ROW_END;
  *pending = false;
  int64_t q = lp_number_run(r, r.pos, false);
  if (q == r.pos) return rw_print_error(r.env, VNTERR_NO_NUMBER, r.ln(), int(r.cur())), r.err(VNTERR_NO_NUMBER);
  double d = 0;
  if (lp_convert_run(r, r.pos, q, &d)) return ROW_ERR;
  if (std::fabs(d - 2.0) > 1e-10) return rw_print_error(r.env, VNTERR_Q_DIVISOR, r.ln()), r.err(VNTERR_Q_DIVISOR);
  r.pos = q;
  return ROW_DONE;
}

// Parses one row (or the objective) into the target block.  ROW_DONE: a
// complete row (rows only) with *arrow set when an indicator arrow follows;
// ROW_END: a section keyword, the end of the file (*code) came first;
// ROW_ERR: an error was printed.  *pending: the text ended inside a term.
int lp_row(lpreader &r, bool objective, bool extended, bool named_allowed, rowblock *b, rw_vec<triplet> *tri, int *code,
           int *arrow, bool *pending) {
  *arrow = 0;
  *pending = false;
  int st;
  if ((st = rw_rowblock_room_row(b))) return r.status = st, ROW_ERR;
  b->beg[b->nrows + 1] = b->nnz;
  r.rowname[0] = '\0';
  if (!lp_more(r, code)) return ROW_END;
  if (named_allowed) {
    if (r.cc(r.cur()) & LPC_NAMESTART) {
      int64_t q = r.pos;
      while (!(r.cc(r.at(q)) & LPC_ENDNAME)) q++;
      if (r.at(q) == ':') {
        lp_take_name(r, r.rowname, 255);
        r.pos++;
      }
    } else if (r.cur() == ':') {
      r.pos++;
    }
  }
  bool first = true;
  for (;;) {
    *pending = false;
    if (!lp_more(r, code)) return ROW_END;
    unsigned char c = r.cur();
    double sign = 1.0;
    bool hadsign = false;
    if (r.cc(c) & LPC_SENSE) {
      if (objective) return rw_print_error(r.env, VNTERR_RHS_IN_OBJ, r.ln()), r.err(VNTERR_RHS_IN_OBJ);
      // A named row may have no terms at all: the writer prints a row
      // without entries as its label, sense and right-hand side.
      if (first && !r.rowname[0]) {
        rw_print_error(r.env, VNTERR_NO_NUMBER, r.ln(), int(c));
        return r.err(VNTERR_NO_NUMBER);
      }
      break;
    }
    if (r.cc(c) & LPC_SIGN) {
      // Two signs in a row on one line read as one malformed number.
      if (r.cc(r.at(r.pos + 1)) & LPC_SIGN) {
        int64_t q = lp_number_run(r, r.pos + 1, true);
        double dummy;
        if (lp_convert_run(r, r.pos, q, &dummy)) return ROW_ERR;
      }
      sign = c == '-' ? -1.0 : 1.0;
      hadsign = true;
      r.pos++;
    } else if (!first) {
      int code_ = objective ? VNTERR_NO_OPERATOR : VNTERR_NO_OP_OR_SENSE;
      rw_print_error(r.env, code_, r.ln(), int(c));
      return r.err(code_);
    }
    if (hadsign && r.atend()) {
      int64_t sl = r.lineno;
      *pending = true;
      if (!lp_more(r, code)) return ROW_END;
      *pending = false;
      if (lp_after_sign_line(r, objective, sl)) return ROW_ERR;
    }
    if (r.cur() == '[') {
      if (!objective && !extended) return rw_print_error(r.env, VNTERR_QUAD_IN_ROW, r.ln()), r.err(VNTERR_QUAD_IN_ROW);
      r.pos++;
      if ((st = lp_bracket(r, objective, sign, tri, code, pending))) return st;
      first = false;
      continue;
    }
    if ((r.cc(r.cur()) & LPC_QUAD) && hadsign) {
      rw_print_error(r.env, VNTERR_NO_NUMBER, r.ln(), int(r.cur()));
      return r.err(VNTERR_NO_NUMBER);
    }
    double coef = 1.0;
    int32_t col = -1;
    if ((st = lp_term(r, objective, &coef, &col, code, pending))) return st;
    coef *= sign;
    if (coef != 0.0) {
      if ((st = rw_rowblock_room_nz(b))) return r.status = st, ROW_ERR;
      b->ind[b->nnz] = col;
      b->val[b->nnz++] = coef;
    }
    first = false;
  }
  // Sense and right-hand side.
  char sense = 'E';
  unsigned char c0 = r.cur(), c1 = r.at(r.pos + 1);
  if ((c0 == '=' && c1 == '<') || (c0 == '<' && c1 == '='))
    sense = 'L', r.pos += 2;
  else if (c0 == '<')
    sense = 'L', r.pos++;
  else if ((c0 == '=' && c1 == '>') || (c0 == '>' && c1 == '='))
    sense = 'G', r.pos += 2;
  else if (c0 == '>')
    sense = 'G', r.pos++;
  else
    r.pos++;
  bool nl = false;
  *pending = true;
  if (!lp_more(r, code, &nl)) return ROW_END;
  *pending = false;
  double rsign = 1.0;
  unsigned char c = r.cur();
  if (nl && !(r.cc(c) & LPC_NUMBER))
    return rw_print_error(r.env, VNTERR_NO_RHS_COEFF, r.ln()), r.err(VNTERR_NO_RHS_COEFF);
  if ((r.cc(c) & LPC_SIGN) && r.at(r.pos + 1) == '\0') {
    rsign = c == '-' ? -1.0 : 1.0;
    r.pos++;
    int64_t sl = r.lineno;
    *pending = true;
    if (!lp_more(r, code)) return ROW_END;
    *pending = false;
    c = r.cur();
    if (r.cc(c) & LPC_SIGN)
      return rw_print_error(r.env, VNTERR_ADJ_SIGNS, static_cast<long long>(sl), r.ln()), r.err(VNTERR_ADJ_SIGNS);
    if (!((r.cc(c) & LPC_DIGIT) || c == '.'))
      return rw_print_error(r.env, VNTERR_NO_NUMBER_FIRST, r.ln()), r.err(VNTERR_NO_NUMBER_FIRST);
  }
  int64_t q = lp_number_run(r, r.pos, true);
  bool onlysign = q == r.pos + 1 && (r.cc(r.cur()) & LPC_SIGN);
  if (q == r.pos || onlysign) {
    unsigned char f = onlysign ? r.at(r.pos + 1) : r.cur();
    rw_print_error(r.env, VNTERR_NO_NUMBER, r.ln(), int(f));
    return r.err(VNTERR_NO_NUMBER);
  }
  double rhs = 0;
  if (lp_convert_run(r, r.pos, q, &rhs)) return ROW_ERR;
  r.pos = q;
  // The row is complete.
  b->sense[b->nrows] = sense;
  b->rhs[b->nrows] = rsign * rhs;
  const char *one[1] = {r.rowname[0] ? r.rowname : "***********"};
  if ((st = util_names_add(b->names, 1, one, nullptr))) return r.status = st, ROW_ERR;
  b->nrows++;
  b->beg[b->nrows] = b->nnz;
  if (!r.atend()) {
    const char *t = r.text.p + r.pos;
    int kind = std::strncmp(t, "<->", 3) == 0  ? 3
               : std::strncmp(t, "<-", 2) == 0 ? 2
               : std::strncmp(t, "->", 2) == 0 ? 1
                                               : 0;
    if (extended && kind) {
      *arrow = kind;
      r.pos += kind == 3 ? 3 : 2;
    } else {
      msg_print(r.wch(), "Warning, line %lld: Characters after RHS value are ignored.\n", r.ln());
      r.pos = r.text.n;
    }
  }
  return ROW_DONE;
}

// The indicator that the last row of b (the condition) and the row after
// the arrow make.
int lp_indicator(lpreader &r, rowblock *b, int kind, int *code) {
  int32_t last = b->nrows - 1;
  int64_t nz = b->beg[last + 1] - b->beg[last];
  double rhs = b->rhs[last];
  bool rhs01 = std::fabs(rhs) <= 1e-10 || std::fabs(rhs - 1.0) <= 1e-10;
  if (!r.lastrow_linear || nz != 1 || !rhs01 || b->sense[last] != 'E' || std::fabs(b->val[b->beg[last]] - 1.0) > 1e-10)
    return rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln()), r.err(VNTERR_BAD_INDCONSTR);
  int32_t col = b->ind[b->beg[last]];
  char name[256];
  std::snprintf(name, sizeof name, "%s", util_names_get(b->names, last));
  std::memcpy(r.condname, name, sizeof name);
  rw_rowblock_truncate(b, last);
  int32_t colmark = util_names_count(r.cols);
  int arrow = 0;
  bool pending = false;
  int st = lp_row(r, false, false, false, r.ind, &r.qrow, code, &arrow, &pending);
  if (st == ROW_END) {
    msg_print(r.wch(), "Warning, line %lld: Unfinished constraint is discarded.\n", r.ln());
    r.ind->nnz = r.ind->beg[r.ind->nrows];
    util_names_truncate(r.cols, colmark);
    return ROW_END;
  }
  if (st) return st;
  int32_t k = r.ind->nrows - 1;
  r.ind->indcol[k] = col;
  r.ind->indtype[k] = std::fabs(rhs) <= 1e-10 ? -kind : kind;
  int32_t pos = k;
  const char *nm[1] = {name};
  if ((st = util_names_change(r.ind->names, 1, &pos, nm))) return r.status = st, ROW_ERR;
  r.lastrow_linear = false;
  if (arrow) return rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln()), r.err(VNTERR_BAD_INDCONSTR);
  return ROW_DONE;
}

// ---- interactive reading ---------------------------------------------------------

// After an error while reading standard input: true when the read goes on
// (the user is asked for the line again), false when it stops (a named
// file, or no memory).
bool lp_reenter(lpreader &r) {
  if (!r.interactive || r.status == VNTERR_NO_MEMORY || r.status == VNTERR_LIMITS_TOO_BIG) return false;
  r.status = 0;
  if (r.prompt) {
    msg_print(r.prompt, "Please reenter last line:\n");
    msg_flush_channel(r.prompt);
  }
  return true;
}

// What a row (or the objective) may change, taken before it is parsed.
struct lpmark {
  int32_t cols, nrows, indrows;
  int64_t nnz, indnnz, qcount;
  bool lastlinear;
};

lpmark lp_mark_row(lpreader &r, const rowblock *b) {
  if (r.interactive) {
    r.rowlines.clear();
    if (!r.atend()) r.rowlines.push_back({r.lineno, std::string(r.text.p + r.pos)});
  }
  return {util_names_count(r.cols), b->nrows, r.ind->nrows, b->nnz, r.ind->nnz, r.qrow.n, r.lastrow_linear};
}

void lp_block_back(rowblock *b, int32_t nrows, int64_t nnz) {
  if (b->nrows > nrows) rw_rowblock_truncate(b, nrows);
  b->nnz = nnz;
  b->beg[b->nrows] = nnz;
}

// Takes back the faulty line of a row: the row's effects are undone and
// its other lines are parsed again before the next line is read.  False
// when the read stops instead.
bool lp_take_back(lpreader &r, rowblock *b, const lpmark &mk) {
  if (!r.interactive || r.status == VNTERR_NO_MEMORY || r.status == VNTERR_LIMITS_TOO_BIG) return false;
  util_names_truncate(r.cols, mk.cols);
  int st = 0;
  if (b->nrows < mk.nrows) {
    // The condition row of an indicator was taken out: it comes back.
    const char *one[1] = {r.condname};
    st = util_names_add(b->names, 1, one, nullptr);
    b->nrows = mk.nrows;
  }
  lp_block_back(b, mk.nrows, mk.nnz);
  lp_block_back(r.ind, mk.indrows, mk.indnnz);
  r.qrow.n = mk.qcount;
  r.lastrow_linear = mk.lastlinear;
  if (st) return r.status = st, false;
  std::vector<lpreader::keptline> keep;
  for (const auto &k : r.rowlines)
    if (k.lineno != r.lineno) keep.push_back(k);
  r.again.swap(keep);
  r.againpos = 0;
  r.rowlines.clear();
  r.replaying = !r.again.empty();
  r.pos = 0;
  r.text.n = 0;
  r.text.p[0] = '\0';
  return lp_reenter(r);
}

// The row sections, from the keyword that opened them; returns the code
// that ended them.
int lp_read_rows(lpreader &r, int section) {
  r.lastrow_linear = false;
  for (;;) {
    rowblock *b = section == LPSEC_ROWS ? r.rows : section == LPSEC_USERCUTS ? r.cuts : r.lazy;
    bool extended = section == LPSEC_ROWS;
    int code = 0;
    lpmark mk = lp_mark_row(r, b);
    auto failed = [&] { return lp_take_back(r, b, mk) ? -1 : LPSEC_ERROR; };
    if (!lp_more(r, &code)) {
      if (code & 0x20) {
        section = code;
        r.lastrow_linear = false;
        continue;
      }
      return code == LPSEC_ERROR ? LPSEC_ERROR : code;
    }
    // An arrow at the start of a line continues the last row as a condition.
    const char *t = r.text.p + r.pos;
    int akind = std::strncmp(t, "<->", 3) == 0  ? 3
                : std::strncmp(t, "<-", 2) == 0 ? 2
                : std::strncmp(t, "->", 2) == 0 ? 1
                                                : 0;
    if (akind) {
      if (!extended || b->nrows == 0) {
        rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln()), r.status = -VNTERR_BAD_INDCONSTR;
        if (failed() < 0) continue;
        return LPSEC_ERROR;
      }
      r.pos += akind == 3 ? 3 : 2;
      int st = lp_indicator(r, b, akind, &code);
      if (st == ROW_ERR) {
        if (failed() < 0) continue;
        return LPSEC_ERROR;
      }
      if (st == ROW_END) {
        if (code & 0x20) {
          section = code;
          continue;
        }
        return code;
      }
      continue;
    }
    int32_t colmark = util_names_count(r.cols);
    int arrow = 0;
    bool pending = false;
    r.qrow.n = 0;
    int st = lp_row(r, false, extended, true, b, &r.qrow, &code, &arrow, &pending);
    if (st == ROW_ERR) {
      if (failed() < 0) continue;
      return LPSEC_ERROR;
    }
    if (st == ROW_END) {
      bool started = b->nnz > b->beg[b->nrows] || r.qrow.n > 0 || r.rowname[0] || pending ||
                     util_names_count(r.cols) > colmark;
      if (started) {
        msg_print(r.wch(), "Warning, line %lld: Unfinished constraint is discarded.\n", r.ln());
        b->nnz = b->beg[b->nrows];
        util_names_truncate(r.cols, colmark);
      }
      r.qrow.n = 0;
      if (code & 0x20) {
        section = code;
        r.lastrow_linear = false;
        continue;
      }
      return code;
    }
    if (arrow) {
      if (r.qrow.n > 0) {
        rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln()), r.status = -VNTERR_BAD_INDCONSTR;
        if (failed() < 0) continue;
        return LPSEC_ERROR;
      }
      r.lastrow_linear = true;
      st = lp_indicator(r, b, arrow, &code);
      if (st == ROW_ERR) {
        if (failed() < 0) continue;
        return LPSEC_ERROR;
      }
      if (st == ROW_END) {
        if (code & 0x20) {
          section = code;
          continue;
        }
        return code;
      }
      continue;
    }
    r.lastrow_linear = true;
    if (r.qrow.n > 0) {
      // A row with a quadratic part is a quadratic constraint.
      int32_t last = b->nrows - 1;
      if (!r.qcs && !(r.qcs = qcp_store_create(&st))) return r.status = st, LPSEC_ERROR;
      rw_vec<int32_t> qi, qj;
      rw_vec<double> qv;
      for (int64_t k = 0; k < r.qrow.n && !st; k++) {
        if ((st = qi.push(r.qrow.p[k].i)) || (st = qj.push(r.qrow.p[k].j))) break;
        st = qv.push(r.qrow.p[k].v);
      }
      const char *nm = util_names_get(b->names, last);
      if (!st)
        st = qcp_store_append(r.qcs, 0, int32_t(b->beg[last + 1] - b->beg[last]), r.qrow.n, b->sense[last],
                              b->ind + b->beg[last], b->rhs[last], b->val + b->beg[last], qi.p, qj.p, qv.p,
                              nm[0] == '*' && !r.additions ? nullptr : nm, env_clock(r.env));
      qi.clear();
      qj.clear();
      qv.clear();
      if (st) return r.status = st, LPSEC_ERROR;
      rw_rowblock_truncate(b, last);
      r.qrow.n = 0;
      r.lastrow_linear = false;
    }
  }
}

// ---- bounds, types, SOS -------------------------------------------------------------

void lp_name_warning(lpreader &r, const char *nm, bool invalid) {
  if (r.namewarn++ >= 20) return;
  if (invalid)
    msg_print(r.wch(), "Warning, line %lld: '%s' not valid identifier.\n", r.ln(), nm);
  else
    msg_print(r.wch(), "Warning, line %lld: Name '%s' does not exist.\n", r.ln(), nm);
}

// A bound value: a number, or INF / INFINITY with an optional sign.
int lp_bound_value(lpreader &r, const char *t, double *v) {
  const char *s = t;
  double sign = 1.0;
  if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1.0 : 1.0;
  if (word_is(s, std::strlen(s), "INF") || word_is(s, std::strlen(s), "INFINITY")) {
    *v = sign * RW_INFBOUND;
    return 0;
  }
  return lp_number(r, t, v);
}

int lp_add_bound(lpreader &r, int32_t col, char kind, double v) {
  int st = r.bcol.push(col);
  if (!st) st = r.bkind.push(kind);
  if (!st) st = r.bval.push(v);
  return st;
}

// Reads a sense at p; returns its letter ('L', 'G', 'E') and its length.
char lp_sense_at(const char *p, int *len) {
  if ((p[0] == '=' && p[1] == '<') || (p[0] == '<' && p[1] == '=')) return *len = 2, 'L';
  if ((p[0] == '=' && p[1] == '>') || (p[0] == '>' && p[1] == '=')) return *len = 2, 'G';
  *len = 1;
  return p[0] == '<' ? 'L' : p[0] == '>' ? 'G' : 'E';
}

// One bound line (no blanks).  0 and the entries, or an error (printed).
int lp_bound_line(lpreader &r) {
  const char *t = r.text.p;
  size_t n = std::strlen(t);
  auto firstsense = [&](size_t from) {
    for (size_t k = from; k < n; k++)
      if (r.cc(static_cast<unsigned char>(t[k])) & LPC_SENSE) return k;
    return n;
  };
  auto column = [&](const char *nm, int32_t *j) {
    *j = util_names_find(r.cols, nm);
    if (*j < 0) lp_name_warning(r, nm, lp_bad_identifier(nm));
    return *j >= 0;
  };
  char buf[512];
  unsigned char c = static_cast<unsigned char>(t[0]);
  int st = 0;
  if (r.cc(c) & LPC_NAMESTART) {
    size_t s = firstsense(0);
    if (s == n) {
      if (n > 4 && word_is(t + n - 4, 4, "FREE")) {
        std::snprintf(buf, sizeof buf, "%.*s", int(std::min<size_t>(n - 4, 255)), t);
        int32_t j;
        if (column(buf, &j) &&
            ((st = lp_add_bound(r, j, 'L', -RW_INFBOUND)) || (st = lp_add_bound(r, j, 'U', RW_INFBOUND))))
          return r.status = st, st;
        return 0;
      }
      if (n == 4 && word_is(t, 4, "FREE")) {
        // "free" alone names no column.
        int32_t j;
        if (!column(t, &j)) return 0;
      }
      return rw_print_error(r.env, VNTERR_NO_BOUND_SENSE, r.ln()), r.status = -VNTERR_NO_BOUND_SENSE,
                                                                   -VNTERR_NO_BOUND_SENSE;
    }
    std::snprintf(buf, sizeof buf, "%.*s", int(std::min<size_t>(s, 255)), t);
    int32_t j;
    if (!column(buf, &j)) return 0;
    int sl = 0;
    char sense = lp_sense_at(t + s, &sl);
    const char *rest = t + s + sl;
    if (!*rest)
      return rw_print_error(r.env, VNTERR_NO_NUMBER_BOUND, r.ln()), r.status = -VNTERR_NO_NUMBER_BOUND,
                                                                    -VNTERR_NO_NUMBER_BOUND;
    double v = 0;
    if (lp_bound_value(r, rest, &v)) return r.status;
    st = lp_add_bound(r, j, sense == 'L' ? 'U' : sense == 'G' ? 'L' : 'B', v);
    return st ? (r.status = st) : 0;
  }
  if ((r.cc(c) & LPC_DIGIT) || c == '.' || c == '+' || c == '-') {
    size_t s = firstsense(0);
    if (s == n)
      return rw_print_error(r.env, VNTERR_BAD_BOUND_SENSE, r.ln()), r.status = -VNTERR_BAD_BOUND_SENSE,
                                                                    -VNTERR_BAD_BOUND_SENSE;
    std::snprintf(buf, sizeof buf, "%.*s", int(std::min<size_t>(s, 255)), t);
    double v1 = 0;
    if (lp_bound_value(r, buf, &v1)) return r.status;
    int sl = 0;
    char s1 = lp_sense_at(t + s, &sl);
    size_t cs = s + size_t(sl);
    size_t s2 = firstsense(cs);
    std::snprintf(buf, sizeof buf, "%.*s", int(std::min<size_t>(s2 - cs, 255)), t + cs);
    int32_t j;
    if (!column(buf, &j)) return 0;
    if ((st = lp_add_bound(r, j, s1 == 'L' ? 'L' : s1 == 'G' ? 'U' : 'B', v1))) return r.status = st, st;
    if (s2 == n) return 0;
    int sl2 = 0;
    char s2c = lp_sense_at(t + s2, &sl2);
    if (s2c != s1) msg_print(r.wch(), "Warning, line %lld: Possible sense conflict.\n", r.ln());
    const char *rest = t + s2 + sl2;
    if (!*rest)
      return rw_print_error(r.env, VNTERR_NO_NUMBER_BOUND, r.ln()), r.status = -VNTERR_NO_NUMBER_BOUND,
                                                                    -VNTERR_NO_NUMBER_BOUND;
    double v2 = 0;
    if (lp_bound_value(r, rest, &v2)) return r.status;
    st = lp_add_bound(r, j, s2c == 'L' ? 'U' : s2c == 'G' ? 'L' : 'B', v2);
    return st ? (r.status = st) : 0;
  }
  return rw_print_error(r.env, VNTERR_NO_NUMBER_BOUND, r.ln()), r.status = -VNTERR_NO_NUMBER_BOUND,
                                                                -VNTERR_NO_NUMBER_BOUND;
}

int lp_read_bounds(lpreader &r) {
  for (;;) {
    r.rowlines.clear();
    int code = lp_next_line(r, LPSEC_INT, false);
    if (code != LPSEC_TEXT) return code;
    int64_t warned = r.namewarn;
    // Reading standard input, a line that gave no bound (an error or an
    // unknown name) is asked for again.
    if (lp_bound_line(r)) {
      if (!lp_reenter(r)) return LPSEC_ERROR;
    } else if (r.namewarn > warned && r.interactive) {
      lp_reenter(r);
    }
  }
}

int lp_read_types(lpreader &r, int code) {
  char letter = 'I';
  for (;;) {
    if (code == LPSEC_INT || code == LPSEC_BIN || code == LPSEC_GEN || code == LPSEC_SEMI) {
      letter = "IBGS"[code - LPSEC_INT];
    } else if (code != LPSEC_TEXT) {
      return code;
    } else {
      const char *t = r.text.p;
      while (*t) {
        while (*t == ' ') t++;
        const char *w = t;
        while (*t && *t != ' ') t++;
        if (t == w) break;
        char nm[256];
        std::snprintf(nm, sizeof nm, "%.*s", int(std::min<ptrdiff_t>(t - w, 255)), w);
        int32_t j = util_names_find(r.cols, nm);
        if (j < 0) {
          unsigned char c = static_cast<unsigned char>(nm[0]);
          bool invalid = lp_bad_identifier(nm) || (r.cc(c) & LPC_DIGIT) || c == '.' || c == '+' || c == '-';
          lp_name_warning(r, nm, invalid);
          continue;
        }
        int st = r.tcol.push(j);
        if (!st) st = r.tletter.push(letter);
        if (st) return r.status = st, LPSEC_ERROR;
      }
    }
    r.rowlines.clear();
    code = lp_next_line(r, LPSEC_INT, true);
  }
}

// SOS tokens: end of line, ':', '::', a set type (S1, S2) or a word.
enum { SOSTOK_EOL, SOSTOK_COLON, SOSTOK_DCOLON, SOSTOK_TYPE, SOSTOK_WORD };

int lp_sos_token(lpreader &r, int64_t *p, char *word) {
  const char *t = r.text.p;
  while (t[*p] == ' ') (*p)++;
  if (!t[*p]) return SOSTOK_EOL;
  if (t[*p] == ':') {
    if (t[*p + 1] == ':') {
      *p += 2;
      return SOSTOK_DCOLON;
    }
    (*p)++;
    return SOSTOK_COLON;
  }
  int n = 0;
  auto put = [&](char c) {
    if (n < 255) word[n++] = c;
  };
  if (t[*p] == '+' || t[*p] == '-') {
    put(t[(*p)++]);
    while (t[*p] == ' ') (*p)++;
  }
  int64_t q = *p;
  while (t[q] && t[q] != ' ' && !((r.cc(static_cast<unsigned char>(t[q])) & LPC_ENDNAME))) put(t[q++]);
  if (q == *p && t[q] && t[q] != ' ' && !n) put(t[q++]);  // a delimiter alone
  while (t[q] && (r.cc(static_cast<unsigned char>(t[q])) & LPC_NUMBER) && (q > *p)) put(t[q++]);
  *p = q;
  word[n] = '\0';
  if (n == 2 && (word[0] == 's' || word[0] == 'S') && (word[1] == '1' || word[1] == '2')) return SOSTOK_TYPE;
  return SOSTOK_WORD;
}

int lp_sos_line(lpreader &r);
int lp_sos_line_parse(lpreader &r);

int lp_read_sos(lpreader &r) {
  int st = 0;
  if (!r.sosnames && !(r.sosnames = rw_names_create(100, 1700, 's', 0, &st)))
    return r.status = st ? st : VNTERR_NO_MEMORY, LPSEC_ERROR;
  for (;;) {
    r.rowlines.clear();
    int code = lp_next_line(r, LPSEC_END, true);
    if (code != LPSEC_TEXT) return code;
    int sect = lp_sos_line(r);
    if (sect == LPSEC_TEXT) continue;
    return sect;
  }
}

// One line of the SOS section: LPSEC_TEXT to go on, else LPSEC_ERROR.
// Reading standard input, a faulty line is taken back and asked for again.
int lp_sos_line(lpreader &r) {
  int64_t nsets = r.sostype.n, nmem = r.sosind.n;
  int32_t nnames = util_names_count(r.sosnames);
  int code = lp_sos_line_parse(r);
  if (code != LPSEC_ERROR) return code;
  r.sostype.n = r.sosbeg.n = nsets;
  r.sosind.n = r.soswt.n = nmem;
  util_names_truncate(r.sosnames, nnames);
  return lp_reenter(r) ? LPSEC_TEXT : LPSEC_ERROR;
}

int lp_sos_line_parse(lpreader &r) {
  int st = 0;
  {
    int64_t p = 0;
    char w1[256], w2[256], w3[256];
    // A set header: [name ':'] S1|S2 '::'.
    int64_t q = p;
    int k1 = lp_sos_token(r, &q, w1);
    int64_t after1 = q;
    int k2 = lp_sos_token(r, &q, w2);
    bool header = false;
    char type = 0;
    const char *name = nullptr;
    if (k1 == SOSTOK_TYPE && k2 == SOSTOK_DCOLON) {
      header = true, type = w1[1], name = "***********", p = q;
    } else if ((k1 == SOSTOK_WORD || k1 == SOSTOK_TYPE) && k2 == SOSTOK_COLON) {
      int64_t q2 = q;
      int k3 = lp_sos_token(r, &q2, w3);
      int64_t q3 = q2;
      char dummy[256];
      int k4 = lp_sos_token(r, &q3, dummy);
      if (k3 == SOSTOK_TYPE && k4 == SOSTOK_DCOLON) header = true, type = w3[1], name = w1, p = q3;
    }
    (void)after1;
    if (header) {
      const char *one[1] = {name};
      if ((st = util_names_add(r.sosnames, 1, one, nullptr)) || (st = r.sostype.push(type)) ||
          (st = r.sosbeg.push(r.sosind.n)))
        return r.status = st, LPSEC_ERROR;
    }
    // Members: column [':' weight] ...
    bool havemember = false;
    for (;;) {
      char w[256];
      int k = lp_sos_token(r, &p, w);
      if (k == SOSTOK_EOL) break;
      if (k == SOSTOK_COLON && havemember) {
        char wt[256];
        int kw = lp_sos_token(r, &p, wt);
        bool lone = (wt[0] == '+' || wt[0] == '-' || (r.cc(static_cast<unsigned char>(wt[0])) & LPC_SENSE)) && !wt[1];
        if (kw != SOSTOK_WORD || lone)
          return rw_print_error(r.env, VNTERR_BAD_NUMBER, r.ln(), kw == SOSTOK_WORD ? wt : ""),
                 r.status = -VNTERR_BAD_NUMBER, LPSEC_ERROR;
        double v = 0;
        if (lp_number(r, wt, &v)) return LPSEC_ERROR;
        r.soswt.p[r.soswt.n - 1] = v;
        havemember = false;
        continue;
      }
      if (k == SOSTOK_COLON) {
        // The weight of a skipped (unknown) member.
        char wt[256];
        lp_sos_token(r, &p, wt);
        continue;
      }
      unsigned char c = static_cast<unsigned char>(w[0]);
      if (k != SOSTOK_WORD && k != SOSTOK_TYPE) {
        rw_print_error(r.env, VNTERR_NO_ID, r.ln(), int(k == SOSTOK_DCOLON ? ':' : c));
        return r.status = -VNTERR_NO_ID, LPSEC_ERROR;
      }
      if (!(r.cc(c) & LPC_NAMESTART)) {
        rw_print_error(r.env, VNTERR_NO_ID, r.ln(), int(c));
        return r.status = -VNTERR_NO_ID, LPSEC_ERROR;
      }
      if (r.sostype.n == 0) {
        // A member before any set header belongs to no set.
        havemember = false;
        continue;
      }
      int32_t j = util_names_find(r.cols, w);
      if (j < 0) {
        lp_name_warning(r, w, lp_bad_identifier(w));
        havemember = false;
        continue;
      }
      if ((st = r.sosind.push(j)) || (st = r.soswt.push(0.0))) return r.status = st, LPSEC_ERROR;
      havemember = true;
    }
  }
  return LPSEC_TEXT;
}

// ---- hand-over --------------------------------------------------------------------

// Default names for the placeholders of s, numbered after the largest
// default number among `first`, the `prior` names and the set's own.
int lp_finish_names(lpreader &r, nameset *s, const char *kind, const char *first, const char *const *prior = nullptr,
                    int64_t nprior = 0) {
  const char *fl[1] = {first};
  int st = util_names_rename_marked(s, '*', first ? fl : nullptr, prior, nprior, r.env);
  if (!st) st = util_names_warn_repeats(s, kind, nullptr, nullptr, 0, r.env);
  return st;
}

// A flag per column, freed with its scope.
struct lp_colflags {
  rw_vec<char> v;
  ~lp_colflags() { v.clear(); }
};

// The names of a problem's name set, for default numbers to continue after.
struct lp_prior {
  const char *const *names = nullptr;
  int64_t n = 0;
};
lp_prior lp_prior_of(const nameset *s) {
  if (!s) return {};
  return {util_names_array(s), util_names_count(s)};
}

lp_prior lp_prior_of_set(const usercutset *s) { return s ? lp_prior_of(s->names) : lp_prior{}; }

// Hands the user cuts, lazy constraints and indicators read to out: the
// repeated columns of a row added up, default names numbered after the
// names of the same kind in `prior` (a problem, or null).
template <class Out> int lp_hand_blocks(lpreader &r, int32_t ncols, Out *out, const lpdata *prior) {
  struct {
    rowblock **from;
    rowblock **to;
    const char *kind;
    lp_prior prior;
  } blocks[3] = {{&r.cuts, &out->usercuts, "User Cut", prior ? lp_prior_of_set(prior->usercuts) : lp_prior{}},
                 {&r.lazy, &out->lazycons, "Lazy Constraint", prior ? lp_prior_of_set(prior->lazycons) : lp_prior{}},
                 {&r.ind, &out->indicators, "Indicator",
                  prior ? lp_prior_of(genc_kind_names(prior->gconstrs, VNT_CON_INDICATOR)) : lp_prior{}}};
  int st = 0;
  for (auto &bk : blocks) {
    if ((*bk.from)->nrows == 0) continue;
    if ((st = rw_rowblock_merge_duplicates(*bk.from, ncols, env_clock(r.env)))) return st;
    if ((st = lp_finish_names(r, (*bk.from)->names, bk.kind, nullptr, bk.prior.names, bk.prior.n))) return st;
    *bk.to = *bk.from;
    *bk.from = nullptr;
  }
  return 0;
}

// Closes the last SOS set, names the sets (numbered after `prior`'s),
// gives all-zero weights the weights 1, 2, 3, ... and hands them to out.
template <class Out> int lp_hand_sos(lpreader &r, Out *out, const lpdata *prior) {
  if (r.sostype.n == 0) return 0;
  int st = r.sosbeg.push(r.sosind.n);
  if (st) return st;
  lp_prior s = prior && prior->sos ? lp_prior_of(prior->sos->names) : lp_prior{};
  if ((st = lp_finish_names(r, r.sosnames, "SOS", nullptr, s.names, s.n))) return st;
  rw_sos_default_weights(r.env, int32_t(r.sostype.n), r.sosbeg.p, r.soswt.p, r.sosnames);
  out->nsos = int32_t(r.sostype.n);
  out->nsosmem = r.sosind.n;
  out->sostype = r.sostype.release();
  out->sosbeg = r.sosbeg.release();
  out->sosind = r.sosind.release();
  out->soswt = r.soswt.release();
  out->sosnames = r.sosnames;
  r.sosnames = nullptr;
  return 0;
}

int lp_hand_over(lpreader &r, int objsense, const rw_vec<double> &objc, filemodel *m) {
  int st = 0;
  int32_t ncols = util_names_count(r.cols);
  int32_t nrows = r.rows->nrows;
  m->ncols = ncols;
  m->nrows = nrows;
  m->objsense = objsense;
  m->obj = static_cast<double *>(mem_calloc(size_t(ncols > 0 ? ncols : 1), sizeof(double)));
  m->rhs = static_cast<double *>(mem_alloc(size_t(nrows > 0 ? nrows : 1) * sizeof(double)));
  m->sense = static_cast<char *>(mem_alloc(size_t(nrows > 0 ? nrows : 1)));
  m->lb = static_cast<double *>(mem_alloc(size_t(ncols > 0 ? ncols : 1) * sizeof(double)));
  m->ub = static_cast<double *>(mem_alloc(size_t(ncols > 0 ? ncols : 1) * sizeof(double)));
  if (!m->obj || !m->rhs || !m->sense || !m->lb || !m->ub) return VNTERR_NO_MEMORY;
  for (int64_t j = 0; j < objc.n; j++) m->obj[j] = objc.p[j];
  if (nrows > 0) {
    std::memcpy(m->rhs, r.rows->rhs, size_t(nrows) * sizeof(double));
    std::memcpy(m->sense, r.rows->sense, size_t(nrows));
  }
  if ((st = rw_rows_to_columns(r.rows->beg, nullptr, r.rows->ind, r.rows->val, ncols, nrows, ncols, r.rows->nnz,
                               &m->matbeg, &m->matcnt, &m->matind, &m->matval, env_clock(r.env))))
    return st;
  if (nrows > 0) {
    if ((st = lp_finish_names(r, r.rows->names, "Row", r.objname))) return st;
    if ((st = rw_pack_names(util_names_array(r.rows->names), nullptr, nrows, &m->rownames, &m->rowstore))) return st;
  }
  if ((st = lp_hand_blocks(r, ncols, m, nullptr))) return st;
  // Bounds, then types.
  lp_colflags bound;
  rw_vec<char> &hasbound = bound.v;
  if ((st = hasbound.resize(ncols, 0))) return st;
  for (int32_t j = 0; j < ncols; j++) m->lb[j] = 0.0, m->ub[j] = RW_INFBOUND;
  for (int64_t k = 0; k < r.bcol.n; k++) {
    int32_t j = r.bcol.p[k];
    double v = r.bval.p[k];
    if (r.bkind.p[k] != 'U') m->lb[j] = v <= -RW_INFBOUND ? -RW_INFBOUND : v;
    if (r.bkind.p[k] != 'L') m->ub[j] = v >= RW_INFBOUND ? RW_INFBOUND : v;
    hasbound.p[j] = 1;
  }
  {
    // Column types are always handed over; the back end drops them for a
    // continuous model.
    m->ctype = static_cast<char *>(mem_alloc(size_t(ncols > 0 ? ncols : 1)));
    if (!m->ctype) return VNTERR_NO_MEMORY;
    for (int32_t j = 0; j < ncols; j++) m->ctype[j] = hasbound.p[j] ? 'O' : 'C';
    bool binwarn = false;
    for (int64_t k = 0; k < r.tcol.n; k++) {
      int32_t j = r.tcol.p[k];
      char &t = m->ctype[j];
      switch (r.tletter.p[k]) {
        case 'G': t = t == 'S' ? 'N' : 'I'; break;
        case 'S': t = t == 'I' ? 'N' : 'S'; break;
        case 'B':
          if (std::fabs(m->ub[j] - m->lb[j]) <= 1e-10) {
            if (m->lb[j] != 0.0 && m->lb[j] != 1.0) binwarn = true;
          } else if (!hasbound.p[j]) {
            m->lb[j] = 0.0;
            m->ub[j] = 1.0;
          } else if (m->lb[j] != 0.0 || m->ub[j] != 1.0) {
            binwarn = true;
          }
          t = 'B';
          break;
        case 'I':
          if (t == 'O') {
            t = (m->lb[j] == 0.0 && m->ub[j] == 1.0) ? 'B' : 'I';
          } else {
            // An integer column without bounds from the file is binary.
            m->ub[j] = 1.0;
            t = 'B';
          }
          break;
        default: break;
      }
    }
    for (int32_t j = 0; j < ncols; j++)
      if (m->ctype[j] == 'O') m->ctype[j] = 'C';
    if (binwarn) msg_print(r.wch(), "Warning:  Binary variables declared with bounds other than 0 and 1.\n");
  }
  if ((st = lp_hand_sos(r, m, nullptr))) return st;
  // Quadratic objective: [ ... ] holds x'Qx, so an off-diagonal term is
  // split over both triangles.
  if (r.qobj.n > 0) {
    rw_vec<triplet> e;
    for (int64_t k = 0; k < r.qobj.n && !st; k++) {
      triplet t = r.qobj.p[k];
      if (t.i == t.j)
        st = e.push(t);
      else if (!(st = e.push({t.i, t.j, t.v / 2})))
        st = e.push({t.j, t.i, t.v / 2});
    }
    if (st) return e.clear(), st;
    std::stable_sort(e.p, e.p + e.n,
                     [](const triplet &a, const triplet &b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
    int64_t out = 0;
    for (int64_t k = 0; k < e.n; k++) {
      if (out > 0 && e.p[out - 1].i == e.p[k].i && e.p[out - 1].j == e.p[k].j)
        e.p[out - 1].v += e.p[k].v;
      else
        e.p[out++] = e.p[k];
    }
    m->qbeg = static_cast<int64_t *>(mem_calloc(size_t(ncols) + 1, sizeof(int64_t)));
    m->qcnt = static_cast<int32_t *>(mem_calloc(size_t(ncols) + 1, sizeof(int32_t)));
    m->qind = static_cast<int32_t *>(mem_alloc(size_t(out) * sizeof(int32_t)));
    m->qval = static_cast<double *>(mem_alloc(size_t(out) * sizeof(double)));
    if (!m->qbeg || !m->qcnt || !m->qind || !m->qval) return e.clear(), VNTERR_NO_MEMORY;
    for (int64_t k = 0; k < out; k++) {
      m->qcnt[e.p[k].j]++;
      m->qind[k] = e.p[k].i;
      m->qval[k] = e.p[k].v;
    }
    for (int32_t j = 0; j < ncols; j++) m->qbeg[j + 1] = m->qbeg[j] + m->qcnt[j];
    m->qnz = out;
    e.clear();
  }
  if (r.qcs && r.qcs->count > 0) {
    if ((st = util_names_warn_repeats(r.qcs->names, "Quadratic constraint", nullptr, nullptr, 0, r.env))) return st;
    m->qconstrs = r.qcs;
    r.qcs = nullptr;
  }
  if ((st = rw_pack_names(util_names_array(r.cols), nullptr, ncols, &m->colnames, &m->colstore))) return st;
  if (m->indicators) {
    if (!m->ctype) return VNTERR_NO_MEMORY;
    if ((st = rw_make_indicators_binary(r.env, m->colnames, m->indicators->indcol, m->indicators->nrows, m->ctype,
                                        m->lb, m->ub)))
      return st;
  }
  if ((st = rw_dup_text(r.objname, &m->objname))) return st;
  return rw_dup_text("rhs", &m->rhsname);
}

int lp_read_body(lpreader &r, filemodel *m) {
  int code;
  do {
    code = lp_next_line(r, LPSEC_ANY, false);
  } while (code == LPSEC_TEXT && io_owns_file(r.ts));
  if (code == LPSEC_ERROR) return r.status;
  if (code != LPSEC_MIN && code != LPSEC_MAX) return VNTERR_NO_OBJ_SENSE;
  int objsense = code == LPSEC_MIN ? 1 : -1;
  // The objective is parsed as an unfinished row of the constraint block.
  int arrow = 0;
  bool pending = false;
  int st = 0;
  int64_t senseline = r.lineno;
  for (;;) {
    lpmark mk = lp_mark_row(r, r.rows);
    int64_t qn = r.qobj.n;
    st = lp_row(r, true, false, true, r.rows, &r.qobj, &code, &arrow, &pending);
    if (st != ROW_ERR) break;
    // Reading standard input, an error on the sense keyword's line still
    // ends the read; on a later line that line is entered again.
    if (r.lineno == senseline || !lp_take_back(r, r.rows, mk)) return r.status;
    r.qobj.n = qn;
  }
  if (pending) msg_print(r.wch(), "Warning, line %lld: Objective ended unexpectedly.\n", r.ln());
  if (r.rowname[0]) std::snprintf(r.objname, sizeof r.objname, "%s", r.rowname);
  rw_vec<double> objc;
  struct guard {
    rw_vec<double> &o;
    ~guard() { o.clear(); }
  } g{objc};
  if ((st = objc.resize(util_names_count(r.cols), 0.0))) return st;
  for (int64_t k = r.rows->beg[0]; k < r.rows->nnz; k++) objc.p[r.rows->ind[k]] += r.rows->val[k];
  rw_rowblock_clear(r.rows);
  if (code & 0x20) code = lp_read_rows(r, code);
  if (code == LPSEC_BOUNDS) code = lp_read_bounds(r);
  if (code & 0x40) code = lp_read_types(r, code);
  if (code == LPSEC_SOS) code = lp_read_sos(r);
  if (code == LPSEC_ERROR) return r.status ? r.status : VNTERR_NO_MEMORY;
  if (code != LPSEC_END) {
    // A named file that ends without 'End' has lost its tail; typed input
    // may end at the end of the stream.
    // (the end of the file counted one line more)
    if (io_owns_file(r.ts)) return rw_report_truncated(r.env, r.ts, r.eof ? r.physline - 1 : r.physline, "End");
    msg_print(r.wch(), "Warning: 'End' missing.\n");
  }
  return lp_hand_over(r, objsense, objc, m);
}

}  // namespace

namespace {

// Opens the reader's stream: the named file, else `in` (standard input),
// which is read interactively with `ask` on the prompt channel.
int lp_open(lpreader &r, vntenv *env, vntchannel *prompt, const char *filename, FILE *in, const char *ask) {
  r.env = env;
  r.prompt = prompt;
  lp_char_classes(r.cls);
  for (int c = 0; c < 128; ++c) r.ends[c] = (r.cls[c] & LPC_ENDLINE) ? 1 : 0;
  const char *enc = param_get_strval(env, VNT_PARAM_FILEENCODING);
  if (filename && filename[0]) return io_open(env, filename, nullptr, "rb", ".lp", enc, 0, 1, &r.ts);
  int st = io_open(env, nullptr, in ? in : stdin, "r", nullptr, enc, 1, 0, &r.ts);
  if (st) return st;
  r.interactive = true;
  if (prompt) {
    msg_print(prompt, "%s", ask);
    msg_flush_channel(prompt);
  }
  return 0;
}

}  // namespace

int rw_lp_read(vntenv *env, vntchannel *prompt, const char *filename, filemodel *m) {
  return rw_lp_read_from(env, prompt, filename, nullptr, m);
}

int rw_lp_read_from(vntenv *env, vntchannel *prompt, const char *filename, FILE *in, filemodel *m) {
  if (!env) return VNTERR_NO_ENVIRONMENT;
  if (!m) return VNTERR_NULL_POINTER;
  std::memset(m, 0, sizeof *m);
  lpreader r;
  int st = lp_open(r, env, prompt, filename, in, "Enter new problem ['end' on a separate line terminates]:\n");
  if (st) return st;
  auto lim = [&](int num, int64_t dflt) {
    int64_t v = param_get_intval(env, num);
    return v <= 0 ? dflt : std::min<int64_t>(v, 1000000);
  };
  int64_t rowlim = lim(VNT_PARAM_ROWREADLIM, 30000), collim = lim(VNT_PARAM_COLREADLIM, 60000),
          nzlim = lim(VNT_PARAM_NZREADLIM, 250000);
  // The first allocations are sized by the read limits, capped so that a
  // small file does not reserve the whole limit.
  r.rows = rw_rowblock_create(int32_t(std::min<int64_t>(rowlim, 1000)), std::min<int64_t>(nzlim, 10000), 'c', 0, &st);
  if (!st) r.cuts = rw_rowblock_create(100, 1000, 'u', 0, &st);
  if (!st) r.lazy = rw_rowblock_create(100, 1000, 'l', 0, &st);
  if (!st) r.ind = rw_rowblock_create(100, 1000, 'i', 1, &st);
  if (!st) r.cols = rw_names_create(int32_t(std::min<int64_t>(collim, 1000)), 17000, 'x', 1, &st);
  if (!st) st = lp_read_body(r, m);
  if (r.namewarn > 20) msg_print(env->warnch, "%d name warnings not printed.\n", int(r.namewarn - 20));
  st = io_close(env, env->warnch, &r.ts, st);
  if (st) rw_model_free(m);
  return st;
}

// ---- additions to an existing problem ------------------------------------------------

void rw_lp_additions_free(lpadditions *a) {
  if (!a) return;
  mem_free_each(&a->colnames, &a->colstore, &a->rhs, &a->sense, &a->rowbeg, &a->rowind, &a->rowval, &a->rownames,
                &a->rowstore, &a->bndind, &a->bndkind, &a->bndval, &a->typeind, &a->typeletter, &a->sostype, &a->sosbeg,
                &a->sosind, &a->soswt);
  util_names_free(&a->sosnames);
  rw_rowblock_free(&a->usercuts);
  rw_rowblock_free(&a->lazycons);
  rw_rowblock_free(&a->indicators);
  qcp_free_store(&a->qconstrs);
  std::memset(a, 0, sizeof *a);
}

namespace {

template <class T> int lp_copy_out(const T *src, int64_t n, T **out) {
  *out = static_cast<T *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(T)));
  if (!*out) return VNTERR_NO_MEMORY;
  if (n > 0) std::memcpy(*out, src, size_t(n) * sizeof(T));
  return 0;
}

int lp_additions_body(lpreader &r, vntlp *lp, lpadditions *a) {
  lpdata *d = lp->lpdata;
  int32_t ncols0 = d->ncols;
  int st = util_names_add(r.cols, ncols0, d->colname, env_clock(r.env));
  if (st) return st;
  // No objective: a plain first line starts the constraints.
  int code = lp_next_line(r, LPSEC_ROWS, false);
  if (code == LPSEC_TEXT) code = LPSEC_ROWS;
  if (code & 0x20) code = lp_read_rows(r, code);
  if (code == LPSEC_BOUNDS) code = lp_read_bounds(r);
  if (code & 0x40) code = lp_read_types(r, code);
  if (code == LPSEC_SOS) code = lp_read_sos(r);
  if (code == LPSEC_ERROR) return r.status ? r.status : VNTERR_NO_MEMORY;
  detclock *clock = env_clock(r.env);
  int32_t ncols = util_names_count(r.cols);
  // New rows, row-wise with repeated columns added up.
  rowblock *rows = r.rows;
  if ((st = rw_rowblock_merge_duplicates(rows, ncols, clock))) return st;
  a->newrows = rows->nrows;
  a->newnz = rows->nnz;
  if ((st = lp_copy_out(rows->rhs, rows->nrows, &a->rhs)) || (st = lp_copy_out(rows->sense, rows->nrows, &a->sense)) ||
      (st = lp_copy_out(rows->beg, int64_t(rows->nrows) + 1, &a->rowbeg)) ||
      (st = lp_copy_out(rows->ind, rows->nnz, &a->rowind)) || (st = lp_copy_out(rows->val, rows->nnz, &a->rowval)))
    return st;
  if (rows->nrows > 0) {
    if ((st = lp_finish_names(r, rows->names, "Row", nullptr, d->rowname, d->rowname ? d->nrows : 0))) return st;
    if ((st = rw_pack_names(util_names_array(rows->names), nullptr, rows->nrows, &a->rownames, &a->rowstore)))
      return st;
  }
  // User cuts, lazy constraints, indicators: numbered after the problem's.
  if ((st = lp_hand_blocks(r, ncols, a, d))) return st;
  if (r.qcs && r.qcs->count > 0) {
    lp_prior q = lp_prior_of(lp->qc ? lp->qc->names : nullptr);
    if ((st = lp_finish_names(r, r.qcs->names, "Quadratic constraint", nullptr, q.names, q.n))) return st;
    a->qconstrs = r.qcs;
    r.qcs = nullptr;
  }
  // New columns, by name only.
  a->newcols = ncols - ncols0;
  if (a->newcols > 0 &&
      (st = rw_pack_names(util_names_array(r.cols) + ncols0, nullptr, a->newcols, &a->colnames, &a->colstore)))
    return st;
  // Bounds as read, then an upper bound 1 for each new binary column
  // without a bound entry; types as read.
  lp_colflags bound;
  rw_vec<char> &hasbound = bound.v;
  if ((st = hasbound.resize(ncols, 0))) return st;
  for (int64_t k = 0; k < r.bcol.n; k++) hasbound.p[r.bcol.p[k]] = 1;
  for (int64_t k = 0; k < r.tcol.n; k++) {
    int32_t j = r.tcol.p[k];
    if (r.tletter.p[k] != 'B' || j < ncols0 || hasbound.p[j]) continue;
    hasbound.p[j] = 1;
    if ((st = lp_add_bound(r, j, 'U', 1.0))) return st;
  }
  a->nbounds = r.bcol.n;
  if ((st = lp_copy_out(r.bcol.p, r.bcol.n, &a->bndind)) || (st = lp_copy_out(r.bkind.p, r.bkind.n, &a->bndkind)) ||
      (st = lp_copy_out(r.bval.p, r.bval.n, &a->bndval)))
    return st;
  a->ntypes = int32_t(r.tcol.n);
  if ((st = lp_copy_out(r.tcol.p, r.tcol.n, &a->typeind)) ||
      (st = lp_copy_out(r.tletter.p, r.tletter.n, &a->typeletter)))
    return st;
  // SOS sets, numbered after the problem's.
  return lp_hand_sos(r, a, d);
}

int lp_additions(vntenv *env, vntchannel *prompt, vntlp *lp, const char *filename, FILE *in, lpadditions *a) {
  if (!env) return VNTERR_NO_ENVIRONMENT;
  if (!a) return VNTERR_NULL_POINTER;
  std::memset(a, 0, sizeof *a);
  if (!prob_resolve_fixed(&lp)) return VNTERR_NO_PROBLEM;
  int st = prob_complete(env, lp);
  if (st) return st;
  lpdata *d = lp->lpdata;
  if (!d->colname) return VNTERR_NO_NAMES;
  rw_compact_columns(d, env_clock(env));
  // First sizes from the problem: a tenth more than it holds.
  int64_t slots = int64_t(d->ncols) + std::max<int64_t>(10, d->ncols / 10);
  int64_t rows = std::max<int64_t>(10, d->nrows / 10);
  int64_t nnz = 0;
  for (int32_t j = 0; j < d->ncols; j++) nnz += d->matcnt[j];
  int64_t nz = std::max<int64_t>(100, nnz / 10);
  if (slots > INT32_MAX || rows > INT32_MAX) return VNTERR_LIMITS_TOO_BIG;
  lpreader r;
  r.additions = true;
  if ((st = lp_open(r, env, prompt, filename, in, "Enter new constraints and bounds ['end' terminates]:\n"))) return st;
  if (filename && filename[0]) msg_print(env->resch, "Input file '%s' successfully opened.\n", filename);
  r.rows = rw_rowblock_create(int32_t(rows), nz, 'c', 0, &st);
  if (!st) r.cuts = rw_rowblock_create(100, 1000, 'u', 0, &st);
  if (!st) r.lazy = rw_rowblock_create(100, 1000, 'l', 0, &st);
  if (!st) r.ind = rw_rowblock_create(100, 1000, 'i', 1, &st);
  if (!st) r.cols = rw_names_create(int32_t(slots), 17 * slots, 'x', 1, &st);
  if (!st) st = lp_additions_body(r, lp, a);
  if (r.namewarn > 20) msg_print(env->warnch, "%d name warnings not printed.\n", int(r.namewarn - 20));
  st = io_close(env, env->warnch, &r.ts, st);
  if (st) rw_lp_additions_free(a);
  return st;
}

}  // namespace

int rw_lp_read_additions(vntenv *env, vntchannel *prompt, vntlp *lp, const char *filename, FILE *in, lpadditions *a) {
  int st = lp_additions(env, prompt, lp, filename, in, a);
  if (st) err_report(env, &st);
  return st;
}
