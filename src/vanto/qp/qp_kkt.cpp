// Building the KKT child problem of a QP and its layout record.
#include "qp/qp_kkt.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/param.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_query.h"
#include "qp/qp_store.h"

namespace {

// The arrays handed to the constructor; those not taken over are freed.
struct kkt_arrays {
  char *name = nullptr;
  double *obj = nullptr, *rhs = nullptr, *lb = nullptr, *ub = nullptr, *val = nullptr;
  char *sense = nullptr;
  int64_t *beg = nullptr;
  int32_t *cnt = nullptr, *ind = nullptr;
  // Runs on every return from the builder, so its error paths need to free only sigma, rowstart
  // and cur by hand.
  ~kkt_arrays() {
    mem_free(&name), mem_free(&obj), mem_free(&rhs), mem_free(&lb), mem_free(&ub), mem_free(&val);
    mem_free(&sense), mem_free(&beg), mem_free(&cnt), mem_free(&ind);
  }
};

// Q by columns over the structural columns, from the stored matrix or,
// for the diagonal-only form, from temporary arrays of the diagonal.
struct qcolumns {
  // The first four pointers are what readers use and may be borrowed from the QP. The t arrays are
  // owned and are the only ones freed, so the stored matrix survives this object.
  const int64_t *beg = nullptr;
  const int32_t *cnt = nullptr;
  const int32_t *ind = nullptr;
  const double *val = nullptr;
  int64_t *tbeg = nullptr;
  int32_t *tcnt = nullptr, *tind = nullptr;
  double *tval = nullptr;
  ~qcolumns() { mem_free(&tbeg), mem_free(&tcnt), mem_free(&tind), mem_free(&tval); }
  // Gives 0 when there is no Q, which spares callers a null test.
  int64_t count(int32_t j) const { return cnt ? cnt[j] : 0; }
};

int load_q(const vntlp *lp, int32_t n, qcolumns *q, int64_t *qnz) {
  *qnz = 0;
  const qmatrix *Q = lp->qp ? lp->qp->qmat : nullptr;
  if (!Q) return 0;
  if (Q->qbeg && Q->qcnt) {
    q->beg = Q->qbeg, q->cnt = Q->qcnt, q->ind = Q->qind, q->val = Q->qval;
    for (int32_t j = 0; j < n; ++j) *qnz += Q->qcnt[j];
    return 0;
  }
  q->tbeg = mem_alloc_n<int64_t>(n), q->tcnt = mem_alloc_n<int32_t>(n), q->tind = mem_alloc_n<int32_t>(n);
  q->tval = mem_alloc_n<double>(n);
  if (!q->tbeg || !q->tcnt || !q->tind || !q->tval) return VNTERR_NO_MEMORY;
  // Builds one-entry columns. The diagonal 2, 0, 3 gives starts 0, 1, 1, counts 1, 0, 1, rows 0, 2
  // and values 2, 3. A NaN is kept as an entry and not dropped like a zero.
  for (int32_t j = 0; j < n; ++j) {
    double v = Q->qdiag ? Q->qdiag[j] : 0.0;
    q->tbeg[j] = *qnz;
    q->tcnt[j] = (v != 0.0 || std::isnan(v)) ? 1 : 0;
    if (q->tcnt[j]) q->tind[*qnz] = j, q->tval[*qnz] = v, ++*qnz;
  }
  q->beg = q->tbeg, q->cnt = q->tcnt, q->ind = q->tind, q->val = q->tval;
  return 0;
}

void free_layout_hook(vntenv *, vntlp *kkt) { qp_free_kkt_layout(kkt); }

void install() {
  static std::once_flag once;
  std::call_once(once, [] { prob_hooks_get().free_ext[PEXT_qpobjscale] = free_layout_hook; });
}
// Initialising this constant registers the layout's free routine at program start, before any KKT
// problem is built.
[[maybe_unused]] const bool g_hooks_installed = (install(), true);

}  // namespace

