// SAV model file reader: the file element and its header, then the
// sections in their fixed order, each loaded straight into the problem.
// Counts read from the file are checked against each other and against the
// data present before any array is sized or indexed by them.
#include <cstring>

#include "base/env.h"
#include "base/io_textstream.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_nameset.h"
#include "files/rw_model.h"
#include "files/rw_sav.h"
#include "files/rw_stores.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_check.h"
#include "problem/prob_copy.h"
#include "problem/prob_lp.h"
#include "sav/sav_codec.h"
#include "sav/sav_cuts.h"
#include "vanto/vanto.h"
#include "vanto/vanto_params.h"

namespace {

constexpr int kData = VNTERR_SAV_FILE_DATA;

// The sections in file order: their loaders, the bit of skipped content and
// its warning line.
constexpr struct {
  int (*load)(savcodec *, vntlp *);
  int bit;
  const char *text;
} kSections[] = {
    {rw_sav_read_names_section, 2, "Warning: - additional names ignored\n"},
    {rw_sav_read_lp_section, 4, "Warning: - additional LP data ignored.\n"},
    {rw_sav_read_mip_section, 8, "Warning: - additional MIP data ignored.\n"},
    {rw_sav_read_qp_section, 16, "Warning: - additional QP data ignored.\n"},
    {rw_sav_read_indicator_section, 32, "Warning: - additional indicator information ignored.\n"},
    {rw_sav_read_start_section, 64, "Warning: - additional starting information ignored.\n"},
};

template <class T> T *alloc_n(int64_t n, int *st) {
  if (*st) return nullptr;
  if (n < 0 || uint64_t(n) > SIZE_MAX / sizeof(T)) {
    *st = VNTERR_NO_MEMORY;
    return nullptr;
  }
  T *p = static_cast<T *>(mem_alloc(size_t(n > 0 ? n : 1) * sizeof(T)));
  if (!p) *st = VNTERR_NO_MEMORY;
  return p;
}

// The working arrays of the LP section, freed on every path.
struct lpsection {
  double *obj = nullptr, *lb = nullptr, *ub = nullptr, *rhs = nullptr, *val = nullptr, *rng = nullptr;
  int64_t *beg = nullptr;
  int32_t *cnt = nullptr, *ind = nullptr;
  char *sense = nullptr, *ctype = nullptr;
  char **colnames = nullptr, **rownames = nullptr;
  char *colstore = nullptr, *rowstore = nullptr;
  ~lpsection() {
    for (double **p : {&obj, &lb, &ub, &rhs, &val, &rng}) mem_free(p);
    mem_free(&beg);
    mem_free(&cnt);
    mem_free(&ind);
    mem_free(&sense);
    mem_free(&ctype);
    mem_free(&colnames);
    mem_free(&rownames);
    mem_free(&colstore);
    mem_free(&rowstore);
  }
};

// An optional name list: refused unless it names every item.
int read_names(savcodec *c, int tag, int32_t count, char ***names, char **store) {
  int yes = 0;
  int st = sav_next_tag_is(c, tag, &yes);
  if (st || !yes) return st;
  int32_t n = 0;
  int64_t bytes = 0;
  st = util_names_read_list(c, &n, names, &bytes, store, tag);
  if (!st && n != count) st = kData;
  return st;
}

}  // namespace

int rw_sav_read_names_section(savcodec *c, vntlp *lp) {
  char *text = nullptr;
  int st = sav_read_begin_element(c, 3);
  if (!st) st = sav_read_string(c, &text);
  if (!st) st = prob_set_name(c->env, lp, text);
  if (!st) st = sav_read_end_element(c, 3);
  mem_free(&text);
  return st;
}

