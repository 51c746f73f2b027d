// Reader of XML solution files on expat.
//
// The file goes to the parser in blocks of 10000 bytes; the element handlers
// keep a small state machine over the nesting (in the first
// "VANTOSolution", in its "variables" or "linearConstraints" list) and store
// each entry in the table of its kind, found by name when the problem has
// names of that kind, else by index.  Conversion errors and unknown status
// codes are printed with the line and skip their entry; reading goes on so
// that every faulty line is reported, and the first such error is the
// result of the read, with nothing handed out.
#include <expat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/env.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/util_names.h"
#include "files/rw_toolkit.h"
#include "files/rw_xml.h"

namespace {

constexpr size_t kBlock = 10000;
// Warnings above this number are counted but not printed. With 25 warnings, 20 are printed and the
// summary after the parse reports 5 not printed.
constexpr int64_t kWarnCap = 20;

// Asks for one element when n is 0, so that an empty problem does not request a block of zero
// bytes and create can take null to mean that memory ran out.
template <class T> T *alloc_fill(int64_t n, T v) {
  T *p = static_cast<T *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(T)));
  if (p)
    for (int64_t k = 0; k < n; ++k) p[k] = v;
  return p;
}

// Entries of one kind (columns or rows) as the file gives them.
struct soltable {
  int count = 0;
  const char *const *names = nullptr;
  int32_t *perm = nullptr;     // identity sorted by name (names only)
  double *primary = nullptr;   // value or slack
  double *dualside = nullptr;  // reduced cost or dual
  int *stat = nullptr;
  // -1 until an entry for the item is stored, then 1. read_entry uses it to warn of repeated
  // entries.
  int *seen = nullptr;
  // These count attributes converted, not items filled. read_sol_stream uses them to decide which
  // arrays are handed out.
  int nstat = 0, nprimary = 0, ndual = 0;

  // On a failure the arrays made so far stay in the table and are freed by the destructor. The
  // starting values matter for items the file leaves out: they keep value 0.0, dual side 0.0 and
  // status 0, the same status as "LL".
  int create(int n, const char *const *nm, detclock *clock) {
    count = n;
    names = nm;
    primary = alloc_fill<double>(n, 0.0);
    dualside = alloc_fill<double>(n, 0.0);
    stat = alloc_fill<int>(n, 0);
    seen = alloc_fill<int>(n, -1);
    if (!primary || !dualside || !stat || !seen) return VNTERR_NO_MEMORY;
    if (names) {
      perm = static_cast<int32_t *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(int32_t)));
      if (!perm) return VNTERR_NO_MEMORY;
      // perm starts as the identity and is then sorted by name, so a position found in sorted
      // order leads back to the item's own number. The names array stays in the caller's order.
      for (int k = 0; k < n; ++k) perm[k] = k;
      rw_sort_names(n, names, perm, clock);
    }
    return 0;
  }
  ~soltable() {
    mem_free(&perm);
    mem_free(&primary);
    mem_free(&dualside);
    mem_free(&stat);
    mem_free(&seen);
  }
};

// What one kind of entry reads and prints.
struct entrykind {
  const char *element;
  const char *primary;
  const char *dualside;
  // Format strings handed to warn as they are. Both take the line as a long long first, then
  // notfound takes the name and outofrange the index as a long long; the casts in find_item must
  // match them.
  const char *notfound;
  const char *outofrange;
};
constexpr entrykind kColumnEntry = {"variable", "value", "reducedCost",
                                    "Warning, line %lld: '%.255s' is not a variable.\n",
                                    "Warning, line %lld: Variable index '%lld' out of range.\n"};
constexpr entrykind kRowEntry = {"constraint", "slack", "dual", "Warning, line %lld: '%.255s' is not a constraint.\n",
                                 "Warning, line %lld: Constraint index '%lld' out of range.\n"};

struct solreadstate {
  vntenv *env = nullptr;
  XML_Parser parser = nullptr;
  // Stays at the first nonzero status, because record ignores later ones. The handlers do not stop
  // the parser on such an error.
  int status = 0;  // first error of an entry
  uint8_t cls[128];
  soltable cols, rows;
  int64_t warnings = 0;
  // insol opens with the first solution and is needed to open either list, so the lists of later
  // solutions leave invars and inrows false and their entries are passed over.
  bool invars = false, inrows = false, insol = false;
  int solutions = 0;

