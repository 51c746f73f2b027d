// Convexity check and repair of Q for binary MIQPs: on binary columns
// x_j² = x_j, so the diagonal of Q may change freely when half the change
// moves into the linear objective. The repair picks the smallest diagonal
// tried that makes s·Q pass the strict convexity test.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qp/qp_factor.h"
#include "qp/qp_store.h"
#include "vanto/vanto_params.h"

namespace {

// Every Q column has type 'B' or 'I' (bounds not looked at).
bool integer_types(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const qmatrix *q = lp->qp->qmat;
  if (!d->ctype) return false;
  for (int32_t p = 0; p < q->nqcols; ++p) {
    const char t = d->ctype[q->qcols[p]];
    if (t != 'B' && t != 'I') return false;
  }
  return true;
}

// Every Q column is binary: type 'B', or 'I' with bounds exactly [0, 1].
bool binary_columns(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  const qmatrix *q = lp->qp->qmat;
  if (!integer_types(lp)) return false;
  for (int32_t p = 0; p < q->nqcols; ++p) {
    const int32_t j = q->qcols[p];
    if (d->ctype[j] == 'I' && !(d->lb[j] == 0.0 && d->ub[j] == 1.0)) return false;
  }
  return true;
}

// Sets Q_jj = v in the general form; a new entry takes the free slot after
// the column's entries (the caller made room) and keeps the rows sorted.
void set_diagonal(qmatrix *q, int32_t j, double v, detclock *clock) {
  const int64_t b = q->qbeg[j];
  int64_t e = b + q->qcnt[j], p = b;
  while (p < e && q->qind[p] < j) ++p;
  detclock_charge(clock, uint64_t(e - b) + 1);
  const bool found = p < e && q->qind[p] == j;
  if (v != 0.0 || std::isnan(v)) {
    if (!found) {
      std::memmove(q->qind + p + 1, q->qind + p, size_t(e - p) * sizeof(int32_t));
      std::memmove(q->qval + p + 1, q->qval + p, size_t(e - p) * sizeof(double));
      q->qind[p] = j;
      q->qcnt[j]++, q->qnnz++;
    }
    q->qval[p] = v;
  } else if (found) {
    std::memmove(q->qind + p, q->qind + p + 1, size_t(e - p - 1) * sizeof(int32_t));
    std::memmove(q->qval + p, q->qval + p + 1, size_t(e - p - 1) * sizeof(double));
    q->qcnt[j]--, q->qnnz--;
  }
  q->qdiag[j] = v;
}

void set_diagonals(qmatrix *q, const double *d, detclock *clock) {
  for (int32_t p = 0; p < q->nqcols; ++p) set_diagonal(q, q->qcols[p], d[p], clock);
}

// Sets the diagonal to d, refactors and runs the strict minor test.
int trial(vntenv *env, vntlp *lp, const double *d, bool *passes) {
  detclock *clock = env_clock(env);
  set_diagonals(lp->qp->qmat, d, clock);
  if (int st = qp_factor_q(env, lp->qp, lp->lpdata->objsen)) return st;
  *passes = qp_minor_convex_pretest(lp, 1, clock) == 1;
  return 0;
}

// Bounds of the diagonal per Q position: with U, s·Q is diagonally
// dominant; with W, every 2x2 principal minor of s·Q is nonnegative.
void diagonal_bounds(const vntlp *lp, double *U, double *W, double s, detclock *clock) {
  const qmatrix *q = lp->qp->qmat;
  const int32_t k = q->nqcols;
  for (int32_t p = 0; p < k; ++p) {
    const int32_t j = q->qcols[p];
    double sa = 0, sq = 0;
    for (int64_t e = q->qbeg[j]; e < q->qbeg[j] + q->qcnt[j]; ++e)
      if (q->qind[e] != j) sa += std::fabs(q->qval[e]), sq += q->qval[e] * q->qval[e];
    U[p] = sa, W[p] = std::sqrt(sq);  // W holds N_p for now
    detclock_charge(clock, uint64_t(q->qcnt[j]) + 1);
  }
  double m = 0;
  for (int32_t p = 0; p < k; ++p) {
    const int32_t j = q->qcols[p];
    for (int64_t e = q->qbeg[j]; e < q->qbeg[j] + q->qcnt[j]; ++e) {
      const int32_t i = q->qind[e];
      if (i == j) continue;
      const double v = q->qval[e];
      const double t = std::fabs(v) <= 1e-10 ? std::fabs(v) : v * v / (W[p] * W[q->qcolpos[i]]);
      m = std::max(m, t);
    }
  }
  for (int32_t p = 0; p < k; ++p) {
    W[p] = W[p] * std::sqrt(m) * s;
    U[p] = U[p] * 1.0000000001 * s;
  }
}

// Sets the diagonal to d and moves half of each change into c.
void apply_shift(vntlp *lp, const double *d, const double *old, detclock *clock) {
  qmatrix *q = lp->qp->qmat;
  set_diagonals(q, d, clock);
  for (int32_t p = 0; p < q->nqcols; ++p) {
    const int32_t j = q->qcols[p];
    lp->lpdata->obj[j] -= (q->qdiag[j] - old[j]) / 2;
  }
}

// Copies the column arrays with one free slot after each Q column.
int make_room(vntlp *lp) {
  qmatrix *q = lp->qp->qmat;
  const int32_t n = lp->lpdata->ncols;
  const int64_t cap = std::max(q->qnzcap, q->qnnz + q->nqcols);
  auto *ind = static_cast<int32_t *>(mem_calloc(size_t(std::max<int64_t>(cap, 1)), sizeof(int32_t)));
  auto *val = static_cast<double *>(mem_calloc(size_t(std::max<int64_t>(cap, 1)), sizeof(double)));
  if (!ind || !val) {
    mem_free(&ind), mem_free(&val);
    return VNTERR_NO_MEMORY;
  }
  int64_t pos = 0;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t c = q->qcnt[j];
    std::copy(q->qind + q->qbeg[j], q->qind + q->qbeg[j] + c, ind + pos);
    std::copy(q->qval + q->qbeg[j], q->qval + q->qbeg[j] + c, val + pos);
    q->qbeg[j] = pos;
    pos += c + (q->qcolpos[j] >= 0 ? 1 : 0);
  }
  mem_free(&q->qind), mem_free(&q->qval);
  q->qind = ind, q->qval = val, q->qnzcap = cap;
  return 0;
}

