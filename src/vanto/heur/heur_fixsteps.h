// The fixing steps on the propagation engine (heur_prop.h): a candidate
// list fixed column by column (heur_prop_fix_list) and the clique dive
// (heur_prop_clique_dive); after every decision the engine propagates, and
// a decision that proves infeasible or reaches the cutoff is undone and its
// opposite tried, at most 10 times per call. Also the pieces of
// fix-and-propagate (ids 14-17) and of the propagation dives (ids 3-6).
#pragma once
#include <cstdint>

#include "heur/heur_mgr.h"

struct heurpropwork;
struct mipcliqueview;

constexpr int HEURFIX_MAX_FLIPS = 10;

// Candidate codes: j nearest to x, n + j down, 2n + j up.
enum heurfixdir { HEURFIX_NEAREST = 0, HEURFIX_DOWN = 1, HEURFIX_UP = 2 };
// Counting modes of the fixing steps: fixings that moved a column from its
// LP value by more than the tolerance, or columns fixed.
enum heurfixcount { HEURFIX_COUNT_DEVIATIONS = 0, HEURFIX_COUNT_FIXED = 1 };

// The run's cutoff (the incumbent store's, else 1e75) and integrality
// tolerance.
double heur_cutoff(const heurrun &r);
double heur_epint(const heurrun &r);
// The engine can run on the search problem: a search context, a row-wise
// copy of all rows and columns, global bounds, a node LP.
bool heur_prop_usable(const heurrun &r);
// The node bounds of all columns (integer bounds rounded inward).
int heur_prop_node_bounds(heurrun &r, double *lb, double *ub);

// Decides column j in direction dir on the engine's bounds (recorded and
// updated). The value chosen: *up true when the column went up.
void heur_fix_decide(heurpropwork *w, int32_t j, int dir, double x, bool *up, double *u);
// The opposite of that decision (after the step was undone).
void heur_fix_opposite(heurpropwork *w, int32_t j, bool up, double u);

// Fixes the listed items in order while *status is 0 and *c < limit. 0 or
// the MIP status of an abort (tested before every 100th item).
int heur_prop_fix_list(vntenv *env, heurpropwork *w, const double *x, double tol, double z, int32_t count,
                       const int32_t *codes, int32_t limit, int32_t *c, int *status, int countmode);
// Decides cliques whose LP values violate or meet the clique, from a start
// drawn from hs, while *status is 0, *c < limit and cliques remain.
void heur_prop_clique_dive(vntenv *env, heurstats *hs, const mipcliqueview *cv, heurpropwork *w, const double *x,
                           double tol, double z, int32_t limit, int32_t *c, int *status);
// Whether the clique dive chooses a clique of the given literals (k > 0
// column k - 1 at 1, k < 0 column -k - 1 at 0) at x; *best its best
// literal's position.
bool heur_clique_chosen(const heurpropwork *w, int32_t size, const int32_t *lits, const double *x, int32_t *best);

// Fix-and-propagate: the order and values of modes -1, 0, 1 (by locks) and
// of mode 2; one pass over k positions (*result -1 all fixed, the position
// that failed, or 2100000000: no retry); the heuristic in mode -1..2.
int heur_fixprop_order_by_locks(heurrun &r, int mode, const double *lb, const double *ub, int32_t *order,
                                int32_t *value, int32_t *k);
int heur_fixprop_order_mode2(heurrun &r, const double *x, const double *lb, const double *ub, int32_t *order,
                             int32_t *value, int32_t *k);
int heur_fixprop_run(heurrun &r, int32_t k, const int32_t *order, const int32_t *value, double *lb, double *ub,
                     int32_t *result);
// Up to 25 passes from the node bounds (clamped, general integers narrowed
// around x); a column that failed moves to the front of the order.
// *success: a pass fixed every column; *passes: the passes run.
int heur_fixprop_passes(heurrun &r, int32_t k, int32_t *order, int32_t *value, const double *x, double *lb, double *ub,
                        int *passes, bool *success);
int heur_fixprop(heurrun &r, int mode, int *found, double *objective, int lazytag);

// Propagation dives (ids 3-6 run modes 0-3). The fixing limit of round j
// (from 0) with N integer infeasibilities at the start: max(5, N/20) in
// mode 1, max(10, N/10) in mode 3, else none; from round 21 on or once j
// reaches N, none, and *mode becomes 0 for good.
int32_t heur_dive_round_limit(int *mode, int32_t j, int32_t N);
// Whether a round follows when j rounds are done and the re-solved LP has
// fs fractional columns and violated SOS sets.
bool heur_dive_next_round(int mode, int32_t j, int32_t N, int32_t fs);
// The fractionality list: candidates, nearly integral first; the count.
int32_t heur_list_by_fractionality(heurrun &r, const double *x, const double *lb, const double *ub, double tol,
                                   int32_t *list, double *key);
int heur_propagation_dive(heurrun &r, int mode, int *found, double *objective, int lazytag);
