// MPS reader: free-field MPS files with the integer and SOS markers, the
// SOS, quadratic (QUADOBJ, QMATRIX, QCMATRIX) and INDICATORS sections, user
// cuts and lazy constraints.
//
// Fields are runs of non-blank characters; names never contain blanks.
// Every row keeps its index from the row sections until the end of the
// read: the objective row, free rows and rows that leave the linear model
// are dropped by one compaction at the end.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "base/env.h"
#include "base/io_textstream.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_nameset.h"
#include "files/rw_model.h"
#include "files/rw_read.h"
#include "files/rw_toolkit.h"

namespace {

// Turns an MPS file into a filemodel. mps_read_body walks the sections in file order over one
// mpsreader, which holds the current line, the name sets and the growing arrays; a section reader
// stops on the next section line, and that line stays current for the step that follows. Ordinary
// rows, user cuts and lazy constraints share one index space, and rowmap marks with -1 the rows
// that leave the linear model. rw_read_mps_file then moves such rows into their own stores,
// renumbers the rest, hands the arrays to the record and frees the record if a step fails.
struct qtriplet {
  int32_t i, j;
  double v;
};

// The whole state of one read. The sections run one after another on the same object, so what one
// leaves here (nord, objrow, rowmap, the column names) is a precondition of those after it.
struct mpsreader {
  vntenv *env = nullptr;
  textstream *ts = nullptr;
  char *line = nullptr;
  uint8_t cls[128];
  int64_t lineno = 0;
  uint64_t held_lines = 0;  // lines read and not yet charged (see next)
  int64_t truncs = 0;
  // Section loops end as soon as no data line is current, whatever the cause. After such a loop
  // this status tells a failed read from a real end of the section, so it has to be looked at
  // before the next section is judged.
  int readst = 0;  // status of the line reader
  int have = 0;    // a current line exists
  bool emptyfield = false;
  bool msgs = true;
  // Buffers reused by every line: pairs() fills f1/n1 and f2/n2, and the column reader keeps the
  // column name in f3. A text that must outlive the next line has to be copied.
  char f1[256], f2[256], f3[256], n1[256], n2[256];
  int cut1 = 0, cut2 = 0;

  // Head
  char modelname[256] = "", objname[256] = "", rhsname[256] = "", rngname[256] = "", bndname[256] = "",
       refrow[256] = "";
  int objsense = 1;

  // Rows
  rw_vec<char> rsense;
  nameset *rownames = nullptr;
  // Index bounds by section: ordinary rows are 0..nord-1, user cuts ucb..uce-1, lazy constraints
  // lzb..lze-1, and a missing section has equal bounds. With 5 rows, 2 cuts and 1 lazy constraint,
  // nord and ucb are 5, uce and lzb are 7 and lze is 8.
  int32_t nrows = 0, nord = 0, ucb = 0, uce = 0, lzb = 0, lze = 0, objrow = -1;
  rw_vec<double> rhs, range;
  rw_vec<int32_t> rowmap;  // -1 dropped, else kept (final index assigned at the end)
  int64_t nranged = 0;

  // Columns
  nameset *colnames = nullptr;
  int32_t ncols = 0;
  rw_vec<double> obj, lb, ub;
  rw_vec<char> ctype;
  // Begins of the columns in ind and val, with one closing entry: after a column of 2 entries and
  // one of 1 entry it holds 0, 2, 3.
  rw_vec<int64_t> beg;
  rw_vec<int32_t> ind;
  rw_vec<double> val;
  // Set while an integer or SOS marker group is open. They act when a column starts: inint decides
  // its type letter, insos makes it a member of the newest set.
  bool inint = false, insos = false;
  // Nonzero once a column name has come back after another column. It switches off the neighbour
  // shortcut for bound lines and switches on the final scan that reports the repeats.
  int64_t colrepeats = 0;

  // SOS
  rw_vec<char> sostype;
  rw_vec<int64_t> sosbeg;
  rw_vec<int32_t> sosind;
  rw_vec<double> soswt;
  nameset *sosnames = nullptr;

  // Quadratic objective (triplets of the last QUADOBJ or QMATRIX section)
  rw_vec<qtriplet> qobj;
  // Kept apart from the triplet count, because a section without entries must still give the model
  // a quadratic objective of zeros.
  bool hasqobj = false;
  qconstrstore *qcs = nullptr;
  // Runs parallel to the records of qcs: entry c is the row that mps_bind_qc_rows later folds into
  // constraint c.
  rw_vec<int32_t> qcrow;  // row of each quadratic constraint

  // Indicators
  rw_vec<int32_t> indcol, indkind;
  // While this is zero, indcol may have no entries at all, so it is tested before indcol is read.
  int64_t nind = 0;

  // Runs on success and failure alike. A name set or store that has passed to the result must have
  // its pointer set to null before this, or it would be freed under the result.
  ~mpsreader() {
    mem_free(&line);
    util_names_free(&rownames);
    util_names_free(&colnames);
    util_names_free(&sosnames);
    qcp_free_store(&qcs);
    for (auto *v : {&rhs, &range, &obj, &lb, &ub, &val, &soswt}) v->clear();
    rsense.clear();
    ctype.clear();
    sostype.clear();
    for (auto *v : {&rowmap, &ind, &sosind, &qcrow, &indcol, &indkind}) v->clear();
    beg.clear();
    sosbeg.clear();
    qobj.clear();
  }

  vntchannel *wch() const { return env->warnch; }
  long long ln() const { return static_cast<long long>(lineno); }

  void next() {
    have = rw_read_data_line(env, ts, line, cls, &lineno, &readst, &held_lines);
    // Leaves an empty text when the input has ended, so code that still looks at the line does not
    // see the previous one.
    if (!have) line[0] = '\0';
  }
  // A line that starts with a blank is data; a section line starts in its first column. This is
  // the test that ends every section loop.
  bool isdata() const { return have && rw_is_white(static_cast<unsigned char>(line[0])); }
  // False on data lines, so a column or row that happens to be called RHS or BOUNDS does not end a
  // section.
  bool at(const char *kw) const { return have && !isdata() && util_match_keyword(kw, line); }
  // The read status when a section ended without an error of its own.
  int endst() const { return readst; }

