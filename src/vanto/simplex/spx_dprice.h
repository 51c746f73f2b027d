// Dual pricing records: dual full pricing (`dualfullnorms`) and dual
// steepest-edge weights (`dsenorms`), the entering solve with the
// steepest-edge tau and the weight updates. The leaving row itself is
// chosen by the dual loop over its infeasibility set.
//
// Kinds: 1 full pricing; 6 full pricing that the dual loop switches to
// steepest edge later (it uses the full-pricing record until then); 0, 2,
// 3, 4, 5 steepest edge (0 exact initial weights, update mode chosen by
// measurement; 2 exact; 3 full-space weights; 4 unit initial weights; 5
// approximate updates).
#pragma once
#include <climits>
#include <cstdint>

#include "problem/prob_lp.h"
#include "simplex/spx_workvec.h"

struct lu_rider;

struct detclock;
struct vntenv;
struct dualstate;

constexpr int DPRICE_DROPPED = 36;  // entries of the dropped-row list

// Kinds that work with the full-pricing record.
inline bool spx_dual_kind_full(int kind) { return kind == 1 || kind == 6; }

struct dualfullnorms {
  int32_t m;
  int32_t *dropped;
};

struct dsenorms {
  int32_t kind;
  int32_t m;
  int32_t valid;  // weights computed or loaded
  int32_t tauclean;
  int32_t *dropped;
  double *weights;                              // beta
  double *tau;                                  // B^-1 rho of the last entering solve
  int32_t mode;                                 // 0 exact, 1 approximate
  int64_t n_col, n_row, n_piv;                  // measured solves and pivot rows
  int64_t t_col, t_tau, t_row, t_ratio, t_piv;  // their totals
  double history[3];
  int32_t slot;
  int32_t full;
  // Raised whenever weights change beyond the positions of the entering
  // column of an update (a reset to 1, the floor pass of kind 3 over all
  // positions, a computation of all weights), so that keys kept by
  // position know to form themselves again.
  int64_t wgen;
};

// ---- dispatch ----
// The entering column B^-1 a_j (spike kept for the factor update); with a
// steepest-edge record and rho given, tau is solved with it. A rider's
// system (lu_rider) is solved as well, in the same pass over the factor
// where the steepest-edge solve takes two vectors, else before the column.
void spx_dual_ftran_column(dualstate *ds, workvec *out, vntlp *lp, int j, const packedvec *rho, const workvec *pivrow,
                           detclock *clock, const lu_rider *rider = nullptr);
void spx_dual_update_norms(dualstate *ds, int q, const workvec *col, int r, const packedvec *rho, const workvec *pivrow,
                           vntlp *lp, detclock *clock);

// ---- full pricing ----
int spx_dual_full_setup(vntenv *env, vntlp *lp);
void spx_dual_full_free(vntlp *lp);

// ---- steepest edge ----
int spx_dse_setup(vntenv *env, vntlp *lp);
// A user's LP (not one the MIP search solves for itself) that is a
// unit-equality problem (prob_test_unit_equalities): assignment-like rows,
// costs of few distinct values, dual degenerate throughout.
bool spx_dual_unit_equality_run(vntlp *lp);
void spx_dse_free(vntlp *lp);
void spx_dse_invalidate(vntlp *lp);
// Initial weights; abort set to 1 when the abort test stopped it.
int spx_dse_compute_norms(vntenv *env, vntlp *lp, int *abort, int use_stored);
// Full-space weights of kind 3 (1 + ||rho_i||^2 + ||alpha_i||^2) into
// weights (m); abort as above. 0 or 1001.
int spx_dual_full_compute_norms(vntenv *env, vntlp *lp, double *weights, int *abort);
void spx_dse_ftran_column(dsenorms *r, workvec *out, vntlp *lp, int q, const packedvec *rho, const workvec *pivrow,
                          detclock *clock, const lu_rider *rider = nullptr);
