// Removing one row from the presolve matrix; the columns it leaves without
// any active entry are settled at once when the caller asks for it.
#include "base/env.h"
#include "presolve/pre.h"
#include "presolve/pre_reductions.h"

int pre_remove_row(vntenv *env, presolvestate *rec, const int64_t *row_beg, const int64_t *row_end,
                   const int32_t *col_ind, int32_t *row_len, int32_t *col_len, int32_t r, int settle) {
  if (row_len[r] < 1) return 0;
  ++rec->rows_removed;
  uint64_t work = 1;
  for (int64_t k = row_beg[r]; k < row_end[r]; ++k) {
    const int32_t j = col_ind[k];
    work += 3;
    if (col_len[j] <= 0) continue;
    if (--col_len[j] == 0 && settle) {
      if (int st = pre_settle_column(env, rec, j)) {
        env_charge(env, work);
        return st;
      }
    }
  }
  row_len[r] = -1;
  pre_mark_modified(rec, r, 0, 1, env_clock(env));
  env_charge(env, work);
  return 0;
}