  // Asks the parser, so it can be used from the handlers while the parser exists, but not after
  // XML_ParserFree.
  int64_t line() const { return int64_t(XML_GetCurrentLineNumber(parser)); }
  void record(int st) {
    if (st && !status) status = st;
  }
  template <class... A> void warn(const char *fmt, A... args) {
    if (warnings++ < kWarnCap) msg_print(env->warnch, fmt, args...);
  }
};

// expat passes the attributes as name, value, name, value and a closing null, hence the step of 2.
// The text returned belongs to the parser and is gone after the handler returns, so a caller that
// keeps it has to copy it.
const char *attribute(const XML_Char **atts, const char *name) {
  for (int k = 0; atts[k]; k += 2)
    if (std::strcmp(atts[k], name) == 0) return atts[k + 1];
  return nullptr;
}

// Item of an entry: by name when the table has names and the entry one, else
// by index; -1 (warned) or -2 (silently) when none; a conversion failure in
// *st.
int find_item(solreadstate *s, soltable &t, const entrykind &k, const char *name, const char *index, int *st) {
  const int64_t line = s->line();
  // A name wins over an index: when it is not found, the index of the same entry is not tried. A
  // name is ignored when the table has no names, and the index decides.
  if (name && t.names) {
    int32_t j = rw_find_name_sorted(s->env, t.names, name, t.perm, t.count);
    if (j < 0) s->warn(k.notfound, (long long)line, name);
    return j;
  }
  if (!index) return -2;
  int32_t v = 0;
  if ((*st = rw_parse_int(s->env, index, s->cls, line, 1, &v)) != 0) return -1;
  if (v < 0 || v >= t.count) {
    s->warn(k.outofrange, (long long)line, (long long)v);
    return -1;
  }
  return int(v);
}

// Converts the attributes before it looks at whether the item was found, so a faulty number or
// status is reported even for an entry that names no known item. Nothing is stored until the
// conversions have succeeded, which means a faulty entry leaves the table's arrays as they were.
int read_entry(solreadstate *s, soltable &t, const entrykind &k, const XML_Char **atts) {
  const char *name = attribute(atts, "name");
  const char *index = attribute(atts, "index");
  const char *stat = attribute(atts, "status");
  const char *prim = attribute(atts, k.primary);
  const char *dual = attribute(atts, k.dualside);
  const int64_t line = s->line();
  int st = 0;
  const int item = find_item(s, t, k, name, index, &st);
  if (st) return st;
  double pv = 0.0, dv = 0.0;
  if (prim) {
    if ((st = rw_parse_number(s->env, prim, s->cls, line, &pv)) != 0) return st;
    // Counted before the item is checked. A file whose values belong to unknown names alone
    // therefore still hands out an array, filled with 0.0.
    ++t.nprimary;
  }
  if (dual) {
    if ((st = rw_parse_number(s->env, dual, s->cls, line, &dv)) != 0) return st;
    ++t.ndual;
  }
  // -1 stands for an entry without a status attribute and is stored as such; -2 marks a text that
  // matches none of the codes and ends in an error. Otherwise the position in kCodes is the status
  // stored, so "UL" gives 2.
  int code = -1;
  if (stat) {
    static const char *const kCodes[] = {"LL", "BS", "UL", "SB"};
    code = -2;
    for (int c = 0; c < 4 && std::strlen(stat) == 2; ++c)
      if (std::strcmp(stat, kCodes[c]) == 0) code = c;
    if (code < 0) return rw_print_error(s->env, VNTERR_BAD_INDICATOR, (long long)line, stat);
    ++t.nstat;
  }
  if (item < 0) return 0;
  if (t.seen[item] == 1) {
    if (name && t.names)
      s->warn("Warning, line %lld: repeated entry for '%.255s'.\n", (long long)line, name);
    else
      s->warn("Warning, line %lld: repeated entry for index %lld.\n", (long long)line, (long long)item);
  }
  // A repeated entry replaces the whole record, including what it does not mention. If a column
  // comes first with value 3 and again with a reduced cost of 1 and no value, it ends with value
  // 0.0, reduced cost 1 and status -1.
  t.seen[item] = 1;
  t.stat[item] = code;
  t.primary[item] = pv;
  t.dualside[item] = dv;
  return 0;
}

