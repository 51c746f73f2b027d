// The hook record of the search's cuts.
#include "mip/mip_cutloop.h"

namespace {
mipcutloophooks g_cutloop_hooks{};
}  // namespace

void mip_install_cutloop_hooks(const mipcutloophooks *h) { g_cutloop_hooks = h ? *h : mipcutloophooks{}; }

const mipcutloophooks *mip_cutloop_hooks() { return &g_cutloop_hooks; }
