// The condition statistics of a MIP search reach the quality queries and
// the quality report through these hooks: the statistics belong to the MIP
// solver state, which sits above this layer and installs them once while
// the library loads. Without them a MIP answers 1269 and any other problem
// 3003.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

struct qualitykappahooks {
  // Maximum, the four class shares and the attention level (each out may
  // be null). 0, or a failure already reported (negated).
  int (*metrics)(vntenv *env, const vntlp *lp, double *maximum, double *stable, double *suspicious, double *unstable,
                 double *illposed, double *attention);
  // The block of the report on the results channel (nothing without
  // statistics). 0 or a status.
  int (*report)(vntenv *env, const vntlp *lp);
  // Number of bases measured by the last search (0: no statistics).
  int64_t (*measured)(const vntlp *lp);
};
void quality_install_kappa_hooks(const qualitykappahooks *h);
// The installed hooks, or null.
const qualitykappahooks *quality_kappa_hooks();
