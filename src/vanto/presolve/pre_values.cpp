// Slacks, objective values and reduced costs of given values.
#include "presolve/pre_values.h"

#include "base/mem.h"
#include "base/util_detclock.h"
#include "files/rw_stores.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

// Calls f(i, a_ij) for every stored entry of column j.
template <class F> void for_column(const lpdata *d, int32_t j, F f) {
  // The end of a column is its begin plus its count, so columns may lie in any order and spare
  // room between them is not visited.
  for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) f(d->matind[p], d->matval[p]);
}

}  // namespace

// The slack array first serves as the accumulator of the row activities, so it must not overlap x.
// The sums run in the stored units: each value is multiplied by its column factor on the way in
// and each result by its row factor on the way out.
void pre_slack_from_x(const vntlp *lp, const double *x, double *slack, int whole, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int32_t m = d->nrows;
  const int32_t ncols = whole ? d->ncolsext : d->ncols;
  uint64_t work = uint64_t(m) + uint64_t(ncols);
  for (int32_t i = 0; i < m; ++i) slack[i] = 0.0;
  for (int32_t j = 0; j < ncols; ++j) {
    const double v = x[j] * qry_colfac(d, j);
    // The cut applies to the scaled product, not to x[j] itself. A NaN fails both comparisons, is
    // therefore not skipped, and shows up in the slacks of its rows.
    if (v > -1e-75 && v < 1e-75) continue;
    for_column(d, j, [&](int32_t i, double a) { slack[i] += v * a; });
    work += uint64_t(d->matcnt[j]);
  }
  // The loop above summed the activities; the slacks follow.
  const bool flip_ranged = !whole && d->ncolsext > d->ncols;
  for (int32_t i = 0; i < m; ++i) {
    double s = (d->rhs[i] - slack[i]) * qry_rowfac(d, i);
    // A ranged row is stored as activity minus range column = rhs, so activity minus rhs is the
    // value its range column would take. With rhs 4, range 3 and activity 6, rhs minus activity is
    // -2, turned into 2, which lies within 0..3.
    if (flip_ranged && d->sense[i] == 'R') s = -s;
    slack[i] = s;
  }
  detclock_charge(clock, work + uint64_t(m));
}

namespace {
// Calls f(row, column, value) for every entry of Q in the user's units.
template <class F> void for_q_entries(const vntlp *lp, const qpdata *q, F f) {
  const lpdata *d = lp->lpdata;
  const qmatrix *m = q->qmat;
  // Factors count only when both arrays are active. The user's q_ij is the stored value times the
  // factors of columns i and j, hence the square on the diagonal.
  const double *s = d->colscale && d->rowscale ? d->colscale : nullptr;
  for (int32_t k = 0; k < m->nqcols; ++k) {
    const int32_t j = m->qcols[k];
    // The diagonal form is indexed by the column j, not by the position k in qcols, and leaves
    // qbeg and qcnt unread.
    if (m->diagonly) {
      f(j, j, s ? m->qdiag[j] * (s[j] * s[j]) : m->qdiag[j]);
      continue;
    }
    // No mirrored entry is produced for (i, j), so the sums below depend on both triangles being
    // stored. For Q = [2 1; 1 4] and x = (1, 2) the four entries give 2 + 2 + 2 + 16 = 22, and the
    // objective takes half, 11.
    for (int64_t p = m->qbeg[j]; p < m->qbeg[j] + m->qcnt[j]; ++p)
      f(m->qind[p], j, s ? m->qval[p] * (s[j] * s[m->qind[p]]) : m->qval[p]);
  }
}
}  // namespace

