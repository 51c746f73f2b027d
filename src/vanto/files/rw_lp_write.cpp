// LP file writer: names by mode (own, conformed, generic, annotated), the
// header, the objective with its quadratic part and the section writers.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/io_textenc.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_numfmt.h"
#include "files/rw_lp_write_line.h"
#include "files/rw_lp_write_sections.h"
#include "files/rw_model.h"
#include "files/rw_write.h"
#include "vanto/vanto_params.h"

namespace {

// Bounds at or beyond this magnitude count as infinite. It decides when a bound is written as Inf,
// -Inf or Free and when scaling must leave it alone.
constexpr double kInf = 1e20;

// Default names letter1 .. letterN in slots 0 .. n-1 of an array of `slots`.
int make_defaults(rw_wnames &w, int64_t n, int64_t slots, char letter) {
  // 22 bytes cover the letter, up to 19 digits of a 64-bit number and the terminator, so a slot
  // cannot overflow. Slots from n to slots - 1 stay null because alloc zeroes the pointer array.
  if (w.alloc(slots, n * 22)) return VNTERR_NO_MEMORY;
  char *p = w.store;
  for (int64_t i = 0; i < n; ++i) {
    w.ptr[i] = p;
    // snprintf returns the length without the terminator, so the extra 1 steps past it and the
    // names lie packed one after another: x1 takes 3 bytes, x10 takes 4.
    p += std::snprintf(p, 22, "%c%lld", letter, static_cast<long long>(i + 1)) + 1;
  }
  return 0;
}

// Character tests of LP names: a byte that cannot start a name, a byte that
// cannot appear in one.  Bytes from 128 on pass both.
bool lp_bad_byte(unsigned char c) {
  if (c >= 128) return false;
  if (c <= 32 || c == 127) return true;
  // c is above 32 here, so strchr cannot match the terminator of the list.
  return std::strchr("+-:|<=>[]*/^\\", c) != nullptr;
}
bool lp_bad_start(unsigned char c) {
  if (c >= 128) return false;
  // A zero byte counts as a bad start, which is how an empty or null name comes to need
  // conforming.
  if (c == 0 || lp_bad_byte(c)) return true;
  // Digits, a point and the letter e could be read as part of a number when they follow a
  // coefficient, so they are refused at the start of a name only.
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E';
}
// Maps each byte that lp_bad_byte refuses to one it accepts and returns other bytes unchanged. A
// result may still be a bad start, as ':' becomes '.', so conform_group puts '_' in front in such
// cases.
char lp_replace(unsigned char c) {
  if (c < 32 || c == 32 || c == 127 || c == '\\') return '_';
  switch (c) {
    case '[': return '(';
    case ']': return ')';
    case '|': return 'b';
    case '*': return 'a';
    case '/': return 'd';
    case '^': return 'c';
    case ':': return '.';
    case '<': return 'l';
    case '>': return 'g';
    case '=': return 'e';
    case '+': return 'p';
    case '-': return 'm';
    default: return char(c);
  }
}

bool name_needs_conform(const char *s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s ? s : "");
  if (lp_bad_start(p[0])) return true;
  for (; *p; ++p)
    if (lp_bad_byte(*p)) return true;
  return false;
}

// Rewrites every name of a group when one of them needs it.  *changed tells
// whether the group was rewritten; out.ptr then holds the new names (slots
// beyond n null).
int conform_group(char *const *names, int64_t n, int64_t slots, rw_wnames &out, bool *changed) {
  *changed = false;
  if (!names || n <= 0) return 0;
  bool need = false;
  int64_t bytes = 0;
  for (int64_t k = 0; k < n; ++k) {
    if (!need && name_needs_conform(names[k])) need = true;
    // Room for the name itself, one possible leading '_' and 13 bytes for the '#' suffix with its
    // terminator. Replacement is byte for byte and never lengthens the name.
    bytes += int64_t(std::strlen(names[k] ? names[k] : "")) + 1 + 13;
  }
  if (!need) return 0;
  if (out.alloc(slots, bytes)) return VNTERR_NO_MEMORY;
  char *p = out.store;
  for (int64_t k = 0; k < n; ++k) {
    const auto *s = reinterpret_cast<const unsigned char *>(names[k] ? names[k] : "");
    out.ptr[k] = p;
    // The test looks at the original first byte, before replacement: "2x" at index 4 becomes
    // "_2x#4" and "[x]" becomes "_(x)#4". An empty name gets no underscore and ends up as just
    // "#4".
    if (*s && *s < 128 && lp_bad_start(*s)) *p++ = '_';
    for (; *s; ++s) *p++ = *s < 128 ? lp_replace(*s) : char(*s);
    // The zero-based index keeps names distinct after replacement. "a b" and "a_b" both turn into
    // "a_b", but as items 0 and 1 they become "a_b#0" and "a_b#1". This is also why names that
    // were already valid get a suffix once their group is rewritten.
    p += std::snprintf(p, 14, "#%lld", static_cast<long long>(k)) + 1;
  }
  *changed = true;
  return 0;
}

