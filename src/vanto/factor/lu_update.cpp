// The factor after a basis change: the pivot check that screens a change
// before it is made, and the update that either absorbs the change into the
// factor or hands it to the optimizer in charge for a refactorization.
#include "factor/lu_update.h"

#include <algorithm>
#include <cmath>

#include "base/env.h"
#include "base/err.h"
#include "factor/lu_solve.h"

namespace {

constexpr double LU_PIVOT_MIN = 1e-13;
constexpr double LU_SPIKE_MAX = 1e8;

// Column j of the index space as a packed vector (a slack has one entry).
struct viewcol {
  packedvec v;
  int row;
  double coef;
};
inline void view_column(const lu_lpview *lp, int j, viewcol *out) {
  if (j < lp->ncols) {
    out->v.len = lp->cnt[j];
    out->v.ind = const_cast<int *>(lp->ind + lp->beg[j]);
    out->v.val = const_cast<double *>(lp->val + lp->beg[j]);
  } else {
    out->row = lp->slack_row[j - lp->ncols];
    out->coef = lp->slack_coef[j - lp->ncols];
    out->v = {1, &out->row, &out->coef};
  }
}
inline int column_count(const lu_lpview *lp, int j) {
  if (j < 0) return 0;
  return j < lp->ncols ? lp->cnt[j] : 1;
}

template <class V> double max_abs(const lu_packed<V> &s) {
  double b = 0.0;
  for (int i = 0; i < s.count; ++i) b = std::max(b, lu_mag(s.value[i]));
  return b;
}

// The plain refactorization: the driver on the basis of ctx; a repaired
// singular basis lets the owner reload what depends on the basis.
int plain_refactor(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx) {
  double u = 0.01;
  double *mk = ctx->markowitz ? ctx->markowitz : &u;
  int st = lu_factor_basis(env, lp, ctx->basis, mk, 1, nullptr, ctx->singular_tol);
  if (st == LU_STATUS_REPAIRED) {
    if (ctx->after_repair) ctx->after_repair(env, ctx->owner);
    st = 0;
  }
  return st;
}

inline int run_or_plain(int (*fn)(vntenv *, void *), vntenv *env, lu_lpview *lp, lu_update_ctx *ctx) {
  return fn ? fn(env, ctx->owner) : plain_refactor(env, lp, ctx);
}

// Refactorization after a declined update: the QP simplex, else the dual,
// else the primal optimizer (a routine that is absent means the plain path).
int refactor_declined(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx) {
  if (ctx->qp_state) return run_or_plain(ctx->qp_refactor, env, lp, ctx);
  if (ctx->pricing.dual_state) return run_or_plain(ctx->dual_refactor, env, lp, ctx);
  return run_or_plain(ctx->primal_refactor, env, lp, ctx);
}

// Refactorization chosen by the timing rule: by the method of the solution.
int refactor_timing(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx) {
  const bool simplex = ctx->method == LU_ALG_PRIMAL || ctx->method == LU_ALG_DUAL;
  if (ctx->qp_problem) return simplex ? run_or_plain(ctx->qp_refactor, env, lp, ctx) : plain_refactor(env, lp, ctx);
  if (ctx->method == LU_ALG_DUAL) return run_or_plain(ctx->dual_refactor, env, lp, ctx);
  if (ctx->method == LU_ALG_PRIMAL) return run_or_plain(ctx->primal_refactor, env, lp, ctx);
  return plain_refactor(env, lp, ctx);
}

// The measured timing rule. The work on the tick clock since the
// factorization began, divided by the iterations since, is the cost per
// iteration of refactorizing now; it falls while the factorization's cost
// spreads over more iterations and rises once the solves, slowed by the
// growing update file, cost more than the average. The rule refactorizes
// when the mean work of the last LU_TICK_WINDOW iterations exceeds that
// average: the rise is seen over a window, not from one iteration's work,
// which varies with the pivot row and the bound flips.
template <class V, class P> bool tick_rule(lufactor<V, P> *F, const detclock *clock) {
  const uint64_t now = clock->count;
  const int k = F->updates + 1;  // iterations since the factorization
  uint64_t &slot = F->tick_ring[k % LU_TICK_WINDOW];
  const uint64_t then = slot;  // the count LU_TICK_WINDOW iterations ago
  slot = now;
  if (k <= LU_TICK_WINDOW || now < then || then < F->tick_base) return false;
  const double average = double(now - F->tick_base) / double(k);
  const double recent = double(now - then) / double(LU_TICK_WINDOW);
  return recent > average;
}

}  // namespace

int lu_timing_weight(const lu_pricing_records *r, double lu_per_row) {
  if (r->primal_state) return (!r->partial && !r->full && !r->devex && r->psenorms) ? 10 : 20;
  // On a sparse LP with a sparse factor the values and prices recomputed after each
  // factorization cost more than the solves of many iterations: there the
  // dual refactorizes later (30, measured; 12 refactorized ken-13 every 350
  // iterations, with a third of the solve in the work of the
  // factorizations).
  if (r->dual_state)
    return (!r->dualfullnorms && r->dsenorms && r->dse_mode == 0)
               ? (r->sparse_lp && lu_per_row <= LU_SPARSE_PER_ROW ? 30 : 12)
               : 20;
  return 20;
}

