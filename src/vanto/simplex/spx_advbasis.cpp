// Advanced basis from basis statuses: surplus basic columns are dropped, a
// short basis is filled with artificial columns in the rows its columns do
// not cover, and the result is factored with singularity repair.
#include "simplex/spx_advbasis.h"

#include <algorithm>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "factor/lu_driver.h"
#include "factor/lu_keep.h"
#include "factor/lu_update.h"
#include "factor/lu_view.h"
#include "lp/lpopt_crash.h"
#include "lp/lpopt_superbasis.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"
#include "simplex/spx_basis_change.h"

namespace {

constexpr double INF_BOUND = 1e20;
// Factor results that leave a usable factorization.
bool factor_ok(int st) { return st == 0 || st == LU_STATUS_REPAIRED; }

// Working state of one build.
struct advbuild {
  vntenv *env;
  const vntlp *lp;
  const lpdata *d;
  const int32_t *cwish;  // column wishes (n)
  const int32_t *rwish;  // row wishes (m): slack, range column or artificial of the row
  int *status;
  int *head;
  int m, n, ns, nslack;  // rows, structural, matrix (with range) columns, slacks
  int nbasic = 0;
  lu_lpview view{};
  lu_basis basis{};
  int32_t *xrow = nullptr;  // slack table, then the artificials: nslack + m
  double *xcoef = nullptr;
  double *xval = nullptr;  // basic values handed to the factorization (m)
  int *chosen = nullptr;   // pivot flags of the completion (m positions, m rows)
  int *covered = nullptr;
  crashrow *rows = nullptr;  // completion: per row
  int32_t *cand = nullptr;   // completion: candidates (ns + nslack)
  int32_t *rejected = nullptr;