void spx_dse_update_norms(dsenorms *r, int q, const workvec *col, int rpos, const packedvec *rho, const workvec *pivrow,
                          vntlp *lp, detclock *clock);
// The weight formulas of kinds 0, 2, 4, 5 given alpha (by position, with
// its list), the pivot position r, ||rho||^2 and, in exact mode, tau.
void spx_dse_update_weights(dsenorms *r, const workvec *col, int rpos, double rhonorm2, detclock *clock);
int spx_dse_check_due(vntlp *lp);
void lpopt_dual_dse_mode_rule(vntenv *env, vntlp *lp);

// Leaving-row choice over the positions of a list (in any order) that
// holds every position whose value can be below the threshold, the value
// of position i given by value(i) (computed as the list is walked, so that
// no array of values needs to be written first): among unmarked positions
// whose value is below the threshold, the smallest key, key = value
// (divided by its weight when weights are given, times the fill-bias
// weight when bias weights are given). It is the choice of a scan over all
// positions in order that keeps the first eligible position unless a
// later key is strictly smaller: the smallest (key, position) pair, except
// that a first eligible position whose key is not a number is never
// replaced; -1 when none. The caller charges the clock.
//
// The walk runs in a form chosen by which of weights, marks and bias are
// given, so that the loop tests none of them per position. It keeps the
// best (key, position) pair among the keys that are numbers and the lowest
// positions with and without such a key: the first eligible position has a
// key that is not a number exactly when the lowest position without one
// lies below the lowest position with one.
template <bool Weighted, bool Biased, bool Marked, class Value>
inline int spx_dual_pick_row_keyed_form(int count, const int *list, Value &value, const double *weights,
                                        const int32_t *marks, double threshold, const double *bias) {
  int best = -1, lownum = INT_MAX, lownan = INT_MAX;
  double key = 0;
  for (int t = 0; t < count; ++t) {
    const int i = list[t];
    if (Marked && marks[i]) continue;
    const double v = value(i);
    if (!(v < threshold)) continue;
    double k = Weighted ? v / weights[i] : v;
    if (Biased) k *= bias[i];
    if (k == k) {
      lownum = i < lownum ? i : lownum;
      if (best < 0 || k < key || (k == key && i < best)) best = i, key = k;
    } else if (i < lownan) {
      lownan = i;
    }
  }
  return lownan < lownum ? lownan : best;
}
template <class Value>
int spx_dual_pick_row_keyed(int count, const int *list, Value &&value, const double *weights, const int32_t *marks,
                            double threshold, const double *bias) {
  const int form = (weights ? 4 : 0) | (bias ? 2 : 0) | (marks ? 1 : 0);
  switch (form) {
    case 0:
      return spx_dual_pick_row_keyed_form<false, false, false>(count, list, value, weights, marks, threshold, bias);
    case 1:
      return spx_dual_pick_row_keyed_form<false, false, true>(count, list, value, weights, marks, threshold, bias);
    case 2:
      return spx_dual_pick_row_keyed_form<false, true, false>(count, list, value, weights, marks, threshold, bias);
    case 3: return spx_dual_pick_row_keyed_form<false, true, true>(count, list, value, weights, marks, threshold, bias);
    case 4:
      return spx_dual_pick_row_keyed_form<true, false, false>(count, list, value, weights, marks, threshold, bias);
    case 5: return spx_dual_pick_row_keyed_form<true, false, true>(count, list, value, weights, marks, threshold, bias);
    case 6: return spx_dual_pick_row_keyed_form<true, true, false>(count, list, value, weights, marks, threshold, bias);
    default: return spx_dual_pick_row_keyed_form<true, true, true>(count, list, value, weights, marks, threshold, bias);
  }
}
// Rows above which the dual pricing weights its keys by the fill bias.
constexpr int DPRICE_BIAS_ROWS = 200;
// The fill-bias weights by basis position the dual pricing applies, or null:
// only with more than DPRICE_BIAS_ROWS rows and an active dual bias.
const double *spx_dual_bias_keys(const dualstate *ds, int m);
