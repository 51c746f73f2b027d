// Permutation detection: the coloured graph of a MIP (columns, rows and,
// when the coefficients differ, value vertices), the automorphism search
// on it, the chaining of involutions into structures of interchangeable
// column blocks, and the record those structures go into.
//
// Every generator and every structure is checked against the problem
// before it is used: a column permutation is accepted only when each row
// touched by a moved column maps onto a row with the same sense,
// right-hand side (and range) and coefficients, found by hashing the rows.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct symmdetectstats;
struct vntlp;
struct mipstate;

// Runs detection on lp when it qualifies (not a QP or QCP, no indicator or
// general constraints, at
// least 2 columns, 2 rows and 3 nonzeros). 0 (also when nothing is found
// or lp does not qualify; lp's MIP data holds a record whenever the search
// ran), 1001, or the MIP status of an abort (108, 132, 114).
int symm_detect_permutations(vntenv *env, vntlp *lp, mipstate *state);
// The driver's step before the root LP: detection (SYMMETRY -1, 3, 4, 5)
// when OPTIMALITY_REDUCTIONS is on, REDUCE is 3 and lp has no record yet.
int symm_driver_detect(vntenv *env, vntlp *lp, mipstate *state);
// The driver's detection on a snapshot, run on another thread beside the
// steps before it (the root structure): start takes the snapshot when the
// driver would detect permutations on lp now (not under SYMMETRY 5, which
// compares the state's bounds), null otherwise; run detects on the
// snapshot with a clock of its own, no abort test and no messages (it
// counts the progress lines it would print), reading of env only its
// settings and its clock of seconds; finish, in place of
// symm_driver_detect, takes what it found (its work charged to env's clock
// there, its lines printed) when the driver still detects and lp is as the
// snapshot saw it, and detects afresh otherwise, so that the result, the
// ticks and the log are those of the driver's step (a tick limit the work
// would reach also detects afresh, the test of the limit inside detection
// deciding). finish frees d and sets it to null.
struct symmdetection;
symmdetection *symm_detection_start(vntenv *env, vntlp *lp);
void symm_detection_run(symmdetection *d);
int symm_detection_finish(vntenv *env, vntlp *lp, mipstate *state, symmdetection **d);
void symm_detection_free(symmdetection **d);
// Orbit fixing under SYMMETRY 4 on lp's record. With the optimal root LP
// solution x (columns of lp's search LP) x chooses the blocks and the
// bounds go into the search LP too; with x null (a presolved problem,
// before its root LP) the blocks are fixed in their order and only the
// state's global bounds change. 0 or 1001; *changed the number of bounds
// changed.
int symm_driver_orbit_fix(vntenv *env, vntlp *lp, mipstate *state, const double *x, int64_t *changed);

// -1, 0, 1 by type letter, column count, lower bound, upper bound (bounds
// within 1e-13 are equal).
int symm_compare_columns(char t1, int32_t cnt1, char t2, int32_t cnt2, double lb1, double ub1, double lb2, double ub2);
// The text of the group-size line for a group of order exp(lngroup):
// "Found %lld symmetric permutations.\n" below 1e7, the mantissa form from
// there; empty when the group is trivial.
void symm_group_line(double lngroup, char *buf, int size);

// Exact check of a column permutation (perm over the structural columns)
// against lp's unscaled data: types, objective (1e-10) and every row.
bool symm_check_column_perm(vntenv *env, vntlp *lp, const std::vector<int32_t> &perm);

// A reusable exact check on one problem: true when exchanging the columns
// of blocks a and b position by position maps lp onto itself (types,
// objective within 1e-10 and every row touched).
struct symmchecker;
symmchecker *symm_checker_create(vntenv *env, vntlp *lp);
bool symm_checker_swap_ok(symmchecker *c, const int32_t *a, const int32_t *b, int32_t len);
void symm_checker_free(symmchecker **c);

// The figures of the last detection on env (symmdetectstats of
// base/env.h), for tests and the benchmark.
const symmdetectstats &symm_last_detect_stats(const vntenv *env);
