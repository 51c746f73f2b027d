// The search context of one search thread (`mipsearchctx`) and the frame of
// the node packing (`nodepacklayout`), both hung in the MIP data holder.
//
// The context is a snapshot of the MIP parameters with the settings derived
// from them (mip_searchctx.def), the figures of the node being processed,
// and scratch arrays sized once for the problem so that node processing
// allocates nothing. Its node-LP settings are the embedded `mipnodelpctx`
// that mip_solve_node_lp reads. Worker threads work on copies.
#pragma once
#include <cstdint>

#include "mip/mip_node.h"
#include "mip/mip_nodelp.h"

struct vntenv;
struct vntlp;
struct lpdata;
struct tmparraycache;
struct mipchild;

// Statistics of the node heuristics; zeroed until the heuristics fill it.
struct mipheurstats {
  int64_t calls[8];
  int64_t successes[8];
  double ticks[8];
};

struct mipauxroot;
struct sbhelpboard;
struct mipsearchctx {
  int32_t dynamic_search;
  int32_t brdir;
  int32_t divetype;
  // Set by the root when node LP points that look integral are tested
  // again before they are accepted (mip_node_lp_outcome): the feasibility
  // tolerance is wider than the integrality tolerance in force, node
  // relaxations are quadratic, or node LPs are solved by the barrier
  // without crossover. 0 in a new context.
  int32_t check_solutions;
  int64_t heurfreq;
  int32_t mipdisplay;
  int64_t mipinterval;
  int32_t nodefileind;
  int64_t nodelim;
  int32_t mipordind;
  int64_t intsollim;
  int32_t relaxpreind;
  int32_t nodesel;
  int32_t varsel;
  int64_t strongitlim;
  int64_t repairtries;
  int64_t rinsheur;
  int64_t heur_freq_hidden;
  int64_t heur_limit_hidden;
  int64_t submipnodelim;
  int64_t submipnodelim_2;
  int32_t switch_hidden;
  int32_t symmetry_mode;
  // 1 when branching fixes the symmetric images of a column in its down
  // child (set by the root with the symmetry mode).
  int32_t symmetry_images;
  double tilim;
  double epint;
  double bttol;
  // Node-LP settings: lp.method is SUBALG as resolved, lp.canchgmethod,
  // lp.canchgppri and lp.canchgdpri mark SUBALG, PPRIIND and DPRIIND at 0,
  // lp.itlim is the search's iteration limit (hidden MIP parameter 2133),
  // lp.epint the integrality tolerance in force.
  mipnodelpctx lp;
  void *cb_branch, *cb_branch_nosoln, *cb_cut, *cb_lazy, *cb_usercut;
  void *cb_node;
  void *cb_heuristic, *cb_incumbent, *cb_solve;
  int64_t node_count;
  int64_t nodes_at_start;
  int32_t search_flag_1, search_flag_2;
  int64_t search_value_1;
  double start_time;
  double start_mark;
  int32_t frac_cap;
  int32_t nfrac;
  int32_t ninfeas;
  int32_t nfrac_int;
  int32_t nsos_infeas;
  int32_t nind_infeas;
  double sum_infeas;
  double node_bound;
  double est_delta;
  double node_estimate;
  int32_t ncols;
  int64_t *colwork;
  int32_t nrowcap;
  int32_t search_value_2;
  double *rowvec_1, *rowvec_2;
  double *fracvec_1, *fracvec_2;
  int32_t *col_priority, *col_direction;
  int32_t *frac_cols;
  double *frac_vals;
  double *fracvec_3, *fracvec_4;
  // Last strong-branching observation of each column: col_mark the node
  // counter at which it was recorded (-1 none), colvec_1 the iteration
  // mark, colvec_2 and colvec_3 the node-local down and up per-unit values.
  int64_t *col_mark;
  int64_t *colvec_1;
  double *colvec_2, *colvec_3;
  int32_t *col_flags;
  int64_t search_value_3, search_value_4;
  int64_t next_node_number;
  int64_t node_stride;
  int32_t nthreads;
  int32_t parallel_mode;
  // The branch-and-cut workers the tree after the root will have, set by
  // the root phase before its auxiliary threads take their share of
  // nthreads (0: not set, as in sub-MIPs and the auxiliary search).
  int32_t treethreads;
  int32_t search_value_5;
  int64_t search_value_6;
  bdchglist *bdchg_a;
  void *lcut_a;
  bdchglist *bdchg_b;
  void *lcut_b;
  bdchglist *bdchg_c, *bdchg_d;
  bdchglist *bdchg_ind;
  mipheurstats heurstats;
  int64_t worker_node_count, dive_end_count, backtrack_mark;
  int32_t backtrack_request;
  int64_t dive_length;
  int64_t heur_value_6, heur_value_7;
  double *tmp_coldbl[4];
  double heur_ratio_1;
  double heur_ratio_2;
  double heur_value_8, heur_value_9, heur_value_10;
  double heur_mark;
  void *heur_array;
  int64_t heur_value_11;
  int64_t heur_value_12;
  int32_t row_list_cap;
  int32_t *row_list_1, *row_list_2;
  int32_t col_list_cap;
  int32_t *col_list_1, *col_list_2;
  void *conflict_work;  // conflict workspace, made by the conflict code
  int32_t *rowcol_work;
  void *search_array_1, *search_array_2;
  int32_t search_value_7;
  tmparraycache *tmp_cache;
  int32_t search_value_8, search_value_9;
  int64_t search_value_10;
  mipchild *children;  // prepared children of a branching
  int32_t search_value_11;
  int32_t nchildren;  // entries of `children` (all initialised)
  void *local_cut_part;
  // The data the general constraints' node fixings keep for this context
  // (ind_search_node_fixings of genc/; its own per worker copy, freed with
  // it).
  void *node_fixings_work;
  // Frees node_fixings_work; set by the step that made it.
  void (*node_fixings_free)(void **work);
  // The node being processed (mip_set_current_node).
  mipnode *current_node;
  int32_t has_current_node;
  // Branching inputs of the node being processed, filled by the node
  // processing before it calls the branching-variable selection: the LP
  // value of every column (unscaled), the node LP objective (minimisation
  // form) and the multiplier of the estimate factor (0.0 at node start).
  double *node_x;
  double node_objval;
  double est_multiplier;
  // Solves of the node LP by the restore after a heuristic
  // (heur_nodelp_guard), which refresh node_x, node_objval and the
  // fractional list from the vertex they reach.
  int64_t nodelp_resolves;
  // Set once the row duals of the node LP are split into rowvec_1
  // (negative parts) and rowvec_2 (positive parts); cleared by every
  // branching-variable selection.
  int32_t duals_cached;
  // Iteration mark at which strong branching last built its candidate list
  // (-1 never).
  int64_t sb_lastmark;
  // Propagation record (`mipproprec`, mip_prop.h): queues, node
  // propagation counters and bound cache; made on first use.
  void *prop;
  // The root's side of the auxiliary root threads (`mipauxroot`,
  // mip_rootsync.h), owned by the root phase; null while none run. The
  // root cut loop exchanges through it at the end of every round.
  mipauxroot *auxroot;
  // The node cut passes this context ran with new families (calls and
  // their ticks): a worker of a parallel search reads their average cost.
  int64_t nodecut_calls;
  uint64_t nodecut_ticks;
  // A worker's of a deterministic parallel search: the help board its
  // strong branching posts trials on, and the workers beside it that may
  // serve them (null and 0 elsewhere; copies of a context take neither).
  sbhelpboard *sbhelp;
  int32_t sbhelpers;
};

