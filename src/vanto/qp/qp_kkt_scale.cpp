// Scale factors of a KKT problem, chosen together for its blocks: the
// primal columns and QP rows from the matrix and the stationarity diagonal,
// everything else derived so that the stationarity rows and the dual and
// reduced-cost columns stay in balance with the primal part.
#include <cmath>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "qp/qp_kkt.h"

namespace {

int scale_hook(vntenv *env, vntlp *lp) { return qp_scale_kkt_problem(env, lp); }

void install() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().qp_scale_kkt = scale_hook; });
}
// The initializer of this constant runs install() during static initialization, so linking the
// file in is enough to set the hook; call_once keeps it to one assignment.
[[maybe_unused]] const bool g_hooks_installed = (install(), true);

}  // namespace

// Fills one factor per row and column; a matrix entry is divided by both. Needs the KKT layout,
// and on success leaves the arrays with the problem.
int qp_scale_kkt_problem(vntenv *env, vntlp *kkt) {
  kktlayout *k = qp_kkt_layout(kkt);
  if (!k) return VNTERR_NO_PROBLEM;
  lpdata *d = kkt->lpdata;
  detclock *clock = env_clock(env);
  const int32_t m = k->m, P = k->nprimal, nrows = d->nrows, ncols = d->ncols;
  // 1.
  prob_drop_scale_factors(kkt);
  double *R = static_cast<double *>(mem_alloc(sizeof(double) * size_t(d->rowspace > 0 ? d->rowspace : 1)));
  double *S = static_cast<double *>(mem_alloc(sizeof(double) * size_t(d->colspace > 0 ? d->colspace : 1)));
  auto *flag = static_cast<uint8_t *>(mem_alloc(size_t(P > 0 ? P : 1)));
  if (!R || !S || !flag) {
    mem_free(&R), mem_free(&S), mem_free(&flag);
    prob_drop_scale_factors(kkt);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < P; ++j) flag[j] = 0;
  for (int32_t i = 0; i < d->rowspace; ++i) R[i] = 0.0;
  auto entries = [d](int32_t j, auto f) {
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) f(d->matind[p], d->matval[p]);
  };
  uint64_t work = uint64_t(P) + uint64_t(d->rowspace);
  // 2. Stationarity diagonal.
  double M = 1e75;
  for (int32_t j = 0; j < P; ++j) {
    entries(j, [&](int32_t i, double a) {
      // Only a diagonal above 1e-13 flags its column; M keeps the smallest such value and stays at
      // 1e75 when there is none.
      if (i == m + j && a > 1e-13) {
        flag[j] = 1;
        S[j] = a;
        M = std::fmin(M, a);
      }
    });
    work += uint64_t(d->matcnt[j]);
  }
  // 3. Objective factor.
  double O = 1.0;
  if (M > 0.01) {
    double g = 1e75, h = 1.0;
    for (int32_t i = m; i < nrows; ++i) {
      const double b = std::fabs(d->rhs[i]);
      if (b != 0.0 && b < g) g = b;
      if (b > h) h = b;
    }
    work += uint64_t(nrows - m);
    // With M = 1 and right-hand sides 50 and 5000, O starts at 5000, stays below 1e4 and becomes
    // 50; an all-zero right-hand side gives 1.
    O = std::fmin(std::fmax(1.0, g) * 1e6, h);
    if (O > M * 1e4)
      O = M * 100;
    else
      O = O / 100;
    if (O < 2) O = 1.0;
  }
  k->objscale = O;
  // 4.
  for (int32_t j = 0; j < P; ++j)
    if (flag[j]) S[j] = std::sqrt(S[j] / O);
  // 5. Rows of the QP.
  for (int32_t c = 0; c < P; ++c) {
    if (d->matcnt[c] < 2) continue;
    const double p = flag[c] ? S[c] : 1.0;
    entries(c, [&](int32_t i, double a) {
      // R[i] grows to the largest |a| / p of its row, which relies on the zero fill above.
      if (i < m && std::fabs(a) > p * R[i]) R[i] = std::fabs(a) / p;
    });
    work += uint64_t(d->matcnt[c]);
  }
  for (int32_t i = 0; i < m; ++i)
    if (R[i] == 0.0) R[i] = 1.0;
  // 6. Unflagged primal columns.
  for (int32_t l = 0; l < P; ++l) {
    if (flag[l]) continue;
    double s = 0.0;
    entries(l, [&](int32_t i, double a) {
      // Uses the finished row factors, so the largest QP entry of an unflagged column scales to 1.
      if (i < m && std::fabs(a) > s * R[i]) s = std::fabs(a) / R[i];
    });
    S[l] = s == 0.0 ? 1.0 : s;
    work += uint64_t(d->matcnt[l]);
  }
  // 7. Derived factors.
  for (int32_t j = 0; j < P; ++j) R[m + j] = O * S[j];
  // The O in R[m + j] cancels here, so a transposed entry scales exactly like its primal twin. A
  // diagonal of 200 with O = 50 has S = 2 and R = 100, giving 200 / (2 * 100) = 1.
  for (int32_t i = 0; i < m; ++i) S[P + i] = R[i] / O;
  for (int32_t j = 0; j < P; ++j) S[P + m + j] = 1.0 / R[m + j];
  for (int32_t i = nrows; i < d->rowspace; ++i) R[i] = 1.0;
  for (int32_t j = ncols; j < d->colspace; ++j) S[j] = 1.0;
  work += 3 * uint64_t(P) + uint64_t(d->rowspace) + uint64_t(d->colspace);
  // Ownership of both arrays passes to the problem; only flag is freed here.
  d->rowscalestore = R;
  d->colscalestore = S;
  d->scalemode = 0;
  // 8.
  mem_free(&flag);
  detclock_charge(clock, work);
  return 0;
}
