// The SAV item of indicator constraints ([APPLICATION 7]) written from the
// general-constraint table and read back through the single-constraint add.
#include "sav/sav_cuts.h"

#include <vector>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "genc/genc_table.h"
#include "genc/ind_constr.h"
#include "problem/prob_lp.h"
#include "sav/sav_codec.h"
#include "vanto/vanto.h"

int ind_sav_write(savcodec *c, const vntlp *lp) {
  const int32_t n = ind_count(lp);
  std::vector<int32_t> cols(static_cast<size_t>(n)), types(static_cast<size_t>(n)), ind;
  std::vector<int64_t> beg(static_cast<size_t>(n)), end(static_cast<size_t>(n));
  std::vector<double> rhs(static_cast<size_t>(n)), val;
  std::vector<char> sense(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    ind_view v;
    ind_view_of(lp, i, &v);
    cols[size_t(i)] = v.col;
    types[size_t(i)] = v.comp ? -v.type : v.type;
    rhs[size_t(i)] = v.rhs;
    sense[size_t(i)] = v.sense;
    beg[size_t(i)] = int64_t(ind.size());
    ind.insert(ind.end(), v.ind, v.ind + v.cnt);
    val.insert(val.end(), v.val, v.val + v.cnt);
    end[size_t(i)] = int64_t(ind.size());
  }
  const int64_t nz = int64_t(ind.size());
  int st = sav_begin_element(c, SAV_TAG_INDICATORS);
  if (!st) st = sav_write_int(c, n);
  if (!st) st = sav_write_long(c, nz);
  if (!st) st = sav_write_int_array(c, n, cols.data());
  if (!st) st = sav_write_int_array(c, n, types.data());
  if (!st) st = sav_write_double_array(c, n, rhs.data(), -1);
  if (!st) st = sav_write_char_array(c, n, sense.data(), -1);
  if (!st) st = sav_write_long_array(c, n, beg.data());
  if (!st) st = sav_write_long_array(c, n, end.data());
  if (!st) st = sav_write_int_array(c, nz, ind.data());
  if (!st) st = sav_write_double_array(c, nz, val.data(), -1);
  const nameset *names = lp->lpdata->gconstrs ? genc_kind_names(lp->lpdata->gconstrs, VNT_CON_INDICATOR) : nullptr;
  if (!st && names) st = util_names_write_sav(c, names);
  if (!st) st = sav_end_element(c, SAV_TAG_INDICATORS);
  return st;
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
  for (int32_t i = 0; !st && i < n; ++i) {
    const int32_t t = types[size_t(i)];
    const int64_t b = beg[size_t(i)];
    st = ind_add_one(env, lp, cols[size_t(i)], t < 0 ? 1 : 0, int(end[size_t(i)] - b), rhs[size_t(i)],
                     sense[size_t(i)], ind.data() + b, val.data() + b, t < 0 ? -t : t,
                     names ? util_names_get(names, i) : nullptr);
  }
  util_names_free(&names);
  return st;
}
