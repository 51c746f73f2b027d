// Advanced starts: installing statuses, start values and steepest-edge norms
// in a problem's basis record, copying a start between problems, and the API
// entries that do it for the user.
#include "lp/lpopt_starts.h"

#include <cmath>

#include "base/env.h"
#include "base/env_apiframe.h"
#include "base/env_callback.h"
#include "base/err.h"
#include "base/param.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "presolve/pre_values.h"
#include "problem/prob_cache.h"
#include "problem/prob_check.h"
#include "problem/prob_inval.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_sbset.h"
#include "vanto/vanto.h"

namespace {

bool datacheck_on(const vntenv *env) { return param_get_intval(env, VNT_PARAM_DATACHECK) != 0; }

// Allocates n elements into *out (null when not wanted).
template <class T> bool alloc_into(T **out, bool wanted, int64_t n) {
  // An array that is not wanted counts as success and *out is left untouched, so a chain of these
  // calls joined by && stops only at a wanted array that could not be allocated.
  if (!wanted) return true;
  *out = mem_alloc_n<T>(n);
  return *out != nullptr;
}

// Fills a new basis record from the arrays given (each may be null), in the
// problem's internal form. The old record is replaced only when every array
// could be allocated; 1001 otherwise (the problem then has no basis record).
int fill_record(vntenv *env, vntlp *lp, const int *cstat, const int *rstat, const double *x, const double *slack,
                const double *dj, const double *pi) {
  if (int st = prob_basis_create(lp)) return st;
  lpdata *d = lp->lpdata;
  lpbasis *b = lp->basis;
  // Arrays get the problem's column and row space, not its current counts: with space for 100
  // columns and 40 in use, 100 entries are allocated and the first 40 filled.
  const int64_t ccap = d->colspace, rcap = d->rowspace;
  // The pointers serve as the "wanted" flags. The slacks go by x and the reduced costs by pi,
  // because lpopt_install_start computes the missing partner before it calls here; a null slack
  // next to a given x would be read below.
  bool ok = alloc_into(&b->cstat, cstat, ccap) && alloc_into(&b->rstat, rstat, rcap) &&
            alloc_into(&b->xstart, x, ccap) && alloc_into(&b->slackstart, x, rcap) &&
            alloc_into(&b->djstart, pi, ccap) && alloc_into(&b->pistart, pi, rcap);
  if (!ok) {
    prob_free_basis(lp);
    return VNTERR_NO_MEMORY;
  }
  const int32_t n = d->ncols, m = d->nrows;
  const double dsign = d->objsen < 0 ? -1.0 : 1.0;
  if (cstat) {
    for (int32_t i = 0; i < m; ++i) b->rstat[i] = rstat[i];
    for (int32_t j = 0; j < n; ++j) b->cstat[j] = cstat[j];
  }
  if (x) {
    for (int32_t i = 0; i < m; ++i) {
      // Slacks are divided by the row factor, and those of 'G' rows change sign. With a factor of
      // 2, a slack of 6 is stored as 3, or as -3 in a 'G' row.
      const double s = slack[i] / qry_rowfac(d, i);
      b->slackstart[i] = d->sense[i] == 'G' ? -s : s;
    }
    // Values are multiplied by the column factor and reduced costs below divided by it, so the
    // product of the two keeps its size: with factor 4, x = 2 and dj = 12 become 8 and 3, and both
    // products are 24.
    for (int32_t j = 0; j < n; ++j) b->xstart[j] = x[j] * qry_colfac(d, j);
  }
  if (pi) {
    // For a negative objsen the duals and reduced costs are negated, so the record holds them with
    // the sign of a minimization.
    for (int32_t i = 0; i < m; ++i) b->pistart[i] = dsign * pi[i] * qry_rowfac(d, i);
    for (int32_t j = 0; j < n; ++j) b->djstart[j] = dsign * dj[j] / qry_colfac(d, j);
  }
  env_charge(env, uint64_t(cstat ? n + m : 0) + uint64_t(x ? n + m : 0) + uint64_t(pi ? n + m : 0) + 1);
  return 0;
}

// Checks of a start, in the order rows before columns. Statuses outside 0..3
// and NaN values are refused always (the optimizers index by the statuses and
// cannot start from a NaN); infinite values only with the data check on.
int check_start(vntenv *env, bool full, const lpdata *d, const int *cstat, const int *rstat, const double *x,
                const double *slack, const double *dj, const double *pi) {
  if (cstat) {
    // Testing cstat alone is enough for both arrays, since lpopt_install_start has already dropped
    // a status array that came without its partner. The same pairing holds for x with slack and pi
    // with dj.
    if (int st = prob_check_basis_status(env, d->nrows, rstat)) return st;
    if (int st = prob_check_basis_status(env, d->ncols, cstat)) return st;
  }
  if (x) {
    if (int st = prob_check_values(env, full, d->nrows, slack)) return st;
    if (int st = prob_check_values(env, full, d->ncols, x)) return st;
  }
  if (pi) {
    if (int st = prob_check_values(env, full, d->nrows, pi)) return st;
    if (int st = prob_check_values(env, full, d->ncols, dj)) return st;
  }
  return 0;
}

int check_length(int len, int32_t limit) {
  if (len < 0) return VNTERR_BAD_ARGUMENT;
  // A length equal to the limit passes; with 10 rows, 10 norms are accepted and 11 are refused.
  return len > limit ? VNTERR_ARRAY_TOO_LONG : 0;
}

// One norm array of the basis record: where it lives, its capacity, and
// what to copy into it.
template <class T> struct norm_slot {
  T *lpbasis::*field;
  int64_t cap;
  const T *src;
  int64_t count;
};

// Stores two norm arrays of a kind (reused when both exist, otherwise both
// allocated afresh) and sets *stored to len. 1208 and 1003 for the length,
// 1004 for a missing array, 1262 without a record, 1001 (both arrays freed).
template <class A, class B>
int store_pair(lpbasis *rec, int len, int32_t limit, norm_slot<A> a, norm_slot<B> b, int32_t lpbasis::*stored) {
  // The length and the source pointers are tested before the record is touched, so a call refused
  // for either reason leaves the stored norms and their count as they were.
  if (int st = check_length(len, limit)) return st;
  if (!a.src || !b.src) return VNTERR_NULL_POINTER;
  if (!rec) return VNTERR_NO_BASIS;
  A *&da = rec->*a.field;
  B *&db = rec->*b.field;
  // The count is zero until both arrays are filled, so a failed allocation cannot leave a count
  // that promises norms the record does not hold.
  rec->*stored = 0;
  // A pair is kept whole or not at all: if one array is missing, the other is freed too and both
  // are allocated at full capacity. An existing pair is overwritten in place, which relies on its
  // capacity still covering the new counts.
  if (!da || !db) {
    mem_free(&da);
    mem_free(&db);
    da = mem_alloc_n<A>(a.cap);
    db = mem_alloc_n<B>(b.cap);
    if (!da || !db) {
      mem_free(&da);
      mem_free(&db);
      return VNTERR_NO_MEMORY;
    }
  }
  for (int64_t k = 0; k < a.count; ++k) da[k] = a.src[k];
  for (int64_t k = 0; k < b.count; ++k) db[k] = b.src[k];
  rec->*stored = len;
  return 0;
}

}  // namespace

