// Count propagation through the nonzero pattern of the factors: the sweeps
// of the dense FTRAN, where every L or U entry passes the whole count of its
// pivot on to its target, capped at m. Values, pivots and etas play no part.
#include <cstring>

#include "factor/lu_solve.h"

template <class V, class P> void lu_ftran_dense_bias(lufactor<V, P> *F, double *x, const double *b, detclock *clock) {
  const int m = F->m, lt = F->col_singleton_steps, ut = F->u_free_steps;
  const double cap = double(m);
  uint64_t C = 0;
  if (x != b) {
    if (m > 0) std::memcpy(x, b, size_t(m) * sizeof(double));
    C = 2 * uint64_t(m) + 1;
  }
  V *w = F->work_a;
  for (int k = 0; k < lt && k < m; ++k) w[k] = V(x[F->pivot_row[k]]);
  for (int k = lt; k < m; ++k) {
    const V v = V(x[F->pivot_row[k]]);
    w[k] = v;
    for (P e = F->lcol_start[k]; e < F->lcol_end[k]; ++e) {
      const int i = F->l_index[e];
      const double s = double(V(x[i]) + v);
      x[i] = s > cap ? cap : s;
    }
  }
  for (int p = m - 1; p >= ut; --p) {
    const V v = w[F->step_row[p]];
    const int j = F->pivot_col[p];
    for (P e = F->ucol_start[j]; e < F->ucol_end[j]; ++e) {
      V &t = w[F->ucol_index[e]];
      t += v;
      if (t > V(cap)) t = V(cap);
    }
    x[j] = double(v);
  }
  for (int p = 0; p < ut && p < m; ++p) x[F->pivot_col[p]] = double(w[F->step_row[p]]);
  detclock_charge(clock, C + 10 * uint64_t(m) - 2 * uint64_t(lt) - uint64_t(ut) + 6 + lu_lterm(F, 3, m - lt) +
                             lu_uterm(F, 3.0, m - ut));
}

#define LU_FTRAN_BIAS_INST(V, P) \
  template void lu_ftran_dense_bias<V, P>(lufactor<V, P> *, double *, const double *, detclock *);
LU_FOR_EACH_VARIANT(LU_FTRAN_BIAS_INST)
