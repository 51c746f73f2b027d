// The presolve API (VNTpresolve itself is with the MIP presolve, which it
// dispatches to for MIPs): the release of a presolve, the status
// queries, the reduced problem, the crush and uncrush entries, the
// protected-column list and the index maps.
#include <atomic>
#include <cstring>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_values.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"

int pre_status_arrays(vntenv *env, vntlp *lp, int *prestat, int *pcstat, int *prstat, int *ocstat, int *orstat);

namespace {

// The reduced problem the crush entries map to and from (that of the
// linearised copy when there is one), or null.
const vntlp *reduced_of(vntlp *q) {
  const vntlp *w = pre_linearized_work(q);
  const presolvestate *ps = (w ? w : q)->presolve;
  return ps ? ps->reduced : nullptr;
}

// A NaN in a vector the caller gives has no image: refused (1225 with its
// position, reported) whatever the data check says.
int check_vector(vntenv *env, int64_t count, const double *v) {
  return v && count > 0 ? prob_check_nan(env, count, v) : 0;
}

// Handle check (1023 for fixed types) and pending additions merged.
int open_problem(api_frame &, vntenv *env, vntlp *lp) {
  if (int st = pre_check_query_handles(env, lp)) return st;
  return prob_complete(env, lp);
}

vntenv *mut(VNTCENVptr env) { return const_cast<vntenv *>(env); }
vntlp *mut(VNTCLPptr lp) { return const_cast<vntlp *>(lp); }

// ---- a record built on a linearised copy ----
// The copy's columns are the user's columns followed by the columns the
// linearisation added, its rows the user's rows followed by the added rows.
// Vectors of the user's problem cross to the copy through its crush records
// and come back as their first entries.

// A zeroed double array of n entries (at least 1); null on memory.
double *zeroed(int64_t n) { return static_cast<double *>(mem_calloc(size_t(n > 0 ? n : 1), sizeof(double))); }

int lin_crush_x(vntenv *env, vntlp *lp, vntlp *w, const double *x, double *prex) {
  if (!w->presolve || !w->presolve->reduced) return VNTERR_PRESLV_NO_PROB;
  if (!x || !prex) return VNTERR_NULL_POINTER;
  const int32_t n = lp->lpdata->ncols;
  double *xw = zeroed(w->lpdata->ncols);
  if (!xw) return VNTERR_NO_MEMORY;
  std::memcpy(xw, x, sizeof(double) * size_t(n));
  const auto extend = prob_hooks_get().genc_crush;
  int st = extend ? extend(env, w, xw) : 0;
  if (!st) st = pre_crush_x(env, w, xw, prex);
  mem_free(&xw);
  return st;
}

int lin_uncrush_x(vntenv *env, vntlp *lp, vntlp *w, double *x, const double *prex) {
  if (!x) return VNTERR_NULL_POINTER;
  const int32_t n = lp->lpdata->ncols, nw = w->lpdata->ncols;
  double *xw = zeroed(nw);
  if (!xw) return VNTERR_NO_MEMORY;
  int st = pre_uncrush_x(env, w, xw, prex, nw);
  // The records move the point onto the user's constraints, last first.
  const auto back = prob_hooks_get().genc_uncrush;
  if (!st && back && w->lpdata->gccrush) st = back(env, w, xw);
  if (!st) std::memcpy(x, xw, sizeof(double) * size_t(n));
  mem_free(&xw);
  return st;
}

int lin_crush_pi(vntenv *env, vntlp *lp, vntlp *w, const double *pi, double *prepi) {
  if (!w->presolve || !w->presolve->reduced) return VNTERR_PRESLV_NO_PROB;
  if (!pi || !prepi) return VNTERR_NULL_POINTER;
  // The added rows' duals start at 0.
  double *pw = zeroed(w->lpdata->nrows);
  if (!pw) return VNTERR_NO_MEMORY;
  std::memcpy(pw, pi, sizeof(double) * size_t(lp->lpdata->nrows));
  const int st = pre_crush_pi(env, w, pw, prepi);
  mem_free(&pw);
  return st;
}

int lin_uncrush_pi(vntenv *env, vntlp *lp, vntlp *w, double *pi, const double *prepi) {
  if (!pi) return VNTERR_NULL_POINTER;
  double *pw = zeroed(w->lpdata->nrows);
  if (!pw) return VNTERR_NO_MEMORY;
  const int st = pre_uncrush_pi(env, w, pw, prepi, nullptr);
  if (!st) std::memcpy(pi, pw, sizeof(double) * size_t(lp->lpdata->nrows));
  mem_free(&pw);
  return st;
}

// The status arrays over the copy, cut to the user's columns and rows; a
// reduced column or row that stands for an added one reads -1.
int lin_status_arrays(vntenv *env, vntlp *lp, vntlp *w, int *prestat, int *pcstat, int *prstat, int *ocstat,
                      int *orstat) {
  const int32_t n = lp->lpdata->ncols, m = lp->lpdata->nrows;
  const int32_t nw = w->lpdata->ncols, mw = w->lpdata->nrows;
  int *pc = pcstat ? static_cast<int *>(mem_calloc(size_t(nw > 0 ? nw : 1), sizeof(int))) : nullptr;
  int *pr = prstat ? static_cast<int *>(mem_calloc(size_t(mw > 0 ? mw : 1), sizeof(int))) : nullptr;
  int st = (pcstat && !pc) || (prstat && !pr) ? VNTERR_NO_MEMORY : 0;
  if (!st) st = pre_status_arrays(env, w, prestat, pc, pr, ocstat, orstat);
  if (!st) {
    if (pcstat) std::memcpy(pcstat, pc, sizeof(int) * size_t(n));
    if (prstat) std::memcpy(prstat, pr, sizeof(int) * size_t(m));
    const vntlp *red = w->presolve ? w->presolve->reduced : nullptr;
    if (red && ocstat)
      for (int32_t j = 0; j < red->lpdata->ncols; ++j)
        if (ocstat[j] >= n) ocstat[j] = -1;
    if (red && orstat)
      for (int32_t i = 0; i < red->lpdata->nrows; ++i)
        if (orstat[i] >= m) orstat[i] = -1;
  }
  mem_free(&pc);
  mem_free(&pr);
  return st;
}

// Column j of the user's problem in the copy: structural columns keep their
// index, the range columns of ranged rows follow the copy's structural
// columns there. -1 for an index beyond the user's columns.
int32_t user_to_copy_col(const vntlp *lp, const vntlp *w, int32_t j) {
  const int32_t n = lp->lpdata->ncols;
  if (j < n) return j;
  if (j < lp->lpdata->ncolsext) return w->lpdata->ncols + (j - n);
  return -1;
}
// The reverse; -1 for a column the linearisation added.
int32_t copy_to_user_col(const vntlp *lp, const vntlp *w, int32_t j) {
  const int32_t n = lp->lpdata->ncols, nw = w->lpdata->ncols;
  if (j < n) return j;
  if (j < nw) return -1;
  return j - nw + n < lp->lpdata->ncolsext ? j - nw + n : -1;
}

int lin_crush_form(vntenv *env, vntlp *lp, vntlp *w, int len, const int *ind, const double *val, int *plen,
                   double *poffset, int *pind, double *pval) {
  // A form over the user's columns only (the copy would accept its added
  // columns too), with the range columns at their places in the copy.
  if (len <= 0 || !ind) return pre_crush_form(env, w, len, ind, val, plen, poffset, pind, pval, 1);
  if (int st = prob_check_index_range(env, 'c', lp->lpdata->ncolsext, len, ind)) return st;
  int *wi = static_cast<int *>(mem_alloc(sizeof(int) * size_t(len)));
  if (!wi) return VNTERR_NO_MEMORY;
  int st = 0;
  for (int k = 0; k < len; ++k) wi[k] = user_to_copy_col(lp, w, ind[k]);
  if (!st) st = pre_crush_form(env, w, len, wi, val, plen, poffset, pind, pval, 1);
  mem_free(&wi);
  return st;
}

// The uncrushed form lands in arrays over the copy's columns first: a form
// that needs an added column has no form over the user's columns (1120).
int lin_uncrush_form(vntenv *env, vntlp *lp, vntlp *w, int len, const int *ind, const double *val, int *plen,
                     double *poffset, int *pind, double *pval) {
  if (len <= 0 || !ind || !val || !plen || !poffset || !pind || !pval)
    return pre_uncrush_form(env, w, len, ind, val, plen, poffset, pind, pval);
  const int32_t nw = w->lpdata->ncolsext > 0 ? w->lpdata->ncolsext : 1;
  int *wi = static_cast<int *>(mem_alloc(sizeof(int) * size_t(nw)));
  double *wv = static_cast<double *>(mem_alloc(sizeof(double) * size_t(nw)));
  int st = wi && wv ? 0 : VNTERR_NO_MEMORY;
  int cnt = 0;
  double off = 0;
  if (!st) st = pre_uncrush_form(env, w, len, ind, val, &cnt, &off, wi, wv);
  for (int k = 0; !st && k < cnt; ++k)
    if ((wi[k] = copy_to_user_col(lp, w, wi[k])) < 0) st = VNTERR_PRESLV_UNCRUSHFORM;
  if (!st) {
    *plen = cnt;
    *poffset = off;
    std::memcpy(pind, wi, sizeof(int) * size_t(cnt));
    std::memcpy(pval, wv, sizeof(double) * size_t(cnt));
  }
  mem_free(&wi);
  mem_free(&wv);
  return st;
}

}  // namespace

