// Local improvement of a heuristic solution before it is offered: the
// optimal point of a sub-problem (an LP over the working problem's columns,
// such as the node LP with the integer columns fixed) is moved one unit at
// a time on integer columns while every row of the working problem stays
// satisfied: single moves repaired by singleton columns of the rows they
// break, then moves of pairs of columns. When the objective improved and
// still beats the cutoff, the integer columns of the sub-problem are fixed
// at the new values and its LP is solved again for the continuous columns.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipdata;
struct mipnodelpctx;
struct detclock;

// 0 when nothing was done or the LP was solved again (*obj its objective in
// minimisation form, left alone otherwise), 1001, or the status of a called
// operation. A point that violates a row of lp is left alone.
int mip_improve_solution(vntenv *env, mipstate *state, vntlp *lp, vntlp *sub, mipdata *mip, mipnodelpctx *lpctx,
                         double *obj);

// The working data of the single moves: the problem's columns (column-wise
// starts and ends into ind/val, rows' senses), bounds, objective times the
// sense, the point and the row slacks ('G' rows negated).
struct mipimprovedata {
  int32_t m = 0, n = 0;
  const int64_t *beg = nullptr, *end = nullptr;
  const int32_t *ind = nullptr;
  const double *val = nullptr;
  const char *sense = nullptr;
  const char *ctype = nullptr;
  const double *lb = nullptr, *ub = nullptr;
  const double *cost = nullptr;  // objective coefficient times the sense
  // The row-wise copy (for the pair moves).
  const int64_t *rwbeg = nullptr, *rwend = nullptr;
  const int32_t *rwind = nullptr;
  const double *rwval = nullptr;
};
// Single moves with singleton repairs over every integer column (one
// sweep): *moves counts the moves made, *z the objective. 0 or 1001.
int mip_improve_one_opt(const mipimprovedata &p, double *x, double *slack, int64_t *moves, double *z, double tolint,
                        double tolfeas, detclock *clock);
