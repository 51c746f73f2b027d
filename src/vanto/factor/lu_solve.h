// Solves with the basis factors: FTRAN (B x = b) and BTRAN (y'B = c') in
// dense, sparse and unit forms, and the two spikes a factor update needs.
//
// The solves read the factor record in its own terms:
//   pivot step k   pivots on row pivot_row[k] (inverse row_pivot_step) and
//                  scales by inv_pivot[k]; its L column is lcol_start/end
//                  (row indices), its L row copy lrow_start/end (steps);
//                  steps below col_singleton_steps have empty L columns;
//                  its U row is row_start/end into rowfile_index (basis
//                  positions) and rowfile_value.
//   U position p   has its diagonal in step step_row[p] (inverse row_step)
//                  and belongs to basis position pivot_col[p] (inverse
//                  col_step); positions below u_free_steps have empty U
//                  columns.
//   basis pos. j   U column ucol_start/end into ucol_index (steps) and
//                  ucol_value.
// high_fill set means that no L row copy is kept. work_b..work_e, mark_a
// and mark_b are zero between solves and every solve leaves them so.
#pragma once
#include <algorithm>
#include <cstdint>

#include "base/util_scatter.h"
#include "base/util_workvec.h"
#include "factor/lu_eta.h"
#include "factor/lu_record.h"

// ---- shared conventions ----
template <class V, class P> struct lu_solve_traits { static constexpr double tol = lu_traits<V, P>::drop_tol; };

// Keep rule: |v| as a double strictly above the tolerance (a NaN fails).
template <class V> inline bool lu_keep(V v, double tol) { return std::fabs(double(v)) > tol; }

// Weights of the tick estimates.
template <class V, class P> inline uint64_t lu_weight_l(const lufactor<V, P> *F) { return uint64_t(int64_t(F->l_nnz)); }
template <class V, class P> inline double lu_weight_u(const lufactor<V, P> *F) {
  if (F->m <= 0) return 0.0;
  double e = F->etas.etacount >= 1 ? double(F->etas.etastart[F->etas.etacount]) : 0.0;
  return F->net_fill - double(F->l_nnz) - e;
}
// Share n / max(1, m) of a sweep, in single precision.
inline float lu_share(int64_t n, int m) { return float(n) / std::max(1.0f, float(m)); }
inline uint64_t lu_trunc(double x) { return x > 0.0 ? uint64_t(x) : 0; }
// L-form term: (float)(k * W_L) * share, truncated.
template <class V, class P> inline uint64_t lu_lterm(const lufactor<V, P> *F, uint64_t k, int64_t n) {
  return lu_trunc(double(float(k * lu_weight_l(F)) * lu_share(n, F->m)));
}
// U-form term: share * k * W_U in double, truncated.
template <class V, class P> inline uint64_t lu_uterm(const lufactor<V, P> *F, double k, int64_t n) {
  return lu_trunc(double(lu_share(n, F->m)) * k * lu_weight_u(F));
}

// Work counting of the counted twins. A plain solve runs with lu_nocount,
// whose additions vanish; its counted twin runs the same code with
// lu_count. The tick model of each twin is chosen by `on`.
struct lu_nocount {
  static constexpr bool on = false;
  void add(uint64_t) {}
};
struct lu_count {
  static constexpr bool on = true;
  uint64_t n = 0;
  void add(uint64_t k) { n += k; }
};

// ---- counters of the last factorization ----
template <class V, class P> int64_t lu_basis_nnz(const lufactor<V, P> *F);
template <class V, class P> int64_t lu_factor_nnz(const lufactor<V, P> *F);

// ---- dense solves ----
// x = B^-1 b (x by basis position, b by row; x may be b).
template <class V, class P> void lu_ftran_dense(lufactor<V, P> *F, double *x, const double *b, detclock *clock);
// y' = c' B^-1 (y by row, c by basis position; y may be c).
template <class V, class P> void lu_btran_dense(lufactor<V, P> *F, double *y, const double *c, detclock *clock);
template <class V, class P> void lu_btran_dense_utrans(lufactor<V, P> *F, V *w, const double *y, detclock *clock);
template <class V, class P> void lu_btran_dense_ltrans(lufactor<V, P> *F, double *y, V *w, detclock *clock);

