// The presolve road of VNTmipopt on MIP presolve's side (the hooks of
// mip/mip_road.h). The library installs them while it loads; test programs
// that link the static archive call the installer themselves.
#pragma once

// Installs the driver hooks (once).
void mippre_install_road_hooks();
