// The probing hooks of the search.
#include "mip/mip_probehooks.h"

namespace {
mipprobehooks g_hooks{nullptr, nullptr};
}  // namespace

void mip_install_probe_hooks(const mipprobehooks *h) { g_hooks = *h; }

const mipprobehooks *mip_probe_hooks() { return &g_hooks; }
