// Fill bias of the simplex pricing.
#include "simplex/spx_bias.h"

#include <cmath>
#include <cstring>

#include "base/mem.h"
#include "base/util_detclock.h"
#include "factor/lu_solve.h"
#include "problem/prob_records.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_workvec.h"

namespace {

// Rounds up to a multiple of 16, so 17 gives 32 and 32 stays 32; array parts laid out with it keep
// the 16-byte alignment of their base.
inline int64_t round16(int64_t n) { return (n + 15) / 16 * 16; }
constexpr int64_t BIAS_HEADER = (int64_t(sizeof(biasweights)) + 15) / 16 * 16;
constexpr double BIAS_MIN_PRODUCT = 3e7;  // rows x columns below this keep the bias off
constexpr double BIAS_ROW_SHARE = 0.2;
// Serves twice: as the count above which a row is dense, and as the term added to every count in
// the dual weights, which keeps their denominator well above zero.
constexpr double BIAS_DENSE_COUNT = 100.0;

// Modes whose weights may differ from 1. The plain trouble mark is not among them, as it carries
// no computed weights.
bool has_weights(int mode) {
  return mode == BIAS_DUAL || mode == BIAS_PRIMAL || mode == BIAS_DUAL_TROUBLE || mode == BIAS_PRIMAL_TROUBLE;
}

void reset_weights(biasweights *b, detclock *clock) {
  for (int i = 0; i < b->dim; ++i) b->weights[i] = 1.0;
  detclock_charge(clock, uint64_t(b->dim) + 1);
}

int column_length(const lpdata *d, int k) { return k < d->ncolsext ? int(d->matend[k] - d->matbeg[k]) : 1; }

}  // namespace

// Room for the header and three arrays of n doubles, each padded on its own: n = 3 needs 24 bytes
// per array, padded to 32, so 96 after the header. A negative n gives -1.
int64_t spx_bias_size(int n) {
  if (n < 0 || int64_t(n) > (int64_t(1) << 58) / 24) return -1;
  return BIAS_HEADER + 3 * round16(8 * int64_t(n));
}

void spx_bias_free(biasweights **b) { mem_free(b); }

// With a null buffer the arrays lie directly behind the header, so b must then start a block of
// spx_bias_size(n) bytes.
void spx_bias_init(biasweights *b, void *buffer, int n, int rows, int cols, int switched_off, detclock *clock) {
  char *base = buffer ? static_cast<char *>(buffer) : reinterpret_cast<char *>(b) + BIAS_HEADER;
  const int64_t part = round16(8 * int64_t(n));
  b->weights = reinterpret_cast<double *>(base);
  b->counts = reinterpret_cast<double *>(base + part);
  b->lengths = reinterpret_cast<double *>(base + 2 * part);
  b->dim = n;
  b->base = -1.0;
  b->cap = 0.0;
  // The switch wins over the size test. The product is formed in double so that it cannot
  // overflow: 5000 x 5000 is 2.5e7 and stays off, 6000 x 6000 is 3.6e7 and is enabled.
  if (switched_off)
    b->mode = BIAS_SWITCHED_OFF;
  else
    b->mode = double(rows) * double(cols) < BIAS_MIN_PRODUCT ? BIAS_OFF : BIAS_ENABLED;
  reset_weights(b, clock);
}

double spx_bias_base(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const simplexwork *w = lp->work;
  if (!w || !w->colclass) return 1.0;
  int fixed = 0;
  for (int j = 0; j < d->ncols; ++j) fixed += w->colclass[j] == SPX_CLASS_FIXED;
  // Also guards the division below, whose divisor is the number of columns not fixed.
  if (fixed >= d->ncols) return 1.0;
  return double(w->nzcount + d->ncols - d->ncolsslack) * 0.5 / double(d->ncols - fixed);
}

void spx_bias_after_factor_dual(biasweights *b, vntlp *lp, detclock *clock) {
  if (b->mode == BIAS_OFF || b->mode == BIAS_SWITCHED_OFF) return;
  const lpdata *d = lp->lpdata;
  const int m = d->nrows;
  b->base = spx_bias_base(lp);
  for (int i = 0; i < m; ++i) b->counts[i] = 1.0;
  lu_visit(lp->factor, [&](auto *f) { lu_ftran_dense_bias(f, b->counts, b->counts, clock); });
  // The cap grows with the rows: m = 1000 gives 200. For m = 400 it is 80, below the dense count,
  // so no row can then count as dense.
  b->cap = BIAS_ROW_SHARE * m;
  int dense = 0;
  for (int i = 0; i < m; ++i) {
    b->counts[i] = std::fmin(b->counts[i], b->cap);
    dense += b->counts[i] > BIAS_DENSE_COUNT;
  }
  const bool trouble = b->mode == BIAS_TROUBLE || b->mode == BIAS_DUAL_TROUBLE;
  // Too many dense rows turn the bias off, and later factorizations leave it off until the mode is
  // changed. A trouble mark overrides this test and keeps the weights in use.
  if (!trouble && dense > BIAS_ROW_SHARE * m) {
    if (b->mode != BIAS_ENABLED && b->mode != BIAS_OFF) reset_weights(b, clock);
    b->mode = BIAS_OFF;
    return;
  }
  for (int i = 0; i < m; ++i) {
    b->lengths[i] = column_length(d, lp->soln->basishead[i]);
    // Long columns raise a weight and high counts lower it: length 4, base 2 and count 20 give 6 /
    // 120 = 0.05.
    b->weights[i] = (b->lengths[i] + b->base) / (b->counts[i] + BIAS_DENSE_COUNT);
  }
  b->mode = trouble ? BIAS_DUAL_TROUBLE : BIAS_DUAL;
  detclock_charge(clock, 3 * uint64_t(m) + 1);
}