// The value is built from the stored costs as they are; objsen is not applied here.
double pre_objective_from_x(const vntlp *lp, const double *x, detclock *clock) {
  const lpdata *d = lp->lpdata;
  double obj = 0.0;
  uint64_t work = uint64_t(d->ncols) + 1;
  // Q is stored in the scaled space; x is in the user's units.
  if (const qpdata *q = rw_prob_qp(lp); q && q->qmat) {
    double quad = 0.0;
    for_q_entries(lp, q, [&](int32_t i, int32_t j, double v) { quad += x[j] * v * x[i]; });
    work += uint64_t(q->qmat->qnnz);
    obj = 0.5 * quad;
  }
  // Range columns are left out without loss, because prob_build_range_columns gives them cost 0.
  for (int32_t j = 0; j < d->ncols; ++j) obj += d->obj[j] * qry_colfac(d, j) * x[j];
  detclock_charge(clock, work);
  return obj + d->objoffset;
}

// The duals are brought to stored units by the row factor, the result back to the user's by the
// column factor. pi is read again for each column while dj is being written, so the two arrays
// must not overlap.
void pre_dj_from_pi(const vntlp *lp, const double *pi, double *dj, detclock *clock) {
  const lpdata *d = lp->lpdata;
  uint64_t work = uint64_t(d->ncols);
  for (int32_t j = 0; j < d->ncols; ++j) {
    double s = d->obj[j];
    for_column(d, j, [&](int32_t i, double a) { s -= pi[i] * qry_rowfac(d, i) * a; });
    dj[j] = s * qry_colfac(d, j);
    work += uint64_t(d->matcnt[j]);
  }
  detclock_charge(clock, work);
}

void pre_qp_dj_from_pi(const vntlp *lp, const double *pi, const double *x, double *dj, detclock *clock) {
  // This call assigns every dj[j], so it has to precede the Q terms, which are added on top.
  // Without a Q record the result stays that of the linear part and x is not read.
  pre_dj_from_pi(lp, pi, dj, clock);
  const qpdata *q = rw_prob_qp(lp);
  if (!q || !q->qmat) return;
  uint64_t work = uint64_t(lp->lpdata->ncols) + uint64_t(q->qmat->qnnz);
  for_q_entries(lp, q, [&](int32_t i, int32_t j, double v) { dj[j] += v * x[i]; });
  detclock_charge(clock, work);
}

void pre_for_each_q_entry(const vntlp *lp, void (*f)(void *ctx, int32_t i, int32_t j, double v), void *ctx) {
  const qpdata *q = rw_prob_qp(lp);
  if (!q || !q->qmat) return;
  // The template wants an inlined callable; this wrapper offers it as a plain function pointer,
  // with ctx handed through untouched.
  for_q_entries(lp, q, [&](int32_t i, int32_t j, double v) { f(ctx, i, j, v); });
}

// ---- API ---------------------------------------------------------------------

#include "base/env.h"
#include "base/env_apiframe.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_predicates.h"

int pre_check_query_handles(const vntenv *env, const vntlp *lp) {
  int st = env_check_handles(env, lp);
  // The callback status is held back instead of returned at once: the problem checks still run and
  // their errors take precedence. Only a valid, not fixed problem gets it back at the end, and the
  // caller decides whether to accept it.
  if (st != 0 && st != VNTERR_IN_INFOCALLBACK) return st;
  if (!prob_is_valid(lp)) return VNTERR_NO_PROBLEM;
  if (!prob_is_not_fixed(lp)) return VNTERR_NOT_ONE_PROBLEM;
  return st;
}

namespace {

// Handle checks of the calculators: a fixed type gives 1023; a call from the
// informational callback passes when callback_ok. Then the pending
// additions are merged.
int open_calc(api_frame &, vntenv *env, vntlp *lp, bool callback_ok) {
  int st = pre_check_query_handles(env, lp);
  if (st == VNTERR_IN_INFOCALLBACK && callback_ok) st = 0;
  if (st) return st;
  // The merge may change the dimensions, so callers read ncols and nrows only after this has
  // succeeded.
  return prob_complete(env, lp);
}

}  // namespace

extern "C" {

int VNTslackfromx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *slack) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_calc(f, e, q, true)) return f.ret(st);
  if (!x || !slack) return f.ret(VNTERR_NULL_POINTER);
  // Only the structural columns are checked, which matches whole = 0 below: x needs no values for
  // range columns.
  if (int st = prob_check_nan(e, q->lpdata->ncols, x)) return f.ret(st);
  return f.run([&] {
    pre_slack_from_x(q, x, slack, 0, env_clock(e));
    return 0;
  });
}

