// Basis change: steps, pricing weights, bound flips, header, row copy,
// factor update, values and the objective measure; the binding of a factor
// to the running simplex, whose records follow a sort or repair of the basis.
#include "simplex/spx_basis_change.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util.h"
#include "base/util_detclock.h"
#include "factor/lu_driver.h"
#include "factor/lu_repair.h"
#include "factor/lu_solve.h"
#include "factor/lu_update.h"
#include "problem/prob_records.h"
#include "simplex/spx_bias.h"
#include "simplex/spx_dprice.h"
#include "simplex/spx_dualstate.h"
#include "simplex/spx_perturb.h"
#include "simplex/spx_pprice.h"
#include "simplex/spx_primalstate.h"
#include "simplex/spx_rowcopy.h"
#include "simplex/spx_sbset.h"

void spx_var_bounds(const vntlp *lp, int k, double *lb, double *ub) {
  const lpdata *d = lp->lpdata;
  if (k < d->ncolsext) {
    *lb = d->lb[k];
    *ub = d->ub[k];
  } else if (k < d->ncolsslack) {
    *lb = 0;
    *ub = 1e20;
  } else {
    *lb = *ub = 0;
  }
}

namespace {

double value_at_status(const vntlp *lp, int k, int status) {
  double lb, ub;
  spx_var_bounds(lp, k, &lb, &ub);
  if (status == VSTAT_LOWER) return lb > -1e20 ? lb : 0.0;
  if (status == VSTAT_UPPER) return ub < 1e20 ? ub : 0.0;
  return 0.0;
}

}  // namespace

double spx_nonbasic_value(const vntlp *lp, int k) {
  const lpsoln *s = lp->soln;
  const int st = s->varstat[k];
  if (st == 3 && s->sbcols) {
    const int p = spx_sbset_find(s->sbcols, k);
    return p >= 0 ? s->sbcols->val[p] : 0.0;
  }
  return value_at_status(lp, k, st);
}

void spx_solve_basic_values(vntlp *lp, double *xb, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, n = spx_num_structural(lp) + spx_num_logical(lp);
  for (int i = 0; i < m; ++i) xb[i] = d->rhs[i];
  for (int j = 0; j < n; ++j) {
    if (lp->soln->varstat[j] == 1) continue;
    const double v = spx_nonbasic_value(lp, j);
    if (v == 0.0) continue;
    packedvec a;
    spx_get_column(lp, j, &a);
    for (int e = 0; e < a.len; ++e) xb[a.ind[e]] -= a.val[e] * v;
  }
  detclock_charge(clock, uint64_t(n) + uint64_t(m));
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, xb, xb, clock); });
}

namespace {

// r = b - B x_B - N x_N in extended precision (r = rhs - B x_B when the
// caller gives rhs = b - N x_N); returns the largest residual in the user's
// units (each row's times its scale factor).
double basic_residual(const vntlp *lp, const double *xb, const double *rhs, std::vector<double> &r, detclock *clock) {
  const lpdata *d = lp->lpdata;
  const int m = d->nrows, n = spx_num_structural(lp) + spx_num_logical(lp);
  std::vector<long double> acc(size_t(std::max(m, 1)));
  for (int i = 0; i < m; ++i) acc[size_t(i)] = rhs ? rhs[i] : d->rhs[i];
  const int32_t *head = lp->soln->basishead;
  std::vector<double> value(size_t(std::max(n, 1)), 0.0);
  if (!rhs)
    for (int j = 0; j < n; ++j)
      if (lp->soln->varstat[j] != 1) value[size_t(j)] = spx_nonbasic_value(lp, j);
  for (int p = 0; p < m; ++p)
    if (head[p] >= 0 && head[p] < n) value[size_t(head[p])] = xb[p];
  uint64_t work = uint64_t(n) + 2 * uint64_t(m) + 1;
  for (int j = 0; j < n; ++j) {
    const double v = value[size_t(j)];
    if (v == 0.0) continue;
    packedvec a;
    spx_get_column(lp, j, &a);
    for (int e = 0; e < a.len; ++e) acc[size_t(a.ind[e])] -= static_cast<long double>(a.val[e]) * v;
    work += uint64_t(a.len);
  }
  r.assign(size_t(std::max(m, 1)), 0.0);
  double worst = 0;
  for (int i = 0; i < m; ++i) {
    r[size_t(i)] = static_cast<double>(acc[size_t(i)]);
    worst = std::max(worst, std::fabs(r[size_t(i)]) * (d->rowscale ? d->rowscale[i] : 1.0));
  }
  detclock_charge(clock, work);
  return worst;
}

}  // namespace

