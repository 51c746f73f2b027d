// Basis, norm and iteration-count queries: the statuses and steepest-edge
// norms kept in the basis record, the counters, superbasic counts and
// diverging variable of the solution record, and the basis-inverse column.
#include <climits>
#include <vector>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/util.h"
#include "lp/lpopt_binv.h"
#include "problem/prob_cache.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_sbset.h"
#include "problem/prob_util.h"

namespace {

// The caller provides room for n entries; an n of zero or less copies nothing. The overload below
// does the same for doubles, so the queries can copy statuses and norms by one name.
void copy_n(const int32_t *from, int32_t *to, int32_t n) {
  for (int32_t k = 0; k < n; ++k) to[k] = from[k];
}
void copy_n(const double *from, double *to, int32_t n) {
  for (int32_t k = 0; k < n; ++k) to[k] = from[k];
}

// The user's code of basic variable h: a column index, or -i-1 for the
// slack, range or artificial column of row i; INT_MIN for a variable of no row.
int32_t head_code(const vntlp *lp, int32_t h) {
  // Only structural columns keep their own index; range columns, numbered from ncols up, are
  // already coded by row. With ncols 5, h = 4 gives 4, while a logical of row 2 gives -3, which
  // callers turn back into the row as -(-3) - 1 = 2. The shift by one keeps row 0 (-1) apart from
  // column 0.
  if (h < lp->lpdata->ncols) return h;
  const int32_t row = lpopt_logical_row(lp, h);
  return row >= 0 ? -row - 1 : INT_MIN;
}

}  // namespace

int prob_get_base(vntenv *env, vntlp *lp, int *cstat, int *rstat) {
  // The basis pointer is read only after prob_complete has succeeded, and a failure leaves both
  // output arrays untouched.
  if (int st = prob_complete(env, lp)) return st;
  const lpdata *d = lp->lpdata;
  const lpbasis *b = lp->basis;
  // A barrier solution without crossover leaves no basis.
  if (!b || !b->cstat || !b->rstat) return VNTERR_NO_BASIS;
  // Either array may be null and is then skipped. Only the user's ncols columns are copied, so
  // statuses of range columns are not reported here.
  if (cstat) copy_n(b->cstat, cstat, d->ncols);
  if (rstat) copy_n(b->rstat, rstat, d->nrows);
  env_charge(env, 2 * (uint64_t(d->ncols) + uint64_t(d->nrows)) + 2);
  return 0;
}

// Dereferences the basis unchecked, so the caller must first establish that dual norms exist, as
// VNTgetdnorms does with prob_has_dnorms. With norm and head both null it still reports the
// length, which lets a caller size its arrays first.
int prob_get_dnorms(vntenv *env, vntlp *lp, double *norm, int *head, int *len) {
  const lpbasis *b = lp->basis;
  if (len) *len = b->ndnorm;
  if (norm) copy_n(b->dnorm, norm, b->ndnorm);
  if (head) copy_n(b->dnormhead, head, b->ndnorm);
  env_charge(env, 4 * uint64_t(b->ndnorm) + 2);
  return 0;
}

int prob_get_pnorms(vntenv *env, vntlp *lp, double *cnorm, double *rnorm, int *len) {
  if (int st = prob_complete(env, lp)) return st;
  const lpbasis *b = lp->basis;
  if (len) *len = b->npnorm;
  if (cnorm) copy_n(b->pnormcol, cnorm, b->npnorm);
  // The row norms always number nrows; *len covers the column norms only.
  if (rnorm) copy_n(b->pnormrow, rnorm, lp->lpdata->nrows);
  env_charge(env, 2 * (uint64_t(b->npnorm) + uint64_t(lp->lpdata->nrows)) + 2);
  return 0;
}

int prob_get_ijdiv(vntenv *env, vntlp *lp, int *idiv, int *jdiv) {
  // Both outputs are reset before anything can fail, so after an error neither holds a stale
  // index. On success exactly one is set and the other stays -1, which tells a column from a row.
  if (idiv) *idiv = -1;
  if (jdiv) *jdiv = -1;
  if (int st = prob_complete(env, lp)) return st;
  if (!prob_has_lp_simplex_status(lp)) return VNTERR_NO_SOLN;
  int method = lp->soln->method;
  // Method 1 needs an unbounded end and method 2 an infeasible one. These checks come before the
  // null check on the outputs, so a call with a null pointer on an unsuitable solution gets the
  // status error.
  if (method == 1 && lp->status != VNT_STAT_UNBOUNDED) return VNTERR_NOT_UNBOUNDED;
  if (method == 2 && lp->status != VNT_STAT_INFEASIBLE) return VNTERR_NOT_DUAL_UNBOUNDED;
  if (!idiv || !jdiv) return VNTERR_NULL_POINTER;
  int32_t v = lp->soln->divvar;
  // A negative divvar names no variable; it must be caught before head_code, which would take any
  // value below ncols for a column index.
  if (v < 0) return VNTERR_NO_SOLN;
  int32_t code = head_code(lp, v);
  if (code == INT_MIN) return VNTERR_NO_SOLN;
  if (code >= 0)
    *jdiv = code;
  else
    *idiv = -code - 1;
  return 0;
}

