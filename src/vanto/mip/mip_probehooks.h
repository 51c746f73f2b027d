// Probing in the search belongs to MIP presolve, which sits above this
// layer: node processing (PRESLVND 2) and the root cut loop reach it
// through these hooks, installed once while the library loads. Without
// them nothing is probed there.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipstate;
struct mipsearchctx;

struct mipprobehooks {
  // Probes the fractional binaries of the node LP under the node's bounds;
  // *nfixed receives the fixings made (in the node's bound-change list and
  // the node LP). 0 or an error.
  int (*node)(vntenv *env, vntlp *lp, vntlp *nodelp, mipstate *s, mipsearchctx *ctx, int32_t *nfixed);
  // Probes the binaries fractional at the root LP point x not probed yet
  // (the cut loop's probing); *count receives fixings + tightenings of the
  // global bounds. 0, 114, an abort's MIP status or an error.
  int (*cutloop)(vntenv *env, vntlp *lp, mipstate *s, const double *x, int64_t *count);
};
void mip_install_probe_hooks(const mipprobehooks *h);
const mipprobehooks *mip_probe_hooks();
