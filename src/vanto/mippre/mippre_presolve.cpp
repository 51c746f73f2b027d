// The MIP presolve driver: builds the presolve record of a MIP, runs
// aggregator rounds of passes of inner rounds of LP and MIP reductions until
// they stop making progress, the closing reductions, and lets the LP
// presolve build the reduced problem, which then gets its MIP data. A proof
// of infeasibility can rerun the presolve once up to the round before it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/env.h"
#include "base/env_callback.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "genc/ind_presolve.h"
#include "mip/mip_data.h"
#include "mip/mip_sos.h"
#include "mippre/mippre_aggregation.h"
#include "mippre/mippre_clique.h"
#include "mippre/mippre_coefred.h"
#include "mippre/mippre_ind.h"
#include "mippre/mippre_presolve.h"
#include "presolve/pre.h"
#include "presolve/pre_outcome.h"
#include "presolve/pre_parallel.h"
#include "presolve/pre_reductions.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "problem/prob_query.h"
#include "qcp/qcp_cone.h"
#include "qp/qp_factor.h"
#include "symm/symm_patterns.h"
#include "vanto/vanto.h"

namespace {

// Semi-continuous columns and general constraints: columns whose bounds
// are not plain bounds.
bool has_special_columns(const vntlp *lp) {
  const lpdata *d = lp->lpdata;
  if (d->gconstrs) return !mippre_ind_native(lp);
  if (!d->ctype) return false;
  for (int32_t j = 0; j < d->ncols; ++j)
    if (d->ctype[j] == 'S' || d->ctype[j] == 'N') return true;
  return false;
}
bool has_indicators(const vntlp *lp) { return lp->lpdata->indicators != nullptr || mippre_ind_native(lp); }

// The counters whose movement tells whether a round or pass changed
// anything.
struct snapshot {
  int32_t rows, cols, changes;
  int64_t coefs, bounds;
  static snapshot of(const presolvestate *ps) {
    return {ps->rows_removed, ps->cols_removed, ps->mip_counter_a + ps->mip_counter_b + ps->mip_counter_c,
            ps->coefs_modified, ps->bound_changes};
  }
  bool structure_same(const snapshot &o) const { return rows == o.rows && cols == o.cols && changes == o.changes; }
  bool all_same(const snapshot &o) const { return structure_same(o) && coefs == o.coefs && bounds == o.bounds; }
};

struct driver {
  vntenv *env;
  vntlp *lp;
  int mode;
  // The efforts every run of the driver starts from.
  mippre_efforts start_efforts{};
  bool primal = false, dual = false;
  // The record holds indicator constraints: reductions that argue from
  // optimality or substitute columns away do not see them and stay off.
  bool ind = false;
  bool is_miqp = false, is_miqcp = false, linear_only = true;
  // Binary diagonal terms of Q become costs (QPMAKEPSDIND with dual
  // reductions allowed).
  bool make_psd = false;
  int32_t round_budget = PRE_NO_LIMIT;
  int32_t pass_limit = 0, pass_count = 0;
  int32_t agg_limit = 0, agg_count = 0;
  bool singleton_step = false;
  // Counters when the aggregator step last ran.
  int64_t agg_subs = -1, agg_bounds = 0;
  int32_t agg_rows = 0, agg_cols = 0, agg_changes = 0;
  double last_time = 0;
  uint64_t last_ticks = 0;
  mippre_efforts efforts{};
  uint64_t loop_work = 0;

  presolvestate *ps() const { return lp->presolve; }
  detclock *clock() const { return env_clock(env); }
  int progress() { return pre_check_progress(env, lp, &last_time, &last_ticks); }

