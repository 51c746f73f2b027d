// Presolve of a problem with a quadratic objective. The LP presolve record
// takes Q through the services installed here: a diagonal Q as one value
// per column, a general Q as a full column-wise copy, or (for the barrier)
// the separable form in which every factor column k of s·Q = L·D·L' becomes
// a free column y_k ("QY%lld") with unit quadratic term s and an equality
// row ("QR%lld") sqrt(D_k)·sum_l L_lk·x_l - y_k = 0, so that the reduced
// problem's Q is diagonal. Columns carrying Q get the quadratic lock group,
// which keeps the LP passes from moving them by dual arguments; the one
// reduction that reads Q itself fixes a column whose only objective terms
// are its cost and its own diagonal at the minimiser over its bounds.
#include "qp/qp_presolve.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "qp/qp_factor.h"
#include "qp/qp_store.h"

namespace {

constexpr double SEP_DROP = 1e-13;  // factor entries at or below this are not loaded

int objective_sense(const vntlp *lp) { return lp->lpdata->objsen < 0 ? -1 : 1; }

// The convexity test and the choice of the separable form, before the
// record's arrays are sized.
int prepare(vntenv *env, vntlp *lp, presolvestate *ps, int32_t *rows, int32_t *cols, int64_t *nz) {
  *rows = *cols = 0;
  *nz = 0;
  detclock *clock = env_clock(env);
  const bool mip = prob_is_mip(lp) != 0;
  int S = int(env->gen->QP_REQUIRE_PSD), M = int(env->qp->QP_MAKE_SEPARABLE);
  if (!mip && env->gen->SOLUTIONTARGET == 2) S = M = 0;
  ps->qp_require_psd = S;
  ps->qp_make_separable = M;
  if (M > S) {
    msg_print(env->errch, "Invalid combination of VNT_PARAM_QPSD and VNT_PARAM_MAKEQSEP.\n");
    return VNTERR_PRESLV_BAD_PARAM;
  }
  bool make_sep = M > 0, require_psd = S > 0;
  const bool note_only = S <= 0;
  const bool primal = ps->reduce == 1 || ps->reduce == 3;
  if ((primal && qp_q_columns_fixed(lp, clock)) || mip) {
    if (M == 1) make_sep = false;
    if (S == 1) require_psd = false;
  }
  if ((ps->method == 1 || ps->method == 2) && M == 1) make_sep = false;
  const int strict = mip || ps->method == 1 || ps->method == 2;
  ps->strict_convexity = strict;
  qpdata *qp = lp->qp;
  const bool diagonal = qp->qmat->diagonly != 0;
  if (make_sep || require_psd || note_only) {
    if (!diagonal && !qp->qfac)
      if (int st = qp_factor_q(env, qp, objective_sense(lp))) return pre_limit_status_code(st);
    if (require_psd || note_only) {
      if (!qp_minor_convex_pretest(lp, strict, clock)) {
        if (require_psd) {
          if (const char *fmt = err_text(env, VNTERR_Q_NOT_POS_DEF)) {
            char line[256];
            std::snprintf(line, sizeof line, fmt, "objective");
            msg_print(env->errch, "%s", line);
          }
          return -VNTERR_Q_NOT_POS_DEF;
        }
        msg_print(env->resch, "Note: Q in objective is not positive semi-definite.\n");
      } else if (!require_psd) {
        make_sep = true;
      }
    }
  }
  ps->q_separated = make_sep && !diagonal && qp->qfac != nullptr;
  if (ps->q_separated) {
    const qfactor *qf = qp->qfac;
    *rows = *cols = qf->dim;
    *nz = qf->nnz + 2 * int64_t(qf->dim);
  }
  return 0;
}

// The separable form appended to the loaded record: the entries gathered
// per column, the column-wise arrays rebuilt with them, the new rows and
// columns filled, and both copies of the matrix made again in row order.
int separable_form(vntenv *env, vntlp *lp, presolvestate *ps) {
  detclock *clock = env_clock(env);
  const qmatrix *q = lp->qp->qmat;
  const qfactor *qf = lp->qp->qfac;
  const int32_t n = qf->dim, nc = ps->ncols, nr = ps->nrows;
  const double sense = ps->obj_sense;
  // Factor columns as (column, row, value) triplets.
  int64_t cap = qf->nnz + int64_t(n) + 1;
  int32_t *tcol = mem_calloc_n<int32_t>(cap), *frows = mem_calloc_n<int32_t>(n);
  double *tval = mem_calloc_n<double>(cap), *fvals = mem_calloc_n<double>(n);
  int32_t *trow = mem_calloc_n<int32_t>(cap), *added = mem_calloc_n<int32_t>(nc + n);
  int64_t *beg = mem_calloc_n<int64_t>(int64_t(nc) + n + 1);
  auto release = [&] {
    mem_free(&tcol);
    mem_free(&frows);
    mem_free(&tval);
    mem_free(&fvals);
    mem_free(&trow);
    mem_free(&added);
    mem_free(&beg);
  };
  if (!tcol || !frows || !tval || !fvals || !trow || !added || !beg) {
    release();
    return VNTERR_NO_MEMORY;
  }
  int64_t t = 0;
  char *fixed_zero = mem_calloc_n<char>(n);
  if (!fixed_zero) {
    release();
    return VNTERR_NO_MEMORY;
  }
  for (int32_t k = 0; k < n; ++k) {
    int32_t count = 0;
    qp_source_factor_column(qf, k, &count, frows, fvals, clock);
    const double d = count > 0 ? fvals[0] : 0.0;
    const double r = d >= 0 ? std::sqrt(d) : 0.0;
    if (!(r > SEP_DROP)) {
      fixed_zero[k] = 1;
      continue;
    }
    for (int32_t e = 0; e < count; ++e) {
      const double v = r * (e == 0 ? 1.0 : fvals[e]);
      if (!(std::fabs(v) > SEP_DROP)) continue;
      if (t >= cap) {
        // More entries than the factor counted: grow the triplet lists.
        const int64_t ncap = 2 * cap;
        int32_t *c2 = static_cast<int32_t *>(mem_realloc(tcol, sizeof(int32_t) * size_t(ncap)));
        if (c2) tcol = c2;
        int32_t *r2 = static_cast<int32_t *>(mem_realloc(trow, sizeof(int32_t) * size_t(ncap)));
        if (r2) trow = r2;
        double *v2 = static_cast<double *>(mem_realloc(tval, sizeof(double) * size_t(ncap)));
        if (v2) tval = v2;
        if (!c2 || !r2 || !v2) {
          mem_free(&fixed_zero);
          release();
          return VNTERR_NO_MEMORY;
        }
        cap = ncap;
      }
      const int32_t col = q->qcols[qf->order[frows[e]]];
      tcol[t] = col;
      trow[t] = nr + k;
      tval[t] = v;
      ++added[col];
      ++t;
    }
  }
  // New column starts: each old column's entries, then its added ones; each
  // new column one entry (-1 in its row).
  int64_t total = 0;
  for (int32_t j = 0; j < nc; ++j) {
    beg[j] = total;
    total += (ps->col_end[j] - ps->col_beg[j]) + added[j];
  }
  for (int32_t k = 0; k < n; ++k) {
    beg[nc + k] = total;
    total += 1;
  }
  beg[nc + n] = total;
  int32_t *ind = mem_calloc_n<int32_t>(total);
  double *val = mem_calloc_n<double>(total);
  bool ok = ind && val;
  if (ok && total > ps->nz_cap) {
    int32_t *a = static_cast<int32_t *>(mem_realloc(ps->row_ind, sizeof(int32_t) * size_t(total)));
    if (a) ps->row_ind = a;
    int32_t *b = static_cast<int32_t *>(mem_realloc(ps->col_ind, sizeof(int32_t) * size_t(total)));
    if (b) ps->col_ind = b;
    double *c = static_cast<double *>(mem_realloc(ps->col_val, sizeof(double) * size_t(total)));
    if (c) ps->col_val = c;
    double *e = static_cast<double *>(mem_realloc(ps->row_val, sizeof(double) * size_t(total)));
    if (e) ps->row_val = e;
    ok = a && b && c && e;
    if (ok) ps->nz_cap = total;
  }
  if (!ok) {
    mem_free(&ind);
    mem_free(&val);
    mem_free(&fixed_zero);
    release();
    return VNTERR_NO_MEMORY;
  }
  // Fill: old entries, then the triplets in order (the fill pointer of
  // column j is kept in added[j], counted down from its end).
  for (int32_t j = 0; j < nc; ++j) {
    int64_t w = beg[j];
    for (int64_t p = ps->col_beg[j]; p < ps->col_end[j]; ++p) {
      ind[w] = ps->row_ind[p];
      val[w] = ps->col_val[p];
      ++w;
    }
    added[j] = int32_t(w - beg[j]);
  }
  for (int64_t e = 0; e < t; ++e) {
    const int32_t j = tcol[e];
    const int64_t w = beg[j] + added[j]++;
    ind[w] = trow[e];
    val[w] = tval[e];
  }
  for (int32_t k = 0; k < n; ++k) {
    ind[beg[nc + k]] = nr + k;
    val[beg[nc + k]] = -1.0;
  }
  // Into the record.
  const int32_t NC = nc + n, NR = nr + n;
  for (int32_t i = 0; i < NR; ++i) ps->row_len[i] = 0;
  for (int32_t j = 0; j < NC; ++j) {
    ps->col_beg[j] = beg[j];
    ps->col_end[j] = beg[j + 1];
    ps->col_len[j] = ps->col_scratch[j] = int32_t(beg[j + 1] - beg[j]);
    for (int64_t p = beg[j]; p < beg[j + 1]; ++p) {
      ps->row_ind[p] = ind[p];
      ps->col_val[p] = val[p];
      ++ps->row_len[ind[p]];
    }
  }
  ps->col_beg[NC] = total;
  for (int32_t j = 0; j < nc; ++j) ps->q_diag[j] = 0.0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = nr + k, j = nc + k;
    ps->rhs[i] = 0.0;
    ps->sense[i] = 'E';
    ps->row_status[i] = 0;
    ps->obj[j] = 0.0;
    ps->q_diag[j] = sense;
    ps->col_status[j] = 0;
    if (ps->ctype) ps->ctype[j] = 'C';
    ps->col_locks[j] |= PRE_LOCK_QUADRATIC;
    ps->lb[j] = fixed_zero[k] ? 0.0 : -PRE_INF;
    ps->ub[j] = fixed_zero[k] ? 0.0 : PRE_INF;
  }
  // Names behind the last existing name of each store.
  auto append_names = [](char **names, char *store, int64_t size, int32_t first, int32_t count, const char *fmt) {
    int64_t pos = 0;
    for (int32_t a = 0; a < first; ++a)
      if (names[a]) pos = std::max<int64_t>(pos, (names[a] - store) + int64_t(std::strlen(names[a])) + 1);
    for (int32_t k = 0; k < count; ++k) {
      char *dst = store + pos;
      const int len = std::snprintf(dst, size_t(size - pos), fmt, static_cast<long long>(k));
      names[first + k] = dst;
      pos += len + 1;
    }
  };
  if (ps->col_names && ps->col_name_store)
    append_names(ps->col_names, ps->col_name_store, ps->col_name_store_size, nc, n, "QY%lld");
  if (ps->row_names && ps->row_name_store)
    append_names(ps->row_names, ps->row_name_store, ps->row_name_store_size, nr, n, "QR%lld");
  ps->ncols = NC;
  ps->nrows = NR;
  ps->nnz = total;
  ps->sep_added = n;
  // Both copies again, the column-wise one ordered by row.
  pre_transpose_sparse(NR, NC, ps->row_len, ps->col_beg, ps->col_end, ps->row_ind, ps->col_val, PRE_LOAD_DROP,
                       ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, clock);
  pre_transpose_sparse(NC, NR, ps->col_len, ps->row_beg, ps->row_end, ps->col_ind, ps->row_val, -1.0, ps->col_beg,
                       ps->col_end, ps->row_ind, ps->col_val, clock);
  detclock_charge(clock, 3 * uint64_t(total) + 4 * uint64_t(NC) + uint64_t(NR) + 1);
  mem_free(&ind);
  mem_free(&val);
  mem_free(&fixed_zero);
  release();
  return 0;
}

