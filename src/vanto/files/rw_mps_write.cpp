// MPS file writer: name fields of width N, the number field, the pairing
// rule, and the sections NAME to ENDATA.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_numfmt.h"
#include "files/rw_lp_write_line.h"
#include "files/rw_lp_write_sections.h"
#include "files/rw_model.h"
#include "files/rw_mps_write.h"
#include "files/rw_toolkit.h"
#include "files/rw_write.h"
#include "mippre/mippre_indtable.h"
#include "vanto/vanto_params.h"

namespace {
// Writes a model view as MPS text, section by section. Names and their common width are settled
// first, since every padded field depends on them. The linear parts of the quadratic, indicator,
// cut and lazy blocks are then turned into column-wise form, because COLUMNS runs column by
// column. Entry lines go through mpsout, which keeps one line open while a pair is half full, so a
// list has to be ended before the next begins. Failures gather in one status that also goes to the
// closing of the stream.
constexpr double kInf = 1e20;

// Significant digits of the short form so that the text fits 12 characters.
int short_digits(double v) {
  // The limits follow the room each range needs: from 0.1 to 1 the leading "0." takes two of the
  // 12 characters and leaves 10 digits, while from 1 up the point takes one and leaves 11.
  if (v >= 0) {
    if (v < 1e-99) return 6;
    if (v < 1e-9) return 7;
    if (v < 0.01) return 8;
    if (v < 0.1) return 9;
    if (v < 1) return 10;
    if (v < 1e11) return 11;
    if (v < 1e100) return 7;
    return 6;
  }
  // The minus sign costs one character, so each tier has one digit less than its positive twin,
  // and the 10-digit tier ends at 1e10 rather than 1e11.
  if (v > -1e-99) return 5;
  if (v > -1e-9) return 6;
  if (v > -0.01) return 7;
  if (v > -0.1) return 8;
  if (v > -1) return 9;
  if (v > -1e10) return 10;
  if (v > -1e100) return 6;
  return 5;
}
}  // namespace

// dest must hold RW_MPSNUM_SIZE bytes. The field widths are minimums, so a longer text would not
// be cut to 23 or 12 characters; the result is the length from snprintf.
int rw_mps_number(char *dest, int longform, double v) {
  char buf[NUMFMT_BUFSIZE + 2];
  int st = 0;
  if (longform) {
    int n = 0;
    if (v < 0) buf[n++] = '-';
    rw_format_double(buf + n, &st, v < 0 ? -v : v);
    return std::snprintf(dest, RW_MPSNUM_SIZE, "%23s", buf);
  }
  util_format_double(buf, sizeof buf, 0, 0, 'E', 1, 0, v, 0, short_digits(v), v >= 0 ? 11 : 10, -2, 1, 0, &st);
  return std::snprintf(dest, RW_MPSNUM_SIZE, "%12s", buf);
}

// The result points into the slot's buffer and lasts until the next pad on that slot, so two names
// used in one call need different slots. A null name gives blanks, and a name longer than the
// width is cut.
const char *mpsout::pad(int slot, const char *name) {
  char *b = slot ? buf2 : buf1;
  size_t k = std::strlen(name ? name : "");
  if (k > size_t(width)) k = size_t(width);
  std::memcpy(b, name ? name : "", k);
  std::memset(b + k, ' ', size_t(width) - k);
  b[width] = '\0';
  return b;
}

// With pairing on, the first call leaves its line open and the second completes it with only its
// own row name and number. The second call's `first` is not printed, so callers must use end_list
// before they change it.
void mpsout::entry(const char *first, const char *second, double value) {
  char num[RW_MPSNUM_SIZE];
  rw_mps_number(num, longform, value);
  if (pairs && half) {
    io_printf(ts, "   %.255s  %s\n", pad(1, second), num);
    half = false;
  } else if (pairs) {
    io_printf(ts, "    %.255s  ", pad(0, first));
    io_printf(ts, "%.255s  %s", pad(1, second), num);
    half = true;
  } else {
    io_printf(ts, "    %.255s  ", pad(0, first));
    io_printf(ts, "%.255s  %s\n", pad(1, second), num);
  }
}

// Writes nothing when no line is open, so it can also follow an empty list.
void mpsout::end_list() {
  if (half) io_write_text("\n", ts);
  half = false;
}