void spx_bias_after_update(biasweights *b, vntlp *lp, int r, int q, int btran_count, const workvec *alpha,
                           detclock *clock) {
  if (b->mode != BIAS_DUAL && b->mode != BIAS_DUAL_TROUBLE) return;
  // The entering column's length must be stored before the weights are recomputed below. Row r
  // gets its new weight only if alpha's pattern includes r.
  b->lengths[r] = column_length(lp->lpdata, q);
  const double cnt = btran_count;
  auto each = [&](auto &&f) {
    if (alpha->count >= 0) {
      for (int k = 0; k < alpha->count; ++k) f(alpha->ind[k]);
    } else {
      for (int i = 0; i < alpha->dim; ++i)
        if (alpha->val[i] != 0.0) f(i);
    }
  };
  // Row r is raised here too, but its count is then replaced. With cap 200 and cnt 80, a count of
  // 150 becomes 200 while row r gets 80.
  each([&](int i) { b->counts[i] = std::fmin(b->cap, b->counts[i] + cnt); });
  b->counts[r] = cnt;
  each([&](int i) { b->weights[i] = (b->base + b->lengths[i]) / (b->counts[i] + BIAS_DENSE_COUNT); });
  detclock_charge(clock, 2 * uint64_t(alpha->count >= 0 ? alpha->count : alpha->dim) + 1);
}

void spx_bias_after_factor_primal(biasweights *b, vntlp *lp, detclock *clock) {
  if (b->mode == BIAS_SWITCHED_OFF) return;
  int64_t fnz = 0, bnz = 0;
  lu_visit(lp->factor, [&](auto *f) {
    fnz = lu_factor_nnz(f);
    bnz = lu_basis_nnz(f);
  });
  // A factor over 1.1 times the basis entries turns the bias off: with 10000 basis entries, the
  // limit is 11000.
  if (double(fnz) > 1.1 * double(bnz)) {
    if (b->mode == BIAS_DUAL || b->mode == BIAS_PRIMAL) reset_weights(b, clock);
    b->mode = BIAS_OFF;
    return;
  }
  // Active primal weights are kept over later factorizations, since they use column lengths and
  // the base, not counts from the factor.
  if (b->mode == BIAS_PRIMAL || b->mode == BIAS_OFF) return;
  const lpdata *d = lp->lpdata;
  b->base = spx_bias_base(lp);
  for (int j = 0; j < b->dim; ++j)
    b->weights[j] = j < d->ncols ? 1.0 / (double(d->matend[j] - d->matbeg[j]) + b->base) : 1.0 / (b->base + 1.0);
  b->mode = BIAS_PRIMAL;
  detclock_charge(clock, 2 * uint64_t(b->dim) + 1);
}

namespace {
// Numerical trouble: an active bias keeps its side, every mode other than
// `keep` becomes the plain trouble mark.
void mark_trouble(biasweights *b, int keep) {
  if (b->mode == BIAS_DUAL)
    b->mode = BIAS_DUAL_TROUBLE;
  else if (b->mode == BIAS_PRIMAL)
    b->mode = BIAS_PRIMAL_TROUBLE;
  else if (b->mode != keep)
    b->mode = BIAS_TROUBLE;
}
}  // namespace

void spx_bias_mark_refactored(biasweights *b) { mark_trouble(b, BIAS_SWITCHED_OFF); }

void spx_bias_set_mode(biasweights *b, int mode, detclock *clock) {
  const bool plain = b->mode == BIAS_ENABLED || b->mode == BIAS_OFF || b->mode == BIAS_SWITCHED_OFF;
  switch (mode) {
    case BIAS_ENABLED:
    case BIAS_OFF:
    case BIAS_SWITCHED_OFF:
      if (!plain) reset_weights(b, clock);
      b->mode = mode;
      return;
    // Asking for a side only enables the bias; the weights are computed by that side's call after
    // the next factorization.
    case BIAS_DUAL:
    case BIAS_PRIMAL:
      if (b->mode == mode) return;
      if (!plain) reset_weights(b, clock);
      b->mode = BIAS_ENABLED;
      return;
    // An active bias keeps its own side even when the other side's trouble mode is requested.
    case BIAS_TROUBLE:
    case BIAS_DUAL_TROUBLE:
    case BIAS_PRIMAL_TROUBLE: mark_trouble(b, mode); return;
    default: return;
  }
}

int spx_bias_save(biasweights *b, biasweights *saved, detclock *clock) {
  if (has_weights(b->mode)) {
    auto *copy = static_cast<double *>(mem_alloc(size_t(b->dim > 0 ? b->dim : 1) * sizeof(double)));
    // Fails before b is changed, so the caller still has its weights and mode.
    if (!copy) return VNTERR_NO_MEMORY;
    if (b->dim > 0) std::memcpy(copy, b->weights, size_t(b->dim) * sizeof(double));
    saved->weights = copy;
    saved->dim = b->dim;
    reset_weights(b, clock);
  }
  saved->mode = b->mode;
  b->mode = BIAS_SWITCHED_OFF;
  return 0;
}

// Expects b to have the dimension it had when saved, and releases the copy that spx_bias_save
// allocated.
void spx_bias_restore(biasweights *b, biasweights *saved, detclock *clock) {
  b->mode = saved->mode;
  if (has_weights(saved->mode) && saved->weights) {
    if (b->dim > 0) std::memcpy(b->weights, saved->weights, size_t(b->dim) * sizeof(double));
    mem_free(&saved->weights);
    detclock_charge(clock, uint64_t(b->dim) + 1);
  }
  saved->mode = BIAS_OFF;
}
