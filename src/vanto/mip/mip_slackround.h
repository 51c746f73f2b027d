// Slack-based rounding of an optimal LP solution of the MIP search: a basic
// binary column of zero cost whose value is fractional is moved to 1 (or to
// 0) when every row it has an entry in has the slack to absorb the move; the
// objective stays the same. The changed row slacks are put into the basis
// by primal pivots while the rounded columns are held at their new values,
// then the columns get their bounds back, so that the LP ends with an
// optimal basis in which fewer binaries are fractional.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// lp: an LP with an optimal simplex solution (anything else is left alone);
// types: its column types; tol: the integrality tolerance. Columns with an
// entry in an equality or ranged row are not rounded. At most 10 cycles.
// On every exit the LP has its bounds of entry and ADVIND and LPMETHOD their
// values of entry; the LP holds the improved optimal basis, the result of a
// re-solve, or its basis of entry. Each scan of a basis for candidates is
// counted in env->stats.slackroundscans. A re-solve uses the method that produced
// the solution at entry, the dual simplex when that was a pivoting method.
// 0, or the negated status of a failing re-solve.
int mipbr_slack_rounding(vntenv *env, vntlp *lp, const char *types, double tol);
