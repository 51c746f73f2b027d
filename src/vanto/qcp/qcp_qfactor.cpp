// The factor of a quadratic constraint's matrix: the symmetric expansion of
// its triplets, the local numbering of the columns it uses, the detection of
// cone heads and rotated partners, and the factorization on the sparse
// Cholesky engine (ordering and symbolic step of a Q pattern, numeric
// factor through a column source over the expansion).
#include <algorithm>

#include "base/env.h"
#include "base/mem.h"
#include "base/mt/thr.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "cholesky/chol_factor.h"
#include "cholesky/chol_numeric.h"
#include "cholesky/chol_order.h"
#include "cholesky/chol_symbolic.h"
#include "qcp/qcp_cone.h"
#include "qp/qp_factor.h"

namespace {

// The expansion in local numbering, grouped by local column: the pattern
// the ordering and the symbolic step read and the values the numeric step
// takes.
struct localq {
  int32_t n = 0;
  int64_t *beg = nullptr;  // n + 1
  int32_t *cnt = nullptr;  // n
  int32_t *row = nullptr;  // local row of each entry
  double *val = nullptr;
  int32_t *ident = nullptr;  // identity, the pattern's column list and map
  ~localq() { mem_free(&beg), mem_free(&cnt), mem_free(&row), mem_free(&val), mem_free(&ident); }
};

struct qcolumn_source {
  const localq *q;
  const cholfactor *f;
  double scalar;
};

// Column j of scalar·Q in factor order (entries on and below the diagonal).
void qcp_q_row_values(const void *owner, int32_t j, double *dense, detclock *clock) {
  const auto *s = static_cast<const qcolumn_source *>(owner);
  const int32_t c = s->f->perm[j];
  const int64_t b = s->q->beg[c], e = s->q->beg[c + 1];
  for (int64_t p = b; p < e; ++p) {
    const int32_t f = s->f->iperm[s->q->row[p]];
    if (f >= j) dense[f] = s->scalar * s->q->val[p];
  }
  detclock_charge(clock, uint64_t(e - b) + 1);
}

// Steps 1-2: the symmetric expansion when some product term exists.
int expand(qconstr *qc, int32_t ncols, detclock *clock) {
  int64_t *start = mem_calloc_n<int64_t>(int64_t(ncols) + 1);
  if (!start) return VNTERR_NO_MEMORY;
  int64_t k = 0;
  for (int64_t t = 0; t < qc->quadnzcnt; ++t) {
    start[qc->quadcol[t] + 1]++, ++k;
    if (qc->quadrow[t] != qc->quadcol[t]) start[qc->quadrow[t] + 1]++, ++k;
  }
  detclock_charge(clock, uint64_t(qc->quadnzcnt) + uint64_t(ncols));
  if (k == qc->quadnzcnt) {
    mem_free(&start);
    qc->fullnzcnt = 0;
    return 0;
  }
  qc->fullnzcnt = k;
  qc->fullcol = mem_calloc_n<int32_t>(k);
  qc->fullrow = mem_calloc_n<int32_t>(k);
  qc->fullval = mem_calloc_n<double>(k);
  if (!qc->fullcol || !qc->fullrow || !qc->fullval) {
    mem_free(&start);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t j = 0; j < ncols; ++j) start[j + 1] += start[j];
  auto place = [&](int32_t row, int32_t col, double v) {
    const int64_t p = start[col]++;
    qc->fullcol[p] = col, qc->fullrow[p] = row, qc->fullval[p] = v;
  };
  for (int64_t t = 0; t < qc->quadnzcnt; ++t) {
    const int32_t i = qc->quadrow[t], j = qc->quadcol[t];
    const double v = qc->quadval[t];
    if (i == j) {
      place(i, j, v);
    } else {
      place(i, j, v / 2);
      place(j, i, v / 2);
    }
  }
  mem_free(&start);
  return 0;
}

}  // namespace