// Bound text of an annotated name.
void annotated_bound(char *dest, double x) {
  if (x <= -kInf) {
    std::strcpy(dest, "-Inf");
  } else if (x >= kInf) {
    std::strcpy(dest, "Inf");
  } else {
    char buf[NUMFMT_BUFSIZE];
    util_format_number(buf, sizeof buf, ".6g", nullptr, x);
    // Cuts the text to 13 characters, the length that the callers' 16-byte buffers and the slot
    // size in prepare_names are computed for.
    buf[13] = '\0';
    std::strcpy(dest, buf);
  }
}

// ---- the names of one write -----------------------------------------------------

// Label width over the selected names: the longest plus 2, at most 32.
int64_t max_width(char *const *names, rw_lpsel sel) {
  // Counts characters rather than bytes, so names with multibyte characters still line up. An
  // empty selection touches no name and yields 2, which is why names may be null when there is
  // nothing to select.
  int64_t w = 0;
  for (int64_t i = sel.first; i <= sel.last; ++i) {
    if (!sel.on(i)) continue;
    int64_t l = util_utf8_length(names[i]);
    if (l > w) w = l;
  }
  w += 2;
  return w > 32 ? 32 : w;
}

// Group names of the view, or null; for columns an array over the range
// columns as well.
int prepare_names(vntenv *env, const rw_wview *v, int mode, bool file, rw_lpnames &n) {
  bool generic = mode != RW_LP_OWN;
  // Column names with null slots for the range columns.
  if (!generic && v->colname) {
    // Only the pointer array is needed, because the strings stay in the view; hence the token
    // store of 1 byte. The slots of the range columns remain null, and rw_lp_colname builds a name
    // for those from the row.
    if (n.own[0].alloc(v->ncolsext, 1)) return VNTERR_NO_MEMORY;
    for (int32_t j = 0; j < v->ncols; ++j) n.own[0].ptr[j] = v->colname[j];
    n.col = n.own[0].ptr;
  } else if (mode == RW_LP_ANNOTATED) {
    int64_t digits = std::snprintf(nullptr, 0, "%d", v->ncols);
    // The slot holds the type letter, the column number, two brackets, a comma, two bounds of up
    // to 13 characters and the terminator: 1 + digits + 3 + 26 + 1. With 120 columns that is 34
    // bytes. A free continuous third column reads "C3(-Inf,Inf)".
    int64_t slot = digits + 31;
    if (n.own[0].alloc(v->ncolsext, slot * (v->ncols > 0 ? v->ncols : 1))) return VNTERR_NO_MEMORY;
    for (int32_t j = 0; j < v->ncols; ++j) {
      char lo[16], up[16];
      annotated_bound(lo, v->lb[j]);
      annotated_bound(up, v->ub[j]);
      char *p = n.own[0].store + slot * j;
      char tmp[80];  // type, number, two bounds of at most 13 characters
      std::snprintf(tmp, sizeof tmp, "%c%d(%s,%s)", v->ctype ? v->ctype[j] : 'C', j + 1, lo, up);
      size_t len = std::strlen(tmp) < size_t(slot) ? std::strlen(tmp) : size_t(slot) - 1;
      std::memcpy(p, tmp, len);
      p[len] = '\0';
      n.own[0].ptr[j] = p;
    }
    n.col = n.own[0].ptr;
  }
  // In the generic and annotated modes these pointers are not set from the view, so the groups
  // fall through to the default names below.
  if (!generic) {
    n.objname = v->objname && v->objname[0] ? v->objname : nullptr;
    n.row = v->rowname;
    n.sos = v->sosname;
    n.qc = v->qcname;
    n.ind = v->ind.names;
    n.cuts = v->cuts.names;
    n.lazy = v->lazy.names;
  }
  // Conforming applies only to own names going to a file. Output to a message channel shows the
  // names as the view holds them.
  if (file && mode == RW_LP_OWN && param_get_intval(env, PRM_LP_WRITE_CONFORM)) {
    bool any = false, ch = false;
    if (n.objname && name_needs_conform(n.objname)) {
      rw_wnames tmp;
      char *one[1] = {const_cast<char *>(n.objname)};
      if (conform_group(one, 1, 1, tmp, &ch)) return VNTERR_NO_MEMORY;
      // tmp frees its storage at the end of this block, so the name is copied into n. From then on
      // n.objname points into n itself, and a plain copy of n would still refer to the first
      // object's buffer.
      std::snprintf(n.objbuf, sizeof n.objbuf, "%s", tmp.ptr[0]);
      n.objname = n.objbuf;
      any = true;
    }
    struct grp {
      char *const **names;
      int64_t count, slots;
      int own;
    } groups[] = {
        {&n.col, v->ncols, v->ncolsext, 1},
        {&n.row, v->nrows, v->nrows, 2},
        {&n.sos, v->nsos, v->nsos, 3},
        {&n.qc, v->nqc, v->nqc, 4},
        {&n.ind, v->ind.count, v->ind.count, 5},
        {&n.cuts, v->cuts.count, v->cuts.count, 6},
        {&n.lazy, v->lazy.count, v->lazy.count, 7},
    };
    for (auto &g : groups) {
      if (!*g.names) continue;
      // Each group is judged separately: one bad row name rewrites all row names but leaves the
      // column names alone. ch is reset inside the call, so it speaks for this group only.
      if (conform_group(*g.names, g.count, g.slots, n.own[g.own], &ch)) return VNTERR_NO_MEMORY;
      if (ch) {
        *g.names = n.own[g.own].ptr;
        any = true;
      }
    }
    if (any) msg_print(env->warnch, "Warning:  Output names have been modified to conform to LP format.\n");
  }
  // Notices for the groups without names, in the table's order.
  if (file) {
    if (!n.col && v->ncolsext > 0) msg_print(env->warnch, "Default variable names x1, x2 ... being created.\n");
    if (!n.row && v->nrows > 0) msg_print(env->warnch, "Default row names c1, c2 ... being created.\n");
    if (!n.sos && v->nsos > 0) msg_print(env->warnch, "Default sos names s1, s2 ... being created.\n");
    if (!n.qc && v->nqc > 0) msg_print(env->warnch, "Default quadratic constraint names q1, q2 ... being created.\n");
    if (!n.ind && v->ind.count > 0) msg_print(env->warnch, "Default indicator names i1, i2 ... being created.\n");
    if (!n.cuts && v->hascuts) msg_print(env->warnch, "Default user cut names u1, u2 ... being created.\n");
    if (!n.lazy && v->haslazy) msg_print(env->warnch, "Default lazy constraint names l1, l2 ... being created.\n");
  }
  // Default names for the groups the sections write.
  if (!n.col) {
    // The default column names also cover the range columns, so in this case rw_lp_colname returns
    // an x name for them and not one built from the row. n.col is set even when there are no
    // columns.
    if (make_defaults(n.own[0], v->ncolsext, v->ncolsext, 'x')) return VNTERR_NO_MEMORY;
    n.col = n.own[0].ptr;
  }
  struct dflt {
    char *const **names;
    int64_t count;
    char letter;
    int own;
  } defs[] = {{&n.row, v->nrows, 'c', 2},     {&n.sos, v->nsos, 's', 3},        {&n.qc, v->nqc, 'q', 4},
              {&n.ind, v->ind.count, 'i', 5}, {&n.cuts, v->cuts.count, 'u', 6}, {&n.lazy, v->lazy.count, 'l', 7}};
  for (auto &d : defs) {
    // A group with nothing in it keeps a null pointer; writers must not index its names when the
    // count is zero.
    if (*d.names || d.count <= 0) continue;
    if (make_defaults(n.own[d.own], d.count, d.count, d.letter)) return VNTERR_NO_MEMORY;
    *d.names = n.own[d.own].ptr;
  }
  return 0;
}

}  // namespace