// The handler argument is the parser, as set by XML_UseParserAsHandlerArg, and the state is
// fetched from its user data. Elements that fit no branch are passed over, so a root around the
// solutions needs no case of its own.
void XMLCALL sol_start(void *arg, const XML_Char *el, const XML_Char **atts) {
  auto parser = static_cast<XML_Parser>(arg);
  auto *s = static_cast<solreadstate *>(XML_GetUserData(parser));
  if (s->invars && std::strcmp(el, "variable") == 0) {
    s->record(read_entry(s, s->cols, kColumnEntry, atts));
  } else if (s->inrows && std::strcmp(el, "constraint") == 0) {
    s->record(read_entry(s, s->rows, kRowEntry, atts));
  } else if (s->insol && std::strcmp(el, "variables") == 0) {
    s->invars = true;
  } else if (s->insol && std::strcmp(el, "linearConstraints") == 0) {
    s->inrows = true;
  } else if (std::strcmp(el, "VANTOSolution") == 0) {
    // Only the first solution is read; later ones are counted.
    if (s->solutions++ == 0) s->insol = true;
  }
}

// expat reports an end tag only if it matches its start tag, so the flags can be cleared by name
// without a nesting count. Clearing one that was not set changes nothing.
void XMLCALL sol_end(void *arg, const XML_Char *el) {
  auto *s = static_cast<solreadstate *>(XML_GetUserData(static_cast<XML_Parser>(arg)));
  if (std::strcmp(el, "variables") == 0)
    s->invars = false;
  else if (std::strcmp(el, "linearConstraints") == 0)
    s->inrows = false;
  else if (std::strcmp(el, "VANTOSolution") == 0)
    s->insol = false;
}

// Feeds the file to the parser in blocks; the status of the parse (-1425
// printed) or of a failed read (1426).
//
// The parser tokenizes a token that a block leaves unfinished again from its
// start when the next block arrives. A block is therefore never smaller than
// the part of the input still pending after the previous one: a token of L
// bytes is then scanned O(log L) times with lengths that at least double,
// and the time stays linear in the file however long one token is.
int parse_file(vntenv *env, FILE *fp, XML_Parser parser) {
  size_t room = kBlock;
  char *buf = static_cast<char *>(mem_alloc(room));
  if (!buf) return VNTERR_NO_MEMORY;
  int st = 0;
  int64_t fed = 0;
  for (;;) {
    // Bytes fed minus the position of the parser's current event gives the unfinished rest. If a
    // token starts at byte 0 and 20000 bytes were fed without completing it, pending is 20000 and
    // so is the next block. Before the first block the parser reports -1, which gives 1 and leaves
    // the block at kBlock.
    const int64_t pending = fed - int64_t(XML_GetCurrentByteIndex(parser));
    const size_t want = std::max(kBlock, size_t(std::max<int64_t>(pending, 0)));
    if (want > room) {
      // (bounded by the parser's own int length argument)
      if (want > size_t(INT32_MAX)) {
        st = VNTERR_NO_MEMORY;
        break;
      }
      void *grown = mem_realloc(buf, want);
      if (!grown) {
        st = VNTERR_NO_MEMORY;
        break;
      }
      buf = static_cast<char *>(grown);
      room = want;
    }
    // A short count means either end of file or a read error, so ferror is checked before the
    // bytes go to the parser.
    size_t n = std::fread(buf, 1, want, fp);
    if (n < want && std::ferror(fp)) {
      st = VNTERR_FILE_IO;
      break;
    }
    fed += int64_t(n);
    // A file that ends exactly at a block boundary is noticed one round later: that read returns 0
    // bytes, and the empty final call lets the parser check that the document is complete.
    const bool last = n < want && std::feof(fp);
    if (XML_Parse(parser, buf, int(n), last) == XML_STATUS_ERROR) {
      st = rw_print_error(env, VNTERR_XMLPARSE, (long long)XML_GetCurrentLineNumber(parser),
                          XML_ErrorString(XML_GetErrorCode(parser)));
      break;
    }
    if (last) break;
  }
  mem_free(&buf);
  return st;
}

