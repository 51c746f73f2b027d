// Indicator constraints in the search: the steps node processing asks of
// the subsystem that owns them (installed once while the library loads; a
// program without it runs with null members and sees no indicator
// constraints).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipchild;
struct bdchglist;
struct indicatorset;

struct mipindhooks {
  // A node whose relaxation is integral at x but violates indicator
  // constraints of lp: up to two children on an indicator column into
  // *children (grown as needed), their number in *nch (0: no branching).
  // The node LP gives the node's bounds. 0 or 1001.
  int (*branch_integral)(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, double bound,
                         double estimate, mipchild **children, int32_t *capacity, int32_t *nch);
  // The bounds that the children's branchings imply through lp's indicator
  // constraints, added to each child's own bound changes where they tighten
  // the node's bounds (read from the node LP). 0 or 1001.
  int (*child_implications)(vntenv *env, const vntlp *lp, const vntlp *nodelp, mipchild *children, int32_t n);
  // Before a node LP is solved: the bounds that the node's fixed indicator
  // columns imply on their linked columns, applied to the node LP and
  // recorded in the node's change list (so that loading another node
  // undoes them and children inherit them). *infeasible when bounds cross.
  // *work is the step's own data for the search context that processes
  // the node (null at the context's first node; kept with the context and
  // freed by node_fixings_free when the context goes). 0 or 9012.
  int (*node_fixings)(vntenv *env, const vntlp *lp, vntlp *nodelp, const char *ctype, bdchglist *changes, void **work,
                      int *infeasible);
  // Before the root LP is solved: the big-M rows of lp's indicator
  // constraints that have no row of their own enter the search's cut pool
  // and the node LP as cuts (rows beyond the model rows), so that the
  // relaxation holds them from the first solve. 0 or a status.
  int (*root_rows)(vntenv *env, vntlp *lp, vntlp *nodelp);
  // Branching candidates at a fractional node whose nf fractional
  // candidates are the columns fraccols: the indicator columns of lp's
  // active constraints that x violates into cols, their scaled violations
  // into vals, at most cap of them; their number in *ni.
  void (*branch_candidates)(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, int32_t nf,
                            const int32_t *fraccols, int32_t *cols, double *vals, int32_t cap, int32_t *ni);
  // Estimated objective degradations of branching down and up on the n
  // indicator candidates cols (columns) of the set ind at x, added to down
  // and up.
  void (*branch_degradation)(vntenv *env, const indicatorset *ind, vntlp *nodelp, int32_t n, const int32_t *cols,
                             const double *x, double *down, double *up);
  // Frees the data node_fixings kept in *work and sets it to null.
  void (*node_fixings_free)(void **work);
  // A node without branching candidates (its relaxation unbounded or
  // unsolved, or its integral point refused): up to two children on an
  // indicator column of lp's constraints, the one of the largest violation
  // at x (with x given), else the first open one, else the first constraint
  // active by its fixed indicator that the node's bounds (from nodelp) do not
  // enforce; *nch 0 when the bounds decide every constraint. 0 or 1001.
  int (*branch_open)(vntenv *env, const vntlp *lp, const vntlp *nodelp, const double *x, double bound, double estimate,
                     mipchild **children, int32_t *capacity, int32_t *nch);
};
void mip_install_ind_hooks(const mipindhooks *h);
const mipindhooks *mip_ind_hooks();
