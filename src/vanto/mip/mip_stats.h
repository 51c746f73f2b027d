// Run statistics of a MIP search: one record per run in the problem's list
// (`mipstatslist`); the solver state of the current run links the newest.
// Child records of deterministic workers are merged into their main record
// at each synchronisation (delta, merge, refresh; no lock, inside the turn).
// Every operation does nothing (or returns the neutral value) for null.
#pragma once
#include <cstdint>

#include "base/mt/thr.h"

struct vntenv;
struct vntlp;
struct mipstate;

// Why a node enters or leaves the open nodes that the statistics count. The
// growth estimate moves with every event but a node put back with a new
// bound and, on leaving, a node that the queue's pruning removes by a finite
// cutoff.
enum mip_nodeevent : int {
  MIPNODE_NEW = 0,              // a new node: the root or a child
  MIPNODE_AFTER_INCUMBENT = 1,  // pruned after a new incumbent
  MIPNODE_AT_CUTOFF = 2,        // its bound reached the cutoff
  MIPNODE_QUEUE_CUTOFF = 3,     // removed by the queue's pruning at a finite cutoff
  MIPNODE_PROCESSED = 4,        // processed: branched or closed
  MIPNODE_REQUEUED = 5,         // taken out and put back with a new bound
  MIPNODE_DISCARDED = 6,        // dropped without processing (end of the search, no memory)
};

struct mipstats {
  mipstats *parent;
  lockrec lock;
  int32_t ncols;
  int32_t nrows;
  int64_t rootsolves;
  int64_t nodecount;
  int64_t open;
  int64_t openrefresh;
  double cuttime;
  double roottime;
  double first;
  double lastrootobj;
  int64_t lastrootits;
  int64_t firstits;
  int32_t rootcuts;
  int32_t treeflag;
  int64_t lastits;
  double lastbound;
  double incobj;
  int64_t lastopen;
  int64_t mostopen;
  int32_t incumbents;
  double growth;
  // A child's growth estimate at its refresh, and the factor its own events
  // since then decayed that start by (the main estimate runs through each
  // child's events in turn at the delta, as one search's would).
  double growthstart;
  double growthdecay;
  double smoothing;
  int32_t incumbents2;
};

struct mipstatslist {
  int32_t capacity;
  int32_t count;
  mipstats **recs;
};

int mip_stats_list_create(mipstatslist **list, int32_t n);
int mip_stats_new_run(vntenv *env, vntlp *lp, mipstate *state, int32_t cols, int32_t rows);
void mip_stats_list_free(vntlp *lp);
int mip_stats_create_child(vntenv *env, mipstats *parent, mipstats **out);
void mip_stats_free(mipstats **s);
void mip_stats_root_lp(mipstats *s, int64_t its, int32_t cuts, double obj);
void mip_stats_node(mipstats *s, int64_t its, int64_t nodes, int64_t open, double bound);
void mip_stats_incumbent(mipstats *s, int64_t its, int64_t nodes, double obj);
void mip_stats_set_time(mipstats *s, int which, double seconds);
void mip_stats_node_created(mipstats *s, const void *node, mip_nodeevent kind);
void mip_stats_node_removed(mipstats *s, const void *node, mip_nodeevent kind);
void mip_stats_nodes_pruned(mipstats *s, int64_t n);
double mip_stats_progress(mipstats *s);
// The incumbents recorded, under the lock (0 for null): the record may be
// shared by the workers of an opportunistic search.
int32_t mip_stats_incumbent_count(mipstats *s);
void mip_stats_set_smoothing(mipstats *s, int64_t n);
void mip_stats_root_values(mipstats *s, int64_t *rootsolves, int32_t *rootcuts, int64_t *lastrootits, double *first,
                           double *lastrootobj);
void mip_stats_node_values(mipstats *s, int64_t *lastits, int64_t *nodes, int64_t *lastopen, int64_t *mostopen,
                           int32_t *incumbents, double *lastbound, double *incobj);
void mip_stats_delta(mipstats *main, mipstats *child);
void mip_stats_merge(mipstats *main, mipstats *child);
void mip_stats_refresh(mipstats *main, mipstats *child);
// Summary over the runs of a list (the tuning tool reads it).
struct mipstatssummary {
  double first;
  int64_t firstits;
  double roottime;
  int32_t ncols;
  int32_t nrows;
  int64_t rootsolves;
  double cuttime;
  double lastrootobj;
  int64_t lastrootits;
  int32_t restarts;
};
void mip_stats_summary(const mipstatslist *list, mipstatssummary *out);