// Fills position p of head and x for the same basic variable; either may be null. VNTgetgrad uses
// it for head alone.
int lpopt_get_basis_head(vntenv *env, vntlp *lp, int *head, double *x) {
  if (!prob_has_lp_simplex_soln(lp) || !lp->soln->basishead) return VNTERR_NO_SOLN;
  const lpdata *d = lp->lpdata;
  const lpsoln *s = lp->soln;
  for (int32_t p = 0; p < d->nrows; ++p) {
    int32_t h = s->basishead[p];
    int32_t code = head_code(lp, h);
    if (head) head[p] = code;
    if (x) {
      double v = s->xbasic[p];
      // The test is against ncolsext, not ncols: a range column is unscaled by its column factor
      // although its code names a row. The other logicals are multiplied by the factor of their
      // row, and a variable of no row keeps its value as stored.
      if (h < d->ncolsext)
        v /= qry_colfac(d, h);
      else if (code != INT_MIN)
        v *= qry_rowfac(d, -code - 1);
      x[p] = v;
    }
  }
  env_charge(env, 3 * uint64_t(d->nrows) + 1);
  return 0;
}

namespace {

// The counters and the solutions each is valid for.
enum counter_valid : unsigned { V_LPSPX = 1, V_QPSPX = 2, V_BAR = 4 };

// Returns either the count or a negated error code in one value, which works because counts are
// not negative. The field is read only once one of the solution kinds in the mask is present.
int64_t counter(vntenv *env, vntlp *lp, unsigned valid, int64_t lpsoln::*field) {
  if (int st = prob_complete(env, lp)) return -st;
  bool ok = ((valid & V_LPSPX) && prob_has_lp_simplex_soln(lp)) ||
            ((valid & V_QPSPX) && prob_has_qp_simplex_soln(lp)) || ((valid & V_BAR) && prob_has_barrier_soln(lp));
  return ok ? lp->soln->*field : -VNTERR_NO_SOLN;
}

}  // namespace

int64_t prob_get_itcnt(vntenv *env, vntlp *lp) { return counter(env, lp, V_LPSPX | V_QPSPX | V_BAR, &lpsoln::itcnt); }
// The barrier bit is left out, so a solution that is only a barrier one gives VNTERR_NO_SOLN here,
// unlike the other counters.
int64_t prob_get_phase1cnt(vntenv *env, vntlp *lp) { return counter(env, lp, V_LPSPX | V_QPSPX, &lpsoln::phase1cnt); }
int64_t prob_get_baritcnt(vntenv *env, vntlp *lp) {
  return counter(env, lp, V_LPSPX | V_QPSPX | V_BAR, &lpsoln::baritcnt);
}
int64_t prob_get_crossppushcnt(vntenv *env, vntlp *lp) {
  return counter(env, lp, V_LPSPX | V_QPSPX | V_BAR, &lpsoln::crossppush);
}
int64_t prob_get_crosspexchcnt(vntenv *env, vntlp *lp) {
  return counter(env, lp, V_LPSPX | V_QPSPX | V_BAR, &lpsoln::crosspexch);
}
int64_t prob_get_crossdpushcnt(vntenv *env, vntlp *lp) {
  return counter(env, lp, V_LPSPX | V_QPSPX | V_BAR, &lpsoln::crossdpush);
}
int64_t prob_get_crossdexchcnt(vntenv *env, vntlp *lp) {
  return counter(env, lp, V_LPSPX | V_QPSPX | V_BAR, &lpsoln::crossdexch);
}

