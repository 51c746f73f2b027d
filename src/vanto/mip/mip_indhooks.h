// Indicator constraints in the branching of the search: the estimate that
// the branching rules below node processing ask of the subsystem that owns
// the constraints (installed once while the library loads). Node
// processing and the driver call the other indicator steps directly
// (genc/ind_search.h).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct indicatorset;

struct mipindhooks {
  // Estimated objective degradations of branching down and up on the n
  // indicator candidates cols (columns) of the set ind at x, added to down
  // and up.
  void (*branch_degradation)(vntenv *env, const indicatorset *ind, vntlp *nodelp, int32_t n, const int32_t *cols,
                             const double *x, double *down, double *up);
};
void mip_install_ind_hooks(const mipindhooks *h);
const mipindhooks *mip_ind_hooks();
