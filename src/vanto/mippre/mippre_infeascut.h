// Infeasibility cuts: the <= proof row of an LP that ended infeasible
// (Farkas multipliers of the dual simplex) or at the objective limit (row
// duals plus the objective row with the cutoff), over the global bounds,
// the global bound tightening it gives, and the one cut (the row or a
// knapsack cover from it) that it adds to the search's cut pool.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipproofdest;

// The proof row sum coefs x <= *rho over columns cols (count entries; 0
// when the LP gives none); *level the proof level (1 without cut rows).
int mipbr_infeas_proof_row(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *state, int32_t *level, int32_t *count,
                           double *rho, int32_t *cols, double *coefs);
// Tightens the state's global bounds with the part of the proof row that
// the node's own bound changes violate (*tightened counts the bounds moved)
// and stores at most one cut from it: the strengthened row, or a knapsack
// cover at the point x (one value per column; null: none, no cover). With
// dest the cut goes into the thread's part of the state's cut pool and
// from there into dest's LP.
int mipbr_add_infeasibility_cuts(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, mipsearchctx *ctx,
                                 mipstate *state, int32_t *tightened, const mipproofdest *dest = nullptr);
