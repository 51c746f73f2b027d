// Changes of a problem carried into its kept presolved (reduced) problem.
//
// The change cores of the problem object call these through its hooks
// before they touch the problem. A change that the reduced problem can
// follow is applied to it, and the record is held (keep mode 2) so that
// the invalidation the change triggers on the problem leaves it alone; a
// change it cannot follow prints the operation's warning and drops the
// record. The close step puts a held record back to kept (mode 1) after
// merging the additions that went to the problem's pending cache, whose
// merge would otherwise drop it.
#include <cstring>
#include <mutex>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "presolve/pre.h"
#include "presolve/pre_crush.h"
#include "problem/prob.h"
#include "problem/prob_add.h"
#include "problem/prob_cache.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_query.h"

namespace {

// Values as the user reads them (the stored data are divided by the factors).
double user_cost(const lpdata *d, int32_t j) { return d->colscale ? d->obj[j] * d->colscale[j] : d->obj[j]; }
double user_rhs(const lpdata *d, int32_t i) { return d->rowscale ? d->rhs[i] * d->rowscale[i] : d->rhs[i]; }

// A record the reduced problem of which may take changes: it exists, is
// kept, and is not the dual of the user's problem.
presolvestate *followable(vntlp *lp) {
  presolvestate *ps = lp->presolve;
  if (!ps || ps->keep_mode == 0) return nullptr;
  return ps;
}

bool reduced_usable(const presolvestate *ps) { return ps->reduced && ps->dual_mode != 1; }

// No pending rows or columns in the user's problem: the record's maps
// cover exactly its stored rows and columns.
bool nothing_pending(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  return prob_num_cols(lp) == d->ncols && prob_num_rows(lp) == d->nrows;
}

void drop(vntenv *env, vntlp *lp, const char *warning) {
  msg_print(env->warnch, "%s", warning);
  lp->presolve->keep_mode = 0;
  pre_free_presolve(env, lp);
}

// ---- objective -------------------------------------------------------------------

int keep_chgobj(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  presolvestate *ps = followable(lp);
  if (!ps) return 0;
  bool ok = ps->reduce <= 1 && reduced_usable(ps) && nothing_pending(lp);
  for (int k = 0; k < cnt && ok; ++k) ok = ind[k] < ps->orig_struct_cols && ps->col_status[ind[k]] >= 0;
  if (ok) {
    ps->keep_mode = 2;
    const int st = prob_chgobj_presolved(env, lp, cnt, ind, vals);
    if (st == 0) return 0;
    ps->keep_mode = 0;
    if (st != VNTERR_PRESLV_CRUSHFORM) return st;
  }
  drop(env, lp, "Warning: Changing obj. of the presolved model fails.\n");
  return 0;
}

// ---- right-hand sides ------------------------------------------------------------

int keep_chgrhs(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  presolvestate *ps = followable(lp);
  if (!ps) return 0;
  const lpdata *d = lp->lpdata;
  bool ok = ps->reduce == 2 && reduced_usable(ps) && nothing_pending(lp) && prob_num_rows(ps->reduced) == d->nrows &&
            ps->nrows == d->nrows;
  for (int k = 0; k < cnt && ok; ++k) ok = ps->row_status[ind[k]] >= 0;
  if (!ok) {
    drop(env, lp, "Warning: Changing rhs of the presolved model fails.\n");
    return 0;
  }
  // The reduced row moves by the change of the user's row: presolve may
  // have folded fixed columns into its right-hand side.
  vntlp *red = ps->reduced;
  if (int st = prob_complete(env, red)) {
    ps->keep_mode = 0;
    return st;
  }
  const lpdata *rd = red->lpdata;
  int32_t *rind = mem_calloc_n<int32_t>(cnt);
  double *rval = mem_calloc_n<double>(cnt);
  int st = rind && rval ? 0 : VNTERR_NO_MEMORY;
  if (!st) {
    for (int k = 0; k < cnt; ++k) {
      rind[k] = ps->row_status[ind[k]];
      rval[k] = user_rhs(rd, rind[k]) + vals[k] - user_rhs(d, ind[k]);
    }
    st = prob_chgrhs(env, red, cnt, rind, rval);
  }
  mem_free(&rind);
  mem_free(&rval);
  ps->keep_mode = st ? 0 : 2;
  return st;
}

// ---- bounds ------------------------------------------------------------------------

// Whether the change of one bound tightens (dir 1) or relaxes (dir -1) the
// interval [lo, up].
bool moves(char l, double v, double lo, double up, int dir) {
  if (dir > 0) {
    if (l == 'L') return v >= lo;
    if (l == 'U') return v <= up;
    return l == 'B' && lo <= v && v <= up;
  }
  if (l == 'L') return v <= lo;
  if (l == 'U') return v >= up;
  return l == 'B' && up <= v && v <= lo;
}

int keep_chgbds(vntenv *env, vntlp *lp, int64_t cnt, const int32_t *ind, const char *lu, const double *bd) {
  presolvestate *ps = followable(lp);
  if (!ps) return 0;
  const lpdata *d = lp->lpdata;
  // Primal reductions stay valid when bounds tighten, dual ones when they relax.
  const int dir = ps->reduce <= 1 ? 1 : ps->reduce == 2 ? -1 : 0;
  bool ok = dir != 0 && reduced_usable(ps) && nothing_pending(lp);
  const int32_t *codes = nullptr;
  if (ok && dir < 0) ok = pre_get_column_maps(ps, &codes, nullptr, env_clock(env)) == 0;
  for (int64_t k = 0; k < cnt && ok; ++k) {
    const int32_t j = ind[k];
    ok = j < ps->orig_struct_cols && ps->col_status[j] >= 0 && (dir > 0 || codes[j] >= 0) &&
         moves(lu[k], bd[k], qry_unscale_lb(d, j), qry_unscale_ub(d, j), dir);
  }
  if (!ok) {
    drop(env, lp, "Warning: Changing bounds of the presolved model fails.\n");
    return 0;
  }
  ps->keep_mode = 2;
  vntlp *red = ps->reduced;
  int st = prob_complete(env, red);
  int32_t *rind = mem_calloc_n<int32_t>(cnt);
  char *rlu = mem_calloc_n<char>(cnt);
  double *rbd = mem_calloc_n<double>(cnt);
  if (!st && !(rind && rlu && rbd)) st = VNTERR_NO_MEMORY;
  int64_t n = 0;
  if (!st) {
    const lpdata *rd = red->lpdata;
    // Only what moves the reduced column's own bounds the same way is passed on.
    for (int64_t k = 0; k < cnt; ++k) {
      const int32_t q = ps->col_status[ind[k]];
      const double v = bd[k], lo = qry_unscale_lb(rd, q), up = qry_unscale_ub(rd, q);
      const bool low = (lu[k] == 'L' || lu[k] == 'B') && (dir > 0 ? v > lo : v < lo);
      const bool upp = (lu[k] == 'U' || lu[k] == 'B') && (dir > 0 ? v < up : v > up);
      if (!low && !upp) continue;
      rind[n] = q;
      rlu[n] = low && upp ? 'B' : low ? 'L' : 'U';
      rbd[n] = v;
      ++n;
    }
    st = prob_chgbds(env, red, n, rind, rlu, rbd);
  }
  mem_free(&rind);
  mem_free(&rlu);
  mem_free(&rbd);
  if (st) ps->keep_mode = 0;
  return st;
}

// ---- objective sense ---------------------------------------------------------------

void keep_chgobjsen(vntenv *env, vntlp *lp, int sense) {
  presolvestate *ps = followable(lp);
  if (!ps || ps->reduce >= 2 || !reduced_usable(ps)) return;  // the invalidation drops it
  ps->keep_mode = 2;
  prob_chgobjsen(env, ps->reduced, sense);
  ps->obj_sense = sense;
}

// ---- rows ----------------------------------------------------------------------------

// Row map entries for rcnt new user rows that map to reduced rows from
// first on (-1 when first is negative). 0, 1001, 1012.
int extend_row_map(presolvestate *ps, int32_t rcnt, int32_t first) {
  const int64_t need = int64_t(ps->nrows) + rcnt;
  if (need >= INT32_MAX - 100) return VNTERR_LIMITS_TOO_BIG;
  if (ps->row_cap < need) {
    const int32_t cap = int32_t(need + 100);
    int32_t *map = static_cast<int32_t *>(mem_realloc(ps->row_status, sizeof(int32_t) * size_t(cap)));
    if (!map) return VNTERR_NO_MEMORY;
    ps->row_status = map;
    ps->row_cap = cap;
  }
  for (int32_t i = 0; i < rcnt; ++i) ps->row_status[ps->nrows + i] = first < 0 ? -1 : first + i;
  ps->nrows += rcnt;
  return 0;
}

int mirror_rows(vntenv *env, vntlp *lp, int rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                const int64_t *beg, const int32_t *ind, const double *val, const char *const *rownames) {
  presolvestate *ps = lp->presolve;
  vntlp *red = ps->reduced;
  if (int st = prob_complete(env, red)) return st;
  const int32_t first = red->lpdata->nrows;
  const int64_t width = int64_t(ps->ncols > red->lpdata->ncolsext ? ps->ncols : red->lpdata->ncolsext) + 1;
  double *crhs = mem_calloc_n<double>(rcnt);
  int64_t *cbeg = mem_calloc_n<int64_t>(rcnt);
  // Substitutions may lengthen a crushed row: the crushed arrays grow on demand.
  int64_t cap = nzcnt;
  int32_t *cind = nzcnt > 0 ? mem_calloc_n<int32_t>(cap) : nullptr;
  double *cval = nzcnt > 0 ? mem_calloc_n<double>(cap) : nullptr;
  int32_t *pind = nzcnt > 0 ? mem_calloc_n<int32_t>(width) : nullptr;
  double *pval = nzcnt > 0 ? mem_calloc_n<double>(width) : nullptr;
  int st = crhs && cbeg && (nzcnt == 0 || (cind && cval && pind && pval)) ? 0 : VNTERR_NO_MEMORY;
  int64_t total = 0;
  for (int i = 0; i < rcnt && !st; ++i) {
    crhs[i] = rhs ? rhs[i] : 0.0;
    cbeg[i] = total;
    if (nzcnt == 0) continue;
    const int64_t b = beg[i], e = i + 1 < rcnt ? beg[i + 1] : nzcnt;
    int32_t n = 0;
    double offset = 0;
    st = pre_crush_form(env, lp, int32_t(e - b), ind + b, val + b, &n, &offset, pind, pval, 1);
    if (st) break;
    if (total + n > cap) {
      cap = 2 * cap + n;
      int32_t *ni = static_cast<int32_t *>(mem_realloc(cind, sizeof(int32_t) * size_t(cap)));
      if (ni) cind = ni;
      double *nv = static_cast<double *>(mem_realloc(cval, sizeof(double) * size_t(cap)));
      if (nv) cval = nv;
      if (!ni || !nv) {
        st = VNTERR_NO_MEMORY;
        break;
      }
    }
    std::memcpy(cind + total, pind, sizeof(int32_t) * size_t(n));
    std::memcpy(cval + total, pval, sizeof(double) * size_t(n));
    total += n;
    crhs[i] -= offset;
  }
  if (!st) st = prob_addrows(env, red, 0, rcnt, total, crhs, sense, cbeg, cind, cval, nullptr, rownames);
  if (!st) st = prob_complete(env, red);
  if (!st) st = extend_row_map(ps, rcnt, first);
  mem_free(&crhs);
  mem_free(&cbeg);
  mem_free(&cind);
  mem_free(&cval);
  mem_free(&pind);
  mem_free(&pval);
  return st < 0 ? -st : st;
}

int keep_addrows(vntenv *env, vntlp *lp, int ccnt, int rcnt, int64_t nzcnt, const double *rhs, const char *sense,
                 const int64_t *beg, const int32_t *ind, const double *val, const char *const *rownames) {
  presolvestate *ps = followable(lp);
  if (!ps) return 0;
  bool ok = ps->reduce <= 1 && reduced_usable(ps) && ccnt == 0 && nothing_pending(lp) && ps->nrows == lp->lpdata->nrows;
  for (int i = 0; i < rcnt && ok && sense; ++i) ok = sense[i] != 'R';
  // Columns presolve substituted out cannot take new coefficients.
  for (int64_t k = nzcnt > 0 ? beg[0] : 0; k < nzcnt && ok; ++k)
    ok = ind[k] < ps->orig_struct_cols && ps->col_status[ind[k]] >= -2;
  if (!ok) {
    drop(env, lp, "Warning: Adding rows to the presolved model fails.\n");
    return 0;
  }
  ps->keep_mode = 2;
  const int st = mirror_rows(env, lp, rcnt, nzcnt, rhs, sense, beg, ind, val, rownames);
  if (st) ps->keep_mode = 0;
  return st;
}

// ---- columns -------------------------------------------------------------------------

// The record's column space grows by ccnt columns that map to reduced
// columns from first on; the caches derived from the codes are dropped
// (they are rebuilt when asked for). 0, 1001, 1012.
int extend_columns(presolvestate *ps, int32_t ccnt, int32_t first) {
  const int64_t need = int64_t(ps->ncols) + ccnt;
  if (need >= INT32_MAX - 100) return VNTERR_LIMITS_TOO_BIG;
  if (ps->col_cap < need) {
    const int32_t cap = int32_t(need + 100);
    int32_t *codes = static_cast<int32_t *>(mem_realloc(ps->col_status, sizeof(int32_t) * size_t(cap)));
    if (!codes) return VNTERR_NO_MEMORY;
    ps->col_status = codes;
    ps->col_cap = cap;
  }
  for (int32_t k = 0; k < ccnt; ++k) ps->col_status[ps->ncols + k] = first + k;
  ps->ncols += ccnt;
  ps->orig_cols += ccnt;
  ps->orig_struct_cols += ccnt;
  mem_free(&ps->col_map);
  mem_free(&ps->col_map_rev);
  mem_free(&ps->col_map_same);
  mem_free(&ps->removed_values);
  for (int32_t t = 0; t < ps->thread_count; ++t) {
    if (ps->thread_work_a) mem_free(&ps->thread_work_a[t]);
    if (ps->thread_work_b) mem_free(&ps->thread_work_b[t]);
  }
  return 0;
}

int keep_addcols(vntenv *env, vntlp *lp, int ccnt, int64_t nzcnt, const double *obj, const int64_t *beg,
                 const int32_t *ind, const double *val, const double *lb, const double *ub,
                 const char *const *colnames) {
  presolvestate *ps = followable(lp);
  if (!ps) return 0;
  const lpdata *d = lp->lpdata;
  // Dual reductions only, every row kept, and a column space that is just
  // the user's columns (no range columns, none that presolve added), so
  // that new columns take the next places on both sides.
  bool ok = ps->reduce == 2 && reduced_usable(ps) && nothing_pending(lp) && d->ncolsext == d->ncols &&
            ps->ncols == ps->orig_cols && ps->orig_cols == d->ncols && ps->nrows == d->nrows &&
            prob_num_rows(ps->reduced) == d->nrows;
  for (int64_t k = nzcnt > 0 ? beg[0] : 0; k < nzcnt && ok; ++k) ok = ps->row_status[ind[k]] >= 0;
  if (!ok) {
    drop(env, lp, "Warning: Adding columns to the presolved model fails.\n");
    return 0;
  }
  ps->keep_mode = 2;
  vntlp *red = ps->reduced;
  int st = prob_complete(env, red);
  const int32_t first = red->lpdata->ncols;
  int32_t *rind = nzcnt > 0 ? mem_calloc_n<int32_t>(nzcnt) : nullptr;
  if (!st && nzcnt > 0 && !rind) st = VNTERR_NO_MEMORY;
  if (!st) {
    for (int64_t k = 0; k < nzcnt; ++k) rind[k] = ps->row_status[ind[k]];
    st = prob_addcols(env, red, ccnt, nzcnt, obj, beg, rind, val, lb, ub, colnames);
  }
  if (!st) st = prob_complete(env, red);
  if (!st && red->lpdata->ncols != first + ccnt) st = VNTERR_LIMITS_TOO_BIG;
  if (!st) st = extend_columns(ps, ccnt, first);
  mem_free(&rind);
  if (st) ps->keep_mode = 0;
  return st;
}

// ---- close ----------------------------------------------------------------------------

void keep_close(vntenv *env, vntlp *lp, int failed) {
  presolvestate *ps = lp->presolve;
  if (!ps || ps->keep_mode == 0) return;
  if (!failed && ps->keep_mode == 2) failed = prob_complete(env, lp) != 0;
  ps->keep_mode = 1;
  if (failed) pre_free_presolve(env, lp);
}

int presolve_held(const vntlp *lp) { return lp->presolve && lp->presolve->keep_mode == 2; }

}  // namespace