// ---- shared pieces -------------------------------------------------------------

rw_wnames::~rw_wnames() {
  // Frees the pointer array and the text store, not the strings that the pointers may have
  // borrowed from the view.
  mem_free(&ptr);
  mem_free(&store);
}

// Sizes of zero are raised to 1 so that a null result always means failure. If one of the two
// allocations fails, the destructor releases the other. Earlier storage is not freed here, so an
// object should be allocated only once.
int rw_wnames::alloc(int64_t slots, int64_t bytes) {
  ptr = static_cast<char **>(mem_calloc(size_t(slots > 0 ? slots : 1), sizeof(char *)));
  store = static_cast<char *>(mem_alloc(size_t(bytes > 0 ? bytes : 1)));
  return ptr && store ? 0 : VNTERR_NO_MEMORY;
}

void rw_lpsink::text(const char *s) const {
  if (ts)
    io_write_text(s, ts);
  else
    msg_print(ch, "%s", s);
}

lplinebuf *rw_lpsink::builder(int64_t indent, int *status) const {
  return ts ? rw_lpline_create_stream(ts, indent, status) : rw_lpline_create(ch, indent, status);
}

int rw_default_names(rw_wnames &w, int64_t n, char letter) { return make_defaults(w, n, n, letter); }

int rw_lp_names(vntenv *env, const rw_wview *v, int mode, bool file, rw_lpnames &n) {
  return prepare_names(env, v, mode, file, n);
}

// Writes the name of column j into buf and returns buf. A null slot marks a range column, which is
// named after its row: for row c3 the result is "Rgc3".
const char *rw_lp_colname(const rw_wview *v, const rw_lpnames &n, int32_t j, char *buf) {
  if (n.col[j]) {
    rw_copy_name(buf, n.col[j]);
    return buf;
  }
  buf[0] = 'R';
  buf[1] = 'g';
  rw_copy_name(buf + 2, n.row[rw_view_range_row(v, j)]);
  return buf;
}

