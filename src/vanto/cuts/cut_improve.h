// Local improvement of a heuristic solution: an optimal point of a
// sub-problem (an LP over the columns of the working problem) is moved by
// single and pair steps of its integer columns that keep every row of the
// working problem satisfied; when the objective improved below the cutoff
// the integer columns of the sub-problem are fixed at the new point and its
// LP is solved again for the continuous columns. The heuristics call it on
// their node LP before a point is offered to the incumbent store.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipnodelpctx;
struct detclock;

// The rows of the working problem as the moves see them: every row is
// lo <= activity <= hi, so that the four senses follow one rule ('L': lo
// = -inf; 'G': hi = +inf; 'E': lo = hi = rhs; 'R': the two ends of the
// range, which is what the range column of the row allows).
struct improverows {
  int32_t m = 0;
  int32_t n = 0;
  const char *sense = nullptr;
  const double *lo = nullptr;
  const double *hi = nullptr;
  // Column-wise matrix (64-bit starts and ends) and its row-wise copy.
  const int64_t *cbeg = nullptr;
  const int64_t *cend = nullptr;
  const int32_t *cind = nullptr;
  const double *cval = nullptr;
  const int64_t *rbeg = nullptr;
  const int64_t *rend = nullptr;
  const int32_t *rind = nullptr;
  const double *rval = nullptr;
  const double *obj = nullptr;  // minimisation form (objective sense applied)
  const char *ctype = nullptr;  // 'C' continuous, any other letter integer
  const double *lb = nullptr;
  const double *ub = nullptr;
};

// Single moves: each integer column by one unit (both directions), the rows
// it would violate repaired by singleton columns of those rows and rows it
// leaves slack used by singleton columns that lower the objective. act
// holds the row activities and is kept current; *moves grows by the moves
// made, *z (minimisation form) falls by their gain. 0 or 1001.
int mip_improve_one_opt(const improverows &p, double *x, double *act, int64_t *moves, double *z, double tolint,
                        double tolfeas, detclock *clock);

// Pair moves (an integer column with a partner that repairs what it breaks),
// at most three sweeps; same conventions as above. 0 or 1001.
int mip_improve_pair_moves(const improverows &p, double *x, double *act, int64_t *moves, double *z, double tolint,
                           double tolfeas, detclock *clock);

// Improves the optimal point of the node LP `sub` on the rows of the working
// problem `lp` (same columns). state supplies the column bounds and the
// cutoff (may be null: the problem's bounds, no cutoff); ctx the
// integrality tolerance and lpctx the node-LP settings of the re-solve (both
// may be null). Nothing is changed unless a move improved the objective
// below the cutoff; then the integer columns of sub are fixed at the moved
// point and sub is solved again, *obj receiving its objective (minimisation
// form). 0, 1001 or the status of the LP solve; *improved (optional) is 1
// when the LP was solved again.
int mip_improve_solution(vntenv *env, mipstate *state, vntlp *lp, vntlp *sub, mipsearchctx *ctx, mipnodelpctx *lpctx,
                         double *obj, int *improved = nullptr);
