// Strong branching on a QP node: for each candidate column (and SOS
// branch) the objective a limited dual QP simplex run reaches after the
// bounds of one child are set, starting from the node's optimal basis.
//
// The trials run on a working copy of the node problem made once per call;
// the node problem, its KKT problem (basis, factor, bounds, solution) and
// its own solution are only read, so they are exactly as they were when the
// call returns, whatever the way out. The parameters the call changes
// (ADVIND, DPRIIND, ITLIM, REINV, OBJLLIM, OBJULIM, FASTMIP, SIMDISPLAY)
// are restored on every exit.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct sosdata;

// Arguments:
//   sos                the problem's SOS sets, or null (no SOS test or branches)
//   ctype              column types ('B', 'I' count in the infeasibility counts), or null
//   candidates, tolerance, ncand
//                      candidate columns, integrality tolerance, their number
//   downobj, upobj     out per candidate: the down and up child objectives
//   downcnt, upcnt     out per candidate or null: fractional 'B'/'I' columns (then
//                      violated SOS sets) of an optimal child, -1 otherwise
//   sosset, sospos, nsos
//                      SOS branches: set index and branching position (the 'L'
//                      child zeroes the members after the position, the 'R' child
//                      those up to it, for type 2 those before it)
//   sosdownobj, sosupobj, sosdowncnt, sosupcnt
//                      the same outputs per SOS branch (counts may be null)
//   itlim              dual QP simplex iterations per trial
//   stopafter          early stop e: when e < ncand the loop ends e positions after
//                      the best-scoring candidate (2100000000: no early stop)
//   nocutoff           nonzero: the trials run without objective limits
//   itcount            out or null: total of simplex iterations
// Values: a nonbasic candidate -sense * 1e20 on both sides (no trial); a child
// whose bounds cross sense * 1e75 with count -1; a child infeasible after its
// run sense * 1e75; a child stopped by the objective limit the cutoff V (sense
// * 1e5 * the smallest power of ten at least |z|, kept just beyond the user's
// limit); a child never dual feasible the node objective z. The loop ends
// after a candidate both of whose children reach V.
// Returns 0, 1252 (the node QP is not optimal, before or after its re-solve),
// 1001, -1201 (a candidate out of range, reported here), 1263 / 1266 / 1270
// (stopped by the user, the time limit or the deterministic time limit), a
// failed run's status, or the negated status of a failed solution query.
int qp_strong_branch(vntenv *env, vntlp *lp, const sosdata *sos, const char *ctype, const int32_t *candidates,
                     double tolerance, int32_t ncand, double *downobj, double *upobj, int32_t *downcnt, int32_t *upcnt,
                     const int32_t *sosset, const int64_t *sospos, int32_t nsos, double *sosdownobj, double *sosupobj,
                     int32_t *sosdowncnt, int32_t *sosupcnt, int64_t itlim, int32_t stopafter, int nocutoff,
                     int64_t *itcount);