int lpopt_install_start(vntenv *env, vntlp *lp, const int *cstat, const int *rstat, const double *x,
                        const double *slack, const double *dj, const double *pi, int kind) {
  // A status array without its partner, slacks without values and reduced
  // costs without duals are ignored.
  if (!cstat || !rstat) cstat = rstat = nullptr;
  if (!x) slack = nullptr;
  if (!pi) dj = nullptr;
  // Tested after the incomplete pairs are dropped, so a call that passes only slacks, only reduced
  // costs or a single status array ends here, with the old start still in place.
  if (!cstat && !x && !pi) return VNTERR_NULL_POINTER;
  const lpdata *d = lp->lpdata;
  detclock *clock = env_clock(env);
  // The temporaries have a nonzero size only when a partner must be computed. They belong to this
  // function and must outlive fill_record, which copies from them.
  mem_array<double> slack_tmp(slack || !x ? 0 : d->nrows);
  mem_array<double> dj_tmp(dj || !pi ? 0 : d->ncols);
  if (x && !slack) {
    if (!slack_tmp.p) return VNTERR_NO_MEMORY;
    pre_slack_from_x(lp, x, slack_tmp.p, 0, clock);
    slack = slack_tmp.p;
  }
  if (pi && !dj) {
    if (!dj_tmp.p) return VNTERR_NO_MEMORY;
    pre_dj_from_pi(lp, pi, dj_tmp.p, clock);
    dj = dj_tmp.p;
  }
  // Everything is checked before the old start is replaced, so a refused
  // start leaves the previous one as it was.
  if (int st = check_start(env, datacheck_on(env), d, cstat, rstat, x, slack, dj, pi)) return st;
  if (int st = fill_record(env, lp, cstat, rstat, x, slack, dj, pi)) return st;
  // The kind selects which change is announced for the problem. With any other kind the record is
  // filled without an invalidation here, which is then left to the caller.
  if (kind == LPSTART_USER) prob_invalidate(env, lp, CHANGE_START_USER);
  if (kind == LPSTART_PRESOLVE) prob_invalidate(env, lp, CHANGE_START_PRESOLVE);
  return 0;
}

