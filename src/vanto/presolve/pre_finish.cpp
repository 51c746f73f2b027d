// The end of a presolve run: whether anything was reduced, the summary
// lines, the recount of removed rows and columns, and then the reduced
// problem, a record without one (every row and column eliminated) or the
// record freed (nothing reduced).
#include "base/env.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "presolve/pre.h"
#include "problem/prob_lp.h"
#include "problem/prob_predicates.h"
#include "vanto/vanto.h"

namespace {

// Kind word of the summary lines.
const char *kind_word(const presolvestate *ps, const vntlp *lp) {
  // The quadratic objective is tested before prob_is_qcp, so a problem with both is named QP or
  // MIQP.
  const bool q = ps->q_beg || ps->q_diag;
  if (ps->mip) return q ? "MIQP" : prob_is_qcp(lp) ? "MIQCP" : "MIP";
  return q ? "QP" : prob_is_qcp(lp) ? "QCP" : "LP";
}

// True when pre_finish_reduced_problem has to keep the record. Bound changes count only for a MIP.
// A chosen dual counts even with no row or column removed, because the problem handed on still
// differs, but not for a MIP or a quadratic objective. When prob_is_qcp holds the answer is true
// whatever the counters say, so such a problem never reaches the branch that frees the record.
bool counts_as_reduced(const presolvestate *ps, const vntlp *lp) {
  return ps->rows_removed > 0 || ps->rows_added > 0 || ps->cols_removed > 0 || ps->cols_added > 0 ||
         ps->coefs_modified > 0 || ps->mip_counter_a > 0 || ps->mip_counter_b > 0 || ps->mip_counter_c > 0 ||
         ps->other_reductions > 0 || ps->substitutions > 0 || (ps->bound_changes != 0 && ps->mip) ||
         (ps->dual_mode == 1 && !ps->mip && !ps->q_beg && !ps->q_diag) || prob_is_qcp(lp) || ps->q_separated;
}

void print_summary(vntenv *env, const presolvestate *ps, const char *word) {
  vntchannel *ch = env->resch;
  const long long rr = ps->rows_removed, cr = ps->cols_removed, ra = ps->rows_added, ca = ps->cols_added;
  if (ps->preind) {
    if (rr || cr) msg_print(ch, "%s Presolve eliminated %lld rows and %lld columns.\n", word, rr, cr);
    if (ra || ca) msg_print(ch, "%s Presolve added %lld rows and %lld columns.\n", word, ra, ca);
    // Coefficient changes are reported for a MIP only, though counts_as_reduced accepts them for
    // every kind.
    if (ps->mip && ps->coefs_modified)
      msg_print(ch, "%s Presolve modified %lld coefficients.\n", word, static_cast<long long>(ps->coefs_modified));
  } else {
    if (rr || cr) msg_print(ch, "Reduced presolve eliminated %lld rows and %lld columns.\n", rr, cr);
    if (ra || ca) msg_print(ch, "Reduced presolve added %lld rows and %lld columns.\n", ra, ca);
  }
  if (ps->aggind && ps->substitutions)
    msg_print(ch, "Aggregator did %lld substitutions.\n", static_cast<long long>(ps->substitutions));
}

}  // namespace