namespace {

// The quadratic objective "[ ... ] / 2" with off-diagonal terms doubled.
int write_qobj(const rw_wview *v, lplinebuf *b, char *const *cols, const double *cscale, int wrote_linear) {
  int first = 1;
  char tok[RW_LPLINE_SCRATCH];
  // Appends one term. The first one also opens the bracket, after a plus sign if a linear part
  // stands before it. The text is passed on even when formatting reports an error; the returned
  // status then ends the loops.
  auto put = [&](double q, int32_t i, int32_t k) -> int {
    int64_t t = 0;
    if (first) {
      if (wrote_linear) tok[t++] = ' ', tok[t++] = '+';
      tok[t++] = ' ', tok[t++] = '[';
    }
    int st = 0;
    t += rw_format_term(tok + t, cols[i], &first, &st, q);
    if (k == i) {
      std::memcpy(tok + t, " ^2", 3);
      t += 3;
    } else {
      std::memcpy(tok + t, " * ", 3);
      t += 3;
      t += rw_copy_name(tok + t, cols[k]);
    }
    rw_lpline_put_text(b, tok, t);
    return st;
  };
  for (int32_t i = 0; i < v->ncols; ++i) {
    for (int64_t p = v->qbeg[i]; p < v->qbeg[i] + v->qcnt[i]; ++p) {
      int32_t k = v->qind[p];
      if (v->qdiag && k != i) continue;
      // Q is taken as symmetric, so only entries with k >= i are written and the mirrored ones are
      // skipped. Doubling the off-diagonal entries below makes up for that: Q = [2 1; 1 4] gives
      // the coefficients 2 for x1 ^2, 2 for x1 * x2 and 4 for x2 ^2 within the bracket.
      if (k < i) continue;
      double q = v->qval[p];
      // Both column factors apply, for a diagonal entry the same one twice. This matches the
      // bounds, which are divided by the factor, so the value of each product is kept.
      if (cscale) q *= cscale[i] * cscale[k];
      if (k > i) q *= 2;
      if (int st = put(q, i, k)) return st;
    }
  }
  rw_lpline_put_text(b, " ] / 2", 6);
  return 0;
}

// Row-wise copy of the matrix over all columns, entries by increasing column.
struct rowcopy_w {
  int64_t *beg = nullptr;
  int32_t *ind = nullptr;
  double *val = nullptr;
  ~rowcopy_w() {
    mem_free(&beg);
    mem_free(&ind);
    mem_free(&val);
  }
};

// Transposes by counting. Entries per row are counted one place ahead, a running sum turns the
// counts into starts, and a second pass drops each entry at its row's cursor. Rows with 2 and 1
// entries give beg = 0, 2, 3. On failure the caller's r releases what was allocated.
int build_rowcopy(const rw_wview *v, rowcopy_w &r) {
  int64_t nz = 0;
  for (int32_t j = 0; j < v->ncolsext; ++j) nz += v->matend[j] - v->matbeg[j];
  r.beg = static_cast<int64_t *>(mem_calloc(size_t(v->nrows) + 1, sizeof(int64_t)));
  r.ind = static_cast<int32_t *>(mem_alloc(size_t(nz > 0 ? nz : 1) * sizeof(int32_t)));
  r.val = static_cast<double *>(mem_alloc(size_t(nz > 0 ? nz : 1) * sizeof(double)));
  if (!r.beg || !r.ind || !r.val) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < v->ncolsext; ++j)
    for (int64_t p = v->matbeg[j]; p < v->matend[j]; ++p) r.beg[v->matind[p] + 1]++;
  for (int32_t i = 0; i < v->nrows; ++i) r.beg[i + 1] += r.beg[i];
  int64_t *fill = static_cast<int64_t *>(mem_alloc(size_t(v->nrows > 0 ? v->nrows : 1) * sizeof(int64_t)));
  if (!fill) return VNTERR_NO_MEMORY;
  // A separate cursor per row is advanced during filling, so that beg still holds the row starts
  // afterwards.
  for (int32_t i = 0; i < v->nrows; ++i) fill[i] = r.beg[i];
  bool scaled = rw_view_scaled(v);
  // Visiting the columns in rising order is what leaves each row sorted by column; no sort
  // follows.
  for (int32_t j = 0; j < v->ncolsext; ++j) {
    for (int64_t p = v->matbeg[j]; p < v->matend[j]; ++p) {
      int32_t i = v->matind[p];
      double a = v->matval[p];
      if (scaled) a *= v->rowscale[i] * v->colscale[j];
      r.ind[fill[i]] = j;
      r.val[fill[i]++] = a;
    }
  }
  mem_free(&fill);
  return 0;
}

void put_label(lplinebuf *b, int64_t width, const char *name) {
  char label[300];
  int64_t len = rw_format_label(label, width, name);
  rw_lpline_put_text(b, label, len);
}

