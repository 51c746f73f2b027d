// Knapsack cover cuts: a 0-1 knapsack from a base row of the cut-building
// kit, a lifted cover (or packing) inequality over it, and the generators
// of the kit that write that inequality into the kit's output row.
//
// A knapsack reads sum a_i y_i <= b with weights a_i > 0, where item i
// stands for y_i = x_j (complement flag 0) or y_i = 1 - x_j (flag 1) of
// column j. The inequalities have integral coefficients and right-hand
// sides and read sum coef_j x_j <= rhs in the columns.
#pragma once
#include <cstdint>
#include <functional>

#include "base/util_detclock.h"
#include "cuts/cut_ws.h"

struct vntenv;
struct mipcliqueview;

// What the cover generators read while the cover separator runs (the
// workspace's `cover`): the environment (hidden MIP parameters 2122 and
// 2083 choose the cover routines; the covering LP runs on it) and the
// state's clique table for the GUB covers (null: none).
struct cutcoverctx {
  vntenv *env;
  const mipcliqueview *cliques;
};

// The knapsack of one row sum val_k x_ind[k] <= rhs over the columns of a
// workspace: free binaries (bounds 0 and 1 in lb/ub) become items, columns
// switched off by a binary (switchoff, may be null) with a negative
// coefficient move onto that binary, every other column goes into the
// capacity at its bound of least activity. acc is zero on entry and on
// return (ncols entries). cols/w/cmpl need room for count items. Returns
// the item count, -1 when the knapsack cannot be violated (its weights add
// up to less than the capacity + 1e-6).
int32_t cut_cover_knapsack(const int32_t *switchoff, const char *ctype, const double *lb, const double *ub,
                           int32_t ncols, double rhs, int32_t count, const int32_t *ind, const double *val, double *acc,
                           int32_t *cols, double *w, int32_t *cmpl, double *cap, detclock *clock);

// The knapsacks of the model row sides of a prepared workspace under its
// global bounds: 'L' rows in their sense (side 0), 'G' rows negated (side
// 1), 'E' rows both ways. For each side with at least two items, f(row,
// side, m, b) gets the item count and the capacity, the items being in the
// workspace's knapsack scratch (columns ws->I[1], weights ws->D[1],
// complement flags ws->I[5]). Returns the reserve status, 1001, or the
// first nonzero value of f (which ends the walk), else 0.
int cut_cover_row_knapsacks(sepworkspace *ws, detclock *clock,
                            const std::function<int(int32_t row, int side, int32_t m, double b)> &f);

// Lifted cover of a knapsack at the LP point x (one value per column):
// greedy packing with up-lifting, single-item and extended cover
// fall-backs, down-lifting of the items fixed at one and up-lifting of the
// items at zero. key: an optional per-column order key (reduced costs) for
// the lifting order. The result has *cnt entries (0: no cut) in
// ocols/ocoefs (room for m) and right-hand side *rhs. Returns 1004 without
// a workspace, the reserve status, else 0; a lifting table that would
// exceed its cap (or memory) gives no cut, not a failure.
int cut_cover_separate(sepworkspace *ws, int32_t m, const int32_t *cols, const double *w, const int32_t *cmpl,
                       const double *x, double b, const double *key, int32_t *cnt, double *rhs, int32_t *ocols,
                       double *ocoefs, detclock *clock);

// Exact routine: a minimal cover of the knapsack at the LP point x with
// exact sequential lifting, or (2 < items <= L) the facet of the covering
// LP over its maximal packings, as hidden MIP parameter 2122 of env says
// (2: exact lifting; 4: exact lifting unless the knapsack is small; other
// values: the LP route); mu is the minimum cover violation. *lpflag tells
// that the covering LP showed a violated inequality. Returns 1004 without a
// workspace, the reserve status, the positive status of an LP operation,
// else 0 (also when no cut was found: *cnt 0).
int cut_cover_exact(vntenv *env, sepworkspace *ws, int32_t m, const int32_t *cols, const double *w, const int32_t *cmpl,
                    double b, double mu, const double *x, const double *key, int32_t *cnt, double *rhs, int32_t *ocols,
                    double *ocoefs, int32_t L, int *lpflag, detclock *clock);