int rw_sav_read_lp_section(savcodec *c, vntlp *lp) {
  int32_t n = 0, m = 0, objsen = 1;
  int64_t lc = 0, lr = 0, nz = 0;
  int st = sav_read_begin_element(c, 4);
  if (!st) st = sav_read_int(c, &n);
  if (!st) st = sav_read_int(c, &m);
  if (!st) st = sav_read_int(c, &objsen);
  if (!st) st = sav_read_long_copy(c, &lc);
  if (!st) st = sav_read_long_copy(c, &lr);
  if (!st) st = sav_read_long_copy(c, &nz);
  // The arrays are sized by lc, lr and nz and filled by n and m: a file
  // whose counts disagree is refused. Every entry takes octets of the
  // file, so no count exceeds what is left of it.
  if (!st && (n < 0 || m < 0 || lc < n || lr != m || nz < 0)) st = kData;
  if (!st && (lc > sav_bytes_left(c) || lr > sav_bytes_left(c) || nz > sav_bytes_left(c))) st = kData;
  lpsection s;
  s.obj = alloc_n<double>(lc, &st);
  s.lb = alloc_n<double>(lc, &st);
  s.ub = alloc_n<double>(lc, &st);
  s.beg = alloc_n<int64_t>(lc, &st);
  s.cnt = alloc_n<int32_t>(lc, &st);
  s.rhs = alloc_n<double>(lr, &st);
  s.sense = alloc_n<char>(lr, &st);
  s.val = alloc_n<double>(nz, &st);
  s.ind = alloc_n<int32_t>(nz, &st);
  if (!st) st = sav_read_double_array(c, n, s.obj, -1);
  if (!st) st = sav_read_double_array(c, m, s.rhs, -1);
  if (!st) st = sav_read_double_array(c, n, s.lb, -1);
  if (!st) st = sav_read_double_array(c, n, s.ub, -1);
  if (!st) st = sav_read_double_array(c, nz, s.val, -1);
  if (!st) st = sav_read_int_array(c, nz, s.ind);
  if (!st) st = sav_read_long_array(c, lc, s.beg);
  if (!st) st = sav_read_int_array(c, lc, s.cnt);
  if (!st) st = sav_read_char_array(c, lr, s.sense, -1);
  int yes = 0;
  if (!st) st = sav_next_tag_is(c, 15, &yes);
  if (!st && yes) {
    s.ctype = alloc_n<char>(lc, &st);
    if (!st) st = sav_read_char_array(c, lc, s.ctype, 15);
  }
  if (!st) st = sav_next_tag_is(c, 16, &yes);
  if (!st && yes) {
    s.rng = alloc_n<double>(lr, &st);
    if (!st) st = sav_read_double_array(c, lr, s.rng, 16);
  }
  if (!st) st = read_names(c, 23, n, &s.colnames, &s.colstore);
  if (!st) st = read_names(c, 22, m, &s.rownames, &s.rowstore);
  // The columns loaded lie inside the entry arrays; their row indices are
  // checked by the copy.
  for (int32_t j = 0; j < n && !st; ++j)
    if (s.beg[j] < 0 || s.cnt[j] < 0 || s.beg[j] > nz || s.cnt[j] > nz - s.beg[j]) st = kData;
  // The copy takes columns in ascending storage order; a file written from
  // storage in which changes moved columns has them in another order, and
  // its columns are packed in column order first.
  bool ascending = true;
  for (int32_t j = 1; !st && j < n && ascending; ++j) ascending = s.beg[j] >= s.beg[j - 1];
  if (!st && !ascending) {
    int64_t used = 0;
    for (int32_t j = 0; j < n; ++j) used += s.cnt[j];
    int32_t *ind = alloc_n<int32_t>(used, &st);
    double *val = alloc_n<double>(used, &st);
    if (!st) {
      int64_t p = 0;
      for (int32_t j = 0; j < n; ++j) {
        std::memcpy(ind + p, s.ind + s.beg[j], size_t(s.cnt[j]) * sizeof(int32_t));
        std::memcpy(val + p, s.val + s.beg[j], size_t(s.cnt[j]) * sizeof(double));
        s.beg[j] = p;
        p += s.cnt[j];
      }
      std::swap(ind, s.ind);
      std::swap(val, s.val);
    }
    mem_free(&ind);
    mem_free(&val);
  }
  if (!st)
    st = prob_copy_problem(c->env, lp, n, m, objsen, s.obj, s.rhs, s.sense, s.beg, s.cnt, s.ind, s.val, s.lb, s.ub,
                           s.rng, s.colnames, s.rownames);
  if (!st) {
    // Column types replace the problem's, and the stores of the other
    // sections start empty.
    filemodel fm{};
    fm.ncols = n;
    fm.ctype = s.ctype;
    if (s.ctype) st = prob_check_ctypes(c->env, n, s.ctype);
    if (!st) st = rw_stores_take(c->env, lp, &fm);
    prob_update_type(lp);
    if (st) return st;  // the problem keeps the new linear data; the section is not left
  }
  if (!st) st = sav_read_end_element(c, 4);
  return st;
}