int pre_status_arrays(vntenv *env, vntlp *lp, int *prestat, int *pcstat, int *prstat, int *ocstat, int *orstat) {
  presolvestate *ps = lp->presolve;
  if (!ps) {
    if (prestat) *prestat = 0;
    return 0;
  }
  if (prob_is_continuous_qp(lp) && ps->method != 1 && ps->method != 2) return VNTERR_NOT_FOR_QP;
  if (ps->dual_mode == 1) return VNTERR_PRESLV_DUAL;
  vntlp *red = ps->reduced;
  if (prestat) *prestat = red ? 1 : 2;
  detclock *clock = env_clock(env);
  const lpdata *d = lp->lpdata;
  if (pcstat || ocstat) {
    if (pre_column_status(ps, clock)) return VNTERR_NO_MEMORY;
    const int32_t *s = ps->col_map;
    if (pcstat)
      for (int32_t j = 0; j < d->ncols; ++j) pcstat[j] = s[j] == PRE_COL_SUBST_INEQ ? -4 : s[j];
    if (ocstat)
      for (int32_t j = 0; j < ps->ncols; ++j) {
        const int32_t c = ps->col_status[j];
        if (c >= 0) ocstat[c] = (j < d->ncols && s[j] >= 0) ? j : -1;
      }
  }
  if (red && (prstat || orstat)) {
    const lpdata *rd = red->lpdata;
    if (orstat)
      for (int32_t r = 0; r < rd->nrows; ++r) orstat[r] = -1;
    for (int32_t i = 0; i < d->nrows; ++i) {
      int32_t c = ps->row_status[i];
      // An inequality that presolve turned into an equality is reported as
      // removed (a ranged row keeps its range column and stays itself).
      if (c >= 0 && d->sense[i] != 'E' && d->sense[i] != 'R' && rd->sense[c] == 'E') c = -3;
      if (prstat) prstat[i] = c;
      if (orstat && c >= 0) orstat[c] = i;
    }
  }
  detclock_charge(clock, 2 * uint64_t(ps->ncols) + 2 * uint64_t(d->nrows) + 1);
  return 0;
}