int VNTdjfrompi(VNTCENVptr env, VNTCLPptr lp, const double *pi, double *dj) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_calc(f, e, q, false)) return f.ret(st);
  // c and A alone do not give the reduced costs of a quadratic objective; VNTqpdjfrompi takes x as
  // well for that.
  if (prob_is_qp(q)) return f.ret(VNTERR_NOT_FOR_QP);
  if (!pi || !dj) return f.ret(VNTERR_NULL_POINTER);
  if (int st = prob_check_nan(e, q->lpdata->nrows, pi)) return f.ret(st);
  return f.run([&] {
    pre_dj_from_pi(q, pi, dj, env_clock(e));
    return 0;
  });
}

int VNTqpdjfrompi(VNTCENVptr env, VNTCLPptr lp, const double *pi, const double *x, double *dj) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = open_calc(f, e, q, false)) return f.ret(st);
  if (!prob_is_qp(q)) return f.ret(VNTERR_NOT_QP);
  if (!pi || !x || !dj) return f.ret(VNTERR_NULL_POINTER);
  if (int st = prob_check_nan(e, q->lpdata->nrows, pi)) return f.ret(st);
  if (int st = prob_check_nan(e, q->lpdata->ncols, x)) return f.ret(st);
  return f.run([&] {
    pre_qp_dj_from_pi(q, pi, x, dj, env_clock(e));
    return 0;
  });
}

double VNTEobjfromx(VNTCLPptr lp, const double *x) {
  // No environment: the handle is checked against the registry and the work
  // counts on the dummy clock. An invalid handle or a null array gives 0.
  vntlp *q = const_cast<vntlp *>(lp);
  if (!x || !prob_is_valid(q)) return 0.0;
  // No exception may leave through the C interface. A failed merge also ends in 0, so a caller
  // can't tell a failure from an objective that is really 0.
  try {
    if (prob_complete(static_cast<vntenv *>(q->env), q)) return 0.0;
    return pre_objective_from_x(q, x, env_clock(nullptr));
  } catch (...) {
    return 0.0;
  }
}

}  // extern "C"

// Only the columns listed in qcols are overwritten; the other dj keep what the caller had. The two
// multiplications by sense cancel on the dual term, which needs sense to be 1 or -1. With sense
// -1, c 3, pi 2, coefficient 1 and (Qx)_j 1: pu is -2, du is 3 + 2 + 1 = 6 and dj is -6.
int pre_qp_column_duals(const vntlp *lp, double sense, const double *x, const double *pi, double *dj, detclock *clock) {
  const qpdata *q = rw_prob_qp(lp);
  if (!q || !q->qmat) return 0;
  const lpdata *d = lp->lpdata;
  const qmatrix *m = q->qmat;
  // The extra element keeps the request above zero bytes for a problem without rows; du does the
  // same for columns.
  double *pu = static_cast<double *>(mem_alloc(sizeof(double) * size_t(d->nrows + 1)));
  double *du = static_cast<double *>(mem_alloc(sizeof(double) * size_t(d->ncols + 1)));
  if (!pu || !du) {
    mem_free(&pu);
    mem_free(&du);
    return VNTERR_NO_MEMORY;
  }
  // The arrays hold duals in the minimizing sense; the formula reads the
  // user's: d = s·(c - A'(s·pi) + Qx).
  for (int32_t i = 0; i < d->nrows; ++i) pu[i] = sense * pi[i];
  // The calculation writes every column, so it goes to a scratch array and not straight into dj.
  pre_qp_dj_from_pi(lp, pu, x, du, clock);
  for (int32_t k = 0; k < m->nqcols; ++k) {
    const int32_t j = m->qcols[k];
    dj[j] = sense * du[j];
  }
  detclock_charge(clock, uint64_t(d->nrows) + uint64_t(m->nqcols) + 1);
  mem_free(&pu);
  mem_free(&du);
  return 0;
}