// Q into the freshly loaded record.
int load(vntenv *env, vntlp *lp, presolvestate *ps) {
  const qmatrix *q = lp->qp->qmat;
  const lpdata *d = lp->lpdata;
  const int32_t C = ps->col_cap, nc = ps->ncols;
  if (q->diagonly || ps->q_separated) {
    ps->q_diag = mem_calloc_n<double>(C);
    if (!ps->q_diag) return VNTERR_NO_MEMORY;
    if (ps->q_separated) return separable_form(env, lp, ps);
    for (int32_t j = 0; j < d->ncols; ++j) {
      const double v = q->qdiag[j];
      ps->q_diag[j] = v;
      if (v != 0.0) ps->col_locks[j] |= PRE_LOCK_QUADRATIC;  // also a NaN
    }
    detclock_charge(env_clock(env), 2 * uint64_t(C) + 1);
    return 0;
  }
  int64_t qnz = 0;
  for (int32_t j = 0; j < d->ncols; ++j) qnz += q->qcnt[j];
  ps->qnz = qnz;
  ps->q_beg = mem_calloc_n<int64_t>(int64_t(C) + 1);
  ps->q_cnt = mem_calloc_n<int32_t>(C);
  ps->q_ind = mem_calloc_n<int32_t>(qnz);
  ps->q_val = mem_calloc_n<double>(qnz);
  if (!ps->q_beg || !ps->q_cnt || !ps->q_ind || !ps->q_val) return VNTERR_NO_MEMORY;
  int64_t pos = 0;
  for (int32_t j = 0; j < C; ++j) {
    ps->q_beg[j] = pos;
    const int32_t cnt = j < d->ncols ? q->qcnt[j] : 0;
    for (int32_t k = 0; k < cnt; ++k) {
      ps->q_ind[pos] = q->qind[q->qbeg[j] + k];
      ps->q_val[pos] = q->qval[q->qbeg[j] + k];
      ++pos;
    }
    ps->q_cnt[j] = cnt;
    if (cnt > 0 && j < nc) ps->col_locks[j] |= PRE_LOCK_QUADRATIC;
  }
  ps->q_beg[C] = pos;
  detclock_charge(env_clock(env), 3 * uint64_t(C) + 2 * uint64_t(qnz) + 1);
  return 0;
}

