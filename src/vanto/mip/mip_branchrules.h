// The branching rules that measure children by strong branching and the
// minimum-infeasibility rule:
//   rule 2 (pseudo-costs, also the default rule): candidates whose
//     pseudo-costs rest on too few observations are first strong-branched
//     under a budget tied to the simplex work of the search; the trials teach
//     the pseudo-costs, may fix columns whose child is cut off and may pick a
//     child whose LP solution is integral;
//   rule 3 (strong branching): one-pivot estimates, fixing of candidates
//     whose estimate cuts a child off, strong branching on the best
//     STRONGCANDLIM candidates, the best product of the trial degradations;
//   rule -1 (minimum infeasibility): the candidate closest to an integer, or
//     to the side that BRDIR asks for.
// All read the candidate list of the search context (see mip_branch.h).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipbrchoice;
struct mipbrindicators;

// Rule 2. Returns 0, 1001, a status of the bound-change list, the MIP stop
// statuses 114, 108, 132, or a strong-branching failure other than "no
// optimal basic solution". rootflag: the node is the root.
int mipbr_select_pseudocost(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx, const char *ctype,
                            const mipbrindicators *ind, int rootflag, int64_t itmark, mipbrchoice *out);
// Rule 3; statuses as rule 2.
int mipbr_select_strong(vntenv *env, mipstate *state, vntlp *lp, mipsearchctx *ctx, const char *ctype,
                        const mipbrindicators *ind, int64_t itmark, mipbrchoice *out);
// Rule -1; on entry out->score holds the starting best value.
void mipbr_select_mininfeas(vntenv *env, mipstate *state, vntlp *lp, const mipbrindicators *ind, mipsearchctx *ctx,
                            mipbrchoice *out);

// The reliability threshold T of the strong-branching budget: q simplex
// iterations of the search, I of them in strong branching, r restarts.
int64_t mipbr_reliability_threshold(int64_t q, int64_t sbits, int32_t restarts);

// Whether the strong branching of a worker of a parallel search on node LP
// lp shares its trials with idle workers: its stored matrix extends over
// at least 20000 entries (nw04's node LP, 62077 entries in 3945 columns,
// does; rout's, 9134, and mas76's, 1855, do not). On small node LPs a trial
// costs little beside the copy each shared trial makes and the wake-up of
// the helpers (four threads: mas76 4.07 to 4.85 s, markshare_4_0 7.75 to
// 10.42 s).
bool mipbr_sb_shares_trials(const vntlp *lp);

// The iteration limit of a trial for the STRONGITLIM value s (0: automatic).
int64_t mipbr_sb_iteration_limit(int64_t s);

// A trial child whose LP solution has no fractional column: among the
// listed candidates the side with the smallest value (up before down per
// candidate, first on ties). z the node objective (minimisation form),
// sense the LP's objective sense. Returns 1 and fills out when it chose.
int mipbr_pick_integral_child(int32_t n, const int32_t *cols, const double *vals, const int32_t *downcnt,
                              const int32_t *upcnt, const double *down, const double *up, double z, int sense,
                              mipbrchoice *out);

// Fixes the listed candidates whose trial child reaches the cutoff c: the
// bound goes into the node's bound-change list and onto the node LP, the
// node objective rises; stops at a candidate with both children cut off.
// Returns 0 or 9012; *nfixed the number of fixings, out the decision when
// some fixing was made.
int mipbr_apply_cutoff_fixings(vntenv *env, vntlp *lp, mipsearchctx *ctx, const char *ctype, int32_t n,
                               const int32_t *cols, const double *vals, const double *down, const double *up, double c,
                               int sense, mipbrchoice *out, int32_t *nfixed);