int qcp_factor_q(vntenv *env, qconstr *qc, int32_t ncols, double scalar) {
  if (qc->factor) return 0;
  detclock *clock = env_clock(env);
  qc->factorscalar = scalar;
  qc->factorncols = ncols;
  if (int st = expand(qc, ncols, clock)) return st;
  const bool full = qc->fullnzcnt > 0;
  const int64_t k = full ? qc->fullnzcnt : qc->quadnzcnt;
  const int32_t *gcol = full ? qc->fullcol : qc->quadcol;
  int32_t *grow = full ? qc->fullrow : qc->quadrow;
  double *gval = full ? qc->fullval : qc->quadval;

  // Step 3: local numbering by the runs of the grouping column.
  int32_t qdim = 0;
  for (int64_t p = 0; p < k; ++p)
    if (p == 0 || gcol[p] != gcol[p - 1]) ++qdim;
  qc->qdim = qdim;
  qc->qcols = mem_calloc_n<int32_t>(qdim);
  qc->colpos = mem_calloc_n<int32_t>(ncols);
  if (!qc->qcols || !qc->colpos) return VNTERR_NO_MEMORY;
  localq lq;
  lq.n = qdim;
  lq.beg = mem_calloc_n<int64_t>(int64_t(qdim) + 1);
  lq.cnt = mem_calloc_n<int32_t>(qdim);
  lq.row = mem_calloc_n<int32_t>(k);
  lq.val = mem_calloc_n<double>(k);
  lq.ident = mem_calloc_n<int32_t>(qdim);
  if (!lq.beg || !lq.cnt || !lq.row || !lq.val || !lq.ident) return VNTERR_NO_MEMORY;
  for (int32_t j = 0; j < ncols; ++j) qc->colpos[j] = -1;
  int32_t r = -1;
  for (int64_t p = 0; p < k; ++p) {
    if (p == 0 || gcol[p] != gcol[p - 1]) {
      qc->qcols[++r] = gcol[p];
      qc->colpos[gcol[p]] = r;
      lq.beg[r] = p;
    }
    lq.cnt[r]++;
  }
  lq.beg[qdim] = k;
  for (int32_t c = 0; c < qdim; ++c) lq.ident[c] = c;
  detclock_charge(clock, uint64_t(k) + uint64_t(ncols));

  // Step 4: heads and rotated partners (only with an expansion).
  if (full) {
    qc->pivotmap = mem_calloc_n<int64_t>(qdim);
    if (!qc->pivotmap) return VNTERR_NO_MEMORY;
    for (int32_t c = 0; c < qdim; ++c) {
      qc->pivotmap[c] = qdim;
      const int64_t p = lq.beg[c];
      if (lq.cnt[c] != 1 || !(gval[p] < 0)) continue;
      if (grow[p] == gcol[p]) {
        qc->pivotmap[c] = c;
      } else {
        qc->pivotmap[c] = qc->colpos[grow[p]];
        grow[p] = gcol[p];
      }
      gval[p] = -gval[p];
    }
  }
  for (int64_t p = 0; p < k; ++p) lq.row[p] = qc->colpos[grow[p]], lq.val[p] = gval[p];

  // Steps 5-6: ordering, symbolic and numeric factorization.
  int st = 0;
  {
    qp_emphasis_off guard(env);
    const int threads = env_is_outermost(env) ? 1 : std::max(1, thr_count_barrier(env));
    st = bar_create_factor(env, &qc->factor, qdim, qdim, 0, threads);
    cholfactor *F = qc->factor;
    const cholqpattern pat{qdim, lq.ident, lq.beg, lq.cnt, lq.row, lq.ident};
    if (st == 0 && qdim > 0) st = chol_choose_ordering_q(env, &pat, F->perm);
    if (st == 0 && qdim > 0) {
      for (int32_t p = 0; p < qdim; ++p) F->iperm[F->perm[p]] = p;
      st = chol_symbolic_q(env, F, &pat);
    }
    if (st == 0 && qdim > 0) {
      qcolumn_source src{&lq, F, scalar};
      cholrequest req{F, qcp_q_row_values, &src, 1, F->dim};
      // The outcome of the numeric step shows in the factor's columns.
      (void)bar_factor_numeric(&req, clock);
    }
  }
  if (st != 0) return st;

  // Step 7: the problem column at each factor position.
  qc->factorcol = mem_calloc_n<int32_t>(qdim);
  if (!qc->factorcol) return VNTERR_NO_MEMORY;
  for (int32_t p = 0; p < qdim; ++p) qc->factorcol[p] = qc->qcols[qc->factor->perm[p]];
  // Step 8: the expansion's values are no longer needed; the triplets of a
  // diagonal-only matrix were never changed.
  qcp_free_q_expansion(qc);
  return 0;
}

int32_t qcp_q_factor_column(const qconstr *qc, int32_t j, int32_t *count, int32_t *rows, double *values,
                            detclock *clock) {
  const cholfactor *F = qc->factor;
  *count = 0;
  if (!F || !F->engine) return qc->qdim;
  chol_get_factor_column(F->engine, j, count, rows, values, clock);
  if (!qc->pivotmap) return qc->qdim;
  const int64_t partner = qc->pivotmap[F->perm[j]];
  if (partner == qc->qdim) return qc->qdim;
  if (*count > 0) values[0] = -values[0];
  return F->iperm[partner];
}
