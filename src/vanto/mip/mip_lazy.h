// Lazy constraints and user cuts in the MIP search: the points where the
// search loads them, enforces lazy constraints on integral node LPs and on
// unbounded directions, and tests candidate points against them.
//
// The pools and their enforcement sit above the search (`genc/`, which
// reads the cut pools of `cuts/`); they reach it through `miplazyhooks`,
// installed once while the library loads. Without them (a static test
// program that references no object of `genc/`) the search loads nothing
// and every point passes.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct vntlp;

// What an enforcement did to the node LP (never a status: the caller reads
// it beside the status).
enum mip_lazy_effect : int {
  MIP_LAZY_KEPT = 0,      // the node LP is as it was: its point satisfies what was found
  MIP_LAZY_RESOLVED = 1,  // rows were added and the node LP solved again
};

// What the lazy-constraint or cut callback said of a heuristic's point.
enum mip_lazy_verdict : int {
  MIP_LAZY_UNJUDGED = 0,  // no such callback (or nowhere to keep its rows): the point is not judged
  MIP_LAZY_PASSED = 1,    // the callback gave no row the point violates
  MIP_LAZY_CUT_OFF = 2,   // a row the callback gave cuts the point off
};

// Lazy rows copied out for a solve that states them as ordinary rows.
struct mip_lazy_rowset {
  int count = 0;
  std::vector<double> rhs, val;
  std::vector<char> sense;
  std::vector<int> beg, ind;
};

struct miplazyhooks {
  // User cuts and lazy constraints of the solve's user problem into the
  // pools of lp's solver state, crushed into lp's columns. 0 or a status
  // (1121 reported when a lazy row cannot be crushed).
  int (*load)(vntenv *env, vntlp *lp);
  // Enforcement at a node LP whose solution is integral: violated lazy rows
  // and rows of the lazy-constraint or cut callback (wherefrom 115) enter
  // the node LP, which is solved again while its solution stays integral.
  // *z and *outcome (MIP_OUT_*) follow the last solve. 0 or a status.
  int (*enforce)(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, int *outcome, mip_lazy_effect *effect);
  // Enforcement on the unbounded direction of an unbounded node LP
  // (wherefrom 116); *z follows the last solve. 0 or a status.
  int (*enforce_ray)(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, mip_lazy_effect *effect);
  // The root's lazy-row reduction (LAZY_ROOT_ROWS at 1): rows of
  // the node LP that are slack at its optimal root solution leave the LP
  // for the lazy pool; the LP is solved again (*z follows). 0 or a status.
  int (*root_reduction)(vntenv *env, vntlp *lp, vntlp *nodelp, double *z);
  // The user's cut callback (else the user-cut callback) at a fractional
  // LP of the cut rounds: wherefrom 106 (a round) or 114 (after the last
  // round). Its rows go to the search pool's part of thread 0. *abort set
  // when the user asked to end the rounds. 0 or a status.
  int (*cut_callback)(vntenv *env, vntlp *lp, vntlp *nodelp, int wherefrom, int *abort);
  // True when a cut or user-cut callback is installed for lp's search.
  bool (*has_cut_callback)(const vntlp *lp);
  // True when point x of lp violates no lazy constraint of lp's pool by
  // more than EPRHS (true without a pool). A point that did not come through
  // the enforcement (enforced false: heuristics, user solutions, MIP starts)
  // is refused while a lazy-constraint or cut callback is installed: only
  // the callback knows its constraints, and it judges node LP points only.
  bool (*satisfied)(vntenv *env, const vntlp *lp, const double *x, bool enforced);
  // Tangent cuts of the quadratic constraints a node LP leaves to the outer
  // approximation, in rounds at the node LP's point: at the root (root
  // true: while the LP stays optimal; outcome may be null) or at a
  // fractional node (while the outcome stays fractional or integral). The
  // node LP is solved again after each round; *z and *outcome follow. 0, a
  // stop status of the node LP or an error.
  int (*separate_cones)(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, int *outcome, mip_lazy_effect *effect,
                        bool root);
  // The check of a node LP's integral point x (objective *z) against the
  // quadratic constraints the node LP leaves to the outer approximation (a
  // point of an LP without them is only tested against lp's constraints).
  // *result: 0 none violated; 1 completed (the integer columns fixed, the
  // continuous problem solved: x and *z replaced by its solution); 2 the
  // completion is infeasible; 3 it ended without an answer. 0 or a status.
  int (*check_cones)(vntenv *env, vntlp *lp, vntlp *nodelp, double *x, double *z, int *result);
  // The root passes that choose the node relaxations of a MIQCP whose node
  // LP leaves its quadratic constraints to the outer approximation:
  // tangent-cut rounds at the optimal root LP as separate_cones does, while
  // the relative violation of every constraint is watched. *choice: 1 the
  // approximation converges (linear node relaxations do), -1 it stalls or
  // the root LP stops being optimal (quadratic relaxations at the nodes).
  // *z follows the last solve. 0, a stop status of the node LP or an error.
  int (*choose_cone_relaxation)(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, mip_lazy_effect *effect, int *choice);
  // Empties the root cut pool of lp's solver state (its node LP is then
  // built again without the cuts).
  void (*clear_root_cuts)(vntlp *lp);
  // The lazy rows of lp's pool over lp's columns in the terms they were
  // given (rows->count 0 without a pool). 0 or 1001.
  int (*pool_rows)(const vntlp *lp, mip_lazy_rowset *rows);
  // The lazy-constraint or cut callback (wherefrom 115) at the integral
  // point x of the node LP that a heuristic reached (see
  // mip_lazy_judge_point). 0 or a status.
  int (*judge)(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, mip_lazy_verdict *verdict);
};
void mip_install_lazy_hooks(const miplazyhooks *h);

