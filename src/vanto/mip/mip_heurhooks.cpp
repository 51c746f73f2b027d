// The hook record of the primal heuristics.
#include "mip/mip_heurhooks.h"

namespace {
mipheurhooks g_heur_hooks{};
}  // namespace

void mip_install_heur_hooks(const mipheurhooks *h) { g_heur_hooks = h ? *h : mipheurhooks{}; }

const mipheurhooks *mip_heur_hooks() { return &g_heur_hooks; }