double spx_refine_basic_values(vntlp *lp, double *xb, int steps, detclock *clock, const double *rhs) {
  const int m = lp->lpdata->nrows;
  std::vector<double> r, keep(xb, xb + m);
  double worst = basic_residual(lp, xb, rhs, r, clock);
  for (int k = 0; k < steps && worst > 0; ++k) {
    lu_visit(lp->factor, [&](auto *F) { lu_ftran_dense(F, r.data(), r.data(), clock); });
    for (int p = 0; p < m; ++p) xb[p] += r[size_t(p)];
    const double after = basic_residual(lp, xb, rhs, r, clock);
    if (!(after < worst)) {
      // The step made it no better (the factor is too inaccurate to
      // correct with): the values before it stand.
      std::copy(keep.begin(), keep.end(), xb);
      break;
    }
    worst = after;
    std::copy(xb, xb + m, keep.begin());
  }
  return worst;
}

namespace {

// Pricing weights kept by basis position, which a sort or a repair of the
// head inside the factorization moves with their variables: the dual
// steepest-edge weights of the problem's dual state.
double *position_weights(const vntlp *lp) {
  dsenorms *dse = lp->dual ? lp->dual->dse : nullptr;
  return dse && dse->weights && dse->m == lp->lpdata->nrows ? dse->weights : nullptr;
}

// After the factor was built afresh (the head possibly sorted or repaired):
// the position records that do not move with the head are read anew from
// it, the primal steepest-edge framework marks.
void follow_new_head(vntlp *lp, detclock *clock) {
  if (const primalstate *ps = lp->primal) spx_pse_positions_refresh(ps->pse, lp, clock);
}

// The dual state's fill-bias weights, one per basis position, or null.
biasweights *dual_bias(const vntlp *lp) {
  biasweights *b = lp->dual ? lp->dual->bias : nullptr;
  return b && b->dim == lp->lpdata->nrows ? b : nullptr;
}

// After a successful factorization: the dual fill-bias weights are read
// from the new factor. A Markowitz threshold the factorization had to raise
// marks numerical trouble first (the bias then stays on through its density
// test).
void bias_after_factor(vntlp *lp, bool raised, detclock *clock) {
  biasweights *b = dual_bias(lp);
  if (!b) return;
  if (raised) spx_bias_mark_refactored(b);
  spx_bias_after_factor_dual(b, lp, clock);
}

}  // namespace

void spx_bind_factor(vntlp *lp, lu_lpview *view, lu_basis *b, double *x) {
  lpdata *d = lp->lpdata;
  const int nslack = lu_view_set_matrix(lp, view);
  view->factor = lp->factor;
  if (const simplexwork *w = lp->work) {
    if (w->lu_eta_hint > 0) view->eta_entry_hint = w->lu_eta_hint;
    if (w->lu_ufile_hint > 0) view->ufile_hint = w->lu_ufile_hint;
    if (w->lu_rowfile_growth > 0) view->rowfile_growth = w->lu_rowfile_growth;
    if (w->lu_colfile_growth > 0) view->colfile_growth = w->lu_colfile_growth;
  }
  b->m = d->nrows;
  b->ncols = d->ncols;
  b->n = d->ncolsext;
  b->nslack = nslack;
  b->head = lp->soln->basishead;
  b->status = lp->soln->varstat;
  b->x = x;
  b->w = position_weights(lp);
  b->lb = d->lb;
  b->ub = d->ub;
  b->xrow = d->slackrow;
  b->xcoef = d->slackcoef;
  // Artificial columns already in the slack list: a repair numbers its new
  // ones after them instead of over them.
  b->nart = std::max(0, d->ncolsused - d->ncolsslack);
  b->iterations = lp->soln->itcnt;
  if (const simplexwork *w = lp->work) {
    b->singular_count = w->singular_count;
    b->singular_limit = w->singular_limit;
    b->singular_grace = w->singular_grace;
  }
  // A running simplex run has its records kept in step by a repair.
  if (lp->primal || lp->dual) spx_bind_run(lp, b);
}