// At width 8 the short form gives 3 * 8 + 48 = 72 and pairs; at width 9 it gives 75 and does not.
// The long form starts at 92, so no real width lets it pair.
int mps_pairs_allowed(int64_t width, int longform) { return 3 * width + (longform ? 92 : 48) <= 74; }

namespace {

// Names of one kind: the given array, or default names letter1..letterN
// (with the notice).  *width grows to the longest name.
int kind_names(vntenv *env, char *const *given, int64_t n, char letter, const char *word, rw_wnames &own,
               char *const **out, int64_t *width) {
  *out = given;
  if (n <= 0) return 0;
  if (!given) {
    msg_print(env->warnch, "Default %-6s names %c1, %c2 ... being created.\n", word, letter, letter);
    if (rw_default_names(own, n, letter)) return VNTERR_NO_MEMORY;
    *out = own.ptr;
  }
  for (int64_t i = 0; i < n; ++i) {
    int64_t l = int64_t(std::strlen((*out)[i]));
    if (l > *width) *width = l;
  }
  return 0;
}

// Column-wise form of a list of rows over ncols columns (repeated entries
// of a column in one row summed).
struct colform {
  // Column j holds the entries from beg[j] to beg[j] + cnt[j] - 1, and ind gives the row number
  // within the block. beg stays null until a build, which put_block takes as an empty block.
  int64_t *beg = nullptr;
  int32_t *cnt = nullptr;
  int32_t *ind = nullptr;
  double *val = nullptr;
  ~colform() {
    mem_free(&beg);
    mem_free(&cnt);
    mem_free(&ind);
    mem_free(&val);
  }
  int build(vntenv *env, const int64_t *rbeg, const int32_t *rind, const double *rval, int32_t ncols, int32_t nrows) {
    int64_t nz = nrows > 0 ? rbeg[nrows] : 0;
    return rw_rows_to_columns(rbeg, nullptr, rind, rval, ncols, nrows, ncols + 1, nz > 0 ? nz : 1, &beg, &cnt, &ind,
                              &val, env_clock(env));
  }
};

struct qcrows {
  int64_t *beg = nullptr;
  int32_t *ind = nullptr;
  double *val = nullptr;
  ~qcrows() {
    mem_free(&beg);
    mem_free(&ind);
    mem_free(&val);
  }
};

}  // namespace