// One constraint: label, terms, sense and right-hand side, flushed even when
// a number fails.  The row name serves for range columns among the terms.
int put_constraint(lplinebuf *b, int64_t width, const char *name, const int32_t *ind, const double *val, int64_t count,
                   char *const *cols, char sense, double rhs) {
  put_label(b, width, name);
  int st = rw_lpline_put_terms(b, ind, val, count, cols, name);
  if (!st) st = rw_lpline_put_sense_rhs(b, sense, rhs);
  rw_lpline_flush(b);
  return st;
}

// Appends "-" when x < 0 and the magnitude of x (0 for either zero).
int64_t put_signed(char *dest, double x, int *st) {
  int64_t t = 0;
  if (x == 0) {
    dest[t++] = '0';
    dest[t] = '\0';
    return t;
  }
  if (x < 0) dest[t++] = '-';
  int s = 0;
  t += rw_format_double(dest + t, &s, std::fabs(x));
  // *st is written only on an error, so a later good number does not wipe out an earlier failure.
  if (s) *st = s;
  return t;
}

// The bound line of column j named `name` (with its newline) into line;
// false when the column stands at bounds 0 and infinity and is neither
// integer nor binary, so that it has no line.  *st gets 1650 for a bound
// that is not finite.
bool bound_line(const rw_wview *v, int32_t j, const char *name, char *line, int *st) {
  double l = v->lb[j], u = v->ub[j];
  char type = v->ctype ? v->ctype[j] : 'C';
  if (l == 0 && u >= kInf && type != 'I' && type != 'B') return false;
  // Matrix and objective coefficients are multiplied by the column factor, so finite bounds are
  // divided by it: with factor 2, coefficient 3 and bound 10 become 6 and 5, and the product stays
  // 30. Infinite bounds are left as they are, otherwise a factor could move them below the
  // threshold.
  if (rw_view_scaled(v)) {
    if (l > -kInf) l /= v->colscale[j];
    if (u < kInf) u /= v->colscale[j];
  }
  int64_t t = 0;
  auto lit = [&](const char *s) {
    size_t k = std::strlen(s);
    std::memcpy(line + t, s, k);
    t += int64_t(k);
  };
  // The order of the cases matters. Free columns are taken out first, so the following cases may
  // assume one finite bound, and the equality test is reached only when both are finite.
  if (u >= kInf && l <= -kInf) {
    lit("      "), lit(name), lit(" Free");
  } else if (u >= kInf && type == 'B') {
    // The blank takes the place of a minus sign, so nonnegative and negative lower bounds line up.
    if (!(l < 0)) lit(" ");
    t += put_signed(line + t, l, st);
    lit(" <= "), lit(name), lit(" <= Inf");
  } else if (u >= kInf) {
    lit("      "), lit(name), lit(" >= ");
    t += put_signed(line + t, l, st);
  } else if (l <= -kInf) {
    lit(" -Inf <= "), lit(name), lit(" <= ");
    t += put_signed(line + t, u, st);
  } else if (l == u) {
    lit("      "), lit(name), lit(" = ");
    t += put_signed(line + t, l, st);
  } else {
    if (!(l < 0)) lit(" ");
    t += put_signed(line + t, l, st);
    lit(" <= "), lit(name), lit(" <= ");
    t += put_signed(line + t, u, st);
  }
  line[t++] = '\n';
  line[t] = '\0';
  return true;
}

}  // namespace

// ---- section writers ------------------------------------------------------------

int rw_lpsec_objective(vntenv *env, const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s) {
  s.text(v->objsen == 1 ? "Minimize\n" : "Maximize\n");
  const char *oname = n.objname ? n.objname : "obj";
  int st = 0;
  char label[300];
  int64_t len = 0;
  label[len++] = ' ';
  len += rw_copy_name(label + len, oname);
  label[len++] = ':';
  label[len] = '\0';  // the indent is the label's length in characters
  lplinebuf *b = s.builder(util_utf8_length(label), &st);
  if (!b) return st;
  rw_lpline_put_text(b, label, len);
  bool scaled = rw_view_scaled(v);
  int zero = int(param_get_intval(env, PRM_LP_WRITE_ZERO_OBJ));
  int first = 1;
  char tok[RW_LPLINE_SCRATCH];
  for (int32_t j = 0; j < v->ncols && !st; ++j) {
    double c = v->obj[j];
    if (scaled) c *= v->colscale[j];
    // Zero coefficients are normally dropped. A column without matrix entries keeps its zero term,
    // since it might otherwise not be mentioned in the objective or the rows and would be lost to
    // a reader of the file.
    if (c == 0 && !zero && v->matend[j] > v->matbeg[j]) continue;
    int64_t t = rw_format_term(tok, n.col[j], &first, &st, c);
    rw_lpline_put_text(b, tok, t);
  }
  // !first tells write_qobj whether a linear term was written, and so whether a plus sign must
  // precede the bracket.
  if (!st && rw_view_has_qobj(v)) st = write_qobj(v, b, n.col, scaled ? v->colscale : nullptr, !first);
  rw_lpline_flush(b);
  rw_lpline_free(&b);
  return st;
}

