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
struct mipstate;
struct detclock;

// Estimates for set s at point x with split r (0-based member position:
// k1 = member r, k2 = member r + 1). pneg/ppos: the negative and positive
// parts of the row duals (minimisation form). work: two row-sized arrays.
void mipbr_sos_reduced_estimates(const vntlp *lp, const sosdata *sos, int32_t s, const double *x, const double *pneg,
                                 const double *ppos, double eps, int32_t r, double *work1, double *work2, double *t,
                                 double *w, detclock *clock);

// The violated set with the best score of (t, w) at the context's point
// (ties: the larger violation), or -1 in *set; over the listed sets when a
// list is given. 0 or 1001.
int mipbr_sos_pick_reduced(vntenv *env, vntlp *lp, mipsearchctx *ctx, const sosdata *sos, double tol, int32_t *set,
                           const int32_t *list = nullptr, int32_t nlist = 0);

// Shares of the two children of set s split at r at point x: the part
// weight (1e-10 + mass) * members with |x| > 1e-10 of the members the 'L'
// child forces to zero (after the split) and of those the 'R' child forces
// to zero, each over their sum.
void mipbr_sos_shares(const sosdata *sos, int32_t s, int32_t r, const double *x, double *lshare, double *rshare);

// The set to branch on under variable-selection rule 3 (strong branching:
// the first STRONGCANDLIM violated sets tried both ways, the best product
// of the objective gains) or rule 2 (pseudo-costs of the state's
// `sospseudocosts`: sets without both costs are strong-branched first and
// get them; then the best product of share times cost, a tie within 1e-4
// decided by the pseudo reduced costs). A set one of whose trials the
// cutoff closes is taken at once; a strong-branching failure other than a
// stop takes the middle candidate. *set -1 when nothing is chosen (an
// infeasible node LP, no violated set). 0, 1001, or the MIP status of a
// stop in strong branching (114 user, 108 and 132 time limits).
int mipbr_sos_select_rule(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx, const sosdata *sos, double tol,
                          int rule, int32_t *set);
