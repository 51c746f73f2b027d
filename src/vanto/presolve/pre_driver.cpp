// The LP presolve driver: one or two attempts, each building a presolve
// record, running the opening steps, outer iterations of cycles of passes
// with the aggregator between them, the end-of-reduction steps and the
// finish; the outcome becomes one status code. Also the progress check
// between passes, the pass and cycle ends with their budget, and the
// pending lists' set-up and release.
#include <array>
#include <cstring>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"
#include "problem/prob.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"

namespace {

int empty_rows(vntenv *env, presolvestate *ps) { return pre_empty_rows(env, ps->problem); }
// Dual bounds are derived for linear problems only.
bool linear(const presolvestate *ps) { return !ps->q_beg && !ps->q_diag && ps->nqconstr == 0; }
int dual_bounds(vntenv *env, presolvestate *ps) { return linear(ps) ? pre_dual_bound_reductions(env, ps) : 0; }
int implied_free_singletons(vntenv *env, presolvestate *ps) {
  return pre_implied_free_singletons(env, ps, 0, ps->lb, ps->ub);
}

// Which reductions a step needs.
enum { NEEDS_PRIMAL = 1, NEEDS_DUAL = 2, NEEDS_BOTH = 3 };

struct pre_step {
  int needs;  // NEEDS_* bits, all required
  int (*run)(vntenv *env, presolvestate *ps);
};

// The reductions of one pass, in order.
constexpr std::array<pre_step, 6> pass_steps{{
    {NEEDS_BOTH, pre_free_column_singletons},
    {NEEDS_PRIMAL, pre_singleton_rows},
    {NEEDS_DUAL, pre_dual_fixing},
    {NEEDS_PRIMAL, implied_free_singletons},
    {NEEDS_PRIMAL, pre_forcing_rows},
    {NEEDS_PRIMAL, empty_rows},
}};
// The searches run once per cycle after its passes, in order.
constexpr std::array<pre_step, 4> cycle_steps{{
    {NEEDS_DUAL, pre_duplicate_columns},
    {NEEDS_PRIMAL, pre_parallel_rows},
    {NEEDS_PRIMAL, pre_row_bound_tightening},
    {NEEDS_DUAL, dual_bounds},
}};

// State of one call of the driver.
struct driver_run {
  vntenv *env;
  vntlp *lp;
  int method;
  int primal, dual;  // reductions allowed
  int pass_limit;    // limit on cycles over the whole call
  int agg_limit;
  int cycles = 0;      // cycles run (across attempts)
  int aggs = 0;        // aggregator applications
  uint64_t tally = 0;  // ticks of the loop structure
  double start_time;
  uint64_t start_ticks;
  double last_time;
  uint64_t last_ticks;
  const pre_cone_stages *stages = nullptr;

  int allowed(int needs) const { return (!(needs & NEEDS_PRIMAL) || primal) && (!(needs & NEEDS_DUAL) || dual); }