  // Runs the record check after a step when the debug checks are on.
  // (line: the caller's, through the builtin both compilers evaluate at the
  // call site).
  int checked(int st, int line = __builtin_LINE()) {
    if (st || !env->presolvechecks || !ps()) return st;
    std::string why;
    if (!mippre_check_record(ps(), &why)) {
      why += " (after the step of line " + std::to_string(line) + ")";
      std::snprintf(env->stats.presolvecheck, sizeof env->stats.presolvecheck, "%s", why.c_str());
      return VNTERR_NO_MEMORY;
    }
    return 0;
  }
  // Round ends of the three stages; the round count is kept also while
  // the pending lists are off so that a rerun can stop at the same round.
  int round_end(int (*end)(vntenv *, presolvestate *)) {
    presolvestate *p = ps();
    if (p->pending_state != PRE_LISTS_OFF) return end(env, p);
    if (++p->passes_done >= p->pass_limit) return PRE_BUDGET_SPENT;
    return 0;
  }
  void recount() {
    pre_compute_row_activities(ps(), clock());
    mippre_count_integer_entries(ps(), clock());
  }
  int dual_bounds() { return pre_dual_bound_reductions(env, ps()); }
  int ind_reduce();
  int fixed_and_empty() { return checked(pre_fixed_and_empty_columns(env, ps())); }
  // The fixed and empty columns, and with a quadratic objective first the
  // columns whose only objective terms are their cost and own diagonal,
  // fixed at their minimiser.
  int fixed_columns() { return checked(pre_fixed_columns_pass(env, ps())); }
  void binary_diagonals() {
    if (make_psd) mippre_binary_diagonal_to_linear(ps(), clock());
  }
  int empty_rows() { return checked(pre_empty_rows(env, lp)); }