int rw_mps_write_view(vntenv *env, const rw_wview *v, const char *filename, int mode) {
  if (!filename || !filename[0]) return VNTERR_NO_FILENAME;
  textstream *ts = nullptr;
  // Once the stream is open no path returns early: failures go into st, and the close at the end
  // receives it.
  int st = rw_open_write_stream(env, filename, &ts);
  if (st) return st;
  int longform = int(param_get_intval(env, VNT_PARAM_MPSLONGNUM));
  bool own = mode == RW_MPS_OWN;
  bool scaled = rw_view_scaled(v);
  int32_t m = v->nrows, n = v->ncols;

  // Names and the width N.
  const char *objrow = own && v->objname && v->objname[0] ? v->objname : "obj ";
  const char *rhsset = "rhs ", *rngset = "rng ", *bndset = "bnd ";
  int64_t width = 8;
  if (int64_t(std::strlen(objrow)) > width) width = int64_t(std::strlen(objrow));
  rw_wnames nown[7];
  char *const *cols = nullptr, *const *rows = nullptr, *const *sos = nullptr, *const *qcn = nullptr,
              *const *indn = nullptr, *const *cutn = nullptr, *const *lazyn = nullptr;
  st = kind_names(env, own ? v->colname : nullptr, n, 'x', "column", nown[0], &cols, &width);
  if (!st) st = kind_names(env, own ? v->rowname : nullptr, m, 'c', "row", nown[1], &rows, &width);
  if (!st) st = kind_names(env, own ? v->sosname : nullptr, v->nsos, 's', "SOS", nown[2], &sos, &width);
  if (!st) st = kind_names(env, own ? v->qcname : nullptr, v->nqc, 'q', "quadratic constraint", nown[3], &qcn, &width);
  if (!st)
    st = kind_names(env, own ? v->ind.names : nullptr, v->ind.count, 'i', "indicator constraint", nown[4], &indn,
                    &width);
  if (!st) st = kind_names(env, own ? v->cuts.names : nullptr, v->cuts.count, 'u', "user cut", nown[5], &cutn, &width);
  if (!st)
    st = kind_names(env, own ? v->lazy.names : nullptr, v->lazy.count, 'l', "lazy constraints", nown[6], &lazyn,
                    &width);
  mpsout o;
  o.ts = ts;
  o.width = width;
  o.longform = longform;
  o.pairs = mps_pairs_allowed(width, longform);
  // The buffers can be sized only now, after each kind of name has had its chance to widen the
  // field; the extra byte holds the terminator.
  o.buf1 = static_cast<char *>(mem_alloc(size_t(width) + 1));
  o.buf2 = static_cast<char *>(mem_alloc(size_t(width) + 1));
  if (!st && (!o.buf1 || !o.buf2)) st = VNTERR_NO_MEMORY;

  // Column-wise linear parts of the constraint blocks.
  colform qcf, indf, cutf, lazyf;
  qcrows qr;
  if (!st && v->nqc > 0) {
    int64_t nz = 0;
    for (int32_t k = 0; k < v->nqc; ++k) nz += v->qc[k]->linnzcnt;
    // One start more than there are constraints, because build reads the total count from the last
    // one.
    qr.beg = static_cast<int64_t *>(mem_alloc(size_t(v->nqc + 1) * sizeof(int64_t)));
    qr.ind = static_cast<int32_t *>(mem_alloc(size_t(nz > 0 ? nz : 1) * sizeof(int32_t)));
    qr.val = static_cast<double *>(mem_alloc(size_t(nz > 0 ? nz : 1) * sizeof(double)));
    if (!qr.beg || !qr.ind || !qr.val) {
      st = VNTERR_NO_MEMORY;
    } else {
      int64_t p = 0;
      for (int32_t k = 0; k < v->nqc; ++k) {
        qr.beg[k] = p;
        for (int32_t e = 0; e < v->qc[k]->linnzcnt; ++e, ++p) {
          qr.ind[p] = v->qc[k]->linind[e];
          qr.val[p] = v->qc[k]->linval[e];
        }
      }
      qr.beg[v->nqc] = p;
      st = qcf.build(env, qr.beg, qr.ind, qr.val, n, v->nqc);
    }
  }
  // The indicators of a general-constraint table in the column-wise form its
  // queries give (entries in constraint order within a column).
  if (!st && v->ind.count > 0 && v->indtable)
    st = mippre_indtable_columns(v->indtable, n, &indf.beg, &indf.cnt, &indf.ind, &indf.val, env_clock(env));
  else if (!st && v->ind.count > 0)
    st = indf.build(env, v->ind.beg, v->ind.ind, v->ind.val, n, v->ind.count);
  if (!st && v->cuts.count > 0) st = cutf.build(env, v->cuts.beg, v->cuts.ind, v->cuts.val, n, v->cuts.count);
  if (!st && v->lazy.count > 0) st = lazyf.build(env, v->lazy.beg, v->lazy.ind, v->lazy.val, n, v->lazy.count);

  if (!st) {
    io_printf(ts, "* ENCODING=%s\n", io_encoding(ts));
    io_printf(ts, "NAME          %.255s\n", v->probname ? v->probname : "");
    // ROWS
    io_write_text("ROWS\n", ts);
    io_printf(ts, " N  %.255s\n", o.pad(0, objrow));
    for (int32_t i = 0; i < m; ++i) {
      char s = v->sense[i];
      // The sign of a range picks the row letter, and RANGES later gives only its size. With
      // right-hand side 10, a range of -4 becomes L with 4, meaning 6 to 10, and a range of 4
      // becomes G with 4, meaning 10 to 14.
      if (s == 'R' && v->rngval) s = v->rngval[i] < 0 ? 'L' : 'G';
      io_printf(ts, " %c  %.255s\n", s, o.pad(0, rows[i]));
    }
    for (int32_t k = 0; k < v->nqc; ++k) io_printf(ts, " %c  %.255s\n", v->qc[k]->sense, o.pad(0, qcn[k]));
    for (int32_t k = 0; k < v->ind.count; ++k) io_printf(ts, " %c  %.255s\n", v->ind.sense[k], o.pad(0, indn[k]));
    if (v->cuts.count > 0) {
      io_printf(ts, "%s\n", "USERCUTS");
      for (int32_t k = 0; k < v->cuts.count; ++k) io_printf(ts, " %c  %.255s\n", v->cuts.sense[k], o.pad(0, cutn[k]));
    }
    if (v->lazy.count > 0) {
      io_printf(ts, "%s\n", "LAZYCONS");
      for (int32_t k = 0; k < v->lazy.count; ++k) io_printf(ts, " %c  %.255s\n", v->lazy.sense[k], o.pad(0, lazyn[k]));
    }
    // COLUMNS
    io_write_text("COLUMNS\n", ts);
    int64_t marker = 0;
    bool intopen = false;
    auto put_marker = [&](const char *kind) {
      // Labels run from MARK0000 to MARK9998 and then start again, which keeps them at four
      // digits.
      if (marker >= 9999) marker = 0;
      io_printf(ts, "    MARK%04lld  'MARKER'                 '%s'\n", static_cast<long long>(marker), kind);
      ++marker;
    };
    auto put_block = [&](const colform &f, int32_t j, char *const *names) {
      if (!f.beg) return;
      for (int64_t p = f.beg[j]; p < f.beg[j] + f.cnt[j]; ++p) o.entry(cols[j], names[f.ind[p]], f.val[p]);
      o.end_list();
    };
    for (int32_t j = 0; j < n; ++j) {
      if (v->ctype) {
        char t = v->ctype[j];
        bool isint = t == 'I' || t == 'B' || t == 'N';
        if (isint && !intopen) {
          put_marker("INTORG");
          intopen = true;
        } else if (!isint && intopen) {
          put_marker("INTEND");
          intopen = false;
        }
      }
      double c = v->obj[j] * v->objsen;
      // Coefficients are multiplied by the column scale and bounds, further down, are divided by
      // it, so their product is kept: scale 2 turns coefficient 3 and bound 8 into 6 and 4, and 6
      // * 4 = 3 * 8.
      if (scaled) c *= v->colscale[j];
      if (c == 0) c = 0;  // a negated zero is written as 0
      bool entries = v->matend[j] > v->matbeg[j];
      // A column is declared only by appearing in this section, so one without matrix entries gets
      // an objective entry even if that is 0. The test looks at the matrix alone, not at the
      // quadratic, indicator, cut or lazy blocks.
      if (c != 0 || !entries) o.entry(cols[j], objrow, c);
      for (int64_t p = v->matbeg[j]; p < v->matend[j]; ++p) {
        double a = v->matval[p];
        if (scaled) a *= v->rowscale[v->matind[p]] * v->colscale[j];
        o.entry(cols[j], rows[v->matind[p]], a);
      }
      o.end_list();
      put_block(qcf, j, qcn);
      put_block(indf, j, indn);
      put_block(cutf, j, cutn);
      put_block(lazyf, j, lazyn);
    }
    if (intopen) put_marker("INTEND");
    // RHS
    io_write_text("RHS\n", ts);
    for (int32_t i = 0; i < m; ++i) {
      double b = v->rhs[i];
      if (scaled) b *= v->rowscale[i];
      // Zeros are left out, as MPS takes a missing right-hand side as 0. All kinds of rows share
      // one list, so a pair may join a linear row and a quadratic constraint.
      if (b != 0) o.entry(rhsset, rows[i], b);
    }
    for (int32_t k = 0; k < v->nqc; ++k)
      if (v->qc[k]->rhs != 0) o.entry(rhsset, qcn[k], v->qc[k]->rhs);
    for (int32_t k = 0; k < v->ind.count; ++k)
      if (v->ind.rhs[k] != 0) o.entry(rhsset, indn[k], v->ind.rhs[k]);
    for (int32_t k = 0; k < v->cuts.count; ++k)
      if (v->cuts.rhs[k] != 0) o.entry(rhsset, cutn[k], v->cuts.rhs[k]);
    for (int32_t k = 0; k < v->lazy.count; ++k)
      if (v->lazy.rhs[k] != 0) o.entry(rhsset, lazyn[k], v->lazy.rhs[k]);
    o.end_list();
    // RANGES
    if (v->rngval) {
      io_write_text("RANGES\n", ts);
      for (int32_t i = 0; i < m; ++i)
        if (v->sense[i] == 'R') o.entry(rngset, rows[i], std::fabs(v->rngval[i]));
      o.end_list();
    }
    // BOUNDS
    bool anyint = false, bnds = v->psb || v->ncolsext > v->ncols;
    for (int32_t j = 0; j < n; ++j) {
      if (!(v->lb[j] == 0) || v->ub[j] < kInf) bnds = true;
      if (v->ctype && (v->ctype[j] == 'I' || v->ctype[j] == 'S' || v->ctype[j] == 'N')) anyint = true;
    }
    if (bnds || anyint) {
      io_write_text("BOUNDS\n", ts);
      for (int32_t j = 0; j < n; ++j) {
        char t = v->ctype ? v->ctype[j] : 'C';
        double l = v->lb[j], u = v->ub[j];
        if (l == 0 && u >= kInf) {
          // Some MPS readers give an integer column without any bound an upper limit of 1; the
          // explicit lower bound of 0 keeps such a column open above.
          if (t == 'I') {
            io_printf(ts, " LI %.255s  ", o.pad(0, bndset));
            io_printf(ts, "%.255s  %s\n", o.pad(1, cols[j]), "0");
            continue;
          }
          if (t != 'S' && t != 'N') continue;
        }
        if (scaled) {
          // Infinite bounds stay as they are: dividing 1e20 by a scale above 1 would make it look
          // finite.
          if (l > -kInf) l /= v->colscale[j];
          if (u < kInf) u /= v->colscale[j];
        }
        // The SC line carries the upper bound, so u is then made infinite and only the lower one
        // is left to write: bounds 2 and 10 give SC 10 and LO 2.
        if (t == 'S' || t == 'N') {
          char num[RW_MPSNUM_SIZE];
          rw_mps_number(num, longform, u);
          io_printf(ts, " SC %.255s  ", o.pad(0, bndset));
          io_printf(ts, "%.255s  %s\n", o.pad(1, cols[j]), num);
          u = kInf;
        }
        rw_mps_write_bounds(ts, longform, o.pad(0, bndset), o.pad(1, cols[j]), l, u);
      }
    }
    // SOS
    if (v->nsos > 0) {
      io_write_text("SOS\n", ts);
      for (int32_t k = 0; k < v->nsos; ++k) {
        io_printf(ts, " S%c %s\n", v->sostype[k], sos[k]);
        for (int64_t p = v->sosbeg[k]; p < v->sosbeg[k + 1]; ++p) {
          char num[RW_MPSNUM_SIZE];
          rw_mps_number(num, longform, v->soswt[p]);
          io_printf(ts, "    %.255s  %s\n", o.pad(0, cols[v->sosind[p]]), num);
        }
      }
    }
    // QMATRIX
    if (rw_view_has_qobj(v)) {
      io_write_text("QMATRIX\n", ts);
      for (int32_t j = 0; j < n; ++j) {
        for (int64_t p = v->qbeg[j]; p < v->qbeg[j] + v->qcnt[j]; ++p) {
          int32_t i = v->qind[p];
          if (v->qdiag && i != j) continue;
          double q = v->qval[p] * v->objsen;
          if (scaled) q *= v->colscale[i] * v->colscale[j];
          // Puts each entry on its own line whatever the width; the pairing rule is restored after
          // the section.
          o.pairs = 0;
          o.entry(cols[j], cols[i], q);
        }
      }
      o.pairs = mps_pairs_allowed(width, longform);
    }
    // QCMATRIX
    for (int32_t k = 0; k < v->nqc && !st; ++k) {
      const qconstr &q = *v->qc[k];
      io_printf(ts, "QCMATRIX   %.255s\n", qcn[k]);
      if (q.quadnzcnt <= 0) continue;
      colform f;
      int64_t *tb = static_cast<int64_t *>(mem_alloc(2 * size_t(q.quadnzcnt) * sizeof(int64_t) + sizeof(int64_t) * 2));
      int32_t *ti = static_cast<int32_t *>(mem_alloc(2 * size_t(q.quadnzcnt) * sizeof(int32_t)));
      int32_t *tc = static_cast<int32_t *>(mem_alloc(2 * size_t(q.quadnzcnt) * sizeof(int32_t)));
      double *tv = static_cast<double *>(mem_alloc(2 * size_t(q.quadnzcnt) * sizeof(double)));
      if (!tb || !ti || !tc || !tv) {
        st = VNTERR_NO_MEMORY;
      } else {
        // Terms into their columns: a diagonal term once, an off-diagonal
        // term into both columns with half its value, in term order.
        int64_t e = 0;
        for (int64_t t = 0; t < q.quadnzcnt; ++t) {
          int32_t r = q.quadrow[t], c = q.quadcol[t];
          if (r == c) {
            tc[e] = c, ti[e] = r, tv[e++] = q.quadval[t];
          } else {
            // A term 3 * x1 * x2 becomes 1.5 in column x1 and 1.5 in column x2, which add up to 3
            // in the symmetric matrix.
            tc[e] = r, ti[e] = c, tv[e++] = q.quadval[t] / 2;
            tc[e] = c, ti[e] = r, tv[e++] = q.quadval[t] / 2;
          }
        }
        // Scanning the entries once for each column gives column order and keeps term order within
        // a column without a sort, at a cost of columns times entries.
        for (int32_t l = 0; l < n; ++l)
          for (int64_t t = 0; t < e; ++t)
            if (tc[t] == l) {
              char num[RW_MPSNUM_SIZE];
              rw_mps_number(num, longform, tv[t]);
              io_printf(ts, "    %.255s  ", o.pad(0, cols[l]));
              io_printf(ts, "%.255s  %s\n", o.pad(1, cols[ti[t]]), num);
            }
      }
      mem_free(&tb);
      mem_free(&ti);
      mem_free(&tc);
      mem_free(&tv);
    }
    // INDICATORS
    if (!st && v->ind.count > 0) {
      io_write_text("INDICATORS\n", ts);
      for (int32_t k = 0; k < v->ind.count; ++k) {
        // The size of the code picks the kind and its sign the value: 1 gives IF with 1, and -1
        // gives IF with 0. Without a type array the code is taken as 1.
        int32_t code = v->ind.indtype ? v->ind.indtype[k] : 1;
        int32_t type = code < 0 ? -code : code;
        const char *kind = type == 1 ? "IF" : type == 2 ? "OI" : type == 3 ? "FF" : "??";
        int32_t col = v->ind.indcol ? v->ind.indcol[k] : -1;
        char num[RW_MPSNUM_SIZE];
        rw_mps_number(num, longform, code > 0 ? 1.0 : 0.0);
        io_printf(ts, " %s %.255s  ", kind, o.pad(0, indn[k]));
        io_printf(ts, "%.255s  %s\n", o.pad(1, col >= 0 ? cols[col] : ""), num);
      }
    }
    // Written only on success, so a file broken off by an error lacks its end mark.
    if (!st) io_write_text("ENDATA\n", ts);
  }
  mem_free(&o.buf1);
  mem_free(&o.buf2);
  return io_close(env, env->warnch, &ts, st);
}

