// The SAV item of indicator constraints ([APPLICATION 7]) written from the
// general-constraint table (or a reduced problem's indicator set) and read
// back through the single-constraint add.
#include "sav/sav_cuts.h"

#include <cassert>
#include <vector>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "genc/ind_set.h"
#include "mippre/mippre_indtable.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "sav/sav_codec.h"
#include "vanto/vanto.h"

namespace {

// The item's arrays, gathered from either source.
struct ind_item {
  std::vector<int32_t> cols, types, ind;
  std::vector<int64_t> beg, end;
  std::vector<double> rhs, val;
  std::vector<char> sense;
  explicit ind_item(int32_t n)
      : cols(size_t(n)), types(size_t(n)), beg(size_t(n)), end(size_t(n)), rhs(size_t(n)), sense(size_t(n)) {}
};

int write_item(savcodec *c, int32_t n, const ind_item &it, const nameset *names) {
  const int64_t nz = int64_t(it.ind.size());
  int st = sav_begin_element(c, SAV_TAG_INDICATORS);
  if (!st) st = sav_write_int(c, n);
  if (!st) st = sav_write_long(c, nz);
  if (!st) st = sav_write_int_array(c, n, it.cols.data());
  if (!st) st = sav_write_int_array(c, n, it.types.data());
  if (!st) st = sav_write_double_array(c, n, it.rhs.data(), -1);
  if (!st) st = sav_write_char_array(c, n, it.sense.data(), -1);
  if (!st) st = sav_write_long_array(c, n, it.beg.data());
  if (!st) st = sav_write_long_array(c, n, it.end.data());
  if (!st) st = sav_write_int_array(c, nz, it.ind.data());
  if (!st) st = sav_write_double_array(c, nz, it.val.data(), -1);
  if (!st && names) st = util_names_write_sav(c, names);
  if (!st) st = sav_end_element(c, SAV_TAG_INDICATORS);
  return st;
}

}  // namespace

// The table's constraints, read through the indicator table queries.
int ind_sav_write(savcodec *c, const vntlp *lp) {
  const gconstrtable *t = lp->lpdata->gconstrs;
  const int32_t n = mippre_indtable_count(t);
  ind_item it(n);
  int32_t rows = 0;
  int64_t *beg = nullptr;
  int32_t *ind = nullptr;
  double *val = nullptr;
  int st = mippre_indtable_rows(t, &rows, &beg, &ind, &val, nullptr);
  if (!st) {
    it.ind.assign(ind, ind + beg[n]);
    it.val.assign(val, val + beg[n]);
    for (int32_t i = 0; i < n; ++i) {
      const int ty = mippre_indtable_type(t, i);
      it.cols[size_t(i)] = mippre_indtable_column(t, i);
      it.types[size_t(i)] = mippre_indtable_complemented(t, i) ? -ty : ty;
      it.rhs[size_t(i)] = mippre_indtable_rhs(t, i);
      it.sense[size_t(i)] = char(mippre_indtable_sense(t, i));
      it.beg[size_t(i)] = beg[i];
      it.end[size_t(i)] = beg[i + 1];
    }
  }
  mem_free(&beg);
  mem_free(&ind);
  mem_free(&val);
  if (st) return st;
  return write_item(c, n, it, genc_kind_names(t, VNT_CON_INDICATOR));
}

int ind_sav_write_indset(savcodec *c, const vntlp *lp) {
  const indicatorset *set = lp->lpdata->indicators;
  if (!set) return 0;
  const int32_t n = set->count;
  ind_item it(n);
  it.ind.resize(size_t(n));
  it.val.assign(size_t(n), 1.0);
  for (int32_t i = 0; i < n; ++i) {
    // A reduced problem's set holds only constraints active at 1 or at 0;
    // the always-active and removed states live in the presolve's working
    // set, and the reader would take them as constraint types.
    assert(set->state[i] == 1 || set->state[i] == -1);
    it.cols[size_t(i)] = set->indcol[i];
    it.types[size_t(i)] = set->state[i];
    it.rhs[size_t(i)] = set->rhs[i];
    it.sense[size_t(i)] = set->sense[i];
    it.beg[size_t(i)] = i;
    it.end[size_t(i)] = i + 1;
    it.ind[size_t(i)] = set->lincol[i];
  }
  return write_item(c, n, it, set->names);
}

int ind_sav_read(savcodec *c, vntenv *env, vntlp *lp) {
  int yes = 0;
  if (int st = sav_next_tag_is(c, SAV_TAG_INDICATORS, &yes); st || !yes) return st;
  int st = sav_read_begin_element(c, SAV_TAG_INDICATORS);
  int32_t n = 0;
  int64_t nz = 0;
  if (!st) st = sav_read_int(c, &n);
  if (!st) st = sav_read_long(c, &nz);
  // Counts are held against the octets that can still follow.
  if (!st && (n < 0 || nz < 0 || n > sav_bytes_left(c) || nz > sav_bytes_left(c))) st = SAV_ERR_DATA;
  if (st) return st;
  std::vector<int32_t> cols(static_cast<size_t>(n)), types(static_cast<size_t>(n)), ind(static_cast<size_t>(nz));
  std::vector<int64_t> beg(static_cast<size_t>(n)), end(static_cast<size_t>(n));
  std::vector<double> rhs(static_cast<size_t>(n)), val(static_cast<size_t>(nz));
  std::vector<char> sense(static_cast<size_t>(n));
  nameset *names = nullptr;
  st = sav_read_int_array(c, n, cols.data());
  if (!st) st = sav_read_int_array(c, n, types.data());
  if (!st) st = sav_read_double_array(c, n, rhs.data(), -1);
  if (!st) st = sav_read_char_array(c, n, sense.data(), -1);
  if (!st) st = sav_read_long_array(c, n, beg.data());
  if (!st) st = sav_read_long_array(c, n, end.data());
  if (!st) st = sav_read_int_array(c, nz, ind.data());
  if (!st) st = sav_read_double_array(c, nz, val.data(), -1);
  if (!st) st = sav_next_tag_is(c, 20, &yes);
  if (!st && yes) st = util_names_read_sav(c, &names);
  if (!st && names && util_names_count(names) != n) st = SAV_ERR_DATA;
  for (int32_t i = 0; !st && i < n; ++i)
    if (beg[size_t(i)] < 0 || end[size_t(i)] < beg[size_t(i)] || end[size_t(i)] > nz ||
        end[size_t(i)] - beg[size_t(i)] > INT32_MAX)
      st = SAV_ERR_DATA;
  if (!st) st = sav_read_end_element(c, SAV_TAG_INDICATORS);
  // Every constraint has its column, as the add entries ask (one without
  // could not be written to an LP file and read back): nothing is added
  // otherwise.
  for (int32_t i = 0; !st && i < n; ++i)
    if (cols[size_t(i)] < 0 || cols[size_t(i)] >= prob_num_cols(lp)) st = SAV_ERR_DATA;
  for (int32_t i = 0; !st && i < n; ++i) {
    const int32_t t = types[size_t(i)];
    const int64_t b = beg[size_t(i)];
    st = ind_add_one(env, lp, cols[size_t(i)], t < 0 ? 1 : 0, int(end[size_t(i)] - b), rhs[size_t(i)], sense[size_t(i)],
                     ind.data() + b, val.data() + b, t < 0 ? -t : t, names ? util_names_get(names, i) : nullptr);
  }
  util_names_free(&names);
  return st;
}
