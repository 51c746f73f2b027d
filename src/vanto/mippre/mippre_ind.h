// Indicator constraints in the MIP presolve driver: the internal set of a
// problem made from its general-constraint table, and the driver's steps
// around it (set-up, reductions, the finish and the transfer into the
// reduced problem).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct presolvestate;

// Builds the problem's internal indicator set from the indicator
// constraints of its general-constraint table (a problem the set cannot
// express gets none). row_marks (from a preceding bound tightening) may be
// null; it is not needed by the one-term form built here. 0 or 1001.
int mippre_prepare_indicators(vntenv *env, vntlp *lp, const int32_t *row_marks);
// Whether the presolve of lp works with an indicator set (the problem has
// one, or its table can be expressed by one).
bool mippre_ind_native(const vntlp *lp);
// Set-up: the working set of the record from the problem's set (made for
// the run and dropped again when the problem had none). 0 or a status.
int mippre_ind_setup(vntenv *env, vntlp *lp);
// Whether the record holds a working set.
bool mippre_ind_held(const vntlp *lp);
// Before the reduced problem is built: the fix pass, and the big-M rows
// turned into indicator constraints. 0, 1101 or a status.
int mippre_ind_finish(vntenv *env, vntlp *lp);
// The record's working set taken off the record (the finish of the LP
// presolve frees the record's extras), and, once the reduced problem
// exists, the transfer from the set taken off, which is freed then (also
// when there is no record or no reduced problem). 0 or a status.
void *mippre_ind_detach(vntlp *lp);
int mippre_ind_transfer(vntenv *env, vntlp *lp, void *set);
// Frees a set taken off the record.
void mippre_ind_free(void *set);
// Frees the record's working set (any time; nothing without one).
void mippre_ind_release(vntlp *lp);
