// Nested dissection: connected components of a part of the permutation,
// the multilevel vertex separator (random matchings, Fiduccia-Mattheyses
// refinement with gain buckets) and its workspace. The ordering driver
// chol_order_graph (chol_order.h) uses it to mark separator vertices, which
// the constrained minimum-fill ordering then places after all others.
#pragma once
#include <cstdint>

struct vntenv;

// Parts smaller than this are not dissected: max(100, n / 32).
int32_t chol_nd_stop_size(int32_t n);

// Objective of a labelling with side weights w0, w1 and separator weight s
// (lower is better): 1e74 with an empty side, else s / (w0 w1), plus 1e10 r
// when the imbalance r = max(w0/w1, w1/w0) exceeds 5.
double chol_nd_objective(int64_t w0, int64_t w1, int64_t s);

// Splits the part (*start, *size) of perm into connected components: with
// two or more, the stretch is rewritten component by component (breadth
// first, neighbours in list order) and the components take the slots
// start[0..k-1], size[0..k-1]; with one nothing changes. mark and buf have n
// entries, mark zero on entry and on return. *ncomp receives k.
void chol_split_components(vntenv *env, int32_t *start, int32_t *size, int32_t *ncomp, const int32_t *count,
                           int32_t *const *list, int32_t *perm, int32_t *mark, int32_t *buf);

// Refinement workspace: gain buckets of both sides (2f heads each, cost -f
// .. f-1) and the per-vertex arrays of one pass.
struct ndrefine {
  int64_t f = 0;
  int32_t cap = 0;        // vertices the arrays hold
  int32_t *head[2] = {};  // bucket heads, index cost + f
  int64_t low[2] = {};    // no non-empty bucket below this index
  int32_t *cost[2] = {};  // cost to move to side 0 / 1, or the lock marker
  int32_t *next[2] = {};
  int32_t *prev[2] = {};
  char *inbucket[2] = {};
  char *moved = nullptr;         // moved during the current pass
  int32_t *movelog = nullptr;    // moved vertices in order
  int32_t *moveside = nullptr;   // the side each move went to
  int32_t *pulledend = nullptr;  // end of each move's stretch of the pulled log
  int32_t *pulled = nullptr;     // pulled vertices
  int32_t *pulledside = nullptr;
  int32_t nmoves = 0;  // moves of the last pass (including undone ones)
};
constexpr int32_t ND_LOCKED = -1000000000;

int chol_nd_refine_alloc(ndrefine *ws, int32_t nvert, int64_t f);
void chol_nd_refine_free(ndrefine *ws);

// One Fiduccia-Mattheyses pass over a graph of nv vertices (labels 0, 1, 2):
// moves separator vertices to a side while that lowers the objective,
// keeps the best labelling seen and undoes the moves after it. weights[3]
// receives W0, W1 and S of the result. Returns its objective.
double chol_nd_fm_pass(vntenv *env, int32_t nv, int64_t f, int32_t *const *list, const int32_t *count,
                       const int32_t *weight, int32_t *label, ndrefine *ws, int64_t weights[3], uint64_t *seed);

// Multilevel separator of the part (stretch `part` of `size` vertices) of
// the graph: labels[i] is 0, 1 or 2 (separator) for part[i]. work has n
// entries, zero on entry and on return. 0 or 1001.
int chol_nd_separator(vntenv *env, int32_t size, int32_t n, const int32_t *count, int32_t *const *list,
                      const int32_t *weight, const int32_t *part, int32_t *labels, int32_t *work, uint64_t *seed);