template <class V, class P> int lu_update_factor_t(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx) {
  // Every road may end in a refactorization, which reads parameters and
  // prints: the update needs an environment.
  if (!env) return VNTERR_NO_ENVIRONMENT;
  auto *F = static_cast<lufactor<V, P> *>(lp->factor);
  // 1.
  const int extended = F->extended;
  detclock *clock = env_clock(env);
  const int c = ctx->leaving, m = F->m;
  const int E = F->step_row[F->col_step[c]];
  // 2./3. Spikes; a spike held from the check or a solve is used as it is.
  viewcol col;
  view_column(lp, ctx->entering, &col);
  lu_row_spike(F, c, clock);
  if (F->col_spike.count == 0) lu_column_spike(F, &col.v, clock);
  // 4.
  F->net_fill += double(F->row_spike.count) - double(F->ucol_end[c] - F->ucol_start[c]) -
                 double(F->row_end[E] - F->row_start[E]) + double(F->col_spike.count);
  // 5. Timing rule.
  bool by_time = false;
  if (F->etas.autorefactor == 1) {
    const double h = lu_timing_weight(&ctx->pricing, m > 0 ? double(F->lu_nnz) / double(m) : 0.0);
    // A factor of an empty basis has no nonzeros to scale by.
    const double scale = F->basis_nnz != 0 ? double(F->basis_nnz_now) * double(F->lu_nnz) / double(F->basis_nnz) : 0.0;
    const double W = 2.0 * m + scale;
    const double Pc = 0.1 * double(ctx->nonfixed_nnz);
    F->basis_nnz_now += P(column_count(lp, ctx->entering));
    F->basis_nnz_now -= P(column_count(lp, ctx->leaving_var));
    const double C = (h * (W + Pc) + F->fill_sum) / double(F->updates + 1);
    const double old = F->avg_update_cost;
    F->avg_update_cost = C;
    // The model alone can refactorize too early: on a factor whose nucleus
    // fills (qap12) the elimination costs far more than the factor's
    // entries say. Where the factor's work is measured, the measured rule
    // must agree as well.
    const bool measured = F->tick_valid && !detclock_is_dummy(clock);
    const bool measured_rise = measured && tick_rule(F, clock);
    by_time = C > old && F->updates > 60 && (!measured || measured_rise);
    if (!by_time) F->fill_sum += F->net_fill;
  }
  int st;
  if (by_time) {
    // 8.
    st = refactor_timing(env, lp, ctx);
  } else {
    // 6./7.
    const int r = lu_replace_column(clock, F, c, &lp->ufile_hint, &lp->rowfile_growth, ctx->alpha);
    lp->eta_entry_hint = int64_t(F->etas.entrycap);
    if (r == 0) {
      if (ctx->pricing.dual_state && ctx->after_update) ctx->after_update(env, ctx->owner);
      st = 0;
    } else {
      st = refactor_declined(env, lp, ctx);
    }
  }
  // 10. The record may have been replaced by a refactorization.
  detclock_charge(clock, 1);
  if (lp->factor && lp->factor->extended == extended)
    lu_visit(lp->factor, [](auto *f) {
      f->spike_pos = -1;
      f->row_spike.count = 0;
      f->col_spike.count = 0;
    });
  return st;
}

template <class V, class P>
void lu_check_update_pivot_t(lu_lpview *lp, int c, int q, int release, int *status, detclock *clock, double p) {
  auto *F = static_cast<lufactor<V, P> *>(lp->factor);
  // 1.
  const bool row_empty = F->row_spike.count == 0, col_empty = F->col_spike.count == 0;
  // 2./3.
  lu_row_spike(F, c, clock);
  bool reject = !(p > LU_PIVOT_MIN) || max_abs(F->row_spike) / p > LU_SPIKE_MAX;
  // 4.
  if (!reject) {
    if (col_empty) {
      viewcol col;
      view_column(lp, q, &col);
      lu_column_spike(F, &col.v, clock);
    }
    reject = max_abs(F->col_spike) > LU_SPIKE_MAX;
  }
  // 5./6.
  if (reject) *status = LU_PIVOT_REJECTED;
  if (*status != 0) lu_eta_mark_rejected(&F->etas);
  if (*status != 0 || release != 0) {
    if (row_empty) F->row_spike.count = 0;
    if (col_empty) F->col_spike.count = 0;
  }
}

int lu_update_factor(vntenv *env, lu_lpview *lp, lu_update_ctx *ctx) {
  return lu_visit(lp->factor, [&](auto *f) {
    using F = std::remove_pointer_t<decltype(f)>;
    return lu_update_factor_t<typename F::value_type, typename F::pos_type>(env, lp, ctx);
  });
}

void lu_check_update_pivot(lu_lpview *lp, int c, int q, int release, int *status, detclock *clock, double p) {
  lu_visit(lp->factor, [&](auto *f) {
    using F = std::remove_pointer_t<decltype(f)>;
    lu_check_update_pivot_t<typename F::value_type, typename F::pos_type>(lp, c, q, release, status, clock, p);
  });
}

#define LU_UPDATE_INST(V, P)                                                     \
  template int lu_update_factor_t<V, P>(vntenv *, lu_lpview *, lu_update_ctx *); \
  template void lu_check_update_pivot_t<V, P>(lu_lpview *, int, int, int, int *, detclock *, double);
LU_FOR_EACH_VARIANT(LU_UPDATE_INST)
