// Multi-commodity-flow cuts (type 10): the network structure of a
// network-design MIP found in its rows, and the cut-set separator on it.
//
// Detection reads the model rows of a prepared separation workspace (model
// units, structural columns 0 .. n-1; the slack entries are passed over):
// flow-conservation rows are grouped into commodities (sets of rows in
// which every flow column occurs once with each sign), capacity rows that
// bound the flow of several commodities become arcs, the rows of different
// commodities that meet the same arcs become nodes, and each connected
// component of at least four nodes may become an `mcfnetwork`. At most four
// networks are kept, by decreasing node count, as an `mcfnetworklist` in
// the solver state's MCF slot; an empty list records that detection ran and
// found nothing, so it is never repeated for that state. Stored lists are
// read-only; clones of a state share their owner's list by a counted
// reference.
//
// The separator forms cut-sets (single nodes, unions of the clusters of the
// node clustering), aggregates the capacity rows of the arcs crossing a set
// with the flow rows of one side, and hands the row to the generator
// dispatch of the kit, which derives MIR-type cuts from it.
#pragma once
#include <cstdint>

#include "cuts/cut_separate.h"

struct vntenv;
struct mcfdetectstats;
struct vntlp;
struct mipstate;
struct sepworkspace;
struct detclock;
struct cutrow;
struct cutpoolpart;

// One network: a single allocation (header and arrays), freed by one
// mem_free. Nodes, arcs and commodities are numbered from 0.
struct mcfnetwork {
  int32_t **nodeflowrows;      // [node][commodity]: flow row, -1 when none
  double **nodeflowscales;     // multiplier into the network's orientation (0 without a row)
  uint8_t **nodeflowinverted;  // 1 when the row is used inverted within its commodity
  int32_t *inarcs;             // addressed from -1: arcs per target node, [-1] without target
  int32_t *outarcs;            // the same for sources
  int32_t *arccaprow;          // capacity row of an arc, -1 without one
  double *arccapscale;         // multiplier of the capacity row (1 without one)
  double *arcmaxcoef;          // largest |coefficient| of the capacity row (0 without one)
  int32_t *arcsource;          // node, -1 when missing
  int32_t *arctarget;
  int32_t *colcommodity;  // per column: the network's commodity, -1
  int32_t nnodes;
  int32_t narcs;
  int32_t ncommodities;
  int32_t nflowrows;  // (node, commodity) entries holding a row
  int32_t nflowcols;  // columns with a commodity
  int32_t ncapacitatedarcs;
  double inconsistency;  // mean arc inconsistency
  int32_t modeltype;     // 1 directed, 2 undirected
  int32_t ncols;         // columns of the model (length of colcommodity)
};

struct mcfnetworklist {
  mcfnetwork **networks;
  int32_t count;
};

// Row flags of the detection (flow rows).
enum : uint8_t {
  MCF_LHS = 1,     // finite left side
  MCF_RHS = 2,     // finite right side
  MCF_USELHS = 4,  // used by its left side
  MCF_USERHS = 8,  // used by its right side
  MCF_INVERTED = 0x10,
  MCF_DISCARDED = 0x20,
  MCF_MULTI = 0x40,  // capacity row: a commodity has two or more columns in it
};

// The work record of one detection run: one allocation of the header and
// its arrays (sizes summed with mem_sum_sizes). a = nrows + ncols is the
// room of the arc arrays.
struct mcfdetectdata {
  const sepworkspace *ws;  // model rows of the workspace
  int32_t nrows, ncols;
  // Column-wise copy of the model rows (structural entries).
  int64_t *cbeg;  // ncols + 1
  int32_t *crow;
  double *cval;
  double *duals;
  uint8_t *rowflags;
  double *flowscale;
  double *flowscore;
  uint8_t *capflags;
  double *capscore;
  int32_t *flowcands;
  int32_t nflowcands;
  int32_t *capcands;
  int32_t ncapcands;
  uint8_t *plus;
  uint8_t *minus;
  int32_t ncommodities;
  int32_t nemptycommodities;
  int32_t *commoditysign;
  int32_t *colcommodity;
  int32_t *rowcommodity;
  int32_t *colarc;
  int32_t *rowarc;
  int32_t *rownode;
  int32_t *arcsource, *arctarget;
  int32_t *colsource, *coltarget;
  int32_t *firstoutarc, *firstinarc;
  int32_t *nextoutarc, *nextinarc;
  int32_t *colstack;
  int32_t ncolstack;
  int32_t narcs, nnodes;
  double inconsistency;
  double *arcinconsistency;
  int32_t *arccaprow;
  uint8_t *colmark;
  int32_t *arccount;
  int32_t *scratchlist;
  int32_t modeltype;
  int32_t *capmult;  // per row: the largest commodity multiplicity of a capacity candidate
};

// ---- records ----------------------------------------------------------------
// Work record over the model rows of ws, duals of rows 0 .. nmodel-1 of the
// node LP (zeros when it holds no solution: status 1004 or 1217). 0, 1001
// or another status of the solution getter.
int cut_mcf_detectdata_create(vntenv *env, const sepworkspace *ws, vntlp *nodelp, mcfdetectdata **out);
void cut_mcf_detectdata_free(mcfdetectdata **d);
// Network of one component (nodes and arcs of the detection). nodemap: an
// int array over the detected nodes, all -1 on entry and on return. 0 or
// 1001.
int cut_mcf_network_create(mcfnetwork **out, mcfdetectdata *d, int32_t *nodemap, const int32_t *nodes, int32_t nnodes,
                           const int32_t *arcs, int32_t narcs, detclock *clock);
