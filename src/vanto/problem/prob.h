// The problem object: construction, empty named problems, range columns and
// the slack list, capacity growth, problem type, cleanup, cloning and
// destruction.
#pragma once
#include <cstdint>

#include "problem/prob_lp.h"

struct detclock;
struct vntenv;

constexpr double PROB_INFBOUND = 1e20;

// Builds a problem that takes over the caller's arrays (each pointer passed
// by address is nulled once taken over). rngval, the name arrays and ctype
// may be null. Returns null with *status on failure; a failure before the
// LP data record exists (null name, capacity below 1, no memory for the
// header or the data record) takes nothing over.
vntlp *prob_construct(vntenv *env, int *status, char **name, int ncols, int nrows, int objsen, double **obj,
                      double **rhs, char **sense, int64_t **matbeg, int32_t **matcnt, int32_t **matind, double **matval,
                      double **lb, double **ub, double **rngval, char ***colname, char **colnamestore, char ***rowname,
                      char **rownamestore, int colspace, int rowspace, int64_t nzspace, int64_t colnamestoresize,
                      int64_t rownamestoresize, char **ctype);
// An empty problem named `name` (UTF-8), without API checks.
vntlp *prob_create_named(vntenv *env, int *status, const char *name);
// Rebuilds the range columns, ncolsext, the bound clamps and matend.
// 0, 1009, 9023 or 1001 (matend freed on failure).
int prob_build_range_columns(vntlp *lp, detclock *clock);
// Rebuilds slackrow/slackcoef, ncolsslack and ncolsused. 0, 1009 or 1001.
int prob_build_slack_list(vntlp *lp, detclock *clock);
// Grows the capacities in place (never shrinks); every array the problem
// holds follows, name pointers are rebased. All new arrays are allocated
// before any old one is released, so a failure (1001) changes nothing.
// 9021 for a capacity below 1.
int prob_grow_capacity(vntenv *env, vntlp *lp, int rowspace, int colspace, int64_t nzspace, int64_t colnamestoresize,
                       int64_t rownamestoresize);
nodeqcprec *prob_create_nodeqcp(vntenv *env, int *status);

// Problem type from the problem's parts (never a fixed or node type).
void prob_update_type(vntlp *lp);
// Computes lpdata->uniteq once; returns it.
int prob_test_unit_equalities(vntlp *lp);
// Keeps the entries with |v| >= eps of a sparse vector, in order.
void prob_drop_small(int32_t *count, double *values, int32_t *indices, double eps, detclock *clock);
// Active factors nulled, stored factors freed, scalemode -1.
void prob_drop_scale_factors(vntlp *lp);
int prob_has_scale_factors(const vntlp *lp);
// Makes a non-fixed problem an LP: column types, MIP parts, quadratic
// objective and constraints dropped. Cannot fail.
void prob_make_lp(vntenv *env, vntlp *lp);
// Puts the model of `from`, a problem built apart (a file read into a
// problem of its own), in place of lp's model, by steps that cannot fail:
// lp's model and every record derived from it go as when its whole data are
// replaced (prob_make_lp, then CHANGE_REPLACED), and from's data with their
// stores, its quadratic parts, MIP record, start, solution record, type and
// status move over. lp keeps what is its own rather than its model's: the
// working tolerances its runs settled, the file multipliers, its crush
// records; its count of changes goes on. Default names number on from the
// new model's names.
// `from` is left holding lp's old data, to be freed by the caller.
void prob_take_model(vntenv *env, vntlp *lp, vntlp *from);

// Destruction and cloning.
void prob_destroy(vntenv *env, vntlp **lpp, int freeheader);
void prob_free(vntenv *env, vntlp **lpp);
vntlp *prob_clone(vntenv *env, vntlp *lp, int *status);
void prob_free_fixed_lp(vntenv *env, vntlp *lp);
void prob_free_companion(vntenv *env, vntlp *lp);
void prob_free_nodeqcp(vntenv *env, nodeqcprec **rec);
void prob_free_solver_records(vntenv *env, vntlp *lp);
void prob_free_iis(vntlp *lp);
void prob_free_protected(vntlp *lp);
void prob_clear_status(vntlp *lp);
