// The node log of a MIP solve: the header, one line per reported node (or
// root cut round, or solution found outside the node loop), cut lines,
// status lines with elapsed time and tree size, the short form of display
// level 1, and a numbered solution file per new incumbent when
// INTSOLFILEPREFIX is set.
//
// All reporters of one search share one record (`nodelogshared`) through
// small handles (`nodeloghandle`, one per solver state or thread copy; slot
// 0 for the handle made with the record, 1, 2, ... for worker copies). The
// record keeps the totals the lines show and decides from the display
// parameters and the reporters' tick counts when a line is printed. Reports
// of worker slots are printed in an order that depends only on each
// worker's own sequence of reports (round robin by processed node), so a
// deterministic parallel run prints the same log every time.
//
// Logging is never charged to a tick clock: every operation that formats,
// prints or allocates runs on the dummy clock.
#pragma once
#include <cstdint>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;
struct mipnode;
struct heap64;

constexpr int MIP_NODELOG_CUTTYPES = 24;

// Figures of a solver state's node tree and solution pool
// (mip_tree_figures of mip_tree.h).
struct miptreefigures {
  double memory;          // bytes of the nodes in memory
  double filebytes;       // bytes written to node files, before compression
  double storedbytes;     // bytes the node files take
  int64_t open;           // open nodes of the tree
  int64_t poolsolutions;  // solutions + replaced + inherited of the pool, -1 without a pool
};

struct nodelogentry {
  uint64_t ticks;
  double objective;
  double bestinteger;
  double bestbound;
  int64_t iterations;
  int32_t processed;
  int32_t slot;
  int64_t nodenumber;
  int32_t newincumbent;
  int32_t heuristic;
  int32_t linekind;  // 0 objective, 1 infeasible, 2 cutoff, 3 LP status when not optimal
  int32_t cutkind;   // -2 none, -1 several types, k >= 0 one type
  int32_t cutcount;
  int32_t iinf;
  int32_t incumbentexists;
  int32_t lpoptimal;
  int64_t opennodes;
  int32_t lpstatus;
  int32_t branchcol;
  int64_t parent;
  int64_t depth;
  char direction;
  double *incumbentx;  // owned copy for a waiting new-incumbent report
  // The reporter's own tree and pool figures and best node bound, taken
  // when it reports: a waiting report is printed by whichever worker
  // drains the queue, whose state is at a point of its own.
  miptreefigures figures;
  double bestnode;
};

struct nodelogshared {
  lockrec lock;
  vntenv *env;
  vntlp *problem;
  int32_t handles;
  int64_t processed;
  int64_t open;
  int64_t iterations;
  int64_t fileswritten;
  int32_t incumbentknown;
  int32_t headerprinted;
  double bestinteger;
  double bestbound;
  int32_t cutkind;
  int32_t cutcount;
  int32_t turn;
  double *vtime;
  int64_t *slotopen;
  int64_t *slotiters;
  int32_t *slotdone;
  int32_t nworkerslots;  // size of the four per-worker arrays
  int32_t finished;
  nodelogentry *store;
  int64_t storecap;
  int64_t *freestack;
  int64_t nfree;
  heap64 *waiting;
  uint64_t lastticks;
  int64_t printed;
  vntenv *caller;  // environment of the thread whose report is being processed
};

// What a worker's reports added while nothing is shown (no display, no
// incumbent files): kept in its handle and taken into the shared record at
// the end of its batch, so that the workers do not meet at the record's lock
// for every node. With nothing printed the record's totals do not depend on
// the order of the reports.
struct nodelogquiet {
  int64_t reports;
  int64_t processed;
  int64_t opennodes;   // of the last report
  int64_t iterations;  // of the last report
  int32_t incumbentexists;
  int32_t cutkind;
  int32_t cutcount;
  double bestinteger;
  double bestbound;
};

struct nodeloghandle {
  nodelogshared *shared;
  int32_t slot;
  // Written for every report of a worker: kept a cache line away from the
  // handles of the other workers, which are allocated next to it.
  char gap0[64];
  nodelogquiet quiet;
  char gap1[64];
};

// ---- life ---------------------------------------------------------------------------
int mip_nodelog_create(vntenv *env, vntlp *problem, nodeloghandle **handle, const nodeloghandle *parent);
int mip_nodelog_attach(nodeloghandle **handle, const nodeloghandle *source);
void mip_nodelog_release(nodeloghandle **handle);
int mip_nodelog_workers_begin(nodeloghandle *h);
void mip_nodelog_workers_end(nodeloghandle *h);
void mip_nodelog_copy_counts(nodeloghandle *target, const nodeloghandle *source);
void mip_nodelog_reset_counts(nodeloghandle *h);
void mip_nodelog_begin(nodeloghandle *h, mipstate *state, int fresh, int64_t count);
int64_t mip_nodelog_files_written(const nodeloghandle *h);

// ---- reports --------------------------------------------------------------------------
void mip_nodelog_entry_fill(vntenv *env, nodelogentry *e, vntlp *nodelp, const mipsearchctx *ctx, const mipnode *node,
                            char direction, double objective, int linekind, int iinf, int newincumbent, int heuristic,
                            int processed);
// Submits the filled entry e with the reporter's tree and pool figures
// taken from state (mip_tree_figures).
int mip_nodelog_submit(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx,
                       nodelogentry *e, double bestbound, double bestinteger, int incumbentexists,
                       const int32_t *cutcounts, int64_t opennodes, int64_t iterations);
// The same with the figures e already holds.
int mip_nodelog_submit_entry(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx,
                             nodelogentry *e, double bestbound, double bestinteger, int incumbentexists,
                             const int32_t *cutcounts, int64_t opennodes, int64_t iterations);
int mip_nodelog_report(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx,
                       const mipnode *node, double objective, double bestbound, double bestinteger, char direction,
                       int linekind, int incumbentexists, const int32_t *cutcounts, int64_t opennodes,
                       int64_t iterations, int iinf, int newincumbent, int heuristic, int processed);
int mip_nodelog_solution_line(vntenv *env, nodeloghandle *h, mipstate *state, const mipsearchctx *ctx, vntlp *nodelp,
                              const mipnode *node, double objective, int64_t openadjust, int64_t iterations,
                              int heuristic);
void mip_nodelog_found_feasible(const nodeloghandle *h, int objsense, double starttime, double objective);

// ---- workers --------------------------------------------------------------------------
void mip_nodelog_worker_start(nodeloghandle *h, int64_t opennodes, int64_t iterations);
void mip_nodelog_worker_nodes(nodeloghandle *h, int64_t sharedopen, int64_t ownopen);
// env is the calling worker's environment: its clock is switched to the
// dummy clock while waiting reports are printed.
int mip_nodelog_worker_done(vntenv *env, nodeloghandle *h, mipstate *state, vntlp *nodelp, const mipsearchctx *ctx);

// ---- services of other subsystems ------------------------------------------------------
// Writer of incumbent files (the solution-file writer installs it).
typedef int (*mip_solution_writer_fn)(vntenv *env, vntlp *lp, const char *filename, const double *x);
void mip_install_solution_writer(mip_solution_writer_fn fn);