// Returns 0 for all three outcomes, otherwise the status of the failed build. After the "No ...
// reductions" exit the record has been freed, so the caller must not use ps again.
int pre_finish_reduced_problem(vntenv *env, vntlp *lp, presolvestate *ps) {
  const bool msgs = env->gen->PRESOLVE_MESSAGES != 0;
  // The flag is false only for dual_mode -1, the value pre_choose_dual_formulation leaves when it
  // keeps the primal. The lengths and bounds read below have to survive this call.
  pre_free_work_arrays(ps, ps->dual_mode != -1);
  const char *word = kind_word(ps, lp);
  const bool reduced = counts_as_reduced(ps, lp);
  if (!reduced) {
    if (ps->tightened && ps->bndstrenind != 1) {
      // Strengthened bounds that turned few infinite bounds finite are dropped.
      int64_t c = 0;
      for (int j = 0; j < ps->orig_cols; ++j) {
        if (ps->orig_lb[j] <= -PRE_INF && ps->lb[j] > -PRE_INF) ++c;
        if (ps->orig_ub[j] >= PRE_INF && ps->ub[j] < PRE_INF) ++c;
      }
      // Each column can add two to c. With 50 columns, 4 new finite bounds are dropped (50 > 40)
      // and 5 are kept (50 > 50 fails). The next test reads the pointer again and relies on
      // mem_free having cleared it.
      if (ps->orig_cols > 10 * c) mem_free(&ps->tightened);
      env_charge(env, 2 * uint64_t(ps->orig_cols) + 1);
    }
    if (!ps->tightened && ps->mip_mode == 0 && ps->symmetry <= 0) {
      if (msgs && (ps->preind || ps->aggind)) msg_print(env->resch, "No %s presolve or aggregator reductions.\n", word);
      pre_free_presolve(env, lp);
      return 0;
    }
  }
  // Has to run before the recount, which overwrites two of the counters printed here.
  if (msgs) print_summary(env, ps, word);
  // Recount from the lengths (charged to no clock).
  int32_t rows = 0, cols = 0;
  for (int i = 0; i < ps->nrows; ++i)
    if (ps->row_len[i] < 0) ++rows;
  for (int j = 0; j < ps->ncols; ++j)
    if (ps->col_len[j] < 0) ++cols;
  ps->rows_removed = rows;
  ps->cols_removed = cols;
  // Both must be gone: a single column left without rows still gets a reduced problem. Length 0
  // does not count as removed, only a negative length.
  if (rows == ps->nrows && cols == ps->ncols) {
    if (msgs) msg_print(env->resch, "All rows and columns eliminated.\n");
    ps->reduced = nullptr;
  } else {
    if (int st = pre_build_reduced_problem(env, lp)) return st;
    if (msgs && reduced) {
      const lpdata *rd = ps->reduced->lpdata;
      int64_t nz = 0;
      for (int j = 0; j < rd->ncols; ++j) nz += rd->matcnt[j];
      msg_print(env->resch, "Reduced %s has %lld rows, %lld columns, and %lld nonzeros.\n", word,
                static_cast<long long>(rd->nrows), static_cast<long long>(rd->ncols), static_cast<long long>(nz));
    }
  }
  // A run that reduced nothing gets here only when strengthened bounds or a
  // MIP mode keep the record.
  pre_free_extras(ps);
  return 0;
}

// Runs the callback on the reduced problem, if there is one; a null ps, as after a freed record,
// is accepted and gives 0.
int pre_finish_patterns(vntenv *env, vntlp *lp, presolvestate *ps, pre_pattern_fn patterns) {
  vntlp *red = ps ? ps->reduced : nullptr;
  if (!patterns || !red || env->mip->SYMMETRY != 1 || ps->reduce != 3 || ps->dual_mode == 1) return 0;
  // Indicator constraints are counted on lp, while quadratic constraints and column types are
  // looked up on the reduced problem.
  if (VNTgetnumindconstrs(env, lp) > 0 || red->nodeqcp || !red->lpdata->ctype) return 0;
  int out = 0;
  if (int st = patterns(env, red, &out)) return st;
  // Only the result 2 prints the size line again. The counts are read after the callback, so they
  // show the problem as it left it.
  if (out == 2 && env->gen->PRESOLVE_MESSAGES) {
    const lpdata *rd = red->lpdata;
    int64_t nz = 0;
    for (int j = 0; j < rd->ncols; ++j) nz += rd->matcnt[j];
    msg_print(env->resch, "Reduced %s has %lld rows, %lld columns, and %lld nonzeros.\n", kind_word(ps, lp),
              static_cast<long long>(rd->nrows), static_cast<long long>(rd->ncols), static_cast<long long>(nz));
  }
  return 0;
}