int pre_copy_protected(vntenv *env, vntlp *lp, int cnt, const int *indices) {
  prob_free_protected(lp);
  if (cnt == 0) return 0;
  if (!indices) return VNTERR_NULL_POINTER;
  if (cnt < 0) return VNTERR_BAD_ARGUMENT;
  if (prob_datacheck_on(env))
    if (int st = prob_check_index_list(env, 'c', lp->lpdata->ncols, cnt, indices)) return st;
  // Indices reach presolve as column positions: always range-checked.
  if (int st = prob_check_index_range(env, 'c', lp->lpdata->ncols, cnt, indices)) return st;
  protlist *pl = static_cast<protlist *>(mem_calloc(1, sizeof(protlist)));
  int32_t *cols = static_cast<int32_t *>(mem_alloc(sizeof(int32_t) * size_t(cnt)));
  if (!pl || !cols) {
    mem_free(&pl);
    mem_free(&cols);
    return VNTERR_NO_MEMORY;
  }
  std::memcpy(cols, indices, sizeof(int32_t) * size_t(cnt));
  pl->count = cnt;
  pl->cols = cols;
  lp->protectedcols = pl;
  return 0;
}

namespace {
std::atomic<pre_qcp_presolve_fn> g_qcp_presolve{nullptr};
std::atomic<pre_qcp_unpresolve_fn> g_qcp_unpresolve{nullptr};
}  // namespace