  const char *name(const char *p, char *dst) { return rw_read_name_token(env, p, dst, lineno, &truncs); }
  const char *number(const char *p, char *dst, int *cut) {
    return rw_read_number_token(env, p, dst, lineno, &truncs, cut);
  }
  // Converts a numeric field; an empty field reads as zero and is noted.
  int conv(const char *tok, int cut, double *v, bool noteempty = true) {
    // A number that was cut to fit its buffer is an error and not a warning, since the lost
    // characters could change the value.
    if (cut) return rw_print_error(env, VNTERR_BAD_NUMBER, ln(), tok);
    // Callers that pass noteempty as false accept a missing number in some cases; the bounds
    // reader sets the flag itself once it knows that the bound type needs a value.
    if (!*tok && noteempty) emptyfield = true;
    return rw_parse_number(env, tok, cls, lineno, v);
  }
  // Reads one or two (row, number) pairs from p into f1/n1 and f2/n2.
  int pairs(const char *p) {
    p = name(p, f1);
    p = number(p, n1, &cut1);
    // Cleared before the second pair is looked for: the two-letter marker form copies f2 without
    // asking how many pairs were found, and would otherwise pick up the line before.
    f2[0] = n2[0] = '\0';
    cut2 = 0;
    const char *q = p;
    while (*q && rw_is_white(static_cast<unsigned char>(*q))) q++;
    if (!*q) return 1;
    p = name(q, f2);
    number(p, n2, &cut2);
    return 2;
  }
  int32_t findrow(const char *nm) const { return util_names_find(rownames, nm); }
};

// Equal names.  Most names that differ differ in their first byte, and the
// ones compared here are short: no library call for them.
inline bool mps_same(const char *a, const char *b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

// Announces a section line that is out of place between NAME and ROWS.
void mps_out_of_order(mpsreader &r) {
  // Cuts the text at the line end so that the warning stays on one line.
  std::string_view sv(r.line);
  size_t e = sv.find_first_of("\r\n");
  msg_print(r.wch(), "Warning, line %lld:  %.*s section illegal or out of order.\n", r.ln(),
            int(e == std::string_view::npos ? sv.size() : e), r.line);
}

// Reads lines until one of the section lines `stop` (a null-terminated list).
void mps_skip_to(mpsreader &r, const char *const *stop) {
  for (;;) {
    // Reads before it tests, so the line that is current at the call is left behind. A caller
    // whose current line may already be the wanted section has to check that first, as the OBJNAME
    // step does.
    r.next();
    if (!r.have) return;
    // Data lines of a section that is being passed over are dropped silently; the warning for its
    // section line covers them.
    if (r.isdata()) continue;
    for (const char *const *s = stop; *s; s++)
      if (r.at(*s)) return;
    mps_out_of_order(r);
  }
}

// Handles NAME and the optional sections before ROWS. The stop lists get shorter with each section
// taken, so a second OBJSENSE, or one that comes after OBJNAME, is announced as out of order and
// skipped. Whether the line left current is really ROWS is checked by mps_read_body.
int mps_read_head(mpsreader &r) {
  r.next();
  if (!r.have || !util_match_keyword("NAME", r.line)) {
    if (r.readst) return r.readst;
    return rw_print_error(r.env, VNTERR_NO_NAME_SECTION, r.ln());
  }
  // Five bytes are "NAME" and one separator; a line no longer than that leaves the model name as
  // it was set up.
  if (std::strlen(r.line) > 5) r.name(r.line + 5, r.modelname);
  static const char *const s_all[] = {"OBJSENSE", "OBJNAME", "REFROW", "ROWS", nullptr};
  static const char *const s_obj[] = {"OBJNAME", "REFROW", "ROWS", nullptr};
  static const char *const s_ref[] = {"REFROW", "ROWS", nullptr};
  mps_skip_to(r, s_all);
  if (r.readst) return r.readst;
  bool sensegiven = false;
  if (r.at("OBJSENSE")) {
    // The sense may stand on the section line itself ("OBJSENSE MAX") or
    // on the data line that follows.
    const char *rest = r.line + 8;
    while (*rest && rw_is_white(static_cast<unsigned char>(*rest))) rest++;
    bool sameline = *rest != '\0';
    if (!sameline) r.next();
    // If a bare OBJSENSE is followed directly by another section line, no sense is taken: that
    // line stays current, minimise remains in force and the default message is printed below.
    if (sameline || r.isdata()) {
      const char *p = sameline ? rest : r.line;
      while (*p && rw_is_white(static_cast<unsigned char>(*p))) p++;
      if (util_match_keyword("MAX", p)) {
        r.objsense = -1;
        if (r.msgs) msg_print(r.env->resch, "Specified objective sense: MAXIMIZE\n");
      } else if (util_match_keyword("MIN", p)) {
        r.objsense = 1;
        if (r.msgs) msg_print(r.env->resch, "Specified objective sense: MINIMIZE\n");
      } else {
        std::string_view sv(p);
        size_t e = sv.find_first_of("\r\n");
        std::string word(sv.substr(0, e));
        return rw_print_error(r.env, VNTERR_BAD_OBJ_SENSE, r.ln(), word.c_str());
      }
      sensegiven = true;
      mps_skip_to(r, s_obj);
    }
  }
  if (!sensegiven && r.msgs) msg_print(r.env->resch, "Selected objective sense:  MINIMIZE\n");
  if (r.readst) return r.readst;
  if (r.at("OBJNAME")) {
    r.next();
    if (r.isdata()) r.name(r.line, r.objname);
    // An OBJNAME section without a data line has already moved on to the next section line.
    // Skipping from there would read past it.
    if (r.have && !r.isdata() && (r.at("REFROW") || r.at("ROWS"))) {
      // the section line stays current
    } else {
      mps_skip_to(r, s_ref);
    }
  }
  if (r.readst) return r.readst;
  if (r.at("REFROW")) {
    r.next();
    if (r.isdata()) {
      r.name(r.line, r.refrow);
      // Takes exactly one data line; mps_read_body then insists that the line after it is ROWS.
      r.next();
    }
  }
  return r.readst;
}

// Reads the data lines of a row section (ROWS, USERCUTS, LAZYCONS).
int mps_read_rows(mpsreader &r, bool cuts) {
  // Appends to the same name set and sense array for each of the three row sections, so a row's
  // index is its position over all of them. mps_read_body gets the section bounds by noting nrows
  // before and after each call.
  for (r.next(); r.isdata(); r.next()) {
    char sense = 0;
    const char *rest = nullptr;
    if (!rw_read_row_sense(r.line + 1, r.cls, &sense, &rest)) return rw_print_error(r.env, VNTERR_NO_ROW_SENSE, r.ln());
    // A user cut or lazy constraint has to restrict something, so a free row is refused here. The
    // search for an objective can therefore stop at nord.
    if (cuts && sense == 'N') return rw_print_error(r.env, VNTERR_BAD_LAZY_UCUT, r.ln());
    r.name(rest, r.f1);
    if (!r.f1[0]) return rw_print_error(r.env, VNTERR_NO_ROW_NAME, r.ln());
    const char *one[1] = {r.f1};
    int st = util_names_add(r.rownames, 1, one, env_clock(r.env));
    if (!st) st = r.rsense.push(sense);
    if (st) return st;
    r.nrows++;
  }
  return r.endst();
}

// Must run after all row sections, because it checks the names of all rows and sizes rowmap, rhs
// and range for them, and before COLUMNS, whose entries are compared with objname and stored by
// row index.
int mps_choose_objective(mpsreader &r) {
  if (r.objname[0]) {
    int32_t i = r.findrow(r.objname);
    // The named objective has to exist and be a free row. If not, a warning is given, the name is
    // dropped and the first free row is taken as if none had been asked for.
    if (i >= 0 && r.rsense.p[i] == 'N')
      r.objrow = i;
    else {
      msg_print(r.wch(), "Warning:  Specified objective '%.255s' not found.\n", r.objname);
      r.objname[0] = '\0';
    }
  }
  if (r.objrow < 0) {
    for (int32_t i = 0; i < r.nord && r.objrow < 0; i++)
      if (r.rsense.p[i] == 'N') r.objrow = i;
    if (r.objrow < 0) return rw_print_error(r.env, VNTERR_NO_OBJECTIVE, r.ln());
    std::snprintf(r.objname, sizeof r.objname, "%s", util_names_get(r.rownames, r.objrow));
  }
  // Repeated row names: every occurrence after the first.
  int64_t repeats = 0;
  for (int32_t i = 0; i < r.nrows; i++) {
    const char *nm = util_names_get(r.rownames, i);
    bool earlier = false;
    int32_t f = r.findrow(nm);
    // The look-up gives one index per name, so a row whose own name leads to a different index is
    // a repeat.
    if (f != i) earlier = true;
    if (earlier) {
      // Prints the first 20 and counts the rest: 23 repeats give 20 messages and a closing line
      // for the other 3.
      if (++repeats <= 20) rw_print_error(r.env, VNTERR_ROW_REPEATS, nm);
    }
  }
  env_charge(r.env, uint64_t(r.nrows));
  if (repeats > 20) rw_print_error(r.env, VNTERR_ROW_REPEAT_PRINT, static_cast<long long>(repeats - 20));
  // The code goes back negated, as it does for repeated columns and repeated entries, where the
  // messages have also been printed by then.
  if (repeats) return -VNTERR_ROW_REPEATS;
  int64_t freerows = 0;
  int st = r.rowmap.resize(r.nrows, 0);
  if (!st) st = r.rhs.resize(r.nrows, 0.0);
  if (!st) st = r.range.resize(r.nrows, 0.0);
  if (st) return st;
  for (int32_t i = 0; i < r.nrows; i++) {
    if (r.rsense.p[i] == 'N') {
      // Every free row is dropped from the linear model, the objective row included; only the
      // others count as deleted in the message.
      r.rowmap.p[i] = -1;
      if (i != r.objrow) freerows++;
    }
  }
  if (r.msgs) {
    msg_print(r.env->resch, "Selected objective  name:  %.255s", r.objname);
    if (freerows == 0)
      msg_print(r.env->resch, "\n");
    else if (freerows == 1)
      msg_print(r.env->resch, "  [1 free row deleted]\n");
    else
      msg_print(r.env->resch, "  [%lld free rows deleted]\n", static_cast<long long>(freerows));
  }
  // The limit applies to what is left after the objective and the other free rows; user cuts and
  // lazy constraints still count.
  if (r.nrows - 1 - freerows > 2100000000) return VNTERR_TOO_MANY_ROWS;
  return 0;
}

// Starts a new SOS set named nm of type t ('1' or '2').
int mps_new_sos(mpsreader &r, const char *nm, char t) {
  const char *one[1] = {nm};
  // An empty name is added as a null list and then replaced by a placeholder of '$' characters,
  // the mark by which mps_finish_sos finds the sets to be named.
  int st = util_names_add(r.sosnames, 1, nm[0] ? one : nullptr, nullptr);
  if (!st && !nm[0]) {
    const char *ph[1] = {"$$$$$$$$$$$"};
    int32_t pos = util_names_count(r.sosnames) - 1;
    st = util_names_change(r.sosnames, 1, &pos, ph);
  }
  if (!st) st = r.sostype.push(t);
  // A set begins at the current number of members. Its end is the begin of the next set, and the
  // last set has no end until mps_finish_sos adds the closing entry.
  if (!st) st = r.sosbeg.push(r.sosind.n);
  return st;
}

int mps_read_columns(mpsreader &r) {
  if (!r.at("COLUMNS")) return r.readst ? r.readst : rw_print_error(r.env, VNTERR_NO_COLUMNS_SECTION, r.ln());
  // This first begin and the one pushed for each new column keep beg one entry longer than the
  // number of columns.
  int st = r.beg.push(0);
  if (st) return st;
  for (r.next(); r.isdata(); r.next()) {
    const char *p = r.name(r.line + 1, r.f3);
    int np = r.pairs(p);
    char sostype[3] = "";
    if (r.f3[0] == 'S' && r.f3[1] && !r.f3[2] && std::strncmp(r.n1, "'MARKER'", 8) == 0) {
      // Two-letter SOS form: "S1 SOS name 'MARKER' 'SOSORG'".
      std::memcpy(sostype, r.f3, 3);
      // Shifts the fields one place to the left, so the line looks like the ordinary marker form:
      // S1 s7 'MARKER' 'SOSORG' becomes the name s7 with 'MARKER' and 'SOSORG', and sostype keeps
      // the S1.
      std::memcpy(r.f3, r.f1, sizeof r.f1);
      std::memcpy(r.f1, "'MARKER'", 9);
      std::memcpy(r.n1, r.f2, sizeof r.f2);
      np = 1;
    }
    // All lines of a column stand together, so comparing with the newest column is enough. The
    // test comes before the marker test: a line that repeats that column's name is read as
    // entries, whatever its second field says.
    bool cont = r.ncols > 0 && mps_same(r.f3, util_names_get(r.colnames, r.ncols - 1));
    if (!cont && std::strncmp(r.f1, "'MARKER'", 8) == 0) {
      if (std::strncmp(r.n1, "'INTORG'", 8) == 0) {
        // Groups do not nest: a second start marker or an end marker without a start is an error.
        // The same rule holds for the SOS markers.
        if (r.inint) return rw_print_error(r.env, VNTERR_EXTRA_INTORG, r.ln());
        r.inint = true;
      } else if (std::strncmp(r.n1, "'INTEND'", 8) == 0) {
        if (!r.inint) return rw_print_error(r.env, VNTERR_EXTRA_INTEND, r.ln());
        r.inint = false;
      } else if (std::strncmp(r.n1, "'SOSORG'", 8) == 0) {
        if (r.insos) return rw_print_error(r.env, VNTERR_EXTRA_SOSORG, r.ln());
        // The ordinary marker form carries no type, so its sets are of type 1; only the two-letter
        // form can ask for type 2.
        char t = '1';
        if (sostype[0]) {
          if (sostype[1] != '1' && sostype[1] != '2')
            return rw_print_error(r.env, VNTERR_BAD_SOS_TYPE, r.ln(), 'S', sostype[1]);
          t = sostype[1];
        }
        if ((st = mps_new_sos(r, r.f3, t))) return st;
        r.insos = true;
      } else if (std::strncmp(r.n1, "'SOSEND'", 8) == 0) {
        if (!r.insos) return rw_print_error(r.env, VNTERR_EXTRA_SOSEND, r.ln());
        r.insos = false;
      } else {
        msg_print(r.wch(), "Line %lld:  Unidentified MARKER found. Ignored.\n", r.ln());
      }
      continue;
    }
    if (!cont) {
      if (r.ncols >= 2100000000) return VNTERR_TOO_MANY_COLS;
      // Only counted here. The line still opens a new column, and the repeats are reported by name
      // in rw_read_mps_file when everything has been read.
      if (util_names_find(r.colnames, r.f3) >= 0) r.colrepeats++;
      const char *one[1] = {r.f3};
      st = util_names_add(r.colnames, 1, one, nullptr);
      if (!st) st = r.obj.push(0.0);
      if (!st) st = r.lb.push(0.0);
      if (!st) st = r.ub.push(RW_INFBOUND);
      // An integer column starts as 'B'. The bounds step gives it the upper bound 1 or turns it
      // into 'I' when its bound lines say otherwise.
      if (!st) st = r.ctype.push(r.inint ? 'B' : 'C');
      if (!st) st = r.beg.push(r.ind.n);
      if (!st && r.insos) st = r.sosind.push(r.ncols);
      // Members and weights grow together. The zero stays until an entry in the reference row, or
      // the numbering after the loop, replaces it.
      if (!st && r.insos) st = r.soswt.push(0.0);
      if (st) return st;
      r.ncols++;
    }
    int32_t j = r.ncols - 1;
    for (int k = 0; k < np; k++) {
      const char *rf = k == 0 ? r.f1 : r.f2;
      const char *nf = k == 0 ? r.n1 : r.n2;
      // A field that starts with '$' opens a comment, so it and the rest of the line are ignored.
      if (rf[0] == '$') break;
      double v = 0;
      if ((st = r.conv(nf, k == 0 ? r.cut1 : r.cut2, &v))) return st;
      // Objective coefficients go to a dense array and not into the matrix, so the objective row
      // has no matrix entries that would have to be removed later.
      if (mps_same(rf, r.objname)) {
        r.obj.p[j] = v;
        continue;
      }
      int32_t i = r.findrow(rf);
      if (i < 0) return rw_report_line_error(r.env, VNTERR_ROW_UNKNOWN, rf, r.lineno);
      if ((st = r.ind.push(i)) || (st = r.val.push(v))) return st;
      // Moves the closing begin along with every entry, so beg is valid at any moment and the next
      // column starts from the right place.
      r.beg.p[j + 1] = r.ind.n;
      if (r.insos && r.refrow[0] && mps_same(rf, r.refrow)) r.soswt.p[r.soswt.n - 1] = v;
    }
  }
  if (r.readst) return r.readst;
  // Without a reference row the members of each set are weighted 1, 2, 3 in file order. The end of
  // the last set is taken from the member count, because sosbeg has no closing entry yet.
  if (r.sostype.n > 0 && !r.refrow[0]) {
    for (int64_t s = 0; s < r.sostype.n; s++) {
      int64_t e = s + 1 < r.sostype.n ? r.sosbeg.p[s + 1] : r.sosind.n;
      for (int64_t k = r.sosbeg.p[s]; k < e; k++) r.soswt.p[k] = double(k - r.sosbeg.p[s] + 1);
    }
  }
  return util_names_build_index(r.colnames);
}

// Reads the set name of a vector section's data line (RHS, RANGES).
const char *mps_setname(mpsreader &r, char *dst) { return r.name(r.line + 1, dst); }

// The data lines of a vector section (RHS, RANGES): only the first set is
// used, a later set of the first set's name is an error.  `entry` gets the
// set number, set name, row, row field and value of each pair and returns
// 0 to go on, MPS_SKIP_LINE to skip the rest of the line, or an error.
constexpr int MPS_SKIP_LINE = 1;

template <class Entry>
int mps_read_vector_lines(mpsreader &r, const char *section, const char *label, char *first, Entry entry) {
  int64_t set = -1;
  char cur[256] = "";
  int st = 0;
  for (r.next(); r.isdata(); r.next()) {
    char sname[256];
    const char *p = mps_setname(r, sname);
    // The first data line opens set 0 whatever its name is. After that a set changes when the name
    // differs from the line before, so the lines of one set must stand together: A, B, A fails at
    // the third line as a repeat of the first set.
    if (set < 0 || !mps_same(sname, cur)) {
      set++;
      std::memcpy(cur, sname, sizeof cur);
      if (set == 0) {
        std::memcpy(first, sname, sizeof sname);
        if (r.msgs) msg_print(r.env->resch, "Selected %-10s name:  %.255s\n", label, sname);
      } else if (std::strcmp(sname, first) == 0) {
        return rw_print_error(r.env, VNTERR_RIM_REPEATS, r.ln(), section, sname);
      }
    }
    int np = r.pairs(p);
    for (int k = 0; k < np; k++) {
      const char *rf = k == 0 ? r.f1 : r.f2;
      const char *nf = k == 0 ? r.n1 : r.n2;
      if (rf[0] == '$') break;
      double v = 0;
      // Lines of later sets go through the same number and row checks, so a bad number or an
      // unknown row there still ends the read although the value is not used.
      if ((st = r.conv(nf, k == 0 ? r.cut1 : r.cut2, &v))) return st;
      int32_t i = r.findrow(rf);
      if (i < 0) return rw_report_line_error(r.env, VNTERR_ROW_UNKNOWN, rf, r.lineno);
      st = entry(set, sname, i, rf, v);
      if (st == MPS_SKIP_LINE) break;
      if (st) return st;
    }
  }
  return 0;
}

int mps_read_rhs(mpsreader &r) {
  // A missing RHS section gives only a warning. The line stays current for the next steps, and the
  // right-hand sides keep the zeros given by mps_choose_objective.
  if (!r.at("RHS")) {
    msg_print(r.wch(), "Warning, line %lld:  %s section missing or ", r.ln(), "RHS");
    msg_print(r.wch(), "out of order.\n");
    return 0;
  }
  int64_t objwarn = 0;
  int st = mps_read_vector_lines(r, "RHS", "RHS", r.rhsname,
                                 [&](int64_t set, const char *, int32_t i, const char *, double v) {
                                   if (i == r.objrow) {
                                     // The system keeps no objective constant: the value is dropped.
                                     if (objwarn++ < 20)
                                       msg_print(r.wch(),
                                                 "Warning, line %lld:  OBJ coefficient in %s section ignored.\n",
                                                 r.ln(), "RHS");
                                   } else if (set == 0) {
                                     r.rhs.p[i] = v;
                                   }
                                   return 0;
                                 });
  if (st) return st;
  if (objwarn > 20) msg_print(r.wch(), "%lld OBJ warnings not printed.\n", static_cast<long long>(objwarn - 20));
  return r.endst();
}

// Tells whether RANGES or BOUNDS may be taken as absent: the current line must be a section that
// can follow. The end of input passes as well, because mps_read_body reports the missing ENDATA
// itself.
bool mps_after_rim(const mpsreader &r, bool bounds_ok) {
  static const char *const kws[] = {"QMATRIX", "QCMATRIX", "QUADOBJ", "SOS", "INDICATORS", "ENDATA"};
  if (!r.have) return true;
  if (bounds_ok && r.at("BOUNDS")) return true;
  for (const char *k : kws)
    if (r.at(k)) return true;
  return false;
}

int mps_read_ranges(mpsreader &r) {
  if (!r.at("RANGES")) {
    if (mps_after_rim(r, true)) return 0;
    return rw_print_error(r.env, VNTERR_BAD_SECTION_BOUNDS, r.ln());
  }
  int st = mps_read_vector_lines(
      r, "RANGES", "range", r.rngname, [&](int64_t set, const char *sname, int32_t i, const char *rf, double v) {
        if (i == r.objrow) {
          msg_print(r.wch(), "Warning:  Objective coefficient in %s section ignored.\n", "RANGES");
          return 0;
        }
        if (set > 0) return 0;
        char &s = r.rsense.p[i];
        if (s == 'N') {
          msg_print(r.wch(), "Warning:  %s '%.255s' value for free row '%.255s' ignored.\n", "RANGES", sname, rf);
          return MPS_SKIP_LINE;
        }
        // The sense 'R' set below doubles as the mark that a row already has its range, so a
        // second value for the row is caught here.
        if (s == 'R') return rw_print_error(r.env, VNTERR_RIM_ROW_REPEATS, "RANGES", r.rngname, rf);
        // The sign is chosen so that rhs and rhs + range are the two ends of the row. With
        // right-hand side 10, range 4 gives -4 and 6..10 on an 'L' row, 4 and 10..14 on a 'G' row;
        // an 'E' row keeps the sign, so -3 gives 7..10.
        r.range.p[i] = s == 'G' ? std::fabs(v) : s == 'L' ? -std::fabs(v) : v;
        s = 'R';
        r.nranged++;
        return 0;
      });
  if (st) return st;
  return r.endst();
}

int mps_read_bounds(mpsreader &r) {
  // Done before the section is looked for, so that integer columns are limited to 0..1 in a file
  // without bounds too.
  for (int32_t j = 0; j < r.ncols; j++)
    if (r.ctype.p[j] == 'B') r.ub.p[j] = 1.0;
  if (!r.at("BOUNDS")) {
    if (mps_after_rim(r, false)) return 0;
    return rw_print_error(r.env, VNTERR_BAD_SECTION_QMATRIX, r.ln());
  }
  // Every set is read into these arrays and not into lb and ub, so later sets can be checked and
  // warned about without touching the model. Bit 1 of flag says that a lower bound was given, bit
  // 2 an upper bound.
  rw_vec<double> lo, up;
  rw_vec<char> flag;
  struct guard {
    rw_vec<double> &a, &b;
    rw_vec<char> &c;
    ~guard() {
      a.clear();
      b.clear();
      c.clear();
    }
  } g{lo, up, flag};
  int st = 0;
  if ((st = lo.resize(r.ncols, 0.0)) || (st = up.resize(r.ncols, RW_INFBOUND)) || (st = flag.resize(r.ncols, 0)))
    return st;
  int64_t set = -1;
  char cur[256] = "";
  int64_t intwarn = 0;
  int32_t lastj = -1;  // column of the last bound line
  auto finish_set = [&](const char *sname) {
    int64_t nfree = 0, nminus = 0, nfixed = 0, nsc = 0;
    vntchannel *w = r.wch();
    for (int32_t j = 0; j < r.ncols; j++) {
      const char *cn = util_names_get(r.colnames, j);
      // Warns when only the lower bound was made infinite. A column declared FR has both flag bits
      // set and is free on purpose, so it gets no message.
      if (lo.p[j] <= -RW_INFBOUND && !(flag.p[j] & 2)) {
        if (++nfree <= 20) msg_print(w, "Warning:  Column '%s' in bound '%s' is Free.\n", cn, sname);
      } else if (!(flag.p[j] & 1)) {
        if (up.p[j] < 0) {
          // A negative upper bound without a lower one would cross the default lower bound 0: UP
          // -5 therefore gives minus infinity to -5. An upper bound of exactly 0 is kept and fixes
          // the column at 0.
          lo.p[j] = -RW_INFBOUND;
          if (++nminus <= 20) {
            msg_print(w, "Warning:  Lower bound on column '%s' in bound '%s'\n", cn, sname);
            msg_print(w, "          changed to minus infinity.\n");
          }
        } else if (up.p[j] == 0.0) {
          if (++nfixed <= 20) msg_print(w, "Warning:  Column '%s' in bound '%s' is Fixed.\n", cn, sname);
        }
      }
    }
    if (nfree > 20) msg_print(w, "%lld Column-free warnings not printed.\n", static_cast<long long>(nfree - 20));
    if (nminus > 20) msg_print(w, "%lld Minus-infinity warnings not printed.\n", static_cast<long long>(nminus - 20));
    if (nfixed > 20) msg_print(w, "%lld Column-fixed warnings not printed.\n", static_cast<long long>(nfixed - 20));
    for (int32_t j = 0; j < r.ncols; j++) {
      // A semi-continuous column without a lower bound gets 1.0, unless its upper bound is zero
      // within 1e-10, where 1.0 would lie above it.
      if (r.ctype.p[j] == 'S' && !(flag.p[j] & 1) && std::fabs(up.p[j]) > 1e-10) {
        lo.p[j] = 1.0;
        if (++nsc <= 20)
          msg_print(w,
                    "Warning:  Lower bound of 1.0 assumed for semi-continuous column \n          '%s' in bound '%s'\n",
                    util_names_get(r.colnames, j), sname);
      }
    }
    if (nsc > 20) msg_print(w, "%lld semi-continuous bound warnings not printed.\n", static_cast<long long>(nsc - 20));
    // The warnings above are given for every set, but only the first one goes on to the model and
    // may change column types.
    if (set != 0) return;
    // A model without columns has no bound arrays (null) to copy.
    if (r.ncols > 0) {
      std::memcpy(r.lb.p, lo.p, size_t(r.ncols) * sizeof(double));
      std::memcpy(r.ub.p, up.p, size_t(r.ncols) * sizeof(double));
    }
    for (int32_t j = 0; j < r.ncols; j++) {
      char &t = r.ctype.p[j];
      if (t != 'I' && t != 'B' && t != 'N') continue;
      auto nonint = [&](double v) {
        // The small shift before floor() makes a value just below an integer count as that
        // integer: 2.99999999999 leaves about -1e-11 and passes, while 2.5 leaves 0.5 and is
        // reported.
        double f = v - std::floor(v + 1e-10);
        if (f > 1e-10 && f < 0.9999999999 && ++intwarn <= 20)
          msg_print(w, "Warning:  Non-integral bound value %g for integer column '%.255s'.\n", v,
                    util_names_get(r.colnames, j));
      };
      if (flag.p[j] & 2) {
        nonint(r.ub.p[j]);
        // For a column from the integer markers, UP 5 gives 'I' with 0..5 and UP 1 leaves it 'B'.
        // A semi-continuous integer ('N') keeps its letter whatever the bounds are.
        if (t != 'N') {
          if (std::fabs(r.ub.p[j] - 1.0) > 1e-10)
            t = 'I';
          else if (r.lb.p[j] == 0.0)
            t = 'B';
        }
      }
      if (flag.p[j] & 1) {
        nonint(r.lb.p[j]);
        // A lower bound alone also ends the binary default: LO 0 leaves the upper bound infinite,
        // so the column becomes 'I' with 0 to infinity.
        if (t != 'N' && (r.lb.p[j] != 0.0 || std::fabs(r.ub.p[j] - 1.0) > 1e-10)) t = 'I';
      }
      // The copy above has overwritten the 1.0 set at the start of this function, so columns that
      // are still binary get it back.
      if (t == 'B') r.ub.p[j] = 1.0;
    }
  };
  r.next();
  char type[3] = "", sname[256] = "";
  const char *p = nullptr;
  // Reads type and set name of the current line and leaves p at the column field. It runs ahead of
  // the loop body, because the set name decides whether the line still belongs to the set being
  // read.
  auto readhead = [&]() {
    p = rw_read_code_token(r.env, r.line + 1, type, r.lineno, &r.truncs);
    p = r.name(p, sname);
  };
  if (r.isdata()) readhead();
  // Each pass reads one set from start to end, beginning with default bounds and cleared flags.
  while (r.isdata()) {
    set++;
    std::memcpy(cur, sname, sizeof cur);
    for (int32_t j = 0; j < r.ncols; j++) {
      lo.p[j] = 0.0;
      up.p[j] = RW_INFBOUND;
      flag.p[j] = 0;
    }
    if (set == 0) {
      std::memcpy(r.bndname, sname, sizeof sname);
      if (r.msgs) msg_print(r.env->resch, "Selected %-10s name:  %.255s\n", "bound", sname);
    } else if (std::strcmp(sname, r.bndname) == 0) {
      return rw_print_error(r.env, VNTERR_RIM_REPEATS, r.ln(), "BOUNDS", sname);
    }
    while (r.isdata()) {
      char col[256], num[256];
      int cut = 0;
      const char *q = r.name(p, col);
      r.number(q, num, &cut);
      if (col[0] != '$') {
        double v = 0;
        // Converted before the type is known, so an unreadable number is an error even for types
        // that ignore it. An empty one is noted further down, only for types that use it.
        if ((st = r.conv(num, cut, &v, false))) return st;
        if (!type[0]) return rw_print_error(r.env, VNTERR_NO_BOUND_TYPE, r.ln());
        // Bound lines mostly name the column of the line before or the one
        // after it: those two are compared before the name's look-up (with
        // unique names the answer is the look-up's).
        int32_t j = -1;
        if (!r.colrepeats && lastj >= 0) {
          if (mps_same(col, util_names_get(r.colnames, lastj)))
            j = lastj;
          else if (lastj + 1 < r.ncols && mps_same(col, util_names_get(r.colnames, lastj + 1)))
            j = lastj + 1;
        }
        if (j < 0) j = util_names_find(r.colnames, col);
        if (j < 0) return rw_report_line_error(r.env, VNTERR_COL_UNKNOWN, col, r.lineno);
        lastj = j;
        char t0 = char(std::toupper(static_cast<unsigned char>(type[0])));
        char t1 = char(std::toupper(static_cast<unsigned char>(type[1])));
        char &f = flag.p[j];
        char &ct = r.ctype.p[j];
        // Column types have no copy per set, so only the first set may change them.
        bool first = set == 0;
        bool usesnum = true;
        auto code = [&](const char *c) { return t0 == c[0] && t1 == c[1]; };
        if (code("UP") || code("UI") || code("SC")) {
          // Each end of a column may be given once per set, whichever types are used: UP followed
          // by PL or SC is refused like UP followed by UP.
          if (f & 2) return rw_report_line_error(r.env, VNTERR_UP_BOUND_REPEATS, nullptr, r.lineno);
          up.p[j] = v;
          f |= 2;
          if (first && code("UI")) ct = 'I';
          if (first && code("SC")) ct = (ct == 'I' || ct == 'B') ? 'N' : 'S';
        } else if (code("LO") || code("LI")) {
          if (f & 1) return rw_report_line_error(r.env, VNTERR_LO_BOUND_REPEATS, nullptr, r.lineno);
          lo.p[j] = v;
          f |= 1;
          // SC marks the upper bound and LI the lower one, so both may name the same column. For a
          // continuous column the pair gives 'N' in either order.
          if (first && code("LI")) ct = ct == 'S' ? 'N' : 'I';
        } else if (code("FX")) {
          // FX, FR and BV set both ends, so they accept no earlier bound on the column, and the
          // flag value 3 blocks later ones.
          if (f) return rw_report_line_error(r.env, VNTERR_EXTRA_FX_BOUND, nullptr, r.lineno);
          lo.p[j] = up.p[j] = v;
          f = 3;
        } else if (code("FR")) {
          if (f) return rw_report_line_error(r.env, VNTERR_EXTRA_FR_BOUND, nullptr, r.lineno);
          lo.p[j] = -RW_INFBOUND;
          up.p[j] = RW_INFBOUND;
          f = 3;
          usesnum = false;
        } else if (code("MI")) {
          if (f & 1) return rw_report_line_error(r.env, VNTERR_LO_BOUND_REPEATS, nullptr, r.lineno);
          lo.p[j] = -RW_INFBOUND;
          f |= 1;
          usesnum = false;
        } else if (code("PL")) {
          if (f & 2) return rw_report_line_error(r.env, VNTERR_UP_BOUND_REPEATS, nullptr, r.lineno);
          up.p[j] = RW_INFBOUND;
          f |= 2;
          usesnum = false;
        } else if (code("BV")) {
          if (f) return rw_report_line_error(r.env, VNTERR_EXTRA_BV_BOUND, nullptr, r.lineno);
          lo.p[j] = 0.0;
          up.p[j] = 1.0;
          f = 3;
          usesnum = false;
          if (first) ct = 'B';
        } else {
          char up2[3] = {t0, t1, 0};
          return rw_print_error(r.env, VNTERR_BAD_BOUND_TYPE, r.ln(), up2);
        }
        // Types such as FR, MI and BV have no use for a number, so a missing one is normal there
        // and raises no warning.
        if (usesnum && !num[0]) r.emptyfield = true;
        // Values beyond the infinity of bounds are infinite.
        if (lo.p[j] <= -RW_INFBOUND) lo.p[j] = -RW_INFBOUND;
        if (up.p[j] >= RW_INFBOUND) up.p[j] = RW_INFBOUND;
      }
      r.next();
      if (!r.isdata()) break;
      readhead();
      // The head of the line that opens the next set has been read at this point, so the outer
      // loop goes on with type, sname and p and must not read them again.
      if (!mps_same(sname, cur)) break;
    }
    finish_set(cur);
  }
  if (r.readst) return r.readst;
  if (set > 0) msg_print(r.wch(), "Warning:  More than one bound set specified. Only the first set is used.\n");
  // RANGES has to come before BOUNDS; this gives the wrong order its own message.
  if (r.at("RANGES")) return rw_print_error(r.env, VNTERR_RANGE_SECTION_ORDER, r.ln());
  return 0;
}

int mps_read_sos(mpsreader &r) {
  if (!r.at("SOS")) return 0;
  int64_t warn = 0;
  int st = 0;
  for (r.next(); r.isdata(); r.next()) {
    const char *l = r.line;
    size_t len = std::strlen(l);
    if (len < 3) return rw_print_error(r.env, VNTERR_MISS_SOS_TYPE, r.ln());
    // Fixed positions count in this section: the second and third byte hold the set type on a
    // heading and are blank on a member line, and the name starts at the fifth byte. A blank line
    // too short for a name is passed over.
    if (l[1] == ' ' && l[2] == ' ') {
      char col[256] = "";
      if (len >= 5) {
        const char *q = rw_read_token(r.env, l + 4, col, RW_NAME_LIMIT, r.lineno, &warn);
        int32_t j = util_names_find(r.colnames, col);
        if (j < 0) {
          // An unknown member is left out with a warning and the set goes on without it, whereas
          // an unknown column in BOUNDS ends the read.
          if (warn++ < 20) msg_print(r.wch(), "Warning, line %lld: '%.255s' is not a variable.\n", r.ln(), col);
          continue;
        }
        char num[256];
        int cut = 0;
        r.number(q, num, &cut);
        double v = 0;
        if ((st = r.conv(num, cut, &v, false))) return st;
        if ((st = r.sosind.push(j)) || (st = r.soswt.push(v))) return st;
      }
      continue;
    }
    char c1 = char(std::toupper(static_cast<unsigned char>(l[1])));
    if (c1 != 'S' || (l[2] != '1' && l[2] != '2')) return rw_print_error(r.env, VNTERR_BAD_SOS_TYPE, r.ln(), c1, l[2]);
    char nm[256] = "";
    if (len >= 5) rw_read_token(r.env, l + 4, nm, RW_NAME_LIMIT, r.lineno, &warn);
    if ((st = mps_new_sos(r, nm, l[2]))) return st;
  }
  if (r.readst) return r.readst;
  if (warn > 20) msg_print(r.wch(), "%lld warnings not printed.\n", static_cast<long long>(warn - 20));
  return 0;
}

// Finishes the SOS sets: members before the first set are dropped, sets
// without a name are named, zero weights become 1, 2, 3, ...
int mps_finish_sos(mpsreader &r) {
  // Sets without a single member between them, or members without a set, amount to no SOS part at
  // all, so everything is emptied and the record shows no sets.
  if (r.sostype.n == 0 || r.sosind.n == 0) {
    r.sostype.clear();
    r.sosbeg.clear();
    r.sosind.clear();
    r.soswt.clear();
    util_names_free(&r.sosnames);
    return 0;
  }
  // Members that precede the first set belong to no set.
  int64_t drop = r.sosbeg.p[0];
  if (drop > 0) {
    std::memmove(r.sosind.p, r.sosind.p + drop, size_t(r.sosind.n - drop) * sizeof(int32_t));
    std::memmove(r.soswt.p, r.soswt.p + drop, size_t(r.soswt.n - drop) * sizeof(double));
    r.sosind.n -= drop;
    r.soswt.n -= drop;
    // The begins move with the members: with 2 stray members and begins 2 and 5, the sets begin at
    // 0 and 3 afterwards.
    for (int64_t s = 0; s < r.sosbeg.n; s++) r.sosbeg.p[s] -= drop;
  }
  // Added only after the stray members are gone, so that it equals the final count. From here on
  // sosbeg has one entry more than there are sets, and no set may be added.
  int st = r.sosbeg.push(r.sosind.n);
  // Comes before the check for repeats, since all unnamed sets carry the same placeholder until
  // they are named.
  if (!st) st = util_names_rename_marked(r.sosnames, '$', nullptr, nullptr, 0, r.env);
  if (!st) st = util_names_warn_repeats(r.sosnames, "SOS", nullptr, nullptr, 0, r.env);
  if (st) return st;
  rw_sos_default_weights(r.env, int32_t(r.sostype.n), r.sosbeg.p, r.soswt.p, r.sosnames);
  return 0;
}

// One QUADOBJ, QMATRIX or QCMATRIX section.
int mps_read_quadratic(mpsreader &r) {
  bool isobj = r.at("QUADOBJ");
  bool qc = r.at("QCMATRIX");
  char qname[256] = "";
  // The keyword matches as a prefix: skip the whole word, then read a name.
  const char *after = r.line;
  while (*after && *after != ' ' && *after != '\t') ++after;
  r.name(after, qname);
  int32_t qrow = -1;
  int st = 0;
  if (qc) {
    if (!qname[0]) return rw_print_error(r.env, VNTERR_NO_ROW_NAME, r.ln());
    qrow = r.findrow(qname);
    if (qrow < 0) return rw_report_line_error(r.env, VNTERR_ROW_UNKNOWN, qname, r.lineno);
    // A quadratic matrix may only belong to an ordinary row, not to a user cut or a lazy
    // constraint.
    if (qrow >= r.nord) return rw_print_error(r.env, VNTERR_QUAD_IN_ROW, r.ln());
  } else if (qname[0]) {
    msg_print(r.wch(), "Warning:  Line %lld row name ignored\n", r.ln());
  }
  // The work room is the Q read limit plus the entries read so far; a sum
  // past the entry cap is refused before anything is read.
  {
    const int64_t lim = param_get_intval(r.env, VNT_PARAM_QPNZREADLIM);
    constexpr int64_t cap = 1152921504599999999LL;
    // Compares with cap minus the entries present, because adding them to a large limit could
    // overflow.
    if (lim > cap - r.qobj.n) return VNTERR_LIMITS_TOO_BIG;
  }
  rw_vec<qtriplet> t;
  struct guard {
    rw_vec<qtriplet> &t;
    ~guard() { t.clear(); }
  } g{t};
  int64_t warn = 0;
  for (r.next(); r.isdata(); r.next()) {
    char c1[256], c2[256], num[256];
    int cut = 0;
    const char *p = r.name(r.line + 1, c1);
    p = r.name(p, c2);
    r.number(p, num, &cut);
    int32_t i = util_names_find(r.colnames, c1), j = util_names_find(r.colnames, c2);
    if (i < 0 || j < 0) {
      if (warn++ < 20) msg_print(r.wch(), "Warning, line %lld:  '%s' is not a variable.\n", r.ln(), i < 0 ? c1 : c2);
      continue;
    }
    double v = 0;
    if ((st = r.conv(num, cut, &v))) return st;
    if ((st = t.push({i, j, v}))) return st;
    // QUADOBJ lists one triangle, so each off-diagonal entry is mirrored here: x y 4 is stored as
    // (x, y, 4) and (y, x, 4). A file that gives both halves under QUADOBJ therefore fails the
    // duplicate check. QMATRIX and QCMATRIX are stored as given.
    if (isobj && i != j && (st = t.push({j, i, v}))) return st;
    if (t.n > 2100000000) return VNTERR_TOO_MANY_COEFFS;
  }
  if (warn > 20) msg_print(r.wch(), "%lld quadratic matrix warnings not printed.\n", static_cast<long long>(warn - 20));
  if (r.readst) return r.readst;
  // Sort by (column, row); the same pair twice is an error.
  std::stable_sort(t.p, t.p + t.n,
                   [](const qtriplet &a, const qtriplet &b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
  // Sorting has put equal pairs next to each other, so one pass over neighbours finds every
  // duplicate.
  env_charge(r.env, uint64_t(t.n + 1));
  const char *what = qc ? qname : "objective";
  for (int64_t k = 1; k < t.n; k++) {
    if (t.p[k].i == t.p[k - 1].i && t.p[k].j == t.p[k - 1].j)
      return rw_print_error(r.env, VNTERR_Q_DUP_ENTRY, what, util_names_get(r.colnames, t.p[k].j),
                            util_names_get(r.colnames, t.p[k].i));
  }
  if (!qc) {
    // A later QUADOBJ or QMATRIX section adds to the earlier ones; a pair
    // given in two sections is a duplicate like one given twice in a section.
    for (int64_t k = 0; k < r.qobj.n; k++)
      if ((st = t.push(r.qobj.p[k]))) return st;
    std::stable_sort(t.p, t.p + t.n,
                     [](const qtriplet &a, const qtriplet &b) { return a.j != b.j ? a.j < b.j : a.i < b.i; });
    for (int64_t k = 1; k < t.n; k++) {
      if (t.p[k].i == t.p[k - 1].i && t.p[k].j == t.p[k - 1].j)
        return rw_print_error(r.env, VNTERR_Q_DUP_ENTRY, what, util_names_get(r.colnames, t.p[k].j),
                              util_names_get(r.colnames, t.p[k].i));
    }
    if (t.n > 2100000000) return VNTERR_TOO_MANY_COEFFS;
    // The earlier entries were copied into t above, so the old block can go.
    r.qobj.clear();
    r.qobj = t;
    // qobj has taken over the block. Without emptying t by hand the guard would clear the same
    // memory when this function returns.
    t.p = nullptr;
    t.n = t.cap = 0;
    r.hasqobj = true;
    return 0;
  }
  // A constraint's matrix must be symmetric: (i, j, v) needs (j, i, v).
  for (int64_t k = 0; k < t.n; k++) {
    const qtriplet &e = t.p[k];
    if (e.i == e.j) continue;
    const qtriplet key{e.j, e.i, 0};
    // The search has to use the same order as the sort, first column and then row. The mirrored
    // value must be exactly equal, without a tolerance.
    const qtriplet *f = std::lower_bound(t.p, t.p + t.n, key, [](const qtriplet &a, const qtriplet &b) {
      return a.j != b.j ? a.j < b.j : a.i < b.i;
    });
    if (f == t.p + t.n || f->i != e.j || f->j != e.i || f->v != e.v) {
      std::string quoted = std::string("'") + qname + "'";
      return rw_print_error(r.env, VNTERR_Q_NOT_SYMMETRIC, quoted.c_str());
    }
  }
  if (!r.qcs) {
    r.qcs = qcp_store_create(&st);
    if (st) return st;
  }
  rw_vec<int32_t> qi, qj;
  rw_vec<double> qv;
  for (int64_t k = 0; k < t.n && !st; k++) {
    if ((st = qi.push(t.p[k].i)) || (st = qj.push(t.p[k].j))) break;
    st = qv.push(t.p[k].v);
  }
  // Stored without a linear part and with right-hand side 0; mps_bind_qc_rows fills these in from
  // the row once the whole file has been read.
  if (!st)
    st = qcp_store_append(r.qcs, 1, 0, t.n, r.rsense.p[qrow] == 'N' || r.rsense.p[qrow] == 'R' ? 'L' : r.rsense.p[qrow],
                          nullptr, 0.0, nullptr, qi.p, qj.p, qv.p, qname, env_clock(r.env));
  if (!st) st = r.qcrow.push(qrow);
  qi.clear();
  qj.clear();
  qv.clear();
  return st;
}

int mps_read_indicators(mpsreader &r) {
  int st = 0;
  // The start value marks a row without an indicator. Below, -1 means an indicator row with no
  // column named, and a value from 0 on is the column; rw_read_mps_file selects the rows by
  // testing for -1 or more.
  if ((st = r.indcol.resize(r.nrows, -2100000000)) || (st = r.indkind.resize(r.nrows, 0))) return st;
  for (r.next(); r.isdata(); r.next()) {
    char type[3], row[256], col[256], num[256];
    int cut = 0;
    const char *p = rw_read_code_token(r.env, r.line + 1, type, r.lineno, &r.truncs);
    p = r.name(p, row);
    p = r.name(p, col);
    r.number(p, num, &cut);
    if (col[0] == '$') continue;
    if (!num[0]) {
      // Accepts the short form without a column: in IF c1 1 the 1 lands in the column field, so it
      // is moved to the number and the column is left empty.
      std::memcpy(num, col, sizeof num);
      col[0] = '\0';
    }
    int kind = std::strcmp(type, "IF") == 0   ? 1
               : std::strcmp(type, "OI") == 0 ? 2
               : std::strcmp(type, "FF") == 0 ? 3
                                              : 0;
    if (!kind) return rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln());
    double v = 0;
    if ((st = r.conv(num, cut, &v, false))) return st;
    // The sign carries the value that triggers the row: OI with 1 gives 2 and OI with 0 gives -2.
    // Any value other than 0 or 1, within 1e-10, is refused.
    int signedkind = std::fabs(v) <= 1e-10 ? -kind : std::fabs(v - 1.0) <= 1e-10 ? kind : 0;
    if (!signedkind) return rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln());
    if (r.qcs && util_names_find(r.qcs->names, row) >= 0) return rw_print_error(r.env, VNTERR_QUAD_IN_ROW, r.ln());
    int32_t i = r.findrow(row);
    if (i == r.objrow && i >= 0) return rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln());
    if (i < 0)
      return std::strcmp(row, r.objname) == 0 ? rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln())
                                              : rw_report_line_error(r.env, VNTERR_ROW_UNKNOWN, row, r.lineno);
    // Only ordinary rows of sense 'L', 'E' or 'G' can be switched by an indicator; ranged rows,
    // free rows, user cuts and lazy constraints are refused.
    if (r.rsense.p[i] == 'R' || r.rsense.p[i] == 'N' || i >= r.nord)
      return rw_print_error(r.env, VNTERR_BAD_INDCONSTR, r.ln());
    // The kind is nonzero once a row has its indicator, so a second line for the same row is
    // caught here.
    if (r.indkind.p[i] != 0) return rw_print_error(r.env, VNTERR_ROW_REPEATS, row);
    int32_t j = -1;
    if (col[0]) {
      j = util_names_find(r.colnames, col);
      if (j < 0) return rw_report_line_error(r.env, VNTERR_COL_UNKNOWN, col, r.lineno);
    }
    r.indcol.p[i] = j;
    r.indkind.p[i] = signedkind;
    r.nind++;
  }
  return r.endst();
}