  ~advbuild() {
    mem_free(&xrow);
    mem_free(&xcoef);
    mem_free(&xval);
    mem_free(&chosen);
    mem_free(&covered);
    mem_free(&rows);
    mem_free(&cand);
    mem_free(&rejected);
  }
  int row_of_range(int j) const { return d->matind[d->matbeg[j]]; }
  // The wish g of the user for variable j (structural or range column).
  int wish(int j) const { return j < n ? cwish[j] : rwish[row_of_range(j)]; }
  int art(int k) const { return ns + nslack + k; }
};

// Status of a matrix column from the wish g; basic requests are decided by
// the caller.
int nonbasic_status(const lpdata *d, int j, int g) {
  const double lb = d->lb[j], ub = d->ub[j];
  const int def = prob_default_status(lb, ub);
  switch (g) {
    case VSTAT_LOWER: return lb > -INF_BOUND ? VSTAT_LOWER : def;
    case VSTAT_UPPER: return ub < INF_BOUND ? VSTAT_UPPER : def;
    case VSTAT_FREE: return lb <= -INF_BOUND && ub >= INF_BOUND ? VSTAT_FREE : def;
    default: return def;
  }
}

// Steps 1 to 5: statuses from the wishes, the head of the basic variables
// up to the last slack, then artificials for basic 'E' rows.
void initial_basis(advbuild &b, spx_advbasis_args *a) {
  const lpdata *d = b.d;
  int nstruct_basic = 0;
  for (int j = 0; j < b.n; ++j) {
    const int g = b.cwish[j];
    if (g == VSTAT_BASIC && nstruct_basic < b.m) {
      b.status[j] = VSTAT_BASIC;
      ++nstruct_basic;
    } else {
      if (g == VSTAT_BASIC) a->flawed = 1;
      b.status[j] = nonbasic_status(d, j, g);
    }
  }
  int rows_basic = 0;
  for (int i = 0; i < b.m; ++i) rows_basic += b.rwish[i] == VSTAT_BASIC;
  if (nstruct_basic + rows_basic != b.m) a->flawed = 1;
  if (a->flawed) {
    a->used_markowitz = std::max(a->used_markowitz, 0.1);
    a->used_pivot_tol = std::max(a->used_pivot_tol, 0.001);
  }
  b.nbasic = nstruct_basic;
  for (int j = b.n; j < b.ns; ++j) {
    const int g = b.wish(j);
    if (g == VSTAT_BASIC && b.nbasic < b.m) {
      b.status[j] = VSTAT_BASIC;
      ++b.nbasic;
    } else {
      b.status[j] = nonbasic_status(d, j, g);
    }
  }
  for (int k = 0; k < b.nslack + b.m; ++k) b.status[b.ns + k] = VSTAT_LOWER;
  for (int k = 0; k < b.nslack && b.nbasic < b.m; ++k)
    if (b.rwish[b.xrow[k]] == VSTAT_BASIC) {
      b.status[b.ns + k] = VSTAT_BASIC;
      ++b.nbasic;
    }
  int p = 0;
  for (int j = 0; j < b.ns + b.nslack; ++j)
    if (b.status[j] == VSTAT_BASIC) b.head[p++] = j;
  b.basis.nart = 0;
  for (int i = 0; i < b.m && p < b.m; ++i)
    if (d->sense[i] == 'E' && b.rwish[i] == VSTAT_BASIC) b.head[p++] = lu_add_artificial(&b.basis, i);
  b.nbasic = p;
  env_charge(b.env, uint64_t(b.ns) + 3 * uint64_t(b.nslack) + 2 * uint64_t(b.m) + 1);
}

// Step 7: keeps the head entries that pivot in a column factorization,
// completes the basis with crash columns and gives every row still without
// a pivot an artificial column. 0, 9001, 1001 or the stop of the
// factorization.
int complete_basis(advbuild &b, spx_advbasis_args *a) {
  a->completed = 1;
  const int nvar = b.ns + b.nslack;
  b.rows = static_cast<crashrow *>(mem_calloc(size_t(b.m > 0 ? b.m : 1), sizeof(crashrow)));
  b.cand = mem_alloc_n<int32_t>(nvar);
  b.rejected = static_cast<int32_t *>(mem_calloc(size_t(nvar > 0 ? nvar : 1), sizeof(int32_t)));
  if (!b.rows || !b.cand || !b.rejected) return VNTERR_NO_MEMORY;
  const int st = lu_factor_columns(b.env, &b.view, b.nbasic, b.head, b.chosen, b.covered, a->used_markowitz,
                                   a->used_pivot_tol, nullptr);
  // A limit, an abort request or the task's signal says nothing of the
  // statuses: the stop goes back to the run.
  if (st == VNTERR_NO_MEMORY || abort_is_stop_or_signal(st)) return st;
  if (!factor_ok(st)) return ERR_NOT_BUILT;
  for (int i = 0; i < b.m; ++i) b.rows[i] = {1.0, 0, b.covered[i] ? 1 : 0};
  // Kept entries count in the rows they touch; unit columns close their row.
  int k = 0, nart = 0;
  for (int p = 0; p < b.nbasic; ++p) {
    const int j = b.head[p];
    if (!b.chosen[p]) {
      a->repaired = 1;
      if (j < b.ns) {
        b.status[j] = prob_default_status(b.d->lb[j], b.d->ub[j]);
        b.rejected[j] = 1;
      } else {
        b.status[j] = VSTAT_LOWER;
        if (j < b.art(0)) b.rejected[j] = 1;
      }
      continue;
    }
    if (j < b.ns) {
      for (int64_t q = b.d->matbeg[j]; q < b.d->matbeg[j] + b.d->matcnt[j]; ++q) ++b.rows[b.d->matind[q]].count;
    } else {
      const int32_t row = b.xrow[j - b.ns];
      b.rows[row].threshold = 1e75;
      ++b.rows[row].count;
      if (j >= b.art(0)) {
        // Kept artificials are renumbered in head order.
        b.status[j] = VSTAT_LOWER;
        b.xrow[b.nslack + nart] = row;
        b.status[b.art(nart)] = VSTAT_BASIC;
        b.head[k++] = b.art(nart++);
        continue;
      }
    }
    b.head[k++] = j;
  }
  b.nbasic = k;
  b.basis.nart = nart;
  // Candidates: every variable up to the last slack that is not basic.
  int ncand = 0;
  for (int j = 0; j < nvar; ++j)
    if (b.status[j] != VSTAT_BASIC) b.cand[ncand++] = j;
  // Crash order of the candidates: initial keys 0 with the cost term, no
  // density rule.
  double *key = mem_calloc_n<double>(nvar);
  if (!key) return VNTERR_NO_MEMORY;
  const int ost = lpopt_crash_order(b.env, b.lp, b.cand, ncand, key, 0, true);
  mem_free(&key);
  if (ost) return ost;
  lpopt_crash_complete(b.lp, b.status, b.head, &b.nbasic, b.cand, ncand, b.rows, b.rejected, env_clock(b.env));
  for (int i = 0; i < b.m && b.nbasic < b.m; ++i)
    if (!b.rows[i].covered) b.head[b.nbasic++] = lu_add_artificial(&b.basis, i);
  env_charge(b.env, 3 * uint64_t(b.m) + uint64_t(nvar) + 1);
  return b.nbasic == b.m ? 0 : ERR_NOT_BUILT;
}

// Step 12: after a repair, nonbasic columns go back to the bound the user
// asked for when that bound is finite.
void restore_wishes(advbuild &b) {
  const lpdata *d = b.d;
  for (int j = 0; j < b.ns; ++j) {
    if (b.status[j] == VSTAT_BASIC || d->lb[j] == d->ub[j]) continue;
    const int g = b.wish(j);
    if (g == b.status[j]) continue;
    if (g == VSTAT_LOWER && d->lb[j] > -INF_BOUND) b.status[j] = VSTAT_LOWER;
    if (g == VSTAT_UPPER && d->ub[j] < INF_BOUND) b.status[j] = VSTAT_UPPER;
  }
  env_charge(b.env, uint64_t(b.ns) + 1);
}

int build(advbuild &b, vntlp *lp, spx_advbasis_args *a) {
  const int64_t tab = int64_t(b.nslack) + b.m;
  b.xrow = mem_alloc_n<int32_t>(tab);
  b.xcoef = mem_alloc_n<double>(tab);
  b.xval = mem_alloc_n<double>(b.m);
  b.chosen = mem_alloc_n<int>(b.m);
  b.covered = mem_alloc_n<int>(b.m);
  if (!b.xrow || !b.xcoef || !b.xval || !b.chosen || !b.covered) return VNTERR_NO_MEMORY;
  for (int i = 0; i < b.m; ++i) b.xval[i] = 0.0;
  lu_view_set_matrix_own_slacks(lp, &b.view, b.xrow, b.xcoef);
  b.view.factor = lp->factor;
  lu_basis &lb = b.basis;
  lb.m = b.m;
  lb.ncols = b.n;
  lb.n = b.ns;
  lb.nslack = b.nslack;
  lb.head = b.head;
  lb.status = b.status;
  lb.x = b.xval;
  lb.lb = b.d->lb;
  lb.ub = b.d->ub;
  lb.xrow = b.xrow;
  lb.xcoef = b.xcoef;
  lb.singular_limit = b.env->gen->SINGLIM;
  lb.extend_on_singular = spx_extend_on_singular(b.env, lp, true);
  if (!b.view.factor) {
    const int st = lu_prepare_factor(b.env, &b.view);
    lp->factor = b.view.factor;
    if (st) return st == VNTERR_NO_MEMORY ? VNTERR_NO_MEMORY : ERR_NOT_BUILT;
  }

  a->used_markowitz = a->markowitz;
  a->used_pivot_tol = a->pivot_tol;
  initial_basis(b, a);
  if (b.nbasic < b.m)
    if (int st = complete_basis(b, a)) return st;

  double &markowitz = a->used_markowitz;
  // A start its caller kept the factor of (strong branching's node basis):
  // the same basic variables without artificials begin on a copy of it.
  lu_startkeep *keep = lp->startkeep;
  const bool keepable = keep && !a->flawed && !a->completed && lb.nart == 0;
  if (keepable && lu_keep_restore(b.env, &b.view, keep, b.head, markowitz, a->used_pivot_tol)) {
    lp->factor = b.view.factor;
    return 0;
  }
  // The basic variables as built, before the factorization orders them
  // (without memory for them nothing is kept; the start is factored as ever).
  mem_array<int> prehead;
  const bool store = keepable && !keep->saved && prehead.make(b.m);
  if (store) std::copy(b.head, b.head + b.m, prehead.p);
  int st = lu_factor_basis(b.env, &b.view, &lb, &markowitz, 1, nullptr, a->used_pivot_tol);
  lp->factor = b.view.factor;
  if (store && st == 0 && markowitz == a->markowitz && lb.nart == 0)
    lu_keep_store(b.env, &b.view, keep, prehead.p, b.head, markowitz, a->used_pivot_tol);
  if (abort_is_stop_or_signal(st)) return st;  // (as in complete_basis)
  if (st) a->repaired = 1;
  if (!a->flawed && !a->completed) a->markowitz = markowitz;
  if ((st == LU_STATUS_REPAIRED && !a->flawed) || st == VNTERR_SINGULAR) {
    if (markowitz < 0.1 || a->used_pivot_tol < 0.001) {
      markowitz = std::max(markowitz, 0.1);
      a->used_pivot_tol = std::max(a->used_pivot_tol, 0.001);
      st = lu_factor_basis(b.env, &b.view, &lb, &markowitz, 1, nullptr, a->used_pivot_tol);
      lp->factor = b.view.factor;
    }
  }
  // Only a factorization that succeeded describes the basis handed back.
  if (st == VNTERR_NO_MEMORY || abort_is_stop_or_signal(st)) return st;
  if (!factor_ok(st)) return ERR_NOT_BUILT;
  if (a->repaired && !(a->primal && lp->basis && lp->basis->xstart)) restore_wishes(b);
  int count = 0;
  for (int j = 0; j < b.ns + b.nslack + lb.nart; ++j) count += b.status[j] == VSTAT_BASIC;
  return count == b.m ? 0 : ERR_NOT_BUILT;
}

}  // namespace