void pre_set_qcp_presolve(pre_qcp_presolve_fn fn) { g_qcp_presolve.store(fn); }
pre_qcp_presolve_fn pre_get_qcp_presolve() { return g_qcp_presolve.load(); }
void pre_set_qcp_unpresolve(pre_qcp_unpresolve_fn fn) { g_qcp_unpresolve.store(fn); }
pre_qcp_unpresolve_fn pre_get_qcp_unpresolve() { return g_qcp_unpresolve.load(); }

extern "C" {

int VNTfreepresolve(VNTENVptr env, VNTLPptr lp) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  return f.run([&] {
    if (lp->presolve) {
      lp->presolve->keep_mode = 0;
      pre_free_presolve(mut(env), lp);
    }
    return 0;
  });
}

int VNTgetprestat(VNTCENVptr env, VNTCLPptr lp, int *prestat_p, int *pcstat, int *prstat, int *ocstat, int *orstat) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = open_problem(f, mut(env), q)) return f.ret(st);
  if (!prestat_p && !pcstat && !prstat && !ocstat && !orstat) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    if (vntlp *w = pre_linearized_work(q))
      return lin_status_arrays(mut(env), q, w, prestat_p, pcstat, prstat, ocstat, orstat);
    return pre_status_arrays(mut(env), q, prestat_p, pcstat, prstat, ocstat, orstat);
  });
}

int VNTgetredlp(VNTCENVptr env, VNTCLPptr lp, VNTCLPptr *redlp_p) {
  if (redlp_p) *redlp_p = nullptr;
  api_frame f(env);
  // A query: a callback of the search reads it (its crushes work there).
  if (int st = pre_check_query_handles(env, lp)) return f.ret(st);
  if (!redlp_p) return f.ret(VNTERR_NULL_POINTER);
  if (!lp->presolve) return f.ret(0);
  vntlp *red = lp->presolve->reduced;
  // While a MIP search works on the reduced problem it is handed out only to
  // user callbacks and under the traditional search.
  if (prob_has_mip_state(red) && !prob_has_user_callbacks(env) && env->mip->MIPSEARCH != 1) return f.ret(0);
  *redlp_p = red;
  return f.ret(0);
}

int VNTcrushx(VNTCENVptr env, VNTCLPptr lp, const double *x, double *prex) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = open_problem(f, mut(env), q)) return f.ret(st);
  int st = 0;
  const int r = f.run([&] {
    if (reduced_of(q))
      if (int bad = check_vector(mut(env), q->lpdata->ncols, x)) return bad;
    vntlp *w = pre_linearized_work(q);
    st = w ? lin_crush_x(mut(env), q, w, x, prex) : pre_crush_x(mut(env), q, x, prex);
    return st == ERR_COLUMNS_AFTER_PRESOLVE ? 0 : st;
  });
  // Columns added after presolve: returned without a message.
  return st == ERR_COLUMNS_AFTER_PRESOLVE ? ERR_COLUMNS_AFTER_PRESOLVE : r;
}

