// Consistency of the dual fill-bias record with the basis it describes.
#pragma once
#include <cmath>

#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "lp/lpopt_dual.h"
#include "simplex/spx_bias.h"

// Each position's length is its basic column's and its weight follows from
// length and fill count; with `capped`, the count also stays within the cap
// (an update sets the leaving row's count uncapped). Returns the count of
// positions that break this; nonunit (if given) gains the count of weights
// other than 1.
inline int bias_mismatches(const vntlp *lp, int *nonunit = nullptr, bool capped = false) {
  const biasweights *b = lp->dual->bias;
  const lpdata *d = lp->lpdata;
  int bad = 0;
  for (int i = 0; i < d->nrows; ++i) {
    const int k = lp->soln->basishead[i];
    const double len = k < d->ncolsext ? double(d->matend[k] - d->matbeg[k]) : 1.0;
    const double w = (b->base + len) / (b->counts[i] + 100.0);
    bad += b->lengths[i] != len || (capped && b->counts[i] > b->cap) || std::fabs(b->weights[i] - w) > 1e-15 * w;
    if (nonunit) *nonunit += b->weights[i] != 1.0;
  }
  return bad;
}
