// The older binary SAV layout: a length-prefixed header text beginning with
// "VANTO", five texts, seventeen 4-byte counts and flags, then flat arrays
// of 4-byte integers, 8-byte doubles and raw bytes in the writer's byte
// order, which the file does not state: the header values are read in one
// order, checked, and on failure read again in the other.
//
// Every count is checked against the arrays it sizes and, for a plain file,
// against the bytes left in it before anything is allocated or indexed by
// it. Names are converted from the file encoding to NFC UTF-8.
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/io_textenc.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "files/rw_model.h"
#include "files/rw_sav.h"
#include "files/rw_toolkit.h"

namespace {

constexpr int kShort = VNTERR_SAV_FILE_DATA, kNotSav = VNTERR_NOT_SAV_FILE, kFormat = VNTERR_FILE_FORMAT,
              kMemory = VNTERR_NO_MEMORY, kEncoding = VNTERR_ENCODING_CONVERSION;

struct savfile {
  FILE *f = nullptr;
  int big = 0;        // values stored most significant byte first
  int64_t left = -1;  // bytes left in a plain file; -1 when unknown
  UConverter *conv = nullptr;
};

int raw(savfile &s, void *p, int64_t n) {
  if (n <= 0) return 0;
  if (s.left >= 0 && n > s.left) return kShort;
  if (std::fread(p, 1, size_t(n), s.f) != size_t(n)) return kShort;
  if (s.left >= 0) s.left -= n;
  return 0;
}

// Reverses each item of w bytes when the file's order is not the machine's.
void fix_order(const savfile &s, void *p, int64_t count, int w) {
  const bool file_big = s.big != 0, host_big = std::endian::native == std::endian::big;
  if (file_big == host_big) return;
  auto *b = static_cast<unsigned char *>(p);
  for (int64_t k = 0; k < count; ++k, b += w)
    for (int i = 0; i < w / 2; ++i) std::swap(b[i], b[w - 1 - i]);
}

template <class T> int value(savfile &s, T *v) {
  int st = raw(s, v, sizeof(T));
  if (!st) fix_order(s, v, 1, int(sizeof(T)));
  return st;
}

// A count of items of w bytes each that cannot be in the file, or is
// negative, is refused.
bool plausible(const savfile &s, int64_t count, int w) { return count >= 0 && (s.left < 0 || count <= s.left / w); }

// A new array of count items (at least one byte) filled from the file.
template <class T> int array(savfile &s, int64_t count, T **out) {
  *out = nullptr;
  if (!plausible(s, count, int(sizeof(T)))) return kShort;
  *out = static_cast<T *>(mem_alloc(size_t(count > 0 ? count : 1) * sizeof(T)));
  if (!*out) return kMemory;
  int st = raw(s, *out, count * int64_t(sizeof(T)));
  if (!st) fix_order(s, *out, count, int(sizeof(T)));
  return st;
}

// 4-byte integers widened to 64 bits, with one spare entry at the end.
int begins(savfile &s, int64_t count, int64_t **out) {
  int32_t *narrow = nullptr;
  int st = array(s, count, &narrow);
  if (!st) {
    *out = static_cast<int64_t *>(mem_alloc(size_t(count + 1) * sizeof(int64_t)));
    if (!*out) st = kMemory;
  }
  for (int64_t k = 0; !st && k < count; ++k) (*out)[k] = narrow[k];
  mem_free(&narrow);
  return st;
}

// Skips n bytes (compressed files cannot seek).
int skip(savfile &s, int64_t n) {
  if (n < 0) return kShort;
  char buf[4096];
  while (n > 0) {
    int64_t k = n < int64_t(sizeof buf) ? n : int64_t(sizeof buf);
    if (int st = raw(s, buf, k)) return st;
    n -= k;
  }
  return 0;
}

// A text: a length byte L, then L bytes ending in a zero byte; L = 0 for
// none. The text is cut at its first zero byte and never read past L.
int text(savfile &s, char **out) {
  *out = nullptr;
  unsigned char len = 0;
  if (int st = raw(s, &len, 1)) return st;
  if (len == 0) return 0;
  *out = static_cast<char *>(mem_calloc(size_t(len) + 1, 1));
  if (!*out) return kMemory;
  return raw(s, *out, len);
}

// Names of a store in the file's encoding, at the given offsets, into new
// NFC UTF-8 names packed in one store.
int convert_names(savfile &s, int32_t n, const int32_t *offsets, const char *store, int64_t size, char ***names,
                  char **out_store) {
  *names = nullptr;
  *out_store = nullptr;
  std::vector<char *> src(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    // Each name starts inside the store and ends in a zero byte inside it.
    if (offsets[i] < 0 || offsets[i] >= size || !std::memchr(store + offsets[i], 0, size_t(size - offsets[i])))
      return kShort;
    src[size_t(i)] = const_cast<char *>(store + offsets[i]);
  }
  std::vector<std::string> utf8(static_cast<size_t>(n));
  const UNormalizer2 *nfc = nullptr;
  UErrorCode err = U_ZERO_ERROR;
  nfc = unorm2_getNFCInstance(&err);
  if (U_FAILURE(err)) return kEncoding;
  for (int32_t i = 0; i < n; ++i) {
    int32_t len = int32_t(std::strlen(src[size_t(i)]));
    std::vector<UChar> u1(size_t(2 * len + 2)), u2(size_t(4 * len + 4));
    err = U_ZERO_ERROR;
    int32_t n1 = ucnv_toUChars(s.conv, u1.data(), int32_t(u1.size()), src[size_t(i)], len, &err);
    if (U_FAILURE(err)) return kEncoding;
    int32_t n2 = unorm2_normalize(nfc, u1.data(), n1, u2.data(), int32_t(u2.size()), &err);
    if (U_FAILURE(err)) return kEncoding;
    int32_t n3 = 0;
    std::string &t = utf8[size_t(i)];
    t.resize(size_t(4 * n2 + 4));
    u_strToUTF8(t.data(), int32_t(t.size()), &n3, u2.data(), n2, &err);
    if (U_FAILURE(err)) return kEncoding;
    t.resize(size_t(n3));
  }
  std::vector<const char *> ptrs(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) ptrs[size_t(i)] = utf8[size_t(i)].c_str();
  return rw_pack_names(ptrs.data(), nullptr, n, names, out_store) ? kMemory : 0;
}

// The header flags.
struct flags {
  bool mip = false, qp = false, cuts = false, qc = false, names_ext = false, form20 = false;
};

flags header_flags(const char *t) {
  flags f;
  size_t len = std::strlen(t);
  auto at = [&](size_t k) { return k <= len ? t[k - 1] : '\0'; };  // characters counted from 1
  f.mip = len >= 8 && std::memcmp(t + 5, "MIP", 3) == 0;
  f.qp = f.mip && at(9) == 'Q';
  f.cuts = f.qp && at(10) == 'C';
  f.qc = f.cuts && at(11) == 'Q';
  if (f.qc) {
    const char *p = t + (len > 6 ? len - 6 : 0);
    f.names_ext = std::strtol(p, nullptr, 10) >= 920;
  }
  f.form20 = f.mip && len >= 3 && std::strcmp(t + len - 3, "2.0") == 0;
  return f;
}

// A row block of user cuts or lazy constraints; null when absent.
int row_block(savfile &s, int32_t ncols, rowblock **out) {
  *out = nullptr;
  int32_t present = 0, rows = 0, nz = 0;
  int st = value(s, &present);
  if (st || !present) return st;
  if ((st = value(s, &rows)) || (st = value(s, &nz))) return st;
  if (!plausible(s, rows, 13) || !plausible(s, nz, 12)) return kShort;
  double *rhs = nullptr, *val = nullptr;
  char *sense = nullptr;
  int32_t *beg = nullptr, *ind = nullptr;
  if (!st) st = array(s, rows, &rhs);
  if (!st) st = array(s, rows, &sense);
  if (!st) st = array(s, rows, &beg);
  if (!st) st = array(s, nz, &ind);
  if (!st) st = array(s, nz, &val);
  for (int32_t i = 0; !st && i < rows; ++i)
    if (beg[i] < 0 || beg[i] > nz || (i > 0 && beg[i] < beg[i - 1])) st = kShort;
  for (int32_t k = 0; !st && k < nz; ++k)
    if (ind[k] < 0 || ind[k] >= ncols) st = kShort;
  rowblock *b = nullptr;
  if (!st) b = rw_rowblock_create(rows > 0 ? rows : 1, nz > 0 ? nz : 1, '?', 0, &st);
  if (!st) {
    b->nrows = rows;
    b->nnz = nz;
    for (int32_t i = 0; i < rows; ++i) b->beg[i] = beg[i], b->rhs[i] = rhs[i], b->sense[i] = sense[i];
    b->beg[rows] = nz;
    if (nz > 0) {
      std::memcpy(b->ind, ind, size_t(nz) * sizeof(int32_t));
      std::memcpy(b->val, val, size_t(nz) * sizeof(double));
    }
    *out = b;
  }
  mem_free(&rhs);
  mem_free(&val);
  mem_free(&sense);
  mem_free(&beg);
  mem_free(&ind);
  return st;
}

// A name-set block: present flag, settings, count, store size, offsets and
// the store; *out null when absent.
int name_set(savfile &s, nameset **out) {
  *out = nullptr;
  int32_t present = 0, compact = 0, slot_step = 0, n = 0, letter = 0, growth = 0, ignored = 0;
  uint32_t byte_step = 0, size = 0;
  int st = value(s, &present);
  if (st || !present) return st;
  for (int32_t *v : {&compact, &slot_step})
    if (!st) st = value(s, v);
  if (!st) st = value(s, &byte_step);
  if (!st) st = value(s, &n);
  if (!st) st = value(s, &size);
  for (int32_t *v : {&letter, &growth, &ignored})
    if (!st) st = value(s, v);
  int32_t *off = nullptr;
  char *store = nullptr, **names = nullptr, *packed = nullptr;
  if (!st) st = array(s, n, &off);
  if (!st) st = array(s, int64_t(size), &store);
  if (!st) st = convert_names(s, n, off, store, size, &names, &packed);
  int64_t used = 0;
  for (int32_t i = 0; !st && i < n; ++i) used += int64_t(std::strlen(names[i])) + 1;
  if (!st && !names) {
    names = static_cast<char **>(mem_calloc(1, sizeof(char *)));
    packed = static_cast<char *>(mem_calloc(1, 1));
    if (!names || !packed) st = kMemory;
  }
  nameset *set = nullptr;
  if (!st) set = util_names_adopt(&names, &packed, n > 0 ? n : 1, n, used > 0 ? used : 1, used, letter & 0xFF, &st);
  if (!st) {
    set->compact = compact;
    set->slot_step = slot_step;
    set->byte_step = byte_step;
    set->growth = growth;
    *out = set;
  }
  mem_free(&off);
  mem_free(&store);
  mem_free(&names);
  mem_free(&packed);
  return st;
}

// The names of a row block replace its own; for an absent block one int is
// read and ignored.
int block_names(savfile &s, rowblock *b) {
  if (!b) {
    int32_t ignored = 0;
    return value(s, &ignored);
  }
  nameset *set = nullptr;
  int st = name_set(s, &set);
  if (!st && set) {
    util_names_free(&b->names);
    b->names = set;
  }
  return st;
}

// The indicator block: rows with their indicator column and type, entries
// between each row's begin and end moved down to lie back to back.
int indicator_block(savfile &s, int32_t ncols, rowblock **out) {
  *out = nullptr;
  int32_t present = 0, rows = 0, nz = 0;
  int st = value(s, &present);
  if (st || !present) return st;
  if ((st = value(s, &rows)) || (st = value(s, &nz))) return st;
  if (!plausible(s, rows, 29) || !plausible(s, nz, 12)) return kShort;
  int32_t *col = nullptr, *type = nullptr, *beg = nullptr, *end = nullptr, *ind = nullptr;
  double *rhs = nullptr, *val = nullptr;
  char *sense = nullptr;
  if (!st) st = array(s, rows, &col);
  if (!st) st = array(s, rows, &type);
  if (!st) st = array(s, rows, &rhs);
  if (!st) st = array(s, rows, &sense);
  if (!st) st = array(s, rows, &beg);
  if (!st) st = array(s, rows, &end);
  if (!st) st = array(s, nz, &ind);
  if (!st) st = array(s, nz, &val);
  rowblock *b = nullptr;
  if (!st) b = rw_rowblock_create(rows > 0 ? rows : 1, nz > 0 ? nz : 1, '?', 1, &st);
  int64_t p = 0;
  for (int32_t i = 0; !st && i < rows; ++i) {
    if (col[i] < 0 || col[i] >= ncols || beg[i] < 0 || end[i] < beg[i] || end[i] > nz) {
      st = kShort;
      break;
    }
    b->beg[i] = p;
    b->indcol[i] = col[i];
    b->indtype[i] = type[i];
    b->rhs[i] = rhs[i];
    b->sense[i] = sense[i];
    for (int32_t k = beg[i]; k < end[i]; ++k, ++p) {
      if (ind[k] < 0 || ind[k] >= ncols) st = kShort;
      b->ind[p] = ind[k];
      b->val[p] = val[k];
    }
  }
  if (!st) {
    b->beg[rows] = p;
    b->nrows = rows;
    b->nnz = p;
    st = block_names(s, b);
  }
  if (st) rw_rowblock_free(&b);
  *out = b;
  for (int32_t **a : {&col, &type, &beg, &end, &ind}) mem_free(a);
  mem_free(&rhs);
  mem_free(&val);
  mem_free(&sense);
  return st;
}

// The quadratic-constraint block: a present flag, a names flag, the count,
// the records, then the name set when the names flag is set. Every record
// is created (empty after the first error, so the store always holds the
// announced count), its counts must not be negative, its columns must be
// columns of the problem, and it is brought into the store's normal form.
// The store is kept whatever the names flag says.
int qc_block(savfile &s, int32_t ncols, qconstrstore **out, detclock *clock) {
  int32_t present = 0, named = 0, count = 0;
  int st = value(s, &present);
  if (st || !present) return st;
  if ((st = qcp_reset_store(out))) return st;
  qconstrstore *q = *out;
  if ((st = value(s, &named)) || (st = value(s, &count))) return st;
  if (!plausible(s, count, 24)) return kShort;
  if (count > 0 && qcp_store_reserve(q, count)) return kMemory;
  int first = 0;
  for (int32_t k = 0; k < count; ++k) {
    qconstr *r = static_cast<qconstr *>(mem_alloc(sizeof(qconstr)));
    if (!r) return first ? first : kMemory;
    qcp_init_record(r, 0, 0);
    q->records[q->count++] = r;
    if (first) continue;
    int32_t l = 0, qn = 0, sense = 0;
    int st2 = value(s, &l);
    if (!st2) st2 = value(s, &qn);
    if (!st2) st2 = value(s, &r->rhs);
    if (!st2) st2 = value(s, &sense);
    if (!st2 && (l < 0 || qn < 0)) st2 = kShort;
    if (!st2) {
      r->sense = char(sense & 0xFF);
      st2 = array(s, l, &r->linind);
      if (!st2) st2 = array(s, l, &r->linval);
      if (!st2) st2 = array(s, qn, &r->quadrow);
      if (!st2) st2 = array(s, qn, &r->quadcol);
      if (!st2) st2 = array(s, qn, &r->quadval);
      if (!st2) r->linnzcnt = l, r->quadnzcnt = qn;
    }
    for (int32_t t = 0; !st2 && t < r->linnzcnt; ++t)
      if (r->linind[t] < 0 || r->linind[t] >= ncols) st2 = kShort;
    for (int64_t t = 0; !st2 && t < r->quadnzcnt; ++t)
      if (r->quadrow[t] < 0 || r->quadrow[t] >= ncols || r->quadcol[t] < 0 || r->quadcol[t] >= ncols) st2 = kShort;
    if (!st2) st2 = qcp_normalize(r, 0, clock);
    if (st2) {
      // The record stays, empty.
      qcp_free_record(&q->records[k]);
      q->records[k] = static_cast<qconstr *>(mem_alloc(sizeof(qconstr)));
      if (!q->records[k]) {
        q->count = k;
        return st2;
      }
      qcp_init_record(q->records[k], 0, 0);
      first = st2;
    }
  }
  if (first) return first;
  if (named) {
    nameset *names = nullptr;
    if ((st = name_set(s, &names))) return st;
    if (names && util_names_count(names) != q->count) {
      util_names_free(&names);
      return kShort;
    }
    util_names_free(&q->names);
    q->names = names;
  }
  return 0;
}

struct header_values {
  int32_t A, B, C, D, E, ncols, nrows, nfreenames, sense, colcap, rowcap, nzcap, freecap, freenz;
  uint32_t colstore, rowstore, freestore;
};

bool header_ok(const header_values &h) {
  auto bit = [](int32_t v) { return v == 0 || v == 1; };
  return bit(h.A) && bit(h.B) && bit(h.C) && bit(h.D) && h.ncols >= 0 && h.nrows >= 0 && h.colcap >= 0 &&
         h.rowcap >= 0 && h.nzcap >= 0 && (h.sense == 1 || h.sense == -1) && h.ncols <= h.colcap &&
         h.nrows <= h.rowcap && h.freecap >= 0 && h.freenz >= 0 &&
         (h.E == 0 || (h.nfreenames >= 0 && h.nfreenames <= h.freecap));
}

void close_file(savfile &s) {
  if (s.conv) util_close_converter(s.conv);
  s.conv = nullptr;
  io_close_compressed(nullptr, &s.f);
}

}  // namespace

