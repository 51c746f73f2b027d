// Presolve steps whose full forms are not built yet: each does nothing and
// lets presolve go on (no reduction is made), and unpresolve reports that
// it cannot map a solution back, so the caller solves the user's problem.
#include "pre.h"