  template <size_t N> int run_steps(const std::array<pre_step, N> &steps, presolvestate *ps) {
    for (const pre_step &s : steps)
      if (allowed(s.needs) && !(stages && !stages->free_column_singletons && s.run == pre_free_column_singletons))
        if (int st = s.run(env, ps)) return st;
    return 0;
  }
  int progress() { return pre_check_progress(env, lp, &last_time, &last_ticks); }
};

// Passes of one cycle until a pass removes nothing. 0, PRE_BUDGET_SPENT or
// a status.
int run_passes(driver_run &r, presolvestate *ps) {
  uint64_t passes = 0;
  int st = 0;
  for (;;) {
    ++passes;
    if ((st = r.progress()) != 0) break;
    const int32_t rows0 = ps->rows_removed, cols0 = ps->cols_removed;
    if ((st = r.run_steps(pass_steps, ps)) != 0) break;
    if ((st = pre_end_pass(r.env, ps)) != 0) break;
    if (ps->rows_removed == rows0 && ps->cols_removed == cols0) break;
  }
  r.tally += passes;
  return st;
}

// Outer iterations of cycles and the aggregator (steps up to the end of the
// reductions). 0, PRE_BUDGET_SPENT or a status.
int run_reductions(driver_run &r, presolvestate *ps) {
  const int lists_on = ps->pending_state != PRE_LISTS_OFF;
  uint64_t outer = 0;
  for (;;) {
    ++outer;
    const int64_t subs0 = ps->substitutions;
    const int32_t rows0 = ps->rows_removed, cols0 = ps->cols_removed, cone0 = ps->mip_counter_c;
    uint64_t repeated = 0;
    while (r.cycles < r.pass_limit) {
      if (lists_on && ps->pending_state != PRE_LISTS_OFF) ps->pending_state = PRE_LISTS_PASS;
      if (int st = run_passes(r, ps)) return st;
      if (ps->pending_state != PRE_LISTS_OFF) ps->pending_state = PRE_LISTS_CYCLE;
      const int32_t crow = ps->rows_removed, ccol = ps->cols_removed, ccone = ps->mip_counter_c;
      if (int st = r.run_steps(cycle_steps, ps)) return st;
      ++r.cycles;
      if (int st = pre_end_cycle(r.env, ps)) return st;
      const bool changed = ps->rows_removed != crow || ps->cols_removed != ccol || ps->mip_counter_c != ccone;
      if (!changed || r.cycles >= r.pass_limit) break;
      ++repeated;
    }
    r.tally += repeated + 1;
    if (int st = r.progress()) return st;
    const bool changed = ps->rows_removed != rows0 || ps->cols_removed != cols0 || ps->mip_counter_c != cone0;
    if (r.primal && r.aggs < r.agg_limit && (r.aggs == 0 || changed)) {
      if (int st = pre_aggregate(r.env, r.lp, r.start_time, r.start_ticks, r.method == 4)) return st;
      if (ps->substitutions > subs0) {
        if (int st = pre_end_aggregation(r.env, ps)) return st;
        if (int st = pre_fixed_columns_pass(r.env, ps)) return st;
        if (int st = empty_rows(r.env, ps)) return st;
      }
      ++r.aggs;
    }
    if (ps->substitutions <= subs0) break;
  }
  r.tally += outer + 1;
  return 0;
}

// One attempt on a fresh record (steps from the set-up to the finish).
int run_attempt(driver_run &r, int *retry) {
  vntenv *env = r.env;
  if (int st = pre_create_presolve(env, r.lp, r.method, 0)) return st;
  presolvestate *ps = r.lp->presolve;
  if (r.stages && r.stages->setup)
    if (int st = r.stages->setup(env, r.lp, ps)) return st;
  ps->cone_stages = ps->cone_mode && r.stages && r.stages->cone_member ? r.stages : nullptr;
  r.agg_limit = ps->preind == 0 ? 0 : (ps->aggind < 0 ? 1 : ps->aggind);
  if (r.stages && !r.stages->aggregate_by_default && ps->aggind < 0) r.agg_limit = 0;
  if (ps->preind == 0)
    r.pass_limit = 1;
  else if (ps->prepass < 0)
    r.pass_limit = PRE_NO_LIMIT;
  else if (ps->dual_mode == -1)
    r.pass_limit = ps->prepass;
  else
    r.pass_limit = ps->prepass > 0 ? ps->prepass : 1;
  if (ps->dual_mode == 0 && (ps->reduce != 3 || ps->prelinear == 0)) ps->dual_mode = -1;
  int st = 0;
  if (*retry == 0) {
    pre_compute_row_activities(ps, env_clock(env));
  } else {
    ps->pass_limit = *retry;
    if (r.primal) {
      // Dependent equality rows at the start: asked for, or by default on
      // problems of unit equalities only.
      const int dep = ps->depind;
      if (dep == 1 || dep == 3 || (dep == -1 && prob_test_unit_equalities(r.lp)))
        if ((st = pre_dependent_rows(env, ps, 1)) != 0) return st;
    }
    pre_compute_row_activities(ps, env_clock(env));
    if ((st = pre_fixed_columns_pass(env, ps)) != 0) return st;
    if (r.primal && (st = empty_rows(env, ps)) != 0) return st;
    // A reduced presolve still merges duplicate columns once.
    if (ps->preind == 0 && r.dual && (st = pre_duplicate_columns(env, ps)) != 0) return st;
    if ((st = pre_alloc_pending_lists(env, ps)) != 0) return st;
    if (ps->pending_state != PRE_LISTS_OFF) r.tally += 4 * (uint64_t(ps->ncols) + uint64_t(ps->nrows)) + 2;
    st = run_reductions(r, ps);
    if (st != 0 && st != PRE_BUDGET_SPENT) return st;
    if (st == 0) {
      pre_free_pending_lists(ps);
      if (env->gen->PRESOLVE_MESSAGES) {
        if (r.aggs == 1)
          msg_print(env->resch, "Tried aggregator 1 time.\n");
        else
          msg_print(env->resch, "Tried aggregator %d times.\n", r.aggs);
      }
      if (r.primal && (ps->depind == 2 || ps->depind == 3) && (st = pre_dependent_rows(env, ps, 0)) != 0) return st;
      if (r.primal && r.pass_limit != 0 && r.cycles == r.pass_limit && (st = empty_rows(env, ps)) != 0) return st;
    }
    pre_free_pending_lists(ps);
  }
  // Dual formulation and the bounds on the row duals.
  if (ps->dual_mode == 0) {
    int32_t active_rows = 0;
    for (int32_t i = 0; i < ps->nrows && active_rows == 0; ++i) active_rows += ps->row_len[i] >= 0;
    if (active_rows > 0 && r.lp->lpdata->ncols > 0) {
      if ((st = pre_choose_dual_formulation(env, ps)) != 0) return st;
    } else {
      ps->dual_mode = -1;
    }
  }
  if (ps->dual_mode != -1 && (st = pre_dual_formulation_bounds(env, ps)) != 0) return st;
  if ((st = r.progress()) != 0) return st;
  // Bound strengthening: asked for, or by default for the dual simplex on
  // problems with many columns; not for a dual formulation.
  const int bs = ps->bndstrenind;
  const bool reductions = !(r.stages && r.stages->rewrite_only);
  if (reductions && linear(ps) && r.primal && ps->dual_mode == -1 &&
      (bs == 1 || (bs == -1 && r.method == 2 && r.lp->lpdata->ncols > 10000))) {
    pre_compute_row_activities(ps, env_clock(env));
    const double margin = 1e4 * env->gen->EPRHS * (r.method == 4 ? 100 : 1);
    if ((st = pre_strengthen_bounds(env, ps, margin)) != 0) return st;
  }
  pre_compute_row_activities(ps, env_clock(env));
  const bool lin = linear(ps);
  if ((st = r.stages && r.stages->finish ? r.stages->finish(env, r.lp, ps)
                                         : pre_finish_reduced_problem(env, r.lp, ps)) != 0)
    return st;
  // The reduced problem's bounds without those its rows imply.
  presolvestate *rec = r.lp->presolve;
  if (reductions && lin && r.primal && rec && rec->reduced)
    return pre_relax_implied_bounds(rec->reduced, env_clock(env));
  return 0;
}

}  // namespace

