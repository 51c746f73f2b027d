// Dual simplex utilities: binding a run to the problem's records, the
// factorization, basic values, duals and reduced costs, the phase decision
// with the auxiliary boxes of phase 1, cost perturbation, and the two
// iteration logs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "factor/lu_record.h"
#include "factor/lu_solve.h"
#include "factor/lu_update.h"
#include "lp/lpopt_dual_run.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_records.h"
#include "problem/prob_util.h"
#include "simplex/spx_basis_change.h"
#include "simplex/spx_dprice.h"
#include "simplex/spx_fixed.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_progress.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_savebasis.h"
#include "simplex/spx_sbset.h"

namespace {

bool finite_lb(double v) { return v > -DUAL_INF; }
bool finite_ub(double v) { return v < DUAL_INF; }

// The default-name buffer for the logs.
const char *var_name(const dualrun &r, int j, char *buf, size_t len, const char **suffix) {
  const lpdata *d = r.d;
  *suffix = nullptr;
  int row = -1;
  if (j < r.nstruct) {
    if (d->colname && d->colname[j]) return d->colname[j];
    std::snprintf(buf, len, "C%d", j + 1);
    return buf;
  }
  if (j < r.ns) {
    row = d->matind[d->matbeg[j]];
    *suffix = " range";
  } else if (j < r.n) {
    row = d->slackrow[j - r.ns];
    *suffix = " slack";
  } else {
    row = d->slackrow[j - r.ns];
    *suffix = " artif";
  }
  if (d->rowname && d->rowname[row]) return d->rowname[row];
  std::snprintf(buf, len, "R%d", row + 1);
  return buf;
}

void print_var(const dualrun &r, char *out, size_t len, int j) {
  char buf[64];
  const char *suffix = nullptr;
  const char *name = var_name(r, j, buf, sizeof buf, &suffix);
  if (!suffix)
    std::snprintf(out, len, "%23s", name);
  else
    std::snprintf(out, len, "%17s%s", name, suffix);
}

}  // namespace

namespace {

// Column j as spx_get_column gives it, read in place: structural and range
// columns from the column file, a logical from the slack list; f(row,
// value) for each entry in the file's order. It and the two bodies below
// are inlined into the loops that run over every variable after each
// factorization.
template <class F> [[gnu::always_inline]] inline void for_column_entries(const lpdata *d, int j, F &&f) {
  if (j < d->ncolsext) {
    for (int64_t p = d->matbeg[j], e = d->matend[j]; p < e; ++p) f(d->matind[p], d->matval[p]);
  } else {
    const int k = j - d->ncolsext;
    f(d->slackrow[k], d->slackcoef[k]);
  }
}

[[gnu::always_inline]] inline double column_dot(const lpdata *d, int j, const double *y) {
  double s = 0;
  for_column_entries(d, j, [&](int32_t i, double a) { s += y[i] * a; });
  return s;
}

[[gnu::always_inline]] inline double nonbasic_value(const dualrun &r, int j) {
  switch (r.status[j]) {
    case VSTAT_LOWER: return finite_lb(r.lbw[j]) ? r.lbw[j] : 0.0;
    case VSTAT_UPPER: return finite_ub(r.ubw[j]) ? r.ubw[j] : 0.0;
    default: return 0.0;
  }
}

}  // namespace

double dual_column_dot(const dualrun &r, int j, const double *y) { return column_dot(r.lp->lpdata, j, y); }

