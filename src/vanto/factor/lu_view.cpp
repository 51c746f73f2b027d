// The factorization's view of a problem's stored data.
#include "factor/lu_view.h"

#include <algorithm>

#include "problem/prob_lp.h"

// Points a factorization view at column arrays and slack tables without copying matrix data, so
// the view is valid only as long as those arrays live. Both problem-level functions go through
// this setter and differ in whether the slack tables belong to the problem or to the caller.
void lu_view_set_arrays(lu_lpview *view, int m, int ncols, const int64_t *beg, const int32_t *cnt, const int32_t *ind,
                        const double *val, const int32_t *slack_row, const double *slack_coef) {
  view->m = m;
  view->ncols = ncols;
  view->beg = beg;
  view->cnt = cnt;
  view->ind = ind;
  view->val = val;
  view->slack_row = slack_row;
  view->slack_coef = slack_coef;
}

int lu_view_set_matrix(const vntlp *lp, lu_lpview *view) {
  const lpdata *d = lp->lpdata;
  lu_view_set_arrays(view, d->nrows, d->ncolsext, d->matbeg, d->matcnt, d->matind, d->matval, d->slackrow,
                     d->slackcoef);
  // Slack numbers follow the stored columns: with ncolsext 5 and ncolsslack 8 the result is 3.
  return d->ncolsslack - d->ncolsext;
}

int lu_view_set_matrix_own_slacks(const vntlp *lp, lu_lpview *view, int32_t *xrow, double *xcoef) {
  const lpdata *d = lp->lpdata;
  const int nslack = d->ncolsslack - d->ncolsext;
  std::copy(d->slackrow, d->slackrow + nslack, xrow);
  std::copy(d->slackcoef, d->slackcoef + nslack, xcoef);
  lu_view_set_arrays(view, d->nrows, d->ncolsext, d->matbeg, d->matcnt, d->matind, d->matval, xrow, xcoef);
  return nslack;
}
