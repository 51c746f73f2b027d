// Quadratic constraints turned into second-order cones: the factor of a
// constraint's matrix, the working copies of the constraints (and of a
// quadratic objective) in less-or-equal form, their analysis into cone kinds
// with the counts of the columns, rows and entries the cones will add, and
// the rewriting of products over binary columns.
//
// A cone over member columns m and a head column h means
//   sum x_m^2 - x_h^2 <= -c   with x_h >= 0.
#pragma once
#include <cstdint>
#include <vector>

#include "qcp/qcp_store.h"

struct vntenv;
struct vntlp;
struct detclock;

// ---- factor of a constraint's matrix ----

// Factors the quadratic part of qc (restricted to the columns it uses) on
// the sparse Cholesky engine; ncols is the problem's column count. A column
// whose only entry in the symmetric expansion is negative is a cone head (a
// negative diagonal) or a rotated partner (a negative product): its entry is
// turned positive and remembered in pivotmap. 0 at once when qc already
// holds a factor; 1001 or an error of the ordering or symbolic step.
int qcp_factor_q(vntenv *env, qconstr *qc, int32_t ncols, double scalar);
// Column j of the factor (factor positions of its rows, values, the pivot
// first). Returns qdim for an ordinary column; for a head or rotated
// partner the first value is negated and the factor position of the
// partner (of the column itself for a head) is returned.
int32_t qcp_q_factor_column(const qconstr *qc, int32_t j, int32_t *count, int32_t *rows, double *values,
                            detclock *clock);

// ---- conversion record ----

// Cone kinds of a working copy.
constexpr int QCP_KIND_FACTORED = 0;
constexpr int QCP_KIND_DIAGONAL = 1;
constexpr int QCP_KIND_STANDARD = 2;
constexpr int QCP_KIND_LINEAR = -1;
constexpr int QCP_KIND_EMPTY = -2;

struct coneconv {
  int32_t qccnt;      // copies, the objective's one (last) included
  int32_t conecnt;    // copies that keep quadratic terms
  int64_t membercnt;  // sum of conesize
  int32_t hasobjcone;
  int32_t newcols;
  int32_t newrows;
  int64_t newnz;
  double objshift;
  int32_t ncols;      // length of the column-indexed arrays
  double *linshift;   // per problem column
  int64_t *colnewnz;  // per problem column
  int64_t *conesize;  // per copy
  int32_t *qckind;    // per copy
  qconstr **qccopy;   // per copy
};

// A record with room for qccnt copies (the objective's slot included when
// the caller wants one) and zeroed column arrays; 0 or 1001.
int qcp_create_coneconv(coneconv **out, int32_t qccnt, int32_t ncols);
void qcp_free_coneconv(coneconv **conv, detclock *clock);

// Copies constraint qc of the problem into *copy in less-or-equal form; with
// substitute set, fixed columns (ub - lb < 1e-10) are replaced by their
// value (lb/ub null: the problem's bounds). linshift is a zeroed work vector
// of the column count (zeroed again on return). 0 or 1001.
int qcp_copy_constraint_le(vntlp *lp, int substitute, const double *lb, const double *ub, qconstr **copy, int32_t qc,
                           double *linshift, detclock *clock);
// The objective's quadratic part as the last copy of conv (slot qccnt - 1),
// sets hasobjcone; constants go to objshift and linear amounts to linshift.
int qcp_objective_constraint(vntlp *lp, int substitute, const double *lb, const double *ub, coneconv *conv,
                             double *linshift, detclock *clock);

// Factors qc and sets *ok when every factor column has a nonnegative pivot;
// a head or rotated partner column fails unless flag is set.
int qcp_check_convex(vntenv *env, qconstr *qc, int32_t ncols, int flag, double scalar, int *ok);

// Decides each copy's kind and counts what the cones add. changed is set to
// 1 when the binary rewriting changed a copy (or when a square-only copy
// proves non-convex or the problem infeasible). 0, 1001, 1101, -5002 (not
// convex, printed), or an error of the factorization or a parameter.
int qcp_analyze_cones(vntenv *env, vntlp *lp, const double *lb, const double *ub, int binaryfix, coneconv *conv,
                      int *changed);

// Rewrites copy t over binary columns with x^2 = x (see qcp_cone_binary.cpp);
// posmap is a per-column map of -1 entries (restored on return). With
// conesok set a copy that passes as a cone with a head stays as it is (the
// cone conversion takes it); without, it must come out convex as it stands.
int qcp_binary_convexify(vntenv *env, vntlp *lp, const double *lb, const double *ub, coneconv *conv, int32_t t,
                         int isobjective, int allsquares, int conesok, int32_t *posmap, int *changed);

// The quadratic constraints of lp that are not convex and whose quadratic
// columns are all binary, rewritten in place by qcp_binary_convexify (same
// value at every binary point): a copy left without quadratic terms
// becomes a linear row; a rewritten constraint keeps its name and moves to
// the end. *changed is set when any was rewritten. 0, 1001 or an error of
// the convexity check or of the problem changes.
int qcp_repair_binary_constraints(vntenv *env, vntlp *lp, int *changed);

// ---- cones in the presolve record ----

struct presolvestate;
enum class pre_kind : int32_t;