int lpopt_store_dnorms(vntenv *env, vntlp *lp, const double *norm, const int *head, int len) {
  const lpdata *d = lp->lpdata;
  // Each norm belongs to the head entry at the same position, so both arrays are copied with the
  // same count, and len may be smaller than the number of rows.
  const int st = store_pair<double, int32_t>(lp->basis, len, d->nrows, {&lpbasis::dnorm, d->rowspace, norm, len},
                                             {&lpbasis::dnormhead, d->rowspace, head, len}, &lpbasis::ndnorm);
  if (st) return st;
  env_charge(env, 2 * uint64_t(len) + 1);
  prob_invalidate(env, lp, CHANGE_DNORMS);
  return 0;
}

int lpopt_store_pnorms(vntenv *env, vntlp *lp, const double *cnorm, const double *rnorm, int len) {
  const lpdata *d = lp->lpdata;
  // Only the column norms follow len; the row norms are always read for all rows, so rnorm must
  // hold nrows entries even when len is 0.
  const int st = store_pair<double, double>(lp->basis, len, d->ncols, {&lpbasis::pnormcol, d->colspace, cnorm, len},
                                            {&lpbasis::pnormrow, d->rowspace, rnorm, d->nrows}, &lpbasis::npnorm);
  if (st) return st;
  env_charge(env, uint64_t(len) + uint64_t(d->nrows) + 1);
  return 0;
}