// Writes the selected rows from a row-wise copy, because the view stores the matrix by columns.
// The copy covers the whole matrix even for a selection of one row.
int rw_lpsec_rows(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, rw_lpsel sel, int comment, int sumrow) {
  rowcopy_w r;
  if (build_rowcopy(v, r)) return VNTERR_NO_MEMORY;
  int64_t width = max_width(n.row, sel);
  int st = 0;
  lplinebuf *b = s.builder(width, &st);
  if (!b) return st;
  rw_lpline_set_comment(b, comment);
  bool scaled = rw_view_scaled(v);
  for (int64_t i = sel.first; i <= sel.last && !st; ++i) {
    if (!sel.on(i)) continue;
    // With sumrow set, the last row of the view is the sum row. It gets a heading and is put out
    // as a comment. The heading goes straight to the sink, which keeps its place because
    // put_constraint has flushed the row before it.
    if (sumrow && i == v->nrows - 1) {
      s.text("\\Sum of equality rows in the conflict:\n");
      rw_lpline_set_comment(b, 1);
    }
    double rhs = v->rhs[i] * (scaled ? v->rowscale[i] : 1.0);
    st = put_constraint(b, width, n.row[i], r.ind + r.beg[i], r.val + r.beg[i], r.beg[i + 1] - r.beg[i], n.col,
                        v->sense[i], rhs);
  }
  rw_lpline_free(&b);
  return st;
}

// Writes label, linear terms, bracketed quadratic terms and right-hand side for each selected
// constraint. Unlike in the objective, the quadratic values are written as stored, with neither
// doubling nor a closing "/ 2".
int rw_lpsec_qconstrs(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, rw_lpsel sel) {
  int64_t width = max_width(n.qc, sel);
  int st = 0;
  lplinebuf *b = s.builder(width, &st);
  if (!b) return st;
  char tok[RW_LPLINE_SCRATCH];
  for (int64_t k = sel.first; k <= sel.last && !st; ++k) {
    if (!sel.on(k)) continue;
    const qconstr &q = *v->qc[k];
    put_label(b, width, n.qc[k]);
    st = rw_lpline_put_terms(b, q.linind, q.linval, q.linnzcnt, n.col, n.qc[k]);
    if (!st && q.quadnzcnt > 0) {
      int first = 1;
      for (int64_t e = 0; e < q.quadnzcnt && !st; ++e) {
        int64_t t = 0;
        // The bracket opens with the first triplet, and a plus sign joins it to the linear part if
        // there is one. first was set back to 1 so that the terms inside the bracket start afresh.
        if (e == 0) {
          if (q.linnzcnt > 0) tok[t++] = ' ', tok[t++] = '+';
          tok[t++] = ' ', tok[t++] = '[';
        }
        // The triplets are held in the lower triangle sorted by column:
        // the column comes first, "x * y" rather than "y * x".
        t += rw_format_term(tok + t, n.col[q.quadcol[e]], &first, &st, q.quadval[e]);
        if (q.quadrow[e] == q.quadcol[e]) {
          std::memcpy(tok + t, " ^2", 3);
          t += 3;
        } else {
          std::memcpy(tok + t, " * ", 3);
          t += 3;
          t += rw_copy_name(tok + t, n.col[q.quadrow[e]]);
        }
        rw_lpline_put_text(b, tok, t);
      }
      if (!st) rw_lpline_put_text(b, " ]", 2);
    }
    if (!st) st = rw_lpline_put_sense_rhs(b, q.sense, q.rhs);
    rw_lpline_flush(b);
  }
  rw_lpline_free(&b);
  return st;
}

int rw_lpsec_indicators(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, int64_t last) {
  const rw_wrows &r = v->ind;
  // The width is taken over all indicators, even when only those up to last are written, so a
  // partial listing is laid out like a full one.
  int64_t width = max_width(n.ind, {0, r.count - 1, nullptr});
  int st = 0;
  lplinebuf *b = s.builder(width, &st);
  if (!b) return st;
  char tok[RW_LPLINE_SCRATCH];
  for (int64_t k = 0; k <= last && !st; ++k) {
    put_label(b, width, n.ind[k]);
    int64_t t = 0;
    tok[t++] = ' ';
    int32_t col = r.indcol ? r.indcol[k] : -1;
    if (col >= 0) t += rw_copy_name(tok + t, n.col[col]);
    // The sign of the code gives the value of the indicator column, its magnitude the kind of
    // arrow: 1 gives " = 1 ->", -3 gives " = 0 <->". Without an indtype array 1 is assumed.
    int32_t code = r.indtype ? r.indtype[k] : 1;
    const char *val = code > 0 ? " = 1 " : " = 0 ";
    int32_t type = code < 0 ? -code : code;
    const char *arrow = type == 1 ? "->" : type == 2 ? "<-" : type == 3 ? "<->" : "?";
    t += std::snprintf(tok + t, 16, "%s%s", val, arrow);
    rw_lpline_put_text(b, tok, t);
    // The block keeps the whole linear part of the constraint.
    st = rw_lpline_put_terms(b, r.ind + r.beg[k], r.val + r.beg[k], r.beg[k + 1] - r.beg[k], n.col, n.ind[k]);
    if (!st) st = rw_lpline_put_sense_rhs(b, r.sense[k], r.rhs[k]);
    rw_lpline_flush(b);
  }
  rw_lpline_free(&b);
  return st;
}