int VNTcrushpi(VNTCENVptr env, VNTCLPptr lp, const double *pi, double *prepi) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = open_problem(f, mut(env), q)) return f.ret(st);
  return f.run([&] {
    if (reduced_of(q))
      if (int bad = check_vector(mut(env), q->lpdata->nrows, pi)) return bad;
    if (vntlp *w = pre_linearized_work(q)) return lin_crush_pi(mut(env), q, w, pi, prepi);
    return pre_crush_pi(mut(env), q, pi, prepi);
  });
}

int VNTuncrushx(VNTCENVptr env, VNTCLPptr lp, double *x, const double *prex) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = open_problem(f, mut(env), q)) return f.ret(st);
  return f.run([&] {
    // A problem whose columns were aggregated in place recomputes them after
    // the presolve's own map back (or from prex itself without presolve).
    const auto agg = prob_hooks_get().genc_uncrush;
    if (!q->presolve && agg && q->lpdata->gccrush) {
      if (!x || !prex) return VNTERR_NULL_POINTER;
      if (x != prex) std::memmove(x, prex, size_t(q->lpdata->ncols) * sizeof(double));
      return agg(mut(env), q, x);
    }
    if (const vntlp *red = reduced_of(q))
      if (int bad = check_vector(mut(env), red->lpdata->ncols, prex)) return bad;
    vntlp *w = pre_linearized_work(q);
    int st = w ? lin_uncrush_x(mut(env), q, w, x, prex) : pre_uncrush_x(mut(env), q, x, prex, q->lpdata->ncols);
    if (!st && agg && q->lpdata->gccrush) st = agg(mut(env), q, x);
    return st;
  });
}

// The dual uncrushes return their handle check, 1023 and the problem-type
// refusals without a message (the frame reports only what ret/run record).
int VNTuncrushpi(VNTCENVptr env, VNTCLPptr lp, double *pi, const double *prepi) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = f.check_prob_unfixed(q)) return st;
  if (int st = prob_complete(mut(env), q)) return f.ret(st);
  if (prob_is_qp(q)) return VNTERR_NOT_FOR_QP;
  return f.run([&] {
    if (const vntlp *red = reduced_of(q))
      if (int bad = check_vector(mut(env), red->lpdata->nrows, prepi)) return bad;
    if (vntlp *w = pre_linearized_work(q)) return lin_uncrush_pi(mut(env), q, w, pi, prepi);
    return pre_uncrush_pi(mut(env), q, pi, prepi, nullptr);
  });
}

int VNTqpuncrushpi(VNTCENVptr env, VNTCLPptr lp, double *pi, const double *prepi, const double *x) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = f.check_prob_unfixed(q)) return st;
  if (int st = prob_complete(mut(env), q)) return f.ret(st);
  if (!prob_is_qp(q)) return VNTERR_NOT_QP;
  return f.run([&] {
    if (const vntlp *red = reduced_of(q))
      if (int bad = check_vector(mut(env), red->lpdata->nrows, prepi)) return bad;
    return pre_uncrush_pi(mut(env), q, pi, prepi, x);
  });
}

int VNTcrushform(VNTCENVptr env, VNTCLPptr lp, int len, const int *ind, const double *val, int *plen_p,
                 double *poffset_p, int *pind, double *pval) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = open_problem(f, mut(env), q)) return f.ret(st);
  return f.run([&] {
    if (vntlp *w = pre_linearized_work(q))
      return lin_crush_form(mut(env), q, w, len, ind, val, plen_p, poffset_p, pind, pval);
    return pre_crush_form(mut(env), q, len, ind, val, plen_p, poffset_p, pind, pval, 1);
  });
}