int lpopt_copy_start(vntenv *env, vntlp *src, vntlp *dst) {
  if (!prob_is_valid(src) || !prob_is_valid(dst)) return VNTERR_NO_PROBLEM;
  if (!src->basis) return ERR_NO_BASIS_RECORD;
  // The destination is completed before its dimensions are compared, since pending changes could
  // still alter them.
  if (int st = prob_complete(env, dst)) return st;
  const lpdata *ds = src->lpdata, *dd = dst->lpdata;
  if (ds->nrows != dd->nrows || ds->ncols != dd->ncols) return ERR_SHAPES_DIFFER;
  // Copying a problem onto itself must stop before prob_basis_create, because source and
  // destination would then be the same record.
  if (src == dst) return 0;
  const int32_t n = dd->ncols, m = dd->nrows;
  const lpbasis *bs = src->basis;
  if (int st = prob_basis_create(dst)) return st;
  lpbasis *bd = dst->basis;
  // Each group is copied only if both of its arrays exist, so the destination never receives half
  // a pair.
  const bool stat = bs->cstat && bs->rstat;
  const bool primal = bs->xstart && bs->slackstart;
  const bool dual = bs->djstart && bs->pistart;
  bool ok = alloc_into(&bd->cstat, stat, dd->colspace) && alloc_into(&bd->rstat, stat, dd->rowspace) &&
            alloc_into(&bd->xstart, primal, dd->colspace) && alloc_into(&bd->slackstart, primal, dd->rowspace) &&
            alloc_into(&bd->djstart, dual, dd->colspace) && alloc_into(&bd->pistart, dual, dd->rowspace);
  if (!ok) {
    prob_free_basis(dst);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < m; ++i) {
    // Factors of a side without active scaling count as 1.
    const double rs = qry_rowfac(ds, i), rd = qry_rowfac(dd, i);
    if (stat) bd->rstat[i] = bs->rstat[i];
    // Stored values are taken back through the source factor and on through the destination
    // factor. With rs = 2 and rd = 4, a stored slack of 6 becomes 3 and a stored dual of 5 becomes
    // 10; their product stays 30.
    if (primal) bd->slackstart[i] = bs->slackstart[i] * rs / rd;
    if (dual) bd->pistart[i] = bs->pistart[i] * rd / rs;
  }
  for (int32_t j = 0; j < n; ++j) {
    const double cs = qry_colfac(ds, j), cd = qry_colfac(dd, j);
    if (stat) bd->cstat[j] = bs->cstat[j];
    // Column factors work the other way round from row factors: with cs = 4 and cd = 2, a stored
    // value of 8 becomes 4 and a stored reduced cost of 3 becomes 6.
    if (primal) bd->xstart[j] = bs->xstart[j] * cd / cs;
    if (dual) bd->djstart[j] = bs->djstart[j] * cs / cd;
  }
  // Norms that cannot be stored leave the destination without them.
  if (bs->dnorm && bs->dnormhead && bs->ndnorm > 0)
    (void)lpopt_store_dnorms(env, dst, bs->dnorm, bs->dnormhead, bs->ndnorm);
  // The row norms are copied for all rows of the destination, which is within the source array
  // because the row counts were found equal above.
  if (bs->pnormcol && bs->pnormrow && bs->npnorm <= n)
    (void)lpopt_store_pnorms(env, dst, bs->pnormcol, bs->pnormrow, bs->npnorm);
  env_charge(env, 3 * (uint64_t(n) + uint64_t(m)) + 1);
  prob_invalidate(env, dst, CHANGE_START_USER);
  return 0;
}

// ---- API ---------------------------------------------------------------------

namespace {

// The head of the basic variables of the installed statuses: basic columns
// in column order, then basic rows as -i-1; 1262 unless exactly m are basic.
int head_of_statuses(const lpdata *d, const lpbasis *b, int *head) {
  int32_t k = 0;
  for (int32_t j = 0; j < d->ncols; ++j)
    if (b->cstat[j] == VSTAT_BASIC) {
      // The test comes before the write, since head has room for exactly nrows entries; one basic
      // variable too many ends the call instead of running past the array.
      if (k == d->nrows) return VNTERR_NO_BASIS;
      head[k++] = j;
    }
  for (int32_t i = 0; i < d->nrows; ++i)
    if (b->rstat[i] == VSTAT_BASIC) {
      if (k == d->nrows) return VNTERR_NO_BASIS;
      // The shift by one keeps row 0 apart from column 0. With three rows, basic columns 0 and 2
      // and basic row 1, the head is 0, 2, -2.
      head[k++] = -i - 1;
    }
  return k == d->nrows ? 0 : VNTERR_NO_BASIS;
}

}  // namespace

extern "C" {

int VNTcopystart(VNTCENVptr env, VNTLPptr lp, const int *cstat, const int *rstat, const double *cprim,
                 const double *rprim, const double *cdual, const double *rdual) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, true, CB_USE_SOLVE)) return f.ret(st);
  return f.run([&] {
    // A kept presolved problem gets the values and duals crushed into it;
    // while the user's problem takes the start, the record is held aside so
    // that the change does not discard it.
    presolvestate *ps = lp->presolve;
    // The reduced problem is given only the column values and the row duals; statuses are not
    // passed to it. This runs before the user's problem is changed, while lp->presolve still
    // points to the record.
    const bool mirrored = ps && ps->keep_mode && pre_copy_start_to_reduced(e, lp, cprim, rdual) == 0;
    if (ps && ps->keep_mode && !mirrored) ps->keep_mode = 0;
    if (mirrored) lp->presolve = nullptr;
    const int st = lpopt_install_start(e, lp, cstat, rstat, cprim, rprim, cdual, rdual, LPSTART_USER);
    if (mirrored) {
      if (lp->presolve) pre_free_presolve(e, lp);  // a record made meanwhile cannot be
      lp->presolve = ps;
      // The reduced problem already took the new start. If the user's problem then refused it, the
      // two no longer agree, so the presolve record is dropped.
      if (st) pre_free_presolve(e, lp);
    }
    return st;
  });
}

