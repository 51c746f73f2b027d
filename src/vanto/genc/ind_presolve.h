// Indicator constraints in MIP presolve: the internal set made from the
// general-constraint table, the reductions on the presolve's working set,
// big-M rows turned into indicator constraints, and the transfer of the
// surviving constraints into the reduced problem (partly as big-M rows).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct indicatorset;
struct presolvestate;

// Whether the problem's general constraints can be handled by the internal
// set: a table holding indicator constraints only, each of type 1 with an
// indicator column and a linear part of exactly one nonzero term, and no
// semi-continuous or semi-integer columns.
bool ind_native_eligible(const vntlp *lp);
// Builds the internal set of an eligible problem from its table (the term
// a x (sense) r becomes x (sense') r / a, the sense mirrored for a < 0) into
// lp->lpdata->indicators, replacing an earlier set. 0 or 1001.
int ind_prepare_set(vntenv *env, vntlp *lp);

// Copies the problem's set into the presolve record: constraints marked done
// become removed ones, both indexes are built over the record's column
// capacity, indicator columns of kept constraints become binaries with
// bounds clamped into [0, 1], and the lock bits are set. 0 or 1001.
int ind_presolve_setup(vntenv *env, vntlp *lp, presolvestate *ps);
// Frees the record's working set (the record frees only its own block).
void ind_presolve_release(presolvestate *ps);

// One reduction pass over the working set (fixings, redundancy, violation,
// always-active constraints as bounds), then the fix pass and the lock
// bits. 0, 1101 ("Infeasible indicator constraint"), or a service status.
int ind_presolve_reduce(vntenv *env, vntlp *lp);
// The fix pass alone (repeated until it fixes nothing). 0, 1101, a status.
int ind_presolve_fix_pass(vntenv *env, presolvestate *ps);
// Rows of sense 'L' or 'G' that one binary column with a large coefficient
// makes redundant at one of its values become indicator constraints on a
// new continuous column "NI%lld" (BIGM_INDICATORS below 5e74).
// 0, 1001, 9016 or a service status.
int ind_presolve_from_bigm_rows(vntenv *env, vntlp *lp, presolvestate *ps);
// Moves the surviving constraints into the reduced problem red: pairs on
// one column and one indicator become one row, cheap ones become big-M rows
// (some kept as indicator constraints too), the rest go to red's set.
// colmap and rowmap map the record's columns and rows to red's (negative:
// removed). 0, 1001 or a row-addition status.
int ind_transfer_to_reduced(vntenv *env, vntlp *lp, vntlp *red, const int32_t *colmap, const int32_t *rowmap);