int qp_kkt_sizes(int64_t n, int64_t m, int64_t anz, int64_t qnz, int64_t *entries) {
  if (n < 0 || m < 0 || anz < 0 || qnz < 0) return VNTERR_NO_MEMORY;
  // The first two limits keep 2n and 3m each within an int, so the subtraction cannot go negative;
  // the third keeps the column count 2n + 3m within an int. The builder relies on this for its
  // 32-bit indices.
  if (n > 1073741823 || m > 715827882 || 2 * n > int64_t(INT_MAX) - 3 * m) return VNTERR_NO_MEMORY;
  // Qnz + 2 (Anz + m) + n + m, step by step.
  int64_t t = anz;
  // The largest value is refused too, because the builder allocates one element more than the
  // count. For n = 2, m = 1, anz = 2 and qnz = 2 the result is 2 + 2 * 3 + 2 + 1 = 11.
  if (__builtin_add_overflow(t, m, &t) || __builtin_mul_overflow(t, int64_t(2), &t) ||
      __builtin_add_overflow(t, qnz, &t) || __builtin_add_overflow(t, n, &t) || __builtin_add_overflow(t, m, &t) ||
      t == INT64_MAX)
    return VNTERR_NO_MEMORY;
  *entries = t;
  return 0;
}

void qp_free_kkt_layout(vntlp *kkt) {
  if (kkt) mem_free(&kkt->qpobjscale);
}