// Builds the row-wise block of the selected rows (sel[i] != 0) from the
// column-wise matrix and drops them from the linear model.
int mps_extract_rows(mpsreader &r, const char *sel, bool indicators, rowblock **out) {
  int64_t nsel = 0, nnz = 0;
  rw_vec<int64_t> cnt;
  int st = cnt.resize(r.nrows + 1, 0);
  if (st) return st;
  for (int32_t i = 0; i < r.nrows; i++) nsel += sel[i] ? 1 : 0;
  if (nsel == 0) {
    cnt.clear();
    return 0;
  }
  for (int64_t k = 0; k < r.ind.n; k++)
    if (sel[r.ind.p[k]]) {
      // First pass: counts the entries of each selected row, so that the block can be made in one
      // piece and each row's begin is known before anything is copied.
      cnt.p[r.ind.p[k]]++;
      nnz++;
    }
  rowblock *b = rw_rowblock_create(int32_t(nsel), nnz, '?', indicators ? 1 : 0, &st);
  if (!b) {
    cnt.clear();
    return st;
  }
  // Row positions in the block and their begins.
  rw_vec<int32_t> pos;
  if ((st = pos.resize(r.nrows, -1))) {
    cnt.clear();
    rw_rowblock_free(&b);
    return st;
  }
  int32_t m = 0;
  int64_t run = 0;
  for (int32_t i = 0; i < r.nrows && !st; i++) {
    if (!sel[i]) continue;
    const char *one[1] = {util_names_get(r.rownames, i)};
    st = util_names_add(b->names, 1, one, nullptr);
    b->sense[m] = r.rsense.p[i];
    b->rhs[m] = r.rhs.p[i];
    b->beg[m] = run;
    if (indicators) {
      b->indcol[m] = r.indcol.p[i];
      b->indtype[m] = r.indkind.p[i];
    }
    // The order matters: the count is added to run first, and then its slot becomes the row's fill
    // position. Rows with 2 and 3 entries begin at 0 and 2, and run ends at 5.
    run += cnt.p[i];
    cnt.p[i] = b->beg[m];  // fill position
    pos.p[i] = m++;
    // Only the mark is set here. The row's entries stay in the column-wise matrix until the final
    // compaction drops them.
    r.rowmap.p[i] = -1;
  }
  if (!st) {
    b->beg[m] = run;
    b->nrows = m;
    b->nnz = run;
    // Walking the columns in order leaves the entries of each row sorted by column.
    for (int32_t j = 0; j < r.ncols; j++)
      for (int64_t k = r.beg.p[j]; k < r.beg.p[j + 1]; k++) {
        int32_t i = r.ind.p[k];
        if (!sel[i]) continue;
        b->ind[cnt.p[i]] = j;
        b->val[cnt.p[i]++] = r.val.p[k];
      }
  }
  cnt.clear();
  pos.clear();
  if (st) {
    rw_rowblock_free(&b);
    return st;
  }
  *out = b;
  return 0;
}

