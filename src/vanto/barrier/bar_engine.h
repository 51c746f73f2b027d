// The normal-equations engine of the barrier: the factor of
// M = A·Θ·A' (A with one slack column per inequality row), the dense
// columns either as a bordered block of the factor (kind 1) or as
// product-form rank-one updates of it (kind 2), and the solves with the
// combined factor for one or two right-hand sides, with a fixed rule for
// zero pivots and an optional test for an inconsistent system.
//
// The view's rows keep the problem's order; the engine keeps its own copy
// of the matrix with rows renumbered into the factor's order (made by
// bar_symbolic_normal) and permutes the vectors of a solve on the way in and
// out. Vectors of the solves hold max(N, m) entries in the view's row order:
// the m constraint rows, then (kind 1) one entry per dense column.
//
// With E_t the unit lower triangular matrix of update t (entry (a, b) =
// p_a·β_b over the positions of its slot) and D the diagonal after the last
// update, L E_1 ⋯ E_k D E_k' ⋯ E_1' L' = M_0 + Σ x_t v_t v_t', exact except
// at pivots the tiny-pivot rule set to 0.
#pragma once
#include <cstdint>

#include "cholesky/chol_numeric.h"

struct vntenv;
struct barwork;
struct cholfactor;
struct detclock;
struct cholconeview;

// The engine's copy of the matrix in factor order and its work space.
struct barnormal {
  int32_t m, n, N;
  int64_t *beg, *end;
  int32_t *ind;
  double *val;
  int64_t *rowbeg, *rowpos;
  int32_t *rowcol;
  double *theta;  // n + m: columns, then the slack part in factor order
  double *work;   // 4 N + m: vectors and right-hand sides of a solve in factor order
  int32_t *prow;  // N: factor position -> view row (m + t for dense column t)
  int32_t *rpos;  // m + dense count: view row -> factor position, -1 for a dropped row
  cholnormal src;
  // Cone programs: the cones whose head is not dense, assembled into the
  // sparse factor. Cone t's stored vector has its rows at the factor
  // positions conepos[conebeg[t] .. conebeg[t+1]) (ascending) with values
  // at conevec[conesrc[..]] (the cone record's vecval); factor row r lies
  // in the cones of entries conerowbeg[r] .. conerowbeg[r+1], each giving
  // the index of r in conepos and the end of its cone's list.
  int32_t ncone;
  int64_t *conebeg;
  int32_t *conepos;
  int64_t *conesrc;
  int64_t *conerowbeg;
  int64_t *conerowat;
  int64_t *conerowend;
  const double *conevec;
};

// Symbolic analysis of A·A' in the order already in work->factor (made by
// bar_create_factor with N = m, or m + dense count for kind 1, and ordered
// by chol_choose_ordering), then the engine's copy of the matrix in the
// final order. The summary is printed when print is 1 and
// VNT_PARAM_BARDISPLAY is above 0. Needs the row-wise copy. 0 or 1001.
int bar_symbolic_normal(vntenv *env, barwork *work, int print);
// The same for a cone program (view kind 2 with work->cone) over the
// pattern `cones` of A·W²·A' (its merged cone blocks included), summary
// printed under VNT_PARAM_BARDISPLAY > 0; the cones whose head is not
// dense are then assembled into the sparse factor by bar_factor_normal.
int bar_symbolic_cones(vntenv *env, barwork *work, const cholconeview *cones);
void bar_normal_free(barnormal **np);

// After the least-squares start: equality rows whose pivot came out below
// 1e-10 are linearly dependent on the others; the factor is rebuilt over
// the other rows (in their present order), and the solves give 0 on the
// dropped rows from then on. Nothing is done when dense columns exist.
// 0, 1001, or the status of the factor creation or symbolic step (the
// work record has no usable factor then).
int bar_drop_dependent_rows(vntenv *env, barwork *work);

// Factors M_0 from the iterate's Θ (n + m, view order) and adds the kind-2
// dense columns as updates with weight Θ_j. For a cone program (view kind
// 2 with work->cone) M_0 takes the cone record's column weights and the
// dense columns follow the cone map: a head adds its two cone updates, a
// member the cone's weight, any other column its own weight; the stored
// vector v of every cone whose head is not dense adds v v' to M_0 itself. 0, or the
// status of the numeric factorization or of an update (1001).
int bar_factor_normal(vntenv *env, barwork *work);

// y = M⁻¹ b (y and b must not overlap; b unchanged); y = 0 beyond N.
int bar_solve_normal(vntenv *env, barwork *work, double *y, const double *b);
// The same; with *flag = 1 on entry it becomes 2 when a zero pivot meets a
// forward-solved value above 0.001·max|b| + 0.001 (inconsistent system).
int bar_solve_normal_check(vntenv *env, barwork *work, double *y, const double *b, int *flag);
// Two solves in one pass over the factor; equal to two single solves.
int bar_solve_normal_pair(vntenv *env, barwork *work, double *y1, const double *b1, double *y2, const double *b2);

// The halves of a solve in factor order: v ← (L E_1 ⋯ E_k)⁻¹ v and
// v ← (E_k' ⋯ E_1' L')⁻¹ v, for one or two vectors.
int bar_forward_normal(cholfactor *f, double *v, detclock *clock);
int bar_forward_normal_pair(cholfactor *f, double *v1, double *v2, detclock *clock);
int bar_backward_normal(cholfactor *f, double *v, detclock *clock);
int bar_backward_normal_pair(cholfactor *f, double *v1, double *v2, detclock *clock);

// Updates: x·a_j a_j' for column j of the view (wv: N entries of scratch),
// and x·v v' for v in factor order (overwritten). 0, the status of the
// forward solve, or 1001 (the update count unchanged then).
int bar_update_column(vntenv *env, barwork *work, int32_t j, double *wv, double x);
int bar_update_vector(barwork *work, double *v, detclock *clock, double x);
// The two updates of cone head column j of a cone program (work->cone):
// the cone's stored vector v with weight 1, then x·a_j a_j' with
// x = -(the cone's weight). 0 or the first failing update's status.
int bar_update_cone(vntenv *env, barwork *work, int32_t j);
// E_t⁻¹ y and E_t⁻ᵀ y for one slot.
void bar_update_forward(int32_t len, const int32_t *pos, const double *p, const double *beta, double *y,
                        detclock *clock);
void bar_update_backward(int32_t len, const int32_t *pos, const double *p, const double *beta, double *y,
                         detclock *clock);