namespace {

// Carves the run's arrays from a block (the dual state's kept one, or the
// run's own), grown to the sizes of this run when needed and zeroed (as
// freshly allocated arrays are) except the leading cost and bound arrays,
// which the loading of the problem writes in full before anything reads
// them: cap entries per variable array, m (2m, m + 1) per row array, each
// at least one entry. False when the block cannot be had.
bool carve_run_arrays(dualrun &r, int64_t cap, int64_t m, void **block, uint64_t *bytes_held) {
  if (cap < 0 || m < 0 || cap > (int64_t(1) << 40) || m > (int64_t(1) << 40)) return false;
  auto len = [](int64_t n) { return uint64_t(n > 0 ? n : 1); };
  // Every array starts on an 8-byte boundary.
  auto bytes = [&](int64_t n, size_t size) { return (len(n) * size + 7) & ~uint64_t(7); };
  const uint64_t need = 7 * bytes(cap, sizeof(double)) + 2 * bytes(cap, sizeof(int)) + bytes(cap, 1) +
                        7 * bytes(m, sizeof(double)) + 4 * bytes(m, sizeof(int)) + bytes(m, sizeof(int32_t)) +
                        bytes(2 * m, sizeof(double)) + bytes(m + 1, sizeof(int)) +
                        (r.own_wt ? bytes(m, sizeof(double)) : 0);
  if (need > SIZE_MAX) return false;
  // A new block comes zeroed from the system (pages the run never touches
  // stay untouched); a kept one is cleared past the loaded arrays.
  bool fresh = false;
  if (*bytes_held < need) {
    mem_free(block);
    *bytes_held = 0;
    *block = mem_calloc(1, size_t(need));
    if (!*block) return false;
    *bytes_held = need;
    fresh = true;
  }
  char *at = static_cast<char *>(*block);
  // c0, lb, ub, lbw and ubw lead the block (dual_load_problem fills them).
  const uint64_t loaded = 5 * bytes(cap, sizeof(double));
  if (!fresh) std::memset(at + loaded, 0, size_t(need - loaded));
  auto take = [&](auto *&p, int64_t n) {
    using T = std::remove_reference_t<decltype(*p)>;
    p = reinterpret_cast<T *>(at);
    at += bytes(n, sizeof(T));
  };
  take(r.c0, cap);
  take(r.lb, cap);
  take(r.ub, cap);
  take(r.lbw, cap);
  take(r.ubw, cap);
  take(r.arow, cap);
  take(r.flipdx, cap);
  take(r.rlist, cap);
  take(r.flips, cap);
  take(r.fixw, cap);
  take(r.b, m);
  take(r.xbs, m);
  take(r.wk, m);
  take(r.inflist, m);
  take(r.infpos, m);
  take(r.infbnd, 2 * m);
  take(r.infkey, m);
  take(r.infdelta, m);
  take(r.xbsdirty, m + 1);
  take(r.fliprow, m);
  take(r.flipval, m);
  take(r.flipind, m);
  take(r.flipmark, m);
  take(r.heapkey, m);
  if (r.own_wt) take(r.wt, m);
  return true;
}

}  // namespace

int dual_run_open(dualrun &r, vntenv *env, vntlp *lp) {
  lpopt_run_bind(r, env, lp);
  const lpdata *d = r.d;
  r.ds = lp->dual;
  r.nstruct = d->ncols;
  r.ns = d->ncolsext;
  r.n = d->ncolsslack;
  r.nslack = r.n - r.ns;
  r.cap = r.n + r.m;
  r.nv = d->ncolsused;
  const int64_t cap = r.cap, m = r.m;
  // Steepest-edge weights live in the pricing record when there is one.
  r.own_wt = !r.ds->dse;
  ++r.vepoch;
  // The dual state's block serves one run at a time; a run started while
  // another holds it carves its arrays from a block of its own.
  r.kept_block = !r.ds->runbusy;
  if (r.kept_block) r.ds->runbusy = 1;
  const bool carved = r.kept_block ? carve_run_arrays(r, cap, m, &r.ds->runblock, &r.ds->runbytes)
                                   : carve_run_arrays(r, cap, m, &r.ownblock, &r.ownbytes);
  if (!carved) return VNTERR_NO_MEMORY;
  if (!r.own_wt) r.wt = r.ds->dse->weights;
  r.c = r.ds->cost;
  r.ps = r.ds->perturb;
  r.dj = r.ds->val1;
  r.status = r.s->varstat;
  r.head = r.s->basishead;
  r.xb = r.s->xbasic;
  r.y = r.s->pi;
  dual_load_weights(r);
  return 0;
}

void dual_load_weights(dualrun &r) {
  // Weights saved with the basis apply where the saved head matches the
  // current one position by position; 1 elsewhere.
  const lpbasis *bas = r.lp->basis;
  const bool saved = bas && bas->dnorm && bas->dnormhead && bas->ndnorm == r.m;
  r.wt_saved = saved;
  for (int p = 0; p < r.m; ++p) {
    const int j = r.head[p];
    const int code = j < r.nstruct ? j : -spx_unit_row(r.lp, j) - 1;
    r.wt[p] = saved && bas->dnormhead[p] == code && bas->dnorm[p] > 0 ? bas->dnorm[p] : 1.0;
  }
  env_charge(r.env, 2 * uint64_t(r.m) + 1);
}

void dual_start_weights(dualrun &r) {
  dsenorms *rec = r.ds->dse;
  // Kind 3 measures rows of B^-1 [A I] and keeps the unit start of the loop.
  if (r.own_wt || r.wt_saved || !rec || rec->kind == 3) return;
  rec->valid = 0;
  // Where the kind solves for its start weights, those the basis record
  // holds for positions that no longer match (rows added or deleted since
  // they were saved: the cuts of a node) are placed by basic variable, and
  // only the positions without one are solved for.
  const lpbasis *bas = r.lp->basis;
  const int keyed = bas && bas->dnorm && bas->dnormhead && bas->ndnorm > 0 ? 1 : 0;
  int abort = 0;
  if (spx_dse_compute_norms(r.env, r.lp, &abort, keyed) != 0 || abort) {
    // Stopped or out of memory part way: the rows not reached start at 1,
    // and the loop's own checks take the stop.
    for (int p = 0; p < r.m; ++p)
      if (!(r.wt[p] > 0)) r.wt[p] = 1.0;
  }
}

