// Hooks to the records of other subsystems.
#include "problem/prob_hooks.h"

#include "base/mem.h"
#include "problem/prob_predicates.h"

namespace {
// Zero-initialised, so hooks are null until a subsystem installs its own through the reference
// that prob_hooks_get returns.
prob_hooks g_hooks{};
}

prob_hooks &prob_hooks_get() { return g_hooks; }

void **prob_ext_slot(vntlp *lp, prob_ext_id id) {
  switch (id) {
// Each entry of the definition list becomes one case. A record held by lpdata has no slot while
// lpdata is null, hence the null result that prob_ext_free tests for.
#define PROB_EXT(id_, holder, field) \
  case PEXT_##id_:                   \
    return PROB_EXT_HOLDER_##holder(lp) ? reinterpret_cast<void **>(&PROB_EXT_HOLDER_##holder(lp)->field) : nullptr;
#define PROB_EXT_HOLDER_lp(lp) (lp)
#define PROB_EXT_HOLDER_lpd(lp) ((lp)->lpdata)
#include "problem/prob_hooks.def"
#undef PROB_EXT
    default: return nullptr;
  }
}

void prob_ext_free(vntenv *env, vntlp *lp, prob_ext_id id) {
  if (!lp) return;
  void **slot = prob_ext_slot(lp, id);
  if (!slot || !*slot) return;
  // A held record keeps its pointer too, so the change in progress can still reach it.
  if (g_hooks.ext_held[id] && g_hooks.ext_held[id](lp)) return;
  if (g_hooks.free_ext[id]) {
    g_hooks.free_ext[id](env, lp);
    *slot = nullptr;  // the problem no longer holds the record
  } else {
    mem_free(slot);
  }
}

int prob_keep_close(vntenv *env, vntlp *lp, int st) {
  if (lp && g_hooks.keep_close && prob_is_valid(lp) && lp->presolve) g_hooks.keep_close(env, lp, st != 0);
  return st;
}
