// Unpresolve: the solution (and basis) of the reduced problem mapped back
// to the user's problem by replaying the LP reduction stack from the newest
// record to the oldest.
#pragma once
#include <cstdint>

struct lpdata;
struct vntenv;
struct vntlp;

// Unpresolve kinds.
enum { PRE_UNPRESOLVE_BASIS = 0, PRE_UNPRESOLVE_VALUES = 1, PRE_UNPRESOLVE_MIP = 2, PRE_UNPRESOLVE_CONES = 3 };

// pre_unpresolve (declared in pre.h) is the entry: kind 0 builds the user's solution and basis and installs them as
// the start of the user's problem; kind 1 stores the solution values in the
// user's solution record. 1103 when the problem has no presolve record
// (nothing to map back), 1001 on memory, the status of a failed step.
// The user's statuses before the replay (arrays of the presolve's row and
// column counts): kind 0 from the reduced problem's basis through the maps
// (removed rows basic, removed columns undecided), other kinds undecided.
// 1001 or the negated status of reading the reduced basis (printed).
int pre_unpresolve_statuses(vntenv *env, vntlp *lp, int kind, int32_t *rstat, int32_t *cstat);
// The reduced solution mapped into the user's index space and the stack
// replayed into x, slack, pi, dj (arrays of the presolve's counts), the
// user's row form restored. pi and dj come back in the minimizing sense
// (multiplied by the objective sense) and 'G' slacks negated, as the
// solution record keeps them.
int pre_unpresolve_values(vntenv *env, vntlp *lp, int kind, int32_t *rstat, int32_t *cstat, double *x, double *slack,
                          double *pi, double *dj);
// The solution road of kinds 0 and 1 with prepared user status arrays (null
// for kind 1): values, objective, then stored (kind 1) or installed as the
// start of the user's problem (kind 0).
int pre_unpresolve_solution(vntenv *env, vntlp *lp, int kind, int32_t *rstat, int32_t *cstat);
// The replay of the LP reduction stack over arrays in the user's index
// space (columns including range columns): x required; rstat/cstat, slack,
// pi, dj may be null. extra is read only by the cone kinds.
int pre_unpresolve_lp(vntenv *env, vntlp *lp, int32_t *rstat, int32_t *cstat, double *x, double *slack, double *pi,
                      double *dj, int values_only, int dual_feasible, int split, const double *extra);
// The columns whose value the replay of record r writes (at most two) into
// cols: their count, or -1 for a kind the replay does not know. Kept
// beside the replay, which it describes.
struct reductionrec;
int pre_record_written_columns(const reductionrec *r, int32_t cols[2]);
// Reduced vectors into the user's index space through the maps: pi and dj
// multiplied by p; removed items 0. Row arrays are written only when pi_in
// is given, dj_out only when given.
void pre_map_reduced_vectors(const int32_t *colmap, const int32_t *rowmap, int32_t ncols, int32_t nrows, double *x_out,
                             double *pi_out, double p, double *slack_out, double *dj_out, const double *x_in,
                             const double *pi_in, const double *slack_in, const double *dj_in);
// The user's row conventions back: range-column statuses to their rows
// (values_only 0), 'G' slacks negated, removed range columns take their
// row's slack back.
void pre_restore_row_form(int values_only, const lpdata *d, int32_t *rstat, const int32_t *cstat, double *x,
                          double *slack, const int32_t *colmap, int32_t nrows);
// Under the dual formulation (the reduced problem is the dual of the
// presolved one): the user's statuses from the dual's column statuses rc and
// row statuses rr (removed rows basic, removed columns by their map codes);
// the dual's solution (x, pi, slack, dj of the dual) as the presolved
// primal's x, pi, slack, dj in the user's index space, pi and dj multiplied
// by the objective sense.
struct presolvestate;
void pre_dual_statuses(const presolvestate *rec, const int32_t *rc, const int32_t *rr, int32_t *rstat, int32_t *cstat);
void pre_map_dual_vectors(const presolvestate *rec, double *x, double *pi, double *slack, double *dj, const double *rx,
                          const double *rpi, const double *rslack, const double *rdj);
// The error line of code on the error channel (the unpresolve failures
// are printed where they happen and returned).
void pre_print_error_text(vntenv *env, int code);