namespace {

// ---- the run's side of a sort or repair of its basis by the factor ----

// Sum of the squares of the entries of matrix column u, with the entry
// count through *len.
double run_column_square_sum(const lpdata *d, int u, int64_t *len) {
  double s = 0;
  const int64_t beg = d->matbeg[u], end = d->matend[u];
  for (int64_t e = beg; e < end; ++e) s += d->matval[e] * d->matval[e];
  *len = end - beg;
  return s;
}

// The primal superbasic set of a primal run, or null.
sbset *run_superbasic_set(const vntlp *lp) { return lp->primal && lp->soln ? lp->soln->sbcols : nullptr; }

struct simplex_run final : lu_run {
  int32_t *positions_move(lu_basis *b) const override {
    dualstate *ds = b->simplex->dual;
    if (!ds || !ds->rowmark) return nullptr;
    if (ds->ntried > 0) {
      for (int k = 0; ds->tried && k < ds->ntried; ++k)
        if (ds->tried[k] >= 0 && ds->tried[k] < b->m && ds->rowmark[ds->tried[k]] == DUAL_ROW_TRIED)
          ds->rowmark[ds->tried[k]] = 0;
      ds->ntried = 0;
    }
    return ds->rowmark;
  }

  int32_t fixed_dual_mark() const override { return DUAL_ROW_FIXED; }

  bool column_leaving(vntenv *env, lu_basis *b, int u, double x, bool fixing, int in_simplex, detclock *clock,
                      double *lo, double *up) const override {
    vntlp *lp = b->simplex;
    primalstate *ps = lp->primal;
    if (!ps) return false;
    // Fixing mode: the column is reported and kept out of the primal run.
    if (fixing) {
      const bool display = env && param_get_intval(env, PRM_SIMDISPLAY) != 0;
      const lpdata *d = lp->lpdata;
      if (u < b->ncols) {
        if (display)
          msg_print(env->warnch, "Variable '%.255s' fixed because of singularity.\n",
                    util_colname(env, d->colname, d->ncols, u));
        if (lp->work && lp->work->colclass) lp->work->colclass[u] = PRIMAL_MARK_DROPPED;
      } else if (display) {
        msg_print(env->warnch, "Variable 'range %.255s' caused singularity.\n",
                  util_rowname(env, d->rowname, d->nrows, d->matind[d->matbeg[u]]));
      }
    }
    // The bounds of the run.
    *lo = ps->lb[u];
    *up = ps->ub[u];
    sbset *sb = run_superbasic_set(lp);
    if (sb && in_simplex && *lo < x && x < *up && std::fabs(x) < 1e10 && spx_sbset_put(sb, u, clock, x) == 0) {
      b->status[u] = VSTAT_FREE;
      // The pricing must see it, or a phase that needs it to move ends early.
      spx_primal_pricing_add_free(ps, u);
      return true;
    }
    return false;
  }

  void column_left(lu_basis *b, int u, detclock *clock) const override {
    vntlp *lp = b->simplex;
    spx_rowcopy_add_column(lp, u, clock);
    const primalstate *ps = lp->primal;
    if (u < b->n && ps && ps->pse && ps->pse->gamma) {
      int64_t len = 0;
      ps->pse->gamma[u] = 1.0 + run_column_square_sum(lp->lpdata, u, &len);
      detclock_charge(clock, uint64_t(len) + 1);
    }
  }

  void slack_entering(lu_basis *b, int s, double *x) const override {
    sbset *sb = run_superbasic_set(b->simplex);
    if (b->status[s] != VSTAT_FREE || !sb) return;
    const int at = spx_sbset_find(sb, s);
    if (at < 0) return;
    *x = sb->val[at];
    spx_sbset_remove_at(sb, at);
  }