void dual_run_close(dualrun &r) {
  ++r.vepoch;
  // The kept block stays in the dual state for the next run; the run's
  // own goes.
  r.c0 = r.lb = r.ub = r.lbw = r.ubw = r.arow = r.b = r.xbs = r.wk = r.wt = nullptr;
  r.fixw = nullptr;
  r.infbnd = r.infkey = r.infdelta = nullptr;
  r.rlist = r.flips = r.inflist = r.infpos = r.xbsdirty = r.fliprow = r.flipind = nullptr;
  r.flipval = r.heapkey = r.flipdx = nullptr;
  r.inf_heap = r.heap_lost = false;
  r.flipmark = nullptr;
  if (r.kept_block) r.ds->runbusy = 0;
  r.kept_block = false;
  mem_free(&r.ownblock);
  r.ownbytes = 0;
  spx_rowtemplate_destroy(&r.rowtmpl);
  r.rowtmpl_tried = false;
  r.rowcopy_refreshes = 0;
  r.lazy_rowcopy = false;
  r.rowcopy_nv = -1;
  r.rowcopy_repairs = -1;
}

void dual_load_problem(dualrun &r) {
  ++r.vepoch;  // basic values, bounds or the header may change
  const lpdata *d = r.d;
  {
    int64_t nz = 0;
    for (int j = 0; j < r.nstruct; ++j) nz += d->matcnt[j];
    r.ds->sparse_lp = double(nz) <= DUAL_SPARSE_LP_PER_COLUMN * double(std::max(r.nstruct, 1)) ? 1 : 0;
    env_charge(r.env, uint64_t(r.nstruct) + 1);
  }
  for (int j = 0; j < r.cap; ++j) {
    if (j < r.ns) {
      r.c0[j] = j < r.nstruct ? r.objsen * d->obj[j] : 0.0;
      r.c[j] = j < r.nstruct ? d->obj[j] : 0.0;
      r.lb[j] = d->lb[j];
      r.ub[j] = d->ub[j];
    } else if (j < r.n) {
      r.c0[j] = r.c[j] = 0;
      r.lb[j] = 0;
      r.ub[j] = DUAL_INF;
    } else {
      r.c0[j] = r.c[j] = 0;
      r.lb[j] = r.ub[j] = 0;
    }
  }
  for (int i = 0; i < r.m; ++i) r.b[i] = d->rhs[i];
  // Column classes of the work record: fixed columns never enter, so the
  // row copy leaves them out.
  if (int32_t *cls = r.lp->work ? r.lp->work->colclass : nullptr)
    for (int j = 0; j < r.n; ++j) cls[j] = j < r.ns && d->lb[j] == d->ub[j] ? SPX_CLASS_FIXED : SPX_CLASS_ELIGIBLE;
  dual_use_problem_bounds(r);
  env_charge(r.env, uint64_t(r.cap) + uint64_t(r.m));
}

void dual_mark_fixed(dualrun &r, int from, int to) {
  const double *__restrict lbw = r.lbw;
  const double *__restrict ubw = r.ubw;
  uint8_t *__restrict fixw = r.fixw;
  for (int j = from; j < to; ++j) fixw[j] = lbw[j] == ubw[j];
}

void dual_use_problem_bounds(dualrun &r) {
  std::memcpy(r.lbw, r.lb, sizeof(double) * size_t(r.cap));
  std::memcpy(r.ubw, r.ub, sizeof(double) * size_t(r.cap));
  dual_mark_fixed(r, 0, r.cap);
}

int dual_add_artificial(dualrun &r, int row) {
  ++r.vepoch;  // basic values, bounds or the header may change
  const int j = spx_add_artificial(r.lp, row);
  if (j < 0) return -1;
  r.nv = r.d->ncolsused;
  r.c0[j] = r.c[j] = 0;
  r.lb[j] = r.ub[j] = r.lbw[j] = r.ubw[j] = 0;
  r.fixw[j] = 1;
  return j;
}

// ---- factor and solves ----

namespace {

uint64_t factor_serial(const vntlp *lp) { return lp->factor ? lp->factor->serial : 0; }

// Remembers the basis of the factor just built: the head, the threshold and
// tolerance it was built with, and the basic columns.
void snap_basis(dualrun &r) {
  dualstate *ds = r.ds;
  if (!ds->snap) ds->snap = new (std::nothrow) dual_factor_snap;
  dual_factor_snap *sn = ds->snap;
  if (!sn) return;
  sn->serial = 0;
  sn->markowitz = r.markowitz;
  sn->tol = r.singtol;
  // Without the memory for the copy there is no record (the next run
  // factors as before).
  try {
    sn->head.assign(r.head, r.head + r.m);
    sn->beg.assign(size_t(r.m) + 1, 0);
    sn->ind.clear();
    sn->val.clear();
    for (int p = 0; p < r.m; ++p) {
      packedvec a;
      spx_get_column(r.lp, r.head[p], &a);
      sn->ind.insert(sn->ind.end(), a.ind, a.ind + a.len);
      sn->val.insert(sn->val.end(), a.val, a.val + a.len);
      sn->beg[size_t(p) + 1] = int64_t(sn->ind.size());
    }
  } catch (const std::bad_alloc &) {
    return;
  }
  sn->serial = factor_serial(r.lp);
  env_charge(r.env, 2 * uint64_t(r.m) + 2 * uint64_t(sn->ind.size()) + 1);
}

}  // namespace