// The integral point of a node LP of lp's search solved under the search's
// end-processing level, measured in the user's terms before it may become
// an incumbent: one that fails the measure is solved again with the full
// end processing (unscaled when scaling hid the violation), as every LP is
// outside the search. *z and *outcome (MIP_OUT_*, classified under cutoff)
// follow the solve, *bound (may be null) is raised to an objective it
// proves, *again tells that it ran. 0 or the status that stops the search.
int mip_lazy_measure_integral(vntenv *env, vntlp *lp, vntlp *nodelp, double cutoff, double *z, int *outcome,
                              double *bound, bool *again);
// Lazy constraints (and the lazy-constraint or cut callback) at an integral
// node LP of lp's search, at the root and at every node alike: violated
// rows enter the node LP, which is solved again. That solve runs under the
// end-processing level too: its integral point is measured as above, and a
// point solved again for the measure goes through the enforcement once more
// (two rounds at most). *resolved when the LP was solved again; *z,
// *outcome and *bound (may be null) as above. 0 or the status that stops
// the search (memory as 9012).
int mip_lazy_enforce_measured(vntenv *env, vntlp *lp, vntlp *nodelp, double cutoff, double *z, int *outcome,
                              double *bound, bool *resolved);
const miplazyhooks *mip_lazy_hooks();

// A heuristic's point meets rows that only the lazy-constraint or cut
// callback knows: the callback is asked at the node LP holding the point
// (integral, optimal) as at an integral node LP. The global rows it gives
// join the lazy constraints of the search, so that the root's cut rounds
// and the nodes take them into the node LP as soon as an LP point (a
// fractional one too) violates them, as they take the lazy constraints
// given with the problem; the node LP does not change here, so the
// heuristic's restore of it holds. A local row cannot be stated for the
// point's subtree and is not kept; the point counts as cut off. 0 or a
// status.
int mip_lazy_judge_point(vntenv *env, vntlp *lp, vntlp *nodelp, const double *x, mip_lazy_verdict *verdict);

// The satisfied test through the hooks (true without them).
bool mip_lazy_point_ok(vntenv *env, const vntlp *lp, const double *x, bool enforced);

// lp's own lazy constraints as the problem holds them (the arrays are lp's:
// valid until lp's lazy constraints change); count 0 without any. Row i
// holds beg[i] .. beg[i + 1] - 1 (nz for the last). 0 or a status.
struct mip_lazy_rows {
  int64_t count = 0, nz = 0;
  double *rhs = nullptr, *val = nullptr;
  char *sense = nullptr;
  int64_t *beg = nullptr;
  int *ind = nullptr;
  int64_t end(int64_t i) const { return i + 1 < count ? beg[i + 1] : nz; }
};
int mip_lazy_rows_of(vntenv *env, vntlp *lp, mip_lazy_rows *rows);

// True when a solve of lp must respect rows that lp's matrix does not hold:
// lazy constraints of lp itself or of the user's problem of the running
// solve (a presolved or restarted problem and a worker's copy carry none of
// their own), or a lazy-constraint or cut callback installed in env (null:
// not asked). Reductions that reason from the rows they see (components,
// dominance, implied integers, substitutions at the load) must not run then.
bool mip_search_has_lazy(const vntenv *env, const vntlp *lp);
// True when a lazy-constraint or cut callback is installed in env: only the
// callback knows its rows.
bool mip_lazy_callback_installed(const vntenv *env);