// Quadratic constraints take the sense, right-hand side and linear part of
// their row, which leaves the linear model.
int mps_bind_qc_rows(mpsreader &r) {
  for (int32_t c = 0; c < r.qcs->count; c++) {
    int32_t i = r.qcrow.p[c];
    char s = r.rsense.p[i];
    if (s != 'E' && s != 'G' && s != 'L') continue;
    qconstr &q = *r.qcs->records[c];
    q.sense = s;
    q.rhs = r.rhs.p[i];
    int32_t n = 0;
    // Counts first, because the linear part is allocated at its exact size; a row without entries
    // gets no arrays.
    for (int64_t k = 0; k < r.ind.n; k++) n += r.ind.p[k] == i;
    if (n > 0) {
      q.linind = static_cast<int32_t *>(mem_alloc(size_t(n) * sizeof(int32_t)));
      q.linval = static_cast<double *>(mem_alloc(size_t(n) * sizeof(double)));
      if (!q.linind || !q.linval) return VNTERR_NO_MEMORY;
      int32_t at = 0;
      for (int32_t j = 0; j < r.ncols; j++)
        for (int64_t k = r.beg.p[j]; k < r.beg.p[j + 1]; k++)
          if (r.ind.p[k] == i) {
            q.linind[at] = j;
            q.linval[at++] = r.val.p[k];
          }
    }
    q.linnzcnt = n;
    // Set before the row blocks are made, whose selection skips marked rows, so a quadratic row
    // cannot end up in a block as well.
    r.rowmap.p[i] = -1;
  }
  return 0;
}