int pre_check_progress(vntenv *env, vntlp *lp, double *last_time, uint64_t *last_ticks) {
  if (!lp || !lp->presolve) return 0;
  const presolvestate *ps = lp->presolve;
  if (env->gen->PRESOLVE_MESSAGES) {
    const uint64_t ticks = env_clock(env)->count;
    const double now = util_time(env);
    if (ticks > *last_ticks + 10000000 && now > *last_time + 5.0) {
      if (ps->substitutions != 0)
        msg_print(env->resch, "Aggregator has done %lld substitutions...\n", static_cast<long long>(ps->substitutions));
      else
        msg_print(env->resch, "Presolve has eliminated %lld rows and %lld columns...\n",
                  static_cast<long long>(ps->rows_removed), static_cast<long long>(ps->cols_removed));
      if (ps->mip && ps->substitutions == 0 && ps->bound_changes > 0)
        msg_print(env->resch, "Presolve has improved bounds %lld times...\n",
                  static_cast<long long>(ps->bound_changes));
      *last_time = now;
      *last_ticks = ticks;
    }
  }
  const int st = cb_call_lp(env, lp, VNT_CALLBACK_PRESOLVE);
  return pre_limit_status_code(st);
}

int pre_close_run(vntenv *env, vntlp *lp, int st, bool dual) {
  if (st) pre_free_presolve(env, lp);
  int code = pre_status_to_code(st);
  // "Infeasible or unbounded" is narrowed to infeasible when no dual
  // reduction ran: primal reductions keep every feasible point, so their
  // contradiction proves infeasibility. Dual reductions alone prove only
  // that no optimum exists, never unboundedness: an infeasible model with a
  // column free to improve the objective without end gives them the same
  // proof, so their outcome stays "infeasible or unbounded".
  if (code == PRE_INFEASIBLE_OR_UNBOUNDED && !dual) code = PRE_INFEASIBLE;
  return code;
}