// Generator bits 1 and 2 of the kit: the knapsack cover of the base row
// with the workspace's global bounds, and the local cover with its node
// bounds (global bounds without node bounds). The output row holds the cut
// when *violation > 0. minviol: the minimum violation of a kept cut. The
// knapsack cover reads the workspace's cover context for its routines
// (COVER_LIFTING and SHORT_KNAPSACK; without one only cut_cover_separate runs).
int cut_gen_knapsack_cover(sepworkspace *ws, const cutrow *base, const double *x, const double *key, double minviol,
                           cutrow *out, double *violation, detclock *clock);
int cut_gen_local_cover(sepworkspace *ws, const cutrow *base, const double *x, const double *key, double minviol,
                        cutrow *out, double *violation, detclock *clock);

// Most places the lifting table may take (128 MB of doubles); a table that
// would grow past it, or a coefficient sum that would need it, gives no
// cut.
constexpr int64_t CUT_COVER_TABLE_CAP = int64_t(1) << 24;

// Maximal packings of items 0 .. last (at most 32) for capacity b (widened
// by 1e-14 times the largest weight), as bit masks in depth-first order
// (an item left out before it is taken). 0: all stored; 1: more than
// `room`; 2: fewer than 2 items.
int cut_enum_packings(int32_t last, const double *w, int64_t room, uint32_t *masks, int64_t *count, detclock *clock,
                      double b);

// The most violated inequality sum c_i y_i <= rhs valid for every 0-1 point
// of the knapsack of n <= 32 items (weights w, LP values y, capacity b), by
// the covering LP over the maximal packings and its dual, scaled to
// integers by the optimal basis's determinant. *made tells that the LP
// showed a violated inequality (optimum above 1 + mu / n). Items heavier
// than the capacity are in no packing: they stay out of the LP and get
// coefficient 0. Returns 0, a negative no-cut status (-1 n outside 1 .. 32,
// -2 n = 1 or too many packings, -3 a dual value above 1, -4 determinant 0
// or too large, -5/-6 not integral after scaling), 1001, or the status of
// an LP operation. The LP runs on a cutcoverlpguard's environment: env's
// parameters are as they were on every path.
int cut_cover_facet_lp(vntenv *env, int32_t n, const double *w, const double *y, double *coef, double *rhs, double b,
                       double mu, int *made);

// The environment the covering LPs solve on: a child of env (a copy of its
// parameters) with no display, no presolve, tolerances 1e-9 and Markowitz
// 0.99, so that the caller's environment, which its callbacks and other
// threads read, never sees them; freed when the guard goes out of scope.
// When no child can be made the parameters are set on env itself and every
// one is put back when the guard goes out of scope.
class cutcoverlpguard {
 public:
  explicit cutcoverlpguard(vntenv *env);
  ~cutcoverlpguard();
  cutcoverlpguard(const cutcoverlpguard &) = delete;
  cutcoverlpguard &operator=(const cutcoverlpguard &) = delete;
  vntenv *env() const { return child_ ? child_ : env_; }

 private:
  vntenv *env_;
  vntenv *child_ = nullptr;
  int ival_[3] = {0, 0, 0};
  double dval_[3] = {0, 0, 0};
};

// The covering LP min sum z_S over np packings (bit i of masks[s]: item i
// of k) with rows sum_{S contains i} z_S >= r_i. When optimal (*optimal
// 1): its value *z, the k row duals pi and, when cstat is given, the final
// basis (np column and k row statuses). Returns 0 or the status of an LP
// operation; env is the environment of a cutcoverlpguard. The wall-clock
// time of the call goes to env->stats.coverlpseconds (the guard adds its
// child's to the caller's environment).
int cut_covering_lp(vntenv *env, int32_t k, int64_t np, const uint32_t *masks, const double *r, int *optimal, double *z,
                    double *pi, int *cstat, int *rstat);
