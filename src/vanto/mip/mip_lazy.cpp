// The hooks of lazy constraints and user cuts in the search.
#include "mip/mip_lazy.h"

#include <atomic>

namespace {
std::atomic<const miplazyhooks *> g_hooks{nullptr};
}  // namespace

void mip_install_lazy_hooks(const miplazyhooks *h) { g_hooks.store(h); }
const miplazyhooks *mip_lazy_hooks() { return g_hooks.load(); }

bool mip_lazy_point_ok(vntenv *env, const vntlp *lp, const double *x, bool enforced) {
  const miplazyhooks *h = mip_lazy_hooks();
  return !h || !h->satisfied || !lp || !x || h->satisfied(env, lp, x, enforced);
}