// Moves a table's array out when the file gave values of that kind.
template <class T> void hand_out(T **from, T **to, bool given) {
  if (given) {
    *to = *from;
    *from = nullptr;
  }
}

}  // namespace

rw_solarrays::~rw_solarrays() {
  mem_free(&cstat);
  mem_free(&rstat);
  mem_free(&x);
  mem_free(&slack);
  mem_free(&dj);
  mem_free(&pi);
}

namespace {

int read_sol_stream(vntenv *env, FILE *file, int ncols, int nrows, const char *const *colnames,
                    const char *const *rownames, int **cstat, int **rstat, double **x, double **slack, double **dj,
                    double **pi) {
  solreadstate s;
  s.env = env;
  rw_char_class_init(s.cls);
  // The tables are built before the parser, so a failure here can return directly: there is no
  // parser to free, and the destructor of s releases the arrays.
  int st = s.cols.create(ncols, colnames, env_clock(env));
  if (!st) st = s.rows.create(nrows, rownames, env_clock(env));
  if (st) return st;
  s.parser = XML_ParserCreate(nullptr);
  if (!s.parser) return VNTERR_NO_MEMORY;
  XML_SetUserData(s.parser, &s);
  XML_SetElementHandler(s.parser, sol_start, sol_end);
  XML_UseParserAsHandlerArg(s.parser);
  st = parse_file(env, file, s.parser);
  XML_ParserFree(s.parser);
  // A failed parse or read outranks an error recorded for an entry, whichever came first in the
  // file.
  if (!st) st = s.status;
  if (s.warnings > kWarnCap) msg_print(env->warnch, "%lld warnings not printed.\n", (long long)(s.warnings - kWarnCap));
  if (s.solutions > 1) msg_print(env->warnch, "Warning: more than one solution read, only first one processed.\n");
  env_charge(env, 4 * (uint64_t(ncols) + uint64_t(nrows)) + 1);
  if (st) return st;
  hand_out(&s.cols.primary, x, s.cols.nprimary > 0);
  hand_out(&s.cols.dualside, dj, s.cols.ndual > 0);
  hand_out(&s.rows.primary, slack, s.rows.nprimary > 0);
  hand_out(&s.rows.dualside, pi, s.rows.ndual > 0);
  // Column and row statuses go out together or not at all. If the file has statuses for columns
  // alone, the row array is handed out too, filled with 0. A problem without columns and rows gets
  // both arrays as well, which are not null although they hold no item.
  const bool stats = s.cols.nstat + s.rows.nstat > 0 || (ncols == 0 && nrows == 0);
  hand_out(&s.cols.stat, cstat, stats);
  hand_out(&s.rows.stat, rstat, stats);
  return 0;
}

}  // namespace

// file is a FILE opened by the caller, who also closes it. The holder has to be empty on entry,
// since hand_out stores over its pointers without freeing them.
int rw_read_sol_stream(vntenv *env, void *file, int ncols, int nrows, const char *const *colnames,
                       const char *const *rownames, rw_solarrays *o) {
  return read_sol_stream(env, static_cast<FILE *>(file), ncols, nrows, colnames, rownames, &o->cstat, &o->rstat, &o->x,
                         &o->slack, &o->dj, &o->pi);
}

int rw_read_sol_file(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                     const char *const *rownames, int **cstat, int **rstat, double **x, double **slack, double **dj,
                     double **pi) {
  if (!env_handle_ok(env)) return VNTERR_NO_ENVIRONMENT;
  if (!cstat || !rstat || !x || !slack || !dj || !pi) return VNTERR_NULL_POINTER;
  *cstat = *rstat = nullptr;
  *x = *slack = *dj = *pi = nullptr;
  if (!filename) return VNTERR_NULL_POINTER;
  if (ncols < 0 || nrows < 0) return VNTERR_BAD_ARGUMENT;
  if (!filename[0]) return VNTERR_NO_FILENAME;
  int st = 0;
  FILE *fp = io_open_compressed(env, filename, "rb", ".sol", 0, 1, &st);
  if (!fp) return st ? st : VNTERR_FAIL_OPEN_READ;
  // The arrays land in a local holder first. If reading or closing fails, its destructor frees
  // them and the caller's pointers stay null.
  rw_solarrays got;
  st = read_sol_stream(env, fp, ncols, nrows, colnames, rownames, &got.cstat, &got.rstat, &got.x, &got.slack, &got.dj,
                       &got.pi);
  // The file is closed whatever the read returned, but the status of closing counts only when the
  // read succeeded.
  if (int cst = io_close_compressed(filename, &fp); !st) st = cst;
  if (!st) {
    // The swap puts the caller's null into the holder, so its destructor has nothing of the
    // caller's to free.
    std::swap(*cstat, got.cstat);
    std::swap(*rstat, got.rstat);
    std::swap(*x, got.x);
    std::swap(*slack, got.slack);
    std::swap(*dj, got.dj);
    std::swap(*pi, got.pi);
  }
  return st;
}