namespace {

// An int counter query: the 64-bit count narrowed (1810 reported and the int
// limit returned when it does not fit); 0 after a reported failure.
int count_query(VNTCENVptr env, VNTCLPptr lp, int64_t (*get)(vntenv *, vntlp *)) {
  return qry_value(env, lp, false, false, 0, [get](vntenv *e, vntlp *q, int *st) {
    int64_t v = get(e, q);
    if (v >= 0) return err_narrow_count(e, v);
    *st = int(-v);
    return 0;
  });
}

// Superbasic count of the primal (dual) set; 1255 when there is none.
int sb_query(VNTCENVptr env, VNTCLPptr lp, bool primal) {
  return qry_value(env, lp, false, true, 0, [primal](vntenv *, vntlp *q, int *st) {
    // This test must come first, since the set pointers below are dereferenced without a check.
    if (!(primal ? prob_soln_has_psb(q) : prob_soln_has_dsb(q))) {
      *st = VNTERR_SBASE_INCOMPAT;
      return 0;
    }
    return primal ? q->soln->sbcols->count : q->soln->sbrows->count;
  });
}

// Stored dual norms in the order of the basic columns, then the basic rows.
int based_norms(const lpdata *d, const lpbasis *b, double *dnorm) {
  int32_t n = d->ncols, m = d->nrows;
  std::vector<int32_t> pos;
  try {
    // Maps each variable to its place in the stored norms, columns at 0 to n-1 and rows at n to
    // n+m-1; -1 marks a variable without a norm.
    pos.assign(size_t(n) + size_t(m), -1);
  } catch (...) {
    return VNTERR_NO_MEMORY;
  }
  for (int32_t p = 0; p < b->ndnorm; ++p) {
    int32_t h = b->dnormhead[p];
    // With n = 3, a head of -1 (row 0) goes to 3 and -2 to 4. The value is widened before it is
    // negated because -INT_MIN does not fit in 32 bits. Entries outside the range are dropped on
    // the next line.
    int64_t v = h >= 0 ? h : int64_t(n) + (-int64_t(h) - 1);
    if (v >= 0 && v < int64_t(n) + m) pos[size_t(v)] = p;
  }
  int32_t k = 0;
  auto take = [&](int32_t stat, int64_t v) {
    if (stat != VSTAT_BASIC) return 0;
    // A basic variable without a norm means that statuses and norms disagree. The bound on k keeps
    // dnorm from being written past its m entries.
    if (pos[size_t(v)] < 0 || k >= m) return VNTERR_NO_BASIS;
    dnorm[k++] = b->dnorm[pos[size_t(v)]];
    return 0;
  };
  // Columns go before rows, which fixes the output order. With n = 3, m = 2, column 1 and row 0
  // basic and dnormhead = {-1, 1}, the result is dnorm[1], then dnorm[0].
  for (int32_t j = 0; j < n; ++j)
    if (int st = take(b->cstat[j], j)) return st;
  for (int32_t i = 0; i < m; ++i)
    if (int st = take(b->rstat[i], int64_t(n) + i)) return st;
  // Fewer basic variables than rows is also refused, though dnorm has been partly filled by then.
  return k == m ? 0 : VNTERR_NO_BASIS;
}

}  // namespace

extern "C" {

int VNTgetbase(VNTCENVptr env, VNTCLPptr lp, int *cstat, int *rstat) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, false)) return f.ret(st);
  if (!prob_has_basis(q)) return f.ret(VNTERR_NO_BASIS);
  if (!cstat && !rstat) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] { return prob_get_base(e, q, cstat, rstat); });
}

int VNTgetbasednorms(VNTCENVptr env, VNTCLPptr lp, int *cstat, int *rstat, double *dnorm) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, true)) return f.ret(st);
  if (!prob_has_basis(q)) return f.ret(VNTERR_NO_BASIS);
  if (!cstat && !rstat && !dnorm) return f.ret(VNTERR_NULL_POINTER);
  const lpbasis *b = q->basis;
  // One norm per row is required, because based_norms has to fill a full basis of nrows entries.
  if (dnorm && !(b->dnorm && b->dnormhead && b->ndnorm == q->lpdata->nrows)) return f.ret(VNTERR_NO_NORMS);
  return f.run([&] {
    // The norms go first, so a mismatch returns before cstat or rstat is written.
    if (dnorm)
      if (int st = based_norms(q->lpdata, b, dnorm)) return st;
    return prob_get_base(e, q, cstat, rstat);
  });
}

int VNTgetdnorms(VNTCENVptr env, VNTCLPptr lp, double *norm, int *head, int *len_p) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  // Zeroed before the handles are opened, so a failed call reports a length of 0.
  if (len_p) *len_p = 0;
  if (int st = qry_open(e, &q, false, true)) return f.ret(st);
  if (!prob_has_dnorms(q)) return f.ret(VNTERR_NO_NORMS);
  return f.run([&] { return prob_get_dnorms(e, q, norm, head, len_p); });
}