int pre_presolve_lp(vntenv *env, vntlp *lp, int method) { return pre_presolve_lp_staged(env, lp, method, nullptr); }

int pre_presolve_lp_staged(vntenv *env, vntlp *lp, int method, const pre_cone_stages *stages) {
  driver_run r{};
  r.env = env;
  r.stages = stages;
  r.lp = lp;
  r.method = method;
  r.start_time = r.last_time = util_time(env);
  r.start_ticks = r.last_ticks = env_clock(env)->count;
  r.primal = env->gen->REDUCE == 1 || env->gen->REDUCE == 3;
  r.dual = env->gen->REDUCE == 2 || env->gen->REDUCE == 3;
  cb_profile_event(env, PROF_PRESOLVE_START);
  // An attempt limited to 0 passes runs no reduction at all.
  const bool rewrite_only = stages && stages->rewrite_only;
  int retry = rewrite_only ? 0 : PRE_NO_LIMIT;
  int st;
  for (;;) {
    st = run_attempt(r, &retry);
    // One retry after a proof of infeasibility when a reference point is
    // asked for: it stops at the last pass or cycle end the first attempt
    // completed.
    if (env->gen->PRESOLVE_DEBUG >= 1 && st == PRE_INFEASIBLE_OR_UNBOUNDED && lp->presolve && retry == PRE_NO_LIMIT) {
      retry = lp->presolve->passes_done;
      pre_free_presolve(env, lp);
      continue;
    }
    break;
  }
  const int code = pre_close_run(env, lp, st, r.dual);
  cb_profile_event(env, PROF_PRESOLVE_END);
  env_charge(env, r.tally);
  return code;
}

// ---- pass and cycle ends ----

namespace {

// One generation of pending lists: columns or rows of the pass or the cycle.
struct list_view {
  int32_t *list;
  unsigned char *flags;
  int32_t *snapshot;
  int32_t *live;
};

list_view pass_cols(presolvestate *ps) {
  return {ps->pass_col_list, ps->pass_col_flags, &ps->pass_col_snapshot, &ps->pass_col_live};
}
list_view pass_rows(presolvestate *ps) {
  return {ps->pass_row_list, ps->pass_row_flags, &ps->pass_row_snapshot, &ps->pass_row_live};
}
list_view cycle_cols(presolvestate *ps) {
  return {ps->cycle_col_list, ps->cycle_col_flags, &ps->cycle_col_snapshot, &ps->cycle_col_live};
}
list_view cycle_rows(presolvestate *ps) {
  return {ps->cycle_row_list, ps->cycle_row_flags, &ps->cycle_row_snapshot, &ps->cycle_row_live};
}

// Largest violation by the reference point of the marked, active columns
// and rows of a list pair (flag `mark` means marked).
double reference_violation(const presolvestate *ps, list_view cols, list_view rows, int mark) {
  double worst = 0.0;
  const double *x = ps->ref_x;
  for (int k = 0; k < *cols.live; ++k) {
    int32_t j = cols.list[k];
    if (cols.flags[j] != mark || ps->col_len[j] < 0) continue;
    if (ps->lb[j] - x[j] > worst) worst = ps->lb[j] - x[j];
    if (x[j] - ps->ub[j] > worst) worst = x[j] - ps->ub[j];
  }
  for (int k = 0; k < *rows.live; ++k) {
    int32_t i = rows.list[k];
    if (rows.flags[i] != mark || ps->row_len[i] < 0) continue;
    double u = -ps->rhs[i];
    for (int64_t p = ps->row_beg[i]; p < ps->row_end[i]; ++p)
      if (ps->col_len[ps->col_ind[p]] >= 1) u += ps->row_val[p] * x[ps->col_ind[p]];
    const char s = ps->sense[i];
    if (s != 'G' && u > worst) worst = u;
    if (s != 'L' && -u > worst) worst = -u;
  }
  return worst;
}

// Reference check and pass budget shared by both ends.
int end_common(vntenv *env, presolvestate *ps, list_view cols, list_view rows, int mark) {
  if (ps->ref_x && reference_violation(ps, cols, rows, mark) > env->gen->EPRHS) return PRE_INFEASIBLE_OR_UNBOUNDED;
  if (++ps->passes_done >= ps->pass_limit) {
    pre_free_pending_lists(ps);
    return PRE_BUDGET_SPENT;
  }
  return 0;
}

// Pass end of one kind (columns or rows): keeps the marked, active entries
// of the pass list and appends the kept ones to the cycle list.
void turn_pass(list_view pass, list_view cycle, const int32_t *len, int total) {
  int kept = 0;
  const bool cycle_full = *cycle.live >= total;
  int cycle_live = *cycle.live;
  for (int k = 0; k < *pass.live; ++k) {
    int32_t v = pass.list[k];
    if (pass.flags[v] == 2 && len[v] >= 0) {
      pass.list[kept++] = v;
      pass.flags[v] = 1;
      if (!cycle_full) {
        if (cycle.flags[v] < 2) cycle.list[cycle_live++] = v;
        cycle.flags[v] = 2;
      }
    } else {
      pass.flags[v] = 0;
    }
  }
  *pass.snapshot = *pass.live = kept;
  if (cycle_live != *cycle.live) *cycle.snapshot = *cycle.live = cycle_live;
}

// Cycle end of one kind: the entries marked during the cycle start both
// generations afresh.
void turn_cycle(list_view pass, list_view cycle, const int32_t *len) {
  int kept = 0;
  // Every listed entry leaves the pass list first.
  for (int k = 0; k < *pass.live; ++k) pass.flags[pass.list[k]] = 0;
  for (int k = 0; k < *cycle.live; ++k) {
    int32_t v = cycle.list[k];
    if (cycle.flags[v] == 3 && len[v] >= 0) {
      pass.flags[v] = 1;
      cycle.flags[v] = 2;
      pass.list[kept] = v;
      cycle.list[kept] = v;
      ++kept;
    } else {
      pass.flags[v] = 0;
      if (cycle.flags[v] != 0) cycle.flags[v] = 1;
    }
  }
  *pass.snapshot = *pass.live = *cycle.snapshot = *cycle.live = kept;
}

}  // namespace

