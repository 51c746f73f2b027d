// Presolve steps whose full forms are not built yet: each does nothing and
// lets presolve go on (no reduction is made), and unpresolve reports that
// it cannot map a solution back, so the caller solves the user's problem.
#include "pre.h"

void pre_compute_row_activities(presolvestate *, detclock *) {}
int pre_fixed_and_empty_columns(vntenv *, presolvestate *) { return 0; }
int pre_empty_rows(vntenv *, vntlp *) { return 0; }
int pre_fix_column(vntenv *, presolvestate *, int, int) { return 0; }
void pre_mark_modified(presolvestate *, int, int, int, detclock *) {}
int pre_unpresolve(vntenv *, vntlp *, int) { return 1115; }
int pre_aggregate(vntenv *, vntlp *, double, uint64_t, int) { return 0; }
int pre_alloc_pending_lists(vntenv *, presolvestate *) { return 0; }
void pre_free_pending_lists(presolvestate *ps) { ps->pending_state = PRE_LISTS_OFF; }
