// Evaluation of the MIP starts before the search (on the presolve road, on
// the user's problem before presolve), their hand-over to the search of the
// reduced problem, and the carried-over starts after the search.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;

// Turns the problem's starts into integer-feasible solutions before the
// search: level 1 checks a complete start (an incomplete one is first
// completed by propagation), levels 2-4 solve the problem with the start's
// integer values fixed (a sub-MIP on a child environment). Solutions go to
// the incumbent store and the search pool of lp's solver state, which must
// exist. Nothing is evaluated under ADVIND 0 (outside the second phase of
// populate). With resume set (the optimization continues a search) the
// carried-over starts (level -1) are skipped. Returns 0 with *stop a MIP
// status that ends the optimization (0 for none), or an error code.
int mipstart_evaluate(vntenv *env, vntlp *lp, bool resume, double start_time, int *stop);
// Whether a stop status of the evaluation ends the optimization: always in
// evaluate-only mode, otherwise unless polishing is requested (POLISHTIME or
// a PolishAfter condition), when presolve and the search go on.
bool mipstart_stop_ends(const vntenv *env, const vntlp *lp);
// Offers the former incumbents of from's solver state (the worst first) and
// then its incumbent, each crushed into the columns of `to` (the reduced
// problem of from's presolve record), to to's incumbent store when it is a
// solution of `to`; not to its pool (from's pool holds them already). The
// incumbent keeps the number of the node that found it. 0 or an error.
int mip_incumbent_transfer(vntenv *env, vntlp *from, vntlp *to);
// The hand-over from a problem whose starts were evaluated before presolve
// to the search of `to`, the reduced problem of from's presolve record: the
// solutions of from's store go over (mip_incumbent_transfer) and the repair
// list is mapped as by mipstart_crush_retained. Both solver states must
// exist. 0 or an error.
int mipstart_hand_over(vntenv *env, vntlp *from, vntlp *to);
// Maps the repair list of from's solver state into to's (the reduced problem
// of from's presolve record): to's list is emptied, then every vector that
// crushes is kept, in order. 1001 (to's list left empty) on memory.
int mipstart_crush_retained(vntenv *env, vntlp *from, vntlp *to);
// The repair list of the problem's solver state: one dense vector (one
// value per column, zero where the start gives none) per start kept for
// repair. free_retained empties it; retain_flagged rebuilds it from the
// starts whose flag (one per start of the store) is nonzero, `flagged` of
// them, while memory lasts.
void mipstart_free_retained(vntlp *lp, detclock *clock);
int mipstart_retain_flagged(vntenv *env, vntlp *lp, int32_t flagged, const int32_t *flags);
// Replaces the problem's starts by carried-over starts (level -1), one per
// pool solution, or the incumbent alone when the pool is empty; none when
// neither exists. Nothing is done while the store is in evaluate-only mode.
int mipstart_from_solutions(vntenv *env, vntlp *lp);