void pre_keep_install_hooks() {
  static std::once_flag once;
  std::call_once(once, [] {
    prob_hooks &h = prob_hooks_get();
    h.keep_chgobj = keep_chgobj;
    h.keep_chgrhs = keep_chgrhs;
    h.keep_chgbds = keep_chgbds;
    h.keep_chgobjsen = keep_chgobjsen;
    h.keep_addrows = keep_addrows;
    h.keep_addcols = keep_addcols;
    h.keep_close = keep_close;
    h.ext_held[PEXT_presolve] = presolve_held;
  });
}

int prob_chgobj_presolved(vntenv *env, vntlp *lp, int cnt, const int32_t *ind, const double *vals) {
  presolvestate *ps = lp->presolve;
  vntlp *red = ps->reduced;
  if (int st = prob_complete(env, lp)) return st;
  if (int st = prob_complete(env, red)) return st;
  const lpdata *d = lp->lpdata, *rd = red->lpdata;
  int32_t *q = mem_calloc_n<int32_t>(cnt);
  double *v = mem_calloc_n<double>(cnt);
  int st = q && v ? 0 : VNTERR_NO_MEMORY;
  if (!st) {
    // Every entry is taken against the costs before the call, so that an
    // index listed twice keeps its last value on both sides.
    for (int k = 0; k < cnt; ++k) {
      q[k] = ps->col_status[ind[k]];
      v[k] = user_cost(rd, q[k]) + vals[k] - user_cost(d, ind[k]);
    }
    st = prob_chgobj(env, red, cnt, q, v);
  }
  mem_free(&q);
  mem_free(&v);
  env_charge(env, uint64_t(cnt) * 7 + 1);
  return st;
}