// Serves both the user cuts and the lazy constraints. Coefficients and right-hand sides are
// written as the block holds them, with no scale factors applied.
int rw_lpsec_cuts(const rw_wrows &r, char *const *names, char *const *cols, const rw_lpsink &s) {
  int64_t width = max_width(names, {0, r.count - 1, nullptr});
  int st = 0;
  lplinebuf *b = s.builder(width, &st);
  if (!b) return st;
  for (int32_t k = 0; k < r.count && !st; ++k)
    st = put_constraint(b, width, names[k], r.ind + r.beg[k], r.val + r.beg[k], r.beg[k + 1] - r.beg[k], cols,
                        r.sense[k], r.rhs[k]);
  rw_lpline_free(&b);
  return st;
}

int rw_lpsec_bounds(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, int64_t first, int64_t last,
                    const char *pattern, int64_t *lines, int64_t *matched) {
  char name[300], line[800];
  *lines = *matched = 0;
  for (int64_t j = first; j <= last; ++j) {
    rw_lp_colname(v, n, int32_t(j), name);
    if (pattern && !util_wildcard_match(name, pattern)) continue;
    // With a pattern, matched counts every column whose name fits, including those at default
    // bounds that produce no line. Comparing it with lines separates "no such name" from "nothing
    // to show". Without a pattern both counts are the same.
    if (pattern) ++*matched;
    int st = 0;
    if (!bound_line(v, int32_t(j), name, line, &st)) continue;
    s.text(line);
    ++*lines;
    if (!pattern) ++*matched;
    // The status is looked at after the output, so the line with the bad bound is still written
    // and counted before the loop ends.
    if (st) return st;
  }
  return 0;
}

int rw_lpsec_types(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, int64_t first, int64_t last,
                   const char *pattern, const char *letters, const char *heading, int64_t *listed) {
  *listed = 0;
  int st = 0;
  lplinebuf *b = s.builder(0, &st);
  if (!b) return st;
  char tok[300], name[300];
  for (int64_t j = first; j <= last; ++j) {
    // Range columns lie past the end of ctype and count as continuous.
    char type = j < v->ncols && v->ctype ? v->ctype[j] : 'C';
    // A type may belong to more than one list: 'N' is in both "IN" and "SN", so write_body lists
    // such a column under Generals and again under Semi-Continuous.
    if (!std::strchr(letters, type)) continue;
    rw_lp_colname(v, n, int32_t(j), name);
    if (pattern && !util_wildcard_match(name, pattern)) continue;
    // The heading waits for the first column that qualifies, so an empty list leaves no trace. It
    // bypasses the line builder and must therefore be written before the first name is put there.
    if (!*listed && heading) {
      s.text(heading);
      s.text("\n");
    }
    ++*listed;
    int64_t t = 0;
    tok[t++] = ' ';
    t += rw_copy_name(tok + t, name);
    tok[t++] = ' ';
    rw_lpline_put_text(b, tok, t);
  }
  rw_lpline_flush(b);
  rw_lpline_free(&b);
  return 0;
}

int rw_lpsec_sos(const rw_wview *v, const rw_lpnames &n, const rw_lpsink &s, rw_lpsel sel, const char *heading,
                 int64_t *listed) {
  *listed = 0;
  // As for the indicators, the width comes from all sets and not just from the selected ones.
  int64_t width = max_width(n.sos, {0, v->nsos - 1, nullptr});
  int st = 0;
  lplinebuf *b = s.builder(width, &st);
  if (!b) return st;
  char tok[RW_LPLINE_SCRATCH], namebuf[300];
  for (int64_t k = sel.first; k <= sel.last && !st; ++k) {
    if (!sel.on(k)) continue;
    if (!*listed && heading) {
      s.text(heading);
      s.text("\n");
    }
    ++*listed;
    int64_t t = rw_format_label(tok, width, n.sos[k]);
    t += std::snprintf(tok + t, 8, " S%c ::", v->sostype[k]);
    rw_lpline_put_text(b, tok, t);
    // Members of set k run from sosbeg[k] up to sosbeg[k + 1], so sosbeg needs one entry more than
    // there are sets. Each is written as name, colon and weight.
    for (int64_t p = v->sosbeg[k]; p < v->sosbeg[k + 1] && !st; ++p) {
      t = 0;
      tok[t++] = ' ', tok[t++] = ' ';
      t += rw_copy_name(tok + t, rw_lp_colname(v, n, v->sosind[p], namebuf));
      std::memcpy(tok + t, " : ", 3);
      t += 3;
      t += put_signed(tok + t, v->soswt[p], &st);
      rw_lpline_put_text(b, tok, t);
    }
    rw_lpline_flush(b);
  }
  rw_lpline_free(&b);
  return st;
}