// Converts the quadratic objective triplets (sorted by column, then row)
// into column-wise arrays.
int mps_quadratic_columns(mpsreader &r, filemodel *m) {
  // An empty section still gives the problem a (zero) Q: arrays of at least
  // one entry with every count 0.
  if (!r.hasqobj) return 0;
  const int64_t room = r.qobj.n > 0 ? r.qobj.n : 1;
  m->qbeg = static_cast<int64_t *>(mem_calloc(size_t(r.ncols) + 1, sizeof(int64_t)));
  m->qcnt = static_cast<int32_t *>(mem_calloc(size_t(r.ncols) + 1, sizeof(int32_t)));
  m->qind = static_cast<int32_t *>(mem_calloc(size_t(room), sizeof(int32_t)));
  m->qval = static_cast<double *>(mem_calloc(size_t(room), sizeof(double)));
  if (!m->qbeg || !m->qcnt || !m->qind || !m->qval) return VNTERR_NO_MEMORY;
  // The triplets are already in column order, so they are copied straight through and only the
  // counts are needed to place the columns.
  for (int64_t k = 0; k < r.qobj.n; k++) {
    m->qcnt[r.qobj.p[k].j]++;
    m->qind[k] = r.qobj.p[k].i;
    m->qval[k] = r.qobj.p[k].v;
  }
  // Counts 2, 0, 1 give begins 0, 2, 2, 3; the first begin is the zero from the allocation.
  for (int32_t j = 0; j < r.ncols; j++) m->qbeg[j + 1] = m->qbeg[j] + m->qcnt[j];
  m->qnz = room;
  return 0;
}

