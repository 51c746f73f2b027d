// Fill-reducing orderings of sparse symmetric patterns: the approximate
// minimum degree / minimum fill ordering with constraint levels, the choice
// of the ordering for the factored matrix, and the routines that carry the
// chosen permutation into the barrier's copy of the problem.
//
// Permutations map a new position to the index in the unpermuted matrix
// (entry k is the row eliminated k-th); their inverses map back.
#pragma once
#include <cstdint>

struct vntenv;
struct detclock;
struct cholfactor;
struct mutexcond;
struct mtmember;
struct ordtrial;

// The adjacency graph the orderings consume: n vertices, per vertex a
// neighbour count and an owned list of that many neighbours (no self loops,
// every edge listed at both ends).
struct ordgraph {
  int32_t n;
  int32_t *count;
  int32_t **list;
};

// The pattern of the normal-equations matrix A·A' that the barrier lends:
// the column-wise pattern of its view, the row-wise copy, its thread count
// and its dense columns (kind 1 keeps them as a bordered block of the
// factor, kind 2 as product-form updates; mark is null without any).
struct cholview {
  int32_t nrows;
  int32_t ncols;
  const int64_t *matbeg;
  const int64_t *matend;
  const int32_t *matind;
  const int64_t *rowbeg;
  const int32_t *rowcol;
  int32_t threads;
  int32_t densekind;
  int32_t densecount;
  const int32_t *denselist;  // ascending
  const int32_t *densemark;  // ncols long, nonzero for a dense column
};

// The pattern of Q restricted to its nonzero columns (position -> column
// in collist, column -> position in colpos).
struct cholqpattern {
  int32_t n;
  const int32_t *collist;
  const int64_t *qbeg;
  const int32_t *qcnt;
  const int32_t *qind;
  const int32_t *colpos;
};

// The pattern of the cone barrier's matrix A·W²·A': the normal-equations
// pattern of its view, where a column c with patrow[c] set takes that
// pattern instead of its own (patcnt[c] rows, ascending). The barrier gives
// every column of a cone whose head is not dense the cone's merged pattern,
// so that the cone's rows form one dense block.
struct cholconeview {
  cholview base;
  const int32_t *patcnt;
  const int32_t *const *patrow;
};

// The rows of column c of the pattern: its merged pattern when cones sets
// one, else the view's own entries.
struct chol_colpattern {
  const int32_t *rows;
  int64_t count;
};
inline chol_colpattern chol_column_pattern(const cholview *view, const cholconeview *cones, int32_t c) {
  if (cones && cones->patrow && cones->patrow[c]) return {cones->patrow[c], cones->patcnt[c]};
  return {view->matind + view->matbeg[c], view->matend[c] - view->matbeg[c]};
}

// Matrix kinds.
constexpr int CHOL_KIND_NORMAL = 98;  // A·A'
constexpr int CHOL_KIND_Q = 113;
constexpr int CHOL_KIND_CONES = 99;  // A·W²·A' of the cone barrier

constexpr int32_t CHOL_SCORE_CAP = 2100000000;

// Approximate minimum degree (mode 0) or minimum fill (mode 1) ordering of
// the graph (count, list), with constraint levels eliminated in increasing
// order. The graph is consumed: every list is freed before returning. The
// levels of dense vertices are raised to the largest level + 1. Writes the
// permutation, the column-count total and the sum of the squared column
// counts (ordcost), both saturating at 2^63 - 1. 0, 1001, or the status of
// the abort test.
int chol_min_degree(vntenv *env, int mode, int32_t n, int32_t *count, int32_t **list, int32_t *level, double starttime,
                    int32_t *perm, int32_t *work, int64_t *colcount, int64_t *ordcost, double *lastmsg);

// Orders a graph with method 1 (approximate minimum degree), 2 (approximate
// minimum fill) or 3 (nested dissection: the vertices of every separator get
// level 1, then minimum fill orders all others before them). The seed starts
// the random state of the dissection, so a trial is reproducible. Sets
// *ordcost to 0 first; the graph is consumed. 0, 1001 or an abort status.
int chol_order_graph(vntenv *env, int32_t n, int32_t *count, int32_t **list, int method, int32_t *level,
                     double starttime, int32_t seed, int32_t *perm, int64_t *colcount, int64_t *ordcost);