int VNTuncrushform(VNTCENVptr env, VNTCLPptr lp, int len, const int *ind, const double *val, int *plen_p,
                   double *poffset_p, int *pind, double *pval) {
  api_frame f(env);
  vntlp *q = mut(lp);
  if (int st = open_problem(f, mut(env), q)) return f.ret(st);
  return f.run([&] {
    if (vntlp *w = pre_linearized_work(q))
      return lin_uncrush_form(mut(env), q, w, len, ind, val, plen_p, poffset_p, pind, pval);
    return pre_uncrush_form(mut(env), q, len, ind, val, plen_p, poffset_p, pind, pval);
  });
}

int VNTcopyprotected(VNTENVptr env, VNTLPptr lp, int cnt, const int *indices) {
  api_frame f(env);
  if (int st = f.check_prob_unfixed(lp)) return f.ret(st);
  if (int st = prob_complete(mut(env), lp)) return f.ret(st);
  return f.run([&] {
    const int st = pre_copy_protected(mut(env), lp, cnt, indices);
    if (st) prob_free_protected(lp);
    return st;
  });
}

int VNTgetprotected(VNTCENVptr env, VNTCLPptr lp, int *cnt_p, int *indices, int space, int *surplus_p) {
  if (surplus_p) *surplus_p = 0;
  if (cnt_p) *cnt_p = 0;
  api_frame f(env);
  if (int st = f.check_prob(lp)) return f.ret(st);
  vntlp *q = mut(lp);
  if (int st = prob_complete(mut(env), q)) return f.ret(st);
  if (!surplus_p) return f.ret(VNTERR_NULL_POINTER);
  const int count = q->protectedcols ? q->protectedcols->count : 0;
  *surplus_p = space - count;
  if (*surplus_p < 0)
    return space == 0 ? VNTERR_NEGATIVE_SURPLUS : f.ret(VNTERR_NEGATIVE_SURPLUS);  // a size query is not an error
  if (space > 0) {
    if (!indices || !cnt_p) return f.ret(VNTERR_NULL_POINTER);
    *cnt_p = count;
    if (count > 0) std::memcpy(indices, q->protectedcols->cols, sizeof(int32_t) * size_t(count));
  }
  return f.ret(0);
}

int VNTEgetorigcolind(VNTCENVptr env, VNTCLPptr lp, int j) {
  // Handles are checked (a stale handle gives -1); nothing is reported.
  if (env_check_handles(env, lp)) return -1;
  if (const vntlp *w = pre_linearized_work(lp)) {
    // Through the copy; an added column has no original.
    const int r = VNTEgetorigcolind(env, w, j);
    return r < 0 ? -1 : copy_to_user_col(lp, w, r);
  }
  presolvestate *ps = lp->presolve;
  if (!ps || !ps->reduced) return j;
  const int32_t cap = ps->col_cap > ps->ncols ? ps->col_cap : ps->ncols;
  if (j < 0 || j >= cap) return -1;
  if (pre_reduced_to_original(ps, env_clock(mut(env)))) {
    int st = VNTERR_NO_MEMORY;
    err_report(mut(env), &st);
    return -1;
  }
  return ps->col_map_rev[j];
}

int VNTEgetorigrowind(VNTCENVptr env, VNTCLPptr lp, int i) {
  if (env_check_handles(env, lp)) return -1;
  if (const vntlp *w = pre_linearized_work(lp)) {
    const presolvestate *ps = w->presolve;
    if (!ps->reduced) return i;
    if (i < 0) return -1;
    for (int32_t r = 0; r < lp->lpdata->nrows; ++r)
      if (ps->row_status[r] == i) return r;
    return -1;
  }
  const presolvestate *ps = lp->presolve;
  if (!ps || !ps->reduced) return i;
  if (i < 0) return -1;
  for (int32_t r = 0; r < lp->lpdata->nrows; ++r)
    if (ps->row_status[r] == i) return r;
  return -1;
}

}  // extern "C"
