// Indicator aggregation and the disjunctive rows of indicator columns with
// several implications (see mippre_preind.h).
#include "mippre/mippre_preind.h"

#include "genc/ind_set.h"
#include "problem/prob_lp.h"

void mippre_aggregate_indicators(vntenv *, vntlp *) {}

int mippre_ind_disjunctive_rows(vntenv *, vntlp *) { return 0; }