int lpopt_build_basis_from_wishes(vntenv *env, vntlp *lp, const int32_t *cwish, const int32_t *rwish, int *status,
                                  int *head, int32_t *artrow, int32_t *nart, spx_advbasis_args *args) {
  const lpdata *d = lp->lpdata;
  advbuild b{env, lp, d, cwish, rwish, status, head, d->nrows, d->ncols, d->ncolsext, d->ncolsslack - d->ncolsext};
  *nart = 0;
  const int st = cwish && rwish ? build(b, lp, args) : ERR_NOT_BUILT;
  if (st == 0) {
    *nart = b.basis.nart;
    for (int k = 0; k < b.basis.nart; ++k) artrow[k] = b.xrow[b.nslack + k];
  }
  return st;
}

int lpopt_build_advanced_basis(vntenv *env, vntlp *lp, int *status, int *head, int32_t *artrow, int32_t *nart,
                               spx_advbasis_args *args) {
  const lpbasis *rec = lp->basis;
  const int st = rec ? lpopt_build_basis_from_wishes(env, lp, rec->cstat, rec->rstat, status, head, artrow, nart, args)
                     : ERR_NOT_BUILT;
  if (st != 0) {
    // A stopped factorization is no fault of the statuses: the run that
    // asked for the basis ends with the stop.
    if (!abort_is_stop_or_signal(st)) msg_print(env->warnch, "Advanced basis not built.\n");
    return st;
  }
  // Nonbasic statuses from the primal start values (superbasic variables),
  // or the wishes again after a repair.
  if (args->primal && rec->xstart && rec->slackstart)
    lpopt_superbasic_statuses(env, lp, rec->cstat, rec->rstat, status);
  return 0;
}