// bndset and col must already be padded and lie in different buffers, since both are printed in
// one line. MPS starts a column at 0 to infinity, and the cases build on that.
void rw_mps_write_bounds(textstream *ts, int longform, const char *bndset, const char *col, double l, double u) {
  char nl[RW_MPSNUM_SIZE], nu[RW_MPSNUM_SIZE];
  rw_mps_number(nl, longform, l);
  rw_mps_number(nu, longform, u);
  auto line = [&](const char *kind, const char *num) {
    if (num)
      io_printf(ts, " %s %.255s  %.255s  %s\n", kind, bndset, col, num);
    else
      io_printf(ts, " %s %.255s  %.255s\n", kind, bndset, col);
  };
  if (l <= -kInf && u >= kInf) {
    line("FR", nullptr);
  } else if (l <= -kInf) {
    // Without MI the lower bound would stay at its default of 0: bounds -1e20 and 5 give MI, then
    // UP 5.
    line("MI", nullptr);
    line("UP", nu);
  } else if (u >= kInf) {
    line("LO", nl);
  } else if (l == u) {
    line("FX", nl);
  } else if (l != 0) {
    // Only a nonzero lower bound needs its own line here; from 0 the UP line alone is enough.
    line("LO", nl);
    line("UP", nu);
  } else {
    line("UP", nu);
  }
}