  int setup();
  int inner_rounds();
  int pass_rest(int64_t pass_index, bool stalled, int64_t *last_probe);
  int outer_rounds();
  int aggregator_step(bool *changed);
  int closing();
  int run_once();
};

// Step 3: the record with its MIP data and the opening reductions.
// PRE_BUDGET_SPENT means: no reductions, go to the finish.
int driver::setup() {
  efforts = start_efforts;
  if (int st = pre_create_presolve(env, lp, -1, mode)) return st;
  presolvestate *p = ps();
  // The quadratic constraints, and a quadratic objective beside them,
  // become cones over new columns and rows before the MIP data is loaded,
  // so that the types and integer counts are sized for them. The objective's
  // Q then lives in its epigraph cone alone (the record of a problem with
  // quadratic constraints holds no Q), and the reduced problem's objective
  // is linear. The record is a MIP record from the start: the cone build
  // keeps no per-copy member lists for it.
  if (is_miqcp && VNTgetnumqconstrs(env, lp) > 0) {
    p->mip = 1;
    if (int st = checked(qcp_setup_cones(env, lp, p))) return st;
  }
  if (int st = mippre_load_mip_data(env, lp, p)) return st;
  if (int st = mippre_ind_setup(env, lp)) return st;
  ind = mippre_ind_held(lp);
  if (p->preind == 0) {
    pass_limit = agg_limit = 0;
  } else {
    agg_limit = p->aggind == -1 ? PRE_NO_LIMIT : p->aggind;
    pass_limit = p->prepass < 0 ? PRE_NO_LIMIT : p->prepass;
  }
  primal = p->reduce == 1 || p->reduce == 3;
  dual = p->reduce >= 2;
  make_psd = is_miqp && env->qp->QPMAKEPSDIND != 0 && p->reduce > 1;
  singleton_step = linear_only && !p->sos && !has_special_columns(lp) && !has_indicators(lp) && primal && dual &&
                   p->mip_singleton_step != 0;
  // Semi-continuous columns, indicators and general constraints have no
  // rules of their own yet; the LP reductions would read their bounds as
  // plain bounds. Such a problem gets its record without reductions.
  if (mode == 2 || round_budget == 0 || has_special_columns(lp) || (has_indicators(lp) && !ind)) {
    recount();
    return PRE_BUDGET_SPENT;
  }
  p->pass_limit = round_budget;
  if (primal && (p->depind == 1 || p->depind == 3))
    if (int st = checked(pre_dependent_rows(env, p, 1))) return st;
  recount();
  binary_diagonals();
  if (int st = fixed_columns()) return st;
  if (primal)
    if (int st = empty_rows()) return st;
  return pre_alloc_pending_lists(env, p);
}

// Step 6: rounds of cheap reductions until a round changes nothing, or
// only coefficients and bounds 51 times in a row.
int driver::inner_rounds() {
  presolvestate *p = ps();
  if (p->pending_state != PRE_LISTS_OFF) p->pending_state = PRE_LISTS_PASS;
  int idle = 0;
  uint64_t rounds = 0;
  int st = 0;
  for (;;) {
    ++rounds;
    const snapshot before = snapshot::of(p);
    if ((st = progress()) != 0) break;
    if (primal) {
      if (dual && !ind && (st = checked(pre_free_column_singletons(env, p))) != 0) break;
      if ((st = checked(pre_singleton_rows(env, p))) != 0) break;
      if (dual && !ind && (st = checked(pre_dual_fixing(env, p))) != 0) break;
      if (!ind && (st = checked(pre_singleton_columns(env, p))) != 0) break;
      if (p->bndstrenind != 0 && (st = checked(mippre_bound_strengthening(env, lp, &last_time, &last_ticks))) != 0)
        break;
      if (p->coeredind != 0) {
        mippre_tighten_row_coefficients(p, clock());
        if ((st = checked(0)) != 0) break;
      }
      if ((st = checked(pre_forcing_rows(env, p))) != 0) break;
      if (ind && (st = checked(ind_reduce())) != 0) break;
    } else if (dual && !ind && (st = checked(pre_dual_fixing(env, p))) != 0) {
      break;
    }
    mippre_retype_binaries(p, clock());
    if (primal && (st = empty_rows()) != 0) break;
    if ((st = round_end(pre_end_pass)) != 0) break;
    const snapshot after = snapshot::of(p);
    if (!after.structure_same(before)) {
      idle = 0;
      continue;
    }
    if (after.all_same(before)) break;
    if (++idle > 50) break;
  }
  loop_work += rounds + 1;
  if (p->pending_state != PRE_LISTS_OFF) p->pending_state = PRE_LISTS_CYCLE;
  return st;
}

// Step 7: the more expensive reductions of a pass.
int driver::pass_rest(int64_t pass_index, bool stalled, int64_t *last_probe) {
  presolvestate *p = ps();
  if (int st = progress()) return st;
  const bool expensive = pass_index == 0 || stalled;
  binary_diagonals();
  if (primal) {
    if (int st = checked(mippre_integer_rows(env, lp))) return st;
    if (dual && !ind)
      if (int st = checked(mippre_singleton_knapsack_fill(env, lp))) return st;
    if (p->coeredind != 0) {
      mippre_tighten_coefficients(p, clock());
      if (int st = checked(0)) return st;
      if (p->coeredind >= 3)
        if (int st = checked(mippre_reduce_coefficients_lp(env, p))) return st;
    }
    if (dual && !ind)
      if (int st = checked(pre_duplicate_columns(env, p))) return st;
    if (int st = checked(pre_parallel_rows(env, p))) return st;
    if (p->sos && expensive)
      if (int st = checked(mippre_sos_presolve(env, lp, p))) return st;
    if (p->probe_binaries && expensive && efforts.probe < MIPPRE_EFFORT_LIMIT) {
      *last_probe = pass_index;
      ++efforts.probe_calls;
      if (int st = checked(mippre_probe_binaries(env, p, &efforts))) return st;
    }
    if (p->sparsify_rows != 0) {
      // Each of the two spends at most ten of its work budgets over the
      // whole run.
      if (efforts.sparsify < MIPPRE_EFFORT_LIMIT) {
        ++efforts.sparsify_calls;
        if (int st = checked(mippre_sparsify_equalities(env, p, &efforts.sparsify))) return st;
      }
      if (efforts.nested < MIPPRE_EFFORT_LIMIT) {
        ++efforts.nested_calls;
        if (int st = checked(mippre_nested_row_pairs(env, p, &efforts.nested))) return st;
      }
      if (p->sparsify_rows == 2)
        if (int st = checked(mippre_sparsify_with_fill(env, p))) return st;
    }
    if (!ind)
      if (int st = checked(mippre_implied_bounds_cover(env, p, agg_count == 0))) return st;
    if (linear_only && dual && !ind)
      if (int st = checked(dual_bounds())) return st;
  } else if (dual && !ind) {
    if (int st = checked(pre_duplicate_columns(env, p))) return st;
    if (linear_only)
      if (int st = checked(dual_bounds())) return st;
  }
  if (singleton_step) {
    int64_t count = -1;
    ++efforts.singleton_calls;
    if (int st = checked(mippre_singleton_column_duals(env, p, &count))) return st;
    if (count >= 0) recount();
    if (count <= 0) singleton_step = false;
  }
  ++pass_count;
  return round_end(pre_end_cycle);
}

// Step 9: the aggregator after something moved since it last ran.
int driver::aggregator_step(bool *changed) {
  *changed = false;
  presolvestate *p = ps();
  if (!primal || ind || p->aggind == 0 || agg_count >= agg_limit) return 0;
  const int32_t changes = p->mip_counter_a + p->mip_counter_b + p->mip_counter_c;
  if (!(p->substitutions > agg_subs || p->bound_changes > agg_bounds || p->rows_removed != agg_rows ||
        p->cols_removed != agg_cols || changes != agg_changes))
    return 0;
  agg_subs = p->substitutions;
  agg_bounds = p->bound_changes;
  agg_rows = p->rows_removed;
  agg_cols = p->cols_removed;
  agg_changes = changes;
  if (int st = checked(mippre_tie_to_binary(env, p))) return st;
  if (p->row_pairs != 0)
    if (int st = checked(mippre_row_pairs(env, p))) return st;
  {
    // The substitutions rewrite rows: their integer counts are recounted
    // before the record is checked.
    int st = pre_aggregate(env, lp, last_time, last_ticks, 0);
    if (!st) mippre_count_integer_entries(p, clock());
    if ((st = checked(st)) != 0) return st;
  }
  ++agg_count;
  if (int st = round_end(pre_end_aggregation)) return st;
  const int32_t now = p->mip_counter_a + p->mip_counter_b + p->mip_counter_c;
  *changed = p->substitutions != agg_subs || p->bound_changes != agg_bounds || p->rows_removed != agg_rows ||
             p->cols_removed != agg_cols || now != agg_changes;
  recount();
  if (int st = fixed_and_empty()) return st;
  return empty_rows();
}

// Steps 4-9: aggregator rounds of passes.
int driver::outer_rounds() {
  presolvestate *p = ps();
  uint64_t outer = 0;
  int st = 0;
  for (;;) {
    ++outer;
    const int64_t bounds0 = p->bound_changes;
    int64_t pass_index = 0, last_probe = -1;
    int stall = 0;
    uint64_t passes = 0;
    while (pass_count < pass_limit) {
      ++passes;
      const snapshot start = snapshot::of(p);
      if ((st = inner_rounds()) != 0) break;
      const snapshot second = snapshot::of(p);
      // Stalled: the inner rounds of this pass removed nothing, and changed
      // nothing else either or the passes have stalled before.
      const bool stalled = second.structure_same(start) && (second.all_same(start) || stall + 1 > 2);
      if ((st = pass_rest(pass_index, stalled, &last_probe)) != 0) break;
      const snapshot after = snapshot::of(p);
      if (after.all_same(second)) break;
      if (after.structure_same(second)) {
        if (++stall > 2) break;
      } else {
        stall = 0;
      }
      ++pass_index;
    }
    loop_work += passes + 1;
    if (st) break;
    if ((st = progress()) != 0) break;
    bool changed = false;
    if ((st = aggregator_step(&changed)) != 0) break;
    // Bound changes alone do not justify another round unless the
    // aggregator found something else too.
    if (!changed || int64_t(outer) >= MIPPRE_MAX_OUTER_ROUNDS) break;
    (void)bounds0;
  }
  loop_work += outer + 1;
  return st;
}

// Step 10: the closing reductions.
int driver::closing() {
  presolvestate *p = ps();
  pre_free_pending_lists(p);
  if (env->gen->PRESOLVE_MESSAGES) {
    if (agg_count == 1)
      msg_print(env->resch, "Tried aggregator 1 time.\n");
    else
      msg_print(env->resch, "Tried aggregator %d times.\n", agg_count);
  }
  if (primal) {
    if (p->clique_presolve)
      if (int st = checked(mippre_clique_presolve(env, p))) return st;
    if (p->dominant_binaries && !ind)
      if (int st = checked(mippre_dominant_binaries(env, p))) return st;
    if (dual && !ind && env->mip->DOMINANCE != 0)
      if (int st = checked(mippre_dominated_binaries(env, p))) return st;
    if (p->knapsack_coefs == 1)
      if (int st = checked(mippre_binary_knapsack_coefficients(env, p))) return st;
    if (p->hydraulic_lifting)
      if (int st = checked(mippre_hydraulic_lifting(env, p))) return st;
    if (p->depind > 1)
      if (int st = checked(pre_dependent_rows(env, p, 0))) return st;
    if (is_miqcp)
      if (const conestruct *cs = qcp_cones_of(p); cs && cs->ncones > 0)
        if (int st = checked(qcp_presolve_cones(env, p, p->lb, p->ub))) return st;
  }
  if (int st = fixed_columns()) return st;
  if (primal) {
    if (int st = checked(pre_forcing_rows(env, p))) return st;
    if (int st = empty_rows()) return st;
    if (dual && !ind) {
      mippre_final_implied_bounds(p, clock());
      if (int st = checked(0)) return st;
    }
  }
  mippre_snap_coefficients(p, clock());
  if (int st = checked(0)) return st;
  // Sets decided by fixed members are settled whatever the reductions
  // allowed: the reduced problem's sets can only drop members at 0.
  if (p->sos)
    if (int st = checked(mippre_sos_presolve(env, lp, p))) {
      // Without primal reductions a 1101 would read as unboundedness; this
      // one is a contradiction of the bounds and a set.
      return st == PRE_INFEASIBLE_OR_UNBOUNDED && !primal ? int(PRE_INFEASIBLE) : st;
    }
  if (int st = fixed_columns()) return st;
  if (primal) {
    if (int st = checked(pre_forcing_rows(env, p))) return st;
    if (int st = empty_rows()) return st;
  }
  return 0;
}

// The finish of lp's record: the reduced problem, given the column types,
// SOS sets (from sos, the record's SOS data the caller took off it: the
// finish frees the record's copy) and order of the record.
// The reduced problem of a MIQP is a MIQP also when presolve removed every
// quadratic term; that of a MIQCP gets the quadratic constraints.
int finish_linear_part(vntenv *env, vntlp *lp, const mippresos *sos) {
  int st = pre_finish_reduced_problem(env, lp, lp->presolve);
  presolvestate *p = lp->presolve;
  if (!st && p && p->reduced) st = mippre_copy_mip_data_to_reduced(env, lp, p->reduced, p->col_status, p->ctype, sos);
  return st;
}
int finish_with_mip_data(vntenv *env, vntlp *lp, const mippresos *sos, bool miqp, bool miqcp) {
  int st = 0;
  if (qcp_cones_of(lp->presolve)) {
    // The cones of the quadratic constraints go into the reduced problem
    // as quadratic constraints in cone form.
    st = qcp_finish_with_cones(
        env, lp, lp->presolve,
        [](vntenv *e, vntlp *l, void *c) { return finish_linear_part(e, l, static_cast<const mippresos *>(c)); },
        const_cast<mippresos *>(sos));
  } else {
    st = finish_linear_part(env, lp, sos);
    // The quadratic constraints of a start copy, which keeps every column,
    // are copied over the kept columns.
    if (!st && miqcp && lp->presolve) st = mippre_copy_qconstrs_to_reduced(env, lp);
  }
  presolvestate *p = lp->presolve;
  if (!st && miqp && p && p->reduced && !prob_is_qp(p->reduced)) {
    const int code = VNTchgprobtype(env, p->reduced, VNTPROB_MIQP);
    if (code) st = -code;
  }
  return st;
}

// Mode 2 with range columns: the record without reductions, and the basis
// of the problem carried into the reduced problem, each range column
// taking its row's status.
int start_copy(driver &r) {
  vntenv *env = r.env;
  vntlp *lp = r.lp;
  const int64_t saved1043 = env->gen->PRESOLVE_MESSAGES;
  env->gen->PRESOLVE_MESSAGES = 0;
  int st = pre_create_presolve(env, lp, -1, 2);
  if (!st) st = mippre_load_mip_data(env, lp, lp->presolve);
  if (!st) {
    mippre_count_integer_entries(lp->presolve, r.clock());
    // The copy is a MIP like the problem: its types and sets go along.
    mippresos *sos = static_cast<mippresos *>(lp->presolve->sos);
    lp->presolve->sos = nullptr;
    st = finish_with_mip_data(env, lp, sos, r.is_miqp, r.is_miqcp);
    mem_free(&sos);
  }
  const lpdata *d = lp->lpdata;
  presolvestate *ps = lp->presolve;
  if (!st && ps && ps->reduced && env->gen->ADVIND != 0 && prob_has_basis(lp)) {
    const int32_t n = d->ncols, m = d->nrows, next = d->ncolsext;
    int *cstat = static_cast<int *>(mem_alloc(sizeof(int) * size_t(next > 0 ? next : 1)));
    int *rstat = static_cast<int *>(mem_alloc(sizeof(int) * size_t(m > 0 ? m : 1)));
    if (!cstat || !rstat) {
      st = VNTERR_NO_MEMORY;
    } else if ((st = prob_get_base(env, lp, cstat, rstat)) == 0) {
      // The range column of a ranged row takes the row's status.
      for (int32_t j = n; j < next; ++j) {
        const int32_t row = d->matind[d->matbeg[j]];
        cstat[j] = rstat[row];
        rstat[row] = 0;
      }
      st = VNTcopystart(env, ps->reduced, cstat, rstat, nullptr, nullptr, nullptr, nullptr);
    }
    mem_free(&cstat);
    mem_free(&rstat);
    env_charge(env, 2 * uint64_t(n) + 2 * uint64_t(m) + 5 * uint64_t(next - n) + 3);
  }
  env->gen->PRESOLVE_MESSAGES = saved1043;
  return st;
}

// One run from the set-up to the finish (steps 3-11).
int driver::run_once() {
  int st = setup();
  if (st == 0) {
    st = outer_rounds();
    if (st == 0) st = closing();
  }
  if (st != 0 && st != PRE_BUDGET_SPENT) return st;
  if (int s = progress()) return s;
  presolvestate *p = ps();
  // The SOS record is freed by the finish; the reduced problem's sets are
  // made from it afterwards.
  mippresos *sos = static_cast<mippresos *>(p->sos);
  p->sos = nullptr;
  st = mippre_ind_finish(env, lp);
  // The indicator set likewise: the reduced problem's set is made from it.
  void *indset = mippre_ind_detach(lp);
  if (!st) st = finish_with_mip_data(env, lp, sos, is_miqp, is_miqcp);
  p = ps();
  if (!st && p) st = pre_finish_patterns(env, lp, p, symm_find_patterns);
  if (st)
    mippre_ind_free(indset);
  else
    st = mippre_ind_transfer(env, lp, indset);
  mem_free(&sos);
  return st;
}

int driver::ind_reduce() { return ind ? ind_presolve_reduce(env, lp) : 0; }

}  // namespace

