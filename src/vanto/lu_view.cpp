// The factorization's view of a problem's stored data.
#include "lu_view.h"

#include "lp.h"

int lu_view_set_matrix(const vntlp *lp, lu_lpview *view) {
  const lpdata *d = lp->lpdata;
  view->m = d->nrows;
  view->ncols = d->ncolsext;
  view->beg = d->matbeg;
  view->cnt = d->matcnt;
  view->ind = d->matind;
  view->val = d->matval;
  view->slack_row = d->slackrow;
  view->slack_coef = d->slackcoef;
  return d->ncolsslack - d->ncolsext;
}