int VNTgetpnorms(VNTCENVptr env, VNTCLPptr lp, double *cnorm, double *rnorm, int *len_p) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (len_p) *len_p = 0;
  if (int st = qry_open(e, &q, false, false)) return f.ret(st);
  if (!prob_has_pnorms(q)) return f.ret(VNTERR_NO_NORMS);
  return f.run([&] { return prob_get_pnorms(e, q, cnorm, rnorm, len_p); });
}

int VNTgetitcnt(VNTCENVptr env, VNTCLPptr lp) { return count_query(env, lp, prob_get_itcnt); }
int VNTgetphase1cnt(VNTCENVptr env, VNTCLPptr lp) { return count_query(env, lp, prob_get_phase1cnt); }
int VNTgetbaritcnt(VNTCENVptr env, VNTCLPptr lp) { return count_query(env, lp, prob_get_baritcnt); }
int VNTgetcrossppushcnt(VNTCENVptr env, VNTCLPptr lp) { return count_query(env, lp, prob_get_crossppushcnt); }
int VNTgetcrosspexchcnt(VNTCENVptr env, VNTCLPptr lp) { return count_query(env, lp, prob_get_crosspexchcnt); }
int VNTgetcrossdpushcnt(VNTCENVptr env, VNTCLPptr lp) { return count_query(env, lp, prob_get_crossdpushcnt); }
int VNTgetcrossdexchcnt(VNTCENVptr env, VNTCLPptr lp) { return count_query(env, lp, prob_get_crossdexchcnt); }
int VNTgetpsbcnt(VNTCENVptr env, VNTCLPptr lp) { return sb_query(env, lp, true); }
int VNTgetdsbcnt(VNTCENVptr env, VNTCLPptr lp) { return sb_query(env, lp, false); }

int VNTgetijdiv(VNTCENVptr env, VNTCLPptr lp, int *idiv_p, int *jdiv_p) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  // Repeated in prob_get_ijdiv, but needed here too: a failed qry_open returns before that
  // function runs.
  if (idiv_p) *idiv_p = -1;
  if (jdiv_p) *jdiv_p = -1;
  if (int st = qry_open(e, &q, false, false)) return f.ret(st);
  return f.run([&] { return prob_get_ijdiv(e, q, idiv_p, jdiv_p); });
}

// The return value is a yes or no, never an error code: handle failures are passed to f.ret and
// the answer is 0.
int VNTEcangetbase(VNTCENVptr env, VNTCLPptr lp) {
  api_frame f(env);
  if (int st = env_check_handles(env, nullptr)) {
    f.ret(st);
    return 0;
  }
  vntlp *q = const_cast<vntlp *>(lp);
  if (!prob_is_valid(q)) return 0;
  if (int st = env_check_handles(env, q)) {
    f.ret(st);
    return 0;
  }
  return prob_has_basis(q);
}

int VNTgetgrad(VNTCENVptr env, VNTCLPptr lp, int j, int *head, double *y) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  vntlp *q = const_cast<vntlp *>(lp);
  if (int st = qry_open(e, &q, false, true)) return f.ret(st);
  return f.run([&] {
    const lpdata *d = q->lpdata;
    if (y) {
      // Valid j run from -nrows to ncols-1: with 3 rows and 5 columns, -3 to 4. The index and the
      // factor are checked only when y is wanted, so a call for head alone ignores j.
      int64_t lo = -int64_t(d->nrows);
      if (j < lo || j >= d->ncols) {
        util_check_range(e, "VNTgetgrad", j, j, lo, d->ncols);
        return VNTERR_INDEX_RANGE;
      }
      if (!prob_has_factor(q)) return VNTERR_NO_LU_FACTOR;
      // B^-1 times the stored column j, or the unit column of the slack of
      // row -j-1.
      std::vector<double> a(size_t(d->nrows), 0.0);
      if (j >= 0) {
        for (int64_t p = d->matbeg[j]; p < d->matbeg[j] + d->matcnt[j]; ++p) a[size_t(d->matind[p])] = d->matval[p];
      } else {
        // Decodes the row as elsewhere: j = -1 is row 0.
        a[size_t(-j - 1)] = 1.0;
      }
      qry_factor_ftran(q->factor, y, a.data(), env_clock(e));
    }
    if (head)
      if (int st = lpopt_get_basis_head(e, q, head, nullptr)) return st;
    return 0;
  });
}

}  // extern "C"