int VNTcopybase(VNTCENVptr env, VNTLPptr lp, const int *cstat, const int *rstat) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, true, CB_USE_SOLVE)) return f.ret(st);
  // Without this test a lone array would be dropped further down as an incomplete pair; here it is
  // refused before any work starts.
  if (!cstat || !rstat) return f.ret(VNTERR_NULL_POINTER);
  return f.run(
      [&] { return lpopt_install_start(e, lp, cstat, rstat, nullptr, nullptr, nullptr, nullptr, LPSTART_USER); });
}

int VNTcopydnorms(VNTCENVptr env, VNTLPptr lp, const double *norm, const int *head, int len) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, false, CB_USE_SOLVE)) return f.ret(st);
  if (!prob_has_basis(lp)) return f.ret(VNTERR_NO_BASIS);
  return f.run([&] {
    // This entry passes false when it opens the change and completes the problem itself, which
    // must happen before nrows and ncols are used as limits.
    if (int st = prob_complete(e, lp)) return st;
    const lpdata *d = lp->lpdata;
    if (int st = check_length(len, d->nrows)) return st;
    if (!norm || !head) return VNTERR_NULL_POINTER;
    // Head entries are indices: always checked.
    if (int st = prob_check_head_indices(e, 'c', -d->nrows - 1, d->ncols, len, head)) return st;
    // Norms scale the pricing: NaN and infinite ones are refused always.
    if (int st = prob_check_doubles(e, len, norm)) return st;
    return lpopt_store_dnorms(e, lp, norm, head, len);
  });
}

int VNTcopybasednorms(VNTCENVptr env, VNTLPptr lp, const int *cstat, const int *rstat, const double *dnorm) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, true, CB_USE_SOLVE)) return f.ret(st);
  if (!cstat || !rstat || !dnorm) return f.ret(VNTERR_NULL_POINTER);
  return f.run([&] {
    const lpdata *d = lp->lpdata;
    // The norms are checked before the statuses are installed, so a NaN or infinite norm leaves
    // the previous start in place.
    if (int st = prob_check_doubles(e, d->nrows, dnorm)) return st;
    if (int st = lpopt_install_start(e, lp, cstat, rstat, nullptr, nullptr, nullptr, nullptr, LPSTART_USER)) return st;
    mem_array<int> head(d->nrows);
    if (!head.p) return VNTERR_NO_MEMORY;
    // The head is derived from the installed statuses, so dnorm must follow its order: basic
    // columns by index, then basic rows. If the number of basic variables differs from nrows, the
    // error comes after the new statuses have replaced the old ones.
    if (int st = head_of_statuses(d, lp->basis, head.p)) return st;
    return lpopt_store_dnorms(e, lp, dnorm, head.p, d->nrows);
  });
}

int VNTcopypnorms(VNTCENVptr env, VNTLPptr lp, const double *cnorm, const double *rnorm, int len) {
  api_frame f(env);
  vntenv *e = const_cast<vntenv *>(env);
  if (int st = qry_open_change(e, &lp, true, CB_USE_SOLVE)) return f.ret(st);
  if (!prob_has_basis(lp)) return f.ret(VNTERR_NO_BASIS);
  return f.run([&] {
    const lpdata *d = lp->lpdata;
    // store_pnorms tests the length again, but the value check below reads len entries of cnorm
    // first, so the limit has to hold already here.
    if (int st = check_length(len, d->ncols)) return st;
    if (!cnorm || !rnorm) return VNTERR_NULL_POINTER;
    if (int st = prob_check_doubles(e, len, cnorm)) return st;
    if (int st = prob_check_doubles(e, d->nrows, rnorm)) return st;
    return lpopt_store_pnorms(e, lp, cnorm, rnorm, len);
  });
}

}  // extern "C"

