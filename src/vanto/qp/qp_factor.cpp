// The factor of s·Q on the Cholesky engine, the convexity pre-tests that
// read it, and the installation of a diagonal-only Q.
#include "qp/qp_factor.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "qp/qp_store.h"

// A null env or gen is tolerated here and in the destructor by the same test, so the parameter is
// written back exactly when it was changed.
qp_emphasis_off::qp_emphasis_off(vntenv *e) : env(e) {
  if (env && env->gen) saved = env->gen->MEMORYEMPHASIS, env->gen->MEMORYEMPHASIS = 0;
}

qp_emphasis_off::~qp_emphasis_off() {
  if (env && env->gen) env->gen->MEMORYEMPHASIS = saved;
}

namespace {

// Allocates at least one element, so a Q without columns (k = 0) still gets a non-null pointer and
// a null always means out of memory.
int32_t *alloc_ints(int32_t k) { return static_cast<int32_t *>(mem_calloc(size_t(std::max(k, 1)), sizeof(int32_t))); }

// Orders, analyses and factors s·Q into qf (attached by the caller).
int build_factor(vntenv *env, qpdata *qp, qfactor *qf, int s, detclock *clock) {
  const qmatrix *q = qp->qmat;
  const int32_t k = qf->dim;
  // The numeric factorization runs on the calling team; outside a parallel
  // run there is no team to run on.
  const int threads = env_is_outermost(env) ? 1 : std::max(1, thr_count_barrier(env));
  if (int st = bar_create_factor(env, &qf->factor, k, k, 0, threads)) return st;
  if (k == 0) return 0;
  cholfactor *F = qf->factor;
  const cholqpattern pat{k, q->qcols, q->qbeg, q->qcnt, q->qind, q->qcolpos};
  if (int st = chol_choose_ordering_q(env, &pat, F->perm)) return st;
  // iperm is the inverse of perm: perm = {2, 0, 1} gives iperm[2] = 0, iperm[0] = 1, iperm[1] = 2.
  for (int32_t p = 0; p < k; ++p) F->iperm[F->perm[p]] = p;
  if (int st = chol_symbolic_q(env, F, &pat)) return st;
  // These copies must be in place before the numeric factorization, whose column callback reads
  // qf->order and qf->iorder.
  std::copy(F->perm, F->perm + k, qf->order);
  std::copy(F->iperm, F->iperm + k, qf->iorder);

  // The source carries qf itself, since qp->qfac stays null until qp_factor_q attaches the
  // finished record.
  qpcolsource src{qp, qf, double(s)};
  cholrequest req{F, qp_factor_column, &src, 1, F->dim};
  if (int st = bar_factor_numeric(&req, clock)) return st;

  // Entries of R = D^½·L' that count.
  int32_t *rows = alloc_ints(k);
  auto *vals = static_cast<double *>(mem_calloc(size_t(k), sizeof(double)));
  if (!rows || !vals) {
    mem_free(&rows), mem_free(&vals);
    return VNTERR_NO_MEMORY;
  }
  // Column j of L scaled by the root of its pivot is row j of R, so each entry counts towards the
  // R column named by its row index. A pivot of 4 and an L entry of 0.5 give 2 * 0.5 = 1, which
  // counts.
  for (int32_t j = 0; j < k; ++j) {
    int32_t cnt = 0;
    chol_get_factor_column(F->engine, j, &cnt, rows, vals, clock);
    // A negative pivot has no real root; it becomes 0 and its whole row is left out of the counts.
    const double u = vals[0] >= 0 ? std::sqrt(vals[0]) : 0.0;
    if (!(u > 1e-13)) continue;
    qf->colcount[qf->order[j]]++;
    for (int32_t e = 1; e < cnt; ++e)
      if (std::fabs(u * vals[size_t(e)]) > 1e-13) qf->colcount[qf->order[rows[size_t(e)]]]++;
  }
  mem_free(&rows), mem_free(&vals);
  for (int32_t p = 0; p < k; ++p) qf->nnz += qf->colcount[p];
  return 0;
}

// The verdict of a stored factor; -1 when none is stored.
int factor_verdict(const vntlp *lp, int strict) {
  const qfactor *qf = lp->qp->qfac;
  if (!qf || !qf->factor) return -1;
  // The strict verdict still accepts a smallest pivot down to -1e-10; the other one relies on the
  // engine's count of negative pivots.
  if (strict) return qf->factor->minpivot >= -1e-10 ? 1 : 0;
  return qf->factor->nnegpiv == 0 ? 1 : 0;
}

// s·q_jj >= -t for every column.
bool diagonal_passes(const vntlp *lp, double t, detclock *clock) {
  const qmatrix *q = lp->qp->qmat;
  const double s = lp->lpdata->objsen;
  const int32_t n = lp->lpdata->ncols;
  detclock_charge(clock, uint64_t(std::max(n, 0)));
  for (int32_t j = 0; j < n; ++j)
    if (s * q->qdiag[j] < -t) return false;
  return true;
}

}  // namespace

