// Forward (L y = b) and backward (L' x = y) solves with the panel-stored
// unit lower factor, for one or two vectors in one pass over every panel.
// The pivots are not applied here: callers divide by diag in between.
#include <algorithm>

#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"

namespace {

inline const double *row_of(const double *P, int32_t k, int32_t h) {
  return h < k ? P + int64_t(h) * (h + 1) / 2 : P + int64_t(k) * h - int64_t(k) * (k - 1) / 2;
}

// The vectors of one solve: NR of them, each entry of the factor loaded once.
template <int NR>
struct vecs {
  double *x[NR];
};

// Diagonal block of panel f (k columns): x[f+j] −= Σ_{i<j} L(j,i) x[f+i].
template <int NR>
void fwd_diag(const double *P, int32_t f, int32_t k, vecs<NR> v) {
  for (int32_t j = 1; j < k; ++j) {
    const double *row = P + int64_t(j) * (j + 1) / 2;
    for (int r = 0; r < NR; ++r) {
      const double *xf = v.x[r] + f;
      double s0 = 0, s1 = 0;
      int32_t i = 0;
      for (; i + 2 <= j; i += 2) {
        s0 += row[i] * xf[i];
        s1 += row[i + 1] * xf[i + 1];
      }
      if (i < j) s0 += row[i] * xf[i];
      v.x[r][f + j] -= s0 + s1;
    }
  }
}

// Rows h in [from, to) of panel f: x[R[h]] −= Σ_{i<k} L(h,i) x[f+i].
template <int NR>
void fwd_rows(const double *P, const int32_t *R, int32_t f, int32_t k, int32_t from, int32_t to, vecs<NR> v) {
  for (int32_t h = from; h < to; ++h) {
    const double *row = row_of(P, k, h);
    for (int r = 0; r < NR; ++r) {
      const double *xf = v.x[r] + f;
      double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      int32_t i = 0;
      for (; i + 4 <= k; i += 4) {
        s0 += row[i] * xf[i];
        s1 += row[i + 1] * xf[i + 1];
        s2 += row[i + 2] * xf[i + 2];
        s3 += row[i + 3] * xf[i + 3];
      }
      for (; i < k; ++i) s0 += row[i] * xf[i];
      v.x[r][R[h]] -= (s0 + s1) + (s2 + s3);
    }
  }
}

// Rows h >= k of panel f into its own columns: x[f+i] −= L(h,i) x[R[h]];
// then the diagonal block from the bottom.
template <int NR>
void bwd_panel(const double *P, const int32_t *R, int32_t f, int32_t k, int32_t m, vecs<NR> v) {
  for (int32_t h = k; h < m; ++h) {
    const double *row = row_of(P, k, h);
    for (int r = 0; r < NR; ++r) {
      const double y = v.x[r][R[h]];
      if (y == 0.0) continue;
      double *xf = v.x[r] + f;
      for (int32_t i = 0; i < k; ++i) xf[i] -= row[i] * y;
    }
  }
  for (int32_t j = k - 1; j >= 1; --j) {
    const double *row = P + int64_t(j) * (j + 1) / 2;
    for (int r = 0; r < NR; ++r) {
      const double y = v.x[r][f + j];
      if (y == 0.0) continue;
      double *xf = v.x[r] + f;
      for (int32_t i = 0; i < j; ++i) xf[i] -= row[i] * y;
    }
  }
}

template <int NR>
int forward(cholfactor *F, vecs<NR> v, detclock *clock) {
  const int32_t n = F->dim;
  uint64_t ops = 0;
  for (int32_t f = 0; f < n; f = F->panelmap[f] + 1) {
    const int32_t k = F->panelmap[f] - f + 1, m = F->collen[f];
    const double *P = F->lval + F->panelbeg[f];
    fwd_diag<NR>(P, f, k, v);
    fwd_rows<NR>(P, F->rowlist[f], f, k, k, m, v);
    ops += uint64_t(k) * uint64_t(m) + uint64_t(m);
  }
  detclock_charge(clock, ops * NR);
  return 0;
}

template <int NR>
int backward(cholfactor *F, vecs<NR> v, detclock *clock) {
  const int32_t n = F->dim;
  uint64_t ops = 0;
  for (int32_t l = n - 1; l >= 0;) {
    const int32_t f = std::min(l, F->panelmap[l]);
    const int32_t k = F->panelmap[f] - f + 1, m = F->collen[f];
    bwd_panel<NR>(F->lval + F->panelbeg[f], F->rowlist[f], f, k, m, v);
    ops += uint64_t(k) * uint64_t(m) + uint64_t(m);
    l = f - 1;
  }
  detclock_charge(clock, ops * NR);
  return 0;
}

}  // namespace

int chol_forward_solve(cholfactor *F, double *x, detclock *clock) { return forward<1>(F, {{x}}, clock); }
int chol_forward_solve2(cholfactor *F, double *x, double *x2, detclock *clock) {
  return forward<2>(F, {{x, x2}}, clock);
}
int chol_backward_solve(cholfactor *F, double *x, detclock *clock) { return backward<1>(F, {{x}}, clock); }
int chol_backward_solve2(cholfactor *F, double *x, double *x2, detclock *clock) {
  return backward<2>(F, {{x, x2}}, clock);
}