  void slack_entered(lu_basis *b, int s, detclock *clock) const override {
    spx_rowcopy_remove_column(b->simplex, s, clock);
  }

  // Devex reference weights start again.
  void repaired(lu_basis *b, detclock *clock) const override {
    if (b->simplex->primal) spx_devex_reset(b->simplex, clock);
  }
};

const simplex_run the_simplex_run{};

}  // namespace

void spx_bind_run(vntlp *lp, lu_basis *b) {
  b->simplex = lp;
  b->run = &the_simplex_run;
}

int spx_factor_to_extended(vntenv *env, vntlp *lp) {
  if (lp->factor && lp->factor->extended) return 0;
  lu_lpview view;
  lu_view_set_matrix(lp, &view);
  view.factor = lp->factor;
  const int st = lu_convert_to_long_double(env, &view);
  lp->factor = view.factor;
  if (!st && lp->rowcopy) (void)spx_rowcopy_alloc_accumulator(lp);
  return st;
}

int spx_extend_on_singular(const vntenv *env, const vntlp *lp, bool start) {
  if (!(start || lp->primal || lp->dual) || env->gen->FACTOR_PRECISION != 0) return 0;
  return lp->factor && lp->factor->extended ? 0 : 1;
}

namespace {

// Keeps the size hints the factor learned for the next update, and the
// artificial columns a repair left in the slack list.
void keep_hints(vntlp *lp, const lu_lpview &view, const lu_basis &b) {
  lp->factor = view.factor;
  lp->lpdata->ncolsused = lp->lpdata->ncolsslack + b.nart;
  if (simplexwork *w = lp->work) {
    w->lu_eta_hint = view.eta_entry_hint;
    w->lu_ufile_hint = view.ufile_hint;
    w->lu_rowfile_growth = view.rowfile_growth;
    w->lu_colfile_growth = view.colfile_growth;
    w->singular_count = b.singular_count;
  }
  // A record converted to extended precision: the pivot rows are summed in
  // extended precision too (without the accumulator in double).
  if (lp->factor && lp->factor->extended && lp->rowcopy && !lp->rowcopy->acc) (void)spx_rowcopy_alloc_accumulator(lp);
}

}  // namespace

int spx_refactor(vntenv *env, vntlp *lp, double *markowitz, double singtol, int *repaired) {
  const int m = lp->lpdata->nrows;
  // The basic values move with their positions (a repair places the
  // columns it takes out by them); without a solution record, scratch.
  std::vector<double> scratch;
  double *xb = lp->soln ? lp->soln->xbasic : nullptr;
  if (!xb) {
    scratch.assign(size_t(std::max(m, 1)), 0.0);
    xb = scratch.data();
  }
  lu_lpview view;
  lu_basis b;
  spx_bind_factor(lp, &view, &b, xb);
  b.extend_on_singular = spx_extend_on_singular(env, lp);
  if (repaired) *repaired = 0;
  int st = lp->factor ? 0 : lu_prepare_factor(env, &view);
  if (st) return st;
  double own = param_get_dblval(env, VNT_PARAM_EPMRK);
  double *threshold = markowitz ? markowitz : &own;
  const double before = *threshold;
  st = lu_factor_basis(env, &view, &b, threshold, 1, nullptr, singtol);
  keep_hints(lp, view, b);
  follow_new_head(lp, env_clock(env));
  if (st == 0 || st == LU_STATUS_REPAIRED) bias_after_factor(lp, *threshold > before, env_clock(env));
  if (st == LU_STATUS_REPAIRED && repaired) *repaired = 1;
  return st == LU_STATUS_REPAIRED ? 0 : st;
}

void spx_adopt_start_factor(vntenv *env, vntlp *lp) {
  follow_new_head(lp, env_clock(env));
  bias_after_factor(lp, false, env_clock(env));
}