void cut_mcf_network_free(mcfnetwork **net);
// Frees the list and its networks; the caller's pointer becomes null.
void cut_free_mcf_network(mcfnetworklist **list);
// An empty list (count 0), or null when memory runs out.
mcfnetworklist *cut_mcf_list_create();

// ---- the solver state's slot ---------------------------------------------
// The list the state uses (its own or its owner's), null before detection.
const mcfnetworklist *mip_state_mcf_networks(const mipstate *s);
// Stores list unless the state already has one (another thread's
// detection came first; list is then freed); returns the list in use.
const mcfnetworklist *mip_state_offer_mcf_networks(mipstate *s, mcfnetworklist *list);
// Drops the state's list (freed with its last reference).
void mip_state_release_mcf_networks(mipstate *s);
// The slot's release function (given with the list).
void cut_release_mcf_slot(void *object, detclock *clock);

// ---- detection steps ------------------------------------------------------
int cut_mcf_find_flow_rows(mcfdetectdata *d, detclock *clock);
int cut_mcf_flow_row_fit(mcfdetectdata *d, int32_t row, int32_t commodity, uint8_t *fit, int *invert, detclock *clock);
int cut_mcf_find_commodities(mcfdetectdata *d, int *giveup, detclock *clock);
// Releases commodity k (its row list given): rows lose their use flags and
// commodity, columns their commodity and marks. *rowsout and *colsout
// receive the rows and columns released.
int cut_mcf_delete_commodity(mcfdetectdata *d, int32_t k, const int32_t *rows, int32_t nrows, int32_t *rowsout,
                             int64_t *colsout, detclock *clock);
int cut_mcf_find_capacity_rows(mcfdetectdata *d, detclock *clock);
int cut_mcf_arcs_from_capacity_rows(mcfdetectdata *d, detclock *clock);
int cut_mcf_find_nodes(mcfdetectdata *d, detclock *clock);
int cut_mcf_cleanup(mcfdetectdata *d, detclock *clock);
int cut_mcf_find_arc_ends(mcfdetectdata *d, double *meaninconsistency, detclock *clock);
int cut_mcf_add_uncapacitated_arcs(mcfdetectdata *d, detclock *clock);
void cut_mcf_column_ends(mcfdetectdata *d, int32_t col, int32_t *source, int32_t *target, detclock *clock);
// Oriented coefficient of entry value a of flow row r.
double cut_mcf_oriented(const mcfdetectdata *d, int32_t r, double a);

// Detection on the workspace's model rows; stores the list (possibly empty)
// in the state. level: the MCF cut level (limits). 0, 1001 or a stop status
// of the abort test (nothing stored then).
int cut_mcf_detect(vntenv *env, const sepworkspace *ws, vntlp *nodelp, mipstate *s, int level);
// The same without a state: the list goes to *out (tests, statistics).
int cut_mcf_detect_list(vntenv *env, const sepworkspace *ws, vntlp *nodelp, int level, mcfnetworklist **out);

// ---- clustering ---------------------------------------------------------------
// Partition of a network's nodes into at most five clusters.
struct mcfpartition {
  int32_t *parent;
  int32_t *nodecluster;
  int32_t *clusternodes;
  int32_t clusterbegin[6];
  int32_t nclusters;
};
// Clusters by contracting arcs in decreasing score (slack of the capacity
// row at the workspace point x, dual value of that row from duals). 0, 1001
// or the status of the hash table or heap.
int cut_mcf_cluster_nodes(const sepworkspace *ws, const double *duals, const mcfnetwork *net, mcfpartition **out,
                          int32_t nclusters, detclock *clock);
void cut_mcf_partition_free(mcfpartition **p);
int32_t cut_mcf_arc_pair_hash(const mcfnetwork *net, int32_t arc, int32_t nbuckets);
bool cut_mcf_arc_pair_equal(const mcfnetwork *net, int32_t a, int32_t b);

// ---- separation -------------------------------------------------------------
// The separator of the round (bit 10).
int cut_sep_mcf(const cutsepctx &c, int32_t cap, int64_t nzcap, int32_t *added, int64_t *addednz);

// The figures of a list (mcfdetectstats of base/env.h; seconds and the
// separator's figures 0).
void cut_mcf_stats_of(const mcfnetworklist *list, mcfdetectstats *out);
// The figures of the last list a detection on env stored in a solver
// state, the ticks and seconds it took, and the separator's calls on env
// since the last clear (tests and benchmarks; env->stats.mcf); false when
// no detection ran on env since the last clear.
bool cut_mcf_last_detection(const vntenv *env, mcfdetectstats *out, uint64_t *ticks);
void cut_mcf_clear_last_detection(vntenv *env);
// Adds one separator call of the given seconds to env's figures.
void cut_mcf_note_separation(vntenv *env, double seconds);
