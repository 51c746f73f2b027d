// SAV model file writer: the objective-name section [APPLICATION 3], the
// linear data [APPLICATION 4] and the start basis [APPLICATION 25] inside
// the file element, after the header.
#include <cstring>
#include <vector>

#include "base/env_apiframe.h"
#include "base/env.h"
#include "problem/prob_lp.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "problem/prob_predicates.h"
#include "problem/prob_cache.h"
#include "problem/prob_query.h"
#include "files/rw_write.h"
#include "sav/sav_codec.h"
#include "base/io_textstream.h"
#include "vanto/vanto.h"

namespace {

constexpr int kData = 1561;

// Linear data in user terms, compacted column by column over the storage
// columns (range columns included).
struct savdata {
  std::vector<double> obj, rhs, lb, ub, val;
  std::vector<int32_t> ind, cnt;
  std::vector<int64_t> beg;
};

void unscaled_copy(const rw_wview &v, savdata &s) {
  bool scaled = rw_view_scaled(&v);
  int32_t n = v.ncols, m = v.nrows, lc = v.ncolsext;
  s.obj.assign(v.obj, v.obj + n);
  s.rhs.assign(v.rhs, v.rhs + m);
  s.lb.assign(v.lb, v.lb + n);
  s.ub.assign(v.ub, v.ub + n);
  for (int32_t j = 0; j < lc; ++j) {
    s.beg.push_back(int64_t(s.ind.size()));
    for (int64_t p = v.matbeg[j]; p < v.matend[j]; ++p) {
      int32_t i = v.matind[p];
      s.ind.push_back(i);
      s.val.push_back(scaled ? v.matval[p] * v.rowscale[i] * v.colscale[j] : v.matval[p]);
    }
    s.cnt.push_back(int32_t(int64_t(s.ind.size()) - s.beg.back()));
  }
  if (!scaled) return;
  for (int32_t j = 0; j < n; ++j) {
    s.obj[j] *= v.colscale[j];
    if (s.lb[j] > -1e20) s.lb[j] /= v.colscale[j];
    if (s.ub[j] < 1e20) s.ub[j] /= v.colscale[j];
  }
  for (int32_t i = 0; i < m; ++i) s.rhs[i] *= v.rowscale[i];
}

int64_t name_bytes(char *const *names, int64_t n) {
  int64_t b = 0;
  for (int64_t k = 0; k < n; ++k) b += int64_t(std::strlen(names[k] ? names[k] : "")) + 1;
  return b;
}

int write_lp_section(savcodec *c, const rw_wview &v, const savdata &s) {
  int64_t nz = int64_t(s.ind.size());
  int32_t lc = v.ncolsext, lr = v.nrows;
  int st = sav_begin_element(c, 4);
  if (!st) st = sav_write_int(c, v.ncols);
  if (!st) st = sav_write_int(c, v.nrows);
  if (!st) st = sav_write_int(c, v.objsen);
  if (!st) st = sav_write_size(c, lc);
  if (!st) st = sav_write_size(c, lr);
  if (!st) st = sav_write_size(c, nz);
  if (!st) st = sav_write_double_array(c, v.ncols, s.obj.data(), -1);
  if (!st) st = sav_write_double_array(c, v.nrows, s.rhs.data(), -1);
  if (!st) st = sav_write_double_array(c, v.ncols, s.lb.data(), -1);
  if (!st) st = sav_write_double_array(c, v.ncols, s.ub.data(), -1);
  if (!st) st = sav_write_double_array(c, nz, s.val.data(), -1);
  if (!st) st = sav_write_int_array(c, nz, s.ind.data());
  if (!st) st = sav_write_long_array(c, lc, s.beg.data());
  if (!st) st = sav_write_int_array(c, lc, s.cnt.data());
  if (!st) st = sav_write_char_array(c, lr, v.sense, -1);
  if (!st && v.ctype) {
    std::vector<char> types(v.ctype, v.ctype + v.ncols);
    types.resize(size_t(lc), 'C');
    st = sav_write_char_array(c, lc, types.data(), 15);
  }
  if (!st && v.rngval) st = sav_write_double_array(c, lr, v.rngval, 16);
  if (!st && v.colname) st = util_names_write_list(c, v.ncols, v.colname, name_bytes(v.colname, v.ncols), 23);
  if (!st && v.rowname) st = util_names_write_list(c, v.nrows, v.rowname, name_bytes(v.rowname, v.nrows), 22);
  if (!st) st = sav_end_element(c, 4);
  return st;
}

int write_start_section(vntenv *env, savcodec *c, vntlp *lp) {
  if (!prob_has_basis(lp)) return 0;
  const lpdata *d = lp->lpdata;
  std::vector<int> cstat(size_t(d->ncols) + 1), rstat(size_t(d->nrows) + 1);
  if (prob_get_base(env, lp, cstat.data(), rstat.data())) return 0;  // no basis to save
  int st = sav_begin_element(c, 25);
  if (!st) st = sav_write_int_lists(c, d->ncols, cstat.data(), d->nrows, rstat.data());
  if (!st) st = sav_end_element(c, 25);
  return st;
}

int write_file(vntenv *env, vntlp *lp, const rw_wview &v, savcodec *c) {
  savdata s;
  try {
    unscaled_copy(v, s);
  } catch (...) {
    return 1001;
  }
  int st = sav_begin_element(c, SAV_TAG_FILE);
  if (!st) st = sav_write_header(c);
  if (!st) st = sav_begin_element(c, 3);
  if (!st) st = sav_write_string(c, v.objname && v.objname[0] ? v.objname : nullptr);
  if (!st) st = sav_end_element(c, 3);
  if (!st) st = write_lp_section(c, v, s);
  if (!st) st = write_start_section(env, c, lp);
  if (!st) st = sav_end_element(c, SAV_TAG_FILE);
  return st;
}

}  // namespace

int rw_sav_write(vntenv *env, vntlp *lp, const char *filename) {
  if (!prob_is_valid(lp) || !lp->lpdata) return 1009;
  if (!filename || !filename[0]) return 1421;
  if (int st = prob_complete(env, lp)) return st;
  rw_wview v{};
  int st = rw_view_from_problem(env, lp, &v);
  if (st) return st;
  // The file holds the linear data with column types and the start basis
  // only: a problem with more is refused rather than saved in part.
  if (v.nsos > 0 || v.ind.count > 0 || v.cuts.count > 0 || v.lazy.count > 0)
    st = 1017;
  else if (rw_view_has_qobj(&v))
    st = 1018;
  else if (v.nqc > 0)
    st = 1031;
  if (st) {
    rw_view_free(&v);
    return st;
  }
  savcodec c{};
  if (sav_open_write(env, filename, &c)) {
    rw_view_free(&v);
    io_print_file_error(env, 1422, filename);
    return -1422;
  }
  st = write_file(env, lp, v, &c);
  rw_view_free(&v);
  // A failed close is a failed write of the file's last octets.
  int cst = sav_close_write(&c);
  if (!st) st = cst;
  if (st == kData) st = 1562;
  return st;
}

extern "C" int VNTsavwrite(VNTCENVptr env, VNTCLPptr lp, const char *filename_str) {
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  return f.run([&] {
    vntlp *p = const_cast<vntlp *>(lp);
    if (!prob_resolve_fixed(&p)) return 1009;
    return rw_sav_write(const_cast<vntenv *>(env), p, filename_str);
  });
}
