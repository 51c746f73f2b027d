// Reductions of the MIP presolve that are not built yet: each reports no
// change, so the driver's order and conditions are already in place.
#include "mippre/mippre_standins.h"

int mippre_sparsify_with_fill(vntenv *, presolvestate *) { return 0; }