void mippre_set_debug_checks(vntenv *env, bool on) { env->presolvechecks = on ? 1 : 0; }
const char *mippre_check_failure(const vntenv *env) { return env->stats.presolvecheck; }

int mippre_presolve(vntenv *env, vntlp *lp, int mode) {
  mippre_efforts spent;
  return mippre_presolve(env, lp, mode, mippre_efforts{}, &spent);
}

int mippre_presolve(vntenv *env, vntlp *lp, int mode, const mippre_efforts &start, mippre_efforts *spent) {
  driver r{env, lp, mode, start};
  const lpdata *d = lp->lpdata;
  r.is_miqp = prob_is_qp(lp) != 0;
  r.is_miqcp = prob_is_qcp(lp) != 0;
  r.linear_only = !r.is_miqp && !r.is_miqcp;
  cb_profile_event(env, PROF_PRESOLVE_START);
  r.last_time = util_time(env);
  r.last_ticks = env_clock(env)->count;
  int st;
  if (mode == 2 && d->ncolsext > d->ncols && !has_indicators(lp) && !has_special_columns(lp)) {
    st = start_copy(r);
  } else {
    if (mode == 0 && (d->ncolsext > d->ncols || has_indicators(lp) || has_special_columns(lp))) r.mode = 1;
    for (;;) {
      st = r.run_once();
      mippre_ind_release(lp);
      // One rerun after a proof of infeasibility, stopping at the last
      // round the first run completed.
      if (env->gen->PRESOLVE_DEBUG > 0 && st == PRE_INFEASIBLE_OR_UNBOUNDED && lp->presolve &&
          r.round_budget == PRE_NO_LIMIT) {
        r.round_budget = lp->presolve->passes_done;
        pre_free_presolve(env, lp);
        continue;
      }
      break;
    }
  }
  *spent = r.efforts;
  if (r.is_miqp && lp->qp) qp_free_qfactor(&lp->qp->qfac, env_clock(env));
  const int code = pre_close_run(env, lp, st, r.dual);
  cb_profile_event(env, PROF_PRESOLVE_END);
  env_charge(env, r.loop_work);
  return code;
}
