// Walk on the optimal face of the root LP: on a copy whose feasible points
// are the LP's optimal solutions (nonbasic columns with a nonzero reduced
// cost fixed where they sit, rows with a nonzero dual made equalities, zero
// objective), objective coefficients push integer columns towards a bound
// and columns that reached one (or refused to move) are fixed; the basis of
// the copy's solution with the fewest fractional integer columns is put
// into the LP, which is re-solved from it by the primal simplex.
#pragma once

struct vntenv;
struct vntlp;
struct mipstate;

// lp: an LP with an optimal simplex solution; types: its column types;
// state (or null): the solver state whose clique table gives the columns
// that a binary's fixing fixes too.
// LPs with fewer than 10 fractional integer columns are left alone. The
// walk is deterministic for a given RANDOM_SEED (the seed); it
// tests the abort check every cycle and stops after a cycle and tick cap.
// 0, 1001, or the negated status of a failing solve or basis call on lp.
int mipbr_optimal_face_walk(vntenv *env, const mipstate *state, vntlp *lp, const char *types);