// The row keys a layout keeps for the LP they were computed of (see
// mip_nodepack.cpp): the LP, its count of matrix edits, row and column
// counts then and the first keyed row.
struct nodepackkeys {
  const lpdata *lp;
  uint64_t edits;
  int32_t from, nrows, ncols;
  int32_t cap;  // entries of keys
  uint32_t *keys;
};

struct nodepacklayout {
  int32_t nclasses;                              // 14
  int32_t rowwidth;                              // bits per row status: 1 without range columns, else 2
  int32_t class0words;                           // words of the 1-bit class-0 statuses
  int32_t class1words;                           // words of the 2-bit class-1 statuses
  int32_t bitmapwords;                           // words of the binary fixing bitmap
  int32_t offsetwords;                           // words of the integer offsets of classes 3..11
  int32_t indexwidth;                            // g: bits per column index
  int32_t valuewidth;                            // v: bits per explicit value (32: plain words)
  int32_t scratchcap;                            // entries of scratchvals
  int32_t indexmod;                              // 2^g
  int32_t valuemod;                              // 2^v, 2100000000 when v is 32
  int32_t *classend;                             // 14: end of each class in the order (see mip_nodepack.h)
  int32_t *classsize;                            // 14: columns per class
  int32_t *classwords;                           // 14: offset words of classes 3..11
  int32_t *order;                                // column indices grouped by class
  int32_t *colpos;                               // position of each column in the order, -1 none
  int32_t *rootlb, *rootrange, *lowoff, *upoff;  // per small-range integer column
  int32_t *scratchpos;
  int32_t *scratchvals;
  int32_t *kindcode;  // 256: 'L' 0, 'U' 1, 'B' 2
  char *codekind;     // "LUB"
  bdchglist *scratch;
  int32_t ncols;  // columns the layout was built for
  // Rows from this one on get a key in the packed words of a node (0:
  // none): set by a parallel search, whose workers' node LPs hold the
  // same model rows and their cut rows each in an order of its own.
  int32_t keyrowfrom;
  nodepackkeys keys;
};

// Builds the context into lp->mip->searchctx (an existing one is freed
// first). 1004 without a valid problem or holder, 1001 on memory (nothing
// kept).
int mipdata_searchctx_create(vntenv *env, vntlp *lp);
// The context of a MIQCP whose root chose quadratic node relaxations (its
// solver state's strategy now 1): node problems are solved by the barrier
// without automatic changes of method, their integral-looking points are
// tested again (check_solutions), and the variable selection becomes one
// such relaxations support (as when the context is made for that strategy,
// warning included).
void mipdata_searchctx_use_qcp_relaxations(vntenv *env, const vntlp *lp, mipsearchctx *c);
// Sets the per-node part of a context (counts, node bound and numbering,
// the heuristics' per-node figures) as a newly built context has it.
void mipdata_searchctx_node_defaults(mipsearchctx *c);
void mipdata_searchctx_free(mipsearchctx **cp, int32_t ncolsext, detclock *clock);
int mipdata_packlayout_create(vntlp *lp);
void mipdata_packlayout_free(nodepacklayout **lp);

// The indicator constraints of a problem, reached from mip/ (below the
// indicator code) through functions that the indicator code installs while
// the library loads: their number, and the number violated at x (one value
// per column). Both 0 without them. Code above genc/ calls
// ind_search_count and ind_search_violated (genc/ind_constr.h) directly.
typedef int32_t (*mip_indicator_count_fn)(const vntlp *lp);
typedef int64_t (*mip_indicator_violated_fn)(vntenv *env, const vntlp *lp, const double *x);
void mip_install_indicator_services(mip_indicator_count_fn count, mip_indicator_violated_fn violated);
int32_t mip_indicator_count(const vntlp *lp);
int64_t mip_indicator_violated(vntenv *env, const vntlp *lp, const double *x);
