// The SAV section of MIP data ([APPLICATION 5]): user cuts, lazy
// constraints and SOS sets, each an optional item in that order. Column
// types travel with the linear data.
#include <cstdint>
#include <vector>

#include "base/mem.h"
#include "base/util_nameset.h"
#include "genc/mipext_cuts.h"
#include "mip/mip_sos.h"
#include "problem/prob_add.h"
#include "problem/prob_lp.h"
#include "sav/sav_codec.h"
#include "sav/sav_cuts.h"

namespace {

int sos_write(savcodec *c, const vntlp *lp) {
  const sosdata *s = lp->lpdata->sos;
  if (!s || s->count <= 0) return 0;
  const int64_t nz = s->beg[s->count];
  int st = sav_begin_element(c, SAV_TAG_SOS);
  if (!st) st = sav_write_int(c, s->count);
  if (!st) st = sav_write_long(c, nz);
  if (!st) st = sav_write_char_array(c, s->count, s->types, -1);
  if (!st) st = sav_write_long_array(c, s->count, s->beg);
  if (!st) st = sav_write_int_array(c, nz, s->ind);
  if (!st) st = sav_write_double_array(c, nz, s->wt, -1);
  if (!st && s->names) st = util_names_write_sav(c, s->names);
  if (!st) st = sav_end_element(c, SAV_TAG_SOS);
  return st;
}

// Counts, begins and members are held against each other and against the
// problem's columns before the sets are loaded; the load replaces every set
// of the problem.
int sos_read(savcodec *c, vntenv *env, vntlp *lp) {
  int st = sav_read_begin_element(c, SAV_TAG_SOS);
  int32_t n = 0;
  int64_t nz = 0;
  if (!st) st = sav_read_int(c, &n);
  if (!st) st = sav_read_long(c, &nz);
  if (!st && (n < 0 || nz < 0 || n > sav_bytes_left(c) || nz > sav_bytes_left(c))) st = SAV_ERR_DATA;
  if (st) return st;
  std::vector<char> types(size_t(n) + 1);
  std::vector<int64_t> beg(size_t(n) + 1);
  std::vector<int32_t> ind(size_t(nz) + 1);
  std::vector<double> wt(size_t(nz) + 1);
  nameset *names = nullptr;
  int yes = 0;
  st = sav_read_char_array(c, n, types.data(), -1);
  if (!st) st = sav_read_long_array(c, n, beg.data());
  if (!st) st = sav_read_int_array(c, nz, ind.data());
  if (!st) st = sav_read_double_array(c, nz, wt.data(), -1);
  if (!st) st = sav_next_tag_is(c, SAV_TAG_NAMES, &yes);
  if (!st && yes) st = util_names_read_sav(c, &names);
  if (!st && names && util_names_count(names) != n) st = SAV_ERR_DATA;
  beg[size_t(n)] = nz;
  for (int32_t i = 0; !st && i < n; ++i)
    if ((i == 0 && beg[0] != 0) || beg[size_t(i)] < 0 || beg[size_t(i) + 1] < beg[size_t(i)]) st = SAV_ERR_DATA;
  const int32_t ncols = prob_num_cols(lp);
  for (int64_t k = 0; !st && k < nz; ++k)
    if (ind[size_t(k)] < 0 || ind[size_t(k)] >= ncols) st = SAV_ERR_DATA;
  if (!st && n > 0)
    st = mipdata_copy_sos(env, lp, n, nz, types.data(), beg.data(), ind.data(), wt.data(),
                          names ? util_names_array(names) : nullptr);
  if (!st) st = sav_read_end_element(c, SAV_TAG_SOS);
  util_names_free(&names);
  return st;
}

// The items of the section in file order, with the test that says whether
// the problem holds the data of the item.
struct mipitem {
  int tag;
  bool (*present)(const vntlp *);
  int (*write)(savcodec *, const vntlp *);
  int (*read)(savcodec *, vntenv *, vntlp *);
};
constexpr mipitem kMipItems[] = {
    {SAV_TAG_USERCUTS, [](const vntlp *lp) { return lp->lpdata->usercuts != nullptr; }, mipext_sav_write_usercuts,
     mipext_sav_read_usercuts},
    {SAV_TAG_LAZY, [](const vntlp *lp) { return lp->lpdata->lazycons != nullptr; }, mipext_sav_write_lazy,
     mipext_sav_read_lazy},
    {SAV_TAG_SOS, [](const vntlp *lp) { return lp->lpdata->sos && lp->lpdata->sos->count > 0; }, sos_write, sos_read},
};

}  // namespace

int mipdata_sav_write(savcodec *c, const vntlp *lp) {
  bool any = false;
  for (const mipitem &it : kMipItems) any = any || it.present(lp);
  if (!any) return 0;
  int st = sav_begin_element(c, SAV_TAG_MIP);
  for (const mipitem &it : kMipItems)
    if (!st && it.present(lp)) st = it.write(c, lp);
  if (!st) st = sav_end_element(c, SAV_TAG_MIP);
  return st;
}

int mipdata_sav_read(savcodec *c, vntenv *env, vntlp *lp) {
  int yes = 0;
  if (int st = sav_next_tag_is(c, SAV_TAG_MIP, &yes); st || !yes) return st;
  int st = sav_read_begin_element(c, SAV_TAG_MIP);
  for (const mipitem &it : kMipItems) {
    if (st) break;
    st = sav_next_tag_is(c, it.tag, &yes);
    if (!st && yes) st = it.read(c, env, lp);
  }
  if (!st) st = sav_read_end_element(c, SAV_TAG_MIP);
  return st;
}
