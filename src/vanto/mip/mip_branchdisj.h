// Tableau-row disjunction: for a fractional column j of the optimal node LP
// whose down branch fixes it at its lower bound, the objective degradations
// of the down and up branch by a long-step dual ratio test on j's tableau
// row (one dual iteration with bound flips), and a strengthened branching
// row x_j + sum of +-x_k over some nonbasic integer columns of that row with
// an integer right-hand side h: the children row <= h and row >= h + 1
// cover every integer point, and the LP point violates row <= h by the
// fraction of x_j.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;
struct mipsearchctx;

struct mipdisjunction {
  int32_t m = 0;              // row length; 0 when no row is made
  double h = 0.0;             // right-hand side
  std::vector<int32_t> cols;  // row columns, increasing
  std::vector<double> coef;   // +1 or -1 (1 for j)
  double p = 0.0;             // down penalty (row <= h)
  double q = 0.0;             // up penalty (row >= h + 1)
  int flag = 0;               // the strengthened row's down side is infeasible
};

// j: the chosen column, a first-group candidate of the search context's
// list (nf of them); x its unscaled value; ctype the column types. Makes no
// row (m = 0) when j is not a candidate (p and q untouched), when j's lower
// bound is below floor(x), when a free or superbasic variable is in the row
// (p = 1e75), when a penalty is infinite, or when no column strengthens the
// row. Values are in the user's units.
void mipbr_tableau_disjunction(vntenv *env, vntlp *lp, const mipsearchctx *ctx, int32_t nf, int32_t j,
                               const char *ctype, double x, mipdisjunction *out);

// One breakpoint of the long-step ratio test: ratio and weight (1e75: the
// variable cannot pass in full), and the objective rate d of the variable.
struct mipbreakpoint {
  double ratio;
  double weight;
  double range;  // u - l of the variable (1e75 when a bound is infinite)
  double d;      // |reduced cost|
};

// The long-step value of a list with starting slope sigma < 0: breakpoints
// passed in increasing ratio while the slope stays negative; 1e75 when all
// pass and the slope stays below -eprhs (and for an empty list). *t is the
// ratio where the step stops (the largest ratio when all pass).
double mipbr_long_step_value(std::vector<mipbreakpoint> list, double sigma, double eprhs, double *t);