int rw_sav_read_old_qc(FILE *f, int big, int32_t ncols, qconstrstore **out, detclock *clock) {
  savfile s;
  s.f = f;
  s.big = big;
  return qc_block(s, ncols, out, clock);
}

int rw_sav_read_old(vntenv *env, const char *filename, filemodel *m) {
  if (!env_handle_ok(env)) return VNTERR_NO_ENVIRONMENT;
  if (!filename || !m) return VNTERR_NULL_POINTER;
  *m = filemodel{};
  savfile s;
  // The byte order tried first (VNT_PARAM_REVERSEIND 1: most significant
  // byte first); the other one when the header fails its checks.
  s.big = env->gen->REVERSEIND != 0;
  char *head = nullptr;
  header_values h{};
  flags fl;
  int st = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    st = 0;
    s.f = io_open_compressed(env, filename, "rb", ".sav", 0, 1, &st);
    if (!s.f) return st ? st : -VNTERR_FAIL_OPEN_READ;
    s.left = -1;
    struct stat sb;
    if (!io_compression_kind(filename) && fstat(fileno(s.f), &sb) == 0 && S_ISREG(sb.st_mode)) s.left = sb.st_size;
    UErrorCode err = U_ZERO_ERROR;
    s.conv = util_open_converter(param_get_strval(env, VNT_PARAM_FILEENCODING), &err);
    if (!s.conv) st = kEncoding;
    if (!st) st = text(s, &head);
    if (!st && (!head || std::strncmp(head, "VANTO", 5) != 0)) {
      io_print_file_error(env, kNotSav, filename);
      st = -kNotSav;
    }
    if (!st) {
      fl = header_flags(head);
      char **texts[] = {&m->modelname, &m->objname, &m->rhsname, &m->rangesname, &m->boundsname};
      for (char **t : texts)
        if (!st) st = text(s, t);
    }
    if (!st) {
      int32_t *ints[] = {&h.A,          &h.B,     &h.C,      &h.D,      &h.E,     &h.ncols,   &h.nrows,
                         &h.nfreenames, &h.sense, &h.colcap, &h.rowcap, &h.nzcap, &h.freecap, &h.freenz};
      for (int32_t *v : ints)
        if (!st) st = value(s, v);
      for (uint32_t *v : {&h.colstore, &h.rowstore, &h.freestore})
        if (!st) st = value(s, v);
    }
    if (st) break;
    if (header_ok(h) && array(s, h.colcap, &m->obj) == 0) break;
    mem_free(&m->obj);
    if (attempt == 1) {
      io_print_file_error(env, kFormat, filename);
      st = -kFormat;
      break;
    }
    // The other byte order, from the start.
    s.big = !s.big;
    close_file(s);
    mem_free(&head);
    rw_model_free(m);
  }
  const int32_t n = h.ncols, mr = h.nrows;
  int64_t *beg = nullptr;
  int32_t *coloff = nullptr, *rowoff = nullptr;
  char *colstore = nullptr, *rowstore = nullptr;
  if (!st) {
    m->ncols = n;
    m->nrows = mr;
    m->objsense = h.sense;
    st = array(s, h.rowcap, &m->rhs);
  }
  if (!st) st = array(s, h.colcap, &m->lb);
  if (!st) st = array(s, h.colcap, &m->ub);
  if (!st) st = array(s, h.nzcap, &m->matval);
  if (!st) st = array(s, h.rowcap, &m->sense);
  if (!st) st = begins(s, h.colcap, &beg);
  if (!st) st = array(s, h.colcap, &m->matcnt);
  if (!st) st = array(s, h.nzcap, &m->matind);
  if (!st && h.B) st = array(s, h.rowcap, &m->range);
  if (!st) {
    // The columns loaded lie inside the entry arrays.
    int64_t end = 0;
    for (int32_t j = 0; j < n && !st; ++j) {
      if (beg[j] < 0 || m->matcnt[j] < 0 || beg[j] > h.nzcap || m->matcnt[j] > h.nzcap - beg[j])
        st = kShort;
      else
        end = std::max(end, beg[j] + m->matcnt[j]);
    }
    beg[n] = end;
    m->matbeg = beg;
    beg = nullptr;
  }
  // Free rows: read past them; nothing here uses them.
  if (!st) st = skip(s, 16 * int64_t(h.freecap) + 12 * int64_t(h.freenz));
  // Names.
  if (!st && h.C) st = array(s, n, &coloff);
  if (!st) st = array(s, int64_t(h.colstore), &colstore);
  if (!st && h.D) st = array(s, mr, &rowoff);
  if (!st) st = array(s, int64_t(h.rowstore), &rowstore);
  if (!st && h.E) st = skip(s, 4 * int64_t(h.nfreenames));
  if (!st) st = skip(s, int64_t(h.freestore));
  if (!st && h.C) st = convert_names(s, n, coloff, colstore, h.colstore, &m->colnames, &m->colstore);
  if (!st && h.D) st = convert_names(s, mr, rowoff, rowstore, h.rowstore, &m->rownames, &m->rowstore);
  if (!st && h.A) st = array(s, n, &m->cstat);
  if (!st && h.A) st = array(s, mr, &m->rstat);
  if (!st && fl.mip) {
    int32_t T = 0, X = 0, S = 0, Z = 0;
    st = value(s, &T);
    if (!st && !fl.form20) st = value(s, &X);
    if (!st) st = value(s, &S);
    if (!st) st = value(s, &Z);
    if (!st && (!plausible(s, S, 1) || !plausible(s, Z, 4))) st = kShort;
    if (!st && T) st = array(s, h.colcap, &m->ctype);
    if (!st && fl.form20) {
      // Sets of this form are not taken: their bytes are read past.
      st = skip(s, 9 * int64_t(S));
      if (!st && S != 0) {
        msg_print(env->warnch, "File '%s' has old format SOS definitions.\n", filename);
        msg_print(env->warnch, "They will be ignored.\n");
      }
    } else if (!st) {
      int32_t *sbeg = nullptr, *extra = nullptr;
      st = array(s, S, &m->sostype);
      if (!st && X) st = array(s, S, &extra);
      if (!st) st = array(s, S, &sbeg);
      if (!st) st = array(s, Z, &m->sosind);
      if (!st) st = array(s, Z, &m->soswt);
      if (!st) {
        m->sosbeg = static_cast<int64_t *>(mem_alloc(size_t(S + 1) * sizeof(int64_t)));
        if (!m->sosbeg) st = kMemory;
      }
      for (int32_t k = 0; !st && k < S; ++k) {
        if (sbeg[k] < 0 || sbeg[k] > Z || (k > 0 && sbeg[k] < sbeg[k - 1]))
          st = kShort;
        else
          m->sosbeg[k] = sbeg[k];
      }
      for (int32_t k = 0; !st && k < Z; ++k)
        if (m->sosind[k] < 0 || m->sosind[k] >= n) st = kShort;
      if (!st) {
        m->sosbeg[S] = Z;
        m->nsos = S;
        m->nsosmem = Z;
      }
      mem_free(&sbeg);
      mem_free(&extra);
    }
  }
  if (!st && fl.qp) {
    int32_t q = 0, g = 0;
    st = value(s, &q);
    if (!st) st = value(s, &g);
    if (q < 1) g = 0;
    if (!st && q < 0) q = 0;
    int64_t *qb = nullptr;
    int32_t *qc = nullptr, *qi = nullptr;
    double *qv = nullptr;
    if (!st && g) st = begins(s, h.colcap, &qb);
    if (!st && g) st = array(s, h.colcap, &qc);
    if (!st && g) st = array(s, q, &qi);
    if (!st && q >= 1) st = array(s, q, &qv);
    if (!st && q >= 1) {
      // Without begins the values are the diagonal, one per column.
      if (!g) {
        if (q > n) st = kShort;
        qb = static_cast<int64_t *>(mem_alloc(size_t(n + 1) * sizeof(int64_t)));
        qc = static_cast<int32_t *>(mem_alloc(size_t(n + 1) * sizeof(int32_t)));
        qi = static_cast<int32_t *>(mem_alloc(size_t(q) * sizeof(int32_t)));
        if (!st && (!qb || !qc || !qi)) st = kMemory;
        for (int32_t j = 0; !st && j < n; ++j) {
          qb[j] = j < q ? j : q;
          qc[j] = j < q ? 1 : 0;
          if (j < q) qi[j] = j;
        }
      }
      for (int32_t j = 0; !st && j < n; ++j) {
        if (qb[j] < 0 || qc[j] < 0 || qb[j] > q || qc[j] > q - qb[j]) st = kShort;
        for (int64_t k = qb[j]; !st && k < qb[j] + qc[j]; ++k)
          if (qi[k] < 0 || qi[k] >= n) st = kShort;
      }
      if (!st) {
        qb[n] = q;
        m->qbeg = qb, m->qcnt = qc, m->qind = qi, m->qval = qv, m->qnz = q;
        qb = nullptr, qc = nullptr, qi = nullptr, qv = nullptr;
      }
    }
    mem_free(&qb);
    mem_free(&qc);
    mem_free(&qi);
    mem_free(&qv);
  }
  if (!st && fl.cuts) st = row_block(s, n, &m->usercuts);
  if (!st && fl.cuts) st = row_block(s, n, &m->lazycons);
  if (!st && fl.qc) st = qc_block(s, n, &m->qconstrs, env_clock(env));
  if (!st && fl.names_ext) st = block_names(s, m->usercuts);
  if (!st && fl.names_ext) st = block_names(s, m->lazycons);
  if (!st && fl.names_ext) st = indicator_block(s, n, &m->indicators);
  if (!st && fl.names_ext) st = name_set(s, &m->sosnames);
  mem_free(&beg);
  mem_free(&coloff);
  mem_free(&rowoff);
  mem_free(&colstore);
  mem_free(&rowstore);
  mem_free(&head);
  close_file(s);
  if (st) rw_model_free(m);
  return st;
}
