// User cuts and lazy constraints in the MIP search, and the rows that cut
// and lazy-constraint callbacks add.
//
// At the start of a search the problem's two sets are copied into two
// pools of the solver state (user cuts, lazy constraints), crushed into the
// columns of the problem the search solves. User cuts are separated by the
// search's cut rounds; lazy constraints stay out of the node LP until an LP
// point (fractional ones too: the root's cut rounds and the node cut passes
// test them) or an unbounded direction violates them, and once in the node
// LP they stay there for the rest of the search, as rows of the model. The
// enforcement at integral node LPs also calls the user's lazy-constraint or
// cut callback (wherefrom 115 and 116). The search calls the entries below
// directly; the lazy test of candidate points, the check against the
// quadratic constraints and the pool's rows are installed for the
// incumbent store and the point checks of mip/ (mip/mip_lazy.h) once while
// the library loads.
#pragma once
#include <cstdint>
#include <vector>

#include "mip/mip_lazy.h"

struct vntenv;
struct vntlp;
struct mipcbdata;
struct cutpool;
struct cutpoolpart;
struct usercutset;

// Cut types of the pools and of callback rows.
constexpr int MIPEXT_CUTTYPE_LAZY = 15;
constexpr int MIPEXT_CUTTYPE_LOCAL = 18;

// The cut type of user cuts by USER_CUT_TYPE (0: 14, 1: 21, 2: 22).
int mipext_usercut_type(const vntenv *env);

// The problems from `from` down to `to` along their presolve records
// ({to} when they are the same); empty when the records do not lead there.
std::vector<vntlp *> mipext_presolve_chain(vntlp *from, vntlp *to);

// Row (len, ind, val) over the columns of chain.front() crushed into the
// columns of chain.back(); the columns presolve removed fold into *offset.
// 0, 1121 (a column removed by a dual argument), 1001, or a negated status
// already printed.
int mipext_crush_row(vntenv *env, const std::vector<vntlp *> &chain, int32_t len, const int32_t *ind, const double *val,
                     std::vector<int32_t> &oind, std::vector<double> &oval, double *offset);

// Moves the rows of set (over chain.front()'s columns) into part with the
// given type: empty rows that hold trivially are skipped, the others are
// crushed and stored with rhs - offset. *notcrushed counts the rows whose
// crush gave 1121. 0 or a status.
int mipext_cutset_to_pool(vntenv *env, const std::vector<vntlp *> &chain, cutpoolpart *part, int type,
                          const usercutset *set, int64_t *notcrushed);

// The pools of lp's solver state made anew and filled from the solve's
// user problem (or lp itself). 0 or a status; a lazy row that cannot be
// crushed gives 1121, reported.
int mipext_load_user_cuts_and_lazy(vntenv *env, vntlp *lp);

// The lazy test of a point: a lazy constraint is part of the model, so it
// is measured in the terms the user gave it in (not as the pool stores it,
// scaled to a largest coefficient of 1) against the feasibility tolerance
// EPRHS. Every check of a candidate against lazy rows goes through one of
// these two.
//
// True when no lazy constraint of the pool is violated at x (true without a
// pool).
bool mipext_lazy_pool_satisfied(vntenv *env, cutpoolpart *lazy, const double *x);
// The first row of set violated at x (over the set's columns), -1 when
// none; *excess (may be null) its violation.
int64_t mipext_lazy_set_violated(vntenv *env, const usercutset *set, const double *x, double *excess);

// One row given by a callback (over the answer space of cb) into the
// thread's part of pool (when given) or into the part local (when given),
// 'G' stored as 'L' negated. 1215 and 1201 are printed and come back
// negated; 1006 without a usable answer space; 1121 when the row cannot be
// crushed.
int mipext_add_callback_cut(vntenv *env, mipcbdata *cb, int32_t nzcnt, char sense, const int32_t *ind,
                            const double *val, double rhs, int type, cutpool *pool, int32_t thread, cutpoolpart *local);

// The row of a callback (over the answer space of cb) as it is stored:
// crushed into the search's columns, 'G' turned into 'L' negated. The same
// statuses as mipext_add_callback_cut.
int mipext_callback_row(vntenv *env, mipcbdata *cb, int32_t nzcnt, char sense, const int32_t *ind, const double *val,
                        double rhs, std::vector<int32_t> &ci, std::vector<double> &cv, char *sense_out,
                        double *rhs_out);

// What the incumbent store and the point checks below the search ask of
// the lazy constraints (mip/mip_lazy.h), which genc_install gives them.
const miplazyhooks *mipext_lazy_hooks();

// The search's entries of the user cuts and lazy constraints (mipsearch/
// calls them directly).

// Enforcement on the unbounded direction of an unbounded node LP
// (wherefrom 116); *z follows the last solve. 0 or a status.
int mipext_lazy_enforce_ray(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, mip_lazy_effect *effect);
// The root's lazy-row reduction (LAZY_ROOT_ROWS at 1): rows of
// the node LP that are slack at its optimal root solution leave the LP
// for the lazy pool; the LP is solved again (*z follows). 0 or a status.
int mipext_lazy_root_reduction(vntenv *env, vntlp *lp, vntlp *nodelp, double *z);
// The user's cut callback (else the user-cut callback) at a fractional
// LP of the cut rounds: wherefrom 106 (a round) or 114 (after the last
// round). Its rows go to the search pool's part of thread 0. *abort set
// when the user asked to end the rounds. 0 or a status.
int mipext_cut_callback(vntenv *env, vntlp *lp, vntlp *nodelp, int wherefrom, int *abort);
// True when a cut or user-cut callback is installed for lp's search.
bool mipext_has_cut_callback(const vntlp *lp);
// Tangent cuts of the quadratic constraints a node LP leaves to the outer
// approximation, in rounds at the node LP's point: at the root (root
// true: while the LP stays optimal; outcome may be null) or at a
// fractional node (while the outcome stays fractional or integral). The
// node LP is solved again after each round; *z and *outcome follow. 0, a
// stop status of the node LP or an error.
int mipext_separate_cones(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, int *outcome, mip_lazy_effect *effect,
                          bool root);
// The root passes that choose the node relaxations of a MIQCP whose node
// LP leaves its quadratic constraints to the outer approximation:
// tangent-cut rounds at the optimal root LP as separate_cones does, while
// the relative violation of every constraint is watched. *choice: 1 the
// approximation converges (linear node relaxations do), -1 it stalls or
// the root LP stops being optimal (quadratic relaxations at the nodes).
// *z follows the last solve. 0, a stop status of the node LP or an error.
int mipext_choose_cone_relaxation(vntenv *env, vntlp *lp, vntlp *nodelp, double *z, mip_lazy_effect *effect,
                                  int *choice);
// Empties the root cut pool of lp's solver state (its node LP is then
// built again without the cuts).
void mipext_clear_root_cuts(vntlp *lp);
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