namespace {

// The factor update after the header changed at position r (p left, q
// entered; col is B^-1 a_q of the old basis, rholen the nonzeros of row r
// of its inverse). Sets *rebuilt when the factor was factorized afresh.
int update_factor(vntenv *env, vntlp *lp, int r, int p, int q, double pivot, double *xb, const workvec *col, int rholen,
                  int *rebuilt) {
  lu_lpview view;
  lu_basis b;
  spx_bind_factor(lp, &view, &b, xb);
  b.extend_on_singular = spx_extend_on_singular(env, lp);
  double markowitz = param_get_dblval(env, VNT_PARAM_EPMRK);
  lu_update_ctx ctx;
  ctx.basis = &b;
  ctx.leaving = r;
  ctx.entering = q;
  ctx.leaving_var = p;
  ctx.alpha = pivot;
  ctx.markowitz = &markowitz;
  ctx.method = lp->soln->method;
  if (const dualstate *ds = lp->dual) {
    ctx.pricing.dual_state = 1;
    ctx.pricing.dualfullnorms = spx_dual_kind_full(ds->kind) && ds->fullnorms;
    ctx.pricing.dsenorms = ds->dse != nullptr;
    ctx.pricing.sparse_lp = ds->sparse_lp;
  }
  if (lp->work) ctx.nonfixed_nnz = lp->work->nzcount;
  const int st = lu_update_factor(env, &view, &ctx);
  keep_hints(lp, view, b);
  *rebuilt = lp->factor ? lu_visit(lp->factor, [](auto *F) { return F->updates == 0 ? 1 : 0; }) : 1;
  if (*rebuilt) follow_new_head(lp, env_clock(env));
  if (st != 0 && st != LU_STATUS_REPAIRED) return st;
  // The dual fill-bias weights follow the new factor: all positions after a
  // rebuild, the positions of the entering column after an update. The
  // threshold of a rebuild here is a copy of the parameter, dropped
  // afterwards; the caller's threshold did not move, so no trouble mark.
  if (*rebuilt)
    bias_after_factor(lp, false, env_clock(env));
  else if (biasweights *bw = dual_bias(lp))
    spx_bias_after_update(bw, lp, r, q, rholen, col, env_clock(env));
  return 0;
}

// Working cost of variable k (the problem's objective, 0 for logicals,
// unless the caller keeps working costs).
double cost_of(const vntlp *lp, const spx_change_data &data, int k) {
  if (data.cost) return data.cost[k];
  return k < lp->lpdata->ncolsext ? lp->lpdata->obj[k] : 0.0;
}

// c'x of the current basic solution with the working costs plus the work
// record's objective constant, in the problem's sense.
double objective_measure(const vntlp *lp, const spx_change_data &data) {
  const lpsoln *s = lp->soln;
  const int m = lp->lpdata->nrows, n = spx_num_structural(lp) + spx_num_logical(lp);
  double z = lp->work ? lp->work->objoffset : 0.0;
  for (int i = 0; i < m; ++i) z += cost_of(lp, data, s->basishead[i]) * data.xb[i];
  for (int j = 0; j < n; ++j)
    if (s->varstat[j] != 1) z += cost_of(lp, data, j) * spx_nonbasic_value(lp, j);
  return z;
}

// Objective measure after the step: the ratio test's change when it goes the
// right way (the dual objective does not fall), else a recomputation.
void update_objective(vntlp *lp, const spx_change_data &data) {
  lpsoln *s = lp->soln;
  const dualstate *ds = lp->dual;
  const bool phase1 = ds && ds->phase == DUAL_PHASE_1;
  if (data.objchange && !(*data.objchange < -1e-6)) {
    const double c = *data.objchange;
    if (lp->lpdata->objsen == -1 || phase1)
      s->objval -= c;
    else
      s->objval += c;
    if (!(phase1 && s->objval < 0)) return;
  }
  if (!phase1) s->objval = objective_measure(lp, data);
}

// Work arrays of one basis change: the dual record's when it was built for
// this problem (each zero between uses), else arrays of its own, made only
// when the change needs them.
//  - moved: the positions whose basic value moved, each listed once (one
//    slot per row), for the dual pricing;
//  - mark: one slot per variable or row, for the flipped variables and then
//    for the rows of the flip correction;
//  - sum: by row, the flipped columns' sum and then its solve;
//  - packed: the sum packed apart (one slot per row), the solve's input.
struct change_scratch {
  std::vector<int> own_mark, own_ind, own_pind;
  std::vector<double> own_val, own_pval;
  int *mark = nullptr;
  workvec sum{0, 0, nullptr, nullptr};
  packedvec packed{0, nullptr, nullptr};
  change_scratch(dualstate *ds, int m, int nv, bool flips) {
    const bool fits = ds && ds->nrows >= m && ds->nvars >= nv;
    if (!flips) return;
    if (fits && ds->iwork && ds->rowvec.ind && ds->rowvec.val && ds->rowsum.ind && ds->rowsum.val) {
      mark = ds->iwork;
      sum = ds->rowvec;
      packed = packedvec{0, ds->rowsum.ind, ds->rowsum.val};
    } else {
      own_mark.assign(size_t(std::max(nv, m)), 0);
      own_ind.resize(size_t(std::max(m, 1)));
      own_val.assign(size_t(std::max(m, 1)), 0.0);
      own_pind.resize(size_t(std::max(m, 1)));
      own_pval.resize(size_t(std::max(m, 1)));
      mark = own_mark.data();
      sum = workvec{m, 0, own_ind.data(), own_val.data()};
      packed = packedvec{0, own_pind.data(), own_pval.data()};
    }
    sum.count = 0;
  }
};

// The flips' change of the basic values, x_B -= B^-1 (A delta) on the
// current factor, applied at the solve's nonzeros.
void correct_for_flips(vntlp *lp, const packedvec *flips, const double *change, double *xb, change_scratch &w,
                       detclock *clock) {
  workvec &x = w.sum;
  spx_solve_flip_change(lp, flips->len, flips->ind, change, &x, w.mark, &w.packed, clock);
  for (int k = 0; k < x.count; ++k) {
    const int i = x.ind[k];
    if (x.val[i] != 0.0) xb[i] -= x.val[i];
  }
  detclock_charge(clock, uint64_t(w.packed.len) + 2 * uint64_t(x.count));
  util_workvec_clear(&x, clock);
}

}  // namespace

