// The cuts of the search as the driver and node processing reach them.
// The cut loop, the node cut passes and the cut summary need the cut pools
// and separators (cuts/, above this layer); cuts/ installs these functions
// once while the library loads. Without them the search runs as plain
// branch and bound.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct mipnode;
struct mipstate;

struct mipcutloophooks {
  // The root cut loop on the search problem lp (MIP data, solver state,
  // search context, node LP solved at the root) and the root node *root,
  // followed by the switch-off of the root-only families. *root is set to
  // null when the loop decided the root and freed it. Returns 0 to go on
  // with branch and cut, a MIP status that ends the search, or an error.
  int (*root)(vntenv *env, vntlp *lp, mipnode **root);
  // Cut passes at a fractional node whose LP is solved (worker 0). bound
  // and outcome are the node LP's bound and classification, in and out;
  // *found is set when a pass LP gave an accepted integral solution.
  // newfamilies: the node came from the tree with a bound near the best.
  int (*node)(vntenv *env, vntlp *lp, vntlp *nodelp, mipnode *node, int newfamilies, double *bound, int *outcome,
              int *found);
  // Refreshes the state's cut counters and prints the cut summary; called
  // once at the end of a solve while the node LP still exists.
  void (*summary)(vntenv *env, vntlp *lp);
  // Whether the root cut loop of lp has cuts to look for: a cut pool and a
  // family on, user cuts in the pool, or a cut callback.
  bool (*wanted)(vntlp *lp);
  // Whether some family that the auxiliary root search switches off is
  // not -1 in env's parameters, and the switch-off itself (every such
  // family -1 in env).
  bool (*aux_families_set)(const vntenv *env);
  void (*aux_families_off)(vntenv *env);
  // The lazy constraints in the lazy part of the state's pools.
  int32_t (*lazy_rows)(const mipstate *s);
};
void mip_install_cutloop_hooks(const mipcutloophooks *h);
const mipcutloophooks *mip_cutloop_hooks();