int dual_factor(dualrun &r) {
  ++r.vepoch;  // basic values, bounds or the header may change
  // A sort or repair of the head moves the steepest-edge weights with it;
  // the fill-bias weights are read from the new factor (a raised Markowitz
  // threshold marks trouble first).
  r.s->itcnt = r.itcnt;
  int repaired = 0;
  const double threshold = r.markowitz;
  const int st = spx_refactor(r.env, r.lp, &r.markowitz, r.singtol, &repaired);
  r.updates = 0;
  if (st != 0) {
    r.factored = 0;
    return st;
  }
  ++r.factor_count;
  r.factored = 1;
  if (repaired) ++r.repairs;
  // A factorization that went straight through is the one a new run on the
  // same basis would make.
  if (!repaired && r.markowitz == threshold && r.nv == r.n) snap_basis(r);
  return dual_after_factor(r);
}

bool dual_factor_fits_start(dualrun &r) {
  const dual_factor_snap *sn = r.ds->snap;
  const lufactor_base *F = r.lp->factor;
  if (!sn || !F || sn->serial == 0 || sn->serial != F->serial || !F->factored || F->m != r.m) return false;
  if (sn->markowitz != r.markowitz || sn->tol != r.singtol || r.nv != r.n || int(sn->head.size()) != r.m) return false;
  // The factorization of the run would sort the head first: not the same.
  const bool sorts = lu_visit(r.lp->factor, [&](auto *f) {
    return f->updates != 0 ||
           (r.env->gen->LU_BASIS_SORT >= 0 && double(r.itcnt - f->last_sort_iteration) > 0.1 * double(r.m) + 50);
  });
  if (sorts) return false;
  uint64_t work = uint64_t(r.m) + 1;
  bool same = true;
  for (int p = 0; p < r.m && same; ++p) {
    const int j = r.head[p];
    if (j != sn->head[size_t(p)] || j < 0 || j >= r.n) {
      same = false;
      break;
    }
    packedvec a;
    spx_get_column(r.lp, j, &a);
    const int64_t b = sn->beg[size_t(p)];
    if (int64_t(a.len) != sn->beg[size_t(p) + 1] - b) {
      same = false;
      break;
    }
    for (int e = 0; e < a.len; ++e)
      if (a.ind[e] != sn->ind[size_t(b + e)] || !(a.val[e] == sn->val[size_t(b + e)])) {
        same = false;
        break;
      }
    work += 2 * uint64_t(a.len) + 1;
  }
  env_charge(r.env, work);
  return same;
}

int dual_adopt_factor(dualrun &r) {
  const bool fresh = r.lp->factor &&
                     lu_visit(r.lp->factor, [&](auto *F) { return F->factored && F->updates == 0 && F->m == r.m; });
  if (!fresh) return dual_factor(r);
  ++r.vepoch;
  r.s->itcnt = r.itcnt;
  r.updates = 0;
  spx_adopt_start_factor(r.env, r.lp);
  ++r.factor_count;
  r.factored = 1;
  return dual_after_factor(r);
}