int repair_binary_diagonal(vntenv *env, vntlp *lp) {
  detclock *clock = env_clock(env);
  qmatrix *q = lp->qp->qmat;
  const int32_t n = lp->lpdata->ncols, k = q->nqcols;
  const double s = lp->lpdata->objsen;
  auto *O = static_cast<double *>(mem_calloc(size_t(std::max(n, 1)), sizeof(double)));
  auto *U = static_cast<double *>(mem_calloc(size_t(std::max(k, 1)), sizeof(double)));
  auto *W = static_cast<double *>(mem_calloc(size_t(std::max(k, 1)), sizeof(double)));
  auto *M = static_cast<double *>(mem_calloc(size_t(std::max(k, 1)), sizeof(double)));
  // Q positions of the columns at entry (a zero diagonal may drop a column
  // from qcols while the trials run).
  auto *cols = static_cast<int32_t *>(mem_calloc(size_t(std::max(k, 1)), sizeof(int32_t)));
  int st = (O && U && W && M && cols) ? 0 : VNTERR_NO_MEMORY;
  bool changed = false;
  if (st == 0) {
    std::copy(q->qdiag, q->qdiag + n, O);
    std::copy(q->qcols, q->qcols + k, cols);
    diagonal_bounds(lp, U, W, s, clock);
    bool proven = false;
    if (qp_minor_convex_pretest(lp, 1, clock) == 1) {
      for (int32_t p = 0; p < k && !proven; ++p) proven = (U[p] - q->qdiag[cols[p]]) * s > 1e-10;
      if (proven)
        for (int32_t p = 0; p < k; ++p) U[p] = q->qdiag[cols[p]];
    }
    const int steps = proven ? 5 : 10;
    st = make_room(lp);
    bool passes = false;
    if (st == 0) {
      changed = true;
      st = trial(env, lp, W, &passes);
    }
    if (st == 0 && passes) {
      apply_shift(lp, W, O, clock);
    } else if (st == 0) {
      if (!proven) {
        st = trial(env, lp, U, &passes);
        if (st == 0 && !passes) st = VNTERR_Q_NOT_POS_DEF;
      }
      for (int step = 0; st == 0 && step < steps; ++step) {
        for (int32_t p = 0; p < k; ++p) M[p] = (U[p] + W[p]) / 2;
        st = trial(env, lp, M, &passes);
        if (st == 0) std::copy(M, M + k, passes ? U : W);
      }
      if (st == 0) apply_shift(lp, U, O, clock);
    }
  }
  qp_free_qfactor(&lp->qp->qfac, clock);
  if (changed) {
    if (st != 0)
      for (int32_t p = 0; p < k; ++p) set_diagonal(q, cols[p], O[cols[p]], clock);
    qp_compact_q(q->qbeg, q->qcnt, q->qind, q->qval, n);
    // A diagonal that became 0 may have emptied a column.
    if (int st2 = qp_rebuild_q_index(q, n, lp->lpdata->ncolsext, q->colcap); st == 0) st = st2;
  }
  mem_free(&O), mem_free(&U), mem_free(&W), mem_free(&M), mem_free(&cols);
  return st;
}

}  // namespace