// Also called on a half-built record: calloc left whatever was not yet allocated null. The record
// itself goes last because its members are read first.
void qp_free_qfactor(qfactor **qfp, detclock *clock) {
  qfactor *qf = *qfp;
  if (!qf) return;
  bar_free_factor(&qf->factor, clock);
  mem_free(&qf->colcount);
  mem_free(&qf->order);
  mem_free(&qf->iorder);
  mem_free(qfp);
}

int qp_factor_q(vntenv *env, qpdata *qp, int s) {
  detclock *clock = env_clock(env);
  const int32_t k = qp->qmat->nqcols;
  // The old factor goes first, so a failed allocation below cannot leave one that belongs to an
  // earlier Q.
  qp_free_qfactor(&qp->qfac, clock);
  auto *qf = static_cast<qfactor *>(mem_calloc(1, sizeof(qfactor)));
  if (!qf) return VNTERR_NO_MEMORY;
  qf->dim = k;
  qf->colcount = alloc_ints(k);
  qf->order = alloc_ints(k);
  qf->iorder = alloc_ints(k);
  int st = (qf->colcount && qf->order && qf->iorder) ? 0 : VNTERR_NO_MEMORY;
  if (st == 0) {
    // The guard ends with this block, so the parameter is restored before the outcome is handled.
    qp_emphasis_off guard(env);
    st = build_factor(env, qp, qf, s, clock);
  }
  // A factor that failed or stopped early is never left for a pre-test.
  if (st != 0)
    qp_free_qfactor(&qf, clock);
  else
    qp->qfac = qf;
  return st;
}

void qp_factor_column(const void *source, int32_t j, double *v, detclock *clock) {
  const auto *src = static_cast<const qpcolsource *>(source);
  const qmatrix *q = src->qp->qmat;
  const qfactor *qf = src->qf;
  const int32_t c = q->qcols[qf->order[j]];
  // Clears the pivot position for a Q column that stores no diagonal entry.
  v[j] = 0.0;
  const int64_t b = q->qbeg[c], e = b + q->qcnt[c];
  for (int64_t p = b; p < e; ++p) {
    // Maps problem column to Q position to factor position. With qcols = {1, 4, 6} and order = {2,
    // 0, 1}, factor column 0 is problem column 6, and its entry in row 4 has Q position 1 and
    // lands in v[2].
    const int32_t f = qf->iorder[q->qcolpos[q->qind[p]]];
    if (f >= j) v[f] = src->scale * q->qval[p];
  }
  detclock_charge(clock, uint64_t(e - b) + 1);
}

void qp_source_factor_column(const qfactor *qf, int32_t j, int32_t *count, int32_t *rows, double *values,
                             detclock *clock) {
  chol_get_factor_column(qf->factor->engine, j, count, rows, values, clock);
}

int qp_diag_convex_pretest(const vntlp *lp, int strict, detclock *clock) {
  if (!lp->qp) return 1;
  if (!diagonal_passes(lp, strict ? 1e-10 : 1e-6, clock)) return 0;
  if (lp->qp->qmat->diagonly) return 1;
  // Without a factor nothing is proven about a non-diagonal Q: callers that
  // must decide factor Q first.
  const int v = factor_verdict(lp, strict);
  // An unknown verdict counts as a failure here, while qp_minor_convex_pretest lets it pass.
  return v < 0 ? 0 : v;
}

int qp_minor_convex_pretest(const vntlp *lp, int strict, detclock *clock) {
  if (!lp->qp) return 1;
  const double t = strict ? 1e-10 : 1e-6;
  if (!diagonal_passes(lp, t, clock)) return 0;
  const qmatrix *q = lp->qp->qmat;
  if (q->diagonly) return 1;
  const int32_t n = lp->lpdata->ncols;
  for (int32_t j = 0; j < n; ++j) {
    const int64_t b = q->qbeg[j], e = b + q->qcnt[j];
    detclock_charge(clock, uint64_t(e - b) + 1);
    for (int64_t p = b; p < e; ++p) {
      const double v = q->qval[p];
      const double prod = q->qdiag[q->qind[p]] * q->qdiag[j];
      // The sense drops out of the product because s * s = 1. Diagonals 1 and 4 with v = 2.1 give
      // 4 - 4.41 = -0.41 and fail; v = 2 gives 0 and passes, as does a diagonal entry paired with
      // itself. The tolerance grows with the product.
      if (prod - v * v < -t * (prod + 1)) return 0;
    }
  }
  // Without a factor, 1 means only that no 2x2 minor failed, which is necessary for convexity but
  // not sufficient.
  const int v = factor_verdict(lp, strict);
  return v < 0 ? 1 : v;
}

int qp_install_diagonal_q(vntenv *env, vntlp *lp, double **diag) {
  int64_t *qbeg = nullptr;
  int32_t *qcnt = nullptr, *qind = nullptr;
  double *qval = nullptr;
  int st = qp_construct_qdata(env, lp, &qbeg, &qcnt, &qind, &qval, 0, diag);
  if (st != 0) {
    // *diag is released on failure too, so the caller must not free or use it afterwards.
    mem_free(diag);
    qp_free_qdata(env, lp);
  }
  // Runs after a failure as well, since the Q data has been dropped by then and the type must
  // follow.
  prob_update_type(lp);
  return st;
}