// The reduced problem's Q: the compacted diagonal, or the full copy
// renumbered through the column map. A Q without a nonzero is dropped
// (QP_DROP_ZEROS on): the reduced problem is then an LP.
int install_reduced(vntenv *env, vntlp *lp, presolvestate *ps, vntlp *red) {
  (void)lp;
  const int32_t n = red->lpdata->ncols;
  const bool drop_zero = env->gen->QP_DROP_ZEROS != 0;
  if (ps->q_diag) {
    bool any = false;
    for (int32_t c = 0; c < n && !any; ++c) any = ps->q_diag[c] != 0.0;
    if (!any && drop_zero) return 0;
    double *diag = mem_calloc_n<double>(n);
    if (!diag) return VNTERR_NO_MEMORY;
    std::memcpy(diag, ps->q_diag, sizeof(double) * size_t(n));
    return qp_install_diagonal_q(env, red, &diag);
  }
  // Full copy: the kept columns and their kept partners.
  const int32_t N = ps->ncols;
  int64_t *beg = mem_calloc_n<int64_t>(int64_t(n) + 1);
  int32_t *cnt = mem_calloc_n<int32_t>(n);
  int32_t *ind = mem_calloc_n<int32_t>(ps->qnz);
  double *val = mem_calloc_n<double>(ps->qnz);
  int st = (beg && cnt && ind && val) ? 0 : VNTERR_NO_MEMORY;
  int64_t pos = 0;
  if (!st) {
    for (int32_t j = 0; j < N; ++j) {
      const int32_t c = ps->col_status[j];
      if (c < 0 || c >= n) continue;
      beg[c] = pos;
      for (int64_t p = ps->q_beg[j]; p < ps->q_beg[j] + ps->q_cnt[j]; ++p) {
        const int32_t r = ps->q_ind[p];
        if (r < 0 || r >= N || ps->col_status[r] < 0 || ps->q_val[p] == 0.0) continue;
        ind[pos] = ps->col_status[r];
        val[pos] = ps->q_val[p];
        ++pos;
      }
      cnt[c] = int32_t(pos - beg[c]);
    }
    beg[n] = pos;
    if (pos > 0 || !drop_zero) st = qp_set_q_columns(env, red, beg, cnt, ind, val);
    prob_update_type(red);
  }
  mem_free(&beg);
  mem_free(&cnt);
  mem_free(&ind);
  mem_free(&val);
  detclock_charge(env_clock(env), 2 * uint64_t(N) + 2 * uint64_t(pos) + 1);
  return st;
}