int rw_sav_read_mip_section(savcodec *c, vntlp *lp) { return mipdata_sav_read(c, c->env, lp); }
int rw_sav_read_qp_section(savcodec *c, vntlp *lp) { return qp_sav_read_section(c, c->env, lp); }
int rw_sav_read_indicator_section(savcodec *c, vntlp *lp) {
  int st = ind_sav_read(c, c->env, lp);
  prob_update_type(lp);
  return st;
}

void rw_sav_install_basis(vntenv *env, vntlp *lp, int32_t nc, const int32_t *cstat, int32_t nr, const int32_t *rstat) {
  const lpdata *d = lp->lpdata;
  int bst = nc == d->ncols && nr == d->nrows ? VNTcopybase(env, lp, cstat, rstat) : 1;
  if (bst) {
    msg_print(env->warnch, "Warning:  File contains basis.  Basis not loaded.\n");
  } else {
    msg_print(env->warnch, "Warning:  File contains basis.  Basis is loaded.\n");
    if (param_get_intval(env, VNT_PARAM_ADVIND) == 0)
      msg_print(env->warnch, "Warning:  Advanced indicator is not set.\n");
  }
}

int rw_sav_read_start_section(savcodec *c, vntlp *lp) {
  int yes = 0;
  int st = sav_next_tag_is(c, 25, &yes);
  if (st || !yes) return st;
  int32_t nc = 0, nr = 0;
  int32_t *cstat = nullptr, *rstat = nullptr;
  st = sav_read_begin_element(c, 25);
  if (!st) st = sav_next_tag_is(c, 10, &yes);
  if (!st && yes) st = sav_read_int_lists(c, &nc, &cstat, &nr, &rstat);
  if (!st && cstat && rstat) rw_sav_install_basis(c->env, lp, nc, cstat, nr, rstat);
  if (!st) st = sav_read_end_element(c, 25);
  mem_free(&cstat);
  mem_free(&rstat);
  return st;
}

int sav_read_file(vntenv *env, vntlp *lp, const char *filename) {
  savcodec c{};
  int st = sav_open_read(env, filename, &c);
  if (st) return st;
  st = sav_read_begin_element(&c, SAV_TAG_FILE);
  if (!st) st = sav_read_header(&c);
  if (st == VNTERR_NOT_SAV_FILE) {
    sav_close_read(&c);
    io_print_file_error(env, VNTERR_NOT_SAV_FILE, filename);
    return -VNTERR_NOT_SAV_FILE;
  }
  // Skipped content: bit 1 for the header and the file element itself, the
  // section's bit for each section.
  int bits = c.extra ? 1 : 0;
  c.extra = 0;
  for (const auto &s : kSections) {
    if (st) break;
    st = s.load(&c, lp);
    if (c.extra) bits |= s.bit;
    c.extra = 0;
  }
  if (!st) st = sav_read_end_element(&c, SAV_TAG_FILE);
  if (!st && c.extra) bits |= 1;
  // A close that reports damaged compressed input after everything was
  // read still fails the read.
  if (sav_close_read(&c) && !st) st = kData;
  if (!st && bits && env->warnch) {
    msg_print(env->warnch, "Warning: Additional data in SAV file ignored.\n");
    for (const auto &s : kSections)
      if (bits & s.bit) msg_print(env->warnch, "%s", s.text);
  }
  return st;
}