// The order of the calls is the order of sections in the file. A step for an optional section
// returns at once when the current line belongs to a later one.
int mps_read_body(mpsreader &r) {
  int st = mps_read_head(r);
  if (st) return st;
  if (!r.at("ROWS")) return r.readst ? r.readst : rw_print_error(r.env, VNTERR_NO_ROWS_SECTION, r.ln());
  if ((st = mps_read_rows(r, false))) return st;
  // Noted before the cut sections are read: later checks use this bound to tell ordinary rows from
  // user cuts and lazy constraints.
  r.nord = r.nrows;
  r.ucb = r.uce = r.nrows;
  if (r.at("USERCUTS")) {
    if ((st = mps_read_rows(r, true))) return st;
    r.uce = r.nrows;
  }
  r.lzb = r.lze = r.nrows;
  if (r.at("LAZYCONS")) {
    if ((st = mps_read_rows(r, true))) return st;
    r.lze = r.nrows;
  }
  if ((st = mps_choose_objective(r))) return st;
  if ((st = mps_read_columns(r))) return st;
  if ((st = mps_read_rhs(r))) return st;
  if ((st = mps_read_ranges(r))) return st;
  if ((st = mps_read_bounds(r))) return st;
  if ((st = mps_read_sos(r))) return st;
  // Needed also without a SOS section, because markers in COLUMNS may have opened sets that still
  // lack their closing entry.
  if ((st = mps_finish_sos(r))) return st;
  while (r.at("QMATRIX") || r.at("QCMATRIX") || r.at("QUADOBJ"))
    if ((st = mps_read_quadratic(r))) return st;
  if (r.at("INDICATORS") && (st = mps_read_indicators(r))) return st;
  // Comes first so that a failed read is reported as such and not as a file that ends too early.
  if (r.readst) return r.readst;
  if (r.have) {
    if (!r.at("ENDATA")) return rw_print_error(r.env, VNTERR_BAD_SECTION_ENDATA, r.ln());
  } else {
    return rw_report_truncated(r.env, r.ts, r.ln(), "ENDATA");
  }
  // Repeated rows within a column: all are reported.
  bool rep = false;
  // Entries ordered by row index, values moving along.
  struct entry {
    int32_t i;
    double v;
  };
  rw_vec<entry> tmp;
  struct guard {
    rw_vec<entry> &t;
    ~guard() { t.clear(); }
  } g{tmp};
  // The work is charged once after the loop (a charge per column is an
  // atomic addition each).
  uint64_t work = 0;
  struct charge_work {
    vntenv *env;
    uint64_t &w;
    ~charge_work() {
      if (w) env_charge(env, w);
    }
  } charged{r.env, work};
  for (int32_t j = 0; j < r.ncols; j++) {
    int64_t b = r.beg.p[j], e = r.beg.p[j + 1];
    if (e - b < 2) continue;
    work += uint64_t(e - b);
    // Most files list a column's rows in order already: such a column has
    // nothing to sort and no repeat.
    int64_t k = b + 1;
    while (k < e && r.ind.p[k - 1] < r.ind.p[k]) k++;
    if (k == e) continue;
    // The scratch room is kept from column to column; only its count is reset.
    tmp.n = 0;
    if (int st2 = tmp.reserve(e - b)) return st2;
    for (k = b; k < e; k++) tmp.p[tmp.n++] = {r.ind.p[k], r.val.p[k]};
    std::stable_sort(tmp.p, tmp.p + tmp.n, [](const entry &x, const entry &y) { return x.i < y.i; });
    for (k = b; k < e; k++) {
      r.ind.p[k] = tmp.p[k - b].i;
      r.val.p[k] = tmp.p[k - b].v;
      // After sorting, a repeated row stands next to its twin. The loop goes on past it so that
      // one run reports every repeat in the file.
      if (k > b && r.ind.p[k] == r.ind.p[k - 1]) {
        rw_print_error(r.env, VNTERR_COL_ROW_REPEATS, util_names_get(r.colnames, j),
                       util_names_get(r.rownames, r.ind.p[k]));
        rep = true;
      }
    }
  }
  if (rep) return -VNTERR_COL_ROW_REPEATS;
  return 0;
}

}  // namespace