// ---- sparse FTRAN ----
// L-and-etas stage of a (rows): values by step in work_b, steps in list.
template <class V, class P>
void lu_ftran_lower(lufactor<V, P> *F, const packedvec *a, int *list, int *count, detclock *clock);
// Hypersparse U stage over the U positions held in the heap's key array.
template <class V, class P>
void lu_ftran_upper_sparse(lufactor<V, P> *F, workvec *x, int *start, int *count, detclock *clock);
// Plain U stage from U position S down.
template <class V, class P> void lu_ftran_upper_dense(lufactor<V, P> *F, workvec *x, int S, detclock *clock);
// x = B^-1 a; the plain form empties the column spike.
template <class V, class P> void lu_ftran_sparse(lufactor<V, P> *F, workvec *x, const packedvec *a, detclock *clock);
// Its stages up to the plain U stage, on step values wb (zero on entry):
// returns the position that stage (lu_upper_plain on wb) runs from, -1
// when nothing is left for it.
template <class V, class P>
int lu_ftran_sparse_head(lufactor<V, P> *F, workvec *z, const packedvec *b, V *wb, detclock *clock);
// The same, leaving the column spike of a in the record.
template <class V, class P> void lu_ftran_spike(lufactor<V, P> *F, workvec *x, const packedvec *a, detclock *clock);
// Counted twin of lu_ftran_spike for the measured primal iterations: the
// same results, and *count is set to the work done (L, eta and U entries
// processed, each column or eta counted with one more).
template <class V, class P>
void lu_ftran_spike_packed(lufactor<V, P> *F, workvec *x, const packedvec *a, uint64_t *count, detclock *clock);
// Its stages: the L stage into the column spike's step list (work added to
// *work) and the two U stages (work returned).
template <class V, class P>
void lu_ftran_lower_counted(lufactor<V, P> *F, const packedvec *a, int *count, uint64_t *work, detclock *clock);
template <class V, class P>
uint64_t lu_ftran_upper_sparse_counted(lufactor<V, P> *F, workvec *x, int *start, int *count, detclock *clock);
template <class V, class P>
uint64_t lu_ftran_upper_dense_counted(lufactor<V, P> *F, workvec *x, int S, detclock *clock);

