// The presolve road of VNTmipopt on MIP presolve's side (the hooks of
// mip/mip_road.h). The library installs them while it loads; test programs
// that link the static archive call the installer themselves.
#pragma once

// Installs the driver hooks (once).
void mippre_install_road_hooks();

#include <cstdint>

struct vntenv;
struct vntlp;

// The transfer of a search of the reduced problem red back to lp, the
// problem it was presolved from: the solutions red's incumbent store keeps
// beside its incumbent (last first), then the incumbent itself, each
// mapped back to lp's columns (and checked on lp when hidden 2087 is 1) and
// offered to lp's incumbent store and search pool, with slot, run,
// nodecount, nodenum and progress passed to the offer (the incumbent offers
// the number of the node that found it). Nothing when red's incumbent
// values are out of date. *accepted (may be null): 1 when lp's store took
// at least one. 0 or the first failing status.
int pre_uncrush_solution_pool(vntenv *env, vntlp *lp, vntlp *red, int32_t slot, int32_t run, int64_t nodecount,
                              int64_t nodenum, int64_t progress, int *accepted);