int pre_end_pass(vntenv *env, presolvestate *ps) {
  if (ps->pending_state == PRE_LISTS_OFF) return 0;
  if (int st = end_common(env, ps, pass_cols(ps), pass_rows(ps), 2)) return st;
  turn_pass(pass_cols(ps), cycle_cols(ps), ps->col_len, ps->ncols);
  turn_pass(pass_rows(ps), cycle_rows(ps), ps->row_len, ps->nrows);
  return 0;
}

int pre_end_cycle(vntenv *env, presolvestate *ps) {
  if (ps->pending_state == PRE_LISTS_OFF) return 0;
  if (int st = end_common(env, ps, cycle_cols(ps), cycle_rows(ps), 3)) return st;
  turn_cycle(pass_cols(ps), cycle_cols(ps), ps->col_len);
  turn_cycle(pass_rows(ps), cycle_rows(ps), ps->row_len);
  return 0;
}

namespace {

// After the aggregator: the entries marked since the last cycle (cycle
// flag 2 or more) and still active start both generations afresh, in index
// order.
void rebuild_lists(list_view pass, list_view cycle, const int32_t *len, int32_t total) {
  int32_t kept = 0;
  for (int32_t v = 0; v < total; ++v) {
    if (cycle.flags[v] >= 2 && len[v] >= 0) {
      pass.flags[v] = 1;
      cycle.flags[v] = 2;
      pass.list[kept] = cycle.list[kept] = v;
      ++kept;
    } else {
      pass.flags[v] = cycle.flags[v] = 0;
    }
  }
  *pass.snapshot = *pass.live = *cycle.snapshot = *cycle.live = kept;
}

}  // namespace

int pre_end_aggregation(vntenv *env, presolvestate *ps) {
  (void)env;
  if (ps->pending_state == PRE_LISTS_OFF) return 0;
  if (++ps->passes_done >= ps->pass_limit) {
    pre_free_pending_lists(ps);
    return PRE_BUDGET_SPENT;
  }
  rebuild_lists(pass_cols(ps), cycle_cols(ps), ps->col_len, ps->ncols);
  rebuild_lists(pass_rows(ps), cycle_rows(ps), ps->row_len, ps->nrows);
  return 0;
}
