// Slacks, objective values and reduced costs of values the caller supplies,
// evaluated on the problem's stored data and returned in the user's units
// (stored scale factors are applied). The caller passes arrays of the
// problem's dimensions; the problem's pending additions are merged.
#pragma once
#include <cstdint>

struct detclock;
struct vntenv;
struct vntlp;

// slack_i = rhs_i - (A x)_i over the structural columns, or over the
// structural and range columns when whole is set (x then holds a value per
// range column too). Without the range columns, the slack of a ranged row is
// the activity minus the right-hand side. Values below 1e-75 in magnitude
// contribute nothing.
void pre_slack_from_x(const vntlp *lp, const double *x, double *slack, int whole, detclock *clock);
// 1/2 x'Qx + c'x + objective offset.
double pre_objective_from_x(const vntlp *lp, const double *x, detclock *clock);
// Calls f(ctx, i, j, q_ij) for every stored entry of the quadratic objective
// (column j, row i), in the user's units; nothing without one.
void pre_for_each_q_entry(const vntlp *lp, void (*f)(void *ctx, int32_t i, int32_t j, double v), void *ctx);
// dj_j = c_j - sum_i pi_i a_ij for every structural column.
void pre_dj_from_pi(const vntlp *lp, const double *pi, double *dj, detclock *clock);
// The reduced costs of pre_dj_from_pi plus (Qx)_j.
void pre_qp_dj_from_pi(const vntlp *lp, const double *pi, const double *x, double *dj, detclock *clock);
// Reduced costs of the columns with Q entries recomputed at x from duals
// pi, both arrays in the minimizing sense (multiplied by the objective sense
// `sense`): dj_j = sense·c_j - sum_i pi_i a_ij + sense·(Qx)_j. 0 or 1001.
int pre_qp_column_duals(const vntlp *lp, double sense, const double *x, const double *pi, double *dj, detclock *clock);

// Handle checks of the presolve queries (crushing, uncrushing, the
// calculators): those of env_check_handles_unfixed (1002, 1009, 1806, 1023,
// 1804 from the informational callback) without its refusal of a problem
// that an optimizer works on, which a query may read from any callback.
int pre_check_query_handles(const vntenv *env, const vntlp *lp);