int rw_read_sol_file(vntenv *env, const char *filename, int ncols, int nrows, const char *const *colnames,
                     const char *const *rownames, rw_solarrays *o) {
  return rw_read_sol_file(env, filename, ncols, nrows, colnames, rownames, &o->cstat, &o->rstat, &o->x, &o->slack,
                          &o->dj, &o->pi);
}

// ---- MIP starts ---------------------------------------------------------------------------

namespace {

struct mstreadstate {
  vntenv *env = nullptr;
  XML_Parser parser = nullptr;
  int status = 0;
  uint8_t cls[128];
  soltable cols;
  rw_mipstarts *out = nullptr;
  // Lets mst_variable detect a repeated column without a search through the start. The positions
  // index ind and val of the whole output, not of the current start.
  std::vector<int64_t> where;  // position of each column in the current start, -1 none
  int64_t warnings = 0;
  bool instart = false, invars = false;

  int64_t line() const { return int64_t(XML_GetCurrentLineNumber(parser)); }
  void record(int st) {
    if (st && !status) status = st;
  }
  template <class... A> void warn(const char *fmt, A... args) {
    if (warnings++ < kWarnCap) msg_print(env->warnch, fmt, args...);
  }
};

// Name and index follow the same precedence as in find_item. Unlike read_entry, an entry whose
// column is not found returns before its value is converted, so a faulty value there is not
// reported.
void mst_variable(mstreadstate *s, const XML_Char **atts) {
  const char *name = attribute(atts, "name");
  const char *index = attribute(atts, "index");
  const char *value = attribute(atts, "value");
  const int64_t line = s->line();
  int32_t j = -1;
  const bool byname = name && s->cols.names;
  if (byname) {
    j = rw_find_name_sorted(s->env, s->cols.names, name, s->cols.perm, s->cols.count);
    if (j < 0) {
      s->warn("Warning, line %lld: '%.255s' is not a variable.\n", (long long)line, name);
      return;
    }
  } else if (index) {
    int32_t v = 0;
    if (int st = rw_parse_int(s->env, index, s->cls, line, 1, &v)) {
      s->record(st);
      return;
    }
    if (v < 0 || v >= s->cols.count) {
      s->warn("Warning, line %lld: Variable index '%lld' out of range.\n", (long long)line, (long long)v);
      return;
    }
    j = v;
  } else {
    return;
  }
  // An entry without a value attribute is still stored, with RW_INFBOUND in place of the value.
  double x = RW_INFBOUND;
  if (value)
    if (int st = rw_parse_number(s->env, value, s->cls, line, &x)) {
      s->record(st);
      return;
    }
  rw_mipstarts *o = s->out;
  if (s->where[size_t(j)] >= 0) {
    if (byname)
      s->warn("Warning, line %lld: repeated entry for '%.255s'.\n", (long long)line, name);
    else
      s->warn("Warning, line %lld: repeated entry for variable index %lld.\n", (long long)line, (long long)j);
    // The value is replaced where it stands, so a start holds a column once. If column 7 was
    // stored at position 12, a repeat changes val[12] and neither ind nor val grows.
    o->val[size_t(s->where[size_t(j)])] = x;
    return;
  }
  s->where[size_t(j)] = int64_t(o->ind.size());
  o->ind.push_back(j);
  o->val.push_back(x);
}

void XMLCALL mst_start(void *arg, const XML_Char *el, const XML_Char **atts) {
  auto parser = static_cast<XML_Parser>(arg);
  auto *s = static_cast<mstreadstate *>(XML_GetUserData(parser));
  rw_mipstarts *o = s->out;
  // Inside a list other elements are skipped, so a header there cannot change the start's name or
  // levels.
  if (s->invars) {
    if (std::strcmp(el, "variable") == 0) mst_variable(s, atts);
    return;
  }
  if (!s->instart) {
    if (std::strcmp(el, "VANTOSolution") != 0) return;
    // A new start: the positions of the previous one's columns are reset.
    if (!o->beg.empty())
      for (size_t k = size_t(o->beg.back()); k < o->ind.size(); ++k) s->where[size_t(o->ind[k])] = -1;
    s->instart = true;
    // The four lists per start grow together and keep equal lengths. beg has no closing entry: a
    // start ends where the next begins, the last one at ind.size(). With beg {0, 3} and five
    // entries, the second start has positions 3 and 4, the ones reset when a third start opens.
    o->beg.push_back(int64_t(o->ind.size()));
    o->effort.push_back(0);
    o->level.push_back(1);
    o->names.emplace_back();
    return;
  }
  if (std::strcmp(el, "header") == 0) {
    // Assigning to the string copies the name, which the parser owns only during this call.
    if (const char *nm = attribute(atts, "solutionName")) o->names.back() = nm;
    if (const char *lev = attribute(atts, "writeLevel")) {
      // A level that fails to convert is recorded as an error, and the start keeps the default
      // pushed when it was opened.
      int32_t v = 1;
      if (int st = rw_parse_int(s->env, lev, s->cls, s->line(), 1, &v))
        s->record(st);
      else
        o->level.back() = v;
    }
    if (const char *lev = attribute(atts, "MIPStartEffortLevel")) {
      int32_t v = 0;
      if (int st = rw_parse_int(s->env, lev, s->cls, s->line(), 1, &v))
        s->record(st);
      else
        o->effort.back() = v;
    }
  } else if (std::strcmp(el, "variables") == 0) {
    s->invars = true;
  }
}

void XMLCALL mst_end(void *arg, const XML_Char *el) {
  auto *s = static_cast<mstreadstate *>(XML_GetUserData(static_cast<XML_Parser>(arg)));
  if (std::strcmp(el, "variables") == 0)
    s->invars = false;
  else if (std::strcmp(el, "VANTOSolution") == 0)
    s->instart = false;
}

}  // namespace

