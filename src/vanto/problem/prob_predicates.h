// Handle and problem-class predicates: the rules which types count as MIP,
// quadratic or fixed, and which statuses count as optimal, fixed in one place.
// Every predicate is safe on null and on stale handles (validity is decided by
// the registry of live handles, never by reading a freed record).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Problem types.
enum prob_type_code : int {
  PROBTYPE_LP = 0,
  PROBTYPE_MILP = 1,
  PROBTYPE_FIXEDMILP = 3,
  PROBTYPE_NODELP = 4,
  PROBTYPE_QP = 5,
  PROBTYPE_MIQP = 7,
  PROBTYPE_FIXEDMIQP = 8,
  PROBTYPE_NODEQP = 9,
  PROBTYPE_QCP = 10,
  PROBTYPE_MIQCP = 11,
  PROBTYPE_NODEQCP = 12,
  PROBTYPE_FIXEDMIQCP = 13,
};

// Class bits of a problem type.
enum prob_class_bits : unsigned {
  PCLASS_MIP = 1u << 0,    // 1, 7, 11
  PCLASS_QOBJ = 1u << 1,   // 5, 7, 8, 9
  PCLASS_QCON = 1u << 2,   // 10, 11, 12, 13
  PCLASS_FIXED = 1u << 3,  // 3, 8, 13
  PCLASS_MILP = 1u << 4,   // 1, 3
  PCLASS_MIQP = 1u << 5,   // 7, 8
  PCLASS_MIQCP = 1u << 6,  // 11, 13
  PCLASS_NODE = 1u << 7,   // 4, 9, 12
};
// The class bits of a type code (0 for codes that are no type).
unsigned prob_type_class(int type);

// Owner lookup: the root environment a live problem belongs to, or null when
// the handle is not a live problem.
const vntenv *prob_owner_env(const vntlp *lp);

int prob_is_valid_env(const vntenv *env);
int prob_is_valid(const vntlp *lp);
int prob_is_mip(const vntlp *lp);
// 0 for a valid MIP, else 3003.
int prob_check_mip(const vntlp *lp);
int prob_is_qp(const vntlp *lp);
int prob_is_qcp(const vntlp *lp);
int prob_is_not_fixed(const vntlp *lp);
int prob_is_milp_type(const vntlp *lp);
int prob_is_miqp_type(const vntlp *lp);
int prob_is_miqcp_type(const vntlp *lp);
int prob_is_continuous_qp(const vntlp *lp);
// 1 when the problem is one the MIP search solves for itself: it has column
// types, a MIP record or a node link, or its type is a node type (a node
// problem, and the reduced problem presolve makes of one, which takes over
// its type). A user's LP, QP or QCP, and the fixed problem a user asks for
// after a MIP optimization, give 0. Strategies of the continuous optimizers
// that are tuned for a user's own solves and would move the pivots of the
// search ask this.
int prob_serves_mip_search(const vntlp *lp);
// For a fixed type, replaces *lpp by the fixed problem it holds (null when it
// holds none); then 1 when the resulting handle is valid.
int prob_resolve_fixed(vntlp **lpp);
inline int prob_resolve_query(vntlp **lpp) { return prob_resolve_fixed(lpp); }

// Status predicates (0 for an invalid problem).
int prob_status_is_unbounded(const vntlp *lp);
int prob_status_is_objlim(const vntlp *lp);
int prob_status_is_abort_user(const vntlp *lp);
int prob_status_is_itlim(const vntlp *lp);
int prob_status_is_timelim(const vntlp *lp);
int prob_status_is_dettimelim(const vntlp *lp);
int prob_status_not_final(const vntlp *lp);
int prob_status_optimal_like(const vntlp *lp, int flag);

// 1 when |code| >= 1000: an error code, not a status.
int prob_is_error_code(int code);

// ---- callbacks of an environment ----------------------------------------------

// 1 when the informational or the MIP callback is set.
int prob_has_mip_info_callback(const vntenv *env);
// 1 when the LP callback, the MIP callback or any control callback of the
// MIP search is set (the informational callback does not count).
int prob_has_user_callbacks(const vntenv *env);
// 1 when a MIP optimization has left its solver state on the problem.
int prob_has_mip_state(const vntlp *lp);

// ---- records of a problem: basis, factor, solution --------------------------
// (safe on null and stale handles; 0 when the record is absent)
int prob_is_scaled(const vntlp *lp);
int prob_has_colnames(const vntlp *lp);
int prob_has_rownames(const vntlp *lp);
int prob_has_basis_record(const vntlp *lp);
int prob_has_basis(const vntlp *lp);
int prob_has_start_x(const vntlp *lp);
int prob_has_start_dual(const vntlp *lp);
int prob_has_pnorms(const vntlp *lp);
int prob_has_dnorms(const vntlp *lp);
int prob_has_factor(const vntlp *lp);
int prob_has_soln_record(const vntlp *lp);
int prob_soln_is_lp_simplex(const vntlp *lp);
int prob_soln_is_qp_simplex(const vntlp *lp);
int prob_soln_is_primal_simplex(const vntlp *lp);
int prob_soln_is_dual_simplex(const vntlp *lp);
int prob_soln_is_feasopt(const vntlp *lp);
int prob_soln_is_robust(const vntlp *lp);
int prob_soln_is_barrier(const vntlp *lp);
int prob_has_lp_simplex_soln(const vntlp *lp);
// A simplex solution of a linear-objective problem that its own method has
// not confirmed (primal: primal-feasible flag not 1; dual: dual-feasible
// flag not 1; pivoting methods never).
int prob_simplex_soln_unconfirmed(const vntlp *lp);
int prob_has_qp_simplex_soln(const vntlp *lp);
int prob_has_lp_simplex_status(const vntlp *lp);
int prob_has_qp_simplex_status(const vntlp *lp);
int prob_has_barrier_soln(const vntlp *lp);
int prob_has_robust_soln(const vntlp *lp);
int prob_has_barrier_status(const vntlp *lp);
int prob_has_feasopt_status(const vntlp *lp);
// A solution of a method that fits the problem type is available and the
// status is nonzero.
int prob_has_solution(const vntlp *lp);
int prob_soln_primal_feasible(const vntlp *lp);
int prob_soln_dual_feasible(const vntlp *lp);
// Available, with row duals and reduced costs.
int prob_has_dual_values(const vntlp *lp);
int prob_soln_has_psb(const vntlp *lp);
int prob_soln_has_dsb(const vntlp *lp);
int prob_soln_is_optimal(const vntlp *lp);
int prob_soln_is_optimal_strict(const vntlp *lp);
