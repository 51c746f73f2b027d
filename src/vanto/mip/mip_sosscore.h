// SOS scoring by pseudo reduced costs (variable-selection rule 4): for a
// violated set split after member k1 (k2 the next member), t estimates what
// moving the set's LP mass onto k1 costs and w what moving it onto k2 costs,
// priced by the objective and the split row duals of the node LP.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipsearchctx;
struct sosdata;
struct detclock;

// Estimates for set s at point x with split r (0-based member position:
// k1 = member r, k2 = member r + 1). pneg/ppos: the negative and positive
// parts of the row duals (minimisation form). work: two row-sized arrays.
void mipbr_sos_reduced_estimates(const vntlp *lp, const sosdata *sos, int32_t s, const double *x, const double *pneg,
                                 const double *ppos, double eps, int32_t r, double *work1, double *work2, double *t,
                                 double *w, detclock *clock);

// The violated set with the best score of (t, w) at the context's point
// (ties: the larger violation), or -1 in *set. 0 or 1001.
int mipbr_sos_pick_reduced(vntenv *env, vntlp *lp, mipsearchctx *ctx, const sosdata *sos, double tol, int32_t *set);