// One-variable objective s·t·(q·t/2 + c).
double f1(double s, double q, double c, double t) { return s * t * (0.5 * q * t + c); }

const pre_qp_services g_services{prepare, load, install_reduced, qp_pre_fix_objective_columns};

}  // namespace

bool qp_q_columns_fixed(const vntlp *lp, detclock *clock) {
  const qmatrix *q = lp->qp ? lp->qp->qmat : nullptr;
  if (!q) return true;
  const lpdata *d = lp->lpdata;
  if (q->diagonly) {
    detclock_charge(clock, 2 * uint64_t(d->ncols) + 1);
    for (int32_t j = 0; j < d->ncols; ++j)
      if (d->ub[j] - d->lb[j] > PRE_ZERO && std::fabs(q->qdiag[j]) > 1e-13) return false;
    return true;
  }
  detclock_charge(clock, 3 * uint64_t(q->nqcols) + 1);
  for (int32_t k = 0; k < q->nqcols; ++k) {
    const int32_t j = q->qcols[k];
    if (d->ub[j] - d->lb[j] > PRE_ZERO) return false;
  }
  return true;
}

int qp_pre_fix_objective_columns(vntenv *env, presolvestate *ps) {
  if (ps->reduce >= 2 && pre_record_has_q(ps)) {
    const double s = ps->obj_sense;
    uint64_t visited = 0, evaluated = 0;
    for (int32_t j = 0; j < ps->ncols; ++j) {
      ++visited;
      if (ps->col_len[j] < 0) continue;
      const double lo = ps->lb[j], up = ps->ub[j];
      if (up - lo < PRE_ZERO) continue;
      double q;
      if (ps->q_diag) {
        q = ps->q_diag[j];
      } else {
        if (ps->q_cnt[j] != 1 || ps->q_ind[ps->q_beg[j]] != j) continue;
        q = ps->q_val[ps->q_beg[j]];
      }
      if (ps->col_len[j] > 0 || q == 0.0) continue;
      ++evaluated;
      const double c = ps->obj[j];
      // Infinite bounds take part only as the side the minimiser cannot be
      // on; a fix at an infinite value is never made.
      const bool lfin = lo > -PRE_INF, ufin = up < PRE_INF;
      // A concave (or linear-in-effect) term over an infinite side has no
      // minimiser: the column stays (the convexity note lets such a Q in).
      if (s * q <= 0 && (!lfin || !ufin)) continue;
      const double flo = lfin ? f1(s, q, c, lo) : HUGE_VAL, fup = ufin ? f1(s, q, c, up) : HUGE_VAL;
      double A = fup >= flo ? lo : up;
      double best = std::fmin(flo, fup);
      bool interior = false;
      const double B = -c / q;
      if (lo <= B && B <= up) {
        const bool integral = ps->ctype && ps->ctype[j] != 'C' && ps->ctype[j] != 'c';
        if (!integral) {
          if (f1(s, q, c, B) <= best) {
            A = B;
            interior = true;
          }
        } else {
          const double F = std::floor(B);
          if (F >= lo && f1(s, q, c, F) <= best) {
            A = F;
            best = f1(s, q, c, F);
          }
          if (up > F + 1 && f1(s, q, c, F + 1) <= best) A = F + 1;
        }
      }
      if (!(std::fabs(A) < PRE_INF)) continue;
      const int32_t locks = ps->col_locks ? ps->col_locks[j] & ~PRE_LOCK_QUADRATIC : 0;
      if (locks & PRE_LOCK_MOVE) {
        const bool down_ok = !(locks & PRE_LOCK_DOWN) && A <= lo;
        const bool up_ok = !(locks & PRE_LOCK_UP) && A >= up;
        if (!down_ok && !up_ok) continue;
      }
      ps->lb[j] = ps->ub[j] = A;
      // An integer minimiser between the bounds is a fix like any other;
      // only a continuous one carries its reduced cost 0.
      if (interior && A > lo && A < up)
        if (int st = pre_push_interior_fix(ps, j, A, 0.0)) {
          env_charge(env, 3 * (visited + evaluated) + 1);
          return st;
        }
    }
    env_charge(env, 3 * (visited + evaluated) + 1);
  }
  return pre_fixed_and_empty_columns(env, ps);
}