// Builds the graph of the matrix (kind 98 from a cholview, 113 from a
// cholqpattern, 99 from a cholconeview): the neighbours of each vertex once each, in order of first
// appearance. *total receives the sum of the counts. 0 or 1001 (nothing
// left allocated then).
int chol_build_graph(int kind, const void *source, ordgraph *g, double *total, detclock *clock);
void chol_free_graph(ordgraph *g);

// One ordering trial on the matrix of the given kind (the trial number
// seeds nested dissection); keeps its permutation in `perm` when its cost
// beats (best cost, best trial), under the mutex when one is given. *work
// (when not null) receives the ticks the trial charged, UINT64_MAX when
// the environment counts none.
int chol_order_trial(vntenv *env, vntenv *printenv, const void *source, int method, int kind, int print,
                     double starttime, int32_t trial, int32_t *perm, int64_t *nnz, int64_t *bestcost,
                     int32_t *besttrial, mutexcond *mc, uint64_t *work);
// The job of one trial thread: batches of nested-dissection trials, held
// in step with the other threads by two counter barriers per batch.
int chol_order_trial_worker(mtmember *member, ordtrial *t);

// What a choice did: trials run (the first included), batches of
// nested-dissection trials, trial threads, the winning trial and its cost.
struct ordstats {
  int32_t trials = 0;
  int32_t batches = 0;
  int32_t threads = 0;
  int32_t besttrial = 0;
  int64_t cost = 0;
};
// The choice for a matrix of the given kind: the ordering of BARORDER, and
// in automatic mode minimum degree kept when its cost is at most 500 times
// the nonzeros of the lower triangle, else nested-dissection trials while
// they improve by 10 % and the saving another batch is expected to bring to
// the factorizations exceeds its work in ticks. stats may be null. quiet:
// no messages.
int chol_choose_ordering_kind(vntenv *env, int kind, const void *source, int32_t n, int32_t *perm, ordstats *stats,
                              int quiet = 0);

// Chooses the ordering of A·A' and writes it into the factor's perm.
int chol_choose_ordering(vntenv *env, const cholview *view, cholfactor *factor);
// Chooses the ordering of Q.
int chol_choose_ordering_q(vntenv *env, const cholqpattern *q, int32_t *perm);
// Chooses the ordering of the cone barrier's matrix (its cones' merged
// blocks included) and writes it into the factor's perm; the choice over
// the plain A·A' pattern replaces it when the cone matrix's factor has
// fewer nonzeros under it (so never more than on the plain road). A
// failure of that second choice only keeps the first.
int chol_choose_ordering_cones(vntenv *env, const cholconeview *cones, cholfactor *factor);

// The part of the barrier's problem copy that a row permutation changes.
struct cholrows {
  int32_t nrows;
  int32_t ncols;
  const int64_t *matbeg;
  const int64_t *matend;
  int32_t *matind;
  double *matval;  // may be null
  double *rhs;     // may be null
  char *sense;     // may be null
};

// Renumbers the rows of every column by the inverse of perm, sorts each
// column ascending carrying the values, and moves rhs and sense to the new
// row order. work (nrows entries) holds the identity on return. 0 or 1001.
int chol_permute_rows(const cholrows *rows, const int32_t *perm, int32_t *work, detclock *clock);
// Reorders arr in place so that new entry i is old entry perm[i]; work
// (count entries) holds the identity on return. A null arr only charges.
void chol_permute_pointers(int32_t count, const int32_t *perm, void **arr, int32_t *work, detclock *clock);
// Builds the bordered block of dense columns row-wise: blockbeg gets nrows +
// count + 1 starts (the last count rows empty), each entry of dense column k
// (in list order) goes to row rowmap[row] with index k and its coefficient.
void chol_fill_dense_block(vntenv *env, int32_t nrows, const int64_t *matbeg, const int64_t *matend,
                           const int32_t *matind, const double *matval, int32_t count, const int32_t *list,
                           const int32_t *rowmap, int64_t *blockbeg, int32_t *blockind, double *blockval);