void spx_gather_flip_change(vntlp *lp, int nflips, const int *flips, const double *dx, workvec *out, int32_t *mark,
                            packedvec *rhs, detclock *clock) {
  double *__restrict sum = out->val;
  int *__restrict rows = rhs->ind;
  int n = 0;
  uint64_t entries = 0;
  for (int k = 0; k < nflips; ++k) {
    packedvec a;
    spx_get_column(lp, flips[k], &a);
    entries += uint64_t(a.len);
    const double d = dx[k];
    for (int e = 0; e < a.len; ++e) {
      const int i = a.ind[e];
      if (!mark[i]) {
        mark[i] = 1;
        rows[n++] = i;
      }
      sum[i] += a.val[e] * d;
    }
  }
  // The sum packed apart, as the solve writes into out.
  for (int k = 0; k < n; ++k) {
    const int i = rows[k];
    rhs->val[k] = sum[i];
    sum[i] = 0.0;
    mark[i] = 0;
  }
  rhs->len = n;
  out->count = 0;
  detclock_charge(clock, 2 * entries + 2 * uint64_t(n) + 1);
}

void spx_solve_flip_change(vntlp *lp, int nflips, const int *flips, const double *dx, workvec *out, int32_t *mark,
                           packedvec *rhs, detclock *clock) {
  spx_gather_flip_change(lp, nflips, flips, dx, out, mark, rhs, clock);
  lu_visit(lp->factor, [&](auto *F) { lu_ftran_sparse(F, out, rhs, clock); });
  if (out->count < 0) util_workvec_rebuild_index(out, clock);
}