int dual_after_factor(dualrun &r) {
  ++r.vepoch;  // basic values, bounds or the header may change
  // A repair renumbers the artificial columns; all of them cost 0 and sit
  // at 0.
  r.nv = r.d->ncolsused;
  // One array after the other: stores through the record's pointers would
  // make each step load them again.
  if (r.n < r.cap) {
    for (double *a : {r.c0, r.c, r.lb, r.ub, r.lbw, r.ubw}) std::fill(a + r.n, a + r.cap, 0.0);
    std::fill(r.fixw + r.n, r.fixw + r.cap, uint8_t(1));
  }
  // Columns a repair removed sit at a bound of the working problem. The
  // test of a status takes no branch on it (basic, lower and upper follow
  // no pattern, and a branch on each would mispredict); only a wrong one,
  // which is rare, is placed.
  {
    int *status = r.status;
    const double *__restrict lbw = r.lbw;
    const double *__restrict ubw = r.ubw;
    for (int j = 0; j < r.nv; ++j) {
      const int s = status[j];
      const bool lo = finite_lb(lbw[j]), up = finite_ub(ubw[j]);
      const bool upper = s == VSTAT_UPPER, free = s == VSTAT_FREE;
      // Free without a finite bound, else at a finite bound it may sit at.
      const bool right = (!lo & !up) ? free : !free & (upper ? up : lo);
      if ((s == VSTAT_BASIC) | right) [[likely]]
        continue;
      status[j] = (!lo && !up) ? VSTAT_FREE : lo ? VSTAT_LOWER : VSTAT_UPPER;
      // A kept row copy stores a column at its upper bound negated.
      if (upper != (status[j] == VSTAT_UPPER)) spx_rowcopy_negate_column(r.lp, j, r.clock);
    }
  }
  // The row copy holds the nonbasic variables with their status signs. It is
  // built afresh after the run's first factorization; a run that factors
  // again (and so is likely to factor many times) makes the rows of the
  // matrix once and refills the copy from them, in the order a build gives.
  // Making the rows costs about one build, so runs of a single
  // factorization, such as most re-solves, do not make them. A lazy run
  // builds its first copy at its first pivot row (the statuses are those of
  // now: no basis change or flip comes before it), or here at the next
  // factorization when none came, so that the copy refreshed then is the
  // one an eager run would hold.
  if (++r.rowcopy_refreshes < 2) {
    spx_rowcopy_clear_valid(r.lp);
    return r.lazy_rowcopy ? 0 : spx_rowcopy_build(r.lp, r.clock);
  }
  if (r.lazy_rowcopy) {
    r.lazy_rowcopy = false;
    if (!(r.lp->rowcopy && r.lp->rowcopy->valid))
      if (int st = spx_rowcopy_build(r.lp, r.clock)) return st;
  }
  if (!r.rowtmpl_tried) {
    r.rowtmpl_tried = true;
    r.rowtmpl = spx_rowtemplate_create(r.lp, r.clock);
  }
  // The plain copy is kept in step with every basis change and bound flip
  // of the iterations, so after a factorization of the same columns it is
  // still right (in the order the updates left). On a sparse LP with a
  // sparse factor, where refilling it costs as much as many iterations
  // (ken-13: 6.5 % of the solve), it is kept as it is; a repair since the last fill swaps columns
  // out of the basis behind the copy's back, and it is refilled then.
  const int32_t repairs = r.lp->work ? r.lp->work->singular_count : 0;
  const bool sparse = r.lp->factor && lu_visit(r.lp->factor, [&](auto *F) {
                        return F->m > 0 && double(F->lu_nnz) <= LU_SPARSE_PER_ROW * double(F->m);
                      });
  if (r.ds->sparse_lp && sparse && r.rowcopy_nv == r.nv && r.rowcopy_repairs == repairs &&
      spx_rowcopy_current(r.lp, r.rowtmpl, r.clock))
    return 0;
  r.rowcopy_nv = r.nv;
  r.rowcopy_repairs = repairs;
  return spx_rowcopy_refill(r.lp, r.rowtmpl, r.clock);
}

void dual_ftran(dualrun &r, double *x) {
  lu_visit(r.lp->factor, [&](auto *F) { lu_ftran_dense(F, x, x, r.clock); });
}

void dual_btran(dualrun &r, double *y) {
  lu_visit(r.lp->factor, [&](auto *F) { lu_btran_dense(F, y, y, r.clock); });
}

// ---- values ----

double dual_nonbasic_value(const dualrun &r, int j) { return nonbasic_value(r, j); }

namespace {

// The duals y = c_B B^-1 with the basic variable of a dual superbasic
// position keeping the reduced cost the set holds for it.
void duals_from_scratch(dualrun &r) {
  for (int p = 0; p < r.m; ++p) r.y[p] = dual_cost(r, r.head[p]);
  if (const sbset *sb = r.s->sbrows)
    for (int k = 0; k < sb->count; ++k) r.y[sb->elem[k]] -= sb->val[k];
  dual_btran(r, r.y);
}

// The basic values from scratch; with Duals first the duals and, in the
// same pass over the nonbasic columns, the reduced costs; with Objective
// the working objective c'x (minimisation form, no constant), its nonbasic
// terms summed in that pass, then the basic ones. Each value is the same
// sum in the same order as in a pass of its own (dual_compute_duals,
// working_objective); the pass reads each column once.
template <bool Duals, bool Objective> double values_from_scratch(dualrun &r) {
  if (Duals) duals_from_scratch(r);
  ++r.vepoch;  // basic values, bounds or the header may change
  double *x = r.xb;
  std::memcpy(x, r.b, sizeof(double) * size_t(r.m));
  if (r.phase == 1) std::fill(x, x + r.m, 0.0);
  const int nv = r.nv;
  uint64_t work = 0;
  double z = 0;
  const lpdata *d = r.lp->lpdata;
  const double *y = r.y;
  for (int j = 0; j < nv; ++j) {
    if (r.status[j] == VSTAT_BASIC) {
      if (Duals) r.dj[j] = 0.0;
      continue;
    }
    const double v = nonbasic_value(r, j);
    if (Objective && r.c[j] != 0) z += dual_cost(r, j) * v;
    if (v == 0) {
      if (Duals) r.dj[j] = dual_cost(r, j) - column_dot(d, j, y);
      continue;
    }
    double dot = 0;
    for_column_entries(d, j, [&](int32_t i, double a) {
      if (Duals) dot += y[i] * a;
      x[i] -= a * v;
    });
    if (Duals) r.dj[j] = dual_cost(r, j) - dot;
    ++work;
  }
  dual_ftran(r, x);
  env_charge(r.env, work + uint64_t(nv));
  if (Duals) env_charge(r.env, uint64_t(nv) + uint64_t(r.m));
  if (Objective) {
    for (int p = 0; p < r.m; ++p) z += dual_cost(r, r.head[p]) * x[p];
    env_charge(r.env, uint64_t(nv) + uint64_t(r.m));
  }
  return z;
}

}  // namespace