int qp_presolve(vntenv *env, vntlp *lp) {
  double last_time = util_time(env);
  uint64_t last_ticks = env_clock(env)->count;
  const double start_time = last_time;
  const uint64_t start_ticks = last_ticks;
  uint64_t tally = 1;
  int32_t saved_reduce = 0, saved_prelinear = 0;
  bool saved = false;
  int aggs = 0;
  int st = pre_create_presolve(env, lp, 4, 0);
  presolvestate *ps = lp->presolve;
  auto progress = [&] { return pre_check_progress(env, lp, &last_time, &last_ticks); };
  auto body = [&]() -> int {
    saved_reduce = ps->reduce;
    saved_prelinear = ps->prelinear;
    saved = true;
    ps->reduce = 3;
    ps->prelinear = 1;
    const int64_t P = ps->preind == 0 ? 1 : (ps->prepass < 0 ? PRE_NO_LIMIT : ps->prepass);
    const int G = ps->preind == 0 ? 0 : (ps->aggind < 0 ? 1 : ps->aggind);
    detclock *clock = env_clock(env);
    if (ps->depind == 1 || ps->depind == 3)
      if (int s = pre_dependent_rows(env, ps, 1)) return s;
    pre_compute_row_activities(ps, clock);
    if (int s = qp_pre_fix_objective_columns(env, ps)) return s;
    if (int s = pre_empty_rows(env, lp)) return s;
    if (int s = pre_duplicate_columns(env, ps)) return s;
    int64_t j = 0;
    bool tightening_changed = false;
    for (;;) {
      const int32_t R0 = ps->rows_removed, C0 = ps->cols_removed;
      const int64_t S0 = ps->substitutions;
      for (int64_t i = 0; j < P; ++i) {
        if (int s = progress()) return s;
        const int32_t ra = ps->rows_removed, ca = ps->cols_removed;
        if (int s = pre_duplicate_columns(env, ps)) return s;
        if (int s = pre_parallel_rows(env, ps)) return s;
        const bool dup_changed = ps->rows_removed != ra || ps->cols_removed != ca;
        bool inner_changed = false;
        if (!dup_changed && i > 0 && !tightening_changed) {
          tightening_changed = false;
        } else {
          int reps = 0;
          for (;;) {
            ++reps;
            const int32_t rb = ps->rows_removed, cb = ps->cols_removed;
            if (int s = progress()) return s;
            if (int s = pre_free_column_singletons(env, ps)) return s;
            if (int s = pre_singleton_rows(env, ps)) return s;
            if (int s = pre_dual_fixing(env, ps)) return s;
            if (int s = pre_singleton_columns(env, ps)) return s;
            if (int s = pre_forcing_rows(env, ps)) return s;
            if (int s = pre_empty_rows(env, lp)) return s;
            if (ps->rows_removed == rb && ps->cols_removed == cb) break;
          }
          tally += uint64_t(reps);
          inner_changed = reps > 1;
          if (inner_changed || i == 0 || dup_changed) {
            const int32_t rt = ps->rows_removed, ct = ps->cols_removed;
            if (int s = pre_row_bound_tightening(env, ps)) return s;
            tightening_changed = ps->rows_removed != rt || ps->cols_removed != ct;
          } else {
            tightening_changed = false;
          }
        }
        ++j;
        ++tally;
        if (!inner_changed && !tightening_changed) break;
      }
      const bool removed = ps->rows_removed != R0 || ps->cols_removed != C0;
      if (aggs < G && (aggs == 0 || removed)) {
        if (int s = pre_aggregate(env, lp, start_time, start_ticks, 1)) return s;
        if (ps->substitutions > S0) {
          if (int s = pre_fixed_and_empty_columns(env, ps)) return s;
          if (int s = pre_empty_rows(env, lp)) return s;
        }
        ++aggs;
      }
      ++tally;
      if (ps->substitutions <= S0) break;
    }
    if (env->gen->PRESOLVE_MESSAGES) {
      if (aggs == 1)
        msg_print(env->resch, "Tried aggregator 1 time.\n");
      else
        msg_print(env->resch, "Tried aggregator %d times.\n", aggs);
    }
    if (ps->depind == 2 || ps->depind == 3)
      if (int s = pre_dependent_rows(env, ps, 0)) return s;
    if (P != 0 && j >= P)
      if (int s = pre_empty_rows(env, lp)) return s;
    if (int s = qp_pre_fix_objective_columns(env, ps)) return s;
    if (int s = progress()) return s;
    pre_compute_row_activities(ps, clock);
    return pre_finish_reduced_problem(env, lp, ps);
  };
  if (st == 0 && ps) st = body();
  env_charge(env, tally);
  // The finish may have freed a record that reduced nothing.
  if (saved && lp->presolve == ps && ps) {
    ps->reduce = saved_reduce;
    ps->prelinear = saved_prelinear;
  }
  if (lp->qp) qp_free_qfactor(&lp->qp->qfac, env_clock(env));
  if (st != 0) pre_free_presolve(env, lp);
  return st < 0 ? st : pre_status_to_code(st);
}

void qp_install_presolve_services() {
  static std::once_flag once;
  std::call_once(once, [] { pre_set_qp_services(&g_services); });
}

namespace {
// Installed while the library loads, before any presolve can run.
[[maybe_unused]] const bool g_services_installed = (qp_install_presolve_services(), true);
}  // namespace
