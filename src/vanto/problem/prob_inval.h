// The invalidation hub: when the data of a problem change, or an optimizer
// starts, ends or changes its working form, the derived records that the
// change makes wrong are freed or marked stale and the others stay.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Actions of the change kinds.
enum prob_inval_action : uint8_t {
  A_END = 0,
  A_FIXED,
  A_COMPANION,
  A_STATUS,
  A_PRIMAL,
  A_DUAL,
  A_WORK,
  A_FACTOR,
  A_SOLN,
  A_ROWCOPY,
  A_IIS,
  A_CONFLICT,
  A_PRESOLVE,
  A_BARRIER,
  A_MIPSTATE,
  A_SYMMETRY,
  A_KKT,
  A_SIFT,
  A_ALL,
  A_ROWCOPY_STALE,
  A_ROWCOPY_INVALID,
  A_BASIC_STALE,
  A_UNAVAILABLE,
  A_DUAL_STALE,
  A_DSE_STALE,
  A_FACTOR_DISCARD,
  A_WORK_INACTIVE,
  A_WORK_FLAG,
  A_POOL1,
  A_POOL2,
  A_POOL3,
  A_UNITEQ,
  A_BASIS,
  A_PROTECTED,
  A_SCALING,
  A_POOLS,
  A_QFACTOR,
  A_KKT_START,
  A_KKT_FLAG,
  A_MATRIX_EDIT,
};

// The change kinds, named by the rows of prob_inval.def. A kind is always
// passed by its name: prob_invalidate takes no plain integer.
enum prob_change : int {
#define PROB_KIND(k, name, ...) name = k,
#define PROB_KIND_AS(k, name, other) name = k,
#include "problem/prob_inval.def"
#undef PROB_KIND
#undef PROB_KIND_AS
};

// Applies the actions of change kind `kind` to a valid problem. env may be
// null. Values outside 1..63 or without actions do nothing.
void prob_invalidate(vntenv *env, vntlp *lp, prob_change kind);
// The action list `all`: every derived record except the basis, protected
// columns, scale factors and pools.
void prob_free_derived(vntenv *env, vntlp *lp);
// The unit-equality test is redone when next needed.
void prob_reset_uniteq(vntlp *lp);
// True when the kind has actions.
bool prob_change_kind_known(prob_change kind);