// The cone structure the presolve record holds (in one allocation, so that
// freeing the record's cone data frees it whole). Cone k over members m and
// head h means sum x_m^2 - x_h^2 <= -coneconst[k].
struct conestruct {
  int32_t ncones;
  int32_t ncols;               // length of the per-column arrays
  int64_t *colmemberbeg;       // per column: start in membercone
  int32_t *colmembercnt;       // per column: cones it belongs to
  int32_t *membercone;         // cone k, or -(k+1) for the head of cone k
  double *coneconst;           // per cone
  unsigned char *colinmember;  // per column: non-head member of some cone
  double *colbound;            // per column, 1e20 at creation
  int64_t *qcmemberbeg;        // per copy plus one (null when not recorded)
  int32_t *qcmembers;          // member column, or ~head
  int32_t nqc;                 // copies, -1 when not recorded
  int32_t ndropped;            // cones the cone presolve removed
};

// Appends to the presolve record the columns and rows the analysis counted
// and fills its cone structure (ps->cone_data) and the source copy of each
// cone (ps->cone_index). record_members keeps the per-copy member lists.
// Runs on a freshly loaded record (before pending lists, the strengthening
// marks or the crush maps exist): it grows the arrays the load sized.
// 0, 1001, or -5002 (printed) when a cone would not be in cone form.
int qcp_build_cones(vntenv *env, vntlp *lp, presolvestate *ps, coneconv *conv, int record_members);
// The cone structure of a presolve record (null without one).
conestruct *qcp_cones_of(presolvestate *ps);

// The cone stages of the presolve set-up on lp's record ps (loaded with the
// problem's linear part): copies (fixed columns substituted when primal
// reductions are allowed), analysis, cones appended to the record, the
// objective's constant and linear amounts moved into the record's
// objective. 0, 1001, 1012, 1101, -5002 (printed) or an analysis error;
// *changed as the analysis sets it.
int qcp_presolve_setup(vntenv *env, vntlp *lp, presolvestate *ps, int *changed);

// Presolve on the cones of the record: the columns the reductions fixed
// move into their cones' constants first; then cones without room (1101),
// with a single active column or whose bounds leave no room are settled through
// column bounds and fixings and dropped; the survivors are renumbered and
// their columns get the cone bits of the column flags (0x40, 0x80, 0x100).
// lb/ub are the caller's working bounds (the record's own ones may be
// passed); the record's bounds are updated too. 0, 1101, 1001 or an error
// of a reduction push or fixing.
int qcp_presolve_cones(vntenv *env, presolvestate *ps, double *lb, double *ub);
// Values of the record's columns the reductions fixed (NaN for columns
// kept or removed otherwise): the newest fixing record of a column, or the
// user's bound for a column fixed there without a record.
std::vector<double> qcp_fixed_values(const vntlp *lp, const presolvestate *ps);
// Pushes a cone bound reduction (cone_bound_lower,
// cone_bound_upper or cone_bound_both) for column index (~j
// for a head) with three values, then the other members of the source
// copy's cone with their recorded bounds. 0 or the push's error.
int qcp_push_cone_bound(presolvestate *ps, pre_kind kind, int32_t source, int32_t index, double lo, double mid,
                        double hi);

// The cone stages of a presolve set-up on lp's freshly loaded record ps:
// the quadratic constraints (and a quadratic objective) rewritten as cones
// (qcp_presolve_setup), then the presolve on the cones, which locks the
// columns of the surviving cones against the linear reductions. The
// record is marked changed when the binary rewriting changed a copy. 0 or
// a status of the two steps.
int qcp_setup_cones(vntenv *env, vntlp *lp, presolvestate *ps);
// The finish of a record with cones: finish(env, lp, ctx) builds the
// reduced problem (the record's cone data is held aside meanwhile, since
// the finish frees it), which then gets one quadratic constraint in cone
// form per surviving cone, over the reduced columns; a cone column the
// reductions fixed moves into its cone's constant. The cone data stays
// with the record for the map back. 0, 1101 (a cone the fixings leave
// without room), 1001 or a status of finish or of the problem changes.
int qcp_finish_with_cones(vntenv *env, vntlp *lp, presolvestate *ps, int (*finish)(vntenv *, vntlp *, void *),
                          void *ctx);

// Presolves a problem with quadratic constraints (VNTpresolve on a QCP):
// the record keeps the reduced problem with its cones. 0, an outcome code
// or an error (the record freed then).
int qcp_presolve_problem(vntenv *env, vntlp *lp, int method);
// The same record without any reduction: only the quadratic constraints and
// a quadratic objective rewritten as cones, for a cone barrier run with
// presolve off on a problem that is not in cone form.
int qcp_cone_rewrite(vntenv *env, vntlp *lp, int method);

// The solution of the reduced problem of a QCP presolve mapped back into
// lp's solution record (the unpresolve of kind 3): x, the row slacks (a
// ranged row's range column takes its row's slack, the row's slack 0) and,
// unless the presolve changed the model, the reductions were not recorded
// or a reduction cannot rebuild them, the duals and reduced costs; the
// record then reports no duals. With VANTO_OLDSTYLE_UNCRUSH = "yes" x and
// the slacks only. 0, 1001, 1103 without a record, or an error of reading
// the reduced solution, of the replay or of a general-constraint hook.
int qcp_uncrush(vntenv *env, vntlp *lp);