int qp_make_psd(vntenv *env, vntlp *lp) {
  if (!lp->qp) return 0;
  detclock *clock = env_clock(env);
  int32_t display = 0;
  int st = param_get_int(env, VNT_PARAM_BARDISPLAY, &display);
  if (st == 0) st = param_set_int(env, VNT_PARAM_BARDISPLAY, 0);
  if (st != 0) return st;
  const double s = lp->lpdata->objsen;
  // x² = x holds for binaries in the caller's units only: take the scaling
  // off before the binary test reads the bounds and before any change.
  if (integer_types(lp) && prob_is_scaled(lp)) {
    prob_unscale(env, lp);
    qp_free_qfactor(&lp->qp->qfac, clock);
  }
  const bool binary = binary_columns(lp);
  qmatrix *q = lp->qp->qmat;
  bool touched = false;
  if (q->diagonly) {
    if (binary) {
      for (int32_t p = 0; p < q->nqcols; ++p) {
        const int32_t j = q->qcols[p];
        if (s * q->qdiag[j] < 0) {
          lp->lpdata->obj[j] += (q->qdiag[j] - s) / 2;
          q->qdiag[j] = s;
          touched = true;
        }
      }
    } else if (qp_minor_convex_pretest(lp, 1, clock) != 1) {
      st = VNTERR_Q_NOT_POS_DEF;
    }
  } else {
    if (!lp->qp->qfac) st = qp_factor_q(env, lp->qp, int(s));
    if (st == 0 && binary) {
      int32_t presolve_messages = 1;
      param_get_int(env, PRM_PRESOLVE_MESSAGES, &presolve_messages);
      if (presolve_messages == 1 && qp_minor_convex_pretest(lp, 1, clock) != 1)
        msg_print(env->resch, "Repairing indefinite Q in the objective.\n");
      st = repair_binary_diagonal(env, lp);
      touched = true;
    } else if (st == 0 && qp_minor_convex_pretest(lp, 1, clock) != 1) {
      st = VNTERR_Q_NOT_POS_DEF;
    }
  }
  // Q and the objective changed: drop what was derived from them.
  if (touched) prob_invalidate(env, lp, CHANGE_QOBJ_COEF);
  if (display != 0) {
    const int st2 = param_set_int(env, VNT_PARAM_BARDISPLAY, display);
    if (st == 0) st = st2;
  }
  return st;
}
