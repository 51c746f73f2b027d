// Advanced starts from files: installation in the basis record, the names
// files are written with, and VNTreadcopysol.
#include <algorithm>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_names.h"
#include "files/rw_base.h"
#include "files/rw_xml.h"
#include "problem/prob_cache.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"

// Installs starting bases and solutions read from files in a problem, and supplies the row and
// column names that files are written and searched with. VNTreadcopysol sends a mixed-integer
// problem to the MIP start reader; for other problems it reads the file into arrays sized by the
// problem and passes them to rw_install_start. For writing, rw_filenames collects both name lists
// and their print widths, which suit the padding of rw_pad_name. The lists may point straight at
// the problem's own names, so they must not be used after those change.
int rw_install_start(vntenv *env, vntlp *lp, const int *cstat, const int *rstat, const double *x, const double *slack,
                     const double *dj, const double *pi) {
  // VNTcopystart also carries the start into a kept presolved problem; its
  // failure is reported there.
  int st = VNTcopystart(env, lp, cstat, rstat, x, slack, dj, pi);
  return st ? -st : 0;
}

const char *const *rw_file_names(vntenv *env, const vntlp *lp, int kind, rw_namelist *list) {
  const lpdata *d = lp->lpdata;
  char **names = kind == NAME_COL ? d->colname : d->rowname;
  const int32_t count = kind == NAME_COL ? d->ncols : d->nrows;
  if (names) return names;
  // Both vectors get their full size before a pointer is taken: growing the store later would move
  // its strings and leave dangling pointers in the list.
  list->store.resize(size_t(count));
  list->ptr.resize(size_t(count));
  for (int32_t k = 0; k < count; ++k) {
    list->store[size_t(k)] = util_item_name(env, kind, nullptr, count, k);
    list->ptr[size_t(k)] = list->store[size_t(k)].c_str();
  }
  return list->ptr.data();
}

rw_filenames::rw_filenames(vntenv *env, const vntlp *lp) {
  cols = rw_file_names(env, lp, NAME_COL, &cl);
  rows = rw_file_names(env, lp, NAME_ROW, &rl);
  const lpdata *d = lp->lpdata;
  // Widths are capped at 255, the length at which rw_pad_name cuts a name, so padded columns line
  // up.
  for (int32_t j = 0; j < d->ncols; ++j) cw = std::max(cw, std::min<size_t>(255, std::strlen(cols[j])));
  for (int32_t i = 0; i < d->nrows; ++i) rw = std::max(rw, std::min<size_t>(255, std::strlen(rows[i])));
}

// The result lives in buf and is valid until buf changes. With width 5, "x1" gets three blanks; a
// name longer than the width is not cut to it.
const char *rw_pad_name(std::string &buf, const char *name, size_t width) {
  buf.assign(name, std::min<size_t>(255, std::strlen(name)));
  if (buf.size() < width) buf.append(width - buf.size(), ' ');
  return buf.c_str();
}

rw_sortednames::rw_sortednames(vntenv *env, const char *const *nm, int64_t count)
    : names(nm), n(count), perm(static_cast<size_t>(count)) {
  // Only this permutation is sorted, so the names keep their places and a position found is the
  // item's own index.
  for (int64_t k = 0; k < count; ++k) perm[size_t(k)] = int32_t(k);
  rw_sort_names(count, names, perm.data(), env_clock(env));
}

int32_t rw_sortednames::find(vntenv *env, const char *name) const {
  return rw_find_name_sorted(env, names, name, perm.data(), n);
}

extern "C" {

VNTLIBAPI int VNTAPI VNTreadcopysol(VNTCENVptr env, VNTLPptr lp, const char *filename_str) {
  return rw_file_entry(env, lp, [&](vntenv *e, vntlp *lp) {
    // A mixed-integer problem reads every solution of the file as a MIP
    // start (the reader reports its own failure).
    if (prob_is_mip(lp)) {
      const int st = VNTreadcopymipstarts(e, lp, filename_str);
      return st ? -st : 0;
    }
    const lpdata *d = lp->lpdata;
    rw_solarrays a;
    int st = rw_read_sol_file(e, filename_str, d->ncols, d->nrows, d->colname, d->rowname, &a);
    if (!st) st = rw_install_start(e, lp, a.cstat, a.rstat, a.x, a.slack, a.dj, a.pi);
    return st;
  });
}

}  // extern "C"
