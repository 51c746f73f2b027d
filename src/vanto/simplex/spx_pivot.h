// Driving the simplex by hand on a problem's current basis: the pivoting
// state (basis, factor, basic values, duals and reduced costs of the true
// costs), the ratio queries for lists of basic and nonbasic variables, and
// single basis changes chosen by the caller.
//
// Variables are internal indices of [A I] (structural, range, slack and
// artificial columns); the API entries take external indices (column j, or
// -i-1 for the row variable of row i) and SPX_NONE for none.
#pragma once
#include <cstdint>
#include <vector>

#include "base/err.h"
#include "simplex/spx_ratio.h"

struct vntenv;
struct vntlp;
struct detclock;

constexpr int32_t SPX_NONE = 2100000000;

// The checks every pivoting entry makes after the handles: pending
// additions merged, then mixed-integer 1017, quadratic 1018, quadratically
// constrained 1031.
int spx_pivot_checks(vntenv *env, vntlp *lp);
// A status of the pivoting bodies as the API reports it: 9003 (no pivot
// possible) is 1267, 9002 (singular basis) 1256.
inline int spx_api_status(int st) {
  return st == ERR_PIVOT_REFUSED ? VNTERR_BAD_PIVOT : st == ERR_BASIS_REPAIRED ? VNTERR_SINGULAR : st;
}
// Internal variable k as the user names it: column j, or -i-1 for the row
// variable (slack, range or artificial column) of row i; SPX_NONE stays.
int32_t spx_external_index(const vntlp *lp, int32_t k);

// Brings the problem into the pivoting state: scaling as SCAIND asks, a
// simplex basis in the solution record (kept when there is one with a
// valid factor, else built from the basis record with ADVIND), a valid
// factor, and basic values, duals and reduced costs of the phase-2 costs.
// A basis built afresh sets the problem status to 13.
int spx_prepare_pivot_api(vntenv *env, vntlp *lp);
// Duals of the phase-2 costs, the reduced costs of every nonbasic variable
// (sign turned at the upper bound, so that negative means improving), the
// per-position bounds and costs of the basic variables and the objective
// value, from the factor and the basic values.
void spx_pivot_recompute_duals(vntenv *env, vntlp *lp);
// Closes a pivoting call: solution record available with method 10, the
// objective value recomputed, the basis saved into the basis record.
int spx_finish_pivoting(vntenv *env, vntlp *lp);

// The body of VNTmdleave without the handle checks: for each listed
// basic structural column the dual steps of spx_dual_ratio_rows (down:
// leaving at its upper bound, up: at its lower bound); outputs optional.
// 1003 for cnt < 0, 1201 (already reported, returned negated) for a column
// out of range, 1251 for a nonbasic one.
int spx_mdleave_core(vntenv *env, vntlp *lp, const int *ind, int cnt, double *down, double *up);

// Dual ratio rows: for each basis position (negative: none), which
// variable would enter and with which dual step if the basic variable left
// at its upper (down) or lower (up) bound. Outputs optional; entering
// variables internal (SPX_NONE when none); statuses 0, 2 (no entering
// candidate) or 1267.
int spx_dual_ratio_rows(vntenv *env, vntlp *lp, const int32_t *pos, int cnt, double *downstep, double *upstep,
                        int *downenter, int *upenter, int *downstat, int *upstat);
// Primal ratio rows: for each nonbasic internal variable, which basis
// position would leave (-1: the variable meets its own bound) and with
// which step if it decreased (down) or increased (up). Outputs optional;
// statuses 0, 2 (unbounded) or 1267 (basic variable).
int spx_primal_ratio_rows(vntenv *env, vntlp *lp, const int32_t *var, int cnt, double *downstep, double *upstep,
                          int *downleave, int *upleave, int *downlstat, int *uplstat, int *downstat, int *upstat);
// One basis change: q entering (internal or SPX_NONE: dual choice), p the
// leaving position (-1: bound change of q; SPX_NONE: primal choice),
// leavestat the status the leaving variable takes. 0, 9003 when no pivot is
// possible, or the factorization's status.
int spx_pivot_step(vntenv *env, vntlp *lp, int32_t q, int32_t p, int leavestat);
// Makes the listed variables superbasic at the given values: ind[t] >= 0 a
// structural column, -i-1 the row variable of row i (an artificial column is
// added for a row without one). Entries naming no column or row are
// skipped. Problem status 0; the basic values are recomputed when the
// solution record holds a simplex basis. 0 or 1001.
int spx_set_superbasics(vntlp *lp, int count, const int *ind, const double *val, detclock *clock);
// The engine's primal ratio test as the pivoting state runs it: a record
// for the problem's rows with flips off, pivot tolerance 1e-8 and Harris
// tolerance EPRHS (null with *status set on failure), and the test's
// inputs for entering variable q over the solution record's basic values,
// with bounds by position lb/ub and q's own bounds *qlb/*qub.
ratiotest *spx_pivot_ratio_record(vntenv *env, vntlp *lp, int *status);
primal_ratio_in spx_pivot_ratio_input(const vntlp *lp, int32_t q, const double *lb, const double *ub, const double *qlb,
                                      const double *qub);
// Pivots the row variable g into the basis as a free basic variable: an
// increasing, then a decreasing primal ratio test of the engine (judged
// by the pivot size alone, Harris tolerance EPRHS) in which the basic
// variables flagged in held (by variable) never block. 0 (also when g is
// basic already), 9003 when no basic variable blocks either way.
int spx_pivot_row_in(vntenv *env, vntlp *lp, int32_t g, const std::vector<char> &held);
// Pivots the listed structural columns, those that are basic, out of the
// basis of lp's simplex solution (the pivoting state is prepared and the
// basis saved at the end): each leaves at its bound by a dual ratio test,
// so a dual feasible basis stays dual feasible. Meant for fixed columns,
// whose bound is their value; the caller re-solves. *moved receives the
// number that left. 0 or the status of the pivoting state as the API
// reports it.
int spx_pivot_out(vntenv *env, vntlp *lp, const int32_t *cols, int32_t cnt, int64_t *moved);
// Takes the basic variable at position p out of the basis at its lower
// bound by a dual ratio test (towards the lower bound first). 0 or 9003.
int spx_pivot_col_out(vntenv *env, vntlp *lp, int p);