// Appends to out without clearing it, and after an error the starts read so far remain in it. The
// caller should therefore look at the status before using them.
int rw_read_mipstarts_file(vntenv *env, const char *filename, int ncols, const char *const *colnames,
                           rw_mipstarts *out) {
  if (!env_handle_ok(env)) return VNTERR_NO_ENVIRONMENT;
  if (!filename || !out) return VNTERR_NULL_POINTER;
  if (ncols < 0) return VNTERR_BAD_ARGUMENT;
  if (!filename[0]) return VNTERR_NO_FILENAME;
  int st = 0;
  FILE *fp = io_open_compressed(env, filename, "rb", ".mst", 0, 1, &st);
  if (!fp) return st ? st : VNTERR_FAIL_OPEN_READ;
  mstreadstate s;
  s.env = env;
  s.out = out;
  rw_char_class_init(s.cls);
  s.where.assign(size_t(ncols > 0 ? ncols : 1), -1);
  st = s.cols.create(ncols, colnames, env_clock(env));
  // From here on a failure is carried in st instead of returned, so that the file opened above is
  // closed on each path.
  if (!st) {
    s.parser = XML_ParserCreate(nullptr);
    if (!s.parser) st = VNTERR_NO_MEMORY;
  }
  if (!st) {
    XML_SetUserData(s.parser, &s);
    XML_SetElementHandler(s.parser, mst_start, mst_end);
    XML_UseParserAsHandlerArg(s.parser);
    st = parse_file(env, fp, s.parser);
    XML_ParserFree(s.parser);
    if (!st) st = s.status;
    if (s.warnings > kWarnCap)
      msg_print(env->warnch, "%lld warnings not printed.\n", (long long)(s.warnings - kWarnCap));
  }
  if (int cst = io_close_compressed(filename, &fp); !st) st = cst;
  env_charge(env, 4 * uint64_t(ncols) + uint64_t(out->ind.size()) + 1);
  return st;
}