void dual_compute_primal(dualrun &r) { values_from_scratch<false, false>(r); }

void dual_compute_primal_objective(dualrun &r) { r.obj = values_from_scratch<false, true>(r); }

void dual_compute_values(dualrun &r) { r.obj = values_from_scratch<true, true>(r); }

void dual_compute_duals(dualrun &r) {
  duals_from_scratch(r);
  const int nv = r.nv;
  const lpdata *d = r.lp->lpdata;
  for (int j = 0; j < nv; ++j) r.dj[j] = r.status[j] == VSTAT_BASIC ? 0.0 : dual_cost(r, j) - column_dot(d, j, r.y);
  env_charge(r.env, uint64_t(nv) + uint64_t(r.m));
}

void dual_place_nonbasics(dualrun &r, double tol) {
  ++r.vepoch;  // basic values, bounds or the header may change
  if (tol < 0) tol = r.opttol;
  const int nv = r.nv;
  for (int j = 0; j < nv; ++j) {
    int &st = r.status[j];
    if (st == VSTAT_BASIC) continue;
    const bool was_upper = st == VSTAT_UPPER;
    const bool lo = finite_lb(r.lbw[j]), up = finite_ub(r.ubw[j]);
    if (lo && up) {
      // A boxed variable moves only when its reduced cost is beyond the
      // optimality tolerance on the wrong side: moving on noise would throw
      // away a primal feasible point for nothing.
      if (r.lbw[j] == r.ubw[j] || (st != VSTAT_LOWER && st != VSTAT_UPPER))
        st = r.dj[j] >= 0 || r.lbw[j] == r.ubw[j] ? VSTAT_LOWER : VSTAT_UPPER;
      else if (st == VSTAT_LOWER && r.dj[j] < -tol)
        st = VSTAT_UPPER;
      else if (st == VSTAT_UPPER && r.dj[j] > tol)
        st = VSTAT_LOWER;
    } else if (lo) {
      st = VSTAT_LOWER;
    } else if (up) {
      st = VSTAT_UPPER;
    } else {
      st = VSTAT_FREE;
    }
    // The row copy stores a structural column at its upper bound negated.
    if (was_upper != (st == VSTAT_UPPER)) spx_rowcopy_negate_column(r.lp, j, r.clock);
  }
}

namespace {
// Dual infeasibility of variable j for bounds lo/up (0 when feasible).
double dual_infeas(const dualrun &r, int j, const double *lo, const double *up) {
  if (r.status[j] == VSTAT_BASIC) return 0;
  const bool fl = finite_lb(lo[j]), fu = finite_ub(up[j]);
  const double d = r.dj[j];
  if (fl && fu) return 0;  // a boxed variable takes the bound its cost wants
  if (fl) return d < 0 ? -d : 0;
  if (fu) return d > 0 ? d : 0;
  return std::fabs(d);
}
}  // namespace

int dual_is_dual_feasible(const dualrun &r, const double *lb, const double *ub, double tol) {
  const int nv = r.nv;
  for (int j = 0; j < nv; ++j)
    if (dual_infeas(r, j, lb, ub) > tol) return 0;
  return 1;
}

double dual_infeasibility_sum(const dualrun &r) {
  const int nv = r.nv;
  double s = 0;
  for (int j = 0; j < nv; ++j) s += dual_infeas(r, j, r.lb, r.ub);
  return s;
}

double dual_user_objective(const dualrun &r) {
  double z = 0;
  const int nv = r.nv;
  for (int j = 0; j < r.nstruct && j < nv; ++j)
    if (r.status[j] != VSTAT_BASIC) z += r.c0[j] * nonbasic_value(r, j);
  for (int p = 0; p < r.m; ++p) {
    const int j = r.head[p];
    if (j < r.nstruct) z += r.c0[j] * r.xb[p];
  }
  return r.objsen * z + r.d->objoffset;
}

namespace {
// Sum of the absolute entries of column j, read as dual_column_dot reads it.
double column_abs_sum(const dualrun &r, int j) {
  const lpdata *d = r.lp->lpdata;
  if (j >= d->ncolsext) return std::fabs(d->slackcoef[j - d->ncolsext]);
  double s = 0;
  for (int64_t p = d->matbeg[j], e = d->matend[j]; p < e; ++p) s += std::fabs(d->matval[p]);
  return s;
}
}  // namespace

