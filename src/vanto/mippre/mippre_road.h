// The presolve road of VNTmipopt on MIP presolve's side: the map back of
// the reduced search (the driver's road, mipsearch/search_road.cpp, runs
// mippre_presolve before it and pre_represolve_mip on a restart).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// Maps the result of the reduced search back into lp's solver state: the
// reduced incumbent and the reduced search pool's solutions become offers
// to lp's incumbent store (and search pool), the counts and the best
// bound are copied. When presolve removed everything, the one point it
// left becomes the incumbent (VNTERR_PRESLV_INF when it is ruled out).
// 0 or a status.
int mippre_road_unpresolve(vntenv *env, vntlp *lp);

// The transfer of a search of the reduced problem red back to lp, the
// problem it was presolved from: the solutions red's incumbent store keeps
// beside its incumbent (last first), then the incumbent itself, each
// mapped back to lp's columns (and checked on lp when CHECK_ORIGINAL is 1) and
// offered to lp's incumbent store and search pool, with slot, run,
// nodecount, nodenum and progress passed to the offer (the incumbent offers
// the number of the node that found it). Nothing when red's incumbent
// values are out of date. *accepted (may be null): 1 when lp's store took
// at least one. 0 or the first failing status.
int pre_uncrush_solution_pool(vntenv *env, vntlp *lp, vntlp *red, int32_t slot, int32_t run, int64_t nodecount,
                              int64_t nodenum, int64_t progress, int *accepted);
