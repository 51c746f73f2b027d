// The column view of [A I] and the product with a packed vector.
#include "simplex/spx_workvec.h"

#include "problem/prob_lp.h"

// ---- columns of [A I] ----

void spx_get_column(const vntlp *lp, int j, packedvec *view) {
  const lpdata *d = lp->lpdata;
  if (j < d->ncolsext) {
    // The length is taken from matend rather than from the next column's start, so unused space
    // between columns is harmless.
    const int64_t b = d->matbeg[j];
    view->len = int(d->matend[j] - b);
    view->ind = d->matind + b;
    view->val = d->matval + b;
  } else {
    view->len = 1;
    // A logical is a column with a single entry: with ncolsext 5, column 7 reads slackrow[2] and
    // slackcoef[2].
    view->ind = d->slackrow + (j - d->ncolsext);
    view->val = d->slackcoef + (j - d->ncolsext);
  }
}

void spx_pvec_minus_a_times(const vntlp *lp, packedvec *out, const packedvec *x, int32_t *marker, detclock *clock) {
  const int n = lp->lpdata->ncolsext;
  uint64_t work = 0;
  out->len = 0;
  for (int e = 0; e < x->len; ++e) {
    const int j = x->ind[e];
    const double xj = x->val[e];
    packedvec col;
    spx_get_column(lp, j, &col);
    if (j < n) work += 4 * uint64_t(col.len) + 1;
    for (int t = 0; t < col.len; ++t) {
      const int r = col.ind[t];
      const double a = col.val[t];
      if (marker[r] != 0) {
        out->val[marker[r] - 1] -= xj * a;
      } else {
        util_pvec_append(out, r, -xj * a);
        // The marker holds the entry's position plus one, so that 0 can mean a row not met yet.
        marker[r] = out->len;
      }
    }
  }
  // Entries that cancelled to zero are still listed in out, so this clears every marker that was
  // set.
  for (int k = 0; k < out->len; ++k) marker[out->ind[k]] = 0;
  detclock_charge(clock, work + 4 * uint64_t(x->len) + 2 * uint64_t(out->len) + 2);
}