// The plain U stage of a sparse FTRAN: positions S down to u_free_steps
// eliminate with their kept values (|v| above the drop tolerance) from the
// step values wb, then positions below u_free_steps pass their kept values;
// each kept value is appended to x (U columns in decreasing position, then
// the rest in increasing position) and wb is left zero. The stage is split
// into its parts so that the two-vector FTRAN can run it inside its own U
// sweep (one pass along a U column for every vector that needs it): take
// and kept per position, tail for the positions below u_free_steps, which
// also charges the stage's ticks. Cnt counts the U entries as
// lu_ftran_spike_packed does.
template <class V, class P, class Cnt = lu_nocount> struct lu_upper_plain {
  lufactor<V, P> *F;
  workvec *x;
  V *wb;
  int S;  // first position (-1: nothing to run)
  Cnt &wk;
  uint64_t a1 = 0;  // values kept at positions with U columns

  // The value of the step at a position at or below S and at or above
  // u_free_steps, its slot cleared; 0 when it is not kept.
  V take(int s) {
    const V v = wb[s];
    wb[s] = V(0);
    return lu_keep(v, lu_solve_traits<V, P>::tol) ? v : V(0);
  }
  // A kept value v of basis position c, after its column's pass.
  void kept(int c, V v, uint64_t len) {
    x->val[c] = double(v);
    x->ind[x->count++] = c;
    ++a1;
    wk.add(len + 1);
  }
  // Positions from down to to (to >= u_free_steps), this vector alone.
  void alone(int from, int to) {
    const int *step_row = F->step_row, *pivot_col = F->pivot_col;
    const P *ucs = F->ucol_start, *uce = F->ucol_end;
    for (int p = from; p >= to; --p) {
      const V v = take(step_row[p]);
      if (v == V(0)) continue;
      const int j = pivot_col[p];
      scatter_sub_scaled(wb, F->ucol_index, F->ucol_value, ucs[j], uce[j], v);
      kept(j, v, uint64_t(uce[j] - ucs[j]));
    }
  }
  // The positions below u_free_steps and the tick charge.
  void tail(detclock *clock) {
    const int ut = F->u_free_steps;
    const uint64_t q1 = uint64_t(std::max(S - ut + 1, 0));
    const int hi = std::min(S, ut - 1);
    uint64_t a2 = 0;
    for (int p = 0; p <= hi; ++p) {
      const int s = F->step_row[p];
      const V v = wb[s];
      wb[s] = V(0);
      if (lu_keep(v, lu_solve_traits<V, P>::tol)) {
        x->val[F->pivot_col[p]] = double(v);
        x->ind[x->count++] = F->pivot_col[p];
        ++a2;
      }
    }
    const uint64_t q2 = uint64_t(std::max(hi + 1, 0));
    const uint64_t common = 5 * a1 + lu_uterm(F, 3.0, int64_t(a1)) + 2 + 1;
    detclock_charge(clock, common + (Cnt::on ? 2 * q1 + 6 * q2 : 3 * q1 + 3 * (a2 + q2)));
    S = -1;
  }
  // The whole stage alone.
  void run(detclock *clock) {
    if (S < 0) return;
    alone(S, F->u_free_steps);
    tail(clock);
  }
};

// A sparse FTRAN carried along a two-vector FTRAN: B z = b into z (as
// lu_ftran_sparse gives it, the same values in the same order), b's
// L, eta and hypersparse U stages run first on work_d and its plain U stage
// inside the two-vector solve's U sweep.
struct lu_rider {
  workvec *z;
  const packedvec *b;
};

// ---- spikes of an update ----
template <class V, class P> void lu_row_spike(lufactor<V, P> *F, int r, detclock *clock);
template <class V, class P> void lu_column_spike(lufactor<V, P> *F, const packedvec *a, detclock *clock);

// ---- sparse and unit BTRAN ----
template <class V, class P>
void lu_btran_utrans(lufactor<V, P> *F, const packedvec *in, int *list, int *count, detclock *clock);
template <class V, class P>
void lu_btran_ltrans(lufactor<V, P> *F, packedvec *res, int count, const int *list, detclock *clock);
template <class V, class P> void lu_btran_utrans_spike(lufactor<V, P> *F, int r, detclock *clock);
// res = y with y'B = in' (res may be in).
template <class V, class P>
void lu_btran_sparse(lufactor<V, P> *F, packedvec *res, const packedvec *in, detclock *clock);
// res = row r of B^-1.
template <class V, class P> void lu_btran_unit(lufactor<V, P> *F, packedvec *res, int r, detclock *clock);
// The same, keeping the U-stage result as the row spike of position r.
template <class V, class P> void lu_btran_unit_spike(lufactor<V, P> *F, packedvec *res, int r, detclock *clock);
// Counted twins (results bit-identical to the plain forms): the work count
// is added to *count.
template <class V, class P>
void lu_btran_ltrans_counted(lufactor<V, P> *F, packedvec *res, int c, const int *list, uint64_t *count,
                             detclock *clock);
template <class V, class P>
void lu_btran_utrans_spike_counted(lufactor<V, P> *F, int r, uint64_t *count, detclock *clock);
// lu_btran_unit_spike of the dual loop's measured iterations.
template <class V, class P>
void lu_btran_unit_dual(lufactor<V, P> *F, packedvec *res, int r, uint64_t *count, detclock *clock);

