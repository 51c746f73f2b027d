// Numeric policies shared by the simplex loops: ladders that move a
// Markowitz threshold, a perturbation or a shift magnitude; residual-based
// raises of the working tolerances; the end-of-run infeasibility measure;
// and diagnostics (solve check, degeneracy ratios).
#pragma once
#include <cstdint>

struct detclock;
struct vntenv;
struct vntlp;
struct workvec;
template <class V> struct packedvec_t;
using packedvec = packedvec_t<double>;

// Each replaces *v; the Markowitz step returns the value before the change.
double spx_raise_markowitz(double *v);
void spx_shrink_perturbation(double *v);
void spx_grow_perturbation_base(double *v);
void spx_shrink_shift(double *v);

// The rule both residual measures apply: with residual r and the
// tolerance t0 on entry, the new tolerance is min(cap, max(2r, t0)) with
// cap 1e-6 below t0 = 9.999999e-7 and 10 t0 above. When phase1_done is
// given the run is in phase 1: the first call (flag clear) may lower the
// tolerance to max(1e-10, 2r), later calls only raise it; the flag is set.
void spx_residual_rule(double *tol, double r, int32_t *phase1_done);
// Cost residual of the basic variables (uses the duals) and residual of
// the basic system (uses the basic values); both raise the tolerance.
void spx_dual_residual_tolerance(vntlp *lp, double *tol, detclock *clock);
void spx_primal_residual_tolerance(vntlp *lp, double *tol, detclock *clock);
// The phase-1 reset flags of the running simplex states (null when the
// state is absent or not in phase 1).
int32_t *spx_primal_phase1_flag(vntlp *lp);
int32_t *spx_dual_phase1_flag(vntlp *lp);

// End-of-run acceptance of reduced costs shared by both loops: the first
// SPX_TIGHT_ROUNDS optimal ends of a run demand reduced costs within
// SPX_TIGHT_FACTOR times the optimality tolerance. What perturbation,
// shifts and the ratio test's tolerance leave behind has the size of that
// tolerance, and accepted on columns with a long way to a bound it moves
// the objective far more than the tolerance says: reduced costs of 3e-8 to
// 1e-7 on columns thousands of units from a bound left a phase-one LP of
// qual, whose optimum is 0.016, 0.2 to 0.4 % above it. At a hundredth the
// optimizers reach it to 1e-7; on netlib and Kennington five runs of each
// simplex take a few more iterations (scsd6's dual 273 -> 448).
constexpr int SPX_TIGHT_ROUNDS = 2;
constexpr double SPX_TIGHT_FACTOR = 0.01;

// Stores the four infeasibility measures of a simplex solution; an optimal
// status becomes 5 when a measure exceeds its tolerance, and the feasibility
// flag of the violated side is then 0.
void spx_max_primal_infeas(vntenv *env, vntlp *lp);

// Residual check of a basis solve. Exactly one form of r and of s is given
// (packed, workvec of row dimension, dense); p is a replaced position (-1
// none) with its column; side 'L' (left solve) or 'R' (right solve).
// 0, 9010 or 1001.
struct spx_solve_operand {
  const packedvec *packed = nullptr;
  const workvec *work = nullptr;
  const double *dense = nullptr;
};
int spx_check_solve(vntlp *lp, const spx_solve_operand &r, const spx_solve_operand &s, int p, int col, char side,
                    detclock *clock);
double spx_primal_degeneracy(vntenv *env, vntlp *lp);
double spx_dual_degeneracy(vntenv *env, vntlp *lp);
