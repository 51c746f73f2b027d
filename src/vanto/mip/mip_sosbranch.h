// Branching on special ordered sets. A set is violated at x when more than
// one member (type 1) or more than two adjacent members (type 2) are
// nonzero. The split position follows the weighted mean of the member
// values and is clamped so that both children fix a member that is nonzero
// at x: the left child keeps the members up to the split, the right child
// those after it (type 2: from the split on).
#pragma once
#include <cstdint>

struct vntenv;
struct sosdata;
struct mipchild;
struct detclock;
struct vntlp;

// The violated set with the largest violation at x, or -1 (tolerance tol on
// the member values). *viol receives its violation.
int32_t mipbr_sos_pick(const sosdata *sos, const double *x, double tol, double *viol, detclock *clock);

// Split position r (an index into the set's members, 0-based) of set s at x:
// left child fixes members > r at 0; right child fixes members <= r (type 1)
// or < r (type 2). -1 when the set is not violated.
int32_t mipbr_sos_split(const sosdata *sos, int32_t s, const double *x, double tol);

// Two children 'L' and 'R' for set s at x, each with the bound changes that
// force its members to 0 at the bounds of nodelp (null: every member is
// fixed). *nch is 0 when the set is not violated. 0, 1001.
int mipbr_sos_children(const sosdata *sos, int32_t s, const double *x, double tol, const char *ctype,
                       const vntlp *nodelp, double bound, double estimate, mipchild **children, int32_t *capacity,
                       int32_t *nch, detclock *clock);