// ---- unit BTRAN with a second right-hand side ----
// res = row r of B^-1 (packed by row, drop tolerance) and dense = v'B^-1
// by row (cleared first; v by basis position with a valid list, unchanged).
// Where y1 is negligible, y2 is carried alone only above 1e-7 (q: 1e-12).
template <class V, class P>
void lu_btran_unit_dense(lufactor<V, P> *F, packedvec *res, int r, double *dense, const workvec *v, detclock *clock);
// Its counted twin: *count1 = the work shared by both systems, *count2 =
// the work of y2 alone (both set, not added to).
template <class V, class P>
void lu_btran_unit_dense_counted(lufactor<V, P> *F, packedvec *res, int r, double *dense, const workvec *v,
                                 uint64_t *count1, uint64_t *count2, detclock *clock);

// ---- BTRAN of the primal partial-pricing update ----
// Etas and L transposed on work_c (nonzero steps list[0..c)), the result
// added into the dense y by row; the gather form applies no tolerance.
template <class V, class P>
void lu_btran_ltrans_add(lufactor<V, P> *F, double *y, int c, const int *list, detclock *clock);
// Its sparse form (the etas and L transposed on the listed steps).
template <class V, class P>
void lu_btran_ltrans_add_sparse(lufactor<V, P> *F, double *y, int c, const int *list, detclock *clock);
// y += s times: after an update, the latest update's eta carried through the
// older etas and L transposed; with no update, row r of B^-1. The second
// case uses the row spike's arrays and leaves no row spike held.
template <class V, class P> void lu_btran_unit_partial(lufactor<V, P> *F, double *y, int r, detclock *clock, double s);

// ---- two-vector FTRAN of the dual steepest-edge update ----
// Solves B x = a (x in W, column spike left in the record) and B t = v in
// one pass; t is written to D only at the basis positions listed in W.
// D must be all zero on entry (except in place, where it is the input).
// With a rider, B z = b is solved in the same pass as well.
template <class V, class P>
void lu_ftran_spike_pair(lufactor<V, P> *F, workvec *W, const packedvec *a, double *D, const packedvec *v,
                         detclock *clock, const lu_rider *rider = nullptr);
// Counted twin of lu_ftran_spike_pair for the measured dual iterations (the
// same results and spike): *count1 grows by the L, eta and U entries
// processed for a (each L column one more), *count2 by those of v alone.
template <class V, class P>
void lu_ftran_spike_pair_counted(lufactor<V, P> *F, workvec *W, const packedvec *a, double *D, const packedvec *v,
                                 uint64_t *count1, uint64_t *count2, detclock *clock, const lu_rider *rider = nullptr);
// v given densely by row in vin; D may be vin (in place).
template <class V, class P>
void lu_ftran_pair_packed(lufactor<V, P> *F, double *D, double *vin, workvec *W, const packedvec *a, detclock *clock);
template <class V, class P>
void lu_ftran_pair_dense(lufactor<V, P> *F, double *D, double *vin, workvec *W, const packedvec *a, detclock *clock);

// ---- count propagation of the dual fill bias ----
// x = counts by basis position from counts b by row, passed along every
// L and U entry and capped at m (x may be b). Values and etas are unused.
template <class V, class P> void lu_ftran_dense_bias(lufactor<V, P> *F, double *x, const double *b, detclock *clock);

// ---- condition estimate ----
// kappa = ||B||_inf times the sign-choosing estimate of ||B^-1||_inf for
// the factored basis head[0..m) of lp (head[i] >= lp->ncols: the slack
// head[i] - ncols). Status 0 (kappa the estimate, or 1e75 when the solve
// overflows), 1258 without a factored basis, 1001 (kappa -1 on failure).
template <class V, class P>
int lu_estimate_condition_body(const lu_lpview *lp, const int *head, lufactor<V, P> *F, double *kappa, detclock *clock);
int lu_estimate_condition(const lu_lpview *lp, const int *head, double *kappa, detclock *clock);
// The same for the problem's factored basis, after merging its pending
// additions: their status, or 1258 when the problem holds no factor of its
// current basis (kappa -1 on every failure).
struct vntenv;
struct vntlp;
int lu_estimate_condition(vntenv *env, vntlp *lp, double *kappa, detclock *clock);