double dual_proven_bound(dualrun &r) {
  // With y0 the duals of the problem's costs c0 on the current basis and
  // d = c0 - A'y0 (0 on the basic columns), every x with Ax = b has
  // c0'x = y0'b + d'x, and y0'b = c0'xbar - d'xbar at the current basic
  // solution xbar. Over the box [lb, ub] the least d'x puts each nonbasic
  // variable at the bound its d_j points away from, so
  //   c0'x >= c0'xbar + sum over nonbasic j of d_j (bound_j - xbar_j).
  // A reduced cost towards an infinite bound leaves no bound at all,
  // however small it is, so it refuses the proof, unless it is no reduced
  // cost but the rounding of its computation: y0 comes from a solve whose
  // entries carry errors of the order of u ||y0||_inf (u the unit roundoff,
  // times the growth of the solve), so a computed d_j = c0_j - a_j'y0 within
  //   64 u (|c0_j| + ||a_j||_1 ||y0||_inf)
  // has no sign that the arithmetic determines and counts as 0, as the
  // basic columns' reduced costs do, which are 0 to the same accuracy. On
  // the netlib models stopped at an objective limit such roundings stayed
  // below 0.5 u times that scale. (A fixed 1e-12 took a reduced cost of
  // 1e-13 on a column of small entries for rounding; the optimality
  // tolerance gave bounds above the optimum on pilot4 and pilotnov.)
  constexpr double kRounding = 64 * 0x1p-53;
  std::vector<double> y0(size_t(r.m));
  for (int p = 0; p < r.m; ++p) y0[size_t(p)] = r.c0[r.head[p]];
  dual_btran(r, y0.data());
  double z = 0, corr = 0, ymax = 0;
  for (int p = 0; p < r.m; ++p) {
    z += r.c0[r.head[p]] * r.xb[p];
    ymax = std::max(ymax, std::fabs(y0[size_t(p)]));
  }
  const auto rounding = [&](int j, double d) {
    return std::fabs(d) <= kRounding * (std::fabs(r.c0[j]) + column_abs_sum(r, j) * ymax);
  };
  const int nv = r.nv;
  for (int j = 0; j < nv; ++j) {
    if (r.status[j] == VSTAT_BASIC) continue;
    const double x = dual_nonbasic_value(r, j);
    z += r.c0[j] * x;
    const double d = r.c0[j] - dual_column_dot(r, j, y0.data());
    if (d > 0) {
      if (finite_lb(r.lb[j])) {
        corr += d * (r.lb[j] - x);
      } else if (!rounding(j, d)) {
        return -HUGE_VAL;
      }
    } else if (d < 0) {
      if (finite_ub(r.ub[j])) {
        corr += d * (r.ub[j] - x);
      } else if (!rounding(j, d)) {
        return -HUGE_VAL;
      }
    }
  }
  env_charge(r.env, 2 * (uint64_t(nv) + uint64_t(r.m)));
  return z + corr;
}

namespace {
// c'x of the working costs (minimisation form, no constant).
double working_objective(const dualrun &r) {
  double z = 0;
  for (int j = 0; j < r.nv; ++j)
    if (r.status[j] != VSTAT_BASIC && r.c[j] != 0) z += dual_cost(r, j) * nonbasic_value(r, j);
  for (int p = 0; p < r.m; ++p) z += dual_cost(r, r.head[p]) * r.xb[p];
  env_charge(r.env, uint64_t(r.nv) + uint64_t(r.m));
  return z;
}
}  // namespace

void dual_reset_objective(dualrun &r) { r.obj = working_objective(r); }

double dual_phase_measure(const dualrun &r) {
  return r.phase == 1 ? dual_infeasibility_sum(r) : r.objsen * r.obj + r.d->objoffset;
}

int dual_decide_phase(dualrun &r, double tol) {
  ++r.vepoch;  // basic values, bounds or the header may change
  if (tol < 0) tol = r.opttol;
  const int old = r.phase;
  if (dual_is_dual_feasible(r, r.lb, r.ub, tol)) {
    r.phase = 2;
    dual_use_problem_bounds(r);
  } else {
    // Auxiliary problem: each variable gets a box around 0 that keeps the
    // direction its bounds allow; boxed variables are held at 0.
    r.phase = 1;
    const int nv = r.nv;
    for (int j = 0; j < nv; ++j) {
      const bool fl = finite_lb(r.lb[j]), fu = finite_ub(r.ub[j]);
      if (fl && fu) {
        r.lbw[j] = r.ubw[j] = 0;
      } else if (fl) {
        r.lbw[j] = 0;
        r.ubw[j] = 1;
      } else if (fu) {
        r.lbw[j] = -1;
        r.ubw[j] = 0;
      } else {
        r.lbw[j] = -1;
        r.ubw[j] = 1;
      }
    }
    dual_mark_fixed(r, 0, nv);
  }
  dual_place_nonbasics(r, tol);
  dual_compute_primal_objective(r);
  if (r.phase != old) r.ds->recompute = DUAL_RECOMPUTE;
  r.ds->phase = r.phase;
  return r.phase;
}

