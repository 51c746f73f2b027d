// The SAV items of user cuts ([APPLICATION 13]) and lazy constraints
// ([APPLICATION 14]): a row block and, when the set has names, its name set.
#include "sav/sav_cuts.h"

#include "base/env_apiframe.h"
#include "base/mem.h"
#include "base/util_nameset.h"
#include "genc/mipext_cuts.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "sav/sav_codec.h"

namespace {

// Each step runs only while the status is still 0, so the first failure is what the caller gets,
// and the end element is then not written.
int write_set(savcodec *c, const usercutset *s, int tag) {
  if (!s) return 0;
  int st = sav_begin_element(c, tag);
  if (!st) {
    // The entry after the last row's begin holds the total: with two rows and begins 0, 2, 5, nz
    // is 5. A set without begins counts as 0 nonzeros.
    const int64_t nz = s->begin ? s->begin[s->count] : 0;
    st = sav_write_row_block(c, s->count, nz, s->begin, s->index, s->value, s->sense, s->rhs);
  }
  if (!st && s->names) st = util_names_write_sav(c, s->names);
  if (!st) st = sav_end_element(c, tag);
  return st;
}

int read_set(savcodec *c, vntenv *env, vntlp *lp, bool lazy) {
  const int tag = lazy ? SAV_TAG_LAZY : SAV_TAG_USERCUTS;
  int st = sav_read_begin_element(c, tag);
  if (st) return st;
  int32_t rows = 0;
  int64_t nz = 0, *beg = nullptr;
  int32_t *ind = nullptr;
  double *val = nullptr, *rhs = nullptr;
  char *sense = nullptr;
  nameset *names = nullptr;
  st = sav_read_row_block(c, &rows, &nz, &beg, &ind, &val, &sense, &rhs);
  int yes = 0;
  // The name set is optional: when another element follows, names stays null and the append gets a
  // null name array.
  if (!st) st = sav_next_tag_is(c, 20, &yes);
  if (!st && yes) st = util_names_read_sav(c, &names);
  // The names must cover the rows they are read for.
  if (!st && names && util_names_count(names) != rows) st = VNTERR_SAV_FILE_DATA;
  // The item is read to its end before the problem is touched, so a malformed one appends no rows.
  if (!st) st = sav_read_end_element(c, tag);
  if (!st) st = env_check_handles(env, lp);
  if (!st && (!lp || !lp->lpdata)) st = VNTERR_NO_PROBLEM;
  if (!st) {
    // This runs before the append, so the change is raised even when the append then fails.
    if (lazy) prob_invalidate(env, lp, CHANGE_ROWS_ADDED);
    st = mipext_cutset_append(env, lp, lazy ? &lp->lpdata->lazycons : &lp->lpdata->usercuts, rows, nz, rhs, sense, beg,
                              ind, val, names ? util_names_array(names) : nullptr,
                              lazy ? MIPEXT_LAZY_LETTER : MIPEXT_USERCUT_LETTER);
  }
  // Failures after the begin element also arrive here, with pointers not yet filled still null.
  mem_free(&beg);
  mem_free(&ind);
  mem_free(&val);
  mem_free(&rhs);
  mem_free(&sense);
  util_names_free(&names);
  return st;
}

}  // namespace

int mipext_sav_write_usercuts(savcodec *c, const vntlp *lp) {
  return write_set(c, lp->lpdata->usercuts, SAV_TAG_USERCUTS);
}
int mipext_sav_write_lazy(savcodec *c, const vntlp *lp) { return write_set(c, lp->lpdata->lazycons, SAV_TAG_LAZY); }
int mipext_sav_read_usercuts(savcodec *c, vntenv *env, vntlp *lp) { return read_set(c, env, lp, false); }
int mipext_sav_read_lazy(savcodec *c, vntenv *env, vntlp *lp) { return read_set(c, env, lp, true); }
