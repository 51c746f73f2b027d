// Branching-variable selection of a node: the candidates (fractional
// integer columns, then indicator candidates) are filtered by the priority
// order, one is chosen by the variable-selection rule in effect, the
// direction of the first child is decided and two child records are
// filled, with an estimate of the degradation the node's subtree will see.
//
// Rules: 1 maximum infeasibility; 4 pseudo-reduced costs (product score of
// down and up scores with tie filters); 2 pseudo-costs initialised by strong
// branching, 3 strong branching and -1 minimum infeasibility
// (mip_branchrules.h).
//
// The candidate list lives in the search context: frac_cols (basis
// positions when the node LP holds a simplex basis, else columns; the
// indicator group always columns), frac_vals (fractional part f, or the
// indicator measure), fracvec_1/2 the down and up scores, fracvec_3/4 the
// down and up estimates; node_x holds the unscaled column values and
// node_objval the node objective z.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;
struct mipstate;
struct mipdata;
struct mipsearchctx;
struct mipchild;
struct sosdata;
struct indicatorset;

// The indicator constraints a node branches on: their set and the estimate
// of the objective degradations of branching down and up on the n indicator
// candidates cols at x, added to down and up, which the indicator code
// provides (ind_add_branch_degradation of genc/ind_search.h). Node
// processing passes it to the branching (null: no indicator constraints).
struct mipbrindicators {
  const indicatorset *set;
  void (*degradation)(vntenv *env, const indicatorset *set, vntlp *nodelp, int32_t n, const int32_t *cols,
                      const double *x, double *down, double *up);
};

// The outcome of a rule for the selector.
struct mipbrchoice {
  int32_t col = -1;   // chosen column, -1 none
  int32_t cand = -1;  // its slot in the candidate list
  char dir = 'N';     // 'U', 'D' or 'N'
  double x = 0.0;     // the column's LP value, unscaled
  double down = 0.0;  // estimated degradation of the down child
  double up = 0.0;    // ... of the up child
  double score = -1e75;
  int forced = 0;
};

// Returns 0, -3018 (already reported) for a chosen column beyond the
// integer limit, or the status of a called routine. *nchildren is 2 when
// children were made and unchanged otherwise. The priority filter compacts
// the candidate list in place: nfrac (and, with an indicator set,
// nind_infeas) are left at the kept counts. At the root (current node
// number 0) the node's bound changes tighten the state's global bounds.
int mipbr_select_branch(vntenv *env, mipstate *state, vntlp *lp, mipdata *mip, const char *ctype, const sosdata *sos,
                        double estfactor, const mipbrindicators *ind, double *nodeest, int32_t *prifloor, double *score,
                        int *forced, int rootflag, int64_t depth, int64_t itmark, mipchild **children,
                        int32_t *capacity, int32_t *nchildren);

// Keeps only the candidates of the highest priority (at least *prifloor);
// the relative order of the kept ones is preserved. Nothing without a
// priority array.
void mipbr_filter_by_priority(const vntlp *lp, const indicatorset *ind, int32_t *ni, const int32_t *priority,
                              int32_t *cand, double *frac, double *down, double *up, int32_t *nf, int32_t *prifloor,
                              detclock *clock);

// 'U' or 'D': the automatic direction of column col at value x.
char mipbr_choose_direction(mipstate *state, mipsearchctx *ctx, int32_t col, int forced, double x);

// Column and unscaled value of candidate slot k (first group through the
// basis head when the LP holds one).
int32_t mipbr_candidate_column(const vntlp *lp, const mipsearchctx *ctx, int32_t k, int32_t nf);
double mipbr_candidate_value(const vntlp *lp, const mipsearchctx *ctx, int32_t k, int32_t nf);
// Degradation estimates of the first-group candidate in slot k with
// fraction f by one dual pivot (0 when the LP is not ready).
void mipbr_degradation_estimates(vntenv *env, vntlp *lp, const mipsearchctx *ctx, int32_t k, double f, double *down,
                                 double *up);
// Rounding penalties of a list of basis positions with fractions frac:
// the objective degradation (user units, 1e75 when no pivot exists) of
// rounding each basic column down (f times the dual step of decreasing)
// and up ((1 - f) times that of increasing) by one dual ratio test on the
// LP's optimal simplex basis. Positions with f within tol of an integer,
// and every position when the LP has no such basis with its factor (or a
// quadratic objective), get 0 and 0.
void mipbr_estimate_rounding_penalties(vntenv *env, vntlp *lp, int32_t count, const int32_t *pos, const double *frac,
                                       double *down, double tol, double *up);

// ---- candidate scoring ----
// Product score (max(d, 0) + 1e-6) (max(u, 0) + 1e-6).
double mipbr_branch_score(double d, double u);
// Tie threshold of a best product: 0.98 b - 1.002001e-6.
double mipbr_sb_skip_threshold(double b);
// Best product over the candidates still in the race (down score >= 0);
// on a tie (second best >= threshold) the losers get down score -1 and a
// surviving preferred index wins.
void mipbr_best_product(int32_t nf, int32_t ni, double *down, const double *up, int32_t preferred, int32_t *best,
                        double *bestprod, int *tie, detclock *clock);
// 0, or 1001 when the split-dual arrays cannot grow.
int mipbr_pseudo_reduced_scores(vntenv *env, vntlp *lp, mipstate *state, mipsearchctx *ctx, const mipbrindicators *ind,
                                int32_t ni, const double *x, int32_t nf, const int32_t *cand, const double *frac,
                                int usepc, double *down, double *up);
void mipbr_add_conflict_bonus(mipstate *state, vntlp *lp, mipsearchctx *ctx, double *down, double *up, detclock *clock);
int mipbr_row_weight_scores(vntenv *env, vntlp *lp, mipsearchctx *ctx, double *down, double *up);
// Rule 4. On entry out->score holds -1e75; on return it holds the stage-1
// best product.
int mipbr_select_pseudo_reduced(vntenv *env, mipstate *state, vntlp *lp, const mipbrindicators *ind, mipsearchctx *ctx,
                                mipbrchoice *out);
// Conflict counters of a column (0 until a conflict store exists).
void mipbr_conflictstore_col_counts(mipstate *state, int32_t col, int64_t *upper, int64_t *lower);
// Clique counts of a column's positive and negative literal in the solver
// state's clique table (0 without a table).
void mipbr_clique_counts(mipstate *state, int32_t col, int64_t *pos, int64_t *neg);
