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

struct vntenv;
struct vntlp;
struct detclock;

constexpr int32_t SPX_NONE = 2100000000;

// Brings the problem into the pivoting state: scaling as SCAIND asks, a
// simplex basis in the solution record (kept when there is one with a
// valid factor, else built from the basis record with ADVIND), a valid
// factor, and basic values, duals and reduced costs of the phase-2 costs.
// A basis built afresh sets the problem status to 13.
int spx_prepare_pivot_api(vntenv *env, vntlp *lp);
// Closes a pivoting call: solution record available with method 10, the
// objective value recomputed, the basis saved into the basis record.
int spx_finish_pivoting(vntenv *env, vntlp *lp);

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
