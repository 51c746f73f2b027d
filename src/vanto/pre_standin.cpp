// Presolve steps whose full forms are not built yet: each does nothing and
// lets presolve go on (no reduction is made).
#include "pre.h"

int pre_aggregate(vntenv *, vntlp *, double, uint64_t, int) { return 0; }