// Turns the optimal solution of the reduced problem into a finished solution of the full one,
// without simplex iterations, provided it passes every test below. Returns 0 when installed, 1
// when MEMORYEMPHASIS is off, -1 when there is no usable solution or a test fails, and otherwise
// the error code of the step that failed.
int spx_start_from_presolved(vntenv *env, vntlp *lp, int method) {
  const genparams *g = env->gen;
  if (!g->MEMORYEMPHASIS) return 1;
  const presolvestate *ps = lp->presolve;
  vntlp *red = ps ? ps->reduced : nullptr;
  if (!red || red->status != VNT_STAT_OPTIMAL || !red->soln) return -1;
  // Scaling is removed first, because the tests below compare the record's values with bounds and
  // costs without applying any factors.
  prob_unscale(env, lp);
  if (int st = pre_unpresolve(env, lp, 0)) return st;
  const lpbasis *b = lp->basis;
  if (!b || !b->cstat || !b->rstat || !b->xstart || !b->slackstart || !b->djstart || !b->pistart) return -1;
  double objval = 0;
  if (prob_get_solution(env, red, nullptr, &objval, nullptr, nullptr, nullptr, nullptr, 0, -1, 0, -1)) return -1;
  const lpsoln *rs = red->soln;
  // The counters are read into locals before the solution record of lp is created and written into
  // it afterwards, so the iterations spent on the reduced problem are reported for the full one.
  const int64_t itcnt = rs->itcnt, phase1 = rs->phase1cnt, itcnt2 = rs->itcnt2;
  const int64_t cross[4] = {rs->crossppush, rs->crosspexch, rs->crossdpush, rs->crossdexch};
  spx_drop_artificials(lp);
  if (int st = prob_soln_create(lp, method, env_clock(env))) return st;
  lpsoln *s = lp->soln;
  // The record stays marked unavailable until the last lines, so a return from any test in between
  // leaves a partly filled record that is not offered as a solution.
  s->available = 0;
  s->itcnt = itcnt;
  s->phase1cnt = phase1;
  s->itcnt2 = itcnt2;
  s->crossppush = cross[0];
  s->crosspexch = cross[1];
  s->crossdpush = cross[2];
  s->crossdexch = cross[3];
  s->objval = objval;
  if (s->sbcols) s->sbcols->count = 0;
  if (s->sbrows) s->sbrows->count = 0;
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, n = d->ncols, ns = d->ncolsext, nv = d->ncolsslack;
  const double ep = g->EPRHS, ed = g->EPOPT, sigma = d->objsen < 0 ? -1.0 : 1.0;
  // Duals and reduced costs are copied before the loops below, which test those of the basic
  // variables against the optimality tolerance.
  for (int i = 0; i < m; ++i) s->pi[i] = b->pistart[i];
  for (int j = 0; j < n; ++j) s->dj[j] = b->djstart[j];
  int p = 0;
  auto basic = [&](int j, double x, double lo, double up, double cost) {
    // Refuses a basic variable once all m positions are taken, which protects the head and the
    // arrays beside it; too few are caught after the loops by p != m.
    if (p >= m) return false;
    s->basishead[p] = j;
    s->xbasic[p] = x;
    s->blb[p] = lo;
    s->bub[p] = up;
    s->bcost[p] = cost;
    ++p;
    return true;
  };
  // Gives the row of a range column, read from the first matrix entry of that column.
  auto row_of = [&](int j) { return int(d->matind[d->matbeg[j]]); };
  for (int j = 0; j < n; ++j) {
    const double x = b->xstart[j], lo = d->lb[j], up = d->ub[j];
    const int st = b->cstat[j];
    s->varstat[j] = st;
    if (lo - up > ep) return -1;
    if (st == VSTAT_BASIC) {
      // The column joins the basis first and its reduced cost is tested second; a basic variable
      // must price out to zero within EPOPT.
      if (!basic(j, x, lo, up, sigma * d->obj[j]) || std::fabs(s->dj[j]) > ed) return -1;
    } else if (st == VSTAT_LOWER) {
      if (std::fabs(x - lo) > ep) return -1;
    } else if (st == VSTAT_UPPER) {
      if (std::fabs(x - up) > ep) return -1;
    } else if (std::fabs(x) > ep) {
      return -1;
    } else if (lo > -1e20 || up < 1e20) {
      // A nonbasic column that sits at zero although it has a finite bound is recorded as
      // superbasic with its value. A column without bounds needs no entry, as zero is its normal
      // resting value.
      if (int e = spx_sbset_put(s->sbcols, j, env_clock(env), x)) return e;
    }
  }
  for (int j = n; j < ns; ++j) {
    const int i = row_of(j), st = b->rstat[i];
    const double v = b->slackstart[i];
    s->varstat[j] = st;
    if (st == VSTAT_BASIC) {
      // The logical column of a row has no cost, so for it to be basic the row's dual must be zero
      // within EPOPT.
      if (!basic(j, v, d->lb[j], d->ub[j], 0.0) || std::fabs(s->pi[i]) > ed) return -1;
    } else if (std::fabs(v) > ep) {
      return -1;
    }
  }
  for (int j = ns; j < nv; ++j) {
    const int i = d->slackrow[j - ns], st = b->rstat[i];
    const double v = b->slackstart[i];
    s->varstat[j] = st;
    if (st == VSTAT_BASIC) {
      // The stored slack is multiplied by the column's coefficient to give the column's value:
      // with a coefficient of -1, a stored slack of -3 becomes 3, which lies within 0 and 1e20.
      if (!basic(j, d->slackcoef[j - ns] * v, 0.0, 1e20, 0.0) || std::fabs(s->pi[i]) > ed) return -1;
    } else if (std::fabs(v) > ep) {
      return -1;
    }
  }
  for (int i = 0; i < m; ++i) {
    if (d->sense[i] != 'E' || b->rstat[i] != VSTAT_BASIC) continue;
    // A basic 'E' row is represented by an artificial column fixed at zero, so the bound test
    // below accepts it only if the row's slack is zero within EPRHS.
    const int j = spx_add_artificial(lp, i);
    if (j < 0) return VNTERR_NO_MEMORY;
    s->varstat[j] = VSTAT_BASIC;
    if (!basic(j, b->slackstart[i], 0.0, 0.0, 0.0)) return -1;
  }
  if (p != m) return -1;
  // Completes the primal test: nonbasic variables were compared with their bounds in the loops
  // above, basic ones are compared here.
  for (int q = 0; q < m; ++q)
    if (s->xbasic[q] < s->blb[q] - ep || s->xbasic[q] > s->bub[q] + ep) return -1;
  // Reduced costs in the record's form: turned at the upper bound; range
  // and slack columns from their row's dual.
  for (int j = 0; j < n; ++j)
    if (s->varstat[j] == VSTAT_UPPER) s->dj[j] = -s->dj[j];
  for (int j = n; j < nv; ++j) {
    double dj = 0;
    if (s->varstat[j] != VSTAT_BASIC) {
      const int i = j < ns ? row_of(j) : d->slackrow[j - ns];
      const double coef = j < ns ? d->matval[d->matbeg[j]] : d->slackcoef[j - ns];
      // With zero cost the reduced cost is minus dual times coefficient: a dual of 2 and a
      // coefficient of 1 give -2, turned to 2 at the upper bound. Basic columns keep 0.
      dj = -s->pi[i] * coef;
      if (s->varstat[j] == VSTAT_UPPER) dj = -dj;
    }
    s->dj[j] = dj;
  }
  for (int j = 0; j < nv; ++j) {
    const int st = s->varstat[j];
    if (st == VSTAT_BASIC) continue;
    const double dd = sigma * s->dj[j];
    // Because values at the upper bound were turned, one sign test serves both bounds. In a
    // minimization, -3 at the upper bound has become 3 and passes, while -3 at the lower bound
    // fails; a free column must be near zero on both sides.
    if (dd < -ed || (st == VSTAT_FREE && dd > ed)) return -1;
  }
  if (sigma < 0) {
    for (int i = 0; i < m; ++i) s->pi[i] = -s->pi[i];
    for (int j = 0; j < n; ++j) s->dj[j] = -s->dj[j];
  }
  if ((method == 1 && g->DPRIIND == 3) || (method == 2 && (g->DPRIIND == 0 || g->DPRIIND == 4)))
    if (int st = spx_save_dual_norms(lp, nullptr, env_clock(env))) return st;
  // Status and flags are set last, after every test and the saving of norms, so no earlier return
  // can mark the problem optimal.
  lp->status = VNT_STAT_OPTIMAL;
  s->pfeas = s->dfeas = s->available = 1;
  s->basicvalid = 1;
  return 0;
}
