// The invalidation hub and its change-kind table.
#include "problem/prob_inval.h"

#include "base/env.h"
#include "problem/prob.h"
#include "problem/prob_hooks.h"
#include "problem/prob_lp.h"
#include "problem/prob_records.h"

namespace {

// The definition list is read twice. This first pass makes one action array per kind, ended by
// A_END; kinds that share another's actions produce nothing until the second pass.
#define PROB_KIND(k, name, ...) constexpr uint8_t k_kind_##name[] = {__VA_ARGS__, A_END};
#define PROB_KIND_AS(k, name, other)
#include "problem/prob_inval.def"
#undef PROB_KIND
#undef PROB_KIND_AS

struct kind_table {
  const uint8_t *acts[64];
};

constexpr kind_table make_table() {
  // Value initialisation leaves null in the slots of undefined kinds, which prob_invalidate and
  // prob_change_kind_known rely on. An alias points to the array of the kind it names.
  kind_table t{};
#define PROB_KIND(k, name, ...) t.acts[k] = k_kind_##name;
#define PROB_KIND_AS(k, name, other) t.acts[k] = k_kind_##other;
#include "problem/prob_inval.def"
#undef PROB_KIND
#undef PROB_KIND_AS
  return t;
}

constexpr kind_table k_table = make_table();

// The actions behind A_ALL. A_ALL itself must stay out of this list, because apply answers it by
// calling prob_free_derived, which walks the list and would recurse without end.
constexpr uint8_t k_all[] = {A_FIXED,    A_COMPANION, A_STATUS, A_PRIMAL,      A_DUAL,     A_WORK,    A_FACTOR,
                             A_SOLN,     A_ROWCOPY,   A_IIS,    A_CONFLICT,    A_PRESOLVE, A_BARRIER, A_MIPSTATE,
                             A_SYMMETRY, A_KKT,       A_SIFT,   A_MATRIX_EDIT, A_END};

void apply(vntenv *env, vntlp *lp, uint8_t a) {
  prob_hooks &h = prob_hooks_get();
  switch (a) {
    case A_FIXED: prob_free_fixed_lp(env, lp); break;
    case A_COMPANION: prob_free_companion(env, lp); break;
    case A_STATUS: lp->status = 0; break;
    case A_PRIMAL: prob_ext_free(env, lp, PEXT_primal); break;
    case A_DUAL: prob_ext_free(env, lp, PEXT_dual); break;
    case A_WORK: prob_free_work(lp); break;
    case A_FACTOR: prob_ext_free(env, lp, PEXT_factor); break;
    case A_SOLN: prob_free_soln(lp); break;
    case A_ROWCOPY: prob_ext_free(env, lp, PEXT_rowcopy); break;
    case A_IIS: prob_free_iis(lp); break;
    case A_CONFLICT: prob_ext_free(env, lp, PEXT_conflict); break;
    case A_PRESOLVE: prob_ext_free(env, lp, PEXT_presolve); break;
    case A_BARRIER: prob_ext_free(env, lp, PEXT_bar); break;
    case A_MIPSTATE:
      if (lp->mip) prob_ext_mark(h.mip_free_state, env, lp, 0);
      break;
    case A_SYMMETRY:
      if (lp->mip) prob_ext_mark(h.mip_free_symmetry, env, lp, 0);
      break;
    case A_KKT:
      if (lp->qp) prob_ext_mark(h.qp_free_kkt_problem, env, lp, 0);
      break;
    case A_SIFT: prob_ext_free(env, lp, PEXT_sift); break;
    case A_ALL: prob_free_derived(env, lp); break;
    case A_ROWCOPY_STALE:
      if (lp->rowcopy) prob_ext_mark(h.rowcopy_invalid, env, lp, 0);
      // Beyond what A_ROWCOPY_INVALID does, this also resets the marker of the node link, whether
      // or not a row copy exists.
      if (lp->nodelink) lp->nodelink->marker = -1;
      break;
    case A_ROWCOPY_INVALID:
      if (lp->rowcopy) prob_ext_mark(h.rowcopy_invalid, env, lp, 0);
      break;
    case A_BASIC_STALE: prob_soln_invalidate_basic_data(lp); break;
    case A_UNAVAILABLE: prob_soln_mark_unavailable(lp); break;
    case A_DUAL_STALE:
      if (lp->dual) prob_ext_mark(h.dual_stale, env, lp, 0);
      break;
    case A_DSE_STALE:
      if (lp->dual) prob_ext_mark(h.dse_stale, env, lp, 0);
      break;
    case A_FACTOR_DISCARD:
      if (lp->factor) prob_ext_mark(h.factor_discard, env, lp, 0);
      break;
    case A_WORK_INACTIVE: prob_work_clear_active(lp); break;
    case A_WORK_FLAG: prob_work_clear_fixshift(lp); break;
    case A_POOL1:
    case A_POOL2:
    case A_POOL3:
      // The level comes from the distance to A_POOL1, giving 1, 2 or 3, so the three codes must
      // remain consecutive and in this order.
      if (lp->pool) prob_ext_mark(h.pool_mark, env, lp, a - A_POOL1 + 1);
      break;
    case A_UNITEQ: prob_reset_uniteq(lp); break;
    case A_BASIS: prob_free_basis(lp); break;
    case A_PROTECTED: prob_free_protected(lp); break;
    case A_SCALING: prob_drop_scale_factors(lp); break;
    case A_POOLS:
      prob_ext_free(env, lp, PEXT_poolfilters);
      prob_ext_free(env, lp, PEXT_pool);
      break;
    case A_QFACTOR:
      if (lp->qp) prob_ext_mark(h.qp_drop_qfactor, env, lp, 0);
      break;
    case A_KKT_START:
      if (lp->qp && h.qp_kkt_child) {
        // The KKT problem is a problem object of its own, so its start is invalidated by a nested
        // call with its own change kind. The test against lp stops a problem from invalidating
        // itself again here.
        vntlp *child = h.qp_kkt_child(lp);
        if (child && child != lp && child->lpdata) prob_invalidate(env, child, CHANGE_START_USER);
      }
      break;
    case A_KKT_FLAG:
      if (lp->qp) prob_ext_mark(h.qp_mark_kkt_bounds_stale, env, lp, 0);
      break;
    case A_MATRIX_EDIT:
      // A running count rather than a flag: it goes up with each such action and is not reset
      // here.
      if (lp->lpdata) ++lp->lpdata->matrixedits;
      break;
    default: break;
  }
}

}  // namespace

void prob_free_derived(vntenv *env, vntlp *lp) {
  if (!lp) return;
  for (const uint8_t *a = k_all; *a != A_END; ++a) apply(env, lp, *a);
}

// Runs the actions in the order the table lists them. Kinds outside 1..63 or without a list are
// ignored and charge nothing; otherwise the charge is the number of actions plus one, so a kind
// with three actions costs 4.
void prob_invalidate(vntenv *env, vntlp *lp, prob_change kind) {
  if (!lp || kind < 1 || kind > 63 || !k_table.acts[kind]) return;
  uint64_t n = 0;
  for (const uint8_t *a = k_table.acts[kind]; *a != A_END; ++a, ++n) apply(env, lp, *a);
  env_charge(env, n + 1);
}

void prob_reset_uniteq(vntlp *lp) {
  if (lp && lp->lpdata) lp->lpdata->uniteq = -1;
}

// Uses the same bounds as prob_invalidate, so true means that a call with this kind finds a list,
// even if that list is empty.
bool prob_change_kind_known(prob_change kind) { return kind >= 1 && kind <= 63 && k_table.acts[kind] != nullptr; }