int spx_change_basis(vntenv *env, vntlp *lp, int r, int leavestat, int q, const packedvec *flips, workvec *col,
                     packedvec *rho, workvec *pivrow, const spx_change_data &data, spx_change_info *info) {
  detclock *clock = env_clock(env);
  lpsoln *s = lp->soln;
  int32_t *st = s->varstat;
  dualstate *ds = lp->dual;
  simplexwork *w = lp->work;
  const int m = lp->lpdata->nrows;
  const int p = r >= 0 ? s->basishead[r] : -1;
  const double qval = q >= 0 ? spx_nonbasic_value(lp, q) : 0.0;
  spx_change_info local;
  spx_change_info &out = info ? *info : local;
  out = spx_change_info();

  // Entering column.
  if (q >= 0 && !col) {
    col = w->vec;
    if (ds)
      spx_dual_ftran_column(ds, col, lp, q, rho, pivrow, clock);
    else {
      packedvec a;
      spx_get_column(lp, q, &a);
      lu_visit(lp->factor, [&](auto *F) { lu_ftran_spike(F, col, &a, clock); });
    }
  }
  // Leaving row and pivot row.
  if (r >= 0 && ds) {
    if (!rho) {
      rho = &ds->rowsolve;
      // Measured like the dual loop's own row solve.
      if (spx_dse_check_due(lp)) {
        uint64_t work = 0;
        lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_dual(F, rho, r, &work, clock); });
        ds->dse->t_row += int64_t(work);
        ++ds->dse->n_row;
      } else {
        lu_visit(lp->factor, [&](auto *F) { lu_btran_unit_spike(F, rho, r, clock); });
      }
    }
    if (!pivrow) {
      pivrow = &ds->pivrow;
      if (rho->len > 0)
        spx_compute_pivot_row(pivrow, rho, lp->rowcopy, st, nullptr, clock);
      else
        util_workvec_clear(pivrow, clock);
    }
  }
  // An exact zero pivot cannot be divided by: refused before anything
  // changes.
  const bool pivoting = r >= 0 && q >= 0;
  const double pivot = pivoting ? col->val[r] : 1.0;
  if (pivoting && pivot == 0.0) return ERR_PIVOT_REFUSED;
  if (w) {
    w->entering = q;
    w->leaving = p;
    w->leavepos = r;
  }

  // Steps.
  double *d = data.d;
  const double dq = (q >= 0 && d) ? d[q] : 0.0;
  double dualstep = 0;
  if (pivoting) {
    if (pivrow && pivrow->val && std::fabs(pivrow->val[q]) > 1e-10)
      dualstep = -dq / pivrow->val[q];
    else
      dualstep = (st[q] == 2 ? -dq : dq) / pivot;
  }
  double pstep = 0, qnew = qval, target = 0;
  if (pivoting) {
    target = value_at_status(lp, p, leavestat);
    pstep = (target - data.xb[r]) / pivot;
    qnew = qval - pstep;
  }
  out.primalstep = pstep;
  out.dualstep = dualstep;
  if (w && pivoting) {
    w->errest[0] += 1e-13 * std::fabs(pstep * pivot);
    w->errest[1] += 1e-13 * std::fabs(dualstep * pivot);
  }
  // The entering variable leaves the superbasic sets.
  if (q >= 0 && s->sbcols && spx_sbset_find(s->sbcols, q) >= 0) spx_sbset_remove(s->sbcols, q);
  if (r >= 0 && s->sbrows && spx_sbset_find(s->sbrows, r) >= 0) spx_sbset_remove(s->sbrows, r);

  // Pricing weights follow the pivot before the header changes.
  if (ds && pivoting) {
    if (ds->rowmark) {
      if (ds->rowmark[r] == DUAL_ROW_TRIED && ds->ntried > 0) --ds->ntried;
      ds->rowmark[r] = 0;
    }
    spx_dual_update_norms(ds, q, col, r, rho, pivrow, lp, clock);
  }

  // Bound flips of the ratio test: statuses and the row copy; each
  // variable's change of value is kept for the basic values, and the flipped
  // variables are marked until the reduced costs have moved.
  const int nflips = flips ? flips->len : 0;
  const int nv = lp->lpdata->ncolsext + m;
  change_scratch work(ds, m, nv, nflips > 0);
  std::vector<double> fchange(static_cast<size_t>(nflips));
  if (nflips > 0) {
    for (int k = 0; k < nflips; ++k) {
      int j = flips->ind[k];
      double lb, ub;
      spx_var_bounds(lp, j, &lb, &ub);
      st[j] = 2 - st[j];
      fchange[size_t(k)] = st[j] == 2 ? ub - lb : lb - ub;
      if (d) d[j] = -d[j];
      spx_refresh_column_prices(lp, j);
    }
    spx_rowcopy_update_columns(lp, nflips, flips->ind, work.mark, clock);
    for (int k = 0; k < nflips; ++k) work.mark[flips->ind[k]] = 1;
  }
  auto unmark_flips = [&] {
    for (int k = 0; k < nflips; ++k) work.mark[flips->ind[k]] = 0;
  };

  if (r < 0) {
    // Bound flip of the entering variable: no position changes.
    if (q >= 0) {
      bool free_stays = st[q] == 3 && leavestat != 2;
      double from = qval;
      if (!free_stays) spx_rowcopy_negate_column(lp, q, clock);
      st[q] = leavestat;
      if (d && !free_stays) d[q] = -d[q];
      spx_refresh_column_prices(lp, q);
      // Basic values move by -(B^-1 a_q) times the change of q.
      double delta = value_at_status(lp, q, leavestat) - from;
      out.primalstep = delta;
      for (int k = 0; k < col->count; ++k) data.xb[col->ind[k]] -= delta * col->val[col->ind[k]];
    }
  } else if (q >= 0) {
    // Reduced costs and duals along the pivot row and rho.
    if (d) {
      for (int k = 0; k < pivrow->count; ++k) {
        int j = pivrow->ind[k];
        if (st[j] == 1) continue;
        const bool flipped = nflips > 0 && work.mark[j];
        d[j] += (flipped ? -1.0 : 1.0) * dualstep * pivrow->val[j];
      }
      d[q] = 1e37;
      d[p] = leavestat == 2 ? dualstep : -dualstep;
    }
    unmark_flips();
    if (data.y)
      for (int k = 0; k < rho->len; ++k) data.y[rho->ind[k]] += dualstep * rho->val[k];
    // Header.
    st[p] = leavestat;
    st[q] = 1;
    s->basishead[r] = q;
    double lb, ub;
    spx_var_bounds(lp, q, &lb, &ub);
    if (s->bcost) s->bcost[r] = cost_of(lp, data, q);
    if (s->blb) s->blb[r] = lb;
    if (s->bub) s->bub[r] = ub;
    // The leaving variable's cost is perturbed while a dual perturbation is
    // in force; its reduced cost takes the change.
    if (ds && ds->perturb && ds->perturb->active && d) spx_dual_perturb_cost(ds->perturb, env, lp, p);
    // Row copy.
    spx_rowcopy_remove_column(lp, q, clock);
    spx_rowcopy_add_column(lp, p, clock);
    spx_refresh_column_prices(lp, q);
    spx_refresh_column_prices(lp, p);
    // Factor.
    int rebuilt = 0;
    const int fst = update_factor(env, lp, r, p, q, pivot, data.xb, col, rho ? rho->len : 0, &rebuilt);
    if (fst) return fst;
    out.refactored = rebuilt;
    // Degenerate pivot: the entering reduced cost was (nearly) zero.
    double dtol = param_get_dblval(env, VNT_PARAM_EPOPT);
    if (ds && ds->perturb && ds->perturb->active) dtol = ds->perturb->magnitude;
    if (st[q] != 3 && std::fabs(dq) < dtol) {
      out.degenerate = 1;
      if (w) ++w->degenerate;
    }
    if (rebuilt) {
      // The factor was rebuilt: basic values from scratch (flips included).
      if (data.solve_on_rebuild) spx_solve_basic_values(lp, data.xb, clock);
      update_objective(lp, data);
      detclock_charge(clock, uint64_t(m) + 1);
      return 0;
    }
    // Basic values of the pivot.
    for (int k = 0; k < col->count; ++k) {
      int i = col->ind[k];
      data.xb[i] += pstep * col->val[i];
    }
    data.xb[r] = qnew;
  }

  // Flip correction: x_B += B^-1 (-A delta).
  unmark_flips();
  if (nflips > 0) correct_for_flips(lp, flips, fchange.data(), data.xb, work, clock);
  if (q >= 0) update_objective(lp, data);
  detclock_charge(clock, uint64_t(m) + 1);
  return 0;
}