int qp_build_kkt_problem(vntenv *env, vntlp *lp, int objflag) {
  (void)objflag;  // every caller asks for the zero objective
  if (!lp || !lp->lpdata || !lp->qp) return VNTERR_NO_PROBLEM;
  lpdata *d = lp->lpdata;
  const int32_t n = d->ncols, m = d->nrows;
  detclock *clock = env_clock(env);
  int64_t anz = 0;
  for (int32_t j = 0; j < n; ++j) anz += d->matcnt[j];
  int64_t qnz = 0;
  {
    // Counts Q without allocating, by the same rule as load_q, so that an oversized problem is
    // refused before the old child is freed.
    const qmatrix *Q = lp->qp->qmat;
    if (Q && Q->qbeg && Q->qcnt)
      for (int32_t j = 0; j < n; ++j) qnz += Q->qcnt[j];
    else if (Q && Q->qdiag)
      for (int32_t j = 0; j < n; ++j) qnz += (Q->qdiag[j] != 0.0 || std::isnan(Q->qdiag[j])) ? 1 : 0;
  }
  int64_t nz;
  if (qp_kkt_sizes(n, m, anz, qnz, &nz)) return VNTERR_NO_MEMORY;
  // 2.
  qp_free_kkt_problem(env, lp);
  // Q is loaded after this call, so the borrowed pointers and the copied diagonal reflect the data
  // as it leaves them.
  prob_unscale(env, lp);
  qcolumns q;
  if (load_q(lp, n, &q, &qnz)) return VNTERR_NO_MEMORY;
  const int32_t P = n + m, E = n + 2 * m, N = 2 * n + 3 * m, R = n + 2 * m;
  // Maximisation is turned into minimisation by negating cost and Q; A and b keep their signs.
  const double s = d->objsen < 0 ? -1.0 : 1.0;
  // Sign and bounds of each row's slack; the range columns lend theirs.
  kkt_arrays a;
  a.name = mem_alloc_n<char>(6), a.obj = mem_alloc_n<double>(N + 1), a.rhs = mem_alloc_n<double>(R + 1);
  a.sense = mem_alloc_n<char>(R + 1), a.beg = mem_alloc_n<int64_t>(N + 1), a.cnt = mem_alloc_n<int32_t>(N + 1);
  a.ind = mem_alloc_n<int32_t>(nz + 1), a.val = mem_alloc_n<double>(nz + 1), a.lb = mem_alloc_n<double>(N + 1);
  a.ub = mem_alloc_n<double>(N + 1);
  double *sigma = mem_alloc_n<double>(m);
  int64_t *rowstart = mem_alloc_n<int64_t>(m + 1);
  if (!a.name || !a.obj || !a.rhs || !a.sense || !a.beg || !a.cnt || !a.ind || !a.val || !a.lb || !a.ub || !sigma ||
      !rowstart) {
    mem_free(&sigma), mem_free(&rowstart);
    return VNTERR_NO_MEMORY;
  }
  std::memcpy(a.name, "qpkkt", 6);
  for (int32_t j = 0; j < N; ++j) a.obj[j] = 0.0;
  for (int32_t i = 0; i < R; ++i) a.sense[i] = 'E';
  // Bounds.
  for (int32_t j = 0; j < n; ++j) a.lb[j] = d->lb[j], a.ub[j] = d->ub[j];
  // A 'G' row becomes a x - t = b with t >= 0: x >= 4 turns into x - t = 4, and x = 7 gives t = 3.
  // For an 'E' row the slack is held at 0.
  for (int32_t i = 0; i < m; ++i) {
    sigma[i] = d->sense[i] == 'G' ? -1.0 : 1.0;
    a.lb[n + i] = 0.0;
    a.ub[n + i] = d->sense[i] == 'E' ? 0.0 : QP_INF;
  }
  // Overrides the defaults set above, so it must come after them. The column's first entry names
  // the row. Coefficient -1 with bounds 0 and 5 gives a x - t = b, that is b <= a x <= b + 5.
  for (int32_t r = n; r < d->ncolsext; ++r) {
    if (d->matcnt[r] < 1) continue;
    const int64_t p = d->matbeg[r];
    const int32_t i = d->matind[p];
    if (i < 0 || i >= m) continue;
    sigma[i] = d->matval[p] > 0 ? 1.0 : -1.0;
    a.lb[n + i] = d->lb[r], a.ub[n + i] = d->ub[r];
  }
  // Row duals and reduced costs carry no fixed bounds. The sign a reduced cost needs depends on
  // its partner's status and is set by position in qp_set_basic_limits.
  for (int32_t j = P; j < N; ++j) a.lb[j] = -QP_INF, a.ub[j] = QP_INF;
  // Right-hand sides.
  for (int32_t i = 0; i < m; ++i) a.rhs[i] = d->rhs[i];
  for (int32_t j = 0; j < n; ++j) a.rhs[m + j] = s * d->obj[j];
  for (int32_t i = 0; i < m; ++i) a.rhs[n + m + i] = 0.0;
  // Counts of the y columns: the entries of A per row.
  for (int32_t i = 0; i <= m; ++i) rowstart[i] = 0;
  // Counting into the slot after the row lets the running sum turn counts into starts: rows with 2
  // and 1 entries give 0, 2, 3.
  for (int32_t j = 0; j < n; ++j)
    for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) ++rowstart[d->matind[p] + 1];
  for (int32_t i = 0; i < m; ++i) rowstart[i + 1] += rowstart[i];
  for (int32_t j = 0; j < n; ++j) a.cnt[j] = int32_t(d->matcnt[j] + q.count(j));
  for (int32_t i = 0; i < m; ++i) a.cnt[n + i] = 1;
  // The extra 1 is the sigma entry in the slack-dual row.
  for (int32_t i = 0; i < m; ++i) a.cnt[P + i] = int32_t(rowstart[i + 1] - rowstart[i] + 1);
  for (int32_t p = 0; p < P; ++p) a.cnt[E + p] = 1;
  int64_t run = 0;
  // The starts leave no gaps, and the total equals the count from qp_kkt_sizes, which sized ind
  // and val.
  for (int32_t j = 0; j < N; ++j) a.beg[j] = run, run += a.cnt[j];
  a.beg[N] = run;
  // Entries: x columns (A, then -s Q in the stationarity rows).
  for (int32_t k = 0; k < n; ++k) {
    // Entries of A fall in rows below m and those of Q in rows from m on, so the two parts cannot
    // collide. Together with the y and d columns they form -s Q x + A'y + d = s c.
    int64_t w = a.beg[k];
    for (int64_t p = d->matbeg[k]; p < d->matbeg[k] + d->matcnt[k]; ++p)
      a.ind[w] = d->matind[p], a.val[w++] = d->matval[p];
    // The count is tested first because the start array is null when there is no Q.
    for (int64_t p = q.count(k) ? q.beg[k] : 0, e = p + q.count(k); p < e; ++p)
      a.ind[w] = m + q.ind[p], a.val[w++] = -s * q.val[p];
  }
  for (int32_t i = 0; i < m; ++i) a.ind[a.beg[n + i]] = i, a.val[a.beg[n + i]] = sigma[i];
  // y columns: a_ij in row m + j (column order gives ascending rows), then sigma_i.
  {
    int64_t *cur = mem_alloc_n<int64_t>(m);
    if (!cur) {
      mem_free(&sigma), mem_free(&rowstart);
      return VNTERR_NO_MEMORY;
    }
    // One write cursor per row transposes A in a single pass over its columns.
    for (int32_t i = 0; i < m; ++i) cur[i] = a.beg[P + i];
    for (int32_t j = 0; j < n; ++j)
      for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) {
        const int32_t i = d->matind[p];
        a.ind[cur[i]] = m + j, a.val[cur[i]++] = d->matval[p];
      }
    // Each cursor has now passed the row's entries of A and points at the last slot of its y
    // column.
    for (int32_t i = 0; i < m; ++i) a.ind[cur[i]] = n + m + i, a.val[cur[i]] = sigma[i];
    mem_free(&cur);
  }
  // The reduced costs form an identity block over rows m to m + P - 1.
  for (int32_t p = 0; p < P; ++p) a.ind[a.beg[E + p]] = m + p, a.val[a.beg[E + p]] = 1.0;
  mem_free(&sigma), mem_free(&rowstart);
  detclock_charge(clock, 2 * uint64_t(nz) + 3 * uint64_t(N) + 2 * uint64_t(R) + uint64_t(anz));
  // 5. Construct without scaling.
  const int32_t savedscaind = env->gen->SCAIND;
  // The parameter belongs to the caller's environment, so it is put back right after the
  // constructor, before the result is tested, and a failed build leaves it unchanged too.
  env->gen->SCAIND = -1;
  int st = 0;
  vntlp *kkt = prob_construct(env, &st, &a.name, N, R, d->objsen, &a.obj, &a.rhs, &a.sense, &a.beg, &a.cnt, &a.ind,
                              &a.val, &a.lb, &a.ub, nullptr, nullptr, nullptr, nullptr, nullptr, N + 1, R + 1, nz + 1,
                              0, 0, nullptr);
  env->gen->SCAIND = savedscaind;
  if (!kkt) return st;
  // 6.
  // The registry walk is charged to the calling environment: the owner's
  // clock may be another thread's (a worker building its KKT problem).
  if (kkt->env) env_unregister_object_by(kkt->env, env, ENV_OBJ_PROBLEM, kkt);
  kkt->lpdata->objoffset = d->objoffset;
  kkt->probtype = lp->probtype;
  // The child is not yet attached to the QP, so a failure here has to free it directly.
  auto *k = static_cast<kktlayout *>(mem_calloc(1, sizeof(kktlayout)));
  if (!k) {
    prob_free(env, &kkt);
    return VNTERR_NO_MEMORY;
  }
  k->n = n, k->m = m, k->nprimal = P, k->firstrc = E, k->boundsok = 1;
  // Borrowed from the QP's matrix, so it is valid only while that matrix lives.
  k->qpos = lp->qp->qmat ? lp->qp->qmat->qcolpos : nullptr;
  // The record starts zeroed, and a zero first scale would turn every objective from
  // qp_basic_objective into 0.
  k->firstscale = 1.0, k->objscale = 1.0;
  kkt->qpobjscale = k;
  // Attached before the optional write, so when the writer fails its status is returned but the QP
  // still holds the finished child.
  lp->qp->kktlp = kkt;
  // 7.
  if (env->qp->KKT_FILE[0]) return VNTwriteprob(env, kkt, env->qp->KKT_FILE, nullptr);
  return 0;
}