namespace {

// Size of the named file in bytes; 0 when it cannot be told (the stores then
// start small and grow).
int64_t mps_file_bytes(const char *filename) {
  struct stat sb {};
  // A pipe or device has no useful size, so it gives 0 like a file that cannot be examined.
  return stat(filename, &sb) == 0 && S_ISREG(sb.st_mode) ? int64_t(sb.st_size) : 0;
}

}  // namespace

// Once the file is open there is no early return: each step is skipped when st is set, so the
// close and the release of a failed record at the end are reached in every case.
int rw_read_mps_file(vntenv *env, const char *filename, filemodel *m) {
  if (!env) return VNTERR_NO_ENVIRONMENT;
  if (!filename || !m) return VNTERR_NULL_POINTER;
  // Done before the first step that can fail, so rw_model_free can work on a record that is only
  // partly filled.
  std::memset(m, 0, sizeof *m);
  mpsreader r;
  r.env = env;
  // The lines read are charged in one step when the reading ends, however
  // it ends; nothing reads the clock while the file is read.
  struct charge_lines {
    // Declared after r and therefore destroyed before it, while the line count can still be read.
    mpsreader &r;
    ~charge_lines() {
      if (r.held_lines) env_charge(r.env, r.held_lines);
    }
  } lines_charged{r};
  r.msgs = param_get_intval(env, PRM_MPS_SELECTED_MSGS) != 0;
  int st = io_open(env, filename, nullptr, "rb", ".mps", param_get_strval(env, VNT_PARAM_FILEENCODING), 0, 1, &r.ts);
  if (st) return st;
  // Zero-filled: the token scans read a few bytes past a line's end.
  r.line = static_cast<char *>(mem_calloc(size_t(RW_LINE_BUF), 1));
  if (!r.line) st = VNTERR_NO_MEMORY;
  rw_char_class_init(r.cls);
  if (!st) {
    r.line[0] = '\0';
    msg_print(env->logch, "\n");
    r.rownames = rw_names_create(1000, 17000, 'c', 1, &st);
    if (!st) r.colnames = rw_names_create(1000, 17000, 'x', 1, &st);
    // The row and column name stores sized from the file, so that they
    // seldom grow (each growth moves the store and rekeys every name): a
    // 12th of the file's bytes for the names and a slot for every 96 bytes
    // hold the names of the usual files, where the matrix and bound lines
    // outweigh the names; other files grow the stores as before. Pages of a
    // store that no name reaches are never touched (the name index, which
    // is written in full when it grows, grows with the names). The indices'
    // buckets are those of that many names from the start: every matrix
    // entry looks its row up, and the buckets the growth reaches leave
    // chains of about two on files of some ten thousand rows.
    const int64_t bytes = mps_file_bytes(filename);
    // A file of 12,000,000 bytes asks for a store of 1,000,000 bytes and 125,000 slots. An unknown
    // size falls back to the lower limits, the sizes the name sets were created with, and the
    // upper limits stop a huge file from reserving too much.
    const int64_t store = std::clamp<int64_t>(bytes / 12, 17000, int64_t(1) << 26);
    const int64_t slots = std::clamp<int64_t>(bytes / 96, 1000, int64_t(1) << 23);
    if (!st) st = util_names_compact(r.rownames, slots, store);
    if (!st) st = util_names_compact(r.colnames, slots, store);
    if (!st) st = util_names_expect(r.rownames, slots);
    if (!st) st = util_names_expect(r.colnames, slots);
    if (!st) r.sosnames = rw_names_create(100, 1700, 's', 0, &st);
  }
  if (!st) st = mps_read_body(r);
  // Rows that leave the linear model.
  if (!st && r.qcs && r.qcs->count > 0) st = mps_bind_qc_rows(r);
  // One pass each for user cuts, lazy constraints and indicator rows. A pass that selects nothing
  // leaves its block in the record null.
  for (int part = 0; part < 3 && !st; part++) {
    rw_vec<char> sel;
    if ((st = sel.resize(r.nrows, 0))) break;
    bool any = false;
    for (int32_t i = 0; i < r.nrows; i++) {
      bool s = part == 0   ? (i >= r.ucb && i < r.uce)
               : part == 1 ? (i >= r.lzb && i < r.lze)
                           : (r.nind > 0 && r.indcol.p[i] >= -1);
      // Rows already marked as dropped are passed over, so no row goes to two places.
      sel.p[i] = s && r.rowmap.p[i] >= 0;
      any = any || sel.p[i];
    }
    if (any)
      st = mps_extract_rows(r, sel.p, part == 2, part == 0 ? &m->usercuts : part == 1 ? &m->lazycons : &m->indicators);
    sel.clear();
  }
  if (!st && !r.rhsname[0]) {
    // The default name is given only when no column is called 'rhs', so the two cannot be
    // confused.
    if (util_names_find(r.colnames, "rhs") < 0) {
      std::memcpy(r.rhsname, "rhs", 4);
      msg_print(r.wch(), "Warning:  Blank RHS name changed to 'rhs'.\n");
    } else {
      msg_print(r.wch(), "Warning:  Blank RHS name unchanged.  Column with ");
      msg_print(r.wch(), "name 'rhs' already exists.\n");
    }
  }
  if (!st) {
    // Repeated column names.
    int64_t repeats = 0;
    // The scan costs a look-up per column, so it runs only when the column reader has counted a
    // repeat.
    for (int32_t j = 0; j < r.ncols && r.colrepeats; j++) {
      const char *nm = util_names_get(r.colnames, j);
      if (util_names_find(r.colnames, nm) != j && ++repeats <= 20) rw_print_error(env, VNTERR_COL_REPEATS, nm);
    }
    if (repeats > 20) rw_print_error(env, VNTERR_COL_REPEAT_PRINT, static_cast<long long>(repeats - 20));
    if (repeats) st = -VNTERR_COL_REPEATS;
  }
  if (!st) {
    // Final row numbering and compaction of the matrix.
    int32_t nfin = 0;
    // Turns the marks into final indices: -1, 0, 0, -1, 0 becomes -1, 0, 1, -1, 2. The list pick
    // is the way back, here 1, 2, 4.
    for (int32_t i = 0; i < r.nrows; i++)
      if (r.rowmap.p[i] >= 0) r.rowmap.p[i] = nfin++;
    rw_vec<int32_t> pick;
    st = pick.resize(nfin, 0);
    if (!st) {
      for (int32_t i = 0; i < r.nrows; i++)
        if (r.rowmap.p[i] >= 0) pick.p[r.rowmap.p[i]] = i;
      int64_t nz = 0;
      for (int32_t j = 0; j < r.ncols; j++) {
        // The old begin is saved before it is overwritten, and the end is read from the next slot,
        // which is still unchanged. Since nz does not run ahead of k, the entries can be moved
        // down in place without losing any.
        int64_t b = r.beg.p[j];
        r.beg.p[j] = nz;
        for (int64_t k = b; k < r.beg.p[j + 1]; k++) {
          int32_t fi = r.rowmap.p[r.ind.p[k]];
          if (fi < 0) continue;
          r.ind.p[nz] = fi;
          r.val.p[nz++] = r.val.p[k];
        }
      }
      if (r.ncols >= 0) r.beg.p[r.ncols] = nz;
      r.ind.n = r.val.n = nz;
      m->ncols = r.ncols;
      m->nrows = nfin;
      m->objsense = r.objsense;
      int64_t ranged = 0;
      // Asks for at least one entry, so a model without rows also gets arrays that are not null.
      m->rhs = static_cast<double *>(mem_alloc(size_t(nfin > 0 ? nfin : 1) * sizeof(double)));
      m->sense = static_cast<char *>(mem_alloc(size_t(nfin > 0 ? nfin : 1)));
      m->range = static_cast<double *>(mem_alloc(size_t(nfin > 0 ? nfin : 1) * sizeof(double)));
      if (!m->rhs || !m->sense || !m->range) st = VNTERR_NO_MEMORY;
      for (int32_t k = 0; k < nfin && !st; k++) {
        int32_t i = pick.p[k];
        m->rhs[k] = r.rhs.p[i];
        m->sense[k] = r.rsense.p[i];
        m->range[k] = r.range.p[i];
        ranged += m->sense[k] == 'R';
      }
      // Only rows left in the linear model count. When none of them is ranged, the record carries
      // a null array as the sign for that.
      if (!ranged) mem_free(&m->range);
      if (!st) st = rw_pack_names(util_names_array(r.rownames), pick.p, nfin, &m->rownames, &m->rowstore);
    }
    pick.clear();
  }
  if (!st) {
    if (r.beg.n == 0) st = r.beg.push(0);
    // The problem copy takes no null matrix, objective or bounds, also
    // when the model has no matrix entries (only bounds) or no columns.
    m->matbeg = r.beg.release();
    m->matind = r.ind.release_required();
    m->matval = r.val.release_required();
    m->obj = r.obj.release_required();
    m->lb = r.lb.release_required();
    m->ub = r.ub.release_required();
    m->ctype = r.ctype.release();
    if (!st && (!m->matind || !m->matval || !m->obj || !m->lb || !m->ub)) st = VNTERR_NO_MEMORY;
    if (!st) {
      m->matcnt = static_cast<int32_t *>(mem_alloc(size_t(r.ncols > 0 ? r.ncols : 1) * sizeof(int32_t)));
      if (!m->matcnt) st = VNTERR_NO_MEMORY;
      // Taken from the begins after the compaction, so entries of dropped rows are no longer
      // counted.
      for (int32_t j = 0; j < r.ncols && !st; j++) m->matcnt[j] = int32_t(m->matbeg[j + 1] - m->matbeg[j]);
    }
    if (!st) st = rw_pack_names(util_names_array(r.colnames), nullptr, r.ncols, &m->colnames, &m->colstore);
    if (!st && r.sostype.n > 0) {
      m->nsos = int32_t(r.sostype.n);
      m->nsosmem = r.sosind.n;
      m->sostype = r.sostype.release();
      m->sosbeg = r.sosbeg.release();
      m->sosind = r.sosind.release();
      m->soswt = r.soswt.release();
      m->sosnames = r.sosnames;
      // The record owns the names now; without this the reader's destructor would free them a
      // second time. The quadratic constraints below are handed over in the same way.
      r.sosnames = nullptr;
    }
    if (!st) st = mps_quadratic_columns(r, m);
    if (!st && r.qcs && r.qcs->count > 0) {
      m->qconstrs = r.qcs;
      r.qcs = nullptr;
    }
    if (!st) {
      const char *texts[5] = {r.objname, r.rhsname, r.modelname, r.rngname, r.bndname};
      char **outs[5] = {&m->objname, &m->rhsname, &m->modelname, &m->rangesname, &m->boundsname};
      for (int k = 0; k < 5 && !st; k++) st = rw_dup_text(texts[k], outs[k]);
    }
    // Works on the finished record, so the column names, types and bounds must have been moved
    // into it before.
    if (!st && m->indicators)
      st = rw_make_indicators_binary(env, m->colnames, m->indicators->indcol, m->indicators->nrows, m->ctype, m->lb,
                                     m->ub);
    if (!st && r.emptyfield) msg_print(r.wch(), "Warning:  Empty numeric fields read as zeros.\n");
  }
  // The status goes through the close and comes back from it, so its result decides whether the
  // record is kept.
  st = io_close(env, env->warnch, &r.ts, st);
  if (r.truncs > 20)
    msg_print(r.wch(), "%lld truncation warning messages not printed.\n", static_cast<long long>(r.truncs - 20));
  if (st) rw_model_free(m);
  return st;
}
