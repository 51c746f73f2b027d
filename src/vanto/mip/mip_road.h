// Steps of the MIP driver that the search below it takes part in: the
// restart statuses and the restart checks of a pass of the presolve road
// (mipsearch/search_road.h). The driver's own steps around the search are
// in mipsearch/search_driversteps.h.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipnode;

// Status of a search on the reduced problem that stopped to restart
// (presolve the problem again with what the search learnt): MIP_RESTART
// from the restart decision of branch and cut, MIP_RESTART_ROOT after the
// root.
constexpr int MIP_RESTART = 201;
constexpr int MIP_RESTART_ROOT = 203;
// True when the search of lp, whose root LP left nfrac fractional columns,
// should restart after its root: lp is the reduced problem of a road's
// first pass, REPEATPRESOLVE (by emphasis when automatic) is not 0, the
// root is not integral, and in the automatic mode more than a quarter of
// the columns are fixed at the root.
bool mip_road_restart_wanted(vntenv *env, const vntlp *lp, const mipstate *state, int32_t nfrac);
// The check between the root cut rounds: true when lp may restart after
// its root under the automatic mode (REPEATPRESOLVE -1) and more than a
// quarter of its columns are fixed already, so that the remaining rounds
// are left to the presolved problem.
bool mip_road_restart_due(vntenv *env, const vntlp *lp, const mipstate *state, int32_t nfrac);
// Number of restarts of the solve running on env that led to the search now
// running (0 in a first pass); progress lines of the root steps are printed
// only at 0.
int mip_road_restart_count(const vntenv *env);