// ---- the file writer -------------------------------------------------------------

namespace {

// Tells whether the Bounds heading is wanted. Range columns or a set psb settle it at once;
// otherwise one column that is not continuous or not at 0 to infinity is enough. It should agree
// with bound_line, or a heading could appear without lines or lines could go missing.
bool needs_bounds(const rw_wview *v) {
  if (v->ncolsext <= 0) return false;
  if (v->psb || v->ncolsext > v->ncols) return true;
  for (int32_t j = 0; j < v->ncols; ++j) {
    if (v->ctype && v->ctype[j] != 'C') return true;
    if (!(v->lb[j] == 0) || v->ub[j] < kInf) return true;
  }
  return false;
}

rw_lpsel all_of(int64_t count) { return {0, count - 1, nullptr}; }

int write_body(vntenv *env, const rw_wview *v, const rw_lpnames &n, textstream *ts, int sumrow) {
  rw_lpsink s;
  s.ts = ts;
  if (int st = rw_lpsec_objective(env, v, n, s)) return st;
  // Linear rows, quadratic constraints and indicators share this one heading, so it depends on all
  // three counts and is written before any of them.
  if (v->nrows > 0 || v->nqc > 0 || v->ind.count > 0) s.text("Subject To\n");
  if (v->nrows > 0)
    if (int st = rw_lpsec_rows(v, n, s, all_of(v->nrows), 0, sumrow)) return st;
  if (v->nqc > 0)
    if (int st = rw_lpsec_qconstrs(v, n, s, all_of(v->nqc))) return st;
  if (v->ind.count > 0)
    if (int st = rw_lpsec_indicators(v, n, s, v->ind.count - 1)) return st;
  if (v->cuts.count > 0) {
    s.text("User Cuts\n");
    if (int st = rw_lpsec_cuts(v->cuts, n.cuts, n.col, s)) return st;
  }
  if (v->lazy.count > 0) {
    s.text("Lazy Constraints\n");
    if (int st = rw_lpsec_cuts(v->lazy, n.lazy, n.col, s)) return st;
  }
  int64_t lines = 0, matched = 0;
  if (needs_bounds(v)) {
    s.text("Bounds\n");
    if (int st = rw_lpsec_bounds(v, n, s, 0, v->ncolsext - 1, nullptr, &lines, &matched)) return st;
  }
  bool typed = false;
  // Looks for one column that is not continuous; with none, or without a ctype array, the three
  // type lists are skipped.
  for (int32_t j = 0; v->ctype && j < v->ncols && !typed; ++j) typed = v->ctype[j] != 'C';
  if (typed) {
    int64_t listed = 0;
    rw_lpsec_types(v, n, s, 0, v->ncols - 1, nullptr, "B", "Binaries", &listed);
    rw_lpsec_types(v, n, s, 0, v->ncols - 1, nullptr, "IN", "Generals", &listed);
    rw_lpsec_types(v, n, s, 0, v->ncols - 1, nullptr, "SN", "Semi-Continuous", &listed);
  }
  if (v->nsos > 0) {
    int64_t listed = 0;
    if (int st = rw_lpsec_sos(v, n, s, all_of(v->nsos), "SOS", &listed)) return st;
  }
  return 0;
}

}  // namespace

int rw_open_write_stream(vntenv *env, const char *filename, textstream **ts) {
  const char *enc = param_get_strval(env, VNT_PARAM_FILEENCODING);
  int st = io_open(env, filename, nullptr, "w", nullptr, enc, 1, 1, ts);
  if (st == VNTERR_FAIL_OPEN_WRITE) {
    io_print_file_error(env, VNTERR_FAIL_OPEN_WRITE, filename);
    // For a failed open the message has been printed here and the code comes back negated, which
    // sets it apart from other errors, returned unchanged.
    return -VNTERR_FAIL_OPEN_WRITE;
  }
  return st;
}

int rw_lp_write_view(vntenv *env, const rw_wview *v, const char *filename, int mode, int sumrow) {
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  textstream *ts = nullptr;
  int st = rw_open_write_stream(env, filename, &ts);
  if (st) return st;
  rw_lpnames n;
  // The file is already open for writing at this point, so a failure while preparing names still
  // has to pass through io_close below.
  st = prepare_names(env, v, mode, true, n);
  if (!st) {
    // Both header lines start with a backslash, which makes them comments in the LP format. The
    // encoding is asked of the stream itself, and the problem name is cut at 255 bytes.
    io_printf(ts, "\\ENCODING=%s\n", io_encoding(ts));
    io_printf(ts, "\\Problem name: %.255s\n\n", v->probname ? v->probname : "");
    st = write_body(env, v, n, ts, sumrow);
    io_write_text("End\n", ts);
  }
  // Reached on success and on failure alike once the stream is open. The status so far is handed
  // to io_close, and its result is what the caller gets.
  return io_close(env, env->warnch, &ts, st);
}