void dual_shift_cost(dualrun &r, int j, double delta) { spx_dual_shift_cost_by(r.ps, r.lp, j, r.objsen * delta); }

int dual_restore_costs(dualrun &r) {
  if (!dual_costs_moved(r)) return 0;
  // The solution record's method tells the removal which state it works on.
  r.s->method = 2;
  spx_unperturb(r.env, r.lp, r.ds->progress);
  dual_reset_objective(r);
  return 1;
}

void dual_perturb(dualrun &r) {
  r.s->method = 2;
  spx_dual_perturb_start(r.ps, r.env, r.lp);
  dual_compute_duals(r);
  dual_reset_objective(r);
}

namespace {

// The first perturbation of a user's phase 2 left to the run (PERIND 0),
// with draws of `factor` times the record's magnitude (scaled down where
// every cost is below 1), and the values recomputed. False when the run is
// not one to start it in.
bool perturb_user_phase2(dualrun &r, double factor) {
  if (r.env->gen->PERIND != 0 || r.phase != 2 || r.ps->count != 0 || prob_serves_mip_search(r.lp)) return false;
  r.s->method = 2;
  spx_dual_perturb_at_start(r.ps, r.env, r.lp, factor);
  dual_compute_duals(r);
  dual_reset_objective(r);
  return true;
}

}  // namespace

bool dual_perturb_phase2_start(dualrun &r) {
  return r.ds->fliplimit != 0 && perturb_user_phase2(r, SPX_DUAL_START_FACTOR);
}

bool dual_perturb_on_shifts(dualrun &r) {
  // A tenth of the variables shifted since the costs were last put back
  // (phase 1's shifts count: they stay in the working costs). The test on
  // the count comes first: it is the cheap one, made after every iteration.
  // A unit-equality problem waits for its own first perturbation; a run
  // from an advanced start (a basis given, ADVIND on) is a re-solve near
  // its optimum, as the cut separators' and heuristics' LPs are, and keeps
  // its pivots.
  constexpr int64_t SHIFTED_SHARE = 10;
  if (SHIFTED_SHARE * r.ps->nshift <= int64_t(r.nv) || r.ds->advstart || spx_dual_unit_equality_run(r.lp)) return false;
  return perturb_user_phase2(r, SPX_DUAL_SHIFTED_FACTOR);
}

// ---- logs ----

void lpopt_dual_log_iteration(dualrun &r) {
  vntenv *env = r.env;
  if (r.itcnt <= 1) msg_print(env->resch, "\nIteration log . . .\n");
  if (r.phase == 1)
    msg_print(env->resch, "Iteration: %5lld   Dual infeasibility = %20.6f\n", (long long)r.itcnt,
              dual_phase_measure(r));
  else
    msg_print(env->resch, "Iteration: %5lld   Dual objective     = %20.6f\n", (long long)r.itcnt,
              dual_phase_measure(r));
  msg_flush_channel(env->resch);
}

void lpopt_dual_log_pivot(dualrun &r) {
  vntenv *env = r.env;
  char line[256], field[96], obj[32];
  if (r.itcnt <= 1)
    msg_print(env->resch, "%s",
              "\nIteration      Dual Objective     "
              "       In Variable           Out Variable\n");
  const double v = dual_phase_measure(r);
  if (std::fabs(v) < 1e11)
    std::snprintf(obj, sizeof obj, "%20.6f", v);
  else
    std::snprintf(obj, sizeof obj, "%20.6e", v);
  std::snprintf(line, sizeof line, r.phase == 1 ? "%6lld  I" : "%6lld   ", (long long)r.itcnt);
  std::strncat(line, obj, sizeof line - std::strlen(line) - 1);
  if (r.last_enter >= 0) {
    print_var(r, field, sizeof field, r.last_enter);
    std::strncat(line, field, sizeof line - std::strlen(line) - 1);
  }
  if (r.last_leave >= 0) {
    print_var(r, field, sizeof field, r.last_leave);
    std::strncat(line, field, sizeof line - std::strlen(line) - 1);
    std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
  } else if (r.last_flip_status == VSTAT_UPPER) {
    std::strncat(line, "    goes to upper bound\n", sizeof line - std::strlen(line) - 1);
  } else if (r.last_flip_status == VSTAT_LOWER) {
    std::strncat(line, "    goes to lower bound\n", sizeof line - std::strlen(line) - 1);
  } else {
    std::strncat(line, "      leaves superbasis\n", sizeof line - std::strlen(line) - 1);
  }
  msg_print(env->resch, "%s", line);
  msg_flush_channel(env->resch);
}
